// Urea (P -4 21 m; C and O on 2c, N and the H atoms on 4e) refined by the
// built Zerna with POINTS constraints that a script derives from gemmi's
// operators (fixed points of the site operators, R beta R' = beta): every
// cycle's parameter file obeys the relations exactly, no violation is found
// after the first shift, the refined-variable count equals the free
// parameters of the sites, and the agreement is sane.
#include <gtest/gtest.h>

#include <cmath>
#include <cctype>
#include <set>
#include <sstream>

#include "Lib/fortran_io.h"
#include "test_support.h"

namespace zerna {
namespace {

using testsupport::RunResult;
using testsupport::TempDir;

// Relations of each atom from the space-group operators: the coordinates
// are x0 + range(mean R) and the Uij come from the mean of R beta R' over
// the site's operators; one word per independent relation, constants first,
// no word on a parameter another word already sets. The counts of free
// parameters are checked against the ranks of the projections.
const char* kDerive = R"PY(
import sys, numpy as np, gemmi
def read_par(path):
    lines = open(path).read().splitlines()
    cell = sg = None; atoms = []
    for i, l in enumerate(lines):
        w = l.split()
        if not w: continue
        if w[0] == 'CELL': cell = gemmi.UnitCell(*map(float, w[1:7]))
        if l.startswith('! SPACE GROUP'): sg = gemmi.SpaceGroup(l.split('GROUP')[1].strip())
        if w[0] == 'ATOM':
            u = lines[i + 2].split()
            atoms.append((w[2], int(w[4]), np.array(list(map(float, w[5:8]))), u[0] == 'UANI'))
    return cell, sg, atoms
def site_ops(sg, x0):
    ops = []
    for op in sg.operations():
        R = np.array(op.rot, float) / op.DEN; t = np.array(op.tran, float) / op.DEN
        d = R @ x0 + t - x0
        if np.allclose(d - np.round(d), 0, atol=1e-4): ops.append(R)
    return ops
rng = np.random.default_rng(7)
def relations(cell, sg, x0, aniso):
    ops = site_ops(sg, x0)
    P = sum(ops) / len(ops)
    samples = [x0] + [x0 + P @ rng.normal(size=3) for _ in range(6)]
    words = []; dep = set(); names = 'XYZ'
    for i in range(3):
        if np.ptp([s[i] for s in samples]) < 1e-9:
            words.append('%s=%s' % (names[i], repr(round(x0[i], 4)))); dep.add(i)
    for i in range(3):
        for j in range(i):
            if i in dep or j in dep: continue
            o = [s[i] - s[j] for s in samples]
            if np.ptp(o) < 1e-9:
                off = round(o[0], 4)
                words.append('%s=%s%s' % (names[i], names[j], ('%+g' % off) if off else '')); dep.add(i)
    nx = 3 - len(dep)
    assert nx == np.linalg.matrix_rank(P, tol=1e-6)
    if not aniso: return words, nx, 0
    r = cell.reciprocal(); N = np.diag([r.a, r.b, r.c]); Ni = np.linalg.inv(N)
    idx = {'U11': (0, 0), 'U22': (1, 1), 'U33': (2, 2), 'U12': (0, 1), 'U13': (0, 2), 'U23': (1, 2)}
    us = []
    for _ in range(6):
        a = rng.normal(size=(3, 3)); b = N @ (a + a.T) @ N
        b = sum(R @ b @ R.T for R in ops) / len(ops)
        us.append(Ni @ b @ Ni)
    g = lambda u, n: u[idx[n]]
    cands = [('U12=0', 'U12', lambda u: g(u, 'U12')), ('U13=0', 'U13', lambda u: g(u, 'U13')),
             ('U23=0', 'U23', lambda u: g(u, 'U23')), ('U22=U11', 'U22', lambda u: g(u, 'U22') - g(u, 'U11')),
             ('U33=U11', 'U33', lambda u: g(u, 'U33') - g(u, 'U11')), ('U33=U22', 'U33', lambda u: g(u, 'U33') - g(u, 'U22')),
             ('U12=U11:2', 'U12', lambda u: g(u, 'U12') - g(u, 'U11') / 2),
             ('U13=U12', 'U13', lambda u: g(u, 'U13') - g(u, 'U12')), ('U23=U12', 'U23', lambda u: g(u, 'U23') - g(u, 'U12')),
             ('U23=U13', 'U23', lambda u: g(u, 'U23') - g(u, 'U13')), ('U23=-U12', 'U23', lambda u: g(u, 'U23') + g(u, 'U12'))]
    udep = set()
    for w, d, f in cands:
        if d in udep or w.split('=')[1][:3] in udep: continue
        if all(abs(f(u)) < 1e-9 for u in us): words.append(w); udep.add(d)
    flat = np.array([[u[idx[n]] for n in idx] for u in us])
    assert 6 - len(udep) == np.linalg.matrix_rank(flat, tol=1e-9)
    return words, nx, 6 - len(udep)
cell, sg, atoms = read_par(sys.argv[1])
out = open(sys.argv[2], 'w'); free = 0
for name, res, x0, aniso in atoms:
    words, nx, nu = relations(cell, sg, x0, aniso)
    free += nx + (nu if aniso else 1)
    for w in words: out.write('POINTS %-10s %-5s %d\n' % (w, name, res))
print(free)
)PY";

// The relations, checked on a parameter file in Uij terms.
const char* kCheck = R"PY(
import sys
lines = open(sys.argv[1]).read().splitlines()
atoms = {}
for i, l in enumerate(lines):
    w = l.split()
    if w and w[0] == 'ATOM':
        u = lines[i + 2].split()
        v = dict(zip('XYZ', map(float, w[5:8])))
        if u[0] == 'UANI': v.update(zip(['U11', 'U22', 'U33', 'U12', 'U13', 'U23'], map(float, u[1:7])))
        atoms[w[2]] = v
worst = 0.0
for l in open(sys.argv[2]):
    w = l.split(); a = atoms[w[2]]; lhs, rhs = w[1].split('=')
    if rhs.startswith('U'): want = a[rhs[:3]] * (0.5 if rhs.endswith(':2') else 1.0)
    elif rhs[0] in 'XYZ': want = a[rhs[0]] + (float(rhs[1:]) if len(rhs) > 1 else 0.0)
    else: want = float(rhs)
    worst = max(worst, abs(a[lhs] - want))
print(worst)
)PY";

