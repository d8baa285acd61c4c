// Where a point of the scene lands in the viewer's image, and what is
// drawn there: the image tests compare the pixels at projected positions.
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>

#include <cmath>

#include "viewer/Viewer.h"

// The pixel the viewer's camera projects p onto.
inline QPoint project(Viewer& v, const arma::fvec3& p) {
  v.camera()->computeModelViewMatrix();
  v.camera()->computeProjectionMatrix();
  const qglviewer::Vec s = v.camera()->projectedCoordinatesOf(qglviewer::Vec(p(0), p(1), p(2)));
  return QPoint(int(std::lround(s.x)), int(std::lround(s.y)));
}

// The brightest pixel of the 3 x 3 around p.
inline QColor brightestAround(const QImage& img, QPoint p) {
  QColor best(Qt::black);
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const QColor c = img.pixelColor(p + QPoint(dx, dy));
      if (c.red() + c.green() + c.blue() > best.red() + best.green() + best.blue()) best = c;
    }
  return best;
}
