// Symmetric eigen-decomposition (see sym_eigen.h).
//
// The arithmetic is that of the classical scheme (Householder reduction with
// accumulation, implicit-shift QL with rotations of the transformation,
// ascending sort); what differs is only the order in which the memory is
// visited, so that a matrix of a few thousand variables takes seconds:
// - the reduction updates each row and, in the same pass, accumulates the
//   matrix-vector product that the next reflector needs;
// - the transformation is accumulated in panels of 16 columns, each panel
//   receiving every reflector while it sits in cache;
// - the QL rotations are recorded sweep by sweep and applied in batches to
//   panels of 16 eigenvector components, the running row kept in registers.
#include "solvers/sym_eigen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "Lib/fortran_io.h"
#include "core/errors.h"
#include "solvers/simd_kernels.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

using simd::vload;
using simd::vsplat;
using simd::vstore;

constexpr int kPanel = 16;       // floats per panel row
constexpr int kWarnIter = 30;    // QL iterations that draw a notice
constexpr int kMaxIter = 50;     // QL iterations that end the run

// ---- reduction ------------------------------------------------------------

// Row j of the trailing block: r[k] -= uj q[k] + qj u[k] for k < len.
template <typename V>
ZERNA_ALWAYS_INLINE void update_row(float* __restrict r, const float* __restrict q,
                                    const float* __restrict u, float uj, float qj, int len) {
  constexpr int W = simd::width<V>();
  V vu, vq;
  vsplat(vu, uj);
  vsplat(vq, qj);
  int k = 0;
  for (; k + W <= len; k += W) {
    V x, y, z;
    vload(x, r + k);
    vload(y, q + k);
    vload(z, u + k);
    x -= vu * y + vq * z;
    vstore(r + k, x);
  }
  for (; k < len; ++k) r[k] -= uj * q[k] + qj * u[k];
}

// Product of the lower triangle with u2, row j, off-diagonal part:
// returns sum r[k] u2[k] and adds r[k] u2j to p[k], k < len.
template <typename V>
ZERNA_ALWAYS_INLINE float symv_row(const float* __restrict r, const float* __restrict u2,
                                   float* __restrict p, float u2j, int len) {
  constexpr int W = simd::width<V>();
  V acc, vu2;
  vsplat(acc, 0.0f);
  vsplat(vu2, u2j);
  int k = 0;
  for (; k + W <= len; k += W) {
    V x, y, z;
    vload(x, r + k);
    vload(y, u2 + k);
    vload(z, p + k);
    acc += x * y;
    z += x * vu2;
    vstore(p + k, z);
  }
  float s = simd::vhsum(acc);
  for (; k < len; ++k) {
    s += r[k] * u2[k];
    p[k] += r[k] * u2j;
  }
  return s;
}

// update_row followed by symv_row on the updated values, in one pass.
template <typename V>
ZERNA_ALWAYS_INLINE float update_symv_row(float* __restrict r, const float* __restrict q,
                                          const float* __restrict u, const float* __restrict u2,
                                          float* __restrict p, float uj, float qj, float u2j,
                                          int len) {
  constexpr int W = simd::width<V>();
  V acc, vu, vq, vu2;
  vsplat(acc, 0.0f);
  vsplat(vu, uj);
  vsplat(vq, qj);
  vsplat(vu2, u2j);
  int k = 0;
  for (; k + W <= len; k += W) {
    V x, y, z, w, pp;
    vload(x, r + k);
    vload(y, q + k);
    vload(z, u + k);
    x -= vu * y + vq * z;
    vstore(r + k, x);
    vload(w, u2 + k);
    vload(pp, p + k);
    acc += x * w;
    pp += x * vu2;
    vstore(p + k, pp);
  }
  float s = simd::vhsum(acc);
  for (; k < len; ++k) {
    const float x = r[k] - (uj * q[k] + qj * u[k]);
    r[k] = x;
    s += x * u2[k];
    p[k] += x * u2j;
  }
  return s;
}

