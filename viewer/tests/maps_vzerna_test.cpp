// VZerna's own grids of L-alanine (examples/first-run) read as maps: the
// points where the files put them (numpy, ase), the XPLOR and cube maps
// agreeing (cube = XPLOR in bohr^3), density maxima on the nuclei, stored
// gradients against VZerna's gradient map, and an iso-surface compared with
// skimage's marching cubes.
#include <gtest/gtest.h>

#include <QFileInfo>

#include <sstream>

#include "maps_fixture.h"
#include "viewer_test_support.h"

namespace {

struct AlanineGrids {
  QTemporaryDir dir;
  std::unique_ptr<map3d> xplor, cube, grad;
  std::vector<std::pair<int, arma::fvec3>> atoms;  // Z and position, angstrom
  QString path(const QString& n) const { return dir.path() + "/" + n; }
};

// One VZerna run: the static total density around the molecule (3 A
// margin, 0.1 A steps) as XPLOR and as cube, and its gradient norm.
AlanineGrids* grids() {
  static AlanineGrids* g = [] {
    auto* a = new AlanineGrids;
    vzernaFolder(a->dir.path(), "alanine.par");
    writeText(a->path("kb"),
              "alanine.par\nSTAT\nTOT\nXP\n55501\nY\n\nO\n\n\n\nbox.xplor\n\n"
              "STAT\nTOT\nCU\n55501\nY\n\nA\n\nX\n\n\n\nbox.cube\n\n"
              "GRAD\nSTAT\nTOT\nXP\n55501\nY\n\nO\n\n\n\ngrad.xplor\n\n");
    int status = 0;
    const std::string console = runIn(a->dir.path(), "HOME='" + a->path("home").toStdString() + "' '" +
                                                         std::string(VZERNA_EXE) + "' < kb", &status);
    EXPECT_EQ(status, 0) << console.substr(console.size() > 2000 ? console.size() - 2000 : 0);
    a->xplor = std::make_unique<map3d>("XPLOR", a->path("box.xplor"), "box.xplor_1", -1);
    a->cube = std::make_unique<map3d>("CUBE", a->path("box.cube"), "box.cube_1", -1);
    a->grad = std::make_unique<map3d>("XPLOR", a->path("grad.xplor"), "grad.xplor_1", -1);
    std::istringstream in(runPython("from ase.io.cube import read_cube\n"
                                    "d = read_cube(open('" + a->path("box.cube").toStdString() + "'), read_data=False)\n"
                                    "for z, p in zip(d['atoms'].numbers, d['atoms'].positions): print(z, *p)\n"));
    int z;
    float x, y, w;
    while (in >> z >> x >> y >> w) a->atoms.push_back({z, {x, y, w}});
    return a;
  }();
  return g;
}

TEST(VZernaMaps, PointsWhereTheFilesPutThem) {
  AlanineGrids& g = *grids();
  for (map3d* m : {g.xplor.get(), g.cube.get(), g.grad.get()}) ASSERT_FALSE(m->mapFile.startsWith("INVALID"));
  ASSERT_EQ(g.atoms.size(), 13u);
  const std::string xp = runPython(
      "import numpy as np\n"
      "L = open('" + g.path("box.xplor").toStdString() + "').read().split('\\n')\n"
      "h = [int(L[4][8*i:8*i+8]) for i in range(9)]\n"
      "c = [float(L[5][12*i:12*i+12]) for i in range(6)]\n"
      "n = [h[2]-h[1]+1, h[5]-h[4]+1, h[8]-h[7]+1]\n"
      "vals = []\n"
      "p = 8\n"
      "for k in range(n[2]):\n"
      "    s = []\n"
      "    while len(s) < n[0]*n[1]:\n"
      "        s += [float(L[p][12*q:12*q+12]) for q in range(len(L[p])//12)]; p += 1\n"
      "    vals.append(np.array(s).reshape(n[1], n[0]).T); p += 1\n"
      "for (i, j, k) in [(0, 0, 0), (n[0]-1, n[1]-1, n[2]-1), (40, 30, 50)]:\n"
      "    x = [c[a] * (h[3*a+1] + (i, j, k)[a]) / h[3*a] for a in range(3)]\n"
      "    print('P', i, j, k, *x, vals[k][i, j])\n");
  const std::string cu = runPython(
      "import numpy as np\nfrom ase.io.cube import read_cube\n"
      "d = read_cube(open('" + g.path("box.cube").toStdString() + "'))\n"
      "v = d['data']; n = v.shape; o = d['origin']; A = d['atoms'].cell.array / np.array(n)[:, None]\n"
      "for (i, j, k) in [(0, 0, 0), (n[0]-1, n[1]-1, n[2]-1), (40, 30, 50)]:\n"
      "    x = o + i*A[0] + j*A[1] + k*A[2]\n"
      "    print('P', i, j, k, *x, v[i, j, k])\n");
  for (const auto& [m, out] : {std::make_pair(g.xplor.get(), xp), std::make_pair(g.cube.get(), cu)}) {
    std::istringstream in(out);
    std::string tag;
    int seen = 0, i, j, k;
    double x, y, z, v;
    while (in >> tag)
      if (tag == "P" && in >> i >> j >> k >> x >> y >> z >> v) {
        const arma::fvec3 p = m->grid2orth(float(i), float(j), float(k));
        EXPECT_NEAR(p(0), x, 1e-4);
        EXPECT_NEAR(p(1), y, 1e-4);
        EXPECT_NEAR(p(2), z, 1e-4);
        // The cube's file holds e/bohr^3, its map e/A^3 as the XPLOR one.
        const double perFile = m == g.cube.get() ? std::pow(0.5291772108, 3) : 1.0;
        EXPECT_NEAR(m->valueAt(i, j, k) * perFile, v, 1e-5 * std::max(1.0, std::fabs(v)));
        ++seen;
      }
    EXPECT_EQ(seen, 3) << out;
  }
  // The two files of one density, per A^3 and per bohr^3, give one map:
  // the same values at bond midpoints, by tricubic interpolation.
  int bonds = 0;
  for (std::size_t a = 0; a < g.atoms.size(); ++a)
    for (std::size_t b = a + 1; b < g.atoms.size(); ++b) {
      const float dist = arma::norm(g.atoms[a].second - g.atoms[b].second);
      if (dist > 1.6f || (g.atoms[a].first == 1 && g.atoms[b].first == 1)) continue;
      const arma::fvec3 mid = (g.atoms[a].second + g.atoms[b].second) / 2;
      const double rx = g.xplor->getGridValue(mid, 1, true), rc = g.cube->getGridValue(mid, 1, true);
      EXPECT_GT(rx, 0.5);
      EXPECT_NEAR(rc, rx, 0.01 * rx) << a << " " << b;
      ++bonds;
    }
  EXPECT_EQ(bonds, 12);
}

TEST(VZernaMaps, MaximaOnTheNucleiAndGradients) {
  AlanineGrids& g = *grids();
  const map3d& m = *g.xplor;
  for (const auto& [z, p] : g.atoms) {
    if (z == 1) continue;
    // The largest value within 0.3 A of the nucleus is a local maximum one
    // step or less from it.
    const arma::fvec3 c = m.orth2grid(p);
    int best = -1;
    float top = -1e30f;
    for (int k = int(c(2)) - 3; k <= int(c(2)) + 4; ++k)
      for (int j = int(c(1)) - 3; j <= int(c(1)) + 4; ++j)
        for (int i = int(c(0)) - 3; i <= int(c(0)) + 4; ++i)
          if (m.isInGrid(i, j, k) && arma::norm(m.grid2orth(float(i), float(j), float(k)) - p) < 0.3f &&
              m.valueAt(i, j, k) > top) {
            top = m.valueAt(i, j, k);
            best = i + m.nxyz[0] * (j + m.nxyz[1] * k);
          }
    ASSERT_GE(best, 0);
    const arma::fvec3 d = arma::abs(m.orth2grid(m.grid2orth(best)) - c);
    EXPECT_LE(d.max(), 1.0f) << z;
  }
  // |gradient| from the stored differences against VZerna's own gradient
  // (10 e/A^4 units), away from the nuclei where the O(h^2) error is small.
  ASSERT_EQ(g.grad->getSize(), m.getSize());
  std::vector<double> rel;
  for (int n = 0; n < m.getSize(); n += 7) {
    if (m.isOnBorder(n)) continue;
    const arma::fvec3 p = m.grid2orth(n);
    bool near = false;
    for (const auto& a : g.atoms) near = near || arma::norm(a.second - p) < 0.3f;
    const double ref = 10.0 * g.grad->valueAt(n);
    if (near || ref < 0.05) continue;
    rel.push_back(std::fabs(arma::norm(m.gradientVectorAt(n)) - ref) / ref);
  }
  ASSERT_GT(rel.size(), 1000u);
  std::sort(rel.begin(), rel.end());
  EXPECT_LT(rel[rel.size() / 2], 0.01);
  EXPECT_LT(rel[rel.size() * 99 / 100], 0.08);
}

// The surface at 0.5 e/A^3: vertices on the level, area as skimage's
// marching cubes finds it on the same values.
TEST(VZernaMaps, SurfaceAgainstSkimage) {
  AlanineGrids& g = *grids();
  map3d& m = *g.xplor;
  m.buildSurface(0, 0.5f);
  const std::vector<float>& t = m.surfaceTriangles[0];
  ASSERT_GT(t.size(), 18u * 1000);
  for (std::size_t v = 0; v < t.size(); v += 6 * 97)
    EXPECT_NEAR(m.getGridValue({t[v], t[v + 1], t[v + 2]}, 0, true), 0.5, 1e-3);
  const double area = Mesh(t).area();
  const std::string out = runPython(
      "import numpy as np\nfrom skimage.measure import marching_cubes, mesh_surface_area\n"
      "L = open('" + g.path("box.xplor").toStdString() + "').read().split('\\n')\n"
      "h = [int(L[4][8*i:8*i+8]) for i in range(9)]\n"
      "c = [float(L[5][12*i:12*i+12]) for i in range(6)]\n"
      "n = [h[2]-h[1]+1, h[5]-h[4]+1, h[8]-h[7]+1]\n"
      "vol = np.zeros(n); p = 8\n"
      "for k in range(n[2]):\n"
      "    s = []\n"
      "    while len(s) < n[0]*n[1]:\n"
      "        s += [float(L[p][12*q:12*q+12]) for q in range(len(L[p])//12)]; p += 1\n"
      "    vol[:, :, k] = np.array(s).reshape(n[1], n[0]).T; p += 1\n"
      "v, f, _, _ = marching_cubes(vol, 0.5, spacing=tuple(c[a]/h[3*a] for a in range(3)))\n"
      "print('AREA', mesh_surface_area(v, f))\n");
  const double ref = std::stod(out.substr(out.find("AREA") + 5));
  EXPECT_NEAR(area, ref, 0.02 * ref) << out;
}

}  // namespace
