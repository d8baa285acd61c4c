// Stand-in until the real energy lands: the signals and slots the main
// window wires, nothing behind them.
#pragma once

#include <QWidget>
#include <QString>
#include <QStringList>

class Viewer;
class Molecule;

class energy : public QWidget {
  Q_OBJECT
 public:
  explicit energy(QWidget* parent) : QWidget(parent) {
    setEnabled(false);
  }
  bool running = false;
  bool getIsVZernarunning() const { return running; }

 signals:
  void showDialog(bool);
  void vzernastatus(bool);
};
