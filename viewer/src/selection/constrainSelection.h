// The "Constrain Maker": equivalence lines (AVEVAL, AVEPLM, AVEPVM, CONKAP)
// for the selected atoms, written at the top of the refinement's constraint
// file, the earlier content kept below a marker or dropped.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QString>

class Atom;
class Molecule;

class Ui_constrainSelection {
 public:
  QLabel* label = nullptr;
  QGroupBox* groupBox = nullptr;
  QLineEdit* constrainFilePath = nullptr;
  QPushButton* changeFile = nullptr;
  QCheckBox* overwrite = nullptr;
  QGroupBox* groupBox_2 = nullptr;
  QCheckBox* aveval = nullptr;
  QCheckBox* aveplm = nullptr;
  QCheckBox* conskap = nullptr;
  QPushButton* apply = nullptr;
  QPushButton* cancel = nullptr;
  void setupUi(QDialog* dialog);
};

class constrainSelection : public QDialog {
  Q_OBJECT
 public:
  constrainSelection(QWidget* parent, Molecule* molecule);
  ~constrainSelection() override;
  void setMolecule(Molecule* m) { mol = m; }
  void setWorkDir(QString dir);
  QString getWorkDir() const { return workdir; }
  void setAtoms(QList<int>* numbers);
  QString getConsFile() const { return consFile; }
  Ui_constrainSelection* getUi() { return ui; }
  // One block of lines for the atom list; empty when fewer than two atoms.
  QString writeCons(QString keyword);

 public slots:
  void selectConsFile();
  void makeConstrain();

 private:
  void connectAll();
  Molecule* mol = nullptr;
  Ui_constrainSelection* ui = nullptr;
  QList<Atom*> atoms;
  QString workdir;
  QString consFile;
};
