// Packed symmetric positive-definite inversion against numpy.linalg.inv on
// matrices generated here (sizes around the block edges), and its refusal of
// matrices that are not positive definite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Lib/thread_team.h"
#include "core/work_memory.h"
#include "cycle/dense_spd.h"

namespace zerna {
namespace {

namespace fs = std::filesystem;

// Full symmetric matrix, row-major, as doubles.
using Dense = std::vector<double>;

// X^T X + shift I with X of m x n Gaussian entries (n + 7 rows unless
// given), optionally with rows and columns scaled over several decades
// (normal matrices mix parameters of very different magnitudes).
Dense random_spd(int n, unsigned seed, double shift, double decades, int rows = 0) {
  std::mt19937 g(seed);
  std::normal_distribution<double> nd;
  const int m = rows > 0 ? rows : n + 7;
  std::vector<double> x(static_cast<size_t>(m) * n);
  for (double& v : x) v = nd(g);
  std::vector<double> sc(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) sc[i] = std::pow(10.0, decades * (i % 5) / 4.0);
  Dense a(static_cast<size_t>(n) * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) {
      double s = 0;
      for (int k = 0; k < m; ++k) s += x[static_cast<size_t>(k) * n + i] * x[static_cast<size_t>(k) * n + j];
      if (i == j) s += shift;
      s *= sc[i] * sc[j];
      a[static_cast<size_t>(i) * n + j] = a[static_cast<size_t>(j) * n + i] = s;
    }
  return a;
}

std::vector<float> pack(const Dense& a, int n) {
  std::vector<float> p(packed_size(n));
  for (int j = 1; j <= n; ++j)
    for (int i = j; i <= n; ++i) p[packed_index(n, i, j)] = static_cast<float>(a[static_cast<size_t>(i - 1) * n + (j - 1)]);
  return p;
}

// numpy's inverse of the float-rounded matrix, in double precision.
Dense numpy_inverse(const std::vector<float>& packed, int n) {
  const fs::path dir = fs::temp_directory_path() / ("zerna_inv_" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  {
    std::ofstream f(dir / "a.txt");
    f.precision(9);
    for (float v : packed) f << v << '\n';
  }
  const std::string script =
      "import numpy as np\n"
      "n=" + std::to_string(n) + "\n"
      "p=np.loadtxt('" + (dir / "a.txt").string() + "',ndmin=1)\n"
      "a=np.zeros((n,n))\n"
      "k=0\n"
      "for j in range(n):\n"
      "    for i in range(j,n):\n"
      "        a[i,j]=a[j,i]=p[k]; k+=1\n"
      "np.savetxt('" + (dir / "b.txt").string() + "',np.linalg.inv(a).ravel(),fmt='%.17g')\n";
  std::ofstream(dir / "inv.py") << script;
  const std::string cmd = std::string(ZERNA_PYTHON) + " " + (dir / "inv.py").string();
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  Dense b;
  std::ifstream in(dir / "b.txt");
  double v;
  while (in >> v) b.push_back(v);
  fs::remove_all(dir);
  EXPECT_EQ(b.size(), static_cast<size_t>(n) * n);
  return b;
}

struct Case {
  int n;
  unsigned seed;
  double shift;
  double decades;
};

class InverseVsNumpy : public ::testing::TestWithParam<Case> {};

TEST_P(InverseVsNumpy, AgreesToSinglePrecision) {
  const Case c = GetParam();
  std::vector<float> p = pack(random_spd(c.n, c.seed, c.shift, c.decades), c.n);
  const Dense ref = numpy_inverse(p, c.n);
  ASSERT_EQ(ref.size(), static_cast<size_t>(c.n) * c.n);
  ASSERT_EQ(spd_invert_packed(p.data(), c.n), 0);
  // Compare element by element on the scale of the two diagonal elements,
  // the natural unit of a covariance entry.
  double worst = 0;
  for (int j = 1; j <= c.n; ++j)
    for (int i = j; i <= c.n; ++i) {
      const double r = ref[static_cast<size_t>(i - 1) * c.n + (j - 1)];
      const double unit = std::sqrt(ref[static_cast<size_t>(i - 1) * c.n + (i - 1)] *
                                    ref[static_cast<size_t>(j - 1) * c.n + (j - 1)]);
      worst = std::max(worst, std::fabs(p[packed_index(c.n, i, j)] - r) / unit);
    }
  EXPECT_LT(worst, 2e-5) << "n=" << c.n;
}

INSTANTIATE_TEST_SUITE_P(Sizes, InverseVsNumpy,
                         ::testing::Values(Case{1, 1, 0.0, 0.0}, Case{2, 2, 0.0, 0.0}, Case{7, 3, 0.5, 2.0},
                                           Case{63, 4, 1.0, 0.0}, Case{64, 5, 1.0, 3.0}, Case{65, 6, 1.0, 0.0},
                                           Case{130, 7, 0.2, 4.0}, Case{257, 8, 1.0, 1.0},
                                           Case{520, 9, 1.0, 2.0}));

TEST(SpdInverse, OneByOneAndDiagonal) {
  std::vector<float> one{4.0f};
  ASSERT_EQ(spd_invert_packed(one.data(), 1), 0);
  EXPECT_FLOAT_EQ(one[0], 0.25f);

  const int n = 70;  // crosses a block edge
  Dense a(static_cast<size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) a[static_cast<size_t>(i) * n + i] = 0.5 + i;
  std::vector<float> p = pack(a, n);
  ASSERT_EQ(spd_invert_packed(p.data(), n), 0);
  for (int j = 1; j <= n; ++j)
    for (int i = j; i <= n; ++i) {
      const float got = p[packed_index(n, i, j)];
      if (i == j)
        EXPECT_FLOAT_EQ(got, static_cast<float>(1.0 / (0.5 + (i - 1))));
      else
        EXPECT_EQ(got, 0.0f);
    }
}

// Below 1536 variables the inverse goes by narrow column groups, above by
// wide ones after a wider factorisation step: both ways on the team.
TEST(SpdInverse, InverseTimesMatrixIsIdentity) {
  for (int n : {300, 1600}) {
    // The large one from few rows and a strong diagonal: quick to make, and
    // as well conditioned.
    const Dense a = n < 1000 ? random_spd(n, 11, 2.0, 0.0) : random_spd(n, 11, 200.0, 0.0, 64);
    std::vector<float> p = pack(a, n);
    const std::vector<float> orig = p;
    zlib::ThreadTeam team(4);
    ASSERT_EQ(spd_invert_packed(p.data(), n, &team), 0);
    auto el = [&](const std::vector<float>& v, int i, int j) {
      return static_cast<double>(i >= j ? v[packed_index(n, i + 1, j + 1)] : v[packed_index(n, j + 1, i + 1)]);
    };
    double worst = 0;
    for (int i = 0; i < n; i += (n < 1000 ? 7 : 97))
      for (int j = 0; j < n; ++j) {
        double s = 0;
        for (int k = 0; k < n; ++k) s += el(orig, i, k) * el(p, k, j);
        worst = std::max(worst, std::fabs(s - (i == j ? 1.0 : 0.0)));
      }
    EXPECT_LT(worst, 1e-4) << n;
  }
}

// The blocks spread over threads are fixed by the order alone: any thread
// count gives the same bits.
TEST(SpdInverse, SameResultForAnyThreadCount) {
  const int n = 700;
  const std::vector<float> p0 = pack(random_spd(n, 13, 1.0, 2.0), n);
  std::vector<float> one = p0;
  ASSERT_EQ(spd_invert_packed(one.data(), n), 0);
  for (int threads : {2, 5, 8}) {
    std::vector<float> p = p0;
    zlib::ThreadTeam team(threads);
    ASSERT_EQ(spd_invert_packed(p.data(), n, &team), 0);
    EXPECT_EQ(p, one) << threads;
  }
}

// A refinement's first steps have fewer variables than its last: their work
// memory is kept while a larger one fits in its pages, since a new mapping
// is zeroed by the kernel again; one that does not fit gets a new one.
TEST(SpdInverse, WorkMemoryIsKeptWhileTheLargerSizeFits) {
  ScratchArray<double> work;
  double* small = work.get(2);
  small[1000] = 7.0;
  EXPECT_EQ(work.get(139 * 139), small);
  EXPECT_EQ(small[1000], 7.0);
  const size_t pages = (size_t(2) << 20) / sizeof(double);
  EXPECT_EQ(work.get(pages), small);
  double* large = work.get(pages + 1);
  large[pages] = 1.0;
  EXPECT_EQ(large[1000], 0.0);
  // The inversion with that memory, after a smaller one in it.
  std::vector<float> p = pack(random_spd(70, 3, 1.0, 0.0), 70);
  const std::vector<float> alone = [&] {
    std::vector<float> q = p;
    EXPECT_EQ(spd_invert_packed(q.data(), 70), 0);
    return q;
  }();
  ASSERT_EQ(spd_invert_packed(p.data(), 70, nullptr, &work), 0);
  EXPECT_EQ(p, alone);
}

// A matrix that is not positive definite is refused at the right column and
// left untouched.
TEST(SpdInverse, NotPositiveDefinite) {
  struct Bad {
    const char* what;
    int n;
    std::vector<double> full;  // row-major
    int column;
  };
  const std::vector<Bad> cases = {
      {"zero diagonal", 3, {2, 0.5, 0, 0.5, 3, 0, 0, 0, 0}, 3},
      {"negative diagonal", 2, {-1, 0, 0, 1}, 1},
      {"proportional rows", 3, {4, 1, 8, 1, 5, 2, 8, 2, 16}, 3},
      {"indefinite", 2, {1, 2, 2, 1}, 2},
  };
  for (const Bad& b : cases) {
    std::vector<float> p = pack(b.full, b.n);
    const std::vector<float> before = p;
    EXPECT_EQ(spd_invert_packed(p.data(), b.n), b.column) << b.what;
    EXPECT_EQ(p, before) << b.what;
  }
  // A large rank-deficient matrix: two identical columns far apart.
  const int n = 150;
  Dense a = random_spd(n, 12, 1.0, 0.0);
  for (int k = 0; k < n; ++k) a[static_cast<size_t>(k) * n + 140] = a[static_cast<size_t>(k) * n + 20];
  for (int k = 0; k < n; ++k) a[static_cast<size_t>(140) * n + k] = a[static_cast<size_t>(20) * n + k];
  std::vector<float> p = pack(a, n);
  EXPECT_EQ(spd_invert_packed(p.data(), n), 141);
  // The same beyond the first blocks of columns, and within the first, where
  // every task after the failing pivot is left waiting for it, with the
  // matrix left as it was, on a team too.
  const int m = 400;
  for (const auto& [copied, copy] : {std::pair{7, 300}, std::pair{3, 40}}) {
    Dense b = random_spd(m, 14, 1.0, 0.0);
    for (int k = 0; k < m; ++k) b[static_cast<size_t>(k) * m + copy] = b[static_cast<size_t>(k) * m + copied];
    for (int k = 0; k < m; ++k) b[static_cast<size_t>(copy) * m + k] = b[static_cast<size_t>(copied) * m + k];
    const std::vector<float> q0 = pack(b, m);
    for (int threads : {1, 3, 8}) {
      std::vector<float> q = q0;
      zlib::ThreadTeam team(threads);
      EXPECT_EQ(spd_invert_packed(q.data(), m, &team), copy + 1) << threads;
      EXPECT_EQ(q, q0) << threads;
    }
  }
}

}  // namespace
}  // namespace zerna
