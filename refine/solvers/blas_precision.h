// The BLAS and LAPACK calls of the eigen-decomposition under one name for
// single and double precision, so that its code serves both.
#pragma once

#include <cstddef>

#include <cblas.h>

extern "C" {
// These Fortran routines are declared by hand, so the linker checks names but not argument types:
// a wrong type or a missing argument here still links and corrupts the call. Arguments go by
// pointer, scalars included, and each character argument adds a hidden length, passed by value as
// a std::size_t after the last regular argument. blasint comes from cblas.h, so the integer width
// follows the BLAS build.
void ssytrd_(const char* uplo, const blasint* n, float* a, const blasint* lda, float* d, float* e, float* tau,
             float* work, const blasint* lwork, blasint* info, std::size_t);
void dsytrd_(const char* uplo, const blasint* n, double* a, const blasint* lda, double* d, double* e, double* tau,
             double* work, const blasint* lwork, blasint* info, std::size_t);
// No character arguments, hence no trailing length. alpha is input and output: it enters as the
// first element of the vector and leaves as the value that the reflection puts there, while x is
// overwritten by the rest of the reflector, whose leading 1 is implied and not stored.
void slarfg_(const blasint* n, float* alpha, float* x, const blasint* incx, float* tau);
void dlarfg_(const blasint* n, double* alpha, double* x, const blasint* incx, double* tau);
// Two character arguments, direct and storev, so two lengths close the list.
void slarft_(const char* direct, const char* storev, const blasint* n, const blasint* k, const float* v,
             const blasint* ldv, const float* tau, float* t, const blasint* ldt, std::size_t, std::size_t);
void dlarft_(const char* direct, const char* storev, const blasint* n, const blasint* k, const double* v,
             const blasint* ldv, const double* tau, double* t, const blasint* ldt, std::size_t, std::size_t);
// Works in place: d enters as the diagonal and leaves as the eigenvalues in ascending order, and e
// is destroyed. A positive info means that the iteration did not converge.
void ssterf_(const blasint* n, float* d, float* e, blasint* info);
void dsterf_(const blasint* n, double* d, double* e, blasint* info);
void sormtr_(const char* side, const char* uplo, const char* trans, const blasint* m, const blasint* n,
             const float* a, const blasint* lda, const float* tau, float* c, const blasint* ldc, float* work,
             const blasint* lwork, blasint* info, std::size_t, std::size_t, std::size_t);
void dormtr_(const char* side, const char* uplo, const char* trans, const blasint* m, const blasint* n,
             const double* a, const blasint* lda, const double* tau, double* c, const blasint* ldc, double* work,
             const blasint* lwork, blasint* info, std::size_t, std::size_t, std::size_t);
void sstedc_(const char* compz, const blasint* n, float* d, float* e, float* z, const blasint* ldz, float* work,
             const blasint* lwork, blasint* iwork, const blasint* liwork, blasint* info, std::size_t);
void dstedc_(const char* compz, const blasint* n, double* d, double* e, double* z, const blasint* ldz, double* work,
             const blasint* lwork, blasint* iwork, const blasint* liwork, blasint* info, std::size_t);
// k is an output, the number of eigenvalues left after deflation, and rho is changed too, which is
// why neither is const although both are scalars.
void slaed2_(blasint* k, const blasint* n, const blasint* n1, float* d, float* q, const blasint* ldq, blasint* indxq,
             float* rho, float* z, float* dlamda, float* w, float* q2, blasint* indx, blasint* indxc, blasint* indxp,
             blasint* coltyp, blasint* info);
void dlaed2_(blasint* k, const blasint* n, const blasint* n1, double* d, double* q, const blasint* ldq, blasint* indxq,
             double* rho, double* z, double* dlamda, double* w, double* q2, blasint* indx, blasint* indxc,
             blasint* indxp, blasint* coltyp, blasint* info);
// i counts from 1, as in Fortran: the first root is i = 1, so a zero-based loop variable has to be
// passed as i + 1.
void slaed4_(const blasint* n, const blasint* i, const float* d, const float* z, float* delta, const float* rho,
             float* dlam, blasint* info);
void dlaed4_(const blasint* n, const blasint* i, const double* d, const double* z, double* delta, const double* rho,
             double* dlam, blasint* info);
// The result in index is 1-based. With a = {1, 4, 2, 3}, n1 = n2 = 2 and both strides 1, it is {1,
// 3, 4, 2}; a stride of -1 reads that half as descending.
void slamrg_(const blasint* n1, const blasint* n2, const float* a, const blasint* strd1, const blasint* strd2,
             blasint* index);
void dlamrg_(const blasint* n1, const blasint* n2, const double* a, const blasint* strd1, const blasint* strd2,
             blasint* index);
}

