// ENER through the built VZerna from a command file, and the multipole
// series by itself: two charges 6 A apart (1389.33 / 6 kJ/mol) by the
// series and by spherical integration; two overlapping P00 densities
// against a scipy integral of their Coulomb energy; series against
// integration pair by pair at 6 to 8 A on L-alanine (an inversion copy
// included); the series against exact Coulomb sums of point-charge
// clusters; the van der Waals forms recomputed in numpy; refused
// coefficient files; the warning for point charges of charged copies.
#include <cmath>
#include <map>
#include <random>
#include <sstream>

#include "Lib/fortran_io.h"
#include "properties/potential/energy.h"
#include "vz_test_support.h"

namespace vzerna::vztest {
namespace {

struct EnergyRun {
  TempDir dir{"vzerna_ener_"};
  explicit EnergyRun(const std::string& ini_extra = "") {
    dir.write("home/.config/zerna/zerna.ini", ini_with_tables() + ini_extra);
  }
  // In-process (no pauses after the integration reports) unless exe.
  ExeRun run(const std::string& model, const std::string& commands, bool exe = false) {
    dir.write("cmd.inp", model + "\n" + commands + "END\n");
    if (exe) return run_vzerna(dir, "cmd.inp", "", true);
    HomeGuard home(dir.path() / "home");
    const fs::path old = fs::current_path();
    fs::current_path(dir.path());
    const InProcessRun r = run_in_process({"cmd.inp"}, "");
    fs::current_path(old);
    return ExeRun{r.status, r.console};
  }
};

// The number before `unit` on the last listing line that holds `head` and `unit`.
double listed(const std::string& text, const std::string& head, const std::string& unit = "kJ/mol") {
  double v = std::nan("");
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const size_t p = line.find(head);
    if (p == std::string::npos) continue;
    const size_t e = line.find(unit, p + head.size());
    if (e == std::string::npos) continue;
    std::istringstream w(line.substr(p + head.size(), e - p - head.size()));
    double x = 0.0;
    if (w >> x) v = x;
  }
  return v;
}

std::string pair_model(const std::string& pops, const std::string& x2 = "0.40") {
  return "CELL 20.0 20.0 20.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n 1.0 1.0\nATOMS 2\n"
         "ATOM 1 C1 RES 1 0.10 0.10 0.10 1.0 1 C\nZX C2 C2 MON K1\nUISO 0.02\n" + pops + "\n"
         "ATOM 2 C2 RES 1 " + x2 + " 0.10 0.10 1.0 1 C\nZX C1 C1 MON K1\nUISO 0.02\n" + pops + "\n";
}

TEST(EnerIntegrated, TwoChargesBySeriesAndBySphericalIntegration) {
  EnergyRun r;
  // Pval 3 of 4 valence electrons: each atom carries +1 e.
  r.dir.write("q.par", pair_model("3.0 0.0"));
  for (const char* type : {"BU", "SP"}) {
    const bool exe = std::string(type) == "BU";
    const ExeRun e = r.run("q.par", std::string("ENER\nTOT\nATOM\n1\nEND\n55501\nATOM\n2\nEND\n55501\n") + type + "\n", exe);
    ASSERT_EQ(e.status, 0) << e.console;
    const std::string l = r.dir.slurp("vzerna.out");
    const double E = listed(l, " The energy DENS_TOT * POT_TOT is : ");
    // Spherical atoms 6 A apart meet as point charges (their overlap is
    // below 1e-6 of the energy).
    EXPECT_NEAR(E, 1389.33 / 6.0, std::string(type) == "BU" ? 1e-3 : 0.05) << type << "\n" << l;
    EXPECT_NEAR(listed(l, " The energy DENS_TOT * POT_TOT is : ", "kcal/mol"), E / 4.18684196472168, 2e-3);
    EXPECT_NEAR(listed(l, " The energy DENS_TOT * POT_TOT is : ", "e^2/A/mol"), E / 1389.33, 2e-4);
  }
  // One atom in both selections under one operator is no pair.
  const ExeRun e = r.run("q.par", "ENER\nTOT\nATOM\n1\nEND\n55501\nATOM\n1\nATOM\n2\nEND\n55501\nBU\n");
  ASSERT_EQ(e.status, 0) << e.console;
  const std::string l = r.dir.slurp("vzerna.out");
  EXPECT_NE(l.find("1 atom pairs of the two selections are one atom (skipped)"), std::string::npos) << l;
  EXPECT_NEAR(listed(l, " The energy DENS_TOT * POT_TOT is : "), 1389.33 / 6.0, 1e-3) << l;
}

TEST(EnerIntegrated, OverlappingMonopoleDensitiesMatchTheirCoulombIntegral) {
  EnergyRun r;
  // P00 = 1 on two carbons 1.4 A apart: MONO SLAT 2 3.0/bohr of the table.
  r.dir.write("p.par", pair_model("4.0 1.0", "0.17"));
  const ExeRun e = r.run("p.par", "ENER\nENE\nP00\nP00\nATOM\n1\nEND\n55501\nATOM\n2\nEND\n55501\nSP\n");
  ASSERT_EQ(e.status, 0) << e.console;
  const double E = listed(r.dir.slurp("vzerna.out"), " The energy DENS_P00 * POT_P00 is : ");
  const std::string out = run_python(R"PY(
import numpy as np
from scipy.special import gammainc, gammaincc, factorial
from scipy import integrate
n, z, d = 2, 3.0 * 1.8897266635103194, 1.4
rho = lambda r: z**(n + 3) / (4 * np.pi * factorial(n + 2)) * r**n * np.exp(-z * r)
def V(s):  # potential of the normalised density (1 electron), e/A
    s = np.maximum(s, 1e-12)
    return gammainc(n + 3, z * s) / s + z / (n + 2) * gammaincc(n + 2, z * s)
f = lambda mu, r: 2 * np.pi * r * r * rho(r) * V(np.sqrt(r * r + d * d - 2 * r * d * mu))
E, err = integrate.dblquad(f, 0, 12, -1, 1, epsabs=1e-11, epsrel=1e-11)
print('%.6f' % (E * 1389.33))
)PY", r.dir.path());
  ASSERT_FALSE(out.empty());
  const double ref = std::stod(out);
  EXPECT_NEAR(E, ref, 1e-3 * ref) << out;
}

// A P00 density (one electron, MONO SLAT 2 3.0/bohr) in the potential of
// the other carbon's nucleus alone: -6 V(d) against the closed form of the
// Slater shell's potential. At 1.4 and 2.0 A the nucleus lies well inside
// the quadrature around the density atom; at 6 A it does not.
TEST(EnerIntegrated, MonopoleDensityInANucleusPotentialMatchesItsClosedForm) {
  EnergyRun r;
  struct Case {
    const char* x2;
    double d;
  };
  for (const Case& c : {Case{"0.17", 1.4}, Case{"0.20", 2.0}, Case{"0.40", 6.0}}) {
    r.dir.write("p.par", pair_model("4.0 1.0", c.x2));
    const ExeRun e = r.run("p.par", "ENER\nENE\nP00\nNUC\nATOM\n1\nEND\n55501\nATOM\n2\nEND\n55501\nSP\n");
    ASSERT_EQ(e.status, 0) << e.console;
    const double E = listed(r.dir.slurp("vzerna.out"), " The energy DENS_P00 * POT_NUC is : ");
    const std::string out = run_python(R"PY(
from scipy.special import gammainc, gammaincc
n, z, d = 2, 3.0 * 1.8897266635103194, )PY" + std::to_string(c.d) + R"PY(
V = gammainc(n + 3, z * d) / d + z / (n + 2) * gammaincc(n + 2, z * d)
print('%.8f' % (-6.0 * V * 1389.33))
)PY", r.dir.path());
    ASSERT_FALSE(out.empty());
    EXPECT_NEAR(E, std::stod(out), 2e-3) << c.d << " A";
  }
}

// L-alanine with an inversion centre: the series against the integration,
// pair by pair, at 6 to 8 A (an inversion copy on the potential side).
TEST(EnerIntegrated, SeriesMatchesIntegrationBeyondSixAngstrom) {
  EnergyRun r;
  std::string par = slurp(source_file("examples/first-run/true.par"));
  const size_t a = par.find("SYMM 4 P"), b = par.find("SCALE");
  par = par.substr(0, a) + "SYMM 2 P\n X, Y, Z\n -X, -Y, -Z\n" + par.substr(b);
  r.dir.write("a.par", par);
  struct Pair {
    const char *d, *p, *code;
  };
  for (const Pair& q : {Pair{"1", "2", "75602"}, Pair{"3", "9", "55502"}, Pair{"7", "2", "65702"}}) {
    double E[2];
    int i = 0;
    for (const char* type : {"SP", "BU"}) {
      const ExeRun e = r.run("a.par", std::string("ENER\nTOT\nATOM\n") + q.d + "\nEND\n55501\nATOM\n" + q.p + "\nEND\n" +
                                          q.code + "\n" + type + "\n");
      ASSERT_EQ(e.status, 0) << e.console;
      E[i++] = listed(r.dir.slurp("vzerna.out"), " The energy DENS_TOT * POT_TOT is : ");
    }
    EXPECT_NEAR(E[0], E[1], 0.02) << q.d << " " << q.p << " " << q.code;
  }
}

// The same pair on a grid (order 5 with zooming): the electrons of C1 on
// the grid plus its nucleus in the potential of O2, 6.2 A away.
TEST(EnerIntegrated, GridEnergyWithItsNucleusMatchesThePairIntegration) {
  EnergyRun r;
  r.dir.write("a.par", slurp(source_file("examples/first-run/true.par")));
  const std::string sel = "TOT\nATOM\n7\nEND\n55501\nATOM\n2\nEND\n65501\n";
  const ExeRun e = r.run("a.par", "ENER\n" + sel + "SP\nENER\n" + sel + "Z5\n3.0\n\n\n31 31 31\n\nN\n");
  ASSERT_EQ(e.status, 0) << e.console;
  const std::string l = r.dir.slurp("vzerna.out");
  const size_t grid = l.find(" Energy from Nuclei charge density only:");
  ASSERT_NE(grid, std::string::npos) << l;
  const double sp = listed(l.substr(0, grid), " The energy DENS_TOT * POT_TOT is : ");
  const double z5 = listed(l.substr(grid), " The energy DENS_TOT * POT_TOT is : ");
  // The nucleus alone is -339 kJ/mol: the grid keeps the cancellation.
  EXPECT_LT(listed(l, " contribution of nucleus to energy:"), -300.0);
  EXPECT_NEAR(z5, sp, 0.2) << l;
}

// Energies over density basins. The potential is that of the potential
// selection (not of the density atoms themselves): one +1 e carbon in the
// potential of another 6 A away gives 1389.33 / 6; two bonded +1 e carbons,
// their density split between their two basins, in the potential of a
// third 7 A away give what the pair integration gives.
TEST(EnerIntegrated, BasinEnergiesMatchTheChargesAndThePairIntegration) {
  EnergyRun r;
  r.dir.write("q.par", pair_model("3.0 0.0"));
  r.dir.write("t.par", "CELL 20.0 20.0 20.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n 1.0 1.0\nATOMS 3\n"
                       "ATOM 1 C1 RES 1 0.10 0.10 0.10 1.0 1 C\nZX C2 C2 MON K1\nUISO 0.02\n3.0 0.0\n"
                       "ATOM 2 C2 RES 1 0.17 0.10 0.10 1.0 1 C\nZX C1 C1 MON K1\nUISO 0.02\n3.0 0.0\n"
                       "ATOM 3 C3 RES 1 0.10 0.45 0.10 1.0 1 C\nZX C1 C1 MON K1\nUISO 0.02\n3.0 0.0\n");
  struct Case {
    const char *model, *dens, *pot;
    double tol;
  };
  // Margin 4 A, the default grid, no margin for contributing atoms.
  for (const Case& c : {Case{"q.par", "ATOM\n1\n", "ATOM\n2\n", 0.2}, Case{"t.par", "ATOM\n1\nATOM\n2\n", "ATOM\n3\n", 0.3}}) {
    const std::string sel = std::string("TOT\n") + c.dens + "END\n55501\n" + c.pot + "END\n55501\n";
    const ExeRun e = r.run(c.model, "ENER\n" + sel + "ZC\n" + c.dens + "END\n4.0\n\n\n\n0.0\nN\nENER\n" + sel + "SP\n");
    ASSERT_EQ(e.status, 0) << e.console;
    const std::string l = r.dir.slurp("vzerna.out");
    // The basin energy is reported first, the pair energy last.
    const size_t first = l.find(" The energy DENS_TOT * POT_TOT is : ");
    ASSERT_NE(first, std::string::npos) << l;
    const double zc = listed(l.substr(0, l.find('\n', first)), " The energy DENS_TOT * POT_TOT is : ");
    const double pair = listed(l, " The energy DENS_TOT * POT_TOT is : ");
    // The +1 e charges are far enough apart to meet as point charges.
    const double coulomb = std::string(c.model) == "q.par" ? 1389.33 / 6.0 : 1389.33 * (1.0 / 7.0 + 1.0 / std::hypot(7.0, 1.4));
    EXPECT_NEAR(pair, coulomb, 0.05) << c.model;
    EXPECT_NEAR(zc, coulomb, c.tol) << c.model << "\n" << l;
  }
}

// An energy over the basins of a given copy of the density: the copy's own
// basins, the same energy as the identity copy's to the printed digits
// (L-alanine, P 21 21 21: O1 in the potential of H2 of the same copy).
TEST(EnerIntegrated, BasinEnergyOfAnEquivalentCopyIsTheIdentitys) {
  EnergyRun r;
  r.dir.write("a.par", slurp(source_file("examples/first-run/true.par")));
  std::vector<double> e;
  for (const std::string code : {"55501", "55502", "65503", "55504"}) {
    const std::string sel = "TOT\nATOM\n1\nEND\n" + code + "\nATOM\n5\nEND\n" + code + "\n";
    const ExeRun x = r.run("a.par", "ENER\n" + sel + "ZC\nATOM\n1\nEND\n3.0\n\n\n20 20 20\n0.0\nN\n");
    ASSERT_EQ(x.status, 0) << code << "\n" << x.console;
    const std::string l = r.dir.slurp("vzerna.out");
    EXPECT_NE(l.find("O   O1   " + code), std::string::npos) << code << "\n" << l;
    e.push_back(listed(l, " The energy DENS_TOT * POT_TOT is : "));
  }
  EXPECT_LT(e[0], -1.0);
  for (size_t k = 1; k < e.size(); ++k) EXPECT_NEAR(e[k], e[0], 1e-4) << k;
}

// The frame angles listed for every multipolar copy: a frame on the cell
// axes has none; Z along b and X along a is alpha = 3 pi / 2, cos beta = 0,
// gamma = pi / 2; its inversion copy has the same angles and sign -1.
TEST(EnerIntegrated, FrameAnglesOfEveryCopyInTheCheckFile) {
  EnergyRun r;
  const std::string dip = "DIP K1\nUISO 0.02\n4.0 0.0 0.1 0.0 0.0\n";
  r.dir.write("f.par", "CELL 10.0 10.0 10.0 90.0 90.0 90.0 0.71073\nSYMM 2 P\n X,Y,Z\n -X,-Y,-Z\nKAPPA 1\n 1.0 1.0\nATOMS 4\n"
                       "ATOM 1 C1 RES 1 0.50 0.50 0.50 1.0 1 C\nZX C2 C3 " + dip +
                       "ATOM 2 C2 RES 1 0.50 0.50 0.60 1.0 1 C\nZX C1 C3 MON K1\nUISO 0.02\n4.0 0.0\n"
                       "ATOM 3 C3 RES 1 0.60 0.50 0.50 1.0 1 C\nZX C1 C2 MON K1\nUISO 0.02\n4.0 0.0\n"
                       "ATOM 4 C4 RES 1 0.50 0.40 0.50 1.0 1 C\nZX C1 C3 " + dip);
  const ExeRun e = r.run("f.par", "ENER\nTOT\nATOM\n1\nEND\n55501\nATOM\n4\nEND\n55501 55502\nBU\n");
  ASSERT_EQ(e.status, 0) << e.console;
  const std::string chk = r.dir.slurp("vzerna.check");
  std::istringstream in(chk.substr(chk.rfind("start energy_calculation")));
  struct Angles {
    std::string atom;
    double alpha, cosb, gamma;
    int sign;
  };
  std::vector<Angles> got;
  std::string prev;
  for (std::string line; std::getline(in, line); prev = line) {
    const std::string head = " alpha, cos beta, gamma (rad) :";
    if (line.rfind(head, 0) != 0) continue;
    Angles a{prev, 0, 0, 0, 0};
    std::string word;
    std::istringstream w(line.substr(head.size()));
    w >> a.alpha >> a.cosb >> a.gamma >> word >> a.sign;
    got.push_back(a);
  }
  const double pi = 3.141592653589793;
  const std::vector<Angles> want{{"C1     ZX", 0.0, 1.0, 0.0, 1}, {"C4     ZX", 1.5 * pi, 0.0, 0.5 * pi, 1},
                                 {"C4     ZX", 1.5 * pi, 0.0, 0.5 * pi, -1}};
  ASSERT_EQ(got.size(), want.size()) << chk;
  for (size_t k = 0; k < want.size(); ++k) {
    EXPECT_EQ(got[k].atom, want[k].atom);
    EXPECT_NEAR(got[k].alpha, want[k].alpha, 1e-6) << k;
    EXPECT_NEAR(got[k].cosb, want[k].cosb, 1e-6) << k;
    EXPECT_NEAR(got[k].gamma, want[k].gamma, 1e-6) << k;
    EXPECT_EQ(got[k].sign, want[k].sign) << k;
  }
}

// Traceless Buckingham moments of a cluster of point charges about c.
CopyMoments cluster_moments(const std::vector<std::array<double, 4>>& pts, const Vec3& c) {
  CopyMoments m;
  m.pos = c;
  auto dl = [](int i, int j) { return i == j ? 1.0 : 0.0; };
  for (const auto& p : pts) {
    const double q = p[3];
    const double x[3] = {p[0], p[1], p[2]};
    const double r2 = x[0] * x[0] + x[1] * x[1] + x[2] * x[2];
    m.q += q;
    for (int i = 0; i < 3; ++i) {
      m.mu[static_cast<size_t>(i)] += q * x[i];
      for (int j = 0; j < 3; ++j) {
        m.Q[static_cast<size_t>(i * 3 + j)] += 0.5 * q * (3 * x[i] * x[j] - r2 * dl(i, j));
        for (int k = 0; k < 3; ++k) {
          m.O[static_cast<size_t>((i * 3 + j) * 3 + k)] +=
              0.5 * q * (5 * x[i] * x[j] * x[k] - r2 * (x[i] * dl(j, k) + x[j] * dl(i, k) + x[k] * dl(i, j)));
          for (int l = 0; l < 3; ++l)
            m.H[static_cast<size_t>(((i * 3 + j) * 3 + k) * 3 + l)] +=
                q / 8.0 *
                (35 * x[i] * x[j] * x[k] * x[l] -
                 5 * r2 *
                     (dl(i, j) * x[k] * x[l] + dl(i, k) * x[j] * x[l] + dl(i, l) * x[j] * x[k] + dl(j, k) * x[i] * x[l] +
                      dl(j, l) * x[i] * x[k] + dl(k, l) * x[i] * x[j]) +
                 r2 * r2 * (dl(i, j) * dl(k, l) + dl(i, k) * dl(j, l) + dl(i, l) * dl(j, k)));
        }
      }
    }
  }
  return m;
}

TEST(EnerSeries, MatchesExactCoulombSumsOfChargeClusters) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(-0.25, 0.25), qd(-1.0, 1.0), dir(-1.0, 1.0);
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<std::array<double, 4>> A, B;
    for (int k = 0; k < 6; ++k) A.push_back({u(gen), u(gen), u(gen), qd(gen)});
    for (int k = 0; k < 6; ++k) B.push_back({u(gen), u(gen), u(gen), qd(gen)});
    Vec3 n{dir(gen), dir(gen), dir(gen)};
    const double nn = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const double R = 6.0 + trial * 0.2;
    const Vec3 ca{1.0, -2.0, 0.5}, cb{ca[0] + R * n[0] / nn, ca[1] + R * n[1] / nn, ca[2] + R * n[2] / nn};
    double exact = 0.0;
    for (const auto& p : A)
      for (const auto& s : B) {
        const double dx = cb[0] + s[0] - ca[0] - p[0], dy = cb[1] + s[1] - ca[1] - p[1], dz = cb[2] + s[2] - ca[2] - p[2];
        exact += p[3] * s[3] / std::sqrt(dx * dx + dy * dy + dz * dz);
      }
    const double series = buckingham_pair(cluster_moments(A, ca), cluster_moments(B, cb));
    // Terms left out fall as R^-6 and beyond: (0.4 A)^5 / R^6.
    EXPECT_NEAR(series, exact, 4.0 * std::pow(0.45, 5) / std::pow(R, 6)) << "trial " << trial << " R " << R;
  }
}

}  // namespace
}  // namespace vzerna::vztest

