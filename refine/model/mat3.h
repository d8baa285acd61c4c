// 3x3 single-precision helpers of the model code.
#pragma once

#include "model/records.h"

namespace zerna {

// B = adjugate of A (A.B = det.I), det = determinant of A; no division.
inline void mat3inv(const Mat3f& a, Mat3f& b, float& det) {
  b[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  b[0][1] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
  b[0][2] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
  b[1][0] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
  b[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
  b[1][2] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
  b[2][0] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  b[2][1] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
  b[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
  det = a[0][0] * b[0][0] + a[0][1] * b[1][0] + a[0][2] * b[2][0];
}

inline Mat3f mat3mul(const Mat3f& a, const Mat3f& b) {
  Mat3f c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float s = 0.0f;
      for (int k = 0; k < 3; ++k) s += a[i][k] * b[k][j];
      c[i][j] = s;
    }
  return c;
}

// Symmetric matrix from the six components 11 22 33 12 13 23.
inline Mat3f sym6(const std::array<float, 6>& v) {
  return Mat3f{{{v[0], v[3], v[4]}, {v[3], v[1], v[5]}, {v[4], v[5], v[2]}}};
}

}  // namespace zerna
