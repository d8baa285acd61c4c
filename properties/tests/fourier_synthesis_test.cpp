// FOUR as a user drives it: VZerna run on a command file over the
// refinement program's FCAL, FDEF and FOUR files of the example model, the
// maps written as XPLOR and cube files and compared with numpy syntheses of
// the same files expanded by gemmi's operators.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "fourier_zerna_fixture.h"

namespace vzerna::vztest {
namespace {

TEST(FourCommand, FftMapOfTheFcalFileEqualsNumpySynthesis) {
  const TempDir* z = ZernaFiles::get();
  ASSERT_NE(z, nullptr);
  FourRun r(*z, "FOUR\nmol_02_STAT.FCAL\n\nN\nT\nF\nXP\n3\nfcal.xplor\nN\n");
  ASSERT_EQ(r.run.status, 0) << r.run.console;
  ASSERT_TRUE(r.dir.exists("fcal.xplor")) << r.run.console;
  const std::string out = run_python(std::string(kPy) + R"PY(
g, m = read_xplor('fcal.xplor')
n = m.shape
print('grid', g, n)
assert g[0] == n[0] and g[1] == 0 and g[2] == n[0] - 1, g
ref = synth(expand(fcal_coefs('mol_02_STAT.FCAL')), n)
d = np.abs(m - ref)
print('max', d.max(), 'mean', ref.mean() * V)
print('OK' if (d <= 1e-4 + 5.1e-5 * np.abs(ref)).all() else 'BAD')
)PY", r.dir.path());
  EXPECT_NE(out.find("OK"), std::string::npos) << out;
}

// The deformation map of the FDEF file: the spherical and multipolar parts
// with one sign, equal to the synthesis of FCAL minus the neutral spherical
// atoms (third FDEF pair).
TEST(FourCommand, FdefDeformationMapIsTotalMinusNeutralAtoms) {
  const TempDir* z = ZernaFiles::get();
  ASSERT_NE(z, nullptr);
  FourRun r(*z, "FOUR\nmol_02_STAT.FDEF\n\nDEN\nDEF\nT\nF\nXP\n3\ndef.xplor\nN\n");
  ASSERT_EQ(r.run.status, 0) << r.run.console;
  const std::string out = run_python(std::string(kPy) + R"PY(
g, m = read_xplor('def.xplor')
fd = {tuple(int(x) for x in w[:3]): [float(x) for x in w[4:10]] for w in rows('mol_02_STAT.FDEF')}
pol = lambda f, p: f * np.exp(1j * np.radians(p))
# The file's own spherical and multipolar columns, one sign.
own = synth(expand({h: pol(v[0], v[1]) + pol(v[2], v[3]) for h, v in fd.items() if h != (0, 0, 0) and v[0] + v[2] + v[4] >= 1e-4}), m.shape)
# The total of FCAL less the neutral spherical atoms.
tot = fcal_coefs('mol_02_STAT.FCAL')
dfm = synth(expand({h: tot[h] - pol(v[4], v[5]) for h, v in fd.items() if h in tot and h != (0, 0, 0)}), m.shape)
d = m - own
rms = np.sqrt(((m - dfm)**2).mean())
print('max', np.abs(d).max(), 'rms against FCAL - neutral', rms, 'map rms', np.sqrt((own**2).mean()))
print('OK' if (np.abs(d) <= 1e-4 + 5.1e-5 * np.abs(own)).all() and rms < 0.005 else 'BAD')
)PY", r.dir.path());
  EXPECT_NE(out.find("OK"), std::string::npos) << out;
}


// Direct summation on a whole-cell XPLOR box (CELL, dimension D): the Fo map
// of the FOUR file on the box's points.
TEST(FourCommand, DirectSummationBoxEqualsNumpySynthesis) {
  const TempDir* z = ZernaFiles::get();
  ASSERT_NE(z, nullptr);
  FourRun r(*z, "FOUR\nmol_02.FOUR\n\nN\nT\n1 0\nS\nXP\nCELL\nD\n20 24 20\nfo.xplor\nN\n");
  ASSERT_EQ(r.run.status, 0) << r.run.console;
  ASSERT_TRUE(r.dir.exists("fo.xplor")) << r.run.console;
  const std::string out = run_python(std::string(kPy) + R"PY(
g, m = read_xplor('fo.xplor')
assert (g[0], g[3], g[6]) == (20, 24, 20) and g[1] == 0 and g[2] == 19, g
coefs = {tuple(int(x) for x in w[:3]): float(w[4]) * np.exp(1j * np.radians(float(w[6]))) for w in rows('mol_02.FOUR')}
ref = synth(expand(coefs), m.shape)
d = np.abs(m - ref)
print('max', d.max(), 'F000/V', coefs[(0,0,0)].real / V, 'mean', m.mean())
print('OK' if (d <= 1e-4 + 5.1e-5 * np.abs(ref)).all() else 'BAD')
)PY", r.dir.path());
  EXPECT_NE(out.find("OK"), std::string::npos) << out;
}

// The FFT map as a Gaussian cube read by ase: the cell is n steps along each
// axis in the frame with a along x, the origin 0, the atoms where the model
// puts them, the values per cubic bohr.
TEST(FourCommand, FftCubeReadByAse) {
  const TempDir* z = ZernaFiles::get();
  ASSERT_NE(z, nullptr);
  FourRun r(*z, "FOUR\nmol_02_STAT.FCAL\n\nN\nT\nF\nCU\n3\nfcal.cube\nN\n");
  ASSERT_EQ(r.run.status, 0) << r.run.console;
  const std::string out = run_python(std::string(kPy) + R"PY(
from ase.io.cube import read_cube
d = read_cube(open('fcal.cube'))
data, atoms = d['data'], d['atoms']
n = data.shape
cell = atoms.cell.array
print('cell', np.round(np.diag(cell) * n / np.array(n), 4), 'origin', d['origin'])
ok = np.allclose(np.linalg.norm(cell, axis=1), [5.9279, 12.2597, 5.7939], atol=2e-4)
ok = ok and np.allclose(d['origin'], 0, atol=1e-6)
ref = synth(expand(fcal_coefs('mol_02_STAT.FCAL')), n) * 0.52917706**3
dv = (np.abs(data - ref) / (1e-5 + 5.1e-5 * np.abs(ref))).max()
par = [l.split() for l in open('mol_01.par') if l.startswith('ATOM ')]
frac = np.array([[float(x) for x in w[5:8]] for w in par])
sg = gemmi.SpaceGroup('P 21 21 21')
want = []
for f in frac:
    for op in sg.operations():
        p = np.array(op.apply_to_xyz(list(f))) % 1.0
        if not any(np.abs((p - w + 0.5) % 1.0 - 0.5).max() < 1e-6 for w in want): want.append(p)
want = np.array(want)
got = atoms.get_scaled_positions(wrap=False)
near = [np.min(np.linalg.norm(((want - g + 0.5) % 1.0 - 0.5) * [5.9279, 12.2597, 5.7939], axis=1)) for g in got]
print('atoms', len(got), 'of', len(want), 'worst', max(near), 'values', dv)
ok = ok and max(near) < 1e-4 and len(got) == len(want) and dv <= 1.0
print('OK' if ok else 'BAD')
)PY", r.dir.path());
  EXPECT_NE(out.find("OK"), std::string::npos) << out;
}

// Direct summation on a stack of planes through O1 (origin), C3 (x axis) and
// O2, written as one cube in the plane frame: O1 sits at minus the window's
// corner, and every value is the synthesis at its point of the plane frame.
TEST(FourCommand, DirectPlaneStackAsCube) {
  const TempDir* z = ZernaFiles::get();
  ASSERT_NE(z, nullptr);
  FourRun r(*z, "FOUR\nmol_02_STAT.FCAL\n\nN\nT\nS\nPL\nAUTO\nXY\nO1\n\nC3\n\nO2\n\n-2 3\n-2 3\nS\n-0.5 0.5\n0.25\nCU\nplanes.cube\n");
  ASSERT_EQ(r.run.status, 0) << r.run.console;
  ASSERT_TRUE(r.dir.exists("planes.cube")) << r.run.console;
  const std::string out = run_python(std::string(kPy) + R"PY(
L = open('planes.cube').read().split('\n')
b = 0.52917706
n = [int(L[3 + k].split()[0]) for k in range(3)]
step = [float(L[3 + k].split()[1 + k]) * b for k in range(3)]
na = int(L[2].split()[0])
atoms = np.array([[float(x) for x in L[6 + i].split()[2:5]] for i in range(na)]) * b
vals = np.array(' '.join(L[6 + na:]).split(), dtype=float).reshape(n) / b**3
cell = gemmi.UnitCell(5.9279, 12.2597, 5.7939, 90, 90, 90)
M = np.array(cell.orth.mat)
par = {l.split()[2]: np.array([float(x) for x in l.split()[5:8]]) for l in open('mol_01.par') if l.startswith('ATOM ')}
o1, c3, o2 = (M @ par[k] for k in ('O1', 'C3', 'O2'))
e1 = (c3 - o1) / np.linalg.norm(c3 - o1)
v = o2 - o1; v = v - (v @ e1) * e1; e2 = v / np.linalg.norm(v); e3 = np.cross(e1, e2)
corner = np.array([-2.0, -2.0, -0.5])
ok = n == [21, 21, 5] and np.allclose(step, 0.25, atol=1e-5)
ok = ok and np.min(np.linalg.norm(atoms - (-corner), axis=1)) < 1e-4
full = expand(fcal_coefs('mol_02_STAT.FCAL'))
H = np.array(list(full.keys()), dtype=float); F = np.array(list(full.values()))
Minv = np.linalg.inv(M)
worst = 0.0
for i in range(n[0]):
    pts = []
    for j in range(n[1]):
        for k in range(n[2]):
            X = corner + np.array([i, j, k]) * 0.25
            pts.append(Minv @ (o1 + X[0] * e1 + X[1] * e2 + X[2] * e3))
    pts = np.array(pts)
    rho = (np.exp(-2j * np.pi * (pts @ H.T)) @ F).real / V
    worst = max(worst, (np.abs(vals[i].ravel() - rho) / (1e-4 + 5.1e-5 * np.abs(rho))).max())
print('worst', worst)
print('OK' if ok and worst <= 1.0 else 'BAD')
)PY", r.dir.path());
  EXPECT_NE(out.find("OK"), std::string::npos) << out;
}

}  // namespace
}  // namespace vzerna::vztest

