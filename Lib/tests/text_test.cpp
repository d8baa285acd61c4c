/*
 * Checks the text routines by comparing their results with literal texts or with what std::getline
 * gives. Most in-place routines go through a shared table: a row's input is copied, changed by its
 * operation and compared at the input's full width, so a changed length fails as well as a wrong
 * byte. Routines that return a value, fill a second text or ignore trailing blanks are compared
 * directly. The stream tests run the same content through a reader that returns strings and one
 * that returns views into a text the caller holds, from seekable and unseekable streams.
 */
#include "Lib/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using zlib::fit_width;

// One row of a table. The operation gets the text by reference and changes it in place, so
// routines with extra arguments fit the same shape once a lambda binds them.
struct Case {
  const char* what;
  std::function<void(std::string&)> op;
  std::string input;     // the text as given, at its width
  std::string expected;  // blank-padded to the input width for the check
};

// Builds a text from an explicit byte count, because the constructor taking only a pointer stops
// at the first NUL and would cut the inputs that contain one.
std::string S(const char* s, std::size_t n) { return std::string(s, n); }

void run_table(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string t = c.input;
    c.op(t);
    // The whole string is compared, trailing blanks included. "1,5" turned into "1.5" is checked
    // at width 3, while "A B  " expecting "AB" must give "AB" and three blanks. An expected text
    // longer than the input would be cut by fit_width, so keep it within the input's width.
    EXPECT_EQ(t, fit_width(c.expected, c.input.size()))
        << c.what << " on [" << c.input << "]";
  }
}

TEST(TextClean, Charemoveleft) {
  // The comment mark counts even between quotes, so "TITLE 'a!b'" loses its closing quote too.
  // Byte 160 is a blank when it stands alone, but not as the second byte of a UTF-8 letter: C3 A0
  // and D0 A0 must survive whole.
  auto f = [](std::string& t) { zlib::charemoveleft(t); };
  run_table({
      {"tab, blanks, comment", f, "\t  KEY value ! note   ", "KEY value"},
      {"all blank stays", f, "      ", ""},
      {"only control bytes", f, S("\t\0\r\t", 4), ""},
      {"inner carriage return", f, "A\rB", "A B"},
      {"comment at column 1", f, "! whole line   ", ""},
      {"non-breaking spaces lead", f, "\xA0\xA0X  ", "X"},
      {"NUL inside", f, S("A\0B  ", 5), "A B"},
      {"comment mark inside quotes", f, "TITLE 'a!b'", "TITLE 'a"},
      {"high bytes other than 160 kept", f, "\xC4X", "\xC4X"},
      {"a UTF-8 letter whose second byte is 160 kept", f, "voil\xC3\xA0 \xD0\xA0X", "voil\xC3\xA0 \xD0\xA0X"},
  });
}

TEST(TextClean, CharemovenoleftKeepsPlaceAndInnerReturn) {
  // Differs from charemoveleft in two ways the rows pin down: the text isn't shifted left, so a
  // leading tab leaves one blank, and a carriage return is dropped only at the end of the text,
  // not between letters.
  auto f = [](std::string& t) { zlib::charemovenoleft(t); };
  run_table({
      {"inner CR stays", f, "A\rB", "A\rB"},
      {"final CR removed", f, "AB\r  ", "AB"},
      {"leading blanks stay", f, "  X", "  X"},
      {"tab becomes blank in place", f, "\tX ! c", " X"},
      {"all blank", f, "   ", ""},
  });
}

TEST(TextClean, CharemovenulWholeWidth) {
  // Five bytes in all: the letter, a NUL, FE, FF and a final NUL. The last four must turn into
  // blanks with the width still 5, so the routine can't stop at the first NUL.
  std::string t = S("A\0\xFE\xFF", 4) + S("\0", 1);
  zlib::charemovenul(t);
  EXPECT_EQ(t, "A    ");
}

TEST(TextBlanks, CollapseAndRemove) {
  // A leading run shrinks to one blank instead of vanishing, so "   A    B" becomes " A B". Tabs
  // don't count as blanks here, while remove_dble_space turns them into blanks first and so gives
  // "A B" for two tabs.
  auto multi = [](std::string& t) { zlib::multiblanks_remove(t); };
  auto dble = [](std::string& t) { zlib::remove_dble_space(t); };
  // Removes the blanks after the first character but keeps a blank in first place: " A B" becomes
  // " AB".
  auto blanks = [](std::string& t) { zlib::blankremove(t); };
  run_table({
      {"leading and inner runs", multi, "   A    B  ", " A B"},
      {"short text unchanged", multi, " A", " A"},
      {"tabs are not blanks", multi, "A\t\tB", "A\t\tB"},
      {"remove_dble_space cleans first", dble, "A\t\tB", "A B"},
      {"remove_dble_space comment", dble, "A  B ! x", "A B"},
      {"A B", blanks, "A B", "AB"},
      {"A B C", blanks, "A B C  ", "ABC"},
      {"first blank kept", blanks, " A B", " AB"},
      {"trimmed length 1", blanks, "A ", "A "},
      {"trimmed length 2", blanks, " A", " A"},
  });
}

