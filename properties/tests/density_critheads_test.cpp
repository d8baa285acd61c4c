// How CRIT heads its points and names the atoms of their bond paths:
// ring points by the molecules of the atoms around them, the copies of the
// atoms a bond path really ends on, and the bonds of a network searched by
// the kinds B and I. Small hand-made spherical models, searched in a few
// tenths of a second.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "density_fixture.h"

namespace vzerna::vztest {
namespace {

// A formic-acid dimer across the inversion centre at the origin of P -1
// (orthogonal cell, molecules in the plane z = 0): O-H...O hydrogen bonds
// close an eight-membered ring whose ring point is the centre, between the
// molecule and its image -x,-y,-z.
constexpr double kA = 9.0, kB = 6.0, kC = 4.0;
struct Site {
  const char* name;
  double x, y;  // A
};
const Site kAcid[] = {{"C1", 2.05, 0.0}, {"O1", 1.35, 1.10}, {"O2", 1.35, -1.10}, {"H1", 0.38, -1.10}, {"H2", 3.14, 0.0}};

std::string acid_model() {
  std::ostringstream m;
  m << "! formic acid dimer\nCELL     9.0000   6.0000   4.0000  90.0000  90.0000  90.0000  0.71073\n"
       "SYMM     1   P   CENTRO\n X , Y,  Z\nSCALE  1   1.0\nDUMMY      0\nKAPPA      3\n"
       "   1.000000   1.000000\n   1.000000   1.000000\n   1.000000   1.000000\nATOMS      5\n";
  const char* axes[] = {"O1        O2", "C1        O2", "C1        O1", "O2        C1", "C1        O1"};
  const char* kappa[] = {"K1", "K2", "K2", "K3", "K3"};
  const char* chem[] = {"C", "O", "O", "H", "H"};
  const char* pop[] = {"4.00000", "6.00000", "6.00000", "1.00000", "1.00000"};
  for (int i = 0; i < 5; ++i) {
    char line[160];
    std::snprintf(line, sizeof line, "ATOM %5d  %-5s MOL    1 %10.6f %10.6f %10.6f  1.0000   1 %s\n", i + 1, kAcid[i].name,
                  kAcid[i].x / kA, kAcid[i].y / kB, 0.0, chem[i]);
    m << line << " ZX  " << axes[i] << "           MON  " << kappa[i] << "      V0   M0   Q0\nUISO  0.020000\n " << pop[i]
      << "  0.\n";
  }
  m << "STOP\n";
  return m.str();
}

ExeRun crit(const TempDir& d, const std::string& model, const std::string& codes, const std::string& kind) {
  d.write("m.par", model);
  d.write("home/.config/zerna/zerna.ini", ini_with_tables());
  d.write("job.inp", "m.par\nCRIT\nSTAT\nTOT\n" + codes + "\ncp.dat\n" + kind + "\n\n\nEND\n");
  return run_vzerna(d, "job.inp", "", true);
}

const std::regex kHead(R"(^(cp\d+) +(\S+) +(\S+) +(\S+) +(\S+) +(\S+) +(\S+) +\d+ (\S+) +\d+ (\S+) +sym(\S+) +(\(3,[-+]\d\)) +(.*\S) +sym1 (\S+) *$)");

// A ring point is headed by the molecules of the atoms around it, not by
// the pass whose pair reached it: the dimer's ring point is between two
// molecules also when the ring pass (kind L), which pairs atoms of one
// molecule, finds it; before, it was headed "Long Distance Intra". Kind A
// reaches it from the pair of the two molecules' C1.
TEST(CritKinds, RingPointsAreHeadedByTheMoleculesOfTheirRing) {
  struct Case {
    const char* what;
    std::string codes, kind;
  };
  const Case cases[] = {{"crystal, ring pass", "AUTO", "L"}, {"dimer, ring pass", "55501 55502", "L"}, {"crystal, all", "AUTO", "A"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const ExeRun r = crit(d, acid_model(), c.codes, c.kind);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string cp = d.slurp("cp.dat");
    std::istringstream in(cp);
    int centre = 0;
    for (std::string l; std::getline(in, l);) {
      std::smatch m;
      if (!std::regex_match(l, m, kHead) || m[11] != "(3,+1)") continue;
      // "BOND" is for the bond points of bonded atoms, never a ring's.
      EXPECT_EQ(std::string(m[12]).find("BOND"), std::string::npos) << l;
      bool at_origin = true;
      for (int q = 2; q <= 4; ++q) at_origin = at_origin && std::fabs(std::stod(m[q])) < 2e-4;
      if (!at_origin) continue;
      ++centre;
      EXPECT_EQ(m[12], "Intermolecular") << l;
    }
    EXPECT_EQ(centre, 1) << cp;
  }
}

// Rutile (imported from its CIF): the ring point between Ti and its image
// along c is headed by its pass like the bond points, but "BOND" is the
// label of a bond point alone.
TEST(CritKinds, RingPointsAreNotLabelledBonds) {
  const std::string model = R"(WSIG      1.00000   ! weighting scheme
! SPACE GROUP P 42/m n m
! TEMPERATURE    295.00 K

CELL     4.5937   4.5937   2.9587  90.0000  90.0000  90.0000  0.71073
ZERR     0.0000   0.0000   0.0000   0.0000   0.0000   0.0000

SYMM     8   P   CENTRO
 X , Y,  Z
 1/2-Y , 1/2+X,  1/2+Z
 1/2+X , 1/2-Y,  1/2-Z
 -X , -Y,  Z
 Y , X,  -Z
 -Y , -X,  -Z
 1/2+Y , 1/2-X,  1/2+Z
 1/2-X , 1/2+Y,  1/2-Z

EQUIV    45452  45552  54402  54502  55401  55402  55551  55502  55601

SCALE  1   1.000000

FMULT     1.00000

UOVER     0.00000   ISO

EXTIN  0.00000   GAUSSIAN      ISOT   TYP1      !  G*10^4


DUMMY      0

KAPPA      2
   1.000000   1.000000        !  #   1       1 MOL Ti1       1x
   1.000000   1.000000        !  #   2       1 MOL O1        1x

ATOMS      2

ATOM     1  Ti1   MOL    1   0.000000   0.000000   0.000000  1.0000   8 Ti
 ZX  Ti1_SYM55401 O1           HEX  K1      V0   M0   Q0
UANI  0.006600  0.006600  0.004600  0.000200  0.        0.
 4.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.     0.     0.

ATOM     2  O1    MOL    1   0.304780   0.304780   0.000000  1.0000   4 O
bXY  Ti1_SYM55502 Ti1_SYM55402    OCT  K2      V0   M0   Q0
UANI  0.006900  0.006900  0.005000  -.002400  0.        0.
 6.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.

ANHAR    0    3    ! number_of_anharmonic_atoms  max_order
! 1         ! atom number
! 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00 0.00E+00
! 0.00E+00 0.00E+00


STOP
)";
  TempDir d;
  const ExeRun r = crit(d, model, "AUTO", "A");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string cp = d.slurp("cp.dat");
  std::istringstream in(cp);
  int rings = 0, bonds = 0;
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (!std::regex_match(l, m, kHead)) continue;
    const bool labelled = std::string(m[12]).find("BOND") != std::string::npos;
    if (m[11] == "(3,-1)") {
      bonds += labelled;
    } else {
      ++rings;
      EXPECT_FALSE(labelled) << l;
    }
  }
  EXPECT_GT(rings, 0) << cp;
  EXPECT_GT(bonds, 0) << cp;
}

// The record of a bond path that ends on other atoms than its pair names
// the copies of both, as the head line does ("sym" + code of the second,
// "sym1 " + code of the first), after the names, so that a reader splitting
// at blanks finds residue numbers and names in fields 8, 9, 11 and 12 as
// before. The copies named put the atoms on the two ends of the path the
// record lists: the dimer's H1...O1 bond, reached from the pair C1...O1 of
// the image -x,-y,-z, and the H2...H2 contact of the image 1-x,-y,-z.
TEST(CritKinds, BondPathEndsNameTheCopiesOfTheirAtoms) {
  TempDir d;
  const ExeRun r = crit(d, acid_model(), "AUTO", "I");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string cp = d.slurp("cp.dat");
  // The position (A) of a copy: ORTEP code, three translation digits and
  // the operator (1 x,y,z; 2 -x,-y,-z).
  auto copy_at = [](const std::string& name, const std::string& code) {
    const Site* s = nullptr;
    for (const Site& a : kAcid)
      if (name == a.name) s = &a;
    EXPECT_TRUE(s) << name;
    EXPECT_EQ(code.size(), 5u) << code;
    if (!s || code.size() != 5) return Vec3{1e9, 1e9, 1e9};
    const double sign = code.substr(3) == "02" ? -1.0 : 1.0;
    return Vec3{sign * s->x + (code[0] - '5') * kA, sign * s->y + (code[1] - '5') * kB, (code[2] - '5') * kC};
  };
  const std::regex ends(R"(^! (cp\d+) +bond path is actually between atoms: +(\d+) (\S+) +& +(\d+) (\S+) +sym(\S+) +sym1 (\S+) *$)");
  std::istringstream in(cp);
  std::vector<Vec3> plus, minus;
  int records = 0;
  std::set<std::string> pairs;
  for (std::string l; std::getline(in, l);) {
    std::istringstream w(l);
    std::vector<std::string> f;
    for (std::string x; w >> x;) f.push_back(x);
    if (std::regex_match(l, kHead)) {
      plus.clear();
      minus.clear();
    }
    if (!f.empty() && (f[0] == "eign+" || f[0] == "path+")) plus.push_back({std::stod(f[4]), std::stod(f[5]), std::stod(f[6])});
    if (!f.empty() && (f[0] == "eign-" || f[0] == "path-")) minus.push_back({std::stod(f[4]), std::stod(f[5]), std::stod(f[6])});
    std::smatch m;
    if (l.find("actually") == std::string::npos) continue;
    ASSERT_TRUE(std::regex_match(l, m, ends)) << l;
    ++records;
    ASSERT_GE(f.size(), 13u) << l;
    EXPECT_EQ(f[8], m[2]) << l;
    EXPECT_EQ(f[9], m[3]) << l;
    EXPECT_EQ(f[11], m[4]) << l;
    EXPECT_EQ(f[12], m[5]) << l;
    ASSERT_FALSE(plus.empty() || minus.empty()) << l;
    const Vec3 a1 = copy_at(m[3], m[7]), a2 = copy_at(m[5], m[6]);
    auto dist = [](const Vec3& p, const Vec3& q) { return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]); };
    const double direct = std::max(dist(plus.back(), a1), dist(minus.back(), a2));
    const double swapped = std::max(dist(plus.back(), a2), dist(minus.back(), a1));
    EXPECT_LT(std::min(direct, swapped), 0.15) << l;
    pairs.insert(std::string(m[3]) + " " + std::string(m[7]) + " " + std::string(m[5]) + " " + std::string(m[6]));
  }
  EXPECT_GT(records, 0) << cp;
  EXPECT_EQ(pairs.count("H1 55501 O1 55502"), 1u) << cp;
  EXPECT_EQ(pairs.count("H2 55501 H2 65502"), 1u) << cp;
}