std::string read(const std::string& path) { return testsupport::slurp_file(path); }

std::string python(const TempDir& d, const std::string& script, const std::string& args) {
  d.write("ref.py", script);
  std::string out;
  int rc = 0;
  testsupport::capture(std::string(ZERNA_PYTHON) + " " + d.str() + "ref.py " + args + " 2>&1", out, rc);
  EXPECT_EQ(rc, 0) << out;
  return out;
}

// The shipped model with the hydrogen atoms isotropic (H1's published
// tensor is not positive definite).
std::string urea_model() {
  std::istringstream in(testsupport::test_data_text("urea.par"));
  std::string out, l, atom;
  while (std::getline(in, l)) {
    if (l.compare(0, 5, "ATOM ") == 0) atom = l;
    if (l.compare(0, 5, "UANI ") == 0 && atom.substr(atom.find_last_of(' ') + 1) == "H")
      l = "UISO 0.04000";
    out += l + "\n";
  }
  return out;
}

const int kCycles = 4;

TEST(ConstraintsUrea, SpecialPositionsHoldInEveryCycle) {
  TempDir d;
  d.write("zerna.tab", read(std::string(ZERNA_DATA_DIR) + "/zerna.tab"));
  d.write("WAVEF", read(std::string(ZERNA_DATA_DIR) + "/WAVEF"));
  d.write("u_01.par", urea_model());
  d.write("urea.hkl", read(std::string(ZERNA_SOURCE_DATA) + "/diffraction/urea/urea.hkl"));
  const int free_site = std::stoi(python(d, kDerive, d.str() + "u_01.par " + d.str() + "CONSTRAIN.txt"));
  const std::string cons = d.slurp("CONSTRAIN.txt");
  for (const char* w : {"POINTS X=0.0      O     1", "POINTS Y=0.5      C     1", "POINTS Y=X+0.5    N     1",
                        "POINTS U22=U11    N     1", "POINTS U23=U13    N     1", "POINTS U13=0      O     1"})
    EXPECT_NE(cons.find(w), std::string::npos) << w;

  std::string job = "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA u_01.par\nFILE CONS CONSTRAIN.txt\n"
                    "HKLI I FORMAT (3I4,2F8.2)\nFILE DATA urea.hkl\nSELE SCA\nREFI LS 2\nSELE SCA XYZ UIJ\n";
  for (int k = 1; k <= kCycles; ++k) job += "WRIT PARA start_" + std::to_string(k) + ".par\nREFI LS 1 CONV 0.001\n";
  d.write("zerna.inp", job + "WRIT PARA final.par\nWRIT RFAC\nEXIT\n");
  const RunResult r = testsupport::run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;

  for (int k = 2; k <= kCycles; ++k) {
    const std::string par = d.str() + "start_" + std::to_string(k) + ".par";
    EXPECT_LT(std::stod(python(d, kCheck, par + " " + d.str() + "CONSTRAIN.txt")), 2e-5) << par;
  }
  EXPECT_LT(std::stod(python(d, kCheck, d.str() + "final.par " + d.str() + "CONSTRAIN.txt")), 2e-5);

  const std::string lst = d.slurp("zerna.out");
  // The variables are the scale factor, the free site parameters and the
  // dependents of the pair relations (folded into their kept variables).
  int pairs = 0;
  std::istringstream in(cons);
  for (std::string kw, w, name, res; in >> kw >> w >> name >> res;)
    if (std::isalpha(static_cast<unsigned char>(w[w.find('=') + 1])) || w.find('+') != std::string::npos) ++pairs;
  EXPECT_NE(lst.find("Number of variables                        :" + fio::fmt_i(1 + free_site + pairs, 9)),
            std::string::npos) << free_site << " " << pairs;
  EXPECT_NE(lst.find("Applied   15  ATOM POINT SYMMETRY  INSTRUCTIONs"), std::string::npos);
  EXPECT_EQ(lst.find("POINT SYMMETRY CONSTRAINts VIOLATIONS"), std::string::npos);
  // Agreement after the last cycle: R1(F) of the spherical model.
  const size_t last = lst.rfind("\n>> ");
  ASSERT_NE(last, std::string::npos);
  const double r1 = std::stod(lst.substr(last + 4, 10));
  EXPECT_GT(r1, 1.0);
  EXPECT_LT(r1, 4.0);
}

