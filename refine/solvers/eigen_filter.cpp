// Eigenvalue filter of the normal matrix (see eigen_filter.h).
#include "solvers/eigen_filter.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <string>

#include "Lib/fortran_io.h"
#include "core/blas_threads.h"
#include "core/run_threads.h"
#include "solvers/blas_precision.h"
#include "solvers/sym_eigen.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// Lower triangle of W V^T for row-major W, V (n x nk): m[i*n + j] = W_i . V_j,
// one product per tile of kTile x kTile, the tiles shared
// by the team (each tile is one call: the same result for any thread
// count). Diagonal tiles go through a copy so that only the lower triangle
// of m is written.
template <typename T>
void lower_products(int n, int nk, const T* w, const T* v, T* m, zlib::ThreadTeam* team) {
  constexpr int kTile = 256;
  // Rounded up, so a last partial tile is counted: n = 600 gives 3 tiles a side and 6 tasks for
  // the lower triangle.
  const int nt = (n + kTile - 1) / kTile;
  // Must stay alive until run_tasks returns, since the products are made inside the tasks.
  BlasSingleThread one_thread_per_call;
  zlib::run_tasks(team, nt * (nt + 1) / 2, [&](int t, int) {
    // Turns the task number into a tile row and column, counting the lower triangle row by row.
    // For t = 4, bi stops at 2 because 3 <= 4 < 6, and bj = 4 - 3 = 1.
    int bi = 0;
    while ((bi + 1) * (bi + 2) / 2 <= t) ++bi;
    const int bj = t - bi * (bi + 1) / 2;
    const int i0 = bi * kTile, j0 = bj * kTile;
    // The last row or column of tiles may be narrower: with n = 600 it has 600 - 512 = 88 entries.
    const int ib = std::min(kTile, n - i0), jb = std::min(kTile, n - j0);
    const T* wi = w + static_cast<size_t>(i0) * static_cast<size_t>(nk);
    const T* vj = v + static_cast<size_t>(j0) * static_cast<size_t>(nk);
    // Here bi > bj, so the whole tile lies below the diagonal and can be written straight into m.
    // Tiles do not overlap, which lets the tasks run without locking.
    if (bi != bj) {
      blasp::gemm(CblasRowMajor, CblasNoTrans, CblasTrans, ib, jb, nk, T(1), wi, nk, vj, nk, T(0),
                  m + static_cast<size_t>(i0) * static_cast<size_t>(n) + static_cast<size_t>(j0), n);
      return;
    }
    std::vector<T> tile(static_cast<size_t>(ib) * static_cast<size_t>(jb));
    blasp::gemm(CblasRowMajor, CblasNoTrans, CblasTrans, ib, jb, nk, T(1), wi, nk, vj, nk, T(0), tile.data(), jb);
    // Row a of a diagonal tile contributes its first a + 1 values, up to and including the
    // diagonal.
    for (int a = 0; a < ib; ++a)
      std::copy(tile.begin() + static_cast<std::ptrdiff_t>(a) * jb, tile.begin() + static_cast<std::ptrdiff_t>(a) * jb + a + 1,
                m + static_cast<size_t>(i0 + a) * static_cast<size_t>(n) + static_cast<size_t>(j0));
  });
}

// Number written into a 20-character field, then stripped.
std::string stripped(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return std::string();
  const size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}
std::string num_e(double x) { return stripped(fio::fmt_e(x, 20, 5)); }
std::string num_f(double x, int d) { return stripped(fio::fmt_f(x, 20, d)); }
std::string num_i(long long x) { return stripped(fio::fmt_i(x, 20)); }

