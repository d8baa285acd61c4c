// Symmetry against python3-gemmi: the operator list of the SYMM cards of
// five space groups as a set, ORTEP codes applied to positions, the
// contributing atoms of AUTO, XTAL and CELL; and the symmetry question.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "properties/core/vtext.h"
#include "properties/model/contrib.h"
#include "properties/model/param_reader.h"
#include "properties/model/symmetry.h"
#include "vz_test_support.h"

namespace vzerna::vztest {
namespace {

// One operator reduced for comparison: rotation and translation in 24ths
// of the cell, modulo a lattice translation.
using OpKey = std::array<int, 12>;

OpKey key_of(const Mat3& r, const Vec3& t) {
  OpKey k{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) k[static_cast<size_t>(3 * i + j)] = static_cast<int>(std::lround(r[i][j]));
  for (int i = 0; i < 3; ++i) {
    long v = std::lround(t[i] * 24.0) % 24;
    k[static_cast<size_t>(9 + i)] = static_cast<int>(v < 0 ? v + 24 : v);
  }
  return k;
}

struct Group {
  std::string name, mode;
  bool centro = false;
  std::vector<std::string> cards;
  std::set<OpKey> ops;
};

// Cards (the proper half of the primitive operators for a group with a
// centre at the origin) and the full operator set, from gemmi.
std::vector<Group> gemmi_groups(const TempDir& dir,
                                const std::string& names = "'P 21 21 21', 'P -4 21 m', 'C 1 2/c 1', 'R -3:H', 'F d d d:2'") {
  const std::string py = R"(import gemmi
for hm in [)" + names + R"(]:
    sg = gemmi.SpaceGroup(hm); ops = sg.operations()
    centro = sg.is_centrosymmetric()
    cards = [o for o in ops.sym_ops if (not centro) or o.det_rot() > 0]
    print('GROUP', hm.replace(' ', '_'), hm[0], int(centro), len(cards))
    for o in cards: print('CARD', o.triplet())
    for o in ops:
        print('OP', ' '.join(str(x // 24) for row in o.rot for x in row), ' '.join(str(x % 24) for x in o.tran))
)";
  std::istringstream in(run_python(py, dir.path()));
  std::vector<Group> out;
  std::string w;
  while (in >> w) {
    if (w == "GROUP") {
      Group g;
      int c = 0, n = 0;
      in >> g.name >> g.mode >> c >> n;
      g.centro = c != 0;
      out.push_back(g);
    } else if (w == "CARD") {
      std::string t;
      in >> t;
      out.back().cards.push_back(t);
    } else if (w == "OP") {
      Mat3 r{};
      Vec3 t{};
      for (auto& row : r)
        for (double& x : row) in >> x;
      for (double& x : t) {
        in >> x;
        x /= 24.0;
      }
      out.back().ops.insert(key_of(r, t));
    }
  }
  return out;
}

std::string model_text(const Group& g, const std::string& atoms) {
  std::string s = "CELL 10 11 12 90 90 90 0.7\nSYMM " + std::to_string(g.cards.size()) + " " + g.mode +
                  (g.centro ? " CENTRO" : "") + "\n";
  for (const auto& c : g.cards) s += " " + c + "\n";
  return s + "KAPPA 1\n 1.0 1.0\n" + atoms;
}

const char* kTwoAtoms = R"(ATOMS 2
ATOM 1 C1 MOL 1 0.10 0.20 0.30 1.0 1 C
ZX 2 2 MON K1
UISO 0.02
4.0 0.0
ATOM 2 O1 MOL 1 0.35 0.45 0.05 1.0 1 O
ZX 1 1 MON K1
UISO 0.02
6.0 0.0
)";

void load_session(Session& s, const std::string& text) {
  s.dir().write("m.par", text);
  s.st().filemodule.paramfil = "%" + s.dir().file("m.par");
  readpar(s.st(), false);
}

TEST(Symmetry, OperatorListsAgainstGemmi) {
  TempDir dir;
  const auto groups = gemmi_groups(dir);
  ASSERT_EQ(groups.size(), 5u);
  const std::map<std::string, int> expected_count{
      {"P_21_21_21", 4}, {"P_-4_21_m", 8}, {"C_1_2/c_1", 8}, {"R_-3:H", 18}, {"F_d_d_d:2", 32}};
  for (const Group& g : groups) {
    Session s;
    load_session(s, model_text(g, kTwoAtoms));
    const Molecule& m = s.st().params.dens_molecul;
    EXPECT_EQ(m.nsym, expected_count.at(g.name)) << g.name;
    std::set<OpKey> ours;
    for (int k = 0; k < m.nsym; ++k) ours.insert(key_of(m.rot_sym[static_cast<size_t>(k)], m.tran_sym[static_cast<size_t>(k)]));
    EXPECT_EQ(ours, g.ops) << g.name;
    EXPECT_EQ(get_independant_nsym(s.st(), m), static_cast<int>(g.cards.size()));
  }
  Session s;
  EXPECT_EQ(get_lattice_nsym_tot(s.st(), 2, true, 'P'), 4);
  EXPECT_EQ(get_lattice_nsym_tot(s.st(), 4, false, 'F'), 16);
  EXPECT_EQ(get_lattice_nsym_tot(s.st(), 1, true, 'R'), 6);
}

TEST(Symmetry, CardsTheParserRefuses) {
  struct Case {
    const char* card;
    const char* message;
  };
  for (const Case& c : {Case{"X, Y, Z+0", "ERROR IN SYMMETRY OPERATOR No :"}, Case{"X, Y, Z+0.5", "ERROR IN SYMMETRY"},
                        Case{"X/2, Y, Z", "Error in symmetry operator: "}, Case{"X, Y, Z, X", "more than three"}}) {
    Session s;
    const std::string text = std::string("CELL 10 10 10 90 90 90 0.7\nSYMM 1 P\n") + c.card + "\nKAPPA 1\n1 1\n" + kTwoAtoms;
    s.dir().write("m.par", text);
    s.st().filemodule.paramfil = "%" + s.dir().file("m.par");
    EXPECT_NE(s.fatal([&] { readpar(s.st(), false); }).find(c.message), std::string::npos) << c.card;
  }
  // Integer translations in any place of a component (the cards of P3_2).
  Session s;
  load_session(s, std::string("CELL 10 10 10 90 90 120 0.7\nSYMM 3 P\n x,y,z\n1-X+Y, -X, Z+1/3\n-y+1, x-Y, Z-1/3\nKAPPA 1\n1 1\n") +
              kTwoAtoms);
  const Molecule& m = s.st().params.dens_molecul;
  EXPECT_EQ(m.tran_sym[1][0], 1.0);
  EXPECT_EQ(m.tran_sym[2][0], 1.0);
  EXPECT_EQ(m.tran_sym[2][2], -static_cast<double>(1.0f / 3.0f));
  EXPECT_EQ(m.symmcards[0], "X,Y,Z");
}

// ORTEP codes (cell shifts, partners above 50, centring suffixes, short
// forms) applied to a position, against gemmi's operators.
TEST(Symmetry, OrtepCodesAgainstGemmi) {
  TempDir dir;
  const auto groups = gemmi_groups(dir);
  const Group& c2c = groups[2];  // C 1 2/c 1, two cards, centrosymmetric
  Session s;
  load_session(s, model_text(c2c, kTwoAtoms));
  const std::vector<std::string> codes = {"55501",    "55502",    "65401",    "45652",    "55551",    "55502+A",
                                          "55502+B",  "55502+C",  "56601-A",  "56601-B",  "56601-C",  "55501+I",
                                          "55501-I",  "55501+Q",  "55501+R1", "55501+R2", "2",        "51",
                                          "  "};
  std::ostringstream py;
  py << "import gemmi\ncards=[";
  for (const auto& c : c2c.cards) py << "'" << c << "',";
  py << "]\nx=[0.1,0.2,0.3]\n"
        "h=0.5\nsuf={'+A':[0,h,h],'+B':[h,0,h],'+C':[h,h,0],'+I':[h,h,h],'+R1':[2/3,1/3,1/3],'+R2':[1/3,2/3,2/3]}\n"
        "for k in list(suf): suf['-'+k[1:]]=[-v for v in suf[k]]\n"
        "def apply(code):\n"
        "  code=code.strip()\n"
        "  if code=='': return x\n"
        "  if len(code)==1: code='5550'+code\n"
        "  if len(code)==2: code='555'+code\n"
        "  n=int(code[3:5]); sh=[int(c)-5 for c in code[:3]]\n"
        "  op=gemmi.Op(cards[(n-50 if n>50 else n)-1])\n"
        "  if n>50: op=op.combine(gemmi.Op('-x,-y,-z'))\n"
        "  y=op.apply_to_xyz(x); s=suf.get(code[5:],[0,0,0])\n"
        "  return [y[i]+sh[i]+s[i] for i in range(3)]\n"
        "for c in [";
  for (const auto& c : codes) py << "'" << c << "',";
  py << "]: print(' '.join(repr(v) for v in apply(c)))\n";
  std::istringstream out(run_python(py.str(), dir.path()));
  for (const auto& code : codes) {
    Vec3 ref{}, got{};
    out >> ref[0] >> ref[1] >> ref[2];
    ASSERT_TRUE(out) << code;
    sym_xyz(s.st(), {0.1, 0.2, 0.3}, code, got);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], ref[i], 1e-12) << code;
  }
  // symatom: its own position for 55501; an improper atom is only warned.
  Vec3 y{9, 9, 9};
  symatom(s.st(), 1, "55501", y);
  EXPECT_EQ(y, (Vec3{0.1, 0.2, 0.3}));
  y = {9, 9, 9};
  symatom(s.st(), 0, "55501", y);
  EXPECT_EQ(y, (Vec3{9, 9, 9}));
  EXPECT_NE(s.listing().find("WARNING  Improper atom for application of SYM"), std::string::npos);
  // An unreadable code is reported and, at a terminal, replaced by the
  // identity; a command-file run ends there.
  std::array<int, 3> itr{};
  int isym = 0;
  Vec3 cv{};
  std::string bad = "5X501";
  s.st().filemodule.inpexist = false;
  decodesymortep(s.st(), itr, isym, bad, cv, 0);
  s.st().filemodule.inpexist = true;
  EXPECT_EQ(bad, "55501");
  EXPECT_EQ(isym, 1);
  EXPECT_NE(s.listing().find("ERROR READING ORTEP SYMMETRY CODE 5X501  replaced by 55501"), std::string::npos);
  Session b;
  std::string bad2 = "5X501";
  EXPECT_NE(b.fatal([&] { decodesymortep(b.st(), itr, isym, bad2, cv, 0); }).find("ERROR READING ORTEP SYMMETRY CODE 5X501"),
            std::string::npos);

