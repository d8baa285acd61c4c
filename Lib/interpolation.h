// Four-point interpolation in tables sampled at a constant step, small
// sources of random numbers, and integer factorials and binomial
// coefficients.
#pragma once

#include <ostream>
#include <random>
#include <vector>

namespace zlib {

// ---- interpolation -----------------------------------------------------------

// Value at x of the cubic through four points of the table y, sampled at
// abscissas k*h (y[0] is the value at 0; xmax = (ny - 1)*h is the last
// abscissa). Below h the first four points are used, above xmax - h the last
// four, elsewhere the four around x. Tables shorter than four points are
// interpolated through all their points; ny < 1 or h <= 0 gives 0. Points
// beyond the ny entries given are never read, even when xmax claims more.
double interpol4(double xmax, double h, const double* y, int ny, double x);
float interpol4_real(float xmax, float h, const float* y, int ny, float x);
inline double interpol4(double xmax, double h, const std::vector<double>& y, double x) {
  return interpol4(xmax, h, y.data(), static_cast<int>(y.size()), x);
}
inline float interpol4_real(float xmax, float h, const std::vector<float>& y, float x) {
  return interpol4_real(xmax, h, y.data(), static_cast<int>(y.size()), x);
}

// ---- random numbers ----------------------------------------------------------

// Engine for callers that want their own reproducible stream.
using UniformEngine = std::mt19937;

// Uniform value in [0, 1). The form without an engine draws from the
// standard library's process-wide generator (std::rand), which the library
// never seeds; a program that wants a different sequence calls std::srand.
float random01();
float random01(UniformEngine& engine);

// Sum of n uniform values, centred and scaled to mean 0 and variance 1
// (approximately normal for n of a dozen or so). n < 1 gives 0.
float gauss_rand(int n);
float gauss_rand(int n, UniformEngine& engine);

// n steps of the chaotic map x -> frac(5.736 x^2 + 9.71 x + 0.392), the
// fractional part truncated toward zero; x itself when n <= 0.
float very_fast_change(float x, int n);

// ---- combinatorics -------------------------------------------------------------

// n! in 32-bit integers. *warning (when given) is 0 on success, -1 for n < 0
// (the result is then n itself) and 1 for n > 12, whose factorial does not
// fit in 32 bits (the result is then -1).
int factorial_n(int n, int* warning = nullptr);

// Binomial coefficient C(n, k). Invalid arguments (n < 0, k < 0, n < k)
// write " ERROR IN BINOMIALCOEF(" with n and k in I5 fields and ")" on `out`
// and end the run by throwing zlib::FatalStop with that text. The result is
// exact whenever it fits in 32 bits; a larger coefficient gives -1.
int binomialcoef(int n, int k, std::ostream& out);

}  // namespace zlib
