// Stand-in until the real map-box panel lands: the fields the Fourier page
// reads (point counts, lower and upper corners along the cell axes) and a
// fit around the molecule.
#pragma once

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QWidget>

#include <armadillo>

#include "maps/armabox.h"

class Viewer;

class Box3d : public QWidget {
  Q_OBJECT
 public:
  Box3d(Viewer* viewer, QWidget* parent);
  void connectAll();
  void setDefaultstep(float step) { step_ = step; }
  void fitBoxToScene();
  armabox* getvzbox() { return &box_; }

  QSpinBox *nx_spin, *ny_spin, *nz_spin;
  QLineEdit *ui_xmin, *ui_ymin, *ui_zmin, *ui_xmax, *ui_ymax, *ui_zmax;
  QCheckBox* usesel;
  QLabel *label_14, *label_31;
  QDoubleSpinBox* contrib_margin_spin;

 signals:
  void boxChanged(bool);

 public slots:
  void updateBox();

 private:
  Viewer* viewer_;
  armabox box_;
  float step_ = 0.2f;
};
