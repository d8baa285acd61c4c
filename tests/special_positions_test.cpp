// The road from a CIF to a multipolar model through the built programs, on
// made-up structures with atoms on special positions and reflections
// simulated from their true models (tests/data/special-positions): a planar
// molecule on the mirror of P n m a (seven atoms on the mirror), a nickel
// complex on the inversion centre of P 21/c, and carbon dioxide along the
// three-fold axes of P a -3. Import, the site
// relations (PREP CONS FIXY), spherical refinement, the local symmetries
// (PREP CONS SYMP) and multipoles: no singular matrix, no divergence, no
// lost variable; the written models obey their sites exactly, and the
// nickel atom keeps no odd multipole. Xenon on a two-fold axis of
// F d d d, with the mirror one, shows what a site's parameters refined
// without the relations do to the normal matrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "test_tools.h"

namespace {

namespace fs = std::filesystem;
using zerna::testsupport::capture;
using zerna::testsupport::count_of;
using zerna::testsupport::slurp_file;
using zerna::testsupport::TempDir;

std::string data(const std::string& name) {
  return slurp_file(fs::path(ZERNA_SOURCE_DIR) / "tests/data/special-positions" / name);
}

using zerna::testsupport::build_dir;

using zerna::testsupport::run_in;

// R1(F) and the number of reflections of the last agreement line (>>>).
double final_r1(const std::string& listing) {
  const size_t at = listing.rfind("\n>>> ");
  if (at == std::string::npos) return -1.0;
  std::istringstream in(listing.substr(at + 4));
  double r1 = -1.0;
  in >> r1;
  return r1;
}

// The largest distance (A) from an atom of the parameter file to its image
// by an operator of its site, the largest change of a Uij by one, and the
// largest odd multipole population (dipoles, octupoles) of `odd_atom`.
const char* kOnSite = R"PY(
import sys, numpy as np, gemmi
lines = open(sys.argv[1]).read().splitlines()
sg = gemmi.SpaceGroup(sys.argv[2]); odd_atom = sys.argv[3]
for l in lines:
    w = l.split()
    if w and w[0] == 'CELL': cell = gemmi.UnitCell(*map(float, w[1:7]))
O = np.array(cell.orthogonalization_matrix.tolist())
r = cell.reciprocal(); N = np.diag([r.a, r.b, r.c]); Ni = np.linalg.inv(N)
xd = ud = odd = 0.0
for i, l in enumerate(lines):
    w = l.split()
    if not w or w[0] != 'ATOM': continue
    x = np.array(list(map(float, w[5:8])))
    u = lines[i + 2].split()
    pops = [float(v) for row in lines[i + 3:i + 6] if row.split() and not row.split()[0].isalpha() for v in row.split()]
    if w[2] == odd_atom:
        odd = max(abs(v) for v in pops[2:5] + pops[10:17])
    for op in sg.operations():
        R = np.array(op.rot, float) / op.DEN; t = np.array(op.tran, float) / op.DEN
        d = R @ x + t - x
        if np.linalg.norm(O @ (d - np.round(d))) > 0.01: continue
        xd = max(xd, np.linalg.norm(O @ (d - np.round(d))))
        if u[0] == 'UANI':
            v = list(map(float, u[1:7]))
            M = np.array([[v[0], v[3], v[4]], [v[3], v[1], v[5]], [v[4], v[5], v[2]]])
            Ru = Ni @ R @ N
            ud = max(ud, abs(Ru @ M @ Ru.T - M).max())
print(xd, ud, odd)
)PY";

struct Structure {
  const char* name;
  const char* group;
  const char* odd_atom;    // an atom whose site forbids every odd multipole ("-" none)
  int points;              // POINTS lines of PREP CONS FIXY
  std::vector<const char*> lines;  // some of them
  int riding;              // CONURA lines of PREP CONS URAT: one per hydrogen
};

// The lines of a constraints file that are given more than once (comments
// and blank lines aside).
std::vector<std::string> repeated_lines(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> seen, twice;
  for (std::string l; std::getline(in, l);) {
    if (l.find_first_not_of(' ') == std::string::npos || l[0] == '!') continue;
    if (std::find(seen.begin(), seen.end(), l) != seen.end()) twice.push_back(l);
    else seen.push_back(l);
  }
  return twice;
}

