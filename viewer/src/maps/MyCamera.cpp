/*
 * Computes both clip planes from the eye's distance to the centre: distance 3, coefficient 5 give
 * near 0.05, not -2.
 */
#include "maps/MyCamera.h"

qreal MyCamera::zNear() const {
  const float z = static_cast<float>(distanceToSceneCenter()) - static_cast<float>(zClippingCoefficient());
  // Never at or behind the eye.
  if (static_cast<double>(z) < 0.05) return 0.05;
  return z;
}

qreal MyCamera::zFar() const {
  return static_cast<float>(distanceToSceneCenter()) + static_cast<float>(sceneRadius());
}
