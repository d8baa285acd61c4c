// Blocked inversion of a packed symmetric positive-definite matrix on a
// square column-major double copy S (lower triangle used), with LAPACK and
// BLAS on tiles and groups of columns, all in one job of the team:
//   1. S = L, the Cholesky factor, right-looking by tiles: the diagonal
//      tile by dpotrf, the tiles below it by dtrsm, the trailing tiles by
//      dsyrk or dgemm. Each task waits for the tiles it reads, so one
//      step's factorisation overlaps the last one's update: a step at a
//      time left the team waiting for each diagonal block;
//   2. the inverse, by groups of columns: with L22 the factor of the
//      trailing rows and columns from a group's first column j0, the
//      lower-right part of A^-1 from j0 on is (L22 L22^T)^-1, so the
//      group's columns from the diagonal down are two triangular solves of
//      the identity's columns, L22 Y = E and L22^T X = Y (about n^3/3
//      multiply-adds in all, like dpotri's triangular inverse and product).
//      A column j costs about (n - j)^2, so the groups narrow towards the
//      first columns and cost about the same.
// Tiles and groups depend on n alone, each is computed by one member of the
// team, and the updates of a tile go in the order of the steps, so the
// inverse does not depend on the number of threads.
#include "cycle/dense_spd.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "Lib/thread_team.h"
#include "core/blas_threads.h"
#include "core/work_memory.h"

extern "C" void dpotrf_(const char* uplo, const blasint* n, double* a, const blasint* lda, blasint* info,
                        std::size_t uplo_len);

