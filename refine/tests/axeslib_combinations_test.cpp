// Orderings of partner lists and the similarity tests of the site-symmetry
// search: row orders (the searches take the first best row), stops, and the
// scores at and past their tolerances.
#include <gtest/gtest.h>

#include "axeslib_fixture.h"
#include "localaxes/combinations.h"
#include "localaxes/similarities.h"

namespace zerna {
namespace {

using namespace axtest;

std::vector<std::vector<int>> rows_of(const Rows& r) {
  std::vector<std::vector<int>> out;
  for (int i = 1; i <= r.nrows; ++i) out.emplace_back(r.row(i), r.row(i) + r.ncols);
  return out;
}

TEST(Combinations, ChoicesComeFirstInLexicographicOrder) {
  StreamSink sink(nullptr, nullptr);
  Rows r;
  const std::vector<int> set = {11, 12, 13, 14};
  combine(sink, set, 2, r);
  EXPECT_EQ(rows_of(r), (std::vector<std::vector<int>>{{11, 12, 13, 14}, {11, 13, 12, 14}, {11, 14, 12, 13},
                                                        {12, 13, 11, 14}, {12, 14, 11, 13}, {13, 14, 11, 12}}));
  combine(sink, set, 3, r);
  EXPECT_EQ(rows_of(r), (std::vector<std::vector<int>>{{11, 12, 13, 14}, {11, 12, 14, 13}, {11, 13, 14, 12},
                                                        {12, 13, 14, 11}}));
  combine(sink, set, 1, r);  // not enumerated: C(4,1) rows of zeros
  EXPECT_EQ(rows_of(r), (std::vector<std::vector<int>>(4, std::vector<int>(4, 0))));
  combine(sink, {1, 2, 3, 4, 5, 6}, 6, r);
  EXPECT_EQ(rows_of(r), (std::vector<std::vector<int>>{{0, 0, 0, 0, 0, 0}}));
  for (int k = 2; k <= 5; ++k) {
    std::vector<int> s(static_cast<size_t>(k));
    for (int i = 0; i < k; ++i) s[static_cast<size_t>(i)] = 7 + i;
    combine(sink, s, k, r);
    EXPECT_EQ(rows_of(r), (std::vector<std::vector<int>>{s}));
  }
  // Five and six partners: C(5,4) rows leave out nb(5) first, nb(1) last;
  // C(6,4) = 15 and C(6,3) = 20 rows.
  combine(sink, {1, 2, 3, 4, 5}, 4, r);
  EXPECT_EQ(r.nrows, 5);
  EXPECT_EQ(rows_of(r).front(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(rows_of(r).back(), (std::vector<int>{2, 3, 4, 5, 1}));
  combine(sink, {1, 2, 3, 4, 5, 6}, 4, r);
  EXPECT_EQ(r.nrows, 15);
  combine(sink, {1, 2, 3, 4, 5, 6}, 3, r);
  EXPECT_EQ(r.nrows, 20);
  EXPECT_EQ(rows_of(r)[19], (std::vector<int>{4, 5, 6, 1, 2, 3}));
  const std::string msg = testsupport::fatal_message([&] { combine(sink, set, 5, r); });
  EXPECT_EQ(msg, " ERROR IN BINOMIALCOEF(    4    5)");
}

TEST(Combinations, PermutationsInGeneratorOrderAndAgain) {
  Rows r;
  std::vector<int> items = {1, 2, 3};
  const std::vector<std::vector<int>> expect = {{1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {2, 3, 1}, {3, 2, 1}, {3, 1, 2}};
  permute(items, 1, 3, r);
  EXPECT_EQ(rows_of(r), expect);
  EXPECT_EQ(items, (std::vector<int>{1, 2, 3}));
  permute(items, 1, 3, r);  // a new run over the same rows
  EXPECT_EQ(rows_of(r), expect);
  std::vector<int> four = {4, 5, 6, 7};
  permute(four, 1, 4, r);
  EXPECT_EQ(r.nrows, 24);
  EXPECT_EQ(rows_of(r)[23], (std::vector<int>{7, 4, 5, 6}));
}

TEST(Combinations, FindAndFill) {
  const int v[] = {3, 0, 3, 9};
  EXPECT_EQ(findi(3, v, 4), 1);
  EXPECT_EQ(findi(0, v, 4), 2);
  EXPECT_EQ(findi(5, v, 4), -1);
  int row[] = {9, 0, 0, 2};
  fill_miss({1, 2, 9, 4}, row, 4);
  EXPECT_EQ(std::vector<int>(row, row + 4), (std::vector<int>{9, 1, 4, 2}));
}

// A centre and partners on the x axis at the given distances (A).
struct Line {
  Model m{CellGeom(20, 20, 20, 90, 90, 90)};
  std::vector<int> list;
  Line(const std::vector<std::pair<std::string, double>>& partners) {
    list.push_back(m.add("C0", "C", {10, 10, 10}));
    int k = 0;
    for (const auto& p : partners) {
      const double a = rad(40.0 * k++);
      list.push_back(m.add(p.first + std::to_string(k), p.first, {10 + p.second * std::cos(a), 10 + p.second * std::sin(a), 10}));
    }
    m.bond_pairs({});
  }
};

TEST(Similarities, DistanceScoresAndStops) {
  Line l({{"C", 1.50}, {"C", 1.52}, {"C", 1.51}});
  float score = -1;
  EXPECT_TRUE(simdist(l.m.ctx(), l.list.data(), 0, {{1, 0}, {2, 0}, {3, 0}}, 0.04f, score));
  EXPECT_NEAR(score, (0.5 + 0.25 + 0.25) / 3, 2e-5);
  // The first pair already differs by 0.02 > 0.01: false, score so far 0.
  EXPECT_FALSE(simdist(l.m.ctx(), l.list.data(), 0, {{1, 0}, {2, 0}, {3, 0}}, 0.01f, score));
  EXPECT_EQ(score, 0.0f);
  // The difference exactly at the tolerance: score 1, refused.
  Line e({{"C", 1.50}, {"C", 1.75}});
  const float tol = std::fabs(dist_nowarn(e.m.ctx(), e.list[1], e.list[0]) - dist_nowarn(e.m.ctx(), e.list[2], e.list[0]));
  EXPECT_FALSE(simdist(e.m.ctx(), e.list.data(), 0, {{1, 0}, {2, 0}}, tol, score));
  EXPECT_EQ(score, 1.0f);
}

TEST(Similarities, ChemicalSymbolCheck) {
  Line l({{"C", 1.50}, {"N", 1.50}, {"Cl", 1.50}});
  float score = -1;
  EXPECT_FALSE(simdist(l.m.ctx(), l.list.data(), 0, {{1, 0}, {2, 0}}, 0.04f, score));
  EXPECT_TRUE(simdist(l.m.ctx(), l.list.data(), 1, {{1, 0}, {2, 0}, {3, 0}}, 0.04f, score));
  // Angles: both outer atoms are checked, position by position.
  EXPECT_TRUE(simangl(l.m.ctx(), l.list.data(), 0, {{1, 0, 2}, {1, 0, 2}}, 4.0f, score));
  EXPECT_FALSE(simangl(l.m.ctx(), l.list.data(), 0, {{1, 0, 2}, {1, 0, 3}}, 4.0f, score));
  EXPECT_FALSE(simangl(l.m.ctx(), l.list.data(), 0, {{1, 0, 2}, {2, 0, 1}}, 4.0f, score));
}

TEST(Similarities, AnglesAndPlanes) {
  // Partners at 0, 40, 80 degrees in the plane: angles 40, 40, 80.
  Line l({{"C", 1.5}, {"C", 1.5}, {"C", 1.5}});
  float score = -1;
  EXPECT_TRUE(simangl(l.m.ctx(), l.list.data(), 0, {{1, 0, 2}, {2, 0, 3}}, 4.0f, score));
  EXPECT_NEAR(score, 0.0, 1e-3);
  EXPECT_FALSE(simangl(l.m.ctx(), l.list.data(), 0, {{1, 0, 2}, {1, 0, 3}}, 4.0f, score));
  EXPECT_TRUE(sameplane(l.m.ctx(), l.list[0], l.list[1], l.list[2], l.list[3], 0.1f, score));
  EXPECT_NEAR(score, 0.0, 1e-4);
}

}  // namespace
}  // namespace zerna
