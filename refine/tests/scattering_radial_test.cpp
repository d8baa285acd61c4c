// Fourier-Bessel transforms of Slater functions against closed forms and
// quadrature; completion of the radial rows; table interpolation.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scattering/radial_functions.h"
#include "scattering/scafacts.h"
#include "scattering/wavefunctions.h"
#include "scattering_fixture.h"

namespace zerna {
namespace {

using scattest::ScatDir;

double factorial(int n) {
  double f = 1.0;
  for (int i = 2; i <= n; ++i) f *= i;
  return f;
}

// integral_0^inf r^N exp(-z r) j_l(x r) dr by composite Simpson in double.
double quad_fb(int N, int l, double z, double x) {
  const double R = 80.0 / z;
  const int n = 20000;
  const double h = R / n;
  auto f = [&](double r) {
    if (r == 0.0) return (N == 0 && l == 0) ? 1.0 : 0.0;
    return std::pow(r, N) * std::exp(-z * r) * std::sph_bessel(static_cast<unsigned>(l), x * r);
  };
  double s = f(0.0) + f(R);
  for (int i = 1; i < n; ++i) s += f(i * h) * (i % 2 ? 4.0 : 2.0);
  return s * h / 3.0;
}

// Closed forms for l = 0 and 1 (x > 0), phi = atan(x/z), rho = |z + ix|.
double closed_fb(int N, int l, double z, double x) {
  const double phi = std::atan2(x, z), rho = std::hypot(z, x);
  if (l == 0) return factorial(N - 1) * std::sin(N * phi) / (x * std::pow(rho, N));
  return factorial(N - 2) * std::sin((N - 1) * phi) / (x * x * std::pow(rho, N - 1)) -
         factorial(N - 1) * std::cos(N * phi) / (x * std::pow(rho, N));
}

TEST(ScatteringTransforms, TransoMatchesClosedFormsAndQuadrature) {
  struct Case {
    int N;
    double z, x;
  };
  const Case cases[] = {{2, 3.0, 0.5}, {4, 6.5, 3.1}, {6, 10.0, 12.0}, {8, 25.0, 20.0}, {10, 7.0, 25.0}};
  for (const Case& c : cases) {
    float out[8];
    const int L = std::min(c.N, 7);
    transo(L, c.N, static_cast<float>(c.z), static_cast<float>(c.x), out);
    for (int l = 0; l < L; ++l) {
      const double ref = l <= 1 ? closed_fb(c.N, l, c.z, c.x) : quad_fb(c.N, l, c.z, c.x);
      const double scale = factorial(c.N) / std::pow(c.z, c.N + 1);  // the l = 0, x = 0 value
      EXPECT_NEAR(out[l], ref, 2e-5 * scale) << "N=" << c.N << " l=" << l << " z=" << c.z << " x=" << c.x;
    }
  }
}

TEST(ScatteringTransforms, TransoAtZeroScatteringVector) {
  // j_0(0) = 1: the plain moment N!/z^(N+1); every higher order vanishes.
  float out[5];
  transo(5, 6, 4.0f, 0.0f, out);
  EXPECT_NEAR(out[0], factorial(6) / std::pow(4.0, 7), 1e-6 * factorial(6) / std::pow(4.0, 7));
  for (int l = 1; l < 5; ++l) EXPECT_EQ(out[l], 0.0f);
}

TEST(ScatteringTransforms, GintOfNormalisedSlaterFunctions) {
  EXPECT_NEAR(gint(2, 0, 3.0f, 2.0f), 0.4792899f, 2e-7);
  for (float a : {0.5f, 2.0f, 7.3f}) EXPECT_NEAR(gint(2, 0, a, 0.0f), 1.0f, 1e-6);
  // Against the definition (2 pi/x)^l a^(N+1)/N! integral r^N e^(-ar) j_l(xr) dr.
  for (int n = 0; n <= 5; ++n) {
    for (int l = 0; l <= 5; ++l) {
      for (double x : {0.7, 4.0, 15.0}) {
        const double a = 6.0;
        const int N = n + 2;
        const double ref = std::pow(2.0 * M_PI / x, l) * std::pow(a, N + 1) / factorial(N) *
                           (l <= 1 ? closed_fb(N, l, a, x) : quad_fb(N, l, a, x));
        const float g = gint(N, l, static_cast<float>(a), static_cast<float>(x));
        EXPECT_NEAR(g, ref, 1e-5 * std::max(1.0, std::fabs(ref))) << "n=" << n << " l=" << l << " x=" << x;
      }
    }
  }
  // The limit h -> 0 of <j_l>/h^l is finite: for l = 1, N = 3 it is
  // 2 pi * 4/(3 a).
  EXPECT_NEAR(gint(3, 1, 2.0f, 0.0f), 2.0 * M_PI * 4.0 / 6.0, 1e-5);
  EXPECT_EQ(gint(2, -1, 3.0f, 2.0f), gint(2, 0, 3.0f, 2.0f));
}

TEST(ScatteringTransforms, SlaterNormalisation) {
  // integral (N r^(n-1) e^(-zeta' r))^2 r^2 dr = 1 with zeta' in 1/A.
  for (int n = 1; n <= 6; ++n) {
    const float zb = 1.7f;
    const double zp = zb * 1.8897268;
    const double N = slater_norm(n, zb);
    const double integral = N * N * factorial(2 * n) / std::pow(2.0 * zp, 2 * n + 1);
    EXPECT_NEAR(integral, 1.0, 2e-6) << n;
  }
}

TEST(ScatteringTransforms, GaussianSumAtZeroIsSumOfAmplitudes) {
  const float c[12] = {1, 2, 3, 0.5f, 0.25f, 0.125f, 10, 5, 1, 0.1f, 30, 0};
  EXPECT_NEAR(fdifus(0.0f, c), 6.875f, 1e-6);
  double ref = 0;
  for (int j = 0; j < 6; ++j) ref += c[j] * std::exp(-c[j + 6] * 0.3);
  EXPECT_NEAR(fdifus(0.3f, c), ref, 1e-6);
}

TEST(ScatteringRows, MkValScatBuildsSlaterRowsAndSettlesKinds) {
  ScatDir d;
  int nl[7] = {2, 0, 2, 2, 3, 4, 0};
  float zeta[7] = {3.0f, 3.5f, 3.0f, 0.0f, 3.0f, 3.0f, 0.0f};
  std::vector<float> fz(7 * 90, 0.0f);
  mk_val_scat(d.st(), "C", nl, zeta, fz.data());
  EXPECT_EQ(zeta[0], 1.0f);  // the valence row always takes 1/bohr
  EXPECT_EQ(zeta[3], 3.5f);  // a missing exponent takes the monopole's
  EXPECT_EQ(zeta[6], 3.5f);
  float x[90];
  table_x_grid(x);
  EXPECT_NEAR(fz[0], 1.0f, 1e-6);
  EXPECT_NEAR(fz[90 * 2 + 17], gint(4, 1, 1.8897161f * 3.0f, x[17]), 1e-7);
  EXPECT_NEAR(fz[90 * 6 + 40], gint(2, 5, 1.8897161f * 3.5f, x[40]), 1e-9);
  // A Slater valence row with a non-positive exponent stops the run.
  int nl2[7] = {2, 0, 0, 0, 0, 0, 0};
  float z2[7] = {0.0f, 1, 1, 1, 1, 1, 1};
  const std::string msg = d.fatal([&] { mk_val_scat(d.st(), "C", nl2, z2, fz.data()); });
  EXPECT_NE(msg.find("Error in radial function for type [C]"), std::string::npos) << msg;
}

TEST(ScatteringRows, WaveFunctionRowsAreDividedByHToTheL) {
  ScatDir d;
  // A row holding c*h^2 + e*h^4 (order 2) becomes c + e*h^2 with its first
  // point extrapolated; order-0 rows keep their kind -3.
  int nl[7] = {-3, -3, -1, -9, 1, 1, 1};
  float zeta[7] = {1, 1, 1, 1, 1, 1, 1};
  std::vector<float> fz(7 * 90, 0.0f);
  float h[90];
  table_h_grid(h);
  for (int q = 0; q < 90; ++q) fz[3 * 90 + q] = 2.0f * h[q] * h[q] - 0.01f * std::pow(h[q], 4.0f);
  mk_val_scat(d.st(), "N", nl, zeta, fz.data());
  EXPECT_EQ(nl[0], -3);
  EXPECT_EQ(nl[1], -3);
  EXPECT_EQ(nl[3], -1);
  EXPECT_NEAR(fz[3 * 90 + 0], 2.0f, 1e-4);
  EXPECT_NEAR(fz[3 * 90 + 30], 2.0f - 0.01f * h[30] * h[30], 1e-4);
}

TEST(ScatteringRows, InterpolationHoldsTheLastPoint) {
  float T[90];
  for (int j = 0; j < 90; ++j) T[j] = 3.0f + 0.5f * j;  // linear in j
  EXPECT_NEAR(radial_interp(T, 1.0f), 3.0f, 1e-6);
  EXPECT_NEAR(radial_interp(T, 12.3f), 3.0f + 0.5f * 11.3f, 1e-5);
  EXPECT_NEAR(radial_interp_slope(T, 12.3f), 0.5f, 1e-5);
  // Between the last points the parabola through the last three; beyond
  // the table the last value with slope 0; never a read past the table.
  EXPECT_NEAR(radial_interp(T, 89.5f), 3.0f + 0.5f * 88.5f, 1e-4);
  EXPECT_NEAR(radial_interp(T, 90.0f), T[89], 1e-6);
  EXPECT_EQ(radial_interp(T, 140.0f), T[89]);
  EXPECT_EQ(radial_interp_slope(T, 140.0f), 0.0f);
  // p = 0.5: (3 T(j) + 6 T(j+1) - T(j+2))/8 on a curved table.
  float Q[90];
  for (int j = 0; j < 90; ++j) Q[j] = static_cast<float>(j * j);
  EXPECT_NEAR(radial_interp(Q, 5.5f), (3 * Q[4] + 6 * Q[5] - Q[6]) / 8.0f, 1e-4);
  // The slope is the derivative of the value.
  const float e = 1e-2f;
  EXPECT_NEAR(radial_interp_slope(Q, 7.3f), (radial_interp(Q, 7.3f + e) - radial_interp(Q, 7.3f - e)) / (2 * e), 1e-2);
}

}  // namespace
}  // namespace zerna
