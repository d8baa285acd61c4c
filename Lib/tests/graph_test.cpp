/*
 * Checks two things that work on atoms numbered from 1: breadth-first and depth-first walks over a
 * neighbour table, and a search that derives such a table from element names, cell metric and
 * fractional coordinates. The walk tests pass a table as a ConnView or as plain rows and compare
 * the listed atoms and depths with hand-traced lists or with shortest paths. The bond tests build
 * an Atoms set, mostly run it through search with a Cell, and inspect the BondClusters counts,
 * partners and log text. Two of them pass conn() of the result on to the walks, which joins the
 * two halves. Result vectors are indexed from 0, so atom i has its count at i - 1, while bonded(i,
 * k) counts both arguments from 1.
 */
#include "Lib/graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<int>>;
using Trav = void (*)(int, int, const zlib::ConnView&, std::vector<int>&, std::vector<int>&);

// A six-membered ring 1..6 with a chain 1-7-8 and an isolated atom 9.
const Rows kRingChain = {
    {2, 6, 7}, {1, 3}, {2, 4}, {3, 5}, {4, 6}, {5, 1}, {1, 8}, {7}, {},
};

// The same table as n x m integers, row by row, zeros after the neighbours.
std::vector<int> flat(const Rows& rows, int m) {
  // The width m must be at least the longest row's length. A longer row would write into the next
  // row's cells, or past the end for the last row.
  std::vector<int> t(rows.size() * static_cast<std::size_t>(m), 0);
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (std::size_t j = 0; j < rows[i].size(); ++j) t[i * m + j] = rows[i][j];
  return t;
}

// One walk with its expected result. The vectors order and depths run in parallel: depths[i] is
// the number of bonds walked to reach order[i].
struct TravCase {
  const char* what;
  Trav fn;
  int start, max_depth;
  std::vector<int> order, depths;
};

// Neighbours are taken in row order, so the lists are exact. In the cyclic cases an atom reached
// again by another way round the ring is listed again: bfs_cyclic meets atom 4 from 3 and from 5,
// both at depth 3, and dfs_cyclic lists 6 at depth 5 along the ring, then at depth 1 as a direct
// neighbour of 1.
TEST(GraphTraverse, RingWithChain) {
  const std::vector<TravCase> cases = {
      {"bfs_std full", zlib::bfs_std, 1, 10, {1, 2, 6, 7, 3, 5, 8, 4}, {0, 1, 1, 1, 2, 2, 2, 3}},
      {"bfs_std depth 1", zlib::bfs_std, 1, 1, {1, 2, 6, 7}, {0, 1, 1, 1}},
      {"bfs_std depth 0", zlib::bfs_std, 1, 0, {1}, {0}},
      {"bfs_std isolated atom", zlib::bfs_std, 9, 5, {9}, {0}},
      {"bfs_cyclic ring closure", zlib::bfs_cyclic, 1, 3, {1, 2, 6, 7, 3, 5, 8, 4, 4},
       {0, 1, 1, 1, 2, 2, 2, 3, 3}},
      {"bfs_cyclic depth 2", zlib::bfs_cyclic, 1, 2, {1, 2, 6, 7, 3, 5, 8}, {0, 1, 1, 1, 2, 2, 2}},
      {"dfs_std full", zlib::dfs_std, 1, 10, {1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2, 3, 4, 5, 1, 2}},
      {"dfs_std depth 2", zlib::dfs_std, 1, 2, {1, 2, 3, 6, 5, 7, 8}, {0, 1, 2, 1, 2, 1, 2}},
      {"dfs_cyclic ring closure", zlib::dfs_cyclic, 1, 10, {1, 2, 3, 4, 5, 6, 6, 7, 8},
       {0, 1, 2, 3, 4, 5, 1, 1, 2}},
      {"dfs_cyclic depth 1", zlib::dfs_cyclic, 1, 1, {1, 2, 6, 7}, {0, 1, 1, 1}},
      {"bfs_std from chain end", zlib::bfs_std, 8, 2, {8, 7, 1}, {0, 1, 2}},
  };
  // Three columns are just enough for row 1, which then has no closing zero.
  const std::vector<int> table = flat(kRingChain, 3);
  const zlib::ConnView view(table, 9, 3);
  for (const auto& c : cases) {
    // The vectors start with a stale 99, so a walk that appended to its output instead of
    // replacing it would fail.
    std::vector<int> order = {99}, depths = {99};
    c.fn(c.start, c.max_depth, view, order, depths);
    EXPECT_EQ(order, c.order) << c.what;
    EXPECT_EQ(depths, c.depths) << c.what;
  }
}

