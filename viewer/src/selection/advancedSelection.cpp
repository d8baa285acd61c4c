// The atom selection model, its tool's form and life cycle, the criteria,
// the Apply request and the one-step actions.
#include "selection/advancedSelection.h"

#include <cmath>
#include <iostream>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QRegularExpressionValidator>
#include <QSet>

#include <algorithm>
#include <functional>

#include "Lib/elements.h"
#include "selection/advancedselectionWrite.h"

// ---------------------------------------------------------------- ordered ids

void OrderedIds::sync() const {
  if (!dirty_ && total_ == items_.size()) return;
  // The list was changed through its pointer: count it again. The numbers
  // counted before may be anywhere in the table, so the table is cleared whole.
  counts_ = IdCounts();
  for (int n : items_) ++counts_.at(n);
  total_ = items_.size();
  dirty_ = false;
}

bool OrderedIds::removeOne(int n) {
  sync();
  int& c = counts_.at(n);
  if (c == 0) return false;
  items_.removeOne(n);
  --c;
  --total_;
  return true;
}

int OrderedIds::removeEach(const QList<int>& numbers) {
  sync();
  IdCounts pending;
  int removed = 0;
  for (int n : numbers) {
    int& want = pending.at(n);
    if (want < counts_.get(n)) {
      ++want;
      ++removed;
    }
  }
  if (!removed) return 0;
  QList<int> kept;
  kept.reserve(items_.size() - removed);
  for (int n : items_) {
    int& p = pending.at(n);
    if (p > 0) {
      --p;
      --counts_.at(n);
      continue;
    }
    kept.append(n);
  }
  items_.swap(kept);
  total_ = items_.size();
  return removed;
}

// ---------------------------------------------------------------- form

namespace {
QString tr(const char* text) { return QCoreApplication::translate("advancedSelection", text); }
}  // namespace

void Ui_advancedSelection::setupUi(QDialog* d) {
  if (d->objectName().isEmpty()) d->setObjectName("advancedSelection");
  d->resize(489, 243);
  const QFont shell("MS Shell Dlg 2");
  const QFont courier("Courier New");
  auto place = [&](QWidget* w, const char* name, int x, int y, int width, int height) {
    w->setObjectName(name);
    w->setFont(shell);
    w->setGeometry(x, y, width, height);
  };
  ButtonApply = new QPushButton(d);
  place(ButtonApply, "ButtonApply", 318, 118, 84, 26);
  ComboSelection = new QComboBox(d);
  place(ComboSelection, "ComboSelection", 8, 22, 205, 22);
  LabelSelection = new QLabel(d);
  place(LabelSelection, "LabelSelection", 8, 4, 150, 16);
  ComboAddition = new QComboBox(d);
  place(ComboAddition, "ComboAddition", 8, 68, 120, 22);
  LabelSelected = new QLabel(d);
  place(LabelSelected, "LabelSelected", 8, 94, 245, 18);
  QFont bold = shell;
  bold.setBold(true);
  bold.setWeight(75);
  LabelSelected->setFont(bold);
  ButtonClose = new QPushButton(d);
  place(ButtonClose, "ButtonClose", 408, 208, 84, 26);
  LabelChoice = new QLabel(d);
  place(LabelChoice, "LabelChoice", 134, 68, 120, 22);
  EditFirst = new QLineEdit(d);
  place(EditFirst, "EditFirst", 220, 22, 90, 22);
  EditSecond = new QLineEdit(d);
  place(EditSecond, "EditSecond", 396, 22, 64, 22);
  LabelFirst = new QLabel(d);
  place(LabelFirst, "LabelFirst", 220, 4, 170, 16);
  LabelSecond = new QLabel(d);
  place(LabelSecond, "LabelSecond", 396, 4, 90, 16);
  TextSelected = new QTextEdit(d);
  place(TextSelected, "TextSelected", 8, 118, 302, 124);
  TextSelected->setFont(courier);
  ButtonExport = new QPushButton(d);
  place(ButtonExport, "ButtonExport", 318, 208, 84, 26);
  ButtonSelectAll = new QPushButton(d);
  place(ButtonSelectAll, "ButtonSelectAll", 318, 148, 84, 26);
  ButtonUnselectAll = new QPushButton(d);
  place(ButtonUnselectAll, "ButtonUnselectAll", 408, 148, 84, 26);
  ButtonInvert = new QPushButton(d);
  place(ButtonInvert, "ButtonInvert", 408, 118, 84, 26);
  ButtonSave = new QPushButton(d);
  place(ButtonSave, "ButtonSave", 318, 178, 84, 26);
  LabelUnit = new QLabel(d);
  place(LabelUnit, "LabelUnit", 464, 22, 30, 22);
  LabelAddition = new QLabel(d);
  place(LabelAddition, "LabelAddition", 8, 50, 120, 16);
  ButtonLoad = new QPushButton(d);
  place(ButtonLoad, "ButtonLoad", 408, 178, 84, 26);
  CheckTree = new QCheckBox(d);
  place(CheckTree, "CheckTree", 262, 50, 232, 18);
  CheckManual = new QCheckBox(d);
  place(CheckManual, "CheckManual", 262, 70, 232, 18);
  ComboItem = new QComboBox(d);
  place(ComboItem, "ComboItem", 220, 22, 170, 22);
  ComboItem->setFont(courier);
  CheckSphere = new QCheckBox(d);
  place(CheckSphere, "CheckSphere", 262, 90, 232, 18);
  CheckSphere->setEnabled(true);

  LabelSelection->setBuddy(ComboSelection);
  LabelChoice->setBuddy(ComboAddition);
  LabelFirst->setBuddy(EditFirst);
  LabelSecond->setBuddy(EditSecond);
  QWidget::setTabOrder(ComboSelection, ComboAddition);
  QWidget::setTabOrder(ComboAddition, ButtonApply);
  QWidget::setTabOrder(ButtonApply, ButtonClose);
  retranslateUi(d);
}

