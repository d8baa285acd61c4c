// Critical points of the invented models of properties/tests/data (made by
// scripts/make_crit_models.py), as a user gets them from the built VZerna:
// a salt of two ions in the asymmetric unit of P 21 21 21 (28 atoms) with
// one carbon whose contracted deformation (kappa' 2.3) puts critical
// points within 1 A of its nucleus, and a hexaaqua magnesium chloride
// (P -1, Mg on the inversion centre). An independent search
// (numpy_cps.py) gives the reference set and the atoms each of its bond
// paths joins; VZerna's crystal and molecule list its points one to one,
// the hydrogen-bond kinds list the paths from a hydrogen to an acceptor
// and nothing else, each once, and a point searched from a position names
// both of its atoms with their copies.
#include <cmath>
#include <regex>
#include <set>
#include <sstream>

#include "Lib/elements.h"
#include "crit_judge.h"
#include "properties/core/vtext.h"

namespace vzerna::vztest {
namespace {

const char* kSalt = "aminopyridinium-maleate.par";
const char* kMgSalt = "mg-hexaaqua-chloride.par";

std::string model(const std::string& name) { return slurp(source_file("properties/tests/data/" + name)); }

const char* kIncomplete = "WARNING! The search is incomplete";

// The listing rows of a hydrogen-bond kind: label and the two atoms.
struct Row {
  std::string label, atom1, atom2;
  bool redundant = false;
};

std::vector<Row> rows_of(const std::string& listing) {
  std::vector<Row> out;
  std::istringstream in(listing);
  for (std::string l; std::getline(in, l);) {
    if (!std::regex_search(l, std::regex("^ cp\\d+ .*\\(3,[-+]\\d\\)"))) continue;
    std::istringstream w(l);
    Row r;
    std::string res1, res2;
    w >> r.label >> res1 >> r.atom1 >> res2 >> r.atom2;
    r.redundant = l.find("Redundant") != std::string::npos;
    out.push_back(r);
  }
  return out;
}

// A reference bond path that the hydrogen-bond kind lists: from a hydrogen
// to an acceptor, between two molecules (kind H) or within one (kind F),
// the pair within the window of the kind's pair search (the suite's
// covalent and van der Waals radii: at least 0.2 A beyond their covalent
// bond, no farther than their contact distance).
bool listed_bond(const RefPoint& p, char kind) {
  if (p.sig != -1 || !p.ends) return false;
  const bool h1 = p.el1 == "H", h2 = p.el2 == "H";
  if (h1 == h2) return false;
  const std::string acc = h1 ? p.el2 : p.el1;
  if (!std::set<std::string>{"N", "O", "F", "S", "Cl"}.count(acc)) return false;
  if ((kind == 'H') == p.same_molecule) return false;
  const int z = zlib::zatomic(vt::pad(acc, 4));
  const auto& mm = zlib::mendelmodule;
  const double gcov = p.distance - mm.coval_radii[1] - mm.coval_radii[static_cast<size_t>(z)];
  const double gvdw = p.distance - mm.vdw_radii[1] - mm.vdw_radii[static_cast<size_t>(z)];
  return gcov >= 0.2 && gvdw <= 0.0;
}

// The hydrogen-bond kind's search of a model judged against a reference
// set made before (reuse): every listed point is one of its bond paths
// from a hydrogen to an acceptor, listed once with the atoms of the path,
// and every such path of the reference is listed.
void expect_hydrogen_bonds(const std::string& name, const std::string& codes, const std::string& mode, char kind,
                           const std::string& reuse, int at_least) {
  SCOPED_TRACE(name + " " + codes + " " + kind);
  // Kind F asks its hydrogen-bond mode (NORM by default) first.
  VZernaJob job(model(name), crit_commands(codes, std::string(1, kind)) + (kind == 'F' ? "\n" : ""));
  ASSERT_EQ(job.run.status, 0) << job.run.console;
  const Judgement j = judge(job, mode, true, reuse);
  ASSERT_GT(j.refs, 0) << j.text;
  for (const std::string& f : j.faults) EXPECT_EQ(f.compare(0, 7, "MISSING"), 0) << f;
  std::set<int> want, got;
  for (size_t k = 0; k < j.points.size(); ++k)
    if (listed_bond(j.points[k], kind)) want.insert(static_cast<int>(k));
  const std::vector<Row> rows = rows_of(job.listing());
  for (const Row& r : rows) {
    EXPECT_FALSE(r.redundant) << r.label;
    const auto m = j.match.find(r.label);
    ASSERT_NE(m, j.match.end()) << r.label << "\n" << j.text;
    EXPECT_TRUE(got.insert(m->second).second) << r.label;
    const RefPoint& p = j.points[static_cast<size_t>(m->second)];
    // The row names the atoms of the bond path.
    EXPECT_EQ((std::set<std::string>{r.atom1, r.atom2}), (std::set<std::string>{p.name1, p.name2})) << r.label;
  }
  EXPECT_EQ(got, want) << j.text;
  EXPECT_GE(static_cast<int>(want.size()), at_least) << j.text;
  // The pass counts what it lists; the file holds the same points.
  std::smatch m;
  const std::string l = job.listing();
  ASSERT_TRUE(std::regex_search(l, m, std::regex(" For  H-Bonds (inter|intra)-molecular  : +(\\d+) CPs"))) << l;
  EXPECT_EQ(std::stoi(m[2]), static_cast<int>(rows.size()));
  EXPECT_EQ(count_of(job.dir.slurp("cp.dat"), kind == 'H' ? "H-BOND" : "I-HBON"), static_cast<int>(rows.size()));
  EXPECT_EQ(l.find("Redundant"), std::string::npos);
}

// The reference points within 1 A of the contracted carbon C1.
int near_carbon(const Judgement& j) {
  int n = 0;
  for (const RefPoint& p : j.points) n += p.nearest == "C1" && p.nucleus < 1.0 ? 1 : 0;
  return n;
}

// Every point of the salt under `codes`, the rings and cages about its
// contracted carbon among them, and a complete count; then the points of
// its hydrogen-bond kind, judged against the same reference.
void expect_salt(const std::string& codes, const std::string& mode, const char* head, double want, char kind, int bonds) {
  TempDir refs;
  VZernaJob job(model(kSalt), crit_commands(codes));
  const Judgement j = expect_agreement(job, mode, head, want, true, refs.file("ref.txt"));
  EXPECT_GE(near_carbon(j), 6) << j.text;
  EXPECT_EQ(job.listing().find(kIncomplete), std::string::npos);
  EXPECT_EQ(job.run.console.find(kIncomplete), std::string::npos);
  expect_hydrogen_bonds(kSalt, codes, mode, kind, refs.file("ref.txt"), bonds);
}

// The crystal; its intermolecular hydrogen bonds are the N-H...O of the
// ion pair in one copy and between copies.
TEST(CritModels, SaltCrystalAgreesWithAnIndependentSearch) { expect_salt("AUTO", "crystal", kMorse, 0.0, 'H', 2); }

// The asymmetric unit alone (its two ions), with the anion's intramolecular
// O-H...O bond.
TEST(CritModels, SaltMoleculeAgreesWithAnIndependentSearch) {
  expect_salt("55501", "molecule 55501", kPoincare, 1.0, 'F', 1);
}

// The text from the line holding `from` up to the next line holding `to`.
std::string lines_between(const std::string& text, const std::string& from, const std::string& to) {
  const size_t a = text.find(from);
  if (a == std::string::npos) return std::string();
  const size_t start = text.rfind('\n', a) + 1;  // 0 on the first line
  const size_t b = text.find(to, a + from.size());
  return text.substr(start, b == std::string::npos ? std::string::npos : b - start);
}

// The points and their files do not depend on the number of threads, nor
// do the crystal's lists of its 14,000 contributing copies (formatted in
// pieces on the threads) in the listing and the check file.
TEST(CritModels, OneFileForAnyThreadCount) {
  struct Files {
    std::string cp, copies, generated;
  };
  auto run = [](const std::string& threads) {
    VZernaJob job(model(kSalt), crit_commands("AUTO"), "ZERNA_THREADS=" + threads);
    EXPECT_EQ(job.run.status, 0) << job.run.console;
    const std::string cp = job.dir.slurp("cp.dat");
    return Files{cp.substr(cp.find('\n')),
                 lines_between(job.listing(), " contributing atoms for the calculation:", "=========="),
                 lines_between(job.dir.slurp("vzerna.check"), " Generated Atom List", "rot_keep")};
  };
  const Files one = run("1");
  EXPECT_GT(count_of(one.cp, "DEN="), 80);
  EXPECT_GT(count_of(one.copies, "\n"), 10000);
  EXPECT_GT(count_of(one.generated, "\n"), 10000);
  for (const char* threads : {"2", "8"}) {
    const Files other = run(threads);
    EXPECT_EQ(other.cp, one.cp) << threads << " threads";
    EXPECT_EQ(other.copies, one.copies) << threads << " threads";
    EXPECT_EQ(other.generated, one.generated) << threads << " threads";
  }
}

// The two ions of the molecule's search moved 7 A apart: the point between
// them has a density below 1e-4 e/A^3, which no search keeps, and the count
// n - b + r - c of the points found no longer holds. The run says so on the
// console and in the listing, and still ends normally.
TEST(CritModels, AnIncompleteSearchIsSaid) {
  std::istringstream in(model(kSalt));
  std::ostringstream out;
  for (std::string l; std::getline(in, l);) {
    std::istringstream w(l);
    std::string key, n, name, res;
    int nres = 0;
    double x = 0;
    if (w >> key >> n >> name >> res >> nres >> x && key == "ATOM" && nres == 2) {
      std::string rest;
      std::getline(w, rest);
      std::ostringstream moved;
      moved << std::fixed << std::setprecision(6) << x + 0.7;
      l = key + " " + n + " " + name + " " + res + " 2 " + moved.str() + rest;
    }
    out << l << "\n";
  }
  VZernaJob job(out.str(), crit_commands("55501"));
  ASSERT_EQ(job.run.status, 0) << job.run.console;
  const std::array<double, 5> c = count_line(job.listing(), kPoincare);
  ASSERT_GT(c[4], -99) << job.listing();
  EXPECT_NE(c[4], 1.0);
  const std::string w = std::string(kIncomplete) + ": n - b + r - c is";
  EXPECT_NE(job.listing().find(w), std::string::npos) << job.listing();
  EXPECT_NE(job.run.console.find(w), std::string::npos) << job.run.console;
  std::smatch m;
  const std::string l = job.listing();
  ASSERT_TRUE(std::regex_search(l, m, std::regex("must be +1: at least +(\\d+) critical points were not found")));
  EXPECT_EQ(std::stoi(m[1]), static_cast<int>(std::lround(std::fabs(c[4] - 1.0))));
}

// A hydrogen whose contracted valence and strong dipole leave no density
// maximum at its nucleus: its bond search does not converge. The bond
// table then lacks the N1-H1 row, and the listing and console say so by
// name; the bonds that were found are listed as before.
TEST(CritModels, ABondWhoseSearchFailsIsNamed) {
  const std::string par = model("acetamide-p21.par");
  std::istringstream in(par);
  std::ostringstream out;
  std::string atom;
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("ATOM", 0) == 0) atom = vt::trim(l.substr(10, 6));
    if (l.find("!  #   5       1 MOL H1") != std::string::npos) l = "   0.870000   1.200000" + l.substr(22);
    if (atom == "H1" && l.rfind(" 0.70000 ", 0) == 0) l = " 0.70000  0.  0.015 -0.003 0.300";
    out << l << "\n";
  }
  ASSERT_NE(out.str(), par);
  const std::string warning = "WARNING! No critical point listed for the bond ";
  for (const bool damaged : {false, true}) {
    VZernaJob job(damaged ? out.str() : par, crit_commands("55501", "B"));
    ASSERT_EQ(job.run.status, 0) << job.run.console;
    const std::string l = job.listing();
    std::set<std::string> bonds;
    for (const Row& r : rows_of(l)) bonds.insert(r.atom1 + "-" + r.atom2);
    EXPECT_EQ(bonds.count("N1-H1"), damaged ? 0u : 1u) << l;
    EXPECT_EQ(bonds.size(), damaged ? 7u : 8u) << l;
    const std::string named = warning + "N1 & H1  sym 55501";
    EXPECT_EQ(l.find(named) != std::string::npos, damaged) << l;
    EXPECT_EQ(job.run.console.find(named) != std::string::npos, damaged) << job.run.console;
    EXPECT_EQ(l.find(warning) == l.rfind(warning), true) << l;
  }
}

