// Reflection files as users bring them, read by Zerna from a command file:
// the line endings of other systems and measured values with odd sigmas
// under every I/sigma cut-off. Each case is a fresh run whose listing must
// count every reflection of the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iomanip>
#include <cstdio>
#include <cmath>
#include <map>
#include <random>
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

// Runs the system python on a script in the folder; its output.
std::string python_in(const testsupport::TempDir& dir, const std::string& script) {
  dir.write("check.py", script);
  std::string out;
  int status = 0;
  testsupport::capture("cd '" + dir.str() + "' && " + std::string(ZERNA_PYTHON) + " check.py 2>&1", out, status);
  return out;
}

// The merge recomputed from the reflection file: groups of equal indices
// (P1, no Friedel mates) in the order of their first line, the goodness of
// fit sqrt(chi^2 / dof) of the groups of two or more, and the merged value
// and sigma of every record of data_merg.hkl.
const char* kMergeCheck = R"PY(
import math
rows = [l.split() for l in open('data.hkl') if l.strip()]
groups = {}
for r in rows:
    groups.setdefault(tuple(int(v) for v in r[:3]), []).append((float(r[3]), float(r[4])))
chi = dof = 0.0
for g in groups.values():
    n = len(g)
    if n < 2: continue
    m = sum(y for y, s in g) / n
    chi += sum((y - m) ** 2 / s ** 2 for y, s in g)
    dof += n - 2 + sum(s * s for y, s in g) * sum(1 / (s * s) for y, s in g) / n ** 2
gof = max(math.sqrt(chi / dof), 0.1)
recs = [l for l in open('data_merg.hkl') if l.strip() and not l.startswith('!')]
bad = []
if [tuple(int(l[5 * c:5 * c + 5]) for c in range(3)) for l in recs] != list(groups):
    bad.append('records %s' % [l[:15] for l in recs])
for l, (key, g) in zip(recs, groups.items()):
    n = len(g)
    m = sum(y for y, s in g) / n
    sigmav = math.sqrt(sum(s * s for y, s in g)) / n
    sm = gof * sigmav
    if n > 1:
        rmsd = math.sqrt(max(sum(y * y for y, s in g) / n - m * m, 0.0))
        sm = (math.sqrt(n - 1) * rmsd + gof * sigmav) / n
    y, s = float(l[15:28]), float(l[28:41])
    if abs(y - m) > 2e-5 + 2e-5 * abs(m) or abs(s - sm) > 2e-5 + 2e-5 * sm:
        bad.append('%s: %s %s against %.5f %.5f' % (key, y, s, m, sm))
print('ALL OK' if not bad else bad)
)PY";

// Refined on F, the merge still averages the intensities of the file as
// read: negative and weak ones included, not those the conversion to F
// raised to 0.001 sigma or whose sigma it changed.
TEST(UserQuantities, MergeOfWeakAndNegativeIntensitiesDoesNotDependOnTheRefinedQuantity) {
  const std::vector<Refl> r = {
      {1, 0, 0, -2.0, 1.0},                          // a negative single
      {1, 1, 0, -0.3, 0.3},   {1, 1, 0, 0.5, 0.4},   // weak, one below zero
      {1, 0, 1, 0.8, 1.0},    {1, 0, 1, 1.5, 1.2},   // weak, below one sigma
      {2, 0, 0, 150.0, 5.0},  {2, 0, 0, 156.0, 5.0},
      {0, 1, 1, 40.0, 3.0},   {0, 1, 1, 44.0, 3.0},  {0, 1, 1, 38.0, 3.5},
      {2, 1, 0, 10.0, 2.0},   {1, 1, 1, -0.5, 0.8},  {1, 1, 1, -1.1, 0.9},
      {0, 0, 2, 2.0, 1.5},    {0, 0, 2, 0.6, 1.5},
  };
  std::string text[2];
  const char* refine_on[2] = {"", "HKLR F\n"};
  for (int i = 0; i < 2; ++i) {
    testsupport::TempDir dir("zerna_userfiles_");
    run_on(dir, free_lines(r, "\n"), std::string("HKLI I\n") + refine_on[i] + "SIGC -99\nFILE DATA data.hkl\nWRIT MERG\n");
    text[i] = dir.slurp("data_merg.hkl");
    const std::string out = python_in(dir, kMergeCheck);
    EXPECT_NE(out.find("ALL OK"), std::string::npos) << refine_on[i] << out << text[i];
  }
  EXPECT_EQ(text[1], text[0]);
}