TEST(GraphTraverse, RowsFormAgreesWithTable) {
  // With four columns every row ends in at least one zero, so the padded table is compared with
  // rows that carry no padding at all.
  const std::vector<int> table = flat(kRingChain, 4);
  const zlib::ConnView view(table, 9, 4);
  using RowTrav = void (*)(int, int, const Rows&, std::vector<int>&, std::vector<int>&);
  // Each name stands for two overloads; the two pointer types of the pair select the table form
  // and the rows form.
  const std::vector<std::pair<Trav, RowTrav>> fns = {
      {zlib::bfs_std, zlib::bfs_std}, {zlib::bfs_cyclic, zlib::bfs_cyclic},
      {zlib::dfs_std, zlib::dfs_std}, {zlib::dfs_cyclic, zlib::dfs_cyclic}};
  for (const auto& [tf, rf] : fns)
    for (int start = 1; start <= 9; ++start)
      for (int depth = 0; depth <= 6; ++depth) {
        std::vector<int> o1, d1, o2, d2;
        tf(start, depth, view, o1, d1);
        rf(start, depth, kRingChain, o2, d2);
        EXPECT_EQ(o1, o2);
        EXPECT_EQ(d1, d2);
      }
}

TEST(GraphTraverse, UnusableInputGivesEmptyResults) {
  const std::vector<int> table = flat(kRingChain, 3);
  const zlib::ConnView view(table, 9, 3);
  const std::vector<Trav> all = {zlib::bfs_std, zlib::bfs_cyclic, zlib::dfs_std, zlib::dfs_cyclic};
  for (Trav fn : all) {
    std::vector<int> o = {1}, d = {1};
    // Valid starts are 1 to 9, so 0 and 10 lie just outside on either side. A negative depth gives
    // nothing, unlike depth 0, which still lists the start atom.
    fn(0, 3, view, o, d);
    EXPECT_TRUE(o.empty() && d.empty());
    fn(10, 3, view, o, d);
    EXPECT_TRUE(o.empty() && d.empty());
    fn(1, -1, view, o, d);
    EXPECT_TRUE(o.empty() && d.empty());
    fn(1, 3, zlib::ConnView(), o, d);
    EXPECT_TRUE(o.empty() && d.empty());
  }
  // A table too small for its stated size is refused.
  EXPECT_EQ(zlib::ConnView(table, 10, 3).n, 0);
  // The table has 27 entries, too few for the 30 that 10 rows of 3 need. A negative width ends the
  // same way, as a view with no atoms.
  EXPECT_EQ(zlib::ConnView(table, 9, -3).n, 0);
}

TEST(GraphTraverse, BadEntriesAreSkipped) {
  // Row 1 holds 2 non-zero entries, so its first two columns count: atom 3
  // and an empty column. Atom 12 does not exist.
  const Rows rows = {{3, 0, 2}, {1}, {1, 12}};
  std::vector<int> o, d;
  // Atom 2 stays out because its entry sits in the third column of row 1, past the two that count.
  // From atom 3 the walk finds 1, already listed, and 12, which is skipped.
  zlib::bfs_std(1, 5, rows, o, d);
  EXPECT_EQ(o, (std::vector<int>{1, 3}));
  // Row 1 points back to 3, yet the start is not listed a second time, even by the cyclic walk.
  zlib::dfs_cyclic(3, 5, rows, o, d);
  EXPECT_EQ(o, (std::vector<int>{3, 1}));
}

