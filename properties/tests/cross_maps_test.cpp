// Plane maps, masks and grid statistics of the refined L-alanine model of
// examples/first-run, each command in a fresh run of the built VZerna:
// every plane map ends in a plot that ghostscript renders with the levels
// its own grid calls for (numpy on the written grid file) and that equals
// the PLOT of the same file in another fresh run, but for the extremes'
// positions, which a map's plot gives from the plane's origin and the file's
// plot from its first point; GRID MASK lists the
// nuclear potential at positions and in units where numpy's sum Z/r puts
// it, for XPLOR and cube grids; GRID STAT places the extremes where numpy's
// argmax does; a Laplacian plot through nuclei prints its extremes, its
// whole title and labels whose glyph boxes (measured by ghostscript) cover
// no other label and no mark.
#include <regex>

#include "cross_fixture.h"
#include "fourier_zerna_fixture.h"

namespace vzerna::vztest {
namespace {

bool have_gs() { return std::system("gs --version > /dev/null 2>&1") == 0; }

// A plane through C3 (origin), O1 and O2, 5 x 5 A in steps of 0.1 A.
const char* kPlane = "PL\n55501\nXY\nC3\n\nO1\n\nO2\n\n-2 3\n-2 3\n1\n0\n0.1\n";

struct MapDir {
  TempDir dir{"vzerna_maps_"};
  explicit MapDir(const std::string& model = refined_alanine(), const std::string& name = "alanine_02.par")
      : model_(name) {
    dir.write(name, model);
    dir.write("home/.config/zerna/zerna.ini", ini_with_tables());
  }
  // One fresh program per call.
  ExeRun run(const std::string& tag, const std::string& commands) {
    dir.write(tag + ".inp", model_ + "\n" + commands + "END\n");
    return run_vzerna(dir, tag + ".inp", "", true);
  }
  InProcessRun run_here(const std::string& tag, const std::string& commands) {
    HomeGuard h(dir.path() / "home");
    dir.write(tag + ".inp", model_ + "\n" + commands + "END\n");
    return run_in_process({dir.file(tag + ".inp")}, "");
  }
  std::string py(const std::string& body) const {
    return run_python("import numpy as np, os, re, subprocess\nos.chdir('" + dir.str() + "')\n" + body, dir.path());
  }

