// The array exponentials of the density kernels against the library's exp:
// within two units in the last place over the whole double range, the
// tails and the special values exactly the library's, and the AVX2 and
// baseline builds bit for bit alike, whatever the array's length.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "properties/density/exp_array.h"

namespace vzerna {
namespace {

double ulps(double got, double want) {
  if (got == want) return 0.0;
  return std::fabs(got - want) / (std::nextafter(std::fabs(want), INFINITY) - std::fabs(want));
}

TEST(ExpArray, WithinTwoUlpsOfTheLibraryAndAlikeInBothBuilds) {
  std::mt19937_64 g(7);
  std::vector<double> x;
  // Uniform over the range, then small arguments down to 1e-20 of both
  // signs (the radial functions' exponents times distances).
  std::uniform_real_distribution<double> wide(-760.0, 715.0), mant(-1.0, 1.0), expo(-20.0, 2.8);
  for (int k = 0; k < 200000; ++k) x.push_back(wide(g));
  for (int k = 0; k < 200000; ++k) x.push_back(mant(g) * std::pow(10.0, expo(g)));
  const double special[] = {0.0, -0.0, 1.0, -1.0, 0.5 * std::log(2.0), -708.39, -708.4, -709.0, -745.1, -746.0,
                            709.0, 709.7, 710.0, NAN, INFINITY, -INFINITY};
  x.insert(x.end(), std::begin(special), std::end(special));
  std::vector<double> a(x.size()), b(x.size());
  exp_array_baseline(x.data(), a.data(), static_cast<int>(x.size()));
  double worst = 0.0;
  for (size_t k = 0; k < x.size(); ++k) {
    const double want = std::exp(x[k]);
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(a[k]));
    } else if (want == 0.0 || std::isinf(want) || want < DBL_MIN) {
      // Subnormal and beyond: the library's own numbers.
      EXPECT_EQ(a[k], want) << x[k];
    } else {
      worst = std::max(worst, ulps(a[k], want));
    }
  }
  EXPECT_LE(worst, 2.0);
  EXPECT_EQ(a[0 + x.size() - std::size(special)], 1.0);  // exp(0) is exactly 1
  if (__builtin_cpu_supports("avx2")) {
    exp_array_avx2(x.data(), b.data(), static_cast<int>(x.size()));
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(double)));
  }
}

TEST(ExpArray, EveryLengthAndInPlace) {
  // Short arrays end in a partial vector; a value beyond the vector's range
  // in any lane is redone alone.
  for (int n = 0; n <= 11; ++n)
    for (int odd = -1; odd < n; ++odd) {
      std::vector<double> x(static_cast<size_t>(n)), y(static_cast<size_t>(n) + 1, 42.0);
      for (int k = 0; k < n; ++k) x[static_cast<size_t>(k)] = k == odd ? -740.0 : -0.37 * k;
      exp_array(x.data(), y.data(), n);
      for (int k = 0; k < n; ++k) EXPECT_LE(ulps(y[static_cast<size_t>(k)], std::exp(x[static_cast<size_t>(k)])), 2.0) << n << " " << k;
      EXPECT_EQ(y[static_cast<size_t>(n)], 42.0);  // nothing written past the end
      std::vector<double> z = x;
      exp_array(z.data(), z.data(), n);
      for (int k = 0; k < n; ++k) EXPECT_EQ(z[static_cast<size_t>(k)], y[static_cast<size_t>(k)]);
    }
}

}  // namespace
}  // namespace vzerna
