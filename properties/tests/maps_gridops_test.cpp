// GRID STAT, FFT, FOUR, MASK and the plane-grid operations as a user drives
// them from a command file, checked against numpy (and gemmi for the
// reciprocal metric) on the same files.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "Lib/fortran_io.h"

#include "properties/maps/grid_ops.h"
#include "properties/maps/plane_ops.h"
#include "vz_test_support.h"

namespace vzerna::vztest {
namespace {

// Writers and readers of XPLOR and plane grid files for the reference side.
const char* kPyGrids = R"(
import numpy as np, os, re, sys, xplor_grid
def write_xplor(name, z, cell, first=(0, 0, 0), per_cell=None):
    nx, ny, nz = z.shape
    g = per_cell or (nx, ny, nz)
    L = ['', '       2', 'REMARK a', 'REMARK b',
         ''.join('%8d' % v for v in [g[0], first[0], first[0] + nx - 1, g[1], first[1], first[1] + ny - 1,
                                     g[2], first[2], first[2] + nz - 1]),
         ''.join('%12.5E' % v for v in cell), 'ZYX']
    for k in range(nz):
        L.append('%8d' % k); s = z[:, :, k].T.ravel()
        L += [''.join('%12.5E' % v for v in s[i:i+6]) for i in range(0, len(s), 6)]
    L += ['   -9999', '']
    open(name, 'w').write('\n'.join(L) + '\n')
def read_xplor(name):
    g, _, m = xplor_grid.read_xplor(name)
    return g, m
def write_plane(name, title, z, atoms=()):
    nx, ny = z.shape
    L = [title, '%5d%10.4f%10.4f%10.4f' % (len(atoms), 4.0, 3.0, 0.0)]
    L += [' %-5s%9.4f%10.4f%10.4f' % a for a in atoms]
    L.append('%5d%5d%5d' % (nx, ny, 1))
    for j in range(ny):
        r = z[:, j]; L += [''.join('%14.6E' % v for v in r[i:i+5]) for i in range(0, nx, 5)]
    open(name, 'w').write('\n'.join(L) + '\n')
def read_plane(name):
    L = open(name).read().split('\n'); nat = int(L[1][:5]); nx, ny, nz = map(int, L[2+nat].split())
    v = np.array([float(x) for l in L[3+nat:] for x in l.split()])
    return L[0], v[:nx*ny].reshape(ny, nx).T
)";

// Keeps the working directory apart from the home directory, so the settings can't mix with the
// maps. One object can serve several runs: its files stay, while ops.inp is written anew by each
// run.
struct OpsDir {
  TempDir dir, home;
  explicit OpsDir(const std::string& par = kPeptide) { dir.write("m.par", par); }
  InProcessRun run(const std::string& commands) {
    // The guard is a local of this method, so it is still alive while the program runs in the
    // return statement and is released only after the result is made.
    HomeGuard h(home.path());
    h.write_ini("");
    dir.write("ops.inp", "m.par\n" + commands + "END\n");
    return run_in_process({dir.file("ops.inp")}, "");
  }
  std::string py(const std::string& body) {
    // The helpers are put in front of the script and the directory is changed before the body
    // starts, so bodies use bare file names. The steps of a test pass data on through files, not
    // through Python variables.
    return run_python(std::string(kPyGrids) + "os.chdir('" + dir.str() + "')\n" + body, dir.path());
  }
};

// Three STAT dialogues in one run: two maps, the same two under a mask, and a constant map alone.
// The Python side computes the same statistics from the files the program read.
TEST(GridStat, TwoXplorMapsWithAndWithoutMaskAsNumpy) {
  OpsDir d;
  // The values are multiples of 1/8 and 1/16 and small enough that five decimals of mantissa hold
  // them exactly, so the program and numpy start from equal numbers. The constant map c, 0.375
  // everywhere, is there for the case without spread.
  ASSERT_NE(d.py("rng = np.random.default_rng(5)\n"
                 "a = rng.integers(-40, 60, size=(6, 5, 4)) / 8.0\nb = a * 0.5 + rng.integers(-8, 8, size=a.shape) / 16.0\n"
                 "m = (rng.random(a.shape) > 0.4).astype(float)\nc = np.full(a.shape, 0.375)\n"
                 "cell = [6, 7, 8, 90, 90, 90]\n"
                 "for n, z in (('a', a), ('b', b), ('m', m), ('c', c)): write_xplor(n + '.xplor', z, cell)\n"
                 "print('made')\n")
                .find("made"),
            std::string::npos);
  // The second dialogue answers Y and names the mask, then gives a width for each of its two
  // histograms. The third leaves the second map's name empty, which selects the mode for a single
  // map.
  const InProcessRun r = d.run("GRID\nXP\nSTAT\na.xplor\nb.xplor\nN\n0.5\n"
                               "GRID\nXP\nSTAT\na.xplor\nb.xplor\nY\nm.xplor\n0.5\n0.5\n"
                               "GRID\nXP\nSTAT\nc.xplor\n\nN\n\n");
  ASSERT_EQ(r.status, 0) << r.console;
  // The statistics are printed on the console while the integral goes to the listing. Saving the
  // console beside vzerna.out lets one script read both.
  d.dir.write("console.txt", r.console);
  // Index 0 of a repeated line belongs to the run without mask and index 1 to the masked one. The
  // integral is the sum times the volume per point, 336 / 120 = 2.8 A^3. Three histograms are
  // expected: a twice, then a * m, in which the masked points are zeros and still counted, so each
  // table must add up to all 120 points. The last section, for the flat map, must have an rmsd of
  // exactly 0, no second map and no table.
  const std::string out = d.py(
      "C = open('console.txt').read(); O = open('vzerna.out').read()\n"
      "_, a = read_xplor('a.xplor'); _, b = read_xplor('b.xplor'); _, m = read_xplor('m.xplor')\n"
      "def nums(text, key):\n"
      "    return [[float(x) for x in l.split('=')[-1].split()] for l in text.split('\\n') if l.startswith(key)]\n"
      "bad = []\n"
      "def near(what, got, want, tol=2e-6):\n"
      "    if not np.allclose(got, want, atol=tol, rtol=0): bad.append((what, got, want))\n"
      "def summary(x): return [x.mean(), np.sqrt((x*x).mean()), x.std()]\n"
      "near('map1', nums(C, ' map #1: mean rms rmsd')[0], summary(a))\n"
      "near('map2', nums(C, ' map #2: mean rms rmsd')[0], summary(b))\n"
      "near('minmax', nums(C, ' map #1: min & max')[0], [a.min(), a.max()])\n"
      "r = np.corrcoef(a.ravel(), b.ravel())[0, 1]\n"
      "near('corr', nums(C, ' correlation coef (grid1,grid2)')[0], [r], 2e-7)\n"
      "near('drms', nums(C, ' rms(grid1-grid2) =')[0], [np.sqrt(((a-b)**2).mean())], 1e-5)\n"
      "ev = 6*7*8/(6*5*4)\n"
      "near('integral', [float(l.split(':')[-1]) for l in O.split('\\n') if 'simple integration of map1' in l][0], [a.sum()*ev], 2e-6)\n"
      "sel = m != 0\n"
      "near('masked', nums(C, ' map #1: mean rms rmsd')[1], summary(a[sel]))\n"
      "near('corr mask', nums(C, ' correlation coef (grid1,grid2)')[1], [np.corrcoef(a[sel], b[sel])[0, 1]], 2e-7)\n"
      "pos = [float(x) for x in C.split('number of >0 positive values')[1].split()[:1]]\n"
      "near('positives', pos, [(a > 0).sum()])\n"
      "# Histograms: the counts over the printed edges, every value counted once.\n"
      "tables = re.findall(r'Intervals      Number    HISTOGRAM \\n((?: \\[.*\\n)+)', C)\n"
      "for t, x in zip(tables[:3], [a, a, a * m]):\n"
      "    rows = [(float(l[2:12]), float(l[12:22]), int(l[24:30])) for l in t.strip('\\n').split('\\n')]\n"
      "    edges = [e[0] for e in rows] + [rows[-1][1]]\n"
      "    want = np.histogram(x.ravel(), bins=edges)[0]\n"
      "    if list(want) != [e[2] for e in rows] or sum(want) != x.size: bad.append(('histogram', rows, list(want)))\n"
      "if len(tables) != 3: bad.append(('tables', len(tables)))\n"
      "flat = C[C.rindex(' statistics for grid #1 '):]\n"
      "v = nums(flat, ' map #1: mean rms rmsd')[0]\n"
      "if v[2] != 0.0 or abs(v[0] - 0.375) > 1e-7: bad.append(('flat', v))\n"
      "if ' map #2' in flat or 'Intervals' in flat: bad.append('flat single-map mode')\n"
      "print('BAD', bad) if bad else print('OK')\n");
  EXPECT_NE(out.find("OK"), std::string::npos) << out << r.console;
}

// A fine grid puts more than a million points into one interval: the
// count keeps its digits.
TEST(GridStat, HistogramCountsOfAMillionPointsKeepTheirDigits) {
  // The map has 102 x 100 x 100 = 1020000 points, seven of them 1.0 and the rest 0. With a width
  // of 0.5 the first interval must therefore count 1019993 and the last 7.
  OpsDir d;
  ASSERT_NE(d.py("a = np.zeros((102, 100, 100))\na[0, 0, :7] = 1.0\n"
                 "write_xplor('a.xplor', a, [10, 10, 10, 90, 90, 90])\nprint('made')\n")
                .find("made"),
            std::string::npos);
  const InProcessRun r = d.run("GRID\nXP\nSTAT\na.xplor\n\nN\n0.5\n");
  ASSERT_EQ(r.status, 0) << r.console;
  d.dir.write("console.txt", r.console);
  // The count is taken as the word after the second bracket, not from fixed columns as in the test
  // above: seven digits don't fit the six columns read there.
  const std::string out = d.py(
      "C = open('console.txt').read()\n"
      "t = re.findall(r'Intervals      Number    HISTOGRAM \\n((?: \\[.*\\n)+)', C)[0]\n"
      "counts = [int(l.split('[')[2].split()[0]) for l in t.strip('\\n').split('\\n')]\n"
      "print('OK' if counts[0] == 102 * 100 * 100 - 7 and counts[-1] == 7 and sum(counts) == 1020000 else 'BAD %r' % counts)\n");
  EXPECT_NE(out.find("OK"), std::string::npos) << out << r.console;
}

// Two runs share one directory: the first checks the unit of the integral, the second that a mask
// of 5 x 6 x 6 points is refused for a map of 5 x 6 x 7.
TEST(GridStat, CubeIntegralIsInBohrAndMaskCountsMustConform) {
  OpsDir d;
  ASSERT_NE(d.py("from ase import Atoms\nfrom ase.io.cube import write_cube\n"
                 "at = Atoms('O', positions=[[1.0, 1.0, 1.0]], cell=[4.0, 5.0, 6.0], pbc=True)\n"
                 "x = np.random.default_rng(2).random((5, 6, 7))\n"
                 "write_cube(open('a.cube', 'w'), at, data=x)\nwrite_cube(open('m.cube', 'w'), at, data=np.ones((5, 6, 6)))\n"
                 "np.save('x.npy', x)\nprint('made')\n")
                .find("made"),
            std::string::npos);
  InProcessRun r = d.run("GRID\nCU\nSTAT\na.cube\n\nN\n0\n");
  ASSERT_EQ(r.status, 0) << r.console;
  // The cell is 4 x 5 x 6 = 120 A^3 over 210 points, about 0.571 A^3 per voxel. Dividing by the
  // cube of 0.52917706 turns that into bohr^3, the unit the printed integral must have. The
  // tolerance is relative, with a small absolute part for the printed decimals.
  const std::string out = d.py(
      "from ase.io.cube import read_cube\nc = read_cube(open('a.cube'))\nx = c['data']\n"
      "# ase spans the cell with n points: one voxel is the cell over n^3.\n"
      "vox = abs(np.linalg.det(np.array(c['atoms'].cell))) / x.size\n"
      "O = open('vzerna.out').read()\n"
      "got = [float(l.split(':')[-1]) for l in O.split('\\n') if 'simple integration of map1' in l][0]\n"
      "want = x.sum() * vox / 0.52917706**3\n"
      "print('OK' if abs(got - want) < 1e-5 * abs(want) + 1e-5 else 'BAD %r %r' % (got, want))\n");
  EXPECT_NE(out.find("OK"), std::string::npos) << out;
  // Here r is used again for a run that answers Y and names m.cube. The dialogue ends there
  // because the dimensions are compared before anything further is asked.
  r = d.run("GRID\nCU\nSTAT\na.cube\n\nY\nm.cube\n");
  EXPECT_NE(r.console.find("The 2 map dimensions do not conform"), std::string::npos) << r.console;
}

// A cube of n^3 points from `origin` by `step` (A, along x, y, z), 0.1
// everywhere but 5.0 at the point `top` (0-based indices).
std::string peak_cube(const Vec3& origin, const Vec3& step, int n, const std::array<int, 3>& top) {
  // Callers give angstroms, whereas the cube file holds bohr, so origin and steps are divided by
  // this length on writing.
  const double b = 0.52917706;
  std::ostringstream t;
  t << "peak\ncube\n    1" << fio::fmt("(3F12.6)", {origin[0] / b, origin[1] / b, origin[2] / b}) << "\n";
  // Line k of the three step lines has its length in column k and zeros elsewhere, which makes the
  // axes orthogonal and parallel to x, y and z.
  for (size_t k = 0; k < 3; ++k)
    t << "    " << n << fio::fmt("(3F12.6)", {k == 0 ? step[0] / b : 0.0, k == 1 ? step[1] / b : 0.0, k == 2 ? step[2] / b : 0.0})
      << "\n";
  t << "    8    8.000000    0.000000    0.000000    0.000000\n";
  // Cube order: x is the outer loop, z the innermost, with a line break after each run along z.
  // Swapping the loops would move the peak to another position, and the expected coordinates would
  // no longer hold.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      for (int k = 0; k < n; ++k) t << (std::array<int, 3>{i, j, k} == top ? " 5.0" : " 0.1");
      t << "\n";
    }
  return t.str();
}

