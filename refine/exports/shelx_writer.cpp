// WRIT SHEL: the model as a SHELX instruction file (cell, symmetry, NEUT
// for a neutron run, scattering types, one atom line per atom with U in the
// form SHELX reads, PART and RESI lines for disorder and residues).
#include <cmath>

#include "Lib/fortran_io.h"
#include "commands/cmd_text.h"
#include "core/errors.h"
#include "exports/export_common.h"
#include "exports/export_file.h"
#include "exports/exports.h"
#include "state/zerna_state.h"

namespace zerna {

using namespace exportx;

namespace {

// A coordinate to six decimals, as the parameter file holds it (five lost
// a tenth of a refined s.u.); five when the sign would touch the field
// before, so the line still splits at blanks.
std::string coordinate(ExportFile& f, double v, const char* field) {
  const std::string t = fio::fmt_f(v, 10, 6);
  return t[0] == ' ' ? t : f.F(v, 10, 5, field);
}

}  // namespace

void writeshelx(ZernaState& st, const std::string& line) {
  st.io.to_check(fio::free_line({"Starting Subroutine WRITESHELX ", rtrim(line)}));
  const std::string name = writer_file_name(st, line, ".ins");
  st.io.to_listing(fio::free_line({"Writing  shelx file : ", name}));
  st.io.to_listing("");
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  ExportFile f(st, name);
  const SymmModule& sy = st.symmmodule;
  const CellModule& c = st.cellmodule;
  f.line("");
  if (trim(sy.SGSYMBOL).empty()) {
    const Date d = today();
    f.line("TITLE   " + current_par(st) + "   " + d.yyyy + "-" + d.mm + "-" + d.dd);
  } else {
    f.line("TITLE         " + cmdtext::pad(sy.SGSYMBOL, 15));
  }
  f.line("");
  // Five decimals: 0.71073 and 1.54184 keep their last digit.
  std::string s = "CELL" + f.F(c.WAVELENGTH, 9, 5, "wavelength");
  for (int i = 0; i < 3; ++i) s += f.F(c.CELLPAR[static_cast<size_t>(i)], 9, 4, "cell length");
  for (int i = 3; i < 6; ++i) s += f.F(c.CELLPAR[static_cast<size_t>(i)], 9, 3, "cell angle");
  f.line(s);
  // SHELX reads Z here: the formula units, as in the CIF (UNIT holds the
  // cell content), not the count of the symmetry cards.
  s = "ZERR" + f.I(formula_units(st), 9, "Z");
  for (int i = 0; i < 6; ++i) s += f.F(c.CELLSIG[static_cast<size_t>(i)], 9, 4, "cell uncertainty");
  f.line(s);
  // The data-collection temperature, in degrees Celsius as SHELX reads it;
  // without it a trip through the .ins loses the temperature.
  if (c.TEMPERATURE > 0.0f) f.line("TEMP" + f.F(static_cast<double>(c.TEMPERATURE) - 273.15, 9, 2, "temperature"));
  f.line("");
  const std::string lat = sy.LATTICE.empty() ? "P" : sy.LATTICE.substr(0, 1);
  const std::string letters = "PIRFABC";
  const size_t pos = letters.find(lat[0]);
  int latt = pos == std::string::npos ? 1 : static_cast<int>(pos) + 1;
  if (sy.CENTRO == 0) latt = -latt;
  f.line("LATT" + f.I(latt, 5, "LATT"));
  for (int k = 1; k < sy.NSYM && k < static_cast<int>(sy.SYMLIN.size()); ++k)
    f.line("SYMM  " + trim(sy.SYMLIN[static_cast<size_t>(k)]));
  // Without it the file reads back as an X-ray model.
  if (st.options.NEUTRON != 0) f.line("NEUT");
  f.line("");
  const ChemTypes& ct = st.chemtypes;
  const int nt = std::min(ct.NCHEMTYP, ChemTypes::kMaxChem);
  s = "SFAC ";
  for (int t = 0; t < nt; ++t) {
    if (t > 0 && t % 22 == 0) {
      // SHELX continues an instruction on the next line after " =".
      f.line(s + " =");
      s = "     ";
    }
    s += "    " + cmdtext::pad(ct.CHEMTYP[static_cast<size_t>(t)], 2).substr(0, 2);
  }
  f.line(s);
  if (nt > 29) f.cut("UNIT counts", std::to_string(nt) + " chemical types, SHELX reads 29 at most");
  s = "UNIT";
  for (int t = 0; t < nt; ++t) s += f.I(static_cast<long long>(ct.CHEMCELL[static_cast<size_t>(t)]), 6, "UNIT");
  f.line(s);
  f.line("");
  f.line("CGLS  1 ");
  f.line("LIST  6 ");
  f.line("");
  f.line("FVAR" + f.F(st.params.SCALEF[0], 9, 6, "FVAR"));
  const Params& p = st.params;
  const Disorder& dis = st.disorder;
  const auto& g = c.UIJFAC;
  int part = 0;
  for (int i = 0; i < p.NATOM; ++i) {
    const AtomRec& a = p.ATOME[static_cast<size_t>(i)];
    const int conf = static_cast<size_t>(i) < dis.IDISOR.size() ? dis.IDISOR[static_cast<size_t>(i)] : 0;
    if (conf != part) {
      f.line("PART" + f.I(conf, 3, "PART"));
      part = conf;
    }
    if (i == 0 || a.NRES != p.ATOME[static_cast<size_t>(i - 1)].NRES)
      f.line("RESI" + f.I(a.NRES, 5, "RESI") + "   " + a.RESNAM);
    const std::string nm = static_cast<size_t>(i) < dis.ATONOD.size() && !dis.ATONOD[static_cast<size_t>(i)].empty()
                               ? dis.ATONOD[static_cast<size_t>(i)]
                               : a.NAME;
    // SHELX atom names have four characters at most: a fifth would be read
    // as part of the next field or refused, so the name is cut and the cut
    // reported.
    const std::string full = rtrim(nm);
    if (full.size() > 4)
      f.cut("atom name", "'" + full + "' of residue " + std::to_string(a.NRES) + " written as '" + full.substr(0, 4) +
                             "': SHELX atom names have four characters at most");
    const double mult = a.MULT != 0.0f ? a.MULT : 1.0f;
    s = f.A(full.substr(0, 4), 5, "atom name") + f.I(a.CHEMNO, 4, "SFAC number") + coordinate(f, a.XYZ[0], "x") + coordinate(f, a.XYZ[1], "y") +
        coordinate(f, a.XYZ[2], "z") + f.F(a.OCC / mult + 10.0, 12, 5, "occupancy");
    if (a.UTYPE == 1) {
      f.line(s + f.F(a.UIJ[0] * 0.0126651, 12, 5, "Uiso"));
    } else {
      double u[6];
      for (int k = 0; k < 6; ++k) u[k] = g[static_cast<size_t>(k)] != 0.0f ? a.UIJ[static_cast<size_t>(k)] / g[static_cast<size_t>(k)] : 0.0;
      f.line(s + f.F(u[0], 12, 5, "U11") + f.F(u[1], 10, 5, "U22") + " =");
      f.line("     " + f.F(u[2], 10, 5, "U33") + f.F(u[5], 10, 5, "U23") + f.F(u[4], 10, 5, "U13") + f.F(u[3], 10, 5, "U12"));
    }
  }
  f.line("HKLF  4 ");
  f.line("END   ");
  warn_anharmonic_left_out(st, "WRIT SHEL", "the file holds the harmonic U alone");
  f.close();
  st.io.to_check(fio::free_line({"Done     Subroutine WRITESHELX"}));
}

}  // namespace zerna
