// WRIT MERG against an independent grouping of the urea measurements by the
// operators gemmi gives (point group, and Laue class with Friedel mates),
// the merged file read back as a reflection file, and the file names the
// command must never destroy.
#include <cmath>
#include <sstream>

#include "Lib/fortran_io.h"
#include "reflections_fixture.h"

namespace zerna::testing {
namespace {

struct MergedRecord {
  int h, k, l, n;
  double y, sigma;
};

// Empty lines and those starting with '!' are passed over; the others are read by fixed columns,
// 46 in all (3 x 5, 2 x 13, 5). The count n stands last on the line, unlike its place in
// MergedRecord. A line that cannot be read fails the test but still adds a record.
std::vector<MergedRecord> merged_records(const std::string& text) {
  std::vector<MergedRecord> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '!') continue;
    MergedRecord r{};
    EXPECT_TRUE(fio::read_fixed(line, "(3I5,2F13.0,I5)", {r.h, r.k, r.l, r.y, r.sigma, r.n})) << line;
    out.push_back(r);
  }
  return out;
}

// The parameter asks for Friedel mates to be merged: false groups by the point group, true by the
// Laue class.
class MergeUrea : public ::testing::TestWithParam<bool> {};

TEST_P(MergeUrea, GroupsMeansAndCountsMatchGemmiOperators) {
  const bool friedel = GetParam();
  ReflDir d;
  d.crystal_from_cif(kUreaCif);
  ZernaState& st = d.st();
  st.options.SIGCUT = -1e6f;  // every measurement, negative ones included
  const std::string unmerged = d.path("urea.hkl");
  // The reference program writes the unmerged file, so it must run before the file is declared and
  // read.
  reference("expand " + kUreaCif + " " + kUreaHkl + " " + unmerged + " 7");
  d.declare(unmerged);
  ASSERT_EQ(d.run([&] { readdata_zer(st); }), "");
  // One of the two commands is given in lower case; hkl_merge gets the string itself and must hand
  // it back in upper case.
  std::string line = friedel ? "writ merg frid" : "WRIT MERG";
  ASSERT_EQ(d.run([&] { hkl_merge(st, line); }), "");
  EXPECT_EQ(line, friedel ? "WRIT MERG FRID" : "WRIT MERG");
  EXPECT_EQ(st.data.merge_on, 0);
  const auto recs = merged_records(d.slurp("urea_merg.hkl"));
  const auto ref = reference("merge " + kUreaCif + " " + unmerged + (friedel ? " 1" : " 0"));
  std::vector<std::vector<std::string>> groups;
  for (const auto& l : ref)
    if (l[0] == "G") groups.push_back(l);
  ASSERT_EQ(static_cast<int>(groups.size()), std::stoi(ref_line(ref, "GROUPS")[1]));
  // The shells of s only reorder the groups; match them by their first member.
  std::map<std::array<int, 3>, const std::vector<std::string>*> by_first;
  // The map points into groups, so groups must not grow or be reordered after this.
  for (const auto& g : groups) by_first[{std::stoi(g[1]), std::stoi(g[2]), std::stoi(g[3])}] = &g;
  ASSERT_EQ(recs.size(), groups.size());
  int multi = 0;
  // In a G line, g[1] to g[3] are the indices of the first member, g[5] is the count that n must
  // equal and g[6] the mean; g[4] serves only to tell groups of several measurements.
  for (const MergedRecord& r : recs) {
    auto it = by_first.find({r.h, r.k, r.l});
    ASSERT_NE(it, by_first.end()) << r.h << " " << r.k << " " << r.l;
    const auto& g = *it->second;
    EXPECT_EQ(r.n, std::stoi(g[5])) << r.h << " " << r.k << " " << r.l;
    const double y = std::stod(g[6]);
    // The absolute term keeps means near zero from needing exact agreement; a mean of 1000 may
    // differ by about 0.01.
    EXPECT_NEAR(r.y, y, 1e-5 * std::fabs(y) + 1e-5) << r.h << " " << r.k << " " << r.l;
    EXPECT_GT(r.sigma, 0.0);
    if (std::stoi(g[4]) > 1) ++multi;
  }
  // More than half of the groups must hold several measurements, or the means would mostly be
  // copies of single values.
  EXPECT_GT(multi, static_cast<int>(recs.size()) / 2);
  EXPECT_NE(d.slurp("outliers.hkl").find("\n"), std::string::npos);
  // The merged file is itself a reflection file.
  const size_t before = d.listing().size();
  // The search for repeats starts at the old end of the listing, so that messages from reading the
  // unmerged file do not count. SIGCUT is still -1e6, hence each merged record must come back as
  // one reflection.
  d.declare("urea_merg.hkl");
  ASSERT_EQ(d.run([&] { readdata_zer(st); }), "");
  EXPECT_EQ(st.data.nobs, static_cast<int>(recs.size()));
  EXPECT_EQ(d.listing().find("found identical", before), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(PointGroupAndLaue, MergeUrea, ::testing::Values(false, true));

TEST(Merge, ScratchDataNeverTouchTheWorkingDirectory) {
  ReflDir d;
  simple_crystal(d);
  ZernaState& st = d.st();
  d.write("tmp.hkl", "user's own file\n");
  // The output name is cut at the first dot: scan.old.hkl gives scan_merg.hkl. The two 1 0 0
  // measurements have equal sigmas, so their mean is 11 with or without weights.
  ASSERT_EQ(d.read_text("1 0 0 10 1\n1 0 0 12 1\n2 0 0 5 0.5\n", "scan.old.hkl"), "");
  std::string line = "WRIT MERG";
  ASSERT_EQ(d.run([&] { hkl_merge(st, line); }), "");
  EXPECT_EQ(d.slurp("tmp.hkl"), "user's own file\n");
  ASSERT_TRUE(d.exists("scan_merg.hkl"));
  const auto recs = merged_records(d.slurp("scan_merg.hkl"));
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].n, 2);
  EXPECT_NEAR(recs[0].y, 11.0, 1e-9);
  EXPECT_TRUE(d.exists("outliers.hkl"));
}