TEST(SpecialPositions, MirrorAndInversionCentreFromCifToMultipoles) {
  const std::vector<Structure> structures = {
      {"pnma", "P n m a", "-", 15,
       {"POINTS  Y=0.25   O1       1", "POINTS  Y=0.25   H3       1", "POINTS  U12=0    C2       1",
        "POINTS  U23=0    N1       1"},
       4},
      {"p21c", "P 1 21/c 1", "Ni1", 3, {"POINTS  X=0.     Ni1      1", "POINTS  Z=0.     Ni1      1"}, 4},
  };
  const std::string head = "HKLI I\n";
  for (const Structure& s : structures) {
    SCOPED_TRACE(s.name);
    TempDir d;
    const std::string name = s.name;
    d.write(name + ".cif", data(name + ".cif"));
    d.write(name + ".hkl", data(name + ".hkl"));
    std::string console;
    ASSERT_TRUE(run_in(d, build_dir() + "/import/Import2Zerna", d.str() + name + ".cif C " + name + "_00.par", console))
        << console;
    d.write("spherical.inp", "FILE PARA " + name + "_00.par\n" + head + "FILE DATA " + name +
                                 ".hkl\nISOT HYD\nFILE CONS CONSTRAIN.txt\nPREP CONS FIXY\nPREP CONS URAT\n"
                                 "SELE SCA\nREFI LS 3\nSELE SCA XYZ UIJ\nCONS URAT\nREFI LS 15 CONV 0.01\nWRIT RFAC\nEXIT\n");
    ASSERT_TRUE(run_in(d, ZERNA_EXE, "spherical.inp", console)) << console;
    const std::string sph = d.slurp("zerna.out");
    const std::string cons = d.slurp("CONSTRAIN.txt");
    EXPECT_EQ(count_of(cons, "\nPOINTS "), s.points) << cons;
    for (const char* l : s.lines) EXPECT_NE(cons.find(l), std::string::npos) << l << "\n" << cons;
    // A hydrogen off the mirror beside a methyl carbon on it is met through
    // the carbon's two bonds to it and its image: still one riding line.
    EXPECT_EQ(count_of(cons, "\nCONURA "), s.riding) << cons;
    EXPECT_TRUE(repeated_lines(cons).empty()) << cons;
    EXPECT_NE(sph.find("converged: current refinement cycles are finished."), std::string::npos);
    for (const std::string& text : {console, sph})
      for (const char* bad : {"diverged", "NULL DIAGONAL", "ingular"}) EXPECT_EQ(text.find(bad), std::string::npos) << bad;
    const double r1_sph = final_r1(sph);

    d.write("multipolar.inp", "FILE PARA " + name + "_01.par\n" + head + "FILE DATA " + name +
                                  ".hkl\nFILE CONS CONSTRAIN.txt\nPREP CONS SYMP\n"
                                  "SELE SCA XYZ UIJ VAL + PLM KP1 KP2 NOH\nCONS URAT\nREFI LS 10 CONV 0.01\n"
                                  "WRIT RFAC\nEXIT\n");
    ASSERT_TRUE(run_in(d, ZERNA_EXE, "multipolar.inp", console)) << console;
    const std::string mul = d.slurp("zerna.out");
    EXPECT_NE(mul.find("converged: current refinement cycles are finished."), std::string::npos);
    for (const std::string& text : {console, mul})
      for (const char* bad : {"diverged", "NULL DIAGONAL", "ingular"}) EXPECT_EQ(text.find(bad), std::string::npos) << bad;
    // The non-hydrogen atoms have their local symmetries.
    const std::string cons2 = d.slurp("CONSTRAIN.txt");
    EXPECT_GE(count_of(cons2, "\nSYMPLM "), 3) << cons2;
    // The deformation density is there to be found: the multipoles lower
    // R1 clearly below that of the spherical atoms.
    const double r1_mul = final_r1(mul);
    EXPECT_GT(r1_sph, 0.5);
    EXPECT_LT(r1_mul, 0.9 * r1_sph) << r1_sph << " " << r1_mul;

    // Both written models on their sites, to their printed digits.
    for (const std::string& par : std::vector<std::string>{name + "_01.par", name + "_02.par"}) {
      d.write("onsite.py", kOnSite);
      int status = 0;
      std::string out;
      capture(std::string(ZERNA_PYTHON) + " " + d.str() + "onsite.py " + d.str() + par + " '" + s.group + "' " + s.odd_atom +
                  " 2>&1",
              out, status);
      ASSERT_EQ(status, 0) << out;
      std::istringstream in(out);
      double xd = 1, ud = 1, odd = 1;
      ASSERT_TRUE(in >> xd >> ud >> odd) << out;
      EXPECT_LT(xd, 2e-5) << par;
      EXPECT_LT(ud, 2e-5) << par;
      if (std::string(s.odd_atom) != "-") {
        EXPECT_EQ(odd, 0.0) << par;
      }
    }
  }
}

// The parameters an atom's site forbids (gemmi's operators of the site):
// a coordinate k is one when row k of the mean of R^T over the site is
// zero (the gradient of F is fixed by every R^T), a Uij of an anisotropic
// atom the same in the six-parameter form of U -> Ru U Ru^T. One line
// "atom label" each, labels as the listing writes them.
const char* kForbidden = R"PY(
import sys, itertools, numpy as np, gemmi
lines = open(sys.argv[1]).read().splitlines()
sg = gemmi.SpaceGroup(sys.argv[2])
for l in lines:
    w = l.split()
    if w and w[0] == 'CELL': cell = gemmi.UnitCell(*map(float, w[1:7]))
