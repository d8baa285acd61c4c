// Symmetric eigen-decomposition (see sym_eigen.h), with LAPACK, the same
// code in single and double precision:
// - the matrix is reduced to tridiagonal form by Householder reflections:
//   from 256 variables on, blocked as LAPACK's ssytrd, with the product of
//   the trailing matrix and each reflector and the rank-2k update of each
//   panel cut into fixed blocks shared by the run's team (ssytrd would run
//   on one core); below, by ssytrd itself; both start at the last column;
// - the implicit-shift QL iteration runs on that tridiagonal without
//   vectors (a few n^2 operations): its iteration counts give the notice at
//   30 and the failure at 50 iterations that the program reports;
// - divide and conquer on the team (tridiagonal_dc.h) gives the
//   eigenvalues and the eigenvectors of the tridiagonal; the reflectors of
//   the reduction turn them into those of the matrix, panel by panel as
//   block reflectors over fixed blocks of columns shared by the team
//   (below 256 variables, sormtr in one call).
// Every LAPACK call runs single-threaded and the blocks do not depend on
// the thread count, so neither does the result.
#include "solvers/sym_eigen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <thread>

#include "Lib/fortran_io.h"
#include "core/blas_threads.h"
#include "core/errors.h"
#include "core/run_threads.h"
#include "solvers/blas_precision.h"
#include "solvers/tridiagonal_dc.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

constexpr int kWarnIter = 30;   // QL iterations that draw a notice
constexpr int kMaxIter = 50;    // QL iterations that end the run
constexpr int kColumns = 64;    // eigenvector columns per block of the back-transformation
constexpr int kOwnFrom = 256;   // order from which the reduction is shared out (below it, ssytrd)
constexpr int kPanel = 32;      // columns per panel of the reduction
constexpr int kSymvRows = 128;  // rows per task of the matrix-vector product
constexpr int kUpdateCols = 128;  // columns per task of the panel update

inline std::size_t at(int i, int j, int ld) {
  return static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(ld);
}

// y = A v for the symmetric m x m matrix A of which the lower triangle is
// stored (column-major, leading dimension ld), by fixed blocks of rows:
// each block reads its rows left of the diagonal, its diagonal block and
// its column below the diagonal.
template <typename T>
void symv_rows(int m, const T* A, int ld, const T* v, T* y, zlib::ThreadTeam* team) {
  zlib::run_tasks(team, (m + kSymvRows - 1) / kSymvRows, [&](int b, int) {
    const int r0 = b * kSymvRows, r1 = std::min(m, r0 + kSymvRows), rb = r1 - r0;
    T* yb = y + r0;
    blasp::symv(CblasColMajor, CblasLower, rb, T(1), A + at(r0, r0, ld), ld, v + r0, 1, T(0), yb, 1);
    if (r0 > 0) blasp::gemv(CblasColMajor, CblasNoTrans, rb, r0, T(1), A + at(r0, 0, ld), ld, v, 1, T(1), yb, 1);
    if (r1 < m)
      blasp::gemv(CblasColMajor, CblasTrans, m - r1, rb, T(1), A + at(r1, r0, ld), ld, v + r1, 1, T(1), yb, 1);
  });
}

