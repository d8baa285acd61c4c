/*
 * Builds the viewer's context menu and passes its entries on to the viewer and its selection
 * object. The constructor first creates the actions and submenus, then wires them up, and from
 * then on the menu changes only in what is enabled. That happens at two moments: updateStates()
 * reacts to a type string, while updateOpeningStates() reads the current selection and molecule
 * each time showRight() is about to open the menu. The menu keeps no copy of the selection; it
 * asks the viewer for it.
 */
#include "interface/RightMenu.h"

#include <QColorDialog>
#include <QCursor>

#include "molecule/Molecule.h"
#include "selection/SelectionRightMenu.h"
#include "viewer/Viewer.h"

// The order matters: connectAll() uses the actions that initMenu() creates. The viewer must
// already have its selection object, since connectAll() fetches it here.
RightMenu::RightMenu(Viewer* viewer, QWidget* parent) : QMenu(parent), viewer_(viewer) {
  initMenu();
  connectAll();
}

// These submenus are created without a parent, and addMenu() does not take ownership, so they are
// deleted by hand. atomsMenu and cpsMenu are missing from the list because they are children of
// this menu and Qt deletes them with it. A new submenu without a parent has to be added here.
RightMenu::~RightMenu() {
  for (QMenu* m : {selectionMenu, advancedMenu, axisMenu, symmetryMenu, constraintsMenu, measuresMenu, waterMenu,
                   hydrogenMenu, proteinMenu})
    delete m;
}

void RightMenu::initMenu() {
  atomsMenu = new SelectionRightMenu(viewer_, this);
  cpsMenu = new SelectionCpRightMenu(viewer_, this);
  selectionMenu = new QMenu("SELECTION");
  advancedMenu = new QMenu("ADVANCED SELECTION");
  axisMenu = new QMenu("ATOM AXIS SYSTEMS");
  symmetryMenu = new QMenu("SYMMETRY OPERATIONS");
  constraintsMenu = new QMenu("CONSTRAINTS");
  measuresMenu = new QMenu("MEASUREMENTS");
  waterMenu = new QMenu("WATER MOLECULES");
  hydrogenMenu = new QMenu("HYDROGEN ATOMS");
  proteinMenu = new QMenu("PROTEINS");
  // Actions belong to this menu, not to the submenu that shows them. Deleting a submenu in the
  // destructor therefore leaves its actions alive until Qt removes this menu's children.
  auto entry = [this](const char* text) { return new QAction(text, this); };

  addMenu(atomsMenu);
  addMenu(cpsMenu);
  addSeparator();
  saveSelection = entry("Save selection");
  addSaved = entry("Add saved selection to current");
  restoreSaved = entry("Restore saved selection");
  selectAll_ = entry("Select all");
  selectAll_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  unselectAll_ = entry("Unselect all");
  unselectAll_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
  invert_ = entry("Invert selection");
  currentResidues_ = entry("Select Current Residues");
  selectionMenu->addActions({saveSelection, addSaved, restoreSaved});
  selectionMenu->addSeparator();
  selectionMenu->addActions({selectAll_, unselectAll_, invert_, currentResidues_});
  selectionMenu->addSeparator();
  mainChain_ = entry("Main Chain");
  sideChain_ = entry("Side Chain");
  hydrogens_ = entry("Hydrogen Atoms");
  noHydrogens_ = entry("All Atoms Except Hydrogen");
  waters_ = entry("Water Molecules");
  noWaters_ = entry("All Atoms Except Water");
  advancedMenu->addActions({mainChain_, sideChain_});
  advancedMenu->addSeparator();
  advancedMenu->addActions({hydrogens_, noHydrogens_});
  advancedMenu->addSeparator();
  advancedMenu->addActions({waters_, noWaters_});
  advancedMenu->addSeparator();
  // Nested inside the selection submenu for display only; it is still owned separately and deleted
  // by the destructor.
  selectionMenu->addMenu(advancedMenu);
  advancedTool_ = entry("Advanced Tool");
  selectionMenu->addAction(advancedTool_);
  addMenu(selectionMenu);
  addSeparator();
  showAll_ = entry("Show all atoms");
  hideAll_ = entry("Hide all atoms");
  addActions({showAll_, hideAll_});
  addSeparator();
  unitCell_ = entry("Toggle Unit Cell");
  labels_ = entry("Toggle Labels");
  ellipsoids_ = entry("Toggle Thermal Ellipsoids");
  addActions({unitCell_, labels_, ellipsoids_});
  addSeparator();
  orthAxis_ = entry("Toggle Orthogonal axis");
  defAxis_ = entry("Toggle Definition axis");
  axisMenu->addActions({orthAxis_, defAxis_});
  addMenu(axisMenu);
  addSeparator();
  symMarkers_ = entry("Toggle symmetry mates positions");
  fewSymMarkers_ = entry("Toggle a few symmetry mates positions");
  fillCell_ = entry("Fill unit cell");
  fillCellStrictly_ = entry("Strictly fill unit cell");
  delSymmates_ = entry("Delete selected symmetry mates");
  cluster_ = entry("Create cluster around 55501 molecule");
  symmetryMenu->addActions({symMarkers_, fewSymMarkers_, fillCell_, fillCellStrictly_, delSymmates_, cluster_});
  addMenu(symmetryMenu);
  addSeparator();
  multipolar_ = entry("Toggle Multipolar Constraints");
  valence_ = entry("Toggle Valence Constraints");
  kappa_ = entry("Toggle Kappa Constraints");
  removeConstraints_ = entry("Remove All visible Constraints");
  constraintsMenu->addActions({multipolar_, valence_, kappa_, removeConstraints_});
  addMenu(constraintsMenu);
  addSeparator();
  removeLast_ = entry("Remove last measure");
  removeAllMeasures_ = entry("Remove all measure");
  measuresMenu->addActions({removeLast_, removeAllMeasures_});
  addMenu(measuresMenu);
  addSeparator();
  // The water and hydrogen submenus use the same two labels, so an action's text does not identify
  // it; the members do.
  showWaters_ = entry("Show all");
  hideWaters_ = entry("Hide all");
  waterMenu->addActions({showWaters_, hideWaters_});
  addMenu(waterMenu);
  addSeparator();
  showHydrogens_ = entry("Show all");
  hideHydrogens_ = entry("Hide all");
  hydrogenMenu->addActions({showHydrogens_, hideHydrogens_});
  addMenu(hydrogenMenu);
  addSeparator();
  ribbon_ = entry("Toggle Ribbon");
  formalCharge_ = entry("Set selection to formal charge");
  proteinMenu->addActions({ribbon_, formalCharge_});
  addMenu(proteinMenu);
  // An empty type matches neither of the names tested in updateStates(), so the axis and
  // constraint submenus start disabled until a suitable type is given.
  updateStates(QString());
}

