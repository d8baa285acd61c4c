// Tests of the Fortran-style formatted I/O module. The expected output
// strings of the single-descriptor tables were produced by gfortran 12.2
// (libgfortran) writing the same values with the same formats.
#include "Lib/fortran_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

template <class T>
struct OutCase {
  const char* format;
  T value;
  const char* expected;
};

// Ties round to even from the exact binary value, overflow asterisks, signed
// zeros, dropped leading zeros, 1P scaling, 3-digit and Ee exponents, G
// switching between its F and E forms, infinities and NaN.
const OutCase<double> kRealCases[] = {
    {"(F5.2)", 0.125, " 0.12"},
    {"(F5.2)", 0.375, " 0.38"},
    {"(F5.2)", -0.125, "-0.12"},
    {"(F5.2)", 0.015, " 0.01"},
    {"(F5.2)", -0.005, "-0.01"},
    {"(F5.2)", 0.005, " 0.01"},
    {"(F5.2)", 9.995, " 9.99"},
    {"(F5.2)", 99.995, "*****"},
    {"(F5.2)", 999.995, "*****"},
    {"(F4.1)", 0.15, " 0.1"},
    {"(F4.1)", 0.25, " 0.2"},
    {"(F4.1)", 0.35, " 0.3"},
    {"(F4.1)", -0.05, "-0.1"},
    {"(F4.1)", 0.05, " 0.1"},
    {"(F4.0)", 2.5, "  2."},
    {"(F4.0)", 3.5, "  4."},
    {"(F4.0)", 0.5, "  0."},
    {"(F4.0)", 1.5, "  2."},
    {"(F4.0)", -0.5, " -0."},
    {"(F4.0)", -2.5, " -2."},
    {"(F4.0)", 9999.0, "****"},
    {"(F4.0)", 999.5, "****"},
    {"(F6.3)", -0.0001, "-0.000"},
    {"(F6.3)", -0.0, "-0.000"},
    {"(F6.3)", 0.0, " 0.000"},
    {"(F6.3)", 0.0004, " 0.000"},
    {"(F6.3)", 0.0005, " 0.001"},
    {"(F6.3)", 0.0015, " 0.002"},
    {"(F6.3)", 1.2345, " 1.234"},
    {"(F6.3)", -1.2345, "-1.234"},
    {"(F6.3)", 12.3456, "12.346"},
    {"(F6.3)", 99.9999, "******"},
    {"(F6.3)", -9.9999, "******"},
    {"(F6.3)", -99.9999, "******"},
    {"(F4.3)", 0.123, ".123"},
    {"(F4.3)", -0.123, "****"},
    {"(F4.3)", 0.9999, "****"},
    {"(F4.3)", 0.99949, ".999"},
    {"(F5.3)", -0.123, "-.123"},
    {"(F5.3)", 0.123, "0.123"},
    {"(F3.3)", 0.123, "***"},
    {"(F2.0)", 0.1, "0."},
    {"(F2.0)", -0.1, "**"},
    {"(F2.0)", 0.4, "0."},
    {"(F2.0)", 0.6, "1."},
    {"(F1.0)", 0.1, "*"},
    {"(F10.7)", 5.0, " 5.0000000"},
    {"(F10.7)", -5.0, "-5.0000000"},
    {"(F10.7)", 3.14159265358979, " 3.1415927"},
    {"(F10.0)", 5.0e8, "500000000."},
    {"(F10.0)", 123456789.5, "123456790."},
    {"(F10.0)", -12345678.5, "-12345678."},
    {"(F12.6)", 1.0e10, "************"},
    {"(F12.6)", -1.0e-10, "   -0.000000"},
    {"(F12.6)", 0.1, "    0.100000"},
    {"(F12.6)", 0.3, "    0.300000"},
    {"(F12.6)", 2.0/3.0, "    0.666667"},
    {"(F9.3)", 1.0e300, "*********"},
    {"(F9.3)", 12345.6785, "12345.678"},
    {"(F7.3)", 0.5, "  0.500"},
    {"(F7.3)", -0.25, " -0.250"},
    {"(F7.3)", 999.9995, "*******"},
    {"(F7.3)", -99.9995, "-99.999"},
    {"(F8.5)", 0.123456, " 0.12346"},
    {"(F8.5)", -1.5, "-1.50000"},
    {"(F0.3)", 0.5, ".500"},
    {"(F0.3)", -0.5, "-.500"},
    {"(F0.3)", 123.4567, "123.457"},
    {"(F0.3)", 0.0, ".000"},
    {"(F0.0)", 0.0, "0."},
    {"(F0.0)", 12.5, "12."},
    {"(F0.0)", 13.5, "14."},
    {"(1PF8.3)", 1.2345, "  12.345"},
    {"(-1PF8.3)", 1.2345, "   0.123"},
    {"(2PF10.3)", 0.0123456, "     1.235"},
    {"(-3PF8.1)", 1234.5678, "     1.2"},
    {"(E12.4)", 0.125, "  0.1250E+00"},
    {"(E12.4)", 1234.5678, "  0.1235E+04"},
    {"(E12.4)", -1234.5678, " -0.1235E+04"},
    {"(E12.4)", 0.0, "  0.0000E+00"},
    {"(E12.4)", -0.0, " -0.0000E+00"},
    {"(E12.4)", 1.0, "  0.1000E+01"},
    {"(E12.4)", 9.99995, "  0.1000E+02"},
    {"(E12.4)", 9.99994, "  0.1000E+02"},
    {"(E12.4)", 1.0e-5, "  0.1000E-04"},
    {"(E10.2)", 0.125, "  0.12E+00"},
    {"(E10.2)", 1.0e100, " 0.10E+101"},
    {"(E10.2)", 1.0e-100, "  0.10E-99"},
    {"(E10.2)", -1.0e100, " -.10E+101"},
    {"(E10.2)", 1.0e99, " 0.10E+100"},
    {"(E10.2)", 9.96e99, " 0.10E+101"},
    {"(E10.2)", 1.0e-99, "  0.10E-98"},
    {"(E10.2)", 1.0e-300, " 0.10E-299"},
    {"(E8.2)", 0.125, "0.12E+00"},
    {"(E8.2)", -0.125, "-.12E+00"},
    {"(E8.2)", 1.0e-100, "0.10E-99"},
    {"(E7.2)", 0.125, ".12E+00"},
    {"(E6.2)", 0.125, "******"},
    {"(E10.2E3)", 1.0e-100, " 0.10E-099"},
    {"(E10.2E3)", 1.0e5, " 0.10E+006"},
    {"(E12.4E1)", 1234.5678, "   0.1235E+4"},
    {"(E12.4E1)", 1.0e12, "************"},
    {"(E12.3E4)", 1.0e12, " 0.100E+0013"},
    {"(E14.6)", 0.0, "  0.000000E+00"},
    {"(E14.6)", 1.0e-10, "  0.100000E-09"},
    {"(E14.6)", 123456.75, "  0.123457E+06"},
    {"(E14.6)", -0.0001234565, " -0.123457E-03"},
    {"(1PE9.2)", 0.0, " 0.00E+00"},
    {"(1PE9.2)", 0.0123, " 1.23E-02"},
    {"(1PE9.2)", -0.0123, "-1.23E-02"},
    {"(1PE9.2)", 1.0e10, " 1.00E+10"},
    {"(1PE9.2)", 1.0e100, " 1.0E+100"},
    {"(1PE9.2)", 9.995, " 9.99E+00"},
    {"(1PE9.2)", -9.995, "-9.99E+00"},
    {"(1PE9.2)", 1.0e-100, " 1.0E-100"},
    {"(1PE9.2)", 1.0, " 1.00E+00"},
    {"(1PE12.4)", 1234.5678, "  1.2346E+03"},
    {"(1PE12.4)", -0.000123456, " -1.2346E-04"},
    {"(2PE12.4)", 1234.5678, "  12.346E+02"},
    {"(-2PE12.4)", 1234.5678, "  0.0012E+06"},
    {"(1PE8.2)", -0.125, "********"},
    {"(D12.4)", 1234.5678, "  0.1235D+04"},
    {"(D12.4)", 0.0, "  0.0000D+00"},
    {"(D10.2)", 1.0e100, " 0.10D+101"},
    // A three-digit exponent keeps its letter in the same width: a spare
    // leading blank, the leading zero, then the last mantissa digit make
    // room; a blank Fortran leaves before the number stays.
    {"(E9.1)", 1.0e300, " 0.1E+301"},
    {"(E8.2)", -1.0e100, "-.1E+101"},
    {"(E9.2)", -1.0e100, "-.10E+101"},
    {"(E11.4)", 1.0e-120, " .1000E-119"},
    {"(E12.5)", -2.5e-200, "-.25000E-199"},
    {"(1PE12.6)", 1.0e299, "1.00000E+299"},
    {"(1PE9.2)", -1.0e100, "-1.0E+100"},
    {"(1PE8.2)", -1.0e100, "********"},
    {"(ES11.4)", -1.0e-100, "-1.000E-100"},
    {"(EN12.4)", 1.0e300, " 1.0000E+300"},
    {"(G12.5)", 1.0e300, " .10000E+301"},
    {"(E12.4E3)", 1.0e300, " 0.1000E+301"},
    {"(ES12.4)", 1234.5678, "  1.2346E+03"},
    {"(ES12.4)", 0.0, "  0.0000E+00"},
    {"(ES12.4)", -9.99996, " -1.0000E+01"},
    {"(ES12.4)", 1.0e-100, " 1.0000E-100"},
    {"(ES10.3E3)", 1234.5678, "1.235E+003"},
    {"(EN12.4)", 1234.5678, "  1.2346E+03"},
    {"(EN12.4)", 999.99999, "  1.0000E+03"},
    {"(EN12.4)", 0.0, "  0.0000E+00"},
    {"(EN12.4)", 0.012345, " 12.3450E-03"},
    {"(EN12.4)", 9.99996, " 10.0000E+00"},
    {"(EN12.4)", 99999.99, "100.0000E+03"},
    {"(EN12.4)", 1.0, "  1.0000E+00"},
    {"(EN12.4)", 0.1, "100.0000E-03"},
    {"(EN12.4)", 1.0e-7, "100.0000E-09"},
    {"(EN12.4)", -123456.0, "************"},
    {"(G12.4)", 0.0, "   0.000    "},
    {"(G12.4)", 123.456, "   123.5    "},
    {"(G12.4)", 12345.6, "  0.1235E+05"},
    {"(G12.4)", 0.01, "  0.1000E-01"},
    {"(G12.4)", 0.1, "  0.1000    "},
    {"(G12.4)", 0.09999, "  0.9999E-01"},
    {"(G12.4)", 0.099996, "  0.1000    "},
    {"(G12.4)", 9999.4, "   9999.    "},
    {"(G12.4)", 9999.5, "  0.1000E+05"},
    {"(G12.4)", 9999.6, "  0.1000E+05"},
    {"(G12.4)", 1.5e-7, "  0.1500E-06"},
    {"(G12.4)", -1.5, "  -1.500    "},
    {"(G12.4)", 1.0e10, "  0.1000E+11"},
    {"(G12.4)", 1.0, "   1.000    "},
    {"(G10.3)", 0.0995, " 0.995E-01"},
    {"(G10.3)", 0.09995, " 0.999E-01"},
    {"(G10.3)", 0.099949, " 0.999E-01"},
    {"(G10.3)", 999.5, " 0.100E+04"},
    {"(G10.3)", 999.4999, "  999.    "},
    {"(G10.3)", 1000.0, " 0.100E+04"},
    {"(G10.3)", 99.95, "  100.    "},
    {"(G10.3)", -0.0, " -0.00    "},
    {"(G10.3)", 0.1, " 0.100    "},
    {"(G10.3)", 0.9995, "  1.00    "},
    {"(G10.3)", 1.0e-100, " 0.100E-99"},
    {"(G10.3E3)", 1.5, " 1.50     "},
    {"(G10.3E3)", 1.5e20, "0.150E+021"},
    {"(G5.3)", 1.5, "*****"},
    {"(2PG12.4)", 1.5, "   1.500    "},
    {"(2PG12.4)", 1.5e7, "  15.000E+06"},
    {"(G14.6)", 3.14159265358979, "   3.14159    "},
    {"(G14.6)", -0.000123, " -0.123000E-03"},
    {"(G14.6)", 123456.5, "   123456.    "},
    {"(G14.6)", 1234567.0, "  0.123457E+07"},
    {"(F8.3)", kInf, "Infinity"},
    {"(F8.3)", -kInf, "    -Inf"},
    {"(F8.3)", kNaN, "     NaN"},
    {"(F9.3)", -kInf, "-Infinity"},
    {"(F3.3)", -kInf, "***"},
    {"(F3.3)", kInf, "Inf"},
    {"(F3.3)", kNaN, "NaN"},
    {"(F4.3)", -kInf, "-Inf"},
    {"(F2.1)", kNaN, "**"},
    {"(E12.4)", kInf, "    Infinity"},
    {"(E12.4)", -kInf, "   -Infinity"},
    {"(E12.4)", kNaN, "         NaN"},
};

