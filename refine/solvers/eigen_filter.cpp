// Eigenvalue filter of the normal matrix (see eigen_filter.h).
#include "solvers/eigen_filter.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>

#include "Lib/fortran_io.h"
#include "solvers/simd_kernels.h"
#include "solvers/sym_eigen.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

using simd::vload;
using simd::vsplat;

// Lower triangle of W V^T for row-major W, V (n x nk): m[i*n + j] = W_i . V_j.
// Rows of W are taken 32 at a time so that each row of V, read once per
// such block, serves all of them; within a block, 2 x 4 dot products run
// together.
template <typename V>
ZERNA_ALWAYS_INLINE void lower_products_body(int n, int nk, const float* w, const float* v, float* m) {
  constexpr int W = simd::width<V>();
  constexpr int kRows = 32;
  const size_t ld = static_cast<size_t>(nk);
  const size_t nn = static_cast<size_t>(n);
  for (int ib = 0; ib < n; ib += kRows) {
    const int iend = std::min(n, ib + kRows);
    for (int j = 0; j < iend; j += 4) {
      const int nj = std::min(4, n - j);
      for (int i = ib; i < iend; i += 2) {
        const int ni = std::min(2, iend - i);
        if (i + ni - 1 < j) continue;  // above the diagonal
        if (ni == 2 && nj == 4) {
          V acc[2][4];
          for (int a = 0; a < 2; ++a)
            for (int t = 0; t < 4; ++t) vsplat(acc[a][t], 0.0f);
          const float* w0 = w + static_cast<size_t>(i) * ld;
          const float* w1 = w0 + ld;
          const float* v0 = v + static_cast<size_t>(j) * ld;
          int k = 0;
          for (; k + W <= nk; k += W) {
            V a0, a1, bb;
            vload(a0, w0 + k);
            vload(a1, w1 + k);
            for (int t = 0; t < 4; ++t) {
              vload(bb, v0 + static_cast<size_t>(t) * ld + k);
              acc[0][t] += a0 * bb;
              acc[1][t] += a1 * bb;
            }
          }
          for (int a = 0; a < 2; ++a)
            for (int t = 0; t < 4; ++t) {
              float sum = simd::vhsum(acc[a][t]);
              const float* wr = w0 + static_cast<size_t>(a) * ld;
              const float* vr = v0 + static_cast<size_t>(t) * ld;
              for (int kk = k; kk < nk; ++kk) sum += wr[kk] * vr[kk];
              if (j + t <= i + a) m[static_cast<size_t>(i + a) * nn + static_cast<size_t>(j + t)] = sum;
            }
        } else {
          for (int a = 0; a < ni; ++a)
            for (int t = 0; t < nj && j + t <= i + a; ++t)
              m[static_cast<size_t>(i + a) * nn + static_cast<size_t>(j + t)] =
                  simd::dot<V>(w + static_cast<size_t>(i + a) * ld, v + static_cast<size_t>(j + t) * ld, nk);
        }
      }
    }
  }
}

void lower_products_base(int n, int nk, const float* w, const float* v, float* m) {
  lower_products_body<simd::f4>(n, nk, w, v, m);
}
#if ZERNA_HAVE_AVX2_PATH
ZERNA_TARGET_AVX2 void lower_products_avx2(int n, int nk, const float* w, const float* v, float* m) {
  lower_products_body<simd::f8>(n, nk, w, v, m);
}
#endif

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

}  // namespace

