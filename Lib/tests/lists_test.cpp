/*
 * Checks the doubly linked lists of integers, reals and words, and the routines that split text
 * into such lists and join them again. A typical case builds a list, applies one operation and
 * flattens the result with values to compare the contents. expect_sound then walks the nodes
 * themselves, because a wrong back link, tail or length would not show in the contents. Element
 * positions count from 1, and searches answer 0 when nothing is found.
 */
#include "Lib/lists.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using zlib::dlist_char;
using zlib::dlist_int;
using zlib::dlist_real;

template <class T>
std::vector<T> values(const zlib::DList<T>& l) {
  std::vector<T> v;
  // list2array replaces what the vector held, so the result has exactly the list's elements.
  zlib::list2array(l, v);
  return v;
}

// length, head/tail and the links agree in both directions.
template <class T>
void expect_sound(const zlib::DList<T>& l) {
  // Follows next from the head and compares each back link with the node just left. After the loop
  // prev is the last node reached, or null for an empty list, and must equal tail.
  int count = 0;
  const zlib::DNode<T>* prev = nullptr;
  for (const auto* n = l.head; n; n = n->next) {
    EXPECT_EQ(n->prev, prev);
    prev = n;
    ++count;
  }
  EXPECT_EQ(prev, l.tail);
  EXPECT_EQ(count, l.length);
  if (l.length == 0) {
    EXPECT_EQ(l.head, nullptr);
    EXPECT_EQ(l.tail, nullptr);
  }
}

// Builds a list from a braced list of numbers, so that a case can state its input in one line.
dlist_int make(std::vector<int> v) {
  dlist_int l;
  zlib::array2list(v, l);
  return l;
}

TEST(DList, AddRemoveEnds) {
  dlist_int l;
  zlib::add_to_last(l, 2);
  zlib::add_to_first(l, 1);
  zlib::add_to_last_int(l, 3);
  EXPECT_EQ(values(l), (std::vector<int>{1, 2, 3}));
  int e = -1;
  EXPECT_TRUE(zlib::remove_first(l, e));
  EXPECT_EQ(e, 1);
  EXPECT_TRUE(zlib::remove_last(l, e));
  EXPECT_EQ(e, 3);
  // Taking out the only node left has to clear head and tail together.
  EXPECT_TRUE(zlib::remove_last(l, e));
  EXPECT_EQ(e, 2);
  expect_sound(l);
  EXPECT_EQ(l.length, 0);
  // On an empty list both calls return false and must leave this value alone.
  e = 77;
  EXPECT_FALSE(zlib::remove_first(l, e));
  EXPECT_FALSE(zlib::remove_last(l, e));
  EXPECT_EQ(e, 77);
}

TEST(DList, InsertAfterPositions) {
  struct C {
    // 0 puts the new element in front of the first one.
    int number;
    std::vector<int> expected;
  };
  const std::vector<C> cases = {
      {0, {9, 1, 2, 3}}, {1, {1, 9, 2, 3}}, {2, {1, 2, 9, 3}},
      {3, {1, 2, 3, 9}},  // = length: append
      {4, {1, 2, 3}},     // length + 1: nothing
      {-1, {1, 2, 3}},
  };
  for (const C& c : cases) {
    dlist_int l = make({1, 2, 3});
    zlib::insert_after(l, c.number, 9);
    EXPECT_EQ(values(l), c.expected) << "number " << c.number;
    expect_sound(l);
  }
}

TEST(DList, RemoveAtPositions) {
  struct C {
    int number;
    std::vector<int> expected;
    // -1 stands for a position outside the list, where the output argument must not be written.
    int element;
  };
  const std::vector<C> cases = {
      {1, {2, 3, 4}, 1}, {2, {1, 3, 4}, 2}, {3, {1, 2, 4}, 3}, {4, {1, 2, 3}, 4},
      {0, {1, 2, 3, 4}, -1}, {5, {1, 2, 3, 4}, -1},
  };
  for (const C& c : cases) {
    dlist_int l = make({1, 2, 3, 4});
    int e = -1;
    zlib::remove(l, c.number, e);
    EXPECT_EQ(values(l), c.expected) << "number " << c.number;
    EXPECT_EQ(e, c.element);
    expect_sound(l);
  }
  // The single node is head and tail at once, so both must become null.
  dlist_int one = make({5});
  int e = 0;
  zlib::remove(one, 1, e);
  EXPECT_EQ(e, 5);
  expect_sound(one);
}