const OutCase<long long> kIntCases[] = {
    {"(I5)", 42LL, "   42"},
    {"(I5)", -42LL, "  -42"},
    {"(I3)", -100LL, "***"},
    {"(I3)", 999LL, "999"},
    {"(I3)", 1000LL, "***"},
    {"(I1)", 0LL, "0"},
    {"(I5.3)", -7LL, " -007"},
    {"(I5.3)", 7LL, "  007"},
    {"(I5.0)", 0LL, "     "},
    {"(I5.0)", 3LL, "    3"},
    {"(I0)", -42LL, "-42"},
    {"(I0)", 0LL, "0"},
    {"(I0.0)", 0LL, " "},
    {"(I4.4)", -1LL, "****"},
    {"(I10)", -2147483647LL, "**********"},
    {"(G12.4)", 42LL, "          42"},
    {"(I20)", -9223372036854775807LL, "-9223372036854775807"},
};

const OutCase<const char*> kTextCases[] = {
    {"(A)", "abcdef", "abcdef"},
    {"(A3)", "abcdef", "abc"},
    {"(A8)", "abcdef", "  abcdef"},
    {"(A6)", "abcdef", "abcdef"},
    {"(G12.4)", "abc", "         abc"},
};

const OutCase<bool> kLogicalCases[] = {
    {"(L3)", true, "  T"},
    {"(L1)", false, "F"},
    {"(G5.1)", true, "    T"},
};

}  // namespace