namespace vzerna::vztest {
namespace {

// Potential coefficients -(F1 + F2) / (4 pi s^2) with s from the cell, not
// the file's three-decimal column.
const char* kPotPy = R"PY(
fd = {tuple(int(x) for x in w[:3]): [float(x) for x in w[4:10]] for w in rows('mol_02_STAT.FDEF')}
pol = lambda f, p: f * np.exp(1j * np.radians(np.float32(p)))
abc = np.array([5.9279, 12.2597, 5.7939])
def s2(h): return ((np.array(h) / abc)**2).sum() / 4
pot = {h: -(pol(v[0], v[1]) + pol(v[2], v[3])) / (4 * np.pi * s2(h)) for h, v in fd.items() if h != (0, 0, 0) and v[0] + v[2] + v[4] >= 1e-4}
def check(m):
    ref = synth(expand(pot), m.shape)
    d = np.abs(m - ref)
    print('max', d.max(), 'extremes', ref.min(), ref.max())
    return (d <= 1e-5 + 2e-5 * np.abs(ref)).all()
)PY";

struct PotCase {
  const char* name;
  const char* commands;  // FOUR runs; the last map is pot.xplor
};

// A FOUR file that lists reflections with their Friedel mates, answered
// as merged: the hemisphere sum would count each such pair twice, and the
// run says how many; the file as written (no mates) and the same file
// answered F say nothing.
TEST(FourCommand, MergedAnswerOfAFileWithFriedelMatesIsTold) {
  const TempDir* z = ZernaFiles::get();
  ASSERT_NE(z, nullptr);
  const std::string four = z->slurp("mol_02.FOUR");
  std::istringstream in(four);
  std::string mates;
  int n = 0;
  for (std::string line; std::getline(in, line) && n < 12;) {
    std::istringstream w(line);
    int h = 0, k = 0, l = 0;
    if (line.empty() || line[0] == '!' || !(w >> h >> k >> l) || (h == 0 && k == 0 && l == 0)) continue;
    char idx[48];
    std::snprintf(idx, sizeof idx, "%3d %3d %3d", -h, -k, -l);
    mates += idx + line.substr(11) + "\n";
    ++n;
  }
  ASSERT_EQ(n, 12);
  const struct {
    const char* answer;
    bool with_mates;
    bool told;
  } cases[] = {{"T", true, true}, {"F", true, false}, {"T", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.answer) + (c.with_mates ? " with mates" : ""));
    FourRun r(*z, "");
    r.dir.write("mol_02.FOUR", c.with_mates ? four + mates : four);
    r.dir.write("four.inp", r.dir.file("mol_01.par") + "\nFOUR\nmol_02.FOUR\n\nN\n" + c.answer +
                                "\n1 0\nF\nXP\n3\nm.xplor\nN\nEND\n");
    const ExeRun e = run_vzerna(r.dir, r.dir.file("four.inp"), "", true);
    ASSERT_EQ(e.status, 0) << e.console;
    const std::string listing = r.dir.slurp("vzerna.out");
    EXPECT_EQ(listing.find(" WARNING: 12 reflections are listed with their Friedel mate") != std::string::npos, c.told)
        << listing;
  }
}

