// A second parameter file in one Zerna run against the same commands in a
// fresh run: the second model's agreement, its written parameter file and
// the reading of its reflections owe nothing to the first model (its EQUIV
// codes, space-group name, wavelength, refined variables, calculated values,
// the weighting scheme given for it) nor to the reflection layout an earlier
// HKLI declared; a constraints file declared for the first model holds for
// the second as if declared after it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace zerna {
namespace {

using testsupport::TempDir;

const char* kAtoms =
    "KAPPA 2\n 1.00 1.00\n 1.00 1.00\nATOMS 3\n"
    "ATOM 1 O1 MOL 1 0.11 0.23 0.31 1.0 1 O\nZX 2 3 MON K1 V0 M0 Q0\nUISO 0.012\n6.0 0.0\n"
    "ATOM 2 C1 MOL 1 0.27 0.41 0.12 1.0 1 C\nZX 1 3 MON K2 V0 M0 Q0\nUISO 0.015\n4.0 0.0\n"
    "ATOM 3 N1 MOL 1 0.35 0.12 0.44 1.0 1 N\nZX 2 1 MON K2 V0 M0 Q0\nUISO 0.013\n5.0 0.0\nSTOP\n";

// The first model: P2_1 with its space-group comment and a symmetry code
// of its second operator.
std::string model_p21() {
  return std::string("! SPACE GROUP P 21\nCELL 6.10 7.20 8.30 90.0 101.0 90.0 0.71073\nSYMM 2 P\n X, Y, Z\n"
                     " -X, 1/2+Y, -Z\nEQUIV 55502\nSCALE 1 1.0\nFMULT 1.0\nBOVER 0.0 ISO\n") +
         kAtoms;
}

// The second: the same atoms in P1, another cell and wavelength, no
// comment and no EQUIV line.
std::string model_p1() {
  return std::string("! hand-made model\nCELL 5.90 6.80 7.70 90.0 90.0 90.0 0.50000\nSYMM 1 P\n X, Y, Z\n"
                     "SCALE 1 1.0\nFMULT 1.0\nBOVER 0.0 ISO\n") +
         kAtoms;
}

// The first model again, its atoms moved: a second model of the same crystal.
std::string model_p21_moved() {
  std::string m = model_p21();
  const std::string from = "0.11 0.23 0.31";
  m.replace(m.find(from), from.size(), "0.12 0.22 0.32");
  return m;
}

// Invented intensities of indices up to n, in free format or in the
// columns (3I4,2F8.2).
std::string intensities(int n, bool columns) {
  std::string t;
  char b[96];
  for (int h = -n; h <= n; ++h)
    for (int k = 0; k <= n; ++k)
      for (int l = -n; l <= n; ++l) {
        if (k == 0 && (l < 0 || (l == 0 && h <= 0))) continue;
        const double y = 300.0 / (1.0 + h * h + k * k + l * l) + 2.0 * (((h + 2 * k + 3 * l) % 4 + 4) % 4);
        if (columns)
          std::snprintf(b, sizeof b, "%4d%4d%4d%8.2f%8.2f\n", h, k, l, y, 0.5 + 0.02 * y);
        else
          std::snprintf(b, sizeof b, "%d %d %d %.2f %.2f\n", h, k, l, y, 0.5 + 0.02 * y);
        t += b;
      }
  return t;
}

std::vector<std::string> words_of_last(const std::string& text, const std::string& lead) {
  std::vector<std::string> w;
  const size_t p = text.rfind("\n" + lead);
  if (p == std::string::npos) return w;
  std::istringstream in(text.substr(p + 1, text.find('\n', p + 1) - p - 1));
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

// The records of a parameter file, its comment lines left out.
std::string records(const std::string& par) {
  std::istringstream in(par);
  std::string out;
  for (std::string line; std::getline(in, line);)
    if (line.find_first_not_of(' ') != std::string::npos && line[line.find_first_not_of(' ')] != '!')
      out += line + "\n";
  return out;
}

struct ModelCase {
  const char* name;
  const char* first;  // commands on the first model (a_00.par) before FILE PARA b_00.par
  const char* data;   // the fresh run's reflections, which the sequence declared for the first model
  const char* after;  // commands on b_00.par, in both runs
  const char* stops = nullptr;  // the message both runs stop with, if they must
};

const char* const kFree = "HKLI I\nFILE DATA free.hkl\n";

void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

class SecondModel : public ::testing::TestWithParam<ModelCase> {
 protected:
  static void files(const TempDir& d, bool same_crystal) {
    const std::string data = ZERNA_DATA_DIR;
    d.write("a_00.par", model_p21());
    d.write("b_00.par", same_crystal ? model_p21_moved() : model_p1());
    d.write("cols.hkl", intensities(3, true));
    d.write("free.hkl", intensities(3, false));
    d.write("cons.txt", "CONDIS O1 1 C1 1 1.300\n");
    d.write("head.inp", "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data + "/WAVEF\n");
  }
};

TEST_P(SecondModel, AsInAFreshRun) {
  const ModelCase& c = GetParam();
  const bool same_crystal = std::string(c.name).find("SameCrystal") != std::string::npos;
  TempDir seq("zerna_seqmodel_"), fresh("zerna_seqmodel_");
  files(seq, same_crystal);
  files(fresh, same_crystal);
  const std::string head = seq.slurp("head.inp");
  seq.write("run.inp", head + "FILE PARA a_00.par\n" + c.first + "FILE PARA b_00.par\n" + c.after + "WRIT PARA b_next.par\nEXIT\n");
  fresh.write("run.inp", head + "FILE PARA b_00.par\n" + c.data + c.after + "WRIT PARA b_next.par\nEXIT\n");
  const testsupport::RunResult r1 = testsupport::run_zerna(seq, "run.inp");
  const std::string l1 = seq.slurp("zerna.out");
  const testsupport::RunResult r2 = testsupport::run_zerna(fresh, "run.inp");
  const std::string l2 = fresh.slurp("zerna.out");
  if (c.stops) {
    EXPECT_NE(r1.status, 0) << l1;
    EXPECT_NE(r2.status, 0) << l2;
    EXPECT_NE(l1.find(c.stops), std::string::npos) << l1;
    EXPECT_NE(l2.find(c.stops), std::string::npos) << l2;
    EXPECT_FALSE(seq.exists("b_next.par"));
    return;
  }
  ASSERT_EQ(r1.status, 0) << l1;
  ASSERT_EQ(r2.status, 0) << l2;

  const std::string used = "  number of reflections effectively used :";
  EXPECT_EQ(words_of_last(l1, used), words_of_last(l2, used));
  // RF wR2F RI wR2I gof gof_free RF_free wR2F_free Nobs of the last report.
  const std::vector<std::string> a = words_of_last(l1, ">>>"), b = words_of_last(l2, ">>>");
  ASSERT_EQ(a.size(), 10u) << l1;
  ASSERT_EQ(b.size(), 10u) << l2;
  for (size_t i = 1; i < a.size(); ++i) EXPECT_NEAR(std::stod(a[i]), std::stod(b[i]), 0.002) << "column " << i;

  // The second model as written holds what the fresh run writes, and
  // reads back.
  ASSERT_TRUE(seq.exists("b_next.par"));
  ASSERT_TRUE(fresh.exists("b_next.par"));
  const std::string written = seq.slurp("b_next.par");
  EXPECT_EQ(records(written), records(fresh.slurp("b_next.par")));
  if (!same_crystal) {
    EXPECT_EQ(written.find("EQUIV"), std::string::npos) << written;
    EXPECT_EQ(written.find("P 21"), std::string::npos) << written;
  }
  TempDir again("zerna_seqmodel_");
  again.write("b_next.par", written);
  again.write("run.inp", head + "FILE PARA b_next.par\nWRIT DIST\nEXIT\n");
  const testsupport::RunResult r3 = testsupport::run_zerna(again, "run.inp");
  EXPECT_EQ(r3.status, 0) << again.slurp("zerna.out");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SecondModel,
    ::testing::Values(
        // another crystal: its own cell, wavelength, symmetry and free-format reflections
        ModelCase{"OtherCrystal", "HKLI I FORMAT (3I4,2F8.2)\nFILE DATA cols.hkl\nSELE SCA UIJ\nREFI LS 1\n", "",
                  "HKLI I\nFILE DATA free.hkl\nWRIT RFAC\n"},
        ModelCase{"OtherCrystalRefined", "HKLI I FORMAT (3I4,2F8.2)\nFILE DATA cols.hkl\nSELE SCA UIJ\nREFI LS 1\n", "",
                  "HKLI I\nFILE DATA free.hkl\nSELE SCA\nREFI LS 1\nWRIT RFAC\n"},
        // a second model of the same crystal on the reflections already read
        ModelCase{"SameCrystalAfterReport", "HKLI I\nFILE DATA free.hkl\nWRIT RFAC\n", kFree, "WRIT RFAC\n"},
        ModelCase{"SameCrystalAfterRefinement", "HKLI I\nFILE DATA free.hkl\nSELE SCA UIJ\nREFI LS 1\n",
                  kFree, "WRIT RFAC\n"},
        // the weighting scheme given for the first model is not the second's
        ModelCase{"SameCrystalWeighting", "HKLI I\nFILE DATA free.hkl\nWSIG 2.0 0.05\nWRIT RFAC\n", kFree,
                  "WRIT RFAC\n"},
        // the constraints file applies to the second model as declared after it
        ModelCase{"SameCrystalConstraints", "HKLI I\nFILE DATA free.hkl\nFILE CONS cons.txt\nWRIT RFAC\n",
                  "HKLI I\nFILE DATA free.hkl\nFILE CONS cons.txt\n", "SELE SCA XYZ\nREFI LS 1\nWRIT RFAC\n"},
        // the first model's selection is no selection of the second: a REFI
        // without its own SELE stops (it refined nothing, exit 0)
        ModelCase{"SameCrystalNoSelection", "HKLI I\nFILE DATA free.hkl\nSELE SCA XYZ\nREFI LS 1\n", kFree,
                  "REFI LS 1\n", "Missing SELE instruction"}),
    [](const ::testing::TestParamInfo<ModelCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace zerna