// The SYMM cards of a centrosymmetric group from gemmi: its operators of
// positive determinant, one a line.
std::string centro_cards(const TempDir& dir, const std::string& group) {
  return run_python("import gemmi\nops = gemmi.SpaceGroup('" + group + "').operations()\n"
                    "print(''.join(' ' + o.triplet() + '\\n' for o in ops.sym_ops if o.det_rot() > 0), end='')\n",
                    dir.path());
}

// A metal of one atom on the site m-3m of F m -3 m (192 operators, more than
// two code digits name; a hand-made cell near aluminium's): the crystal's
// search runs to its end, its count per asymmetric unit is a crystal's,
// n - b + r - c = 0, with the atom (1/48) and the bonds to its twelve
// neighbours (6 per atom), and every copy in the points file is named by a
// code of five digits and a suffix.
TEST(CritModels, AFaceCentredMetal) {
  TempDir dir;
  const std::string cards = centro_cards(dir, "F m -3 m");
  ASSERT_EQ(count_of(cards, ","), 48) << cards;
  VZernaJob job("CELL 4.05 4.05 4.05 90 90 90 0.71073\nSYMM 24 F CENTRO\n" + cards +
                    "KAPPA 1\n 1.0 1.0\nATOMS 1\nATOM 1 Al1 MOL 1 0.0 0.0 0.0 1.0 48 Al\nZX 1 1 MON K1\nUISO 0.006\n3.0 0.0\n",
                crit_commands("AUTO"));
  ASSERT_EQ(job.run.status, 0) << job.run.console;
  const std::array<double, 5> c = count_line(job.listing(), kMorse);
  EXPECT_NEAR(c[0], 1.0 / 48, 1e-3) << job.listing();
  EXPECT_NEAR(c[1], 6.0 / 48, 1e-3);
  EXPECT_GT(c[2], 0.0);
  EXPECT_GT(c[3], 0.0);
  EXPECT_NEAR(c[0] - c[1] + c[2] - c[3], 0.0, 2e-3);
  EXPECT_EQ(c[4], 0.0);
  EXPECT_EQ(job.listing().find(kIncomplete), std::string::npos);
  const std::string cp = job.dir.slurp("cp.dat");
  const std::regex code("sym1? ?(\\S+)");
  int named = 0;
  for (auto it = std::sregex_iterator(cp.begin(), cp.end(), code); it != std::sregex_iterator(); ++it, ++named)
    EXPECT_TRUE(std::regex_match((*it)[1].str(), std::regex("\\d{5}(\\+[ABCI])?"))) << (*it)[0];
  EXPECT_GT(named, 0) << cp;
}

