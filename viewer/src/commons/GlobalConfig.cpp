#include "commons/GlobalConfig.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTextStream>

#include "Lib/inifile.h"
#include "Lib/text.h"
#include "commons/UsefullFunctions.h"


Configuration* Global_Config = new Configuration();

Configuration::Configuration() = default;

QString Configuration::updatePasswordPath() {
  const QSettings settings(QSettings::IniFormat, QSettings::UserScope, "zerna", "zernaviewer");
  return QFileInfo(settings.fileName()).path() + "/update.login";
}

QString Configuration::readUpdatePassword() {
  QFile f(updatePasswordPath());
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(f.readAll()).section('\n', 0, 0);
}

bool Configuration::storeUpdatePassword() {
  const QString path = updatePasswordPath();
  if (updatePassword.isEmpty()) return !QFileInfo::exists(path) || QFile::remove(path);
  QDir().mkpath(QFileInfo(path).path());
  QSaveFile f(path);
  // Only the user may read the password, from the first byte on.
  bool ok = f.open(QIODevice::WriteOnly) && f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (ok) {
    f.write(updatePassword.toUtf8() + "\n");
    ok = f.commit();
  }
  if (!ok) qWarning() << " The update-server password could not be stored in" << path;
  return ok;
}

QString Configuration::zernaIniPath() { return QFile::decodeName(zlib::ini_file_name().c_str()); }

namespace {
// Test hook: the suite's own files are not found (a viewer moved away
// from its build or installation).
bool g_noSuiteFiles = false;
}  // namespace

void setSuiteFilesHidden(bool hidden) { g_noSuiteFiles = hidden; }

QString Configuration::fileName(SuiteFile which) {
  switch (which) {
    case VZernaProgram: return "VZerna";
    case ZernaProgram: return "Zerna";
    case ImportProgram: return "Import2Zerna";
    case AtomicTable: return "zerna.tab";
    case WaveFunctions: return "WAVEF";
  }
  return QString();
}

QString Configuration::suiteFile(SuiteFile which) {
  if (g_noSuiteFiles) return QString();
  const std::string name = fileName(which).toStdString();
  const bool program = which == VZernaProgram || which == ZernaProgram || which == ImportProgram;
  return QFile::decodeName((program ? zlib::suite_program_file(name) : zlib::suite_data_file(name)).c_str());
}

QString Configuration::setPath(SuiteFile which) const {
  switch (which) {
    case VZernaProgram: return vzernaPath.trimmed();
    case ZernaProgram: return zernaPath.trimmed();
    case ImportProgram: return izernaPath.trimmed();
    case AtomicTable: return tablePath.trimmed();
    case WaveFunctions: return wavePath.trimmed();
  }
  return QString();
}

QString Configuration::jobFile(SuiteFile which, bool* suite) const {
  const QString set = setPath(which);
  if (suite) *suite = false;
  if (!set.isEmpty() && QFileInfo(set).isFile()) return set;
  if (suite) *suite = true;
  return suiteFile(which);
}

QString Configuration::tableOrSuite() const {
  return tablePath.trimmed().isEmpty() ? suiteFile(AtomicTable) : tablePath;
}

QString Configuration::anomalousTable() {
  const QString named = getZernaIniLine(zernaIniPath(), "ANOM");
  if (!named.isEmpty() && QFileInfo(named).isFile()) return named;
  // The suite keeps it with the atomic table.
  if (tablePath.trimmed().isEmpty()) return QString();
  const QString beside = QFileInfo(tablePath.trimmed()).absolutePath() + "/asf_Kissel.dat";
  return QFileInfo(beside).isFile() ? beside : QString();
}

QString Configuration::jobFileSaid(SuiteFile which) const {
  bool suite = false;
  const QString file = jobFile(which, &suite);
  if (!suite) return file;
  const QString name = fileName(which), set = setPath(which);
  const QString why = set.isEmpty() ? "none is set in the preferences"
                                    : "the one set in the preferences, " + set + ", does not exist";
  if (file.isEmpty())
    qWarning().noquote() << " No " + name + " found: " + why + " and the suite's own is not where the viewer lies";
  else
    printInfoLine("Taking the suite's " + name + " (" + why + "): " + file);
  return file;
}

namespace {

bool storePath(QString path, QString& member, const char* warning) {
  if (!path.isEmpty() && QFileInfo::exists(path)) {
    member = path;
    return true;
  }
  // An empty path is "not set", not wrong: the preferences say so where
  // a program is needed.
  if (!path.isEmpty()) qWarning().noquote() << "\"" + path + "\"" + warning;
  member.clear();
  return false;
}

// A boolean key: its default when the stored text is empty or absent.
bool flag(QSettings& s, const char* key, bool byDefault) {
  const QString text = s.value(key).toString();
  return text.isEmpty() ? byDefault : s.value(key).toBool();
}

}  // namespace

