// The answers of a run as the built VZerna takes them: the record of an
// interactive run ("vzerna.inp") kept until the new run has an answer to
// record, answers longer than the line a question reads refused, and an
// answer refused at the keyboard said so and its question asked again.
#include <unistd.h>

#include "vz_test_support.h"

namespace vzerna::vztest {
namespace {

// A working folder with the shipped L-alanine model, an initialisation
// file naming the tables, and `record` as the older "vzerna.inp".
void folder_with_model(const TempDir& d, const std::string& record = "") {
  d.write("home/.config/zerna/zerna.ini", ini_with_tables());
  d.write("ala.par", slurp(source_file("examples/first-run/alanine_01.par")));
  if (!record.empty()) d.write("vzerna.inp", record);
}

const std::string kOlder = "ala.par\nWRIT\nDIPO\nY\nN\nMASS\nold.pdb\nSTOP\n";

TEST(Record, TheOlderRecordStaysUntilTheNewRunRecordsAnAnswer) {
  struct Case {
    const char* what;
    std::string args, keyboard;
    bool stdin_is_record;  // standard input reads "vzerna.inp" itself
    int status;
    std::string record;   // "vzerna.inp" after the run
    std::string said;     // on the console
  };
  const Case cases[] = {
      {"a mistyped command file, then the end of input", "vzerna.ipn", "", false, 1, kOlder,
       "interactive mode"},
      {"the end of input at the first question", "", "", false, 1, kOlder, "end of the input while asking"},
      {"the older record named as the model", "", "vzerna.inp\n", false, 1, kOlder,
       "AN OUTPUT FILE MAY NOT REPLACE A FILE THE RUN READS"},
      {"the record fed back as standard input", "", kOlder, true, 0, kOlder, "the run is not recorded over it"},
      {"a run that answers", "", "ala.par\nSTOP\n", false, 0, "ala.par\nSTOP\n", "end of VZerna"},
      // The end of input takes the defaults, up to the file question.
      {"a run that fails after its first answers", "", "ala.par\nWRIT\nDIPO\n", false, 1,
       "ala.par\nWRIT\nDIPO\nY\nN\nMASS\n", "ERROR DETECTED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d("vzerna_record_");
    folder_with_model(d, kOlder);
    if (c.stdin_is_record) {
      // The keyboard file and the record are one file under two names.
      ASSERT_EQ(::link(d.file("vzerna.inp").c_str(), d.file(".keyboard").c_str()), 0);
    }
    const ExeRun r = run_vzerna(d, c.args, c.keyboard);
    EXPECT_EQ(r.status, c.status) << r.console;
    EXPECT_EQ(d.slurp("vzerna.inp"), c.record) << r.console;
    EXPECT_NE(r.console.find(c.said), std::string::npos) << r.console;
    EXPECT_TRUE(d.temporaries().empty());
  }
}

// Cut to the line a question reads, a file name would name another file
// and a word another word: a command file stops naming its line, whatever
// blanks follow an answer being no part of it.
TEST(LongAnswers, ACutAnswerStopsACommandFileRun) {
  const std::string folder(200, 'D');
  const std::string long_name = folder + "/" + std::string(150, 'f') + ".pdb";  // 355 characters
  struct Case {
    const char* what;
    std::string commands;
    int status;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"a file name of 355 characters", "WRIT\nDIPO\nY\nN\nMASS\n" + long_name + "\n", 1,
       {"FILE NAME TOO LONG : more than 300 characters", "line 7 of the command file"}},
      {"a word answer with more after 80 characters", "WRIT\nDIPO" + std::string(90, ' ') + "X\n", 1,
       {"INVALID ANSWER", "line 3 of the command file", "expecting an answer of at most 80 characters"}},
      {"trailing blanks past the widths", "WRIT\nDIPO" + std::string(200, ' ') + "\nY" + std::string(300, ' ') +
                                               "\nN\nMASS\nd.pdb" + std::string(400, ' ') + "\n",
       0, {"end of vzerna program"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d("vzerna_long_");
    folder_with_model(d);
    std::filesystem::create_directories(d.path() / folder);
    d.write("run.inp", "ala.par\n" + c.commands);
    const ExeRun r = run_vzerna(d, "run.inp", "", true);
    const std::string said = r.console + d.slurp("vzerna.out");
    EXPECT_EQ(r.status, c.status) << said;
    for (const std::string& m : c.said) EXPECT_NE(said.find(m), std::string::npos) << m << "\n" << said;
    // Nothing is written under a cut name.
    EXPECT_TRUE(std::filesystem::is_empty(d.path() / folder));
    EXPECT_EQ(d.exists("d.pdb"), c.status == 0);
    EXPECT_TRUE(d.temporaries().empty());
  }
}

// Standard input without a command file is the keyboard: a refused answer
// is said so and its question asked again, and the run goes on with the
// next answer; only the answers taken are recorded.
TEST(KeyboardAnswers, ARefusedAnswerIsSaidAndItsQuestionAskedAgain) {
  TempDir d("vzerna_keys_");
  folder_with_model(d);
  const std::string long_name = std::string(120, 'D') + "/" + std::string(200, 'f') + ".pdb";
  const ExeRun r = run_vzerna(d, "", "ala.par\nWRIT\nXYZW\nYes\nDIPO\nMaybe\nY\nN\nMASS\n" + long_name + "\nd.pdb\nSTOP\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string property = "  Compute Property         NONE, AXIS, DIPO, [QUAD] : \n";
  const std::string all_atoms = "  Calculation using all atoms ? [Y]/ N : \n";
  const std::string file_question = " Dipole moment File Name ? ";
  // Each refusal is followed by the question again.
  EXPECT_NE(r.console.find(" INVALID ANSWER \"XYZW\"\n choose one of: NONE DIPO QUAD AXIS DIAX\n\n" + property),
            std::string::npos)
      << r.console;
  EXPECT_NE(r.console.find(" INVALID ANSWER \"YES\"\n choose one of: NONE DIPO QUAD AXIS DIAX\n\n" + property),
            std::string::npos)
      << r.console;
  EXPECT_NE(r.console.find(" INVALID ANSWER \"MAYBE\"\n choose one of: Y N\n\n" + all_atoms), std::string::npos)
      << r.console;
  EXPECT_NE(r.console.find(" FILE NAME TOO LONG : more than 300 characters, at most 300 (the width of a file name)\n"
                           "\n" + file_question),
            std::string::npos)
      << r.console;
  EXPECT_EQ(count_of(r.console, property), 3);
  EXPECT_EQ(count_of(r.console, all_atoms), 2);
  EXPECT_EQ(count_of(r.console, file_question), 2);
  EXPECT_TRUE(d.exists("d.pdb"));
  EXPECT_EQ(d.slurp("vzerna.inp"), "ala.par\nWRIT\nDIPO\nY\nN\nMASS\nd.pdb\nSTOP\n");
}

}  // namespace
}  // namespace vzerna::vztest
