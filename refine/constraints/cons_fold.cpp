// Folding of constrained variables into the normal equations. A row of the
// matrix is visited through its stored elements only: by formula in full
// storage, through per-variable lists otherwise, so that an elimination
// costs the length of two rows and not a sweep of every stored element.
#include "constraints/cons_fold.h"

#include "solvers/matrix_storage.h"
#include "state/zerna_state.h"

namespace zerna {

namespace {

// Element of (l, c), l >= c, in full storage (lower triangle by columns).
inline int64_t full_elem(int64_t l, int64_t c, int64_t n) { return (c - 1) * n - (c - 1) * (c - 2) / 2 + (l - c) + 1; }

// Calls f(j, k) once for each stored element of row v, the diagonal included: j is the other
// variable and k the 1-based place in CGAM.
template <class F>
void for_row(ZernaState& st, int v, F f) {
  const int n = st.refinement.NVAR;
  if (full_storage(st)) {
    // Left of the diagonal each element lies in another column; from the diagonal on they are
    // consecutive. With n = 4, row 3 is at places 3, 6, 8 and 9.
    for (int j = 1; j < v; ++j) f(j, full_elem(v, j, n));
    const int64_t base = full_elem(v, v, n);
    for (int j = v; j <= n; ++j) f(j, base + (j - v));
    return;
  }
  const FoldRows& r = fold_rows(st);
  if (v < 1 || v > r.nvar) return;
  for (int64_t e = r.start[static_cast<size_t>(v)]; e < r.start[static_cast<size_t>(v) + 1]; ++e)
    f(r.other[static_cast<size_t>(e)], r.elem[static_cast<size_t>(e)]);
}

bool valid_var(const ZernaState& st, int v) { return v >= 1 && v <= st.refinement.NVAR; }

// Indexed by the variable number itself, not by b - 1 as the matrix vectors are.
void mark_folded(ZernaState& st, int b) {
  auto& f = st.cons.folded;
  if (static_cast<size_t>(b) < f.size()) f[static_cast<size_t>(b)] = 1;
}

}  // namespace

// The formula of full_elem holds only when every pair is stored, so the count is checked as well
// as the layout: 10 elements for 4 variables.
bool full_storage(const ZernaState& st) {
  const NormalMatrix& nm = st.normal_matrix;
  const int64_t n = st.refinement.NVAR;
  return nm.index.layout() == PairIndex::Layout::full && nm.NSPA == n * (n + 1) / 2;
}

const FoldRows& fold_rows(ZernaState& st) {
  const NormalMatrix& nm = st.normal_matrix;
  FoldRows& r = st.cons.fold_rows;
  const int32_t n = st.refinement.NVAR;
  // The lists are reused while the element count, NVAR and the address of LIN are unchanged. New
  // pairs must alter one of these for the lists to be built again.
  if (r.nspa == nm.NSPA && r.nvar == n && r.lin == nm.LIN.data()) return r;
  r.nspa = nm.NSPA;
  r.nvar = n;
  r.lin = nm.LIN.data();
  const size_t ne = std::min({static_cast<size_t>(std::max<int64_t>(nm.NSPA, 0)), nm.LIN.size(), nm.COL.size()});
  r.start.assign(static_cast<size_t>(n) + 2, 0);
  auto ok = [n](int32_t v) { return v >= 1 && v <= n; };
  for (size_t k = 0; k < ne; ++k) {
    const int32_t l = nm.LIN[k], c = nm.COL[k];
    if (!ok(l) || !ok(c)) continue;
    // Counts go one place up so that the running sum gives starts. For n = 3 with pairs (1,1),
    // (2,1) and (3,3), start[1..4] becomes 0, 2, 3, 4.
    ++r.start[static_cast<size_t>(l) + 1];
    if (l != c) ++r.start[static_cast<size_t>(c) + 1];
  }
  for (size_t v = 1; v < r.start.size(); ++v) r.start[v] += r.start[v - 1];
  // start[v] now counts the entries of variables below v: the entries of
  // v fill start[v] .. start[v+1].
  std::vector<int64_t> fill(r.start.begin(), r.start.end());
  r.other.assign(static_cast<size_t>(r.start.back()), 0);
  r.elem.assign(static_cast<size_t>(r.start.back()), 0);
  auto put = [&](int32_t v, int32_t o, int64_t k) {
    const int64_t e = fill[static_cast<size_t>(v)]++;
    r.other[static_cast<size_t>(e)] = o;
    r.elem[static_cast<size_t>(e)] = k;
  };
  for (size_t k = 0; k < ne; ++k) {
    const int32_t l = nm.LIN[k], c = nm.COL[k];
    if (!ok(l) || !ok(c)) continue;
    // An off-diagonal element is entered in the rows of both its variables, pointing to the same
    // place; a diagonal one is entered once.
    put(l, c, static_cast<int64_t>(k) + 1);
    if (l != c) put(c, l, static_cast<int64_t>(k) + 1);
  }
  return r;
}

// Eliminates b, whose shift is r1 times that of a1 plus r2 times that of a2. An unusable a2 is
// dropped, leaving one reference; an unusable b or a1 leaves the matrix untouched.
void fold_variable2(ZernaState& st, int b, int a1, float r1, int a2, float r2, float pin) {
  if (!valid_var(st, b) || !valid_var(st, a1) || a1 == b) return;
  if (!valid_var(st, a2) || a2 == b || a2 == a1) a2 = 0;
  mark_folded(st, b);
  NormalMatrix& nm = st.normal_matrix;
  std::vector<float>& cg = nm.CGAM;
  auto& w = st.cons.fold_work;
  // Zeroed first, so a coupling of b that is not stored reads as 0.
  w.assign(static_cast<size_t>(st.refinement.NVAR) + 1, 0.0f);
  // Row b gathered and cleared, its diagonal kept (or pinned).
  for_row(st, b, [&](int j, int64_t k) {
    float& e = cg[static_cast<size_t>(k - 1)];
    w[static_cast<size_t>(j)] = e;
    if (j != b) e = 0.0f;
    else if (pin > 0.0f) e = pin;
  });
  const float wb = w[static_cast<size_t>(b)];
  for_row(st, a1, [&](int j, int64_t k) {
    if (j == b) return;
    float& e = cg[static_cast<size_t>(k - 1)];
    // With a diagonal of 4, a coupling to b of 1, wb = 2 and r1 = 0.5, the new diagonal is 4 + 1 +
    // 0.5 = 5.5.
    if (j == a1) e += 2.0f * r1 * w[static_cast<size_t>(a1)] + r1 * r1 * wb;
    else if (j == a2) e += r1 * w[static_cast<size_t>(a2)] + r2 * w[static_cast<size_t>(a1)] + r1 * r2 * wb;
    else e += r1 * w[static_cast<size_t>(j)];
  });
  if (a2 != 0)
    for_row(st, a2, [&](int j, int64_t k) {
      // The a1-a2 element already received both shares in the pass over a1; adding here would
      // count them twice.
      if (j == b || j == a1) return;
      float& e = cg[static_cast<size_t>(k - 1)];
      if (j == a2) e += 2.0f * r2 * w[static_cast<size_t>(a2)] + r2 * r2 * wb;
      else e += r2 * w[static_cast<size_t>(j)];
    });
  auto& rhs = nm.VDFOC;
  const float rb = rhs[static_cast<size_t>(b - 1)];
  rhs[static_cast<size_t>(a1 - 1)] += r1 * rb;
  if (a2 != 0) rhs[static_cast<size_t>(a2 - 1)] += r2 * rb;
  // With its couplings and right-hand side at zero and its diagonal kept, b solves to a zero
  // shift.
  rhs[static_cast<size_t>(b - 1)] = 0.0f;
  for (int a : {a1, a2, b})
    if (a != 0 && static_cast<size_t>(a) <= nm.DIAG.size())
      if (const int64_t k = ngetpos(st, a, a); k > 0) nm.DIAG[static_cast<size_t>(a - 1)] = cg[static_cast<size_t>(k - 1)];
}

// Takes b out without passing anything on to other variables. Here pin replaces the diagonal
// whatever its value, while fold_variable2 keeps the old one unless pin is positive.
void pin_variable(ZernaState& st, int b, float pin) {
  if (!valid_var(st, b)) return;
  mark_folded(st, b);
  NormalMatrix& nm = st.normal_matrix;
  std::vector<float>& cg = nm.CGAM;
  for_row(st, b, [&](int j, int64_t k) { cg[static_cast<size_t>(k - 1)] = j == b ? pin : 0.0f; });
  nm.VDFOC[static_cast<size_t>(b - 1)] = 0.0f;
  if (static_cast<size_t>(b) <= nm.DIAG.size()) nm.DIAG[static_cast<size_t>(b - 1)] = pin;
}

// The reference comes first here and the folded variable second, the reverse of fold_variable2.
// Variable 0 is never valid, so there is no second reference.
void fold_variable(ZernaState& st, int a, int b, float r) { fold_variable2(st, b, a, r, 0, 0.0f); }

// Lets h ride on c while keeping a shift of its own: row h is added to row c and h stays a
// variable. With cc = 4, ch = 1 and hh = 3, cc becomes 9 and ch becomes 4.
void shear_variable(ZernaState& st, int c, int h) {
  if (!valid_var(st, c) || !valid_var(st, h) || c == h) return;
  NormalMatrix& nm = st.normal_matrix;
  std::vector<float>& cg = nm.CGAM;
  auto& w = st.cons.fold_work;
  w.assign(static_cast<size_t>(st.refinement.NVAR) + 1, 0.0f);
  // Copied before row c is changed, because the c-h element belongs to both rows and its old value
  // is needed for the diagonal of c.
  for_row(st, h, [&](int j, int64_t k) { w[static_cast<size_t>(j)] = cg[static_cast<size_t>(k - 1)]; });
  for_row(st, c, [&](int j, int64_t k) {
    float& e = cg[static_cast<size_t>(k - 1)];
    if (j == c) e += 2.0f * w[static_cast<size_t>(c)] + w[static_cast<size_t>(h)];
    else e += w[static_cast<size_t>(j)];
  });
  auto& rhs = nm.VDFOC;
  rhs[static_cast<size_t>(c - 1)] += rhs[static_cast<size_t>(h - 1)];
  if (static_cast<size_t>(c) <= nm.DIAG.size())
    if (const int64_t k = ngetpos(st, c, c); k > 0) nm.DIAG[static_cast<size_t>(c - 1)] = cg[static_cast<size_t>(k - 1)];
}

}  // namespace zerna
