// Rigid-bond quantities: mean-square displacements along every bond of
// L-alanine and the perpendicular covariances against numpy on Cartesian
// tensors (U_cart = M N U N M^T), identical and isotropic tensors, and a
// symmetry image on hexagonal axes.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "geometry/connectivity.h"
#include "geometry/rigid_bond.h"
#include "geometry_fixture.h"

namespace zerna {
namespace {

using geomtest::GAtom;
using geomtest::GModel;
using geomtest::Session;

// Numpy's values for the pairs (i, j, code): z1 z2 and, given the returned
// perpendicular direction p1 (projection vector), C and E.
std::string numpy_script(const std::string& par, const std::string& rows) {
  std::ostringstream py;
  py << "import sys; sys.path.insert(0, '" << geomtest::source_path("refine/tests") << "')\n"
     << "import numpy as np\nfrom geometry_model import Model\n"
     << "m = Model('" << par << "')\n"
     << "M = m.orth; N = np.diag([m.cell.reciprocal().a, m.cell.reciprocal().b, m.cell.reciprocal().c])\n"
     << "def U(a):\n"
     << "    u = a.uani if a.uani else [a.uiso]*3 + [0]*3\n"
     << "    return np.array([[u[0],u[3],u[4]],[u[3],u[1],u[5]],[u[4],u[5],u[2]]])\n"
     << "for line in '''" << rows << "'''.split('\\n'):\n"
     << "    if not line.strip(): continue\n"
     << "    w = line.split(); i, j, code = int(w[0]), int(w[1]), w[2]\n"
     << "    p1 = np.array([float(v) for v in w[3:6]])\n"
     << "    ai, aj = m.atoms[i-1], m.atoms[j-1]\n"
     << "    R, t = m.operator(code)\n"
     << "    Rc = M @ R @ np.linalg.inv(M)\n"
     << "    Ui = M @ N @ U(ai) @ N @ M.T\n"
     << "    Uj = Rc @ (M @ N @ U(aj) @ N @ M.T) @ Rc.T\n"
     << "    n = M @ (ai.xyz - (R @ aj.xyz + t)); n /= np.linalg.norm(n)\n"
     << "    q = np.linalg.inv(M).T @ (p1 / np.diag(N)); \n"
     << "    print(n @ Ui @ n, n @ Uj @ n, n @ Ui @ q, n @ Uj @ q, np.linalg.norm(q), abs(n @ q))\n";
  return py.str();
}

TEST(GeometryRigid, LAlanineBondsAgainstNumpy) {
  Session s;
  s.dir().write("m_01.par", testsupport::test_data_text("l-alanine.par"));
  ASSERT_EQ(s.run({"FILE PARA m_01.par"}), "");
  ZernaState& st = s.st();
  const Connectivity& c = molec(st);
  std::ostringstream rows;
  struct Got {
    float z1, z2, C, E;
  };
  std::vector<Got> got;
  for (int i = 1; i <= st.params.NATOM; ++i)
    for (int k = 0; k < c.nbonds[static_cast<size_t>(i - 1)]; ++k) {
      const int j = c.equiv[static_cast<size_t>(c.bond[static_cast<size_t>(i - 1)][static_cast<size_t>(k)] - 1)];
      if (j <= i || st.params.ATOME[static_cast<size_t>(i - 1)].UTYPE != 2 ||
          st.params.ATOME[static_cast<size_t>(j - 1)].UTYPE != 2)
        continue;
      float dz2, z1, z2, A, B, C, D, E, F;
      Vec3 l{}, p1{}, p2{};
      Mat3 Tt{};
      rigidb(st, i, j, dz2, z1, z2, l, Tt, "");
      EXPECT_FLOAT_EQ(dz2, z1 - z2);
      rigid_uij(st, i, j, A, B, C, D, E, F, l, p1, p2, "");
      EXPECT_FLOAT_EQ(A, C - E);
      got.push_back({z1, z2, C, E});
      rows << i << " " << j << " 55501 " << p1[0] << " " << p1[1] << " " << p1[2] << "\n";
    }
  ASSERT_EQ(got.size(), 5u) << "bonds between the anisotropic C, N, O atoms";
  std::istringstream r(testsupport::run_python(numpy_script(s.path("m_01.par"), rows.str()), s.dir().path()));
  for (const Got& g : got) {
    double z1, z2, C, E, qn, ortho;
    ASSERT_TRUE(r >> z1 >> z2 >> C >> E >> qn >> ortho) << r.str();
    EXPECT_NEAR(g.z1, z1, 2e-6);
    EXPECT_NEAR(g.z2, z2, 2e-6);
    EXPECT_NEAR(g.C, C, 2e-6);
    EXPECT_NEAR(g.E, E, 2e-6);
    EXPECT_NEAR(qn, 1.0, 1e-5) << "the perpendicular direction is a unit vector";
    EXPECT_LT(ortho, 1e-5) << "and perpendicular to the bond";
  }
}

// Identical tensors give no difference; isotropic tensors (in crystal axes
// of a monoclinic cell) give their u along every direction and no
// covariance with the perpendicular directions.
TEST(GeometryRigid, IdenticalAndIsotropicTensors) {
  GModel m;
  m.cell = "CELL 6.0 7.0 8.0 90.0 104.0 90.0 0.71073";
  // Isotropic u in crystal axes: U^ij = u G*_ij / (a*_i a*_j); for this
  // cell only U13 is off the diagonal.
  const double beta = 104.0 * M_PI / 180.0;
  const double u13 = -std::cos(beta);  // cos(beta*) = -cos(beta)
  auto iso = [&](double u) {
    std::ostringstream l;
    l << "UANI " << u << " " << u << " " << u << " 0.0 " << u * u13 << " 0.0";
    return l.str();
  };
  m.atoms = {{"C1", "C", 0.1, 0.2, 0.3}, {"C2", "C", 0.25, 0.31, 0.39}, {"C3", "C", 0.12, 0.38, 0.24}};
  m.atoms[0].uline = iso(0.011);
  m.atoms[1].uline = iso(0.017);
  m.atoms[2].uline = "UANI 0.02 0.013 0.011 0.004 0.001 -0.002";
  Session s;
  geomtest::load(s, m);
  ZernaState& st = s.st();
  float dz2, z1, z2, A, B, C, D, E, F;
  Vec3 l{}, p1{}, p2{};
  Mat3 Tt{};
  rigidb(st, 1, 2, dz2, z1, z2, l, Tt, "");
  EXPECT_NEAR(z1, 0.011f, 1e-6);
  EXPECT_NEAR(z2, 0.017f, 1e-6);
  rigid_uij(st, 1, 2, A, B, C, D, E, F, l, p1, p2, "");
  for (float v : {C, D, E, F}) EXPECT_NEAR(v, 0.0f, 1e-7);
  rigidb(st, 3, 3, dz2, z1, z2, l, Tt, "65501");
  EXPECT_NEAR(dz2, 0.0f, 1e-8) << "an atom and its translated copy";
  rigid_uij(st, 1, 2, A, B, C, D, E, F, l, p1, p2, "");
  rigid_uij(st, 1, 1, A, B, C, D, E, F, l, p1, p2, "");
  EXPECT_EQ(A, 0.0f) << "coincident atoms";
}

// On hexagonal axes the image of a tensor under x-y, x, z is the rotated
// Cartesian tensor: an isotropic tensor stays isotropic.
TEST(GeometryRigid, SymmetryImageOnHexagonalAxes) {
  GModel m;
  m.cell = "CELL 5.0 5.0 7.0 90.0 90.0 120.0 0.71073";
  m.cards = {" X, Y, Z", " X-Y, X, Z"};
  m.atoms = {{"C1", "C", 0.1, 0.2, 0.3}, {"C2", "C", 0.27, 0.05, 0.31}};
  m.atoms[0].uline = "UANI 0.012 0.015 0.018 0.004 -0.002 0.003";
  m.atoms[1].uline = "UANI 0.020 0.011 0.014 0.003 0.001 -0.004";
  Session s;
  geomtest::load(s, m);
  ZernaState& st = s.st();
  float dz2, z1, z2, A, B, C, D, E, F;
  Vec3 l{}, p1{}, p2{};
  Mat3 Tt{};
  rigidb(st, 1, 2, dz2, z1, z2, l, Tt, "55502");
  rigid_uij(st, 1, 2, A, B, C, D, E, F, l, p1, p2, "55502");
  std::ostringstream rows;
  rows << "1 2 55502 " << p1[0] << " " << p1[1] << " " << p1[2] << "\n";
  std::istringstream r(testsupport::run_python(numpy_script(s.path("geo_01.par"), rows.str()), s.dir().path()));
  double nz1, nz2, nC, nE, qn, ortho;
  ASSERT_TRUE(r >> nz1 >> nz2 >> nC >> nE >> qn >> ortho) << r.str();
  EXPECT_NEAR(z1, nz1, 2e-6);
  EXPECT_NEAR(z2, nz2, 2e-6);
  EXPECT_NEAR(E, nE, 2e-6);
}

}  // namespace
}  // namespace zerna
