// Atom and critical-point labels, visibility switches and the measurement
// objects made from the selection.
#include "Lib/elements.h"
#include "molecule/Atom.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"

namespace {
// One character of a composition read alone as a digit; anything else is 0.
int code(const QString& compo, int i) {
  if (i >= compo.size() || !compo[i].isDigit()) return 0;
  return compo[i].digitValue();
}
}  // namespace

QString Viewer::getCompoAtm(int c, int atom) {
  if (!mol || atom < 0 || atom >= nbAtoms) return QString();
  const Atom* a = mol->getAtom(atom);
  switch (c) {
    case 0: return a->getName();
    case 1: return QString::number(a->getNumber());
    case 2: return QString::number(static_cast<double>(a->getBFactor()), 'f', 2);
    case 3: return QString::number(a->getResnumber());
    case 4: return a->getResname();
    case 5: return QString::number(a->getOrtep());
    case 6: return " ";
    default: return QString();
  }
}

QString Viewer::getCompoCps(int c, int cp) {
  if (cp < 0 || cp >= cpList.size()) return QString();
  switch (c) {
    case 0: return cpList[cp]->name;
    case 1: return cpList[cp]->type;
    case 2: return " ";
    default: return QString();
  }
}

QString Viewer::getCompoSeparator(int c) {
  switch (c) {
    case 0: return "_";
    case 1: return "-";
    case 2: return " ";
    default: return QString();
  }
}

QString Viewer::getOneLabelText(int id) {
  QString text;
  if (id < pickname::kCpBase) {
    const QString& c = atmLabelsCompo;
    text = getCompoAtm(code(c, 0), id) + getCompoSeparator(code(c, 1)) + getCompoAtm(code(c, 2), id) +
           getCompoSeparator(code(c, 3)) + getCompoAtm(code(c, 4), id);
  } else {
    const QString& c = cpsLabelsCompo;
    const int cp = id - pickname::kCpBase;
    text = getCompoCps(code(c, 0), cp) + getCompoSeparator(code(c, 1)) + getCompoCps(code(c, 2), cp);
  }
  return text.simplified();
}

void Viewer::add_one_label(int atom) {
  if (!mol || atom < 0 || atom >= nbAtoms || !mol->getAtom(atom)->getIsVisible()) return;
  for (int k = 0; k < atomLabels.size(); ++k)
    if (atomLabels[k]->id == atom) {
      delete atomLabels.takeAt(k);
      return;
    }
  atomLabels << new label(atom, mol->getAtom(atom)->getCoords(), getOneLabelText(atom), fontAtms);
}

void Viewer::add_one_cplabel(int cp) {
  if (cp < 0 || cp >= cpList.size()) return;
  const Criticalpoint* p = cpList[cp];
  if (!p->shown && !p->pathShown) return;
  const int id = cp + pickname::kCpBase;
  for (int k = 0; k < cpLabels.size(); ++k)
    if (cpLabels[k]->id == id) {
      delete cpLabels.takeAt(k);
      return;
    }
  cpLabels << new label(id, p->position, getOneLabelText(id), fontCps);
}

void Viewer::changeAtmLabelsCompo(QString compo) {
  atmLabelsCompo = compo;
  for (label* l : atomLabels) l->text = getOneLabelText(l->id);
  qDebug() << " New atm labels composition : " << compo;
}

void Viewer::changeCpsLabelsCompo(QString compo) {
  cpsLabelsCompo = compo;
  for (label* l : cpLabels) l->text = getOneLabelText(l->id);
  qDebug() << " New cps labels composition : " << compo;
}

void Viewer::toggleAllLabels() {
  if (atomLabels.isEmpty()) {
    for (int i = 0; i < nbAtoms; ++i) add_one_label(i);
  } else {
    qDeleteAll(atomLabels);
    atomLabels.clear();
  }
  update();
}

void Viewer::toggle_sel_labels() {
  const QList<int> sel = *selection->getAll();
  for (int i : sel) add_one_label(i);
  selection->unselectAllAtoms();
  setSelectDisplayList();
  update();
}

// ---------------------------------------------------------------- visibility

namespace {
template <typename Pred>
void showWhere(Molecule* mol, int n, bool on, Pred pred) {
  if (!mol) return;
  for (int i = 0; i < n; ++i)
    if (pred(mol->getAtom(i))) mol->getAtom(i)->setVisibleState(on);
}
}  // namespace

void Viewer::showAllAtoms() {
  showWhere(mol, nbAtoms, true, [](Atom*) { return true; });
  setAtomsDisplayList();
  setAxisDisplayLists();
  setSelectDisplayList();
  setEllipsDisplayLists();
  update();
}

void Viewer::hideAllAtoms() {
  showWhere(mol, nbAtoms, false, [](Atom*) { return true; });
  setAtomsDisplayList();
  setAxisDisplayLists();
  setSelectDisplayList();
  setEllipsDisplayLists();
  update();
}

void Viewer::showSelectedAtoms() {
  if (mol)
    for (int i : *selection->getAll()) mol->getAtom(i)->setVisibleState(true);
  setAtomsDisplayList();
  setSelectDisplayList();
  setAxisDisplayLists();
  setEllipsDisplayLists();
  update();
}

void Viewer::hideSelectedAtoms() {
  if (mol)
    for (int i : *selection->getAll()) mol->getAtom(i)->setVisibleState(false);
  setAtomsDisplayList();
  setSelectDisplayList();
  setAxisDisplayLists();
  setEllipsDisplayLists();
  update();
}

void Viewer::show_waters() {
  showWhere(mol, nbAtoms, true, [](Atom* a) { return a->isWater(); });
  setAtomsDisplayList();
  setSelectDisplayList();
  setAxisDisplayLists();
}

