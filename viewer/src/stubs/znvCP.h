// Stand-in until the real znvCP lands: the signals and slots the main
// window wires, nothing behind them.
#pragma once

#include <QWidget>
#include <QString>
#include <QStringList>

class Viewer;
class Molecule;

class znvCP : public QWidget {
  Q_OBJECT
 public:
  explicit znvCP(QWidget* parent) : QWidget(parent) {
    setEnabled(false);
  }

 signals:
  void cpsLoaded();
};
