// Damaged inputs and full disks through the built VZerna, each in a fresh
// run: the run ends non-zero with a message naming the file and the field,
// no input is changed, and no output is left cut, emptied or holding a
// number that is not finite.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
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
  // The search starts at the first occurrence of `after`, so a number that stands under several
  // elements is changed under one alone: with "ATOM C s" the exponent 18.890445 is looked for from
  // that heading on. An empty `after`, or one the text does not hold, starts the search at 0.
  const size_t a = after.empty() ? 0 : text.find(after);
  const size_t p = text.find(from, a == std::string::npos ? 0 : a);
  // A token that is not found marks the test as failed but does not stop it. The early return
  // below then hands the text back whole, because substr(npos) would throw and end the test before
  // its other cases ran.
  EXPECT_NE(p, std::string::npos) << from;
  if (p == std::string::npos) return text;
  // The new token may be longer or shorter than the old one, so the columns behind it shift. As
  // long as it holds no line break, the line numbers named in the expected messages stay those of
  // the undamaged file.
  return text.substr(0, p) + to + text.substr(p + from.size());
}

// The plane dialogue of a static density map through the example's atoms.
const std::string kPlaneMap = "STAT\nTOT\nPL\n55501\nXY\nC3\n\nO1\n\nO2\n\n\n\n\n\n0.5\n";

// One damaged run and what it must leave behind. The cases are written as brace lists in the order
// of these fields, so a new field belongs at the end with a default, as `model` has, or each list
// must change.
struct Damaged {
  const char* what;
  // The key is a name in the run's folder. A key ending in "/" becomes a folder and its text is
  // ignored; any other text is written as it stands, so "" gives a file of no bytes, which the
  // empty.par case needs. A key equal to one of the three example files replaces that file.
  std::map<std::string, std::string> files;  // written before the run ("" keeps the example's)
  std::string commands;                        // after the parameter-file line
  // A prefix such as "ulimit -f 200 && " carries its own "&&". The limit holds for the shell and
  // the program it starts, not for the test itself, so the inputs are written without it.
  std::string shell;                           // before the program's start
  std::vector<std::string> message;            // texts the console must hold
  std::vector<std::string> absent;             // outputs that must not exist
  // The first line of the command file. Only the cases about a missing or empty parameter file set
  // it, and the example's good alanine_01.par is still written beside the one they name.
  std::string model = "alanine_01.par";
};

// Holds the undamaged example in memory and plays one case at a time. Every call of run() builds a
// new folder from these texts, so nothing a case writes can reach the next one, and the same
// object serves a whole table of cases.
class DamagedRun {
 public:
  DamagedRun() {
    par_ = slurp(source_file("examples/first-run/alanine_01.par"));
    wave_ = slurp(data_file("WAVEF"));
    table_ = slurp(data_file("zerna.tab"));
  }
  // Public because the tests cut their damaged copies out of these texts with damage(). They are
  // read once and must stay unchanged, since run() uses them for each file a case does not
  // replace.
  std::string par_, wave_, table_;

