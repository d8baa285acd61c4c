// SVDW and MASK from a command file: distance grids written as XPLOR files
// checked against a brute-force numpy distance (and scipy's cKDTree) over
// the same grid points, bands as 0/1 masks, "zatomic.grd", and the envelope
// modes run to finite grids.
#include <gtest/gtest.h>

#include "properties/maps/vdw_mask.h"
#include "vz_test_support.h"

namespace vzerna::vztest {
namespace {

// The peptide's atoms, Cartesian (orthogonal cell), with their vdW radii.
const char* kPyAtoms = R"(
import numpy as np, os, xplor_grid
cell = np.array([10.0, 11.0, 12.0])
L = open('m.par').read().split('\n')
xyz, rad, z = [], [], []
R = {'H': (1.2, 1), 'C': (1.7, 6), 'N': (1.55, 7), 'O': (1.52, 8)}
for l in L:
    w = l.split()
    if len(w) >= 10 and w[0] == 'ATOM':
        xyz.append([float(w[5]), float(w[6]), float(w[7])]); rad.append(np.float32(R[w[10]][0])); z.append(R[w[10]][1])
xyz = np.array(xyz) * cell; rad = np.array(rad, dtype=float); z = np.array(z)
def read_xplor(name):
    g, _, m = xplor_grid.read_xplor(name)
    return xplor_grid.fractions(g) * cell, m
)";

struct VdwDir {
  TempDir dir, home;
  VdwDir() { dir.write("m.par", kPeptide); }
  InProcessRun run(const std::string& commands) {
    HomeGuard h(home.path());
    h.write_ini(ini_with_tables());
    dir.write("v.inp", "m.par\n" + commands + "END\n");
    return run_in_process({dir.file("v.inp")}, "");
  }
  std::string py(const std::string& body) {
    return run_python("import os\nos.chdir('" + dir.str() + "')\n" + kPyAtoms + body, dir.path());
  }
};

// The XPLOR box dialogue, 12 points per axis, the mask answers, the file.
std::string box(const std::string& command, const std::string& file, const std::string& answers) {
  return command + "\nXP\n55501\nY\n\nO\n\n12 12 12\n\n" + answers + file + "\n";
}

TEST(VanDerWaalsGrids, DistancesBandsAndAtomicNumbersAsNumpy) {
  VdwDir d;
  const InProcessRun r = d.run(box("SVDW", "n.xplor", "N\n0 0\n") + box("MASK", "band.xplor", "D\n0 1\n") +
                               box("SVDW", "z.xplor", "DZ\n0 0\n") + box("SVDW", "s.xplor", "S\n0 0\n"));
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string out = d.py(
      "from scipy.spatial import cKDTree\nbad = []\n"
      "p, n = read_xplor('n.xplor')\nd = cKDTree(xyz).query(p.reshape(-1, 3))[0].reshape(n.shape)\n"
      "if np.abs(n + d).max() > 2e-4: bad.append(('N', np.abs(n + d).max()))\n"
      "D = np.linalg.norm(p[..., None, :] - xyz, axis=-1)\nv = D - rad\n"
      "p2, b = read_xplor('band.xplor')\nwant = ((v.min(-1) >= 0) & (v.min(-1) <= 1)).astype(float)\n"
      "edge = np.abs(v.min(-1)) < 1e-5\nedge |= np.abs(v.min(-1) - 1) < 1e-5\n"
      "if np.any((b != want) & ~edge) or set(np.unique(b)) - {0.0, 1.0}: bad.append('band')\n"
      "_, zz = read_xplor('z.xplor')\nwantz = z[np.argmin(v, axis=-1)]\n"
      "if np.any(zz != wantz): bad.append('Z')\n"
      "T = open('zatomic.grd').read().split('\\n')\n"
      "zi = T.index('ZYX')\n"
      "zg = []\ni = zi + 1\nfor k in range(12):\n"
      "    i += 1; row = []\n"
      "    while len(row) < 144: row += [int(T[i][j:j+3]) for j in range(0, len(T[i]), 3)]; i += 1\n"
      "    zg.append(np.array(row).reshape(12, 12).T)\n"
      "if np.any(np.stack(zg, axis=2) != wantz): bad.append('zatomic.grd')\n"
      "rel = np.sort(D / rad - 1, axis=-1); near = np.argmin(D / rad - 1, axis=-1)\n"
      "val = rel[..., 0].copy(); t = np.minimum(rel[..., 1], 10) - val - 0.3\n"
      "m = t < 0; val[m] -= t[m]**2\n"
      "t2 = np.minimum(rel[..., 2], 10) - val - 0.3; m2 = m & (t2 < 0); val[m2] -= t2[m2]**2\n"
      "_, s = read_xplor('s.xplor')\n"
      "if np.abs(s + val * rad[near]).max() > 2e-4: bad.append(('S', np.abs(s + val * rad[near]).max()))\n"
      "print('BAD', bad) if bad else print('OK')\n");
  EXPECT_NE(out.find("OK"), std::string::npos) << out << r.console;
}

// The cube's statement of its values follows the type: lengths in A,
// atomic numbers, or the distance relative to the radius.
TEST(VanDerWaalsGrids, CubeStatementNamesTheQuantityOfEachType) {
  const struct {
    const char* type;
    const char* stated;
  } cases[] = {
      {"D", "[values: distance to the van der Waals surface, A]"},
      {"N", "[values: distance to the nearest nucleus, A]"},
      {"S", "[values: distance to the van der Waals surface, A]"},
      {"Z", "[values: atomic number of the nearest atom, no unit]"},
      {"DZ", "[values: atomic number of the nearest atom, no unit]"},
      {"R", "[values: distance to the atoms over their van der Waals radii, no unit]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    VdwDir d;
    const InProcessRun r = d.run("SVDW\nCU\n" + std::string(9, '\n') + c.type + "\n0 0\ng.cube\n");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string text = d.dir.slurp("g.cube");
    const std::string second = text.substr(text.find('\n') + 1, text.find('\n', text.find('\n') + 1) - text.find('\n') - 1);
    EXPECT_NE(second.find(c.stated), std::string::npos) << second;
  }
}

TEST(VanDerWaalsGrids, EnvelopeAndModelSurfacesGiveFiniteGrids) {
  VdwDir d;
  const InProcessRun r = d.run(box("SVDW", "m.xplor", "DM\n0 0\n1.0\n") + box("SVDW", "e.xplor", "E\n0 0\n"));
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string out = d.py(
      "ok = True\n"
      "for n in ('m', 'e'):\n"
      "    _, v = read_xplor(n + '.xplor'); ok = ok and np.isfinite(v).all() and v.std() > 0\n"
      "_, e = read_xplor('e.xplor'); ok = ok and e.min() == -1.5 and e.max() == 1.5\n"
      "print('OK' if ok else 'BAD')\n");
  EXPECT_NE(out.find("OK"), std::string::npos) << out << r.console;
}

// The model surfaces ignore the atoms but not the grid: each in a fresh
// program takes its own command's steps. The hydrogen surface is the
// closed form of its definition on the grid-centred points; the oxygen
// surface is the same alone as after another mode in the same run.
TEST(VanDerWaalsGrids, ModelSurfacesInAFreshProgramUseTheirOwnGrid) {
  VdwDir d;
  ASSERT_EQ(d.run(box("SVDW", "h.xplor", "H\n0 0\n")).status, 0);
  ASSERT_EQ(d.run(box("SVDW", "o.xplor", "O\n0 0\n")).status, 0);
  const InProcessRun r = d.run(box("SVDW", "d.xplor", "D\n0 0\n") + box("MASK", "o2.xplor", "O\n0 0\n"));
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string out = d.py(
      "p, h = read_xplor('h.xplor')\n"
      "n = np.array(h.shape); step = cell / np.array([int(open('h.xplor').read().split('\\n')[4][8*i:8*i+8]) for i in (0, 3, 6)])\n"
      "I = np.meshgrid(*[np.arange(k) for k in n], indexing='ij')\n"
      "x, y, z = [(I[a] - n[a] // 2) * step[a] for a in range(3)]\n"
      "rho = np.hypot(x, y); s = np.sqrt(rho**2 + (z + 2.18)**2) - 3.38\n"
      "w = np.where(s > -0.15, -s, s + 0.3); v = w.copy()\n"
      "v[z < 0.5] = (z - 0.65)[z < 0.5]\n"
      "t = z - rho + 0.19; m = (t < 0) & (w > 0); v[m] = t[m]\n"
      "q = rho - 1.15; m = (q > -0.03) & (w > -0.03); v[m] = np.minimum(-q, v)[m]\n"
      "m = (z >= 0.5) & (z < 0.9) & (v < 0) & (rho < 0.65); v[m] = (rho - 0.45)[m]\n"
      "_, o = read_xplor('o.xplor'); _, o2 = read_xplor('o2.xplor')\n"
      "err = np.abs(h - v).max()\n"
      "print('OK' if err < 2e-4 and h.std() > 0.1 and np.array_equal(o, o2) and o.std() > 0.1 else 'BAD', err, h.std(), o.std())\n");
  EXPECT_NE(out.find("OK"), std::string::npos) << out << r.console;
}

// A plane through three alanine atoms, plotted: ghostscript renders the page
// without error and finds all ink inside the declared box.
TEST(VanDerWaalsGrids, PlaneMaskEndsInAValidPlot) {
  if (std::system("gs --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ghostscript not installed";
  TempDir d;
  d.write("ala.par", slurp(source_file("examples/first-run/alanine_01.par")));
  d.write("home/.config/zerna/zerna.ini", ini_with_tables());
  d.write("v.inp", d.file("ala.par") + "\nSVDW\nPL\n55501\nXY\nC3\n\nO1\n\nO2\n\n\n\n\n\n\nD\n0 0\nvdw.grd\nvdw.ps\nN\nEND\n");
  const ExeRun r = run_vzerna(d, d.file("v.inp"), "", true);
  ASSERT_EQ(r.status, 0) << r.console;
  ASSERT_TRUE(d.exists("vdw.ps")) << r.console;
  const std::string out = run_python(
      "import subprocess, numpy as np, os\nfrom PIL import Image\nos.chdir('" + d.str() + "')\n"
      "r = subprocess.run(['gs', '-dSAFER', '-dBATCH', '-dNOPAUSE', '-sDEVICE=png16m', '-r60', '-sOutputFile=v.png', 'vdw.ps'],\n"
      "                   capture_output=True, text=True)\n"
      "img = np.asarray(Image.open('v.png').convert('RGB'))\n"
      "b = subprocess.run(['gs', '-dSAFER', '-dBATCH', '-dNOPAUSE', '-sDEVICE=bbox', 'vdw.ps'], capture_output=True, text=True)\n"
      "ink = [float(t) for t in [l for l in b.stderr.split('\\n') if l.startswith('%%HiResBoundingBox:')][0].split()[1:]]\n"
      "box = [float(t) for l in open('vdw.ps') if l.startswith('%%BoundingBox:') and 'atend' not in l for t in l.split()[1:]]\n"
      "ok = r.returncode == 0 and 'Error' not in r.stdout + r.stderr and (img < 250).any()\n"
      "ok = ok and ink[0] >= box[0] and ink[1] >= box[1] and ink[2] <= box[2] and ink[3] <= box[3]\n"
      "print('OK' if ok else 'BAD', ink, box)\n",
      d.path());
  EXPECT_NE(out.find("OK"), std::string::npos) << out << r.console;
}

TEST(VanDerWaalsGrids, HollowedInteriorAndNearestHydrogen) {
  Session s;
  s.st().magnat.scale_mol = 1.0;
  std::vector<double> v{-1.0 / 3.0, -1.0 / 6.0, -1.0, 0.5};
  surf_empty(s.st(), 4, 1, 1, v);
  EXPECT_NEAR(v[0], 0.0, 1e-15);
  EXPECT_NEAR(v[1], -1.0 / 12.0, 1e-15);
  EXPECT_NEAR(v[2], 2.0, 1e-15);
  EXPECT_EQ(v[3], 0.5);
  // Ties of the cell search go to the first atom in list order.
  const VdwNeighbours cells({{0, 0, 0}, {2, 0, 0}, {1, 0, 0}}, {1.0, 1.0, 1.0}, 'N');
  double val[3];
  int idx[3];
  ASSERT_EQ(cells.nearest({1.0, 0.0, 0.0}, 3, val, idx), 3);
  EXPECT_EQ(idx[0], 2);
  EXPECT_EQ(idx[1], 0);
  EXPECT_EQ(idx[2], 1);
  ASSERT_EQ(cells.nearest({40.0, 0.0, 0.0}, 1, val, idx), 1);
  EXPECT_EQ(idx[0], 1);
  EXPECT_DOUBLE_EQ(val[0], 38.0);
}

}  // namespace
}  // namespace vzerna::vztest
