// Local-symmetry constraints: the table of forbidden multipoles against
// the group averages of sympy's real spherical harmonics, the anharmonic
// mirror table, and PREP CONS SYMP / SYMPLM lines through the built Zerna
// on urea (a rerun adds only its tag and a redundancy warning).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "commands/dispatcher.h"
#include "constraints/cons_symplm.h"
#include "constraints/symplm_table.h"
#include "reflections/reflections.h"
#include "scattering/deformation.h"
#include "sfloops/sfloops.h"
#include "core/errors.h"
#include "geometry_fixture.h"
#include "state/zerna_state.h"
#include "test_support.h"

namespace zerna {
namespace {

using testsupport::count_of;
using testsupport::RunResult;
using testsupport::StateDir;
using testsupport::TempDir;

std::set<int> table_zeros(ZernaState& st, const std::string& keyword) {
  PlmFlags f;
  f.fill(1);
  sym_plm_nul(st, keyword, f, 0, UNIT_CHECK);
  std::set<int> z;
  for (int i = 0; i < 35; ++i)
    if (f[static_cast<size_t>(i)] == 0) z.insert(i + 1);
  return z;
}

// Forbidden components of the named groups (all when none is named) from
// the reference script; an empty map when the script fails.
std::map<std::string, std::set<int>> reference_zero_sets(const std::string& groups) {
  int status = 0;
  const std::string out = geomtest::python("constraints_symplm_reference.py", groups, status);
  EXPECT_EQ(status, 0) << out;
  std::map<std::string, std::set<int>> ref;
  if (status != 0) return ref;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    std::string name;
    w >> name;
    ref[name];
    for (int k = 0; w >> k;) ref[name].insert(k);
  }
  return ref;
}

TEST(SymplmTable, ZeroSetsAgreeWithGroupAverages) {
  std::map<std::string, std::set<int>> ref = reference_zero_sets("");
  ASSERT_FALSE(ref.empty());
  // Keyword spellings of each group.
  const std::map<std::string, std::vector<std::string>> spellings = {
      {"1", {"1"}}, {"mx", {"mx"}}, {"my", {"my"}}, {"mz", {"mz"}}, {"-1", {"-1", "i", "in"}},
      {"2x", {"2x"}}, {"2y", {"2y"}}, {"2z", {"2z"}}, {"3z", {"3z"}}, {"3m", {"3m"}}, {"3x", {"3x"}}, {"3y", {"3y"}},
      {"3zin", {"3zin", "in3z"}}, {"3min", {"3min", "in3m"}}, {"4z", {"4z", "4m"}},
      {"4mmz", {"4mmz", "4zmz", "mz4m", "mz4z"}}, {"mz3m", {"mz3m", "mz3z", "3mmz", "3zmz"}}, {"cy", {"cy"}},
      {"mmm", {"mmm"}}, {"222", {"222"}}, {"-43m", {"-43m"}}, {"mxmy", {"mxmy"}}, {"mxmz", {"mxmz"}},
      {"mymz", {"mymz"}}, {"mx2x", {"mx2x"}}, {"my2y", {"my2y"}}, {"mz2z", {"mz2z", "2zmz"}}};
  StateDir s("symplm_table");
  ZernaState& st = s.st();
  for (const auto& [group, words] : spellings) {
    ASSERT_TRUE(ref.count(group)) << group;
    for (const std::string& w : words) EXPECT_EQ(table_zeros(st, w), ref[group]) << w;
  }
  // Other words: the mirrors and two-fold axes found in them, else nothing.
  std::set<int> mx2z = ref.at("mx");
  mx2z.insert(ref.at("2z").begin(), ref.at("2z").end());
  EXPECT_EQ(table_zeros(st, "mx2z"), mx2z);
  EXPECT_TRUE(table_zeros(st, "mm2").empty());
}

// The two groups the local-axes choice proposes that the table lacks (Oh,
// -42m) become keywords that force none of the components the group allows
// to zero and, among all keywords (the table's and every combination of
// its mirrors and two-fold axes), leave the fewest free.
TEST(SymplmTable, LabelsTheTableLacksBecomeTheNearestKeyword) {
  const std::map<std::string, std::set<int>> ref = reference_zero_sets("Oh -42m");
  ASSERT_EQ(ref.size(), 2u);
  std::vector<std::string> words = {"1",    "mz",   "my",   "mx",  "in",  "2x",  "2y",  "2z",   "-43m", "3m",  "3z",
                                    "3x",   "3y",   "3zin", "3min", "4mmz", "4m", "mz3m", "cy",   "mmm",  "222"};
  const char* const elements[] = {"mx", "my", "mz", "2x", "2y", "2z"};
  for (int mask = 1; mask < 64; ++mask) {
    std::string w;
    for (int e = 0; e < 6; ++e)
      if (mask & (1 << e)) w += elements[e];
    words.push_back(w);
  }
  StateDir s("symplm_nearest");
  ZernaState& st = s.st();
  auto within = [](const std::set<int>& zeros, const std::set<int>& forbidden) {
    for (int k : zeros)
      if (!forbidden.count(k)) return false;
    return true;
  };
  for (const auto& [label, keyword] : std::vector<std::pair<std::string, std::string>>{{"Oh  ", "4mmz"}, {"-42m", "mxmy"}}) {
    SCOPED_TRACE(label);
    EXPECT_EQ(symplm_keyword(label), keyword);
    const std::set<int>& forbidden = ref.at(label.substr(0, label.find_last_not_of(' ') + 1));
    const std::set<int> zeros = table_zeros(st, keyword);
    EXPECT_TRUE(within(zeros, forbidden));
    for (const std::string& w : words) {
      const std::set<int> z = table_zeros(st, w);
      if (within(z, forbidden)) {
        EXPECT_LE(z.size(), zeros.size()) << w;
      }
    }
  }
  // Every other label is its own keyword.
  for (const char* l : {"1       ", "mxmy", "3mmz", "-43m", "4mmz", "cy", "mz2z"})
    EXPECT_EQ(symplm_keyword(l), std::string(l).substr(0, std::string(l).find_last_not_of(' ') + 1));
}

// The suite's angular function of order l, row `row` (0-based), at the
// unit vector u.
double angular_value(const std::vector<float>& tab, int l, int row, const std::array<double, 3>& u) {
  const float* c = tab.data() + kAngularOffset[l] + row * ((l + 1) * (l + 2) / 2);
  double v = 0;
  int k = 0;
  for (int a = l; a >= 0; --a)
    for (int b = l - a; b >= 0; --b, ++k) v += c[k] * std::pow(u[0], a) * std::pow(u[1], b) * std::pow(u[2], l - a - b);
  return v;
}

// n unit vectors of random directions (fixed seed).
std::vector<std::array<double, 3>> unit_directions(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> nd;
  std::vector<std::array<double, 3>> pts(n);
  for (auto& p : pts) {
    for (double& x : p) x = nd(rng);
    const double l = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    for (double& x : p) x /= l;
  }
  return pts;
}

// The same zero sets from the suite's own angular functions (the rows of
// the structure-factor table, in its component order, normalisation and
// signs): a component is forbidden when its average over the operations
// of the keyword's point group, in the keyword's local frame, vanishes.
TEST(SymplmTable, ZeroSetsFromTheSuitesAngularFunctions) {
  using M3 = std::array<std::array<double, 3>, 3>;
  auto mul = [](const M3& a, const M3& b) {
    M3 c{};
    for (size_t i = 0; i < 3; ++i)
      for (size_t j = 0; j < 3; ++j)
        for (size_t k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
    return c;
  };
  auto rot = [](std::array<double, 3> n, double t) {
    const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (double& x : n) x /= l;
    const double c = std::cos(t), s = std::sin(t);
    M3 r{};
    for (size_t i = 0; i < 3; ++i)
      for (size_t j = 0; j < 3; ++j) r[i][j] = (i == j ? c : 0.0) + (1 - c) * n[i] * n[j];
    r[0][1] -= s * n[2], r[0][2] += s * n[1], r[1][0] += s * n[2], r[1][2] -= s * n[0], r[2][0] -= s * n[1],
        r[2][1] += s * n[0];
    return r;
  };
  auto mirror = [](size_t axis) {
    M3 m{};
    for (size_t i = 0; i < 3; ++i) m[i][i] = i == axis ? -1.0 : 1.0;
    return m;
  };
  M3 inv{};
  for (size_t i = 0; i < 3; ++i) inv[i][i] = -1.0;
  auto closure = [&](const std::vector<M3>& gens) {
    std::vector<M3> g(1, M3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}});
    for (size_t k = 0; k < g.size(); ++k)
      for (const M3& b : gens) {
        const M3 c = mul(g[k], b);
        bool seen = false;
        for (const M3& d : g) {
          double e = 0;
          for (size_t i = 0; i < 3; ++i)
            for (size_t j = 0; j < 3; ++j) e = std::max(e, std::fabs(c[i][j] - d[i][j]));
          seen = seen || e < 1e-9;
        }
        if (!seen) g.push_back(c);
      }
    return g;
  };
  const double pi = 3.14159265358979323846;
  const std::array<double, 3> X{1, 0, 0}, Y{0, 1, 0}, Z{0, 0, 1};
  // -43m: -4 along z and the mirrors normal to x and y; a three-fold axis
  // is then the cube diagonal (1,1,1) turned by 45 degrees about z.
  const M3 s4 = mul(rot(Z, pi / 2), inv);
  const std::map<std::string, std::vector<M3>> groups = {
      {"1", closure({})},
      {"mx", closure({mirror(0)})},
      {"my", closure({mirror(1)})},
      {"mz", closure({mirror(2)})},
      {"-1", closure({inv})},
      {"2x", closure({rot(X, pi)})},
      {"2y", closure({rot(Y, pi)})},
      {"2z", closure({rot(Z, pi)})},
      {"3z", closure({rot(Z, 2 * pi / 3)})},
      {"3x", closure({rot(X, 2 * pi / 3)})},
      {"3y", closure({rot(Y, 2 * pi / 3)})},
      {"3m", closure({rot(Z, 2 * pi / 3), mirror(1)})},
      {"3zin", closure({rot(Z, 2 * pi / 3), inv})},
      {"3min", closure({rot(Z, 2 * pi / 3), mirror(1), inv})},
      {"4m", closure({rot(Z, pi / 2), mirror(0)})},
      {"4mmz", closure({rot(Z, pi / 2), mirror(0), mirror(2)})},
      {"mz3m", closure({rot(Z, 2 * pi / 3), mirror(1), mirror(2)})},
      {"cy", closure({rot(Z, 2 * pi / 10), mirror(0)})},
      {"mmm", closure({mirror(0), mirror(1), mirror(2)})},
      {"222", closure({rot(X, pi), rot(Y, pi)})},
      {"-43m", closure({s4, rot({std::sqrt(2.0), 0, 1}, 2 * pi / 3), mirror(0)})},
  };
  ASSERT_EQ(groups.at("-43m").size(), 24u);
  std::vector<float> tab(kAngularTableSize);
  build_angular_table(tab.data());
  auto value = [&](int l, int row, const std::array<double, 3>& u) { return angular_value(tab, l, row, u); };
  const std::vector<std::array<double, 3>> pts = unit_directions(25, 11);
  StateDir s("symplm_suite");
  ZernaState& st = s.st();
  for (const auto& [name, g] : groups) {
    std::set<int> forbidden;
    int index = 0;
    for (int l = 1; l <= 4; ++l)
      for (int row = 0; row < 2 * l + 1; ++row) {
        ++index;
        double worst = 0, size = 0;
        for (const auto& u : pts) {
          double avg = 0;
          for (const M3& r : g) {
            std::array<double, 3> q{};
            for (size_t i = 0; i < 3; ++i) q[i] = r[i][0] * u[0] + r[i][1] * u[1] + r[i][2] * u[2];
            avg += value(l, row, q);
          }
          worst = std::max(worst, std::fabs(avg / static_cast<double>(g.size())));
          size = std::max(size, std::fabs(value(l, row, u)));
        }
        if (worst < 1e-5 * size) forbidden.insert(index);
      }
    EXPECT_EQ(table_zeros(st, name), forbidden) << name << " (" << g.size() << " operations)";
  }
}