// Only a matched pair of quotes around the whole name encloses it; a lone
// quote at either end is a character of the name (a folder named it's').
TEST(TextQuotes, Removequotes) {
  // The cleaning runs before the quotes are looked at. For "'a!b'" it leaves "'a", whose single
  // quote has no partner any more and therefore stays.
  auto f = [](std::string& t) { zlib::removequotes(t); };
  run_table({
      {"single quotes", f, "'C1'  ", "C1"},
      {"double around single: the outer pair only", f, "\"'X'\"", "'X'"},
      {"comment inside quotes: the closing quote goes with it", f, "'a!b'", "'a"},
      {"blank text", f, "   ", ""},
      {"lone quote", f, "'", "'"},
      {"empty pair", f, " ''  ", ""},
      {"blanks inside the pair", f, "\" /a b/ \"", "/a b/"},
      {"folder ending in a quote", f, "  /tmp/x/it's'  ", "/tmp/x/it's'"},
      {"folder beginning with a quote", f, "'tis/run.inp", "'tis/run.inp"},
      {"that folder in a pair", f, "\"/tmp/x/it's'\"", "/tmp/x/it's'"},
      {"a name ending in a double quote, in single quotes", f, "'/d/a\"'", "/d/a\""},
      {"different quotes are no pair", f, "\"/d/a'", "\"/d/a'"},
  });
}

