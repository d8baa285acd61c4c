// Mean planes: the fit in Cartesian coordinates against numpy's weighted
// eigen-analysis in an oblique, elongated cell (where a fit to fractional
// coordinates tilts the normal), exact planes, the hydrogen weight, the
// listing, the eigen-solver, and planes through the built Zerna on the
// urea mirror and on L-alanine.
#include <gtest/gtest.h>

#include <algorithm>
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

// The symmetric eigen-solver on matrices R diag(l) R': distinct, repeated
// and indefinite spectra, with eigenvectors along (1,1,1) and at right
// angles to it (the directions a start vector of (1,1,1) never finds).
TEST(GeometryPlanes, JacobiEigenSystems) {
  auto build = [](const double R[3][3], const double l[3]) {
    Mat3 A{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double s = 0;
        for (int k = 0; k < 3; ++k) s += R[i][k] * l[k] * R[j][k];
        A[i][j] = static_cast<float>(s);
      }
    return A;
  };
  const double c = std::cos(0.4), sn = std::sin(0.4);
  const double Rg[3][3] = {{c, -sn, 0}, {sn * 0.6, c * 0.6, 0.8}, {-sn * 0.8, -c * 0.8, 0.6}};
  // Columns (1,-1,0)/sqrt2, (1,1,-2)/sqrt6, (1,1,1)/sqrt3.
  const double a = 1 / std::sqrt(2.0), b = 1 / std::sqrt(6.0), t = 1 / std::sqrt(3.0);
  const double Rd[3][3] = {{a, b, t}, {-a, b, t}, {0, -2 * b, t}};
  struct Case {
    const double (*R)[3];
    double l[3];
  };
  for (const Case& k : {Case{Rg, {0.025, 0.02, 0.01}}, Case{Rd, {0.03, 0.01, 0.02}}, Case{Rd, {0.0, 0.0, 0.05}},
                        Case{Rd, {0.04, 0.01, 0.04}}, Case{Rg, {-0.017, 0.126, 0.064}}, Case{Rd, {0.02, 0.02, 0.02}}}) {
    const Mat3 A = build(k.R, k.l);
    Vec3 e1{}, e2{}, e3{}, lambda{};
    ASSERT_TRUE(eigenvec(A, e1, e2, e3, lambda));
    const double lmax = std::max({k.l[0], k.l[1], k.l[2]}), lmin = std::min({k.l[0], k.l[1], k.l[2]});
    EXPECT_NEAR(lambda[0], lmax, 1e-7);
    EXPECT_NEAR(lambda[1], lmin, 1e-7);
    EXPECT_NEAR(lambda[2], k.l[0] + k.l[1] + k.l[2] - lmax - lmin, 1e-7);
    // A e = lambda e for orthonormal e1, e2, e3.
    const Vec3* e[3] = {&e1, &e2, &e3};
    for (int p = 0; p < 3; ++p) {
      for (int i = 0; i < 3; ++i) {
        double ae = 0;
        for (int j = 0; j < 3; ++j) ae += A[i][j] * (*e[p])[j];
        EXPECT_NEAR(ae, lambda[p] * (*e[p])[i], 1e-7) << p;
      }
      for (int q = 0; q < 3; ++q) {
        double d = 0;
        for (int i = 0; i < 3; ++i) d += (*e[p])[i] * (*e[q])[i];
        EXPECT_NEAR(d, p == q ? 1.0 : 0.0, 1e-6);
      }
    }
  }
  // The dominant eigenvalue: undefined direction for opposite eigenvalues of
  // one size, else the vector scaled to a unit sum of magnitudes.
  const Mat3 B{{{1, 0, 0}, {0, -1, 0}, {0, 0, 0.5f}}};
  Vec3 x{};
  float lam = 0;
  EXPECT_FALSE(eigenval(B, x, lam));
  const Mat3 C{{{0.5f, 0, 0}, {0, -2, 0}, {0, 0, 1}}};
  ASSERT_TRUE(eigenval(C, x, lam));
  EXPECT_FLOAT_EQ(lam, 2.0f);
  EXPECT_FLOAT_EQ(std::fabs(x[1]), 1.0f);
}