// On random graphs bfs_std lists exactly the atoms within max_depth bonds,
// each once, with its shortest bond distance (Floyd-Warshall as reference);
// dfs_std lists the same set, each once.
TEST(GraphTraverse, RandomGraphsAgainstShortestPaths) {
  // The fixed seed makes runs repeatable with one standard library, but distributions may map the
  // same random numbers differently in another. The checks below therefore rely on properties that
  // hold for whichever graph comes out.
  std::mt19937 gen(2024);
  for (int trial = 0; trial < 40; ++trial) {
    // Sizes run from 3 to 19 atoms. With about as many edge attempts as atoms, a graph may fall
    // into several pieces, so unreachable atoms can be covered too.
    const int n = 3 + trial % 17;
    std::uniform_int_distribution<int> atom(1, n);
    Rows rows(static_cast<std::size_t>(n));
    for (int e = 0; e < n + trial % 5; ++e) {
      const int a = atom(gen), b = atom(gen);
      if (a == b) continue;
      auto& ra = rows[a - 1];
      // Looking in one row is enough, because an edge is entered in both rows together. A repeated
      // edge would put a duplicate neighbour in the table.
      if (std::find(ra.begin(), ra.end(), b) != ra.end()) continue;
      ra.push_back(b);
      rows[b - 1].push_back(a);
    }
    // Large enough to exceed any real path, yet small enough that the sum of two such values,
    // 2^21, still fits an int. INT_MAX would overflow in the relaxation below.
    const int inf = 1 << 20;
    std::vector<std::vector<int>> dist(n + 1, std::vector<int>(n + 1, inf));
    for (int i = 1; i <= n; ++i) {
      dist[i][i] = 0;
      for (int j : rows[i - 1]) dist[i][j] = 1;
    }
    // The intermediate atom k must be the outermost loop: after each pass, dist holds the shortest
    // paths whose inner atoms are at most k.
    for (int k = 1; k <= n; ++k)
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
          dist[i][j] = std::min(dist[i][j], dist[i][k] + dist[k][j]);
    const int start = atom(gen);
    for (int max_depth = 0; max_depth <= 4; ++max_depth) {
      std::vector<int> o, d, od, dd;
      zlib::bfs_std(start, max_depth, rows, o, d);
      zlib::dfs_std(start, max_depth, rows, od, dd);
      std::vector<int> expected;
      for (int j = 1; j <= n; ++j)
        if (dist[start][j] <= max_depth) expected.push_back(j);
      std::vector<int> got = o;
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, expected);
      // Checked on the unsorted output, since d[k] belongs to o[k]; only the copy got was sorted.
      for (std::size_t k = 0; k < o.size(); ++k) EXPECT_EQ(d[k], dist[start][o[k]]);
      EXPECT_TRUE(std::is_sorted(d.begin(), d.end()));
      std::vector<int> got_dfs = od;
      std::sort(got_dfs.begin(), got_dfs.end());
      // A depth-first walk may reach an atom first along a longer path and
      // then cut it; what it lists lies within max_depth and is unique.
      EXPECT_TRUE(std::adjacent_find(got_dfs.begin(), got_dfs.end()) == got_dfs.end());
      for (int v : got_dfs) EXPECT_LE(dist[start][v], max_depth);
      // A path without repeated atoms has at most n - 1 bonds, so a limit of n cuts nothing and
      // the depth-first set must be complete. Within this loop that applies only to graphs of 3 or
      // 4 atoms; the walk after the loop, with depth n, covers all sizes.
      if (max_depth >= n) {
        EXPECT_EQ(got_dfs, expected);
      }
    }
    std::vector<int> o, d;
    zlib::dfs_std(start, n, rows, o, d);
    std::vector<int> reach;
    for (int j = 1; j <= n; ++j)
      if (dist[start][j] < inf) reach.push_back(j);
    std::sort(o.begin(), o.end());
    EXPECT_EQ(o, reach);
  }
}

// ---- bond search -------------------------------------------------------------

struct Cell {
  double a, b, c, alpha, beta, gamma;  // Å, degrees
  // Columns: the cell vectors in an orthonormal frame.
  std::array<std::array<double, 3>, 3> M{};
  // Metric of the cell: G[i][j] is the dot product of cell vectors i and j, so a fractional
  // difference f has the squared length f·G·f. This is what the bond search receives.
  zlib::Metric3 G{};
  // The angles must form a real cell. With gamma at 0 or 180 degrees sg vanishes and the division
  // fails, and an impossible set of angles makes the square root's argument negative.
  Cell(double a_, double b_, double c_, double al, double be, double ga)
      : a(a_), b(b_), c(c_), alpha(al), beta(be), gamma(ga) {
    const double d = M_PI / 180.0;
    const double ca = std::cos(al * d), cb = std::cos(be * d), cg = std::cos(ga * d),
                 sg = std::sin(ga * d);
    // The first vector lies along x and the second in the xy plane; the third gets the components
    // that give it the right angles to both, and the rest of its length along z.
    const double v[3][3] = {{a, 0, 0},
                            {b * cg, b * sg, 0},
                            {c * cb, c * (ca - cb * cg) / sg,
                             c * std::sqrt(1 - cb * cb - std::pow((ca - cb * cg) / sg, 2))}};
    // Each row of v holds one cell vector; storing them as columns of M lets cart multiply M by
    // the fractional coordinates.
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) M[k][i] = v[i][k];
    // Not computed from M, so a slip in one of the two does not carry over to the other when the
    // brute-force test compares distances from M with bonds found through G.
    const double len[3] = {a, b, c}, cosang[3] = {ca, cb, cg};  // G from lengths and angles
    for (int i = 0; i < 3; ++i) G[i][i] = len[i] * len[i];
    G[0][1] = G[1][0] = a * b * cosang[2];
    G[0][2] = G[2][0] = a * c * cosang[1];
    G[1][2] = G[2][1] = b * c * cosang[0];
  }
  std::array<double, 3> cart(double fx, double fy, double fz) const {
    std::array<double, 3> r{};
    for (int k = 0; k < 3; ++k) r[k] = M[k][0] * fx + M[k][1] * fy + M[k][2] * fz;
    return r;
  }
};

