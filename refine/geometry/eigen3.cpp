// The displacement and mean-plane eigen-analyses on the shared symmetric
// 3x3 solver.
#include "geometry/eigen3.h"

#include <cmath>

namespace zerna {

namespace {

Mat3d widen(const Mat3& a) {
  Mat3d d{};
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < 3; ++j) d[i][j] = a[i][j];
  return d;
}

Vec3 column(const Mat3d& v, size_t k) {
  return {static_cast<float>(v[0][k]), static_cast<float>(v[1][k]), static_cast<float>(v[2][k])};
}

}  // namespace

bool eigenval(const Mat3& a, Vec3& x, float& lambda) {
  std::array<double, 3> w{};
  Mat3d v{};
  const bool ok = sym_eigen3(widen(a), w, v);
  const size_t k = std::fabs(w[0]) > std::fabs(w[2]) ? 0 : 2;
  const double other = w[2 - k];
  const double big = std::fabs(w[k]);
  // Opposite eigenvalues of the same size: no dominant direction.
  const bool unique = !(other * w[k] < 0.0 && std::fabs(std::fabs(other) - big) <= 1e-6 * big);
  const double norm = std::fabs(v[0][k]) + std::fabs(v[1][k]) + std::fabs(v[2][k]);
  for (size_t i = 0; i < 3; ++i) x[i] = static_cast<float>(v[i][k] / (norm > 0.0 ? norm : 1.0));
  lambda = static_cast<float>(big);
  return ok && unique;
}

bool eigenvec(const Mat3& a, Vec3& e1, Vec3& e2, Vec3& e3, Vec3& lambda) {
  std::array<double, 3> w{};
  Mat3d v{};
  const bool ok = sym_eigen3(widen(a), w, v);
  lambda = {static_cast<float>(w[2]), static_cast<float>(w[0]), static_cast<float>(w[1])};
  e1 = column(v, 2);
  e2 = column(v, 0);
  e3 = column(v, 1);
  return ok;
}

}  // namespace zerna
