// Local frame of one atom: the frame its multipole populations live in,
// built from the atom and its direction atoms as the refinement builds it,
// with what the view needs to draw its arrows.
#pragma once

#include <armadillo>

#include <QColor>
#include <QString>

#include <QGLViewer/vec.h>

enum AxisType {
  AXIS_XY = 0, AXIS_YZ = 1, AXIS_ZX = 2, AXIS_ZY = 3, AXIS_BXY = 4, AXIS_BYZ = 5, AXIS_BZX = 6, AXIS_3ZX = 7,
  AXIS_MXY = 8, AXIS_MYZ = 9, AXIS_MZX = 10, AXIS_YX = 11, AXIS_XZ = 12, AXIS_MYX = 13, AXIS_MZY = 14, AXIS_MXZ = 15
};

enum AxisMode { AXIS_ORTHOGONAL = 0, AXIS_DEFINITION = 1 };

class AxisSystem {
 public:
  AxisSystem();

  // Builds the frame. `point3` is the third direction atom of the three-atom
  // types ("3ZX", "3BZ", "3ZB"); pass null for the others. The frame follows
  // the type text `axistype` (any case, the refinement's letters and
  // prefixes); `type` is only stored. `ok` is false, with a warning naming
  // `who`, when a direction vanishes or the two directions are parallel.
  void setup(AxisType type, arma::fvec3 origin, arma::fvec3 point1, arma::fvec3 point2, QString axistype,
             QString firstaxis, QString secondaxis, QColor* orthColors, QColor* defColors, float defradius,
             float orthradius, float orthlength, const arma::fvec3* point3 = nullptr,
             const QString& who = QString());

  void draw(float offset, AxisMode mode) const;

  void setOrthlength(float length);
  void setArrowLengths(float length) { setOrthlength(length); }
  void setOrthradius(float r) { orthradius = r; }
  void setDefradius(float r) { defradius = r; }
  float getOrthlength() const { return orthlength; }
  float getOrthradius() const { return orthradius; }
  float getDefradius() const { return defradius; }

  qglviewer::Vec getOrigin() const { return origin; }
  qglviewer::Vec getDef1() const { return def1; }
  qglviewer::Vec getDef2() const { return def2; }
  qglviewer::Vec getDir1() const { return dir1; }
  qglviewer::Vec getDir2() const { return dir2; }
  qglviewer::Vec getDirX() const { return dirX; }
  qglviewer::Vec getDirY() const { return dirY; }
  qglviewer::Vec getDirZ() const { return dirZ; }
  void setOrigin(qglviewer::Vec v) { origin = v; }
  void setDef1(qglviewer::Vec v) { def1 = v; }
  void setDef2(qglviewer::Vec v) { def2 = v; }
  void setDir1(qglviewer::Vec v) { dir1 = v; }
  void setDir2(qglviewer::Vec v) { dir2 = v; }
  void setDirX(qglviewer::Vec v) { dirX = v; }
  void setDirY(qglviewer::Vec v) { dirY = v; }
  void setDirZ(qglviewer::Vec v) { dirZ = v; }
  void setOffset(qglviewer::Vec v) { dirPerp = v; }
  qglviewer::Vec getDirPerp(float length) const { return dirPerp * length; }

  AxisType getType() const { return type; }
  void setType(AxisType t) { type = t; }
  bool isOk() const { return ok; }
  QString getAxistype() const { return axistype; }
  QString getFirstaxis() const { return firstaxis; }
  QString getSecondaxis() const { return secondaxis; }
  void setDefColor(int i, QColor c) { defColor[i] = c; }
  QColor getDefColor(int i) const { return defColor[i]; }
  void setOrthColor(int i, QColor c) { orthColor[i] = c; }
  QColor getOrthColor(int i) const { return orthColor[i]; }

 private:
  QString axistype{"XY"};
  QString firstaxis;
  QString secondaxis;
  AxisType type = AXIS_XY;
  qglviewer::Vec dirPerp, def1, def2, dir1, dir2, origin, dirX, dirY, dirZ;
  QColor defColor[2] = {Qt::white, Qt::white};
  QColor orthColor[3] = {Qt::white, Qt::white, Qt::white};
  float orthlength = 1.0f;
  float defradius = 0.02f;
  float orthradius = 0.03f;
  bool ok = false;
};

// The local X, Y, Z unit vectors of a frame type (as the refinement reads it)
// from unit vectors towards the direction atoms; u3 is used by the
// three-atom types only. False when the type is unknown or the frame is
// degenerate (a vanishing direction, parallel directions).
bool buildLocalFrame(const QString& axistype, const arma::dvec3& u1, const arma::dvec3& u2, const arma::dvec3& u3,
                     arma::dvec3& x, arma::dvec3& y, arma::dvec3& z);
