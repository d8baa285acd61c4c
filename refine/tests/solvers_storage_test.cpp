// Normal-matrix storage: the four builders, pair look-up, restraint store.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <set>

#include "cycle/cycle.h"
#include "model_fixture.h"
#include "sfloops/sfloops.h"
#include "sfloops_fixture.h"
#include "solvers/solvers.h"
#include "solvers_util.h"

namespace zerna::testing {
namespace {

using Pairs = std::vector<std::pair<int32_t, int32_t>>;  // (COL, LIN)

Pairs stored(const NormalMatrix& nm) {
  Pairs p;
  for (int64_t k = 0; k < nm.NSPA; ++k) p.emplace_back(nm.COL[static_cast<size_t>(k)], nm.LIN[static_cast<size_t>(k)]);
  return p;
}

// Invariants every builder leaves: lower triangle, column order, each
// variable's diagonal first in its column, each pair once, and the look-up
// finds every stored pair in either order and nothing else.
void expect_invariants(const ZernaState& st) {
  const NormalMatrix& nm = st.normal_matrix;
  const int nvar = st.refinement.NVAR;
  std::set<std::pair<int32_t, int32_t>> seen;
  int32_t last_col = 0, last_lin = 0;
  for (int64_t k = 0; k < nm.NSPA; ++k) {
    const int32_t c = nm.COL[static_cast<size_t>(k)], l = nm.LIN[static_cast<size_t>(k)];
    ASSERT_GE(l, c);
    ASSERT_GE(c, 1);
    ASSERT_LE(l, nvar);
    if (c != last_col) {
      ASSERT_EQ(c, last_col + 1) << "every column holds its diagonal";
      ASSERT_EQ(l, c) << "diagonal first";
    } else {
      ASSERT_GT(l, last_lin);
    }
    last_col = c;
    last_lin = l;
    ASSERT_TRUE(seen.insert({c, l}).second);
    ASSERT_EQ(ngetpos(st, l, c), k + 1);
    ASSERT_EQ(ngetpos(st, c, l), k + 1);
  }
  EXPECT_EQ(last_col, nvar);
  for (int i = 1; i <= nvar; ++i)
    for (int j = 1; j <= i; ++j)
      if (!seen.count({j, i})) {
        EXPECT_EQ(ngetpos(st, i, j), 0);
      }
  EXPECT_EQ(ngetpos(st, 0, 1), 0);
}

TEST(Storage, FullAndDiagonalBySmallCases) {
  ZernaState st;
  st.refinement.NVAR = 3;
  sparse_all(st);
  EXPECT_EQ(stored(st.normal_matrix), (Pairs{{1, 1}, {1, 2}, {1, 3}, {2, 2}, {2, 3}, {3, 3}}));
  expect_invariants(st);
  st.refinement.NVAR = 4;
  st.refi_options.diag_mode = 5;
  sparse(st);
  EXPECT_EQ(stored(st.normal_matrix), (Pairs{{1, 1}, {2, 2}, {3, 3}, {4, 4}}));
  expect_invariants(st);
}

TEST(Storage, BlockDiagonalKeepsPairsOfOneClass) {
  // One scale factor, two atoms with x, y, z and six Uij, and a P00.
  ZernaState st;
  st.indices.scale = {1};
  st.indices.xyz = {10, 11, 12, 30, 31, 32};
  st.indices.uij = {14, 15, 16, 17, 18, 19, 34, 35, 36, 37, 38, 39};
  st.indices.p00 = {21};
  st.refinement.KIREF.assign(40, 0);
  int v = 0;
  for (int p : {1, 10, 11, 12, 14, 15, 16, 17, 18, 19, 21, 30, 31, 32, 34, 35, 36, 37, 38, 39})
    st.refinement.KIREF[static_cast<size_t>(p - 1)] = ++v;
  st.refinement.NVAR = v;
  block_diagonal(st);
  EXPECT_EQ(st.normal_matrix.NSPA, 21 + 78 + 1 + 1);
  expect_invariants(st);
  const int p00 = st.refinement.KIREF[20];
  for (int j = 1; j <= v; ++j)
    EXPECT_EQ(ngetpos(st, p00, j) != 0, j == p00) << "P00 has no class: only its diagonal";
}

// Two atoms on a line of a primitive cell 8 A long, one variable of no atom.
class DistanceStorage : public ::testing::Test {
 protected:
  void SetUp() override {
    Params& pm = st.params;
    pm.NATOM = 2;
    pm.ATOME.resize(2);
    st.cellmodule.GDIRECT = {{{64.0f, 0.0f, 0.0f}, {0.0f, 64.0f, 0.0f}, {0.0f, 0.0f, 64.0f}}};
    st.symmmodule.NSYM = 1;
    st.symmmodule.NLAT = 1;
    st.symmmodule.NCENT = 1;
    st.symmmodule.ROT_SYM[0] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    // Variables: 1 scale, 2-4 xyz of atom 1, 5-7 xyz of atom 2.
    st.refinement.NVAR = 7;
    st.refvars.IKREF = {1, 2, 3, 4, 5, 6, 7};
    st.refvars.KIATO = {0, 1, 1, 1, 2, 2, 2};
  }
  bool atoms_paired(float cutoff) {
    st.refi_options.sparse_cutoff = cutoff;
    sparse(st);
    expect_invariants(st);
    return ngetpos(st, 2, 5) != 0;
  }
  ZernaState st;
};

TEST_F(DistanceStorage, NearestLatticeImageCounts) {
  // x = 0.05 and 0.95: 0.8 A apart through the cell face, not 7.2 A.
  st.params.ATOME[0].XYZ = {0.05f, 0.5f, 0.5f};
  st.params.ATOME[1].XYZ = {0.95f, 0.5f, 0.5f};
  EXPECT_TRUE(atoms_paired(1.0f));
  EXPECT_FALSE(atoms_paired(0.7f));
}

TEST_F(DistanceStorage, CutOffIsInclusive) {
  st.params.ATOME[0].XYZ = {0.125f, 0.5f, 0.5f};
  st.params.ATOME[1].XYZ = {0.375f, 0.5f, 0.5f};  // 2 A exactly
  EXPECT_TRUE(atoms_paired(2.0f));
  EXPECT_FALSE(atoms_paired(1.999f));
  // Pairs with the variable of no atom and pairs of one atom stay.
  EXPECT_NE(ngetpos(st, 1, 7), 0);
  EXPECT_NE(ngetpos(st, 2, 4), 0);
  EXPECT_EQ(st.normal_matrix.NSPA, 7 + 6 + 3 + 3);
}

TEST_F(DistanceStorage, ZeroCutOffKeepsAtomsOnOneSite) {
  st.params.ATOME[0].XYZ = {0.25f, 0.25f, 0.25f};
  st.params.ATOME[1].XYZ = {0.25f, 0.25f, 1.25f};
  EXPECT_TRUE(atoms_paired(0.0f));
}

TEST_F(DistanceStorage, CentrosymmetricImage) {
  st.symmmodule.NCENT = 2;
  st.params.ATOME[0].XYZ = {0.2f, 0.3f, 0.4f};
  st.params.ATOME[1].XYZ = {-0.2f, -0.3f, -0.45f};  // its inverse is 0.4 A from atom 1
  EXPECT_TRUE(atoms_paired(0.5f));
  st.symmmodule.NCENT = 1;
  EXPECT_FALSE(atoms_paired(0.5f));
}

TEST(Storage, MinimumImageInAnObliqueCell) {
  // Monoclinic and triclinic metrics; brute force over many images.
  const float metrics[][9] = {
      {100.0f, 0.0f, -30.0f, 0.0f, 64.0f, 0.0f, -30.0f, 0.0f, 144.0f},
      {81.0f, 25.0f, -20.0f, 25.0f, 100.0f, 15.0f, -20.0f, 15.0f, 121.0f},
  };
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-3.0f, 3.0f);
  for (const auto& g : metrics)
    for (int t = 0; t < 500; ++t) {
      const float d[3] = {u(rng), u(rng), u(rng)};
      double best = 1e30;
      for (int a = -6; a <= 6; ++a)
        for (int b = -6; b <= 6; ++b)
          for (int c = -6; c <= 6; ++c) {
            const double x[3] = {d[0] + a, d[1] + b, d[2] + c};
            double q = 0;
            for (int r = 0; r < 3; ++r)
              for (int s = 0; s < 3; ++s) q += x[r] * g[3 * r + s] * x[s];
            best = std::min(best, q);
          }
      EXPECT_NEAR(min_image_distance2(d, g), best, 1e-3 * std::max(best, 1.0));
    }
  float col[6] = {0.9f, -1.6f, 2.2f, 0.5f, -0.5f, 0.0f};
  reduce2(col, 1);
  EXPECT_NEAR(col[0], -0.1f, 1e-6f);
  EXPECT_NEAR(col[1], 0.4f, 1e-6f);
  EXPECT_NEAR(col[2], 0.2f, 1e-6f);
  EXPECT_EQ(col[3], 0.5f);  // other columns untouched
}

// Every storage holds, for the pairs it stores, the elements of the full
// matrix accumulated the same way.
TEST(Storage, EveryModeHoldsTheFullMatrixElementsOfItsPairs) {
  ModelDir md;
  ASSERT_EQ(md.read_text(kBaseModel), "");
  ZernaState& st = md.st();
  selevar_command(st, "SELE SCA XYZ UIJ KAP PLM");
  kidefinit(st);
  const int nvar = st.refinement.NVAR;
  ASSERT_GT(nvar, 40);
  std::mt19937 rng(3);
  std::normal_distribution<float> nd;
  std::vector<std::vector<float>> derivs(30, std::vector<float>(static_cast<size_t>(nvar)));
  for (auto& d : derivs)
    for (float& x : d) x = nd(rng);
  auto accumulate = [&]() {
    NormalMatrix& nm = st.normal_matrix;
    nm.CGAM.assign(static_cast<size_t>(nm.NSPA), 0.0f);
    for (const auto& d : derivs)
      for (int64_t k = 0; k < nm.NSPA; ++k)
        nm.CGAM[static_cast<size_t>(k)] += d[static_cast<size_t>(nm.COL[static_cast<size_t>(k)] - 1)] *
                                           d[static_cast<size_t>(nm.LIN[static_cast<size_t>(k)] - 1)];
    std::map<std::pair<int, int>, float> m;
    for (int64_t k = 0; k < nm.NSPA; ++k)
      m[{nm.COL[static_cast<size_t>(k)], nm.LIN[static_cast<size_t>(k)]}] = nm.CGAM[static_cast<size_t>(k)];
    return m;
  };
  sparse_all(st);
  expect_invariants(st);
  const auto full = accumulate();
  EXPECT_EQ(full.size(), static_cast<size_t>(nvar) * (nvar + 1) / 2);
  struct Mode {
    const char* name;
    int sparse, diag, blod;
    float cutoff;
  };
  for (const Mode& mode : {Mode{"sparse 1.5", 1, 0, 0, 1.5f}, Mode{"sparse 0", 1, 0, 0, 0.0f},
                           Mode{"sparse 100", 1, 0, 0, 100.0f}, Mode{"diag", 1, 1, 0, 0.0f},
                           Mode{"block", 0, 0, 1, 0.0f}}) {
    SCOPED_TRACE(mode.name);
    st.refi_options.diag_mode = mode.diag;
    st.refi_options.sparse_cutoff = mode.cutoff;
    if (mode.sparse) sparse(st);
    else block_diagonal(st);
    expect_invariants(st);
    const auto part = accumulate();
    EXPECT_GE(part.size(), static_cast<size_t>(nvar));
    for (const auto& [pair, value] : part) EXPECT_EQ(value, full.at(pair));
  }
  // A cut-off longer than the cell keeps every pair.
  st.refi_options.diag_mode = 0;
  st.refi_options.sparse_cutoff = 100.0f;
  sparse(st);
  EXPECT_EQ(st.normal_matrix.NSPA, static_cast<int64_t>(full.size()));
}

// Stored elements by (column, line).
std::map<std::pair<int, int>, float> elements(const NormalMatrix& nm) {
  std::map<std::pair<int, int>, float> m;
  for (int64_t k = 0; k < nm.NSPA; ++k)
    m[{nm.COL[static_cast<size_t>(k)], nm.LIN[static_cast<size_t>(k)]}] = nm.CGAM[static_cast<size_t>(k)];
  return m;
}

// Under electroneutrality the monopole that the others determine is their
// negative sum: each refined monopole acts at its own atom and at the
// reference atom. An atom whose valence population and occupancy ride on
// another's makes those of its reference act at it too. The distance
// storage keeps the pairs of such variables as it keeps those of atoms
// within the cut-off, and holds for them the full matrix's elements from
// the same reflections.
TEST(Storage, VariablesLinkedThroughConstraintsKeepTheirPairs) {
  for (const bool rider : {false, true}) {
    SCOPED_TRACE(rider ? "H1 riding on C1" : "no link");
    sftest::LoopDir d;
    ZernaState& st = d.st();
    std::string text = sftest::model_text(sftest::ModelOptions{});
    if (rider) {
      const std::string from = "ZX 2 1 MON K3 V0 M0 Q0";
      ASSERT_NE(text.find(from), std::string::npos);
      text.replace(text.find(from), from.size(), "ZX 2 1 MON K3 V0 M0 Q2");
    }
    ASSERT_EQ(d.model(text), "");
    // The valence link as the equivalence constraints set it.
    if (rider) st.params.ATOME[2].VLINK = 2;
    d.reflection_sphere(4, 0.6f);
    d.observed(1.05f, 1.0f);
    const Indices& x = st.indices;
    ASSERT_EQ(x.ind_pval.size(), 3u);
    ASSERT_EQ(x.occ.size(), 3u);
    std::vector<int32_t>& flags = st.refinement.KIREF01;
    flags.assign(static_cast<size_t>(st.param_ref.NPAR), 0);
    for (const auto* list : {&x.xyz, &x.uij, &x.ind_pval, &x.occ})
      for (int32_t p : *list) flags[static_cast<size_t>(p - 1)] = 1;
    if (rider) flags[static_cast<size_t>(x.ind_pval[2] - 1)] = flags[static_cast<size_t>(x.occ[2] - 1)] = 0;
    st.options.METHOD = "CG";
    selectpv(st);
    ASSERT_EQ(st.refvars.ref_atom, 1) << "the Pval of O1 follows the others";
    kidefinit(st);
    const int nvar = st.refinement.NVAR;

    sparse_all(st);
    alloc_normal_matrix(st);
    loof(st);
    const auto full = elements(st.normal_matrix);
    // Cut-off 0: only what shares an atom is paired.
    st.refi_options.diag_mode = 0;
    st.refi_options.sparse_cutoff = 0.0f;
    sparse(st);
    expect_invariants(st);
    alloc_normal_matrix(st);
    loof(st);
    const auto part = elements(st.normal_matrix);

    auto acts_at = [&](int v) {
      const int p = st.refvars.IKREF[static_cast<size_t>(v - 1)];
      std::set<int> atoms{st.refvars.KIATO[static_cast<size_t>(p - 1)]};
      if (std::count(x.ind_pval.begin(), x.ind_pval.end(), p) > 0) atoms.insert(1);
      if (rider && (p == x.ind_pval[1] || p == x.occ[1])) atoms.insert(3);
      return atoms;
    };
    auto own = [&](int v) {
      return st.refvars.KIATO[static_cast<size_t>(st.refvars.IKREF[static_cast<size_t>(v - 1)] - 1)];
    };
    auto label = [&](int v) { return std::to_string(own(v)) + ":" + st.labelref.KILAB[static_cast<size_t>(v)]; };
    // Largest correlation of a pair of variables of two atoms.
    float linked = 0.0f;
    for (int i = 1; i <= nvar; ++i)
      for (int j = i; j <= nvar; ++j) {
        const std::set<int> a = acts_at(i), b = acts_at(j);
        std::vector<int> common;
        std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(common));
        const bool stored = part.count({i, j}) > 0;
        EXPECT_EQ(stored, !common.empty()) << label(i) << " & " << label(j);
        if (!stored) continue;
        const float fij = full.at({i, j});
        const float scale = std::sqrt(full.at({i, i}) * full.at({j, j}));
        EXPECT_NEAR(part.at({i, j}), fij, 1e-5f * scale) << label(i) << " & " << label(j);
        if (own(i) != own(j) && scale > 0.0f) linked = std::max(linked, std::fabs(fij) / scale);
      }
    // Such pairs are no small part of the matrix.
    EXPECT_GT(linked, 0.1f);
  }
}

