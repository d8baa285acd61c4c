// Stand-in until the real MakeVRMLdialog lands: the signals and slots the main
// window wires, nothing behind them.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class Viewer;
class Molecule;

class MakeVRMLdialog : public QDialog {
  Q_OBJECT
 public:
  explicit MakeVRMLdialog(QWidget* parent) : QDialog(parent) {
    setEnabled(false);
  }
  void setFileName(QString name) { fileName = name; }
  QString getFileName() const { return fileName; }

 private:
  QString fileName;
};
