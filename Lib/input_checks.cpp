// Checks on numbers read from input files and answers.
#include "Lib/input_checks.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstring>
#include <sys/stat.h>

#include "Lib/fortran_io.h"

namespace zlib {

namespace {

// Strips blanks only, so tabs stay. An all-blank text returns early, because substr from npos
// would throw.
std::string trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  const size_t e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// The characters that hold a word together when first_nonfinite_line widens a hit. Letters and "_"
// belong to it so that "nan" inside a longer name is compared as part of the whole name; blanks,
// commas and line ends stop the word.
bool number_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '+' ||
         c == '-' || c == '(' || c == ')' || c == '_';
}

}  // namespace

// NaN and the infinities are spelled out here, so free_item receives finite values only.
std::string number_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  return fio::free_item(v);
}

// Both bounds are allowed values. The isfinite test still matters when a bound is itself infinite,
// since an infinite v would then pass the comparisons.
bool number_within(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

std::string place_text(const NumberSource& where) {
  std::string place = "file: " + trimmed(where.file);
  if (where.line > 0) place += "   line " + std::to_string(where.line);
  if (!trimmed(where.text).empty()) place += " : " + trimmed(where.text);
  return place;
}

// The text of the source is passed empty, so that the atom and the counts follow directly after
// the line number.
ShortLine short_population_line(const std::string& file, int line, const std::string& atom, int held,
                                int needed) {
  return ShortLine{"SHORT POPULATION LINE: THE MISSING VALUES ARE READ AS 0",
                   place_text(NumberSource{file, line, ""}) + " : atom " + trimmed(atom) + " : " +
                       std::to_string(held) + " of the " + std::to_string(needed) + " values its level needs"};
}

// As in the other checks that return an optional, nullopt means accepted. The size is taken
// untrimmed, so blanks count, and a name of exactly limit characters passes.
std::optional<Refusal> name_length_refusal(const std::string& name, size_t limit, const std::string& where,
                                           const std::string& line) {
  if (name.size() <= limit) return std::nullopt;
  return Refusal{"FILE NAME TOO LONG : " + std::to_string(name.size()) + " characters, at most " +
                     std::to_string(limit) + " (" + where + ")",
                 name, line};
}

Refusal refusal(double v, const std::string& allowed, const NumberSource& where, const std::string& field) {
  return Refusal{"IMPOSSIBLE VALUE " + number_text(v) + " OF " + field, place_text(where), "expecting " + allowed};
}

std::optional<Refusal> number_refusal(double v, double lo, double hi, const NumberSource& where,
                                      const std::string& field) {
  if (number_within(v, lo, hi)) return std::nullopt;
  return refusal(v, "a finite number from " + number_text(lo) + " to " + number_text(hi), where, field);
}

// Separate from number_refusal because the lower bound is excluded: 0 is refused here, while hi
// itself is accepted.
std::optional<Refusal> positive_refusal(double v, double hi, const NumberSource& where, const std::string& field) {
  if (std::isfinite(v) && v > 0.0 && v <= hi) return std::nullopt;
  return refusal(v, "a finite number above 0 and up to " + number_text(hi), where, field);
}

// g is the squared volume of a cell with these angles and unit edges. Three angles of 90 give 1;
// three of 120 give 1 - 0.75 - 0.25 = 0, a flat cell, though each angle is valid alone. The small
// threshold also turns down nearly flat cells, where rounding could leave g just above 0.
bool cell_angles_possible(double alpha, double beta, double gamma) {
  const double deg = 3.14159265358979323846 / 180.0;
  const double ca = std::cos(alpha * deg), cb = std::cos(beta * deg), cg = std::cos(gamma * deg);
  const double g = 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg;
  return g > 1.0e-6;
}

// Returns the first problem found, in the order edges, angles, wavelength, then the three angles
// together. cell holds a, b, c and then the angles in degrees.
std::optional<Refusal> cell_refusal(const double cell[6], double wavelength, const NumberSource& where) {
  static const char* const kNames[6] = {"CELL EDGE a",      "CELL EDGE b",     "CELL EDGE c",
                                        "CELL ANGLE alpha", "CELL ANGLE beta", "CELL ANGLE gamma"};
  for (int k = 0; k < 3; ++k)
    if (auto r = positive_refusal(cell[k], kLargestCell, where, kNames[k])) return r;
  // Written as a negated range so that NaN, which fails every comparison, is refused too.
  for (int k = 3; k < 6; ++k)
    if (!(cell[k] > 0.0 && cell[k] < 180.0))
      return refusal(cell[k], "a finite number above 0 and below 180", where, kNames[k]);
  if (auto r = positive_refusal(wavelength, kLargestWavelength, where, "WAVELENGTH")) return r;
  // Comes after the single-angle checks, so this message appears only when each angle is in range
  // and their combination is at fault.
  if (!cell_angles_possible(cell[3], cell[4], cell[5]))
    return Refusal{"IMPOSSIBLE CELL ANGLES alpha beta gamma : NO CELL HAS THESE ANGLES", place_text(where),
                   "expecting angles whose metric is positive definite"};
  return std::nullopt;
}

std::optional<Refusal> electrons_refusal(double electrons, int z, const NumberSource& where,
                                         const std::string& field) {
  // Without a positive atomic number there is no limit to compare with, so the value passes
  // unchecked.
  if (z <= 0) return std::nullopt;
  const int most = z + kMostExtraElectrons;
  // Populations are sums of 32-bit reals.
  if (std::isfinite(electrons) && electrons <= most + 1.0e-3) return std::nullopt;
  return refusal(electrons,
                 "at most " + std::to_string(most) + " electrons for an element of Z = " + std::to_string(z) +
                     " (Z and at most " + std::to_string(kMostExtraElectrons) + " more for an anion)",
                 where, field);
}

// stat follows symbolic links, so a link to a folder counts as one. An empty path or a failed stat
// gives false.
bool is_directory(const std::string& path) {
  struct stat s {};
  return !path.empty() && ::stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

// True for what exists but is neither folder nor regular file, such as a device or a pipe; a
// missing path gives false.
bool is_special_file(const std::string& path) {
  struct stat s {};
  return !path.empty() && ::stat(path.c_str(), &s) == 0 && !S_ISDIR(s.st_mode) && !S_ISREG(s.st_mode);
}

// The whole word must match, in any letter case and with at most one leading sign: "-Inf" and
// "NaN(0x1)" do, "nano" does not.
bool nonfinite_word(const std::string& word) {
  std::string w;
  for (char c : word) w += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (!w.empty() && (w[0] == '+' || w[0] == '-')) w.erase(0, 1);
  // "nan(...)" of some C libraries.
  const size_t paren = w.find('(');
  // A "(" was found, so w is not empty and back() is valid.
  if (paren != std::string::npos && w.back() == ')') w.resize(paren);
  return w == "nan" || w == "inf" || w == "infinity";
}

namespace {

// A number that shows its decimal point or an exponent ("2.5", "1e-3",
// "3.D0"), so that a comma next to it cannot be its decimal mark.
bool real_with_point(std::string_view w) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (size_t k = 0; k < w.size(); ++k) {
    const char c = w[k];
    if (c == '.') return true;
    const bool mark = c == 'e' || c == 'E' || c == 'd' || c == 'D';
    // The letter counts as an exponent only after a digit or point and before a digit or sign, so
    // the "e" of a name like "Fe2" does not make it a number.
    if (mark && k > 0 && (digit(w[k - 1]) || w[k - 1] == '.') && k + 1 < w.size() &&
        (digit(w[k + 1]) || w[k + 1] == '+' || w[k + 1] == '-'))
      return true;
  }
  return false;
}

// The comma at `k` of the word stands between two numbers that each have
// their decimal point: "-2.5,2.5" is a list of two, not one number.
bool separates_reals(std::string_view w, size_t k) {
  // Needs k >= 1, which the loop in decimal_comma ensures. Only the pieces up to the neighbouring
  // commas are compared, so each comma of a longer list is judged by itself.
  const size_t before = w.rfind(',', k - 1);
  const size_t from = before == std::string_view::npos ? 0 : before + 1;
  const size_t after = w.find(',', k + 1);
  const std::string_view left = w.substr(from, k - from);
  const std::string_view right = w.substr(k + 1, after == std::string_view::npos ? std::string_view::npos : after - k - 1);
  return real_with_point(left) && real_with_point(right);
}

}  // namespace

// Reports the first suspicious word before any "!". For "CELL 5,43 10.0" the result is field 2,
// word "5,43", meant "5.43". Fields are blank-separated words counted from 1, so a comma does not
// start a new one. An empty word in the result means nothing was found.
DecimalComma decimal_comma(std::string_view text) {
  DecimalComma d;
  const size_t bang = text.find('!');
  if (bang != std::string_view::npos) text = text.substr(0, bang);
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\0'; };
  size_t p = 0;
  int field = 0;
  while (p < text.size()) {
    while (p < text.size() && blank(text[p])) ++p;
    if (p >= text.size()) break;
    size_t e = p;
    while (e < text.size() && !blank(text[e])) ++e;
    ++field;
    const std::string_view w = text.substr(p, e - p);
    bool hit = false;
    std::string meant(w);
    // Starts at 1 and stops before the last character, so both neighbours of the comma exist.
    for (size_t k = 1; k + 1 < w.size(); ++k)
      if (w[k] == ',' && digit(w[k - 1]) && digit(w[k + 1]) && !separates_reals(w, k)) {
        meant[k] = '.';
        hit = true;
      }
    if (hit) {
      d.word = std::string(w);
      d.field = field;
      d.meant = meant;
      return d;
    }
    p = e;
  }
  return d;
}

namespace {

// Nothing but the letters, digits and signs of a symmetry card.
bool card_like(std::string_view text) {
  bool letter = false;
  for (char c : text) {
    if (c == '!') break;
    const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (u == 'X' || u == 'Y' || u == 'Z') letter = true;
    else if (!std::isdigit(static_cast<unsigned char>(c)) && !std::strchr("+-/.,' \"\t\r", c)) return false;
  }
  return letter;
}

}  // namespace

// Returns a 1-based line number, 0 when no line is hit.
size_t first_decimal_comma_line(const std::vector<std::string>& lines, DecimalComma& d) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    const size_t b = l.find_first_not_of(" \t");
    if (b != std::string::npos && l.size() >= b + 4) {
      std::string key = l.substr(b, 4);
      for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // Lines from STOP on are not examined; only the first four characters after the indent are
      // compared, in any case.
      if (key == "STOP") return 0;
    }
    if (l.find(',') == std::string::npos || card_like(l)) continue;
    d = decimal_comma(l);
    if (!d.word.empty()) return i + 1;
  }
  d = DecimalComma{};
  return 0;
}

