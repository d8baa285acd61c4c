// Displacement tensor analysis (WRIT UIJ): every anisotropic tensor in
// crystal and Cartesian axes, its principal mean-square displacements,
// anisotropy, equivalent isotropic values and the resolution a
// Gram-Charlier expansion of order 3 or 4 would need.
#pragma once

#include <ostream>

namespace zerna {

struct ZernaState;

// The analysis on `out` (nullptr: the listing "zerna.out"). WRIT LIST
// passes its summary file; warnings then go to that file uncounted.
void eigenuij(ZernaState& st, std::ostream* out = nullptr);

// Resolution K(n) (A^-1) for a Gram-Charlier expansion of order n and a
// mean-square displacement u2 (A^2): (2 pi)^-3/2 (2 ln 2)^1/2 n^1/2 u2^-1/2
// (W. F. Kuhs, Acta Cryst. (1992) A48, 80-98). Not finite for u2 <= 0.
float mingcresolution(int n, float u2);

}  // namespace zerna
