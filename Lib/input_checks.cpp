// Checks on numbers read from input files and answers.
#include "Lib/input_checks.h"

#include <cmath>
#include <sys/stat.h>

#include "Lib/fortran_io.h"

namespace zlib {

namespace {

std::string trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  const size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

bool number_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '+' ||
         c == '-' || c == '(' || c == ')' || c == '_';
}

}  // namespace

std::string number_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  return fio::free_item(v);
}

bool number_within(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

std::string place_text(const NumberSource& where) {
  std::string place = "file: " + trimmed(where.file);
  if (where.line > 0) place += "   line " + std::to_string(where.line);
  if (!trimmed(where.text).empty()) place += " : " + trimmed(where.text);
  return place;
}

Refusal refusal(double v, const std::string& allowed, const NumberSource& where, const std::string& field) {
  return Refusal{"IMPOSSIBLE VALUE " + number_text(v) + " OF " + field, place_text(where), "expecting " + allowed};
}

std::optional<Refusal> number_refusal(double v, double lo, double hi, const NumberSource& where,
                                      const std::string& field) {
  if (number_within(v, lo, hi)) return std::nullopt;
  return refusal(v, "a finite number from " + number_text(lo) + " to " + number_text(hi), where, field);
}

std::optional<Refusal> positive_refusal(double v, double hi, const NumberSource& where, const std::string& field) {
  if (std::isfinite(v) && v > 0.0 && v <= hi) return std::nullopt;
  return refusal(v, "a finite number above 0 and up to " + number_text(hi), where, field);
}

bool cell_angles_possible(double alpha, double beta, double gamma) {
  const double deg = 3.14159265358979323846 / 180.0;
  const double ca = std::cos(alpha * deg), cb = std::cos(beta * deg), cg = std::cos(gamma * deg);
  const double g = 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg;
  return g > 1.0e-6;
}

bool is_directory(const std::string& path) {
  struct stat s {};
  return !path.empty() && ::stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

bool nonfinite_word(const std::string& word) {
  std::string w;
  for (char c : word) w += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (!w.empty() && (w[0] == '+' || w[0] == '-')) w.erase(0, 1);
  // "nan(...)" of some C libraries.
  const size_t paren = w.find('(');
  if (paren != std::string::npos && w.back() == ')') w.resize(paren);
  return w == "nan" || w == "inf" || w == "infinity";
}

size_t first_nonfinite_line(const std::string& text) {
  size_t line = 1;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      ++i;
      continue;
    }
    if (!number_char(c)) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < text.size() && number_char(text[j])) ++j;
    // Fixed-width fields may run into each other ("1.0-Infinity"): the
    // words are also tried from each sign on.
    const std::string word = text.substr(i, j - i);
    if (nonfinite_word(word)) return line;
    for (size_t s = 1; s < word.size(); ++s)
      if ((word[s] == '-' || word[s] == '+') && nonfinite_word(word.substr(s))) return line;
    i = j;
  }
  return 0;
}

}  // namespace zlib
