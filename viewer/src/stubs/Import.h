// Stand-in until the real Import lands: the signals and slots the main
// window wires, nothing behind them.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class Viewer;
class Molecule;

class Import : public QDialog {
  Q_OBJECT
 public:
  explicit Import(QWidget* parent) : QDialog(parent) {
    setEnabled(false);
  }

 signals:
  void fileImported(QString);
};