using fio::fmt;

// The run-time's output, except that an exponent beyond 99 keeps its letter
// (gfortran writes 1e100 in E10.2 as "  0.10+101").
TEST(FortranOutput, SingleDescriptorsMatchGfortran) {
  for (const auto& c : kRealCases)
    EXPECT_EQ(fmt(c.format, {c.value}), c.expected) << c.format << " of " << c.value;
  for (const auto& c : kIntCases)
    EXPECT_EQ(fmt(c.format, {c.value}), c.expected) << c.format << " of " << c.value;
  for (const auto& c : kTextCases)
    EXPECT_EQ(fmt(c.format, {c.value}), c.expected) << c.format << " of " << c.value;
  for (const auto& c : kLogicalCases)
    EXPECT_EQ(fmt(c.format, {c.value}), c.expected) << c.format << " of " << c.value;
}

TEST(FortranOutput, FloatItemsAreWidened) {
  // 0.1f is 0.100000001490116...; 2.675f is 2.6749999523...
  EXPECT_EQ(fmt("(F12.9)", {0.1f}), " 0.100000001");
  EXPECT_EQ(fmt("(F5.2)", {2.675f}), " 2.67");
}

// Fw.d rounds the exact binary value, ties to even, as the C library's
// %#.*f does: a table of magnitudes and decimals, exact ties and their
// neighbours, both sides of the products the short fields take quickly.
TEST(FortranOutput, FixedFieldsRoundTheExactBinaryValue) {
  std::vector<double> values = {0.125,  2.5,     0.375,  1234.5,         0.0625,          1.0e-7, 0.5,
                                1.5,    99.995,  2.675,  123456789.123456, 987654.3214999, 1e15,   4503599627370497.0,
                                0.0049, 0.00051, 1e-300, 5e-324,         3.4028234663852886e38, 0.0};
  for (double t : {0.125, 2.5, 0.375, 1234.5, 0.0625, 0.5, 1.5, 8.5, 1.0e14 + 0.5})
    for (double v : {std::nextafter(t, 0.0), std::nextafter(t, 1e300)}) values.push_back(v);
  std::mt19937_64 g(11);
  std::uniform_real_distribution<double> mant(1.0, 10.0);
  std::uniform_int_distribution<int> ex(-9, 16);
  for (int k = 0; k < 4000; ++k) {
    const double v = mant(g) * std::pow(10.0, ex(g));
    values.push_back(v);
    values.push_back(static_cast<float>(v));
  }
  char buf[512];
  for (double v : values)
    for (double x : {v, -v})
      for (int d = 0; d <= 14; ++d) {
        std::snprintf(buf, sizeof buf, "%#.*f", d, x);
        std::string got = fio::fmt_f(x, 400, d);
        got.erase(0, got.find_first_not_of(' '));
        ASSERT_EQ(got, buf) << "F400." << d << " of " << x;
        // Short fields (put together on their own path): exactly wide
        // enough, wider, one too narrow, the shortest, and appended.
        const std::string ref = buf;
        const int n = static_cast<int>(ref.size());
        const size_t zero = ref.find("0.");
        const bool lead0 = d > 0 && (zero == 0 || (zero == 1 && ref[0] == '-'));
        const std::string dropped = lead0 ? std::string(ref).erase(zero, 1) : ref;
        ASSERT_EQ(fio::fmt_f(x, n, d), ref) << "F" << n << "." << d << " of " << x;
        ASSERT_EQ(fio::fmt_f(x, n + 3, d), "   " + ref) << "F" << n + 3 << "." << d << " of " << x;
        ASSERT_EQ(fio::fmt_f(x, n - 1, d), lead0 ? dropped : std::string(static_cast<size_t>(n - 1), '*'))
            << "F" << n - 1 << "." << d << " of " << x;
        ASSERT_EQ(fio::fmt_f(x, 0, d), dropped) << "F0." << d << " of " << x;
        std::string line = "ATOM";
        fio::append_f(line, x, n + 1, d);
        ASSERT_EQ(line, "ATOM " + ref) << "appended F" << n + 1 << "." << d << " of " << x;
      }
}

