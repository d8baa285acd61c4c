// A box given by its eight corners (rows of an 8 x 3 matrix), drawn as
// twelve edges in one colour and line width.
#pragma once

#include <armadillo>

#include <QColor>

class armabox {
 public:
  armabox() : edges(8, 3, arma::fill::zeros) {}
  void setedges(const arma::fmat& corners) { edges = corners; }
  const arma::fmat& getedges() const { return edges; }
  void setColor(QColor c) { color = c; }
  QColor getColor() const { return color; }
  void setWidth(float w) { width = w; }
  float getWidth() const { return width; }

 protected:
  arma::fmat edges;
  QColor color = Qt::white;
  float width = 1.5f;
};

// The unit-cell box: one more colour per cell axis.
class unitCellbox : public armabox {
 public:
  QColor axisColor[3] = {Qt::red, Qt::yellow, Qt::green};
};
