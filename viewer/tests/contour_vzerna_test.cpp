// The plotter on the properties program's own plane maps of the refined
// L-alanine of examples/first-run (the carboxylate plane through C3, O1
// and O2): each sign's pixels against scikit-image's contours of the same
// values and levels, the zero contour across the C-O bonds against
// VZerna's PostScript plot of the file, atoms and half-bonds at their
// fractions.
#include <gtest/gtest.h>

#include <cmath>

#include "contour_fixtures.h"
#include "maps/ContourArea.h"
#include "maps/ContourMap.h"
#include "maps/ContourPlotter.h"

namespace {

bool haveSkimage() { return std::system((std::string(ZERNA_PYTHON) + " -c 'import skimage' 2>/dev/null").c_str()) == 0; }

// Refines the example with Zerna and writes the static deformation and
// total density planes (with their PostScript plots) with VZerna.
struct AlaninePlanes {
  QTemporaryDir dir;
  // Stays false when the constructor returns early; the tests assert it first and print the log,
  // which collects the output of both programs.
  bool ok = false;
  std::string log;
  AlaninePlanes() {
    const QString d = dir.path();
    for (const char* f : {"alanine.hkl", "alanine_01.par", "zerna.inp"})
      QFile::copy(sourceFile(QString("examples/first-run/") + f), d + "/" + f);
    QFile::copy(QString(ZERNA_DATA_DIR) + "/zerna.tab", d + "/zerna.tab");
    QFile::copy(QString(ZERNA_DATA_DIR) + "/WAVEF", d + "/WAVEF");
    int status = 0;
    // All input is copied into the temporary folder and HOME points there, so the run reads and
    // writes its own files. Input from /dev/null keeps a question from waiting on the terminal.
    log = runIn(d, "HOME='" + d.toStdString() + "' '" + ZERNA_EXE + "' zerna.inp < /dev/null", &status);
    if (status != 0 || !QFile::exists(d + "/alanine_02.par")) return;
    // The second program runs with its HOME one level down, in d/home, so its settings file has to
    // be in place there before it starts.
    QDir().mkpath(d + "/home/.config/zerna");
    writeText(d + "/home/.config/zerna/zerna.ini", "FILE  TABL  " + d + "/zerna.tab\nFILE  WAVE  " + d + "/WAVEF\n");
    // One block of answers defines the plane for both maps, so def.grd and tot.grd cover the same
    // section and differ only in the density.
    const QString plane = "PL\n55501\nXY\nC3\n\nO1\n\nO2\n\n\n\n\n\n\n";
    writeText(d + "/v.inp", d + "/alanine_02.par\nCONT\nI\nM\n0.05\n-0.5\n0.5\nSTAT\nDEF\n" + plane +
                                "def.grd\ndef.ps\nN\nSTAT\nTOT\n" + plane + "tot.grd\ntot.ps\nN\n" +
                                // The profile from C3 through O1, 0.05 A steps.
                                "STAT\nDEF\nPL\n55501\nXY\nC3\n\nO1\n\nO2\n\n-0.5 1.8\n0 0\n\n\n\nline.grd\nEND\n");
    log += runIn(d, "HOME='" + d.toStdString() + "/home' '" + VZERNA_EXE + "' v.inp <&-", &status);
    ok = status == 0 && QFile::exists(d + "/def.grd") && QFile::exists(d + "/tot.grd") && QFile::exists(d + "/line.grd");
  }
  QString path(const char* name) const { return dir.path() + "/" + name; }
};

// The static object is built at the first call, so the refinement runs once however many tests ask
// for it. Its folder is shared until the program ends: pictures saved there need names of their
// own, such as def.grd.png and def_zero.png.
AlaninePlanes& planes() {
  static AlaninePlanes p;
  return p;
}

// Contours only, every level solid, at the given step.
ContourMap* openPlain(ContourPlotter& w, const QString& file, const char* step) {
  ContourMap* t = w.addMap(file);
  if (!t) return nullptr;
  t->contourlvl->setText(step);
  // A click toggles, so only ticked boxes are clicked; a click on a box that is already off would
  // bring its marks back. Atoms, bonds and labels have to go because they would cover contour
  // pixels that the scripts look up by exact colour.
  for (QCheckBox* c : {t->atomcheck, t->bondcheck, t->cpcheck, t->atomlabcheck, t->cplabcheck})
    if (c->isChecked()) c->click();
  // Gaps in a dashed contour would leave stretches of the reference line without a pixel near
  // them.
  if (t->dashedcheck_3->isChecked()) t->dashedcheck_3->click();
  return t;
}

// The comparison runs both ways. Every pixel of a sign's colour must lie within 1.5 pixels of a
// reference contour, which catches lines that should not be there; every reference point must have
// a drawn pixel within 1.5 pixels, which catches lines that are missing. A sign without levels
// must have no pixels at all.
TEST(ContourVZerna, PixelsOfEachSignOnScikitImageContours) {
  if (!haveSkimage()) GTEST_SKIP() << "python3-skimage not installed";
  AlaninePlanes& p = planes();
  ASSERT_TRUE(p.ok) << p.log;
  ContourPlotter w;
  w.maps->removeTab(0);
  for (const char* name : {"def.grd", "tot.grd"}) {
    ContourMap* t = openPlain(w, p.path(name), std::string(name) == "def.grd" ? "0.05" : "0.2");
    ASSERT_NE(t, nullptr) << name;
    ContourArea* a = t->getArea();
    // The levels come from the area itself, so scikit-image traces just what was drawn; the
    // positive, negative and zero ones stay apart because each has its own colour.
    QList<float> pos, neg;
    bool zero = false;
    a->levels(&pos, &neg, &zero);
    ASSERT_GT(pos.size(), 3) << name;
    const QString png = p.path(name) + ".png";
    // PNG is lossless, so the script can select pixels by exact RGB values.
    ASSERT_TRUE(a->grab().toImage().save(png));
    // Writes the levels as a Python list. Python accepts the trailing comma, so 0.05 and 0.1
    // become [0.050000,0.100000,] and no levels become [].
    auto list = [](const QList<float>& l) {
      std::string s = "[";
      for (float x : l) s += std::to_string(x) + ",";
      return s + "]";
    };
    // Grid nodes span the whole picture: column i of nx lies at i * W / (nx - 1), so the first and
    // last columns fall on its edges, while a pixel's centre is its index plus 0.5. Pixels in the
    // outer three rows and columns are left out, and so are reference points within 4 pixels of an
    // edge, since the border is not contour. The margin for reference points is wider, so a line
    // near the edge still finds its pixels.
    const std::string out = runPython(
        "import numpy as np\nfrom PIL import Image\nfrom skimage import measure\n"
        "L = open('" + p.path(name).toStdString() + "').read().split('\\n')\n"
        "n = int(L[1].split()[0]); nx, ny = [int(t) for t in L[2 + n].split()[:2]]\n"
        "vals = []\nfor l in L[3 + n:]:\n  if l.startswith('--End'): break\n  vals += [float(t) for t in l.split()]\n"
        "v = np.array(vals, dtype=np.float32).reshape(ny, nx)\n"
        "img = np.asarray(Image.open('" + png.toStdString() + "').convert('RGB')).astype(int)\n"
        "H, W = img.shape[:2]\n"
        "groups = {(0, 0, 255): " + list(pos) + ", (255, 0, 0): " + list(neg) + ", (255, 255, 0): " +
        (zero ? "[0.0]" : "[]") + "}\n"
        "report = []; ok = True\n"
        "for rgb, levels in groups.items():\n"
        "  pts = []\n"
        "  for c in levels:\n"
        // High values joined through saddle cells, as the plotter joins
        // them; each contour densified to quarter pixels.
        "    for seg in measure.find_contours(v, c, fully_connected='high'):\n"
        "      q = np.c_[seg[:, 1] * W / (nx - 1), seg[:, 0] * H / (ny - 1)]\n"
        "      for a, b in zip(q[:-1], q[1:]):\n"
        "        k = max(int(np.hypot(*(b - a)) * 4), 1)\n"
        "        pts.append(a + np.outer(np.arange(k) / k, b - a))\n"
        "      pts.append(q[-1:])\n"
        "  pts = np.vstack(pts) if pts else np.zeros((0, 2))\n"
        "  ys, xs = np.nonzero((img[:, :, 0] == rgb[0]) & (img[:, :, 1] == rgb[1]) & (img[:, :, 2] == rgb[2]))\n"
        "  keep = (xs > 2) & (xs < W - 3) & (ys > 2) & (ys < H - 3)\n"
        "  px = np.c_[xs[keep] + 0.5, ys[keep] + 0.5]\n"
        "  inner = pts[(pts[:, 0] > 4) & (pts[:, 0] < W - 4) & (pts[:, 1] > 4) & (pts[:, 1] < H - 4)]\n"
        "  if len(levels) == 0:\n"
        "    ok = ok and len(px) == 0; continue\n"
        "  from scipy.spatial import cKDTree\n"
        "  d1 = cKDTree(pts).query(px)[0] if len(px) else np.zeros(0)\n"
        // Contours drawn later (zero over positive, negative over both) may
        // cover a line where levels crowd.
        "  later = {(0, 0, 255): [(0, 0, 255), (255, 255, 0), (255, 0, 0)], (255, 255, 0): [(255, 255, 0), (255, 0, 0)],"
        " (255, 0, 0): [(255, 0, 0)]}[rgb]\n"
        "  m = np.zeros(img.shape[:2], bool)\n"
        "  for c in later: m |= (img[:, :, 0] == c[0]) & (img[:, :, 1] == c[1]) & (img[:, :, 2] == c[2])\n"
        "  ly, lx = np.nonzero(m)\n"
        "  d2 = cKDTree(np.c_[lx + 0.5, ly + 0.5]).query(inner)[0] if len(inner) else np.zeros(0)\n"
        "  ok = ok and len(px) > 100 and d1.max() <= 1.5 and d2.max() <= 1.5\n"
        "  report.append((rgb, len(px), len(inner), float(d1.max()) if len(d1) else -1, float(d2.max()) if len(d2) else -1,"
        " px[d1.argmax()].tolist() if len(d1) else 0, inner[d2.argmax()].tolist() if len(d2) else 0))\n"
        "print('RESULT', ok, report)\n");
    // The script prints its report in either case, so a failure shows the pixel counts, the
    // largest distances and where they occur.
    EXPECT_NE(out.find("RESULT True"), std::string::npos) << name << ": " << out;
  }
}

// Both plots are reduced to fractions along the bond, 0 at C3 and 1 at the oxygen, which makes the
// page in points and the picture in pixels comparable. On the page a crossing is where a yellow
// segment cuts the bond line; in the picture it is the middle of a run of samples that touch
// yellow.
TEST(ContourVZerna, ZeroContourCrossesTheBondsWhereVZernaPlotsIt) {
  AlaninePlanes& p = planes();
  ASSERT_TRUE(p.ok) << p.log;
  ContourPlotter w;
  w.maps->removeTab(0);
  ContourMap* t = openPlain(w, p.path("def.grd"), "0.05");
  ASSERT_NE(t, nullptr);
  ContourArea* a = t->getArea();
  const QString png = p.path("def_zero.png");
  ASSERT_TRUE(a->grab().toImage().save(png));
  // The bond is sampled at 2000 fractions from 0.02 to 0.98, each looking at 3 x 3 pixels so that
  // a thin line is not missed. The tolerance is one grid step divided by the bond length: with a
  // longer side of 5, 101 nodes and a bond of 1.25 it is 0.05 / 1.25 = 0.04. Half a dash gap, 0.1
  // cm, is about 2.86 points at the page's 72 / 2.52 points per cm.
  const std::string out = runPython(
      "import numpy as np, re\nfrom PIL import Image\n"
      "d = '" + p.dir.path().toStdString() + "/'\n"
      "L = open(d + 'def.grd').read().split('\\n')\n"
      "n, X, Y = int(L[1].split()[0]), float(L[1].split()[1]), float(L[1].split()[2])\n"
      "atoms = {l.split()[0]: (float(l.split()[1]), float(l.split()[2])) for l in L[2:2+n]}\n"
      "nx = int(L[2 + n].split()[0])\n"
      // VZerna's page: 16 cm on the longer side, origin 2 cm + 18 pt, y up.
      "s = 16.0 / max(X, Y); Hc = Y * s\n"
      "def page(fx, fy):\n  return np.array(((2 + fx * X * s) * 72 / 2.52 + 18, (2 + (1 - fy) * Hc) * 72 / 2.52 + 18))\n"
      "segs = []; colour = None\n"
      "for l in open(d + 'def.ps'):\n"
      "  w = l.split()\n"
      "  if len(w) == 1 and w[0] in ('black','red','green','blue','yello','viole','turqu','grey'): colour = w[0]\n"
      "  m = re.match(r'\\s*(\\S+)\\s+(\\S+) m\\s+(\\S+)\\s+(\\S+) l s', l)\n"
      "  if m and colour == 'yello': segs.append([float(t) for t in m.groups()])\n"
      "img = np.asarray(Image.open('" + png.toStdString() + "').convert('RGB')).astype(int)\n"
      "H, W = img.shape[:2]\n"
      "yellow = (img[:, :, 0] == 255) & (img[:, :, 1] == 255) & (img[:, :, 2] == 0)\n"
      "step = 1.0 / (nx - 1)\n"
      "ok = len(segs) > 10; report = []\n"
      "for b in ('O1', 'O2'):\n"
      "  A = np.array(atoms['C3']); B = np.array(atoms[b]); Lb = np.hypot((B[0]-A[0]) * X, (B[1]-A[1]) * Y)\n"
      "  P = page(*A); Q = page(*B); ps = []\n"
      "  for x0, y0, x1, y1 in segs:\n"
      "    dd = np.array([x1 - x0, y1 - y0]); e = Q - P; den = dd[0] * e[1] - dd[1] * e[0]\n"
      "    if abs(den) < 1e-12: continue\n"
      "    w0 = np.array([P[0] - x0, P[1] - y0]); sa = (w0[0] * e[1] - w0[1] * e[0]) / den; ta = (w0[0] * dd[1] - w0[1] * dd[0]) / den\n"
      "    if 0 <= sa <= 1 and 0 <= ta <= 1: ps.append(ta)\n"
      "  ts = np.linspace(0.02, 0.98, 2000); hit = []\n"
      "  for t in ts:\n"
      "    x = (A[0] + t * (B[0] - A[0])) * W; y = (A[1] + t * (B[1] - A[1])) * H\n"
      "    i, j = int(x), int(y)\n"
      "    hit.append(yellow[max(j-1,0):j+2, max(i-1,0):i+2].any())\n"
      "  runs = []; k = 0\n"
      "  while k < len(ts):\n"
      "    if hit[k]:\n"
      "      e = k\n"
      "      while e + 1 < len(ts) and hit[e + 1]: e += 1\n"
      "      runs.append((ts[k] + ts[e]) / 2); k = e + 1\n"
      "    else: k += 1\n"
      // a grid step in bond fractions
      "  tol = max(X, Y) * step / Lb\n"
      "  ok = ok and len(ps) > 0 and len(runs) > 0\n"
      // VZerna dashes its zero level (0.2 cm dashes and gaps): a crossing of
      // ours may fall in a gap, so the nearest dash lies within a grid step
      // and half a gap of it.
      "  def near(z):\n"
      "    c = P + z * (Q - P); best = 1e9\n"
      "    for x0, y0, x1, y1 in segs:\n"
      "      a0 = np.array([x0, y0]); dd = np.array([x1 - x0, y1 - y0]); u = np.clip(np.dot(c - a0, dd) / max(np.dot(dd, dd), 1e-12), 0, 1)\n"
      "      best = min(best, np.linalg.norm(a0 + u * dd - c))\n"
      "    return best\n"
      "  steppt = max(X, Y) * step * s * 72 / 2.52; gap = 0.1 * 72 / 2.52\n"
      "  ok = ok and all(min(abs(r - q) for r in runs) < tol for q in ps) and all(near(r) < steppt + gap for r in runs)\n"
      "  report.append((b, sorted(ps), runs, tol, [near(r) for r in runs], steppt + gap))\n"
      "print('RESULT', ok, report)\n");
  // Each crossing on the page needs a run in the picture within the tolerance, and each run needs
  // a dash nearby, so neither plot may have a crossing that the other lacks.
  EXPECT_NE(out.find("RESULT True"), std::string::npos) << out;
}

TEST(ContourVZerna, AtomsAtTheirFractionsAndHalfBondsMeet) {
  AlaninePlanes& p = planes();
  ASSERT_TRUE(p.ok) << p.log;
  ContourPlotter w;
  w.maps->removeTab(0);
  // Opened without openPlain, because here the atoms and bonds themselves are looked at.
  ContourMap* t = w.addMap(p.path("def.grd"));
  ASSERT_NE(t, nullptr);
  ContourArea* a = t->getArea();
  // Contours out of the way: a range above the map.
  t->minval->setText("100");
  t->maxval->setText("101");
  t->atomlabcheck->click();
  const QImage img = a->grab().toImage();
  const float W = a->width(), H = a->height();
  int marked = 0;
  for (const ATOM2D& x : a->atoms) {
    const float px = x.pos[0] * W, py = x.pos[1] * H;
    // Atoms near an edge or off the map are passed over; the pixel read below has to lie inside
    // the picture.
    if (px < 8 || py < 8 || px > W - 8 || py > H - 8) continue;
    // An atom is marked only if the size of its third component is below dplane. The check works
    // both ways: with dplane at 0.1, an atom at -0.3 must not have a black pixel at its place.
    const bool shown = std::fabs(x.pos[2]) < a->dplane;
    EXPECT_EQ(img.pixelColor(int(px), int(py)) == QColor(Qt::black), shown) << x.name.toStdString();
    marked += shown;
  }
  // Keeps the loop from passing when hardly any atom was marked.
  EXPECT_GE(marked, 4);
  // C3-O1 and C3-O2: one shared end half-way, drawn.
  auto find = [&](const char* n) {
    for (const ATOM2D& x : a->atoms)
      if (x.name == n) return x;
    return ATOM2D();
  };
  const ATOM2D c3 = find("C3");
  for (const char* o : {"O1", "O2"}) {
    const ATOM2D b = find(o);
    bool shared = false;
    // Both atoms must hold the very same end, so the components are compared exactly; accu counts
    // the unequal ones. The end is in pixels: with fractions 0.4 and 0.6 and a width of 500 it
    // lies at x = 250.
    for (const arma::fvec3& e : c3.bondEnds)
      for (const arma::fvec3& f : b.bondEnds)
        if (arma::accu(e != f) == 0) {
          shared = true;
          EXPECT_NEAR(e[0], (c3.pos[0] + b.pos[0]) / 2 * W, 0.01) << o;
          EXPECT_NEAR(e[1], (c3.pos[1] + b.pos[1]) / 2 * H, 0.01) << o;
          EXPECT_TRUE(colourNear(img, e[0], e[1], Qt::black, 1)) << o;
        }
    EXPECT_TRUE(shared) << o;
  }
}

// VZerna's profile through C3 and O1: the curve runs from the band's left
// end to its right end, and the density's peak on C3 is drawn above C3's
// marker.
TEST(ContourVZerna, ProfileThroughC3AndO1) {
  AlaninePlanes& p = planes();
  ASSERT_TRUE(p.ok) << p.log;
  ContourPlotter w;
  w.maps->removeTab(0);
  ContourMap* t = w.addMap(p.path("line.grd"));
  ASSERT_NE(t, nullptr);
  ContourArea* a = t->getArea();
  ASSERT_TRUE(a->is1d);
  // From -0.5 to 1.8 in steps of 0.05 there are 46 intervals, hence 47 nodes.
  ASSERT_EQ(a->cont_nx, 47);
  const QImage img = a->grab().toImage();
  const double W = a->width(), H = a->height();
  // Index of the highest value, the first one if several are equal. As a fraction of the profile
  // it is divided by 46, not 47: node 10 lies at 10 / 46 = 0.217.
  const int peak = static_cast<int>(std::max_element(a->curve.begin(), a->curve.end()) - a->curve.begin());
  const ATOM2D* c3 = nullptr;
  // The loop variable must stay a reference: c3 points into the area's own list and would dangle
  // if x were a copy.
  for (const ATOM2D& x : a->atoms)
    if (x.name == "C3") c3 = &x;
  ASSERT_NE(c3, nullptr);
  // The atom sits on a node of the profile.
  EXPECT_NEAR(c3->pos[0], double(peak) / (a->cont_nx - 1), 1e-4);
  // The band is inset by 35 pixels on the left and right, so fraction 0 lies at 35 and fraction 1
  // at W - 35; with W = 570, a fraction of 0.5 gives 285.
  const double X = 35 + c3->pos[0] * (W - 70);
  // The curve's highest value is expected at the top of the band, 25 pixels down; the marker is
  // looked for at H - 21, just below the band's lower edge at H - 25.
  EXPECT_TRUE(colourNear(img, X, 25, Qt::blue, 1));
  EXPECT_TRUE(colourNear(img, X, H - 21, Qt::black, 0));
  // Scales values to the band's height: contourMax falls at y = 25 and contourMin at H - 25. Both
  // end nodes are checked, at x = 35 and W - 35.
  const double range = a->contourMax - a->contourMin;
  for (int i : {0, a->cont_nx - 1})
    EXPECT_TRUE(colourNear(img, 35 + double(i) / (a->cont_nx - 1) * (W - 70),
                           25 + (a->contourMax - a->curve[i]) / range * (H - 50), Qt::blue, 1))
        << i;
}

}  // namespace
