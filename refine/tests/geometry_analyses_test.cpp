// The molecular analyses: chiral volumes of L-alanine's C1 against numpy's
// triple products, d-orbital populations against numpy's eigh of the
// published coefficient table, dipole moments of a charged pair by hand
// and of atomic dipoles on the frames of moved atoms, and the contact
// search (point symmetry, bond exclusions, the EQUIV proposal, R centring,
// long code lists, the identity between independent molecules).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "Lib/fortran_io.h"
#include "geometry/dorbitals.h"
#include "geometry_fixture.h"

namespace zerna {
namespace {

using geomtest::GAtom;
using geomtest::GModel;
using geomtest::Session;

TEST(GeometryAnalyses, ChiralVolumesOfC1AgainstTripleProducts) {
  Session s;
  s.dir().write("m_01.par", testsupport::test_data_text("l-alanine.par"));
  ASSERT_EQ(s.run({"FILE PARA m_01.par", "WRIT CHIV", "WRIT CHIV C1 1 N1 1 C3 1 C2 1", "WRIT CHIV C1 1 C3 1 N1 1 C2 1",
                   "WRIT CHIV C1 C2 C3"}),
            "");
  const std::string lst = s.listing();
  std::ostringstream py;
  py << "import sys, itertools; sys.path.insert(0, '" << geomtest::source_path("refine/tests") << "')\n"
     << "import numpy as np\nfrom geometry_model import Model\n"
     << "m = Model('" << s.path("m_01.par") << "')\n"
     << "x = {a.name: m.cart(a.xyz) for a in m.atoms}\n"
     << "for a, b, c in itertools.combinations(['N1', 'C3', 'C2', 'H4'], 3):\n"
     << "    u, v, w = x[a] - x['C1'], x[b] - x['C1'], x[c] - x['C1']\n"
     << "    print(a, b, c, np.dot(u, np.cross(v, w)))\n";
  std::istringstream ref(testsupport::run_python(py.str(), s.dir().path()));
  std::string a, b, c;
  double v = 0;
  int rows = 0;
  while (ref >> a >> b >> c >> v) {
    std::smatch m;
    const std::regex re("ALA     C1    1     " + a + R"( +1 +)" + b + R"( +1 +)" + c + R"( +1 +(\S+) +(\S+) +(\S+))");
    ASSERT_TRUE(std::regex_search(lst, m, re)) << a << b << c << "\n" << lst;
    EXPECT_NEAR(std::stod(m[1]), v, 1e-4);
    ++rows;
  }
  EXPECT_EQ(rows, 4) << "C1 has four partners";
  // Exchanging two outer atoms changes the sign only.
  std::smatch m1, m2;
  ASSERT_TRUE(std::regex_search(lst, m1, std::regex(R"(ALA     C1    1     N1    1     C3    1     C2    1 +(\S+)\n)")));
  ASSERT_TRUE(std::regex_search(lst, m2, std::regex(R"(ALA     C1    1     C3    1     N1    1     C2    1 +(\S+)\n)")));
  EXPECT_EQ(std::stod(m1[1]), -std::stod(m2[1]));
  EXPECT_NE(lst.find("Cannot read 4 atoms in line"), std::string::npos);
}

// A cobalt atom with quadrupole and hexadecapole populations (and an
// oxygen, which is not analysed): every population of the listing and the
// eigenvalues against numpy on the coefficient table.
TEST(GeometryAnalyses, DOrbitalsAgainstNumpy) {
  const std::string pops =
      "6.8 0.0 0.0 0.0 0.0 0.11 -0.07 0.05 0.09 -0.12\n"
      "0.0 0.0 0.0 0.0 0.0 0.0 0.0\n"
      "0.21 0.08 -0.06 0.13 -0.04 0.07 -0.11 0.15 0.03\n";
  const std::string par = std::string("CELL 8.0 9.0 10.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X, Y, Z\nSCALE 1 1.0\n") +
                          "FMULT 1.0\nKAPPA 1\n 1.00 1.00\nATOMS 3\n"
                          "ATOM 1 CO1 MOL 1 0.1 0.2 0.3 0.5 1 Co\nZX O1 O2 HEX K1\nUISO 0.02\n" + pops +
                          "ATOM 2 O1 MOL 1 0.3 0.2 0.3 1.0 1 O\nZX CO1 O2 HEX K1\nUISO 0.02\n" + pops +
                          "ATOM 3 O2 MOL 1 0.1 0.4 0.3 1.0 1 O\nZX CO1 O1 HEX K1\nUISO 0.02\n" + pops + "STOP\n";
  Session s;
  s.dir().write("co_01.par", par);
  ASSERT_EQ(s.run({"FILE PARA co_01.par", "WRIT DORB"}), "");
  const std::string lst = s.listing();
  EXPECT_NE(lst.find("number of atoms analyzed:    1"), std::string::npos);
  EXPECT_EQ(lst.find("WARNING WRIT DORB"), std::string::npos);
  ASSERT_EQ(s.run({"WRIT DORB CO1 1"}), "");
  EXPECT_NE(s.listing().find("!!! WARNING WRIT DORB: no multipolar atom of chemical type CO1"), std::string::npos);
  std::ostringstream py;
  py << "import numpy as np\n"
     << "v = [float(t) for t in '''" << pops << "'''.split()]\n"
     << "pv = v[0]; p = v\n"  // Pval, P00, dipoles, quadrupoles at 5..9, octupoles 10..16, hexadecapoles 17..25
     << "P20,P21p,P21m,P22p,P22m = p[5:10]\nP40,P41p,P41m,P42p,P42m,P43p,P43m,P44p,P44m = p[17:26]\n"
     << "d = [0.2*pv+1.04*P20+1.40*P40, 0.2*pv+0.52*P20+0.943*P22p-0.931*P40+1.11*P42p,\n"
     << "     0.2*pv+0.52*P20-0.943*P22p-0.931*P40-1.11*P42p, 0.2*pv-1.04*P20+0.233*P40+1.57*P44p,\n"
     << "     0.2*pv-1.04*P20+0.233*P40-1.57*P44p]\n"
     << "o = {(0,1):1.09*P21p+3.68*P41p, (0,2):1.09*P21m+3.68*P41m, (0,3):-2.18*P22p+1.92*P42p,\n"
     << "     (0,4):-2.18*P22m+1.92*P42m, (1,2):1.89*P22m+2.22*P42m, (1,3):1.88*P21p-1.06*P41p+2.10*P43p,\n"
     << "     (1,4):1.88*P21m-1.06*P41m-2.10*P43m, (2,3):-1.88*P21m+1.06*P41m-2.10*P43m,\n"
     << "     (2,4):1.88*P21p-1.06*P41p-2.10*P43p, (3,4):3.14*P44m}\n"
     << "D = np.diag(d)\nfor (i, j), x in o.items(): D[i, j] = D[j, i] = 0.5 * x\n"
     << "print(*np.diag(D), *[o[k] for k in sorted(o)], *np.linalg.eigvalsh(D))\n";
  std::istringstream ref(testsupport::run_python(py.str(), s.dir().path()));
  std::vector<double> r;
  for (double x; ref >> x;) r.push_back(x);
  ASSERT_EQ(r.size(), 20u);
  const char* labels[15] = {"Pz2         = ", "Pxz         = ", "Pyz         = ", "Px2-y2      = ", "Pxy         = ",
                            "Pz2/xz      = ", "Pz2/yz      = ", "Pz2/x2-y2   = ", "Pz2/xy      = ", "Pxz/yz      = ",
                            "Pxz/x2-y2   = ", "Pxz/xy      = ", "Pyz/x2-y2   = ", "Pyz/xy      = ", "Px2-y2/xy   = "};
  // The file's populations are the ones analysed (occupancy 0.5 undone).
  for (int k = 0; k < 15; ++k) {
    const size_t at = lst.find(labels[k]);
    ASSERT_NE(at, std::string::npos) << labels[k];
    EXPECT_NEAR(std::stod(lst.substr(at + 14, 6)), r[static_cast<size_t>(k)], 6e-4) << labels[k];
  }
  std::vector<double> ev;
  const size_t block = lst.find(" atom      eigenvalue  eigenvector ");
  std::istringstream in(lst.substr(block));
  std::string l;
  std::getline(in, l);
  for (int k = 0; k < 5 && std::getline(in, l); ++k) ev.push_back(std::stod(l.substr(14, 6)));
  std::sort(ev.begin(), ev.end());
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(ev[static_cast<size_t>(k)], r[static_cast<size_t>(15 + k)], 6e-4);
  // Pval 6 and nothing else: 1.2 on every orbital.
  std::vector<float> a = {1.2f, 0, 0, 0, 0, 0, 1.2f, 0, 0, 0, 0, 0, 1.2f, 0, 0, 0, 0, 0, 1.2f, 0, 0, 0, 0, 0, 1.2f};
  std::vector<float> d, v;
  int nrot = 0;
  EXPECT_TRUE(jacobi77(a, 5, 5, d, v, nrot));
  EXPECT_EQ(nrot, 0);
  for (float x : d) EXPECT_FLOAT_EQ(x, 1.2f);
}

// One electron in a hybrid of two d orbitals: its multipoles from numpy's
// projection of the orbital density on the density-normalised harmonics
// (integral of |d_lm| 2), and WRIT DORB must give back the half electron on
// each orbital, the cross term 1 and the eigenvalues 1, 0, 0, 0, 0. The
// xz + yz hybrid needs the P22-, P42- terms; every case needs the cross
// terms halved in the matrix; the xz, yz hybrids with x2-y2 and xy the
// P21, P41 and P43 terms with their signs. The harmonics are those of the
// angular table: P41+- 1.3383 times density normalisation, P43- of the
// sign of -y(3x2-y2)z.
TEST(GeometryAnalyses, DOrbitalsOfOneElectronInAHybrid) {
  struct Case {
    const char* orbitals;  // numpy expressions of the two orbitals
    const char* diag1;
    const char* diag2;
    const char* cross;
  };
  const Case cases[] = {{"3*Z**2-1, X**2-Y**2", "Pz2         = ", "Px2-y2      = ", "Pz2/x2-y2   = "},
                        {"3*Z**2-1, X*Y", "Pz2         = ", "Pxy         = ", "Pz2/xy      = "},
                        {"X*Z, Y*Z", "Pxz         = ", "Pyz         = ", "Pxz/yz      = "},
                        {"X*Z, X*Y", "Pxz         = ", "Pxy         = ", "Pxz/xy      = "},
                        {"Y*Z, X**2-Y**2", "Pyz         = ", "Px2-y2      = ", "Pyz/x2-y2   = "},
                        {"X*Z, X**2-Y**2", "Pxz         = ", "Px2-y2      = ", "Pxz/x2-y2   = "},
                        {"Y*Z, X*Y", "Pyz         = ", "Pxy         = ", "Pyz/xy      = "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orbitals);
    std::ostringstream py;
    py << "import numpy as np\n"
       << "u, w = np.polynomial.legendre.leggauss(96)\nph = np.arange(192) * np.pi / 96\n"
       << "CT, PH = np.meshgrid(u, ph, indexing='ij')\nW = np.outer(w, np.full(192, np.pi / 96)).ravel()\n"
       << "ST = np.sqrt(1 - CT**2)\nX, Y, Z = (ST*np.cos(PH)).ravel(), (ST*np.sin(PH)).ravel(), CT.ravel()\n"
       << "a, b = " << c.orbitals << "\n"
       << "a = a / np.sqrt((a*a*W).sum()); b = b / np.sqrt((b*b*W).sum())\n"
       << "rho = (a + b)**2 / 2\n"
       << "q = [3*Z**2-1, X*Z, Y*Z, X**2-Y**2, X*Y]\n"
       << "h = [35*Z**4-30*Z**2+3, X*Z*(7*Z**2-3), Y*Z*(7*Z**2-3), (X**2-Y**2)*(7*Z**2-1), X*Y*(7*Z**2-1),\n"
       << "     X*(X**2-3*Y**2)*Z, -Y*(3*X**2-Y**2)*Z, X**4-6*X**2*Y**2+Y**4, X*Y*(X**2-Y**2)]\n"
       << "d = [np.ones_like(X) / (4*np.pi)] + [2*f / (abs(f)*W).sum() for f in q + h]\n"
       << "d[7] *= 1.3383; d[8] *= 1.3383\n"  // the angular table's sizes and signs
       << "M = np.array(d).T * np.sqrt(W)[:, None]\n"
       << "p = np.linalg.lstsq(M, rho*np.sqrt(W), rcond=None)[0]\n"
       << "print(' '.join('%.6f' % x for x in p))\n";
    Session s;
    std::istringstream ref(testsupport::run_python(py.str(), s.dir().path()));
    std::vector<double> p;
    for (double x; ref >> x;) p.push_back(x);
    ASSERT_EQ(p.size(), 15u);
    std::ostringstream pops;
    pops << p[0] << " 0.0 0.0 0.0 0.0";
    for (int k = 1; k <= 5; ++k) pops << ' ' << p[static_cast<size_t>(k)];
    pops << "\n0.0 0.0 0.0 0.0 0.0 0.0 0.0\n";
    for (int k = 6; k < 15; ++k) pops << ' ' << p[static_cast<size_t>(k)];
    pops << '\n';
    const std::string par = std::string("CELL 8.0 9.0 10.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X, Y, Z\nSCALE 1 1.0\n") +
                            "FMULT 1.0\nKAPPA 1\n 1.00 1.00\nATOMS 3\n"
                            "ATOM 1 NI1 MOL 1 0.1 0.2 0.3 1.0 1 Ni\nZX O1 O2 HEX K1\nUISO 0.02\n" + pops.str() +
                            "ATOM 2 O1 MOL 1 0.3 0.2 0.3 1.0 1 O\nZX NI1 O2 SPH K1\nUISO 0.02\n6.0 0.0\n"
                            "ATOM 3 O2 MOL 1 0.1 0.4 0.3 1.0 1 O\nZX NI1 O1 SPH K1\nUISO 0.02\n6.0 0.0\nSTOP\n";
    s.dir().write("ni_01.par", par);
    ASSERT_EQ(s.run({"FILE PARA ni_01.par", "WRIT DORB"}), "");
    const std::string lst = s.listing();
    const size_t head = lst.find("ORBITAL POPULATIONS for");
    ASSERT_NE(head, std::string::npos) << lst;
    auto value = [&](const char* label) {
      const size_t at = lst.find(label, head);
      return at == std::string::npos ? 99.0 : std::stod(lst.substr(at + 14, 6));
    };
    EXPECT_NEAR(value(c.diag1), 0.5, 3e-3);
    EXPECT_NEAR(value(c.diag2), 0.5, 3e-3);
    EXPECT_NEAR(value(c.cross), 1.0, 6e-3);
    for (const char* other : {"Pz2/xz      = ", "Pz2/yz      = ", "Pz2/x2-y2   = ", "Pz2/xy      = ", "Pxz/yz      = ",
                              "Pxz/x2-y2   = ", "Pxz/xy      = ", "Pyz/x2-y2   = ", "Pyz/xy      = ",
                              "Px2-y2/xy   = "}) {
      if (std::string(other) == c.cross) continue;
      EXPECT_NEAR(value(other), 0.0, 3e-3) << other;
    }
    std::vector<double> ev;
    std::istringstream in(lst.substr(lst.find(" atom      eigenvalue  eigenvector ")));
    std::string l;
    std::getline(in, l);
    for (int k = 0; k < 5 && std::getline(in, l); ++k) ev.push_back(std::stod(l.substr(14, 6)));
    std::sort(ev.begin(), ev.end());
    ASSERT_EQ(ev.size(), 5u);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(ev[static_cast<size_t>(k)], 0.0, 6e-3);
    EXPECT_NEAR(ev[4], 1.0, 6e-3);
  }
}

// O(-0.5) and H(+0.5) 1 A apart along a: 0.5 e A = 2.40 D from the charges,
// the same about both origins for this neutral pair.
TEST(GeometryAnalyses, DipoleOfAChargedPairByHand) {
  GModel m;
  m.atoms = {{"O1", "O", 0.40, 0.5, 0.5}, {"H1", "H", 0.50, 0.5, 0.5}};
  std::string par = geomtest::model_text(m);
  par.replace(par.find("1.0 0.0\n"), 8, "6.5 0.0\n");  // O: one half electron more
  par.replace(par.rfind("1.0 0.0\n"), 8, "0.5 0.0\n");  // H: one half less
  Session s;
  s.dir().write("geo_01.par", par);
  const std::string data = ZERNA_DATA_DIR;
  ASSERT_EQ(s.run({"FILE TABL " + data + "/zerna.tab", "FILE WAVE " + data + "/WAVEF", "FILE PARA geo_01.par", "WRIT DIPO"}), "");
  const std::string lst = s.listing();
  EXPECT_NE(lst.find("total charge of molecule (or fragment)       0.0000"), std::string::npos) << lst;
  EXPECT_EQ(testsupport::count_of(lst, " atomic charges [eA]       0.500"), 1);
  EXPECT_EQ(testsupport::count_of(lst, " atomic charges [eA]        0.500"), 1);
  EXPECT_NE(lst.find(" atomic charges  [D]         2.40"), std::string::npos);
  // Along +a: from the negative oxygen to the positive hydrogen.
  EXPECT_NE(lst.find("      0.5000      0.0000      0.0000 eA  "), std::string::npos);
  ASSERT_EQ(s.run({"WRIT DIPO ZON 5"}), "");
  EXPECT_NE(s.listing().find("No atom selected for dipole calculation"), std::string::npos);
}

// The weights the sums take (occupancy over site multiplicity) are listed
// with their fractions: a half and a quarter atom weigh 0.75, not "1.".
TEST(GeometryAnalyses, DipoleListsTheSumOfFractionalWeights) {
  GModel m;
  m.atoms = {{"O1", "O", 0.40, 0.5, 0.5, 0.5}, {"H1", "H", 0.50, 0.5, 0.5, 0.25}};
  Session s;
  s.dir().write("geo_01.par", geomtest::model_text(m));
  const std::string data = ZERNA_DATA_DIR;
  ASSERT_EQ(s.run({"FILE TABL " + data + "/zerna.tab", "FILE WAVE " + data + "/WAVEF", "FILE PARA geo_01.par", "WRIT DIPO"}), "");
  const std::string lst = s.listing();
  std::smatch w;
  ASSERT_TRUE(std::regex_search(lst, w, std::regex(R"(Sum  of Weights OCC/MULT of atoms : *(\S+))"))) << lst;
  EXPECT_NEAR(std::stod(w[1]), 0.75, 1e-4) << w[0];
}

// The atomic dipoles follow the atoms: after MOVE has moved an axis atom,
// WRIT DIPO in the same run gives what a fresh run on the model then
// written gives, and what its populations, kappa' and the dipole Slater
// functions of the atomic table give by hand on frames built from its
// coordinates.
const char* kDipoleModel = R"(CELL 8.0 9.0 10.0 90.0 90.0 90.0 0.71073
SYMM 1 P
 X, Y, Z
SCALE 1 1.0
FMULT 1.0
KAPPA 3
 1.00 0.95
 1.00 1.10
 1.00 0.90
ATOMS 3
ATOM 1 O1 MOL 1 0.10 0.20 0.30 1.0 1 O
ZX H1 C1 DIP K1
UISO 0.02
6.2 0.0 0.05 -0.03 0.08
ATOM 2 H1 MOL 1 0.21 0.22 0.31 1.0 1 H
ZX O1 C1 DIP K2
UISO 0.03
0.8 0.0 0.0 0.0 0.12
ATOM 3 C1 MOL 1 0.12 0.35 0.28 1.0 1 C
ZX O1 H1 DIP K3
UISO 0.02
4.0 0.0 0.02 0.01 -0.04
STOP
)";

// The orthogonal components of the atomic dipoles about the centre of mass.
std::vector<double> atomic_dipoles(const std::string& lst) {
  std::smatch m;
  const std::regex re(R"(  atomic dipoles contribution \[eA\] \n +(\S+) +(\S+) +(\S+)\n)");
  if (!std::regex_search(lst, m, re)) return {};
  return {std::stod(m[1]), std::stod(m[2]), std::stod(m[3])};
}

TEST(GeometryAnalyses, DipolesAfterMovedAxisAtomsAreThoseOfTheModelWritten) {
  testsupport::TempDir d;
  const std::string data = ZERNA_DATA_DIR;
  const std::string tables = "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data + "/WAVEF\n";
  d.write("mol_01.par", kDipoleModel);
  d.write("zerna.inp", tables + "FILE PARA mol_01.par\nMOVE H1 1 X 0.03\nMOVE C1 1 Z 0.04\nWRIT DIPO\n" +
                           "WRIT PARA moved.par\nEXIT\n");
  testsupport::RunResult r = testsupport::run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<double> same_run = atomic_dipoles(d.slurp("zerna.out"));
  ASSERT_EQ(same_run.size(), 3u) << d.slurp("zerna.out");

  d.write("fresh.inp", tables + "FILE PARA moved.par\nWRIT DIPO\nEXIT\n");
  r = testsupport::run_zerna(d, "fresh.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::vector<double> fresh = atomic_dipoles(d.slurp("zerna.out"));
  ASSERT_EQ(fresh.size(), 3u) << d.slurp("zerna.out");

  std::ostringstream py;
  py << "import numpy as np\n"
     << "tab, el = {}, None\n"
     << "for l in open('" << data << "/zerna.tab'):\n"
     << "    w = l.split()\n"
     << "    if w[:1] == ['CHEM']: el = w[1]\n"
     << "    if w[:2] == ['DIPO', 'SLAT']: tab[el] = (int(w[2]), float(w[3]))\n"
     << "lines = [l.split('!')[0].split() for l in open('" << d.str() << "moved.par')]\n"
     << "lines = [w for w in lines if w]\n"
     << "cell = [float(v) for v in next(w for w in lines if w[0] == 'CELL')[1:4]]\n"
     << "k = next(i for i, w in enumerate(lines) if w[0] == 'KAPPA')\n"
     << "kp = [float(lines[k + 1 + j][1]) for j in range(int(lines[k][1]))]\n"
     << "atoms = {}\n"
     << "for i, w in enumerate(lines):\n"
     << "    if w[0] != 'ATOM': continue\n"
     << "    ax = lines[i + 1]\n"
     << "    atoms[w[2]] = dict(x=np.array([float(v) for v in w[5:8]]) * cell, el=w[10], ax=ax[1:3],\n"
     << "                       set=int(ax[4][1:]), p=[float(v) for v in lines[i + 3][2:5]])\n"
     << "A = np.zeros(3)\n"
     << "for a in atoms.values():\n"
     << "    z = atoms[a['ax'][0]]['x'] - a['x']; z /= np.linalg.norm(z)\n"
     << "    x = atoms[a['ax'][1]]['x'] - a['x']; x -= (x @ z) * z; x /= np.linalg.norm(x)\n"
     << "    y = np.cross(z, x)\n"
     << "    n, zeta = tab[a['el']]\n"
     << "    s = 2.5417 * (n + 3) * 4 / (3 * kp[a['set'] - 1] * zeta)\n"
     << "    A -= s / 4.803 * (a['p'][0] * x + a['p'][1] * y + a['p'][2] * z)\n"
     << "print(*A)\n";
  std::istringstream ref(testsupport::run_python(py.str(), d.str()));
  std::vector<double> hand(3);
  ASSERT_TRUE(ref >> hand[0] >> hand[1] >> hand[2]) << ref.str();
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(same_run[k], hand[k], 2e-4) << k;
    EXPECT_NEAR(same_run[k], fresh[k], 2e-4) << k;
  }
}

// Urea: each atom on a special position meets its own image ("Point
// Symmetry"); C-N to the other half of the molecule is a BOND whose code is
// proposed for EQUIV. With SYM 55501 no 1-2, 1-3 or 1-4 pair is a contact.
TEST(GeometryAnalyses, ContactsOfUrea) {
  Session s;
  s.dir().write("u_01.par", testsupport::test_data_text("urea.par"));
  ASSERT_EQ(s.run({"FILE PARA u_01.par", "WRIT CONT"}), "");
  std::string lst = s.listing();
  EXPECT_NE(lst.find("Point Symmetry"), std::string::npos);
  // The mirror and the two-fold axis of the site put N on one site: the
  // bond is listed once, under the first of the two codes met.
  std::smatch bond;
  ASSERT_TRUE(std::regex_search(lst, bond, std::regex(R"(CONTACT +1 C +URE & +1 N +URE +1\.33\d+ .*(56503|55506) .*BOND)"))) << lst;
  EXPECT_EQ(testsupport::count_of(lst, " N     URE  1.33"), 1) << lst;
  const size_t eq = lst.find("Symmetry equivalent positions to add in molecular .par file:    EQUIV ");
  ASSERT_NE(eq, std::string::npos);
  EXPECT_NE(lst.substr(eq, lst.find('\n', eq) - eq).find(bond[1].str()), std::string::npos);
  // Every contact once: no row repeats.
  std::set<std::string> rows;
  std::istringstream in(lst);
  for (std::string l; std::getline(in, l);)
    if (l.rfind("CONTACT", 0) == 0) {
      EXPECT_TRUE(rows.insert(l).second) << l;
    }
  ASSERT_EQ(s.run({"WRIT CONT SYM 55501"}), "");
  lst = s.listing().substr(lst.size());
  EXPECT_EQ(testsupport::count_of(lst, "\nCONTACT "), 0) << "urea's atoms are all within four bonds";
  EXPECT_NE(lst.find("---->"), std::string::npos);
}

// Two waters in the asymmetric unit of P-1 (O1-H12...O2 at 1.90 A): WRIT
// CONT lists each contact between the two molecules once under 55501, with
// numpy's distance, and no pair within one molecule there; the code list
// holds 55501 once. A water disordered over two sites meets no alternative
// site. WRIT HBON lists the bond between the molecules. A single water
// (one molecule) meets nothing under the identity.
TEST(GeometryAnalyses, ContactsBetweenIndependentMoleculesThroughZerna) {
  GModel m;
  m.cell = "CELL 7.1 7.9 8.6 94.0 101.0 97.0 0.71073";
  m.centro = true;
  m.atoms = {{"O1", "O", 0.300000, 0.350000, 0.400000},  {"H11", "H", 0.275378, 0.227500, 0.397209},
             {"H12", "H", 0.437925, 0.375042, 0.411149}, {"O2", "O", 0.710902, 0.424604, 0.433213, 1.0, 2},
             {"H21", "H", 0.790519, 0.345223, 0.482025, 1.0, 2}, {"H22", "H", 0.774329, 0.535074, 0.482025, 1.0, 2},
             // water 3 over two sites 0.6 A apart, beyond 3.5 A of the others
             {"O3a", "O", 0.300000, 0.850000, 0.900000, 0.5, 3}, {"O3b", "O", 0.380000, 0.850000, 0.900000, 0.5, 3}};
  struct Case {
    size_t natoms;
    int molecules;
  };
  for (const Case& c : {Case{8, 3}, Case{3, 1}}) {
    GModel mc = m;
    mc.atoms.resize(c.natoms);
    testsupport::TempDir d;
    d.write("w_01.par", geomtest::model_text(mc));
    d.write("zerna.inp", "FILE PARA w_01.par\nWRIT CONT\nWRIT HBON\nEXIT\n");
    const testsupport::RunResult r = testsupport::run_zerna(d, "zerna.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string lst = d.slurp("zerna.out");
    std::ostringstream py;
    py << "import sys, itertools; sys.path.insert(0, '" << geomtest::source_path("refine/tests") << "')\n"
       << "import numpy as np\nfrom geometry_model import Model\n"
       << "m = Model('" << d.str() << "w_01.par')\n"
       << "for a, b in itertools.combinations(m.atoms, 2):\n"
       << "    x = np.linalg.norm(m.cart(a.xyz) - m.cart(b.xyz))\n"
       << "    if a.nres != b.nres and x <= 3.5: print(a.name, b.name, '%.6f' % x)\n";
    std::istringstream ref(testsupport::run_python(py.str(), d.path()));
    // Rows under the identity: first atom, second atom -> distance.
    std::map<std::string, double> rows;
    const std::regex row(R"(^CONTACT +\d+ (\S+) +MOL & +\d+ (\S+) +MOL +([0-9.]+) .* 55501 )");
    std::istringstream in(lst);
    std::smatch mt;
    for (std::string l; std::getline(in, l);)
      if (std::regex_search(l, mt, row)) {
        EXPECT_TRUE(rows.emplace(mt[1].str() + " " + mt[2].str(), std::stod(mt[3])).second) << l;
      }
    size_t n = 0;
    for (std::string a, b; ref >> a >> b;) {
      double x = 0;
      ref >> x;
      ++n;
      const auto it = rows.find(a + " " + b);
      ASSERT_NE(it, rows.end()) << a << " " << b << "\n" << lst;
      EXPECT_NEAR(it->second, x, 2e-5) << a << " " << b;
    }
    EXPECT_EQ(rows.size(), n) << lst;
    EXPECT_EQ(n, c.molecules > 1 ? 7u : 0u);
    EXPECT_EQ(rows.count("O3a O3b"), 0u);
    const size_t list = lst.find("List of symmetry operators of contacts: \n");
    ASSERT_NE(list, std::string::npos);
    EXPECT_EQ(testsupport::count_of(lst.substr(list, lst.find("this list", list) - list), "55501"), 1);
    const std::regex hbond(R"(SHOW HBON  O1 +1  H12 +1  O2 +2 +SYM 55501\s+HBOND[^\n]*\n[^\n]*? HA= *([0-9.]+))");
    EXPECT_EQ(std::regex_search(lst, mt, hbond), c.molecules > 1) << lst;
    if (c.molecules > 1) {
      EXPECT_NEAR(std::stod(mt[1]), 1.900, 6e-4);
    }
  }
}

// An R-centred cell: the centring translations are searched once each (no
// contact listed twice); a tiny cell meets over a hundred codes, all kept.
TEST(GeometryAnalyses, ContactCodesInRCentredAndCrowdedCells) {
  {
    GModel m;
    m.cell = "CELL 5.0 5.0 4.5 90.0 90.0 120.0 0.71073";
    m.lattice = "R";
    m.atoms = {{"C1", "C", 0.05, 0.10, 0.02}, {"C2", "C", 0.20, 0.15, 0.06}};
    Session s;
    geomtest::load(s, m);
    ASSERT_EQ(s.run({"WRIT CONT"}), "");
    const std::string lst = s.listing();
    EXPECT_NE(lst.find("+R1"), std::string::npos);
    std::set<std::string> rows;
    std::istringstream in(lst);
    for (std::string l; std::getline(in, l);)
      if (l.rfind("CONTACT", 0) == 0) {
      EXPECT_TRUE(rows.insert(l).second) << l;
    }
    EXPECT_EQ(lst.find("R LATTICE MODE"), std::string::npos);
  }
  GModel m;
  m.cell = "CELL 1.0 1.0 1.0 90.0 90.0 90.0 0.71073";
  m.atoms = {{"C1", "C", 0.0, 0.0, 0.0}, {"C2", "C", 0.5, 0.5, 0.5}};
  Session s;
  geomtest::load(s, m);
  ASSERT_EQ(s.run({"WRIT CONT"}), "");
  const std::string lst = s.listing();
  const int codes = testsupport::count_of(lst, " sym #");
  EXPECT_GT(codes, 99);
  EXPECT_NE(lst.find(" sym # " + std::to_string(codes) + " "), std::string::npos);
}

}  // namespace
}  // namespace zerna
