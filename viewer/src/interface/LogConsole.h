// The log of the viewer: standard output redirected, a line at a time, to
// the log window and the log file, and Qt's messages written to the log
// file and, behind a coloured level prefix, to the same window.
#pragma once

#include <streambuf>
#include <string>
#include <vector>

#include <QFile>
#include <QString>
#include <QtGlobal>

class QTextEdit;

// A stream buffer that hands what it holds to a sink at every flush and
// whenever its put area is full.
class Flux : public std::streambuf {
 public:
  explicit Flux(int size);
  ~Flux() override = default;
  Flux(const Flux&) = delete;
  Flux& operator=(const Flux&) = delete;

 protected:
  int sync() override;
  int overflow(int c) override;
  virtual void writeString(const std::string& text) = 0;

 private:
  std::vector<char> area_;
};

// Standard output into the log window, one paragraph per flushed piece,
// and each shown piece as its plain text into the log file, if any.
class ConsoleFlux : public Flux {
 public:
  explicit ConsoleFlux(QTextEdit* edit, QFile* log = nullptr) : Flux(256), edit_(edit), log_(log) {}
  // Hands on what is still held while the sink is still this one.
  ~ConsoleFlux() override { sync(); }

  // While set, shown pieces are kept out of the file: the message handler
  // has written its message there already, without the level prefix.
  void setFileMuted(bool muted) { fileMuted_ = muted; }

 protected:
  void writeString(const std::string& text) override;

 private:
  QTextEdit* edit_;
  QFile* log_;
  bool fileMuted_ = false;
};

// Qt's message handler: the bare message to the log file, the prefixed one
// to standard output (and so to the log window); a fatal message aborts.
void MsgOut(QtMsgType type, const QMessageLogContext& context, const QString& message);

// The log file the handler appends to, open for the whole run.
QFile& GlobalLogFile();

// Empties the log file at start-up. The fixed path is shared by every user
// of the machine: the old file is removed and a new one created only if
// nothing is there (no link is followed). When that fails the log goes to a
// file of the user's own runtime folder; `note` then says where and why.
// Returns false when no log file could be opened at all.
bool resetLogFile(const QString& path, QString* note);
