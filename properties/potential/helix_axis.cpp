// WRIT AXIS: the axis of a helical stretch from its C-alpha atoms by the
// bisector construction on the first and the last four of them, the two
// local radii, the kink between the two axis pieces, and "axis.pdb".
#include <algorithm>
#include <cmath>
#include <fstream>

#include "Lib/fortran_io.h"
#include "properties/core/outputs.h"
#include "properties/core/errors.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/potential/moments.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

using F3 = std::array<float, 3>;

F3 sub(const F3& a, const F3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
F3 crs(const F3& a, const F3& b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
float dot(const F3& a, const F3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float len(const F3& a) { return std::sqrt(dot(a, a)); }
// Rounding can push the cosine of parallel vectors just past 1, where acos returns NaN, hence the
// clamp. Neither vector may have zero length, as their lengths divide the product.
float angle_deg(const F3& a, const F3& b) {
  const double c = dot(a, b) / (static_cast<double>(len(a)) * len(b));
  return static_cast<float>(std::acos(std::clamp(c, -1.0, 1.0)) * 180.0 / constantes::pi);
}

// a and b are the points of the axis level with the second and the third of the four atoms, and r
// is their distance from it. With ok false the other values are not to be used.
struct Window {
  float r = 0.0f;
  F3 a{}, b{};
  bool ok = true;
};

// Bisector construction on four consecutive C-alpha positions.
Window window(VZernaState& st, const F3& p1, const F3& p2, const F3& p3, const F3& p4) {
  Window w;
  const F3 b1 = bissec(st, p1, p2, p3), b2 = bissec(st, p2, p3, p4);
  // Both bisectors stand at right angles to the helix axis, so their cross product points along
  // it.
  const F3 h = crs(b1, b2);
  const float hl = len(h);
  const F3 D = sub(p3, p2);
  const float db2 = dot(D, b2);
  // Parallel bisectors give no direction, and db2 is a divisor below. The test is written as not
  // greater than zero so that it also catches the NaN that bissec returns for colinear atoms.
  if (!(hl > 0.0f) || db2 == 0.0f || !std::isfinite(hl)) {
    w.ok = false;
    return w;
  }
  const F3 u{h[0] / hl, h[1] / hl, h[2] / hl};
  const float s = dot(D, u);
  const F3 su{s * u[0], s * u[1], s * u[2]};
  // s is the rise along the axis from p2 to p3. For p2 = (-2,0,0), p3 = (0,-2,1.5), b1 = (1,0,0)
  // and b2 = (0,1,0), s is 1.5, D squared is 10.25 and db2 is -2, so r = (2.25 - 10.25) / -4 = 2.
  // The axis points are then (0,0,0) and (0,0,1.5).
  w.r = (dot(su, su) - dot(D, D)) / (2.0f * db2);
  for (int k = 0; k < 3; ++k) {
    w.a[static_cast<size_t>(k)] = p2[static_cast<size_t>(k)] + w.r * b1[static_cast<size_t>(k)];
    w.b[static_cast<size_t>(k)] = p3[static_cast<size_t>(k)] + w.r * b2[static_cast<size_t>(k)];
  }
  return w;
}

}  // namespace

// Returns the unit vector that halves the angle at y, found by turning p towards q by half that
// angle in their plane. For p = (1,0,0) and q = (0,1,0) it is (0.707, 0.707, 0).
F3 bissec(VZernaState& st, const F3& x, const F3& y, const F3& z) {
  const F3 p = sub(x, y), q = sub(z, y);
  const F3 n = crs(p, q);
  // The message does not stop the routine: m is then zero, the division by its length gives NaN,
  // and window marks the four atoms as degenerate.
  if (n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f) con_free(st, {"ERROR: The input vectors are colinear."});
  // m lies in the plane of p and q, at right angles to p and on the side of q, so a positive turn
  // goes towards q.
  const F3 m = crs(n, p);
  const float theta = angle_deg(p, q);
  const float rho = static_cast<float>(0.5 * theta * (3.14159265 * 0.005555555555555556));
  const float lm = len(m), lp = len(p);
  F3 out{};
  for (int k = 0; k < 3; ++k)
    out[static_cast<size_t>(k)] = std::sin(rho) * m[static_cast<size_t>(k)] / lm + std::cos(rho) * p[static_cast<size_t>(k)] / lp;
  return out;
}

// Collects one position for each C-alpha in atom order, builds the axis from the first and the
// last usable window, then writes the listing and the file. a1 and b2 are outputs: the start of
// the first axis piece and the end of the last.
void write_helixaxis(VZernaState& st, Molecule& mol, F3& a1, F3& b2) {
  chk(st, fio::fmt("(/A)", {"----------------------------------"}));
  chk_free(st, {"   start  subroutine helixaxis  "});
  chk(st, fio::fmt("(A/)", {"----------------------------------"}));
  lst_free(st, {"Subroutine helixaxis"});
  con_free(st, {" Subroutine calculates axis of a helix "});
  con_free(st, {" Calculations are based on: "});
  con_free(st, {" the bisector method for C-alpha atoms, Computers Chem. 13 (1989) 185-189 "});
  con_free(st, {" method number 2 "});
  std::vector<F3> ca;
  int merged = 0;
  int alt[4] = {0, 0, 0, 0};
  const char* altname[4] = {"CAa", "CAb", "CAc", "CAd"};
  auto to_orth = [&](const Vec3& f) {
    F3 p{};
    for (int i = 0; i < 3; ++i) {
      double s = 0.0;
      for (int j = 0; j < 3; ++j) s += mol.fract2orth[static_cast<size_t>(i)][static_cast<size_t>(j)] * static_cast<float>(f[static_cast<size_t>(j)]);
      p[static_cast<size_t>(i)] = static_cast<float>(s);
    }
    return p;
  };
  for (int j = 1; j <= mol.natm; ++j) {
    const AtomType& a = mol.atom[static_cast<size_t>(j - 1)];
    if (!mol.maskatom[static_cast<size_t>(j - 1)]) continue;
    // The alternative sites of a residue are averaged when the first of them is met, and the
    // others must not add a second position. If CAa is atom 12 and CAb atom 20, both are used at j
    // = 12 and atom 20 is passed over here; unused slots hold 0, which no atom number equals.
    if (j == alt[0] || j == alt[1] || j == alt[2] || j == alt[3]) continue;
    const std::string name = vt::trim(a.atom);
    if (name == "CAa" || name == "CAb" || name == "CAc" || name == "CAd") {
      Vec3 sum{};
      chk_free(st, {"The following atoms have double conformations "});
      chk_free(st, {"Their coordinates are averaged "});
      for (int k = 0; k < 4; ++k) {
        alt[k] = 0;
        for (int i = 1; i <= mol.natm; ++i) {
          const AtomType& b = mol.atom[static_cast<size_t>(i - 1)];
          if (vt::trim(b.atom) == altname[k] && b.nres == a.nres) {
            alt[k] = i;
            break;
          }
        }
        if (alt[k] == 0) continue;
        const AtomType& b = mol.atom[static_cast<size_t>(alt[k] - 1)];
        chk(st, std::string(altname[k]) + fio::fmt("(A,I4,A,I4)", {": atom number ", alt[k], " residue ", a.nres}));
        const float wk = static_cast<float>(b.occ / (b.amu == 0.0 ? 1.0 : b.amu));
        // The sum is not divided by the total weight, so it is a mean position when the weights
        // add up to 1, such as 0.6 and 0.4.
        for (int i = 0; i < 3; ++i) sum[static_cast<size_t>(i)] += wk * b.xyz[static_cast<size_t>(i)];
      }
      chk(st, "-------------------------------------");
      ca.push_back(to_orth(sum));
      ++merged;
    } else if (name == "CA") {
      ca.push_back(to_orth(a.xyz));
    }
  }
  lst_free(st, {"Calculation done from residue  ", mol.atom.front().nres, "  to ", mol.atom.back().nres});
  const int n = static_cast<int>(ca.size());
  // A window needs four positions. With exactly four, the first and the last window are the same
  // one and the angle between the two pieces is zero.
  if (n < 4) errorw(st, 0, " Less than 4 Calpha coordinates in fragment", " Choose a fragment with at least 4 Calpha coordinates!");
  lst(st, fio::fmt("(A,2I3)", {"Calpha coordinates in output file", n, n}));
  lst(st, fio::fmt("(A,I3)", {"Number of averaged double conformations", merged}));
  con(st, fio::fmt("(/A,I5)", {" Calpha coordinates in output file ", n}));
  con(st, fio::fmt("(A,I5)", {" Number of averaged double conformations ", merged}));
  // The first and the last window that are not degenerate (three colinear
  // positions leave the axis undefined).
  auto find = [&](int from, int step) {
    // The two bounds serve both directions: with 10 atoms the search from the front runs over s =
    // 0 to 6 and the one from the back over s = 6 to 0.
    for (int s = from; s >= 0 && s + 3 < n; s += step) {
      const size_t S = static_cast<size_t>(s);
      const Window w = window(st, ca[S], ca[S + 1], ca[S + 2], ca[S + 3]);
      if (w.ok) return w;
      con(st, fio::fmt("(A,I5,A)", {" WARNING : C-alpha atoms", s + 1, " to +3 are colinear: window skipped"}));
      lst(st, fio::fmt("(A,I5,A)", {" WARNING : C-alpha atoms", s + 1, " to +3 are colinear: window skipped"}));
    }
    Window bad;
    bad.ok = false;
    return bad;
  };
  const Window w1 = find(0, 1), w2 = find(n - 4, -1);
  if (!w1.ok || !w2.ok)
    errorw(st, 0, " the helix axis is undefined: every window of four C-alpha atoms is colinear",
           " Choose a fragment with helix geometry!");
  con(st, fio::fmt("(A,F8.3)", {" Radius based on first 4 calpha carbons: ", static_cast<double>(w1.r)}));
  lst_free(st, {"Radius based on first 4 calpha carbons: ", static_cast<double>(w1.r)});
  lst_free(st, {"startint point of first segment ", static_cast<double>(w1.a[0]), static_cast<double>(w1.a[1]),
                static_cast<double>(w1.a[2])});
  lst_free(st, {"end point of first segment ", static_cast<double>(w1.b[0]), static_cast<double>(w1.b[1]),
                static_cast<double>(w1.b[2])});
  // b minus a is the rise along the axis in chain order, whatever the sign of the cross product,
  // so two pieces of a straight helix give an angle near 0 and not near 180.
  const float kink = angle_deg(sub(w1.b, w1.a), sub(w2.b, w2.a));
  con(st, fio::fmt("(A,F8.3)", {" Radius based on last 4 calpha carbons: ", static_cast<double>(w2.r)}));
  con(st, fio::fmt("(A,F8.3)", {" angle between the two segments ", static_cast<double>(kink)}));
  lst_free(st, {"Radius based on last 4 calpha carbons: ", static_cast<double>(w2.r)});
  lst_free(st, {"starting point of last segment ", static_cast<double>(w2.a[0]), static_cast<double>(w2.a[1]),
                static_cast<double>(w2.a[2])});
  lst_free(st, {"end point of last segment ", static_cast<double>(w2.b[0]), static_cast<double>(w2.b[1]),
                static_cast<double>(w2.b[2])});
  lst_free(st, {"angle between the two segments ", static_cast<double>(kink)});
  // A large angle only brings a warning; the axis is still returned and written.
  if (kink >= 25.0f) {
    con(st, fio::fmt("(/A)", {" The angle between the segments is quite high."}));
    con(st, " The helix can be kinked but check manually if ");
    con(st, " the selected fragment has really helix geometry!");
  }
  con(st, fio::fmt("(/A)", {std::string(" Axis coordinates are stored in file ") + "\"axis.pdb\"."}));
  // When no window was skipped, these points are level with the second and the last but one
  // C-alpha, so the axis is a little shorter than the stretch.
  a1 = w1.a;
  b2 = w2.b;
  const std::string name = in_workdir(st, "axis.pdb");
  // The values are checked before the file is opened, so a failed construction is caught before
  // anything is written to it.
  refuse_nonfinite(st, {a1[0], a1[1], a1[2], b2[0], b2[1], b2[2], w1.r, w2.r}, "HELIX AXIS", name);
  std::ofstream f;
  if (!open_output(st, f, name)) errorw(st, 0, "vzerna program cannot open the file: ", name, output_refusal(st));
  auto xyz = [](const F3& p) {
    return fio::fmt("(3F8.3)", {static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2])});
  };
  auto comma = [](const F3& p) {
    return fio::fmt("(F8.3,A,F8.3,A,F8.3,A)", {static_cast<double>(p[0]), ",", static_cast<double>(p[1]), ",",
                                              static_cast<double>(p[2]), " "});
  };
  // The text before the coordinates of an ATOM record is 30 characters long, which puts them in
  // columns 31 to 54 as the PDB format requires. Changing its spacing would shift them.
  f << fio::fmt("(A,F8.3,A)", {"REMARK First four CA give the radius", static_cast<double>(w1.r), " Angstrom"}) << '\n'
    << fio::fmt("(A,F8.3,A)", {"REMARK Last four CA give the radius", static_cast<double>(w2.r), " Angstrom"}) << '\n'
    << "ATOM      1  X     H     1    " << xyz(a1) << "  1.00  5.00          X" << '\n'
    << "ATOM      1  X     G     2    " << xyz(b2) << "  1.00  5.00          X" << '\n'
    << "REMARK For visualisation of axis with pymol,type      >>  distance 1/x,2/x  << in the command line" << '\n'
    << "REMARK or use the srcipt and you get nice arrows" << '\n'
    << "REMARK run arrow.py" << '\n'
    << "REMARK start = " << comma(a1) << '\n'
    << "REMARK end = " << comma(b2) << '\n'
    << "REMARK cgo_arrow(start,end,0.05,0.2,0.5)" << '\n';
  close_output(st, f, name);
  con(st, fio::fmt("(/A)", {" ZernaViewer output "}));
  con_free(st, {"axispoint 1", static_cast<double>(a1[0]), static_cast<double>(a1[1]), static_cast<double>(a1[2])});
  con_free(st, {"axispoint 2", static_cast<double>(b2[0]), static_cast<double>(b2[1]), static_cast<double>(b2[2])});
}

}  // namespace vzerna
