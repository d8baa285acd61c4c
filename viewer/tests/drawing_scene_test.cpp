// Scene objects drawn in a real GL view under the virtual X server: critical
// points in their kind's colours and their paths, a dipole's arrow tip, the
// cartoon along its trace, and the tiled snapshot against the window's own
// frame.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QGLViewer/qglviewer.h>

#include <functional>
#include <sstream>

#include "molecule/Criticalpoint.h"
#include "viewer/ViewerDrawScene.h"
#include "viewer_test_support.h"

namespace {

// A view whose content is a replaceable closure, so each test supplies its own GL calls. The
// window's paint and the callback given to the tiled snapshot both go through drawScene(), which
// is what makes the two pictures comparable.
class SceneView : public QGLViewer {
 public:
  std::function<void()> scene;
  // Null until init() runs with a GL context, so scene closures read v.quadric while drawing
  // instead of capturing its value beforehand.
  GLUquadric* quadric = nullptr;
  ~SceneView() override {
    if (quadric) gluDeleteQuadric(quadric);
  }
  void drawScene() {
    if (scene) scene();
  }

 protected:
  void init() override {
    setBackgroundColor(Qt::black);
    quadric = gluNewQuadric();
    // Lets glColor drive the lit material too; the snapshot test's sphere is drawn with lighting
    // on and would otherwise ignore its glColor3f.
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glDisable(GL_LIGHTING);
  }
  void draw() override { drawScene(); }
};

// update() only schedules a paint; the event rounds let that paint, and any pending show or
// resize, be handled before the test goes on.
void settle(SceneView& v) {
  v.update();
  for (int k = 0; k < 20; ++k) QApplication::processEvents();
}

void place(SceneView& v, int w, int h) {
  // With an empty name QGLViewer neither restores nor saves a state file, so a stored camera
  // cannot replace the one set below.
  v.setStateFileName(QString());
  v.resize(w, h);
  v.show();
  v.setSceneCenter(qglviewer::Vec(0, 0, 0));
  v.setSceneRadius(4.0);
  v.camera()->setPosition(qglviewer::Vec(0.3, 0.2, 12.0));
  v.camera()->lookAt(qglviewer::Vec(0, 0, 0));
  settle(v);
}

// Projection gives widget pixels while the image may have a different resolution, hence the
// scaling: with a 1600 pixel image of an 800 pixel widget, x = 100 reads column 200. The result is
// whatever is frontmost at that pixel, and p has to project inside the window.
QColor colourAt(const QImage& img, SceneView& v, const arma::fvec3& p) {
  const qglviewer::Vec s = v.camera()->projectedCoordinatesOf(qglviewer::Vec(p(0), p(1), p(2)));
  return img.pixelColor(int(s.x * img.width() / v.width()), int(s.y * img.height() / v.height()));
}

// The tolerance holds per channel, and strictly: with tol 110, (200, 100, 100) still passes for
// pure red, since the differences are 55, 100 and 100.
bool near_colour(const QColor& c, const QColor& want, int tol = 60) {
  return std::abs(c.red() - want.red()) < tol && std::abs(c.green() - want.green()) < tol &&
         std::abs(c.blue() - want.blue()) < tol;
}

// Returns a heap object that the caller has to delete. The two halves are the parts of the path on
// either side of the point.
Criticalpoint* point(int kind, arma::fvec3 p, QColor c, QColor path, QList<arma::fvec3> half1 = {},
                     QList<arma::fvec3> half2 = {}) {
  return new Criticalpoint(kind, "n", "Cp 1", p, half1, half2, "t", -1, -1, true, true, c, path, 0, 0, 0, 0, 0, 0,
                           {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 55501, false, false);
}

}  // namespace

TEST(SceneDrawing, CriticalPointsInTheirKindsColoursAndTheirPaths) {
  const QColor kinds[5] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta};
  QList<Criticalpoint*> cps;
  // The points stand at x = -3, -1.5, 0, 1.5 and 3 with y = 1.5; one half path goes down to y =
  // -1, the other up to 2.5, so neighbours do not overlap at the sampled pixels.
  for (int k = 0; k < 5; ++k)
    cps << point(k, {float(-3 + 1.5 * k), 1.5f, 0.f}, kinds[k], Qt::cyan,
                 {{float(-3 + 1.5 * k), 1.5f, 0.f}, {float(-3 + 1.5 * k), -1.0f, 0.f}},
                 {{float(-3 + 1.5 * k), 1.5f, 0.f}, {float(-3 + 1.5 * k), 2.5f, 0.f}});
  // Entries 0 to 4 switch the points of each kind, entries 5 to 9 the paths of the same kinds.
  bool show[10];
  std::fill(show, show + 10, true);
  SceneView v;
  place(v, 640, 480);
  int mode = 1;
  // Everything is captured by reference, so later changes to mode, show or the points themselves
  // appear with the next repaint.
  v.scene = [&]() {
    glDisable(GL_LIGHTING);
    drawscene::drawCps(cps, show, mode, 0.3f, v.quadric);
    drawscene::drawBps(cps, show, 3.f, 1.f);
  };
  for (int m : {1, 0}) {
    mode = m;
    settle(v);
    const QImage img = v.grabFramebuffer();
    for (int k = 0; k < 5; ++k) {
      // Beside the point, off its vertical path: the sphere or the star's arm.
      const QColor c = colourAt(img, v, cps[k]->position + arma::fvec3{0.1f, 0.f, 0.f});
      EXPECT_TRUE(near_colour(c, kinds[k], 110)) << "mode " << m << " kind " << k << " " << c.name().toStdString();
      // The path runs through the point: below it in the path colour.
      const QColor p = colourAt(img, v, {cps[k]->position(0), 0.f, 0.f});
      EXPECT_TRUE(near_colour(p, Qt::cyan)) << k << " " << p.name().toStdString();
    }
  }
  // A hidden kind leaves background at its point; hidden paths leave none.
  mode = 1;
  show[2] = false;
  show[5 + 3] = false;
  settle(v);
  QImage img = v.grabFramebuffer();
  EXPECT_TRUE(near_colour(colourAt(img, v, cps[2]->position), Qt::cyan));  // its path still runs through it
  EXPECT_TRUE(near_colour(colourAt(img, v, {cps[3]->position(0), 0.f, 0.f}), Qt::black));
  EXPECT_TRUE(near_colour(colourAt(img, v, cps[3]->position), Qt::yellow, 110));
  // Ellipsoid or axes flags move a point out of the CP list.
  cps[0]->ellipsoidShown = true;
  // The path runs through the point, so it has to go as well before that pixel can turn black.
  cps[0]->pathShown = false;
  settle(v);
  img = v.grabFramebuffer();
  EXPECT_TRUE(near_colour(colourAt(img, v, cps[0]->position), Qt::black));
  // The closure still refers to these points, so no repaint may follow the deletion.
  qDeleteAll(cps);
}

