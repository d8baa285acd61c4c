// Results that come out not finite from inputs every reader accepts, through
// the built VZerna: a Slater exponent of 1e-300 (positive, so a valid
// table value) makes the potential of the monopole NaN (0 * infinity), a
// van der Waals file with a negative repulsion exponent or a huge radius
// overflows its energy, grid values of 1e200 overflow their squares. Each
// run stops non-zero naming the quantity, with no NaN or infinity printed
// anywhere and every file but the listing and the check file left as it
// was; valid runs of the same commands in folders named nan and inf end
// normally.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "Lib/tests/folder_snapshot.h"
#include "vz_test_support.h"

namespace vzerna::vztest {
namespace {

// Two carbon atoms 1.4 A apart, P00 = 1 on each.
const char* const kNonFinitePair =
    "CELL 20.0 20.0 20.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n 1.0 1.0\nATOMS 2\n"
    "ATOM 1 C1 RES 1 0.10 0.10 0.10 1.0 1 C\nZX C2 C2 MON K1\nUISO 0.02\n4.0 1.0\n"
    "ATOM 2 C2 RES 1 0.17 0.10 0.10 1.0 1 C\nZX C1 C1 MON K1\nUISO 0.02\n4.0 1.0\n";

// The shipped table, the carbon monopole's Slater exponent replaced.
std::string table_with_mono_zeta(const std::string& zeta) {
  std::string t = slurp(data_file("zerna.tab"));
  const std::string c = "CHEM C\n";
  const size_t at = t.find("MONO 0.0 SLAT 2 3.000", t.find(c));
  EXPECT_NE(at, std::string::npos);
  return t.replace(at, 21, "MONO 0.0 SLAT 2 " + zeta);
}

const std::string kNonFiniteBox = "3.0\n\n\n11 11 11\n\nN\n";
const std::string kNonFiniteEner = "ENER\nENE\nP00\nP00\nATOM\n1\nEND\n55501\nATOM\n2\nEND\n55501\n";
const std::string kNonFiniteInte = "INTE\nPOT\nP00\nATOM\n1\nEND\n55501\n";
const std::string kNonFiniteVdw = "ENER\nVDW\nATOM\n1\nEND\n55501\nATOM\n2\nEND\n55501\n";

struct NonFiniteCase {
  const char* what;
  std::string zeta;      // the carbon monopole's exponent in the table ("" the shipped one)
  std::string vdw_name;  // a van der Waals file of the run ("" none)
  std::string vdw;
  std::string commands;  // after the parameter-file line
  std::vector<std::string> message;
};

// The case's inputs in `folder` of d.
void plant_nonfinite(const TempDir& d, const std::string& folder, const NonFiniteCase& c) {
  d.write(folder + "z.tab", c.zeta.empty() ? slurp(data_file("zerna.tab")) : table_with_mono_zeta(c.zeta));
  std::string ini = "FILE  TABL  " + d.file(folder + "z.tab") + "\nFILE  WAVE  " + data_file("WAVEF") + "\n";
  if (!c.vdw_name.empty()) {
    d.write(folder + c.vdw_name, c.vdw);
    ini += "FILE  VDWC  " + d.file(folder + c.vdw_name) + "\n";
  }
  d.write("home/.config/zerna/zerna.ini", ini);
  d.write(folder + "p.par", kNonFinitePair);
  d.write(folder + "a.cube", oxygen_cube(3));
  d.write(folder + "big.cube", oxygen_cube(3, "1.0e200"));
  d.write(folder + "run.inp", "p.par\n" + c.commands + "END\n");
}

ExeRun run_nonfinite(const TempDir& d, const std::string& folder) {
  return run_vzerna(d, d.file(folder + "run.inp"), "", true);
}

TEST(NonFiniteResults, StopTheRunNamingTheQuantityBeforeItIsPrinted) {
  const std::string tiny = "1e-300";
  const std::vector<NonFiniteCase> cases = {
      {"INTE O1 of the potential", tiny, "", "", kNonFiniteInte + "O1\n" + kNonFiniteBox,
       {"NON-FINITE VALUE NaN OF THE INTEGRAND AT THE GRID POINT i j k = 1 1 1"}},
      {"INTE O7 of the potential", tiny, "", "", kNonFiniteInte + "O7\n" + kNonFiniteBox,
       {"NON-FINITE VALUE NaN OF THE MEAN AND RMS VALUE OF THE INTEGRAND"}},
      {"INTE N7 of the potential", tiny, "", "", kNonFiniteInte + "N7\n" + kNonFiniteBox, {"NON-FINITE VALUE NaN OF INTEGRAL OF ORDER 1"}},
      {"INTE Z5 of the potential", tiny, "", "", kNonFiniteInte + "Z5\n" + kNonFiniteBox, {"NON-FINITE VALUE NaN OF INTEGRAL OF ORDER 1"}},
      {"INTE ZV of the potential", tiny, "", "", kNonFiniteInte + "ZV\n+ALL\nEND\n" + kNonFiniteBox,
       {"NON-FINITE VALUE NaN OF INTEGRAL OF ORDER 1 OVER THE BASINS"}},
      {"ENER of two monopoles by O1", tiny, "", "", kNonFiniteEner + "O1\n" + kNonFiniteBox,
       {"NON-FINITE VALUE NaN OF THE INTEGRAND AT THE GRID POINT"}},
      {"ENER of two monopoles over basins", tiny, "", "", kNonFiniteEner + "ZC\n+ALL\nEND\n" + kNonFiniteBox,
       {"NON-FINITE VALUE NaN OF INTEGRAL OF ORDER 1 OVER THE BASINS"}},
      {"ENER VDW, species with a negative repulsion exponent", "", "neg_BU.dat", "CHEM C\nDISP 1.0\nREPU 2.0 -300.0\nSTOP\n",
       kNonFiniteVdw, {"NON-FINITE VALUE Infinity OF REPULSION ENERGY"}},
      {"ENER VDW, a pair row with a negative repulsion exponent", "", "neg_BU_IJ.dat", "C3 C3 1.0 2.0 -1000.0\n", kNonFiniteVdw,
       {"NON-FINITE VALUE Infinity OF REPULSION ENERGY OF A PAIR"}},
      {"ENER VDW, a huge radius", "", "big_LJ_ER.dat", "C 0.1 1e30\nC1 0.1 1e30\nC2 0.1 1e30\nC3 0.1 1e30\nC4 0.1 1e30\n",
       kNonFiniteVdw, {"NON-FINITE VALUE Infinity OF REPULSION ENERGY OF A PAIR"}},
      {"ELEC map of the potential", tiny, "", "", "ELEC\nP00\nGR\n55501\n12\n",
       {"NON-FINITE VALUE NaN OF THE MAP BEING COMPUTED AT PLANE 1, POINT i j = 1 1"}},
      {"GRID STAT of a grid whose squares overflow", "", "", "", "GRID\nCU\nSTAT\nbig.cube\n\nN\n0\n",
       {"NON-FINITE VALUE Infinity OF STATISTICS OF THE GRID FILE FOR : big.cube"}},
  };
  for (const NonFiniteCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d("vzerna_nonfinite_");
    plant_nonfinite(d, "", c);
    const auto before = zlib::testing::folder_snapshot(d.path());
    const ExeRun r = run_nonfinite(d, "");
    const std::string listing = d.slurp("vzerna.out");
    EXPECT_EQ(r.status, 1) << r.console;
    for (const std::string& m : c.message) EXPECT_NE((r.console + listing).find(m), std::string::npos) << m << "\n" << listing;
    // No number that is not finite reaches the listing, the check file or
    // the console, except in the message that refuses it.
    for (const std::string& text : {listing, d.slurp("vzerna.check"), r.console}) {
      const std::string rest = std::regex_replace(text, std::regex(".*NON-FINITE VALUE.*"), "");
      for (const char* bad : {"NaN", "Infinity", "nan", "inf "})
        EXPECT_EQ(rest.find(bad), std::string::npos) << bad << "\n" << text;
    }
    const auto after = zlib::testing::folder_snapshot(d.path());
    EXPECT_EQ(zlib::testing::changed_entries(before, after, {"vzerna.out", "vzerna.check"}), std::vector<std::string>{});
    EXPECT_EQ(d.temporaries(), std::vector<std::string>{});
  }
}

// The same commands on valid inputs in folders named nan and inf: numbers
// are judged where they are computed, never read back from a text.
TEST(NonFiniteResults, ValidRunsInFoldersNamedNanAndInfEndNormally) {
  const std::vector<NonFiniteCase> cases = {
      {"INTE O1 of the potential", "", "", "", kNonFiniteInte + "O1\n" + kNonFiniteBox, {}},
      {"ENER of two monopoles by BU and Z5", "", "", "", kNonFiniteEner + "BU\n" + kNonFiniteEner + "Z5\n" + kNonFiniteBox, {}},
      {"ENER VDW", "", "ok_BU.dat", "CHEM C\nDISP 1.0\nREPU 2.0 1.5\nSTOP\n", kNonFiniteVdw, {}},
      {"GRID STAT", "", "", "", "GRID\nCU\nSTAT\na.cube\n\nN\n0\n", {}},
  };
  for (const NonFiniteCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d("vzerna_nonfinite_");
    const std::string folder = "nan/inf/";
    plant_nonfinite(d, folder, c);
    const ExeRun r = run_nonfinite(d, folder);
    EXPECT_EQ(r.status, 0) << r.console;
    const std::string listing = d.slurp(folder + "vzerna.out");
    EXPECT_NE(listing.find("end of vzerna software"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("NON-FINITE"), std::string::npos) << listing;
  }
}

}  // namespace
}  // namespace vzerna::vztest