void Ui_advancedSelection::retranslateUi(QDialog* d) {
  d->setWindowTitle(tr("Dialog"));
  ButtonApply->setText(tr("Apply"));
  ComboSelection->clear();
  ComboSelection->addItems({QString(), tr("Main chain"), tr("Side chain"), tr("Peptide Unit"), tr("Water molecules"),
                            tr("Chemical element"), tr("Ortep"), tr("Residue"), tr("Equivalent B Factor"),
                            tr("Occupancy"), tr("Valence population"), tr("Residue Number"),
                            tr("Residues at distance from atom"), tr("Atoms at distance from atom"),
                            tr("Residues at distance from residue"), tr("Atoms at distance from residue"),
                            tr("Conformations")});
  LabelSelection->setText(tr("Selection"));
  ComboAddition->clear();
  ComboAddition->addItems({tr("add to"), tr("intersect with"), tr("exclude from")});
  LabelSelected->setText(QString());
  ButtonClose->setText(tr("Close"));
  LabelChoice->setText(tr("current selection"));
  LabelFirst->setText(tr("First"));
  LabelSecond->setText(tr("Second"));
  ButtonExport->setText(tr("Export"));
  ButtonSelectAll->setText(tr("Select all"));
  ButtonUnselectAll->setText(tr("Unselect all"));
  ButtonInvert->setText(tr("Invert"));
  ButtonSave->setText(tr("Save"));
  LabelUnit->setText(QString());
  LabelAddition->setText(tr("Operation"));
  ButtonLoad->setText(tr("Load"));
  CheckTree->setText(tr("Activate selection using the tree"));
  CheckManual->setText(tr("Activate manual selection"));
  CheckSphere->setText(tr("Show selection sphere  "));
}

// ---------------------------------------------------------------- life cycle

advancedSelection::advancedSelection(QWidget* parent, Molecule* molecule) : QDialog(nullptr), mol(molecule) {
  setParent(parent, Qt::Dialog);
  form = new Ui_advancedSelection();
  form->setupUi(this);
  initTool();
  connectAll();
}

advancedSelection::~advancedSelection() { delete form; }

void advancedSelection::initTool() {
  centerAtom = -1;
  sphereCenter.zeros();
  sphereRadius = 10.f;
  form->ComboAddition->setCurrentIndex(0);
  form->ComboSelection->setCurrentIndex(0);
  form->CheckManual->setChecked(false);
  form->CheckTree->setChecked(false);
  form->TextSelected->clear();
  for (QWidget* w : {static_cast<QWidget*>(form->EditFirst), static_cast<QWidget*>(form->LabelFirst),
                     static_cast<QWidget*>(form->EditSecond), static_cast<QWidget*>(form->LabelSecond),
                     static_cast<QWidget*>(form->ComboItem)})
    w->hide();
  sphereActive = false;
  form->ButtonExport->setEnabled(!isEmpty());
  form->ButtonSave->setEnabled(!isEmpty());
  form->ButtonLoad->setEnabled(!isSavedEmpty());
  form->TextSelected->setReadOnly(true);
  form->LabelSelected->setText("Currently selected : " + QString::number(size()));
  setFixedSize(500, 250);
  setWindowTitle("Advanced Selection Tool");
}

