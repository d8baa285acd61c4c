// Chemical-environment strings and chemically equivalent atoms: the forms
// of the level and branch strings on small molecules, rings, the 60- and
// 150-character cuts and the axis marks; on molecules that python3-rdkit
// builds from SMILES, atoms of one symmetry class (CanonicalRankAtoms
// without tie breaking) share their level string; carboxylate and ester
// oxygens are told apart as the equivalence test promises.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "axeslib_fixture.h"
#include "localaxes/chem_equivalence.h"
#include "localaxes/chemstrings.h"

namespace zerna {
namespace {

using namespace axtest;

std::string rtrim(const std::string& s) {
  const size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

// Methanol: C1 bonded to O1 and three H, O1 to H4.
struct Methanol {
  Model m{CellGeom(20, 20, 20, 90, 90, 90)};
  int c, o, h1, h2, h3, h4;
  Methanol() {
    const V3 x{5, 5, 5};
    c = m.add("C1", "C", x);
    o = m.add("O1", "O", add(x, {1.43, 0, 0}));
    h1 = m.add("H1", "H", add(x, mul(unit({-0.36, 1, 0}), 1.09)));
    h2 = m.add("H2", "H", add(x, mul(unit({-0.36, -0.5, 0.87}), 1.09)));
    h3 = m.add("H3", "H", add(x, mul(unit({-0.36, -0.5, -0.87}), 1.09)));
    h4 = m.add("H4", "H", add(x, {1.43 + 0.32, 0.9, 0}));
    m.bond_pairs({{c, o}, {c, h1}, {c, h2}, {c, h3}, {o, h4}});
  }
};

TEST(ChemStrings, LevelAndBranchForms) {
  Methanol me;
  AxesContext& cx = me.m.ctx();
  EXPECT_EQ(bfs_chemstring(cx, me.c, 2, 2), "C_OHHH_H" + std::string(52, ' '));
  EXPECT_EQ(rtrim(bfs_chemstring(cx, me.c, 2, 2, "CH")), "C_OHHH");
  EXPECT_EQ(rtrim(bfs_chemstring(cx, me.c, 0, 0)), "C");
  EXPECT_EQ(rtrim(bfs_chemstring(cx, me.c, 0, 0, "CH")), "");  // the start is in the last shell
  EXPECT_EQ(rtrim(bfs_chemstring(cx, me.o, 1, 1)), "O_CH");
  // The walk stays for get_atnum: O, then C, then H4.
  EXPECT_EQ(get_atnum(cx, 1), me.o);
  EXPECT_EQ(get_atnum(cx, 2), me.c);
  EXPECT_EQ(get_atnum(cx, 3), me.h4);
  const std::string b = dfs_chemstring(cx, me.c, 2, 0);
  EXPECT_EQ(b.size(), 150u);
  EXPECT_EQ(rtrim(b), "C1o[1h]1h1h1h");
  // Axis marks of the start's axis atoms: O1 first ("$"), H1 second ("%").
  me.m.params.ATOME[static_cast<size_t>(me.c - 1)].AXAT = {me.o, me.h1, 0};
  EXPECT_EQ(rtrim(dfs_chemstring(cx, me.c, 2, 1)), "C1o$[1h]1h%1h1h");
  // Without the option the switch set before still holds.
  EXPECT_EQ(rtrim(dfs_chemstring(cx, me.c, 2)), "C1o$[1h]1h%1h1h");
  EXPECT_EQ(rtrim(dfs_chemstring(cx, me.c, 2, 0)), "C1o[1h]1h1h1h");
  EXPECT_EQ(completing_sign('('), ')');
  EXPECT_EQ(completing_sign('>'), '<');
  EXPECT_EQ(completing_sign('|'), '|');
  EXPECT_EQ(completing_sign('a'), 'a');
}

TEST(ChemStrings, CarboxylateLevelAndDisorderFilter) {
  Model m(CellGeom(20, 20, 20, 90, 90, 90));
  // Acetate: C1 (methyl), C2 (carboxyl) with O1 and O2.
  const int c1 = m.add("C1", "C", {5, 5, 5}), c2 = m.add("C2", "C", {6.52, 5, 5});
  const int o1 = m.add("O1", "O", {7.15, 6.08, 5}), o2 = m.add("O2", "O", {7.15, 3.92, 5});
  const int h[3] = {m.add("H1", "H", {4.6, 6.0, 5}), m.add("H2", "H", {4.6, 4.5, 5.87}), m.add("H3", "H", {4.6, 4.5, 4.13})};
  m.bond_pairs({{c1, c2}, {c2, o1}, {c2, o2}, {c1, h[0]}, {c1, h[1]}, {c1, h[2]}});
  AxesContext& cx = m.ctx();
  EXPECT_EQ(rtrim(bfs_chemstring(cx, o1, 2, 2, "CH")), "O_C_O");
  EXPECT_EQ(rtrim(bfs_chemstring(cx, o1, 3, 3, "CH")), "O_C_OC");
  EXPECT_EQ(rtrim(bfs_chemstring(cx, o1, 3, 3)), "O_C_OC_HHH");
  // Two alternatives of H2 (disorder groups 1 and 2): the branch string of
  // an ordered start keeps the first met.
  m.disorder.IDISOR[static_cast<size_t>(h[1] - 1)] = 1;
  m.disorder.IDISOR[static_cast<size_t>(h[2] - 1)] = 2;
  EXPECT_EQ(rtrim(dfs_chemstring_nodis(cx, c1, 1, 0)), "C1c1h1h");
  EXPECT_EQ(rtrim(dfs_chemstring(cx, c1, 1, 0)), "C1c1h1h1h");
  m.disorder.IDISOR[static_cast<size_t>(c1 - 1)] = 2;  // the start's own alternative
  EXPECT_EQ(rtrim(dfs_chemstring_nodis(cx, c1, 1, 0)), "C1c1h1h");
  EXPECT_EQ(get_atnum(cx, 4), h[2]);
}

TEST(ChemStrings, RingsAndCuts) {
  Model m(CellGeom(60, 60, 60, 90, 90, 90));
  // Benzene: the opposite ring atom twice in the third shell.
  std::vector<int> ring;
  for (int k = 0; k < 6; ++k)
    ring.push_back(m.add("C" + std::to_string(k + 1), "C", {10 + 1.4 * std::cos(rad(60 * k)), 10 + 1.4 * std::sin(rad(60 * k)), 10}));
  std::vector<std::array<int, 2>> bonds;
  for (int k = 0; k < 6; ++k) {
    bonds.push_back({ring[static_cast<size_t>(k)], ring[static_cast<size_t>((k + 1) % 6)]});
    const int hh = m.add("H" + std::to_string(k + 1), "H",
                         {10 + 2.48 * std::cos(rad(60 * k)), 10 + 2.48 * std::sin(rad(60 * k)), 10});
    bonds.push_back({ring[static_cast<size_t>(k)], hh});
  }
  // Cyclopentane ring of five carbons.
  std::vector<int> five;
  for (int k = 0; k < 5; ++k)
    five.push_back(m.add("D" + std::to_string(k + 1), "C", {30 + 1.3 * std::cos(rad(72 * k)), 30 + 1.3 * std::sin(rad(72 * k)), 30}));
  for (int k = 0; k < 5; ++k) bonds.push_back({five[static_cast<size_t>(k)], five[static_cast<size_t>((k + 1) % 5)]});
  // A chain of 40 carbons.
  std::vector<int> chain;
  for (int k = 0; k < 40; ++k) chain.push_back(m.add("E" + std::to_string(k + 1), "C", {5 + 1.25 * k, 50, 50}));
  for (int k = 0; k + 1 < 40; ++k) bonds.push_back({chain[static_cast<size_t>(k)], chain[static_cast<size_t>(k + 1)]});
  m.bond_pairs(bonds);
  AxesContext& cx = m.ctx();
  EXPECT_EQ(rtrim(bfs_chemstring(cx, ring[0], 3, 3)), "C_CCH_CCHH_CCHH");
  // Five-membered: both far atoms in shell 2, the later once more in shell 3.
  EXPECT_EQ(rtrim(bfs_chemstring(cx, five[0], 3, 3)), "C_CC_CC_C");
  const std::string lvl = bfs_chemstring(cx, chain[0], 39, 39);
  EXPECT_EQ(lvl.size(), 60u);
  std::string cut;
  for (int k = 0; k < 30; ++k) cut += "C_";  // the 31st shell's "_C" cut after its "_"
  EXPECT_EQ(lvl, cut);
  const std::string br = dfs_chemstring(cx, chain[0], 39, 0);
  EXPECT_EQ(br.size(), 150u);
  EXPECT_EQ(br.back(), '|');  // no blank: the text ran past 150 and was cut
}

// Molecules from SMILES with hydrogens, 3D by rdkit, with their bonds and
// the symmetry class of each atom.
struct RdMol {
  std::string smiles;
  std::vector<std::string> el;
  std::vector<V3> x;
  std::vector<std::array<int, 2>> bonds;
  std::vector<int> rank;
};

std::vector<RdMol> rdkit_molecules(const std::vector<std::string>& smiles) {
  std::ostringstream py;
  py << "from rdkit import Chem\nfrom rdkit.Chem import AllChem\n";
  py << "for s in [";
  for (const auto& s : smiles) py << "'" << s << "',";
  py << "]:\n"
     << "    m = Chem.AddHs(Chem.MolFromSmiles(s))\n"
     << "    AllChem.EmbedMolecule(m, randomSeed=42)\n"
     << "    AllChem.MMFFOptimizeMolecule(m)\n"
     << "    c = m.GetConformer()\n"
     << "    r = list(Chem.CanonicalRankAtoms(m, breakTies=False))\n"
     << "    print('MOL', s, m.GetNumAtoms(), m.GetNumBonds())\n"
     << "    for a in m.GetAtoms():\n"
     << "        p = c.GetAtomPosition(a.GetIdx())\n"
     << "        print(a.GetSymbol(), p.x, p.y, p.z, r[a.GetIdx()])\n"
     << "    for b in m.GetBonds():\n"
     << "        print(b.GetBeginAtomIdx(), b.GetEndAtomIdx())\n";
  testsupport::TempDir dir("zerna_rdkit_");
  std::istringstream in(testsupport::run_python(py.str(), dir.path()));
  std::vector<RdMol> out;
  std::string tag;
  while (in >> tag) {
    if (tag != "MOL") break;
    RdMol m;
    int na = 0, nb = 0;
    in >> m.smiles >> na >> nb;
    for (int i = 0; i < na; ++i) {
      std::string e;
      V3 p{};
      int r = 0;
      in >> e >> p[0] >> p[1] >> p[2] >> r;
      m.el.push_back(e);
      m.x.push_back(p);
      m.rank.push_back(r);
    }
    for (int i = 0; i < nb; ++i) {
      std::array<int, 2> b{};
      in >> b[0] >> b[1];
      m.bonds.push_back(b);
    }
    out.push_back(m);
  }
  return out;
}

TEST(ChemStrings, SymmetryClassesShareTheirLevelString) {
  const std::vector<std::string> smiles = {"CC(C)(C)O", "OC(=O)CC(=O)O", "c1ccccc1C(=O)O", "CC(=O)OC", "c1ccncc1",
                                           "C1CCCC1", "NC(N)=O", "OCC(O)CO", "CC(C)C(C)C"};
  const std::vector<RdMol> mols = rdkit_molecules(smiles);
  ASSERT_EQ(mols.size(), smiles.size());
  for (const RdMol& rd : mols) {
    Model m(CellGeom(40, 40, 40, 90, 90, 90));
    for (size_t i = 0; i < rd.el.size(); ++i) m.add(rd.el[i] + std::to_string(i + 1), rd.el[i], add(rd.x[i], {20, 20, 20}));
    std::vector<std::array<int, 2>> bonds;
    for (const auto& b : rd.bonds) bonds.push_back({b[0] + 1, b[1] + 1});
    m.bond_pairs(bonds);
    AxesContext& cx = m.ctx();
    for (int depth : {2, 3}) {
      std::map<int, std::set<std::string>> by_class;
      for (size_t i = 0; i < rd.el.size(); ++i) {
        by_class[rd.rank[i]].insert(bfs_chemstring(cx, static_cast<int>(i) + 1, depth, depth));
        by_class[rd.rank[i] + 100000].insert(bfs_chemstring(cx, static_cast<int>(i) + 1, depth, depth, "CH"));
      }
      for (const auto& c : by_class) EXPECT_EQ(c.second.size(), 1u) << rd.smiles << " class " << c.first << " depth " << depth;
    }
  }
}

TEST(ChemEquivalence, CarboxylateAndEsterOxygens) {
  // Acetate anion and methyl acetate in one cell.
  const std::vector<RdMol> mols = rdkit_molecules({"CC(=O)[O-]", "CC(=O)OC"});
  ASSERT_EQ(mols.size(), 2u);
  Model m(CellGeom(40, 40, 40, 90, 90, 90));
  std::vector<std::array<int, 2>> bonds;
  std::vector<std::vector<int>> atom_of(2);
  for (size_t k = 0; k < 2; ++k) {
    const int base = m.params.NATOM;
    for (size_t i = 0; i < mols[k].el.size(); ++i)
      atom_of[k].push_back(m.add(mols[k].el[i] + std::to_string(base + static_cast<int>(i) + 1), mols[k].el[i],
                                 add(mols[k].x[i], {10.0 + 20.0 * static_cast<double>(k), 20, 20})));
    for (const auto& b : mols[k].bonds) bonds.push_back({base + b[0] + 1, base + b[1] + 1});
  }
  m.bond_pairs(bonds);
  for (AtomRec& a : m.params.ATOME) {
    a.SITESYM = "mz";
    a.AXTYPE = " XY";
  }
  AxesContext& cx = m.ctx();
  // The oxygens: acetate 2 and 3; ester carbonyl 2, ester bridge 3.
  const int carb1 = atom_of[0][2], carb2 = atom_of[0][3], ester_o = atom_of[1][2], bridge = atom_of[1][3];
  auto marks_for = [&](int ref) {
    // The reference's strings made as the generators make them.
    const std::string ref_string = bfs_chemstring(cx, ref, 3, 3, "CH");
    const int partner = get_atnum(cx, 3);
    const std::string ref_partner = bfs_chemstring(cx, partner, 1, 1);
    std::vector<int> marks(static_cast<size_t>(m.params.NATOM), 0);
    const std::vector<std::array<int, 3>> triples(static_cast<size_t>(m.params.NATOM), {0, 0, 0});
    for (int j = 1; j <= m.params.NATOM; ++j)
      if (j != ref) connect_equiv_all(cx, ref_string, ref_partner, "mz", " XY", j, 3, marks, triples);
    return marks;
  };
  EXPECT_EQ(rtrim(bfs_chemstring(cx, carb1, 3, 3, "CH")), "O_C_OC");
  EXPECT_EQ(rtrim(bfs_chemstring(cx, ester_o, 3, 3, "CH")), "O_C_OC");
  std::vector<int> mk = marks_for(carb1);
  EXPECT_EQ(mk[static_cast<size_t>(carb2 - 1)], 1);
  EXPECT_EQ(mk[static_cast<size_t>(ester_o - 1)], 0);
  EXPECT_EQ(mk[static_cast<size_t>(bridge - 1)], 0);
  mk = marks_for(ester_o);
  EXPECT_EQ(mk[static_cast<size_t>(carb1 - 1)], 0);
  EXPECT_EQ(mk[static_cast<size_t>(carb2 - 1)], 0);
  // At level 2 the partner oxygen is not looked at: all three terminal
  // oxygens share "O_C_OC" to depth 2 without exclusion.
  std::vector<int> marks(static_cast<size_t>(m.params.NATOM), 0);
  const std::vector<std::array<int, 3>> triples(static_cast<size_t>(m.params.NATOM), {0, 0, 0});
  const std::string ref2 = bfs_chemstring(cx, carb1, 2, 2);
  for (int j : {carb2, ester_o}) connect_equiv_all(cx, ref2, "", "mz", " XY", j, 2, marks, triples);
  EXPECT_EQ(marks[static_cast<size_t>(carb2 - 1)], 1);
  EXPECT_EQ(marks[static_cast<size_t>(ester_o - 1)], 1);
}

TEST(ChemEquivalence, LabelsAxesTypesAndSettledCandidates) {
  Methanol me;
  AxesContext& cx = me.m.ctx();
  for (AtomRec& a : me.m.params.ATOME) {
    a.SITESYM = "1";
    a.AXTYPE = " ZX";
  }
  const std::string ref = bfs_chemstring(cx, me.h1, 3, 3, "CH");
  const size_t n = static_cast<size_t>(me.m.params.NATOM);
  struct Row {
    std::string cand_type, ref_type;
    bool all, h1;
  };
  // "-" of the candidate against a blank of the reference, "n" against "b";
  // not the reverse, and never for hydrogens.
  const Row rows[] = {{"-ZX", " ZX", true, false}, {" ZX", "-ZX", false, false}, {"nXY", "bXY", true, false},
                      {"bXY", "nXY", false, false}, {" ZX", " ZX", true, true}, {" ZX", " XY", false, false}};
  for (const Row& r : rows) {
    me.m.params.ATOME[static_cast<size_t>(me.h2 - 1)].AXTYPE = r.cand_type;
    std::vector<int> marks(n, 0), marks_h(n, 0);
    const std::vector<std::array<int, 3>> triples(n, {0, 0, 0});
    connect_equiv_all(cx, ref, "", "1", r.ref_type, me.h2, 3, marks, triples);
    connect_equiv_h1(cx, ref, "1", r.ref_type, me.h2, 3, marks_h, triples);
    EXPECT_EQ(marks[static_cast<size_t>(me.h2 - 1)], r.all ? 1 : 0) << r.cand_type << " against " << r.ref_type;
    EXPECT_EQ(marks_h[static_cast<size_t>(me.h2 - 1)], r.h1 ? 1 : 0) << r.cand_type << " against " << r.ref_type;
  }
  me.m.params.ATOME[static_cast<size_t>(me.h2 - 1)].AXTYPE = " ZX";
  // Another label: not marked. A marked candidate with a non-zero triple
  // sum is left alone; with a zero sum it is tested (and marked) again.
  std::vector<int> marks(n, 0);
  std::vector<std::array<int, 3>> triples(n, {0, 0, 0});
  connect_equiv_h1(cx, ref, "mz", " ZX", me.h2, 3, marks, triples);
  EXPECT_EQ(marks[static_cast<size_t>(me.h2 - 1)], 0);
  marks[static_cast<size_t>(me.h3 - 1)] = 1;
  triples[static_cast<size_t>(me.h3 - 1)] = {1, 0, 0};
  me.m.params.ATOME[static_cast<size_t>(me.h3 - 1)].SITESYM = "mz";
  connect_equiv_h1(cx, ref, "1", " ZX", me.h3, 3, marks, triples);
  EXPECT_EQ(marks[static_cast<size_t>(me.h3 - 1)], 1);  // untouched, never cleared
}

}  // namespace
}  // namespace zerna