// The extreme of a cube is placed in the model's cell (10 x 11 x 12 A): a
// box from -3 A, and a cube spanning the cell with n intervals per edge;
// without a parameter file there is no cell to place it in. The listing
// gives the cell the cube's points span, n - 1 steps an edge, as that.
TEST(GridStat, CubeExtremesInFractionsOfTheModelCell) {
  // A case gives the cube and the place where its maximum must be reported, in fractions of the 10
  // x 11 x 12 A model cell and not of the box.
  struct Case {
    Vec3 origin, step;
    int n;
    std::array<int, 3> top;
    Vec3 want;
  };
  // First case: -3 + 0.5 * (2, 8, 4) = (-2, 1, -1) A, divided by the edges (-0.2, 1/11, -1/12);
  // negative fractions stay negative. Second case: steps of 1.25, 1.375 and 1.5 A put (4, 0, 2) at
  // (5, 0, 3) A, hence (0.5, 0, 0.25).
  const Case cases[] = {{{-3, -3, -3}, {0.5, 0.5, 0.5}, 9, {2, 8, 4}, {-0.2, 1.0 / 11, -1.0 / 12}},
                        {{0, 0, 0}, {10.0 / 8, 11.0 / 8, 12.0 / 8}, 8, {4, 0, 2}, {0.5, 0.0, 0.25}}};
  const std::regex max_at(R"( max at:\s+(\S+)\s+(\S+)\s+(\S+) \(fractional coordinates\))");
  for (const Case& c : cases) {
    OpsDir d;
    d.dir.write("p.cube", peak_cube(c.origin, c.step, c.n, c.top));
    const InProcessRun r = d.run("GRID\nCU\nSTAT\np.cube\n\nN\n0\n");
    ASSERT_EQ(r.status, 0) << r.console;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.console, m, max_at)) << r.console;
    // The tolerance is a little over half a unit of the fourth decimal, so 1/11 printed as 0.0909
    // passes.
    for (size_t a = 0; a < 3; ++a) EXPECT_NEAR(std::stod(m[a + 1].str()), c.want[a], 6e-5) << m[0];
    const std::string listing = d.dir.slurp("vzerna.out");
    const std::regex span(R"( Cell spanned by grid =\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\n)");
    ASSERT_TRUE(std::regex_search(listing, m, span)) << listing;
    // Groups 1 to 3 are edges and 4 to 6 angles. The first cube spans 8 * 0.5 = 4 A; the second 7
    // * 1.25 = 8.75 A along x, not the 10 A of the model cell.
    for (size_t a = 0; a < 3; ++a) {
      EXPECT_NEAR(std::stod(m[a + 1].str()), (c.n - 1) * c.step[a], 1e-3) << m[0];
      EXPECT_NEAR(std::stod(m[a + 4].str()), 90.0, 1e-3) << m[0];
    }
  }
  // The same cube as in the first case, now without a model. The command file starts with an empty
  // line where the parameter file would be named, so OpsDir::run, which writes m.par there, can't
  // be used and the home is set up by hand.
  OpsDir d;
  d.dir.write("p.cube", peak_cube({-3, -3, -3}, {0.5, 0.5, 0.5}, 9, {2, 8, 4}));
  d.dir.write("ops.inp", "\nGRID\nCU\nSTAT\np.cube\n\nN\n0\nEND\n");
  HomeGuard h(d.home.path());
  h.write_ini("");
  const InProcessRun r = run_in_process({d.dir.file("ops.inp")}, "");
  ASSERT_EQ(r.status, 0) << r.console;
  // The search includes the parentheses, so the notice about having no fractional coordinates
  // doesn't match it. What remains is the orthogonal position (-2, 1, -1) A worked out above.
  EXPECT_EQ(r.console.find("(fractional coordinates)"), std::string::npos) << r.console;
  EXPECT_NE(r.console.find(" max at: no crystal cell (no parameter file): no fractional coordinates"), std::string::npos)
      << r.console;
  EXPECT_NE(r.console.find(" max at:  -2.0000   1.0000  -1.0000 (orthogonal coor.)"), std::string::npos) << r.console;
}

