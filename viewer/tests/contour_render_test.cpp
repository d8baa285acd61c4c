// What the contour plotter paints: closed-form plane maps whose contours of
// each sign fall on their circles, the same picture with and without the
// per-cell skip, a profile through its values end to end with its atoms at
// their fractions, and the exported images read back by PIL.
#include <gtest/gtest.h>

#include <cmath>

#include "commons/UsefullFunctions.h"
#include "contour_fixtures.h"
#include "maps/ContourArea.h"
#include "maps/ContourMap.h"
#include "maps/ContourPlotter.h"

namespace {

// exp(-r^2/2) - 0.3 about the centre of a 4 x 4 A plane (100 px per A):
// positive circles inside r0 = sqrt(2 ln(1/0.3)), negative ones outside.
double bump(double X, double Y) { return std::exp(-((X - 2) * (X - 2) + (Y - 2) * (Y - 2)) / 2) - 0.3; }

struct Opened {
  QTemporaryDir dir;
  ContourPlotter plotter;
  ContourMap* tab = nullptr;
  ContourArea* area = nullptr;
  explicit Opened(const QString& text, const QString& name = "m.grd") {
    plotter.maps->removeTab(0);
    const QString f = dir.path() + "/" + name;
    writeText(f, text);
    tab = plotter.addMap(f);
    if (tab) area = tab->getArea();
  }
  QImage picture() const { return area->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

TEST(ContourRender, EachSignOnItsCircles) {
  Opened o(gridText(4, 4, {}, 101, 101, bump));
  ASSERT_NE(o.area, nullptr);
  ASSERT_EQ(o.area->size(), QSize(400, 400));
  o.tab->contourlvl->setText("0.1");
  o.tab->dashedcheck_3->setChecked(false);
  o.tab->plotmap();
  const QImage img = o.picture();
  struct Sign {
    QColor colour;
    std::vector<double> levels;
  } signs[] = {{Qt::blue, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6}}, {Qt::red, {-0.1, -0.2}}, {Qt::yellow, {0.0}}};
  for (const Sign& s : signs) {
    std::vector<double> radii;
    for (double c : s.levels) radii.push_back(100.0 * std::sqrt(-2 * std::log(c + 0.3)));
    std::vector<int> hits(radii.size(), 0);
    int off = 0;
    for (int y = 2; y < 398; ++y)
      for (int x = 2; x < 398; ++x) {
        if (img.pixelColor(x, y).rgb() != s.colour.rgb()) continue;
        const double r = std::hypot(x + 0.5 - 200, y + 0.5 - 200);
        size_t best = 0;
        for (size_t k = 1; k < radii.size(); ++k)
          if (std::fabs(r - radii[k]) < std::fabs(r - radii[best])) best = k;
        if (std::fabs(r - radii[best]) <= 1.5)
          ++hits[best];
        else
          ++off;
      }
    EXPECT_EQ(off, 0) << s.colour.name().toStdString();
    for (size_t k = 0; k < radii.size(); ++k) {
      // Drawn all round (the circle leaves the frame past r = 200).
      const double visible = radii[k] < 198 ? 2 * M_PI * radii[k] : 0.3 * radii[k];
      EXPECT_GT(hits[k], 0.6 * visible) << s.colour.name().toStdString() << " " << s.levels[k];
    }
  }
}

TEST(ContourRender, SkippingCellsKeepsThePicture) {
  Opened o(gridText(4, 3, {{"C1", 0.3, 0.4, 0.0}, {"O1", 0.6, 0.4, 0.1}, {"cp1", 0.45, 0.4, 0.0}}, 81, 61,
                    [](double X, double Y) { return std::sin(3 * X) * std::cos(2 * Y) + 0.2 * X - 0.3; }));
  ASSERT_NE(o.area, nullptr);
  o.tab->contourlvl->setText("0.02");
  o.tab->plotmap();
  o.area->skipCells = true;
  const QImage fast = o.picture();
  o.area->skipCells = false;
  const QImage slow = o.picture();
  EXPECT_GT(countColour(fast, Qt::blue), 1000);
  EXPECT_GT(countColour(fast, Qt::red), 1000);
  EXPECT_TRUE(fast == slow);
}

TEST(ContourRender, ProfileEndToEndWithItsAtoms) {
  const int n = 40;
  QString t = "-- profile of: line\n    3    4.0000    0.0000    0.0000\n";
  t += " C1        0.0000      0.0000      0.0000\n O1        1.0000      0.0000      0.0000\n";
  t += " cp1       0.5000      0.0000      0.0000\n";
  t += QString("%1    1    1\n").arg(n, 5);
  std::vector<double> u;
  for (int i = 0; i < n; ++i) {
    u.push_back(std::cos(i * 0.15) - 0.2);
    t += QString::asprintf("%14.6E\n", u.back());
  }
  Opened o(t);
  ASSERT_NE(o.area, nullptr);
  ASSERT_TRUE(o.area->is1d);
  ASSERT_EQ(o.area->size(), QSize(400, 200));
  const QImage img = o.picture();
  const double lo = *std::min_element(u.begin(), u.end()), hi = *std::max_element(u.begin(), u.end());
  const double W = 400, H = 200;
  for (int i = 0; i < n; ++i) {
    const double x = 35 + double(i) / (n - 1) * (W - 70);
    const double y = 25 + (o.area->contourMax - u[i]) / (o.area->contourMax - o.area->contourMin) * (H - 50);
    EXPECT_TRUE(colourNear(img, x, y, Qt::blue)) << i;
  }
  EXPECT_NEAR(o.area->contourMin, lo, 1e-5);
  EXPECT_NEAR(o.area->contourMax, hi, 1e-5);
  // The curve stops at the right end of the band, not a spacing short.
  EXPECT_FALSE(colourNear(img, 35 + (W - 70) + 4, 25 + (hi - u.back()) / (hi - lo) * (H - 50), Qt::blue, 1));
  // Atoms and the critical point: discs at their fractions, in the atom colour.
  for (double f : {0.0, 0.5, 1.0}) EXPECT_TRUE(colourNear(img, 35 + f * (W - 70), H - 21, Qt::black, 0)) << f;
}

// Export through the plotter's Save Image: the name the user gives, what is
// written, whether it is claimed.
TEST(ContourRender, ExportBySuffixAtScale) {
  Opened o(gridText(4, 3, {{"C1", 0.3, 0.4, 0.0}}, 41, 31, bump));
  ASSERT_NE(o.area, nullptr);
  ASSERT_EQ(o.area->size(), QSize(400, 300));
  QTemporaryDir out;
  QFile(out.path() + "/plain").open(QIODevice::WriteOnly);
  struct Case {
    QString given, written, format;
    double scale;
    int width, height;
  } cases[] = {
      {"a.png", "a.png", "PNG", 4.2, 1680, 1260}, {"b.bmp", "b.bmp", "BMP", 0.5, 200, 150},
      {"c.JPG", "c.JPG", "JPEG", 1.0, 400, 300},  {"d.tif", "d.tif.png", "PNG", 1.0, 400, 300},
      {"e", "e.png", "PNG", 1.0, 400, 300},
  };
  std::vector<arma::fvec3> before;
  for (const ATOM2D& a : o.area->atoms)
    for (const arma::fvec3& e : a.bondEnds) before.push_back(e);
  for (const Case& c : cases) {
    QString asked;
    setDialogHook([&](const DialogRequest& r) {
      DialogAnswer a;
      if (r.kind == DialogKind::SaveFile) {
        asked = r.directory;
        a.path = out.path() + "/" + c.given;
      }
      return a;
    });
    o.plotter.scalespin->setValue(c.scale);
    testing::internal::CaptureStdout();
    o.plotter.saveImage();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("X scaled image of current contour map to file "),
              std::string::npos);
    setDialogHook([](const DialogRequest&) { return DialogAnswer{}; });
    EXPECT_EQ(asked, o.dir.path());
    ASSERT_TRUE(QFile::exists(out.path() + "/" + c.written)) << c.given.toStdString();
    const std::string r = runPython("from PIL import Image\nim = Image.open('" + (out.path() + "/" + c.written).toStdString() +
                                    "').convert('RGB')\nc = set(im.getdata())\n"
                                    "print(Image.open('" + (out.path() + "/" + c.written).toStdString() + "').format, im.size[0], im.size[1],"
                                    " (0,0,255) in c, (255,0,0) in c, (255,255,0) in c, len(c) > 3)\n");
    const bool lossless = c.format != "JPEG";
    const std::string want = c.format.toStdString() + " " + std::to_string(c.width) + " " + std::to_string(c.height) +
                             (lossless ? " True True True True" : "");
    EXPECT_EQ(r.substr(0, want.size()), want) << c.given.toStdString();
  }
  // The bonds of the screen are back after each export.
  size_t k = 0;
  for (const ATOM2D& a : o.area->atoms)
    for (const arma::fvec3& e : a.bondEnds) EXPECT_EQ(arma::accu(e != before[k++]), 0u);

  // A folder that is a regular file: a visible warning, nothing claimed.
  QList<DialogRequest> boxes;
  setDialogHook([&](const DialogRequest& r) {
    DialogAnswer a;
    if (r.kind == DialogKind::SaveFile) a.path = out.path() + "/plain/x.png";
    if (r.kind == DialogKind::Message) boxes << r;
    return a;
  });
  LogCatcher log;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(o.tab->saveImage(1.0f));
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("Saving a"), std::string::npos);
  setDialogHook([](const DialogRequest&) { return DialogAnswer{}; });
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
  EXPECT_TRUE(boxes[0].text.contains("plain/x.png"));
  EXPECT_TRUE(log.contains("warning:"));
  EXPECT_FALSE(QFile::exists(out.path() + "/plain/x.png"));
}

}  // namespace