// The merge takes the reflections the I/sigma cut-off kept when the file
// was read: the default cut-off leaves the negative intensities out, and
// the listing counts those the cut left out of the merged file.
TEST(UserQuantities, MergeCountsTheReflectionsTheCutOffLeftOut) {
  std::vector<Refl> r = measured();  // I/sigma 25 and more
  r.push_back({1, 0, 3, -2.0, 1.0});
  r.push_back({2, 0, 3, -0.5, 0.8});
  r.push_back({1, 1, 3, -1.0, 1.0});
  r.push_back({2, 1, 3, 5.0, 2.0});  // I/sigma 2.5
  const int all = static_cast<int>(r.size());
  struct Case {
    const char* sigc;
    int cut;
  };
  const Case cases[] = {{"", 3}, {"SIGC -99\n", 0}, {"SIGC 3\n", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sigc);
    testsupport::TempDir dir("zerna_userfiles_");
    const std::string listing =
        run_on(dir, free_lines(r, "\n"), std::string("HKLI I\n") + c.sigc + "FILE DATA data.hkl\nWRIT MERG\n");
    EXPECT_EQ(static_cast<int>(merged_values(dir.slurp("data_merg.hkl")).size()), all - c.cut);
    const size_t at = listing.find("Not merged:");
    if (c.cut == 0) {
      EXPECT_EQ(at, std::string::npos) << listing;
    } else {
      ASSERT_NE(at, std::string::npos) << listing;
      EXPECT_EQ(listing.substr(at, listing.find('\n', at) - at),
                "Not merged:" + fio::fmt_i(c.cut, 7) + " reflections cut by  I/sigmaI <" +
                    fio::fmt_f(c.sigc[0] ? 3.0 : 0.0, 7, 2) + " (SIGC) when read");
    }
  }
}

// A WAVL line with the wavelength's s.u., as a CIF writes it, reads as the
// wavelength; a line that gives none stops the run naming the file and the
// line, as an impossible wavelength does (one so long that no reflection
// after it has a sin(theta) below 1 included). A WAVL line that no
// reflection follows, or that holds more than its wavelength, is warned of.
TEST(UserQuantities, WavelengthLineWithUncertaintyAndUnreadableOnes) {
  const std::vector<Refl> r = measured();
  const std::vector<Refl> first(r.begin(), r.begin() + 6), second(r.begin() + 6, r.end());
  struct Case {
    const char* wavl;
    const char* error;  // "" when the file reads
    const char* warn;   // a warning the listing must hold, "" for none
    bool at_end;        // the WAVL line after every reflection
  };
  const Case cases[] = {
      {"WAVL 1.54184(5)", "", "", false},
      {"WAVL  1.54184(12)  ", "", "", false},
      {"WAVL abc", "cannot read LAMBDA after WAVL keyword in reflections file", "", false},
      {"WAVL 1.54184(5", "cannot read LAMBDA after WAVL keyword in reflections file", "", false},
      {"WAVL", "cannot read LAMBDA after WAVL keyword in reflections file", "", false},
      {"WAVL -1.54(2)", "IMPOSSIBLE VALUE -1.54 OF WAVELENGTH of WAVL", "", false},
      {"WAVL 5000", "IMPOSSIBLE VALUE 5000.0 OF WAVELENGTH of WAVL", "", false},
      {"WAVL inf", "IMPOSSIBLE VALUE Infinity OF WAVELENGTH of WAVL", "", false},
      {"WAVL 1.54184 junk", "", "words after the wavelength are ignored", false},
      {"WAVL 1.54184", "", "no reflection follows this WAVL line", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wavl);
    testsupport::TempDir dir("zerna_userfiles_");
    dir.write("uf_00.par", kModel);
    dir.write("data.hkl", c.at_end ? free_lines(r, "\n") + c.wavl + "\n"
                                   : free_lines(first, "\n") + c.wavl + "\n" + free_lines(second, "\n"));
    const std::string data = ZERNA_DATA_DIR;
    dir.write("run.inp", "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data +
                             "/WAVEF\nFILE PARA uf_00.par\nHKLI I\nFILE DATA data.hkl\nWRIT RFAC\nEXIT\n");
    const testsupport::RunResult run = testsupport::run_zerna(dir, "run.inp");
    const std::string listing = dir.slurp("zerna.out");
    const std::string line = c.at_end ? std::to_string(r.size() + 1) : "7";
    if (*c.warn) {
      const size_t at = listing.find(c.warn);
      ASSERT_NE(at, std::string::npos) << listing;
      EXPECT_NE(listing.find("file: data.hkl   line " + line + " : " + std::string(c.wavl), at), std::string::npos)
          << listing;
    } else {
      EXPECT_EQ(listing.find("WAVL  "), std::string::npos) << listing;
    }
    if (!*c.error) {
      EXPECT_EQ(run.status, 0) << listing;
      EXPECT_NE(listing.find("lambda= 0.71073 1.54184"), std::string::npos) << listing;
      continue;
    }
    EXPECT_NE(run.status, 0);
    EXPECT_NE(listing.find(c.error), std::string::npos) << listing;
    EXPECT_NE(listing.find("file: data.hkl   line 7 : " + std::string(c.wavl)), std::string::npos) << listing;
  }
}

