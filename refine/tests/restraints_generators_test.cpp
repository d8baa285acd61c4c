// PREP REST run by the built Zerna on L-alanine: the lines of every
// generator, the generated block at the head of the file with the old
// content kept verbatim below it, the redundancy count of a second run, and
// the default file when none was declared.
#include <gtest/gtest.h>

#include <sstream>

#include "restraints_fixture.h"
#include "test_support.h"

namespace zerna {
namespace {

using testsupport::count_of;
using testsupport::RunResult;
using testsupport::TempDir;

std::string alanine() {
  return testsupport::slurp_file(std::string(ZERNA_SOURCE_DIR) + "/refine/tests/data/l-alanine.par");
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) out.push_back(l);
  return out;
}

RunResult run(const TempDir& d, const std::string& commands) {
  d.write("zerna.inp", "FILE PARA ala.par\n" + commands + "EXIT\n");
  return testsupport::run_zerna(d, "zerna.inp");
}

TEST(RestraintGenerators, LinesBlocksAndRedundancy) {
  TempDir d;
  d.write("ala.par", alanine());
  // An old file: a 400-character comment line, a line with trailing
  // blanks, and a STOP that the new block must stay above.
  const std::string long_line = "! " + std::string(398, 'x');
  const std::string old = long_line + "\nDISTAN C3 1 O1 1 1.25 0.01   \nSTOP\n";
  d.write("RESTRAIN.txt", old);
  RunResult r = run(d, "FILE REST RESTRAIN.txt\nPREP REST SIMA\nPREP REST SIMD\nPREP REST UPLU\n");
  ASSERT_EQ(r.status, 0) << r.console;
  std::string file = d.slurp("RESTRAIN.txt");
  // The old content, untouched, ends the file.
  ASSERT_GE(file.size(), old.size());
  EXPECT_EQ(file.substr(file.size() - old.size()), old);
  std::vector<std::string> l = lines_of(file);
  EXPECT_EQ(l.front(), "! PREP REST UPLU");
  // Angles at the methyl carbon C2 and at N1: two lines each (X-A-H and H-A-H).
  EXPECT_NE(file.find("SIMANG C1 1 C2 1 H5 1 C1 1 C2 1 H6 1 C1 1 C2 1 H7 1 0.2"), std::string::npos);
  EXPECT_NE(file.find("SIMANG H5 1 C2 1 H6 1 H5 1 C2 1 H7 1 H6 1 C2 1 H7 1 0.2"), std::string::npos);
  EXPECT_EQ(count_of(file, "\nSIMANG"), 4);
  // Distances: C-H bonds, C...H and H...H of the methyl group, in the
  // residue form; all hydrogen atoms are isotropic, so no UIJPLU line.
  EXPECT_NE(file.find("SIMDIS 1 C2 H5 C2 H6 C2 H7 0.01"), std::string::npos);
  EXPECT_NE(file.find("SIMDIS 1 C1 H5 C1 H6 C1 H7 0.01"), std::string::npos);
  EXPECT_NE(file.find("SIMDIS 1 H5 H6 H5 H7 H6 H7 0.01"), std::string::npos);
  EXPECT_EQ(count_of(file, "\nUIJPLU"), 0);
  EXPECT_NE(d.slurp("zerna.out").find("number of generated UIJPLU Restraints:    0"), std::string::npos);

  // A second run adds its tags and no line, and counts the redundancies.
  r = run(d, "FILE REST RESTRAIN.txt\nPREP REST SIMA\nPREP REST SIMD\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string again = d.slurp("RESTRAIN.txt");
  EXPECT_EQ(count_of(again, "\nSIMANG"), 4);
  EXPECT_EQ(count_of(again, "! PREP REST SIMD"), 2);
  const std::string lst = d.slurp("zerna.out");
  EXPECT_NE(lst.find("Number of redundancies :    4"), std::string::npos);
  EXPECT_NE(lst.find("Number of redundancies :    7"), std::string::npos);
  EXPECT_NE(lst.find("Please apply PREP REST SIMD only once"), std::string::npos);

  // The generated lines read back by the restraint run find every atom:
  // four SIMANG lines of three angles, six SIMDIS lines of three
  // distances and one of two (at C1: C3...H4 and C2...H4), and the old
  // DISTAN line.
  testing::RestraintDir rd;
  rd.read_model(alanine());
  rd.prepare("XYZ UIJ");
  rd.run_file(again.substr(0, again.find("STOP")));
  EXPECT_EQ(rd.st().warnmodule.restraints, 0);
  EXPECT_EQ(rd.st().restr.nrest_class[RC_ANGLE], 12);
  EXPECT_EQ(rd.st().restr.nrest_class[RC_DISTANCE], 19 + 1);
}

TEST(RestraintGenerators, DefaultFileWhenNoneIsDeclared) {
  TempDir d;
  d.write("ala.par", alanine());
  RunResult r = run(d, "PREP REST URAT\nPREP REST RIGB 0.002\nPREP REST DIST XRAY\n");
  ASSERT_EQ(r.status, 0) << r.console;
  ASSERT_TRUE(d.exists("RESTRAIN.txt"));
  const std::string file = d.slurp("RESTRAIN.txt");
  EXPECT_NE(file.find("RIGIDB   C1       1     C2       1       0.00200"), std::string::npos);
  EXPECT_NE(file.find("DISTAN   N1       1     H1       1       0.890  0.002"), std::string::npos);
  EXPECT_NE(file.find("DISTAN   C2       1     H5       1       0.960  0.002"), std::string::npos);
  EXPECT_NE(file.find("! references: "), std::string::npos);
  // The notice comes once, with the first generator.
  EXPECT_EQ(count_of(d.slurp("zerna.out"), "Using default file name :"), 1);
  // An unreadable sigma ends the run before anything is written.
  r = run(d, "PREP REST RIGB abc\n");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(d.slurp("zerna.out").find("CANNOT READ SIGMA OF RIGIGB restraints preparation"), std::string::npos);
}

}  // namespace
}  // namespace zerna
