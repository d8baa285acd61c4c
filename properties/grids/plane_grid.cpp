// Set-up of a grid on one plane or a stack of planes: the plane kind and
// the three points with their symmetry codes, then the extent around the
// origin, the elevations and the interval.
#include <algorithm>
#include <cmath>

#include "Lib/fortran_io.h"
#include "Lib/numtext.h"
#include "properties/core/errors.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/grids/grids.h"
#include "properties/model/symmetry.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

// Turns the user's answers into the geometry of a grid. atomorig2d reads the plane kind and three
// points, each followed by its symmetry code, and leaves the transformed points in the plan
// module, where planvec takes them to build the frame. limitgrid2d then reads limits, elevations
// and interval in the axes of that plane, derives the box and the point counts, and allocates the
// grid. The questions come in a fixed order, which a command file has to follow with its answers.
struct PointCode {
  std::array<int, 3> itr{5, 5, 5};
  int op = 1;
  std::string latt = "  ";
  double sign = 1.0;
};

// The symmetry code of one point; an operator that is not in the model's
// list is refused (asked again at the terminal, fatal in a command file).
PointCode ask_code(VZernaState& st) {
  const int nsym = st.params.dens_molecul.nsym;
  for (;;) {
    PointCode c;
    symortep(st, c.itr, c.op, c.latt);
    // Operator numbers above 50 stand for the operator 50 lower, applied to the inverted point: 53
    // becomes operator 3 with sign -1.
    if (c.op > 50) {
      c.sign = -1.0;
      c.op -= 50;
    }
    // The range is tested after the 50 is taken off, so 53 is refused in a model with two
    // operators. Callers can index rot_sym with op - 1.
    if (c.op >= 1 && c.op <= nsym) return c;
    const std::string w = " symmetry operator " + std::to_string(c.op) + " does not exist (1 to " +
                          std::to_string(nsym) + ")";
    prt(st, w);
    if (st.filemodule.inpexist || dialogue_at_end(st))
      errorw(st, c.op, " WRONG SYMMETRY OPERATOR IN ORTEP CODE:", w);
  }
}

// Computes R * (sign * p) + t + (itr - 5) + centring, in cell fractions. The sign acts before the
// rotation and leaves the translations alone. With the identity operator, sign -1 and itr 6 5 5,
// the point (0.1, 0.2, 0.3) goes to (0.9, -0.2, -0.3). The default 5 5 5 adds no cell shift.
void apply_code(const Molecule& m, const PointCode& c, Vec3& p) {
  for (double& x : p) x *= c.sign;
  const Mat3& R = m.rot_sym[static_cast<size_t>(c.op - 1)];
  const Vec3 q = mat_vec(R, p);
  const Vec3 lt = lattice_tran(c.latt);
  for (int i = 0; i < 3; ++i)
    p[i] = q[i] + m.tran_sym[static_cast<size_t>(c.op - 1)][i] + (c.itr[i] - 5) + lt[i];
}

std::string short_number(double v) {
  std::string s = fio::fmt_f(v, 10, 6);
  zlib::remove_right_zero(s);
  return vt::trim(s);
}

}  // namespace

// Only the second character counts; a shorter code or another letter gives no centring shift. The
// result is in fractions of the cell edges, ready to add to a fractional position.
Vec3 lattice_tran(const std::string& code) {
  const char c = code.size() >= 2 ? code[1] : ' ';
  switch (c) {
    case 'A': return {0.0, 0.5, 0.5};
    case 'B': return {0.5, 0.0, 0.5};
    case 'C': return {0.5, 0.5, 0.0};
    case 'I': return {0.5, 0.5, 0.5};
    default: return {0.0, 0.0, 0.0};
  }
}

