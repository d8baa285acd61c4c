// Local frames built as the refinement builds them (so that the populations
// the viewer shows are in the frame they were refined in), and their arrows.
#include "molecule/AxisSystem.h"

#include <cmath>

#include <QDebug>
#include <QGLViewer/qglviewer.h>

namespace {

// Maps a letter or digit to axis number 1 to 3. Anything else, the padding space included, gives
// 0, which later matches no cyclic or anticyclic pair.
int axisLetter(QChar c) {
  switch (c.toUpper().toLatin1()) {
    case 'X': case '1': return 1;
    case 'Y': case '2': return 2;
    case 'Z': case '3': return 3;
    default: return 0;
  }
}

// Unit vector, or false when it has no direction.
bool unit(arma::dvec3& v) {
  const double n = arma::norm(v);
  // Written as a negated comparison so that a NaN length is refused too. On refusal the vector is
  // left unscaled.
  if (!(n > 1e-8) || !std::isfinite(n)) return false;
  v /= n;
  return true;
}

qglviewer::Vec toVec(const arma::dvec3& v) { return qglviewer::Vec(v(0), v(1), v(2)); }

}  // namespace

bool buildLocalFrame(const QString& axistype, const arma::dvec3& u1in, const arma::dvec3& u2in,
                     const arma::dvec3& u3in, arma::dvec3& x, arma::dvec3& y, arma::dvec3& z) {
  // The type is right-adjusted in three characters: "XY" reads " XY".
  QString t = axistype.trimmed().left(3);
  while (t.size() < 3) t.prepend(' ');
  // Letters are compared in upper case and the prefix in lower case, so "bzx" and "BZX" build the
  // same frame.
  const QString ut = t.toUpper();
  const QChar c0 = t[0].toLower();
  const bool three = ut == "3ZX" || ut == "3BZ" || ut == "3ZB";
  const bool bisector = c0 == 'b' || c0 == 'm' || c0 == 'n';
  const bool inverted = c0 == 'i' || c0 == '-' || c0 == 'n';
  // The three axis numbers add up to 6, so the two named axes give the third: "ZX" has k1 = 3 and
  // k2 = 1, hence k3 = 2, the Y axis.
  const int k1 = axisLetter(t[1]), k2 = axisLetter(t[2]), k3 = 6 - k1 - k2;
  const bool cyclic = (k1 == 1 && k2 == 2) || (k1 == 2 && k2 == 3) || (k1 == 3 && k2 == 1);
  const bool anticyclic = (k1 == 2 && k2 == 1) || (k1 == 3 && k2 == 2) || (k1 == 1 && k2 == 3);
  if (!three && !cyclic && !anticyclic) return false;

  arma::dvec3 u1 = u1in, u2 = u2in, u3 = u3in;
  // Unit lengths matter beyond this check: the bisector branch gets perpendicular axes only
  // because (u1 + u2).(u2 - u1) = |u2|^2 - |u1|^2 = 0.
  if (!unit(u1) || !unit(u2)) return false;
  if (three && !unit(u3)) return false;
  arma::dvec3 A, B, C;
  if (ut == "3ZX") {
    // Z runs along the sum of the three directions, Y is normal to Z and the first one, and X
    // closes a right-handed frame.
    C = u1 + u2 + u3;
    B = arma::cross(C, u1);
    A = arma::cross(B, C);
    x = A, y = B, z = C;
  } else if (ut == "3BZ") {
    A = u2 - u1;
    // The cross product of two edges is normal to the plane through the tips of the three unit
    // vectors, so Z is that normal and X lies along the first edge.
    C = arma::cross(u2 - u1, u3 - u1);
    B = arma::cross(C, A);
    x = A, y = B, z = C;
  } else if (ut == "3ZB") {
    A = u1;
    C = arma::cross(u1, u2 + u3);
    B = arma::cross(C, u1);
    z = A, x = B, y = C;
  } else {
    if (bisector) {
      // The third axis is A x B whatever the letters, as in the refinement.
      A = u1 + u2;
      B = u2 - u1;
      C = arma::cross(A, B);
    } else {
      A = u1;
      arma::dvec3 n = arma::cross(u1, u2);
      if (!unit(n)) return false;
      B = arma::cross(n, u1);
      // The sign keeps the frame right-handed for either letter order. With u1 = (1,0,0) and u2 in
      // the xy plane with positive y, "XY" gives z = (0,0,1), while "YX" puts u1 on y, (0,1,0) on
      // x and needs z = (0,0,-1).
      C = cyclic ? n : arma::dvec3(-n);
    }
    // The slots are indexed by axis number, so A lands on the first letter's axis, B on the
    // second's and C on the remaining one.
    arma::dvec3* slot[3];
    slot[k1 - 1] = &A;
    slot[k2 - 1] = &B;
    slot[k3 - 1] = &C;
    x = *slot[0], y = *slot[1], z = *slot[2];
    if (inverted) *slot[k3 - 1] = -*slot[k3 - 1];
    x = *slot[0], y = *slot[1], z = *slot[2];
  }
  if (three && inverted) return false;
  if (!unit(x) || !unit(y) || !unit(z)) return false;
  // Aligned directions leave two axes that are not perpendicular.
  if (std::fabs(arma::dot(x, y)) > 1e-3 || std::fabs(arma::dot(y, z)) > 1e-3 || std::fabs(arma::dot(x, z)) > 1e-3)
    return false;
  return true;
}

