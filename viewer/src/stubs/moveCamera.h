// Stand-in until the real moveCamera lands: the signals and slots the main
// window wires, nothing behind them.
#pragma once

#include <QWidget>
#include <QString>
#include <QStringList>

class Viewer;
class Molecule;

class moveCamera : public QWidget {
  Q_OBJECT
 public:
  explicit moveCamera(QWidget* parent) : QWidget(parent) {
    setEnabled(false);
  }
};