// Unequal oblique angles and three different grid sizes, two even and one odd, would show up
// swapped axes, a wrong reciprocal metric or a wrong range of indices.
TEST(GridFourier, FftFourAndResolutionOnATriclinicCell) {
  std::string par = kPeptide;
  // The 34 characters replaced are exactly the length of the CELL text searched for. Should
  // kPeptide's cell line change, find returns npos and replace throws, so the test can't go on
  // quietly with the old cell.
  par.replace(par.find("CELL 10.0 11.0 12.0 90.0 90.0 90.0"), 34, "CELL 7.0 8.0 9.0 80.0 95.0 105.0");
  OpsDir d(par);
  ASSERT_NE(d.py("z = np.random.default_rng(9).integers(-30, 90, size=(8, 9, 10)) / 4.0\n"
                 "write_xplor('u.xplor', z, [7, 8, 9, 80, 95, 105])\nprint('made')\n")
                .find("made"),
            std::string::npos);
  // FFT takes a resolution of 1.2 A, FOUR three index ranges. Two of these are chosen to test the
  // bounds: "2 -1" is given backwards and must still mean -1 to 2, and "-2 0" has a negative
  // start.
  const InProcessRun r = d.run("GRID\nXP\nFFT\nu.xplor\nf.hkl\n1.2\nFP\n"
                               "GRID\nXP\nFOUR\nu.xplor\nf4.hkl\n2 -1\n0 1\n-2 0\n");
  ASSERT_EQ(r.status, 0) << r.console;
  // numpy's inverse transform has the positive exponent and the factor 1/N, so times the cell
  // volume it gives F(hkl) directly. A negative index is found modulo the grid size: h = -1 is
  // element 7 of 8. The expected set runs from -4 to 3, -4 to 4 and -5 to 4, cut at
  // sin(theta)/lambda below 0.5 / 1.2 = 0.4167; missing and surplus reflections both fail. FOUR
  // must write 4 * 2 * 3 = 24 rows.
  const std::string out = d.py(
      "import gemmi\n_, z = read_xplor('u.xplor')\nN = z.size\n"
      "uc = gemmi.UnitCell(7, 8, 9, 80, 95, 105)\n"
      "F = uc.volume * np.fft.ifftn(z)\n"
      "rows = [l for l in open('f.hkl') if not l.startswith('!')]\n"
      "bad = []\ngot = {}\n"
      "for l in rows:\n"
      "    h, k, m = int(l[0:5]), int(l[5:10]), int(l[10:15])\n"
      "    s, A, B = float(l[15:23]), float(l[23:35]), float(l[35:47])\n"
      "    got[(h, k, m)] = (A, B)\n"
      "    f = F[h % 8, k % 9, m % 10]\n"
      "    st = 0.5 * np.sqrt(uc.calculate_1_d2([h, k, m]))\n"
      "    tol = 2e-5 + 1e-7 * abs(f)\n"
      "    if abs(A - f.real) > tol or abs(B - f.imag) > tol or abs(s - st) > 0.0051: bad.append((h, k, m, A, B, f, s, st))\n"
      "want = set()\n"
      "for i in range(8):\n"
      "  for j in range(9):\n"
      "    for q in range(10):\n"
      "      h, k, m = (i if i < 4 else i - 8), (j if j <= 4 else j - 9), (q if q < 5 else q - 10)\n"
      "      st = 0.5 * np.sqrt(uc.calculate_1_d2([h, k, m]))\n"
      "      if st * 1.2 < 0.5 - 1e-9: want.add((h, k, m))\n"
      "if set(got) != want: bad.append(('set', len(got), len(want)))\n"
      "four = [l for l in open('f4.hkl') if not l.startswith('!')]\n"
      "if len(four) != 4 * 2 * 3: bad.append(('four count', len(four)))\n"
      "for l in four:\n"
      "    h, k, m = int(l[0:4]), int(l[4:9]), int(l[9:14])\n"
      "    f = F[h % 8, k % 9, m % 10]\n"
      "    if abs(float(l[21:36]) - f.real) > 2e-4 or abs(float(l[36:51]) - f.imag) > 2e-4: bad.append(('four', l, f))\n"
      "print('BAD', bad[:5]) if bad else print('OK')\n");
  EXPECT_NE(out.find("OK"), std::string::npos) << out << r.console;
}