void Viewer::hide_waters() {
  showWhere(mol, nbAtoms, false, [](Atom* a) { return a->isWater(); });
  setAtomsDisplayList();
  setSelectDisplayList();
  setAxisDisplayLists();
}

void Viewer::show_hydrogens() {
  showWhere(mol, nbAtoms, true, [](Atom* a) { return zlib::is_hydrogen_isotope(a->getChem().toStdString()); });
  setAtomsDisplayList();
  setSelectDisplayList();
  setAxisDisplayLists();
}

void Viewer::hide_hydrogens() {
  showWhere(mol, nbAtoms, false, [](Atom* a) { return zlib::is_hydrogen_isotope(a->getChem().toStdString()); });
  setAtomsDisplayList();
  setSelectDisplayList();
  setAxisDisplayLists();
}

void Viewer::showUnitCell() { showUnitCellFlag = !showUnitCellFlag; }

void Viewer::toggleAllDefAxis() {
  if (defAxisAtoms.isEmpty())
    for (int i = 0; i < nbAtoms; ++i) add_one_axis(i, DEFINITION_AXES);
  else
    defAxisAtoms.clear();
  setDefAxisDisplayList();
  update();
}

void Viewer::toggleAllOrthAxis() {
  if (orthAxisAtoms.isEmpty())
    for (int i = 0; i < nbAtoms; ++i) add_one_axis(i, ORTHOGONAL_AXES);
  else
    orthAxisAtoms.clear();
  setOrthAxisDisplayList();
  update();
}

void Viewer::toggleAllEllips() {
  qDebug() << " entering toggleAllEllips" << viw_ellipsoids.size();
  if (viw_ellipsoids.isEmpty()) {
    for (int i = 0; i < nbAtoms; ++i) add_one_ellips(i);
  } else {
    if (mol)
      for (int i = 0; i < nbAtoms; ++i)
        if (mol->getAtom(i)->getEllipsdrawn()) mol->getAtom(i)->setEllipsdrawn(false);
    viw_ellipsoids.clear();
  }
  setEllipsDisplayLists();
  setAtomsDisplayList();
  update();
}

void Viewer::toggle_sel_defaxis() {
  for (int i : QList<int>(*selection->getAll())) add_one_axis(i, DEFINITION_AXES);
  selection->unselectAllAtoms();
  setSelectDisplayList();
  setDefAxisDisplayList();
}

void Viewer::toggle_sel_orthaxis() {
  for (int i : QList<int>(*selection->getAll())) add_one_axis(i, ORTHOGONAL_AXES);
  selection->unselectAllAtoms();
  setSelectDisplayList();
  setOrthAxisDisplayList();
}

void Viewer::toggle_sel_redefaxis() {
  selection->unselectAllAtoms();
  setSelectDisplayList();
  setDefAxisDisplayList();
}

void Viewer::toggle_sel_ellips() {
  for (int i : QList<int>(*selection->getAll())) add_one_ellips(i);
  selection->unselectAllAtoms();
  if (!viw_ellipsoids.isEmpty()) setEllipsDisplayLists();
  setSelectDisplayList();
  setAtomsDisplayList();
}

void Viewer::toggle_sel_lines() {
  if (mol)
    for (int i : *selection->getAll()) mol->getAtom(i)->setViewmode(LINES);
  selection->unselectAllAtoms();
  setSelectDisplayList();
  setAtomsDisplayList();
}

void Viewer::toggle_sel_ballsandsticks() {
  if (mol)
    for (int i : *selection->getAll()) mol->getAtom(i)->setViewmode(BALLS_AND_STICKS);
  selection->unselectAllAtoms();
  setAtomsDisplayList();
  setSelectDisplayList();
}

namespace {
bool sameIds(const QList<GeometricObject*>& list, const GeometricObject& g) {
  for (const GeometricObject* o : list)
    if (o->getId() == g.getId()) return true;
  return false;
}
}  // namespace

void Viewer::toggle_sel_distances() {
  if (mol) {
    for (int a : QList<int>(*selection->getAll())) {
      QList<Atom*>* entry = mol->getLinkedAtoms(a);
      Atom* A = entry->first();
      for (int k = 1; k < entry->size(); ++k) {
        Atom* N = entry->at(k);
        const QList<arma::fvec3> pts{A->getCoords(), N->getCoords()};
        auto* g = new GeometricObject(pts, Distance, Molecule::getDistance(pts[0], pts[1]), captionColor,
                                      get_items_offset(), a, N->getNumber(), -1, -1);
        if (sameIds(goList, *g))
          delete g;
        else
          goList << g;
      }
    }
  }
  selection->unselectAllAtoms();
  setSelectDisplayList();
  setGODisplayList();
  update();
}

void Viewer::toggle_sel_rigidbonds() {
  if (mol) {
    for (int a : QList<int>(*selection->getAll())) {
      QList<Atom*>* entry = mol->getLinkedAtoms(a);
      Atom* A = entry->first();
      for (int k = 1; k < entry->size(); ++k) {
        Atom* N = entry->at(k);
        const QList<Atom*> pair{A, N};
        auto* g = new GeometricObject(pair, RigidBond, mol->getRigidBond(A, N), captionColor, get_items_offset(),
                                      a, N->getNumber(), -1, -1);
        if (sameIds(goList, *g))
          delete g;
        else
          goList << g;
      }
    }
  }
  selection->unselectAllAtoms();
  setSelectDisplayList();
  setGODisplayList();
  update();
}

void Viewer::removeLastMeasure() {
  if (goList.isEmpty()) return;
  delete goList.takeLast();
  setGODisplayList();
}

void Viewer::removeAllMeasure() {
  qDeleteAll(goList);
  goList.clear();
}
