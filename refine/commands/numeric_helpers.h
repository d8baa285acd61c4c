// Vector lengths in Cartesian, fractional and reciprocal coordinates. (The
// 3x3 adjugate `mat3inv` lives in model/mat3.h, the determinant of an
// atom's displacement tensor `uijdet` in model/displacement_checks.h.)
#pragma once

#include <array>

namespace zerna {

struct ZernaState;

// Length of a Cartesian vector.
float norme(const std::array<float, 3>& v);
// Length of a vector in fractional coordinates (direct metric of the cell).
float normeg(const ZernaState& st, const std::array<float, 3>& x);
// Length of a vector in reciprocal-lattice coordinates.
float normerg(const ZernaState& st, const std::array<float, 3>& h);

}  // namespace zerna
