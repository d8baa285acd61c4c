// Whole-grid block rules: the counts of a constant grid that the block
// layout gives, exactness of the Simpson and Lagrange order-5 rules on
// polynomials (integrals in grid cells), and grids holding no whole block.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "properties/integration/block_rules.h"

namespace vzerna {
namespace {

// Samples f at whole-number points with the first coordinate running fastest: for n = 5, point (1,
// 2, 3) lands at 1 + 5 * (2 + 5 * 3) = 86.
std::vector<double> grid(int n, const std::function<double(double, double, double)>& f) {
  // The cast comes first so that the whole product is formed in size_t; n = 0 gives an empty
  // vector.
  std::vector<double> v(static_cast<size_t>(n) * n * n);
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) v[static_cast<size_t>(i + n * (j + n * k))] = f(i, j, k);
  return v;
}

using Rule = double (*)(int, int, int, const std::vector<double>&);

TEST(BlockRules, ConstantGridsGiveTheirBlockCounts) {
  struct Case {
    const char* name;
    Rule rule;
    int n;
    double expect;
  };
  // Some rules return the number of grid cells, (n - 1)^3, others a value scaled by (n - 1)^3 /
  // n^3: 4^3 / 5^3 and 3^3 / 4^3 here.
  const double F5 = 64.0 / 125.0, F4 = 27.0 / 64.0;
  const Case cases[] = {
      {"simpson 5", sum_simpson_3d_order3, 5, 64.0},
      {"simpson 6 drops the last plane", sum_simpson_3d_order3, 6, 64.0},
      {"simpson2 6", sum_simpson2_3d_order3, 6, 216.0},
      {"lagrange5 5", sum_lagrange_3d_order5, 5, 64.0},
      {"boole 5", sum_boole_3d_order5, 5, F5},
      {"grid3 4 keeps 27 points", sum_grid3d_order3, 4, 27.0 * F4},
      {"lagrange centre 5", lagrange_3d_center, 5, F5},
      {"weddle 7", weddle_3d_order7, 7, 216.0 / 343.0},
      {"lagrange3 5", lagrange_3d_order3, 5, F5},
      {"grid5 5", sum_grid3d_order5, 5, 125.002 / 125.0},
      {"taylor7 7", taylor_3d_ordre7, 7, 8.49021 * (216.0 / 343.0) / 10.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The tolerance is relative above 1 and absolute below: about 1.3e-4 for 64, but 2e-6 for
    // 64/125.
    EXPECT_NEAR(c.rule(c.n, c.n, c.n, grid(c.n, [](double, double, double) { return 1.0; })), c.expect,
                2e-6 * std::max(1.0, c.expect));
  }
}

TEST(BlockRules, SimpsonAndLagrangeIntegratePolynomialsExactly) {
  // Grid points at 0, 1, ..., n - 1: the integral over [0, n - 1]^3.
  const auto cubic = [](double x, double y, double z) { return x * x * x - 2 * y * y * z + z + 1.0; };
  const double L = 6.0;  // n = 7
  // Term by term this is 11664 - 15552 + 648 + 216 = -3024. The negative total is why the
  // tolerance below takes fabs.
  const double exact3 = L * L * (L * L * L * L / 4) - 2 * L * (L * L * L / 3) * (L * L / 2) + L * L * (L * L / 2) + L * L * L;
  EXPECT_NEAR(sum_simpson_3d_order3(7, 7, 7, grid(7, cubic)), exact3, 1e-9 * std::fabs(exact3));
  // Single-precision weights: exact to about 1e-7.
  const auto quintic = [](double x, double y, double z) { return x * x * x * x * x + y * y * y * z * z; };
  const double M = 8.0;  // n = 9
  // With M = 8 the two terms add up to 4194304, so the tolerance of 2e-7 allows about 0.84.
  const double exact5 = M * M * std::pow(M, 6) / 6 + M * (std::pow(M, 4) / 4) * (M * M * M / 3);
  EXPECT_NEAR(sum_lagrange_3d_order5(9, 9, 9, grid(9, quintic)), exact5, 2e-7 * exact5);
}

// Each edge is one point short of a block, 4 for order 5 and 6 for order 7. No term is added, so
// the comparison with zero can be exact.
TEST(BlockRules, GridsWithoutAWholeBlockGiveZero) {
  const auto one = [](double, double, double) { return 1.0; };
  EXPECT_EQ(sum_boole_3d_order5(4, 4, 4, grid(4, one)), 0.0);
  EXPECT_EQ(taylor_3d_ordre7(6, 6, 6, grid(6, one)), 0.0);
  EXPECT_EQ(weddle_3d_order7(6, 6, 6, grid(6, one)), 0.0);
  EXPECT_EQ(taylor2_3d_ordre5(4, 4, 4, grid(4, one)), 0.0);
  // An empty grid must not be read, and a NaN from dividing by a zero point count would fail here,
  // as NaN equals nothing.
  EXPECT_EQ(sum_grid3d_order5(0, 0, 0, {}), 0.0);
}

}  // namespace
}  // namespace vzerna