struct Tridiagonal {
  std::vector<float> d, e, h;  // diagonal, e[i] = element (i, i-1), reflector norms (0: none)
};

// Builds the reflector of row i (columns 0..i-1) in place; false when the
// row needs none (then only e[i] is set).
template <typename V>
ZERNA_ALWAYS_INLINE bool make_reflector(int n, float* a, Tridiagonal& t, int i) {
  float* u = a + static_cast<size_t>(i) * static_cast<size_t>(n);
  const int l = i - 1;
  t.h[static_cast<size_t>(i)] = 0.0f;
  if (l == 0) {
    t.e[static_cast<size_t>(i)] = u[0];
    return false;
  }
  float scale = 0.0f;
  for (int k = 0; k <= l; ++k) scale += std::fabs(u[k]);
  if (scale == 0.0f) {
    t.e[static_cast<size_t>(i)] = u[l];
    return false;
  }
  const float inv = 1.0f / scale;
  for (int k = 0; k <= l; ++k) u[k] *= inv;
  float h = simd::dot<V>(u, u, l + 1);
  const float f = u[l];
  const float g = f >= 0.0f ? -std::sqrt(h) : std::sqrt(h);
  t.e[static_cast<size_t>(i)] = scale * g;
  h -= f * g;
  u[l] = f - g;
  t.h[static_cast<size_t>(i)] = h;
  return true;
}

// Reduces the lower triangle of a (n x n, row-major) to tridiagonal form.
// Reflector i (when h[i] != 0) is I - u u^T / h[i], u = a[i][0..i-1].
template <typename V>
ZERNA_ALWAYS_INLINE void tridiagonalize_body(int n, float* a, Tridiagonal& t) {
  const size_t nn = static_cast<size_t>(n);
  t.d.assign(nn, 0.0f);
  t.e.assign(nn, 0.0f);
  t.h.assign(nn, 0.0f);
  std::vector<float> p(nn), p2(nn), q(nn);
  auto row = [a, nn](int i) { return a + static_cast<size_t>(i) * nn; };
  bool refl = n > 1 ? make_reflector<V>(n, a, t, n - 1) : false;
  bool have_p = false;
  for (int i = n - 1; i >= 1; --i) {
    const int l = i - 1;
    if (!refl) {
      if (l >= 1) refl = make_reflector<V>(n, a, t, l);
      have_p = false;
      continue;
    }
    const float* u = row(i);
    const float h = t.h[static_cast<size_t>(i)];
    if (!have_p) {
      std::fill(p.begin(), p.begin() + l + 1, 0.0f);
      for (int j = 0; j <= l; ++j) {
        const float* r = row(j);
        p[static_cast<size_t>(j)] += symv_row<V>(r, u, p.data(), u[j], j) + r[j] * u[j];
      }
    }
    const float ih = 1.0f / h;
    float f = 0.0f;
    for (int j = 0; j <= l; ++j) {
      q[static_cast<size_t>(j)] = p[static_cast<size_t>(j)] * ih;
      f += q[static_cast<size_t>(j)] * u[j];
    }
    const float hh = f / (h + h);
    for (int j = 0; j <= l; ++j) q[static_cast<size_t>(j)] -= hh * u[j];
    // Row l first: it carries the next reflector, whose product with the
    // updated rows 0..l-1 is accumulated while they are updated.
    update_row<V>(row(l), q.data(), u, u[l], q[static_cast<size_t>(l)], l + 1);
    const bool next = l >= 1 ? make_reflector<V>(n, a, t, l) : false;
    if (next) {
      const float* u2 = row(l);
      std::fill(p2.begin(), p2.begin() + l, 0.0f);
      for (int j = 0; j < l; ++j) {
        float* r = row(j);
        const float s =
            update_symv_row<V>(r, q.data(), u, u2, p2.data(), u[j], q[static_cast<size_t>(j)], u2[j], j);
        const float x = r[j] - 2.0f * u[j] * q[static_cast<size_t>(j)];
        r[j] = x;
        p2[static_cast<size_t>(j)] += s + x * u2[j];
      }
      std::swap(p, p2);
    } else {
      for (int j = 0; j < l; ++j) update_row<V>(row(j), q.data(), u, u[j], q[static_cast<size_t>(j)], j + 1);
    }
    refl = next;
    have_p = next;
  }
  for (int j = 0; j < n; ++j) t.d[static_cast<size_t>(j)] = row(j)[j];
  if (n > 0) t.e[0] = 0.0f;
}