// Olivine-like (Mg0.9Fe0.1)2SiO4 in P n m a: Mg and Fe share the
// inversion centre and a mirror site. The two atoms of a site make one
// nucleus: the crystal's count holds 3.5 nuclei per asymmetric unit (28
// atoms in the cell, 8 operators) and sums to 0, and no point lies between
// the two.
TEST(CritModels, AMixedSiteIsOneNucleus) {
  VZernaJob job(model("olivine-mixed.par"), crit_commands("AUTO"));
  ASSERT_EQ(job.run.status, 0) << job.run.console;
  const std::array<double, 5> c = count_line(job.listing(), kMorse);
  EXPECT_NEAR(c[0], 3.5, 1e-3) << job.listing();
  EXPECT_NEAR(c[0] - c[1] + c[2] - c[3], 0.0, 2e-3);
  EXPECT_EQ(c[4], 0.0);
  EXPECT_EQ(job.listing().find(kIncomplete), std::string::npos);
  EXPECT_FALSE(std::regex_search(job.listing(), std::regex(" cp\\d+ +1 (Mg|Fe)\\d +1 (Mg|Fe)\\d +0\\.0000 ")))
      << job.listing();
}

// Corundum on hexagonal axes (R -3 c, a = 4.759, c = 12.991 A, Al and O at
// the published positions), searched with one copy of a rhombohedral
// centring: the points file named copy 55508+R2 "sym55508+R", so the +R1
// and +R2 copies of one operator could not be told apart. Each copy is
// written whole, in the file and in the listing.
TEST(CritModels, RhombohedralCopiesAreNamedWhole) {
  const std::string model =
      "CELL 4.759 4.759 12.991 90.0 90.0 120.0 0.71073\nSYMM 6 R CENTRO\n X,Y,Z\n -Y,X-Y,Z\n -X+Y,-X,Z\n"
      " Y,X,-Z+1/2\n X-Y,-Y,-Z+1/2\n -X,-X+Y,-Z+1/2\nKAPPA 2\n 1.0 1.0\n 1.0 1.0\nATOMS 2\n"
      "ATOM 1 Al1 MOL 1 0.0 0.0 0.3521 1.0 3 Al\nZX 1 1 MON K1\nUISO 0.004\n1.5 0.0\n"
      "ATOM 2 O1 MOL 1 0.3064 0.0 0.25 1.0 2 O\nZX 2 2 MON K2\nUISO 0.005\n7.0 0.0\n";
  // The O of 55508+R2 is a neighbour of Al1 at 1.85 A; the Al of 55504+R1
  // lies 3.22 A from it.
  for (const std::string copy : {"55508+R2", "55504+R1"}) {
    SCOPED_TRACE(copy);
    VZernaJob job(model, "CRIT\nSTAT\nTOT\n55501 " + copy + "\ncp.dat\nA\n\n\n");
    ASSERT_EQ(job.run.status, 0) << job.run.console;
    const std::string cp = job.dir.slurp("cp.dat");
    const std::regex code("  sym(\\S+)  ");
    int named = 0;
    for (auto it = std::sregex_iterator(cp.begin(), cp.end(), code); it != std::sregex_iterator(); ++it) {
      const std::string c = (*it)[1].str();
      EXPECT_TRUE(c == "55501" || c == copy) << (*it)[0];
      named += c == copy;
    }
    EXPECT_GT(named, 0) << cp;
    const std::string l = job.listing();
    EXPECT_TRUE(l.find("Sym2 " + copy) != std::string::npos || l.find("sym(atom2)= " + copy) != std::string::npos) << l;
  }
}

