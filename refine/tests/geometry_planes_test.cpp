// Mean planes: the fit in Cartesian coordinates against numpy's weighted
// eigen-analysis in an oblique, elongated cell (where a fit to fractional
// coordinates tilts the normal), exact planes, the hydrogen weight, the
// listing, and the power-iteration eigen-solver.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "Lib/fortran_io.h"
#include "geometry/eigen3.h"
#include "geometry/geom_state.h"
#include "geometry/planes.h"
#include "geometry_fixture.h"

namespace zerna {
namespace {

using geomtest::GAtom;
using geomtest::GModel;
using geomtest::Session;

GModel oblique_ring() {
  GModel m;
  m.cell = "CELL 4.9 19.7 7.3 77.0 112.0 118.0 0.71073";
  m.atoms = {{"C1", "C", 0.10, 0.10, 0.20}, {"C2", "C", 0.32, 0.13, 0.28}, {"C3", "C", 0.41, 0.19, 0.33},
             {"C4", "C", 0.26, 0.23, 0.07}, {"C5", "C", 0.05, 0.19, -0.06}, {"H5", "H", -0.11, 0.21, -0.06}};
  return m;
}

TEST(GeometryPlanes, CartesianFitAgainstNumpy) {
  Session s;
  GModel m = oblique_ring();
  geomtest::load(s, m);
  ZernaState& st = s.st();
  Vec3 N{}, c{};
  std::vector<float> dev;
  ASSERT_TRUE(plancalc(GeomOut(st), {1, 2, 3, 4, 5, 6}, "55501", N, c, dev, "WRIT PLAN 6 1 C1 C2 C3 C4 C5 H5"));
  std::ostringstream py;
  py << "import sys; sys.path.insert(0, '" << geomtest::source_path("refine/tests") << "')\n"
     << "import numpy as np\nfrom geometry_model import Model\n"
     << "m = Model('" << s.path("geo_01.par") << "')\n"
     << "w = np.array([0.2 if a.chem == 'H' else 1.0 for a in m.atoms])\n"
     << "x = np.array([a.xyz for a in m.atoms])\n"
     << "c = (w[:, None] * x).sum(0) / w.sum()\n"
     << "d = (x - c) @ m.orth.T\n"
     << "M = (w[:, None]**2 * d).T @ d\n"
     << "val, vec = np.linalg.eigh(M)\n"
     << "n = vec[:, 0]\n"
     << "print(*c, *(d @ n), np.sqrt(np.mean((d @ n)**2)))\n"
     << "# the normal of a fit in fractional units, for contrast\n"
     << "df = x - c\n"
     << "vf = np.linalg.eigh((w[:, None]**2 * df).T @ df)[1][:, 0]\n"
     << "nf = np.linalg.solve(m.orth.T, vf); nf /= np.linalg.norm(nf)\n"
     << "print(np.degrees(np.arccos(abs(nf @ n))))\n";
  std::istringstream r(testsupport::run_python(py.str(), s.dir().path()));
  std::vector<double> v(3 + 6 + 1 + 1);
  for (double& x : v) ASSERT_TRUE(r >> x) << r.str();
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[k], v[static_cast<size_t>(k)], 1e-6);
  const double sign = dev[0] * v[3] < 0 ? -1.0 : 1.0;
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(sign * dev[static_cast<size_t>(k)], v[static_cast<size_t>(3 + k)], 2e-4) << k;
  EXPECT_GT(v[10], 1.0) << "the cell is oblique enough for a fractional fit to tilt the normal by over 1 degree";
  // N is a unit normal in reciprocal components: N^T G* N = 1.
  EXPECT_NEAR(zgeom::normeg(st.cellmodule.GRECIP, N), 1.0f, 1e-5);
  const std::string lst = s.listing();
  EXPECT_NE(lst.find("ANALYSIS of PLANE Formed by   6  ATOMS"), std::string::npos) << lst;
  std::ostringstream rms;
  rms << "rms deviation from mean plane:" << fio::fmt_f(v[9], 8, 5);
  EXPECT_NE(lst.find(rms.str()), std::string::npos) << lst;
  EXPECT_NE(lst.find("HYDROGEN ATOMS ARE GIVEN A WEIGHT OF 0.200"), std::string::npos);
}

// Three atoms, and four exactly coplanar ones in the oblique cell: zero
// deviations and a zero planarity index.
TEST(GeometryPlanes, ExactPlanes) {
  GModel m = oblique_ring();
  const GAtom &b = m.atoms[1], &c3 = m.atoms[2];  // C4 on the segment C2-C3
  m.atoms[3] = {"C4", "C", 0.5 * (b.x + c3.x), 0.5 * (b.y + c3.y), 0.5 * (b.z + c3.z)};
  Session s;
  geomtest::load(s, m);
  ZernaState& st = s.st();
  for (const std::vector<int>& atoms : {std::vector<int>{1, 2, 3}, std::vector<int>{1, 2, 3, 4}}) {
    Vec3 N{}, c{};
    std::vector<float> dev;
    ASSERT_TRUE(plancalc(GeomOut(st, nullptr), atoms, "", N, c, dev, ""));
    for (float d : dev) EXPECT_NEAR(d, 0.0f, 2e-5);
  }
  // The moment matrix of planmatr keeps its fractional form for its callers.
  Mat3 M{};
  Vec3 c{};
  std::vector<Vec3> d;
  float sumw = 0;
  ASSERT_TRUE(planmatr(st, {1, 2, 6}, "55501", 0.2f, {1, 1, 1}, M, c, d, sumw, ""));
  EXPECT_FLOAT_EQ(sumw, 2.2f);
  EXPECT_NEAR(c[0], (0.10 + 0.32 - 0.2 * 0.11) / 2.2, 1e-6);
  EXPECT_NEAR(M[0][0], d[0][0] * d[0][0] + d[1][0] * d[1][0] + 0.04f * d[2][0] * d[2][0], 1e-7);
  EXPECT_FALSE(planmatr(st, {1, 2, 99}, "", 0.2f, {1, 1, 1}, M, c, d, sumw, "WRIT PLAN 3 C1 C2 X"));
  EXPECT_NE(s.listing().find("Undefined atom in following line"), std::string::npos);
}

TEST(GeometryPlanes, PowerIterationEigenvalues) {
  // Eigenvalues 0.025, 0.02, 0.01 along rotated axes.
  const double c = std::cos(0.4), sn = std::sin(0.4);
  const double R[3][3] = {{c, -sn, 0}, {sn * 0.6, c * 0.6, 0.8}, {-sn * 0.8, -c * 0.8, 0.6}};
  const double l[3] = {0.025, 0.02, 0.01};
  Mat3 A{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0;
      for (int k = 0; k < 3; ++k) s += R[i][k] * l[k] * R[j][k];
      A[i][j] = static_cast<float>(s);
    }
  Vec3 e1{}, e2{}, e3{}, lambda{};
  ASSERT_TRUE(eigenvec(A, e1, e2, e3, lambda));
  EXPECT_NEAR(lambda[0], 0.025f, 1e-5);
  EXPECT_NEAR(lambda[1], 0.010f, 1e-5);
  EXPECT_NEAR(lambda[2], 0.020f, 1e-5);
  // Opposite eigenvalues of equal size: the iteration never settles and
  // stops at its round limit.
  const Mat3 B{{{1, 0, 0}, {0, -1, 0}, {0, 0, 0.5f}}};
  Vec3 x{};
  float lam = 0;
  EXPECT_FALSE(eigenval(B, x, lam));
}

}  // namespace
}  // namespace zerna

