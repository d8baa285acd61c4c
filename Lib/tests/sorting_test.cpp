/*
 * Checks that the vectsort family orders a vector of keys and moves a carried vector by the same
 * permutation, with equal keys left in input order in both directions. Random keys go through
 * check_against_reference, which compares the permutation with that of a stable sort. Small worked
 * cases then cover the typed variants, word comparison, extreme values, NaN and vectors of unequal
 * length. The last test covers the swap helpers, including text of different widths.
 */
#include "Lib/sorting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

// Reference: std::stable_sort of (key, input index) pairs, so ties keep
// their input order in both directions; the carried vector is the input
// index, which shows the permutation itself.
template <class K, class Less>
void check_against_reference(const std::vector<K>& keys, bool ascending, Less less) {
  std::vector<int> ref_idx(keys.size());
  std::iota(ref_idx.begin(), ref_idx.end(), 0);
  std::stable_sort(ref_idx.begin(), ref_idx.end(), [&](int i, int j) {
    // Descending swaps the operands instead of reversing an ascending result, which would also
    // reverse the ties.
    return ascending ? less(keys[i], keys[j]) : less(keys[j], keys[i]);
  });
  std::vector<K> v = keys;
  std::vector<int> carried(keys.size());
  std::iota(carried.begin(), carried.end(), 0);
  zlib::vectsort(v, carried, ascending);
  // Equal keys look alike, so only the carried indices can reveal a tie put in the wrong order.
  ASSERT_EQ(carried, ref_idx) << (ascending ? "ascending" : "descending");
  for (std::size_t k = 0; k < v.size(); ++k) EXPECT_EQ(v[k], keys[ref_idx[k]]);
}

TEST(Vectsort, RandomIntsWithManyTiesMatchStableSort) {
  std::mt19937 gen(12345);
  // Eleven possible values for up to 500 keys make ties certain in the larger runs.
  std::uniform_int_distribution<int> small(-5, 5);
  for (int n : {0, 1, 2, 17, 500}) {
    std::vector<int> keys(static_cast<std::size_t>(n));
    for (int& k : keys) k = small(gen);
    for (bool asc : {true, false}) check_against_reference(keys, asc, std::less<int>());
  }
}

TEST(Vectsort, RandomRealsAndInt64MatchStableSort) {
  std::mt19937 gen(777);
  std::uniform_int_distribution<int> pick(0, 20);
  std::vector<float> reals(400);
  // Quarter steps are exact in a float, so equal picks give exactly equal keys.
  for (float& r : reals) r = static_cast<float>(pick(gen)) * 0.25f - 2.0f;
  std::vector<std::int64_t> big(400);
  // The low 32 bits are the same in all these keys, so a comparison cut to 32 bits would see
  // nothing but ties.
  for (auto& b : big) b = (static_cast<std::int64_t>(pick(gen)) << 40) - 3;
  for (bool asc : {true, false}) {
    check_against_reference(reals, asc, std::less<float>());
    check_against_reference(big, asc, std::less<std::int64_t>());
  }
}

TEST(Vectsort, RandomWordsMatchStableSort) {
  std::mt19937 gen(99);
  std::uniform_int_distribution<int> len(0, 3), ch(0, 3);
  const char letters[] = {'A', 'B', 'a', ' '};
  std::vector<std::string> words(300);
  for (auto& w : words) {
    int n = len(gen);
    for (int i = 0; i < n; ++i) w += letters[ch(gen)];
    // With equal widths, std::less agrees with a comparison that pads with blanks, so it can serve
    // as the reference.
    w.resize(4, ' ');  // words of one width
  }
  for (bool asc : {true, false})
    check_against_reference(words, asc, std::less<std::string>());  // one width: plain order
}

