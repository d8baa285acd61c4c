// Rigid-bond quantities: mean-square displacements along every bond of
// L-alanine and the perpendicular covariances against numpy on Cartesian
// tensors (U_cart = M N U N M^T), identical and isotropic tensors, and a
// symmetry image on hexagonal axes.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <regex>
#include <sstream>

#include "geometry/connectivity.h"
#include "geometry/rigid_bond.h"
#include "geometry_fixture.h"
#include "sfloops_fixture.h"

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
  m.cards = {" X, Y, Z", " X-Y, X, Z", " -Y, X-Y, Z", " -X, -Y, Z", " -X+Y, -X, Z", " Y, -X+Y, Z"};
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

// Oxalic acid on the inversion centre of P2_1/c (hand-made, anisotropic C
// and O). With `screw`, O1 is given at its 2_1 image (-x, 1/2+y, 1/2-z,
// the tensor turned with it): the same crystal, whose C1-O1 bond then
// reaches O1 under the code 54502.
GModel oxalic(bool screw) {
  GModel m;
  m.cell = "CELL 6.4 6.1 5.9 90.0 103.0 90.0 0.71073";
  m.cards = {" X, Y, Z", " -X, 1/2+Y, 1/2-Z"};
  m.centro = true;
  m.equiv = screw ? "54502 55551 55502" : "55551";
  m.atoms = {{"C1", "C", 0.11692, 0.04057, 0.02945},
             {"O1", "O", 0.16469, 0.20304, 0.14739},
             {"O2", "O", 0.27618, -0.05357, -0.03889},
             {"H2", "H", 0.23774, 0.06730, -0.14707}};
  m.atoms[0].uline = "UANI 0.02460 0.01484 0.02681 0.00483 0.00901 0.00499";
  m.atoms[1].uline = "UANI 0.01316 0.01338 0.02077 0.00105 0.00032 -0.00327";
  m.atoms[2].uline = "UANI 0.03237 0.02745 0.02017 0.01375 0.00992 -0.00096";
  m.atoms[3].uline = "UISO 0.025";
  if (screw) {
    GAtom& o = m.atoms[1];
    o.x = -o.x;
    o.y += 0.5;
    o.z = 0.5 - o.z;
    o.uline = "UANI 0.01316 0.01338 0.02077 -0.00105 0.00032 0.00327";
  }
  return m;
}

// The C1 rows of the all-bonds tables of WRIT RIGB (partner -> the numbers
// after the labels) in a listing, from the given header on.
std::map<std::string, std::vector<double>> rigid_rows(const std::string& lst, const std::string& title) {
  std::map<std::string, std::vector<double>> out;
  const size_t from = lst.find(title);
  if (from == std::string::npos) return out;
  const std::string part = lst.substr(from, lst.find("rms Rigid", from) - from);
  const std::regex row(R"(1 MOL C1 +& +1 MOL (\w+)((?: +-?[0-9.]+)+))");
  for (auto it = std::sregex_iterator(part.begin(), part.end(), row); it != std::sregex_iterator(); ++it) {
    std::istringstream w((*it)[2].str());
    for (double v; w >> v;) out[(*it)[1]].push_back(v);
  }
  return out;
}