void advancedSelection::connectAll() {
  connect(form->ButtonClose, SIGNAL(clicked()), this, SLOT(closeSelection()));
  connect(form->ButtonApply, SIGNAL(clicked()), this, SLOT(applySelection()));
  connect(form->ComboSelection, SIGNAL(currentIndexChanged(int)), this, SLOT(updateSelection(int)));
  connect(form->ButtonInvert, SIGNAL(clicked()), this, SLOT(invertSelectedAtoms()));
  connect(form->ButtonSelectAll, SIGNAL(clicked()), this, SLOT(selectAllAtoms()));
  connect(form->ButtonUnselectAll, SIGNAL(clicked()), this, SLOT(unselectAllAtoms()));
  connect(form->ButtonSave, SIGNAL(clicked()), this, SLOT(saveSelection()));
  connect(form->ButtonLoad, SIGNAL(clicked()), this, SLOT(restoreSavedSelection()));
  connect(form->EditFirst, SIGNAL(textEdited(QString)), this, SLOT(updateEditedFields()));
  connect(form->EditSecond, SIGNAL(textEdited(QString)), this, SLOT(updateEditedFields()));
  connect(form->ComboItem, SIGNAL(activated(int)), this, SLOT(changeSphereCenter(int)));
  connect(form->CheckSphere, SIGNAL(clicked(bool)), this, SLOT(initSphere(bool)));
}

void advancedSelection::changeSelection(int which) {
  qDebug() << " --> In advancedSelection::changeSelection, emiting " << which;
  if (which != 0)
    emit saveSelChanged();
  else
    emit selectionchanged();
}

void advancedSelection::closeEvent(QCloseEvent* e) {
  form->CheckSphere->setChecked(false);
  sphereActive = false;
  form->TextSelected->append(" Deactivating sphere ");
  centerAtom = -1;
  e->accept();
}

void advancedSelection::changeEvent(QEvent* e) {
  QDialog::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) form->retranslateUi(this);
}

// ---------------------------------------------------------------- sphere

void advancedSelection::initSphere(bool on) {
  if (on) {
    form->TextSelected->append(" Activating sphere of radius " + form->EditSecond->text() + " A");
    sphereActive = true;
  } else {
    form->TextSelected->append(" Deactivating sphere ");
    sphereActive = false;
  }
  emit selSpherechanged();
}

void advancedSelection::changeSphereCenter(int n) {
  qDebug() << " changing sphere center to ";
  const int code = form->ComboSelection->currentIndex();
  arma::fvec3 shown(arma::fill::zeros);
  if (code == 12 || code == 13) {
    qDebug() << (code == 12 ? " RES_FROM_ATOM " : " ATOM_FROM_ATOM ") << code;
    if (mol && n >= 0 && n < mol->getNbAtomsInModel()) {
      sphereCenter = mol->getAtom(n)->getCoords();
      centerAtom = n;
    }
    shown = sphereCenter;
  } else if (code == 14 || code == 15) {
    qDebug() << (code == 14 ? " RES_FROM_RES " : " ATOM_FROM_RES ") << code << n;
    if (mol && n >= 0 && n < mol->getNbAminoAcid() && mol->getAminoAcid(n)->getNbAtom() > 0) {
      sphereCenter = mol->getAminoAcid(n)->getCOM();
      centerAtom = mol->getAminoAcid(n)->getAtom(0)->getNumber();
    }
    shown = sphereCenter;
  }
  emit selSpherechanged();
  std::cout << " Sphere center : " << shown(0) << " " << shown(1) << " " << shown(2) << std::endl;
}

// ---------------------------------------------------------------- lists

void advancedSelection::add(int n) {
  if (active.appendNew(n)) changeSelection(0);
}

void advancedSelection::add(QList<int> l) {
  for (int n : l) active.append(n);
  changeSelection(0);
}

void advancedSelection::addSingle(int n) {
  active.append(n);
  changeSelection(0);
}

bool advancedSelection::add_quiet(int n) { return active.appendNew(n); }

void advancedSelection::add_quiet_fast(int n) { active.append(n); }

void advancedSelection::del(int n) {
  active.removeOne(n);
  changeSelection(0);
}

void advancedSelection::del(QList<int> l) {
  active.removeEach(l);
  changeSelection(0);
}

bool advancedSelection::del_quiet(int n) { return active.removeOne(n); }

