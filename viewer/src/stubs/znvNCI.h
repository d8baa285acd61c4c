// Stand-in until the real znvNCI lands: the signals and slots the main
// window wires, nothing behind them.
#pragma once

#include <QWidget>
#include <QString>
#include <QStringList>

class Viewer;
class Molecule;

class znvNCI : public QWidget {
  Q_OBJECT
 public:
  explicit znvNCI(QWidget* parent) : QWidget(parent) {
    setEnabled(false);
  }
};
