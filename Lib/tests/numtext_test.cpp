/*
 * Pins the exact text that the number-formatting helpers produce, blanks included, so field width
 * and padding are tested along with the digits. Tables pair an input with its expected text and
 * cover the points where a layout changes. The fixed-width real layouts also get a random check,
 * in which expect_close reads the printed text back and compares it with the value. Some helpers
 * have forms that write into a caller's string, and those results can be padded where the returned
 * text is not.
 */
#include "Lib/numtext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

struct Fixed {
  float x;
  const char* text;
};

TEST(NumText, PrtNum10Layouts) {
  // Decimals give way as the integer part grows, so the width stays ten. The sign matters too:
  // 5.0e8 still prints as an integer, while -1.0e8 already needs the exponent form.
  const std::vector<Fixed> cases = {
      {5.0f, " 5.0000000"},      {-5.0f, " -5.000000"},     {0.125f, " 0.1250000"},
      {123.5f, " 123.50000"},    {-0.5f, "-0.5000000"},     {12345.5f, " 12345.500"},
      {5.0e7f, " 50000000."},    {5.0e8f, " 500000000"},    {-5.0e7f, " -50000000"},
      {2.5e9f, " 2.50E+09 "},    {-1.0e8f, "-1.00E+08 "},
  };
  for (const auto& c : cases) EXPECT_EQ(zlib::prt_num10(c.x), c.text) << c.x;
  // The three-character start value shows that the old length does not limit the result.
  std::string t = "old";
  zlib::prt_num10(t, 1.0f);
  EXPECT_EQ(t, " 1.0000000");
}

TEST(NumText, PrtNum7And6Layouts) {
  // A value that does not fit becomes a blank and stars. The limit depends on the sign: 999999
  // prints, -1.0e5 does not.
  const std::vector<Fixed> seven = {
      {0.5f, "0.50000"},  {-0.05f, "-.05000"}, {-5.0f, " -5.000"}, {12.25f, " 12.250"},
      {999999.0f, "999999."}, {1.0e6f, " ******"}, {-1.0e5f, " ******"}, {1234.5f, " 1234.5"},
  };
  for (const auto& c : seven) EXPECT_EQ(zlib::prt_num7(c.x), c.text) << c.x;
  // Without a decimal point the value is cut, not rounded: 12345.9 gives 12345.
  const std::vector<Fixed> six = {
      {0.25f, "0.2500"}, {12345.9f, " 12345"}, {-1234.0f, " -1234"}, {100000.0f, " *****"},
      {-12345.0f, " *****"}, {5.5f, " 5.500"}, {9999.0f, " 9999."},
  };
  for (const auto& c : six) EXPECT_EQ(zlib::prt_num6(c.x), c.text) << c.x;
}

// The chosen layout never overflows inside its range and keeps the value to
// half a unit of its last decimal (an integer layout truncates: one unit).
void expect_close(const std::string& t, float x) {
  // Stars must be ruled out first, since strtod would read them as 0.
  ASSERT_EQ(t.find('*'), std::string::npos) << x;
  const std::size_t dot = t.find('.');
  // For " 12.250" the dot is at index 3 of 7 characters, which leaves 3 decimals and a tolerance
  // of 0.0005.
  const double tol = dot == std::string::npos
                         ? 1.0
                         : 0.5 * std::pow(10.0, -static_cast<int>(t.size() - dot - 1));
  // The relative term allows for single precision, which dominates for large values.
  EXPECT_LE(std::fabs(std::strtod(t.c_str(), nullptr) - x), tol + 1e-6 * std::fabs(x))
      << "[" << t << "] for " << x;
}

float random_value(std::mt19937& gen, double max_exponent) {
  // Drawing the exponent evenly gives each decade from 0.001 up the same share, so small and large
  // layouts are both reached.
  std::uniform_real_distribution<double> expo(-3.0, max_exponent), sign(-1.0, 1.0);
  return static_cast<float>((sign(gen) < 0 ? -1 : 1) * std::pow(10.0, expo(gen)));
}

TEST(NumText, PrtNumKeepsValueInRange) {
  std::mt19937 gen(4242);
  for (int k = 0; k < 3000; ++k) {
    // The exponent limits keep both signs inside the plain layouts: 10^7.9 is about 7.9e7, below
    // the 1.0e8 where negative values switch to an exponent that expect_close would count as
    // decimals.
    const float x10 = random_value(gen, 7.9);
    const std::string t = zlib::prt_num10(x10);
    ASSERT_EQ(t.size(), 10u);
    expect_close(t, x10);
    const float x7 = random_value(gen, 4.9);
    ASSERT_EQ(zlib::prt_num7(x7).size(), 7u);
    expect_close(zlib::prt_num7(x7), x7);
    const float x6 = random_value(gen, 3.9);
    ASSERT_EQ(zlib::prt_num6(x6).size(), 6u);
    expect_close(zlib::prt_num6(x6), x6);
  }
}