// Householder reduction of the lower triangle of a (n x n, column-major)
// to the tridiagonal d (diagonal), e (e[i] = element (i+1, i)), with the
// reflectors left below the subdiagonal and their factors in tau, as
// LAPACK's ssytrd("L") leaves them for sormtr. Panels of kPanel columns:
// within a panel each column is brought up to date from the panel's
// earlier reflectors (W holds their products, as in slatrd); after it the
// trailing matrix takes the panel's rank-2k update.
template <typename T>
void tridiagonal_lower(int n, T* a, T* d, T* e, T* tau, zlib::ThreadTeam* team) {
  const int ld = n;
  std::vector<T> wbuf(static_cast<std::size_t>(n) * kPanel);
  for (int i0 = 0; i0 < n; i0 += kPanel) {
    const int m = n - i0;  // order of the trailing matrix at this panel
    const bool last = i0 + kPanel >= n;
    const int pn = last ? m : kPanel;
    T* A = a + at(i0, i0, ld);
    T* W = wbuf.data();
    const int ldw = m;
    for (int i = 0; i < pn; ++i) {
      if (i > 0) {
        blasp::gemv(CblasColMajor, CblasNoTrans, m - i, i, T(-1), A + at(i, 0, ld), ld, W + at(i, 0, ldw), ldw,
                    T(1), A + at(i, i, ld), 1);
        blasp::gemv(CblasColMajor, CblasNoTrans, m - i, i, T(-1), W + at(i, 0, ldw), ldw, A + at(i, 0, ld), ld,
                    T(1), A + at(i, i, ld), 1);
      }
      if (i == m - 1) break;
      const blasint len = m - i - 1, one = 1;
      blasp::larfg(&len, A + at(i + 1, i, ld), A + at(std::min(i + 2, m - 1), i, ld), &one, &tau[i0 + i]);
      e[i0 + i] = A[at(i + 1, i, ld)];
      A[at(i + 1, i, ld)] = T(1);
      const T* v = A + at(i + 1, i, ld);
      T* w = W + at(i + 1, i, ldw);
      const int mv = m - i - 1;
      symv_rows(mv, A + at(i + 1, i + 1, ld), ld, v, w, team);
      if (i > 0) {
        T* t = W + at(0, i, ldw);
        blasp::gemv(CblasColMajor, CblasTrans, mv, i, T(1), W + at(i + 1, 0, ldw), ldw, v, 1, T(0), t, 1);
        blasp::gemv(CblasColMajor, CblasNoTrans, mv, i, T(-1), A + at(i + 1, 0, ld), ld, t, 1, T(1), w, 1);
        blasp::gemv(CblasColMajor, CblasTrans, mv, i, T(1), A + at(i + 1, 0, ld), ld, v, 1, T(0), t, 1);
        blasp::gemv(CblasColMajor, CblasNoTrans, mv, i, T(-1), W + at(i + 1, 0, ldw), ldw, t, 1, T(1), w, 1);
      }
      const T ti = tau[i0 + i];
      blasp::scal(mv, ti, w, 1);
      const T alpha = T(-0.5) * ti * blasp::dot(mv, w, 1, v, 1);
      blasp::axpy(mv, alpha, v, 1, w, 1);
    }
    if (!last) {
      // A22 -= V W^T + W V^T by blocks of columns (each from its diagonal
      // down; the strict upper part of a diagonal block is never read).
      const int t0 = kPanel, mt = m - kPanel;
      zlib::run_tasks(team, (mt + kUpdateCols - 1) / kUpdateCols, [&](int b, int) {
        const int c0 = t0 + b * kUpdateCols, cb = std::min(kUpdateCols, m - c0);
        T* C = A + at(c0, c0, ld);
        blasp::gemm(CblasColMajor, CblasNoTrans, CblasTrans, m - c0, cb, kPanel, T(-1), A + at(c0, 0, ld), ld,
                    W + at(c0, 0, ldw), ldw, T(1), C, ld);
        blasp::gemm(CblasColMajor, CblasNoTrans, CblasTrans, m - c0, cb, kPanel, T(-1), W + at(c0, 0, ldw), ldw,
                    A + at(c0, 0, ld), ld, T(1), C, ld);
      });
    }
    for (int j = 0; j < pn; ++j) {
      if (i0 + j < n - 1) A[at(j + 1, j, ld)] = e[i0 + j];
      d[i0 + j] = A[at(j, j, ld)];
    }
  }
}