// A perovskite, KNiF3 in P m -3 m (hand-made, a = 4.014 A): each F lies
// midway between two Ni, so the search started between them ends on the F
// nucleus, which was counted once more as a maximum of its own (n 8/48 and
// "the search is incomplete"). Per asymmetric unit the cell's 5 nuclei,
// its 6 Ni-F and 12 K-F bonds.
TEST(CritModels, APerovskiteCountsEachNucleusOnce) {
  TempDir dir;
  const std::string cards = centro_cards(dir, "P m -3 m");
  ASSERT_EQ(count_of(cards, ","), 48) << cards;
  VZernaJob job("CELL 4.014 4.014 4.014 90 90 90 0.71073\nSYMM 24 P CENTRO\n" + cards +
                    "KAPPA 3\n 1.0 1.0\n 1.0 1.0\n 1.0 1.0\nATOMS 3\n"
                    "ATOM 1 Ni1 MOL 1 0.0 0.0 0.0 1.0 48 Ni\nZX 1 1 MON K1\nUISO 0.005\n10.0 0.0\n"
                    "ATOM 2 K1 MOL 1 0.5 0.5 0.5 1.0 48 K\nZX 2 2 MON K2\nUISO 0.012\n1.0 0.0\n"
                    "ATOM 3 F1 MOL 1 0.5 0.0 0.0 1.0 16 F\nZX 3 3 MON K3\nUISO 0.01\n7.0 0.0\n",
                crit_commands("AUTO"));
  ASSERT_EQ(job.run.status, 0) << job.run.console;
  const std::array<double, 5> c = count_line(job.listing(), kMorse);
  EXPECT_NEAR(c[0], 5.0 / 48, 1e-3) << job.listing();
  EXPECT_NEAR(c[1], 18.0 / 48, 1e-3);
  EXPECT_NEAR(c[0] - c[1] + c[2] - c[3], 0.0, 2e-3);
  EXPECT_EQ(c[4], 0.0);
  EXPECT_EQ(job.listing().find(kIncomplete), std::string::npos);
}

