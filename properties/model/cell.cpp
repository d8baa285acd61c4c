// The unit cell: CELL line, reciprocal cell, metric tensors, the
// resolution-function coefficients and the map orthogonalisation.
#include "properties/model/cell.h"

#include <cmath>

#include "Lib/fortran_io.h"
#include "properties/core/angles.h"
#include "properties/core/errors.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

Mat3 get_direct_tensor(const Vec3& abc, const Vec3& abg) {
  return get_metric_tensor(abc, {cos_deg(abg[0]), cos_deg(abg[1]), cos_deg(abg[2])});
}

// The determinant of the metric tensor is the squared volume; the inverse is a by-product and is
// dropped. Edges 2, 3, 4 at right angles give 4 * 9 * 16 = 576 and a volume of 24.
double get_cell_volume(VZernaState& st, const Vec3& abc, const Vec3& abg) {
  Mat3 gi{};
  double det = 0.0;
  inverse_matrice3_3(st, get_direct_tensor(abc, abg), gi, &det);
  return std::sqrt(det);
}

Mat3 get_recip_tensor(VZernaState& st, const Vec3& abc, const Vec3& abg) {
  Mat3 gi{};
  inverse_matrice3_3(st, get_direct_tensor(abc, abg), gi);
  return gi;
}

// The inverse metric holds the squared reciprocal edges on its diagonal and edge products times
// cosines off it. There is no factor 2 pi, so the same routine also turns a reciprocal cell into
// the direct one, as readcell does.
void get_reciprocal_cell(VZernaState& st, const Vec3& abc, const Vec3& abg, Vec3& rcp_abc, Vec3& rcp_abg) {
  const Mat3 g = get_recip_tensor(st, abc, abg);
  rcp_abc = {std::sqrt(g[0][0]), std::sqrt(g[1][1]), std::sqrt(g[2][2])};
  const double ca = g[1][2] / (rcp_abc[1] * rcp_abc[2]);
  const double cb = g[0][2] / (rcp_abc[2] * rcp_abc[0]);
  const double cg = g[0][1] / (rcp_abc[0] * rcp_abc[1]);
  rcp_abg = {arccos(ca), arccos(cb), arccos(cg)};
}

void readcell(VZernaState& st, const std::string& line, Molecule& mol, const zlib::NumberSource& where) {
  double q[6] = {};
  double lambda = 0.0;
  const std::string rest = vt::from(vt::pad(line, 199), 5);
  if (!fio::read_list(rest, q[0], q[1], q[2], q[3], q[4], q[5], lambda))
    errorw(st, 11, "Cannot read unit cell", line, " expecting  CELL A B C Alpha Beta Gamma Lambda ");
  static const char* const kNames[6] = {"CELL EDGE a",      "CELL EDGE b",     "CELL EDGE c",
                                        "CELL ANGLE alpha", "CELL ANGLE beta", "CELL ANGLE gamma"};
  for (int k = 0; k < 3; ++k) check_positive(st, q[k], zlib::kLargestCell, where, kNames[k]);
  for (int k = 3; k < 6; ++k) check_number(st, q[k], -180.0, 180.0, where, kNames[k]);
  check_positive(st, lambda, zlib::kLargestWavelength, where, "WAVELENGTH");
  mol.lambda = lambda;
  Vec3 angles{q[3], q[4], q[5]};
  // The first angle decides for all three: below 1 in size they are cosines, so "0 0 0" means
  // three right angles and 0.5 means 60 degrees.
  if (std::fabs(q[3]) < 1.0) {
    for (int k = 0; k < 3; ++k) {
      if (std::fabs(angles[k]) > 1.0) errorw(st, 7, "", " check unit cell angles", line);
      angles[k] = arccos(angles[k]);
    }
  }
  // The range test above lets zero and negative degrees through, for instance -90; they are
  // refused here, once cosines have been converted.
  for (int k = 0; k < 3; ++k)
    if (!(angles[k] > 0.0 && angles[k] < 180.0))
      check_number(st, angles[k], 1.0, 179.0, where, kNames[k + 3]);
  // Three angles make a cell only when the metric is positive definite.
  if (!zlib::cell_angles_possible(angles[0], angles[1], angles[2]))
    errorw(st, 0, "IMPOSSIBLE CELL ANGLES alpha beta gamma : NO CELL HAS THESE ANGLES", zlib::place_text(where),
           "expecting angles whose metric is positive definite");
  const Vec3 edges{q[0], q[1], q[2]};
  // A first edge of 1 or less marks a reciprocal cell: 0.1 with right angles becomes an edge of
  // 10.
  if (q[0] > 1.0) {
    set_cell_parameters(st, mol, edges, angles);
  } else {
    Vec3 dabc{}, dabg{};
    get_reciprocal_cell(st, edges, angles, dabc, dabg);
    set_cell_parameters(st, mol, dabc, dabg);
  }
}

// The cell of dens_molecul must be set first. The order counts, since the matrices below use the
// reciprocal cell computed here.
void crystal(VZernaState& st) {
  chk(st, " start crystal ");
  const Molecule& m = st.params.dens_molecul;
  CellModule& c = st.cellmodule;
  c.abc = m.cell_abc;
  for (int k = 0; k < 3; ++k) c.cosabg[k] = cos_deg(m.cell_abg[k]);
  get_reciprocal_cell(st, c.abc, m.cell_abg, c.rcpabc, c.rcpabg);
  for (int k = 0; k < 3; ++k) c.rcpcosabg[k] = cos_deg(c.rcpabg[k]);
  const Vec3& r = c.rcpabc;
  // With the cross terms doubled, these coefficients give a quarter of the squared reciprocal
  // vector, (sin theta / lambda)^2. The cross terms are stored undoubled in the order ab, ac, bc.
  c.prcp = {0.25 * r[0] * r[0], 0.25 * r[1] * r[1], 0.25 * r[2] * r[2], 0.25 * r[0] * r[1] * c.rcpcosabg[2],
            0.25 * r[0] * r[2] * c.rcpcosabg[1], 0.25 * r[1] * r[2] * c.rcpcosabg[0]};
  const double a = c.abc[0], b = c.abc[1], cc = c.abc[2];
  const double sb = sin_deg(m.cell_abg[1]), sg = sin_deg(m.cell_abg[2]);
  // The columns are the cell axes: a lies along x and c in the xz plane, so x[1][2] stays zero.
  // The long expression for x[1][1] equals 1/b*, which is just b when all angles are right.
  Mat3& x = c.mxo;
  x = {};
  x[0][0] = a;
  x[0][1] = b * c.cosabg[2];
  x[0][2] = cc * c.cosabg[1];
  x[1][1] = b * (a * r[0] * c.cosabg[2] * c.rcpcosabg[2] + b * r[1] + cc * r[2] * c.cosabg[0] * c.rcpcosabg[0]);
  x[2][1] = -b * sg * c.rcpcosabg[0];
  x[2][2] = cc * sb;
  inverse_matrice3_3(st, c.mxo, c.mox);
  chk(st, " done crystal ");
}

}  // namespace vzerna
