// "CP's and bond paths" tab: colour and visibility of each kind of critical
// point and bond path, their sizes, and the ellipsoid and curvature
// indicators of all critical points.
#pragma once

#include <QFrame>

#include "ui_CpsConfig.h"

class QCheckBox;
class QSignalMapper;
class Viewer;

class CpsConfig : public QFrame, private Ui::CpsConfig {
  Q_OBJECT
 public:
  CpsConfig(Viewer* viewer, QWidget* parent);
  ~CpsConfig() override;
  void init();
  void connectAll();
  void update();
  QCheckBox* getEllipsoidCps() const { return ellipsoidCps; }
  QCheckBox* getAxisCps() const { return axisCps; }

 public slots:
  void changeColor(int id);
  void changeShow(int id);
  void tristateEllipsoid();
  void tristateAxis();
  void on_ellipsoidCps_clicked(bool checked);
  void on_axisCps_clicked(bool checked);

 private:
  QPushButton* colourButton(int id) const;
  QCheckBox* showBox(int id) const;
  Viewer* viewer_;
  QSignalMapper* colours_ = nullptr;
  QSignalMapper* shows_ = nullptr;
  bool connected_ = false;
};
