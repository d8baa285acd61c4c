// Structural part of one structure factor, Gram-Charlier terms, scale
// function and the removal of absent reflections.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "scattering/gram_charlier.h"
#include "scattering/structural.h"
#include "scattering_fixture.h"

namespace zerna {
namespace {

using scattest::ScatDir;
using cd = std::complex<double>;

// S is stored row by row, and the expected hr in the tests below is S times h: hr[i] is the sum
// over j of S[i][j] h[j]. A transposed copy here would change hr for each non-symmetric S.
SymOp op_of(const float S[3][3], const float t[3]) {
  SymOp o;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) o.S[i][j] = S[i][j];
    o.t[i] = t[i];
  }
  return o;
}

TEST(ScatteringStructural, PhaseAndTemperatureFactor) {
  const float S[3][3] = {{0, -1, 0}, {1, -1, 0}, {0, 0, 1}};  // a threefold axis
  const float t[3] = {0.0f, 0.0f, 1.0f / 3.0f};
  const SymOp op = op_of(S, t);
  const float h[3] = {2, -1, 3}, x[3] = {0.12f, 0.31f, 0.07f};
  const float b[6] = {0.01f, 0.02f, 0.015f, 0.002f, -0.001f, 0.003f};
  // w has 74 slots because that is the number of Gram-Charlier terms of orders 3 to 6 together.
  float hr[3], q[6], A, B, A0 = 7, B0 = 7, w[74];
  // The 2 selects an anisotropic atom and the following 0 switches the anharmonic terms off; in
  // that mode the coefficient pointer may be null, and A0 and B0 keep the 7 they were given.
  fcalc_structural(op, h, x, b, hr, q, A, B, 2, 0, A0, B0, w, nullptr, 3);
  // For h = (2, -1, 3) the rows of S give hr = (1, 3, 3).
  const double hx[3] = {0 * 2 - 1 * -1 + 0, 1 * 2 - 1 * -1 + 0, 3};
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(hr[i], hx[i]);
  // The translation is paired with the original h and the position with the rotated hr. Here h.t =
  // 1 and hr.x = 0.12 + 0.93 + 0.21 = 1.26, so the phase is 2.26 turns.
  const double phi = 2 * M_PI * (3.0 / 3.0 + hx[0] * x[0] + hx[1] * x[1] + hx[2] * x[2]);
  // The cross terms b[3] to b[5] enter once, without a factor of 2, so any such factor has to be
  // in b already. With these numbers E = -0.355 and the amplitude is about 0.70.
  const double E = -(b[0] * hx[0] * hx[0] + b[1] * hx[1] * hx[1] + b[2] * hx[2] * hx[2] + b[3] * hx[0] * hx[1] +
                     b[4] * hx[0] * hx[2] + b[5] * hx[1] * hx[2]);
  EXPECT_NEAR(A, std::cos(phi) * std::exp(E), 2e-6);
  EXPECT_NEAR(B, std::sin(phi) * std::exp(E), 2e-6);
  EXPECT_EQ(A0, 7.0f);  // untouched without anharmonic terms

  // Isotropic atom: no temperature factor here.
  fcalc_structural(op, h, x, b, hr, q, A, B, 1, 0, A0, B0, w, nullptr, 3);
  // With the flag at 1 the b array is passed but must not enter: the amplitude stays 1.
  EXPECT_NEAR(A, std::cos(phi), 2e-6);
  // A huge exponent is floored at -50, not zero.
  const float big[6] = {100, 100, 100, 0, 0, 0};
  // Unlimited, the exponent would be -100 (1 + 9 + 9) = -1900, which underflows to zero in single
  // precision; exp(-50), about 2e-22, is still representable.
  fcalc_structural(op, h, x, big, hr, q, A, B, 2, 0, A0, B0, w, nullptr, 3);
  EXPECT_NEAR(std::hypot(A, B), std::exp(-50.0), 1e-28);
  EXPECT_GT(std::hypot(A, B), 0.0f);
}