// ---- accumulation ---------------------------------------------------------

// Q = P(n-1) ... P(1) applied to the column panels
// cp[(A*n + k)*16 + jj] = Q[k][A*16 + jj], which hold the identity on entry.
template <typename V>
ZERNA_ALWAYS_INLINE void accumulate_body(int n, const float* a, const float* hv, float* cp) {
  constexpr int W = simd::width<V>();
  constexpr int NV = kPanel / W;
  const size_t nn = static_cast<size_t>(n);
  const int npan = (n + kPanel - 1) / kPanel;
  for (int A = 0; A < npan; ++A) {
    float* base = cp + static_cast<size_t>(A) * nn * kPanel;
    // Reflectors up to A*16 touch only rows and columns before the panel.
    for (int i = std::max(1, A * kPanel + 1); i < n; ++i) {
      const float h = hv[i];
      if (h == 0.0f) continue;
      const float* u = a + static_cast<size_t>(i) * nn;
      V w[NV], v[NV];
      for (int t = 0; t < NV; ++t) {
        vsplat(w[t], 0.0f);
        vsplat(v[t], 0.0f);
      }
      int k = 0;
      for (; k + 2 <= i; k += 2) {
        const float* r = base + static_cast<size_t>(k) * kPanel;
        V uk, ul;
        vsplat(uk, u[k]);
        vsplat(ul, u[k + 1]);
        for (int t = 0; t < NV; ++t) {
          V x, y;
          vload(x, r + t * W);
          vload(y, r + kPanel + t * W);
          w[t] += uk * x;
          v[t] += ul * y;
        }
      }
      for (; k < i; ++k) {
        const float* r = base + static_cast<size_t>(k) * kPanel;
        V uk;
        vsplat(uk, u[k]);
        for (int t = 0; t < NV; ++t) {
          V x;
          vload(x, r + t * W);
          w[t] += uk * x;
        }
      }
      V ih;
      vsplat(ih, 1.0f / h);
      for (int t = 0; t < NV; ++t) w[t] = (w[t] + v[t]) * ih;
      for (k = 0; k < i; ++k) {
        float* r = base + static_cast<size_t>(k) * kPanel;
        V uk;
        vsplat(uk, u[k]);
        for (int t = 0; t < NV; ++t) {
          V x;
          vload(x, r + t * W);
          x -= uk * w[t];
          vstore(r + t * W, x);
        }
      }
    }
  }
}

// Rotations of one sweep: rotation j acts on rows top - j and top - j + 1.
struct Sweep {
  int top = 0;
  int count = 0;
  size_t offset = 0;  // first (c, s) pair in the buffer
};