// Acetamide in P 21 (data/acetamide-p21.par) with the deformation of its
// four heavy atoms made diffuse (kappa' 0.6): the model's total density
// turns negative in the voids between the molecules, and the field has
// rings and cages there. They are not listed (density below 1e-4 e/A^3),
// yet they are points of the crystal's count: the listed points are those
// of the independent search, the ones left out those that numpy finds
// below 1e-4 (by kind, each orbit by its share of the asymmetric unit), and
// with them n - b + r - c = 0. Before, the count of the listed points
// alone (-1) was said incomplete, the seeds in the voids dropped.
TEST(CritModels, PointsWhereTheDensityIsBelowZeroStillCount) {
  std::istringstream in(model("acetamide-p21.par"));
  std::string par;
  const std::regex heavy("^( +[0-9.]+ +)[0-9.]+( +! +# +[1-4] .*)$");
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    par += (std::regex_match(l, m, heavy) ? m[1].str() + "0.600000" + m[2].str() : l) + "\n";
  }
  ASSERT_EQ(count_of(par, "0.600000"), 4) << par;
  VZernaJob job(par, crit_commands("AUTO"));
  ASSERT_EQ(job.run.status, 0) << job.run.console;
  const Judgement j = judge(job, "crystal");
  EXPECT_TRUE(j.faults.empty()) << j.text;
  EXPECT_EQ(j.matched, j.refs) << j.text;
  const std::string l = job.listing();
  const std::array<double, 5> c = count_line(l, kMorse);
  for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(c[k], j.sum[k], 1e-3) << l;
  // The zeros of the gradient where the density is below 1e-4: Newton from
  // every point of a 0.3 A lattice of the cell below 3e-4, scipy's root.
  std::istringstream faint(run_python("import os\nos.chdir('" + job.dir.str() + "')\nTAB, WF = '" + data_file("zerna.tab") +
                                          "', '" + data_file("WAVEF") + "'\n" + R"PY(
os.environ['OPENBLAS_NUM_THREADS'] = '1'
import numpy as np
from scipy.optimize import root
from numpy_cps import Structure
from numpy_density import Model, read_table, read_wavef
m = Model('m.par', read_table(TAB), read_wavef(WF))
st = Structure(m, True, [], np.zeros(3), np.ones(3))
axes = [np.arange(0.5, 1 / (0.3 * np.linalg.norm(st.Finv[k]))) * 0.3 * np.linalg.norm(st.Finv[k]) for k in range(3)]
X = np.array(np.meshgrid(*axes, indexing='ij')).reshape(3, -1).T @ m.F.T
X = X[np.concatenate([st.derivs(X[k:k + 2000])[0] for k in range(0, len(X), 2000)]) < 3e-4]
def into_cell(X):
    f = st.frac(X)
    return (f - np.floor(f)) @ m.F.T
for it in range(60):
    rho, g, H = st.derivs(X)
    s = -np.einsum('nij,nj->ni', np.linalg.pinv(H), g)
    X = into_cell(X + s * np.minimum(1.0, 0.2 / np.maximum(np.linalg.norm(s, axis=1), 1e-30))[:, None])
X = X[np.linalg.norm(st.derivs(X)[1], axis=1) < 1e-6]
one = []
for x in X:
    if all(np.linalg.norm(x - y) > 1e-3 for y in one):
        one.append(x)
def fun(x):
    _, g, H = st.derivs(x)
    return g[0], H[0]
ends, w = [], {-3: 0.0, -1: 0.0, 1: 0.0, 3: 0.0}
for x0 in one:
    x = root(fun, x0, jac=True, method='hybr', options={'xtol': 1e-14}).x
    rho, g, H = st.derivs(x)
    f = st.frac(x)[0]
    f -= np.floor(f)
    if np.linalg.norm(g[0]) > 1e-8 or rho[0] >= 1e-4 or np.min(np.abs(np.linalg.eigvalsh(H[0]))) < 1e-6 or \
            any(st.same_orbit(f, e) for e in ends):
        continue
    ends.append(f)
    w[int(np.sum(np.where(np.linalg.eigvalsh(H[0]) >= 0, 1, -1)))] += st.weight(f)
print('FAINT %.4f %.4f %.4f %.4f %d' % (w[-3], w[-1], w[1], w[3], len(ends)))
)PY",
                                      job.dir.path()));
  std::string key;
  std::array<double, 4> ref{};
  int orbits = 0;
  faint >> key >> ref[0] >> ref[1] >> ref[2] >> ref[3] >> orbits;
  ASSERT_EQ(key, "FAINT") << faint.str();
  ASSERT_GT(orbits, 0) << faint.str();
  const double listed = j.sum[0] - j.sum[1] + j.sum[2] - j.sum[3];
  EXPECT_NEAR(listed + ref[0] - ref[1] + ref[2] - ref[3], 0.0, 1e-6) << j.text << faint.str();
  const std::array<double, 5> left = count_line(l, " Points of density below 1e-4 e/A^3, not listed  n b r c :");
  for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(left[k], ref[k], 1e-3) << faint.str() << l.substr(std::min(l.find(kMorse), l.size()));
  EXPECT_NE(l.find(" All points found   n - b + r - c =    0"), std::string::npos) << l.substr(std::min(l.find(kMorse), l.size()));
  EXPECT_NE(l.find("WARNING! The model's total density is negative at"), std::string::npos);
  EXPECT_EQ(l.find("WARNING! The search is incomplete: n - b + r - c"), std::string::npos) << l.substr(std::min(l.find(kMorse), l.size()));
}

