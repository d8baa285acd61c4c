// Slices through analytic maps: the samples written to the plane and line
// grid files against numpy (trilinear) and closed forms (tricubic), the
// atoms listed beside the plane, the layout the plotter reads, gradient
// lines against the field's gradient, and the guards of degenerate inputs.
#include <gtest/gtest.h>

#include <QFileInfo>

#include <QGLViewer/manipulatedFrame.h>

#include <cmath>
#include <sstream>

#include "maps/ClippingPlane.h"
#include "maps/ContourMap.h"
#include "maps/ContourPlotter.h"
#include "maps/gradientFrame.h"
#include "maps_fixture.h"
#include "molecule/Atom.h"
#include "molecule/Molecule.h"
#include "viewer_test_support.h"

using qglviewer::Vec;

namespace {

// Orthogonal 6 A cell, 0.1 A steps, the whole cell.
std::unique_ptr<map3d> cellMap(const std::function<double(const arma::fvec3&)>& f) {
  return makeMap({6, 6, 6, 90, 90, 90}, {60, 60, 60}, {0, 0, 0}, {60, 60, 60}, f);
}

double gauss(const arma::fvec3& p) {
  const double dx = p(0) - 3.4, dy = p(1) - 3.3, dz = p(2) - 3.0;
  return std::exp(-(dx * dx + dy * dy + dz * dz) / 1.5) + 0.2 * std::sin(p(0)) * std::cos(p(1));
}

struct Fixture {
  QTemporaryDir dir;
  std::unique_ptr<Molecule> mol;
  // Three defining atoms (the plane z = 3, x towards the second), one atom
  // 1.7 A above the plane, one 1.8 A below it, one beyond the half diagonal.
  Fixture() {
    writeText(dir.path() + "/m.xyz",
              "6\nslice atoms\nC 3.0 3.0 3.0\nO 4.0 3.0 3.0\nN 3.0 4.0 3.0\n"
              "S 3.5 3.2 4.7\nP 2.5 2.8 1.2\nF 5.9 5.9 3.0\n");
    mol.reset(Molecule::readXYZ((dir.path() + "/m.xyz").toLatin1().constData()));
  }
  std::unique_ptr<clippingplane> slice(map3d* m) {
    Vec pts[3] = {Vec(3, 3, 3), Vec(4, 3, 3), Vec(3, 4, 3)};
    return std::make_unique<clippingplane>(1, m->mapName + "_0", mol.get(), m, pts, 0, 1, 2, dir.path(),
                                           QColor(Qt::red), nullptr);
  }
};

// The file names a slice hands to the plotter.
struct Sent {
  QStringList names;
  QMetaObject::Connection c;
  explicit Sent(clippingplane* s) {
    c = QObject::connect(s, &clippingplane::sendgridtoload, [this](QString n) { names << n; });
  }
  ~Sent() { QObject::disconnect(c); }
};

struct GridFile {
  QStringList title, atoms;
  int nx = 0, ny = 0;
  std::vector<double> values;
  QStringList lines;
};

GridFile readGrid(const QString& path) {
  GridFile g;
  g.lines = readText(path).split('\n');
  g.title << g.lines[0];
  const int natoms = g.lines[1].left(5).trimmed().toInt();
  for (int a = 0; a < natoms; ++a) g.atoms << g.lines[2 + a];
  const QStringList h = g.lines[2 + natoms].split(' ', Qt::SkipEmptyParts);
  g.nx = h[0].toInt();
  g.ny = h[1].toInt();
  for (int l = 3 + natoms; l < g.lines.size() && !g.lines[l].startsWith("--End"); ++l)
    for (const QString& w : g.lines[l].split(' ', Qt::SkipEmptyParts)) g.values.push_back(w.toDouble());
  return g;
}

}  // namespace

