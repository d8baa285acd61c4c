// The CONS switches as the command sets them, and POINTS relations applied
// by FILE CONS to the urea model through the built Zerna: offsets of thirds,
// the component a Uij relation sets whichever side it is written on, the
// constant forms, unknown words, and constraint kinds this build does not
// apply reported instead of dropped; the hydrogen rules of the generators
// for a hydrogen shared by two atoms; the kappa-set numbers of the merge
// log from 100 sets on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "commands/dispatcher.h"
#include "constraints/cons_command.h"
#include "test_support.h"

namespace zerna {
namespace {

using testsupport::RunResult;
using testsupport::StateDir;
using testsupport::TempDir;
namespace fs = std::filesystem;

TEST(ConstraintsCommand, SwitchesWithoutParameterFile) {
  StateDir s("cons_switch");
  ZernaState& st = s.st();
  const ConstraintSwitches& c = st.constraint;
  constrainappl(st, "CONS NO DIST");
  EXPECT_EQ(c.dist_switch, 0);
  constrainappl(st, "cons no angl");
  EXPECT_EQ(c.angl_switch, 0);
  // NO turns the linearity and mean-displacement kinds off.
  constrainappl(st, "CONS NO LINR");
  EXPECT_EQ(c.linr_switch, 0);
  constrainappl(st, "CONS NO MIDU");
  EXPECT_EQ(c.midu_switch, 0);
  constrainappl(st, "CONS PLAN HYD");
  EXPECT_EQ(c.plan_h_switch, 1);
  EXPECT_EQ(c.plan_switch, 0);
  constrainappl(st, "CONS NO PLAN NOH");
  EXPECT_EQ(c.plan_switch, -1);
  EXPECT_EQ(c.plan_h_switch, 1);
  constrainappl(st, "CONS NO EQUI NOH");
  EXPECT_EQ(c.conp_switch, 0);
  EXPECT_EQ(c.conp_h_switch, 1);
  // SYMP before a parameter file changes nothing.
  constrainappl(st, "CONS NO SYMP");
  constrainappl(st, "CONS SYMP");
  EXPECT_EQ(c.symplm_switch, 0);
  EXPECT_NE(s.listing().find("DO NOT APPLY Distance CONSTRAINts"), std::string::npos);
}

// The same words as a command file gives them to Zerna.
TEST(ConstraintsCommand, SwitchesFromACommandFile) {
  TempDir d;
  d.write("zerna.inp", "CONS NO DIST\ncons no linr\nEXIT\n");
  const RunResult r = testsupport::run_zerna(d, "zerna.inp");
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_NE(d.slurp("zerna.out").find("DO NOT APPLY Distance CONSTRAINts"), std::string::npos);
}

// Atom N of the urea model after FILE CONS with the given POINTS lines.
std::vector<double> atom_n(const std::string& cons, std::string* log = nullptr, std::string* lst = nullptr) {
  TempDir d;
  d.write("u_01.par", testsupport::test_data_text("urea.par"));
  d.write("CONSTRAIN.txt", cons);
  d.write("zerna.inp", "FILE PARA u_01.par\nFILE CONS CONSTRAIN.txt\nWRIT PARA out.par\nEXIT\n");
  const RunResult r = testsupport::run_zerna(d, "zerna.inp");
  EXPECT_EQ(r.status, 0) << r.console;
  if (log) *log = d.slurp("CONSTRAIN.log");
  if (lst) *lst = d.slurp("zerna.out");
  std::istringstream in(d.slurp("out.par"));
  std::vector<double> v;
  for (std::string l; std::getline(in, l);) {
    std::istringstream w(l);
    std::string t, num;
    if (!(w >> t >> num) || t != "ATOM" || num != "2") continue;
    for (int k = 0; k < 3; ++k) w >> t;
    double x;
    for (int k = 0; k < 3 && w >> x; ++k) v.push_back(x);
    std::getline(in, l);
    std::getline(in, l);
    std::istringstream u(l.substr(4));
    while (u >> x) v.push_back(x);
  }
  return v;  // x y z U11 U22 U33 U12 U13 U23
}

TEST(ConstraintsCommand, PointsRelationsAtFileCons) {
  struct Case {
    const char* word;
    int slot;     // 0..8: x y z U11 .. U23
    double want;  // from the model's other values
  };
  const double x = 0.144650, u11 = 0.03012;
  for (const Case& c : {Case{"Y=X+0.333", 1, x + 1.0 / 3.0}, Case{"Y=X-0.333", 1, x - 0.333}, Case{"Z=0.25", 2, 0.25},
                        Case{"U11=U33", 5, u11}, Case{"U33=U11", 5, u11}, Case{"U12=U11", 6, 0.0},
                        Case{"U12=U11:2", 6, u11 / 2}, Case{"U23=-U12", 8, 0.01590}}) {
    SCOPED_TRACE(c.word);
    const std::vector<double> v = atom_n(std::string("POINTS ") + c.word + " N 1\n");
    ASSERT_EQ(v.size(), 9u);
    EXPECT_NEAR(v[static_cast<size_t>(c.slot)], c.want, 2e-5);
  }
  std::string log, lst;
  const std::vector<double> v = atom_n("POINTS U11=0 N 1\nPOINTS Y=X+0.5 N\nCONDIS N 1 H1 1 1.03\n", &log, &lst);
  EXPECT_NEAR(v[3], u11, 1e-6);
  EXPECT_NE(log.find("POINT SYMMETRY unknown"), std::string::npos);
  EXPECT_NE(log.find("POINT Symmetry Constraint: expecting 4 words"), std::string::npos);
  // Distance lines are applied in the same pass, not reported as foreign.
  EXPECT_EQ(lst.find("CONDIS constraints are not applied"), std::string::npos);
}

// A state assigned from a prepared one (the fuzz frames reuse theirs so)
// applies a constraints file as a fresh copy of the prepared one does,
// whatever it ran before; it keeps its own listing, and the prepared state
// stays as it was.
TEST(ConstraintsCommand, AssignedStateAppliesAFileAsAFreshCopyDoes) {
  StateDir s("cons_assign");
  ZernaState& prepared = s.st();
  s.write("model.par", testsupport::slurp_file(fs::path(ZERNA_SOURCE_DIR) / "examples/first-run/alanine_01.par"));
  s.write("a.cons", "CONDIS N1 1 H1 1 1.2\nCONANG AXHHH 1 N1 C1 H2 H1 H3\n");
  s.write("b.cons", "CONDIS C1 1 H4 1 0.9\nPOINTS Z=0.25 N1 1\n");
  command(prepared, "FILE PARA model.par");
  const std::vector<AtomRec> before = prepared.params.ATOME;

  ZernaState reused;
  reused.io.listing.open(s.path("reused.out"));
  reused = prepared;
  command(reused, "FILE CONS a.cons");
  reused = prepared;
  EXPECT_TRUE(reused.io.listing.is_open());

  // The file less its first line, which holds the time it was written.
  auto apply_b = [&s](ZernaState& st) {
    command(st, "FILE CONS b.cons");
    const std::string text = s.temp().slurp(fs::path(st.filenames.PARNEXT).filename().string());
    return text.substr(text.find('\n') + 1);
  };
  ZernaState fresh(prepared);
  const std::string by_fresh = apply_b(fresh), by_reused = apply_b(reused);
  EXPECT_FALSE(by_fresh.empty());
  EXPECT_EQ(by_reused, by_fresh);
  ASSERT_EQ(reused.params.ATOME.size(), fresh.params.ATOME.size());
  for (size_t a = 0; a < fresh.params.ATOME.size(); ++a) EXPECT_EQ(reused.params.ATOME[a].XYZ, fresh.params.ATOME[a].XYZ);
  for (size_t a = 0; a < before.size(); ++a) EXPECT_EQ(prepared.params.ATOME[a].XYZ, before[a].XYZ);
}


// Hydrogen bis(formate), [HCOO-H-OOCH]-: H5 between O1 and O6 in a box
// (1.163 and 1.282 A, bonded to the nearer only), and H5 on the inversion
// centre of P-1 between O1 and its image (1.220 A each). The generators
// give it no rule of a free O-H bond (no CONDIS, DISTAN or CONANG through
// it) and one riding displacement, on O1, and say so in the listing and in
// the files; the C-H hydrogens get their rules as always. So too with the
// whole anion in disorder part a and, 0.60 A from H4a, an oxygen of part b:
// an alternative site, not a second atom of H4a.
TEST(ConstraintsCommand, SharedHydrogenGetsOneRuleOrNone) {
  struct Atom {
    const char *name, *el;
    double x, y, z;
    int mult;
  };
  const struct {
    const char* name;
    const char* head;
    std::vector<Atom> atoms;
    const char* said;
    std::vector<std::pair<const char*, const char*>> ch;  // the C-H hydrogens and their carbons
    std::string part = "";                                // letter of the anion's part, occupancy 0.6
    std::vector<Atom> other = {};                         // atoms of part b, occupancy 0.4
  } cases[] = {
      {"box", "CELL 20.0 20.0 20.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X, Y, Z\n",
       {{"O1", "O", 0.400000, 0.450000, 0.5, 1}, {"C2", "C", 0.373164, 0.507551, 0.5, 1}, {"O3", "O", 0.311927, 0.517249, 0.5, 1},
        {"H4", "H", 0.405963, 0.551076, 0.5, 1}, {"H5", "H", 0.458000, 0.454000, 0.5, 1}, {"O6", "O", 0.522000, 0.450000, 0.5, 1},
        {"C7", "C", 0.548836, 0.507551, 0.5, 1}, {"O8", "O", 0.610073, 0.517249, 0.5, 1}, {"H9", "H", 0.516037, 0.551076, 0.5, 1}},
       "H5 1 is bonded to O1 1 at 1.163 A and close to O6 1 at 1.282 A",
       {{"H4", "C2"}, {"H9", "C7"}}},
      {"inversion centre", "CELL 10.0 10.0 10.0 90.0 90.0 90.0 0.71073\nSYMM 1 P CENTRO\n X, Y, Z\n",
       {{"O1", "O", 0.622000, 0.500000, 0.5, 1}, {"C2", "C", 0.675673, 0.615101, 0.5, 1}, {"O3", "O", 0.798146, 0.634499, 0.5, 1},
        {"H4", "H", 0.610075, 0.702152, 0.5, 1}, {"H5", "H", 0.5, 0.5, 0.5, 2}},
       "H5 1 is bonded to O1 1 at 1.220 A and close to O1 1 (66651) at 1.220 A",
       {{"H4", "C2"}}},
      {"one disorder part", "CELL 20.0 20.0 20.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X, Y, Z\n",
       {{"O1", "O", 0.400000, 0.450000, 0.5, 1}, {"C2", "C", 0.373164, 0.507551, 0.5, 1}, {"O3", "O", 0.311927, 0.517249, 0.5, 1},
        {"H4", "H", 0.405963, 0.551076, 0.5, 1}, {"H5", "H", 0.458000, 0.454000, 0.5, 1}, {"O6", "O", 0.522000, 0.450000, 0.5, 1},
        {"C7", "C", 0.548836, 0.507551, 0.5, 1}, {"O8", "O", 0.610073, 0.517249, 0.5, 1}, {"H9", "H", 0.516037, 0.551076, 0.5, 1}},
       "H5a 1 is bonded to O1a 1 at 1.163 A and close to O6a 1 at 1.282 A",
       {{"H4a", "C2a"}, {"H9a", "C7a"}},
       "a",
       {{"O3b", "O", 0.405963, 0.581076, 0.5, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    const std::string o1 = "O1" + c.part, c2 = "C2" + c.part, o3 = "O3" + c.part;
    std::string par = std::string(c.head) + "SCALE 1 1.0\nFMULT 1.0\nKAPPA 1\n 1.0 1.0\nATOMS " +
                      std::to_string(c.atoms.size() + c.other.size()) + "\n";
    int n = 0;
    auto add = [&](const Atom& a, const std::string& name, const char* occ) {
      par += "ATOM " + std::to_string(++n) + " " + name + " MOL 1 " + std::to_string(a.x) + " " + std::to_string(a.y) + " " +
             std::to_string(a.z) + " " + occ + " " + std::to_string(a.mult) + " " + a.el + "\nZX " +
             (name == o1 ? c2 + " " + o3 : o1 + " " + c2) + " MON K1\nUISO 0.02\n" +
             (a.el[0] == 'H' ? "1.0" : a.el[0] == 'C' ? "4.0" : "6.0") + " 0.0\n";
    };
    for (const Atom& a : c.atoms) add(a, a.name + c.part, c.part.empty() ? "1.0" : "0.6");
    for (const Atom& a : c.other) add(a, a.name, "0.4");
    d.write("f_01.par", par + "STOP\n");
    d.write("zerna.inp", "FILE PARA f_01.par\nFILE CONS CONSTRAIN.txt\nPREP CONS DIST\nPREP CONS URAT\nPREP CONS ANGL\n"
                         "FILE REST RESTRAIN.txt\nPREP REST DIST\nEXIT\n");
    const RunResult r = testsupport::run_zerna(d, "zerna.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string cons = d.slurp("CONSTRAIN.txt"), rest = d.slurp("RESTRAIN.txt"), lst = d.slurp("zerna.out");
    auto rules = [](const std::string& text, const std::string& key, const std::string& atom) {
      std::vector<std::string> out;
      std::istringstream in(text);
      for (std::string l; std::getline(in, l);) {
        std::istringstream w(l);
        std::vector<std::string> words;
        for (std::string x; w >> x;) words.push_back(x);
        if (!words.empty() && words[0] == key && std::find(words.begin(), words.end(), atom) != words.end()) out.push_back(l);
      }
      return out;
    };
    const std::string h5 = "H5" + c.part;
    EXPECT_TRUE(rules(cons, "CONDIS", h5).empty()) << cons;
    EXPECT_TRUE(rules(rest, "DISTAN", h5).empty()) << rest;
    EXPECT_TRUE(rules(cons, "CONANG", h5).empty()) << cons;
    const std::vector<std::string> ura = rules(cons, "CONURA", h5);
    ASSERT_EQ(ura.size(), 1u) << cons;
    EXPECT_EQ(ura[0].find("CONURA   " + o1 + " "), 0u) << ura[0];
    for (const auto& [h, x] : c.ch) {
      SCOPED_TRACE(h);
      EXPECT_EQ(rules(cons, "CONDIS", h).size(), 1u) << cons;
      const std::vector<std::string> own = rules(cons, "CONURA", h);
      ASSERT_EQ(own.size(), 1u) << cons;
      EXPECT_EQ(own[0].find("CONURA   " + std::string(x) + " "), 0u) << own[0];
      EXPECT_EQ(rules(cons, "CONANG", h).size(), 1u) << cons;
      EXPECT_EQ(rules(rest, "DISTAN", h).size(), 1u) << rest;
      EXPECT_EQ(lst.find(std::string(h) + " 1 is "), std::string::npos) << lst;
    }
    const std::string said = std::string(c.said) + ", a hydrogen shared by two atoms: ";
    for (const std::string& what : std::vector<std::string>{"no CONDIS line", "one CONURA line, on the nearer " + o1,
                                                            "no CONANG line for its carrier", "no DISTAN line"})
      EXPECT_NE(lst.find("Notice: " + said + what), std::string::npos) << said << what;
    EXPECT_NE(cons.find("! " + said + "no CONDIS line"), std::string::npos) << cons;
    EXPECT_NE(rest.find("! " + said + "no DISTAN line"), std::string::npos) << rest;

    // The same command file again in the same folder: each generator opens
    // a new block, but what the first blocks said is not said twice.
    const RunResult again = testsupport::run_zerna(d, "zerna.inp");
    ASSERT_EQ(again.status, 0) << again.console;
    const std::string cons2 = d.slurp("CONSTRAIN.txt"), rest2 = d.slurp("RESTRAIN.txt");
    for (const std::string& what : {std::string("no CONDIS line"), "one CONURA line, on the nearer " + o1,
                                    std::string("no CONANG line for its carrier")})
      EXPECT_EQ(testsupport::count_of(cons2, "! " + said + what), 1) << cons2;
    EXPECT_EQ(testsupport::count_of(rest2, "! " + said + "no DISTAN line"), 1) << rest2;
    EXPECT_EQ(rules(cons2, "CONURA", h5), ura) << cons2;
  }
}


// The constraints log names the merged kappa sets; from 100 sets on (an
// imported model has one per atom) their numbers widen instead of turning
// into asterisks.
TEST(ConstraintsCommand, KappaMergeLogKeepsSetNumbersPast99) {
  const struct {
    int atoms;
    const char* said;
  } cases[] = {
      {3, "CONSTRAIN KAP # 1  <--  KAP # 3  FOR ATOMS: C1 MOL    1 & C3 MOL    1"},
      {101, "CONSTRAIN KAP # 1  <--  KAP #101  FOR ATOMS: C1 MOL    1 & C101 MOL    1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.atoms);
    TempDir d;
    std::string par = "CELL 40.0 40.0 40.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X, Y, Z\nSCALE 1 1.0\nFMULT 1.0\nKAPPA " +
                      std::to_string(c.atoms) + "\n";
    for (int i = 0; i < c.atoms; ++i) par += " 1.0 1.0\n";
    par += "ATOMS " + std::to_string(c.atoms) + "\n";
    for (int i = 1; i <= c.atoms; ++i)
      par += "ATOM " + std::to_string(i) + " C" + std::to_string(i) + " MOL 1 " + std::to_string(0.01 * (i % 10) + 0.05) + " " +
             std::to_string(0.01 * (i / 10 % 10) + 0.05) + " " + std::to_string(0.1 * (i / 100) + 0.05) + " 1.0 1 C\nZX C1 C2 MON K" +
             std::to_string(i) + "\nUISO 0.02\n4.0 0.0\n";
    d.write("f_01.par", par + "STOP\n");
    d.write("CONSTRAIN", "CONKAP C1 1 C" + std::to_string(c.atoms) + " 1\n");
    d.write("zerna.inp", "FILE PARA f_01.par\nFILE CONS CONSTRAIN\nCONS KAP\nEXIT\n");
    const RunResult r = testsupport::run_zerna(d, "zerna.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string log = d.slurp("CONSTRAIN.log");
    EXPECT_NE(log.find(c.said), std::string::npos) << log;
    EXPECT_EQ(log.find("KAP #*"), std::string::npos) << log;
  }
}


// A constraint line whose atom is not in the model (misspelt name, wrong
// residue, no residue number) is skipped; the run goes on, but the listing
// and the console say which line, once however many passes read it, and the
// model is the one the run makes without the line. The same line spelt
// right gives no such warning.
struct MisspeltRun {
  RunResult r;
  std::string listing, atoms, log;
};

MisspeltRun run_with_line(const std::string& line) {
  TempDir d;
  // Hydrogen atoms isotropic: H1's tensor is not positive definite.
  std::string par = testsupport::test_data_text("urea.par");
  for (const char* u : {"UANI 0.08600 0.08600 0.00100 -0.04000 0.02400 0.02400",
                        "UANI 0.02100 0.02100 0.08100 -0.00900 0.01400 0.01400"}) {
    const size_t at = par.find(u);
    if (at != std::string::npos) par.replace(at, std::string(u).size(), "UISO 0.04000");
  }
  d.write("u_01.par", par);
  d.write("urea.hkl", testsupport::slurp_file(std::string(ZERNA_SOURCE_DATA) + "/diffraction/urea/urea.hkl"));
  d.write("CONSTRAIN.txt", line + "\nSTOP\n");
  // Every reading pass: the declaration, the CONS kinds, the fixing kinds
  // of SELE and two cycles.
  d.write("zerna.inp",
          "FILE PARA u_01.par\nFILE CONS CONSTRAIN.txt\nHKLI I FORMAT (3I4,2F8.2)\nFILE DATA urea.hkl\n"
          "CONS DIST\nCONS ANGL\nCONS URAT\nCONS LINR\nCONS MIDU\nCONS PLAN\n"
          "SELE SCA XYZ UIJ PVAL PLM KAP\nSELE SCA\nREFI LS 2\nWRIT PARA out.par\nEXIT\n");
  MisspeltRun m;
  m.r = testsupport::run_zerna(d, "zerna.inp");
  m.listing = d.slurp("zerna.out");
  m.log = d.slurp("CONSTRAIN.log");
  const std::string out = d.slurp("out.par");
  const size_t first = out.find("\nATOM ");
  m.atoms = first == std::string::npos ? std::string() : out.substr(first);
  return m;
}

// A group over two parts (0.6/0.4) beside an ordered atom, in P 1.
const char* kTwoParts = R"(! two parts
CELL 6.0 7.0 8.0 90.0 95.0 90.0 0.71073
SYMM 1 P
 X, Y, Z
SCALE 1 1.0
FMULT 1.0
BOVER 0.0 ISO
DUMMY 0
KAPPA 1
 1.00 1.00
ATOMS 5
ATOM 1 C0 MOL 1 0.100000 0.200000 0.300000 1.0 1 C
ZX C1Aa C1Bb MON K1
UISO 0.02
4.0 0.0
ATOM 2 C1Aa MOL 1 0.300000 0.200000 0.300000 0.6 1 C
ZX C0 C2Aa MON K1
UISO 0.02
4.0 0.0
ATOM 3 C2Aa MOL 1 0.400000 0.300000 0.300000 0.6 1 C
ZX C1Aa C0 MON K1
UISO 0.02
4.0 0.0
ATOM 4 C1Bb MOL 1 0.300000 0.250000 0.400000 0.4 1 C
ZX C0 C2Bb MON K1
UISO 0.02
4.0 0.0
ATOM 5 C2Bb MOL 1 0.400000 0.350000 0.450000 0.4 1 C
ZX C1Bb C0 MON K1
UISO 0.02
4.0 0.0
STOP
)";

// Each CONS word applies its own kind: the occupancy lines PREP CONS OCC
// writes act from CONS OCC or FILE CONS on, and the four occupancies of the
// parts are then one variable. A bare CONS applies nothing and says so; a
// selection that refines the occupancies of unapplied lines apart (four
// variables instead of one) names their atoms.
TEST(ConstraintsCommand, OccupancyLinesActFromTheirOwnWord) {
  const char* kBare = "CONS : no constraint kind named, nothing applied";
  const char* kApart = "occupancies refined as free variables that CONOCC/SUMOCC lines tie, of atoms: C1Aa C2Aa C1Bb C2Bb";
  struct Case {
    const char* commands;  // after FILE PARA
    bool bare, apart;
    int occ_variables;
  };
  const Case cases[] = {
      {"FILE CONS c.txt\nPREP CONS OCC\nCONS\nSELE OCC\n", true, true, 4},
      {"FILE CONS c.txt\nPREP CONS OCC\nCONS URAT\nSELE OCC\n", false, true, 4},
      {"FILE CONS c.txt\nPREP CONS OCC\nCONS OCC\nSELE OCC\n", false, false, 1},
      {"FILE CONS c.txt\nPREP CONS OCC\nFILE CONS c.txt\nSELE OCC\n", false, false, 1},
      {"FILE CONS c.txt\nPREP CONS OCC\nSELE UIJ\n", false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commands);
    TempDir d;
    d.write("m.par", kTwoParts);
    d.write("zerna.inp", std::string("FILE PARA m.par\n") + c.commands + "EXIT\n");
    const RunResult r = testsupport::run_zerna(d, "zerna.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string lst = d.slurp("zerna.out");
    for (const std::string* text : {&r.console, &lst}) {
      EXPECT_EQ(text->find(kBare) != std::string::npos, c.bare) << *text;
      EXPECT_EQ(text->find(kApart) != std::string::npos, c.apart) << *text;
    }
    const size_t at = lst.find("   SCA   XYZ   OCC   UIJ ");
    ASSERT_NE(at, std::string::npos) << lst;
    std::istringstream counts(lst.substr(lst.find('\n', at) + 1));
    int sca = -1, xyz = -1, occ = -1;
    counts >> sca >> xyz >> occ;
    EXPECT_EQ(occ, c.occ_variables) << lst.substr(at, 200);
  }
}

// The count of listing warnings in the end-of-run summary on the console.
int listing_warnings(const std::string& console) {
  const size_t p = console.find(" Check for ");
  return p == std::string::npos ? 0 : std::atoi(console.c_str() + p + 11);
}

TEST(ConstraintsCommand, LineWithAnAtomNotInTheModelIsTold) {
  const char* kTold = "CONSTRAINT LINE WITH AN ATOM NOT IN THE MODEL";
  const MisspeltRun base = run_with_line("! nothing");
  ASSERT_EQ(base.r.status, 0) << base.r.console;
  ASSERT_FALSE(base.atoms.empty());
  EXPECT_EQ(base.listing.find(kTold), std::string::npos);
  struct Case {
    const char* wrong;
    const char* right;
  };
  const Case cases[] = {
      {"SYMPLM mx Nx 1", "SYMPLM mx N 1"},
      {"SYMPLM mx N", "SYMPLM mx URE N"},
      {"SYMANH mx I3", "SYMANH 1 N 1"},
      {"CONVAL H1 2 H2 2", "CONVAL H1 1 H2 1"},
      {"CONPLM Hx 1 Hy 1", "CONPLM H1 1 H2 1"},
      {"AVEVAL Hx 1 Hy 1", "AVEVAL H1 1 H2 1"},
      {"OPPVAL Nx 1 H1 1", "OPPVAL N 1 H1 1"},
      {"FIXVAL Nx 1", "FIXVAL N 1"},
      {"FIXPLM Nx 1", "FIXPLM N 1"},
      {"FIXKAP Nx 1", "FIXKAP N 1"},
      {"FIXUIJ Nx 1", "FIXUIJ N 1"},
      {"CONOCC Hx 1 Hy 1", "CONOCC H1 1 H2 1"},
      {"SUMOCC Hx 1 Hy 1", "SUMOCC H1 1 H2 1"},
      {"CONDIS N 1 Hx 1 1.0", "CONDIS N 1 H1 1 1.0"},
      {"CONURA N 1 Hx 1 1.2", "CONURA N 1 H1 1 1.2"},
      {"CONPLA 4 O 1 C 1 N 1 Hx 1", "CONPLA 4 O 1 C 1 N 1 H1 1"},
      {"COLINR O 1 C 1 Hx 1", "COLINR O 1 C 1 H1 1"},
      {"MIDUIJ O 1 C 1 Hx 1", "MIDUIJ O 1 C 1 H1 1"},
      {"CONANG AXH N 1 C 1 Hx 1 1.0", "CONANG AXH N 1 C 1 H1 1 1.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wrong);
    const MisspeltRun bad = run_with_line(c.wrong);
    EXPECT_EQ(bad.r.status, 0) << bad.r.console;
    // Told once, with the line, though the file is read by many passes.
    EXPECT_EQ(testsupport::count_of(bad.listing, kTold), 1);
    EXPECT_NE(bad.listing.find(std::string(kTold) + " (misspelt name or residue?), not applied:\n" + c.wrong),
              std::string::npos);
    EXPECT_NE(bad.r.console.find(kTold), std::string::npos) << bad.r.console;
    EXPECT_EQ(listing_warnings(bad.r.console), listing_warnings(base.r.console) + 1);
    EXPECT_EQ(bad.atoms, base.atoms);
    const MisspeltRun good = run_with_line(c.right);
    EXPECT_EQ(good.r.status, 0) << good.r.console;
    EXPECT_EQ(good.listing.find(kTold), std::string::npos) << c.right;
  }
}

// A line whose keyword no constraint kind reads (a misspelt keyword) is told
// once, with the line, however many passes read the file; comments and blank
// lines are not, nor the lines spelt right beside it.
TEST(ConstraintsCommand, LineWithAnUnknownKeywordIsTold) {
  const char* kTold = "CONSTRAINT LINE WITH AN UNKNOWN KEYWORD (misspelt?), not applied:";
  const MisspeltRun base = run_with_line("! a comment\n\nCONVAL H1 1 H2 1");
  ASSERT_EQ(base.r.status, 0) << base.r.console;
  EXPECT_EQ(base.listing.find(kTold), std::string::npos) << base.listing;
  const MisspeltRun bad = run_with_line("CONVLA H1 1 H2 1\n! a comment\n\nCONVAL H1 1 H2 1\nconvxl H1 1 H2 1");
  ASSERT_EQ(bad.r.status, 0) << bad.r.console;
  EXPECT_EQ(testsupport::count_of(bad.listing, kTold), 2) << bad.listing;
  EXPECT_NE(bad.listing.find(std::string(kTold) + "\nCONVLA H1 1 H2 1"), std::string::npos) << bad.listing;
  EXPECT_NE(bad.listing.find(std::string(kTold) + "\nconvxl H1 1 H2 1"), std::string::npos) << bad.listing;
  EXPECT_NE(bad.r.console.find(kTold), std::string::npos) << bad.r.console;
  EXPECT_EQ(testsupport::count_of(bad.log, "unknown keyword CONVLA"), 1) << bad.log;
  EXPECT_EQ(listing_warnings(bad.r.console), listing_warnings(base.r.console) + 2);
  EXPECT_EQ(bad.atoms, base.atoms);
}

// A line that names some atoms of the model and some not keeps acting on
// those found, as the line without the others does, and is told once,
// naming what was not found; a tie left with one atom acts on nothing and
// is told so. The kinds with a warning of their own in the constraints log
// give it once too, and the log lists as tied only what was.
TEST(ConstraintsCommand, LineWithSomeAtomsNotInTheModelIsTold) {
  const char* kActs = "CONSTRAINT LINE WITH AN ATOM NOT IN THE MODEL (misspelt name or residue?), acts without ";
  const char* kNone = "CONSTRAINT LINE WITH AN ATOM NOT IN THE MODEL (misspelt name or residue?), not applied (without ";
  struct Case {
    const char* line;
    const char* missing;
    const char* same_as;     // the line without the atoms not found
    const char* log_once;    // the kind's own message in the constraints log
    bool nothing_left = false;  // a tie with one atom left
  };
  const Case cases[] = {
      {"SYMPLM mx N 1 Hx 1", "Hx 1", "SYMPLM mx N 1", nullptr},
      {"SYMPLM mx URE N Hx", "URE Hx", "SYMPLM mx URE N", nullptr},
      {"CONVAL H1 1 Hx 1 H2 1", "Hx 1", "CONVAL H1 1 H2 1", nullptr},
      {"CONVAL 1 H1 H2 Hx", "Hx 1", "CONVAL 1 H1 H2", nullptr},
      {"CONVAL URE H1 URE H2 URE Hx", "URE Hx", "CONVAL URE H1 URE H2", nullptr},
      {"CONVAL ALL H1 H2 Hx", "ALL Hx", "CONVAL ALL H1 H2", nullptr},
      {"CONPLM H1 1 H2 1 Hx 1", "Hx 1", "CONPLM H1 1 H2 1", nullptr},
      {"CONOCC H1 1 Hx 1", "Hx 1", "! nothing", nullptr, true},
      {"CONVAL H1 1 Hx 1", "Hx 1", "! nothing", nullptr, true},
      {"CONPLM URE H1 URE Hx", "URE Hx", "! nothing", nullptr, true},
      {"CONKAP H1 1 Hx 1", "Hx 1", "! nothing", " an ATOM was NOT FOUND in the MOLECULAR STRUCTURE !", true},
      {"FIXVAL N 1 Hx 1", "Hx 1", "FIXVAL N 1", nullptr},
      {"FIXVAL N 1 Hx 1 3.0", "Hx 1", "FIXVAL N 1 3.0", nullptr},
      {"FIXPLM N 1 Hx 1", "Hx 1", "FIXPLM N 1", nullptr},
      {"FIXKAP Hx 1 N 1", "Hx 1", "FIXKAP N 1", nullptr},
      {"POINTS X=0 N 1 Hx 1", "Hx 1", "POINTS X=0 N 1", nullptr},
      {"CONKAP H1 1 Hx 1 H2 1", "Hx 1", "CONKAP H1 1 H2 1", " an ATOM was NOT FOUND in the MOLECULAR STRUCTURE !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const MisspeltRun bad = run_with_line(c.line);
    const MisspeltRun same = run_with_line(c.same_as);
    ASSERT_EQ(bad.r.status, 0) << bad.r.console;
    ASSERT_EQ(same.r.status, 0) << same.r.console;
    EXPECT_EQ(testsupport::count_of(bad.listing, "CONSTRAINT LINE WITH AN ATOM NOT IN THE MODEL"), 1);
    const std::string told = c.nothing_left ? kNone + std::string(c.missing) + " one atom is left, nothing to tie):"
                                            : kActs + std::string(c.missing) + ":";
    EXPECT_NE(bad.listing.find(told + "\n" + c.line), std::string::npos) << bad.listing;
    EXPECT_NE(bad.r.console.find(told.substr(0, told.find(" one atom"))), std::string::npos) << bad.r.console;
    EXPECT_EQ(bad.listing.find(c.nothing_left ? "acts without" : "not applied"), std::string::npos) << bad.listing;
    EXPECT_EQ(listing_warnings(bad.r.console), listing_warnings(same.r.console) + 1);
    EXPECT_EQ(same.listing.find("NOT IN THE MODEL"), std::string::npos) << same.listing;
    EXPECT_EQ(bad.atoms, same.atoms);
    // The constraints log tells what was tied: what the line without the
    // missing atoms ties, nothing more.
    EXPECT_EQ(testsupport::count_of(bad.log, "Constraining "), testsupport::count_of(same.log, "Constraining ")) << bad.log;
    if (c.log_once) {
      EXPECT_EQ(testsupport::count_of(bad.log, c.log_once), 1) << bad.log;
    }
  }
  // A POINTS line with no atom of the model: its diagnosis, once.
  const MisspeltRun points = run_with_line("POINTS X=0 Nx 1");
  EXPECT_EQ(points.r.status, 0) << points.r.console;
  EXPECT_EQ(testsupport::count_of(points.log, "Atom does not exist or is not defined correctly"), 1) << points.log;
}

}  // namespace
}  // namespace zerna
