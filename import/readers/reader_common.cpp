// What the readers share: numbers with uncertainties, the error naming file
// and line, and the checks once a file is read.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "Lib/fortran_io.h"
#include "Lib/input_checks.h"
#include "core/import_errors.h"
#include "core/text_tools.h"
#include "model/symmetry_ops.h"
#include "readers/readers.h"
#include "state/import_state.h"

namespace zimport {

// Words before index nscale are skipped, so a name or number there is never taken for the mode.
// From there on the first whole word that matches in either case wins and comes back in capitals.
// A line with nscale words or fewer, or with no match, gives an empty string.
std::string scale_mode_after(const std::string& line, size_t nscale) {
  const std::vector<std::string> w = free_words(line);
  for (size_t k = nscale; k < w.size(); ++k) {
    const std::string m = upper(w[k]);
    if (m == "POLF" || m == "POLI" || m == "EXP") return m;
  }
  return "";
}

// Both limits are allowed values. The text is read as a real number first, so a fraction such as
// 12.5 is refused rather than cut to 12. The range test comes before the cast, which would be
// undefined for a value no int can hold. On failure value keeps what the caller put there.
bool int_number(const std::string& text, int lo, int hi, int& value) {
  double v = 0.0;
  if (!plain_number(text, v) || v != std::floor(v) || v < lo || v > hi) return false;
  value = static_cast<int>(v);
  return true;
}

// One warning is counted however many atoms are listed, and none for an empty list. Twelve atoms
// print ten names and " and 2 more".
void warn_not_used(ImportState& st, const std::string& what, const std::vector<std::string>& atoms) {
  if (atoms.empty()) return;
  std::string list;
  for (size_t k = 0; k < atoms.size() && k < 10; ++k) list += (k ? ", " : "") + atoms[k];
  if (atoms.size() > 10) list += " and " + std::to_string(atoms.size() - 10) + " more";
  const std::string l = " WARNING: " + what + ": " + list;
  st.io.to_log(l);
  st.io.to_console(l);
  ++st.options.warnings;
}

double half_last_digit(const std::string& text) {
  std::string t = text.substr(0, text.find('('));
  int exponent = 0;
  const size_t e = t.find_first_of("eEdD");
  if (e != std::string::npos) {
    exponent = std::atoi(t.c_str() + e + 1);
    // The exponent has to go before the decimals are counted, or its characters would count as
    // digits.
    t.erase(e);
  }
  const size_t dot = t.find('.');
  const int decimals = dot == std::string::npos ? 0 : static_cast<int>(t.size() - dot - 1);
  return 0.5 * std::pow(10.0, exponent - decimals);
}

// Both occ and half are already multiplied by the site order. The shortest decimal within half of
// occ is taken: 0.3333 on a site of order 3 arrives as 0.9999 with half 0.00015, and two decimals
// give 1.00. If four decimals still do not reach it, occ is returned unchanged, as it is when half
// is not positive.
double occupancy_as_written(ImportState& st, const std::string& name, int order, double occ, double half) {
  if (!(half > 0.0)) return occ;
  for (int d = 2; d <= 4; ++d) {
    const double p = std::pow(10.0, d);
    const double r = std::round(occ * p) / p;
    // The margin only absorbs the binary rounding of the decimal values.
    if (std::fabs(r - occ) > half * (1.0 + 1e-9)) continue;
    if (std::fabs(r - occ) > 1e-9)
      st.io.to_log(" atom " + name + " on a site of order " + std::to_string(order) + ": occupancy " +
                   trim(fio::fmt_f(occ, 14, 6)) + " (the file's value times the site order, good to +-" +
                   trim(fio::fmt_f(half, 14, 6)) + " by the digits written) taken as " + trim(fio::fmt_f(r, 10, d)));
    return r;
  }
  return occ;
}

// The line quoted is the one at f's current position, so a caller reporting an earlier line sets
// f.pos first. Line numbers count from 1; a position outside the file quotes an empty line.
void bad_value(ImportState& st, const InputFile& f, const std::string& what) {
  const int n = f.lineno();
  const std::string line = n >= 1 && static_cast<size_t>(n) <= f.lines.size() ? f.lines[static_cast<size_t>(n - 1)] : "";
  bad_line(st, f, line, what);
}

namespace {

// Written as !(x > 0) so that a NaN fails too.
bool possible_cell(const std::array<double, 6>& cell) {
  for (size_t k = 0; k < 6; ++k)
    if (!(cell[k] > 0.0) || (k >= 3 && cell[k] >= 180.0)) return false;
  return true;
}

}  // namespace

// lines runs parallel to ops and holds the line number of each. A missing or impossible cell is
// left for finish_model to report.
void check_listed_ops(ImportState& st, InputFile& f, const std::vector<SymOp>& ops, const std::vector<int>& lines) {
  const ImportModel& m = st.model;
  if (!m.have_cell || !possible_cell(m.cell)) return;
  // An operator of infinite order keeps no cell's metric: finish_model
  // says that the operators form no group.
  std::vector<SymOp> group = ops;
  if (!zlib::close_group(group)) return;
  for (size_t k = 0; k < ops.size(); ++k) {
    // Each operator is tested alone, so the error can name the one at fault and its line.
    if (ops_fit_cell({ops[k]}, m.cell)) continue;
    std::ostringstream cell;
    for (size_t c = 0; c < 6; ++c) cell << (c ? " " : "") << m.cell[c];
    if (k < lines.size()) f.pos = static_cast<size_t>(lines[k]);
    bad_value(st, f, "SYMMETRY OPERATOR" + card_text(ops[k]) + " DOES NOT KEEP THE METRIC OF THE CELL " + cell.str() +
                         " (a b c alpha beta gamma): no crystal of this cell has it; check the operator and the cell");
  }
}

void notice_completed_group(ImportState& st, const std::vector<SymOp>& listed, const std::string& where) {
  std::vector<SymOp> group = listed;
  if (!zlib::close_group(group)) return;  // said by finish_model
  std::vector<SymOp> reduced = listed;
  // Translations are brought into 0 to kSymTransDen - 1 to compare equal with those of the closed
  // group; % keeps the sign in C++, hence the second step: -1 becomes kSymTransDen - 1. Otherwise
  // a listed operator could be reported as added.
  for (SymOp& o : reduced)
    for (int& t : o.t) t = ((t % zlib::kSymTransDen) + zlib::kSymTransDen) % zlib::kSymTransDen;
  std::string added;
  size_t n = 0;
  for (const SymOp& o : group)
    if (std::find(reduced.begin(), reduced.end(), o) == reduced.end()) added += (n++ ? ";" : "") + card_text(o);
  if (n == 0) return;
  const std::string text = "the " + std::to_string(listed.size()) + " operators listed in " + where +
                           " are no group: combining them adds " + std::to_string(n) + " operator" + (n > 1 ? "s" : "") +
                           " (" + trim(added) + "), and the group of " + std::to_string(group.size()) + " is used";
  say_notice(st, text);
}

void say_notice(ImportState& st, const std::string& text) {
  st.io.to_log(" NOTICE: " + text);
  st.io.to_console(" NOTICE: " + text);
  ++st.options.notices;
}

// The steps depend on their order: site orders need a valid cell and the closed group.
void finish_model(ImportState& st) {
  ImportModel& m = st.model;
  InputFile& f = st.input;
  f.pos = f.lines.size();
  if (!m.have_cell) errorw(st, 0, "NO CELL IN INPUT FILE", "file " + rtrim(f.name), "the cell lengths and angles are needed");
  if (!possible_cell(m.cell))
    errorw(st, 0, "IMPOSSIBLE CELL IN INPUT FILE", "file " + rtrim(f.name), "lengths must be positive, angles between 0 and 180");
  // Zerna needs a wavelength; a file without one, or with one that is no
  // wavelength (below 0), gets Mo K-alpha and a warning to check it.
  if (!(m.wavelength > 0.0)) {
    // Zero stands for no wavelength given; readpdb also resets to it when the number cannot be
    // read.
    if (m.wavelength == 0.0)
      st.io.to_log(" WARNING: no wavelength in the input file: 0.71073 A written, check the CELL line");
    else
      st.io.to_log(" WARNING: the wavelength of the input file, " + zlib::number_text(static_cast<float>(m.wavelength)) +
                   " A, is not above 0: 0.71073 A written instead, check the CELL line");
    m.wavelength = 0.71073;
    ++st.options.warnings;
  }
  if (m.atoms.empty()) errorw(st, 0, "NO ATOM IN INPUT FILE", "file " + rtrim(f.name), "");
  if (m.ops.empty()) {
    st.io.to_log(" WARNING: no symmetry in the input file: P1 assumed");
    ++st.options.warnings;
  }
  // Closes m.ops in place, so from here its size is the order of the whole group, which the
  // multiplicity test relies on.
  if (!zlib::close_group(m.ops))
    errorw(st, 0, "SYMMETRY OPERATORS DO NOT FORM A GROUP", "file " + rtrim(f.name), "more than 192 operators once combined, or one of infinite order");
  for (ImpAtom& a : m.atoms) {
    a.mult = site_order(m.ops, m.cell, a.xyz);
    const int cif = a.cif_order > 0 ? a.cif_order : 0;
    if (cif > 0 && cif != a.mult) {
      st.io.to_log(" WARNING: atom " + a.name + ": site-symmetry order " + std::to_string(a.mult) +
                   " found from the operators, the input says " + std::to_string(cif));
      ++st.options.warnings;
    }
    // Multiplicity times site order equals the group order: in a group of 8 operators, a site of
    // order 2 has multiplicity 4. A count of 0 or less is not compared.
    if (a.cif_mult > 0 && a.cif_mult * a.mult != static_cast<int>(m.ops.size())) {
      st.io.to_log(" WARNING: atom " + a.name + ": multiplicity " + std::to_string(a.cif_mult) +
                   " of the input disagrees with the site-symmetry order " + std::to_string(a.mult) + " in a group of " +
                   std::to_string(m.ops.size()) + " operators");
      ++st.options.warnings;
    }
    if (a.occ == 0.0) {
      st.io.to_log(" WARNING: atom " + a.name + " has occupancy 0: populations kept");
      ++st.options.warnings;
    }
  }
}

}  // namespace zimport