namespace vzerna::vztest {
namespace {

// L-alanine and its neighbour along a (65501): every atom pair, the types
// from the bonds (H on N -> Hn, on C -> Hc; C with 4 bonds -> C4, with 3 ->
// C3), recomputed in numpy from the published numbers.
const char* kVdwNumpy = R"PY(
import numpy as np, os
os.chdir(os.path.dirname(os.path.abspath(__file__)))
cell = np.array([5.9279, 12.2597, 5.7939])
A = [l.split() for l in open('a.par') if l.startswith('ATOM ')]
el = [w[10] for w in A]
x = np.array([[float(v) for v in w[5:8]] for w in A]) * cell
D = np.linalg.norm(x[:, None] - x[None], axis=-1)
def typ(i):
    if el[i] == 'H':
        nb = [j for j in range(len(A)) if j != i and D[i, j] < 1.3]
        return {'N': 'Hn', 'O': 'Ho', 'C': 'Hc'}[el[nb[0]]]
    if el[i] == 'C':
        nb = [j for j in range(len(A)) if j != i and D[i, j] < (1.3 if el[j] == 'H' else 1.7)]
        return 'C4' if len(nb) == 4 else 'C3'
    return el[i]
y = x + np.array([cell[0], 0, 0])
R = np.linalg.norm(x[:, None] - y[None], axis=-1)
exp6 = {'H': (11971.0, 3.74, 136.4), 'C': (369743.0, 3.60, 2439.8), 'N': (254529.0, 3.78, 1378.4), 'O': (230064.0, 3.96, 1123.6)}
bu = 0.0
for i in range(len(A)):
    for j in range(len(A)):
        a1, b1, c1 = exp6[el[i]]; a2, b2, c2 = exp6[el[j]]
        bu += np.sqrt(a1 * a2) * np.exp(-(b1 + b2) / 2 * R[i, j]) - np.sqrt(c1 * c2) / R[i, j]**6
lj = {'Hn': (0.0157, 0.6), 'Ho': (0.0, 0.0), 'Hc': (0.0157, 1.487), 'C3': (0.086, 1.908), 'C4': (0.1094, 1.908),
      'N': (0.17, 1.824), 'O': (0.21, 1.6612)}
er = 0.0
for i in range(len(A)):
    for j in range(len(A)):
        e1, r1 = lj[typ(i)]; e2, r2 = lj[typ(j)]
        eps, r0 = np.sqrt(e1 * e2), r1 + r2
        if eps * r0 != 0: er += eps * ((r0 / R[i, j])**12 - 2 * (r0 / R[i, j])**6)
print('%.6f %.6f' % (bu, er))
)PY";

TEST(EnerVdw, BuckinghamAndLennardJonesFormsAgainstNumpy) {
  std::string ev[2];
  double e[2];
  int i = 0;
  for (const char* file : {"VDW_BU.dat", "VDW_LJ_ER.dat"}) {
    EnergyRun r("FILE  VDWC  " + data_file(file) + "\n");
    r.dir.write("a.par", slurp(source_file("examples/first-run/true.par")));
    const ExeRun x = r.run("a.par", "ENER\nVDW\n+ALL\nEND\n55501\n+ALL\nEND\n65501\n");
    ASSERT_EQ(x.status, 0) << x.console;
    const std::string l = r.dir.slurp("vzerna.out");
    e[i] = i == 0 ? listed(l, " The van der Waals energy is : ") : listed(l, " The van der Waals energy is:", "kcal/mol");
    EXPECT_NE(l.find(" number of atoms in the 2 selections:    13    13"), std::string::npos) << l;
    if (i == 1) {
      EXPECT_NE(x.console.find("chemical types in mol#1:  O O N Hn Hn Hn C4 Hc C4 Hc Hc Hc C3"), std::string::npos)
          << x.console;
      const std::string out = run_python(kVdwNumpy, r.dir.path());
      std::istringstream s(out);
      s >> ev[0] >> ev[1];
    }
    ++i;
  }
  ASSERT_FALSE(ev[1].empty()) << ev[0];
  EXPECT_NEAR(e[0], std::stod(ev[0]), 2e-5 + 1e-6 * std::fabs(e[0])) << ev[0];
  EXPECT_NEAR(e[1], std::stod(ev[1]), 2e-5 + 1e-6 * std::fabs(e[1])) << ev[1];
}

TEST(EnerVdw, FilesThatCannotServeAreRefusedOrSkipped) {
  TempDir d{"vzerna_vdwf_"};
  std::string big;
  for (int k = 0; k < 51; ++k) big += "X" + std::to_string(k) + " 0.1 1.5\n";
  d.write("big_LJ_ER.dat", big);
  d.write("cut_BU.dat", "CHEM O\nDISP 1.0\nREPU 2.0 1.5\nSTOP\nCHEM C\nDISP 1.0\nSTOP\n");
  d.write("VDWcoef.dat", "CHEM C\nDISP 1.0\nREPU 2.0 1.5\n");
  struct Case {
    const char* file;
    int status;
    const char* message;
  };
  for (const Case& c : {Case{"big_LJ_ER.dat", 1, "van der Waals coefficient file refused: "},
                        Case{"cut_BU.dat", 1, " coef VDW are incomplete for atom C"},
                        Case{"VDWcoef.dat", 0, "van der Waals energy data file not handled"},
                        Case{"missing_BU.dat", 0, "Cannot open the van der Waals coefficients file:"}}) {
    EnergyRun r("FILE  VDWC  " + d.file(c.file) + "\n");
    r.dir.write("q.par", pair_model("4.0 0.0"));
    const bool opens = std::string(c.file) != "missing_BU.dat";
    const ExeRun x = r.run("q.par", std::string("ENER\nVDW\n") + (opens ? "ATOM\n1\nEND\n55501\nATOM\n2\nEND\n55501\n" : ""));
    EXPECT_EQ(x.status, c.status) << c.file << x.console;
    EXPECT_NE(x.console.find(c.message), std::string::npos) << c.file << x.console;
    if (c.status == 1) {
      EXPECT_NE(x.console.find(c.file), std::string::npos) << x.console;
    }
  }
}

// Point-charge and Lennard-Jones energies summed here from fractional
// copies: q1 q2 w / r, or EPS w [(R0/r)^12 - 2 (R0/r)^6], in a cell of
// metric G.
struct Copy {
  Vec3 x;
  double q, eps, r0, w;
};
double pair_sum(const Mat3& G, const std::vector<Copy>& one, const std::vector<Copy>& two, bool vdw) {
  double e = 0.0;
  for (const Copy& a : one)
    for (const Copy& b : two) {
      Vec3 d{};
      for (size_t i = 0; i < 3; ++i) d[i] = a.x[i] - b.x[i];
      double r2 = 0.0;
      for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) r2 += d[i] * G[i][j] * d[j];
      const double w = a.w * b.w;
      if (!vdw) {
        e += a.q * b.q * w / std::sqrt(r2);
        continue;
      }
      const double eps = std::sqrt(a.eps * b.eps), x6 = std::pow((a.r0 + b.r0) * (a.r0 + b.r0) / r2, 3);
      e += eps * w * (x6 * x6 - 2.0 * x6);
    }
  return e;
}
Mat3 metric(double a, double b, double c, double beta_deg, double gamma_deg) {
  const double cb = std::cos(beta_deg * M_PI / 180.0), cg = std::cos(gamma_deg * M_PI / 180.0);
  return Mat3{{{a * a, a * b * cg, a * c * cb}, {a * b * cg, b * b, 0.0}, {a * c * cb, 0.0, c * c}}};
}