TEST(Slices, PlaneFileAgainstNumpyAndClosedForms) {
  Fixture fx;
  ASSERT_TRUE(fx.mol);
  auto m = cellMap(gauss);
  m->mapName = "gauss_0";
  auto s = fx.slice(m.get());
  Sent sent(s.get());
  s->sendgrid();
  ASSERT_EQ(sent.names.size(), 1);
  const QString file = sent.names[0];
  EXPECT_EQ(QFileInfo(file).fileName(), QString("slice2D_%1.grd").arg(s->sliceNumber));
  const GridFile g = readGrid(file);
  EXPECT_EQ(g.title[0], " Map = gauss_0_0   Plane =  " + fx.mol->getAtom(1)->getName() + " - " +
                            fx.mol->getAtom(0)->getName() + " - " + fx.mol->getAtom(2)->getName());
  EXPECT_EQ(g.lines[1], "    4    4.0000    4.0000    0.0000");
  ASSERT_EQ(g.nx, 50);
  ASSERT_EQ(g.ny, 50);
  ASSERT_EQ(g.values.size(), 2500u);
  // Every value takes 14 characters; rows of 50 end with a full line.
  const int first = 2 + 4 + 1;
  EXPECT_EQ(g.lines[first].size(), 5 * 14);
  EXPECT_TRUE(g.lines.last().isEmpty() && g.lines[g.lines.size() - 2] == "--End of Section #  1  ; Z =   0.00000");

  // numpy's trilinear interpolation of the same function on the same grid,
  // at the samples (corner (1, 1, 3), 4 A edges, x fastest).
  std::ostringstream py;
  py << "import numpy as np\nfrom scipy.ndimage import map_coordinates\n"
        "h=0.1\ni=np.arange(61)*h\nX,Y,Z=np.meshgrid(i,i,i,indexing='ij')\n"
        "F=np.exp(-((X-3.4)**2+(Y-3.3)**2+(Z-3.0)**2)/1.5)+0.2*np.sin(X)*np.cos(Y)\n"
        "F=F.astype(np.float32).astype(np.float64)\n"
        "u=1+np.arange(50)*4/49\nV,U=np.meshgrid(u,u,indexing='ij')\n"
        "pts=np.array([U.ravel()/h,V.ravel()/h,np.full(U.size,3.0/h)])\n"
        "for v in map_coordinates(F,pts,order=1): print(repr(float(v)))\n";
  std::istringstream ref(runPython(py.str()));
  double worst = 0;
  for (double v : g.values) {
    double r;
    ref >> r;
    worst = std::max(worst, std::fabs(v - r));
  }
  EXPECT_LT(worst, 2e-6);

  // Atoms: h is the signed distance to the plane, 1.7 A is listed, 1.8 A
  // and the atom beyond the half diagonal are not.
  ASSERT_EQ(g.atoms.size(), 4);
  QStringList names;
  for (const QString& a : g.atoms) names << a.split(' ', Qt::SkipEmptyParts)[0];
  EXPECT_TRUE(names.contains(fx.mol->getAtom(3)->getName()));
  EXPECT_FALSE(names.contains(fx.mol->getAtom(4)->getName()));
  EXPECT_FALSE(names.contains(fx.mol->getAtom(5)->getName()));
  const QStringList sAtom = g.atoms[3].split(' ', Qt::SkipEmptyParts);
  EXPECT_EQ(sAtom[1], "0.6250");  // (3.5 - 1) / 4
  EXPECT_EQ(sAtom[2], "0.5500");
  EXPECT_EQ(sAtom[3], "1.7000");

  // The plotter reads what was written.
  ContourPlotter plotter;
  ContourMap* read = plotter.addMap(file);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->getStatus());
}