  // The asked code: only "+" suffixes of A, B, C and I; the default 55501.
  struct Ask {
    const char* answer;
    int isym;
    const char* abci;
  };
  for (const Ask& a : {Ask{"55502+a\n", 2, "+A"}, Ask{"55502+Q\n", 2, "  "}, Ask{"55502-A\n", 2, "  "},
                       Ask{"\n", 1, "  "}}) {
    Session q;
    load_session(q, model_text(c2c, kTwoAtoms));
    q.feed(a.answer);
    std::string abci;
    symortep(q.st(), itr, isym, abci);
    EXPECT_EQ(isym, a.isym) << a.answer;
    EXPECT_EQ(abci, a.abci) << a.answer;
    EXPECT_EQ(itr, (std::array<int, 3>{5, 5, 5}));
  }
}

// A code whose operator mixes the axes (y, -x, z; the three-fold z, x, y)
// applied to a position in place, as the local-axes builder and the axes
// table do: every card of P -4 21 m and R -3 against gemmi.
TEST(Symmetry, OrtepCodesAppliedInPlace) {
  TempDir dir;
  const auto groups = gemmi_groups(dir);
  for (const Group* g : {&groups[1], &groups[3]}) {
    SCOPED_TRACE(g->name);
    Session s;
    load_session(s, model_text(*g, kTwoAtoms));
    std::ostringstream py;
    py << "import gemmi\nx=[0.1,0.2,0.3]\n";
    for (size_t k = 0; k < g->cards.size(); ++k)
      py << "y=gemmi.Op('" << g->cards[k] << "').apply_to_xyz(x); print(y[0]+1, y[1]-1, y[2])\n";
    std::istringstream out(run_python(py.str(), dir.path()));
    for (size_t k = 0; k < g->cards.size(); ++k) {
      Vec3 ref{};
      out >> ref[0] >> ref[1] >> ref[2];
      ASSERT_TRUE(out) << g->cards[k];
      const std::string code = "64" + std::string(k + 1 < 10 ? "50" : "5") + std::to_string(k + 1);
      Vec3 x{0.1, 0.2, 0.3};
      sym_xyz(s.st(), x, code, x);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], ref[i], 1e-12) << code << " " << g->cards[k];
    }
  }
}

