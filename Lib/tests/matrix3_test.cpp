// Small matrix algebra checked against numpy (inverse, determinant), closed
// forms of the cell metric, and hand-checked special matrices.
#include "Lib/matrix3.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---- numpy reference ------------------------------------------------------

// Matrices travel to numpy as raw doubles: per matrix its order, then the
// n*n entries by columns. numpy returns per matrix det, then the inverse by
// columns (NaN when singular).
const char* kNumpyScript = R"PY(
import sys, numpy as np
data = np.fromfile(sys.argv[1], dtype='<f8')
out, p = [], 0
while p < len(data):
    n = int(data[p]); p += 1
    a = data[p:p + n * n].reshape((n, n), order='F'); p += n * n
    out.append(np.linalg.det(a))
    try:
        out.extend(np.linalg.inv(a).flatten(order='F'))
    except np.linalg.LinAlgError:
        out.extend([np.nan] * (n * n))
np.array(out, dtype='<f8').tofile(sys.argv[2])
)PY";

// One answer from numpy_reference, which sizes inv to match the matrix before reading into it.
struct Reference {
  double det;
  std::vector<double> inv;  // by columns
};

// Owns a temporary directory for the lifetime of the object. If it cannot be made the path stays
// empty, which callers must check before use.
class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = (fs::temp_directory_path() / "zmat_XXXXXX").string();
    if (::mkdtemp(tmpl.data())) path_ = tmpl;
  }
  ~ScratchDir() {
    std::error_code ec;
    // The test for an empty path skips removal when nothing was created.
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Runs numpy on the matrices; false when the interpreter or numpy fails.
bool numpy_reference(const std::vector<std::vector<double>>& mats, std::vector<Reference>& ref) {
  // Lives until the function returns, so the files exist while numpy runs and are removed on every
  // way out.
  ScratchDir dir;
  if (dir.path().empty()) return false;
  const fs::path script = dir.path() / "ref.py", in = dir.path() / "in.bin",
                 out = dir.path() / "out.bin";
  // The stream is a temporary and closes at the end of the statement, so the script is complete on
  // disk before it is run.
  std::ofstream(script) << kNumpyScript;
  {
    // The inner block closes the file, and so flushes it, before the command reads it.
    std::ofstream f(in, std::ios::binary);
    for (const auto& m : mats) {
      // The order is written as a double because the script reads the whole file as one array of
      // doubles; 9 entries give 3.0.
      const double n = std::sqrt(static_cast<double>(m.size()));
      f.write(reinterpret_cast<const char*>(&n), sizeof n);
      f.write(reinterpret_cast<const char*>(m.data()), m.size() * sizeof(double));
    }
  }
  // The single quotes keep paths containing blanks in one piece for the shell.
  const std::string cmd = std::string(ZERNA_PYTHON) + " '" + script.string() + "' '" +
                          in.string() + "' '" + out.string() + "'";
  // A missing interpreter or a failed import ends with a nonzero status; the tests then skip
  // instead of failing.
  if (std::system(cmd.c_str()) != 0) return false;
  std::ifstream f(out, std::ios::binary);
  ref.clear();
  // The results have no header, so they must be read in the order the matrices were written: one
  // determinant, then n*n entries for each.
  for (const auto& m : mats) {
    Reference r;
    r.inv.resize(m.size());
    f.read(reinterpret_cast<char*>(&r.det), sizeof r.det);
    f.read(reinterpret_cast<char*>(r.inv.data()), m.size() * sizeof(double));
    // Catches an output file that is missing or too short.
    if (!f) return false;
    ref.push_back(std::move(r));
  }
  return true;
}

double max_abs(const std::vector<double>& v) {
  // Gives the size against which errors of an inverse are measured; it is 0 for an empty vector. A
  // NaN never compares as larger, so it is passed over.
  double m = 0.0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

std::vector<double> random_matrix(std::mt19937& gen, int n, bool dominant) {
  // Entries lie between -1 and 1. In the dominant case n is added to the diagonal with a random
  // sign, which leaves it at least n - 1 in size, while the n - 1 other entries of a row are at
  // most 1 each.
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> a(static_cast<size_t>(n) * n);
  for (double& x : a) x = u(gen);
  // Without pivoting (inverse) a dominant diagonal keeps the LU stable.
  if (dominant)
    for (int i = 0; i < n; ++i) a[i * n + i] += (u(gen) < 0 ? -1.0 : 1.0) * n;
  return a;
}

// Rows nearly dependent: row 3 = row 1 + row 2 + eps * noise.
std::vector<double> near_singular(std::mt19937& gen, double eps) {
  // The determinant is eps times that of rows 1, 2 and the noise, so it shrinks with eps while the
  // inverse grows as 1/eps.
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::array<std::array<double, 3>, 3> r{};
  for (int j = 0; j < 3; ++j) {
    r[0][j] = u(gen);
    r[1][j] = u(gen);
    r[2][j] = r[0][j] + r[1][j] + eps * u(gen);
  }
  std::vector<double> a(9);
  // Turns rows into the column order used by the library: row i, column j goes to j*3 + i.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a[j * 3 + i] = r[i][j];
  return a;
}

// ---- inversion and determinants against numpy -------------------------------

TEST(MatrixAlgebra, InversesAndDeterminantsMatchNumpy) {
  // A fixed seed, so that a failing case comes back in the next run with the same number.
  std::mt19937 gen(20240611);
  struct Case {
    std::vector<double> a;
    bool dominant;    // safe for the unpivoted single-precision inverse
    double cond_tol;  // relative tolerance for the double inverse
  };
  std::vector<Case> cases;
  for (int n = 1; n <= 9; ++n)
    for (int rep = 0; rep < 4; ++rep) {
      // Of the four matrices per order, the last two get the dominant diagonal.
      const bool dom = rep >= 2;
      cases.push_back({random_matrix(gen, n, dom), dom, 1e-9});
    }
  // The tolerance grows as the matrix nears singularity: 1e-9 for eps = 1e-4, 1e-6 for 1e-7 and
  // 1e-3 for 1e-10.
  for (double eps : {1e-4, 1e-7, 1e-10})
    cases.push_back({near_singular(gen, eps), false, 1e-15 / eps * 100});

  std::vector<std::vector<double>> mats;
  for (const auto& c : cases) mats.push_back(c.a);
  std::vector<Reference> ref;
  if (!numpy_reference(mats, ref)) GTEST_SKIP() << "numpy reference not available";

  for (size_t c = 0; c < cases.size(); ++c) {
    const auto& a = cases[c].a;
    const int n = static_cast<int>(std::lround(std::sqrt(static_cast<double>(a.size()))));
    SCOPED_TRACE("case " + std::to_string(c) + ", order " + std::to_string(n));
    // Errors are judged against the largest entry of the inverse, since small entries carry
    // rounding errors of the large ones.
    const double scale = max_abs(ref[c].inv);

    // Both entry points must meet the same demands. They invert in place, so each pass starts from
    // a fresh copy.
    for (int which = 0; which < 2; ++which) {
      std::vector<double> w = a;
      double d = -1;
      if (which == 0)
        zlib::minv(w.data(), n, d);
      else
        zlib::matrix_inv(w.data(), n, d);
      EXPECT_NEAR(d, ref[c].det, 1e-12 * std::max(1.0, std::fabs(ref[c].det)) + 1e-15);
      for (size_t k = 0; k < w.size(); ++k)
        EXPECT_NEAR(w[k], ref[c].inv[k], cases[c].cond_tol * scale) << "entry " << k;
    }

    // The determinant routine is compared up to order 7 only, in double and in single precision,
    // the latter with a wider tolerance.
    if (n <= 7) {
      EXPECT_NEAR(zlib::determinant(n, a.data()), ref[c].det, 1e-12 * std::max(1.0, std::fabs(ref[c].det)));
      std::vector<float> af(a.begin(), a.end());
      EXPECT_NEAR(zlib::determinant(n, af.data()), ref[c].det,
                  1e-4 * std::max(1.0, std::fabs(ref[c].det)));
    }

    // inverse does not pivot, so its result is compared only where the diagonal is dominant.
    // Unlike minv it writes to a separate array.
    if (cases[c].dominant) {
      std::vector<float> af(a.begin(), a.end()), inv(a.size());
      zlib::inverse(af.data(), inv.data(), n);
      for (size_t k = 0; k < inv.size(); ++k)
        EXPECT_NEAR(inv[k], ref[c].inv[k], 2e-5 * scale) << "entry " << k;
    }
  }
}

TEST(MatrixAlgebra, IntegerDeterminantMatchesNumpy) {
  std::mt19937 gen(7);
  // With entries up to 5 in size and order 6, the determinant cannot exceed 150³ = 3375000. It
  // fits an int, and numpy's rounding error is far too small to change the rounded value.
  std::uniform_int_distribution<int> u(-5, 5);
  std::vector<std::vector<int>> ints;
  std::vector<std::vector<double>> mats;
  for (int n = 1; n <= 6; ++n)
    for (int rep = 0; rep < 3; ++rep) {
      std::vector<int> m(static_cast<size_t>(n) * n);
      for (int& x : m) x = u(gen);
      ints.push_back(m);
      mats.emplace_back(m.begin(), m.end());
    }
  std::vector<Reference> ref;
  if (!numpy_reference(mats, ref)) GTEST_SKIP() << "numpy reference not available";
  for (size_t c = 0; c < ints.size(); ++c) {
    const int n = static_cast<int>(std::lround(std::sqrt(static_cast<double>(ints[c].size()))));
    // The integer result must be exact; numpy's floating-point value is rounded to the nearest
    // whole number first.
    EXPECT_EQ(zlib::determinant(n, ints[c].data()), std::lround(ref[c].det)) << "case " << c;
  }
}

// ---- special matrices --------------------------------------------------------

TEST(MatrixAlgebra, MinvIdentityAndSingular) {
  std::vector<double> id = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double d = 0;
  zlib::minv(id.data(), 3, d);
  // Exact comparisons are justified here, because the elimination only meets zeros and ones.
  EXPECT_EQ(d, 1.0);
  EXPECT_EQ(id, (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));

  // Row 2 = 2 x row 1; powers of two keep the elimination exact.
  std::vector<double> sing = {1, 2, 3, 2, 4, 5, 4, 8, 7};
  // Set to a nonzero value first, so that the 0 has to come from the call.
  d = 1;
  zlib::matrix_inv(sing.data(), 3, d);
  EXPECT_EQ(d, 0.0);

  // No pivot can be found even in the first step.
  std::vector<double> zero(16, 0.0);
  d = 1;
  zlib::minv(zero.data(), 4, d);
  EXPECT_EQ(d, 0.0);
}

// Every 3x3 permutation matrix: inverse is the transpose, d its sign.
TEST(MatrixAlgebra, MinvPermutationMatrices) {
  // Must start in sorted order, because next_permutation stops after the last ordering and would
  // otherwise miss some of the six.
  std::array<int, 3> p = {0, 1, 2};
  do {
    std::vector<double> a(9, 0.0);
    for (int i = 0; i < 3; ++i) a[p[i] * 3 + i] = 1.0;  // row i has its 1 in column p[i]
    // The sign follows from the parity of the pairs standing in the wrong order: {1, 2, 0} has
    // two, so its determinant is +1.
    int inversions = 0;
    for (int i = 0; i < 3; ++i)
      for (int j = i + 1; j < 3; ++j) inversions += p[i] > p[j];
    const double sign = inversions % 2 ? -1.0 : 1.0;
    std::vector<double> w = a;
    double d = 0;
    zlib::minv(w.data(), 3, d);
    EXPECT_EQ(d, sign);
    // w is read at row i, column j and a at row j, column i, which is the transpose.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_EQ(w[j * 3 + i], a[i * 3 + j]) << i << "," << j;
  } while (std::next_permutation(p.begin(), p.end()));
}

// Orders above the usual nine still invert (work arrays follow n).
TEST(MatrixAlgebra, MinvLargeOrderRoundTrip) {
  std::mt19937 gen(3);
  const int n = 12;
  // w is initialised from the finished a in the same declaration; a is kept for the product below.
  std::vector<double> a = random_matrix(gen, n, false), w = a;
  double d = 0;
  zlib::minv(w.data(), n, d);
  EXPECT_NE(d, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double s = 0;
      // Row i of the original times column j of the inverse, both stored by columns, must give the
      // unit matrix.
      for (int k = 0; k < n; ++k) s += a[k * n + i] * w[j * n + k];
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-10);
    }
}

TEST(MatrixAlgebra, DeterminantSpecialCases) {
  const std::vector<double> diag = {2, 0, 0, 0, 3, 0, 0, 0, 4};
  const std::vector<float> diagf(diag.begin(), diag.end());
  const std::vector<int> diagi(diag.begin(), diag.end());
  // The three typed names must agree with each other on the same diagonal matrix.
  EXPECT_EQ(zlib::determ_n_real8(3, diag.data()), 24.0);
  EXPECT_EQ(zlib::determ_n_real(3, diagf.data()), 24.0f);
  EXPECT_EQ(zlib::determ_n_integer(3, diagi.data()), 24);

  const std::vector<int> zero_col = {0, 0, 0, 1, 2, 3, 4, 5, 7};
  // The first column holds no pivot at all; the answer must be 0 and not a division by zero.
  EXPECT_EQ(zlib::determinant(3, zero_col.data()), 0);
  const std::vector<int> two = {1, 3, 2, 4};  // [[1,2],[3,4]] by columns
  // 1*4 - 2*3 = -2; mixing up rows and columns would not show here, as a transpose has the same
  // determinant.
  EXPECT_EQ(zlib::determinant(2, two.data()), -2);
  const int one = -7;
  // For order 1 the determinant is the entry itself, sign included.
  EXPECT_EQ(zlib::determinant(1, &one), -7);
}

// ---- orthogonalisation matrix and metric ------------------------------------

struct Cell {
  // alpha lies between b and c, beta between a and c, and gamma between a and b; the metric in the
  // test relies on this.
  double a, b, c, alpha, beta, gamma;  // degrees
};

TEST(MatrixAlgebra, OrthMatrReproducesMetricTensor) {
  const Cell cells[] = {
      {7.1, 9.3, 11.7, 81.2, 103.4, 95.6},  // triclinic
      {5.0, 6.0, 7.0, 90, 110.5, 90},       // monoclinic
      {4.9, 4.9, 5.4, 90, 90, 120},         // hexagonal
      {3.0, 3.0, 3.0, 60, 60, 60},          // rhombohedral primitive of fcc
  };
  const double deg = std::acos(-1.0) / 180.0;
  for (const Cell& cl : cells) {
    // orth_matr takes the cosines, not the angles, so degrees are converted first.
    const double len[3] = {cl.a, cl.b, cl.c};
    const double cs[3] = {std::cos(cl.alpha * deg), std::cos(cl.beta * deg),
                          std::cos(cl.gamma * deg)};
    double m[9];
    zlib::orth_matr(len, cs, m);
    // G = M^T M against the closed form G_ij = l_i l_j cos(angle between them).
    const double g[3][3] = {{cl.a * cl.a, cl.a * cl.b * cs[2], cl.a * cl.c * cs[1]},
                            {cl.a * cl.b * cs[2], cl.b * cl.b, cl.b * cl.c * cs[0]},
                            {cl.a * cl.c * cs[1], cl.b * cl.c * cs[0], cl.c * cl.c}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double s = 0;
        // m is stored by columns and column i holds the Cartesian components of edge i, so s is
        // the scalar product of edges i and j.
        for (int k = 0; k < 3; ++k) s += m[i * 3 + k] * m[j * 3 + k];
        EXPECT_NEAR(s, g[i][j], 1e-12 * cl.c * cl.c) << i << "," << j;
      }
    // x along a, y in the a,b plane: lower triangle zero, positive diagonal.
    EXPECT_EQ(m[1], 0.0);
    EXPECT_EQ(m[2], 0.0);
    EXPECT_EQ(m[5], 0.0);
    EXPECT_GT(m[8], 0.0);
    // det M is the cell volume.
    const double vol = cl.a * cl.b * cl.c *
                       std::sqrt(1 - cs[0] * cs[0] - cs[1] * cs[1] - cs[2] * cs[2] +
                                 2 * cs[0] * cs[1] * cs[2]);
    // With zeros below the diagonal the determinant is just the product of the three diagonal
    // entries. For edges of 3 and angles of 60 degrees it must be 27 * sqrt(0.5), about 19.09.
    EXPECT_NEAR(m[0] * m[4] * m[8], vol, 1e-10 * vol);
  }
}

TEST(MatrixAlgebra, OrthMatrCubicIsDiagonalAndTraced) {
  // The cosines are given as exact zeros, so no rounding of 90 degrees enters.
  const double len[3] = {4.5, 4.5, 4.5}, cs[3] = {0, 0, 0};
  double m[9];
  std::ostringstream check;
  zlib::orth_matr(len, cs, m, &check);
  // Indices 0, 4 and 8 form the diagonal.
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(m[k], (k % 4 == 0) ? 4.5 : 0.0, 1e-15) << k;
  // The stream argument is optional; when one is passed, this title line is all that is written to
  // it.
  EXPECT_EQ(check.str(), "Starting Subroutine ORTH_MATR \n");
}

TEST(MatrixAlgebra, NormegvecUnitLengthInMetric) {
  // Metric of a monoclinic cell.
  const double cb = std::cos(100.0 * std::acos(-1.0) / 180.0);
  // Edges 5, 6 and 7 with 100 degrees between the first and third, which gives the only
  // off-diagonal term.
  const double g[9] = {25, 0, 5 * 7 * cb, 0, 36, 0, 5 * 7 * cb, 0, 49};
  double v[3] = {1.0, -2.0, 0.5};
  // Kept because normegvec overwrites the vector.
  const double v0[3] = {v[0], v[1], v[2]};
  zlib::normegvec(g, v);
  double s = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s += v[i] * g[j * 3 + i] * v[j];
  EXPECT_NEAR(s, 1.0, 1e-14);
  // Equal ratios in all components mean that the vector was only scaled and its direction kept.
  EXPECT_NEAR(v[0] / v0[0], v[1] / v0[1], 1e-14);
  EXPECT_NEAR(v[0] / v0[0], v[2] / v0[2], 1e-14);

  float gf[9], vf[3] = {1.0f, -2.0f, 0.5f};
  std::copy(g, g + 9, gf);
  zlib::normegvec(gf, vf);
  float sf = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) sf += vf[i] * gf[j * 3 + i] * vf[j];
  EXPECT_NEAR(sf, 1.0f, 1e-5f);

  double z[3] = {0, 0, 0};
  // A null vector has no length to divide by; it must stay zero rather than turn into NaN.
  zlib::normegvec(g, z);
  EXPECT_EQ(z[0], 0.0);
  EXPECT_EQ(z[1], 0.0);
  EXPECT_EQ(z[2], 0.0);
  float zf[3] = {0, 0, 0};
  zlib::normegvec(gf, zf);
  EXPECT_FALSE(std::isnan(zf[0]));
}

