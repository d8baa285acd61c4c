// Blocked inversion of a packed symmetric positive-definite matrix.
//
// Square row-major double copy S (lower triangle used, upper kept zero so
// that diagonal blocks can go through the general block product):
//   1. S = L, the Cholesky factor, right-looking by panels of kBlock columns;
//   2. S = W = L^-1, by block columns from the last one;
//   3. inverse = W^T W, computed block by block straight into the packed
//      output.
// Every step is a sequence of kBlock-sized block products (kernel gemm_acc),
// which keeps the operands in cache; the total work is about n^3 multiply-
// adds, like the column-by-column method.
#include "cycle/dense_spd.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace zerna {

namespace {

constexpr int kBlock = 64;

// C(m x nc) += alpha * A(m x kc) * B(kc x nc).
// A(i,k) = a[i*ras + k*cas]; B(k,j) = b[k*ldb + j]; C(i,j) = c[i*ldc + j].
void gemm_acc(int m, int nc, int kc, double alpha, const double* a, std::ptrdiff_t ras,
              std::ptrdiff_t cas, const double* b, std::ptrdiff_t ldb, double* c, std::ptrdiff_t ldc) {
  if (m <= 0 || nc <= 0 || kc <= 0) return;
  const int m4 = m - m % 4, n4 = nc - nc % 4;
  for (int i0 = 0; i0 < m4; i0 += 4) {
    const double* a0 = a + i0 * ras;
    for (int j0 = 0; j0 < n4; j0 += 4) {
      double t[4][4] = {};
      const double* bk = b + j0;
      const double* ak = a0;
      for (int k = 0; k < kc; ++k, bk += ldb, ak += cas) {
        const double x0 = ak[0], x1 = ak[ras], x2 = ak[2 * ras], x3 = ak[3 * ras];
        for (int j = 0; j < 4; ++j) {
          const double y = bk[j];
          t[0][j] += x0 * y;
          t[1][j] += x1 * y;
          t[2][j] += x2 * y;
          t[3][j] += x3 * y;
        }
      }
      for (int r = 0; r < 4; ++r) {
        double* cr = c + (i0 + r) * ldc + j0;
        for (int j = 0; j < 4; ++j) cr[j] += alpha * t[r][j];
      }
    }
    // Right edge.
    for (int j = n4; j < nc; ++j)
      for (int r = 0; r < 4; ++r) {
        double s = 0.0;
        for (int k = 0; k < kc; ++k) s += a0[r * ras + k * cas] * b[k * ldb + j];
        c[(i0 + r) * ldc + j] += alpha * s;
      }
  }
  // Bottom edge.
  for (int i = m4; i < m; ++i)
    for (int j = 0; j < nc; ++j) {
      double s = 0.0;
      for (int k = 0; k < kc; ++k) s += a[i * ras + k * cas] * b[k * ldb + j];
      c[i * ldc + j] += alpha * s;
    }
}

struct Square {
  int n;
  std::vector<double> v;
  explicit Square(int n_) : n(n_), v(static_cast<std::size_t>(n_) * static_cast<std::size_t>(n_), 0.0) {}
  double* row(int i) { return v.data() + static_cast<std::ptrdiff_t>(i) * n; }
  double& at(int i, int j) { return v[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) + static_cast<std::size_t>(j)]; }
};

// Cholesky factor in place; returns the 1-based failing column or 0.
int cholesky(Square& s, const std::vector<double>& diag0) {
  const int n = s.n;
  const std::ptrdiff_t ld = n;
  std::vector<double> pt;
  for (int k0 = 0; k0 < n; k0 += kBlock) {
    const int kb = std::min(kBlock, n - k0);
    // Diagonal block.
    for (int j = k0; j < k0 + kb; ++j) {
      double* rj = s.row(j);
      double v = rj[j];
      for (int p = k0; p < j; ++p) v -= rj[p] * rj[p];
      // A pivot that vanishes at double rounding is a zero pivot: the float
      // input cannot carry a smaller one.
      const double tol = 16.0 * DBL_EPSILON * static_cast<double>(n) * std::fabs(diag0[static_cast<std::size_t>(j)]);
      if (!(v > tol)) return j + 1;
      const double d = std::sqrt(v);
      rj[j] = d;
      for (int i = j + 1; i < k0 + kb; ++i) {
        double* ri = s.row(i);
        double w = ri[j];
        for (int p = k0; p < j; ++p) w -= ri[p] * rj[p];
        ri[j] = w / d;
      }
    }
    const int t0 = k0 + kb;
    if (t0 >= n) break;
    // Panel below the diagonal block: L21 = A21 L11^-T, row by row.
    for (int i = t0; i < n; ++i) {
      double* ri = s.row(i);
      for (int j = k0; j < t0; ++j) {
        const double* rj = s.row(j);
        double w = ri[j];
        for (int p = k0; p < j; ++p) w -= ri[p] * rj[p];
        ri[j] = w / rj[j];
      }
    }
    // Trailing update A22 -= L21 L21^T (lower blocks only), with L21^T packed.
    const int m = n - t0;
    pt.assign(static_cast<std::size_t>(kb) * static_cast<std::size_t>(m), 0.0);
    for (int i = 0; i < m; ++i) {
      const double* ri = s.row(t0 + i) + k0;
      for (int p = 0; p < kb; ++p) pt[static_cast<std::size_t>(p) * static_cast<std::size_t>(m) + static_cast<std::size_t>(i)] = ri[p];
    }
    for (int i0 = 0; i0 < m; i0 += kBlock) {
      const int ib = std::min(kBlock, m - i0);
      for (int j0 = 0; j0 <= i0; j0 += kBlock) {
        const int jb = std::min(kBlock, m - j0);
        gemm_acc(ib, jb, kb, -1.0, s.row(t0 + i0) + k0, ld, 1, pt.data() + j0, m, s.row(t0 + i0) + t0 + j0, ld);
      }
    }
    // The diagonal blocks were updated whole: clear their upper parts again.
    for (int i0 = 0; i0 < m; i0 += kBlock) {
      const int ib = std::min(kBlock, m - i0);
      for (int i = 0; i < ib; ++i)
        for (int j = i + 1; j < ib; ++j) s.at(t0 + i0 + i, t0 + i0 + j) = 0.0;
    }
  }
  return 0;
}