// A centrosymmetric P2_1/c density on the cell of the model, written over one
// cell period (8 10 12 points), closed by its repeated first planes (9 11 13)
// and as a part of the cell.
const char* kPyCellMaps = R"(
ops = [(1, 1, 1, 0, 0, 0), (-1, 1, -1, 0, .5, .5), (-1, -1, -1, 0, 0, 0), (1, -1, 1, 0, .5, .5)]
n = (8, 10, 12)
x, y, z = np.meshgrid(*[np.arange(m) / m for m in n], indexing='ij')
rho = np.zeros(n)
for a in ((0.13, 0.21, 0.34, 3.0), (0.41, 0.07, 0.18, 2.0)):
    for sx, sy, sz, tx, ty, tz in ops:
        p = (sx * a[0] + tx, sy * a[1] + ty, sz * a[2] + tz)
        d = [(c - q + 0.5) % 1.0 - 0.5 for c, q in zip((x, y, z), p)]
        rho += a[3] * np.exp(-((10 * d[0]) ** 2 + (11 * d[1]) ** 2 + (12 * d[2]) ** 2) / 1.5)
cell = [10, 11, 12, 90, 90, 90]
write_xplor('p.xplor', rho, cell)
write_xplor('c.xplor', np.pad(rho, ((0, 1), (0, 1), (0, 1)), mode='wrap'), cell, per_cell=n)
write_xplor('part.xplor', rho[:, :6, :], cell, per_cell=n)
print('made')
)";