// measured() repeated once per factor, scaled.
std::string repeats(double scale, std::initializer_list<double> factors) {
  std::vector<Refl> r;
  for (const double f : factors)
    for (Refl x : measured()) {
      x.y *= scale * f;
      r.push_back(x);
    }
  return free_lines(r, "\n");
}

// The records of a merged file, one list per wavelength (split at WAVL).
std::vector<std::vector<std::string>> merged_blocks(const std::string& text) {
  std::vector<std::vector<std::string>> out(1);
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("WAVL", 0) == 0) out.emplace_back();
    else if (!line.empty() && line[0] != '!') out.back().push_back(line);
  }
  return out;
}

// Measurements at two wavelengths are no equivalents: each WAVL block
// merges as it does alone, gof and order included, after its own WAVL
// line, and the merged file reads back at both wavelengths.
TEST(UserQuantities, MergeKeepsEachWavelengthApart) {
  const std::string first = repeats(1.0, {1.0, 1.04}), second = repeats(1.3, {1.0, 0.97, 1.06});
  auto alone = [](const std::string& hkl) {
    TempDir dir("zerna_userfiles_");
    run_on(dir, hkl, "HKLI I\nFILE DATA data.hkl\nWRIT MERG\n");
    return merged_blocks(dir.slurp("data_merg.hkl"));
  };
  const auto a = alone(first), b = alone(second);
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  ASSERT_EQ(a[0].size(), measured().size());
  TempDir dir("zerna_userfiles_");
  const std::string listing = run_on(dir, first + "WAVL 1.54184\n" + second,
                                     "HKLI I\nFILE DATA data.hkl\nWRIT MERG\nFILE DATA data_merg.hkl\nWRIT RFAC\n");
  const auto both = merged_blocks(dir.slurp("data_merg.hkl"));
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0], a[0]);
  EXPECT_EQ(both[1], b[0]);
  // The file read, then its merged file: both at the two wavelengths.
  EXPECT_EQ(testsupport::count_of(listing, "lambda= 0.71073 1.54184"), 2) << listing;
}

// Groups of 1 to 6 measurements with Gaussian scatter of the sigmas of the
// file (unequal within a group): the merge's goodness of fit is 1, so a
// single measurement keeps its sigma; with every sigma halved it is 2 and
// the single measurement's merged sigma is again the true one.
TEST(UserQuantities, MergeGoodnessOfFitIsOneForRightSigmas) {
  for (const double scale : {1.0, 0.5}) {
    std::mt19937 gen(31);
    auto gauss = [&] {  // Box-Muller on the portable engine
      const double u1 = (static_cast<double>(gen()) + 1.0) / 4294967296.0, u2 = gen() / 4294967296.0;
      return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    };
    std::vector<Refl> r, singles;
    int g = 0;
    for (int h = -4; h <= 4; ++h)
      for (int k = -3; k <= 3; ++k)
        for (int l = 1; l <= 4; ++l, ++g) {
          const int n = g % 6 + 1;
          const double y = 500.0 + 10.0 * g;
          for (int m = 0; m < n; ++m) {
            const double sig = 4.0 + 3.0 * ((g / 6 + m) % 3);
            r.push_back({h, k, l, y + sig * gauss(), scale * sig});
          }
          if (n == 1) singles.push_back({h, k, l, y, 4.0 + 3.0 * (g / 6 % 3)});
        }
    testsupport::TempDir dir("zerna_userfiles_");
    const std::string listing = run_on(dir, free_lines(r, "\n"), "HKLI I\nFILE DATA data.hkl\nWRIT MERG\n");
    const size_t at = listing.find("goodness of fit=");
    ASSERT_NE(at, std::string::npos) << listing;
    EXPECT_NEAR(std::stod(listing.substr(at + 16, 9)), 1.0 / scale, 0.1 / scale) << scale;
    const auto merged = merged_values(dir.slurp("data_merg.hkl"));
    ASSERT_EQ(merged.size(), static_cast<size_t>(g));
    for (const Refl& x : singles) EXPECT_NEAR(merged.at({x.h, x.k, x.l}).second, x.sig, 0.1 * x.sig) << scale;
  }
}

