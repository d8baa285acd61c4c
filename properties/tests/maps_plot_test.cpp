// Contour plots as a user makes them: plane grids written by numpy with
// closed-form functions, plotted by the built VZerna after a CONT command,
// rendered by ghostscript; every coloured pixel inside the frame must lie
// on one of the level curves (mapped back through the plot geometry:
// 16 cm on the longer side, 72/2.52 pt per cm, origin 2 cm + 18 pt, rows
// flipped), the header shows numpy's extremes, and all ink lies inside the
// declared bounding box.
#include <gtest/gtest.h>

#include "density_fixture.h"
#include "properties/maps/contour.h"
#include "vz_test_support.h"

namespace vzerna::vztest {
namespace {

bool have_gs() { return std::system("gs --version > /dev/null 2>&1") == 0; }

// Writes <name>.grd: an nx x ny plane grid over dim x dim A of the python
// expression f(X, Y) (X, Y in A, Y along the file rows), with one atom.
const char* kWriter = R"(
import numpy as np, sys
def write(name, f, n=81, dim=4.0, title='-- test map of: plane', atoms=[('C1', 0.5, 0.5, 0.0)]):
    x = np.arange(n) * dim / (n - 1)
    X, Y = np.meshgrid(x, x)
    v = f(X, Y)
    L = [title, '%5d%10.4f%10.4f%10.4f   !  #atoms  dimX dimY dimZ (Angstrom)' % (len(atoms), dim, dim, 0.0)]
    for a in atoms:
        L.append(' %-5s%12.4f%12.4f%12.4f' % a)
    L.append('%5d%5d%5d   ! NX  NY  NZ ' % (n, n, 1))
    flat = v.ravel()
    for i in range(0, len(flat), 5):
        L.append(''.join('%14.6E' % a for a in flat[i:i+5]))
    L.append('--End of Section #  1  ; Z =   0.00000')
    open(name + '.grd', 'w').write('\n'.join(L) + '\n')
    np.save(name + '.npy', v)
)";

// Renders a plot and checks, for each colour, that its pixels inside the
// frame lie within `tol` A of a level curve of f (distance |f - c| / |grad f|);
// prints the verdict and the pixel counts per colour.
const char* kChecker = R"(
import numpy as np, subprocess, sys
from PIL import Image
def render(ps, res=150):
    r = subprocess.run(['gs', '-dSAFER', '-dBATCH', '-dNOPAUSE', '-sDEVICE=png16m', '-r%d' % res,
                        '-sOutputFile=' + ps + '.png', ps], capture_output=True, text=True)
    bad = r.returncode != 0 or 'Error' in r.stdout or 'Error' in r.stderr
    return bad, np.asarray(Image.open(ps + '.png').convert('RGB')).astype(int), r.stdout + r.stderr
def inkbox(ps):
    r = subprocess.run(['gs', '-dSAFER', '-dBATCH', '-dNOPAUSE', '-sDEVICE=bbox', ps], capture_output=True, text=True)
    line = [l for l in r.stderr.split('\n') if l.startswith('%%HiResBoundingBox:')][0]
    return [float(t) for t in line.split()[1:]]
def declared(ps):
    for l in open(ps):
        if l.startswith('%%BoundingBox:') and 'atend' not in l:
            return [float(t) for t in l.split()[1:]]
def pixels(img, rgb, res=150):
    ys, xs = np.nonzero((img[:, :, 0] == rgb[0]) & (img[:, :, 1] == rgb[1]) & (img[:, :, 2] == rgb[2]))
    H = img.shape[0]
    xpt = (xs + 0.5) * 72.0 / res; ypt = (H - ys - 0.5) * 72.0 / res
    xcm = (xpt - 18.0) * 2.52 / 72.0 - 2.0; ycm = (ypt - 18.0) * 2.52 / 72.0 - 2.0
    return xcm, ycm
def on_levels(xcm, ycm, f, levels, dim=4.0, exclude=None, tol=0.05):
    s = 16.0 / dim; W = dim * s
    keep = (xcm > 0.1) & (xcm < W - 0.1) & (ycm > 0.1) & (ycm < W - 0.1)
    X = xcm[keep] / s; Y = dim - ycm[keep] / s
    if exclude is not None:
        k2 = ~exclude(X, Y); X = X[k2]; Y = Y[k2]
    e = 1e-4
    gx = (f(X + e, Y) - f(X - e, Y)) / (2 * e); gy = (f(X, Y + e) - f(X, Y - e)) / (2 * e)
    g = np.maximum(np.hypot(gx, gy), 1e-9)
    d = np.min(np.abs(f(X, Y)[:, None] - np.asarray(levels)[None, :]), axis=1) / g
    # The drawn line has a width of a few pixels: half of it on top of the grid step.
    return X, Y, d, (d.max() if len(d) else 0.0) <= tol + 0.03
BLUE = (0, 0, 255); RED = (255, 0, 0); YELLOW = (153, 153, 0); BLACK = (0, 0, 0)
)";