TEST(FortranOutput, SingleDescriptorFunctions) {
  EXPECT_EQ(fio::fmt_f(0.123, 4, 3), ".123");
  EXPECT_EQ(fio::fmt_f(-0.0001, 6, 3), "-0.000");
  EXPECT_EQ(fio::fmt_f(1.2345, 8, 3, 1), "  12.345");
  EXPECT_EQ(fio::fmt_f(1.2345, 8, 3, -1), "   0.123");
  EXPECT_EQ(fio::fmt_f(-1.2345, 6, 3, -2), "-0.012");
  EXPECT_EQ(fio::fmt_f(-1.2345, 5, 3, -2), "-.012");
  EXPECT_EQ(fio::fmt_f(5e8, 10, 0), "500000000.");
  EXPECT_EQ(fio::fmt_i(-7, 5, 3), " -007");
  EXPECT_EQ(fio::fmt_i(123456, 5), "*****");
  EXPECT_EQ(fio::fmt_i(-42, 0), "-42");
  EXPECT_EQ(fio::fmt_e(0.0123, 9, 2, 0, 1), " 1.23E-02");
  EXPECT_EQ(fio::fmt_e(1e-100, 10, 2, 3), " 0.10E-099");
  EXPECT_EQ(fio::fmt_e(123456.75, 14, 6), "  0.123457E+06");
  EXPECT_EQ(fio::fmt_es(1234.5678, 12, 4), "  1.2346E+03");
  EXPECT_EQ(fio::fmt_g(9999.5, 12, 4), "  0.1000E+05");
  EXPECT_EQ(fio::fmt_g(0.1, 12, 4), "  0.1000    ");
  EXPECT_EQ(fio::fmt_g(1.5e7, 12, 4, 0, 2), "  15.000E+06");
  EXPECT_EQ(fio::fmt_a("abcdef", 3), "abc");
  EXPECT_EQ(fio::fmt_a("abc", 6), "   abc");
  EXPECT_EQ(fio::fmt_a("abc"), "abc");
  EXPECT_THROW(fio::fmt_e(1.0, 9, 0), std::invalid_argument);  // E9.0 needs kP
  EXPECT_EQ(fio::fmt_e(1234.5, 9, 0, 0, 1), "   1.E+03");
}