// WRIT SCAL: every row of the table reads back as s, the resolution
// 0.5 / max(s, 0.005), K and K / K(0), the row at s = 0 (100 A) too.
TEST(UserQuantities, ScaleTableColumnsStayApart) {
  testsupport::TempDir dir("zerna_userfiles_");
  const std::string listing = run_on(dir, free_lines(measured(), "\n"), "HKLI I\nFILE DATA data.hkl\nWRIT SCAL\n");
  const size_t at = listing.find("/Lambda     (A)      Factor");
  ASSERT_NE(at, std::string::npos) << listing;
  std::istringstream in(listing.substr(listing.find('\n', at) + 1));
  std::string line;
  for (int i = 0; i <= 40 && std::getline(in, line); ++i) {
    std::istringstream w(line);
    double s = -1, d = -1, k = -1, ratio = -1;
    ASSERT_TRUE(static_cast<bool>(w >> s >> d >> k >> ratio)) << line;
    EXPECT_NEAR(s, 0.05 * i, 1e-6) << line;
    EXPECT_NEAR(d, 0.5 / std::max(0.05 * i, 0.005), 6e-4) << line;
    EXPECT_NEAR(k, 1.0, 1e-6) << line;
    EXPECT_NEAR(ratio, 1.0, 1e-6) << line;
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

// The agreement summary line (RF wR2F RI wR2I gof_F ...) of the last
// computation in a listing.
std::vector<double> last_summary(const std::string& listing) {
  const size_t p = listing.rfind("(%)  RF     wR2F");
  std::vector<double> v;
  if (p == std::string::npos) return v;
  std::istringstream in(listing.substr(listing.find('\n', p) + 1));
  std::string marker;
  in >> marker;
  double x = 0;
  for (int i = 0; i < 5 && in >> x; ++i) v.push_back(x);
  return v;
}

// The same measurement in other units (every intensity and sigma times
// 100) refined on F under a weighting scheme: the weights of the weak
// reflections, turned from intensity into amplitude uncertainties, keep
// their ratio to the others, so that R, wR2 and the goodness of fit stay.
TEST(UserQuantities, WeakReflectionWeightsOnFDoNotDependOnTheUnits) {
  std::vector<Refl> r = measured();
  r[2] = {1, 0, 2, 0.5, 2.0};
  r[7] = {1, 1, 1, -1.0, 2.0};
  r[10] = {2, 1, 1, 3.0, 4.0};
  std::vector<Refl> x100 = r;
  for (Refl& x : x100) x.y *= 100.0, x.sig *= 100.0;
  const std::string commands =
      "HKLI I\nHKLR F\nSIGC -99\nFILE DATA data.hkl\nWSIG 1.3 0.001\nSELE SCA\nREFI LS 4\nWRIT RFAC\n";
  testsupport::TempDir a("zerna_userfiles_"), b("zerna_userfiles_");
  const std::vector<double> one = last_summary(run_on(a, free_lines(r, "\n"), commands));
  const std::vector<double> hundred = last_summary(run_on(b, free_lines(x100, "\n"), commands));
  ASSERT_EQ(one.size(), 5u);
  ASSERT_EQ(hundred.size(), 5u);
  const char* names[5] = {"RF", "wR2F", "RI", "wR2I", "gof_F"};
  for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(hundred[i], one[i], 2e-3 * one[i] + 2e-3) << names[i];
}

// The SCALE line of a parameter file the run wrote.
std::string scale_line(const testsupport::TempDir& dir, const std::string& name) {
  std::istringstream in(dir.slurp(name));
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("SCALE", 0) == 0) return line;
  return std::string();
}

// The quantity refined against, chosen after the reflections were read (a
// REFI LS 0 reads them) or before the HKLI line, gives what the same choice
// gives at the top of the file: the same R factors, reflections and scale.
TEST(UserQuantities, RefinedQuantityChosenAfterReadingIsAsChosenBefore) {
  struct Case {
    const char* name;
    const char* hkli;
    const char* before;  // the choice before the data are read
    const char* after;   // the same choice, after they were read
    const char* top;     // before HKLI, "" when not tried
  };
  const Case cases[] = {
      {"FOnIntensities", "HKLI I\n", "HKLR F\n", "HKLR F\n", "HKLR F\n"},
      {"IOnAmplitudes", "HKLI F\n", "HKLR I\n", "HKLR I\n", "HKLR I\n"},
      {"OlderFobs", "HKLI I\n", "HKLR F\n", "FOBS\n", "FOBS\n"},
      {"OlderIobs", "HKLI F\n", "HKLR I\n", "IOBS\n", "IOBS\n"},
  };
  std::vector<Refl> r = measured();
  r[4].y = 0.4, r[4].sig = 0.8;  // weaker than its sigma: converted otherwise on F
  const std::string refine = "SELE SCA\nREFI LS 3\nWRIT RFAC\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string want = std::string(" Refinement against (I/F)                   :      ") + c.before[5];
    testsupport::TempDir ref("zerna_userfiles_");
    const std::string reference =
        run_on(ref, free_lines(r, "\n"), c.hkli + std::string(c.before) + "FILE DATA data.hkl\n" + refine);
    ASSERT_NE(reference.find(want), std::string::npos) << reference;
    const std::vector<double> expected = last_summary(reference);
    ASSERT_EQ(expected.size(), 5u);
    const std::string scale = scale_line(ref, "uf_01.par");
    ASSERT_FALSE(scale.empty());
    std::vector<std::string> runs = {c.hkli + std::string("FILE DATA data.hkl\nSELE SCA\nREFI LS 0\n") + c.after +
                                     refine};
    if (*c.top) runs.push_back(c.top + std::string(c.hkli) + "FILE DATA data.hkl\n" + refine);
    for (const std::string& commands : runs) {
      SCOPED_TRACE(commands);
      testsupport::TempDir dir("zerna_userfiles_");
      const std::string listing = run_on(dir, free_lines(r, "\n"), commands);
      EXPECT_NE(listing.rfind(want), std::string::npos);
      EXPECT_NE(listing.find("  number of reflections effectively used :" + fio::fmt_i(12, 7)), std::string::npos);
      const std::vector<double> got = last_summary(listing);
      ASSERT_EQ(got.size(), 5u) << listing;
      const char* names[5] = {"RF", "wR2F", "RI", "wR2I", "gof_F"};
      for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(got[i], expected[i], 1e-3 * expected[i] + 1e-3) << names[i];
      const std::string got_scale = scale_line(dir, "uf_01.par");
      std::istringstream a(scale.substr(5)), b(got_scale.substr(std::min<size_t>(5, got_scale.size())));
      int na = 0, nb = 0;
      double ka = 0, kb = 0;
      ASSERT_TRUE(static_cast<bool>(a >> na >> ka)) << scale;
      ASSERT_TRUE(static_cast<bool>(b >> nb >> kb)) << got_scale;
      EXPECT_NEAR(kb, ka, 1e-4 * ka);
    }
  }
}

}  // namespace
}  // namespace zerna