// The static density of an atom whose local axes go through symmetry copies
// by operators that mix the axes (Fe on the -4 site of I -42d, its z axis
// along c from two S copies by y, x+1/2, z+1/4 and -y, -x+1/2, z+1/4) is
// the density of the same frame given by two dummy atoms at those copies.
TEST(Symmetry, LocalAxesThroughOperatorsThatMixTheAxes) {
  const std::string head = R"(CELL 5.289 5.289 10.423 90 90 90 0.71073
SYMM 8 I
 X, Y, Z
 Y, -X, -Z
 -X, -Y, Z
 -Y, X, -Z
 X, 1/2-Y, 1/4-Z
 Y, 1/2+X, 1/4+Z
 -X, 1/2+Y, 1/4-Z
 -Y, 1/2-X, 1/4+Z
SCALE 1 1.0
FMULT 1.0
BOVER 0.0 ISO
KAPPA 1
 1.0 1.0
)";
  const std::string atoms = R"(ATOMS 2
ATOM 1 Fe1 MOL 1 0.0 0.0 0.5 1.0 4 Fe
bZX AXES HEX K1
UISO 0.006
8.0 0.0 0.0 0.0 0.0 0.30 0.0 0.0 0.0 0.0
0.0 0.0 0.0 0.20 0.10 0.0 0.0
0.15 0.0 0.0 0.0 0.0 0.0 0.0 0.10 0.05
ATOM 2 S1 MOL 1 0.2574 0.25 0.125 1.0 2 S
ZX Fe1 Fe1_SYM55502 MON K1
UISO 0.007
6.0 0.0
)";
  auto model = [&](const std::string& dummies, const std::string& axes) {
    std::string a = atoms;
    a.replace(a.find("AXES"), 4, axes);
    return head + dummies + a;
  };
  const std::string by_codes = model("DUMMY 0\n", "S1_SYM54506 S1_SYM55508");
  const std::string by_dummies =
      model("DUMMY 2\nDUMY 0.25 -0.2426 0.375 DS1\nDUMY -0.25 0.2426 0.375 DS2\n", "DS1 DS2");
  auto cube = [](const std::string& par, std::string& check) {
    TempDir d;
    d.write("m.par", par);
    d.write("home/.config/zerna/zerna.ini", ini_with_tables());
    d.write("job.inp", "m.par\nSTAT\nTOT\nCU\n55501\nY\n\nF\n-0.2 -0.2 0.3\nX\n0.2 0.2 0.7\n\n9 9 9\nrho.cube\nEND\n");
    const ExeRun r = run_vzerna(d, "job.inp", "", true);
    EXPECT_EQ(r.status, 0) << r.console;
    check = d.slurp("vzerna.check");
    return cube_file_values(d.slurp("rho.cube"));
  };
  std::string check_codes, check_dummies;
  const std::vector<double> a = cube(by_codes, check_codes), b = cube(by_dummies, check_dummies);
  ASSERT_EQ(a.size(), 729u);
  ASSERT_EQ(b.size(), a.size());
  double worst = 0.0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]) / std::abs(b[i]));
  EXPECT_LT(worst, 1e-5);
  // The axes table: both S copies bonded to Fe (2.2566 A), not 2.28 and 4.38 A.
  EXPECT_NE(check_codes.find("S1   54506     S1   55508                 2.2566  2.2566"), std::string::npos)
      << check_codes.substr(check_codes.find("COORDINATES AXES SYSTEM"), 600);
}