  // Writes the inputs, runs the program once, then checks the exit status, the messages, the
  // inputs and what is left in the folder. The checks are of the EXPECT kind, so one run can
  // report several failures and the cases after it are still played.
  void run(const Damaged& c) {
    SCOPED_TRACE(c.what);
    TempDir d("vzerna_damaged_");
    std::map<std::string, std::string> files = {
        {"alanine_01.par", par_}, {"WAVEF", wave_}, {"zerna.tab", table_}};
    // Assignment by key and not insert(): insert() would keep the good file already in the map and
    // the damaged text would be lost without a word.
    for (const auto& [name, text] : c.files) files[name] = text;
    for (const auto& [name, text] : files) {
      // back() needs a name of at least one character. The same test for a closing "/" comes again
      // below, where folders are left out of the comparison because they have no text to compare.
      if (name.back() == '/')
        fs::create_directories(d.path() / name);
      else
        d.write(name, text);
    }
    // Both entries point at the copies in this folder. Without them a damaged zerna.tab or WAVEF
    // would lie there unread, and the case would test whatever table the program found elsewhere.
    d.write("home/.config/zerna/zerna.ini", "FILE  TABL  " + d.file("zerna.tab") + "\nFILE  WAVE  " + d.file("WAVEF") + "\n");
    d.write("run.inp", c.model + "\n" + c.commands + "END\n");
    const ExeRun r = run_vzerna(d, d.file("run.inp"), "", true, c.shell);
    // Any status but 0 is accepted here; the cause of the stop is pinned by the message texts, so
    // a run that ended for another reason fails on those.
    EXPECT_NE(r.status, 0) << r.console;
    for (const std::string& m : c.message) EXPECT_NE(r.console.find(m), std::string::npos) << m << "\n" << r.console;
    // No input changed.
    for (const auto& [name, text] : files)
      if (name.back() != '/') {
        // The whole text is compared, not only the damaged token, so a run that rewrote or
        // shortened one of its inputs is caught even if its message was right.
        EXPECT_EQ(d.slurp(name), text) << name;
      }
    for (const std::string& a : c.absent) EXPECT_FALSE(d.exists(a)) << a;
    // Whatever is left is whole and finite; no temporary stays behind.
    for (const auto& e : fs::directory_iterator(d.path())) {
      const std::string name = e.path().filename().string();
      // This check stands before the skip below, so it holds for each entry of the folder itself,
      // the files put there by the case and the folders included. The iterator does not go down
      // into subfolders such as home.
      EXPECT_EQ(name.find(".part"), std::string::npos) << name;
      // The listing and the console report the refused value itself.
      if (!e.is_regular_file() || name == "vzerna.out" || name == "vzerna.check" || name == "run.inp" || name[0] == '.' ||
          files.count(name))
        continue;
      // A result of 0 means that no line holds such a number. Files named in the case are skipped
      // just before, since many of them hold NaN or Infinity on purpose and would fail this check
      // without the program having written anything.
      EXPECT_EQ(zlib::first_nonfinite_line(d.slurp(name)), 0u) << name;
    }
  }
};

