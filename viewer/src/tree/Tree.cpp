/*
 * Shows the molecule as rows of copies, residues and atoms, with critical points in groups above
 * them, and turns chosen rows into changes of the atom and critical point selections. Each row
 * carries a number that says what it stands for: zero and up is an atom, -99999 a copy, -1000001
 * and below a critical point or its group, and other negative values a residue. The make methods
 * write these numbers and selectionAtom reads them back, so the two sides must change together. An
 * atom's detail rows are made by fillAtomRows only when the atom is expanded or chosen.
 */
#include "tree/Tree.h"

#include <QDebug>
#include <QElapsedTimer>

#include "molecule/AminoAcid.h"
#include "molecule/Atom.h"
#include "molecule/Criticalpoint.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"

namespace {

// Indexed by the critical point's kind, 0 to 4, so the order must match the kinds used in
// updateTree and makeCpTree.
const char* const kCpGroupTexts[5] = {
    "Covalent bonds (3,-1) Critical points", "Non covalent (3,-1) Critical points", "Rings (3,+1) Critical points",
    "Nuclei (3,-3) Critical points", "Cage (3,+3) Critical points"};

QString g6(double x) { return QString::number(x, 'g', 6); }
QString f3(double x) { return QString::number(x, 'f', 3); }

TreeItem* childRow(QTreeWidgetItem* parent, const QString& text, int value, const QString& ortep) {
  auto* item = new TreeItem(parent);
  item->setText(0, text);
  item->setValueAtm(value);
  item->setValueOrtep(ortep);
  return item;
}

}  // namespace

QString chemicalTypeText(const QString& species) {
  const atomProperties* p = Atom::properties.value(species, nullptr);
  return p ? p->name : species;
}

