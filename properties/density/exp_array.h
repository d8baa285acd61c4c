// Exponentials of whole arrays, four at a time in vector registers: the
// radial functions of the density cost one exponential per basis exponent,
// atom and point, and the library's exp takes them one by one. Within two
// units in the last place of the library's; arguments below -708.39 (where
// the result leaves the normal range), above 709 and NaN go to the library.
#pragma once

namespace vzerna {

// y[i] = exp(x[i]) for i < n; x and y may be the same array.
void exp_array(const double* x, double* y, int n);
// The same in place: x[i] = exp(x[i]).
void exp_in_place(double* x, int n);

// The two builds behind exp_array (see Lib/simd_choice.h); they give the
// same numbers.
void exp_array_baseline(const double* x, double* y, int n);
void exp_array_avx2(const double* x, double* y, int n);

}  // namespace vzerna