namespace zerna {

namespace {

// From this order on, wide tiles pay: they read the factor fewer times.
// Below it, narrow ones share a few hundred variables out.
constexpr int kLargeOrder = 1536;

// Rows and columns of a tile of the factorisation (the last ones
// narrower): each tile is computed by the same sequence of operations,
// whoever computes it, so the width only shares the work out.
int tile_width(int n) { return n < kLargeOrder ? 64 : 256; }

// Below this order the inversion takes no longer than waking the team.
// Its n^3 work pays for the team from a lower order than a pass over the
// matrix does (kTeamMatrixOrder): 200 variables take 250 us alone and
// 180 us on eight threads.
constexpr int kTeamOrder = 160;

inline std::size_t at(int i, int j, int ld) {
  return static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(ld);
}

// Column groups of the inverse: [first[g], first[g+1]). Below kLargeOrder
// each group costs about a 48th of sum (n - j)^2 and is a multiple of 8
// columns wide, at least 16 (but the last), so that the first, costliest
// columns are shared out: a group reads the factor from its first column
// on twice, and narrower ones, read by every thread at once, waited for
// the memory. From it on, groups are 128 wide. The costliest come first.
std::vector<int> column_groups(int n) {
  const int narrowest = n < kLargeOrder ? 16 : 128;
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

// One task of the inversion. The tasks are handed out in list order and
// each needs only tasks before it, so a task that waits for another waits
// for one that some member is computing.
struct Step {
  enum Kind : std::uint8_t { kCopy, kFactor, kPanel, kUpdate, kGroup } kind;
  int i, j, k;  // tiles: row i, column j, step k; kGroup: group i
};

// The tasks in their order: the square copy by tiles, then the
// factorisation by steps k, right-looking (tile (k,k) by dpotrf, the tiles
// below it by dtrsm, the trailing tiles less the product of two of those).
// Each step's update of the next column comes first, then that column's
// factorisation, then the rest of the update, so that the next step is
// under way while the rest of this one is computed. The inverse's groups
// come last.
std::vector<Step> inversion_steps(int ntile, int ngroup) {
  std::vector<Step> steps;
  for (int j = 0; j < ntile; ++j)
    for (int i = j; i < ntile; ++i) steps.push_back({Step::kCopy, i, j, 0});
  auto factor_column = [&](int k) {
    steps.push_back({Step::kFactor, k, k, k});
    for (int i = k + 1; i < ntile; ++i) steps.push_back({Step::kPanel, i, k, k});
  };
  factor_column(0);
  for (int k = 0; k + 1 < ntile; ++k) {
    for (int i = k + 1; i < ntile; ++i) steps.push_back({Step::kUpdate, i, k + 1, k});
    factor_column(k + 1);
    for (int j = k + 2; j < ntile; ++j)
      for (int i = j; i < ntile; ++i) steps.push_back({Step::kUpdate, i, j, k});
  }
  for (int g = 0; g < ngroup; ++g) steps.push_back({Step::kGroup, g, 0, 0});
  return steps;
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

  const int b = tile_width(n);
  const int ntile = (n + b - 1) / b;
  const std::vector<Step> steps = inversion_steps(ntile, ngroup);
  const std::size_t ntiles = static_cast<std::size_t>(ntile) * static_cast<std::size_t>(ntile);
  auto tile = [ntile](int i, int j) { return static_cast<std::size_t>(i) + static_cast<std::size_t>(j * ntile); };
  auto width = [b, n](int t) { return std::min(b, n - t * b); };
  // Progress, read by the waiting tasks: tile (i,j) copied; updates
  // applied to tile (i,j) (they go in the order of the steps); tile (i,j)
  // of the factor final; how many of those are; the failing pivot's
  // 1-based column.
  const std::unique_ptr<std::atomic<bool>[]> copied(new std::atomic<bool>[ntiles]);
  const std::unique_ptr<std::atomic<int>[]> updated(new std::atomic<int>[ntiles]);
  const std::unique_ptr<std::atomic<bool>[]> final_tile(new std::atomic<bool>[ntiles]);
  for (std::size_t t = 0; t < ntiles; ++t) {
    copied[t].store(false, std::memory_order_relaxed);
    updated[t].store(0, std::memory_order_relaxed);
    final_tile[t].store(false, std::memory_order_relaxed);
  }
  std::atomic<int> nfinal{0}, bad{0};
  const int all_final = ntile * (ntile + 1) / 2;
  // False when the factorisation failed meanwhile: what is left is skipped.
  auto await = [&bad](auto ready) {
    while (!ready()) {
      if (bad.load(std::memory_order_acquire) != 0) return false;
      std::this_thread::yield();
    }
    return true;
  };
  auto is_copied = [&](int i, int j) { return copied[tile(i, j)].load(std::memory_order_acquire); };
  auto is_final = [&](int i, int j) { return final_tile[tile(i, j)].load(std::memory_order_acquire); };
  auto updates_done = [&](int i, int j, int k) { return updated[tile(i, j)].load(std::memory_order_acquire) == k; };
  auto make_final = [&](int i, int j) {
    final_tile[tile(i, j)].store(true, std::memory_order_release);
    nfinal.fetch_add(1, std::memory_order_acq_rel);
  };
  std::vector<double> diag0(static_cast<std::size_t>(n));

  zlib::run_tasks(n < kTeamOrder ? nullptr : team, static_cast<int>(steps.size()), [&](int t, int) {
    const Step& st = steps[static_cast<std::size_t>(t)];
    if (bad.load(std::memory_order_acquire) != 0) return;
    switch (st.kind) {
      case Step::kCopy: {
        const int j0 = st.j * b, i0 = st.i * b, i1 = i0 + width(st.i);
        for (int j = j0; j < j0 + width(st.j); ++j) {
          const int from = std::max(i0, j);
          const T* in = a + packed_index(n, from + 1, j + 1);
          double* col = s + at(0, j, n);
          for (int i = from; i < i1; ++i) col[i] = static_cast<double>(*in++);
          if (st.i == st.j) diag0[static_cast<std::size_t>(j)] = col[j];
        }
        copied[tile(st.i, st.j)].store(true, std::memory_order_release);
        return;
      }
      case Step::kFactor: {
        const int k = st.k, k0 = k * b;
        if (!await([&] { return is_copied(k, k) && updates_done(k, k, k); })) return;
        blasint nb = width(k), ld = n, info = 0;
        dpotrf_("L", &nb, s + at(k0, k0, n), &ld, &info, 1);
        // A pivot that vanishes at double rounding is a zero pivot: the
        // float input cannot carry a smaller one. dpotrf stops only at a
        // pivot <= 0, so the pivots it accepted are looked at again.
        const int done = info > 0 ? static_cast<int>(info) - 1 : static_cast<int>(nb);
        for (int j = 0; j < done; ++j) {
          const double l = s[at(k0 + j, k0 + j, n)];
          const double tol =
              16.0 * DBL_EPSILON * static_cast<double>(n) * std::fabs(diag0[static_cast<std::size_t>(k0 + j)]);
          if (!(l * l > tol)) {
            bad.store(k0 + j + 1, std::memory_order_release);
            return;
          }
        }
        if (info > 0) {
          bad.store(k0 + static_cast<int>(info), std::memory_order_release);
          return;
        }
        make_final(k, k);
        return;
      }
      case Step::kPanel: {
        const int i = st.i, k = st.k;
        if (!await([&] { return is_copied(i, k) && is_final(k, k) && updates_done(i, k, k); })) return;
        cblas_dtrsm(CblasColMajor, CblasRight, CblasLower, CblasTrans, CblasNonUnit, width(i), width(k), 1.0,
                    s + at(k * b, k * b, n), n, s + at(i * b, k * b, n), n);
        make_final(i, k);
        return;
      }
      case Step::kUpdate: {
        const int i = st.i, j = st.j, k = st.k;
        if (!await([&] { return is_copied(i, j) && is_final(i, k) && is_final(j, k) && updates_done(i, j, k); }))
          return;
        double* c = s + at(i * b, j * b, n);
        if (i == j)
          cblas_dsyrk(CblasColMajor, CblasLower, CblasNoTrans, width(j), width(k), -1.0, s + at(j * b, k * b, n), n,
                      1.0, c, n);
        else
          cblas_dgemm(CblasColMajor, CblasNoTrans, CblasTrans, width(i), width(j), width(k), -1.0,
                      s + at(i * b, k * b, n), n, s + at(j * b, k * b, n), n, 1.0, c, n);
        updated[tile(i, j)].store(k + 1, std::memory_order_release);
        return;
      }
      case Step::kGroup: {
        // Group g of the inverse from its diagonal down, straight into the
        // packed output, once the whole factor is final (the copy has then
        // read every input column).
        if (!await([&] { return nfinal.load(std::memory_order_acquire) == all_final; })) return;
        const std::size_t gg = static_cast<std::size_t>(st.i);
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
        return;
      }
    }
  });
  return bad.load(std::memory_order_acquire);
}

}  // namespace

int spd_invert_packed(float* a, int n, zlib::ThreadTeam* team, ScratchArray<double>* work) {
  return invert_packed(a, n, team, work);
}
int spd_invert_packed(double* a, int n, zlib::ThreadTeam* team, ScratchArray<double>* work) {
  return invert_packed(a, n, team, work);
}

}  // namespace zerna
