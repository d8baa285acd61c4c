// Blocked inversion of a packed symmetric positive-definite matrix on a
// square column-major double copy S (lower triangle used), with LAPACK and
// BLAS on blocks of columns:
//   1. S = L, the Cholesky factor, right-looking: the diagonal block by
//      dpotrf, the panel below it by dtrsm, the trailing matrix by one
//      dgemm per block column;
//   2. the inverse, block column by block column: with L22 the factor of the
//      trailing rows and columns from the block's first column j0, the
//      lower-right part of A^-1 from j0 on is (L22 L22^T)^-1, so its first
//      block column is two triangular solves of the identity's columns,
//      L22 Y = E and L22^T X = Y (about n^3/3 multiply-adds in all, like
//      dpotri's triangular inverse and product).
// Blocks are the same for any thread count and each is computed by one
// member of the team in a fixed order, so the inverse does not depend on the number of
// threads.
#include "cycle/dense_spd.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "Lib/thread_team.h"
#include "core/blas_threads.h"

extern "C" void dpotrf_(const char* uplo, const blasint* n, double* a, const blasint* lda, blasint* info,
                        std::size_t uplo_len);

namespace zerna {

namespace {

constexpr int kFactorBlock = 256;   // columns per step of the factorisation
constexpr int kInverseBlock = 128;  // columns of a block of the inverse
// Rows or columns per task within those blocks: each row of the panel and
// each column of an update or of the inverse is computed alone by the
// same sequence of operations, so narrower tasks only share the work out
// (a few hundred variables make a handful of blocks); wider ones read the
// factor fewer times, which pays on large matrices.
int task_width(int n) { return n < 1536 ? 32 : 128; }

inline std::size_t at(int i, int j, int ld) {
  return static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(ld);
}

// Cholesky factor in place (lower, column-major, leading dimension n);
// returns the 1-based failing column or 0.
int cholesky(double* a, int n, const std::vector<double>& diag0, zlib::ThreadTeam* team) {
  for (int k0 = 0; k0 < n; k0 += kFactorBlock) {
    const int kb = std::min(kFactorBlock, n - k0);
    blasint nb = kb, ld = n, info = 0;
    dpotrf_("L", &nb, a + at(k0, k0, n), &ld, &info, 1);
    // A pivot that vanishes at double rounding is a zero pivot: the float
    // input cannot carry a smaller one. dpotrf stops only at a pivot <= 0,
    // so the pivots it accepted are looked at again.
    const int done = info > 0 ? static_cast<int>(info) - 1 : kb;
    for (int j = 0; j < done; ++j) {
      const double l = a[at(k0 + j, k0 + j, n)];
      const double tol = 16.0 * DBL_EPSILON * static_cast<double>(n) * std::fabs(diag0[static_cast<std::size_t>(k0 + j)]);
      if (!(l * l > tol)) return k0 + j + 1;
    }
    if (info > 0) return k0 + static_cast<int>(info);
    const int t0 = k0 + kb;
    if (t0 >= n) break;
    // Panel L21 = A21 L11^-T, by blocks of rows.
    const int kTask = task_width(n);
    const int ntask = (n - t0 + kTask - 1) / kTask;
    zlib::run_tasks(team, ntask, [&](int b, int) {
      const int r0 = t0 + b * kTask;
      const int rb = std::min(kTask, n - r0);
      cblas_dtrsm(CblasColMajor, CblasRight, CblasLower, CblasTrans, CblasNonUnit, rb, kb, 1.0, a + at(k0, k0, n), n,
                  a + at(r0, k0, n), n);
    });
    // Trailing update A22 -= L21 L21^T, one block of columns (from its
    // diagonal down) per call, the longest first.
    zlib::run_tasks(team, ntask, [&](int b, int) {
      const int j0 = t0 + b * kTask;
      const int jb = std::min(kTask, n - j0);
      cblas_dgemm(CblasColMajor, CblasNoTrans, CblasTrans, n - j0, jb, kb, -1.0, a + at(j0, k0, n), n,
                  a + at(j0, k0, n), n, 1.0, a + at(j0, j0, n), n);
    });
  }
  return 0;
}

template <class T>
int invert_packed(T* a, int n, zlib::ThreadTeam* team, ScratchArray<double>* work) {
  if (n <= 0) return 0;
  BlasSingleThread one_thread_per_call;
  const std::size_t nn = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  // Block b of the inverse: columns j0 .. j0+jb-1 from the diagonal down, at
  // start[b] of the second work area (each block owns its own stretch).
  const int nblk = (n + kInverseBlock - 1) / kInverseBlock;
  std::vector<std::size_t> start(static_cast<std::size_t>(nblk) + 1, 0);
  for (int b = 0; b < nblk; ++b)
    start[static_cast<std::size_t>(b) + 1] =
        start[static_cast<std::size_t>(b)] + static_cast<std::size_t>(n - b * kInverseBlock) * static_cast<std::size_t>(std::min(kInverseBlock, n - b * kInverseBlock));
  std::unique_ptr<MappedArray<double>> own;
  double* s = nullptr;
  if (work) {
    s = work->get(nn + start.back());
  } else {
    own = std::make_unique<MappedArray<double>>(nn + start.back());
    s = own->data();
  }
  double* xs = s + nn;

  // The square copy, by the same blocks of columns.
  std::vector<double> diag0(static_cast<std::size_t>(n));
  zlib::run_tasks(team, nblk, [&](int b, int) {
    const int j1 = std::min(n, (b + 1) * kInverseBlock);
    std::size_t k = packed_index(n, b * kInverseBlock + 1, b * kInverseBlock + 1);
    for (int j = b * kInverseBlock; j < j1; ++j) {
      double* col = s + at(0, j, n);
      for (int i = j; i < n; ++i) col[i] = static_cast<double>(a[k++]);
      diag0[static_cast<std::size_t>(j)] = col[j];
    }
  });
  if (const int bad = cholesky(s, n, diag0, team)) return bad;

  // Block column b of the inverse, from its diagonal down, straight into
  // the packed output; a task takes kTask of its columns, the costliest
  // (first) blocks first.
  const int kTask = task_width(n);
  const int per_block = kInverseBlock / kTask;
  zlib::run_tasks(team, nblk * per_block, [&](int task, int) {
    const int b = task / per_block;
    const int j0 = b * kInverseBlock;
    const int jb = std::min(kInverseBlock, n - j0);
    const int c0 = (task % per_block) * kTask;
    if (c0 >= jb) return;
    const int w = std::min(kTask, jb - c0);
    const int m = n - j0;
    double* x = xs + start[static_cast<std::size_t>(b)] + at(0, c0, m);
    std::fill(x, x + static_cast<std::size_t>(m) * static_cast<std::size_t>(w), 0.0);
    for (int c = 0; c < w; ++c) x[at(c0 + c, c, m)] = 1.0;
    const double* l22 = s + at(j0, j0, n);
    cblas_dtrsm(CblasColMajor, CblasLeft, CblasLower, CblasNoTrans, CblasNonUnit, m, w, 1.0, l22, n, x, m);
    cblas_dtrsm(CblasColMajor, CblasLeft, CblasLower, CblasTrans, CblasNonUnit, m, w, 1.0, l22, n, x, m);
    for (int c = 0; c < w; ++c) {
      std::size_t pos = packed_index(n, j0 + c0 + c + 1, j0 + c0 + c + 1);
      const double* xc = x + at(0, c, m);
      for (int i = c0 + c; i < m; ++i) a[pos++] = static_cast<T>(xc[i]);
    }
  });
  return 0;
}

}  // namespace

int spd_invert_packed(float* a, int n, zlib::ThreadTeam* team, ScratchArray<double>* work) {
  return invert_packed(a, n, team, work);
}
int spd_invert_packed(double* a, int n, zlib::ThreadTeam* team, ScratchArray<double>* work) {
  return invert_packed(a, n, team, work);
}

}  // namespace zerna
