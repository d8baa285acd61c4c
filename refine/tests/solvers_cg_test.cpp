// Conjugate gradients on the stored normal matrix, against numpy solves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "model_fixture.h"
#include "solvers/solvers.h"
#include "solvers_util.h"

namespace zerna::testing {
namespace {

// A state whose normal matrix is the dense row-major `a` in full storage,
// with right-hand side b.
void full_system(ZernaState& st, const std::vector<float>& a, const std::vector<float>& b) {
  // The order of the system is taken from b, so a must hold n * n values. KIREF becomes the
  // identity map, parameter v to variable v + 1, because variables are counted from 1 and 0 would
  // mean not refined.
  const int n = static_cast<int>(b.size());
  st.refinement.NVAR = n;
  st.refinement.KIREF.assign(static_cast<size_t>(n), 0);
  for (int v = 0; v < n; ++v) st.refinement.KIREF[static_cast<size_t>(v)] = v + 1;
  sparse_all(st);
  NormalMatrix& nm = st.normal_matrix;
  // CGAM must follow the element order that sparse_all has just laid out: the lower triangle
  // column by column, each column from its diagonal down. getdiag comes last because it reads the
  // diagonal out of CGAM.
  nm.CGAM = packed_lower(a, n);
  nm.VDFOC = b;
  nm.DIAG.assign(static_cast<size_t>(n), 0.0f);
  getdiag(st);
}

// The generator is seeded on each call, so the same seed gives the same vector again within one
// build, whatever ran before.
std::vector<float> random_vector(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> nd;
  std::vector<float> b(static_cast<size_t>(n));
  for (float& x : b) x = nd(rng);
  return b;
}

// The numpy solution of a x = b.
std::vector<double> numpy_solve(const std::vector<float>& a, const std::vector<float>& b) {
  // The script loads b first because its length supplies the order needed to reshape the flat
  // matrix. The arguments keep the order of the list: a is argv[1], b is argv[2].
  return numpy_eval("b = np.loadtxt(sys.argv[2])\na = np.loadtxt(sys.argv[1]).reshape(b.size, -1)\n"
                    "print(' '.join(repr(x) for x in np.linalg.solve(a, b)))",
                    {as_double(a), as_double(b)});
}

TEST(ConjugateGradients, AgreesWithNumpySolve) {
  // The iteration stops once r.D^-1.r has dropped below 1.0E-6 of its start;
  // the error it leaves, in the norm of the matrix, is then bounded by that
  // ratio times the condition number of the diagonally scaled matrix.
  struct Case {
    const char* name;
    double cond;   // of the matrix before scaling
    double range;  // variables scaled from 1/range to range
  };
  // The last case repeats the condition number, range and seeds of the first, so the two solve the
  // same system and differ in the environment variable alone.
  for (const Case& c : {Case{"well conditioned", 10.0, 1.0}, Case{"badly scaled", 20.0, 1.0e3},
                        Case{"ill conditioned", 1.0e3, 1.0}, Case{"baseline kernels", 10.0, 1.0}}) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "baseline kernels") setenv("ZERNA_SIMD_BASELINE", "1", 1);
    const double cond = c.cond;
    const int n = 60;
    ModelDir md;
    ZernaState& st = md.st();
    std::vector<float> a = spd_matrix(n, cond, 21);
    std::vector<double> scale(static_cast<size_t>(n));
    // The exponent runs evenly from -1 to 1. With range 1.0E3 the first variable is scaled by
    // 1.0E-3 and the last by 1.0E3; with range 1 all factors are 1.
    for (int i = 0; i < n; ++i) scale[static_cast<size_t>(i)] = std::pow(c.range, 2.0 * i / (n - 1) - 1.0);
    // Row and column get the same factor, so the matrix stays symmetric. A diagonal element takes
    // the square of its factor, 1.0E-6 to 1.0E6 in the badly scaled case, which dividing by the
    // diagonal takes out again.
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        a[static_cast<size_t>(i * n + j)] *= static_cast<float>(scale[static_cast<size_t>(i)] * scale[static_cast<size_t>(j)]);
    const std::vector<float> b = random_vector(n, 22);
    full_system(st, a, b);
    const NormalMatrix& nm = st.normal_matrix;
    // ElementMatrix only points into the vectors of nm, so these must not be resized while m is in
    // use.
    ElementMatrix m;
    m.n = n;
    m.nelem = nm.NSPA;
    m.col = nm.COL.data();
    m.lin = nm.LIN.data();
    m.value = nm.CGAM.data();
    m.full_columns = true;
    // cg_solve works on a copy of the right-hand side. b itself is needed unchanged afterwards,
    // for numpy and for x.b, and cgmp starts from its own copy in VDFOC.
    std::vector<float> bb = b, x(static_cast<size_t>(n));
    const CgResult res = cg_solve(m, bb.data(), nm.DIAG.data(), x.data());
    // Well-conditioned problems converge; an ill-conditioned one may use up
    // the nvar iterations the method allows in single precision.
    if (c.cond < 100)
      EXPECT_LT(res.ratio, 1.0e-6) << "iterations " << res.iterations;
    else
      EXPECT_TRUE(res.ratio < 1.0e-6 || res.iterations == n);
    // numpy returns n + 1 numbers: first the condition number of the matrix scaled to a unit
    // diagonal, then the solution. Hence the + 1 in each index into ref below.
    const std::vector<double> ref =
        numpy_eval("b = np.loadtxt(sys.argv[2])\na = np.loadtxt(sys.argv[1]).reshape(b.size, -1)\n"
                   "d = 1 / np.sqrt(np.diag(a))\n"
                   "print(np.linalg.cond(a * np.outer(d, d)), ' '.join(repr(x) for x in np.linalg.solve(a, b)))",
                   {as_double(a), as_double(b)});
    ASSERT_EQ(ref.size(), static_cast<size_t>(n) + 1);
    const double kappa = ref[0];
    // num is e.A.e for the error e, den is x.A.x for the reference solution. Since e.A.e =
    // r.A^-1.r, going over to r.D^-1.r costs at most the extreme eigenvalues of the scaled matrix,
    // so num / den stays within ratio times kappa.
    double num = 0, den = 0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        const double aij = a[static_cast<size_t>(i * n + j)];
        const double ei = x[static_cast<size_t>(i)] - ref[static_cast<size_t>(i) + 1];
        const double ej = x[static_cast<size_t>(j)] - ref[static_cast<size_t>(j) + 1];
        num += ei * aij * ej;
        den += ref[static_cast<size_t>(i) + 1] * aij * ref[static_cast<size_t>(j) + 1];
      }
    // A ratio of 1.0E-6 with kappa 10 allows 2.0E-5. The floor of 1.0E-7 keeps the limit from
    // falling below what single precision can resolve when the last step overshoots the target by
    // far.
    EXPECT_LT(num / den, 2.0 * std::max(res.ratio, 1.0e-7) * kappa);
    // The program's entry gives the same shifts and lowers the sum by x.b.
    std::vector<float> shift;
    // The sum starts at a known 100 so that its drop can be read off. The shifts are compared bit
    // for bit, which is why ZERNA_SIMD_BASELINE is removed only after cgmp has run as well.
    float sum = 100.0f;
    cgmp(st, shift, sum);
    double xb = 0;
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(shift[static_cast<size_t>(i)], x[static_cast<size_t>(i)]);
      xb += double(x[static_cast<size_t>(i)]) * b[static_cast<size_t>(i)];
    }
    // Floats near 100 are about 8.0E-6 apart, so the absolute part of the tolerance is needed when
    // x.b is small.
    EXPECT_NEAR(sum, 100.0 - xb, 1e-4 * std::fabs(xb) + 1e-4);
    // Single components are compared only where the system is well conditioned and unscaled.
    // Elsewhere a small error in the matrix norm may still be a large one in some component.
    if (c.cond < 100 && c.range == 1.0) {
      for (int i = 0; i < n; ++i)
        EXPECT_NEAR(x[static_cast<size_t>(i)], ref[static_cast<size_t>(i) + 1], 3e-3 * (1 + std::fabs(ref[static_cast<size_t>(i) + 1])));
    }
    unsetenv("ZERNA_SIMD_BASELINE");
  }
}