// Corundum searched in the crystal: the kinds B (bonds) and I find both
// Al-O bonds of the network, 1.855 and 1.971 A, each once and headed as a
// bond; before, B found only the bond of the two atoms of the model and I
// neither, each copy of the network being kept apart as a molecule. The
// bonded pairs are gemmi's: every Al-O distance below 2.3 A.
TEST(CritKinds, TheBondsOfANetworkAreSearchedInTheCrystal) {
  const std::string model = corundum_model("");
  TempDir py;
  std::istringstream ref(run_python(R"(import gemmi, itertools
cell = gemmi.UnitCell(4.759, 4.759, 12.991, 90, 90, 120)
al = gemmi.Fractional(0, 0, 0.3521)
d = set()
for op in gemmi.SpaceGroup('R -3 c:H').operations():
    o = op.apply_to_xyz([0.3064, 0, 0.25])
    for t in itertools.product((-1, 0, 1), repeat=3):
        r = cell.orthogonalize(gemmi.Fractional(*[o[k] + t[k] for k in range(3)])).dist(cell.orthogonalize(al))
        if r < 2.3: d.add(round(r, 4))
print(*sorted(d))
)",
                                    py.path()));
  std::vector<double> bonds;
  for (double v; ref >> v;) bonds.push_back(v);
  ASSERT_EQ(bonds.size(), 2u) << ref.str();
  const std::regex row(R"(^ (cp\d+) +1 (\S+) +1 (\S+) +([0-9.]+) .*\(3,-1\) *$)");
  for (const char* kind : {"B", "I"}) {
    SCOPED_TRACE(kind);
    TempDir d;
    const ExeRun r = crit(d, model, "AUTO", kind);
    ASSERT_EQ(r.status, 0) << r.console;
    std::vector<int> found(bonds.size(), 0);
    std::istringstream in(r.console);
    std::set<std::string> labels;
    for (std::string l; std::getline(in, l);) {
      std::smatch m;
      if (!std::regex_match(l, m, row) || m[2] == m[3]) continue;
      for (size_t k = 0; k < bonds.size(); ++k)
        if (std::fabs(std::stod(m[4]) - bonds[k]) < 2e-3) {
          ++found[k];
          labels.insert(m[1]);
        }
    }
    for (size_t k = 0; k < bonds.size(); ++k) EXPECT_EQ(found[k], 1) << bonds[k] << "\n" << r.console;
    const std::string cp = d.slurp("cp.dat");
    std::istringstream heads(cp);
    for (std::string l; std::getline(heads, l);) {
      std::smatch m;
      if (std::regex_match(l, m, kHead) && labels.count(m[1])) {
        EXPECT_EQ(m[12], "Intramolecular  BOND") << l;
      }
    }
  }
}

// The points of cp.dat with the atoms their bond paths end on, each as
// "name copy": the head line's pair, or the line naming the true ends.
struct Record {
  std::string label, sig, heading, end1, end2;
};
std::vector<Record> records_of(const std::string& cp) {
  const std::regex ends(R"(^! (cp\d+) +bond path is actually between atoms: +\d+ (\S+) +& +\d+ (\S+) +sym(\S+) +sym1 (\S+) *$)");
  std::vector<Record> out;
  std::istringstream in(cp);
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (std::regex_match(l, m, kHead))
      out.push_back({m[1], m[11], m[12], std::string(m[8]) + " " + std::string(m[13]), std::string(m[9]) + " " + std::string(m[10])});
    else if (std::regex_match(l, m, ends) && !out.empty() && out.back().label == m[1]) {
      out.back().end1 = std::string(m[2]) + " " + std::string(m[5]);
      out.back().end2 = std::string(m[3]) + " " + std::string(m[4]);
    }
  }
  return out;
}

