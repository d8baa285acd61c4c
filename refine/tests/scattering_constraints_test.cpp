// Folding of constrained-parameter derivatives: each folded derivative must
// be the derivative along the constrained parametrisation.
#include <gtest/gtest.h>

#include <vector>

#include "scattering/constrained_derivs.h"
#include "state/zerna_state.h"

namespace zerna {
namespace {

Params atoms(int n) {
  Params p;
  p.NATOM = n;
  p.ATOME.assign(n, AtomRec{});
  return p;
}

TEST(ScatteringConstraints, OccupancyLinks) {
  Params p = atoms(5);
  p.ATOME[4].QLINK = -3;  // occupancy of atom 5 follows atom 3 with a minus sign
  p.ATOME[1].QLINK = 1;
  std::vector<float> d = {1, 2, 3, 4, 5};
  fcalc_constr_occ(p, d.data());
  EXPECT_FLOAT_EQ(d[0], 1 + 2);
  EXPECT_FLOAT_EQ(d[1], 0);
  EXPECT_FLOAT_EQ(d[2], 3 - 5);
  EXPECT_FLOAT_EQ(d[4], 0);
  EXPECT_FLOAT_EQ(d[3], 4);
}

// Atom 2 (occupancy 1, multiplicity 2) rides on atom 1 (multiplicity 4):
// its populations in the parameter vector are twice the reference's, so
// its derivatives reach the reference's twice.
TEST(ScatteringConstraints, ValenceAndMultipoleEqualities) {
  const int na = 37;
  ZernaState st;
  st.params = atoms(3);
  Params& p = st.params;
  for (AtomRec& a : p.ATOME) {
    a.OCC = 1.0f;
    a.MULT = 2.0f;
  }
  p.ATOME[0].MULT = 4.0f;
  st.param_ref.OCCOLD.assign(3, 1.0f);
  p.ATOME[1].VLINK = 1;
  p.ATOME[1].MLINK = 1;
  p.ATOME[1].MLEVEL = 2;  // 3 dipoles beyond P00
  p.ATOME[2].MLINK = 1;
  p.ATOME[2].MLEVEL = 1;  // monopoles only: nothing to fold
  std::vector<float> d(3 * na);
  for (int i = 0; i < 3 * na; ++i) d[i] = 0.01f * i;
  const std::vector<float> d0 = d;
  fcalc_constr_def(st, na, d.data());
  const float f = 2.0f;
  EXPECT_FLOAT_EQ(d[0], d0[0] + f * d0[na + 0]);
  EXPECT_FLOAT_EQ(d[1], d0[1] + f * d0[na + 1]);
  for (int k = 2; k < 5; ++k) EXPECT_FLOAT_EQ(d[k], d0[k] + f * d0[na + k]) << k;
  EXPECT_FLOAT_EQ(d[5], d0[5]);  // beyond atom 2's level
  for (int k = 0; k < na; ++k) EXPECT_FLOAT_EQ(d[na + k], d0[na + k]);  // own entries unchanged
}

// Linear observable F = sum g_i^v Pval_i + g_i^0 P00_i with the sum
// sum c_i (Pval_i + P00_i) fixed by the dependent reference parameter:
// folded derivatives equal the gradient along the constraint.
TEST(ScatteringConstraints, ElectroneutralityMatchesTheConstrainedGradient) {
  const int n = 4, na = 37;
  const std::vector<float> c = {1.0f, 0.5f, 2.0f, 0.25f};
  std::vector<float> gv = {0.3f, -1.2f, 0.7f, 2.0f}, g0 = {1.1f, 0.4f, -0.6f, 0.9f};
  auto fresh = [&] {
    std::vector<float> d(n * na, 0.0f);
    for (int i = 0; i < n; ++i) {
      d[i * na] = gv[i];
      d[i * na + 1] = g0[i];
    }
    return d;
  };
  // Pval of atom 1 dependent (c = 1), Pval and P00 refined: dPval_1/dX = -c_X.
  auto d = fresh();
  fcalc_constr_cgval(n, na, 1, c.data(), 3, 4, d.data());
  for (int i = 1; i < n; ++i) EXPECT_FLOAT_EQ(d[i * na], gv[i] - gv[0] * c[i]) << i;
  for (int i = 0; i < n; ++i) EXPECT_FLOAT_EQ(d[i * na + 1], g0[i] - gv[0] * c[i]) << i;
  // Only P00 refined, P00 of atom 2 dependent.
  d = fresh();
  fcalc_constr_cgval(n, na, -2, c.data(), 0, 4, d.data());
  for (int i = 0; i < n; ++i) {
    EXPECT_FLOAT_EQ(d[i * na], gv[i]);
    EXPECT_FLOAT_EQ(d[i * na + 1], i == 1 ? g0[1] : g0[i] - g0[1] * c[i]) << i;
  }
  // No reference: nothing changes.
  d = fresh();
  fcalc_constr_cgval(n, na, 0, c.data(), 0, 0, d.data());
  EXPECT_EQ(d, fresh());
}

}  // namespace
}  // namespace zerna