 private:
  std::string model_;
};

// Plane grids, listed levels, rendering. The levels that the automatic
// contouring gives a map of the kind and the range numpy finds in the file
// (increment 0.05): positive, negative and zero groups, as listed.
const char* kPlots = R"PY(
from PIL import Image
def read_plane(name):
    L = open(name).read().split('\n')
    nat = int(L[1].split()[0]); nx, ny = [int(x) for x in L[2 + nat].split()[:2]]
    v = []; i = 3 + nat
    while len(v) < nx * ny: v += [float(x) for x in L[i].split()]; i += 1
    return L[0], np.array(v[:nx * ny])
def expected(kind, lo, hi):
    if kind == 'L':
        lap = [m * 10.0 ** n for n in range(-1, 6) for m in (2, 4, 8)]
        return [lap, [-x for x in lap], [0.0]]
    if kind == 'G':
        return [[0.05 * i for i in range(4)], [0.25 + 0.05 * i for i in range(20)], [0.0]]
    if kind == 'M':
        return [[0.05 * i for i in range(1, 22)], [-0.05 * i for i in range(1, 22)], [0.0]]
    top = 0.4 if kind == 'V' else min(2.5, hi)
    npos = min(int(abs(top / 0.05)), 90); nneg = min(int(abs(max(lo, -0.9) / -0.05)), 90)
    return [[0.05 * i for i in range(1, npos + 1)], [-0.05 * i for i in range(1, nneg + 1)], [0.0]]
def listed(out):
    L = open(out).read().split('\n'); groups = []
    for i, l in enumerate(L):
        # The colour word of a group (the line may follow a question's prompt).
        if re.search(r'  (blue |red  |yello)$', l):
            g = []; j = i + 1
            while j < len(L):
                try: row = [float(t) for t in L[j].split()]
                except ValueError: break
                if not row: break
                g += row; j += 1
            groups.append(g)
    return groups
def colours(ps):
    r = subprocess.run(['gs', '-dSAFER', '-dBATCH', '-dNOPAUSE', '-sDEVICE=png16m', '-r72', '-sOutputFile=' + ps + '.png', ps],
                       capture_output=True, text=True)
    bad = r.returncode != 0 or 'Error' in r.stdout + r.stderr
    img = np.asarray(Image.open(ps + '.png').convert('RGB')).astype(int)
    # The frame: 16 cm from 2 cm + 18 pt, 72/2.52 pt per cm; rows from the top.
    s = 72 / 2.52; x0 = int(18 + 2 * s) + 3; x1 = int(18 + 18 * s) - 3
    H = img.shape[0]; y0 = H - x1; y1 = H - x0
    box = img[y0:y1, x0:x1]
    have = {n: bool(((box[:, :, 0] == c[0]) & (box[:, :, 1] == c[1]) & (box[:, :, 2] == c[2])).any())
            for n, c in (('blue', (0, 0, 255)), ('red', (255, 0, 0)), ('yellow', (153, 153, 0)))}
    return bad, have
def extremes(ps):
    # The positions of the extremes in the header.
    at = [re.match(r'^\((?:at|  )\s*(\S+)\s+(\S+)\) show$', l) for l in open(ps).read().split('\n')]
    return [(float(m.group(1)), float(m.group(2))) for m in at if m]
def drawing(ps):
    # The page without its date, time and file name, nor the reflections of
    # a Fourier map (known to the run that computed it, not to the file),
    # nor the positions of the extremes (compared on their own).
    keep = []
    for l in open(ps).read().split('\n'):
        if re.match(r'^\((?:at|  )\s*(\S+)\s+(\S+)\) show$', l):
            keep.append('(at) show')
            continue
        if l.startswith('%%Title:') or l.startswith('%%CreationDate:') or l.startswith('%%BoundingBox:'): continue
        if re.match(r'^\(\d{4} / \d\d / \d\d\) show$', l) or re.match(r'^\(\d\d : \d\d\) show$', l) or \
           l.startswith('(# reflections') or '<d<' in l:
            del keep[-4:]
            continue
        keep.append(l)
    return keep
def check(tag, kind, x0, y0):
    title, v = read_plane(tag + '.grd')
    lo, hi = v.min(), v.max()
    want = expected(kind, lo, hi); got = listed(tag + '.out')
    ok = len(got) == 3 and all(len(g) == len(w) and np.allclose(g, w, rtol=1e-3, atol=6e-4) for g, w in zip(got, want))
    bad, have = colours(tag + '.ps')
    pens = ('red', 'blue', 'yellow') if kind == 'G' else ('blue', 'red', 'yellow')
    inside = [any(lo < x < hi for x in w) for w in want]
    ink = all(have[p] for p, i in zip(pens, inside) if i)
    # The plot of a map gives the extremes in the plane's frame (from its
    # origin atom); the file alone, from its first point (x0, y0).
    a, b = extremes(tag + '.ps'), extremes(tag + '_plot.ps')
    shifted = len(a) == len(b) > 0 and all(abs(p[0] - q[0] - x0) < 1e-3 and abs(p[1] - q[1] - y0) < 1e-3 for p, q in zip(a, b))
    same = drawing(tag + '.ps') == drawing(tag + '_plot.ps') and shifted
    print('OK' if ok and not bad and ink and same else 'BAD', tag, kind, 'range', lo, hi, 'levels', ok,
          [len(g) for g in got], [len(w) for w in want], 'render', not bad, have, inside, 'replot', same)
)PY";

struct PlaneCase {
  const char* tag;
  const char* kind;  // the level rules the map follows: D, G, L, V, M or blank
  std::string commands;
  bool map = true;   // a computed map (Xmin = Ymin = -2), not GRID arithmetic
};

// Each map in a fresh program, its listing kept, then its file plotted by
// PLOT in another fresh program.
void check_plane_maps(MapDir& d, const std::vector<PlaneCase>& cases) {
  if (!have_gs()) GTEST_SKIP() << "ghostscript not installed";
  std::string calls;
  for (const PlaneCase& c : cases) {
    const std::string t = c.tag;
    const ExeRun r = d.run(t, c.commands + t + ".grd\n" + t + ".ps\nN\n");
    ASSERT_EQ(r.status, 0) << t << r.console;
    ASSERT_TRUE(d.dir.exists(t + ".ps")) << t << r.console;
    d.dir.write(t + ".out", d.dir.slurp("vzerna.out"));
    const InProcessRun p = d.run_here(t + "_plot", "PLOT\n" + t + ".grd\n" + t + "_plot.ps\nN\n");
    ASSERT_EQ(p.status, 0) << t << p.console;
    calls += "check('" + t + "', '" + c.kind + (c.map ? "', -2, -2)\n" : "', 0, 0)\n");
  }
  const std::string out = d.py(std::string(kPlots) + calls);
  EXPECT_EQ(count_of(out, "OK "), static_cast<int>(cases.size())) << out;
}

TEST(PlaneMaps, DensityMapsAndTheirDifferencePlotAsTheirFiles) {
  MapDir d;
  const std::string p = kPlane;
  check_plane_maps(d, {{"stat", "D", "STAT\nDEF\n" + p},
                       {"mapr", "D", "MAPR\nSTAT\nTOT\n" + p.substr(3)},
                       {"diff", "", "GRID\nPL\nDIFF\nmapr.grd\nstat.grd\n", false}});
}

// A map of the total density's derivatives on the plane, no critical
// points searched (kind 0): the map alone.
std::string derivative_map(const char* command) { return std::string(command) + "\nTOT\n" + kPlane + "cp.dat\n0\n"; }

TEST(PlaneMaps, GradientsAndLaplaciansPlotAsTheirFiles) {
  MapDir d;
  check_plane_maps(d, {{"grad", "G", derivative_map("GRAD\nSTAT")},
                       {"gran", "G", derivative_map("GRAN\nELEC")},
                       {"lapl", "L", derivative_map("LAPL")},
                       {"lapf", "L", derivative_map("LAPF")}});
  // The potential's gradient is in 10 e/A^2, the density's in 10 e/A^4.
  EXPECT_NE(d.dir.slurp("gran.grd").find("Gradient Norm of Electrostatic Potential 10e/A2"), std::string::npos);
  EXPECT_NE(d.dir.slurp("gran.ps").find("(10e/A2) show"), std::string::npos);
  EXPECT_NE(d.dir.slurp("grad.ps").find("(10e/A4) show"), std::string::npos);
}

TEST(PlaneMaps, HessianEigenvaluesAndNciPlotAsTheirFiles) {
  MapDir d;
  check_plane_maps(d, {{"lmin", "L", derivative_map("LMIN")},
                       {"lmed", "L", derivative_map("LMED")},
                       {"lmax", "L", derivative_map("LMAX")},
                       {"nci", "L", derivative_map("NCI")}});
}

TEST(PlaneMaps, PotentialAndVanDerWaalsMapsPlotAsTheirFiles) {
  MapDir d;
  const std::string p = kPlane;
  check_plane_maps(d, {{"elec", "V", "ELEC\nTOT\n" + p},
                       {"mapre", "V", "MAPR\nELEC\nTOT\n" + p.substr(3)},
                       {"svdw", "", "SVDW\n" + p + "D\n0 0\n"},
                       {"mask", "M", "MASK\n" + p + "D\n0 1\n"}});
}

// The reflection files of the refinement program: the Fourier map and the
// crystal potential of the same plane.
TEST(PlaneMaps, FourierAndCrystalPotentialPlanesPlotAsTheirFiles) {
  const TempDir* z = ZernaFiles::get();
  ASSERT_NE(z, nullptr);
  MapDir d(z->slurp("mol_01.par"), "mol_01.par");
  for (const char* f : {"mol_02_STAT.FCAL", "mol_02_STAT.FDEF"}) d.dir.write(f, z->slurp(f));
  const std::string plane = std::string(kPlane).substr(9);  // after the symmetry answer
  check_plane_maps(d, {{"four", "D", "FOUR\nmol_02_STAT.FCAL\n\nN\nT\nS\nPL\nAUTO\n" + plane},
                       {"cry", "V", "ELEC\nCRY\nPL\nmol_02_STAT.FDEF\n\nDEF\nT\nS\n" + plane}});
}

// The nuclear potential (sum of Z/r) of the molecule on an XPLOR box and on
// a cube, the points where a van der Waals band of the same box is set.
const char* kMaskCheck = R"PY(
import gemmi
def points(name):
    L = open(name).read().split('\n'); z = L.index('  0.0 ') + 2
    rows = [l for l in L[z:] if l.strip()]
    P = np.array([[float(l[11 * i:11 * i + 11]) for i in range(3)] + [float(l[33:48]), float(l[48:63])] +
                  [int(l[63 + 4 * i:67 + 4 * i]) for i in range(3)] for l in rows])
    return L, P
def sum_z_over_r(p, atoms):
    return sum(Z / np.linalg.norm(p - a, axis=1) for Z, a in atoms)
b = 0.52917706
par = [l.split() for l in open('alanine_02.par') if l.startswith('ATOM ')]
cell = gemmi.UnitCell(*[float(x) for x in [l for l in open('alanine_02.par') if l.startswith('CELL')][0].split()[1:7]])
Zof = {'O': 8, 'N': 7, 'C': 6, 'H': 1}
xp_atoms = [(Zof[w[10][0]], np.array(cell.orthogonalize(gemmi.Fractional(*map(float, w[5:8]))).tolist())) for w in par]
bad = []
# XPLOR: the band grid says where, the positions are (first + i - 1) / NA of the cell.
L = open('band.xplor').read().split('\n'); zi = L.index('ZYX')
g = [int(L[zi - 2][8 * i:8 * i + 8]) for i in range(9)]
n = (g[2] - g[1] + 1, g[5] - g[4] + 1, g[8] - g[7] + 1)
vals = []; i = zi + 1
for k in range(n[2]):
    i += 1; sec = []
    while len(sec) < n[0] * n[1]: sec += [float(L[i][c:c + 12]) for c in range(0, len(L[i]), 12)]; i += 1
    vals.append(np.array(sec).reshape(n[1], n[0]).T)
band = np.stack(vals, axis=2)
_, P = points('xp.txt')
idx = P[:, 5:8].astype(int) - 1
if sorted(map(tuple, idx)) != sorted(map(tuple, np.argwhere(band != 0))): bad.append('xp points')
frac = (idx + np.array([g[1], g[4], g[7]])) / np.array([g[0], g[3], g[6]])
# The positions of the file's own cell (five digits), the potential of the model's atoms.
fcell = gemmi.UnitCell(*[float(L[zi - 1][12 * i:12 * i + 12]) for i in range(6)])
pos = np.array([fcell.orthogonalize(gemmi.Fractional(*f)).tolist() for f in frac])
if np.abs(P[:, :3] - pos).max() > 2e-6: bad.append(('xp positions', np.abs(P[:, :3] - pos).max()))
V = sum_z_over_r(P[:, :3], xp_atoms)
if np.abs(P[:, 3] / V - 1).max() > 2e-4: bad.append(('xp e/Ang', np.abs(P[:, 3] / V - 1).max()))
if np.abs(P[:, 4] / (V * b) - 1).max() > 2e-4: bad.append(('xp Hartree/e', np.abs(P[:, 4] / (V * b) - 1).max()))
O = np.loadtxt('xp.opep')
if np.abs(O[:, 3] / V - 1).max() > 2e-4: bad.append('xp bare list')
# Cube: positions from the cube's own origin and steps, atoms in its frame.
C = open('nuc.cube').read().split('\n')
na = int(C[2].split()[0]); org = np.array(C[2].split()[1:4], dtype=float) * b
steps = np.array([C[3 + k].split()[1:4] for k in range(3)], dtype=float) * b
cu_atoms = [(int(C[6 + a].split()[0]), np.array(C[6 + a].split()[2:5], dtype=float) * b) for a in range(na)]
Lm, P = points('cu.txt')
atom_block = np.array([[float(x) for x in Lm[a].split()[:3]] for a in range(na)])
if np.abs(atom_block - np.array([a for _, a in cu_atoms])).max() > 2e-6: bad.append('cu atom block')
idx = P[:, 5:8].astype(int) - 1
pos = org + idx @ steps
if np.abs(P[:, :3] - pos).max() > 2e-6: bad.append(('cu positions', np.abs(P[:, :3] - pos).max()))
V = sum_z_over_r(P[:, :3], cu_atoms)
if np.abs(P[:, 3] / V - 1).max() > 2e-4: bad.append(('cu e/Ang', np.abs(P[:, 3] / V - 1).max()))
if np.abs(P[:, 4] / (V * b) - 1).max() > 2e-4: bad.append(('cu Hartree/e', np.abs(P[:, 4] / (V * b) - 1).max()))
head = [l for l in Lm if l.endswith('IX  IY  IZ')][0]
if not head.endswith('! X        Y        Z       e/Ang       Hartree/e     IX  IY  IZ'): bad.append(head)
O = np.loadtxt('OPEP.potgrid')
if np.abs(O[:, 3] / (V * b) - 1).max() > 2e-4: bad.append('cu bare list: the cube values')
print('points', len(P), 'BAD', bad) if bad or len(P) < 50 else print('OK', len(P))
)PY";

