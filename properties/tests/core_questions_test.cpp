// The question layer as tables of cases: word, real, integer and file
// questions in both run modes, with their defaults, STOP rules, refused
// answers, bounds, end of input and recording for replay.
#include <cmath>
#include <filesystem>
#include <fstream>

#include "properties/core/outputs.h"
#include "properties/core/questions.h"
#include "vz_test_support.h"

namespace vzerna::vztest {
namespace {

struct CharCase {
  const char* input;  // dialogue lines
  bool batch;
  bool lcuc;
  bool with_list;     // allowed words COOR and MASS
  const char* expect; // answer, "<STOP>" or "<FATAL>" (an answer out of step)
  const char* recorded;  // interactive recording ("" in a command file)
};

TEST(WordQuestion, TableOfCases) {
  const CharCase cases[] = {
      {"\n", true, false, true, "COOR", ""},
      {"", true, false, true, "COOR", ""},                  // end of the command file
      {"stop\n", true, false, false, "<STOP>", ""},
      {"Stop\n", true, false, false, "Stop", ""},          // only STOP and stop stop
      {"Stop\n", true, true, false, "<STOP>", ""},         // upper-cased first
      {"STOPPING\n", true, false, false, "STOPPING", ""},  // whole line in a command file
      {"  mass\n", true, false, true, "<FATAL>", ""},      // leading blanks count
      {"mass\n", true, false, true, "MASS", ""},
      {"XYZ\n", true, false, true, "<FATAL>", ""},         // refused: the run ends naming the line
      {"BAD\nMaSs\n", false, false, true, "MASS", "MASS\n"},
      {"\n", false, false, true, "COOR", "COOR\n"},
      {"", false, false, true, "COOR", "COOR\n"},          // end of standard input
      {"STOPPING\n", false, false, false, "<STOP>", ""},   // four characters at a terminal
      {"  a title  \n", false, false, false, "a title", "a title\n"},
  };
  for (const CharCase& c : cases) {
    Session s(c.batch);
    s.st().run.recorded.open(s.dir().path() / "vzerna.inp");
    s.feed(c.input);
    std::string answer;
    bool stopped = false;
    std::string fatal;
    try {
      const std::vector<std::string> words = c.with_list ? std::vector<std::string>{"COOR", "MASS"}
                                                         : std::vector<std::string>{};
      askanswer_char(s.st(), answer, c.with_list ? 4 : 20, "COOR", c.lcuc, " Which ?", " Your choice :", 4, words);
    } catch (const RunEnd&) {
      stopped = true;
    } catch (const VZernaError& e) {
      fatal = e.what();
    }
    s.st().run.recorded.close();
    const std::string got = stopped ? "<STOP>" : !fatal.empty() ? "<FATAL>" : answer;
    if (!fatal.empty()) {
      EXPECT_NE(fatal.find("INVALID ANSWER"), std::string::npos) << fatal;
      EXPECT_NE(fatal.find("line 1 of the command file"), std::string::npos) << fatal;
      EXPECT_NE(fatal.find("expecting one of: COOR MASS"), std::string::npos) << fatal;
    }
    EXPECT_EQ(got, c.expect) << c.input;
    EXPECT_EQ(s.dir().slurp("vzerna.inp"), c.recorded) << c.input;
  }
}

TEST(WordQuestion, LongQuestionsAndTheEcho) {
  Session s(true);
  s.feed("YES\n");
  std::string q(150, 'q');
  q[71] = ' ';  // a piece ending in a blank is trimmed
  std::string a;
  askanswer_char(s.st(), a, 3, "NO", false, q, " Your choice :");
  const std::string lst = s.listing();
  EXPECT_NE(lst.find("\n " + std::string(71, 'q') + " \n " + std::string(72, 'q') + " \n " + std::string(6, 'q') +
                     " \n"),
            std::string::npos)
      << lst;
  // The line that answered, with its number; then the label, two blanks and
  // the answer on one line, and the answer again.
  EXPECT_NE(lst.find("  command file line    1 : YES\nYour choice :  YES\nYES\n"), std::string::npos) << lst;
}

struct RealCase {
  std::string input;
  bool batch;
  int n;
  const char* question;
  std::string bounds;  // "", "MIN", "MAX", "MNX"
  std::vector<double> expect;  // empty: a STOP; {NaN}: the run ends naming the line
  const char* dialogue;  // a text the dialogue output (or the fatal message) must hold ("" for none)
};

const double kOut = std::nan("");

TEST(RealQuestion, TableOfCases) {
  const std::vector<RealCase> cases = {
      {"0.5\n", true, 3, "Interval of the grid ?", "", {0.5, 0.5, 0.5}, ""},
      {"0.5\n", true, 3, "grid steps ?", "", {kOut}, "expecting 3 real number(s)"},
      {"0.5\n1 1 1\n", false, 3, "grid steps ?", "", {1, 1, 1}, " You should give     3 real values "},
      {"\n", true, 3, "steps ?", "", {1, 2, 3}, ""},
      {"", true, 3, "steps ?", "", {1, 2, 3}, "end of the command file: the default is taken"},
      {"1.7 0.2 -4\n", true, 3, "steps ?", "MNX", {1.0, 0.2, 0.0}, ""},
      {"0 0 0\n", true, 3, "steps ?", "MIN", {0, 0, 0}, ""},
      {"-1 0 0\n", true, 3, "steps ?", "MIN", {kOut}, "expecting values not below 0.0 0.0 0.0"},
      {"-1 0 0\n0.5 0.5 0.5\n", false, 3, "steps ?", "MIN", {0.5, 0.5, 0.5}, ""},
      // At the terminal a refused answer is said so and the question asked again.
      {"-1 0 0\n0.5 0.5 0.5\n", false, 3, "steps ?", "MIN", {0.5, 0.5, 0.5},
       " steps ?  INVALID ANSWER \"-1 0 0\"\n expecting values not below 0.0 0.0 0.0\n\n steps ? "},
      {"0.5\n1 1 1\n", false, 3, "grid steps ?", "", {1, 1, 1},
       " INVALID ANSWER \"0.5\"\n You should give     3 real values \n\n grid steps ? "},
      // Past the 60 characters a real question reads the answer is not cut.
      {"1 1 1" + std::string(60, ' ') + "7\n0.5 0.5 0.5\n", false, 3, "steps ?", "", {0.5, 0.5, 0.5},
       " expecting an answer of at most 60 characters\n\n steps ? "},
      {"1 1 1" + std::string(60, ' ') + "7\n", true, 3, "steps ?", "", {kOut},
       "expecting an answer of at most 60 characters"},
      {"1 1 1" + std::string(60, ' ') + "\n", true, 3, "steps ?", "", {1, 1, 1}, ""},
      {"-0.5 NaN 1\n", true, 3, "range ?", "", {kOut}, "INVALID ANSWER \"-0.5 NaN 1\" IN line 1"},
      {"1 Infinity 1\n", true, 3, "factor ?", "MNX", {kOut}, "expecting finite numbers"},
      {"1e300 1 1\n", true, 3, "factor ?", "", {kOut}, "expecting finite numbers"},
      {"Inf 1 1\n2 2 2\n", false, 3, "factor ?", "", {2, 2, 2}, " You should give finite numbers "},
      {"STOP\n", true, 3, "steps ?", "", {}, ""},
  };
  for (const RealCase& c : cases) {
    Session s(c.batch);
    s.feed(c.input);
    std::vector<double> v;
    Bounds<double> b{{{0.0, 1.0}, {0.0, 1.0}, {0.0, 1.0}}, c.bounds};
    bool stopped = false;
    std::string fatal;
    try {
      askanswer_real(s.st(), c.n, v, "(3F9.4)", {1, 2, 3}, c.question, " values:", c.bounds.empty() ? nullptr : &b);
    } catch (const RunEnd&) {
      stopped = true;
    } catch (const VZernaError& e) {
      fatal = e.what();
    }
    if (c.expect.empty()) {
      EXPECT_TRUE(stopped) << c.input;
      continue;
    }
    if (std::isnan(c.expect[0])) {
      EXPECT_NE(fatal.find(c.dialogue), std::string::npos) << c.input << fatal;
      continue;
    }
    EXPECT_EQ(fatal, "") << c.input;
    EXPECT_EQ(v, c.expect) << c.input;
    const std::string out = c.batch ? s.listing() : s.console();
    if (*c.dialogue) {
      EXPECT_NE(out.find(c.dialogue), std::string::npos) << c.input << out;
    }
  }
}

TEST(RealQuestion, BoxesEchoAndEndOfInput) {
  // A six-value box must be ordered, strictly.
  Session s(false);
  s.feed("0 0 0 0 1 1\n0 0 0 1 1 1\n");
  std::vector<double> v;
  askanswer_real(s.st(), 6, v, "(6F6.2)", {0, 0, 0, 1, 1, 1}, "box ?", "box:");
  EXPECT_EQ(v, (std::vector<double>{0, 0, 0, 1, 1, 1}));
  EXPECT_NE(s.console().find(" 1rst value should be < 4th value"), std::string::npos);

  // Trailing zeros of the echo go, the point stays; the fields keep their
  // leading blanks.
  Session e(true);
  e.feed("1.5 10.0 2.25\n");
  askanswer_real(e.st(), 3, v, "(3F9.4)", {0, 0, 0}, "values ?", "values:");
  EXPECT_NE(e.listing().find("values:    1.5  10.   2.25"), std::string::npos) << e.listing();

  // A six-value box out of order in a command file ends the run.
  Session b(true);
  b.feed("0 0 0 0 1 1\n");
  EXPECT_NE(b.fatal([&] { askanswer_real(b.st(), 6, v, "(6F6.2)", {0, 0, 0, 1, 1, 1}, "box ?", "box:"); })
                .find("1rst value should be < 4th value"),
            std::string::npos);

  // The end of the terminal input before a real question is fatal.
  Session f(false);
  f.feed("");
  EXPECT_NE(f.fatal([&] { askanswer_real(f.st(), 1, v, "(F9.4)", {0}, "value ?", "v:"); })
                .find("cannot read a real number in line:"),
            std::string::npos);
}

TEST(IntegerQuestion, BoundsAreNeverClamped) {
  Bounds<int> b{{{0, 1}}, "MNX"};
  std::vector<int> v;
  Session s(true);
  s.feed("\n2\n");
  askanswer_int(s.st(), 1, v, "(I5)", {1}, "How many ?", "n =", &b);
  EXPECT_EQ(v, std::vector<int>{1});  // the default for the empty line
  // Out of its bounds in a command file: the run ends naming the line.
  EXPECT_NE(s.fatal([&] { askanswer_int(s.st(), 1, v, "(I5)", {1}, "How many ?", "n =", &b); })
                .find("INVALID ANSWER \"2\" IN line 2 of the command file"),
            std::string::npos);
  Session i(false);
  i.st().run.recorded.open(i.dir().path() / "vzerna.inp");
  i.feed("2\nx\n0\n");
  askanswer_int(i.st(), 1, v, "(I5)", {1}, "How many ?", "n =", &b);
  EXPECT_EQ(v, std::vector<int>{0});
  EXPECT_NE(i.console().find(" invalid values: should be larger than minimum &  smaller than max"),
            std::string::npos);
  // Each refused answer is named and the question asked again.
  EXPECT_NE(i.console().find("How many ?\n INVALID ANSWER \"2\"\n invalid values"), std::string::npos) << i.console();
  EXPECT_NE(i.console().find("How many ?\n INVALID ANSWER \"x\"\n expecting 1 whole number(s)\nHow many ?\n"),
            std::string::npos)
      << i.console();
  i.st().run.recorded.close();
  EXPECT_EQ(i.dir().slurp("vzerna.inp"), "    0\n");
  // At the end of the command file the default; at the end of the terminal
  // input a fatal error.
  Session e(true);
  e.feed("");
  askanswer_int(e.st(), 1, v, "(I5)", {7}, "n ?", "n =");
  EXPECT_EQ(v, std::vector<int>{7});
  Session f(false);
  f.feed("");
  EXPECT_FALSE(f.fatal([&] { askanswer_int(f.st(), 1, v, "(I5)", {1}, "n ?", "n ="); }).empty());
  // A word where a number is asked ends a command-file run.
  Session w(true);
  w.feed("TOT\n");
  EXPECT_NE(w.fatal([&] { askanswer_int(w.st(), 1, v, "(I5)", {1}, "n ?", "n ="); }).find("expecting 1 whole number(s)"),
            std::string::npos);
}

// STOP answers end the run at once with status 0, for every kind of question.
TEST(Questions, StopRules) {
  for (bool batch : {true, false}) {
    Session s(batch);
    std::vector<int> iv;
    std::fstream f;
    std::string name;
    s.feed("stop\n");
    EXPECT_THROW(askanswer_int(s.st(), 1, iv, "(I5)", {1}, "n ?", "n ="), RunEnd);
    s.feed("STOP\n");
    EXPECT_THROW(askopenfile(s.st(), 30, f, name, "file ?", "old"), RunEnd);
  }
}

TEST(FileQuestion, CommandFileRuns) {
  Session s(true);
  TempDir& d = s.dir();
  std::fstream f;

  // Empty answer with a default: the default exactly as passed.
  d.write("in.dat", "data\n");
  s.feed("\n");
  std::string name = d.file("in.dat");
  EXPECT_TRUE(askopenfile(s.st(), 30, f, name, "file ?", "old", true));
  EXPECT_EQ(name, d.file("in.dat"));
  std::string first;
  std::getline(f, first);
  EXPECT_EQ(first, "data");

  // A bare name is taken in the working directory, a comment is ignored.
  s.feed("in.dat   ! the data\n");
  name.clear();
  EXPECT_TRUE(askopenfile(s.st(), 30, f, name, "file ?", "old"));
  EXPECT_EQ(name, d.file("in.dat"));

  // An existing default output name is overwritten; another gets a dated name.
  // The old file stays until the new one is whole.
  d.write("gridmap.xplor", "old\n");
  s.feed("gridmap.xplor\n");
  EXPECT_TRUE(askopenfile(s.st(), 31, f, name, "grid ?", "new"));
  f << "new\n";
  EXPECT_EQ(d.slurp("gridmap.xplor"), "old\n");
  close_output(s.st(), f, name);
  EXPECT_EQ(d.slurp("gridmap.xplor"), "new\n");
  EXPECT_TRUE(d.temporaries().empty());
  d.write("map.xplor", "old\n");
  s.feed("map.xplor\n");
  EXPECT_TRUE(askopenfile(s.st(), 31, f, name, "grid ?", "new"));
  close_output(s.st(), f, name);
  EXPECT_NE(name, d.file("map.xplor"));
  EXPECT_EQ(name.substr(name.size() - 6), ".xplor");
  EXPECT_EQ(name.find(d.str() + "map_"), 0u) << name;
  EXPECT_EQ(d.slurp("map.xplor"), "old\n");

  // A tolerated name is opened as "unknown": an existing file is replaced.
  d.write("cp.dat", "old\n");
  s.feed("\n");
  name = d.file("cp.dat");
  EXPECT_TRUE(askopenfile(s.st(), 23, f, name, "cp file ?", "new", true, d.file("cp.dat")));
  close_output(s.st(), f, name);
  EXPECT_EQ(d.slurp("cp.dat"), "");

  // An output naming a file the run reads ends the run; the file is kept.
  s.feed("in.dat\n");
  const std::string m = s.fatal([&] { askopenfile(s.st(), 31, f, name, "out ?", "new"); });
  EXPECT_NE(m.find("AN OUTPUT FILE MAY NOT REPLACE A FILE THE RUN READS : " + d.file("in.dat")), std::string::npos) << m;
  EXPECT_EQ(d.slurp("in.dat"), "data\n");

  // "blank" accepts an empty answer: nothing opened, the name unchanged.
  s.feed("\n");
  name = "keep.par";
  EXPECT_FALSE(askopenfile(s.st(), 1, f, name, "par ?", "old", false, std::string("blank")));
  EXPECT_EQ(name, "keep.par");
}

TEST(FileQuestion, CommandFileFailuresAreFatal) {
  struct Case {
    const char* answer;
    const char* status;
    const char* message;
  };
  const Case cases[] = {
      {"missing.dat\nother.dat\n", "old", " cannot open  file: "},
      {"\n", "old", " No file name is given for the grid !!"},
      // A file that cannot be created under "unknown": fatal at once rather
      // than asking again on the following lines.
      {"nodir/sub/x.dat\nnext.dat\n", "unknown", " cannot open  file: "},
  };
  for (const Case& c : cases) {
    Session s(true);
    s.feed(c.answer);
    std::fstream f;
    std::string name;
    const std::string m = s.fatal([&] { askopenfile(s.st(), 40, f, name, "file ?", c.status); });
    EXPECT_NE(m.find(c.message), std::string::npos) << c.answer << m;
  }
}

TEST(FileQuestion, InteractiveAppendAndRetries) {
  Session s(false);
  s.st().run.recorded.open(s.dir().path() / "vzerna.inp");
  s.dir().write("out.txt", "first\n");
  s.feed("out.txt\nA\n");
  std::fstream f;
  std::string name;
  ASSERT_TRUE(askopenfile(s.st(), 31, f, name, "out ?", "new"));
  f << "second\n";
  close_output(s.st(), f, name);
  EXPECT_EQ(s.dir().slurp("out.txt"), "first\n\n    \nsecond\n");

  // A missing input file is asked again at a terminal; the answer that
  // opened is recorded, bare.
  s.dir().write("in.dat", "x\n");
  s.feed("wrong.dat\n\n" + s.dir().file("in.dat") + "\n");
  ASSERT_TRUE(askopenfile(s.st(), 30, f, name, "in ?", "old"));
  EXPECT_NE(s.console().find("  WARNING !  file:  " + s.dir().file("wrong.dat") + "   not found "), std::string::npos);
  EXPECT_NE(s.console().find(" Please, give a file name :"), std::string::npos);
  s.st().run.recorded.close();
  EXPECT_EQ(s.dir().slurp("vzerna.inp"), "out.txt\nin.dat\n");
}

}  // namespace
}  // namespace vzerna::vztest
