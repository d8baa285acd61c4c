// Geometry behind the scene's lists: basin quads and their neighbour
// colours, gradient bundles on a numpy lattice of Gaussians, secondary
// structure of ideal poly-Ala chains built by numpy and written by gemmi,
// the cartoon's cross-sections and arrow heads, snapshot tiles.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <tuple>

#include "maps/map3d.h"
#include "molecule/Molecule.h"
#include "viewer/ViewerDrawGeometry.h"
#include "scene_fixtures.h"
#include "viewer_test_support.h"

using namespace drawgeom;

TEST(BasinGeometry, QuadsCloseEachRingButNotTheLastOfTheMiddleRing) {
  // Three rings of d points: 2d - 1 quads.
  for (int d : {1, 4, 7}) {
    const int n = 3 * d;
    ASSERT_EQ(basinQuadCount(n, d), 2 * d - 1);
    std::set<std::pair<int, int>> edges;
    for (int i = 0; i < basinQuadCount(n, d); ++i) {
      const auto c = basinQuadCorners(i, d);
      for (int k : c) ASSERT_TRUE(k >= 0 && k < n) << i;
      if (d == 1) continue;
      // P0, P3 on one ring, P1, P2 on the next.
      EXPECT_EQ(c[0] / d, c[3] / d);
      EXPECT_EQ(c[1] / d, c[2] / d);
      EXPECT_EQ(c[1] / d, c[0] / d + 1);
      edges.insert({c[0], c[3]});
    }
    // Every point of the first ring joins its successor, the last its first.
    if (d > 1) {
      for (int j = 0; j < d; ++j) EXPECT_TRUE(edges.count({j, (j + 1) % d})) << d << " " << j;
    }
  }
  EXPECT_EQ(basinQuadCount(5, 4), 0);
}

TEST(BasinGeometry, NeighbourTagOfATriangle) {
  struct Case {
    int x, y, z, own, fallback, want;
  } cases[] = {
      {9, 9, 7, 9, 3, 7},    // (own, own, 7)
      {9, 7, 9, 9, 3, 7},    // (own, 7, own)
      {7, 9, 9, 9, 3, 7},    // (7, own, own)
      {4, 7, 9, 9, 3, 7},    // the last tag neither empty nor own
      {-2, -2, -2, 9, 3, 3}, // fallback M - 1
      {-2, -2, -2, 9, -2, -2},  // largest tag -1: no colour
      {9, 9, 9, 9, 3, 9},
      {-2, -2, 5, 9, 3, 5},
      {9, 9, -2, 9, 3, 9},   // the empty tag is never preferred
      {-2, 9, -2, 9, 3, 9},
      {-7, -7, 2, 9, 3, -7},  // outside any colour list: the caller skips it
  };
  for (const Case& c : cases)
    EXPECT_EQ(neighbourTag(c.x, c.y, c.z, c.own, c.fallback), c.want)
        << c.x << " " << c.y << " " << c.z << " own " << c.own;
}

TEST(BasinGeometry, BasinNumbersNamedByLabels) {
  EXPECT_EQ(basinNumbersOfLabel("4"), QList<int>({4}));
  EXPECT_EQ(basinNumbersOfLabel("4-7"), QList<int>({4, 7}));
  EXPECT_EQ(basinNumbersOfLabel("12-"), QList<int>({12}));
  for (const char* bad : {"Cp 3", "", "-4", "4-7-8", "a4", "4 "})
    EXPECT_TRUE(basinNumbersOfLabel(bad).isEmpty()) << bad;
}