TEST(ScatteringStructural, DerivativesOfTheAtomTermAgainstFiniteDifferences) {
  // The loops differentiate A + iB = exp(2 pi i (h.t + hr.x)) T(b): dA/dx_i =
  // -2 pi hr_i B and dA/db_k = -q_k A; hr and q must be what they need.
  const float S[3][3] = {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
  // With h = (3, 2, -4) the translation gives h.t = 2.5, a half turn that flips the sign of both A
  // and B, and hr becomes (-3, 2, 4).
  const float t[3] = {0.5f, 0.5f, 0.0f};
  const SymOp op = op_of(S, t);
  const float h[3] = {3, 2, -4};
  float x[3] = {0.21f, 0.13f, 0.44f};
  float b[6] = {0.004f, 0.006f, 0.003f, 0.001f, 0.0005f, -0.0007f};
  float hr[3], q[6], A, B, A0, B0, w[74];
  fcalc_structural(op, h, x, b, hr, q, A, B, 2, 0, A0, B0, w, nullptr, 3);
  const float A_c = A, B_c = B;
  // The calls in the loops below write into the same hr and q, so the values at the central point
  // are copied first.
  float hr_c[3] = {hr[0], hr[1], hr[2]}, q_c[6];
  std::copy(q, q + 6, q_c);
  for (int i = 0; i < 3; ++i) {
    const float e = 1e-3f;
    float xp[3] = {x[0], x[1], x[2]}, xm[3] = {x[0], x[1], x[2]};
    xp[i] += e;
    xm[i] -= e;
    float Ap, Bp, Am, Bm;
    fcalc_structural(op, h, xp, b, hr, q, Ap, Bp, 2, 0, A0, B0, w, nullptr, 3);
    fcalc_structural(op, h, xm, b, hr, q, Am, Bm, 2, 0, A0, B0, w, nullptr, 3);
    const float dA = -kTwoPiF * hr_c[i] * B_c, dB = kTwoPiF * hr_c[i] * A_c;
    // The central difference has a relative error of about (2 pi hr e)^2 / 6, roughly 1e-4 for the
    // largest index 4; the relative part of the tolerance covers that and the absolute part covers
    // single precision rounding.
    EXPECT_NEAR((Ap - Am) / (2 * e), dA, 2e-3 + 3e-4 * std::fabs(dA));
    EXPECT_NEAR((Bp - Bm) / (2 * e), dB, 2e-3 + 3e-4 * std::fabs(dB));
  }
  // q holds the six products of hr in the order of b: three squares, then 12, 13 and 23, here (9,
  // 4, 16, -6, -12, 8). Since b enters only through the exponent, its derivative is the term
  // itself times -q.
  for (int k = 0; k < 6; ++k) {
    const float e = 1e-3f;
    float bp[6], bm[6];
    std::copy(b, b + 6, bp);
    std::copy(b, b + 6, bm);
    bp[k] += e;
    bm[k] -= e;
    float Ap, Bp, Am, Bm;
    fcalc_structural(op, h, x, bp, hr, q, Ap, Bp, 2, 0, A0, B0, w, nullptr, 3);
    fcalc_structural(op, h, x, bm, hr, q, Am, Bm, 2, 0, A0, B0, w, nullptr, 3);
    EXPECT_NEAR((Ap - Am) / (2 * e), -q_c[k] * A_c, 2e-3 * std::max(1.0f, std::fabs(q_c[k])));
  }
}

TEST(ScatteringAnharmonic, TermNumberingFollowsTheOrderRules) {
  // Order 3 in its customary order; orders 4 to 6: the three pure powers,
  // then the other multi-indices in ascending lexical order.
  const char* third[10] = {"111", "222", "333", "112", "122", "113", "133", "223", "233", "123"};
  // k is not reset between orders: order 3 takes indices 0 to 9, order 4 takes 10 to 24, order 5
  // takes 25 to 45 and order 6 takes 46 to 73. The index ranges in the later tests rest on this
  // layout.
  int k = 0;
  for (; k < 10; ++k) {
    const std::string m = third[k];
    int e1, e2, e3;
    anh_exponents(k, e1, e2, e3);
    EXPECT_EQ(e1, std::count(m.begin(), m.end(), '1')) << m;
    EXPECT_EQ(e2, std::count(m.begin(), m.end(), '2')) << m;
    EXPECT_EQ(e3, std::count(m.begin(), m.end(), '3')) << m;
  }
  for (int n = 4; n <= 6; ++n) {
    std::vector<std::string> all;
    std::string s(n, '1');
    // Each digit starts from the one before it, so digits never decrease, each multi-index appears
    // once, and the list comes out in lexical order.
    std::function<void(int, char)> gen = [&](int pos, char from) {
      if (pos == n) {
        all.push_back(s);
        return;
      }
      for (char c = from; c <= '3'; ++c) {
        s[pos] = c;
        gen(pos + 1, c);
      }
    };
    gen(0, '1');
    std::vector<std::string> order = {std::string(n, '1'), std::string(n, '2'), std::string(n, '3')};
    // Pure powers are already in the list and are skipped here. For n = 4 the order is 1111, 2222,
    // 3333, 1112, 1113, 1122 and so on, so 1112 has index 13.
    for (const auto& m : all)
      if (std::count(order.begin(), order.end(), m) == 0) order.push_back(m);
    for (const auto& m : order) {
      int e1, e2, e3;
      anh_exponents(k, e1, e2, e3);
      EXPECT_EQ(e1, std::count(m.begin(), m.end(), '1')) << k << " " << m;
      EXPECT_EQ(e2, std::count(m.begin(), m.end(), '2')) << k << " " << m;
      EXPECT_EQ(e3, std::count(m.begin(), m.end(), '3')) << k << " " << m;
      ++k;
    }
  }
  // Order n has (n + 1)(n + 2) / 2 terms: 10 + 15 + 21 + 28 = 74.
  EXPECT_EQ(k, 74);
}

TEST(ScatteringAnharmonic, FactorMonomialsAndDerivatives) {
  float w[74], C[74] = {};
  float gr, gi;
  const float h1[3] = {1, 0, 0}, q1[6] = {1, 0, 0, 0, 0, 0};
  gramcharlier(h1, q1, gr, gi, w, C, 6);
  EXPECT_EQ(gr, 1.0f);
  EXPECT_EQ(gi, 0.0f);
  for (int k = 0; k < 74; ++k) {
    // With h = (1, 0, 0) only the pure first-axis term of each order survives, at 0, 10, 25 and
    // 46. Its sign comes from i^n: -i, 1, i and -1 for orders 3 to 6, with the factor i itself
    // left out of w.
    const float expect = k == 0 ? -1.0f : (k == 10 || k == 25 ? 1.0f : (k == 46 ? -1.0f : 0.0f));
    EXPECT_EQ(w[k], expect) << k;
  }
  // Only the terms up to the maximum order are written.
  std::fill(w, w + 74, 42.0f);
  gramcharlier(h1, q1, gr, gi, w, C, 3);
  EXPECT_EQ(w[10], 42.0f);

  // g = 1 + sum i^n C.m: dg/dC(k) = i^n m_k against finite differences.
  const float h[3] = {2, -3, 1};
  // q must be the products of the same h, in the order 11, 22, 33, 12, 13, 23; the function takes
  // both and the caller keeps them consistent.
  const float q[6] = {4, 9, 1, -6, 2, -3};
  for (int k = 0; k < 74; ++k) C[k] = 1e-5f * static_cast<float>((k * 7) % 11 - 5);
  gramcharlier(h, q, gr, gi, w, C, 6);
  // The samples take two terms from each order. g is linear in C, so the differences carry
  // rounding error only, whatever the step.
  for (int k : {0, 9, 12, 24, 30, 45, 50, 73}) {
    const float e = 1e-4f;
    float Cp[74], Cm[74], wt[74];
    std::copy(C, C + 74, Cp);
    std::copy(C, C + 74, Cm);
    Cp[k] += e;
    Cm[k] -= e;
    float grp, gip, grm, gim;
    gramcharlier(h, q, grp, gip, wt, Cp, 6);
    gramcharlier(h, q, grm, gim, wt, Cm, 6);
    // Orders 3 and 5 act on the imaginary part of g and orders 4 and 6 on the real part, so the
    // other part must not move.
    const bool odd = k < 10 || (k >= 25 && k < 46);
    const double dr = (static_cast<double>(grp) - grm) / (2 * e), di = (static_cast<double>(gip) - gim) / (2 * e);
    EXPECT_NEAR(odd ? di : dr, w[k], 2e-2 * std::max(1.0f, std::fabs(w[k]))) << k;
    EXPECT_NEAR(odd ? dr : di, 0.0, 1e-2) << k;
  }

  // fcalc_dadb_anh with c = 1: derivatives of (fr + i fi)(A0 + i B0) g.
  const float A0 = 0.6f, B0 = -0.3f, fr = 2.5f, fi = 0.4f;
  float dA[74] = {}, dB[74] = {};
  fcalc_dadb_anh(dA, dB, w, A0, B0, fr, fi, 1.0f, 6);
  for (int k = 0; k < 74; ++k) {
    const bool odd = k < 10 || (k >= 25 && k < 46);
    const cd dg = odd ? cd(0, w[k]) : cd(w[k], 0);
    const cd ref = cd(fr, fi) * cd(A0, B0) * dg;
    EXPECT_NEAR(dA[k], ref.real(), 1e-4 * std::max(1.0, std::abs(ref))) << k;
    EXPECT_NEAR(dB[k], ref.imag(), 1e-4 * std::max(1.0, std::abs(ref))) << k;
  }
  // c = 0 with fi = 0: no third-order dB; dA gets -fr B0 w.
  float dA0[74] = {}, dB0[74] = {};
  // For k = 0, w = -8 and dA = -2.5 * -0.3 * -8 = -6.
  fcalc_dadb_anh(dA0, dB0, w, A0, B0, fr, 0.0f, 0.0f, 4);
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(dB0[k], 0.0f);
    EXPECT_FLOAT_EQ(dA0[k], -fr * B0 * w[k]);
  }
  EXPECT_EQ(dA0[30], 0.0f);  // order 5 untouched with nmax = 4
}

