// The display tabs as a person uses them: an edit on a tab, then the change
// in the view's picture; a reset that gives back a fresh viewer's picture;
// cancelled dialogs that change nothing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSlider>

#include <functional>

#include "display/CpsConfig.h"
#include "display/LabelsConfig.h"
#include "display/LightsManager.h"
#include "display/Mendeleiev.h"
#include "display/MiscSettings.h"
#include "display/Render.h"
#include "display/SecStructDisplay.h"
#include "display/TopologyDisplay.h"
#include "panels_support.h"

namespace {

// Element colours are process-wide: put them back after a test.
struct KeepAtomColours {
  // Copies the colours by value, keyed by element, so edits made later through the pointers in
  // Atom::properties don't reach the saved set.
  KeepAtomColours() {
    for (auto it = Atom::properties.begin(); it != Atom::properties.end(); ++it) saved[it.key()] = it.value()->color;
  }
  ~KeepAtomColours() {
    // Looks each key up again instead of holding pointers, so an entry that has gone meanwhile is
    // skipped. An entry added since the constructor ran keeps its colour.
    for (auto it = saved.begin(); it != saved.end(); ++it)
      if (auto* p = Atom::properties.value(it.key(), nullptr)) p->color = it.value();
  }
  QHash<QString, QColor> saved;
};

void ballsAndSticks(PanelScene& s) {
  // QComboBox emits activated() for a user's choice but not for setCurrentIndex(), so the signal
  // is sent by hand after the index is set. Without it, a slot connected to activated() would not
  // run.
  auto* mode = s.widget<QComboBox>(s.prefs->render, "modeView");
  mode->setCurrentIndex(1);
  emit mode->activated(1);
}

// Mean brightness of the left (side -1) or right (side 1) part of the disc
// of radius r around c, leaving out the middle band.
double halfMean(const QImage& img, QPoint c, int r, int side) {
  // The sum adds the three channels without dividing by three, so results run from 0 to 765 and
  // suit ratios between halves. r / 4 is an integer division: r = 10 gives 2, so side 1 takes the
  // columns dx = 3 to 10 and side -1 their mirror image.
  double sum = 0;
  int n = 0;
  for (int y = c.y() - r; y <= c.y() + r; ++y)
    for (int x = c.x() - r; x <= c.x() + r; ++x) {
      const int dx = x - c.x(), dy = y - c.y();
      if (dx * dx + dy * dy <= r * r && dx * side > r / 4 && img.valid(x, y)) {
        const QColor p = img.pixelColor(x, y);
        sum += p.red() + p.green() + p.blue();
        ++n;
      }
    }
  // Zero stands for a half with no pixel in the image, which also avoids a division by zero.
  return n ? sum / n : 0;
}

// Anything but the black background; the nearest edge of a disc that has
// background all round it somewhere.
bool lit(const QColor& c) { return brightness(c) > 12; }

// Pixels that differ between two pictures in a rectangle.
int changed(const QImage& a, const QImage& b, QRect r) {
  // Bounds are checked against a alone, so b must be at least as large. Two grabs of the same
  // unresized view meet this.
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (a.valid(x, y) && a.pixel(x, y) != b.pixel(x, y)) ++n;
  return n;
}

// The mean of f over the pixels within r of c.
double discMean(const QImage& img, QPoint c, int r, std::function<double(const QColor&)> f) {
  // With an f that returns 1 or 0 the result is the share of pixels that pass. A radius of 4
  // covers 49 pixels, so a share above 0.6 needs 30 of them.
  int n = 0;
  double sum = 0;
  for (int y = c.y() - r; y <= c.y() + r; ++y)
    for (int x = c.x() - r; x <= c.x() + r; ++x)
      if ((x - c.x()) * (x - c.x()) + (y - c.y()) * (y - c.y()) <= r * r && img.valid(x, y)) {
        ++n;
        sum += f(img.pixelColor(x, y));
      }
  return n ? sum / n : 0.0;
}

// QRect's right() and bottom() are the last column and row inside it, hence the <= in both loops:
// a size of 11 x 11 visits 121 pixels.
int countNear(const QImage& img, QRect r, std::function<bool(const QColor&)> f) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (img.valid(x, y) && f(img.pixelColor(x, y))) ++n;
  return n;
}

}  // namespace

