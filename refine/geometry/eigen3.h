// The small 3x3 eigen-solver of the displacement and mean-plane analyses:
// power iteration for the dominant eigenvalue, then on lambda1 I - A for
// the smallest. Single precision, as the listings that print it.
#pragma once

#include "geometry/geom_model.h"

namespace zerna {

using zgeom::Mat3;
using zgeom::Vec3;

// Rounds after which the power iteration gives up (it need not converge
// when two eigenvalues of largest magnitude have opposite signs).
inline constexpr int kPowerRounds = 1000;

// Dominant eigenvalue magnitude (never negative) and its vector x, scaled
// to |x1| + |x2| + |x3| = 1. False when the rounds ran out.
bool eigenval(const Mat3& a, Vec3& x, float& lambda);

// For a symmetric A: lambda[0] the largest eigenvalue with vector e1,
// lambda[1] the smallest with e2, lambda[2] the intermediate one; e3 is
// returned zero. False when either power iteration ran out of rounds.
bool eigenvec(const Mat3& a, Vec3& e1, Vec3& e2, Vec3& e3, Vec3& lambda);

}  // namespace zerna