TEST(NumText, Shortreal) {
  struct C {
    double x;
    const char* text;
  };
  // Four characters in all cases. Values too large are clamped (20000 gives 9999, -5000 gives
  // -999), and 0.0004 becomes 0. Rounding depends on the layout: -12.7 gives -13. but -150.7 gives
  // -150.
  const std::vector<C> cases = {
      {0.0004, " 0  "}, {0.0, " 0  "},   {42.0, " 42 "},  {-99.0, "-99 "},  {42.5, "42.5"},
      {20000.0, "9999"}, {1500.7, "1500"}, {150.4, "150."}, {100.0, "100."}, {12.04, "12. "},
      {1.001, "1.  "},   {1.25, "1.25"},  {0.5, ".500"},   {0.001, ".001"},  {-5000.0, "-999"},
      {-150.7, "-150"},  {-12.7, "-13."}, {-5.3, "-5.3"},  {-0.5, "-.50"},   {-0.25, "-.25"},
  };
  for (const auto& c : cases) EXPECT_EQ(zlib::shortreal(c.x), c.text) << c.x;
}

TEST(NumText, Chareal) {
  EXPECT_EQ(zlib::chareal(0.0f), "  0.000000E+00");
  EXPECT_EQ(zlib::chareal(1.5f), "  1.50000");
  EXPECT_EQ(zlib::chareal(-123.25f), "  -123.25");
  EXPECT_EQ(zlib::chareal(1.0e6f), "  0.100000E+07");
  // The form that fills a string pads to 15 characters, even from an empty one.
  std::string t;
  zlib::chareal(t, 1.5f);
  EXPECT_EQ(t, "  1.50000      ");
}

TEST(NumText, IntegersAndLabels) {
  EXPECT_EQ(zlib::char_int(42), "42");
  EXPECT_EQ(zlib::char_int(-7), "-7");
  // Written as a difference because 2147483648 does not fit an int.
  EXPECT_EQ(zlib::char_int(-2147483647 - 1), "-2147483648");
  std::string t;
  zlib::char_int(t, 305);
  EXPECT_EQ(t, "305            ");
  // Here the width precedes the value; five digits in a field of four give stars.
  zlib::char_int(t, 4, 12345);
  EXPECT_EQ(t, "****");
  zlib::char_int(12, 4, t);
  EXPECT_EQ(t, "12  ");
  EXPECT_EQ(zlib::charnum("C", 12), "C 12");
  // The name is cleaned in place as well: leading tab and blank go, text from the exclamation mark
  // on is dropped, and its length of 8 is kept.
  std::string name = "\t O1 ! x", label;
  zlib::charnum(label, name, -3);
  EXPECT_EQ(label, "O1 -3");
  EXPECT_EQ(name, "O1      ");
}

TEST(NumText, TrailingZeros) {
  struct C {
    const char* in;
    const char* right_zero;  // remove_right_zero
    const char* zero_right;  // remove_zero_right
  };
  // The two differ only on integers: remove_right_zero shortens 100 to 10, remove_zero_right
  // leaves it. Both keep the decimal point.
  const std::vector<C> cases = {
      {"10", "10", "10"},       {"100", "10", "100"},       {"1000  ", "10", "1000"},
      {"1.500", "1.5", "1.5"},  {"2.000", "2.", "2."},      {"0.000", "0.", "0."},
      {"12.05", "12.05", "12.05"},
  };
  for (const auto& c : cases) {
    std::string a = c.in, b = c.in;
    zlib::remove_right_zero(a);
    zlib::remove_zero_right(b);
    // Padding to the result's own length ignores trailing blanks but still catches leftover
    // digits.
    EXPECT_EQ(a, std::string(c.right_zero).append(a.size() - std::string(c.right_zero).size(), ' '))
        << c.in;
    EXPECT_EQ(b, std::string(c.zero_right).append(b.size() - std::string(c.zero_right).size(), ' '))
        << c.in;
  }
}

TEST(NumText, NumberDigitsNres) {
  struct C {
    std::vector<int> list;
    int width;
  };
  // The width is one more than the digits of the longest number, and 0 when the list is empty or
  // its values are all equal.
  const std::vector<C> cases = {
      {{}, 0},       {{7}, 0},       {{5, 5, 5}, 0}, {{1, 9}, 2},   {{1, 10}, 3},
      {{3, 99}, 3},  {{100, 1}, 4},  {{-5, -3}, 2},  {{1, 123456}, 7},
  };
  for (const auto& c : cases) EXPECT_EQ(zlib::number_digits_nres(c.list), c.width);
  // The leading count limits the entries read: 2 sees only the equal fours. A count past the end,
  // such as 9, stops at the list's size.
  EXPECT_EQ(zlib::number_digits_nres(2, std::vector<int>{4, 4, 1000}), 0);
  EXPECT_EQ(zlib::number_digits_nres(9, std::vector<int>{4, 10}), 3);
}

TEST(NumText, Packint) {
  std::vector<int> l = {0, 3, 0, 5};
  zlib::packint(l);
  EXPECT_EQ(l, (std::vector<int>{3, 5, 0, 0}));
  std::vector<int> m = {0, 3, 0, 5};
  // Only the first three entries are packed, so the 5 stays in place.
  zlib::packint(3, m);
  EXPECT_EQ(m, (std::vector<int>{3, 0, 0, 5}));
  std::vector<int> n = {1, 2};
  zlib::packint(10, n);
  EXPECT_EQ(n, (std::vector<int>{1, 2}));
}

}  // namespace
