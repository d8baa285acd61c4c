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

// Fills the working list of reflections from a text file and keeps a copy of it as read. The
// readers share one path: a first pass sizes the list, a second turns lines into indices and
// numbers with read_reflection, bounds them with check_reflection and stores them. Lines without a
// reflection take no entry, so the first noall entries are the data and the rest is spare room.
// For this reason noall is set before the range is taken and the copy is made. Files that give A
// and B get their phase from phase_db.
void phase_db(double a, double b, double& amplitude, double& phase) {
  // The thresholds are single-precision values widened to double. They are compared with a sine,
  // not an angle, so ninety stands for a sine of about 0.9.
  const double tiny = static_cast<double>(1.0e-8f), small = static_cast<double>(1.0e-6f);
  const double ninety = static_cast<double>(0.9f);
  // The floor keeps the divisions below defined: a = b = 0 gives amplitude 1e-8, x = y = 0, no
  // branch taken and phase 0.
  amplitude = std::max(std::sqrt(a * a + b * b), tiny);
  const double x = std::clamp(a / amplitude, -1.0, 1.0), y = std::clamp(b / amplitude, -1.0, 1.0);
  const double pi = constantes::pi;
  double p = 0.0;
  // The arcsine serves up to a sine of 0.9 and the arccosine beyond, as each loses precision where
  // its argument nears 1. For a = -1, b = 1 the sine is 0.707 and the phase 180 - 45 = 135
  // degrees.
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
  // Only the negative arccosine can fall below -90 degrees: a = -1, b = -3 gives -108.4, which
  // becomes 251.6.
  if (p < -pi / 2) p += 2 * pi;
  phase = p * 180.0 * (1.0 / pi);
}