r = cell.reciprocal(); N = np.diag([r.a, r.b, r.c]); Ni = np.linalg.inv(N)
pairs = [(0, 0), (1, 1), (2, 2), (0, 1), (0, 2), (1, 2)]
def u_map(Ru):
    T = np.zeros((6, 6))
    for c, (i, j) in enumerate(pairs):
        M = np.zeros((3, 3)); M[i, j] = M[j, i] = 1
        V = Ru @ M @ Ru.T
        T[:, c] = [V[a, b] for a, b in pairs]
    return T
for i, l in enumerate(lines):
    w = l.split()
    if not w or w[0] != 'ATOM': continue
    x = np.array(list(map(float, w[5:8])))
    site = []
    for op in sg.operations():
        R = np.array(op.rot, float) / op.DEN; t = np.array(op.tran, float) / op.DEN
        d = R @ x + t - x
        if np.abs(d - np.round(d)).max() < 1e-4: site.append(R)
    P = sum(R.T for R in site) / len(site)
    for k in range(3):
        if np.abs(P[k]).max() < 1e-9: print(w[2], 'XYZ'[k])
    if lines[i + 2].split()[0] == 'UANI':
        Q = sum(u_map(Ni @ R @ N).T for R in site) / len(site)
        for k, (a, b) in enumerate(pairs):
            if np.abs(Q[k]).max() < 1e-9: print(w[2], 'U(%d,%d)' % (a + 1, b + 1))
)PY";

// The variables listed under "NULL or LOW  DIAGONAL ELEMENTs", as "atom
// label" lines in their order.
std::string listed_null_diagonal(const std::string& listing) {
  static const std::regex line(R"(NormalMatrix\(\s*\d+,\s*\d+\)=\s*\S+\s{5}(.{8})\s{2}(.*))");
  std::istringstream in(listing);
  std::string out;
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (!std::regex_match(l, m, line)) continue;
    std::istringstream label(m[1].str()), atom(m[2].str());
    std::string lab, word, name;
    label >> lab;
    while (atom >> word) name = word;
    out += name + " " + lab + "\n";
  }
  return out;
}