// Whole formats: records, positioning, reversion, termination. Expected
// strings are gfortran's output with records joined by '\n'.
TEST(FortranOutput, FormatsWithSeveralItems) {
  struct Case {
    const char* format;
    std::vector<fio::Value> values;
    const char* expected;
  };
  const Case cases[] = {
      {"(A,F9.3,2X,I5)", {"x =", 1.5, 42}, "x =    1.500     42"},
      {"(2(I3),I3)", {1, 2, 3, 4, 5, 6, 7}, "  1  2  3\n  4  5  6\n  7"},
      {"(I3,2(I3,1X),I3)", {1, 2, 3, 4, 5, 6, 7, 8, 9},
       "  1  2   3   4\n  5   6   7\n  8   9"},
      {"(A,I5)", {"x", 1, "y", 2}, "x    1\ny    2"},
      {"(I5,(A,I5))", {0, "x", 1, "y", 2}, "    0x    1\ny    2"},
      {"(2X,(A,I5),1X)", {"x", 1, "y", 2}, "  x    1\ny    2"},
      {"(I3,' x',I3)", {1}, "  1 x"},
      {"(I3,:,' x',I3)", {1}, "  1"},
      {"('abc',I3,'def')", {}, "abc"},
      {"(A,/,/,A)", {"p", "q"}, "p\n\nq"},
      {"(/,A)", {"p"}, "\np"},
      {"(A,2/,A)", {"p", "q"}, "p\n\nq"},
      {"(A,TL2,A)", {"abcdef", "X"}, "abcdXf"},
      {"(A,T10,A)", {"ab", "X"}, "ab       X"},
      {"(A,TR3,A)", {"ab", "X"}, "ab   X"},
      {"(A,I5,T3,A)", {"[", 3, "x"}, "[ x  3"},
      {"(A,I5,5X,A)", {"[", 3, "]"}, "[    3     ]"},
      {"(A,I5,5X)", {"[", 3}, "[    3"},
      {"(A,X,A)", {"a", "b"}, "a b"},
      // blanks are insignificant: I3 2X is I32 followed by X
      {"(I3 2X I3)", {1, 2}, "                               1   2"},
      // the scale factor stays in force for later F descriptors
      {"(1PE12.4,F8.3)", {1.5, 2.5}, "  1.5000E+00  25.000"},
      {"(1PE12.4,0PF8.3)", {1.5, 2.5}, "  1.5000E+00   2.500"},
      {"(SP,I5,F7.2,SS,I5)", {7, 1.5, 7}, "   +7  +1.50    7"},
      {"(3HABC,I2)", {5}, "ABC 5"},
      {"('it''s',A)", {"!"}, "it's!"},
      {"(\"say \"\"hi\"\"\")", {}, "say \"hi\""},
      {"(3F8.3)", {1.0, 2.0}, "   1.000   2.000"},
      {"(f8.3,i4,a)", {1.0, 2, "z"}, "   1.000   2z"},
      {"(F8.5,F7.3,1X,3F7.3,1X,5F7.3)", {4.0, 0.5, -0.1},
       " 4.00000  0.500  -0.100"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fmt(c.format, c.values), c.expected) << c.format;
}

TEST(FortranOutput, ProgrammingErrorsThrow) {
  const char* bad_formats[] = {"I5",     "(I5",   "(Q5)",     "(F8)",  "(I5)x",
                               "(A0)",   "(T0)",  "('abc",    "(2'a')", "(1X,+2)",
                               "(E9.0)", "(G0)",  "(I5,(A)"};
  for (const char* f : bad_formats)
    EXPECT_THROW(fmt(f, {1.0}), std::invalid_argument) << f;
  EXPECT_THROW(fmt("(I5)", {1.5}), std::invalid_argument);
  EXPECT_THROW(fmt("(F8.2)", {1}), std::invalid_argument);
  EXPECT_THROW(fmt("(A)", {1}), std::invalid_argument);
  EXPECT_THROW(fmt("(L2)", {"T"}), std::invalid_argument);
  EXPECT_THROW(fmt("('abc')", {1}), std::invalid_argument);  // nothing takes it
  EXPECT_THROW(fmt("(I3,('x'))", {1, 2}), std::invalid_argument);
}

TEST(FreeFormat, ItemsAndLines) {
  EXPECT_EQ(fio::free_line({"x=", 1.5, 2}), " x= 1.5 2");
  EXPECT_EQ(fio::free_line({"! SPACE GROUP ", "P", " ? "}), " ! SPACE GROUP P ? ");
  EXPECT_EQ(fio::free_line({5, "  !  ", "C1", 3}), " 5   !  C1 3");
  EXPECT_EQ(fio::free_line({" "}), "  ");
  EXPECT_EQ(fio::free_line(std::vector<fio::Value>{}), "");
  struct Case {
    fio::Value v;
    const char* expected;
  };
  const Case cases[] = {
      {-3, "-3"},          {3.0, "3.0"},          {-0.5, "-0.5"},
      {0.1f, "0.1"},       {1.2345f, "1.2345"},   {0.0, "0.0"},
      {1e-6, "0.1E-05"},   {2.5e10, "0.25E+11"},  {1234567.0, "1234567.0"},
      {1e7, "0.1E+08"},    {0.001, "0.001"},      {0.1 + 0.2, "0.30000000000000004"},
      {1e100, "0.1E+101"}, {true, "T"},          {"a b", "a b"},
      {kInf, "Infinity"},  {-kInf, "-Infinity"}, {-1e-300, "-0.1E-299"},
  };
  for (const auto& c : cases) EXPECT_EQ(fio::free_item(c.v), c.expected);
}

// Free-format output read back by the list reader gives the same values.
TEST(FreeFormat, RoundTripThroughListReader) {
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> mant(-10.0, 10.0);
  std::uniform_int_distribution<int> expo(-30, 30);
  for (int i = 0; i < 2000; ++i) {
    double x = mant(rng) * std::pow(10.0, expo(rng));
    float xf = static_cast<float>(x);
    long long n = static_cast<long long>(rng());
    std::string line = fio::free_line({x, xf, n});
    double y = 0;
    float yf = 0;
    long long m = 0;
    ASSERT_TRUE(fio::read_list(line, y, yf, m)) << line;
    EXPECT_EQ(y, x) << line;
    EXPECT_EQ(yf, xf) << line;
    EXPECT_EQ(m, n) << line;
  }
}

// Fortran fixed output read back by the fixed reader: F and E fields keep
// the value to their last printed decimal.
TEST(FixedFormat, RoundTripOfWrittenFields) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-1000.0, 1000.0);
  for (int i = 0; i < 2000; ++i) {
    double x = u(rng);
    std::string line = fmt("(F12.4,1PE14.6,I8)", {x, x, i});
    double a = 0, b = 0;
    int j = -1;
    ASSERT_TRUE(fio::read_fixed(line, "(F12.4,E14.6,I8)", {a, b, j})) << line;
    EXPECT_NEAR(a, x, 0.5e-4 * (1 + 1e-12));
    EXPECT_NEAR(b, x, std::fabs(x) * 0.5e-6 * (1 + 1e-9));
    EXPECT_EQ(j, i);
  }
}