// ---- hydrogen bonds and a point around a position -------------------------

// The magnesium salt: every point of the crystal; kind H lists its
// O-H...Cl bonds (to the chloride of the same copy and of other copies)
// and no Mg-O or O...O point; kind F on the reference copy lists none,
// the complex having no intramolecular hydrogen bond.
TEST(CritHydrogenBonds, KindsAHAndFOnAMetalWaterSalt) {
  struct Case {
    const char* codes;
    const char* mode;
    char kind;
    int at_least;
  };
  const Case cases[] = {{"AUTO", "crystal", 'A', 0}, {"AUTO", "crystal", 'H', 6}, {"55501", "molecule 55501", 'F', 0}};
  TempDir refs;
  for (const Case& c : cases) {
    const std::string reuse = refs.file(std::regex_replace(c.mode, std::regex(" "), "_") + ".txt");
    if (c.kind == 'A') {
      VZernaJob job(model(kMgSalt), crit_commands(c.codes));
      expect_agreement(job, c.mode, kMorse, 0.0, true, reuse);
    } else {
      expect_hydrogen_bonds(kMgSalt, c.codes, c.mode, c.kind, reuse, c.at_least);
    }
  }
}

// The salt with heavy water: kind H lists the O-D...Cl bonds the light
// salt has, the same rows; before, a D was no hydrogen to the pair search
// and the list was empty.
TEST(CritHydrogenBonds, HeavyWaterGivesTheSameBonds) {
  const std::string h = model(kMgSalt);
  std::string d;
  std::istringstream in(h);
  for (std::string l; std::getline(in, l);) d += std::regex_replace(l, std::regex(R"(^(ATOM\s.*\s)H(\s*)$)"), "$1D$2") + "\n";
  ASSERT_EQ(count_of(d, " D\n"), 6);
  auto rows = [](const std::string& m) {
    VZernaJob job(m, crit_commands("AUTO", "H"));
    EXPECT_EQ(job.run.status, 0) << job.run.console;
    std::vector<std::string> out;
    for (const Row& r : rows_of(job.listing())) out.push_back(r.label + " " + r.atom1 + " " + r.atom2);
    return out;
  };
  const std::vector<std::string> light = rows(h);
  EXPECT_GE(light.size(), 6u);
  EXPECT_EQ(rows(d), light);
}

