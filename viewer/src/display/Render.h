// "Bonds and Atoms Style" tab: drawing style, radii, resolutions, line width
// and thermal-ellipsoid settings of the view.
#pragma once

#include <QFrame>

#include "ui_Render.h"

class Viewer;

class Render : public QFrame, private Ui::Render {
  Q_OBJECT
 public:
  Render(Viewer* view, QWidget* parent);
  void init();
  void update();
  void connectAll();

 public slots:
  void changeEllipsAxiscolor();
  void changeSpheresVdw(bool on);
  void changeSpheresTxt(int v);
  void changeTubesTxt(int v);
  void changeEllipsTxt(int v);
  void changeLinesTxt(int v);
  void changeTubesRadius(int v);
  void changeTubesRes(int v);
  void update_vals();

 private:
  // Sends every slider and box to the view (a reset: some may not move).
  void sendAll();
  Viewer* view_;
  bool connected_ = false;
};
