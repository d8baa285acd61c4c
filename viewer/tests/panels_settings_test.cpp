// The display tabs' scales and settings: sliders against the view's values
// (also under a German locale), the periodic table's symbols against
// gemmi, and every tab's values back after a close and a restart.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <cmath>
#include <functional>
#include <sstream>

#include "display/CpsConfig.h"
#include "display/LabelsConfig.h"
#include "display/LightsManager.h"
#include "display/Mendeleiev.h"
#include "display/MiscSettings.h"
#include "display/Render.h"
#include "display/SecStructDisplay.h"
#include "display/TopologyDisplay.h"
#include "panels_support.h"
#include "window_support.h"

namespace {

// A view value put in (as the settings restore does), the tab refreshed:
// what the widget shows and what the view draws with afterwards.
struct ScaleCase {
  // Handed to SCOPED_TRACE, so a failed check in the shared loop names its row.
  const char* name;
  // Writes to the view directly, past the widget, so the widget shows the value only once its tab
  // is refreshed.
  std::function<void(Viewer&)> put;
  const char* widget;
  // Indexes both tabs[] and refresh[] in runScales; the two arrays must keep this same order.
  int tab;  // 0 render, 1 cps, 2 misc, 3 secondary structure, 4 topology
  // Compared as exact text, so the number of decimals and the decimal point count: "0.30" is not
  // "0.3" or "0,30".
  QString shown;
  std::function<double(Viewer&)> drawn;
  double expected;
};

// Gives a slider's raw position but a spin box's formatted text, which is where a locale's decimal
// comma would show. A null pointer or another kind of widget gives an empty string, since each
// cast then fails.
QString shownBy(QWidget* w) {
  if (auto* s = qobject_cast<QSlider*>(w)) return QString::number(s->value());
  if (auto* d = qobject_cast<QDoubleSpinBox*>(w)) return d->text();
  if (auto* i = qobject_cast<QSpinBox*>(w)) return i->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  return QString();
}

// Shared by the plain and the German test. It returns void because ASSERT_NE needs that; a failed
// ASSERT leaves this function only and the calling test goes on.
void runScales(PanelScene& s) {
  QWidget* tabs[] = {s.prefs->render, s.prefs->cpsConfig, s.prefs->miscSettings, s.prefs->secStructDisplay,
                     s.prefs->topologyDisplay};
  // Called through each tab's own type: QWidget::update() is not virtual, so a call through tabs[]
  // would merely schedule a repaint. The lambdas hold s by reference and must not outlive it.
  std::function<void()> refresh[] = {[&] { s.prefs->render->update(); }, [&] { s.prefs->cpsConfig->update(); },
                                     [&] { s.prefs->miscSettings->update(); },
                                     [&] { s.prefs->secStructDisplay->update(); },
                                     [&] { s.prefs->topologyDisplay->update(); }};
  // One step of the ball slider is 0.015 (20 gives 0.30, 100 gives 1.50), so 0.31 lies at 20.67
  // and shows as 20, while label and view keep 0.31. The rows with out-of-range values expect the
  // nearest limit in the widget and in the view alike.
  const ScaleCase cases[] = {
      {"ball factor 0.31 shows as slider 20", [](Viewer& v) { v.changeSpheresRadius_d(0.31); }, "spheresRadiusSlider",
       0, "20", [](Viewer& v) { return v.getSpheresRadius(); }, 0.31},
      {"... and its label as 0.31", [](Viewer& v) { v.changeSpheresRadius_d(0.31); }, "textsprad", 0, "0.31",
       [](Viewer& v) { return v.getSpheresRadius(); }, 0.31},
      {"line width 0.5 shows as slider 5", [](Viewer& v) { v.changeLinesWidth_d(0.5f); }, "linesWidthSlider", 0, "5",
       [](Viewer& v) { return v.getLineswidth(); }, 0.5},
      {"... and its label as 0.50", [](Viewer& v) { v.changeLinesWidth_d(0.5f); }, "textwidth", 0, "0.50",
       [](Viewer& v) { return v.getLineswidth(); }, 0.5},
      {"probability 150 is held at 99", [](Viewer& v) { v.changeEllipsProba(150); }, "ellipsProbaSlider", 0, "99",
       [](Viewer& v) { return v.getEllipsProba(); }, 99},
      {"probability 0 is held at 1", [](Viewer& v) { v.changeEllipsProba(0); }, "textthprob", 0, "1",
       [](Viewer& v) { return v.getEllipsProba(); }, 1},
      {"ball resolution 105 comes back as 80", [](Viewer& v) { v.changeSpheresRes(105); }, "spheresResSlider", 0,
       "80", [](Viewer& v) { return v.getSpheresRes(); }, 80},
      {"cylinder resolution 3 comes back as 6", [](Viewer& v) { v.changeTubesRes(3); }, "tubesResSlider", 0, "6",
       [](Viewer& v) { return v.getTubesRes(); }, 6},
      {"critical-point size 0.5 comes back as 0.30", [](Viewer& v) { v.changeCpSize(0.5); }, "cpsize", 1, "0.30",
       [](Viewer& v) { return v.getCpSize(); }, 0.3},
      {"bond-path thickness 20 comes back as 15.0", [](Viewer& v) { v.changeBpthickness(20); }, "bpthickness", 1,
       "15.0", [](Viewer& v) { return v.getBpThickness(); }, 15},
      {"plane opacity 1.5 comes back as 1.0", [](Viewer& v) { v.changeVz2dTransp(1.5); }, "vz2d_transp", 2, "1.0",
       [](Viewer& v) { return v.getVz2dTransp(); }, 1.0},
      {"axis radius 0.25 comes back as 0.200", [](Viewer& v) { v.changeAxisRadius(0, 0.25f); }, "defaxisradius", 2,
       "0.200", [](Viewer& v) { return v.getDefaxisradius(); }, 0.2},
      {"smoothing 0 comes back as 1", [](Viewer& v) { v.changeSsSmoothing(0); }, "smoothing", 3, "1",
       [](Viewer& v) { return v.getSsSmoothing(); }, 1},
      {"lines density 2 comes back as 4", [](Viewer& v) { v.setTopoLinesDensity(2); }, "iaLinesDensity", 4, "4",
       [](Viewer& v) { return v.getTopoLinesDensity(); }, 4},
      {"points size 5000 comes back as 1000", [](Viewer& v) { v.setTopoPtsSize(5000); }, "iaPtsSize", 4, "1000",
       [](Viewer& v) { return v.getTopoPtsSize(); }, 1000},
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows run on one view and leave their values behind, so each puts its own first, even
    // where two rows share a value.
    c.put(s.view);
    refresh[c.tab]();
    auto* w = tabs[c.tab]->findChild<QWidget*>(c.widget);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(shownBy(w), c.shown);
    // Read after the refresh on purpose: a tab that wrote its rounded slider position back would
    // turn 0.31 into 0.30 and fail here.
    EXPECT_NEAR(c.drawn(s.view), c.expected, 1e-6);
  }
  // Through the slider's grid: 0.31 -> slider 20 -> 0.30 once the slider moves.
  auto* balls = s.widget<QSlider>(s.prefs->render, "spheresRadiusSlider");
  s.view.changeSpheresRadius_d(0.31);
  s.prefs->render->update();
  // The refresh left the slider at 20, and setValue with an unchanged value emits no signal. The
  // step to 21 makes the return to 20 a real change that reaches the view.
  balls->setValue(21);
  balls->setValue(20);
  EXPECT_NEAR(s.view.getSpheresRadius(), 0.30, 1e-9);
  // Slider 0 asks for no width; the view draws half a pixel.
  s.widget<QSlider>(s.prefs->render, "linesWidthSlider")->setValue(0);
  EXPECT_FLOAT_EQ(s.view.getLineswidth(), 0.5f);
  // Dragging writes the label only; a release sends the value.
  balls->setSliderDown(true);
  // 100 steps of 0.015 make 1.50 on the label, while the view still has the 0.30 from before the
  // drag.
  balls->setSliderPosition(100);
  EXPECT_EQ(shownBy(s.widget<QLabel>(s.prefs->render, "textsprad")), "1.50");
  EXPECT_NEAR(s.view.getSpheresRadius(), 0.30, 1e-9);
  // Emits sliderReleased, as letting go of the mouse would.
  balls->setSliderDown(false);
  EXPECT_NEAR(s.view.getSpheresRadius(), 1.5, 1e-9);
  // Spin boxes read a decimal point.
  auto* size = s.widget<QDoubleSpinBox>(s.prefs->cpsConfig, "cpsize");
  // Typed into the box's inner line edit, as a user would; interpretText then takes the text over
  // without Enter or a change of focus. With German number rules "0.2" would not be read as 0.2,
  // so this step matters most in the German run.
  size->findChild<QLineEdit*>()->setText("0.2");
  size->interpretText();
  EXPECT_NEAR(s.view.getCpSize(), 0.2, 1e-6);
}

}  // namespace

