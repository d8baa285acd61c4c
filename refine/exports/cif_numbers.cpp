// CIF parenthesis notation of values with standard uncertainties.
#include "exports/cif_numbers.h"

#include <cmath>

#include "Lib/fortran_io.h"
#include "Lib/text.h"

namespace zerna {

namespace {

bool integral(float v) { return v == std::trunc(v); }

std::string left(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

std::string rtrim(const std::string& s) {
  const size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

// ")" after the last non-blank character, then the blanks inside removed
// (the first character stays even when it is a blank).
std::string close_paren(std::string s) {
  s = rtrim(s) + ")";
  zlib::blankremove(s);
  return rtrim(s);
}

// The 20-character cap holds whatever the caller asks for, and a negative length gives an empty
// string.
std::string cut(std::string s, int length) {
  const size_t n = static_cast<size_t>(std::max(0, std::min(length, 20)));
  if (s.size() > n) s.resize(n);
  return s;
}

}  // namespace

// nn2 is both input and output: each path overwrites it with a width, so a caller formatting
// several values must set the decimals again before every call.
std::string sig_cif_nn12(float value, float su_in, int nn1, int& nn2, int length) {
  const float su = std::fabs(su_in);
  std::string s;
  auto no_su = [&]() {
    if (nn1 + nn2 == 0) {
      nn2 = 9;
      return fio::fmt_f(value, 9, 4);
    }
    // At most seven decimals; the width grows from nn1, so nn1 = 3 and nn2 = 5 print as F8.5.
    nn2 = std::min(nn2, 7);
    const int w = std::max(nn1 + nn2, 1);
    const std::string t = fio::fmt_f(value, w, nn2);
    nn2 = nn1 + nn2;
    return t;
  };
  if (su == 0.0f && integral(value)) {
    nn2 = length;
    return cut(left(fio::fmt_f(value, 11, 0)), length);
  }
  if (su == 0.0f) return cut(rtrim(no_su()), length);
  if (su >= 1.0f) {
    s = fio::fmt_f(value, 6, 0) + "(" + fio::fmt_i(std::lround(su), 5);
    nn2 = nn1 + 4;
    return cut(close_paren(s), length);
  }
  int k = 0;
  float scaled = 0.0f;
  // No break here: when two powers fit the window, the larger wins. An s.u. of 0.018 fits as 1.8
  // and as 18, and is printed as 18 with three decimals; 0.0195 fits only as 1.95 and becomes 2
  // with two.
  for (int j = 1; j <= 9; ++j) {
    const float t = su * std::pow(10.0f, static_cast<float>(j));
    if (t >= 1.5000010f && t < 19.49999f) {
      k = j;
      scaled = t;
    }
  }
  // An s.u. too small for nine decimals: the value alone.
  if (k == 0) return cut(rtrim(no_su()), length);
  const int w = nn1 + k;
  s = fio::fmt_f(value, w, k) + "(" + fio::fmt_i(std::lround(scaled), 2);
  nn2 = w + 4;
  return cut(close_paren(s), length);
}

std::string sig_cif(float value, float su_in, int& ndig, int length) {
  const float su = std::fabs(su_in);
  if (su == 0.0f && integral(value)) return cut(rtrim(left(fio::fmt_f(value, 11, 0))), length);
  if (su == 0.0f) {
    if (ndig == 0) return cut(rtrim(fio::fmt_f(value, 9, 4)), length);
    ndig = std::min(ndig, 6);
    return cut(rtrim(fio::fmt_f(value, ndig + 3, ndig)), length);
  }
  std::string s;
  // Adding a half and truncating rounds correctly only because su is already non-negative.
  auto scaled = [](float x) { return static_cast<long long>(x + 0.5f); };
  if (su >= 1.0f) {
    s = fio::fmt_f(value, 6, 0);
    // With no decimals the sixth character is the decimal point; the parenthesis replaces it, so
    // 12 with s.u. 3 becomes 12(3).
    s[5] = '(';
    s += fio::fmt_i(scaled(su), 5);
  } else {
    struct Row {
      float lo;
      int w, d;
      float mult;
    };
    static const Row rows[] = {{0.2f, 6, 1, 10.0f},      {0.02f, 7, 2, 100.0f},   {0.002f, 8, 3, 1e3f},
                               {0.0002f, 8, 4, 1e4f},    {0.00002f, 9, 5, 1e5f}, {0.000002f, 10, 6, 1e6f},
                               {0.0f, 9, 6, 1e5f}};
    // Rows run from large to small s.u. and the first match decides: 0.012 passes 0.2 and 0.02,
    // stops at 0.002, and gives three decimals with (12).
    for (const Row& r : rows)
      if (su >= r.lo) {
        s = fio::fmt_f(value, r.w, r.d) + "(" + fio::fmt_i(scaled(su * r.mult), 2);
        break;
      }
  }
  s = close_paren(s);
  // Taken before the cut, so ndig can exceed the length of the returned text.
  ndig = static_cast<int>(s.size()) + 1;
  return cut(s, length);
}

}  // namespace zerna
