// Spherical scatterers through the program: the built-in Gaussian atoms
// (SCAT GAUSS) and the neutron lengths (RADI NEUT) of a one- or two-atom
// model at rest in a 4 A cubic P1 cell, read back from the files Zerna
// writes. With atoms at z = 0 and 1/2 and no displacement, F(0 0 l) is
// f1 + (-1)^l f2, so every value is a closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "scattering/gaussian_scatterers.h"
#include "scattering_fixture.h"

namespace zerna {
namespace {

using testsupport::TempDir;

struct SiteType {
  const char* type;
  const char* pval;  // valence population of the parameter file
};

// Atoms at (0 0 0) and, for a second type, (0 0 1/2); lambda 0.5 A.
std::string model(const std::vector<SiteType>& atoms) {
  std::string t =
      "! spherical atoms\nCELL 4.0 4.0 4.0 90.00 90.00 90.00 0.5\nZERR 0.0 0.0 0.0 0.0 0.0 0.0\nSYMM 1 P\n X, Y, Z\n"
      "SCALE 1 1.00000\nFMULT 1.0\nBOVER 0.0 ISO\nKAPPA 1\n 1.0000 1.0000\nDUMMY 2\n 0.1 0.0 0.0 DM1\n"
      " 0.0 0.1 0.0 DM2\nATOMS " +
      std::to_string(atoms.size()) + "\n";
  for (size_t i = 0; i < atoms.size(); ++i) {
    t += "ATOM " + std::to_string(i + 1) + " A" + std::to_string(i + 1) + " MOL 1 0.000000 0.000000 " +
         (i == 0 ? "0.000000" : "0.500000") + " 1.0 1 " + atoms[i].type + "\nZX DUM1 DUM2 MON K1\nUISO 0.0\n" +
         atoms[i].pval + " 0.0\n";
  }
  return t + "STOP\n";
}

// 0 0 l for l = 1 .. 12 (s = l / 8), observed values near the calculated.
std::string reflections() {
  std::string t;
  for (int l = 1; l <= 12; ++l) t += "0 0 " + std::to_string(l) + " 5.0 0.1\n";
  return t;
}

std::string tables() {
  const std::string data = ZERNA_DATA_DIR;
  return "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data + "/WAVEF\n";
}

// Six-term Gaussian sum of a built-in key at s = sin(theta)/lambda.
double gauss_f(const std::string& key, double s) {
  for (int i = 0; i < gaussian_table_size(); ++i) {
    if (key != gaussian_key(i)) continue;
    const float* c = gaussian_coefs(i);
    double f = 0.0;
    for (int j = 0; j < 6; ++j) f += c[j] * std::exp(-c[6 + j] * s * s);
    return f;
  }
  ADD_FAILURE() << "no built-in key " << key;
  return 0.0;
}

// l -> a numeric column of the FOUR rows 0 0 l (l > 0): 5 is Fc without,
// 8 Fc with the anomalous terms.
std::map<int, double> four_column(const std::string& text, size_t col) {
  std::map<int, double> v;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '!') continue;
    std::istringstream w(line);
    std::vector<double> x;
    for (double y; w >> y;) x.push_back(y);
    if (x.size() > col && x[0] == 0 && x[1] == 0 && x[2] > 0) v[static_cast<int>(x[2])] = x[col];
  }
  return v;
}

// l -> FCALC of the FCNS rows 0 0 l.
std::map<int, double> fcns_values(const std::string& text) {
  std::map<int, double> v;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("INDEX", 0) != 0) continue;
    std::istringstream w(line);
    std::string tag, fo, fc;
    int h = 0, k = 0, l = 0;
    double obs = 0, calc = 0;
    if (w >> tag >> h >> k >> l >> fo >> obs >> fc >> calc && h == 0 && k == 0) v[l] = calc;
  }
  return v;
}

