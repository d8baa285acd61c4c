// Folding a dependent variable into a kept one: on a random positive
// definite system the folded matrix and right-hand side equal T'NT and T'b
// for x = T y (computed densely here), in full and in listed storage, with
// several eliminations sharing a kept variable.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "constraints/cons_points.h"
#include "solvers/matrix_storage.h"
#include "state/zerna_state.h"

namespace zerna {
namespace {

struct Elim {
  int kept, dep;
  float r;
};

using Dense = std::vector<std::vector<double>>;

// Random symmetric positive definite n x n matrix and right-hand side.
void random_system(int n, Dense& N, std::vector<double>& b) {
  std::mt19937 g(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Dense A(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(n)));
  for (auto& row : A)
    for (double& x : row) x = u(g);
  N.assign(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(n), 0.0));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double s = i == j ? n : 0.0;
      for (int k = 0; k < n; ++k) s += A[static_cast<size_t>(i)][static_cast<size_t>(k)] * A[static_cast<size_t>(j)][static_cast<size_t>(k)];
      N[static_cast<size_t>(i)][static_cast<size_t>(j)] = s;
    }
  b.resize(static_cast<size_t>(n));
  for (double& x : b) x = u(g);
}

// Fills the state's storage (full, or every pair listed in a scrambled
// order and found through the hash look-up).
void load(ZernaState& st, const Dense& N, const std::vector<double>& b, bool listed) {
  const int n = static_cast<int>(b.size());
  st.refinement.NVAR = n;
  NormalMatrix& nm = st.normal_matrix;
  if (!listed) {
    sparse_all(st);
  } else {
    nm.LIN.clear();
    nm.COL.clear();
    for (int i = n; i >= 1; --i)
      for (int j = 1; j <= i; ++j) {
        nm.LIN.push_back(i);
        nm.COL.push_back(j);
      }
    nm.NSPA = static_cast<int64_t>(nm.LIN.size());
    nm.index.clear();
    nm.index.set_layout(PairIndex::Layout::listed, n, 0);
    nm.index.reserve(nm.NSPA);
    for (int64_t k = 1; k <= nm.NSPA; ++k)
      nm.index.insert(nm.LIN[static_cast<size_t>(k - 1)], nm.COL[static_cast<size_t>(k - 1)], k);
  }
  nm.CGAM.resize(static_cast<size_t>(nm.NSPA));
  for (int64_t k = 0; k < nm.NSPA; ++k)
    nm.CGAM[static_cast<size_t>(k)] = static_cast<float>(
        N[static_cast<size_t>(nm.LIN[static_cast<size_t>(k)] - 1)][static_cast<size_t>(nm.COL[static_cast<size_t>(k)] - 1)]);
  nm.VDFOC.assign(b.begin(), b.end());
  nm.DIAG.assign(static_cast<size_t>(n), 0.0f);
}

TEST(ConstraintsFold, FoldedSystemIsTransformedSystem) {
  const int n = 9;
  Dense N;
  std::vector<double> b;
  random_system(n, N, b);
  // Two dependents on variable 2 (ratios 1 and 0.5), one with -1 on 5,
  // a held-value ratio on 7.
  const std::vector<Elim> elims = {{2, 4, 1.0f}, {2, 6, 0.5f}, {5, 9, -1.0f}, {7, 8, 1.37f}};
  // T: columns are the kept variables (all but the dependents).
  std::vector<int> kept;
  for (int v = 1; v <= n; ++v) {
    bool dep = false;
    for (const Elim& e : elims) dep = dep || e.dep == v;
    if (!dep) kept.push_back(v);
  }
  Dense T(static_cast<size_t>(n), std::vector<double>(kept.size(), 0.0));
  for (size_t c = 0; c < kept.size(); ++c) T[static_cast<size_t>(kept[c] - 1)][c] = 1.0;
  for (const Elim& e : elims)
    for (size_t c = 0; c < kept.size(); ++c)
      if (kept[c] == e.kept) T[static_cast<size_t>(e.dep - 1)][c] = e.r;

  for (bool listed : {false, true}) {
    SCOPED_TRACE(listed ? "listed storage" : "full storage");
    ZernaState st;
    load(st, N, b, listed);
    for (const Elim& e : elims) fold_variable(st, e.kept, e.dep, e.r);
    auto elem = [&st](int i, int j) {
      const int64_t k = ngetpos(st, i, j);
      return k > 0 ? static_cast<double>(st.normal_matrix.CGAM[static_cast<size_t>(k - 1)]) : 0.0;
    };
    for (size_t p = 0; p < kept.size(); ++p) {
      double rhs = 0.0;
      for (int i = 0; i < n; ++i) rhs += T[static_cast<size_t>(i)][p] * b[static_cast<size_t>(i)];
      EXPECT_NEAR(st.normal_matrix.VDFOC[static_cast<size_t>(kept[p] - 1)], rhs, 1e-5);
      for (size_t q = 0; q < kept.size(); ++q) {
        double tnt = 0.0;
        for (int i = 0; i < n; ++i)
          for (int j = 0; j < n; ++j)
            tnt += T[static_cast<size_t>(i)][p] * N[static_cast<size_t>(i)][static_cast<size_t>(j)] * T[static_cast<size_t>(j)][q];
        EXPECT_NEAR(elem(kept[p], kept[q]), tnt, 2e-4 * std::max(1.0, std::fabs(tnt))) << kept[p] << "," << kept[q];
      }
    }
    // A dependent keeps its diagonal, no coupling and a zero right-hand side.
    for (const Elim& e : elims) {
      EXPECT_EQ(st.normal_matrix.VDFOC[static_cast<size_t>(e.dep - 1)], 0.0f);
      EXPECT_NEAR(elem(e.dep, e.dep), N[static_cast<size_t>(e.dep - 1)][static_cast<size_t>(e.dep - 1)], 1e-4);
      for (int j = 1; j <= n; ++j) {
        if (j != e.dep) {
          EXPECT_EQ(elem(e.dep, j), 0.0) << e.dep << "," << j;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zerna