// Contributing atoms of AUTO, XTAL and CELL: every copy under the 125 cell
// shifts of every operator, without the atoms themselves, or inside the cell.
TEST(Symmetry, ContributingAtomsOfTheSymmetryWords) {
  TempDir dir;
  const auto groups = gemmi_groups(dir);
  const Group& g = groups[0];  // P 21 21 21
  std::ostringstream py;
  py << "import gemmi\nops=gemmi.SpaceGroup('P 21 21 21').operations()\nn=0\n"
        "for x in [[0.10,0.20,0.30],[0.35,0.45,0.05]]:\n"
        "  for o in ops:\n"
        "    y=o.apply_to_xyz(x)\n"
        "    for a in range(-2,3):\n"
        "      for b in range(-2,3):\n"
        "        for c in range(-2,3):\n"
        "          z=[y[0]+a,y[1]+b,y[2]+c]\n"
        "          if all(0<=v<=1 for v in z): n+=1\n"
        "print(n)\n";
  const int cell_count = std::stoi(run_python(py.str(), dir.path()));
  for (const auto& w : std::vector<std::pair<std::string, int>>{{"AUTO", 1000}, {"XTAL", 998}, {"CELL", cell_count}}) {
    Session s;
    load_session(s, model_text(g, kTwoAtoms));
    s.feed(w.first + "\n");
    symtokeep(s.st());
    const KeptSet& k = s.st().symmmodule.keep;
    ASSERT_EQ(k.nsym, 500) << w.first;
    EXPECT_EQ(k.ortep.front(), "55501");
    EXPECT_EQ(k.ortep.back(), "77704");
    ContribList list;
    int n = 0;
    const Molecule& m = s.st().params.dens_molecul;
    symopatome2(s.st(), k, m, list, n, "CONTRIB", s.st().symmmodule.kwdsym, m.natm * k.nsym, m.maskatom,
                cartesian_frame(m));
    EXPECT_EQ(n, w.second) << w.first;
    EXPECT_EQ(static_cast<int>(list.size()), w.second);
    // Atom-major order, positions in A of the model's Cartesian frame.
    EXPECT_EQ(list.front().id_nato, 1);
    EXPECT_EQ(list.back().id_nato, 2);
  }
}

