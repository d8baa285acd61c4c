// The shared number checks: refusal texts, the cell metric and the search
// of written text for numbers that are not finite.
#include "Lib/input_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(InputChecks, RefusalsNameValueFieldAndPlace) {
  const zlib::NumberSource src{"m.par", 4, "CELL 5 NaN 5 90 90 90 0.7"};
  // The result is an optional: empty means the number is accepted, otherwise it holds what was
  // wrong and where.
  const auto r = zlib::number_refusal(std::nan(""), 0.0, 1.0, src, "CELL EDGE b");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->what, "IMPOSSIBLE VALUE NaN OF CELL EDGE b");
  EXPECT_EQ(r->where, "file: m.par   line 4 : CELL 5 NaN 5 90 90 90 0.7");
  EXPECT_FALSE(zlib::number_refusal(1.0, 0.0, 1.0, src, "x").has_value());
  // Zero is refused here, although it is finite.
  EXPECT_TRUE(zlib::positive_refusal(0.0, 1.0, src, "x").has_value());
  EXPECT_TRUE(zlib::positive_refusal(-std::numeric_limits<double>::infinity(), 1.0, src, "x").has_value());
}

TEST(InputChecks, CellAnglesMakeACellOnlyWithAPositiveMetric) {
  // The test quantity is 1 - ca² - cb² - cg² + 2 ca cb cg over the cosines. Three angles of 60
  // give 1 - 0.75 + 0.25 = 0.5; three of 120 give 1 - 0.75 - 0.25 = 0, a flat cell, which is
  // refused as well.
  EXPECT_TRUE(zlib::cell_angles_possible(90, 90, 90));
  EXPECT_TRUE(zlib::cell_angles_possible(60, 60, 60));
  EXPECT_TRUE(zlib::cell_angles_possible(100, 110, 95));
  EXPECT_FALSE(zlib::cell_angles_possible(120, 120, 120));
  EXPECT_FALSE(zlib::cell_angles_possible(10, 10, 170));
}

TEST(InputChecks, NonFiniteNumbersInWrittenText) {
  struct Case {
    const char* text;
    size_t line;
  };
  const Case cases[] = {
      {"1.0 2.0\n 3.0 NaN\n", 2},         {"  0.1E+01  -Infinity\n", 1},  {"a\nb\n x=inf\n", 3},
      {"1.0\n2.0\n  1.0-Infinity\n", 3}, {"nan(0x7)\n", 1},              {" +Inf 1\n", 1},
      {"INF\n", 1},                       {"Infinite loop, nanometre\n", 0}, {"name N1 Na\n", 0},
  };
  // Lines count from 1, and 0 means none found. Case, a sign or digits directly before the word do
  // not hide it, but longer words such as "nanometre" must not match.
  for (const Case& c : cases) EXPECT_EQ(zlib::first_nonfinite_line(c.text), c.line) << c.text;
}

}  // namespace
