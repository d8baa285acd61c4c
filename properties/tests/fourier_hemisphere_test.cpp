// Reflection lists that do not lie in one half of reciprocal space: files
// whose reflections have l < 0 (FDEF, FCF6 and FCF3 files of a monoclinic
// cell with beta far from 90 and of a hexagonal one), and Friedel pairs kept
// apart (merge status F) in a non-centrosymmetric group. VZerna run on each
// file with the direct summation on a whole-cell box and with the FFT; both
// maps compared with numpy sums over the sphere made by gemmi's operators.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

#include "vz_test_support.h"

namespace vzerna::vztest {
namespace {

// One atom per model: the maps need only the cell and the operators.
std::string one_atom_model(const std::string& cell, const std::string& symm) {
  return "CELL " + cell + " 0.71073\n" + symm + "KAPPA 1\n1 1\nATOMS 1\nATOM 1 C1 MOL 1 0.1 0.2 0.3 1.0 1 C\n" +
         "ZX 1 1 MON K1\nUISO 0.02\n4.0 0.0\n";
}

// Python side: the unique reflections of the group up to s = 0.45 written in
// the file's layout (every second one with l < 0, or k < 0 at l = 0, as the
// refinement program writes some), and the numpy synthesis of that list over
// the sphere: every line's equivalents by gemmi's operators and their mates.
const char* kPyCommon = R"PY(
import numpy as np, gemmi, sys, xplor_grid
hm, cellp, kind, step = sys.argv[1], [float(x) for x in sys.argv[2].split()], sys.argv[3], sys.argv[4]
sg = gemmi.SpaceGroup(hm); cell = gemmi.UnitCell(*cellp)
rng = np.random.default_rng(5)
hkls = [tuple(h) for h in gemmi.make_miller_array(cell, sg, 1 / (2 * 0.45)) if tuple(h) != (0, 0, 0)]
def minus(h): return tuple(-x for x in h)
def coef(kind, v):
    if kind == 'FDEF': return v[0] * np.exp(1j * np.radians(v[1])) + v[2] * np.exp(1j * np.radians(v[3]))
    if kind == 'FCF6': return np.sqrt(v[0]) * np.exp(1j * np.radians(v[3]))
    if kind == 'FCF3': return v[0] * np.exp(1j * np.angle(v[2] + 1j * v[3]))
def make():
    lines, coefs = [], {}
    for i, h in enumerate(hkls):
        # The file's phases are those of its own index: the mate's are minus.
        ph = rng.uniform(-180, 180)
        if i % 2: h, ph = minus(h), -ph
        s = 0.5 / cell.calculate_d(list(h))
        a, b = rng.uniform(0.5, 3.0), rng.uniform(0.1, 1.0)
        if kind == 'FDEF': v = [a, ph, b, ph + 40.0, 5.0, 0.0]; t = '%4d%4d%4d%6.3f' % (*h, s) + ''.join(' %8.4f %7.2f' % (v[k], v[k + 1]) for k in (0, 2, 4))
        if kind == 'FCF6': v = [a * a, 0.1, a, ph]; t = '%4d%4d%4d %11.5f %9.5f %9.5f %7.2f' % (*h, *v)
        if kind == 'FCF3': v = [a, 0.1, a * np.cos(np.radians(ph)), a * np.sin(np.radians(ph))]; t = '%4d%4d%4d %10.5f %9.5f %10.5f %10.5f' % (*h, *v)
        lines.append(t)
        coefs[h] = coef(kind, [float(x) for x in t.split()[(4 if kind == 'FDEF' else 3):]])
    open('refl.' + kind.lower(), 'w').write('\n'.join(lines) + '\n')
def sphere(coefs):
    full = {}
    for h, f in coefs.items():
        for op in sg.operations():
            hp = tuple(op.apply_to_hkl(list(h)))
            fp = f * np.exp(1j * op.phase_shift(list(h)))
            full.setdefault(hp, fp)
            full.setdefault(minus(hp), np.conj(fp))
    return full
def synth(full, n):
    A = np.zeros(n, dtype=complex)
    for h, f in full.items(): A[h[0] % n[0], h[1] % n[1], h[2] % n[2]] += f
    return np.fft.fftn(A).real / cell.volume
def read_coefs():
    out = {}
    for l in open('refl.' + kind.lower()):
        w = l.split(); h = tuple(int(x) for x in w[:3])
        out[h] = coef(kind, [float(x) for x in w[(4 if kind == 'FDEF' else 3):]])
    return out
if step == 'make':
    make()
else:
    worst = 0.0
    for name in ('direct.xplor', 'fft.xplor'):
        g, _, m = xplor_grid.read_xplor(name)
        ref = synth(sphere(read_coefs()), m.shape)
        d = np.abs(m - ref) / (1e-4 + 1e-4 * np.abs(ref))
        print(name, m.shape, 'worst', d.max(), 'rms', np.sqrt((ref**2).mean()))
        worst = max(worst, d.max())
    print('OK' if worst <= 1.0 else 'BAD')
)PY";

struct ListCase {
  const char* hm;
  const char* cell;
  std::string symm;
  const char* kind;
  const char* answers;  // after the file name and its kind, up to the summation kind
};

// A folder with the model, the tables and an initialisation file naming
// them.
void model_folder(const TempDir& dir, const std::string& model) {
  dir.write("m.par", model);
  dir.write("zerna.tab", slurp(data_file("zerna.tab")));
  dir.write("WAVEF", slurp(data_file("WAVEF")));
  dir.write("home/.config/zerna/zerna.ini", "FILE  TABL  " + dir.file("zerna.tab") + "\nFILE  WAVE  " + dir.file("WAVEF") + "\n");
}

std::string arg(const std::string& s) { return "'" + s + "'"; }

TEST(FourCommand, ReflectionsOutsideTheHalfCountOnce) {
  const std::string p21c = "SYMM 2 P CENTRO\n X, Y, Z\n -X, 1/2+Y, 1/2-Z\n";
  const std::string p63 = "SYMM 6 P\n X, Y, Z\n X-Y, X, 1/2+Z\n -Y, X-Y, Z\n -X, -Y, 1/2+Z\n Y-X, -X, Z\n Y, Y-X, 1/2+Z\n";
  for (const ListCase& c : {ListCase{"P 1 21/c 1", "6.2 7.1 8.3 90 118 90", p21c, "FDEF", "DEN\nDEF\nT\n"},
                            ListCase{"P 1 21/c 1", "6.2 7.1 8.3 90 118 90", p21c, "FCF6", "N\nT\n1 0\n"},
                            ListCase{"P 1 21/c 1", "6.2 7.1 8.3 90 118 90", p21c, "FCF3", "N\nT\n1 0\n"},
                            ListCase{"P 63", "7.5 7.5 6.0 90 90 120", p63, "FDEF", "DEN\nDEF\nT\n"}}) {
    SCOPED_TRACE(std::string(c.hm) + " " + c.kind);
    TempDir dir("vzerna_half_");
    model_folder(dir, one_atom_model(c.cell, c.symm));
    dir.write("ref_common.py", kPyCommon);
    const std::string kind = c.kind;
    std::string lower = kind;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const std::string py = "import os, sys; os.chdir(os.path.dirname(os.path.abspath(__file__))); sys.argv = ['x', " + arg(c.hm) + ", " + arg(c.cell) + ", " + arg(kind) + ", ";
    const std::string made = run_python(py + "'make']\nexec(open('ref_common.py').read())\n", dir.path());
    ASSERT_TRUE(dir.exists("refl." + lower)) << made;
    const std::string head = "m.par\nFOUR\nrefl." + lower + "\n" + kind + "\n" + c.answers;
    dir.write("direct.inp", head + "S\nXP\nCELL\nD\n9 10 11\ndirect.xplor\nN\nEND\n");
    dir.write("fft.inp", head + "F\nXP\n1\nfft.xplor\nN\nEND\n");
    for (const char* run : {"direct.inp", "fft.inp"}) {
      const ExeRun r = run_vzerna(dir, dir.file(run), "", true);
      ASSERT_EQ(r.status, 0) << r.console;
    }
    const std::string out = run_python(py + "'check']\nexec(open('ref_common.py').read())\n", dir.path());
    EXPECT_NE(out.find("OK"), std::string::npos) << out;
  }
}

// Merge status F in P 2_1 2_1 2_1: acentric reflections listed with and
// without their Friedel mates (their own amplitudes), centric ones once (their
// mate is an equivalent). The map sums every listed reflection's equivalents
// over the sphere once: a pair gives both members, a centric reflection its
// whole orbit, an acentric one alone only its half of the sphere.
TEST(FourCommand, FriedelPairsKeptApartCountOnceOverTheSphere) {
  TempDir dir("vzerna_friedel_");
  model_folder(dir, one_atom_model("5.1 6.3 7.4 90 90 90",
                                    "SYMM 4 P\n X, Y, Z\n 1/2-X, -Y, 1/2+Z\n 1/2+X, 1/2-Y, -Z\n -X, 1/2+Y, 1/2-Z\n"));
  const std::string made = run_python(R"PY(
import os; os.chdir(os.path.dirname(os.path.abspath(__file__)))
import numpy as np, gemmi
sg = gemmi.SpaceGroup('P 21 21 21'); cell = gemmi.UnitCell(5.1, 6.3, 7.4, 90, 90, 90)
rng = np.random.default_rng(9)
ops = sg.operations()
lines = ['  0   0   0 0.000   20.00000   20.00000    0.0']
for i, h in enumerate(gemmi.make_miller_array(cell, sg, 1 / (2 * 0.4))):
    h = tuple(int(x) for x in h)
    if h == (0, 0, 0): continue
    s = 0.5 / cell.calculate_d(list(h))
    centric = ops.is_reflection_centric(list(h))
    ph = rng.uniform(-180, 180) if not centric else 180.0 * rng.integers(2)
    a = rng.uniform(0.5, 3.0)
    lines.append('%3d %3d %3d %5.3f %10.5f %10.5f %6.1f' % (*h, s, a, a, ph))
    if not centric and i % 3:
        lines.append('%3d %3d %3d %5.3f %10.5f %10.5f %6.1f' % (*(-x for x in h), s, 1.1 * a, a, -ph))
open('pairs.four', 'w').write('\n'.join(lines) + '\n')
)PY", dir.path());
  ASSERT_TRUE(dir.exists("pairs.four")) << made;
  const std::string head = "m.par\nFOUR\npairs.four\nFOUR\nN\nF\n1 0\n";
  dir.write("direct.inp", head + "S\nXP\nCELL\nD\n9 10 11\ndirect.xplor\nN\nEND\n");
  dir.write("fft.inp", head + "F\nXP\n1\nfft.xplor\nN\nEND\n");
  for (const char* run : {"direct.inp", "fft.inp"}) {
    const ExeRun r = run_vzerna(dir, dir.file(run), "", true);
    ASSERT_EQ(r.status, 0) << r.console;
  }
  const std::string out = run_python(R"PY(
import os; os.chdir(os.path.dirname(os.path.abspath(__file__)))
import numpy as np, gemmi, xplor_grid
sg = gemmi.SpaceGroup('P 21 21 21'); V = gemmi.UnitCell(5.1, 6.3, 7.4, 90, 90, 90).volume
full = {}
for l in open('pairs.four'):
    w = l.split(); h = tuple(int(x) for x in w[:3])
    f = float(w[4]) * np.exp(1j * np.radians(float(w[6])))
    orbit = {}
    for op in sg.operations():
        orbit.setdefault(tuple(op.apply_to_hkl(list(h))), f * np.exp(1j * op.phase_shift(list(h))))
    for g, v in orbit.items(): full[g] = full.get(g, 0) + v
worst = 0.0
for name in ('direct.xplor', 'fft.xplor'):
    g, _, m = xplor_grid.read_xplor(name)
    A = np.zeros(m.shape, dtype=complex)
    for h, f in full.items(): A[h[0] % m.shape[0], h[1] % m.shape[1], h[2] % m.shape[2]] += f
    ref = np.fft.fftn(A).real / V
    d = np.abs(m - ref) / (1e-4 + 1e-4 * np.abs(ref))
    print(name, m.shape, 'worst', d.max(), 'mean', m.mean(), 20 / V)
    worst = max(worst, d.max())
print('OK' if worst <= 1.0 else 'BAD')
)PY", dir.path());
  EXPECT_NE(out.find("OK"), std::string::npos) << out;
}

// A P 1 21/c 1 folder: the one-atom model and a FOUR file of the unique
// reflections to s = 0.45 (phases 0 or 180) after the F(000) line of 40,
// as the refinement program writes it.
void p21c_folder(const TempDir& dir) {
  model_folder(dir, one_atom_model("6.2 7.1 8.3 90 118 90", "SYMM 2 P CENTRO\n X, Y, Z\n -X, 1/2+Y, 1/2-Z\n"));
  const std::string made = run_python(R"PY(
import os; os.chdir(os.path.dirname(os.path.abspath(__file__)))
import numpy as np, gemmi
sg = gemmi.SpaceGroup('P 1 21/c 1'); cell = gemmi.UnitCell(6.2, 7.1, 8.3, 90, 118, 90)
rng = np.random.default_rng(3)
lines = ['  0   0   0 0.000   40.00000   40.00000    0.0']
for h in gemmi.make_miller_array(cell, sg, 1 / (2 * 0.45)):
    h = tuple(int(x) for x in h)
    if h == (0, 0, 0): continue
    a = rng.uniform(0.5, 3.0)
    lines.append('%3d %3d %3d %5.3f %10.5f %10.5f %6.1f' % (*h, 0.5 / cell.calculate_d(list(h)), a, a, 180.0 * rng.integers(2)))
open('p21c.four', 'w').write('\n'.join(lines) + '\n')
)PY", dir.path());
  ASSERT_TRUE(dir.exists("p21c.four")) << made;
}

std::string map_values(const TempDir& dir, const std::string& name) {
  std::istringstream in(dir.slurp(name));
  std::string out;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("REMARK", 0) != 0) out += line + "\n";
  return out;
}