TEST(Merge, RefusesToWriteOverTheReflectionFile) {
  ReflDir d;
  simple_crystal(d);
  ZernaState& st = d.st();
  const std::string original = "1 0 0 10 1\n1 0 0 12 1\n";
  // The data file bears the name of the command's own list of outliers. The refusal must come
  // before anything is written: the data stay as they were and no merged file appears.
  ASSERT_EQ(d.read_text(original, "outliers.hkl"), "");
  std::string line = "WRIT MERG";
  const std::string err = d.run([&] { hkl_merge(st, line); });
  EXPECT_NE(err.find("OUTPUT FILE IS AN INPUT OF THIS RUN"), std::string::npos) << err;
  EXPECT_NE(err.find("outliers.hkl"), std::string::npos) << err;
  EXPECT_EQ(d.slurp("outliers.hkl"), original);
  EXPECT_FALSE(d.exists("outliers_merg.hkl"));
}

TEST(Merge, RejectionNeedsElevenMembersAndTheoreticalDataGetUnitSigmas) {
  {
    ReflDir d;
    simple_crystal(d);
    ZernaState& st = d.st();
    std::string text;
    // Eleven measurements of 1 0 0, ten of 10 and one of 100. With the 100 kept the mean would be
    // 200/11 = 18.2; rejected, it leaves n = 10 and a mean of 10, and goes to outliers.hkl.
    for (int i = 0; i < 11; ++i) text += std::string("1 0 0 ") + (i == 5 ? "100" : "10") + " 1\n";
    text += "2 0 0 7 1\n2 0 0 7 1\n";
    ASSERT_EQ(d.read_text(text), "");
    std::string line = "WRIT MERG";
    ASSERT_EQ(d.run([&] { hkl_merge(st, line); }), "");
    const auto recs = merged_records(d.slurp("data_merg.hkl"));
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].n, 10);
    EXPECT_NEAR(recs[0].y, 10.0, 1e-9);
    EXPECT_NE(d.slurp("outliers.hkl").find("1.0000E+02"), std::string::npos);
  }
  {
    ReflDir d;
    simple_crystal(d);
    ZernaState& st = d.st();
    // Here the members of each group agree exactly, which is what makes the data count as
    // theoretical; in the block above the value 100 prevents that.
    ASSERT_EQ(d.read_text("1 0 0 10 1\n1 0 0 10 1\n2 0 0 7 1\n2 0 0 7 1\n"), "");
    std::string line = "WRIT MERG";
    ASSERT_EQ(d.run([&] { hkl_merge(st, line); }), "");
    for (const MergedRecord& r : merged_records(d.slurp("data_merg.hkl"))) EXPECT_EQ(r.sigma, 1.0);
    EXPECT_NE(d.listing().find("Theoretical data"), std::string::npos);
  }
}

TEST(Merge, FriedelMatesOnlyWhenAskedOrCentric) {
  // Mode 0 is acentric without the keyword and keeps two records; mode 1 adds the keyword and mode
  // 2 a centre of symmetry, and either merges the pair into one.
  for (int mode = 0; mode < 3; ++mode) {
    ReflDir d;
    simple_crystal(d, "P", mode == 2);
    ZernaState& st = d.st();
    ASSERT_EQ(d.read_text("1 2 3 10 1\n-1 -2 -3 12 1\n"), "");
    std::string line = mode == 1 ? "WRIT MERG FRIDEL" : "WRIT MERG";
    ASSERT_EQ(d.run([&] { hkl_merge(st, line); }), "");
    EXPECT_EQ(merged_records(d.slurp("data_merg.hkl")).size(), mode == 0 ? 2u : 1u) << mode;
  }
}

}  // namespace
}  // namespace zerna::testing
