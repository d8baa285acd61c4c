// Distances and angles between atoms and dummy atoms of the model, one of
// them possibly a symmetry copy, in the cell metric (the short-axis test
// and the axes table of the local frames).
#include <algorithm>
#include <cmath>

#include "Lib/fortran_io.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/density/local_axes.h"
#include "properties/model/cell.h"
#include "properties/model/symmetry.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

// Atoms are numbered 1 to natm and dummies follow them, up to natm + ndum. The sign of a number
// plays no part, and 0 means no atom.
bool known(const Molecule& m, int n) { return n != 0 && std::abs(n) <= m.natm + m.ndum; }

// The caller must first rule out 0 and numbers beyond the dummies, since nothing is checked here.
// With natm = 10, number 11 or -11 is dummy[0].
Vec3 position_of(const Molecule& m, int n) {
  const int a = std::abs(n);
  if (a <= m.natm) return m.atom[static_cast<size_t>(a - 1)].xyz;
  return m.dummy[static_cast<size_t>(a - m.natm - 1)].xyz;
}

// The form u G v: with a metric tensor G and components on the matching axes it is the scalar
// product, and with u = v the squared length.
double gdot(const Mat3& g, const Vec3& u, const Vec3& v) {
  double s = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s += u[i] * g[i][j] * v[j];
  return s;
}

double reduced_distance(VZernaState& st, const Vec3& xi, const Vec3& xj) {
  const Molecule& m = st.params.dens_molecul;
  const Mat3 G = get_direct_tensor(m.cell_abc, m.cell_abg);
  const Vec3 d{xi[0] - xj[0], xi[1] - xj[1], xi[2] - xj[2]};
  Vec3 r{};
  // trunc rounds towards zero, so 1.25 becomes 0.25, -1.25 becomes -0.25, and 0.7 stays 0.7.
  for (int c = 0; c < 3; ++c) r[c] = d[c] - std::trunc(d[c]);
  // Two positions a whole number of cells apart would reduce to nothing; the unreduced difference
  // then gives the length of the translation itself.
  if (r[0] == 0.0 && r[1] == 0.0 && r[2] == 0.0) r = d;
  const double dist = std::sqrt(std::max(gdot(G, r, r), 0.0));
  if (dist <= 1.0e-4) chk_free(st, {"dx ", d[0], d[1], d[2], "dist ", dist});
  return dist;
}

}  // namespace

// A result of 0 also stands for an atom number that has no position.
double dist(VZernaState& st, int i, int j) {
  const Molecule& m = st.params.dens_molecul;
  if (!known(m, i) || !known(m, j)) return 0.0;
  return reduced_distance(st, position_of(m, i), position_of(m, j));
}

double dist_sym(VZernaState& st, int i, int j, const std::string& symcode) {
  const Molecule& m = st.params.dens_molecul;
  if (i == 0) {
    chk(st, "Warning: 1st atom number =0 in dist_sym");
    return 0.0;
  }
  if (j == 0) {
    chk(st, "Warning: 2nd atom number =0 in dist_sym");
    return 0.0;
  }
  // A number past the atoms and dummies (a substitute axis atom of a very
  // small model) has no position; the axis builder refuses it.
  if (!known(m, i) || !known(m, j)) return 0.0;
  Vec3 xj = position_of(m, j);
  // Only the second atom is moved, and only if it is a real atom: a dummy stays where it is
  // whatever the code says.
  if (std::abs(j) <= m.natm && !vt::blank(symcode)) sym_xyz(st, xj, symcode, xj);
  return reduced_distance(st, position_of(m, i), xj);
}

double ang_vec(VZernaState& st, const Vec3& u, const Vec3& v) {
  const Molecule& m = st.params.dens_molecul;
  const Mat3 G = get_direct_tensor(m.cell_abc, m.cell_abg);
  // The floor keeps the division finite. A zero vector gives c = 0, so its angle comes out as 90
  // degrees.
  const double nu = std::sqrt(std::max(gdot(G, u, u), 1.0e-9));
  const double nv = std::sqrt(std::max(gdot(G, v, v), 1.0e-9));
  const double c = gdot(G, u, v) / (nu * nv);
  // Close to 0 and 180 degrees the cosine is so flat that acos loses digits, so those angles are
  // taken from the sine below.
  if (c > -0.98 && c < 0.98) return std::acos(c) * 57.29577951308232;
  // The cross product of vectors on the direct axes, times the cell volume, has its components on
  // the reciprocal axes, so its length needs the reciprocal tensor.
  const Vec3 w0{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const double V = get_cell_volume(st, m.cell_abc, m.cell_abg);
  const Vec3 w{w0[0] * V, w0[1] * V, w0[2] * V};
  const Mat3 Gs = get_recip_tensor(st, m.cell_abc, m.cell_abg);
  double s = std::sqrt(std::max(gdot(Gs, w, w), 0.0)) / (nu * nv);
  s = std::clamp(s, -1.0, 1.0);
  const double a = std::asin(s) * 57.29577951308232;
  // Here c is near 1 or -1, and the test only tells which: c = 0.99 gives about 8.1 degrees, c =
  // -0.99 about 171.9.
  return c > 0.9 ? a : 180.0 - a;
}

double angle_sym(VZernaState& st, int i, int j, int k, const std::string& symcode) {
  const Molecule& m = st.params.dens_molecul;
  // With a symmetry code k may be a copy of i or j at another place, so equal numbers rule the
  // angle out only without one.
  if ((i == j || i == k || j == k) && vt::blank(symcode)) return 0.0;
  const Vec3 xi = position_of(m, i), xj = position_of(m, j);
  Vec3 xk = position_of(m, k);
  if (std::abs(k) <= m.natm && !vt::blank(symcode)) sym_xyz(st, xk, symcode, xk);
  return ang_vec(st, {xi[0] - xj[0], xi[1] - xj[1], xi[2] - xj[2]}, {xk[0] - xj[0], xk[1] - xj[1], xk[2] - xj[2]});
}

}  // namespace vzerna