// Largest difference of the coordinates and displacement values of the
// atoms of two parameter files.
const char* kSame = R"PY(
import sys
def values(path):
    lines = open(path).read().splitlines(); out = {}
    for i, l in enumerate(lines):
        w = l.split()
        if w and w[0] == 'ATOM':
            u = lines[i + 2].split()
            out[w[2]] = list(map(float, w[5:8])) + list(map(float, u[1:]))
    return out
a, b = values(sys.argv[1]), values(sys.argv[2])
assert a.keys() == b.keys()
print(max(abs(x - y) for k in a for x, y in zip(a[k], b[k])))
)PY";

// wR2(F) of the first cycle's structure factors (the first ">>" line).
double first_wr2(const std::string& listing) {
  const size_t at = listing.find("\n>> ");
  if (at == std::string::npos) return -1.0;
  std::istringstream w(listing.substr(at + 4));
  double rf = 0.0, wr2 = -1.0;
  w >> rf >> wr2;
  return wr2;
}

// An edit after FILE CONS that breaks a pair relation (selection imposes
// only the constant ones): the refinement of the same run starts from the
// model the relations give, as a program reading the edited file does.
// Its first agreement and its refined model are those of that program.
TEST(ConstraintsUrea, AnEditThatBreaksAPairRelationIsMendedBeforeTheFirstCycle) {
  for (const char* edit : {"MOVE O 1 U22 0.002", "MOVE N 1 Y 0.003", "MOVE H1 1 X -0.004"}) {
    SCOPED_TRACE(edit);
    TempDir d;
    d.write("zerna.tab", read(std::string(ZERNA_DATA_DIR) + "/zerna.tab"));
    d.write("WAVEF", read(std::string(ZERNA_DATA_DIR) + "/WAVEF"));
    d.write("u_01.par", urea_model());
    d.write("urea.hkl", read(std::string(ZERNA_SOURCE_DATA) + "/diffraction/urea/urea.hkl"));
    python(d, kDerive, d.str() + "u_01.par " + d.str() + "CONSTRAIN.txt");
    const std::string head = "FILE TABL zerna.tab\nFILE WAVE WAVEF\nHKLI I FORMAT (3I4,2F8.2)\nFILE DATA urea.hkl\n";
    const std::string step = "SELE SCA XYZ UIJ\nREFI LS 1\n";
    d.write("same.inp", head + "FILE PARA u_01.par\nFILE CONS CONSTRAIN.txt\n" + edit + "\nWRIT PARA edited.par\n" +
                            step + "WRIT PARA same.par\nEXIT\n");
    const RunResult same = testsupport::run_zerna(d, "same.inp");
    ASSERT_EQ(same.status, 0) << same.console;
    const double wr2_same = first_wr2(d.slurp("zerna.out"));
    d.write("fresh.inp", head + "FILE PARA edited.par\nFILE CONS CONSTRAIN.txt\n" + step + "WRIT PARA fresh.par\nEXIT\n");
    const RunResult fresh = testsupport::run_zerna(d, "fresh.inp");
    ASSERT_EQ(fresh.status, 0) << fresh.console;
    const double wr2_fresh = first_wr2(d.slurp("zerna.out"));
    ASSERT_GT(wr2_fresh, 0.0);
    EXPECT_NEAR(wr2_same, wr2_fresh, 1e-3 * wr2_fresh);
    EXPECT_LT(std::stod(python(d, kSame, d.str() + "same.par " + d.str() + "fresh.par")), 2e-5);
    EXPECT_LT(std::stod(python(d, kCheck, d.str() + "same.par " + d.str() + "CONSTRAIN.txt")), 2e-5);
  }
}

