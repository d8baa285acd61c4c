// The 3D view under the virtual X server with the refined L-alanine model:
// clicks and rectangles pick what is projected there (the nearer of two
// overlapping atoms), the distance tool measures the atoms clicked, the
// camera file brings the camera and the picture back, the starting camera
// shows every atom whole (calcite too), and atoms show their element
// colours and hide what lies behind them in every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>
#include <QMouseEvent>

#include "commons/GlobalConfig.h"
#include "commons/UsefullFunctions.h"
#include "molecule/Atom.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"
#include "viewer_test_support.h"

namespace {

void settle(int n = 20) {
  for (int k = 0; k < n; ++k) QApplication::processEvents();
}
void redraw(QWidget* w) {
  w->update();
  settle();
}
// The view's picture once deferred work (display lists, timers) has run: a
// busy machine can leave it for after the first frame, so frames are taken
// until two in a row agree.
QImage steadyPicture(Viewer& v) {
  QImage last = v.grabFramebuffer();
  for (int k = 0; k < 10; ++k) {
    settle();
    QThread::msleep(20);
    settle();
    QImage next = v.grabFramebuffer();
    if (next == last) break;
    last = std::move(next);
  }
  return last;
}

// Mouse events as the toolkit delivers them to the view.
void send(QWidget* w, QEvent::Type type, QPoint p, Qt::KeyboardModifiers mods, bool held = true) {
  QMouseEvent e(type, p, w->mapToGlobal(p), Qt::LeftButton, held ? Qt::LeftButton : Qt::NoButton, mods);
  QApplication::sendEvent(w, &e);
}
void press(QWidget* w, QPoint p, Qt::KeyboardModifiers m) { send(w, QEvent::MouseButtonPress, p, m); }
void move(QWidget* w, QPoint p, Qt::KeyboardModifiers m) { send(w, QEvent::MouseMove, p, m); }
void release(QWidget* w, QPoint p, Qt::KeyboardModifiers m) { send(w, QEvent::MouseButtonRelease, p, m, false); }

struct ViewFixture {
  ViewFixture() {
    mol.reset(Molecule::readZerna(sourceFile("examples/first-run/alanine_01.par").toLocal8Bit().constData()));
    view = std::make_unique<Viewer>(nullptr, new MyCamera());
    view->resize(600, 600);
    view->show();
    settle();
    view->updateViewer(mol.get(), false);
    view->changeViewMode(BALLS_AND_STICKS);
    view->camera()->setPosition(qglviewer::Vec(0.0, 0.0, 0.0) + view->getStoredSceneCenter() +
                                qglviewer::Vec(0.3, 0.5, 14.0));
    view->camera()->lookAt(view->getStoredSceneCenter());
    redraw(view.get());
  }
  QPoint at(int i) const {
    view->camera()->computeModelViewMatrix();
    view->camera()->computeProjectionMatrix();
    const arma::fvec3 c = mol->getAtom(i)->getCoords();
    const qglviewer::Vec s = view->camera()->projectedCoordinatesOf(qglviewer::Vec(c(0), c(1), c(2)));
    return QPoint(static_cast<int>(std::lround(s.x)), static_cast<int>(std::lround(s.y)));
  }
  double depth(int i) const {
    const arma::fvec3 c = mol->getAtom(i)->getCoords();
    return (view->camera()->position() - qglviewer::Vec(c(0), c(1), c(2))).norm();
  }
  // An atom whose projection has no other atom within `gap` pixels.
  QList<int> isolated(double gap) const {
    QList<int> out;
    const int n = view->getNbAtoms();
    for (int i = 0; i < n; ++i) {
      bool alone = true;
      for (int j = 0; j < n && alone; ++j)
        if (j != i && QLineF(at(i), at(j)).length() < gap) alone = false;
      const QPoint p = at(i);
      if (alone && p.x() > 20 && p.y() > 20 && p.x() < 580 && p.y() < 580) out << i;
    }
    return out;
  }
  void click(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    press(view.get(), p, mods);
    release(view.get(), p, mods);
    settle(5);
  }
  std::unique_ptr<Molecule> mol;
  std::unique_ptr<Viewer> view;
};

}  // namespace

