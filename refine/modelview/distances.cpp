// Positions, distances and angles of atoms and of bond-table entries.
#include "modelview/distances.h"

#include <algorithm>
#include <cmath>

#include "modelview/model_view.h"
#include "modelview/symmetry_codes.h"

namespace zerna {

namespace {

bool own_code(const std::string& code) {
  const size_t b = code.find_first_not_of(' ');
  if (b == std::string::npos) return true;
  const size_t e = code.find_last_not_of(' ');
  return code.compare(b, e - b + 1, "55501") == 0;
}

Vec3f sub(const Vec3f& a, const Vec3f& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

bool same_code(const std::string& a, const std::string& b) {
  const size_t ea = a.find_last_not_of(' '), eb = b.find_last_not_of(' ');
  const std::string ta = ea == std::string::npos ? "" : a.substr(0, ea + 1);
  const std::string tb = eb == std::string::npos ? "" : b.substr(0, eb + 1);
  return ta == tb;
}

}  // namespace

float gdot(const Mat3f& G, const Vec3f& u, const Vec3f& v) {
  float s = 0.0f;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s += u[static_cast<size_t>(i)] * G[i][j] * v[static_cast<size_t>(j)];
  return s;
}

float normeg(const Mat3f& G, const Vec3f& v) { return std::sqrt(std::max(gdot(G, v, v), 0.0f)); }

int unique_atom(const AxesContext& cx, int e) {
  const Connectivity& c = cx.bonds();
  return has_entry(c, e) ? c.equiv[static_cast<size_t>(e - 1)] : 0;
}

std::string ibcent_sym(const AxesContext& cx, int e) {
  const Connectivity& c = cx.bonds();
  if (!has_entry(c, e)) return std::string(8, ' ');
  std::string s = c.ibcent[static_cast<size_t>(e - 1)];
  s.resize(8, ' ');
  return s;
}

bool atom_position(AxesContext& cx, int n, const std::string& code, Vec3f& x) {
  const Params& p = cx.params;
  if (n < 1 || n > p.NATOM + p.NDUM || static_cast<size_t>(n) > p.ATOME.size()) return false;
  if (own_code(code)) {
    x = p.ATOME[static_cast<size_t>(n - 1)].XYZ;
    return true;
  }
  return symatom(cx, n, code, x);
}

bool entry_position(AxesContext& cx, int e, Vec3f& x) {
  const Connectivity& c = cx.bonds();
  if (!has_entry(c, e)) return false;
  return atom_position(cx, c.equiv[static_cast<size_t>(e - 1)], c.ibcent[static_cast<size_t>(e - 1)], x);
}

float dist(AxesContext& cx, int a, int b) {
  a = std::abs(a);
  b = std::abs(b);
  if (a == 0 || b == 0) {
    cx.sink.warning("DIST0A", "", "");
    return 0.0f;
  }
  const Params& p = cx.params;
  const int nall = std::min<int>(p.NATOM + p.NDUM, static_cast<int>(p.ATOME.size()));
  if (a > nall || b > nall) return 0.0f;
  const Vec3f& xa = p.ATOME[static_cast<size_t>(a - 1)].XYZ;
  const Vec3f& xb = p.ATOME[static_cast<size_t>(b - 1)].XYZ;
  Vec3f d{};
  for (size_t k = 0; k < 3; ++k) {
    const float t = xa[k] - xb[k];
    d[k] = t - std::trunc(t);
  }
  return normeg(cx.cell.GDIRECT, d);
}

float dist_sym(AxesContext& cx, int a, const std::string& code_a, int b, const std::string& code_b) {
  if (a == b && same_code(code_a, code_b)) return 0.0f;
  Vec3f xa{}, xb{};
  if (!atom_position(cx, a, code_a, xa) || !atom_position(cx, b, code_b, xb)) return 0.0f;
  return normeg(cx.cell.GDIRECT, sub(xa, xb));
}

float ang_vec(const Mat3f& G, const Vec3f& r1, const Vec3f& r2) {
  // In double precision: near 0 and 180 degrees the arc cosine magnifies
  // the rounding of the cosine, and the collinearity tests look there.
  auto dot = [&G](const Vec3f& u, const Vec3f& v) {
    double s = 0.0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        s += static_cast<double>(u[static_cast<size_t>(i)]) * G[i][j] * static_cast<double>(v[static_cast<size_t>(j)]);
    return s;
  };
  const double s1 = std::max(dot(r1, r1), 1.0e-9), s2 = std::max(dot(r2, r2), 1.0e-9);
  const double c = std::max(-1.0, std::min(1.0, dot(r1, r2) / std::sqrt(s1) / std::sqrt(s2)));
  return static_cast<float>(57.29578 * std::acos(c));
}

float angle_sym(AxesContext& cx, int a, const std::string& code_a, int b, const std::string& code_b, int c,
                const std::string& code_c) {
  if ((a == b && same_code(code_a, code_b)) || (a == c && same_code(code_a, code_c)) ||
      (b == c && same_code(code_b, code_c)))
    return 0.0f;
  Vec3f xa{}, xb{}, xc{};
  if (!atom_position(cx, a, code_a, xa) || !atom_position(cx, b, code_b, xb) || !atom_position(cx, c, code_c, xc))
    return 0.0f;
  return ang_vec(cx.cell.GDIRECT, sub(xa, xb), sub(xc, xb));
}

float dist_nowarn(AxesContext& cx, int e1, int e2) {
  if (e1 == e2) return 0.0f;
  Vec3f x1{}, x2{};
  if (!entry_position(cx, e1, x1) || !entry_position(cx, e2, x2)) return 0.0f;
  return normeg(cx.cell.GDIRECT, sub(x1, x2));
}

float angle_nowarn(AxesContext& cx, int e1, int e2, int e3) {
  if (e1 == e2 || e1 == e3 || e2 == e3) return 0.0f;
  Vec3f x1{}, x2{}, x3{};
  if (!entry_position(cx, e1, x1) || !entry_position(cx, e2, x2) || !entry_position(cx, e3, x3)) return 0.0f;
  return ang_vec(cx.cell.GDIRECT, sub(x1, x2), sub(x3, x2));
}

}  // namespace zerna