TEST(Slices, TricubicValuesAndModes) {
  Fixture fx;
  // A cubic polynomial: tricubic interpolation is exact on it.
  auto cubic = [](const arma::fvec3& p) {
    const double x = p(0) - 3, y = p(1) - 3, z = p(2) - 3;
    return 0.1 * x * x * x - 0.2 * x * y * y + 0.05 * z * z * z + 0.3 * x * y * z + 1;
  };
  auto m = cellMap(cubic);
  auto s = fx.slice(m.get());
  for (int mode : {1, 2}) {
    s->ui.interpolationbox->setCurrentIndex(mode);
    Sent sent(s.get());
    s->sendgrid();
    ASSERT_EQ(sent.names.size(), 1);
    const GridFile g = readGrid(sent.names[0]);
    double worst = 0;
    for (int j = 0; j < 50; ++j)
      for (int i = 0; i < 50; ++i) {
        const arma::fvec3 p{float(1 + i * 4.0 / 49), float(1 + j * 4.0 / 49), 3.f};
        worst = std::max(worst, std::fabs(g.values[std::size_t(i + 50 * j)] - cubic(p)));
      }
    EXPECT_LT(worst, 2e-5) << "mode " << mode;
    // The centre value is the tricubic value with "Pure Tricubic" too.
    EXPECT_NEAR(s->ui.propValue->text().toDouble(), cubic(arma::fvec3{3, 3, 3}), 1e-5) << "mode " << mode;
  }
}

TEST(Slices, LineModeAndLayoutOfShortRows) {
  Fixture fx;
  auto m = cellMap([](const arma::fvec3& p) { return p(0) + 2 * p(1); });
  auto s = fx.slice(m.get());
  // 7 x 3 samples: rows of five values and two.
  s->sampleCountX = 7;
  s->sampleCountY = 3;
  s->sendgrid();
  GridFile g = readGrid(s->lastExport());
  ASSERT_EQ(g.values.size(), 21u);
  int rowLines = 0;
  for (const QString& l : g.lines)
    if (l.size() == 5 * 14) ++rowLines;
  EXPECT_EQ(rowLines, 3);
  // Squeezing y makes a line along x: 55 samples at the slider's start.
  s->ui.planey_spin->setValue(0.0);
  s->ui.planey_spin_neg->setValue(0.0);
  s->ui.planex_spin->setValue(2.1);
  s->ui.planex_spin->setValue(2.0);
  EXPECT_TRUE(s->lineMode);
  EXPECT_FALSE(s->ui.colormapBox->isEnabled());
  s->sendgrid();
  EXPECT_TRUE(s->lastExport().endsWith(QString("slice1D_%1.grd").arg(s->sliceNumber)));
  g = readGrid(s->lastExport());
  EXPECT_EQ(g.nx, 55);
  EXPECT_EQ(g.ny, 1);
  ASSERT_EQ(g.values.size(), 55u);
  for (int i = 0; i < 55; ++i) EXPECT_NEAR(g.values[std::size_t(i)], 1 + i * 4.0 / 54 + 6, 1e-5);
  EXPECT_TRUE(g.title[0].endsWith("direction"));
}

TEST(Slices, OrientationsAndManualTitle) {
  Fixture fx;
  auto m = cellMap(gauss);
  auto s = fx.slice(m.get());
  EXPECT_FALSE(s->hasMoved);
  s->ui.planebox->setCurrentIndex(1);  // "YZ": normal from the first atom to the second
  QCoreApplication::processEvents();
  EXPECT_TRUE(s->hasMoved);
  const Vec n = s->orientation.rotate(Vec(0, 0, 1));
  EXPECT_NEAR(n.x, 1, 1e-6);
  s->sendgrid();
  EXPECT_TRUE(readGrid(s->lastExport()).title[0].endsWith("   Plane manually oriented "));
}

