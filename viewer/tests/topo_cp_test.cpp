// The critical-point page on analytic maps: a chain of three Gaussians on an
// oblique grid, its maxima, saddles and curvatures against scipy, the
// Poincare-Hopf count, and a constant map integrated over the basins.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <sstream>

#include "maps/map3d.h"
#include "maps/znvCP.h"
#include "maps_fixture.h"
#include "molecule/Criticalpoint.h"
#include "viewer/Viewer.h"
#include "viewer_test_support.h"

namespace {

const arma::fvec6 kCell{8.0f, 8.2f, 7.9f, 80.0f, 95.0f, 105.0f};
const arma::ivec3 kSample{80, 82, 79};

struct Gauss {
  arma::fvec3 c;
  double a;
};

// Three Gaussians of sigma 0.5 A in a line through the cell's middle.
std::vector<Gauss> chain(const map3d& m) {
  const arma::fvec3 mid = m.grid2orth(40.f, 41.f, 39.5f);
  const arma::fvec3 u = arma::normalise(arma::fvec3{1.0f, 0.4f, -0.3f});
  return {{mid - 1.5f * u, 3.0}, {mid, 2.5}, {mid + 1.5f * u, 3.5}};
}

double rho(const std::vector<Gauss>& g, const arma::fvec3& p) {
  double s = 0;
  for (const Gauss& x : g) s += x.a * std::exp(-double(arma::accu(arma::square(p - x.c))) / (2 * 0.25));
  return s;
}

std::vector<double> numbers(const std::string& text) {
  std::vector<double> v;
  std::istringstream in(text);
  double x;
  while (in >> x) v.push_back(x);
  return v;
}

struct CpFixture {
  Viewer viewer{nullptr, nullptr};
  znvCP page{&viewer, nullptr};
  std::vector<Gauss> g;
  QTemporaryDir work;
  CpFixture() {
    viewer.setWorkdir(work.path());
    const arma::ivec3 last = kSample - 1;
    auto density = makeMap(kCell, kSample, {0, 0, 0}, last, [](const arma::fvec3&) { return 0.0; });
    g = chain(*density);
    density = makeMap(kCell, kSample, {0, 0, 0}, last, [this](const arma::fvec3& p) { return rho(g, p); });
    auto ones = makeMap(kCell, kSample, {0, 0, 0}, last, [](const arma::fvec3&) { return 1.0; });
    viewer.loadmap("chain", "TOPO", density.release());
    viewer.loadmap("ones", "TOPO", ones.release());
    page.connectAll();
    page.updateMapList({"chain", "ones"});
  }
};

}  // namespace