TEST(ViewPicking, ClickRectangleAndBackground) {
  ViewFixture f;
  ASSERT_NE(f.mol, nullptr);
  advancedSelection* sel = f.view->getAdvancedSelection();
  const QList<int> alone = f.isolated(25.0);
  ASSERT_GE(alone.size(), 3);
  for (int i : alone.mid(0, 3)) {
    f.click(f.at(i));
    EXPECT_TRUE(sel->contains(i)) << "atom " << i;
  }
  EXPECT_EQ(sel->size(), 3);
  // A second click on the same atom removes it again.
  f.click(f.at(alone[0]));
  EXPECT_FALSE(sel->contains(alone[0]));
  // Background clears the selection.
  f.click(QPoint(3, 3));
  EXPECT_TRUE(sel->isEmpty());

  // Shift rectangle: every atom projected inside, none a ball radius outside.
  const QRect r(150, 150, 300, 260);
  press(f.view.get(), r.topLeft(), Qt::ShiftModifier);
  move(f.view.get(), r.center(), Qt::ShiftModifier);
  move(f.view.get(), r.bottomRight(), Qt::ShiftModifier);
  release(f.view.get(), r.bottomRight(), Qt::ShiftModifier);
  settle(5);
  const int margin = 30;  // a projected ball radius and then some
  int inside = 0;
  for (int i = 0; i < f.view->getNbAtoms(); ++i) {
    const QPoint p = f.at(i);
    if (r.adjusted(2, 2, -2, -2).contains(p)) {
      ++inside;
      EXPECT_TRUE(sel->contains(i)) << "atom " << i << " inside";
    } else if (!r.adjusted(-margin, -margin, margin, margin).contains(p)) {
      EXPECT_FALSE(sel->contains(i)) << "atom " << i << " far outside";
    }
  }
  EXPECT_GT(inside, 0);
  // Control rectangle over the same area removes them all.
  press(f.view.get(), r.adjusted(-margin, -margin, 0, 0).topLeft(), Qt::ControlModifier);
  move(f.view.get(), r.adjusted(0, 0, margin, margin).bottomRight(), Qt::ControlModifier);
  release(f.view.get(), r.adjusted(0, 0, margin, margin).bottomRight(), Qt::ControlModifier);
  settle(5);
  EXPECT_TRUE(sel->isEmpty());
}

TEST(ViewPicking, TheNearerOfTwoOverlappingAtomsIsPickedAndMeasured) {
  ViewFixture f;
  ASSERT_NE(f.mol, nullptr);
  // Look along the bond from atom b through atom a: a hides b.
  const int a = 0;
  QList<Atom*>* bonded = f.mol->getLinkedAtoms(a);
  ASSERT_GE(bonded->size(), 2);
  const int b = bonded->at(1)->getNumber();
  const arma::fvec3 pa = f.mol->getAtom(a)->getCoords(), pb = f.mol->getAtom(b)->getCoords();
  const arma::fvec3 eye = pa + 6.0f * arma::normalise(pa - pb);
  f.view->camera()->setPosition(qglviewer::Vec(eye(0), eye(1), eye(2)));
  f.view->camera()->lookAt(qglviewer::Vec(pb(0), pb(1), pb(2)));
  redraw(f.view.get());
  ASSERT_LT(QLineF(f.at(a), f.at(b)).length(), 2.0);
  ASSERT_LT(f.depth(a), f.depth(b));
  // The atom with the lowest index is not always the nearer: try both ways.
  f.click(f.at(a));
  EXPECT_EQ(f.view->getLastPick(), a);
  EXPECT_TRUE(f.view->getAdvancedSelection()->contains(a));
  EXPECT_FALSE(f.view->getAdvancedSelection()->contains(b));
  f.view->getAdvancedSelection()->clear();

  // The distance tool measures the atom in front, then an isolated one.
  QList<int> alone = f.isolated(25.0);
  alone.removeAll(a);
  alone.removeAll(b);
  ASSERT_FALSE(alone.isEmpty());
  const int c = alone.first();
  f.view->dist_trigered();
  f.click(f.at(a));
  f.click(f.at(c));
  ASSERT_EQ(f.view->getGOList().size(), 1);
  const arma::fvec3 pc = f.mol->getAtom(c)->getCoords();
  EXPECT_NEAR(f.view->getGOList().first()->getValue(), arma::norm(pa - pc), 1e-4);
  EXPECT_TRUE(f.view->getGOList().first()->getId().contains(a));
  EXPECT_TRUE(f.view->getGOList().first()->getId().contains(c));
}

