// Conjugate-gradient solver of the normal equations (see conj_grad.h).
#include "solvers/conj_grad.h"

#include <algorithm>
#include <cmath>

#include "Lib/fortran_io.h"
#include "core/errors.h"
#include "solvers/simd_kernels.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// The tests ask for d >= kDiagMin rather than d < kDiagMin, so a NaN diagonal is left out together
// with a small or negative one.
constexpr float kDiagMin = 1.0e-20f;
// Compared with rho_k / rho_0, which goes with the square of the residual: 1.0e-6 means that the
// preconditioned residual norm has dropped by a factor of 1000.
constexpr double kConverged = 1.0e-6;

// Dense lower triangle stored column by column: q = A p.
template <typename V>
ZERNA_ALWAYS_INLINE void packed_product_body(int n, const float* a, const float* p, float* q) {
  size_t pos = 0;
  for (int c = 0; c < n; ++c) {
    // Column c holds n - c values, the diagonal first. For n = 3 the columns start at pos 0, 3 and
    // 5 and have 2, 1 and 0 values below the diagonal.
    const int len = n - c - 1;
    const float* col = a + pos;
    // Diagonal, then the column below it for both triangles.
    q[c] += col[0] * p[c] + simd::dot<V>(col + 1, p + c + 1, len);
    // Adds to entries of q further down, to which later columns add again; q must therefore be
    // zero on entry, as element_product leaves it.
    simd::axpy<V>(q + c + 1, col + 1, p[c], len);
    pos += static_cast<size_t>(n - c);
  }
}

void packed_product_base(int n, const float* a, const float* p, float* q) {
  packed_product_body<simd::f4>(n, a, p, q);
}
#if ZERNA_HAVE_AVX2_PATH
ZERNA_TARGET_AVX2 void packed_product_avx2(int n, const float* a, const float* p, float* q) {
  packed_product_body<simd::f8>(n, a, p, q);
}
#endif

}  // namespace

// p and q must not overlap, because q is cleared before p is read.
void element_product(const ElementMatrix& a, const float* p, float* q) {
  std::fill(q, q + a.n, 0.0f);
  int64_t first = 0;
  // Worked out in 64 bits: n(n+1) leaves the 32-bit range from n = 46341 on.
  const int64_t dense = static_cast<int64_t>(a.n) * (a.n + 1) / 2;
  if (a.full_columns && a.nelem >= dense) {
#if ZERNA_HAVE_AVX2_PATH
    if (zlib::simd_avx2())
      packed_product_avx2(a.n, a.value, p, q);
    else
#endif
      packed_product_base(a.n, a.value, p, q);
    // Elements stored beyond the triangle are still added, by the loop below.
    first = dense;
  }
  for (int64_t e = first; e < a.nelem; ++e) {
    const int32_t i = a.col[e], j = a.lin[e];
    const float v = a.value[e];
    q[i - 1] += v * p[j - 1];
    // A diagonal element counts once. An element with col 1 and lin 2 adds v*p[1] to q[0] and
    // v*p[0] to q[1].
    if (i != j) q[j - 1] += v * p[i - 1];
  }
}

CgResult cg_solve(const ElementMatrix& a, float* b, const float* d, float* x,
                  void (*monitor)(void*, int, double, double), void* ctx) {
  CgResult res;
  const int n = a.n;
  const size_t nn = static_cast<size_t>(std::max(n, 0));
  std::vector<char> skip(nn, 0);
  for (size_t i = 0; i < nn; ++i)
    if (!(d[i] >= kDiagMin)) {
      skip[i] = 1;
      b[i] = 0.0f;
    }
  // The start is x = 0, so the first residual is b itself, copied after the entries of left-out
  // variables were zeroed.
  std::vector<float> r(b, b + nn), z(nn, 0.0f), p(nn), q(nn);
  std::fill(x, x + nn, 0.0f);
  double rho = 0.0;
  for (size_t i = 0; i < nn; ++i) {
    z[i] = skip[i] ? 0.0f : r[i] / d[i];
    rho += static_cast<double>(r[i]) * z[i];
  }
  p = z;
  res.rho0 = rho;
  // Reached with x = 0 when b is zero or n is 0; going on would divide by rho when beta is formed.
  if (rho == 0.0) return res;
  for (int k = 1; k <= n; ++k) {
    element_product(a, p.data(), q.data());
    double pq = 0.0;
    for (size_t i = 0; i < nn; ++i) pq += static_cast<double>(p[i]) * q[i];
    // A direction of zero or undefined curvature ends the iteration with
    // the solution reached so far; so does one of negative curvature, along
    // which the step would climb without bound instead of descending.
    if (pq == 0.0 || !std::isfinite(pq)) break;
    if (pq < 0.0) {
      res.indefinite = true;
      break;
    }
    const float alpha = static_cast<float>(rho / pq);
    double rho_new = 0.0, xnorm = 0.0;
    for (size_t i = 0; i < nn; ++i) {
      r[i] -= alpha * q[i];
      x[i] += alpha * p[i];
      // The product can make r nonzero for a left-out variable. Holding its z at 0 keeps its p,
      // and so its x, at 0 throughout.
      z[i] = skip[i] ? 0.0f : r[i] / d[i];
      rho_new += static_cast<double>(r[i]) * z[i];
      xnorm += static_cast<double>(x[i]) * x[i];
    }
    // Needs the rho of the previous step, so rho is replaced only after beta has been formed.
    const float beta = static_cast<float>(rho_new / rho);
    for (size_t i = 0; i < nn; ++i) p[i] = z[i] + beta * p[i];
    rho = rho_new;
    // Counts completed steps only: a break on the curvature test leaves the number of the last
    // accepted iterate.
    res.iterations = k;
    res.ratio = rho / res.rho0;
    if (monitor) monitor(ctx, k, res.ratio, std::sqrt(xnorm));
    if (res.ratio < kConverged) break;
  }
  return res;
}

