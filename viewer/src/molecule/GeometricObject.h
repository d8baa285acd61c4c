// One measurement marker of the 3D view (distance, angle, torsion, rigid
// bond, hydrogen bond): its points, value, label place and its drawing.
#pragma once

#include <armadillo>

#include <QColor>
#include <QList>
#include <QString>

class Atom;

// Values are stored in the view's files and lists: keep them.
enum CaptionType : int { Distance = 0, Angle = 1, TorsionAngle = 2, RigidBond = 3, HydrogenBond = 4 };

class GeometricObject {
 public:
  GeometricObject(const QList<Atom*>& atoms, CaptionType type, float value, QColor color, float offset, int id1,
                  int id2, int id3, int id4);
  GeometricObject(const QList<arma::fvec3>& points, CaptionType type, float value, QColor color, float offset,
                  int id1, int id2, int id3, int id4);
  ~GeometricObject() = default;

  // Two measurements on the same atoms are the same, whatever their kind:
  // the view uses this to switch one off when asked twice.
  bool operator==(const GeometricObject& other) const { return ids == other.ids; }

  QList<int> getId() const { return ids; }
  CaptionType getType() const { return type; }
  float getValue() const { return value; }
  arma::fvec3 getValuepos() const { return valuepos; }
  int getNdec() const { return ndec; }
  QString getUnits() const { return units; }
  QColor getColor() const { return color; }
  void setColor(QColor c) { color = c; }
  QList<arma::fvec3> getPoints() const { return points; }
  arma::fvec3 getArcPoint1() const { return arcPoint1; }
  arma::fvec3 getArcPoint2() const { return arcPoint2; }
  // The label text as the view writes it: fixed notation, then the units.
  QString label() const { return QString::number(static_cast<double>(value), 'f', ndec) + units; }

  void draw();
  void drawdistance();
  void drawangle();
  void drawtorsionangle();
  void drawrigidbond();

 private:
  void setup(CaptionType type, float value, QColor color, float offset, int id1, int id2, int id3, int id4);
  void derive(bool fromAtoms);

  QList<arma::fvec3> points;
  QList<int> ids;
  arma::fvec3 valuepos{arma::fill::zeros};
  arma::fvec3 vec1{arma::fill::zeros};
  arma::fvec3 vec2{arma::fill::zeros};
  arma::fvec3 vec3{arma::fill::zeros};
  CaptionType type = Distance;
  float value = 0.0f;
  float offset = 0.0f;  // the view's item offset, kept for it
  QColor color;
  int ndec = 0;
  QString units;
  arma::fvec3 arcPoint1{arma::fill::zeros};
  arma::fvec3 arcPoint2{arma::fill::zeros};
};
