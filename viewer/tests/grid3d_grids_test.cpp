// Grids the 3D grid dialog computes itself, against closed forms and scipy:
// spherical densities of a tabulated exponential, closest-atom maps, the
// potential of a Gaussian charge cloud and of an even charge (whole cell and
// box), Hirshfeld weights, surface statistics and the atoms at the surface
// of a small lattice.
#include <gtest/gtest.h>

#include <QProgressBar>
#include <QTemporaryDir>

#include <cmath>
#include <sstream>

#include "grid3d_support.h"
#include "maps_fixture.h"
#include "numpy_maps.h"
#include "selection/advancedSelection.h"

namespace {

// rho(r) = 2 exp(-2 r) for every element, 0.05 A steps; hydrogen's block
// stops at 1 A (20 values) and nitrogen has none.
void writeDensityTable(const QString& folder) {
  QString t = "  neutral spherical densities, e/A^3 at 0.05 k A\n";
  for (int z : {1, 6, 8}) {
    const int n = z == 1 ? 20 : 160;
    t += QString("ATOM  %1 X %2\n").arg(z).arg(n);
    for (int k = 0; k < n; ++k) t += QString::number(2 * std::exp(-2 * 0.05 * k), 'e', 8) + "\n";
  }
  writeText(folder + "/dens_sph_neu.tab", t);
}

double rho(double r) { return 2 * std::exp(-2 * r); }

struct FastGrids : Grid3dSession {
  FastGrids() {
    writeDensityTable(folder.path(""));
    Global_Config->tablePath = folder.path("zerna.tab");
    chooseProperty(5);
  }
  map3d* surfaceGrid(int typeIndex) {
    chooseType(typeIndex);
    const int before = view->getNbMapsLoaded();
    d->run();
    EXPECT_EQ(view->getNbMapsLoaded(), before + 1);
    return lastMap();
  }
  // Orthogonal positions of the grid points.
  arma::fvec3 point(map3d* m, int p) const { return m->grid2orth(p); }
};

int atomZ(Atom* a) { return a->getProperties() ? a->getProperties()->atomicNumber : 0; }

TEST(Grid3dFast, SphericalDensityOfOneAtomIsTheTable) {
  FastGrids s;
  // One carbon atom, selected.
  int carbon = -1;
  for (int i = 0; i < s.mol()->getNbAtoms() && carbon < 0; ++i)
    if (atomZ(s.mol()->getAtom(i)) == 6) carbon = i;
  ASSERT_GE(carbon, 0);
  s.view->getSelection()->add_quiet(carbon);
  s.view->getSelection()->changeSelection(0);
  s.d->getBox()->ui.usesel->setEnabled(true);
  s.d->getBox()->ui.usesel->setChecked(true);
  s.boxAroundAtoms(5, 41);
  const arma::fvec3 c = s.mol()->getAtom(carbon)->getCoords();
  struct Case {
    int type;
    double reach;  // spheres of the mode
  };
  for (const Case& k : {Case{5, 3.91}, Case{4, 2.41}}) {  // fast, very fast
    map3d* m = s.surfaceGrid(k.type);
    ASSERT_NE(m, nullptr);
    int checked = 0;
    for (int p = 0; p < m->getSize(); ++p) {
      const double r = arma::norm(s.point(m, p) - c);
      if (r > k.reach - 0.05 && r < k.reach + 0.05) continue;
      const double want = r <= k.reach ? rho(r) : 0.0;
      ASSERT_NEAR(m->valueAt(p), want, 0.01 * want + 1e-6) << "r = " << r << " type " << k.type;
      ++checked;
    }
    EXPECT_GT(checked, 1000);
  }
}

TEST(Grid3dFast, ShortAndMissingTableEntriesAddNothing) {
  FastGrids s;
  s.boxAroundAtoms(2, 21);
  map3d* m = s.surfaceGrid(5);
  ASSERT_NE(m, nullptr);
  // Hydrogen's 1 A of table and nitrogen's missing block: the map is the
  // carbons' and oxygens' sum plus hydrogen within 1 A.
  std::vector<std::pair<int, arma::fvec3>> atoms;
  for (int i = 0; i < s.mol()->getNbAtoms(); ++i)
    atoms.push_back({atomZ(s.mol()->getAtom(i)), s.mol()->getAtom(i)->getCoords()});
  for (int p = 0; p < m->getSize(); p += 7) {
    double want = 0;
    bool edge = false;
    for (auto& a : atoms) {
      const double r = arma::norm(s.point(m, p) - a.second);
      const double reach = a.first == 1 ? 0.95 : (a.first == 7 ? -1 : 3.91);
      if (std::fabs(r - reach) < 0.06 || (a.first == 1 && std::fabs(r - 1.0) < 0.06)) edge = true;
      if (r <= reach) want += rho(r);
    }
    if (edge) continue;
    ASSERT_NEAR(m->valueAt(p), want, 0.01 * want + 1e-5) << p;
  }
}

// scipy's nearest atom, the closest-atom maps' truth.
std::vector<std::pair<double, int>> nearest(const std::vector<arma::fvec3>& pts, const std::vector<arma::fvec3>& atoms) {
  std::ostringstream prog;
  prog << "import numpy as np\nfrom scipy.spatial import cKDTree\nA = np.array([";
  for (auto& a : atoms) prog << "[" << a(0) << "," << a(1) << "," << a(2) << "],";
  prog << "])\nimport sys\nP = np.loadtxt(sys.stdin) if False else None\n";
  prog << "P = np.array([";
  for (auto& p : pts) prog << "[" << p(0) << "," << p(1) << "," << p(2) << "],";
  prog << "])\nd, i = cKDTree(A).query(P)\nfor a, b in zip(d, i): print(repr(float(a)), int(b))\n";
  std::istringstream in(runPython(prog.str()));
  std::vector<std::pair<double, int>> r;
  double dist;
  int idx;
  while (in >> dist >> idx) r.push_back({dist, idx});
  return r;
}

TEST(Grid3dFast, ClosestAtomMapsAgreeWithScipy) {
  FastGrids s;
  s.boxAroundAtoms(2, 17);
  std::vector<arma::fvec3> atoms;
  std::vector<int> zs;
  std::vector<float> radii;
  for (int i = 0; i < s.mol()->getNbAtoms(); ++i) {
    atoms.push_back(s.mol()->getAtom(i)->getCoords());
    zs.push_back(atomZ(s.mol()->getAtom(i)));
    radii.push_back(s.mol()->getAtom(i)->getVdwRad());
  }
  map3d* cav = s.surfaceGrid(2);
  map3d* vaan = s.surfaceGrid(1);
  map3d* cavdw = s.surfaceGrid(3);
  ASSERT_TRUE(cav && vaan && cavdw);
  EXPECT_TRUE(vaan->integerGrid);
  std::vector<arma::fvec3> pts;
  for (int p = 0; p < cav->getSize(); ++p) pts.push_back(s.point(cav, p));
  const auto truth = nearest(pts, atoms);
  ASSERT_EQ(truth.size(), pts.size());
  int inside = 0;
  for (std::size_t p = 0; p < pts.size(); ++p) {
    // Within 2 A every atom's window holds the point.
    if (truth[p].first > 2.0) continue;
    ++inside;
    ASSERT_NEAR(cav->valueAt(int(p)), truth[p].first, 1e-3) << p;
    // Ties of distance may name either atom.
    double second = 1e9;
    for (std::size_t a = 0; a < atoms.size(); ++a)
      if (int(a) != truth[p].second) second = std::min(second, double(arma::norm(pts[p] - atoms[a])));
    if (second - truth[p].first > 1e-3) {
      EXPECT_EQ(int(vaan->valueAt(int(p))), zs[std::size_t(truth[p].second)]) << p;
    }
    double q = 1e9;
    for (std::size_t a = 0; a < atoms.size(); ++a) q = std::min(q, double(arma::norm(pts[p] - atoms[a])) / radii[a]);
    ASSERT_NEAR(cavdw->valueAt(int(p)), q, 1e-3) << p;
  }
  EXPECT_GT(inside, 500);
}

// ---- Potential -------------------------------------------------------------

TEST(Grid3dPotential, GaussianCloudOnAnObliqueGrid) {
  Grid3dSession s;
  // N electrons of a Gaussian (sigma 1 A) centred on the first atom, on a
  // grid of oblique axes, 0.25 A steps.
  const double N = 6, sigma = 1.0, pi = 3.141592653589793;
  const arma::fvec3 c = s.mol()->getAtom(0)->getCoords();
  const arma::fvec6 cell{20, 20, 20, 80, 95, 105};
  auto probe = makeMap(cell, {80, 80, 80}, {0, 0, 0}, {1, 1, 1}, [](const arma::fvec3&) { return 0.0; });
  const arma::fvec3 g = probe->orth2grid(c);
  const arma::ivec3 first{int(g(0)) - 19, int(g(1)) - 19, int(g(2)) - 19}, last = first + 38;
  const double norm = N / std::pow(2 * pi * sigma * sigma, 1.5);
  auto* m = makeMap(cell, {80, 80, 80}, first, last, [&](const arma::fvec3& p) {
              const double r2 = arma::dot(p - c, p - c);
              return norm * std::exp(-r2 / (2 * sigma * sigma));
            }).release();
  s.view->loadmap("cloud.xplor", "XPLOR", m);
  s.view->setCurrentmap(s.view->getNbMapsLoaded() - 1);
  std::vector<std::pair<double, arma::fvec3>> nuclei;
  for (int i = 0; i < s.mol()->getNbAtomsInModel(); ++i)
    nuclei.push_back({atomZ(s.mol()->getAtom(i)), s.mol()->getAtom(i)->getCoords()});
  std::vector<std::vector<float>> maps;
  for (int workers : {1, 3, 8}) {
    s.d->setWorkerCount(workers);
    s.chooseProperty(1);
    s.chooseType(19);
    const int before = s.view->getNbMapsLoaded();
    s.d->run();
    // The molecule stays while the workers read it.
    if (workers == 3) {
      EXPECT_FALSE(s.viewer.window->unloadMol(false));
    }
    ASSERT_TRUE(waitComputing(s.d));
    ASSERT_EQ(s.view->getNbMapsLoaded(), before + 1);
    maps.push_back(s.lastMap()->values);
    s.view->setCurrentmap(s.view->getMapList().indexOf(m));
  }
  EXPECT_EQ(maps[0], maps[1]);
  EXPECT_EQ(maps[0], maps[2]);
  int checked = 0;
  for (int p = 0; p < m->getSize(); ++p) {
    const arma::fvec3 x = m->grid2orth(p);
    const double r = arma::norm(x - c);
    bool nearNucleus = false;
    double want = 0;
    for (auto& n : nuclei) {
      const double rn = arma::norm(x - n.second);
      if (rn < 1.0) nearNucleus = true;
      want += n.first / rn;
    }
    if (r < 1.0 || r > 3.0 || nearNucleus) continue;
    want -= N * std::erf(r / (sigma * std::sqrt(2.0))) / r;
    ASSERT_NEAR(maps[0][std::size_t(p)], want, 0.01 * std::fabs(want)) << "r = " << r;
    ++checked;
  }
  EXPECT_GT(checked, 1000);
}

TEST(Grid3dPotential, KillStopsAndLoadsNothing) {
  Grid3dSession s;
  auto* m = makeMap({20, 20, 20, 90, 90, 90}, {80, 80, 80}, {0, 0, 0}, {40, 40, 40},
                    [](const arma::fvec3&) { return 0.1; }).release();
  s.view->loadmap("flat.xplor", "XPLOR", m);
  s.view->setCurrentmap(s.view->getNbMapsLoaded() - 1);
  const int before = s.view->getNbMapsLoaded();
  s.chooseProperty(1);
  s.chooseType(19);
  s.d->run();
  EXPECT_TRUE(s.d->isComputing());
  EXPECT_TRUE(s.d->getIsVZernarunning());
  s.d->killvzerna();
  ASSERT_TRUE(waitComputing(s.d, 20000));
  EXPECT_EQ(s.view->getNbMapsLoaded(), before);
  EXPECT_TRUE(s.d->runButton->isEnabled());
}

// The potential of an even charge filling the box [lo, hi] (angstrom, axes
// along x, y, z), per unit density: the closed form of the integral of 1/r.
double boxPotential(const arma::dvec3& lo, const arma::dvec3& hi, const arma::dvec3& p) {
  auto F = [](double x, double y, double z) {
    const double r = std::sqrt(x * x + y * y + z * z);
    auto ln = [r](double u, double v, double w) { return u == 0 || v == 0 ? 0.0 : u * v * std::log(w + r); };
    auto at = [r](double u, double v, double w) { return u == 0 ? 0.0 : 0.5 * u * u * std::atan(v * w / (u * r)); };
    return ln(x, y, z) + ln(y, z, x) + ln(z, x, y) - at(x, y, z) - at(y, z, x) - at(z, x, y);
  };
  double v = 0;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k)
        v += ((i + j + k) % 2 ? -1 : 1) * F((i ? lo : hi)(0) - p(0), (j ? lo : hi)(1) - p(1), (k ? lo : hi)(2) - p(2));
  return v;
}

