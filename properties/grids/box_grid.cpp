// The 3D box along the cell axes (XPLOR and XD grids, the integration box):
// margin, frame of the limits, limits and point counts; the step divides
// every cell edge and the first point lies on the cell's own grid, so the
// box is a block of whole indices of a cell-wide grid.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Lib/fortran_io.h"
#include "properties/core/angles.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/grids/grids.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

// nint: nearest integer, halves away from zero.
int nint(double x) { return static_cast<int>(std::lround(x)); }

std::string left_trimmed(const std::string& s) { return vt::trim(s); }

// The box of limits lo..hi given in one frame, seen in another through M:
// the smallest box of the second frame that holds all eight corners.
void convert_box(const Mat3& M, const Vec3& lo, const Vec3& hi, Vec3& olo, Vec3& ohi) {
  const double big = std::numeric_limits<double>::max();
  // Reversed limits, so the first corner sets every minimum and maximum.
  olo = {big, big, big};
  ohi = {-big, -big, -big};
  // The three low bits of c pick low or high per axis: c = 5 takes hi[0], lo[1], hi[2]. A linear
  // map turns the box into a slanted one whose extremes lie at corners, so eight points are
  // enough.
  for (int c = 0; c < 8; ++c) {
    const Vec3 p{(c & 1) ? hi[0] : lo[0], (c & 2) ? hi[1] : lo[1], (c & 4) ? hi[2] : lo[2]};
    const Vec3 q = mat_vec(M, p);
    for (int i = 0; i < 3; ++i) {
      olo[i] = std::min(olo[i], q[i]);
      ohi[i] = std::max(ohi[i], q[i]);
    }
  }
}

}  // namespace

