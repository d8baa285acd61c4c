// The view's camera: the near plane stays a fixed depth in front of the
// scene centre (moved with Shift and the wheel), the far plane one scene
// radius behind it.
#pragma once

#include <QGLViewer/camera.h>

class MyCamera : public qglviewer::Camera {
 public:
  MyCamera() = default;
  ~MyCamera() override = default;
  // The z-clipping coefficient holds the near plane's distance in front of
  // the scene centre, in scene units.
  qreal zNear() const override;
  qreal zFar() const override;
};
