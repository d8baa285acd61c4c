/*
 * Builds fixed-width line lists, joins, copies, loads, prints and frees them, and checks the chain
 * of nodes, the line count and the tail pointer after these steps. Most checks walk the chain from
 * HEAD through a helper and compare it with padded text, so a count or tail that no longer agrees
 * with the chain shows up.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "model/text_lines.h"

namespace {

std::vector<std::string> lines_of(const zerna::LineList& l) {
  std::vector<std::string> out;
  for (const zerna::LineNode* p = l.HEAD.get(); p; p = p->NEXT.get()) out.push_back(p->LINE);
  return out;
}

std::string pad(const std::string& s) {
  std::string r = s;
  r.resize(zerna::kLineWidth, ' ');
  return r;
}

TEST(TextLines, AddKeepsOrderAndFixedWidth) {
  zerna::LineList l;
  zerna::add_element(l, "FILE PARA mol.par");
  // Longer than the line width, so the stored line must be cut, while the short line before it is
  // padded.
  zerna::add_element(l, std::string(250, 'x'));
  ASSERT_EQ(l.NLINES, 2);
  auto v = lines_of(l);
  EXPECT_EQ(v[0], pad("FILE PARA mol.par"));
  EXPECT_EQ(v[1], std::string(zerna::kLineWidth, 'x'));
  EXPECT_EQ(l.TAIL->LINE, v[1]);
}

TEST(TextLines, ConcatenateCopiesAndLeavesSourceUsable) {
  zerna::LineList a, b;
  zerna::add_element(b, "one");
  zerna::add_element(b, "two");
  zerna::concatenate_lists(a, b);  // empty a: becomes a copy of b
  zerna::add_element(b, "three");  // b still usable and independent
  EXPECT_EQ(a.NLINES, 2);
  EXPECT_EQ(b.NLINES, 3);
  zerna::concatenate_lists(a, b);
  auto v = lines_of(a);
  ASSERT_EQ(v.size(), 5u);
  EXPECT_EQ(v[4], pad("three"));
  EXPECT_EQ(a.NLINES, 5);
  // Appending goes through TAIL, so a tail left on the old last node would lose the lines just
  // joined.
  zerna::add_element(a, "six");  // the tail moved to the appended part
  EXPECT_EQ(lines_of(a).back(), pad("six"));

  zerna::LineList empty;
  zerna::concatenate_lists(a, empty);
  EXPECT_EQ(a.NLINES, 6);
}

TEST(TextLines, LoadAndWriteRoundTrip) {
  // Blank lines survive and trailing blanks are dropped on output. The 230 characters come back as
  // 199, so the round trip is not lossless for long lines.
  std::istringstream in("first line\n\n" + std::string(230, 'y') + "\nlast  \n");
  zerna::LineList l = zerna::file_loading(in);
  ASSERT_EQ(l.NLINES, 4);
  std::ostringstream out;
  zerna::list_reading(out, "(A)", l);
  EXPECT_EQ(out.str(), "first line\n\n" + std::string(199, 'y') + "\nlast\n");

  std::istringstream none("");
  EXPECT_EQ(zerna::file_loading(none).NLINES, 0);
  std::ostringstream out2;
  zerna::LineList e;
  zerna::list_reading(out2, "(A)", e);
  EXPECT_TRUE(out2.str().empty());
}

TEST(TextLines, DeallocAndCopy) {
  zerna::LineList l;
  zerna::list_dealloc(l);  // empty: nothing happens
  EXPECT_EQ(l.NLINES, 0);
  // Long enough to show trouble if freeing the nodes recursed once per node; the copy is freed the
  // same way when it leaves scope.
  for (int i = 0; i < 20000; ++i) zerna::add_element(l, "x");
  zerna::LineList c = zerna::copy_list(l);
  EXPECT_EQ(c.NLINES, 20000);
  zerna::list_dealloc(l);
  EXPECT_EQ(l.NLINES, 0);
  EXPECT_EQ(l.HEAD, nullptr);
  EXPECT_EQ(l.TAIL, nullptr);
}

}  // namespace
