// Stand-in until the real advanced selection tool lands: the atom selection
// the view and the object tree feed, its saved list, its selection mode and
// sphere, and the form widgets the view reads ("use the tree" and manual
// boxes, report box, count label, export/save/load buttons).
#pragma once

#include <armadillo>

#include <QCheckBox>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include "molecule/Atom.h"
#include "molecule/Molecule.h"

// Keeps a list of atom numbers as the current selection and a second list as its saved copy,
// inside a window with check boxes, a report box and buttons. The quiet methods change the current
// list without a signal, while the other editing methods emit one themselves. A caller that
// changes many atoms can use the quiet ones, or the list from getAll, and then call
// changeSelection once, where 0 announces the current list and any other value the saved one. The
// molecule is only read, and the methods that need it return early when it is null.
enum SelectionMode { SEL_NONE = 0, SEL_ADD = 1, SEL_REMOVE = 2 };

class advancedSelection : public QWidget {
  Q_OBJECT
 public:
  // The form's widgets under the names the view uses.
  struct Form {
    QCheckBox* CheckManual = nullptr;
    QTextEdit* TextSelected = nullptr;
    QLabel* LabelSelected = nullptr;
    QPushButton* ButtonExport = nullptr;
    QPushButton* ButtonSave = nullptr;
    QPushButton* ButtonLoad = nullptr;
  };

  // Qt::Window makes this a separate window even when it has a parent. Each widget is created with
  // this as its parent, so Qt deletes it together with the window.
  explicit advancedSelection(QWidget* parent = nullptr, Molecule* molecule = nullptr)
      : QWidget(parent, Qt::Window), mol(molecule) {
    auto* layout = new QVBoxLayout(this);
    checkTree = new QCheckBox("Activate selection using the tree", this);
    checkTree->setObjectName("CheckTree");
    ui.CheckManual = new QCheckBox("Activate manual selection", this);
    ui.CheckManual->setObjectName("CheckManual");
    report = new QTextEdit(this);
    report->setObjectName("TextSelected");
    // The form and report share one box, so text appended through either name lands in the same
    // place.
    ui.TextSelected = report;
    ui.LabelSelected = new QLabel(this);
    ui.LabelSelected->setObjectName("LabelSelected");
    ui.ButtonExport = new QPushButton("Export", this);
    ui.ButtonExport->setObjectName("ButtonExport");
    ui.ButtonSave = new QPushButton("Save", this);
    ui.ButtonSave->setObjectName("ButtonSave");
    ui.ButtonLoad = new QPushButton("Load", this);
    ui.ButtonLoad->setObjectName("ButtonLoad");
    // The order here is the order from top to bottom in the window. The casts give the braced list
    // one element type, which the loop needs.
    for (QWidget* w : {static_cast<QWidget*>(checkTree), static_cast<QWidget*>(ui.CheckManual),
                       static_cast<QWidget*>(report), static_cast<QWidget*>(ui.LabelSelected),
                       static_cast<QWidget*>(ui.ButtonExport), static_cast<QWidget*>(ui.ButtonSave),
                       static_cast<QWidget*>(ui.ButtonLoad)})
      layout->addWidget(w);
  }
  QCheckBox* checkTree = nullptr;
  QTextEdit* report = nullptr;
  QList<int> atoms;
  QList<int> saved;

  void setMolecule(Molecule* m) { mol = m; }
  Form* getUi() { return &ui; }

  int size() const { return atoms.size(); }
  bool isEmpty() const { return atoms.isEmpty(); }
  int at(int i) const { return atoms.at(i); }
  bool contains(int id) const { return atoms.contains(id); }
  QList<int>* getAll() { return &atoms; }
  int sizeSaved() const { return saved.size(); }
  bool isSavedEmpty() const { return saved.isEmpty(); }
  int atSaved(int i) const { return saved.at(i); }
  QList<int>* getAllSaved() { return &saved; }

  // Returns false and leaves the list alone if the atom is already there, so this path adds no
  // duplicate.
  bool add_quiet(int id) {
    if (atoms.contains(id)) return false;
    atoms << id;
    return true;
  }
  bool del_quiet(int id) { return atoms.removeOne(id); }
  void addSingle(int id) {
    atoms << id;
    changeSelection(0);
  }
  void del(int id) {
    atoms.removeOne(id);
    changeSelection(0);
  }
  void changeSelection(int saveList) {
    if (saveList)
      emit saveSelChanged();
    else
      emit selectionchanged();
  }
  void clear() {
    atoms.clear();
    emit selectionchanged();
  }
  // Both lists are emptied before either signal, so a slot that reads them finds both empty.
  void clearAll() {
    atoms.clear();
    saved.clear();
    emit selectionchanged();
    emit saveSelChanged();
  }
  // Gives each code once, in the order it first turns up: atoms with codes 7, 7 and 9 give 7, 9.
  QList<int> getAllOrtepSel() const {
    QList<int> codes;
    if (!mol) return codes;
    for (int id : atoms) {
      const int code = mol->getAtom(id)->getOrtep();
      if (!codes.contains(code)) codes << code;
    }
    return codes;
  }
  SelectionMode getMode() const { return mode; }
  void setMode(SelectionMode m) { mode = m; }
  bool getSphereActive() const { return sphereActive; }
  arma::fvec3 getSphereCenter() const { return sphereCenter; }
  float getSphereRadius() const { return sphereRadius; }

 public slots:
  void selectAllAtoms() {
    if (!mol) return;
    atoms.clear();
    for (int i = 0; i < mol->getNbAtomsInModel(); ++i)
      if (mol->getAtom(i)->getIsVisible()) atoms << i;
    report->append("* All atoms selected *");
    emit selectionchanged();
  }
  void invertSelectedAtoms() {}
  void SelectCurrentamino() {}
  void saveSelection() {
    saved = atoms;
    emit saveSelChanged();
  }
  // Adds only the saved atoms that are not there yet, behind the current ones: 3, 5 with saved 5,
  // 8 becomes 3, 5, 8.
  void addSavedSelection() {
    for (int id : saved)
      if (!atoms.contains(id)) atoms << id;
    emit selectionchanged();
  }
  // Replaces rather than merges, so an empty saved list clears the selection.
  void restoreSavedSelection() {
    atoms = saved;
    emit selectionchanged();
  }
  void selectMainChain() {}
  void selectSideChain() {}
  void selectHydrogenAtoms() {}
  void selectAllExceptHydrogenAtoms() {}
  void selectWater() {}
  void selectAllExceptWaterMolecules() {}
  void unselectAllAtoms() {
    atoms.clear();
    report->append("* All atoms unselected *");
    emit selectionchanged();
  }

 signals:
  void selectionchanged();
  void saveSelChanged();
  void selSpherechanged();

 private:
  Molecule* mol = nullptr;
  Form ui;
  SelectionMode mode = SEL_NONE;
  bool sphereActive = false;
  arma::fvec3 sphereCenter{arma::fill::zeros};
  float sphereRadius = 0.0f;
};
