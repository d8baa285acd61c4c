// Targets of the UIJPLU and RP0VAL restraints against numpy, and the word
// counts of the lines that name no atoms (UIJALL, VALKAP), through the
// built Zerna on urea (N and the hydrogens on the mirror x = y) and in a
// triclinic cell.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>

#include "restraints_fixture.h"

namespace zerna::testing {
namespace {

using testsupport::RunResult;
using testsupport::TempDir;

std::string read(const std::string& path) { return testsupport::slurp_file(path); }

// The six numbers after `head` on the line that follows the line holding
// `after` (or on the first such line when `after` is empty).
std::vector<double> six_after(const std::string& log, const std::string& after, const std::string& head) {
  const size_t a = after.empty() ? 0 : log.find(after);
  if (a == std::string::npos) return {};
  const size_t h = log.find(head, a);
  if (h == std::string::npos) return {};
  std::istringstream in(log.substr(h + head.size(), log.find('\n', h) - h - head.size()));
  std::vector<double> v;
  for (double x; in >> x;) v.push_back(x);
  return v;
}

// Target of UIJPLU for the hydrogen `h` on the carrier `c` of a parameter
// file: the carrier's tensor, Uiso everywhere and Urb - Uiso along the
// Cartesian bond, brought back to the file's U convention.
std::string uijplu_reference(const std::string& par, const std::string& c, const std::string& h, double urb,
                             double uiso) {
  std::ostringstream py;
  py << "import sys; sys.path.insert(0, '" << ZERNA_SOURCE_DIR << "/refine/tests')\n"
     << "import numpy as np\nfrom geometry_model import Model\n"
     << "m = Model('" << par << "')\nat = {a.name: a for a in m.atoms}\n"
     << "r = m.cell.reciprocal(); N = np.diag([r.a, r.b, r.c]); A = m.orth\n"
     << "u = at['" << c << "'].uani\n"
     << "U = np.array([[u[0],u[3],u[4]],[u[3],u[1],u[5]],[u[4],u[5],u[2]]])\n"
     << "n = A @ (at['" << c << "'].xyz - at['" << h << "'].xyz); n /= np.linalg.norm(n)\n"
     << "T = A @ N @ U @ N @ A.T + " << uiso << " * np.eye(3) + (" << urb << " - " << uiso << ") * np.outer(n, n)\n"
     << "B = np.linalg.inv(A @ N); t = B @ T @ B.T\n"
     << "print(t[0,0], t[1,1], t[2,2], t[0,1], t[0,2], t[1,2])\n";
  return py.str();
}

void expect_six(const std::vector<double>& got, const std::string& ref, double tol) {
  std::istringstream in(ref);
  std::vector<double> want;
  for (double x; in >> x;) want.push_back(x);
  ASSERT_EQ(want.size(), 6u) << ref;
  ASSERT_EQ(got.size(), 6u);
  for (size_t k = 0; k < 6; ++k) EXPECT_NEAR(got[k], want[k], tol) << k;
}

// Refinement cycles of urea (anisotropic hydrogens; conjugate gradients,
// with the site relations: without them the rounding left of a forbidden
// Uij stops the run) with a restraints file; returns the restraint log.
std::string urea_cycle(const TempDir& d, const std::string& model, const std::string& restraints,
                       const std::string& sele, int cycles = 1) {
  d.write("zerna.tab", read(std::string(ZERNA_DATA_DIR) + "/zerna.tab"));
  d.write("WAVEF", read(std::string(ZERNA_DATA_DIR) + "/WAVEF"));
  d.write("u_01.par", model);
  d.write("urea.hkl", read(std::string(ZERNA_SOURCE_DATA) + "/diffraction/urea/urea.hkl"));
  d.write("RESTRAIN.txt", restraints);
  d.write("zerna.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA u_01.par\nFILE REST RESTRAIN.txt\n"
                       "HKLI I FORMAT (3I4,2F8.2)\nFILE DATA urea.hkl\nFILE CONS CONSTRAIN.txt\nPREP CONS FIXY\nSELE " + sele + "\nREFI CG " +
                           std::to_string(cycles) + "\nWRIT PARA last.par\nEXIT\n");
  const RunResult r = testsupport::run_zerna(d, "zerna.inp");
  EXPECT_EQ(r.status, 0) << r.console << d.slurp("zerna.out");
  return d.slurp("RESTRAIN.log");
}

// UIJPLU on urea N-H1 and N-H2 (a tetragonal cell, where a target built
// with the cosines of the reciprocal angles loses its off-diagonal part)
// and on a hydrogen of a triclinic cell.
TEST(RestraintTargets, UijPlusIncrementAlongTheBond) {
  TempDir d;
  const std::string log = urea_cycle(d, testsupport::test_data_text("urea.par"),
                                     "UIJPLU N 1 H1 1 0.006 0.012 0.001\nUIJPLU N 1 H2 1 0.006 0.012 0.001\n", "SCA UIJ");
  for (const char* h : {"H1", "H2"}) {
    SCOPED_TRACE(h);
    const std::vector<double> got = six_after(log, std::string("UIJPLU N 1 ") + h, "Uij_target =");
    expect_six(got, testsupport::run_python(uijplu_reference(d.str() + "u_01.par", "N", h, 0.006, 0.012), d.path()),
               2e-6);
  }
  // On the mirror the N-H1 bond has equal x and y parts: the increment
  // along it has an off-diagonal U12 part.
  const std::vector<double> t1 = six_after(log, "UIJPLU N 1 H1", "Uij_target ="),
                            un = six_after(log, "UIJPLU N 1 H1", "Uij(N    ) =");
  ASSERT_EQ(un.size(), 6u);
  ASSERT_EQ(t1.size(), 6u);
  EXPECT_GT(std::fabs(t1[3] - un[3]), 1e-3);

  RestraintDir t;
  t.read_model(R"(! triclinic pair
CELL 7.0 8.0 9.0 75.0 100.0 110.0 0.71073
SYMM 1 P
 X, Y, Z
SCALE 1 1.0
FMULT 1.0
KAPPA 1
 1.0 1.0
ATOMS 2
ATOM 1 C1 MOL 1 0.100 0.200 0.300 1.0 1 C
ZX 1_H1 1_H1 MON K1
UANI 0.010 0.012 0.014 0.002 -0.001 0.003
4.0 0.0
ATOM 2 H1 MOL 1 0.180 0.260 0.370 1.0 1 H
ZX 1_C1 1_C1 MON K1
UANI 0.030 0.020 0.025 0.004 0.001 -0.002
1.0 0.0
STOP
)");
  t.prepare("UIJ");
  const std::string tl = t.run_file("UIJPLU C1 1 H1 1 0.004 0.015 0.002\n");
  expect_six(six_after(tl, "", "Uij_target ="),
             testsupport::run_python(uijplu_reference(t.path("model.par"), "C1", "H1", 0.004, 0.015), t.dir()), 2e-6);
}

// RP0VAL holds Pval / P00: the targets keep the product of the two
// populations and reach the ratio; an atom without monopole is left alone,
// so a spherical start refines to the same valence populations as without
// the line.
TEST(RestraintTargets, Rp0valRatioOfPvalToP00) {
  // C with a monopole population, the hydrogens without.
  std::string model = testsupport::test_data_text("urea.par");
  const std::string cpop = "4.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000";
  const size_t c = model.find(cpop, model.find("ATOM 5 C"));
  ASSERT_NE(c, std::string::npos);
  model.replace(c, cpop.size(), "4.0000 0.2000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000");
  TempDir d;
  // Pval and the monopole refined: with every multipole of urea free on its
  // special positions the cycle runs off and the model cannot be written.
  const std::string log = urea_cycle(d, model, "RP0VAL C 10.0 0.01\nRP0VAL H 10.0 0.01\n", "SCA VAL P00");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(log, m, std::regex(R"(C    Pval= +(\S+) P00 +(\S+) ratio +(\S+)Del/Sig.*\nPval_targ= +(\S+) P00_TARG +(\S+))")))
      << log;
  const double pv = std::stod(m[1]), p0 = std::stod(m[2]), rho = std::stod(m[3]), pvt = std::stod(m[4]),
               p0t = std::stod(m[5]);
  // Populations held per site (C on 2c: occupancy over multiplicity 1/4).
  EXPECT_NEAR(pv, 1.0, 1e-4);
  EXPECT_NEAR(p0, 0.05, 1e-4);
  EXPECT_NEAR(rho, pv / p0, 1e-3);
  EXPECT_NEAR(pvt / p0t, 10.0, 2e-2);
  EXPECT_NEAR(pvt * p0t, pv * p0, 1e-4);
  for (const char* h : {"H1   Pval=    0.5000 P00 = 0: no ratio, not restrained",
                        "H2   Pval=    0.5000 P00 = 0: no ratio, not restrained"})
    EXPECT_NE(log.find(h), std::string::npos) << log;

