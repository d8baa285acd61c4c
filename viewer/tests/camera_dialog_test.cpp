// The "Camera Position" panel of the running viewer on the refined
// L-alanine: it follows loads and unloads, its steps and turns come back
// with the opposite button, sliders and spin boxes move the camera from the
// reference, save/restore and "Reset" bring the camera back, and camera
// files saved and restored through the View menu are equal.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <QGLViewer/keyFrameInterpolator.h>
#include <QGLViewer/manipulatedCameraFrame.h>

#include <cmath>
#include <vector>

#include "interface/moveCamera.h"
#include "viewer/Viewer.h"
#include "window_support.h"

namespace {

const QString kModel = "examples/first-run/true.par";

moveCamera* panelOf(Interface* w) { return w->findChild<moveCamera*>(); }

// The ten numbers of a camera file, as the view writes it.
std::vector<double> cameraNumbers(Viewer* view) {
  QTemporaryDir dir;
  const QString file = dir.filePath("c.txt");
  EXPECT_TRUE(view->writeCameraFile(file));
  std::vector<double> out;
  for (const QString& l : readText(file).split('\n', Qt::SkipEmptyParts)) out.push_back(l.toDouble());
  EXPECT_EQ(out.size(), 10u);
  return out;
}

// Position and view direction agree; the angle/axis pair may flip sign
// together, so the orientation is compared through the camera's axes.
void expectSameCamera(Viewer* view, const qglviewer::Vec& pos, const qglviewer::Vec& dir, const qglviewer::Vec& up,
                      double tol = 1e-5) {
  EXPECT_LT((view->camera()->position() - pos).norm(), tol);
  EXPECT_LT((view->camera()->viewDirection() - dir).norm(), tol);
  EXPECT_LT((view->camera()->upVector() - up).norm(), tol);
}

// Lets an animated camera move reach its end.
void waitForFlight(Viewer* view) {
  QElapsedTimer clock;
  clock.start();
  qglviewer::KeyFrameInterpolator* k = view->camera()->keyFrameInterpolator(0);
  while (k && k->interpolationIsStarted() && clock.elapsed() < 10000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
}

qglviewer::Vec centreOnScreen(Viewer* view) {
  view->camera()->computeModelViewMatrix();
  view->camera()->computeProjectionMatrix();
  return view->camera()->projectedCoordinatesOf(view->camera()->sceneCenter());
}

double degreesBetween(const qglviewer::Vec& a, const qglviewer::Vec& b) {
  const double c = (a * b) / (a.norm() * b.norm());
  return std::acos(std::max(-1.0, std::min(1.0, c))) * 180.0 / M_PI;
}

}  // namespace

TEST(CameraDialog, DisabledUntilALoadAndAfterAnUnload) {
  forgetEverything();
  ScriptedAnswers answers;
  RunningViewer v;
  moveCamera* p = panelOf(v.window);
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(p->isEnabled());
  EXPECT_TRUE(p->coords_label->text().isEmpty());
  ASSERT_TRUE(v.window->loadZernaFile(sourceFile(kModel), false));
  EXPECT_TRUE(p->isEnabled());
  EXPECT_FALSE(p->restore_button->isEnabled());
  Viewer* view = v.window->getViewer();
  EXPECT_EQ(p->coords_label->text(), "Camera position (" + vec2qstring(view->camera()->position()) + ")");
  EXPECT_EQ(p->view_label->text(), "View direction  (" + vec2qstring(view->camera()->viewDirection()) + ")");
  EXPECT_LT((p->getReference() - view->camera()->position()).norm(), 1e-9);
  ASSERT_TRUE(v.window->unloadMol(false));
  EXPECT_FALSE(p->isEnabled());
}

// "+" then "-" with every movement type and increments of either sign:
// the camera file is the one before. "+" moves the camera left (X), down
// (Y), into the screen (Z), or turns it about its own axis by the
// increment in degrees; a negative increment goes the other way.
TEST(CameraDialog, StepsAndTurnsComeBack) {
  forgetEverything();
  ScriptedAnswers answers;
  RunningViewer v({"ZernaViewer", sourceFile(kModel)});
  moveCamera* p = panelOf(v.window);
  Viewer* view = v.window->getViewer();
  ASSERT_NE(v.window->getMolecule(), nullptr);
  // A camera that is not along the axes.
  view->camera()->setPosition(view->camera()->position() + qglviewer::Vec(1.3, -0.7, 2.1));
  view->camera()->lookAt(view->camera()->sceneCenter() + qglviewer::Vec(0.4, 0.2, -0.3));
  for (int type = 0; type < 6; ++type) {
    // Steps stay short of the scene centre; turns go up to 35 degrees.
    for (double incr : {0.1, 2.5, -1.0, type <= 2 ? -3.0 : 35.0}) {
      SCOPED_TRACE(testing::Message() << "type " << type << " increment " << incr);
      p->movType->setCurrentIndex(type);
      p->movIncr->setValue(incr);
      const std::vector<double> before = cameraNumbers(view);
      qglviewer::Camera* cam = view->camera();
      const qglviewer::Vec pos = cam->position(), dir = cam->viewDirection(), up = cam->upVector(),
                           right = cam->rightVector(), screen = centreOnScreen(view);
      const double dist = cam->distanceToSceneCenter();
      p->movPlus->click();
      const double s = incr > 0 ? 1.0 : -1.0;
      if (type <= 2) {
        EXPECT_NEAR((cam->position() - pos).norm(), std::fabs(incr), 1e-5);
        expectSameCamera(view, cam->position(), dir, up);
        const qglviewer::Vec now = centreOnScreen(view);
        if (type == 0) {
          EXPECT_GT(s * (now.x - screen.x), 0.0);  // the scene shifts right
        } else if (type == 1) {
          EXPECT_LT(s * (now.y - screen.y), 0.0);  // and up
        } else {
          EXPECT_NEAR(cam->distanceToSceneCenter(), dist - incr, 1e-5);
        }
      } else {
        EXPECT_NEAR(cam->distanceToSceneCenter(), dist, 1e-4);
        const qglviewer::Vec axis = type == 3 ? right : type == 4 ? up : -dir;
        const qglviewer::Vec now = type == 3 ? cam->rightVector() : type == 4 ? cam->upVector() : -cam->viewDirection();
        EXPECT_LT((now - axis).norm(), 1e-5);
        const qglviewer::Vec other = type == 5 ? up : dir;
        const qglviewer::Vec otherNow = type == 5 ? cam->upVector() : cam->viewDirection();
        EXPECT_NEAR(degreesBetween(other, otherNow), std::fabs(incr), 1e-3);
      }
      p->movMoins->click();
      const std::vector<double> after = cameraNumbers(view);
      expectSameCamera(view, pos, dir, up);
      for (int k = 0; k < 6; ++k) EXPECT_NEAR(after[k], before[k], 1e-5) << "line " << k + 1;
    }
  }
  // The unit of the increment follows the movement type.
  p->movType->setCurrentIndex(4);
  EXPECT_EQ(p->labelIncr->text(), QString(QChar(0x00B0)));
  p->movType->setCurrentIndex(1);
  EXPECT_EQ(p->labelIncr->text(), "A");
  EXPECT_TRUE(v.log().contains(" Changing movement type to Y Rotation "));
}

TEST(CameraDialog, SlidersSpinBoxesSaveRestoreAndReset) {
  forgetEverything();
  ScriptedAnswers answers;
  RunningViewer v({"ZernaViewer", sourceFile(kModel)});
  moveCamera* p = panelOf(v.window);
  Viewer* view = v.window->getViewer();
  qglviewer::Camera* cam = view->camera();
  const qglviewer::Vec start = cam->position(), startDir = cam->viewDirection(), startUp = cam->upVector();

  // Translations from the reference, slider and spin box in step.
  p->slider_xtrans->setValue(37);
  EXPECT_DOUBLE_EQ(p->spin_xtrans->value(), 3.7);
  EXPECT_NEAR(cam->position().x, start.x + 3.7, 1e-6);
  p->spin_ztrans->setValue(-1.4);
  EXPECT_EQ(p->slider_ztrans->value(), -14);
  EXPECT_NEAR(cam->position().z, start.z - 1.4, 1e-6);
  p->spin_xtrans->setValue(1.5);
  EXPECT_EQ(p->slider_xtrans->value(), 15);
  EXPECT_NEAR(cam->position().x, start.x + 1.5, 1e-6);
  EXPECT_EQ(p->coords_label->text(), "Camera position (" + vec2qstring(cam->position()) + ")");

  // A drag with the mouse: the next translation measures from there.
  const QPoint a(200, 200), b(260, 230);
  QMouseEvent press(QEvent::MouseButtonPress, a, view->mapToGlobal(a), Qt::LeftButton, Qt::LeftButton, {});
  QMouseEvent move(QEvent::MouseMove, b, view->mapToGlobal(b), Qt::LeftButton, Qt::LeftButton, {});
  QMouseEvent release(QEvent::MouseButtonRelease, b, view->mapToGlobal(b), Qt::LeftButton, Qt::NoButton, {});
  QApplication::sendEvent(view, &press);
  QApplication::sendEvent(view, &move);
  QApplication::sendEvent(view, &release);
  const qglviewer::Vec dragged = cam->position();
  ASSERT_GT((dragged - start).norm(), 0.1);
  EXPECT_LT((p->getReference() - dragged).norm(), 1e-9);
  p->slider_ytrans->setValue(10);
  EXPECT_NEAR(cam->position().y, dragged.y + 1.0, 1e-6);
  EXPECT_NEAR(cam->position().x, dragged.x, 1e-6);

  // Rotation sliders set the orientation: about the camera's vertical (X
  // slider), horizontal (Y) axis or line of sight (Z); 0 is the identity.
  p->slider_zrot->setValue(0);
  p->slider_xrot->setValue(25);
  p->slider_xrot->setValue(0);
  EXPECT_LT((cam->upVector() - qglviewer::Vec(0, 1, 0)).norm(), 1e-6);
  EXPECT_LT((cam->viewDirection() - qglviewer::Vec(0, 0, -1)).norm(), 1e-6);
  struct Turn {
    QSlider* slider;
    QSpinBox* spin;
    qglviewer::Vec kept;  // camera axis in world coordinates that stays
  };
  const Turn turns[] = {{p->slider_xrot, p->spin_xrot, {0, 1, 0}},
                        {p->slider_yrot, p->spin_yrot, {1, 0, 0}},
                        {p->slider_zrot, p->spin_zrot, {0, 0, -1}}};
  for (const Turn& t : turns) {
    t.spin->setValue(30);
    EXPECT_EQ(t.slider->value(), 30);
    EXPECT_NEAR(cam->orientation().angle() * 180.0 / M_PI, 30.0, 1e-4);
    EXPECT_LT((cam->orientation().axis() - t.kept).norm(), 1e-5);
    t.slider->setValue(0);
    EXPECT_EQ(t.spin->value(), 0);
    EXPECT_NEAR(cam->orientation().angle(), 0.0, 1e-6);
  }

  // Save with 2.5 in the Y spin box: restore shows the whole part and the
  // camera comes back.
  EXPECT_FALSE(p->restore_button->isEnabled());
  p->spin_ytrans->setValue(2.5);
  p->slider_yrot->setValue(12);
  const qglviewer::Vec savedPos = cam->position(), savedDir = cam->viewDirection(), savedUp = cam->upVector();
  p->save_button->click();
  EXPECT_TRUE(p->restore_button->isEnabled());
  p->slider_yrot->setValue(-40);
  p->slider_ztrans->setValue(55);
  p->movType->setCurrentIndex(0);
  p->movPlus->click();
  p->restore_button->click();
  waitForFlight(view);
  EXPECT_DOUBLE_EQ(p->spin_ytrans->value(), 2.0);
  expectSameCamera(view, savedPos, savedDir, savedUp, 1e-4);

  // "Reset": every control at 0, the camera where the load put it.
  p->center_button->click();
  for (QSlider* s : p->findChildren<QSlider*>()) EXPECT_EQ(s->value(), 0) << s->objectName().toStdString();
  for (QDoubleSpinBox* s : {p->spin_xtrans, p->spin_ytrans, p->spin_ztrans}) EXPECT_EQ(s->value(), 0.0);
  expectSameCamera(view, start, startDir, startUp);
  EXPECT_LT((p->getReference() - start).norm(), 1e-5);
}

// A new version loaded while controls stand away from 0: they return to 0
// without carrying the camera off where the load left it (translations),
// and "Reset" gives back the orientation the camera had at the load.
TEST(CameraDialog, ANewVersionZeroesTheControls) {
  forgetEverything();
  ScriptedAnswers answers;
  RunningViewer v({"ZernaViewer", sourceFile(kModel)});
  moveCamera* p = panelOf(v.window);
  Viewer* view = v.window->getViewer();
  qglviewer::Camera* cam = view->camera();
  p->slider_xtrans->setValue(37);
  p->slider_zrot->setValue(40);
  const qglviewer::Vec there = cam->position();
  const qglviewer::Vec dir40 = cam->viewDirection(), up40 = cam->upVector();
  ASSERT_TRUE(v.window->loadZernaFile(sourceFile(kModel), true));
  EXPECT_EQ(p->slider_xtrans->value(), 0);
  EXPECT_EQ(p->slider_zrot->value(), 0);
  EXPECT_LT((cam->position() - there).norm(), 1e-5);
  EXPECT_LT((p->getReference() - there).norm(), 1e-5);
  EXPECT_NEAR(cam->orientation().angle(), 0.0, 1e-6);
  p->center_button->click();
  expectSameCamera(view, there, dir40, up40);
}

// Camera files through the View menu: saved, the camera moved with the
// panel, restored from the file and saved again give the same numbers.
TEST(CameraDialog, MenuFilesSavedAndRestoredAreEqual) {
  forgetEverything();
  QTemporaryDir dir;
  const QString first = dir.filePath("first.txt"), second = dir.filePath("second");
  ScriptedAnswers answers({file(first), file(first), file(second)});
  RunningViewer v({"ZernaViewer", sourceFile(kModel)});
  moveCamera* p = panelOf(v.window);
  Viewer* view = v.window->getViewer();
  p->movType->setCurrentIndex(3);
  p->movIncr->setValue(20.0);
  p->movPlus->click();
  trigger(v.window, "Save position to file");
  const qglviewer::Vec pos = view->camera()->position(), dirv = view->camera()->viewDirection(),
                       up = view->camera()->upVector();
  p->movType->setCurrentIndex(2);
  p->movPlus->click();
  p->slider_yrot->setValue(-33);
  trigger(v.window, "Restore position from file");
  expectSameCamera(view, pos, dirv, up);
  trigger(v.window, "Save position to file");
  // A name without a dot gets ".txt".
  const QStringList a = readText(first).split('\n', Qt::SkipEmptyParts),
                    b = readText(second + ".txt").split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(a.size(), 10);
  ASSERT_EQ(b.size(), 10);
  for (int k = 0; k < 10; ++k) EXPECT_NEAR(a[k].toDouble(), b[k].toDouble(), 1e-6) << "line " << k + 1;
}
