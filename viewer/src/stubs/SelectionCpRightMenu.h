// Stand-in until the real SelectionCpRightMenu lands: the signals and slots the main
// window wires, nothing behind them.
#pragma once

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
  }
};