// A bond point is headed by the two atoms its path ends on, not by the
// pass whose pair reached it: two bonded atoms (across the inversion
// centre of dichlorobenzene too) are a bond, atoms of two molecules an
// intermolecular contact. Before, the ring pass (kind L) headed the bonds
// it reached "Long Distance Intra" (the viewer drew them as no covalent
// bonds) and the O-H...Cl bonds between the aqua complex and its anion as
// intramolecular; the contact pass (kind I) headed the C-O bond of the
// alanine model it reached "Intermolecular".
TEST(CritKinds, BondPointsAreHeadedByTheAtomsTheirPathsEndOn) {
  struct Want {
    const char* end1;
    const char* end2;
    const char* heading;
  };
  struct Case {
    const char* what;
    std::string model, kind;
    std::vector<Want> want;
  };
  const Case cases[] = {
      {"acid dimer, ring pass", acid_model(), "L",
       {{"O2 55501", "H1 55501", "Intramolecular  BOND"}, {"C1 55501", "H2 55501", "Intramolecular  BOND"},
        {"C1 55501", "O2 55501", "Intramolecular  BOND"}}},
      {"dichlorobenzene, ring pass", kDichlorobenzene, "L",
       {{"Cl1 55501", "C1 55501", "Intramolecular  BOND"}, {"C1 55501", "C3 55505", "Intramolecular  BOND"}}},
      {"aqua complex and chloride, ring pass", slurp(source_file("properties/tests/data/mg-hexaaqua-chloride.par")), "L",
       {{"H11 55501", "CL1 55501", "Intermolecular"}, {"H21 55501", "CL1 55501", "Intermolecular"},
        {"H11 55501", "O1 55501", "Intramolecular  BOND"}}},
      {"alanine, contact pass", slurp(source_file("examples/first-run/true.par")), "I",
       {{"O2 55501", "C3 55501", "Intramolecular  BOND"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    const ExeRun r = crit(d, c.model, "AUTO", c.kind);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string cp = d.slurp("cp.dat");
    const std::vector<Record> recs = records_of(cp);
    for (const Want& w : c.want) {
      int found = 0;
      for (const Record& q : recs) {
        if (q.sig != "(3,-1)") continue;
        if (!((q.end1 == w.end1 && q.end2 == w.end2) || (q.end1 == w.end2 && q.end2 == w.end1))) continue;
        ++found;
        EXPECT_EQ(q.heading, w.heading) << q.label << " " << q.end1 << " - " << q.end2;
      }
      EXPECT_EQ(found, 1) << w.end1 << " - " << w.end2 << "\n" << cp;
    }
  }
}

// A bond path runs from nucleus to nucleus: its length is at least the
// distance of its two atoms, and close to it for these straight bonds. The
// trace stops short of the nuclei, and the pieces left to them were not
// counted, so the hydrogens' paths came out shorter than their bonds.
TEST(CritKinds, BondPathsAreAtLeastAsLongAsTheirBonds) {
  TempDir d;
  const ExeRun r = crit(d, acid_model(), "55501", "A");
  ASSERT_EQ(r.status, 0) << r.console;
  std::map<std::string, std::array<double, 2>> at;
  for (const Site& s : kAcid) at[s.name] = {s.x, s.y};
  std::istringstream check(d.slurp("vzerna.check"));
  const std::regex row(R"(^(\S+) +(\S+) +cp\d+ +Bond Path length +(\S+) \(A\))");
  int paths = 0;
  for (std::string l; std::getline(check, l);) {
    std::smatch m;
    if (!std::regex_search(l, m, row)) continue;
    ASSERT_TRUE(at.count(m[1]) && at.count(m[2])) << l;
    const auto& a = at[m[1]];
    const auto& b = at[m[2]];
    const double dist = std::hypot(a[0] - b[0], a[1] - b[1]), len = std::stod(m[3]);
    EXPECT_GE(len, dist - 1e-4) << l;
    EXPECT_LT(len, dist + 0.02) << l;
    ++paths;
  }
  EXPECT_GE(paths, 4) << d.slurp("vzerna.check");
}

// The Laplacian's charge concentrations and depletions around a carbonyl
// O (CRIT LAPL): every listed ellipticity, of the (3,+3) minima too, is
// |Lmax|/|Lmin| - 1 of the point's own eigenvalues, never negative.
TEST(CritKinds, LaplacianPointsHaveTheEllipticityOfTheirEigenvalues) {
  TempDir d;
  d.write("m.par", slurp(source_file("examples/first-run/true.par")));
  d.write("home/.config/zerna/zerna.ini", ini_with_tables());
  d.write("job.inp", "m.par\nCRIT\nLAPL\nTOT\n55501\ncp.dat\nA\nO1\n\nEND\n");
  const ExeRun r = run_vzerna(d, "job.inp", "", true);
  ASSERT_EQ(r.status, 0) << r.console;
  // ... value, Laplacian, the three eigenvalues, the ellipticity, (3,s).
  const std::regex row(R"( (\S+) +(\S+) +(\S+) +(\S+) +(\(3,[-+][13]\)))");
  std::istringstream in(d.slurp("vzerna.out"));
  int minima = 0;
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (l.rfind(" cp", 0) != 0 || !std::regex_search(l, m, row)) continue;
    const double a = std::fabs(std::stod(m[1])), b = std::fabs(std::stod(m[2])), c = std::fabs(std::stod(m[3]));
    const double lo = std::min({a, b, c}), hi = std::max({a, b, c});
    if (m[5] == "(3,+3)") {
      ++minima;
      EXPECT_NEAR(std::stod(m[4]), hi / lo - 1, 0.01 * (hi / lo)) << l;
    }
    EXPECT_GE(std::stod(m[4]), 0.0) << l;
  }
  EXPECT_GE(minima, 1) << d.slurp("vzerna.out");
}

// The valence-shell charge concentrations of the carboxylate O1 of the
// alanine model: the minima of the Laplacian 0.34 A from the nucleus, where
// its Hessian reaches 5e4 e/A^7. numpy (numpy_cps.py's density, its own
// reading of the model) finds four; CRIT LAPL lists each in cp.dat, around
// the nucleus (kind N) and from six starts 0.01 to 0.02 A off it (kind P).
// Before, a search that had reached such a point held |grad| at 1.5e-3 to
// 1e-2, above the absolute limit 1e-3, and dropped it: kind N listed two
// of the four (not the deepest, -171.8 e/A^5), kind P from near the
// deepest found it from two starts of six.
TEST(CritKinds, EveryChargeConcentrationOfAnOxygenIsListed) {
  TempDir d;
  d.write("m.par", slurp(source_file("examples/first-run/true.par")));
  d.write("home/.config/zerna/zerna.ini", ini_with_tables());
  const std::string out = run_python("import os\nos.chdir('" + d.str() + "')\nTAB, WF = '" + data_file("zerna.tab") + "', '" +
                                         data_file("WAVEF") + "'\n" + R"PY(
os.environ['OPENBLAS_NUM_THREADS'] = '1'
import numpy as np
from numpy_cps import Structure, laplacian_grad_hess
from numpy_density import Model, read_table, read_wavef
m = Model('m.par', read_table(TAB), read_wavef(WF))
st = Structure(m, False, ['55501'], None, None)
O = m.F @ next(a['xyz'] for a in m.atoms if a['name'] == 'O1')
def lap(P):
    return np.trace(st.derivs(P)[2], axis1=1, axis2=2)
def grad_hess(P, h):
    return laplacian_grad_hess(st, P, h)
# Newton steps on |eigenvalues| (downhill) from three shells of 150 points.
k = np.arange(150) + 0.5
z = 1 - 2 * k / 150
t = np.pi * (1 + 5 ** 0.5) * k
D = np.stack([np.sqrt(1 - z * z) * np.cos(t), np.sqrt(1 - z * z) * np.sin(t), z], axis=1)
X = np.concatenate([O + r * D for r in (0.30, 0.36, 0.42)])
for it in range(40):
    g, H = grad_hess(X, 2e-3 if it < 30 else 1e-3)
    w, V = np.linalg.eigh(H)
    s = -np.einsum('nkj,nj->nk', V, np.einsum('nij,ni->nj', V, g) / np.abs(w))
    X = X + s * np.minimum(1.0, 0.02 / np.maximum(np.linalg.norm(s, axis=1), 1e-30))[:, None]
    if it == 10:
        X = X[np.all(w > 0, axis=1) & (np.linalg.norm(X - O, axis=1) < 0.6)]
        one = []
        for x in X:
            if all(np.linalg.norm(x - y) > 1e-3 for y in one):
                one.append(x)
        X = np.array(one)
g, H = grad_hess(X, 1e-3)
one = []
for x, gx, Hx in zip(X, g, H):
    w = np.linalg.eigvalsh(Hx)
    if np.all(w > 0) and np.linalg.norm(np.linalg.solve(Hx, gx)) < 1e-6 and np.linalg.norm(x - O) < 0.5 and \
            all(np.linalg.norm(x - y) > 1e-3 for y in one):
        one.append(x)
        print('VSCC %.6f %.6f %.6f %.4f' % (*np.linalg.solve(m.F, x), lap(x[None])[0]))
)PY",
                                     d.path());
  struct Point {
    std::array<double, 3> f;
    double lap;
  };
  std::vector<Point> truth;
  std::istringstream in(out);
  for (std::string w; in >> w;)
    if (w == "VSCC") {
      Point p{};
      in >> p.f[0] >> p.f[1] >> p.f[2] >> p.lap;
      truth.push_back(p);
    }
  ASSERT_EQ(truth.size(), 4u) << out;
  // The job: kind N around O1, then kind P from near each point.
  const double off[6][3] = {{0.002, -0.001, 0.002}, {0.001, 0.0004, 0.002},  {-0.002, 0.001, 0.001},
                            {0.001, -0.0005, -0.002}, {-0.001, -0.001, -0.001}, {0.003, 0.0, 0.0}};
  std::ostringstream job;
  job << "m.par\nCRIT\nLAPL\nTOT\n55501\ncp.dat\nN\nO1\n\n";
  for (size_t k = 0; k < truth.size(); ++k)
    for (int o = 0; o < 6; ++o) {
      char start[64];
      std::snprintf(start, sizeof start, "%.5f %.5f %.5f", truth[k].f[0] + off[o][0], truth[k].f[1] + off[o][1],
                    truth[k].f[2] + off[o][2]);
      job << "CRIT\nLAPL\nTOT\n55501\np" << k << o << ".dat\nP\n" << start << "\n\n";
    }
  d.write("job.inp", job.str() + "END\n");
  const ExeRun r = run_vzerna(d, "job.inp", "", true);
  ASSERT_EQ(r.status, 0) << r.console;
  // The (3,+3) records of a file: fractional position and Laplacian.
  auto minima = [&](const std::string& file) {
    const std::regex head(R"(^(cp\d+) +(\S+) +(\S+) +(\S+) .*\(3,\+3\))"), value(R"(^(cp\d+) +LAP= +(\S+) )");
    std::map<std::string, Point> out;
    std::istringstream cp(d.slurp(file));
    for (std::string l; std::getline(cp, l);) {
      std::smatch m;
      if (std::regex_search(l, m, head))
        out[m[1]].f = {std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
      else if (std::regex_search(l, m, value) && out.count(m[1]))
        out[m[1]].lap = std::stod(m[2]);
    }
    return out;
  };
  const std::array<double, 3> cell{5.9279, 12.2597, 5.7939};  // orthorhombic
  auto apart = [&](const Point& a, const Point& b) {
    double s = 0.0;
    for (int i = 0; i < 3; ++i) s += std::pow((a.f[i] - b.f[i]) * cell[i], 2);
    return std::sqrt(s);
  };
  // cp.dat prints four decimals of a fraction and four digits of the value.
  auto listed = [&](const std::map<std::string, Point>& in, const Point& p) {
    for (const auto& q : in)
      if (apart(q.second, p) < 0.002 && std::fabs(q.second.lap - p.lap) < 1e-3 * std::fabs(p.lap)) return true;
    return false;
  };
  const auto around = minima("cp.dat");
  const Point o1{{0.72707, 0.08373, 0.62435}, 0.0};
  int shell = 0;
  for (const auto& q : around)
    if (apart(q.second, o1) < 0.5 && q.second.lap < 0) {
      ++shell;
      bool known = false;
      for (const Point& p : truth) known = known || apart(q.second, p) < 0.002;
      EXPECT_TRUE(known) << q.first << "\n" << out;
    }
  EXPECT_EQ(shell, 4) << d.slurp("cp.dat");
  for (size_t k = 0; k < truth.size(); ++k) {
    SCOPED_TRACE("Laplacian " + std::to_string(truth[k].lap));
    EXPECT_TRUE(listed(around, truth[k])) << d.slurp("cp.dat");
    for (int o = 0; o < 6; ++o) {
      const std::string file = "p" + std::to_string(k) + std::to_string(o) + ".dat";
      EXPECT_TRUE(listed(minima(file), truth[k])) << file << "\n" << d.slurp(file);
    }
  }
}

// An isolated water of spherical atoms (P 1, 20 A cell): the Laplacian
// around its O has the mirror plane that bisects H-O-H across the molecule.
// CRIT LAPL around O1 (kinds N and A) lists the deepest charge
// concentration, 0.348 A from the nucleus, and both depletion saddles
// (3,-1) 0.648 A out, one on each side of the plane; every point it lists
// within 0.8 A of O is a zero of
// the gradient that numpy finds with the same signature (Newton steps on
// numpy_cps.py's density from shells of starts). Before, the damped 1-D
// steps ended at a slope of 13.8 (on a shell where |H| is 3.5e4 e/A^7),
// the forward-difference 3-D descent stalled there, and both dropped the
// concentrations and one of the saddles.
TEST(CritKinds, TheLaplacianAroundAWaterOxygenKeepsItsMirrorPoints) {
  TempDir d;
  std::string atoms;
  const char* sites[3][3] = {{"O1", "0.500000   0.500000   0.500000", "O "},
                             {"H1", "0.543469   0.513484   0.514806", "H "},
                             {"H2", "0.472018   0.505394   0.538451", "H "}};
  const char* axes[3] = {"bXY  H1        H2           QUA  K1", " ZX  O1        H2           DIP  K2",
                         " ZX  O1        H1           DIP  K3"};
  for (int k = 0; k < 3; ++k) {
    atoms += "ATOM     " + std::to_string(k + 1) + "  " + sites[k][0] + "    MOL    1   " + sites[k][1] + "  1.0000   1 " +
             sites[k][2] + "\n" + axes[k] + "     V0   M0   Q0\nUISO  0.000000\n";
    atoms += k == 0 ? " 6.00000 0.00000 0.00000 0.00000 0.00000 0.00000 0.00000 0.00000 0.00000 0.00000\n\n"
                    : " 1.00000 0.00000 0.00000 0.00000 0.00000\n\n";
  }
  d.write("m.par", "! water\nWSIG      1.00000\n \nCELL     20.0000  20.0000  20.0000  90.0000  90.0000  90.0000  0.71073\n"
                   "ZERR     0.0000   0.0000   0.0000   0.0000   0.0000   0.0000\n\nSYMM     1   P\n X , Y,  Z\n\n"
                   "SCALE  1   1.000000\n\nFMULT     1.00000\n\nUOVER     0.00000   ISO\n\n"
                   "EXTIN  0.00000   GAUSSIAN      ISOT   TYP1\n\n\nDUMMY      0\n\nKAPPA      3\n"
                   "   1.000000   1.000000   !  #   1\n   1.000000   1.000000   !  #   2\n"
                   "   1.000000   1.000000   !  #   3\n\nATOMS      3\n\n" +
                       atoms + "ANHAR    0    3\n\nSTOP\n");
  d.write("home/.config/zerna/zerna.ini", ini_with_tables());
  std::ostringstream job;
  job << "m.par\n";
  for (const char* kind : {"N", "A"}) job << "CRIT\nLAPL\nTOT\n55501\ncp" << kind << ".dat\n" << kind << "\nO1\n\n";
  d.write("job.inp", job.str() + "END\n");
  const ExeRun r = run_vzerna(d, "job.inp", "", true);
  ASSERT_EQ(r.status, 0) << r.console;
  // The records of a file: orthogonal position, Laplacian, signature.
  struct Point {
    std::array<double, 3> x;
    double lap;
    int sig;
  };
  auto points = [&](const std::string& file) {
    const std::regex head(R"(^(cp\d+) +\S+ +\S+ +\S+ +(\S+) +(\S+) +(\S+) .*\(3,([-+][13])\))"),
        value(R"(^(cp\d+) +LAP= +(\S+) )");
    std::map<std::string, Point> got;
    std::istringstream cp(d.slurp(file));
    for (std::string l; std::getline(cp, l);) {
      std::smatch m;
      if (std::regex_search(l, m, head))
        got[m[1]] = Point{{std::stod(m[2]), std::stod(m[3]), std::stod(m[4])}, 0.0, std::stoi(m[5])};
      else if (std::regex_search(l, m, value) && got.count(m[1]))
        got[m[1]].lap = std::stod(m[2]);
    }
    return got;
  };
  const std::array<double, 3> o1{10.0, 10.0, 10.0};
  auto apart = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return std::sqrt(std::pow(a[0] - b[0], 2) + std::pow(a[1] - b[1], 2) + std::pow(a[2] - b[2], 2));
  };
  // The listed points near O start numpy's search too: each must stay put.
  std::string seeds;
  for (const char* file : {"cpN.dat", "cpA.dat"})
    for (const auto& q : points(file))
      if (apart(q.second.x, o1) < 0.8) {
        char w[64];
        std::snprintf(w, sizeof w, "%.4f, %.4f, %.4f, ", q.second.x[0], q.second.x[1], q.second.x[2]);
        seeds += w;
      }
  const std::string out = run_python("import os\nos.chdir('" + d.str() + "')\nTAB, WF = '" + data_file("zerna.tab") + "', '" +
                                         data_file("WAVEF") + "'\nSEEDS = [" + seeds + "]\n" + R"PY(
os.environ['OPENBLAS_NUM_THREADS'] = '1'
import numpy as np
from numpy_cps import Structure, laplacian_grad_hess
from numpy_density import Model, read_table, read_wavef
m = Model('m.par', read_table(TAB), read_wavef(WF))
st = Structure(m, False, ['55501'], None, None)
O = m.F @ next(a['xyz'] for a in m.atoms if a['name'] == 'O1')
def lap(P):
    return np.trace(st.derivs(P)[2], axis1=1, axis2=2)
def grad_hess(P, h):
    return laplacian_grad_hess(st, P, h)
# Newton steps on the gradient (any signature) from five shells of 120
# and from the points CRIT listed.
k = np.arange(120) + 0.5
z = 1 - 2 * k / 120
t = np.pi * (1 + 5 ** 0.5) * k
D = np.stack([np.sqrt(1 - z * z) * np.cos(t), np.sqrt(1 - z * z) * np.sin(t), z], axis=1)
X = np.concatenate([O + r * D for r in (0.33, 0.35, 0.37, 0.63, 0.67)] + [np.array(SEEDS).reshape(-1, 3)])
for it in range(60):
    g, H = grad_hess(X, 2e-4)
    s = -np.linalg.solve(H, g[..., None])[..., 0]
    X = X + s * np.minimum(1.0, 0.01 / np.maximum(np.linalg.norm(s, axis=1), 1e-30))[:, None]
g, H = grad_hess(X, 2e-4)
one = []
for x, gx, Hx in zip(X, g, H):
    if np.linalg.norm(np.linalg.solve(Hx, gx)) < 1e-6 and np.linalg.norm(x - O) < 0.8 and \
            all(np.linalg.norm(x - y) > 1e-3 for y in one):
        one.append(x)
        w = np.linalg.eigvalsh(Hx)
        print('CP %.5f %.5f %.5f %.4f %d' % (*x, lap(x[None])[0], 3 - 2 * int((w < 0).sum())))
)PY",
                                     d.path());
  std::vector<Point> truth;
  std::istringstream in(out);
  for (std::string w; in >> w;)
    if (w == "CP") {
      Point p{};
      in >> p.x[0] >> p.x[1] >> p.x[2] >> p.lap >> p.sig;
      truth.push_back(p);
    }
  // numpy's saddles of the depletion shell: a mirror pair through the plane
  // that bisects H-O-H (normal n along H1 - H2, the O-H bonds being equal).
  const std::array<double, 3> h1{10.86938, 10.26968, 10.29612}, h2{9.44036, 10.10788, 10.76902};
  std::array<double, 3> n{h1[0] - h2[0], h1[1] - h2[1], h1[2] - h2[2]};
  const double nn = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (double& v : n) v /= nn;
  std::vector<Point> saddles;
  const Point* deepest = nullptr;
  for (const Point& p : truth) {
    if (p.sig == -1 && p.lap > 0) saddles.push_back(p);
    if (p.sig == 3 && (!deepest || p.lap < deepest->lap)) deepest = &p;
  }
  ASSERT_EQ(saddles.size(), 2u) << out;
  ASSERT_NE(deepest, nullptr) << out;
  {
    std::array<double, 3> m = saddles[0].x;
    double s = 0.0;
    for (int i = 0; i < 3; ++i) s += (m[i] - o1[i]) * n[i];
    for (int i = 0; i < 3; ++i) m[i] -= 2 * s * n[i];
    ASSERT_LT(apart(m, saddles[1].x), 2e-3) << out;
  }
  // cp.dat prints four decimals of a coordinate and four digits of the
  // value; the damped searches stop a few 1e-3 A short of a point.
  auto listed = [&](const std::map<std::string, Point>& got, const Point& p) {
    for (const auto& q : got)
      if (q.second.sig == p.sig && apart(q.second.x, p.x) < 5e-3 && std::fabs(q.second.lap - p.lap) < 1e-3 * std::fabs(p.lap))
        return true;
    return false;
  };
  for (const char* file : {"cpN.dat", "cpA.dat"}) {
    SCOPED_TRACE(file);
    const auto got = points(file);
    for (const auto& q : got) {
      if (apart(q.second.x, o1) > 0.8) continue;
      bool known = false;
      for (const Point& p : truth) known = known || (p.sig == q.second.sig && apart(q.second.x, p.x) < 5e-3);
      EXPECT_TRUE(known) << q.first << "\n" << out;
    }
    EXPECT_TRUE(listed(got, *deepest)) << deepest->lap << "\n" << d.slurp(file);
    for (const Point& p : saddles) EXPECT_TRUE(listed(got, p)) << p.x[0] << " " << p.x[1] << " " << p.x[2] << "\n" << d.slurp(file);
  }
}