// Z = Q Z for the Q = H(0) H(1) ... H(n-2) of tridiagonal_lower: the
// panels of kPanel reflectors from the last to the first, each as the
// block reflector I - V T V^T (T from slarft), applied to fixed blocks of
// columns of Z shared by the team.
template <typename T>
void back_transform(int n, const T* a, const T* tau, T* z, zlib::ThreadTeam* team) {
  const int ld = n;
  const int nblk = (n + kColumns - 1) / kColumns;
  std::vector<T> vd, t(static_cast<size_t>(kPanel) * kPanel);
  std::vector<std::vector<T>> scratch(static_cast<size_t>(team ? team->size() : 1));
  for (int i0 = (n - 2) / kPanel * kPanel; i0 >= 0; i0 -= kPanel) {
    const int k = std::min(kPanel, n - 1 - i0), m = n - 1 - i0;
    // V with its unit diagonal and zeros above it written out.
    vd.assign(static_cast<size_t>(m) * static_cast<size_t>(k), T(0));
    for (int j = 0; j < k; ++j) {
      T* col = vd.data() + at(0, j, m);
      col[j] = T(1);
      for (int r = j + 1; r < m; ++r) col[r] = a[at(i0 + 1 + r, i0 + j, ld)];
    }
    const blasint bm = m, bk = k;
    blasp::larft(&bm, &bk, vd.data(), &bm, tau + i0, t.data(), &bk);
    zlib::run_tasks(team, nblk, [&](int b, int member) {
      const int c0 = b * kColumns, nc = std::min(kColumns, n - c0);
      std::vector<T>& w = scratch[static_cast<size_t>(member)];
      w.resize(static_cast<size_t>(k) * static_cast<size_t>(nc));
      T* zb = z + at(i0 + 1, c0, ld);
      blasp::gemm(CblasColMajor, CblasTrans, CblasNoTrans, k, nc, m, T(1), vd.data(), m, zb, ld, T(0), w.data(), k);
      blasp::trmm(CblasColMajor, CblasLeft, CblasUpper, CblasNoTrans, CblasNonUnit, k, nc, T(1), t.data(), k,
                  w.data(), k);
      blasp::gemm(CblasColMajor, CblasNoTrans, CblasNoTrans, m, nc, k, T(-1), vd.data(), m, w.data(), k, T(1), zb, ld);
    });
  }
}

// Implicit-shift QL on the tridiagonal d (diagonal) and e (e[i] = element
// (i, i-1), e[0] unused), eigenvalues only: the iteration counts.
template <typename T>
SymEigenStatus ql_iterate(int n, std::vector<T> d, std::vector<T> e, void (*on_warning)(void*), void* ctx) {
  SymEigenStatus status;
  for (int i = 1; i < n; ++i) e[static_cast<size_t>(i - 1)] = e[static_cast<size_t>(i)];
  if (n > 0) e[static_cast<size_t>(n - 1)] = T(0);
  // The iteration is the same on the tridiagonal times a power of two, bit
  // for bit, as long as nothing over- or underflows: brought to a largest
  // element in [0.5, 1), its squares neither overflow nor (down to the
  // square root of the smallest normal number, 1e-19 in single precision,
  // below which an off-diagonal is taken as zero) underflow.
  // Left alone, a matrix of many equal eigenvalues (a rank-deficient normal
  // matrix) leaves off-diagonals in the subnormal range, where no relative
  // test ever holds and the rotations underflow.
  T amax = T(0);
  for (int i = 0; i < n; ++i)
    for (T x : {d[static_cast<size_t>(i)], e[static_cast<size_t>(i)]})
      if (std::isfinite(x)) amax = std::max(amax, std::fabs(x));
  if (amax > T(0)) {
    int ex = 0;
    std::frexp(amax, &ex);
    for (int i = 0; i < n; ++i) {
      d[static_cast<size_t>(i)] = std::ldexp(d[static_cast<size_t>(i)], -ex);
      e[static_cast<size_t>(i)] = std::ldexp(e[static_cast<size_t>(i)], -ex);
    }
  }
  const T negligible = std::sqrt(std::numeric_limits<T>::min());
  auto D = [&d](int i) -> T& { return d[static_cast<size_t>(i)]; };
  auto E = [&e](int i) -> T& { return e[static_cast<size_t>(i)]; };
  for (int l = 0; l < n; ++l) {
    int iter = 0;
    for (;;) {
      int m = l;
      for (; m < n - 1; ++m) {
        const T dd = std::fabs(D(m)) + std::fabs(D(m + 1));
        if (std::fabs(E(m)) + dd == dd || std::fabs(E(m)) <= negligible) break;
      }
      if (m == l) break;
      if (iter == kWarnIter) {
        ++status.warned;
        if (on_warning) on_warning(ctx);
      }
      if (iter == kMaxIter) {
        status.converged = false;
        status.failed_index = l + 1;
        return status;
      }
      ++iter;
      T g = (D(l + 1) - D(l)) / (T(2) * E(l));
      T r = std::sqrt(g * g + T(1));
      g = D(m) - D(l) + E(l) / (g + (g >= T(0) ? r : -r));
      T s = T(1), c = T(1), p = T(0);
      bool deflated = false;
      for (int i = m - 1; i >= l; --i) {
        const T f = s * E(i);
        const T b = c * E(i);
        r = std::sqrt(f * f + g * g);
        E(i + 1) = r;
        if (r == T(0)) {
          D(i + 1) -= p;
          E(m) = T(0);
          deflated = true;
          break;
        }
        s = f / r;
        c = g / r;
        g = D(i + 1) - p;
        r = (D(i) - g) * s + T(2) * c * b;
        p = s * r;
        D(i + 1) = g + p;
        g = c * r - b;
      }
      if (deflated) continue;
      D(l) -= p;
      E(l) = g;
      E(m) = T(0);
    }
  }
  return status;
}