TEST(SceneDrawing, DipoleArrowTipAtOriginPlusScaledMoment) {
  SceneView v;
  place(v, 640, 480);
  drawscene::MomentGlyph m;
  m.kind = "dipo";
  m.colour = Qt::green;
  m.radius = 0.08;
  m.scale = 0.5;
  m.origin = {-1.0, -0.5, 0.0};
  m.p1 = m.origin + arma::vec3{5.0, 3.0, 0.0};
  v.scene = [&]() { drawscene::drawMoment(m, v.quadric); };
  settle(v);
  QImage img = v.grabFramebuffer();
  // With scale 0.5 the vector (5, 3, 0) shrinks to (2.5, 1.5, 0), which puts the tip at (1.5, 1,
  // 0).
  const arma::vec3 tip = m.origin + m.scale * (m.p1 - m.origin);
  const arma::vec3 u = arma::normalise(m.p1 - m.origin);
  // Reads img by reference, so the same helper samples the second grab once img is reassigned.
  auto at = [&](const arma::vec3& p) { return colourAt(img, v, arma::conv_to<arma::fvec>::from(p)); };
  // Inside the arrow just before the tip; background just beyond it.
  EXPECT_NE(at(tip - 0.05 * u), QColor(Qt::black));
  EXPECT_NE(at(m.origin + 0.3 * u), QColor(Qt::black));
  EXPECT_EQ(at(tip + 0.15 * u), QColor(Qt::black));
  // A zero dipole draws nothing and says so.
  LogCatcher log;
  m.p1 = m.origin;
  settle(v);
  EXPECT_TRUE(log.contains("Dipole vector norm is zero"));
  img = v.grabFramebuffer();
  EXPECT_EQ(at(m.origin + 0.3 * u), QColor(Qt::black));
}