// Turns the fractional extent into a box in Angstrom along the cell axes, lets the user adjust
// margin, limits and counts, then snaps the result to whole grid indices. Order matters: the
// counts fix the step, the step is fitted to the cell edges, and only then are the origin and end
// indices derived. Type C asks nothing and takes the defaults. Results go to st.gridmodule and
// st.xpmodule.
void limitgridxp(VZernaState& st, const Vec3& xyzmin, const Vec3& xyzmax) {
  chk(st, " start limitgridxp ");
  const CalculOption& co = st.calcul_option;
  const Molecule& m = st.params.dens_molecul;
  GridModule& g = st.gridmodule;
  XpModule& xp = st.xpmodule;
  const bool interactive = !st.filemodule.inpexist;
  const std::string prop = vt::pad(co.cal_typ_prop, 1);
  const std::string calc = vt::trim(co.calctyp);
  const bool cell = vt::pad(st.symmmodule.kwdsym, 4) == "CELL";
  // Lines go to con in an interactive run and to chk otherwise.
  auto screen = [&](const std::string& l) {
    if (interactive)
      con(st, l);
    else
      chk(st, l);
  };

  double s = 0.1;
  // Large F cases take half of resmax as step, never below 0.1 A: 0.5 gives 0.25, while 0.15 stays
  // at 0.1.
  if (calc == "F" && m.natm > 100) s = std::max(0.5 * st.datamodule.resmax, 0.1);
  orthogmat(st);
  double m0 = 3.0;
  char frame = ' ';
  if (prop == "M") {
    m0 = calc == "V" ? 4.0 : 3.0;
  } else if (prop == "C") {
    m0 = 4.0;
    frame = 'A';
  } else if (prop == "I") {
    m0 = 3.0;
    // Replaces the step set above, so resmax has no effect on type I.
    s = (co.type_integr == "Z5" || co.type_integr == "ZC") ? 0.2 : 0.05;
  }
  // With CELL the limits are the cell itself, so no margin is added, type C included.
  if (cell) m0 = 0.0;
  double mg = m0;
  if (prop != "C" && !cell) {
    const Bounds<double> b{{{0.0, 0.0}}, "MIN"};
    std::vector<double> a;
    askanswer_real(st, 1, a, "(F4.1)", {m0},
                   " GRID SIZE: Margin around selected atoms ? [" + left_trimmed(fio::fmt_f(m0, 4, 1)) + "] : ",
                   " Current selection =", &b);
    mg = a[0];
  }
  if (prop != "C" && interactive) con(st, "");
  if (prop != "C") {
    if (cell) {
      frame = 'A';
      screen(" GRID DIMENSION: Along the abc unit cell axes in Angstrom (A)");
      screen("");
    } else {
      std::string ans;
      const std::string q = fio::fmt("(A,29X,A,23X,A)", {" Do you want to define the grid dimensions ",
                                                         "   along the abc unit cell axes in Angstrom  [A] ",
                                                         " or in the PDB orthogonal basis in Angstrom (O)  ?"});
      askanswer_char(st, ans, 1, "A", true, q, " Your choice : ", 1, {"A", "O"});
      frame = ans.empty() ? 'A' : ans[0];
    }
  }
  Vec3 lo{}, hi{};
  for (int i = 0; i < 3; ++i) {
    // Fractions become Angstrom through the cell edge. On a 20 A edge, extremes 0.1 and 0.5 with
    // margin 3 give 2 - 3 = -1 and 10 + 3 = 13; with CELL the box is 0 to 20.
    lo[i] = cell ? -mg : xyzmin[i] * m.cell_abc[i] - mg;
    hi[i] = cell ? m.cell_abc[i] + mg : xyzmax[i] * m.cell_abc[i] + mg;
  }
  // Stays blank unless the whole cell is asked for; D then shortens the upper limits once the
  // counts are known.
  char dimension = ' ';
  if (frame == 'A') {
    lst(st, fio::fmt("(A,3F9.3,A)", {"  min grid XYZ : ", lo[0], lo[1], lo[2], " (A)"}));
    lst(st, fio::fmt("(A,3F9.3,A)", {"  max grid XYZ : ", hi[0], hi[1], hi[2], " (A)"}));
    if (!cell) lst(st, fio::fmt("(A,F4.1,A)", {"  Current margin = ", mg, " Angstrom margin around atoms "}));
    if (prop != "C") {
      screen(fio::fmt("(A,3F9.3,A)", {"  Min grid XYZ : ", lo[0], lo[1], lo[2], " (A)"}));
      screen(fio::fmt("(A,3F9.3,A)", {"  Max grid XYZ : ", hi[0], hi[1], hi[2], " (A)"}));
      if (!cell) screen(fio::fmt("(A,F4.1,A)", {"  Current margin = ", mg, " Angstrom margin around Atoms "}));
    }
    if (cell && prop != "C") {
      std::string q = vt::pad(" nx*ny*nz =  number of points in XP grid", 72) +
                      vt::pad(" Do you prefer Xmax Ymax Zmax =", 72) +
                      vt::pad("     a            b             c           (C)", 72) +
                      " or  a*(nx-1)/nx  b*(ny-1)/ny   c*(nz-1)/nz [D]";
      std::string ans;
      askanswer_char(st, ans, 1, "D", true, q, " Your choice : ", 1, {"C", "D"});
      dimension = ans.empty() ? 'D' : ans[0];
    }
    if (!cell && prop != "C") {
      std::string def = fio::fmt("(6F9.3)", {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]});
      std::vector<double> a;
      askanswer_real(st, 6, a, "(6F9.3)", {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]},
                     "  If you want to change the grid dimensions,        Enter Xmin Ymin Zmin & Xmax Ymax Zmax values:     Default selection = [ " +
                         vt::trim(def) + " ] ",
                     "  Dimensions choice ( min along a  b  c &  max along a  b  c ) in (Angstrom) : ");
      // The answer holds the three minima first, then the three maxima.
      for (int i = 0; i < 3; ++i) {
        lo[i] = a[static_cast<size_t>(i)];
        hi[i] = a[static_cast<size_t>(i + 3)];
      }
    }
  } else {
    // Limits along the cell axes to orthogonal limits and back, through the
    // eight corners of the box: the box then keeps its place and is only
    // widened to the enclosing box of the other frame.
    Vec3 olo{}, ohi{};
    convert_box(xp.matxp, lo, hi, olo, ohi);
    lst(st, fio::fmt("(A,3F8.2,A)", {"  min grid XYZ : ", olo[0], olo[1], olo[2], " (A)"}));
    lst(st, fio::fmt("(A,3F8.2,A)", {"  max grid XYZ : ", ohi[0], ohi[1], ohi[2], " (A)"}));
    lst(st, fio::fmt("(A,F4.1,A)", {"  Current margin = ", mg, " Angstrom Margin around atoms "}));
    screen(fio::fmt("(A,3F8.2,A)", {"  Min grid XYZ : ", olo[0], olo[1], olo[2], " (A)"}));
    screen(fio::fmt("(A,3F8.2,A)", {"  Max grid XYZ : ", ohi[0], ohi[1], ohi[2], " (A)"}));
    screen(fio::fmt("(A,F4.1,A)", {"  Current margin = ", mg, " Angstrom margin around atoms. "}));
    const std::string def = fio::fmt("(6F8.2)", {olo[0], olo[1], olo[2], ohi[0], ohi[1], ohi[2]});
    const std::string q =
        "  If you want to change the grid dimensions,        Enter Xmin Ymin Zmin & Xmax Ymax Zmax values:     Default selection = [ " +
        vt::trim(def) + " ] ";
    const std::string a_text = "  Dimensions choice ( min along x  y  z &  max along x  y  z ) in (Angstrom) : ";
    chk_free(st, {vt::trim(q)});
    chk(st, vt::trim(a_text));
    std::vector<double> a;
    askanswer_real(st, 6, a, "(6F8.2)", {olo[0], olo[1], olo[2], ohi[0], ohi[1], ohi[2]}, q, a_text);
    Mat3 inv{};
    inverse_matrice3_3(st, xp.matxp, inv);
    // The six answers are in the orthogonal frame; everything after this line works along the cell
    // axes again, so lo and hi must be replaced here.
    convert_box(inv, {a[0], a[1], a[2]}, {a[3], a[4], a[5]}, lo, hi);
  }
  // Points are intervals plus one: -1 to 13 at 0.1 A gives 140 intervals and 141 points.
  int na = grid_point_count(st, std::round((hi[0] - lo[0]) / s) + 1.0, "X"),
      nb = grid_point_count(st, std::round((hi[1] - lo[1]) / s) + 1.0, "Y"),
      nc = grid_point_count(st, std::round((hi[2] - lo[2]) / s) + 1.0, "Z");
  // Two points at least, since the step is later the box length divided by points minus one.
  if (na <= 1) na = 2;
  if (nb <= 1) nb = 2;
  if (nc <= 1) nc = 2;
  if (prop == "C") {
    // Type C keeps the even step s and the counts as computed; the fitting to the cell edges below
    // is not applied to it.
    xp.duxyz = {s, s, s};
    g.uuvvww = {lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]};
    chk(st, fio::fmt("(A,6F10.6)", {"limit ", lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]}));
    g.nnx = na;
    g.nny = nb;
    g.nnz = nc;
  } else {
    screen(fio::fmt("(/A,F9.3,A,I5,A,I5,A,I5,A)",
                    {"  Grid step of ", s, " A corresponds ~ to : ", na, " *", nb, " *", nc, " points of grid "}));
    // The lower bound of 2 guards the same division for typed counts.
    const Bounds<int> b{{{2, 0}, {2, 0}, {2, 0}}, "MIN"};
    std::vector<int> n;
    askanswer_int(st, 3, n, "(3I5)", {na, nb, nc},
                  "  Number of XP grid points nx, ny, nz " + fio::fmt("(3(A,I5),A)", {"[", na, ",", nb, ",", nc, "] ? "}),
                  "  Number of grid points :", &b);
    g.nnx = n[0];
    g.nny = n[1];
    g.nnz = n[2];
    const int pts[3] = {g.nnx, g.nny, g.nnz};
    // Drops the far face, which repeats the near one in a periodic cell. With a 20 A edge and 100
    // points the limit becomes 19.8, and 19.8 / 99 gives a step of 0.2, the same as 20 / 100.
    if (dimension == 'D')
      for (int i = 0; i < 3; ++i) hi[i] = hi[i] * (pts[i] - 1) / pts[i];
    for (int i = 0; i < 3; ++i) xp.duxyz[i] = (hi[i] - lo[i]) / (pts[i] - 1);
    chk(st, fio::fmt("(A,3F10.3)", {" DUX, DUY, DUZ : ", xp.duxyz[0], xp.duxyz[1], xp.duxyz[2]}));
    // Whole steps per cell edge: a 20 A edge with step 0.103 gives 194.17, rounded to 194, and the
    // step becomes 20 / 194 = 0.1031. A step more than twice the edge rounds to 0.
    for (int i = 0; i < 3; ++i) xp.nbgridabc[i] = xp.duxyz[i] > 0 ? nint(m.cell_abc[i] / xp.duxyz[i]) : 0;
    chk(st, fio::fmt("(A,3I10)", {" nb grid point along axis cell ", xp.nbgridabc[0], xp.nbgridabc[1], xp.nbgridabc[2]}));
    // All three counts must be non-zero before any step is changed, which avoids a division by
    // zero; otherwise the steps stay as derived from the limits.
    if (xp.nbgridabc[0] != 0 && xp.nbgridabc[1] != 0 && xp.nbgridabc[2] != 0)
      for (int i = 0; i < 3; ++i) xp.duxyz[i] = m.cell_abc[i] / xp.nbgridabc[i];
    lst(st, fio::fmt("(A,3I5  )", {" number of grid points :", g.nnx, g.nny, g.nnz}));
    const std::string l = fio::fmt("(A,3F9.5)", {" corresponding grid step :", xp.duxyz[0], xp.duxyz[1], xp.duxyz[2]});
    lst(st, l);
    screen(l);
  }
  if (dimension == 'D') {
    screen("");
    screen(" Grid dimensions : ( along  a*(nx-1)/nx  b*(ny-1)/ny   c*(nz-1)/nz )");
    screen(fio::fmt("(A,3F9.3,A)", {" Xmax Ymax Zmax values : ", hi[0], hi[1], hi[2], " (Angstrom)"}));
  }
  // Written on every call, so the flag of an earlier box cannot linger.
  g.whole_cell = dimension == 'D';
  const int pts[3] = {g.nnx, g.nny, g.nnz};
  for (int i = 0; i < 3; ++i) {
    // The lower limit moves to the nearest multiple of the step, by at most half a step: -1.03 at
    // 0.1 becomes index -10 and origin -1.0. The upper limit then follows from the count, so it
    // can differ from the one typed: 141 points end at index 130, or 13.0.
    xp.origrid[i] = xp.duxyz[i] > 0 ? nint(lo[i] / xp.duxyz[i]) : 0;
    g.uuvvww[i] = xp.origrid[i] * xp.duxyz[i];
    g.uuvvww[3 + i] = g.uuvvww[i] + (pts[i] - 1) * xp.duxyz[i];
    // Inclusive last index, hence the minus one.
    xp.iendgrid[i] = xp.origrid[i] + pts[i] - 1;
  }
  if (prop != "C" && prop != "I") {
    lst(st, fio::fmt("(A,3I5)", {"NB of GRID POINTS : ", g.nnx, g.nny, g.nnz}));
    chk(st, fio::fmt("(/A,3I5)", {"  Number of GRID POINTS : ", g.nnx, g.nny, g.nnz}));
    g.allocate(st, g.nnx, g.nny, g.nnz, "limitgridxp");
  }
  chk_free(st, {"limit 2", g.uuvvww[0], g.uuvvww[1], g.uuvvww[2], g.uuvvww[3], g.uuvvww[4], g.uuvvww[5]});
  chk(st, " limitgridxp done");
}

}  // namespace vzerna