// Order of the eigenvalues: ascending, ties (and values that are not
// numbers, put last) in delivery order.
template <typename T>
std::vector<int> ascending_order(const std::vector<T>& d) {
  std::vector<int> order(d.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&d](int x, int y) {
    const T a = d[static_cast<size_t>(x)], b = d[static_cast<size_t>(y)];
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
  });
  return order;
}

template <typename T>
SymEigenStatus decompose(int n, const T* a_in, T* w, T* v, void (*on_warning)(void*), void* ctx,
                         zlib::ThreadTeam* team) {
  SymEigenStatus status;
  if (n <= 0) return status;
  BlasSingleThread one_thread_per_call;
  const size_t nn = static_cast<size_t>(n);
  const blasint bn = n;
  // The lower triangle of the row-major input, read by columns: for
  // LAPACK's reduction on small matrices, as its upper triangle (the
  // reduction then starts at the last column); for the shared-out one, as
  // the lower triangle of the matrix in reverse order, P A P, so that it
  // too starts at the last column and gives the same tridiagonal, whose
  // grading the QL iteration's counts depend on.
  const bool own = n >= kOwnFrom;
  const char* uplo = own ? "L" : "U";
  MappedArray<T> a(nn * nn);
  std::vector<T> d(nn), e(nn, T(0)), tau(nn, T(0));
  blasint info = 0;
  if (own) {
    for (size_t i = 0; i < nn; ++i)
      for (size_t j = 0; j <= i; ++j) a[i + j * nn] = a_in[(nn - 1 - j) * nn + (nn - 1 - i)];
    std::vector<T> dr(nn), er(nn, T(0));
    tridiagonal_lower(n, a.data(), dr.data(), er.data(), tau.data(), team);
    for (size_t k = 0; k < nn; ++k) d[k] = dr[nn - 1 - k];
    for (size_t k = 0; k + 1 < nn; ++k) e[k] = er[nn - 2 - k];
  } else {
    for (size_t i = 0; i < nn; ++i) std::copy(a_in + i * nn, a_in + i * nn + i + 1, a.data() + i * nn);
    blasint lwork = -1;
    T query = T(0);
    blasp::sytrd(uplo, &bn, a.data(), &bn, d.data(), e.data(), tau.data(), &query, &lwork, &info);
    lwork = std::max<blasint>(1, static_cast<blasint>(query));
    std::vector<T> work(static_cast<size_t>(lwork));
    blasp::sytrd(uplo, &bn, a.data(), &bn, d.data(), e.data(), tau.data(), work.data(), &lwork, &info);
  }

  // e[i] is element (i, i+1) of the tridiagonal.
  std::vector<T> e_below(nn, T(0));
  for (size_t i = 1; i < nn; ++i) e_below[i] = e[i - 1];
  // The QL counts (a few n^2 scalar operations on one core) are taken on a
  // thread of their own while the team solves the tridiagonal; the notices
  // are given once they are known, before anything else is written.
  MappedArray<T> z(v ? nn * nn : 0);
  if (v && own) {
    std::vector<T> dq = d;
    std::thread ql([&] { status = ql_iterate(n, std::move(dq), std::move(e_below), nullptr, nullptr); });
    try {
      info = tridiagonal_eigen(n, d.data(), e.data(), z.data(), team);
    } catch (...) {
      ql.join();
      throw;
    }
    ql.join();
    if (on_warning)
      for (int k = 0; k < status.warned; ++k) on_warning(ctx);
    if (!status.converged) return status;
  } else {
    status = ql_iterate(n, d, e_below, on_warning, ctx);
    if (!status.converged) return status;
    if (v)
      info = tridiagonal_eigen(n, d.data(), e.data(), z.data(), team);
    else
      blasp::sterf(&bn, d.data(), e.data(), &info);
  }
  if (info != 0) {
    status.converged = false;
    status.failed_index = info > 0 ? static_cast<int>(info % (bn + 1)) : 1;
    return status;
  }
  if (v && own) {
    // The reversed reduction's vectors are P Q P z.
    auto reverse_rows = [&] {
      zlib::run_tasks(team, (n + kColumns - 1) / kColumns, [&](int b, int) {
        for (size_t c = static_cast<size_t>(b) * kColumns; c < std::min(nn, static_cast<size_t>(b + 1) * kColumns); ++c)
          std::reverse(z.data() + c * nn, z.data() + (c + 1) * nn);
      });
    };
    reverse_rows();
    back_transform(n, a.data(), tau.data(), z.data(), team);
    reverse_rows();
  } else if (v) {
    blasint lw = -1;
    T q = T(0);
    blasp::ormtr(uplo, &bn, a.data(), tau.data(), z.data(), &q, &lw, &info);
    lw = std::max<blasint>(1, static_cast<blasint>(q));
    std::vector<T> wk(static_cast<size_t>(lw));
    blasp::ormtr(uplo, &bn, a.data(), tau.data(), z.data(), wk.data(), &lw, &info);
  }

  const std::vector<int> order = ascending_order(d);
  for (size_t s = 0; s < nn; ++s) w[s] = d[static_cast<size_t>(order[s])];
  if (v) {
    for (size_t s = 0; s < nn; ++s) {
      const T* src = z.data() + static_cast<size_t>(order[s]) * nn;
      for (size_t i = 0; i < nn; ++i) v[i * nn + s] = src[i];
    }
  }
  return status;
}

