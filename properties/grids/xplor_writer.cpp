// The XPLOR grid file: a short header that places the box on the crystal's
// own grid (intervals per cell edge, first and last index along a, b, c)
// followed by the values section by section; written for the current grid
// after a map command, or for any grid handed in (the grid operations).
#include <ostream>

#include "Lib/fortran_io.h"
#include "Lib/inifile.h"
#include "properties/core/outputs.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/grids/grids.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

GridKindTitle grid_kind_title(const std::string& kind, bool nuclear, const std::string& denstype, bool potential) {
  const std::string k = vt::trim(kind), dt = vt::trim(denstype);
  const bool fourier_gradient = dt == "FOU";
  using T = GridKindTitle;
  if (k == "W") return {"shortest distance to atoms / van der Waals radii: ", T::Model};
  if (k == "M") return {"Mask around van der waals surface: ", T::Model};
  if (k == "D") return {"-- Static Density of : ", T::Model};
  if (k == "G" && nuclear && fourier_gradient) return {"-- Gradient of Fourier Nuclear Density 10fm/A4 :", T::DataOfModel};
  // The gradient maps hold 0.1 |grad rho|, or 0.1 |grad V| of the potential
  // (e/A^2); the Laplacian maps hold it as it is.
  if (k == "G" && dt == "ELE") return {"-- Gradient of Electrostatic Potential 10e/A2 :", T::Model};
  if (k == "G") return {"-- Gradient of Total Electron Density 10e/A4 :", T::Model};
  if (k == "L") return {"-- Laplacian of Total Electron Density e/A5 :", T::Model};
  if (k == "V") return {"-- Electrostatic Potential of :", T::Model};
  if (k == "F" && nuclear) return {"-- Fourier Nuclear Density (fm/A3): ", T::DataOfModel};
  if (k == "F" && potential) return {"-- Electrostatic Potential of :", T::DataOfModel};
  if (k == "F") return {"-- Fourier Density (e/A3): ", T::DataOfModel};
  return {"", T::Other};
}

namespace {

// The stem of the title, then what the XPLOR file follows it with: the
// parameter file, or the reflection file "of" the parameter file.
std::string kind_text(const std::string& kind, const std::string& pfile, const std::string& dfile, bool nuclear,
                      const std::string& denstype, bool potential) {
  const std::string P = vt::trim(pfile), R = vt::trim(dfile);
  const GridKindTitle t = grid_kind_title(kind, nuclear, denstype, potential);
  return vt::head(t.text + (t.tail == GridKindTitle::DataOfModel ? R + " of " + P : P), 80);
}

// One section: n values, six per line.
void write_section(std::ostream& out, const double* v, size_t n, std::string& buf) {
  buf.clear();
  for (size_t i = 0; i < n; ++i) {
    fio::append_e(buf, v[i], 12, 5);
    if (i % 6 == 5 || i + 1 == n) buf += '\n';
  }
  out << buf;
}

}  // namespace

void writgridxp_header(VZernaState& st, std::ostream& out, const std::string& kind, const std::string& paramfile,
                       const std::string& datafile, const std::array<int, 3>& nbgrid,
                       const std::array<int, 3>& first, const std::array<int, 3>& last,
                       const std::array<double, 6>& cell) {
  chk(st, "start writegridxp");
  const std::string title = vt::head("  Map written by VZerna ---- " + zlib::printdatim(), 80);
  out << '\n';
  out << fio::fmt("(I8)", {2}) << '\n';
  out << vt::rtrim("REMARK " + kind_text(kind, paramfile, datafile, st.datamodule.nuclear,
                                                   st.calcul_option.denstype, st.datamodule.potential))
      << '\n';
  out << vt::rtrim("REMARK " + title) << '\n';
  out << fio::fmt("(9I8)", {nbgrid[0], first[0], last[0], nbgrid[1], first[1], last[1], nbgrid[2], first[2], last[2]})
      << '\n';
  out << fio::fmt("(6E12.5)", {cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]}) << '\n';
  out << "ZYX" << '\n';
  chk(st, "done writegridxp_header");
  flush_all(st);
  out.flush();
}

void writgridxp_values(VZernaState& st, std::ostream& out, int n1, int n2, int n3, const std::vector<double>& values,
                       bool flush_sections) {
  chk(st, "start writegridxp_values");
  flush_all(st);
  const size_t m = static_cast<size_t>(n1) * static_cast<size_t>(n2);
  std::string buf;
  buf.reserve(m * 12 + m / 6 + 16);
  for (int k = 0; k < n3; ++k) {
    out << fio::free_line({k}) << '\n';
    write_section(out, values.data() + m * static_cast<size_t>(k), m, buf);
    if (flush_sections) out.flush();
  }
  out << fio::fmt("(I8)", {-9999}) << '\n' << '\n';
  chk(st, "done writegridxp_values");
  flush_all(st);
}

void writgridxp(VZernaState& st, std::ostream& out, const std::string& kind, const std::string& paramfile,
                const std::string& datafile, const std::array<int, 3>& nbgrid, const std::array<int, 3>& first,
                const std::array<int, 3>& last, int n1, int n2, int n3, const std::vector<double>& values,
                const std::array<double, 6>& cell) {
  writgridxp_header(st, out, kind, paramfile, datafile, nbgrid, first, last, cell);
  writgridxp_values(st, out, n1, n2, n3, values, false);
  chk(st, "done writegridxp");
}

void gridxp(VZernaState& st) {
  FileModule& fm = st.filemodule;
  GridModule& g = st.gridmodule;
  chk(st, " start gridxp");
  fm.gridfile = vt::trim(fm.dirfile) + vt::trim(fm.defaultgxpl);
  chooseoutputfile(st);
  refuse_nonfinite_grid(st, g.gridvalue, g.nnx, g.nny, g.nnz, fm.gridfile);
  const Molecule& m = st.params.dens_molecul;
  const std::array<double, 6> cell{m.cell_abc[0], m.cell_abc[1], m.cell_abc[2],
                                   m.cell_abg[0], m.cell_abg[1], m.cell_abg[2]};
  const XpModule& xp = st.xpmodule;
  writgridxp_header(st, g.unit31, st.calcul_option.calctyp, fm.paramfilsav, fm.datafilesave, xp.nbgridabc,
                    xp.origrid, xp.iendgrid, cell);
  writgridxp_values(st, g.unit31, g.nnx, g.nny, g.nnz, g.gridvalue);
  if (fm.inpexist)
    lst(st, " xplor grid file is written ");
  else
    con(st, " xplor grid file is written ");
  close_grid_file(st);
  chk(st, " done subroutine gridxp");
}

}  // namespace vzerna
