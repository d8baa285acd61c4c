// Symmetric eigen-decomposition against numpy.linalg.eigh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <cstdlib>

#include "model_fixture.h"
#include "Lib/thread_team.h"
#include "solvers/sym_eigen.h"
#include "solvers_util.h"

namespace zerna::testing {
namespace {

struct EigenCase {
  const char* name;
  int n;
  std::function<std::vector<float>()> make;
};

const EigenCase kCases[] = {
    {"order1", 1, [] { return std::vector<float>{3.5f}; }},
    {"order2", 2, [] { return std::vector<float>{2.0f, -1.0f, -1.0f, 3.0f}; }},
    {"random5", 5, [] { return symmetric_matrix(5, 11); }},
    {"spd50_cond1e3", 50, [] { return spd_matrix(50, 1.0e3, 12); }},
    {"random200", 200, [] { return symmetric_matrix(200, 13); }},
    {"random300", 300, [] { return symmetric_matrix(300, 17); }},  // three blocks of the back-transformation
    {"repeated64", 64,
     [] {
       std::vector<double> v;
       for (int k = 0; k < 64; ++k) v.push_back(k < 30 ? 1.0 : (k < 60 ? 2.0 : -0.5));
       return with_spectrum(v, 14);
     }},
    {"blocks40", 40,
     [] {
       // Two uncoupled blocks: the tridiagonal form splits.
       std::vector<float> a(40 * 40, 0.0f);
       const std::vector<float> b1 = symmetric_matrix(25, 15), b2 = spd_matrix(15, 10.0, 16);
       for (int i = 0; i < 25; ++i)
         for (int j = 0; j < 25; ++j) a[static_cast<size_t>(i * 40 + j)] = b1[static_cast<size_t>(i * 25 + j)];
       for (int i = 0; i < 15; ++i)
         for (int j = 0; j < 15; ++j) a[static_cast<size_t>((25 + i) * 40 + 25 + j)] = b2[static_cast<size_t>(i * 15 + j)];
       return a;
     }},
};

TEST(SymEigen, AgreesWithNumpyEighAndReproducesTheMatrix) {
  // numpy's eigenvalues of every case, from one run of python.
  std::vector<std::vector<float>> matrices;
  std::vector<std::vector<double>> inputs;
  std::string script;
  for (const EigenCase& c : kCases) {
    matrices.push_back(c.make());
    inputs.push_back(as_double(matrices.back()));
    script += "a = np.loadtxt(sys.argv[" + std::to_string(inputs.size()) + "]).reshape(" + std::to_string(c.n) +
              ", -1)\nprint(' '.join(repr(x) for x in np.linalg.eigh(a)[0]))\n";
  }
  const std::vector<double> all = numpy_eval(script, inputs);
  size_t total = 0;
  for (const EigenCase& c : kCases) total += static_cast<size_t>(c.n);
  ASSERT_EQ(all.size(), total);
  size_t next = 0;
  for (size_t ci = 0; ci < std::size(kCases); ++ci) {
    const EigenCase& c = kCases[ci];
    SCOPED_TRACE(c.name);
    const int n = c.n;
    const std::vector<float>& a = matrices[ci];
    std::vector<float> w(static_cast<size_t>(n)), v(static_cast<size_t>(n * n));
    const SymEigenStatus status = sym_eigen(n, a.data(), w.data(), v.data());
    ASSERT_TRUE(status.converged);
    const std::vector<double> ref(all.begin() + static_cast<std::ptrdiff_t>(next),
                                  all.begin() + static_cast<std::ptrdiff_t>(next + static_cast<size_t>(n)));
    next += static_cast<size_t>(n);
    double norm = 0;
    for (double x : ref) norm = std::max(norm, std::fabs(x));
    const double tol = 4.0e-6 * std::sqrt(static_cast<double>(n)) * std::max(norm, 1.0);
    for (int k = 0; k < n; ++k) EXPECT_NEAR(w[static_cast<size_t>(k)], ref[static_cast<size_t>(k)], tol) << "k=" << k;
    for (int k = 1; k < n; ++k) EXPECT_LE(w[static_cast<size_t>(k - 1)], w[static_cast<size_t>(k)]);
    // V D V^T = A and V^T V = I.
    double rec = 0, orth = 0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        double s = 0, o = 0;
        for (int k = 0; k < n; ++k) {
          s += double(v[static_cast<size_t>(i * n + k)]) * w[static_cast<size_t>(k)] * v[static_cast<size_t>(j * n + k)];
          o += double(v[static_cast<size_t>(k * n + i)]) * v[static_cast<size_t>(k * n + j)];
        }
        rec = std::max(rec, std::fabs(s - a[static_cast<size_t>(i * n + j)]));
        orth = std::max(orth, std::fabs(o - (i == j ? 1.0 : 0.0)));
      }
    EXPECT_LT(rec, tol * 4);
    EXPECT_LT(orth, 2.0e-5 * std::sqrt(static_cast<double>(n)));
  }
}

// The blocks spread over threads are fixed by the order alone: any thread
// count gives the same bits.
TEST(SymEigen, SameResultForAnyThreadCount) {
  const int n = 700;  // the tridiagonal torn into four leaves, merged on two levels
  const std::vector<float> a = symmetric_matrix(n, 18);
  std::vector<float> w1(static_cast<size_t>(n)), v1(static_cast<size_t>(n) * n);
  ASSERT_TRUE(sym_eigen(n, a.data(), w1.data(), v1.data()).converged);
  for (int threads : {3, 8}) {
    std::vector<float> w(static_cast<size_t>(n)), v(static_cast<size_t>(n) * n);
    zlib::ThreadTeam team(threads);
    ASSERT_TRUE(sym_eigen(n, a.data(), w.data(), v.data(), nullptr, nullptr, &team).converged);
    EXPECT_EQ(w, w1) << threads;
    EXPECT_EQ(v, v1) << threads;
  }
}

// Orders at which the tridiagonal is torn and merged: an SPD matrix of
// spread eigenvalues (each vector against numpy's, up to sign) and one of
// clustered eigenvalues (much deflation in the merges; vectors judged by
// the residual and orthogonality, as a cluster's basis is not unique).
TEST(SymEigen, LargeOrdersAgreeWithNumpyEigh) {
  struct Large {
    const char* name;
    int n;
    std::vector<float> a;
    bool compare_vectors;
  };
  std::vector<double> spectrum;
  for (int k = 0; k < 650; ++k) spectrum.push_back(1.0 + (k / 10) * 0.5);  // 65 values ten times each
  const Large cases[] = {{"spd700_cond1e4", 700, spd_matrix(700, 1.0e4, 21), true},
                         {"clustered650", 650, with_spectrum(spectrum, 22), false}};
  for (const Large& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = c.n;
    std::vector<float> w(static_cast<size_t>(n)), v(static_cast<size_t>(n) * n);
    zlib::ThreadTeam team(4);
    ASSERT_TRUE(sym_eigen(n, c.a.data(), w.data(), v.data(), nullptr, nullptr, &team).converged);
    // Printed: eigenvalue error relative to the largest, residual |A V - V W|
    // relative to it, |V^T V - I|, and the smallest |v_k . v_k(numpy)| over
    // the eigenvalues separated from their neighbours by 1e-3 of the largest.
    const std::vector<double> r = numpy_eval(
        "n = " + std::to_string(n) +
            "\na = np.loadtxt(sys.argv[1]).reshape(n, n)\nw = np.loadtxt(sys.argv[2])\n"
            "v = np.loadtxt(sys.argv[3]).reshape(n, n)\nwr, vr = np.linalg.eigh(a)\nbig = np.abs(wr).max()\n"
            "gap = np.minimum(np.r_[np.inf, np.diff(wr)], np.r_[np.diff(wr), np.inf])\n"
            "dots = np.abs((v * vr).sum(axis=0))[gap > 1e-3 * big]\n"
            "print(np.abs(w - wr).max() / big, np.abs(a @ v - v * w).max() / big, "
            "np.abs(v.T @ v - np.eye(n)).max(), dots.min() if dots.size else 1.0, dots.size)",
        {as_double(c.a), as_double(w), as_double(v)});
    ASSERT_EQ(r.size(), 5u);
    EXPECT_LT(r[0], 2.0e-5);
    EXPECT_LT(r[1], 1.0e-4);
    EXPECT_LT(r[2], 5.0e-4);
    if (c.compare_vectors) {
      EXPECT_GT(r[4], n / 5);
      EXPECT_GT(r[3], 0.999);
    }
    for (int k = 1; k < n; ++k) EXPECT_LE(w[static_cast<size_t>(k - 1)], w[static_cast<size_t>(k)]);
  }
}

TEST(SymEigen, DiagonalMatrixGivesSortedDiagonalAndUnitVectors) {
  const std::vector<float> diag = {3.0f, -2.0f, 0.5f, 7.0f, -2.5f, 1.0f};
  const int n = static_cast<int>(diag.size());
  std::vector<float> a(static_cast<size_t>(n * n), 0.0f);
  for (int i = 0; i < n; ++i) a[static_cast<size_t>(i * n + i)] = diag[static_cast<size_t>(i)];
  std::vector<float> w(static_cast<size_t>(n)), v(static_cast<size_t>(n * n));
  ASSERT_TRUE(sym_eigen(n, a.data(), w.data(), v.data()).converged);
  std::vector<float> sorted = diag;
  std::sort(sorted.begin(), sorted.end());
  for (int k = 0; k < n; ++k) {
    EXPECT_EQ(w[static_cast<size_t>(k)], sorted[static_cast<size_t>(k)]);
    // Column k is the unit vector of the diagonal element it came from.
    const int from = static_cast<int>(std::find(diag.begin(), diag.end(), w[static_cast<size_t>(k)]) - diag.begin());
    for (int i = 0; i < n; ++i)
      EXPECT_EQ(std::fabs(v[static_cast<size_t>(i * n + k)]), i == from ? 1.0f : 0.0f) << "k=" << k << " i=" << i;
  }
}

TEST(Diagmat, OrderTwoReportsTheElementsAndFillsTheDiagonalMatrix) {
  ModelDir md;
  const float a[4] = {250.0f, 1.5f, 1.5f, -3.0f};
  float v[4], d[4];
  diagmat(md.st(), a, 2, v, d);
  EXPECT_NE(md.listing().find("normal matrix A11 A22 A12=   0.25000E+03  -0.30000E+01   0.15000E+01"),
            std::string::npos)
      << md.listing();
  EXPECT_EQ(d[1], 0.0f);
  EXPECT_EQ(d[2], 0.0f);
  EXPECT_LT(d[0], d[3]);
  EXPECT_NEAR(d[0] + d[3], 247.0f, 1e-3f);
}

// Matrices of 250 equal eigenvalues (a normal matrix of identical columns
// has them) leave off-diagonals of the tridiagonal in the subnormal range
// or far below the others: the iteration counts must still converge, with
// no notice, and give the closed-form eigenvalues.
TEST(Diagmat, ManyEqualEigenvaluesConvergeWithoutNotice) {
  const int n = 250;
  struct Case {
    const char* name;
    std::vector<float> a;
    std::vector<double> w;  // expected, ascending
  };
  std::vector<Case> cases;
  {
    std::vector<double> w(n, 0.0);
    w.back() = n;
    cases.push_back({"all ones (rank one)", std::vector<float>(static_cast<size_t>(n) * n, 1.0f), w});
  }
  for (double c : {1.0e-30, 2.5, 1.0e18}) {
    const std::vector<double> w(n, c);
    cases.push_back({c < 1 ? "equal, 1e-30" : (c < 10 ? "equal, 2.5" : "equal, 1e18"), with_spectrum(w, 31), w});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelDir md;
    std::ostringstream console;
    md.st().io.console = &console;
    std::vector<float> v(static_cast<size_t>(n) * n), w(static_cast<size_t>(n));
    diagmat_vectors(md.st(), c.a.data(), n, v.data(), w.data());
    EXPECT_EQ(console.str().find("QLVECTORS"), std::string::npos) << console.str();
    const double big = std::fabs(c.w.back());
    for (int k = 0; k < n; ++k)
      EXPECT_NEAR(w[static_cast<size_t>(k)], c.w[static_cast<size_t>(k)], 1.0e-5 * big) << "k=" << k;
  }
}

TEST(Diagmat, IterationWithoutConvergenceEndsTheRunThroughTheErrorRoutine) {
  ModelDir md;
  std::ostringstream console;
  md.st().io.console = &console;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> a = {1.0f, nan, 0.0f, nan, 2.0f, 1.0f, 0.0f, 1.0f, 3.0f};
  std::vector<float> v(9), d(9);
  try {
    diagmat(md.st(), a.data(), 3, v.data(), d.data());
    FAIL() << "expected a fatal error";
  } catch (const ZernaError& e) {
    EXPECT_NE(std::string(e.what()).find("NOT CONVERGED AFTER 50 QL ITERATIONS"), std::string::npos) << e.what();
  }
  EXPECT_NE(console.str().find(" Procedure QLVECTORS"), std::string::npos);
  EXPECT_NE(console.str().find("Warning: iter ="), std::string::npos);
  EXPECT_NE(console.str().find("STOP: iter ="), std::string::npos);
  EXPECT_NE(md.listing().find("NOT CONVERGED"), std::string::npos);
}

}  // namespace
}  // namespace zerna::testing
