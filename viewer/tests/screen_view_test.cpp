// The 3D view of the program as the X server shows it: the molecule where
// its atoms project and framed by the scene radius, the background the View menu
// chose (kept for the next run), and Save Image with the unit cell and its
// letters.
#include <gtest/gtest.h>

#include <QImageReader>

#include <algorithm>
#include <cmath>

#include "screen_support.h"

namespace {

QString view_alanine() { return sourceFile("examples/first-run/alanine_01.par"); }

// The view with a picture in it: retried while the software renderer is
// still busy.
QImage drawnView(screen::Viewer& v, const QRect& view, QColor background) {
  QImage shot;
  v.waitFor([&] {
    shot = v.screenshot();
    return !shot.isNull() && screen::countUnlike(shot, view, background, 90) > 200;
  });
  return shot;
}

// The nearest pixel around p (within r) that is not the background.
double nearestDrawn(const QImage& image, QPointF p, QColor background, int r) {
  double best = 1e9;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      const QPoint q(int(std::lround(p.x())) + dx, int(std::lround(p.y())) + dy);
      if (image.rect().contains(q) && screen::distance(image.pixelColor(q), background) > 90)
        best = std::min(best, std::hypot(dx, dy));
    }
  return best;
}

// The colours of the cell: strong red, yellow, green, or white.
enum class Hue { Red, Yellow, Green, White };
bool is(QColor c, Hue h) {
  const int r = c.red(), g = c.green(), b = c.blue();
  switch (h) {
    case Hue::Red: return r > 80 && r > g + 50 && r > b + 50;
    case Hue::Yellow: return r > 80 && g > 80 && std::abs(r - g) < 60 && std::min(r, g) > b + 50;
    case Hue::Green: return g > 80 && g > r + 50 && g > b + 50;
    case Hue::White: return std::min({r, g, b}) > 60 && std::max({r, g, b}) - std::min({r, g, b}) < 40;
  }
  return false;
}
int count(const QImage& image, const QRect& r, Hue h) {
  int n = 0;
  const QRect in = r.intersected(image.rect());
  for (int y = in.top(); y <= in.bottom(); ++y)
    for (int x = in.left(); x <= in.right(); ++x) n += is(image.pixelColor(x, y), h);
  return n;
}

}  // namespace

// The molecule opens framed by the scene radius, each atom drawn where the
// camera projects it and nothing drawn elsewhere. The camera stands 1.5
// times the molecule's size D from its centre and every atom lies within
// D/2 of it: seen under at most asin(1/3) off the axis, inside the view's
// half angle of 22.5 degrees, so within tan(asin(1/3)) / tan(22.5) = 0.854
// of the view's half height from the middle.
TEST(ScreenView, MoleculeFramedByTheSceneRadiusWhereItsAtomsProject) {
  SCREEN_TOOLS_OR_SKIP();
  screen::Viewer v({view_alanine()});
  ASSERT_TRUE(v.waitForLog("File loaded"));
  const QRect view = v.find("view", "view").rect();
  const QImage shot = drawnView(v, view, Qt::black);
  const std::vector<screen::Thing> atoms = v.ask("atoms");
  ASSERT_EQ(atoms.size(), 13u);
  QRectF box;
  for (const screen::Thing& a : atoms) {
    const QPointF p(a.f.value(3).toDouble(), a.f.value(4).toDouble());
    box = box.isNull() ? QRectF(p, QSizeF(0.01, 0.01)) : box.united(QRectF(p, QSizeF(0.01, 0.01)));
    EXPECT_TRUE(view.contains(p.toPoint())) << "atom " << a.name().toStdString() << " outside the view";
    // Lines end on the atoms: a drawn pixel within two pixels.
    EXPECT_LE(nearestDrawn(shot, p, Qt::black, 4), 2.0) << "atom " << a.name().toStdString() << " not drawn";
  }
  const double bound = std::tan(std::asin(1.0 / 3.0)) / std::tan(M_PI / 8.0) * 0.5 * view.height();
  for (const screen::Thing& a : atoms) {
    const QPointF p(a.f.value(3).toDouble(), a.f.value(4).toDouble());
    EXPECT_LT(std::hypot(p.x() - view.center().x(), p.y() - view.center().y()), bound + 2.0)
        << "atom " << a.name().toStdString();
  }
  // Nor a dot in the middle.
  EXPECT_GT(std::max(box.width(), box.height()) / view.height(), 0.25)
      << "the molecule spans " << box.width() << " x " << box.height() << " of a " << view.width() << " x "
      << view.height() << " view";
  // Its middle is the view's middle.
  EXPECT_LT(std::abs(box.center().x() - view.center().x()), 0.1 * view.width());
  EXPECT_LT(std::abs(box.center().y() - view.center().y()), 0.1 * view.height());
  // Nothing is drawn outside the atoms' box (a few pixels for the lines).
  const QRect around = box.toAlignedRect().adjusted(-6, -6, 6, 6);
  int stray = 0;
  for (int y = view.top() + 2; y < view.bottom() - 2; ++y)
    for (int x = view.left() + 2; x < view.right() - 2; ++x)
      if (!around.contains(x, y) && screen::distance(shot.pixelColor(x, y), Qt::black) > 90) ++stray;
  EXPECT_LT(stray, 20);
}