TEST(ScatteringAnharmonic, IsotropicAtomGetsOnlyTheAnharmonicFactor) {
  const float S[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const float t[3] = {0, 0, 0};
  const SymOp op = op_of(S, t);
  const float h[3] = {1, 2, 0}, x[3] = {0.1f, 0.2f, 0.3f}, b[6] = {5, 5, 5, 0, 0, 0};
  float C[10] = {0.001f, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  float hr[3], q[6] = {}, A, B, A0, B0, w[74];
  // Flags 1 and 1 mean isotropic with anharmonic terms. The b values of 5 would damp the result
  // visibly if they were applied.
  fcalc_structural(op, h, x, b, hr, q, A, B, 1, 1, A0, B0, w, C, 3);
  // Half a turn: the bare phase is -1, which A0 and B0 return, and with the factor A + iB = -1 +
  // 0.001 i.
  const double phi = 2 * M_PI * (0.1 + 0.4);
  // g = 1 - i C111 h1^3 = 1 - 0.001 i.
  const cd ref = cd(std::cos(phi), std::sin(phi)) * cd(1.0, -0.001);
  EXPECT_NEAR(A, ref.real(), 1e-6);
  EXPECT_NEAR(B, ref.imag(), 1e-6);
  EXPECT_NEAR(A0, std::cos(phi), 1e-6);
  EXPECT_FLOAT_EQ(q[3], 2.0f);  // products of this call's hr
}

TEST(ScatteringStructural, MonomialsScaleFunctionAndOperators) {
  float m[55];
  fcalc_prepoh(1, 0, 0, m);
  // Orders 1 to 5 have 3, 6, 10, 15 and 21 monomials, 55 in all, so the pure x powers sit at 0, 3,
  // 9, 19 and 34. This order differs from that of the anharmonic terms: order 2 runs xx, xy, xz,
  // yy, yz, zz.
  for (int i = 0; i < 55; ++i) EXPECT_EQ(m[i], (i == 0 || i == 3 || i == 9 || i == 19 || i == 34) ? 1.0f : 0.0f) << i;
  // Every order in x-exponent then y-exponent descending order.
  const float x = 1.3f, y = -0.7f, z = 2.1f;
  fcalc_prepoh(x, y, z, m);
  int k = 0;
  for (int l = 1; l <= 5; ++l)
    for (int a = l; a >= 0; --a)
      for (int b = l - a; b >= 0; --b) {
        const int c = l - a - b;
        EXPECT_NEAR(m[k], std::pow(x, a) * std::pow(y, b) * std::pow(z, c), 1e-4 * std::pow(2.1, l)) << k;
        ++k;
      }
  EXPECT_EQ(k, 55);

  const float K[5] = {1.5f, 0.2f, -0.1f, 0.05f, 9.0f};
  float p[5] = {1, 0, 0, 0, 0};
  // The count includes a last slot that is not a coefficient of the function: a count of 2 leaves
  // only K[0], and a count of 1 leaves no term and gives 0. In the same way the 9 in K[4] does not
  // enter the five-slot cases below.
  EXPECT_FLOAT_EQ(fcalc_scale("POLF", 2, K, 0.4f, p, -1), 1.5f);
  EXPECT_FLOAT_EQ(fcalc_scale("POLF", 1, K, 0.4f, p, -1), 0.0f);
  EXPECT_NEAR(fcalc_scale("POLI", 5, K, 0.4f, p, -1), 1.5 + 0.2 * 0.4 - 0.1 * 0.16 + 0.05 * 0.064, 1e-6);
  EXPECT_NEAR(fcalc_scale("EXP", 5, K, 0.4f, p, -1), 1.5 + 0.2 * std::exp(0.1 * 0.4), 1e-6);
  EXPECT_FLOAT_EQ(fcalc_scale("EXPO", 5, K, 0.4f, p, -1), -1.0f);

  SymmModule sym;
  sym.NSYM = 1;
  // The off-diagonal elements differ in sign, so a transposed copy of the rotation would be
  // noticed.
  sym.ROT_SYM[0] = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};
  sym.TRAN_SYM[0] = {0.5f, 0, 0.25f};
  const auto ops = symops_from(sym);
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].S[0][1], 1.0f);
  EXPECT_EQ(ops[0].S[1][0], -1.0f);
  EXPECT_EQ(ops[0].t[2], 0.25f);
}

