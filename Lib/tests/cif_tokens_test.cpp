// CIF tokens: words, quoted words (a quote closes only before a blank or
// the line end), comments, text fields, carriage returns, and the faults a
// quote or a text field left open give.
#include "Lib/cif_tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CifTokens, WordsQuotesCommentsAndTextFields) {
  const std::vector<std::string> lines = {"data_x\r",
                                          "_cell_length_a 5.928(2) # a comment 'not a token'",
                                          "_name 'it's one' \"two words\"",
                                          ";",
                                          "a text field",
                                          " of two lines",
                                          ";",
                                          "loop_ _a _b 1 '?'"};
  std::vector<zlib::CifToken> t;
  int bad = 0;
  std::string why;
  ASSERT_TRUE(zlib::cif_tokens(lines, t, bad, why)) << why;
  const struct {
    const char* text;
    int line;
    bool quoted;
  } want[] = {{"data_x", 1, false},    {"_cell_length_a", 2, false},          {"5.928(2)", 2, false}, {"_name", 3, false},
              {"it's one", 3, true},   {"two words", 3, true},                {"\na text field\n of two lines", 4, true},
              {"loop_", 8, false},     {"_a", 8, false},                      {"_b", 8, false},       {"1", 8, false},
              {"?", 8, true}};
  ASSERT_EQ(t.size(), sizeof want / sizeof want[0]);
  for (size_t k = 0; k < t.size(); ++k) {
    EXPECT_EQ(t[k].text, want[k].text) << k;
    EXPECT_EQ(t[k].line, want[k].line) << k;
    EXPECT_EQ(t[k].quoted, want[k].quoted) << k;
  }
}

TEST(CifTokens, OpenQuoteOrTextFieldNamesTheLine) {
  const struct {
    std::vector<std::string> lines;
    int line;
    const char* why;
  } cases[] = {
      {{"data_x", "_a 'open"}, 2, "QUOTED TEXT NOT CLOSED ON ITS LINE"},
      {{"data_x", ";", "never closed", "_b 1"}, 4, "TEXT FIELD NOT CLOSED BY ';' BEFORE THE END OF THE FILE: it opens on line 2"},
  };
  for (const auto& c : cases) {
    std::vector<zlib::CifToken> t;
    int bad = 0;
    std::string why;
    EXPECT_FALSE(zlib::cif_tokens(c.lines, t, bad, why));
    EXPECT_EQ(bad, c.line);
    EXPECT_EQ(why, c.why);
  }
}

}  // namespace
