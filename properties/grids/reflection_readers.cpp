// Readers of the refinement program's FOUR, FCAL and FCF3 files into the
// reflection record, with the amplitude-and-phase routine they share.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Lib/fortran_io.h"
#include "Lib/text.h"
#include "properties/core/errors.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/grids/reflection_io.h"
#include "properties/grids/reflections.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

void phase_db(double a, double b, double& amplitude, double& phase) {
  const double tiny = static_cast<double>(1.0e-8f), small = static_cast<double>(1.0e-6f);
  const double ninety = static_cast<double>(0.9f);
  amplitude = std::max(std::sqrt(a * a + b * b), tiny);
  const double x = std::clamp(a / amplitude, -1.0, 1.0), y = std::clamp(b / amplitude, -1.0, 1.0);
  const double pi = constantes::pi;
  double p = 0.0;
  if (x > 0 && std::fabs(y) < small)
    p = 0.0;
  else if (x < 0 && std::fabs(y) < small)
    p = pi;
  else if (x > 0 && std::fabs(y) <= ninety)
    p = std::asin(y);
  else if (x < 0 && std::fabs(y) <= ninety)
    p = pi - std::asin(y);
  else if (y >= ninety)
    p = std::acos(x);
  else if (y <= -ninety)
    p = -std::acos(x);
  if (p < -pi / 2) p += 2 * pi;
  phase = p * 180.0 * (1.0 / pi);
}

