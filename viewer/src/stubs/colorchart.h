// Stand-in until the real colorchart lands: the signals and slots the main
// window wires, nothing behind them.
#pragma once

#include <QWidget>
#include <QString>
#include <QStringList>

class Viewer;
class Molecule;

class colorchart : public QWidget {
  Q_OBJECT
 public:
  explicit colorchart(QWidget* parent) : QWidget(parent) {
    setEnabled(false);
  }
  void initChart() {}

 public slots:
  void map3dChanged(int) {}
};