TEST(Vectsort, DescendingCarriesAlong) {
  std::vector<int> v = {3, 1, 2};
  std::vector<std::string> c = {"a", "b", "c"};
  zlib::vectsort_int_char(v, c, false);
  EXPECT_EQ(v, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(c, (std::vector<std::string>{"a", "c", "b"}));
}

TEST(Vectsort, EqualValuesKeepOrderBothWays) {
  for (bool asc : {true, false}) {
    std::vector<float> v = {1.0f, 1.0f, 1.0f, 1.0f};
    // The carried values run downwards, so a sort that used them to break ties would change them.
    std::vector<int> c = {4, 3, 2, 1};
    zlib::vectsort_real_int(v, c, asc);
    EXPECT_EQ(c, (std::vector<int>{4, 3, 2, 1}));
  }
}

TEST(Vectsort, WordsByLengthOrByCodes) {
  std::vector<std::string> w = {"C10 ", "C2  ", "C1  "};
  std::vector<int> c = {1, 2, 3};
  auto w2 = w;
  auto c2 = c;
  // The last argument false orders by length first, which puts C2 before C10.
  zlib::vectsort_char_int(w, c, true, false);
  EXPECT_EQ(w, (std::vector<std::string>{"C1  ", "C2  ", "C10 "}));
  EXPECT_EQ(c, (std::vector<int>{3, 2, 1}));
  // By default the order is ascending by character codes, so C10 comes before C2 because 1 sorts
  // below 2.
  zlib::vectsort_char_int(w2, c2);
  EXPECT_EQ(w2, (std::vector<std::string>{"C1  ", "C10 ", "C2  "}));
  EXPECT_EQ(c2, (std::vector<int>{3, 1, 2}));
  // Descending by codes, then the length pass (always ascending): blank
  // words first, the others keep their descending order.
  std::vector<std::string> d = {"B", "", "AA", "C", "  "};
  zlib::vectsort_char_char(d, false, false);
  // The code pass gives C, B, AA and then the two blank words. The length pass counts both of
  // those as empty and keeps the order within each length.
  EXPECT_EQ(d, (std::vector<std::string>{"", "  ", "C", "B", "AA"}));
}

TEST(Vectsort, WordsComparePadded) {
  // "A" and "A " are the same word; a tab sorts below the padding blank.
  std::vector<std::string> w = {"A ", "A\t", "A"};
  std::vector<int> c = {1, 2, 3};
  zlib::vectsort(w, c);
  // A plain string comparison would put the bare "A" first, as a prefix of the others. Padded, it
  // ties with "A " and stays behind it, and the tab word leads.
  EXPECT_EQ(c, (std::vector<int>{2, 1, 3}));
}

TEST(Vectsort, TypeLimits) {
  // Both ends of the range are present, so a comparison by subtraction would overflow.
  std::vector<int> v = {std::numeric_limits<int>::max(), 0, std::numeric_limits<int>::min(), -1};
  zlib::vectsort_int_int(v);
  EXPECT_EQ(v, (std::vector<int>{std::numeric_limits<int>::min(), -1, 0,
                                 std::numeric_limits<int>::max()}));
  const float big = std::numeric_limits<float>::max();
  std::vector<float> r = {big, -big, 0.0f, std::numeric_limits<float>::infinity()};
  std::vector<float> r0 = {1, 2, 3, 4};
  zlib::vectsort_real_real(r, r0);
  // Infinity sorts after the largest finite value, so the fourth entry stays last.
  EXPECT_EQ(r0, (std::vector<float>{2, 3, 1, 4}));
  std::vector<std::int64_t> l = {std::numeric_limits<std::int64_t>::max(), 5,
                                 std::numeric_limits<std::int64_t>::min()};
  std::vector<int> l0 = {1, 2, 3};
  zlib::vectsort_int8_int(l, l0, false);
  EXPECT_EQ(l0, (std::vector<int>{1, 2, 3}));
}

TEST(Vectsort, NanKeysStayOrdered) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> r = {2.0f, nan, 1.0f, nan, 0.5f};
  std::vector<int> c = {1, 2, 3, 4, 5};
  zlib::vectsort(r, c);
  // NaN keys go behind all numbers and keep their input order, 2 before 4. Only the carried vector
  // is checked, because NaN never compares equal to itself.
  EXPECT_EQ(c, (std::vector<int>{5, 3, 1, 2, 4}));
}

TEST(Vectsort, ShortCarriedVectorLeavesBothAlone) {
  std::vector<int> v = {3, 2, 1};
  std::vector<int> c = {1, 2};
  // With fewer carried entries than keys nothing is moved, not even the keys.
  zlib::vectsort(v, c);
  EXPECT_EQ(v, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(c, (std::vector<int>{1, 2}));
}

TEST(Vectsort, LongerCarriedVectorKeepsItsTail) {
  std::vector<int> v = {3, 1};
  std::vector<float> c = {30.f, 10.f, 99.f};
  // Only as many carried entries as there are keys take part; the 99 beyond them stays.
  zlib::vectsort_int_real(v, c);
  EXPECT_EQ(c, (std::vector<float>{10.f, 30.f, 99.f}));
}

TEST(Vectsort, ArraySection) {
  std::vector<int> v = {9, 5, 7, 1, 0};
  std::vector<int> c = {1, 2, 3, 4, 5};
  // The pointer form sorts count elements from each start: 5, 7, 1 become 7, 5, 1, while the 9
  // before and the 0 after are untouched.
  zlib::vectsort(v.data() + 1, 3, c.data() + 1, false);
  EXPECT_EQ(v, (std::vector<int>{9, 7, 5, 1, 0}));
  EXPECT_EQ(c, (std::vector<int>{1, 3, 2, 4, 5}));
}

TEST(Swap, ValuesAndTextWidths) {
  int i = 1, j = 2;
  zlib::swap(i, j);
  EXPECT_EQ(i, 2);
  EXPECT_EQ(j, 1);
  // Swapping a variable with itself must keep its value.
  zlib::swap_integer(i, i);
  EXPECT_EQ(i, 2);
  double a = 1.5, b = -2.5;
  zlib::swap_real8(a, b);
  EXPECT_EQ(a, -2.5);
  float x = 1.f, y = 2.f;
  zlib::swap_real(x, y);
  EXPECT_EQ(x, 2.f);
  std::string c3 = "abc", c5 = "VWXYZ";
  // Each string keeps its own length, so the longer text is cut to VWX and the shorter one is
  // padded with blanks.
  zlib::swap_character(c3, c5);
  EXPECT_EQ(c3, "VWX");
  EXPECT_EQ(c5, "abc  ");
}

}  // namespace
