// The view's camera: near plane a fixed depth in front of the scene centre
// (never closer than 0.05), far plane one scene radius behind it.
#include <gtest/gtest.h>

#include "viewer/MyCamera.h"

namespace {

TEST(ViewCamera, ClippingPlanesFollowTheSceneCentre) {
  struct Case {
    double distance, coefficient, radius, nearPlane, farPlane;
  };
  const Case cases[] = {
      {10.0, 2.5, 5.0, 7.5, 15.0},
      {3.0, 5.0, 5.0, 0.05, 8.0},   // behind the eye: held at 0.05
      {12.0, 0.0, 6.0, 12.0, 18.0},  // at the scene centre
      {7.5, 3.75, 7.5, 3.75, 15.0},  // right after a fit: R, R/2, 2R
  };
  for (const Case& c : cases) {
    MyCamera cam;
    cam.setSceneRadius(c.radius);
    cam.setSceneCenter(qglviewer::Vec(1.0, 2.0, 3.0));
    cam.setPosition(qglviewer::Vec(1.0, 2.0, 3.0 + c.distance));
    cam.setViewDirection(qglviewer::Vec(0.0, 0.0, -1.0));
    cam.setZClippingCoefficient(c.coefficient);
    EXPECT_NEAR(cam.zNear(), c.nearPlane, 1e-5) << c.distance << " " << c.coefficient;
    EXPECT_NEAR(cam.zFar(), c.farPlane, 1e-5) << c.distance << " " << c.radius;
  }
}

}  // namespace
