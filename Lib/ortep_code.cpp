/*
 * Reads the digit form of a symmetry code and rewrites it in one spelling for comparison.
 * canonical_ortep_code trims the text, expands a bare operator number or rebuilds the code from
 * read_ortep_digits; copy_code then empties the identity, and is_identity_code tests for that
 * empty result.
 */
#include "Lib/ortep_code.h"

namespace zlib {

namespace {

bool digit_or_blank(char c) { return c == ' ' || (c >= '0' && c <= '9'); }

int digit_value(char c) { return c == ' ' ? 0 : c - '0'; }

}  // namespace

bool read_ortep_digits(std::string_view code, OrtepDigits& d) {
  char c[5] = {' ', ' ', ' ', ' ', ' '};
  for (size_t k = 0; k < 5 && k < code.size(); ++k) c[k] = code[k];
  // Checking comes before d is written, so a failed read leaves the caller's digits untouched.
  for (char ch : c)
    if (!digit_or_blank(ch)) return false;
  for (int k = 0; k < 3; ++k) {
    const int v = digit_value(c[k]);
    d.shift[static_cast<size_t>(k)] = v > 0 ? v - 5 : 0;
  }
  // Blanks in the number are skipped, as a Fortran I2 field reads them.
  d.number = 0;
  for (int k = 3; k < 5; ++k)
    if (c[k] != ' ') d.number = 10 * d.number + digit_value(c[k]);
  return true;
}

std::string canonical_ortep_code(std::string_view code) {
  const size_t b = code.find_first_not_of(' ');
  if (b == std::string_view::npos) return std::string();
  code = code.substr(b, code.find_last_not_of(' ') - b + 1);
  if (code.size() <= 2) {
    const bool number = code.find_first_not_of("0123456789") == std::string_view::npos;
    // Signed numbers and zeros leave here, before padding could turn them into a different code.
    if (!number || code.find_first_not_of('0') == std::string_view::npos) return std::string(code);
    return std::string("555") + (code.size() == 1 ? "0" : "") + std::string(code);
  }
  OrtepDigits d;
  if (!read_ortep_digits(code, d)) return std::string(code);
  std::string c;
  // This reverses the d - 5 mapping: shift -1 gives '4', and no shift gives '5'.
  for (int s : d.shift) c += static_cast<char>('5' + s);
  c += static_cast<char>('0' + d.number / 10);
  c += static_cast<char>('0' + d.number % 10);
  if (code.size() > 5) c += code.substr(5);
  return c;
}

bool is_identity_code(std::string_view code) { return copy_code(code).empty(); }

std::string copy_code(std::string_view code) {
  std::string c = canonical_ortep_code(code);
  // The whole text must match, so a suffixed code such as "55501+C" is kept.
  if (c == "55501") c.clear();
  return c;
}

}  // namespace zlib