// The all-bonds rigid-bond tables take a partner that the asymmetric unit
// holds at a symmetry image at that image (its position and its turned
// tensor), as the pair form with SYM does: along the bond, not along the
// vector to the asymmetric-unit atom.
TEST(GeometryRigid, AllBondsTablesTakeThePartnerAtItsImage) {
  const std::string data = ZERNA_DATA_DIR;
  std::string hkl;
  {
    sftest::LoopDir sim;
    ASSERT_EQ(sim.model(geomtest::model_text(oxalic(false))), "");
    ZernaState& st = sim.st();
    st.options.NREFMODE = 2;
    sim.reflection_sphere(10, 0.6f);
    ASSERT_GT(st.data.nobs, 300);
    l_loof(st);
    std::mt19937 gen(5);
    std::normal_distribution<double> g(0.0, 1.0);
    std::ostringstream h;
    for (const Reflection& r : st.data.refl) {
      const double sigma = 0.01 * r.ycalc + 0.5;
      h << static_cast<int>(r.h) << " " << static_cast<int>(r.k) << " " << static_cast<int>(r.l) << " "
        << r.ycalc + sigma * g(gen) << " " << sigma << "\n";
    }
    hkl = h.str();
  }
  std::map<std::string, std::vector<double>> before[2], after[2], perp[2];
  for (int screw = 0; screw < 2; ++screw) {
    cmdtest::TempDir d;
    d.write("oxa_01.par", geomtest::model_text(oxalic(screw == 1)));
    d.write("oxa.hkl", hkl);
    d.write("run.inp", "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data + "/WAVEF\nFILE ANOM " + data +
                           "/asf_Kissel.dat\nFILE PARA oxa_01.par\nWRIT RIGB\nHKLI I\nFILE DATA oxa.hkl\n"
                           "SELE SCA XYZ UIJ NOH\nREFI LS 1\nWRIT RIGB\nWRIT RIGU\nEXIT\n");
    const testsupport::RunResult r = testsupport::run_zerna(d, "run.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string lst = d.slurp("zerna.out");
    const size_t refined = lst.find("Applying : REFI LS");
    ASSERT_NE(refined, std::string::npos);
    before[screw] = rigid_rows(lst.substr(0, refined), "ANALYSIS OF RIGID BOND VALUES");
    after[screw] = rigid_rows(lst.substr(refined), "ANALYSIS OF RIGID BOND VALUES");
    perp[screw] = rigid_rows(lst.substr(refined), "ANALYSIS OF RIGID VALUES perp to BOND");
  }
  // numpy along each bond of the unrefined model: z1, z2 of C1-O1 and C1-O2.
  std::ostringstream rows;
  rows << "1 2 55501 1 0 0\n1 3 55501 1 0 0\n";
  cmdtest::TempDir t;
  t.write("a.par", geomtest::model_text(oxalic(false)));
  std::istringstream n(testsupport::run_python(numpy_script((t.path() / "a.par").string(), rows.str()), t.path()));
  for (const char* partner : {"O1", "O2"}) {
    double z1, z2, C, E, q, o;
    ASSERT_TRUE(n >> z1 >> z2 >> C >> E >> q >> o) << n.str();
    for (int screw = 0; screw < 2; ++screw) {
      const std::vector<double>& v = before[screw][partner];
      ASSERT_EQ(v.size(), 3u) << partner << " screw " << screw;
      EXPECT_NEAR(v[0], z1, 6e-5) << partner << " screw " << screw;
      EXPECT_NEAR(v[1], z2, 6e-5) << partner << " screw " << screw;
      EXPECT_NEAR(v[2], z1 - z2, 6e-6) << partner << " screw " << screw;
    }
  }
  // After the refinement both descriptions list the same values and
  // uncertainties (the screw turns the covariances of O1 with its tensor).
  for (const auto* t2 : {&after, &perp}) {
    const auto& a = (*t2)[0];
    const auto& b = (*t2)[1];
    ASSERT_EQ(a.size(), 3u) << "O1, O2 and C1 across the inversion centre";
    ASSERT_EQ(b.size(), 3u);
    for (const auto& [partner, va] : a) {
      const std::vector<double>& vb = b.at(partner);
      ASSERT_EQ(va.size(), vb.size()) << partner;
      ASSERT_GE(va.size(), 5u) << partner;
      for (size_t k = 0; k < va.size(); ++k)
        EXPECT_NEAR(vb[k], va[k], 2e-5 + 2e-3 * std::fabs(va[k])) << partner << " column " << k;
    }
  }
}

// With O1 first and given at its 2_1 image, the C1-O1 bond is held on C1's
// list as O1 under 54502, from a higher-numbered atom; with 55502 among the
// codes as well, O1's list holds the same bond as C1 under 55502. Either
// way the all-bonds table lists every bond of the molecule once (C1-O1,
// C1-O2, C1-C1 across the inversion centre), with the differences of the
// molecule as first given, and the rms over the three.
TEST(GeometryRigid, AllBondsTableListsImageBondsOnce) {
  GModel m = oxalic(true);
  std::swap(m.atoms[0], m.atoms[1]);
  cmdtest::TempDir t;
  t.write("a.par", geomtest::model_text(oxalic(false)));
  std::istringstream n(testsupport::run_python(
      numpy_script((t.path() / "a.par").string(), "1 2 55501 1 0 0\n1 3 55501 1 0 0\n"), t.path()));
  std::map<std::string, double> want;  // C1 minus partner
  for (const char* partner : {"O1", "O2"}) {
    double z1, z2, C, E, q, o;
    ASSERT_TRUE(n >> z1 >> z2 >> C >> E >> q >> o) << n.str();
    want[partner] = z1 - z2;
  }
  want["C1"] = 0.0;
  const double rms = std::sqrt((want["O1"] * want["O1"] + want["O2"] * want["O2"]) / 3.0);
  const std::string data = ZERNA_DATA_DIR;
  for (const char* equiv : {"54502 55551", "54502 55551 55502"}) {
    m.equiv = equiv;
    cmdtest::TempDir d;
    d.write("oxa_01.par", geomtest::model_text(m));
    d.write("run.inp", "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data + "/WAVEF\nFILE ANOM " + data +
                           "/asf_Kissel.dat\nFILE PARA oxa_01.par\nWRIT RIGB\nEXIT\n");
    const testsupport::RunResult r = testsupport::run_zerna(d, "run.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string lst = d.slurp("zerna.out");
    const size_t from = lst.find("ANALYSIS OF RIGID BOND VALUES");
    ASSERT_NE(from, std::string::npos) << lst;
    const size_t to = lst.find("rms Rigid", from);
    ASSERT_NE(to, std::string::npos);
    const std::string part = lst.substr(from, to - from);
    const std::regex row(R"(1 MOL (\w+) +& +1 MOL (\w+) +(-?[0-9.]+) +(-?[0-9.]+) +(-?[0-9.]+))");
    std::map<std::string, int> seen;
    for (auto it = std::sregex_iterator(part.begin(), part.end(), row); it != std::sregex_iterator(); ++it) {
      const std::string a = (*it)[1], b = (*it)[2];
      ASSERT_TRUE(a == "C1" || b == "C1") << it->str();
      const std::string partner = a == "C1" ? b : a;
      ASSERT_EQ(want.count(partner), 1u) << it->str();
      ++seen[partner];
      const double dz2 = std::stod((*it)[5]) * (a == "C1" ? 1.0 : -1.0);
      EXPECT_NEAR(dz2, want[partner], 1.1e-5) << equiv << ": " << it->str();
    }
    for (const auto& [partner, v] : want) EXPECT_EQ(seen[partner], 1) << equiv << ": C1-" << partner << "\n" << part;
    std::istringstream rl(lst.substr(to + 30));
    double got = -1;
    ASSERT_TRUE(rl >> got) << lst.substr(to, 60);
    EXPECT_NEAR(got, rms, 1.1e-5) << equiv;
  }
}

}  // namespace
}  // namespace zerna
