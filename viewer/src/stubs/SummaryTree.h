// Stand-in until the real SummaryTree lands: the signals and slots the main
// window wires, nothing behind them.
#pragma once

#include <QTreeWidget>
#include <QString>
#include <QStringList>

class Viewer;
class Molecule;

class SummaryTree : public QTreeWidget {
  Q_OBJECT
 public:
  explicit SummaryTree(Viewer* viewer, Molecule* molecule, QWidget* parent) : QTreeWidget(parent) {
    (void)viewer;
    (void)molecule;
    setEnabled(false);
  }

 signals:
  void map3dFromSummary(int);
  void clipperFromSummary(int);

 public slots:
  void changeVz2dRunStatus(bool) {}
  void changeVz3dRunStatus(bool) {}
  void changeVzCPRunStatus(bool) {}
  void changeEnerRunStatus(bool) {}
};
