// Gradient lines, basin borders and bond paths on a plot, all evaluated on
// the plotted grid by its bicubic Lagrange interpolation: descent from the
// atoms' maxima, the zero-flux trace through the minimum between bonded
// atoms, and the ascent from bond critical points to the atoms.
#include "properties/maps/plot_lines.h"

#include <algorithm>
#include <cmath>

#include "Lib/fortran_io.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

// Basis polynomial of node i on the nodes 1, 2, 3, 4: it is 1 at x = i and 0 at the other three,
// so the interpolant passes through the grid values. For i = 2 and x = 2.5 the factors are 1.5,
// 0.5 and 0.75, giving 0.5625.
double lagr1(int i, double x) {
  double v = 1.0;
  for (int k = 1; k <= 4; ++k)
    if (k != i) v *= (x - k) / static_cast<double>(i - k);
  return v;
}

// The block of (u, v) and the point's block coordinates.
bool block(const PlotSection& s, double u, double v, double B[4][4], double& x, double& y) {
  // The tests on finite values and range come before the casts below, since converting a NaN or a
  // huge double to int is undefined.
  if (!std::isfinite(u) || !std::isfinite(v)) return false;
  const double gu = (s.nx - 1) * u, gv = (s.ny - 1) * v;
  if (gu < 0.0 || gv < 0.0 || gu > s.nx || gv > s.ny) return false;
  const int i0 = static_cast<int>(gu) + 1, j0 = static_cast<int>(gv) + 1;
  // The 4 x 4 block takes one node before the point's cell and two from its far side on, so points
  // in the outermost ring of cells are refused. Callers treat that false as the end of the
  // traceable area.
  if (i0 < 2 || i0 > s.nx - 2 || j0 < 2 || j0 > s.ny - 2) return false;
  const std::vector<double>& g = *s.values;
  for (int m = 0; m < 4; ++m)
    for (int l = 0; l < 4; ++l)
      B[m][l] = g[static_cast<size_t>(j0 - 2 + l) * static_cast<size_t>(s.nx) + static_cast<size_t>(i0 - 2 + m)];
  // The point falls between the block's second and third nodes, so x lies in [2, 3). With nx = 101
  // and u = 0.255, gu is 25.5, i0 is 26, the block holds the 0-based columns 24 to 27, and x is
  // 2.5.
  x = gu - i0 + 3;
  y = gv - j0 + 3;
  return true;
}

// Tensor product of the one-dimensional basis. Here x and y count from 1 as in lagr1 while B
// counts from 0, hence the shift in the indices.
double ff4x4int(double x, double y, const double B[4][4]) {
  double sum = 0.0;
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j) sum += lagr1(i, x) * lagr1(j, y) * B[i - 1][j - 1];
  return sum;
}

// Gradient per grid step at (u, v) by differences of the interpolant.
bool derivative(const PlotSection& s, double u, double v, double& gx, double& gy, double& g) {
  double B[4][4], x, y;
  if (!block(s, u, v, B, x, y)) return false;
  // Both shifted points use the block already loaded, so the difference stays on one polynomial
  // even when x - 0.01 drops just below 2. The result is per grid step, not per unit of u or of
  // length.
  gx = (ff4x4int(x + 0.01, y, B) - ff4x4int(x - 0.01, y, B)) / 0.02;
  gy = (ff4x4int(x, y + 0.01, B) - ff4x4int(x, y - 0.01, B)) / 0.02;
  g = std::sqrt(gx * gx + gy * gy);
  return true;
}

// Maps section fractions to page coordinates. The v axis is turned over, so v = 0 is drawn at the
// top. The section is held by reference and must outlive the Page.
struct Page {
  const PlotSection& s;
  double sc;
  double x(double u) const { return u * s.xdim * sc; }
  double y(double v) const { return (1.0 - v) * s.ydim * sc; }
};

// Colour word for the plot file, padded or cut to five characters. The two-letter test for CL has
// to precede the one for C, or chlorine would come out black; the comparisons are case-sensitive
// and look at the first letter alone otherwise, so any label starting with S gets the colour of S.
const char* atom_colour(const std::string& label) {
  const char c = label.empty() ? ' ' : label[0];
  if (c == 'N') return "blue ";
  if (c == 'O') return "red  ";
  if (c == 'H') return "grey ";
  if (c == 'S') return "yello";
  if (c == 'F') return "green";
  if (label.compare(0, 2, "CL") == 0) return "green";
  if (c == 'C') return "black";
  return "viole";
}

}  // namespace