TEST(Grid3dPotential, EvenChargeOfAWholeCellAndOfABox) {
  Grid3dSession s;
  // 0.05 e/A^3 in a 6 A cubic cell of 12 divisions. A grid of as many points
  // as divisions is the whole cell, each point standing for the step round
  // it; one that repeats its first plane, or a box, ends at its end points.
  const double rho = 0.05, L = 6, h = L / 12;
  const arma::fvec6 cell{6, 6, 6, 90, 90, 90};
  struct Case {
    const char* name;
    arma::ivec3 isample, first, last;
    arma::dvec3 lo, hi;  // the charged box (angstrom)
    bool file;           // read from an XPLOR file of the whole cell
  };
  const double e = L - h / 2;
  const Case cases[] = {
      {"whole cell from its file", {12, 12, 12}, {0, 0, 0}, {11, 11, 11}, {-h / 2, -h / 2, -h / 2}, {e, e, e}, true},
      {"whole cell", {12, 12, 12}, {0, 0, 0}, {11, 11, 11}, {-h / 2, -h / 2, -h / 2}, {e, e, e}, false},
      {"whole cell, first planes repeated", {12, 12, 12}, {0, 0, 0}, {12, 12, 12}, {0, 0, 0}, {L, L, L}, false},
      {"box in the cell", {12, 12, 12}, {2, 2, 2}, {10, 10, 10}, {2 * h, 2 * h, 2 * h}, {10 * h, 10 * h, 10 * h}, false},
      {"slab: whole along a and b, a box along c", {12, 12, 24}, {0, 0, 0}, {11, 11, 8}, {-h / 2, -h / 2, 0}, {e, e, 2},
       false},
  };
  std::vector<std::pair<double, arma::fvec3>> nuclei;
  for (int i = 0; i < s.mol()->getNbAtomsInModel(); ++i)
    nuclei.push_back({atomZ(s.mol()->getAtom(i)), s.mol()->getAtom(i)->getCoords()});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.file) {
      const QString path = s.folder.path("even.xplor");
      runPython("import numpy as np\nB = 0.5291772108\nL = 6.0\n" + numpyGridWriters() + "xplor('" +
                path.toStdString() + "', 0, np.full((12, 12, 12), 0.05))\n");
      ASSERT_TRUE(s.view->loadmap(path, "XPLOR"));
    } else {
      s.view->loadmap("even.xplor", "XPLOR",
                      makeMap(cell, c.isample, c.first, c.last, [rho](const arma::fvec3&) { return rho; }).release());
    }
    map3d* m = s.lastMap();
    s.view->setCurrentmap(s.view->getNbMapsLoaded() - 1);
    s.chooseProperty(1);
    s.chooseType(19);
    const int before = s.view->getNbMapsLoaded();
    s.d->run();
    ASSERT_TRUE(waitComputing(s.d));
    ASSERT_EQ(s.view->getNbMapsLoaded(), before + 1);
    const std::vector<float>& V = s.lastMap()->values;
    ASSERT_EQ(int(V.size()), m->getSize());
    // The electrons' part, what the nuclei leave; the sum leaves out each
    // point's own step, a few hundredths.
    double worst = 0;
    for (int p = 0; p < m->getSize(); ++p) {
      const arma::fvec3 x = m->grid2orth(p);
      double nuclear = 0;
      for (auto& n : nuclei) nuclear += n.first / arma::norm(x - n.second);
      const double want = rho * boxPotential(c.lo, c.hi, arma::conv_to<arma::dvec>::from(x));
      worst = std::max(worst, std::fabs((nuclear - V[std::size_t(p)]) / want - 1));
    }
    EXPECT_LT(worst, 0.05);
  }
}