TEST(ConjugateGradients, BlockStorageSolvesTheBlockMatrix) {
  // A block-diagonal matrix needs only its blocks: the block storage of two
  // classes gives the same solution as numpy on the whole matrix.
  const int n = 30;
  // The second block starts at row and column 12 of the 30 by 30 matrix, so its first element goes
  // to 12 * 30 + 12 = 372. All elements coupling the two blocks stay zero.
  std::vector<float> a(static_cast<size_t>(n * n), 0.0f);
  const std::vector<float> b1 = spd_matrix(12, 50.0, 31), b2 = spd_matrix(18, 20.0, 32);
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j) a[static_cast<size_t>(i * n + j)] = b1[static_cast<size_t>(i * 12 + j)];
  for (int i = 0; i < 18; ++i)
    for (int j = 0; j < 18; ++j) a[static_cast<size_t>((12 + i) * n + 12 + j)] = b2[static_cast<size_t>(i * 18 + j)];
  const std::vector<float> b = random_vector(n, 33);
  ModelDir md;
  ZernaState& st = md.st();
  st.refinement.NVAR = n;
  st.refinement.KIREF.assign(static_cast<size_t>(n), 0);
  for (int v = 0; v < n; ++v) st.refinement.KIREF[static_cast<size_t>(v)] = v + 1;
  // The two index lists are what splits the variables into classes. They must be filled before
  // block_diagonal is called, which lays out one triangle for each.
  for (int p = 1; p <= 12; ++p) st.indices.xyz.push_back(p);
  for (int p = 13; p <= 30; ++p) st.indices.uij.push_back(p);
  block_diagonal(st);
  NormalMatrix& nm = st.normal_matrix;
  // 78 + 171 = 249 elements are stored, against 30 * 31 / 2 = 465 for the full triangle.
  EXPECT_EQ(nm.NSPA, 12 * 13 / 2 + 18 * 19 / 2);
  nm.CGAM.resize(static_cast<size_t>(nm.NSPA));
  // Each value is fetched by the row and column the layout gives it, both counted from 1, so the
  // test does not depend on the order in which the blocks are stored.
  for (int64_t k = 0; k < nm.NSPA; ++k)
    nm.CGAM[static_cast<size_t>(k)] =
        a[static_cast<size_t>((nm.LIN[static_cast<size_t>(k)] - 1) * n + nm.COL[static_cast<size_t>(k)] - 1)];
  nm.VDFOC = b;
  getdiag(st);
  std::vector<float> shift;
  float sum = 0.0f;
  cgmp(st, shift, sum);
  const std::vector<double> ref = numpy_solve(a, b);
  for (int i = 0; i < n; ++i)
    EXPECT_NEAR(shift[static_cast<size_t>(i)], ref[static_cast<size_t>(i)], 2e-3 * (1 + std::fabs(ref[static_cast<size_t>(i)])));
}

