// Divide and conquer on a symmetric tridiagonal matrix (see
// tridiagonal_dc.h). The matrix is torn into 2^L leaves by rank-one cuts
// as LAPACK's slaed0 tears it; the leaves are solved by sstedc, one task
// each; the merges go up level by level. A merge deflates with slaed2 (a
// few n^2 operations), then does the work of slaed3 on the team: the
// roots of the secular equation by blocks of roots, the recomputed z by
// blocks of rows, the vectors of the rank-one problem and their product
// with the halves' vectors by blocks of columns. Every block is a fixed
// cut of the merge and runs single-threaded BLAS/LAPACK calls.
#include "solvers/tridiagonal_dc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Lib/thread_team.h"
#include "core/blas_threads.h"
#include "solvers/blas_precision.h"

namespace zerna {

namespace {

constexpr int kLeaf = 300;      // largest leaf, solved by sstedc alone
constexpr int kBlockCols = 64;  // roots / rows / columns per task of a merge

inline std::size_t at(std::size_t i, std::size_t j, std::size_t ld) { return i + j * ld; }

// sstedc on the order-m tridiagonal (d, e), vectors into z (leading
// dimension ldz); its info.
template <typename T>
blasint stedc(blasint m, T* d, T* e, T* z, blasint ldz) {
  const blasint lw = 1 + 4 * m + m * m, liw = 3 + 5 * m;
  std::vector<T> work(static_cast<std::size_t>(lw));
  std::vector<blasint> iwork(static_cast<std::size_t>(liw));
  blasint info = 0;
  blasp::stedc(&m, d, e, z, &ldz, work.data(), &lw, iwork.data(), &liw, &info);
  return info;
}

// The work of slaed3 on the team: the k roots of the secular equation of
// the deflated problem (poles dlamda, weights w, rho) into d[0..k), and
// the updated vectors into the first k columns of q (order nn, leading
// dimension ldq) from the halves' vectors packed in q2 by slaed2. Returns
// false when the zero finder fails.
template <typename T>
bool secular_merge(int k, int nn, int n1, T* d, T* q, int ldq, T rho, const T* dlamda,
                   const T* q2, const blasint* indx, const blasint* ctot, T* w, zlib::ThreadTeam* team) {
  const std::size_t lq = static_cast<std::size_t>(ldq), uk = static_cast<std::size_t>(k);
  const int nblk = (k + kBlockCols - 1) / kBlockCols;
  std::vector<char> failed(static_cast<std::size_t>(nblk), 0);
  const blasint bk = k;
  zlib::run_tasks(team, nblk, [&](int b, int) {
    const int j1 = std::min(k, (b + 1) * kBlockCols);
    for (int j = b * kBlockCols; j < j1; ++j) {
      const blasint jj = j + 1;
      blasint info = 0;
      blasp::laed4(&bk, &jj, dlamda, w, q + at(0, static_cast<std::size_t>(j), lq), &rho, d + j, &info);
      if (info != 0) failed[static_cast<std::size_t>(b)] = 1;
    }
  });
  if (std::find(failed.begin(), failed.end(), 1) != failed.end()) return false;

  if (k == 2) {
    for (std::size_t j = 0; j < 2; ++j) {
      const T t[2] = {q[at(0, j, lq)], q[at(1, j, lq)]};
      q[at(0, j, lq)] = t[indx[0] - 1];
      q[at(1, j, lq)] = t[indx[1] - 1];
    }
  } else if (k > 2) {
    // z recomputed from the roots (Gu and Eisenstat), each w(i) multiplied
    // through j in ascending order as slaed3 does.
    const std::vector<T> wold(w, w + k);
    zlib::run_tasks(team, nblk, [&](int b, int) {
      const std::size_t i0 = static_cast<std::size_t>(b) * kBlockCols, i1 = std::min(uk, i0 + kBlockCols);
      for (std::size_t i = i0; i < i1; ++i) w[i] = q[at(i, i, lq)];
      for (std::size_t j = 0; j < uk; ++j) {
        const T* qj = q + at(0, j, lq);
        for (std::size_t i = i0; i < i1; ++i)
          if (i != j) w[i] = w[i] * (qj[i] / (dlamda[i] - dlamda[j]));
      }
      for (std::size_t i = i0; i < i1; ++i) w[i] = std::copysign(std::sqrt(-w[i]), wold[i]);
    });
    // Unit vectors of the rank-one problem, rows in the order of q2.
    zlib::run_tasks(team, nblk, [&](int b, int) {
      std::vector<T> s(uk);
      const std::size_t j0 = static_cast<std::size_t>(b) * kBlockCols, j1 = std::min(uk, j0 + kBlockCols);
      for (std::size_t j = j0; j < j1; ++j) {
        T* qj = q + at(0, j, lq);
        for (std::size_t i = 0; i < uk; ++i) s[i] = w[i] / qj[i];
        const T norm = blasp::nrm2(bk, s.data(), 1);
        for (std::size_t i = 0; i < uk; ++i) qj[i] = s[static_cast<std::size_t>(indx[i] - 1)] / norm;
      }
    });
  }

  // Q(:, 0..k) = [Q1 0; 0 Q2] S, S the vectors just formed, column block
  // by column block (each copies its own columns of S first).
  const int n2 = nn - n1;
  const int n12 = static_cast<int>(ctot[0] + ctot[1]), n23 = static_cast<int>(ctot[1] + ctot[2]);
  const T* q2lower = q2 + static_cast<std::size_t>(n1) * static_cast<std::size_t>(n12);
  zlib::run_tasks(team, nblk, [&](int b, int) {
    const int c0 = b * kBlockCols, nc = std::min(k, c0 + kBlockCols) - c0;
    std::vector<T> s(uk * static_cast<std::size_t>(nc));
    for (int c = 0; c < nc; ++c)
      std::memcpy(s.data() + uk * static_cast<std::size_t>(c), q + at(0, static_cast<std::size_t>(c0 + c), lq),
                  uk * sizeof(T));
    T* qc = q + at(0, static_cast<std::size_t>(c0), lq);
    if (n23 > 0) {
      blasp::gemm(CblasColMajor, CblasNoTrans, CblasNoTrans, n2, nc, n23, T(1), q2lower, n2, s.data() + ctot[0], k,
                  T(0), qc + n1, ldq);
    } else {
      for (int c = 0; c < nc; ++c) std::fill_n(qc + at(static_cast<std::size_t>(n1), static_cast<std::size_t>(c), lq), n2, T(0));
    }
    if (n12 > 0) {
      blasp::gemm(CblasColMajor, CblasNoTrans, CblasNoTrans, n1, nc, n12, T(1), q2, n1, s.data(), k, T(0), qc, ldq);
    } else {
      for (int c = 0; c < nc; ++c) std::fill_n(qc + at(0, static_cast<std::size_t>(c), lq), n1, T(0));
    }
  });
  return true;
}

// Merges the eigen-systems of the two halves (orders n1 and nn - n1) of
// the block of order nn at d, q into the block's, as slaed1 does; indxq
// sorts each half on entry and the whole on return.
template <typename T>
bool merge(int nn, int n1, T* d, T* q, int ldq, blasint* indxq, T rho, zlib::ThreadTeam* team) {
  const std::size_t un = static_cast<std::size_t>(nn), lq = static_cast<std::size_t>(ldq);
  const std::size_t u1 = static_cast<std::size_t>(n1);
  // slaed2 packs the kept vectors by their non-zero halves, but copies the
  // deflated ones whole: up to nn^2 numbers in all.
  std::vector<T> z(un), dlamda(un), w(un);
  MappedArray<T> q2(un * un);
  std::vector<blasint> indx(un), indxc(un), indxp(un), coltyp(un);
  // z: the last row of the first half's vectors, the first of the second's.
  for (std::size_t j = 0; j < u1; ++j) z[j] = q[at(u1 - 1, j, lq)];
  for (std::size_t j = u1; j < un; ++j) z[j] = q[at(u1, j, lq)];
  blasint k = 0, info = 0;
  const blasint bn = nn, bn1 = n1, bld = ldq;
  blasp::laed2(&k, &bn, &bn1, d, q, &bld, indxq, &rho, z.data(), dlamda.data(), w.data(), q2.data(), indx.data(),
          indxc.data(), indxp.data(), coltyp.data(), &info);
  if (info != 0) return false;
  if (k == 0) {
    for (blasint i = 0; i < bn; ++i) indxq[i] = i + 1;
    return true;
  }
  if (!secular_merge(static_cast<int>(k), nn, n1, d, q, ldq, rho, dlamda.data(), q2.data(), indxc.data(),
                     coltyp.data(), w.data(), team))
    return false;
  const blasint rest = bn - k, one = 1, minus_one = -1;
  blasp::lamrg(&k, &rest, d, &one, &minus_one, indxq);
  return true;
}

template <typename T>
int solve(int n, T* d, T* e, T* z, zlib::ThreadTeam* team) {
  if (n <= 0) return 0;
  const std::size_t un = static_cast<std::size_t>(n);
  T norm = T(0);
  for (std::size_t i = 0; i < un; ++i) norm = std::max(norm, std::fabs(d[i]));
  for (std::size_t i = 0; i + 1 < un; ++i) norm = std::max(norm, std::fabs(e[i]));
  if (n <= kLeaf || !std::isfinite(norm) || norm == T(0)) return static_cast<int>(stedc(n, d, e, z, n));

  // Scaled to a norm near one by a power of two (exact), as sstedc scales.
  const int scale = std::ilogb(norm);
  for (std::size_t i = 0; i < un; ++i) d[i] = std::ldexp(d[i], -scale);
  for (std::size_t i = 0; i + 1 < un; ++i) e[i] = std::ldexp(e[i], -scale);

  // Leaves: halves of halves (the first half the smaller) down to kLeaf.
  std::vector<int> sizes{n};
  while (*std::max_element(sizes.begin(), sizes.end()) > kLeaf) {
    std::vector<int> next;
    for (int s : sizes) {
      next.push_back(s / 2);
      next.push_back((s + 1) / 2);
    }
    sizes.swap(next);
  }
  std::vector<int> bound{0};
  for (int s : sizes) bound.push_back(bound.back() + s);
  // The cuts: each takes |e| off the two diagonal elements it separates;
  // e itself becomes the merge's rank-one weight.
  std::vector<T> rho(un, T(0));
  for (std::size_t c = 1; c + 1 < bound.size(); ++c) {
    const std::size_t r = static_cast<std::size_t>(bound[c]);
    rho[r] = e[r - 1];
    d[r - 1] -= std::fabs(e[r - 1]);
    d[r] -= std::fabs(e[r - 1]);
  }

  std::fill(z, z + un * un, T(0));
  const int nleaf = static_cast<int>(sizes.size());
  std::vector<blasint> leaf_info(sizes.size(), 0);
  zlib::run_tasks(team, nleaf, [&](int l, int) {
    const std::size_t s = static_cast<std::size_t>(bound[static_cast<std::size_t>(l)]);
    leaf_info[static_cast<std::size_t>(l)] = stedc(sizes[static_cast<std::size_t>(l)], d + s, e + s, z + at(s, s, un), n);
  });
  std::vector<blasint> indxq(un);
  for (std::size_t l = 0; l < sizes.size(); ++l) {
    if (leaf_info[l] != 0) return (bound[l] + 1) * (n + 1) + bound[l + 1];
    for (int i = bound[l]; i < bound[l + 1]; ++i) indxq[static_cast<std::size_t>(i)] = i - bound[l] + 1;
  }

  while (bound.size() > 2) {
    std::vector<int> up;
    for (std::size_t p = 0; p + 2 < bound.size(); p += 2) {
      const int s = bound[p], mid = bound[p + 1], end = bound[p + 2];
      const std::size_t us = static_cast<std::size_t>(s);
      if (!merge(end - s, mid - s, d + us, z + at(us, us, un), n, indxq.data() + us,
                 rho[static_cast<std::size_t>(mid)], team))
        return (s + 1) * (n + 1) + end;
      up.push_back(s);
    }
    up.push_back(n);
    bound.swap(up);
  }

  // Ascending order, the deflated values put back in place.
  MappedArray<T> zs(un * un);
  std::vector<T> ds(un);
  const int nblk = (n + kBlockCols - 1) / kBlockCols;
  zlib::run_tasks(team, nblk, [&](int b, int) {
    const std::size_t i1 = std::min(un, static_cast<std::size_t>(b + 1) * kBlockCols);
    for (std::size_t i = static_cast<std::size_t>(b) * kBlockCols; i < i1; ++i) {
      const std::size_t j = static_cast<std::size_t>(indxq[i] - 1);
      ds[i] = std::ldexp(d[j], scale);
      std::memcpy(zs.data() + i * un, z + j * un, un * sizeof(T));
    }
  });
  std::copy(ds.begin(), ds.end(), d);
  zlib::run_tasks(team, nblk, [&](int b, int) {
    const std::size_t i0 = static_cast<std::size_t>(b) * kBlockCols, i1 = std::min(un, i0 + kBlockCols);
    std::memcpy(z + i0 * un, zs.data() + i0 * un, (i1 - i0) * un * sizeof(T));
  });
  return 0;
}

}  // namespace

int tridiagonal_eigen(int n, float* d, float* e, float* z, zlib::ThreadTeam* team) { return solve(n, d, e, z, team); }

int tridiagonal_eigen(int n, double* d, double* e, double* z, zlib::ThreadTeam* team) { return solve(n, d, e, z, team); }

}  // namespace zerna