// A coordinate or Uij across its atom's own site, refined without the site
// relations, leaves only rounding on the diagonal of the normal matrix
// (some 1E-13 of its kind's, though far above 1E-10 with strong data): the
// run stops at the first LS cycle naming exactly the parameters the site
// forbids, before a shift sends the model away (the Xe model had gone from
// wR2(I) 1.55 % to 99.99 % and ended with exit 0). Conjugate gradients, on
// full, sparse or block-diagonal storage, stop the same way (they had
// shifted Xe's U33 by 2.7E7 sigma and its y from 1/8 to -8.26 before a
// field overflowed). With the relations, the weak parameters beside xenon
// (hydrogen coordinates and U, a small extinction) are refined and the run
// converges, by either method. Each run in a fresh Zerna.
TEST(SpecialPositions, ParametersTheSiteForbidsStopTheRefinementWeakOnesDoNot) {
  struct Case {
    const char* name;
    const char* structure;
    const char* group;
    bool relations;   // PREP CONS FIXY
    const char* sele;
    const char* refi;
  };
  const std::vector<Case> cases = {
      {"mirror of P n m a, no relations", "pnma", "P n m a", false, "SCA XYZ UIJ", "REFI LS 10"},
      {"two-fold of F d d d, no relations", "fddd", "F d d d:2", false, "SCA XYZ UIJ", "REFI LS 10"},
      {"two-fold of F d d d, no relations, CG", "fddd", "F d d d:2", false, "SCA XYZ UIJ", "REFI CG 10"},
      {"two-fold of F d d d, no relations, CG SPARSE", "fddd", "F d d d:2", false, "SCA XYZ UIJ",
       "REFI CG 10 SPARSE 3"},
      {"mirror of P n m a, no relations, CG BLOD", "pnma", "P n m a", false, "SCA XYZ UIJ", "REFI CG 10 BLOD"},
      {"two-fold of F d d d, relations, extinction", "fddd", "F d d d:2", true, "SCA XYZ UIJ EXT", "REFI LS 10"},
      {"two-fold of F d d d, relations, extinction, CG", "fddd", "F d d d:2", true, "SCA XYZ UIJ EXT",
       "REFI CG 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    const std::string name = c.structure;
    d.write(name + ".cif", data(name + ".cif"));
    d.write(name + ".hkl", data(name + ".hkl"));
    std::string console;
    ASSERT_TRUE(run_in(d, build_dir() + "/import/Import2Zerna", d.str() + name + ".cif C " + name + "_00.par", console))
        << console;
    d.write("z.inp", "FILE PARA " + name + "_00.par\nHKLI I\nFILE DATA " + name + ".hkl\nISOT HYD\n" +
                         (c.relations ? "FILE CONS CONSTRAIN.txt\nPREP CONS FIXY\n" : "") +
                         "SELE SCA\nREFI LS 2\nSELE " + c.sele + "\n" + c.refi + " CONV 0.01\nEXIT\n");
    const bool ok = run_in(d, ZERNA_EXE, "z.inp", console);
    const std::string lst = d.slurp("zerna.out");
    if (c.relations) {
      EXPECT_TRUE(ok) << console;
      EXPECT_EQ(lst.find("NULL or LOW"), std::string::npos);
      EXPECT_NE(lst.find("converged: current refinement cycles are finished."), std::string::npos) << console;
      EXPECT_EQ(console.find("diverged"), std::string::npos) << console;
      // The extinction was refined from 0 to a small value.
      const std::string par = d.slurp(name + "_01.par");
      const size_t at = par.find("\nEXTIN ");
      ASSERT_NE(at, std::string::npos);
      const double g = std::atof(par.c_str() + at + 7);
      EXPECT_GT(g, 0.0);
      EXPECT_LT(g, 0.01);
      continue;
    }
    EXPECT_FALSE(ok) << console;
    EXPECT_NE(console.find("NULL DIAGONAL ELEMENTS IN NORMAL MATRIX"), std::string::npos) << console;
    // No shift was taken: the last model written is the scale's, with the
    // atoms as imported.
    auto atom_lines = [&](const std::string& file) {
      std::istringstream in(d.slurp(file));
      std::string out;
      for (std::string l; std::getline(in, l);)
        if (l.rfind("ATOM ", 0) == 0) out += l + "\n";
      return out;
    };
    EXPECT_EQ(atom_lines(name + "_01.par"), atom_lines(name + "_00.par"));
    d.write("forbidden.py", kForbidden);
    int status = 0;
    std::string want;
    capture(std::string(ZERNA_PYTHON) + " " + d.str() + "forbidden.py " + d.str() + name + "_01.par '" + c.group +
                "' 2>&1",
            want, status);
    ASSERT_EQ(status, 0) << want;
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(listed_null_diagonal(lst), want) << lst.substr(std::min(lst.find("NULL or LOW"), lst.size()), 2000);
  }
}

// The reflections were simulated from the true models by the current
// structure-factor code: each true model, its scale refined alone, fits
// them at the noise level.
TEST(SpecialPositions, DataComeFromTheirTrueModels) {
  for (const char* name : {"pnma", "p21c", "fddd", "co2"}) {
    SCOPED_TRACE(name);
    TempDir d;
    const std::string n = name;
    d.write("true.par", data(n + "_true.par"));
    d.write(n + ".hkl", data(n + ".hkl"));
    d.write("zerna.inp", "FILE PARA true.par\nHKLI I\nFILE DATA " + n + ".hkl\nSELE SCA\nREFI LS 2\nWRIT RFAC\nEXIT\n");
    std::string console;
    ASSERT_TRUE(run_in(d, ZERNA_EXE, "zerna.inp", console)) << console;
    const std::string lst = d.slurp("zerna.out");
    const size_t at = lst.rfind("\n>>> ");
    ASSERT_NE(at, std::string::npos);
    std::istringstream in(lst.substr(at + 4));
    double rf = 0, wr2f = 0, ri = 0, wr2i = 0, gof = 0;
    ASSERT_TRUE(in >> rf >> wr2f >> ri >> wr2i >> gof);
    EXPECT_GT(rf, 0.0);
    EXPECT_NEAR(gof, 1.0, 0.1);
  }
}

// The populations of atom `name` in a parameter file (Pval, P00 and the
// multipoles, as written).
std::vector<double> populations(const std::string& par, const std::string& name) {
  std::istringstream in(par);
  std::vector<double> out;
  std::string l;
  while (std::getline(in, l)) {
    std::istringstream w(l);
    std::string atom, number, label;
    if (!(w >> atom >> number >> label) || atom != "ATOM" || label != name) continue;
    std::getline(in, l);  // axes
    std::getline(in, l);  // displacements
    for (int row = 0; row < 2 && std::getline(in, l); ++row) {
      std::istringstream v(l);
      for (double x; v >> x;) out.push_back(x);
    }
    break;
  }
  return out;
}

// The values of a one-row grid file of VZerna (a profile).
std::vector<double> profile(const std::string& grid) {
  std::vector<double> v;
  const size_t at = grid.find("! NX  NY  NZ");
  if (at == std::string::npos) return v;
  std::istringstream in(grid.substr(grid.find('\n', at) + 1));
  for (double x; in >> x;) v.push_back(x);
  return v;
}

// Carbon dioxide in P a -3 (tests/data/special-positions/co2.*): the
// linear molecule lies along a three-fold axis, C on -3, O on 3, so no atom
// of the molecule gives its atoms an X axis. From the CIF to multipoles and
// the density: the frames take X from a neighbouring molecule, the
// refinement finds the true deformation again, and the density keeps the
// three-fold axis through the molecule and the group's three-fold
// operators, with the C-O bond point on the axis.
TEST(SpecialPositions, LinearMoleculeOnThreefoldAxesFromCifToMultipoles) {
  TempDir d;
  d.write("co2.cif", data("co2.cif"));
  d.write("co2.hkl", data("co2.hkl"));
  std::string console;
  ASSERT_TRUE(run_in(d, build_dir() + "/import/Import2Zerna", d.str() + "co2.cif C co2_00.par", console)) << console;
  d.write("spherical.inp", "FILE PARA co2_00.par\nHKLI I\nFILE DATA co2.hkl\nFILE CONS CONSTRAIN.txt\nPREP CONS FIXY\n"
                           "SELE SCA\nREFI LS 3\nSELE SCA XYZ UIJ\nREFI LS 15 CONV 0.01\nWRIT RFAC\nEXIT\n");
  ASSERT_TRUE(run_in(d, ZERNA_EXE, "spherical.inp", console)) << console;
  const double r1_sph = final_r1(d.slurp("zerna.out"));
  d.write("multipolar.inp", "FILE PARA co2_01.par\nHKLI I\nFILE DATA co2.hkl\nFILE CONS CONSTRAIN.txt\nPREP CONS SYMP\n"
                            "SELE SCA XYZ UIJ VAL + PLM KP1 KP2\nREFI LS 10 CONV 0.01\nWRIT RFAC\nEXIT\n");
  ASSERT_TRUE(run_in(d, ZERNA_EXE, "multipolar.inp", console)) << console;
  const std::string mul = d.slurp("zerna.out");
  EXPECT_NE(mul.find("converged: current refinement cycles are finished."), std::string::npos);
  for (const std::string& text : {console, mul})
    for (const char* bad : {"diverged", "NULL DIAGONAL", "ingular", "short even after", "not standard"})
      EXPECT_EQ(text.find(bad), std::string::npos) << bad;
  const std::string cons = d.slurp("CONSTRAIN.txt");
  EXPECT_NE(cons.find("\nSYMPLM 3zin     C1"), std::string::npos) << cons;
  EXPECT_NE(cons.find("\nSYMPLM 3z       O1"), std::string::npos) << cons;
  EXPECT_GT(r1_sph, 0.5);
  EXPECT_LT(final_r1(mul), 0.9 * r1_sph);

  // The deformation found again: each multipole within 0.05 of the true
  // model's (2.5 standard uncertainties of the least determined, C1's
  // quadrupole at 0.02; O1's are near 0.005).
  const std::string refined = d.slurp("co2_02.par"), truth = data("co2_true.par");
  for (const char* atom : {"C1", "O1"}) {
    const std::vector<double> got = populations(refined, atom), want = populations(truth, atom);
    ASSERT_EQ(got.size(), want.size()) << atom;
    ASSERT_GT(got.size(), 10u) << atom;
    for (size_t k = 2; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], 0.05) << atom << " population " << k;
  }
  d.write("onsite.py", kOnSite);
  std::string out;
  int status = 0;
  capture(std::string(ZERNA_PYTHON) + " " + d.str() + "onsite.py " + d.str() + "co2_02.par 'P a -3' C1 2>&1", out, status);
  ASSERT_EQ(status, 0) << out;
  std::istringstream site(out);
  double xd = 1, ud = 1, odd = 1;
  ASSERT_TRUE(site >> xd >> ud >> odd) << out;
  EXPECT_LT(xd, 2e-5);
  EXPECT_LT(ud, 2e-5);
  EXPECT_EQ(odd, 0.0);

  // VZerna, each command in a program of its own, on the crystal.
  d.write(".config/zerna/zerna.ini", "FILE  TABL  " + std::string(ZERNA_SOURCE_DIR) + "/data/zerna.tab\nFILE  WAVE  " +
                                         std::string(ZERNA_SOURCE_DIR) + "/data/WAVEF\n");
  d.write("crit.inp", "co2_02.par\nCRIT\nSTAT\nTOT\nAUTO\ncp.dat\nB\n\n\nSTOP\n");
  ASSERT_TRUE(run_in(d, build_dir() + "/properties/VZerna", "crit.inp", console)) << console;
  EXPECT_EQ(console.find("zero length axis"), std::string::npos) << console;
  const std::vector<double> o1 = [&] {
    std::istringstream in(refined.substr(refined.find(" O1 ")));
    std::string w;
    std::vector<double> x(3);
    in >> w >> w >> w >> x[0] >> x[1] >> x[2];
    return x;
  }();
  int bond_points = 0;
  {
    std::istringstream in(d.slurp("cp.dat"));
    for (std::string l; std::getline(in, l);) {
      if (l.find("(3,-1)") == std::string::npos || l.find(" C1 ") == std::string::npos || l.find(" O1 ") == std::string::npos)
        continue;
      ++bond_points;
      std::istringstream w(l);
      std::string cp;
      double x = 0, y = 0, z = 0;
      ASSERT_TRUE(w >> cp >> x >> y >> z) << l;
      EXPECT_NEAR(y, x, 2e-4) << l;
      EXPECT_NEAR(z, x, 2e-4) << l;
      EXPECT_GT(x, 0.0) << l;
      EXPECT_LT(x, o1[0]) << l;
    }
  }
  EXPECT_EQ(bond_points, 1) << d.slurp("cp.dat");

  // Profiles from the C-O midpoint 0.8 A out, normal to the axis: along
  // three directions the axis turns into each other, and from the image of
  // the midpoint by the group's three-fold operator z+1/2, -x+1/2, -y along
  // the image of the first direction; all four alike.
  const double t = o1[0] / 2.0;
  auto point = [](double x, double y, double z) {
    char b[80];
    std::snprintf(b, sizeof b, "%.6f %.6f %.6f", x, y, z);
    return std::string(b);
  };
  struct Ray {
    std::string origin, towards, plane;
  };
  const std::vector<Ray> rays = {
      {point(t, t, t), point(t + 0.1, t - 0.1, t), "C1"},
      {point(t, t, t), point(t, t + 0.1, t - 0.1), "C1"},
      {point(t, t, t), point(t - 0.1, t, t + 0.1), "C1"},
      {point(t + 0.5, 0.5 - t, -t), point(t + 0.5, 0.5 - t - 0.1, -t + 0.1), point(0.5, 0.5, 0.0)},
  };
  std::vector<std::vector<double>> profiles;
  for (size_t k = 0; k < rays.size(); ++k) {
    const std::string grid = "ray" + std::to_string(k);
    d.write(grid + ".inp", "co2_02.par\nSTAT\nTOT\nPL\nAUTO\nXY\n" + rays[k].origin + "\n55501\n" + rays[k].towards +
                               "\n55501\n" + rays[k].plane + "\n55501\n0.0 0.8\n0.0 0.0\n1\n0.0\n0.05\n" + grid +
                               "\nSTOP\n");
    ASSERT_TRUE(run_in(d, build_dir() + "/properties/VZerna", grid + ".inp", console)) << console;
    profiles.push_back(profile(d.slurp(grid)));
    ASSERT_EQ(profiles.back().size(), 17u) << d.slurp(grid);
  }
  EXPECT_GT(profiles[0].front(), 1.5 * profiles[0].back());
  for (size_t k = 1; k < profiles.size(); ++k)
    for (size_t i = 0; i < profiles[0].size(); ++i)
      EXPECT_NEAR(profiles[k][i], profiles[0][i], 1e-4 * profiles[0][0] + 1e-5) << "ray " << k << " point " << i;
}

