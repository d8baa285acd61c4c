// Angle and small-matrix routines of the properties program: a 3x3 inverse
// that stops on a zero determinant, sine, cosine and arc cosine in degrees
// that are exact at the usual crystallographic angles (a right angle gives
// a cosine of exactly 0, so orthogonal metric tensors stay diagonal), a
// full-circle arc tangent and a cross product.
#pragma once

#include "properties/model/molecule.h"

namespace vzerna {

struct VZernaState;

// ai = inverse of a; det (when given) its determinant. Fatal for det = 0.
void inverse_matrice3_3(VZernaState& st, const Mat3& a, Mat3& ai, double* det = nullptr);
double cos_deg(double x);
double sin_deg(double x);
double arccos(double x);  // degrees
// Angle of (x, y) in [0, 2 pi); fatal for (0, 0), naming atom `nat`.
double atgt(VZernaState& st, double y, double x, int nat);
void crosuv(const Vec3& u, const Vec3& v, Vec3& w);
Mat3 get_metric_tensor(const Vec3& abc, const Vec3& cosabg);

}  // namespace vzerna