// The two pair energies of ENER with the listing line and unit of each.
struct PairKind {
  const char *kind, *head, *unit;
  bool vdw;
};
const PairKind kPairKinds[] = {{"PNT", " The electrostatic energy derived from point charges is :", "e**2/A", false},
                               {"VDW", " The van der Waals energy is:", "kcal/mol", true}};

// Cl on the 3-fold axis of P 3 at six decimals: its copies by the other
// two operators land 8e-6 A from it and are that atom, not a neighbour
// (they once gave 7.5^2 / 9 / 8e-6 e^2/A). Only its pairs with O count.
TEST(EnerSelfPairs, AnAtomMeetsItsOwnCopyOnASpecialPosition) {
  const std::string model =
      "CELL 8.0 8.0 6.0 90.0 90.0 120.0 0.71073\nSYMM 3 P\n X,Y,Z\n -Y,X-Y,Z\n -X+Y,-X,Z\nKAPPA 2\n 1.0 1.0\n 1.0 1.0\n"
      "ATOMS 2\nATOM 1 CL1 RES 1 0.333333 0.666667 0.100000 1.0 3 Cl\nZX O1 O1 MON K1\nUISO 0.02\n7.5 0.0\n"
      "ATOM 2 O1 RES 2 0.100000 0.200000 0.300000 1.0 1 O\nZX CL1 CL1 MON K2\nUISO 0.02\n6.2 0.0\n";
  const Vec3 o{0.1, 0.2, 0.3};
  const std::vector<Copy> cl{{{0.333333, 0.666667, 0.1}, 7.5, 0.265, 1.948, 1.0 / 3.0}};
  // O under 55501, 66502 (-y+1, x-y+1, z) and 56503 (-x+y, -x+1, z).
  const std::vector<Copy> ox{{o, 6.2, 0.21, 1.6612, 1.0},
                             {{1.0 - o[1], 1.0 + o[0] - o[1], o[2]}, 6.2, 0.21, 1.6612, 1.0},
                             {{o[1] - o[0], 1.0 - o[0], o[2]}, 6.2, 0.21, 1.6612, 1.0}};
  const Mat3 G = metric(8.0, 8.0, 6.0, 90.0, 120.0);
  for (const PairKind& c : kPairKinds) {
    SCOPED_TRACE(c.kind);
    EnergyRun r("FILE  VDWC  " + data_file("VDW_LJ_ER.dat") + "\n");
    r.dir.write("p.par", model);
    const ExeRun x =
        r.run("p.par", std::string("ENER\n") + c.kind + "\nATOM CL1 1\nEND\n55501\n+ALL\nEND\n55501 66502 56503\n");
    ASSERT_EQ(x.status, 0) << x.console;
    const std::string l = r.dir.slurp("vzerna.out");
    EXPECT_NE(l.find(" WARNING :       3 atom pairs of the two selections are one atom (skipped)"), std::string::npos) << l;
    const double want = pair_sum(G, cl, ox, c.vdw);
    EXPECT_NEAR(listed(l, c.head, c.unit), want, 1e-4 + 1e-6 * std::fabs(want)) << l;
  }
}

