// The properties program's own discrete Fourier transform: in-place,
// multi-dimensional, any length along each dimension (mixed radix: kernels
// for 2, 3, 4 and 5 and a general kernel for any other prime), used by the
// FFT Fourier maps and the grid operations.
//
// Conventions: the forward transform is X(k) = sum_j x(j) exp(-2 pi i j k/n),
// the inverse has the positive exponent; both scale by 1/sqrt(P), P being the
// product of the transformed extents, so that a forward transform followed
// by an inverse one returns the input. Arrays are stored with the first
// index varying fastest.
#pragma once

#include <array>
#include <complex>
#include <vector>

namespace vzerna {

using cplx = std::complex<double>;

// Transforms `data` (extents `form`, first fastest) in place along the
// dimensions `dim` (1-based, in that order; a dimension named twice is
// transformed twice; entries beyond the number of dimensions are ignored;
// null or empty: every dimension).
void fftn(cplx* data, const std::vector<int>& form, const std::vector<int>* dim = nullptr, bool inv = false);

// A transformed copy of a 3D array of shape n (first index fastest).
std::vector<cplx> fft3d(const std::vector<cplx>& vector, const std::array<int, 3>& n,
                        const std::vector<int>* dim = nullptr, bool inv = false);
// A transformed copy of a 2D array of single-precision values, widened.
std::vector<cplx> fft2d(const std::vector<std::complex<float>>& vector, const std::array<int, 2>& n,
                        const std::vector<int>* dim = nullptr, bool inv = false);

// The radices with which a length is transformed, in pass order (exposed for
// the tests of the factorisation).
std::vector<int> fft_factors(int n);

}  // namespace vzerna
