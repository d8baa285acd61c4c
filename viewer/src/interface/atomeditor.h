// The atom editor: every property of one atom of the loaded model in a
// one-column table (identity, species, charge, radii, displacements,
// coordinates, multipole populations). It shows values only.
#pragma once

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>

class Molecule;

class Ui_atomeditor {
 public:
  QGridLayout* gridLayout = nullptr;
  QLabel* label = nullptr;
  QLabel* fullnameLabel = nullptr;
  QTableWidget* propertyList = nullptr;
  QPushButton* applyButton = nullptr;
  void setupUi(QWidget* w);
};

class atomeditor : public QWidget, public Ui_atomeditor {
  Q_OBJECT
 public:
  explicit atomeditor(QWidget* parent);
  void setMolecule(Molecule* m) { mol = m; }
  void showAtominfo(int index);

 signals:
  void mol_modified();

 public slots:
  void showActivatedCell(int row, int column);
  void mol_modified_slot();

 private:
  Molecule* mol = nullptr;
};
