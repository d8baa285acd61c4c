// Anomalous dispersion look-up: interpolation in the "#S" file, the Mo K-alpha
// table, the name rules, look-ups the file cannot serve, a declared file at
// Mo K-alpha through Zerna against numpy's Bijvoet pairs, and a WAVL block
// of reflections through Zerna.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "scattering/anomalous.h"
#include "scattering_fixture.h"

namespace zerna {
namespace {

using scattest::ScatDir;

// Two elements; columns: E, -f'', unused, f', unused.
const char* kAnom =
    "# test anomalous file\n"
    "#S   6 C   carbon\n"
    "#L E -f'' Z+f' f' f''\n"
    "   5.0  -0.10  6.2  0.20  0.10\n"
    "  10.0  -0.04  6.1  0.08  0.04\n"
    "  20.0  -0.01  6.0  0.02  0.01\n"
    "#S   8 O   oxygen\n"
    "   5.0  -0.30  8.4  0.40  0.30\n"
    "  20.0  -0.02  8.0  0.05  0.02\n"
    "#S  26 Fe  iron\n"
    "   5.0  -3.0   4.0\n";

struct Anom {
  ScatDir d;
  explicit Anom(float lambda) {
    d.model({"C"}, lambda);
    d.st().runfiles.ANOMFILE = d.write("asf.dat", kAnom);
  }
};

TEST(ScatteringAnomalous, InterpolatesLinearlyInEnergy) {
  const double E = 7.5;  // between the 5 and 10 keV lines of C
  Anom a(static_cast<float>(12.3985 / E));
  AnomPair f = get_anom(a.d.st(), "C", 0);
  EXPECT_NEAR(f[0], 0.14f, 1e-5);
  EXPECT_NEAR(f[1], 0.07f, 1e-5);
  // Below the first line: from zero at zero energy.
  a.d.st().scafacts.LAMBDA[0] = static_cast<float>(12.3985 / 2.5);
  f = get_anom(a.d.st(), "C", 0);
  EXPECT_NEAR(f[0], 0.10f, 1e-5);
  EXPECT_NEAR(f[1], 0.05f, 1e-5);
  // Exactly on a line.
  a.d.st().scafacts.LAMBDA[0] = static_cast<float>(12.3985 / 20.0);
  f = get_anom(a.d.st(), "O", 0);
  EXPECT_NEAR(f[0], 0.05f, 1e-4);
  EXPECT_NEAR(f[1], 0.02f, 1e-4);
  EXPECT_NE(a.d.listing().find("Using value interpolated from Kissel table (1995)"), std::string::npos);
}

TEST(ScatteringAnomalous, LookUpsTheFileCannotServeStopTheRun) {
  Anom a(static_cast<float>(12.3985 / 30.0));  // above the last line of C
  std::string msg = a.d.fatal([&] { get_anom(a.d.st(), "C", 0); });
  EXPECT_NE(msg.find("element [C]"), std::string::npos) << msg;
  EXPECT_NE(msg.find("30.0000 keV"), std::string::npos) << msg;
  EXPECT_NE(msg.find("energy above the last data line"), std::string::npos) << msg;
  a.d.st().scafacts.LAMBDA[0] = static_cast<float>(12.3985 / 6.0);
  msg = a.d.fatal([&] { get_anom(a.d.st(), "Fe", 0); });  // a data line of three numbers
  EXPECT_NE(msg.find("element [Fe]"), std::string::npos) << msg;
  EXPECT_NE(msg.find("6.0000 keV"), std::string::npos) << msg;
  EXPECT_NE(msg.find("data line without five numbers"), std::string::npos) << msg;
}

TEST(ScatteringAnomalous, MoKalphaTableAndNameRules) {
  Anom a(0.71073f);
  AnomPair f = get_anom(a.d.st(), "N", 0);  // not in the file: zero, also in Mo radiation
  EXPECT_EQ(f[0], 0.0f);
  EXPECT_NE(a.d.listing().find(" --> Element [N   ] not found in asf_Kissel database"), std::string::npos);
  f = get_anom(a.d.st(), "C", 0);
  EXPECT_FLOAT_EQ(f[0], 0.0033f);
  EXPECT_FLOAT_EQ(f[1], 0.0016f);
  EXPECT_NE(a.d.listing().find("Mo Ka radiation: taking International Tables anom. values for chem: C"),
            std::string::npos);
  a.d.st().scafacts.LAMBDA[0] = 0.7108f;  // still Mo K-alpha
  EXPECT_FLOAT_EQ(get_anom(a.d.st(), "C", 0)[0], 0.0033f);
  a.d.st().scafacts.LAMBDA[0] = 0.7109f;  // interpolated from the file
  EXPECT_NEAR(get_anom(a.d.st(), "C", 0)[0], 0.08 - 0.06 * (12.3985 / 0.7109 - 10.0) / 10.0, 1e-4);

  struct Rule {
    const char* type;
    const char* element;
  };
  for (const Rule& r : {Rule{"O_", "O   "}, Rule{"Cl_", "Cl  "}, Rule{"Fe3+", "Fe  "}, Rule{"O2-", "O   "},
                        Rule{"C_v", "C_v "}, Rule{"O1", "O1  "}, Rule{"C_2", "C_  "}})
    EXPECT_EQ(anom_element(r.type), r.element) << r.type;
  a.d.st().scafacts.LAMBDA[0] = 0.71073f;
  EXPECT_EQ(get_anom(a.d.st(), "C_v", 0)[0], 0.0f);
  EXPECT_FLOAT_EQ(get_anom(a.d.st(), "O_c", 0)[0], 0.0106f);  // takes O's
  EXPECT_EQ(get_anom(a.d.st(), "O_c1", 0)[0], 0.0f);
  EXPECT_EQ(get_anom(a.d.st(), "C_1", 0)[0], 0.0f);
  EXPECT_NE(a.d.listing().find("except for '_c' atoms types"), std::string::npos);
}

TEST(ScatteringAnomalous, WithoutAFileTheTermsAreZero) {
  ScatDir d;
  d.model({"C"});
  AnomPair f = get_anom(d.st(), "Br", 0);
  EXPECT_EQ(f[0], 0.0f);
  EXPECT_NE(d.listing().find("No anomalous scattering file is declared"), std::string::npos);
  d.st().runfiles.ANOMFILE = "no_such_file";
  f = get_anom(d.st(), "C", 0);
  EXPECT_EQ(f[1], 0.0f);
  EXPECT_NE(d.listing().find("ANOM file tabulating anomalous scattering was not found"), std::string::npos);
  // All displacement slots zero: no warning.
  ScatDir e;
  e.model({"C"});
  e.st().params.ATOME[0].UIJ[0] = 0.0f;
  e.st().runfiles.ANOMFILE = "no_such_file";
  get_anom(e.st(), "C", 0);
  EXPECT_EQ(e.listing().find("was not found"), std::string::npos);
}

TEST(ScatteringAnomalous, ShippedFileAgainstXraylib) {
  const std::string file = std::string(ZERNA_DATA_DIR) + "/asf_Kissel.dat";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "data/asf_Kissel.dat not there";
  ScatDir d;
  d.model({"C"}, 1.54184f);
  d.st().runfiles.ANOMFILE = file;
  const std::string out = scattest::run_python(
      "import xraylib\n"
      "for el, z in (('S', 16), ('Fe', 26), ('Br', 35)):\n"
      "    for lam in (1.54184, 0.56087, 1.2):\n"
      "        E = 12.3985 / lam\n"
      "        print(el, lam, xraylib.Fi(z, E), -xraylib.Fii(z, E))\n",
      d.dir());
  std::istringstream is(out);
  std::string el;
  double lam, fp, fpp;
  int n = 0;
  while (is >> el >> lam >> fp >> fpp) {
    d.st().scafacts.LAMBDA[0] = static_cast<float>(lam);
    const AnomPair f = get_anom(d.st(), el, 0);
    EXPECT_NEAR(f[0], fp, 0.01) << el << " " << lam;
    EXPECT_NEAR(f[1], fpp, 0.01) << el << " " << lam;
    ++n;
  }
  EXPECT_EQ(n, 9) << out;
}

// Mo K-alpha data and a declared file of the user's own terms, through
// Zerna on a polar P2_1 crystal of Br, Fe and O: Fe takes the file's f' and
// f'', Br and O the International Tables values that the listing names.
// The Fcalc^2 of the fcf file (with dispersion) of Bijvoet pairs equal
// |F0 + sum (f' + i f'') T exp(2 pi i h.x)|^2 over gemmi's operators, F0
// being the FCAL file's structure factor without dispersion (its
// hemisphere's equivalent turned by the operator's phase shift).
TEST(ScatteringAnomalous, DeclaredFileAtMoKalphaThroughZerna) {
  testsupport::TempDir d;
  d.write("m.par",
          "! hand-made P21 model\nCELL 7.10 8.30 9.20 90.0 101.5 90.0 0.71073\nSYMM 2 P\n X, Y, Z\n -X, 1/2+Y, -Z\n"
          "SCALE 1 1.00000\nFMULT 1.0\nBOVER 0.0 ISO\nKAPPA 3\n 1.0 1.0\n 1.0 1.0\n 1.0 1.0\nDUMMY 0\nATOMS 3\n"
          "ATOM 1 BR1 MOL 1 0.11 0.23 0.31 1.0 1 BR\nZX FE1 O1 MON K1\nUISO 0.01000\n35.000\n"
          "ATOM 2 FE1 MOL 1 0.27 0.41 0.12 1.0 1 FE\nZX BR1 O1 MON K2\nUISO 0.01000\n26.000\n"
          "ATOM 3 O1 MOL 1 0.35 0.12 0.44 1.0 1 O\nZX BR1 FE1 MON K3\nUISO 0.01000\n8.000\nSTOP\n");
  d.write("user.dat",
          "# the user's own terms, flat in energy\n#S  35 Br  bromine\n   2.0  -2.0  34.5  -0.5  2.0\n"
          "  50.0  -2.0  34.5  -0.5  2.0\n#S  26 Fe  iron\n   2.0  -3.1  27.2  1.2  3.1\n  50.0  -3.1  27.2  1.2  3.1\n"
          "#S   8 O   oxygen\n   2.0  -0.05  8.01  0.01  0.05\n  50.0  -0.05  8.01  0.01  0.05\n");
  std::string hkl;
  for (int h = -2; h <= 2; ++h)
    for (int k = 1; k <= 2; ++k)
      for (int l = -2; l <= 2; ++l)
        for (int s : {1, -1}) {
          char line[64];
          std::snprintf(line, sizeof line, "%4d%4d%4d%12.3f%12.1f\n", s * h, s * k, s * l, 100.0, 1.0e5);
          hkl += line;
        }
  d.write("data.hkl", hkl);
  const std::string data = ZERNA_DATA_DIR;
  d.write("run.inp", "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data +
                         "/WAVEF\nFILE ANOM user.dat\nFILE PARA m.par\nFILE DATA data.hkl\n"
                         "WRIT FCAL DYNA f.fcal\nWRIT FCF4 a.fcf\nEXIT\n");
  const testsupport::RunResult r = testsupport::run_zerna(d, "run.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string listing = d.slurp("zerna.out");
  EXPECT_NE(listing.find("[Fe] Anomalous Scattering Amplitudes lambda= 0.7107(A)  f' =  1.2000(e)  f'' =  3.1000(e)"),
            std::string::npos);
  EXPECT_NE(listing.find("Mo Ka radiation: taking International Tables anom. values for chem: Br"),
            std::string::npos);
  const std::string out = scattest::run_python("D = '" + d.str() + "'\n" + R"PY(
import numpy as np, gemmi
F0 = {}
for l in open(D + 'f.fcal'):
    w = l.split()
    if not l.startswith('!') and len(w) >= 6: F0[tuple(int(x) for x in w[:3])] = complex(float(w[4]), float(w[5]))
cell = gemmi.UnitCell(7.10, 8.30, 9.20, 90, 101.5, 90)
ops = gemmi.SpaceGroup('P 1 21 1').operations()
atoms = [((-0.2901, 2.4595), [0.11, 0.23, 0.31]), ((1.2, 3.1), [0.27, 0.41, 0.12]), ((0.0106, 0.0060), [0.35, 0.12, 0.44])]
n, worst = 0, 0.0
for l in open(D + 'a.fcf'):
    w = l.split()
    if len(w) < 5 or not w[0].lstrip('-').isdigit(): continue
    h = [int(x) for x in w[:3]]
    f0 = None
    for op in ops:  # F(h) = F(hR) exp(2 pi i h.t); F(-g) is F(g)* without dispersion
        g = tuple(op.apply_to_hkl(h))
        for key, c in ((g, False), (tuple(-x for x in g), True)):
            if f0 is None and key in F0:
                f0 = (F0[key].conjugate() if c else F0[key]) * np.exp(2j * np.pi * np.dot(h, op.tran) / 24)
    if f0 is None: f0 = 0  # left out of FCAL: a zero index and |F| < 0.001
    T = np.exp(-8 * np.pi ** 2 * 0.01 * cell.calculate_1_d2(h) / 4)
    A = sum(complex(*f) * T * np.exp(2j * np.pi * np.dot(h, op.apply_to_xyz(x))) for f, x in atoms for op in ops)
    worst = max(worst, abs(abs(f0 + A) ** 2 - float(w[3])) / (float(w[3]) + 1))
    n += 1
print('PAIRS %d WORST %.2e' % (n, worst))
)PY",
                                               d.path());
  const size_t at = out.find("PAIRS 100 WORST ");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_LT(std::stod(out.substr(at + 16)), 1e-4) << out;
}

// Fc^2 of the fcf file's reflection rows, in file order.
std::vector<double> fcf_values(const std::string& text) {
  std::vector<double> v;
  std::istringstream is(text);
  std::string line;
  while (std::getline(is, line)) {
    std::istringstream ls(line);
    int h, k, l;
    double fc2;
    if (line.find('_') == std::string::npos && ls >> h >> k >> l >> fc2) v.push_back(fc2);
  }
  return v;
}

// A hand-made P212121 crystal of Br, I and Cu with isotropic extinction,
// measured at 0.41 A (the cell's wavelength) and in a WAVL block at Cu
// K-alpha: the block's reflections come out as in a run whose cell says
// Cu K-alpha (f', f'' and the extinction of that wavelength), also once a
// second parameter file has replaced the model after the data were read.
// The crystal of Br, I and Cu in P212121 with isotropic extinction, at the
// given CELL wavelength, and ten reflections (five Bijvoet pairs).
std::string heavy_model(const char* lambda) {
  return std::string("! hand-made P212121 model\nCELL 6.50 8.20 11.30 90.0 90.0 90.0 ") + lambda +
         "\nSYMM 4 P\n X, Y, Z\n 1/2-X, -Y, 1/2+Z\n -X, 1/2+Y, 1/2-Z\n 1/2+X, 1/2-Y, -Z\n"
         "SCALE 1 1.00000\nFMULT 1.0\nBOVER 0.0 ISO\nEXTIN 0.50000 GAUSSIAN ISOT TYP1\nKAPPA 3\n 1.0 1.0\n"
         " 1.0 1.0\n 1.0 1.0\nDUMMY 0\nATOMS 3\n"
         "ATOM 1 BR1 MOL 1 0.11 0.23 0.31 1.0 1 Br\nZX I1 CU1 MON K1\nUISO 0.01000\n7.000\n"
         "ATOM 2 I1 MOL 1 0.27 0.41 0.12 1.0 1 I\nZX BR1 CU1 MON K2\nUISO 0.01000\n7.000\n"
         "ATOM 3 CU1 MOL 1 0.62 0.05 0.21 1.0 1 Cu\nZX BR1 I1 MON K3\nUISO 0.01000\n11.000\nSTOP\n";
}

std::string heavy_block() {
  std::string block;
  for (const auto& h : {std::array<int, 3>{1, 2, 3}, {2, 1, 1}, {1, 1, 2}, {3, 2, 1}, {0, 1, 2}})
    for (int sgn : {1, -1}) {
      char line[64];
      std::snprintf(line, sizeof line, "%4d%4d%4d%12.3f%12.1f\n", sgn * h[0], sgn * h[1], sgn * h[2], 100.0, 10.0);
      block += line;
    }
  return block;
}

std::string suite_tables() {
  const std::string data = ZERNA_DATA_DIR;
  return "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data + "/WAVEF\nFILE ANOM " + data + "/asf_Kissel.dat\n";
}

TEST(ScatteringAnomalous, WavelengthBlockAsIfTheCellSaidIt) {
  auto model = heavy_model;
  const std::string block = heavy_block();
  const std::string tables = suite_tables();
  auto run = [&](const std::string& par, const std::string& hkl, const std::string& after_data) {
    testsupport::TempDir d;
    d.write("m.par", par);
    d.write("data.hkl", hkl);
    d.write("run.inp", tables + "FILE PARA m.par\nFILE DATA data.hkl\nDELF 1e9\nWRIT FCF4 x.fcf\n" + after_data +
                           "WRIT FCF4 a.fcf\nEXIT\n");
    const testsupport::RunResult r = testsupport::run_zerna(d, "run.inp");
    EXPECT_EQ(r.status, 0) << r.console;
    return fcf_values(d.slurp("a.fcf"));
  };
  const std::vector<double> cu = run(model("1.54184"), block, "");
  ASSERT_EQ(cu.size(), 10u);
  for (const char* after : {"", "FILE PARA m.par\n"}) {
    const std::vector<double> two = run(model("0.41000"), block + "WAVL 1.54184\n" + block, after);
    ASSERT_EQ(two.size(), 20u) << after;
    for (size_t i = 0; i < 10; ++i) {
      EXPECT_NEAR(two[10 + i], cu[i], 1e-5 * cu[i]) << "reflection " << i + 1 << " after [" << after << "]";
      // The short wavelength's Bijvoet differences are another crystal's.
      if (i % 2 == 0 && i != 8) {
        EXPECT_GT(std::fabs(two[i] - two[i + 1] - cu[i] + cu[i + 1]), 1e-3 * cu[i]) << i;
      }
    }
  }
}

// The suite's table ends at 120 keV: a shorter wavelength stops the run
// with the shortest one it serves, 12.3985 / 120 = 0.103321 A rounded up,
// and what to give instead, which depends on whether the wavelength is the
// CELL's (an ANOM line serves it) or a WAVL block's (one does not). The
// wavelength named runs.
TEST(ScatteringAnomalous, TooShortAWavelengthNamesTheShortestTheTableServes) {
  struct Case {
    const char* name;
    const char* lambda;
    std::string hkl;
    const char* hint;  // nullptr: the run ends normally
  };
  const std::string block = heavy_block();
  const Case cases[] = {
      {"CELL wavelength", "0.09000", block, "below it give f' f'' on an ANOM line of the type in the atomic table"},
      {"WAVL block", "0.71073", block + "WAVL 0.09\n" + block,
       "below it declare a FILE ANOM table that covers this wavelength"},
      {"the wavelength named", "0.10333", block, nullptr},
      {"a WAVL block at the wavelength named", "0.71073", block + "WAVL 0.10333\n" + block, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir d;
    d.write("m.par", heavy_model(c.lambda));
    d.write("data.hkl", c.hkl);
    d.write("run.inp", suite_tables() + "FILE PARA m.par\nFILE DATA data.hkl\nDELF 1e9\nWRIT FCF4 a.fcf\nEXIT\n");
    const testsupport::RunResult r = testsupport::run_zerna(d, "run.inp");
    if (!c.hint) {
      EXPECT_EQ(r.status, 0) << r.console;
      EXPECT_TRUE(d.exists("a.fcf"));
      continue;
    }
    EXPECT_NE(r.status, 0) << r.console;
    // The message's own words, then the hint.
    EXPECT_NE(r.console.find("cannot interpolate f' f'' at photon energy 137.7611 keV (lambda=0.09000 A)"),
              std::string::npos)
        << r.console;
    EXPECT_NE(r.console.find("energy above the last data line of the element, which reaches down to "
                             "lambda=0.10333 A: "),
              std::string::npos)
        << r.console;
    EXPECT_NE(r.console.find(c.hint), std::string::npos) << r.console;
    EXPECT_FALSE(d.exists("a.fcf"));
  }
}

}  // namespace
}  // namespace zerna
