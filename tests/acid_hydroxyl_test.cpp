// The O-H distance rules of an acid and of an alcohol, through the built
// programs: acetic acid and methanol as an XYZ file, Import2Zerna, then
// each generator in a fresh Zerna. The acid's O-H takes the carboxylic
// neutron value (1.015 A) in the constraints as in the restraints, the
// alcohol's the plain one (0.967 A); X-ray targets are 0.82 A for both.
// The constraint generator once tested the neighbour of a terminal oxygen,
// which a hydroxyl never is, and gave the acid 0.967 A.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "test_tools.h"

namespace acidhydroxyl {
namespace {

using zerna::testsupport::build_dir;
using zerna::testsupport::run_in;
using zerna::testsupport::TempDir;

// Idealised geometry: O4-H5 is the acid's hydroxyl (C1 carries O3 and O4),
// O10-H11 the alcohol's, 10 A away.
const char* kXyz = R"(14
acetic acid and methanol
C   0.000  0.000  0.000
C  -1.500  0.000  0.000
O   0.600  1.040  0.000
O   0.655 -1.134  0.000
H   1.618 -1.034  0.000
H  -1.860  1.030  0.000
H  -1.860 -0.510  0.890
H  -1.860 -0.510 -0.890
C  10.000  0.000  0.000
O  11.430  0.000  0.000
H  11.750  0.915  0.000
H   9.640  1.030  0.000
H   9.640 -0.510  0.890
H   9.640 -0.510 -0.890
)";

// The target of the generated line of atoms `x` and `h`, "" when none.
std::string target(const std::string& file, const std::string& x, const std::string& h) {
  std::istringstream in(file);
  for (std::string l; std::getline(in, l);) {
    std::istringstream w(l);
    std::string kind, a, ra, b, rb, t;
    w >> kind >> a >> ra >> b >> rb >> t;
    if ((kind == "CONDIS" || kind == "DISTAN") && a == x && b == h) return t;
  }
  return "";
}

TEST(AcidHydroxyl, CarboxylicOhTakesItsOwnTargetInConstraintsAndRestraints) {
  TempDir d;
  d.write("acid.xyz", kXyz);
  std::string console;
  ASSERT_TRUE(run_in(d, build_dir() + "/import/Import2Zerna", d.str() + "acid.xyz X acid_00.par", console)) << console;
  const struct {
    const char* command;
    const char* file;
    const char* acid;
    const char* alcohol;
  } cases[] = {{"PREP CONS DIST", "c.txt", "1.015", "0.967"},
               {"PREP CONS DIST XRAY", "c.txt", "0.820", "0.820"},
               {"PREP REST DIST", "r.txt", "1.015", "0.967"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    std::remove((d.str() + "c.txt").c_str());
    std::remove((d.str() + "r.txt").c_str());
    d.write("z.inp", std::string("FILE PARA acid_00.par\nFILE CONS c.txt\nFILE REST r.txt\n") + c.command + "\nEXIT\n");
    ASSERT_TRUE(run_in(d, ZERNA_EXE, "z.inp", console)) << console;
    const std::string out = d.slurp(c.file);
    EXPECT_EQ(target(out, "O4", "H5"), c.acid) << out;
    EXPECT_EQ(target(out, "O10", "H11"), c.alcohol) << out;
  }
}

}  // namespace
}  // namespace acidhydroxyl
