// Fourier-Bessel transforms of Slater-type radial functions and the
// completion of a chemical type's seven radial rows.
//
// Grid: point q = 0 .. 89 stands for sin(theta)/lambda = 0.05*q, for
// |H| = 0.1*q and for the scattering vector x = 4*pi*s = 2*pi*|H| (1/A).
// A row of multipole order l > 0 holds <j_l>(x)/|H|^l, finite at q = 0.
#pragma once

#include <string>

namespace zerna {

struct ZernaState;

// Largest power N that transo accepts (sum of two principal numbers).
constexpr int kTransoMaxN = 31;

// out[l] = integral_0^inf r^N exp(-z r) j_l(x r) dr for l = 0 .. L-1, by
// upward recursion in the power (single precision, no quadrature).
// Needs 1 <= L <= N <= kTransoMaxN and z > 0.
void transo(int L, int N, float z, float x, float* out);

// (2*pi/x)^l * a^(N+1)/N! * integral r^N exp(-a r) j_l(x r) dr: <j_l>/h^l of
// the normalised Slater function a^(n+3)/(n+2)! r^n exp(-a r) when N = n+2.
// A negative l counts as 0. Returns 0 when the series does not converge.
float gint(int N, int l, float a, float x);

// Six-term Gaussian sum a1*exp(-b1*x) + ... + a6*exp(-b6*x) of the 12
// coefficients a1..a6, b1..b6, at x = (sin(theta)/lambda)^2.
float fdifus(float x, const float* coef12);

// Grid abscissae exactly as the tables are built: x_q by repeated single
// precision addition of 0.6283185, h_q by repeated addition of 0.1.
void table_x_grid(float* x90);
void table_h_grid(float* h90);

// Completes the seven rows of one type (row-contiguous fz[r*90 + q]):
// Slater rows from gint, wave-function rows of order l > 0 divided by
// |H|^l with their first point extrapolated, kinds and exponents settled.
// Fatal error for a Slater valence row with zeta <= 0.
void mk_val_scat(ZernaState& st, const std::string& name, int* nl, float* zeta, float* fz);

}  // namespace zerna
