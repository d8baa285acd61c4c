// Checks on numbers read from input files and commands.
#include "core/input_checks.h"

#include <cmath>
#include <sys/stat.h>

#include "Lib/fortran_io.h"
#include "core/errors.h"

namespace zerna {

namespace {

std::string number_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  return fio::free_item(v);
}

std::string trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  const size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

[[noreturn]] void refuse(ZernaState& st, double v, const std::string& allowed, const NumberSource& where,
                         const std::string& field) {
  std::string place = "file: " + trimmed(where.file);
  if (where.line > 0) place += "   line " + std::to_string(where.line);
  if (!trimmed(where.text).empty()) place += " : " + trimmed(where.text);
  errorw(st, 0, "IMPOSSIBLE VALUE " + number_text(v) + " OF " + field, place, "expecting " + allowed);
}

}  // namespace

bool is_directory(const std::string& path) {
  struct stat s {};
  return !path.empty() && ::stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

bool number_within(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

void check_number(ZernaState& st, double v, double lo, double hi, const NumberSource& where,
                  const std::string& field) {
  if (number_within(v, lo, hi)) return;
  refuse(st, v, "a finite number from " + number_text(lo) + " to " + number_text(hi), where, field);
}

void check_positive(ZernaState& st, double v, double hi, const NumberSource& where, const std::string& field) {
  if (std::isfinite(v) && v > 0.0 && v <= hi) return;
  refuse(st, v, "a finite number above 0 and up to " + number_text(hi), where, field);
}

}  // namespace zerna