AxisSystem::AxisSystem() = default;

void AxisSystem::setup(AxisType t, arma::fvec3 o, arma::fvec3 p1, arma::fvec3 p2, QString atype, QString first,
                       QString second, QColor* orthColors, QColor* defColors, float defr, float orthr,
                       float orthlen, const arma::fvec3* p3, const QString& who) {
  axistype = atype;
  firstaxis = first;
  secondaxis = second;
  type = t;
  origin = qglviewer::Vec(o(0), o(1), o(2));
  def1 = qglviewer::Vec(p1(0), p1(1), p1(2));
  def2 = qglviewer::Vec(p2(0), p2(1), p2(2));
  // Cleared first, so a failed build keeps no direction of an earlier frame.
  dir1 = dir2 = dirX = dirY = dirZ = dirPerp = qglviewer::Vec(0, 0, 0);
  for (int i = 0; i < 2; ++i) defColor[i] = defColors[i];
  for (int i = 0; i < 3; ++i) orthColor[i] = orthColors[i];
  defradius = defr;
  orthradius = orthr;
  orthlength = orthlen;

  const arma::dvec3 od = arma::conv_to<arma::dvec>::from(o);
  arma::dvec3 u1 = arma::conv_to<arma::dvec>::from(p1) - od;
  arma::dvec3 u2 = arma::conv_to<arma::dvec>::from(p2) - od;
  arma::dvec3 u3(arma::fill::zeros);
  // Without a third point u3 stays zero, and a three-atom type is then refused for lack of a
  // direction.
  if (p3) u3 = arma::conv_to<arma::dvec>::from(*p3) - od;
  arma::dvec3 x, y, z;
  ok = buildLocalFrame(axistype, u1, u2, u3, x, y, z);
  if (!ok) {
    qWarning() << "Local axes of atom" << who << "cannot be built: its direction atoms"
               << "coincide with it or lie on one line (type" << axistype << ")";
    return;
  }
  arma::dvec3 n = arma::cross(u1, u2);
  // In a three-atom frame the first two directions may be parallel; dirPerp then stays zero and
  // the offset given to draw() moves nothing.
  if (unit(n)) dirPerp = toVec(n);
  arma::dvec3 e1 = u1 / arma::norm(u1), e2 = u2 / arma::norm(u2);
  dir1 = origin + toVec(e1);
  dir2 = origin + toVec(e2);
  dirX = origin + toVec(x);
  dirY = origin + toVec(y);
  dirZ = origin + toVec(z);
}

void AxisSystem::setOrthlength(float length) {
  orthlength = length;
  for (qglviewer::Vec* p : {&dirX, &dirY, &dirZ}) {
    // The tips are absolute points, so the arrow is taken relative to the origin before rescaling:
    // origin (1,0,0), tip (2,0,0) and length 3 give (4,0,0).
    qglviewer::Vec d = *p - origin;
    if (d.norm() > 0) *p = origin + d.unit() * length;
  }
}

void AxisSystem::draw(float offset, AxisMode mode) const {
  qDebug() << " Drawing axis " << static_cast<int>(mode) << " offset = " << offset;
  if (!ok) return;
  const qglviewer::Vec shift = dirPerp * offset;
  if (mode == AXIS_ORTHOGONAL) {
    const qglviewer::Vec tips[3] = {dirX, dirY, dirZ};
    for (int i = 0; i < 3; ++i) {
      glColor3f(orthColor[i].redF(), orthColor[i].greenF(), orthColor[i].blueF());
      QGLViewer::drawArrow(origin + shift, tips[i] + shift, orthradius, 20);
    }
  } else if (mode == AXIS_DEFINITION) {
    // These arrows end at the definition points themselves, so their length is the real distance
    // and orthlength has no effect on them.
    const qglviewer::Vec tips[2] = {def1, def2};
    for (int i = 0; i < 2; ++i) {
      glColor3f(defColor[i].redF(), defColor[i].greenF(), defColor[i].blueF());
      QGLViewer::drawArrow(origin + shift, tips[i] + shift, defradius, 20);
    }
  }
}
