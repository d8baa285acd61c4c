// Blocked inversion of a packed symmetric positive-definite matrix on a
// square column-major double copy S (lower triangle used), with LAPACK and
// BLAS on blocks of columns:
//   1. S = L, the Cholesky factor, right-looking: the diagonal block by
//      dpotrf, the panel below it by dtrsm, the trailing matrix by one
//      dgemm per block column;
//   2. the inverse, by groups of columns: with L22 the factor of the
//      trailing rows and columns from a group's first column j0, the
//      lower-right part of A^-1 from j0 on is (L22 L22^T)^-1, so the
//      group's columns from the diagonal down are two triangular solves of
//      the identity's columns, L22 Y = E and L22^T X = Y (about n^3/3
//      multiply-adds in all, like dpotri's triangular inverse and product).
//      A column j costs about (n - j)^2, so the groups narrow towards the
//      first columns and cost about the same.
// Blocks and groups depend on n alone and each is computed by one member of
// the team, so the inverse does not depend on the number of threads.
#include "cycle/dense_spd.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "Lib/thread_team.h"
#include "core/blas_threads.h"
#include "core/run_threads.h"

extern "C" void dpotrf_(const char* uplo, const blasint* n, double* a, const blasint* lda, blasint* info,
                        std::size_t uplo_len);