// Table of n entries, four to a line: index, value, rejection marker.
void write_table(ZernaState& st, int n, const std::vector<float>& values, const std::vector<int>& rejected) {
  std::string line;
  // A line is written after every fourth entry and after the last one. With n = 6 the first line
  // holds entries 1 to 4 and the second 5 and 6; n = 0 writes nothing.
  for (int i = 1; i <= n; ++i) {
    line += fio::fmt_i(i, 5) + fio::fmt_e(values[static_cast<size_t>(i - 1)], 14, 5);
    const bool rej = rejected[static_cast<size_t>(i - 1)] != 0;
    if (i % 4 == 0) {
      line += rej ? " *" : "  ";
      st.io.to_listing(line);
      line.clear();
    } else {
      line += rej ? " * |" : "   |";
      if (i == n) {
        st.io.to_listing(line);
        line.clear();
      }
    }
  }
}

template <typename T>
void inverse_from(int n, const T* v, const T* r, T* m, zlib::ThreadTeam* team) {
  if (n <= 0) return;
  const size_t nn = static_cast<size_t>(n);
  // Rejected directions have r = 0 and would add nothing to the sum, so dropping them only
  // shortens the products.
  std::vector<int> kept;
  for (int k = 0; k < n; ++k)
    if (r[k] != T(0)) kept.push_back(k);
  const int nk = static_cast<int>(kept.size());
  // With nothing kept the inverse is zero. It is set here because nk also serves as the leading
  // dimension of the products, which BLAS requires to be at least 1.
  if (nk == 0) {
    for (size_t i = 0; i < nn; ++i) std::fill(m + i * nn, m + i * nn + i + 1, T(0));
    return;
  }
  // The kept directions only, each row of V and its copy scaled by r.
  MappedArray<T> vk(nn * static_cast<size_t>(nk)), wk(nn * static_cast<size_t>(nk));
  for (size_t i = 0; i < nn; ++i)
    for (int c = 0; c < nk; ++c) {
      const size_t k = static_cast<size_t>(kept[static_cast<size_t>(c)]);
      const T x = v[i * nn + k];
      vk[i * static_cast<size_t>(nk) + static_cast<size_t>(c)] = x;
      // Only one of the two factors carries r, so that W V^T sums r[k] * V_ik * V_jk. No square
      // root of r is needed, and negative reciprocals work too.
      wk[i * static_cast<size_t>(nk) + static_cast<size_t>(c)] = x * r[k];
    }
  lower_products(n, nk, wk.data(), vk.data(), m, team);
}

}  // namespace

void eigen_inverse(int n, const float* v, const float* r, float* m, zlib::ThreadTeam* team) {
  inverse_from(n, v, r, m, team);
}

void eigen_inverse(int n, const double* v, const double* r, double* m, zlib::ThreadTeam* team) {
  inverse_from(n, v, r, m, team);
}

