// Values and derivatives on a triclinic grid, exact on polynomials of their
// degree: ramps (stored gradients, every gradient mode, trilinear values),
// cubics (tricubic values), quadratics (Hessians); the grid's index and
// bounds rules.
#include <gtest/gtest.h>

#include "maps_fixture.h"
#include "viewer_test_support.h"

namespace {

const arma::fvec6 kCell = {5.0f, 6.0f, 7.0f, 80.0f, 95.0f, 105.0f};
const arma::vec3 kRamp = {0.7, -1.3, 2.1};
const arma::mat33 kQuad = {{1.0, 0.3, -0.2}, {0.3, -0.5, 0.4}, {-0.2, 0.4, 0.8}};

arma::vec3 d(const arma::fvec3& p) { return arma::conv_to<arma::vec>::from(p); }

// Points well inside the grid of NA = 10 divisions, 11 points per edge.
std::vector<arma::fvec3> insidePoints(const map3d& m) {
  std::vector<arma::fvec3> v;
  for (const arma::fvec3& g : {arma::fvec3{3.3f, 4.7f, 5.1f}, arma::fvec3{2.5f, 2.5f, 7.9f}, arma::fvec3{6.2f, 3.1f, 4.4f}})
    v.push_back(m.grid2orth(g));
  return v;
}

TEST(MapValues, RampsExactInEveryGradient) {
  auto m = makeMap(kCell, {10, 10, 10}, {0, 0, 0}, {10, 10, 10},
                   [](const arma::fvec3& p) { return 0.5 + arma::dot(kRamp, d(p)); });
  // Stored gradients, face points included.
  for (int n = 0; n < m->getSize(); n += 37) {
    const arma::vec3 g = d(m->gradientVectorAt(n));
    ASSERT_LT(arma::norm(g - kRamp), 2e-4) << n;
  }
  for (const arma::fvec3& p : insidePoints(*m)) {
    for (int mode : {0, 1, 2}) EXPECT_LT(arma::norm(d(m->getGradientVector(p, mode, true)) - kRamp), 2e-3) << mode;
    EXPECT_NEAR(m->getGridValue(p, 0, true), 0.5 + arma::dot(kRamp, d(p)), 1e-4);
    EXPECT_LT(arma::norm(m->hessianMatrixAt(4, 5, 6)), 1e-3);
  }
  EXPECT_EQ(arma::norm(m->getGradientVector(insidePoints(*m)[0], 3, true)), 0.f);
}

TEST(MapValues, TricubicExactOnCubicsAndHessiansOnQuadratics) {
  auto cubic = [](const arma::fvec3& p) {
    const arma::vec3 x = d(p);
    return 0.2 * x(0) * x(0) * x(0) - 0.1 * x(0) * x(1) * x(2) + 0.05 * x(2) * x(2) * x(1) + x(1);
  };
  auto m = makeMap(kCell, {10, 10, 10}, {0, 0, 0}, {10, 10, 10}, cubic);
  for (const arma::fvec3& p : insidePoints(*m)) EXPECT_NEAR(m->getGridValue(p, 1, true), cubic(p), 2e-3);
  // At a grid point every mode gives the stored value.
  const arma::fvec3 node = m->grid2orth(4.f, 5.f, 6.f);
  for (int mode : {0, 1, 2}) EXPECT_NEAR(m->getGridValue(node, mode, true), m->valueAt(4, 5, 6), 1e-4) << mode;
  // Nearest truncates: grid position 2.9 takes point 2.
  EXPECT_FLOAT_EQ(float(m->getGridValue(m->grid2orth(2.9f, 0.1f, 0.f), 2, true)), m->valueAt(2, 0, 0));

  auto q = makeMap(kCell, {10, 10, 10}, {0, 0, 0}, {10, 10, 10},
                   [](const arma::fvec3& p) { return arma::as_scalar(d(p).t() * kQuad * d(p)) + arma::dot(kRamp, d(p)); });
  const arma::mat33 H = 2 * kQuad;
  EXPECT_LT(arma::abs(arma::conv_to<arma::mat>::from(q->hessianMatrixAt(4, 5, 6)) - H).max(), 2e-3);
  for (const arma::fvec3& p : insidePoints(*q)) {
    EXPECT_LT(arma::abs(arma::conv_to<arma::mat>::from(q->getHessianMatrix(p, 1, true)) - H).max(), 2e-3);
    // The pure tricubic gradient of a quadratic is exact too.
    EXPECT_LT(arma::norm(d(q->getGradientVector(p, 2, true)) - (H * d(p) + kRamp)), 2e-3);
  }
  EXPECT_EQ(arma::norm(q->getHessianMatrix(node, 2, true)), 0.f);
}

TEST(MapValues, IndexAndBoundsRules) {
  auto m = makeMap({4, 4, 4, 90, 90, 90}, {6, 7, 8}, {0, 0, 0}, {6, 7, 8}, [](const arma::fvec3& p) { return p(0); });
  const int nx = 7, ny = 8, nz = 9, N = nx * ny * nz;
  EXPECT_EQ(m->getSize(), N);
  int idx = -1;
  m->checkValues(idx);
  EXPECT_EQ(idx, 0);
  idx = N + 5;
  m->checkValues(idx);
  EXPECT_EQ(idx, 5 + nx * ny * (nz - 1));
  EXPECT_FALSE(m->isInGrid(-1));
  EXPECT_TRUE(m->isInGrid(6, 7, 8));
  EXPECT_FALSE(m->isInGrid(7, 0, 0));
  EXPECT_TRUE(m->isOnBorder(0, 3, 3));
  EXPECT_FALSE(m->isOnBorder(3, 3, 3));
  const arma::fvec3 far = m->grid2orth(6.f, 7.f, 8.f);
  EXPECT_TRUE(m->is_inMapVolume(far));
  EXPECT_FALSE(m->is_inMapVolume_fuzzy(far));
  EXPECT_FALSE(m->is_inMapVolume_fuzzy(m->grid2orth(1.f, 3.f, 3.f)));
  EXPECT_TRUE(m->is_inMapVolume_fuzzy(m->grid2orth(1.5f, 3.f, 3.f)));
  // Outside the grid the checked value is 0; on the upper face trilinear
  // reads the face.
  EXPECT_EQ(m->getGridValue(m->grid2orth(-0.5f, 1.f, 1.f), 0, true), 0.0);
  EXPECT_NEAR(m->getGridValue(far, 0, true), far(0), 1e-5);
  EXPECT_EQ(m->getGridValue(far, 1, true), 0.0);
  // Spacing: edge / divisions.
  EXPECT_NEAR(m->dxyz(0), 4.0 / 6, 1e-6);
  EXPECT_NEAR(m->grid2orth(6.f, 0.f, 0.f)(0), 4.0, 1e-5);
}

TEST(MapValues, ThinAxesGetOneSidedDifferences) {
  // Two points along c: one difference; one point: none, and no read
  // outside the values.
  auto two = makeMap({4, 4, 4, 90, 90, 90}, {4, 4, 4}, {0, 0, 0}, {4, 4, 1}, [](const arma::fvec3& p) { return 2 * p(2) + p(0); });
  EXPECT_NEAR(two->gradientVectorAt(2, 2, 0)(2), 2.0, 1e-4);
  EXPECT_NEAR(two->gradientVectorAt(2, 2, 1)(0), 1.0, 1e-4);
  auto one = makeMap({4, 4, 4, 90, 90, 90}, {4, 4, 4}, {0, 0, 0}, {4, 4, 0}, [](const arma::fvec3& p) { return p(1); });
  EXPECT_NEAR(one->gradientVectorAt(2, 2, 0)(1), 1.0, 1e-4);
  EXPECT_NEAR(one->gradientVectorAt(2, 2, 0)(2), 0.0, 1e-5);
  one->buildSurface(0, 2.0f);
  EXPECT_TRUE(one->surfaceTriangles[0].empty());
}

}  // namespace