// Numbers of every size, three-digit exponents among them, in the E fields
// of the suite's files: each field keeps its width and its exponent letter,
// reads back (by the fixed reader and by C's strtod, which takes "0.1+301"
// for 0.1) to its printed digits, and a line of cube values still splits at
// blanks into one word per value.
TEST(FixedFormat, LargeExponentsKeepLetterWidthAndValue) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> mant(1.0, 10.0);
  std::uniform_int_distribution<int> expo(-307, 307);
  struct Field {
    const char* format;
    const char* read_as;
    int w;
    int digits;  // significant digits printed at the least
  };
  const Field fields[] = {{"(E12.5)", "(E12.5)", 12, 4}, {"(E13.5)", "(E13.5)", 13, 5},
                          {"(1PE12.5)", "(E12.5)", 12, 5}, {"(ES12.4)", "(E12.4)", 12, 4},
                          {"(D12.4)", "(D12.4)", 12, 3},  {"(E9.1)", "(E9.1)", 9, 1}};
  for (int i = 0; i < 3000; ++i) {
    const double x = (i % 2 ? -1.0 : 1.0) * mant(rng) * std::pow(10.0, expo(rng));
    for (const Field& f : fields) {
      const std::string t = fmt(f.format, {x});
      ASSERT_EQ(t.size(), static_cast<size_t>(f.w)) << f.format << " " << x;
      ASSERT_NE(t.find_first_of("ED"), std::string::npos) << f.format << " " << t;
      double back = 0;
      ASSERT_TRUE(fio::read_fixed(t, f.read_as, {back})) << t;
      std::string c = t;
      for (char& ch : c)
        if (ch == 'D') ch = 'E';
      const double tol = std::fabs(x) * 0.5 * std::pow(10.0, 1 - f.digits) * (1 + 1e-9);
      EXPECT_NEAR(back, x, tol) << f.format << " " << t;
      EXPECT_NEAR(std::strtod(c.c_str(), nullptr), x, tol) << f.format << " " << t;
    }
    std::vector<fio::Value> six(6, fio::Value(x));
    const std::string line = fmt("(6E13.5)", six);
    std::vector<std::string> words;
    for (size_t p = 0; (p = line.find_first_not_of(' ', p)) != std::string::npos;) {
      const size_t q = line.find(' ', p);
      words.push_back(line.substr(p, q == std::string::npos ? std::string::npos : q - p));
      p = q;
    }
    EXPECT_EQ(words.size(), 6u) << line;
  }
}

TEST(ListInput, IntegersAsGfortranReadsThem) {
  struct Case {
    const char* line;
    bool ok;
    int i, j, k;  // all start at -1
  };
  const Case cases[] = {
      {"1 2 3", true, 1, 2, 3},        {"1,,3", true, 1, -1, 3},
      {",2,3", true, -1, 2, 3},        {"1 2 /", true, 1, 2, -1},
      {"1 /", true, 1, -1, -1},        {"2*5 7", true, 5, 5, 7},
      {"2* 7", true, -1, -1, 7},       {"1 2*", true, 1, -1, -1},
      {"1 2", false, 1, 2, -1},        {"1.0 2 3", false, -1, -1, -1},
      {"1e3 2 3", false, -1, -1, -1},  {"1, 2, 3, 4", true, 1, 2, 3},
      {"1 , , 3", true, 1, -1, 3},     {"1\t2\t3", true, 1, 2, 3},
      {"1,2,", false, 1, 2, -1},       {"1,2,,", true, 1, 2, -1},
      {"1 2 3/", true, 1, 2, 3},       {"1 2 3, /", true, 1, 2, 3},
      {"+1 -2 3", true, 1, -2, 3},     {"1 2 3 4 abc", true, 1, 2, 3},
      {"1 x 3", false, 1, -1, -1},     {"0*5 1 2", false, -1, -1, -1},
      {"  7  8  9\r", true, 7, 8, 9},  {"", false, -1, -1, -1},
      {"3000000000 1 2", false, -1, -1, -1},
  };
  for (const auto& c : cases) {
    int i = -1, j = -1, k = -1;
    EXPECT_EQ(fio::read_list(c.line, i, j, k), c.ok) << c.line;
    EXPECT_EQ(i, c.i) << c.line;
    EXPECT_EQ(j, c.j) << c.line;
    EXPECT_EQ(k, c.k) << c.line;
  }
}

TEST(ListInput, Reals) {
  struct Case {
    const char* line;
    bool ok;
    double a, b, c, d;  // all start at -1
  };
  const Case cases[] = {
      {"1 1. .5 1.5e3", true, 1, 1, 0.5, 1500},
      {"1.5D3 1.5d-2 +3 1.5+3", true, 1500, 0.015, 3, 1500},
      {"1.5E+3,-2.5e-3,,3*", true, 1500, -0.0025, -1, -1},
      {"2*0.5 ,", false, 0.5, 0.5, -1, -1},
      {". 1 2 3", false, -1, -1, -1, -1},
      {"1 2 3 '4'", false, 1, 2, 3, -1},
      {"1 2 3 4 5", true, 1, 2, 3, 4},
      {"1.5e 2 3 4", false, -1, -1, -1, -1},
      {"- 2 3 4", false, -1, -1, -1, -1},
      {"1 2 / 3 4", true, 1, 2, -1, -1},
  };
  for (const auto& c : cases) {
    double a = -1, b = -1, x = -1, d = -1;
    EXPECT_EQ(fio::read_list(c.line, a, b, x, d), c.ok) << c.line;
    EXPECT_EQ(a, c.a) << c.line;
    EXPECT_EQ(b, c.b) << c.line;
    EXPECT_EQ(x, c.c) << c.line;
    EXPECT_EQ(d, c.d) << c.line;
  }
  float f = 0;
  ASSERT_TRUE(fio::read_list("0.1", f));
  EXPECT_EQ(f, 0.1f);  // rounded once, straight to float
  double inf = 0;
  ASSERT_TRUE(fio::read_list("-Infinity", inf));
  EXPECT_EQ(inf, -kInf);
}

