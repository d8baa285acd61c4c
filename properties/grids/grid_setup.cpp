// The one entry through which a map command lays out its grid: the set-up
// of the current grid kind (planes with their drawn atoms and dummies, the
// XPLOR box, the cube box, the cube around the selected atoms) and the
// frame matrices of the kept operators.
#include <cmath>
#include <limits>

#include "Lib/fortran_io.h"
#include "properties/core/errors.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/grids/grids.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

// Dispatches on the two-letter grid kind and, for each kind, fixes an origin and limits, builds
// the frame and then derives the symmetry matrices. The steps pass data through the shared state:
// planmodule holds the origin and frame, gridmodule the limits and the contributing box, atoplan
// the operator matrices. Their order is therefore binding: limitxp_bx reads vecpl and uuvvww, and
// symopdummy reads svmat, tvmat and the box bx1 to bx2. Plane grids also collect the atoms and
// dummies to draw, while the cube around the selected atoms takes its centre and default edge from
// their extent.
void atomoriggr(VZernaState& st, double& size) {
  chk(st, "start atomoriggr");
  PlanModule& pm = st.planmodule;
  const Molecule& m = st.params.dens_molecul;
  pm.ux1[0] = {1.0, 0.0, 0.0};
  pm.ux1[1] = {0.0, 1.0, 0.0};
  const double big = std::numeric_limits<double>::max();
  Vec3 mn{big, big, big}, mx{-big, -big, -big};
  bool any = false;
  for (int i = 0; i < m.natm; ++i) {
    if (!m.maskatom[static_cast<size_t>(i)]) continue;
    any = true;
    for (int k = 0; k < 3; ++k) {
      mn[k] = std::min(mn[k], m.atom[static_cast<size_t>(i)].xyz[k]);
      mx[k] = std::max(mx[k], m.atom[static_cast<size_t>(i)].xyz[k]);
    }
  }
  // With no atom selected the centre becomes the cell origin and the size 0, so prepargrid then
  // offers a cube of 8.0 A.
  if (!any) mn = mx = Vec3{};
  size = 0.0;
  for (int k = 0; k < 3; ++k) {
    // Extents are fractional, so the cell edge turns them into A: atoms from 0.2 to 0.7 along a 10
    // A edge give 5 A and a centre at 0.45. The size is the largest of the three edge-wise
    // extents, not a distance between two atoms.
    size = std::max(size, (mx[k] - mn[k]) * m.cell_abc[k]);
    pm.tvx[k] = (mn[k] + mx[k]) / 2.0;
  }
  const std::string l1 = fio::fmt("(A,3F6.2)", {" center of grid at : ", pm.tvx[0], pm.tvx[1], pm.tvx[2]});
  const std::string l2 = fio::fmt("(A,F5.2,A)", {" molecule max dimension (direction a, b, c) : ", size, " Angstrom "});
  if (!st.filemodule.inpexist) {
    con(st, l1);
    con(st, l2);
  }
  lst(st, l1);
  lst(st, l2);
  st.calcul_option.xipm = "XY ";
  chk(st, "done atomoriggr");
}

void limitxp_bx(VZernaState& st) {
  GridModule& g = st.gridmodule;
  const CalculOption& co = st.calcul_option;
  const Molecule& m = st.params.dens_molecul;
  const auto& u = g.uuvvww;
  chk(st, fio::fmt("(A,6F9.3)", {"start limitxp_bx", u[0], u[3], u[1], u[4], u[2], u[5]}));
  // Later tests override earlier ones: AUTO with calctyp D ends at 2.0, and a property code
  // starting with C ends at 5.0 whatever came before. Without any match the margin is 0.
  double mg = 0.0;
  const std::string kw = vt::pad(st.symmmodule.kwdsym, 4);
  if (kw == "AUTO" || kw == "CELL") mg = 6.0;
  if (vt::trim(co.calctyp) == "D") mg = 2.0;
  if (vt::pad(co.cal_typ_prop, 1) == "C") mg = 5.0;
  {
    std::vector<fio::Value> v{"vecpl "};
    for (double x : storage_order(st.planmodule.vecpl)) v.emplace_back(x);
    chk(st, fio::fmt("(A,/9F9.3)", v));
  }
  const Mat3& P = st.planmodule.vecpl;
  const Vec3& abc = m.cell_abc;
  // Each point carries one limit on one cell axis, the other two coordinates being 0. The limit in
  // A is divided by the cell edge because vecpl takes fractional positions: -2 A on a 10 A edge
  // enters as -0.2.
  const Vec3 pts[6] = {mat_vec(P, {u[0] / abc[0], 0, 0}), mat_vec(P, {0, u[1] / abc[1], 0}),
                       mat_vec(P, {0, 0, u[2] / abc[2]}), mat_vec(P, {u[3] / abc[0], 0, 0}),
                       mat_vec(P, {0, u[4] / abc[1], 0}), mat_vec(P, {0, 0, u[5] / abc[2]})};
  // Fourier maps (F) and property codes starting with C skip the question and keep the margin
  // chosen above; for the others it is only the default answer.
  if (vt::trim(co.calctyp) != "F" && vt::pad(co.cal_typ_prop, 1) != "C") {
    const Bounds<double> b{{{-1.0e-30, 0.0}}, "MIN"};
    std::vector<double> a;
    askanswer_real(st, 1, a, "(F9.2)", {mg},
                   " Margin around 3D-grid for contributing atoms  in the calculation ? :[" +
                       vt::trim(fio::fmt_f(mg, 5, 1)) + "]",
                   " Your choice is : ", &b);
    mg = a[0];
  }
  for (int k = 0; k < 3; ++k) {
    double mn = pts[0][k], mx = pts[0][k];
    for (const Vec3& p : pts) {
      mn = std::min(mn, p[k]);
      mx = std::max(mx, p[k]);
    }
    g.bx1[k] = mn - mg / abc[k];
    g.bx2[k] = mx + mg / abc[k];
  }
  chk(st, fio::fmt("(A,6F9.3)", {"done limitxp_bx", g.bx1[0], g.bx1[1], g.bx1[2], g.bx2[0], g.bx2[1], g.bx2[2]}));
}