// The symmetry words in the cubic centred groups, whose 96 and 192
// operators outnumber what the two operator digits of a code can name:
// through VZerna, AUTO keeps every operator of gemmi's group under the home
// cell shift, and its periodic cube of the crystal over the cell is mapped
// onto itself by gemmi's operators and holds numpy's sum of the neutral
// atoms at gemmi's images. One atom on the axis x,0,0 of I m -3 m, a
// general one, and one on the site m-3m of F m -3 m.
TEST(Symmetry, TheWordsKeepEveryOperatorOfTheCubicCentredGroups) {
  struct Case {
    const char* group;
    double a;
    const char* atom;     // from the name to the element
    const char* valence;  // the neutral atom's
    int images;           // in the cell
  };
  const std::vector<Case> cases = {
      {"I m -3 m", 5.0, "C1 MOL 1 0.2 0.0 0.0 1.0 8 C", "4.0", 12},
      {"I m -3 m", 6.0, "C1 MOL 1 0.1 0.2 0.3 1.0 1 C", "4.0", 96},
      {"F m -3 m", 4.05, "Al1 MOL 1 0.0 0.0 0.0 1.0 48 Al", "3.0", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.group) + " " + c.atom);
    TempDir dir;
    Group g = gemmi_groups(dir, "'" + std::string(c.group) + "'").at(0);
    std::ostringstream par;
    par << "CELL " << c.a << " " << c.a << " " << c.a << " 90 90 90 0.71073\nSYMM " << g.cards.size() << " " << g.mode
        << " CENTRO\n";
    for (const auto& card : g.cards) par << " " << card << "\n";
    par << "KAPPA 1\n 1.0 1.0\nATOMS 1\nATOM 1 " << c.atom << "\nZX 1 1 MON K1\nUISO 0.02\n" << c.valence << " 0.0\n";
    dir.write("m.par", par.str());
    dir.write("home/.config/zerna/zerna.ini", ini_with_tables());
    // A cube of 8 points per edge at k/8 of the cell: every operator of
    // both groups maps its points onto its points.
    dir.write("cube.inp", "m.par\nSTAT\nTOT\nCU\nAUTO\nY\n\nF\n0 0 0\nX\n0.875 0.875 0.875\n\n8 8 8\nrho.cube\nEND\n");
    const ExeRun r = run_vzerna(dir, "cube.inp", "", true);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string out = run_python(
        "import os\nos.chdir('" + dir.str() + "')\nHM, TAB, WF = '" + std::string(c.group) + "', '" + data_file("zerna.tab") + "', '" + data_file("WAVEF") +
            "'\n" + R"PY(
import numpy as np, gemmi
from ase.io.cube import read_cube
from numpy_basins import neutral_radial, eval_terms
from numpy_density import Model, read_table, read_wavef
ops = gemmi.SpaceGroup(HM).operations()
def key(rot, tran): return (tuple(x for r in rot for x in r), tuple(x % 24 for x in tran))
want = {key(o.rot, o.tran) for o in ops}
kept, home = 0, set()
for l in open('vzerna.out'):
    if l.startswith(' Symmetry Operator: '):
        kept += 1
        w = l[20:].split(None, 1)
        if w[0].startswith('555'):
            o = gemmi.Op(','.join(w[1].strip().lower().split(' ; ')))
            home.add(key(o.rot, o.tran))
print('KEPT', kept, len(want), len(home), len(want - home), len(home - want))
data = read_cube(open('rho.cube'))['data']
n = data.shape[0]
idx = np.indices(data.shape).reshape(3, -1).T
v = data[idx[:, 0], idx[:, 1], idx[:, 2]]
worst = 0.0
for o in ops:
    j = (idx @ (np.array(o.rot) // 24).T + np.array(o.tran) * n // 24) % n
    worst = max(worst, np.max(np.abs(data[j[:, 0], j[:, 1], j[:, 2]] - v) / v))
print('SYMMETRY %.3e' % worst)
tab, wf = read_table(TAB), read_wavef(WF)
m = Model('m.par', tab, wf)
at = m.atoms[0]
imgs = []
for o in ops:
    g = np.array(o.apply_to_xyz(list(at['xyz']))) % 1.0
    if all(np.max(np.abs((g - h + 0.5) % 1.0 - 0.5)) > 1e-6 for h in imgs): imgs.append(g)
terms = neutral_radial(wf, tab, at['chem'])
pick = np.random.default_rng(5).choice(len(idx), 40, replace=False)
f = idx[pick] / n
shifts = np.array(np.meshgrid([-1, 0, 1], [-1, 0, 1], [-1, 0, 1])).reshape(3, -1).T
d = np.linalg.norm((f[:, None, None, :] - np.array(imgs)[None, :, None, :] - shifts[None, None]) * np.array(m.cell[:3]), axis=3)
rho = eval_terms(terms, d).sum(axis=(1, 2))
print('VALUES', len(imgs), '%.3e' % np.max(np.abs(v[pick] / 0.52917706 ** 3 - rho) / rho))
)PY",
        dir.path());
    std::istringstream kept(out.substr(std::min(out.size(), out.find("KEPT ") + 5)));
    int listed = -1, ops = -1, home = -1, missing = -1, extra = -1;
    kept >> listed >> ops >> home >> missing >> extra;
    EXPECT_EQ(ops, 24 * (g.mode == "F" ? 8 : 4)) << out;
    // The listing names the operators whose copies the cube sums (its one
    // atom each): those of the block within an atom's reach of the cube.
    const std::string l = dir.slurp("vzerna.out");
    const size_t summed = l.find(" Number of ATOMS CONTRIBUTING TO MAP:");
    ASSERT_NE(summed, std::string::npos);
    EXPECT_EQ(listed, std::strtol(l.c_str() + summed + 37, nullptr, 10)) << out;
    EXPECT_LE(listed, 125 * ops) << out;
    EXPECT_EQ(home, ops) << out;
    EXPECT_EQ(missing, 0) << out;
    EXPECT_EQ(extra, 0) << out;
    auto field = [&](const std::string& k) {
      const size_t at = out.find(k + " ");
      return at == std::string::npos ? std::nan("") : std::strtod(out.c_str() + at + k.size() + 1, nullptr);
    };
    // The cube holds five significant digits.
    EXPECT_LT(field("SYMMETRY"), 1e-4) << out;
    std::istringstream values(out.substr(std::min(out.size(), out.find("VALUES ") + 7)));
    int images = -1;
    double worst = 1.0;
    values >> images >> worst;
    EXPECT_EQ(images, c.images) << out;
    EXPECT_LT(worst, 1e-3) << out;
  }
}

