// Hydrogen bonds of L-alanine and urea against an independent search over
// gemmi's operators: every N-H...O and C-H...O bond with the default
// limits, each once in the listing and in the CIF rows (urea's oxygen sits
// on a site that four operators map onto itself); the limits of WRIT HBON
// with a distance; the SYM and explicit forms; the acceptor's neighbours
// reached through an EQUIV image, and no torsion about a linear bond.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "Lib/fortran_io.h"
#include "geometry/hbonds.h"
#include "geometry_fixture.h"

namespace zerna {
namespace {

using geomtest::GAtom;
using geomtest::GModel;
using geomtest::Session;

struct Bond {
  std::string d, h, a;
  double dha = 0, dda = 0, ang = 0;
};

std::vector<Bond> reference(Session& s, const std::string& par, const std::string& dda = "") {
  int status = 0;
  const std::string out = geomtest::python("geometry_hbonds_reference.py", s.path(par) + " " + dda, status);
  EXPECT_EQ(status, 0) << out;
  std::vector<Bond> r;
  std::istringstream in(out);
  Bond b;
  while (in >> b.d >> b.h >> b.a >> b.dha >> b.dda >> b.ang) r.push_back(b);
  return r;
}

// Bonds of the listing: donor, hydrogen, acceptor and the H...A distance.
std::multimap<std::string, double> listed(const std::string& lst) {
  std::multimap<std::string, double> out;
  const std::regex head(R"(SHOW HBON  (\S+) +\d+  (\S+) +\d+  (\S+) +\d+)");
  const std::regex dist(R"(HA= *([0-9.]+))");
  std::istringstream in(lst);
  std::string line, key;
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_search(line, m, head)) key = m[1].str() + "-" + m[2].str() + "-" + m[3].str();
    else if (!key.empty() && std::regex_search(line, m, dist)) {
      out.emplace(key, std::stod(m[1]));
      key.clear();
    }
  }
  return out;
}

void load_model(Session& s, const std::string& par) {
  s.dir().write("m_01.par", testsupport::test_data_text(par));
  ASSERT_EQ(s.run({"FILE PARA m_01.par"}), "");
}

// The CIF rows (donor-hydrogen-acceptor -> count), with a plain formatter
// standing in for the CIF writer's.
std::map<std::string, int> cif_rows(Session& s) {
  ZernaState& st = s.st();
  std::ostringstream cif;
  CifRowContext ctx;
  ctx.os = &cif;
  for (int a = 1; a <= st.params.NATOM; ++a) ctx.labels.push_back(st.params.ATOME[static_cast<size_t>(a - 1)].NAME);
  ctx.sig_cif_nn12 = [](float v, float, int, int& nn2) {
    const std::string t = fio::fmt_f(v, 9, 3);
    nn2 = static_cast<int>(t.size());
    return t;
  };
  ctx.sym_for_cif = [](const std::string& code) { return code; };
  writehbon(st, 88, "  ", &ctx);
  std::map<std::string, int> rows;
  std::istringstream in(cif.str());
  for (std::string l; std::getline(in, l);) {
    std::istringstream w(l);
    std::string d, h, a;
    w >> d >> h >> a;
    ++rows[d + "-" + h + "-" + a];
  }
  return rows;
}

TEST(GeometryHbonds, LAlanineAndUreaOnceEachInListingAndCif) {
  struct Case {
    const char* par;
    int n_oxygen;  // N-H...O and C-H...O bonds
  };
  // L-alanine: the three N-H...O bonds of its ammonium group, the long
  // second contact of H3 (H...O 2.55 A, 131 degrees) and C1-H4...O1.
  for (const Case& c : {Case{"l-alanine.par", 5}, Case{"urea.par", 2}}) {
    Session s;
    load_model(s, c.par);
    const std::vector<Bond> ref = reference(s, "m_01.par");
    ASSERT_EQ(static_cast<int>(ref.size()), c.n_oxygen) << c.par;
    ASSERT_EQ(s.run({"WRIT HBON"}), "");
    const auto lst = listed(s.listing());
    for (const Bond& b : ref) {
      const std::string key = b.d + "-" + b.h + "-" + b.a;
      ASSERT_EQ(lst.count(key), 1u) << c.par << " " << key;
      EXPECT_NEAR(lst.find(key)->second, b.dha, 6e-4) << key;
      if (key == "C1-H4-O1") {
        EXPECT_NEAR(b.dha, 2.46, 0.01);
      }
    }
    std::map<std::string, int> rows = cif_rows(s);
    for (const Bond& b : ref) EXPECT_EQ(rows[b.d + "-" + b.h + "-" + b.a], b.ang >= 100.0 ? 1 : 0) << c.par << " " << b.d << b.h << b.a;
  }
}

