// Vector arithmetic of the geometric constraints on fractional coordinates
// with the cell's metric: lengths, dot products, angles and the atom
// records the constructions read and write. Double precision inside; the
// model keeps its single-precision coordinates.
#pragma once

#include <array>
#include <cmath>
#include <string>

#include "model/line_tools.h"
#include "state/zerna_state.h"

namespace zerna {
namespace consgeom {

using V3 = std::array<double, 3>;

inline V3 operator+(const V3& a, const V3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline V3 operator-(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline V3 operator*(double s, const V3& a) { return {s * a[0], s * a[1], s * a[2]}; }

// u^T M v for a 3 x 3 single-precision matrix [row][column].
inline double quad(const Mat3f& m, const V3& u, const V3& v) {
  double s = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s += u[static_cast<size_t>(i)] * m[static_cast<size_t>(i)][static_cast<size_t>(j)] * v[static_cast<size_t>(j)];
  return s;
}
inline V3 mul(const Mat3f& m, const V3& v) {
  V3 r{};
  for (size_t i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  return r;
}
// Plain component-wise vector product.
inline V3 cross(const V3& u, const V3& v) {
  return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}
inline double plain_dot(const V3& u, const V3& v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

// The cell of the current model.
struct Metric {
  const Mat3f& g;   // direct
  const Mat3f& gs;  // reciprocal
  explicit Metric(const ZernaState& st) : g(st.cellmodule.GDIRECT), gs(st.cellmodule.GRECIP) {}
  double dot(const V3& u, const V3& v) const { return quad(g, u, v); }
  double len(const V3& u) const { return std::sqrt(std::max(quad(g, u, u), 0.0)); }
  // Angle between two vectors (degrees); 90 for a null vector.
  double angle(const V3& u, const V3& v) const {
    const double uu = std::max(dot(u, u), 1e-18), vv = std::max(dot(v, v), 1e-18);
    const double c = std::max(-1.0, std::min(1.0, dot(u, v) / std::sqrt(uu * vv)));
    return std::acos(c) * 57.29577951308232;
  }
};

// Coordinates of atom a (1-based; dummies after the atoms).
inline V3 pos(const ZernaState& st, int a) {
  const Params& p = st.params;
  if (a > p.NATOM) {
    const auto& d = p.DUMXYZ[static_cast<size_t>(a - p.NATOM - 1)];
    return {d[0], d[1], d[2]};
  }
  const auto& x = p.ATOME[static_cast<size_t>(a - 1)].XYZ;
  return {x[0], x[1], x[2]};
}
inline void set_pos(ZernaState& st, int a, const V3& v) {
  auto& x = st.params.ATOME[static_cast<size_t>(a - 1)].XYZ;
  for (size_t k = 0; k < 3; ++k) x[k] = static_cast<float>(v[k]);
}
inline const AtomRec& rec(const ZernaState& st, int a) { return st.params.ATOME[static_cast<size_t>(a - 1)]; }
// Chemical type blank-padded to four characters, as the type tests compare it.
inline std::string chem4(const ZernaState& st, int a) { return ptext::pad(rec(st, a).CHEM, 4); }
inline std::string name5(const ZernaState& st, int a) { return ptext::pad(rec(st, a).NAME, 5); }

// Distance (A) and angle a-b-c at b (degrees) of stored positions.
inline double dist(const ZernaState& st, int a, int b) { return Metric(st).len(pos(st, b) - pos(st, a)); }
inline double angle(const ZernaState& st, int a, int b, int c) {
  const V3 pb = pos(st, b);
  return Metric(st).angle(pos(st, a) - pb, pos(st, c) - pb);
}

}  // namespace consgeom
}  // namespace zerna