// The same rule without the cleaning: blanks around are dropped, a "!" or a
// tab stays in the name.
TEST(TextQuotes, UnquotedName) {
  // The name is returned rather than written back, so it is compared exactly, with no padding to
  // the width of the text.
  const struct {
    const char* text;
    const char* name;
  } cases[] = {
      {"  'a b'  ", "a b"},   {"'/x/it's'", "/x/it's"},  {"/x/it's'", "/x/it's'"},
      {"\"'tis\"", "'tis"}, {"\"!x\t\"", "!x\t"},     {"\"", "\""},
      {"", ""},             {"   ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(zlib::unquoted_name(c.text), c.name) << "[" << c.text << "]";
}

TEST(TextReplace, RmcharAndReplace1) {
  // The match is replaced by as many blanks, and the search goes on in the changed text. With
  // "AAA" and "AA" the first match gives two blanks and an A, so the overlapping pair at the
  // second place no longer exists. "A " isn't found in "XA  " because its blank lies beyond the
  // trimmed length of 2.
  run_table({
      {"rmchar pairs", [](std::string& t) { zlib::rmchar(t, "--"); }, "A--B--C", "A  B  C"},
      {"rmchar sees changed text", [](std::string& t) { zlib::rmchar(t, "AA"); }, "AAA", "  A"},
      {"rmchar sub wider than text", [](std::string& t) { zlib::rmchar(t, "ABC"); }, "AB", "AB"},
      {"rmchar match must end in the trimmed text",
       [](std::string& t) { zlib::rmchar(t, "A "); }, "XA  ", "XA"},
      {"replace_1_char comma", [](std::string& t) { zlib::replace_1_char(t, ',', '.'); }, "1,5",
       "1.5"},
      {"replace_1_char blank within trimmed text",
       [](std::string& t) { zlib::replace_1_char(t, ' ', '_'); }, "A B  ", "A_B"},
  });
}

TEST(TextReplace, Replacechar) {
  // A row for replacechar, which changes the text and also fills a separate result, so it doesn't
  // fit the shared table.
  struct R {
    const char* what;
    std::string text, old_sub, new_sub;
    std::string text_after;
    std::string result_after;  // "#" marks an untouched result
  };
  const std::vector<R> cases = {
      {"comma to point", "1,5  ", ",", ".", "1.5", "1.5"},
      {"left to right on changed text", "aaa", "aa", "ab", "aba", "aba"},
      {"all blank text", "    ", ",", ".", "", "#"},
      {"old does not occur", "12.5", ",", ".", "12.5", "12.5"},
      {"unequal widths", "a,b", ",", "..", "a,b", "#"},
  };
  for (const R& c : cases) {
    // The result starts as "#" to tell a call that leaves it alone from one that fills it. An old
    // part that doesn't occur still fills it with the text; a blank text or parts of unequal width
    // don't.
    std::string t = c.text, result = "#";
    zlib::replacechar(t, result, c.old_sub, c.new_sub);
    // text_equal ignores trailing blanks, so these checks say nothing about the width of either
    // text.
    EXPECT_TRUE(zlib::text_equal(t, c.text_after)) << c.what;
    EXPECT_TRUE(zlib::text_equal(result, c.result_after)) << c.what << " result [" << result << "]";
  }
  // One character over the limit: the result must stay untouched although "x" occurs everywhere.
  std::string huge(zlib::kReplaceCharWidth + 1, 'x'), result = "#";
  zlib::replacechar(huge, result, "x", "y");
  EXPECT_EQ(result, "#");
}

TEST(TextCase, AsciiLettersOnly) {
  // C4 and E4 differ by 32, just as an ASCII capital and its small letter do, so a conversion that
  // isn't limited to A-Z and a-z would change them.
  std::string t = "AbC\xC4z\xE4 1";
  zlib::uc2lc(t);
  EXPECT_EQ(t, "abc\xC4z\xE4 1");
  zlib::lc2uc(t);
  EXPECT_EQ(t, "ABC\xC4Z\xE4 1");
}

TEST(TextWords, Nbwords) {
  EXPECT_EQ(zlib::nbwords(""), 0);
  EXPECT_EQ(zlib::nbwords("    "), 0);
  // Only blanks part words; a tab is an ordinary character of the word.
  EXPECT_EQ(zlib::nbwords("A\tB"), 1);
  EXPECT_EQ(zlib::nbwords("  A  B  "), 2);
  EXPECT_EQ(zlib::nbwords("ONE TWO THREE"), 3);
}

TEST(TextWords, LastWord) {
  auto lw = [](std::string& t) { zlib::last_word(t); };
  // A text of one word is kept, not emptied.
  auto lwr = [](std::string& t) { zlib::last_word_remove(t); };
  run_table({
      {"last_word one word", lw, "ONE  ", "ONE"},
      {"last_word two words", lw, "ONE TWO", "TWO"},
      {"last_word three words", lw, "ONE TWO THREE ", "THREE"},
      {"last_word single char", lw, "A", "A"},
      {"last_word_remove one word", lwr, "ONE", "ONE"},
      {"last_word_remove two words", lwr, "ONE TWO", "ONE"},
      {"last_word_remove three words", lwr, "ONE TWO THREE", "ONE TWO"},
  });
}

TEST(TextFixedWidth, PaddedComparison) {
  EXPECT_EQ(zlib::trimmed_length("AB  "), 2u);
  EXPECT_EQ(zlib::trimmed_length("   "), 0u);
  EXPECT_TRUE(zlib::text_equal("AB", "AB   "));
  // A shorter text is compared as if filled with blanks, so a letter after the blanks still makes
  // a difference.
  EXPECT_FALSE(zlib::text_equal("AB", "AB  C"));
  // A tab sorts below the blank that pads the shorter text.
  EXPECT_GT(zlib::text_compare("A", "A\t"), 0);
  EXPECT_LT(zlib::text_compare("A\t", "A"), 0);
  // Bytes compare unsigned.
  EXPECT_GT(zlib::text_compare("\xC4", "Z"), 0);
  EXPECT_EQ(zlib::fit_width("ABCDE", 3), "ABC");
  EXPECT_EQ(zlib::fit_width("AB", 4), "AB  ");
  // An empty view without storage (the sanitized build checks the copy).
  EXPECT_EQ(zlib::fit_width(std::string_view(), 3), "   ");
  // Appended, the same text after what the line holds.
  for (std::string_view t : {std::string_view("ABCDE"), std::string_view("AB"), std::string_view()})
    for (size_t w : {0u, 2u, 3u, 8u}) {
      // The line starts with a character so that overwriting shows up as well as wrong padding.
      // Width 0 must append nothing.
      std::string line = "X";
      zlib::append_fit(line, t, w);
      EXPECT_EQ(line, "X" + zlib::fit_width(t, w)) << t << " " << w;
    }
}

// The lines of a stream, read at once, are those std::getline gives: ends
// of file with and without a newline, empty lines, carriage returns and
// NULs kept, and lines across the reading's 64 KiB pieces.
TEST(StreamLines, AsGetlineGivesThem) {
  // Exactly 64 KiB. In the last text the first newline is therefore the first byte of the second
  // piece, and the line after it runs on into the third.
  const std::string piece(1 << 16, 'x');
  const std::vector<std::string> texts = {"",
                                          "\n",
                                          "\n\n",
                                          "a",
                                          "a\n",
                                          "a\n\nb",
                                          "a\r\nb\r\n",
                                          std::string("a\0b\nc", 5),
                                          piece,
                                          piece + "\n" + piece + "y\n\n" + piece.substr(5)};
  for (const std::string& text : texts) {
    std::istringstream by_line(text);
    std::vector<std::string> expected;
    // getline gives no empty line after a final newline: "a\n" is one line and "\n\n" is two empty
    // ones.
    for (std::string l; std::getline(by_line, l);) expected.push_back(l);
    std::istringstream at_once(text);
    EXPECT_EQ(zlib::stream_lines(at_once), expected) << "text of " << text.size() << " bytes";
    std::istringstream as_views(text);
    // Owns the bytes the views point to, so it must outlive them and stay unchanged while they are
    // used.
    std::string held;
    const std::vector<std::string_view> views = zlib::stream_line_views(as_views, held);
    EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), expected) << "views, text of " << text.size() << " bytes";
    // Equal content alone wouldn't show a view into some other buffer, so the bounds are checked
    // too.
    for (std::string_view v : views)
      EXPECT_TRUE(v.data() >= held.data() && v.data() + v.size() <= held.data() + held.size()) << "a view outside the text";
  }
}