// Merge status F in a centrosymmetric group: every reflection is centric, so
// each one listed counts with its mate and the map is the merged one (it was
// half of it), with the warning on the console.
TEST(FourCommand, FriedelPairsKeptApartInACentrosymmetricGroupGiveTheMergedMap) {
  TempDir dir("vzerna_centro_");
  p21c_folder(dir);
  for (const char* route : {"S\nXP\nCELL\nD\n9 10 11\n", "F\nXP\n1\n"}) {
    SCOPED_TRACE(route);
    std::string maps[2];
    for (int k = 0; k < 2; ++k) {
      const std::string merge = k == 0 ? "T" : "F";
      dir.write("m.inp", "m.par\nFOUR\np21c.four\nFOUR\nN\n" + merge + "\n1 0\n" + route + merge + ".xplor\nN\nEND\n");
      const ExeRun r = run_vzerna(dir, dir.file("m.inp"), "", true);
      ASSERT_EQ(r.status, 0) << r.console;
      maps[k] = map_values(dir, merge + ".xplor");
      const bool warned = r.console.find("each reflection is counted with its mate") != std::string::npos;
      EXPECT_EQ(warned, merge == "F") << r.console;
    }
    EXPECT_EQ(maps[0], maps[1]);
  }
}

// F(000) in an Fo map: kept whenever the lower limit is at or below the
// smallest s of the file, and the range printed is the one used. The
// whole-cell FFT map's mean is F(000)/V with it and 0 without.
TEST(FourCommand, ResolutionRangeKeepsTheF000LineFromTheBottom) {
  TempDir dir("vzerna_f000_");
  p21c_folder(dir);
  struct Case {
    const char* answers;
    double smin, smax;  // the range the answers mean
  };
  for (const Case& c : {Case{"N\n", 0.0, 0.45}, Case{"Y\nS\n0.0 0.3\n", 0.0, 0.3}, Case{"Y\nR\n50 1.25\n", 0.0, 0.4},
                        Case{"Y\nS\n0.2 0.3\n", 0.2, 0.3}}) {
    SCOPED_TRACE(c.answers);
    dir.write("r.inp", std::string("m.par\nFOUR\np21c.four\nFOUR\n") + c.answers + "T\n1 0\nF\nXP\n1\nr.xplor\nN\nEND\n");
    fs::remove(dir.file("r.xplor"));
    const ExeRun r = run_vzerna(dir, dir.file("r.inp"), "", true);
    ASSERT_EQ(r.status, 0) << r.console;
    const size_t at = r.console.find("Number of Reflections with");
    ASSERT_NE(at, std::string::npos) << r.console;
    std::istringstream line(r.console.substr(at + 26, r.console.find('\n', at) - at - 26));
    double lo = -1;
    std::string le, sint, le2, hi, colon;
    int count = -1;
    line >> lo >> le >> sint >> le2 >> hi >> colon >> count;
    EXPECT_DOUBLE_EQ(lo, c.smin) << r.console;
    const std::string out = run_python("smin, smax, used = " + std::to_string(c.smin) + ", " + std::to_string(c.smax) +
                                           ", " + std::to_string(count) + R"PY(
import os; os.chdir(os.path.dirname(os.path.abspath(__file__)))
import numpy as np, gemmi, xplor_grid
V = gemmi.UnitCell(6.2, 7.1, 8.3, 90, 118, 90).volume
rows = [l.split() for l in open('p21c.four')]
n = sum(1 for w in rows if smin - 1e-6 <= float(w[3]) <= smax + 1e-6)
f000 = sum(float(w[4]) for w in rows if float(w[3]) == 0.0 and smin == 0.0)
m = xplor_grid.read_xplor('r.xplor')[2]
print('count', used, n, 'mean', m.mean(), f000 / V)
print('OK' if used == n and abs(m.mean() - f000 / V) < 1e-5 else 'BAD')
)PY", dir.path());
    EXPECT_NE(out.find("OK"), std::string::npos) << out;
  }
}