// Geometry of the NH2 group of a parameter file, by gemmi's metric: the
// largest |N-H - 1.009| (A) and the largest |y - x - 1/2| of N, H1, H2.
const char* kNh2 = R"PY(
import sys, numpy as np, gemmi
lines = open(sys.argv[1]).read().splitlines(); at = {}
for l in lines:
    w = l.split()
    if w and w[0] == 'CELL': cell = gemmi.UnitCell(*map(float, w[1:7]))
    if w and w[0] == 'ATOM': at[w[2]] = np.array(list(map(float, w[5:8])))
O = np.array(cell.orthogonalization_matrix.tolist())
d = max(abs(np.linalg.norm(O @ (at[h] - at['N'])) - 1.009) for h in ('H1', 'H2'))
m = max(abs(at[a][1] - at[a][0] - 0.5) for a in ('N', 'H1', 'H2'))
print(d, m)
)PY";

// The urea amino group riding on N across the mirror x = y: N, H1 and H2
// keep their site relations and the hydrogens their distance to N while
// the refinement converges; a fresh program started from the result finds
// it converged at once.
TEST(ConstraintsUrea, AminoHydrogensRideOnTheMirror) {
  TempDir d;
  d.write("zerna.tab", read(std::string(ZERNA_DATA_DIR) + "/zerna.tab"));
  d.write("WAVEF", read(std::string(ZERNA_DATA_DIR) + "/WAVEF"));
  d.write("u_01.par", urea_model());
  d.write("urea.hkl", read(std::string(ZERNA_SOURCE_DATA) + "/diffraction/urea/urea.hkl"));
  python(d, kDerive, d.str() + "u_01.par " + d.str() + "CONSTRAIN.txt");
  d.write("CONSTRAIN.txt", d.slurp("CONSTRAIN.txt") + "CONDIS N 1 H1 1 1.009\nCONDIS N 1 H2 1 1.009\n");
  const std::string head = "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE CONS CONSTRAIN.txt\n"
                           "HKLI I FORMAT (3I4,2F8.2)\nFILE DATA urea.hkl\n";
  d.write("zerna.inp", "FILE PARA u_01.par\n" + head +
                           "SELE SCA\nREFI LS 2\nSELE SCA XYZ UIJ\nREFI LS 15 CONV 0.01\nWRIT PARA ride.par\nEXIT\n");
  const RunResult r = testsupport::run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string lst = d.slurp("zerna.out");
  EXPECT_EQ(lst.find("NULL DIAGONAL"), std::string::npos);
  EXPECT_NE(lst.find("converged: current refinement cycles are finished."), std::string::npos) << lst;
  EXPECT_EQ(lst.find("NOT converged, but reached"), std::string::npos);
  std::istringstream g(python(d, kNh2, d.str() + "ride.par"));
  double dist = 1, mirror = 1;
  ASSERT_TRUE(g >> dist >> mirror);
  EXPECT_LT(dist, 2e-4);
  EXPECT_LT(mirror, 2e-5);
  // Each hydrogen keeps one coordinate variable of its own on the mirror
  // (x rides on z across the bond, y on x through the site).
  EXPECT_EQ(testsupport::count_of(lst, " ride 2var"), 0);
  EXPECT_GE(testsupport::count_of(lst, "    X       1 URE H1 "), 1);

  d.write("again.inp", "FILE PARA ride.par\n" + head + "SELE SCA XYZ UIJ\nREFI LS 3 CONV 0.05\nEXIT\n");
  const RunResult again = testsupport::run_zerna(d, "again.inp");
  ASSERT_EQ(again.status, 0) << again.console;
  const std::string lst2 = d.slurp("zerna.out");
  EXPECT_NE(lst2.find("converged: current refinement cycles are finished.  cycle #  1 /  3"), std::string::npos) << lst2;
}