TEST(ScatteringStructural, ObservationFieldsAndScaleOfAReflection) {
  ScatDir d;
  ZernaState& st = d.st();
  Reflection r;
  r.h = 1, r.k = -2, r.l = 3;
  r.yobs = 55.0f, r.sigma_w = 1.5f, r.sint = 0.4f, r.sint_pos = 9.0f, r.sint_index = 9, r.sint_frac = 0.0f;
  r.fsolv_a = 0.25f, r.free = 1, r.iwavl = 2;
  // The filled reflection sits between two default ones, so reading a neighbouring index would
  // fail the checks below.
  st.data.refl.assign(3, Reflection{});
  st.data.refl[1] = r;
  st.params.SCALEMODE = "POLF";
  st.params.NSCALE = 3;
  st.params.SCALEF[0] = 2.0f;
  st.params.SCALEF[1] = 0.5f;
  st.params.SCALEF[2] = 7.0f;  // FMULT: not part of the function
  ObsValues o;
  float p[3] = {1, 0, 0};
  fcalc_observ(st, 1, o, p);
  EXPECT_EQ(o.h[1], -2.0f);
  EXPECT_EQ(o.yobs, 55.0f);
  EXPECT_EQ(o.sigma, 1.5f);
  EXPECT_FLOAT_EQ(o.s2, 0.16f);
  EXPECT_EQ(o.index, 9);
  EXPECT_EQ(o.free, 1);
  EXPECT_EQ(o.iwavl, 2);
  // NSCALE = 3 leaves two coefficients, so the scale is 2 + 0.5 * 0.4 = 2.2, taken at sint and not
  // at sint_pos.
  EXPECT_FLOAT_EQ(o.scale, 2.0f + 0.5f * 0.4f);
}

