// Eigenvalues and eigenvectors of a symmetric tridiagonal matrix by divide
// and conquer over the run's worker team: the eigen-analysis of a large
// normal matrix would otherwise wait on one core for this step.
#pragma once

namespace zlib {
class ThreadTeam;
}

namespace zerna {

// d[0..n) the diagonal, e[0..n-1) the off-diagonal (e[i] couples i and
// i + 1; e is used as work space). On return d holds the eigenvalues in
// ascending order and z (column-major, leading dimension n) the unit
// eigenvector of d[k] in column k. Returns 0, or on failure a code as
// LAPACK's sstedc gives one: (first + 1) * (n + 1) + last + 1 for the rows
// first..last (0-based) of the part that did not converge.
// The tridiagonal is torn into halves down to leaves of a fixed order,
// solved by sstedc side by side; each merge solves its secular equation
// and forms its vectors by fixed blocks of columns. Nothing depends on
// the size of `team` (may be null), so neither do the bits of the result.
int tridiagonal_eigen(int n, float* d, float* e, float* z, zlib::ThreadTeam* team);
int tridiagonal_eigen(int n, double* d, double* e, double* z, zlib::ThreadTeam* team);

}  // namespace zerna