// The two atoms nearest to a point of a model, with their copies, and
// whether they are of one molecule (numpy_cps.py, atoms nearest).
struct Nearest {
  std::set<std::string> atoms;  // "name code"
  bool same = false;
};

Nearest nearest_atoms(const TempDir& d, const Vec3& frac) {
  std::ostringstream args;
  args << std::setprecision(9) << " atoms nearest " << frac[0] << " " << frac[1] << " " << frac[2];
  std::string out;
  int status = 0;
  capture(std::string(ZERNA_PYTHON) + " '" + source_file("properties/tests/numpy_cps.py") + "' '" + d.file("m.par") + "' '" +
              data_file("zerna.tab") + "' '" + data_file("WAVEF") + "'" + args.str() + " '" + d.file("near.txt") + "' 2>&1",
          out, status);
  Nearest n;
  std::istringstream in(d.slurp("near.txt"));
  for (std::string key; in >> key;) {
    if (key == "NEAR") {
      std::string name, code, el, dist;
      in >> name >> code >> el >> dist;
      n.atoms.insert(name + " " + code);
    } else if (key == "SAME") {
      int s = 0;
      in >> s;
      n.same = s != 0;
    }
  }
  return n;
}

// The start a third of the way from one copy of an atom to a copy of
// another.
Vec3 start_between(const TempDir& d, const std::string& a, const std::string& b) {
  std::string out;
  int status = 0;
  capture(std::string(ZERNA_PYTHON) + " '" + source_file("properties/tests/numpy_cps.py") + "' '" + d.file("m.par") + "' '" +
              data_file("zerna.tab") + "' '" + data_file("WAVEF") + "' atoms between " + a + " " + b + " '" + d.file("start.txt") +
              "' 2>&1",
          out, status);
  std::istringstream in(d.slurp("start.txt"));
  std::string key;
  Vec3 f{};
  in >> key >> f[0] >> f[1] >> f[2];
  return f;
}