TEST(ViewCamera, FileRoundTripGivesTheSameCameraAndPicture) {
  ViewFixture f;
  ASSERT_NE(f.mol, nullptr);
  QTemporaryDir dir;
  const QString file = dir.filePath("camera.txt");
  f.view->camera()->setPosition(f.view->camera()->position() + qglviewer::Vec(1.3, -0.7, 2.1));
  f.view->camera()->lookAt(f.view->getStoredSceneCenter() + qglviewer::Vec(0.4, 0.2, -0.3));
  settle();
  const qglviewer::Vec pos = f.view->camera()->position(), dirv = f.view->camera()->viewDirection();
  const QImage before = steadyPicture(*f.view);
  ASSERT_TRUE(f.view->writeCameraFile(file));
  // Ten numbers, one a line.
  EXPECT_EQ(readText(file).trimmed().split('\n').size(), 10);
  f.view->camera()->setPosition(qglviewer::Vec(30, -20, 5));
  f.view->camera()->lookAt(qglviewer::Vec(0, 0, 0));
  settle();
  ASSERT_TRUE(f.view->readCameraFile(file));
  settle();
  const qglviewer::Vec p2 = f.view->camera()->position(), d2 = f.view->camera()->viewDirection();
  EXPECT_LT((p2 - pos).norm(), 1e-5);
  EXPECT_LT((d2 - dirv).norm(), 1e-5);
  const QImage after = steadyPicture(*f.view);
  ASSERT_EQ(before.size(), after.size());
  long differ = 0;
  for (int y = 0; y < before.height(); ++y)
    for (int x = 0; x < before.width(); ++x)
      if (before.pixel(x, y) != after.pixel(x, y)) ++differ;
  EXPECT_LE(differ, before.width() * before.height() / 1000);

  // A cancelled dialog writes nothing; a file that cannot be written says so.
  const QString cwd = QDir::currentPath();
  QDir::setCurrent(dir.path());
  setDialogHook([](const DialogRequest&) { return DialogAnswer{}; });
  f.view->saveOrientationMatrixTxt();
  setDialogHook(nullptr);
  EXPECT_FALSE(QFile::exists(dir.filePath(".txt")));
  QDir::setCurrent(cwd);
  EXPECT_FALSE(f.view->writeCameraFile(dir.filePath("no/such/folder/camera.txt")));
}