  // Spherical start: the line changes nothing.
  TempDir with, without;
  urea_cycle(with, testsupport::test_data_text("urea.par"), "RP0VAL C 1.0 0.01\n", "SCA VAL", 3);
  urea_cycle(without, testsupport::test_data_text("urea.par"), "", "SCA VAL", 3);
  auto pval_c = [](const TempDir& t) {
    const std::string par = t.slurp("last.par");
    std::istringstream in(par.substr(par.find('\n', par.find('\n', par.find('\n', par.find("ATOM     5")) + 1) + 1) + 1));
    double v = 0;
    in >> v;
    return v;
  };
  EXPECT_NEAR(pval_c(with), pval_c(without), 1e-4);
  EXPECT_GT(pval_c(with), 3.7);
}

// Lines that name no atoms: UIJALL with sigma and threshold (3 words, a
// threshold of 0 included) restrains every anisotropic atom; VALKAP with
// one element reaches its kind; a 2-word UIJALL is refused.
TEST(RestraintTargets, LinesWithoutAtomsTakeTheWordsTheyNeed) {
  // O (kappa set 1) with a charge and a kappa off 1.
  std::string model = testsupport::test_data_text("urea.par");
  const size_t k = model.find("KAPPA 4\n 1.0000 1.0000");
  ASSERT_NE(k, std::string::npos);
  model.replace(k, 22, "KAPPA 4\n 1.0200 1.0000");
  const size_t o = model.find("6.0000 0.0000", model.find("ATOM 1 O"));
  ASSERT_NE(o, std::string::npos);
  model.replace(o, 6, "6.2000");
  TempDir d;
  const std::string log = urea_cycle(d, model, "UIJALL 0.01 0.0\nVALKAP O 0.01\nUIJALL 0.01\n", "SCA UIJ VAL");
  EXPECT_EQ(testsupport::count_of(log, "RESTRAIN UIJRES:"), 5) << log;
  EXPECT_NE(log.find(" atomic charges q=Nval-Pval are  restrained to be correlated with  Kappa1's"), std::string::npos);
  EXPECT_NE(log.find("Atom Nres   KP1      Pval_target  Pval  "), std::string::npos) << log;
  EXPECT_EQ(testsupport::count_of(log, "a restrain requires at least 3 words in line"), 1) << log;
}

// KAPVAL correlates scalar kappas with charges: an elliptical set (O here)
// has none and takes no part, the other sets keep theirs.
TEST(RestraintTargets, KappaChargeCorrelationLeavesEllipticalSetsOut) {
  std::string model = testsupport::test_data_text("urea.par");
  const std::string sets = "KAPPA 4\n 1.0000 1.0000\n 1.0000 1.0000\n 1.0000 1.0000\n";
  const size_t k = model.find(sets);
  ASSERT_NE(k, std::string::npos);
  model.replace(k, sets.size(), "KAPPA 4\nE 1.04 1.04 0.97 0.0 0.0 0.0 1.0\n 1.0000 1.0000\n 1.0200 1.0000\n");
  const size_t o = model.find("6.0000 0.0000", model.find("ATOM 1 O"));
  ASSERT_NE(o, std::string::npos);
  model.replace(o, 6, "6.2000");
  const size_t c = model.find("4.0000 0.0000", model.find("ATOM 5 C"));
  ASSERT_NE(c, std::string::npos);
  model.replace(c, 6, "3.9000");
  TempDir d;
  const std::string log = urea_cycle(d, model, "KAPVAL O C 0.01\n", "SCA KP1");
  const size_t t = log.find("Atom Nres Pval-Nval d(Pval-Nval) Kappa1 KP1_target dev_Kappa1 Del/Sig");
  ASSERT_NE(t, std::string::npos) << log;
  const std::string rows = log.substr(t);
  EXPECT_NE(rows.find("\nC    "), std::string::npos) << rows;
  EXPECT_EQ(rows.find("\nO    "), std::string::npos) << rows;
}

}  // namespace
}  // namespace zerna::testing