// Parallel arrays, kept at equal length by add. The atom added first is number 1 in the search
// results. Coordinates are fractional and rounded to float here.
struct Atoms {
  std::vector<std::string> types;
  std::vector<float> x, y, z;
  void add(const std::string& t, double fx, double fy, double fz) {
    types.push_back(t);
    x.push_back(static_cast<float>(fx));
    y.push_back(static_cast<float>(fy));
    z.push_back(static_cast<float>(fz));
  }
  int n() const { return static_cast<int>(types.size()); }
};

// With edges of 10 Å and right angles, a fractional step of 0.1 is 1 Å, which is why the tests
// divide distances by 10.
const Cell kCubic(10, 10, 10, 90, 90, 90);

// Runs the search with its default limit of eight bonds per atom and no pair counter. Tests that
// need either call bonds_cluster directly.
zlib::BondClusters search(const Cell& cell, const Atoms& at, std::string* log = nullptr) {
  zlib::BondClusters out;
  std::ostringstream unit;
  zlib::bonds_cluster(at.n(), static_cast<float>(cell.a), static_cast<float>(cell.b),
                      static_cast<float>(cell.c), cell.G, at.types, at.x, at.y, at.z, out, unit);
  if (log) *log = unit.str();
  return out;
}

// The box counts of the "#NX NY NZ=" line.
std::array<int, 3> box_counts(const std::string& log) {
  std::array<int, 3> nb = {0, 0, 0};
  // Without the line the zeros are returned, so the caller's comparison fails instead of substr
  // throwing on an invalid position.
  const std::size_t p = log.find("#NX NY NZ=");
  if (p == std::string::npos) return nb;
  // The marker is 10 characters long, so reading starts right after the equals sign.
  std::istringstream is(log.substr(p + 10));
  is >> nb[0] >> nb[1] >> nb[2];
  return nb;
}

// Takes and returns atom numbers counted from 1. Partners come in the order the search stored
// them, so callers sort before comparing longer lists.
std::vector<int> bonded_to(const zlib::BondClusters& bc, int atom) {
  std::vector<int> v;
  for (int k = 1; k <= bc.nbonds[atom - 1]; ++k) v.push_back(bc.bonded(atom, k));
  return v;
}

TEST(BondsCluster, PairCases) {
  struct C {
    const char* what;
    const char* t1;
    const char* t2;
    double dist;  // Å along x
    bool bonded;
  };
  // Numbers in brackets with a sign are the distance minus the sum of the radii. With the carbon
  // radius 0.76 used further down, the sum is 1.52 and the upper limit 0.3 more, 1.82: 1.54 and
  // 1.80 bond, 2.1 does not. H-H at 0.5 has a squared distance of 0.25, below the floor of 0.4.
  const std::vector<C> cases = {
      {"C-C 1.54", "C", "C", 1.54, true},     {"C-C 2.1", "C", "C", 2.1, false},
      {"C-C 1.80", "C2", "C3", 1.80, true},   {"H-H 0.5 (below 0.4 A2)", "H", "H", 0.5, false},
      {"O-H 0.97", "O", "H", 0.97, true},     {"unknown element", "Xx", "C", 1.5, false},
      {"C- charged O", "C", "O-", 1.3, true}, {"lone pair", "Lp", "C", 1.0, false},
      {"digit 1 is not stripped", "C1", "C", 1.5, false},
      // The window reaches 0.75 below the sum for a d-block metal with C, N, O, S.
      {"V=O 1.60 (-0.59)", "V", "O", 1.60, true}, {"Mn-O 1.61 (-0.55)", "Mn", "O-", 1.61, true},
      {"Mo-N 1.64 (-0.61)", "Mo", "N", 1.64, true}, {"V-O 1.40 (-0.79)", "V", "O", 1.40, false},
      {"P-O 1.13 (-0.60)", "P", "O", 1.13, false},  {"Cr-Cl 1.81 (-0.60)", "Cr", "Cl", 1.81, false},
  };
  for (const auto& c : cases) {
    Atoms at;
    at.add(c.t1, 0.3, 0.4, 0.5);
    at.add(c.t2, 0.3 + c.dist / 10.0, 0.4, 0.5);
    const auto bc = search(kCubic, at);
    EXPECT_EQ(bc.nbonds[0], c.bonded ? 1 : 0) << c.what;
    EXPECT_EQ(bc.nbonds[1], c.bonded ? 1 : 0) << c.what;
    if (c.bonded) {
      // A bond must be entered from both ends.
      EXPECT_EQ(bc.bonded(1, 1), 2);
      EXPECT_EQ(bc.bonded(2, 1), 1);
    }
  }
}

