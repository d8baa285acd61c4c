#include "selection/SelectionRightMenu.h"

#include <QColorDialog>

#include "selection/Selection.h"
#include "viewer/Viewer.h"

SelectionRightMenu::SelectionRightMenu(Viewer* viewer, QWidget* parent) : QMenu(parent), viewer_(viewer) {
  setTitle("SELECTED ATOMS");
  initMenu();
  connectAll();
}

void SelectionRightMenu::initMenu() {
  auto entry = [](QMenu* m, const char* text) {
    QAction* a = new QAction(text, m);
    m->addAction(a);
    return a;
  };
  center = entry(this, "Center");
  hideAtoms = entry(this, "Hide atoms");
  showAtoms = entry(this, "Show atoms");
  addSeparator();
  constraintsMenu = addMenu("CONSTRAINTS");
  constrain = entry(constraintsMenu, "Constrain Charge Density");
  toggleMul = entry(constraintsMenu, "Toggle Multipolar Constraints");
  toggleVal = entry(constraintsMenu, "Toggle Valence Constraints");
  toggleKap = entry(constraintsMenu, "Toggle Kappa Constraints");
  addSeparator();
  axisMenu = addMenu("ATOM AXIS SYSTEM");
  defAxis = entry(axisMenu, "Toggle Definition axis");
  orthAxis = entry(axisMenu, "Toggle Orthogonal axis");
  addSeparator();
  computeMenu = addMenu("COMPUTE");
  charge = entry(computeMenu, "Total charge");
  bstats = entry(computeMenu, "B factors statistics");
  addSeparator();
  styleMenu = addMenu("ATOMS STYLE");
  lines = entry(styleMenu, "Lines");
  balls = entry(styleMenu, "Balls & Sticks");
  addSeparator();
  colorMenu = addMenu("COLOR ATOMS");
  byChem = entry(colorMenu, "By Chemical species");
  byBeq = entry(colorMenu, "By B equivalent");
  byCharge = entry(colorMenu, "By Atom charge");
  byRes = entry(colorMenu, "By Residues");
  bySym = entry(colorMenu, "By Symmetry mates");
  custom = entry(colorMenu, "Custom color");
  addSeparator();
  labels = entry(this, "Toggle Labels");
  ellips = entry(this, "Toggle Thermal ellipsoids");
}

void SelectionRightMenu::connectAll() {
  Viewer* v = viewer_;
  connect(center, &QAction::triggered, v, &Viewer::centerViewtoSelection);
  connect(hideAtoms, &QAction::triggered, v, &Viewer::hideSelectedAtoms);
  connect(showAtoms, &QAction::triggered, v, &Viewer::showSelectedAtoms);
  connect(constrain, &QAction::triggered, v, &Viewer::createSelConstrain);
  connect(toggleMul, &QAction::triggered, v, &Viewer::toggleSelMultipolarConstraints);
  connect(toggleVal, &QAction::triggered, v, &Viewer::toggleSelValenceConstraints);
  connect(toggleKap, &QAction::triggered, v, &Viewer::toggleSelKappaConstraints);
  connect(defAxis, &QAction::triggered, v, &Viewer::toggle_sel_defaxis);
  connect(orthAxis, &QAction::triggered, v, &Viewer::toggle_sel_orthaxis);
  connect(charge, &QAction::triggered, v, &Viewer::print_sel_charge);
  connect(bstats, &QAction::triggered, v, &Viewer::print_sel_bstats);
  connect(lines, &QAction::triggered, v, &Viewer::toggle_sel_lines);
  connect(balls, &QAction::triggered, v, &Viewer::toggle_sel_ballsandsticks);
  connect(byChem, &QAction::triggered, this, &SelectionRightMenu::ColorByChem);
  connect(byBeq, &QAction::triggered, this, &SelectionRightMenu::ColorByBeq);
  connect(byCharge, &QAction::triggered, this, &SelectionRightMenu::ColorByCharge);
  connect(byRes, &QAction::triggered, this, &SelectionRightMenu::ColorByRes);
  connect(bySym, &QAction::triggered, this, &SelectionRightMenu::ColorBySym);
  connect(custom, &QAction::triggered, this, &SelectionRightMenu::ColorCustom);
  connect(labels, &QAction::triggered, v, &Viewer::toggle_sel_labels);
  connect(ellips, &QAction::triggered, v, &Viewer::toggle_sel_ellips);
}

void SelectionRightMenu::updateStates(QString type) {
  const QString t = type.toUpper();
  constraintsMenu->setEnabled(t == "ZERNA");
  axisMenu->setEnabled(t == "ZERNA" || t == "LSQREF");
  computeMenu->setEnabled(t == "ZERNA" || t == "PDB");
}

