// Atom-list readers on a two-residue model: every written form of a line
// (pairs, residue first, residue-name patterns, "++"/"--", ALL, similarity
// word counts, five-character names, "/") against the groups it must give.
#include <gtest/gtest.h>

#include <set>

#include "core/errors.h"
#include "geometry/connectivity.h"
#include "restraints_fixture.h"

namespace zerna::testing {
namespace {

using Groups = std::vector<std::vector<int>>;

// Atom numbers of the dipeptide.
enum { N1 = 1, CA1, C1, O1, CB1, H1, HA1, N2, CA2, C2, O2, CBa, CBb, HA2, HXT };

// One line of the table: the reader to call, the restraint line it gets, and the rows of atom
// numbers it must leave in the state. A target or sigma of -9 or -1 is not compared, as for a
// reader that returns no such value or a line that matches no atoms.
struct Case {
  const char* reader;  // "2", "3", "4", "1res", "1atom", "simdis", "simang"
  const char* line;
  Groups groups;
  float target, sigma;
};

// Each test gets a fresh state with the dipeptide already read, so atom numbers 1 to 15 of the
// enum hold at the start of every test body.
class Readers : public ::testing::Test {
 protected:
  void SetUp() override { d.read_model(kDipeptideModel); }
  RestraintDir d;