// The f' and f'' the listing gives the type (its "Anomalous ... f' = x(e)
// f'' = y(e)" line); both 0 when it has none.
void anomalous_of(const std::string& listing, const std::string& type, double& f1, double& f2) {
  f1 = f2 = 0.0;
  const size_t p = listing.find("[" + type + "] Anomalous");
  if (p == std::string::npos) return;
  const size_t a = listing.find("f' =", p), b = listing.find("f'' =", p);
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  f1 = std::stod(listing.substr(a + 4));
  f2 = std::stod(listing.substr(b + 5));
}

// Every file written after the agreement report holds the Gaussian atom's
// values; the valence population 3 is one the spherical atom does not see,
// so the atomic tables' values stand well apart.
TEST(ScatteringSphericalRun, FilesUnderGaussHoldTheGaussianSum) {
  std::map<int, double> table_fc;
  for (const bool gauss : {false, true}) {
    SCOPED_TRACE(gauss ? "SCAT GAUSS" : "tables");
    TempDir d("zerna_sph_");
    d.write("m.par", model({{"C", "3.0"}}));
    d.write("data.hkl", reflections());
    d.write("run.inp", tables() + "FILE PARA m.par\nHKLI F\nFILE DATA data.hkl\nDELF 1e9\n" +
                           (gauss ? "SCAT GAUSS\n" : "") + "WRIT FCNS\nWRIT FOUR\nEXIT\n");
    const testsupport::RunResult r = testsupport::run_zerna(d, "run.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::map<int, double> four = four_column(d.slurp("m01.FOUR"), 5);
    const std::map<int, double> fcns = fcns_values(d.slurp("m01.FCNS"));
    ASSERT_EQ(four.size(), 12u);
    ASSERT_EQ(fcns.size(), 12u);
    double f1 = 0, f2 = 0;
    anomalous_of(d.slurp("zerna.out"), "C", f1, f2);
    if (!gauss) {
      table_fc = four;
      continue;
    }
    for (int l = 1; l <= 12; ++l) {
      const double f0 = gauss_f("C", l / 8.0);
      EXPECT_NEAR(four.at(l), f0, 2e-5 * (1.0 + f0)) << "FOUR l = " << l;
      EXPECT_NEAR(fcns.at(l), std::hypot(f0 + f1, f2), 2e-4) << "FCNS l = " << l;
    }
    EXPECT_GT(std::fabs(table_fc.at(1) - gauss_f("C", 0.125)), 0.1) << table_fc.at(1);
  }
}

// Deuterium has hydrogen's electron: under SCAT GAUSS it scatters as H and
// refines; a type the built-in table lacks stops the refinement by name.
TEST(ScatteringSphericalRun, GaussTypesDeuteriumAsHydrogenUnknownIonStops) {
  struct Case {
    const char* type;
    const char* pval;
    const char* as;  // built-in key it scatters as; nullptr: the refinement stops
  };
  const Case cases[] = {{"D", "1.0", "H"}, {"H", "1.0", "H"}, {"O-", "7.0", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    TempDir d("zerna_sph_");
    d.write("m.par", model({{c.type, c.pval}}));
    d.write("data.hkl", reflections());
    d.write("run.inp", tables() + "FILE PARA m.par\nHKLI F\nFILE DATA data.hkl\nDELF 1e9\nSCAT GAUSS\nWRIT FOUR\n"
                                  "SELE SCA\nREFI LS 1 GAUS\nEXIT\n");
    const testsupport::RunResult r = testsupport::run_zerna(d, "run.inp");
    if (!c.as) {
      EXPECT_NE(r.status, 0) << r.console;
      const std::string name = std::string(c.type) + std::string(4 - std::string(c.type).size(), ' ');
      EXPECT_NE(r.console.find(name + "  Gaussian Scatterer is NOT defined within program"), std::string::npos)
          << r.console;
      EXPECT_NE(r.console.find("CANNOT run  GAUSS  option"), std::string::npos) << r.console;
      continue;
    }
    EXPECT_EQ(r.status, 0) << r.console;
    const std::map<int, double> four = four_column(d.slurp("m01.FOUR"), 5);
    ASSERT_EQ(four.size(), 12u);
    for (int l = 1; l <= 12; ++l) EXPECT_NEAR(four.at(l), gauss_f(c.as, l / 8.0), 2e-5) << "l = " << l;
  }
}

// A type the built-in table lacks scatters nothing under SCAT GAUSS: the
// passes that only compute Fc (files written, REFI with no cycle) stop by
// name as the refinement does, rather than write an Fc without the ion.
TEST(ScatteringSphericalRun, GaussValuesOnlyPassesStopOnAnUnknownIon) {
  const char* runs[] = {"WRIT FOUR\n", "WRIT FCNS\n", "SELE SCA\nREFI LS 0 GAUS\nWRIT FOUR\n"};
  for (const char* cmds : runs) {
    SCOPED_TRACE(cmds);
    TempDir d("zerna_sph_");
    d.write("m.par", model({{"O-", "7.0"}, {"C", "4.0"}}));
    d.write("data.hkl", reflections());
    d.write("run.inp", tables() + "FILE PARA m.par\nHKLI F\nFILE DATA data.hkl\nDELF 1e9\nSCAT GAUSS\n" + cmds +
                           "EXIT\n");
    const testsupport::RunResult r = testsupport::run_zerna(d, "run.inp");
    EXPECT_NE(r.status, 0) << r.console;
    EXPECT_NE(r.console.find("O-    Gaussian Scatterer is NOT defined within program"), std::string::npos)
        << r.console;
    EXPECT_NE(r.console.find("CANNOT run  GAUSS  option"), std::string::npos) << r.console;
  }
}

// Ions take their element's length: F(0 0 l) of Fe+ and O2- is
// b(Fe) + (-1)^l b(O) with the published lengths (Sears 1992).
TEST(ScatteringSphericalRun, NeutronIonsTakeTheirElementsLength) {
  struct Case {
    const char* a;
    const char* b;
    double ba, bb;
  };
  const Case cases[] = {{"Fe+", "O2-", 9.45, 5.803}, {"Fe+++", "H-", 9.45, -3.739}, {"Co2+", "Kr", 2.49, 7.81}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    TempDir d("zerna_sph_");
    d.write("m.par", model({{c.a, "6.0"}, {c.b, "6.0"}}));
    d.write("data.hkl", reflections());
    d.write("run.inp", tables() + "FILE PARA m.par\nRADI NEUT\nHKLI F\nFILE DATA data.hkl\nDELF 1e9\nWRIT FOUR\nEXIT\n");
    const testsupport::RunResult r = testsupport::run_zerna(d, "run.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::map<int, double> four = four_column(d.slurp("m01.FOUR"), 5);
    ASSERT_EQ(four.size(), 12u);
    for (int l = 1; l <= 12; ++l)
      EXPECT_NEAR(four.at(l), std::fabs(c.ba + (l % 2 ? -c.bb : c.bb)), 1e-4) << "l = " << l;
  }
  // An ion of an element the table lacks still stops the run.
  TempDir d("zerna_sph_");
  d.write("m.par", model({{"Ba2+", "6.0"}}));
  d.write("data.hkl", reflections());
  d.write("run.inp", tables() + "FILE PARA m.par\nRADI NEUT\nHKLI F\nFILE DATA data.hkl\nWRIT FOUR\nEXIT\n");
  const testsupport::RunResult r = testsupport::run_zerna(d, "run.inp");
  EXPECT_NE(r.status, 0) << r.console;
  EXPECT_NE(r.console.find("NO NEUTRON SCATTERING LENGTH AVAILABLE in Zerna for atom: Ba2+"), std::string::npos)
      << r.console;
}

}  // namespace
}  // namespace zerna
