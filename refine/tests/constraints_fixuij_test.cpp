// FIXUIJ values as the built Zerna stores them on a hand-made formamide in
// P 21/c (beta 100.5): the six Uij of an anisotropic atom are kept as
// written; an isotropic hydrogen given a whole tensor (the neutron model's
// Uij carried to an X-ray model with isotropic hydrogens) takes its Ueq,
// with a warning, and one given a value and five zeros keeps that value.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace zerna {
namespace {

using testsupport::RunResult;
using testsupport::TempDir;

const char* kModel = R"(WSIG      1.00000
CELL     3.6900   9.0400   6.9900  90.0000 100.5000  90.0000  0.71073
ZERR     0.0000   0.0000   0.0000   0.0000   0.0000   0.0000
SYMM     2   P   CENTRO
 X , Y,  Z
 -X , 1/2+Y,  1/2-Z
SCALE  1   1.000000
FMULT     1.00000
UOVER     0.00000   ISO
EXTIN  0.00000   GAUSSIAN      ISOT   TYP1
DUMMY      0
KAPPA      6
   1.000000   1.000000
   1.000000   1.000000
   1.000000   1.000000
   1.000000   1.000000
   1.000000   1.000000
   1.000000   1.000000
ATOMS      6
ATOM     1  O1    MOL    1   0.736290   0.897270  -0.003520  1.0000   1 O
 XY  C1        N1           OCT  K1      V0   M0   Q0
UANI  0.019080  0.022410  0.019450  -.000030  0.003640  -.000200
 6.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.
ATOM     2  N1    MOL    1   0.983340   0.684120   0.132780  1.0000   1 N
 XY  C1        H2           OCT  K2      V0   M0   Q0
UANI  0.017850  0.021720  0.017700  0.004410  0.004730  0.002000
 5.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.
ATOM     3  C1    MOL    1   0.959760   0.830640   0.118400  1.0000   1 C
bXY  O1        N1           OCT  K3      V0   M0   Q0
UANI  0.018110  0.020830  0.025610  0.001230  0.003540  0.002070
 4.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.
ATOM     4  H1    MOL    1   1.163030   0.888100   0.228010  1.0000   1 H
 ZX  C1        O1           DIP  K4      V0   M0   Q0
UISO  0.040000
 1.00000  0.      0.     0.     0.
ATOM     5  H2    MOL    1   0.810120   0.619760   0.039540  1.0000   1 H
 ZX  N1        C1           DIP  K5      V0   M0   Q0
UISO  0.040000
 1.00000  0.      0.     0.     0.
ATOM     6  H3    MOL    1   1.174460   0.637220   0.236940  1.0000   1 H
 ZX  N1        C1           DIP  K6      V0   M0   Q0
UISO  0.040000
 1.00000  0.      0.     0.     0.
ANHAR    0    3
STOP
)";

// Intensities of the model with multipoles (simulated): enough for one cycle
// of the scale and the Uiso of H3 (0kl only, the free variables of the run).
const char* kData = R"(   0   0   2     526.737     2.833
   0   0   4      16.348     0.413
   0   0   6      72.570     0.893
   0   0   8     138.186     1.259
   0   1   1     510.570     2.767
   0   1   2    1180.153     4.983
   0   1   3     271.119     1.867
   0   1   5      63.797     0.827
   0   1   6     105.545     1.099
   0   1   7      15.515     0.403
   0   2   0     369.142     2.245
   0   2   1      12.542     0.367
   0   2   2      53.586     0.767
   0   2   4     224.965     1.664
   0   2   8       8.250     0.299
)";

// Ueq = 1/3 sum U^ij a*_i a*_j (a_i . a_j) of a tensor in the CIF convention.
double ueq(const std::array<double, 6>& u) {
  const double kRad = M_PI / 180.0;
  const double a = 3.69, b = 9.04, c = 6.99, beta = 100.5 * kRad;
  const double as = 1.0 / (a * std::sin(beta)), bs = 1.0 / b, cs = 1.0 / (c * std::sin(beta));
  return (u[0] * as * as * a * a + u[1] * bs * bs * b * b + u[2] * cs * cs * c * c +
          2.0 * u[4] * as * cs * a * c * std::cos(beta)) /
         3.0;
}

// The displacement line of an atom of a parameter file.
std::vector<double> uij_of(const std::string& par, const std::string& name) {
  std::istringstream in(par);
  std::vector<double> v;
  for (std::string l; std::getline(in, l);) {
    std::istringstream w(l);
    std::string k, num, n;
    w >> k >> num >> n;
    if (k != "ATOM" || n != name) continue;
    std::getline(in, l);
    std::getline(in, l);
    std::istringstream u(l);
    u >> k;
    for (double x; u >> x;) v.push_back(x);
    break;
  }
  return v;
}

