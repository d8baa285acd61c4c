// The object tree: one row per molecule copy, its residues, their atoms
// with a row per property, and the critical points by kind. Selecting rows
// selects atoms and critical points of the view.
#pragma once

#include <QList>
#include <QString>
#include <QTreeWidget>

class Viewer;
class Molecule;
class AminoAcid;
class Atom;
class Criticalpoint;

class TreeItem : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  ~TreeItem() override = default;
  int getValueAtm() const { return atm_; }
  void setValueAtm(int value) { atm_ = value; }
  QString getValueOrtep() const { return ortep_; }
  void setValueOrtep(QString code) { ortep_ = code; }
  // Property rows of an atom are made when first needed.
  bool pending = false;

 private:
  int atm_ = -1;
  QString ortep_;
};

class Tree : public QTreeWidget {
  Q_OBJECT
 public:
  Tree(Viewer* viewer, Molecule* molecule, QWidget* parent);

  void unloadTree();
  QList<QString> getSelectedOrteps() const;
  Molecule* getMolecule() const { return mol_; }
  // Makes the property rows of an atom row that has none yet.
  void fillAtomRows(TreeItem* atomRow);

  // Row builders of the rebuild.
  TreeItem* makeCpTree(int kind);
  TreeItem* makeOneCpItem(TreeItem* group, Criticalpoint* cp, int value);
  TreeItem* makeMolItem(int first, int end, QString code);
  TreeItem* makeAminoItem(TreeItem* molRow, AminoAcid* residue, int value, QString code);
  TreeItem* makeAtomItem(TreeItem* residueRow, Atom* atom);

 public slots:
  void updateTree(Molecule* molecule);
  void selectionAtom();
  void unselectAllItems();
  void updateTree();
  void updateTreeStates();

 private:
  Viewer* viewer_;
  Molecule* mol_;
};

// Text of the element-name row for a species ("Carbon"); the symbol itself
// when the element table does not know it.
QString chemicalTypeText(const QString& species);
