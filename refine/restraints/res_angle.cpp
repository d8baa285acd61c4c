// Angle restraints at the middle of three atoms (ANGLER) and linearity of
// a third atom with the line through two others (LINEAR).
#include <cmath>

#include "Lib/fortran_io.h"
#include "geometry/geom_state.h"
#include "model/atom_lookup.h"
#include "model/atoms.h"
#include "restraints/kind_support.h"
#include "restraints/restraints.h"

namespace zerna {

namespace {

using V3 = std::array<float, 3>;

V3 gmul(const Mat3f& G, const V3& v) {
  V3 r{};
  for (int i = 0; i < 3; ++i) r[static_cast<size_t>(i)] = G[static_cast<size_t>(i)][0] * v[0] + G[static_cast<size_t>(i)][1] * v[1] + G[static_cast<size_t>(i)][2] * v[2];
  return r;
}

V3 minus(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

float beq_any(const ZernaState& st, int a) { return a <= st.params.NATOM ? bequiv(st, a) : 0.0f; }

}  // namespace

void angle_gradient(const ZernaState& st, int a1, int a2, int a3, float d1, float d2, V3& g1, V3& g2, V3& g3) {
  const Mat3f& G = st.cellmodule.GDIRECT;
  const V3 x1 = atom_xyz(st, a1), x2 = atom_xyz(st, a2), x3 = atom_xyz(st, a3);
  const V3 e1 = minus(x1, x2), e3 = minus(x3, x2);
  const V3 ge1 = gmul(G, e1), ge3 = gmul(G, e3);
  d1 = std::max(d1, 1e-9f);
  d2 = std::max(d2, 1e-9f);
  const float c = e1[0] * ge3[0] + e1[1] * ge3[1] + e1[2] * ge3[2];
  const float k = std::sqrt(std::max(d1 * d1 * d2 * d2 - c * c, 1e-10f));
  for (size_t i = 0; i < 3; ++i) {
    g1[i] = kDegPerRad * ((c / (d1 * d1)) * ge1[i] - ge3[i]) / k;
    g3[i] = kDegPerRad * ((c / (d2 * d2)) * ge3[i] - ge1[i]) / k;
    g2[i] = -(g1[i] + g3[i]);
  }
}

void res_ang(ZernaState& st, float t0, float sigma, int a1, int a2, int a3, const std::string& line,
             const std::string& status) {
  if (status == "TARG") return rwarn(st, 15, line, status);
  if (status == "SIGT") return rwarn(st, 2, line, status);
  const int top = st.params.NATOM + st.params.NDUM;
  for (int a : {a1, a2, a3})
    if (a < 1 || a > top) return rwarn(st, 5, line);
  if (sigma <= 0.0f) return rwarn(st, 2, line, "Sigma=" + fio::free_item(sigma));
  if (a1 == a2 || a1 == a3 || a2 == a3) return rwarn(st, 10, line);
  const std::array<int, 3> at{a1, a2, a3};
  std::array<std::array<int, 3>, 3> v{};
  bool any = false;
  for (size_t j = 0; j < 3; ++j) {
    v[j] = atom_vars<3>(st, at[j], 1);
    for (int x : v[j]) any = any || x > 0;
  }
  if (!any) return;
  const Restr& rs = st.restr;
  const float bmin = rs.bmin_kind[BK_ANGLER];
  const int dis = dis_marker(st, a1) + dis_marker(st, a2) + dis_marker(st, a3);
  if (bmin > 0.0f && dis == 0 && (beq_any(st, a1) + beq_any(st, a2) + beq_any(st, a3)) / 3.0f < bmin) return;
  // Light-atom rule over the real atoms: a fixed hydrogen between refined
  // heavy atoms leaves the angle alone.
  bool heavy = false, light = false, light_refined = false;
  for (size_t j = 0; j < 3; ++j) {
    if (at[j] > st.params.NATOM) continue;
    const bool l = atomic_z(st, at[j]) < 2;
    (l ? light : heavy) = true;
    if (l) light_refined = light_refined || v[j][0] > 0 || v[j][1] > 0 || v[j][2] > 0;
  }
  if (heavy && light && !light_refined) return;
  float s = sigma / rs.wght;
  if (dis > 0) s /= rs.wght_dis;
  const float w = 1.0f / (s * s);
  const float theta = angle(st, a1, a2, a3);
  const float r = (theta - t0) / s;
  const char* m = std::fabs(r) > 10.0f ? "!!!" : std::fabs(r) > 5.0f ? "  !" : "   ";
  rest_log(st, "");
  rest_log(st, "ANGLE RESTRAIN : [ " + fullatom(st, a1) + " , " + fullatom(st, a2) + " , " + fullatom(st, a3) + " ]");
  rest_log(st, fio::fmt("(A,F7.3,A,F7.3,A,A,A,F10.4,5X,A3)",
                        {"valueAng= ", theta, ", target= ", t0, " +/- ", sigma_field(st, s, 8, 4), " DEL/SIG=", r, m}));
  count_restraint(st, RC_ANGLE, r);

  std::array<V3, 3> g;
  angle_gradient(st, a1, a2, a3, dist(st, a2, a1), dist(st, a2, a3), g[0], g[1], g[2]);
  NormalAdd na(st);
  for (size_t j = 0; j < 3; ++j) {
    for (size_t k = 0; k < 3; ++k) {
      na.diag(v[j][k], w * g[j][k] * g[j][k]);
      na.rhs(v[j][k], w * (t0 - theta) * g[j][k]);
    }
    for (size_t k = 0; k < 3; ++k)
      for (size_t l = k + 1; l < 3; ++l) na.pair(v[j][l], v[j][k], 0.99f * w * g[j][k] * g[j][l]);
  }
  for (const auto& [i, j] : {std::pair<size_t, size_t>{0, 1}, {0, 2}, {1, 2}})
    for (size_t k = 0; k < 3; ++k)
      for (size_t l = 0; l < 3; ++l) na.pair_spill(v[i][k], v[j][l], 0.99f * 0.99f * w * g[i][k] * g[j][l]);
}

void res_linear(ZernaState& st, float sigma, int a1, int a2, int a3, const std::string& line, const std::string&) {
  if (a1 < 1 || a2 < 1 || a3 < 1) return rwarn(st, 5, line);
  if (sigma <= 0.0f) return rwarn(st, 2, line, "Sigma=" + fio::free_item(sigma));
  if (a1 == a2 || a1 == a3 || a2 == a3) return rwarn(st, 10, line);
  const int natom = st.params.NATOM, top = natom + st.params.NDUM;
  if (a1 > top || a2 > top || a3 > top) return rwarn(st, 5, line);
  if (a3 > natom) return rwarn(st, 5, line, "LINEAR restrained (3rd) atom cannot be dummy");
  const auto v = atom_vars<3>(st, a3, 1);
  if (v[0] <= 0 && v[1] <= 0 && v[2] <= 0) return;
  const Restr& rs = st.restr;
  const float bmin = rs.bmin_kind[BK_ANGLER];
  const int dis = dis_marker(st, a1) + dis_marker(st, a2) + dis_marker(st, a3);
  if (bmin > 0.0f && dis == 0 && (beq_any(st, a1) + beq_any(st, a2)) / 2.0f < bmin) return;
  const int z3 = atomic_z(st, a3);
  if (a1 <= natom && atomic_z(st, a1) <= z3)
    rwarn(st, 24, line, "3rd atom is restrained and should be lighter than 1st atom !");
  if (a2 <= natom && atomic_z(st, a2) <= z3)
    rwarn(st, 24, line, "3rd atom is restrained and should be lighter than 2nd atom !");
  float s = sigma / rs.wght;
  if (dis > 0) s /= rs.wght_dis;
  const float w = 1.0f / (s * s);
  const Mat3f& G = st.cellmodule.GDIRECT;
  const V3 x1 = atom_xyz(st, a1), x2 = atom_xyz(st, a2), x3 = atom_xyz(st, a3);
  const float d12 = std::max(dist(st, a1, a2), 1e-9f);
  V3 e = minus(x2, x1);
  for (float& c : e) c /= d12;
  const V3 ge = gmul(G, e), u = minus(x3, x1);
  const float t = ge[0] * u[0] + ge[1] * u[1] + ge[2] * u[2];
  const V3 p{u[0] - t * e[0], u[1] - t * e[1], u[2] - t * e[2]};
  const V3 gp = gmul(G, p);
  const float delta = std::sqrt(std::max(p[0] * gp[0] + p[1] * gp[1] + p[2] * gp[2], 0.0f));
  const float r = delta / s;
  const char* m = std::fabs(r) > 10.0f ? "!!!" : std::fabs(r) > 5.0f ? "  !" : "   ";
  rest_log(st, "");
  rest_log(st, "LINEAR RESTRAIN : [ " + fullatom(st, a1) + " , " + fullatom(st, a2) + " , " + fullatom(st, a3) + " ]");
  rest_log(st, fio::fmt("(A,F7.3,A,F8.4,A,F10.4,5X,A3)", {"deviation (A)= ", delta, " SIG=", s, " DEL/SIG=", r, m}));
  count_restraint(st, RC_ANGLE, r);
  V3 g{};
  for (size_t k = 0; k < 3; ++k) g[k] = gp[k] / std::max(delta, 1e-8f);
  NormalAdd na(st);
  for (size_t k = 0; k < 3; ++k) {
    na.diag(v[k], w * g[k] * g[k]);
    // 0.6 of the full right-hand side: the step towards the line is damped.
    na.rhs(v[k], -0.6f * w * delta * g[k]);
  }
  for (size_t k = 0; k < 3; ++k)
    for (size_t l = k + 1; l < 3; ++l) na.pair(v[l], v[k], 0.99f * w * g[k] * g[l]);
}

}  // namespace zerna