// Gcp_Vcp.dat lists the energy densities of closed-shell contacts, where
// their gradient expansion holds: shared bonds (negative Laplacian) of the
// nickel aqua complex gave rows with a negative kinetic energy density and
// fields of asterisks. Its Ni-O bonds are closed-shell and stay.
TEST(CritKinds, EnergyDensitiesAreOfClosedShellPointsOnly) {
  TempDir d;
  const ExeRun r = crit(d, slurp(source_file("refine/tests/data/nickel-aqua-neutron.par")), "55501", "A");
  ASSERT_EQ(r.status, 0) << r.console;
  std::istringstream in(d.slurp("Gcp_Vcp.dat"));
  int rows = 0;
  for (std::string l; std::getline(in, l);) {
    if (l.find("(3,-1)") == std::string::npos || !std::regex_search(l, std::regex(" cp[0-9]+ "))) continue;
    ++rows;
    // Gcp, Vcp after the two atoms, the label and the code; LAPL after RHO.
    std::istringstream w(l);
    std::vector<std::string> f;
    for (std::string x; w >> x;) f.push_back(x);
    ASSERT_GE(f.size(), 15u) << l;
    EXPECT_GT(std::stod(f[6]), 0.0) << l;
    EXPECT_GT(std::stod(f[14]), 0.0) << l;
  }
  EXPECT_GT(rows, 0) << d.slurp("Gcp_Vcp.dat");
  EXPECT_EQ(d.slurp("Gcp_Vcp.dat").find("***"), std::string::npos);
}