// WRIT HBON 3.2: D...A 3.2, H...A 2.3 A; the urea bonds (H...O near 2.0 A)
// stay, the long C-H...O of L-alanine goes.
TEST(GeometryHbonds, DistanceLimitOnTheCommand) {
  Session s;
  load_model(s, "l-alanine.par");
  const std::vector<Bond> ref = reference(s, "m_01.par", "3.2");
  ASSERT_EQ(s.run({"WRIT HBON 3.2"}), "");
  const std::string lst = s.listing();
  EXPECT_NE(lst.find(" Distance A-H <  2.3000"), std::string::npos);
  EXPECT_NE(lst.find(" Distance A-D <  3.2000"), std::string::npos);
  const auto got = listed(lst);
  for (const Bond& b : ref) EXPECT_EQ(got.count(b.d + "-" + b.h + "-" + b.a), 1u) << b.d << b.h << b.a;
  EXPECT_EQ(got.count("C1-H4-O1"), 0u);
}

// One code only, and the explicit form naming donor, hydrogen and acceptor.
TEST(GeometryHbonds, SymAndExplicitForms) {
  Session s;
  load_model(s, "l-alanine.par");
  ASSERT_EQ(s.run({"WRIT HBON SYM 55401", "WRIT HBON DON C1"}), "");
  std::string lst = s.listing();
  EXPECT_NE(lst.find("WRIT HBOND    SYM 55401"), std::string::npos);
  EXPECT_NE(lst.find("Keep only H-Bonds with Donors: C1"), std::string::npos);
  const auto got = listed(lst);
  EXPECT_EQ(got.count("N1-H3-O2"), 0u) << "the SYM form prints reports, not SHOW HBON lines";
  EXPECT_EQ(got.count("C1-H4-O1"), 1u);
  EXPECT_EQ(got.count("N1-H1-O1") + got.count("N1-H2-O2"), 0u) << "only bonds donated by C1";
  ASSERT_EQ(s.run({"WRIT HBON N1 1 H3 1 O2 1 SYM 55401"}), "");
  lst = s.listing();
  EXPECT_NE(lst.find("3rd ATOM  SYM: 55401"), std::string::npos);
  ASSERT_EQ(s.run({"WRIT HBON N1 1 H9 1 O2 1"}), "");
  EXPECT_NE(s.listing().find("Hydrogen atom not found"), std::string::npos);
}

// Oxalic acid on the inversion centre of P2_1/c (hand-made), its O2-H2...O1
// bond nearly linear (179.6 degrees). With `inverted`, O1 is given at its
// inversion image: the same crystal, whose C1-O1 bond then goes through the
// EQUIV code 55551.
GModel oxalic(bool inverted) {
  GModel m;
  m.cell = "CELL 6.4 6.1 5.9 90.0 103.0 90.0 0.71073";
  m.cards = {" X, Y, Z", " -X, 1/2+Y, 1/2-Z"};
  m.centro = true;
  m.equiv = "55551";
  m.atoms = {{"C1", "C", 0.11692, 0.04057, 0.02945},
             {"O1", "O", 0.16469, 0.20304, 0.14739},
             {"O2", "O", 0.27618, -0.05357, -0.03889},
             {"H2", "H", 0.23774, 0.06730, -0.14707}};
  if (inverted) {
    GAtom& o = m.atoms[1];
    o.x = -o.x;
    o.y = -o.y;
    o.z = -o.z;
  }
  return m;
}

// numpy over the four operators and nearby cells: the image A' of O1
// nearest H2, the C1 image X' bonded to it, the atoms Y' bonded to X' other
// than A' (hydrogens bond to O2 only). Prints aD aH avec DHA, then one
// torsion H-A'-X'-Y' per line.
const char* kOxalicNumpy = R"(import numpy as np, itertools
a, b, c, beta = 6.4, 6.1, 5.9, np.radians(103.0)
M = np.array([[a, 0, c*np.cos(beta)], [0, b, 0], [0, 0, c*np.sin(beta)]])
x = {'C1': [0.11692, 0.04057, 0.02945], 'O1': [0.16469, 0.20304, 0.14739],
     'O2': [0.27618, -0.05357, -0.03889], 'H2': [0.23774, 0.06730, -0.14707]}
