// What a user is told, through Zerna, about a merged reflection file of a
// P 1 21/c 1 crystal (tests/data/special-positions, simulated from its true
// model) that holds reflections the space group forbids, or the same
// reflection twice far into the file.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Lib/fortran_io.h"
#include "test_support.h"

namespace zerna {
namespace {

using testsupport::count_of;
using testsupport::TempDir;

// The first 300 positive reflections of the simulated data (merged, no
// absent reflection).
std::vector<std::string> base_lines() {
  std::istringstream in(
      testsupport::slurp_file(std::string(ZERNA_SOURCE_DIR) + "/tests/data/special-positions/p21c.hkl"));
  std::vector<std::string> out;
  for (std::string line; out.size() < 300 && std::getline(in, line);) {
    std::istringstream ls(line);
    int h = 0, k = 0, l = 0;
    double y = 0.0;
    if (ls >> h >> k >> l >> y && y > 0.0) out.push_back(line);
  }
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

std::string hkl_of(const std::string& line) {
  std::istringstream ls(line);
  int h = 0, k = 0, l = 0;
  ls >> h >> k >> l;
  return fio::fmt("(3I4)", {h, k, l});
}

// The model, the data and a command file that refines the scale; returns the listing.
std::string run(const TempDir& dir, const std::string& data, const std::string& jobs) {
  dir.write("p21c_00.par",
            testsupport::slurp_file(std::string(ZERNA_SOURCE_DIR) + "/tests/data/special-positions/p21c_true.par"));
  dir.write("data.hkl", data);
  const std::string d = ZERNA_DATA_DIR;
  dir.write("run.inp", "FILE TABL " + d + "/zerna.tab\nFILE WAVE " + d + "/WAVEF\nFILE ANOM " + d +
                           "/asf_Kissel.dat\nFILE PARA p21c_00.par\nFILE DATA data.hkl\n" + jobs + "EXIT\n");
  const testsupport::RunResult r = testsupport::run_zerna(dir, "run.inp");
  EXPECT_EQ(r.status, 0) << r.console;
  return dir.slurp("zerna.out");
}

struct AbsentCase {
  const char* name;
  const char* hklr;  // refinement on F or on F^2 of the intensities read
};

class AbsentObserved : public ::testing::TestWithParam<AbsentCase> {};

// Reflections that the 21 screw axis (0 k 0, k odd) and the c glide
// (h 0 l, l odd) forbid are refined with Fcalc = 0: the first REFI says so
// once, with their count and the strongest by I/sigma(I); the CIF writer,
// whose rule is the same, counts the same reflections.
TEST_P(AbsentObserved, TheFirstRefinementCountsThemAndNamesTheStrongest) {
  TempDir dir("zerna_absent_");
  const std::vector<std::string> base = base_lines();
  ASSERT_EQ(base.size(), 300u);
  dir.write("base.hkl", joined(base));
  // Added in this order; by I/sigma: 0 3 0, 1 0 1, -2 0 3, 0 0 5.
  const std::string added = "1 0 1 120.0 4.0\n0 0 5 9.0 3.0\n0 3 0 500.0 5.0\n-2 0 3 60.0 3.0\n";
  dir.write("added.hkl", added);
  const std::string out = testsupport::run_python(
      "import gemmi\nops = gemmi.SpaceGroup('P 1 21/c 1').operations()\n"
      "def hkls(name): return [[int(w) for w in l.split()[:3]] for l in open(name) if l.strip()]\n"
      "base = hkls('" + dir.str() + "base.hkl')\nadded = hkls('" + dir.str() + "added.hkl')\n"
      "print(sum(ops.is_systematically_absent(h) for h in base), sum(ops.is_systematically_absent(h) for h in added),"
      " sum(h in base for h in added))\n",
      dir.path());
  ASSERT_EQ(out, "0 4 0\n") << "gemmi: base absent, added absent, added already in the base";

  const std::string jobs = std::string(GetParam().hklr) + "SELE SCA\nREFI LS 1\nREFI LS 1\n";
  {
    const std::string listing = run(dir, joined(base), jobs);
    EXPECT_EQ(listing.find("space group forbids"), std::string::npos) << listing;
  }
  const std::string listing = run(dir, joined(base) + added, jobs + "WRIT CIF\n");
  const std::string head = "observed reflections that the space group forbids (systematically absent): 4, the strongest:";
  EXPECT_EQ(count_of(listing, head), 1) << listing;
  std::string list;
  const struct {
    int h, k, l;
    double isig;
  } strongest[] = {{0, 3, 0, 100.0}, {1, 0, 1, 30.0}, {-2, 0, 3, 20.0}, {0, 0, 5, 3.0}};
  for (const auto& s : strongest) list += fio::fmt("(2X,3I4,A,F7.1,A)", {s.h, s.k, s.l, " (I/sig", s.isig, ")"});
  EXPECT_NE(listing.find(head + "\n" + list + "\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find(" Number of Extinct observed reflections :      4"), std::string::npos) << listing;
}

const AbsentCase kAbsentCases[] = {{"OnIntensities", ""}, {"OnAmplitudes", "HKLR F\n"}};

INSTANTIATE_TEST_SUITE_P(Refinement, AbsentObserved, ::testing::ValuesIn(kAbsentCases),
                         [](const ::testing::TestParamInfo<AbsentCase>& i) { return std::string(i.param.name); });

// A merged file (no repeat among its first reflections) that repeats
// reflections far into it: one warning with the count and the first
// repeats; a repeat under another wavelength is none, two under it are
// one; a file whose repeats start early keeps the merge advice of
// unmerged data alone.
TEST(RepeatedReflections, MergedDataToldOnceWithCountAndFirstRepeats) {
  const std::vector<std::string> base = base_lines();
  ASSERT_EQ(base.size(), 300u);
  const std::string head = "reflections of merged data repeat the indices hkl of an earlier one: ";
  struct Case {
    const char* name;
    std::string data;
    std::string expect;  // the warning's two lines, empty: no such warning
    bool unmerged;       // the first reflections hold a repeat
  };
  const std::vector<Case> cases = {
      {"merged", joined(base), "", false},
      {"late repeats",
       joined(base) + base[199] + "\n" + base[249] + "\n" + base[199] + "\n",
       head + "3, the first:\n  " + hkl_of(base[199]) + " (#200 & #301)  " + hkl_of(base[249]) + " (#250 & #302)  " +
           hkl_of(base[199]) + " (#200 & #303)\n",
       false},
      {"other wavelength", joined(base) + "WAVL 0.56\n" + base[199] + "\n", "", false},
      {"repeat under the other wavelength", joined(base) + "WAVL 0.56\n" + base[199] + "\n" + base[199] + "\n",
       head + "1, the first:\n  " + hkl_of(base[199]) + " (#301 & #302)\n", false},
      {"early repeat", joined(base) + base[4] + "\n" + base[199] + "\n", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("zerna_repeats_");
    const std::string listing = run(dir, c.data, "SELE SCA\nREFI LS 1\n");
    if (c.expect.empty()) {
      EXPECT_EQ(listing.find(head), std::string::npos) << listing;
    } else {
      EXPECT_EQ(count_of(listing, head), 1) << listing;
      EXPECT_NE(listing.find(c.expect), std::string::npos) << listing;
    }
    EXPECT_EQ(listing.find("some reflections indices hkl are found identical") != std::string::npos, c.unmerged)
        << listing;
  }
}

}  // namespace
}  // namespace zerna
