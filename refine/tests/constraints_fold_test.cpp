// Folding a dependent variable into a kept one: on a random positive
// definite system the folded matrix and right-hand side equal T'NT and T'b
// for x = T y (computed densely here), in full and in listed storage, with
// several eliminations sharing a kept variable; the opposite-population and
// anharmonic ties fold the same way and their riders expand the solution
// to T (T'NT)^-1 T'b.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "constraints/cons_anharm.h"
#include "constraints/cons_distance.h"
#include "constraints/cons_oppval.h"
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

// Solution of the symmetric system A x = r by Gaussian elimination.
std::vector<double> solve(Dense A, std::vector<double> r) {
  const size_t n = r.size();
  for (size_t k = 0; k < n; ++k) {
    size_t piv = k;
    for (size_t i = k + 1; i < n; ++i)
      if (std::fabs(A[i][k]) > std::fabs(A[piv][k])) piv = i;
    std::swap(A[k], A[piv]);
    std::swap(r[k], r[piv]);
    for (size_t i = k + 1; i < n; ++i) {
      const double f = A[i][k] / A[k][k];
      for (size_t j = k; j < n; ++j) A[i][j] -= f * A[k][j];
      r[i] -= f * r[k];
    }
  }
  std::vector<double> x(n);
  for (size_t i = n; i-- > 0;) {
    double s = r[i];
    for (size_t j = i + 1; j < n; ++j) s -= A[i][j] * x[j];
    x[i] = s / A[i][i];
  }
  return x;
}

// Two OPPVAL pairs (one sharing its kept Pval with a CONANH merge) and one
// CONANH tie on a model of atoms whose Pval and anharmonic coefficients are
// variables: the folded system is T'NT, T'b; solving it and expanding the
// riders gives T (T'NT)^-1 T'b.
TEST(ConstraintsFold, OppositePopulationsAndAnharmonicTies) {
  const int n = 8;
  Dense N;
  std::vector<double> b;
  random_system(n, N, b);
  for (bool listed : {false, true}) {
    SCOPED_TRACE(listed ? "listed storage" : "full storage");
    ZernaState st;
    // Atoms 1..4 with their Pval at positions 1..4 (variables 1..4); atoms 1
    // and 2 anharmonic with two coefficients each at positions 5..8.
    st.params.NATOM = 4;
    st.params.ATOME.resize(4);
    for (auto& a : st.params.ATOME) a.OCC = a.MULT = 1.0f;
    st.params.ATOME[0].PVAL = 3.9f;
    st.params.ATOME[1].PVAL = 4.1f;
    st.params.ATOME[2].PVAL = 1.0f;
    st.params.ATOME[3].PVAL = -1.0f;
    st.indices.ind_pval = {1, 2, 3, 4};
    ParamAnh& h = st.param_anh;
    h.NANH = 2;
    h.MAXANH = 2;
    h.NATNO = {1, 2};
    h.ANCOEF = {{0.1f, 0.2f}, {0.3f, 0.4f}};
    st.indices.anhar = {5, 6, 7, 8};
    st.refinement.PARM = {3.9f, 4.1f, 1.0f, -1.0f, 0.1f, 0.2f, 0.3f, 0.4f};
    st.refinement.KIREF = {1, 2, 3, 4, 5, 6, 7, 8};
    st.refinement.KIREF01.assign(8, 1);
    st.cycle.NRIDEVAR.assign(8, 0);
    st.cycle.RRIDEVAR.assign(8, 0.0f);
    load(st, N, b, listed);
    int nopp = 0, neff = 0;
    con_opp_val(st, 1, 2, nopp);  // x2 = -x1
    con_opp_val(st, 3, 4, nopp);  // x4 = -x3
    con_anh_at(st, 2, 1, neff, true);  // x7 = x5, x8 = x6
    EXPECT_EQ(nopp, 2);
    EXPECT_EQ(neff, 2);
    // The opposite Pval is set from the kept one; the tied coefficients
    // take the reference's values.
    EXPECT_FLOAT_EQ(st.refinement.PARM[1], -3.9f);
    EXPECT_FLOAT_EQ(st.param_anh.ANCOEF[1][0], 0.1f);
    EXPECT_FLOAT_EQ(st.refinement.PARM[7], 0.2f);
    EXPECT_EQ(st.refinement.KIREF[6], 0);

    const std::vector<int> kept = {1, 3, 5, 6};
    Dense T(static_cast<size_t>(n), std::vector<double>(kept.size(), 0.0));
    T[0][0] = 1;
    T[1][0] = -1;
    T[2][1] = 1;
    T[3][1] = -1;
    T[4][2] = 1;
    T[6][2] = 1;
    T[5][3] = 1;
    T[7][3] = 1;
    const size_t m = kept.size();
    Dense TNT(m, std::vector<double>(m, 0.0));
    std::vector<double> Tb(m, 0.0);
    for (size_t p = 0; p < m; ++p) {
      for (int i = 0; i < n; ++i) Tb[p] += T[static_cast<size_t>(i)][p] * b[static_cast<size_t>(i)];
      for (size_t q = 0; q < m; ++q)
        for (int i = 0; i < n; ++i)
          for (int j = 0; j < n; ++j)
            TNT[p][q] += T[static_cast<size_t>(i)][p] * N[static_cast<size_t>(i)][static_cast<size_t>(j)] * T[static_cast<size_t>(j)][q];
    }
    auto elem = [&st](int i, int j) {
      const int64_t k = ngetpos(st, i, j);
      return k > 0 ? static_cast<double>(st.normal_matrix.CGAM[static_cast<size_t>(k - 1)]) : 0.0;
    };
    Dense folded(m, std::vector<double>(m));
    std::vector<double> rhs(m);
    for (size_t p = 0; p < m; ++p) {
      rhs[p] = st.normal_matrix.VDFOC[static_cast<size_t>(kept[p] - 1)];
      EXPECT_NEAR(rhs[p], Tb[p], 1e-5);
      for (size_t q = 0; q < m; ++q) {
        folded[p][q] = elem(kept[p], kept[q]);
        EXPECT_NEAR(folded[p][q], TNT[p][q], 2e-4 * std::max(1.0, std::fabs(TNT[p][q]))) << kept[p] << "," << kept[q];
      }
    }
    // Shifts of the folded system expanded through the riders.
    const std::vector<double> y = solve(folded, rhs), yref = solve(TNT, Tb);
    std::vector<double> x(static_cast<size_t>(n), 0.0);
    for (size_t p = 0; p < m; ++p) x[static_cast<size_t>(kept[p] - 1)] = y[p];
    for (int v = 1; v <= n; ++v) {
      const int k = st.cycle.NRIDEVAR[static_cast<size_t>(v - 1)];
      if (k > 0) x[static_cast<size_t>(v - 1)] = st.cycle.RRIDEVAR[static_cast<size_t>(v - 1)] * x[static_cast<size_t>(k - 1)];
    }
    for (int i = 0; i < n; ++i) {
      double xr = 0.0;
      for (size_t p = 0; p < m; ++p) xr += T[static_cast<size_t>(i)][p] * yref[p];
      EXPECT_NEAR(x[static_cast<size_t>(i)], xr, 1e-4 * std::max(1.0, std::fabs(xr))) << "variable " << i + 1;
    }
  }
}