// A hydroxyl over two sites (O1a H1a 0.6, O2b H2b 0.4) on an ordered C1:
// part a against every atom, C1 and part b among them. The pairs of a with
// b never meet; they are summed and their count and share are told, so the
// sum without them can be had.
TEST(EnerDisorder, PairsOfAlternativeSitesAreCountedWithTheirShare) {
  const std::string model =
      "CELL 10.0 10.0 10.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n 1.0 1.0\nATOMS 5\n"
      "ATOM 1 C1 RES 1 0.100000 0.100000 0.100000 1.0 1 C\nZX O1a O1a MON K1\nUISO 0.02\n0.2 0.0\n"
      "ATOM 2 O1a RES 1 0.240000 0.100000 0.100000 0.6 1 O\nZX C1 C1 MON K1\nUISO 0.02\n-0.5 0.0\n"
      "ATOM 3 H1a RES 1 0.310000 0.170000 0.100000 0.6 1 H\nZX O1a O1a MON K1\nUISO 0.02\n0.3 0.0\n"
      "ATOM 4 O2b RES 1 0.170000 0.220000 0.100000 0.4 1 O\nZX C1 C1 MON K1\nUISO 0.02\n-0.4 0.0\n"
      "ATOM 5 H2b RES 1 0.130000 0.300000 0.100000 0.4 1 H\nZX O2b O2b MON K1\nUISO 0.02\n0.2 0.0\n";
  // Charge, EPS and R0 (a hydroxyl H has none) and weight of each atom.
  const Copy c1{{0.10, 0.10, 0.10}, 0.2, 0.086, 1.908, 1.0}, o1{{0.24, 0.10, 0.10}, -0.5, 0.21, 1.6612, 0.6},
      h1{{0.31, 0.17, 0.10}, 0.3, 0.0, 0.0, 0.6}, o2{{0.17, 0.22, 0.10}, -0.4, 0.21, 1.6612, 0.4},
      h2{{0.13, 0.30, 0.10}, 0.2, 0.0, 0.0, 0.4};
  const Mat3 G = metric(10.0, 10.0, 10.0, 90.0, 90.0);
  for (const PairKind& c : kPairKinds) {
    SCOPED_TRACE(c.kind);
    EnergyRun r("FILE  VDWC  " + data_file("VDW_LJ_ER.dat") + "\n");
    r.dir.write("d.par", model);
    const ExeRun x =
        r.run("d.par", std::string("ENER\n") + c.kind + "\nATOM O1a 1\nATOM H1a 1\nEND\n55501\n+ALL\nEND\n55501\n");
    ASSERT_EQ(x.status, 0) << x.console;
    const std::string l = r.dir.slurp("vzerna.out");
    const double apart = pair_sum(G, {o1, h1}, {o2, h2}, c.vdw);
    const double all = apart + pair_sum(G, {o1, h1}, {c1}, c.vdw) + pair_sum(G, {o1}, {h1}, c.vdw) +
                       pair_sum(G, {h1}, {o1}, c.vdw);
    // The Lennard-Jones form passes over the pairs of an H without EPS.
    const std::string same = c.vdw ? "1" : "2", alt = c.vdw ? "1" : "4";
    EXPECT_NE(l.find(" WARNING :       " + same + " atom pairs of the two selections are one atom (skipped)"),
              std::string::npos)
        << l;
    EXPECT_NE(l.find(" WARNING :       " + alt + " atom pairs of the two selections are alternative sites of two disorder parts"),
              std::string::npos)
        << l;
    const double share = listed(l, " their share :", c.vdw ? "kcal/mol" : "e**2/A");
    EXPECT_NEAR(share, apart, 1e-5 + 1e-6 * std::fabs(apart)) << l;
    EXPECT_NEAR(listed(l, c.head, c.unit), all, 1e-4 + 1e-6 * std::fabs(all)) << l;
    EXPECT_GT(std::fabs(apart), 1e-3);
  }
}