TEST(SceneDrawing, TiledSnapshotMatchesTheWindowFrame) {
  // snapshotTiles is expected to give 4 x 3 tiles of 266 x 200 for the first size, because 3 * 266
  // = 798 falls short of 800, and 3 x 4 tiles of 267 x 200 for the second.
  for (auto size : {std::make_pair(800, 600), std::make_pair(801, 601)}) {
    SceneView v;
    place(v, size.first, size.second);
    v.scene = [&]() {
      glEnable(GL_LIGHTING);
      glColor3f(0.9f, 0.4f, 0.1f);
      gluSphere(v.quadric, 1.5, 40, 40);
      glDisable(GL_LIGHTING);
      glColor3f(0.2f, 0.5f, 1.f);
      glBegin(GL_QUADS);
      glVertex3f(1.8f, -2.f, 0.f), glVertex3f(3.5f, -2.f, 0.f), glVertex3f(3.5f, 1.f, 0.f), glVertex3f(1.8f, 1.f, 0.f);
      glEnd();
    };
    settle(v);
    const QImage frame = v.grabFramebuffer().convertToFormat(QImage::Format_ARGB32);
    // The snapshot issues GL calls outside the view's own paint, so the context has to be made
    // current by hand.
    v.makeCurrent();
    const QImage shot = drawscene::renderTiledSnapshot(v.width(), v.height(), *v.camera(), [&]() { v.drawScene(); },
                                                       v.backgroundColor());
    v.doneCurrent();
    ASSERT_EQ(shot.size(), frame.size());
    // diff sums the three channel differences, at most 765 per pixel, and becomes a mean below;
    // far counts strongly differing pixels, of which 800 x 600 allows fewer than 4800.
    double diff = 0;
    int far = 0;
    for (int y = 0; y < frame.height(); ++y)
      for (int x = 0; x < frame.width(); ++x) {
        const QColor a = frame.pixelColor(x, y), b = shot.pixelColor(x, y);
        const int d = std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        diff += d;
        if (d > 120) ++far;
      }
    diff /= double(frame.width()) * frame.height();
    EXPECT_LT(diff, 4.0) << size.first;
    // Only edge pixels differ by much.
    EXPECT_LT(far, frame.width() * frame.height() / 100) << size.first;
  }
}

TEST(SceneDrawing, EllipsoidCoversTheProjectedAreaNumpyFinds) {
  const double U[3][3] = {{0.20, 0.05, -0.03}, {0.05, 0.15, 0.02}, {-0.03, 0.02, 0.30}};
  arma::fmat33 u;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) u(i, j) = float(U[i][j]);
  arma::fvec values;
  arma::fmat vectors;
  ASSERT_TRUE(arma::eig_sym(values, vectors, u));
  SceneView v;
  place(v, 600, 600);
  // Under a parallel projection the outline's area does not depend on depth, which the closed
  // formula below relies on.
  v.camera()->setType(qglviewer::Camera::ORTHOGRAPHIC);
  v.camera()->setPosition(qglviewer::Vec(4.0, 3.0, 9.0));
  v.camera()->lookAt(qglviewer::Vec(0, 0, 0));
  const int P = 50;
  const drawscene::EllipsoidShape e = drawscene::ellipsoidShape({0.f, 0.f, 0.f}, arma::fvec3(values),
                                                                vectors.col(0), vectors.col(1), drawgeom::ellipsoidScale(P));
  // Off for the area count: pure red has a qGray of 87, below the threshold of 128, so rings would
  // remove pixels from lit.
  bool sections = false;
  v.scene = [&]() {
    glDisable(GL_LIGHTING);
    drawscene::drawEllipsoid(e, Qt::white, 48, v.quadric);
    if (sections) {
      glColor3f(1.f, 0.f, 0.f);
      drawscene::drawEllipsoidSections(e, 48, v.quadric);
    }
  };
  settle(v);
  const QImage img = v.grabFramebuffer();
  int lit = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) lit += qGray(img.pixel(x, y)) > 128;
  const qglviewer::Vec r = v.camera()->rightVector(), up = v.camera()->upVector();
  const qglviewer::Vec o = v.camera()->projectedCoordinatesOf(qglviewer::Vec(0, 0, 0));
  // Pixels per unit length, from projecting a unit vector that lies in the screen plane; its
  // square turns the pixel count into an area.
  const double perA = (v.camera()->projectedCoordinatesOf(r) - o).norm() * img.width() / v.width();
  std::ostringstream py;
  // The outline of the ellipsoid with matrix M is the ellipse with matrix Pr M Pr^T, whose area is
  // pi times the root of its determinant. Pr holds the camera's right and up vectors; for P = 50,
  // c is 1.58.
  py << "import numpy as np\nU = np.array(" << "[[0.20, 0.05, -0.03], [0.05, 0.15, 0.02], [-0.03, 0.02, 0.30]])\n"
     << "c = 0.021 * " << P << " + 0.53\nM = c * c * U\n"
     << "Pr = np.array([[" << r.x << "," << r.y << "," << r.z << "],[" << up.x << "," << up.y << "," << up.z << "]])\n"
     << "print(np.pi * np.sqrt(np.linalg.det(Pr @ M @ Pr.T)))\n";
  const double area = std::stod(runPython(py.str()));
  EXPECT_NEAR(lit / (perA * perA), area, 0.05 * area);
  // The sections sit on the ellipsoid's surface: red rings appear.
  sections = true;
  settle(v);
  const QImage withRings = v.grabFramebuffer();
  int red = 0;
  for (int y = 0; y < withRings.height(); ++y)
    for (int x = 0; x < withRings.width(); ++x) {
      const QColor c = withRings.pixelColor(x, y);
      red += c.red() > 200 && c.green() < 60;
    }
  EXPECT_GT(red, 200);
}
