// Symmetric eigen-decomposition (see sym_eigen.h), with LAPACK:
// - ssytrd reduces the matrix to tridiagonal form by Householder
//   reflections;
// - the implicit-shift QL iteration runs on that tridiagonal without
//   vectors (a few n^2 operations): its iteration counts give the notice at
//   30 and the failure at 50 iterations that the program reports;
// - sstedc (divide and conquer) gives the eigenvalues and the eigenvectors
//   of the tridiagonal, sormtr turns them into those of the matrix, by
//   fixed blocks of columns on all cores.
// Every LAPACK call runs single-threaded and the blocks do not depend on
// the thread count, so neither does the result.
#include "solvers/sym_eigen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "Lib/fortran_io.h"
#include "core/blas_threads.h"
#include "core/errors.h"
#include "state/zerna_state.h"

extern "C" {
void ssytrd_(const char* uplo, const blasint* n, float* a, const blasint* lda, float* d, float* e, float* tau,
             float* work, const blasint* lwork, blasint* info, std::size_t);
void sstedc_(const char* compz, const blasint* n, float* d, float* e, float* z, const blasint* ldz, float* work,
             const blasint* lwork, blasint* iwork, const blasint* liwork, blasint* info, std::size_t);
void ssterf_(const blasint* n, float* d, float* e, blasint* info);
void sormtr_(const char* side, const char* uplo, const char* trans, const blasint* m, const blasint* n,
             const float* a, const blasint* lda, const float* tau, float* c, const blasint* ldc, float* work,
             const blasint* lwork, blasint* info, std::size_t, std::size_t, std::size_t);
}

