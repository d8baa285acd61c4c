// The 3D box of the Gaussian cube and Integrity grids: margin, unit of the
// answers (A, bohr or cell fractions), origin, upper corner or intervals,
// point counts and the margin of contributing atoms.
#include <algorithm>
#include <cmath>

#include "Lib/fortran_io.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/grids/grids.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

void limitgridcube(VZernaState& st, const Vec3& xyzmin, const Vec3& xyzmax) {
  static const char* const kAxis[3] = {"X", "Y", "Z"};
  chk(st, "  start limitgridcube ");
  const CalculOption& co = st.calcul_option;
  const Molecule& m = st.params.dens_molecul;
  GridModule& g = st.gridmodule;
  XpModule& xp = st.xpmodule;
  const bool interactive = !st.filemodule.inpexist;
  const std::string prop = vt::pad(co.cal_typ_prop, 1);
  const std::string calc = vt::trim(co.calctyp);
  const bool cell = vt::pad(st.symmmodule.kwdsym, 4) == "CELL";
  const bool in = vt::pad(co.grdmode, 2) == "IN";
  auto screen = [&](const std::string& l) {
    if (interactive)
      con(st, l);
    else
      chk(st, l);
  };
  const Vec3& abc = m.cell_abc;

  Vec3 step{0.1, 0.1, 0.1};
  if (calc == "F" && m.natm > 100) step.fill(std::max(0.5 * st.datamodule.resmax, 0.1));
  orthogmat(st);
  double mg = 0.2;
  if (prop == "M") {
    mg = calc == "V" ? 6.0 : 3.0;
  } else if (prop == "C") {
    mg = 3.0;
  } else if (prop == "I") {
    mg = 8.0;
    step.fill(0.2);
  }
  // Type C keeps its 3 A margin even around a whole cell, so its box runs from -3 to the edge plus
  // 3.
  if (cell && prop != "C") mg = 0.0;
  if (prop != "C" && !cell) {
    const Bounds<double> b{{{0.0, 0.0}}, "MIN"};
    std::vector<double> a;
    askanswer_real(st, 1, a, "(F4.1)", {mg},
                   " GRID SIZE : Margin around selected atoms ? [" + vt::trim(fio::fmt_f(mg, 4, 1)) + "] : ",
                   " Current selection = ", &b);
    mg = a[0];
    if (interactive) con(st, "");
  }
  Vec3 lo{}, hi{};
  for (int i = 0; i < 3; ++i) {
    lo[i] = cell ? -mg : xyzmin[i] * abc[i] - mg;
    hi[i] = cell ? abc[i] + mg : xyzmax[i] * abc[i] + mg;
  }
  // Shows the default box in both units before the unit is chosen; lo and hi are captured by
  // reference, so a call prints their values at that moment.
  auto box_lines = [&](bool terminal) {
    if (!cell)
      (terminal ? con(st, fio::fmt("(A,F4.1,A)", {" Default grid dimension =", mg, " Angstrom margin around molecule"}))
                : lst(st, fio::fmt("(A,F4.1,A)", {" Default grid dimension =", mg, " Angstrom margin around molecule "})));
    const std::string l1 = fio::fmt("(A,3F8.3,A,3X,3F8.3,A)", {" Min XYZ :", lo[0], lo[1], lo[2], " (Angstrom)", lo[0] * kGridBohrInv,
                                                               lo[1] * kGridBohrInv, lo[2] * kGridBohrInv, " (Bohr)"});
    const std::string l2 = fio::fmt("(A,3F8.3,A,3X,3F8.3,A)", {" Max XYZ :", hi[0], hi[1], hi[2], " (Angstrom)", hi[0] * kGridBohrInv,
                                                               hi[1] * kGridBohrInv, hi[2] * kGridBohrInv, " (Bohr)"});
    if (terminal) {
      con(st, l1);
      con(st, l2);
    } else {
      lst(st, l1);
      lst(st, l2);
    }
  };
  box_lines(false);
  if (interactive) box_lines(true);

  char unit = 'A';
  // The whole cell has no corners to type in, so the unit stays Angstrom and each factor in f
  // stays 1.
  if (!cell) {
    std::string ans;
    const std::string q = fio::fmt("(A,25X,2A)", {" Do you want to give  grid cube dimensions in ",
                                                  " Bohr=atomic_unit (B), Fractional coordinates (F) ", " or Angstrom [A] ?"});
    askanswer_char(st, ans, 1, "A", true, q, " Your choice : ", 1, {"A", "B", "F"});
    unit = ans.empty() ? 'A' : ans[0];
  }
  // Angstrom per unit of the answer, axis by axis: dividing by f gives what is shown, multiplying
  // gives what is stored. For F on a 20 A edge, -2 A is shown as -0.1, and an answer of -0.15 is
  // stored as -3 A.
  Vec3 f{1.0, 1.0, 1.0};
  std::string shortl = " (A)      ", longl = "(Angstrom)";
  if (unit == 'B') {
    f.fill(kGridBohr);
    shortl = " (B)      ";
    longl = "(Bohr)    ";
  } else if (unit == 'F') {
    f = abc;
    shortl = " (F)      ";
    longl = "(Fract)   ";
  }
  Vec3 dlo{}, dhi{};
  for (int i = 0; i < 3; ++i) {
    dlo[i] = lo[i] / f[i];
    dhi[i] = hi[i] / f[i];
  }
  if (cell) {
    screen("");
    screen(fio::fmt("(A,3F8.3,A)", {" ORIGIN,Xmin Ymin Zmin (in abc basis): ", dlo[0], dlo[1], dlo[2], shortl}));
    screen(fio::fmt("(A,32X,3F8.3,A)", {" a b c :", dhi[0], dhi[1], dhi[2], shortl}));
  } else {
    std::vector<double> a;
    askanswer_real(st, 3, a, "(3F8.2)", {dlo[0], dlo[1], dlo[2]},
                   " To set the grid ORIGIN, enter  Xmin Ymin Zmin      Default= [" +
                       fio::fmt("(3F8.2)", {dlo[0], dlo[1], dlo[2]}) + "] ",
                   " origin choice (along a b c basis) in " + longl + ":");
    dlo = {a[0], a[1], a[2]};
  }
  // Only the origin changes here; hi keeps its default until the mode below settles it, so moving
  // the origin alters the default box size.
  for (int i = 0; i < 3; ++i) lo[i] = dlo[i] * f[i];
  if (unit == 'F') screen(fio::fmt("(1X,3F9.4,A)", {lo[0], lo[1], lo[2], "  in Angstrom"}));

  char mode = 'X';
  if (!cell) {
    std::string ans;
    const std::string q = fio::fmt("(A,15X,A)", {" Do you  prefer to specify  grid  Intervals (I)",
                                                 "                        or  Xmax Ymax Zmax  [X] : "});
    askanswer_char(st, ans, 1, "X", true, q, " Your choice : ", 1, {"X", "I"});
    mode = ans.empty() ? 'X' : ans[0];
  }
  char dimension = ' ';
  int npts[3] = {2, 2, 2};
  // The whole cell always takes this branch, because the mode is asked only for other boxes.
  if (mode == 'X') {
    if (cell) {
      if (in) {
        con(st, "");
        con(st, " For Integrity, the grid limits are :");
        con(st, " Xmin=0.           Ymin=0.            Zmin=0.");
        con(st, " Xmax=a*(nx-1)/nx  Ymax=b*(ny-1)/ny   Zmax=c*(nz-1)/nz");
        // Integrity gets the periodic form of the whole cell without a question.
        dimension = 'D';
      } else if (prop != "C") {
        const std::string q = vt::pad(" nx*ny*nz =  number of points in grid", 72) +
                              vt::pad(" Do you prefer Xmax Ymax Zmax =", 72) +
                              vt::pad("     a            b             c           (C)", 72) +
                              " or  a*(nx-1)/nx  b*(ny-1)/ny   c*(nz-1)/nz [D]";
        std::string ans;
        askanswer_char(st, ans, 1, "D", true, q, " Your choice : ", 1, {"C", "D"});
        dimension = ans.empty() ? 'D' : ans[0];
      }
    } else {
      // The box must have a size along each axis: the maxima lie above the origin.
      const Bounds<double> above{{{dlo[0], 0.0}, {dlo[1], 0.0}, {dlo[2], 0.0}}, "ABV"};
      std::vector<double> a;
      askanswer_real(st, 3, a, "(3F9.3)", {dhi[0], dhi[1], dhi[2]},
                     " Enter XYZmax, Default= [" + vt::trim(fio::fmt("(3F9.3)", {dhi[0], dhi[1], dhi[2]})) + "] ",
                     " Your choice Xmax Ymax Zmax (along a b c basis) in " + longl + ":", &above);
      if (unit == 'F') screen(fio::fmt("(1X,3F9.4,A)", {a[0] * f[0], a[1] * f[1], a[2] * f[2], "  in Angstrom"}));
      // Typed in the chosen unit, as were the bounds built from dlo; from here on hi is in
      // Angstrom again.
      for (int i = 0; i < 3; ++i) hi[i] = a[static_cast<size_t>(i)] * f[i];
    }
  } else {
    xp.duxyz = step;
    // Intervals are shown in bohr for unit B and in Angstrom otherwise, even when the corners were
    // given as fractions, so f is not used here.
    Vec3 shown = step;
    if (unit == 'B')
      for (double& x : shown) x /= kGridBohr;
    const std::string letter = unit == 'B' ? "B" : "A";
    const Bounds<double> positive{{{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}}, "ABV"};
    std::vector<double> a;
    askanswer_real(st, 3, a, "(3F7.3)", {shown[0], shown[1], shown[2]},
                   fio::fmt("(A,29X,A,3F7.3,2A)", {" Enter grid Intervals", " Default= [ ", shown[0], shown[1],
                                                  shown[2], " ]  ", letter}),
                   "  your choice : ", &positive);
    for (int i = 0; i < 3; ++i) {
      xp.duxyz[i] = a[static_cast<size_t>(i)] * (unit == 'B' ? kGridBohr : 1.0);
      // A floor on the interval limits the point count, which is found by dividing by it.
      if (xp.duxyz[i] < 0.001) xp.duxyz[i] = 0.001;
    }
    int d[3];
    // Default count from the box length: 20 A at 0.2 gives 100 intervals plus one, so 101 points.
    for (int i = 0; i < 3; ++i) d[i] = std::max(grid_point_count(st, (hi[i] - lo[i]) / xp.duxyz[i] + 1.0, kAxis[i]), 2);
    if (interactive) con(st, "");
    const Bounds<int> b{{{2, 0}, {2, 0}, {2, 0}}, "MIN"};
    std::vector<int> n;
    askanswer_int(st, 3, n, "(3I5)", {d[0], d[1], d[2]},
                  " Enter no. of grid points, Default=[" + vt::trim(fio::fmt("(3I5)", {d[0], d[1], d[2]})) + "]",
                  "  your choice : ", &b);
    for (int i = 0; i < 3; ++i) {
      npts[i] = std::max(grid_point_count(st, n[static_cast<size_t>(i)], kAxis[i]), 2);
      // The count wins over the earlier upper corner: origin -1, 101 points and interval 0.2 put
      // it at 19.
      hi[i] = lo[i] + (npts[i] - 1) * xp.duxyz[i];
    }
  }
  if (calc != "F") {
    const Bounds<double> b{{{0.0, 0.0}}, "MIN"};
    std::vector<double> a;
    askanswer_real(st, 1, a, "(F9.2)", {6.0},
                   " Margin around grid for contributing atoms in the  calculation (Angstrom) ? [6.] :",
                   " Your choice is : ", &b);
    // From here mg no longer means the margin of the box, which is already in lo and hi, but the
    // reach for contributing atoms added to bx1 and bx2. For F the question is skipped and the box
    // margin is carried over.
    mg = a[0];
    screen(fio::free_line({"(only declared symmetries are contributing)"}));
  }
  if (mode == 'X') {
    int d[3];
    for (int i = 0; i < 3; ++i) {
        // At least one interval, so the division that stretches the step to fit the box is
        // defined.
        d[i] = std::max(grid_point_count(st, (hi[i] - lo[i]) / step[i], kAxis[i]), 1);
      step[i] = (hi[i] - lo[i]) / d[i];
      // Intervals become points: 14 A at 0.1 has 140 intervals and 141 points.
      d[i] += 1;
    }
    screen(fio::fmt("(/3F6.3,3(A,I5),A)",
                    {step[0], step[1], step[2], " (A) grid step corresponds to ~", d[0], "*", d[1], "*", d[2], " points"}));
    const Bounds<int> b{{{2, 0}, {2, 0}, {2, 0}}, "MIN"};
    std::vector<int> n;
    askanswer_int(st, 3, n, "(3I5)", {d[0], d[1], d[2]},
                  " Number of points nx, ny, nz " + fio::fmt("(3(A,I5),A)", {"[", d[0], ",", d[1], ",", d[2], "] ? "}),
                  "  Number of grid points : ", &b);
    // Two points at least, since the interval below divides by points minus one.
    for (int i = 0; i < 3; ++i) npts[i] = std::max(grid_point_count(st, n[static_cast<size_t>(i)], kAxis[i]), 2);
    // Leaves out the far face, the periodic image of the near one: a 20 A edge with 200 points
    // ends at 19.9, and 19.9 / 199 restores the interval 20 / 200 = 0.1.
    if (dimension == 'D')
      for (int i = 0; i < 3; ++i) hi[i] = hi[i] * (npts[i] - 1) / npts[i];
  }
  {
    const Mat3& M = xp.matxp;
    const Vec3 pts[6] = {mat_vec(M, {lo[0], 0, 0}), mat_vec(M, {0, lo[1], 0}), mat_vec(M, {0, 0, lo[2]}),
                         mat_vec(M, {hi[0], 0, 0}), mat_vec(M, {0, hi[1], 0}), mat_vec(M, {0, 0, hi[2]})};
    for (int c = 0; c < 3; ++c) {
      double mn = pts[0][c], mx = pts[0][c];
      for (const Vec3& p : pts) {
        mn = std::min(mn, p[c]);
        mx = std::max(mx, p[c]);
      }
      g.bx1[c] = mn - mg;
      g.bx2[c] = mx + mg;
    }
  }
  if (mode == 'X') {
    for (int i = 0; i < 3; ++i) xp.duxyz[i] = (hi[i] - lo[i]) / (npts[i] - 1);
    screen(fio::fmt("(A,3F9.5)", {"  corresponding grid intervals:", xp.duxyz[0], xp.duxyz[1], xp.duxyz[2]}));
  }
  if (dimension == 'D') {
    screen("");
    screen(" Grid dimensions : ( along  a*(nx-1)/nx  b*(ny-1)/ny   c*(nz-1)/nz )");
    screen(fio::fmt("(A,3F9.3,A)", {" Xmax Ymax Zmax values : ", hi[0] / f[0], hi[1] / f[1], hi[2] / f[2], " " + longl}));
  }
  g.nnx = npts[0];
  g.nny = npts[1];
  g.nnz = npts[2];
  // gridcube reads this flag: when set it lists atoms over one full period from the origin,
  // otherwise those between the two corners.
  g.whole_cell = dimension == 'D';
  // Corners in Angstrom along the cell axes; gridcube divides them by the edges to get fractions.
  g.uuvvww = {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]};
  chk(st, fio::fmt("(A,6F7.3)", {"limitgrid:", lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]}));
  chk(st, fio::fmt("(A,3F7.3)", {"DUXYZ    :", xp.duxyz[0], xp.duxyz[1], xp.duxyz[2]}));
  chk(st, fio::fmt("(A,3F7.3)", {"BX1      :", g.bx1[0], g.bx1[1], g.bx1[2]}));
  chk(st, fio::fmt("(A,3F7.3)", {"BX2      :", g.bx2[0], g.bx2[1], g.bx2[2]}));
  chk(st, fio::fmt("(A,3I5  )", {"NX NY NZ :", g.nnx, g.nny, g.nnz}));
  // The origin goes out in bohr while duxyz stays in Angstrom, and gridcube hands both to the
  // writer as they are.
  for (int i = 0; i < 3; ++i) xp.begrid[i] = lo[i] * kGridBohrInv;
  lst(st, fio::fmt("(A,3I8)", {"NB of GRID POINTS : ", g.nnx, g.nny, g.nnz}));
  screen(fio::fmt("(/A,3I8)", {" Number of GRID POINTS : ", g.nnx, g.nny, g.nnz}));
  g.allocate(st, g.nnx, g.nny, g.nnz, "limitgridcube");
  chk(st, " limitgridcube done");
}

}  // namespace vzerna