// ENER TOT by pairs (SP, BU) on the same hydroxyl: the pairs of part a with
// part b are counted and their share told; the share is the energy of
// part a in the potential of part b alone, the rest that of part a with C1
// and itself, each from a run of its own.
TEST(EnerDisorder, IntegratedPairsOfAlternativeSitesAreCountedWithTheirShare) {
  const std::string model =
      "CELL 10.0 10.0 10.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n 1.0 1.0\nATOMS 5\n"
      "ATOM 1 C1 RES 1 0.100000 0.100000 0.100000 1.0 1 C\nZX O1a O1a MON K1\nUISO 0.02\n4.0 0.0\n"
      "ATOM 2 O1a RES 1 0.240000 0.100000 0.100000 0.6 1 O\nZX C1 C1 MON K1\nUISO 0.02\n6.3 0.0\n"
      "ATOM 3 H1a RES 1 0.310000 0.170000 0.100000 0.6 1 H\nZX O1a O1a MON K1\nUISO 0.02\n0.7 0.0\n"
      "ATOM 4 O2b RES 1 0.170000 0.220000 0.100000 0.4 1 O\nZX C1 C1 MON K1\nUISO 0.02\n6.3 0.0\n"
      "ATOM 5 H2b RES 1 0.130000 0.300000 0.100000 0.4 1 H\nZX O2b O2b MON K1\nUISO 0.02\n0.7 0.0\n";
  const char* const total = " The energy DENS_TOT * POT_TOT is : ";
  const char* const alt = " atom pairs of the two selections are alternative sites of two disorder parts";
  for (const char* type : {"SP", "BU"}) {
    SCOPED_TRACE(type);
    EnergyRun r;
    r.dir.write("d.par", model);
    auto energy = [&](const std::string& pot, std::string& l) {
      const ExeRun x = r.run("d.par", "ENER\nTOT\nATOM O1a 1\nATOM H1a 1\nEND\n55501\n" + pot + "END\n55501\n" + type + "\n");
      EXPECT_EQ(x.status, 0) << x.console;
      l = r.dir.slurp("vzerna.out");
      return listed(l, total);
    };
    std::string all, b, rest;
    const double e_all = energy("+ALL\n", all), e_b = energy("ATOM O2b 1\nATOM H2b 1\n", b),
                 e_rest = energy("ATOM C1 1\nATOM O1a 1\nATOM H1a 1\n", rest);
    EXPECT_NE(all.find(" WARNING :       4" + std::string(alt)), std::string::npos) << all;
    EXPECT_NE(all.find(" WARNING :       2 atom pairs of the two selections are one atom (skipped)"), std::string::npos);
    EXPECT_EQ(rest.find(alt), std::string::npos) << rest;
    EXPECT_NEAR(listed(all, " their share :"), e_b, 2e-3) << all;
    EXPECT_NEAR(listed(b, " their share :"), e_b, 2e-3) << b;
    EXPECT_NEAR(e_all, e_b + e_rest, 2e-3);
    EXPECT_GT(std::fabs(e_b), 1.0);
  }
}