// ---- Hirshfeld -------------------------------------------------------------

TEST(Grid3dHirshfeld, WeightsByTheRules) {
  Grid3dSession s;
  const double t = 0.001;
  struct Case {
    double f, g, w;
  };
  const Case cases[] = {{0.3, 0.1, 0.75}, {0.1, 0.3, 0.25}, {t / 2, 2 * t, 0}, {2 * t, t / 2, 1},
                        {t / 2, t / 5, 1}, {t / 5, t / 2, 0}, {0, 0, 0},     {0.0004, 0.0004, 0.5},
                        {0.5, -0.2, 1},   {-0.2, 0.5, 0}};
  const int n = int(sizeof cases / sizeof cases[0]);
  std::vector<float> f(8 * 2, 0.f), g(8 * 2, 0.f);
  for (int i = 0; i < n; ++i) {
    f[std::size_t(i)] = float(cases[i].f);
    g[std::size_t(i)] = float(cases[i].g);
  }
  const arma::fvec6 cell{10, 10, 10, 90, 90, 90};
  s.view->loadmap("f.xplor", "XPLOR", new map3d("TOPO", "f", f, {10, 10, 10}, {0, 0, 0}, {3, 1, 1}, cell, false));
  s.view->loadmap("g.xplor", "XPLOR", new map3d("TOPO", "g", g, {10, 10, 10}, {0, 0, 0}, {3, 1, 1}, cell, false));
  const int nb = s.view->getNbMapsLoaded();
  s.d->primaryMaps->setCurrentIndex(nb - 2);
  s.d->secondaryMaps->setCurrentIndex(nb - 1);
  s.d->hirshfeldSurface();
  ASSERT_EQ(s.view->getNbMapsLoaded(), nb + 1);
  map3d* w = s.lastMap();
  for (int i = 0; i < n; ++i) EXPECT_NEAR(w->valueAt(i), cases[i].w, 1e-6) << cases[i].f << " " << cases[i].g;
  // A map against itself: one half wherever it is not 0.
  s.d->primaryMaps->setCurrentIndex(nb - 2);
  s.d->secondaryMaps->setCurrentIndex(nb - 2);
  s.d->hirshfeldSurface();
  map3d* self = s.lastMap();
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(self->valueAt(i), f[std::size_t(i)] == 0 ? 0.f : 0.5f) << i;
  // Grids of other sizes are refused, and so is no choice.
  s.view->loadmap("h.xplor", "XPLOR",
                  new map3d("TOPO", "h", std::vector<float>(8, 1.f), {10, 10, 10}, {0, 0, 0}, {1, 1, 1}, cell, false));
  const int now = s.view->getNbMapsLoaded();
  ScriptedAnswers answers({button(0), button(0)});
  s.d->primaryMaps->setCurrentIndex(nb - 2);
  s.d->secondaryMaps->setCurrentIndex(now - 1);
  s.d->hirshfeldSurface();
  s.d->primaryMaps->setCurrentIndex(-1);
  s.d->hirshfeldSurface();
  EXPECT_EQ(s.view->getNbMapsLoaded(), now);
  EXPECT_EQ(answers.asked.size(), 2u);
}

