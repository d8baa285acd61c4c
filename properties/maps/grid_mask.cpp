// GRID MASK: the points of a 3D grid where a mask grid is not zero, written
// with the atoms as an annotated list and as the bare list "OPEP.potgrid".
#include <cmath>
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

namespace {

// The unit of a grid's values: the power n of the length in e/length^n and
// the texts of the two value columns (per A^n, atomic units).
struct ValueUnit {
  int power = 1;
  const char* per_a = "e/Ang";
  const char* atomic = "Hartree/e";
};

// Known from the title the suite's writers give each kind of map; any other
// grid is taken as a potential, per bohr in a cube (the cube's atomic
// units) and per A in an XPLOR file.
ValueUnit value_unit(const std::string& name, const std::string& format) {
  std::ifstream in(vt::trim(name));
  std::string title;
  if (format == "CU") {
    std::getline(in, title);
  } else {
    for (std::string line; std::getline(in, line);)
      if (line.compare(0, 6, "REMARK") == 0) {
        title = line;
        break;
      }
  }
  title = vt::lower(title);
  auto has = [&](const char* t) { return title.find(t) != std::string::npos; };
  if (has("fourier nuclear density")) return {3, "fm/Ang^3", "fm/bohr^3"};
  if (has("static density") || has("fourier density")) return {3, "e/Ang^3", "e/bohr^3"};
  if (has("gradient of total")) return {4, "10e/Ang^4", "10e/bohr^4"};
  if (has("laplacian of total")) return {5, "100e/Ang^5", "100e/bohr^5"};
  if (has("van der waals")) return {0, "value", "value"};
  return {};
}

}  // namespace

void grid_manip_mask(VZernaState& st, const std::vector<CubAtom>& atoms, const Map3d& grid, const Map3d& mask,
                     const std::string& name1, const std::string& outname, const std::string& format) {
  chk(st, " grid_manip_mask.f  ");
  prt(st, " write grid only where mask=1 ");
  prt(st, " output file #1: " + vt::trim(outname));
  prt(st, " output file #2: OPEP.potgrid");
  std::ofstream f1, f2;
  if (!open_output(st, f1, vt::trim(outname)))
    errorw(st, 0, " cannot open the output file : ", vt::trim(outname), output_refusal(st));
  const std::string opep = in_workdir(st, "OPEP.potgrid");
  if (!open_output(st, f2, opep)) errorw(st, 0, " cannot open the output file : ", opep, output_refusal(st));
  const double b = kGridBohr;
  for (size_t i = 0; i < atoms.size(); ++i) {
    const CubAtom& a = atoms[i];
    f1 << fio::fmt("(3F12.6,2I3,A)", {a.xyz[0] * b, a.xyz[1] * b, a.xyz[2] * b, static_cast<long long>(i + 1), a.nelec,
                                      i == 0 ? "  ! atomic positions: X         Y           Z" : ""})
       << "\n";
  }
  f1 << fio::fmt("(A,/A)", {"  0.0 ", "  0.0 "}) << "\n";
  // Values per A^n (a cube holds them per bohr^n) and in atomic units.
  const ValueUnit unit = value_unit(name1, format);
  const double bn = std::pow(b, unit.power);
  const double to_a = format == "CU" ? 1.0 / bn : 1.0;
  const std::string head = "! X        Y        Z       " + vt::pad(unit.per_a, 12) + vt::pad(unit.atomic, 14) + "IX  IY  IZ";
  const int na = grid.nbox[0], nb = grid.nbox[1], nc = grid.nbox[2];
  long long count = 0;
  for (int i1 = 1; i1 <= na; ++i1) {
    for (int i2 = 1; i2 <= nb; ++i2)
      for (int i3 = 1; i3 <= nc; ++i3) {
        if (mask.at(i1, i2, i3) == 0.0) continue;
        const Vec3 p = grid_point_position(grid, format, i1 - 1, i2 - 1, i3 - 1);
        const double g = grid.at(i1, i2, i3), v = g * to_a;
        f1 << fio::fmt("(3F11.6,2E15.6,3I4,A)", {p[0], p[1], p[2], v, v * bn, i1, i2, i3, count == 0 ? head : ""})
           << "\n";
        // The bare list keeps the file's own values.
        f2 << fio::fmt("(4F20.12,3I4)", {p[0], p[1], p[2], g, i1, i2, i3}) << "\n";
        ++count;
      }
    if (count > 1000000) {
      prt_free(st, {"WARNING! more than 1 million points written: stop"});
      break;
    }
  }
  keep_output(st, f1, vt::trim(outname));
  keep_output(st, f2, opep);
  prt_free(st, {"number of points written:", count, " /", static_cast<long long>(na) * nb * nc});
}

}  // namespace vzerna
