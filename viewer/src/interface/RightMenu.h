// The pop-up menu of a right click in the view: the selection menus, then
// the commands that act on the whole model.
#pragma once

#include <QAction>
#include <QMenu>

// Only pointers to these classes appear here, so forward declarations are enough; code that calls
// into them has to include their own headers.
class Viewer;
class SelectionRightMenu;
class SelectionCpRightMenu;

// Q_OBJECT is needed because the class adds its own signal and slots, so this header has to go
// through moc.
class RightMenu : public QMenu {
  Q_OBJECT
 public:
  RightMenu(Viewer* viewer, QWidget* parent);
  ~RightMenu() override;

  void initMenu();
  void connectAll();
  void updateStates(QString type);
  // The enabled states that depend on the selections and the model.
  void updateOpeningStates();

  // These menus and the three saved-selection actions are public, so code outside the class can
  // use them directly. Each pointer starts null and can be used only once the menu has been built.
  QMenu* selectionMenu = nullptr;
  QMenu* advancedMenu = nullptr;
  QMenu* axisMenu = nullptr;
  QMenu* symmetryMenu = nullptr;
  QMenu* constraintsMenu = nullptr;
  QMenu* measuresMenu = nullptr;
  QMenu* waterMenu = nullptr;
  QMenu* hydrogenMenu = nullptr;
  QMenu* proteinMenu = nullptr;
  SelectionRightMenu* atomsMenu = nullptr;
  SelectionCpRightMenu* cpsMenu = nullptr;
  QAction* saveSelection = nullptr;
  QAction* addSaved = nullptr;
  QAction* restoreSaved = nullptr;

 signals:
  void allAtomsUnselected();

 public slots:
  void showRight();
  void unselectAllAtoms();
  void ColorByChem();
  void ColorByBeq();
  void ColorByRes();
  void ColorBySym();
  void ColorCustom();

 private:
  // Unlike the pointers around it, this one has no null default, so the constructor has to set it
  // before anything reads it.
  Viewer* viewer_;
  // The actions are members so that they can be reached again after they are created, for instance
  // to enable or disable them.
  QAction* selectAll_ = nullptr;
  QAction* unselectAll_ = nullptr;
  QAction* invert_ = nullptr;
  QAction* currentResidues_ = nullptr;
  QAction* mainChain_ = nullptr;
  QAction* sideChain_ = nullptr;
  QAction* hydrogens_ = nullptr;
  QAction* noHydrogens_ = nullptr;
  QAction* waters_ = nullptr;
  QAction* noWaters_ = nullptr;
  QAction* advancedTool_ = nullptr;
  QAction* showAll_ = nullptr;
  QAction* hideAll_ = nullptr;
  QAction* unitCell_ = nullptr;
  QAction* labels_ = nullptr;
  QAction* ellipsoids_ = nullptr;
  QAction* orthAxis_ = nullptr;
  QAction* defAxis_ = nullptr;
  QAction* symMarkers_ = nullptr;
  QAction* fewSymMarkers_ = nullptr;
  QAction* fillCell_ = nullptr;
  QAction* fillCellStrictly_ = nullptr;
  QAction* delSymmates_ = nullptr;
  QAction* cluster_ = nullptr;
  QAction* multipolar_ = nullptr;
  QAction* valence_ = nullptr;
  QAction* kappa_ = nullptr;
  QAction* removeConstraints_ = nullptr;
  QAction* removeLast_ = nullptr;
  QAction* removeAllMeasures_ = nullptr;
  QAction* showWaters_ = nullptr;
  QAction* hideWaters_ = nullptr;
  QAction* showHydrogens_ = nullptr;
  QAction* hideHydrogens_ = nullptr;
  QAction* ribbon_ = nullptr;
  QAction* formalCharge_ = nullptr;
};