TEST(ConjugateGradients, DiagonalStorageIsSolvedInOneIteration) {
  ModelDir md;
  ZernaState& st = md.st();
  st.options.CGMONITOR = 1;
  st.refinement.NVAR = 4;
  st.refinement.KIREF = {1, 2, 3, 4};
  // With diag_mode set, sparse keeps one element per variable, which is why CGAM takes four
  // values. The preconditioner is then the exact inverse, and the first step lands on b / d: 1 /
  // 2, -2 / 4, 3 / 0.5 and 4 / 8.
  st.refi_options.diag_mode = 1;
  sparse(st);
  NormalMatrix& nm = st.normal_matrix;
  nm.CGAM = {2.0f, 4.0f, 0.5f, 8.0f};
  nm.VDFOC = {1.0f, -2.0f, 3.0f, 4.0f};
  getdiag(st);
  std::vector<float> shift;
  float sum = 10.0f;
  cgmp(st, shift, sum);
  const std::vector<float> expect = {0.5f, -0.5f, 6.0f, 0.5f};
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(shift[i], expect[i], 1e-6f);
  const std::string l = md.listing();
  EXPECT_NE(l.find(" Conjugate Gradients Iterations monitor ( initial residual = "), std::string::npos) << l;
  EXPECT_NE(l.find("     1"), std::string::npos);
  EXPECT_EQ(l.find("     2     "), std::string::npos) << "one iteration only";
}