// The FFT's grid intervals: an answer whose grid the machine's memory
// cannot hold is refused as an invalid answer, never an internal error (nor
// an allocation some allocators end the run on).
TEST(FourCommand, FftIntervalsBeyondAnyGridAreRefused) {
  TempDir dir("vzerna_fftn_");
  p21c_folder(dir);
  struct Case {
    const char* n;
    const char* says;
  };
  for (const Case& c : {Case{"100000", "INVALID ANSWER \"100000\""}, Case{"2000000000", "INVALID ANSWER \"2000000000\""},
                        Case{"55501", "INVALID ANSWER \"55501\""}}) {
    SCOPED_TRACE(c.n);
    dir.write("n.inp", std::string("m.par\nFOUR\np21c.four\nFOUR\nN\nT\n1 0\nF\nXP\n") + c.n + "\nn.xplor\nN\nEND\n");
    const ExeRun r = run_vzerna(dir, dir.file("n.inp"), "", true);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.console.find(c.says), std::string::npos) << r.console;
    EXPECT_EQ(r.console.find("INTERNAL ERROR"), std::string::npos) << r.console;
  }
}

// The statistics of the listing against numpy's of the written grids, in
// one run: the FFT map and the direct summation on a box of dimension D
// cover the cell with n intervals, every point once, so that their mean is
// F(000)/V and their sum times V/n^3 is F(000); the box of dimension C ends
// on the far faces, where the trapezoidal rule of a closed box stays (its
// sum times V/(n-1)^3 is then F(000)). The cube of dimension D follows the
// C box, the D box the FFT map: no grid inherits the kind of the one before.
TEST(FourCommand, ListedStatisticsOfWholeCellMapsWeighEveryPointOnce) {
  TempDir dir("vzerna_fftstat_");
  p21c_folder(dir);
  const std::string again = "FOUR\np21c.four\nN\n1 0\n";  // the same file: kind and merge status kept
  dir.write("s.inp", "m.par\nFOUR\np21c.four\nFOUR\nN\nT\n1 0\nF\nXP\n1\nfft.xplor\nN\n" + again +
                         "S\nXP\nCELL\nD\n9 10 11\nd.xplor\nN\n" + again + "S\nXP\nCELL\nC\n9 10 11\nc.xplor\nN\n" +
                         again + "S\nCU\nCELL\nD\n9 10 11\nd.cube\nN\nEND\n");
  const ExeRun r = run_vzerna(dir, dir.file("s.inp"), "", true);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string out = run_python(R"PY(
import os, re; os.chdir(os.path.dirname(os.path.abspath(__file__)))
import numpy as np, gemmi, xplor_grid
V = gemmi.UnitCell(6.2, 7.1, 8.3, 90, 118, 90).volume
L = open('vzerna.out').read()
st = [[float(x) for x in b] for b in re.findall(r'mean=\s*(\S+)\s+summ=\s*(\S+)\s*\n\s*rms =\s*(\S+)\s+rmsd=\s*(\S+)', L)]
bad = []
def near(what, got, want, rel=1e-5):
    if abs(got - want) > rel * abs(want): bad.append((what, got, want))
if len(st) != 4: bad.append(('blocks', len(st)))
for (name, periodic), (mean, summ, rms, rmsd) in zip((('fft.xplor', 1), ('d.xplor', 1), ('c.xplor', 0)), st):
    m = xplor_grid.read_xplor(name)[2]
    n = np.array(m.shape)
    if periodic:
        w = np.ones(m.shape)
        cells = n.prod()
    else:
        e = [np.ones(k) for k in n]
        for x in e: x[0] = x[-1] = 0.5
        w = e[0][:, None, None] * e[1][None, :, None] * e[2][None, None, :]
        cells = (n - 1).prod()
    print(name, m.shape, 'mean', mean, 'summ', summ, 'numpy', (w * m).sum(), 'F000', summ * V / cells)
    near(name + ' summ', summ, (w * m).sum())
    near(name + ' mean', mean, (w * m).sum() / m.size)
    near(name + ' integral', summ * V / cells, 40.0)
    near(name + ' rms', rms, np.sqrt((m * m).mean()))
    if periodic:
        near(name + ' mean F000/V', mean, 40.0 / V)
        near(name + ' rmsd', rmsd, m.std())
if len(st) == 4:
    mean, summ = st[3][:2]
    print('d.cube mean', mean, 'summ', summ)
    near('cube mean F000/V', mean, 40.0 / V)
    near('cube integral', summ * V / 990, 40.0)
print('BAD', bad) if bad else print('OK')
)PY", dir.path());
  EXPECT_NE(out.find("OK"), std::string::npos) << out;
}

