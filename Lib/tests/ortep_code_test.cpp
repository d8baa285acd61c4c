// The digit form of ORTEP symmetry codes: cell shifts and operator numbers.
#include <gtest/gtest.h>

#include <string>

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

// One spelling per copy: shift digits 1..9, a two-digit number, the suffix
// as given. Every form the reader takes for the atom itself becomes 55501;
// what is no code, an operator 0 and a signed number are left as written.
TEST(OrtepDigits, CanonicalSpellingAndIdentity) {
  struct Case {
    const char* code;
    const char* canonical;
    bool identity;
  };
  const Case cases[] = {
      {"55501", "55501", true},      {"05501", "55501", true},      {"50501", "55501", true},
      {"55001", "55501", true},      {"00001", "55501", true},      {"5551", "55501", true},
      {"555 1", "55501", true},      {" 55501  ", "55501", true},   {"1", "55501", true},
      {"01", "55501", true},         {"", "", true},                {"   ", "", true},
      {"05502", "55502", false},     {"06401", "56401", false},     {"555 2", "55502", false},
      {"2", "55502", false},         {"12", "55512", false},        {"55551", "55551", false},
      {"05501+C", "55501+C", false}, {"45612+R1", "45612+R1", false}, {"55501+R1", "55501+R1", false},
      {"55500", "55500", false},     {"0", "0", false},             {"-1", "-1", false},
      {"555011", "555011", false},   {"5X501", "5X501", false},     {"C1", "C1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(canonical_ortep_code(c.code), c.canonical) << '"' << c.code << '"';
    EXPECT_EQ(is_identity_code(c.code), c.identity) << '"' << c.code << '"';
    // The spelling names the copy the reader finds in the text.
    OrtepDigits a, b;
    const std::string t = c.code;
    if (t.size() > 2 && t[0] != ' ' && read_ortep_digits(t, a)) {
      ASSERT_TRUE(read_ortep_digits(canonical_ortep_code(c.code), b)) << c.code;
      EXPECT_EQ(a.shift, b.shift) << c.code;
      EXPECT_EQ(a.number, b.number) << c.code;
    }
  }
}

}  // namespace
}  // namespace zlib
