// What the integrations print: the basin report of a density (listing and
// console, line by line), the unit labels of a potential and of an energy,
// the progress lines of the cell planes, the default of the save question
// on both sides of a million grid points, the theoretical electron count
// and the contributing-atom list.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <set>
#include <sstream>

#include "Lib/fortran_io.h"
#include "density_fixture.h"
#include "properties/core/dispatcher.h"
#include "properties/integration/integration.h"
#include "potential_threads.h"
#include "properties/potential/energy.h"

namespace vzerna::vztest {
namespace {

// Two nitrogen atoms with spherical valence in a 9 A cube.
const std::string kTwoNitrogens = "CELL 9 9 9 90 90 90 0.7\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n 1.0 1.0\nATOMS 2\n" +
                                  atom_block(1, "N1", 1, "0.5 0.5 0.40", "N", "ZX 1 1 MON K1", "5.0 0.0") +
                                  atom_block(2, "N2", 1, "0.52 0.47 0.56", "N", "ZX 1 1 MON K1", "5.0 0.0");

// Basins of every atom, N1's integrated completely: a 6 A box of 0.6 A
// steps around both atoms.
const std::string kBasinsOfN1 = "ZC\n+ATOM\nN1 1\nEND\n3.0\n\n1.5 1.5 1.5 7.5 7.5 7.5\n11 11 11\n\nN\n";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// A fixed-point field of width w with d decimals, as a pattern.
std::string F(int w, int d) { return "[ \\-0-9]{" + std::to_string(w - d - 1) + "}\\.[0-9]{" + std::to_string(d) + "}"; }

// The lines of `text` from the first one starting with `from` must match
// `patterns` one after the other; a pattern "..." skips lines up to the
// next match of the pattern after it.
void expect_block(const std::string& text, const std::string& from, const std::vector<std::string>& patterns) {
  const std::vector<std::string> l = lines_of(text);
  size_t i = 0;
  while (i < l.size() && l[i].rfind(from, 0) != 0) ++i;
  ASSERT_LT(i, l.size()) << "no line starts with \"" << from << "\"\n" << text;
  bool skip = false;
  for (const std::string& p : patterns) {
    if (p == "...") {
      skip = true;
      continue;
    }
    const std::regex re(p);
    while (skip && i < l.size() && !std::regex_match(l[i], re)) ++i;
    ASSERT_LT(i, l.size()) << "missing: " << p << "\n" << text;
    EXPECT_TRUE(std::regex_match(l[i], re)) << "line " << i + 1 << ": [" << l[i] << "]\nexpected: " << p;
    ++i;
    skip = false;
  }
}

double report_number_after(const std::string& text, const std::string& label) {
  const size_t at = text.rfind(label);
  if (at == std::string::npos) return std::nan("");
  return std::strtod(text.c_str() + at + label.size(), nullptr);
}

TEST(BasinReport, DensityBasinsThroughTheBuiltProgram) {
  TempDir dir("vzerna_report_");
  dir.write("home/.config/zerna/zerna.ini", ini_with_tables());
  dir.write("n2.par", kTwoNitrogens);
  dir.write("cmd.inp", "n2.par\nINTE\nDEN\nTOT\n+ALL\nEND\n55501\n" + kBasinsOfN1 + "END\n");
  const ExeRun r = run_vzerna(dir, "cmd.inp", "", true);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string l = dir.slurp("vzerna.out");
  const std::string row = "N   N(1|2)   55501 {19}" + F(13, 6) + F(13, 6) + "   ";
  // Every point of the box lies in a basin: 10^3 cells of 0.216 A^3. Only
  // the cell planes 0, 1, 2 and the squares 4 and 9 of 0 .. 9 report.
  expect_block(l, " Integration at order 1 :",
               {" Integration at order 1 :" + F(17, 6) + " electrons  ",
                " Volume of Integration  :       216\\.000000 Angstrom\\*\\*3", " Integrating now at order 5 \\.\\.\\. ", "",
                " Calculation at order 1 : " + F(14, 6) + " electrons", "",
                " integrating at order 5  with  double-zoom x4 & x3", " computing plane     0 /   11",
                " computing plane     1 /   11", " computing plane     2 /   11", " computing plane     4 /   11",
                " computing plane     9 /   11", " Integration at order 5  : " + F(17, 8) + " e          ", "",
                "############## Atomic basins ####################",
                " Integration is only complete in atomic basins marked with \\*\\.", "",
                " Atom  Symmetry            integrated_property  volume A\\*\\*3", row + " \\* ", row + "   ",
                " Unassigned density :" + F(15, 6), std::string(53, '#'), ""});
  EXPECT_EQ(count_of(l, " computing plane"), 5);
  EXPECT_NE(l.find("\nN   N1   55501"), std::string::npos);
  EXPECT_LT(l.find("\nN   N1   55501"), l.find("\nN   N2   55501"));
  // The console has its own rules: 52 and the longer heading.
  expect_block(r.console, "################ Atomic basins", {"################ Atomic basins ######################", "...",
                                                               " Atom  Symmetry            integrated_property   volume A\\*\\*3",
                                                               row + " \\* ", row + "   ", " Unassigned density :" + F(15, 6),
                                                               std::string(52, '#')});
  // The table adds up to the order-5 total.
  double sum = report_number_after(l, " Unassigned density :");
  std::smatch m;
  for (const std::string& x : lines_of(l))
    if (std::regex_match(x, m, std::regex(row + ".*"))) sum += std::stod(x.substr(33, 13));
  EXPECT_NEAR(sum, report_number_after(l, " Integration at order 5  : "), 2e-6);
}

// Labels of five characters that differ only in the fifth (the riding
// hydrogens of three copies of a molecule, H14AA and H14AB) keep it in the
// basin table: the column widens for them.
TEST(BasinReport, LongLabelsStayWholeInTheBasinTable) {
  TempDir dir("vzerna_report_");
  dir.write("home/.config/zerna/zerna.ini", ini_with_tables());
  std::string par = kTwoNitrogens;
  for (const char* from : {"N1", "N2"}) par.replace(par.find(std::string(" ") + from + " "), 4, std::string(" N14A") + from[1] + " ");
  dir.write("n2.par", par);
  std::string basins = kBasinsOfN1;
  basins.replace(basins.find("N1 1"), 2, "N14A1");
  dir.write("cmd.inp", "n2.par\nINTE\nDEN\nTOT\n+ALL\nEND\n55501\n" + basins + "END\n");
  const ExeRun r = run_vzerna(dir, "cmd.inp", "", true);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string l = dir.slurp("vzerna.out");
  for (const char* row : {"\nN   N14A1 55501", "\nN   N14A2 55501"}) {
    EXPECT_NE(l.find(row), std::string::npos) << row << "\n" << l;
    EXPECT_NE(r.console.find(row), std::string::npos) << row;
  }
}

// An in-process batch run on the two nitrogens with the potentials wired as
// the program wires them.
struct PotentialRun {
  Session s;
  PotentialRun() {
    load_model(s, kTwoNitrogens);
    s.st().filemodule.tablfil = data_file("zerna.tab");
    s.st().filemodule.wavefil = data_file("WAVEF");
    s.st().filemodule.paramread = true;
    install_potential_services(s.st());
  }
  std::string run(const std::string& word, const std::string& answers) {
    s.feed(answers);
    return s.fatal([&] { select(s.st(), word); });
  }
};

TEST(BasinReport, PotentialAndEnergyCarryTheirUnits) {
  // A field over its own basins or over the other field's keeps its own
  // unit: volts times cubic angstroms, or electrons.
  struct Case {
    const char *field, *basins, *unit, *unit5;
  };
  for (const Case& c : {Case{"POT", "ZV", " V\\*A\\^3      ", " V\\*A\\^3      "},
                        Case{"POT", "ZC", " V\\*A\\^3      ", " V\\*A\\^3      "},
                        Case{"DEN", "ZV", " electrons  ", " e          "}}) {
    PotentialRun p;
    ASSERT_EQ(p.run("INTE", std::string(c.field) + "\nTOT\n+ALL\nEND\n55501\n" + c.basins +
                                "\n+ATOM\nN1 1\nEND\n3.0\n\n1.5 1.5 1.5 7.5 7.5 7.5\n11 11 11\n\nN\n"),
              "")
        << c.field << " " << c.basins;
    const std::string unit = c.unit;
    expect_block(p.s.listing(), " Integration at order 1 :",
                 {" Integration at order 1 :" + F(17, 6) + unit, "...",
                  " Calculation at order 1 : " + F(14, 6) + unit.substr(0, unit.find_last_not_of(' ') + 1), "...",
                  " Integration at order 5  : " + F(17, 8) + c.unit5});
  }
  // An energy: e^2/A first, then kJ/mol after the factor 1389.33.
  PotentialRun e;
  ASSERT_EQ(e.run("ENER", "TOT\n+ATOM\nN1 1\nEND\n55501\n+ATOM\nN2 1\nEND\n55501\n" + kBasinsOfN1), "");
  const std::string le = e.s.listing();
  expect_block(le, " Integration at order 1 :",
               {" Integration at order 1 :" + F(17, 6) + " e\\^2/A/mol  ", "...",
                " Calculation at order 1 : " + F(14, 6) + " e\\^2/A/mol", "...",
                " Integration at order 5 : " + F(17, 8) + " e\\^2/A/mol  ",
                " Integration at order 5  : " + F(17, 8) + " kJ/mol     ",
                " \\(the electrons' part: the basins leave out the nuclei, whose sum Z\\*V the energy adds\\)"});
  EXPECT_NEAR(report_number_after(le, " Integration at order 5  : "), 1389.33 * report_number_after(le, " Integration at order 5 : "),
              1e-7 * std::fabs(report_number_after(le, " Integration at order 5  : ")) + 1e-6);
}

// Two nitrogens of a P 21 crystal in a 6 A cube (N2 half occupied where
// told), the run as the user gives it: the kept operators, the type and the
// box.
std::string p21_nitrogens(const std::string& occ2) {
  return "CELL 6 6 6 90 90 90 0.7\nSYMM 2 P\n X,Y,Z\n -X,Y+1/2,-Z\nKAPPA 1\n 1.0 1.0\nATOMS 2\n"
         "ATOM 1 N1 RES 1 0.1 0.2 0.3 1.0 1 N\nZX 1 1 MON K1\nUISO 0.02\n5.0 0.0\n"
         "ATOM 2 N2 RES 1 0.3 0.25 0.35 " + occ2 + " 1 N\nZX 1 1 MON K1\nUISO 0.02\n5.0 0.0\n";
}

// The theoretical count is the one to set beside the integrated sum: the
// basins are those of the atoms themselves (7 + 7 electrons), a box in the
// crystal holds the group's two copies of each atom with its occupancy, a
// molecule's box the copies of the operators kept, and the first line the
// count of one operator. The crystal's kept set
// of 125 cell shifts counted 250 operators (3500 electrons); basins and a
// molecule's box counted a half-occupied N2 whole, though its density is
// halved.
TEST(TheoreticalElectrons, TheCountToSetBesideTheIntegration) {
  struct Case {
    const char *occ2, *codes, *type;
    int ops;
    double val, tot;
  };
  const std::string basins = "\n+ALL\nEND\n2.5\n\n\n11 11 11\n\nN\n", box = "\n3.0\n\n\n11 11 11\n\nN\n";
  for (const Case& c : {Case{"1.0", "XTAL", "ZC", 1, 10.0, 14.0}, Case{"1.0", "55501 55502", "ZC", 1, 10.0, 14.0},
                        Case{"1.0", "AUTO", "O1", 2, 20.0, 28.0}, Case{"0.5", "AUTO", "O1", 2, 15.0, 21.0},
                        Case{"1.0", "55501 55502", "O1", 2, 20.0, 28.0}, Case{"0.5", "XTAL", "ZC", 1, 7.5, 10.5},
                        Case{"0.5", "55501 55502", "ZC", 1, 7.5, 10.5}, Case{"0.5", "55501 55502", "O1", 2, 15.0, 21.0}}) {
    SCOPED_TRACE(std::string(c.codes) + " " + c.type + " occupancy " + c.occ2);
    TempDir dir("vzerna_theory_");
    dir.write("home/.config/zerna/zerna.ini", ini_with_tables());
    dir.write("n2.par", p21_nitrogens(c.occ2));
    dir.write("cmd.inp", std::string("n2.par\nINTE\nDEN\nTOT\n+ALL\nEND\n") + c.codes + "\n" + c.type +
                             (std::string(c.type) == "ZC" ? basins : box) + "END\n");
    const ExeRun r = run_vzerna(dir, "cmd.inp", "", true);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string l = dir.slurp("vzerna.out");
    EXPECT_NEAR(report_number_after(l, " Nb valence electrons for density with symmetries"), c.val, 1e-4) << l;
    // The count per operator, with the same occupancies.
    EXPECT_NEAR(report_number_after(l, " Nb valence electrons for density  "), c.val / c.ops, 1e-4) << l;
    if (c.ops == 1) {
      EXPECT_NEAR(report_number_after(l, " Total number of   electrons for density:"), c.tot, 1e-4);
      EXPECT_EQ(l.find(" Number of symmetry operations for density"), std::string::npos);
    } else {
      EXPECT_NE(l.find(" Number of symmetry operations for density" + fio::fmt_i(c.ops, 5)), std::string::npos);
      EXPECT_NEAR(report_number_after(l, " Total nb. electrons for density: including symmetries"), c.tot, 1e-4);
    }
  }
}

// A model whose populations carry charge (N1's Pval 5.3): the neutral
// atoms' count stays as it is, and the model's own, the one the total
// density integrates to, is given beside it; a neutral model has no such
// line.
TEST(TheoreticalElectrons, ModelsOwnCountBesideTheNeutralOne) {
  for (const double pval : {5.3, 5.0}) {
    SCOPED_TRACE(pval);
    TempDir dir("vzerna_theory_");
    dir.write("home/.config/zerna/zerna.ini", ini_with_tables());
    std::string par = p21_nitrogens("1.0");
    par.replace(par.find("5.0 0.0\n"), 7, fio::fmt_f(pval, 3, 1) + " 0.0");
    dir.write("n2.par", par);
    dir.write("cmd.inp", "n2.par\nINTE\nDEN\nTOT\n+ALL\nEND\nXTAL\nZC\n+ALL\nEND\n2.5\n\n\n11 11 11\n\nN\nEND\n");
    const ExeRun r = run_vzerna(dir, "cmd.inp", "", true);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string l = dir.slurp("vzerna.out");
    EXPECT_NEAR(report_number_after(l, " Total number of   electrons for density:"), 14.0, 1e-4) << l;
    const std::string own = " Total nb. electrons of the model's populations (core, Pval, P00):";
    if (pval != 5.0)
      EXPECT_NEAR(report_number_after(l, own), 9.0 + pval, 1e-4) << l;
    else
      EXPECT_EQ(l.find(own), std::string::npos) << l;
  }
}

// The rows of the contributing-atoms table of an INTE DEN of the P 21
// nitrogens with their copies (XTAL) about a box of the given margin; none
// when the run or the table is missing (the failure then said).
std::vector<std::string> contributing_rows(const std::string& margin) {
  TempDir dir("vzerna_contrib_");
  dir.write("home/.config/zerna/zerna.ini", ini_with_tables());
  dir.write("n2.par", p21_nitrogens("1.0"));
  dir.write("cmd.inp", "n2.par\nINTE\nDEN\nTOT\n+ALL\nEND\nXTAL\nZC\n+ALL\nEND\n" + margin +
                           "\n\n\n11 11 11\n\nN\nEND\n");
  const ExeRun r = run_vzerna(dir, "cmd.inp", "", true);
  EXPECT_EQ(r.status, 0) << r.console;
  const std::vector<std::string> l = lines_of(dir.slurp("vzerna.out"));
  size_t i = 0;
  while (i < l.size() && l[i] != " contributing atoms for the calculation:  ") ++i;
  EXPECT_LT(i + 2, l.size());
  std::vector<std::string> rows;
  for (i += 2; i < l.size() && !l[i].empty(); ++i) rows.push_back(l[i]);
  return rows;
}

// The contributing atoms of the crystal lie up to three cells away (the
// box's 9 A margin and the density's 8 A reach): every coordinate a field
// of its own, -11.40 as 6 A x (0.1 - 2).
TEST(ContributingAtoms, CoordinatesOfFarCopiesStaySeparate) {
  // A box 9 A about the molecule keeps the copy two cells down within
  // reach of its density.
  const std::vector<std::string> l = contributing_rows("9.0");
  int rows = 0;
  bool far = false;
  for (size_t i = 0; i < l.size(); ++i, ++rows) {
    // Whole words each: a stream would split "-11.40-10.80" by itself.
    std::istringstream in(l[i]);
    std::vector<std::string> w;
    for (std::string t; w.size() < 7 && in >> t;) w.push_back(t);
    ASSERT_EQ(w.size(), 7u) << l[i];
    auto number = [&](const std::string& t) {
      size_t used = 0;
      const double v = std::stod(t, &used);
      EXPECT_EQ(used, t.size()) << l[i];
      return v;
    };
    const int n = std::stoi(w[0]), op = std::stoi(w[6]);
    const double x = number(w[3]), y = number(w[4]), z = number(w[5]);
    EXPECT_TRUE(n == 1 || n == 2) << l[i];
    EXPECT_GE(op, 1) << l[i];
    for (double v : {x, y, z}) EXPECT_LE(std::fabs(v), 6.0 * 4 + 1e-9) << l[i];
    if (l[i].find("X-2 ; Y-2 ; Z-2") != std::string::npos && n == 1) {
      far = true;
      EXPECT_NEAR(x, -11.4, 0.006);
      EXPECT_NEAR(y, -10.8, 0.006);
      EXPECT_NEAR(z, -10.2, 0.006);
    }
  }
  EXPECT_GT(rows, 100);
  EXPECT_TRUE(far);
}

// A 16 A box margin takes the copies of the crystal's sphere past the
// thousandth: their numbers are written whole, not as asterisks.
TEST(ContributingAtoms, CopyNumbersPastNineHundredNinetyNineAreWritten) {
  const std::vector<std::string> l = contributing_rows("16.0");
  std::set<int> ops;
  for (size_t i = 0; i < l.size(); ++i) {
    std::istringstream in(l[i]);
    std::vector<std::string> w;
    for (std::string t; w.size() < 7 && in >> t;) w.push_back(t);
    ASSERT_EQ(w.size(), 7u) << l[i];
    ASSERT_EQ(w[6].find_first_not_of("0123456789"), std::string::npos) << l[i];
    ops.insert(std::stoi(w[6]));
  }
  ASSERT_FALSE(ops.empty());
  EXPECT_GT(*ops.rbegin(), 999);
  // Numbered one after the other: none lost to the field.
  EXPECT_EQ(static_cast<int>(ops.size()), *ops.rbegin() - *ops.begin() + 1);
}

TEST(ProgressLines, FirstPlanesSquaresAndTheLast) {
  struct Case {
    bool batch;
    int plane, planes;
    const char* line;  // "" when nothing is written
  };
  const Case cases[] = {{true, 0, 40, " computing plane     0 /   40"},
                        {true, 2, 40, " computing plane     2 /   40"},
                        {true, 3, 40, ""},
                        {true, 36, 40, " computing plane    36 /   40"},
                        {true, 39, 40, ""},
                        {true, 40, 40, " computing plane    40 /   40"},
                        {false, 10000, 99999, " computing plane 10000 /99999"},
                        {false, 9999, 99999, ""}};
  for (const Case& c : cases) {
    Session s(c.batch);
    print_plan(s.st(), c.plane, c.planes);
    // Batch runs report on the listing, interactive runs on the console.
    const std::string out = c.batch ? s.listing() : s.console();
    EXPECT_EQ(out, *c.line ? std::string(c.line) + "\n" : "") << c.plane << " of " << c.planes;
    if (c.batch) {
      EXPECT_EQ(s.console(), "");
    }
  }
}

TEST(SaveQuestion, DefaultIsNoAboveAMillionPoints) {
  // The constant integrand at order 1 costs next to nothing: the question
  // and the storage are what the test sees.
  for (const int nx : {100, 101}) {
    Commands k;
    const std::string n = std::to_string(nx) + " 100 100";
    ASSERT_EQ(k.run("INTE", "DEN\nUNI\n+ATOM\nO1 1\nEND\n55501\nO1\n3.0\n\n\n" + n + "\n\n\n\n"), "") << nx;
    const GridModule& g = k.s.st().gridmodule;
    ASSERT_EQ(g.nnx * g.nny * g.nnz, nx * 10000);
    if (nx == 100) {
      // Exactly a million points still keeps the grid and writes it.
      EXPECT_EQ(g.gridvalue.size(), 1000000u);
      EXPECT_TRUE(k.s.dir().exists("gridmap.xplor"));
    } else {
      EXPECT_EQ(g.gridvalue.size(), 1u);
      EXPECT_FALSE(k.s.dir().exists("gridmap.xplor"));
    }
  }
}

// The potential integrated on a team: the grid points and cells (Z5, O7
// and N7 over the crystal of AUTO, the last two with the grid saved), the
// cells of density basins (ZC) and the labels and cells of the potential's
// own basins (ZV) go to several threads, and the listing's numbers and the
// saved grid are those of one thread.
TEST(PotentialIntegration, SameNumbersOnOneOrManyThreads) {
  struct Case {
    const char *type, *dialogue, *from, *to;
  };
  const Case cases[] = {
      {"Z5", "AUTO\nZ5\n3.0\n\n\n9 9 9\n\nN\n", " Calculation at order 1", " done integration at"},
      {"O7", "AUTO\nO7\n3.0\n\n\n9 9 9\n\nY\n", "mean & rms value", " done integration at"},
      {"N7", "AUTO\nN7\n3.0\n\n\n9 9 9\n\nY\n", "Mean & Rms value", " done integration at"},
      {"ZC", "55501\nZC\n+ATOM\nN1 1\nEND\n3.0\n\n1.5 1.5 1.5 7.5 7.5 7.5\n11 11 11\n\nN\n", " Integration at order 1",
       " done integration at"},
      {"ZV", "55501\nZV\n+ATOM\nN1 1\nEND\n3.0\n\n1.5 1.5 1.5 7.5 7.5 7.5\n11 11 11\n\nN\n", " Integration at order 1",
       " done integration at"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    std::string listing[2];
    std::vector<double> grid[2];
    size_t callers[2] = {0, 0};
    const int threads[2] = {1, 4};
    for (int t = 0; t < 2; ++t) {
      PotentialRun p;
      p.s.st().integration.threads = threads[t];
      // Which threads evaluate the shared potential.
      PotentialThreads ids(p.s.st().integration.potential, threads[t] > 1);
      ASSERT_EQ(p.run("INTE", std::string("POT\nTOT\n+ALL\nEND\n") + c.dialogue), "");
      const std::string l = p.s.listing();
      const size_t a = l.find(c.from), b = l.find(c.to);
      ASSERT_TRUE(a != std::string::npos && b != std::string::npos && b > a) << l;
      listing[t] = l.substr(a, b - a);
      grid[t] = p.s.st().gridmodule.gridvalue;
      callers[t] = ids.count();
    }
    EXPECT_EQ(callers[0], 1u);
    EXPECT_GT(callers[1], 1u);
    EXPECT_EQ(listing[1], listing[0]);
    EXPECT_EQ(grid[1], grid[0]);
  }
}

}  // namespace
}  // namespace vzerna::vztest
