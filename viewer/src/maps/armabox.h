// A box given by its eight corners (rows of an 8 x 3 matrix; corners 0 to 3
// one face, corner i + 4 facing corner i), drawn as twelve edges in one
// colour and line width.
#pragma once

#include <armadillo>

#include <QColor>

class armabox {
 public:
  armabox() : edges(8, 3, arma::fill::zeros) {}
  // Rows 0 to 7 and columns 0 to 2 of the matrix; anything beyond is left.
  void setedges(const arma::fmat& corners) { edges = corners.submat(0, 0, 7, 2); }
  void setedges(const arma::fmat* corners) { setedges(*corners); }
  const arma::fmat& getedges() const { return edges; }
  void setColor(QColor c) { color = c; }
  QColor getColor() const { return color; }
  void setWidth(float w) { width = w; }
  float getWidth() const { return width; }
  // Distance from corner 0 to corner 1 (edge a), 4 (edge b), 3 (edge c) or
  // 6 (the long diagonal) for which = 1, 2, 3, 4; 0 otherwise.
  float getLength(int which) const;
  // The twelve edges into the current GL context; style 1 dashed.
  void draw(int style) const;

 protected:
  arma::fmat edges;
  QColor color = Qt::white;
  float width = 1.5f;
};

// The unit-cell box: one more colour per cell axis.
class unitCellbox : public armabox {
 public:
  QColor axisColor[3] = {Qt::red, Qt::yellow, Qt::green};
  // The three edges from the origin thicker in their axis colours, the
  // other nine in the box colour; each edge once. The argument is unused.
  void draw(int style) const;
};