// WRIT PLAN through the built Zerna on the urea molecule, whose atoms lie on
// the mirror y = x + 1/2 (exactly coplanar, with a normal at right angles to
// (1,1,1)), and on a puckered L-alanine plane, against numpy's weighted
// fit in Cartesian space.
TEST(GeometryPlanes, MirrorAndGenericPlanesThroughZerna) {
  testsupport::TempDir d;
  d.write("u_01.par", testsupport::test_data_text("urea.par"));
  d.write("a_01.par", testsupport::test_data_text("l-alanine.par"));
  d.write("u.inp", "FILE PARA u_01.par\nWRIT PLAN 4 1 O C N H1\nWRIT PLAN 4 1 N H1 H2 C\nEXIT\n");
  d.write("a.inp", "FILE PARA a_01.par\nWRIT PLAN 5 1 C3 O1 O2 N1 H4\nEXIT\n");
  struct Job {
    const char* inp;
    const char* par;
    std::vector<std::vector<std::string>> planes;
  };
  for (const Job& job : {Job{"u.inp", "u_01.par", {{"O", "C", "N", "H1"}, {"N", "H1", "H2", "C"}}},
                         Job{"a.inp", "a_01.par", {{"C3", "O1", "O2", "N1", "H4"}}}}) {
    const testsupport::RunResult r = testsupport::run_zerna(d, job.inp);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string lst = d.slurp("zerna.out");
    size_t at = 0;
    for (const auto& names : job.planes) {
      std::ostringstream py;
      py << "import sys; sys.path.insert(0, '" << geomtest::source_path("refine/tests") << "')\n"
         << "import numpy as np\nfrom geometry_model import Model\n"
         << "m = Model('" << d.str() << job.par << "')\n"
         << "by = {a.name: a for a in m.atoms}\nat = [by[n] for n in " << "['" << names[0];
      for (size_t k = 1; k < names.size(); ++k) py << "', '" << names[k];
      py << "']]\n"
         << "w = np.array([0.2 if a.chem == 'H' else 1.0 for a in at])\n"
         << "x = np.array([a.xyz for a in at])\n"
         << "c = (w[:, None] * x).sum(0) / w.sum()\n"
         << "dc = (x - c) @ m.orth.T\n"
         << "n = np.linalg.eigh((w[:, None]**2 * dc).T @ dc)[1][:, 0]\n"
         << "print(*(dc @ n))\n";
      std::istringstream ref(testsupport::run_python(py.str(), d.path()));
      at = lst.find("Algebric Distance of ATOMs to plane", at);
      ASSERT_NE(at, std::string::npos) << lst;
      std::istringstream got(lst.substr(lst.find('\n', at) + 1));
      double sign = 0;
      for (const std::string& n : names) {
        double want = 0, dev = 0;
        std::string num, res, name;
        ASSERT_TRUE(ref >> want) << ref.str();
        ASSERT_TRUE(got >> num >> res >> name >> dev);
        EXPECT_EQ(name, n);
        if (sign == 0 && std::fabs(want) > 1e-3) sign = dev * want < 0 ? -1.0 : 1.0;
        EXPECT_NEAR((sign == 0 ? 1.0 : sign) * dev, want, 2e-5) << n;
      }
      ++at;
    }
  }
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

// Atoms on a line define no plane: WRIT PLAN warns and lists no normal or
// equation, for three atoms in line in an oblique cell, one atom given
// twice, and three atoms 0.5 degree from linear; 2 degrees from linear
// still give the plane of the three (normal along c in a cubic cell).
TEST(GeometryPlanes, AtomsInLineDefineNoPlane) {
  struct Case {
    const char* cell;
    double bend;  // degrees from linear of the angle at the middle atom
    const char* command;
    bool defined;
  };
  const char* oblique = "CELL 5.1 6.3 7.2 80.0 95.0 100.0 0.71073";
  const char* cubic = "CELL 10.0 10.0 10.0 90.0 90.0 90.0 0.71073";
  for (const Case& c : {Case{oblique, 0.0, "WRIT PLAN 3 1 C1 N2 C3", false},
                        Case{oblique, 0.0, "WRIT PLAN 3 1 C1 C3 C1", false},
                        Case{cubic, 0.5, "WRIT PLAN 3 1 C1 N2 C3", false},
                        Case{cubic, 2.0, "WRIT PLAN 3 1 C1 N2 C3", true}}) {
    GModel m;
    m.cell = c.cell;
    const double t = c.bend / 57.29577951308232;
    if (c.bend == 0.0)
      m.atoms = {{"C1", "C", 0.10, 0.20, 0.30}, {"N2", "N", 0.25, 0.30, 0.42}, {"C3", "C", 0.40, 0.40, 0.54}};
    else
      m.atoms = {{"C1", "C", 0.10, 0.20, 0.30},
                 {"N2", "N", 0.22, 0.20, 0.30},
                 {"C3", "C", 0.22 + 0.12 * std::cos(t), 0.20 + 0.12 * std::sin(t), 0.30}};
    testsupport::TempDir d;
    d.write("p_01.par", geomtest::model_text(m));
    d.write("p.inp", std::string("FILE PARA p_01.par\n") + c.command + "\nEXIT\n");
    const testsupport::RunResult r = testsupport::run_zerna(d, "p.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string lst = d.slurp("zerna.out");
    ASSERT_NE(lst.find("ANALYSIS of PLANE Formed by   3  ATOMS"), std::string::npos) << lst;
    EXPECT_EQ(lst.find("the atoms lie on a line") != std::string::npos, !c.defined) << c.command << " " << c.bend;
    EXPECT_EQ(lst.find("Equation Of Plane") != std::string::npos, c.defined) << c.command << " " << c.bend;
    EXPECT_EQ(lst.find("rms deviation from mean plane") != std::string::npos, c.defined) << c.command;
    if (c.defined) {
      const size_t at = lst.find("Vector Normal to plane in (a*,b*,c*) basis:");
      ASSERT_NE(at, std::string::npos);
      std::istringstream n(lst.substr(at + 43));
      double n1, n2, n3;
      ASSERT_TRUE(n >> n1 >> n2 >> n3);
      EXPECT_NEAR(n1, 0.0, 1e-4);
      EXPECT_NEAR(n2, 0.0, 1e-4);
      EXPECT_NEAR(std::fabs(n3), 10.0, 1e-4);
    }
  }
}

// The smallest root and the planarity index of WRIT PLAN against numpy's
// eigenvalues of the same weighted Cartesian moments, p = sqrt(27 det / t^3),
// for a carboxyl group some 1e-4 A from flat (moments of several square
// angstroms) and for three atoms, which are exactly coplanar.
TEST(GeometryPlanes, SmallestRootAndPlanarityIndexThroughZerna) {
  GModel m;
  m.cell = "CELL 8.0 11.0 9.5 90.0 105.0 90.0 0.71073";
  m.atoms = {{"C1", "C", 0.223904, 0.260582, 0.140849},
             {"C2", "C", 0.129800, 0.146828, 0.079054},
             {"O1", "O", -0.022060, 0.149737, -0.015278},
             {"O2", "O", 0.194489, 0.047617, 0.116379}};
  testsupport::TempDir d;
  d.write("p_01.par", geomtest::model_text(m));
  struct Case {
    const char* command;
    const char* names;  // python list of the plane's atoms
    bool flat;
  };
  const Case cases[] = {{"WRIT PLAN 4 1 C1 C2 O1 O2", "['C1', 'C2', 'O1', 'O2']", false},
                        {"WRIT PLAN 3 1 C1 C2 O1", "['C1', 'C2', 'O1']", true},
                        {"WRIT PLAN 3 1 O2 O1 C1", "['O2', 'O1', 'C1']", true}};
  for (const Case& c : cases) {
    d.write("p.inp", std::string("FILE PARA p_01.par\n") + c.command + "\nEXIT\n");
    const testsupport::RunResult r = testsupport::run_zerna(d, "p.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string lst = d.slurp("zerna.out");
    std::ostringstream py;
    py << "import sys; sys.path.insert(0, '" << geomtest::source_path("refine/tests") << "')\n"
       << "import numpy as np\nfrom geometry_model import Model\n"
       << "m = Model('" << d.str() << "p_01.par')\n"
       << "by = {a.name: a for a in m.atoms}\n"
       << "x = np.array([by[n].xyz for n in " << c.names << "])\n"
       << "dc = (x - x.mean(0)) @ m.orth.T\n"
       << "A = dc.T @ dc\n"
       << "l = np.clip(np.linalg.eigvalsh(A), 0, None)\n"
       << "print(*np.sqrt(l), np.sqrt(27 * np.prod(l) / np.trace(A)**3))\n";
    std::istringstream ref(testsupport::run_python(py.str(), d.path()));
    double want[4];
    for (double& v : want) ASSERT_TRUE(ref >> v) << ref.str();
    const size_t at = lst.find("L1 L2 L3 = SQRT(Matrix_Eigenvalues) :");
    const size_t pat = lst.find("p = L1*L2*L3/<L>**3=");
    ASSERT_NE(at, std::string::npos) << lst;
    ASSERT_NE(pat, std::string::npos) << lst;
    std::istringstream roots(lst.substr(at + 37)), pind(lst.substr(pat + 20));
    double got[4];
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(roots >> got[k]) << lst.substr(at, 80);
    ASSERT_TRUE(pind >> got[3]) << lst.substr(pat, 40);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1.1e-5) << c.command << " L" << k + 1;
    EXPECT_NEAR(got[3], want[3], 2e-6 + 0.02 * want[3]) << c.command << " p";
    if (c.flat) {
      EXPECT_EQ(got[0], 0.0) << c.command;
      EXPECT_LT(got[3], 1e-7) << c.command;
    } else {
      EXPECT_GT(want[0], 5e-5) << "the four atoms are not quite flat";
    }
  }
}

}  // namespace
}  // namespace zerna
