// Normal-matrix accumulation, amplitude and phase, derivative record sizes
// and the site-symmetry folding of derivatives.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Lib/thread_team.h"
#include "sfloops/loop_frame.h"
#include "sfloops/normal_accum.h"
#include "sfloops_fixture.h"

namespace zerna {
namespace {

using sftest::LoopDir;

// Random vectors with a share of exact zeros (whole variables and single
// entries), as derivative vectors have.
std::vector<std::vector<float>> random_rows(int nref, int n, unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<std::vector<float>> rows(static_cast<size_t>(nref), std::vector<float>(static_cast<size_t>(n)));
  for (auto& r : rows)
    for (int i = 0; i < n; ++i) r[static_cast<size_t>(i)] = (i % 7 == 3 || u(g) > 0.8f) ? 0.0f : u(g);
  return rows;
}

TEST(SfloopsAccum, BlockedFullTriangleMatchesDoubleSums) {
  for (int n : {1, 3, 4, 5, 8, 13, 37, 300}) {
    for (int block : {1, 3, 64}) {
      const int nref = 150;
      auto rows = random_rows(nref, n, static_cast<unsigned>(n * 100 + block));
      std::vector<float> M(static_cast<size_t>(n) * (n + 1) / 2, 0.0f);
      NormalAccumulator acc;
      acc.start(n, true, static_cast<int64_t>(M.size()), nullptr, nullptr, M.data(), block);
      for (auto& r : rows) acc.add(r.data());
      acc.flush();
      for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j) {
          double ref = 0.0;
          for (auto& r : rows) ref += static_cast<double>(r[static_cast<size_t>(i)]) * r[static_cast<size_t>(j)];
          ASSERT_NEAR(M[static_cast<size_t>(packed_index(n, i, j))], ref, 1e-4 * (1.0 + std::fabs(ref)))
              << "n=" << n << " block=" << block << " i=" << i << " j=" << j;
        }
    }
  }
}

// Parts: each a copy of the storage (a matrix, or the listed elements: the
// diagonal, or a band with a pair listed twice and a 0 entry) that a range
// of rows adds to, summed in order onto what the storage holds; a part
// without rows adds nothing, and the sums are the same on any team.
TEST(SfloopsAccum, PartsMatchDoubleSumsOnAnyTeamAndAddToTheStorage) {
  const int n = 37, nref = 400, nparts = 5;
  auto rows = random_rows(nref, n, 11u);
  // The rows by variable, as the pass hands them over: variable v of row r
  // at v * ld + r.
  const int ld = nref + 5;
  std::vector<float> A(static_cast<size_t>(n) * ld, 0.0f);
  for (int r = 0; r < nref; ++r)
    for (int v = 0; v < n; ++v) A[static_cast<size_t>(v) * ld + r] = rows[static_cast<size_t>(r)][static_cast<size_t>(v)];
  std::vector<int32_t> band_lin, band_col, diag;
  for (int i = 1; i <= n; ++i) {
    diag.push_back(i);
    for (int j = i; j <= std::min(n, i + 2); ++j) {
      band_col.push_back(i);
      band_lin.push_back(j);
    }
  }
  band_lin.insert(band_lin.end(), {5, 0});
  band_col.insert(band_col.end(), {2, 3});
  enum Storage { full, diagonal, band };
  for (Storage kind : {full, diagonal, band}) {
    const std::vector<int32_t>& lin = kind == band ? band_lin : diag;
    const std::vector<int32_t>& col = kind == band ? band_col : diag;
    const size_t size = kind == full ? static_cast<size_t>(n) * (n + 1) / 2 : lin.size();
    std::vector<std::vector<float>> results;
    for (int threads : {1, 3}) {
      zlib::ThreadTeam team(threads);
      std::vector<float> M(size, 1.0f);
      NormalAccumulator acc;
      acc.start(n, kind == full, static_cast<int64_t>(size), kind == full ? nullptr : lin.data(),
                kind == full ? nullptr : col.data(), M.data());
      acc.parts_begin(nparts);
      // Part p takes rows [80p, 80p + 80) in slices of 30; part 3 none.
      zlib::run_tasks(&team, nparts, [&](int p, int) {
        if (p == 3) return;
        for (int r = 80 * p; r < 80 * p + 80; r += 30) acc.part_add(p, A.data() + r, std::min(30, 80 * p + 80 - r), ld);
      });
      acc.parts_finish(&team);
      for (size_t k = 0; k < size; ++k) {
        int i = 0, j = 0;
        if (kind == full) {
          while (packed_index(n, i + 1, i + 1) <= static_cast<int64_t>(k)) ++i;
          j = i + static_cast<int>(static_cast<int64_t>(k) - packed_index(n, i, i));
        } else {
          i = col[k] - 1;
          j = lin[k] - 1;
        }
        double ref = 1.0;
        for (int r = 0; r < nref && j >= 0; ++r)
          if (r / 80 != 3)
            ref += static_cast<double>(rows[static_cast<size_t>(r)][static_cast<size_t>(i)]) *
                   rows[static_cast<size_t>(r)][static_cast<size_t>(j)];
        ASSERT_NEAR(M[k], ref, 1e-4 * (1.0 + std::fabs(ref))) << kind << ": " << i << " " << j;
      }
      results.push_back(M);
    }
    EXPECT_EQ(results[0], results[1]) << kind;
  }
}

// One accumulator through a large matrix and then a smaller one, as a run
// goes from one REFI to the next: the second's parts lie in memory that
// still holds the first's sums, and must take none of them.
TEST(SfloopsAccum, PartsOfALaterMatrixTakeNothingOfTheLastOnesSums) {
  const int nparts = 4, nref = 96, ld = nref;
  NormalAccumulator acc;
  zlib::ThreadTeam team(3);
  for (int n : {600, 300}) {
    auto rows = random_rows(nref, n, static_cast<unsigned>(n));
    std::vector<float> A(static_cast<size_t>(n) * ld);
    for (int r = 0; r < nref; ++r)
      for (int v = 0; v < n; ++v) A[static_cast<size_t>(v) * ld + r] = rows[static_cast<size_t>(r)][static_cast<size_t>(v)];
    std::vector<float> M(static_cast<size_t>(n) * (n + 1) / 2, 0.0f);
    acc.start(n, true, static_cast<int64_t>(M.size()), nullptr, nullptr, M.data());
    acc.parts_begin(nparts);
    zlib::run_tasks(&team, nparts, [&](int p, int) { acc.part_add(p, A.data() + 24 * p, 24, ld); });
    acc.parts_finish(&team);
    for (int i : {0, n / 2, n - 1})
      for (int j : {i, n - 1}) {
        double ref = 0.0;
        for (int r = 0; r < nref; ++r)
          ref += static_cast<double>(rows[static_cast<size_t>(r)][static_cast<size_t>(i)]) *
                 rows[static_cast<size_t>(r)][static_cast<size_t>(j)];
        ASSERT_NEAR(M[static_cast<size_t>(packed_index(n, i, j))], ref, 1e-4 * (1.0 + std::fabs(ref)))
            << n << ": " << i << " " << j;
      }
  }
}

TEST(SfloopsAccum, PartsOnlyWhereEnoughMatricesFit) {
  std::vector<float> M(1000 * 1001 / 2);
  NormalAccumulator acc;
  acc.start(416, true, 416 * 417 / 2, nullptr, nullptr, M.data());
  EXPECT_EQ(acc.part_count(9875), 32);
  EXPECT_EQ(acc.part_count(1700), 17);  // at least 96 reflections a part
  EXPECT_EQ(acc.part_count(1000), 0);   // too few for 16 parts: the tiles serve
  acc.start(1000, true, 1000 * 1001 / 2, nullptr, nullptr, M.data());
  EXPECT_EQ(acc.part_count(50000), 0);  // 16 matrices of 1000 variables would not fit
  std::vector<int32_t> lin{1, 2}, col{1, 1};
  acc.start(2, false, 2, lin.data(), col.data(), M.data());
  EXPECT_EQ(acc.part_count(50000), 32);  // element lists: copies of the listed elements
  std::vector<int32_t> many(size_t{1} << 20, 1);
  acc.start(2, false, static_cast<int64_t>(many.size()), many.data(), many.data(), M.data());
  EXPECT_EQ(acc.part_count(50000), 0);  // 16 copies of a million elements would not fit
}

TEST(SfloopsAccum, ElementListsMatchFullStorageAndRepeatAnElementListedTwice) {
  const int n = 11, nref = 40;
  auto rows = random_rows(nref, n, 7u);
  // Diagonal, one off-diagonal band, a pair listed twice and a 0 entry.
  std::vector<int32_t> lin, col;
  for (int i = 1; i <= n; ++i) {
    lin.push_back(i);
    col.push_back(i);
    if (i < n) {
      lin.push_back(i + 1);
      col.push_back(i);
    }
  }
  lin.push_back(5);
  col.push_back(2);
  lin.push_back(5);
  col.push_back(2);
  lin.push_back(0);
  col.push_back(3);
  std::vector<float> M(lin.size(), 0.0f);
  NormalAccumulator acc;
  acc.start(n, false, static_cast<int64_t>(M.size()), lin.data(), col.data(), M.data(), 16);
  for (auto& r : rows) acc.add(r.data());
  acc.flush();
  for (size_t k = 0; k < lin.size(); ++k) {
    double ref = 0.0;
    if (lin[k] >= 1)
      for (auto& r : rows)
        ref += static_cast<double>(r[static_cast<size_t>(lin[k] - 1)]) * r[static_cast<size_t>(col[k] - 1)];
    EXPECT_NEAR(M[k], ref, 1e-4 * (1.0 + std::fabs(ref))) << k;
  }
  EXPECT_FLOAT_EQ(M[M.size() - 2], M[M.size() - 3]);
  EXPECT_EQ(M.back(), 0.0f);
}

TEST(SfloopsAccum, PlainUpdateSkipsZeroRowsWithTheSameSums) {
  const int n = 9;
  auto rows = random_rows(20, n, 3u);
  std::vector<float> A(static_cast<size_t>(n) * (n + 1) / 2, 0.0f), B(A.size(), 0.0f);
  for (auto& r : rows) normal_update_one(A.data(), n, r.data());
  NormalAccumulator acc;
  acc.start(n, true, static_cast<int64_t>(B.size()), nullptr, nullptr, B.data(), 1);
  for (auto& r : rows) acc.add(r.data());
  acc.flush();
  for (size_t k = 0; k < A.size(); ++k) EXPECT_NEAR(A[k], B[k], 1e-6f * (1.0f + std::fabs(A[k])));
}

TEST(SfloopsAccum, FullStorageIsRecognisedOnlyInItsColumnOrder) {
  // NVAR = 3: COL 1 1 1 2 2 3, LIN 1 2 3 2 3 3.
  const std::vector<int32_t> col{1, 1, 1, 2, 2, 3}, lin{1, 2, 3, 2, 3, 3};
  EXPECT_TRUE(is_full_storage(3, 6, lin.data(), col.data()));
  const std::vector<int32_t> lin2{1, 2, 3, 3, 2, 3};
  EXPECT_FALSE(is_full_storage(3, 6, lin2.data(), col.data()));
  EXPECT_FALSE(is_full_storage(3, 5, lin.data(), col.data()));
  EXPECT_TRUE(is_full_storage(0, 0, nullptr, nullptr));
  EXPECT_EQ(packed_index(3, 1, 2), 4);
}

// One refined variable and one stored element: after two reflections
// M = (d1/s1)^2 + (d2/s2)^2 and v = r1 d1/s1 + r2 d2/s2; the set-aside
// monopole sum only for 0 < p_mono <= npar.
TEST(SfloopsAccum, NormalEquationsOfSingleReflections) {
  LoopDir d;
  ZernaState& st = d.st();
  st.refinement.KIREF.assign(4, 0);
  st.refinement.KIREF[2] = 1;
  st.refinement.NVAR = 1;
  st.normal_matrix.NSPA = 1;
  st.normal_matrix.LIN = {1};
  st.normal_matrix.COL = {1};
  st.normal_matrix.CGAM = {5.0f};
  st.normal_matrix.VDFOC = {7.0f};
  sf::Targets t;
  sf::targets_begin(st, t);
  EXPECT_EQ(st.normal_matrix.CGAM[0], 0.0f);
  EXPECT_EQ(st.normal_matrix.VDFOC[0], 0.0f);
  st.derivmodule.dc = {0.0f, 9.0f, 2.0f, 3.0f};
  float r = 0.0f;
  fcalc_normatrix(st, 4, r, 10.0f, 8.0f, 0.5f);  // r = 4, b = 4
  EXPECT_FLOAT_EQ(r, 4.0f);
  EXPECT_FLOAT_EQ(st.loofmodule.SMONO, 36.0f);  // (3/0.5)^2
  st.derivmodule.dc = {0.0f, 9.0f, -1.0f, 3.0f};
  fcalc_normatrix(st, 5, r, 3.0f, 3.0f, 2.0f);  // r = 0, b = -0.5; p_mono beyond npar
  EXPECT_FLOAT_EQ(r, 0.0f);
  EXPECT_FLOAT_EQ(st.loofmodule.SMONO, 36.0f);
  fcalc_normatrix(st, 0, r, 3.0f, 3.0f, 2.0f);
  EXPECT_FLOAT_EQ(st.loofmodule.SMONO, 36.0f);
  normatrix_flush(st);
  EXPECT_FLOAT_EQ(st.normal_matrix.CGAM[0], 16.0f + 0.25f + 0.25f);
  EXPECT_FLOAT_EQ(st.normal_matrix.VDFOC[0], 16.0f);
}

TEST(SfloopsAccum, NoRefinedVariableProducesOnlyResidualAndMonopoleSum) {
  LoopDir d;
  ZernaState& st = d.st();
  st.refinement.KIREF.assign(3, 0);
  sf::Targets t;
  sf::targets_begin(st, t);
  st.derivmodule.dc = {1.0f, 2.0f, 3.0f};
  float r = 0.0f;
  fcalc_normatrix(st, 2, r, 1.0f, 3.0f, 1.0f);
  normatrix_flush(st);
  EXPECT_FLOAT_EQ(r, -2.0f);
  EXPECT_FLOAT_EQ(st.loofmodule.SMONO, 4.0f);
}

struct PhaseCase {
  float A, B, amp, angle;
};

TEST(SfloopsPhase, AmplitudeFloorAndQuadrants) {
  const PhaseCase cases[] = {
      {0.0f, 0.0f, 1e-8f, 0.0f},
      {2.0f, 0.0f, 2.0f, 0.0f},
      {-2.0f, 0.0f, 2.0f, 3.1415927f},
      {0.0f, 1.0f, 1.0f, 1.5707964f},
      {0.0f, -1.0f, 1.0f, -1.5707964f},
      {1.0f, -0.5f, std::sqrt(1.25f), -0.4636476f},
      {-0.3f, -0.95f, std::sqrt(0.09f + 0.9025f), 4.4066f},
      {-1.0f, -0.1f, std::sqrt(1.01f), 3.2412f},
  };
  for (const auto& c : cases) {
    float amp = 0.0f, ang = 0.0f;
    phase(c.A, c.B, amp, ang);
    EXPECT_NEAR(amp, c.amp, 1e-6f) << c.A << " " << c.B;
    EXPECT_NEAR(ang, c.angle, 2e-4f) << c.A << " " << c.B;
    // Any amplitude and angle describe the same complex number.
    if (c.A != 0.0f || c.B != 0.0f) {
      EXPECT_NEAR(amp * std::cos(ang), c.A, 1e-5f);
      EXPECT_NEAR(amp * std::sin(ang), c.B, 1e-5f);
    }
  }
}

// GRAMC relations folded into one anharmonic column: chained relations,
// lists ended by 0 per order, divisors, and relations that address rows or
// atoms the model does not have.
TEST(SfloopsSiteSymmetry, GramCharlierRelations) {
  LoopDir d;
  ZernaState& st = d.st();
  PointsymAnh& g = st.pointsym_anh;
  g.NSYMANH = 2;
  g.IANHC = {1, 3};
  g.IA3.assign(2, {});
  g.IA4.assign(2, {});
  g.IA5.assign(2, {});
  g.IA6.assign(2, {});
  g.JA3.assign(2, {});
  g.AA3.assign(2, {});
  g.JA4.assign(2, {});
  g.AA4.assign(2, {});
  g.JA5.assign(2, {});
  g.AA5.assign(2, {});
  g.JA6.assign(2, {});
  g.AA6.assign(2, {});
  // Order 3: target 1 <- source 2 / 1; then target 3 <- source 1 / -1
  // (gets the augmented value); a third target list starting with source 0.
  g.IA3[0] = {1, 3, 4, 0};
  g.JA3[0][0] = {2, 0, 0, 0};
  g.AA3[0][0] = {1, 0, 0, 0};
  g.JA3[0][1] = {1, 0, 0, 0};
  g.AA3[0][1] = {-1, 0, 0, 0};
  g.JA3[0][2] = {0, 5, 0, 0};
  g.AA3[0][2] = {1, 1, 0, 0};
  // Order 4 applies although a later order list is empty: target 12 <- 11 / 2.
  g.IA4[0] = {12, 0, 0, 0, 0, 0};
  g.JA4[0][0] = {11, 0, 0, 0, 0, 0};
  g.AA4[0][0] = {2, 0, 0, 0, 0, 0};
  // Atom 3 does not exist in a two-atom column set: ignored.
  g.IA3[1] = {1, 0, 0, 0};
  g.JA3[1][0] = {2, 0, 0, 0};
  g.AA3[1][0] = {1, 0, 0, 0};

  const int nterm = 25, nanh = 2;
  std::vector<float> dv(static_cast<size_t>(nterm) * nanh);
  for (size_t k = 0; k < dv.size(); ++k) dv[k] = static_cast<float>(k + 1);
  std::vector<float> ref = dv;
  ref[0] = 1.0f + 2.0f;
  ref[2] = 3.0f - ref[0];
  ref[11] = 12.0f + 11.0f / 2.0f;
  poinsym_anh(st, dv.data(), nterm, nanh);
  for (size_t k = 0; k < dv.size(); ++k) EXPECT_FLOAT_EQ(dv[k], ref[k]) << k;

  // A fourth-order relation in a model of order 3 (10 rows) is left out.
  std::vector<float> d3(10, 1.0f);
  g.NSYMANH = 1;
  poinsym_anh(st, d3.data(), 10, 1);
  EXPECT_FLOAT_EQ(d3[0], 2.0f);
  EXPECT_FLOAT_EQ(d3[2], -1.0f);
}

TEST(SfloopsSiteSymmetry, PointRecordsWithUijFactorRatio) {
  LoopDir d;
  ZernaState& st = d.st();
  st.params.NATOM = 2;
  st.cellmodule.UIJFAC = {2.0f, 4.0f, 8.0f, 1.0f, 1.0f, 1.0f};
  PointSym& ps = st.pointsym;
  ps.npoint = 1;
  PointSym::Rec r;
  r.atom = 2;
  r.xyz_target = 1;
  r.xyz_source = {0, 3};  // a 0 in the first slot does not end the list
  r.xyz_factor = {5.0f, 0.5f};
  r.uij_target = {1, 0};
  r.uij_source = {{{2, 3}, {0, 0}}};
  r.uij_divisor = {{{2.0f, 4.0f}, {1.0f, 1.0f}}};
  ps.rec.push_back(r);
  std::vector<float> dx{1, 2, 3, 10, 20, 30}, du(12);
  for (size_t k = 0; k < 12; ++k) du[k] = static_cast<float>(k + 1);
  poinsym(st, dx.data(), du.data());
  EXPECT_FLOAT_EQ(dx[0], 1.0f);
  EXPECT_FLOAT_EQ(dx[3], 10.0f + 0.5f * 30.0f);
  EXPECT_FLOAT_EQ(du[6], 7.0f + (8.0f / 2.0f) * 4.0f / 2.0f + (9.0f / 4.0f) * 8.0f / 2.0f);
  ps.npoint = 0;
  poinsym(st, dx.data(), du.data());
  EXPECT_FLOAT_EQ(dx[3], 25.0f);
}

}  // namespace
}  // namespace zerna
