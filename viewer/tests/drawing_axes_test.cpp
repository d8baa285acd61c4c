// Drawing of local axes in a real view under the virtual X server: each
// arrow in its colour along its projected direction, nothing for a frame
// that could not be built.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QGLViewer/qglviewer.h>

#include "molecule/Atom.h"
#include "viewer_test_support.h"

namespace {

class AxesView : public QGLViewer {
 public:
  // Plain pointers that the view does not own; the atoms are declared before the view in the test
  // and so outlive it.
  std::vector<const AxisSystem*> frames;
  AxisMode mode = AXIS_ORTHOGONAL;

 protected:
  // With lighting off the arrows keep their plain colours, which the pixel checks depend on.
  void init() override {
    setBackgroundColor(Qt::black);
    glDisable(GL_LIGHTING);
  }
  // Frames that are not ok are drawn too, so that AxisSystem itself has to draw nothing for them.
  void draw() override {
    for (const AxisSystem* f : frames) f->draw(0.0f, mode);
  }
};

// The colour of the image at a scene point, as the camera projects it.
QColor colourAt(const QImage& img, AxesView& v, const qglviewer::Vec& p) {
  // The projection is in widget pixels, but the grabbed image may be larger on a scaled screen:
  // with 1000 pixels for a 500 pixel view, 125 becomes 250.
  const qglviewer::Vec s = v.camera()->projectedCoordinatesOf(p);
  const double sx = s.x * img.width() / v.width(), sy = s.y * img.height() / v.height();
  return img.pixelColor(static_cast<int>(sx), static_cast<int>(sy));
}

// The colours used here differ by 255 in at least one channel, so a margin of 60 cannot confuse
// two of them.
bool near(const QColor& c, const QColor& want) {
  return std::abs(c.red() - want.red()) < 60 && std::abs(c.green() - want.green()) < 60 &&
         std::abs(c.blue() - want.blue()) < 60;
}

}  // namespace

TEST(DrawingAxes, ArrowsLieAlongTheirProjectedDirections) {
  QColor orth[3] = {Qt::red, Qt::green, Qt::blue}, def[2] = {Qt::yellow, Qt::magenta};
  Atom good, bad;
  good.setName("C1");
  bad.setName("C2");
  good.setAxis(AXIS_XY, {0, 0, 0}, {1.3f, 0.2f, 0.1f}, {0.3f, 1.2f, 0.4f}, "XY", "A", "B", def, orth, 0.04f, 0.06f,
               1.0f);
  // All three points lie on the x axis, so the two definitions are parallel and span no plane.
  bad.setAxis(AXIS_XY, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, "XY", "A", "B", def, orth, 0.04f, 0.06f, 1.0f);
  ASSERT_TRUE(good.getAxis()->isOk());
  ASSERT_FALSE(bad.getAxis()->isOk());
  AxesView view;
  view.setStateFileName(QString());
  view.setSnapshotFormat("PNG");
  view.frames = {good.getAxis(), bad.getAxis()};
  view.resize(500, 500);
  view.show();
  // The camera's clipping planes follow from the scene's centre and radius; a radius of 3 takes in
  // both origins, each about 1.66 from the centre.
  view.setSceneCenter(qglviewer::Vec(1.5, 0.5, 0.5));
  view.setSceneRadius(3.0);
  view.camera()->setPosition(qglviewer::Vec(2.0, 1.5, 9.0));
  view.camera()->lookAt(qglviewer::Vec(1.5, 0.3, 0.2));
  for (int k = 0; k < 20; ++k) QApplication::processEvents();

  for (AxisMode mode : {AXIS_ORTHOGONAL, AXIS_DEFINITION}) {
    view.mode = mode;
    view.update();
    // update only schedules a repaint, so the events have to run before the grab.
    for (int k = 0; k < 10; ++k) QApplication::processEvents();
    const QImage img = view.grabFramebuffer();
    ASSERT_FALSE(img.isNull());
    const AxisSystem* f = good.getAxis();
    const qglviewer::Vec o = f->getOrigin();
    if (mode == AXIS_ORTHOGONAL) {
      // These are end points, not directions, hence the subtraction of the origin; halfway along,
      // a sample is clear of the origin the arrows share.
      const qglviewer::Vec tips[3] = {f->getDirX(), f->getDirY(), f->getDirZ()};
      for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(near(colourAt(img, view, o + (tips[k] - o) * 0.5), orth[k]))
            << "axis " << k << " " << colourAt(img, view, o + (tips[k] - o) * 0.5).name().toStdString();
    } else {
      const qglviewer::Vec tips[2] = {f->getDef1(), f->getDef2()};
      for (int k = 0; k < 2; ++k)
        EXPECT_TRUE(near(colourAt(img, view, o + (tips[k] - o) * 0.5), def[k])) << "definition " << k;
    }
    // Nothing drawn for the frame without axes: its region stays background.
    const QColor empty = colourAt(img, view, qglviewer::Vec(3.5, 0, 0));
    // A point outside the image gives an invalid colour, which reads as black and would pass the
    // next check.
    EXPECT_TRUE(empty.isValid());
    EXPECT_TRUE(near(empty, Qt::black)) << empty.name().toStdString();
  }
}
