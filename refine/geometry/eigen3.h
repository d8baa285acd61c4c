// The small symmetric 3x3 eigen-solver of the displacement and mean-plane
// analyses and of the geometric constraints: cyclic Jacobi rotations in
// double precision, exact to rounding for any symmetric matrix (repeated
// eigenvalues, eigenvectors in any direction, indefinite matrices).
#pragma once

#include <array>

#include "geometry/geom_model.h"

namespace zerna {

using zgeom::Mat3;
using zgeom::Vec3;

using Mat3d = std::array<std::array<double, 3>, 3>;

// Eigenvalues w of the symmetric matrix a in increasing order and their
// orthonormal eigenvectors as the columns of v (v[i][k] is component i of
// vector k). False only when the sweeps ran out, which rounding alone does
// not cause.
bool sym_eigen3(const Mat3d& a, std::array<double, 3>& w, Mat3d& v);

// Eigenvalue of largest magnitude (returned as that magnitude, never
// negative) and its vector x, scaled to |x1| + |x2| + |x3| = 1. False when
// the largest magnitude belongs to two eigenvalues of opposite sign, which
// leaves the direction undefined.
bool eigenval(const Mat3& a, Vec3& x, float& lambda);

// For a symmetric A: lambda[0] the largest eigenvalue with unit vector e1,
// lambda[1] the smallest with e2, lambda[2] the intermediate one with e3.
bool eigenvec(const Mat3& a, Vec3& e1, Vec3& e2, Vec3& e3, Vec3& lambda);

}  // namespace zerna
