// Symmetric eigen-decomposition in single or double precision: Householder
// reduction to tridiagonal form, the implicit-shift QL iteration on it
// (whose iteration counts decide the notice and the failure), eigenvalues
// and eigenvectors of the tridiagonal by divide and conquer transformed
// back, eigenvalues sorted ascending with their vectors.
//
// The core works on plain arrays and knows nothing of the program; the
// `diagmat` wrapper adds the listing lines and turns a QL iteration that
// does not converge into a fatal error of the run.
#pragma once

#include <vector>

namespace zlib {
class ThreadTeam;
}

namespace zerna {

struct ZernaState;

// Outcome of one decomposition.
struct SymEigenStatus {
  bool converged = true;   // false: an eigenvalue needed more than 50 QL iterations
  int warned = 0;          // eigenvalues that needed 30 iterations (each warned once)
  int failed_index = 0;    // 1-based index of the eigenvalue that did not converge
};

// Decomposes the symmetric n x n matrix `a` (row-major; only its lower
// triangle a[i*n + j], j <= i, is read). On return w[k] are the eigenvalues
// in ascending order of signed value (equal values keep the order in which
// the iteration delivered them) and v[i*n + k] is component i of the unit
// eigenvector of w[k]. `v` may be null when only eigenvalues are needed.
// When the iteration does not converge, w and v are left undefined.
// `on_warning` (may be null) is called once for every eigenvalue whose
// iteration count reaches 30. `team` (may be null: the calling thread
// alone) shares the work; the result does not depend on its size.
SymEigenStatus sym_eigen(int n, const float* a, float* w, float* v,
                         void (*on_warning)(void* ctx) = nullptr, void* ctx = nullptr,
                         zlib::ThreadTeam* team = nullptr);

// The same in double precision: for a matrix whose small eigenvalues lie
// below single precision's resolution of the large ones.
SymEigenStatus sym_eigen(int n, const double* a, double* w, double* v,
                         void (*on_warning)(void* ctx) = nullptr, void* ctx = nullptr,
                         zlib::ThreadTeam* team = nullptr);

// The program's decomposition: A (n x n, row-major, symmetric, unchanged);
// V receives the eigenvectors as columns, D the n x n diagonal matrix of
// the eigenvalues in ascending order. For n = 2 the three matrix elements
// are written to the listing first. An eigenvalue that needs 30 QL
// iterations draws a notice on standard output; one that needs more than
// 50 ends the run through the fatal-error routine.
void diagmat(ZernaState& st, const float* A, int n, float* V, float* D);

// The same, eigenvalues as a vector (the eigenvalue filter's form).
void diagmat_vectors(ZernaState& st, const float* A, int n, float* V, float* eigenvalues);
void diagmat_vectors(ZernaState& st, const double* A, int n, double* V, double* eigenvalues);

}  // namespace zerna