// The suite's angular function `index` (1-based over l = 1..4, the flag
// order) at the unit vector u.
double angular_at(const std::vector<float>& tab, int index, const std::array<double, 3>& u) {
  int l = 1, row = index - 1;
  while (row >= 2 * l + 1) row -= 2 * l + 1, ++l;
  return angular_value(tab, l, row, u);
}

// u turned by 120 degrees about local axis `axis` (0 x, 1 y, 2 z).
std::array<double, 3> threefold(int axis, const std::array<double, 3>& u) {
  const double c = -0.5, s = std::sqrt(3.0) / 2.0;
  const size_t i = static_cast<size_t>((axis + 1) % 3), j = static_cast<size_t>((axis + 2) % 3);
  std::array<double, 3> q = u;
  q[i] = c * u[i] - s * u[j];
  q[j] = s * u[i] + c * u[j];
  return q;
}

// Every component `keyword` leaves free and rides on no other, with its
// riders, is unchanged by `op` on the directions `pts`; `allowed` counts
// them per order l = 1..4. Returns the flags and the ties.
template <class Op>
std::pair<PlmFlags, std::vector<PlmTie>> expect_free_functions_invariant(ZernaState& st, const std::vector<float>& tab,
                                                                         const std::vector<std::array<double, 3>>& pts,
                                                                         const char* keyword, Op op,
                                                                         const std::array<int, 4>& allowed) {
  PlmFlags f;
  f.fill(1);
  sym_plm_nul(st, keyword, f, 0, UNIT_CHECK);
  const std::vector<PlmTie>& ties = symplm_ties(keyword);
  std::array<int, 4> count{};
  int first = 1;
  for (int l = 1; l <= 4; first += 2 * l + 1, ++l) {
    for (int k = first; k < first + 2 * l + 1; ++k) {
      if (f[static_cast<size_t>(k - 1)] == 0) continue;
      if (std::any_of(ties.begin(), ties.end(), [k](const PlmTie& t) { return t.dep == k; })) continue;
      ++count[static_cast<size_t>(l - 1)];
      auto g = [&](const std::array<double, 3>& u) {
        double v = angular_at(tab, k, u);
        for (const PlmTie& t : ties)
          if (t.free == k) v += t.ratio * angular_at(tab, t.dep, u);
        return v;
      };
      double size = 0, worst = 0;
      for (const auto& u : pts) {
        size = std::max(size, std::fabs(g(u)));
        worst = std::max(worst, std::fabs(g(op(u)) - g(u)));
      }
      // The table's coefficients have five or six digits.
      EXPECT_LT(worst, 5e-5 * size) << keyword << " component " << k;
    }
    EXPECT_EQ(count[static_cast<size_t>(l - 1)], allowed[static_cast<size_t>(l - 1)]) << keyword << " l = " << l;
  }
  return {f, ties};
}

// The functions 3x, 3y and 3z leave free, order by order: each free
// component not riding on another with its riders. Each is unchanged by
// the three-fold axis, and there are as many as the axis allows (those
// of 3z, whose components are each one).
TEST(SymplmTable, ThreefoldFunctionsAlongEachAxisAreInvariant) {
  std::vector<float> tab(kAngularTableSize);
  build_angular_table(tab.data());
  const std::vector<std::array<double, 3>> pts = unit_directions(40, 5);
  StateDir s("symplm_ties");
  ZernaState& st = s.st();
  // Functions per order l = 1..4.
  const std::array<int, 4> allowed = {1, 1, 3, 3};
  const std::pair<const char*, int> keywords[] = {{"3x", 0}, {"3y", 1}, {"3z", 2}};
  for (const auto& [keyword, axis] : keywords) {
    const auto [f, ties] = expect_free_functions_invariant(
        st, tab, pts, keyword, [axis = axis](const std::array<double, 3>& u) { return threefold(axis, u); }, allowed);
    // Every rider is left free by the flags and rides on a free component
    // of its own order.
    for (const PlmTie& t : ties) {
      EXPECT_EQ(f[static_cast<size_t>(t.dep - 1)], 1) << keyword;
      EXPECT_EQ(f[static_cast<size_t>(t.free - 1)], 1) << keyword;
    }
  }
}

// The cubic keywords: the free components with their riders are unchanged
// by the three-fold axis along the cube diagonal (1, 1, 1) of m-3m's frame,
// which -43m's frame has turned by 45 degrees about z; one function at
// l = 4 (both) and at l = 3 (z(x2 - y2), -43m only).
TEST(SymplmTable, CubicKeywordsKeepTheOneHexadecapoleOfTheirThreefoldAxes) {
  std::vector<float> tab(kAngularTableSize);
  build_angular_table(tab.data());
  const std::vector<std::array<double, 3>> pts = unit_directions(40, 7);
  StateDir s("symplm_cubic_ties");
  ZernaState& st = s.st();
  const std::pair<const char*, std::array<int, 4>> keywords[] = {{"m-3m", {0, 0, 0, 1}}, {"-43m", {0, 0, 1, 1}}};
  for (const auto& [keyword, allowed] : keywords) {
    // -43m: the cubic axes turned by 45 degrees about z.
    const double t = std::string(keyword) == "-43m" ? std::acos(-1.0) / 4 : 0.0, c = std::cos(t), sn = std::sin(t);
    auto cubic_threefold = [c, sn](const std::array<double, 3>& u) {
      const std::array<double, 3> v = {c * u[0] + sn * u[1], -sn * u[0] + c * u[1], u[2]};
      const std::array<double, 3> w = {v[1], v[2], v[0]};
      return std::array<double, 3>{c * w[0] - sn * w[1], sn * w[0] + c * w[1], w[2]};
    };
    expect_free_functions_invariant(st, tab, pts, keyword, cubic_threefold, allowed);
  }
}

TEST(SymanhTable, MirrorsAndInversionByOrder) {
  StateDir s("symanh_table");
  ZernaState& st = s.st();
  auto zeros = [&st](const std::string& k, size_t n) {
    std::vector<int> f(n, 1);
    sym_anh_nul(st, k, f);
    std::vector<int> z;
    for (size_t j = 0; j < n; ++j)
      if (f[j] == 0) z.push_back(static_cast<int>(j + 1));
    return z;
  };
  EXPECT_EQ(zeros("mz", 10), (std::vector<int>{3, 6, 8, 10}));
  EXPECT_EQ(zeros("mz", 25), (std::vector<int>{3, 6, 8, 10, 15, 17, 20, 22, 23, 25}));
  EXPECT_EQ(zeros("my", 46), (std::vector<int>{2, 4, 9, 10, 14, 17, 19, 21, 23, 25, 27, 29, 32, 34, 36, 39, 41, 44, 46}));
  EXPECT_EQ(zeros("mx", 46), (std::vector<int>{1, 5, 7, 10, 14, 15, 19, 20, 21, 22, 26, 31, 32, 33, 38, 39, 40, 41, 42}));
  // Inversion: third and fifth orders; sixth-order terms stay free.
  std::vector<int> odd;
  for (int j = 1; j <= 10; ++j) odd.push_back(j);
  for (int j = 26; j <= 46; ++j) odd.push_back(j);
  EXPECT_EQ(zeros("-1", 74), odd);
  EXPECT_EQ(zeros("i", 74), odd);
  EXPECT_EQ(zeros("mxmy", 10), (std::vector<int>{1, 2, 4, 5, 7, 9, 10}));
  // Axes cannot be applied: refused rather than accepted with nothing zeroed.
  for (const char* k : {"4z", "2z", "mmm", "mzmx4z", "m"}) EXPECT_THROW(zeros(k, 25), ZernaError) << k;
}

std::string urea() { return testsupport::slurp_file(std::string(ZERNA_SOURCE_DIR) + "/refine/tests/data/urea.par"); }

RunResult run(const TempDir& d, const std::string& commands) {
  d.write("zerna.inp", "FILE PARA urea.par\n" + commands + "EXIT\n");
  return testsupport::run_zerna(d, "zerna.inp");
}

// O1-C1-C2 with C2 split over two sites (C2a 0.6, C2b 0.4): C1, of no
// part, has one partner of each alternative. The proposal took both (bZX
// C2b C2a, a three-partner centre) and called C1's axes on O1 and the major
// site not standard; C1 sees one part, so they are its axes, in the mirror
// of its two partners.
TEST(SymplmThroughZerna, OrderedAtomOnASplitNeighbourSeesOnePart) {
  TempDir d;
  d.write("split.par",
          "! split neighbour\nCELL 10.0 10.0 10.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X, Y, Z\nSCALE 1 1.0\nFMULT 1.0\n"
          "KAPPA 2\n 1.00 1.00\n 1.00 1.00\nATOMS 4\n"
          "ATOM 1 O1 MOL 1 0.300 0.400 0.400 1.0 1 O\nXY C1 C2a QUA K1\nUISO 0.03\n6.0 0.0 0 0 0 0 0 0 0 0\n"
          "ATOM 2 C1 MOL 1 0.400 0.480 0.400 1.0 1 C\nbXY O1 C2a QUA K2\nUISO 0.03\n4.0 0.0 0 0 0 0 0 0 0 0\n"
          "ATOM 3 C2b MOL 1 0.505 0.420 0.500 0.4 1 C\nZX C1 O1 QUA K2\nUISO 0.03\n4.0 0.0 0 0 0 0 0 0 0 0\n"
          "ATOM 4 C2a MOL 1 0.505 0.420 0.300 0.6 1 C\nZX C1 O1 QUA K2\nUISO 0.03\n4.0 0.0 0 0 0 0 0 0 0 0\nSTOP\n");
  d.write("zerna.inp", "FILE PARA split.par\nFILE CONS CONSTRAIN.txt\nPREP CONS SYMP\nEXIT\n");
  const RunResult r = testsupport::run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string cons = d.slurp("CONSTRAIN.txt");
  EXPECT_NE(cons.find("\nSYMPLM mz       C1       1"), std::string::npos) << cons;
  EXPECT_EQ(cons.find("not standard"), std::string::npos) << cons;
  EXPECT_EQ(cons.find("C2b  C2a"), std::string::npos) << cons;
}