TEST(FourCommand, FdefPotentialMapEqualsNumpyWithSFromTheCell) {
  const TempDir* z = ZernaFiles::get();
  ASSERT_NE(z, nullptr);
  const std::string pot = "FOUR\nmol_02_STAT.FDEF\n\nPOT\nDEF\nT\nF\nXP\n3\npot.xplor\nN\n";
  for (const PotCase& c : {PotCase{"fresh", ""}, PotCase{"after a density map of the same file", "den"}}) {
    const std::string first = std::string(c.commands) == "den"
                                  ? "FOUR\nmol_02_STAT.FDEF\n\nDEN\nDEF\nT\nF\nXP\n3\nden.xplor\nN\n"
                                    "FOUR\nmol_02_STAT.FDEF\nPOT\nF\nXP\n3\npot.xplor\nN\n"
                                  : pot;
    FourRun r(*z, first);
    ASSERT_EQ(r.run.status, 0) << c.name << r.run.console;
    ASSERT_TRUE(r.dir.exists("pot.xplor")) << c.name << r.run.console;
    const std::string out = run_python(std::string(kPy) + kPotPy + R"PY(
g, m = read_xplor('pot.xplor')
print('OK' if check(m) else 'BAD')
)PY", r.dir.path());
    EXPECT_NE(out.find("OK"), std::string::npos) << c.name << "\n" << out;
  }
}