// The reference copy of a list of codes is its 55501 in whatever form the
// user writes it ("05501", "5551": a digit 0 or a blank is no shift). A
// hand-written form was compared as a text with 55501: the search took the
// list's first copy for the reference, so that "55505 05501" searched and
// named the points of dichlorobenzene's image, and "05501 55505" wrote
// that code into the file. Every list gives the points of "55501 55505".
TEST(CritKinds, AHandWrittenIdentityCodeIsTheReferenceCopy) {
  auto points = [](const std::string& codes) {
    TempDir d;
    const ExeRun r = crit(d, kDichlorobenzene, codes, "B");
    EXPECT_EQ(r.status, 0) << r.console;
    std::multiset<std::string> out;
    for (const Record& q : records_of(d.slurp("cp.dat")))
      out.insert(q.sig + " " + q.end1 + " - " + q.end2 + " " + q.heading);
    return out;
  };
  const std::multiset<std::string> truth = points("55501 55505");
  ASSERT_EQ(truth.count("(3,-1) C1 55501 - C3 55505 Intramolecular  BOND"), 1u);
  for (const char* codes : {"05501 55505", "55505 05501", "55505 5551", "55001 05505"}) {
    SCOPED_TRACE(codes);
    EXPECT_EQ(points(codes), truth);
  }
}