// Each entry of View -> Background Color paints the view, and the last one
// chosen is there again at the next start.
TEST(ScreenView, BackgroundColourOfTheViewMenu) {
  SCREEN_TOOLS_OR_SKIP();
  screen::Viewer v({view_alanine()});
  ASSERT_TRUE(v.waitForLog("File loaded"));
  const QRect view = v.find("view", "view").rect();
  // The corners of the view hold no atom.
  const QRect corner(view.left() + 4, view.top() + 4, 40, 40);
  const struct {
    const char* item;
    QColor colour;
  } choices[] = {{"Black", QColor(0, 0, 0)}, {"White", QColor(255, 255, 255)}, {"Light Grey", QColor(184, 184, 184)}};
  for (const auto& c : choices) {
    v.menu("View", {"Background Color", c.item});
    QImage shot;
    v.waitFor([&] { return screen::fraction(shot = v.screenshot(), corner, c.colour, 12) > 0.95; }, 10000);
    EXPECT_GT(screen::fraction(shot, corner, c.colour, 12), 0.95)
        << c.item << ": the view shows " << screen::name(screen::mean(shot, corner));
  }
  // Quit, not saving the session; the colour goes to the settings file.
  v.menu("File", {"Quit"});
  v.clickOn("button", "No");
  ASSERT_TRUE(v.ended());
  EXPECT_EQ(screen::setting(v.settingsPath(), "MISC/bgcol").value<QColor>(), QColor(184, 184, 184));
  v.start({view_alanine()});
  ASSERT_TRUE(v.waitForLog("File loaded"));
  QImage shot;
  v.waitFor([&] { return screen::fraction(shot = v.screenshot(), corner, QColor(184, 184, 184), 12) > 0.95; }, 10000);
  EXPECT_GT(screen::fraction(shot, corner, QColor(184, 184, 184), 12), 0.95)
      << "after a restart the view shows " << screen::name(screen::mean(shot, corner));
}

// Save Image with the unit cell shown writes the view: the cell's edges in
// their colours where the camera puts them, in every part of the picture
// (it was nine copies of one almost empty tile), and its letters beside the
// corners.
TEST(ScreenView, SavedImageHoldsTheCellAndItsLetters) {
  SCREEN_TOOLS_OR_SKIP();
  screen::Viewer v({view_alanine()});
  ASSERT_TRUE(v.waitForLog("File loaded"));
  const QRect view = v.find("view", "view").rect();
  v.click(view.center(), 3);
  v.clickOn("item", "Toggle Unit Cell");
  // The wheel (turned up) steps the camera back until every corner is in the view.
  auto corners = [&] {
    std::vector<QPointF> c;
    for (const screen::Thing& t : v.ask("cell")) c.push_back(QPointF(t.f.value(2).toDouble(), t.f.value(3).toDouble()));
    return c;
  };
  const QRect inner = view.adjusted(30, 30, -30, -30);
  for (int turn = 0; turn < 40; ++turn) {
    const std::vector<QPointF> c = corners();
    if (c.size() == 8 && std::all_of(c.begin(), c.end(), [&](QPointF p) { return inner.contains(p.toPoint()); }))
      break;
    v.move(view.center());
    v.click(view.center(), 4);
  }
  const std::vector<QPointF> c = corners();
  ASSERT_EQ(c.size(), 8u);
  for (QPointF p : c) ASSERT_TRUE(inner.contains(p.toPoint())) << "a cell corner stays outside the view";
  const QString file = v.path("cell.png");
  v.menu("File", {"Save Image"});
  ASSERT_FALSE(v.waitForThing("window", "Select a PNG image file name").rect().isEmpty());
  v.type(file);
  v.key("Return");
  ASSERT_TRUE(v.waitForLog("has been written")) << v.log().right(500).toStdString();
  const QImage image = QImageReader(file).read().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(image.size(), view.size());
  auto local = [&](QPointF p) { return QPointF(p.x() - view.left(), p.y() - view.top()); };
  // Edges: a (0-1) red, b (0-4) yellow, c (0-3) green, the others white.
  const struct {
    int from, to;
    Hue hue;
  } edges[] = {{0, 1, Hue::Red}, {0, 4, Hue::Yellow}, {0, 3, Hue::Green}, {1, 2, Hue::White}, {6, 7, Hue::White}};
  for (const auto& e : edges) {
    int found = 0;
    for (double t : {0.3, 0.5, 0.7}) {
      const QPointF p = local(c[e.from] * (1 - t) + c[e.to] * t);
      found += count(image, QRect(int(p.x()) - 3, int(p.y()) - 3, 7, 7), e.hue) > 0;
    }
    EXPECT_EQ(found, 3) << "edge " << e.from << "-" << e.to << " not drawn in its colour";
  }
  // Letters: "b" green at corner 4 (its edges yellow and white), "c" yellow
  // at corner 3 (its edges green and white), 5 pixels right of and below
  // the corner, above that base line.
  const struct {
    int corner;
    Hue hue;
  } letters[] = {{4, Hue::Green}, {3, Hue::Yellow}};
  for (const auto& l : letters) {
    const QPointF p = local(c[l.corner]);
    const QRect glyph(int(p.x()) + 5, int(p.y()) - 8, 12, 14);
    EXPECT_GT(count(image, glyph, l.hue), 6) << "no letter at corner " << l.corner;
  }
}