// The table goes through the inputs in turn: parameter file, wave functions, atomic table,
// answers, reflections, cubes and plane grids, then output names and file-size limits. Cases that
// ask for a map expect p.grd to be absent, which shows that the run stopped before the grid was
// kept.
TEST(DamagedInput, EndsNonZeroNamingFileAndFieldAndChangesNothing) {
  DamagedRun k;
  const std::string& par = k.par_;
  const std::string four = "   1   2   3  0.2500   10.000    9.500    45.00    0.100\n";
  // Grid points are counted with i running fastest. In the 3 x 3 plane grid the fifth value is
  // Infinity, so i = 4 mod 3 + 1 = 2 and j = 4 / 3 + 1 = 2, the "2 2 1" of the message. The size
  // 0.500-30 is a Fortran number without its exponent letter, 0.5E-30: finite, yet below the 0.01
  // the message asks for.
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
      {"centre word inside another", {{"alanine_01.par", damage(par, "SYMM 4 P", "SYMM 4 P NONCENTRO")}}, "", "",
       {"SYMMETRY HEADER WORD NONCENTRO", "alanine_01.par"}, {}},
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
      {"NaN in a cube", {{"a.cube", oxygen_cube(3, "NaN")}}, "GRID\nCU\nSCAL\na.cube\n2\nb.cube\n", "",
       {"NON-FINITE VALUE NaN IN THE GRID FILE", "a.cube", "at the point i j k = 1 2 3"}, {"b.cube"}},
      {"output naming an input", {{"a.cube", oxygen_cube(3)}}, "GRID\nCU\nPLUS\na.cube\na.cube\na.cube\n", "",
       {"AN OUTPUT FILE MAY NOT REPLACE A FILE THE RUN READS", "a.cube"}, {}},
      {"output naming the parameter file", {{"a.cube", oxygen_cube(3)}}, "GRID\nCU\nSCAL\na.cube\n2\nalanine_01.par\n", "",
       {"AN OUTPUT FILE MAY NOT REPLACE A FILE THE RUN READS", "alanine_01.par"}, {}},
      {"plane grid holding Infinity", {{"g.grd", "title\n    0    1.0000    1.0000    0.0000\n    3    3    1\n"
                                                 "  1.0  2.0  3.0  4.0  Infinity\n  6.0  7.0  8.0  9.0\n"}},
       "PLOT\ng.grd\ng.ps\nN\n", "", {"NON-FINITE VALUE Infinity IN THE GRID FILE", "g.grd", "i j k = 2 2 1"}, {"g.ps"}},
      {"plane grid of negative size", {{"g.grd", "title\n    0   -3.0000    1.0000    0.0000\n    3    3    1\n"
                                                  "  1.0  2.0  3.0  4.0  5.0\n  6.0  7.0  8.0  9.0\n"}},
       "PLOT\ng.grd\ng.ps\nN\n", "", {"IMPOSSIBLE VALUE -3.0 OF SECTION SIZE DX", "g.grd"}, {"g.ps"}},
      {"plane grid with a damaged atom line", {{"g.grd", "title\n    1    1.0000    1.0000    0.0000\n"
                                                          " C2         0.4x89      0.3778      0.0000     1     Atom\n"
                                                          "    3    3    1\n  1.0  2.0  3.0  4.0  5.0\n  6.0  7.0  8.0  9.0\n"}},
       "PLOT\ng.grd\ng.ps\nN\n", "", {"error while reading an atom line of the 2D grid", "0.4x89"}, {"g.ps"}},
      {"plane grid too small to draw", {{"g.grd", "title\n    0    0.500-30  7.0-30    0.0000\n    3    3    1\n"
                                                   "  1.0  2.0  3.0  4.0  5.0\n  6.0  7.0  8.0  9.0\n"}},
       "PLOT\ng.grd\ng.ps\nN\n", "", {"OF SECTION SIZE DX", "g.grd", "expecting a finite number from 0.01"}, {"g.ps"}},
      {"cube header past its values", {{"a.cube", damage(oxygen_cube(3), "    3    0.200000", "    3000    0.200000")}},
       "GRID\nCU\nSCAL\na.cube\n2\nb.cube\n", "", {"holds fewer values than its header announces", "a.cube"},
       {"b.cube"}},
      {"full disk: a grid", {{"a.cube", oxygen_cube(30)}}, "GRID\nCU\nSCAL\na.cube\n2\nb.cube\n", "ulimit -f 200 && ",
       {"CANNOT WRITE THE FILE", "b.cube"}, {"b.cube"}},
      {"full disk: critical points", {}, "CRIT\nSTAT\nTOT\n55501\ncp.dat\nB\n\n\n", "ulimit -f 8 && ",
       {"CANNOT WRITE THE FILE", "cp.dat"}, {"cp.dat"}},
  };
  // The two cases with ulimit cap the size of a file in place of filling a disk, so they need no
  // special mount. oxygen_cube(30) is used there because the small cube of the other cases could
  // fit under the cap and the run would then succeed.
  for (const Damaged& c : cases) k.run(c);
}