// The tests fill this record by position, so moving a member, or the extra block between s and A,
// would shift the values in the lists below.
struct Gen {
  int h, k, l;
  float s, extra[4], A, B;
};

TEST(ScatteringStructural, AbsentReflectionsAndARebuiltList) {
  ScatDir d;
  std::vector<Gen> gen = {{1, 0, 0, 0.1f, {}, 0.0f, 0.0f},      {1, 1, 1, 0.2f, {}, 0.0f, 0.0f},
                          {2, 0, 0, 0.2f, {}, 3.0f, 1.0f},      {0, 0, 3, 0.3f, {}, 0.0001f, 0.0f},
                          {0, 1, 1, 0.3f, {}, 0.00005f, 0.00005f}};
  int count = static_cast<int>(gen.size());
  std::vector<Gen> comp;
  // count goes in as the length of the list and comes back as the number kept, which is also the
  // return value; survivors keep their order in comp. Dropped are 100 with F = 0 and 011 with F =
  // 7.1e-5, both having a zero index and F below 1e-4.
  EXPECT_EQ(fcalc_noextin(d.st(), gen, count, comp), 3);
  EXPECT_EQ(count, 3);
  ASSERT_EQ(comp.size(), 3u);
  EXPECT_EQ(comp[0].h * 100 + comp[0].k * 10 + comp[0].l, 111);  // hkl != 0 stays, however weak
  EXPECT_EQ(comp[2].l, 3);                                        // F exactly 1e-4 stays
  EXPECT_NE(d.check().find("h*k*l=0  and  Fcalc<1E-4      1   0   0 Fc=    0.000000"), std::string::npos);

  // A regenerated list without absent reflections replaces the old one.
  std::vector<Gen> gen2 = {{1, 2, 3, 0.5f, {}, 1.0f, 0.0f}, {2, 2, 3, 0.6f, {}, 2.0f, 0.0f}};
  // The first call left 3 in count, so it has to be set to the new length; comp still holds the
  // three old records, which the call must replace.
  count = 2;
  EXPECT_EQ(fcalc_noextin(d.st(), gen2, count, comp), 2);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(comp.size(), 2u);
  EXPECT_EQ(comp[1].h, 2);
  EXPECT_FLOAT_EQ(comp[1].A, 2.0f);
  EXPECT_NE(d.listing().find("# unique calc reflections (extinct excluded) : 2"), std::string::npos);
}

}  // namespace
}  // namespace zerna