TEST(ConjugateGradients, VariableWithoutDiagonalIsLeftOut) {
  const int n = 6;
  std::vector<float> a = spd_matrix(n, 5.0, 41);
  // Variable 3 (index 2) untouched by anything: its row and column are zero.
  for (int j = 0; j < n; ++j) a[static_cast<size_t>(2 * n + j)] = a[static_cast<size_t>(j * n + 2)] = 0.0f;
  std::vector<float> b = random_vector(n, 42);
  ModelDir md;
  ZernaState& st = md.st();
  full_system(st, a, b);
  std::vector<float> shift;
  float sum = 0.0f;
  cgmp(st, shift, sum);
  EXPECT_EQ(shift[2], 0.0f);
  // The entry drawn for variable 3 must be cleared in the state too. The local b keeps its value,
  // as VDFOC is a copy.
  EXPECT_EQ(st.normal_matrix.VDFOC[2], 0.0f);
  // The others solve the system without it.
  std::vector<float> a5, b5;
  for (int i = 0; i < n; ++i) {
    if (i == 2) continue;
    b5.push_back(b[static_cast<size_t>(i)]);
    for (int j = 0; j < n; ++j)
      if (j != 2) a5.push_back(a[static_cast<size_t>(i * n + j)]);
  }
  const std::vector<double> ref = numpy_solve(a5, b5);
  // r counts the rows of the reduced system and i those of the full one. They part after the gap:
  // i = 3 is compared with r = 2.
  for (int i = 0, r = 0; i < n; ++i) {
    if (i == 2) continue;
    EXPECT_NEAR(shift[static_cast<size_t>(i)], ref[static_cast<size_t>(r)], 3e-3 * (1 + std::fabs(ref[static_cast<size_t>(r)])));
    ++r;
  }
}

TEST(ConjugateGradients, TwoByTwoConvergesInTwoIterations) {
  const std::vector<float> a = {4.0f, 1.0f, 1.0f, 3.0f};
  ElementMatrix m;
  // The lower triangle counted from 1: (1,1) = 4, (2,1) = 1, (2,2) = 3. The off-diagonal element
  // is given once and stands for both halves.
  const std::vector<int32_t> col = {1, 1, 2}, lin = {1, 2, 2};
  const std::vector<float> val = {4.0f, 1.0f, 3.0f};
  m.n = 2;
  m.nelem = 3;
  m.col = col.data();
  m.lin = lin.data();
  m.value = val.data();
  std::vector<float> b = {1.0f, 2.0f}, d = {4.0f, 3.0f}, x(2);
  const CgResult r = cg_solve(m, b.data(), d.data(), x.data());
  EXPECT_LE(r.iterations, 2);
  // The determinant is 4 * 3 - 1 * 1 = 11, so x = (3 * 1 - 1 * 2) / 11 = 1 / 11 and y = (4 * 2 - 1
  // * 1) / 11 = 7 / 11.
  EXPECT_NEAR(x[0], 1.0f / 11.0f, 1e-6f);
  EXPECT_NEAR(x[1], 7.0f / 11.0f, 1e-6f);
}

TEST(ConjugateGradients, NothingRefinedLeavesEverythingAlone) {
  ModelDir md;
  ZernaState& st = md.st();
  st.refinement.NVAR = 0;
  // The shift is given a value beforehand so that clearing or resizing it would show. With no
  // variables cgmp must return after its starting line, before the closing one.
  std::vector<float> shift = {7.0f};
  float sum = 3.0f;
  cgmp(st, shift, sum);
  EXPECT_EQ(shift, std::vector<float>{7.0f});
  EXPECT_EQ(sum, 3.0f);
  const std::string c = md.check();
  EXPECT_NE(c.find("Starting Subroutine CGMP : conjugate gradients"), std::string::npos);
  EXPECT_EQ(c.find("Done     Subroutine CGMP"), std::string::npos);
  EXPECT_EQ(md.listing(), "");
}

TEST(ConjugateGradients, CheckFileShowsTenVariables) {
  ModelDir md;
  ZernaState& st = md.st();
  full_system(st, spd_matrix(12, 3.0, 51), random_vector(12, 52));
  std::vector<float> shift;
  float sum = 0.0f;
  cgmp(st, shift, sum);
  const std::string c = md.check();
  // The leading line break ties the match to the first column of the table, so a 10 or 11
  // elsewhere in the file does not count.
  EXPECT_NE(c.find("\n    10 "), std::string::npos) << c;
  EXPECT_EQ(c.find("\n    11 "), std::string::npos);
  EXPECT_NE(c.find("Done     Subroutine CGMP"), std::string::npos);
}

}  // namespace
}  // namespace zerna::testing
