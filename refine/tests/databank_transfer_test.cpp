// The databank commands as a user drives them, through the built Zerna on
// L-alanine: WRIT BANK of a model with a deformation density, compiled into
// a bank by scripts/make_torva2.py, transferred back with TRDB onto the
// spherical model (round trip, chirality normalisation included); an atom
// kind the bank lacks is reported and keeps its parameters; the shipped
// bank lowers R1 of a refinement of positions and displacements only; WRIT
// PLMS's semicolon file read by Python's csv.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "commands_fixture.h"
#include "localaxes/chirality.h"
#include "localaxes/identification.h"
#include "localaxes/local_axes.h"
#include "model/axes_view.h"
#include "model/line_tools.h"
#include "modelview/distances.h"
#include "test_support.h"

namespace zerna {
namespace {

using testsupport::count_of;
using testsupport::run_python;
using testsupport::run_zerna;
using testsupport::RunResult;
using testsupport::slurp_file;
using testsupport::TempDir;

std::string source(const std::string& rel) { return slurp_file(std::string(ZERNA_SOURCE_DIR) + "/" + rel); }

void tables(const TempDir& d) {
  d.write("zerna.tab", source("data/zerna.tab"));
  d.write("WAVEF", source("data/WAVEF"));
}

// Populations (Pval first) and axes line of every atom of a parameter file.
struct ParAtom {
  std::string axes;
  std::vector<double> pop;
};
std::map<std::string, ParAtom> atoms_of(const std::string& par) {
  std::map<std::string, ParAtom> out;
  std::istringstream in(par);
  std::string l;
  ParAtom* cur = nullptr;
  int line_in_atom = 0;
  while (std::getline(in, l)) {
    std::istringstream w(l);
    std::string first;
    w >> first;
    if (first == "ATOM") {
      std::string num, name;
      w >> num >> name;
      cur = &out[name];
      line_in_atom = 0;
      continue;
    }
    if (!cur) continue;
    ++line_in_atom;
    if (line_in_atom == 1) {
      cur->axes = l;
      continue;
    }
    if (line_in_atom == 2 || first.empty() || first[0] == '!' || std::isalpha(static_cast<unsigned char>(first[0]))) {
      if (line_in_atom > 2) cur = nullptr;
      continue;
    }
    std::istringstream v(l);
    double x = 0.0;
    while (v >> x) cur->pop.push_back(x);
  }
  return out;
}

std::string compile_bank(const TempDir& d, const std::string& entries, const std::string& out) {
  return run_python("import subprocess, sys\nr = subprocess.run([sys.executable, '" + std::string(ZERNA_SOURCE_DIR) +
                        "/scripts/make_torva2.py', '--compile', '" + d.str() + entries + "', '--out', '" + d.str() +
                        out + "'], capture_output=True, text=True)\nprint(r.returncode, r.stderr)\n",
                    d.path());
}

// One run writes the entries of the model with a deformation density.
class DatabankRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    tables(d);
    d.write("true_01.par", source("examples/first-run/true.par"));
    d.write("ala_01.par", source("examples/first-run/alanine_01.par"));
    d.write("w.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA true_01.par\nWRIT BANK entries.txt\n"
                     "WRIT PLMS plms.txt\nEXIT\n");
    const RunResult r = run_zerna(d, "w.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    ASSERT_EQ(compile_bank(d, "entries.txt", "TORVA2.txt").substr(0, 1), "0");
  }
  TempDir d;
};

TEST_F(DatabankRoundTrip, TransferGivesBackPopulationsKappasAndAxes) {
  d.write("t.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE BASE TORVA2.txt\nFILE PARA ala_01.par\nTRDB\n"
                   "WRIT PARA back.par\nEXIT\n");
  const RunResult r = run_zerna(d, "t.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string lst = d.slurp("zerna.out");
  EXPECT_NE(lst.find(" Multipolar parameters transferred for    13 /    13 atoms"), std::string::npos) << lst;
  EXPECT_EQ(count_of(lst, "NO MATCHING"), 0);
  const std::string back = d.slurp("back.par");
  // The file that TRDB writes itself names the bank.
  EXPECT_NE(d.slurp("ala_03.par").find("! Charge density was transfered from database: TORVA2.txt"), std::string::npos);
  const auto want = atoms_of(d.slurp("true_01.par"));
  const auto got = atoms_of(back);
  // The heavy atoms are types of their own: every population comes back to
  // the bank's three decimals. The hydrogens of one kind share one type.
  for (const char* name : {"O1", "O2", "N1", "C1", "C2", "C3"}) {
    SCOPED_TRACE(name);
    const ParAtom& w = want.at(name);
    const ParAtom& g = got.at(name);
    ASSERT_EQ(g.pop.size(), w.pop.size());
    for (size_t k = 0; k < w.pop.size(); ++k) EXPECT_NEAR(g.pop[k], w.pop[k], 6e-4) << "population " << k;
    std::istringstream aw(w.axes), ag(g.axes);
    std::string t1, t2, x1, x2, y1, y2;
    aw >> t1 >> x1 >> y1;
    ag >> t2 >> x2 >> y2;
    EXPECT_EQ(t2, t1);
    // The same first axis atom; the second of the same element (the
    // ammonium nitrogen may take any of its hydrogens).
    EXPECT_EQ(x2.substr(0, x2.find('_')), x1);
    EXPECT_EQ(y2[0], y1[0]);
  }
  // Kappas of the three heavy kappa sets of true.par.
  for (const char* k : {"   0.980000   0.920000", "   0.990000   0.950000", "   1.010000   0.970000"})
    EXPECT_NE(back.find(k), std::string::npos) << k;
}

TEST_F(DatabankRoundTrip, AtomOfAKindTheBankLacksKeepsItsParameters) {
  // The bank without its hydrogen types.
  std::string bank = d.slurp("TORVA2.txt"), kept;
  std::istringstream in(bank);
  std::string l;
  bool skip = false;
  while (std::getline(in, l)) {
    if (l.rfind("ATOM", 0) == 0) skip = l.rfind("ATOM     H_", 0) == 0;
    if (!skip) kept += l + "\n";
  }
  d.write("noh.txt", kept);
  d.write("t.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE BASE noh.txt\nFILE PARA ala_01.par\nTRDB\n"
                   "WRIT PARA back.par\nEXIT\n");
  const RunResult r = run_zerna(d, "t.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string lst = d.slurp("zerna.out");
  EXPECT_EQ(count_of(lst, "###    NO MATCHING Atom-Type found "), 7);
  EXPECT_NE(lst.find(" Multipolar parameters transferred for     6 /    13 atoms"), std::string::npos);
  // The console says how many, and where the list is.
  EXPECT_EQ(count_of(r.console, " TRDB: 7 of 13 atoms got no databank type; they are listed in zerna.out"), 1)
      << r.console;
  const auto start = atoms_of(d.slurp("ala_01.par"));
  const auto got = atoms_of(d.slurp("back.par"));
  for (const char* h : {"H1", "H4", "H7"}) EXPECT_EQ(got.at(h).pop, start.at(h).pop) << h;
}

TEST_F(DatabankRoundTrip, PlmsSemicolonFileReadsInPythonCsv) {
  ASSERT_TRUE(d.exists("plms.txt.csv"));
  const std::string out = run_python(
      "import csv\nrows = list(csv.reader(open('" + d.str() + "plms.txt.csv'), delimiter=';'))\n"
      "head = rows[0]\nvals = [r for r in rows[1:] if r and r[0].strip()]\n"
      "o1 = [r for r in vals if r[0].strip() == 'O1_1'][0]\n"
      "h1 = [r for r in vals if r[0].strip() == 'H1_1'][0]\n"
      "print(head[:3], len(vals), o1[5].strip(), o1[7].strip(), len([x for x in o1[7:] if x.strip()]),"
      " len([x for x in h1[7:] if x.strip()]))\n",
      d.path());
  // 13 atoms; O1 in kappa set 1 (0.98), Pval 6.25 and 26 populations (HEX),
  // H1 two (MON).
  EXPECT_EQ(out, "['ATOM', 'AXES', 'Ax'] 13 0.98000 6.250 26 2\n");
}

// The enantiomer of a parameter file: every atom's x becomes 1 - x.
std::string mirrored(const std::string& par) {
  std::istringstream in(par);
  std::string l, out;
  while (std::getline(in, l)) {
    std::istringstream w(l);
    std::string first, num, name, res, resno, x;
    w >> first;
    if (first == "ATOM" && (w >> num >> name >> res >> resno >> x)) {
      std::string rest;
      std::getline(w, rest);
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.6f", 1.0 - std::stod(x));
      l = "ATOM " + num + " " + name + " " + res + " " + resno + " " + buf + rest;
    }
    out += l + "\n";
  }
  return out;
}

TEST_F(DatabankRoundTrip, ChiralityIsNormalisedOnWritingAndMirroredOnTransfer) {
  // The alpha carbon of the model has sign "-": its entry is written with
  // "+" and mirrored populations, and the transfer mirrors them back (the
  // populations of the first round-trip test).
  EXPECT_NE(d.slurp("zerna.check").find("Chirality change: \"-\" => \"+\"   Some multipoles inverted for atom   C1_1"),
            std::string::npos);
  EXPECT_NE(d.slurp("entries.txt").find("CHIV  0.903    CHIR  +"), std::string::npos);
  // On the enantiomer (sign "+") the same bank entry is copied unmirrored:
  // the enantiomer receives the mirror image of the original density.
  d.write("mala_01.par", mirrored(d.slurp("ala_01.par")));
  d.write("t.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE BASE TORVA2.txt\nFILE PARA mala_01.par\nTRDB\n"
                   "WRIT PARA mback.par\nEXIT\n");
  ASSERT_EQ(run_zerna(d, "t.inp").status, 0);
  EXPECT_EQ(d.slurp("zerna.check").find(" Chiral inverse of the multipoles applied "), std::string::npos);
  const auto want = atoms_of(d.slurp("true_01.par"));
  const auto got = atoms_of(d.slurp("mback.par"));
  const ParAtom& w = want.at("C1");
  const ParAtom& g = got.at("C1");
  ASSERT_EQ(w.pop.size(), 26u);
  ASSERT_EQ(g.pop.size(), 26u);
  // Mirror of the frame's y (ZX frames): the populations odd in y change
  // sign: dipole y, quadrupoles 2-, 1-; octupoles 3-, 2-, 1-... every
  // sine term of odd order.
  std::vector<float> m(w.pop.begin(), w.pop.end());
  chiral_inverse_mul(" ZX", m.data() + 2);
  int flipped = 0;
  for (size_t k = 0; k < 26; ++k) {
    EXPECT_NEAR(g.pop[k], m[k], 6e-4) << "population " << k;
    flipped += std::fabs(m[k] - static_cast<float>(w.pop[k])) > 1e-3f;
  }
  EXPECT_GE(flipped, 8);
}

TEST_F(DatabankRoundTrip, BankEntriesLayoutAndAppendedBlocks) {
  d.write("w3.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA true_01.par\nWRIT BANK twice.txt\n"
                    "WRIT BANK twice.txt\nWRIT BANK\nEXIT\n");
  ASSERT_EQ(run_zerna(d, "w3.inp").status, 0);
  const std::string f = d.slurp("twice.txt");
  const std::string sep(101, '=');
  EXPECT_EQ(f.rfind("\n \n" + sep + "\n", 0), 0u);
  EXPECT_EQ(count_of(f, "\n \n" + sep + "\n"), 2);
  EXPECT_EQ(count_of(f, sep + "\n"), 2 * (1 + 13));
  // The alpha carbon, checked by hand against the layout of the entries.
  for (const char* line :
       {"ATOM     C1_1       C       ZX    N    C    -     NCCH       true_01.par\n",
        "STRINGS  C_NCCH_OOHHHHHH   C1n$[1h1h1h]1c%[1.5o1o]1c[1h1h1h]1h\n",
        "NBOND    4   CYCL  0         CHIV  0.903    CHIR  +\n",
        "DIST     C-N  1.493   C-C  1.533   C-C  1.526   C-H  1.002\n",
        "KMD      1.01000 0.97000  3.880  0.    -0.009  0.023  0.041\n",
        "QUA                       0.056 -0.018 -0.091  0.075 -0.077\n"})
    EXPECT_EQ(count_of(f, line), 2) << line;
  // Without a file name the entries go to the listing, without the file
  // message.
  const std::string lst = d.slurp("zerna.out");
  EXPECT_EQ(count_of(lst, "Writing DATABANK result file: "), 2);
  EXPECT_NE(lst.find("ATOM     C1_1       C       ZX"), std::string::npos);
}

// An output file that cannot be opened ends the run naming it.
TEST_F(DatabankRoundTrip, UnopenableOutputFileIsFatalNamingIt) {
  const std::pair<const char*, const char*> cases[] = {{"WRIT BANK", "Can not open databank result file:"},
                                                       {"WRIT PLMS", "Can not open Plm summary file:"}};
  for (const auto& [command, message] : cases) {
    SCOPED_TRACE(command);
    d.write("x.inp", std::string("FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA true_01.par\n") + command +
                         " nodir/out.txt\nWRIT PARA after.par\nEXIT\n");
    const RunResult r = run_zerna(d, "x.inp");
    EXPECT_NE(r.status, 0) << r.console;
    const std::string lst = d.slurp("zerna.out");
    const size_t at = lst.find(message);
    ASSERT_NE(at, std::string::npos) << lst;
    EXPECT_NE(lst.find("nodir/out.txt", at), std::string::npos);
    EXPECT_FALSE(d.exists("after.par"));
  }
}

// L-alanine with a charge site on O1, in the carboxylate plane anti to O2,
// listed after O1 or before every atom.
std::string alanine_with_charge_site(bool first) {
  std::string par = source("refine/tests/data/l-alanine.par");
  std::istringstream in(par);
  std::map<std::string, std::array<double, 3>> at;
  std::array<double, 3> cell{};
  for (std::string l; std::getline(in, l);) {
    std::istringstream w(l);
    std::string key, num, name, res;
    w >> key;
    if (key == "CELL") w >> cell[0] >> cell[1] >> cell[2];
    if (key == "ATOM" && w >> num >> name >> res >> num) w >> at[name][0] >> at[name][1] >> at[name][2];
  }
  // Orthorhombic cell: Cartesian = fractional x cell edge.
  std::array<double, 3> u{}, v{}, q{};
  double nu = 0.0, nv = 0.0;
  for (int k = 0; k < 3; ++k) {
    u[k] = (at["O1"][k] - at["C3"][k]) * cell[k];
    v[k] = (at["O1"][k] - at["O2"][k]) * cell[k];
    nu += u[k] * u[k];
    nv += v[k] * v[k];
  }
  std::array<double, 3> dir{};
  double nd = 0.0;
  for (int k = 0; k < 3; ++k) {
    dir[k] = u[k] / std::sqrt(nu) + v[k] / std::sqrt(nv);
    nd += dir[k] * dir[k];
  }
  for (int k = 0; k < 3; ++k) q[k] = at["O1"][k] + 0.35 * dir[k] / std::sqrt(nd) / cell[k];
  const std::string atom = "ATOM " + std::string(first ? "1" : "14") + " Q1 ALA 1 " + std::to_string(q[0]) + " " +
                           std::to_string(q[1]) + " " + std::to_string(q[2]) +
                           " 1.0 1 Q\nZX O1 C3 MON K4\nUISO 0.01000\n0.0000 0.0000\n";
  par.replace(par.find("ATOMS 13\n"), 9, "ATOMS 14\n" + std::string(first ? atom : ""));
  if (!first) par.replace(par.rfind("STOP"), 4, atom + "STOP");
  return par;
}

// The torsion line of a charge site on a carboxylate oxygen is written when
// the oxygen's entry is already made, and left out (no stale read) when the
// oxygen comes after the site.
TEST(DatabankWriter, ChargeSiteTorsionNeedsItsOxygenWrittenFirst) {
  TempDir d;
  tables(d);
  for (const bool first : {false, true}) {
    SCOPED_TRACE(first ? "site first" : "site last");
    d.write("q_01.par", alanine_with_charge_site(first));
    d.write("q.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA q_01.par\nWRIT BANK q.txt\nEXIT\n");
    std::remove((d.str() + "q.txt").c_str());
    const RunResult r = run_zerna(d, "q.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string bank = d.slurp("q.txt");
    ASSERT_NE(bank.find("ATOM     Q1_1       Q"), std::string::npos) << bank;
    const size_t at = bank.find("DIHE     LP-O-C-O");
    if (first) {
      EXPECT_EQ(at, std::string::npos) << bank;
    } else {
      ASSERT_NE(at, std::string::npos) << bank;
      EXPECT_NEAR(std::fabs(std::stod(bank.substr(at + 17, 8))), 180.0, 2.0);
    }
  }
}

// A charge-site type that lacks the distance, or the angle placement on an
// oxygen reads, is warned of and leaves the site where it is; with both the
// site is put at the type's distance from its oxygen.
TEST(DatabankTransfer, ChargeSitePlacementNeedsTheTypesValues) {
  TempDir d;
  tables(d);
  d.write("q_01.par", alanine_with_charge_site(false));
  d.write("w.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA q_01.par\nWRIT BANK entries.txt\nEXIT\n");
  ASSERT_EQ(run_zerna(d, "w.inp").status, 0);
  ASSERT_EQ(compile_bank(d, "entries.txt", "atoms.txt").substr(0, 1), "0");
  // The site's depth-first string, without axis marks, from its entry.
  const std::string entries = d.slurp("entries.txt");
  const size_t q = entries.find("STRINGS  Q_");
  ASSERT_NE(q, std::string::npos) << entries;
  std::istringstream sw(entries.substr(q, entries.find('\n', q) - q));
  std::string key, bfs, dfs, plain;
  sw >> key >> bfs >> dfs;
  for (char c : dfs)
    if (c != '$' && c != '%' && c != '&') plain += c;

  auto o1_q1 = [&](const std::string& par) {
    std::map<std::string, std::array<double, 3>> at;
    std::array<double, 3> cell{};
    std::istringstream in(par);
    for (std::string l; std::getline(in, l);) {
      std::istringstream w(l);
      std::string k, num, name, res;
      w >> k;
      if (k == "CELL") w >> cell[0] >> cell[1] >> cell[2];
      if (k == "ATOM" && w >> num >> name >> res >> num) w >> at[name][0] >> at[name][1] >> at[name][2];
    }
    double s2 = 0.0;
    for (int c = 0; c < 3; ++c) s2 += std::pow((at["Q1"][c] - at["O1"][c]) * cell[c], 2);
    return std::sqrt(s2);
  };
  struct Case {
    const char* name;
    const char* lines;
    const char* warning;
    double distance;  // < 0: unchanged
  };
  const Case cases[] = {
      {"no distance", "", "databank type lacks the distance of a virtual atom:", -1.0},
      {"no angle", "DIST     Q-O 0.300\nDIST_ESD 0.050\n", "databank type lacks the angle of a lone pair:", -1.0},
      {"both", "DIST     Q-O 0.300\nDIST_ESD 0.050\nANGL     Q-O-Q 0.0\nANGL_ESD 1.0\n", nullptr, 0.300},
  };
  const double before = o1_q1(d.slurp("q_01.par"));
  EXPECT_NEAR(before, 0.35, 1e-3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d.write("TORVA2.txt", d.slurp("atoms.txt") + "ATOM     Q_O1       Q  ZX  O  C  -  O       " + plain +
                              " -\nNBOND    1   CYCL 0   CHIV -   CHIR 0\nSYMPLM   1\n" + c.lines +
                              "KMD      1.00000 1.00000 0.000 0.000\nSCORE    T\n");
    d.write("t.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE BASE TORVA2.txt\nFILE PARA q_01.par\nTRDB\n"
                     "WRIT PARA out.par\nEXIT\n");
    const RunResult r = run_zerna(d, "t.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string check = d.slurp("zerna.check");
    EXPECT_NE(d.slurp("zerna.out").find("transferred for    14 /    14 atoms"), std::string::npos);
    if (c.warning) {
      EXPECT_NE(check.find(c.warning), std::string::npos) << check;
    }
    EXPECT_NEAR(o1_q1(d.slurp("out.par")), c.distance < 0.0 ? before : c.distance, 2e-3);
  }
}

// One type of a bank file: axes type, kappas and populations.
struct BankType {
  std::string axes;
  double kp1 = 0.0, kp2 = 0.0;
  std::vector<double> pop;  // Pval, P00, dipoles ... hexadecapoles
};
BankType bank_type_of(const std::string& bank, const std::string& member) {
  std::istringstream in(bank);
  BankType t, cur;
  for (std::string l; std::getline(in, l);) {
    std::istringstream w(l);
    std::string key;
    w >> key;
    if (key == "ATOM") {
      cur = BankType();
      std::string name, chem;
      w >> name >> chem >> cur.axes;
    } else if (key == "KMD" || key == "QUA" || key == "OCT" || key == "HEX") {
      double v = 0.0;
      if (key == "KMD") w >> cur.kp1 >> cur.kp2;
      while (w >> v) cur.pop.push_back(v);
    } else if (key == "TEXT" && (l.find(" " + member + ",") != std::string::npos ||
                                 l.find(" " + member + ";") != std::string::npos)) {
      t = cur;
    }
  }
  return t;
}

// Atoms whose chirality differs from their type's, as the check file names
// them.
std::set<std::string> mirrored_atoms(const std::string& check) {
  std::set<std::string> out;
  std::istringstream in(check);
  for (std::string l; std::getline(in, l);)
    if (l.find("Chirality different for atom-type") != std::string::npos) out.insert(l.substr(l.find_last_of(' ') + 1));
  return out;
}

// Populations, axes and kappas of each named atom of a parameter file
// written right after TRDB, as the bank prints them for the type whose TEXT
// names that atom of the source data set (populations to the bank's three
// decimals; occupancies and multiplicities are 1 here). A mirrored atom
// (ZX frame, third axis y) has the sine-type components, odd in y, of
// opposite sign.
void expect_copied_from_bank(const std::string& bank, const std::string& par, const std::string& source,
                             const std::vector<std::string>& names, const std::set<std::string>& mirrored) {
  const std::map<std::string, ParAtom> moved = atoms_of(par);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    BankType t = bank_type_of(bank, source + ":" + name + "_1");
    ASSERT_FALSE(t.pop.empty());
    if (mirrored.count(name)) {
      ASSERT_EQ(t.axes, "ZX");
      // Population order: Pval, P00, then the components numbered from 1.
      for (int m : {2, 6, 8, 11, 13, 15, 18, 20, 22, 24})
        if (static_cast<size_t>(m + 1) < t.pop.size()) t.pop[static_cast<size_t>(m + 1)] *= -1.0;
    }
    ASSERT_TRUE(moved.count(name));
    const ParAtom& a = moved.at(name);
    std::istringstream ax(a.axes);
    std::string axes;
    ax >> axes;
    EXPECT_EQ(axes, t.axes);
    ASSERT_EQ(a.pop.size(), t.pop.size());
    for (size_t k = 0; k < t.pop.size(); ++k) EXPECT_NEAR(a.pop[k], t.pop[k], 6e-4) << k;
    // The atom's kappa set (K<n> on its axes line) is the n-th KAPPA line.
    const size_t kw = a.axes.find(" K");
    ASSERT_NE(kw, std::string::npos);
    std::istringstream kap(par.substr(par.find("\nKAPPA")));
    std::string l;
    for (int n = std::stoi(a.axes.substr(kw + 2)); n >= 0; --n) std::getline(kap, l);
    std::getline(kap, l);
    double k1 = 0.0, k2 = 0.0;
    std::istringstream(l) >> k1 >> k2;
    EXPECT_NEAR(k1, t.kp1, 1e-5);
    EXPECT_NEAR(k2, t.kp2, 1e-5);
  }
}

// The numbers of the last agreement line (">>> ") of a listing: R1, wR2,
// ..., then the free R1 as the seventh; empty when there is none.
std::vector<double> last_agreement(const std::string& lst) {
  std::istringstream in(lst);
  std::vector<double> v;
  for (std::string l; std::getline(in, l);)
    if (l.rfind(">>> ", 0) == 0) {
      std::istringstream w(l.substr(4));
      v.clear();
      for (double x; w >> x;) v.push_back(x);
    }
  return v;
}

// Thiourea (hand-made coordinates) in Pnma with S1 and C1 on the mirror
// y = 1/4: a bank whose types were refined on general positions (SYMPLM 1,
// every population non-zero, made-up values) gives them populations the
// mirror forbids. The transfer names each such atom with the keyword that
// holds its site and leaves the atoms on general positions alone; the
// advised lines, applied in a fresh run, zero exactly what the mirror
// forbids as numpy finds it from the real spherical harmonics.
const char* const kMirrorThiourea = R"(! SPACE GROUP P n m a
CELL    11.4000   7.8000   9.6000  90.0000  90.0000  90.0000  0.71073
ZERR     0.0000   0.0000   0.0000   0.0000   0.0000   0.0000

SYMM     4   P   CENTRO
 X , Y,  Z
 1/2-X , -Y,  1/2+Z
 -X , 1/2+Y,  -Z
 1/2+X , 1/2-Y,  1/2-Z

EQUIV    55553

SCALE  1   1.000000

KAPPA      5
   1.000000   1.000000
   1.000000   1.000000
   1.000000   1.000000
   1.000000   1.000000
   1.000000   1.000000

ATOMS      5

ATOM     1  S1    MOL    1   0.255950   0.250000   0.675280  1.0000   2 S
 XY  C1        N1           HEX  K1      V0   M0   Q0
UISO  0.012000
 6.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.     0.     0.

ATOM     2  C1    MOL    1   0.120000   0.250000   0.600000  1.0000   2 C
bXY  N1        N1_SYM55553    OCT  K2      V0   M0   Q0
UISO  0.012000
 4.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.

ATOM     3  N1    MOL    1   0.065540   0.396160   0.569840  1.0000   1 N
 XY  C1        H1           OCT  K3      V0   M0   Q0
UISO  0.012000
 5.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.

ATOM     4  H1    MOL    1  -0.014740   0.393900   0.525390  1.0000   1 H
 ZX  N1        C1           DIP  K4      V0   M0   Q0
UISO  0.020000
 1.00000  0.      0.     0.     0.

ATOM     5  H2    MOL    1   0.104470   0.509410   0.591400  1.0000   1 H
 ZX  N1        C1           DIP  K5      V0   M0   Q0
UISO  0.020000
 1.00000  0.      0.     0.     0.

STOP
)";

const char* const kThioureaBank = R"(! Made-up thiourea types for a test: SYMPLM 1, every population non-zero.

ATOM     S_C1       S  XY  C  N  -  C       S1.5c[1.5n(1h1h)1.5n(1h1h)] -
NBOND    1   CYCL 0   CHIV -   CHIR 0
SYMPLM   1
DIST     S-C 1.710
DIST_ESD 0.050
KMD      0.98000 1.00000 6.100 0.000 0.011 0.012 0.013
KMD_ESD  0.00200 0.00000 0.020 0.000 0.008 0.007 0.007
QUA      0.021 0.022 0.023 0.024 0.025
QUA_ESD  0.007 0.007 0.006 0.008 0.007
OCT      0.031 0.032 0.033 0.034 0.035 0.036 0.037
OCT_ESD  0.010 0.010 0.009 0.010 0.009 0.010 0.010
HEX      0.041 0.042 0.043 0.044 0.045 0.046 0.047 0.048 0.049
HEX_ESD  0.013 0.009 0.009 0.013 0.012 0.013 0.013 0.012 0.013
SCORE    T

ATOM     C_SNN1     C  bXY N  N  -  SNN     C1.5s1.5n[1h1h]1.5n[1h1h] -
NBOND    3   CYCL 0   CHIV 0.000   CHIR 0
SYMPLM   1
DIST     C-N 1.330   C-N 1.330   C-S 1.710
DIST_ESD 0.050 0.050 0.050
ANGL     N-C-N 118.0   S-C-N 121.0   S-C-N 121.0
ANGL_ESD 1.0 1.0 1.0
KMD      0.99000 1.00000 3.900 0.000 -0.011 -0.012 -0.013
KMD_ESD  0.00400 0.00000 0.040 0.000 0.009 0.009 0.008
QUA      -0.021 -0.022 -0.023 -0.024 -0.025
QUA_ESD  0.008 0.007 0.007 0.008 0.008
OCT      -0.031 -0.032 -0.033 -0.034 -0.035 -0.036 -0.037
OCT_ESD  0.009 0.009 0.009 0.009 0.010 0.012 0.011
SCORE    T

ATOM     N_CHH1     N  XY  C  H  -  CHH     N1.5c[1.5s1.5n(1h1h)]1h1h -
NBOND    3   CYCL 0   CHIV 0.037   CHIR 0
SYMPLM   1
DIST     N-C 1.330   N-H 0.946   N-H 1.069
DIST_ESD 0.050 0.050 0.050
ANGL     C-N-H 117.7   C-N-H 122.8   H-N-H 119.5
ANGL_ESD 1.0 1.2 1.8
KMD      0.98800 1.00000 5.100 0.000 0.015 0.016 0.017
KMD_ESD  0.00200 0.00000 0.030 0.000 0.056 0.081 0.047
QUA      0.026 0.027 0.028 0.029 0.030
QUA_ESD  0.030 0.069 0.009 0.052 0.018
OCT      0.038 0.039 0.040 0.041 0.042 0.043 0.044
OCT_ESD  0.025 0.007 0.064 0.066 0.011 0.015 0.100
SCORE    T

ATOM     H_N1       H  ZX  N  C  -  N       H1n[1.5c(1.5s1.5n)1h] -
NBOND    1   CYCL 0   CHIV -   CHIR 0
SYMPLM   1
DIST     H-N 1.008
DIST_ESD 0.072
KMD      1.00000 1.00000 0.950 0.000 0.000 0.000 0.000
KMD_ESD  0.00000 0.00000 0.017 0.000 0.000 0.000 0.000
SCORE    T
)";

// For S1 and C1, in the local axes of the parameter file (S1: x to C1, y
// towards N1; C1: x on the bisector of N1 and its mirror image, y towards
// the image): the components l = 1..4 (in the file's order, 0-based) that the mirror
// y -> 1/2 - y changes, found by evaluating the real spherical harmonics in
// the atom's local frame at the directions u and R u (R the mirror in that
// frame).
const char* const kMirrorForbidden = R"(
import numpy as np
from scipy.special import lpmv
cell = np.diag([11.4, 7.8, 9.6])
S1 = np.array([0.25595, 0.25, 0.67528]); C1 = np.array([0.12, 0.25, 0.6])
N1 = np.array([0.06554, 0.39616, 0.56984]); N1m = N1 * [1, -1, 1] + [0, 0.5, 0]
def unit(v): return v / np.linalg.norm(v)
def frame(x, yto):
    y = unit(yto - np.dot(yto, x) * x); return np.array([x, y, np.cross(x, y)])
c = lambda f: cell @ f
fS = frame(unit(c(C1 - S1)), unit(c(N1 - S1)))
a, b = unit(c(N1 - C1)), unit(c(N1m - C1))
fC = frame(unit(a + b), b)
M = np.diag([1.0, -1.0, 1.0])
def comps(l):
    if l == 1: return [(1, 1), (1, -1), (0, 0)]
    out = [(0, 0)]
    for m in range(1, l + 1): out += [(m, 1), (m, -1)]
    return out
def value(l, m, s, u):
    th, ph = np.arccos(np.clip(u[2], -1, 1)), np.arctan2(u[1], u[0])
    return lpmv(m, l, np.cos(th)) * (np.cos(m * ph) if s > 0 else np.sin(m * ph))
rng = np.random.default_rng(3)
dirs = [unit(v) for v in rng.normal(size=(40, 3))]
for name, F in (("S1", fS), ("C1", fC)):
    R = F @ M @ F.T
    bad, k = [], 0
    for l in range(1, 5):
        for m, s in comps(l):
            size = max(abs(value(l, m, s, u)) for u in dirs)
            # The coordinates are rounded to 1e-5: a change of a few per cent is noise.
            if max(abs(value(l, m, s, R @ u) - value(l, m, s, u)) for u in dirs) > 0.05 * size: bad.append(k)
            k += 1
    print(name, " ".join(map(str, bad)))
)";

TEST(DatabankSites, TransferOntoAMirrorNamesTheKeywordThatHoldsTheSite) {
  TempDir d;
  tables(d);
  d.write("tu_01.par", kMirrorThiourea);
  d.write("BANK.txt", kThioureaBank);
  d.write("t.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE BASE BANK.txt\nFILE PARA tu_01.par\nTRDB\n"
                   "WRIT PARA back.par\nEXIT\n");
  RunResult r = run_zerna(d, "t.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string lst = d.slurp("zerna.out");
  ASSERT_NE(lst.find(" Multipolar parameters transferred for     5 /     5 atoms"), std::string::npos) << lst;
  EXPECT_EQ(count_of(lst, "its crystallographic site forbids multipoles that SYMPLM 1 of its databank type"), 2)
      << lst;
  for (const char* name : {"S1", "C1"}) {
    SCOPED_TRACE(name);
    const size_t at = lst.find("MOL " + std::string(name) + "   : its crystallographic site forbids");
    ASSERT_NE(at, std::string::npos) << lst;
    EXPECT_NE(lst.find("constrain it with SYMPLM my " + std::string(name) + " 1 in the constraints file", at),
              std::string::npos);
  }
  for (const char* name : {"N1", "H1", "H2"})
    EXPECT_EQ(lst.find("MOL " + std::string(name) + "   : its crystallographic"), std::string::npos) << name;

  // The advice followed in a fresh run.
  d.write("c.txt", "SYMPLM my S1 1\nSYMPLM my C1 1\n");
  d.write("s.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA back.par\nFILE CONS c.txt\n"
                   "WRIT PARA sym.par\nEXIT\n");
  r = run_zerna(d, "s.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  std::istringstream truth(run_python(kMirrorForbidden, d.path()));
  const auto before = atoms_of(d.slurp("back.par"));
  const auto after = atoms_of(d.slurp("sym.par"));
  std::string name, line;
  int atoms = 0;
  while (truth >> name && std::getline(truth, line)) {
    SCOPED_TRACE(name);
    ++atoms;
    std::set<size_t> forbidden;
    std::istringstream w(line);
    for (size_t k = 0; w >> k;) forbidden.insert(k + 2);  // after Pval and P00
    EXPECT_FALSE(forbidden.empty());
    const ParAtom& b = before.at(name);
    const ParAtom& a = after.at(name);
    ASSERT_EQ(a.pop.size(), b.pop.size());
    for (size_t k = 2; k < a.pop.size(); ++k) {
      EXPECT_NE(b.pop[k], 0.0) << "population " << k << " transferred";
      EXPECT_NEAR(a.pop[k], forbidden.count(k) ? 0.0 : b.pop[k], 1e-6) << "population " << k;
    }
  }
  EXPECT_EQ(atoms, 2);
}

TEST(DatabankShipped, TransferLowersR1OfAPositionsAndDisplacementsRefinement) {
  TempDir d;
  tables(d);
  d.write("TORVA2.txt", source("data/TORVA2.txt"));
  d.write("ala_01.par", source("refine/tests/data/l-alanine.par"));
  d.write("sph_01.par", source("refine/tests/data/l-alanine.par"));
  d.write("l-alanine.hkl", slurp_file(std::string(ZERNA_SOURCE_DATA) + "/diffraction/l-alanine/l-alanine.hkl"));
  const std::string refine = "HKLI I FORMAT (3I4,2F8.2)\nFILE DATA l-alanine.hkl\nSELE SCA\nREFI LS 3\n"
                             "SELE SCA XYZ UIJ\nREFI LS 6 CONV 0.5\nWRIT RFAC\nEXIT\n";
  d.write("sph.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA sph_01.par\n" + refine);
  d.write("db.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA ala_01.par\nTRDB\nWRIT PARA moved.par\n" + refine);
  auto r1 = [&](const std::string& job) {
    const RunResult r = run_zerna(d, job);
    EXPECT_EQ(r.status, 0) << r.console;
    const std::vector<double> v = last_agreement(d.slurp("zerna.out"));
    return v.empty() ? -1.0 : v[0];
  };
  const double sph = r1("sph.inp");
  const std::string lst_sph = d.slurp("zerna.out");
  const double db = r1("db.inp");
  EXPECT_NE(d.slurp("zerna.out").find("transferred for    13 /    13 atoms"), std::string::npos);
  // The bank holds the chiral centre normalised to "+"; L-alanine's C1 is
  // the other sign and gets the mirror image back.
  const std::set<std::string> mirrored = mirrored_atoms(d.slurp("zerna.check"));
  EXPECT_EQ(mirrored, std::set<std::string>{"C1"});
  expect_copied_from_bank(source("data/TORVA2.txt"), d.slurp("moved.par"), "l-alanine",
                          {"O1", "O2", "N1", "C1", "C2", "C3", "H1", "H2", "H3", "H4", "H5", "H6", "H7"}, mirrored);
  ASSERT_GT(sph, 0.0) << lst_sph;
  EXPECT_LT(db, sph - 0.3) << "R1 (%) with transferred density against spherical atoms";
}

// The bank keeps only the elements of a type's axis atoms, so its
// populations mean what they meant in the refinement only when the transfer
// builds the frame the source atom was refined in: for L-alanine's NH3
// nitrogen any of three hydrogens would do, and another one turns the
// type's non-axial terms by 120 degrees about N-C. The shipped bank,
// transferred onto the spherical start model, must give every atom the
// refined model's frame (same axis atoms) and populations; the refined model
// is made here with the script's own recipe.
TEST(DatabankShipped, TransferBuildsTheFramesTheSourceAtomsWereRefinedIn) {
  TempDir d;
  tables(d);
  d.write("TORVA2.txt", source("data/TORVA2.txt"));
  d.write("ala_01.par", source("refine/tests/data/l-alanine.par"));
  d.write("fit.py", "import os, sys\nsys.path.insert(0, sys.argv[1])\nimport make_torva2 as t\n"
                    "ds = [x for x in t.DATASETS if x[0] == 'l-alanine'][0]\n"
                    "bank = t.refine(sys.argv[2], *ds, sys.argv[3])[0]\n"
                    "print('MODEL', os.path.join(os.path.dirname(bank), 'l-alanine_02.par'))\n");
  std::string log;
  int status = 0;
  testsupport::capture(std::string(ZERNA_PYTHON) + " " + d.str() + "fit.py " + ZERNA_SOURCE_DIR + "/scripts " +
                           ZERNA_EXE + " " + d.str() + " 2>&1",
                       log, status);
  const size_t at = log.find("MODEL ");
  ASSERT_NE(at, std::string::npos) << log;
  const std::string refined = slurp_file(log.substr(at + 6, log.find('\n', at) - at - 6));
  ASSERT_FALSE(refined.empty()) << log;
  d.write("t.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE BASE TORVA2.txt\nFILE PARA ala_01.par\nTRDB\n"
                   "WRIT PARA moved.par\nEXIT\n");
  const RunResult r = run_zerna(d, "t.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(d.slurp("zerna.out").find("transferred for    13 /    13 atoms"), std::string::npos);
  const auto want = atoms_of(refined);
  const auto got = atoms_of(d.slurp("moved.par"));
  auto frame = [](const std::string& axes) {
    std::istringstream w(axes);
    std::string t, x, y;
    w >> t >> x >> y;
    auto own = [](const std::string& a) { return a.substr(0, a.find("_SYM55501")); };
    return t + " " + own(x) + " " + own(y);
  };
  // The heavy atoms are types of one entry each: their populations come
  // back as refined, within the reproducibility of the fit and the bank's
  // three decimals.
  for (const char* name : {"O1", "O2", "N1", "C1", "C2", "C3", "H1", "H2", "H3", "H4", "H5", "H6", "H7"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(want.count(name) && got.count(name));
    const ParAtom& w = want.at(name);
    const ParAtom& g = got.at(name);
    EXPECT_EQ(frame(g.axes), frame(w.axes));
    if (name[0] == 'H') continue;
    ASSERT_EQ(g.pop.size(), w.pop.size());
    for (size_t k = 0; k < w.pop.size(); ++k) EXPECT_NEAR(g.pop[k], w.pop[k], 5e-3) << "population " << k;
  }
}

// L-alanine with riding hydrogens (N-H 0.840, C-H 0.990 A, the bank's
// lengths) written twice, once with H3 and H7 0.0006 A nearer than their
// partners and once H2 and H6: what two roundings of one model to 0.001 A
// may give. The transfer must build the NH3 and CH3 frames on the same
// hydrogen in both, the first of each group in atom order.
TEST(DatabankShipped, RidingHydrogensGetOneFrameWhateverTheRounding) {
  const std::string start = source("refine/tests/data/l-alanine.par");
  double cell[3] = {0, 0, 0};
  std::map<std::string, std::array<double, 3>> at;
  {
    std::istringstream in(start);
    for (std::string l; std::getline(in, l);) {
      std::istringstream w(l);
      std::string key, n, name, res, nres;
      w >> key;
      if (key == "CELL") w >> cell[0] >> cell[1] >> cell[2];
      if (key != "ATOM") continue;
      w >> n >> name >> res >> nres;
      std::array<double, 3>& x = at[name];
      w >> x[0] >> x[1] >> x[2];
    }
  }
  ASSERT_GT(cell[0] * cell[1] * cell[2], 0.0);
  // Each hydrogen moved along its bond to `length`, the one named `near`
  // to length - 0.0006 A (the cell is orthorhombic).
  auto riding = [&](std::string par, const std::string& parent, const std::vector<std::string>& hs, double length,
                    const std::string& near) {
    const std::array<double, 3>& p = at.at(parent);
    for (const std::string& h : hs) {
      const std::array<double, 3>& x = at.at(h);
      double v[3], r = 0.0;
      for (int k = 0; k < 3; ++k) {
        v[k] = (x[k] - p[k]) * cell[k];
        r += v[k] * v[k];
      }
      const double s = (length - (h == near ? 0.0006 : 0.0)) / std::sqrt(r);
      char old[64], now[64];
      std::snprintf(old, sizeof old, " %s ALA 1 %.6f %.6f %.6f ", h.c_str(), x[0], x[1], x[2]);
      std::snprintf(now, sizeof now, " %s ALA 1 %.6f %.6f %.6f ", h.c_str(), p[0] + s * v[0] / cell[0],
                    p[1] + s * v[1] / cell[1], p[2] + s * v[2] / cell[2]);
      const size_t pos = par.find(old);
      EXPECT_NE(pos, std::string::npos) << old;
      if (pos != std::string::npos) par.replace(pos, std::strlen(old), now);
    }
    return par;
  };
  auto frame = [](const std::string& axes) {
    std::istringstream w(axes);
    std::string t, x, y;
    w >> t >> x >> y;
    auto own = [](const std::string& a) { return a.substr(0, a.find("_SYM55501")); };
    return t + " " + own(x) + " " + own(y);
  };
  std::map<std::string, std::map<std::string, ParAtom>> got;
  for (const auto& [nh, ch] : {std::make_pair("H3", "H7"), std::make_pair("H2", "H6")}) {
    SCOPED_TRACE(nh);
    TempDir d;
    tables(d);
    d.write("TORVA2.txt", source("data/TORVA2.txt"));
    d.write("ala_01.par", riding(riding(start, "N1", {"H1", "H2", "H3"}, 0.840, nh), "C2", {"H5", "H6", "H7"}, 0.990, ch));
    d.write("t.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE BASE TORVA2.txt\nFILE PARA ala_01.par\nTRDB\n"
                     "WRIT PARA moved.par\nEXIT\n");
    const RunResult r = run_zerna(d, "t.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_NE(d.slurp("zerna.out").find("transferred for    13 /    13 atoms"), std::string::npos);
    got[nh] = atoms_of(d.slurp("moved.par"));
    ASSERT_TRUE(got[nh].count("N1") && got[nh].count("C2"));
  }
  EXPECT_EQ(frame(got["H3"].at("N1").axes), "ZX C1 H1");
  EXPECT_EQ(frame(got["H3"].at("C2").axes), "ZX C1 H5");
  for (const char* name : {"N1", "C2", "H1", "H2", "H3", "H5", "H6", "H7"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(frame(got["H2"].at(name).axes), frame(got["H3"].at(name).axes));
  }
}

// Urea (P -4 21 m, atoms on special positions) with the shipped bank: each
// atom finds the type refined from urea and gets its kappas, populations
// and axes as printed in the bank; refining then scale, positions and
// displacements (site relations as POINTS lines) beats spherical atoms.
std::string urea_spherical() {
  std::string par = source("refine/tests/data/urea.par");
  // Isotropic hydrogen atoms from the published Ueq (H1's tensor is not
  // positive definite).
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"UANI 0.08600 0.08600 0.00100 -0.04000 0.02400 0.02400", "UISO 0.05800"},
           {"UANI 0.02100 0.02100 0.08100 -0.00900 0.01400 0.01400", "UISO 0.04100"}}) {
    const size_t at = par.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) par.replace(at, from.size(), to);
  }
  return par;
}

const char* kUreaPoints =
    "POINTS X=0.0 O 1\nPOINTS Y=0.5 O 1\nPOINTS U13=0 O 1\nPOINTS U23=0 O 1\nPOINTS U22=U11 O 1\n"
    "POINTS Y=X+0.5 N 1\nPOINTS U22=U11 N 1\nPOINTS U23=U13 N 1\nPOINTS Y=X+0.5 H1 1\nPOINTS Y=X+0.5 H2 1\n"
    "POINTS X=0.0 C 1\nPOINTS Y=0.5 C 1\nPOINTS U13=0 C 1\nPOINTS U23=0 C 1\nPOINTS U22=U11 C 1\n";

TEST(DatabankShipped, UreaTypesTransferAndLowerR1) {
  TempDir d;
  tables(d);
  const std::string bank = source("data/TORVA2.txt");
  d.write("TORVA2.txt", bank);
  d.write("sph_01.par", urea_spherical());
  d.write("db_01.par", urea_spherical());
  d.write("CONSTRAIN.txt", kUreaPoints);
  d.write("urea.hkl", slurp_file(std::string(ZERNA_SOURCE_DATA) + "/diffraction/urea/urea.hkl"));
  const std::string refine = "FILE CONS CONSTRAIN.txt\nHKLI I FORMAT (3I4,2F8.2)\nFILE DATA urea.hkl\nSELE SCA\n"
                             "REFI LS 3\nSELE SCA XYZ UIJ\nREFI LS 8 CONV 0.01\nWRIT RFAC\nEXIT\n";
  d.write("sph.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA sph_01.par\n" + refine);
  d.write("db.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE BASE TORVA2.txt\nFILE PARA db_01.par\nTRDB\n"
                    "WRIT PARA moved.par\n" + refine);
  auto r1 = [&](const std::string& job) {
    const RunResult r = run_zerna(d, job);
    EXPECT_EQ(r.status, 0) << r.console;
    const std::vector<double> v = last_agreement(d.slurp("zerna.out"));
    return v.empty() ? -1.0 : v[0];
  };
  const double sph = r1("sph.inp");
  const double db = r1("db.inp");
  const std::string lst = d.slurp("zerna.out"), check = d.slurp("zerna.check");
  EXPECT_NE(lst.find("transferred for     5 /     5 atoms"), std::string::npos);
  EXPECT_EQ(lst.find("NO MATCHING"), std::string::npos);

  EXPECT_TRUE(mirrored_atoms(check).empty());
  expect_copied_from_bank(bank, d.slurp("moved.par"), "urea", {"O", "N", "H1", "H2", "C"}, {});
  // The site symmetry of the types takes the forbidden populations out.
  EXPECT_NE(check.find("Imposing symmetry  \"mymz\"  on the multipoles"), std::string::npos);
  EXPECT_NE(check.find("mz  ATOM:    1 URE N      mult# 3  DIPOLE Z"), std::string::npos) << check;
  // Types refined on these sites hold them, and the hydrogens' monopoles
  // need no symmetry: nothing to warn about.
  EXPECT_EQ(lst.find("crystallographic site forbids"), std::string::npos) << lst;

  ASSERT_GT(sph, 0.0);
  EXPECT_LT(db, sph - 0.5) << "R1 (%) with transferred density against spherical atoms";
}

// A test bank made by scripts/make_torva2.py from L-alanine alone (urea
// held out) with one reflection in ten kept out of its fit; transferred
// onto the spherical model, and positions and displacements refined with
// the same reflections kept out, it lowers R1 on those reflections, which
// the bank never saw, against spherical atoms. The bank's kappa' of C, N
// and O are refined (with an uncertainty).
TEST(DatabankHeldOut, TransferLowersR1OnReflectionsTheBankNeverSaw) {
  TempDir d;
  tables(d);
  const std::string made = run_python(
      "import subprocess, sys\nr = subprocess.run([sys.executable, '" + std::string(ZERNA_SOURCE_DIR) +
          "/scripts/make_torva2.py', '--zerna', '" + ZERNA_EXE + "', '--only', 'l-alanine', '--free', '10', '--out', '" +
          d.str() + "test.txt'], capture_output=True, text=True)\nprint(r.returncode, r.stdout, r.stderr)\n",
      d.path());
  ASSERT_EQ(made.substr(0, 2), "0 ") << made;
  const std::string bank = d.slurp("test.txt");
  EXPECT_EQ(bank.find("urea"), std::string::npos);
  EXPECT_NE(bank.find("kappa' refined, 1 reflection in 10 kept out"), std::string::npos) << bank;
  for (const char* type : {"O_C1", "N_CHHH1", "C_NCCH1"}) {
    SCOPED_TRACE(type);
    const size_t at = bank.find("ATOM     " + std::string(type) + " ");
    ASSERT_NE(at, std::string::npos);
    double k1 = 0, k2 = 0, s1 = 0, s2 = 0;
    std::string w;
    std::istringstream kmd(bank.substr(bank.find("\nKMD ", at) + 1));
    kmd >> w >> k1 >> k2;
    std::istringstream esd(bank.substr(bank.find("\nKMD_ESD", at) + 1));
    esd >> w >> s1 >> s2;
    EXPECT_GT(s2, 0.0);
    // N's is well away from 1 (about 0.7).
    if (std::string(type) == "N_CHHH1") {
      EXPECT_GT(std::fabs(k2 - 1.0), 5 * s2);
    }
  }
  d.write("sph_01.par", source("refine/tests/data/l-alanine.par"));
  d.write("db_01.par", source("refine/tests/data/l-alanine.par"));
  d.write("l-alanine.hkl", slurp_file(std::string(ZERNA_SOURCE_DATA) + "/diffraction/l-alanine/l-alanine.hkl"));
  const std::string refine = "HKLI I FORMAT (3I4,2F8.2)\nFREE HKL 10\nFILE DATA l-alanine.hkl\nSELE SCA\nREFI LS 3\n"
                             "SELE SCA XYZ UIJ\nREFI LS 8 CONV 0.01\nWRIT RFAC\nEXIT\n";
  d.write("sph.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA sph_01.par\n" + refine);
  d.write("db.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE BASE test.txt\nFILE PARA db_01.par\nTRDB\n" + refine);
  // R1 of the reflections kept out: the seventh number of the agreement line.
  auto r1_free = [&](const std::string& job) {
    const RunResult r = run_zerna(d, job);
    EXPECT_EQ(r.status, 0) << r.console;
    const std::vector<double> v = last_agreement(d.slurp("zerna.out"));
    return v.size() > 6 ? v[6] : -1.0;
  };
  const double sph = r1_free("sph.inp");
  const double db = r1_free("db.inp");
  EXPECT_NE(d.slurp("zerna.out").find("transferred for    13 /    13 atoms"), std::string::npos);
  ASSERT_GT(sph, 0.0);
  EXPECT_LT(db, sph - 0.5) << "free R1 (%) with the transferred density against spherical atoms";
}

}  // namespace
}  // namespace zerna

namespace zerna {
namespace {

// Rebuilding the shipped bank gives the committed one: texts identical,
// numbers within max(0.1 x ESD, 2 units of the last printed decimal). Fits
// are not bit-reproducible, so another compiler or maths library must pass.
const char* kCompare = R"PY(
import re, subprocess, sys
src, exe, out = sys.argv[1], sys.argv[2], sys.argv[3]
r = subprocess.run([sys.executable, src + '/scripts/make_torva2.py', '--zerna', exe, '--out', out],
                   capture_output=True, text=True)
if r.returncode: print('script failed', r.stdout, r.stderr); sys.exit()
old = open(src + '/data/TORVA2.txt').read().splitlines()
new = open(out).read().splitlines()
if len(old) != len(new): print('line counts', len(old), len(new)); sys.exit()
num = re.compile(r'^-?\d+\.\d*$')
bad = 0
for k, (a, b) in enumerate(zip(old, new)):
    wa, wb = a.split(), b.split()
    if len(wa) != len(wb): print('words differ', k, a, b); bad += 1; continue
    esd = None
    if wa and not wa[0].endswith('_ESD') and k + 1 < len(old) and old[k + 1].split()[:1] == [wa[0] + '_ESD']:
        esd = old[k + 1].split()[1:]
    vi = 0  # the ESD line holds one value per number (DIST and ANGL interleave names)
    for j, (x, y) in enumerate(zip(wa, wb)):
        if num.match(x) and num.match(y) and wa[0] != 'TEXT':
            dec = len(x.split('.')[1])
            tol = 2 * 10 ** -dec
            if esd is not None and vi < len(esd):
                tol = max(tol, 0.1 * float(esd[vi]))
            vi += 1
            if abs(float(x) - float(y)) > tol + 1e-9:
                print('number', k, j, x, y, tol); bad += 1
        elif wa[0] == 'TEXT' and re.sub(r'[0-9.]+%', '', a) != re.sub(r'[0-9.]+%', '', b):
            print('text', k); bad += 1; break
        elif wa[0] != 'TEXT' and x != y:
            print('word', k, x, y); bad += 1
print('bad', bad)
)PY";

// The L-alanine CIF of the disorder tests: cell and symmetry with the atom
// loop's header, the atoms N1 to C2 and the carboxylate carbon.
const std::string kAlanineHead =
    "_cell_length_a 5.9279\n_cell_length_b 12.2597\n_cell_length_c 5.7939\n_cell_angle_alpha 90\n"
    "_cell_angle_beta 90\n_cell_angle_gamma 90\n_diffrn_radiation_wavelength 0.71073\n"
    "_space_group_name_H-M_alt 'P 21 21 21'\nloop_\n_space_group_symop_operation_xyz\nx,y,z\n1/2-x,-y,1/2+z\n"
    "1/2+x,1/2-y,-z\n-x,1/2+y,1/2-z\nloop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
    "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n_atom_site_adp_type\n"
    "_atom_site_occupancy\n_atom_site_disorder_group\n";
const std::string kAlanineAmine =
    "N1 N 0.647300 0.137420 0.182820 0.00565 Uiso 1.0 .\nH1 H 0.698000 0.064900 0.189000 0.03100 Uiso 1.0 .\n"
    "H2 H 0.768700 0.182800 0.201000 0.01700 Uiso 1.0 .\nH3 H 0.579000 0.145900 0.016000 0.03000 Uiso 1.0 .\n"
    "C1 C 0.466190 0.161050 0.354870 0.00498 Uiso 1.0 .\nH4 H 0.423400 0.239900 0.343400 0.00700 Uiso 1.0 .\n"
    "C2 C 0.259890 0.090730 0.303300 0.00745 Uiso 1.0 .\n";
const std::string kAlanineCarboxyl = "C3 C 0.553990 0.140800 0.599940 0.00470 Uiso 1.0 .\n";

// L-alanine imported from a CIF with one group in two parts: the methyl
// hydrogens (0.6 / 0.4, the second set turned by 60 degrees) or the
// carboxylate oxygens (0.7 / 0.3). The ordered carbon bonded to both parts
// is typed on one of them, as its environment string is: it gets its bank
// type's axes, kappas and populations, no atom is left untyped, and the
// neutral molecule C3H7NO2 has 3 x 4 + 7 + 5 + 2 x 6 = 36 valence electrons.
TEST(DatabankShipped, OrderedAtomBesideATwoPartGroupIsTypedOnOnePart) {
  const std::string& head = kAlanineHead;
  const std::string& amine = kAlanineAmine;
  const std::string& carboxyl = kAlanineCarboxyl;
  struct Case {
    const char* name;
    std::string atoms;
    const char* atom;  // the ordered atom bonded to both parts
    int natoms;
  };
  const Case cases[] = {
      {"methyl",
       "O1 O 0.727070 0.083730 0.624350 0.00693 Uiso 1.0 .\nO2 O 0.440890 0.184100 0.761270 0.00670 Uiso 1.0 .\n" +
           amine +
           "H5A H 0.201800 0.108800 0.152000 0.01600 Uiso 0.6 1\nH5B H 0.287742 0.047465 0.166578 0.01600 Uiso 0.4 2\n"
           "H6A H 0.143900 0.107600 0.423000 0.01300 Uiso 0.6 1\nH6B H 0.130389 0.141066 0.275260 0.01300 Uiso 0.4 2\n"
           "H7A H 0.301600 0.009700 0.309000 0.01800 Uiso 0.6 1\nH7B H 0.225488 0.040446 0.440016 0.01800 Uiso 0.4 2\n" +
           carboxyl,
       "C2", 16},
      {"carboxylate",
       "O1A O 0.727070 0.083730 0.624350 0.00693 Uiso 0.7 1\nO1B O 0.758618 0.119457 0.625736 0.00693 Uiso 0.3 2\n"
       "O2A O 0.440890 0.184100 0.761270 0.00670 Uiso 0.7 1\nO2B O 0.408592 0.147003 0.759658 0.00670 Uiso 0.3 2\n" +
           amine +
           "H5 H 0.201800 0.108800 0.152000 0.01600 Uiso 1.0 .\nH6 H 0.143900 0.107600 0.423000 0.01300 Uiso 1.0 .\n"
           "H7 H 0.301600 0.009700 0.309000 0.01800 Uiso 1.0 .\n" + carboxyl,
       "C3", 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    tables(d);
    d.write("TORVA2.txt", source("data/TORVA2.txt"));
    d.write("m.cif", "data_m\n" + head + c.atoms);
    std::string console;
    ASSERT_TRUE(testsupport::run_in(d, testsupport::build_dir() + "/import/Import2Zerna", d.str() + "m.cif C m_00.par",
                                    console))
        << console;
    d.write("t.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE BASE TORVA2.txt\nFILE PARA m_00.par\nTRDB\n"
                     "WRIT PARA moved.par\nNEUT TRDB\nEXIT\n");
    const RunResult r = run_zerna(d, "t.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string lst = d.slurp("zerna.out");
    EXPECT_EQ(count_of(lst, "NO MATCHING Atom-Type found"), 0);
    char n[16];
    std::snprintf(n, sizeof n, "%5d", c.natoms);
    EXPECT_NE(lst.find(std::string(" Multipolar parameters transferred for ") + n + " / " + n + " atoms"), std::string::npos);
    EXPECT_EQ(r.console.find("got no databank type"), std::string::npos) << r.console;
    expect_copied_from_bank(source("data/TORVA2.txt"), d.slurp("moved.par"), "l-alanine", {c.atom},
                            mirrored_atoms(d.slurp("zerna.check")));
    EXPECT_NE(lst.find(" Number of Valence Electrons of Neutral Molecule     36.0000"), std::string::npos);
  }
}


// Local axes proposed on the connectivity TRDB walks, atom by atom: axes
// type, site-symmetry label and the elements of the axis atoms.
std::map<std::string, std::string> trdb_axes(cmdtest::Session& s) {
  ZernaState& st = s.st();
  ZernaAxes ax(st);
  AxesContext& cx = ax.cx();
  std::map<std::string, std::string> out;
  for (int i = 1; i <= st.params.NATOM; ++i) {
    int e[3] = {0, 0, 0};
    std::string type, label;
    local_axes_calc(cx, i, e[0], e[1], e[2], type, label, kAxesTolDist, kAxesTolAngle, kAxesTolVol,
                    &st.bondsmol.molec_virt);
    std::string axis;
    for (int k : e)
      if (k != 0) axis += " " + ptext::rtrim(st.params.ATOME[static_cast<size_t>(unique_atom(cx, k) - 1)].CHEM);
    out[ptext::rtrim(st.params.ATOME[static_cast<size_t>(i - 1)].NAME)] = type + "|" + label + "|" + axis;
  }
  return out;
}

// The methyl of L-alanine in two parts (0.6 / 0.4, turned by 60 degrees)
// against the same molecule with the first part alone: during TRDB the
// methyl carbon sees its carbon and one part's three hydrogens, not seven
// partners, and gets the ordered methyl's axes and three-fold label without
// a warning; each hydrogen of either part gets the ordered hydrogen's axes.
TEST(DatabankShipped, MethylInTwoPartsTakesTheAxesOfItsOrderedTwin) {
  const std::string parts =
      "H5A H 0.201800 0.108800 0.152000 0.01600 Uiso 0.6 1\nH5B H 0.287742 0.047465 0.166578 0.01600 Uiso 0.4 2\n"
      "H6A H 0.143900 0.107600 0.423000 0.01300 Uiso 0.6 1\nH6B H 0.130389 0.141066 0.275260 0.01300 Uiso 0.4 2\n"
      "H7A H 0.301600 0.009700 0.309000 0.01800 Uiso 0.6 1\nH7B H 0.225488 0.040446 0.440016 0.01800 Uiso 0.4 2\n";
  const std::string ordered =
      "H5 H 0.201800 0.108800 0.152000 0.01600 Uiso 1.0 .\nH6 H 0.143900 0.107600 0.423000 0.01300 Uiso 1.0 .\n"
      "H7 H 0.301600 0.009700 0.309000 0.01800 Uiso 1.0 .\n";
  const std::string oxygens =
      "O1 O 0.727070 0.083730 0.624350 0.00693 Uiso 1.0 .\nO2 O 0.440890 0.184100 0.761270 0.00670 Uiso 1.0 .\n";
  std::map<std::string, std::string> axes[2];
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k == 0 ? "two parts" : "ordered");
    cmdtest::Session s;
    TempDir& d = s.dir();
    tables(d);
    d.write("TORVA2.txt", source("data/TORVA2.txt"));
    d.write("m.cif", "data_m\n" + kAlanineHead + oxygens + kAlanineAmine + (k == 0 ? parts : ordered) +
                         kAlanineCarboxyl);
    std::string console;
    ASSERT_TRUE(testsupport::run_in(d, testsupport::build_dir() + "/import/Import2Zerna", d.str() + "m.cif C m_00.par",
                                    console))
        << console;
    ASSERT_EQ(s.run({"FILE TABL " + d.str() + "zerna.tab", "FILE WAVE " + d.str() + "WAVEF", "FILE PARA m_00.par",
                     "FILE BASE TORVA2.txt", "TRDB"}),
              "");
    s.st().io.listing.flush();
    EXPECT_EQ(count_of(d.slurp("zerna.out"), "axes & symmetry are not optimized"), 0);
    axes[k] = trdb_axes(s);
  }
  const std::map<std::string, std::string>& two = axes[0];
  const std::map<std::string, std::string>& one = axes[1];
  ASSERT_EQ(one.at("C2"), " ZX|3m      | C H");
  EXPECT_EQ(two.at("C2"), one.at("C2"));
  for (const char* h : {"H5", "H6", "H7"})
    for (const char* part : {"Aa", "Bb"}) {
      SCOPED_TRACE(std::string(h) + part);
      EXPECT_EQ(two.at(std::string(h) + part), one.at(h));
    }
}


TEST(DatabankShipped, ScriptRebuildsTheCommittedBank) {
  testsupport::TempDir d;
  d.write("cmp.py", kCompare);
  std::string out;
  int status = 0;
  testsupport::capture(std::string(ZERNA_PYTHON) + " " + d.str() + "cmp.py " + ZERNA_SOURCE_DIR + " " + ZERNA_EXE +
                           " " + d.str() + "TORVA2.txt 2>&1",
                       out, status);
  EXPECT_EQ(out, "bad 0\n");
}

}  // namespace
}  // namespace zerna