Refusal decimal_comma_refusal(const DecimalComma& d, const NumberSource& where) {
  return Refusal{"DECIMAL COMMA IN FIELD " + std::to_string(d.field) + " \"" + d.word + "\"", place_text(where),
                 "decimal comma: write " + d.meant + " (a comma separates numbers)"};
}

// Returns the 1-based number of the first line with a non-finite word, 0 when there is none.
size_t first_nonfinite_line(const std::string& text) {
  // Every such word holds an "n": only the words around one are looked at
  // (memchr runs over the rest of a large grid file).
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  while (p < end) {
    const char* lo = static_cast<const char*>(std::memchr(p, 'n', static_cast<size_t>(end - p)));
    const char* up = static_cast<const char*>(std::memchr(p, 'N', static_cast<size_t>(end - p)));
    const char* hit = !lo ? up : !up ? lo : std::min(lo, up);
    if (!hit) break;
    // The hit may lie inside the word, as in "Infinity" or "1.0-Infinity", so the word is widened
    // to both sides.
    const char* b = hit;
    while (b > begin && number_char(b[-1])) --b;
    const char* e = hit;
    while (e < end && number_char(*e)) ++e;
    // Fixed-width fields may run into each other ("1.0-Infinity"): the
    // words are also tried from each sign on.
    const std::string word(b, e);
    bool bad = nonfinite_word(word);
    // Position 0 was covered by the whole word. In "1.0-Infinity" the sign at index 3 gives
    // "-Infinity", which matches.
    for (size_t s = 1; !bad && s < word.size(); ++s)
      bad = (word[s] == '-' || word[s] == '+') && nonfinite_word(word.substr(s));
    if (bad) return 1 + static_cast<size_t>(std::count(begin, b, '\n'));
    // e lies beyond the hit, since "n" is itself a word character, so the loop always advances.
    p = e;
  }
  return 0;
}

}  // namespace zlib
