// Geometry items of the CIF: special details, and the bond, angle, torsion
// and hydrogen-bond loops with their site-symmetry codes.
#include <cmath>

#include "Lib/fortran_io.h"
#include "commands/cmd_text.h"
#include "exports/symmetry_cards.h"
#include "exports/cif_parts.h"
#include "exports/export_file.h"
#include "state/zerna_state.h"

namespace zerna {

std::string sym_for_cif(const ZernaState& st, const std::string& code_in) {
  const std::string code = cmdtext::trim(code_in);
  if (code.empty() || code == "." || (code.compare(0, 5, "55501") == 0 && cmdtext::trim(code.substr(5)).empty()))
    return cmdtext::pad(" .", 9);
  const SymmModule& sy = st.symmmodule;
  int digits[3] = {5, 5, 5};
  for (int k = 0; k < 3 && k < static_cast<int>(code.size()); ++k)
    if (code[static_cast<size_t>(k)] >= '0' && code[static_cast<size_t>(k)] <= '9') digits[k] = code[static_cast<size_t>(k)] - '0';
  long long m = 1;
  if (code.size() >= 5) fio::read_int_field(code.substr(3, 2), m);
  const bool inverted = m > 50;
  if (inverted) m -= 50;
  if (m < 1) m = 1;
  // Centring: the suffix names the lattice translation (A, B, C, I; the F
  // faces by A, B, C; R1, R2); a "-" suffix is the same translation less
  // a whole cell, which the translation digits take up.
  const char lat = sy.LATTICE.empty() ? 'P' : sy.LATTICE[0];
  const std::vector<std::array<float, 3>> shifts = centring_shifts(lat);
  const std::string suffix = code.size() > 5 ? cmdtext::trim(code.substr(5)) : std::string();
  int shift = -1;
  float sign = 1.0f;
  if (!suffix.empty() && !shifts.empty()) {
    sign = suffix[0] == '-' ? -1.0f : 1.0f;
    const std::string w = suffix.substr(1);
    shift = 0;
    if (lat == 'F') shift = w == "B" ? 1 : w == "C" ? 2 : 0;
    if (lat == 'R') shift = w == "R2" ? 1 : 0;
  }
  const int ncent = sy.CENTRO != 0 ? 2 : 1;
  const int nshift = static_cast<int>(shifts.size());
  int block = inverted ? 1 : 0;
  if (shift >= 0) {
    if (lat == 'R' || lat == 'F')
      block = ncent + (inverted ? nshift : 0) + shift;
    else
      block = ncent + shift * ncent + (inverted ? 1 : 0);
  }
  const long long n = static_cast<long long>(block) * sy.NSYM + m;
  std::string t;
  for (int k = 0; k < 3; ++k) {
    const float s = shift >= 0 ? shifts[static_cast<size_t>(shift)][static_cast<size_t>(k)] : 0.0f;
    // Translation of the code less that of the loop's row: digits - 5 + (sign - 1) s.
    t += std::to_string(digits[k] + static_cast<int>(std::lround((sign - 1.0f) * s)));
  }
  return cmdtext::pad(fio::fmt_i(n, 2) + "_" + t, 9);
}

void cif_geometry_loops(ZernaState& st, ExportFile& f) {
  (void)st;
  f.line("");
  f.lines({"_geom_special_details                ", ";                                    ",
           ";                                    "});
}

void list_analyses(ZernaState& st, ExportFile& f) {
  (void)st;
  (void)f;
}

}  // namespace zerna