  // Calls the reader named in the case and returns a copy of the groups it left in atomread. A
  // reader name outside the chain calls nothing, and the groups of the previous reading would come
  // back, so a new name needs its own branch here.
  Groups read(const Case& c, float& t, float& s, std::string& status) {
    ZernaState& st = d.st();
    const std::string line = c.line;
    const std::string r = c.reader;
    // Values no reader returns for a well-formed line: a 0.0 afterwards was written by the reader,
    // as for the sigma after "/", while -1 means it was left alone. The "1atom" branch has no
    // values to pass and leaves both at -1.
    t = s = -1.0f;
    status = "    ";
    if (r == "2") readatom2res(st, line, 1, 2, t, s, status);
    else if (r == "3") readatom3res(st, line, 1, 2, t, s, status);
    else if (r == "4") readatom4res(st, line, 1, 2, t, s, status);
    else if (r == "1res") readatom1res(st, line, 1, t, s, status);
    else if (r == "1atom") read1atom(st, 1, line);
    else if (r == "simdis") readatsimdis(st, line, s, status);
    else if (r == "simang") readatsimang(st, line, s, status);
    return d.groups();
  }
};

TEST_F(Readers, LineFormsGiveTheirGroups) {
  // Rows are compared in order, and so are the atoms within a row. "SIMDIS ALA N CA ALA C O" must
  // give both N-CA pairs before both C-O pairs, and "--1 N C" must give {N2, C1}, not {C1, N2}.
  const std::vector<Case> cases = {
      // Plain forms.
      {"2", "DISTAN N 1 CA 1 1.46 0.01", {{N1, CA1}}, 1.46f, 0.01f},
      {"2", "DISTAN 1 N CA 1.46 0.01", {{N1, CA1}}, 1.46f, 0.01f},
      {"2", "DISTAN N 1 CA 1 1.46 / 0.01", {{N1, CA1}}, 1.46f, 0.0f},  // "/" ends the values
      {"2", "DISTAN N 1 CA 9 1.46 0.01", {}, -9, -9},                   // no CA in residue 9
      {"3", "ANGLER N 1 CA 1 C 1 111. 1.", {{N1, CA1, C1}}, 111.0f, 1.0f},
      {"4", "CHIVOL 1 N CA C CB 2.5 0.2", {{N1, CA1, C1, CB1}}, 2.5f, 0.2f},
      {"1atom", "VALRES HXT123 2 1.0 0.1", {{HXT}}, -9, -9},  // a name is looked up by five characters
      // Residue-name patterns: one group per residue; a disordered CB gives
      // one group per alternative, never a mixed one.
      {"2", "DISTAN ALA N CA 1.46 0.01", {{N1, CA1}, {N2, CA2}}, 1.46f, 0.01f},
      {"2", "DISTAN ALA CA CB 1.53 0.01", {{CA1, CB1}, {CA2, CBa}, {CA2, CBb}}, 1.53f, 0.01f},
      {"3", "ANGLER ALA N CA C 111. 1.", {{N1, CA1, C1}, {N2, CA2, C2}}, 111.0f, 1.0f},
      {"3", "ANGLER ALA N ALA CA ALA C 111. 1.", {{N1, CA1, C1}, {N2, CA2, C2}}, 111.0f, 1.0f},
      {"1atom", "VALRES ALA CA 4. 0.1", {{CA1}, {CA2}}, -9, -9},
      // ALL: per residue and disorder part; an ordered group is given once.
      {"2", "DISTAN ALL CA CB 1.53 0.01", {{CA1, CB1}, {CA2, CBa}, {CA2, CBb}}, 1.53f, 0.01f},
      {"1atom", "VALRES ALL CB 4. 0.1", {{CB1}, {CBa}, {CBb}}, -9, -9},
      // Neighbouring residues.
      {"2", "DISTAN ++1 C N 1.33 0.01", {{C1, N2}}, 1.33f, 0.01f},
      {"2", "DISTAN +++ C N 1.33 0.01", {{C1, N2}}, 1.33f, 0.01f},
      {"2", "DISTAN --1 N C 1.33 0.01", {{N2, C1}}, 1.33f, 0.01f},
      {"2", "DISTAN ++ N CA 1.46 0.01", {{N1, CA1}, {N2, CA2}}, 1.46f, 0.01f},
      // Similarity lines, told apart by their word counts.
      {"simdis", "SIMDIS N 1 CA 1 N 2 CA 2 0.01", {{N1, CA1}, {N2, CA2}}, -1, 0.01f},
      {"simdis", "SIMDIS ALA N CA ALA C O 0.01", {{N1, CA1}, {N2, CA2}, {C1, O1}, {C2, O2}}, -1, 0.01f},
      {"simdis", "SIMDIS ALL N ALL CA 0.01", {{N1, CA1}, {N2, CA2}}, -1, 0.01f},
      {"simdis", "SIMDIS ALA N CA 0.01", {{N1, CA1}, {N2, CA2}}, -1, 0.01f},
      {"simdis", "SIMDIS 1 N CA CA C 0.01", {{N1, CA1}, {CA1, C1}}, -1, 0.01f},
      {"simdis", "SIMDIS N 1 CA 1 N 1 CA 1 0.01", {{N1, CA1}}, -1, 0.01f},  // each distinct pair once
      {"simang", "SIMANG N 1 CA 1 C 1 N 2 CA 2 C 2 0.2", {{N1, CA1, C1}, {N2, CA2, C2}}, -1, 0.2f},
      {"simang", "SIMANG ALA N CA C 0.2", {{N1, CA1, C1}, {N2, CA2, C2}}, -1, 0.2f},
      {"simang", "SIMANG ALL N ALL CA ALL C 0.2", {{N1, CA1, C1}, {N2, CA2, C2}}, -1, 0.2f},
      // Lists of single atoms.
      {"1res", "SIMPLM CA 1 CA 2 0.01", {{CA1}, {CA2}}, 0.01f, -9},
      {"1res", "SIMPLM 1 N CA C 0.01", {{N1}, {CA1}, {C1}}, 0.01f, -9},
      {"1res", "SIMPLM ALA CA 0.01", {{CA1}, {CA2}}, 0.01f, -9},
      {"1res", "SIMPLM ALA N ALA CA 0.01", {{N1}, {N2}, {CA1}, {CA2}}, 0.01f, -9},
  };
  // All cases run on one state, one after the other, so this also checks that each reader drops
  // the groups of the line before it.
  for (const Case& c : cases) {
    float t, s;
    std::string status;
    EXPECT_EQ(read(c, t, s, status), c.groups) << c.line;
    // The skip values are compared exactly, which works because -9 and -1 have exact float
    // representations.
    if (c.target != -9 && c.target != -1) {
      EXPECT_FLOAT_EQ(t, c.target) << c.line;
    }
    if (c.sigma != -9 && c.sigma != -1) {
      EXPECT_FLOAT_EQ(s, c.sigma) << c.line;
    }
  }
}

TEST_F(Readers, StatusWordNamesWhatIsMissing) {
  float t, s;
  std::string status;
  // A missing target does not discard the atoms: the C1-N2 group stands, the status says TARG and
  // the target is returned as 0.
  EXPECT_EQ(read({"2", "DISTAN ++1 C N", {}, 0, 0}, t, s, status), (Groups{{C1, N2}}));
  EXPECT_EQ(status, "TARG");
  EXPECT_EQ(t, 0.0f);
  read({"2", "DISTAN ++1 C N 1.33", {}, 0, 0}, t, s, status);
  EXPECT_EQ(status, "SIGT");
  // readatres is called directly here, so the width of a group is set by hand first. groups() uses
  // the same field as its row length.
  d.st().atomread.natgroup = 2;
  readatres(d.st(), "DISTAN ALA N", 1, 2, t, s, status);
  EXPECT_EQ(status, "ATOM");
  EXPECT_TRUE(d.groups().empty());
  read({"2", "DISTAN ALL N CA 1.46", {}, 0, 0}, t, s, status);
  EXPECT_EQ(status, "SIGT");
  // The first call runs with the restraints log closed and must still give an empty list. The
  // second repeats it with the log open to catch the message, whose count of 4 includes the
  // keyword and the sigma.
  EXPECT_EQ(read({"simdis", "SIMDIS N 1 0.01", {}, 0, 0}, t, s, status), Groups{});
  d.st().logs.restraints.open(d.path("RESTRAIN.log"));
  read({"simdis", "SIMDIS N 1 0.01", {}, 0, 0}, t, s, status);
  d.st().logs.restraints.close();
  EXPECT_NE(d.slurp("RESTRAIN.log").find("RESTRAIN LINE TOO SHORT  nb words= 4"), std::string::npos);
}

TEST_F(Readers, RewritesOfAList) {
  AtomRead& ar = d.st().atomread;
  // Puts hand-made rows into the shared list. The width must be set before the rows go in, and
  // each row must have exactly that many entries. The temporary vector lives until append returns,
  // so its pointer is valid for the call.
  const auto fill = [&](int width, const Groups& g) {
    ar.natgroup = width;
    ar.allocate(1);
    for (const auto& row : g) ar.append(std::vector<int32_t>(row.begin(), row.end()).data());
  };
  // Rows of four are cut into pairs and a repeated pair is kept once: here both halves are N1-CA1,
  // and in the next list four halves give two distinct pairs.
  fill(4, {{N1, CA1, N1, CA1}});
  reorderat(d.st(), 2);
  EXPECT_EQ(d.groups(), (Groups{{N1, CA1}}));
  fill(4, {{N1, CA1, C1, O1}, {C1, O1, N1, CA1}});
  reorderat(d.st(), 2);
  EXPECT_EQ(d.groups(), (Groups{{N1, CA1}, {C1, O1}}));
  // The first row gives only N1, because its CA1 stands behind the 0. CA1 comes from the second
  // row, where N1 is a repeat, so the result is N1, CA1, C1.
  fill(3, {{N1, 0, CA1}, {CA1, N1, C1}});
  reorderat(d.st(), 1);  // a group is read up to its first empty place
  EXPECT_EQ(d.groups(), (Groups{{N1}, {CA1}, {C1}}));
  // One atom per kappa set: N1 and CA1 share set 1, H1 has set 2.
  fill(1, {{N1}, {CA1}, {H1}, {0}, {CA2}});
  // The return value is the number of kappa sets found. The first atom of each set is moved to the
  // front, the 0 row is passed over, and a 0 closes the list in row 3, where H1 stood before.
  EXPECT_EQ(reduce_kap_iatr(d.st()), 2);
  EXPECT_EQ(ar.at(1, 1), N1);
  EXPECT_EQ(ar.at(2, 1), H1);
  EXPECT_EQ(ar.at(3, 1), 0);
}

// The same three-value reader takes residue first, name and residue pairs, and a residue-name
// pattern. Each form checks a different value, so a shift by one word in any of them would show.
TEST_F(Readers, UijPlusPairForms) {
  ZernaState& st = d.st();
  float v1, v2, v3;
  std::string status = "    ";
  read_2atom_nval(st, "UIJPLU 1 CA HA 0.006 0.012 0.0001", 1, 3, v1, v2, v3, status);
  EXPECT_EQ(d.groups(), (Groups{{CA1, HA1}}));
  EXPECT_FLOAT_EQ(v3, 0.0001f);
  read_2atom_nval(st, "UIJPLU CA 2 HA 2 0.006 0.012 0.0001", 1, 3, v1, v2, v3, status);
  EXPECT_EQ(d.groups(), (Groups{{CA2, HA2}}));
  EXPECT_FLOAT_EQ(v1, 0.006f);
  read_2atom_nval(st, "UIJPLU ALA CA HA 0.006 0.012 0.0001", 1, 3, v1, v2, v3, status);
  EXPECT_EQ(d.groups(), (Groups{{CA1, HA1}, {CA2, HA2}}));
  EXPECT_FLOAT_EQ(v2, 0.012f);
}

TEST_F(Readers, ConstraintLineSets) {
  ZernaState& st = d.st();
  AtomRead& ar = st.atomread;
  // The constraint readers fill a flat list instead of groups. Only the first nidlist entries
  // belong to the current line.
  auto ids = [&] { return std::vector<int>(ar.idlist.begin(), ar.idlist.begin() + ar.nidlist); };
  int count = 0;
  readatomscon(st, "CONKAP C 1 N 2 O 1", 1, count);
  // The list comes back in ascending atom number, not as written: C 1, N 2, O 1 are atoms 3, 8 and
  // 4 and return as 3, 4, 8.
  EXPECT_EQ(ids(), (std::vector<int>{C1, O1, N2}));
  readatomscon(st, "CONKAP 1 N CA O", 1, count);
  EXPECT_EQ(ids(), (std::vector<int>{N1, CA1, O1}));
  readatomscon(st, "CONKAP N 1 N 1", 1, count);
  EXPECT_EQ(ids(), (std::vector<int>{N1}));
  // CONKAP takes no atoms from an ALL line, whereas the AVEPLM reader below accepts ALL and lists
  // both alternatives of the disordered CB.
  readatomscon(st, "CONKAP ALL CA", 1, count);
  EXPECT_EQ(ar.nidlist, 0);
  readatequiv(st, "AVEPLM ALL CA CB", 1, count);
  EXPECT_EQ(ids(), (std::vector<int>{CA1, CB1, CA2, CBa, CBb}));
  readatequiv(st, "AVEPLM ALA N ALA O", 1, count);
  EXPECT_EQ(ids(), (std::vector<int>{N1, O1, N2, O2}));
  // The last argument is 2 because two words, the keyword and mz, stand before the atoms; the
  // CONKAP and AVEPLM lines have one.
  readatom1con(st, "SYMPLM mz ALL", 2);
  EXPECT_EQ(ar.nidlist, 15);
  readatom1con(st, "SYMPLM mz ALA O", 2);
  EXPECT_EQ(ids(), (std::vector<int>{O1, O2}));

  std::string status = "    ";
  float sigma = 0.0f;
  st.logs.restraints.open(d.path("RESTRAIN.log"));
  readatomsplan(st, "PLANAR 4 1 N CA C O 0.01", 2, 1, sigma, UNIT_RESTRAINTS_LOG, status);
  EXPECT_EQ(d.groups(), (Groups{{N1, CA1, C1, O1}}));
  EXPECT_FLOAT_EQ(sigma, 0.01f);
  // The words after the sigma leave the group and the sigma as in the residue-first form.
  readatomsplan(st, "PLANAR 4 N 1 CA 1 C 1 O 1 0.01 SYM 55501", 2, 1, sigma, UNIT_RESTRAINTS_LOG, status);
  EXPECT_EQ(d.groups(), (Groups{{N1, CA1, C1, O1}}));
  // Five atoms are declared and four are named, so the whole group is refused and the reason goes
  // to the log. The log is closed before it is read back so that buffered text reaches the disk.
  readatomsplan(st, "PLANAR 5 1 N CA C O 0.01", 2, 1, sigma, UNIT_RESTRAINTS_LOG, status);
  EXPECT_EQ(ar.ngroup, 0);
  st.logs.restraints.close();
  EXPECT_NE(d.slurp("RESTRAIN.log").find("PLANARnumber of declared atoms is incorrect"), std::string::npos);
}

TEST_F(Readers, OverlongListsAreRefusedWithAWarning) {
  ZernaState& st = d.st();
  // 31 name/residue pairs.
  std::string line = "CONKAP";
  for (int k = 0; k < 31; ++k) line += " N 1";
  // Warnings are counted as a difference, since reading the model may already have raised some.
  // Each of the two refused calls adds one.
  const int before = st.warnmodule.listing;
  int count = 0;
  readatomscon(st, line, 1, count);
  EXPECT_EQ(st.atomread.nidlist, 0);
  AtomList30 atoms{};
  float t = 0, s = 0;
  readatoms(st, line + " 1.0 0.1", 1, 31, atoms, t, s);
  EXPECT_EQ(atoms[0], 0);
  EXPECT_EQ(st.warnmodule.listing - before, 2);
  EXPECT_NE(d.listing().find("MORE THAN 30 ATOMS ON ONE LINE"), std::string::npos);
}

TEST(ReadersPlus, MoreThanFourCandidatesRefuseTheLine) {
  RestraintDir d;
  // Five atoms whose disorder-free name is N in residue 2.
  std::string model = kDipeptideModel;
  // The count in the ATOMS line must cover the four added records, which are numbered 16 to 19 and
  // go in before STOP. The text has to be complete before read_model runs.
  model.replace(model.find("ATOMS 15"), 8, "ATOMS 19");
  std::string extra;
  int number = 16;
  for (const char* n : {"Na", "Nb", "Nc", "Nd"})
    extra += "ATOM " + std::to_string(number++) + " " + n +
             " ALA 2 0.41 0.32 0.25 0.2 1 N\nZX 2_CA 2_C MON K1\nUISO 0.02\n5.0 0.0\n";
  model.replace(model.find("STOP"), 4, extra + "STOP");
  d.read_model(model);
  float t, s;
  std::string status;
  // C of residue 1 has one candidate, but N of residue 2 has five: the ordered N and Na to Nd.
  // That exceeds the limit of four, and no partial group may remain.
  readatom2res(d.st(), "DISTAN ++1 C N 1.33 0.01", 1, 2, t, s, status);
  EXPECT_EQ(d.st().atomread.ngroup, 0);
  EXPECT_NE(d.listing().find("MORE THAN 4 ATOMS MATCH ONE NAME OF A ++/-- GROUP"), std::string::npos);
}

}  // namespace
}  // namespace zerna::testing

