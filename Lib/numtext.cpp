/*
 * Turns numbers into short fixed-width texts and tidies such texts and small integer lists. The
 * prt_num routines walk a ladder of magnitude limits, with the sign counted as one more digit, and
 * hand the value to the first layout that holds it; shortreal and chareal have ladders of their
 * own. The integer and label routines share one digit formatter, and both zero-stripping routines
 * share one loop. The overloads that fill a caller's text wrap the returning ones or the same
 * helpers.
 */
#include "Lib/numtext.h"

#include <algorithm>
#include <cmath>

#include "Lib/fortran_io.h"
#include "Lib/text.h"

namespace zlib {

namespace {

// Column need of a value: its magnitude, times 10 when the sign takes a
// column. Kept in single precision, as the values are.
inline float column_magnitude(float x) {
  // -12.5 counts as 125, so it gets the layout of a three-digit positive number and keeps a column
  // for its minus.
  float a = std::fabs(x);
  if (x < 0.0f) a *= 10.0f;
  return a;
}

// The cast drops the fraction towards zero, and the value must fit a long long; callers test the
// magnitude first.
inline long long truncated(double x) { return static_cast<long long>(x); }

// The integer's digits without blanks ("-42").
std::string int_digits(long long n) {
  // Fourteen columns hold any 32-bit int with its sign, so the asterisks of an overfull field
  // cannot appear for the int arguments passed here.
  std::string s = fio::fmt_i(n, 14);
  charemoveleft(s);
  return std::string(trim_right(s));
}

void strip_right_zeros(std::string& text) {
  const std::size_t n = trimmed_length(text);
  if (n <= 2) return;
  std::size_t last = n;  // 1-based position of the last non-blank
  // The bound n - 2 is what keeps two characters. Zeros become blanks, so the string's length
  // stays the same: "1000" turns into "10" and two blanks.
  for (std::size_t k = 0; k < n - 2 && text[last - 1] == '0'; ++k) {
    text[last - 1] = ' ';
    --last;
  }
}

}  // namespace

std::string prt_num10(float x) {
  // The limits must rise in step with the falling decimals. 12.5 takes the second row, F10.6, but
  // -12.5 counts as 125 and takes F10.5.
  const float a = column_magnitude(x);
  if (a < 10.0f) return fio::fmt_f(x, 10, 7);
  if (a < 100.0f) return fio::fmt_f(x, 10, 6);
  if (a < 1000.0f) return fio::fmt_f(x, 10, 5);
  if (a < 1.0e4f) return fio::fmt_f(x, 10, 4);
  if (a < 1.0e5f) return fio::fmt_f(x, 10, 3);
  if (a < 1.0e6f) return fio::fmt_f(x, 10, 2);
  if (a < 1.0e7f) return fio::fmt_f(x, 10, 1);
  if (a < 1.0e8f) return fio::fmt_f(x, 10, 0);
  if (a < 1.0e9f) return fio::fmt_i(truncated(x), 10);
  // A NaN fails the comparisons above and also ends here. The added blank brings the nine columns
  // up to ten.
  return fio::fmt_e(x, 9, 2, 0, 1) + ' ';
}
void prt_num10(std::string& text, float x) { text = prt_num10(x); }

std::string prt_num7(float x) {
  const float a = column_magnitude(x);
  if (a < 1.0f) return fio::fmt_f(x, 7, 5);
  if (a < 10.0f) return fio::fmt_f(x, 7, 4);
  if (a < 100.0f) return fio::fmt_f(x, 7, 3);
  if (a < 1000.0f) return fio::fmt_f(x, 7, 2);
  if (a < 1.0e4f) return fio::fmt_f(x, 7, 1);
  // With no decimals the point still takes a column, so six digits, or five and a minus, are the
  // most that fit.
  if (a < 1.0e6f) return fio::fmt_f(x, 7, 0);
  return " ******";
}
void prt_num7(std::string& text, float x) { text = prt_num7(x); }

std::string prt_num6(float x) {
  const float a = column_magnitude(x);
  if (a < 1.0f) return fio::fmt_f(x, 6, 4);
  if (a < 10.0f) return fio::fmt_f(x, 6, 3);
  if (a < 100.0f) return fio::fmt_f(x, 6, 2);
  if (a < 1000.0f) return fio::fmt_f(x, 6, 1);
  if (a < 1.0e4f) return fio::fmt_f(x, 6, 0);
  // Dropping the point makes room for a fifth digit, but the fraction is cut and not rounded:
  // 12345.7 gives 12345.
  if (a < 1.0e5f) return fio::fmt_i(truncated(x), 6);
  return " *****";
}
void prt_num6(std::string& text, float x) { text = prt_num6(x); }

std::string shortreal(double x) {
  std::string t;
  const double a = std::fabs(x);
  // The order of the tests matters: tiny values and whole numbers below 100 leave first, and the
  // later rows rely on the earlier limits. Values too large for four columns are held at 9999 or
  // -999. For -0.25 the minus is put before the three columns of .25.
  if (a < 0.001) t = " 0  ";
  else if (a < 100.0 && x == std::trunc(x)) t = fio::fmt_i(truncated(x), 3) + ' ';
  else if (x >= 10000.0) t = "9999";
  else if (x >= 1000.0) t = fio::fmt_i(truncated(x), 4);
  else if (x >= 100.0) t = fio::fmt_f(x, 4, 0);
  else if (x >= 10.0) t = fio::fmt_f(x, 4, 1);
  else if (x >= 1.0) t = fio::fmt_f(x, 4, 2);
  else if (x >= 0.0) t = fio::fmt_f(x, 4, 3);
  else if (x <= -1000.0) t = "-999";
  else if (x <= -100.0) t = fio::fmt_i(truncated(x), 4);
  else if (x <= -10.0) t = fio::fmt_f(x, 4, 0);
  else if (x <= -1.0) t = fio::fmt_f(x, 4, 1);
  else if (x < 0.0) t = "-" + fio::fmt_f(-x, 3, 2);
  else t = fio::fmt_f(x, 4, 1);  // NaN: no row applies
  // The tests below look at fixed positions, so the text must have exactly four characters by now.
  t = fit_width(t, 4);
  // Zeros after the point say nothing in four columns.
  if (t.compare(2, 2, ".0") == 0) t.replace(2, 2, ". ");
  if (t.compare(1, 3, ".00") == 0) t.replace(1, 3, ".  ");
  if (t.compare(0, 4, ".000") == 0) t.replace(0, 4, ".   ");
  return t;
}
void shortreal(std::string& text, double x) { text = shortreal(x); }

std::string chareal(float x) {
  const float a = std::fabs(x);
  std::string s;
  // Both ranges leave out their outer limits, so 0, 0.001 and 99999 go to the exponent form, as
  // does NaN.
  if (a >= 100.0f && a < 99999.0f) s = fio::fmt_f(x, 9, 2);
  else if (a > 0.001f && a < 100.0f) s = fio::fmt_f(x, 9, 5);
  else s = fio::fmt_e(x, 14, 6);
  return std::string(trim_right(s));
}
void chareal(std::string& text, float x) { text = fit_width(chareal(x), 15); }

std::string char_int(int n) { return int_digits(n); }
void char_int(std::string& text, int n) { text = fit_width(int_digits(n), 15); }
void char_int(std::string& text, int length, int n) {
  // A zero or negative length counts as no columns and gives an empty text.
  const std::size_t w = length > 0 ? static_cast<std::size_t>(length) : 0;
  const std::string d = int_digits(n);
  text = d.size() <= w ? fit_width(d, w) : std::string(w, '*');
}
void char_int(int n, int length, std::string& text) { char_int(text, length, n); }

std::string charnum(std::string_view name, int n) {
  std::string nm(name);
  charemoveleft(nm);
  std::string label(trim_right(nm));
  label += ' ';
  label += int_digits(n);
  return label;
}
void charnum(std::string& label, std::string& name, int n) {
  charemoveleft(name);
  label = charnum(name, n);
}

void remove_right_zero(std::string& text) { strip_right_zeros(text); }

void remove_zero_right(std::string& text) {
  if (text.find('.') != std::string::npos) strip_right_zeros(text);
}

int number_digits_nres(int n, const std::vector<int>& list) {
  const std::size_t cnt =
      n > 0 ? std::min(static_cast<std::size_t>(n), list.size()) : std::size_t{0};
  if (cnt <= 1) return 0;
  const auto first = list.begin();
  const auto last = first + static_cast<std::ptrdiff_t>(cnt);
  // Equal values need no column, so the answer is 0 before any digits are counted.
  if (std::all_of(first, last, [&](int v) { return v == *first; })) return 0;
  // The floor of 2 keeps m positive, so a largest value of zero or below still counts one digit.
  // For 5, 120 and 37 the largest has 3 digits and the result is 4.
  long long m = std::max(*std::max_element(first, last), 2);
  int digits = 0;
  for (; m > 0; m /= 10) ++digits;
  return digits + 1;
}
int number_digits_nres(const std::vector<int>& list) {
  return number_digits_nres(static_cast<int>(std::min<std::size_t>(list.size(), 0x7fffffff)), list);
}

void packint(int n, std::vector<int>& list) {
  const std::size_t cnt =
      n > 0 ? std::min(static_cast<std::size_t>(n), list.size()) : std::size_t{0};
  std::size_t out = 0;
  // out cannot pass i, so no unread entry is overwritten. With n = 3 the list 0, 4, 0, 7 becomes
  // 4, 0, 0, 7; the fourth entry is outside the count.
  for (std::size_t i = 0; i < cnt; ++i)
    if (list[i] != 0) list[out++] = list[i];
  std::fill(list.begin() + static_cast<std::ptrdiff_t>(out),
            list.begin() + static_cast<std::ptrdiff_t>(cnt), 0);
}
void packint(std::vector<int>& list) {
  packint(static_cast<int>(std::min<std::size_t>(list.size(), 0x7fffffff)), list);
}

}  // namespace zlib