TEST(PanelsSettings, SlidersAndBoxesAgainstTheView) {
  PanelScene s(false);
  runScales(s);
}

TEST(PanelsSettings, SlidersAndBoxesUnderAGermanLocale) {
  // A default-constructed QLocale copies the current default, so it has to be made before
  // setDefault.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  {
    // Built after the switch, since widgets take up the default locale when they are made, and
    // destroyed before the old one returns.
    PanelScene s(false);
    runScales(s);
  }
  // The default locale belongs to the whole process and would leak into later tests. A failed
  // ASSERT inside runScales still gets here, because it returns from that function only.
  QLocale::setDefault(before);
}

TEST(PanelsSettings, PeriodicTableHoldsTheElementsOneTo111) {
  // Python's range leaves out its end, so 112 gives elements 1 to 111.
  std::istringstream symbols(runPython("import gemmi\nprint(' '.join(gemmi.Element(z).name for z in range(1, 112)))\n"));
  QSet<QString> expected;
  std::string sym;
  while (symbols >> sym) expected.insert(QString::fromStdString(sym));
  // Stops on short or repeated output from the script, which would make the comparison below
  // meaningless.
  ASSERT_EQ(expected.size(), 111);
  PanelScene s(false);
  QButtonGroup* group = s.prefs->mendeleiev->buttons();
  // 111 elements plus the 5 pseudo species; the loops below use ids 0 to 115.
  ASSERT_EQ(group->buttons().size(), 116);
  QSet<QString> shown;
  // Compared as sets because ids do not follow the atomic number: the restart test finds carbon at
  // id 55. The pseudo species, in contrast, are checked id by id.
  for (int id = 0; id < 111; ++id) shown.insert(group->button(id)->text());
  EXPECT_EQ(shown, expected);
  const char* pseudo[] = {"Dum", "Q", "QLp", "D", "Unk"};
  for (int id = 111; id < 116; ++id) EXPECT_EQ(group->button(id)->text(), pseudo[id - 111]);
  // Each button shows its species' colour, its text readable on it.
  for (int id = 0; id < 116; ++id) {
    // The button's text is also the species' key in Atom::properties.
    const QColor c = Atom::properties.value(group->button(id)->text())->color;
    // QColor::value() is the largest of red, green and blue, not a perceived brightness: pure blue
    // has 255 and gets black text, #808080 has 128 and gets white.
    EXPECT_EQ(group->button(id)->styleSheet(), "background-color: " + c.name() +
                                                   (c.value() >= 130 ? "; color: black;" : "; color: white;"));
  }
}

