// The "Camera Position" panel: drives the view's camera by numbers (steps
// along the screen axes, rotation and translation sliders), keeps a camera
// position in memory and goes back to where the last load put the camera.
#pragma once

#include <QWidget>

#include <QGLViewer/quaternion.h>
#include <QGLViewer/vec.h>

#include "ui_moveCamera.h"

class Viewer;

class moveCamera : public QWidget, public Ui::moveCamera {
  Q_OBJECT
 public:
  moveCamera(Viewer* view, QWidget* parent);

  // After each load: enables the panel, zeroes its controls and takes the
  // camera as it stands as the reference and the "Reset" target.
  void setCoordinates(qglviewer::Vec position, qglviewer::Vec viewDirection, qglviewer::Quaternion orientation);

  int getMovementType() const { return movementType; }
  qglviewer::Vec getReference() const { return reference; }

 public slots:
  void changeMovementType(int t);
  void savePos();
  void restorePos();
  void centerPos();
  void updatePos();
  void movePlus();
  void moveMoins();
  void slider_xr_changed(int v);
  void slider_yr_changed(int v);
  void slider_zr_changed(int v);
  void spin_xr_changed(int v);
  void spin_yr_changed(int v);
  void spin_zr_changed(int v);
  void slider_xt_changed(int v);
  void slider_yt_changed(int v);
  void slider_zt_changed(int v);
  void spin_xt_changed(double d);
  void spin_yt_changed(double d);
  void spin_zt_changed(double d);

 private:
  void updateLabel();
  void resetValues();
  void connectAll();
  // Fog range, redraw and labels: the end of every camera move.
  void afterMove();
  void step(double sign);
  void rotateTo(int v, const qglviewer::Vec& axis);
  void translateAxis(int axis, double d);

  Viewer* view;
  int movementType = 0;
  qglviewer::Vec reference;
  float initialPos[3] = {0.0f, 0.0f, 0.0f};
  qglviewer::Quaternion initialOrientation;
  float savedPos[3] = {0.0f, 0.0f, 0.0f};
  float savedDir[3] = {0.0f, 0.0f, -1.0f};
  int savedTrans[3] = {0, 0, 0};
};