struct PlotDir {
  TempDir dir;
  PlotDir() {
    dir.write("m.par", kPeptide);
    dir.write("home/.config/zerna/zerna.ini", "");
  }
  ExeRun run(const std::string& commands) {
    dir.write("plot.inp", dir.file("m.par") + "\n" + commands + "END\n");
    return run_vzerna(dir, dir.file("plot.inp"), "", true);
  }
  std::string python(const std::string& body) {
    return run_python(std::string(kWriter) + kChecker + "import os\nos.chdir('" + dir.str() + "')\n" + body, dir.path());
  }
};

TEST(ContourPlot, GaussianCirclesWhereNumpyPutsThem) {
  if (!have_gs()) GTEST_SKIP() << "ghostscript not installed";
  PlotDir d;
  ASSERT_EQ(d.python("write('g', lambda X, Y: np.exp(-((X-2)**2 + (Y-2)**2) / 2), title='-- Gauss C(12 \\\\ of: x')\n"
                     "print('made')\n").find("made") == std::string::npos, false);
  const ExeRun r = d.run("CONT\nI\nM\n0.1\n-1\n1\nPLOT\ng.grd\ng.ps\nN\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string out = d.python(
      "f = lambda X, Y: np.exp(-((X-2)**2 + (Y-2)**2) / 2)\n"
      "bad, img, log = render('g.ps')\n"
      "x, y = pixels(img, BLUE)\n"
      "X, Y, dist, ok = on_levels(x, y, f, [0.1 * k for k in range(1, 11)])\n"
      "r = np.hypot(X - 2, Y - 2)\n"
      // every level 0.1 .. 0.9 has its circle r = sqrt(2 ln(1/c)) drawn
      "cover = all(np.sum(np.abs(r - np.sqrt(2*np.log(1/c))) < 0.05) > 50 for c in [0.1*k for k in range(1, 10)])\n"
      "ib = inkbox('g.ps'); db = declared('g.ps')\n"
      "inside = ib[0] >= db[0] and ib[1] >= db[1] and ib[2] <= db[2] and ib[3] <= db[3]\n"
      "text = open('g.ps').read()\n"
      "mn, mx = np.load('g.npy').min(), np.load('g.npy').max()\n"
      "hdr = ('(MIN=%14.4f) show' % mn) in text and ('(MAX=%14.4f) show' % mx) in text\n"
      "print('RESULT', not bad, ok, cover, inside, hdr, len(dist), dist.max() if len(dist) else -1, ib, db)\n");
  EXPECT_NE(out.find("RESULT True True True True True"), std::string::npos) << out;
  // The title's parenthesis and backslash are escaped; the split at "of:".
  const std::string ps = d.dir.slurp("g.ps");
  EXPECT_NE(ps.find("(-- Gauss C\\(12 \\\\) show"), std::string::npos);
  EXPECT_NE(ps.find("(x) show"), std::string::npos);
}

TEST(ContourPlot, RampAndSaddleInEveryGroupColour) {
  if (!have_gs()) GTEST_SKIP() << "ghostscript not installed";
  PlotDir d;
  d.python("write('ramp', lambda X, Y: 0.25 * (X - 2))\nwrite('sad', lambda X, Y: 0.1 * ((X-2)**2 - (Y-2)**2))\n");
  const ExeRun r = d.run("CONT\nI\nM\n0.05\n-0.5\n0.5\nPLOT\nramp.grd\nramp.ps\nN\nPLOT\nsad.grd\nsad.ps\nN\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string out = d.python(
      "lev = [0.05 * k for k in range(-10, 11)]\n"
      "res = []\n"
      "for name, f, ex in [('ramp', lambda X, Y: 0.25 * (X - 2), None),\n"
      "                    ('sad', lambda X, Y: 0.1 * ((X-2)**2 - (Y-2)**2), lambda X, Y: np.hypot(X-2, Y-2) < 0.3)]:\n"
      "  bad, img, log = render(name + '.ps')\n"
      "  for col in (BLUE, RED, YELLOW):\n"
      "    x, y = pixels(img, col)\n"
      "    X, Y, dist, ok = on_levels(x, y, f, lev, exclude=ex)\n"
      "    res.append(bool(not bad and ok and len(dist) > 100))\n"
      "    if name == 'sad' and col != YELLOW:\n"
      // positive levels open left and right of the saddle, negative ones above and below
      "      a = X - 2 if col == BLUE else Y - 2\n"
      "      res.append(bool((a < -0.3).sum() > 100 and (a > 0.3).sum() > 100))\n"
      "print('RESULT', all(res), res)\n");
  EXPECT_NE(out.find("RESULT True"), std::string::npos) << out;
}