void advancedSelection::clearAll() {
  active.clear();
  saved.clear();
  changeSelection(0);
  changeSelection(1);
}

void advancedSelection::clear() {
  active.clear();
  changeSelection(0);
}

void advancedSelection::clearSaved() {
  saved.clear();
  changeSelection(1);
}

QList<int> advancedSelection::getOrtepListSelected() {
  QList<int> codes = getAllOrtepSel();
  std::sort(codes.begin(), codes.end());
  return codes;
}

QList<int> advancedSelection::getAllOrtepSel() {
  QList<int> codes;
  if (!mol) return codes;
  QSet<int> seen;
  for (int n : active.items()) {
    if (n < 0 || n >= mol->getNbAtomsInModel()) continue;
    const int code = mol->getAtom(n)->getOrtep();
    if (!seen.contains(code)) {
      seen.insert(code);
      codes << code;
    }
  }
  return codes;
}

QList<int> advancedSelection::getAllOrtepSav() {
  QList<int> codes;
  if (!mol) return codes;
  QSet<int> seen;
  for (int n : saved) {
    if (n < 0 || n >= mol->getNbAtomsInModel()) continue;
    const int code = mol->getAtom(n)->getOrtep();
    if (!seen.contains(code)) {
      seen.insert(code);
      codes << code;
    }
  }
  return codes;
}

int advancedSelection::writeCurrentSelection(QString path) {
  return ::writeCurrentSelection(mol, active.items(), path);
}
int advancedSelection::writeCurrentSelectionPDB(QString path) {
  return ::writeCurrentSelectionPDB(mol, active.items(), path);
}
int advancedSelection::writeCurrentSelectionXYZ(QString path) {
  return ::writeCurrentSelectionXYZ(mol, active.items(), path);
}

// ---------------------------------------------------------------- criteria

template <class F>
void advancedSelection::forEachAtom(F f) const {
  if (!mol) return;
  for (int r = 0; r < mol->getNbAminoAcid(); ++r) {
    const AminoAcid* res = mol->getAminoAcid(r);
    for (int j = 0; j < res->getNbAtom(); ++j) f(res->getAtom(j));
  }
}

namespace {
// Peptide-unit names: O, OT, OT1, OT2, N, NT, C, CT, H0 to H3, HT1 to HT3.
// Tested by letter: this runs for every atom of large models.
bool inPeptide(const QString& n) {
  const int len = n.size();
  if (len == 0 || len > 3) return false;
  const QChar* c = n.constData();
  switch (c[0].unicode()) {
    case 'O':
      return len == 1 || (c[1] == QLatin1Char('T') && (len == 2 || c[2] == QLatin1Char('1') || c[2] == QLatin1Char('2')));
    case 'N':
    case 'C':
      return len == 1 || (len == 2 && c[1] == QLatin1Char('T'));
    case 'H':
      if (len == 2) return c[1] >= QLatin1Char('0') && c[1] <= QLatin1Char('3');
      return len == 3 && c[1] == QLatin1Char('T') && c[2] >= QLatin1Char('1') && c[2] <= QLatin1Char('3');
    default:
      return false;
  }
}
const QString kCarbon = QStringLiteral("C");
}  // namespace

bool advancedSelection::isMainChain(Atom* a) {
  const QString n = a->getName();
  if (n.size() == 2 && n[1] == QLatin1Char('A')) {
    if (n[0] == QLatin1Char('C')) return a->getChem() == kCarbon;
    if (n[0] == QLatin1Char('H')) return true;
  }
  return inPeptide(n);
}

bool advancedSelection::isPeptidUnit(Atom* a) { return inPeptide(a->getName()); }

bool advancedSelection::isElement(Atom* a, QString symbol) { return a->getChem() == symbol; }

bool advancedSelection::isOrtep(Atom* a, QString code) {
  return static_cast<float>(a->getOrtep()) == code.toFloat();
}

bool advancedSelection::inRange(float v) const {
  const QString lo = form->EditFirst->text();
  const QString hi = form->EditSecond->text();
  const float a = lo.toFloat();
  const float b = hi.toFloat();
  if (!lo.isEmpty() && hi.isEmpty()) return v >= a;
  if (lo.isEmpty() && !hi.isEmpty()) return v <= b;
  return v >= a && v <= b;
}

bool advancedSelection::distanceReady() const { return !form->EditSecond->text().isEmpty(); }

namespace {
float distance(const arma::fvec3& p, const arma::fvec3& q) {
  const float dx = p(0) - q(0), dy = p(1) - q(1), dz = p(2) - q(2);
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}
}  // namespace