// A potential cube holds the XPLOR values per bohr (e/A -> e/bohr) and says
// so; the density cube keeps the density's unit.
TEST(FourCommand, FdefPotentialCubeIsInEPerBohr) {
  const TempDir* z = ZernaFiles::get();
  ASSERT_NE(z, nullptr);
  struct Case { const char* job; double power; const char* label; const char* xplor_label; };
  for (const Case& c : {Case{"POT", 1, "[values: electrostatic potential, e/bohr]", "Electrostatic Potential"},
                        Case{"DEN", 3, "[values: Fourier density, e/bohr^3]", "Fourier Density (e/A3)"}}) {
    const std::string job = c.job;
    FourRun r(*z, "FOUR\nmol_02_STAT.FDEF\n\n" + job + "\nDEF\nT\nF\nXP\n3\nm.xplor\nY\nCU\n3\nm.cube\nN\n");
    ASSERT_EQ(r.run.status, 0) << r.run.console;
    ASSERT_TRUE(r.dir.exists("m.cube") && r.dir.exists("m.xplor")) << r.run.console;
    const std::string cube = r.dir.slurp("m.cube"), xplor = r.dir.slurp("m.xplor");
    EXPECT_NE(cube.substr(0, cube.find('\n', cube.find('\n') + 1)).find(c.label), std::string::npos) << cube.substr(0, 400);
    EXPECT_NE(xplor.substr(0, 200).find(c.xplor_label), std::string::npos) << xplor.substr(0, 200);
    const std::string out = run_python(std::string(kPy) + "p = " + std::to_string(c.power) + R"PY(
from ase.io.cube import read_cube
data = read_cube(open('m.cube'))['data']
g, m = read_xplor('m.xplor')
d = np.abs(data - m * 0.52917706**p)
print('max', d.max())
print('OK' if (d <= 1e-5 + 2e-5 * np.abs(m)).all() else 'BAD')
)PY", r.dir.path());
    EXPECT_NE(out.find("OK"), std::string::npos) << c.job << "\n" << out;
  }
}

}  // namespace
}  // namespace vzerna::vztest