TEST(ContourPlot, EveryModeAndLineKindRendersWithItsColours) {
  if (!have_gs()) GTEST_SKIP() << "ghostscript not installed";
  PlotDir d;
  // Two equal atoms 1.4 A apart: their basin border is the bisector.
  d.python("f = lambda X, Y: np.exp(-3*((X-1.3)**2+(Y-2)**2)) + np.exp(-3*((X-2.7)**2+(Y-2)**2)) - 0.3\n"
           "write('two', f, atoms=[('C1', 1.3/4, 0.5, 0.0), ('C2', 2.7/4, 0.5, 0.0)])\n");
  struct Case {
    const char* cont;
    const char* colours;  // python tuple of colours that must be present
  } cases[] = {{"I\nA\n", "(BLUE, RED, YELLOW)"},  {"I\nM\n0.1\n-0.5\n1\n", "(BLUE, RED, YELLOW)"},
               {"I\nL\n0.01\n", "(BLUE, RED, YELLOW)"}, {"I\nR\n", "(BLUE, RED, YELLOW)"},
               {"I\nP\n", "(BLUE, RED, YELLOW)"},      {"G\n", "(BLACK,)"},
               {"B\n", "((255, 0, 255),)"},            {"P\n", "((0, 255, 255), RED)"}};
  std::string cmds;
  int k = 0;
  for (const Case& c : cases) {
    cmds += std::string("CONT\n") + c.cont + "PLOT\ntwo.grd\np" + std::to_string(k) + ".ps\n" +
            (std::string(c.cont) == "P\n" ? "B\n" : "") + "N\n";
    ++k;
  }
  const ExeRun r = d.run(cmds);
  ASSERT_EQ(r.status, 0) << r.console;
  std::string check = "ok = []\n";
  k = 0;
  for (const Case& c : cases) {
    check += "bad, img, log = render('p" + std::to_string(k) + ".ps', 60)\n";
    check += "ib = inkbox('p" + std::to_string(k) + ".ps'); db = declared('p" + std::to_string(k) + ".ps')\n";
    check += "ok.append(not bad and all(len(pixels(img, c)[0]) > 5 for c in " + std::string(c.colours) +
             ") and ib[0] >= db[0] and ib[1] >= db[1] and ib[2] <= db[2] and ib[3] <= db[3])\n";
    ++k;
  }
  check += "print('RESULT', all(ok), ok)\n";
  const std::string out = d.python(check);
  EXPECT_NE(out.find("RESULT True"), std::string::npos) << out << r.console;
  // The basin line of two equal atoms runs on their bisector x = 2 A
  // (page x = 8 cm), the bond critical point at the map's minimum between them.
  const std::string basin = d.dir.slurp("p6.ps");
  const size_t from = basin.find("%% basin line between atoms");
  ASSERT_NE(from, std::string::npos) << basin.substr(0, 3000);
  std::istringstream in(basin.substr(from));
  std::string line;
  int drawn = 0, off = 0;
  const double xpage = 72.0 / 2.52 * (2.0 + 8.0) + 18.0;
  while (std::getline(in, line) && line.find("end of basin") == std::string::npos) {
    double x0, y0, x1, y1;
    if (std::sscanf(line.c_str(), "%lf %lf m %lf %lf l s", &x0, &y0, &x1, &y1) != 4) continue;
    ++drawn;
    if (std::fabs(x1 - xpage) > 0.05 * 4 * 72.0 / 2.52) ++off;  // one grid step
  }
  EXPECT_GT(drawn, 50);
  EXPECT_EQ(off, 0);
  const std::string bond = d.dir.slurp("p7.ps");
  const size_t cp = bond.find("%% critical point coordinates");
  ASSERT_NE(cp, std::string::npos);
  double cu = 0, cv = 0;
  std::sscanf(bond.c_str() + cp + 29, "%lf %lf", &cu, &cv);
  EXPECT_NEAR(cu, 0.5, 0.0125);
  EXPECT_NEAR(cv, 0.5, 0.0125);
}