// A frame whose axis atoms lie in line with its atom (the import's frames
// of carbon dioxide before: O1 on C1 and its own image) has Z but neither
// X nor Y: multipoles refined or held in it stop the refinement before its
// first reflection pass, naming the atom; without them, or with the dipole
// along Z alone, the refinement goes on.
TEST(SpecialPositions, MultipolesInAFrameOfAtomsInLineStopTheRefinement) {
  auto in_line = [](std::string par) {
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"O1_SYM45552", "O1_SYM55551"},
                                  {"C1_SYM55502", "O1_SYM55551"}}) {
      const size_t at = par.find(from);
      if (at != std::string::npos) par.replace(at, from.size(), to);
    }
    return par;
  };
  TempDir d;
  d.write("co2.cif", data("co2.cif"));
  d.write("co2.hkl", data("co2.hkl"));
  std::string console;
  ASSERT_TRUE(run_in(d, build_dir() + "/import/Import2Zerna", d.str() + "co2.cif C imported.par", console)) << console;
  struct Case {
    const char* what;
    std::string par;  // zero multipoles (imported) or the true ones
    const char* sele;
    const char* stops_at;  // the atom named, "" when the refinement goes on
  };
  // The imported model with one population of O1 (Pval, P00, then the
  // dipoles along x, y, z ...) set.
  auto with_o1 = [&](size_t k, const char* value) {
    std::string par = d.slurp("imported.par");
    const size_t at = par.find("\n", par.find("\n", par.find("\n", par.find(" O1    MOL")) + 1) + 1) + 1;
    std::istringstream row(par.substr(at, par.find('\n', at) - at));
    std::vector<std::string> w;
    for (std::string v; row >> v;) w.push_back(v);
    w.at(k) = value;
    std::string line;
    for (const std::string& v : w) line += " " + v;
    return par.replace(at, par.find('\n', at) - at, line);
  };
  const std::vector<Case> cases = {
      {"no multipoles, none refined", d.slurp("imported.par"), "SELE SCA", ""},
      {"the dipole along Z alone", with_o1(4, "0.05"), "SELE SCA", ""},
      {"a dipole along X held", with_o1(2, "0.05"), "SELE SCA", "O1"},
      {"no multipoles, multipoles refined", d.slurp("imported.par"), "SELE SCA + PLM", "C1"},
      {"multipoles held", data("co2_true.par"), "SELE SCA", "C1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string par = in_line(c.par);
    ASSERT_NE(par.find(" ZX  O1        O1_SYM55551"), std::string::npos) << par;
    ASSERT_NE(par.find(" ZX  C1        O1_SYM55551"), std::string::npos) << par;
    fs::remove(d.path() / "m01.par");
    d.write("m.par", par);
    d.write("r.inp", std::string("FILE PARA m.par\nHKLI I\nFILE DATA co2.hkl\n") + c.sele + "\nREFI LS 1\nEXIT\n");
    const bool ok = run_in(d, ZERNA_EXE, "r.inp", console);
    const std::string lst = d.slurp("zerna.out");
    EXPECT_NE(lst.find("atoms used for axes definition may be aligned"), std::string::npos);
    const bool stops = *c.stops_at != '\0';
    EXPECT_EQ(ok, !stops) << console;
    const std::string all = console + lst;
    const size_t named = all.find("UNDEFINED LOCAL AXES OF ATOM");
    EXPECT_EQ(named != std::string::npos, stops) << console;
    if (named != std::string::npos) {
      EXPECT_NE(all.substr(named, 50).find(c.stops_at), std::string::npos) << all.substr(named, 60);
    }
    EXPECT_EQ(d.exists("m01.par"), !stops);
  }
}