TEST(RestraintStore, OnePairOneElementWhateverTheOrder) {
  ZernaState st;
  st.params.NATOM = 4;
  st.refinement.NVAR = 9;
  restraint_store_reset(st);
  spmat(st, 3, 7, 1.0f);
  spmat(st, 7, 3, 2.0f);
  spmat(st, 3, 7, 4.0f);
  spmat(st, 0, 5, 8.0f);
  const NormalMatrix& nm = st.normal_matrix;
  EXPECT_EQ(nm.Nsupl, 2);
  EXPECT_EQ(nm.LINSP[0], 7);
  EXPECT_EQ(nm.COLSP[0], 3);
  EXPECT_EQ(nm.CGSP[0], 7.0f);
  EXPECT_EQ(ngetpossp(7, 3, nm.LINSP.data(), nm.COLSP.data(), nm.Nsupl - 1), 1);
  EXPECT_EQ(ngetpossp(3, 7, nm.LINSP.data(), nm.COLSP.data(), nm.Nsupl - 1), 0);
}

TEST(RestraintStore, MergedPairsAreFoundInLaterCycles) {
  ModelDir md;
  ZernaState& st = md.st();
  st.params.NATOM = 2;
  st.refinement.NVAR = 8;
  st.refi_options.diag_mode = 1;
  sparse(st);
  st.normal_matrix.CGAM.assign(8, 1.0f);
  // Three cycles with the same restraint terms, given in both orders.
  for (int cycle = 0; cycle < 3; ++cycle) {
    restraint_store_reset(st);
    for (auto [i, j] : {std::pair{2, 6}, std::pair{6, 2}, std::pair{5, 1}}) {
      const int64_t k = ngetpos(st, i, j);
      if (k > 0)
        st.normal_matrix.CGAM[static_cast<size_t>(k - 1)] += 0.5f;
      else
        spmat(st, i, j, 0.5f);
    }
    modcgam(st);
    EXPECT_EQ(st.normal_matrix.NSPA, 8 + 2) << "cycle " << cycle;
  }
  const int64_t k = ngetpos(st, 2, 6);
  ASSERT_GT(k, 8);
  EXPECT_EQ(st.normal_matrix.LIN[static_cast<size_t>(k - 1)], 6);
  EXPECT_EQ(st.normal_matrix.COL[static_cast<size_t>(k - 1)], 2);
  getdiag(st);  // merged elements are never diagonal ones
}

TEST(RestraintStore, GrowsByDoublingWithOneNotice) {
  ModelDir md;
  ZernaState& st = md.st();
  st.params.NATOM = 4;  // capacity 5 x 4 + 100 = 120
  st.refinement.NVAR = 200;
  restraint_store_reset(st);
  for (int j = 2; j <= 131; ++j) spmat(st, 1, j, static_cast<float>(j));
  const NormalMatrix& nm = st.normal_matrix;
  EXPECT_EQ(nm.Nsupl_max, 240);
  EXPECT_EQ(nm.Nsupl, 131);
  for (int j = 2; j <= 131; ++j) EXPECT_EQ(nm.CGSP[static_cast<size_t>(j - 2)], static_cast<float>(j));
  EXPECT_EQ(occurrences(md.check(), "THERE ARE MANY NEW NORMAL MATRIX ELEMENTS"), 1);
}

}  // namespace
}  // namespace zerna::testing