// The zero contour of L-alanine's static deformation density in the plane
// of the carboxylate crosses the C-O bonds where numpy's bilinear
// interpolation of the same plane grid file crosses zero.
TEST(ContourPlot, AlanineZeroContourCrossesTheBondsWhereNumpyDoes) {
  Session s;
  load_model(s, slurp(source_file("examples/first-run/true.par")), "alanine.par");
  s.st().filemodule.tablfil = data_file("zerna.tab");
  s.st().filemodule.wavefil = data_file("WAVEF");
  s.st().filemodule.paramread = true;
  s.feed("I\nM\n0.05\n-0.5\n0.5\n");
  ASSERT_EQ(s.fatal([&] { select(s.st(), "CONT"); }), "");
  s.feed("DEF\nPL\n55501\nXY\nC3\n\nO1\n\nO2\n\n\n\n\n\n\ndef.grd\ndef.ps\nN\n");
  ASSERT_EQ(s.fatal([&] { select(s.st(), "STAT"); }), "");
  ASSERT_TRUE(s.dir().exists("def.ps"));
  const std::string out = run_python(
      "import numpy as np, os, re\nos.chdir('" + s.dir().str() + "')\n"
      "L = open('def.grd').read().split('\\n')\n"
      "n, X, Y = int(L[1].split()[0]), float(L[1].split()[1]), float(L[1].split()[2])\n"
      "atoms = {l.split()[0]: (float(l.split()[1]), float(l.split()[2])) for l in L[2:2+n]}\n"
      "nx, ny = [int(t) for t in L[2+n].split()[:2]]\n"
      "vals = []\nfor l in L[3+n:]:\n  if l.startswith('--End'): break\n  vals += [float(t) for t in l.split()]\n"
      "v = np.array(vals).reshape(ny, nx)\n"
      "s = 16.0 / max(X, Y); H = Y * s\n"
      "def page(fx, fy):\n  return ((2 + fx * X * s) * 72 / 2.52 + 18, (2 + (1 - fy) * H) * 72 / 2.52 + 18)\n"
      "def interp(fx, fy):\n"
      "  x = fx * (nx - 1); y = fy * (ny - 1); i = min(int(x), nx - 2); j = min(int(y), ny - 2); a = x - i; b = y - j\n"
      "  return (1-a)*(1-b)*v[j,i] + a*(1-b)*v[j,i+1] + (1-a)*b*v[j+1,i] + a*b*v[j+1,i+1]\n"
      "segs = []; colour = None\n"
      "for l in open('def.ps'):\n"
      "  w = l.split()\n"
      "  if len(w) == 1 and w[0] in ('black','red','green','blue','yello','viole','turqu','grey'): colour = w[0]\n"
      "  m = re.match(r'\\s*(\\S+)\\s+(\\S+) m\\s+(\\S+)\\s+(\\S+) l s', l)\n"
      "  if m and colour == 'yello': segs.append([float(t) for t in m.groups()])\n"
      "step = X / (nx - 1) * s * 72 / 2.52\n"
      "ok = len(segs) > 10; report = []\n"
      "for b in ('O1', 'O2'):\n"
      "  A = np.array(atoms['C3']); B = np.array(atoms[b])\n"
      "  t = np.linspace(0.05, 0.95, 2000); f = np.array([interp(*(A + u * (B - A))) for u in t])\n"
      "  zs = [t[k] - f[k] * (t[k+1] - t[k]) / (f[k+1] - f[k]) for k in range(len(t) - 1) if f[k] * f[k+1] < 0]\n"
      "  P = np.array(page(*A)); Q = np.array(page(*B))\n"
      "  hits = []\n"
      "  for x0, y0, x1, y1 in segs:\n"
      "    d = np.array([x1 - x0, y1 - y0]); e = Q - P; den = d[0] * e[1] - d[1] * e[0]\n"
      "    if abs(den) < 1e-12: continue\n"
      "    w0 = np.array([P[0] - x0, P[1] - y0]); sa = (w0[0] * e[1] - w0[1] * e[0]) / den; ta = (w0[0] * d[1] - w0[1] * d[0]) / den\n"
      "    if 0 <= sa <= 1 and 0 <= ta <= 1: hits.append(ta)\n"
      "  L = np.linalg.norm(Q - P)\n"
      // The zero level is dashed (0.2 cm dashes and gaps): a crossing may fall
      // in a gap, so the nearest dash lies within a step and half a gap of it.
      "  def near(z):\n"
      "    c = P + z * (Q - P); best = 1e9\n"
      "    for x0, y0, x1, y1 in segs:\n"
      "      a = np.array([x0, y0]); d = np.array([x1 - x0, y1 - y0]); u = np.clip(np.dot(c - a, d) / max(np.dot(d, d), 1e-12), 0, 1)\n"
      "      best = min(best, np.linalg.norm(a + u * d - c))\n"
      "    return best\n"
      "  gap = 0.1 * 72 / 2.52\n"
      "  ok = ok and len(zs) > 0 and all(near(z) < step + gap for z in zs)\n"
      "  ok = ok and all(min(abs(h - z) for z in zs) * L < step for h in hits)\n"
      "  report.append((b, zs, sorted(hits), [near(z) for z in zs], step))\n"
      "print('RESULT', ok, report)\n",
      s.dir().path());
  EXPECT_NE(out.find("RESULT True"), std::string::npos) << out;
}