// Impossible atomic tables, damaged reflection lines in every reflection
// file the FOUR command reads, and answers that describe no grid or no
// symmetry code: each ends the run before any work, naming the file (or the
// command-file line), the line and the field.
TEST(DamagedInput, TablesReflectionLinesAndAnswers) {
  // The line numbers expected in this test follow from the sound text in front of each damaged
  // line. A line added to one of the strings below moves the number in each message of the cases
  // built on it.
  DamagedRun k;
  const std::string& par = k.par_;
  const std::string& tab = k.table_;
  const std::string four = "   1   2   3  0.2500   10.000    9.500    45.00    0.100\n";
  const std::string fcal = "! FCAL\n   1    0    1  0.050    1.0000   -1.0000    1.4142  -45.00\n";
  const std::string fcf3 = "#\n# fcf, LIST 3\ndata_mol\n_cell_length_a 5.9\n   1   0   1    10.0000     0.2000     1.0000    -1.0000\n";
  const std::string fcf6 = "data_mol\nloop_\n _refln_index_h\n   1   0   1    100.00    2.00    9.90   45.0\n";
  const std::string fdef =
      "! FDEF\n   0   0   0  0.0000  40.000   0.0  40.000   0.0  40.000   0.0\n"
      "   1   0   1  0.0850   1.000  10.0   2.000  20.0   3.000  30.0\n";
  const std::string fdef_q = "FOUR\nr.fdef\nFDEF\nDEN\nDEF\n";
  const std::string plane = "STAT\nTOT\nPL\n55501\nXY\nC3\n\nO1\n\nO2\n\n";
  const std::string cu = "STAT\nTOT\nCU\nAUTO\nY\n\nF\n0 0 0\n";
  // Electron counts are checked as core plus valence. VALE 60 for O with 2 core electrons gives
  // the 62.0 of the message, against 11 allowed for Z = 8. For C a core of 1s2 2s2 2p6 is 10, and
  // with VALE 4.0 makes 14, against 9 allowed. Both limits are Z + 3.
  const std::vector<Damaged> cases = {
      // Atomic tables and wave functions.
      {"table Slater exponent 0", {{"zerna.tab", damage(tab, "DIPO SLAT 2 4.466", "DIPO SLAT 2 0", "CHEM O")}},
       kPlaneMap + "p.grd\n", "",
       {"IMPOSSIBLE VALUE 0.0 OF O DIPO SLATER EXPONENT zeta", "zerna.tab   line 239", "above 0"}, {"p.grd"}},
      {"table Slater exponent -4.466", {{"zerna.tab", damage(tab, "MONO 0.0 SLAT 2 4.466", "MONO 0.0 SLAT 2 -4.466", "CHEM O")}},
       kPlaneMap + "p.grd\n", "", {"IMPOSSIBLE VALUE -4.466 OF O MONO SLATER EXPONENT zeta", "zerna.tab   line 238"},
       {"p.grd"}},
      {"table VALE 60 for O", {{"zerna.tab", damage(tab, "VALE 6.0 WAVE", "VALE 60 WAVE", "CHEM O")}},
       kPlaneMap + "p.grd\n", "",
       {"IMPOSSIBLE VALUE 62.0 OF CORE + VALE ELECTRONS OF O", "zerna.tab   line 237",
        "at most 11 electrons for an element of Z = 8"},
       {"p.grd"}},
      {"table core beyond the element", {{"zerna.tab", damage(tab, "CORE WAVE 1s2\nVALE 4.0", "CORE WAVE 1s2 2s2 2p6\nVALE 4.0", "CHEM C")}},
       kPlaneMap + "p.grd\n", "", {"OF CORE + VALE ELECTRONS OF C", "at most 9 electrons"}, {"p.grd"}},
      {"wave function exponent 0", {{"WAVEF", damage(k.wave_, "18.890445", "0.0", "ATOM C s")}}, kPlaneMap + "p.grd\n",
       "", {"IMPOSSIBLE VALUE 0.0 OF C EXPONENT zeta", "WAVEF   line"}, {"p.grd"}},
      {"negative occupancy", {{"alanine_01.par", damage(par, "1.0 1 O", "-0.5 1 O")}}, "", "",
       {"IMPOSSIBLE VALUE -0.5 OF OCCUPANCY OF ATOM 1", "alanine_01.par   line 20", "from 0.0 to 100.0"}, {}},
      {"NaN scale factor", {{"alanine_01.par", damage(par, "SCALE 1 1.00000", "SCALE 1 NaN")}}, "", "",
       {"IMPOSSIBLE VALUE NaN OF SCALE FACTOR #1", "alanine_01.par   line 10"}, {}},
      {"unreadable scale factor", {{"alanine_01.par", damage(par, "SCALE 1 1.00000", "SCALE 1 one")}}, "", "",
       {"CANNOT READ THE SCALE FACTORS", "alanine_01.par   line 10"}, {}},
      // Reflection lines: h k l that are no integers, unreadable numbers.
      {"FOUR h NaN", {{"r.four", four + "nan   1   0  0.1000   5.000    4.500    45.00    0.100\n"}}, "FOUR\nr.four\nFOUR\n", "",
       {"IMPOSSIBLE VALUE NaN OF MILLER INDEX h", "r.four   line 2", "expecting an integer from -999 to 999"}, {}},
      {"FOUR k abc", {{"r.four", four + "   1 abc   0  0.1000   5.000    4.500    45.00    0.100\n"}}, "FOUR\nr.four\nFOUR\n", "",
       {"UNREADABLE MILLER INDEX k \"abc\" OF A REFLECTION", "r.four   line 2"}, {}},
      {"FOUR h abc", {{"r.four", four + " abc   1   0  0.1000   5.000    4.500    45.00    0.100\n"}}, "FOUR\nr.four\nFOUR\n", "",
       {"UNREADABLE MILLER INDEX h \"abc\" OF A REFLECTION", "r.four   line 2"}, {}},
      {"FOUR l 1.5", {{"r.four", four + "   1   1 1.5  0.1000   5.000    4.500    45.00    0.100\n"}}, "FOUR\nr.four\nFOUR\n", "",
       {"IMPOSSIBLE VALUE 1.5 OF MILLER INDEX l", "r.four   line 2"}, {}},
      {"FOUR h -99999999999", {{"r.four", four + "-99999999999 1 0  0.1000   5.000    4.500    45.00    0.100\n"}},
       "FOUR\nr.four\nFOUR\n", "", {"IMPOSSIBLE VALUE -0.99999999999E+11 OF MILLER INDEX h", "r.four   line 2"}, {}},
      {"FOUR Fobs unreadable", {{"r.four", four + "   2   1   1  0.150   3.000 bad   1.0  2.0\n"}}, "FOUR\nr.four\nFOUR\n", "",
       {"UNREADABLE Fcalc \"bad\" OF A REFLECTION", "r.four   line 2"}, {}},
      {"FOUR phase missing", {{"r.four", four + "   2   1   1  0.150   3.000  2.0\n"}}, "FOUR\nr.four\nFOUR\n", "",
       {"MISSING phase OF A REFLECTION", "r.four   line 2"}, {}},
      {"FCAL h 1.5", {{"r.fcal", fcal + " 1.5    0    1  0.050    1.0000   -1.0000\n"}}, "FOUR\nr.fcal\nFCAL\n", "",
       {"IMPOSSIBLE VALUE 1.5 OF MILLER INDEX h", "r.fcal   line 3"}, {}},
      {"FCAL B unreadable", {{"r.fcal", fcal + "   2    0    1  0.050    1.0000   x1.0000\n"}}, "FOUR\nr.fcal\nFCAL\n", "",
       {"UNREADABLE B \"x1.0000\" OF A REFLECTION", "r.fcal   line 3"}, {}},
      {"FCF3 l abc", {{"r.fcf3", fcf3 + "   1   0 abc    10.0000     0.2000     1.0000    -1.0000\n"}},
       "FOUR\nr.fcf3\nFCF3\n", "", {"UNREADABLE MILLER INDEX l \"abc\"", "r.fcf3   line 6"}, {}},
      {"FCF3 Fobs unreadable", {{"r.fcf3", fcf3 + "   2   0   1    1O.0000     0.2000     1.0000    -1.0000\n"}},
       "FOUR\nr.fcf3\nFCF3\n", "", {"UNREADABLE Fobs \"1O.0000\"", "r.fcf3   line 6"}, {}},
      {"FCF6 h NaN", {{"r.fcf6", fcf6 + " NaN   0   1    100.00    2.00    9.90   45.0\n"}}, "FOUR\nr.fcf6\nFCF6\n", "",
       {"IMPOSSIBLE VALUE NaN OF MILLER INDEX h", "r.fcf6   line 5"}, {}},
      {"FCF6 sigma unreadable", {{"r.fcf6", fcf6 + "   2   0   1    100.00    -   9.90   45.0\n"}}, "FOUR\nr.fcf6\nFCF6\n", "",
       {"UNREADABLE sigma(Iobs) \"-\"", "r.fcf6   line 5"}, {}},
      {"FDEF k 1.5", {{"r.fdef", fdef + "   1 1.5   1  0.0850   1.000  10.0   2.000  20.0   3.000  30.0\n"}}, fdef_q, "",
       {"IMPOSSIBLE VALUE 1.5 OF MILLER INDEX k", "r.fdef   line 4"}, {}},
      {"FDEF phase 3 missing", {{"r.fdef", fdef + "   2   0   1  0.0850   1.000  10.0   2.000  20.0   3.000\n"}}, fdef_q, "",
       {"MISSING phase 3 OF A REFLECTION", "r.fdef   line 4"}, {}},
      // Answers: a section or box of zero size, a step of 0, a code of six digits.
      {"plane of zero width", {}, plane + "1.0 1.0\n", "",
       {"INVALID ANSWER \"1.0 1.0\" IN line 13", "two different limits"}, {}},
      {"planes of zero depth", {}, plane + "\n\nS\n0.5 0.5\n", "", {"INVALID ANSWER \"0.5 0.5\" IN line 16"}, {}},
      {"plane step 0", {}, plane + "\n\n1\n0.0\n0\n", "", {"INVALID ANSWER \"0\" IN line 17"}, {}},
      {"box maximum at the origin", {}, cu + "X\n0.95 0 0.95\n", "",
       {"INVALID ANSWER \"0.95 0 0.95\" IN line 11", "values above 0.0 0.0 0.0"}, {}},
      {"box step 0", {}, cu + "I\n0.1 0 0.1\n", "", {"INVALID ANSWER \"0.1 0 0.1\" IN line 11", "values above"}, {}},
      {"box step negative", {}, cu + "I\n-0.1\n", "", {"INVALID ANSWER \"-0.1\" IN line 11", "values above"}, {}},
      {"six-digit symmetry code", {}, "STAT\nTOT\nPL\n555011\n", "", {"ERROR READING ORTEP SYMMETRY CODE 555011"}, {}},
      {"symmetry code with a trailing digit", {}, plane.substr(0, plane.find("C3")) + "C3\n55501 1\n", "",
       {"ERROR READING SYMMETRY CODE 55501 1"}, {}},
  };
  // Each case starts the program anew, so a stop in one cannot hide the next. The name in `what`
  // is added to each failure of its run, which is the way to tell the many reflection cases apart.
  for (const Damaged& c : cases) k.run(c);
}