x = {k: np.array(v) for k, v in x.items()}
ops = [(np.eye(3), np.zeros(3)), (np.diag([-1., 1, -1]), np.array([0, .5, .5])),
       (-np.eye(3), np.zeros(3)), (np.diag([1., -1, 1]), np.array([0, .5, .5]))]
def images(name):
    for (R, t), s in itertools.product(ops, itertools.product(range(-2, 3), repeat=3)):
        yield M @ (R @ x[name] + t + np.array(s))
D, H = M @ x['O2'], M @ x['H2']
A = min(images('O1'), key=lambda p: np.linalg.norm(p - H))
X = min(images('C1'), key=lambda p: np.linalg.norm(p - A))
ang = lambda u, v: np.degrees(np.arccos(u @ v / np.linalg.norm(u) / np.linalg.norm(v)))
def tors(p1, p2, p3, p4):
    b1, b2, b3 = p2 - p1, p3 - p2, p4 - p3
    n1, n2 = np.cross(b1, b2), np.cross(b2, b3)
    return np.degrees(np.arctan2(np.linalg.norm(b2) * b1 @ n2, n1 @ n2))
print(ang(D - A, X - A), ang(H - A, X - A), ang(H - D, X - A), ang(D - H, A - H))
for n in x:
    for Y in images(n):
        if n[0] != "H" and 0.5 < np.linalg.norm(Y - X) < 1.7 and np.linalg.norm(Y - A) > 0.1:
            print(n, tors(H, A, X, Y))
)";

// The acceptor-side lines of the WRIT HBON reports: label and names -> values.
std::multimap<std::string, double> acceptor_lines(const std::string& lst) {
  std::multimap<std::string, double> out;
  const std::regex row(R"((angle [DH]\.\.\.A-X\d|angle between D-H & A-X vectors:|dihedral angle formed by [A-Z ]+:) *(-?[0-9.]+)(.*))");
  std::istringstream in(lst);
  std::smatch m;
  for (std::string line; std::getline(in, line);)
    if (std::regex_search(line, m, row)) {
      std::string names = m[3].str();
      names = std::regex_replace(names, std::regex(" +"), " ");
      while (!names.empty() && names.back() == ' ') names.pop_back();
      out.emplace(m[1].str() + names, std::stod(m[2]));
    }
  return out;
}