// Formamide of our own (hand-made planar coordinates, invented multipoles)
// in a monoclinic cell of P 21/c, and the same atoms as neutral spherical
// atoms for numpy's deformation density.
const char* const kFormamideCell =
    "CELL 3.6200 9.0500 6.9500 90.00 101.30 90.00 0.71073\nSYMM 2 P CENTRO\n X, Y, Z\n -X, 1/2+Y, 1/2-Z\n"
    "SCALE 1 1.00000\nFMULT 1.0\nBOVER 0.0 ISO\n";
const char* const kFormamideAtoms[6] = {
    "ATOM 1 C1 FOR 1 0.441889 0.254144 0.293459 1.0 1 C\n", "ATOM 2 O1 FOR 1 0.624364 0.319971 0.190509 1.0 1 O\n",
    "ATOM 3 N1 FOR 1 0.258469 0.319683 0.421948 1.0 1 N\n", "ATOM 4 H1 FOR 1 0.424930 0.133049 0.281197 1.0 1 H\n",
    "ATOM 5 H2 FOR 1 0.266924 0.430651 0.437667 1.0 1 H\n", "ATOM 6 H3 FOR 1 0.112787 0.257748 0.502358 1.0 1 H\n"};

std::string formamide(bool neutral) {
  static const char* const model[6] = {
      "ZX O1 N1 OCT K3\nUISO 0.02\n4.0500 0.0 0.02 0.03 0.0 0.10 0.0 0.0 0.05 0.0\n0.0 0.0 0.0 0.25 0.0 0.0 0.0\n",
      "ZX C1 N1 QUA K1\nUISO 0.025\n6.2000 0.0 -0.05 0.01 0.0 -0.06 0.0 0.0 -0.04 0.0\n",
      "ZX C1 H2 OCT K2\nUISO 0.022\n5.1500 0.0 0.04 0.0 0.0 0.07 0.0 0.0 0.03 0.0\n0.0 0.0 0.0 0.20 0.0 0.0 0.0\n",
      "ZX C1 O1 DIP K4\nUISO 0.03\n0.8500 0.0 0.12 0.0 0.0\n",
      "ZX N1 C1 DIP K4\nUISO 0.03\n0.8000 0.0 0.13 0.0 0.0\n",
      "ZX N1 C1 DIP K4\nUISO 0.03\n0.8000 0.0 0.13 0.0 0.0\n"};
  static const char* const spherical[6] = {"ZX O1 N1 MON K3\nUISO 0.02\n4.0 0.0\n", "ZX C1 N1 MON K1\nUISO 0.02\n6.0 0.0\n",
                                           "ZX C1 H2 MON K2\nUISO 0.02\n5.0 0.0\n", "ZX C1 O1 MON K4\nUISO 0.03\n1.0 0.0\n",
                                           "ZX N1 C1 MON K4\nUISO 0.03\n1.0 0.0\n", "ZX N1 C1 MON K4\nUISO 0.03\n1.0 0.0\n"};
  std::string t = std::string("! formamide, hand-made\n") + kFormamideCell +
                  (neutral ? "KAPPA 4\n 1.0 1.0\n 1.0 1.0\n 1.0 1.0\n 1.0 1.0\n"
                           : "KAPPA 4\n 0.99 0.88\n 0.98 0.90\n 1.00 0.95\n 1.16 1.20\n") +
                  "DUMMY 0\nATOMS 6\n";
  for (int k = 0; k < 6; ++k) t += std::string(kFormamideAtoms[k]) + (neutral ? spherical[k] : model[k]);
  return t + "STOP\n";
}