TEST(GradientBundles, CageToNucleusHoldsAnEighthOfTheFan) {
  QTemporaryDir dir;
  const double a = 2.5;
  auto map = latticeMap(dir.path(), a);
  ASSERT_TRUE(map->complete());
  const arma::fvec3 cage{float(a / 2), float(a / 2), float(a / 2)};
  const int L = 51;
  // A cage climbs the density.
  for (const arma::fvec3& nucleus : {arma::fvec3{0.f, 0.f, 0.f}, arma::fvec3{float(a), 0.f, float(a)}}) {
    const QList<GradientLine> bundle = primaryBundle(*map, cage, nucleus, 0.05f, L);
    // Each pole of the fan repeats one direction L times: count directions.
    std::set<std::tuple<float, float, float>> starts;
    for (const GradientLine& l : bundle)
      if (!l.points.isEmpty()) starts.insert({l.points[0](0), l.points[0](1), l.points[0](2)});
    const double eighth = ((L - 1) * L + 2) / 8.0;
    EXPECT_NEAR(starts.size(), eighth, 0.1 * eighth);
    for (const GradientLine& l : bundle) {
      ASSERT_FALSE(l.points.isEmpty());
      EXPECT_LT(arma::norm(l.points.last() - nucleus), 0.2f);
      EXPECT_LT(arma::norm(l.points.first() - cage), 0.2f);
    }
  }
  // A fan descending from a nucleus never reaches the cage's neighbours.
  EXPECT_TRUE(primaryBundle(*map, cage, arma::fvec3{0.f, 0.f, 0.f}, -0.05f, 8).isEmpty());
}

TEST(GradientBundles, LinesStopAtTheMapBorderAndOnFlatMaps) {
  QTemporaryDir dir;
  auto map = latticeMap(dir.path(), 2.5);
  // Starting outside: the first step leaves the volume, no point.
  const GradientLine out = traceGradientLine(*map, {-5.f, -5.f, -5.f}, {1.f, 0.f, 0.f}, 0.05f, 0.5f);
  EXPECT_TRUE(out.points.isEmpty());
  // Every emitted point lies in the map.
  for (const GradientLine& l : traceGradientFan(*map, {1.25f, 1.25f, 1.25f}, 0.05f, 6, 0.5f))
    for (const arma::fvec3& p : l.points) ASSERT_TRUE(map->is_inMapVolume(p));
}

namespace {

// An ideal poly-Ala chain (phi, psi, trans omega) built by numpy with
// standard backbone geometry and written by gemmi; prints gemmi's own phi
// and psi of residue 3.
std::string polyAla(const QString& path, double phi, double psi, int n) {
  return runPython(
      "import numpy as np, gemmi, math\n"
      "def place(a, b, c, bond, angle, tors):\n"
      "  bc = c - b; bc /= np.linalg.norm(bc)\n"
      "  nrm = np.cross(b - a, bc); nrm /= np.linalg.norm(nrm)\n"
      "  m = np.array([bc, np.cross(nrm, bc), nrm]).T\n"
      "  A, T = math.radians(angle), math.radians(tors)\n"
      "  d = np.array([-bond * math.cos(A), bond * math.sin(A) * math.cos(T), bond * math.sin(A) * math.sin(T)])\n"
      "  return c + m @ d\n"
      "phi, psi, n = " + std::to_string(phi) + ", " + std::to_string(psi) + ", " + std::to_string(n) + "\n"
      "N = [np.array([0.0, 1.458, 0.0])]; CA = [np.array([0.0, 0.0, 0.0])]\n"
      "C = [place(np.array([1.0, 1.8, 0.3]), N[0], CA[0], 1.525, 111.2, psi)]\n"
      "O = []; CB = []\n"
      "for i in range(n):\n"
      "  if i > 0:\n"
      "    N.append(place(N[i-1], CA[i-1], C[i-1], 1.329, 116.2, psi))\n"
      "    CA.append(place(CA[i-1], C[i-1], N[i], 1.458, 121.7, 180.0))\n"
      "    C.append(place(C[i-1], N[i], CA[i], 1.525, 111.2, phi))\n"
      "  O.append(place(N[i], CA[i], C[i], 1.231, 120.5, psi + 180.0))\n"
      "  CB.append(place(C[i], N[i], CA[i], 1.53, 110.5, -122.6))\n"
      "st = gemmi.Structure(); md = gemmi.Model('1'); ch = gemmi.Chain('A')\n"
      "for i in range(n):\n"
      "  r = gemmi.Residue(); r.name = 'ALA'; r.seqid = gemmi.SeqId(i + 1, ' ')\n"
      "  for name, el, p in (('N', 'N', N[i]), ('CA', 'C', CA[i]), ('C', 'C', C[i]), ('O', 'O', O[i]), ('CB', 'C', CB[i])):\n"
      "    at = gemmi.Atom(); at.name = name; at.element = gemmi.Element(el); at.pos = gemmi.Position(*p)\n"
      "    at.occ = 1.0; at.b_iso = 10.0; r.add_atom(at)\n"
      "  ch.add_residue(r)\n"
      "md.add_chain(ch); st.add_model(md); st.setup_entities()\n"
      "st.write_pdb('" + path.toStdString() + "')\n"
      "st = gemmi.read_structure('" + path.toStdString() + "'); c = st[0][0]\n"
      "f, s = gemmi.calculate_phi_psi(c[2], c[3], c[4])\n"
      "print(math.degrees(f), math.degrees(s))\n");
}

}  // namespace