namespace zerna {
namespace {

// Reflections of a triclinic cell around d = 0.77 A (four of them between
// 0.7700 and 0.7704 A, whose s lies between 0.649 and 0.64935) and a few of
// lower order; axial reflections of cubic cells exactly at the limits.
struct LimitCase {
  const char* name;
  const char* cell;
  const char* hkl;
  const char* command;
  double dmin, dmax;  // the range the command asks for, in A
};

const char* kTriclinic = "6.00 7.20 8.30 81.0 97.0 104.0";
const char* kCubic77 = "7.70 7.70 7.70 90.0 90.0 90.0";
const char* kCubic10 = "10.0 10.0 10.0 90.0 90.0 90.0";
const char* kHklTriclinic =
    "1 0 0\n0 1 1\n-2 3 1\n4 6 4\n6 -7 1\n-4 -6 -4\n-6 7 -1\n2 7 6\n6 4 -1\n-6 -4 1\n1 8 -3\n2 0 10\n2 1 10\n0 6 -7\n";
// d = 0.77 A on the three axes of the 7.7 A cell; s = 0.65 and 0.05 on
// those of the 10 A cell.
const char* kHklCubic77 = "10 0 0\n0 10 0\n0 0 -10\n9 0 0\n11 0 0\n1 1 0\n";
const char* kHklCubic10 = "13 0 0\n0 13 0\n0 0 -13\n14 0 0\n12 0 0\n1 0 0\n0 -1 0\n";

// How many of the reflections gemmi puts in [dmin, dmax] (ends included
// up to rounding); with `window`, how many lie in [0.7700, 0.7704) A.
int gemmi_count(const testsupport::TempDir& dir, const std::string& cell, const std::string& hkl, double dmin,
                double dmax, bool window = false) {
  std::ostringstream py;
  py << std::setprecision(12) << "import gemmi\n"
     << "c = gemmi.UnitCell(*map(float, '" << cell << "'.split()))\n"
     << "ds = [c.calculate_d([int(w) for w in x.split()]) for x in '''" << hkl << "'''.split('\\n') if x]\n";
  if (window)
    py << "print(sum(1 for d in ds if 0.77 <= d < 0.5 / 0.649))\n";
  else
    py << "print(sum(1 for d in ds if " << dmin << " * (1 - 1e-9) <= d <= " << dmax << " * (1 + 1e-9)))\n";
  return std::stoi(testsupport::run_python(py.str(), dir.path()));
}

std::string with_values(const std::string& hkl) {
  std::istringstream in(hkl);
  std::string line, out;
  while (std::getline(in, line)) out += line + " 100.0 2.0\n";
  return out;
}

// The limits are printed to three decimals; the reflections kept are still
// every one inside the range asked for, those at its ends included.
TEST(UserLimits, ResolutionRangeKeepsEveryReflectionAskedFor) {
  const LimitCase cases[] = {
      {"ResoHighLast", kTriclinic, kHklTriclinic, "RESO 10 0.77", 0.77, 10.0},
      {"ResoHighFirst", kTriclinic, kHklTriclinic, "RESO 0.77 10", 0.77, 10.0},
      {"ResoLowEnd", kTriclinic, kHklTriclinic, "RESO 0.77 0.2", 0.2, 0.77},
      {"SintRounded", kTriclinic, kHklTriclinic, "SINT 0 0.649", 0.5 / 0.649, 1e9},
      {"ResoAtAxialReflections", kCubic77, kHklCubic77, "RESO 100 0.77", 0.77, 100.0},
      {"SintAtAxialReflections", kCubic10, kHklCubic10, "SINT 0.05 0.65", 0.5 / 0.65, 10.0},
  };
  {
    testsupport::TempDir dir("zerna_userlimits_");
    ASSERT_EQ(gemmi_count(dir, kTriclinic, kHklTriclinic, 0, 0, true), 4);
  }
  for (const LimitCase& c : cases) {
    testsupport::TempDir dir("zerna_userlimits_");
    const std::string hkl = c.hkl;
    std::string model = kModel;
    model.replace(model.find("6.10 7.20 8.30 90.0 90.0 90.0"), 29, c.cell);
    dir.write("uf_00.par", model);
    dir.write("data.hkl", with_values(hkl));
    const std::string data = ZERNA_DATA_DIR;
    dir.write("run.inp", "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data + "/WAVEF\nFILE PARA uf_00.par\n" +
                             "FILE DATA data.hkl\n" + c.command + "\nWRIT RFAC\nEXIT\n");
    const testsupport::RunResult run = testsupport::run_zerna(dir, "run.inp");
    const std::string listing = dir.slurp("zerna.out");
    ASSERT_EQ(run.status, 0) << c.name << listing;
    const int expected = gemmi_count(dir, c.cell, hkl, c.dmin, c.dmax);
    ASSERT_GT(expected, 0) << c.name;
    EXPECT_NE(listing.find("  number of reflections effectively used :" + fio::fmt_i(expected, 7)), std::string::npos)
        << c.name << " expected " << expected << "\n"
        << listing.substr(listing.find("Diffraction data from file"), 900);
  }
}

// An agreement over no reflection would print R = 0, a perfect fit.
TEST(UserLimits, AgreementWithoutReflectionsStopsTheRun) {
  struct Case {
    const char* name;
    const char* text;
    const char* commands;
  };
  const Case cases[] = {
      {"AllOutsideSint", "1 0 0 100 2\n0 1 1 90 2\n1 1 1 80 2\n", "SINT 0.9 1.0\n"},
      {"OnlyTbar", "TBAR 0.02\n", ""},
  };
  for (const Case& c : cases) {
    testsupport::TempDir dir("zerna_userlimits_");
    dir.write("uf_00.par", kModel);
    dir.write("data.hkl", c.text);
    const std::string data = ZERNA_DATA_DIR;
    dir.write("run.inp", "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data + "/WAVEF\nFILE PARA uf_00.par\n" +
                             "FILE DATA data.hkl\n" + c.commands + "WRIT RFAC\nEXIT\n");
    const testsupport::RunResult run = testsupport::run_zerna(dir, "run.inp");
    const std::string listing = dir.slurp("zerna.out");
    EXPECT_NE(run.status, 0) << c.name << listing;
    EXPECT_NE(run.console.find("no reflections to compare with the model"), std::string::npos) << c.name << run.console;
    EXPECT_NE(listing.find("no reflections to compare with the model"), std::string::npos) << c.name;
    EXPECT_EQ(listing.find("Agreement factors after last cycle"), std::string::npos) << c.name;
  }
}

}  // namespace
}  // namespace zerna

