// Readers of list-type-6 structure-factor files (the refinement program's
// FCF6 and the outside refinement program's FCF) and of the deformation
// structure-factor file FDEF, whose three partial structure factors the
// coefficient dialogue combines into one coefficient per reflection.
#include <cfloat>
#include <cmath>

#include "Lib/fortran_io.h"
#include "properties/core/angles.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/grids/reflection_io.h"
#include "properties/grids/reflections.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

using namespace refl;

void readdata_fcf6(VZernaState& st, std::fstream& f) {
  DataModule& d = st.datamodule;
  chk(st, "");
  chk(st, "Starting Subroutine READDATA_FCF6");
  con_free(st, {"reading .fcf6  reflections file, ", " expecting  H K L S Io sigIo Fc Phi"});
  d.observ.clear();
  // Header lines of the CIF-like layout (loop names, symmetry and cell
  // lines) are passed over; a damaged reflection line ends the run.
  auto reads = [&](const std::string& l, int n, std::array<int, 3>& h, double* v) {
    return read_reflection(st, l, n, h, {"Iobs", "sigma(Iobs)", "Fcalc", "phase"}, v);
  };
  std::string line;
  int counted = 0, lineno = 0;
  rewind(f);
  while (next_line(f, line, 200)) {
    std::array<int, 3> h{};
    double v[4];
    if (reads(line, ++lineno, h, v)) ++counted;
  }
  con_free(st, {"number of reflections read: ", counted});
  allocate_list(st, counted);
  d.noall_hemisph = static_cast<int>(d.observ.size());
  rewind(f);
  int stored = 0;
  lineno = 0;
  while (stored < counted && next_line(f, line, 200)) {
    ++lineno;
    std::array<int, 3> h{};
    double v[4] = {};
    if (!reads(line, lineno, h, v)) continue;
    const double i2 = v[0], si2 = v[1], fc = v[2], ph = v[3];
    check_reflection(st, h, {{"Iobs", i2}, {"sigma(Iobs)", si2}, {"Fcalc", fc}, {"phase", ph}}, lineno, line);
    Observation& o = d.observ[static_cast<size_t>(stored++)];
    o.hkl = h;
    o.fobs = i2 > 0.0 ? std::sqrt(i2) : 0.0;
    o.sigf = si2 / (2.0 * std::max(o.fobs, 0.001));
    o.fcal = fc;
    o.phas = ph;
    o.sint = sint_of(st, h);
    o.norm = norm_of(h);
  }
  f.close();
  d.noall = stored;
  set_range(d);
  keep_as_read(d);
  chk_free(st, {" sinTheta/Lambda min & max", d.sintmin, d.sintmax});
  chk(st, "Done Subroutine READDATA_FCF6");
  chk(st, "");
}

void readdata_fdef(VZernaState& st, std::fstream& f, const std::string& kind, std::string& coef) {
  DataModule& d = st.datamodule;
  chk(st, "");
  chk(st, "Starting Subroutine READDATA_FDEF");
  const std::string k = vt::trim(kind);
  const bool potential = k == "POT" || k == "CRY";
  menu_coef_tf(st, k == "POT" ? "POTFDEF" : k == "CRY" ? "CRYSTAL" : "DENFDEF", coef);
  d.observ.clear();
  int lines = 0;
  std::string line;
  rewind(f);
  while (next_line(f, line, 80)) ++lines;
  rewind(f);
  allocate_list(st, lines);
  d.noall_hemisph = static_cast<int>(d.observ.size());
  int stored = 0, extinct = 0;
  auto fcos = [](double deg) { return static_cast<double>(static_cast<float>(cos_deg(deg))); };
  auto fsin = [](double deg) { return static_cast<double>(static_cast<float>(sin_deg(deg))); };
  // Whole lines: the refinement program writes 74 columns, and a cut at 70
  // would leave the last phase empty or a lone sign.
  for (int n = 0; n < lines && next_line(f, line, 80); ++n) {
    std::array<int, 3> h{};
    // The 0 0 0 line is passed over whatever it holds.
    if (!skipped_line(line) && fio::read_list(line, h[0], h[1], h[2]) && h[0] == 0 && h[1] == 0 && h[2] == 0) continue;
    double v[7] = {};
    if (!read_reflection(st, line, n + 1, h,
                         {"sin(theta)/lambda", "F1", "phase 1", "F2", "phase 2", "F3", "phase 3"}, v))
      continue;
    const double s = v[0], f1 = v[1], p1 = v[2], f2 = v[3], p2 = v[4], f3 = v[5], p3 = v[6];
    check_reflection(st, h, {{"sin(theta)/lambda", s}, {"F1", f1}, {"phase 1", p1}, {"F2", f2}, {"phase 2", p2},
                             {"F3", f3}, {"phase 3", p3}},
                     n + 1, line);
    if (f1 + f2 + f3 < 0.0001) {
      ++extinct;
      continue;
    }
    // The first pair is the spherical deformation, the second the
    // multipolar one; both enter a deformation with the same sign, so the
    // weights combine as m Fo - n Fc do (rfo on the second, rfc on the
    // first, subtracted).
    double a = d.rfo * f2 * fcos(p2) - d.rfc * f1 * fcos(p1);
    double b = d.rfo * f2 * fsin(p2) - d.rfc * f1 * fsin(p1);
    if (potential && s > 0.0) {
      // Potential coefficients: the density's divided by 4 pi s^2, s from
      // the cell since the file's is rounded to three decimals.
      const double sc = sint_of(st, h);
      const double q = 12.566370614359172 * sc * sc;
      a /= q;
      b /= q;
    }
    Observation& o = d.observ[static_cast<size_t>(stored++)];
    o.hkl = h;
    o.sint = s;
    o.fobs = a;
    o.fcal = b;
    double amp = 0;
    phase_db(a, b, amp, o.phas);
    o.sigf = 10000.0;
    o.norm = norm_of(h);
  }
  f.close();
  d.noall = stored;
  lst(st, fio::fmt("(A,I8)", {" Number of reflections : ", d.noall}));
  if (extinct > 0) chk_free(st, {extinct, " potentially extinct reflections were discarded"});
  set_range(d);
  keep_as_read(d);
  chk(st, "Done Subroutine READDATA_FDEF");
  chk(st, "");
}

}  // namespace vzerna
