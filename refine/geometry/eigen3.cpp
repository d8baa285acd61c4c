// Power iteration on 3x3 matrices.
#include "geometry/eigen3.h"

#include <cmath>

namespace zerna {

namespace {

Vec3 mat_vec(const Mat3& a, const Vec3& x) {
  return {a[0][0] * x[0] + a[0][1] * x[1] + a[0][2] * x[2], a[1][0] * x[0] + a[1][1] * x[1] + a[1][2] * x[2],
          a[2][0] * x[0] + a[2][1] * x[1] + a[2][2] * x[2]};
}

float sum_abs(const Vec3& v) { return std::fabs(v[0]) + std::fabs(v[1]) + std::fabs(v[2]); }

}  // namespace

bool eigenval(const Mat3& a, Vec3& x, float& lambda) {
  x = {0.33f, 0.33f, 0.33f};
  float change = 100.0f;
  int rounds = 0;
  while (change > 1.0e-7f && rounds < kPowerRounds) {
    Vec3 w = mat_vec(a, x);
    const float s = sum_abs(w);
    const float d = s < 1.0e-5f ? 1.0e-5f : s;
    for (float& v : w) v /= d;
    change = std::fabs(w[0] - x[0]) + std::fabs(w[1] - x[1]) + std::fabs(w[2] - x[2]);
    x = w;
    ++rounds;
  }
  lambda = sum_abs(mat_vec(a, x));
  return change <= 1.0e-7f;
}

bool eigenvec(const Mat3& a, Vec3& e1, Vec3& e2, Vec3& e3, Vec3& lambda) {
  const bool ok1 = eigenval(a, e1, lambda[0]);
  Mat3 d{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) d[i][j] = (i == j ? lambda[0] : 0.0f) - a[i][j];
  float t = 0.0f;
  const bool ok2 = eigenval(d, e2, t);
  lambda[1] = lambda[0] - t;
  lambda[2] = a[0][0] + a[1][1] + a[2][2] - lambda[0] - lambda[1];
  e3 = {0.0f, 0.0f, 0.0f};
  return ok1 && ok2;
}

}  // namespace zerna
