// A first user's jobs: a fresh home (no zerna.ini, no settings), a model
// opened from the command line and the 2D contour map run from its dialog.
// Nothing is set in the preferences: the suite's own VZerna and tables
// serve, the log says which, and the plot shows.
#include <gtest/gtest.h>

#include "screen_support.h"

TEST(ScreenJobs, ContourMapRunsOnAFreshStart) {
  SCREEN_TOOLS_OR_SKIP();
  QTemporaryDir data;
  // The job writes beside the model: a copy, never the source tree.
  // A model with multipoles: its deformation density has contours of both
  // signs.
  const QString model = data.path() + "/l-alanine_02.par";
  ASSERT_TRUE(QFile::copy(sourceFile("examples/first-run/true.par"), model));
  screen::Viewer v({model});
  ASSERT_TRUE(v.waitForLog("File loaded")) << v.log().right(800).toStdString();
  EXPECT_FALSE(QFileInfo::exists(v.path("home/.config/zerna/zerna.ini")) &&
               readText(v.path("home/.config/zerna/zerna.ini")).contains("VZERNA  /"))
      << "a VZerna path was set before the test";
  v.menu("Tools", {"2D contour map"});
  v.clickOn("button", "Run VZerna");
  // No refusal box: the suite's program and tables are taken, and said so.
  ASSERT_TRUE(v.waitForLog("Normal Termination", 120000)) << v.log().right(2000).toStdString();
  const QString log = v.log();
  EXPECT_FALSE(log.contains("No VZerna executable file set")) << log.right(1500).toStdString();
  EXPECT_FALSE(log.contains("missing library files")) << log.right(1500).toStdString();
  for (const char* name : {"VZerna", "zerna.tab", "WAVEF"})
    EXPECT_TRUE(log.contains(QString("Taking the suite's ") + name)) << name << "\n" << log.right(1500).toStdString();
  EXPECT_TRUE(QFileInfo::exists(data.path() + "/grid")) << "VZerna wrote no grid";
  // The plot: the previewer's drawing area full of contour lines.
  const screen::Thing area = v.waitForThing("widget", "contourarea");
  ASSERT_FALSE(area.rect().isEmpty()) << "the contour plot did not show";
  QImage shot;
  const QRect inner = area.rect().adjusted(4, 4, -4, -4);
  v.waitFor([&] {
    shot = v.screenshot();
    return !shot.isNull() && screen::countUnlike(shot, inner, screen::mean(shot, inner), 120) > 2000;
  });
  ASSERT_FALSE(shot.isNull());
  // Lines of several colours (positive, negative and zero contours) on a
  // plain background.
  const QColor background = shot.pixelColor(inner.topLeft() + QPoint(2, 2));
  EXPECT_GT(screen::countUnlike(shot, inner, background, 120), 2000) << "the plot is empty";
  int red = 0, blue = 0;
  for (int y = inner.top(); y <= inner.bottom(); ++y)
    for (int x = inner.left(); x <= inner.right(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      red += c.red() > c.blue() + 80;
      blue += c.blue() > c.red() + 80;
    }
  EXPECT_GT(red, 300) << "no negative contours";
  EXPECT_GT(blue, 300) << "no positive contours";
}
