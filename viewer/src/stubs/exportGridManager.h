// Stand-in until the real exportGridManager lands: the signals and slots the main
// window wires, nothing behind them.
#pragma once

#include <QWidget>
#include <QString>
#include <QStringList>

class Viewer;
class Molecule;

class exportGridManager : public QWidget {
  Q_OBJECT
 public:
  explicit exportGridManager(QWidget* parent) : QWidget(parent) {
    setEnabled(false);
  }

 signals:
  void exportClicked();
};