void symopdummy(VZernaState& st, int nsym, std::vector<Vec3>& coords, std::vector<int>& numbers, int& count,
                const std::string& kwd_in, int nmax) {
  const std::string kwd = vt::pad(kwd_in, 4);
  chk(st, fio::fmt("(2A)", {"start subroutine symopdummy", kwd}));
  // The arrays hold nmax entries from the start, so count, not their size, tells how many are
  // filled. A negative nmax gives empty arrays.
  coords.assign(static_cast<size_t>(std::max(nmax, 0)), Vec3{});
  numbers.assign(static_cast<size_t>(std::max(nmax, 0)), 0);
  count = 0;
  const Molecule& m = st.params.dens_molecul;
  const GridModule& g = st.gridmodule;
  const Atoplan& ap = st.atoplan;
  const SymmModule& sm = st.symmmodule;
  // The matrices of atoplan leave out the origin shift. Subtracting vecpl tvx below gives y =
  // vecpl (R x + t - tvx), the image in the grid frame, so transformatrix must have run for the
  // present vecpl.
  const Vec3 o = mat_vec(st.planmodule.vecpl, st.planmodule.tvx);
  bool over = false;
  for (int d = 0; d < m.ndum && !over; ++d) {
    if (!m.maskdum[static_cast<size_t>(d)]) continue;
    const Vec3& x = m.dummy[static_cast<size_t>(d)].xyz;
    for (int s = 0; s < nsym; ++s) {
      const Vec3 r = mat_vec(ap.svmat[static_cast<size_t>(s)], x);
      Vec3 y{};
      for (int i = 0; i < 3; ++i) y[i] = r[i] + ap.tvmat[static_cast<size_t>(s)][i] - o[i];
      bool keep = false;
      // AUTO and CELL keep images inside bx1 to bx2, limits included. CELL also wants the
      // fractional image within 0 to 1 on each axis, which is why it is recomputed from the
      // untransformed operator. SELE and ORIG keep every image, and any other keyword keeps none.
      if (kwd == "AUTO" || kwd == "CELL") {
        keep = true;
        for (int i = 0; i < 3; ++i) keep = keep && g.bx1[i] <= y[i] && y[i] <= g.bx2[i];
        if (kwd == "CELL") {
          const Vec3 f0 = mat_vec(sm.keep.rot[static_cast<size_t>(s)], x);
          Vec3 f{};
          for (int i = 0; i < 3; ++i) f[i] = f0[i] + sm.keep.trans[static_cast<size_t>(s)][i];
          chk(st, fio::fmt("(A,3F4.1,I2)", {" XYZSYM ", f[0], f[1], f[2], s + 1}));
          for (int i = 0; i < 3; ++i) keep = keep && f[i] >= 0.0 && f[i] <= 1.0;
        }
      } else if (kwd == "SELE" || kwd == "ORIG") {
        keep = true;
      }
      if (!keep) continue;
      // Counted before the capacity test, so an overflow leaves count at nmax + 1, which the test
      // after the loops recognises; the surplus image itself is not stored.
      ++count;
      if (count > nmax) {
        over = true;
        break;
      }
      coords[static_cast<size_t>(count - 1)] = y;
      numbers[static_cast<size_t>(count - 1)] = m.dummy[static_cast<size_t>(d)].number;
    }
  }
  chk(st, fio::fmt("(/A,I4)", {" NO. SELECTED DUMMY ATOMS FOR THE MAP VISUALISATION:", count}));
  if (count > nmax) errorw(st, 0, "NB dummy ATOMS CONTRIBUTING > NNMAX");
  chk(st, "");
  chk(st, " Generated Dummy Atom List");
  chk(st, " name       X       Y       Z");
  for (int k = 0; k < count; ++k) {
    const int num = numbers[static_cast<size_t>(k)];
    std::string name;
    // The search does not stop at a match: if several dummies share a number, the last one's name
    // is listed. Without a match the name stays blank.
    for (const DummyType& dm : m.dummy)
      if (dm.number == num) name = dm.name;
    const Vec3& y = coords[static_cast<size_t>(k)];
    chk(st, vt::pad(name, 5) + " " + fio::fmt("(3F8.3)", {y[0], y[1], y[2]}));
  }
  chk(st, fio::fmt("(A,I5)", {"done subroutine symopdummy ", count}));
}

