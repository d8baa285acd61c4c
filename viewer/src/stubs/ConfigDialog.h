// Stand-in until the real ConfigDialog lands: the signals and slots the main
// window wires, nothing behind them.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class Viewer;
class Molecule;

class ConfigDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ConfigDialog(QWidget* parent) : QDialog(parent) {
    setEnabled(false);
  }
};
