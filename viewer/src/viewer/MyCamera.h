// The view's camera: the near plane sits a fixed margin (the z-clipping
// coefficient) in front of the scene centre, the far plane one scene radius
// behind it, so that the wheel can move the near plane through the model.
#pragma once

#include <QGLViewer/camera.h>

class MyCamera : public qglviewer::Camera {
 public:
  MyCamera() = default;
  qreal zNear() const override {
    const qreal z = distanceToSceneCenter() - zClippingCoefficient();
    return z < 0.05 ? 0.05 : z;
  }
  qreal zFar() const override { return distanceToSceneCenter() + sceneRadius(); }
};