TEST(ListInput, Strings) {
  struct Case {
    const char* line;
    bool ok;
    const char* s1;
    const char* s2;  // both start as "<u>"
  };
  const Case cases[] = {
      {"abc def", true, "abc", "def"},
      {"'ab c' def", true, "ab c", "def"},
      {"a,b", true, "a", "b"},
      {"\"it's\" x", true, "it's", "x"},
      {"'it''s' x", true, "it's", "x"},
      {"2*ab", true, "ab", "ab"},
      {"12 x", true, "12", "x"},
      {", x", true, "<u>", "x"},
      {"abc /", true, "abc", "<u>"},
      {"'' x", true, "", "x"},
      // a slash inside a word (a path) belongs to the word
      {"dir/file.txt x", true, "dir/file.txt", "x"},
      {"abc", false, "abc", "<u>"},
  };
  for (const auto& c : cases) {
    std::string s1 = "<u>", s2 = "<u>";
    EXPECT_EQ(fio::read_list(c.line, s1, s2), c.ok) << c.line;
    EXPECT_EQ(s1, c.s1) << c.line;
    EXPECT_EQ(s2, c.s2) << c.line;
  }
}

TEST(ListInput, ReaderState) {
  fio::ListReader r("5 C1 0.25 7 8");
  int n = 0;
  std::string name;
  double x = 0;
  r >> n >> name >> x;
  EXPECT_TRUE(r);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(name, "C1");
  EXPECT_EQ(x, 0.25);
  EXPECT_FALSE(r.at_end());
  EXPECT_EQ(r.rest(), "7 8");

  fio::ListReader bad("1 x 3");
  int a = 0, b = 0, c = 0;
  bad >> a >> b >> c;
  EXPECT_FALSE(bad);
  EXPECT_EQ(bad.status(), fio::ReadStatus::error);
  EXPECT_EQ(c, 0);  // nothing read after the error

  fio::ListReader sl("1 / 2");
  sl >> a >> b >> c;
  EXPECT_TRUE(sl);
  EXPECT_TRUE(sl.ended_by_slash());
  EXPECT_TRUE(sl.at_end());
  EXPECT_EQ(a, 1);

  long long big = 0;
  EXPECT_TRUE(fio::read_list("3000000000", big));
  EXPECT_EQ(big, 3000000000LL);
}

TEST(FixedInput, RealFieldsAsGfortranReadsThem) {
  struct Case {
    const char* format;
    const char* line;
    bool ok;
    double value;  // starts at -99
  };
  const Case cases[] = {
      {"(F8.2)", "     123", true, 1.23},
      {"(F8.2)", "  1.5   ", true, 1.5},
      {"(F8.2)", " 1 2 3  ", true, 1.23},
      {"(F8.2)", "        ", true, 0.0},
      {"(F8.2)", "", true, 0.0},
      {"(E9.2)", "      123", true, 1.23},
      {"(E9.2)", "  12345E2", true, 12345.0},
      {"(E9.2)", "  12345+2", true, 12345.0},
      {"(E9.2)", "  1.5D-02", true, 0.015},
      {"(E9.2)", "  1.5d-02", true, 0.015},
      {"(F8.2)", "    -123", true, -1.23},
      {"(F8.2)", "       .", true, 0.0},
      {"(F8.2)", "       +", true, 0.0},
      {"(F8.2)", "     1e3", true, 10.0},
      {"(F8.2)", "   1.5e ", false, -99},
      {"(F8.2)", "   abc  ", false, -99},
      {"(F8.2)", "  1.2.3 ", false, -99},
      {"(F8.2)", "     Inf", true, kInf},
      {"(2PF8.2)", "     123", true, 0.0123},
      {"(2PF8.2)", "   1.5e0", true, 1.5},
      {"(2PF8.2)", "   1.5", true, 0.015},
      {"(F8.2)", "  1.5q3", true, 1500.0},
      {"(F8.2)", "   1.5 3", true, 1.53},
      {"(BZ,F8.2)", "   1.5 3", true, 1.503},
      {"(BZ,F8.2)", "  1 5   ", true, 1050.0},
      {"(G10.3)", "     12345", true, 12.345},
      {"(D10.3)", " 1.0D+300", true, 1e300},
      {"(F8.0)", " 1.0D999", true, kInf},  // overflow gives infinity
      {"(F9.0)", " 1.0D-999", true, 0.0},
      {"(E14.6)", "  1.234568E+02", true, 123.4568},
      {"(F6.3)", "123456789", true, 123.456},  // only the field's 6 columns
      {"(F12.0)", ".E5", true, 0.0},
      {"(F12.0)", "1E+9999", true, kInf},
      {"(F12.0)", "1E+10000", false, -99},
      {"(F12.0)", "1.5E3D2", false, -99},
      {"(BZ,F4.0)", "8E1 ", true, 8e10},
      {"(BZ,F4.0)", "8E  ", false, -99},
      {"(BZ,F5.0)", "8E  1", true, 80.0},
      {"(BZ,F10.2)", "7167-     ", true, 71.67},
  };
  for (const auto& c : cases) {
    double x = -99;
    EXPECT_EQ(fio::read_fixed(c.line, c.format, {x}), c.ok) << c.format << " [" << c.line << "]";
    EXPECT_EQ(x, c.value) << c.format << " [" << c.line << "]";
  }
  float f = 0;
  ASSERT_TRUE(fio::read_fixed("   0.1  ", "(F8.3)", {f}));
  EXPECT_EQ(f, 0.1f);
}