// Outside a refinement cycle (SELE) the variable numbers are those of an
// earlier refinement: the tie copies values only, in the direction the new
// refinement flags give, and touches no matrix and no variable number.
TEST(ConstraintsFold, AnharmonicTieAtSelectionCopiesValuesOnly) {
  ZernaState st;
  st.params.NATOM = 2;
  st.params.ATOME.resize(2);
  ParamAnh& h = st.param_anh;
  h.NANH = 2;
  h.MAXANH = 2;
  h.NATNO = {1, 2};
  h.ANCOEF = {{0.1f, 0.2f}, {0.3f, 0.4f}};
  st.indices.anhar = {1, 2, 3, 4};
  st.refinement.PARM = {0.1f, 0.2f, 0.3f, 0.4f};
  st.refinement.KIREF = {7, 8, 9, 10};  // a former refinement's numbers
  st.refinement.NVAR = 2;               // fewer variables now
  st.refinement.KIREF01 = {0, 1, 1, 0};  // coefficient 1 refined only on atom 2
  int neff = 0;
  con_anh_at(st, 2, 1, neff, false);
  EXPECT_EQ(neff, 0);
  // Coefficient 1: the reference is fixed and the other refined, so the
  // reference takes the other's value; coefficient 2 is copied to atom 2.
  EXPECT_FLOAT_EQ(h.ANCOEF[0][0], 0.3f);
  EXPECT_FLOAT_EQ(h.ANCOEF[1][1], 0.2f);
  EXPECT_FLOAT_EQ(st.refinement.PARM[0], 0.3f);
  EXPECT_FLOAT_EQ(st.refinement.PARM[3], 0.2f);
  EXPECT_EQ(st.refinement.KIREF, (std::vector<int32_t>{7, 8, 9, 10}));
}