// A working folder that cannot be written, or that is no folder, is named
// (the current one when the argument has none and zerna.ini sets none), with
// what is wrong with it and the setting that chose it.
TEST(DamagedInput, WorkingFolderNamedWithTheCause) {
  // Here the folder itself is at fault, not a file in it, so DamagedRun does not fit: the folder's
  // rights must change between writing the inputs and starting the program, and change back before
  // anything is checked.
  struct Case {
    const char* what;
    bool read_only;
    std::string ini;    // zerna.ini
    // With the bare name the argument holds no folder, so the program must fall back on FILE DIR
    // or on the current folder. The two read-only cases differ in this alone, and each expects its
    // own wording of where the folder came from.
    bool bare;          // the command file named without its folder
    std::vector<std::string> message;
  };
  TempDir probe("vzerna_damaged_");
  // The name lies inside a folder made for this test and is never created, so it is certain not to
  // exist. probe must live as long as the cases that use the path.
  const std::string missing = probe.file("gone") + "/";
  const std::vector<Case> cases = {
      {"read-only folder of the argument", true, "", false,
       {"the working folder cannot be written, vzerna.out cannot be created", "the folder of the argument"}},
      {"read-only current folder, no FILE DIR", true, "", true,
       {"the working folder cannot be written", "the current folder (no FILE DIR in"}},
      {"FILE DIR that does not exist", false, "FILE DIR " + missing + "\n", true,
       {"the working folder does not exist:", missing, "check 'FILE DIR' command in file:"}},
  };
  // The superuser is not held by the permission bits: with mode 0555 root could still create
  // vzerna.out and the read-only cases would find no refusal. As root the program is therefore
  // started under another user, if setpriv is there to do it.
  const bool root = ::geteuid() == 0;
  const bool drop = root && std::system("command -v setpriv > /dev/null 2>&1") == 0;
  // Clearing the groups matters as much as the two ids, since a supplementary group kept from root
  // could still grant access. The closing env runs the command that follows and accepts NAME=value
  // settings in front of it.
  const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups env";
  // The user "nobody" may not reach the build (a CI copy sits in a folder of
  // root's own): it then runs a copy of the program from a folder it can read.
  std::string exe = VZERNA_EXE;
  TempDir bin("vzerna_bin_");
  // The question is asked as the other user, because root's own view of the path says nothing
  // about it. drop is tested first, so no setpriv command is started where it is not needed.
  if (drop && std::system((nobody + " test -x '" + exe + "'").c_str()) != 0) {
    fs::copy_file(exe, bin.file("VZerna"));
    // The other user needs the right to enter this folder as well as to run the file in it, so the
    // folder is opened for reading and entering by all.
    fs::permissions(bin.path(), fs::perms(0755));
    exe = bin.file("VZerna");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.read_only && root && !drop) {
      // Reported as a failure and not skipped, so a machine where these cases prove nothing does
      // not pass unnoticed. The continue still lets the case with the missing folder run, which
      // needs no other user.
      ADD_FAILURE() << "running as root without setpriv: a read-only folder cannot be shown";
      continue;
    }
    TempDir d("vzerna_damaged_");
    d.write("alanine_01.par", slurp(source_file("examples/first-run/alanine_01.par")));
    d.write("home/.config/zerna/zerna.ini", c.ini);
    d.write("run.inp", "alanine_01.par\nEND\n");
    // Root writes everywhere: the run then takes the user "nobody".
    std::string shell = c.read_only && root ? nobody : "";
    const ExeRun r = [&] {
      // Write rights go only after the inputs are in place, or the test could not write them
      // itself. They come back right after the run, before the folder is looked at and cleared.
      // Mode 0555 still lets the other user read the inputs and enter.
      if (c.read_only) fs::permissions(d.path(), fs::perms(0555));
      ExeRun run = run_vzerna(d, c.bare ? "run.inp" : d.file("run.inp"), "", true, shell, c.read_only ? exe : VZERNA_EXE);
      fs::permissions(d.path(), fs::perms(0755));
      return run;
    }();
    EXPECT_NE(r.status, 0) << r.console;
    for (const std::string& m : c.message) EXPECT_NE(r.console.find(m), std::string::npos) << m << "\n" << r.console;
    // The folder by its name: never an empty one.
    if (c.read_only) {
      // The expected spelling follows the way the folder was given: d.str() where the argument
      // carried its folder, the plain path where the program had to find the current folder
      // itself.
      EXPECT_NE(r.console.find(c.bare ? d.path().string() : d.str()), std::string::npos) << r.console;
    }
    EXPECT_FALSE(d.exists("vzerna.out"));
    EXPECT_EQ(d.slurp("run.inp"), "alanine_01.par\nEND\n");
  }
}