// An operator card as the menu and the listing print it ("-X+Y+2/3 ; -X ;
// Z+1/3"), read here on its own; false on any other text.
bool read_card(const std::string& text, Mat3& r, Vec3& t) {
  r = Mat3{};
  t = Vec3{};
  std::istringstream in(text);
  std::string comp;
  int row = 0;
  while (std::getline(in, comp, ';')) {
    if (row > 2) return false;
    comp.erase(std::remove(comp.begin(), comp.end(), ' '), comp.end());
    size_t p = 0;
    while (p < comp.size()) {
      double sign = 1.0;
      if (comp[p] == '+' || comp[p] == '-') sign = comp[p++] == '-' ? -1.0 : 1.0;
      if (p >= comp.size()) return false;
      if (comp[p] >= 'X' && comp[p] <= 'Z') {
        r[row][comp[p++] - 'X'] = sign;
      } else if (std::isdigit(static_cast<unsigned char>(comp[p]))) {
        const size_t slash = comp.find('/', p);
        if (slash == std::string::npos) return false;
        size_t end = slash + 1;
        while (end < comp.size() && std::isdigit(static_cast<unsigned char>(comp[end]))) ++end;
        t[row] += sign * std::stod(comp.substr(p, slash - p)) / std::stod(comp.substr(slash + 1, end - slash - 1));
        p = end;
      } else {
        return false;
      }
    }
    ++row;
  }
  return row == 3;
}