// Applies the recorded sweeps to one panel of 16 eigenvector components:
// new row i+1 = s x + c y, new row i = c x - s y (x row i, y row i+1); the
// running row stays in registers through a sweep.
template <typename V>
ZERNA_ALWAYS_INLINE void apply_sweeps_body(float* base, const Sweep* sweeps, size_t nsweeps,
                                           const float* cs_all) {
  constexpr int W = simd::width<V>();
  constexpr int NV = kPanel / W;
  for (size_t q = 0; q < nsweeps; ++q) {
    const Sweep& sw = sweeps[q];
    const float* cs = cs_all + 2 * sw.offset;
    int i = sw.top;
    V y[NV];
    for (int t = 0; t < NV; ++t) vload(y[t], base + static_cast<size_t>(i + 1) * kPanel + t * W);
    for (int j = 0; j < sw.count; ++j, --i) {
      const float* ra = base + static_cast<size_t>(i) * kPanel;
      float* out = base + static_cast<size_t>(i + 1) * kPanel;
      V c, s;
      vsplat(c, cs[2 * j]);
      vsplat(s, cs[2 * j + 1]);
      for (int t = 0; t < NV; ++t) {
        V x;
        vload(x, ra + t * W);
        const V o = s * x + c * y[t];
        vstore(out + t * W, o);
        y[t] = c * x - s * y[t];
      }
    }
    for (int t = 0; t < NV; ++t) vstore(base + static_cast<size_t>(i + 1) * kPanel + t * W, y[t]);
  }
}

template <typename V>
ZERNA_ALWAYS_INLINE void apply_all_body(float* panels, size_t npan, size_t n, const Sweep* sw, size_t nsw,
                                        const float* cs) {
  for (size_t P = 0; P < npan; ++P) apply_sweeps_body<V>(panels + P * n * kPanel, sw, nsw, cs);
}

// Entries of the kernels for the baseline and, on x86, for AVX2.
void tridiagonalize_base(int n, float* a, Tridiagonal& t) { tridiagonalize_body<simd::f4>(n, a, t); }
void accumulate_base(int n, const float* a, const float* hv, float* cp) {
  accumulate_body<simd::f4>(n, a, hv, cp);
}
void apply_sweeps_base(float* panels, size_t npan, size_t n, const Sweep* sw, size_t nsw, const float* cs) {
  apply_all_body<simd::f4>(panels, npan, n, sw, nsw, cs);
}
#if ZERNA_HAVE_AVX2_PATH
ZERNA_TARGET_AVX2 void tridiagonalize_avx2(int n, float* a, Tridiagonal& t) {
  tridiagonalize_body<simd::f8>(n, a, t);
}
ZERNA_TARGET_AVX2 void accumulate_avx2(int n, const float* a, const float* hv, float* cp) {
  accumulate_body<simd::f8>(n, a, hv, cp);
}
ZERNA_TARGET_AVX2 void apply_sweeps_avx2(float* panels, size_t npan, size_t n, const Sweep* sw, size_t nsw,
                                         const float* cs) {
  apply_all_body<simd::f8>(panels, npan, n, sw, nsw, cs);
}
#endif

struct Kernels {
  void (*tridiagonalize)(int, float*, Tridiagonal&) = tridiagonalize_base;
  void (*accumulate)(int, const float*, const float*, float*) = accumulate_base;
  void (*apply_sweeps)(float*, size_t, size_t, const Sweep*, size_t, const float*) = apply_sweeps_base;
};

Kernels pick_kernels() {
  Kernels k;
#if ZERNA_HAVE_AVX2_PATH
  if (simd::use_avx2()) {
    k.tridiagonalize = tridiagonalize_avx2;
    k.accumulate = accumulate_avx2;
    k.apply_sweeps = apply_sweeps_avx2;
  }
#endif
  return k;
}

// ---- QL iteration ---------------------------------------------------------

class RotationBatch {
 public:
  RotationBatch(int n, std::vector<float>* panels, const Kernels& k) : n_(n), panels_(panels), k_(k) {}

  void begin(int top) { cur_ = Sweep{top, 0, cs_.size() / 2}; }
  void add(float c, float s) {
    cs_.push_back(c);
    cs_.push_back(s);
    ++cur_.count;
  }
  void end() {
    if (cur_.count > 0) sweeps_.push_back(cur_);
    if (cs_.size() / 2 > static_cast<size_t>(64) * static_cast<size_t>(std::max(n_, 64))) flush();
  }
  void flush() {
    if (panels_ && !sweeps_.empty()) {
      const size_t nn = static_cast<size_t>(n_);
      const size_t npan = panels_->size() / (nn * kPanel);
      k_.apply_sweeps(panels_->data(), npan, nn, sweeps_.data(), sweeps_.size(), cs_.data());
    }
    sweeps_.clear();
    cs_.clear();
  }