bool advancedSelection::nearCenter(const Atom* a) const {
  return sphereRadius >= distance(a->getCoords(), sphereCenter);
}

bool advancedSelection::nearResidueAny(const Atom* a, const AminoAcid* ref) const {
  const arma::fvec3 p = a->getCoords();
  for (int k = 0; k < ref->getNbAtom(); ++k)
    if (sphereRadius >= distance(p, ref->getAtom(k)->getCoords())) return true;
  return false;
}

bool advancedSelection::nearResidueAll(const Atom* a, const AminoAcid* ref) const {
  const arma::fvec3 p = a->getCoords();
  for (int k = 0; k < ref->getNbAtom(); ++k)
    if (distance(p, ref->getAtom(k)->getCoords()) > sphereRadius) return false;
  return true;
}

AminoAcid* advancedSelection::referenceResidue() const {
  const int i = form->ComboItem->currentIndex();
  if (!mol || i < 0 || i >= mol->getNbAminoAcid()) return nullptr;
  return mol->getAminoAcid(i);
}

bool advancedSelection::checkAtom(Atom* a, int code) {
  switch (code) {
    case 1: return isMainChain(a);
    case 2: return !isMainChain(a);
    case 3: return isPeptidUnit(a);
    case 4: return a->isWater();
    case 5: return isElement(a, form->ComboItem->currentText());
    case 6: return isOrtep(a, form->ComboItem->currentText());
    case 8: return inRange(a->getBFactor());
    case 9: return inRange(a->getOccupancy());
    case 10: return inRange(a->getPval());
    case 16: return a->getName().contains(form->ComboItem->currentText()) && a->getOccupancy() < 1.f;
    default: return false;
  }
}

int advancedSelection::addSelection(int code) {
  qDebug() << " Add, Type = " << code;
  if (code == 0 || !mol) return 0;
  if (code >= 12 && code <= 15 && !distanceReady()) return 0;
  int count = 0;
  auto take = [&](int n) {
    if (active.appendNew(n)) ++count;
  };
  auto takeResidue = [&](const AminoAcid* res) {
    for (int j = 0; j < res->getNbAtom(); ++j) take(res->getAtom(j)->getNumber());
  };
  const QString item = form->ComboItem->currentText();
  const AminoAcid* ref = (code == 14 || code == 15) ? referenceResidue() : nullptr;
  if (code == 7 || code == 11 || code == 12 || code == 14) {
    if (code == 14 && !ref) return 0;
    for (int r = 0; r < mol->getNbAminoAcid(); ++r) {
      const AminoAcid* res = mol->getAminoAcid(r);
      bool match = false;
      if (code == 7) match = res->getName() == item;
      if (code == 11) match = inRange(static_cast<float>(res->getNumAmino()));
      for (int j = 0; !match && j < res->getNbAtom(); ++j)
        match = code == 12 ? nearCenter(res->getAtom(j)) : code == 14 && nearResidueAny(res->getAtom(j), ref);
      if (match) takeResidue(res);
    }
    return count;
  }
  if (code == 13) {
    forEachAtom([&](Atom* a) {
      if (nearCenter(a)) take(a->getNumber());
    });
  } else if (code == 15) {
    if (!ref) return 0;
    forEachAtom([&](Atom* a) {
      if (nearResidueAny(a, ref)) take(a->getNumber());
    });
  } else {
    forEachAtom([&](Atom* a) {
      if (checkAtom(a, code)) take(a->getNumber());
    });
  }
  return count;
}

int advancedSelection::removeNumbers(const QList<int>& numbers) { return active.removeEach(numbers); }

namespace {
enum class Op { Intersect, Exclude };
}

