// Stand-in until the real zerna lands: the signals and slots the main
// window wires, nothing behind them.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class Viewer;
class Molecule;

class zerna : public QDialog {
  Q_OBJECT
 public:
  explicit zerna(QWidget* parent) : QDialog(parent) {
    setEnabled(false);
  }

 signals:
  void loadNext();
};
