// Cyclic Jacobi rotations on symmetric 3x3 matrices.
#include "geometry/eigen3.h"

#include <algorithm>
#include <cmath>

namespace zerna {

bool sym_eigen3(const Mat3d& a_in, std::array<double, 3>& w, Mat3d& v) {
  Mat3d a = a_in;
  // Only the upper triangle is read: a matrix symmetric up to rounding
  // gives the eigen-system of its upper half.
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < i; ++j) a[i][j] = a[j][i];
  v = Mat3d{};
  for (size_t i = 0; i < 3; ++i) v[i][i] = 1.0;
  bool done = false;
  for (int sweep = 0; sweep < 50 && !done; ++sweep) {
    const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
    const double diag = a[0][0] * a[0][0] + a[1][1] * a[1][1] + a[2][2] * a[2][2];
    if (off == 0.0 || off <= 1e-36 * diag) {
      done = true;
      break;
    }
    for (size_t p = 0; p < 2; ++p)
      for (size_t q = p + 1; q < 3; ++q) {
        const double apq = a[p][q];
        if (apq == 0.0) continue;
        // Rotation that zeroes a[p][q] (the smaller of the two angles).
        const double theta = (a[q][q] - a[p][p]) / (2.0 * apq);
        const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (size_t k = 0; k < 3; ++k) {
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        for (size_t k = 0; k < 3; ++k) {
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
        a[p][q] = a[q][p] = 0.0;
        for (size_t k = 0; k < 3; ++k) {
          const double vkp = v[k][p], vkq = v[k][q];
          v[k][p] = c * vkp - s * vkq;
          v[k][q] = s * vkp + c * vkq;
        }
      }
  }
  if (!done) {
    const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
    const double diag = a[0][0] * a[0][0] + a[1][1] * a[1][1] + a[2][2] * a[2][2];
    done = off <= 1e-30 * std::max(diag, 1e-300);
  }
  std::array<size_t, 3> order{0, 1, 2};
  std::sort(order.begin(), order.end(), [&a](size_t i, size_t j) { return a[i][i] < a[j][j]; });
  Mat3d vs{};
  for (size_t k = 0; k < 3; ++k) {
    w[k] = a[order[k]][order[k]];
    for (size_t i = 0; i < 3; ++i) vs[i][k] = v[i][order[k]];
  }
  v = vs;
  return done;
}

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