TEST(SymplmThroughZerna, PrepConsSympOnUreaAndRerun) {
  TempDir d;
  // Urea with the axes the local-axes choice proposes for its special
  // positions (two-fold axis along x).
  std::string par = urea();
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"ZX C N HEX K1", "XY C N HEX K1"}, {"ZX C H1 HEX K2", "XY C H2 HEX K2"}, {"ZX O N HEX K3", "bXY N N_SYM56503 HEX K3"}})
    par.replace(par.find(from), from.size(), to);
  d.write("urea.par", par);
  const std::string old = "! hand-written\nPOINTS X=0. O 1\nSTOP\n";
  d.write("CONSTRAIN.txt", old);
  RunResult r = run(d, "FILE CONS CONSTRAIN.txt\nPREP CONS SYMP\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string first = d.slurp("CONSTRAIN.txt");
  EXPECT_EQ(first.substr(first.size() - old.size()), old);
  EXPECT_EQ(first.rfind("! PREP CONS SYMP\n", 0), 0u) << first;
  // O, C (two-fold axis) and N (mirror) with their mirrors; no hydrogen line.
  EXPECT_NE(first.find("SYMPLM mymz     O        1"), std::string::npos) << first;
  EXPECT_NE(first.find("SYMPLM mymz     C        1"), std::string::npos) << first;
  EXPECT_EQ(first.find("H1       1"), std::string::npos) << first;
  EXPECT_EQ(first.find("H2       1"), std::string::npos) << first;
  EXPECT_EQ(first.find("not standard"), std::string::npos) << first;

  r = run(d, "FILE CONS CONSTRAIN.txt\nPREP CONS SYMP\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string second = d.slurp("CONSTRAIN.txt");
  EXPECT_EQ(second, "! PREP CONS SYMP\n" + first);
  const std::string lst = d.slurp("zerna.out");
  EXPECT_NE(lst.find("SYMMETRIES constraints are already present in file"), std::string::npos);
}

// A molecule alone in a cubic P1 cell of 15 A: atoms (name, element,
// Cartesian position from the cell centre, axes line), every multipole of
// the first atom set to 0.01.
struct CentreAtom {
  std::string name, chem;
  std::array<double, 3> r;
  std::string axes;  // type and the two axis atoms
};

std::string centred_molecule(const std::vector<CentreAtom>& atoms) {
  std::string t = "CELL    15.0000  15.0000  15.0000  90.0000  90.0000  90.0000  0.71073\n"
                  "SYMM     1   P\n X , Y,  Z\n\nSCALE  1   1.000000\n\nKAPPA " +
                  std::to_string(atoms.size()) + "\n";
  for (size_t k = 0; k < atoms.size(); ++k) t += "   1.000000   1.000000\n";
  t += "\nATOMS " + std::to_string(atoms.size()) + "\n\n";
  char buf[200];
  for (size_t k = 0; k < atoms.size(); ++k) {
    const CentreAtom& a = atoms[k];
    std::snprintf(buf, sizeof buf, "ATOM %5zu  %-5s MOL    1 %10.6f %10.6f %10.6f  1.0000   1 %-4s\n", k + 1,
                  a.name.c_str(), a.r[0] / 15.0 + 0.5, a.r[1] / 15.0 + 0.5, a.r[2] / 15.0 + 0.5, a.chem.c_str());
    t += buf;
    std::snprintf(buf, sizeof buf, "%s   HEX  K%-5zu V0   M0   Q0\nUISO  0.020000\n", a.axes.c_str(), k + 1);
    t += buf;
    const std::string p = k == 0 ? "0.0100" : "0.";
    t += "4.00000  0.";
    for (int c = 0; c < 8; ++c) t += " " + p;
    t += "\n";
    for (int c = 0; c < 7; ++c) t += " " + p;
    t += "\n";
    for (int c = 0; c < 9; ++c) t += " " + p;
    t += "\n\n";
  }
  return t + "STOP\n";
}

// An octahedral centre (SF6, Oh) and a flattened tetrahedral one (a CuCl4
// of D2d, 130 degrees within each pair of chlorine atoms): the local-axes
// choice finds groups the SYMPLM table lacks, and PREP CONS SYMP writes
// the nearest keyword the table has, which CONS SYMP then applies.
TEST(SymplmThroughZerna, GroupsTheTableLacksGetItsNearestKeyword) {
  const double d = 1.56, r = 2.25, t = 65.0 * 3.14159265358979323846 / 180.0;
  const double s = r * std::sin(t), c = r * std::cos(t);
  struct Molecule {
    const char* name;
    std::vector<CentreAtom> atoms;
    const char* line;  // the SYMPLM line of the centre
    const char* label;  // the group found
    int zeroed;         // components of the centre the keyword zeroes
  };
  const std::vector<Molecule> molecules = {
      {"sf6",
       {{"S1", "S", {0, 0, 0}, " ZX  F1        F5       "},
        {"F1", "F", {d, 0, 0}, " ZX  S1        F3       "},
        {"F2", "F", {-d, 0, 0}, " ZX  S1        F3       "},
        {"F3", "F", {0, d, 0}, " ZX  S1        F1       "},
        {"F4", "F", {0, -d, 0}, " ZX  S1        F1       "},
        {"F5", "F", {0, 0, d}, " ZX  S1        F1       "},
        {"F6", "F", {0, 0, -d}, " ZX  S1        F1       "}},
       "SYMPLM 4mmz     S1       1", "Oh", 21},
      {"cucl4",
       {{"Cu1", "Cu", {0, 0, 0}, "bZX  Cl1       Cl2      "},
        {"Cl1", "Cl", {s, 0, c}, " ZX  Cu1       Cl3      "},
        {"Cl2", "Cl", {-s, 0, c}, " ZX  Cu1       Cl1      "},
        {"Cl3", "Cl", {0, s, -c}, " ZX  Cu1       Cl1      "},
        {"Cl4", "Cl", {0, -s, -c}, " ZX  Cu1       Cl1      "}},
       "SYMPLM mxmy     Cu1      1", "-42m", 16},
  };
  for (const Molecule& m : molecules) {
    SCOPED_TRACE(m.name);
    TempDir dir;
    dir.write("m.par", centred_molecule(m.atoms));
    dir.write("zerna.inp", "FILE PARA m.par\nFILE CONS CONSTRAIN.txt\nPREP CONS SYMP\nCONS SYMP\nEXIT\n");
    const RunResult res = testsupport::run_zerna(dir, "zerna.inp");
    ASSERT_EQ(res.status, 0) << res.console;
    const std::string cons = dir.slurp("CONSTRAIN.txt"), lst = dir.slurp("zerna.out"), log = dir.slurp("CONSTRAIN.log");
    EXPECT_NE(cons.find(m.line), std::string::npos) << cons;
    EXPECT_NE(lst.find(std::string(": local symmetry ") + m.label + " written as "), std::string::npos) << lst;
    EXPECT_EQ(log.find("unknown SYMPLM symmetry"), std::string::npos) << log;
    const std::string centre = m.atoms[0].name;
    EXPECT_EQ(count_of(log, "CONSTRAIN  BUT  PLM/=0  for:      1  " + centre), m.zeroed) << log;
  }
}

// A keyword written of symmetry elements applies each, the inversion "in"
// among them (my and in make 2/m, as 2y and in do), and one with text
// that is no element is warned of rather than taken as a lower site.
TEST(SymplmThroughZerna, KeywordsOfElementsApplyEachAndNameTheRest) {
  struct Case {
    const char* keyword;
    int zeroed;           // components of C1 zeroed
    const char* warning;  // a text of the constraints log, or none
  };
  const std::vector<Case> cases = {
      {"myin", 16, nullptr},
      {"2yin", 16, nullptr},
      {"mxmy", 16, nullptr},
      {"mzz", 10, "'z' is no symmetry element"},
      {"myq", 10, "'q' is no symmetry element"},
      {"bogus", 0, "unknown SYMPLM symmetry: bogus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    TempDir dir;
    dir.write("m.par", centred_molecule({{"C1", "C", {0, 0, 0}, " ZX  O1        H1       "},
                                         {"O1", "O", {0, 0, 1.13}, " ZX  C1        H1       "},
                                         {"H1", "H", {1.0, 0, -0.4}, " ZX  C1        O1       "}}));
    dir.write("CONSTRAIN.txt", std::string("SYMPLM ") + c.keyword + std::string(9 - std::strlen(c.keyword), ' ') +
                                   "C1       1\nSTOP\n");
    dir.write("zerna.inp", "FILE PARA m.par\nFILE CONS CONSTRAIN.txt\nCONS SYMP\nEXIT\n");
    const RunResult res = testsupport::run_zerna(dir, "zerna.inp");
    ASSERT_EQ(res.status, 0) << res.console;
    const std::string log = dir.slurp("CONSTRAIN.log");
    EXPECT_EQ(count_of(log, "CONSTRAIN  BUT  PLM/=0  for:      1  C1"), c.zeroed) << log;
    if (c.warning)
      EXPECT_NE(log.find(c.warning), std::string::npos) << log;
    else
      EXPECT_EQ(log.find("symmetry element"), std::string::npos) << log;
  }
}

// Hand-made potassium hydrogen diformate, P-1: H1 on the inversion centre
// between O1 and its image. A hydrogen gets no SYMPLM line of its
// chemistry, but its site forbids its dipoles (they have no derivative and
// stop a multipole refinement): PREP CONS SYMP gives H1 its site's
// symmetry, which CONS SYMP applies; H2, on a general position, no line.
TEST(SymplmThroughZerna, HydrogenOnAnInversionCentreGetsItsSiteSymmetry) {
  TempDir d;
  d.write("khf.par",
          "! hydrogen diformate\nCELL 6.2 7.1 5.3 92.0 101.0 96.0 0.71073\nSYMM 1 P CENTRO\n X, Y, Z\nEQUIV 55551\n"
          "SCALE 1 1.0\nFMULT 1.0\nKAPPA 1\n 1.00 1.00\nATOMS 6\n"
          "ATOM 1 K1 MOL 1 0.0 0.5 0.5 1.0 2 K\nbZX O2 O1 QUA K1\nUISO 0.02\n1.0 0.0 0 0 0 0 0 0 0 0\n"
          "ATOM 2 O1 MOL 1 0.19677 0.0 0.0 1.0 1 O\nbXY C1 H1 QUA K1\nUISO 0.02\n6.0 0.0 0 0 0 0 0 0 0 0\n"
          "ATOM 3 O2 MOL 1 0.27882 0.29410 0.18166 1.0 1 O\nXY C1 O1 QUA K1\nUISO 0.02\n6.0 0.0 0 0 0 0 0 0 0 0\n"
          "ATOM 4 C1 MOL 1 0.33113 0.14487 0.08948 1.0 1 C\nbXY O1 O2 QUA K1\nUISO 0.02\n4.0 0.0 0 0 0 0 0 0 0 0\n"
          "ATOM 5 H1 MOL 1 0.0 0.0 0.0 1.0 2 H\nZX O1 C1_SYM55551 QUA K1\nUISO 0.03\n"
          "1.0 0.0 0.05 0.05 0.05 0 0 0 0 0\n"
          "ATOM 6 H2 MOL 1 0.50539 0.13861 0.08562 1.0 1 H\nZX C1 O1 DIP K1\nUISO 0.03\n1.0 0.0 0 0 0.05\nSTOP\n");
  d.write("zerna.inp", "FILE PARA khf.par\nFILE CONS CONSTRAIN.txt\nPREP CONS SYMP\nCONS SYMP\nEXIT\n");
  const RunResult r = testsupport::run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string cons = d.slurp("CONSTRAIN.txt"), log = d.slurp("CONSTRAIN.log");
  EXPECT_NE(cons.find("\nSYMPLM in       H1       1"), std::string::npos) << cons;
  EXPECT_EQ(cons.find("H2       1"), std::string::npos) << cons;
  // The three dipoles of H1 go, H2's bond dipole stays.
  EXPECT_EQ(count_of(log, "in CONSTRAIN  BUT  PLM/=0  for:      1  H1       DIPOLE"), 3) << log;
  EXPECT_EQ(count_of(log, "CONSTRAIN  BUT  PLM/=0"), 3) << log;
}

TEST(SymplmThroughZerna, FileConsZeroesForbiddenPopulations) {
  TempDir d;
  // Urea with a dipole along x on O (forbidden by mz? no: by mx) and a
  // quadrupole P20 (allowed by every mirror).
  std::string par = urea();
  const std::string row = "6.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000";
  const size_t at = par.find(row);
  ASSERT_NE(at, std::string::npos);
  par.replace(at, row.size(), "6.0000 0.0000 0.1000 0.0000 0.0000 0.0500 0.0000 0.0000 0.0000 0.0000");
  d.write("urea.par", par);
  d.write("CONSTRAIN.txt", "SYMPLM MX O 1\nEND\nSYMPLM 1 C 1\n");
  RunResult r = run(d, "FILE CONS CONSTRAIN.txt\nCONS SYMP\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string log = d.slurp("CONSTRAIN.log");
  EXPECT_NE(log.find("mx CONSTRAIN  BUT  PLM/=0  for:      1  O        DIPOLE X"), std::string::npos) << log;
  EXPECT_EQ(count_of(log, "CONSTRAIN  BUT  PLM/=0"), 1);
  EXPECT_NE(log.find("--> SYMPLM   mx   atom:"), std::string::npos) << log;
  const std::string lst = d.slurp("zerna.out");
  // Both lines read (END does not end the pass); the second run of the
  // pass (CONS SYMP) finds nothing left to zero.
  EXPECT_NE(lst.find("    2 LINES SYMPLM instructions were read in CONSTRAIN file"), std::string::npos) << lst;
  EXPECT_NE(lst.find("SYMPLM constraints applied   (no change)"), std::string::npos) << lst;
}

// SYMPLM through the built Zerna with every multipole of O, N and C set:
// the parameter file written afterwards keeps exactly the components the
// PREP CONS SYMP on L-alanine with the proposed axes in place: the alpha
// carbon, a stereocentre (N1, the methyl C2, the carboxylate C3 and H4
// around it, signed volume well away from 0 by numpy), gets no mirror; the
// methyl and ammonium groups keep their 3m and the carboxylate its mymz.
TEST(SymplmThroughZerna, StereocentreGetsNoMirror) {
  TempDir d;
  std::string par = testsupport::slurp_file(std::string(ZERNA_SOURCE_DIR) + "/refine/tests/data/l-alanine.par");
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"ZX N1 C3 HEX K3", "bZX C3 C2 HEX K3"}, {"ZX O1 O2 HEX K3", "bXY O1 O2 HEX K3"}}) {
    const size_t at = par.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    par.replace(at, from.size(), to);
  }
  d.write("ala.par", par);
  d.write("zerna.inp", "FILE PARA ala.par\nFILE CONS CONSTRAIN.txt\nPREP CONS SYMP\nEXIT\n");
  const RunResult r = testsupport::run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string cons = d.slurp("CONSTRAIN.txt");
  EXPECT_EQ(cons.find("mx       C1"), std::string::npos) << cons;
  EXPECT_NE(cons.find("1        C1       1"), std::string::npos) << cons;
  for (const char* kept : {"SYMPLM 3m       N1       1", "SYMPLM 3m       C2       1", "SYMPLM mymz     C3       1"})
    EXPECT_NE(cons.find(kept), std::string::npos) << kept << "\n" << cons;
  std::ostringstream py;
  py << "import sys; sys.path.insert(0, '" << geomtest::source_path("refine/tests") << "')\n"
     << "import numpy as np\nfrom geometry_model import Model\n"
     << "m = Model('" << d.str() << "ala.par')\nat = {a.name: a for a in m.atoms}\n"
     << "u = [m.orth @ (at['C1'].xyz - at[n].xyz) for n in ('N1', 'C2', 'C3')]\n"
     << "u = [v / np.linalg.norm(v) for v in u]\n"
     << "print(abs(np.linalg.det(np.array(u))))\n";
  EXPECT_GT(std::stod(testsupport::run_python(py.str(), d.path())), 0.6);
}

