// Very high resolution reflection files (theoretical structure factors to
// beyond 2 A^-1, short wavelength) read through Zerna without and with a
// resolution range: without one every reflection of the file is used.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace zerna {
namespace {

using testsupport::TempDir;

// Two spherical atoms in a small P1 cell; lambda 0.2 A lets s reach 5 A^-1.
const char* kHighResModel =
    "! hand-made model\nCELL 2.60 2.70 2.80 90.0 90.0 90.0 0.20\nSYMM 1 P\n X, Y, Z\nSCALE 1 1.0\nFMULT 1.0\n"
    "BOVER 0.0 ISO\nKAPPA 2\n 1.00 1.00\n 1.00 1.00\nATOMS 2\n"
    "ATOM 1 O1 MOL 1 0.11 0.23 0.31 1.0 1 O\nZX 2 1 MON K1 V0 M0 Q0\nUISO 0.006\n6.0 0.0\n"
    "ATOM 2 C1 MOL 1 0.47 0.41 0.62 1.0 1 C\nZX 1 2 MON K2 V0 M0 Q0\nUISO 0.007\n4.0 0.0\nSTOP\n";

double s_of(int h, int k, int l) {
  return 0.5 * std::sqrt(std::pow(h / 2.60, 2) + std::pow(k / 2.70, 2) + std::pow(l / 2.80, 2));
}

// Invented smooth intensities of one Friedel half up to s = smax; `beyond`
// counts those above 2 A^-1.
std::string highres_reflections(double smax, int& total, int& beyond) {
  std::string t;
  char b[96];
  total = beyond = 0;
  const int n = static_cast<int>(2.0 * smax * 2.80) + 1;
  for (int h = -n; h <= n; ++h)
    for (int k = -n; k <= n; ++k)
      for (int l = 0; l <= n; ++l) {
        if (l == 0 && (k < 0 || (k == 0 && h <= 0))) continue;
        const double s = s_of(h, k, l);
        if (s > smax) continue;
        const double y = 50.0 * std::exp(-2.0 * s * s) + 0.01 * (((h + 2 * k + 3 * l) % 5 + 5) % 5) + 0.001;
        std::snprintf(b, sizeof b, "%d %d %d %.6f %.6f\n", h, k, l, y, 0.0005 + 0.02 * y);
        t += b;
        ++total;
        if (s > 2.0) ++beyond;
      }
  return t;
}

// The integer at the end of the last listing line that starts with `lead`.
int last_count(const std::string& text, const std::string& lead) {
  const size_t p = text.rfind("\n" + lead);
  if (p == std::string::npos) return -1;
  const size_t e = text.find('\n', p + 1);
  std::istringstream in(text.substr(p + 1 + lead.size(), e - p - 1 - lead.size()));
  int v = -1;
  in >> v;
  return v;
}

// The upper s of the last "sinTheta/Lambda range used" line.
double last_smax_used(const std::string& text) {
  const std::string lead = "  Overall  sinTheta/Lambda range used    :";
  const size_t p = text.rfind("\n" + lead);
  if (p == std::string::npos) return -1.0;
  std::istringstream in(text.substr(p + 1 + lead.size(), text.find('\n', p + 1) - p - 1 - lead.size()));
  double lo = 0.0, hi = -1.0;
  std::string dash;
  in >> lo >> dash >> hi;
  return hi;
}

struct HighResCase {
  const char* name;
  double file_smax;     // how far the file reaches
  const char* range;    // RESO/SINT line before FILE DATA, or ""
  bool cut_above_two;   // whether the reflections beyond 2 A^-1 are to be left out
};

void PrintTo(const HighResCase& c, std::ostream* os) { *os << c.name; }

class HighResolutionData : public ::testing::TestWithParam<HighResCase> {};

TEST_P(HighResolutionData, ReflectionsBeyondTwoKeptUnlessARangeSaysOtherwise) {
  const HighResCase& c = GetParam();
  int total = 0, beyond = 0;
  const std::string hkl = highres_reflections(c.file_smax, total, beyond);
  ASSERT_GT(total, 500);
  if (c.file_smax > 2.0) {
    ASSERT_GT(beyond, 100);
  }

  TempDir dir("zerna_highres_");
  const std::string data = ZERNA_DATA_DIR;
  dir.write("m_00.par", kHighResModel);
  dir.write("theo.hkl", hkl);
  dir.write("run.inp", "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data +
                           "/WAVEF\nFILE PARA m_00.par\nHKLI I\n" + c.range + "FILE DATA theo.hkl\nWRIT RFAC\nEXIT\n");
  const testsupport::RunResult r = testsupport::run_zerna(dir, "run.inp");
  const std::string lst = dir.slurp("zerna.out");
  ASSERT_EQ(r.status, 0) << lst;

  const int used = last_count(lst, "  number of reflections effectively used :");
  const int cut = last_count(lst, "  number of reflections cut S > SINTMAX  :");
  EXPECT_EQ(last_count(lst, "  Total number of reflections read       :"), total);
  const int want_cut = c.cut_above_two ? beyond : 0;
  EXPECT_EQ(cut, want_cut) << lst;
  EXPECT_EQ(used, total - want_cut) << lst;
  // The agreement statistics cover the same reflections.
  const size_t p = lst.rfind("\n>>>");
  ASSERT_NE(p, std::string::npos) << lst;
  std::istringstream agr(lst.substr(p + 4, lst.find('\n', p + 1) - p - 4));
  std::vector<double> v;
  for (double x; agr >> x;) v.push_back(x);
  ASSERT_EQ(v.size(), 9u) << lst;
  EXPECT_EQ(static_cast<int>(v.back()), used);
  const double top = c.cut_above_two ? 2.0 : c.file_smax;
  EXPECT_NEAR(last_smax_used(lst), top, 0.02) << lst;
  // One reading: the data summary stands once.
  const std::string summary = "  Total number of reflections read       :";
  EXPECT_EQ(lst.find(summary), lst.rfind(summary)) << lst;
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, HighResolutionData,
    ::testing::Values(HighResCase{"NoRangeFileTo2p6", 2.6, "", false},
                      HighResCase{"NoRangeFileTo1p9", 1.9, "", false},
                      HighResCase{"SintTo2Given", 2.6, "SINT 0.0 2.0\n", true},
                      HighResCase{"ResoToQuarterAngstrom", 2.6, "RESO 100.0 0.19\n", false}),
    [](const ::testing::TestParamInfo<HighResCase>& i) { return std::string(i.param.name); });

// The Gaussian scatterers are fitted up to 2 A^-1: data beyond get one
// warning per file (not one per pass of a refinement), data within none;
// REFI turns the Gaussian scatterers on only when its line asks for them.
TEST(HighResolutionGauss, FitRangeWarnedOnceForDataBeyondIt) {
  const std::string data = ZERNA_DATA_DIR;
  const std::string note = "the Gaussian scattering factors are fitted up to s = 2.000 A^-1 only";
  for (const double smax : {2.6, 1.9}) {
    SCOPED_TRACE(smax);
    int total = 0, beyond = 0;
    TempDir dir("zerna_highres_");
    dir.write("m_00.par", kHighResModel);
    dir.write("theo.hkl", highres_reflections(smax, total, beyond));
    dir.write("run.inp", "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data +
                             "/WAVEF\nFILE PARA m_00.par\nHKLI I\nSCAT GAUSS\nFILE DATA theo.hkl\nSELE SCA\nREFI LS 2 GAUS\n"
                             "WRIT RFAC\nEXIT\n");
    const testsupport::RunResult r = testsupport::run_zerna(dir, "run.inp");
    const std::string lst = dir.slurp("zerna.out");
    ASSERT_EQ(r.status, 0) << lst;
    int n = 0;
    for (size_t p = lst.find(note); p != std::string::npos; p = lst.find(note, p + 1)) ++n;
    EXPECT_EQ(n, smax > 2.0 ? 1 : 0) << lst;
    if (smax > 2.0) {
      EXPECT_NE(lst.find("SCAT GAUSS: reflections up to s =  2.6"), std::string::npos) << lst;
    }
  }
}

}  // namespace
}  // namespace zerna
