// Tool docks within reach: where a floating dock opens and how large, and
// the main window kept within the screen when a dock is docked.
#include <QDockWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <algorithm>

#include "interface/Interface.h"
#include "viewer/Viewer.h"

namespace {

// The room a floating dock adds around its widget: the title bar and the
// frames.
constexpr int kChrome = 34;

// What the dock's content asks for: a scroll area's widget at its own
// size, with room for the bars.
QSize contentHint(const QDockWidget* dock) {
  const QWidget* w = dock->widget();
  if (!w) return dock->sizeHint();
  if (const auto* s = qobject_cast<const QScrollArea*>(w); s && s->widget()) {
    const int bar = s->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return s->widget()->sizeHint().expandedTo(s->widget()->minimumSizeHint()) +
           QSize(2 * s->frameWidth() + bar, 2 * s->frameWidth() + bar);
  }
  return w->sizeHint();
}

}  // namespace

void Interface::keepDocksInReach() {
  for (QDockWidget* d : findChildren<QDockWidget*>()) {
    if (d == logDock || d == treeDock) continue;
    connect(d, &QDockWidget::visibilityChanged, this, [this, d](bool visible) {
      if (!visible || !d->isFloating()) return;
      const bool first = !placedDocks.contains(d);
      placedDocks.insert(d);
      // Once the dock is shown: its widgets have their sizes then.
      QTimer::singleShot(0, this, [this, d, first] {
        if (d->isVisible() && d->isFloating()) placeFloatingDock(d, first);
      });
    });
    connect(d, &QDockWidget::topLevelChanged, this, [this, d](bool floating) {
      if (floating) {
        if (d->isVisible()) placeFloatingDock(d, false);
      } else {
        QTimer::singleShot(0, this, &Interface::fitWindowToScreen);
      }
    });
  }
}

void Interface::placeFloatingDock(QDockWidget* dock, bool firstTime) {
  const QScreen* screen = windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect room = screen->availableGeometry().adjusted(4, 4, -4, -4);
  QRect r = dock->frameGeometry();
  if (firstTime) {
    // On the view's edge of the dock's side, below the bars, at the size
    // its content asks for as far as the screen below the bars holds it
    // (the content scrolls).
    const QRect view(viewer->mapToGlobal(QPoint(0, 0)), viewer->size());
    const QRect below = room.adjusted(0, std::max(0, view.top() - room.top()), 0, 0);
    const QSize want = contentHint(dock) + QSize(0, kChrome);
    r.setSize(want.boundedTo(below.size()));
    const Qt::DockWidgetArea side = dockWidgetArea(dock);
    if (side == Qt::LeftDockWidgetArea) r.moveTopLeft(view.topLeft());
    else if (side == Qt::BottomDockWidgetArea) r.moveBottomLeft(view.bottomLeft());
    else r.moveTopRight(view.topRight());
    if (r.top() < below.top()) r.moveTop(below.top());
  }
  // Whatever its place, wholly on the screen.
  r.setSize(r.size().boundedTo(room.size()));
  if (r.right() > room.right()) r.moveRight(room.right());
  if (r.bottom() > room.bottom()) r.moveBottom(room.bottom());
  if (r.left() < room.left()) r.moveLeft(room.left());
  if (r.top() < room.top()) r.moveTop(room.top());
  if (r == dock->frameGeometry()) return;
  const QMargins frame(dock->geometry().left() - dock->frameGeometry().left(),
                       dock->geometry().top() - dock->frameGeometry().top(),
                       dock->frameGeometry().right() - dock->geometry().right(),
                       dock->frameGeometry().bottom() - dock->geometry().bottom());
  dock->setGeometry(r.marginsRemoved(frame));
}

void Interface::fitWindowToScreen() {
  if (isMaximized() || isFullScreen()) return;
  const QScreen* screen = windowHandle() ? windowHandle()->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect room = screen->availableGeometry();
  const QRect frame = frameGeometry();
  if (room.contains(frame)) return;
  const QSize chrome = frame.size() - size();
  const QSize fit = size().boundedTo(room.size() - chrome);
  resize(fit.expandedTo(minimumSizeHint()).boundedTo(room.size() - chrome));
  QRect now = frameGeometry();
  if (now.right() > room.right()) now.moveRight(room.right());
  if (now.bottom() > room.bottom()) now.moveBottom(room.bottom());
  if (now.left() < room.left()) now.moveLeft(room.left());
  if (now.top() < room.top()) now.moveTop(room.top());
  move(now.topLeft());
}