namespace zerna::testing {
namespace {

// Pairs of the bond table between atoms of the asymmetric unit, each once.
std::set<std::pair<int, int>> bonded_pairs(ZernaState& st, bool two_apart) {
  std::set<std::pair<int, int>> out;
  // Atom numbers count from 1 and the table's rows from 0, hence the -1 in each index. A neighbour
  // e may be a symmetry image with its own row; unique_atom maps it back to its atom in the
  // asymmetric unit.
  const Connectivity& c = molec(st);
  const int n = st.params.NATOM;
  for (int i = 1; i <= n; ++i)
    for (int k = 0; k < c.nbonds[static_cast<size_t>(i - 1)]; ++k) {
      const int e = c.bond[static_cast<size_t>(i - 1)][static_cast<size_t>(k)];
      const int j = unique_atom(st, e);
      if (!two_apart) {
        // A bond appears in the rows of both its atoms, and j < i takes it from one side only. It
        // also drops a bond between an atom and its own image.
        if (j < i && disorder_compatible(st, i, j)) out.insert({std::min(i, j), std::max(i, j)});
        continue;
      }
      for (int l = 0; l < c.nbonds[static_cast<size_t>(e - 1)]; ++l) {
        const int m = unique_atom(st, c.bond[static_cast<size_t>(e - 1)][static_cast<size_t>(l)]);
        // Follows i to e to m. The condition m > i removes the way back to i and the mirrored
        // path. Disorder is not checked here; the caller filters these pairs.
        if (m > i) out.insert({i, m});
      }
    }
  return out;
}

TEST(ReadersBonds, AllBonAllAngAndChemicalTypes) {
  RestraintDir d;
  d.read_model(kDipeptideModel);
  ZernaState& st = d.st();
  float t, s;
  std::string status = "    ";
  // Order within a pair is removed, so that the reader's hydrogen-first order can be compared with
  // the sorted pairs of the bond table.
  auto pairs = [&] {
    std::set<std::pair<int, int>> p;
    for (const auto& g : d.groups()) p.insert({std::min(g[0], g[1]), std::max(g[0], g[1])});
    return p;
  };
  auto is_h = [&](int a) { return st.params.ATOME[static_cast<size_t>(a - 1)].CHEM == "H"; };

  readatom2res(st, "RIGIDB ALL BON 0.002 0.01", 1, 2, t, s, status);
  EXPECT_EQ(pairs(), bonded_pairs(st, false));
  EXPECT_FLOAT_EQ(t, 0.002f);
  for (const auto& g : d.groups()) EXPECT_FALSE(!is_h(g[0]) && is_h(g[1])) << "the hydrogen comes first";
  // Two disorder alternatives never make a pair.
  EXPECT_EQ(pairs().count({12, 13}), 0u);
  readatom2res(st, "RIGIDB ALL BON NOH 0.01", 1, 2, t, s, status);
  for (const auto& g : d.groups()) EXPECT_TRUE(!is_h(g[0]) && !is_h(g[1]));
  // The peptide has ten bonds between non-hydrogen atoms, counting CA2 to both CB alternatives, so
  // an empty or badly cut list cannot pass the loop above unnoticed.
  EXPECT_GT(d.groups().size(), 8u);
  readatom2res(st, "RIGIDB ALL BON HYD 0.01", 1, 2, t, s, status);
  for (const auto& g : d.groups()) EXPECT_TRUE(is_h(g[0]));
  EXPECT_EQ(d.groups().size(), 5u);  // N1-H, CA1-HA, CA2-HA, C2-HXT12 and HA of residue 2 on CBb

  // Pairs two bonds apart between anisotropic atoms.
  readatom2res(st, "RIGUIJ ALL ANG 0.01", 1, 1, t, s, status);
  auto expect = bonded_pairs(st, true);
  // The model's hydrogens are isotropic, so pairs with one are removed, as are pairs of different
  // disorder parts such as CBa and CBb through CA2. erase returns the next element, which keeps
  // the iterator valid.
  for (auto it = expect.begin(); it != expect.end();)
    it = (is_h(it->first) || is_h(it->second) || !disorder_compatible(st, it->first, it->second)) ? expect.erase(it) : std::next(it);
  EXPECT_EQ(pairs(), expect);

  read1atom(st, 1, "VALRES CHEM O 6.0 0.1");
  EXPECT_EQ(d.groups(), (Groups{{O1}, {O2}}));
  read1atom(st, 1, "VALRES CHEM HYD 1.0 0.1");
  EXPECT_EQ(d.groups(), (Groups{{H1}, {HA1}, {HA2}, {HXT}}));
  // N_H selects nitrogen atoms that carry a hydrogen: N1 is bonded to H, while the N of residue 2
  // has none in this model.
  read1atom(st, 1, "VALRES CHEM N_H 5.0 0.1");
  EXPECT_EQ(d.groups(), (Groups{{N1}}));
}

}  // namespace
}  // namespace zerna::testing