TEST(MatrixAlgebra, Matcirc) {
  // Positive numbers wrap into 1..n, so 3 with n = 3 stays 3 instead of becoming 0, and 7 gives 1.
  // Zero and negative ones give the plain remainder, as -1 and -3 show, and n = 0 returns i
  // unchanged without dividing.
  struct {
    int i, n, want;
  } cases[] = {{7, 3, 1}, {3, 3, 3}, {1, 3, 1}, {4, 3, 1}, {5, 4, 1},
               {0, 3, 0}, {-1, 3, -1}, {-3, 3, 0}, {2, 0, 2}};
  for (const auto& c : cases) EXPECT_EQ(zlib::matcirc(c.i, c.n), c.want) << c.i << " " << c.n;
}

}  // namespace

// The symmetric eigen-solver: A v = w v with orthonormal v and increasing w
// for a rotated distinct spectrum, a repeated one and an indefinite one;
// equal eigenvalues of a diagonal matrix keep their places (the identity
// gives the coordinate axes).
TEST(MatrixAlgebra, SymEigen3EigenSystems) {
  // A turn by 0.7 radians about z combined with one about x whose cosine and sine are 0.6 and 0.8,
  // so the columns are orthonormal.
  const double c = std::cos(0.7), s = std::sin(0.7);
  const double R[3][3] = {{c, -s * 0.6, s * 0.8}, {s, c * 0.6, -c * 0.8}, {0, 0.8, 0.6}};
  for (const std::array<double, 3>& l : {std::array<double, 3>{0.03, 0.01, 0.02}, std::array<double, 3>{0.04, 0.04, 0.01},
                                         std::array<double, 3>{-0.5, 2.0, 0.5}}) {
    zlib::Sym3 a{};
    // Builds R diag(l) R^T, whose eigenvalues are therefore known to be the three numbers in l.
    for (size_t i = 0; i < 3; ++i)
      for (size_t j = 0; j < 3; ++j)
        for (size_t k = 0; k < 3; ++k) a[i][j] += R[i][k] * l[k] * R[j][k];
    std::array<double, 3> w{};
    zlib::Sym3 v{};
    ASSERT_TRUE(zlib::sym_eigen3(a, w, v));
    std::array<double, 3> sorted = l;
    // The solver returns increasing values whatever the order in l, so the expectation is sorted
    // too.
    std::sort(sorted.begin(), sorted.end());
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(w[k], sorted[k], 1e-14);
      for (size_t i = 0; i < 3; ++i) {
        double av = 0, dot = 0;
        // Column k of v belongs to w[k]. The vectors are checked by what they satisfy and not
        // against R, since their signs, and for equal eigenvalues their directions, are not
        // unique.
        for (size_t j = 0; j < 3; ++j) av += a[i][j] * v[j][k];
        EXPECT_NEAR(av, w[k] * v[i][k], 1e-14);
        for (size_t j = 0; j < 3; ++j) dot += v[j][i] * v[j][k];
        EXPECT_NEAR(dot, i == k ? 1.0 : 0.0, 1e-14);
      }
    }
  }
  const zlib::Sym3 eye{{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}};
  std::array<double, 3> w{};
  zlib::Sym3 v{};
  ASSERT_TRUE(zlib::sym_eigen3(eye, w, v));
  const zlib::Sym3 axes{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  // Compared exactly: a matrix that is already diagonal needs no rotation, so the axes must come
  // out without rounding and in their original order.
  EXPECT_EQ(v, axes);
}