// The log window holds what a user reads; debug lines come only with the
// Options entry, and the choice is kept for the next run.
TEST(ScreenView, DebugLinesOnlyOnRequest) {
  SCREEN_TOOLS_OR_SKIP();
  screen::Viewer v({view_alanine()});
  ASSERT_TRUE(v.waitForLog("File loaded"));
  EXPECT_FALSE(v.log().contains("DEBUG >"));
  // The file has them all the same.
  EXPECT_TRUE(v.logFile().contains("Setting unitcell DL"));
  // A new background redraws the cell: a debug line.
  v.menu("View", {"Background Color", "White"});
  screen::pause(500);
  EXPECT_FALSE(v.log().contains("DEBUG >"));
  v.menu("Options", {"Show debug messages in the log window"});
  v.menu("View", {"Background Color", "Black"});
  EXPECT_TRUE(v.waitForLog("DEBUG > Setting unitcell DL", 10000)) << v.log().right(600).toStdString();
  v.menu("File", {"Quit"});
  v.clickOn("button", "No");
  ASSERT_TRUE(v.ended());
  EXPECT_TRUE(screen::setting(v.settingsPath(), "GLOBAL/debuglog").toBool());
}

namespace {

// The contrast ratio of the accessibility guidelines (WCAG 2), from sRGB.
double wcag(QColor a, QColor b) {
  auto lum = [](QColor c) {
    auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
  };
  const double la = lum(a), lb = lum(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The highest contrast ratio against `background` among the pixels of `r`.
double bestContrast(const QImage& image, const QRect& r, QColor background) {
  double best = 1.0;
  const QRect in = r.intersected(image.rect());
  for (int y = in.top(); y <= in.bottom(); ++y)
    for (int x = in.left(); x <= in.right(); ++x) best = std::max(best, wcag(image.pixelColor(x, y), background));
  return best;
}

}  // namespace

// On a white and on a black background every atom is drawn in a colour of
// readable contrast (the graphics' 3:1 of the accessibility guidelines),
// and every label in a text's 4.5:1: yellow carbons, light-grey hydrogens
// and white labels were all but invisible on white.
TEST(ScreenView, AtomsAndLabelsReadableOnWhiteAndBlack) {
  SCREEN_TOOLS_OR_SKIP();
  screen::Viewer v({view_alanine()});
  ASSERT_TRUE(v.waitForLog("File loaded"));
  const QRect view = v.find("view", "view").rect();
  v.click(view.center(), 3);
  v.clickOn("item", "Toggle Labels");
  const QRect corner(view.left() + 4, view.top() + 4, 40, 40);
  for (const auto& bg : {std::make_pair("White", QColor(Qt::white)), std::make_pair("Black", QColor(Qt::black))}) {
    SCOPED_TRACE(bg.first);
    v.menu("View", {"Background Color", bg.first});
    QImage shot;
    v.waitFor([&] { return screen::fraction(shot = v.screenshot(), corner, bg.second, 12) > 0.95; }, 10000);
    ASSERT_GT(screen::fraction(shot, corner, bg.second, 12), 0.95);
    screen::pause(500);
    shot = v.screenshot();
    const std::vector<screen::Thing> atoms = v.ask("atoms");
    ASSERT_EQ(atoms.size(), 13u);
    for (const screen::Thing& a : atoms) {
      const QPoint p = QPointF(a.f.value(3).toDouble(), a.f.value(4).toDouble()).toPoint();
      const std::string what = a.f.value(2).toStdString() + " " + a.name().toStdString();
      // The atom's lines meet at its place. They are smoothed: no pixel of
      // a line 1.5 pixels wide is wholly covered, so the strongest shows a
      // little less than its colour's 3:1 (the light grey of hydrogen gave
      // 1.5:1 on white, yellow 1.1:1); at the end of a hydrogen's one line,
      // slanting, the pixels within two of the end are all part covered.
      EXPECT_GE(bestContrast(shot, QRect(p - QPoint(3, 3), QSize(7, 7)), bg.second), 2.5) << what;
      // Its label starts 5 pixels right of it, its base line 5 below.
      EXPECT_GE(bestContrast(shot, QRect(p.x() + 6, p.y() - 7, 14, 12), bg.second), 4.3) << what << " label";
    }
  }
}

// Save Image with the cell shown, the view not holding the whole cell: the
// image takes the whole cell (no edge runs into the picture's border) and
// says so; the view on the screen is left as it was.
TEST(ScreenView, SavedImageWithTheCellHoldsTheWholeCell) {
  SCREEN_TOOLS_OR_SKIP();
  screen::Viewer v({view_alanine()});
  ASSERT_TRUE(v.waitForLog("File loaded"));
  const QRect view = v.find("view", "view").rect();
  v.click(view.center(), 3);
  v.clickOn("item", "Toggle Unit Cell");
  auto corners = [&] {
    std::vector<QPointF> c;
    for (const screen::Thing& t : v.ask("cell")) c.push_back(QPointF(t.f.value(2).toDouble(), t.f.value(3).toDouble()));
    return c;
  };
  // The cell larger than the view: the wheel (turned down) steps closer.
  for (int turn = 0; turn < 20; ++turn) {
    const std::vector<QPointF> c = corners();
    if (std::any_of(c.begin(), c.end(), [&](QPointF p) { return !view.contains(p.toPoint()); })) break;
    v.move(view.center());
    v.click(view.center(), 5);
  }
  const std::vector<QPointF> before = corners();
  ASSERT_EQ(before.size(), 8u);
  ASSERT_TRUE(std::any_of(before.begin(), before.end(), [&](QPointF p) { return !view.contains(p.toPoint()); }))
      << "the cell fits the view: nothing to test";
  const QString file = v.path("clipped.png");
  v.menu("File", {"Save Image"});
  ASSERT_FALSE(v.waitForThing("window", "Select a PNG image file name").rect().isEmpty());
  v.type(file);
  v.key("Return");
  ASSERT_TRUE(v.waitForLog("has been written")) << v.log().right(500).toStdString();
  EXPECT_TRUE(v.log().contains("did not hold the whole unit cell")) << v.log().right(800).toStdString();
  const QImage image = QImageReader(file).read().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(image.size(), view.size());
  // The cell's colours in the picture, none on its border.
  const QRect all = image.rect();
  int inside = 0, border = 0;
  for (int y = 0; y < all.height(); ++y)
    for (int x = 0; x < all.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      const bool cell = is(c, Hue::Red) || is(c, Hue::Green) || is(c, Hue::White) || is(c, Hue::Yellow);
      if (!cell) continue;
      const bool edge = x < 2 || y < 2 || x >= all.width() - 2 || y >= all.height() - 2;
      (edge ? border : inside) += 1;
    }
  EXPECT_GT(inside, 400) << "the cell is not in the picture";
  EXPECT_EQ(border, 0) << "the cell runs into the picture's border";
  // The view itself is where it was.
  const std::vector<QPointF> after = corners();
  ASSERT_EQ(after.size(), 8u);
  for (std::size_t k = 0; k < 8; ++k) {
    EXPECT_NEAR(after[k].x(), before[k].x(), 1.0) << k;
    EXPECT_NEAR(after[k].y(), before[k].y(), 1.0) << k;
  }
}