// projection onto each keyword's group allows (the reference script).
TEST(SymplmThroughZerna, WrittenPopulationsFollowTheGroups) {
  const std::map<std::string, std::set<int>> ref = reference_zero_sets("-43m 3y 3x");
  ASSERT_EQ(ref.size(), 3u);
  std::string par = urea();
  const std::string zeros = "0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000";
  std::string filled;
  std::istringstream lines(par);
  for (std::string l; std::getline(lines, l);) {
    // Every multipole row of a hexadecapole atom becomes 0.01 throughout.
    if (l.find(zeros) != std::string::npos) {
      std::istringstream w(l);
      std::vector<std::string> v;
      for (std::string x; w >> x;) v.push_back(x);
      l.clear();
      for (size_t k = 0; k < v.size(); ++k) l += (k ? " " : "") + ((v.size() == 10 && k < 2) ? v[k] : std::string("0.0100"));
    }
    filled += l + "\n";
  }
  TempDir d;
  d.write("urea.par", filled);
  d.write("CONSTRAIN.txt", "SYMPLM -43m O 1\nSYMPLM 3y N 1\nSYMPLM 3x C 1\n");
  const RunResult r = run(d, "FILE CONS CONSTRAIN.txt\nWRIT PARA out.par\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string written = d.slurp("out.par");
  for (const auto& [atom, group] : std::vector<std::pair<std::string, std::string>>{{"O", "-43m"}, {"N", "3y"}, {"C", "3x"}}) {
    SCOPED_TRACE(atom + " " + group);
    // Populations: the lines after the atom, axes and displacement lines.
    std::istringstream lines_in(written);
    std::string l, kw, num, name;
    while (std::getline(lines_in, l)) {
      std::istringstream w(l);
      if (w >> kw >> num >> name && kw == "ATOM" && name == atom) break;
    }
    ASSERT_TRUE(lines_in) << written;
    std::getline(lines_in, l);
    std::getline(lines_in, l);
    std::stringstream pop;
    for (int k = 0; k < 3 && std::getline(lines_in, l); ++k) pop << l << "\n";
    std::vector<double> v(26);
    for (double& x : v) ASSERT_TRUE(pop >> x);
    std::set<int> zeroed;
    for (int k = 1; k <= 24; ++k)
      if (v[static_cast<size_t>(k + 1)] == 0.0) zeroed.insert(k);
    EXPECT_EQ(zeroed, ref.at(group));
  }
}

// CCl3-CH3 on the three-fold axis of R -3 (hexagonal axes), its carbon
// atoms on the axis, with coordinates as a refinement leaves them: for
// Cl1 (z towards C1) the two other chlorine atoms of the CCl3 group,
// images of Cl1 about the axis, are equal candidates for the x axis, and
// the rounding of the coordinates picks one. Either is taken as the
// standard axes, not called "not standard/optimal" with the advice to
// import the structure again.
TEST(SymplmThroughZerna, EitherOfTwoEqualCandidatesForTheSecondAxisIsStandard) {
  const std::string head = R"(CELL     9.6000   9.6000  11.0000  90.0000  90.0000 120.0000  0.71073
SYMM     3   R   CENTRO
 X , Y,  Z
 -Y , X-Y,  Z
 -X+Y , -X,  Z
EQUIV    55502  55503
SCALE  1   1.000000
KAPPA      4
   1.000000   1.000000
   1.000000   1.000000
   1.000000   1.000000
   1.000000   1.000000
ATOMS      4
ATOM     1  C1    MOL    1   0.000000   0.000000   0.179980  1.0000   3 C
 ZX  C2        Cl1_SYM55503    OCT  K1      V0   M0   Q0
UANI  0.020590  0.020590  0.015070  0.010295  0.        0.
 4.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.
ATOM     2  C2    MOL    1   0.000000   0.000000   0.319206  1.0000   3 C
 ZX  C1        H1           OCT  K2      V0   M0   Q0
UANI  0.016690  0.016690  0.013000  0.008345  0.        0.
 4.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.
ATOM     3  Cl1   MOL    1   0.173843   0.000020   0.126364  1.0000   1 Cl
 ZX  C1        )";
  const std::string tail = R"(    HEX  K3      V0   M0   Q0
UANI  0.005620  0.011280  0.013740  -.000650  0.003160  0.000790
 7.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.     0.     0.
ATOM     4  H1    MOL    1   0.109094   0.107694   0.349190  1.0000   1 H
 ZX  C2        C1           DIP  K4      V0   M0   Q0
UISO  0.025000
 1.00000  0.      0.     0.     0.
STOP
)";
  for (const char* second : {"Cl1_SYM55503", "Cl1_SYM55502"}) {
    SCOPED_TRACE(second);
    TempDir d;
    d.write("tce.par", head + second + tail);
    d.write("zerna.inp", "FILE PARA tce.par\nFILE CONS CONSTRAIN.txt\nPREP CONS SYMP\nEXIT\n");
    const RunResult r = testsupport::run_zerna(d, "zerna.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string lst = d.slurp("zerna.out");
    EXPECT_EQ(lst.find("not standard/optimal"), std::string::npos) << lst;
    EXPECT_NE(d.slurp("CONSTRAIN.txt").find("SYMPLM 3m       C1       1"), std::string::npos);
  }
  // Another atom of the group at other distances is still another choice.
  TempDir d;
  d.write("tce.par", head + "C2      " + tail);
  d.write("zerna.inp", "FILE PARA tce.par\nFILE CONS CONSTRAIN.txt\nPREP CONS SYMP\nEXIT\n");
  const RunResult r = testsupport::run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(d.slurp("zerna.out").find("Local Axes for atom:   1 MOL Cl1  are not standard/optimal"), std::string::npos);
}

}  // namespace
}  // namespace zerna