// XTAL for the potential atoms is the crystal about the molecule without
// its own copy 55501: two ions in P 1 meet their lattice images (for VDW
// the 124 of the -2..+2 cells), not each other, and no pair is one atom. CELL is the atoms of the unit
// cell: with O1 moved to x = -0.05 its cell copy is the one at 0.95.
TEST(EnerSelfPairs, XtalLeavesTheMoleculesOwnCopyOutAndCellKeepsTheCell) {
  const std::string model =
      "CELL 6.0 7.0 8.0 90.0 100.0 90.0 0.71073\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n 1.0 1.0\nATOMS 2\n"
      "ATOM 1 N1 RES 1 0.100000 0.200000 0.300000 1.0 1 N\nZX O1 O1 MON K1\nUISO 0.02\n0.4 0.0\n"
      "ATOM 2 O1 RES 1 0.300000 0.250000 0.350000 1.0 1 O\nZX N1 N1 MON K1\nUISO 0.02\n-0.4 0.0\n";
  const std::vector<Copy> mol{{{0.1, 0.2, 0.3}, 0.4, 0.17, 1.824, 1.0}, {{0.3, 0.25, 0.35}, -0.4, 0.21, 1.6612, 1.0}};
  std::vector<Copy> crystal;
  for (int a = -2; a <= 2; ++a)
    for (int b = -2; b <= 2; ++b)
      for (int c = -2; c <= 2; ++c) {
        if (a == 0 && b == 0 && c == 0) continue;
        for (Copy m : mol) {
          m.x = {m.x[0] + a, m.x[1] + b, m.x[2] + c};
          crystal.push_back(m);
        }
      }
  const Mat3 G = metric(6.0, 7.0, 8.0, 100.0, 90.0);
  for (const PairKind& c : kPairKinds) {
    SCOPED_TRACE(c.kind);
    EnergyRun r("FILE  VDWC  " + data_file("VDW_LJ_ER.dat") + "\n");
    r.dir.write("x.par", model);
    const ExeRun x = r.run("x.par", std::string("ENER\n") + c.kind + "\n+ALL\nEND\n55501\n+ALL\nEND\nXTAL\n");
    ASSERT_EQ(x.status, 0) << x.console;
    const std::string l = r.dir.slurp("vzerna.out");
    EXPECT_EQ(l.find("are one atom (skipped)"), std::string::npos) << l;
    if (c.vdw) {
      const double want = pair_sum(G, mol, crystal, c.vdw);
      EXPECT_NEAR(listed(l, c.head, c.unit), want, 1e-4 + 1e-6 * std::fabs(want)) << l;
    } else {
      // The point charges meet the lattice (its sum is checked against
      // Ewald's elsewhere): XTAL is AUTO without the pairs of the own copy.
      std::map<std::string, double> e;
      for (const char* pot : {"AUTO", "55501"}) {
        const ExeRun a = r.run("x.par", std::string("ENER\nPNT\n+ALL\nEND\n55501\n+ALL\nEND\n") + pot + "\n");
        ASSERT_EQ(a.status, 0) << a.console;
        e[pot] = listed(r.dir.slurp("vzerna.out"), c.head, c.unit);
      }
      EXPECT_NEAR(listed(l, c.head, c.unit), e["AUTO"] - e["55501"], 3e-6) << l;
      // The own copy's pair, met from either atom.
      EXPECT_NEAR(e["55501"], 2 * pair_sum(G, {mol[0]}, {mol[1]}, false), 3e-6);
    }
    std::string edge = model;
    edge.replace(edge.find("0.300000 0.250000"), 8, "-0.05000");
    r.dir.write("y.par", edge);
    const ExeRun y = r.run("y.par", std::string("ENER\n") + c.kind + "\n+ALL\nEND\n55501\n+ALL\nEND\nCELL\n");
    ASSERT_EQ(y.status, 0) << y.console;
    const std::string m = r.dir.slurp("vzerna.out");
    EXPECT_NE(m.find("       1 atom pairs of the two selections are one atom (skipped)"), std::string::npos) << m;
    Copy o = mol[1], o_cell = mol[1];
    o.x[0] = -0.05;
    o_cell.x[0] = 0.95;
    const double cell = pair_sum(G, {mol[0], o}, {o_cell}, c.vdw) + pair_sum(G, {o}, {mol[0]}, c.vdw);
    EXPECT_NEAR(listed(m, c.head, c.unit), cell, 1e-4 + 1e-6 * std::fabs(cell)) << m;
  }
}

// Two different atoms 0.6 A apart: the Lennard-Jones repulsion runs to
// millions of kcal/mol, and its kJ/mol fields are written whole, not as
// asterisks.
TEST(EnerVdw, LargeEnergiesAreWrittenWhole) {
  EnergyRun r("FILE  VDWC  " + data_file("VDW_LJ_ER.dat") + "\n");
  r.dir.write("q.par", pair_model("4.0 0.0", "0.13"));
  const ExeRun x = r.run("q.par", "ENER\nVDW\nATOM\n1\nEND\n55501\nATOM\n2\nEND\n55501\n");
  ASSERT_EQ(x.status, 0) << x.console;
  const std::string l = r.dir.slurp("vzerna.out");
  EXPECT_EQ(l.find("***"), std::string::npos) << l;
  const double kcal = listed(l, " The van der Waals energy is:", "kcal/mol"), kj = listed(l, "kcal/mol  ", "kJ/mol");
  EXPECT_GT(kcal, 1e6) << l;
  EXPECT_NEAR(kj, kcal * 4.18684196472168, 1e-6 * kj) << l;
}

}  // namespace
}  // namespace vzerna::vztest