namespace refl {

bool next_line(std::istream& f, std::string& line, size_t width) {
  if (!std::getline(f, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > width) line.resize(width);
  return true;
}

bool skipped_line(const std::string& line) { return vt::blank(line) || line[0] == '!'; }

void rewind(std::fstream& f) {
  f.clear();
  f.seekg(0);
}

int norm_of(const std::array<int, 3>& h) {
  return std::abs(h[2]) + 1000 * std::abs(h[1]) + 1000000 * std::abs(h[0]);
}

void check_reflection(VZernaState& st, const std::array<int, 3>& h,
                      std::initializer_list<std::pair<const char*, double>> values, int lineno, const std::string& line) {
  const zlib::NumberSource src{st.filemodule.datafile, lineno, line};
  static const char* const kIndex[3] = {"MILLER INDEX h", "MILLER INDEX k", "MILLER INDEX l"};
  for (size_t i = 0; i < 3; ++i) check_number(st, h[i], -kLargestIndex, kLargestIndex, src, kIndex[i]);
  for (const auto& v : values) check_number(st, v.second, -zlib::kLargestInput, zlib::kLargestInput, src, v.first);
}

double sint_of(const VZernaState& st, const std::array<int, 3>& h) {
  const auto& p = st.cellmodule.prcp;
  const double q = h[0] * double(h[0]) * p[0] + h[1] * double(h[1]) * p[1] + h[2] * double(h[2]) * p[2] +
                   2.0 * h[0] * h[1] * p[3] + 2.0 * h[0] * h[2] * p[4] + 2.0 * h[1] * h[2] * p[5];
  return std::sqrt(std::max(q, 0.0));
}

void allocate_list(VZernaState& st, int lines) {
  DataModule& d = st.datamodule;
  const int nsym = std::max(st.params.dens_molecul.nsym, 1);
  d.observ.assign(static_cast<size_t>(std::max(lines, 0)) * static_cast<size_t>(nsym), Observation());
}

void set_range(DataModule& d) {
  const int n = d.noall;
  d.sintmax = -DBL_MAX;
  for (int i = 0; i < n; ++i) d.sintmax = std::max(d.sintmax, d.observ[static_cast<size_t>(i)].sint);
  const int first = (n >= 2 && d.observ[0].sint == 0.0) ? 1 : 0;
  d.sintmin = DBL_MAX;
  for (int i = first; i < n; ++i) d.sintmin = std::min(d.sintmin, d.observ[static_cast<size_t>(i)].sint);
  if (n == 0) {
    // An empty list: a range that cuts nothing and prints sensibly.
    d.sintmin = 0.0;
    d.sintmax = 0.0;
  }
  d.sintmin_orig = d.sintmin;
  d.sintmax_orig = d.sintmax;
}

void usr(VZernaState& st, const std::string& line) {
  if (st.filemodule.inpexist)
    chk(st, line);
  else
    con(st, line);
}

void keep_as_read(DataModule& d) {
  d.observ_orig.assign(d.observ.begin(), d.observ.begin() + d.noall);
  d.nobs = d.noall;
  d.extended_hkl = false;
}

}  // namespace refl

using namespace refl;

void readdata(VZernaState& st, std::fstream& f) {
  DataModule& d = st.datamodule;
  chk(st, "");
  chk(st, "Starting Subroutine READDATA");
  d.observ.clear();
  int lines = 0;
  std::string line;
  rewind(f);
  while (next_line(f, line, 200)) ++lines;
  rewind(f);
  allocate_list(st, lines);
  int stored = 0, warnings = 0;
  for (int n = 0; n < lines && next_line(f, line, 200); ++n) {
    if (skipped_line(line)) continue;
    std::array<int, 3> h{};
    if (!fio::read_list(line, h[0], h[1], h[2])) continue;
    const int words = zlib::nbwords(line);
    double s = 0, fo = 0, fc = 0, ph = 0, sig = 1.0;
    fio::ListReader r(line);
    r >> h[0] >> h[1] >> h[2] >> s >> fo >> fc >> ph;
    if (r && words >= 11) {
      // The refinement program's own layout: the eighth column is the
      // anomalous Fo, its sigma is the eleventh.
      double skip = 0;
      r >> skip >> skip >> skip >> sig;
    } else if (r && words >= 8) {
      r >> sig;
    }
    if (!r) {
      lst_free(st, {"UNABLE TO READ REFLECTION :", vt::pad(line, 200)});
      continue;
    }
    check_reflection(st, h, {{"sin(theta)/lambda", s}, {"Fobs", fo}, {"Fcalc", fc}, {"phase", ph}, {"sigma", sig}},
                     n + 1, line);
    if (sig <= 0.0) {
      sig = 0.01;
      ++warnings;
      lst(st, fio::fmt("(/A,3I3,3X,A,F6.2/)", {"WARNING sigF<=0 for reflection", h[0], h[1], h[2], "sigY set to:", sig}));
    }
    Observation& o = d.observ[static_cast<size_t>(stored++)];
    o.hkl = h;
    o.sint = s;
    o.fobs = fo;
    o.fcal = fc;
    o.phas = ph;
    o.sigf = sig;
    o.norm = norm_of(h);
  }
  f.close();
  d.noall = stored;
  d.noall_hemisph = static_cast<int>(d.observ.size());
  lst(st, fio::fmt("(A,I8)", {" Number of reflections : ", d.noall}));
  if (warnings > 0) {
    prt_free(st, {"  CHECK vzerna.out   nb WARNINGS:", warnings});
    prt(st, " some reflectins have SIGFC =< 0. ");
  }
  set_range(d);
  keep_as_read(d);
  chk(st, "Done Subroutine READDATA");
  chk(st, "");
}

namespace {

// The column layout of an FCAL file: six columns (h k l s A B) unless every
// judged line holds five words. The judged lines are lines 21 to 40; a
// shorter file is judged on its own reflection lines.
bool fcal_six_columns(std::fstream& f) {
  std::vector<std::string> lines;
  std::string line;
  rewind(f);
  while (lines.size() < 40 && next_line(f, line, 80)) lines.push_back(line);
  rewind(f);
  bool six = false;
  if (lines.size() > 20) {
    for (size_t i = 20; i < lines.size(); ++i)
      if (zlib::nbwords(lines[i]) != 5) six = true;
  } else {
    for (const std::string& l : lines)
      if (!skipped_line(l) && zlib::nbwords(l) != 5) six = true;
  }
  return six;
}

}  // namespace

void readdatafcal(VZernaState& st, std::fstream& f) {
  DataModule& d = st.datamodule;
  chk(st, "");
  chk(st, "Starting Subroutine READDATAFCAL");
  d.observ.clear();
  const bool six = fcal_six_columns(f);
  int lines = 0;
  std::string line;
  while (next_line(f, line, 200)) ++lines;
  rewind(f);
  allocate_list(st, lines);
  for (Observation& o : d.observ) o.sigf = 1.0;
  int stored = 0, unreadable = 0;
  for (int n = 0; n < lines && next_line(f, line, 70); ++n) {
    if (skipped_line(line)) continue;
    std::array<int, 3> h{};
    if (!fio::read_list(line, h[0], h[1], h[2])) continue;
    double s = 0, a = 0, b = 0;
    const bool ok = six ? fio::read_list(line, h[0], h[1], h[2], s, a, b) : fio::read_list(line, h[0], h[1], h[2], a, b);
    if (!ok) {
      chk(st, fio::fmt("(A,/A)", {"UNABLE TO READ REFLECTION :", vt::pad(line, 80)}));
      lst(st, fio::fmt("(A,/A)", {" UNABLE TO READ REFLECTION :", vt::pad(line, 80)}));
      ++unreadable;
      continue;
    }
    check_reflection(st, h, {{"sin(theta)/lambda", s}, {"A", a}, {"B", b}}, n + 1, line);
    // A five-column line gives no sin(theta)/lambda: it follows from the cell.
    if (!six) s = sint_of(st, h);
    Observation& o = d.observ[static_cast<size_t>(stored++)];
    double amp = 0;
    phase_db(a, b, amp, o.phas);
    o.hkl = h;
    o.sint = s;
    o.fobs = a;
    o.fcal = b;
    o.sigf = 1.0;
    o.norm = norm_of(h);
  }
  f.close();
  d.noall = stored;
  d.noall_hemisph = stored;
  lst(st, fio::fmt("(A,I9)", {"Number of reflections read:", d.noall}));
  if (unreadable > 0) {
    prt_free(st, {"  CHECK vzerna.out   nb WARNINGS:", unreadable});
    prt_free(st, {unreadable, " Reflections cannot be read "});
  }
  // Every entry counts for the smallest s here, the reflection 0 0 0 too.
  d.sintmax = -DBL_MAX;
  d.sintmin = DBL_MAX;
  for (int i = 0; i < d.noall; ++i) {
    d.sintmax = std::max(d.sintmax, d.observ[static_cast<size_t>(i)].sint);
    d.sintmin = std::min(d.sintmin, d.observ[static_cast<size_t>(i)].sint);
  }
  if (d.noall == 0) d.sintmin = d.sintmax = 0.0;
  d.sintmin_orig = d.sintmin;
  d.sintmax_orig = d.sintmax;
  keep_as_read(d);
  con_free(st, {" number of reflection read:", d.nobs});
  chk_free(st, {" sinTheta/Lambda min & max", d.sintmin, d.sintmax});
  chk(st, "Done Subroutine READDATAFCAL");
  chk(st, "");
}

void readdata_fcf3(VZernaState& st, std::fstream& f) {
  DataModule& d = st.datamodule;
  chk(st, "");
  chk(st, "Starting Subroutine READDATA_FCF3");
  con_free(st, {"reading .fcf3  reflections file, ", " expecting  H K L  Fobs  sigFobs Acal  Bcal "});
  d.observ.clear();
  rewind(f);
  std::string line;
  int counted = 0;
  auto reads = [](const std::string& l, std::array<int, 3>& h, double& fo, double& sig, double& a, double& b) {
    return !skipped_line(l) && fio::read_list(l, h[0], h[1], h[2], fo, sig, a, b);
  };
  while (next_line(f, line, 200)) {
    std::array<int, 3> h{};
    double fo, sig, a, b;
    if (reads(line, h, fo, sig, a, b)) ++counted;
  }
  con_free(st, {"number of reflections : ", counted});
  rewind(f);
  allocate_list(st, counted);
  int stored = 0, lineno = 0;
  while (stored < counted && next_line(f, line, 200)) {
    ++lineno;
    std::array<int, 3> h{};
    double fo = 0, sig = 0, a = 0, b = 0;
    if (!reads(line, h, fo, sig, a, b)) continue;
    check_reflection(st, h, {{"Fobs", fo}, {"sigma", sig}, {"A", a}, {"B", b}}, lineno, line);
    Observation& o = d.observ[static_cast<size_t>(stored++)];
    o.hkl = h;
    o.fobs = fo;
    o.sigf = sig;
    phase_db(a, b, o.fcal, o.phas);
    o.sint = sint_of(st, h);
    o.norm = norm_of(h);
  }
  f.close();
  d.noall = stored;
  d.noall_hemisph = static_cast<int>(d.observ.size());
  set_range(d);
  keep_as_read(d);
  chk_free(st, {" sinTheta/Lambda min & max", d.sintmin, d.sintmax});
  chk(st, "Done Subroutine READDATA_FCF3");
  chk(st, "");
}

}  // namespace vzerna