// A carrier C (variables 1-3) and its hydrogen H (4-6) among 9 variables
// of an orthorhombic cell: after the distance fold, solving the folded
// equations and expanding the shifts through the cycle's links gives the
// least-squares minimum under the linearised constraint (Lagrange
// multipliers): for a zero target H's shift is C's, for a non-zero target
// H's shift relative to C is perpendicular to the bond (Cartesian).
TEST(ConstraintsFold, DistanceFoldsGiveTheConstrainedMinimum) {
  const int n = 9;
  Dense N;
  std::vector<double> b;
  random_system(n, N, b);
  const double abc[3] = {5.9, 12.3, 5.8};
  const double xc[3] = {0.466, 0.161, 0.355}, xh[3] = {0.4234, 0.2399, 0.3434};
  for (bool zero : {true, false})
    for (bool listed : {false, true}) {
      SCOPED_TRACE(std::string(zero ? "zero target" : "bond") + (listed ? ", listed storage" : ", full storage"));
      ZernaState st;
      load(st, N, b, listed);
      Params& pm = st.params;
      pm.NATOM = 2;
      pm.ATOME.resize(2);
      pm.ATOME[0].CHEM = "C";
      pm.ATOME[1].CHEM = "H";
      for (AtomRec& a : pm.ATOME) a.OCC = 1.0f;
      for (size_t k = 0; k < 3; ++k) {
        pm.ATOME[0].XYZ[k] = static_cast<float>(xc[k]);
        pm.ATOME[1].XYZ[k] = static_cast<float>(xh[k]);
        st.cellmodule.GDIRECT[k][k] = static_cast<float>(abc[k] * abc[k]);
      }
      st.indices.xyz = {1, 2, 3, 4, 5, 6};
      st.refinement.KIREF = {1, 2, 3, 4, 5, 6, 7, 8, 9};
      CycleRecords& cy = st.cycle;
      for (auto* v : {&cy.NRIDEVAR, &cy.NRIDEVAR2, &cy.NRIDE_ATOM_DIST}) v->assign(n, 0);
      for (auto* v : {&cy.RRIDEVAR, &cy.RRIDEVAR2}) v->assign(n, 0.0f);
      int count = 0;
      if (zero) con_dist_nul(st, 1, 2, count);
      else con_dist_mat(st, 1, 2, count);
      EXPECT_EQ(count, zero ? 3 : 1);
      // Solve the folded equations as stored, then expand through the links.
      Dense F(n, std::vector<double>(n, 0.0));
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
          const int64_t k = ngetpos(st, i, j);
          F[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)] = k > 0 ? st.normal_matrix.CGAM[static_cast<size_t>(k - 1)] : 0.0;
        }
      std::vector<double> rhs(st.normal_matrix.VDFOC.begin(), st.normal_matrix.VDFOC.end());
      std::vector<double> x = solve(F, rhs);
      for (int i = 0; i < n; ++i)
        if (cy.NRIDEVAR[static_cast<size_t>(i)] > 0)
          x[static_cast<size_t>(i)] = cy.RRIDEVAR[static_cast<size_t>(i)] * x[static_cast<size_t>(cy.NRIDEVAR[static_cast<size_t>(i)] - 1)] +
                                      (cy.NRIDEVAR2[static_cast<size_t>(i)] > 0 ? cy.RRIDEVAR2[static_cast<size_t>(i)] *
                                                                                     x[static_cast<size_t>(cy.NRIDEVAR2[static_cast<size_t>(i)] - 1)]
                                                                               : 0.0);
      for (int i = 0; i < n; ++i)
        if (cy.NRIDE_ATOM_DIST[static_cast<size_t>(i)] > 0) x[static_cast<size_t>(i)] += x[static_cast<size_t>(cy.NRIDE_ATOM_DIST[static_cast<size_t>(i)] - 1)];
      // Reference: the Lagrange system of the linearised constraints.
      std::vector<std::vector<double>> rows;
      if (zero) {
        for (int k = 0; k < 3; ++k) {
          std::vector<double> a(n, 0.0);
          a[static_cast<size_t>(k)] = -1.0;
          a[static_cast<size_t>(k + 3)] = 1.0;
          rows.push_back(a);
        }
      } else {
        std::vector<double> a(n, 0.0);
        for (int k = 0; k < 3; ++k) {
          const double g = abc[k] * abc[k] * (xh[k] - xc[k]);
          a[static_cast<size_t>(k)] = -g;
          a[static_cast<size_t>(k + 3)] = g;
        }
        rows.push_back(a);
      }
      const size_t m = rows.size();
      Dense K(n + m, std::vector<double>(n + m, 0.0));
      std::vector<double> r(n + m, 0.0);
      for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
        for (size_t j = 0; j < static_cast<size_t>(n); ++j) K[i][j] = N[i][j];
        r[i] = b[i];
        for (size_t c = 0; c < m; ++c) K[i][n + c] = K[n + c][i] = rows[c][i];
      }
      const std::vector<double> want = solve(K, r);
      for (int i = 0; i < n; ++i) EXPECT_NEAR(x[static_cast<size_t>(i)], want[static_cast<size_t>(i)], 1e-4) << "variable " << i + 1;
    }
}


