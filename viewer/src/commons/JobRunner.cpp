#include "commons/JobRunner.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

#include <iostream>

#include "commons/UsefullFunctions.h"

QPointer<JobRunner> JobRunner::holder_;

JobRunner::JobRunner(JobProfile profile, QWidget* dialog)
    : QObject(dialog), profile_(std::move(profile)), dialog_(dialog), process_(new QProcess(this)) {
  connect(process_, &QProcess::readyReadStandardOutput, this, &JobRunner::readOutput);
  connect(process_, &QProcess::stateChanged, this, &JobRunner::stateChanged);
  connect(process_, &QProcess::errorOccurred, this, &JobRunner::processError);
  connect(process_, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this, &JobRunner::processFinished);
}

JobRunner::~JobRunner() {
  // A child left running goes on after the viewer ends.
  disconnect(process_, nullptr, this, nullptr);
  release();
}

JobRunner* JobRunner::vzernaHolder() { return holder_.data(); }

bool JobRunner::isErrorLine(const QString& line) {
  static const QRegularExpression word("\\berror\\b", QRegularExpression::CaseInsensitiveOption);
  return word.match(line).hasMatch();
}

bool JobRunner::isRunning() const { return process_->state() == QProcess::Running; }
bool JobRunner::isBusy() const { return busy_; }

bool JobRunner::mayStart() {
  if (busy_) return false;
  if (!profile_.exclusiveVZerna || !holder_ || holder_ == this) return true;
  const QString text = "VZerna is already running a job of the " + holder_->profile_.owner +
                       " dialog.\nWait for it to end or kill it before starting another one.";
  qWarning() << text;
  popDialog(" VZerna is busy !", text, dialog_, QMessageBox::Warning, 1, "OK");
  return false;
}

bool JobRunner::start(const QString& program, const QStringList& args, const QString& workdir, const QString& input,
                      bool keepInput) {
  if (!mayStart()) return false;
  busy_ = true;
  failed_ = killed_ = boxShown_ = boxPending_ = false;
  reasonLines_ = 0;
  reason_.clear();
  errorLines_.clear();
  renamed_.clear();
  existing_.clear();
  ++run_;
  joiner_ = LineJoiner();
  if (profile_.exclusiveVZerna) holder_ = this;
  process_->setWorkingDirectory(workdir);
  process_->setStandardInputFile(input.isEmpty() ? QString() : input);
  emit status(true);
  process_->start(program, args, QIODevice::ReadWrite);
  if (input.isEmpty() && !keepInput) process_->closeWriteChannel();
  return true;
}

QString JobRunner::writtenAs(const QString& path) const {
  const QFileInfo given(path);
  const auto it = renamed_.constFind(given.fileName());
  return it == renamed_.constEnd() ? path : given.dir().filePath(it.value());
}

void JobRunner::noteRename(const QString& line) {
  static const QRegularExpression exists("^\\s*Warning! The file\\s+(.+\\S)\\s+already exists !\\s*$");
  static const QRegularExpression named("^\\s*The new file is named :\\s+(.*\\S)\\s*$");
  QRegularExpressionMatch m = exists.match(line);
  if (m.hasMatch()) {
    existing_ = m.captured(1);
    return;
  }
  m = named.match(line);
  if (m.hasMatch() && !existing_.isEmpty()) {
    renamed_.insert(existing_, m.captured(1));
    existing_.clear();
  }
}

void JobRunner::kill() {
  if (!busy_) return;
  qWarning().noquote() << profile_.killLine;
  killed_ = true;
  fail(" " + profile_.program + " job killed", false);
  process_->kill();
}

QStringList LineJoiner::feed(QByteArray chunk) {
  // Text ends at a NUL byte, as the consoles never write one on purpose.
  const int nul = chunk.indexOf('\0');
  if (nul >= 0) chunk.truncate(nul);
  pending_ += chunk;
  const int end = pending_.lastIndexOf('\n');
  if (end < 0) return {};
  // The programs write text and file names in the local 8-bit encoding,
  // the one the viewer hands them names in.
  QStringList lines = QString::fromLocal8Bit(pending_.left(end)).split('\n');
  pending_ = pending_.mid(end + 1);
  for (QString& l : lines)
    if (l.endsWith('\r')) l.chop(1);
  return lines;
}

QStringList LineJoiner::finish() {
  QByteArray rest = pending_;
  pending_.clear();
  if (rest.isEmpty()) return {};
  if (rest.endsWith('\r')) rest.chop(1);
  return {QString::fromLocal8Bit(rest)};
}

