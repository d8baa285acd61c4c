/*
 * Builds an atom's two concentric walls as rings of points, numbers the quads between neighbouring
 * rings, and computes the normal of a face loop. The builder appends rings to the caller's lists
 * and the face pass reads them by ring and column, so both need the same lat and lon. A corner
 * that must not carry a face needs present set to zero before the face pass.
 */
#include "vrml/VrmlSphere.h"

#include <cmath>

namespace {
constexpr double kPi = 3.1415926536;
constexpr double kTwoPi = 6.2831853072;
}  // namespace

long long vrmlBuildSphere(const VrmlSphereSpec& s, int lat, int lon, VrmlRings& outer, VrmlRings& inner) {
  // No latitude would put every point at 0/0.
  if (lat < 1 || lon < 1) return 0;
  arma::fvec3 b0 = s.e0, b1 = s.e1, b2 = s.e2;
  if (s.turnPoles) {
    const float a = float(double(s.poleAngle) * kPi / 180.0);
    // At 0 degrees b2 is e2; at 90 it reaches e1 and b1 becomes -e2, so the basis stays
    // right-handed for orthonormal e0, e1, e2.
    b2 = std::cos(a) * s.e2 + std::sin(a) * s.e1;
    b1 = arma::cross(b2, s.e0);
  }
  long long count = 0;
  const float R = s.radius;
  for (int r = 0; r <= lat; ++r) {
    const float theta = float(double(r) / double(lat) * kPi);
    QList<dPoint3D> ro, ri;
    for (int j = 0; j <= lon; ++j) {
      const float phi = float(double(j) / double(lon) * kTwoPi);
      arma::fvec3 o = R * std::sin(theta) * std::cos(phi) * b0 + R * std::sin(theta) * std::sin(phi) * b1 +
                      R * std::cos(theta) * b2;
      // Reversing the e2 and e0 parts while keeping e1 is a half turn about e1.
      if (s.turnPoles && arma::dot(o, s.e1) < 0.0f)
        o = o - 2.0f * arma::dot(o, s.e2) * s.e2 - 2.0f * arma::dot(o, s.e0) * s.e0;
      dPoint3D p;
      p.ring = r;
      p.column = j;
      p.index = r * (lon + 1) + j;
      p.pos = s.centre + o;
      ro << p;
      p.pos = s.centre + s.innerFactor * o;
      ri << p;
    }
    outer << ro;
    inner << ri;
    count += lon + 1;
  }
  return count;
}

int vrmlMakeFaces(VrmlRings& rings, int lat, int lon, float maxEdge) {
  if (lat <= 0 || lon < 0 || rings.size() < lat + 1) return 0;
  int f = 0;
  for (int r = 0; r < lat; ++r) {
    QList<dPoint3D>& up = rings[r];
    QList<dPoint3D>& down = rings[r + 1];
    for (int j = 0; j <= lon; ++j) {
      // Column lon already repeats column 0, so the wrap adds a quad of no width: a full mesh
      // without an edge limit has lat * (lon + 1) faces, 10 for lat 2 and lon 4.
      const int k = j < lon ? j + 1 : 0;
      dPoint3D& a = up[j];
      dPoint3D& b = down[j];
      dPoint3D& c = down[k];
      dPoint3D& d = up[k];
      if (!(a.present && b.present && c.present && d.present)) continue;
      if (maxEdge > 0.0f && !(arma::norm(a.pos - b.pos) < maxEdge && arma::norm(a.pos - d.pos) < maxEdge &&
                              arma::norm(b.pos - c.pos) < maxEdge))
        continue;
      a.faces << f;
      b.faces << f;
      c.faces << f;
      d.faces << f;
      ++f;
    }
  }
  return f;
}

arma::fvec3 vrmlFaceNormal(const std::vector<const dPoint3D*>& loop, const arma::fvec3& centre, bool inward) {
  arma::vec3 n(arma::fill::zeros), mid(arma::fill::zeros);
  const std::size_t m = loop.size();
  double extent = 0.0;
  for (std::size_t i = 0; i < m; ++i) {
    const arma::vec3 p = arma::conv_to<arma::vec>::from(loop[i]->pos - centre);
    const arma::vec3 q = arma::conv_to<arma::vec>::from(loop[(i + 1) % m]->pos - centre);
    n(0) += (p(1) - q(1)) * (p(2) + q(2));
    n(1) += (p(2) - q(2)) * (p(0) + q(0));
    n(2) += (p(0) - q(0)) * (p(1) + q(1));
    mid += p;
    extent = std::max(extent, arma::norm(p - q));
  }
  const double len = arma::norm(n);
  // Twice the area against the square of the longest edge: a sliver from
  // rounding (the seam, a pole) has no direction of its own.
  if (len > 1e-6 * extent * extent && len > 0.0) return arma::conv_to<arma::fvec>::from(n / len);
  // Measured from the centre, the corner sum points outwards; an empty loop gives the zero vector.
  const double l = arma::norm(mid);
  if (l == 0.0) return arma::fvec3(arma::fill::zeros);
  return arma::conv_to<arma::fvec>::from((inward ? -mid : mid) / l);
}
