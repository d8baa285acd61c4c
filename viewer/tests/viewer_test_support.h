// Helpers of the viewer's tests: temporary folders, files, python with the
// field's tools, the log of the model code caught line by line.
#pragma once

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <array>
#include <map>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

// Runs a python program with the system interpreter and returns what it
// prints; a failing program fails the test.
inline std::string runPython(const std::string& program) {
  QTemporaryDir dir;
  const std::string file = dir.path().toStdString() + "/p.py";
  std::ofstream(file) << program;
  const std::string cmd = std::string(ZERNA_PYTHON) + " " + file + " 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  const int status = pclose(p);
  EXPECT_EQ(status, 0) << out;
  return out;
}

// Runs a shell command in a folder; returns its output.
inline std::string runIn(const QString& dir, const std::string& command, int* status = nullptr) {
  const std::string cmd = "cd '" + dir.toStdString() + "' && " + command + " 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  const int s = pclose(p);
  if (status) *status = s;
  return out;
}

inline void writeText(const QString& path, const QString& text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Text));
  QTextStream(&f) << text;
}

inline QString readText(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
  return QTextStream(&f).readAll();
}

// Catches the log of the model code while it lives.
class LogCatcher {
 public:
  LogCatcher() {
    lines().clear();
    previous_ = qInstallMessageHandler(&LogCatcher::handler);
  }
  ~LogCatcher() { qInstallMessageHandler(previous_); }
  static QStringList& lines() {
    static QStringList l;
    return l;
  }
  bool contains(const QString& text) const {
    for (const QString& l : lines())
      if (l.contains(text)) return true;
    return false;
  }

 private:
  static void handler(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    static const char* const kinds[] = {"debug", "warning", "critical", "fatal", "info"};
    if (type == QtDebugMsg) return;
    lines() << QString(kinds[type]) + ": " + msg;
  }
  QtMessageHandler previous_;
};

// A view holds display lists only once it has a GL context: shown and exposed.
template <class W>
inline void showForGl(W& w) {
  w.resize(300, 300);
  w.show();
  for (int i = 0; i < 20 && !w.isValid(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// A file of the source tree (data/ and data/sources/ included).
inline QString sourceFile(const QString& rel) { return QString(ZERNA_SOURCE_DIR) + "/" + rel; }

// A folder for the built VZerna run with HOME at its "home": a zerna.ini
// naming the suite's tables, and the L-alanine model of the first-run
// example copied in under `model`.
inline void vzernaFolder(const QString& dir, const QString& model) {
  QDir().mkpath(dir + "/home/.config/zerna");
  writeText(dir + "/home/.config/zerna/zerna.ini",
            QString("FILE  TABL  ") + ZERNA_DATA_DIR + "/zerna.tab\nFILE  WAVE  " + ZERNA_DATA_DIR + "/WAVEF\n");
  QFile::copy(sourceFile("examples/first-run/true.par"), dir + "/" + model);
}

// A work folder for the built Zerna: its atomic tables and files copied in.
class ZernaDir {
 public:
  ZernaDir() {
    QFile::copy(QString(ZERNA_DATA_DIR) + "/zerna.tab", path("zerna.tab"));
    QFile::copy(QString(ZERNA_DATA_DIR) + "/WAVEF", path("WAVEF"));
  }
  QString path(const QString& name) const { return dir_.path() + "/" + name; }
  QString dir() const { return dir_.path(); }
  void copy(const QString& from, const QString& name) const { QFile::copy(from, path(name)); }
  // Runs Zerna on a command file of the given lines; returns its status.
  int run(const QString& commands) const {
    writeText(path("zerna.inp"), "FILE TABL zerna.tab\nFILE WAVE WAVEF\n" + commands);
    int status = 0;
    console_ = runIn(dir(), "HOME='" + dir().toStdString() + "' '" + std::string(ZERNA_EXE) +
                                "' zerna.inp < /dev/null", &status);
    return status;
  }
  const std::string& console() const { return console_; }
  QString listing() const { return readText(path("zerna.out")); }

 private:
  QTemporaryDir dir_;
  mutable std::string console_;
};

// The agreement line of WRIT RFAC (">>> R1 wR2 ..."): R1(F) and wR2(F), in %.
inline bool finalAgreement(const QString& listing, double& r1, double& wr2) {
  bool found = false;
  for (const QString& l : listing.split('\n')) {
    if (!l.startsWith(">>> ")) continue;
    const QStringList w = l.mid(4).split(' ', Qt::SkipEmptyParts);
    if (w.size() < 2) continue;
    r1 = w[0].toDouble();
    wr2 = w[1].toDouble();
    found = true;
  }
  return found;
}

// Zerna's frames of a parameter file (WRIT AXES, a fresh run in a folder of
// its own): atom number -> X, Y, Z in fractional components.
inline std::map<int, std::array<float, 9>> zernaFrames(const QString& par, std::string& console) {
  ZernaDir d;
  writeText(d.path("model.par"), par);
  std::map<int, std::array<float, 9>> out;
  const int status = d.run("FILE PARA model.par\nWRIT AXES\nEXIT\n");
  console = d.console();
  if (status != 0) return out;
  QString table;
  for (const QString& f : QDir(d.dir()).entryList(QDir::Files))
    if (f != "model.par") table += readText(d.path(f));
  const QStringList lines = table.split('\n');
  const int start = lines.indexOf(QRegularExpression(".*axes are normalized.*"));
  if (start < 0) return out;
  for (int l = start + 2; l < lines.size(); ++l) {
    const QStringList w = lines[l].split(' ', Qt::SkipEmptyParts);
    if (w.size() < 11) break;
    std::array<float, 9> f{};
    for (int k = 0; k < 9; ++k) f[size_t(k)] = w[1 + k].toFloat();
    out[w[0].toInt()] = f;
  }
  return out;
}

// The frames of atoms `from` of table a equal those of atoms `to` of b.
inline void expectSameFrames(const std::map<int, std::array<float, 9>>& a,
                             const std::map<int, std::array<float, 9>>& b, const std::map<int, int>& numbers) {
  for (const auto& [from, to] : numbers) {
    ASSERT_TRUE(a.count(from)) << from;
    ASSERT_TRUE(b.count(to)) << to;
    for (size_t k = 0; k < 9; ++k) EXPECT_NEAR(a.at(from)[k], b.at(to)[k], 2e-3) << from << " component " << k;
  }
}