// Shared walk of intersect and exclude: which numbers to take out.
static QList<int> toRemove(advancedSelection* self, Molecule* mol, Ui_advancedSelection* form, int code, Op op,
                           const std::function<bool(const Atom*)>& nearCenter,
                           const std::function<bool(const Atom*, const AminoAcid*, bool)>& nearRes,
                           const std::function<bool(float)>& inRange) {
  QList<int> out;
  const bool exclude = op == Op::Exclude;
  const QString item = form->ComboItem->currentText();
  const int ri = form->ComboItem->currentIndex();
  const AminoAcid* ref = (ri >= 0 && ri < mol->getNbAminoAcid()) ? mol->getAminoAcid(ri) : nullptr;
  auto residue = [&](const AminoAcid* res) {
    for (int j = 0; j < res->getNbAtom(); ++j) out << res->getAtom(j)->getNumber();
  };
  for (int r = 0; r < mol->getNbAminoAcid(); ++r) {
    const AminoAcid* res = mol->getAminoAcid(r);
    switch (code) {
      case 7:
        if ((res->getName() == item) == exclude) residue(res);
        break;
      case 11:
        if (inRange(static_cast<float>(res->getNumAmino())) == exclude) residue(res);
        break;
      case 12: {
        bool hit = false;
        for (int j = 0; !hit && j < res->getNbAtom(); ++j) hit = nearCenter(res->getAtom(j)) == exclude;
        if (hit) residue(res);
        break;
      }
      case 14: {
        if (!ref) break;
        bool hit = false;
        for (int j = 0; !hit && j < res->getNbAtom(); ++j)
          hit = exclude ? nearRes(res->getAtom(j), ref, false) : !nearRes(res->getAtom(j), ref, true);
        if (hit) residue(res);
        break;
      }
      case 13:
        for (int j = 0; j < res->getNbAtom(); ++j)
          if (nearCenter(res->getAtom(j)) == exclude) out << res->getAtom(j)->getNumber();
        break;
      case 15:
        if (!ref) break;
        for (int j = 0; j < res->getNbAtom(); ++j) {
          const Atom* a = res->getAtom(j);
          if (exclude ? nearRes(a, ref, false) : !nearRes(a, ref, true)) out << a->getNumber();
        }
        break;
      default:
        break;
    }
  }
  (void)self;
  return out;
}

namespace {
bool residueLevel(int code) { return code == 7 || (code >= 11 && code <= 15); }
}  // namespace

int advancedSelection::narrowSelection(int code, bool intersect) {
  qDebug() << (intersect ? " intersect, Type = " : " exclude, Type = ") << code;
  if (code == 0 || !mol) return 0;
  if (code >= 12 && code <= 15 && !distanceReady()) return 0;
  const Op op = intersect ? Op::Intersect : Op::Exclude;
  if (residueLevel(code)) {
    return removeNumbers(toRemove(
        this, mol, form, code, op, [this](const Atom* a) { return nearCenter(a); },
        [this](const Atom* a, const AminoAcid* r, bool all) { return all ? nearResidueAll(a, r) : nearResidueAny(a, r); },
        [this](float v) { return inRange(v); }));
  }
  QList<int> kept;
  int removed = 0;
  const int nAtoms = mol->getNbAtomsInModel();
  for (int n : active.items()) {
    const bool hit = n >= 0 && n < nAtoms && checkAtom(mol->getAtom(n), code);
    if (hit == intersect)
      kept << n;
    else
      ++removed;
  }
  if (removed) active.assign(kept);
  return removed;
}

int advancedSelection::intersectSelection(int code) { return narrowSelection(code, true); }
int advancedSelection::excludeSelection(int code) { return narrowSelection(code, false); }

bool advancedSelection::compareSel() {
  if (saved.isEmpty()) return false;
  const QSet<int> other(saved.begin(), saved.end());
  for (int n : active.items())
    if (other.contains(n)) return true;
  return false;
}

// ---------------------------------------------------------------- dialog

