// Where a 3D map lies: the cell its grid spans from its step vectors and back
// (in the cube files' frame, a along x and b in the xy plane), conversions
// between orthogonal and grid coordinates, and tricubic interpolation.
#include <algorithm>
#include <cmath>

#include "properties/grids/map3d.h"
#include "properties/model/cell.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Intervals along an axis; an axis of one point counts as one interval so
// that its step vector still spans it.
int intervals(int n) { return std::max(n - 1, 1); }

}  // namespace

void do_cell_from_mat(Map3d& map) {
  std::array<Vec3, 3> e{};
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < 3; ++c)
      e[static_cast<size_t>(i)][static_cast<size_t>(c)] = intervals(map.ncell[static_cast<size_t>(i)]) * map.orient[static_cast<size_t>(i)][static_cast<size_t>(c)];
  for (int i = 0; i < 3; ++i) map.mcell[static_cast<size_t>(i)] = std::sqrt(dot(e[static_cast<size_t>(i)], e[static_cast<size_t>(i)]));
  auto angle = [&](int a, int b) {
    const double c = dot(e[static_cast<size_t>(a)], e[static_cast<size_t>(b)]) /
                     (map.mcell[static_cast<size_t>(a)] * map.mcell[static_cast<size_t>(b)]);
    return std::acos(std::clamp(c, -1.0, 1.0)) * 180.0 * 0.3183098861837907;
  };
  map.mcell[3] = angle(1, 2);
  map.mcell[4] = angle(0, 2);
  map.mcell[5] = angle(0, 1);
}

void do_mat_from_cell(VZernaState& st, Map3d& map, Mat3& f2ocube) {
  map.orient = {};
  f2ocube = {};
  const double d2r = 3.141592653589793 * 0.005555555555555556;
  const double ca = std::cos(map.mcell[3] * d2r), cb = std::cos(map.mcell[4] * d2r);
  const double cg = std::cos(map.mcell[5] * d2r), sg = std::sin(map.mcell[5] * d2r);
  Vec3 s{};
  for (int k = 0; k < 3; ++k) s[static_cast<size_t>(k)] = map.mcell[static_cast<size_t>(k)] / intervals(map.ncell[static_cast<size_t>(k)]);
  const Vec3 abc{map.mcell[0], map.mcell[1], map.mcell[2]}, abg{map.mcell[3], map.mcell[4], map.mcell[5]};
  const double V = get_cell_volume(st, abc, abg);
  const double Vs = get_cell_volume(st, s, abg);
  const double a = abc[0], b = abc[1], c = abc[2];
  // The model's Cartesian frame, as the cube writer's (get_matrix_header).
  f2ocube[0][0] = a;
  f2ocube[0][1] = b * cg;
  f2ocube[1][1] = b * sg;
  f2ocube[0][2] = c * cb;
  f2ocube[1][2] = c * (ca - cb * cg) / sg;
  f2ocube[2][2] = V / (a * b * sg);
  map.orient[0] = {s[0], 0.0, 0.0};
  map.orient[1] = {s[1] * cg, s[1] * sg, 0.0};
  map.orient[2] = {s[2] * cb, s[2] * (ca - cb * cg) / sg, Vs / (s[0] * s[1] * sg)};
}

void orth2grid(const Vec3& p, const Map3d& map, const Mat3& orth2fract, Vec3& pg) {
  // orth2fract is taken column by column: f(i) = sum_j orth2fract(j, i) p(j).
  for (int i = 0; i < 3; ++i) {
    double f = 0.0;
    for (int j = 0; j < 3; ++j) f += orth2fract[static_cast<size_t>(j)][static_cast<size_t>(i)] * p[static_cast<size_t>(j)];
    pg[static_cast<size_t>(i)] = map.ncell[static_cast<size_t>(i)] * f - map.originbox[static_cast<size_t>(i)];
  }
}

void grid2orth(const Vec3& pg, const Map3d& map, const Mat3& fract2orth, Vec3& p) {
  Vec3 f{};
  for (int j = 0; j < 3; ++j)
    f[static_cast<size_t>(j)] = (map.originbox[static_cast<size_t>(j)] + pg[static_cast<size_t>(j)] - 1.0) / map.ncell[static_cast<size_t>(j)];
  for (int i = 0; i < 3; ++i) {
    double s = 0.0;
    for (int j = 0; j < 3; ++j) s += fract2orth[static_cast<size_t>(j)][static_cast<size_t>(i)] * f[static_cast<size_t>(j)];
    p[static_cast<size_t>(i)] = s;
  }
}

double density(const Vec3& p, const std::vector<double>& grid, const std::array<int, 3>& n) {
  // Four points per axis around p; near a face (or on a grid of fewer
  // points) the stencil is moved inside the grid and the polynomial of the
  // points it covers is taken: extrapolation by the nearest stencil.
  std::array<std::array<double, 4>, 3> w{};
  std::array<int, 3> first{}, m{};
  for (int j = 0; j < 3; ++j) {
    const int nj = n[static_cast<size_t>(j)];
    const int mj = std::min(4, std::max(nj, 1));
    const int b = static_cast<int>(std::trunc(p[static_cast<size_t>(j)]));
    const int start = std::clamp(b - 1, 1, std::max(nj - mj + 1, 1));
    first[static_cast<size_t>(j)] = start;
    m[static_cast<size_t>(j)] = mj;
    for (int i = 0; i < mj; ++i) {
      double wi = 1.0;
      for (int k = 0; k < mj; ++k)
        if (k != i) wi *= (p[static_cast<size_t>(j)] - (start + k)) / static_cast<double>(i - k);
      w[static_cast<size_t>(j)][static_cast<size_t>(i)] = wi;
    }
  }
  const size_t n0 = static_cast<size_t>(n[0]), n1 = static_cast<size_t>(n[1]);
  double v = 0.0;
  for (int i = 0; i < m[0]; ++i)
    for (int j = 0; j < m[1]; ++j)
      for (int k = 0; k < m[2]; ++k) {
        const size_t idx = static_cast<size_t>(first[0] + i - 1) +
                           n0 * (static_cast<size_t>(first[1] + j - 1) + n1 * static_cast<size_t>(first[2] + k - 1));
        v += w[0][static_cast<size_t>(i)] * w[1][static_cast<size_t>(j)] * w[2][static_cast<size_t>(k)] * grid[idx];
      }
  return v;
}

}  // namespace vzerna