TEST(BondsCluster, SingleAtomAndMessages) {
  Atoms at;
  at.add("C", 0.1, 0.2, 0.3);
  std::string log;
  const auto bc = search(kCubic, at, &log);
  EXPECT_EQ(bc.nbonds, std::vector<int>{0});
  // Only fragments are matched, so the text around them may vary. The third one contains the
  // marker that box_counts looks for.
  EXPECT_NE(log.find("starting subroutine bond_cluster"), std::string::npos);
  EXPECT_NE(log.find("cluster analysis of bonds connectivity"), std::string::npos);
  EXPECT_NE(log.find("molecules is cut in pieces. #NX NY NZ="), std::string::npos);
  EXPECT_NE(log.find("done subroutine bond_cluster"), std::string::npos);
}

TEST(BondsCluster, PlanarStructureKeepsTwoBoxes) {
  Atoms at;
  // x runs from 0.05 to 0.80, y alternates between 0.1 and 0.2, and z is constant, which gives
  // extents of 7.5, 1.0 and 0 Å.
  for (int i = 0; i < 6; ++i) at.add("C", 0.05 + 0.15 * i, 0.1 + 0.1 * (i % 2), 0.5);
  std::string log;
  search(kCubic, at, &log);
  // 7.5 Å / 1.4 gives 5 along x; 1.0 Å along y and nothing along z give
  // the least number, two.
  EXPECT_EQ(box_counts(log), (std::array<int, 3>{5, 2, 2}));
}

TEST(BondsCluster, MethaneCounts) {
  Atoms at;
  // The component along each axis of a 1.09 Å bond that points to a cube corner, as a fraction of
  // the 10 Å edge. Four alternate corners make the tetrahedron.
  const double r = 1.09 / std::sqrt(3.0) / 10.0;
  at.add("C", 0.5, 0.5, 0.5);
  at.add("H", 0.5 + r, 0.5 + r, 0.5 + r);
  at.add("H", 0.5 - r, 0.5 - r, 0.5 + r);
  at.add("H", 0.5 + r, 0.5 - r, 0.5 - r);
  at.add("H", 0.5 - r, 0.5 + r, 0.5 - r);
  at.add("N", 0.5, 0.5, 0.5 + 0.147 * 2);  // far from C: 2.94 Å
  const auto bc = search(kCubic, at);
  EXPECT_EQ(bc.nbonds[0], 4);
  EXPECT_EQ(bc.nbonds_h[0], 4);
  EXPECT_EQ(bc.nbonds_c[0], 0);
  // Index 0 is the carbon and 1 to 4 are the hydrogens, each bonded to the carbon alone; index 5
  // is the nitrogen.
  for (int h = 1; h <= 4; ++h) {
    EXPECT_EQ(bc.nbonds[h], 1);
    EXPECT_EQ(bc.nbonds_c[h], 1);
  }
  EXPECT_EQ(bc.nbonds[5], 0);
}

// Boxes of about 1.5 Å: a C-Cl bond of 1.77 Å along x joins atoms two boxes
// apart, and must still be found.
TEST(BondsCluster, BondSpanningTwoBoxes) {
  Atoms at;
  at.add("Q", 0.0, 0.5, 0.5);  // dummy centres set the extent: 4.5 Å, 3 boxes of 1.6 Å
  at.add("Q", 0.45, 0.5, 0.5);
  at.add("C", 0.155, 0.5, 0.5);           // first box
  at.add("Cl", 0.155 + 0.177, 0.5, 0.5);  // third box
  std::string log;
  const auto bc = search(kCubic, at, &log);
  EXPECT_EQ(box_counts(log), (std::array<int, 3>{3, 2, 2}));
  EXPECT_EQ(bonded_to(bc, 3), std::vector<int>{4});
  EXPECT_EQ(bonded_to(bc, 4), std::vector<int>{3});
  // The dummy centres match no element, so they stay without bonds although the first is only 1.55
  // Å from the carbon.
  EXPECT_EQ(bc.nbonds[0] + bc.nbonds[1], 0);
}