void advancedSelection::updateSelection(int code) {
  if (code == 0 || code > 16) return;
  Form* f = form;
  auto fieldsHidden = [f]() {
    for (QWidget* w : {static_cast<QWidget*>(f->LabelFirst), static_cast<QWidget*>(f->EditFirst),
                       static_cast<QWidget*>(f->ComboItem), static_cast<QWidget*>(f->LabelSecond),
                       static_cast<QWidget*>(f->EditSecond), static_cast<QWidget*>(f->LabelUnit)})
      w->hide();
  };
  auto validator = [this]() {
    return new QRegularExpressionValidator(QRegularExpression("^[-+]?\\d*\\.?\\d+$"), this);
  };
  if (code < 0 || code <= 4) {
    f->ButtonApply->setEnabled(true);
    fieldsHidden();
    return;
  }
  if (code >= 5 && code <= 7) {
    f->ButtonApply->setEnabled(true);
    f->CheckSphere->setEnabled(false);
    fieldsHidden();
    f->LabelFirst->show();
    f->ComboItem->show();
    f->LabelFirst->setText(code == 5 ? "Element" : code == 6 ? "Number" : "Name");
    f->ComboItem->clear();
    if (mol)
      f->ComboItem->addItems(code == 5   ? mol->getElementList()
                             : code == 6 ? mol->getOrtepListString()
                                         : mol->getAminoAcidList());
    return;
  }
  if (code >= 8 && code <= 11) {
    f->ButtonApply->setEnabled(false);
    f->CheckSphere->setEnabled(false);
    f->ComboItem->hide();
    for (QWidget* w : {static_cast<QWidget*>(f->LabelFirst), static_cast<QWidget*>(f->EditFirst),
                       static_cast<QWidget*>(f->LabelSecond), static_cast<QWidget*>(f->EditSecond)})
      w->show();
    f->LabelUnit->setVisible(code == 8 || code == 10);
    f->LabelFirst->setText("From");
    f->LabelSecond->setText("To");
    if (code == 8) f->LabelUnit->setText(QString("A") + QChar(0x00B2));
    if (code == 10) f->LabelUnit->setText("e");
    f->EditFirst->clear();
    f->EditSecond->clear();
    f->EditFirst->setValidator(validator());
    f->EditSecond->setValidator(validator());
    return;
  }
  if (code >= 12 && code <= 15) {
    const bool byAtom = code <= 13;
    f->ButtonApply->setEnabled(true);
    f->CheckSphere->setEnabled(true);
    f->EditFirst->hide();
    for (QWidget* w : {static_cast<QWidget*>(f->LabelFirst), static_cast<QWidget*>(f->ComboItem),
                       static_cast<QWidget*>(f->LabelSecond), static_cast<QWidget*>(f->EditSecond),
                       static_cast<QWidget*>(f->LabelUnit)})
      w->show();
    f->LabelFirst->setText(byAtom ? "Atom" : "Residue");
    f->LabelSecond->setText("Distance");
    f->LabelUnit->setText("A");
    f->EditSecond->setText("10");
    // The radius follows what the field shows.
    sphereRadius = 10.f;
    f->ComboItem->clear();
    f->EditSecond->setValidator(validator());
    if (mol) f->ComboItem->addItems(byAtom ? mol->getAtomListString() : mol->getAminoAcidListString());
    if (byAtom) {
      if (size() == 1) {
        const int n = at(0);
        changeSphereCenter(n);
        f->ComboItem->setCurrentIndex(n < f->ComboItem->count() ? n : -1);
        centerAtom = n;
      } else if (centerAtom >= 0) {
        const int c = centerAtom;
        changeSphereCenter(c);
        f->ComboItem->setCurrentIndex(c < f->ComboItem->count() ? c : -1);
      } else {
        changeSphereCenter(0);
      }
    } else if (size() != 1) {
      changeSphereCenter(0);
    } else {
      emit selSpherechanged();
    }
    return;
  }
  // code 16
  f->ButtonApply->setEnabled(true);
  f->CheckSphere->setEnabled(true);
  fieldsHidden();
  f->LabelFirst->show();
  f->ComboItem->show();
  f->LabelFirst->setText("Conformation Name");
  f->ComboItem->clear();
  if (mol) f->ComboItem->addItems(mol->getConformations());
}

void advancedSelection::applySelection() {
  if (!mol) return;
  const int op = form->ComboAddition->currentIndex();
  const int code = form->ComboSelection->currentIndex();
  if (code == 0) return;
  int changed = 0;
  QString tag;
  if (op == 1) {
    changed = intersectSelection(code);
    tag = " [x] ";
  } else if (op == 2) {
    changed = excludeSelection(code);
    tag = " [-] ";
  } else {
    qDebug() << " typeSelection = " << code;
    changed = addSelection(code);
    qDebug() << " nb_atoms_changed = " << changed;
    tag = " [+] ";
  }
  QString detail;
  if (code >= 5 && code <= 7)
    detail = "[" + form->ComboItem->currentText() + "]";
  else if (code >= 8 && code <= 15)
    detail = "[" + form->EditFirst->text() + "~" + form->EditSecond->text() + "]";
  else if (code == 16)
    detail = "[" + form->ComboItem->currentText() + "]";
  QString tail;
  if (changed >= 1)
    tail = " (" + QString::number(changed) + (op == 0 ? " added)" : " deleted)");
  else
    tail = " (no modification)";
  form->TextSelected->append(tag + form->ComboSelection->currentText() + detail + tail);
  changeSelection(0);
}

void advancedSelection::updateEditedFields() {
  const int code = form->ComboSelection->currentIndex();
  if (code == 0) return;
  form->ButtonApply->setEnabled(false);
  const QString lo = form->EditFirst->text();
  const QString hi = form->EditSecond->text();
  if (code >= 12 && code <= 15 && !hi.isEmpty()) {
    form->ButtonApply->setEnabled(true);
    bool ok = false;
    const float r = hi.toFloat(&ok);
    sphereRadius = ok ? r : 10.f;
    emit selSpherechanged();
  }
  if (code >= 8 && code <= 15) {
    if (lo.isEmpty() != hi.isEmpty())
      form->ButtonApply->setEnabled(true);
    else if (hi.toFloat() >= lo.toFloat())
      form->ButtonApply->setEnabled(true);
  }
}