// Plane maps of formamide in its monoclinic cell as a user makes them for a
// figure: the deformation density in the molecular plane (C1, O1, N1) and
// the total density of a plane through N1, O1 of its c-glide image (code
// 55552) and H3, with both copies contributing. At sampled grid points the
// files hold numpy's densities (deformation = multipolar minus neutral
// spherical atoms) on the documented frame (origin on the first atom, x
// towards the second, y towards the third, rows from Ymin); the atoms stand
// at their projected fractions in the file and are drawn there; the plot's
// header gives the extremes' positions in the plane's frame, as the listing
// does (not from the map's corner). With an interval that does not divide
// the extent the file gives the extent its points span, so that its nodes
// and atoms stand where numpy puts them.
TEST(ContourPlot, FormamideMapsInAMonoclinicCellWhereNumpyPutsThem) {
  PlotDir d;
  d.dir.write("m.par", formamide(false));
  d.dir.write("neu.par", formamide(true));
  d.dir.write("home/.config/zerna/zerna.ini", ini_with_tables());
  const ExeRun r = d.run(
      "STAT\nDEF\nPL\n55501\nXY\nC1\n\nO1\n\nN1\n\n-2.5 3.5\n-2.0 3.0\n1\n0.0\n0.1\ndef.grd\ndef.ps\nN\n"
      "STAT\nTOT\nPL\n55501 55552\nXY\nN1\n\nO1\n55552\nH3\n\n-2.0 3.0\n-2.0 2.0\n1\n0.0\n0.1\nimg.grd\nimg.ps\nN\n"
      // An interval that divides neither extent: 16 x 13 points, 4.5 x 3.6 A.
      "STAT\nTOT\nPL\n55501\nXY\nC1\n\nO1\n\nN1\n\n-2.0 2.6\n-1.5 2.0\n1\n0.0\n0.3\nodd.grd\nodd.ps\nN\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string out = d.python(
      "TAB, WF = '" + data_file("zerna.tab") + "', '" + data_file("WAVEF") + "'\nGS = " + (have_gs() ? "True" : "False") +
      "\n" + R"PY(
import re
from numpy_density import Model, read_table, read_wavef, ortep_op
from numpy_cps import Structure
tab, wf = read_table(TAB), read_wavef(WF)
mt, mn = Model('m.par', tab, wf), Model('neu.par', tab, wf)
pos = {a['name']: a['pos'] for a in mt.atoms}
R, t = ortep_op(mt.ops, '55552')
image = Structure(mt, False, ['55501', '55552'], None, None)
def grid(fn):
    L = open(fn).read().split('\n'); n = int(L[1].split()[0])
    dX, dY = float(L[1].split()[1]), float(L[1].split()[2])
    atoms = [(w[0], float(w[1]), float(w[2]), float(w[3])) for w in (l.split() for l in L[2:2 + n])]
    nx, ny = [int(t) for t in L[2 + n].split()[:2]]
    vals = []
    for l in L[3 + n:]:
        if l.startswith('--End'): break
        vals += [float(t) for t in l.split()]
    return dX, dY, atoms, np.array(vals).reshape(ny, nx)
def frame(o, p1, p2):
    e1 = (p1 - o) / np.linalg.norm(p1 - o)
    e2 = p2 - o - ((p2 - o) @ e1) * e1
    e2 /= np.linalg.norm(e2)
    return e1, e2, np.cross(e1, e2)
def header(ps):
    t = [re.match(r'\((?:at|  )\s*(\S+)\s+(\S+)\) show', l) for l in open(ps)]
    return [(float(m.group(1)), float(m.group(2))) for m in t if m]
res = []
cases = [('def', pos['C1'], pos['O1'], pos['N1'], -2.5, -2.0, lambda P: mt.rho(P) - mn.rho(P), ['C1', 'O1', 'N1', 'H1', 'H3']),
         ('img', pos['N1'], mt.F @ (R @ np.linalg.solve(mt.F, pos['O1']) + t), pos['H3'], -2.0, -2.0,
          lambda P: image.derivs(P)[0], ['N1', 'H3']),
         ('odd', pos['C1'], pos['O1'], pos['N1'], -2.0, -1.5, mt.rho, ['C1', 'O1', 'N1', 'H1', 'H3'])]
for name, o, p1, p2, x0, y0, f, named in cases:
    e1, e2, e3 = frame(o, p1, p2)
    dX, dY, atoms, v = grid(name + '.grd')
    ny, nx = v.shape
    # The nodes spread evenly over the file's extent, as its readers take them.
    sx, sy = dX / (nx - 1), dY / (ny - 1)
    res.append(('shape', name, (nx, ny) == {'def': (61, 51), 'img': (51, 41), 'odd': (16, 13)}[name]))
    idx = [(j, i) for j in range(0, ny, 6 if ny > 20 else 2) for i in range(0, nx, 7 if nx > 20 else 2)]
    P = np.array([o + (x0 + sx * i) * e1 + (y0 + sy * j) * e2 for j, i in idx])
    ref = f(P); got = np.array([v[j, i] for j, i in idx])
    res.append(('values', name, bool(np.max(np.abs(ref - got) / np.maximum(np.abs(ref), 0.1)) < 1e-4)))
    # The molecule's own atoms at their projections (names of the image repeat).
    first = {}
    for a in atoms: first.setdefault(a[0], a)
    placed = True
    for n in named:
        q = pos[n] - o
        a = first[n]
        placed &= abs(a[1] * dX + x0 - q @ e1) < 1e-3 and abs(a[2] * dY + y0 - q @ e2) < 1e-3 and abs(a[3] - q @ e3) < 1e-3
    res.append(('atoms', name, bool(placed)))
    jn, iN = np.unravel_index(v.argmin(), v.shape); jx, ix = np.unravel_index(v.argmax(), v.shape)
    step = 0.3 if name == 'odd' else 0.1
    want = [(x0 + step * iN, y0 + step * jn), (x0 + step * ix, y0 + step * jx)]
    got = header(name + '.ps')
    res.append(('extremes', name, len(got) == 2 and all(abs(a - b) < 1e-3 for g, w in zip(got, want) for a, b in zip(g, w)), got, want))
    if GS:
        # Each atom inside the frame has its circle's four extreme points
        # black (radius 0.2 cm), the page flipped (fy = 0 at the top).
        bad, img, log = render(name + '.ps', 100)
        black = (img[:, :, 0] < 60) & (img[:, :, 1] < 60) & (img[:, :, 2] < 60)
        Hpx = img.shape[0]; s = 16.0 / max(dX, dY); W, H = dX * s, dY * s
        ok = not bad
        for a in atoms:
            if not (0 <= a[1] <= 1 and 0 <= a[2] <= 1): continue
            for ux, uy in ((0.2, 0), (-0.2, 0), (0, 0.2), (0, -0.2)):
                xpt = 72 / 2.52 * (2 + a[1] * W + ux) + 18; ypt = 72 / 2.52 * (2 + (1 - a[2]) * H + uy) + 18
                c, rr = int(xpt * 100 / 72), int(Hpx - ypt * 100 / 72)
                ok &= bool(black[rr - 2:rr + 3, c - 2:c + 3].any())
        res.append(('marks', name, ok))
print('RESULT', all(r[2] for r in res), res)
)PY");
  EXPECT_NE(out.find("RESULT True"), std::string::npos) << out;
  // The listing's positions of the deformation map's extremes are those of
  // its plot.
  EXPECT_NE(d.dir.slurp("vzerna.out").find("MIN at   -1.80000   1.30000   MAX at   -0.50000  -1.00000 Angstrom"),
            std::string::npos);
}

