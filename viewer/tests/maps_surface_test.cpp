// Iso-surfaces of the marching-cubes workers on closed-form fields: the
// tables, a sphere's area and volume converging as h^2, a closed surface of
// Euler characteristic 2 with outward normals, the same bytes for any
// number of workers, and the builds' guards (missing values, stale
// signals of a reset map).
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "maps/ThreadedMC.h"
#include "maps_fixture.h"
#include "viewer_test_support.h"

namespace {

TEST(MarchingCubesTables, CountsAndEdgesOfThePublishedTables) {
  int total = 0, hist[6] = {0, 0, 0, 0, 0, 0};
  const int edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  for (int c = 0; c < 256; ++c) {
    int n = 0, used = 0;
    while (n < 16 && ThreadedMC::TableDesTriangles[c][n] != -1) used |= 1 << ThreadedMC::TableDesTriangles[c][n++];
    ASSERT_EQ(n % 3, 0) << c;
    ++hist[n / 3];
    total += n / 3;
    int cut = 0;
    for (int e = 0; e < 12; ++e)
      if (((c >> edges[e][0]) & 1) != ((c >> edges[e][1]) & 1)) cut |= 1 << e;
    EXPECT_EQ(ThreadedMC::TableDesAretes[c], cut) << c;
    EXPECT_EQ(used, cut) << c;
  }
  EXPECT_EQ(total, 820);
  EXPECT_EQ(std::vector<int>(hist, hist + 6), (std::vector<int>{2, 16, 50, 80, 76, 32}));
  const int* r3 = ThreadedMC::TableDesTriangles[3];
  EXPECT_EQ(std::vector<int>(r3, r3 + 7), (std::vector<int>{1, 8, 3, 9, 8, 1, -1}));
  const int* r254 = ThreadedMC::TableDesTriangles[254];
  EXPECT_EQ(std::vector<int>(r254, r254 + 4), (std::vector<int>{0, 3, 8, -1}));
  // The script's checks pass and it derives the committed edge table.
  const std::string out = runPython("import runpy, sys\nsys.argv = ['x', '--check']\n"
                                    "try:\n    runpy.run_path('" + sourceFile("scripts/make_mc_tables.py").toStdString() +
                                    "', run_name='__main__')\nexcept SystemExit as e:\n    print('STATUS', e.code)\n");
  EXPECT_NE(out.find("edge table up to date"), std::string::npos) << out;
  EXPECT_NE(out.find("STATUS 0"), std::string::npos) << out;
}

// A field 4 - |r|^2 on a cube of edge 4 A centred on the origin: the
// surface at 4 - R^2 is the sphere of radius R.
std::unique_ptr<map3d> sphereField(int half) {
  return makeMap({4, 4, 4, 90, 90, 90}, {2 * half, 2 * half, 2 * half}, {-half, -half, -half}, {half, half, half},
                 [](const arma::fvec3& p) { return 4.0 - arma::dot(p, p); });
}

TEST(IsoSurfaces, SphereConvergesClosedAndOutward) {
  const double R = 1.234, pi = 3.141592653589793;
  double errArea[2], errVolume[2];
  for (int pass = 0; pass < 2; ++pass) {
    auto m = sphereField(pass == 0 ? 20 : 40);
    m->setThreadCount(3);
    m->buildSurface(0, float(4 - R * R));
    const std::vector<float>& t = m->surfaceTriangles[0];
    ASSERT_EQ(t.size() % 18, 0u);
    ASSERT_GT(t.size(), 18u * 100);
    const Mesh mesh(t);
    errArea[pass] = std::fabs(mesh.area() / (4 * pi * R * R) - 1);
    // Drawn in reverse for a level >= 0: the stored order turns inward.
    errVolume[pass] = std::fabs(-mesh.volume() / (4.0 / 3 * pi * R * R * R) - 1);
    // Vertices on the level, normals out, consistent winding.
    int inward = 0;
    for (std::size_t a = 0; a < t.size(); a += 18) {
      arma::vec3 p[3], n(arma::fill::zeros);
      for (int v = 0; v < 3; ++v) {
        p[v] = {t[a + 6 * v], t[a + 6 * v + 1], t[a + 6 * v + 2]};
        const arma::vec3 nv = {t[a + 6 * v + 3], t[a + 6 * v + 4], t[a + 6 * v + 5]};
        ASSERT_NEAR(arma::norm(p[v]), R, 0.02);
        ASSERT_GT(arma::dot(nv, p[v]), 0) << "normal inward at " << a;
        n += nv;
      }
      if (arma::dot(arma::cross(p[1] - p[0], p[2] - p[0]), n) < 0) ++inward;
    }
    EXPECT_EQ(inward, int(t.size() / 18));
    const auto e = mesh.edges();
    int bad = 0;
    for (const auto& kv : e) bad += kv.second != 2;
    EXPECT_EQ(bad, 0) << "edges not shared by exactly two triangles";
    EXPECT_EQ(long(mesh.points.size()) - long(e.size()) + long(mesh.faces.size()), 2) << "Euler characteristic";
  }
  EXPECT_LT(errArea[0], 0.02);
  EXPECT_LT(errVolume[0], 0.02);
  // Halving the step divides the errors by about four.
  EXPECT_GT(errArea[0] / errArea[1], 2.8);
  EXPECT_GT(errVolume[0] / errVolume[1], 2.8);
}

TEST(IsoSurfaces, SameBytesForAnyNumberOfWorkers) {
  auto m = sphereField(16);
  std::vector<float> first;
  for (int n : {1, 3, 8}) {
    m->setThreadCount(n);
    m->buildSurface(1, 2.5f);
    const std::vector<float>& t = m->surfaceTriangles[1];
    if (first.empty()) {
      first = t;
      ASSERT_FALSE(first.empty());
    } else {
      ASSERT_EQ(t.size(), first.size()) << n;
      EXPECT_EQ(std::memcmp(t.data(), first.data(), t.size() * sizeof(float)), 0) << n;
    }
  }
  // A level outside the values gives no triangle.
  m->buildSurface(0, 100.f);
  EXPECT_TRUE(m->surfaceTriangles[0].empty());
}

TEST(IsoSurfaces, WorkerCellsRowsAndNormals) {
  // One cell, corner 0 alone at the level: row 1, one triangle on edges 0,
  // 8 and 3, normals the negated gradient for a level >= 0.
  std::vector<float> v = {0, 1, 1, 1, 1, 1, 1, 1};  // i fastest: (0,0,0) is 0
  std::vector<float> g(24, 0.f);
  for (int p = 0; p < 8; ++p) g[std::size_t(3 * p)] = 2.f;
  arma::fmat33 F(arma::fill::eye);
  ThreadedMC w(&v, &g, 2, 4, {1, 1, 1}, {0, 0, 0}, F);
  w.isoLevel = 0.5f;
  w.xEnd = w.yEnd = w.zEnd = 1;
  w.start();
  w.wait();
  ASSERT_EQ(w.triangles.size(), 18u);
  const float expect[3][3] = {{0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.5f}};  // edges 0, 8, 3
  for (int k = 0; k < 3; ++k) {
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(w.triangles[std::size_t(6 * k + c)], expect[k][c]);
    EXPECT_FLOAT_EQ(w.triangles[std::size_t(6 * k + 3)], -2.f);
  }
  w.isoLevel = -0.5f;
  for (float& x : v) x -= 1;
  w.start();
  w.wait();
  ASSERT_EQ(w.triangles.size(), 18u);
  EXPECT_FLOAT_EQ(w.triangles[3], 2.f);
  // An empty range hands back nothing; so do cells all on one side.
  w.xEnd = 0;
  w.start();
  w.wait();
  EXPECT_TRUE(w.triangles.empty());
}

TEST(IsoSurfaces, NoBuildOnMissingValuesAndNoStaleJoin) {
  LogCatcher log;
  std::vector<float> shortValues(100, 1.f);  // 5 x 5 x 5 wanted
  map3d m("TOPO", "short", shortValues, {4, 4, 4}, {0, 0, 0}, {4, 4, 4}, {4, 4, 4, 90, 90, 90}, false);
  EXPECT_FALSE(m.complete());
  EXPECT_TRUE(m.gradients == nullptr || m.gradients->empty());
  m.buildSurface(0, 0.5f);
  EXPECT_TRUE(m.surfaceTriangles[0].empty());
  EXPECT_TRUE(log.contains("misses values"));

  // New values are refused while a build reads the old ones.
  auto busy = sphereField(12);
  busy->setThreadCount(2);
  busy->GetMapPolygones(0, 2.0f);
  EXPECT_FALSE(busy->replaceValues(std::vector<float>(busy->values.size(), 0.f)));
  busy->buildSurface(1, 2.0f);
  while (busy->surfaceBusy(0)) QCoreApplication::processEvents();
  EXPECT_TRUE(busy->replaceValues(std::vector<float>(busy->values.size(), 0.f)));
  EXPECT_EQ(busy->valMax, 0.0);

  // A reset while the workers' signals are queued: they are dropped.
  auto s = sphereField(12);
  s->setThreadCount(4);
  s->GetMapPolygones(0, 2.0f);
  for (ThreadedMC* w : s->mcWorkers[0]) w->wait();
  s->reset();
  QCoreApplication::processEvents();
  EXPECT_TRUE(s->surfaceTriangles[0].empty());
  EXPECT_EQ(s->workersDone[0], 0);
}

}  // namespace
