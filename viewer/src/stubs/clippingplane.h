// Stand-in until the real clippingplane lands: what the view calls on a
// slice plane.
#pragma once

#include <QString>

#include <QGLViewer/manipulatedFrame.h>

// Holds one slice plane as a movable frame with two ids; its draw switches answer false, so a
// caller that tests them first draws nothing.
class clippingplane {
 public:
  virtual ~clippingplane() = default;
  QString getId() const { return id; }
  QString getMapId() const { return mapId; }
  // The frame lives inside the plane, so the pointer is good only while the plane exists.
  qglviewer::ManipulatedFrame* getFrame() { return &frame; }
  void setascurrent(bool on) { current = on; }
  bool getPlaneDraw() const { return false; }
  bool getMapColorDraw() const { return false; }
  bool getGradientVectorDraw() const { return false; }
  bool getGradientDraw() const { return false; }
  void drawplane() {}
  void drawmapcolor() {}
  void drawgradvector() {}
  void drawgradients() {}
  void reset() {}
  QString id;
  QString mapId;

 private:
  qglviewer::ManipulatedFrame frame;
  bool current = false;
};
