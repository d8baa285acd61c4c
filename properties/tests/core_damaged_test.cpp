// Damaged inputs and full disks through the built VZerna, each in a fresh
// run: the run ends non-zero with a message naming the file and the field,
// no input is changed, and no output is left cut, emptied or holding a
// number that is not finite.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Lib/input_checks.h"
#include "vz_test_support.h"

namespace vzerna::vztest {
namespace {

// One token of a text replaced (the first occurrence after `after`).
std::string damage(const std::string& text, const std::string& from, const std::string& to,
                   const std::string& after = "") {
  const size_t a = after.empty() ? 0 : text.find(after);
  const size_t p = text.find(from, a == std::string::npos ? 0 : a);
  EXPECT_NE(p, std::string::npos) << from;
  if (p == std::string::npos) return text;
  return text.substr(0, p) + to + text.substr(p + from.size());
}

// A cube file of n x n x n points around one oxygen atom, values f(i, j, k).
std::string cube(int n, const std::string& bad_value = "") {
  std::string t = "small cube\nfor the damaged-input tests\n    1    0.000000    0.000000    0.000000\n";
  for (int k = 0; k < 3; ++k) {
    t += "    " + std::to_string(n);
    for (int c = 0; c < 3; ++c) t += c == k ? "    0.200000" : "    0.000000";
    t += "\n";
  }
  t += "    8    8.000000    0.500000    0.500000    0.500000\n";
  int q = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      for (int k = 0; k < n; ++k) {
        t += (q == 5 && !bad_value.empty()) ? " " + bad_value : "  " + std::to_string(0.01 * (i + j + k) + 0.001);
        ++q;
        if (k % 6 == 5) t += "\n";
      }
      t += "\n";
    }
  return t;
}

// The plane dialogue of a static density map through the example's atoms.
const std::string kPlaneMap = "STAT\nTOT\nPL\n55501\nXY\nC3\n\nO1\n\nO2\n\n\n\n\n\n0.5\n";

struct Damaged {
  const char* what;
  std::map<std::string, std::string> files;  // written before the run ("" keeps the example's)
  std::string commands;                        // after the parameter-file line
  std::string shell;                           // before the program's start
  std::vector<std::string> message;            // texts the console must hold
  std::vector<std::string> absent;             // outputs that must not exist
  std::string model = "alanine_01.par";
};

class DamagedRun {
 public:
  DamagedRun() {
    par_ = slurp(source_file("examples/first-run/alanine_01.par"));
    wave_ = slurp(data_file("WAVEF"));
    table_ = slurp(data_file("zerna.tab"));
  }
  std::string par_, wave_, table_;

