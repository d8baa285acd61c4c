// The grid box of 3D computations: extent along the cell axes, counts and
// steps, a margin round the atoms and an extra margin for the atoms whose
// contributions count; it sets two drawn boxes and announces each change.
#pragma once

#include <armadillo>

#include <QWidget>

#include "maps/armabox.h"

class Viewer;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The grid of a box, one rule for every grid made of a box (VZerna's, so
// that the program and the viewer put their points at the same places):
// along each cell axis n points from the lower corner lo to the upper hi
// (Å along the axis), a step that divides the cell edge a into
// perCell = nint(a (n - 1) / (hi - lo)) parts, the first point the grid
// point nearest lo (index nint(lo / step), rounded, not truncated).
struct BoxGrid {
  arma::ivec3 perCell{arma::fill::zeros}, first{arma::fill::zeros}, last{arma::fill::zeros};
  arma::fvec3 step{arma::fill::zeros};
  // False when a box edge is not positive or a count below 2.
  bool ok = false;
};
BoxGrid boxGrid(const arma::fvec3& lo, const arma::fvec3& hi, const arma::ivec3& n, const arma::fvec3& cell);

struct Ui_Box3d {
  QSpinBox *nx_spin, *ny_spin, *nz_spin;
  QLabel *dx, *dy, *dz;
  QDoubleSpinBox *margin_spin, *contrib_margin_spin;
  QCheckBox *boxvisib_check, *usesel;
  QLineEdit *ui_xmin, *ui_ymin, *ui_zmin, *ui_xmax, *ui_ymax, *ui_zmax;
  QPushButton *selbutton, *cellbutton, *molbutton;
  void setupUi(QWidget* w);
};

class Box3d : public QWidget {
  Q_OBJECT
 public:
  Box3d(Viewer* viewer, QWidget* parent);
  ~Box3d() override;

  void connectAll();
  void setDefaultstep(float s) { defaultstep = s; }
  void setMargins(float margin, float extra);
  void fitBoxTo(arma::fvec3 lower, arma::fvec3 upper);
  void resetAll();
  arma::fvec3 getEdgesLengths();
  armabox* getvzbox() const { return vzbox; }
  armabox* getvzcontribbox() const { return vzcontribbox; }
  arma::fmat* getcorners() { return &corners; }
  arma::fmat* getcontribcorners() { return &contribcorners; }
  QDoubleSpinBox* getMargin_spin() const { return ui.margin_spin; }

  Ui_Box3d ui;
  Viewer* viewer;
  arma::fvec3 cellLengths{arma::fill::zeros}, boxMin{arma::fill::zeros}, boxMax{arma::fill::zeros};
  arma::fvec3 lowerOrth{arma::fill::zeros}, upperOrth{arma::fill::zeros}, counts{arma::fill::zeros};
  arma::fvec3 marginFrac{arma::fill::zeros}, contribMarginFrac{arma::fill::zeros};
  arma::fvec3 contribMin{arma::fill::zeros}, contribMax{arma::fill::zeros}, steps{arma::fill::zeros};
  arma::fmat corners, contribcorners;
  armabox *vzbox, *vzcontribbox;
  float defaultstep = 0.1f;

 signals:
  void boxChanged(bool shown);

 public slots:
  void changeMargin();
  void changeNx() { changeN(0); }
  void changeNy() { changeN(1); }
  void changeNz() { changeN(2); }
  void updateBox();
  void changeExtremesPts();
  void fitBoxToSel();
  void fitBoxToCell();
  void fitBoxToMol();
  void fitBoxToScene();
  void boxVisibility(int state);

 private:
  void changeN(int axis);
  QSpinBox* countBox(int axis) const;
  QLabel* stepLabel(int axis) const;
  void fillCorners(arma::fmat& m, const arma::fvec3& lo, const arma::fvec3& hi) const;
};
