#include "interface/WindowProbe.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSaveFile>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QWidget>

#include "interface/Interface.h"
#include "molecule/Atom.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"

namespace {

QString rect(const QWidget* w, const QRect& local) {
  const QPoint p = w->mapToGlobal(local.topLeft());
  return QString("%1\t%2\t%3\t%4").arg(p.x()).arg(p.y()).arg(local.width()).arg(local.height());
}

QString rect(const QWidget* w) { return rect(w, QRect(QPoint(0, 0), w->size())); }

// What the user reads: no mnemonic marks, no tabs or line ends.
QString plain(QString text) {
  text.remove('&');
  text.replace('\t', ' ');
  text.replace('\n', ' ');
  return text.trimmed();
}

QString flag(bool on) { return on ? "1" : "0"; }

// The text a widget shows, where it shows one.
QString shownText(const QWidget* w) {
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
  if (auto* t = qobject_cast<const QTabWidget*>(w)) return t->tabText(t->currentIndex());
  return QString();
}

}  // namespace

WindowProbe::WindowProbe(Interface* window, const QString& folder) : QObject(window), window_(window), folder_(folder) {
  // Modal boxes run their own event loops: the timer still fires there.
  connect(&timer_, &QTimer::timeout, this, &WindowProbe::poll);
  // Often: a test waits on every answer.
  timer_.start(20);
}

void WindowProbe::poll() {
  QFile ask(QDir(folder_).filePath("ask"));
  if (!ask.exists() || !ask.open(QIODevice::ReadOnly)) return;
  const QString question = QString::fromUtf8(ask.readAll()).trimmed();
  ask.close();
  QSaveFile out(QDir(folder_).filePath("answer"));
  if (!out.open(QIODevice::WriteOnly)) return;
  out.write(answer(question).toUtf8());
  if (out.commit()) ask.remove();
}

QString WindowProbe::answer(const QString& question) const {
  if (question == "widgets") return widgets();
  if (question == "atoms") return atoms();
  if (question == "cell") return cell();
  // What the log window shows, as plain text.
  if (question == "log") return window_->getConsole()->toPlainText();
  return QString();
}

// One line per visible thing a user can see or click:
//   window <title> x y w h | menu <title> x y w h | item <text> x y w h enabled
//   action <object name> x y w h enabled | button <text> x y w h hintW hintH enabled
//   widget <object name> x y w h hintW hintH enabled class text | view view x y w h
QString WindowProbe::widgets() const {
  QStringList lines;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    const QString title = top->windowTitle().isEmpty() ? top->objectName() : top->windowTitle();
    lines << "window\t" + plain(title) + "\t" + rect(top);
    if (auto* menu = qobject_cast<QMenu*>(top))
      for (QAction* a : menu->actions())
        if (a->isVisible() && !a->isSeparator())
          lines << "item\t" + plain(a->text()) + "\t" + rect(menu, menu->actionGeometry(a)) + "\t" + flag(a->isEnabled());
    QList<QWidget*> all = top->findChildren<QWidget*>();
    all.prepend(top);
    for (QWidget* w : all) {
      if (!w->isVisible()) continue;
      const QString hint = QString("%1\t%2").arg(w->sizeHint().width()).arg(w->sizeHint().height());
      if (auto* bar = qobject_cast<QMenuBar*>(w))
        for (QAction* a : bar->actions())
          if (a->isVisible()) lines << "menu\t" + plain(a->text()) + "\t" + rect(bar, bar->actionGeometry(a));
      if (auto* bar = qobject_cast<QToolBar*>(w))
        for (QAction* a : bar->actions()) {
          QWidget* b = bar->widgetForAction(a);
          if (b && b->isVisible() && !a->objectName().isEmpty())
            lines << "action\t" + a->objectName() + "\t" + rect(b) + "\t" + flag(a->isEnabled());
        }
      if (auto* b = qobject_cast<QAbstractButton*>(w))
        if (!b->text().isEmpty())
          lines << "button\t" + plain(b->text()) + "\t" + rect(b) + "\t" + hint + "\t" + flag(b->isEnabled());
      if (qobject_cast<Viewer*>(w)) lines << "view\tview\t" + rect(w);
      if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_"))
        lines << "widget\t" + w->objectName() + "\t" + rect(w) + "\t" + hint + "\t" + flag(w->isEnabled()) + "\t" +
                     w->metaObject()->className() + "\t" + plain(shownText(w));
    }
  }
  return lines.join('\n') + '\n';
}

// Where the camera puts each shown atom: atom <index> <element> x y.
QString WindowProbe::atoms() const {
  Viewer* v = window_->getViewer();
  Molecule* mol = v->getMol();
  if (!mol) return QString();
  QStringList lines;
  const QPoint o = v->mapToGlobal(QPoint(0, 0));
  for (int i = 0; i < mol->getNbAtomsInModel(); ++i) {
    Atom* a = mol->getAtom(i);
    if (!a->getIsVisible()) continue;
    const arma::fvec3 p = a->getCoords();
    const qglviewer::Vec s = v->camera()->projectedCoordinatesOf(qglviewer::Vec(p(0), p(1), p(2)));
    lines << QString("atom\t%1\t%2\t%3\t%4").arg(i).arg(a->getChem()).arg(o.x() + s.x, 0, 'f', 1).arg(o.y() + s.y, 0, 'f', 1);
  }
  return lines.join('\n') + '\n';
}

// Where the camera puts the eight corners of the unit cell: corner <k> x y.
QString WindowProbe::cell() const {
  Viewer* v = window_->getViewer();
  Molecule* mol = v->getMol();
  if (!mol) return QString();
  const arma::fmat& c = mol->getUnitCell()->getedges();
  QStringList lines;
  const QPoint o = v->mapToGlobal(QPoint(0, 0));
  for (arma::uword k = 0; k < c.n_rows; ++k) {
    const qglviewer::Vec s = v->camera()->projectedCoordinatesOf(qglviewer::Vec(c(k, 0), c(k, 1), c(k, 2)));
    lines << QString("corner\t%1\t%2\t%3").arg(k).arg(o.x() + s.x, 0, 'f', 1).arg(o.y() + s.y, 0, 'f', 1);
  }
  return lines.join('\n') + '\n';
}
