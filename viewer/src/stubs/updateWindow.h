// Stand-in until the real updateWindow lands: the signals and slots the main
// window wires, nothing behind them.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QPushButton>

class Viewer;
class Molecule;

class updateWindow : public QDialog {
  Q_OBJECT
 public:
  explicit updateWindow(QWidget* parent) : QDialog(parent) {
    setEnabled(false);
    updateButton = new QPushButton("Update", this);
  }
  QPushButton* updateButton = nullptr;
};