TEST(BondsCluster, NinthBondLeftOutForBoth) {
  Atoms at;
  // Dividing by the square root of 3 gives the three diagonal directions the same length as the
  // six along the axes, so all nine hydrogens lie 1.73 Å from the iron.
  const double r = 1.73 / 10.0, d = r / std::sqrt(3.0);
  at.add("Fe", 0.5, 0.5, 0.5);
  const double dirs[9][3] = {{r, 0, 0}, {-r, 0, 0}, {0, r, 0}, {0, -r, 0}, {0, 0, r},
                             {0, 0, -r}, {d, d, d}, {-d, -d, d}, {d, -d, -d}};
  for (const auto& v : dirs) at.add("H", 0.5 + v[0], 0.5 + v[1], 0.5 + v[2]);
  std::string log;
  const auto bc = search(kCubic, at, &log);
  EXPECT_EQ(bc.nbonds[0], 8);
  // The sum shows that the dropped bond is missing on the hydrogen's side too; a one-sided entry
  // would make it 9. Which hydrogen loses its bond is left open.
  int hydrogens_bonded = 0;
  for (int h = 2; h <= 10; ++h) hydrogens_bonded += bc.nbonds[h - 1];
  EXPECT_EQ(hydrogens_bonded, 8);
  EXPECT_EQ(bc.nbonds_h[0], 8);
  EXPECT_NE(log.find("more than 8 bonds"), std::string::npos);
}

// Asked for every bond, the search keeps a metal's 16 carbons between two
// eight-membered rings (Zr-C 2.57 A) and the carbons' own bonds, the table
// as wide as its longest row; nothing is reported left out.
TEST(BondsCluster, AllBondsKeptWhenAsked) {
  Atoms at;
  at.add("Zr", 0.5, 0.5, 0.5);
  for (int side : {1, -1})
    for (int k = 0; k < 8; ++k) {
      // Steps of 45 degrees on a radius of 1.83 Å put neighbouring carbons 1.40 Å apart, while the
      // next ones, at 2.59 Å, are out of reach.
      const double a = 2 * M_PI * k / 8;
      at.add("C", 0.5 + 0.183 * std::cos(a), 0.5 + 0.183 * std::sin(a), 0.5 + side * 0.18);
    }
  zlib::BondClusters bc;
  std::ostringstream unit;
  zlib::bonds_cluster(at.n(), 10, 10, 10, kCubic.G, at.types, at.x, at.y, at.z, bc, unit, zlib::kAllBonds);
  EXPECT_EQ(bc.width, 16);
  EXPECT_EQ(bc.nbonds[0], 16);
  EXPECT_EQ(bc.nbonds_c[0], 16);
  // Sixteen distinct values between 2 and 17 can only be all the carbons. An empty column would
  // add a 0 and a duplicate would shrink the set.
  std::set<int> partners;
  for (int k = 1; k <= bc.width; ++k) partners.insert(bc.bonded(1, k));
  EXPECT_EQ(partners.size(), 16u);
  EXPECT_EQ(*partners.begin(), 2);
  EXPECT_EQ(*partners.rbegin(), 17);
  for (int c = 2; c <= 17; ++c) {
    EXPECT_EQ(bc.nbonds[static_cast<size_t>(c - 1)], 3) << c;  // two ring neighbours and the metal
    // The table is 16 wide for the metal's sake, so a carbon's row has unused columns, which read
    // as 0.
    EXPECT_EQ(bc.bonded(c, 4), 0) << c;
  }
  // Must come before the second search, which writes its message to the same stream.
  EXPECT_EQ(unit.str().find("more than"), std::string::npos) << unit.str();
  std::vector<int> o, d;
  zlib::bfs_std(1, 1, bc.conn(), o, d);
  EXPECT_EQ(o.size(), 17u) << "the traversal reaches every partner";
  // The default limit still leaves the ninth and later bonds out.
  zlib::bonds_cluster(at.n(), 10, 10, 10, kCubic.G, at.types, at.x, at.y, at.z, bc, unit);
  // The same result object is used again, so the earlier width of 16 must be replaced, not kept.
  EXPECT_EQ(bc.width, 8);
  EXPECT_EQ(bc.nbonds[0], 8);
  EXPECT_NE(unit.str().find("more than 8 bonds"), std::string::npos);
}

