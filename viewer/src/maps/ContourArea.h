// The drawing area of one tab of the contour plotter: a plane grid read
// from a 2D grid file (contoured with its atoms, bonds, critical points and
// labels), a 1D profile drawn as a curve, or a coloured slice picture.
#pragma once

#include <armadillo>

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QLine>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

#include "maps/Label2D.h"

struct ATOM2D {
  arma::fvec3 pos{0.0f, 0.0f, 0.0f};  // x, y fractions of dimX, dimY; z distance from the plane
  QString name;
  QString species;
  float radius = 0.0f;
  QColor color;
  QList<arma::fvec3> bondEnds;  // pixels of the drawing; z half the difference of the two z
};

// One cell of the grid: nodes (ix,iy), (ix,iy+1), (ix+1,iy), (ix+1,iy+1);
// corners hold (vertical, horizontal) pixels of the area's size at reading.
struct GRILLE {
  QPointF corners[4];
  float values[4] = {0, 0, 0, 0};
  float lo = 0, hi = 0;  // smallest and largest corner value
};

class ContourArea : public QWidget {
  Q_OBJECT

 public:
  explicit ContourArea(QWidget* parent = nullptr);

  bool readGrid(QString fileName);
  void makeBonds(float height, float width);
  QStringList getLabels() const;
  void setColorimage(QImage image);
  void reset();
  // Exports the picture at scale times the area's size; false when nothing
  // was written (no name chosen, or the file could not be saved).
  bool saveImage(float scale);

  void drawImage(float scale, float height, float width, QPainter* p, bool exporting);
  void drawCurve(float height, float width, QPainter* p);
  void drawBorder(float height, float width, QPainter* p);
  void drawColorImage(float height, float width, QPainter* p);
  void traceSquare(float ratio, QPainter* p, double level, const GRILLE& cell);

  // The levels drawn by the next drawing, per sign (positive ascending,
  // negative descending), as drawImage builds them.
  void levels(QList<float>* positive, QList<float>* negative, bool* zero) const;
  // The segments of one level over all cells (the zero level skips cells
  // with a corner exactly 0), as drawImage draws them.
  std::vector<QLine> contourSegments(float ratio, double level) const;

  // Grid data.
  QString comment;
  QImage colorimage;
  int natoms = 0;
  float dimX = 0, dimY = 0;
  float aspectratio = 1.0f;
  double contourMin = 0, contourMax = 0;
  double gridMin = 0, gridMax = 0;
  QList<ATOM2D> atoms;
  QList<ATOM2D> cps;
  QList<GRILLE> cells;
  QList<float> curve;
  QList<LABEL2D> labels;
  double labelOffsetX = 10, labelOffsetY = 10;
  int cont_nx = 0, cont_ny = 0;

  // Display settings, written by the tab.
  bool showColorimage = false;
  bool is1d = false;
  bool showAtoms = true;
  bool logContours = false;
  bool showBonds = true;
  bool showCPs = true;
  bool showCPLabels = true;
  bool showAtomLabels = true;
  bool useSpeciesColors = false;
  bool showAboveBelow = false;
  float dplane = 1.0f;
  int cpStyle = 0;
  int selectedLabel = 0;
  int markerRadius = 5;
  int bondWidth = 2;
  float contourStep = 0.05f;
  float contourStep2 = 0.05f;
  bool posDashed = false, negDashed = false, zeroDashed = true;
  QColor posColor = Qt::blue;
  QColor negColor = Qt::red;
  QColor zeroColor = Qt::yellow;
  QColor bondAxisColor = Qt::black;
  QColor atomColor = Qt::black;
  QColor atomLabelsColor;
  QColor cpLabelsColor;
  QColor cpColor;
  QFont atomFont;
  QFont cpFont;
  QString gridDir;
  float levelMultiplier = 1.0f, levelBase = 10.0f;
  int expMin = -3, expMax = 2, maxContours = 17;
  QList<float> increments;
  // Skips cells whose value range misses the level (same picture, faster).
  bool skipCells = true;

 signals:
  void set1d(bool);

 public slots:
  void changeSelectedLabel(int i);
  void changeCPstyle(int s);
  void moveLabelUp();
  void moveLabelDown();
  void moveLabelLeft();
  void moveLabelRight();
  void changeDplane(double d);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void moveLabel(float dx, float dy);
  // The advanced series' entries (at most kLevelTable).
  std::vector<float> advancedEntries() const;
  void tracePass(float ratio, QPainter* p, double level);

  QPainter painter;
  QPen pen;
  QBrush brush;
  std::vector<QLine> segments_;
};