// W = L^-1 in place (lower triangle; upper stays zero).
void invert_lower(Square& s) {
  const int n = s.n;
  const std::ptrdiff_t ld = n;
  std::vector<double> t;
  const int nblk = (n + kBlock - 1) / kBlock;
  for (int b = nblk - 1; b >= 0; --b) {
    const int j0 = b * kBlock;
    const int jb = std::min(kBlock, n - j0);
    const int t0 = j0 + jb;
    const int m = n - t0;
    // T = W22 L21 (W22 already inverted, lower with zero upper part).
    if (m > 0) {
      t.assign(static_cast<std::size_t>(m) * static_cast<std::size_t>(jb), 0.0);
      for (int i0 = 0; i0 < m; i0 += kBlock) {
        const int ib = std::min(kBlock, m - i0);
        for (int k0 = 0; k0 <= i0; k0 += kBlock) {
          const int kbk = std::min(kBlock, m - k0);
          gemm_acc(ib, jb, kbk, 1.0, s.row(t0 + i0) + t0 + k0, ld, 1, s.row(t0 + k0) + j0, ld,
                   t.data() + static_cast<std::ptrdiff_t>(i0) * jb, jb);
        }
      }
    }
    // W11 = L11^-1 in place, column by column from the left: column j needs
    // L in the columns to its right (not yet converted) and its own entries
    // above row i (already converted).
    for (int j = j0; j < t0; ++j) {
      s.at(j, j) = 1.0 / s.at(j, j);
      for (int i = j + 1; i < t0; ++i) {
        double w = 0.0;
        for (int k = j; k < i; ++k) w += s.at(i, k) * s.at(k, j);
        s.at(i, j) = -w / s.at(i, i);
      }
    }
    // W21 = -T W11.
    if (m > 0) {
      for (int i = 0; i < m; ++i) std::fill(s.row(t0 + i) + j0, s.row(t0 + i) + t0, 0.0);
      for (int i0 = 0; i0 < m; i0 += kBlock) {
        const int ib = std::min(kBlock, m - i0);
        gemm_acc(ib, jb, jb, -1.0, t.data() + static_cast<std::ptrdiff_t>(i0) * jb, jb, 1, s.row(j0) + j0, ld,
                 s.row(t0 + i0) + j0, ld);
      }
    }
  }
}

template <class T>
int invert_packed(T* a, int n) {
  if (n <= 0) return 0;
  Square s(n);
  std::vector<double> diag0(static_cast<std::size_t>(n));
  std::size_t k = 0;
  for (int j = 0; j < n; ++j)
    for (int i = j; i < n; ++i) s.at(i, j) = static_cast<double>(a[k++]);
  for (int j = 0; j < n; ++j) diag0[static_cast<std::size_t>(j)] = s.at(j, j);
  if (const int bad = cholesky(s, diag0)) return bad;
  invert_lower(s);
  // Inverse = W^T W: block (I, J), I >= J, = sum over K >= I of W_KI^T W_KJ.
  const std::ptrdiff_t ld = n;
  std::vector<double> tile(static_cast<std::size_t>(kBlock) * kBlock);
  for (int j0 = 0; j0 < n; j0 += kBlock) {
    const int jb = std::min(kBlock, n - j0);
    for (int i0 = j0; i0 < n; i0 += kBlock) {
      const int ib = std::min(kBlock, n - i0);
      std::fill(tile.begin(), tile.end(), 0.0);
      for (int k0 = i0; k0 < n; k0 += kBlock) {
        const int kbk = std::min(kBlock, n - k0);
        gemm_acc(ib, jb, kbk, 1.0, s.row(k0) + i0, 1, ld, s.row(k0) + j0, ld, tile.data(), kBlock);
      }
      for (int jj = 0; jj < jb; ++jj) {
        const int col = j0 + jj + 1;
        const int ifirst = (i0 == j0) ? jj : 0;
        std::size_t pos = packed_index(n, i0 + ifirst + 1, col);
        for (int ii = ifirst; ii < ib; ++ii) a[pos++] = static_cast<T>(tile[static_cast<std::size_t>(ii) * kBlock + static_cast<std::size_t>(jj)]);
      }
    }
  }
  return 0;
}

}  // namespace

int spd_invert_packed(float* a, int n) { return invert_packed(a, n); }
int spd_invert_packed(double* a, int n) { return invert_packed(a, n); }

}  // namespace zerna