namespace zerna {

namespace {

// From this order on, wide blocks and tasks pay: they read the factor
// fewer times. Below it, narrow ones share a few hundred variables out.
constexpr int kLargeOrder = 1536;

// Columns per step of the factorisation.
int factor_block(int n) { return n < kLargeOrder ? 128 : 256; }
// Rows or columns per task within those steps: each row of the panel and
// each element of an update is computed alone by the same sequence of
// operations, so the width only shares the work out.
int task_width(int n) { return n < kLargeOrder ? 32 : 128; }
// Rows per task of an update's block of columns.
int update_rows(int n) { return 3 * task_width(n); }

inline std::size_t at(int i, int j, int ld) {
  return static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(ld);
}

// Cholesky factor in place (lower, column-major, leading dimension n);
// returns the 1-based failing column or 0.
int cholesky(double* a, int n, const std::vector<double>& diag0, zlib::ThreadTeam* team) {
  const int block = factor_block(n);
  std::vector<std::array<int, 2>> tiles;  // first column and first row of each update task
  for (int k0 = 0; k0 < n; k0 += block) {
    const int kb = std::min(block, n - k0);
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
    // Panel L21 = A21 L11^-T by blocks of rows, then the trailing update
    // A22 -= L21 L21^T, a block of columns (from its diagonal down) cut
    // into tiles of rows so that the long first columns do not keep the
    // team waiting, the longest columns first. One job for both: the team
    // hands the tasks out in order, so every panel block is under way when
    // a tile that needs it waits for it.
    const int kTask = task_width(n);
    const int npanel = (n - t0 + kTask - 1) / kTask;
    const int rows = update_rows(n);
    tiles.clear();
    for (int j0 = t0; j0 < n; j0 += kTask)
      for (int r0 = j0; r0 < n; r0 += rows) tiles.push_back({j0, r0});
    const std::unique_ptr<std::atomic<bool>[]> panel_done(new std::atomic<bool>[static_cast<std::size_t>(npanel)]);
    for (int b = 0; b < npanel; ++b) panel_done[static_cast<std::size_t>(b)].store(false, std::memory_order_relaxed);
    auto await_panel = [&](int r0, int r1) {
      for (int b = (r0 - t0) / kTask; b <= (r1 - 1 - t0) / kTask; ++b)
        while (!panel_done[static_cast<std::size_t>(b)].load(std::memory_order_acquire)) std::this_thread::yield();
    };
    const int ntask = npanel + static_cast<int>(tiles.size());
    zlib::run_tasks(npanel > 1 ? team : nullptr, ntask, [&](int t, int) {
      if (t < npanel) {
        const int r0 = t0 + t * kTask;
        const int rb = std::min(kTask, n - r0);
        cblas_dtrsm(CblasColMajor, CblasRight, CblasLower, CblasTrans, CblasNonUnit, rb, kb, 1.0, a + at(k0, k0, n),
                    n, a + at(r0, k0, n), n);
        panel_done[static_cast<std::size_t>(t)].store(true, std::memory_order_release);
        return;
      }
      const int j0 = tiles[static_cast<std::size_t>(t - npanel)][0], r0 = tiles[static_cast<std::size_t>(t - npanel)][1];
      const int jb = std::min(kTask, n - j0), rb = std::min(rows, n - r0);
      await_panel(j0, j0 + jb);
      await_panel(r0, r0 + rb);
      cblas_dgemm(CblasColMajor, CblasNoTrans, CblasTrans, rb, jb, kb, -1.0, a + at(r0, k0, n), n, a + at(j0, k0, n),
                  n, 1.0, a + at(r0, j0, n), n);
    });
  }
  return 0;
}

// Column groups of the inverse: [first[g], first[g+1]). Below kLargeOrder
// each group costs about a 48th of sum (n - j)^2 and is a multiple of 8
// columns wide (but the last), so that the first, costliest columns are
// shared out; from it on, groups are 128 wide. The costliest come first.
std::vector<int> column_groups(int n) {
  const int narrowest = n < kLargeOrder ? 8 : 128;
  const double total = static_cast<double>(n) * n * n / 3.0;
  const double share = total / 48.0;
  std::vector<int> first{0};
  int j = 0;
  while (j < n) {
    const double rest = static_cast<double>(n - j);
    int w = static_cast<int>(share / (rest * rest));
    w = std::max(narrowest, std::min(128, w / 8 * 8));
    j = std::min(n, j + w);
    first.push_back(j);
  }
  return first;
}

// Column ranges of the square copy: [first[b], first[b+1]), each about a
// 16th of the n(n+1)/2 elements and at least 8 columns wide (but the last).
std::vector<int> copy_ranges(int n) {
  constexpr int kRanges = 16;
  const double total = 0.5 * n * (n + 1.0);
  std::vector<int> first{0};
  int j = 0;
  double done = 0.0;  // elements of the columns before j
  for (int b = 1; b <= kRanges && j < n; ++b) {
    const double until = total * b / kRanges;
    const int j0 = j;
    while (j < n && (done < until || j - j0 < 8)) done += n - j++;
    first.push_back(j);
  }
  if (first.back() < n) first.push_back(n);
  return first;
}

template <class T>
int invert_packed(T* a, int n, zlib::ThreadTeam* team, ScratchArray<double>* work) {
  if (n <= 0) return 0;
  BlasSingleThread one_thread_per_call;
  const std::size_t nn = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  // Group g of the inverse: columns first[g] .. first[g+1]-1 from the
  // diagonal down, at start[g] of the second work area (each group owns its
  // own stretch).
  const std::vector<int> first = column_groups(n);
  const int ngroup = static_cast<int>(first.size()) - 1;
  std::vector<std::size_t> start(static_cast<std::size_t>(ngroup) + 1, 0);
  for (int g = 0; g < ngroup; ++g) {
    const std::size_t gg = static_cast<std::size_t>(g);
    start[gg + 1] = start[gg] + static_cast<std::size_t>(n - first[gg]) * static_cast<std::size_t>(first[gg + 1] - first[gg]);
  }
  std::unique_ptr<MappedArray<double>> own;
  double* s = nullptr;
  if (work) {
    s = work->get(nn + start.back());
  } else {
    own = std::make_unique<MappedArray<double>>(nn + start.back());
    s = own->data();
  }
  double* xs = s + nn;

  // The square copy, by ranges of columns of about equal elements (column
  // j holds n - j): blocks of equal width left the first, longest columns
  // to one member while the others waited. A small matrix copies faster
  // than the team meets.
  const std::vector<int> copy_first = copy_ranges(n);
  std::vector<double> diag0(static_cast<std::size_t>(n));
  zlib::run_tasks(n < kTeamMatrixOrder ? nullptr : team, static_cast<int>(copy_first.size()) - 1, [&](int b, int) {
    const int j0 = copy_first[static_cast<std::size_t>(b)], j1 = copy_first[static_cast<std::size_t>(b) + 1];
    std::size_t k = packed_index(n, j0 + 1, j0 + 1);
    for (int j = j0; j < j1; ++j) {
      double* col = s + at(0, j, n);
      for (int i = j; i < n; ++i) col[i] = static_cast<double>(a[k++]);
      diag0[static_cast<std::size_t>(j)] = col[j];
    }
  });
  if (const int bad = cholesky(s, n, diag0, team)) return bad;

  // Group g of the inverse from its diagonal down, straight into the packed
  // output.
  zlib::run_tasks(team, ngroup, [&](int g, int) {
    const std::size_t gg = static_cast<std::size_t>(g);
    const int j0 = first[gg];
    const int w = first[gg + 1] - j0;
    const int m = n - j0;
    double* x = xs + start[gg];
    std::fill(x, x + static_cast<std::size_t>(m) * static_cast<std::size_t>(w), 0.0);
    for (int c = 0; c < w; ++c) x[at(c, c, m)] = 1.0;
    const double* l22 = s + at(j0, j0, n);
    cblas_dtrsm(CblasColMajor, CblasLeft, CblasLower, CblasNoTrans, CblasNonUnit, m, w, 1.0, l22, n, x, m);
    cblas_dtrsm(CblasColMajor, CblasLeft, CblasLower, CblasTrans, CblasNonUnit, m, w, 1.0, l22, n, x, m);
    for (int c = 0; c < w; ++c) {
      std::size_t pos = packed_index(n, j0 + c + 1, j0 + c + 1);
      const double* xc = x + at(0, c, m);
      for (int i = c; i < m; ++i) a[pos++] = static_cast<T>(xc[i]);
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
