// One page per opened FOUR file: the coefficients m Fo + n Fc within a
// resolution range and a sigma cut-off, synthesised on a box set in the
// view and added to the view as a map.
#pragma once

#include <QWidget>

#include <memory>

#include "molecule/Datahkl.h"
#include "ui_Fourier.h"

class Viewer;
class Box3d;

class fourier : public QWidget, public Ui::fourier {
  Q_OBJECT

 public:
  // Takes over the data set.
  fourier(Viewer* viewer, hkldata* data, QWidget* parent);
  ~fourier() override;
  hkldata* getData() { return fourdata.get(); }
  void connectAll();
  Box3d* box3d = nullptr;

 public slots:
  void showBox3d(bool show);
  void makeFT();

 private:
  Viewer* viewer = nullptr;
  std::unique_ptr<hkldata> fourdata;
};
