// Stand-in until the real Preferences lands: the signals and slots the main
// window wires, nothing behind them.
#pragma once

#include <QWidget>
#include <QString>
#include <QStringList>
#include <QPushButton>

class Viewer;
class Molecule;

class Preferences : public QWidget {
  Q_OBJECT
 public:
  explicit Preferences(Viewer* viewer, QWidget* parent) : QWidget(parent) {
    (void)viewer;
    setEnabled(false);
    topoApply = new QPushButton("Apply", this);
  }
  QPushButton* topoApply = nullptr;
  // Display settings restored from the settings file.
  bool restorePrefs() { return true; }
};
