// Anomalous dispersion look-up: interpolation in the "#S" file, the Mo K-alpha
// table, the name rules, and look-ups the file cannot serve.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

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

}  // namespace
}  // namespace zerna
