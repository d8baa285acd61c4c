// Stand-in until the real SelectionCpRightMenu lands: the signals and slots the main
// window wires, nothing behind them.
#pragma once

#include <QAction>
#include <QMenu>
#include <QString>
#include <QStringList>

class Viewer;
class Molecule;

class SelectionCpRightMenu : public QMenu {
  Q_OBJECT
 public:
  explicit SelectionCpRightMenu(Viewer* viewer, QWidget* parent) : QMenu(parent) {
    (void)viewer;
    setEnabled(false);
    setTitle("SELECTED CPs");
    asDots = new QAction("As dots", this);
    asDots->setCheckable(true);
    asDots->setChecked(true);
  }
  // The influence-area style checked in the menu ("As dots" by default).
  QAction* checkedAreaStyle() const { return asDots; }

 private:
  QAction* asDots = nullptr;
};