// O1's neighbour C1 held only at an EQUIV image still gives the lines about
// the acceptor's surroundings, at that image; about the linear D-H...A no
// torsion is given (the L-alanine bonds, bent, keep theirs).
TEST(GeometryHbonds, AcceptorNeighbourAtAnImageAndNoTorsionAboutALinearBond) {
  std::multimap<std::string, double> lines[2];
  for (int inverted = 0; inverted < 2; ++inverted) {
    cmdtest::TempDir d;
    d.write("oxa_01.par", geomtest::model_text(oxalic(inverted == 1)));
    d.write("run.inp", "FILE PARA oxa_01.par\nWRIT HBON\nEXIT\n");
    const testsupport::RunResult r = testsupport::run_zerna(d, "run.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string lst = d.slurp("zerna.out");
    EXPECT_EQ(listed(lst).count("O2-H2-O1"), 1u) << lst;
    lines[inverted] = acceptor_lines(lst);
  }
  cmdtest::TempDir t;
  std::istringstream n(testsupport::run_python(kOxalicNumpy, t.path()));
  double aD, aH, avec, dha;
  ASSERT_TRUE(n >> aD >> aH >> avec >> dha) << n.str();
  EXPECT_GT(dha, 179.0);
  std::multimap<std::string, double> torsions;
  std::string y;
  for (double v; n >> y >> v;) torsions.emplace(y, v);
  ASSERT_EQ(torsions.size(), 2u) << n.str();  // O2 and C1 across the centre
  for (int inverted = 0; inverted < 2; ++inverted) {
    const auto& l = lines[inverted];
    auto one = [&](const std::string& key) {
      EXPECT_EQ(l.count(key), 1u) << key << " inverted " << inverted;
      return l.count(key) ? l.find(key)->second : -999.0;
    };
    EXPECT_NEAR(one("angle D...A-X1 1 O2 ... 1 O1 C1"), aD, 2e-3) << inverted;
    EXPECT_NEAR(one("angle H...A-X1 1 H2 ... 1 O1 C1"), aH, 2e-3) << inverted;
    EXPECT_NEAR(one("angle between D-H & A-X vectors: 1 O2 H2 1 O1 C1"), avec, 2e-3) << inverted;
    for (const char* about_dh : {"dihedral angle formed by D H A X:", "dihedral angle formed by X D H A:"})
      for (const auto& [key, v] : l) EXPECT_NE(key.rfind(about_dh, 0), 0u) << key << " " << v;
    std::multimap<std::string, double> got;
    for (const auto& [key, v] : l)
      if (key.rfind("dihedral angle formed by H A X Y:", 0) == 0) got.emplace(key.substr(key.rfind(' ') + 1), v);
    ASSERT_EQ(got.size(), torsions.size()) << inverted;
    for (const auto& [name, v] : torsions) {
      bool found = false;
      for (auto [it, end] = got.equal_range(name); it != end; ++it) found = found || std::fabs(it->second - v) < 2e-3;
      EXPECT_TRUE(found) << name << " " << v << " inverted " << inverted;
    }
  }
  // Bent bonds keep their torsions about D-H...A.
  Session s;
  load_model(s, "l-alanine.par");
  ASSERT_EQ(s.run({"WRIT HBON"}), "");
  const std::string lst = s.listing();
  EXPECT_GT(testsupport::count_of(lst, "dihedral angle formed by D H A X:"), 0);
  EXPECT_GT(testsupport::count_of(lst, "dihedral angle formed by X D H A:"), 0);
}

// Hand-made potassium hydrogen diformate, P-1: H1 on the inversion centre
// of a symmetric O1-H1-O1' bond (O...O 2.44 A). H1 is bonded to O1 and O1';
// C1' and O2' of the image formate lie past O1' (H1...C1' 2.16 A at 149
// degrees, H1...O2' 2.60 A at 121) and are no hydrogen bonds; C1-H2...O1
// of the next anion is one.
TEST(GeometryHbonds, HydrogenOnAnInversionCentreBondsOnlyAcrossIt) {
  GModel m;
  m.cell = "CELL 6.2 7.1 5.3 92.0 101.0 96.0 0.71073";
  m.centro = true;
  m.equiv = "55551";
  m.atoms = {{"K1", "K", 0.0, 0.5, 0.5},
             {"O1", "O", 0.19677, 0.0, 0.0},
             {"O2", "O", 0.27882, 0.29410, 0.18166},
             {"C1", "C", 0.33113, 0.14487, 0.08948},
             {"H1", "H", 0.0, 0.0, 0.0},
             {"H2", "H", 0.50539, 0.13861, 0.08562}};
  Session s;
  s.dir().write("khf_01.par", geomtest::model_text(m));
  ASSERT_EQ(s.run({"FILE PARA khf_01.par"}), "");
  const std::vector<Bond> ref = reference(s, "khf_01.par");
  ASSERT_EQ(s.run({"WRIT HBON"}), "");
  const auto lst = listed(s.listing());
  ASSERT_EQ(lst.count("O1-H1-O1"), 1u) << s.listing();
  EXPECT_NEAR(lst.find("O1-H1-O1")->second, 1.2198, 2e-4);  // half of O...O
  EXPECT_EQ(lst.count("O1-H1-O2"), 0u);
  EXPECT_EQ(lst.count("O1-H1-C1"), 0u);
  // The bonds of the independent search that do not run along H1's image
  // formate are all there.
  int others = 0;
  for (const Bond& b : ref)
    if (b.h == "H2") {
      ++others;
      const std::string key = b.d + "-" + b.h + "-" + b.a;
      ASSERT_EQ(lst.count(key), 1u) << key;
      EXPECT_NEAR(lst.find(key)->second, b.dha, 6e-4) << key;
    }
  EXPECT_EQ(others, 1);
  std::map<std::string, int> rows = cif_rows(s);
  EXPECT_EQ(rows["O1-H1-O1"], 1);
  EXPECT_EQ(rows["O1-H1-O2"], 0);
  EXPECT_EQ(rows["O1-H1-C1"], 0);
  EXPECT_EQ(rows["C1-H2-O1"], 1);
}

}  // namespace
}  // namespace zerna

