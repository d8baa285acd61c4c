// Expansion of command files: comments, INCL, GOTO/ADDR, LOOP, STOP, OMIT
// and line widths.
#include <map>
#include <sstream>

#include "commands/preprocess.h"
#include "commands_fixture.h"
#include "Lib/fortran_io.h"

namespace zerna::cmdtest {
namespace {

// Builds the line that the expansion puts before each pass of a loop. The prefix is 12 characters
// long and the name is padded or cut to 15, so the pass number starts at column 28 whatever the
// name's length.
std::string info(const std::string& name, int i, int n) {
  std::string s = "INFO  LOOP  " + name;
  s.resize(12 + 15, ' ');
  std::string r = s + fio::fmt_i(i, 5) + "  /  " + fio::fmt_i(n, 5);
  return r;
}

// An empty error means the expansion must succeed, and then lines and omits are compared. With an
// error set, those two are ignored.
struct ExpandCase {
  const char* name;
  std::map<std::string, std::string> files;  // included files
  std::string text;                           // command file
  std::vector<std::string> lines;             // expected list (when no error)
  int omits;
  std::string error;                          // expected fatal message part
};

// Fills files with a chain of the given depth and returns the command text that opens it. Depth 2
// gives inc1.inp holding "INCL inc2.inp" and inc2.inp holding "SCAL 1".
std::string nested_includes(int depth, std::map<std::string, std::string>& files) {
  // inc1 includes inc2 ... the last one holds the command.
  for (int k = 1; k <= depth; ++k) {
    std::string body = k < depth ? "INCL inc" + std::to_string(k + 1) + ".inp\n" : "SCAL 1\n";
    files["inc" + std::to_string(k) + ".inp"] = body;
  }
  return "INCL inc1.inp\n";
}

// The names become test names, so they must be unique and hold only letters, digits or
// underscores.
std::vector<ExpandCase> cases() {
  std::vector<ExpandCase> c;
  c.push_back({"CommentsAndBlankLines", {}, "! only a comment\n\n   \nREFI 5 ! refine\n\tSCAL 2\r\n", {"REFI 5", "SCAL 2"}, 0, ""});
  c.push_back({"OnlyComments", {}, "! a\n\n! b\n", {}, 0, ""});
  // The GOTO and ADDR lines stay in the result. The OMIT jumped over is not counted, hence 0.
  c.push_back({"ForwardGoto", {}, "GOTO L1\nSCAL 1\nOMIT 1 2 3\nADDR L1\nSCAL 2\n", {"GOTO L1", "ADDR L1", "SCAL 2"}, 0, ""});
  // The target is sought only below the GOTO, so the search runs to the end of the input and is
  // fatal.
  c.push_back({"BackwardGotoIsNotFound", {}, "ADDR L1\nGOTO L1\nSCAL 1\n", {}, 0, "END OF Zerna input FILE:"});
  c.push_back({"GotoTargetWithCommentDoesNotMatch", {}, "GOTO L1\nADDR L1 ! here\nSCAL 1\n", {}, 0,
               "END OF Zerna input FILE:"});
  // Unlike a GOTO target, the ADDR that closes a loop may carry a comment. LOOP and ADDR
  // themselves leave no line in the result, only the INFO lines and the body.
  c.push_back({"LoopClosedByAddrWithComment", {}, "LOOP L1 2\nSCAL 1\nADDR L1 ! end\n",
               {info("L1", 1, 2), "SCAL 1", info("L1", 2, 2), "SCAL 1"}, 0, ""});
  // OMIT lines are counted after expansion: one in the body times three passes gives 3.
  c.push_back({"LoopNameFirstOrCountFirst", {}, "LOOP 3 L1\nOMIT 1 0 0\nADDR L1\n",
               {info("L1", 1, 3), "OMIT 1 0 0", info("L1", 2, 3), "OMIT 1 0 0", info("L1", 3, 3), "OMIT 1 0 0"}, 3, ""});
  // The inner loop is expanded again in each outer pass: two passes of 6 lines, then SCAL 3, make
  // 13.
  c.push_back({"NestedLoops", {}, "LOOP A 2\nSCAL 1\nLOOP B 2\nSCAL 2\nADDR B\nADDR A\nSCAL 3\n",
               {info("A", 1, 2), "SCAL 1", info("B", 1, 2), "SCAL 2", info("B", 2, 2), "SCAL 2",
                info("A", 2, 2), "SCAL 1", info("B", 1, 2), "SCAL 2", info("B", 2, 2), "SCAL 2", "SCAL 3"},
               0, ""});
  c.push_back({"LoopCountZeroDropsBody", {}, "LOOP A 0\nSCAL 1\nADDR A\nSCAL 2\n", {"SCAL 2"}, 0, ""});
  // Refused before any copy is made: the expansion would never end.
  c.push_back({"HugeLoopCount", {}, "LOOP A 2000000000\nSCAL 1\nADDR A\n", {}, 0,
               "The number of command lines is too large"});
  // Two words fail on the word count; the next case has three, but neither A nor B can be read as
  // a count.
  c.push_back({"LoopWithTwoWords", {}, "LOOP A\nSCAL 1\nADDR A\n", {}, 0, "expecting 3 words"});
  c.push_back({"LoopUnreadable", {}, "LOOP A B\n", {}, 0, "CANNOT READ LOOP"});
  c.push_back({"StopInsideLoop", {}, "LOOP A 2\nSTOP\nADDR A\n", {}, 0, "Expecting end of LOOP A before the command STOP"});
  // Nothing after STOP is handled: the OMIT is not counted and the missing file raises no error.
  c.push_back({"StopEndsTheCommandFile", {}, "SCAL 1\nSTOP\nOMIT 1 1 1\nINCL missing.inp\n", {"SCAL 1", "STOP"}, 0, ""});
  c.push_back({"StopInIncludedFileEndsOnlyThatFile", {{"part.inp", "SCAL 1\nSTOP\nSCAL 9\n"}},
               "INCL part.inp\nSCAL 2\n", {"SCAL 1", "STOP", "SCAL 2"}, 0, ""});
  c.push_back({"ExitIsAnOrdinaryLine", {}, "EXIT\nSCAL 1\n", {"EXIT", "SCAL 1"}, 0, ""});
  c.push_back({"OmitCountedThroughIncludes", {{"o.inp", "OMIT 1 1 1\nOMIT 2 2 2\n"}}, "INCL o.inp\nOMIT 3 3 3\n",
               {"OMIT 1 1 1", "OMIT 2 2 2", "OMIT 3 3 3"}, 3, ""});
  c.push_back({"MissingIncludedFile", {}, "INCL nothere.inp\n", {}, 0, " INCLUDE FILE DOES NOT EXIST: "});
  // Only four letters of the word count: INCLUDE is INCL, and the name
  // follows the word, in any case and after any blanks.
  c.push_back({"IncludeSpelledOut", {{"hdr.inc", "SCAL 1\n"}, {"b.inc", "SCAL 3\n"}},
               "INCLUDE hdr.inc\nSCAL 2\ninclude\t  b.inc ! the rest\nINCL   hdr.inc\n",
               {"SCAL 1", "SCAL 2", "SCAL 3", "SCAL 1"}, 0, ""});
  c.push_back({"MissingFileSpelledOut", {}, "INCLUDE nothere.inp\n", {}, 0, "/nothere.inp"});
  {
    ExpandCase e{"EightNestedIncludesAreAccepted", {}, "", {"SCAL 1"}, 0, ""};
    e.text = nested_includes(8, e.files);
    c.push_back(e);
  }
  {
    ExpandCase e{"NinthNestedIncludeEndsTheRun", {}, "", {}, 0, "The number of recursive file inclusions is too large"};
    e.text = nested_includes(9, e.files);
    c.push_back(e);
  }
  // The 199 characters kept are the 5 of "SCAL " and 194 sevens.
  c.push_back({"LongLinesAreCutAt199", {}, "SCAL " + std::string(300, '7') + "\n", {"SCAL " + std::string(194, '7')}, 0, ""});
  return c;
}

class Expand : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(Expand, Table) {
  const ExpandCase& c = GetParam();
  // A new Session for each case keeps the OMIT count and the included files of one case out of the
  // next.
  Session s;
  for (const auto& [name, text] : c.files) s.dir().write(name, text);
  std::istringstream in(c.text);
  std::vector<std::string> got;
  std::string error;
  try {
    got = expand_command_file(s.st(), in);
  } catch (const ZernaError& e) {
    error = e.what();
  }
  // If an expected error never comes, error is still empty, the search fails and so does the case.
  if (!c.error.empty()) {
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    return;
  }
  // Stops here on an unexpected error, so its message is shown rather than a mismatch with an
  // empty list.
  ASSERT_EQ(error, "");
  EXPECT_EQ(got, c.lines);
  EXPECT_EQ(s.st().hklsettings.NOMIT_FILE, c.omits);
}

INSTANTIATE_TEST_SUITE_P(Commands, Expand, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<ExpandCase>& i) { return std::string(i.param.name); });

TEST(Expand, SkippedLinesOfAGotoAreListed) {
  Session s;
  std::istringstream in("GOTO L1\nSCAL 7\nADDR L1\n");
  expand_command_file(s.st(), in);
  std::string l = s.listing();
  EXPECT_NE(l.find("!!!! SCAL 7"), std::string::npos);
}

// LOOP and ADDR are missing from the expanded lines but still appear in the listing, marked "!!".
// The body is listed once for each pass, so SCAL 1 appears twice.
TEST(Expand, LoopPassesAreListed) {
  Session s;
  std::istringstream in("LOOP L1 2\nSCAL 1\nADDR L1\n");
  expand_command_file(s.st(), in);
  std::string l = s.listing();
  EXPECT_NE(l.find("!! LOOP L1 2"), std::string::npos);
  EXPECT_NE(l.find("!! ADDR L1"), std::string::npos);
  EXPECT_EQ(count_of(l, "SCAL 1"), 2);
}

}  // namespace
}  // namespace zerna::cmdtest