void SelectionRightMenu::ColorByChem() { viewer_->changeSelectionAtomColorsMode(AtomColorMode(0)); }
void SelectionRightMenu::ColorByBeq() { viewer_->changeSelectionAtomColorsMode(AtomColorMode(1)); }
void SelectionRightMenu::ColorByRes() { viewer_->changeSelectionAtomColorsMode(AtomColorMode(2)); }
void SelectionRightMenu::ColorBySym() { viewer_->changeSelectionAtomColorsMode(AtomColorMode(3)); }
void SelectionRightMenu::ColorByCharge() { viewer_->changeSelectionAtomColorsMode(AtomColorMode(5)); }

void SelectionRightMenu::ColorCustom() {
  const QColor c = QColorDialog::getColor(Qt::white, nullptr);
  if (c.isValid()) viewer_->changeSelectionAtomsColors(c);
}

// ---------------------------------------------------------------- critical points

SelectionCpRightMenu::SelectionCpRightMenu(Viewer* viewer, QWidget* parent) : QMenu(parent), viewer_(viewer) {
  setTitle("SELECTED CPs");
  initMenu();
  connectAll();
}

void SelectionCpRightMenu::initMenu() {
  auto entry = [this](const char* text) {
    QAction* a = new QAction(text, this);
    addAction(a);
    return a;
  };
  deleteCps = entry("Delete Critical Points");
  invert = entry("Invert selection");
  hideCps = entry("Hide Critical Points");
  showCps = entry("Show Critical Points");
  hideBps = entry("Hide Bond paths");
  showBps = entry("Show Bond Paths");
  labels = entry("Toggle CPs Labels");
  info = entry("Print Critical points info");
  influenceMenu = addMenu("Show Influence Area");
  influenceGroup = new QActionGroup(influenceMenu);
  influenceGroup->setExclusive(true);
  asDots = new QAction("As dots", influenceGroup);
  asLines = new QAction("As gradient lines", influenceGroup);
  for (QAction* a : {asDots, asLines}) {
    a->setCheckable(true);
    influenceMenu->addAction(a);
  }
  asDots->setChecked(true);
  influenceMenu->setEnabled(false);
  hideAreas = entry("Hide All Influence Areas");
  hideAreas->setEnabled(false);
  bundle = entry("Show 2CP-primary bundle");
  bundle->setEnabled(false);
  clearBundles = entry("Clear Primary Bundles");
}

void SelectionCpRightMenu::connectAll() {
  Viewer* v = viewer_;
  connect(deleteCps, &QAction::triggered, v, &Viewer::deleteSelectedCPs);
  connect(invert, &QAction::triggered, v, &Viewer::invertSelectCp);
  connect(hideCps, &QAction::triggered, v, &Viewer::hideSelectedCPs);
  connect(showCps, &QAction::triggered, v, &Viewer::showSelectedCPs);
  connect(hideBps, &QAction::triggered, v, &Viewer::hideSelectedBPs);
  connect(showBps, &QAction::triggered, v, &Viewer::showSelectedBPs);
  connect(labels, &QAction::triggered, v, &Viewer::toggle_cps_labels);
  connect(info, &QAction::triggered, v, &Viewer::print_sel_Cpinfo);
  connect(influenceGroup, &QActionGroup::triggered, v, &Viewer::show_cps_area);
  connect(hideAreas, &QAction::triggered, v, &Viewer::hide_cps_area);
  connect(bundle, &QAction::triggered, v, &Viewer::showPrimaryBundles);
  connect(clearBundles, &QAction::triggered, v, &Viewer::clearPrimaryBundles);
  connect(v, &Viewer::activeMapisColored, this, &SelectionCpRightMenu::enableInfluenceAreas);
  connect(v->getCpSelection(), &Selection::selectionchanged, this, &SelectionCpRightMenu::toggleBundleAction);
}

void SelectionCpRightMenu::enableInfluenceAreas(bool on) {
  influenceMenu->setEnabled(on);
  hideAreas->setEnabled(on);
}

void SelectionCpRightMenu::toggleBundleAction() {
  const QList<int> names = *viewer_->getCpSelection()->getAll();
  const QList<Criticalpoint*> cps = viewer_->getCpLists();
  bool on = false;
  if (names.size() == 2) {
    const int i = names[0] - 1000001;
    const int j = names[1] - 1000001;
    // Numbers left over from an earlier list of points are not points.
    if (i >= 0 && j >= 0 && i < cps.size() && j < cps.size()) {
      const int a = cps[i]->kind, b = cps[j]->kind;
      on = (a == 3 && b == 4) || (a == 4 && b == 3);
    }
  }
  bundle->setEnabled(on);
}
