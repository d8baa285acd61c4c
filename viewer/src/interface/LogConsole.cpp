// Standard-output redirection to the log window, the message handler and
// the log file of the viewer.
#include "interface/LogConsole.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <fcntl.h>
#include <unistd.h>

#include <QStandardPaths>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextStream>

#include "commons/GlobalConfig.h"

Flux::Flux(int size) : area_(static_cast<size_t>(size > 0 ? size : 0)) {
  if (area_.empty())
    setp(nullptr, nullptr);
  else
    setp(area_.data(), area_.data() + area_.size());
}

int Flux::sync() {
  const std::ptrdiff_t n = pptr() - pbase();
  if (n <= 0) return 0;
  std::string text(pbase(), static_cast<size_t>(n));
  if (!text.empty() && text.back() == '\n') text.pop_back();
  writeString(text);
  setp(pbase(), epptr());
  return 0;
}

int Flux::overflow(int c) {
  sync();
  if (c == traits_type::eof()) return 0;
  if (area_.empty()) {
    writeString(std::string(1, static_cast<char>(c)));
  } else {
    *pptr() = static_cast<char>(c);
    pbump(1);
  }
  return 0;
}

void ConsoleFlux::writeString(const std::string& text) {
  if (text.size() < 2) return;  // bare line ends and single characters
  const QString shown = QString::fromUtf8(text.c_str());
  edit_->append(shown);
  if (fileMuted_ || !log_ || !log_->isOpen()) return;
  // The file is plain text: what the window renders, as append() decides.
  QString plain = Qt::mightBeRichText(shown) ? QTextDocumentFragment::fromHtml(shown).toPlainText() : shown;
  while (plain.endsWith('\n')) plain.chop(1);
  QTextStream s(log_);
  s << plain << "\n";
  s.flush();
}

QFile& GlobalLogFile() {
  // The message handler is a plain function: the file it writes is
  // process-wide by nature.
  static QFile file("/tmp/zernaviewer.log");
  return file;
}

void MsgOut(QtMsgType type, const QMessageLogContext&, const QString& message) {
  // Text others left held comes first, in the window and in the file.
  std::cout.flush();
  QFile& log = GlobalLogFile();
  if (log.isOpen()) {
    QTextStream s(&log);
    s << message << "\n";
    s.flush();
  }
  // The log window shows debug messages only when asked to.
  if (type == QtDebugMsg && !(Global_Config && Global_Config->debugLog)) return;
  const char* prefix = nullptr;
  switch (type) {
    case QtDebugMsg: prefix = "<b><font color=#0000CC>DEBUG ></font></b> "; break;
    case QtWarningMsg: prefix = "<b><font color=#FF0000>WARNING ></font></b> "; break;
    case QtCriticalMsg: prefix = "<b><font color=#CC0066>CRITICAL ></font></b> "; break;
    // Results a user asked for (the developer action's field analysis).
    case QtInfoMsg: prefix = "<b><font color=#006600>INFO > </font></b>"; break;
    case QtFatalMsg: prefix = "<b><font color=#000000>FATAL ></font></b> "; break;
    default: return;
  }
  // This line is in the file already.
  auto* console = dynamic_cast<ConsoleFlux*>(std::cout.rdbuf());
  if (console) console->setFileMuted(true);
  std::cout << prefix << message.toUtf8().constData() << std::endl;
  if (console) console->setFileMuted(false);
  if (type == QtFatalMsg) std::abort();
}

namespace {

bool openFresh(QFile& file, const QString& path) {
  const QByteArray p = path.toLocal8Bit();
  // Two viewers started at once may both unlink and then race to create:
  // the loser tries again rather than falling back.
  int fd = -1;
  for (int tries = 0; tries < 5 && fd < 0; ++tries) {
    if (::unlink(p.constData()) != 0 && errno != ENOENT) return false;
    fd = ::open(p.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  file.setFileName(path);
  if (file.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) return true;
  ::close(fd);
  return false;
}

}  // namespace

bool resetLogFile(const QString& path, QString* note) {
  QFile& file = GlobalLogFile();
  if (file.isOpen()) file.close();
  if (openFresh(file, path)) return true;
  const QString why = QString::fromLocal8Bit(std::strerror(errno));
  QString folder = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  const QString own = folder + "/zernaviewer.log";
  const bool ok = !folder.isEmpty() && openFresh(file, own);
  if (note)
    *note = ok ? "The log file " + path + " could not be created (" + why + "): the log is written to " + own
               : "The log file " + path + " could not be created (" + why + "): no log file is written";
  return ok;
}
