// Measurement markers: where the label goes and how the marker is drawn.
// All arithmetic is single precision, as the view's coordinates are.
#include "molecule/GeometricObject.h"

#include <algorithm>

#include <QDebug>
#include <QGLViewer/qglviewer.h>

#include "commons/UsefullFunctions.h"
#include "molecule/Atom.h"

namespace {

// Number of points a marker kind needs. Both constructors use it as a minimum and copy exactly
// that many, ignoring extra entries; a value outside the enumeration gives 0, hence a marker
// without points.
int pointsOf(CaptionType type) {
  switch (type) {
    case Distance:
    case RigidBond: return 2;
    case Angle:
    case HydrogenBond: return 3;
    case TorsionAngle: return 4;
  }
  return 0;
}

arma::fvec3 mid(const arma::fvec3& a, const arma::fvec3& b) { return (a + b) / 2.0f; }

// A partial disk of the marker arcs, in the rotated frame at the origin.
void arc(float sweep) {
  // The ring runs from radius 0.4 to 0.5. GLU measures the angle in degrees from the +y axis
  // towards +x, which is why the callers put the starting arm on y.
  GLUquadric* q = gluNewQuadric();
  gluPartialDisk(q, 0.4, 0.5, 16, 10, 0.0, static_cast<double>(sweep));
  gluDeleteQuadric(q);
}

// The axes need not have unit length, but they must be mutually perpendicular and right-handed, so
// callers build them from cross products in a fixed order.
qglviewer::Quaternion basis(const arma::fvec3& x, const arma::fvec3& y, const arma::fvec3& z) {
  qglviewer::Quaternion r;
  r.setFromRotatedBasis(arma2vec(x), arma2vec(y), arma2vec(z));
  return r;
}

}  // namespace

GeometricObject::GeometricObject(const QList<Atom*>& atoms, CaptionType type, float value, QColor color,
                                 float offset, int id1, int id2, int id3, int id4) {
  // Runs before the size test, so a marker with too few points still has its ids and colour; its
  // draw methods then return without drawing.
  setup(type, value, color, offset, id1, id2, id3, id4);
  const int n = pointsOf(type);
  if (n == 0 || atoms.size() < n) return;
  for (int i = 0; i < n; ++i) points.append(atoms[i]->getCoords());
  derive(true);
}

GeometricObject::GeometricObject(const QList<arma::fvec3>& pts, CaptionType type, float value, QColor color,
                                 float offset, int id1, int id2, int id3, int id4) {
  setup(type, value, color, offset, id1, id2, id3, id4);
  qDebug() << " new GO Id = " << ids[0] << ids[1] << ids[2] << ids[3];
  // Hydrogen bonds come only from atoms.
  const int n = type == HydrogenBond ? 0 : pointsOf(type);
  if (n == 0 || pts.size() < n) return;
  for (int i = 0; i < n; ++i) points.append(pts[i]);
  derive(false);
}

void GeometricObject::setup(CaptionType t, float v, QColor c, float off, int id1, int id2, int id3, int id4) {
  ids = {id1, id2, id3, id4};
  // Sorting makes the comparison independent of picking order: 5, 2, 9, 0 and 9, 2, 5, 0 both
  // become 0, 2, 5, 9. The ids therefore no longer match the order of points.
  std::sort(ids.begin(), ids.end());
  type = t;
  value = v;
  color = c;
  offset = off;
}

// Fills the label position, units and decimals from type and points, and the vectors and arc
// points that the draw methods read later. It needs setup and the points first; the measured value
// is taken as given, not recomputed.
void GeometricObject::derive(bool fromAtoms) {
  switch (type) {
    case Distance:
    case RigidBond:
      ndec = type == Distance ? 3 : 5;
      units = type == Distance ? " A" : QString::fromUtf8(" A\u00b2");
      valuepos = mid(points[0], points[1]);
      break;
    case Angle:
      ndec = 2;
      units = QString::fromUtf8(" \u00b0");
      vec1 = points[0] - points[1];
      vec2 = points[2] - points[1];
      // Label between the two points 1 A from the vertex along the arms.
      valuepos = mid(points[1] + vec1 / arma::norm(vec1), points[1] + vec2 / arma::norm(vec2));
      break;
    case TorsionAngle: {
      ndec = 2;
      units = QString::fromUtf8(" \u00b0");
      vec1 = points[0] - points[1];
      vec2 = points[2] - points[1];
      vec3 = points[3] - points[2];
      const arma::fvec3 m = mid(points[1], points[2]);
      const arma::fvec3 na = normalizedfvec3(crossprod(vec1, vec2));
      // The double cross product keeps the part of vec1 perpendicular to the central bond, so this
      // arm points to the side of points[0]; arcPoint2 does the same for points[3]. With points
      // (1,0,0), (0,0,0), (0,0,2), (0,1,2) the arms end at (0.8,0,1) and (0,0.8,1), and the label
      // sits at (0.4,0.4,1).
      arcPoint1 = m + 0.8f * normalizedfvec3(crossprod(vec2, na));
      const arma::fvec3 nb = normalizedfvec3(crossprod(vec3, vec2));
      arcPoint2 = m + 0.8f * normalizedfvec3(crossprod(vec2, nb));
      valuepos = mid(arcPoint1, arcPoint2);
      break;
    }
    case HydrogenBond:
      if (!fromAtoms) return;
      ndec = 2;
      units = QString::fromUtf8("\u00b0");
      vec1 = points[0] - points[1];
      vec2 = points[2] - points[1];
      // One third of a unit along each arm keeps this label nearer the vertex than that of a plain
      // angle.
      valuepos = mid(points[1] + vec1 / (3.0f * arma::norm(vec1)), points[1] + vec2 / (3.0f * arma::norm(vec2)));
      break;
  }
}

