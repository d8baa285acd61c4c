#include "Lib/ortep_code.h"

namespace zlib {

namespace {

bool digit_or_blank(char c) { return c == ' ' || (c >= '0' && c <= '9'); }

int digit_value(char c) { return c == ' ' ? 0 : c - '0'; }

}  // namespace

bool read_ortep_digits(std::string_view code, OrtepDigits& d) {
  char c[5] = {' ', ' ', ' ', ' ', ' '};
  for (size_t k = 0; k < 5 && k < code.size(); ++k) c[k] = code[k];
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

}  // namespace zlib
