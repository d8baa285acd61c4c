// Small dense matrix algebra of the console programs: inverses and
// determinants of cell, rotation and multipole-rotation matrices (orders up
// to 9 in practice), the orthogonalisation matrix of a unit cell, vector
// normalisation in a cell metric, and the eigen-system of a symmetric 3 x 3
// matrix.
//
// Matrices are flat arrays stored by columns: element (i, j), 1-based, is
// entry (j - 1) * n + (i - 1) of the 0-based C++ array.
#pragma once

#include <array>
#include <ostream>

namespace zlib {

// Gauss-Jordan inversion with complete pivoting. On return `a` holds the
// inverse and `d` the determinant of the input; for a singular matrix d = 0
// and `a` is left partly transformed. Any order n >= 1 is accepted (the work
// arrays are sized by n); n < 1 leaves `a` alone and gives d = 0.
void minv(double* a, int n, double& d);
// Same algorithm and results as minv; kept as a separate entry point because
// both names are called.
void matrix_inv(double* a, int n, double& d);

// Inverse of a single-precision matrix by LU decomposition without pivoting.
// There is no singularity test: a zero leading pivot yields inf/NaN entries.
void inverse(const float* a, float* ainv, int n);

// Determinant by cofactor expansion along the first column, in the
// arithmetic of the element type (integers stay integers). n < 1 gives 0.
double determ_n_real8(int n, const double* mm);
float determ_n_real(int n, const float* mm);
int determ_n_integer(int n, const int* mm);
inline double determinant(int n, const double* mm) { return determ_n_real8(n, mm); }
inline float determinant(int n, const float* mm) { return determ_n_real(n, mm); }
inline int determinant(int n, const int* mm) { return determ_n_integer(n, mm); }

// Orthogonalisation matrix M (3 x 3, by columns) of a cell with lengths
// cell[0..2] = a, b, c and cosines[0..2] = cos(alpha), cos(beta), cos(gamma):
// orthogonal coordinates = M * fractional coordinates, x along a, y in the
// a,b plane. Writes its start line on `check` when one is given.
void orth_matr(const double* cell, const double* cosines, double* m,
               std::ostream* check = nullptr);

// Scales vect (3) to unit length in the metric gmet (3 x 3); a vector of
// (near) zero length is divided by sqrt(1e-15) instead of zero.
void normegvec_real_real(const float* gmet, float* vect);
void normegvec_double_double(const double* gmet, double* vect);
inline void normegvec(const float* gmet, float* vect) { normegvec_real_real(gmet, vect); }
inline void normegvec(const double* gmet, double* vect) { normegvec_double_double(gmet, vect); }

// Eigen-system of a symmetric 3 x 3 matrix by cyclic Jacobi rotations,
// exact to rounding for any symmetric matrix (repeated eigenvalues,
// indefinite matrices); only the upper triangle is read. w: the eigenvalues
// in increasing order (equal ones in the order of their diagonal places);
// v: their orthonormal eigenvectors as columns (v[i][k] is component i of
// vector k). False only when the sweeps ran out, which rounding alone does
// not cause.
using Sym3 = std::array<std::array<double, 3>, 3>;
bool sym_eigen3(const Sym3& a, std::array<double, 3>& w, Sym3& v);

// 1 + (i - 1) mod n with the remainder taking the sign of i - 1, so that
// 1..n cycle (matcirc(7, 3) = 1). n = 0 gives i unchanged.
int matcirc(int i, int n);

}  // namespace zlib