// A network whose two model atoms are bonded on general positions: the
// bond between them has no other representative among the pairs of an atom
// of the model with a copy, and kind I, which searches network bonds from
// those pairs, missed it (a chain of Al-O bonds along a in P 1, the 1.844 A
// bond between the model's own Al1 and O1). Kinds B and I find each bond
// orbit once; the orbits are gemmi's Al-O distances below 2.3 A.
TEST(CritKinds, TheModelsOwnBondInANetworkIsSearched) {
  const std::string model = R"(! Al-O chain
CELL     3.8000   7.0000   7.0000  90.0000  90.0000  90.0000  0.71073
SYMM     1   P
 X , Y,  Z
SCALE  1   1.000000
DUMMY      0
KAPPA      2
   1.000000   1.000000
   1.000000   1.000000
ATOMS      2
ATOM     1  Al1   MOL    1   0.000000   0.000000   0.000000  1.0000   1 Al
 ZX  O1        O1           MON  K1      V0   M0   Q0
UISO  0.003000
 3.00000  0.
ATOM     2  O1    MOL    1   0.473684   0.057143   0.000000  1.0000   1 O
 ZX  Al1       Al1          MON  K2      V0   M0   Q0
UISO  0.003500
 6.00000  0.
STOP
)";
  TempDir py;
  std::istringstream ref(run_python(R"(import gemmi, itertools
cell = gemmi.UnitCell(3.8, 7, 7, 90, 90, 90)
al = cell.orthogonalize(gemmi.Fractional(0, 0, 0))
d = set()
for t in itertools.product((-1, 0, 1), repeat=3):
    r = cell.orthogonalize(gemmi.Fractional(0.473684 + t[0], 0.057143 + t[1], t[2])).dist(al)
    if r < 2.3: d.add(round(r, 4))
print(*sorted(d))
)",
                                    py.path()));
  std::vector<double> bonds;
  for (double v; ref >> v;) bonds.push_back(v);
  ASSERT_EQ(bonds.size(), 2u) << ref.str();
  for (const char* kind : {"B", "I"}) {
    SCOPED_TRACE(kind);
    TempDir d;
    const ExeRun r = crit(d, model, "AUTO", kind);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string cp = d.slurp("cp.dat");
    std::vector<int> found(bonds.size(), 0);
    std::istringstream in(cp);
    for (std::string l; std::getline(in, l);) {
      std::smatch m;
      if (!std::regex_match(l, m, kHead) || m[11] != "(3,-1)") continue;
      // The point of a bond of these spherical atoms lies on the segment
      // between the nucleus of Al1 and that of its O1 copy.
      const std::string code = m[10];
      const Vec3 o{(0.473684 + (code[0] - '5')) * 3.8, (0.057143 + (code[1] - '5')) * 7.0, (code[2] - '5') * 7.0};
      const double len = std::hypot(o[0], o[1], o[2]);
      const Vec3 p{std::stod(m[5]), std::stod(m[6]), std::stod(m[7])};
      const double along = (p[0] * o[0] + p[1] * o[1] + p[2] * o[2]) / len;
      const double off = std::sqrt(std::max(0.0, p[0] * p[0] + p[1] * p[1] + p[2] * p[2] - along * along));
      if (m[8] != "Al1" || m[9] != "O1" || m[13] != "55501" || off > 0.02 || along < 0 || along > len) continue;
      for (size_t k = 0; k < bonds.size(); ++k)
        if (std::fabs(len - bonds[k]) < 2e-3) {
          ++found[k];
          EXPECT_EQ(m[12], "Intramolecular  BOND") << l;
        }
    }
    for (size_t k = 0; k < bonds.size(); ++k) EXPECT_EQ(found[k], 1) << bonds[k] << "\n" << cp;
  }
}

// hcp cobalt written in P 1 (a = 2.507, c = 4.070 A, hand-made): each atom
// has 12 neighbours within the bond criterion, six in its layer and six
// in the next, twelve bond orbits in all. Kind B searches the bonds of a
// network from the bond table, which kept 8 partners per atom: one of the
// orbits between the layers was never searched. Truth: the orbits of the
// Co-Co pairs below 2.65 A, the bond search's longest bond, from gemmi's
// cell.
TEST(CritKinds, EveryBondOfAnAtomWithTwelvePartnersIsSearched) {
  const std::string model = R"(! hcp cobalt in P 1
CELL     2.5070   2.5070   4.0700  90.0000  90.0000 120.0000  0.71073
SYMM     1   P
 X , Y,  Z
SCALE  1   1.0
DUMMY      0
KAPPA      1
   1.000000   1.000000
ATOMS      2
ATOM     1  Co1   MOL    1   0.333333   0.666667   0.250000  1.0000   1 Co
 ZX  Co2       Co2          MON  K1      V0   M0   Q0
UISO  0.005000
 9.00000  0.
ATOM     2  Co2   MOL    1   0.666667   0.333333   0.750000  1.0000   1 Co
 ZX  Co1       Co1          MON  K1      V0   M0   Q0
UISO  0.005000
 9.00000  0.
STOP
)";
  // An orbit: the two names in order and the cells between them, the same
  // for a pair read from either end.
  auto orbit = [](std::string n1, std::string n2, std::array<int, 3> t) {
    if (n1 > n2 || (n1 == n2 && t < std::array<int, 3>{-t[0], -t[1], -t[2]})) {
      std::swap(n1, n2);
      t = {-t[0], -t[1], -t[2]};
    }
    return n1 + " " + n2 + " " + std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]);
  };
  TempDir py;
  std::istringstream ref(run_python(R"(import gemmi, itertools
cell = gemmi.UnitCell(2.507, 2.507, 4.07, 90, 90, 120)
at = {'Co1': (0.333333, 0.666667, 0.25), 'Co2': (0.666667, 0.333333, 0.75)}
for (n1, f1), (n2, f2) in itertools.product(at.items(), repeat=2):
    for t in itertools.product((-1, 0, 1), repeat=3):
        r = cell.orthogonalize(gemmi.Fractional(*[f2[k] + t[k] for k in range(3)])).dist(cell.orthogonalize(gemmi.Fractional(*f1)))
        if 0.1 < r < 2.65: print(n1, n2, *t)
)",
                                    py.path()));
  std::set<std::string> want;
  for (std::string n1, n2; ref >> n1 >> n2;) {
    std::array<int, 3> t{};
    ref >> t[0] >> t[1] >> t[2];
    want.insert(orbit(n1, n2, t));
  }
  ASSERT_EQ(want.size(), 12u) << ref.str();
  TempDir d;
  const ExeRun r = crit(d, model, "AUTO", "B");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string cp = d.slurp("cp.dat");
  std::istringstream in(cp);
  std::map<std::string, int> found;
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (!std::regex_match(l, m, kHead) || m[11] != "(3,-1)") continue;
    const std::string c1 = m[13], c2 = m[10];
    ASSERT_EQ(c1.size(), 5u) << l;
    ASSERT_EQ(c2.size(), 5u) << l;
    std::array<int, 3> t{};
    for (size_t k = 0; k < 3; ++k) t[k] = c2[k] - c1[k];
    ++found[orbit(m[8], m[9], t)];
    EXPECT_EQ(m[12], "Intramolecular  BOND") << l;
  }
  for (const std::string& w : want) EXPECT_EQ(found[w], 1) << w << "\n" << cp;
  EXPECT_EQ(found.size(), want.size()) << cp;
}