namespace zerna {
namespace {

// WRIT PLAN as typed: a plane of four atoms with two supplementary atoms,
// three supplementary atoms (a second plane and the angle between them),
// and the refusals.
TEST(GeometryPlanes, PlaneCommandWithSupplementaryAtoms) {
  Session s;
  GModel m = oblique_ring();
  m.atoms.push_back({"N6", "N", 0.30, 0.15, 0.60});
  m.atoms[6].nres = 2;
  geomtest::load(s, m);
  ASSERT_EQ(s.run({"WRIT PLAN 4 1 C1 C2 C3 C4 ### 2 N6 2 H5 1", "WRIT PLAN 3 1 C1 C2 C3 ###3 1 C4 C5 H5",
                   "WRIT PLAN 2 1 C1 C2", "WRIT PLAN 3 1 C1 C2 X9"}),
            "");
  const std::string lst = s.listing();
  EXPECT_NE(lst.find("Analyse Supplementary atoms: ### 2 N6 2 H5 1"), std::string::npos) << lst;
  EXPECT_NE(lst.find("Position of supplementary atoms vs plane1"), std::string::npos);
  EXPECT_EQ(testsupport::count_of(lst, " distance:"), 1 + 3) << "one pair, then three pairs";
  EXPECT_NE(lst.find("Angle  between the 2 Planes="), std::string::npos);
  EXPECT_NE(lst.find(" 3 atoms are needed at least"), std::string::npos);
  EXPECT_NE(lst.find("The atoms specification is incorrect"), std::string::npos);
}

}  // namespace
}  // namespace zerna
