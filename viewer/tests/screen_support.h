// The built ZernaViewer driven from outside as a user drives it: started in
// a scratch home on the virtual X server, clicked and typed at through the
// X server (xdotool), looked at in screenshots (import). Where its widgets
// are and what its log window says come from the program's probe
// (ZERNA_VIEWER_PROBE); its log file is read through the descriptor it holds.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <optional>
#include <vector>

#include "viewer_test_support.h"

namespace screen {

// Generous waits: a busy machine draws with software GL.
constexpr int kWait = 30000;

inline void pause(int ms) { QThread::msleep(static_cast<unsigned long>(ms)); }

// One line of a probe answer: kind, name, numbers and texts.
struct Thing {
  QStringList f;
  QString kind() const { return f.value(0); }
  QString name() const { return f.value(1); }
  QRect rect() const { return QRect(f.value(2).toInt(), f.value(3).toInt(), f.value(4).toInt(), f.value(5).toInt()); }
  QPoint centre() const { return rect().center(); }
  QPointF point() const { return QPointF(f.value(2).toDouble(), f.value(3).toDouble()); }
};

inline bool tool(const char* name) {
  return QProcess::execute("sh", {"-c", QString("command -v %1 >/dev/null").arg(name)}) == 0;
}

// Skips a test on a machine without the tools that drive the window.
#define SCREEN_TOOLS_OR_SKIP()                                                      \
  if (!screen::tool("xdotool") || !screen::tool("import"))                         \
  GTEST_SKIP() << "xdotool or import (imagemagick) not installed"

class Viewer {
 public:
  // `settings`: text of a zernaviewer.ini to start from (none: a first start).
  explicit Viewer(const QStringList& args = {}, const QString& cwd = QString(), const QString& settings = QString()) {
    QDir(dir_.path()).mkpath("home/.config/zerna");
    QDir(dir_.path()).mkpath("home/run");
    QDir(dir_.path()).mkpath("probe");
    QFile::setPermissions(path("home/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!settings.isEmpty()) writeText(settingsPath(), settings);
    start(args, cwd);
  }
  ~Viewer() { kill(); }
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  QString path(const QString& rel) const { return dir_.path() + "/" + rel; }
  QString settingsPath() const { return path("home/.config/zerna/zernaviewer.ini"); }

  // A new run in the same home (the settings and files of the last stay).
  void start(const QStringList& args = {}, const QString& cwd = QString()) {
    kill();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", path("home"));
    env.insert("XDG_CONFIG_HOME", path("home/.config"));
    env.insert("XDG_RUNTIME_DIR", path("home/run"));
    env.insert("ZERNA_VIEWER_PROBE", path("probe"));
    env.insert("LIBGL_ALWAYS_SOFTWARE", "1");
    // A user's UTF-8 locale: file names are UTF-8 bytes.
    env.insert("LC_ALL", "C.UTF-8");
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(cwd.isEmpty() ? dir_.path() : cwd);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(QProcess::nullDevice());
    QFile::remove(path("probe/ask"));
    QFile::remove(path("probe/answer"));
    process_.start(ZERNA_VIEWER_EXE, args);
    ASSERT_TRUE(process_.waitForStarted(kWait)) << process_.errorString().toStdString();
    ASSERT_TRUE(waitForLog("ZernaViewer is READY")) << "no start: " << log().toStdString();
    ASSERT_TRUE(waitFor([this] { return !find("view", "view").rect().isEmpty(); })) << "no view on the screen";
  }

  bool running() { return process_.state() == QProcess::Running; }
  void kill() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(kWait);
  }
  // Waits for the program to end by itself.
  bool ended(int ms = kWait) { return process_.state() == QProcess::NotRunning || process_.waitForFinished(ms); }

  // The probe's answer to a question, one entry a line.
  std::vector<Thing> ask(const QString& question) {
    const QString answer = path("probe/answer"), askFile = path("probe/ask");
    QFile::remove(answer);
    writeText(askFile + ".tmp", question);
    QFile::rename(askFile + ".tmp", askFile);
    QElapsedTimer t;
    t.start();
    while ((QFile::exists(askFile) || !QFile::exists(answer)) && t.elapsed() < kWait && running()) pause(10);
    std::vector<Thing> out;
    for (const QString& l : readText(answer).split('\n', Qt::SkipEmptyParts)) out.push_back({l.split('\t')});
    return out;
  }
  Thing find(const QString& kind, const QString& name) {
    for (const Thing& t : ask("widgets"))
      if (t.kind() == kind && t.name() == name) return t;
    return Thing{};
  }
  // Waits until the thing is on the screen; empty when it never shows.
  Thing waitForThing(const QString& kind, const QString& name, int ms = kWait) {
    Thing found;
    waitFor([&] { return !(found = find(kind, name)).rect().isEmpty(); }, ms);
    return found;
  }

  // Input through the X server, where the pointer is.
  void move(QPoint p) { xdotool({"mousemove", QString::number(p.x()), QString::number(p.y())}); }
  void click(QPoint p, int button = 1) {
    move(p);
    pause(150);
    xdotool({"click", QString::number(button)});
    pause(300);
  }
  void type(const QString& text) { xdotool({"type", "--delay", "20", text}); }
  void key(const QString& name) { xdotool({"key", name}); }
  // Clicks the named thing once it shows; fails the test when it does not.
  void clickOn(const QString& kind, const QString& name, int button = 1) {
    const Thing t = waitForThing(kind, name);
    ASSERT_FALSE(t.rect().isEmpty()) << "no " << kind.toStdString() << " \"" << name.toStdString() << "\" shown";
    click(t.centre(), button);
  }
  // Menu bar entry, then the items of the menus it opens (submenus by hovering).
  void menu(const QString& title, const QStringList& items) {
    clickOn("menu", title);
    for (int i = 0; i < items.size(); ++i) {
      if (i + 1 < items.size()) {
        const Thing t = waitForThing("item", items[i]);
        ASSERT_FALSE(t.rect().isEmpty()) << "no menu item " << items[i].toStdString();
        move(t.centre());
        pause(500);
        // A submenu opens on hover; a click keeps it open on every style.
        click(t.centre());
      } else {
        clickOn("item", items[i]);
      }
    }
  }

  // The whole screen as the X server shows it; a null image when import fails.
  QImage screenshot() {
    const QString file = path("screen.png");
    QFile::remove(file);
    QProcess::execute("import", {"-window", "root", file});
    return QImage(file).convertToFormat(QImage::Format_RGB32);
  }

  // What the log window shows.
  QString log() {
    QString text;
    for (const Thing& t : ask("log")) text += t.f.join('\t') + '\n';
    return text;
  }
  bool waitForLog(const QString& text, int ms = kWait) {
    return waitFor([&] { return log().contains(text); }, ms);
  }
  // The log file the program writes (read through its open descriptor: a
  // second viewer on the machine may have replaced the file's name).
  QString logFile() {
    const QString fds = QString("/proc/%1/fd").arg(process_.processId());
    for (const QFileInfo& f : QDir(fds).entryInfoList(QDir::Files | QDir::System))
      if (f.symLinkTarget().contains("zernaviewer.log")) {
        QFile in(f.filePath());
        if (in.open(QIODevice::ReadOnly)) lastLogFile_ = QString::fromUtf8(in.readAll());
      }
    return lastLogFile_;
  }

  bool waitFor(const std::function<bool()>& done, int ms = kWait) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      if (done()) return true;
      if (!running()) return done();
      pause(25);
    }
    return false;
  }

