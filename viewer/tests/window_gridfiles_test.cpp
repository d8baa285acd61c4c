// Grid files opened in the window as a user opens them: a cube holding two
// values per point (NVal = 2 on its line 3) brings its atom and two maps,
// and an XPLOR file of one title line goes onto that molecule. Each map's
// iso-surface, saved to a PNG file, sits where its own Gaussian is.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "maps/map3d.h"
#include "projection_support.h"
#include "viewer/Viewer.h"
#include "window_support.h"

namespace {

constexpr double kBohr = 0.5291772108;
constexpr int kPoints = 24;
constexpr double kBox = 8.0, kStep = kBox / kPoints;

// 6 e/A^3 at its top, sigma 0.4 A: 0.1 at 1.145 A from it.
double gaussian(const arma::vec3& top, int i, int j, int k) {
  const arma::vec3 p{i * kStep, j * kStep, k * kStep};
  return 6 * std::exp(-arma::dot(p - top, p - top) / 0.32);
}

// A cube on bohr axes, per bohr^3, one carbon at the middle; each point
// holds the values of `tops` in turn.
void writeCube(const QString& path, const std::vector<arma::vec3>& tops) {
  std::string t = "density from C++\nper bohr cubed\n";
  char b[96];
  t += (std::snprintf(b, sizeof b, "%5d%12.6f%12.6f%12.6f%5d\n", 1, 0.0, 0.0, 0.0, int(tops.size())), b);
  for (int a = 0; a < 3; ++a) {
    double v[3] = {0, 0, 0};
    v[a] = kStep / kBohr;
    t += (std::snprintf(b, sizeof b, "%5d%12.6f%12.6f%12.6f\n", kPoints, v[0], v[1], v[2]), b);
  }
  const double mid = kBox / 2 / kBohr;
  t += (std::snprintf(b, sizeof b, "%5d%12.6f%12.6f%12.6f%12.6f\n", 6, 6.0, mid, mid, mid), b);
  for (int i = 0; i < kPoints; ++i)
    for (int j = 0; j < kPoints; ++j) {
      int n = 0;
      const int all = kPoints * int(tops.size());
      for (int k = 0; k < kPoints; ++k)
        for (const arma::vec3& top : tops) {
          t += (std::snprintf(b, sizeof b, "%13.5E", gaussian(top, i, j, k) * kBohr * kBohr * kBohr), b);
          if (++n % 6 == 0 || n == all) t += "\n";
        }
    }
  writeText(path, QString::fromStdString(t));
}

// An XPLOR file of one title line (no REMARK) in e/A^3 over the same box.
void writeXplor(const QString& path, const arma::vec3& top) {
  std::string t = "\n       1\none title, written by hand\n";
  char b[64];
  for (int a = 0; a < 3; ++a) t += (std::snprintf(b, sizeof b, "%8d%8d%8d", kPoints, 0, kPoints - 1), b);
  t += "\n";
  for (double c : {kBox, kBox, kBox, 90.0, 90.0, 90.0}) t += (std::snprintf(b, sizeof b, "%12.5E", c), b);
  t += "\nZYX\n";
  for (int k = 0; k < kPoints; ++k) {
    t += (std::snprintf(b, sizeof b, "%8d\n", k), b);
    int n = 0;
    for (int j = 0; j < kPoints; ++j)
      for (int i = 0; i < kPoints; ++i) {
        t += (std::snprintf(b, sizeof b, "%12.5E", gaussian(top, i, j, k)), b);
        if (++n % 6 == 0 || n == kPoints * kPoints) t += "\n";
      }
  }
  writeText(path, QString::fromStdString(t + "   -9999\n\n"));
}

}  // namespace

TEST(GridFileLayouts, TwoValuesPerPointAndOneTitleXplorAsOpened) {
  const arma::vec3 first{2.5, 4, 4}, second{5.5, 4, 4}, third{4, 6, 4};
  QTemporaryDir dir;
  const QString cube = dir.path() + "/two.cube", xplor = dir.path() + "/one.xplor";
  writeCube(cube, {first, second});
  writeXplor(xplor, third);
  forgetEverything();
  RunningViewer v({"ZernaViewer", cube});
  Interface* w = v.window;
  Viewer* view = w->getViewer();
  showForGl(*view);
  ASSERT_EQ(view->getNbMapsLoaded(), 2) << v.log().right(2000).toStdString();
  ASSERT_NE(w->getMolecule(), nullptr);
  EXPECT_EQ(w->getMolecule()->getInitnbat(), 1);
  EXPECT_TRUE(v.log().contains("holds 2 values per point")) << v.log().right(2000).toStdString();
  EXPECT_TRUE(view->getMap3D(0)->mapName.endsWith("_VAL=1")) << view->getMap3D(0)->mapName.toStdString();
  EXPECT_TRUE(view->getMap3D(1)->mapName.endsWith("_VAL=2")) << view->getMap3D(1)->mapName.toStdString();
  w->openFile(xplor);
  ASSERT_EQ(view->getNbMapsLoaded(), 3) << v.log().right(2000).toStdString();
  EXPECT_EQ(view->getMap3D(2)->mapComment, "one title, written by hand");
  // Each map's highest point, in e/A^3 (the cube's maps read per bohr^3).
  const arma::vec3 tops[3] = {first, second, third};
  for (int m = 0; m < 3; ++m) {
    double top = 0;
    for (int k = 0; k < kPoints; ++k)
      for (int j = 0; j < kPoints; ++j)
        for (int i = 0; i < kPoints; ++i) top = std::max(top, gaussian(tops[m], i, j, k));
    EXPECT_NEAR(view->getMap3D(m)->valMax, top, 1e-4 * top) << m;
  }

  view->changeBackgroundColor(Qt::black);
  view->hideAllAtoms();
  view->setAtomsDisplayList();
  view->camera()->setSceneRadius(10.0);
  view->camera()->setPosition(qglviewer::Vec(4.0, 4.0, 16.0));
  view->camera()->lookAt(qglviewer::Vec(4.0, 4.0, 4.0));
  for (int shown = 0; shown < 3; ++shown) {
    SCOPED_TRACE("map " + std::to_string(shown));
    for (int m = 0; m < 3; ++m) {
      map3d* map = view->getMap3D(m);
      map->valisolevel_1->setText("0.1");
      map->showbutton_1->setChecked(m == shown);
      while (map->surfaceBusy(0)) QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    view->update();
    for (int k = 0; k < 10; ++k) QApplication::processEvents();
    const QString saved = dir.path() + QString("/view%1.png").arg(shown);
    ASSERT_TRUE(view->grabFramebuffer().save(saved));
    const QImage img(saved);
    ASSERT_FALSE(img.isNull());
    for (int m = 0; m < 3; ++m) {
      const arma::fvec3 at = arma::conv_to<arma::fvec>::from(tops[m]);
      const QColor p = img.pixelColor(project(*view, at));
      if (m == shown) {
        EXPECT_GT(p.blue(), 80) << m << " " << p.name().toStdString();
        EXPECT_LE(std::max(p.red(), p.green()), p.blue()) << m << " " << p.name().toStdString();
      } else {
        EXPECT_LT(p.red() + p.green() + p.blue(), 30) << m << " " << p.name().toStdString();
      }
    }
  }
}
