// Main-window actions: "Save Image" writes the picture the user names, with
// the bond paths back to their screen width afterwards; the job buttons
// reach their docks.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QImage>
#include <QTemporaryDir>

#include <vector>

#include "interface/ToolBar.h"
#include "viewer/Viewer.h"
#include "window_support.h"

TEST(SaveImage, WritesTheNamedPictureAndRestoresTheBondPathWidth) {
  QTemporaryDir dir;
  RunningViewer v({"ZernaViewer", sourceFile("examples/first-run/alanine_01.par")});
  Viewer* view = v.window->getViewer();
  ASSERT_NE(view->getMol(), nullptr);
  const float before = view->getBpThickness();
  const QString file = dir.path() + "/picture.png";
  std::vector<DialogRequest> asked;
  setDialogHook([&](const DialogRequest& r) {
    asked.push_back(r);
    DialogAnswer a;
    a.path = file;
    return a;
  });
  trigger(v.window, "Save Image");
  setDialogHook([](const DialogRequest&) { return DialogAnswer{}; });
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Select a PNG image file name");
  EXPECT_FALSE(QImage(file).isNull());
  EXPECT_FLOAT_EQ(view->getBpThickness(), before);
}

// The main toolbar's job buttons reach their dialogs through the view.
TEST(JobButtons, CriticalPointAndMomentButtonsShowTheirDocks) {
  RunningViewer v({"ZernaViewer", sourceFile("examples/first-run/alanine_01.par")});
  ASSERT_NE(v.window->getViewer()->getMol(), nullptr);
  struct Case {
    QAction* button;
    const char* dock;
  } cases[] = {{v.window->getToolBar()->criticalPoints, "dockCP"}, {v.window->getToolBar()->moments, "vzMom"}};
  for (const Case& c : cases) {
    auto* dock = v.window->findChild<QDockWidget*>(c.dock);
    ASSERT_NE(dock, nullptr) << c.dock;
    dock->hide();
    ASSERT_TRUE(c.button->isEnabled()) << c.dock;
    c.button->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(dock->isVisible()) << c.dock;
  }
}

namespace {

// Ink of a picture: per channel, the sum over the pixels of their distance
// from the background, and the pixels that differ from it.
struct Ink {
  double sum[3] = {0, 0, 0};
  int pixels = 0, translucent = 0, brightest = 0;
};
Ink inkOf(const QImage& img, const QColor& bg) {
  Ink k;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.alpha() != 255) ++k.translucent;
      const int d[3] = {std::abs(c.red() - bg.red()), std::abs(c.green() - bg.green()), std::abs(c.blue() - bg.blue())};
      for (int i = 0; i < 3; ++i) k.sum[i] += d[i];
      if (d[0] + d[1] + d[2] > 30) ++k.pixels;
      k.brightest = std::max({k.brightest, c.red(), c.green(), c.blue()});
    }
  return k;
}

}  // namespace

// Save Image in the line style and in balls and sticks: an opaque picture
// holding as much of each colour as the screen shows (the lines of the
// oversampled tiles came out a third as wide, and see-through).
TEST(SaveImage, ThePictureLooksAsTheScreen) {
  QTemporaryDir dir;
  RunningViewer v({"ZernaViewer", sourceFile("examples/first-run/alanine_01.par")});
  Viewer* view = v.window->getViewer();
  ASSERT_NE(view->getMol(), nullptr);
  for (bool balls : {false, true}) {
    SCOPED_TRACE(balls);
    if (balls) view->changeViewMode(BALLS_AND_STICKS);
    QApplication::processEvents();
    const QImage screen = view->grabFramebuffer();
    const QString file = dir.path() + (balls ? "/balls.png" : "/lines.png");
    ScriptedAnswers answers({::file(file)});
    trigger(v.window, "Save Image");
    const QImage saved(file);
    ASSERT_FALSE(saved.isNull());
    ASSERT_EQ(saved.size(), screen.size());
    const QColor bg = view->getBackgroundColor();
    const Ink a = inkOf(screen, bg), b = inkOf(saved, bg);
    EXPECT_EQ(b.translucent, 0);
    ASSERT_GT(a.pixels, 100);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(b.sum[i] / a.sum[i], 1.0, 0.1) << i;
  }
}
