// "Topological elements" tab: how influence areas, gradient-line bundles
// and radial basins are drawn when the topology lists are rebuilt.
#pragma once

#include <QFrame>

#include "ui_TopologyDisplay.h"

class Viewer;

class TopologyDisplay : public QFrame, private Ui::TopologyDisplay {
  Q_OBJECT
 public:
  TopologyDisplay(Viewer* viewer, QWidget* parent);
  void init();
  void update();
  void connectAll();
  QPushButton* getApplyButton() const { return applyButton; }

 public slots:
  void setIaColor();
  void setRadColor();
  void setNormalsColor();

 private:
  void pick(QPushButton* button, QColor (Viewer::*get)() const, void (Viewer::*set)(QColor));
  Viewer* viewer_;
  bool connected_ = false;
};