// A stream that cannot seek, as a pipe or a decompressing reader.
class NoSeekBuf : public std::stringbuf {
 public:
  explicit NoSeekBuf(const std::string& s) : std::stringbuf(s, std::ios::in) {}

 protected:
  // Minus one is the standard answer of a failed seek. tellg asks through this function as well,
  // so neither position nor size can be had from such a stream.
  pos_type seekoff(off_type, std::ios::seekdir, std::ios::openmode) override { return pos_type(off_type(-1)); }
  pos_type seekpos(pos_type, std::ios::openmode) override { return pos_type(off_type(-1)); }
};

// The rest of a file after the lines already taken (the file read in one
// piece from where the stream stands), and of a stream that cannot say its
// size: the lines std::getline gives from there on.
TEST(StreamLines, TheRestOfAFileAndOfAStreamWithoutSize) {
  // Longer than 64 KiB, so this line can't fit in one piece.
  const std::string piece(70000, 'y');
  const std::vector<std::string> texts = {"", "a", "a\nb\n", "a\n\nb\nc", "\xEF\xBB\xBFh k l\n1 2 3\n",
                                          "one\ntwo\n" + piece + "\nthree"};
  const std::string name = (std::filesystem::temp_directory_path() / "ztext_rest_lines.txt").string();
  for (const std::string& text : texts)
    for (int taken = 0; taken <= 2; ++taken) {
      std::istringstream by_line(text);
      std::vector<std::string> expected;
      for (std::string l; std::getline(by_line, l);) expected.push_back(l);
      // A UTF-8 byte order mark is expected to be dropped only when reading starts at the
      // beginning. With a line already taken, the mark went with that line.
      if (taken == 0 && !expected.empty() && text.compare(0, 3, "\xEF\xBB\xBF") == 0) expected[0].erase(0, 3);
      // The count is held to the number of lines, since erasing past the end is undefined. For "a"
      // with two lines taken, one is erased and nothing is expected.
      expected.erase(expected.begin(), expected.begin() + std::min<std::ptrdiff_t>(
                                                             taken, static_cast<std::ptrdiff_t>(expected.size())));
      {
        // The unnamed stream closes at the end of the statement, so the text is on disk before the
        // file is opened for reading. Binary mode keeps the bytes as they are.
        std::ofstream(name, std::ios::binary) << text;
      }
      std::ifstream file(name, std::ios::binary);
      NoSeekBuf buf(text);
      std::istream unsized(&buf);
      for (std::istream* in : {static_cast<std::istream*>(&file), &unsized}) {
        std::string skip;
        for (int i = 0; i < taken; ++i) std::getline(*in, skip);
        // Taking more lines than there are sets the end and fail flags. They are cleared so that
        // the call starts on a good stream standing at the end, where no lines are left.
        in->clear();
        EXPECT_EQ(zlib::stream_lines(*in), expected)
            << (in == &file ? "file" : "unsized stream") << ", text of " << text.size() << " bytes, " << taken
            << " lines taken";
      }
      // The views of the same rest, into a text that held something before.
      std::ifstream again(name, std::ios::binary);
      // Fresh streams are needed, as the first pair has been read to its end.
      NoSeekBuf buf2(text);
      std::istream unsized2(&buf2);
      for (std::istream* in : {static_cast<std::istream*>(&again), &unsized2}) {
        std::string skip;
        for (int i = 0; i < taken; ++i) std::getline(*in, skip);
        in->clear();
        // The old content has a newline of its own, so text kept from before would show up as
        // extra lines.
        std::string held = "left over\nfrom before";
        const std::vector<std::string_view> views = zlib::stream_line_views(*in, held);
        EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), expected)
            << (in == &again ? "file" : "unsized stream") << " as views, text of " << text.size() << " bytes, "
            << taken << " lines taken";
      }
    }
  std::remove(name.c_str());
}

}  // namespace