// Anisotropic hydrogens whose tensors the data leave not positive
// definite: the reset is told once per REFI and the convergence test takes
// the net change of the reset components.
TEST(ConstraintsUrea, ResetTensorsDoNotHoldConvergenceBack) {
  TempDir d;
  d.write("zerna.tab", read(std::string(ZERNA_DATA_DIR) + "/zerna.tab"));
  d.write("WAVEF", read(std::string(ZERNA_DATA_DIR) + "/WAVEF"));
  d.write("u_01.par", testsupport::test_data_text("urea.par"));
  d.write("urea.hkl", read(std::string(ZERNA_SOURCE_DATA) + "/diffraction/urea/urea.hkl"));
  python(d, kDerive, d.str() + "u_01.par " + d.str() + "CONSTRAIN.txt");
  d.write("zerna.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA u_01.par\nFILE CONS CONSTRAIN.txt\n"
                       "HKLI I FORMAT (3I4,2F8.2)\nFILE DATA urea.hkl\nSELE SCA XYZ UIJ\nREFI LS 15 CONV 0.01\nEXIT\n");
  const RunResult r = testsupport::run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string lst = d.slurp("zerna.out");
  // H1 starts with a tensor that is not positive definite: one notice.
  EXPECT_EQ(testsupport::count_of(lst, "URE H1\nbrought to the nearest positive-definite tensor that keeps the relations of its site"), 1)
      << lst;
  EXPECT_LE(testsupport::count_of(lst, "URE H2\nbrought to the nearest"), 1);
  EXPECT_NE(lst.find("convergence is tested on the net changes"), std::string::npos);
  EXPECT_NE(lst.find("converged: current refinement cycles are finished."), std::string::npos) << lst;
}