TEST(CriticalPoints, GaussianChainOnObliqueGrid) {
  CpFixture f;
  f.page.newtonBox->setChecked(true);
  f.page.integrateBox->setChecked(true);
  f.page.integrateMaps->setCurrentIndex(1);
  f.page.runButton->click();
  EXPECT_FALSE(f.page.isBusy());
  EXPECT_TRUE(f.page.inputWidget->isEnabled());

  // scipy's maxima from the centres and saddles from the midpoints, with
  // the analytic Hessian's eigenvalues.
  std::ostringstream py;
  py << "import numpy as np\nfrom scipy.optimize import minimize, root\nC = np.array([";
  for (const Gauss& x : f.g) py << "[" << x.c(0) << "," << x.c(1) << "," << x.c(2) << "],";
  py << "]); A = np.array([" << f.g[0].a << "," << f.g[1].a << "," << f.g[2].a << "]); s2 = 0.25\n"
     << R"(
def parts(p):
    d = p - C; e = A * np.exp(-np.sum(d*d, 1) / (2*s2))
    return d, e
def rho(p): return parts(p)[1].sum()
def grad(p):
    d, e = parts(p); return -(e[:,None] * d).sum(0) / s2
def hess(p):
    d, e = parts(p)
    return sum(ei * (np.outer(di, di) / s2**2 - np.eye(3) / s2) for di, ei in zip(d, e))
for c in C:
    r = minimize(lambda p: -rho(p), c, jac=lambda p: -grad(p), tol=1e-12)
    print(*r.x)
for i in range(2):
    r = root(grad, (C[i] + C[i+1]) / 2, jac=hess, tol=1e-12)
    print(*r.x, rho(r.x), *np.linalg.eigvalsh(hess(r.x)))
)";
  const auto ref = numbers(runPython(py.str()));
  ASSERT_EQ(ref.size(), 9u + 2 * 7);

  int count[5] = {0, 0, 0, 0, 0};
  for (const Criticalpoint* cp : f.viewer.getCpLists()) {
    ASSERT_GE(cp->kind, 0);
    ASSERT_LE(cp->kind, 4);
    ++count[cp->kind];
    const arma::vec3 p = arma::conv_to<arma::vec>::from(cp->position);
    if (cp->kind == 3) {
      // A grid point: within half a cell diagonal of the true maximum.
      double best = 1e9;
      for (int m = 0; m < 3; ++m) best = std::min(best, arma::norm(p - arma::vec3{ref[3 * m], ref[3 * m + 1], ref[3 * m + 2]}));
      EXPECT_LT(best, 0.09);
    } else {
      EXPECT_EQ(cp->kind, 1);
      EXPECT_EQ(cp->type, " (3,-1) non covalent bond ");
      int s = -1;
      double best = 1e9;
      for (int m = 0; m < 2; ++m) {
        const double d = arma::norm(p - arma::vec3{ref[9 + 7 * m], ref[10 + 7 * m], ref[11 + 7 * m]});
        if (d < best) {
          best = d;
          s = m;
        }
      }
      const double* r = &ref[9 + 7 * std::size_t(s)];
      EXPECT_LT(best, 0.02);
      EXPECT_NEAR(cp->rho, r[3], 0.01 * r[3]);
      const double l[3] = {cp->lambda1, cp->lambda2, cp->lambda3};
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(l[k], r[4 + k], 0.05 * std::fabs(r[4 + k]) + 0.05) << k;
      EXPECT_NEAR(cp->laplacian, r[4] + r[5] + r[6], 0.05 * std::fabs(r[4] + r[5] + r[6]) + 0.1);
      // The two paths climb to the maxima on either side.
      ASSERT_FALSE(cp->path1.isEmpty());
      ASSERT_FALSE(cp->path2.isEmpty());
      const arma::vec3 e1 = arma::conv_to<arma::vec>::from(cp->path1.last());
      const arma::vec3 e2 = arma::conv_to<arma::vec>::from(cp->path2.last());
      const arma::vec3 mA{ref[3 * s], ref[3 * s + 1], ref[3 * s + 2]};
      const arma::vec3 mB{ref[3 * s + 3], ref[3 * s + 4], ref[3 * s + 5]};
      EXPECT_LT(std::min(arma::norm(e1 - mA) + arma::norm(e2 - mB), arma::norm(e1 - mB) + arma::norm(e2 - mA)), 0.1);
    }
  }
  EXPECT_EQ(count[3], 3);
  EXPECT_EQ(count[1], 2);
  const int bonds = count[0] + count[1], rings = count[2], cages = count[4];
  EXPECT_EQ(count[3] - bonds + rings - cages, 1);

  // Every interior point drains to a maximum: the constant map integrates
  // to the interior's volume |a.(b x c)| per voxel, on this oblique grid.
  const auto vol = numbers(runPython(
      "import gemmi\nc = gemmi.UnitCell(8.0, 8.2, 7.9, 80, 95, 105)\nprint(c.volume / (80*82*79) * 78*80*77)\n"));
  ASSERT_EQ(vol.size(), 1u);
  double total = 0;
  for (const BASIN_PROPERTIES& b : f.page.basins) total += b.integratedValue;
  EXPECT_NEAR(total, vol[0], 1e-4 * vol[0]);
  const QString log = readText(f.work.path() + "/basinProperty.log");
  bool found = false;
  for (const QString& line : log.split('\n'))
    if (line.startsWith("Total (3,-3)")) {
      const QStringList w = line.split('|');
      EXPECT_NEAR(w.value(2).trimmed().toDouble(), vol[0], 1e-3 * vol[0]) << line.toStdString();
      found = true;
    }
  EXPECT_TRUE(found) << log.toStdString();
}

// A map whose values fall towards every face from one interior maximum:
// every point carries that maximum's id, and only its point is a (3,-3).
TEST(CriticalPoints, OneMaximumTagsTheWholeGrid) {
  CpFixture f;
  map3d* m = f.viewer.getMap3D(1);
  std::vector<float> v(std::size_t(m->getSize()));
  const arma::fvec3 c = m->grid2orth(30.f, 50.f, 40.f);
  for (int i = 0; i < m->getSize(); ++i) v[std::size_t(i)] = -float(arma::norm(m->grid2orth(i) - c));
  ASSERT_TRUE(m->replaceValues(v));
  m->ComputeGradients();
  f.page.primaryMaps->setCurrentIndex(1);
  f.page.integrateMaps->setCurrentIndex(1);
  f.page.runButton->click();
  ASSERT_EQ(f.page.basins.size(), 1);
  const int id = f.page.basins.firstKey();
  int maxima = 0;
  for (int i = 0; i < m->getSize(); ++i) {
    ASSERT_EQ(m->PropertiesAt(i).colorationUp, id) << i;
    if (m->PropertiesAt(i).cpSignature == -3) ++maxima;
  }
  EXPECT_EQ(maxima, 1);
  EXPECT_TRUE(m->topoColored);
}
