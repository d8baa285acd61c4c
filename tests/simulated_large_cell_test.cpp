// Reflections of a cell with a 60 A axis simulated by the simulator of
// scripts/ and read back by Zerna. There l reaches -108 and the strongest
// intensities pass 1e7: in the simulator's columns (3I4,F12.3,F10.3) such
// values fused with their neighbours ("   1  -2-102", "   0   0   825388977.615")
// and Zerna stopped reading at an incomplete line. Every line must read as
// its five words, the lines that fit keep the columns, and the reflections
// Zerna writes to its FCF file (read by gemmi) are those of the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "test_tools.h"

namespace simulated_large_cell {
namespace {

namespace fs = std::filesystem;
using zerna::testsupport::capture;
using zerna::testsupport::count_of;
using zerna::testsupport::run_in;
using zerna::testsupport::run_python;
using zerna::testsupport::slurp_file;
using zerna::testsupport::TempDir;

// One iodine atom in P1 with a large scale: few atoms, large intensities.
const char* kModel =
    "CELL 4.0 4.0 60.0 90 90 90 0.71073\nSYMM 1 P\n X, Y, Z\nSCALE 1 90.0\nFMULT 1.0\nUOVER 0.0 ISO\n"
    "DUMMY 0\nKAPPA 1\n 1.0 1.0\nATOMS 1\nATOM 1 I1 MOL 1 0.210000 0.330000 0.140000 1.0 1 I\n"
    " ZX 1 1 MON K1 V0 M0 Q0\nUISO 0.01\n7.0 0.0\nSTOP\n";

TEST(SimulatedLargeCell, EveryReflectionReadsBackThroughZerna) {
  TempDir d;
  for (const char* t : {"zerna.tab", "WAVEF", "asf_Kissel.dat"})
    d.write(t, slurp_file(fs::path(ZERNA_DATA_DIR) / t));
  d.write("big.par", kModel);
  std::string out;
  int status = 0;
  capture("cd '" + d.str() + "' && '" + ZERNA_SIMULATE + "' . big.par 0.9 5 > big.hkl 2> sim.err", out, status);
  ASSERT_EQ(status, 0) << d.slurp("sim.err");

  std::istringstream in(d.slurp("big.hkl"));
  std::string line;
  int lines = 0, wide = 0, bad = 0, fit_elsewhere = 0;
  while (std::getline(in, line)) {
    ++lines;
    std::istringstream w(line);
    int h, k, l;
    double y, s;
    std::string extra;
    if (!(w >> h >> k >> l >> y >> s) || (w >> extra)) {
      if (++bad < 4) ADD_FAILURE() << "not five numbers: '" << line << "'";
      continue;
    }
    const bool fits = h > -100 && k > -100 && l > -100 && h < 1000 && k < 1000 && l < 1000 && y < 1e7 && s < 1e6;
    if (!fits) ++wide;
    if (fits && line.size() != 34) ++fit_elsewhere;
  }
  EXPECT_EQ(bad, 0);
  EXPECT_GT(lines, 5000);
  EXPECT_GT(wide, 50);  // the case: indices below -99 and intensities of 1e7
  EXPECT_EQ(fit_elsewhere, 0) << "lines that fit the columns (3I4,F12.3,F10.3) must keep them";

  d.write("zerna.inp",
          "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE ANOM asf_Kissel.dat\nFILE PARA big.par\nHKLI I\n"
          "FILE DATA big.hkl\nWRIT FCF4 big.fcf\nEXIT\n");
  std::string console;
  ASSERT_TRUE(run_in(d, ZERNA_EXE, "zerna.inp", console)) << console;
  const std::string lst = d.slurp("zerna.out");
  EXPECT_EQ(count_of(lst, "incomplete line"), 0);
  const size_t p = lst.find("Total number of reflections read");
  ASSERT_NE(p, std::string::npos);
  int read = 0;
  std::istringstream(lst.substr(lst.find(':', p) + 1)) >> read;
  EXPECT_EQ(read, lines);
  const std::string py = run_python(
      "import gemmi\n"
      "b = gemmi.cif.read('" + d.str() + "/big.fcf').sole_block()\n"
      "got = [tuple(int(v) for v in r) for r in b.find('_refln_index_', ['h', 'k', 'l'])]\n"
      "want = [tuple(int(v) for v in l.split()[:3]) for l in open('" + d.str() + "/big.hkl')]\n"
      "print('ALL OK' if got == want else 'FCF %d rows, file %d' % (len(got), len(want)))\n",
      fs::path(d.str()));
  EXPECT_NE(py.find("ALL OK"), std::string::npos) << py;
}

}  // namespace
}  // namespace simulated_large_cell