void prepargrid(VZernaState& st) {
  SymmModule& sm = st.symmmodule;
  CalculOption& co = st.calcul_option;
  GridModule& g = st.gridmodule;
  Molecule& m = st.params.dens_molecul;
  chk(st, fio::fmt("(A,I3,A)", {"start prepargrid", sm.keep.nsym, sm.kwdsym}));
  const std::string kind = vt::pad(co.grdmode, 2);
  // Only a whole-cell box set up below is periodic, not the grid before it.
  g.whole_cell = false;
  if (kind == "PL") {
    // The points and limits come before planvec, and transformatrix after it, since svmat and
    // tvmat are products with vecpl. The two symmetry searches come last because they work in the
    // finished frame.
    atomorig2d(st);
    limitgrid2d(st);
    planvec(st);
    transformatrix(st, sm.keep.rot, sm.keep.trans, sm.keep.nsym);
    AtomContribModule& ac = st.atom_contrib;
    const CalcFrame frame{st.planmodule.vecpl, st.planmodule.tvx};
    symopatome2(st, sm.keep, m, ac.contrib_plan, ac.natplan, "VISIBLE", "AUTO", sm.keep.nsym * m.natm, m.maskatom,
                frame);
    std::vector<Vec3> coords;
    std::vector<int> numbers;
    // One image per operator and dummy is the most symopdummy can produce, so this capacity cannot
    // be exceeded: 4 operators and 3 dummies need at most 12 entries.
    const int nmax = sm.keep.nsym * m.ndum;
    symopdummy(st, sm.keep.nsym, coords, numbers, ac.nbdum, sm.kwdsym, nmax);
    create_atomcontrib(ac.contrib_dumy, ac.nbdum);
    for (int k = 0; k < ac.nbdum; ++k) {
      ac.contrib_dumy[static_cast<size_t>(k)].atomuv = coords[static_cast<size_t>(k)];
      ac.contrib_dumy[static_cast<size_t>(k)].id_nato = numbers[static_cast<size_t>(k)];
    }
  } else if (kind == "XP" || kind == "XD") {
    Vec3 mx{}, mn{};
    // atomorigxp takes the maximum first, whereas limitgridxp and limitgridcube take the minimum
    // first. Both are Vec3, so a swapped pair would still compile.
    atomorigxp(st, mx, mn, sm.keep.nsym, sm.kwdsym, sm.keep.rot, sm.keep.trans);
    limitgridxp(st, mn, mx);
    planvec(st);
    transformatrix(st, sm.keep.rot, sm.keep.trans, sm.keep.nsym);
    limitxp_bx(st);
  } else if (kind == "CU" || kind == "IN") {
    Vec3 mx{}, mn{};
    atomorigxp(st, mx, mn, sm.keep.nsym, sm.kwdsym, sm.keep.rot, sm.keep.trans);
    limitgridcube(st, mn, mx);
    planvec(st);
    transformatrix(st, sm.keep.rot, sm.keep.trans, sm.keep.nsym);
  } else if (kind == "GR") {
    double size = 0.0;
    // Must precede planvec, as it sets the frame's origin tvx and direction points ux1.
    atomoriggr(st, size);
    // The default edge leaves 4 A beyond the atoms on either side of their longest extent.
    const double l0 = size + 8.0;
    planvec(st);
    transformatrix(st, sm.keep.rot, sm.keep.trans, sm.keep.nsym);
    const Bounds<double> b{{{0.0, 0.0}}, "ABV"};
    std::vector<double> a;
    askanswer_real(st, 1, a, "(F9.2)", {l0},
                   "  Grid cube dimension (Angstrom) ?  [ " + vt::trim(fio::fmt_f(l0, 9, 2)) + " ] : ",
                   "  Dimensions : ", &b);
    // The edge is cut into 64 steps and the limits lie symmetrically about the centre found by
    // atomoriggr: an edge of 16 A gives steps of 0.25 A and limits of -8 and 8 A.
    g.dpuv = a[0] / 64.0;
    g.uuvvww = {-a[0] / 2, -a[0] / 2, -a[0] / 2, a[0] / 2, a[0] / 2, a[0] / 2};
  }
  if (vt::pad(co.cal_typ_prop, 1) != "C") {
    con(st, "");
    con(st, " Computing  " + co.grdmode + "  Grid ... ");
  }
  chk(st, "  done prepargrid");
}

}  // namespace vzerna