TEST(PanelsView, EachEditShowsInThePicture) {
  KeepAtomColours keep;
  struct Case {
    const char* name;
    std::function<void(PanelScene&)> check;
    // Cases that leave this out build their scene without critical points and so skip reading the
    // critical-point file.
    bool withCps = false;
  };
  const Case cases[] = {
      {"ball radius 20 -> 60 makes O1's disc three times wider",
       [](PanelScene& s) {
         ballsAndSticks(s);
         auto* slider = s.widget<QSlider>(s.prefs->render, "spheresRadiusSlider");
         // Measured at the slider's starting value, which the case takes to be 20. The factor of
         // three below rests on that, since 60 / 20 = 3.
         const double r20 = discRadius(s.grab(), s.atAtom("O1"), lit);
         slider->setValue(60);
         // 60 steps give 0.9, or 0.015 a step.
         EXPECT_NEAR(s.view.getSpheresRadius(), 0.9, 1e-9);
         const double r60 = discRadius(s.grab(), s.atAtom("O1"), lit);
         EXPECT_NEAR(r60 / r20, 3.0, 0.15) << r20 << " " << r60;
       }},
      {"O coloured green on the periodic table",
       [](PanelScene& s) {
         ballsAndSticks(s);
         // Has to exist before the click, because its constructor installs the hook that answers
         // the dialog. Its destructor puts back a hook that cancels.
         DialogAnswers answers;
         answers.colour = QColor(0, 255, 0);
         // Carbon centres seen before (not hidden behind an oxygen) stay as they were.
         const QImage before = s.grab();
         QList<QPoint> carbons;
         for (int i = 0; i < s.mol->getNbAtoms(); ++i) {
           const QPoint p = s.at(s.mol->getAtom(i)->getCoords());
           const QColor c = before.pixelColor(p);
           if (s.mol->getAtom(i)->getChem() == "C" && !redDominant(c) && brightness(c) > 60) carbons << p;
         }
         // With an empty list the last loop of this case would pass without checking anything. A
         // failed ASSERT returns from this lambda alone, so the remaining cases still run.
         ASSERT_FALSE(carbons.isEmpty());
         s.prefs->mendeleiev->buttons()->button(65)->click();  // O
         EXPECT_EQ(answers.asked.size(), 1u);
         const QImage img = s.grab();
         // The disc about the centre, where the highlight sits.
         for (const char* o : {"O1", "O2"})
           EXPECT_GT(discMean(img, s.atAtom(o), 4, [](const QColor& c) { return greenDominant(c) ? 1.0 : 0.0; }), 0.6)
               << o;
         // Exact equality works because nothing but the oxygen colour changed between the two
         // pictures. A colour edit that leaked to carbon would show here.
         for (QPoint p : carbons) EXPECT_EQ(img.pixelColor(p), before.pixelColor(p));
       }},
      {"light 1 off leaves the ambient light only",
       [](PanelScene& s) {
         ballsAndSticks(s);
         s.widget<QSlider>(s.prefs->render, "spheresRadiusSlider")->setValue(60);
         const int before = brightness(s.grab().pixelColor(s.atAtom("O1")));
         s.widget<QCheckBox>(s.prefs->lightsManager, "light1_enable")->click();
         EXPECT_FALSE(s.view.getLight1enabled());
         const int after = brightness(s.grab().pixelColor(s.atAtom("O1")));
         // Global ambient 0.2 of the red: about a fifth of the lit sphere.
         EXPECT_LT(after, before / 3) << before << " " << after;
         // The lower limit fails a sphere that went black, with the ambient light lost too. For a
         // centre at 255 before, the limits are 85 and 20, and a fifth is 51.
         EXPECT_GT(after, 20);
       }},
      {"light 1 at (-1, 0, 0) lights the spheres from the left",
       [](PanelScene& s) {
         ballsAndSticks(s);  // balls small enough to stand apart
         // Only z and x are set; y keeps its starting value, which the case takes to be 0.
         s.widget<QDoubleSpinBox>(s.prefs->lightsManager, "light1_z")->setValue(0);
         s.widget<QDoubleSpinBox>(s.prefs->lightsManager, "light1_x")->setValue(-1);
         const arma::fvec3 p = s.view.getLight1pos();
         EXPECT_EQ(p(0), -1.0f);
         EXPECT_EQ(p(2), 0.0f);
         const QImage img = s.grab();
         for (const char* o : {"O1", "O2"}) {
           const QPoint c = s.atAtom(o);
           const int r = int(discRadius(img, c, lit));
           // From r = 9 the sampled radius r - 2 is at least 7, which leaves the columns 2 to 7 on
           // each side of the middle band. The 2 pixels taken off keep the rim and the background
           // out of the means.
           ASSERT_GT(r, 8) << o;
           const double left = halfMean(img, c, r - 2, -1), right = halfMean(img, c, r - 2, 1);
           EXPECT_GT(left, 1.5 * right) << o << " " << left << " " << right;
         }
       }},
      {"background colour fills the corners",
       [](PanelScene& s) {
         DialogAnswers answers;
         answers.colour = QColor(30, 60, 200);
         s.widget<QPushButton>(s.prefs->miscSettings, "bgcolor")->click();
         const QImage img = s.grab();
         for (QPoint p : {QPoint(0, 0), QPoint(img.width() - 1, 0), QPoint(0, img.height() - 1),
                          QPoint(img.width() - 1, img.height() - 1)})
           EXPECT_EQ(img.pixelColor(p), QColor(30, 60, 200));
         // The one button sets the fog colour as well, so fogged atoms fade into the background
         // and not towards another colour.
         EXPECT_EQ(s.view.getFogColor(), QColor(30, 60, 200));
       }},
      {"fog pulls the far atom to the background more than the near one",
       [](PanelScene& s) {
         ballsAndSticks(s);
         DialogAnswers answers;
         answers.colour = QColor(0, 0, 255);
         s.widget<QPushButton>(s.prefs->miscSettings, "bgcolor")->click();
         int nearest = 0, farthest = 0;
         // Start values beyond any real depth, so the first atom that isn't hydrogen sets both
         // ends.
         double zmin = 1e9, zmax = -1e9;
         for (int i = 0; i < s.mol->getNbAtoms(); ++i) {
           if (s.mol->getAtom(i)->getChem() == "H") continue;
           const arma::fvec3 a = s.mol->getAtom(i)->getCoords();
           // The camera looks along its own negative z axis, so points in front have negative z
           // and the largest z is the nearest atom. Of -5 and -9, -5 is nearer.
           const double z = s.view.camera()->cameraCoordinatesOf(qglviewer::Vec(a(0), a(1), a(2))).z;
           if (z > zmax) zmax = z, nearest = i;
           if (z < zmin) zmin = z, farthest = i;
         }
         // These two alone, so that neither hides behind a nearer atom.
         s.view.hideAllAtoms();
         s.mol->getAtom(nearest)->setVisibleState(true);
         s.mol->getAtom(farthest)->setVisibleState(true);
         // The two flags were set on the atoms directly, so the display list is built after them
         // to take them in.
         s.view.setAtomsDisplayList();
         // Over the middle of the disc, the highlight included.
         auto toBlue = [&](const QImage& img, int i) {
           return discMean(img, s.at(s.mol->getAtom(i)->getCoords()), 4,
                           [](const QColor& p) { return std::hypot(p.red(), p.green(), p.blue() - 255.0); });
         };
         const QImage off = s.grab();
         s.widget<QCheckBox>(s.prefs->miscSettings, "cb_enable_fog")->click();
         ASSERT_TRUE(s.view.isFogEnabled());
         const QImage on = s.grab();
         // Positive when fog moved the atom towards blue. Subtracting each atom's own distance
         // without fog keeps a difference in element colour from passing for fog.
         const double farShift = toBlue(off, farthest) - toBlue(on, farthest);
         const double nearShift = toBlue(off, nearest) - toBlue(on, nearest);
         EXPECT_GT(farShift, nearShift + 20) << farShift << " " << nearShift;
       }},
      {"covalent bond points painted, then hidden",
       [](PanelScene& s) {
         DialogAnswers answers;
         answers.colour = QColor(255, 0, 255);
         s.widget<QPushButton>(s.prefs->cpsConfig, "cpcolor_1")->click();
         // Accepts shaded magenta as well as the full colour: (200, 50, 200) passes since 50 <
         // 100, while white fails on green.
         auto magenta = [](const QColor& c) { return c.red() > 120 && c.blue() > 120 && c.green() < c.red() / 2; };
         QList<QPoint> points;
         // Kind 0 goes with the widgets ending in _1: the names count from one, the kinds and
         // colour indices from zero.
         for (Criticalpoint* c : s.view.getCpLists())
           if (c->kind == 0) points << s.at(c->position);
         ASSERT_FALSE(points.isEmpty());
         // Spheres in balls and sticks (lines draw them as stars), the atoms
         // and their sticks hidden: a stick is thicker than a point.
         ballsAndSticks(s);
         s.view.hideAllAtoms();
         s.view.setAtomsDisplayList();
         // The square is centred on the point, 5 pixels to each side. More than 10 of its 121
         // pixels must be magenta, so a few stray ones don't count as a drawn point.
         auto count = [&](const QImage& img, QPoint p) { return countNear(img, QRect(p - QPoint(5, 5), QSize(11, 11)), magenta); };
         QImage img = s.grab();
         for (QPoint p : points) EXPECT_GT(count(img, p), 10) << p.x() << "," << p.y();
         s.widget<QCheckBox>(s.prefs->cpsConfig, "cpshow_1")->click();
         img = s.grab();
         for (QPoint p : points) EXPECT_EQ(count(img, p), 0) << p.x() << "," << p.y();
       },
       true},
      {"ellipsoid probability 50 -> 99 scales the ellipsoids by 2.609 / 1.58",
       [](PanelScene& s) {
         s.widget<QCheckBox>(s.prefs->render, "ellipsaxisdrawn")->click();
         s.view.toggleAllEllips();
         const double r50 = discRadius(s.grab(), s.atAtom("O1"), lit);
         s.widget<QSlider>(s.prefs->render, "ellipsProbaSlider")->setValue(99);
         const double r99 = discRadius(s.grab(), s.atAtom("O1"), lit);
         // The factor is about 1.651, so a radius of 20 pixels should become 33. The tolerance of
         // 1.5 is in pixels, not a ratio.
         EXPECT_NEAR(r99, r50 * 2.609 / 1.58, 1.5) << r50 << " " << r99;
       }},
      {"a label's composition and font show beside its atom",
       [](PanelScene& s) {
         const int o1 = s.atom("O1");
         s.view.add_one_label(o1);
         auto* first = s.widget<QComboBox>(s.prefs->labelsConfig, "list_1_1");
         first->setCurrentIndex(6);  // "Blank": an empty label
         emit first->activated(6);
         // Starts at the atom's column and reaches 200 pixels right, from 50 above to 49 below,
         // where the label is looked for.
         const QRect box(s.atAtom("O1") + QPoint(0, -50), QSize(200, 100));
         // The reference for both counts below. Atoms and bonds inside the box are the same in
         // each picture and cancel out, leaving the label's own pixels.
         const QImage blank = s.grab();
         first->setCurrentIndex(0);  // "Name"
         emit first->activated(0);
         EXPECT_EQ(s.view.getAtmLabelsCompo(), "02626");
         const int named = changed(blank, s.grab(), box);
         DialogAnswers answers;
         answers.font = QFont("Liberation Sans", 20, QFont::Bold);
         answers.fontChosen = true;
         s.widget<QPushButton>(s.prefs->labelsConfig, "font_1")->click();
         EXPECT_EQ(s.view.getFontAtms().pointSize(), 20);
         const int big = changed(blank, s.grab(), box);
         EXPECT_GT(named, 10) << named;
         EXPECT_GT(big, named + 10) << named << " " << big;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the scene, so it is destroyed after it and the colours are back before the
    // next case builds its own.
    KeepAtomColours each;
    PanelScene s(c.withCps);
    c.check(s);
  }
}

// Every tab changed, then reset: the picture of a fresh viewer.
TEST(PanelsView, ResetGivesBackAFreshViewersPicture) {
  KeepAtomColours keep;
  QImage fresh;
  {
    PanelScene s;
    // Both scenes get this label, so the label's font, colour and composition take part in the
    // comparison.
    s.view.add_one_label(s.atom("O1"));
    fresh = s.grab();
  }
  PanelScene s;
  s.view.add_one_label(s.atom("O1"));
  {
    // Gives the same colour and font to each dialog opened in this block. When the block ends
    // dialogs are cancelled again, before the reset runs.
    DialogAnswers answers;
    answers.colour = QColor(10, 200, 90);
    answers.font = QFont("Liberation Serif", 14);
    answers.fontChosen = true;
    ballsAndSticks(s);
    // Sliders and spin boxes emit valueChanged() from setValue() when the value differs, so they
    // need no signal sent by hand, unlike the combo box below.
    for (const char* slider : {"spheresRadiusSlider", "tubesRadiusSlider", "linesWidthSlider", "spheresResSlider"})
      s.widget<QSlider>(s.prefs->render, slider)->setValue(37);
    s.widget<QPushButton>(s.prefs->render, "ellipsaxiscolor")->click();
    s.prefs->mendeleiev->buttons()->button(65)->click();
    s.prefs->mendeleiev->buttons()->button(55)->click();
    s.widget<QCheckBox>(s.prefs->mendeleiev, "singleColor_check")->click();
    s.widget<QCheckBox>(s.prefs->lightsManager, "light2_enable")->click();
    s.widget<QDoubleSpinBox>(s.prefs->lightsManager, "light1_x")->setValue(-2);
    s.widget<QPushButton>(s.prefs->lightsManager, "light2_diffuse")->click();
    s.widget<QPushButton>(s.prefs->lightsManager, "ambient_diffuse_button")->click();
    s.widget<QDoubleSpinBox>(s.prefs->lightsManager, "shininess")->setValue(5);
    s.widget<QPushButton>(s.prefs->cpsConfig, "cpcolor_1")->click();
    s.widget<QPushButton>(s.prefs->cpsConfig, "bondcolor_1")->click();
    s.widget<QCheckBox>(s.prefs->cpsConfig, "cpshow_4")->click();
    s.widget<QDoubleSpinBox>(s.prefs->cpsConfig, "cpsize")->setValue(0.1);
    s.widget<QPushButton>(s.prefs->miscSettings, "bgcolor")->click();
    s.widget<QCheckBox>(s.prefs->miscSettings, "cb_enable_fog")->click();
    s.widget<QPushButton>(s.prefs->miscSettings, "selectcolor")->click();
    s.widget<QPushButton>(s.prefs->labelsConfig, "font_1")->click();
    s.widget<QPushButton>(s.prefs->labelsConfig, "color_1")->click();
    auto* box = s.widget<QComboBox>(s.prefs->labelsConfig, "list_3_1");
    box->setCurrentIndex(1);
    emit box->activated(1);
    s.widget<QPushButton>(s.prefs->secStructDisplay, "helixColor")->click();
    s.widget<QPushButton>(s.prefs->topologyDisplay, "iaColorButton")->click();
  }
  // Guards the comparison after the reset: if the edits had left the picture as it was, equality
  // there would prove nothing.
  ASSERT_NE(s.grab(), fresh);
  s.prefs->resetPrefs();
  const QImage reset = s.grab();
  EXPECT_TRUE(reset == fresh);
  if (reset != fresh) {
    int differing = 0;
    for (int y = 0; y < reset.height(); ++y)
      for (int x = 0; x < reset.width(); ++x) differing += reset.pixel(x, y) != fresh.pixel(x, y);
    ADD_FAILURE() << differing << " pixels differ";
    fresh.save(QDir::tempPath() + "/panels_fresh.png");
    reset.save(QDir::tempPath() + "/panels_reset.png");
  }
  // The widgets show what the view draws with.
  EXPECT_EQ(s.view.getCpBpColor(0), QColor(255, 0, 0));
  EXPECT_EQ(s.view.getCpBpColor(1), QColor(0, 255, 0));
  EXPECT_EQ(s.view.getHelixColor(), QColor(0, 0, 255));
  EXPECT_EQ(s.view.getTopoIaColor(), QColor(255, 0, 0));
  EXPECT_FALSE(s.view.getLight2enabled());
  EXPECT_EQ(Atom::properties.value("O")->color, Atom::builtInColor("O"));
}

// A cancelled colour or font dialog changes neither the button nor the view.
TEST(PanelsView, CancelledDialogsChangeNothing) {
  PanelScene s(false);
  DialogAnswers cancel;  // invalid colour, no font
  // QVariant lets one table hold both colours and fonts. The lambdas capture by reference and read
  // the current value at each call, so the same one serves before and after the click.
  struct Case {
    QWidget* panel;
    const char* button;
    std::function<QVariant()> value;
  } cases[] = {
      {s.prefs->render, "ellipsaxiscolor", [&] { return QVariant(s.view.getEllipsAxiscolor()); }},
      {s.prefs->mendeleiev, "buttonC", [&] { return QVariant(Atom::properties.value("C")->color); }},
      {s.prefs->lightsManager, "light1_diffuse", [&] { return QVariant(s.view.getLight1diffuse()); }},
      {s.prefs->cpsConfig, "cpcolor_2", [&] { return QVariant(s.view.getCpBpColor(1)); }},
      {s.prefs->miscSettings, "defaxiscolor1", [&] { return QVariant(s.view.getDefaxiscolor(1)); }},
      {s.prefs->labelsConfig, "color_2", [&] { return QVariant(s.view.getCpsLabelcolor()); }},
      {s.prefs->labelsConfig, "font_1", [&] { return QVariant(s.view.getFontAtms()); }},
      {s.prefs->secStructDisplay, "loopColor", [&] { return QVariant(s.view.getLoopColor()); }},
      {s.prefs->topologyDisplay, "normalsColorButton", [&] { return QVariant(s.view.getTopoNormalsColor()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    auto* b = s.widget<QPushButton>(c.panel, c.button);
    const QString style = b->styleSheet();
    const QVariant before = c.value();
    const size_t asked = cancel.asked.size();
    b->click();
    // Exactly one more request proves the click did open a dialog. Otherwise a button that does
    // nothing would pass the two checks below.
    EXPECT_EQ(cancel.asked.size(), asked + 1);
    EXPECT_EQ(b->styleSheet(), style);
    EXPECT_EQ(c.value(), before);
  }
}
