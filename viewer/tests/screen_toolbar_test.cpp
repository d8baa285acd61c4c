// The program's own window, as the X server shows it: the icons of the main
// toolbar, the window and the preferences pages, and toolbar labels that
// fit their buttons.
#include <gtest/gtest.h>

#include "screen_support.h"

namespace {

// A window wide enough for the whole main toolbar; nothing else is set.
const char* const kWideWindow = "[GEOM]\nposition=@Point(0 0)\nsize=@Size(1270 990)\n";

const char* const kToolbarButtons[22] = {
    "actionDistance",  "actionAngle",       "actionTorsionangle",       "actionrigidbond",
    "actionEllipsoid", "actionMakeBond",    "actionMove",               "actionDefaxis",
    "actionRedefaxis", "actionOrthaxis",    "actionLabel",              "actionCenter",
    "actionAtomInfo",  "actionEnergy",      "actionVZerna3Dmap",        "actionVZernaCP",
    "actionVZerna2Dmap", "actionPlaneClipper", "actionVZernaMoment",    "actionValenceConstraints",
    "actionMultipolarConstraints", "actionKappaConstraints"};

// Pixels of strong colour (icons are drawn in colour, texts in black).
int colourful(const QImage& image, const QRect& r) {
  int n = 0;
  const QRect in = r.intersected(image.rect());
  for (int y = in.top(); y <= in.bottom(); ++y)
    for (int x = in.left(); x <= in.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 60) ++n;
    }
  return n;
}

}  // namespace

TEST(ScreenToolbar, EveryButtonShowsItsIcon) {
  SCREEN_TOOLS_OR_SKIP();
  screen::Viewer v({}, QString(), kWideWindow);
  std::vector<screen::Thing> buttons;
  for (const char* name : kToolbarButtons) {
    const screen::Thing b = v.waitForThing("action", name, 5000);
    ASSERT_FALSE(b.rect().isEmpty()) << name << " is not on the screen";
    buttons.push_back(b);
  }
  const QImage shot = v.screenshot();
  ASSERT_FALSE(shot.isNull());
  // The bar's own colour, between the handle and the first button.
  const QColor bar = shot.pixelColor(buttons[0].rect().left() - 3, buttons[0].rect().center().y());
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    // The disabled bar greys its icons: drawn, not blank.
    const QRect inner = buttons[i].rect().adjusted(6, 6, -6, -6);
    EXPECT_GT(screen::countUnlike(shot, inner, bar, 60), 40)
        << kToolbarButtons[i] << " is blank (bar colour " << screen::name(bar) << ")";
  }
  // The window icon the desktop shows.
  QProcess xprop;
  xprop.start("sh", {"-c", "xprop -id $(xdotool search --onlyvisible --name '^ZernaViewer' | head -1) _NET_WM_ICON | head -c 200"});
  xprop.waitForFinished(screen::kWait);
  EXPECT_TRUE(xprop.readAll().contains("_NET_WM_ICON(CARDINAL) =")) << "no window icon";
}

TEST(ScreenToolbar, PreferencesPagesShowTheirIcons) {
  SCREEN_TOOLS_OR_SKIP();
  screen::Viewer v;
  v.menu("Options", {"Preferences"});
  const screen::Thing pages = v.waitForThing("widget", "pageList");
  ASSERT_FALSE(pages.rect().isEmpty()) << "the preferences window did not open";
  screen::pause(500);
  // Three pages of icons in colour; without them only black texts. The
  // first page is selected (a coloured band): the two below it count.
  const QRect below = pages.rect().adjusted(0, pages.rect().height() / 3, 0, 0);
  EXPECT_GT(colourful(v.screenshot(), below), 60);
}

// Every label of the toolbars is whole: a clipped one runs into the
// button's edges (" Generate Symmetry op. : " showed as "enerate Symmetry op.").
TEST(ScreenToolbar, LabelsFitTheirButtons) {
  SCREEN_TOOLS_OR_SKIP();
  // A parameter file enables the bars: their labels in full colour.
  screen::Viewer v({sourceFile("examples/first-run/alanine_01.par")});
  ASSERT_TRUE(v.waitForLog("File loaded"));
  const QImage shot = v.screenshot();
  for (const char* label : {"Generate Ortep :", "Generate Symmetry op. :", "previous", "next"}) {
    const screen::Thing b = v.waitForThing("button", label, 5000);
    ASSERT_FALSE(b.rect().isEmpty()) << label;
    const QRect r = b.rect();
    EXPECT_GE(r.width(), b.f.value(6).toInt()) << label << ": narrower than its text needs";
    // The columns that hold dark text pixels keep clear of both edges.
    int first = -1, last = -1;
    for (int x = r.left() + 1; x < r.right(); ++x)
      for (int y = r.top() + 3; y < r.bottom() - 2; ++y)
        if (shot.pixelColor(x, y).lightness() < 90) {
          if (first < 0) first = x;
          last = x;
          break;
        }
    ASSERT_GE(first, 0) << label << ": no text drawn";
    EXPECT_GE(first - r.left(), 4) << label << ": text cut at the left";
    EXPECT_GE(r.right() - last, 4) << label << ": text cut at the right";
  }
}