namespace zerna {
namespace {

std::string alanine() {
  return testsupport::slurp_file(std::string(ZERNA_SOURCE_DIR) + "/refine/tests/data/l-alanine.par");
}

// Dolomite (R-3): Ca on a -3 site, its three-fold axis along c. %AXES%
// is Ca's axes line, %P% its ten quadrupole and first-row entries, %H% its
// hexadecapoles.
const char* kDolomite = R"(WSIG      1.00000
CELL     4.8069   4.8069  16.0034  90.0000  90.0000 120.0000  0.71073
ZERR     0.0000   0.0000   0.0000   0.0000   0.0000   0.0000
SYMM     3   R   CENTRO
 X , Y,  Z
 -Y , X-Y,  Z
 -X+Y , -X,  Z
SCALE  1   1.000000
FMULT     1.00000
UOVER     0.00000   ISO
EXTIN  0.00000   GAUSSIAN      ISOT   TYP1
DUMMY      0
KAPPA      4
   1.000000   1.000000
   1.000000   1.000000
   1.000000   1.000000
   1.000000   1.000000
ATOMS      4
ATOM     1  Ca1   MOL    1   0.000000   0.000000   0.000000  1.0000   6 Ca
%AXES%    HEX  K1      V0   M0   Q0
UISO  0.006000
%P%
  0.     0.     0.     0.     0.     0.     0.
%H%
ATOM     2  Mg1   MOL    1   0.000000   0.000000   0.500000  1.0000   6 Mg
3ZX  O1_SYM44502+R1 O1_SYM45501+R1 O1_SYM55503+R1   OCT  K2      V0   M0   Q0
UISO  0.005000
 2.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.
ATOM     3  C1    MOL    1   0.000000   0.000000   0.242870  1.0000   3 C
3ZX  O1_SYM55503 O1        O1_SYM55502   OCT  K3      V0   M0   Q0
UISO  0.005000
 4.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.
ATOM     4  O1    MOL    1   0.247960  -0.034730   0.244020  1.0000   1 O
 XY  C1        O1_SYM55503    OCT  K4      V0   M0   Q0
UISO  0.008000
 6.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.
  0.     0.     0.     0.     0.     0.     0.
ANHAR    0    3
STOP
)";

std::string dolomite(const std::string& axes_type, const std::string& p, const std::string& h) {
  std::string t = kDolomite;
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"%AXES%", axes_type + "  Ca1_SYM55601 O1_SYM55551+R1"}, {"%P%", p}, {"%H%", h}})
    t.replace(t.find(key), key.size(), value);
  return t;
}

// Word `col` (0-based) of the last console line of the refinement cycles
// ("  6/  6  0/  0   3.6780     437    21 ...": 4 wR2, 6 Nvar).
double last_cycle(const std::string& console, size_t col) {
  std::istringstream in(console);
  double v = -1;
  for (std::string l; std::getline(in, l);) {
    std::istringstream w(l);
    std::vector<std::string> words;
    for (std::string x; w >> x;) words.push_back(x);
    if (words.size() > col && words.size() >= 7 && words[0].find('/') != std::string::npos &&
        std::isdigit(static_cast<unsigned char>(words[0][0])))
      v = std::atof(words[col].c_str());
  }
  return v;
}

// The three-fold axis of Ca in dolomite along the frame's X (3x), Y (3y)
// or Z (3z), with its inversion centre: reflections simulated with the
// suite's structure factors from Ca's quadrupole and hexadecapoles in the
// Z frame. The three refinements of the multipoles free the same functions:
// none stops on a singular matrix, all reach the same wR2 with the same
// number of independent variables, and the density of Ca refined in the X
// frame keeps the axis.
TEST(SymplmThroughZerna, ThreefoldAxisAlongEachFrameAxisRefinesAlike) {
  const std::string tables = "FILE TABL " + std::string(ZERNA_DATA_DIR) + "/zerna.tab\nFILE WAVE " +
                             std::string(ZERNA_DATA_DIR) + "/WAVEF\n";
  StateDir sim("symplm_dolomite");
  sim.write("true.par", dolomite(" ZX", " 2.00000  0.      0.     0.     0.08    0.     0.     0.     0.     0.",
                                 "  0.05   0.     0.     0.     0.     0.04  -0.03   0.     0."));
  ZernaState& st = sim.st();
  std::string data;
  {
    std::istringstream in(tables);
    for (std::string l; std::getline(in, l);) command(st, l);
    command(st, "FILE PARA true.par");
    command(st, "HKLI I");
    hklgen(st, 0.0f, 0.9f);
    std::string grid;
    for (const GenRefl& g : st.data.gen_refl)
      grid += std::to_string(g.gen_h) + " " + std::to_string(g.gen_k) + " " + std::to_string(g.gen_l) + " 1.0 1.0\n";
    sim.write("grid.hkl", grid);
    command(st, "FILE DATA grid.hkl");
    prepdata(st);
    select_loof(st, true);
    // A fixed ripple for noise: the minimum is no perfect fit.
    for (const Reflection& r : st.data.refl) {
      const double i = r.ycalc, e = 0.01 * std::sin(7.0 * r.h + 3.0 * r.k + 11.0 * r.l);
      if (i < 1e-3) continue;
      char line[64];
      std::snprintf(line, sizeof line, "%4d%4d%4d%12.3f%10.3f\n", static_cast<int>(r.h), static_cast<int>(r.k),
                    static_cast<int>(r.l), i * (1.0 + e), 0.01 * i + 0.5);
      data += line;
    }
  }
  ASSERT_GT(data.size(), 2000u);
  struct Case {
    const char* axes;
    const char* keyword;
  };
  const Case cases[] = {{" XY", "3x"}, {" YZ", "3y"}, {" ZX", "3z"}};
  std::vector<double> wr2, independent;
  std::string x_par;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    TempDir d;
    d.write("start.par", dolomite(c.axes, " 2.00000  0.      0.     0.     0.      0.     0.     0.     0.     0.",
                                  "  0.     0.     0.     0.     0.     0.     0.     0.     0."));
    d.write("data.hkl", data);
    d.write("CONS.txt", "SYMPLM " + std::string(c.keyword) +
                            "       Ca1      1\nSYMPLM in       Ca1      1\nSYMPLM 3zin     Mg1      1\n"
                            "SYMPLM 3z       C1       1\nSYMPLM mymz     O1       1\n");
    d.write("z.inp", tables + "FILE PARA start.par\nHKLI I\nFILE DATA data.hkl\nFILE CONS CONS.txt\nSELE SCA\n"
                              "REFI LS 2\nSELE SCA PLM\nREFI LS 6 CONV 0.00001\nWRIT PARA refined.par\nEXIT\n");
    const RunResult r = testsupport::run_zerna(d, "z.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string out = d.slurp("zerna.out");
    EXPECT_EQ(out.find("ingular"), std::string::npos);
    wr2.push_back(last_cycle(r.console, 4));
    // Variables of the cycles, less those riding on others.
    double n = last_cycle(r.console, 6);
    const std::string mark = " of them independent (not constrained)      : ";
    if (const size_t at = out.rfind(mark); at != std::string::npos) n = std::atof(out.c_str() + at + mark.size());
    independent.push_back(n);
    if (std::string(c.keyword) == "3x") x_par = d.slurp("refined.par");
  }
  ASSERT_EQ(wr2.size(), 3u);
  EXPECT_GT(wr2[2], 0.1);
  EXPECT_NEAR(wr2[0], wr2[2], 0.002 * wr2[2]);
  EXPECT_NEAR(wr2[1], wr2[2], 0.002 * wr2[2]);
  EXPECT_EQ(independent[0], independent[2]);
  EXPECT_EQ(independent[1], independent[2]);

  // Ca's populations P11+ .. P44- of the 3x result: the density they make
  // is the same after the three-fold turn about X.
  std::istringstream in(x_par);
  std::vector<double> pop;
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("ATOM", 0) != 0 || l.find(" Ca1 ") == std::string::npos) continue;
    std::getline(in, l);
    std::getline(in, l);
    std::string rows;
    for (int k = 0; k < 3 && std::getline(in, l); ++k) rows += l + " ";
    std::istringstream w(rows);
    for (double v; w >> v;) pop.push_back(v);
    break;
  }
  ASSERT_GE(pop.size(), 26u) << x_par;
  std::vector<float> tab(kAngularTableSize);
  build_angular_table(tab.data());
  auto rho = [&](const std::array<double, 3>& u) {
    double v = 0;
    for (int k = 1; k <= 24; ++k) v += pop[static_cast<size_t>(k + 1)] * angular_at(tab, k, u);
    return v;
  };
  double size = 0, worst = 0;
  for (const auto& u : unit_directions(40, 3)) {
    size = std::max(size, std::fabs(rho(u)));
    worst = std::max(worst, std::fabs(rho(threefold(0, u)) - rho(u)));
  }
  EXPECT_GT(size, 0.1) << x_par;
  // The file's four decimals.
  EXPECT_LT(worst, 0.01 * size) << x_par;
}

// S1 on the three-fold axis of R-3 (c axis), its local X along the axis (3x),
// and a general O1. %U% and %P% are S1's Uij and its populations up to the
// quadrupoles.
const char* kAxisSite = R"(WSIG      1.00000
CELL     7.0000   7.0000   9.0000  90.0000  90.0000 120.0000  0.71073
ZERR     0.0000   0.0000   0.0000   0.0000   0.0000   0.0000
SYMM     3   R   CENTRO
 X , Y,  Z
 -Y , X-Y,  Z
 -X+Y , -X,  Z
SCALE  1   1.000000
FMULT     1.00000
UOVER     0.00000   ISO
EXTIN  0.000000   GAUSSIAN      ISOT   TYP1
DUMMY      0
KAPPA  2
   1.000000   1.000000
   1.000000   1.000000
ATOMS  2
ATOM     1  S1    MOL    1    0.0000000   0.0000000   0.4000000  1.00000   3 S
XY  S1_SYM55651  O1        OCT  K1
UANI %U%
%P%
0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000
ATOM     2  O1    MOL    1    0.1950700   0.0329900   0.1777800  1.00000   1 O
XY  S1        O1_SYM55503    OCT  K2
UANI 0.0180000 0.0200000 0.0170000 0.0060000 0.0020000 -0.0010000
6.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000
0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000
ANHAR  0  3
STOP
)";

