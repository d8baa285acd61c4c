// Positions, distances and angles of atoms and of bond-table entries, on
// the geometry side's routines.
#include "modelview/distances.h"

#include "geometry/geom_primitives.h"
#include "modelview/model_view.h"

namespace zerna {

float gdot(const Mat3f& G, const Vec3f& u, const Vec3f& v) { return zgeom::dot_g(G, u, v); }

float normeg(const Mat3f& G, const Vec3f& v) { return zgeom::normeg(G, v); }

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
  x = zgeom::image(cx.geom(), n, code);
  return true;
}

bool entry_position(AxesContext& cx, int e, Vec3f& x) {
  const Connectivity& c = cx.bonds();
  if (!has_entry(c, e)) return false;
  return atom_position(cx, c.equiv[static_cast<size_t>(e - 1)], c.ibcent[static_cast<size_t>(e - 1)], x);
}

float dist(AxesContext& cx, int a, int b) { return zgeom::dist(cx.geom(), a, b); }

float dist_sym(AxesContext& cx, int a, const std::string& code_a, int b, const std::string& code_b) {
  return zgeom::dist_sym(cx.geom(), a, code_a, b, code_b);
}

float angle_sym(AxesContext& cx, int a, const std::string& code_a, int b, const std::string& code_b, int c,
                const std::string& code_c) {
  return zgeom::angle_sym(cx.geom(), a, code_a, b, code_b, c, code_c);
}

float dist_nowarn(AxesContext& cx, int e1, int e2) { return zgeom::dist_nowarn(cx.geom(), e1, e2); }

float angle_nowarn(AxesContext& cx, int e1, int e2, int e3) { return zgeom::angle_nowarn(cx.geom(), e1, e2, e3); }

float ang_vec(const Mat3f& G, const Vec3f& r1, const Vec3f& r2) { return zgeom::ang_vec(G, r1, r2); }

}  // namespace zerna
