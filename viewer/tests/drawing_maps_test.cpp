// An iso-surface drawn in a real view under the virtual X server: a sphere
// of the map's surface shows in its colour with back faces culled (so its
// front faces turn outwards), the background around it untouched.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QGLViewer/qglviewer.h>

#include "maps_fixture.h"
#include "viewer_test_support.h"

namespace {

class MapView : public QGLViewer {
 public:
  map3d* map = nullptr;

 protected:
  void init() override { setBackgroundColor(Qt::black); }
  void draw() override {
    if (map && map->showSurface[0]) map->drawmap(0);
  }
};

}  // namespace

TEST(DrawingMaps, SphereSurfaceFacesOutwards) {
  auto m = makeMap({4, 4, 4, 90, 90, 90}, {40, 40, 40}, {-20, -20, -20}, {20, 20, 20},
                   [](const arma::fvec3& p) { return 4.0 - arma::dot(p, p); });
  m->buildSurface(0, 4.0f - 1.2f * 1.2f);
  ASSERT_FALSE(m->surfaceTriangles[0].empty());
  MapView view;
  view.setStateFileName(QString());
  view.map = m.get();
  view.resize(400, 400);
  view.show();
  view.setSceneCenter(qglviewer::Vec(0, 0, 0));
  view.setSceneRadius(3.0);
  view.camera()->setPosition(qglviewer::Vec(0.5, 0.8, 8.0));
  view.camera()->lookAt(qglviewer::Vec(0, 0, 0));
  auto grab = [&] {
    view.update();
    for (int k = 0; k < 10; ++k) QApplication::processEvents();
    return view.grabFramebuffer();
  };
  auto at = [&](const QImage& img, const qglviewer::Vec& p) {
    const qglviewer::Vec s = view.camera()->projectedCoordinatesOf(p);
    return img.pixelColor(int(s.x * img.width() / view.width()), int(s.y * img.height() / view.height()));
  };
  for (int k = 0; k < 20; ++k) QApplication::processEvents();
  m->showbutton_1->setChecked(true);
  QImage img = grab();
  ASSERT_FALSE(img.isNull());
  const QColor centre = at(img, qglviewer::Vec(0, 0, 0)), far = at(img, qglviewer::Vec(2.5, 2.5, 0));
  EXPECT_GT(centre.blue(), 60) << centre.name().toStdString();
  EXPECT_GT(centre.blue(), 2 * std::max(centre.red(), centre.green())) << centre.name().toStdString();
  EXPECT_LT(far.red() + far.green() + far.blue(), 30) << far.name().toStdString();
  // "Show" off: nothing drawn.
  m->showbutton_1->setChecked(false);
  img = grab();
  const QColor hidden = at(img, qglviewer::Vec(0, 0, 0));
  EXPECT_LT(hidden.red() + hidden.green() + hidden.blue(), 30) << hidden.name().toStdString();
}