void eigen_inverse(int n, const float* v, const float* r, float* m) {
  if (n <= 0) return;
  const size_t nn = static_cast<size_t>(n);
  std::vector<int> kept;
  for (int k = 0; k < n; ++k)
    if (r[k] != 0.0f) kept.push_back(k);
  const int nk = static_cast<int>(kept.size());
  if (nk == 0) {
    for (size_t i = 0; i < nn; ++i) std::fill(m + i * nn, m + i * nn + i + 1, 0.0f);
    return;
  }
  // The kept directions only, each row of V and its copy scaled by r.
  std::vector<float> vk(nn * static_cast<size_t>(nk)), wk(nn * static_cast<size_t>(nk));
  for (size_t i = 0; i < nn; ++i)
    for (int c = 0; c < nk; ++c) {
      const size_t k = static_cast<size_t>(kept[static_cast<size_t>(c)]);
      const float x = v[i * nn + k];
      vk[i * static_cast<size_t>(nk) + static_cast<size_t>(c)] = x;
      wk[i * static_cast<size_t>(nk) + static_cast<size_t>(c)] = x * r[k];
    }
#if ZERNA_HAVE_AVX2_PATH
  if (simd::use_avx2()) {
    lower_products_avx2(n, nk, wk.data(), vk.data(), m);
    return;
  }
#endif
  lower_products_base(n, nk, wk.data(), vk.data(), m);
}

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
  std::vector<float> w(nn * nn);
  {
    size_t pos = 0;
    for (size_t j = 0; j < nn; ++j)
      for (size_t i = j; i < nn; ++i) {
        w[i * nn + j] = matrix[pos];
        w[j * nn + i] = matrix[pos];
        ++pos;
      }
  }
  // Scaling to the correlation form: sinv[i] = 1/s_i.
  std::vector<float> sinv(nn, 1.0f);
  if (normalised == 1) {
    for (size_t i = 0; i < nn; ++i) {
      float s = std::sqrt(w[i * nn + i]);
      if (!(s > 1.0e-20f)) s = 1.0e-20f;
      sinv[i] = 1.0f / s;
    }
    for (size_t i = 0; i < nn; ++i)
      for (size_t j = 0; j < nn; ++j) w[i * nn + j] = (sinv[i] * w[i * nn + j]) * sinv[j];
  }
  st.io.to_listing(hy59);
  st.io.to_listing(" ** DIAGONALIZATION AND FILTERING **");
  st.io.to_listing(hy59);

  std::vector<float> v(nn * nn), lambda(nn);
  diagmat_vectors(st, w.data(), nn_i, v.data(), lambda.data());
  std::vector<float>().swap(w);

  // A zero eigenvalue has no reciprocal: its direction is left out of both
  // inverses instead of making them infinite.
  if (diagonal_mode == 0) {
    for (size_t i = 0; i < nn; ++i) {
      float s = 0.0f;
      for (size_t k = 0; k < nn; ++k)
        if (lambda[k] != 0.0f) s += v[i * nn + k] * v[i * nn + k] / lambda[k];
      inverse_diagonal[i] = s * sinv[i] * sinv[i];
    }
  }
  float lmax = 0.0f, lmin = nn > 0 ? std::fabs(lambda[0]) : 0.0f;
  for (float l : lambda) {
    if (std::isnan(l)) continue;
    lmax = std::max(lmax, std::fabs(l));
    lmin = std::min(lmin, std::fabs(l));
  }
  const float bound = cutoff * cutoff * lmax;
  std::vector<float> r(nn, 0.0f), rsq(nn, 0.0f), lsq(nn, 0.0f);
  std::vector<int> rejected(nn, 0), zero;
  int nrej = 0;
  for (size_t i = 0; i < nn; ++i) {
    lsq[i] = std::sqrt(std::fabs(lambda[i]));
    if (std::fabs(lambda[i]) >= bound && lambda[i] != 0.0f) {
      r[i] = 1.0f / lambda[i];
      rsq[i] = std::sqrt(std::fabs(r[i]));
    } else {
      rejected[i] = 1;
      ++nrej;
      if (lambda[i] == 0.0f) zero.push_back(static_cast<int>(i) + 1);
    }
  }
  st.io.to_listing(" Maximal absolute value (square root) = " + num_e(std::sqrt(lmax)));
  st.io.to_listing(" Minimal absolute value (square root) = " + num_e(std::sqrt(lmin)));
  st.io.to_listing(" Min./Max. eigenvalues ratio   (sqrt) = " +
                   num_e(std::sqrt(std::max(lmin, 1.0e-20f) / std::max(lmax, 1.0e-10f))));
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

  std::vector<float> m(nn * nn, 0.0f);
  eigen_inverse(nn_i, v.data(), r.data(), m.data());
  if (normalised == 1)
    for (size_t i = 0; i < nn; ++i)
      for (size_t j = 0; j <= i; ++j) m[i * nn + j] = (sinv[i] * m[i * nn + j]) * sinv[j];
  if (diagonal_mode == 1)
    for (size_t i = 0; i < nn; ++i) inverse_diagonal[i] = m[i * nn + i];
  {
    size_t pos = 0;
    for (size_t j = 0; j < nn; ++j)
      for (size_t i = j; i < nn; ++i) matrix[pos++] = m[i * nn + j];
  }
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