 private:
  static void xdotool(const QStringList& args) { QProcess::execute("xdotool", args); }

  QTemporaryDir dir_;
  QProcess process_;
  QString lastLogFile_;
};

// ---- pixels

inline int distance(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// Fraction of the pixels of `r` within `tolerance` (sum over channels) of `c`.
inline double fraction(const QImage& image, const QRect& r, QColor c, int tolerance = 30) {
  int n = 0, near = 0;
  const QRect in = r.intersected(image.rect());
  for (int y = in.top(); y <= in.bottom(); ++y)
    for (int x = in.left(); x <= in.right(); ++x) {
      ++n;
      if (distance(image.pixelColor(x, y), c) <= tolerance) ++near;
    }
  return n ? double(near) / n : 0.0;
}

// Pixels of `r` farther than `tolerance` from `c`.
inline int countUnlike(const QImage& image, const QRect& r, QColor c, int tolerance = 60) {
  int n = 0;
  const QRect in = r.intersected(image.rect());
  for (int y = in.top(); y <= in.bottom(); ++y)
    for (int x = in.left(); x <= in.right(); ++x)
      if (distance(image.pixelColor(x, y), c) > tolerance) ++n;
  return n;
}

inline QColor mean(const QImage& image, const QRect& r) {
  double s[3] = {0, 0, 0};
  int n = 0;
  const QRect in = r.intersected(image.rect());
  for (int y = in.top(); y <= in.bottom(); ++y)
    for (int x = in.left(); x <= in.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      s[0] += c.red();
      s[1] += c.green();
      s[2] += c.blue();
      ++n;
    }
  return n ? QColor(int(s[0] / n), int(s[1] / n), int(s[2] / n)) : QColor();
}

inline std::string name(QColor c) { return c.name().toStdString(); }

// The settings file's value of a key ("GROUP/key").
inline QVariant setting(const QString& file, const QString& key) {
  return QSettings(file, QSettings::IniFormat).value(key);
}

}  // namespace screen
