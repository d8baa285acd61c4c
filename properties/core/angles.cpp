// Angle and small-matrix routines.
#include "properties/core/angles.h"

#include <cmath>

#include "properties/core/errors.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

constexpr double kR2 = 0.7071067811865476;
constexpr double kR3 = 0.8660254037844386;
constexpr double kDegToRad = 0.017453292519943295;

}  // namespace

void inverse_matrice3_3(VZernaState& st, const Mat3& a, Mat3& ai, double* det) {
  Mat3 adj{};
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      adj[i][j] = a[j1][i1] * a[j2][i2] - a[j1][i2] * a[j2][i1];
    }
  }
  double d = 0.0;
  for (int j = 0; j < 3; ++j) d += adj[0][j] * a[j][0];
  if (d == 0.0) errorw(st, 0, "DIVIDING BY  DETERMINANT   IN A 3x3 MATRIX INVERSION", " DETERMINANT = 0 ");
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) ai[i][j] = adj[i][j] / d;
  if (det) *det = d;
}

double cos_deg(double x) {
  if (x == 0.0) return 1.0;
  if (x == 30.0) return kR3;
  if (x == 45.0) return kR2;
  if (x == 60.0) return 0.5;
  if (x == 90.0) return 0.0;
  if (x == 120.0) return -0.5;
  if (x == 135.0) return -kR2;
  if (x == 150.0) return -kR3;
  if (x == 180.0) return -1.0;
  return std::cos(x * kDegToRad);
}

double sin_deg(double x) {
  if (x == 0.0 || x == 180.0) return 0.0;
  if (x == 30.0 || x == 150.0) return 0.5;
  if (x == 45.0 || x == 135.0) return kR2;
  if (x == 60.0 || x == 120.0) return kR3;
  if (x == 90.0) return 1.0;
  return std::sin(x * kDegToRad);
}

double arccos(double x) {
  if (x == 1.0) return 0.0;
  if (x == kR3) return 29.999999999999996;
  if (x == kR2) return 45.0;
  if (x == 0.5) return 59.99999999999999;
  if (x == 0.0) return 90.0;
  if (x == -0.5) return 119.99999999999999;
  if (x == -kR2) return 135.0;
  if (x == -kR3) return 150.0;
  if (x == -1.0) return 180.0;
  return std::acos(x) * 57.29577951308232;
}

double atgt(VZernaState& st, double y, double x, int nat) {
  const double pi = 3.14159265358979323846;
  if (x == 0.0 && y == 0.0)
    errorw(st, 0, "Atom : " + fullatom(st, nat), "Error in definition of Local Axes X & Y",
           "cannot calculate Arctan(0/0) ");
  if (x == 0.0) return y > 0.0 ? pi / 2.0 : 4.71238898038469;
  if (y == 0.0) return x > 0.0 ? 0.0 : pi;
  const double t = std::atan(std::fabs(y / x));
  if (x > 0.0 && y > 0.0) return t;
  if (x < 0.0 && y > 0.0) return pi - t;
  if (x < 0.0) return pi + t;
  return 2.0 * pi - t;
}

void crosuv(const Vec3& u, const Vec3& v, Vec3& w) {
  w = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}

Mat3 get_metric_tensor(const Vec3& abc, const Vec3& cosabg) {
  Mat3 g{};
  g[0][0] = abc[0] * abc[0];
  g[1][1] = abc[1] * abc[1];
  g[2][2] = abc[2] * abc[2];
  g[0][1] = g[1][0] = abc[0] * abc[1] * cosabg[2];
  g[0][2] = g[2][0] = abc[0] * abc[2] * cosabg[1];
  g[1][2] = g[2][1] = abc[1] * abc[2] * cosabg[0];
  return g;
}

}  // namespace vzerna