// p.xplor holds one period of 8 x 10 x 12 points, c.xplor the same density with the first planes
// repeated, 9 x 11 x 13. Both must give the same structure factors, which needs the repeated
// planes left out of the sum.
TEST(GridFourier, AGridClosingTheCellGivesThePeriodicStructureFactors) {
  OpsDir d;
  ASSERT_NE(d.py(kPyCellMaps).find("made"), std::string::npos);
  // The same requests go to both grids, for FFT and for FOUR, so that the output files can be
  // compared row by row.
  const InProcessRun r = d.run("GRID\nXP\nFFT\np.xplor\nfp.hkl\n1.2\nFP\nGRID\nXP\nFFT\nc.xplor\nfc.hkl\n1.2\nFP\n"
                               "GRID\nXP\nFOUR\np.xplor\nf4p.hkl\n0 2\n0 1\n0 3\nGRID\nXP\nFOUR\nc.xplor\nf4c.hkl\n0 2\n0 1\n0 3\n");
  ASSERT_EQ(r.status, 0) << r.console;
  // In both kinds of file columns 4 and 5 of a split row, counted from 0, are the real and
  // imaginary parts. Besides agreeing with each other, (0 0 1), (0 0 3) and (0 1 0) must vanish,
  // as the glide plane and the screw axis demand. Planes counted twice would break that
  // cancellation.
  const std::string out = d.py(
      "def rows(name, cols):\n"
      "    return {tuple(int(v) for v in l.split()[:3]): [float(l.split()[c]) for c in cols] for l in open(name) if not l.startswith('!')}\n"
      "bad = []\n"
      "for p, c, cols in (('fp.hkl', 'fc.hkl', (4, 5)), ('f4p.hkl', 'f4c.hkl', (4, 5))):\n"
      "    P, C = rows(p, cols), rows(c, cols)\n"
      "    if set(P) != set(C) or (0, 0, 0) not in P: bad.append((p, len(P), len(C)))\n"
      "    for h in P:\n"
      "        if h in C and any(abs(u - v) > 1e-4 * abs(u) + 2e-5 for u, v in zip(P[h], C[h])): bad.append((c, h, P[h], C[h]))\n"
      "    if max(abs(v) for v in C[(0, 0, 1)] + C[(0, 0, 3)] + C[(0, 1, 0)]) > 1e-4: bad.append((c, 'forbidden', C[(0, 0, 1)]))\n"
      "print('BAD', bad[:5]) if bad else print('OK')\n");
  EXPECT_NE(out.find("OK"), std::string::npos) << out << r.console;
  // Listing and console are joined because the test asks just that the notice appears, not where.
  const std::string listing = d.dir.slurp("vzerna.out") + r.console;
  EXPECT_NE(listing.find("grid closes the cell along c: 13 points, the last plane repeats the first"), std::string::npos)
      << listing;
}

