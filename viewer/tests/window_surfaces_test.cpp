// Iso-surfaces of a grid opened in the window, shown from the map's panel
// the way a user does it: the level typed, "Show" ticked, no "Update". The
// picture saved to a file holds the surface in its colour where numpy's
// Gaussian is, the background around it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>

#include "maps/map3d.h"
#include "numpy_maps.h"
#include "viewer/Viewer.h"
#include "projection_support.h"
#include "window_support.h"

TEST(MapSurfaces, ShowAloneDrawsTheSurface) {
  struct Case {
    int surface;
    const char* what;
  };
  const Case cases[] = {{0, "surface 1, blue"}, {1, "surface 2, red"}};
  for (const Case& c : cases) {
    QTemporaryDir dir;
    writeDensityMaps(dir.path());
    forgetEverything();
    RunningViewer v({"ZernaViewer", dir.path() + "/rho.cube"});
    Viewer* view = v.window->getViewer();
    showForGl(*view);
    ASSERT_EQ(view->getNbMapsLoaded(), 1) << v.log().right(2000).toStdString();
    map3d* m = view->getMap3D(0);
    view->changeBackgroundColor(Qt::black);
    view->hideAllAtoms();
    view->setAtomsDisplayList();
    // The Gaussian's top, at the middle of the grid's 24 points.
    const arma::fvec3 top = m->grid2orth(12.f, 12.f, 12.f);
    view->camera()->setSceneRadius(10.0);
    view->camera()->setPosition(qglviewer::Vec(top(0), top(1), top(2) + 12.0));
    view->camera()->lookAt(qglviewer::Vec(top(0), top(1), top(2)));

    // 6 exp(-r^2 / 0.32) = 0.1 at r = 1.13 A.
    (c.surface == 0 ? m->valisolevel_1 : m->valisolevel_2)->setText("0.1");
    (c.surface == 0 ? m->showbutton_1 : m->showbutton_2)->setChecked(true);
    while (m->surfaceBusy(c.surface)) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(m->surfaceTriangles[c.surface].empty()) << c.what;
    view->update();
    for (int k = 0; k < 10; ++k) QApplication::processEvents();
    const QString saved = dir.path() + "/view.png";
    ASSERT_TRUE(view->grabFramebuffer().save(saved));
    const QImage img(saved);
    ASSERT_FALSE(img.isNull());

    // The middle and four points 0.8 A off it lie on the surface: its
    // colour, or the white of its highlight, and somewhere its own hue.
    int hued = 0;
    for (const arma::fvec3& off : {arma::fvec3{0, 0, 0}, arma::fvec3{0.8f, 0, 0}, arma::fvec3{-0.8f, 0, 0},
                                   arma::fvec3{0, 0.8f, 0}, arma::fvec3{0, -0.8f, 0}}) {
      const QColor p = img.pixelColor(project(*view, top + off));
      const int own = c.surface == 0 ? p.blue() : p.red();
      const int others = c.surface == 0 ? std::max(p.red(), p.green()) : std::max(p.blue(), p.green());
      EXPECT_GT(own, 80) << c.what << " " << p.name().toStdString();
      EXPECT_LE(others, own) << c.what << " " << p.name().toStdString();
      hued += own > 2 * others;
    }
    EXPECT_GT(hued, 0) << c.what;
    // 2 A off the top along x: outside the surface, the black background.
    const QColor beside = img.pixelColor(project(*view, top + arma::fvec3{2.f, 0.f, 0.f}));
    EXPECT_LT(beside.red() + beside.green() + beside.blue(), 30) << c.what << " " << beside.name().toStdString();
  }
}