// Selection commands go to the selection object, display, symmetry, measurement and constraint
// commands to the viewer. The selection object is fetched once, so these connections stay with
// that object, whereas updateOpeningStates() asks for it again at each opening.
void RightMenu::connectAll() {
  advancedSelection* sel = viewer_->getAdvancedSelection();
  connect(selectAll_, &QAction::triggered, sel, &advancedSelection::selectAllAtoms);
  connect(unselectAll_, &QAction::triggered, sel, &advancedSelection::unselectAllAtoms);
  // A second receiver for the same action. Slots run in the order they were connected, so
  // allAtomsUnselected is emitted after the selection object has handled the command; swapping the
  // two lines would announce it too early.
  connect(unselectAll_, &QAction::triggered, this, &RightMenu::unselectAllAtoms);
  connect(invert_, &QAction::triggered, sel, &advancedSelection::invertSelectedAtoms);
  connect(currentResidues_, &QAction::triggered, sel, &advancedSelection::SelectCurrentamino);
  connect(saveSelection, &QAction::triggered, sel, &advancedSelection::saveSelection);
  connect(addSaved, &QAction::triggered, sel, &advancedSelection::addSavedSelection);
  connect(restoreSaved, &QAction::triggered, sel, &advancedSelection::restoreSavedSelection);
  connect(removeLast_, &QAction::triggered, viewer_, &Viewer::removeLastMeasure);
  connect(removeAllMeasures_, &QAction::triggered, viewer_, &Viewer::removeAllMeasure);
  connect(showWaters_, &QAction::triggered, viewer_, &Viewer::show_waters);
  connect(hideWaters_, &QAction::triggered, viewer_, &Viewer::hide_waters);
  connect(showHydrogens_, &QAction::triggered, viewer_, &Viewer::show_hydrogens);
  connect(hideHydrogens_, &QAction::triggered, viewer_, &Viewer::hide_hydrogens);
  connect(showAll_, &QAction::triggered, viewer_, &Viewer::showAllAtoms);
  connect(hideAll_, &QAction::triggered, viewer_, &Viewer::hideAllAtoms);
  connect(unitCell_, &QAction::triggered, viewer_, &Viewer::showUnitCell);
  connect(labels_, &QAction::triggered, viewer_, &Viewer::toggleAllLabels);
  connect(orthAxis_, &QAction::triggered, viewer_, &Viewer::toggleAllOrthAxis);
  connect(defAxis_, &QAction::triggered, viewer_, &Viewer::toggleAllDefAxis);
  connect(ellipsoids_, &QAction::triggered, viewer_, &Viewer::toggleAllEllips);
  connect(symMarkers_, &QAction::triggered, viewer_, &Viewer::toggleSymopMarkers);
  connect(fewSymMarkers_, &QAction::triggered, viewer_, &Viewer::toggleFewSymopMarkers);
  connect(fillCell_, &QAction::triggered, viewer_, &Viewer::fillUnitCell);
  connect(fillCellStrictly_, &QAction::triggered, viewer_, &Viewer::fillUnitCellStrictly);
  connect(delSymmates_, &QAction::triggered, viewer_, &Viewer::delSymmate);
  connect(cluster_, &QAction::triggered, viewer_, &Viewer::createCluster);
  connect(mainChain_, &QAction::triggered, sel, &advancedSelection::selectMainChain);
  connect(sideChain_, &QAction::triggered, sel, &advancedSelection::selectSideChain);
  connect(hydrogens_, &QAction::triggered, sel, &advancedSelection::selectHydrogenAtoms);
  connect(noHydrogens_, &QAction::triggered, sel, &advancedSelection::selectAllExceptHydrogenAtoms);
  connect(waters_, &QAction::triggered, sel, &advancedSelection::selectWater);
  connect(noWaters_, &QAction::triggered, sel, &advancedSelection::selectAllExceptWaterMolecules);
  connect(advancedTool_, &QAction::triggered, viewer_, &Viewer::showAdvancedSelectionTool);
  connect(ribbon_, &QAction::triggered, viewer_, &Viewer::showAlphaCarbonChain);
  connect(multipolar_, &QAction::triggered, viewer_, &Viewer::toggleAllMultipolarConstraints);
  connect(valence_, &QAction::triggered, viewer_, &Viewer::toggleAllValenceConstraints);
  connect(kappa_, &QAction::triggered, viewer_, &Viewer::toggleAllKappaConstraints);
  connect(removeConstraints_, &QAction::triggered, viewer_, &Viewer::removeAllConstraints);
  connect(formalCharge_, &QAction::triggered, viewer_, &Viewer::setToFormalCharge);
}

