// "Lights Manager" tab: the two lights, the global ambient light and the
// material's specular colour and shininess.
#pragma once

#include <QFrame>
#include <QtGui/qopengl.h>

#include "ui_LightsManager.h"

class QSignalMapper;
class Viewer;

class LightsManager : public QFrame, private Ui::LightsManager {
  Q_OBJECT
 public:
  LightsManager(Viewer* view, QWidget* parent);
  void update();
  void makeButtonsGroups();
  void connectAll();

 signals:
  void changeLight(GLuint light, GLuint parameter, float* values);
  void enableLight(GLuint light);
  void disableLight(GLuint light);

 public slots:
  void init();
  void changeState(int id);
  void selectColor(int id);
  void changePosition(int id);
  void changeShininess(double s);

 private:
  void sendColour(GLuint light, GLuint parameter, const QColor& c, float alpha);
  // The Enable boxes and the lights in the view agree after a reset or a
  // restore: the view is switched to what the box shows.
  void sendSwitches();
  Viewer* view_;
  QSignalMapper* colours_ = nullptr;
  QSignalMapper* switches_ = nullptr;
  QSignalMapper* positions_ = nullptr;
  float pos1_[3] = {0, 0, 1};
  float pos2_[3] = {0, 0, 1};
  bool connected_ = false;
};