// part.xplor has 6 of the 10 planes along b. Neither transform can treat that as one period, so
// both must stop with an error that names the two sets of dimensions.
TEST(GridFourier, APartOfTheCellIsRefused) {
  for (const char* cmd : {"GRID\nXP\nFFT\npart.xplor\nf.hkl\n1.2\nFP\n", "GRID\nXP\nFOUR\npart.xplor\nf.hkl\n0 1\n0 1\n0 1\n"}) {
    OpsDir d;
    ASSERT_NE(d.py(kPyCellMaps).find("made"), std::string::npos);
    const InProcessRun r = d.run(cmd);
    // The exit status is checked as well as the text: a command file run must be seen to fail by
    // whatever started it.
    EXPECT_NE(r.status, 0) << cmd;
    for (const char* want : {"### ERROR", "the transform needs a grid of one whole cell period",
                             "points per cell 8 10 12   points in the file 8 6 12"})
      EXPECT_NE(r.console.find(want), std::string::npos) << cmd << want << r.console;
  }
}

// MASK must list the points where the mask isn't zero, with their position, value and indices, in
// the order in which numpy walks through the array.
TEST(GridMask, PointsUnderTheMaskAndTheirPositions) {
  OpsDir d;
  // Selected mask points are -1.0, the others a zero, so a program testing for values above zero
  // would select nothing and fail here.
  ASSERT_NE(d.py("from ase import Atoms\nfrom ase.io.cube import write_cube\n"
                 "at = Atoms('NO', positions=[[1.0, 1.0, 1.0], [2.0, 1.5, 1.0]], cell=[4.0, 5.0, 6.0], pbc=True)\n"
                 "rng = np.random.default_rng(4)\nx = rng.random((4, 5, 6))\nm = (rng.random((4, 5, 6)) > 0.7) * -1.0\n"
                 "write_cube(open('v.cube', 'w'), at, data=x)\nwrite_cube(open('m.cube', 'w'), at, data=m)\nprint('made')\n")
                .find("made"),
            std::string::npos);
  const InProcessRun r = d.run("GRID\nCU\nMASK\nv.cube\nm.cube\npoints.txt\n");
  ASSERT_EQ(r.status, 0) << r.console;
  // In OPEP.potgrid columns 0 to 2 are the position, 3 the map value and 4 to 6 the indices
  // counted from 1, hence the - 1 before comparing. A position is the origin plus the indices
  // times the cell vectors divided by the number of points. Since argwhere runs with z fastest,
  // the order of the rows is tested too.
  const std::string out = d.py(
      "from ase.io.cube import read_cube\nc = read_cube(open('v.cube'))\nx = c['data']\n"
      "m = read_cube(open('m.cube'))['data']\n"
      "P = np.loadtxt('OPEP.potgrid')\nsel = np.argwhere(m != 0)\n"
      "ok = P.shape[0] == len(sel) and np.array_equal(P[:, 4:7].astype(int) - 1, sel)\n"
      "step = np.array(c['atoms'].cell) / np.array(x.shape)[:, None]\n"
      "pos = c['origin'] + sel @ step\n"
      "ok = ok and np.abs(P[:, :3] - pos).max() < 1e-5 and np.abs(P[:, 3] - x[m != 0]).max() < 1e-5\n"
      "L = open('points.txt').read().split('\\n')\n"
      "ok = ok and L[0].endswith('! atomic positions: X         Y           Z') and L[2] == '  0.0 ' and L[3] == '  0.0 '\n"
      "print('OK' if ok else 'BAD', P.shape, len(sel))\n");
  EXPECT_NE(out.find("OK"), std::string::npos) << out << r.console;
}

