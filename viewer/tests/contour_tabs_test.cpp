// The plotter's tabs as a user drives them: settings carried to the next
// tab, the step and range guards, closing tabs, picture tabs, label moves.
#include <gtest/gtest.h>

#include <cmath>

#include "commons/UsefullFunctions.h"
#include "contour_fixtures.h"
#include "maps/ContourArea.h"
#include "maps/ContourMap.h"
#include "maps/ContourPlotter.h"

namespace {

double wave(double X, double Y) { return std::sin(X) * std::cos(Y) + 0.1; }

// Tab 0 is removed at the start, so the first map opened gets index 0. The folder is declared
// before the plotter and so outlives it.
struct Plotter {
  QTemporaryDir dir;
  ContourPlotter p;
  Plotter() { p.maps->removeTab(0); }
  // Writes a 21 x 21 grid with two labels, C1 at 0.25 and cp1 at 0.5, and hands it to addMap; the
  // tests check the returned tab for null.
  ContourMap* open(const QString& name) {
    const QString f = dir.path() + "/" + name;
    writeText(f, gridText(4, 4, {{"C1", 0.25, 0.25, 0.0}, {"cp1", 0.5, 0.5, 0.0}}, 21, 21, wave));
    return p.addMap(f);
  }
};

TEST(ContourTabs, StepAndColoursCarryOverToTheNextTab) {
  Plotter w;
  EXPECT_FALSE(w.p.isVisible());
  ContourMap* a = w.open("slice2D_3.grd");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(w.p.isVisible());
  EXPECT_EQ(w.p.maps->tabText(0), "slice2D_3.grd");
  EXPECT_EQ(w.p.getWorkdir(), w.dir.path());
  EXPECT_EQ(a->contourlvl->text(), "0.05");
  // The field holds six significant digits, so the grid's minimum goes through the same formatting
  // before it is compared.
  EXPECT_EQ(a->minval->text(), QString::number(a->getArea()->gridMin, 'g', 6));
  EXPECT_EQ(a->LabelsList->count(), 2);
  a->contourlvl->setText("0.1");
  // The signal is sent by hand before the second map opens, since the new tab takes over its step
  // and colours on opening.
  emit a->updateInfoToSave(0.1f, 0.1f, Qt::green, Qt::red, Qt::yellow, Qt::black);
  ContourMap* b = w.open("second.grd");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->contourlvl->text(), "0.1");
  EXPECT_EQ(b->getArea()->posColor, QColor(Qt::green));
  EXPECT_EQ(b->getArea()->contourStep, 0.1f);
  EXPECT_EQ(w.p.maps->currentWidget(), b);
  EXPECT_EQ(w.p.mapCount(), 2);
}

TEST(ContourTabs, GuardsOfStepAndRange) {
  Plotter w;
  ContourMap* t = w.open("g.grd");
  ASSERT_NE(t, nullptr);
  ContourArea* a = t->getArea();
  {
    LogCatcher log;
    t->contourlvl->setText("-");
    EXPECT_TRUE(log.contains(" Invalid contour level !"));
    EXPECT_EQ(t->contourlvl->text(), "");
  }
  // While the step is invalid no setting reaches the area.
  t->atomcheck->click();
  // The box is unticked by now, but the area still shows atoms; the click takes effect only when
  // the next valid step arrives.
  EXPECT_TRUE(a->showAtoms);
  t->contourlvl->setText("0.2");
  EXPECT_FALSE(a->showAtoms);
  EXPECT_EQ(a->contourStep, 0.2f);

  {
    LogCatcher log;
    t->minval->setText(QString::number(a->gridMax + 1));
    EXPECT_TRUE(log.contains(" Minval > Maxval ! "));
    EXPECT_EQ(t->minval->text(), QString::number(a->gridMin, 'g', 6));
    // The area takes the value of the rounded text, not gridMin itself, so the two may differ past
    // the sixth digit.
    EXPECT_DOUBLE_EQ(a->contourMin, QString::number(a->gridMin, 'g', 6).toDouble());
    EXPECT_LE(a->contourMin, a->contourMax);
  }
  // Equal ends pass.
  t->minval->setText("0.5");
  t->maxval->setText("0.5");
  EXPECT_EQ(a->contourMin, 0.5);
  EXPECT_EQ(a->contourMax, 0.5);

  // Advanced fields: several blanks are one separator, a word counts 0.
  t->logcheck->click();
  EXPECT_FALSE(t->contourlvl->isEnabled());
  EXPECT_TRUE(t->increment->isEnabled());
  // Three entries come out, 1, 5 and 0: the run of blanks adds no empty entry, and x keeps its
  // place as a zero.
  t->increment->setText("1   5 x");
  EXPECT_EQ(a->increments, (QList<float>{1.0f, 5.0f, 0.0f}));
  t->contours->setText("2.5");
  // 2.5 is not an integer, so the count reads as 0 and is not cut to 2.
  EXPECT_EQ(a->maxContours, 0);
  EXPECT_TRUE(a->logContours);
}