namespace refl {

bool next_line(std::istream& f, std::string& line, size_t width) {
  // Failure to read a line is what ends the readers' loops; an empty line in the file still
  // returns true.
  if (!std::getline(f, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > width) line.resize(width);
  return true;
}

// The blank test comes first, so line[0] is looked at only when the line has a character. A "!"
// after leading blanks does not count as a comment here.
bool skipped_line(const std::string& line) { return vt::blank(line) || line[0] == '!'; }

void rewind(std::fstream& f) {
  // A pass that ran to the end leaves the stream in a failed state, in which seekg would not move
  // it, so the state is cleared first.
  f.clear();
  f.seekg(0);
}

int norm_of(const std::array<int, 3>& h) {
  // Signs are dropped, so 2 -3 4 and -2 3 -4 both give 2003004. Reflections that differ in sign
  // alone share a key.
  return std::abs(h[2]) + 1000 * std::abs(h[1]) + 1000000 * std::abs(h[0]);
}

void check_reflection(VZernaState& st, const std::array<int, 3>& h,
                      std::initializer_list<std::pair<const char*, double>> values, int lineno, const std::string& line) {
  const zlib::NumberSource src{st.filemodule.datafile, lineno, line};
  static const char* const kIndex[3] = {"MILLER INDEX h", "MILLER INDEX k", "MILLER INDEX l"};
  // The readers call this before norm_of, whose keys are unique only within this index limit.
  for (size_t i = 0; i < 3; ++i) check_number(st, h[i], -kLargestIndex, kLargestIndex, src, kIndex[i]);
  for (const auto& v : values) check_number(st, v.second, -zlib::kLargestInput, zlib::kLargestInput, src, v.first);
}

namespace {

const char* const kIndexName[3] = {"MILLER INDEX h", "MILLER INDEX k", "MILLER INDEX l"};

[[noreturn]] void bad_field(VZernaState& st, const zlib::NumberSource& src, const std::string& field,
                            const std::string* word, bool index) {
  const std::string expected = index ? "an integer from -" + std::to_string(kLargestIndex) + " to " +
                                           std::to_string(kLargestIndex)
                                     : std::string("a number");
  // A null word means that the field is absent. This case must end the run here, since the lines
  // below dereference word.
  if (!word) errorw(st, 0, "MISSING " + field + " OF A REFLECTION", zlib::place_text(src), "expecting " + expected);
  double v = 0.0;
  // An index that reads as a number, such as 1.5, is reported as a refused value; a word such as
  // "abc" falls through to the unreadable message.
  if (index && fio::read_list(*word, v)) {
    const zlib::Refusal r = zlib::refusal(v, expected, src, field);
    errorw(st, 0, r.what, r.where, r.expected);
  }
  errorw(st, 0, "UNREADABLE " + field + " \"" + *word + "\" OF A REFLECTION", zlib::place_text(src),
         "expecting " + expected);
}

}  // namespace

bool read_reflection(VZernaState& st, const std::string& line, int lineno, std::array<int, 3>& h,
                     std::initializer_list<const char*> fields, double* values) {
  if (skipped_line(line)) return false;
  // The words as the list-directed reader separates them (blanks, commas).
  std::vector<std::string> w;
  {
    fio::ListReader r(line);
    // Words beyond the expected fields are not collected, so extra columns at the end of a line do
    // no harm.
    const size_t need = 3 + fields.size();
    std::string t;
    while (w.size() < need && !r.at_end() && (r >> t)) w.push_back(t);
  }
  bool indices = true;
  // Reading stops at the first index that fails, so the later ones may still be unset; they are
  // read again further down if the line proves to be a reflection.
  for (size_t i = 0; i < 3; ++i) indices = indices && i < w.size() && fio::read_list(w[i], h[i]);
  size_t j = 0;
  bool numbers = true;
  for (const char* f : fields) {
    (void)f;
    numbers = numbers && 3 + j < w.size() && fio::read_list(w[3 + j], values[j]);
    ++j;
  }
  if (!indices) {
    // A damaged reflection has its numbers, and index words that are all
    // numbers (1.5, nan) or all integers but one ("abc 0 3"); anything else
    // is a title or a header ("CELL 10.5 12.0 8.1 90 90 90 0.71").
    int integers = 0, reals = 0;
    for (size_t i = 0; i < 3 && i < w.size(); ++i) {
      int n = 0;
      double x = 0.0;
      integers += fio::read_list(w[i], n) ? 1 : 0;
      reals += fio::read_list(w[i], x) ? 1 : 0;
    }
    // "CELL 10.5 12.0" counts 0 integers and 2 reals and is passed over; "1 x 3" followed by good
    // numbers counts 2 integers and is reported. Once past this test, numbers is true, so w is
    // long enough for the index loop below.
    if (!numbers || (integers < 2 && reals < 3)) return false;
  }
  const zlib::NumberSource src{st.filemodule.datafile, lineno, line};
  if (!indices)
    for (size_t i = 0; i < 3; ++i)
      if (!fio::read_list(w[i], h[i])) bad_field(st, src, kIndexName[i], &w[i], true);
  // With three good indices the line is taken as a reflection, so a missing or unreadable number
  // is now fatal. The values are read again to find the first bad field.
  j = 0;
  for (const char* f : fields) {
    if (3 + j >= w.size()) bad_field(st, src, f, nullptr, false);
    if (!fio::read_list(w[3 + j], values[j])) bad_field(st, src, f, &w[3 + j], false);
    ++j;
  }
  return true;
}

double sint_of(const VZernaState& st, const std::array<int, 3>& h) {
  const auto& p = st.cellmodule.prcp;
  // The cross terms are doubled and nothing is divided afterwards, so prcp must already carry the
  // scale of (sin(theta)/lambda)^2. With p[0] = 0.0025, the reflection 2 0 0 gives q = 0.01 and a
  // result of 0.1.
  const double q = h[0] * double(h[0]) * p[0] + h[1] * double(h[1]) * p[1] + h[2] * double(h[2]) * p[2] +
                   2.0 * h[0] * h[1] * p[3] + 2.0 * h[0] * h[2] * p[4] + 2.0 * h[1] * h[2] * p[5];
  // Rounding can leave q slightly below zero, and its square root would then be NaN.
  return std::sqrt(std::max(q, 0.0));
}

void allocate_list(VZernaState& st, int lines) {
  DataModule& d = st.datamodule;
  const int nsym = std::max(st.params.dens_molecul.nsym, 1);
  // The product is formed in size_t to avoid int overflow. 500 lines with nsym = 4 give 2000
  // entries, of which a reader fills at most the first 500.
  d.observ.assign(static_cast<size_t>(std::max(lines, 0)) * static_cast<size_t>(nsym), Observation());
}

void set_range(DataModule& d) {
  const int n = d.noall;
  d.sintmax = -DBL_MAX;
  for (int i = 0; i < n; ++i) d.sintmax = std::max(d.sintmax, d.observ[static_cast<size_t>(i)].sint);
  // The first entry is passed over only when another follows; a list holding 0 0 0 alone keeps 0
  // as its minimum.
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
  // Copies the filled part only, so noall must already be set and must not exceed the size of
  // observ.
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
  // Headers and comments are counted too, so the list may be larger than needed but cannot be too
  // short.
  allocate_list(st, lines);
  int stored = 0, warnings = 0;
  for (int n = 0; n < lines && next_line(f, line, 200); ++n) {
    std::array<int, 3> h{};
    double v[8] = {};
    // The layout is chosen line by line, so lines of different lengths may be mixed in one file.
    const int words = zlib::nbwords(line);
    // The refinement program's own layout (11 words or more): the eighth
    // column is the anomalous Fo, its sigma the eleventh; 8 to 10 words
    // carry sigma eighth.
    const bool read = words >= 11   ? read_reflection(st, line, n + 1, h,
                                                      {"sin(theta)/lambda", "Fobs", "Fcalc", "phase", "anomalous Fobs",
                                                       "anomalous Fcalc", "anomalous phase", "sigma"},
                                                      v)
                      : words >= 8 ? read_reflection(st, line, n + 1, h,
                                                     {"sin(theta)/lambda", "Fobs", "Fcalc", "phase", "sigma"}, v)
                                   : read_reflection(st, line, n + 1, h, {"sin(theta)/lambda", "Fobs", "Fcalc", "phase"}, v);
    if (!read) continue;
    const double s = v[0], fo = v[1], fc = v[2], ph = v[3];
    // After the three indices, word 11 is v[7] and word 8 is v[4]. A line of seven words has no
    // sigma and gets 1.0.
    double sig = words >= 11 ? v[7] : words >= 8 ? v[4] : 1.0;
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
  // This is the size of the allocated list, not the number stored: 100 lines with nsym = 4 give
  // 400.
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
  // The stream is left at its start, so the count below needs no rewind before it.
  const bool six = fcal_six_columns(f);
  int lines = 0;
  std::string line;
  while (next_line(f, line, 200)) ++lines;
  rewind(f);
  allocate_list(st, lines);
  for (Observation& o : d.observ) o.sigf = 1.0;
  int stored = 0;
  // The narrower cut shortens lines but does not change their number, so the count made at 200
  // characters still holds.
  for (int n = 0; n < lines && next_line(f, line, 70); ++n) {
    std::array<int, 3> h{};
    double v[3] = {};
    // Without the third column the values are stored from v + 1, so A and B land in v[1] and v[2]
    // in both layouts and v[0] stays 0 until the cell supplies it.
    const bool read = six ? read_reflection(st, line, n + 1, h, {"sin(theta)/lambda", "A", "B"}, v)
                          : read_reflection(st, line, n + 1, h, {"A", "B"}, v + 1);
    if (!read) continue;
    double s = v[0];
    const double a = v[1], b = v[2];
    check_reflection(st, h, {{"sin(theta)/lambda", s}, {"A", a}, {"B", b}}, n + 1, line);
    // A five-column line gives no sin(theta)/lambda: it follows from the cell.
    if (!six) s = sint_of(st, h);
    Observation& o = d.observ[static_cast<size_t>(stored++)];
    double amp = 0;
    // Only the phase is kept. The modulus is dropped because fobs and fcal hold A and B themselves
    // for this file type.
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
  // Every entry counts for the smallest s here, the reflection 0 0 0 too.
  d.sintmax = -DBL_MAX;
  d.sintmin = DBL_MAX;
  for (int i = 0; i < d.noall; ++i) {
    d.sintmax = std::max(d.sintmax, d.observ[static_cast<size_t>(i)].sint);
    d.sintmin = std::min(d.sintmin, d.observ[static_cast<size_t>(i)].sint);
  }
  // Without this an empty list would keep the two DBL_MAX starting values as its range.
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
  int counted = 0, lineno = 0;
  // Both passes go through this one call, so the lines counted are the lines stored. A damaged
  // line ends the run during the count, before the list is allocated.
  auto reads = [&](const std::string& l, int n, std::array<int, 3>& h, double* v) {
    return read_reflection(st, l, n, h, {"Fobs", "sigma", "A", "B"}, v);
  };
  while (next_line(f, line, 200)) {
    std::array<int, 3> h{};
    double v[4];
    if (reads(line, ++lineno, h, v)) ++counted;
  }
  con_free(st, {"number of reflections : ", counted});
  rewind(f);
  allocate_list(st, counted);
  int stored = 0;
  lineno = 0;
  // Stops once the counted reflections are stored, so lines after the last one are not read again.
  while (stored < counted && next_line(f, line, 200)) {
    ++lineno;
    std::array<int, 3> h{};
    double v[4] = {};
    if (!reads(line, lineno, h, v)) continue;
    const double fo = v[0], sig = v[1], a = v[2], b = v[3];
    check_reflection(st, h, {{"Fobs", fo}, {"sigma", sig}, {"A", a}, {"B", b}}, lineno, line);
    Observation& o = d.observ[static_cast<size_t>(stored++)];
    o.hkl = h;
    o.fobs = fo;
    o.sigf = sig;
    // The modulus goes straight into fcal: A = 3, B = 4 gives 5 and a phase of 53.13 degrees.
    phase_db(a, b, o.fcal, o.phas);
    // The file has no sin(theta)/lambda column, so the cell's prcp must be set before this reader
    // runs.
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