TEST(DList, SearchAndExtremes) {
  dlist_int l = make({4, 7, 1, 7, 3});
  EXPECT_EQ(zlib::indexof(l, 7), 2);
  // The third argument asks for the n-th occurrence, not for a starting place: the second 7 is at
  // position 4, and there is no third one.
  EXPECT_EQ(zlib::indexof(l, 7, 2), 4);
  EXPECT_EQ(zlib::indexof(l, 7, 3), 0);
  EXPECT_EQ(zlib::indexof(l, 4, 2), 0);
  EXPECT_EQ(zlib::indexof(l, 8), 0);
  EXPECT_EQ(zlib::max(l), 7);
  EXPECT_EQ(zlib::min(l), 1);
  // Among equal extremes the first position wins.
  EXPECT_EQ(zlib::maxloc(make({3, 7, 7})), 2);
  EXPECT_EQ(zlib::minloc(make({3, 1, 1})), 2);
  dlist_int empty;
  // An empty list gives 0, the same as a list whose largest element is 0, so only the length tells
  // them apart.
  EXPECT_EQ(zlib::max(empty), 0);
  EXPECT_EQ(zlib::min(empty), 0);
  EXPECT_EQ(zlib::maxloc(empty), 0);
  EXPECT_EQ(zlib::minloc(empty), 0);
  dlist_real r;
  // With negative values only, a maximum search that starts from 0 would give the wrong answer.
  zlib::add_to_last(r, -2.5f);
  zlib::add_to_last(r, -1.5f);
  EXPECT_EQ(zlib::max_real(r), -1.5f);
  EXPECT_EQ(zlib::minloc_real(r), 1);
}

TEST(DList, ShowAndSubstitute) {
  dlist_int l = make({10, 20, 30, 40, 50});
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(zlib::show_element(l, k), 10 * k);
  int e = 99;
  // The call swaps: the list takes 99 and e receives the old 40.
  zlib::substitute(l, 4, e);
  EXPECT_EQ(e, 40);
  EXPECT_EQ(zlib::show_element(l, 4), 99);
  e = 5;
  // Position 6 is past the end of five elements, so neither side changes.
  zlib::substitute(l, 6, e);
  EXPECT_EQ(e, 5);
  EXPECT_EQ(values(l), (std::vector<int>{10, 20, 30, 99, 50}));
}

TEST(DList, ReverseCopyJoin) {
  dlist_int l = make({1, 2, 3});
  zlib::reverse_list(l);
  EXPECT_EQ(values(l), (std::vector<int>{3, 2, 1}));
  expect_sound(l);
  dlist_int c = zlib::copy_list(l);
  // Lengthening the copy would alter l as well if the two had nodes in common.
  zlib::add_to_last(c, 0);
  EXPECT_EQ(values(l), (std::vector<int>{3, 2, 1}));  // a copy, not shared nodes
  dlist_int j = zlib::join_list(l, c);
  EXPECT_EQ(values(j), (std::vector<int>{3, 2, 1, 3, 2, 1, 0}));
  expect_sound(j);
  // Joining must leave both sources as they were.
  EXPECT_EQ(l.length, 3);
  EXPECT_EQ(c.length, 4);
  dlist_int e1, e2;
  dlist_int je = zlib::join_list(e1, e2);
  EXPECT_EQ(je.length, 0);
  expect_sound(je);
  dlist_int one = make({7});
  zlib::reverse_list(one);
  expect_sound(one);
}

TEST(DList, RemoveDuplicatesKeepsFirst) {
  dlist_int l = make({1, 2, 1, 3, 2});
  zlib::remove_duplicates(l);
  EXPECT_EQ(values(l), (std::vector<int>{1, 2, 3}));
  expect_sound(l);
  dlist_char w;
  // Trailing blanks do not count in the comparison, so "C1  " is a duplicate, but case does, so
  // "c1" stays.
  for (const char* s : {"C1", "C1  ", "O2", "c1"}) zlib::add_to_last(w, s);
  zlib::remove_duplicates(w);
  EXPECT_EQ(values(w), (std::vector<std::string>{"C1", "O2", "c1"}));
}

