// Stand-in until the real advanced selection tool lands: the atom selection
// the object tree feeds, its "use the tree" box and its report box.
#pragma once

#include <QCheckBox>
#include <QList>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

class advancedSelection : public QWidget {
  Q_OBJECT
 public:
  explicit advancedSelection(QWidget* parent = nullptr) : QWidget(parent, Qt::Window) {
    auto* layout = new QVBoxLayout(this);
    checkTree = new QCheckBox("Activate selection using the tree", this);
    checkTree->setObjectName("CheckTree");
    report = new QTextEdit(this);
    report->setObjectName("TextSelected");
    layout->addWidget(checkTree);
    layout->addWidget(report);
  }
  QCheckBox* checkTree = nullptr;
  QTextEdit* report = nullptr;
  QList<int> atoms;

  bool isEmpty() const { return atoms.isEmpty(); }
  bool isSavedEmpty() const { return saved.isEmpty(); }
  QList<int> saved;

 public slots:
  void selectAllAtoms() {}
  void invertSelectedAtoms() {}
  void SelectCurrentamino() {}
  void saveSelection() { saved = atoms; }
  void addSavedSelection() {
    for (int id : saved)
      if (!atoms.contains(id)) atoms << id;
  }
  void restoreSavedSelection() { atoms = saved; }
  void selectMainChain() {}
  void selectSideChain() {}
  void selectHydrogenAtoms() {}
  void selectAllExceptHydrogenAtoms() {}
  void selectWater() {}
  void selectAllExceptWaterMolecules() {}
  void unselectAllAtoms() { atoms.clear(); }

 public:
  bool contains(int id) const { return atoms.contains(id); }
  void changeSelection(int) { emit selectionchanged(); }

 signals:
  void selectionchanged();
};
