// Runs of VZerna as a user or the viewer drives it: the start-up forms, the
// fatal exits and their status, the words of parts not in this build, the
// stop words, and the replay of an interactive run as a command file.
#include <streambuf>

#include "properties/core/vtext.h"
#include "properties/model/library.h"
#include "vz_test_support.h"

namespace vzerna::vztest {
namespace {

const std::string kBanner = "### ERROR DETECTED !! PROGRAM RUN ABORTED ###";

// A copy of the shipped L-alanine model in `dir`; returns its bare name.
std::string alanine_in(const TempDir& dir) {
  dir.write("ala.par", slurp(source_file("examples/first-run/alanine_01.par")));
  return "ala.par";
}

TEST(StartUp, FormsOfTheFirstArgument) {
  TempDir home, work, other;
  HomeGuard h(home.path());
  h.write_ini("FILE  DIR   " + work.str() + "\n" + ini_with_tables());
  alanine_in(work);
  alanine_in(other);

  // No argument: interactive, working directory from FILE DIR.
  InProcessRun r = run_in_process({}, "ala.par\nSTOP\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.console.find(" as indicated in 'zerna.ini' file by FILE DIR "), std::string::npos);
  EXPECT_NE(work.slurp("vzerna.out").find("opened molecular parameters file :  " + work.str() + "ala.par"),
            std::string::npos);
  EXPECT_EQ(work.slurp("vzerna.inp"), "ala.par\nSTOP\n");

  // "%" and a parameter file with its folder: the folder is the working
  // directory and the model is read without a question.
  r = run_in_process({"%" + other.str() + "ala.par"}, "STOP\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.console.find(" is indicated by argument (input file) "), std::string::npos);
  EXPECT_NE(other.slurp("vzerna.out").find("  end of vzerna software "), std::string::npos);
  EXPECT_EQ(other.slurp("vzerna.inp"), other.str() + "ala.par\nSTOP\n");

  // A command file named without folder is looked for in FILE DIR, quietly.
  work.write("job.inp", "ala.par\n");
  r = run_in_process({"job.inp"}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console.find("! WARNING !"), std::string::npos);
  EXPECT_NE(r.console.find("Running VZerna using the commands file " + work.str() + "job.inp"), std::string::npos);
  EXPECT_NE(work.slurp("vzerna.out").find(" end of vzerna program "), std::string::npos);

  // A command file with its folder: that folder wins over FILE DIR.
  other.write("run.inp", "ala.par\nEND\n");
  r = run_in_process({other.str() + "run.inp"}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(other.slurp("vzerna.check").find(" vzerna command = END"), std::string::npos);

  // A missing command file: warnings, then an interactive run.
  r = run_in_process({other.str() + "none.inp"}, "ala.par\nQUIT\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.console.find("  The program will be run in interactive mode"), std::string::npos);

  // An empty command file is fatal.
  other.write("empty.inp", "");
  r = run_in_process({other.str() + "empty.inp"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.console.find(kBanner), std::string::npos);
  EXPECT_NE(r.console.find("exists but is empty"), std::string::npos);
}

// Quotes on the working folder: a matched pair encloses its name and is
// dropped; a lone quote at either end belongs to the folder's or the file's
// own name (a folder it's', as an older viewer or a user writes it to
// zerna.ini unquoted). The run lists into that folder.
TEST(StartUp, OnlyAMatchedPairOfQuotesEnclosesAName) {
  struct Case {
    const char* what;
    std::string file;   // the command file under the test's folder
    std::string ini;    // FILE DIR line of zerna.ini ("@" is the folder), "" for none
    std::string arg;    // as the shell is given it
    std::string shown;  // working directory on the console ("@" is the folder)
  };
  const Case cases[] = {
      {"ini folder ending in a quote", "it's'/job.inp", "FILE DIR @it's'", "job.inp", "@it's'/"},
      {"ini folder beginning with a quote", "'tis/job.inp", "FILE  DIR  'tis", "job.inp", "'tis/"},
      {"ini folder in double quotes", "it's'/job.inp", "FILE DIR \"@it's'\"", "job.inp", "@it's'/"},
      {"ini folder in single quotes", "a b/job.inp", "FILE DIR '@a b'", "job.inp", "@a b/"},
      {"command file ending in a quote", "job/run'", "", "\"job/run'\"", "job/"},
      {"argument beginning with a quote", "'tis/job.inp", "", "\"'tis/job.inp\"", "'tis/"},
      {"argument in single quotes", "a b/job.inp", "", "\"'a b/job.inp'\"", "a b/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    auto at_d = [&dir](std::string s) {
      if (const size_t at = s.find('@'); at != std::string::npos) s.replace(at, 1, dir.str());
      return s;
    };
    const std::string folder = c.file.substr(0, c.file.rfind('/') + 1);
    write_file(dir.path() / "home/.config/zerna/zerna.ini", at_d(c.ini) + "\n" + ini_with_tables());
    dir.write(folder + "ala.par", slurp(source_file("examples/first-run/alanine_01.par")));
    dir.write(c.file, "ala.par\nEND\n");
    const ExeRun r = run_vzerna(dir, c.arg, "", true);
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_NE(r.console.find(" " + at_d(c.shown) + "\n"), std::string::npos) << r.console;
    EXPECT_NE(r.console.find("Running VZerna using the commands file"), std::string::npos) << r.console;
    EXPECT_NE(dir.slurp(folder + "vzerna.out").find("opened molecular parameters file :  " + at_d(c.shown) + "ala.par"),
              std::string::npos)
        << r.console;
  }
}

// Fatal exits of command-file runs through the built program with standard
// input closed (the viewer's way): banner on standard output and in the
// listing, nothing of it in the check file, status 1, no wait.
TEST(FatalExits, CommandFileRunsEndWithTheBannerAndStatus1) {
  struct Case {
    const char* script;
    const char* listing_text;  // in the listing
  };
  const Case cases[] = {
      {"ala.par\nSURF\n", " This command does not exist :\n\nSURF"},
      {"ala.par\nINTE\nDEN\nTOT\n+ALL\nEND\n56501\nZC\n+ALL\nEND\n", "NO ATOMIC BASIN SELECTED FOR INTEGRATION"},
      {"ala.par\nSELE\n+ATOM\nXX 1\nEND\n", "atom specification: XX 1"},
      {"nofile.par\n", " cannot open molecular parameters file: "},
      {"ala.par\nSELE\n+ZONE\n", "end of the input inside an atom selection"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    alanine_in(dir);
    write_file(dir.path() / "home/.config/zerna/zerna.ini", ini_with_tables());
    dir.write("run.inp", c.script);
    const ExeRun r = run_vzerna(dir, dir.str() + "run.inp", "", true);
    EXPECT_EQ(r.status, 1) << c.script;
    EXPECT_NE(r.console.find(kBanner), std::string::npos) << c.script << r.console;
    const std::string lst = dir.slurp("vzerna.out");
    EXPECT_NE(lst.find(kBanner), std::string::npos) << c.script;
    EXPECT_NE(lst.find(c.listing_text), std::string::npos) << c.script << lst;
    EXPECT_EQ(dir.slurp("vzerna.check").find("ERROR DETECTED"), std::string::npos) << c.script;
  }
}

// A stream that fails the test when anything reads it.
class Tripwire : public std::streambuf {
 public:
  bool touched = false;

 protected:
  int_type underflow() override {
    touched = true;
    return traits_type::eof();
  }
};

// In a command-file run started without a terminal the program never reads
// standard input: the INIT menu and a missing wave-function file act as at
// its end, a fatal exit does not wait.
TEST(FatalExits, CommandFileRunsNeverReadStandardInput) {
  TempDir home, work;
  HomeGuard h(home.path());
  h.write_ini("FILE  TABL  " + data_file("zerna.tab") + "\nFILE  WAVE  " + work.str() + "nowhere/WAVEF\n");
  alanine_in(work);
  work.write("run.inp", "ala.par\nINIT\nSURF\n");
  Tripwire trip;
  std::istream in(&trip);
  VZernaState st;
  std::ostringstream console;
  st.io.console = &console;
  st.run.terminal = &in;
  st.run.terminal_tty = false;
  const std::string arg = work.str() + "run.inp";
  const char* argv[] = {"VZerna", arg.c_str()};
  EXPECT_EQ(vzerna_main(st, 2, argv), 1);
  EXPECT_FALSE(trip.touched);
  EXPECT_NE(console.str().find(" vzerna interactive > available commands:"), std::string::npos);

  // The wave functions of a calculation: ten attempts, each with the INIT
  // menu, then the fatal error.
  Session s;
  s.st().run.terminal = &in;
  s.st().filemodule.wavefil = work.str() + "nowhere/WAVEF";
  s.st().filemodule.zerna_fil_ini = h.ini().string();
  const std::string m = s.fatal([&] { openwavfil(s.st()); });
  EXPECT_NE(m.find("problem in opening WAVE FUNCTIONs FILE"), std::string::npos);
  EXPECT_EQ(count_of(s.console(), " please type command  INIT  "), 10);
  EXPECT_FALSE(trip.touched);
}

TEST(FatalExits, InteractiveErrorsWaitForReturn) {
  TempDir home, work;
  HomeGuard h(home.path());
  h.write_ini("FILE  DIR   " + work.str() + "\n" + ini_with_tables());
  alanine_in(work);
  const InProcessRun r = run_in_process({}, "ala.par\nSTAT\n\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.console.find(" please type  <return>  to STOP VZerna "), std::string::npos);
  // An unknown word in an interactive run is only reported.
  const InProcessRun u = run_in_process({}, "ala.par\nSURF\nEXIT\n");
  EXPECT_EQ(u.status, 0);
  EXPECT_NE(u.console.find(" command not known: SURF"), std::string::npos);
}

TEST(CommandWords, StopWordsAndBlankLines) {
  TempDir home, work;
  HomeGuard h(home.path());
  h.write_ini("FILE  DIR   " + work.str() + "\n" + ini_with_tables());
  alanine_in(work);
  for (const char* w : {"stop", "Quit", "  exit", "END", "fini"}) {
    const InProcessRun r = run_in_process({}, std::string("ala.par\n") + w + "\n");
    EXPECT_EQ(r.status, 0) << w;
    std::string word = vt::upper(vt::trim(w));
    EXPECT_EQ(work.slurp("vzerna.inp"), "ala.par\n" + word + "\n") << w;
  }
  // The first blank line shows the menu, then every fourth.
  const InProcessRun r = run_in_process({}, "ala.par\n\n\n\n\n\nSTOP\n");
  EXPECT_EQ(count_of(r.console, " vzerna interactive > available commands:"), 3);
  // LS and DIR are not recorded; SYST is recorded whole.
  const InProcessRun s = run_in_process({}, "ala.par\nDIR\nSYST true   \nSTOP\n");
  EXPECT_EQ(work.slurp("vzerna.inp"), "ala.par\nSYST true\nSTOP\n");
  (void)s;
}

// An interactive run with a wrong and a blank answer, recorded in
// "vzerna.inp" and replayed as a command file: the same selection and the
// same files.
TEST(Replay, InteractiveRunReplaysAsACommandFile) {
  TempDir home, a, b;
  HomeGuard h(home.path());
  h.write_ini("FILE  DIR   " + a.str() + "\n" + ini_with_tables());
  a.write("pep.par", kPeptide);
  const std::string keyboard =
      "pep.par\n"
      "PARA\n"
      "\n"         // blank answer: the current parameter file
      "SELE\n"
      "+ZONE 1 1\n"
      "FOO\n"      // not a sub-word
      "\n"
      "-atom CB\n"
      "+ATOM\n"
      "O 2\n"
      "END\n"
      "SELE\n"
      "Q\n"        // not Y or N: asked again
      "N\n"
      "+CHEM\n"
      "H\n"
      "SAVE\n"
      "n\n"
      "frag.par\n"
      "END\n"
      "AXYZ\n"
      "\n"
      "STOP\n";
  const InProcessRun r = run_in_process({}, keyboard);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string recorded = a.slurp("vzerna.inp");
  EXPECT_EQ(recorded.find("FOO"), std::string::npos);
  EXPECT_EQ(recorded.find("\nQ\n"), std::string::npos);

  b.write("pep.par", kPeptide);
  b.write("replay.inp", recorded);
  const InProcessRun p = run_in_process({b.str() + "replay.inp"}, "");
  ASSERT_EQ(p.status, 0) << p.console;

  auto selected_block = [](const std::string& lst) {
    const size_t s = lst.rfind(" selected atoms : ");
    if (s == std::string::npos) return std::string();
    const size_t e = std::min(lst.find(" write file.xyz", s), lst.find("AXYZ", s));
    return lst.substr(s, e - s);
  };
  const std::string la = a.slurp("vzerna.out"), lb = b.slurp("vzerna.out");
  EXPECT_FALSE(selected_block(la).empty());
  EXPECT_EQ(selected_block(la), selected_block(lb));
  auto body = [](std::string t) { return t.substr(t.find('\n')); };  // without the dated header
  EXPECT_EQ(body(a.slurp("frag.par")), body(b.slurp("frag.par")));
  EXPECT_EQ(a.slurp("mol.xyz"), b.slurp("mol.xyz"));
  EXPECT_EQ(count_of(a.slurp("mol.xyz"), "\n"), 11);
}

}  // namespace
}  // namespace vzerna::vztest
