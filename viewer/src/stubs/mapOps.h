// Stand-in until the real mapOps lands: the signals and slots the main
// window wires, nothing behind them.
#pragma once

#include <QWidget>
#include <QString>
#include <QStringList>

class Viewer;
class Molecule;

class mapOps : public QWidget {
  Q_OBJECT
 public:
  explicit mapOps(QWidget* parent) : QWidget(parent) {
    setEnabled(false);
  }
  QString getOp(int) const { return QString(); }
  QString getScal(int) const { return QString("1.0"); }
  void updateMapList(QStringList) {}

 signals:
  void showdialog(bool);

 public slots:
  void hideMapOps(bool) {}
};
