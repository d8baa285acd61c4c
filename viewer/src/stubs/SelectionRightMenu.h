// Stand-in until the real SelectionRightMenu lands: the signals and slots the main
// window wires, nothing behind them.
#pragma once

#include <QMenu>
#include <QString>
#include <QStringList>

class Viewer;
class Molecule;

class SelectionRightMenu : public QMenu {
  Q_OBJECT
 public:
  explicit SelectionRightMenu(Viewer* viewer, QWidget* parent) : QMenu(parent) {
    (void)viewer;
    setEnabled(false);
    setTitle("SELECTED ATOMS");
  }
  void updateStates(QString) {}
};