namespace zerna {

namespace {

constexpr int kWarnIter = 30;   // QL iterations that draw a notice
constexpr int kMaxIter = 50;    // QL iterations that end the run
constexpr int kColumns = 256;   // eigenvector columns per block of the back-transformation

// Implicit-shift QL on the tridiagonal d (diagonal) and e (e[i] = element
// (i, i-1), e[0] unused), eigenvalues only: the iteration counts.
SymEigenStatus ql_iterate(int n, std::vector<float> d, std::vector<float> e, void (*on_warning)(void*), void* ctx) {
  SymEigenStatus status;
  for (int i = 1; i < n; ++i) e[static_cast<size_t>(i - 1)] = e[static_cast<size_t>(i)];
  if (n > 0) e[static_cast<size_t>(n - 1)] = 0.0f;
  auto D = [&d](int i) -> float& { return d[static_cast<size_t>(i)]; };
  auto E = [&e](int i) -> float& { return e[static_cast<size_t>(i)]; };
  for (int l = 0; l < n; ++l) {
    int iter = 0;
    for (;;) {
      int m = l;
      for (; m < n - 1; ++m) {
        const float dd = std::fabs(D(m)) + std::fabs(D(m + 1));
        if (std::fabs(E(m)) + dd == dd) break;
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
      float g = (D(l + 1) - D(l)) / (2.0f * E(l));
      float r = std::sqrt(g * g + 1.0f);
      g = D(m) - D(l) + E(l) / (g + (g >= 0.0f ? r : -r));
      float s = 1.0f, c = 1.0f, p = 0.0f;
      bool deflated = false;
      for (int i = m - 1; i >= l; --i) {
        const float f = s * E(i);
        const float b = c * E(i);
        r = std::sqrt(f * f + g * g);
        E(i + 1) = r;
        if (r == 0.0f) {
          D(i + 1) -= p;
          E(m) = 0.0f;
          deflated = true;
          break;
        }
        s = f / r;
        c = g / r;
        g = D(i + 1) - p;
        r = (D(i) - g) * s + 2.0f * c * b;
        p = s * r;
        D(i + 1) = g + p;
        g = c * r - b;
      }
      if (deflated) continue;
      D(l) -= p;
      E(l) = g;
      E(m) = 0.0f;
    }
  }
  return status;
}

// Order of the eigenvalues: ascending, ties (and values that are not
// numbers, put last) in delivery order.
std::vector<int> ascending_order(const std::vector<float>& d) {
  std::vector<int> order(d.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&d](int x, int y) {
    const float a = d[static_cast<size_t>(x)], b = d[static_cast<size_t>(y)];
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
  });
  return order;
}

}  // namespace

SymEigenStatus sym_eigen(int n, const float* a_in, float* w, float* v, void (*on_warning)(void*),
                         void* ctx, int threads) {
  SymEigenStatus status;
  if (n <= 0) return status;
  BlasSingleThread one_thread_per_call;
  const size_t nn = static_cast<size_t>(n);
  const blasint bn = n;
  // The lower triangle of the row-major input is the upper triangle of the
  // same array read by columns.
  MappedArray<float> a(nn * nn);
  for (size_t i = 0; i < nn; ++i) std::copy(a_in + i * nn, a_in + i * nn + i + 1, a.data() + i * nn);
  std::vector<float> d(nn), e(nn, 0.0f), tau(nn, 0.0f);
  blasint info = 0, lwork = -1;
  float query = 0.0f;
  ssytrd_("U", &bn, a.data(), &bn, d.data(), e.data(), tau.data(), &query, &lwork, &info, 1);
  lwork = std::max<blasint>(1, static_cast<blasint>(query));
  std::vector<float> work(static_cast<size_t>(lwork));
  ssytrd_("U", &bn, a.data(), &bn, d.data(), e.data(), tau.data(), work.data(), &lwork, &info, 1);

  // e[i] is element (i, i+1) of the tridiagonal.
  std::vector<float> e_below(nn, 0.0f);
  for (size_t i = 1; i < nn; ++i) e_below[i] = e[i - 1];
  status = ql_iterate(n, d, e_below, on_warning, ctx);
  if (!status.converged) return status;

  MappedArray<float> z(v ? nn * nn : 0);
  if (v) {
    const blasint lw = 1 + 4 * bn + bn * bn, liw = 3 + 5 * bn;
    MappedArray<float> wk(static_cast<size_t>(lw));
    std::vector<blasint> iwk(static_cast<size_t>(liw));
    sstedc_("I", &bn, d.data(), e.data(), z.data(), &bn, wk.data(), &lw, iwk.data(), &liw, &info, 1);
  } else {
    ssterf_(&bn, d.data(), e.data(), &info);
  }
  if (info != 0) {
    status.converged = false;
    status.failed_index = info > 0 ? static_cast<int>(info % (bn + 1)) : 1;
    return status;
  }
  if (v) {
    // Z = Q Z, by blocks of columns.
    const int nblk = (n + kColumns - 1) / kColumns;
    for_blocks(nblk, threads > 0 ? threads : dense_threads(), [&](int b) {
      const blasint c0 = b * kColumns;
      const blasint nc = std::min<blasint>(kColumns, bn - c0);
      blasint lw = -1, inf = 0;
      float q = 0.0f;
      float* zc = z.data() + static_cast<size_t>(c0) * nn;
      sormtr_("L", "U", "N", &bn, &nc, a.data(), &bn, tau.data(), zc, &bn, &q, &lw, &inf, 1, 1, 1);
      lw = std::max<blasint>(1, static_cast<blasint>(q));
      std::vector<float> wk(static_cast<size_t>(lw));
      sormtr_("L", "U", "N", &bn, &nc, a.data(), &bn, tau.data(), zc, &bn, wk.data(), &lw, &inf, 1, 1, 1);
    });
  }

  const std::vector<int> order = ascending_order(d);
  for (size_t s = 0; s < nn; ++s) w[s] = d[static_cast<size_t>(order[s])];
  if (v) {
    for (size_t s = 0; s < nn; ++s) {
      const float* src = z.data() + static_cast<size_t>(order[s]) * nn;
      for (size_t i = 0; i < nn; ++i) v[i * nn + s] = src[i];
    }
  }
  return status;
}

namespace {

void ql_notice(void* ctx) {
  ZernaState& st = *static_cast<ZernaState*>(ctx);
  st.io.to_console(fio::free_line({"Procedure QLVECTORS"}));
  st.io.to_console(fio::free_line({"Warning: iter = ", kWarnIter}));
}

}  // namespace
void diagmat_vectors(ZernaState& st, const float* A, int n, float* V, float* eigenvalues) {
  if (n == 2) {
    st.io.to_listing("");
    st.io.to_listing(fio::fmt("(A,3E14.5)", {"normal matrix A11 A22 A12=", A[0], A[3], A[2]}));
    st.io.to_listing("");
  }
  const SymEigenStatus status = sym_eigen(n, A, eigenvalues, V, ql_notice, &st);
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

void diagmat(ZernaState& st, const float* A, int n, float* V, float* D) {
  std::vector<float> w(static_cast<size_t>(std::max(n, 0)));
  diagmat_vectors(st, A, n, V, w.data());
  const size_t nn = static_cast<size_t>(std::max(n, 0));
  std::fill(D, D + nn * nn, 0.0f);
  for (size_t i = 0; i < nn; ++i) D[i * nn + i] = w[i];
}

}  // namespace zerna