TEST(FixedInput, IntegerFields) {
  struct Case {
    const char* format;
    const char* line;
    bool ok;
    int value;  // starts at -99
  };
  const Case cases[] = {
      {"(I5)", "  1 2", true, 12},       {"(I5)", "     ", true, 0},
      {"(I5)", "  1.0", false, -99},     {"(I5)", "  1e3", false, -99},
      {"(I5)", " +12 ", true, 12},       {"(I5)", " -   ", false, -99},
      {"(BZ,I5)", "  1 2", true, 102},   {"(I12)", " 99999999999", false, -99},
      {"(G5.0)", "  -17", true, -17},
  };
  for (const auto& c : cases) {
    int i = -99;
    EXPECT_EQ(fio::read_fixed(c.line, c.format, {i}), c.ok) << c.format << " [" << c.line << "]";
    EXPECT_EQ(i, c.value) << c.format << " [" << c.line << "]";
  }
  long long big = 0;
  EXPECT_TRUE(fio::read_fixed(" 99999999999", "(I12)", {big}));
  EXPECT_EQ(big, 99999999999LL);
}

TEST(FixedInput, ReflectionLines) {
  int h = 9, k = 9, l = 9;
  double y = 9, s = 9;
  ASSERT_TRUE(fio::read_fixed("   1   2   3  123.45    1.23", "(3I4,2F8.2)", {h, k, l, y, s}));
  EXPECT_EQ(h, 1);
  EXPECT_EQ(k, 2);
  EXPECT_EQ(l, 3);
  EXPECT_EQ(y, 123.45);
  EXPECT_EQ(s, 1.23);
  // implied decimals and negative indices
  ASSERT_TRUE(fio::read_fixed("  -1 -12   0   12345     123", "(3I4,2F8.2)", {h, k, l, y, s}));
  EXPECT_EQ(h, -1);
  EXPECT_EQ(k, -12);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(y, 123.45);
  EXPECT_EQ(s, 1.23);
  // a short line reads as blanks
  ASSERT_TRUE(fio::read_fixed("   4   5", "(3I4,2F8.2)", {h, k, l, y, s}));
  EXPECT_EQ(h, 4);
  EXPECT_EQ(k, 5);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(y, 0.0);
  EXPECT_EQ(s, 0.0);
  EXPECT_FALSE(fio::read_fixed("   1   2   3  12x.45    1.23", "(3I4,2F8.2)", {h, k, l, y, s}));
}

TEST(FixedInput, TextsPositioningRecords) {
  std::string name;
  double x = 0;
  ASSERT_TRUE(fio::read_fixed("C1   1.23456", "(A4,1X,F7.5)", {name, x}));
  EXPECT_EQ(name, "C1  ");
  EXPECT_EQ(x, 1.23456);
  ASSERT_TRUE(fio::read_fixed("ab", "(A6)", {name}));
  EXPECT_EQ(name, "ab    ");
  int i = 0, j = 0, k = 0;
  ASSERT_TRUE(fio::read_fixed("12hello world", "(I2,A)", {i, name}));
  EXPECT_EQ(i, 12);
  EXPECT_EQ(name, "hello world");
  ASSERT_TRUE(fio::read_fixed("  7 42", "(T4,I3,T1,I3)", {i, j}));
  EXPECT_EQ(i, 42);
  EXPECT_EQ(j, 7);
  ASSERT_TRUE(fio::read_fixed("1122334455", "(I2,TR2,I2,TL4,I2)", {i, j, k}));
  EXPECT_EQ(i, 11);
  EXPECT_EQ(j, 33);
  EXPECT_EQ(k, 22);
  ASSERT_TRUE(fio::read_fixed("  1\n  2", "(I3/I3)", {i, j}));
  EXPECT_EQ(i, 1);
  EXPECT_EQ(j, 2);
  EXPECT_FALSE(fio::read_fixed("  1", "(I3/I3)", {i, j}));  // no second record
  int a = 0, b = 0, c = 0, d = 0;
  ASSERT_TRUE(fio::read_fixed("  1  2\r\n  3  4", "(2I3)", {a, b, c, d}));  // format reused
  EXPECT_EQ(c, 3);
  EXPECT_EQ(d, 4);
  EXPECT_THROW(fio::read_fixed("1", "(I5)", {x}), std::invalid_argument);
  EXPECT_THROW(fio::read_fixed("1", "(F5.1)", {i}), std::invalid_argument);
  EXPECT_THROW(fio::read_fixed("1", "(A5)", {i}), std::invalid_argument);
  EXPECT_THROW(fio::read_fixed("1", "('x',I5)", {i}), std::invalid_argument);
}

TEST(FixedInput, SingleFields) {
  double x = 0;
  EXPECT_TRUE(fio::read_real_field("  -12345", 3, x));
  EXPECT_EQ(x, -12.345);
  EXPECT_TRUE(fio::read_real_field("1.5E2", 3, x));
  EXPECT_EQ(x, 150.0);
  EXPECT_FALSE(fio::read_real_field("1,5", 0, x));
  long long n = 5;
  EXPECT_TRUE(fio::read_int_field("   ", n));
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(fio::read_int_field(" -9223372036854775808", n));
  EXPECT_EQ(n, std::numeric_limits<long long>::min());
  EXPECT_FALSE(fio::read_int_field(" 9223372036854775808", n));
}