// PREP CONS FIXY writes the relations of the sites that the operators give
// (X=0., Y=0.5 on 2c, Y=X+0.5 on 4e, and those of the Uij); run twice, the
// second run adds only its tag and a redundancy warning, and a long old line
// comes back whole.
TEST(ConstraintsUrea, FixyGivesTheRelationsOfTheSites) {
  TempDir d;
  d.write("u_01.par", testsupport::test_data_text("urea.par"));
  python(d, kDerive, d.str() + "u_01.par " + d.str() + "derived.txt");
  const std::string long_line = "! " + std::string(398, 'c');
  d.write("CONSTRAIN.txt", long_line + "\n");
  d.write("zerna.inp", "FILE PARA u_01.par\nFILE CONS CONSTRAIN.txt\nPREP CONS FIXY\nPREP CONS FIXY\nEXIT\n");
  const RunResult r = testsupport::run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string out = d.slurp("CONSTRAIN.txt");
  // Words as (relation, atom), a constant as its value.
  auto canonical = [](const std::string& w, const std::string& name) {
    const std::string rhs = w.substr(w.find('=') + 1);
    const bool number = !rhs.empty() && (std::isdigit(static_cast<unsigned char>(rhs[0])) || rhs[0] == '-' || rhs[0] == '.');
    return (number ? w.substr(0, w.find('=') + 1) + std::to_string(std::stod(rhs)) : w) + " " + name;
  };
  std::multiset<std::string> want, got;
  std::istringstream der(d.slurp("derived.txt"));
  for (std::string kw, w, name, res; der >> kw >> w >> name >> res;) want.insert(canonical(w, name));
  std::istringstream gen(out);
  for (std::string l; std::getline(gen, l);) {
    std::istringstream w(l);
    std::string kw, rel, name;
    if (w >> kw >> rel >> name && kw == "POINTS") got.insert(canonical(rel, name));
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(want.size(), 19u);
  EXPECT_EQ(testsupport::count_of(out, "! PREP CONS FIXYZ"), 2);
  EXPECT_EQ(out.compare(0, 18, "! PREP CONS FIXYZ\n"), 0);
  EXPECT_NE(out.find(long_line + "\n"), std::string::npos);
  EXPECT_NE(d.slurp("zerna.out").find("Number of redundancies :   19"), std::string::npos);
}

// A multiplicity on an ATOM line that is not the order of the atom's site
// weighs it wrongly in the structure factors: PREP CONS FIXY says so. An
// atom 0.03 A off the mirror its multiplicity names (x moved by 0.0054 of
// a = 5.565 A, so 0.0212 A from the plane x = y - 1/2) is told to move onto
// it, at the mean of its position and its mirror image.
TEST(ConstraintsUrea, FixyTellsAMultiplicityThatIsNotTheSiteOrder) {
  const struct {
    const char* atom;
    const char* said;
    const char* advice;
  } cases[] = {
      {"ATOM 2 N URE 1 0.144650 0.644650 0.178960 1.0 1 N", "URE N    : site symmetry of order 2, the parameter file gives 1",
       "correct the multiplicity on its ATOM line"},
      {"ATOM 2 N URE 1 0.150050 0.644650 0.178960 1.0 2 N", "URE N    : site symmetry of order 1, the parameter file gives 2",
       "it lies  0.021 A from a site of order 2: move it onto the site (  0.147350  0.647350  0.178960), or correct"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.atom);
    TempDir d;
    std::string par = testsupport::test_data_text("urea.par");
    const std::string n = "ATOM 2 N URE 1 0.144650 0.644650 0.178960 1.0 2 N";
    ASSERT_NE(par.find(n), std::string::npos);
    par.replace(par.find(n), n.size(), c.atom);
    d.write("u_01.par", par);
    d.write("zerna.inp", "FILE PARA u_01.par\nFILE CONS CONSTRAIN.txt\nPREP CONS FIXY\nEXIT\n");
    const RunResult r = testsupport::run_zerna(d, "zerna.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string lst = d.slurp("zerna.out");
    EXPECT_NE(lst.find(c.said), std::string::npos) << lst;
    EXPECT_NE(lst.find(c.advice), std::string::npos) << lst;
    EXPECT_EQ(testsupport::count_of(lst, "the parameter file gives"), 1);
  }
}

}  // namespace
}  // namespace zerna