// hcp titanium (P 63/m m c, Ti on -6m2): the import's frame is 3ZX on
// three images of Ti1 itself (its only neighbours). Reflections of Ti made
// here (gemmi's spherical form factor and a flattening along c, no noise).
// A multipolar refinement writes the model; a second run reads it back and
// gets the same structure factors as the first had from its model, and can
// refine on. The atom itself as an axis atom (blank code or 55501) is still
// refused once its multipoles are not zero. The read-back had stopped on
// "Naz=Nat" while the first run, whose multipoles were all zero, had
// warned only.
const char* kTitanium = R"(data_ti
_space_group_name_H-M_alt 'P 63/m m c'
_space_group_IT_number 194
_cell_length_a 2.9508
_cell_length_b 2.9508
_cell_length_c 4.6855
_cell_angle_alpha 90
_cell_angle_beta 90
_cell_angle_gamma 120
_diffrn_radiation_wavelength 0.71073
loop_
_atom_site_label
_atom_site_type_symbol
_atom_site_fract_x
_atom_site_fract_y
_atom_site_fract_z
_atom_site_U_iso_or_equiv
_atom_site_adp_type
_atom_site_occupancy
Ti1 Ti 0.333333 0.666667 0.250000 0.01067 Uani 1
loop_
_atom_site_aniso_label
_atom_site_aniso_U_11
_atom_site_aniso_U_22
_atom_site_aniso_U_33
_atom_site_aniso_U_12
_atom_site_aniso_U_13
_atom_site_aniso_U_23
Ti1 0.01100 0.01100 0.01000 0.00550 0.00000 0.00000
)";