namespace vzerna::vztest {
namespace {

// Two hand-made waters with atomic dipoles and an oxygen quadrupole, at
// the same Cartesian positions in a cube of side `side` (P 1).
std::string water_pair(double side) {
  struct Site {
    const char *name, *el, *axes, *pops;
    int res;
    double x, y, z;
  };
  const char* o = "QUA K1\nUISO 0.02\n6.8 0.0 0.05 0.0 -0.03 0.02 0.01 -0.015 0.005 0.01\n";
  const char* h = "DIP K2\nUISO 0.03\n0.6 0.0 0.1 0.0 0.02\n";
  const Site sites[] = {{"O1", "O", "ZX H1 H2 ", o, 1, 5.0, 5.0, 5.0},    {"H1", "H", "ZX O1 H2 ", h, 1, 5.757, 5.586, 5.0},
                        {"H2", "H", "ZX O1 H1 ", h, 1, 4.243, 5.586, 5.0}, {"O2", "O", "ZX H3 H4 ", o, 2, 12.0, 6.0, 6.0},
                        {"H3", "H", "ZX O2 H4 ", h, 2, 12.3, 6.9, 6.2},   {"H4", "H", "ZX O2 H3 ", h, 2, 12.9, 5.7, 5.6}};
  std::string s = fio::fmt("(A,3F8.2,A)", {"CELL", side, side, side, " 90 90 90 0.71073"}) +
                  "\nSYMM 1 P\n X,Y,Z\nKAPPA 2\n 0.98 0.95\n 1.15 1.2\nATOMS 6\n";
  int n = 0;
  for (const Site& a : sites)
    s += fio::fmt("(A,I2,1X,A,A,I2,3F10.6,A,A)", {"ATOM", ++n, a.name, " WAT", a.res, a.x / side, a.y / side, a.z / side,
                                                  " 1.0 1 ", a.el}) +
         "\n" + a.axes + a.pops;
  return s;
}

// The frames, and so the moments and energies, do not depend on the size
// of the cell the molecules sit in (a large box once collapsed every frame).
TEST(EnerFrames, LargeCellGivesTheEnergyAndDipoleOfASmallOne) {
  EnergyRun r;
  double energy[2], dipole[2][3];
  int i = 0;
  for (double side : {20.0, 60.0}) {
    r.dir.write("w.par", water_pair(side));
    const ExeRun e = r.run("w.par", "ENER\nTOT\nZONE 1 1\nEND\n55501\nZONE 2 2\nEND\n55501\nBU\n"
                                    "WRIT\nDIPO\nN\nZONE 1 1\nEND\nN\nCOOR\nd.dat\n");
    ASSERT_EQ(e.status, 0) << side << e.console;
    const std::string l = r.dir.slurp("vzerna.out");
    EXPECT_EQ(l.find("local axis is short"), std::string::npos) << side << l;
    energy[i] = listed(l, " The energy DENS_TOT * POT_TOT is : ");
    // The atomic dipoles' end about the centre of coordinates.
    const size_t c = l.find(" center of coordinates  in orthogonal coordinates [A]"),
                 d = l.find(" dipoles derived dipole");
    ASSERT_NE(c, std::string::npos) << l;
    ASSERT_NE(d, std::string::npos) << l;
    std::istringstream wc(l.substr(l.find('\n', c))), wd(l.substr(d + 24));
    for (double& x : dipole[i]) {
      double centre = 0.0;
      wc >> centre;
      wd >> x;
      x -= centre;
    }
    ++i;
  }
  // About 0.1 kJ/mol between the waters 7 A apart.
  EXPECT_GT(std::fabs(energy[0]), 0.02);
  EXPECT_NEAR(energy[1], energy[0], 2e-4);
  EXPECT_GT(std::fabs(dipole[0][0]) + std::fabs(dipole[0][1]), 0.05);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(dipole[1][k], dipole[0][k], 2e-4) << k;
}

// L-alanine (P 21 21 21) with its asymmetric unit moved to the copy 65502
// (1/2 - x + 1, -y, 1/2 + z; the Uij turned with it): the same crystal.
std::string alanine_moved() {
  std::istringstream in(slurp(source_file("examples/first-run/true.par")));
  std::string out;
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::vector<std::string> f;
    for (std::string t; w >> t;) f.push_back(t);
    if (!f.empty() && f[0] == "ATOM" && f.size() == 11) {
      const double x = std::stod(f[5]), y = std::stod(f[6]), z = std::stod(f[7]);
      f[5] = fio::fmt_f(1.5 - x, 10, 6);
      f[6] = fio::fmt_f(-y, 10, 6);
      f[7] = fio::fmt_f(0.5 + z, 10, 6);
    } else if (!f.empty() && f[0] == "UANI" && f.size() == 7) {
      f[5] = fio::fmt_f(-std::stod(f[5]), 9, 5);
      f[6] = fio::fmt_f(-std::stod(f[6]), 9, 5);
    } else {
      out += line + "\n";
      continue;
    }
    for (const std::string& t : f) out += " " + t;
    out += "\n";
  }
  return out;
}

// The crystal of AUTO about copies of one molecule that the space group
// relates: each meets the same surroundings, so the same energy and the same
// integrated potential to the printed digits (the cell-shift block about
// the origin gave 55501, 55503 and 65502 energies 7 kJ/mol apart).
TEST(CrystalKeyword, CopiesRelatedBySymmetryMeetTheSameCrystal) {
  EnergyRun r;
  r.dir.write("a.par", slurp(source_file("examples/first-run/true.par")));
  r.dir.write("m.par", alanine_moved());
  std::vector<double> energy;
  for (const char* code : {"55501", "55503", "65502"}) {
    SCOPED_TRACE(code);
    const ExeRun e = r.run("a.par", std::string("ENER\nTOT\n+ATOM\nN1 1\nEND\n") + code + "\n+ALL\nEND\nAUTO\nBU\n");
    ASSERT_EQ(e.status, 0) << e.console;
    energy.push_back(listed(r.dir.slurp("vzerna.out"), " The energy DENS_TOT * POT_TOT is : "));
  }
  ASSERT_FALSE(std::isnan(energy[0]));
  for (double x : energy) EXPECT_NEAR(x, energy[0], 1e-4);
  // The potential of the crystal over the molecule's box: the model and
  // its moved copy.
  std::vector<double> inte;
  for (const char* model : {"a.par", "m.par"}) {
    SCOPED_TRACE(model);
    const ExeRun e = r.run(model, "INTE\nPOT\nTOT\n+ALL\nEND\nAUTO\nO1\n3.0\n\n\n11 11 11\n\nN\n");
    ASSERT_EQ(e.status, 0) << e.console;
    inte.push_back(listed(r.dir.slurp("vzerna.out"), " In this grid of TOT potential, there are : ", "Volts.A**3"));
  }
  ASSERT_FALSE(std::isnan(inte[0]));
  EXPECT_NEAR(inte[1], inte[0], 1e-4);
}


// ENER with XTAL for the potential atoms: the crystal of AUTO without the
// molecule's own copy, so its energy and that of the copy 55501 alone add
// up to AUTO's. XTAL filtered the density's list too, which lost its
// 55501 copy and stopped the run on no contributing atoms.
TEST(CrystalKeyword, XtalEnergyIsAutoLessTheMoleculesOwnCopy) {
  EnergyRun r;
  r.dir.write("a.par", slurp(source_file("examples/first-run/true.par")));
  std::map<std::string, double> energy;
  for (const char* pot : {"AUTO", "XTAL", "55501"}) {
    SCOPED_TRACE(pot);
    const ExeRun e = r.run("a.par", std::string("ENER\nTOT\n+ATOM\nN1 1\nEND\n55501\n+ALL\nEND\n") + pot + "\nBU\n");
    ASSERT_EQ(e.status, 0) << e.console;
    energy[pot] = listed(r.dir.slurp("vzerna.out"), " The energy DENS_TOT * POT_TOT is : ");
    ASSERT_FALSE(std::isnan(energy[pot]));
  }
  // Three values printed to 1e-4.
  EXPECT_NEAR(energy["XTAL"] + energy["55501"], energy["AUTO"], 2e-4);
  EXPECT_GT(std::fabs(energy["55501"]), 1.0);
}

// The cell of the polar crystals below, and two ions of +0.5 and -0.5 e
// whose populations (Pval, P00) each energy kind reads its own way.
const char* const kPolarCell = "CELL 5.2 6.1 7.3 90.0 104.0 90.0 0.71073\n";
std::string polar_ions(const std::string& pops_n, const std::string& pops_o) {
  return "KAPPA 1\n 2.5 2.5\nATOMS 2\n"
         "ATOM 1 N1 RES 1 0.100000 0.200000 0.300000 1.0 1 N\nZX O1 O1 MON K1\nUISO 0.02\n" + pops_n + "\n"
         "ATOM 2 O1 RES 1 0.330000 0.290000 0.410000 1.0 1 O\nZX N1 N1 MON K1\nUISO 0.02\n" + pops_o + "\n";
}

// numpy's Ewald (tin-foil) sum, kJ/mol, of the point charges q of the two
// ions under the operators `ops` (rotation rows, translation) in that
// cell: the energy of the molecule's copy 55501 with the crystal, the
// other copies of the molecule only (own_copy false) or its own copy too.
double polar_ewald_energy(const fs::path& dir, const std::vector<std::string>& ops, double q_n, double q_o,
                          bool own_copy) {
  std::string list;
  for (const std::string& o : ops) list += "[" + o + "],";
  const std::string out = run_python(R"PY(
import numpy as np
from scipy.special import erfc
a, b, c, be = 5.2, 6.1, 7.3, np.radians(104.0)
F = np.array([[a, 0, c * np.cos(be)], [0, b, 0], [0, 0, c * np.sin(be)]])
mol = [(np.array([0.10, 0.20, 0.30]), )PY" + fio::fmt_f(q_n, 12, 8) + R"PY(), (np.array([0.33, 0.29, 0.41]), )PY" +
                                         fio::fmt_f(q_o, 12, 8) + R"PY()]
own_copy = )PY" + (own_copy ? "True" : "False") + R"PY(
sites = []
for o in [)PY" + list + R"PY(]:
    R, t = np.array(o[:9], float).reshape(3, 3), np.array(o[9:], float)
    sites += [(F @ (R @ x + t), q) for x, q in mol]
pos = np.array([s[0] for s in sites]); Q = np.array([s[1] for s in sites])
V = abs(np.linalg.det(F)); K = 2 * np.pi * np.linalg.inv(F).T; al = 0.5
def phi(i):  # Ewald potential at site i of every charge but its own
    v = -2 * al / np.sqrt(np.pi) * Q[i]
    for n in np.ndindex(9, 9, 9):
        d = pos[i] - pos - F @ (np.array(n) - 4); r = np.linalg.norm(d, axis=1)
        m = r > 1e-9
        v += np.sum(Q[m] * erfc(al * r[m]) / r[m])
    for h in np.ndindex(17, 17, 17):
        k = K @ (np.array(h) - 8); k2 = k @ k
        if k2 == 0: continue
        v += 4 * np.pi / V * np.exp(-k2 / (4 * al * al)) / k2 * np.sum(Q * np.cos((pos[i] - pos) @ k))
    return v
E = 0.0
for i in range(len(mol)):
    E += Q[i] * phi(i)
    for j in range(len(mol)):
        if j != i and not own_copy: E -= Q[i] * Q[j] / np.linalg.norm(pos[i] - pos[j])
print('%.9f' % E)
)PY", dir);
  // e^2/A to kJ/mol as the program converts.
  return out.empty() ? std::nan("") : std::stod(out) * 1389.33;
}

// ENER with XTAL or AUTO in a polar crystal: the sphere of copies plus its
// surface terms is the periodic (tin-foil) lattice sum, against numpy's
// Ewald sum of point charges, for the densities of compact ions (kappa
// 2.5: no density overlaps a neighbour) and for the point charges of PNT.
// The bare sphere, or a block of cells, misses it by kJ/mol: the crystal's
// dipole makes the sum settle on the shape, not on the size; and a block
// about the origin gave the copies of one molecule other surroundings
// (P 21: 55501 and 56602 1.3 kJ/mol apart).
TEST(CrystalKeyword, XtalEnergyOfAPolarCrystalIsItsEwaldSum) {
  const char* const p1 = "SYMM 1 P\n X,Y,Z\n";
  const char* const p21 = "SYMM 2 P\n X,Y,Z\n -X,1/2+Y,-Z\n";
  const std::vector<std::string> ops1{"1,0,0, 0,1,0, 0,0,1, 0,0,0"};
  const char* const pm1 = "SYMM 2 P\n X,Y,Z\n -X,-Y,-Z\n";
  const std::vector<std::string> opsm1{"1,0,0, 0,1,0, 0,0,1, 0,0,0", "-1,0,0, 0,-1,0, 0,0,-1, 0,0,0"};
  const std::vector<std::string> ops21{"1,0,0, 0,1,0, 0,0,1, 0,0,0", "-1,0,0, 0,1,0, 0,0,-1, 0,0.5,0"};
  struct Case {
    const char* name;
    const char* symm;  // SYMM block
    const std::vector<std::string>* ops;  // the same operators for numpy
    const char* kind;  // ENER kind: TOT (then an integration) or PNT
    const char* integration;
    const char* pot;   // the potential atoms' keyword
    const char* copy;  // the density atoms' copy
  };
  const Case cases[] = {
      {"P 1, series", p1, &ops1, "TOT", "BU", "XTAL", "55501"},
      {"P 21, series", p21, &ops21, "TOT", "BU", "XTAL", "55501"},
      {"P 21, integrated", p21, &ops21, "TOT", "SP", "XTAL", "55501"},
      {"P 1, point charges", p1, &ops1, "PNT", "", "XTAL", "55501"},
      {"P 1, point charges, own copy", p1, &ops1, "PNT", "", "AUTO", "55501"},
      {"P 21, point charges", p21, &ops21, "PNT", "", "XTAL", "55501"},
      {"P 21, point charges, own copy", p21, &ops21, "PNT", "", "AUTO", "55501"},
      {"P 21, point charges, copy 55502", p21, &ops21, "PNT", "", "AUTO", "55502"},
      {"P 21, point charges, copy 56602", p21, &ops21, "PNT", "", "AUTO", "56602"},
      // Not polar, yet the block of cells about the origin missed it too.
      {"P -1, point charges", pm1, &opsm1, "PNT", "", "XTAL", "55501"},
  };
  EnergyRun r;
  std::map<std::string, double> ewald;  // by group and keyword
  std::map<std::string, double> first;  // PNT's first energy of each of them
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool pnt = std::string(c.kind) == "PNT", own = std::string(c.pot) == "AUTO";
    // Pval is the point charge of PNT; 4.5 of 5 and 6.5 of 6 valence
    // electrons give the ions of TOT.
    r.dir.write("x.par", std::string(kPolarCell) + c.symm +
                             (pnt ? polar_ions("0.5 0.0", "-0.5 0.0") : polar_ions("4.5 0.0", "6.5 0.0")));
    const ExeRun e = r.run("x.par", std::string("ENER\n") + c.kind + "\n+ALL\nEND\n" + c.copy + "\n+ALL\nEND\n" +
                                        c.pot + "\n" + (pnt ? "" : std::string(c.integration) + "\n"));
    ASSERT_EQ(e.status, 0) << e.console;
    const std::string l = r.dir.slurp("vzerna.out");
    const double E = pnt ? listed(l, " The electrostatic energy derived from point charges is :")
                         : listed(l, " The energy DENS_TOT * POT_TOT is : ");
    const std::string key = std::string(c.symm) + c.pot;
    if (!ewald.count(key)) ewald[key] = polar_ewald_energy(r.dir.path(), *c.ops, 0.5, -0.5, own);
    ASSERT_FALSE(std::isnan(ewald[key]));
    EXPECT_NEAR(E, ewald[key], 2e-3) << l;
    EXPECT_NE(l.find(" surface terms of the sphere    :"), std::string::npos) << l;
    // Copies that the space group relates meet the same crystal, to the
    // printed digits.
    if (!pnt) continue;
    if (!first.count(key)) first[key] = E;
    EXPECT_NEAR(E, first[key], 2e-4);
  }
}

// Copies that are not neutral, summed over the crystal's sphere (AUTO or
// XTAL): the sum grows with the sphere, and a model whose Pval are
// populations gave 2.8e9 kJ/mol with no word. PNT (point charges), ENER TOT
// and ELEC of the whole density or its deformation go on and warn with the
// charge of a copy; neutral copies, copies named by their codes (no
// sphere), and the parts of a density that are charged by their nature
// (VAL) give no warning.
TEST(CrystalKeyword, ChargedCopiesAreWarnedOf) {
  struct Case {
    const char* name;
    const char* q_o;       // O1's Pval; N1 has +0.5 (PNT) or 4.5 of 5 valence electrons
    std::string commands;  // after the model
    const char* warning;   // the first line's start, or null
  };
  const std::string pnt = "ENER\nPNT\n+ALL\nEND\n55501\n+ALL\nEND\n";
  const std::string tot = "ENER\nTOT\n+ALL\nEND\n55501\n+ALL\nEND\n";
  auto plane = [](const char* type) {
    return std::string("ELEC\n") + type + "\nPL\nAUTO\nXY\nN1\n55501\nN1\n65501\nN1\n56501\n-0.5 0.5\n-0.5 0.5\n1\n0.0\n0.5\n" +
           "m.grd\nm.ps\nN\n";
  };
  const char* const point = " WARNING : the point charges of the potential atoms sum to";
  const char* const copy = " WARNING : each copy of the potential atoms carries";
  const Case cases[] = {
      {"PNT charged, XTAL", "-0.3 0.0", pnt + "XTAL\n", point},
      {"PNT charged, AUTO", "-0.3 0.0", pnt + "AUTO\n", point},
      {"PNT charged, codes", "-0.3 0.0", pnt + "55501 56501\n", nullptr},
      {"PNT neutral, XTAL", "-0.5 0.0", pnt + "XTAL\n", nullptr},
      {"TOT charged, XTAL", "6.3 0.0", tot + "XTAL\nBU\n", copy},
      {"TOT neutral, XTAL", "6.5 0.0", tot + "XTAL\nBU\n", nullptr},
      {"TOT charged, codes", "6.3 0.0", tot + "55501 56501\nBU\n", nullptr},
      {"ELEC TOT charged", "6.3 0.0", plane("TOT"), copy},
      {"ELEC DEF charged", "6.3 0.0", plane("DEF"), copy},
      {"ELEC TOT neutral", "6.5 0.0", plane("TOT"), nullptr},
      {"ELEC VAL charged", "6.3 0.0", plane("VAL"), nullptr},
  };
  EnergyRun r;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool points = c.commands.rfind("ENER\nPNT", 0) == 0;
    r.dir.write("x.par", std::string(kPolarCell) + "SYMM 1 P\n X,Y,Z\n" + polar_ions(points ? "0.5 0.0" : "4.5 0.0", c.q_o));
    const ExeRun e = r.run("x.par", c.commands);
    ASSERT_EQ(e.status, 0) << e.console;
    const std::string l = r.dir.slurp("vzerna.out");
    if (points) {
      EXPECT_FALSE(std::isnan(listed(l, " The electrostatic energy derived from point charges is :"))) << l;
    }
    for (const char* w : {point, copy}) {
      const size_t at = l.find(w);
      EXPECT_EQ(at != std::string::npos, c.warning == w) << l;
      EXPECT_EQ(e.console.find(w) != std::string::npos, c.warning == w) << e.console;
      if (at == std::string::npos) continue;
      // N1 +0.5 and O1 -0.3 (TOT: 4.5 of 5 and 6.3 of 6 valence electrons).
      EXPECT_NEAR(listed(l.substr(at), w == point ? "sum to" : "carries", w == point ? " e per copy" : " e"), 0.2, 2e-4);
      EXPECT_NE(l.find(" WARNING : a crystal of charged copies has no ", at), std::string::npos) << l;
    }
  }
}

}  // namespace
}  // namespace vzerna::vztest