// The camera a model is shown with: one scene radius (1.5 times the
// molecule's size, at least 5 A) from the centre, the near plane half a
// radius before it, so that every atom of calcite's three and of L-alanine
// is in the picture, each ball whole: drawn alone it covers its projection
// and no pixel of the picture's edge, and it lies beyond the near plane.
TEST(ViewCamera, TheStartingCameraShowsEveryAtomWhole) {
  const char* models[] = {"properties/tests/data/calcite-hexagonal.par", "examples/first-run/alanine_01.par"};
  for (const char* model : models) {
    SCOPED_TRACE(model);
    std::unique_ptr<Molecule> mol(Molecule::readZerna(sourceFile(model).toLocal8Bit().constData()));
    ASSERT_NE(mol, nullptr);
    Viewer view(nullptr, new MyCamera());
    view.resize(600, 600);
    view.show();
    for (int k = 0; k < 250 && !view.windowHandle()->isExposed(); ++k) {
      settle();
      QThread::msleep(20);
    }
    ASSERT_TRUE(view.windowHandle()->isExposed());
    view.updateViewer(mol.get(), false);
    view.changeViewMode(BALLS_AND_STICKS);
    view.changeBackgroundColor(Qt::black);
    redraw(&view);
    qglviewer::Camera* cam = view.camera();
    const double radius = std::max(1.5 * mol->getMolSize(), 5.0);
    EXPECT_NEAR(cam->sceneRadius(), radius, 1e-4);
    EXPECT_NEAR(cam->distanceToSceneCenter(), radius, 1e-3);
    EXPECT_NEAR(cam->zNear(), 0.5 * radius, 1e-3);
    const double ball = view.getSpheresRadius();
    for (int i = 0; i < view.getNbAtoms(); ++i) {
      const arma::fvec3 c = mol->getAtom(i)->getCoords();
      const qglviewer::Vec p(c(0), c(1), c(2));
      EXPECT_GT((p - cam->position()) * cam->viewDirection() - ball, cam->zNear()) << "atom " << i;
      view.hideAllAtoms();
      mol->getAtom(i)->setVisibleState(true);
      view.setAtomsDisplayList();
      const QImage img = steadyPicture(view);
      cam->computeModelViewMatrix();
      cam->computeProjectionMatrix();
      const qglviewer::Vec s = cam->projectedCoordinatesOf(p);
      const QPoint at(static_cast<int>(std::lround(s.x)), static_cast<int>(std::lround(s.y)));
      ASSERT_TRUE(img.rect().contains(at)) << "atom " << i << " at " << s.x << " " << s.y << " of " << img.width()
                                           << " x " << img.height();
      EXPECT_NE(img.pixelColor(at), QColor(Qt::black)) << "atom " << i;
      int edge = 0;
      for (int x = 0; x < img.width(); ++x)
        edge += (img.pixelColor(x, 0) != QColor(Qt::black)) + (img.pixelColor(x, img.height() - 1) != QColor(Qt::black));
      for (int y = 0; y < img.height(); ++y)
        edge += (img.pixelColor(0, y) != QColor(Qt::black)) + (img.pixelColor(img.width() - 1, y) != QColor(Qt::black));
      EXPECT_EQ(edge, 0) << "atom " << i;
    }
  }
}

TEST(ViewAtoms, BallsShowTheirElementColours) {
  ViewFixture f;
  ASSERT_NE(f.mol, nullptr);
  f.view->changeBackgroundColor(Qt::black);
  int checked = 0;
  for (int i = 0; i < f.view->getNbAtoms(); ++i) {
    Atom* a = f.mol->getAtom(i);
    const QColor want = Atom::properties.value(a->getChem())->color;
    const double wwhite = std::min({want.redF(), want.greenF(), want.blueF()});
    const double ws = want.redF() + want.greenF() + want.blueF() - 3 * wwhite;
    if (ws < 0.1) continue;  // a grey element says nothing about hue
    // This atom alone: the others and their bonds are hidden.
    f.view->hideAllAtoms();
    a->setVisibleState(true);
    f.view->setAtomsDisplayList();
    redraw(f.view.get());
    const QImage img = f.view->grabFramebuffer();
    const QPoint p = f.at(i);
    // Pixels a little off the centre, where the highlight sits; the white of
    // the highlight and of the ambient term aside.
    double r = 0, g = 0, b = 0;
    for (const QPoint d : {QPoint(3, 3), QPoint(-3, 3), QPoint(3, -3), QPoint(-3, -3)}) {
      const QColor c = img.pixelColor(p + d);
      r += c.redF();
      g += c.greenF();
      b += c.blueF();
    }
    const double white = std::min({r, g, b});
    r -= white;
    g -= white;
    b -= white;
    const double s = r + g + b;
    ASSERT_GT(s, 0.0) << "atom " << i << " not drawn";
    EXPECT_NEAR(r / s, (want.redF() - wwhite) / ws, 0.1) << a->getName().toStdString();
    EXPECT_NEAR(g / s, (want.greenF() - wwhite) / ws, 0.1) << a->getName().toStdString();
    EXPECT_NEAR(b / s, (want.blueF() - wwhite) / ws, 0.1) << a->getName().toStdString();
    ++checked;
  }
  EXPECT_GE(checked, 3);
  // Hidden atoms leave the background at their projections.
  f.view->hideAllAtoms();
  redraw(f.view.get());
  const QImage empty = f.view->grabFramebuffer();
  for (int i = 0; i < f.view->getNbAtoms(); ++i) EXPECT_EQ(empty.pixelColor(f.at(i)), QColor(Qt::black)) << i;
}

