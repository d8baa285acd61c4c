// The two context menus on the view's selections: "SELECTED ATOMS" on the
// atom selection and "SELECTED CPs" on the critical-point selection. Every
// entry hands over to the view.
#pragma once

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QString>

class Viewer;

class SelectionRightMenu : public QMenu {
  Q_OBJECT
 public:
  SelectionRightMenu(Viewer* viewer, QWidget* parent);
  void updateStates(QString type);

  QMenu* constraintsMenu = nullptr;
  QMenu* axisMenu = nullptr;
  QMenu* computeMenu = nullptr;
  QMenu* styleMenu = nullptr;
  QMenu* colorMenu = nullptr;

 public slots:
  void ColorByChem();
  void ColorByBeq();
  void ColorByRes();
  void ColorBySym();
  void ColorByCharge();
  void ColorCustom();

 private:
  void initMenu();
  void connectAll();
  Viewer* viewer_;
  QAction *center = nullptr, *hideAtoms = nullptr, *showAtoms = nullptr;
  QAction *constrain = nullptr, *toggleMul = nullptr, *toggleVal = nullptr, *toggleKap = nullptr;
  QAction *defAxis = nullptr, *orthAxis = nullptr;
  QAction *charge = nullptr, *bstats = nullptr;
  QAction *lines = nullptr, *balls = nullptr;
  QAction *byChem = nullptr, *byBeq = nullptr, *byCharge = nullptr, *byRes = nullptr, *bySym = nullptr,
          *custom = nullptr;
  QAction *labels = nullptr, *ellips = nullptr;
};

class SelectionCpRightMenu : public QMenu {
  Q_OBJECT
 public:
  // The checked influence-area style ("As dots" or "As gradient lines").
  QAction* checkedAreaStyle() const { return asDots->isChecked() ? asDots : asLines; }
  SelectionCpRightMenu(Viewer* viewer, QWidget* parent);

  QMenu* influenceMenu = nullptr;
  QActionGroup* influenceGroup = nullptr;
  QAction *deleteCps = nullptr, *invert = nullptr, *hideCps = nullptr, *showCps = nullptr, *hideBps = nullptr,
          *showBps = nullptr, *labels = nullptr, *info = nullptr, *asDots = nullptr, *asLines = nullptr,
          *hideAreas = nullptr, *bundle = nullptr, *clearBundles = nullptr;

 public slots:
  void enableInfluenceAreas(bool on);
  void toggleBundleAction();

 private:
  void initMenu();
  void connectAll();
  Viewer* viewer_;
};