void atomorig2d(VZernaState& st) {
  chk(st, fio::fmt("(/2A)", {"start atomorig2d: ", "select 3 atoms to define plane"}));
  flush_all(st);
  CalculOption& co = st.calcul_option;
  PlanModule& pm = st.planmodule;
  const Molecule& m = st.params.dens_molecul;
  prt(st, "");
  prt(st, " projection plane  will be defined by 3 atoms");
  prt(st, " the 3 atoms define the XY plane ");
  prt(st, " \"b\" plane type corresponds to bisecting directions");
  askanswer_char(st, co.xipm, 3, "XY ", true, " Draw map in which Plane ?  ( XY , YZ , ZX , bXY , bYZ , bZX )  [XY] ",
                 " Plane Type is ", 3, {"XY ", "YZ ", "ZX ", "MXY", "MYZ", "MZX", "BXY", "BYZ", "BZX"});
  // Padding to three characters makes the index and substr below valid for short answers, and
  // keeps the blank that "YZ " and "ZX " carry in planrot.
  co.xipm = vt::pad(co.xipm, 3);
  // Folds the M and B spellings into the form planrot compares with: "MYZ" and "BYZ" both become
  // "bYZ".
  if (co.xipm[0] == 'M' || co.xipm[0] == 'm' || co.xipm[0] == 'B') co.xipm[0] = 'b';
  if (co.xipm.substr(1, 2) == "YZ" || co.xipm.substr(1, 2) == "ZX")
    prt(st, fio::fmt("(2A)", {" plane is perpendicular ", "to plane XY containing the 3 following atoms"}));
  if (!st.filemodule.inpexist) {
    con(st, "");
    con(st, " Now give the 3 points or atoms defining the XY plane : ");
    con(st, "  X   Y   Z     : specifies point coordinates ");
    con(st, "  N             : specifies atom_number ");
    con(st, "  ATOM          : specifies first atom_name encountered in file");
    con_free(st, {"  ATOM  NRES    : specifies atom_name & residue_number"});
    con(st, "");
  }
  // Each point is read together with its own code before the next point is asked for. Reordering
  // these calls would make existing command files assign answers to the wrong point.
  atomdirection(st, pm.tvx, 0);
  const PointCode c0 = ask_code(st);
  atomdirection(st, pm.ux1[0], 1);
  const PointCode c1 = ask_code(st);
  atomdirection(st, pm.ux1[1], 2);
  const PointCode c2 = ask_code(st);
  chk_free(st, {"coordinates (before symmetry application, if any)"});
  chk(st, fio::fmt("(A,3F9.5)", {"origin   ", pm.tvx[0], pm.tvx[1], pm.tvx[2]}));
  chk(st, fio::fmt("(A,3F9.5)", {"vector 1 ", pm.ux1[0][0], pm.ux1[0][1], pm.ux1[0][2]}));
  chk(st, fio::fmt("(A,3F9.5)", {"vector 2 ", pm.ux1[1][0], pm.ux1[1][1], pm.ux1[1][2]}));
  chk(st, fio::fmt("(/A,I3,1X,3I1,I2,A)", {"sym for origin", static_cast<int>(c0.sign), c0.itr[0], c0.itr[1],
                                             c0.itr[2], c0.op, c0.latt}));
  {
    std::vector<fio::Value> v{"rot_origin"};
    for (double x : storage_order(m.rot_sym[static_cast<size_t>(c0.op - 1)])) v.emplace_back(x);
    chk(st, fio::fmt("(/A,9F9.5)", v));
    std::vector<fio::Value> all;
    for (int k = 0; k < m.nsym; ++k)
      for (double x : storage_order(m.rot_sym[static_cast<size_t>(k)])) all.emplace_back(x);
    if (!all.empty()) chk(st, fio::fmt("(99(9F4.0/))", all));
  }
  // The points are overwritten in place, so each code may be applied only once. The listing of the
  // untransformed coordinates has to come before this.
  apply_code(m, c1, pm.ux1[0]);
  apply_code(m, c2, pm.ux1[1]);
  apply_code(m, c0, pm.tvx);
  chk(st, fio::fmt("(2A)", {"Fractional coordinates of atoms:", " (after symm application, if any)"}));
  chk(st, fio::fmt("(A,3F9.3)", {"atom orig ", pm.tvx[0], pm.tvx[1], pm.tvx[2]}));
  chk(st, fio::fmt("(A,3F9.3)", {"atom dirX ", pm.ux1[0][0], pm.ux1[0][1], pm.ux1[0][2]}));
  chk(st, fio::fmt("(A,3F9.3)", {"atom dirY ", pm.ux1[1][0], pm.ux1[1][1], pm.ux1[1][2]}));
  chk(st, "done atomorig2d");
}

