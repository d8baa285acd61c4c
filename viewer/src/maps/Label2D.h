// A text placed on a 2D picture: the labels of a contour map and the
// captions of the move tool's measures.
#pragma once

#include <armadillo>

#include <QString>

struct LABEL2D {
  arma::fvec3 pos{0.0f, 0.0f, 0.0f};  // fractions of the drawing; z the distance from the plane
  QString text;
  bool isCP = false;  // drawn with the critical-point font and colour
};