void advancedSelection::closeSelection() {
  centerAtom = -1;
  close();
}

// ---------------------------------------------------------------- quick actions

void advancedSelection::selectAllAtoms() {
  if (!mol) return;
  active.clear();
  forEachAtom([this](Atom* a) {
    if (a->getIsVisible()) active.append(a->getNumber());
  });
  qDebug() << " in AdvSel, calling changeSelection(0)";
  changeSelection(0);
  form->TextSelected->setPlainText("* All atoms selected *");
}

void advancedSelection::unselectAllAtoms() {
  form->TextSelected->setPlainText("* All atoms unselected *");
  form->ComboAddition->setCurrentIndex(0);
  active.clear();
  changeSelection(0);
}

void advancedSelection::invertSelectedAtoms() {
  if (!mol) return;
  QList<int> drop;
  QList<int> grow;
  forEachAtom([&](Atom* a) {
    const int n = a->getNumber();
    if (active.contains(n))
      drop << n;
    else if (a->getIsVisible())
      grow << n;
  });
  active.removeEach(drop);
  for (int n : grow) active.append(n);
  form->TextSelected->append("* Selection inverted *");
  changeSelection(0);
}

void advancedSelection::selectMainChain() {
  if (!mol) return;
  unselectAllAtoms();
  for (int r = 0; r < mol->getNbAminoAcid(); ++r) {
    const AminoAcid* res = mol->getAminoAcid(r);
    const QString name = res->getName().toUpper();
    if (name == "HOH" || name == "H2O" || name == "WAT") continue;
    for (int j = 0; j < res->getNbAtom(); ++j)
      if (isMainChain(res->getAtom(j))) active.append(res->getAtom(j)->getNumber());
  }
  changeSelection(0);
}

void advancedSelection::selectSideChain() {
  if (!mol) return;
  selectMainChain();
  invertSelectedAtoms();
}

void advancedSelection::selectHydrogenAtoms() {
  if (!mol) return;
  unselectAllAtoms();
  forEachAtom([this](Atom* a) {
    if (zlib::is_hydrogen_isotope(a->getChem().toStdString())) active.append(a->getNumber());
  });
  changeSelection(0);
}

void advancedSelection::selectAllExceptHydrogenAtoms() {
  if (!mol) return;
  selectHydrogenAtoms();
  invertSelectedAtoms();
}

void advancedSelection::selectWater() {
  if (!mol) return;
  unselectAllAtoms();
  forEachAtom([this](Atom* a) {
    if (a->isWater()) active.append(a->getNumber());
  });
  changeSelection(0);
}

void advancedSelection::selectAllExceptWaterMolecules() {
  if (!mol) return;
  selectWater();
  invertSelectedAtoms();
}

void advancedSelection::SelectCurrentamino() {
  if (!mol) {
    changeSelection(0);
    return;
  }
  QSet<int> handled;
  QList<int> extra;
  const int nRes = mol->getAminos().size();
  const int nAtoms = mol->getNbAtomsInModel();
  for (int n : QList<int>(active.items())) {
    if (n < 0 || n >= nAtoms) continue;
    const Atom* a = mol->getAtom(n);
    const int r = mol->getAmino(a->getResname(), a->getResnumber(), a->getOrtep());
    if (r < 0 || r >= nRes || handled.contains(r)) continue;
    const AminoAcid* res = mol->getAminoAcid(r);
    for (int j = 0; j < res->getNbAtom(); ++j) {
      const int m = res->getAtom(j)->getNumber();
      if (!active.contains(m)) extra << m;
    }
    handled.insert(r);
  }
  for (int m : extra) active.append(m);
  changeSelection(0);
}

void advancedSelection::saveSelection() {
  saved = active.items();
  form->TextSelected->append("* Selection saved *");
  form->ButtonLoad->setEnabled(true);
  changeSelection(1);
}

void advancedSelection::addSavedSelection() {
  if (saved.isEmpty()) return;
  for (int n : saved) active.appendNew(n);
  changeSelection(0);
}

void advancedSelection::restoreSavedSelection() {
  if (saved.isEmpty()) return;
  active.assign(saved);
  form->TextSelected->setPlainText("* Saved selection loaded *");
  changeSelection(0);
}