// ---- Statistics ------------------------------------------------------------

QString statValue(const QString& log, const QString& label, int nth = 0) {
  int at = -1;
  for (int k = 0; k <= nth; ++k) at = log.indexOf(label, at + 1);
  if (at < 0) return {};
  return log.mid(at + label.size()).section('\n', 0, 0).trimmed();
}

TEST(Grid3dStatistics, SphereAreaAndCorrelations) {
  Grid3dSession s;
  // 2 - r^2 round the origin: the iso-surface at 1 is the sphere of radius 1.
  auto* sphere = makeMap({8, 8, 8, 90, 90, 90}, {80, 80, 80}, {-20, -20, -20}, {20, 20, 20},
                         [](const arma::fvec3& p) { return 2.0 - arma::dot(p, p); }).release();
  s.view->loadmap("sphere.xplor", "XPLOR", sphere);
  // x, 2x + 1 and -x - 1 with x the first coordinate.
  auto field = [](double a, double b) {
    return makeMap({8, 8, 8, 90, 90, 90}, {80, 80, 80}, {-20, -20, -20}, {20, 20, 20},
                   [a, b](const arma::fvec3& p) { return a * p(0) + b; }).release();
  };
  s.view->loadmap("x.xplor", "XPLOR", field(1, 0));
  s.view->loadmap("y.xplor", "XPLOR", field(2, 1));
  s.view->loadmap("z.xplor", "XPLOR", field(-1, -1));
  const int nb = s.view->getNbMapsLoaded();
  s.view->setCurrentmap(nb - 4);
  sphere->buildSurface(0, 1.0f);
  ASSERT_FALSE(sphere->surfaceTriangles[0].empty());
  QStringList names;
  for (map3d* m : s.view->getMapList()) names << m->mapName;
  s.d->updateMapList(names);
  struct Case {
    int second;
    double corr;
  };
  for (const Case& c : {Case{nb - 2, 1.0}, Case{nb - 1, -1.0}, Case{nb - 3, 1.0}}) {
    s.d->ColorMap->setCurrentIndex(nb - 3);
    s.d->ColorMap_2->setCurrentIndex(c.second + 1);
    s.d->integration();
    const QString log = readText(s.folder.path("Statistics.log"));
    EXPECT_NEAR(statValue(log, "Corr(G1,G2) : ").toDouble(), c.corr, 1e-5) << log.toStdString();
    // Mean of x over a sphere round the origin is 0; the total area 4 pi r^2.
    EXPECT_NEAR(statValue(log, "Average grid value on surface : ").toDouble(), 0.0, 0.02);
    const double T = double(sphere->surfaceTriangles[0].size() / 18);
    const double area = T * statValue(log, "Average surface of triangles : ").toDouble();
    EXPECT_NEAR(area, 4 * 3.141592653589793, 0.02 * 4 * 3.141592653589793);
  }
  // No map chosen: nothing is read and no file written.
  QFile::remove(s.folder.path("Statistics.log"));
  s.d->ColorMap->setCurrentIndex(-1);
  s.d->integration();
  EXPECT_FALSE(QFile::exists(s.folder.path("Statistics.log")));
}

