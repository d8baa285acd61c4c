// Stand-in until the real vzCP lands: the signals and slots the main
// window wires, nothing behind them.
#pragma once

#include <QWidget>
#include <QString>
#include <QStringList>

class Viewer;
class Molecule;

class vzCP : public QWidget {
  Q_OBJECT
 public:
  explicit vzCP(QWidget* parent) : QWidget(parent) {
    setEnabled(false);
  }
  bool running = false;
  bool getIsVZernarunning() const { return running; }

 signals:
  void showdialog(bool);
  void vzernastatus(bool);
  void cpsLoaded();

 public slots:
  void resetAll(bool) {}
  void hidevzbox(bool) {}
};