Tree::Tree(Viewer* viewer, Molecule* molecule, QWidget* parent)
    : QTreeWidget(parent), viewer_(viewer), mol_(molecule) {
  setColumnCount(1);
  setHeaderHidden(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  connect(this, &QTreeWidget::itemSelectionChanged, this, &Tree::selectionAtom);
  // Every row here is made as a TreeItem, which is what makes the cast valid; a plain
  // QTreeWidgetItem added to this tree would break it.
  connect(this, &QTreeWidget::itemExpanded, this,
          [this](QTreeWidgetItem* item) { fillAtomRows(static_cast<TreeItem*>(item)); });
  connect(viewer_, &Viewer::symmateGenerated, this, qOverload<Molecule*>(&Tree::updateTree));
  connect(viewer_, &Viewer::somethingChangedforTree, this, &Tree::updateTreeStates);
  connect(viewer_, &Viewer::allAtomUnselected, this, &Tree::unselectAllItems);
}

void Tree::unloadTree() {
  clear();
  mol_ = nullptr;
}

void Tree::updateTree() {
  if (viewer_->getMol()) updateTree(viewer_->getMol());
}

void Tree::updateTreeStates() {
  qDebug() << " Updating CPBP states in tree ...";
  if (mol_) updateTree(mol_);
}

void Tree::updateTree(Molecule* m) {
  if (!m) return;
  QElapsedTimer timer;
  timer.start();
  const int g = m->getInitnbaa();
  setUpdatesEnabled(false);
  {
    // clear drops the selection and would fire itemSelectionChanged, which would run selectionAtom
    // and change the atom selection in the middle of a rebuild.
    const QSignalBlocker quiet(this);
    clear();
  }
  // The make methods read mol_, so it is set before they run.
  mol_ = m;
  if (!viewer_->getCpLists().isEmpty())
    for (int t = 0; t < 5; ++t)
      if (viewer_->getCpCompo(t) > 0) makeCpTree(t);
  makeMolItem(0, g, "55501");
  const QList<int> mates = m->getSymmates();
  // Each mate owns one block of g residues behind the first g. With g = 120, n = 1 covers residues
  // 240 to 359. A mate of zero or less gets no row but still uses up its block.
  for (int n = 0; n < mates.size(); ++n)
    if (mates[n] > 0) makeMolItem((n + 1) * g, (n + 2) * g, QString::number(mates[n]));
  setUpdatesEnabled(true);
  qDebug() << "Time elapsed for tree generation = " << timer.elapsed() << " ms ";
}

TreeItem* Tree::makeMolItem(int first, int end, QString code) {
  auto* row = new TreeItem(this);
  row->setText(0, code);
  row->setValueAtm(-99999);
  row->setValueOrtep(code);
  // A block that runs past the last residue is cut short, or comes out empty, instead of reading
  // beyond the list.
  end = std::min(end, mol_->getNbAminoAcid());
  // Residue k is stored as -(k + 1), so residue 0 becomes -1 and cannot be taken for atom 0.
  for (int k = first; k < end; ++k) makeAminoItem(row, mol_->getAminoAcid(k), -(k + 1), code);
  return row;
}

TreeItem* Tree::makeAminoItem(TreeItem* molRow, AminoAcid* residue, int value, QString code) {
  TreeItem* row = childRow(molRow, residue->getName() + " " + QString::number(residue->getNumAmino()), value, code);
  for (Atom* a : *residue->getListAtom()) makeAtomItem(row, a);
  return row;
}

TreeItem* Tree::makeAtomItem(TreeItem* residueRow, Atom* atom) {
  TreeItem* row = childRow(residueRow, atom->getName(), atom->getNumber(), QString::number(atom->getOrtep()));
  // Seven or eight rows per atom make most of a large model's rows: they
  // are made when the atom is expanded.
  row->pending = true;
  row->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  return row;
}

void Tree::fillAtomRows(TreeItem* row) {
  if (!row || !row->pending || !mol_) return;
  // Cleared before the rows are made, so a second expansion or selection cannot add them twice.
  // The arrow policy is reset too, so an atom that gets no rows loses its arrow.
  row->pending = false;
  row->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
  const int n = row->getValueAtm();
  if (n < 0 || n >= mol_->getNbAtomsInModel()) return;
  Atom* a = mol_->getAtom(n);
  childRow(row, "Chemical type\t: " + chemicalTypeText(a->getChem()), n, QString());
  childRow(row, "B Factor\t: " + g6(a->getBFactor()), n, QString());
  childRow(row, "Occupancy\t: " + g6(a->getOccupancy()), n, QString());
  childRow(row, "VdW radius\t: " + g6(a->getVdwRad()), n, QString());
  childRow(row, "Ortep code\t: " + QString::number(a->getOrtep()), n, QString());
  childRow(row, "Number in list\t: " + QString::number(n), n, QString());
  childRow(row, "Valence pop.\t: " + g6(a->getPval()), n, QString());
  const QList<Atom*>* links = mol_->getLinkedAtoms(n);
  // Entry 0 of the links is left out, so a list of one gives no row.
  if (links && links->size() > 1) {
    QString text = "Bound to\t: ";
    for (int i = 1; i < links->size(); ++i)
      text += links->at(i)->getName() + "(" + QString::number(links->at(i)->getNumber()) + ")" + " ";
    childRow(row, text, n, QString());
  }
}

TreeItem* Tree::makeCpTree(int kind) {
  auto* group = new TreeItem(this);
  group->setText(0, kCpGroupTexts[kind]);
  // selectionAtom works the kind back out of this: kind 2 is stored as -1300000, and (1300000 -
  // 1100000) / 100000 is 2.
  group->setValueAtm(-1100000 - 100000 * kind);
  const QList<Criticalpoint*>& cps = viewer_->getCpLists();
  // The number comes from the position in the viewer's full list, not in the group, because
  // selectionAtom hands it back to the viewer: position 3 becomes -1000004.
  for (int i = 0; i < cps.size(); ++i)
    if (cps[i]->kind == kind) makeOneCpItem(group, cps[i], -(1000001 + i));
  return group;
}

TreeItem* Tree::makeOneCpItem(TreeItem* group, Criticalpoint* cp, int value) {
  const int nat = viewer_->getNbAtoms();
  auto label = [this](int n, int code) {
    Atom* a = mol_->getAtom(n);
    return a->getName() + "_" + QString::number(a->getResnumber()) + " (" + QString::number(code) + ")";
  };
  // The copy the point belongs to, and the code it was made with.
  const int own = cp->ortep2;
  const int made = cp->ortep1;
  QString atoms;
  const bool hasLabel = mol_ && cp->atom1 < nat && cp->atom2 < nat;
  if (hasLabel) {
    if (cp->atom1 < 0 && cp->atom2 < 0)
      atoms = "None - None";
    else if (cp->atom1 < 0)
      atoms = "None - " + label(cp->atom2, own);
    else if (cp->atom2 < 0)
      atoms = label(cp->atom1, made) + " - None";
    else
      atoms = label(cp->atom1, own) + " - " + label(cp->atom2, made);
  }
  const QString text = atoms.contains("None") ? cp->title : cp->title + "   : " + atoms;
  TreeItem* row = childRow(group, text, value, QString());
  // Detail rows repeat the point's number, so choosing one of them selects the point.
  childRow(row, "Name \t: " + cp->name.simplified(), value, QString());
  childRow(row, "Type \t: " + cp->type.simplified(), value, QString());
  if (hasLabel) childRow(row, "Atoms \t: " + atoms, value, QString());
  // Writes the value and then its converted form in brackets: a rho of 2 gives 2.000 e/A3 (0.296
  // e/au3).
  auto pair = [](double x, double f, const char* u1, const char* u2) {
    return f3(x) + u1 + f3(x * f) + u2;
  };
  childRow(row, "Rho \t: " + pair(cp->rho, 0.148185, " e/A3 (", " e/au3)"), value, QString());
  childRow(row, "Laplacian \t: " + pair(cp->laplacian, 0.041496, " e/A5 (", " e/au5)"), value, QString());
  childRow(row, "Lambda1 \t: " + pair(cp->lambda1, 0.041496, " e/A5 (", " e/au5)"), value, QString());
  childRow(row, "Lambda2 \t: " + pair(cp->lambda2, 0.041496, " e/A5 (", " e/au5)"), value, QString());
  childRow(row, "Lambda3 \t: " + pair(cp->lambda3, 0.041496, " e/A5 (", " e/au5)"), value, QString());
  childRow(row, "Ellipticity \t: " + g6(cp->ellipticity), value, QString());
  return row;
}

QList<QString> Tree::getSelectedOrteps() const {
  QList<QString> codes;
  for (QTreeWidgetItem* item : selectedItems()) {
    const QString code = static_cast<TreeItem*>(item)->getValueOrtep();
    // Detail and critical point rows are given an empty code and add nothing. Codes may repeat,
    // once per chosen row.
    if (!code.isEmpty()) codes << code;
  }
  return codes;
}

void Tree::unselectAllItems() {
  qDebug() << " Clearing tree selection ";
  clearSelection();
}

void Tree::selectionAtom() {
  advancedSelection* tool = viewer_->getAdvancedSelection();
  const bool visible = tool->isVisible();
  // With the tool hidden the tree alone decides the selection: the old one is cleared and the
  // chosen rows are added. A visible tool lets the tree act only while its check box is ticked,
  // and a chosen atom is then toggled.
  const bool acting = !visible || tool->getUi()->CheckTree->isChecked();
  if (!visible) tool->unselectAllAtoms();
  viewer_->unselectAllCps();
  const QList<QTreeWidgetItem*> rows = selectedItems();
  qDebug() << rows.size() << " items selected in tree";
  bool allPresent = true;
  auto allIn = [&](const QList<Atom*>& atoms) {
    for (Atom* a : atoms)
      if (allPresent && !tool->contains(a->getNumber())) allPresent = false;
  };
  auto add = [&](const QList<Atom*>& atoms) {
    for (Atom* a : atoms) viewer_->addIdToSelection(a->getNumber());
  };
  auto remove = [&](const QList<Atom*>& atoms) {
    for (Atom* a : atoms) viewer_->removeIdFromSelection(a->getNumber());
  };
  for (QTreeWidgetItem* item : rows) {
    auto* row = static_cast<TreeItem*>(item);
    fillAtomRows(row);
    const int w = row->getValueAtm();
    const int v = row->getValueOrtep().toInt();
    qDebug() << " Selected = " << w << " Ortep= " << v;
    // The order of these tests matters: critical points and copies are also negative, so they must
    // be caught before the last branch takes what remains as a residue.
    if (w <= -1000000) {
      qDebug() << " Cp selected in tree";
      if (w <= -1100000 && (-w - 1100000) % 100000 == 0) {
        const int t = (-w - 1100000) / 100000;
        const QList<Criticalpoint*>& cps = viewer_->getCpLists();
        for (int i = 0; i < cps.size(); ++i)
          if (cps[i]->kind == t) viewer_->addCpToSelection(1000001 + i);
      } else {
        viewer_->addCpToSelection(-w);
      }
    } else if (w == -99999 && v != 0) {
      if (!acting || !mol_) continue;
      QList<Atom*> atoms;
      // Atoms are gathered by the residues' code over the whole molecule, not from the row's
      // children.
      for (AminoAcid* r : mol_->getAminos())
        if (r->getOrtep() == v) atoms += *r->getListAtom();
      if (!visible) {
        add(atoms);
        continue;
      }
      allIn(atoms);
      if (allPresent) {
        remove(atoms);
        tool->getUi()->TextSelected->append("<Molecule deselected through the tree>");
      } else {
        add(atoms);
        tool->getUi()->TextSelected->append("<Molecule selected through the tree>");
        qDebug() << " ====================== IS PROTEIN : " << (mol_->getIsProtein() ? "true" : "false");
      }
    } else if (w >= 0) {
      if (!acting) continue;
      if (!visible) {
        viewer_->addIdToSelection(w);
        tool->getUi()->TextSelected->append("<Atom selected by the tree>");
      } else if (tool->contains(w)) {
        viewer_->removeIdFromSelection(w);
        tool->getUi()->TextSelected->append("<Atom deselected through the tree>");
      } else {
        viewer_->addIdToSelection(w);
        tool->getUi()->TextSelected->append("<Atom selected through the tree>");
      }
    } else {
      qDebug() << " Yes Id < 0";
      // Undoes the -(k + 1) of makeMolItem, so -8 is residue 7. The upper bound is checked before
      // the residue is fetched.
      const int k = -w - 1;
      if (!acting || !mol_ || k >= mol_->getNbAminoAcid()) continue;
      AminoAcid* r = mol_->getAminoAcid(k);
      const QList<Atom*> atoms = *r->getListAtom();
      if (!visible) {
        add(atoms);
        continue;
      }
      allIn(atoms);
      if (allPresent) {
        remove(atoms);
        tool->getUi()->TextSelected->append("<AminoAcid deselected through the tree>");
      } else {
        add(atoms);
        tool->getUi()->TextSelected->append("<AminoAcid selected through the tree>");
        qDebug() << " ====================== SECONDARY STRUCTURE : " << static_cast<int>(r->getSecondaryStructure());
      }
    }
  }
  // The 0 announces the current list, not the saved one, after all rows are handled.
  tool->changeSelection(0);
  viewer_->changeSelection();
  // Clearing lets the next click on the same row count as a change, so it can toggle that row
  // back.
  if (visible && tool->getUi()->CheckTree->isChecked()) clearSelection();
}
