// Stand-in until the real transfert lands: the signals and slots the main
// window wires, nothing behind them.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class Viewer;
class Molecule;

class transfert : public QDialog {
  Q_OBJECT
 public:
  explicit transfert(QWidget* parent) : QDialog(parent) {
    setEnabled(false);
  }

 signals:
  void fileImported(QString);
};