TEST(Grid3dStatistics, ElementSurfacesAddUp) {
  Grid3dSession s;
  // The closest-atom numbers of L-alanine on a sphere holding the molecule.
  s.chooseProperty(5);
  s.boxAroundAtoms(3, 31);
  s.chooseType(1);
  s.d->run();
  map3d* colours = s.lastMap();
  ASSERT_TRUE(colours->integerGrid);
  s.chooseType(2);
  s.d->run();
  map3d* dist = s.lastMap();
  dist->buildSurface(0, 1.6f);
  ASSERT_FALSE(dist->surfaceTriangles[0].empty());
  s.view->setCurrentmap(s.view->getMapList().indexOf(dist));
  QStringList names;
  for (map3d* m : s.view->getMapList()) names << m->mapName;
  s.d->updateMapList(names);
  s.d->ColorMap->setCurrentIndex(s.view->getMapList().indexOf(colours));
  s.d->ColorMap_2->setCurrentIndex(s.view->getMapList().indexOf(colours) + 1);
  s.d->integration();
  const QString log = readText(s.folder.path("Statistics.log"));
  const QString pct = statValue(log, "sum = ", 1);
  EXPECT_NEAR(pct.left(pct.indexOf('%')).toDouble(), 100.0, 0.1) << log.toStdString();
  // Each atom's side against itself: contacts only on the diagonal.
  EXPECT_TRUE(log.contains("Enrichment reciprocals contacts merged"));
  const QString total = statValue(log, "Total surface : ");
  EXPECT_GT(total.section(' ', 0, 0).toDouble(), 10.0);
}