// DIFF, SCAL, DIVI and STAT on plane grids in one run, with a check that titles and atom labels
// are carried over as well as the numbers.
TEST(GridPlanes, ArithmeticTitlesAndStatistics) {
  OpsDir d;
  // The single zero in b leads DIVI into a division by zero. The label C(12 has an unclosed
  // parenthesis and must pass through the files as it is.
  ASSERT_NE(d.py("rng = np.random.default_rng(3)\na = rng.normal(size=(7, 6)); b = rng.normal(size=(7, 6)); b[2, 3] = 0.0\n"
                 "atoms = [('C(12', 0.25, 0.5, 0.0), ('O1', 0.75, 0.5, 0.1)]\n"
                 "write_plane('a.pl', 'first map ! comment', a, atoms); write_plane('b.pl', 'second', b, atoms)\n"
                 "print('made')\n")
                .find("made"),
            std::string::npos);
  const InProcessRun r = d.run("GRID\nPL\nDIFF\na.pl\nb.pl\nd.pl\nd.ps\nN\nGRID\nPL\nSCAL\na.pl\n2.5\ns.pl\ns.ps\nN\n"
                               "GRID\nPL\nDIVI\na.pl\nb.pl\nq.pl\nq.ps\nN\nGRID\nPL\nSTAT\na.pl\na.pl\n");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find("Warning: division by 0!"), std::string::npos);
  // Every plane grid written is plotted, as the plane maps are.
  for (const char* ps : {"d.ps", "s.ps", "q.ps"}) EXPECT_TRUE(d.dir.exists(ps)) << ps;
  // Where |b| is below 1e-12 the expected quotient divides by 1e-12, so that point becomes huge
  // but finite. The new title is built from the file names and the operation, with the factor to
  // two decimals, not from the titles inside the files. A map correlated with itself must give
  // 1.00000.
  const std::string out = d.py(
      "a = read_plane('a.pl')[1]; b = read_plane('b.pl')[1]; bf = np.where(np.abs(b) < 1e-12, 1e-12, b)\n"
      "ok = True\n"
      "for n, want, title in (('d.pl', a - b, 'a.pl - b.pl'), ('s.pl', 2.5 * a, 'a.pl * 2.50'), ('q.pl', a / bf, 'a.pl / b.pl')):\n"
      "    t, v = read_plane(n)\n"
      "    ok = ok and t == title and np.allclose(v, want, rtol=1e-5, atol=1e-5)\n"
      "    L = open(n).read().split('\\n'); ok = ok and L[2].split()[0] == 'C(12'\n"
      "O = open('vzerna.out').read()\n"
      "ok = ok and 'correlation map1*map2 =         1.00000' in O\n"
      "print('OK' if ok else 'BAD')\n");
  EXPECT_NE(out.find("OK"), std::string::npos) << out << r.console;
}

// Format and operation are valid words by themselves or in other pairs, as PL with DIFF is; it is
// the pair that must be refused.
TEST(GridCommand, FormatsAndOperationsWithoutAMeaningAreRefused) {
  for (const char* cmd : {"GRID\nPS\nDIFF\n", "GRID\nPL\nABS\n", "GRID\nPL\nFFT\n"}) {
    OpsDir d;
    const InProcessRun r = d.run(cmd);
    // The refusal must come before the dialogue gets as far as its output, so the absence of that
    // marker is checked too.
    EXPECT_NE(r.console.find("### ERROR"), std::string::npos) << cmd << r.console;
    EXPECT_EQ(r.console.find("-->Output"), std::string::npos) << cmd << r.console;
  }
}

// The routines no command reaches, and the edges of the summaries.
TEST(GridRoutines, RoughnessHistogramEdgesAndPlaneMapStacks) {
  // A map that doesn't vary has roughness exactly 0. The map of zeros is listed separately because
  // a measure normalised by the map's own size would be 0 / 0 there, and a NaN fails the
  // comparison.
  EXPECT_DOUBLE_EQ(variation_f1({1.0, -1.0}, 2, 1, 1), std::sqrt(4.0 / 6.0));
  EXPECT_DOUBLE_EQ(variation_f1(std::vector<double>(8, 3.0), 2, 2, 2), 0.0);
  EXPECT_DOUBLE_EQ(variation_f1(std::vector<double>(8, 0.0), 2, 2, 2), 0.0);
  EXPECT_DOUBLE_EQ(variation_f2({0.0, 1.0, 0.0}, 3, 1, 1), std::sqrt(4.0 / 3.0));
  // 0.1 has no exact binary form, so a variance taken as a difference of rounded sums may end
  // slightly off zero or even below it, where the root is NaN. The result must be 0 without
  // tolerance.
  const MaskSummary flat = statistic_mask(3, 1, 1, {0.1, 0.1, 0.1}, {1.0, 1.0, 1.0});
  EXPECT_EQ(flat.rmsd, 0.0);
  // A mask that selects nothing gives a count of 1, not 0, and leaves vmin at 99999.0. Code
  // reading the summary can't take a count of 1 as proof that a point was selected.
  const MaskSummary none = statistic_mask(2, 1, 1, {1.0, 2.0}, {0.0, 0.0});
  EXPECT_EQ(none.count, 1);
  EXPECT_EQ(none.vmin, 99999.0);

  // A positive map far from zero: every value lies in a printed interval.
  Session s;
  // The answer is the interval width. The intervals are centred on multiples of it, so 10.2 falls
  // into 9.75 to 10.25 and 12.0 into 11.75 to 12.25, one value in each.
  s.feed("0.5\n");
  histogram(s.st(), 4, 1, 1, {10.2, 10.9, 11.3, 12.0});
  const std::string c = s.console();
  EXPECT_NE(c.find(" [   9.75000  10.25000 [     1"), std::string::npos) << c;
  EXPECT_NE(c.find(" [  11.75000  12.25000 [     1"), std::string::npos) << c;

  // Plane-map stacks: written, read back, combined plane by plane.
  Session p;
  MapPlans m;
  m.grdfil = p.dir().file("one.pm");
  // The atom count and the three dimensions have to be set before create_map_plans, and the label,
  // position and values after it, when the arrays exist.
  m.nbatomgr = 1;
  m.nx = 3;
  m.ny = 2;
  m.nz = 2;
  create_map_plans(p.st(), m);
  m.title = "stack";
  m.labat[0] = "O1   ";
  m.atomxyz = {0.5, 0.25, 0.0};
  // Twelve different values from -1.0 to 4.5, so a plane or row put in the wrong place shows up in
  // the comparison.
  for (size_t i = 0; i < m.grdval.size(); ++i) m.grdval[i] = 0.5 * static_cast<double>(i) - 1.0;
  write_map_plans(p.st(), m);
  // two.pm is twice one.pm, and subtracting one.pm must give the first stack back: a check of the
  // arithmetic and of two rounds of writing and reading.
  grid_manip_planes(p.st(), "SCAL", m.grdfil, "", p.dir().file("two.pm"), 2.0);
  grid_manip_planes(p.st(), "DIFF", p.dir().file("two.pm"), m.grdfil, p.dir().file("three.pm"), 1.0);
  MapPlans back;
  back.grdfil = p.dir().file("three.pm");
  // Reading takes three steps in this order: the dimensions come from the file, the arrays are
  // made for them, then the values are read. back starts with nothing but its file name.
  get_dimap_plans(p.st(), back);
  create_map_plans(p.st(), back);
  read_map_plans(p.st(), back);
  ASSERT_EQ(back.grdval.size(), 12u);
  for (size_t i = 0; i < 12; ++i) EXPECT_NEAR(back.grdval[i], m.grdval[i], 1e-6);
  // Both operands were given with their full path, yet the title holds just the file names.
  EXPECT_EQ(back.title, "two.pm - one.pm");
  EXPECT_EQ(back.labat[0], "O1   ");
  // fatal returns the text of the error that ends the lambda. The second stack is a copy of m cut
  // to one plane, 3 * 2 * 1 = 6 values, so NX and NY agree and the complaint must be about NZ.
  const std::string err = p.fatal([&] {
    MapPlans small = m;
    small.grdfil = p.dir().file("small.pm");
    small.nz = 1;
    small.grdval.resize(6);
    write_map_plans(p.st(), small);
    grid_manip_planes(p.st(), "PLUS", m.grdfil, small.grdfil, p.dir().file("x.pm"), 1.0);
  });
  EXPECT_NE(err.find("NZ  dimensions do not conform"), std::string::npos) << err;
}

