/*
 * Edits the six program and data file paths held in Global_Config. The fields are a working copy:
 * cancelchanges() reloads them from the configuration, applychanges() stores them there and, if
 * the user agrees, in zerna.ini as well. updatePaths() works the other way and takes over paths
 * found in zerna.ini. The select slots all go through browse(), which fills a field only, so a
 * chosen file counts once it is applied.
 */
#include "interface/Config_Paths.h"

#include <QDebug>
#include <QFileInfo>

#include "commons/GlobalConfig.h"
#include "commons/UsefullFunctions.h"

Config_Paths::Config_Paths(QWidget* parent) : QWidget(parent) {
  setupUi(this);
  // Used here for the first fill, so Global_Config has to exist before this page is built.
  cancelchanges();
  lastDir.clear();
  connect(findfile_vzerna, &QPushButton::clicked, this, &Config_Paths::select_vzernafile);
  connect(findfile_import, &QPushButton::clicked, this, &Config_Paths::select_importfile);
  connect(findfile_zerna, &QPushButton::clicked, this, &Config_Paths::select_zernafile);
  connect(findfile_tab, &QPushButton::clicked, this, &Config_Paths::select_tab);
  connect(findfile_wav, &QPushButton::clicked, this, &Config_Paths::select_wav);
  connect(findfile_vdw, &QPushButton::clicked, this, &Config_Paths::select_vdw);
}

void Config_Paths::cancelchanges() {
  const Configuration* c = Global_Config;
  VZernaPath->setText(c->vzernaPath);
  IZernaPath->setText(c->izernaPath);
  ZernaPath->setText(c->zernaPath);
  VZernaTab->setText(c->tablePath);
  VZernaWav->setText(c->wavePath);
  VZernaVdw->setText(c->vdwPath);
}

void Config_Paths::updatePaths() {
  const QString ini = Configuration::zernaIniPath();
  // With no ini file the fields and the configuration stay as they are.
  if (!QFileInfo::exists(ini)) return;
  Configuration* c = Global_Config;
  auto value = [&](const char* key, const char* fallback) {
    QString v = c->getZernaIniLine(ini, key).trimmed();
    // The second key is tried only if the first is missing or blank: without a WAVE entry the
    // value of WAVF is used.
    if (v.isEmpty() && fallback) v = c->getZernaIniLine(ini, fallback).trimmed();
    return v;
  };
  auto pull = [](QLineEdit* field, const QString& v, const std::function<void(const QString&)>& store) {
    // An empty entry never erases a path, and an equal one needs no work. The comparison is with
    // the field, so a typed but unapplied path gives way to a different one in the ini file.
    if (v.isEmpty() || v == field->text().trimmed()) return;
    // Configuration and field change together, so a later cancelchanges() brings back the value
    // from the ini file.
    store(v);
    field->setText(v);
  };
  pull(VZernaPath, value("VZERNA", nullptr), [c](const QString& v) { c->setVZernaPath(v); });
  pull(IZernaPath, value("IZERNA", nullptr), [c](const QString& v) { c->setIZernaPath(v); });
  pull(ZernaPath, value("ZERNA", nullptr), [c](const QString& v) { c->setZernaPath(v); });
  pull(VZernaTab, value("TABL", nullptr), [c](const QString& v) { c->tablePath = v; });
  pull(VZernaWav, value("WAVE", "WAVF"), [c](const QString& v) { c->wavePath = v; });
  pull(VZernaVdw, value("VDWC", "VDW"), [c](const QString& v) { c->vdwPath = v; });
}