void JobRunner::readOutput() { takeLines(joiner_.feed(process_->readAllStandardOutput())); }

// Hands on whole lines: a word "error" split over two chunks is seen once
// joined.
void JobRunner::takeLines(const QStringList& lines) {
  if (lines.isEmpty()) return;
  // The failure is known before the dialog sees the lines, so that what
  // follows an error (the program's usual closing lines) never reads as a
  // normal end.
  bool errorSeen = false;
  for (const QString& l : lines) {
    noteRename(l);
    if (!failed_ && isErrorLine(l)) {
      errorLines_ << l.trimmed();
      fail("error reported: " + l.trimmed(), true, true);
      errorSeen = true;
      reasonLines_ = kReasonLines;
      continue;
    }
    // The lines after the banner say what went wrong; they may come in
    // later chunks.
    if (reasonLines_ > 0 && !l.trimmed().isEmpty()) {
      --reasonLines_;
      reason_ += "\n" + l.trimmed();
      errorLines_ << l.trimmed();
      qWarning().noquote() << l.trimmed();
    }
  }
  if (profile_.echoOutput)
    for (const QString& l : lines) std::cout << "<font color=#006600>" << l.toStdString() << "</font>" << std::endl;
  emit linesRead(lines);
  // The program stops by itself on a fatal error, after its reason lines;
  // a child that waits for an answer instead must not hang the dialog.
  if (errorSeen) {
    const unsigned run = run_;
    QTimer::singleShot(kErrorGraceMs, this, [this, run] {
      if (busy_ && run == run_ && process_->state() != QProcess::NotRunning) process_->kill();
    });
  }
}

void JobRunner::stateChanged(QProcess::ProcessState state) {
  // After an error or a kill the job is over for the user: no "running" or
  // "finished" line under the failure.
  if (failed_) return;
  QString text;
  if (state == QProcess::Starting) {
    text = profile_.startedText;
  } else if (state == QProcess::Running) {
    text = profile_.runningText;
  } else {
    text = profile_.finishedText;
  }
  if (!text.isEmpty()) printInfoLine(text);
}

void JobRunner::processError(QProcess::ProcessError error) {
  if (!busy_) return;
  if (error != QProcess::FailedToStart) {
    // A crash ends in processFinished as well.
    if (error == QProcess::Crashed) return;
    fail(" " + profile_.program + " : process error " + QString::number(int(error)), true);
    return;
  }
  fail(profile_.failedStartText, false);
  if (!boxShown_) {
    boxShown_ = true;
    popDialog(" An error occured !", profile_.failedStartText, dialog_, QMessageBox::Critical, 1, "OK");
  }
  release();
  emit failed(reason_);
  emit status(false);
  emit ended();
}

void JobRunner::processFinished(int exitCode, QProcess::ExitStatus status) {
  if (!busy_) return;
  takeLines(joiner_.feed(process_->readAllStandardOutput()));
  takeLines(joiner_.finish());
  if (status == QProcess::CrashExit) {
    qCritical() << "Abnormal termination";
    fail(killed_ ? reason_ : " " + profile_.program + " crashed", !killed_);
  } else if (exitCode != 0) {
    fail(" " + profile_.program + " ended with exit code " + QString::number(exitCode), true);
  }
  release();
  if (failed_) {
    emit failed(reason_);
    showPendingBox();
  } else {
    printInfoLine(" Normal Termination ");
    emit succeeded(exitCode);
  }
  emit this->status(false);
  emit ended();
}

void JobRunner::fail(const QString& reason, bool box, bool waitForEnd) {
  if (failed_) return;
  failed_ = true;
  reason_ = reason;
  qWarning().noquote() << reason;
  if (box && !boxShown_) {
    if (profile_.boxAfterOutput || waitForEnd) {
      boxPending_ = true;
      return;
    }
    boxShown_ = true;
    popDialog(" An error occured !", boxText(), dialog_, QMessageBox::Warning, 1, "OK");
  }
}

QString JobRunner::boxText() const {
  if (errorLines_.isEmpty()) return profile_.problemText;
  return profile_.problemText + "\n\n" + profile_.program + " says:\n" + errorLines_.join("\n");
}

void JobRunner::showPendingBox() {
  if (!boxPending_ || boxShown_) return;
  boxPending_ = false;
  boxShown_ = true;
  popDialog(" An error occured !", boxText(), dialog_, QMessageBox::Warning, 1, "OK");
}

void JobRunner::release() {
  busy_ = false;
  if (holder_ == this) holder_ = nullptr;
}