// A cube in an oblique frame (steps in bohr, a along x, b in the xy plane)
// holding one value everywhere: SCAL keeps its Cartesian origin, and the
// STAT integral, wider than its field, is written whole.
TEST(GridCommand, ObliqueCubeKeepsItsOriginAndWideIntegralsAreWritten) {
  OpsDir d;
  // Step vectors in bohr, one per row. The matrix is lower triangular, so the voxel volume is the
  // product of its diagonal, 0.5 * 0.45 * 0.4 = 0.09 bohr^3.
  const double rows[3][3] = {{0.5, 0.0, 0.0}, {0.1, 0.45, 0.0}, {-0.05, 0.08, 0.4}};
  std::ostringstream t;
  t << "oblique\ncube\n    1   20.000000   20.000000   20.000000\n";
  for (const auto& r : rows) t << "    6" << fio::fmt("(3F12.6)", {r[0], r[1], r[2]}) << "\n";
  t << "    8    8.000000   21.000000   21.000000   21.000000\n";
  // 36 lines of six values make the 6 x 6 x 6 = 216 points the header promises.
  for (int i = 0; i < 36; ++i) t << " -0.50000E+04 -0.50000E+04 -0.50000E+04 -0.50000E+04 -0.50000E+04 -0.50000E+04\n";
  d.dir.write("o.cube", t.str());
  // The factor is 1, so SCAL has no reason to change anything, and a shifted origin can come only
  // from converting the frame on reading or writing.
  InProcessRun r = d.run("GRID\nCU\nSCAL\no.cube\n1\ns.cube\nGRID\nCU\nSTAT\no.cube\n\nN\n0\n");
  ASSERT_EQ(r.status, 0) << r.console;
  std::istringstream out(d.dir.slurp("s.cube"));
  std::string l;
  // Two title lines are skipped; the third line holds the atom count and then the origin, which
  // must still be 20 bohr on each axis.
  std::getline(out, l);
  std::getline(out, l);
  int n = 0;
  double o[3] = {};
  out >> n >> o[0] >> o[1] >> o[2];
  for (double x : o) EXPECT_NEAR(x, 20.0, 1e-5);
  // 216 points of -5000 per bohr^3, each cell det(rows) bohr^3.
  const double det = 0.5 * 0.45 * 0.4;
  const std::string listing = d.dir.slurp("vzerna.out");
  const size_t at = listing.find("simple integration of map1");
  ASSERT_NE(at, std::string::npos) << listing;
  const std::string line = listing.substr(at, listing.find('\n', at) - at);
  // Fortran fills a field with asterisks when a number is too wide for it, so none may appear on
  // this line. The value expected is -5000 * 216 * 0.09 = -97200.
  EXPECT_EQ(line.find('*'), std::string::npos) << line;
  EXPECT_NEAR(std::stod(line.substr(line.find(':') + 1)), -5000.0 * 216 * det, 1e-3) << line;
}

}  // namespace
}  // namespace vzerna::vztest