TEST(DList, ArrayRoundTripAndClear) {
  std::vector<int> a = {5, 6, 7};
  dlist_int l = make({1});
  zlib::array2list(a, l);  // made anew
  // The old content must be gone after the call.
  std::vector<int> back = {42};
  zlib::list2array(l, back);
  EXPECT_EQ(back, a);
  zlib::clear_list(l);
  expect_sound(l);
  zlib::list2array(l, back);
  EXPECT_TRUE(back.empty());
  dlist_int m = make({1, 2});
  zlib::null_list(m);
  expect_sound(m);
}

TEST(DList, WordsArePaddedComparedAndCut) {
  dlist_char w;
  zlib::add_to_last(w, "N1   ");
  EXPECT_EQ(zlib::indexof(w, "N1"), 1);
  // Blanks beyond the word width must not prevent a match.
  EXPECT_EQ(zlib::indexof(w, std::string("N1") + std::string(300, ' ')), 1);
  zlib::add_to_last(w, std::string(250, 'x'));
  EXPECT_EQ(zlib::show_element(w, 2).size(), zlib::kListWordWidth);
  // A position past the end gives an empty word, not an error.
  EXPECT_EQ(zlib::show_element(w, 3), "");
}

TEST(DList, PrintBothWays) {
  dlist_char w;
  zlib::add_to_last(w, "ab  ");
  zlib::add_to_last(w, "cd");
  std::ostringstream fwd, back;
  zlib::print_list(w, fwd);
  zlib::rprint_list(w, back);
  // The newline directly after "ab" shows that trailing blanks are not printed.
  EXPECT_NE(fwd.str().find("ab\n"), std::string::npos);
  EXPECT_LT(fwd.str().find("ab"), fwd.str().find("cd"));
  EXPECT_LT(back.str().find("cd"), back.str().find("ab"));
}

TEST(SplitJoin, SplitChar) {
  struct C {
    const char* text;
    char sep;
    std::vector<std::string> words;
  };
  const std::vector<C> cases = {
      {",a,,b", ',', {"a", "b"}},
      {"a,b,,", ',', {"a", "b", ""}},
      {"a,b,", ',', {"a", "b"}},
      {"     ", ',', {}},
      {"  one  two three   ", ' ', {"one", "two", "three"}},
      {"x", ' ', {"x"}},
  };
  for (const C& c : cases) {
    dlist_char l;
    // Leading separators are skipped and a run between words counts as one. At the end a single
    // separator adds nothing, but a second comma adds one empty word, whereas trailing blanks add
    // none.
    zlib::split_char(c.sep, c.text, l);
    EXPECT_EQ(values(l), c.words) << "[" << c.text << "]";
  }
  dlist_char appended;
  zlib::add_to_last(appended, "first");
  // Words are appended; the list is not emptied first.
  zlib::split_char(' ', "a b", appended);
  EXPECT_EQ(values(appended), (std::vector<std::string>{"first", "a", "b"}));
  dlist_char cut;
  zlib::split_char(',', std::string(230, 'y') + ",z", cut);
  // A word of 230 characters is cut to 200, and the next one still starts after the separator.
  EXPECT_EQ(values(cut), (std::vector<std::string>{std::string(200, 'y'), "z"}));
}

TEST(SplitJoin, SplitNumbers) {
  dlist_int li;
  zlib::split_int(' ', "1 x 3", li);
  // A word that is no number becomes 0 and keeps its place, so later positions do not shift.
  EXPECT_EQ(values(li), (std::vector<int>{1, 0, 3}));
  dlist_real lr;
  zlib::split_real(',', "1.5,-2,abc,3e2", lr);
  EXPECT_EQ(values(lr), (std::vector<float>{1.5f, -2.0f, 0.0f, 300.0f}));
}

TEST(SplitJoin, Join) {
  dlist_char w;
  for (const char* s : {"a", "b  ", "c"}) zlib::add_to_last(w, s);
  // The blanks stored after "b" are dropped when joining.
  EXPECT_EQ(zlib::join_char(", ", w), "a, b, c");
  std::string out = "old";
  // An empty list must clear the output, not leave the old text.
  zlib::join_char(", ", dlist_char{}, out);
  EXPECT_EQ(out, "");
  dlist_int n = make({1, -20, 3});
  zlib::join_int("/", n, out);
  EXPECT_EQ(out, "1/-20/3");
  // Joining and splitting back gives the same words.
  dlist_char back;
  zlib::split_char(';', zlib::join_char(";", w), back);
  // This holds because no word here contains the separator.
  EXPECT_EQ(values(back), values(w));
}

}  // namespace