// One cycle of the formamide model with the constraints file `cons`, only
// the hydrogens' U refined beside the scale.
RunResult run_with_constraints(TempDir& d, const std::string& cons) {
  d.write("form_00.par", kModel);
  d.write("form.hkl", kData);
  d.write("CONSTRAIN", cons + "END\n");
  d.write("zerna.inp",
          "FILE PARA form_00.par\nHKLI I\nFILE DATA form.hkl\nFILE CONS CONSTRAIN\nSELE SCA UIJ HYD\nREFI LS 1\nEXIT\n");
  return testsupport::run_zerna(d, "zerna.inp");
}

TEST(ConstraintsFixUij, ValuesOnAnisotropicAndIsotropicAtoms) {
  const std::array<double, 6> h1 = {0.033403, 0.048627, 0.037475, -0.008742, -0.001210, -0.013951};
  struct Case {
    const char* atom;
    const char* line;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {"C1", "FIXUIJ C1 1 0.018500 0.021000 0.025000 0.001100 0.003500 0.002100",
       {0.0185, 0.021, 0.025, 0.0011, 0.0035, 0.0021}},
      // U11 alone (0.033403) was stored as its Uiso, without a word.
      {"H1", "FIXUIJ H1 1 0.033403 0.048627 0.037475 -.008742 -.001210 -.013951", {ueq(h1)}},
      {"H2", "FIXUIJ H2 1 0.035 0 0 0 0 0", {0.035}},
  };
  std::string cons;
  for (const Case& c : cases) cons += std::string(c.line) + "\n";
  TempDir d;
  const RunResult r = run_with_constraints(d, cons);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string par = d.slurp("form_01.par");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.atom);
    const std::vector<double> u = uij_of(par, c.atom);
    ASSERT_EQ(u.size(), c.expected.size());
    for (size_t k = 0; k < u.size(); ++k) EXPECT_NEAR(u[k], c.expected[k], 2e-6) << k;
  }
  const std::string log = d.slurp("CONSTRAIN.log");
  EXPECT_NE(log.find("FIXUIJ on an isotropic atom: its Uiso is the Ueq of the six Uij"), std::string::npos) << log;
  // Only H1 was given a tensor.
  EXPECT_EQ(log.find("Uiso = Ueq     1 MOL H2"), std::string::npos) << log;
  EXPECT_NE(r.console.find("WARNING"), std::string::npos) << r.console;
}

// CONSTRAIN.log listed a FIXUIJ line only when the selection refined the
// atom's U: C1's values were set under SELE ... HYD (only the hydrogens'
// U refined) without a line under the heading, as were a neutron model's H
// tensors under NOH. Each line is listed with its atom and the six values
// set, and the parameter file holds them.
TEST(ConstraintsFixUij, LogListsEveryLineApplied) {
  struct Line {
    const char* atom;
    std::array<double, 6> u;
  };
  const Line lines[] = {{"C1", {0.0185, 0.021, 0.025, 0.0011, 0.0035, 0.0021}},
                        {"H2", {0.035, 0.041, 0.029, -0.004, 0.002, -0.006}},
                        {"H3", {0.033, 0.048, 0.037, -0.008, -0.001, -0.013}}};
  std::string cons;
  for (const Line& l : lines) {
    cons += std::string("FIXUIJ ") + l.atom + " 1";
    for (double v : l.u) cons += " " + std::to_string(v);
    cons += "\n";
  }
  TempDir d;
  const RunResult r = run_with_constraints(d, cons);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string log = d.slurp("CONSTRAIN.log");
  const size_t head = log.find("--> Now applying following FIXUIJ CONSTRAINts :");
  ASSERT_NE(head, std::string::npos) << log;
  // " ===>   FIXUIJ     1 MOL C1     0.018500 ...": the atom and its six values.
  std::map<std::string, std::vector<double>> listed;
  std::istringstream in(log.substr(head));
  for (std::string l; std::getline(in, l);) {
    std::istringstream w(l);
    std::string arrow, key, nres, res, atom;
    if (!(w >> arrow >> key >> nres >> res >> atom) || arrow != "===>" || key != "FIXUIJ") continue;
    std::vector<double>& v = listed[atom];
    for (double x; w >> x;) v.push_back(x);
  }
  EXPECT_EQ(listed.size(), 3u) << log;
  const std::string par = d.slurp("form_01.par");
  for (const Line& l : lines) {
    SCOPED_TRACE(l.atom);
    ASSERT_EQ(listed.count(l.atom), 1u) << log;
    ASSERT_EQ(listed[l.atom].size(), 6u) << log;
    for (size_t k = 0; k < 6; ++k) EXPECT_NEAR(listed[l.atom][k], l.u[k], 1e-6) << k;
    // The anisotropic C1 keeps the six as written, the isotropic H atoms
    // take their Ueq (the case above).
    const std::vector<double> u = uij_of(par, l.atom);
    const bool aniso = std::string(l.atom) == "C1";
    const std::vector<double> want = aniso ? std::vector<double>(l.u.begin(), l.u.end()) : std::vector<double>{ueq(l.u)};
    ASSERT_EQ(u.size(), want.size());
    for (size_t k = 0; k < u.size(); ++k) EXPECT_NEAR(u[k], want[k], 2e-6) << k;
  }
}

}  // namespace
}  // namespace zerna