namespace zerna {
namespace {

// Hand-made BF2 fragment in P1 with both F in two orientations (parts a and
// b, rotated 90 degrees about B1): O1-H1 gives a bond to F1a, and the
// hydroxyl O2 has its hydrogen in two places (H2a, H2b), both 1.89 A from
// F1b at 157 degrees. In one copy of the structure H2a and F1b never meet;
// with the hydroxyl moved to the next cell they are two copies and do. The
// report about F1a names only the neighbours of its own orientation.
TEST(GeometryHbonds, TwoDisorderPartsOfOneCopyMakeNoBondAndNoTorsion) {
  struct Case {
    const char* what;
    double shift;  // y shift of the hydroxyl, cells
    const char* h2a_code;  // code of the H2a...F1b bond, "" for none
  };
  for (const Case& k : {Case{"same copy", 0.0, ""}, Case{"next cell", -1.0, "54501"}}) {
    SCOPED_TRACE(k.what);
    GModel m;
    m.atoms = {{"B1", "B", 0.5, 0.5, 0.5},
               {"F1a", "F", 0.638, 0.5, 0.5, 0.6},
               {"F2a", "F", 0.45429, 0.5, 0.63021, 0.6},
               {"F1b", "F", 0.5, 0.638, 0.5, 0.4},
               {"F2b", "F", 0.5, 0.45429, 0.36979, 0.4},
               {"O1", "O", 0.8825, 0.51727, 0.6134},
               {"H1", "H", 0.80492, 0.54637, 0.56491},
               {"O2", "O", 0.5, 0.918 + k.shift, 0.5},
               {"H2a", "H", 0.52485, 0.82527 + k.shift, 0.5, 0.6},
               {"H2b", "H", 0.47515, 0.82527 + k.shift, 0.5, 0.4}};
    cmdtest::TempDir d;
    d.write("bf_01.par", geomtest::model_text(m));
    d.write("run.inp", "FILE PARA bf_01.par\nWRIT HBON\nEXIT\n");
    const testsupport::RunResult r = testsupport::run_zerna(d, "run.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string lst = d.slurp("zerna.out");
    const auto bonds = listed(lst);
    EXPECT_EQ(bonds.count("O1-H1-F1a"), 1u) << lst;
    EXPECT_EQ(bonds.count("O2-H2b-F1b"), 1u) << lst;
    EXPECT_EQ(bonds.count("O2-H2a-F1b"), *k.h2a_code ? 1u : 0u) << lst;
    if (*k.h2a_code) {
      EXPECT_NE(lst.find("SHOW HBON  O2       1  H2a      1  F1b      1     SYM " + std::string(k.h2a_code)),
                std::string::npos)
          << lst;
    }
    // About O1-H1...F1a: X = B1 and, of B1's other neighbours, F2a alone.
    const auto l = acceptor_lines(lst);
    EXPECT_EQ(l.count("dihedral angle formed by H A X Y: 1 H1 1 F1a B1 F2a"), 1u) << lst;
    for (const char* y : {"F1b", "F2b"})
      EXPECT_EQ(l.count(std::string("dihedral angle formed by H A X Y: 1 H1 1 F1a B1 ") + y), 0u) << y;
    // About O2-H2b...F1b: F2b, not F1a or F2a.
    EXPECT_EQ(l.count("dihedral angle formed by H A X Y: 1 H2b 1 F1b B1 F2b"), 1u) << lst;
    for (const char* y : {"F1a", "F2a"})
      EXPECT_EQ(l.count(std::string("dihedral angle formed by H A X Y: 1 H2b 1 F1b B1 ") + y), 0u) << y;
    // The hydroxyl's disordered hydrogens are no neighbours of one another's
    // part: no X D H A torsion through the other one.
    EXPECT_EQ(l.count("dihedral angle formed by X D H A: 1 H2a O2 H2b 1 F1b"), 0u);
    // The CIF rows follow the listing.
    Session s;
    s.dir().write("bf_01.par", geomtest::model_text(m));
    ASSERT_EQ(s.run({"FILE PARA bf_01.par"}), "");
    std::map<std::string, int> rows = cif_rows(s);
    EXPECT_EQ(rows["O1-H1-F1a"], 1);
    EXPECT_EQ(rows["O2-H2b-F1b"], 1);
    EXPECT_EQ(rows["O2-H2a-F1b"], *k.h2a_code ? 1 : 0);
  }
}

}  // namespace
}  // namespace zerna