// The symmetry menu of a C-, an F- and an R-centred model at the terminal of
// the built VZerna: it lists every operator of gemmi's group once (F with its
// three centring blocks, R on hexagonal axes with two), and each code it
// shows, typed back as the answer, keeps the operator of its line (the menu
// showed one block with (1/2,1/2,1/2) added for F and R, and codes such as
// 55501+F that read as 55501).
TEST(Symmetry, TheMenuOfTheCentredLatticesNamesTheirOperators) {
  struct Case {
    const char* group;
    const char* cell;
    size_t operators;
  };
  const std::vector<Case> cases = {{"C 1 2/c 1", "10 11 12 90 100 90", 8},
                                   {"F d d d:2", "10 11 12 90 90 90", 32},
                                   {"R -3:H", "10 10 12 90 90 120", 18}};
  const std::regex row(R"( Sym\. Op\. no :\s*\d+\s+(\S+)(?:\s+or\s+(\S+))?\s+(\S.*?)\s*)");
  const std::regex kept_row(R"( Symmetry Operator:\s+(\S+)\s+(\S.*?)\s*)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    TempDir dir;
    const Group g = gemmi_groups(dir, "'" + std::string(c.group) + "'").at(0);
    ASSERT_EQ(g.ops.size(), c.operators);
    std::string par = model_text(g, kTwoAtoms);
    par.replace(0, par.find('\n'), "CELL " + std::string(c.cell) + " 0.7");
    dir.write("m.par", par);
    dir.write("home/.config/zerna/zerna.ini", ini_with_tables());
    const std::string ask = "m.par\nSTAT\nTOT\nCU\n";
    const ExeRun menu = run_vzerna(dir, "", ask + "STOP\n");
    ASSERT_EQ(menu.status, 0) << menu.console;

    std::map<std::string, std::string> card_of;  // every code shown and its line's card
    std::set<OpKey> listed;
    std::string answer;
    size_t rows = 0;
    std::istringstream con(menu.console);
    for (std::string l; std::getline(con, l);) {
      std::smatch w;
      if (!std::regex_match(l, w, row)) continue;
      ++rows;
      Mat3 r{};
      Vec3 t{};
      ASSERT_TRUE(read_card(w[3].str(), r, t)) << l;
      EXPECT_EQ(g.ops.count(key_of(r, t)), 1u) << "not an operator of the group: " << l;
      listed.insert(key_of(r, t));
      for (int k : {1, 2}) {
        if (!w[k].matched) continue;
        EXPECT_EQ(card_of.count(w[k].str()), 0u) << "a code shown twice: " << l;
        card_of[w[k].str()] = w[3].str();
        answer += w[k].str() + " ";
      }
    }
    EXPECT_EQ(rows, c.operators) << menu.console;
    EXPECT_EQ(listed, g.ops) << menu.console;

    // Every code at once, as the question takes them.
    const ExeRun back = run_vzerna(dir, "", ask + answer + "\nSTOP\n");
    ASSERT_EQ(back.status, 0) << back.console;
    const std::string listing = dir.slurp("vzerna.out");
    std::istringstream lst(listing);
    size_t kept = 0;
    for (std::string l; std::getline(lst, l);) {
      std::smatch w;
      if (!std::regex_match(l, w, kept_row)) continue;
      ++kept;
      ASSERT_EQ(card_of.count(w[1].str()), 1u) << l;
      EXPECT_EQ(w[2].str(), card_of[w[1].str()]) << "the code keeps another operator than its line's: " << l;
    }
    EXPECT_EQ(kept, card_of.size()) << listing;
  }
}

TEST(Symmetry, TheSymmetryQuestion) {
  struct Case {
    const char* answer;
    std::vector<std::string> kept;
    const char* message;  // in the listing or on the console ("" for none)
  };
  const std::string cards = "CELL 10 11 12 90 100 90 0.7\nSYMM 2 C CENTRO\n X, Y, Z\n -X, Y, 1/2-Z\nEQUIV 55502\n";
  const std::string model = cards + "KAPPA 1\n1 1\n" + kTwoAtoms;
  const std::vector<Case> cases = {
      {"55501 55501 55402\n", {"55501", "55402"}, " This symmetry is already kept: 55501"},
      {"\n", {"55501", "55502"}, ""},  // the default: 55501 and the EQUIV codes
      {"55553\n", {"55507"}, "55553  <==equivalent=to==>  55507"},
      {"55551 65402+C\n", {"55551", "65402+C"}, ""},
  };
  for (const Case& c : cases) {
    Session s;
    load_session(s, model);
    s.feed(c.answer);
    symtokeep(s.st());
    EXPECT_EQ(s.st().symmmodule.keep.ortep, c.kept) << c.answer;
    EXPECT_EQ(s.st().symmmodule.kwdsym, "SELE");
    if (*c.message) {
      EXPECT_TRUE(s.listing().find(c.message) != std::string::npos || s.console().find(c.message) != std::string::npos)
          << c.answer;
    }
  }
  // 55553 with nind = 2: operator 3 + 2 * 2, the translation of the code kept.
  Session s;
  load_session(s, model);
  s.feed("55551+C\n");
  symtokeep(s.st());
  const KeptSet& k = s.st().symmmodule.keep;
  EXPECT_EQ(k.rot[0][0][0], -1.0);
  EXPECT_EQ(k.trans[0], (Vec3{0.5, 0.5, 0.0}));
  EXPECT_EQ(k.itrans[0], 63);
  EXPECT_EQ(k.itrans_abci[0], "+C");

  // Explicit codes that are no integer are fatal; CELL is refused for a plane.
  Session f;
  load_session(f, model);
  f.feed("ABCDE\n");
  EXPECT_NE(f.fatal([&] { symtokeep(f.st()); }).find("wrong ORTEP symmetry code"), std::string::npos);
  Session p;
  load_session(p, model);
  p.st().calcul_option.grdmode = "PL";
  p.feed("CELL\nXTAL\n");
  symtokeep(p.st());
  EXPECT_EQ(p.st().symmmodule.kwdsym, "XTAL");
  EXPECT_NE(p.console().find(" This choice does not exist in case of PLANE"), std::string::npos);
  // An operator beyond the list is fatal.
  Session b;
  load_session(b, model);
  b.feed("55509\n");
  EXPECT_NE(b.fatal([&] { symtokeep(b.st()); }).find("symmetry does not exist !!"), std::string::npos);
}