// ---- Atoms at the surface --------------------------------------------------

TEST(Grid3dSurfaceAtoms, LatticeOuterAtomsThenAllByDepth) {
  QTemporaryDir dir;
  QString xyz = "27\nlattice\n";
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) xyz += QString("C %1 %2 %3\n").arg(3 * i).arg(3 * j).arg(3 * k);
  writeText(dir.path() + "/lattice.xyz", xyz);
  RunningViewer v;
  v.window->openFile(dir.path() + "/lattice.xyz");
  Viewer* view = v.window->getViewer();
  ASSERT_NE(view->getMol(), nullptr);
  ASSERT_EQ(view->getMol()->getNbAtoms(), 27);
  vz3d* d = v.window->getVZ3D();
  d->surfacePointPrecision->setValue(2);
  struct Case {
    double depth;
    int selected;
  };
  for (const Case& c : {Case{1, 26}, Case{3, 27}}) {
    d->profSpinBox->setValue(c.depth);
    d->selectAtomsAtSurface();
    EXPECT_EQ(view->getSelection()->size(), c.selected) << c.depth;
  }
  int centre = -1;
  for (int i = 0; i < 27; ++i)
    if (arma::norm(view->getMol()->getAtom(i)->getCoords() - arma::fvec3{3, 3, 3}) < 1e-3) centre = i;
  d->profSpinBox->setValue(1);
  d->selectAtomsAtSurface();
  EXPECT_FALSE(view->getSelection()->getAll()->contains(centre));
}

}  // namespace

namespace {

// ---- Van der Waals worker through the dialog -------------------------------

TEST(Grid3dVdw, RunLoadsTheSurfaceAndHoldsTheModel) {
  FastGrids s;
  s.chooseType(0);
  EXPECT_EQ(s.d->getmaptypecode(), 22);
  s.boxAroundAtoms(3, 25);
  const int before = s.view->getNbMapsLoaded();
  s.d->run();
  if (s.d->isComputing()) {
    // The worker reads its own copies, but the model stays while it runs.
    EXPECT_FALSE(s.viewer.window->unloadMol(false));
    EXPECT_TRUE(s.d->vzernakill->isEnabled());
  }
  ASSERT_TRUE(waitComputing(s.d));
  EXPECT_GT(s.view->getNbMapsLoaded(), before);
  EXPECT_FALSE(s.d->vzernakill->isEnabled());
}

}  // namespace