// The colour is set here only, so a draw method called directly uses the current OpenGL colour.
// For a hydrogen bond the dashed line joins just the first two points.
void GeometricObject::draw() {
  glColor3f(color.redF(), color.greenF(), color.blueF());
  switch (type) {
    case Distance: drawdistance(); break;
    case Angle: drawangle(); break;
    case TorsionAngle: drawtorsionangle(); break;
    case RigidBond: drawrigidbond(); break;
    case HydrogenBond:
      drawangle();
      drawdistance();
      break;
  }
}

void GeometricObject::drawdistance() {
  if (points.size() < 2) return;
  glEnable(GL_LINE_STIPPLE);
  glLineStipple(1, 0xF00F);
  glBegin(GL_LINES);
  glVertex3f(points[0](0), points[0](1), points[0](2));
  glVertex3f(points[1](0), points[1](1), points[1](2));
  glEnd();
  glDisable(GL_LINE_STIPPLE);
}

void GeometricObject::drawrigidbond() {
  if (points.size() < 2) return;
  glEnable(GL_LINE_STIPPLE);
  // A different dash pattern from drawdistance tells the two kinds of line apart.
  glLineStipple(1, 0xF0F0);
  glBegin(GL_LINES);
  glVertex3f(points[0](0), points[0](1), points[0](2));
  glVertex3f(points[1](0), points[1](1), points[1](2));
  glEnd();
  glDisable(GL_LINE_STIPPLE);
}

void GeometricObject::drawangle() {
  if (points.size() < 3) return;
  const arma::fvec3 n = crossprod(vec2, vec1);
  // This is the part of vec2 perpendicular to vec1, up to scale. With vec1 on y and w on x, the
  // arc starts at the first arm and turns towards the second.
  const arma::fvec3 w = crossprod(vec1, n);
  const qglviewer::Quaternion r = basis(w, vec1, n);
  // The disk is flat and must be visible from both sides. Culling is switched on again at the end,
  // whatever its state was before.
  glDisable(GL_CULL_FACE);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
  glPushMatrix();
  // OpenGL applies the last matrix first: the disk is rotated at the origin and then moved to the
  // vertex. Swapping the two calls would swing it away from the vertex.
  glTranslatef(points[1](0), points[1](1), points[1](2));
  glMultMatrixd(r.matrix());
  arc(value);
  glPopMatrix();
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
  glEnable(GL_CULL_FACE);
}

void GeometricObject::drawtorsionangle() {
  if (points.size() < 4) return;
  const arma::fvec3 m = mid(points[1], points[2]);
  const arma::fvec3 a = arcPoint1 - m, b = arcPoint2 - m;
  const arma::fvec3 n = crossprod(a, b);
  // The y axis is the arm to arcPoint2 and x leans towards arcPoint1, so a positive sweep starts
  // at the second arm and turns to the first.
  const qglviewer::Quaternion r = basis(crossprod(b, n), b, n);
  glDisable(GL_CULL_FACE);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
  // The two arms use view coordinates, so they are drawn before the matrix is changed for the arc.
  glBegin(GL_LINES);
  glVertex3f(m(0), m(1), m(2));
  glVertex3f(arcPoint1(0), arcPoint1(1), arcPoint1(2));
  glVertex3f(m(0), m(1), m(2));
  glVertex3f(arcPoint2(0), arcPoint2(1), arcPoint2(2));
  glEnd();
  glPushMatrix();
  glTranslatef(m(0), m(1), m(2));
  glMultMatrixd(r.matrix());
  arc(value);
  glPopMatrix();
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
  glEnable(GL_CULL_FACE);
}