TEST(Symmetry, CrystalPotentialAsksNothingAndRecordsNothing) {
  Session s(false);
  s.dir().write("m.par", "CELL 10 10 10 90 90 90 0.7\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n1 1\n" + std::string(kTwoAtoms));
  s.st().filemodule.paramfil = "%" + s.dir().file("m.par");
  readpar(s.st(), false);  // opens "vzerna.inp" and records the name
  s.st().calcul_option.calctyp = "V";
  s.st().calcul_option.pottype = "CRY";
  s.feed("55501\n");
  symtokeep(s.st());
  EXPECT_EQ(s.st().symmmodule.kwdsym, "XTAL");
  s.st().run.recorded.close();
  EXPECT_EQ(s.dir().slurp("vzerna.inp"), s.dir().file("m.par") + "\n");
}

TEST(Symmetry, OperatorTextsAndTheMenu) {
  const Mat3 id{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  EXPECT_EQ(printsymop({0, 0, 0}, id, ""), "X ; Y ; Z");
  EXPECT_EQ(printsymop({0, 0, 0.25}, Mat3{{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}}, ""), "-Y ; X ; Z+1/4");
  EXPECT_EQ(printsymop({0.1, 0, 0}, id, ""), "X+ ; Y ; Z");
  EXPECT_EQ(printsymop({-0.5, 1.0, 1.0 / 3.0}, id, "+C"), "X ; Y+3/2 ; Z+1/3");
  EXPECT_EQ(print_ortep({0, 1, -1}, 2, true, "C "), "56452+C");
  EXPECT_EQ(print_ortep({0, 0, 0}, 12, false, "P"), "55512");

  Session s(false);
  s.dir().write("m.par", "CELL 10 11 12 90 100 90 0.7\nSYMM 2 P CENTRO\n X, Y, Z\n -X, 1/2+Y, 1/2-Z\nKAPPA 1\n1 1\n" +
                             std::string(kTwoAtoms));
  s.st().filemodule.paramfil = "%" + s.dir().file("m.par");
  readpar(s.st(), false);
  std::string answer;
  symmenu(s.st(), answer);
  EXPECT_EQ(answer, "55501");
  const std::string con = s.console();
  EXPECT_NE(con.find(" Sym. Op. no :  1       55501"), std::string::npos) << con;
  EXPECT_NE(con.find(" Sym. Op. no :  3       55503  or     55551"), std::string::npos) << con;
  EXPECT_NE(con.find(" Sym. Op. no :  4       55504  or     55552"), std::string::npos) << con;

  // From 51 on (I m -3 m, 96 operators) the number's code names the
  // operator as the code beside it does, not an inverted one.
  TempDir dir;
  Session b(false);
  b.dir().write("m.par", model_text(gemmi_groups(dir, "'I m -3 m'").at(0), kTwoAtoms));
  b.st().filemodule.paramfil = "%" + b.dir().file("m.par");
  readpar(b.st(), false);
  symmenu(b.st(), answer);
  const std::string big = b.console();
  EXPECT_NE(big.find(" Sym. Op. no : 50       55550  or     55502+I"), std::string::npos) << big;
  EXPECT_NE(big.find(" Sym. Op. no : 51       55503+I  or     55503+I"), std::string::npos) << big;
  EXPECT_NE(big.find(" Sym. Op. no : 96       55574+I  or     55574+I"), std::string::npos) << big;
}

}  // namespace
}  // namespace vzerna::vztest