TEST(SecondaryStructure, IdealHelixAndStrandAreAssignedAsBuilt) {
  struct Case {
    double phi, psi;
    SEC_STRUCT want;
  } cases[] = {{-57, -47, SEC_HELIX}, {-120, 130, SEC_SHEET}};
  const int n = 16;
  for (const Case& c : cases) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/ala.pdb";
    std::istringstream in(polyAla(path, c.phi, c.psi, n));
    double phi = 0, psi = 0;
    in >> phi >> psi;
    ASSERT_NEAR(phi, c.phi, 0.1);
    ASSERT_NEAR(psi, c.psi, 0.1);
    std::unique_ptr<Molecule> mol(Molecule::readPDB(path.toLatin1().constData()));
    ASSERT_TRUE(mol);
    ASSERT_EQ(mol->getNbAminoAcid(), n);
    const QList<QList<SsFrame>> frames = buildCartoonFrames(*mol, 10, 2.0, 1.5);
    // Residues 1 .. n - 3 have phi, psi and the i + 2 neighbour.
    for (int i = 1; i <= n - 3; ++i)
      EXPECT_EQ(mol->getAminoAcid(i)->getSecondaryStructure(), c.want) << c.phi << " residue " << i;
    // One chain, a key frame per inner residue, 10 frames between them.
    ASSERT_EQ(frames.size(), 1);
    EXPECT_NEAR(frames[0].size(), (n - 3) * 10 + 1, 1);
    for (int m = 0; m < n - 2 && m * 10 < frames[0].size(); ++m) {
      const qglviewer::Vec p = frames[0][m * 10].position();
      const arma::fvec3 ca = mol->getAminoAcid(m + 1)->getAlphaCarbon()->getCoords();
      EXPECT_LT(arma::norm(arma::fvec3{float(p.x), float(p.y), float(p.z)} - ca), 1e-3) << m;
    }
    // The tube stays along the C-alpha trace.
    CartoonStyle style{{0.1f, 0.4f, 0.2f, 0.4f}, {0.1f, 1.2f, 0.5f, 0.4f}, {Qt::white, Qt::blue, Qt::red, Qt::green}, 10};
    const QList<CartoonTube> tubes = buildCartoonTubes(frames, style);
    ASSERT_EQ(tubes.size(), 1);
    for (const arma::vec3& p : tubes[0].points) {
      double best = 1e9;
      for (int r = 1; r + 2 < n; ++r) {
        const arma::vec3 a = arma::conv_to<arma::vec>::from(mol->getAminoAcid(r)->getAlphaCarbon()->getCoords());
        const arma::vec3 b = arma::conv_to<arma::vec>::from(mol->getAminoAcid(r + 1)->getAlphaCarbon()->getCoords());
        const double t = std::clamp(arma::dot(p - a, b - a) / arma::dot(b - a, b - a), 0.0, 1.0);
        best = std::min(best, arma::norm(p - a - t * (b - a)));
      }
      ASSERT_LT(best, 2.2);
    }
  }
}

