// Stand-in until the real vz2d lands: the signals and slots the main
// window wires, nothing behind them.
#pragma once

#include <QWidget>
#include <QString>
#include <QStringList>

class Viewer;
class Molecule;

class vz2d : public QWidget {
  Q_OBJECT
 public:
  explicit vz2d(QWidget* parent) : QWidget(parent) {
    setEnabled(false);
  }
  bool running = false;
  bool getIsVZernarunning() const { return running; }

 signals:
  void showdialog(bool);
  void vzernastatus(bool);
  void sendCPfileToLoad(QString);
  void sendgridtoload(QString);

 public slots:
  void resetAll(bool) {}
  void hidevzplane(bool) {}
};
