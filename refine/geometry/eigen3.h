// The 3x3 eigen-analyses of the displacement and mean-plane listings, on the
// shared symmetric solver (Lib/matrix3.h: cyclic Jacobi rotations, exact to
// rounding for any symmetric matrix), which the geometric constraints use
// as well.
#pragma once

#include <array>

#include "Lib/matrix3.h"
#include "geometry/geom_model.h"

namespace zerna {

using zgeom::Mat3;
using zgeom::Vec3;

using Mat3d = zlib::Sym3;
using zlib::sym_eigen3;

// Eigenvalue of largest magnitude (returned as that magnitude, never
// negative) and its vector x, scaled to |x1| + |x2| + |x3| = 1. False when
// the largest magnitude belongs to two eigenvalues of opposite sign, which
// leaves the direction undefined.
bool eigenval(const Mat3& a, Vec3& x, float& lambda);

// For a symmetric A: lambda[0] the largest eigenvalue with unit vector e1,
// lambda[1] the smallest with e2, lambda[2] the intermediate one with e3.
bool eigenvec(const Mat3& a, Vec3& e1, Vec3& e2, Vec3& e3, Vec3& lambda);

}  // namespace zerna