// Level counts drawn per group (positive, negative, zero) after a CONT
// command, for a map of the given kind and range.
TEST(ContourPlot, LevelGroupsPerMode) {
  struct Case {
    const char* answers;
    const char* kind;
    double grmin, grmax;
    std::array<int, 3> counts;
    double first_positive;
  } cases[] = {
      {"I\nA\n", "D   ", -0.5, 1.05, {10, 5, 1}, 0.1},          // rms 0.7 map: increment 0.1
      {"I\nM\n\n\n\n", "D   ", -1.0, 1.0, {10, 10, 1}, 0.05},   // defaults 0.05, -0.5, 0.5
      {"I\nM\n0.05\n-0.5\n-0.1\n", "D   ", -1.0, 1.0, {0, 10, 0}, 0.0},
      {"I\nA\n", "L   ", -1e3, 1e3, {21, 21, 1}, 0.2},          // Laplacian levels whatever the increment
      {"I\nR\n", "D   ", -30.0, 30.0, {50, 50, 1}, 0.01},
      {"I\nP\n", "D   ", -1.0, 1.0, {21, 21, 1}, 0.2},
  };
  for (const Case& c : cases) {
    Session s;
    GridModule& g = s.st().gridmodule;
    g.nnx = 2, g.nny = 2, g.nnz = 1;
    g.gridvalue = {0.7, -0.7, 0.7, -0.7};
    s.feed(c.answers);
    ASSERT_EQ(s.fatal([&] { sel_cont(s.st()); }), "") << c.answers;
    if (std::string(c.answers) != "I\nP\n") s.st().calcul_option.calctyp = c.kind;
    g.grmin = c.grmin;
    g.grmax = c.grmax;
    contdefault(s.st());
    const ContourModule& m = s.st().contourmodule;
    EXPECT_EQ(m.nbcont, c.counts) << c.answers;
    if (c.counts[0] > 0) {
      EXPECT_NEAR(m.level[0][0], c.first_positive, 1e-12) << c.answers;
    }
  }
}

