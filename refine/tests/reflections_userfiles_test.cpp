// Reflection files as users bring them, read by Zerna from a command file:
// the line endings of other systems and measured values with odd sigmas
// under every I/sigma cut-off. Each case is a fresh run whose listing must
// count every reflection of the file.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "Lib/fortran_io.h"
#include "test_support.h"

namespace zerna {
namespace {

using testsupport::TempDir;

// Three spherical atoms in P1, enough for the structure factors of a report.
const char* kModel =
    "! hand-made model\nCELL 6.10 7.20 8.30 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X, Y, Z\nSCALE 1 1.0\nFMULT 1.0\n"
    "BOVER 0.0 ISO\nKAPPA 2\n 1.00 1.00\n 1.00 1.00\nATOMS 3\n"
    "ATOM 1 O1 MOL 1 0.11 0.23 0.31 1.0 1 O\nZX 2 3 MON K1 V0 M0 Q0\nUISO 0.012\n6.0 0.0\n"
    "ATOM 2 C1 MOL 1 0.27 0.41 0.12 1.0 1 C\nZX 1 3 MON K2 V0 M0 Q0\nUISO 0.015\n4.0 0.0\n"
    "ATOM 3 N1 MOL 1 0.35 0.12 0.44 1.0 1 N\nZX 2 1 MON K2 V0 M0 Q0\nUISO 0.013\n5.0 0.0\nSTOP\n";

struct Refl {
  int h, k, l;
  double y, sig;
};

// Twelve measured reflections; the cases below change one of them.
std::vector<Refl> measured() {
  std::vector<Refl> r;
  for (int h = 1; h <= 2; ++h)
    for (int k = 0; k <= 1; ++k)
      for (int l = 0; l <= 2; ++l) r.push_back({h, k, l, 100.0 * h + 10.0 * k + l, 2.0 + l});
  return r;
}

std::string free_lines(const std::vector<Refl>& r, const std::string& eol) {
  std::string t;
  char b[96];
  for (const Refl& x : r) {
    std::snprintf(b, sizeof b, "%d %d %d %.4f %.4f", x.h, x.k, x.l, x.y, x.sig);
    t += b + eol;
  }
  return t;
}

// HKLF 4 columns with a batch number, then the end record.
std::string shelx_lines(const std::vector<Refl>& r, const std::string& eol,
                        const std::string& end = "   0   0   0    0.00    0.00   0") {
  std::string t;
  char b[96];
  for (const Refl& x : r) {
    std::snprintf(b, sizeof b, "%4d%4d%4d%8.2f%8.2f%4d", x.h, x.k, x.l, x.y, x.sig, 1);
    t += b + eol;
  }
  return t + end + eol;
}

struct FileCase {
  const char* name;
  const char* options;  // command lines before FILE DATA
  std::string text;
  int read, used;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

std::vector<FileCase> cases() {
  std::vector<FileCase> v;
  // A positive intensity with a negative sigma: replaced, and kept by
  // "keep them all" as by any cut-off below zero.
  std::vector<Refl> r = measured();
  r[3] = {1, 1, 0, 2.0, -1.0};
  v.push_back({"NegativeSigmaKeptByAllCuts", "HKLI I\nSIGC -99\n", free_lines(r, "\n"), 12, 12});
  v.push_back({"NegativeSigmaUnderNegativeCut", "HKLI I\nSIGC -3\n", free_lines(r, "\n"), 12, 12});
  v.push_back({"NegativeSigmaUnderPositiveCut", "HKLI I\nSIGC 3\n", free_lines(r, "\n"), 12, 12});
  // A zero sigma on a weak negative intensity: -0.0005 against -99 times
  // the replacement sigma 0.001.
  r = measured();
  r[5] = {1, 1, 2, -0.0005, 0.0};
  v.push_back({"ZeroSigmaWeakNegativeKeptByAllCuts", "HKLI I\nSIGC -99\n", free_lines(r, "\n"), 12, 12});
  v.push_back({"ZeroSigmaWeakNegativeDefaultCut", "HKLI I\n", free_lines(r, "\n"), 12, 11});
  // Line endings: bare carriage returns (no line feed) and CRLF.
  v.push_back({"BareReturnsFreeFormat", "HKLI I\n", free_lines(measured(), "\r"), 12, 12});
  v.push_back({"BareReturnsShelxColumns", "HKLI I\n", shelx_lines(measured(), "\r"), 12, 12});
  v.push_back({"CrlfShelxColumns", "HKLI I\n", shelx_lines(measured(), "\r\n"), 12, 12});
  v.push_back({"CrlfFreeFormat", "HKLI I\n", free_lines(measured(), "\r\n"), 12, 12});
  // A UTF-8 byte-order mark before the first reflection.
  v.push_back({"ByteOrderMarkFreeFormat", "HKLI I\n", "\xEF\xBB\xBF" + free_lines(measured(), "\n"), 12, 12});
  v.push_back({"ByteOrderMarkShelxColumns", "HKLI I\n", "\xEF\xBB\xBF" + shelx_lines(measured(), "\n"), 12, 12});
  // The end record written short, after a strong low-angle reflection whose
  // intensity fills its columns ("   1   0   026622.39"): only the columns
  // read it.
  r = measured();
  r[0].y = 26622.39;
  v.push_back({"ShelxShortEndRecord", "HKLI I\n", shelx_lines(r, "\n", "   0   0   0"), 12, 12});
  v.push_back({"ShelxShortEndRecordThenText", "HKLI I\n", shelx_lines(r, "\n", "   0   0   0\nTITL after the data"), 12,
               12});
  return v;
}

class UserFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(UserFiles, EveryReflectionOfTheFileIsCounted) {
  const FileCase& c = GetParam();
  TempDir dir("zerna_userfiles_");
  dir.write("uf_00.par", kModel);
  dir.write("data.hkl", c.text);
  const std::string data = ZERNA_DATA_DIR;
  dir.write("run.inp", "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data + "/WAVEF\nFILE PARA uf_00.par\n" +
                           c.options + "FILE DATA data.hkl\nWRIT RFAC\nEXIT\n");
  const testsupport::RunResult run = testsupport::run_zerna(dir, "run.inp");
  const std::string listing = dir.slurp("zerna.out");
  ASSERT_EQ(run.status, 0) << listing;
  EXPECT_NE(listing.find("  Total number of reflections read       :" + fio::fmt_i(c.read, 7)), std::string::npos)
      << listing;
  EXPECT_NE(listing.find("  number of reflections effectively used :" + fio::fmt_i(c.used, 7)), std::string::npos)
      << listing;
}

INSTANTIATE_TEST_SUITE_P(Quirks, UserFiles, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<FileCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace zerna

namespace zerna {
namespace {

// Runs the commands on the P1 model and a reflection file; returns the listing.
std::string run_on(testsupport::TempDir& dir, const std::string& hkl, const std::string& commands) {
  dir.write("uf_00.par", kModel);
  dir.write("data.hkl", hkl);
  const std::string data = ZERNA_DATA_DIR;
  dir.write("run.inp", "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data + "/WAVEF\nFILE PARA uf_00.par\n" +
                           commands + "EXIT\n");
  const testsupport::RunResult run = testsupport::run_zerna(dir, "run.inp");
  const std::string listing = dir.slurp("zerna.out");
  EXPECT_EQ(run.status, 0) << listing;
  return listing;
}

// <Y> and sigma_merg of every record of a merged file, by indices.
std::map<std::array<int, 3>, std::pair<double, double>> merged_values(const std::string& text) {
  std::map<std::array<int, 3>, std::pair<double, double>> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '!') continue;
    int h = 0, k = 0, l = 0;
    double y = 0, s = 0;
    EXPECT_TRUE(fio::read_fixed(line, "(3I5,2F13.0)", {h, k, l, y, s})) << line;
    out[{h, k, l}] = {y, s};
  }
  return out;
}

// Each reflection of measured() twice, the second 4 % stronger.
std::string repeated_lines() {
  std::vector<Refl> r = measured(), twice = r;
  for (Refl x : r) {
    x.y *= 1.04;
    twice.push_back(x);
  }
  return free_lines(twice, "\n");
}

// The merged file holds the quantity of the reflection file, whatever the
// refinement is on: the run reads it back with the same HKLI.
TEST(UserQuantities, MergeAveragesIntensitiesAlsoWhenRefinedOnF) {
  for (const char* refine_on : {"", "HKLR F\n"}) {
    testsupport::TempDir dir("zerna_userfiles_");
    run_on(dir, repeated_lines(), std::string("HKLI I\n") + refine_on + "FILE DATA data.hkl\nWRIT MERG\n");
    const auto merged = merged_values(dir.slurp("data_merg.hkl"));
    ASSERT_EQ(merged.size(), measured().size()) << refine_on;
    for (const Refl& x : measured()) {
      const auto it = merged.find({x.h, x.k, x.l});
      ASSERT_NE(it, merged.end()) << refine_on << x.h << x.k << x.l;
      // Mean of I and 1.04 I; sigma: gof * sqrt(2) sigma / 2 averaged with the spread.
      EXPECT_NEAR(it->second.first, 1.02 * x.y, 1e-4 * x.y) << refine_on << x.h << x.k << x.l;
      EXPECT_GT(it->second.second, 0.0);
    }
  }
}

// An amplitude of 0 refined on F^2: 2 F sigma(F) would be a zero
// uncertainty and an infinite weight.
TEST(UserQuantities, ZeroAmplitudeRefinedOnIntensitiesKeepsFiniteWeights) {
  std::vector<Refl> r = measured();
  r[4] = {1, 1, 1, 0.0, 0.5};
  testsupport::TempDir dir("zerna_userfiles_");
  const std::string listing =
      run_on(dir, free_lines(r, "\n"), "HKLI F\nHKLR I\nFILE DATA data.hkl\nSELE SCA\nREFI LS 1\nWRIT RFAC\n");
  EXPECT_NE(listing.find("  number of reflections effectively used :" + fio::fmt_i(12, 7)), std::string::npos);
  for (const char* bad : {"NaN", "Infinity", "nan", "inf "}) EXPECT_EQ(listing.find(bad), std::string::npos) << bad;
}

}  // namespace
}  // namespace zerna