// An ethyl group whose end carbon takes two orientations, C2a (0.6) and
// C2b (0.4), 1.21 A apart: the two sites never coexist, so no bond joins
// them, although the density averaged over both has a saddle between them
// (reached from the pair C1 C2b as well). Before, CRIT paired C2a with C2b
// and listed the saddle twice as their bond. The ordered bonds stay.
TEST(CritKinds, AlternativeSitesOfADisorderedGroupAreNoBond) {
  const std::string model =
      "! disordered ethyl\nCELL    10.0000  10.0000  10.0000  90.0000  90.0000  90.0000  0.71073\n"
      "SYMM     1   P\n X , Y,  Z\nSCALE  1   1.0\nDUMMY      0\nKAPPA      2\n"
      "   1.000000   1.000000\n   1.000000   1.000000\nATOMS      4\n"
      "ATOM     1  O1    MOL    1   0.357000   0.500000   0.500000  1.0000   1 O\n"
      " ZX  C1        C2a           MON  K2      V0   M0   Q0\nUISO  0.020000\n 6.00000  0.\n"
      "ATOM     2  C1    MOL    1   0.500000   0.500000   0.500000  1.0000   1 C\n"
      " ZX  O1        C2a           MON  K1      V0   M0   Q0\nUISO  0.020000\n 4.00000  0.\n"
      "ATOM     3  C2a   MOL    1   0.550739   0.629857   0.560553  0.6000   1 C\n"
      " ZX  C1        O1            MON  K1      V0   M0   Q0\nUISO  0.020000\n 4.00000  0.\n"
      "ATOM     4  C2b   MOL    1   0.550739   0.629857   0.439447  0.4000   1 C\n"
      " ZX  C1        O1            MON  K1      V0   M0   Q0\nUISO  0.020000\n 4.00000  0.\n"
      "STOP\n";
  const std::regex row(R"(\n +cp\d+ +1 (\S+) +1 (\S+) +\d)");
  for (const char* kind : {"B", "A"}) {
    SCOPED_TRACE(kind);
    TempDir d("vzerna_critdis_");
    const ExeRun e = crit(d, model, "55501", kind);
    ASSERT_EQ(e.status, 0) << e.console;
    const std::string out = d.slurp("vzerna.out");
    std::set<std::string> pairs;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), row); it != std::sregex_iterator(); ++it)
      pairs.insert((*it)[1].str() + "-" + (*it)[2].str());
    EXPECT_EQ(pairs, (std::set<std::string>{"O1-C1", "C1-C2a"})) << out;
    const std::string cp = d.slurp("cp.dat");
    EXPECT_EQ(count_of(cp, "C2a      1 C2b"), 0) << cp;
    EXPECT_EQ(count_of(cp, "between atoms:     1 C2a &    1 C2b"), 0) << cp;
    // The saddle left out is told in the listing and on the console, and
    // the count of all points holds it.
    const std::regex told(R"( Not listed: cp\d+ +between (C2a and C2b|C2b and C2a) +rho = +\d\.\d{4}, a saddle between alternative sites)");
    EXPECT_EQ(std::distance(std::sregex_iterator(out.begin(), out.end(), told), std::sregex_iterator()), 1) << out;
    EXPECT_TRUE(std::regex_search(e.console, told)) << e.console;
    if (std::string(kind) == "A") {
      EXPECT_NE(out.find("Poincare-Hopf  n b r c :    4    2    0    0   n - b + r - c =    2"), std::string::npos) << out;
      EXPECT_NE(out.find(" Points between alternative sites of two disorder parts, not listed  n b r c :    0    1    0    0"
                         "   n - b + r - c =   -1\n All points found   n - b + r - c =    1"),
                std::string::npos)
          << out;
      EXPECT_EQ(out.find("WARNING! The search is incomplete"), std::string::npos) << out;
    }
  }
}

// MgZn2 (P 63/m m c, a = 5.221, c = 8.567 A), spherical atoms: Mg on the
// 3-fold axis (4f) at 1/3 2/3 z, Zn1 on the centre (2a), Zn2 on the mirror
// (6h). Two operators take Mg1 to one site, the copies a rounding apart.
const char* const kMgZn2 = R"(! MgZn2, spherical atoms
CELL     5.2210   5.2210   8.5670  90.0000  90.0000 120.0000  0.71073
SYMM    12   P   CENTRO
 X , Y,  Z
 X-Y , X,  1/2+Z
 -Y , -X,  1/2-Z
 -Y , X-Y,  Z
 X-Y , -Y,  -Z
 -X , -X+Y,  -Z
 -X , -Y,  1/2+Z
 X , X-Y,  1/2-Z
 -X+Y , Y,  1/2-Z
 Y , -X+Y,  1/2+Z
 -X+Y , -X,  Z
 Y , X,  -Z
SCALE  1   1.0
DUMMY      0
KAPPA      3
   1.000000   1.000000
   1.000000   1.000000
   1.000000   1.000000
ATOMS      3
ATOM     1  Mg1   MOL    1   0.333333   0.666667   0.062820  1.0000   6 Mg
 ZX  Zn1       Zn2          MON  K1      V0   M0   Q0
UISO  0.012000
 2.00000  0.
ATOM     2  Zn1   MOL    1   0.000000   0.000000   0.000000  1.0000  12 Zn
 ZX  Mg1       Zn2          MON  K2      V0   M0   Q0
UISO  0.010000
12.00000  0.
ATOM     3  Zn2   MOL    1   0.830517   0.661034   0.250000  1.0000   4 Zn
 ZX  Zn1       Mg1          MON  K3      V0   M0   Q0
UISO  0.010000
12.00000  0.
STOP
)";

// A point seeded over the crystal is headed by the two nuclei nearest to
// it. Two copies of Mg1 reached by two operators differ by the rounding of
// 0.333333 and 0.666667 (5e-6 A) and were taken for two atoms: the points
// near Mg were headed "Mg1 55501 / Mg1 56518", D12 0 and D2cp = D1cp, the
// second nucleus never named. Truth: gemmi's nuclei of the space group,
// each site once, the two nearest to each point.
TEST(CritKinds, ASeededPointIsHeadedByTwoDifferentNuclei) {
  TempDir d;
  const ExeRun r = crit(d, kMgZn2, "AUTO", "A");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string cp = d.slurp("cp.dat");
  std::ostringstream pts;
  std::istringstream in(cp);
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (std::regex_match(l, m, kHead) && m[12] == "Seeded") pts << m[1] << " " << m[2] << " " << m[3] << " " << m[4] << "\n";
  }
  d.write("points.txt", pts.str());
  std::istringstream ref(run_python("import os\nos.chdir('" + d.str() + "')\n" + R"(import gemmi, itertools
import numpy as np
cell = gemmi.UnitCell(5.221, 5.221, 8.567, 90, 90, 120)
M = np.array(cell.orth.mat.tolist())
nuclei = []
for s in [(0.333333, 0.666667, 0.06282), (0, 0, 0), (0.830517, 0.661034, 0.25)]:
    for op in gemmi.SpaceGroup('P 63/m m c').operations():
        f = np.array(op.apply_to_xyz(list(s))) % 1.0
        if all(np.linalg.norm(M @ ((f - g) - np.round(f - g))) > 1e-3 for g in nuclei):
            nuclei.append(f)
T = np.array(list(itertools.product(range(-2, 3), repeat=3)))
X = np.array([M @ (f + t) for f in nuclei for t in T])
print('MIN', min(np.linalg.norm(X - M @ f, axis=1)[np.linalg.norm(X - M @ f, axis=1) > 1e-3].min() for f in nuclei))
for l in open('points.txt'):
    w = l.split()
    d = np.sort(np.linalg.norm(X - M @ np.array([float(v) for v in w[1:]]), axis=1))
    print(w[0], d[0], d[1])
)",
                                    d.path()));
  std::string tag;
  double shortest = 0.0;
  ref >> tag >> shortest;
  ASSERT_EQ(tag, "MIN") << ref.str();
  std::map<std::string, std::array<double, 2>> truth;
  for (std::string label; ref >> label;) ref >> truth[label][0] >> truth[label][1];
  ASSERT_GE(truth.size(), 5u) << cp;
  const std::regex row(R"(^ (cp\d+) +\d+ (\S+) +\d+ (\S+) +([0-9.]+) +([0-9.]+) +([0-9.]+) )");
  std::istringstream con(r.console);
  int rows = 0;
  for (std::string l; std::getline(con, l);) {
    std::smatch m;
    if (!std::regex_search(l, m, row) || !truth.count(m[1])) continue;
    ++rows;
    const auto& t = truth[m[1]];
    EXPECT_GE(std::stod(m[4]), shortest - 2e-3) << l;
    EXPECT_NEAR(std::stod(m[5]), t[0], 2e-3) << l;
    EXPECT_NEAR(std::stod(m[6]), t[1], 2e-3) << l;
  }
  EXPECT_EQ(rows, static_cast<int>(truth.size())) << r.console;
}

