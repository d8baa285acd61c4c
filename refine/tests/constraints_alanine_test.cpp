// L-alanine refined by the built Zerna with riding hydrogens from PREP CONS
// DIST and PREP CONS ANGL: the generated lines have the expected codes and
// targets; in every cycle's parameter file the X-H distances and the
// constrained angles hold; the methine hydrogen keeps no coordinate
// variable; and the agreement stays close to that of free hydrogens.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <string>

#include "test_support.h"

namespace zerna {
namespace {

using testsupport::RunResult;
using testsupport::TempDir;

std::string read(const std::string& path) { return testsupport::slurp_file(path); }

const int kCycles = 4;

void setup(const TempDir& d) {
  d.write("zerna.tab", read(std::string(ZERNA_DATA_DIR) + "/zerna.tab"));
  d.write("WAVEF", read(std::string(ZERNA_DATA_DIR) + "/WAVEF"));
  d.write("ala_01.par", testsupport::test_data_text("l-alanine.par"));
  d.write("l-alanine.hkl", read(std::string(ZERNA_SOURCE_DATA) + "/diffraction/l-alanine/l-alanine.hkl"));
}

std::string job(bool riding) {
  std::string s = "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA ala_01.par\n";
  if (riding) s += "FILE CONS CONSTRAIN.txt\nPREP CONS DIST\nPREP CONS ANGL\nCONS ANGL\nCONS DIST\n";
  s += "HKLI I FORMAT (3I4,2F8.2)\nFILE DATA l-alanine.hkl\nSELE SCA\nREFI LS 2\nSELE SCA XYZ UIJ\n";
  for (int k = 1; k <= kCycles; ++k) s += "WRIT PARA start_" + std::to_string(k) + ".par\nREFI LS 1 CONV 0.001\n";
  return s + "WRIT PARA final.par\nEXIT\n";
}

// Largest deviation of the riding geometry in a parameter file: distances
// (A) and angles (degrees).
const char* kCheck = R"PY(
import sys, math, numpy as np, gemmi
lines = open(sys.argv[1]).read().splitlines(); at = {}
for l in lines:
    w = l.split()
    if w and w[0] == 'CELL': cell = gemmi.UnitCell(*map(float, w[1:7]))
    if w and w[0] == 'ATOM': at[w[2]] = np.array(list(map(float, w[5:8])))
O = np.array(cell.orthogonalization_matrix.tolist()); c = {k: O @ v for k, v in at.items()}
def ang(a, b, x):
    u, v = c[a] - c[b], c[x] - c[b]
    return math.degrees(math.acos(u @ v / np.linalg.norm(u) / np.linalg.norm(v)))
dd = [abs(np.linalg.norm(c[h] - c[x]) - t) for x, hs, t in
      [('N1', ['H1', 'H2', 'H3'], 1.033), ('C2', ['H5', 'H6', 'H7'], 1.059), ('C1', ['H4'], 1.099)] for h in hs]
da = [abs(ang('C1', 'N1', h) - 109.47) for h in ['H1', 'H2', 'H3']] + [abs(ang('C1', 'C2', h) - 109.47) for h in ['H5', 'H6', 'H7']]
e = [ang(x, 'C1', 'H4') for x in ['N1', 'C2', 'C3']]
da += [max(e) - min(e)]
print(max(dd), max(da))
)PY";

double r1_of(const std::string& lst) {
  const size_t last = lst.rfind("\n>> ");
  return last == std::string::npos ? -1.0 : std::stod(lst.substr(last + 4, 10));
}

TEST(ConstraintsAlanine, RidingHydrogensHoldInEveryCycle) {
  TempDir d;
  setup(d);
  d.write("zerna.inp", job(true));
  const RunResult r = testsupport::run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string cons = d.slurp("CONSTRAIN.txt");
  EXPECT_TRUE(std::regex_search(cons, std::regex("CONANG AXHHH 1 N1 C1 H\\d H\\d H\\d"))) << cons;
  EXPECT_TRUE(std::regex_search(cons, std::regex("CONANG AXHHH 1 C2 C1 H\\d H\\d H\\d"))) << cons;
  EXPECT_TRUE(std::regex_search(cons, std::regex("CONANG AXYZH 1 C1 (N1|C2|C3) (N1|C2|C3) (N1|C2|C3) H4"))) << cons;
  EXPECT_NE(cons.find("CONDIS   N1       1     H1       1       1.033"), std::string::npos) << cons;
  EXPECT_TRUE(std::regex_search(cons, std::regex("CONDIS +C2 +1 +H5 +1 +1\\.059"))) << cons;
  EXPECT_TRUE(std::regex_search(cons, std::regex("CONDIS +C1 +1 +H4 +1 +1\\.099"))) << cons;
  EXPECT_NE(d.slurp("CONSTRAIN.log").find("    3 coordinates Fixed during  XYZ refinement: CONDIS & CONANG "),
            std::string::npos);

  d.write("check.py", kCheck);
  for (int k = 1; k <= kCycles + 1; ++k) {
    const std::string par = k <= kCycles ? "start_" + std::to_string(k) + ".par" : std::string("final.par");
    std::string out;
    int rc = 0;
    testsupport::capture(std::string(ZERNA_PYTHON) + " " + d.str() + "check.py " + d.str() + par + " 2>&1", out, rc);
    double dd = 1.0, da = 1.0;
    ASSERT_EQ(std::sscanf(out.c_str(), "%lf %lf", &dd, &da), 2) << out;
    EXPECT_LT(dd, 1e-4) << par;
    EXPECT_LT(da, 0.01) << par;
  }
  const double r1_riding = r1_of(d.slurp("zerna.out"));

  TempDir f;
  setup(f);
  f.write("zerna.inp", job(false));
  const RunResult rf = testsupport::run_zerna(f, "zerna.inp");
  ASSERT_EQ(rf.status, 0) << rf.console;
  const double r1_free = r1_of(f.slurp("zerna.out"));
  ASSERT_GT(r1_free, 0.0);
  // R1 in per cent: within 0.005 of the free-hydrogen refinement.
  EXPECT_LT(std::fabs(r1_riding - r1_free), 0.5) << r1_riding << " " << r1_free;
}

// A riding refinement to convergence: the CONURA displacements are no
// variables, the methyl and ammonium hydrogens are set again after every
// shift and counted by their net changes; "converged" within the cycles.
// Variables: scale, 6 anisotropic atoms x 9, the hydrogens' coordinates
// (7 x 3) less the methine hydrogen's 3.
TEST(ConstraintsAlanine, RidingRefinementConverges) {
  TempDir d;
  setup(d);
  d.write("zerna.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA ala_01.par\nFILE CONS CONSTRAIN.txt\n"
                       "PREP CONS DIST\nPREP CONS ANGL\nPREP CONS URAT\nCONS ANGL\nCONS DIST\nCONS URAT\n"
                       "HKLI I FORMAT (3I4,2F8.2)\nFILE DATA l-alanine.hkl\nSELE SCA\nREFI LS 2\n"
                       "SELE SCA XYZ UIJ\nREFI LS 15 CONV 0.01\nWRIT PARA final.par\nEXIT\n");
  const RunResult r = testsupport::run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string lst = d.slurp("zerna.out");
  EXPECT_NE(lst.find(" automatic CONS URAT  before UIJ refinement     7 CONURA Constraints applied"), std::string::npos);
  EXPECT_NE(lst.find("Number of variables                        :       73"), std::string::npos);
  EXPECT_NE(lst.find("convergence is tested on the net changes"), std::string::npos);
  EXPECT_NE(lst.find("converged: current refinement cycles are finished."), std::string::npos) << lst;
  d.write("check.py", kCheck);
  std::string out;
  int rc = 0;
  testsupport::capture(std::string(ZERNA_PYTHON) + " " + d.str() + "check.py " + d.str() + "final.par 2>&1", out, rc);
  double dd = 1.0, da = 1.0;
  ASSERT_EQ(std::sscanf(out.c_str(), "%lf %lf", &dd, &da), 2) << out;
  EXPECT_LT(dd, 1e-4);
  EXPECT_LT(da, 0.01);
}

// The generators: X-ray targets, and a second run adds only its tag and a
// redundancy warning.
TEST(ConstraintsAlanine, GeneratorsXrayTargetsAndRerun) {
  TempDir d;
  d.write("ala_01.par", testsupport::test_data_text("l-alanine.par"));
  d.write("zerna.inp", "FILE PARA ala_01.par\nFILE CONS CONSTRAIN.txt\nPREP CONS DIST XRAY\nPREP CONS ANGL\n"
                       "PREP CONS ANGL\nPREP CONS URAT\nEXIT\n");
  const RunResult r = testsupport::run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string cons = d.slurp("CONSTRAIN.txt");
  EXPECT_TRUE(std::regex_search(cons, std::regex("CONDIS +N1 +1 +H1 +1 +0\\.890"))) << cons;
  EXPECT_TRUE(std::regex_search(cons, std::regex("CONDIS +C2 +1 +H5 +1 +0\\.960"))) << cons;
  EXPECT_TRUE(std::regex_search(cons, std::regex("CONDIS +C1 +1 +H4 +1 +0\\.980"))) << cons;
  EXPECT_TRUE(std::regex_search(cons, std::regex("CONURA +C2 +1 +H5 +1 +1\\.5"))) << cons;
  EXPECT_TRUE(std::regex_search(cons, std::regex("CONURA +C1 +1 +H4 +1 +1\\.2"))) << cons;
  EXPECT_EQ(testsupport::count_of(cons, "! PREP CONS ANGL"), 2);
  EXPECT_EQ(testsupport::count_of(cons, "CONANG "), 3);
  EXPECT_NE(d.slurp("zerna.out").find("Number of redundancies :    3"), std::string::npos);
}

}  // namespace
}  // namespace zerna
