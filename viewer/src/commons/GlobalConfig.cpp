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

const char* const kDefaultUpdateUrl = "update.zerna.org";

Configuration* Global_Config = new Configuration();

Configuration::Configuration() = default;

QString Configuration::zernaIniPath() { return QString::fromStdString(zlib::ini_file_name()); }

namespace {

bool storePath(QString path, QString& member, const char* warning) {
  if (!path.isEmpty() && QFileInfo::exists(path)) {
    member = path;
    return true;
  }
  qWarning().noquote() << "\"" + path + "\"" + warning;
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
void Configuration::setTandrelPath(QString path) {
  storePath(path, tandrelPath, " This  Saved path to Tandrel executable is not valid !");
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

// Splits an entry "FILE key value" (blanks free, FILE in any case); false
// for empty lines and lines that are no entry.
bool splitEntry(const QString& line, QString& key, QString& value) {
  const QString t = line.trimmed();
  const QStringList words = t.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
  if (words.size() < 2 || words[0].compare("FILE", Qt::CaseInsensitive) != 0) return false;
  key = words[1];
  const int at = t.indexOf(key, 4);
  value = t.mid(at + key.size()).trimmed();
  return true;
}

}  // namespace

QString Configuration::getZernaIniLine(QString file, QString key) {
  QFile f(file);
  if (!f.exists()) return QString();
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
    qCritical() << " Error while reading zerna.ini file !";
    return QString();
  }
  QString value;
  QTextStream in(&f);
  while (!in.atEnd()) {
    QString k, v;
    if (splitEntry(in.readLine(), k, v) && k.compare(key, Qt::CaseInsensitive) == 0) value = v;
  }
  return value;
}

bool Configuration::WriteZernaIni() {
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, "zerna", "zernaviewer");
  settings.beginGroup("CONFIG");
  const QString path = zernaIniPath();
  auto orStored = [&settings](const QString& member, const char* key) {
    return member.isEmpty() ? settings.value(key).toString() : member;
  };
  const QList<QPair<QString, QString>> owned = {
      {"DIR", workdir},
      {"TABL", orStored(tablePath, "vzernatab")},
      {"WAVE", orStored(wavePath, "vzernawav")},
      {"VDWC", orStored(vdwPath, "vzernavdw")},
      {"ZERNA", orStored(zernaPath, "zernapath")},
      {"VZERNA", orStored(vzernaPath, "vzernapath")},
      {"IZERNA", orStored(izernaPath, "izernapath")},
      {"ZVIEW", zviewPath},
      {"TANDREL", orStored(tandrelPath, "tandrelpath")}};
  settings.endGroup();
  // The other programs' lines (WAVF, VDW, MACU, PARA, DISP, comments) stay
  // where they are; the keys written here replace their own lines.
  QStringList lines;
  if (QFileInfo::exists(path)) {
    if (getZernaIniLine(path, "DISP").isEmpty()) qWarning() << " Missing Postscript file viewer path in zerna.ini !";
    QFile old(path);
    if (old.open(QIODevice::ReadOnly | QIODevice::Text)) {
      QTextStream in(&old);
      while (!in.atEnd()) lines << in.readLine();
    }
  }
  QSet<QString> done;
  bool hasDisp = false;
  for (QString& line : lines) {
    QString k, v;
    if (!splitEntry(line, k, v)) continue;
    if (k.compare("DISP", Qt::CaseInsensitive) == 0) hasDisp = true;
    for (const auto& kv : owned)
      if (k.compare(kv.first, Qt::CaseInsensitive) == 0) {
        line = done.contains(kv.first) ? QString() : "FILE  " + kv.first + "  " + kv.second;
        done.insert(kv.first);
      }
  }
  lines.removeAll(QString());
  for (const auto& kv : owned) {
    if (!done.contains(kv.first)) lines << "FILE  " + kv.first + "  " + kv.second;
    if (kv.first == "DIR" && !hasDisp) lines << "FILE  DISP  ";
  }
  QDir().mkpath(QFileInfo(path).path());
  QSaveFile out(path);
  bool ok = out.open(QIODevice::WriteOnly | QIODevice::Text);
  if (ok) {
    QTextStream ts(&out);
    for (const QString& l : lines) ts << l << "\n";
    ts.flush();
    ok = out.commit();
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
    setTandrelPath(getZernaIniLine(ini, "TANDREL"));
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
    setTandrelPath(settings.value("tandrelpath").toString());
    zviewPath = QCoreApplication::applicationFilePath();
    settings.endGroup();
    WriteZernaIni();
    settings.beginGroup("CONFIG");
  }
  if (vzernaPath.isEmpty()) setVZernaPath(settings.value("vzernapath").toString());
  if (izernaPath.isEmpty()) setIZernaPath(settings.value("izernapath").toString());
  if (zernaPath.isEmpty()) setZernaPath(settings.value("zernapath").toString());
  if (tandrelPath.isEmpty()) setTandrelPath(settings.value("tandrelpath").toString());
  const QString url = settings.value("updateurl").toString();
  updateUrl = url.isEmpty() ? QString(kDefaultUpdateUrl) : url;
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