// NiAl (CsCl type, P m -3 m, a = 2.887 A), spherical atoms: every Ni has
// eight Al at 2.500 A, so all atoms are one network through the crystal,
// with no separate molecules. Its Ni-Ni and Al-Al contacts along the cell
// edges (2.887 A) lie within that network; kinds A and I headed them
// "Intermolecular".
TEST(CritKinds, TheContactsOfANetworkLieWithinIt) {
  const std::string model = R"(! NiAl, spherical atoms
CELL     2.8870   2.8870   2.8870  90.0000  90.0000  90.0000  0.71073
SYMM    24   P   CENTRO
 X , Y,  Z
 -Y , X,  Z
 X , -Y,  -Z
 Z , X,  Y
 -X , -Y,  Z
 Y , X,  -Z
 -X , Z,  Y
 -Y , -X,  -Z
 Z , -X,  -Y
 Z , -Y,  X
 -Z , X,  -Y
 Y , Z,  X
 Y , -X,  Z
 -X , Y,  -Z
 -Z , -X,  Y
 X , Z,  -Y
 -X , -Z,  -Y
 -Z , Y,  X
 Z , Y,  -X
 Y , -Z,  -X
 -Z , -Y,  -X
 -Y , Z,  -X
 -Y , -Z,  X
 X , -Z,  Y
SCALE  1   1.0
DUMMY      0
KAPPA      2
   1.000000   1.000000
   1.000000   1.000000
ATOMS      2
ATOM     1  Ni1   MOL    1   0.000000   0.000000   0.000000  1.0000  48 Ni
 ZX  Al1       Al1          MON  K1      V0   M0   Q0
UISO  0.004500
10.00000  0.
ATOM     2  Al1   MOL    1   0.500000   0.500000   0.500000  1.0000  48 Al
 ZX  Ni1       Ni1          MON  K2      V0   M0   Q0
UISO  0.006000
 3.00000  0.
STOP
)";
  struct Want {
    const char* end1;
    const char* end2;
    const char* heading;
  };
  const Want want[] = {{"Ni1 55501", "Al1 55501", "Intramolecular  BOND"},
                       {"Ni1 55501", "Ni1 45501", "Long Distance Intra"},
                       {"Al1 55501", "Al1 45501", "Long Distance Intra"}};
  for (const char* kind : {"A", "I"}) {
    SCOPED_TRACE(kind);
    TempDir d;
    const ExeRun r = crit(d, model, "AUTO", kind);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string cp = d.slurp("cp.dat");
    const std::vector<Record> recs = records_of(cp);
    for (const Record& q : recs) EXPECT_NE(q.heading, "Intermolecular") << q.label << " " << q.end1 << " - " << q.end2;
    for (const Want& w : want) {
      int found = 0;
      for (const Record& q : recs) {
        if (q.sig != "(3,-1)") continue;
        if (!((q.end1 == w.end1 && q.end2 == w.end2) || (q.end1 == w.end2 && q.end2 == w.end1))) continue;
        ++found;
        EXPECT_EQ(q.heading, w.heading) << q.label << " " << q.end1 << " - " << q.end2;
      }
      EXPECT_EQ(found, 1) << w.end1 << " - " << w.end2 << "\n" << cp;
    }
  }
}


// An ideal benzene of spherical atoms (D6h, C-C 1.397, C-H 1.084 A) in a
// P 1 box, once as built and once turned 15 deg about its six-fold axis.
// CRIT LAPL of kind A lists whole orbits of D6h: every one of the 24
// operations takes each listed point onto a listed point (1e-3 A), and
// both orientations list as many points of each signature. Before, the
// searches about the nuclei filled the table with repeats, the points
// still missing were refused ("more CPs than max dimension"), and of the
// charge concentrations on the C-C bonds 3 of 12 were listed.
std::string benzene_model(double turn) {
  std::ostringstream m;
  m << "! benzene\nCELL    25.0000  25.0000  25.0000  90.0000  90.0000  90.0000  0.71073\n"
       "SYMM     1   P\n X , Y,  Z\nSCALE  1   1.0\nDUMMY      0\nKAPPA      2\n"
       "   1.000000   1.000000\n   1.000000   1.000000\nATOMS     12\n";
  for (int i = 0; i < 12; ++i) {
    const int k = i % 6;
    const bool c = i < 6;
    const double r = c ? 1.397 : 1.397 + 1.084, a = std::acos(-1.0) / 3.0 * k + turn;
    char line[160];
    std::snprintf(line, sizeof line, "ATOM %5d  %-5s MOL    1 %10.7f %10.7f %10.7f  1.0000   1 %s\n", i + 1,
                  ((c ? "C" : "H") + std::to_string(k + 1)).c_str(), r * std::cos(a) / 25.0, r * std::sin(a) / 25.0, 0.0,
                  c ? "C" : "H");
    const std::string next = "C" + std::to_string((k + 1) % 6 + 1), prev = "C" + std::to_string((k + 5) % 6 + 1);
    const std::string axes = c ? vt::pad(next, 10) + prev : vt::pad("C" + std::to_string(k + 1), 10) + next;
    m << line << " ZX  " << axes << "           MON  " << (c ? "K1" : "K2") << "      V0   M0   Q0\nUISO  0.000000\n "
      << (c ? "4.00000" : "1.00000") << "  0.\n";
  }
  m << "STOP\n";
  return m.str();
}

TEST(CritKinds, TheLaplacianOfBenzeneListsWholeOrbitsInAnyOrientation) {
  std::map<std::string, int> counts[2];
  const double turns[2] = {0.0, 15.0 * std::acos(-1.0) / 180.0};
  for (int o = 0; o < 2; ++o) {
    TempDir d;
    d.write("m.par", benzene_model(turns[o]));
    d.write("home/.config/zerna/zerna.ini", ini_with_tables());
    d.write("job.inp", "m.par\nCRIT\nLAPL\nTOT\n55501\ncp.dat\nA\n\n\nEND\n");
    const ExeRun r = run_vzerna(d, "job.inp", "", true);
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(count_of(r.console, "more CPs than max dimension"), 0);
    // The points in the molecule's own frame (turned back).
    std::vector<std::array<double, 3>> pts;
    std::vector<std::string> sig;
    std::istringstream cp(d.slurp("cp.dat"));
    for (std::string l; std::getline(cp, l);) {
      std::smatch m;
      if (!std::regex_search(l, m, kHead)) continue;
      const double x = std::stod(m[5]), y = std::stod(m[6]), c = std::cos(turns[o]), s = std::sin(turns[o]);
      pts.push_back({c * x + s * y, -s * x + c * y, std::stod(m[7])});
      sig.push_back(m[11]);
      ++counts[o][m[11]];
    }
    ASSERT_GT(pts.size(), 100u);
    for (size_t q = 0; q < pts.size(); ++q)
      for (int k = 0; k < 6; ++k)
        for (int mirror = 0; mirror < 2; ++mirror)
          for (int flip = 0; flip < 2; ++flip) {
            const double a = std::acos(-1.0) / 3.0 * k, y = mirror ? -pts[q][1] : pts[q][1];
            const std::array<double, 3> g{std::cos(a) * pts[q][0] - std::sin(a) * y, std::sin(a) * pts[q][0] + std::cos(a) * y,
                                          flip ? -pts[q][2] : pts[q][2]};
            bool listed = false;
            for (size_t p = 0; p < pts.size() && !listed; ++p)
              listed = sig[p] == sig[q] && std::hypot(pts[p][0] - g[0], pts[p][1] - g[1], pts[p][2] - g[2]) < 1e-3;
            EXPECT_TRUE(listed) << "orientation " << o << ": the image of " << sig[q] << " at " << pts[q][0] << " "
                                << pts[q][1] << " " << pts[q][2] << " by rotation " << k << " mirror " << mirror << " flip "
                                << flip << " is not listed";
          }
  }
  EXPECT_EQ(counts[0], counts[1]);
}

}  // namespace
}  // namespace vzerna::vztest
