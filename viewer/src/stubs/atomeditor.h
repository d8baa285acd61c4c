// Stand-in until the real atomeditor lands: the signals and slots the main
// window wires, nothing behind them.
#pragma once

#include <QWidget>
#include <QString>
#include <QStringList>

class Viewer;
class Molecule;

class atomeditor : public QWidget {
  Q_OBJECT
 public:
  explicit atomeditor(QWidget* parent) : QWidget(parent) {
    setEnabled(false);
  }
  void setMolecule(Molecule*) {}
  void showAtominfo(int) {}
};
