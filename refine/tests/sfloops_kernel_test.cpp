// The atom kernel in the forms made for each level count and the radial
// factors formed for a block's lanes at once, against the general forms
// they replace in the passes: the same numbers, bit for bit.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "sfloops/atom_sum.h"
#include "sfloops/pass_model.h"
#include "sfloops_fixture.h"

namespace zerna {
namespace {

using sftest::LoopDir;

// One atom of every level, anisotropic and isotropic in turn, kappa' per
// level; some multipoles 0, so that their functions take no part. Set 3
// has a kappa' so small that its levels lie past the tables.
std::string every_level() {
  const char* level[7] = {"COR", "MON", "DIP", "QUA", "OCT", "HEX", "32P"};
  std::string t =
      "! every level\nCELL 7.10 8.30 9.20 90.0 90.0 90.0 0.71073\nSYMM 4 P\n X, Y, Z\n 1/2-X, -Y, 1/2+Z\n"
      " -X, 1/2+Y, 1/2-Z\n 1/2+X, 1/2-Y, -Z\nSCALE 1 1.0\nFMULT 1.0\nBOVER 0.0 ISO\n"
      "KAPPA 3 LEVEL\n 0.98 1.05 1.02 0.97 1.04 0.99 1.03 1.0\n 1.02 0.95 1.03 1.06 0.98 0.96 1.01 1.0\n"
      " 1.10 0.02 1.0 1.0 1.0 1.0 1.0 1.0\nATOMS 7\n";
  for (int a = 0; a < 7; ++a) {
    const std::string n = std::to_string(a + 1);
    t += "ATOM " + n + " C" + n + " MOL 1 0." + std::to_string(13 + 11 * a) + " 0." + std::to_string(21 + 7 * a) +
         " 0." + std::to_string(34 + 5 * a) + " 0.9 1 C\n";
    t += "ZX " + std::to_string((a + 1) % 7 + 1) + " " + std::to_string((a + 2) % 7 + 1) + " " + level[a] + " K" +
         std::to_string(a % 3 + 1) + " V0 M0 Q0\n";
    t += a % 2 ? "UISO 0.015\n" : "UANI 0.012 0.018 0.025 0.002 -0.001 0.003\n";
    const int npop = a < 2 ? 2 : a * a + 1;  // Pval, P00 and the multipoles of the level
    std::string pops = "4.0";
    for (int j = 1; j < npop; ++j) pops += j % 5 == 2 ? " 0.0" : " " + std::to_string(0.01 * ((j * 7) % 11) - 0.05);
    for (size_t i = 0, k = 0; i < pops.size(); ++i) {
      t += pops[i];
      if (pops[i] == ' ' && ++k % 10 == 0) t += "\n";
    }
    t += "\n";
  }
  return t + "STOP\n";
}

struct Kernel : ::testing::Test {
  LoopDir d;
  sf::Model m;
  void SetUp() override {
    ASSERT_EQ(d.model(every_level()), "");
    sftest::strong_anomalous(d.st());
    sf::build_model(d.st(), sf::BuildRules{}, m);
    // A full block and a short one, past the tables at the far end.
    d.reflections({{1, 2, 3}, {0, 0, 2}, {4, -1, 2}, {7, 3, -5}, {-2, 6, 1}, {9, 9, 9}, {3, 0, 0}, {1, 1, 1},
                   {12, 14, 15}, {2, 5, 7}, {0, 11, 3}});
  }
};

TEST_F(Kernel, LevelFormsMatchTheGeneralFormBitForBit) {
  sf::Switches sw;
  sw.xyz = sw.uij = sw.occ = sw.pop = sw.kap = sw.kap2 = sw.eta = true;
  sf::ReflBlock b;
  sf::RadialBlock rad;
  rad.size_for(m);
  const ZernaState& st = d.st();
  for (int first : {0, 8}) {
    const int n = std::min(8, static_cast<int>(st.data.refl.size()) - first);
    sf::block_of(m, st.scafacts, st.data.refl.data() + first, n, true, b, &rad);
    for (int a = 0; a < m.natom; ++a) {
      const sf::Atom& at = m.atom[static_cast<size_t>(a)];
      sf::AtomTerms t;
      sf::atom_terms(at, rad, b.s2, at.occ / at.mult, at.utype < 2, 0.9f, t);
      for (bool centro : {false, true}) {
        auto general = std::make_unique<sf::BlockDerivs>(), fixed = std::make_unique<sf::BlockDerivs>();
        std::memset(general.get(), 0, sizeof(sf::BlockDerivs));
        std::memset(fixed.get(), 0, sizeof(sf::BlockDerivs));
        sf::BlockSums sg, sfx, cg, cfx;
        if (centro) {
          sf::atom_block<true, true, false>(m, a, b, t, sw, sg, general.get(), 1.0f);
          sf::atom_block_by_level<true, true, false>(m, a, b, t, sw, sfx, fixed.get(), 1.0f);
          sf::atom_block<true, false, true>(m, a, b, t, sw, cg, nullptr, 0.0f);
          sf::atom_block_by_level<true, false, true>(m, a, b, t, sw, cfx, nullptr, 0.0f);
        } else {
          sf::atom_block<false, true, false>(m, a, b, t, sw, sg, general.get(), 1.0f);
          sf::atom_block_by_level<false, true, false>(m, a, b, t, sw, sfx, fixed.get(), 1.0f);
          sf::atom_block<false, false, true>(m, a, b, t, sw, cg, nullptr, 1.0f);
          sf::atom_block_by_level<false, false, true>(m, a, b, t, sw, cfx, nullptr, 1.0f);
        }
        const std::string where = "atom " + std::to_string(a + 1) + (centro ? " centro" : "");
        EXPECT_EQ(std::memcmp(&sg, &sfx, sizeof sg), 0) << where;
        EXPECT_EQ(std::memcmp(&cg, &cfx, sizeof cg), 0) << where;
        EXPECT_EQ(std::memcmp(general.get(), fixed.get(), sizeof(sf::BlockDerivs)), 0) << where;
        EXPECT_NE(sg.A[0], 0.0);
      }
    }
  }
}

// The isotropic factors a block forms for its atoms four at a time give
// the terms of one atom formed alone: with the model's three isotropic
// atoms (a short group) and with all seven (a full group and a short one).
TEST_F(Kernel, BlockIsotropicFactorsGiveEachAtomsOwnTerms) {
  const ZernaState& st = d.st();
  for (bool all_iso : {false, true}) {
    sf::Model mm = m;
    if (all_iso)
      for (sf::Atom& at : mm.atom) at.utype = 1;
    sf::ReflBlock b;
    sf::RadialBlock rad;
    rad.size_for(mm);
    for (int first : {0, 8}) {
      const int n = std::min(8, static_cast<int>(st.data.refl.size()) - first);
      sf::block_of(mm, st.scafacts, st.data.refl.data() + first, n, false, b, &rad);
      for (int a = 0; a < mm.natom; ++a) {
        const sf::Atom& at = mm.atom[static_cast<size_t>(a)];
        sf::AtomTerms alone, blocked;
        sf::atom_terms(at, rad, b.s2, at.occ / at.mult, at.utype < 2, 0.9f, alone);
        sf::atom_terms(mm, a, rad, at.occ / at.mult, 0.9f, blocked);
        // Every member up to the last (the padding after it is not compared).
        const size_t used = offsetof(sf::AtomTerms, odiv) + sizeof alone.odiv;
        EXPECT_EQ(std::memcmp(&alone, &blocked, used), 0) << "atom " << a + 1 << (all_iso ? " all isotropic" : "");
      }
    }
  }
}

TEST_F(Kernel, BlockRadialFactorsAreEachReflectionsOwn) {
  const ZernaState& st = d.st();
  sf::ReflBlock b;
  sf::RadialBlock rad;
  rad.size_for(m);
  sf::Radial one;
  one.size_for(m);
  const int n = 3;  // a short block: the free lanes repeat the last reflection
  sf::block_of(m, st.scafacts, st.data.refl.data() + 8, n, true, b, &rad);
  for (int i = 0; i < sf::kLanes; ++i) {
    const Reflection& r = st.data.refl[static_cast<size_t>(8 + std::min(i, n - 1))];
    sf::reflection_radial(m, st.scafacts, r.sint, r.sint_pos, r.iwavl, true, one);
    for (int q = 0; q < m.nset; ++q)
      for (int lev = 2; lev <= m.set_L[static_cast<size_t>(q)]; ++lev) {
        const size_t k = static_cast<size_t>(q) * 8 + static_cast<size_t>(lev - 1);
        EXPECT_EQ(rad.R[k][i], one.R[k]) << "lane " << i << " set " << q << " level " << lev;
        EXPECT_EQ(rad.dR[k][i], one.dR[k]) << "lane " << i << " set " << q << " level " << lev;
      }
    for (size_t t = 0; t < one.core.size(); ++t) {
      EXPECT_EQ(rad.core[t][i], one.core[t]) << i << " " << t;
      EXPECT_EQ(rad.fp[t][i], one.fp[t]) << i << " " << t;
      EXPECT_EQ(rad.fpp[t][i], one.fpp[t]) << i << " " << t;
    }
  }
  // The monopole of set 3 lies past its table: it holds the last point.
  const float* T = st.scafacts.fz_row(m.set_type[2], 1);
  EXPECT_EQ(rad.R[2 * 8 + 2][0], T[89]);
  EXPECT_EQ(rad.dR[2 * 8 + 2][0], 0.0f);
}

// The rows the kernel's fixed forms read are the non-zero entries of the
// angular table.
TEST_F(Kernel, FixedAngularRowsAreTheTablesNonZeros) {
  ASSERT_EQ(m.sparse_start.size(), 36u);
  for (size_t e = 0; e < 36; ++e) EXPECT_EQ(m.sparse_start[e], sf::kRowFirst[e]) << e;
  ASSERT_EQ(m.sparse_mono.size(), sizeof sf::kRowMono);
  for (size_t t = 0; t < m.sparse_mono.size(); ++t) EXPECT_EQ(m.sparse_mono[t], sf::kRowMono[t]) << t;
}

}  // namespace
}  // namespace zerna
