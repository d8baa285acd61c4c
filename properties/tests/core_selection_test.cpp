// The selection language on L-alanine and a two-residue peptide (a table of
// selection lines against the masks they give), and SELE SAVE: the saved
// fragment read back gives every saved atom the local frame (its own
// position and the points of its axis atoms, symmetry codes applied), kappa
// set and populations it has in the full model.
#include <algorithm>
#include <cmath>

#include "properties/core/selection.h"
#include "properties/core/vtext.h"
#include "properties/model/param_reader.h"
#include "properties/model/symmetry.h"
#include "properties/model/xyz_writer.h"
#include "vz_test_support.h"

namespace vzerna::vztest {
namespace {

// Reads a model text into a fresh batch session.
void load(Session& s, const std::string& text, const std::string& name = "model.par") {
  s.dir().write(name, text);
  s.st().filemodule.paramfil = "%" + s.dir().file(name);
  readpar(s.st(), false);
}

std::string mask_text(const std::vector<int>& m) {
  std::string t;
  for (int v : m) t += v == 1 ? '1' : '0';
  return t;
}

struct SeleCase {
  const char* lines;
  const char* atoms;    // expected atom mask
  const char* dummies;  // expected dummy mask
};

TEST(Selection, PeptideTable) {
  const SeleCase cases[] = {
      {"ALL\nEND\n", "11111111111", "1"},
      {"+ZONE 2\nEND\n", "00000011111", "0"},
      {"zon 2 1\nEND\n", "11111111111", "0"},             // abbreviation, range swapped
      {"RESI GLY\nEND\n", "00000011111", "0"},
      {"CHEM H\nEND\n", "01000001000", "0"},
      {"ALL\n-CHEM C\nEND\n", "11000111001", "1"},
      {"ATOM\n3\nEND\n", "00100000000", "0"},              // by number
      {"ATOM\nCA\nEND\n", "00100000000", "0"},             // first atom of the name
      {"ATOM\nCA 2\nEND\n", "00000000100", "0"},           // name and residue
      {"ATOM\n0.500 0.150 0.100\nEND\n", "00000000100", "0"},  // position
      {"+ATOM\n1\n+ATOM\n12\nEND\n", "10000000000", "1"},   // number past the atoms: dummy
      {"+ATOM\n1\n+ATOM\nDX1\nEND\n", "10000000000", "1"},  // dummy by name
      {"ALL\n-ALL\n+ATOM 5\nEND\n", "00001000000", "0"},   // the atom on the ATOM line, as at a terminal
      {"+ATOM CA 2\nEND\n", "00000000100", "0"},
      {"DISO\nEND\n", "00010000000", "0"},
      {"MACH\n1 1\nEND\n", "11101100000", "0"},
      {"MACH\n2\nEND\n", "00000011111", "0"},
      {"PEPT\n1 2\nEND\n", "00001111000", "0"},
      {"ALL\n-MACH\n1 2\nEND\n", "00010000000", "1"},
      {"ZO 2\n+ATOM\n1\nEND\n", "<FATAL>", ""},             // ZO is no sub-word: out of step
      {"-ALL\nEND\n", "11111111111", "1"},                  // nothing left: everything
  };
  for (const SeleCase& c : cases) {
    Session s(true);
    load(s, kPeptide);
    s.feed(c.lines);
    std::vector<int> ma(11, 0), md(1, 0);
    int n = 0, nd = 0;
    if (std::string(c.atoms) == "<FATAL>") {
      EXPECT_NE(s.fatal([&] { selection(s.st(), n, nd, ma, md); }).find("INVALID ANSWER \"ZO 2\" IN line 1"),
                std::string::npos);
      continue;
    }
    selection(s.st(), n, nd, ma, md);
    EXPECT_EQ(mask_text(ma), c.atoms) << c.lines;
    EXPECT_EQ(mask_text(md), c.dummies) << c.lines;
    EXPECT_EQ(n, count_of(c.atoms, "1")) << c.lines;
  }
}

// A refused answer in a command file (a ZONE, MACH or PEPT range outside the
// model's residues, a PEPT range of one number, a RESI name of no residue, a
// CHEM type of no atom, ATOM coordinates of no stored position)
// stops the run at once, naming the line and the answer: read again, the
// next lines were taken as answers, so that a later line put the file out of
// step (exit 0 with a selection nobody asked for) and otherwise the run ended
// inside the selection. At the terminal the answer is asked again.
TEST(Selection, ARefusedAnswerStopsACommandFileAndIsAskedAgainAtTheTerminal) {
  struct Case {
    const char* lines;
    const char* message;
    const char* expecting;
  };
  const char* numbers = "one or two residue numbers from 1 to 2";
  const Case cases[] = {
      {"ZONE 1 9\n2\nEND\n", "INVALID RESIDUE RANGE \"1 9\" IN line 3 of the command file run.inp", numbers},
      {"+ZONE\n5\n1 1\nEND\n", "INVALID RESIDUE RANGE \"5\" IN line 4 of the command file run.inp", numbers},
      {"ALL\n-ZONE 0\nEND\n", "INVALID RESIDUE RANGE \"0\" IN line 4 of the command file run.inp", numbers},
      {"MACH\n9\n1 1\nEND\n", "INVALID RESIDUE RANGE \"9\" IN line 4 of the command file run.inp", numbers},
      {"PEPT\n1\n1 2\nEND\n", "INVALID RESIDUE RANGE \"1\" IN line 4 of the command file run.inp",
       "two residue numbers from 1 to 2"},
      {"ALL\n-PEPT\n2 3\n1 2\nEND\n", "INVALID RESIDUE RANGE \"2 3\" IN line 5 of the command file run.inp",
       "two residue numbers from 1 to 2"},
      {"RESI\ngly\nGLY\nEND\n", "INVALID RESIDUE NAME \"gly\" IN line 4 of the command file run.inp",
       "a residue name of the model"},
      {"RESI SER\nEND\n", "INVALID RESIDUE NAME \"SER\" IN line 3 of the command file run.inp",
       "a residue name of the model"},
      // A chemical type or a position of no atom selected nothing, and the
      // command after the selection ran on the atoms selected before.
      {"CHEM S\nEND\n", "INVALID CHEMICAL TYPE \"S\" IN line 3 of the command file run.inp",
       "the chemical type of atoms of the model"},
      {"ALL\n-CHEM\nh\nEND\n", "INVALID CHEMICAL TYPE \"h\" IN line 5 of the command file run.inp",
       "the chemical type of atoms of the model"},
      {"+ATOM\n0.1 0.1 0.2\nEND\n", "----Atom not found! ----",
       "no atom or dummy atom has exactly these fractional coordinates"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    TempDir d;
    d.write("pep.par", kPeptide);
    write_file(d.path() / "home/.config/zerna/zerna.ini", ini_with_tables());
    d.write("run.inp", std::string("pep.par\nSELE\n") + c.lines + "STOP\n");
    const ExeRun r = run_vzerna(d, "run.inp", "", true);
    EXPECT_NE(r.status, 0) << r.console;
    EXPECT_NE(r.console.find(c.message), std::string::npos) << r.console;
    EXPECT_NE(r.console.find(c.expecting), std::string::npos) << r.console;
    const std::string listing = d.slurp("vzerna.out");
    EXPECT_EQ(listing.find("selected nr1 to nr2"), std::string::npos) << listing;
    EXPECT_EQ(listing.find(" selected."), std::string::npos) << listing;
  }

  const SeleCase asked_again[] = {
      {"ZONE\n5\n1 1\nEND\n", "11111100000", "0"},
      {"MACH\n0\n1 1\nEND\n", "11101100000", "0"},
      {"PEPT\n1\n1 2\nEND\n", "00001111000", "0"},      // one number: warnings, asked again
      {"RESI\ngly\nGLY\nEND\n", "00000011111", "0"},      // names are case-sensitive
      {"CHEM\nS\nO\nEND\n", "00000100001", "0"},         // a type of no atom
  };
  for (const SeleCase& c : asked_again) {
    Session s(false);
    load(s, kPeptide);
    s.feed(c.lines);
    std::vector<int> ma(11, 0), md(1, 0);
    int n = 0, nd = 0;
    selection(s.st(), n, nd, ma, md);
    EXPECT_EQ(mask_text(ma), c.atoms) << c.lines;
    EXPECT_EQ(mask_text(md), c.dummies) << c.lines;
  }
}

TEST(Selection, AlanineAndTheClearingQuestion) {
  const SeleCase cases[] = {
      {"RESI ALA\nEND\n", "1111111111111", ""},
      {"CHEM O\nEND\n", "1100000000000", ""},
      {"ALL\n-CHEM H\n-ATOM\nC3\nEND\n", "1110001010000", ""},
      {"+ATOM\nH7 1\nEND\n", "0000000000010", ""},
  };
  for (const SeleCase& c : cases) {
    Session s(true);
    load(s, slurp(source_file("examples/first-run/alanine_01.par")));
    s.feed(c.lines);
    std::vector<int> ma(13, 0), md;
    int n = 0, nd = 0;
    selection(s.st(), n, nd, ma, md);
    EXPECT_EQ(mask_text(ma), c.atoms) << c.lines;
  }
  // A partial selection asks whether to clear it: "N" keeps it, "Y" clears
  // it; a line that is neither ends a command-file run, naming the line.
  Session s(true);
  load(s, slurp(source_file("examples/first-run/alanine_01.par")));
  std::vector<int> ma(13, 0), md;
  ma[0] = 1;
  int n = 0, nd = 0;
  s.feed("N\n+ATOM\n2\nEND\n");
  selection(s.st(), n, nd, ma, md);
  EXPECT_EQ(mask_text(ma), "1100000000000");
  s.feed("+ATOM\n3\nEND\n");
  EXPECT_NE(s.fatal([&] { selection(s.st(), n, nd, ma, md); }).find("INVALID ANSWER \"+ATOM\" IN line 1"),
            std::string::npos);
}

// Two fragments with their kept operators, one after the other: the first
// fragment's copies stay as they were.
TEST(Selection, FragmentsWithTheirSymmetry) {
  Session s(true);
  load(s, kPeptide);
  s.feed("RESI ALA\nEND\n55501\nATOM\n9\nEND\n55501 65501\n");
  KeptSet first, second;
  std::vector<char> m1, d1, m2, d2;
  select_mask_sym(s.st(), first, 11, 1, m1, d1);
  select_mask_sym(s.st(), second, 11, 1, m2, d2);
  EXPECT_EQ(first.ortep, std::vector<std::string>{"55501"});
  EXPECT_EQ(second.ortep, (std::vector<std::string>{"55501", "65501"}));
  EXPECT_EQ(std::count(m1.begin(), m1.end(), 1), 6);
  EXPECT_EQ(std::count(m2.begin(), m2.end(), 1), 1);
  EXPECT_EQ(second.trans[1][0], 1.0);
}

// ---- SELE SAVE ---------------------------------------------------------------

// A C 2/c model with LEVEL kappa sets, dummies, three-atom axes and axis
// atoms with symmetry codes (one with a centring suffix).
const char* kLevelModel = R"(! level model
CELL 12.5 8.25 14.75 90.0 112.5 90.0 0.5594
SYMM 2 C CENTRO
 X, Y, Z
 -X, Y, 1/2-Z
SCALE 1 1.0
FMULT 1.0
UOVER 0.0 0.0 0.0 0.0 0.0 0.0 ANI
SOLVT 0.35 45.0
EXTIN 0.1
DUMMY 2
 0.5 0.5 0.5 DM1
DUMY 0.25 0.25 0.25
KAPPA 3 LEVEL
 1.01 1.1 1.2 1.3 1.4 1.5 1.6 1.7
 0.98 0.9 0.91 0.92 0.93 0.94 0.95 0.96
 0.99 1.0 1.0 1.0 1.0 1.0 1.0 1.0
ATOMS 6
ATOM 1 Fe1 HEM 1 0.01 0.02 0.03 1.0 2 Fe
3ZX N1 N2 N3 32P K1
UANI 0.011 0.012 0.013 -0.001 0.002 -0.0005
6.5 0.0 0.01 -0.02 0.03 0.1 -0.1 0.05 0.0 0.02
0.01 0.02 0.03 0.04 0.05 0.06 0.07
0.1 0.0 0.0 0.2 0.0 0.0 0.3 0.0 0.0
0.01 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 -0.05
ATOM 2 N1 HEM 1 0.11 0.12 0.13 1.0 1 N
bXY Fe1 N2 HEX K1
UISO 0.02
5.0 0.0 0.1 0.0 0.0 0.2 0.0 0.0 0.0 0.0
0.0 0.0 0.0 0.0 0.0 0.0 0.3
0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.4
ATOM 3 N2 HEM 1 0.21 0.22 0.23 1.0 1 N
ZX Fe1 -N1_SYM55502 QUA K3
UISO 0.025
5.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0
ATOM 4 N3 HEM 1 0.31 0.32 0.33 1.0 1 N
3BZ Fe1 1_N1_SYMM55502+C N2 OCT K2
UANI 0.02 0.02 0.02 0.0 0.0 0.0
5.0 0.0 0.0 0.0 0.1 0.0 0.0 0.0 0.0 0.0
0.0 0.2 0.0 0.0 0.0 0.0 0.0
ATOM 5 C1a HEM 2 0.41 0.42 0.43 0.5 1 C
3zb 1_Fe1 -1_N1 6 DIP K2
UISO 0.03
4.0 0.0 0.1 0.1 0.1
ATOM 6 C1b HEM 2 0.45 0.46 0.47 0.5 1 C
ZX 1_Fe1 DM1 MON K3
UISO 0.03
4.0 0.0
STOP
)";

// The Cartesian points that define atom n's local frame: the atom, then each
// axis atom (codes applied), with the sign of each axis.
std::vector<std::pair<Vec3, int>> frame_points(VZernaState& st, int n) {
  const Molecule& m = st.params.dens_molecul;
  const AtomType& a = m.atom[static_cast<size_t>(n - 1)];
  std::vector<std::pair<Vec3, int>> out{{to_orth(m, a.xyz), 1}};
  const int naxes = a.axsgn == '3' ? 3 : 2;
  for (int k = 0; k < naxes; ++k) {
    const int num = k == 0 ? a.nax : k == 1 ? a.nay : a.naz;
    const std::string& code = k == 0 ? a.isymx : k == 1 ? a.isymy : a.isymz;
    const int q = std::abs(num);
    EXPECT_NE(q, 0) << a.atom << " axis " << k;
    if (q == 0) continue;
    Vec3 p = q <= m.natm ? m.atom[static_cast<size_t>(q - 1)].xyz : m.dummy[static_cast<size_t>(q - m.natm - 1)].xyz;
    if (!code.empty()) sym_xyz(st, p, code, p);
    out.push_back({to_orth(m, p), num < 0 ? -1 : 1});
  }
  return out;
}

// The same with set 2 elliptical.
const std::string kEllipticalModel = [] {
  std::string t = kLevelModel;
  const std::string from = " 0.98 0.9 0.91";
  t.replace(t.find(from), from.size(), "E 0.98 1.03 0.95 0.02 -0.04 0.03 0.9 0.91");
  return t;
}();

struct SaveCase {
  std::string model;
  const char* selection;  // selection lines before SAVE
  const char* capping;    // answer to the capping-hydrogen question
  int hydrogens;          // capping hydrogens expected
};

TEST(SaveSelection, SavedFramesKappasAndPopulationsAreThoseOfTheModel) {
  const SaveCase cases[] = {
      {kPeptide, "+ZONE 2\n+ATOM\n5\n", "Y", 2},
      {kPeptide, "+ZONE 2\n+ATOM\n5\n", "N", 0},
      {kPeptide, "+ATOM\n6\n+ATOM\n12\n", "Y", 1},
      {kLevelModel, "+ATOM\n3\n+ATOM\n4\n+ATOM\n5\n", "N", 0},
      {kLevelModel, "+ATOM\n3\n+ATOM\n4\n+ATOM\n5\n", "Y", 5},
      {kLevelModel, "+ATOM\n6\n+ATOM\n2\n", "Y", 2},
      {kEllipticalModel, "+ATOM\n3\n+ATOM\n4\n+ATOM\n5\n", "N", 0},
  };
  for (const SaveCase& c : cases) {
    Session s(true);
    load(s, c.model);
    s.feed(std::string(c.selection) + "SAVE\n" + c.capping + "\nfrag.par\nEND\n");
    const Molecule& m = s.st().params.dens_molecul;
    std::vector<int> ma(static_cast<size_t>(m.natm), 0), md(static_cast<size_t>(m.ndum), 0);
    int n = 0, nd = 0;
    selection(s.st(), n, nd, ma, md);
    const std::string saved = s.dir().slurp("frag.par");
    ASSERT_FALSE(saved.empty()) << c.selection;

    Session r(true);
    load(r, saved, "frag.par");
    const Molecule& f = r.st().params.dens_molecul;
    EXPECT_EQ(f.kap2level, m.kap2level) << saved;
    int j = 0;
    for (int i = 1; i <= m.natm; ++i) {
      if (ma[static_cast<size_t>(i - 1)] != 1) continue;
      ++j;
      const AtomType& a = m.atom[static_cast<size_t>(i - 1)];
      const AtomType& b = f.atom[static_cast<size_t>(j - 1)];
      ASSERT_EQ(a.atom, b.atom) << saved;
      const auto pa = frame_points(s.st(), i), pb = frame_points(r.st(), j);
      ASSERT_EQ(pa.size(), pb.size()) << a.atom << "\n" << saved;
      for (size_t k = 0; k < pa.size(); ++k) {
        EXPECT_EQ(pa[k].second, pb[k].second) << a.atom << " axis " << k;
        for (int q = 0; q < 3; ++q) EXPECT_NEAR(pa[k].first[q], pb[k].first[q], 1e-6) << a.atom << " axis " << k << "\n" << saved;
      }
      EXPECT_EQ(std::string(1, a.axsgn) + a.atax1 + a.atax2, std::string(1, b.axsgn) + b.atax1 + b.atax2);
      const KappaType& ka = m.kappa[static_cast<size_t>(a.nfk - 1)];
      const KappaType& kb = f.kappa[static_cast<size_t>(b.nfk - 1)];
      EXPECT_NEAR(ka.kap1, kb.kap1, 1e-6);
      EXPECT_EQ(ka.ell, kb.ell) << a.atom << "\n" << saved;
      for (int q = 0; q < 6; ++q) EXPECT_NEAR(ka.kel[static_cast<size_t>(q)], kb.kel[static_cast<size_t>(q)], 1e-6) << a.atom;
      for (int q = 0; q < 7; ++q) EXPECT_NEAR(ka.kap2[static_cast<size_t>(q)], kb.kap2[static_cast<size_t>(q)], 1e-6) << a.atom;
      EXPECT_EQ(a.npol, b.npol);
      for (int q = 0; q < 50; ++q) EXPECT_NEAR(a.pa[static_cast<size_t>(q)], b.pa[static_cast<size_t>(q)], 5e-4) << a.atom;
      EXPECT_EQ(a.jtf, b.jtf);
      for (int q = 0; q < 6; ++q) EXPECT_NEAR(a.beta[static_cast<size_t>(q)], b.beta[static_cast<size_t>(q)], 1e-6);
    }
    EXPECT_EQ(f.natm, n + c.hydrogens);
  }
}

TEST(SaveSelection, ClearzeroShortensZeros) {
  EXPECT_EQ(clearzero("UANI  0.000000  0.010000  0.000000", 1), "UANI  0.        0.010000  0.      ");
  EXPECT_EQ(clearzero("  1.000  0.000 -0.250  0.000", 1), "  1.000  0.     -.250  0.000");
  EXPECT_EQ(clearzero("  1.000  0.000 -0.250", 0), "  1.000  0.    -0.250");
}

TEST(FileIncrement, NextNumberedNames) {
  Session s;
  const std::string d = s.dir().str();
  const std::pair<const char*, std::string> cases[] = {
      {"mol1", "mol2"},     {"mol9", "mol10"},       {"mol19", "mol20"},  {"x09", "x10"},
      {"mol99", "mol100"},  {"mol199", "mol200"},    {"x099", "x100"},    {"mol999", "mol1000"},
      {"x.par08", "x.par09"}, {"mol.par", d + "parameters.current"}, {"", d + "parameters.current"},
      {"9", "10"},          {"99", "100"},
  };
  for (const auto& c : cases) {
    std::string cur = c.first;
    EXPECT_EQ(file_increment(s.st(), cur), c.second) << c.first;
  }
}

}  // namespace
}  // namespace vzerna::vztest
