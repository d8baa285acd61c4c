// The job runner every dialog uses: what counts as a failure (crash, exit
// code, an "error" line even when it arrives in pieces), the lines handed
// on whole, and one properties-program job at a time.
#include <gtest/gtest.h>

#include <QWidget>

#include "jobs_support.h"
#include "window_support.h"

namespace {

// What the receivers in runShell wrote down during one run. The status values keep their order, so
// a test can ask for true first and false last.
struct Outcome {
  bool succeeded = false, failed = false;
  QStringList lines;
  QList<bool> status;
};

// Runs one shell script through the given runner and returns what its signals told. The receivers
// point at the local result and stay connected after the return, so a runner used for a second
// script must be disconnected first.
Outcome runShell(JobRunner& job, const QString& script) {
  Outcome o;
  QObject::connect(&job, &JobRunner::succeeded, [&] { o.succeeded = true; });
  QObject::connect(&job, &JobRunner::failed, [&] { o.failed = true; });
  QObject::connect(&job, &JobRunner::linesRead, [&](QStringList l) { o.lines << l; });
  QObject::connect(&job, &JobRunner::status, [&](bool b) { o.status << b; });
  // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions that return
  // void.
  EXPECT_TRUE(job.start("/bin/sh", {"-c", script}, QDir::tempPath()));
  // The wait turns the event loop until the runner is no longer busy and once more after that, so
  // signals queued at the end still reach the result before it is returned.
  EXPECT_TRUE(waitForEnd(&job));
  return o;
}

TEST(JobRunner, FailureIsNeverSuccess) {
  struct Case {
    const char* what;
    const char* script;
    bool fails;
  };
  // "Terrorist" holds the letters "error" inside a word and must pass, so a plain search for these
  // letters would fail the second case. In the split case neither chunk holds the whole word: only
  // the joined line " Zerna error , check" does. The last case needs the text after the final line
  // break to be judged as well when the program ends.
  const Case cases[] = {
      {"clean run", "echo ' Zerna job finished  '", false},
      {"warnings are not errors", "echo ' Check for 3 WARNINGs in zerna.out'; echo 'Terrorist'", false},
      {"crash", "echo start; kill -SEGV $$", true},
      {"non-zero exit", "echo done; exit 3", true},
      {"upper case line", "echo '### ERROR DETECTED !! PROGRAM RUN ABORTED ###'", true},
      {"lower case, exit 0", "echo ' Zerna error , check: /tmp/zerna.out'; exit 0", true},
      {"word split across chunks", "printf ' Zerna err'; sleep 0.3; printf 'or , check\\n'; sleep 0.3; echo end", true},
      {"last line without end", "printf 'NORMAL TERMINATION\\nError in file'", true},
  };
  QWidget dialog;
  for (const Case& c : cases) {
    JobProfile p;
    // Takes the run out of the one-at-a-time rule that OnePropertiesJobAtATime checks.
    p.exclusiveVZerna = false;
    JobRunner job(p, &dialog);
    // Has to exist before the run, because a failing script brings up its message box while
    // runShell is still waiting.
    ScriptedAnswers answers;
    const Outcome o = runShell(job, c.script);
    EXPECT_EQ(o.failed, c.fails) << c.what;
    // Exactly one of the two signals has to come: neither and both fail alike.
    EXPECT_NE(o.succeeded, o.failed) << c.what;
    EXPECT_FALSE(o.status.isEmpty()) << c.what;
    // EXPECT_FALSE above lets the test go on, and first() and last() must not be called on an
    // empty list.
    if (!o.status.isEmpty()) {
      EXPECT_TRUE(o.status.first()) << c.what;
      EXPECT_FALSE(o.status.last()) << c.what;
    }
    EXPECT_EQ(answers.asked.size(), c.fails ? 1u : 0u) << c.what;
  }
}

// The failure box names what the program said: its error line and the
// lines after it, even when they come in later chunks; a failure without an
// error line keeps the dialog's text alone.
TEST(JobRunner, FailureBoxHoldsTheProgramsErrorLines) {
  struct Case {
    const char* what;
    const char* script;
    QStringList said;  // lines of the box after the dialog's text
  };
  // The first case also fixes how lines are cleaned: the blanks before "Zerna error" go, the two
  // blanks after "check:" stay, and the empty line from the bare echo is dropped from between the
  // two reasons.
  const Case cases[] = {
      {"reason in later chunks",
       "echo ' step 1'; echo '  Zerna error , check:  zerna.out'; sleep 0.3; echo ' atom does not exist: XX9';"
       " sleep 0.3; echo; echo ' while computing local axis #1 of atom    1 ALA O1'; exit 1",
       {"Zerna error , check:  zerna.out", "atom does not exist: XX9", "while computing local axis #1 of atom    1 ALA O1"}},
      {"banner and reason in one chunk, exit 0",
       "printf '### ERROR DETECTED !! PROGRAM RUN ABORTED ###\\n  INVALID KAPPA NUMBER FOR ATOM #   1\\n'",
       {"### ERROR DETECTED !! PROGRAM RUN ABORTED ###", "INVALID KAPPA NUMBER FOR ATOM #   1"}},
      {"crash", "echo start; kill -SEGV $$", {}},
      {"non-zero exit", "echo done; exit 3", {}},
  };
  QWidget dialog;
  for (const Case& c : cases) {
    JobProfile p;
    p.program = "Zerna";
    p.exclusiveVZerna = false;
    p.problemText = " Zerna has encountered a problem! \nPlease check in zerna.out or zerna.check files";
    JobRunner job(p, &dialog);
    ScriptedAnswers answers;
    const Outcome o = runShell(job, c.script);
    EXPECT_TRUE(o.failed) << c.what;
    // ASSERT, because the next line reads asked[0].
    ASSERT_EQ(answers.asked.size(), 1u) << c.what;
    const QString text = answers.asked[0].text;
    // With no error line to quote, the box must equal the dialog's text exactly, with nothing
    // added to it.
    if (c.said.isEmpty()) {
      EXPECT_EQ(text, p.problemText) << c.what;
      continue;
    }
    // The beginning and the end are checked apart, so what separates the dialog's text from the
    // quoted lines is left open.
    EXPECT_TRUE(text.startsWith(p.problemText + "\n")) << c.what << "\n" << text.toStdString();
    EXPECT_TRUE(text.endsWith("\n" + c.said.join("\n"))) << c.what << "\n" << text.toStdString();
  }
}

TEST(JobRunner, LinesArriveWholeAndInOrder) {
  QWidget dialog;
  JobProfile p;
  p.exclusiveVZerna = false;
  JobRunner job(p, &dialog);
  // The pauses part the output into "  cycle  lo", "op", a line break and " 1/3 ", then "1/1", a
  // line break and "last". The pieces must join into three lines with their leading blanks kept,
  // and "last" must be handed on though no line break ends it.
  const Outcome o = runShell(job, "printf '  cycle  lo'; sleep 0.2; printf 'op\\n 1/3 '; sleep 0.2; printf '1/1\\nlast'");
  EXPECT_EQ(o.lines, (QStringList{"  cycle  loop", " 1/3 1/1", "last"}));
}

TEST(JobRunner, MissingProgramAndKillLeaveNothingRunning) {
  QWidget dialog;
  JobProfile p;
  p.exclusiveVZerna = false;
  {
    JobRunner job(p, &dialog);
    ScriptedAnswers answers;
    Outcome o;
    QObject::connect(&job, &JobRunner::failed, [&] { o.failed = true; });
    QObject::connect(&job, &JobRunner::status, [&](bool b) { o.status << b; });
    // The result of start is not looked at here: the failure is expected through the signals and
    // the box.
    job.start("/nonexistent/VZerna", {"vzerna_zw.inp"}, QDir::tempPath());
    EXPECT_TRUE(waitForEnd(&job));
    EXPECT_TRUE(o.failed);
    ASSERT_FALSE(o.status.isEmpty());
    EXPECT_FALSE(o.status.last());
    ASSERT_EQ(answers.asked.size(), 1u);
    // A program that cannot be started gets its own text, not the problemText of a program that
    // ran and failed.
    EXPECT_EQ(answers.asked[0].text, p.failedStartText);
  }
  JobRunner job(p, &dialog);
  Outcome o;
  QObject::connect(&job, &JobRunner::failed, [&] { o.failed = true; });
  QObject::connect(&job, &JobRunner::succeeded, [&] { o.succeeded = true; });
  job.start("/bin/sleep", {"30"}, QDir::tempPath());
  // Gives the process up to 5 s to be really running, so that kill meets a live program and not
  // one still starting.
  QElapsedTimer t;
  t.start();
  while (!job.isRunning() && t.elapsed() < 5000) QCoreApplication::processEvents();
  job.kill();
  // The 5 s limit is far below the 30 s of the sleep, so passing shows that kill ended the
  // program.
  EXPECT_TRUE(waitForEnd(&job, 5000));
  EXPECT_TRUE(o.failed);
  EXPECT_FALSE(o.succeeded);
  EXPECT_FALSE(job.isRunning());
}

TEST(JobRunner, OnePropertiesJobAtATime) {
  QWidget dialog;
  // The first two profiles leave exclusiveVZerna at its default and so compete for the one place;
  // the third opts out.
  JobProfile a, b, other;
  a.owner = "2D contour map";
  b.owner = "Critical Points Search";
  other.program = "Zerna";
  other.exclusiveVZerna = false;
  JobRunner first(a, &dialog), second(b, &dialog), refinement(other, &dialog);
  ASSERT_TRUE(first.start("/bin/sleep", {"30"}, QDir::tempPath()));
  // Made after the first job has started, so the one box counted below belongs to the refused
  // second job.
  ScriptedAnswers answers;
  EXPECT_FALSE(second.start("/bin/sh", {"-c", "true"}, QDir::tempPath()));
  ASSERT_EQ(answers.asked.size(), 1u);
  EXPECT_TRUE(answers.asked[0].text.contains("2D contour map")) << answers.asked[0].text.toStdString();
  // A refused start must leave the runner idle, as the same runner is started again at the end of
  // the test.
  EXPECT_FALSE(second.isBusy());
  // Jobs of the other programs are not held back.
  EXPECT_TRUE(refinement.start("/bin/sh", {"-c", "true"}, QDir::tempPath()));
  EXPECT_TRUE(waitForEnd(&refinement));
  first.kill();
  ASSERT_TRUE(waitForEnd(&first, 5000));
  // The place has to be given back after a killed job too, or no later properties job could start.
  EXPECT_EQ(JobRunner::vzernaHolder(), nullptr);
  EXPECT_TRUE(second.start("/bin/sh", {"-c", "true"}, QDir::tempPath()));
  EXPECT_TRUE(waitForEnd(&second));
}

// VZerna's report of an output it found taken (its two lines, as it writes
// them) names the file the job wrote; other files keep their names, and
// the next job starts with none renamed.
TEST(JobRunner, OutputsRenamedAsVZernaReports) {
  QWidget dialog;
  JobProfile p;
  p.exclusiveVZerna = false;
  JobRunner job(p, &dialog);
  // A rename takes both lines, the warning and then the new name. The third name has no warning of
  // its own before it, and the warning about grid has no new name after it, so neither may rename
  // anything. The first name has a blank and two dots in it, which the reading of the lines must
  // survive.
  runShell(job,
           "echo; echo ' Warning! The file  my map.v2.xplor  already exists !';"
           "echo ' The new file is named :  my map_20270103_031500.v2.xplor';"
           "echo ' The new file is named :  stray.xplor'; echo ' Warning! The file  grid  already exists !'");
  // The report gives bare names while the question is a full path: the folder /w is kept and only
  // the file name is exchanged.
  struct Case {
    const char* given;
    const char* written;
  };
  for (const Case& c : {Case{"/w/my map.v2.xplor", "/w/my map_20270103_031500.v2.xplor"}, Case{"/w/grid", "/w/grid"},
                        Case{"/w/other.xplor", "/w/other.xplor"}})
    EXPECT_EQ(job.writtenAs(c.given).toStdString(), c.written) << c.given;
  // The first run's receivers hold its result, gone now.
  QObject::disconnect(&job, nullptr, nullptr, nullptr);
  // A second run on the same runner with no report in its output, so a rename left over from the
  // first run would show in the check below.
  runShell(job, "echo ' Normal termination'");
  EXPECT_EQ(job.writtenAs("/w/my map.v2.xplor").toStdString(), "/w/my map.v2.xplor");
}

}  // namespace