std::string axis_site(const std::string& u, const std::string& p) {
  std::string t = kAxisSite;
  t.replace(t.find("%U%"), 3, u);
  t.replace(t.find("%P%"), 3, p);
  return t;
}

// Refinement flags of the model's two atoms with S1's Uij and quadrupole
// groups as given.
std::string axis_flags(const std::string& uij, const std::string& quad) {
  return "SCALE\n0\n\nFMULT\n0\n\nUOVER\n000000\n\nSOLVT\n00\n\nEXTIN\n0000000\n\n\nKAPPA\n00 00 \n\nATOMS \n"
         "000 " + uij + " 00 000 " + quad + " 0000000                            S1    MOL    1\n"
         "000 000000 00 000 00000 0000000                            O1    MOL    1\n\nSTOP \n";
}

// The shift of a parameter of atom `atom` (residue 1) in the shift listing,
// and its diagonal element of the inverted normal matrix that WRIT MATR
// lists (-1 when not found).
std::pair<double, double> shift_of(const std::string& listing, const std::string& label,
                                   const std::string& atom = "S1") {
  double shift = 0, var = -1;
  std::istringstream in(listing);
  const std::string name = atom + std::string(6 - atom.size(), ' ');
  const std::string pair = name + "1   " + label + " &   " + name + "1   " + label;
  const std::string word = " " + atom + " ";
  for (std::string l; std::getline(in, l);) {
    if (l.rfind(label, 0) == 0 && l.find(word) != std::string::npos) {
      std::istringstream w(l.substr(l.find(word) + word.size()));
      double old = 0;
      w >> old >> shift;
    }
    if (l.find(pair) != std::string::npos) var = std::atof(l.c_str());
  }
  return {shift, var};
}

// Noise-free data of a true model, as this file's rider tests fit them: its
// own calculated intensities to sin(theta)/lambda smax, sigma 1 % + 0.5.
std::string noise_free_data(const char* name, const std::string& model, const std::string& tables, float smax) {
  StateDir sim(name);
  sim.write("true.par", model);
  ZernaState& st = sim.st();
  std::istringstream in(tables);
  for (std::string l; std::getline(in, l);) command(st, l);
  command(st, "FILE PARA true.par");
  command(st, "HKLI I");
  hklgen(st, 0.0f, smax);
  std::string grid;
  for (const GenRefl& g : st.data.gen_refl)
    grid += std::to_string(g.gen_h) + " " + std::to_string(g.gen_k) + " " + std::to_string(g.gen_l) + " 1.0 1.0\n";
  sim.write("grid.hkl", grid);
  command(st, "FILE DATA grid.hkl");
  prepdata(st);
  select_loof(st, true);
  std::string data;
  for (const Reflection& r : st.data.refl) {
    if (r.ycalc < 1e-3) continue;
    char line[64];
    std::snprintf(line, sizeof line, "%4d%4d%4d%12.4f%10.4f\n", static_cast<int>(r.h), static_cast<int>(r.k),
                  static_cast<int>(r.l), r.ycalc, 0.01 * r.ycalc + 0.5);
    data += line;
  }
  return data;
}

// A parameter that a site relation (POINTS U22=U11, U12=U11:2) or a tie of
// the local symmetry (SYMPLM 3x: P22+ follows P20) sets from another rides
// on it whatever its own flag: one Gauss-Newton cycle from a displaced start
// against noise-free data of the true model, with only the parent flagged,
// takes the step and the variance (inverted normal matrix, WRIT MATR) of the
// same cycle with the riders flagged too, and lands on the truth to second
// order. Before, the riders' derivatives were left out when they were not
// flagged: the step was that of the parent alone (half again too large for
// U11) and its s.u. 1.5 times too large.
TEST(RidersThroughZerna, UnflaggedRiderFoldsItsDerivative) {
  const std::string tables = "FILE TABL " + std::string(ZERNA_DATA_DIR) + "/zerna.tab\nFILE WAVE " +
                             std::string(ZERNA_DATA_DIR) + "/WAVEF\nFILE ANOM " + std::string(ZERNA_DATA_DIR) +
                             "/asf_Kissel.dat\n";
  const std::string u_true = "0.0150000 0.0150000 0.0140000 0.0075000 0.0000000 0.0000000";
  const std::string u_start = "0.0170000 0.0170000 0.0140000 0.0085000 0.0000000 0.0000000";
  // P20 free, P22+ = -1.6539867 P20 on the axis along X.
  const std::string p_true = "5.950000 0.000000 0.040000 0.000000 0.000000 0.100000 0.000000 0.000000 -0.165399 0.000000";
  const std::string p_start = "5.950000 0.000000 0.040000 0.000000 0.000000 0.050000 0.000000 0.000000 -0.082699 0.000000";
  const char* cons =
      "SYMPLM 3x       S1       1\nPOINTS  X=0.     S1       1\nPOINTS  Y=0.     S1       1\n"
      "POINTS  U22=U11   S1       1\nPOINTS  U12=U11:2   S1       1\nPOINTS  U13=0    S1       1\n"
      "POINTS  U23=0    S1       1\n";
  const std::string data = noise_free_data("riders_axis", axis_site(u_true, p_true), tables, 0.8f);
  ASSERT_GT(data.size(), 5000u);
  struct Case {
    const char* what;
    const char* label;       // the parent's line in the shift listing
    double start, truth;
    const char* parent_uij;  // flags of S1: the parent only
    const char* parent_quad;
    const char* all_uij;     // the parent and its riders
    const char* all_quad;
    bool move_u;             // the start displaced in the Uij, else in P20
  };
  const Case cases[] = {
      {"U11 with U22 and U12", "U(1,1)  ", 0.017, 0.015, "100000", "00000", "110100", "00000", true},
      {"P20 with P22+", "4P 3ZZ-1", 0.05, 0.10, "000000", "10000", "000000", "10010", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::pair<double, double> step[2];  // shift and variance element: parent only, all
    for (int k = 0; k < 2; ++k) {
      TempDir d;
      d.write("start.par", c.move_u ? axis_site(u_start, p_true) : axis_site(u_true, p_start));
      d.write("data.hkl", data);
      d.write("CONS.txt", cons);
      d.write("flags.txt", k == 0 ? axis_flags(c.parent_uij, c.parent_quad) : axis_flags(c.all_uij, c.all_quad));
      d.write("z.inp", tables + "FILE PARA start.par\nHKLI I\nFILE DATA data.hkl\nSIGC -99\nFILE CONS CONS.txt\n"
                                "FILE SELE flags.txt\nREFI LS 1\nWRIT MATR\nEXIT\n");
      const RunResult r = testsupport::run_zerna(d, "z.inp");
      ASSERT_EQ(r.status, 0) << r.console;
      step[k] = shift_of(d.slurp("zerna.out"), c.label);
      ASSERT_GT(step[k].second, 0.0) << d.slurp("zerna.out");
    }
    const double delta = c.truth - c.start;
    EXPECT_NEAR(step[0].first, step[1].first, 0.01 * std::fabs(delta));
    EXPECT_NEAR(step[0].second, step[1].second, 0.01 * step[1].second);
    EXPECT_NEAR(c.start + step[0].first, c.truth, 0.1 * std::fabs(delta));
  }
}

// Two iodine atoms of their own in P 21/c with third-order Gram-Charlier
// terms; %C1% is the first term of both (printed scale), the others as given.
const char* kTwoAnharmonic = R"(WSIG      1.00000
CELL     7.1000   8.3000   9.2000  90.0000 101.5000  90.0000  0.71000
SYMM 2 P CENTRO
 X, Y, Z
 -X, 1/2+Y, 1/2-Z
SCALE 1 1.0
FMULT 1.0
UOVER 0.0 ISO
EXTIN 0.0 GAUSSIAN ISOT TYP1
DUMMY 0
KAPPA 1
 1.0 1.0
ATOMS 2
ATOM 1 I1 MOL 1 0.210000 0.330000 0.140000 1.0 1 I
 ZX 1 1 MON K1 V0 M0 Q0
UANI 0.01200 0.01800 0.02500 0.00200 -0.00100 0.00300
7.0 0.0
ATOM 2 I2 MOL 1 0.410000 0.130000 0.370000 1.0 1 I
 ZX 2 2 MON K1 V0 M0 Q0
UANI 0.01500 0.01600 0.02000 0.00100 0.00200 -0.00100
7.0 0.0

ANHAR 2 3
1
%C1%-2.00E-02 1.50E-02 8.00E-03-1.20E-02 6.00E-03 1.10E-02-9.00E-03
 7.00E-03-1.30E-02
2
%C1%-2.00E-02 1.50E-02 8.00E-03-1.20E-02 6.00E-03 1.10E-02-9.00E-03
 7.00E-03-1.30E-02

STOP
)";

std::string two_anharmonic(const std::string& c1) {
  std::string t = kTwoAnharmonic;
  for (size_t k = t.find("%C1%"); k != std::string::npos; k = t.find("%C1%")) t.replace(k, 4, c1);
  return t;
}