void limitgrid2d(VZernaState& st) {
  GridModule& g = st.gridmodule;
  chk(st, " start limitgrid2d ");
  if (!st.filemodule.inpexist) {
    con(st, "");
    con(st, "  Section limits around the selected origin : ");
  }
  lst(st, "");
  lst(st, "Section limits around the selected origin : ");
  // A section of no width along its axis holds no grid: such limits are
  // refused here, before anything is computed. One row (Ymin = Ymax) is the
  // profile along that axis, a line of points the grid file holds.
  const Bounds<double> differ{{{0.0, 0.0}, {0.0, 0.0}}, "DIF"};
  std::vector<double> x;
  askanswer_real(st, 2, x, "(2F11.7)", {-2.0, 3.0}, "  Xmin  Xmax (A) [ -2.0  3.0 ]      : ",
                 "  Xmin  Xmax (A)                    : ", &differ);
  // The limits may be given in either order. Slots 1 and 4 of uuvvww hold the X range, 0 and 3 the
  // negated Y range, 2 and 5 the Z range.
  g.uuvvww[1] = std::min(x[0], x[1]);
  g.uuvvww[4] = std::max(x[0], x[1]);
  // The X limits just read become the default for Y, so an empty answer gives a square section.
  const std::string q = "  Ymin  Ymax (A) [ " + short_number(g.uuvvww[1]) + " " + short_number(g.uuvvww[4]) +
                        " ]      : ";
  std::vector<double> y;
  askanswer_real(st, 2, y, "(2F11.7)", {g.uuvvww[1], g.uuvvww[4]}, q, "  Ymin  Ymax (A)                    : ");
  // Y is stored negated with its ends swapped, which keeps slot 0 below slot 3: Y from -1 to 4
  // becomes -4 and 1. Subtracting from 0.0 also avoids a negative zero.
  g.uuvvww[0] = 0.0 - std::max(y[0], y[1]);
  g.uuvvww[3] = 0.0 - std::min(y[0], y[1]);
  // Gives a one-row section a tiny extent instead of none; it is far below the smallest accepted
  // interval of 1.0e-6, so it adds no second row.
  if (g.uuvvww[0] == g.uuvvww[3]) g.uuvvww[3] = g.uuvvww[0] + 1.0e-7;
  askanswer_char(st, g.txnbplan, 1, "1", true, " Compute 1 or Several PLanes ?  [1] or (S) ", " Your choice :", 1,
                 {"1", "S"});
  if (g.txnbplan == "1") {
    std::vector<double> z;
    askanswer_real(st, 1, z, "(F10.6) ", {0.0}, "  Elevation of Plane (A) [0.0]      : ",
                   "  Elevation of Plane (A)            : ");
    // Equal limits make the Z count below start from 0 / dpuv + 1.5, a single plane.
    g.uuvvww[2] = g.uuvvww[5] = z[0];
  } else {
    std::vector<double> z;
    askanswer_real(st, 2, z, "(2F11.7)", {-2.0, 3.0}, "  Zmin  Zmax (A) [ -2.0  3.0 ]      : ",
                   "  Zmin  Zmax (A)                    : ", &differ);
    g.uuvvww[2] = std::min(z[0], z[1]);
    g.uuvvww[5] = std::max(z[0], z[1]);
  }
  // An interval of 0 leaves the point counts undefined: only a positive
  // interval is taken (a smaller answer keeps the default).
  const Bounds<double> positive{{{1.0e-6, 0.0}}, "MIN"};
  std::vector<double> d;
  askanswer_real(st, 1, d, "(F12.9) ", {0.05}, "  Grid interval  (A)  [ 0.05 ]      : ",
                 "  Grid interval  (A)                : ", &positive);
  // The one interval serves all three directions and must be set before the counts below divide by
  // it.
  g.dpuv = d[0];
  // The box reaches 3 A beyond the section on each side. One loop serves all axes because slot i
  // is the lower and slot i + 3 the upper limit, for the negated Y as well.
  for (int i = 0; i < 3; ++i) {
    g.bx1[i] = g.uuvvww[i] - 3.0;
    g.bx2[i] = g.uuvvww[i + 3] + 3.0;
  }
  // Nodes are one more than intervals: X from -2 to 3 at 0.05 A is 100 intervals, and the
  // expression gives 101.5 for 101 nodes. The fraction absorbs rounding error in the division.
  g.nnx = grid_point_count(st, (g.uuvvww[4] - g.uuvvww[1]) / g.dpuv + 1.5, "X");
  g.nny = grid_point_count(st, (g.uuvvww[3] - g.uuvvww[0]) / g.dpuv + 1.45, "Y");
  g.nnz = grid_point_count(st, (g.uuvvww[5] - g.uuvvww[2]) / g.dpuv + 1.5, "Z");
  lst(st, fio::fmt("(A,3I9)", {"NB of GRID POINTS : ", g.nnx, g.nny, g.nnz}));
  g.allocate(st, g.nnx, g.nny, g.nnz, "limitgrid2d");
  chk(st, "limitgrid2d done");
}

}  // namespace vzerna