TEST(BondsCluster, UnusableInputGivesNoBonds) {
  Atoms at;
  at.add("C", 0.3, 0.4, 0.5);
  // 0.154 of the 10 Å edge puts this carbon 1.54 Å from the first, a normal bond, so the zeros
  // expected below come from the bad input and not from the geometry.
  at.add("C", 0.454, 0.4, 0.5);
  at.add("C", std::nan(""), 0.4, 0.5);
  zlib::BondClusters out;
  std::ostringstream unit;
  zlib::Metric3 flat_g = kCubic.G;
  flat_g[2][2] = 0.0;  // not positive definite
  zlib::bonds_cluster(3, 10, 10, 10, flat_g, at.types, at.x, at.y, at.z, out, unit);
  EXPECT_EQ(out.nbonds, (std::vector<int>{0, 0, 0}));
  // Five atoms are announced but the arrays hold three. The counts are still sized to the
  // announced number, all zero.
  zlib::bonds_cluster(5, 10, 10, 10, kCubic.G, at.types, at.x, at.y, at.z, out, unit);
  EXPECT_EQ(out.nbonds, (std::vector<int>{0, 0, 0, 0, 0}));
  // The NaN atom takes no part; the two others still bond.
  zlib::bonds_cluster(3, 10, 10, 10, kCubic.G, at.types, at.x, at.y, at.z, out, unit);
  EXPECT_EQ(out.nbonds, (std::vector<int>{1, 1, 0}));
}

// The counter belongs to the caller, and the search adds to it without resetting it: the single
// pair of atoms brings it to 1, then to 2.
TEST(BondsCluster, PairCounterLivesAcrossCalls) {
  Atoms at;
  at.add("C", 0.3, 0.4, 0.5);
  at.add("C", 0.454, 0.4, 0.5);
  zlib::BondClusters out;
  std::ostringstream unit;
  std::int64_t pairs = 0;
  zlib::bonds_cluster(2, 10, 10, 10, kCubic.G, at.types, at.x, at.y, at.z, out, unit, pairs);
  EXPECT_EQ(pairs, 1);
  zlib::bonds_cluster(2, 10, 10, 10, kCubic.G, at.types, at.x, at.y, at.z, out, unit, pairs);
  EXPECT_EQ(pairs, 2);
}

// Random chains in an oblique cell: the bonds found are exactly those of a
// brute-force search over all pairs with Cartesian distances.
TEST(BondsCluster, ObliqueCellAgainstBruteForce) {
  const Cell cell(7.3, 9.1, 11.7, 77, 101, 117);
  const char* elements[] = {"C", "N", "O", "H", "S", "Cl"};
  // Same order as elements; kind stores the common index of both.
  const double radius[] = {0.76, 0.71, 0.66, 0.31, 1.05, 1.02};
  // Inverse of M for the random walk in Cartesian space.
  const auto& M = cell.M;
  const double det = M[0][0] * (M[1][1] * M[2][2] - M[1][2] * M[2][1]) -
                     M[0][1] * (M[1][0] * M[2][2] - M[1][2] * M[2][0]) +
                     M[0][2] * (M[1][0] * M[2][1] - M[1][1] * M[2][0]);
  // Turns a Cartesian position into fractional coordinates, the reverse of cart. For coordinate i,
  // column i of M is replaced by r and the determinant divided by det.
  auto frac = [&](const std::array<double, 3>& r) {
    std::array<double, 3> f{};
    for (int i = 0; i < 3; ++i) {
      double m[3][3];
      for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q) m[p][q] = (q == i) ? r[p] : M[p][q];
      f[i] = (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
              m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
              m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0])) / det;  // Cramer
    }
    return f;
  };
  std::mt19937 gen(31337);
  // The longest steps exceed what many pairs can bridge (C-C ends at 1.82 Å), so the chains also
  // contain gaps.
  std::uniform_real_distribution<double> u(-1.0, 1.0), step(1.0, 2.6);
  std::uniform_int_distribution<int> el(0, 5);
  int total_bonds = 0;
  for (int trial = 0; trial < 20; ++trial) {
    Atoms at;
    std::vector<int> kind;
    std::array<double, 3> pos = {2.0, 3.0, 4.0};
    for (int i = 0; i < 80; ++i) {
      const int e = el(gen);
      kind.push_back(e);
      const auto f = frac(pos);
      at.add(elements[e], f[0], f[1], f[2]);
      std::array<double, 3> dir = {u(gen), u(gen), u(gen)};
      // The small addend keeps the division below defined even if all three components are zero.
      const double len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]) + 1e-9;
      const double s = step(gen);
      for (int k = 0; k < 3; ++k) pos[k] += dir[k] / len * s;
    }
    const int n = at.n();
    std::vector<std::vector<int>> truth(n);
    bool crowded = false;
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) {
        // Positions are read back from the stored floats, so the reference sees the same rounding
        // as the search. No periodic images are considered, so neither may the search bond across
        // cell edges.
        const auto ri = cell.cart(at.x[i], at.y[i], at.z[i]);
        const auto rj = cell.cart(at.x[j], at.y[j], at.z[j]);
        double d2 = 0;
        for (int k = 0; k < 3; ++k) d2 += (ri[k] - rj[k]) * (ri[k] - rj[k]);
        // Limits on the squared distance, about 0.63 and 2.65 Å. The lower one matters for
        // hydrogen: H-H would otherwise pass the radius test from 0.12 Å up.
        if (d2 < 0.4 || d2 > 7.0) continue;
        const double ex = std::sqrt(d2) - radius[kind[i]] - radius[kind[j]];
        if (ex < -0.5 || ex > 0.3) continue;
        truth[i].push_back(j + 1);
        truth[j].push_back(i + 1);
      }
    // Above eight bonds the default limit drops some, and the reference cannot tell which, so such
    // a trial is left out.
    for (const auto& t : truth) crowded |= t.size() > 8;
    if (crowded) continue;
    const auto bc = search(cell, at);
    // One atom far away leaves the boxes too many to list by their start:
    // the search takes the other way to a box's atoms, with the same bonds.
    Atoms far = at;
    // Added last, so atoms 1 to n keep their numbers and the two results can be compared atom by
    // atom.
    far.add("C", 400.0, -300.0, 500.0);
    const auto bf = search(cell, far);
    EXPECT_EQ(bf.nbonds[static_cast<std::size_t>(n)], 0);
    for (int i = 1; i <= n; ++i) {
      auto got = bonded_to(bf, i), want = bonded_to(bc, i);
      std::sort(got.begin(), got.end());
      std::sort(want.begin(), want.end());
      EXPECT_EQ(got, want) << "trial " << trial << " atom " << i;
    }
    for (int i = 1; i <= n; ++i) {
      auto got = bonded_to(bc, i);
      std::sort(got.begin(), got.end());
      auto want = truth[i - 1];
      std::sort(want.begin(), want.end());
      EXPECT_EQ(got, want) << "trial " << trial << " atom " << i;
      total_bonds += static_cast<int>(want.size());
      int h = 0, c = 0, nn = 0, o = 0;
      // Indices into elements: 0 is C, 1 is N, 2 is O and 3 is H. Sulfur and chlorine have no
      // counter checked here.
      for (int j : want) {
        h += kind[j - 1] == 3;
        c += kind[j - 1] == 0;
        nn += kind[j - 1] == 1;
        o += kind[j - 1] == 2;
      }
      EXPECT_EQ(bc.nbonds_h[i - 1], h);
      EXPECT_EQ(bc.nbonds_c[i - 1], c);
      EXPECT_EQ(bc.nbonds_n[i - 1], nn);
      EXPECT_EQ(bc.nbonds_o[i - 1], o);
    }
  }
  // Also guards against a run in which too many trials were skipped as crowded. Each bond counts
  // twice, once from either end.
  EXPECT_GT(total_bonds, 500);  // the walks do build bonded chains
}

