// One child job of a dialog: launch, output follow-up, failure test, kill.
// Every job dialog (property maps, critical points, moments, energies, 3D
// grids, refinement console, import and transfer) owns one and gives it its
// texts as data.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>

class QWidget;

// Cuts a child's output into whole lines, whatever the chunks: text up to a
// NUL byte, 8-bit characters, line ends removed.
class LineJoiner {
 public:
  QStringList feed(QByteArray chunk);
  QStringList finish();  // the unfinished last line, if any

 private:
  QByteArray pending_;
};

// What differs from one dialog to the next.
struct JobProfile {
  QString program = "VZerna";  // named in the messages
  QString owner;               // the dialog, as a refusal names it
  // Jobs of the properties program share "vzerna_zw.inp", "vzerna.out" and
  // "cp.dat" in the working directory: only one may run at a time.
  bool exclusiveVZerna = true;
  // Information lines on the process's state changes (empty: none).
  QString startedText, runningText, finishedText;
  QString failedStartText = "VZerna failed to start (VZerna may be already running in another process for instance)!";
  QString killLine = "<font color=#FF0000> VZerna job killed ! </font>";
  QString problemText = " VZerna has encountered a problem! \nPlease check in vzerna.out or vzerna.check files";
  bool echoOutput = true;  // output lines to the log window
  // Every failure box waits for the child's end, so that the dialog's log
  // already holds the program's output when it shows (the box of an error
  // line always waits, for the lines that say what went wrong).
  bool boxAfterOutput = false;
};

class JobRunner : public QObject {
  Q_OBJECT
 public:
  JobRunner(JobProfile profile, QWidget* dialog);
  ~JobRunner() override;

  // False, after a box naming the job that holds the properties program,
  // when another dialog's VZerna job has not ended yet.
  bool mayStart();
  // Starts `program` with `args` in `workdir`; standard input is the file
  // `input` when given, else closed at once unless `keepInput`.
  bool start(const QString& program, const QStringList& args, const QString& workdir, const QString& input = {},
             bool keepInput = false);
  void kill();

  bool isRunning() const;  // the process is in the state Running
  bool isBusy() const;     // from the start until the end is handled
  bool hasFailed() const { return failed_; }
  QString failure() const { return reason_; }
  QProcess* process() const { return process_; }
  const JobProfile& profile() const { return profile_; }
  // The text of the failure box, for a run whose files are elsewhere.
  void setProblemText(const QString& text) { profile_.problemText = text; }
  // The dialog's job that holds the properties program, if any.
  static JobRunner* vzernaHolder();
  // The file the last job wrote for an output it was given as `path`:
  // VZerna keeps an existing file under any but its standard names and
  // writes to a dated name in the same folder, which it reports.
  QString writtenAs(const QString& path) const;

  // A line reports a failure when it holds the word "error", in any case.
  static bool isErrorLine(const QString& line);

 signals:
  void status(bool running);        // launch, start and every end
  void linesRead(QStringList lines);  // complete output lines, in order
  void succeeded(int exitCode);     // normal exit, code 0, no error line
  void failed(QString reason);      // crash, kill, non-zero exit, error line, no start
  void ended();                     // after succeeded or failed

 private slots:
  void readOutput();
  void stateChanged(QProcess::ProcessState state);
  void processError(QProcess::ProcessError error);
  void processFinished(int exitCode, QProcess::ExitStatus status);

 private:
  void takeLines(const QStringList& lines);
  void noteRename(const QString& line);
  void fail(const QString& reason, bool box, bool waitForEnd = false);
  void showPendingBox();
  // The failure box: the dialog's text and the program's own error lines.
  QString boxText() const;
  void release();

  JobProfile profile_;
  QWidget* dialog_;
  QProcess* process_;
  LineJoiner joiner_;
  bool busy_ = false;
  bool failed_ = false;
  bool killed_ = false;
  bool boxShown_ = false;
  bool boxPending_ = false;  // a failure box held back until the end
  // Non-empty lines still taken into the reason after an error line.
  int reasonLines_ = 0;
  static constexpr int kReasonLines = 3;
  static constexpr int kErrorGraceMs = 5000;
  // Bumped by every start: a grace kill of an earlier job is dropped.
  unsigned run_ = 0;
  QString reason_;
  // The program's error line and the lines after it, as it printed them.
  QStringList errorLines_;
  // VZerna's renamed outputs of this job: bare name given -> bare name written.
  QHash<QString, QString> renamed_;
  QString existing_;  // the bare name of the last "already exists" report
  static QPointer<JobRunner> holder_;
};