TEST(Cartoon, EllipseSpansItsRadiiWithOutwardNormals) {
  const EllipseForm e(0.4f, 1.2f);
  double xmax = 0, ymax = 0;
  for (int j = 0; j < Form::kPoints; ++j) {
    const arma::vec3& p = e.points[std::size_t(j)];
    const arma::vec3& n = e.normals[std::size_t(j)];
    xmax = std::max(xmax, std::fabs(p(0)));
    ymax = std::max(ymax, std::fabs(p(1)));
    EXPECT_NEAR(p(0) * p(0) / 1.44 + p(1) * p(1) / 0.16, 1.0, 1e-6) << j;
    EXPECT_NEAR(arma::norm(n), 1.0, 1e-6);
    // Normal along the gradient of the ellipse's equation.
    const arma::vec3 g = arma::normalise(arma::vec3{p(0) / 1.44, p(1) / 0.16, 0.0});
    EXPECT_GT(arma::dot(n, g), 1 - 1e-6) << j;
  }
  EXPECT_NEAR(2 * xmax, 2.4, 1e-6);
  EXPECT_NEAR(2 * ymax, 0.8, 1e-6);
  // Counter-clockwise from +X.
  for (int j = 0; j < Form::kPoints; ++j) {
    const arma::vec3 &p = e.points[std::size_t(j)], &q = e.points[std::size_t((j + 1) % 12)];
    EXPECT_GT(p(0) * q(1) - p(1) * q(0), 0) << j;
  }
}

TEST(Cartoon, SheetArrowHeadsNarrowOverHalfAStep) {
  // Frames along x; ring width along the frames' X axis.
  auto chain = [](const QList<SEC_STRUCT>& kinds) {
    QList<SsFrame> frames;
    for (int k = 0; k < kinds.size(); ++k) {
      SsFrame f;
      f.setPosition(qglviewer::Vec(k, 0, 0));
      f.ss = kinds[k];
      frames << f;
    }
    return frames;
  };
  auto widths = [](const CartoonTube& t) {
    QList<double> w;
    for (std::size_t r = 0; r < t.points.size() / 12; ++r) w << arma::norm(t.points[12 * r] - t.points[12 * r + 6]) / 2;
    return w;
  };
  CartoonStyle style{{0.1f, 0.4f, 0.2f, 0.4f}, {0.1f, 1.2f, 0.5f, 0.4f}, {Qt::white, Qt::blue, Qt::red, Qt::green}, 10};
  QList<SEC_STRUCT> kinds;
  for (int k = 0; k < 12; ++k) kinds << SEC_SHEET;
  for (int k = 0; k < 6; ++k) kinds << SEC_NONE;
  const QList<double> w = widths(buildCartoonTubes({chain(kinds)}, style)[0]);
  const double head[5] = {2.5, 2.0, 1.5, 1.0, 0.5};
  for (int k = 0; k < 7; ++k) EXPECT_NEAR(w[k], 0.5, 1e-6) << k;
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(w[7 + k], head[k] * 0.5, 1e-6) << k;
  EXPECT_NEAR(w[12], 0.1, 1e-6);
  // Smoothing 1: no head; smoothing 2: one frame at half the width.
  style.smoothing = 1;
  EXPECT_NEAR(widths(buildCartoonTubes({chain(kinds)}, style)[0])[11], 0.5, 1e-6);
  style.smoothing = 2;
  const QList<double> w2 = widths(buildCartoonTubes({chain(kinds)}, style)[0]);
  EXPECT_NEAR(w2[10], 0.5, 1e-6);
  EXPECT_NEAR(w2[11], 0.25, 1e-6);
  // A sheet reaching the chain's end has no head.
  kinds = QList<SEC_STRUCT>();
  for (int k = 0; k < 8; ++k) kinds << SEC_SHEET;
  style.smoothing = 10;
  for (double x : widths(buildCartoonTubes({chain(kinds)}, style)[0])) EXPECT_NEAR(x, 0.5, 1e-6);
}

TEST(Snapshot, TilesCoverTheWindow) {
  struct Case {
    int W, H, w, h, nx, ny;
  } cases[] = {{800, 600, 266, 200, 4, 3}, {801, 601, 267, 200, 3, 4}, {900, 300, 300, 100, 3, 3}};
  for (const Case& c : cases) {
    const SnapshotTiles t = snapshotTiles(c.W, c.H);
    EXPECT_EQ(t.w, c.w);
    EXPECT_EQ(t.h, c.h);
    EXPECT_EQ(t.nx, c.nx);
    EXPECT_EQ(t.ny, c.ny);
    EXPECT_GE(t.nx * t.w, c.W);
    EXPECT_GE(t.ny * t.h, c.H);
  }
}