void Config_Paths::applychanges() {
  qDebug() << " Saving Changes in Paths_page ";
  for (QLineEdit* f : {VZernaPath, IZernaPath, ZernaPath, VZernaTab, VZernaWav, VZernaVdw})
    qDebug().noquote() << " Using  " + f->text();
  Configuration* c = Global_Config;
  // The configuration is updated before the question, so answering NO only leaves zerna.ini alone
  // and does not undo the change.
  c->setVZernaPath(VZernaPath->text());
  c->setIZernaPath(IZernaPath->text());
  c->setZernaPath(ZernaPath->text());
  c->tablePath = VZernaTab->text();
  c->wavePath = VZernaWav->text();
  c->vdwPath = VZernaVdw->text();
  int answer;
  if (c->CheckZernaIniFile()) {
    qDebug() << " zerna.ini file exists ";
    answer = popDialog("Override the paths in zerna.ini?",
                       "Choosing YES will also write all current paths to the console programs' initialization file zerna.ini!", this,
                       QMessageBox::Question, 2, " YES, also set them in zerna.ini! ", " NO, keep changes local! ");
  } else {
    answer = popDialog("Create zerna.ini for the console programs?", "No \"zerna.ini\" file found. Do you want to create one ?",
                       this, QMessageBox::Question, 2, " YES ", " NO ");
  }
  // Button 0 is YES in both dialogs; another answer ends here without writing the file.
  if (answer != 0) return;
  qDebug() << "ANSWERED YES !! ";
  c->WriteZernaIni();
}

void Config_Paths::browse(QLineEdit* field, const Browse& b) {
  const QString path = askOpenFileName(this, b.caption, lastDir, b.filter);
  // A cancelled dialog keeps the field and lastDir, and warns only if the field has no path at
  // all.
  if (path.isEmpty()) {
    if (field->text().isEmpty()) qWarning().noquote() << b.cancelWarning;
    return;
  }
  field->setText(path);
  const QString name = QFileInfo(path).fileName().toLower();
  // The name test is advice: the path is already in the field and stays there. Names arrive in
  // lower case, so the tests need lower-case parts: "VZerna.exe" is checked as "vzerna.exe". An
  // empty test skips the check.
  if (b.nameOk && !b.nameOk(name)) qWarning().noquote() << b.nameWarning;
  // The next dialog, for whichever field, opens in this directory.
  lastDir = QFileInfo(path).absolutePath();
}

namespace {
const char* const kExeFilter = "exe files (*.exe*);;All files (*)";
std::function<bool(const QString&)> has(const char* part) {
  // Captures the pointer, not a copy of the text, so the argument has to outlive the test, as
  // string literals do.
  return [part](const QString& n) { return n.contains(part); };
}
}

void Config_Paths::select_vzernafile() {
  browse(VZernaPath, {"Select VZerna executable file", kExeFilter, has("vzerna"),
                      " The selected file name does not contain the string \"VZerna\". Please check if it is correct!",
                      "No VZerna executable file set"});
}
void Config_Paths::select_importfile() {
  browse(IZernaPath, {"Select Import2Zerna executable file", kExeFilter, [](const QString& n) { return n.contains("izerna") || n.contains("import"); },
                      " The selected file name contains neither the string \"Import2Zerna\" nor \"import\". "
                      "Please check if it is correct!",
                      "No Import2Zerna executable file set"});
}
void Config_Paths::select_zernafile() {
  browse(ZernaPath, {"Select Zerna executable file", kExeFilter, has("zerna"),
                     " The selected file name does not contain the string \"Zerna\". Please check if it is correct!",
                     "No Zerna executable file set"});
}
void Config_Paths::select_tab() {
  // For the data files nullptr stands for no name test, so the empty warning text is never
  // printed.
  browse(VZernaTab, {"Select VZerna ''zerna.tab'' type file", "tab files (*.tab*);;All files (*)", nullptr, "",
                     "No zerna.tab file set"});
}
void Config_Paths::select_wav() {
  browse(VZernaWav, {"Select VZerna ''WAVEF'' type file", ";;All files (*)", nullptr, "", "No WAVEF file set"});
}
void Config_Paths::select_vdw() {
  browse(VZernaVdw, {"Select VZerna ''VDWcoef.dat'' type file", "dat files (*.dat*);;All files (*)", nullptr, "",
                     "No vdw_coeff.dat file set"});
}
