// The angular table and the deformation part of one structure factor.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "scattering/deformation.h"

namespace zerna {
namespace {

constexpr int nmono(int l) { return (l + 1) * (l + 2) / 2; }

// Value of row `row` (0-based) of order l at the point u, from the table
// coefficients and monomials evaluated with pow (x-exponent descending,
// then y-exponent descending).
double row_value(const float* tab, int l, int row, const double* u) {
  const float* c = tab + kAngularOffset[l] + row * nmono(l);
  double v = 0;
  int k = 0;
  for (int a = l; a >= 0; --a)
    for (int b = l - a; b >= 0; --b, ++k) v += c[k] * std::pow(u[0], a) * std::pow(u[1], b) * std::pow(u[2], l - a - b);
  return v;
}

TEST(ScatteringAngular, RowsAreDensityNormalisedOrthogonalHarmonics) {
  std::vector<float> tab(kAngularTableSize);
  build_angular_table(tab.data());
  // Midpoint rule on the sphere in cos(theta) and phi.
  const int nt = 300, np = 600;
  for (int l = 1; l <= 5; ++l) {
    const int nr = 2 * l + 1;
    std::vector<double> absint(nr, 0.0), gram(nr * nr, 0.0);
    for (int i = 0; i < nt; ++i) {
      const double ct = -1.0 + (i + 0.5) * 2.0 / nt, st = std::sqrt(1 - ct * ct);
      for (int j = 0; j < np; ++j) {
        const double ph = (j + 0.5) * 2 * M_PI / np;
        const double u[3] = {st * std::cos(ph), st * std::sin(ph), ct};
        const double w = (2.0 / nt) * (2 * M_PI / np);
        std::vector<double> v(nr);
        for (int r = 0; r < nr; ++r) v[r] = row_value(tab.data(), l, r, u);
        for (int r = 0; r < nr; ++r) {
          absint[r] += std::fabs(v[r]) * w;
          for (int s = 0; s < nr; ++s) gram[r * nr + s] += v[r] * v[s] * w;
        }
      }
    }
    for (int r = 0; r < nr; ++r) {
      // 4 pi times a density-normalised harmonic: the integral of |y| is 8 pi;
      // the two |m| = 1 rows of order 4 are 1.3383 times larger.
      const double expect = 8 * M_PI * ((l == 4 && (r == 1 || r == 2)) ? 1.3383 : 1.0);
      EXPECT_NEAR(absint[r] / expect, 1.0, 2e-3) << "l=" << l << " row " << r + 1;
      for (int s = 0; s < r; ++s)
        EXPECT_NEAR(gram[r * nr + s] / std::sqrt(gram[r * nr + r] * gram[s * nr + s]), 0.0, 1e-4)
            << "l=" << l << " rows " << r + 1 << "," << s + 1;
    }
    // Sign: the first row (m = 0) at the z axis is negative for l = 2, 3, 5.
    const double zax[3] = {0, 0, 1};
    const double sign = (l == 2 || l == 3 || l == 5) ? -1.0 : 1.0;
    EXPECT_GT(sign * row_value(tab.data(), l, l == 1 ? 2 : 0, zax), 0.0) << l;
  }
}

struct DeformCase {
  std::vector<float> tab = std::vector<float>(kAngularTableSize);
  float P[37], M[9], v[3], R[8], Kd[8];
  int32_t flags[37] = {};
  DeformCase() {
    build_angular_table(tab.data());
    for (int j = 0; j < 37; ++j) P[j] = 0.05f * static_cast<float>((j * 5) % 9 - 4) + (j < 2 ? 3.0f : 0.0f);
    // A rotation of the local frame (columns: local axes in the frame of v).
    const double a = 0.4, b = -0.9;
    const double Rz[3][3] = {{std::cos(a), -std::sin(a), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, 1}};
    const double Rx[3][3] = {{1, 0, 0}, {0, std::cos(b), -std::sin(b)}, {0, std::sin(b), std::cos(b)}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double s = 0;
        for (int k = 0; k < 3; ++k) s += Rz[i][k] * Rx[k][j];
        M[i * 3 + j] = static_cast<float>(s);
      }
    v[0] = 0.31f;
    v[1] = -0.52f;
    v[2] = 0.77f;
    for (int l = 0; l < 8; ++l) {
      R[l] = 1.0f / (1.0f + l);
      Kd[l] = 0.3f * (l + 1);
    }
  }
  DeformArgs args(int L) {
    DeformArgs a;
    a.L = L;
    a.P = P;
    a.M = M;
    a.v = v;
    a.R = R;
    a.Kd = Kd;
    a.flags = flags;
    a.angular = tab.data();
    return a;
  }
};

TEST(ScatteringDeformation, SumsMatchADirectEvaluation) {
  DeformCase s;
  DeformArgs a = s.args(8);
  DeformOut o;
  float Kr[1], Ki[1];
  fcalc_deformation(a, o, Kr, Ki);
  double u[3];
  for (int i = 0; i < 3; ++i) u[i] = s.M[0 * 3 + i] * s.v[0] + s.M[1 * 3 + i] * s.v[1] + s.M[2 * 3 + i] * s.v[2];
  double Dr = 0, Di = 0;
  int j = 2;
  for (int l = 1; l <= 5; ++l) {
    double sum = 0;
    for (int r = 0; r < 2 * l + 1; ++r, ++j)
      if (std::fabs(s.P[j]) >= 1e-4) sum += s.P[j] * row_value(s.tab.data(), l, r, u);
    (l % 2 ? Di : Dr) += s.R[l + 2] * sum;
  }
  EXPECT_NEAR(o.Ssph, s.P[0] * s.R[1] + s.P[1] * s.R[2], 1e-5);
  EXPECT_NEAR(o.Kv, s.P[0] * s.Kd[1], 1e-5);
  EXPECT_NEAR(o.Dr, Dr, 1e-4 * (1 + std::fabs(Dr)));
  EXPECT_NEAR(o.Di, Di, 1e-4 * (1 + std::fabs(Di)));
  // Kappa' of P00 and of the orders: real part from P00 and even orders,
  // imaginary part from odd orders.
  double Kpr = s.Kd[2] * s.P[1], Kpi = 0;
  j = 2;
  for (int l = 1; l <= 5; ++l) {
    double sum = 0;
    for (int r = 0; r < 2 * l + 1; ++r, ++j)
      if (std::fabs(s.P[j]) >= 1e-4) sum += s.P[j] * row_value(s.tab.data(), l, r, u);
    (l % 2 ? Kpi : Kpr) += s.Kd[l + 2] * sum;
  }
  EXPECT_NEAR(Kr[0], Kpr, 1e-4 * (1 + std::fabs(Kpr)));
  EXPECT_NEAR(Ki[0], Kpi, 1e-4 * (1 + std::fabs(Kpi)));

  // The table without its zeros gives the same sums.
  AngularSparse sp;
  make_angular_sparse(s.tab.data(), sp);
  DeformArgs b = a;
  b.sparse = &sp;
  DeformOut o2;
  float Kr2[1], Ki2[1];
  fcalc_deformation(b, o2, Kr2, Ki2);
  EXPECT_NEAR(o2.Dr, o.Dr, 1e-5 * (1 + std::fabs(o.Dr)));
  EXPECT_NEAR(o2.Di, o.Di, 1e-5 * (1 + std::fabs(o.Di)));
  EXPECT_NEAR(Ki2[0], Ki[0], 1e-5 * (1 + std::fabs(Ki[0])));

  // Level mode: P00 at entry 1, order l at entry l + 1 (0-based 0 and l).
  a.level_mode = true;
  a.nkp = 6;
  float Kr6[6], Ki6[6];
  fcalc_deformation(a, o, Kr6, Ki6);
  EXPECT_NEAR(Kr6[0], s.Kd[2] * s.P[1], 1e-5);
  EXPECT_EQ(Ki6[4], 0.0f);  // hexadecapoles: real
  EXPECT_EQ(Kr6[5], 0.0f);  // 32-poles: imaginary
  EXPECT_NE(Kr6[4], 0.0f);
  EXPECT_NE(Ki6[5], 0.0f);
}

TEST(ScatteringDeformation, PopulationDerivativesAgainstFiniteDifferences) {
  DeformCase s;
  const float ar = 0.8f, ai = -0.35f;
  for (int ncent : {1, 2}) {
    std::vector<float> dA(37, 0.0f), dB(37, 0.0f);
    DeformArgs a = s.args(8);
    a.dA = dA.data();
    a.dB = dB.data();
    a.ar = ar;
    a.ai = ai;
    a.ncent = ncent;
    AngularSparse sp;
    make_angular_sparse(s.tab.data(), sp);
    a.sparse = &sp;  // derivatives through the sparse rows, values through the dense ones below
    for (int j = 0; j < 37; ++j) s.flags[j] = 1;
    DeformOut o;
    float Kr[1], Ki[1];
    fcalc_deformation(a, o, Kr, Ki);
    // The atom's term: (ar + i ai) (Ssph + Dr + i Di).
    auto term = [&](int j, float e) {
      const float keep = s.P[j];
      s.P[j] += e;
      DeformArgs b = s.args(8);
      DeformOut q;
      float kr[1], ki[1];
      fcalc_deformation(b, q, kr, ki);
      s.P[j] = keep;
      return std::complex<double>(ar, ai) * std::complex<double>(q.Ssph + q.Dr, q.Di);
    };
    for (int j = 0; j < 37; ++j) {
      const float e = 1e-2f;
      const auto d = (term(j, e) - term(j, -e)) / (2.0 * e);
      EXPECT_NEAR(dA[j], d.real(), 2e-3 * (1 + std::abs(d))) << j;
      if (ncent == 1) {
        EXPECT_NEAR(dB[j], d.imag(), 2e-3 * (1 + std::abs(d))) << j;
      } else {
        EXPECT_EQ(dB[j], 0.0f) << j;  // centrosymmetric: no B derivatives
      }
    }
  }
}

TEST(ScatteringDeformation, SmallUnrefinedPopulationsAndSpecialDirections) {
  DeformCase s;
  for (float& p : s.P) p = 0.0f;
  s.P[0] = 4.0f;
  s.P[5] = 0.00009f;  // a quadrupole below the threshold
  std::vector<float> dA(37, 0.0f), dB(37, 0.0f);
  DeformArgs a = s.args(8);
  a.dA = dA.data();
  a.dB = dB.data();
  a.ar = 1.0f;
  DeformOut o;
  float Kr[1], Ki[1];
  fcalc_deformation(a, o, Kr, Ki);
  EXPECT_EQ(o.Dr, 0.0f);
  EXPECT_EQ(dA[5], 0.0f);
  s.flags[5] = 1;  // the same population refined counts
  fcalc_deformation(a, o, Kr, Ki);
  EXPECT_NE(o.Dr, 0.0f);
  EXPECT_NE(dA[5], 0.0f);

  // L = 2: only Pval.
  a = s.args(2);
  fcalc_deformation(a, o, Kr, Ki);
  EXPECT_FLOAT_EQ(o.Ssph, 4.0f * s.R[1]);
  EXPECT_FLOAT_EQ(o.Kv, 4.0f * s.Kd[1]);
  EXPECT_EQ(Kr[0], 0.0f);

  // H along the local z axis: only the m = 0 functions contribute.
  for (int j = 2; j < 37; ++j) s.P[j] = 1.0f;
  const float I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::copy(I, I + 9, s.M);
  s.v[0] = 0;
  s.v[1] = 0;
  s.v[2] = 0.9f;
  a = s.args(8);
  fcalc_deformation(a, o, Kr, Ki);
  const double u[3] = {0, 0, 0.9};
  double Dr = 0, Di = 0;
  for (int l = 1; l <= 5; ++l) {
    const int m0 = l == 1 ? 2 : 0;  // rows whose z^l coefficient is not zero
    (l % 2 ? Di : Dr) += s.R[l + 2] * row_value(s.tab.data(), l, m0, u);
  }
  EXPECT_NEAR(o.Dr, Dr, 1e-4 * (1 + std::fabs(Dr)));
  EXPECT_NEAR(o.Di, Di, 1e-4 * (1 + std::fabs(Di)));
}

}  // namespace
}  // namespace zerna