// A CONANH line ties I2's coefficients to I1's. With I1's first term
// flagged and I2's not, I2's term is set from I1's and so rides on it: one
// Gauss-Newton cycle against noise-free data of the true model takes the
// step and variance of the cycle with both flagged (the two merged in the
// normal equations) and lands on the truth. Before, I2's derivative was
// left out: the step was that of I1 alone.
TEST(RidersThroughZerna, UnflaggedTiedAnharmonicTermFoldsItsDerivative) {
  const std::string tables = "FILE TABL " + std::string(ZERNA_DATA_DIR) + "/zerna.tab\nFILE WAVE " +
                             std::string(ZERNA_DATA_DIR) + "/WAVEF\nFILE ANOM " + std::string(ZERNA_DATA_DIR) +
                             "/asf_Kissel.dat\n";
  const double truth = 0.010, start = 0.009;
  const std::string data = noise_free_data("riders_anharmonic", two_anharmonic(" 1.00E-02"), tables, 0.7f);
  ASSERT_GT(data.size(), 5000u);
  // Flags of the first term of I1 and of I2, nothing else refined.
  auto flags = [](char f1, char f2) {
    const std::string rest = "000000000";
    return "SCALE\n0\n\nFMULT\n0\n\nUOVER\n000000\n\nSOLVT\n00\n\nEXTIN\n0000000\n\n\nKAPPA\n00 \n\nATOMS \n"
           "000 000000 00                                               I1    MOL    1\n"
           "000 000000 00                                               I2    MOL    1\n\n"
           "ANHARMONIC ATOMS \n" + std::string(1, f1) + rest + "\n" + std::string(1, f2) + rest + "\n\nSTOP \n";
  };
  std::pair<double, double> step[2];  // I1 alone flagged, both flagged
  std::string log;
  for (int k = 0; k < 2; ++k) {
    TempDir d;
    d.write("start.par", two_anharmonic(" 9.00E-03"));
    d.write("data.hkl", data);
    d.write("CONS.txt", "CONANH I1 1 I2 1\nSTOP\n");
    d.write("flags.txt", k == 0 ? flags('1', '0') : flags('1', '1'));
    d.write("z.inp", tables + "FILE PARA start.par\nHKLI I\nFILE DATA data.hkl\nSIGC -99\nFILE CONS CONS.txt\n"
                              "FILE SELE flags.txt\nREFI LS 1\nWRIT MATR\nEXIT\n");
    const RunResult r = testsupport::run_zerna(d, "z.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    step[k] = shift_of(d.slurp("zerna.out"), "111 ANH ", "I1");
    ASSERT_GT(step[k].second, 0.0) << d.slurp("zerna.out");
    if (k == 0) log = d.slurp("CONSTRAIN.log");
  }
  EXPECT_NE(log.find("refined: it follows"), std::string::npos) << log;
  const double delta = truth - start;
  EXPECT_NEAR(step[0].first, step[1].first, 0.01 * std::fabs(delta));
  EXPECT_NEAR(step[0].second, step[1].second, 0.01 * step[1].second);
  EXPECT_NEAR(start + step[0].first, truth, 0.1 * std::fabs(delta));
}

// A carboxylate-like C1, O1, O2 with quadrupolar oxygens, in P1 or P-1;
// %P20% is the P20 of both oxygens.
std::string carboxylate(const std::string& symm, const std::string& p20) {
  std::string t = "CELL 6.0 6.5 7.0 90.0 95.0 90.0 0.71073\n" + symm +
                  "SCALE 1 1.0\nFMULT 1.0\nKAPPA 2\n 1.0 1.0\n 1.0 1.0\nATOMS 3\n"
                  "ATOM 1 C1 MOL 1 0.300000 0.300000 0.300000 1.0 1 C\nZX O1 O2 MON K1\n"
                  "UANI 0.012 0.014 0.013 0.001 0.002 0.000\n4.0 0.0\n"
                  "ATOM 2 O1 MOL 1 0.508300 0.300000 0.300000 1.0 1 O\nZX C1 O2 QUA K2\n"
                  "UANI 0.016 0.019 0.017 0.002 0.003 -0.001\n6.0 0.0 0.03 0.0 0.0 %P20% 0.0 0.0 0.04 0.0\n"
                  "ATOM 3 O2 MOL 1 0.195800 0.466500 0.300000 1.0 1 O\nZX C1 O1 QUA K2\n"
                  "UANI 0.018 0.015 0.016 -0.002 0.001 0.002\n6.0 0.0 0.03 0.0 0.0 %P20% 0.0 0.0 0.04 0.0\n"
                  "STOP\n";
  for (size_t k = t.find("%P20%"); k != std::string::npos; k = t.find("%P20%")) t.replace(k, 5, p20);
  return t;
}

// The populations line of atom `name` in a parameter file ("" when absent).
std::string populations_of(const std::string& par, const std::string& name) {
  std::istringstream in(par);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  for (size_t k = 0; k + 3 < lines.size(); ++k) {
    std::istringstream w(lines[k]);
    std::string key, num, atom;
    if (w >> key >> num >> atom && key == "ATOM" && atom == name) return lines[k + 3];
  }
  return "";
}

// AVEPLM O1 O2 makes O2's multipoles ride on O1's, with O1's P20 the one
// refined population. The structure factor is linear in the class's P20:
// the step and the variance of a cycle cannot depend on the value the class
// holds. One Gauss-Newton cycle against noise-free data of the true model
// (P20 = 0.10 on both) from P20 = 0 and from P20 = 0.0002 takes the same
// step and variance (inverted normal matrix, WRIT MATR), lands on the truth,
// and O2 keeps O1's populations. Before, a rider's population below the
// size test of the loops formed no derivative: from 0 the step was that of
// O1 alone (0.092 for 0.100 in P1) with about twice the variance, and a
// refinement whose class came back to 0 swung between the two.
TEST(RidersThroughZerna, LinkedMultipoleAtZeroFoldsItsDerivative) {
  const std::string tables = "FILE TABL " + std::string(ZERNA_DATA_DIR) + "/zerna.tab\nFILE WAVE " +
                             std::string(ZERNA_DATA_DIR) + "/WAVEF\nFILE ANOM " + std::string(ZERNA_DATA_DIR) +
                             "/asf_Kissel.dat\n";
  const double truth = 0.10;
  const double starts[2] = {0.0, 0.0002};
  const char* start_text[2] = {"0.000000", "0.000200"};
  struct Case {
    const char* what;
    const char* symm;
  };
  const Case cases[] = {
      {"P1, the general loop", "SYMM 1 P\n X, Y, Z\n"},
      {"P-1, the centrosymmetric loop", "SYMM 1 P CENTRO\n X, Y, Z\n"},
  };
  // Only O1's P20 refined.
  auto atom_flags = [](const std::string& f, const char* name) { return f + std::string(60 - f.size(), ' ') + name; };
  const std::string flags = "SCALE\n0\n\nFMULT\n0\n\nUOVER\n000000\n\nSOLVT\n00\n\nEXTIN\n0000000\n\n\nKAPPA\n00 00 \n\n"
                            "ATOMS \n" + atom_flags("000 000000 00", "C1    MOL    1") + "\n" +
                            atom_flags("000 000000 00 000 10000", "O1    MOL    1") + "\n" +
                            atom_flags("000 000000 00 000 00000", "O2    MOL    1") + "\n\nSTOP \n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string data = noise_free_data("riders_avelinks", carboxylate(c.symm, "0.100000"), tables, 0.9f);
    ASSERT_GT(data.size(), 5000u);
    std::pair<double, double> step[2];
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE(start_text[k]);
      TempDir d;
      d.write("start.par", carboxylate(c.symm, start_text[k]));
      d.write("data.hkl", data);
      d.write("CONS.txt", "AVEPLM O1 1 O2 1\nSTOP\n");
      d.write("flags.txt", flags);
      d.write("z.inp", tables + "FILE PARA start.par\nHKLI I\nFILE DATA data.hkl\nSIGC -99\nFILE CONS CONS.txt\n"
                                "FILE SELE flags.txt\nREFI LS 1\nWRIT MATR\nWRIT PARA\nEXIT\n");
      const RunResult r = testsupport::run_zerna(d, "z.inp");
      ASSERT_EQ(r.status, 0) << r.console;
      const std::string lst = d.slurp("zerna.out");
      step[k] = shift_of(lst, "4P 3ZZ-1", "O1");
      ASSERT_GT(step[k].second, 0.0) << lst;
      EXPECT_NEAR(starts[k] + step[k].first, truth, 0.02 * truth);
      const size_t at = lst.rfind("SAVING Molecular parameters FILE : ");
      ASSERT_NE(at, std::string::npos) << lst;
      std::istringstream name(lst.substr(at + 35));
      std::string file;
      name >> file;
      const std::string par = d.slurp(file);
      const std::string p1 = populations_of(par, "O1");
      ASSERT_FALSE(p1.empty()) << par;
      EXPECT_EQ(populations_of(par, "O2"), p1) << par;
    }
    EXPECT_NEAR(step[0].first, step[1].first + starts[1], 0.01 * truth);
    EXPECT_NEAR(step[0].second, step[1].second, 0.01 * step[1].second);
  }
}

// PREP CONS EQUI / KAPP and PREP REST SYMP / EQUI / KAPP on L-alanine: the
// two carboxylate oxygens, the ammonium and the methyl hydrogens form
// classes; a second run writes only its tags and blank lines.
TEST(EquivalenceGenerators, AlanineClassesAndRerun) {
  TempDir d;
  d.write("ala.par", alanine());
  d.write("zerna.inp",
          "FILE PARA ala.par\nFILE CONS CONSTRAIN.txt\nFILE REST RESTRAIN.txt\nPREP CONS EQUI\nPREP CONS KAPP\n"
          "PREP REST SYMP\nPREP REST EQUI\nPREP REST KAPP\nEXIT\n");
  RunResult r = testsupport::run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string cons = d.slurp("CONSTRAIN.txt"), rest = d.slurp("RESTRAIN.txt");
  EXPECT_NE(cons.find("AVEPVM O1       1  O2       1"), std::string::npos) << cons;
  EXPECT_NE(cons.find("AVEPVM H1       1  H2       1  H3       1"), std::string::npos) << cons;
  EXPECT_NE(cons.find("AVEPVM H5       1  H6       1  H7       1"), std::string::npos) << cons;
  EXPECT_NE(cons.find("CONKAP O1       1  O2       1"), std::string::npos) << cons;
  EXPECT_NE(rest.find("SIMPVM O1       1  O2       1    0.01"), std::string::npos) << rest;
  EXPECT_NE(rest.find("SIMKAP H5       1  H6       1  H7       1    0.01"), std::string::npos) << rest;
  EXPECT_NE(rest.find("! PREP RES SYMP"), std::string::npos) << rest;
  EXPECT_EQ(rest.find("RSYMUL 1        H"), std::string::npos) << rest;

  r = testsupport::run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string cons2 = d.slurp("CONSTRAIN.txt"), rest2 = d.slurp("RESTRAIN.txt");
  EXPECT_EQ(cons2.substr(cons2.size() - cons.size()), cons);
  EXPECT_EQ(rest2.substr(rest2.size() - rest.size()), rest);
  const std::string added = cons2.substr(0, cons2.size() - cons.size()) + rest2.substr(0, rest2.size() - rest.size());
  for (const char* k : {"AVEPVM", "AVEPLM", "AVEVAL", "CONKAP", "SIMPVM", "SIMKAP", "\nRSYMUL"})
    EXPECT_EQ(added.find(k), std::string::npos) << k << "\n" << added;
  const std::string lst = d.slurp("zerna.out");
  EXPECT_NE(lst.find("EQUIVALENCES constraints are already present in file"), std::string::npos);
  EXPECT_NE(lst.find("KAPPA constraints are already present in file"), std::string::npos);
  EXPECT_NE(lst.find("EQUIVALENCES restraints are already present in file"), std::string::npos);
}