// Enables what depends on the type of data. The comparison ignores case: "lsqref" becomes "LSQREF"
// and turns the axis and constraint submenus on, while any other string turns both off.
void RightMenu::updateStates(QString type) {
  const QString t = type.toUpper();
  const bool withAxes = t == "ZERNA" || t == "LSQREF";
  axisMenu->setEnabled(withAxes);
  constraintsMenu->setEnabled(withAxes);
  // Receives the string as it was given, not the upper-case copy.
  atomsMenu->updateStates(type);
}

// Refreshes the entries that depend on what is selected now. Nothing here listens for selection
// changes, so it has to run right before the menu is shown.
void RightMenu::updateOpeningStates() {
  advancedSelection* sel = viewer_->getAdvancedSelection();
  atomsMenu->setEnabled(!sel->isEmpty());
  cpsMenu->setEnabled(!viewer_->getCpSelection()->isEmpty());
  saveSelection->setEnabled(!sel->isEmpty());
  // Adding and restoring both need a saved selection, whatever is selected at the moment; saving
  // needs a current one.
  addSaved->setEnabled(!sel->isSavedEmpty());
  restoreSaved->setEnabled(!sel->isSavedEmpty());
  // The whole selection submenu, with the advanced one inside it, is greyed out while the
  // selection object is visible.
  selectionMenu->setEnabled(!sel->isVisible());
  // The first test protects the second: without a molecule the submenu is disabled and
  // getIsProtein() is not called.
  proteinMenu->setEnabled(viewer_->getMol() && viewer_->getMol()->getIsProtein());
}

// Without a molecule no menu appears at all.
void RightMenu::showRight() {
  if (!viewer_->getMol()) return;
  updateOpeningStates();
  // Opens at the mouse pointer in screen coordinates, which exec() expects, and returns only when
  // the menu closes. States must be settled before this call.
  exec(QCursor::pos());
}

// Passes the command on as a signal, so that other objects can react without knowing the action.
void RightMenu::unselectAllAtoms() { emit allAtomsUnselected(); }
// This slot and the three after it differ only in the mode number, 0 to 3, which must stay in step
// with what changeSelectionAtomColorsMode() accepts.
void RightMenu::ColorByChem() { viewer_->changeSelectionAtomColorsMode(0); }
void RightMenu::ColorByBeq() { viewer_->changeSelectionAtomColorsMode(1); }
void RightMenu::ColorByRes() { viewer_->changeSelectionAtomColorsMode(2); }
void RightMenu::ColorBySym() { viewer_->changeSelectionAtomColorsMode(3); }
void RightMenu::ColorCustom() {
  const QColor c = QColorDialog::getColor(Qt::white, this);
  if (c.isValid()) viewer_->changeSelectionAtomColorsMode(4);
}
