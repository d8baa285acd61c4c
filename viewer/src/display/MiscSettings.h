// "Other Settings" tab: background, tool, measure, selection and plane
// colours, fog, and the local axes' colours, radii, length and labels.
#pragma once

#include <QFrame>

#include "ui_MiscSettings.h"

class Viewer;

class MiscSettings : public QFrame, private Ui::MiscSettings {
  Q_OBJECT
 public:
  MiscSettings(Viewer* viewer, QWidget* parent);
  void init();
  void connectAll();
  void update();
  void changeBackgroundColor(QColor colour);

 public slots:
  void setBackgroundColor();
  void setToolColor();
  void setCaptionColor();
  void setSelectColor();
  void setDefaxisColor();
  void setDefaxisColor1();
  void setOrthaxisColor();
  void setOrthaxisColor1();
  void setOrthaxisColor2();
  void setDefaxisLabels(bool on);
  void setOrthaxisLabels(bool on);
  void setvz2dcolor();
  void setOrthAxisRadius(double r);
  void setDefAxisRadius(double r);
  void setOrthAxisLength(double l);
  void setFogColor();
  void setFogEnabled(bool on);
  void updateSlot();

 private:
  // Opens the colour dialog; true with the chosen colour painted on button.
  bool pick(QPushButton* button, const QColor& initial, QColor* chosen);
  Viewer* viewer_;
  bool connected_ = false;
};