// The packed triangle is unpacked to a square, scaled if asked, diagonalised, filtered, rebuilt by
// eigen_inverse, scaled back and packed again over the input. Up to the final packing, matrix
// keeps its original values.
void filteigv(ZernaState& st, int n, float cutoff, int normalised, int diagonal_mode, float* matrix,
              float* inverse_diagonal) {
  const std::clock_t t0 = std::clock();
  const std::string eq43 = " " + std::string(43, '=');
  const std::string hy59 = " " + std::string(59, '-');
  const std::string hy90 = " " + std::string(90, '-');
  st.io.to_listing("");
  st.io.to_listing(eq43);
  st.io.to_listing(" | FILTEIGV - Eigenvalue filtering routine |");
  st.io.to_listing(eq43);
  st.io.to_listing("");
  st.io.to_listing(hy59);
  st.io.to_listing(" ** INPUT PARAMETERS **");
  st.io.to_listing(hy59);
  st.io.to_listing(" Number of variables = " + num_i(n));
  st.io.to_listing(" Applied filtering threshold  Lmin/Lmax > " + num_f(cutoff, 6));
  st.io.to_listing(fio::free_line({"(Lmin & Lmax are square roots of eigenvalues) "}));

  const int nn_i = std::max(n, 0);
  const size_t nn = static_cast<size_t>(nn_i);
  // Large work arrays in huge pages (see MappedArray). All in double
  // precision: unscaled, the smallest eigenvalues kept may lie below single
  // precision's resolution of the largest, and their reciprocals would
  // amplify its noise.
  auto wbuf = std::make_unique<MappedArray<double>>(nn * nn);
  double* w = wbuf->data();
  {
    // The packed order runs down each column from its diagonal: for n = 3 it is (0,0), (1,0),
    // (2,0), (1,1), (2,1), (2,2). Both halves of w are filled from it.
    size_t pos = 0;
    for (size_t j = 0; j < nn; ++j)
      for (size_t i = j; i < nn; ++i) {
        w[i * nn + j] = matrix[pos];
        w[j * nn + i] = matrix[pos];
        ++pos;
      }
  }
  // Scaling to the correlation form: sinv[i] = 1/s_i.
  std::vector<double> sinv(nn, 1.0);
  // Without scaling sinv stays at 1, so the later formulas for the inverse diagonal hold in both
  // cases.
  if (normalised == 1) {
    for (size_t i = 0; i < nn; ++i) {
      double s = std::sqrt(w[i * nn + i]);
      // The negated test also catches the NaN that the root of a negative diagonal gives.
      if (!(s > 1.0e-20)) s = 1.0e-20;
      sinv[i] = 1.0 / s;
    }
    // Gives a unit diagonal and correlations elsewhere: diagonals 4 and 9 with an off-diagonal 2
    // become 1, 1 and 2 / (2 * 3) = 0.333.
    for (size_t i = 0; i < nn; ++i)
      for (size_t j = 0; j < nn; ++j) w[i * nn + j] = (sinv[i] * w[i * nn + j]) * sinv[j];
  }
  st.io.to_listing(hy59);
  st.io.to_listing(" ** DIAGONALIZATION AND FILTERING **");
  st.io.to_listing(hy59);

  MappedArray<double> v(nn * nn);
  std::vector<double> lambda(nn);
  diagmat_vectors(st, w, nn_i, v.data(), lambda.data());
  // w is not needed any more; freeing it here keeps its n * n doubles from adding to those of m,
  // allocated further down.
  wbuf.reset();

  // A zero eigenvalue has no reciprocal: its direction is left out of both
  // inverses instead of making them infinite.
  if (diagonal_mode == 0) {
    for (size_t i = 0; i < nn; ++i) {
      double s = 0.0;
      // Sums over all directions with a nonzero eigenvalue, including those the cut-off rejects
      // below. The two factors sinv[i] undo the scaling of row and column i.
      for (size_t k = 0; k < nn; ++k)
        if (lambda[k] != 0.0) s += v[i * nn + k] * v[i * nn + k] / lambda[k];
      inverse_diagonal[i] = static_cast<float>(s * sinv[i] * sinv[i]);
    }
  }
  double lmax = 0.0, lmin = nn > 0 ? std::fabs(lambda[0]) : 0.0;
  for (double l : lambda) {
    if (std::isnan(l)) continue;
    lmax = std::max(lmax, std::fabs(l));
    lmin = std::min(lmin, std::fabs(l));
  }
  // The cut-off applies to square roots, so it is squared for the eigenvalues. With cutoff = 0.01
  // and lmax = 400 the bound is 0.04, and the roots 0.2 and 20 have the ratio 0.01.
  const double bound = static_cast<double>(cutoff) * cutoff * lmax;
  std::vector<double> r(nn, 0.0);
  std::vector<float> rsq(nn, 0.0f), lsq(nn, 0.0f);
  std::vector<int> rejected(nn, 0), zero;
  int nrej = 0;
  for (size_t i = 0; i < nn; ++i) {
    lsq[i] = static_cast<float>(std::sqrt(std::fabs(lambda[i])));
    // The size decides, not the sign: a large negative eigenvalue is kept with its negative
    // reciprocal. NaN fails the comparison and is rejected. The test for zero matters when the
    // bound itself is 0, as with a zero cut-off.
    if (std::fabs(lambda[i]) >= bound && lambda[i] != 0.0) {
      r[i] = 1.0 / lambda[i];
      rsq[i] = static_cast<float>(std::sqrt(std::fabs(r[i])));
    } else {
      rejected[i] = 1;
      ++nrej;
      if (lambda[i] == 0.0) zero.push_back(static_cast<int>(i) + 1);
    }
  }
  st.io.to_listing(" Maximal absolute value (square root) = " + num_e(std::sqrt(lmax)));
  st.io.to_listing(" Minimal absolute value (square root) = " + num_e(std::sqrt(lmin)));
  // The floors affect only this printed ratio and keep it defined when all eigenvalues are zero.
  st.io.to_listing(" Min./Max. eigenvalues ratio   (sqrt) = " +
                   num_e(std::sqrt(std::max(lmin, 1.0e-20) / std::max(lmax, 1.0e-10))));
  st.io.to_listing(fio::free_line({"rejection criterion:  eigenval < threshold * max_eigenval "}));
  st.io.to_listing(" Applied rejection criterion:  sqrt(eigenvalue) > " + num_e(std::sqrt(lmax) * cutoff));
  st.io.to_listing(" Number of Eigenvalues rejected (*) = " + num_i(nrej));
  for (int k : zero)
    st.io.to_listing(" Eigenvalue " + num_i(k) + " is exactly zero: no inverse, its direction is rejected");
  st.io.to_listing(hy90);
  st.io.to_listing(" >> Eigenvalues (square roots) before filtering << (A)");
  st.io.to_listing(hy90);
  write_table(st, nn_i, lsq, rejected);
  st.io.to_listing(hy90);
  st.io.to_listing(" >> Elements of inverted diagonal matrix after filtering (square roots) << (B)");
  st.io.to_listing(hy90);
  write_table(st, nn_i, rsq, rejected);
  st.io.to_listing(hy90);
  st.io.to_listing(" - (A) variable number ; eigenvalue square root (4 columns)");
  st.io.to_listing(" - (B) variable number ; reciprocal eigenvalue square root (4 columns)");

  MappedArray<double> m(nn * nn);
  eigen_inverse(nn_i, v.data(), r.data(), m.data(), &run_team(st));
  // The inverse of the scaled matrix is turned into that of the original by the same factors,
  // since A = S C S gives 1/A = (1/S)(1/C)(1/S). Only j <= i is touched because eigen_inverse sets
  // nothing else.
  if (normalised == 1)
    for (size_t i = 0; i < nn; ++i)
      for (size_t j = 0; j <= i; ++j) m[i * nn + j] = (sinv[i] * m[i * nn + j]) * sinv[j];
  // Taken after the scaling back, so the diagonal is in the units of the original matrix.
  if (diagonal_mode == 1)
    for (size_t i = 0; i < nn; ++i) inverse_diagonal[i] = static_cast<float>(m[i * nn + i]);
  {
    size_t pos = 0;
    for (size_t j = 0; j < nn; ++j)
      for (size_t i = j; i < nn; ++i) matrix[pos++] = static_cast<float>(m[i * nn + j]);
  }
  // std::clock counts the processor time of the process, so with several threads this can exceed
  // the elapsed time.
  const double cpu = static_cast<double>(std::clock() - t0) / CLOCKS_PER_SEC;
  st.io.to_listing("");
  st.io.to_listing(" CPU time = " + num_f(cpu, 3) + " s");
  st.io.to_listing("");
  const std::string eq21 = " " + std::string(21, '=');
  st.io.to_listing(eq21);
  st.io.to_listing(" | FILTEIGV finished |");
  st.io.to_listing(eq21);
  st.io.to_listing("");
  st.io.to_listing(hy59);
  st.io.to_listing("");
}

}  // namespace zerna
