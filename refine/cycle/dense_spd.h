// Dense inversion of a symmetric positive-definite matrix held as a packed
// lower triangle (column by column, each column from its diagonal down:
// (1,1), (2,1), ..., (n,1), (2,2), ..., (n,n)), the layout of the full
// normal matrix.
//
// The work is done in double precision on a square copy, by LAPACK and BLAS
// on tiles spread over the run's threads: Cholesky factor L, then the
// inverse by groups of columns. The result is rounded to single precision
// once, when it is stored back, and is the same for any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zlib {
class ThreadTeam;
}

namespace zerna {

template <class T>
class ScratchArray;

// Number of elements of the packed triangle of an n x n matrix.
inline std::size_t packed_size(int n) {
  return static_cast<std::size_t>(n) * static_cast<std::size_t>(n + 1) / 2;
}

// Position (0-based) of element (i, j), i >= j (1-based), in the packed
// triangle of an n x n matrix.
inline std::size_t packed_index(int n, int i, int j) {
  const std::size_t jj = static_cast<std::size_t>(j - 1);
  return jj * static_cast<std::size_t>(n) - jj * (jj - 1) / 2 + static_cast<std::size_t>(i - j);
}

// Inverts the packed matrix a (n(n+1)/2 floats) in place.
// Returns 0 on success. When a pivot of the factorisation is not positive
// (the matrix is not positive definite, or is so close to singular that the
// pivot vanishes at double-precision rounding), returns the 1-based column
// of that pivot and leaves a unchanged.
// The blocks are shared by `team` (on the calling thread alone without
// one); the result does not depend on its size. `work` (may be null) lends
// the work memory, kept for the next call.
int spd_invert_packed(float* a, int n, zlib::ThreadTeam* team = nullptr, ScratchArray<double>* work = nullptr);

// Same on a double-precision packed triangle (reference and tests).
int spd_invert_packed(double* a, int n, zlib::ThreadTeam* team = nullptr, ScratchArray<double>* work = nullptr);

}  // namespace zerna