const char* kTitaniumReflections = R"PY(
import cmath, math, sys, gemmi, numpy as np
st = gemmi.read_small_structure(sys.argv[1])
sites = st.get_all_unit_cell_sites()
assert len(sites) == 2
orth = np.array(st.cell.frac.mat.tolist()).T
for hkl in gemmi.make_miller_array(st.cell, st.find_spacegroup(), 0.45):
    s2 = st.cell.calculate_1_d2(list(hkl)) / 4
    q = orth @ np.array(hkl, float)
    c2 = q[2] ** 2 / (q @ q)
    f = gemmi.Element('Ti').it92.calculate_sf(s2) + 2.0 * s2 * math.exp(-2 * s2) * (1.5 * c2 - 0.5)
    f *= math.exp(-8 * math.pi ** 2 * 0.0107 * s2)
    F = sum(f * cmath.exp(2j * math.pi * s.fract.dot(gemmi.Fractional(*hkl))) for s in sites)
    i = abs(F) ** 2
    if i > 1e-3: print('%4d%4d%4d %12.3f %10.3f' % (*hkl, i, 0.02 * i + 0.1))
)PY";

// F(calc) of an fcf file (LIST 6) by "h k l".
std::map<std::string, double> fcalc_of(const std::string& fcf) {
  std::map<std::string, double> f;
  const size_t at = fcf.find("_refln_phase_calc");
  if (at == std::string::npos) return f;
  std::istringstream in(fcf.substr(at));
  std::string l;
  std::getline(in, l);
  while (std::getline(in, l)) {
    std::istringstream w(l);
    std::string h, k, m;
    double fo = 0, sig = 0, fc = 0, phase = 0;
    if (w >> h >> k >> m >> fo >> sig >> fc >> phase) f[h + " " + k + " " + m] = fc;
  }
  return f;
}