// A benzene ring found by the bond search, walked with the traversals: the
// atom opposite the start is listed twice by the cyclic walk.
TEST(BondsCluster, BenzeneRingThroughTraversal) {
  Atoms at;
  // In a regular hexagon the side equals the radius, so the C-C bonds are 1.39 Å. The hydrogens,
  // on the same rays at 2.47 Å, are 1.08 Å from their carbons and become atoms 7 to 12.
  for (int k = 0; k < 6; ++k) {
    const double ang = k * M_PI / 3.0;
    at.add("C", 0.5 + 0.139 * std::cos(ang), 0.5 + 0.139 * std::sin(ang), 0.5);
  }
  for (int k = 0; k < 6; ++k) {
    const double ang = k * M_PI / 3.0;
    at.add("H", 0.5 + 0.247 * std::cos(ang), 0.5 + 0.247 * std::sin(ang), 0.5);
  }
  const auto bc = search(kCubic, at);
  for (int k = 1; k <= 6; ++k) {
    EXPECT_EQ(bc.nbonds[k - 1], 3);
    EXPECT_EQ(bc.nbonds_c[k - 1], 2);
    EXPECT_EQ(bc.nbonds_h[k - 1], 1);
  }
  std::vector<int> o, d;
  zlib::bfs_cyclic(1, 3, bc.conn(), o, d);
  EXPECT_EQ(std::count(o.begin(), o.end(), 4), 2);
  zlib::bfs_std(1, 3, bc.conn(), o, d);
  EXPECT_EQ(std::count(o.begin(), o.end(), 4), 1);
  // The one left out is atom 10, the hydrogen on carbon 4, which itself lies at depth 3.
  EXPECT_EQ(o.size(), 11u);  // all but the hydrogen atom at 4 bonds
}

}  // namespace