// An existing output keeps its content: the result goes to a dated name;
// the listing shows which command-file line answered each question.
TEST(DamagedInput, ExistingOutputIsKeptAndAnswersAreShownWithTheirLines) {
  // The inputs are sound here and the run must succeed; the only obstacle is that b.cube is
  // already there.
  TempDir d("vzerna_damaged_");
  d.write("m.par", slurp(source_file("examples/first-run/alanine_01.par")));
  d.write("home/.config/zerna/zerna.ini", "");
  d.write("a.cube", oxygen_cube(3));
  d.write("b.cube", "an older result\n");
  d.write("run.inp", "m.par\nGRID\nCU\nSCAL\na.cube\n2\nb.cube\nEND\n");
  const ExeRun r = run_vzerna(d, d.file("run.inp"), "", true);
  // An ASSERT, since after a failed run there would be no dated file and no answers to look for,
  // and the failures that follow would only hide the console text.
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(d.slurp("b.cube"), "an older result\n");
  int dated = 0;
  for (const auto& e : fs::directory_iterator(d.path())) {
    const std::string n = e.path().filename().string();
    // The size test comes before substr, because size() - 5 on a shorter name would wrap round to
    // a huge number and substr would throw. The old b.cube does not match: its second character is
    // a dot, not "_".
    if (n.rfind("b_", 0) == 0 && n.size() > 5 && n.substr(n.size() - 5) == ".cube") {
      ++dated;
      // The atom line of the input cube, with atomic number 8 and charge 8, must be in the new
      // file. This shows that the dated file holds the cube and is not just an empty name.
      EXPECT_NE(d.slurp(n).find("    8    8.000000"), std::string::npos) << n;
    }
  }
  // Exactly one: none would mean that the result was lost, two that it was written twice.
  EXPECT_EQ(dated, 1);
  const std::string l = d.slurp("vzerna.out");
  for (const char* line : {"  command file line    3 : CU", "  command file line    4 : SCAL",
                           "  command file line    5 : a.cube", "  command file line    6 : 2",
                           "  command file line    7 : b.cube"})
    EXPECT_NE(l.find(line), std::string::npos) << line << "\n" << l;
}

