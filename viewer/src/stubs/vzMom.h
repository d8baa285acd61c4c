// Stand-in until the real vzMom lands: the signals and slots the main
// window wires, nothing behind them.
#pragma once

#include <QWidget>
#include <QString>
#include <QStringList>

class Viewer;
class Molecule;
#include "commons/ElectricMoment.h"

class vzMom : public QWidget {
  Q_OBJECT
 public:
  explicit vzMom(QWidget* parent) : QWidget(parent) {
    setEnabled(false);
  }
  bool running = false;
  bool getIsVZernarunning() const { return running; }

 signals:
  void showDialog(bool);
  void vzernastatus(bool);
  void add_one_moment(ElectricMoment*);

 public slots:
  void resetAll(bool) {}
};
