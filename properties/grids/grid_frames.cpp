// Frame matrices of the current grid: the cell matrix with unit axes, the
// per-operator matrices that place symmetry copies in the grid frame, and
// the matrix and steps with which a map loop walks the grid.
#include <cmath>
#include <new>

#include "Lib/fortran_io.h"
#include "Lib/input_checks.h"
#include "properties/core/angles.h"
#include "properties/core/errors.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/model/cell.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

// Supplies small matrix helpers, limits on grid size, and the matrices that carry grid steps and
// symmetry copies between frames. Matrices are indexed row first, and results are left in the
// shared state rather than returned. `orthogmat` leaves the cell matrix in `xpmodule`, and
// `matricedimopt` copies it to `matrpass` for grids along the cell axes. `charj2four` calls
// `matricedimopt` before its loops, because the steps and the start it reads are set there.
Vec3 mat_vec(const Mat3& a, const Vec3& x) {
  return {a[0][0] * x[0] + a[0][1] * x[1] + a[0][2] * x[2], a[1][0] * x[0] + a[1][1] * x[1] + a[1][2] * x[2],
          a[2][0] * x[0] + a[2][1] * x[1] + a[2][2] * x[2]};
}

Mat3 mat_mul(const Mat3& a, const Mat3& b) {
  Mat3 c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) c[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  return c;
}

// Lists the matrix column by column: rows 1 2 3, 4 5 6, 7 8 9 come out as 1 4 7 2 5 8 3 6 9.
std::vector<double> storage_order(const Mat3& a) {
  std::vector<double> v;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) v.push_back(a[i][j]);
  return v;
}

// The count arrives as a double so that it can be tested before the conversion, which is undefined
// for a value outside the range of int. Infinities and NaN are refused, a negative count becomes
// 0, and a fraction is cut: 7.9 gives 7.
int grid_point_count(VZernaState& st, double n, const std::string& axis) {
  if (!(std::isfinite(n) && n <= kMostAxisPoints))
    errorw(st, 0, " GRID TOO LARGE : " + zlib::number_text(n) + " POINTS ALONG " + axis,
           " at most " + std::to_string(kMostAxisPoints) + " points per axis",
           " give a larger grid interval or a smaller box");
  return n < 0.0 ? 0 : static_cast<int>(n);
}

void GridModule::allocate(VZernaState& st, int nx, int ny, int nz, const char* routine) {
  // The old grid is released before the new one is requested, so the two never occupy memory
  // together.
  std::vector<double>().swap(gridvalue);
  // The product is formed in double because 2000 points per axis already give 8e9, beyond an int.
  // Signs are tested one by one, since two negative counts would multiply to a positive product.
  if (static_cast<double>(nx) * ny * nz > kMostGridPoints || nx < 0 || ny < 0 || nz < 0)
    errorw(st, 0, " GRID TOO LARGE : " + std::to_string(nx) + " x " + std::to_string(ny) + " x " + std::to_string(nz) +
                      " POINTS", " at most 1.0e9 points in all", " give a larger grid interval or a smaller box");
  try {
    gridvalue.assign(static_cast<size_t>(nx) * static_cast<size_t>(ny) * static_cast<size_t>(nz), 0.0);
  } catch (const std::bad_alloc&) {
    erralloc(st, "GRIDVALUE", routine);
  } catch (const std::length_error&) {
    erralloc(st, "GRIDVALUE", routine);
  }
}

// The columns are unit vectors along a, b and c, with a on x and b in the xy plane, so steps
// measured in length along the edges become Cartesian. A gamma of 120 degrees gives b as (-0.5,
// 0.866, 0). The sine of gamma must not be zero.
void orthogmat(VZernaState& st) {
  const Molecule& m = st.params.dens_molecul;
  const double a = m.cell_abc[0], b = m.cell_abc[1], c = m.cell_abc[2];
  const double ca = cos_deg(m.cell_abg[0]), cb = cos_deg(m.cell_abg[1]), cg = cos_deg(m.cell_abg[2]);
  const double sg = sin_deg(m.cell_abg[2]);
  const double V = get_cell_volume(st, m.cell_abc, m.cell_abg);
  Mat3 M{};
  M[0] = {1.0, cg, cb};
  M[1] = {0.0, sg, (ca - cb * cg) / sg};
  // The edge lengths cancel out of the volume, leaving the height of the unit c vector above the
  // ab plane, which is 1 for a cell with right angles.
  M[2] = {0.0, 0.0, V / (a * b * c * sg)};
  std::vector<fio::Value> v{" MATPAS "};
  for (double x : storage_order(M)) v.emplace_back(x);
  chk(st, fio::fmt("(A,3(/3F9.5))", v));
  st.xpmodule.matxp = M;
}

void transformatrix(VZernaState& st, const std::vector<Mat3>& rot, const std::vector<Vec3>& trans, int nsym) {
  chk(st, "starting transformatrix");
  Atoplan& ap = st.atoplan;
  const PlanModule& pm = st.planmodule;
  const Mat3& mxo = st.cellmodule.mxo;
  try {
    ap.svmat.assign(static_cast<size_t>(nsym), Mat3{});
    ap.tvmat.assign(static_cast<size_t>(nsym), Vec3{});
    ap.vsmat.assign(static_cast<size_t>(nsym), Mat3{});
  } catch (const std::bad_alloc&) {
    erralloc(st, "SVMAT", "transformatrix");
  }
  for (int s = 0; s < nsym; ++s) {
    const size_t S = static_cast<size_t>(s);
    // The rotation stands on the right so that it acts first: a copy at R x + t has plane
    // components `svmat` x + `tvmat`.
    ap.svmat[S] = mat_mul(pm.vecpl, rot[S]);
    Mat3 ri{};
    inverse_matrice3_3(st, rot[S], ri);
    // This one runs the opposite way, hence the inverse rotation between the two frame matrices.
    ap.vsmat[S] = mat_mul(mat_mul(mxo, ri), pm.vx);
    ap.tvmat[S] = mat_vec(pm.vecpl, trans[S]);
  }
  chk(st, "end transformatrix");
}

void matricedimopt(VZernaState& st, double& x0, double& y0) {
  CalculOption& co = st.calcul_option;
  GridModule& g = st.gridmodule;
  Atoplan& ap = st.atoplan;
  chk_free(st, {"start matricedimopt", co.grdmode});
  ap.matrpass = Mat3{};
  const std::string k = vt::pad(co.grdmode, 2);
  // These grids follow the cell edges, so each axis has its own step; the other kinds share the
  // step `dpuv`.
  if (k == "CU" || k == "XP" || k == "XD" || k == "IN") {
    orthogmat(st);
    ap.matrpass = st.xpmodule.matxp;
    g.dux = st.xpmodule.duxyz[0];
    g.duy = st.xpmodule.duxyz[1];
    g.duz = st.xpmodule.duxyz[2];
    x0 = g.uuvvww[0];
    y0 = g.uuvvww[1];
  } else if (k == "GR") {
    ap.matrpass = Mat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    g.dux = g.duy = g.duz = g.dpuv;
    x0 = g.uuvvww[0];
    y0 = g.uuvvww[1];
  } else {
    // For a plane the limits are stored in another order, and the lower v limit with its sign
    // reversed: entries [1] = -3 and [3] = 4 start the grid at (-3, -4).
    x0 = g.uuvvww[1];
    y0 = -g.uuvvww[3];
    ap.matrpass = Mat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    g.dux = g.duy = g.duz = g.dpuv;
  }
  chk(st, "matricedimopt done");
}

}  // namespace vzerna