const char* kXpBox = "XP\n55501\nY\n\nO\n\n12 12 12\n\n";
const char* kCuBox = "CU\n55501\nY\n1.0\nA\n\nX\n\n\n12 10 14\n";

TEST(GridMaskAlanine, NuclearPotentialWhereAndInTheUnitsNumpyFinds) {
  MapDir d;
  const std::string xp = kXpBox, cu = kCuBox;
  ASSERT_EQ(d.run("e1", "ELEC\nNUC\n" + xp + "nuc.xplor\n").status, 0);
  ASSERT_EQ(d.run("m1", "SVDW\n" + xp + "D\n0 1\nband.xplor\n").status, 0);
  InProcessRun r = d.run_here("g1", "GRID\nXP\nMASK\nnuc.xplor\nband.xplor\nxp.txt\n");
  ASSERT_EQ(r.status, 0) << r.console;
  d.dir.write("xp.opep", d.dir.slurp("OPEP.potgrid"));
  ASSERT_EQ(d.run("e2", "ELEC\nNUC\n" + cu + "nuc.cube\n").status, 0);
  ASSERT_EQ(d.run("m2", "SVDW\n" + cu + "D\n0 1\nband.cube\n").status, 0);
  r = d.run_here("g2", "GRID\nCU\nMASK\nnuc.cube\nband.cube\ncu.txt\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string out = d.py(kMaskCheck);
  EXPECT_NE(out.find("OK"), std::string::npos) << out;
}

// The total potential's extremes on both grids: the first maximum and
// minimum in the order of the first index outermost, as numpy's argmax; the
// fractions of a cube's point are those of the model's cell.
TEST(GridStatAlanine, ExtremesWhereNumpysArgmaxPutsThem) {
  MapDir d;
  ASSERT_EQ(d.run("e1", "ELEC\nTOT\n" + std::string(kXpBox) + "tot.xplor\n").status, 0);
  ASSERT_EQ(d.run("e2", "ELEC\nTOT\n" + std::string(kCuBox) + "tot.cube\n").status, 0);
  std::string listing;
  for (const char* f : {"XP\nSTAT\ntot.xplor", "CU\nSTAT\ntot.cube"}) {
    const InProcessRun r = d.run_here("s", std::string("GRID\n") + f + "\n\nN\n0\n");
    ASSERT_EQ(r.status, 0) << r.console;
    listing += d.dir.slurp("vzerna.out");
  }
  d.dir.write("both.out", listing);
  const std::string out = d.py(R"PY(
import gemmi
b = 0.52917706
got = [[float(x) for x in l[8:35].split()] for l in open('both.out').read().split('\n') if l[:8] in (' max at:', ' min at:')]
cell = gemmi.UnitCell(*[float(x) for x in [l for l in open('alanine_02.par') if l.startswith('CELL')][0].split()[1:7]])
L = open('tot.xplor').read().split('\n'); zi = L.index('ZYX')
g = [int(L[zi - 2][8 * i:8 * i + 8]) for i in range(9)]
n = (g[2] - g[1] + 1, g[5] - g[4] + 1, g[8] - g[7] + 1)
vals = []; i = zi + 1
for k in range(n[2]):
    i += 1; sec = []
    while len(sec) < n[0] * n[1]: sec += [float(L[i][c:c + 12]) for c in range(0, len(L[i]), 12)]; i += 1
    vals.append(np.array(sec).reshape(n[1], n[0]).T)
x = np.stack(vals, axis=2)
want = []
for at in (np.unravel_index(np.argmax(x), x.shape), np.unravel_index(np.argmin(x), x.shape)):
    f = (np.array(at) + [g[1], g[4], g[7]]) / np.array([g[0], g[3], g[6]])
    want += [list(f), cell.orthogonalize(gemmi.Fractional(*f)).tolist()]
C = open('tot.cube').read().split('\n')
na = int(C[2].split()[0]); org = np.array(C[2].split()[1:4], dtype=float) * b
nc = [int(C[3 + k].split()[0]) for k in range(3)]
steps = np.array([C[3 + k].split()[1:4] for k in range(3)], dtype=float) * b
y = np.array(' '.join(C[6 + na:]).split(), dtype=float).reshape(nc)
for at in (np.unravel_index(np.argmax(y), y.shape), np.unravel_index(np.argmin(y), y.shape)):
    x = org + np.array(at) @ steps
    want += [list(cell.fractionalize(gemmi.Position(*x)).tolist()), list(x)]
err = np.abs(np.array(got) - np.array(want)).max() if len(got) == 8 else 1e9
print('OK' if err < 6e-5 else 'BAD', err, got, want)
)PY");
  EXPECT_NE(out.find("OK"), std::string::npos) << out;
}

// The Laplacian through C3, O1 and O2 with the bond critical points: the
// extremes at the nuclei fit the header's fields, the title keeps the whole
// file name, and no label box (ghostscript's glyph bounding box of each
// label at its size and place) meets another label or a mark.
TEST(PlaneMaps, LaplacianThroughNucleiHeaderTitleAndLabels) {
  if (!have_gs()) GTEST_SKIP() << "ghostscript not installed";
  MapDir d;
  const ExeRun r = d.run("lap", "LAPL\nTOT\n" + std::string(kPlane) + "cp.dat\nB\n\n\nlap.grd\nlap.ps\nN\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string ps = d.dir.slurp("lap.ps");
  EXPECT_TRUE(std::regex_search(ps, std::regex(R"(\(VZerna \S+  plot\) show)"))) << ps.substr(0, 3000);
  EXPECT_NE(ps.find("(alanine_02.par  ; Z =   0.00000) show"), std::string::npos);
  const std::string out = d.py(R"PY(
L = open('lap.grd').read().split('\n')
nat = int(L[1].split()[0]); X, Y = [float(t) for t in L[1].split()[1:3]]
marks = [(l.split()[0], float(l.split()[1]), float(l.split()[2])) for l in L[2:2 + nat]]
nx, ny = [int(t) for t in L[2 + nat].split()[:2]]
v = np.array(' '.join(L[3 + nat:3 + nat + (nx * ny + 4) // 5]).split(), dtype=float)
P = open('lap.ps').read().split('\n')
hdr = {k: [l for l in P if l.startswith('(' + k + '=')][0][5:19] for k in ('MIN', 'MAX')}
ok_hdr = '*' not in hdr['MIN'] + hdr['MAX'] and abs(float(hdr['MIN']) / v.min() - 1) < 1e-5 and abs(float(hdr['MAX']) / v.max() - 1) < 1e-5
# Labels: the texts written after the atoms comment, with their size and place.
a = P.index('%  --- Atoms ---')
labels = []
for i in range(a, len(P)):
    if P[i].endswith(') show'):
        size = float(P[i - 3].split()[0]); x, y = [float(t) for t in P[i - 1].split()[:2]]
        labels.append((P[i][1:-6], size, x, y))
prog = ''.join('/Times-Roman findfont %.1f scalefont setfont newpath %.1f %.1f moveto (%s) false charpath flattenpath pathbbox 4 array astore ==\n'
               % (s, x, y, t) for t, s, x, y in labels)
open('boxes.ps', 'w').write(prog)
res = subprocess.run(['gs', '-q', '-dSAFER', '-dNODISPLAY', '-dBATCH', '-dNOPAUSE', 'boxes.ps'], capture_output=True, text=True)
boxes = [[float(t) for t in l.strip('[] ').split()] for l in res.stdout.split('\n') if l.startswith('[')]
s = 16.0 / max(X, Y); pt = 72 / 2.52; r = 0.2 * pt
centres = [(18 + pt * (2 + fx * X * s), 18 + pt * (2 + (1 - fy) * Y * s)) for _, fx, fy in marks
           if 0 <= fx <= 1 and 0 <= fy <= 1]
meet = []
for i, (p, q) in enumerate(zip(labels, boxes)):
    for j in range(i + 1, len(boxes)):
        o = boxes[j]
        if q[0] < o[2] and o[0] < q[2] and q[1] < o[3] and o[1] < q[3]: meet.append((p[0], labels[j][0]))
    for cx, cy in centres:
        dx = max(q[0] - cx, 0, cx - q[2]); dy = max(q[1] - cy, 0, cy - q[3])
        if dx * dx + dy * dy < (0.8 * r) ** 2: meet.append((p[0], 'mark', cx, cy))
names = [t for t, _, _, _ in labels]
ok = ok_hdr and len(boxes) == len(labels) and not meet and any(t.startswith('cp') for t in names) and 'H4' in names
print('OK' if ok else 'BAD', hdr, v.min(), v.max(), names, meet)
)PY");
  EXPECT_NE(out.find("OK"), std::string::npos) << out;
}

}  // namespace
}  // namespace vzerna::vztest
