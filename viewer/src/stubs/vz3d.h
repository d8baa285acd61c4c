// Stand-in until the real vz3d lands: the signals and slots the main
// window wires, nothing behind them.
#pragma once

#include <QWidget>
#include <QString>
#include <QStringList>

class Viewer;
class Molecule;

class vz3d : public QWidget {
  Q_OBJECT
 public:
  explicit vz3d(QWidget* parent) : QWidget(parent) {
    setEnabled(false);
  }
  bool running = false;
  bool getIsVZernarunning() const { return running; }

 signals:
  void showdialog(bool);
  void vzernastatus(bool);

 public slots:
  void resetAll(bool) {}
  void hidevzbox(bool) {}
  void updateData() {}
};