TEST(ContourTabs, ClosingTabsAndPictureTabs) {
  Plotter w;
  w.p.clearAll();
  for (const char* n : {"a.grd", "b.grd", "c.grd"}) ASSERT_NE(w.open(n), nullptr);
  LogCatcher log;
  // Closing b.grd moves c.grd from index 2 to 1; the tabs and the plotter's own count must shrink
  // together.
  w.p.delMap(1);
  EXPECT_EQ(w.p.maps->count(), 2);
  EXPECT_EQ(w.p.mapCount(), 2);
  EXPECT_EQ(w.p.maps->tabText(1), "c.grd");
  w.open("d.grd");
  w.p.clearAll();
  EXPECT_EQ(w.p.maps->count(), 0);
  EXPECT_EQ(w.p.mapCount(), 0);

  const QString before = w.p.getWorkdir();
  struct Case {
    int w, h;
    // The longer side becomes 400 and the other keeps the ratio, rounded down: 600 x 400 gives 400
    // * 400 / 600 = 266.67, so 266.
    QSize min;
  } cases[] = {{600, 400, {400, 266}}, {400, 600, {266, 400}}, {500, 500, {400, 400}}};
  for (const Case& c : cases) {
    QImage img(c.w, c.h, QImage::Format_RGB32);
    img.fill(QColor(10, 200, 30));
    ContourMap* t = w.p.addMap(img);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(w.p.maps->tabText(w.p.maps->currentIndex()), "2D texture map");
    EXPECT_EQ(t->getGridfile(), "none");
    EXPECT_FALSE(t->contourtab->isEnabled());
    EXPECT_EQ(t->tooltab->currentIndex(), 1);
    EXPECT_EQ(t->commentlabel->text(), "2D texture map from map slice tool");
    EXPECT_EQ(t->getArea()->minimumSize(), c.min);
    // The picture fills the area inside the frame.
    const QImage g = t->getArea()->grab().toImage();
    EXPECT_EQ(g.pixelColor(g.width() / 2, g.height() / 2), QColor(10, 200, 30));
  }
  EXPECT_EQ(w.p.getWorkdir(), before);
}

// Open grid asks in the last grid's folder; a grid sent by a job or a slice
// tool opens a tab and raises the window; a cancelled question opens none.
TEST(ContourTabs, OpenGridAndSentGrids) {
  Plotter w;
  QTemporaryDir other;
  const QString f = other.path() + "/slice1D_2.grd";
  QString t = "-- slice\n    0    0.0000    0.0000\n    1    5    1\n";
  for (int i = 0; i < 5; ++i) t += QString::number(i * 0.5 - 1) + "\n";
  writeText(f, t);
  w.p.setWorkdir(w.dir.path());
  QStringList folders;
  QString answer;
  // The hook holds answer by reference, so setting the variable changes the next reply; an empty
  // path stands for a cancelled question.
  setDialogHook([&](const DialogRequest& r) {
    DialogAnswer a;
    if (r.kind == DialogKind::OpenFile) {
      folders << r.directory;
      a.path = answer;
    }
    return a;
  });
  w.p.opengrid();
  EXPECT_EQ(w.p.maps->count(), 0);
  answer = f;
  w.p.opengridbutton->click();
  ASSERT_EQ(w.p.maps->count(), 1);
  EXPECT_EQ(w.p.maps->tabText(0), "slice1D_2.grd");
  auto* tab = qobject_cast<ContourMap*>(w.p.maps->widget(0));
  ASSERT_NE(tab, nullptr);
  EXPECT_TRUE(tab->getArea()->is1d);
  answer.clear();
  w.p.opengrid();
  // The hook is replaced before folders and answer go out of scope, because the first one refers
  // to both.
  setDialogHook([](const DialogRequest&) { return DialogAnswer{}; });
  // The cancelled first question leaves the folder alone; opening the grid moves it, so the third
  // question starts in the other folder.
  EXPECT_EQ(folders, (QStringList{w.dir.path(), w.dir.path(), other.path()}));

  // Hidden first, so that being visible afterwards shows that the sent grid raised the window.
  w.p.hide();
  writeText(w.dir.path() + "/slice2D_3.grd", gridText(4, 4, {}, 11, 11, wave));
  QMetaObject::invokeMethod(&w.p, "getgridfile", Q_ARG(QString, w.dir.path() + "/slice2D_3.grd"));
  EXPECT_TRUE(w.p.isVisible());
  EXPECT_EQ(w.p.maps->tabText(w.p.maps->currentIndex()), "slice2D_3.grd");
  QImage img(300, 200, QImage::Format_RGB32);
  img.fill(Qt::gray);
  QMetaObject::invokeMethod(&w.p, "getcolorimage", Q_ARG(QImage, img));
  EXPECT_EQ(w.p.maps->tabText(w.p.maps->currentIndex()), "2D texture map");
  EXPECT_EQ(w.p.mapCount(), 3);
}

TEST(ContourTabs, LabelMoves) {
  Plotter w;
  ContourMap* t = w.open("g.grd");
  ASSERT_NE(t, nullptr);
  ContourArea* a = t->getArea();
  t->LabelsList->setCurrentIndex(1);
  const arma::fvec3 p0 = a->labels[1].pos;
  t->upButton->click();
  t->upButton->click();
  t->rightButton->click();
  // A click moves the selected label by 0.01 of the map, and y grows downwards: two clicks up take
  // 0.02 off y, one click right adds 0.01 to x.
  EXPECT_NEAR(a->labels[1].pos[1], p0[1] - 0.02f, 1e-6);
  EXPECT_NEAR(a->labels[1].pos[0], p0[0] + 0.01f, 1e-6);
  EXPECT_EQ(a->labels[0].pos[1], 0.25f);
  // Both -1 and 7 lie outside the list of two labels; with either one selected, a click must move
  // nothing.
  a->changeSelectedLabel(-1);
  t->downButton->click();
  EXPECT_NEAR(a->labels[1].pos[1], p0[1] - 0.02f, 1e-6);
  a->changeSelectedLabel(7);
  t->leftButton->click();
  EXPECT_NEAR(a->labels[1].pos[0], p0[0] + 0.01f, 1e-6);
}

}  // namespace