void Configuration::setVZernaPath(QString path) {
  storePath(path, vzernaPath, " This saved path to VZerna executable is not valid !");
}
void Configuration::setIZernaPath(QString path) {
  storePath(path, izernaPath, " This Saved path to IZerna executable is not valid !");
}
void Configuration::setZernaPath(QString path) {
  storePath(path, zernaPath, " This  Saved path to Zerna executable is not valid !");
}

void Configuration::setOrtepList(QList<int> list) {
  qDebug() << " Current ortep list is " << ortepList;
  ortepList = list;
  qDebug() << " New ortep list is " << ortepList;
}

bool Configuration::CheckZernaIniFile() {
  const bool found = QFileInfo::exists(zernaIniPath());
  qDebug() << " Looking for zerna.ini returns " << (found ? "true" : "false");
  return found;
}

namespace {

// Splits an entry as the console programs see it (FILE and the key in any
// case, any blanks): the writer must replace every line they would take
// for one of its keys. False for empty lines and lines that are no entry.
bool splitEntry(const QString& line, QString& key) {
  const QStringList words = line.trimmed().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
  if (words.size() < 2 || words[0].compare("FILE", Qt::CaseInsensitive) != 0) return false;
  key = words[1];
  return true;
}

// The console programs take off a pair of quotes around a DIR value (and
// older ones a quote at either end): a folder whose name begins or ends
// with a quote gets an enclosing pair of the other kind.
QString quotedDir(const QString& dir) {
  auto quote = [](QChar c) { return c == '"' || c == '\''; };
  if (dir.isEmpty() || (!quote(dir.front()) && !quote(dir.back()))) return dir;
  const QChar q = dir.back() == '"' ? '\'' : '"';
  return q + dir + q;
}

// The rule the console programs read the value by.
QString unquotedDir(const QString& value) {
  return QString::fromStdString(zlib::unquoted_name(value.trimmed().toStdString()));
}

// Test hook: makes the next writes of zerna.ini fail before the rename.
bool g_failZernaIniWrite = false;

}  // namespace

void setZernaIniWriteFault(bool fail) { g_failZernaIniWrite = fail; }

QString Configuration::getZernaIniLine(QString file, QString key) {
  QString result;
  QFile f(file);
  if (!f.exists()) return result;
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
    qCritical() << " Error while reading zerna.ini file. VZerna will not run correctly !";
    return result;
  }
  QTextStream in(&f);
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (!line.startsWith("FILE")) continue;
    const QString rest = line.mid(4).trimmed();
    if (!rest.startsWith(key)) continue;
    // The key as a whole word: VDW must not match a VDWC line.
    if (rest.size() > key.size() && !rest.at(key.size()).isSpace()) continue;
    result = rest.mid(key.size());
  }
  f.close();
  return key == "DIR" ? unquotedDir(result) : result.trimmed();
}

bool Configuration::WriteZernaIni() {
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, "zerna", "zernaviewer");
  settings.beginGroup("CONFIG");
  const QString path = zernaIniPath();
  auto orStored = [&settings](const QString& member, const char* key) {
    return member.isEmpty() ? settings.value(key).toString() : member;
  };
  // DISP is the properties program's: an existing value is kept as it is.
  const QList<QPair<QString, QString>> owned = {
      {"DIR", quotedDir(workdir)},
      {"DISP", QString()},
      {"TABL", orStored(tablePath, "vzernatab")},
      {"WAVE", orStored(wavePath, "vzernawav")},
      {"VDWC", orStored(vdwPath, "vzernavdw")},
      {"ZERNA", orStored(zernaPath, "zernapath")},
      {"VZERNA", orStored(vzernaPath, "vzernapath")},
      {"IZERNA", orStored(izernaPath, "izernapath")},
      {"ZVIEW", zviewPath}};
  settings.endGroup();
  // The other programs' lines (WAVF, VDW, MACU, PARA, comments) and lines
  // of older viewers that name no program of the suite (TANDREL) stay where
  // they are; each key written here replaces its first line and drops the
  // later ones, which the console programs would never read.
  QStringList lines;
  if (QFileInfo::exists(path)) {
    if (getZernaIniLine(path, "DISP").isEmpty()) qWarning() << " Missing Postscript file viewer path in zerna.ini !";
    QFile old(path);
    if (!old.open(QIODevice::ReadOnly | QIODevice::Text)) {
      // Rewriting now would lose whatever the file holds.
      qCritical() << " Error while creating zerna.ini file !";
      return false;
    }
    QTextStream in(&old);
    while (!in.atEnd()) lines << in.readLine();
  }
  QSet<QString> done;
  QList<bool> keep;
  for (QString& line : lines) {
    keep << true;
    QString k;
    if (!splitEntry(line, k)) continue;
    for (const auto& kv : owned) {
      if (k.compare(kv.first, Qt::CaseInsensitive) != 0) continue;
      if (done.contains(kv.first)) {
        keep.last() = false;
      } else if (kv.first != "DISP") {
        line = "FILE  " + kv.first + "  " + kv.second;
      }
      done.insert(kv.first);
    }
  }
  QStringList out;
  for (int i = 0; i < lines.size(); ++i)
    if (keep[i]) out << lines[i];
  for (const auto& kv : owned)
    if (!done.contains(kv.first)) out << "FILE  " + kv.first + "  " + kv.second;
  // The console programs make the folder when they first run; so do we.
  QDir().mkpath(QFileInfo(path).path());
  QSaveFile file(path);
  bool ok = file.open(QIODevice::WriteOnly | QIODevice::Text);
  if (ok) {
    QTextStream ts(&file);
    for (const QString& l : out) ts << l << "\n";
    ts.flush();
    if (g_failZernaIniWrite) file.cancelWriting();
    ok = file.commit();
  }
  if (!ok) qCritical() << " Error while creating zerna.ini file !";
  return ok;
}