TEST(ContourPlot, LevelReportAndLayoutHelpers) {
  // The six-character level texts of the report.
  const std::pair<double, const char*> cases[] = {{0.0, "0.0000"},   {0.5, "0.5000"},   {1.0, "1.0000"},
                                                  {10.0, "10.000"},  {12.5, " 12.50"},  {-12.5, " -12.5"},
                                                  {100.0, "100.00"}, {2345.6, " 2346."}, {23456.7, " 23456"},
                                                  {-2345.6, " -2345"}, {-200000.0, "-2E+05"}};
  for (const auto& c : cases) EXPECT_EQ(charealn(6, c.first), c.second) << c.first;
  // Bonds: C-C 1.54 A, an O-H contact at 1.9 A, dummies and critical points never.
  const std::array<double, 3> o{0.0, 0.0, 0.0};
  EXPECT_EQ(bond_select("C1", "C2", o, {0.154, 0.0, 0.0}, 10.0, 10.0), 1);
  EXPECT_EQ(bond_select("O1", "H1", o, {0.19, 0.0, 0.0}, 10.0, 10.0), 2);
  EXPECT_EQ(bond_select("DX1", "C2", o, {0.154, 0.0, 0.0}, 10.0, 10.0), 0);
  EXPECT_EQ(bond_select("CP3", "C2", o, {0.154, 0.0, 0.0}, 10.0, 10.0), 0);
  EXPECT_EQ(bond_select("C1", "C2", o, {0.0, 0.0, 1.54}, 10.0, 10.0), 1);
  EXPECT_EQ(ps_escape("C(12)\\"), "C\\(12\\)\\\\");
}

// Replotting in the modes whose levels are fixed by CONT draws the same
// levels each time.
TEST(ContourPlot, ReplotKeepsTheLevels) {
  Session s;
  s.st().filemodule.inpexist = true;
  s.dir().write("g.grd", "-- flat\n    0    4.0000    4.0000    0.0000\n    5    5    1\n" +
                             std::string("  1.0 2.0 3.0 4.0 5.0\n  1.0 2.0 3.0 4.0 5.0\n  1.0 2.0 3.0 4.0 5.0\n"
                                         "  1.0 2.0 3.0 4.0 5.0\n  1.0 2.0 3.0 4.0 5.0\n"));
  s.feed("I\nR\n");
  ASSERT_EQ(s.fatal([&] { sel_cont(s.st()); }), "");
  const auto before = s.st().contourmodule.level;
  for (int k = 0; k < 3; ++k) {
    s.feed(s.dir().file("g.grd") + "\np.ps\nN\n");
    ASSERT_EQ(s.fatal([&] { plot_command(s.st()); }), "");
  }
  EXPECT_EQ(s.st().contourmodule.level, before);
  EXPECT_TRUE(s.dir().exists("p.ps"));
}

// The viewer gets the plot path as one argument, whatever it holds.
TEST(ContourPlot, ViewerGetsThePathAsOneArgument) {
  Session s;
  s.dir().write("rec.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/argv.txt\"\n");
  fs::permissions(s.dir().path() / "rec.sh", fs::perms::owner_all);
  s.st().filemodule.dispfil = "\"" + s.dir().file("rec.sh") + "\"";
  s.dir().write("g.grd", "-- flat\n    0    4.0000    4.0000    0.0000\n    5    5    1\n" +
                             std::string(5, ' ') + "1 2 3 4 5\n 1 2 3 4 5\n 1 2 3 4 5\n 1 2 3 4 5\n 1 2 3 4 5\n");
  const std::string name = "my plot; $(touch pwned).ps";
  s.feed(s.dir().file("g.grd") + "\n" + name + "\nY\n");
  ASSERT_EQ(s.fatal([&] { plot_command(s.st()); }), "");
  EXPECT_EQ(s.dir().slurp("argv.txt"), s.dir().file(name) + "\n");
  EXPECT_TRUE(s.dir().exists(name));
  EXPECT_FALSE(s.dir().exists("pwned"));
  EXPECT_NE(s.listing().find("Command used to Display PostScript file: "), std::string::npos);
}

}  // namespace
}  // namespace vzerna::vztest