void ql_notice(void* ctx) {
  ZernaState& st = *static_cast<ZernaState*>(ctx);
  st.io.to_console(fio::free_line({"Procedure QLVECTORS"}));
  st.io.to_console(fio::free_line({"Warning: iter = ", kWarnIter}));
}

template <typename T>
void diagmat_t(ZernaState& st, const T* A, int n, T* V, T* eigenvalues) {
  if (n == 2) {
    st.io.to_listing("");
    st.io.to_listing(fio::fmt("(A,3E14.5)", {"normal matrix A11 A22 A12=", A[0], A[3], A[2]}));
    st.io.to_listing("");
  }
  const SymEigenStatus status = sym_eigen(n, A, eigenvalues, V, ql_notice, &st, &run_team(st));
  if (!status.converged) {
    // The iteration has no answer to give: the run stops in order, with
    // the files closed, instead of leaving the refinement half done.
    st.io.to_console(fio::free_line({"Procedure QLVECTORS"}));
    st.io.to_console(fio::free_line({"STOP: iter = ", kMaxIter}));
    errw(st, 0,
         "EIGENVALUES NOT CONVERGED AFTER 50 QL ITERATIONS (QLVECTORS), eigenvalue #" +
             fio::fmt_i(status.failed_index, 0));
  }
}

}  // namespace

SymEigenStatus sym_eigen(int n, const float* a, float* w, float* v, void (*on_warning)(void*), void* ctx,
                         zlib::ThreadTeam* team) {
  return decompose(n, a, w, v, on_warning, ctx, team);
}

SymEigenStatus sym_eigen(int n, const double* a, double* w, double* v, void (*on_warning)(void*), void* ctx,
                         zlib::ThreadTeam* team) {
  return decompose(n, a, w, v, on_warning, ctx, team);
}

void diagmat_vectors(ZernaState& st, const float* A, int n, float* V, float* eigenvalues) {
  diagmat_t(st, A, n, V, eigenvalues);
}

void diagmat_vectors(ZernaState& st, const double* A, int n, double* V, double* eigenvalues) {
  diagmat_t(st, A, n, V, eigenvalues);
}

void diagmat(ZernaState& st, const float* A, int n, float* V, float* D) {
  std::vector<float> w(static_cast<size_t>(std::max(n, 0)));
  diagmat_vectors(st, A, n, V, w.data());
  const size_t nn = static_cast<size_t>(std::max(n, 0));
  std::fill(D, D + nn * nn, 0.0f);
  for (size_t i = 0; i < nn; ++i) D[i * nn + i] = w[i];
}

}  // namespace zerna