QString Configuration::ReadIniFile() {
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, "zerna", "zernaviewer");
  workdir = settings.value("GLOBAL/workdir").toString();
  settings.beginGroup("CONFIG");
  const QString ini = zernaIniPath();
  QString result;
  if (QFileInfo::exists(ini)) {
    qDebug() << " zerna.ini file found ! ";
    result = getZernaIniLine(ini, "DIR");
    if (!result.isEmpty()) workdir = result;
    setVZernaPath(getZernaIniLine(ini, "VZERNA"));
    setIZernaPath(getZernaIniLine(ini, "IZERNA"));
    setZernaPath(getZernaIniLine(ini, "ZERNA"));
    tablePath = getZernaIniLine(ini, "TABL");
    wavePath = getZernaIniLine(ini, "WAVE");
    if (wavePath.isEmpty()) wavePath = getZernaIniLine(ini, "WAVF");
    vdwPath = getZernaIniLine(ini, "VDWC");
    if (vdwPath.isEmpty()) vdwPath = getZernaIniLine(ini, "VDW");
    zviewPath = getZernaIniLine(ini, "ZVIEW");
  } else {
    setVZernaPath(settings.value("vzernapath").toString());
    setIZernaPath(settings.value("izernapath").toString());
    setZernaPath(settings.value("zernapath").toString());
    tablePath = settings.value("vzernatab").toString();
    wavePath = settings.value("vzernawav").toString();
    vdwPath = settings.value("vzernavdw").toString();
    zviewPath = QCoreApplication::applicationFilePath();
    settings.endGroup();
    WriteZernaIni();
    settings.beginGroup("CONFIG");
  }
  if (vzernaPath.isEmpty()) setVZernaPath(settings.value("vzernapath").toString());
  if (izernaPath.isEmpty()) setIZernaPath(settings.value("izernapath").toString());
  if (zernaPath.isEmpty()) setZernaPath(settings.value("zernapath").toString());
  // No server is built in: the user names one and its login.
  updateUrl = settings.value("updateurl").toString();
  updateUser = settings.value("updateuser").toString();
  updatePassword = readUpdatePassword();
  autoUpdate = settings.value("autoupdate", false).toBool();
  tb_dist = flag(settings, "tb_dist", false);
  tb_angl = flag(settings, "tb_angl", false);
  tb_tors = flag(settings, "tb_tors", false);
  tb_rigb = flag(settings, "tb_rigb", false);
  tb_ellips = flag(settings, "tb_ellips", true);
  tb_defaxis = flag(settings, "tb_defaxis", true);
  tb_orthaxis = flag(settings, "tb_orthaxis", true);
  tb_labels = flag(settings, "tb_labels", true);
  tb_sel_dist = flag(settings, "tb_sel_dist", false);
  tb_sel_rigb = flag(settings, "tb_sel_rigb", false);
  tb_sel_ellips = flag(settings, "tb_sel_ellips", true);
  tb_sel_defaxis = flag(settings, "tb_sel_defaxis", false);
  tb_sel_orthaxis = flag(settings, "tb_sel_orthaxis", false);
  tb_sel_labels = flag(settings, "tb_sel_labels", true);
  settings.endGroup();
  return result;
}