namespace zerna {
namespace blasp {

// The overloads differ in element type alone, so code templated on float or double calls one name
// and the pointer arguments choose the routine. float* and double* do not convert to each other,
// so mixed buffers fail to compile. With *lw = -1 the call just stores the wanted workspace size
// in w[0], as a floating-point number.
inline void sytrd(const char* u, const blasint* n, float* a, const blasint* lda, float* d, float* e, float* tau,
                  float* w, const blasint* lw, blasint* info) {
  // The final 1 is the hidden length of u, of which a single character counts.
  ssytrd_(u, n, a, lda, d, e, tau, w, lw, info, 1);
}
inline void sytrd(const char* u, const blasint* n, double* a, const blasint* lda, double* d, double* e, double* tau,
                  double* w, const blasint* lw, blasint* info) {
  dsytrd_(u, n, a, lda, d, e, tau, w, lw, info, 1);
}
inline void larfg(const blasint* n, float* alpha, float* x, const blasint* incx, float* tau) {
  slarfg_(n, alpha, x, incx, tau);
}
inline void larfg(const blasint* n, double* alpha, double* x, const blasint* incx, double* tau) {
  dlarfg_(n, alpha, x, incx, tau);
}
// Direction and storage are fixed: reflectors multiplied in forward order and stored as the
// columns of v, which makes t upper triangular. Vectors stored by rows would need another wrapper.
inline void larft(const blasint* n, const blasint* k, const float* v, const blasint* ldv, const float* tau, float* t,
                  const blasint* ldt) {
  slarft_("F", "C", n, k, v, ldv, tau, t, ldt, 1, 1);
}
inline void larft(const blasint* n, const blasint* k, const double* v, const blasint* ldv, const double* tau,
                  double* t, const blasint* ldt) {
  dlarft_("F", "C", n, k, v, ldv, tau, t, ldt, 1, 1);
}
inline void sterf(const blasint* n, float* d, float* e, blasint* info) { ssterf_(n, d, e, info); }
inline void sterf(const blasint* n, double* d, double* e, blasint* info) { dsterf_(n, d, e, info); }
// Overwrites c with Q * c, where Q is the product of the reflectors that sytrd left in a and tau;
// uplo must be the one given to sytrd. This turns eigenvectors of the tridiagonal matrix into
// those of the full one.
inline void ormtr(const char* uplo, const blasint* n, const float* a, const float* tau, float* c, float* w,
                  const blasint* lw, blasint* info) {
  // n serves as both dimensions and both leading dimensions, so a and c must be square with no
  // padding between columns. A 100 by 100 matrix kept with a column stride of 128 would be read
  // from the wrong places.
  sormtr_("L", uplo, "N", n, n, a, n, tau, c, n, w, lw, info, 1, 1, 1);
}
inline void ormtr(const char* uplo, const blasint* n, const double* a, const double* tau, double* c, double* w,
                  const blasint* lw, blasint* info) {
  dormtr_("L", uplo, "N", n, n, a, n, tau, c, n, w, lw, info, 1, 1, 1);
}
inline void stedc(const blasint* n, float* d, float* e, float* z, const blasint* ldz, float* w, const blasint* lw,
                  blasint* iw, const blasint* liw, blasint* info) {
  // "I" asks for the eigenvectors of the tridiagonal matrix itself: z is set up inside, so its
  // previous contents do not matter.
  sstedc_("I", n, d, e, z, ldz, w, lw, iw, liw, info, 1);
}
inline void stedc(const blasint* n, double* d, double* e, double* z, const blasint* ldz, double* w, const blasint* lw,
                  blasint* iw, const blasint* liw, blasint* info) {
  dstedc_("I", n, d, e, z, ldz, w, lw, iw, liw, info, 1);
}
// Must run before laed4 in a merge step: its k, dlamda, w and updated rho describe the reduced
// problem whose roots laed4 finds.
inline void laed2(blasint* k, const blasint* n, const blasint* n1, float* d, float* q, const blasint* ldq,
                  blasint* indxq, float* rho, float* z, float* dlamda, float* w, float* q2, blasint* indx,
                  blasint* indxc, blasint* indxp, blasint* coltyp, blasint* info) {
  slaed2_(k, n, n1, d, q, ldq, indxq, rho, z, dlamda, w, q2, indx, indxc, indxp, coltyp, info);
}
inline void laed2(blasint* k, const blasint* n, const blasint* n1, double* d, double* q, const blasint* ldq,
                  blasint* indxq, double* rho, double* z, double* dlamda, double* w, double* q2, blasint* indx,
                  blasint* indxc, blasint* indxp, blasint* coltyp, blasint* info) {
  dlaed2_(k, n, n1, d, q, ldq, indxq, rho, z, dlamda, w, q2, indx, indxc, indxp, coltyp, info);
}
// Finds one root per call, so the caller loops over i and should test info after each call. delta
// is rewritten for each root.
inline void laed4(const blasint* n, const blasint* i, const float* d, const float* z, float* delta, const float* rho,
                  float* dlam, blasint* info) {
  slaed4_(n, i, d, z, delta, rho, dlam, info);
}
inline void laed4(const blasint* n, const blasint* i, const double* d, const double* z, double* delta,
                  const double* rho, double* dlam, blasint* info) {
  dlaed4_(n, i, d, z, delta, rho, dlam, info);
}
inline void lamrg(const blasint* n1, const blasint* n2, const float* a, const blasint* s1, const blasint* s2,
                  blasint* index) {
  slamrg_(n1, n2, a, s1, s2, index);
}
inline void lamrg(const blasint* n1, const blasint* n2, const double* a, const blasint* s1, const blasint* s2,
                  blasint* index) {
  dlamrg_(n1, n2, a, s1, s2, index);
}

// From here on the wrappers use the CBLAS interface: scalars go by value and the storage order is
// an explicit argument. The LAPACK wrappers above take no order and expect column-major data, so
// matrices shared with them need CblasColMajor here. With beta = 0, y is overwritten without being
// read.
inline void gemv(CBLAS_ORDER o, CBLAS_TRANSPOSE t, blasint m, blasint n, float alpha, const float* a, blasint lda,
                 const float* x, blasint incx, float beta, float* y, blasint incy) {
  cblas_sgemv(o, t, m, n, alpha, a, lda, x, incx, beta, y, incy);
}
inline void gemv(CBLAS_ORDER o, CBLAS_TRANSPOSE t, blasint m, blasint n, double alpha, const double* a, blasint lda,
                 const double* x, blasint incx, double beta, double* y, blasint incy) {
  cblas_dgemv(o, t, m, n, alpha, a, lda, x, incx, beta, y, incy);
}
// Reads just the triangle named by u; the other one may hold unrelated data.
inline void symv(CBLAS_ORDER o, CBLAS_UPLO u, blasint n, float alpha, const float* a, blasint lda, const float* x,
                 blasint incx, float beta, float* y, blasint incy) {
  cblas_ssymv(o, u, n, alpha, a, lda, x, incx, beta, y, incy);
}
inline void symv(CBLAS_ORDER o, CBLAS_UPLO u, blasint n, double alpha, const double* a, blasint lda, const double* x,
                 blasint incx, double beta, double* y, blasint incy) {
  cblas_dsymv(o, u, n, alpha, a, lda, x, incx, beta, y, incy);
}
// The pointer decides the overload, not the scalar: a double literal passed with a float* still
// selects the float version and is narrowed.
inline void scal(blasint n, float a, float* x, blasint incx) { cblas_sscal(n, a, x, incx); }
inline void scal(blasint n, double a, double* x, blasint incx) { cblas_dscal(n, a, x, incx); }
// The result has the element type, so a float sum is returned in single precision. For n = 0 it is
// 0.
inline float dot(blasint n, const float* x, blasint incx, const float* y, blasint incy) {
  return cblas_sdot(n, x, incx, y, incy);
}
inline double dot(blasint n, const double* x, blasint incx, const double* y, blasint incy) {
  return cblas_ddot(n, x, incx, y, incy);
}
inline void axpy(blasint n, float a, const float* x, blasint incx, float* y, blasint incy) {
  cblas_saxpy(n, a, x, incx, y, incy);
}
inline void axpy(blasint n, double a, const double* x, blasint incx, double* y, blasint incy) {
  cblas_daxpy(n, a, x, incx, y, incy);
}
inline float nrm2(blasint n, const float* x, blasint incx) { return cblas_snrm2(n, x, incx); }
inline double nrm2(blasint n, const double* x, blasint incx) { return cblas_dnrm2(n, x, incx); }
// m, n and k are the sizes after transposition: op(a) is m by k, op(b) is k by n. In column-major
// order a transposed a is therefore stored k by m and needs lda >= k. c must not overlap a or b.
inline void gemm(CBLAS_ORDER o, CBLAS_TRANSPOSE ta, CBLAS_TRANSPOSE tb, blasint m, blasint n, blasint k, float alpha,
                 const float* a, blasint lda, const float* b, blasint ldb, float beta, float* c, blasint ldc) {
  cblas_sgemm(o, ta, tb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}
inline void gemm(CBLAS_ORDER o, CBLAS_TRANSPOSE ta, CBLAS_TRANSPOSE tb, blasint m, blasint n, blasint k,
                 double alpha, const double* a, blasint lda, const double* b, blasint ldb, double beta, double* c,
                 blasint ldc) {
  cblas_dgemm(o, ta, tb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}
// Multiplies in place, so b is both operand and result and must be copied first if still needed.
// The triangle a has order m on the left side and n on the right. With CblasUnit its diagonal is
// taken as ones and not read, which suits reflector blocks with implied ones.
inline void trmm(CBLAS_ORDER o, CBLAS_SIDE s, CBLAS_UPLO u, CBLAS_TRANSPOSE t, CBLAS_DIAG d, blasint m, blasint n,
                 float alpha, const float* a, blasint lda, float* b, blasint ldb) {
  cblas_strmm(o, s, u, t, d, m, n, alpha, a, lda, b, ldb);
}
inline void trmm(CBLAS_ORDER o, CBLAS_SIDE s, CBLAS_UPLO u, CBLAS_TRANSPOSE t, CBLAS_DIAG d, blasint m, blasint n,
                 double alpha, const double* a, blasint lda, double* b, blasint ldb) {
  cblas_dtrmm(o, s, u, t, d, m, n, alpha, a, lda, b, ldb);
}

}  // namespace blasp
}  // namespace zerna