namespace zerna {
namespace {

// 36 reflections in the HKLF 4 columns (3I4,2F8.2); two strong ones fill
// the intensity field and touch the l index ("   1   0   026622.39"),
// which only the columns read right.
std::vector<Refl> hklf_reflections() {
  std::vector<Refl> r;
  for (int h = 1; h <= 3; ++h)
    for (int k = 0; k <= 2; ++k)
      for (int l = 0; l <= 3; ++l) r.push_back({h, k, l, 100.0 * h + 10.0 * k + l, 2.0 + l});
  r[0].y = 26622.39, r[0].sig = 95.0;    // 1 0 0
  r[12].y = 15476.94, r[12].sig = 58.34;  // 2 0 0
  return r;
}

std::string hklf_line(const Refl& x) {
  char b[64];
  std::snprintf(b, sizeof b, "%4d%4d%4d%8.2f%8.2f", x.h, x.k, x.l, x.y, x.sig);
  return b;
}

// The file of hklf_reflections() with some lines replaced: by index, the
// text written instead (cut short, written wider, damaged).
std::string hklf_file(const std::map<size_t, std::string>& instead, const std::string& after_end = "") {
  const std::vector<Refl> r = hklf_reflections();
  std::string t;
  for (size_t i = 0; i < r.size(); ++i) t += (instead.count(i) ? instead.at(i) : hklf_line(r[i])) + "\n";
  if (!after_end.empty()) t += "   0   0   0    0.00    0.00\n" + after_end;
  return t;
}

// h k l -> Iobs, sigma of a WRIT HKL file.
std::map<std::array<int, 3>, std::pair<double, double>> written_hkl(const std::string& text) {
  std::map<std::array<int, 3>, std::pair<double, double>> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '!') continue;
    std::istringstream w(line);
    int h = 0, k = 0, l = 0;
    double y = 0, s = 0;
    if (w >> h >> k >> l >> y >> s) out[{h, k, l}] = {y, s};
  }
  return out;
}

