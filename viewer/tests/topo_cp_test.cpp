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
    showForGl(viewer);
    viewer.setWorkdir(work.path());
    const arma::ivec3 last = kSample - 1;
    auto density = makeMap(kCell, kSample, {0, 0, 0}, last, [](const arma::fvec3&) { return 0.0; });
    g = chain(*density);
    density = makeMap(kCell, kSample, {0, 0, 0}, last, [this](const arma::fvec3& p) { return rho(g, p); });
    auto ones = makeMap(kCell, kSample, {0, 0, 0}, last, [](const arma::fvec3&) { return 1.0; });
    viewer.loadmap("chain", "TOPO", density.release());
    viewer.loadmap("ones", "TOPO", ones.release());
    page.connectAll();
    // The lists name the maps as the view named them.
    page.updateMapList({viewer.getMap3D(0)->mapName, viewer.getMap3D(1)->mapName});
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
  // Membership reads the grid by x, y and z: just past the last x plane is
  // outside, not the next row's first point.
  EXPECT_TRUE(f.page.isInBasin(m->grid2orth(float(m->nxyz[0]) - 1.5f, 10.2f, 10.2f), c, id, 0));
  EXPECT_FALSE(f.page.isInBasin(m->grid2orth(float(m->nxyz[0]) + 0.2f, 10.2f, 10.2f), c, id, 0));
}

// Two Gaussian charges 3 A apart, density cut to zero below 1e-3 so that
// each basin closes (rays followed up the gradient: the flat zero joins no
// basin), potential in closed form: Gauss's law gives each basin's charge,
// the stress tensor the Coulomb force q1 q2 / d^2.
TEST(CriticalPoints, BasinChargesAndForcesOfTwoGaussianCharges) {
  const double q[2] = {1.0, 2.0}, s2 = 0.09;
  const arma::vec3 c[2] = {{3.0, 3.5, 3.5}, {6.0, 3.5, 3.5}};
  const arma::fvec6 cell{9.0f, 7.0f, 7.0f, 90.0f, 90.0f, 90.0f};
  const arma::ivec3 n{90, 70, 70};
  auto dens = makeMap(cell, n, {0, 0, 0}, n - 1, [&](const arma::fvec3& p) {
    double r = -1e-3;
    for (int i = 0; i < 2; ++i)
      r += q[i] * std::pow(2 * M_PI * s2, -1.5) * std::exp(-arma::accu(arma::square(arma::conv_to<arma::vec>::from(p) - c[i])) / (2 * s2));
    return std::max(r, 0.0);
  });
  auto pot = makeMap(cell, n, {0, 0, 0}, n - 1, [&](const arma::fvec3& p) {
    double v = 0;
    for (int i = 0; i < 2; ++i) {
      const double r = arma::norm(arma::conv_to<arma::vec>::from(p) - c[i]);
      v += r < 1e-9 ? q[i] * std::sqrt(2 / M_PI / s2) : q[i] * std::erf(r / std::sqrt(2 * s2)) / r;
    }
    return v;
  });
  Viewer viewer(nullptr, nullptr);
  showForGl(viewer);
  QTemporaryDir work;
  viewer.setWorkdir(work.path());
  viewer.loadmap("rho", "TOPO", dens.release());
  viewer.loadmap("potential", "TOPO", pot.release());
  znvCP page(&viewer, nullptr);
  page.connectAll();
  page.updateMapList({"rho_0", "potential_0"});
  page.radialBox->setChecked(true);
  page.esfBox->setChecked(true);
  page.esfMaps->setCurrentIndex(1);
  page.radAlgoBox->setChecked(true);
  page.searchAdjacentBasin->setChecked(true);
  page.runButton->click();

  ASSERT_EQ(page.basins.size(), 2);
  const BASIN_PROPERTIES b[2] = {page.basins.first(), page.basins.last()};
  // Which basin holds which charge.
  const int k = arma::norm(arma::conv_to<arma::vec>::from(arma::fvec3(b[0].position)) - c[0]) < 0.2 ? 0 : 1;
  const BASIN_PROPERTIES& b1 = b[k];
  const BASIN_PROPERTIES& b2 = b[1 - k];
  EXPECT_EQ(b1.surface.size(), 31 * 30);
  EXPECT_NEAR(b1.charge, q[0], 0.02 * q[0]);
  EXPECT_NEAR(b2.charge, q[1], 0.02 * q[1]);
  const double coulomb = q[0] * q[1] / 9.0;
  EXPECT_NEAR(b1.force(0), -coulomb, 0.03 * coulomb);
  EXPECT_NEAR(b2.force(0), coulomb, 0.03 * coulomb);
  for (int a = 1; a < 3; ++a) {
    EXPECT_NEAR(b1.force(arma::uword(a)), 0, 0.03 * coulomb);
    EXPECT_NEAR(b2.force(arma::uword(a)), 0, 0.03 * coulomb);
  }
  // Every triangle's flux goes to its points' neighbours or to the border:
  // the row sums plus the border give the basin charge back.
  for (const BASIN_PROPERTIES* r : {&b1, &b2}) {
    double row = r->borderFlux;
    for (float v : r->eFlux) row += double(v);
    EXPECT_NEAR(row, r->charge, 1e-3 * std::fabs(r->charge));
    EXPECT_EQ(r->neighbours.size(), r->surface.size());
  }
  EXPECT_TRUE(readText(work.path() + "/basinProperty.log").contains("E_flux integration = Charge transfer between basins"));
  // The report file gives the same numbers back.
  const QStringList lines = readText(work.path() + "/basinProperty.log").split('\n');
  int rows = 0;
  for (const BASIN_PROPERTIES* r : {&b[0], &b[1]}) {
    const int id = r == &b[0] ? page.basins.firstKey() : page.basins.lastKey();
    for (const QString& l : lines) {
      const QStringList w = l.split('|');
      if (w.size() < 7 || w[0].trimmed() != QString::number(id)) continue;
      EXPECT_NEAR(w[2].trimmed().toDouble(), r->force(0), 1e-3) << l.toStdString();
      EXPECT_NEAR(w[6].trimmed().toDouble(), r->charge, 1e-3) << l.toStdString();
      ++rows;
    }
  }
  EXPECT_EQ(rows, 2);
}