// A frame on screen draws texts with the toolkit's painter, which ends with
// the depth test and blending off: the frames after it must still hide an
// atom behind a nearer one, whichever of the two is drawn first, and show it
// through a transparent plane.
TEST(ViewAtoms, TheNearerOfTwoAtomsOnOneLineOfSightIsSeenInEveryFrame) {
  ViewFixture f;
  ASSERT_NE(f.mol, nullptr);
  f.view->changeBackgroundColor(Qt::black);
  for (int k = 0; k < 250 && !f.view->windowHandle()->isExposed(); ++k) {
    settle();
    QThread::msleep(20);
  }
  ASSERT_TRUE(f.view->windowHandle()->isExposed());
  // O1 and N1, 2.7 A apart (no bond), the oxygen first in the file and in
  // the list.
  const int o = 0, n = 2;
  ASSERT_EQ(f.mol->getAtom(o)->getChem(), "O");
  ASSERT_EQ(f.mol->getAtom(n)->getChem(), "N");
  // These two alone: nothing else on the line of sight.
  f.view->hideAllAtoms();
  f.mol->getAtom(o)->setVisibleState(true);
  f.mol->getAtom(n)->setVisibleState(true);
  f.view->setAtomsDisplayList();
  auto place = [&](int i) {
    const arma::fvec3 c = f.mol->getAtom(i)->getCoords();
    return qglviewer::Vec(c(0), c(1), c(2));
  };
  // The camera 8 A beyond `front` on the line from `back`; the unit vector
  // towards it.
  auto lookFrom = [&](int front, int back) {
    qglviewer::Vec away = place(front) - place(back);
    away.normalize();
    f.view->camera()->setPosition(place(front) + 8.0 * away);
    f.view->camera()->lookAt(place(front));
    return away;
  };
  for (const auto& [front, back] : {std::make_pair(o, n), std::make_pair(n, o)}) {
    lookFrom(front, back);
    for (int frame = 0; frame < 3; ++frame) {
      redraw(f.view.get());
      const QColor c = f.view->grabFramebuffer().pixelColor(f.at(front) + QPoint(3, 3));
      if (front == o)
        EXPECT_GT(c.red(), c.blue() + 60) << "frame " << frame << " " << c.name().toStdString();
      else
        EXPECT_GT(c.blue(), c.red() + 60) << "frame " << frame << " " << c.name().toStdString();
    }
  }
  // The 2D map's plane, half transparent and green, across the line of
  // sight 2 A before the oxygen: the red shows through it in every frame.
  const qglviewer::Vec mid = place(o) + 2.0 * lookFrom(o, n), right = f.view->camera()->rightVector(),
                       up = f.view->camera()->upVector();
  auto corner = [&](double a, double b) {
    const qglviewer::Vec p = mid + 2.0 * a * right + 2.0 * b * up;
    return arma::fvec3{float(p.x), float(p.y), float(p.z)};
  };
  ASSERT_EQ(f.view->getVz2dTransp(), 0.5);
  f.view->set_showvz2d(true);
  f.view->set_vz2drect({corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1)});
  for (int frame = 0; frame < 3; ++frame) {
    redraw(f.view.get());
    const QColor c = f.view->grabFramebuffer().pixelColor(f.at(o) + QPoint(3, 3));
    EXPECT_GT(c.red(), 60) << "frame " << frame << " " << c.name().toStdString();
    EXPECT_GT(c.green(), 60) << "frame " << frame << " " << c.name().toStdString();
  }
}
