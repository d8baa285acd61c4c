// GRID MASK: the points of a 3D grid where a mask grid is not zero, written
// with the atoms as an annotated list and as the bare list "OPEP.potgrid".
#include <fstream>

#include "Lib/fortran_io.h"
#include "properties/core/outputs.h"
#include "properties/core/errors.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/grids/grid_records.h"
#include "properties/maps/grid_ops.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

void grid_manip_mask(VZernaState& st, const std::vector<CubAtom>& atoms, const Map3d& grid, const Map3d& mask,
                     const std::string& outname) {
  chk(st, " grid_manip_mask.f  ");
  prt(st, " write grid only where mask=1 ");
  prt(st, " output file #1: " + vt::trim(outname));
  prt(st, " output file #2: OPEP.potgrid");
  std::ofstream f1, f2;
  if (!open_output(st, f1, vt::trim(outname))) errorw(st, 0, " cannot open the output file : ", vt::trim(outname));
  const std::string opep = in_workdir(st, "OPEP.potgrid");
  if (!open_output(st, f2, opep)) errorw(st, 0, " cannot open the output file : ", opep);
  const double b = kGridBohr;
  for (size_t i = 0; i < atoms.size(); ++i) {
    const CubAtom& a = atoms[i];
    f1 << fio::fmt("(3F12.6,2I3,A)", {a.xyz[0] * b, a.xyz[1] * b, a.xyz[2] * b, static_cast<long long>(i + 1), a.nelec,
                                      i == 0 ? "  ! atomic positions: X         Y           Z" : ""})
       << "\n";
  }
  f1 << fio::fmt("(A,/A)", {"  0.0 ", "  0.0 "}) << "\n";
  const int na = grid.nbox[0], nb = grid.nbox[1], nc = grid.nbox[2];
  long long count = 0;
  const Mat3& o = grid.orient;
  for (int i1 = 1; i1 <= na; ++i1) {
    for (int i2 = 1; i2 <= nb; ++i2)
      for (int i3 = 1; i3 <= nc; ++i3) {
        if (mask.at(i1, i2, i3) == 0.0) continue;
        const double u = i1 - 1, v = i2 - 1, w = i3 - 1;
        Vec3 p{};
        // Rows of `orient` are the step vectors of the three axes.
        for (int c = 0; c < 3; ++c)
          p[static_cast<size_t>(c)] = u * o[0][static_cast<size_t>(c)] + v * o[1][static_cast<size_t>(c)] +
                                      w * o[2][static_cast<size_t>(c)] + grid.originbox[static_cast<size_t>(c)] * b;
        const double g = grid.at(i1, i2, i3);
        f1 << fio::fmt("(3F11.6,2E15.6,3I4,A)", {p[0], p[1], p[2], g, g * b, i1, i2, i3,
                                                  count == 0 ? "! X        Y        Z       e/Ang       Hartree/e     IX  IY  IZ" : ""})
           << "\n";
        f2 << fio::fmt("(4F20.12,3I4)", {p[0], p[1], p[2], g, i1, i2, i3}) << "\n";
        ++count;
      }
    if (count > 1000000) {
      prt_free(st, {"WARNING! more than 1 million points written: stop"});
      break;
    }
  }
  close_output(st, f1, vt::trim(outname));
  close_output(st, f2, opep);
  prt_free(st, {"number of points written:", count, " /", static_cast<long long>(na) * nb * nc});
}

}  // namespace vzerna