// A population line short of the values its atom's level needs (a file cut
// short, or a line edited by hand) is read with the missing values 0, as
// the refinement program reads it, and the run says where, on the console
// and in the listing.
TEST(DamagedInput, ShortPopulationLineWarnsAndTheRunGoesOn) {
  const std::string whole = slurp(source_file("examples/first-run/alanine_01.par"));
  // Line n (1-based) replaced by `by`, the lines after it kept unless `cut`.
  auto with_line = [&](int n, const std::string& by, bool cut = false) {
    // p walks to the first character of line n by passing n - 1 line breaks; for n = 1 the loop
    // does not run and p stays 0. The text must have at least n lines, since a failed find plus 1
    // would start again at 0.
    size_t p = 0;
    for (int k = 1; k < n; ++k) p = whole.find('\n', p) + 1;
    // The part kept behind `by` begins with the old line's own line break, so `by` must not bring
    // one. With `cut` the file ends at the last character of `by`, without a line break, like a
    // file broken off in the middle of a line.
    return whole.substr(0, p) + by + (cut ? std::string() : whole.substr(whole.find('\n', p)));
  };
  struct Case {
    const char* name;
    std::string text;
    const char* where;  // "" for no warning
  };
  const Case cases[] = {
      {"dipoles", with_line(23, "6.0000 0.0000 0.0100 0.0200"),
       "m.par   line 23 : atom O1 1 : 4 of the 10 values its level needs"},
      {"hexadecapoles", with_line(25, "0.0300 -0.0400  ! two"),
       "m.par   line 25 : atom O1 1 : 2 of the 9 values its level needs"},
      {"cut in its last line", with_line(83, "0.0500 0.0600 0.07", true),
       "m.par   line 83 : atom C3 1 : 3 of the 9 values its level needs"},
      {"whole", whole, ""},
  };
  const std::string kind = " WARNING: SHORT POPULATION LINE: THE MISSING VALUES ARE READ AS 0";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d("vzerna_short_");
    d.write("m.par", c.text);
    d.write("WAVEF", slurp(data_file("WAVEF")));
    d.write("zerna.tab", slurp(data_file("zerna.tab")));
    d.write("home/.config/zerna/zerna.ini", "FILE  TABL  " + d.file("zerna.tab") + "\nFILE  WAVE  " + d.file("WAVEF") + "\n");
    d.write("run.inp", "m.par\nEND\n");
    const ExeRun r = run_vzerna(d, d.file("run.inp"), "", true);
    // A short line is a warning and not an error, so the status stays 0, unlike the other damaged
    // inputs.
    EXPECT_EQ(r.status, 0) << r.console;
    const std::string listing = d.slurp("vzerna.out");
    // The console and the listing are held to the same rule, so a warning sent to only one of them
    // fails.
    for (const std::string* text : {&r.console, &listing}) {
      if (*c.where) {
        // k is the place of the first warning. The search for a second one starts at k + 1, so it
        // cannot find the same text again; the file and line must come after k, which ties them to
        // this warning.
        const size_t k = text->find(kind);
        ASSERT_NE(k, std::string::npos) << *text;
        EXPECT_EQ(text->find(kind, k + 1), std::string::npos) << "one line is short";
        EXPECT_NE(text->find(c.where, k), std::string::npos) << *text;
      } else {
        EXPECT_EQ(text->find(kind), std::string::npos) << *text;
      }
    }
  }
}

}  // namespace
}  // namespace vzerna::vztest
