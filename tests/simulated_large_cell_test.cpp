// Reflections of a cell with a 60 A axis simulated by the simulator of
// scripts/ and read back by Zerna. There l reaches -108 and the strongest
// intensities pass 1e7: in the simulator's columns (3I4,F12.3,F10.3) such
// values fused with their neighbours ("   1  -2-102", "   0   0   825388977.615")
// and Zerna stopped reading at an incomplete line. Every line must read as
// its five words, the lines that fit keep the columns, and the reflections
// Zerna writes to its FCF file (read by gemmi) are those of the file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "test_tools.h"

namespace simulated_large_cell {
namespace {

namespace fs = std::filesystem;
using zerna::testsupport::build_dir;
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


namespace {

// A long cell (a = c = 120 A) holding 200 iodine atoms on the plane z = 0:
// indices of three digits with a sign, F(000) and the 0 0 l amplitudes
// above 1e4, and one observation of 2e12 (an amplitude above 1e6).
std::string slab_model() {
  std::string s =
      "CELL 120.0 4.0 120.0 90 90 90 0.71073\nSYMM 1 P\n X, Y, Z\nSCALE 1 1.0\nFMULT 1.0\nUOVER 0.0 ISO\n"
      "DUMMY 0\nKAPPA 1\n 1.0 1.0\nATOMS 200\n";
  for (int i = 1; i <= 200; ++i) {
    char line[160];
    std::snprintf(line, sizeof line, "ATOM %d I%d MOL 1 %.6f %.6f 0.000000 1.0 1 I\n ZX %d %d MON K1 V0 M0 Q0\n", i, i,
                  std::fmod(i * 0.618034, 1.0), std::fmod(i * 0.414214, 1.0), i, i);
    s += std::string(line) + "UISO 0.01\n7.0 0.0\n";
  }
  return s + "STOP\n";
}

}  // namespace

// Every reflection file Zerna writes on that cell reads back by its words:
// the indices are those of the data, each line has its number of values,
// the values agree between files and within a line, and VZerna's FOUR
// reads every reflection of the FOUR file.
TEST(SimulatedLargeCell, ReflectionFilesKeepTheirValuesApart) {
  TempDir d;
  for (const char* t : {"zerna.tab", "WAVEF", "asf_Kissel.dat"})
    d.write(t, slurp_file(fs::path(ZERNA_DATA_DIR) / t));
  d.write("mol_01.par", slab_model());
  std::string hkl = " -115 0 3 2.0e12 1.0e10\n";
  for (int h : {-115, -100, -99, -10, 0, 3, 100, 112})
    for (int k : {0, 1})
      for (int l : {-115, -100, -99, -3, 1, 4, 99, 100, 112})
        if (!(h == -115 && k == 0 && l == 3)) hkl += " " + std::to_string(h) + " " + std::to_string(k) + " " + std::to_string(l) + " 1.0e8 1.0e6\n";
  d.write("data.hkl", hkl);
  d.write("zerna.inp",
          "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE ANOM asf_Kissel.dat\nFILE PARA mol_01.par\nHKLI I\nDELF 9999.\n"
          "FILE DATA data.hkl\nWRIT FOUR\nWRIT FCNS\nWRIT HKL\nWRIT FCF3 f3.fcf\nWRIT DELY\nSINT 0.0 0.2\nWRIT FCAL\n"
          "DIFF FO-FC mol_02.FOUR mol_02.FOUR\nDIFF FCAL mol_02_DYNA.FCAL mol_02_DYNA.FCAL\nEXIT\n");
  std::string console;
  ASSERT_TRUE(run_in(d, ZERNA_EXE, "zerna.inp", console)) << console;
  const std::string py = run_python("import os, math, gemmi\nos.chdir('" + d.str() + "')\n" + R"PY(
bad = []
want = [tuple(int(v) for v in l.split()[:3]) for l in open('data.hkl')]
def rows(name, words, skip=lambda l: l.lstrip().startswith('!') or not l.strip()):
    out = []
    for n, l in enumerate(open(name), 1):
        if skip(l): continue
        w = l.split()
        if len(w) != words: bad.append('%s line %d: %d words, not %d: %r' % (name, n, len(w), words, l))
        out.append(w)
    return out
def hkl(r): return tuple(int(v) for v in r[:3])
def near(a, b, tol): return abs(a - b) <= tol * max(1.0, abs(b))
four = rows('mol_02.FOUR', 14)
if [hkl(r) for r in four] != [(0, 0, 0)] + want: bad.append('FOUR indices are not those of the data')
fcns = rows('mol_02.FCNS', 9)
if [tuple(int(v) for v in r[1:4]) for r in fcns] != want: bad.append('FCNS indices are not those of the data')
for a, b in zip(four[1:], fcns):
    if not near(float(a[7]), float(b[5]), 1e-4): bad.append('FOUR Fo %s, FCNS %s' % (a[7], b[5]))
if not near(float(four[0][4]), 10600.0, 1e-6): bad.append('F(000) of FOUR %s' % four[0][4])
h = rows('mol_02.hkl', 12)
if [hkl(r) for r in h] != want: bad.append('HKL indices are not those of the data')
if not near(float(h[0][3]), 2.0e12, 1e-6): bad.append('HKL Iobs %s' % h[0][3])
dely = rows('mol_02.DELY.hkl', 8)
if [hkl(r) for r in dely] != want: bad.append('DELY indices are not those of the data')
for r in dely:
    if not near(float(r[3]), 1.0, 1e-5): bad.append('DELY 1+delY/Y %s' % r[3])
fcal = rows('mol_02_DYNA.FCAL', 8)
if len(fcal) < 1000: bad.append('FCAL %d lines' % len(fcal))
big = 0
for r in fcal:
    a, b, f = float(r[4]), float(r[5]), float(r[6])
    big += f >= 1e4
    if abs(math.hypot(a, b) - f) > 2e-4 + 1e-6 * f: bad.append('FCAL |A+iB| %g, Fcalc %g' % (math.hypot(a, b), f))
if big < 2: bad.append('FCAL: %d amplitudes of 1e4' % big)
diff = rows('DIFF.FCAL', 6, lambda l: l.startswith('!') or 'H' in l or not l.strip())
if [hkl(r) for r in diff] != [hkl(r) for r in fcal]: bad.append('DIFF FCAL indices are not those of the FCAL file')
dfo = rows('Fo1P1-Fc2P2.FOUR', 8)
if [hkl(r) for r in dfo] != [hkl(r) for r in four]: bad.append('DIFF FO-FC indices are not those of the FOUR file')
for a, b in zip(dfo, four):
    if not near(float(a[7]), float(b[7]), 1e-3): bad.append('DIFF last column %s, FOUR Fo %s' % (a[7], b[7]))
blk = gemmi.cif.read('f3.fcf').sole_block()
f3 = [[float(v) for v in r] for r in blk.find('_refln_', ['index_h', 'index_k', 'index_l', 'F_meas', 'F_sigma', 'A_calc', 'B_calc'])]
if [tuple(int(v) for v in r[:3]) for r in f3] != want: bad.append('FCF3 indices are not those of the data')
elif not near(f3[0][3], math.sqrt(2.0e12), 1e-6): bad.append('FCF3 F_meas %g' % f3[0][3])
for a, b in zip(f3, four[1:]):
    if not near(math.hypot(a[5], a[6]), float(b[8]), 1e-3): bad.append('FCF3 |A+iB| %g, FOUR Fc %s' % (math.hypot(a[5], a[6]), b[8]))
print('ALL OK' if not bad else '\n'.join(bad[:12]))
)PY", fs::path(d.str()));
  EXPECT_NE(py.find("ALL OK"), std::string::npos) << py;

  // VZerna's FOUR takes every line of the FOUR file, F(000) first; the
  // dialogue ends after the reading.
  d.write("four.inp", "mol_01.par\nFOUR\nmol_02.FOUR\n\nN\nT\n1 0\nEND\n");
  run_in(d, build_dir() + "/properties/VZerna", "four.inp", console);
  const std::string vz = d.slurp("vzerna.out");
  const size_t p = vz.find(" Number of reflections :");
  ASSERT_NE(p, std::string::npos) << console;
  int read = 0;
  std::istringstream(vz.substr(p + 24)) >> read;
  EXPECT_EQ(read, 1 + count_of(hkl, "\n"));
}

}  // namespace
}  // namespace simulated_large_cell
