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