TEST(Slices, GradientLinesFollowTheField) {
  Fixture fx;
  auto m = cellMap([](const arma::fvec3& p) {
    const double dx = p(0) - 3.4, dy = p(1) - 3.3, dz = p(2) - 3.0;
    return std::exp(-(dx * dx + dy * dy + dz * dz) / 1.5);
  });
  auto s = fx.slice(m.get());
  s->ui.gradient_check->click();
  ASSERT_EQ(s->uphillPaths.size(), 64);
  int checked = 0;
  for (const auto* set : {&s->uphillPaths, &s->downhillPaths})
    for (const QList<Vec>& path : *set)
      for (int k = 0; k + 1 < path.size(); ++k) {
        const Vec a = path[k], d = path[k + 1] - a;
        const Vec r = a - Vec(3.4, 3.3, 3.0);
        if (r.norm() < 0.5 || r.norm() > 2.0) continue;
        const Vec grad = -r;  // direction of the gradient of exp(-r^2)
        const double c = std::fabs(d * grad) / (d.norm() * grad.norm());
        EXPECT_GT(c, std::cos(5 * M_PI / 180)) << a.x << " " << a.y << " " << a.z;
        ++checked;
      }
  EXPECT_GT(checked, 100);
}

TEST(Slices, DegenerateInputsAndFileFailures) {
  Fixture fx;
  auto m = cellMap(gauss);
  auto s = fx.slice(m.get());
  // A zero extent and a seed density of 1 still give finite samples.
  s->ui.mapcolor_check->click();
  s->ui.gradient_check->click();
  s->ui.planex_spin->setValue(-2.0);
  s->ui.graddensity->setValue(1);
  EXPECT_GE(s->sampleCountX, 2);
  EXPECT_EQ(s->seedRows, 2);
  for (const auto& row : s->samplePoints)
    for (const Vec& p : row) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  EXPECT_TRUE(s->uphillPaths.isEmpty());
  // A file that cannot be created is reported and not handed over.
  s->workDir = fx.dir.path() + "/missing/folder";
  setDialogHook([](const DialogRequest&) { return DialogAnswer(); });
  Sent sent(s.get());
  s->sendgrid();
  setDialogHook({});
  EXPECT_EQ(sent.names.size(), 0);
  // Numbers only grow: a later slice never reuses an earlier number.
  auto t = fx.slice(m.get());
  auto u = fx.slice(m.get());
  EXPECT_GT(t->sliceNumber, s->sliceNumber);
  EXPECT_GT(u->sliceNumber, t->sliceNumber);
}

TEST(Slices, FrameMovesCoalesce) {
  Fixture fx;
  auto m = cellMap(gauss);
  auto s = fx.slice(m.get());
  s->ui.mapcolor_check->click();
  const int before = s->recomputeCount;
  for (int k = 0; k < 20; ++k) s->getFrame()->setPosition(Vec(3, 3, 3 + 0.01 * k));
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(s->recomputeCount, before + 1);
  EXPECT_NEAR(s->center.z, 3.19, 1e-9);
}

TEST(Slices, TextureFollowsTheEditor) {
  Fixture fx;
  auto m = cellMap(gauss);
  auto s = fx.slice(m.get());
  s->ui.blacklinescheck_grad->setChecked(true);
  for (int band = 0; band < 32; ++band) {
    EXPECT_EQ(s->texels[4 * 8 * band], 0);
    EXPECT_EQ(s->texels[4 * 8 * band + 3], 255);
  }
  // First texel: the gradient's first colour (green).
  s->ui.blacklinescheck_grad->setChecked(false);
  EXPECT_GT(s->texels[1], 240);
  EXPECT_LT(s->texels[0], 20);
  // Equal Map Min and Map Max are accepted with an extent of 0.1.
  s->ui.mapmintext->setText("0.5");
  s->ui.mapmaxtext->setText("0.5");
  s->updatemapxextremes();
  EXPECT_NEAR(s->gradientEditor->extend, 0.1, 1e-7);
  EXPECT_NEAR(s->getCoordFromGrad(3.4f, 3.3f, 3.0f), (float(m->get_gridval_trilineaire({3.4f, 3.3f, 3.0f})) - 0.5) / 0.1, 1e-4);
  // A maximum above the map's is refused and both boxes are put back.
  s->ui.mapmaxtext->setText(QString::number(m->valMax + 1));
  s->updatemapxextremes();
  EXPECT_EQ(s->ui.mapmaxtext->text().toDouble(), 0.5);
}