// Interpolated value at fractions (u, v) of the section. On false, value is left untouched, so
// callers must test the result before using it.
bool lagrint2d(const PlotSection& s, double u, double v, double& value) {
  double B[4][4], x, y;
  if (!block(s, u, v, B, x, y)) return false;
  value = ff4x4int(x, y, B);
  return true;
}

// From a start point at each accepted atom, sends out 36 rays and follows each one downhill in
// fixed-length steps until it leaves the interpolable area, reaches a zero gradient, stalls, or
// has taken 999 steps.
void gradient_lines(VZernaState& st, const PlotSection& s) {
  ContourModule& c = st.contourmodule;
  std::ofstream& out = c.plotfile;
  chk_free(st, {" : gradient lines "});
  chk_free(st, {" : NNX  NNY ", s.nx, s.ny});
  chk_free(st, {" : number of atoms in grid ", static_cast<int>(c.names.size())});
  chk(st, "");
  lst(st, "");
  out << "\n%==============================\n\n";
  const double big = std::max(s.xdim, s.ydim);
  // The longer side of the section becomes 16 page units; the other side keeps its proportion.
  const double sc = 16.0 / big;
  const Page page{s, sc};
  double ref_u = 0.0, ref_v = 0.0;
  for (size_t k = 0; k < c.names.size(); ++k) {
    const std::string label = vt::pad(c.names[k], 5);
    const char c0 = label[0];
    // Labels starting with D or Q and those starting with lower-case cp get no lines; bond_select
    // turns away the same kinds of label.
    if (c0 == 'D' || c0 == 'Q' || label.compare(0, 2, "cp") == 0) continue;
    out << fio::fmt("(1X,A)", {std::string(atom_colour(label))}) << '\n';
    const double ua = c.xa[k], va = c.ya[k];
    double u = ua, v = va;
    for (int it = 0; it < 20; ++it) {
      double gx, gy, g;
      if (!derivative(s, u, v, gx, gy, g)) break;
      // An atom lying in the section plane keeps its own position. One off the plane is moved
      // uphill to the nearby maximum in the section, because its projection need not coincide with
      // that maximum. Each move is shorter than 0.01 in fractions, as 3g / (3g + 1) stays below 1.
      if (std::fabs(static_cast<float>(c.za[k])) < 1.0e-4f) break;
      u += 0.01 * 3.0 * gx / (3.0 * g + 1.0);
      v += 0.01 * 3.0 * gy / (3.0 * g + 1.0);
    }
    // If the climb ended more than 0.3 page units from the atom, the maximum is taken as belonging
    // to something else and the atom is skipped.
    if (std::hypot((v - va) * s.ydim * sc, (u - ua) * s.xdim * sc) > 0.3) continue;
    const std::string line = fio::fmt("(A,A,A,A,A)", {" gradient lines around atom : ", std::string(1, c0), " (",
                                                      vt::rtrim(label), ") "});
    lst(st, line);
    con(st, line);
    for (int m = 1; m <= 36; ++m) {
      const double th = 2.0 * m * 3.14159265358979323846 / 36.0;
      const double du = std::cos(th) * 1.05 * 5.0 / big, dv = std::sin(th) * 1.05 * 5.0 / big;
      // The rays start a little off the maximum, where the gradient has a direction to follow; at
      // the maximum itself it vanishes.
      double pu = u + 0.03 * du, pv = v + 0.03 * dv;
      plot(st, page.x(pu), page.y(pv), 3);
      int stall = 0, steps = 0;
      for (int n = 0; n < 999; ++n) {
        double gx, gy, g;
        if (!derivative(s, pu, pv, gx, gy, g) || g == 0.0) break;
        // Dividing by g keeps the direction alone, and dividing by xdim or ydim turns a length
        // into a fraction, so each step is 0.015 in the units of xdim whatever the slope. With
        // xdim = 8, a step along u changes pu by 0.001875.
        pu -= 0.015 * gx / (s.xdim * g);
        pv -= 0.015 * gy / (s.ydim * g);
        // Detects a line circling in a minimum: the reference point moves on when the line gets
        // 0.0225 / big away from it, and ten steps in a row without that end the line. On a square
        // section a straight descent is 0.015 / big away after one step and 0.030 / big after two,
        // so the count goes back to zero.
        if (std::hypot(pu - ref_u, pv - ref_v) < 0.0225 / big) {
          if (++stall >= 10) break;
        } else {
          stall = 0;
          ref_u = pu;
          ref_v = pv;
        }
        // One drawn segment covers five steps, which keeps the plot file small; steps left over
        // when the line ends are not drawn.
        if (++steps == 5 && pu > 0.0 && pu < 1.0 && pv > 0.0 && pv < 1.0) {
          plot(st, page.x(pu), page.y(pv), 2);
          steps = 0;
        }
      }
    }
  }
  chk_free(st, {"finished gradient_lines "});
  con(st, "");
}

