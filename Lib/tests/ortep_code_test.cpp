// The digit form of ORTEP symmetry codes: cell shifts and operator numbers.
#include <gtest/gtest.h>

#include "Lib/ortep_code.h"

namespace zlib {
namespace {

TEST(OrtepDigits, ShiftsAndNumbers) {
  struct Case {
    const char* code;
    std::array<int, 3> shift;
    int number;
  };
  const Case cases[] = {
      {"55501", {0, 0, 0}, 1},    {"19952", {-4, 4, 4}, 52},  {"65402+C", {1, 0, -1}, 2},
      {"05501", {0, 0, 0}, 1},    {"50501", {0, 0, 0}, 1},    {"55001", {0, 0, 0}, 1},
      {"00000", {0, 0, 0}, 0},    {" 5 01", {0, 0, 0}, 1},    {"5550 ", {0, 0, 0}, 0},
      {"555 2", {0, 0, 0}, 2},    {"5552 ", {0, 0, 0}, 2},    {"555", {0, 0, 0}, 0},
      {"45612+R1", {-1, 0, 1}, 12},
  };
  for (const Case& c : cases) {
    OrtepDigits d;
    ASSERT_TRUE(read_ortep_digits(c.code, d)) << c.code;
    EXPECT_EQ(d.shift, c.shift) << c.code;
    EXPECT_EQ(d.number, c.number) << c.code;
  }
  for (const char* bad : {"5X501", "555A1", "-5501", "555+1", "55\t01"}) {
    OrtepDigits d;
    EXPECT_FALSE(read_ortep_digits(bad, d)) << bad;
  }
}

}  // namespace
}  // namespace zlib
