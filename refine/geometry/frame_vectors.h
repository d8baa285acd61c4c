// Cartesian directions expressed in fractional components, as hydrogen and
// virtual-atom placement builds them: bond vectors to the bonded copy of a
// neighbour, unit vectors in the cell metric, vector products carried back
// to direct components, and triple products as Cartesian volumes.
#pragma once

#include <cmath>

#include "geometry/connectivity.h"
#include "geometry/geom_state.h"
#include "state/zerna_state.h"

namespace zerna {

class FracVectors {
 public:
  explicit FracVectors(ZernaState& st) : st_(st), gm_(geom_model(st)) {}

  // From atom x to the copy of entry e that the table bonds.
  Vec3 bond(int x, int e) const {
    const Connectivity& c = st_.bondsmol.molec;
    const Vec3 y = zgeom::image(gm_, c.equiv[static_cast<size_t>(e - 1)], c.ibcent[static_cast<size_t>(e - 1)]);
    const Vec3& p = st_.params.ATOME[static_cast<size_t>(x - 1)].XYZ;
    return {y[0] - p[0], y[1] - p[1], y[2] - p[2]};
  }
  float length(const Vec3& v) const { return zgeom::normeg(gm_.G, v); }
  // v scaled to 1 A.
  Vec3 unit(const Vec3& v) const {
    const float l = std::sqrt(std::max(zgeom::quad_g(gm_.G, v), 1.0e-15f));
    return {v[0] / l, v[1] / l, v[2] / l};
  }
  // Direction of u x v (direct components), 1 A long.
  Vec3 cross(const Vec3& u, const Vec3& v) const {
    const Vec3 r = zgeom::crosuv(u, v);  // reciprocal components
    const Mat3& Gs = st_.cellmodule.GRECIP;
    Vec3 d{};
    for (int i = 0; i < 3; ++i) d[i] = Gs[i][0] * r[0] + Gs[i][1] * r[1] + Gs[i][2] * r[2];
    return unit(d);
  }
  // a . (b x c) in A^3.
  float triple(const Vec3& a, const Vec3& b, const Vec3& c) const {
    const Vec3 bc = zgeom::crosuv(b, c);
    return (a[0] * bc[0] + a[1] * bc[1] + a[2] * bc[2]) * st_.cellmodule.VOLUME;
  }
  static Vec3 comb(float p, const Vec3& a, float q, const Vec3& b) {
    return {p * a[0] + q * b[0], p * a[1] + q * b[1], p * a[2] + q * b[2]};
  }
  static Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

 private:
  ZernaState& st_;
  zgeom::GeomModel gm_;
};

}  // namespace zerna
