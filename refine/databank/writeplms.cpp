// WRIT PLMS: per atom its axes, kappas and populations with their
// uncertainties from the last refinement, as a fixed-column summary and,
// when a file is named, a semicolon file for a spreadsheet.
#include <fstream>

#include "Lib/fortran_io.h"
#include "Lib/text.h"
#include "Lib/whole_file.h"
#include "commands/command_io.h"
#include "core/errors.h"
#include "core/run_inputs.h"
#include "databank/databank.h"
#include "model/atoms.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// Prints two lines per atom, the values and below them their uncertainties, and repeats both in a
// semicolon file when a name is given. `writeplms` takes labels, file name and uncertainties from
// the helpers it shares with the bank writer, and formats them through `columns` for the summary
// and `semicolons` for the spreadsheet. Unlike the bank writer it lists linked atoms too and
// leaves the signs of the multipoles alone. The model is only read, so atoms do not depend on one
// another here.
std::string rtrim(std::string_view s) { return std::string(zlib::trim_right(s)); }

// Populations listed per level: none for COR, all 37 for 32P.
size_t population_count(int level) {
  // Running totals: Pval and one multipole make 2, then 3, 5, 7, 9 and 11 more give 5, 10, 17, 26
  // and 37. An unknown level lists nothing.
  static const size_t n[] = {0, 2, 5, 10, 17, 26, 37};
  return level >= 0 && level <= 6 ? n[level] : 0;
}

// Values 7 wide with 3 decimals; the fixed-column form shortens zeros.
std::string columns(const std::array<float, 37>& v, size_t n, bool shorten) {
  std::string s;
  for (size_t k = 0; k < n; ++k) {
    std::string f = fio::fmt_f(v[k], 7, 3);
    // Compares the finished text, so a value that rounds to zero is shortened too, while one
    // printed as -0.000 stays. The replacement is also 7 wide and keeps the columns in place.
    if (shorten && f == "  0.000") f = "  0.   ";
    s += f;
  }
  return s;
}
std::string semicolons(const std::array<float, 37>& v, size_t n) {
  std::string s;
  for (size_t k = 0; k < n; ++k) s += fio::fmt_f(v[k], 7, 3) + ";";
  return s;
}
std::string zero8(std::string f) { return f == " 0.00000" ? " 0.     " : f; }

}  // namespace

void writeplms(ZernaState& st, const std::string& line_in) {
  chk(st, " Starting WRITEPLMs for database building");
  if (st.currentstatus.IPARREAD == 0) errkwd(st, "PARA");
  const std::string line = zlib::fit_width(line_in, 299);
  zlib::WholeFile whole_file, whole_csv;
  std::ofstream file, csv;
  const std::string path = writer_file_name(st, line);
  const bool to_file = !path.empty();
  if (to_file) {
    lst(st, "Writing Plm parameters summary file: ");
    lst(st, path);
    claim_output(st, path);
    // The table gets the full summary name plus ".csv", so both outputs are claimed before either
    // is opened.
    claim_output(st, path + ".csv");
    if (!whole_file.begin(file, path)) errorw(st, 0, " Can not open Plm summary file:", path, whole_file.why());
    if (!whole_csv.begin(csv, path + ".csv"))
      errorw(st, 0, " Can not open Plm summary file:", path + ".csv", whole_csv.why());
    csv << "ATOM;AXES;Ax;Ay;Az;KP1;KP2;Pval;Plms\n";
  }
  auto out = [&](const std::string& s) {
    if (to_file) file << s << '\n';
    else lst(st, s);
  };
  const Params& p = st.params;
  out("");
  out("ATOMS" + fio::fmt_i(p.NATOM, 10));
  out(std::string("ATOM       AXES   Ax     Ay     Az") + "      KP1      KP2       Pval   Plms  ");
  for (int i = 1; i <= p.NATOM; ++i) {
    const AtomRec& a = p.ATOME[static_cast<size_t>(i - 1)];
    const float scale = population_scale(a.OCC, a.MULT, 0.001f);
    const size_t n = population_count(a.MLEVEL);
    const std::string label = bank_label(st, i);
    // Without a third axis atom a dash fills the same 7 columns.
    std::string az = a.AXAT[2] == 0 ? "-" + std::string(6, ' ') : zlib::fit_width(a.AXSPEC[2], 7);
    const std::string ax = zlib::fit_width(a.AXSPEC[0], 7), ay = zlib::fit_width(a.AXSPEC[1], 7);
    const std::array<float, 37> pop = populations_per_atom(st, i);
    std::array<float, 37> sig{};
    // A linked atom shows the uncertainties of the atom it is tied to, separately for Pval and for
    // the multipoles. A link outside 1 to NATOM falls back to the atom itself.
    const int vl = a.VLINK >= 1 && a.VLINK <= p.NATOM ? a.VLINK : i;
    const int ml = a.MLINK >= 1 && a.MLINK <= p.NATOM ? a.MLINK : i;
    const PopulationSu su = population_su(st, i, vl, ml);
    // The same occupancy and multiplicity scaling as for the bank entries, here for all 37 values
    // because level 6 is listed as well.
    for (size_t k = 0; k < 37; ++k) sig[k] = su.pop[k] * scale;
    const int s = a.KAPSET;
    const float kp1 = s >= 1 && s <= p.NKAPPA ? p.KAPA1[static_cast<size_t>(s - 1)][0] : 1.0f;
    const float kp2 = s >= 1 && s <= p.NKAPPA ? p.KAPA2[static_cast<size_t>(s - 1)][0] : 1.0f;
    const std::string axes = zlib::fit_width(a.AXTYPE, 3);
    out(label + " " + axes + "    " + ax + ay + az + fio::fmt_f(kp1, 8, 5) + " " + fio::fmt_f(kp2, 8, 5) + " " +
        rtrim(columns(pop, n, true)));
    const std::string kfield = zero8(fio::fmt_f(su.kappa, 8, 5)) + " " + zero8(fio::fmt_f(su.kappa_prime, 8, 5));
    // The 39 blanks stand for a ten-character label, 1 blank, 3 for the axes, 4 blanks and three
    // specifications of 7, which places the uncertainties under the kappas and populations.
    out(std::string(39, ' ') + kfield + " " + rtrim(columns(sig, n, true)));
    if (to_file) {
      csv << label << ";" << axes << ";" << ax << ";" << ay << ";" << az << ";" << fio::fmt_f(kp1, 8, 5) << ";"
          << fio::fmt_f(kp2, 8, 5) << ";" << semicolons(pop, n) << "\n";
      // Five empty cells stand for ATOM to Az, so the uncertainties fall under KP1, KP2 and the
      // populations. Zeros are not shortened in this file.
      csv << ";;;;;" << fio::fmt_f(su.kappa, 8, 5) << ";" << fio::fmt_f(su.kappa_prime, 8, 5) << ";"
          << semicolons(sig, n) << "\n\n";
    }
  }
  if (to_file) {
    if (!whole_file.commit(file)) errorw(st, 0, " Can not write Plm summary file:", path, whole_file.why());
    if (!whole_csv.commit(csv)) errorw(st, 0, " Can not write Plm summary file:", path + ".csv", whole_csv.why());
  }
  chk(st, " Done  WRITEPLMs ");
}

}  // namespace zerna