 private:
  int n_;
  std::vector<float>* panels_;
  const Kernels& k_;
  std::vector<Sweep> sweeps_;
  std::vector<float> cs_;
  Sweep cur_;
};

// Implicit-shift QL on the tridiagonal (d, e with e[i] = element (i, i-1));
// d becomes the eigenvalues. Rotations go to `batch`.
SymEigenStatus ql_iterate(int n, std::vector<float>& d, std::vector<float>& e, RotationBatch& batch,
                          void (*on_warning)(void*), void* ctx) {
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
        batch.flush();
        return status;
      }
      ++iter;
      float g = (D(l + 1) - D(l)) / (2.0f * E(l));
      float r = std::sqrt(g * g + 1.0f);
      g = D(m) - D(l) + E(l) / (g + (g >= 0.0f ? r : -r));
      float s = 1.0f, c = 1.0f, p = 0.0f;
      bool deflated = false;
      batch.begin(m - 1);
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
        batch.add(c, s);
      }
      batch.end();
      if (deflated) continue;
      D(l) -= p;
      E(l) = g;
      E(m) = 0.0f;
    }
  }
  batch.flush();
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
                         void* ctx) {
  SymEigenStatus status;
  if (n <= 0) return status;
  const size_t nn = static_cast<size_t>(n);
  // Work copy of the lower triangle; the reduction overwrites it with the reflectors.
  std::vector<float> a(nn * nn, 0.0f);
  for (size_t i = 0; i < nn; ++i)
    std::copy(a_in + i * nn, a_in + i * nn + i + 1, a.begin() + static_cast<std::ptrdiff_t>(i * nn));
  const Kernels kern = pick_kernels();
  Tridiagonal t;
  kern.tridiagonalize(n, a.data(), t);

  // Eigenvector panels: qp[(P*n + i)*16 + kk] = Q[P*16 + kk][i] (rows of Q^T cut in 16s).
  std::vector<float> qp;
  if (v) {
    const int npan0 = (n + kPanel - 1) / kPanel;
    std::vector<float> cp(static_cast<size_t>(npan0) * nn * kPanel, 0.0f);
    for (size_t k = 0; k < nn; ++k) cp[((k / kPanel) * nn + k) * kPanel + k % kPanel] = 1.0f;
    kern.accumulate(n, a.data(), t.h.data(), cp.data());
    std::vector<float>().swap(a);
    const int npan = (n + kPanel - 1) / kPanel;
    qp.assign(static_cast<size_t>(npan) * nn * kPanel, 0.0f);
    for (int P = 0; P < npan; ++P)
      for (int kk = 0; kk < kPanel; ++kk) {
        const int k = P * kPanel + kk;
        if (k >= n) break;
        for (int i = 0; i < n; ++i)
          qp[(static_cast<size_t>(P) * nn + static_cast<size_t>(i)) * kPanel + static_cast<size_t>(kk)] =
              cp[(static_cast<size_t>(i / kPanel) * nn + static_cast<size_t>(k)) * kPanel +
                 static_cast<size_t>(i % kPanel)];
      }
  }
  RotationBatch batch(n, v ? &qp : nullptr, kern);
  status = ql_iterate(n, t.d, t.e, batch, on_warning, ctx);
  if (!status.converged) return status;

  const std::vector<int> order = ascending_order(t.d);
  for (size_t s = 0; s < nn; ++s) w[s] = t.d[static_cast<size_t>(order[s])];
  if (v) {
    for (size_t k = 0; k < nn; ++k) {
      const float* src = qp.data() + (k / kPanel) * nn * kPanel + k % kPanel;
      float* dst = v + k * nn;
      for (size_t s = 0; s < nn; ++s) dst[s] = src[static_cast<size_t>(order[s]) * kPanel];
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
