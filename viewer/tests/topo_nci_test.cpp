// The NCI page on an analytic density: the reduced gradient and the middle
// Hessian eigenvalue against their closed forms, the two maps added to the
// view, and points without density.
#include <gtest/gtest.h>

#include <cmath>

#include "maps/map3d.h"
#include "maps/znvNCI.h"
#include "maps_fixture.h"
#include "viewer/Viewer.h"
#include "viewer_test_support.h"

namespace {

struct G {
  arma::vec3 c;
  double a, s2;
};

// Two Gaussians 3 A apart, a weak third one off axis, and a tail cut to
// zero (and below) in one corner.
const std::vector<G> kAtoms = {{{3.0, 3.0, 3.0}, 2.0, 0.5}, {{6.0, 3.2, 3.1}, 1.5, 0.6}, {{4.5, 5.0, 3.0}, 0.3, 0.8}};

double rho(const arma::vec3& p, arma::vec3* g = nullptr, arma::mat33* h = nullptr) {
  double r = 0;
  if (g) g->zeros();
  if (h) h->zeros();
  for (const G& x : kAtoms) {
    const arma::vec3 d = p - x.c;
    const double e = x.a * std::exp(-arma::dot(d, d) / (2 * x.s2));
    r += e;
    if (g) *g -= e * d / x.s2;
    if (h) *h += e * (d * d.t() / (x.s2 * x.s2) - arma::eye(3, 3) / x.s2);
  }
  return r;
}

}  // namespace

TEST(NciMaps, ReducedGradientAndLambda2AgainstClosedForms) {
  const arma::fvec6 cell{9.0f, 8.0f, 6.0f, 90.0f, 90.0f, 90.0f};
  auto density = makeMap(cell, {90, 80, 60}, {0, 0, 0}, {89, 79, 59}, [](const arma::fvec3& p) {
    const arma::vec3 q = arma::conv_to<arma::vec>::from(p);
    return q(0) > 8.5 && q(1) > 7.5 ? -0.01 : rho(q);
  });
  Viewer viewer(nullptr, nullptr);
  showForGl(viewer);
  viewer.loadmap("density", "TOPO", density.release());
  znvNCI page(&viewer, nullptr);
  EXPECT_FALSE(page.isEnabled());
  page.updateMapList({"density_0"});
  ASSERT_TRUE(page.isEnabled());
  page.cutOffBox->setValue(0.5);
  page.launchButton->click();
  ASSERT_EQ(viewer.getNbMapsLoaded(), 3);
  const map3d* d = viewer.getMap3D(0);
  const map3d* s = viewer.getMap3D(1);
  const map3d* l2 = viewer.getMap3D(2);
  EXPECT_EQ(s->mapName, "NciIndex_0");  // the view names a built map after its file
  EXPECT_EQ(l2->mapName, "NciIndexColoration_0");
  ASSERT_EQ(s->getSize(), d->getSize());
  ASSERT_EQ(l2->getSize(), d->getSize());

  double lmin = 1e9, lmax = -1e9;
  for (int i = 0; i < d->getSize(); ++i) {
    arma::mat33 h;
    rho(arma::conv_to<arma::vec>::from(d->grid2orth(i)), nullptr, &h);
    const arma::vec ev = arma::eig_sym(h);
    lmin = std::min(lmin, ev(1));
    lmax = std::max(lmax, ev(1));
  }
  int compared = 0, dense = 0, empty = 0;
  for (int i = 0; i < d->getSize(); ++i) {
    const arma::vec3 p = arma::conv_to<arma::vec>::from(d->grid2orth(i));
    const float r = d->valueAt(i);
    if (r >= 0.5f) {
      ASSERT_EQ(s->valueAt(i), 1e6f);
      ++dense;
      continue;
    }
    if (r <= 0.0f) {
      ASSERT_EQ(s->valueAt(i), 1e6f) << "no density, no reduced gradient";
      ++empty;
      continue;
    }
    if (d->isOnBorder(i)) {
      ASSERT_EQ(l2->valueAt(i), 0.0f);
      continue;
    }
    arma::vec3 g;
    arma::mat33 h;
    rho(p, &g, &h);
    const double sref = arma::norm(g) / (2 * std::pow(3 * M_PI * M_PI, 1.0 / 3) * std::pow(r, 4.0 / 3));
    if (r >= 1e-3 / 0.148184711 && sref <= 2) {  // 1e-3 e/bohr^3 in e/A^3
      EXPECT_NEAR(s->valueAt(i), sref, 0.02 * sref + 1e-4) << i;
      const arma::vec ev = arma::eig_sym(h);
      EXPECT_NEAR(l2->valueAt(i), ev(1), 0.05 * (lmax - lmin)) << i;
      ++compared;
    }
  }
  EXPECT_GT(compared, 1000);
  EXPECT_GT(dense, 100);
  EXPECT_GT(empty, 100);
}
