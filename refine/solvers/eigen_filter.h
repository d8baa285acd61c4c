// Eigenvalue filter: the pseudo-inverse of the normal matrix built from the
// eigen-directions whose eigenvalue is not small against the largest one.
#pragma once

#include <vector>

namespace zlib {
class ThreadTeam;
}

namespace zerna {

struct ZernaState;

// n: order; cutoff: threshold t on sqrt(|lambda|)/sqrt(lambda_max);
// normalised = 1: the correlation form is diagonalised; diagonal_mode 0:
// inverse_diagonal receives the diagonal of the unfiltered inverse, 1: of
// the filtered one, other values: not written. `matrix` holds the packed
// lower triangle column by column (n(n+1)/2 values) and receives the
// filtered inverse in the same packing. Writes its report to the listing.
// An eigenvalue that is exactly zero has no inverse: it is rejected in
// both inverses and named in the report.
void filteigv(ZernaState& st, int n, float cutoff, int normalised, int diagonal_mode, float* matrix,
              float* inverse_diagonal);
inline void filteigv(ZernaState& st, int n, float cutoff, int normalised, int diagonal_mode,
                     std::vector<float>& matrix, std::vector<float>& inverse_diagonal) {
  filteigv(st, n, cutoff, normalised, diagonal_mode, matrix.data(), inverse_diagonal.data());
}

// Plain form: lower triangle of M = V R V^T (row-major n x n in m), where
// V is row-major n x n (columns = eigenvectors) and r the n reciprocal
// eigenvalues (0 for a rejected direction). Only m[i*n + j], j <= i, is set.
// `team` (may be null) shares the tiles; the result does not depend on it.
void eigen_inverse(int n, const float* v, const float* r, float* m, zlib::ThreadTeam* team = nullptr);
void eigen_inverse(int n, const double* v, const double* r, double* m, zlib::ThreadTeam* team = nullptr);

}  // namespace zerna
