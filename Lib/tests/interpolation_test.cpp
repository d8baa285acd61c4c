// Four-point interpolation (exactness on cubics, choice of the four points,
// table bounds), random sources (range and moments), factorials and
// binomial coefficients (exact values, the error message).
#include "Lib/interpolation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <vector>

#include "Lib/run_frame.h"

namespace {

// All four coefficients are nonzero, so an error in any power of x shows up.
double cubic(double x) { return 2.0 - 3.0 * x + 0.5 * x * x + 0.25 * x * x * x; }

// Lagrange polynomial through the table points first..first+3 (1-based).
double lagrange4(const std::vector<double>& y, double h, int first, double x) {
  // Serves as an independent reference. Each weight li is 1 at its own point and 0 at the other
  // three. With first = 4 and h = 0.5 the points lie at 1.5, 2, 2.5 and 3 and use y[3] to y[6].
  double s = 0.0;
  for (int i = 0; i < 4; ++i) {
    const double xi = (first + i - 1) * h;
    double li = 1.0;
    for (int j = 0; j < 4; ++j)
      if (j != i) li *= (x - (first + j - 1) * h) / (xi - (first + j - 1) * h);
    s += li * y[first + i - 1];
  }
  return s;
}

TEST(Interpolation, ExactOnCubics) {
  const double h = 0.1;
  const int n = 21;
  const double xmax = (n - 1) * h;
  std::vector<double> y(n);
  std::vector<float> yf(n);
  for (int k = 0; k < n; ++k) {
    y[k] = cubic(k * h);
    yf[k] = static_cast<float>(y[k]);
  }
  // The range runs two and a half intervals past both ends, where the cubic through the end points
  // must still be exact. The step is no divisor of h, so x falls at varying places within the
  // intervals.
  for (double x = -0.25; x <= xmax + 0.25; x += 0.0173) {
    EXPECT_NEAR(zlib::interpol4(xmax, h, y, x), cubic(x), 1e-12) << "x = " << x;
    EXPECT_NEAR(zlib::interpol4_real(static_cast<float>(xmax), static_cast<float>(h), yf,
                                     static_cast<float>(x)),
                cubic(x), 2e-5 * std::max(1.0, std::fabs(cubic(x))))
        << "x = " << x;
  }
}

TEST(Interpolation, SampledAbscissaGivesTableValue) {
  const double h = 0.05;
  std::vector<double> y(30);
  // This function is no cubic, so agreement at the table points shows that the curve passes
  // through them, not that the formula happens to fit.
  for (size_t k = 0; k < y.size(); ++k) y[k] = std::exp(-0.7 * k * h) * std::cos(3.0 * k * h);
  const double xmax = (y.size() - 1) * h;
  for (size_t k = 0; k < y.size(); ++k)
    EXPECT_NEAR(zlib::interpol4(xmax, h, y, k * h), y[k], 1e-14) << "k = " << k;
}

// On a table that is no cubic, the result identifies which four points
// were used: the first four below h, the last four above xmax - h, the four
// around x elsewhere.
TEST(Interpolation, ChoiceOfFourPoints) {
  const double h = 0.5;
  std::vector<double> y = {0.3, -1.2, 2.5, 0.7, 4.1, -0.6, 1.9, 3.3, -2.2, 0.8};
  const double xmax = (y.size() - 1) * h;  // L = 10
  struct {
    double x;
    // Number of the first of the four points, counted from 1 as in lagrange4.
    int first;
  } cases[] = {
      {0.2 * h, 1}, {0.99 * h, 1}, {-0.5 * h, 1},  // below h
      {1.0 * h, 1},                                // t = 2: m = 2, points 1..4
      {4.3 * h, 4},                                // t = 5.3: m = 5, points 4..7
      {6.7 * h, 6},                                // t = 7.7: m = 7, points 6..9
      {8.2 * h, 7}, {9.0 * h, 7}, {9.6 * h, 7},    // above xmax - h
  };
  for (const auto& c : cases)
    EXPECT_NEAR(zlib::interpol4(xmax, h, y, c.x), lagrange4(y, h, c.first, c.x), 1e-12)
        << "x = " << c.x;
}

// At x = xmax - h the central choice would take points L-2..L+1: the table
// is followed by a poison value that must never be read.
TEST(Interpolation, NeverReadsPastTheTable) {
  const double h = 0.25;
  const int n = 8;
  std::vector<double> buf(n + 1);
  for (int k = 0; k < n; ++k) buf[k] = std::sin(1.0 + k * h);
  // NaN survives every sum and product, even with a weight of zero, so a single read of this
  // element spoils the result.
  buf[n] = std::numeric_limits<double>::quiet_NaN();
  // The reference gets a copy of just the eight valid values.
  std::vector<double> y(buf.begin(), buf.begin() + n);
  const double xmax = (n - 1) * h;
  // With n = 8, xmax - h is 1.5 and t = 7, where the central choice would be points 6 to 9. The
  // second x lies just below that limit, to catch rounding at the comparison.
  for (double x : {xmax - h, xmax - h * (1 + 1e-15), xmax}) {
    const double v = zlib::interpol4(xmax, h, buf.data(), n, x);
    EXPECT_FALSE(std::isnan(v)) << "x = " << x;
    EXPECT_NEAR(v, lagrange4(y, h, n - 3, x), 1e-12);
  }
  // The NaN survives the conversion to float, so the single-precision form is guarded in the same
  // way.
  std::vector<float> bf(buf.begin(), buf.end());
  EXPECT_FALSE(std::isnan(zlib::interpol4_real(static_cast<float>(xmax), static_cast<float>(h),
                                               bf.data(), n, static_cast<float>(xmax - h))));

  // xmax claiming more points than the table has: the last four given.
  EXPECT_NEAR(zlib::interpol4(30 * h, h, buf.data(), n, 20 * h), lagrange4(y, h, n - 3, 20 * h),
              1e-9);
}

TEST(Interpolation, ShortAndUnusableTables) {
  // Three points: the parabola through them, exact for a quadratic.
  const double h = 1.0;
  std::vector<double> q = {1.0, 2.0, 5.0};  // 1 + x^2
  for (double x : {-0.5, 0.3, 1.5, 2.0, 2.7}) EXPECT_NEAR(zlib::interpol4(2.0, h, q, x), 1 + x * x, 1e-12);
  // A single point gives its own value at any x.
  std::vector<double> one = {4.2};
  EXPECT_EQ(zlib::interpol4(0.0, h, one, 3.0), 4.2);
  // With a count of 0 the null pointer must not be followed; the result is 0.
  EXPECT_EQ(zlib::interpol4(1.0, 1.0, nullptr, 0, 0.5), 0.0);
  // A zero step gives 0 instead of a division by it.
  EXPECT_EQ(zlib::interpol4(2.0, 0.0, q, 0.5), 0.0);
}

// ---- random numbers -------------------------------------------------------------

template <class Draw>
void moments(Draw draw, int count, double& mean, double& var) {
  // The variance is the mean of the squares minus the square of the mean. The count must be
  // positive, as it is the divisor.
  double s = 0, s2 = 0;
  for (int i = 0; i < count; ++i) {
    const double v = draw();
    s += v;
    s2 += v * v;
  }
  mean = s / count;
  var = s2 / count - mean * mean;
}

TEST(RandomNumbers, UniformRangeAndMoments) {
  zlib::UniformEngine eng(12345);
  // For 200000 draws the standard error of the mean is about 0.00065, so the tolerance of 0.005
  // leaves ample room.
  const int count = 200000;
  double mean, var;
  // Started at the opposite ends, so that the first draw replaces both.
  float lo = 1, hi = 0;
  moments([&] {
    const float u = zlib::random01(eng);
    lo = std::min(lo, u);
    hi = std::max(hi, u);
    return u;
  }, count, mean, var);
  EXPECT_GE(lo, 0.0f);
  EXPECT_LT(hi, 1.0f);
  EXPECT_NEAR(mean, 0.5, 0.005);
  EXPECT_NEAR(var, 1.0 / 12.0, 0.002);

  std::srand(99);
  // Reset, or the extremes of the first run would hide those of the second.
  lo = 1;
  hi = 0;
  moments([&] {
    const float u = zlib::random01();
    lo = std::min(lo, u);
    hi = std::max(hi, u);
    return u;
  }, count, mean, var);
  EXPECT_GE(lo, 0.0f);
  EXPECT_LT(hi, 1.0f);
  EXPECT_NEAR(mean, 0.5, 0.005);
  EXPECT_NEAR(var, 1.0 / 12.0, 0.002);
}

TEST(RandomNumbers, SeededEngineRepeats) {
  zlib::UniformEngine a(7), b(7);
  // Each engine keeps its own state, so equal seeds must give exactly equal values, draw by draw.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(zlib::gauss_rand(6, a), zlib::gauss_rand(6, b));
}

TEST(RandomNumbers, GaussStandardMoments) {
  // A sum of n uniform numbers has mean n/2 and variance n/12, so it needs a factor sqrt(12/n) to
  // reach variance 1. That factor is 1 for n = 12 and 3.46 for n = 1.
  for (int n : {1, 3, 12}) {
    zlib::UniformEngine eng(2024 + n);
    double mean, var;
    moments([&] { return zlib::gauss_rand(n, eng); }, 200000, mean, var);
    EXPECT_NEAR(mean, 0.0, 0.01) << "n = " << n;
    EXPECT_NEAR(var, 1.0, 0.02) << "n = " << n;
  }
  std::srand(5);
  double mean, var;
  moments([] { return zlib::gauss_rand(12); }, 100000, mean, var);
  EXPECT_NEAR(mean, 0.0, 0.015);
  EXPECT_NEAR(var, 1.0, 0.03);
  // n = 1: the scaled uniform spans [-sqrt(3), sqrt(3)).
  zlib::UniformEngine eng(1);
  for (int i = 0; i < 1000; ++i) {
    const float g = zlib::gauss_rand(1, eng);
    ASSERT_GE(g, -1.7320509f);
    ASSERT_LT(g, 1.7320509f);
  }
  // Nothing to sum: the result is 0, without dividing by n.
  EXPECT_EQ(zlib::gauss_rand(0, eng), 0.0f);
}

TEST(RandomNumbers, VeryFastChange) {
  // With no steps or a negative count the value must come back untouched, hence the exact
  // comparison.
  EXPECT_EQ(zlib::very_fast_change(0.123f, 0), 0.123f);
  EXPECT_EQ(zlib::very_fast_change(0.123f, -4), 0.123f);
  // One step by hand: 0 -> 0.392; 0.5 -> 1.434 + 4.855 + 0.392 = 6.681 -> 0.681.
  EXPECT_NEAR(zlib::very_fast_change(0.0f, 1), 0.392f, 1e-6f);
  EXPECT_NEAR(zlib::very_fast_change(0.5f, 1), 0.681f, 2e-6f);
  // Truncation toward zero: -1 -> 5.736 - 9.71 + 0.392 = -3.582 -> -0.582.
  EXPECT_NEAR(zlib::very_fast_change(-1.0f, 1), -0.582f, 2e-6f);
  // Two steps compose.
  const float one = zlib::very_fast_change(0.37f, 1);
  // Exact, because two steps in one call must perform the same float operations as two calls.
  EXPECT_EQ(zlib::very_fast_change(0.37f, 2), zlib::very_fast_change(one, 1));
  float x = 0.2f;
  // For x in [0, 1) every term of the step is positive or zero, so cutting off the whole part
  // leaves a value in [0, 1) again.
  for (int i = 0; i < 50; ++i) {
    x = zlib::very_fast_change(x, 1);
    ASSERT_GE(x, 0.0f);
    ASSERT_LT(x, 1.0f);
  }
}

// ---- factorials and binomial coefficients --------------------------------------------

TEST(Combinatorics, Factorials) {
  const int want[] = {1, 1, 2, 6, 24, 120, 720, 5040, 40320, 362880, 3628800, 39916800, 479001600};
  for (int n = 0; n <= 12; ++n) {
    // Starts at a value that is no valid answer, so success must really store 0.
    int w = 99;
    EXPECT_EQ(zlib::factorial_n(n, &w), want[n]);
    EXPECT_EQ(w, 0);
  }
  int w = 0;
  // A negative argument is handed back as the result, with -1 in the flag; the flag pointer may
  // also be left out.
  EXPECT_EQ(zlib::factorial_n(-3, &w), -3);
  EXPECT_EQ(w, -1);
  EXPECT_EQ(zlib::factorial_n(-3), -3);
  // 13! does not fit in 32 bits: reported instead of a wrapped value.
  EXPECT_EQ(zlib::factorial_n(13, &w), -1);
  EXPECT_EQ(w, 1);
}

TEST(Combinatorics, BinomialMatchesPascalTriangle) {
  std::ostringstream out;
  std::vector<std::int64_t> row = {1};
  // row holds line n of Pascal's triangle in 64 bits. The first entries too large for 32 bits come
  // at n = 34, where 34 over 17 is 2333606220; from there on the -1 branch is used as well.
  for (int n = 0; n <= 40; ++n) {
    for (int k = 0; k <= n; ++k) {
      const std::int64_t want = row[k];
      const int got = zlib::binomialcoef(n, k, out);
      if (want <= std::numeric_limits<std::int32_t>::max())
        EXPECT_EQ(got, want) << n << " over " << k;
      else
        EXPECT_EQ(got, -1) << n << " over " << k;
    }
    // Filled with ones, so both ends are already right and only the inner entries are summed: {1,
    // 2, 1} becomes {1, 3, 3, 1}.
    std::vector<std::int64_t> next(n + 2, 1);
    for (int k = 1; k <= n; ++k) next[k] = row[k - 1] + row[k];
    row = next;
  }
  EXPECT_EQ(zlib::binomialcoef(5, 2, out), 10);
  EXPECT_EQ(zlib::binomialcoef(4, 4, out), 1);
  // A result that is too large is reported by -1 alone; the stream must stay empty in that case
  // too.
  EXPECT_TRUE(out.str().empty());
}

TEST(Combinatorics, BinomialRejectsInvalidArguments) {
  struct {
    int n, k;
    // Both numbers are printed right-aligned in five characters.
    const char* line;
  } cases[] = {{2, 3, " ERROR IN BINOMIALCOEF(    2    3)\n"},
               {-1, 0, " ERROR IN BINOMIALCOEF(   -1    0)\n"},
               {3, -2, " ERROR IN BINOMIALCOEF(    3   -2)\n"}};
  for (const auto& c : cases) {
    std::ostringstream out;
    try {
      zlib::binomialcoef(c.n, c.k, out);
      // Reached only if the call returns instead of throwing.
      ADD_FAILURE() << "no stop for " << c.n << ", " << c.k;
    } catch (const zlib::FatalStop& e) {
      // The exception carries the printed line without its newline.
      EXPECT_EQ(std::string(e.what()) + "\n", c.line);
      EXPECT_NE(e.exit_status(), 0);
    }
    EXPECT_EQ(out.str(), c.line);
  }
}

}  // namespace