// For each bonded or contacting pair, finds the lowest point on the line joining the two atoms and
// traces downhill from there to both sides, which draws the border between their basins.
void basin_lines(VZernaState& st, const PlotSection& s) {
  ContourModule& c = st.contourmodule;
  std::ofstream& out = c.plotfile;
  const int n = static_cast<int>(c.names.size());
  chk_free(st, {" : basin lines "});
  chk_free(st, {" : NNX  NNY ", s.nx, s.ny});
  chk(st, fio::fmt("(A,I5/)", {"number of atoms in grid", n}));
  lst(st, "");
  out << "\n%======basin lines ============\n\n";
  newpen(st, 6);
  const double sc = 16.0 / std::max(s.xdim, s.ydim);
  const Page page{s, sc};
  // The stored ya serves directly as v, as in gradient_lines, whereas bond_paths takes 1 - ya. The
  // orientation of c.ya at the time of the call therefore matters.
  auto pos = [&](int i) {
    const size_t I = static_cast<size_t>(i);
    return std::array<double, 3>{c.xa[I], c.ya[I], c.za[I]};
  };
  auto r2 = [&](int i, int j) {
    const auto a = pos(i), b = pos(j);
    return std::pow((b[1] - a[1]) * s.ydim, 2) + std::pow((b[0] - a[0]) * s.xdim, 2) + std::pow(b[2] - a[2], 2);
  };
  // Returns 0 for no relation, 1 for a bond, 2 for a contact. The limits on the squared distance
  // (0.5 to 4) are wider than those in bond_select (0.7 to 3.5), so they spare work without
  // changing the outcome.
  auto kind = [&](int i, int j) {
    const double d2 = r2(i, j);
    if (d2 < 0.25 || d2 > 16.0) return 0;
    return bond_select(c.names[static_cast<size_t>(i)], c.names[static_cast<size_t>(j)], pos(i), pos(j), s.xdim, s.ydim);
  };
  // Neighbour lists by atom index, at most 10 bonded and 20 second neighbours per atom. In a ring
  // the same second neighbour can be entered twice, which does no harm to the membership test in
  // in2.
  std::vector<std::vector<int>> first(static_cast<size_t>(n)), second(static_cast<size_t>(n));
  for (int i = 0; i < n - 1; ++i)
    for (int j = i + 1; j < n; ++j)
      if (kind(i, j) == 1) {
        if (first[static_cast<size_t>(i)].size() < 10) first[static_cast<size_t>(i)].push_back(j);
        if (first[static_cast<size_t>(j)].size() < 10) first[static_cast<size_t>(j)].push_back(i);
      }
  chk(st, fio::fmt("(/A)", {"List of Bonds  % "}));
  for (int i = 0; i < n; ++i) {
    std::vector<fio::Value> items{c.names[static_cast<size_t>(i)], " % "};
    for (size_t q = 0; q < 6; ++q)
      items.emplace_back(q < first[static_cast<size_t>(i)].size() ? c.names[static_cast<size_t>(first[static_cast<size_t>(i)][q])]
                                                                  : std::string(5, ' '));
    chk(st, fio::free_line(items));
  }
  for (int i = 0; i < n; ++i)
    for (int nb : first[static_cast<size_t>(i)])
      for (int m : first[static_cast<size_t>(nb)])
        if (m != i && second[static_cast<size_t>(i)].size() < 20) second[static_cast<size_t>(i)].push_back(m);
  chk(st, fio::fmt("(/A)", {"List of Second neighbours "}));
  for (int i = 0; i < n; ++i) {
    std::vector<fio::Value> items{c.names[static_cast<size_t>(i)], " :"};
    for (int m : second[static_cast<size_t>(i)]) items.emplace_back(c.names[static_cast<size_t>(m)]);
    chk(st, fio::free_line(items));
  }
  auto in2 = [&](int i, int j) {
    const auto& v = second[static_cast<size_t>(i)];
    return std::find(v.begin(), v.end(), j) != v.end();
  };
  auto val = [&](double u, double v, double& f) { return lagrint2d(s, u, v, f); };
  for (int i = 0; i < n - 1; ++i)
    for (int j = i + 1; j < n; ++j) {
      const int k = kind(i, j);
      // A contact between two atoms bonded to a common third one is dropped, since it merely
      // reflects the bond angle. Both directions are looked up because a full list may hold the
      // pair on one side alone.
      if (k == 0 || (k == 2 && (in2(i, j) || in2(j, i)))) continue;
      const std::string& li = c.names[static_cast<size_t>(i)];
      const std::string& lj = c.names[static_cast<size_t>(j)];
      const double r = std::sqrt(r2(i, j));
      const std::string kn = k == 1 ? "BOND   " : "CONTACT";
      con(st, fio::fmt("(4A,F5.2,3X,A)", {" basin line between atoms ", li, lj, "  distance=", r, kn}));
      out << fio::fmt("(/4A,F5.2,3X,A/)", {"%% basin line between atoms ", li, lj, " d=", r, kn}) << '\n';
      chk(st, fio::fmt("(A,A,A,A,F6.3,A)", {" found bond between atoms : ", li, lj, " distance : ", r, " (A)"}));
      lst(st, fio::fmt("(A,A,A,A,F6.3,A)", {" found bonds between atoms : ", li, lj, " distance : ", r, " (A)"}));
      const auto a = pos(i), b = pos(j);
      // Step of length 0.005 in fractions along the line between the atoms; the preset (0, 0.005)
      // serves a line parallel to v, where the slope would divide by zero. For slope 1 both parts
      // are 0.00354.
      double eu = 0.0, ev = 0.005;
      if (b[0] != a[0]) {
        const double slope = (b[1] - a[1]) / (b[0] - a[0]);
        eu = 0.005 / std::sqrt(1.0 + slope * slope);
        ev = 0.005 * slope / std::sqrt(1.0 + slope * slope);
      }
      const double mu = 0.5 * (a[0] + b[0]), mv = 0.5 * (a[1] + b[1]);
      double fm, fe;
      if (!val(mu, mv, fm) || !val(mu + eu, mv + ev, fe)) continue;
      double pu, pv, tu, tv;
      // Starts on the lower side of the midpoint and points the search step the same way.
      if (fm > fe)
        pu = mu + eu, pv = mv + ev, tu = eu, tv = ev;
      else
        pu = mu - eu, pv = mv - ev, tu = -eu, tv = -ev;
      // Walks to the minimum along the line. A step that does not lower the value is halved, and
      // it stays halved for later moves, so the search closes in; it ends when no trial step goes
      // lower or a value cannot be interpolated.
      for (int outer = 0; outer < 100; ++outer) {
        bool moved = false;
        for (int inner = 0; inner < 100; ++inner) {
          double fp, fq;
          if (!val(pu, pv, fp) || !val(pu + tu, pv + tv, fq)) break;
          if (fp > fq) {
            pu += tu;
            pv += tv;
            moved = true;
            break;
          }
          tu *= 0.5;
          tv *= 0.5;
        }
        if (!moved) break;
      }
      const double p0u = pu, p0v = pv;
      // Central differences per unit of u and v. It also hands back the value at u + 0.003, which
      // serves as the local density level in the test below.
      auto grad = [&](double zu, double zv, double& gx, double& gy, double& g, double& fplus) {
        double f1, f2, f3, f4;
        if (!val(zu + 0.003, zv, f1) || !val(zu - 0.003, zv, f2) || !val(zu, zv + 0.003, f3) || !val(zu, zv - 0.003, f4))
          return false;
        gx = (f1 - f2) / 0.006;
        gy = (f3 - f4) / 0.006;
        g = std::sqrt(gx * gx + gy * gy);
        fplus = f1;
        return true;
      };
      double gx, gy, g, fplus;
      if (!grad(p0u + ev, p0v - eu, gx, gy, g, fplus)) continue;
      con(st, fio::fmt("(A,2F7.3)", {" grad", fplus, g}));
      // Skips pairs where the gradient is steep compared with the value: with fplus = 0.05 the
      // limit is 0.5. A negative fplus always leads to a skip, as g cannot be negative.
      if (g > 10.0 * fplus) continue;
      for (double sgn : {1.0, -1.0}) {
        const double su = sgn * eu, sv = sgn * ev;
        pu = p0u, pv = p0v;
        plot(st, page.x(pu), page.y(pv), 3);
        plot(st, page.x(pu) - su, page.y(pv) - sv, 2);
        for (int q = 1; q <= 150; ++q) {
          const double w = static_cast<double>(std::sqrt(static_cast<float>(q)));
          // The gradient is read at a point shifted by (sv, -su), at right angles to the line
          // between the atoms. Changing sgn reverses the shift, and this sends the two halves of
          // the border to opposite sides.
          if (!grad(pu + sv, pv - su, gx, gy, g, fplus)) break;
          // The step grows with q but stays below 0.003: with g = 1 its length is 0.0015 at q = 1
          // and about 0.0027 at q = 100. The 150 steps thus cover less than 0.45 in fractions.
          pu -= 0.003 * gx * w / (g * w + 1.0);
          pv -= 0.003 * gy * w / (g * w + 1.0);
          if (pu > 0.0 && pu < 1.0 && pv > 0.0 && pv < 1.0) plot(st, page.x(pu), page.y(pv), 2);
        }
      }
    }
  out << "\n%=====end of basin lines ========\n\n";
}