// One anisotropic atom of a hexagonal cell (a = 4.5, c = 7.2 A) whose Uij
// (positions 1..6) and coordinates (7..9) are the variables 1..9 of a
// random normal system.
void hexagonal_atom(ZernaState& st) {
  const int n = 9;
  Dense N;
  std::vector<double> b;
  random_system(n, N, b);
  load(st, N, b, false);
  const double pi2 = 9.869604401089358, a = 4.5, c = 7.2;
  const double as = 2.0 / (a * std::sqrt(3.0)), cs = 1.0 / c;
  st.cellmodule.UIJFAC = {static_cast<float>(2 * pi2 * as * as), static_cast<float>(2 * pi2 * as * as),
                          static_cast<float>(2 * pi2 * cs * cs), static_cast<float>(4 * pi2 * as * as),
                          static_cast<float>(4 * pi2 * as * cs), static_cast<float>(4 * pi2 * as * cs)};
  st.params.NATOM = 1;
  st.params.ATOME.resize(1);
  st.params.ATOME[0].UTYPE = 2;
  st.indices.uij = {1, 2, 3, 4, 5, 6};
  st.indices.xyz = {7, 8, 9};
  st.refinement.KIREF = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  st.cycle.NFILT_PTS.assign(n, 0);
  st.cycle.RFILT_PTS.assign(n, 0.0f);
}

// A hexagonal site (a = b, gamma = 120): U12 = U11/2 in U terms is, in the
// held values Uij Fij, U12' = (F12 / F11) U11' / 2 = U11'. The fold rides
// U12 on U11 with that held ratio, so a shift of U11 keeps the relation.
TEST(ConstraintsFold, HexagonalU12RidesWithTheHeldRatio) {
  ZernaState st;
  hexagonal_atom(st);
  filter_points(st, 1, "U12=U11:2");
  ASSERT_EQ(st.cycle.NFILT_PTS[3], 1);
  const auto& f = st.cellmodule.UIJFAC;
  EXPECT_NEAR(st.cycle.RFILT_PTS[3], 1.0, 1e-6);
  // Held values obeying the relation, shifted by the ride: still U12 = U11/2.
  const double u11 = 0.012, s11 = 0.0031;
  const double h11 = u11 * f[0], h12 = 0.5 * u11 * f[3];
  const double n11 = h11 + s11, n12 = h12 + st.cycle.RFILT_PTS[3] * s11;
  EXPECT_NEAR(n12 / f[3], 0.5 * n11 / f[0], 1e-7);
}

// Every pair word folds its later parameter into its earlier one with the
// ratio of the held values: the Uij ratio of the word times F_dependent /
// F_kept (in a hexagonal cell U12 = U22/2 is U12' = U22'), the coordinate
// ratio as written (X=Y:2, y = 2x, rides y on x with 2).
TEST(ConstraintsFold, EveryPairWordRidesItsLaterParameter) {
  struct Case {
    const char* word;
    int kept, eliminated;  // variables: U11..U23 are 1..6, x y z 7..9
    double ratio;          // of the Uij or of the coordinates
  };
  const Case cases[] = {{"U22=U11", 1, 2, 1.0},   {"U11=U33", 1, 3, 1.0},   {"U12=U11:2", 1, 4, 0.5},
                        {"U12=U22:2", 2, 4, 0.5},  {"U13=-U12", 4, 5, -1.0}, {"U23=-U13", 5, 6, -1.0},
                        {"U23=U13:2", 5, 6, 0.5},  {"U13=U23:2", 5, 6, 2.0}, {"U12=-U23", 4, 6, -1.0},
                        {"X=Y:2", 7, 8, 2.0},      {"Y=-X+0.5", 7, 8, -1.0}, {"Z=X:2", 7, 9, 0.5},
                        {"Z=-Y-0.25", 8, 9, -1.0}, {"X=Z", 7, 9, 1.0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.word);
    const int n = 9;
    ZernaState st;
    hexagonal_atom(st);
    filter_points(st, 1, k.word);
    for (int v = 1; v <= n; ++v)
      EXPECT_EQ(st.cycle.NFILT_PTS[static_cast<size_t>(v - 1)], v == k.eliminated ? k.kept : 0) << v;
    const auto& f = st.cellmodule.UIJFAC;
    const double held = k.kept <= 6 ? k.ratio * f[static_cast<size_t>(k.eliminated - 1)] / f[static_cast<size_t>(k.kept - 1)]
                                    : k.ratio;
    EXPECT_NEAR(st.cycle.RFILT_PTS[static_cast<size_t>(k.eliminated - 1)], held, 1e-5 * std::fabs(held));
  }
}

}  // namespace
}  // namespace zerna
