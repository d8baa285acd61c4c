/*
 * Inverts matrices, takes determinants, builds a cell's orthogonalisation matrix, normalises
 * vectors in a metric and diagonalises symmetric 3 x 3 matrices. minv and matrix_inv share one
 * route into the Gauss-Jordan elimination, which works inside the caller's array, while inverse
 * factors a copy and solves for one column at a time. The typed determinant functions lead to one
 * recursive template and the two normalising functions to another. No state is kept between calls.
 */
#include "Lib/matrix3.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zlib {

namespace {

// Gauss-Jordan with complete pivoting; the row/column exchanges negate the
// moved line so that the product of the pivots is the determinant itself.
// l and m hold n entries each (pivot rows and columns, 1-based).
void gauss_jordan(double* a, int n, double& d, int* l, int* m) {
  auto at = [a, n](int i, int j) -> double& { return a[(j - 1) * n + (i - 1)]; };
  d = 1.0;
  for (int k = 1; k <= n; ++k) {
    l[k - 1] = k;
    m[k - 1] = k;
    // The signed value is kept, not its magnitude, since it later multiplies d and divides the
    // pivot row.
    double biga = at(k, k);
    for (int j = k; j <= n; ++j)
      for (int i = k; i <= n; ++i)
        if (std::fabs(biga) < std::fabs(at(i, j))) {
          biga = at(i, j);
          l[k - 1] = i;
          m[k - 1] = j;
        }
    const int lr = l[k - 1];
    if (lr > k)
      for (int j = 1; j <= n; ++j) {
        const double hold = -at(k, j);
        at(k, j) = at(lr, j);
        at(lr, j) = hold;
      }
    const int mc = m[k - 1];
    if (mc > k)
      for (int i = 1; i <= n; ++i) {
        const double hold = -at(i, k);
        at(i, k) = at(i, mc);
        at(i, mc) = hold;
      }
    // The pivot is the largest remaining element, so zero here means the remaining block is zero.
    // Returning skips the back-exchange, so callers have to test d before using a.
    if (biga == 0.0) {
      d = 0.0;
      return;
    }
    // This scaling comes first because the row update takes its multipliers from this column and
    // needs the pivot row still undivided. For rows (2, 1) and (1, 1), pivot 2 turns element (2,
    // 1) into -0.5 and element (2, 2) into -0.5 * 1 + 1 = 0.5, the next pivot; d ends as 2 * 0.5 =
    // 1.
    for (int i = 1; i <= n; ++i)
      if (i != k) at(i, k) /= -biga;
    for (int i = 1; i <= n; ++i) {
      if (i == k) continue;
      const double hold = at(i, k);
      for (int j = 1; j <= n; ++j)
        if (j != k) at(i, j) = hold * at(k, j) + at(i, j);
    }
    for (int j = 1; j <= n; ++j)
      if (j != k) at(k, j) /= biga;
    d *= biga;
    at(k, k) = 1.0 / biga;
  }
  // Exchanges are undone last first. A row exchange of the input is a column exchange of the
  // inverse, so l drives columns here and m rows. Step n had one candidate, hence nothing to undo.
  for (int k = n - 1; k >= 1; --k) {
    const int i = l[k - 1];
    if (i > k)
      for (int r = 1; r <= n; ++r) {
        const double hold = at(r, k);
        at(r, k) = -at(r, i);
        at(r, i) = hold;
      }
    const int j = m[k - 1];
    if (j > k)
      for (int c = 1; c <= n; ++c) {
        const double hold = at(k, c);
        at(k, c) = -at(j, c);
        at(j, c) = hold;
      }
  }
}

void invert_in_place(double* a, int n, double& d) {
  if (n < 1) {
    d = 0.0;
    return;
  }
  // Orders of the usual matrices (up to 9) need no heap work arrays.
  constexpr int kSmall = 9;
  if (n <= kSmall) {
    int l[kSmall], m[kSmall];
    gauss_jordan(a, n, d, l, m);
  } else {
    std::vector<int> l(n), m(n);
    gauss_jordan(a, n, d, l.data(), m.data());
  }
}

// Cofactor expansion along the first column, in T arithmetic.
template <class T>
T determ(int n, const T* mm) {
  if (n < 1) return T(0);
  if (n == 1) return mm[0];
  if (n == 2) return mm[0] * mm[3] - mm[1] * mm[2];
  const int k = n - 1;
  std::vector<T> minor(static_cast<size_t>(k) * k);
  T sum = T(0);
  for (int i = 0; i < n; ++i) {
    // Remove row i and column 0; the minor is stored by columns as well.
    for (int j = 1; j < n; ++j) {
      int r = 0;
      for (int row = 0; row < n; ++row) {
        if (row == i) continue;
        minor[(j - 1) * k + r] = mm[j * n + row];
        ++r;
      }
    }
    // Order n makes n calls of order n - 1, so the cost grows like n factorial. In the integer
    // version the products and sums must fit an int.
    const T term = mm[i] * determ<T>(k, minor.data());
    sum = (i % 2 == 0) ? sum + term : sum - term;
  }
  return sum;
}

template <class T>
void normalise_in_metric(const T* g, T* v) {
  T s = T(0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s += v[i] * g[j * 3 + i] * v[j];
  // The floor also catches a negative s, as rounding or an indefinite metric can give, and keeps
  // the divisor above zero.
  const T norm = std::sqrt(std::max(s, T(1e-15)));
  for (int i = 0; i < 3; ++i) v[i] /= norm;
}

}  // namespace

void minv(double* a, int n, double& d) { invert_in_place(a, n, d); }

void matrix_inv(double* a, int n, double& d) { invert_in_place(a, n, d); }

void inverse(const float* a, float* ainv, int n) {
  if (n < 1) return;
  auto idx = [n](int i, int j) { return j * n + i; };  // 0-based, by columns
  std::vector<float> lo(static_cast<size_t>(n) * n, 0.0f);
  // The input is copied before ainv is written and not read again, so both pointers may name the
  // same array.
  std::vector<float> up(a, a + static_cast<size_t>(n) * n);
  for (int i = 0; i < n; ++i) lo[idx(i, i)] = 1.0f;
  for (int l = 0; l < n - 1; ++l)
    for (int m = l + 1; m < n; ++m) {
      const float f = up[idx(m, l)] / up[idx(l, l)];
      lo[idx(m, l)] = f;
      for (int j = l; j < n; ++j) up[idx(m, j)] -= f * up[idx(l, j)];
    }
  std::vector<float> y(n);
  for (int o = 0; o < n; ++o) {
    for (int i = 0; i < n; ++i) {
      float s = (i == o) ? 1.0f : 0.0f;
      for (int j = 0; j < i; ++j) s -= lo[idx(i, j)] * y[j];
      y[i] = s;
    }
    // Running upwards matters: the entries of ainv read for row i are those of the rows below,
    // already solved.
    for (int i = n - 1; i >= 0; --i) {
      float s = y[i];
      for (int j = i + 1; j < n; ++j) s -= up[idx(i, j)] * ainv[idx(j, o)];
      ainv[idx(i, o)] = s / up[idx(i, i)];
    }
  }
}

double determ_n_real8(int n, const double* mm) { return determ<double>(n, mm); }
float determ_n_real(int n, const float* mm) { return determ<float>(n, mm); }
int determ_n_integer(int n, const int* mm) { return determ<int>(n, mm); }

void orth_matr(const double* cell, const double* cosines, double* m, std::ostream* check) {
  if (check) *check << "Starting Subroutine ORTH_MATR " << '\n';
  const double ca = cosines[0], cb = cosines[1], cg = cosines[2];
  const double sb = std::sqrt(1.0 - cb * cb);
  const double sg = std::sqrt(1.0 - cg * cg);
  // v makes the dot product of columns 2 and 3 come to b c ca, as cb cg + sb sg v = ca. With right
  // angles v = 0 and w = 1, so m is diagonal. Cosines that fit no real cell make 1 - v * v
  // negative and w NaN.
  const double v = (ca - cb * cg) / (sb * sg);
  const double w = std::sqrt(1.0 - v * v);
  // By columns: column 1 = (a, 0, 0), column 2 = (b cg, b sg, 0),
  // column 3 = (c cb, c sb v, c sb w).
  m[0] = cell[0];
  m[1] = 0.0;
  m[2] = 0.0;
  m[3] = cell[1] * cg;
  m[4] = cell[1] * sg;
  m[5] = 0.0;
  m[6] = cell[2] * cb;
  m[7] = cell[2] * sb * v;
  m[8] = cell[2] * sb * w;
}

void normegvec_real_real(const float* gmet, float* vect) { normalise_in_metric(gmet, vect); }

void normegvec_double_double(const double* gmet, double* vect) {
  normalise_in_metric(gmet, vect);
}

bool sym_eigen3(const Sym3& a_in, std::array<double, 3>& w, Sym3& v) {
  Sym3 a = a_in;
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = 0; j < i; ++j) a[i][j] = a[j][i];
  v = Sym3{};
  for (size_t i = 0; i < 3; ++i) v[i][i] = 1.0;
  auto settled = [&a](double eps) {
    // These are sums of squares, so eps = 1e-36 asks for off-diagonal sizes near 1e-18 of the
    // diagonal.
    const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
    const double diag = a[0][0] * a[0][0] + a[1][1] * a[1][1] + a[2][2] * a[2][2];
    return off == 0.0 || off <= eps * diag;
  };
  bool done = false;
  for (int sweep = 0; sweep < 50 && !(done = settled(1e-36)); ++sweep)
    for (size_t p = 0; p < 2; ++p)
      for (size_t q = p + 1; q < 3; ++q) {
        const double apq = a[p][q];
        if (apq == 0.0) continue;
        // The rotation that zeroes a[p][q], by the smaller of its angles.
        const double theta = (a[q][q] - a[p][p]) / (2.0 * apq);
        // Diagonal values 2 and 2 with apq = 1 give theta = 0, t = 1 and c = s = 0.707; the pair
        // becomes 1 and 3.
        const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (size_t k = 0; k < 3; ++k) {
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        for (size_t k = 0; k < 3; ++k) {
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
        // Rounding may leave a tiny residue here; an exact zero keeps it out of later rotations.
        a[p][q] = a[q][p] = 0.0;
        for (size_t k = 0; k < 3; ++k) {
          const double vkp = v[k][p], vkq = v[k][q];
          v[k][p] = c * vkp - s * vkq;
          v[k][q] = s * vkp + c * vkq;
        }
      }
  // After 50 sweeps a looser limit still accepts a nearly diagonal result.
  if (!done) done = settled(1e-30);
  std::array<size_t, 3> order{0, 1, 2};
  std::stable_sort(order.begin(), order.end(), [&a](size_t i, size_t j) { return a[i][i] < a[j][j]; });
  Sym3 vs{};
  for (size_t k = 0; k < 3; ++k) {
    w[k] = a[order[k]][order[k]];
    for (size_t i = 0; i < 3; ++i) vs[i][k] = v[i][order[k]];
  }
  v = vs;
  return done;
}

int matcirc(int i, int n) {
  if (n == 0) return i;
  // Zero and negative i do not wrap into 1..n: matcirc(0, 3) gives 1 + (-1) % 3 = 0.
  return 1 + (i - 1) % n;  // C++ % takes the sign of the dividend
}

}  // namespace zlib
