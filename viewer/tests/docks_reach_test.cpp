// Tool windows within reach on a laptop's screen (the virtual X server of
// this topic is 1280 x 800): each tool dock the Tools menu opens lies on
// the screen, below the menu and tool bars, at the edge of the view; docked,
// the 2D map dialog and the Maps Manager leave the main window within the
// screen, and the Maps Manager's texts fit their widgets.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDockWidget>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QStatusBar>
#include <QToolBar>

#include "maps/map3d.h"
#include "numpy_maps.h"
#include "viewer/Viewer.h"
#include "window_support.h"

namespace {

QRect screenRoom() { return QGuiApplication::primaryScreen()->availableGeometry(); }

QRect global(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

void settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// The width a text needs in a widget's font: its widest line.
int textWidth(const QWidget* w, const QString& text) {
  const QFontMetrics fm(w->font());
  int widest = 0;
  for (const QString& line : text.split('\n')) widest = std::max(widest, fm.horizontalAdvance(line));
  return widest;
}

// Widgets whose text does not fit: a label's width, a check box's or push
// button's width less its indicator and margins.
QStringList clippedTexts(const QWidget* top) {
  QStringList out;
  for (const QWidget* w : top->findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    QString text;
    int room = w->width();
    if (const auto* l = qobject_cast<const QLabel*>(w)) {
      if (l->wordWrap() || l->text().isEmpty() || Qt::mightBeRichText(l->text())) continue;
      text = l->text();
      room -= 2 * l->margin() + 2 * l->frameWidth();
    } else if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
      if (b->text().isEmpty()) continue;
      text = b->text();
      // The part of the button the style gives its text.
      QStyleOptionButton o;
      o.initFrom(b);
      o.text = b->text();
      const bool box = qobject_cast<const QCheckBox*>(w) != nullptr;
      room = b->style()->subElementRect(box ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents, &o, b).width();
    } else {
      continue;
    }
    text.remove('&');
    const int need = textWidth(w, text);
    if (need > room) out << QString("%1 \"%2\": needs %3 px, has %4").arg(w->objectName(), text).arg(need).arg(room);
  }
  return out;
}

// Rows of a form that overlap.
QStringList overlappingRows(const QFormLayout* form) {
  QStringList out;
  QRect previous;
  for (int r = 0; r < form->rowCount(); ++r) {
    QLayoutItem* item = form->itemAt(r, QFormLayout::LabelRole);
    if (!item || !item->widget() || !item->widget()->isVisible()) continue;
    const QRect g = item->widget()->geometry();
    if (!previous.isNull() && g.top() < previous.bottom()) out << qobject_cast<const QLabel*>(item->widget())->text();
    previous = g;
  }
  return out;
}

}  // namespace

TEST(DocksInReach, ToolDocksOpenOnTheScreenBesideTheView) {
  forgetEverything();
  RunningViewer v({"ZernaViewer", sourceFile("examples/first-run/alanine_01.par")});
  Interface* w = v.window;
  w->show();
  settle();
  const QRect room = screenRoom();
  ASSERT_EQ(room.size(), QSize(1280, 800)) << "this topic runs on a 1280 x 800 screen";
  ASSERT_TRUE(room.contains(w->frameGeometry())) << "the window itself";
  const QRect view = global(w->getViewer());
  const int bars = global(w->menuBar()).bottom();
  int shown = 0;
  for (QDockWidget* d : w->findChildren<QDockWidget*>()) {
    if (d->isVisible() || !d->isFloating()) continue;
    SCOPED_TRACE(d->windowTitle().toStdString());
    d->toggleViewAction()->trigger();
    settle();
    ASSERT_TRUE(d->isVisible());
    const QRect g = d->frameGeometry();
    EXPECT_TRUE(room.contains(g)) << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
    EXPECT_GT(g.top(), bars) << "over the menu bar";
    EXPECT_TRUE(view.intersects(g)) << "not beside the view";
    // On the view's edge of its side.
    const Qt::DockWidgetArea side = w->dockWidgetArea(d);
    if (side == Qt::RightDockWidgetArea) {
      EXPECT_LE(std::abs(g.right() - std::min(view.right(), room.right() - 4)), 2);
    }
    if (side == Qt::LeftDockWidgetArea) {
      EXPECT_LE(std::abs(g.left() - std::max(view.left(), room.left() + 4)), 2);
    }
    d->toggleViewAction()->trigger();
    settle();
    ++shown;
  }
  // Every tool dock of the Tools menu, the display settings and the grid
  // export.
  EXPECT_GE(shown, 14);
}

// Docked, the 2D map dialog and the Maps Manager holding a map: the window
// stays on the screen and the manager's texts are whole.
TEST(DocksInReach, DockedPanelsKeepTheWindowOnTheScreen) {
  forgetEverything();
  QTemporaryDir dir;
  writeDensityMaps(dir.path());
  RunningViewer v({"ZernaViewer", sourceFile("examples/first-run/alanine_01.par")});
  Interface* w = v.window;
  w->show();
  settle();
  const QRect room = screenRoom();
  ASSERT_TRUE(w->getViewer()->loadmap(dir.path() + "/rho.cube", "CUBE"));
  settle();
  for (const char* name : {"vz2d", "Maps Manager"}) {
    SCOPED_TRACE(name);
    auto* d = w->findChild<QDockWidget*>(name);
    ASSERT_NE(d, nullptr);
    if (!d->isVisible()) d->toggleViewAction()->trigger();
    settle();
    d->setFloating(false);
    settle();
    EXPECT_FALSE(d->isFloating());
    EXPECT_TRUE(room.contains(w->frameGeometry()))
        << w->frameGeometry().width() << "x" << w->frameGeometry().height() << " at " << w->frameGeometry().x() << ","
        << w->frameGeometry().y();
    EXPECT_TRUE(room.contains(global(w->statusBar()))) << "the status bar is off the screen";
    EXPECT_TRUE(room.contains(global(w->findChild<QDockWidget*>("log")))) << "the log is off the screen";
  }
  map3d* m = w->getViewer()->getMap3D(0);
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->isVisible());
  EXPECT_EQ(clippedTexts(m).join("\n").toStdString(), "");
  EXPECT_EQ(overlappingRows(qobject_cast<QFormLayout*>(m->groupBox_3->layout())).join(", ").toStdString(), "");
}