// For each pair, searches the saddle point between the atoms, marks it with a cross, and climbs
// from it both ways along the Hessian's upper eigenvector towards the atoms.
void bond_paths(VZernaState& st, const PlotSection& s, const std::vector<PagePoint>&) {
  ContourModule& c = st.contourmodule;
  std::ofstream& out = c.plotfile;
  const int n = static_cast<int>(c.names.size());
  chk_free(st, {" : bond lines "});
  chk_free(st, {" : NNX  NNY ", s.nx, s.ny});
  chk_free(st, {" : number of atoms in grid", n});
  chk(st, "");
  lst(st, " tracing bond lines ");
  out << "\n%======bond lines ============\n\n";
  newpen(st, 7);
  std::string answer;
  askanswer_char(st, answer, 1, "B", true, " Bond lines only, or also Contacts & H-bonds ?  C,[B]: ", " Your choice :", 1,
                 {"B", "C"});
  const double sc = 16.0 / std::max(s.xdim, s.ydim);
  const Page page{s, sc};
  // Difference step in fractions, about half a grid step on a square grid: 0.005 for 100 x 100.
  const double h = 1.0 / (s.nx + s.ny);
  // The atoms' y as the file gives them (the driver flipped them for the page).
  auto pos = [&](int i) {
    const size_t I = static_cast<size_t>(i);
    return std::array<double, 3>{c.xa[I], 1.0 - c.ya[I], c.za[I]};
  };
  // Bonded pairs stored with the smaller index first, the order bonded() relies on. The cap of 4n
  // entries affects the common-neighbour test for contacts alone, as the main loop classifies each
  // pair afresh.
  std::vector<std::pair<int, int>> table;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n && static_cast<int>(table.size()) < 4 * n; ++j)
      if (bond_select(c.names[static_cast<size_t>(i)], c.names[static_cast<size_t>(j)], pos(i), pos(j), s.xdim, s.ydim) == 1)
        table.emplace_back(i, j);
  auto bonded = [&](int a, int b) {
    return std::find(table.begin(), table.end(), std::make_pair(std::min(a, b), std::max(a, b))) != table.end();
  };
  auto val = [&](double u, double v, double& f) { return lagrint2d(s, u, v, f); };
  auto grad = [&](double u, double v, double& gx, double& gy) {
    double f1, f2, f3, f4;
    if (!val(u + h, v, f1) || !val(u - h, v, f2) || !val(u, v + h, f3) || !val(u, v - h, f4)) return false;
    gx = (f1 - f2) / (2 * h);
    gy = (f3 - f4) / (2 * h);
    return true;
  };
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      const int k = bond_select(c.names[static_cast<size_t>(i)], c.names[static_cast<size_t>(j)], pos(i), pos(j), s.xdim, s.ydim);
      if (k == 0) continue;
      const std::string& li = c.names[static_cast<size_t>(i)];
      const std::string& lj = c.names[static_cast<size_t>(j)];
      if (k == 2) {
        if (vt::trim(answer) != "C") continue;
        bool common = false;
        for (int m = 0; m < n && !common; ++m) common = m != i && m != j && bonded(i, m) && bonded(j, m);
        if (common) continue;
        out << fio::fmt("(/3A/)", {"%% contact line between atoms ", li, lj}) << '\n';
        con(st, " contact line between atoms " + li + lj);
        chk(st, fio::fmt("(3A)", {" found contact between atoms : ", li, lj}));
      } else {
        out << fio::fmt("(/3A/)", {"%% bond line between atoms ", li, lj}) << '\n';
        con(st, "");
        con(st, " bond line between atoms " + li + lj);
        chk(st, fio::fmt("(3A)", {" found bond between atoms : ", li, lj}));
      }
      const auto A = pos(i), B = pos(j);
      const double lab = std::hypot(B[0] - A[0], B[1] - A[1]);
      // Atoms exactly above one another have no direction in the plane, and lab is a divisor just
      // below.
      if (lab == 0.0) continue;
      double cu = 0.5 * (A[0] + B[0]), cv = 0.5 * (A[1] + B[1]);
      double su = 0.005 * (B[0] - A[0]) / lab, sv = 0.005 * (B[1] - A[1]) / lab;
      double f0, f1;
      if (!val(cu, cv, f0)) continue;
      // The search moves one way only, so the step is turned to point downhill first.
      if (val(cu + su, cv + sv, f1) && f1 > f0) su = -su, sv = -sv;
      con(st, fio::fmt("(A,2F8.4)", {" middle:", cu, cv}));
      // Moves (cu, cv) along a fixed direction to a lower or higher value. Each move begins again
      // with the full step and halves it up to 29 times; a trial point that cannot be interpolated
      // counts as no improvement.
      auto search = [&](double tu, double tv, bool falling) {
        for (int mv = 0; mv < 100; ++mv) {
          double a = tu, b = tv, fc, fn;
          bool moved = false;
          if (!val(cu, cv, fc)) return;
          for (int hlv = 0; hlv < 30; ++hlv) {
            if (val(cu + a, cv + b, fn) && (falling ? fn < fc : fn > fc)) {
              cu += a;
              cv += b;
              moved = true;
              break;
            }
            a *= 0.5;
            b *= 0.5;
          }
          if (!moved) return;
        }
      };
      // A bond point is a minimum along the bond and a maximum across it, so the two searches
      // alternate, the one across with a step ten times finer.
      for (int round = 0; round < 2; ++round) {
        search(su, sv, true);
        search(-sv / 10.0, su / 10.0, false);
      }
      const double xlo = std::min(A[0], B[0]), xhi = std::max(A[0], B[0]);
      if (!(cu >= 0.0 && cu <= 1.0 && cv >= 0.0 && cv <= 1.0 && cu >= xlo && cu <= xhi)) continue;
      for (int r = 0; r < 2; ++r) {
        double g2[4];
        const double du[4] = {h, -h, 0.0, 0.0}, dv[4] = {0.0, 0.0, h, -h};
        bool ok = true;
        for (int q = 0; q < 4 && ok; ++q) {
          double gx, gy;
          ok = grad(cu + du[q], cv + dv[q], gx, gy);
          g2[q] = gx * gx + gy * gy;
        }
        if (!ok) break;
        // Treats the squared gradient as linear around the point and steps to where it would reach
        // zero, using the mean of the four neighbours as its value. A step of length 0.01 is
        // damped to 0.01 / 1.5, about 0.0067.
        const double gm = 0.25 * (g2[0] + g2[1] + g2[2] + g2[3]);
        const double Gx = (g2[0] - g2[1]) / (2 * h), Gy = (g2[2] - g2[3]) / (2 * h);
        const double G2 = Gx * Gx + Gy * Gy;
        if (G2 == 0.0) break;
        double mu = -gm * Gx / G2, mv = -gm * Gy / G2;
        const double len = std::hypot(mu, mv);
        mu /= 50.0 * len + 1.0;
        mv /= 50.0 * len + 1.0;
        // At the critical point itself G vanishes and the step would jump
        // by up to 1/50: keep only a step that lowers |grad|^2.
        double hx, hy, nx, ny;
        if (!grad(cu, cv, hx, hy) || !grad(cu + mu, cv + mv, nx, ny)) break;
        if (nx * nx + ny * ny >= hx * hx + hy * hy) break;
        cu += mu;
        cv += mv;
      }
      con(st, fio::fmt("(A,2F8.4)", {"   CP found at: ", cu, cv}));
      // Relative detour from atom to atom through the point: 0 on the straight line. With atoms
      // 0.2 apart and the point 0.1 off the middle, it is (0.283 - 0.2) / 0.2 = 0.41, which is
      // still accepted.
      const double far = (std::hypot(cu - A[0], cv - A[1]) + std::hypot(cu - B[0], cv - B[1]) - lab) / lab;
      if (far > 0.6) {
        con(st, "   CP is far from bond ");
        continue;
      }
      out << fio::fmt("(A,9F8.4)", {"%% critical point coordinates", cu, cv}) << '\n';
      out << fio::free_line({"red  "}) << '\n';
      plot(st, page.x(cu - 0.02), page.y(cv), 3);
      plot(st, page.x(cu + 0.02), page.y(cv), 2);
      plot(st, page.x(cu), page.y(cv - 0.02), 3);
      plot(st, page.x(cu), page.y(cv + 0.02), 2);
      plot(st, page.x(cu), page.y(cv), 3);
      // Hessian by central differences; the first eigenvector is the one
      // of the larger eigenvalue (along the bond at a bond point).
      double fxx = 0, fyy = 0, fxy = 0, fc = 0, a1, a2, a3, a4, b1, b2, b3, b4;
      // The cross is already drawn here, so near the edge of the grid a point can have its mark
      // but no path.
      if (!val(cu, cv, fc) || !val(cu + h, cv, a1) || !val(cu - h, cv, a2) || !val(cu, cv + h, a3) ||
          !val(cu, cv - h, a4) || !val(cu + h, cv + h, b1) || !val(cu - h, cv - h, b2) || !val(cu + h, cv - h, b3) ||
          !val(cu - h, cv + h, b4))
        continue;
      fxx = (a1 - 2 * fc + a2) / (h * h);
      fyy = (a3 - 2 * fc + a4) / (h * h);
      fxy = (b1 + b2 - b3 - b4) / (4 * h * h);
      if (fxx * fyy > 0.0) con(st, "2 Hessian eigenvalues of same sign at cp !");
      const double tr = 0.5 * (fxx + fyy), det = std::sqrt(0.25 * (fxx - fyy) * (fxx - fyy) + fxy * fxy);
      const double lam = tr + det;
      // With fxy = 0 and fxx the larger, this vector is zero and the next line supplies the other
      // form: fxx = 3, fyy = -1 give lam = 3, then (4, 0), the u axis. If both forms vanish the
      // curvature is equal in all directions and the u axis is taken.
      double ex = fxy, ey = lam - fxx;
      if (std::hypot(ex, ey) < 1e-30) ex = lam - fyy, ey = fxy;
      if (std::hypot(ex, ey) < 1e-30) ex = 1.0, ey = 0.0;
      const double en = std::hypot(ex, ey);
      ex /= en;
      ey /= en;
      for (double sgn : {-1.0, 1.0}) {
        out << fio::free_line({"red  "}) << '\n';
        plot(st, page.x(cu), page.y(cv), 3);
        // The climb begins 4h away from the critical point, because the gradient there is too
        // close to zero to lead anywhere.
        double pu = cu + 4 * h * sgn * ex, pv = cv + 4 * h * sgn * ey;
        plot(st, page.x(pu), page.y(pv), 2);
        out << fio::free_line({"turqu"}) << '\n';
        // Uphill steps shorter than 2h that shrink as the gradient flattens. Arrival at an atom is
        // not tested; the path ends after 50 steps or where the gradient cannot be formed.
        for (int q = 0; q < 50; ++q) {
          double gx, gy;
          if (!grad(pu + sv / 100.0, pv - su / 100.0, gx, gy)) break;
          const double g = std::hypot(gx, gy);
          pu += 2 * h * gx / (g + 1.0);
          pv += 2 * h * gy / (g + 1.0);
          if (pu > 0.0 && pu < 1.0 && pv > 0.0 && pv < 1.0) plot(st, page.x(pu), page.y(pv), 2);
        }
      }
    }
  con(st, "");
  // Sets the colour back to black, so that what is drawn next does not inherit the path colour.
  out << fio::free_line({"black  "}) << '\n';
  out << "\n%=====end of bond lines ========\n\n";
}

}  // namespace vzerna