// The colours 129 and 130 sit on either side of the limit. The static member and the free function
// of the same name must give identical style sheets.
TEST(PanelsSettings, TheButtonStyleRule) {
  const struct {
    QColor colour;
    const char* text;
  } cases[] = {{QColor("#808080"), "white"}, {QColor("#000080"), "white"}, {QColor(130, 130, 130), "black"},
               {QColor("#0000ff"), "black"}, {QColor("#ff0000"), "black"}, {QColor(129, 0, 0), "white"}};
  QPushButton b;
  for (const auto& c : cases) {
    Mendeleiev::setButtonStyle(&b, c.colour);
    EXPECT_EQ(b.styleSheet(), "background-color: " + c.colour.name() + "; color: " + c.text + ";");
    QPushButton other;
    setButtonStyle(&other, c.colour);
    EXPECT_EQ(other.styleSheet(), b.styleSheet());
  }
}

// Values set through the tabs, the window closed and started again: every
// widget shows them and the restored lights shine.
TEST(PanelsSettings, TabValuesComeBackAtTheNextStart) {
  // Atom::properties is shared by the whole process, so carbon's colour must be put back for later
  // tests. The destructor does it on an early ASSERT return too, and after both viewers are gone,
  // as keep is declared before them.
  struct KeepCarbon {
    QColor c = Atom::properties.value("C")->color;
    ~KeepCarbon() { Atom::properties.value("C")->color = c; }
  } keep;
  forgetEverything();
  const QColor green(0, 200, 0), grey(184, 184, 184), orange(250, 140, 0);
  auto prefsOf = [](RunningViewer& v) { return v.window->findChild<Preferences*>(); };
  // Finds a tab by its visible title, so the titles in the table must match the tab texts exactly.
  auto tabOf = [](Preferences* p, const QString& tab) -> QWidget* {
    for (int i = 0; i < p->count(); ++i)
      if (p->tabText(i) == tab) return p->widget(i);
    return nullptr;
  };
  // The table of controls -> settings keys: each is set here and must be
  // written under its key and read back into the same control.
  const struct {
    const char* tab;
    const char* name;
    // Names and keys need not be numbered alike: cpshow_2 is stored as cpbpshow1.
    const char* key;
    // Its type picks the final comparison: a bool is compared as a bool, the rest as numbers
    // within 1e-6.
    QVariant value;
    // NaN stands for "same as the control" and is tested with isnan, as NaN equals nothing. The
    // ball slider needs its own number: position 60 times 0.015 is stored as 0.9.
    double stored = std::nan("");  // in the file, when not the control's value
  } controls[] = {
      {"Bonds and Atoms Style", "spheresRadiusSlider", "RENDER/sphrad", 60, 0.9},
      {"Bonds and Atoms Style", "ellipsProbaSlider", "RENDER/ellproba", 90},
      {"Bonds and Atoms Style", "SmoothCheck", "RENDER/smooth", false},
      {"Lights Manager", "light1_x", "LIGHTS/light1x", -1.0},
      {"Lights Manager", "light1_z", "LIGHTS/light1z", 0.0},
      {"Lights Manager", "light2_enable", "LIGHTS/glligh2", true},
      {"Lights Manager", "shininess", "LIGHTS/shin", 20.0},
      {"CP's and bond paths", "cpsize", "CPBP/cpsize", 0.1},
      {"CP's and bond paths", "cpshow_2", "CPBP/cpbpshow1", false},
      {"Other Settings", "orthaxislength", "MISC/oaxislength", 2.5},
      {"Other Settings", "cb_enable_fog", "FOG/fogenabled", true},
      {"Labels and Texts", "showsels", "LABELS/showselec", false},
      {"Secondary structures", "helixBigRad", "SECSTRUCT/helixBR", 1.7},
      {"Secondary structures", "smoothing", "SECSTRUCT/sssmooth", 4},
      {"Topological elements", "iaPtsSize", "TOPOLOGY/tpptsS", 250},
      {"Topological elements", "iaLinesDensity", "TOPOLOGY/tplinesD", 30},
      {"Topological elements", "radTransparency", "TOPOLOGY/tpradtrans", 40},
  };
  // A check box is clicked rather than set, so that handlers of clicked() run too, and only if its
  // state differs, since a click toggles it.
  auto setControl = [](QWidget* w, const QVariant& v) {
    if (auto* s = qobject_cast<QSlider*>(w)) s->setValue(v.toInt());
    if (auto* d = qobject_cast<QDoubleSpinBox*>(w)) d->setValue(v.toDouble());
    if (auto* i = qobject_cast<QSpinBox*>(w)) i->setValue(v.toInt());
    if (auto* c = qobject_cast<QCheckBox*>(w))
      if (c->isChecked() != v.toBool()) c->click();
  };
  auto controlValue = [](QWidget* w) -> QVariant {
    if (auto* s = qobject_cast<QSlider*>(w)) return s->value();
    if (auto* d = qobject_cast<QDoubleSpinBox*>(w)) return d->value();
    if (auto* i = qobject_cast<QSpinBox*>(w)) return i->value();
    if (auto* c = qobject_cast<QCheckBox*>(w)) return c->isChecked();
    return QVariant();
  };
  {
    RunningViewer v;
    Preferences* p = prefsOf(v);
    ASSERT_NE(p, nullptr);
    for (const auto& c : controls) {
      QWidget* w = tabOf(p, c.tab)->findChild<QWidget*>(c.name);
      ASSERT_NE(w, nullptr) << c.name;
      setControl(w, c.value);
    }
    // The colour answered changes between the clicks, so their order decides which button gets
    // which: green for carbon and helix, orange for cpcolor_1 and iaColorButton, grey for the
    // background.
    DialogAnswers answers;
    answers.colour = green;
    p->mendeleiev->buttons()->button(55)->click();  // C
    p->findChild<QPushButton*>("helixColor")->click();
    answers.colour = orange;
    p->findChild<QPushButton*>("cpcolor_1")->click();
    p->findChild<QPushButton*>("iaColorButton")->click();
    answers.colour = grey;
    p->findChild<QPushButton*>("bgcolor")->click();
    answers.font = QFont("Liberation Serif", 13);
    answers.fontChosen = true;
    p->findChild<QPushButton*>("font_3")->click();
    ASSERT_TRUE(v.window->close());
  }
  {
    // Format, scope and both names must match those the viewer saves under, or the lookups find
    // nothing.
    QSettings s(QSettings::IniFormat, QSettings::UserScope, "zerna", "zernaviewer");
    for (const auto& c : controls)
      EXPECT_NEAR(s.value(c.key).toDouble(), std::isnan(c.stored) ? c.value.toDouble() : c.stored, 1e-6) << c.key;
    EXPECT_EQ(s.value("ATOMS/C").value<QColor>(), green);
  }
  // The table outlives the first window and still holds green; without this reset the check of
  // buttonC could pass with nothing read from the file.
  Atom::properties.value("C")->color = Atom::builtInColor("C");  // the file must bring it back
  RunningViewer v;
  Preferences* p = prefsOf(v);
  for (const auto& c : controls) {
    QWidget* w = tabOf(p, c.tab)->findChild<QWidget*>(c.name);
    const QVariant got = controlValue(w);
    if (c.value.type() == QVariant::Bool)
      EXPECT_EQ(got.toBool(), c.value.toBool()) << c.name;
    else
      EXPECT_NEAR(got.toDouble(), c.value.toDouble(), 1e-6) << c.name;
  }
  auto style = [p](const char* name) { return p->findChild<QPushButton*>(name)->styleSheet(); };
  // The style sheet holds the colour as name() writes it, here #00c800.
  EXPECT_TRUE(style("buttonC").contains(green.name()));
  EXPECT_TRUE(style("helixColor").contains(green.name()));
  EXPECT_TRUE(style("cpcolor_1").contains(orange.name()));
  EXPECT_TRUE(style("iaColorButton").contains(orange.name()));
  EXPECT_TRUE(style("bgcolor").contains(grey.name()));
  // No click set the fog colour: it is expected to follow the background's grey.
  EXPECT_TRUE(style("pb_fog_color").contains(grey.name()));
  EXPECT_EQ(v.window->getViewer()->getFontMeas().family(), "Liberation Serif");
  // The restored lights shine: GL holds light 1 at (-1, 0, 0) and light 2 on.
  Viewer* view = v.window->getViewer();
  view->update();
  // update() merely schedules a paint; these rounds of the event loop let it happen, so that the
  // GL state read below comes from a drawn frame.
  for (int k = 0; k < 20; ++k) QApplication::processEvents();
  // glGet and glIsEnabled answer for the current context, so the view's must be made current
  // first.
  view->makeCurrent();
  // Filled with 9 so that a query that writes nothing fails, where zeros would pass for two of the
  // three components checked.
  GLfloat pos[4] = {9, 9, 9, 9};
  glGetLightfv(GL_LIGHT0, GL_POSITION, pos);
  EXPECT_FLOAT_EQ(pos[0], -1.0f);
  EXPECT_FLOAT_EQ(pos[2], 0.0f);
  // A fourth component of 0 makes the light directional: the first three are a direction, not a
  // place.
  EXPECT_FLOAT_EQ(pos[3], 0.0f);
  // GL counts lights from 0, so the tab's light 2 is GL_LIGHT1.
  EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
  GLfloat shin = 0;
  glGetMaterialfv(GL_FRONT, GL_SHININESS, &shin);
  EXPECT_FLOAT_EQ(shin, 20.0f);
  EXPECT_TRUE(glIsEnabled(GL_FOG));
  // Follows from SmoothCheck, which the table switched off.
  EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
  view->doneCurrent();
  ASSERT_TRUE(v.window->close());
}
