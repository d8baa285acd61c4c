// The main toolbar: the tools that act on atoms picked in the view, the
// property-job buttons, the slice plane and the constraint displays. Every
// button calls a view slot; the view answers with its finish and uncheck
// signals.
#pragma once

#include <QAction>
#include <QToolBar>

class Viewer;

class ToolBar : public QToolBar {
  Q_OBJECT
 public:
  ToolBar(Viewer* viewer, QWidget* parent);
  ~ToolBar() override = default;

  void initButtons();
  void connectAll();
  void resetButtons();
  QList<QAction*> buttons() const;

  QAction* distance = nullptr;
  QAction* angle = nullptr;
  QAction* torsion = nullptr;
  QAction* rigidBond = nullptr;
  QAction* ellipsoids = nullptr;
  QAction* defAxes = nullptr;
  QAction* redefAxes = nullptr;
  QAction* orthAxes = nullptr;
  QAction* labels = nullptr;
  QAction* centre = nullptr;
  QAction* info = nullptr;
  QAction* map2d = nullptr;
  QAction* grid3d = nullptr;
  QAction* criticalPoints = nullptr;
  QAction* moments = nullptr;
  QAction* slicePlane = nullptr;
  QAction* valence = nullptr;
  QAction* multipolar = nullptr;
  QAction* kappa = nullptr;
  QAction* energyJob = nullptr;
  QAction* bond = nullptr;
  QAction* move = nullptr;
  Viewer* viewer;
};