namespace {

void cg_monitor_line(void* ctx, int k, double ratio, double xnorm) {
  ZernaState& st = *static_cast<ZernaState*>(ctx);
  st.io.to_listing(fio::fmt("(I6,F17.9,F23.9)", {k, ratio, xnorm}));
}

}  // namespace

void cgmp(ZernaState& st, std::vector<float>& shift, float& sum) {
  st.io.to_check("Starting Subroutine CGMP : conjugate gradients ");
  bool any = false;
  for (int32_t v : st.refinement.KIREF) any = any || v != 0;
  // With no refined parameter the routine returns before touching shift or sum.
  if (!any) return;
  NormalMatrix& nm = st.normal_matrix;
  const int nvar = std::max(st.refinement.NVAR, 0);
  const size_t nn = static_cast<size_t>(nvar);
  if (shift.size() < nn) shift.resize(nn, 0.0f);
  if (nm.VDFOC.size() < nn) nm.VDFOC.resize(nn, 0.0f);
  if (nm.DIAG.size() < nn) nm.DIAG.resize(nn, 0.0f);

  ElementMatrix a;
  a.n = nvar;
  // Clipped to the shortest of the three arrays, so the element loop cannot read past any of them.
  a.nelem = std::min<int64_t>(nm.NSPA, static_cast<int64_t>(std::min({nm.CGAM.size(), nm.LIN.size(), nm.COL.size()})));
  a.col = nm.COL.data();
  a.lin = nm.LIN.data();
  a.value = nm.CGAM.data();
  a.full_columns = nm.index.layout() == PairIndex::Layout::full;

  std::vector<float> x(nn, 0.0f);
  // The residual that cg_solve will start from, computed here because the heading is printed
  // before the iterations; it matches res.rho0 up to rounding.
  double rho0 = 0.0;
  {
    for (size_t i = 0; i < nn; ++i)
      if (nm.DIAG[i] >= kDiagMin) rho0 += static_cast<double>(nm.VDFOC[i]) * nm.VDFOC[i] / nm.DIAG[i];
  }
  if (st.options.CGMONITOR != 0) {
    st.io.to_listing("");
    st.io.to_listing(fio::fmt("(2A,F11.2,A)", {" Conjugate Gradients Iterations monitor ( initial", " residual = ",
                                               rho0, " )"}));
    st.io.to_listing(" Iteration    Residual             shift norm");
  }
  // VDFOC is passed as b and is changed in place: entries of variables with too small a diagonal
  // come back as 0.
  const CgResult res = cg_solve(a, nm.VDFOC.data(), nm.DIAG.data(), x.data(),
                                st.options.CGMONITOR != 0 ? cg_monitor_line : nullptr, &st);
  if (res.indefinite && !st.cycle.cg_indefinite_told) {
    // Told once per refinement: the cut-off that made it stays for every cycle.
    st.cycle.cg_indefinite_told = true;
    // The failed step was not counted, hence the + 1: with 4 completed iterations the message
    // names iteration 5.
    const std::string where = "cycle " + std::to_string(st.options.REFCYCLE) + ", iteration " +
                              std::to_string(res.iterations + 1);
    if (st.options.SPARSEPOS > 0) {
      std::string r = fio::fmt("(F8.2)", {st.refi_options.sparse_cutoff});
      r.erase(0, r.find_first_not_of(' '));
      warning(st, UNIT_LISTING, "",
              "sparse normal matrix not positive definite at SPARSE " + r +
                  ": conjugate gradients stopped at the last good iterate",
              where + ": raise the cut-off r of SPARSE r, or use DAMP or BLOD");
    } else {
      warning(st, UNIT_LISTING, "", "normal matrix not positive definite: conjugate gradients stopped at the last good iterate",
              where);
    }
  }
  double xb = 0.0;
  for (size_t i = 0; i < nn; ++i) {
    shift[i] = x[i];
    xb += static_cast<double>(x[i]) * nm.VDFOC[i];
  }
  // For a quadratic sum of squares, the solution of A x = b lowers it by x.b, so this is a
  // predicted value and not a recalculated one.
  sum = static_cast<float>(sum - xb);
  const double vdfoc = xb;
  for (size_t i = 0; i < nn; ++i)
    if (!(nm.DIAG[i] >= kDiagMin)) shift[i] = 0.0f;
  st.io.to_check(fio::free_line({"nvar        param_shift     VdFOC  <PS.V>=", vdfoc}));
  for (size_t i = 0; i < std::min<size_t>(nn, 10); ++i)
    st.io.to_check(fio::fmt("(I6,2F15.5)", {static_cast<int>(i + 1), shift[i], nm.VDFOC[i]}));
  st.io.to_check(fio::free_line({"Done     Subroutine CGMP ", sum}));
}

}  // namespace zerna
