// Spherical atoms and ions as sums of six Gaussians (the Gaussian-scatterer
// option): the built-in coefficient table and its look-up.
#pragma once

#include <string>

namespace zerna {

struct ZernaState;

// Number of entries of the built-in table.
int gaussian_table_size();
// Key (4 characters, blank-padded) and 12 coefficients a1..a6, b1..b6 of
// entry i (0-based).
const char* gaussian_key(int i);
const float* gaussian_coefs(int i);

// Looks `name` up (cleaned in place first): copies its coefficients into
// coef12, or leaves them and records the name in `missing` with a warning.
// Writes the 90-point sum to the check file in both cases.
void get_scat_sph(ZernaState& st, std::string& name, float* coef12, std::string& missing);

}  // namespace zerna