// An FFT grid answer of three digits or more is echoed whole (it was "**"),
// so that the listing and a recorded session hold the count used.
TEST(FourCommand, FftIntervalsOfThreeDigitsAreEchoedWhole) {
  TempDir dir("vzerna_fftecho_");
  p21c_folder(dir);
  // Below s = 0.05 the list keeps F(000) and one low reflection: a small grid
  // for any count.
  for (const char* n : {"100", "12345"}) {
    SCOPED_TRACE(n);
    dir.write("e.inp", std::string("m.par\nFOUR\np21c.four\nFOUR\nY\nS\n0.0 0.05\nT\n1 0\nF\nXP\n") + n +
                           "\ne.xplor\nN\nEND\n");
    const ExeRun r = run_vzerna(dir, dir.file("e.inp"), "", true);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string l = dir.slurp("vzerna.out");
    const size_t at = l.find("\nN = ");
    ASSERT_NE(at, std::string::npos) << l;
    const std::string echo = l.substr(at + 5, l.find('\n', at + 1) - at - 5);
    std::istringstream in(echo);
    std::string word, rest;
    in >> word >> rest;
    EXPECT_EQ(word, n) << echo;
    EXPECT_TRUE(rest.empty()) << echo;
    // The count used: h runs to 1 along a only.
    EXPECT_NE(r.console.find(" Number of grid points  : " + std::to_string(2 * std::stoi(n) + 2) + " 2 2\n"),
              std::string::npos)
        << r.console;
  }
}

}  // namespace
}  // namespace vzerna::vztest