struct PCase {
  const char* model;
  const char* from;  // "name code" of the first atom
  const char* to;    // and of the second
  bool intermolecular;
};

TEST(CritHydrogenBonds, KindPNamesBothCopiesAndTheirMolecules) {
  const PCase cases[] = {
      {kMgSalt, "H32 65501", "CL1 55501", true},   // the hydrogen's copy is not the reference one
      {kMgSalt, "H32 55501", "CL1 45501", true},
      {kMgSalt, "H11 55501", "CL1 55501", true},   // one copy, two molecules
      {kMgSalt, "MG1 55501", "O1 55502", false},   // one complex over two copies
      {kSalt, "H6 55501", "O4 55501", true},       // the ion pair
      {kSalt, "H7 55501", "O2 57502", true},       // an anion of another copy
      {kSalt, "H10 55501", "O4 55501", false},     // the anion's own hydrogen bond
  };
  for (const PCase& c : cases) {
    SCOPED_TRACE(std::string(c.model) + ": " + c.from + " - " + c.to);
    TempDir d;
    d.write("m.par", model(c.model));
    const Vec3 f = start_between(d, c.from, c.to);
    std::ostringstream pos;
    pos << std::setprecision(8) << f[0] << " " << f[1] << " " << f[2];
    VZernaJob job(model(c.model), "CRIT\nSTAT\nTOT\nAUTO\ncp.dat\nP\n" + pos.str() + "\n\n");
    ASSERT_EQ(job.run.status, 0) << job.run.console;
    const std::string cp = job.dir.slurp("cp.dat");
    const size_t at = cp.find("\ncp1 ");
    ASSERT_NE(at, std::string::npos) << cp;
    const std::string rec = cp.substr(at + 1, cp.find('\n', at + 1) - at - 1);
    // The record's two atoms with their copies: atom 2 after "sym", atom 1
    // after "sym1".
    const std::string a1 = vt::trim(rec.substr(67, 5)), a2 = vt::trim(rec.substr(78, 5));
    const std::string s2 = rec.substr(rec.find("sym") + 3, 5);
    const size_t p1 = rec.find("sym1 ");
    ASSERT_NE(p1, std::string::npos) << rec;
    const std::string s1 = rec.substr(p1 + 5, 5);
    const Vec3 frac{std::stod(rec.substr(5, 8)), std::stod(rec.substr(13, 8)), std::stod(rec.substr(21, 8))};
    const Nearest n = nearest_atoms(d, frac);
    EXPECT_EQ((std::set<std::string>{a1 + " " + s1, a2 + " " + s2}), n.atoms) << rec;
    EXPECT_EQ(n.same, !c.intermolecular) << rec;
    EXPECT_NE(rec.find(c.intermolecular ? "  Intermolecular" : "  Intramolecular  BOND"), std::string::npos) << rec;
    // The listing names both copies as well.
    const std::string l = job.listing();
    EXPECT_NE(l.find(" Sym1 " + s1), std::string::npos) << l;
    EXPECT_NE(l.find(" Sym2 " + s2), std::string::npos) << l;
    EXPECT_NE(l.find(c.intermolecular ? "intermolecular" : "intramolecular"), std::string::npos) << l;
  }
}

}  // namespace
}  // namespace vzerna::vztest