// Two ethanol molecules in a 20 A P1 cell, the methyl group of the first
// disordered over two staggered sets (names ending in a, occupancy 0.6,
// and b, 0.4), either its hydrogens alone or the carbon with them (C2a on
// C2's site, C2b 0.03 A away). The ordered CH2 beside it is a CH2-CH3 in
// either part, as in the ordered molecule: PREP CONS EQUI and PREP REST
// EQUI put C1, C2 and the methyl hydrogens of both molecules in one class
// each (C1 went to a class of its own, AVEPLM, C2 to none, and the six
// hydrogens of two parts formed a class of their own).
TEST(EquivalenceGenerators, AtomsBesideADisorderedMethylJoinTheirOrderedTwins) {
  struct Atom {
    const char *name, *el;
    double x, y, z;
  };
  const std::vector<Atom> ethanol = {
      {"C1", "C", 0.250000, 0.250000, 0.250000},  {"C2", "C", 0.250000, 0.250000, 0.326000},
      {"O1", "O", 0.250000, 0.182589, 0.226168},  {"H1", "H", 0.205501, 0.275692, 0.231834},
      {"H2", "H", 0.294499, 0.275692, 0.231834},  {"H9", "H", 0.250000, 0.152420, 0.263503},
      {"H3a", "H", 0.205501, 0.275692, 0.344166}, {"H4a", "H", 0.250000, 0.198617, 0.344166},
      {"H5a", "H", 0.294499, 0.275692, 0.344166}, {"H6b", "H", 0.250000, 0.301383, 0.344166},
      {"H7b", "H", 0.205501, 0.224308, 0.344166}, {"H8b", "H", 0.294499, 0.224308, 0.344166},
      {"C11", "C", 0.750000, 0.250000, 0.250000}, {"C12", "C", 0.750000, 0.250000, 0.326000},
      {"O11", "O", 0.750000, 0.182589, 0.226168}, {"H11", "H", 0.705501, 0.275692, 0.231834},
      {"H12", "H", 0.794499, 0.275692, 0.231834}, {"H19", "H", 0.750000, 0.152420, 0.263503},
      {"H13", "H", 0.705501, 0.275692, 0.344166}, {"H14", "H", 0.750000, 0.198617, 0.344166},
      {"H15", "H", 0.794499, 0.275692, 0.344166},
  };
  for (const bool split_carbon : {false, true}) {
    SCOPED_TRACE(split_carbon ? "methyl carbon disordered" : "methyl hydrogens disordered");
    std::vector<Atom> atoms = ethanol;
    if (split_carbon) {
      atoms[1].name = "C2a";
      atoms.insert(atoms.begin() + 9, Atom{"C2b", "C", 0.252000, 0.251000, 0.325500});
    }
    std::string par = "CELL 20.0 20.0 20.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X, Y, Z\nSCALE 1 1.0\nFMULT 1.0\n"
                      "KAPPA 1\n 1.0 1.0\nATOMS " + std::to_string(atoms.size()) + "\n";
    char line[200];
    for (size_t k = 0; k < atoms.size(); ++k) {
      const Atom& a = atoms[k];
      const char end = a.name[std::strlen(a.name) - 1];
      std::snprintf(line, sizeof line, "ATOM %zu %s MOL 1 %.6f %.6f %.6f %s 1 %s\nZX %s MON K1\nUISO 0.02\n%s 0.0\n",
                    k + 1, a.name, a.x, a.y, a.z, end == 'a' ? "0.6" : end == 'b' ? "0.4" : "1.0", a.el,
                    std::string(a.name) == "C1" ? "C2 O1" : "C1 O1", a.el[0] == 'H' ? "1.0" : a.el[0] == 'C' ? "4.0" : "6.0");
      par += line;
    }
    TempDir d;
    d.write("eth.par", par + "STOP\n");
    d.write("zerna.inp", "FILE PARA eth.par\nFILE CONS CONSTRAIN.txt\nPREP CONS EQUI\nFILE REST RESTRAIN.txt\n"
                         "PREP REST EQUI\nEXIT\n");
    const RunResult r = testsupport::run_zerna(d, "zerna.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    for (const auto& [file, key] : {std::pair{"CONSTRAIN.txt", "AVEPVM"}, std::pair{"RESTRAIN.txt", "SIMPVM"}}) {
      SCOPED_TRACE(file);
      // The reference of each member of a line of the kind.
      const std::string text = d.slurp(file);
      std::map<std::string, std::string> ref_of;
      std::istringstream in(text);
      for (std::string l; std::getline(in, l);) {
        std::istringstream w(l);
        std::string k, ref, res, member;
        if (!(w >> k >> ref >> res) || k != key) continue;
        while (w >> member >> res) ref_of[member] = ref;
      }
      const std::string methyl_c = split_carbon ? "C2a" : "C2";
      const std::map<std::string, std::string> want = {
          {"C11", "C1"}, {"C12", methyl_c}, {"O11", "O1"}, {"H11", "H1"}, {"H12", "H1"},
          {"H19", "H9"}, {"H13", "H3a"},    {"H14", "H3a"}, {"H15", "H3a"}, {"H6b", "H3a"}};
      for (const auto& [member, ref] : want) EXPECT_EQ(ref_of[member], ref) << member << "\n" << text;
      if (split_carbon) {
        EXPECT_EQ(ref_of["C2b"], "C2a") << text;
      }
    }
  }
}

// Three methylammonium ions in a 20 A P1 cell, the NH3 group of each turned
// unevenly about C-N (hydrogens 105 and 125 degrees apart): B is A with one
// hydrogen 4 degrees further round, C the mirror image of A. Each ammonium
// hydrogen sees its two neighbours on different sides, so its surroundings
// in its own frame match a mirror image of the first one's. PREP CONS KAPP
// then PREP CONS EQUI: no hydrogen frame is turned, and the nine ammonium
// and the nine methyl hydrogens each stay in one class in both kinds (the
// first run turned some ammonium frames to -ZX, and the second one left
// those out of the ammonium class).
TEST(EquivalenceGenerators, HydrogenFramesStayAndTheirClassesHoldEveryCopy) {
  struct Ion {
    std::string tag;
    double ox, oy, oz;
    double phi[3];  // NH3 hydrogens about C-N, degrees
    bool mirror;    // y -> -y about the ion
  };
  const Ion ions[] = {{"A", 5.0, 5.0, 5.0, {0.0, 105.0, 230.0}, false},
                      {"B", 13.0, 5.0, 5.0, {0.0, 105.0, 234.0}, false},
                      {"C", 5.0, 13.0, 13.0, {0.0, 105.0, 230.0}, true}};
  const double kDeg = std::acos(-1.0) / 180.0, kSin = std::sqrt(8.0) / 3.0;
  struct Atom {
    std::string name, el, axes;
    double x, y, z;
  };
  std::vector<Atom> atoms;
  for (const Ion& m : ions) {
    const double sy = m.mirror ? -1.0 : 1.0;
    auto at = [&](const std::string& n, const char* el, const std::string& axes, double x, double y, double z) {
      atoms.push_back({n + m.tag, el, axes, m.ox + x, m.oy + sy * y, m.oz + z});
    };
    const std::string n = "N1" + m.tag, c = "C1" + m.tag;
    at("N1", "N", c + " H1" + m.tag, 0, 0, 0);
    for (int k = 0; k < 3; ++k)
      at("H" + std::to_string(k + 1), "H", n + " " + c, 1.03 * kSin * std::cos(m.phi[k] * kDeg),
         1.03 * kSin * std::sin(m.phi[k] * kDeg), 1.03 / 3.0);
    at("C1", "C", n + " H4" + m.tag, 0, 0, -1.49);
    for (int k = 0; k < 3; ++k)
      at("H" + std::to_string(k + 4), "H", c + " " + n, 1.09 * kSin * std::cos((60.0 + 120.0 * k) * kDeg),
         1.09 * kSin * std::sin((60.0 + 120.0 * k) * kDeg), -1.49 - 1.09 / 3.0);
  }
  std::string par = "CELL 20.0 20.0 20.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X, Y, Z\nSCALE 1 1.0\nFMULT 1.0\nKAPPA " +
                    std::to_string(atoms.size()) + "\n";
  for (size_t k = 0; k < atoms.size(); ++k) par += " 1.0 1.0\n";
  par += "ATOMS " + std::to_string(atoms.size()) + "\n";
  char line[240];
  for (size_t k = 0; k < atoms.size(); ++k) {
    const Atom& a = atoms[k];
    std::snprintf(line, sizeof line, "ATOM %zu %s MOL 1 %.6f %.6f %.6f 1.0 1 %s\n ZX %s DIP K%zu\nUISO 0.02\n%s 0. 0. 0. 0.\n",
                  k + 1, a.name.c_str(), a.x / 20.0, a.y / 20.0, a.z / 20.0, a.el.c_str(), a.axes.c_str(), k + 1,
                  a.el == "H" ? "1.0" : a.el == "C" ? "4.0" : "5.0");
    par += line;
  }
  TempDir d;
  d.write("mam.par", par + "STOP\n");
  d.write("zerna.inp", "FILE PARA mam.par\nFILE CONS CONSTRAIN.txt\nPREP CONS KAPP\nPREP CONS EQUI\n"
                       "WRIT PARA last.par\nEXIT\n");
  const RunResult r = testsupport::run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;

  // Every hydrogen keeps its frame.
  std::map<std::string, std::string> axes_of;
  std::istringstream written(d.slurp("last.par"));
  for (std::string l, axes; std::getline(written, l);) {
    std::istringstream w(l);
    std::string tag, num, name;
    if (w >> tag >> num >> name && tag == "ATOM" && std::getline(written, axes)) axes_of[name] = axes.substr(0, 3);
  }
  for (const Atom& a : atoms) {
    if (a.el != "H") continue;
    EXPECT_EQ(axes_of[a.name], " ZX") << a.name;
  }
  const std::string lst = d.slurp("zerna.out");
  for (size_t at = lst.find("turned to the mirror-image frame:"); at != std::string::npos;
       at = lst.find("turned to the mirror-image frame:", at + 1)) {
    const size_t b = lst.find('\n', at) + 1;
    std::istringstream names(lst.substr(b, lst.find('\n', b) - b));
    for (std::string nm; names >> nm;) EXPECT_NE(nm[0], 'H') << nm;
  }

  // Each hydrogen's reference in either kind of line.
  const std::string cons = d.slurp("CONSTRAIN.txt");
  for (const char* key : {"AVEPVM", "CONKAP"}) {
    SCOPED_TRACE(key);
    std::map<std::string, std::string> ref_of;
    std::istringstream in(cons);
    for (std::string l; std::getline(in, l);) {
      std::istringstream w(l);
      std::string k, ref, res, member;
      if (!(w >> k >> ref >> res) || k != key) continue;
      ref_of[ref] = ref;
      while (w >> member >> res) ref_of[member] = ref;
    }
    for (const Ion& m : ions)
      for (int k = 1; k <= 6; ++k) {
        const std::string h = "H" + std::to_string(k) + m.tag;
        EXPECT_EQ(ref_of[h], k <= 3 ? "H1A" : "H4A") << h << "\n" << cons;
      }
  }

  // The lines applied to that file: no hydrogen is told to have its frame
  // turned.
  d.write("apply.inp", "FILE PARA last.par\nFILE CONS CONSTRAIN.txt\nSELE PLM\nEXIT\n");
  const RunResult applied = testsupport::run_zerna(d, "apply.inp");
  ASSERT_EQ(applied.status, 0) << applied.console;
  const std::string told = d.slurp("zerna.out");
  for (const Atom& a : atoms) {
    if (a.el != "H") continue;
    EXPECT_EQ(told.find("MOL " + a.name + " tied to"), std::string::npos) << a.name << "\n" << told;
  }
}

}  // namespace
}  // namespace zerna