TEST(SpecialPositions, FrameOnTheAtomsOwnImagesIsReadBack) {
  TempDir d;
  d.write("ti.cif", kTitanium);
  d.write("hkl.py", kTitaniumReflections);
  std::string hkl;
  int status = 0;
  capture(std::string(ZERNA_PYTHON) + " " + d.str() + "hkl.py " + d.str() + "ti.cif 2>&1", hkl, status);
  ASSERT_EQ(status, 0) << hkl;
  d.write("ti.hkl", hkl);
  std::string console;
  ASSERT_TRUE(run_in(d, build_dir() + "/import/Import2Zerna", d.str() + "ti.cif C ti_00.par", console)) << console;
  const std::string imported = d.slurp("ti_00.par");
  ASSERT_NE(imported.find("\n3ZX  Ti1_SYM45453 Ti1_SYM56453 Ti1_SYM55453 "), std::string::npos) << imported;

  const std::string head = "HKLI I\nFILE DATA ti.hkl\n";
  d.write("first.inp", "FILE PARA ti_00.par\n" + head +
                           "FILE CONS CONS.txt\nPREP CONS FIXY\nPREP CONS SYMP\nSELE SCA XYZ UIJ\nREFI LS 5 CONV 0.01\n"
                           "SELE SCA XYZ UIJ VAL PLM\nREFI LS 10 CONV 0.01\nSELE SCA\nREFI LS 0\nWRIT FCF first.fcf\nEXIT\n");
  ASSERT_TRUE(run_in(d, ZERNA_EXE, "first.inp", console)) << console;
  EXPECT_NE(d.slurp("CONS.txt").find("SYMPLM mz3m     Ti1"), std::string::npos) << d.slurp("CONS.txt");
  const std::string refined = d.slurp("ti_01.par");
  // P20 of the flattening is in the written model (its first quadrupole).
  const size_t atom = refined.find("\nATOM     1  Ti1");
  ASSERT_NE(atom, std::string::npos) << refined;
  std::istringstream pops(refined.substr(atom));
  std::string l;
  for (int k = 0; k < 4; ++k) std::getline(pops, l);
  std::vector<double> row;
  for (double v; pops >> v && row.size() < 10;) row.push_back(v);
  ASSERT_EQ(row.size(), 10u) << refined;
  EXPECT_GT(std::fabs(row[5]), 0.05) << refined;

  d.write("second.inp", "FILE PARA ti_01.par\n" + head +
                            "FILE CONS CONS.txt\nSELE SCA\nREFI LS 0\nWRIT FCF second.fcf\nSELE SCA UIJ VAL PLM\nREFI LS 3\nEXIT\n");
  d.write("spherical.inp", "FILE PARA ti_00.par\n" + head + "SELE SCA\nREFI LS 0\nWRIT FCF spherical.fcf\nEXIT\n");
  ASSERT_TRUE(run_in(d, ZERNA_EXE, "second.inp", console)) << console;
  EXPECT_EQ(d.slurp("zerna.check").find("Naz=Nat"), std::string::npos);
  ASSERT_TRUE(run_in(d, ZERNA_EXE, "spherical.inp", console)) << console;
  // The read-back model gives the structure factors of the refined one to
  // the digits the file keeps; the spherical atom is far from both.
  const auto first = fcalc_of(d.slurp("first.fcf")), second = fcalc_of(d.slurp("second.fcf")),
             spherical = fcalc_of(d.slurp("spherical.fcf"));
  ASSERT_GT(first.size(), 80u);
  ASSERT_EQ(second.size(), first.size());
  ASSERT_EQ(spherical.size(), first.size());
  double readback = 0, multipoles = 0;
  for (const auto& [h, f] : first) {
    ASSERT_EQ(second.count(h), 1u) << h;
    readback = std::max(readback, std::fabs(second.at(h) - f) / f);
    multipoles = std::max(multipoles, std::fabs(spherical.at(h) - f) / f);
  }
  EXPECT_LT(readback, 3e-3);
  EXPECT_GT(multipoles, 1e-2);

  // The atom itself as an axis atom, in any of the three places.
  struct Case {
    const char* what;
    const char* from;
    const char* to;
    const char* fatal;
  };
  const Case cases[] = {
      {"third, blank code", "Ti1_SYM55453", "Ti1         ", "Naz=Nat INVALID AXES ON ATOM: Ti1      1"},
      {"third, 55501", "Ti1_SYM55453", "Ti1_SYM55501", "Naz=Nat INVALID AXES ON ATOM: Ti1      1"},
      {"second, 55501", "Ti1_SYM56453", "Ti1_SYM55501", "Nay=Nat INVALID AXES ON ATOM: Ti1      1"},
      {"first, blank code", "Ti1_SYM45453", "Ti1         ", "Nax=Nat  INVALID AXES ON ATOM: Ti1      1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string par = refined;
    const size_t at = par.find(c.from);
    ASSERT_NE(at, std::string::npos);
    par.replace(at, std::string(c.from).size(), c.to);
    d.write("self.par", par);
    d.write("self.inp", "FILE PARA self.par\n" + head + "SELE SCA\nREFI LS 0\nEXIT\n");
    EXPECT_FALSE(run_in(d, ZERNA_EXE, "self.inp", console)) << console;
    EXPECT_NE(console.find(c.fatal), std::string::npos) << console;
  }
}

}  // namespace