  void run(const Damaged& c) {
    SCOPED_TRACE(c.what);
    TempDir d("vzerna_damaged_");
    std::map<std::string, std::string> files = {
        {"alanine_01.par", par_}, {"WAVEF", wave_}, {"zerna.tab", table_}};
    for (const auto& [name, text] : c.files) files[name] = text;
    for (const auto& [name, text] : files) {
      if (name.back() == '/')
        fs::create_directories(d.path() / name);
      else
        d.write(name, text);
    }
    d.write("home/.config/zerna/zerna.ini", "FILE  TABL  " + d.file("zerna.tab") + "\nFILE  WAVE  " + d.file("WAVEF") + "\n");
    d.write("run.inp", c.model + "\n" + c.commands + "END\n");
    const ExeRun r = run_vzerna(d, d.file("run.inp"), "", true, c.shell);
    EXPECT_NE(r.status, 0) << r.console;
    for (const std::string& m : c.message) EXPECT_NE(r.console.find(m), std::string::npos) << m << "\n" << r.console;
    // No input changed.
    for (const auto& [name, text] : files)
      if (name.back() != '/') {
        EXPECT_EQ(d.slurp(name), text) << name;
      }
    for (const std::string& a : c.absent) EXPECT_FALSE(d.exists(a)) << a;
    // Whatever is left is whole and finite; no temporary stays behind.
    for (const auto& e : fs::directory_iterator(d.path())) {
      const std::string name = e.path().filename().string();
      EXPECT_EQ(name.find(".part"), std::string::npos) << name;
      // The listing and the console report the refused value itself.
      if (!e.is_regular_file() || name == "vzerna.out" || name == "vzerna.check" || name == "run.inp" || name[0] == '.' ||
          files.count(name))
        continue;
      EXPECT_EQ(zlib::first_nonfinite_line(d.slurp(name)), 0u) << name;
    }
  }
};

TEST(DamagedInput, EndsNonZeroNamingFileAndFieldAndChangesNothing) {
  DamagedRun k;
  const std::string& par = k.par_;
  const std::string four = "   1   2   3  0.2500   10.000    9.500    45.00    0.100\n";
  const std::vector<Damaged> cases = {
      {"NaN population", {{"alanine_01.par", damage(par, "6.0000", "NaN")}}, kPlaneMap + "p.grd\n", "",
       {"IMPOSSIBLE VALUE NaN OF POPULATION OF ATOM 1", "alanine_01.par   line 23"}, {"p.grd"}},
      {"infinite population", {{"alanine_01.par", damage(par, "6.0000", "INF")}}, kPlaneMap + "p.grd\n", "",
       {"IMPOSSIBLE VALUE Infinity OF POPULATION OF ATOM 1"}, {"p.grd"}},
      {"huge occupancy", {{"alanine_01.par", damage(par, "1.0 1 O", "1e300 1 O")}}, "", "",
       {"OF OCCUPANCY OF ATOM 1", "alanine_01.par   line 20"}, {}},
      {"negative cell edge", {{"alanine_01.par", damage(par, "12.2597", "-12.2597")}}, "", "",
       {"OF CELL EDGE b", "line 4"}, {}},
      {"impossible cell", {{"alanine_01.par", damage(par, "90.00 90.00 90.00", "120.0 120.0 120.0")}}, "", "",
       {"IMPOSSIBLE CELL ANGLES", "alanine_01.par   line 4"}, {}},
      {"symmetry card numerator", {{"alanine_01.par", damage(par, "1/2-X", "99999999999/2-X")}}, "", "",
       {"Error in symmetry operator", "alanine_01.par"}, {}},
      {"atoms past the declared count", {{"alanine_01.par", damage(par, "ATOMS 13", "ATOMS 12")}}, "", "",
       {"SOME ADDITIONAL ATOMS WERE FOUND", "alanine_01.par"}, {}},
      {"directory for the parameter file", {{"model.par/", ""}}, "", "", {"cannot open molecular parameters file:", "model.par"},
       {}, "model.par"},
      {"empty parameter file", {{"empty.par", ""}}, "", "", {"CANNOT READ IN FILE", "empty.par"}, {}, "empty.par"},
      {"wave function exponent NaN", {{"WAVEF", damage(k.wave_, "18.890445", "NaN", "ATOM C s")}}, kPlaneMap + "p.grd\n",
       "", {"IMPOSSIBLE VALUE NaN OF C EXPONENT zeta", "WAVEF   line"}, {"p.grd"}},
      {"wave function power 10^9", {{"WAVEF", damage(k.wave_, " 2    18.890445", " 1000000000    18.890445", "ATOM C s")}},
       kPlaneMap + "p.grd\n", "", {"OF C PRINCIPAL NUMBER n", "WAVEF   line"}, {"p.grd"}},
      {"wave function count", {{"WAVEF", damage(k.wave_, "0 8 2", "0 2000000000 2", "ATOM C s")}}, kPlaneMap + "p.grd\n",
       "", {"OF C NUMBER OF SLATER FUNCTIONS nsto", "WAVEF   line"}, {"p.grd"}},
      {"table Slater power", {{"zerna.tab", damage(k.table_, "DIPO SLAT 2 3.000", "DIPO SLAT 2147483647 3.000", "CHEM C")}},
       kPlaneMap + "p.grd\n", "", {"OF C DIPO SLATER POWER n", "zerna.tab   line"}, {"p.grd"}},
      {"table population", {{"zerna.tab", damage(k.table_, "2s2 2p2", "2snan 2p2", "CHEM C")}}, kPlaneMap + "p.grd\n",
       "", {"CANNOT READ THE POPULATION OF ORBITAL 2s OF C", "zerna.tab   line"}, {"p.grd"}},
      {"answer not among the choices", {}, "ENER\nFOO\n", "", {"INVALID ANSWER \"FOO\" IN line 3 of the command file"}, {}},
      {"non-finite answer", {}, "STAT\nTOT\nPL\n55501\nXY\nC3\n\nO1\n\nO2\n\n\n-0.5 NaN\n", "",
       {"INVALID ANSWER \"-0.5 NaN\" IN line 14", "expecting finite numbers"}, {}},
      {"symmetry code 0", {}, "STAT\nTOT\nPL\n55500\n", "", {"symmetry does not exist", "55500"}, {}},
      {"Miller index past 999", {{"big.four", four + "2148   0   0  0.2500   10.000    9.500    45.00    0.100\n"}},
       "FOUR\nbig.four\nFOUR\n", "", {"OF MILLER INDEX h", "big.four   line 2"}, {}},
      {"NaN in a reflection", {{"nan.four", four + "   1   1   0  0.1000   NaN    9.500    45.00    0.100\n"}},
       "FOUR\nnan.four\nFOUR\n", "", {"IMPOSSIBLE VALUE NaN OF Fobs", "nan.four   line 2"}, {}},
      {"NaN in a cube", {{"a.cube", cube(3, "NaN")}}, "GRID\nCU\nSCAL\na.cube\n2\nb.cube\n", "",
       {"NON-FINITE VALUE NaN IN THE GRID FILE", "a.cube", "at the point i j k = 1 2 3"}, {"b.cube"}},
      {"output naming an input", {{"a.cube", cube(3)}}, "GRID\nCU\nPLUS\na.cube\na.cube\na.cube\n", "",
       {"AN OUTPUT FILE MAY NOT REPLACE A FILE THE RUN READS", "a.cube"}, {}},
      {"output naming the parameter file", {{"a.cube", cube(3)}}, "GRID\nCU\nSCAL\na.cube\n2\nalanine_01.par\n", "",
       {"AN OUTPUT FILE MAY NOT REPLACE A FILE THE RUN READS", "alanine_01.par"}, {}},
      {"plane grid holding Infinity", {{"g.grd", "title\n    0    1.0000    1.0000    0.0000\n    3    3    1\n"
                                                 "  1.0  2.0  3.0  4.0  Infinity\n  6.0  7.0  8.0  9.0\n"}},
       "PLOT\ng.grd\ng.ps\nN\n", "", {"NON-FINITE VALUE Infinity IN THE GRID FILE", "g.grd", "i j k = 2 2 1"}, {"g.ps"}},
      {"plane grid of negative size", {{"g.grd", "title\n    0   -3.0000    1.0000    0.0000\n    3    3    1\n"
                                                  "  1.0  2.0  3.0  4.0  5.0\n  6.0  7.0  8.0  9.0\n"}},
       "PLOT\ng.grd\ng.ps\nN\n", "", {"IMPOSSIBLE VALUE -3.0 OF SECTION SIZE DX", "g.grd"}, {"g.ps"}},
      {"plane grid too small to draw", {{"g.grd", "title\n    0    0.500-30  7.0-30    0.0000\n    3    3    1\n"
                                                   "  1.0  2.0  3.0  4.0  5.0\n  6.0  7.0  8.0  9.0\n"}},
       "PLOT\ng.grd\ng.ps\nN\n", "", {"OF SECTION SIZE DX", "g.grd", "expecting a finite number from 0.01"}, {"g.ps"}},
      {"cube header past its values", {{"a.cube", damage(cube(3), "    3    0.200000", "    3000    0.200000")}},
       "GRID\nCU\nSCAL\na.cube\n2\nb.cube\n", "", {"holds fewer values than its header announces", "a.cube"},
       {"b.cube"}},
      {"full disk: a grid", {{"a.cube", cube(30)}}, "GRID\nCU\nSCAL\na.cube\n2\nb.cube\n", "ulimit -f 200 && ",
       {"CANNOT WRITE THE FILE", "b.cube"}, {"b.cube"}},
      {"full disk: critical points", {}, "CRIT\nSTAT\nTOT\n55501\ncp.dat\nB\n\n\n", "ulimit -f 8 && ",
       {"CANNOT WRITE THE FILE", "cp.dat"}, {"cp.dat"}},
  };
  for (const Damaged& c : cases) k.run(c);
}

// An existing output keeps its content: the result goes to a dated name;
// the listing shows which command-file line answered each question.
TEST(DamagedInput, ExistingOutputIsKeptAndAnswersAreShownWithTheirLines) {
  TempDir d("vzerna_damaged_");
  d.write("m.par", slurp(source_file("examples/first-run/alanine_01.par")));
  d.write("home/.config/zerna/zerna.ini", "");
  d.write("a.cube", cube(3));
  d.write("b.cube", "an older result\n");
  d.write("run.inp", "m.par\nGRID\nCU\nSCAL\na.cube\n2\nb.cube\nEND\n");
  const ExeRun r = run_vzerna(d, d.file("run.inp"), "", true);
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(d.slurp("b.cube"), "an older result\n");
  int dated = 0;
  for (const auto& e : fs::directory_iterator(d.path())) {
    const std::string n = e.path().filename().string();
    if (n.rfind("b_", 0) == 0 && n.size() > 5 && n.substr(n.size() - 5) == ".cube") {
      ++dated;
      EXPECT_NE(d.slurp(n).find("    8    8.000000"), std::string::npos) << n;
    }
  }
  EXPECT_EQ(dated, 1);
  const std::string l = d.slurp("vzerna.out");
  for (const char* line : {"  command file line    3 : CU", "  command file line    4 : SCAL",
                           "  command file line    5 : a.cube", "  command file line    6 : 2",
                           "  command file line    7 : b.cube"})
    EXPECT_NE(l.find(line), std::string::npos) << line << "\n" << l;
}

}  // namespace
}  // namespace vzerna::vztest
