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
  // Header lines of the CIF-like layout fail this read and are passed over.
  auto reads = [](const std::string& l, std::array<int, 3>& h, double& i, double& si, double& fc, double& ph) {
    return !skipped_line(l) && fio::read_list(l, h[0], h[1], h[2], i, si, fc, ph);
  };
  std::string line;
  int counted = 0;
  rewind(f);
  while (next_line(f, line, 200)) {
    std::array<int, 3> h{};
    double i, si, fc, ph;
    if (reads(line, h, i, si, fc, ph)) ++counted;
  }
  con_free(st, {"number of reflections read: ", counted});
  allocate_list(st, counted);
  d.noall_hemisph = static_cast<int>(d.observ.size());
  rewind(f);
  int stored = 0, lineno = 0;
  while (stored < counted && next_line(f, line, 200)) {
    ++lineno;
    std::array<int, 3> h{};
    double i2 = 0, si2 = 0, fc = 0, ph = 0;
    if (!reads(line, h, i2, si2, fc, ph)) continue;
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
  int stored = 0, unreadable = 0, extinct = 0;
  auto fcos = [](double deg) { return static_cast<double>(static_cast<float>(cos_deg(deg))); };
  auto fsin = [](double deg) { return static_cast<double>(static_cast<float>(sin_deg(deg))); };
  // Whole lines: the refinement program writes 74 columns, and a cut at 70
  // would leave the last phase empty or a lone sign.
  for (int n = 0; n < lines && next_line(f, line, 80); ++n) {
    if (skipped_line(line)) continue;
    std::array<int, 3> h{};
    if (!fio::read_list(line, h[0], h[1], h[2])) continue;
    if (h[0] == 0 && h[1] == 0 && h[2] == 0) continue;
    double s = 0, f1 = 0, p1 = 0, f2 = 0, p2 = 0, f3 = 0, p3 = 0;
    if (!fio::read_list(line, h[0], h[1], h[2], s, f1, p1, f2, p2, f3, p3)) {
      chk(st, fio::fmt("(A,/A)", {"UNABLE TO READ REFLECTION :", vt::pad(line, 80)}));
      lst(st, fio::fmt("(A,/A)", {" UNABLE TO READ REFLECTION :", vt::pad(line, 80)}));
      ++unreadable;
      continue;
    }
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
      // Potential coefficients: the density's divided by 4 pi s^2.
      const double q = 12.566370614359172 * s * s;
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
  if (unreadable > 0) {
    prt_free(st, {"  CHECK vzerna.out   nb WARNINGS:", unreadable});
    prt_free(st, {unreadable, " Reflections cannot be read "});
  }
  if (extinct > 0) chk_free(st, {extinct, " potentially extinct reflections were discarded"});
  set_range(d);
  keep_as_read(d);
  chk(st, "Done Subroutine READDATA_FDEF");
  chk(st, "");
}

}  // namespace vzerna