// A few lines out of the columns of an HKLF 4 file leave it an HKLF 4
// file: the strong reflections whose fields run together are read, the
// data end at 0 0 0 with or without a FORMAT, and each odd line is named by
// its number: cut after the intensity it is read with sigma 0 (then the
// sigma = 0 rule's 1 % of I), written wider it is read by its words, and
// damaged it is left out.
TEST(UserHklfFiles, ShortOrOddLinesLeaveTheFileInTheColumns) {
  const std::vector<Refl> all = hklf_reflections();
  const std::string last_cut = hklf_line(all.back()).substr(0, 20);  // "   3   2   3  323.00"
  const std::string mid_cut = hklf_line(all[5]).substr(0, 20);       // "   1   1   1  111.00"
  const std::string after = "   3   3   3 9000.00    1.00\n   4   4   4 9000.00    1.00\n";
  struct Case {
    const char* name;
    const char* hkli;
    std::string text;
    int read;
    std::vector<std::array<double, 5>> present;  // h k l Iobs sigma
    std::vector<std::array<int, 3>> absent;
    std::vector<std::string> notes;  // in the listing
  };
  const std::array<double, 5> strong1{1, 0, 0, 26622.39, 95.0}, strong2{2, 0, 0, 15476.94, 58.34};
  const std::vector<Case> cases = {
      {"ShortLastLine", "HKLI I\n", hklf_file({{35, last_cut}}), 36, {strong1, strong2, {3, 2, 3, 323.0, 3.23}}, {},
       {"line 36 : '" + last_cut + "'", "the blank sigma field of the HKLF 4 columns (3I4,2F8.2) reads as 0"}},
      {"ShortLastLineFormat", "HKLI I FORMAT (3I4,2F8.2)\n", hklf_file({{35, last_cut}}), 36,
       {strong1, strong2, {3, 2, 3, 323.0, 3.23}}, {}, {}},
      {"ShortLineThenEndThenMore", "HKLI I\n", hklf_file({{5, mid_cut}}, after), 36,
       {strong1, strong2, {1, 1, 1, 111.0, 1.11}}, {{3, 3, 3}, {4, 4, 4}},
       {"line 6 : '" + mid_cut + "'", "the reflections end at line 37 (h k l = 0 0 0): the 2 lines after it are not read"}},
      {"ShortLineThenEndThenMoreFormat", "HKLI I FORMAT (3I4,2F8.2)\n", hklf_file({{5, mid_cut}}, after), 36,
       {strong1, strong2, {1, 1, 1, 111.0, 1.11}}, {{3, 3, 3}, {4, 4, 4}},
       {"the reflections end at line 37 (h k l = 0 0 0): the 2 lines after it are not read"}},
      {"WiderValueAndDamagedLine", "HKLI I\n",
       hklf_file({{35, "   3   2   3 32345.67   60.00"}, {34, "   3   2   2  3a2.00    4.00"}, {5, mid_cut}}, after), 35,
       {strong1, strong2, {3, 2, 3, 32345.67, 60.0}, {1, 1, 1, 111.0, 1.11}}, {{3, 2, 2}, {3, 3, 3}, {4, 4, 4}},
       {"line 35 : '   3   2   2  3a2.00    4.00'", "expecting h k l I sigI in the HKLF 4 columns (3I4,2F8.2): not read",
        "line 36 : '   3   2   3 32345.67   60.00'", "its h k l I sigI, separated by blanks, are read as words",
        "the 2 lines after it are not read"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir("zerna_userfiles_");
    const std::string listing =
        run_on(dir, c.text, std::string(c.hkli) + "SIGC -99\nFILE DATA data.hkl\nWRIT HKL h.hkl\n");
    EXPECT_NE(listing.find("  Total number of reflections read       :" + fio::fmt_i(c.read, 7)), std::string::npos)
        << listing;
    for (const std::string& n : c.notes) EXPECT_NE(listing.find(n), std::string::npos) << n;
    const auto hkl = written_hkl(dir.slurp("h.hkl"));
    EXPECT_EQ(hkl.size(), static_cast<size_t>(c.read));
    for (const auto& p : c.present) {
      const auto it = hkl.find({static_cast<int>(p[0]), static_cast<int>(p[1]), static_cast<int>(p[2])});
      if (it == hkl.end()) {
        ADD_FAILURE() << "not read: " << p[0] << " " << p[1] << " " << p[2];
        continue;
      }
      EXPECT_NEAR(it->second.first, p[3], 1e-3 * p[3]) << p[0] << " " << p[1] << " " << p[2];
      EXPECT_NEAR(it->second.second, p[4], 1e-3 * p[4]) << p[0] << " " << p[1] << " " << p[2];
    }
    for (const auto& a : c.absent) EXPECT_EQ(hkl.count(a), 0u) << a[0] << " " << a[1] << " " << a[2];
  }
}

}  // namespace
}  // namespace zerna
