// Stand-in until the real mapMod lands: the signals and slots the main
// window wires, nothing behind them.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class Viewer;
class Molecule;

class mapMod : public QDialog {
  Q_OBJECT
 public:
  explicit mapMod(QWidget* parent) : QDialog(parent) {
    setEnabled(false);
  }
};
