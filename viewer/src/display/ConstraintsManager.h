// "Constraints" tab: the drawing mode of each kind of constraint set and
// the number of segments of the rings.
#pragma once

#include <QFrame>

#include "ui_ConstraintsManager.h"

class Viewer;

class ConstraintsManager : public QFrame, private Ui::ConstraintsManager {
  Q_OBJECT
 public:
  ConstraintsManager(Viewer* view, QWidget* parent);
  void connectAll();

 public slots:
  void init();
  void enableVal2Colors();
  void enableValSpheres();
  void enableValRings();
  void enableMul2Colors();
  void enableMulSpheres();
  void enableMulRings();
  void enableKap2Colors();
  void enableKapSpheres();
  void enableKapRings();

 private:
  Viewer* view_;
};
