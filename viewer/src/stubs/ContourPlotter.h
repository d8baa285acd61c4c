// Stand-in until the real ContourPlotter lands: the signals and slots the main
// window wires, nothing behind them.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class Viewer;
class Molecule;

class ContourPlotter : public QDialog {
  Q_OBJECT
 public:
  explicit ContourPlotter(QWidget* parent) : QDialog(parent) {
    setEnabled(false);
  }
  void clearAll() {}

 public slots:
  void getgridfile(QString) {}
};
