// The viewer's configuration: "zerna.ini" shared with the console programs
// (reader, writer, start-up fallbacks, one file whatever XDG_CONFIG_HOME
// says) and the general preferences dialog with its pages.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QDialogButtonBox>

#include "interface/ConfigDialog.h"
#include "interface/Config_Paths.h"
#include "interface/Config_Toolbar.h"
#include "interface/Config_Update.h"
#include "interface/updateWindow.h"
#include "window_support.h"

namespace {

// Drives the global configuration object and the preferences dialog against real files, and checks
// both what lands on disk and what stays in memory. Global_Config outlives each test, so the tests
// that depend on its state first wipe it through startWith or forgetEverything; the reader test
// needs only a temporary file. ini() names the zerna.ini that viewer and console programs share,
// while the viewer's own keys go through QSettings. Dialogs are answered in advance by
// ScriptedAnswers, which hands out its answers in order.
QString ini() { return Configuration::zernaIniPath(); }

// A fresh configuration and settings, then the given zerna.ini ("" for
// none) and CONFIG keys.
void startWith(const QString& zernaIni, const QList<QPair<QString, QVariant>>& config = {}) {
  // Comes first, so that the file and keys written below are the whole starting state.
  forgetEverything();
  // Only a null QString leaves the file out. An empty literal "" is not null and writes an empty
  // zerna.ini, as the cases with stored flags do.
  if (!zernaIni.isNull()) {
    QDir().mkpath(QFileInfo(ini()).path());
    writeText(ini(), zernaIni);
  }
  // The destructor at the end of the function writes the keys out, so they are in place before the
  // caller reads the configuration.
  QSettings s(QSettings::IniFormat, QSettings::UserScope, "zerna", "zernaviewer");
  for (const auto& kv : config) s.setValue(kv.first, kv.second);
}

// The marker keeps an unreadable or missing file apart from an empty one, so a file that vanishes
// between two calls shows up as a difference.
QByteArray bytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// An executable-like file that exists.
QString existingFile(QTemporaryDir& dir, const QString& name) {
  const QString p = dir.filePath(name);
  writeText(p, "#!/bin/sh\n");
  return p;
}

}  // namespace

// The table fixes the line syntax: FILE in capitals, any blanks before it and between the words,
// and a key that matches as a whole, so DIRX is not DIR and VDWC is not VDW. The value runs to the
// end of the line with its inner blanks, less trailing blanks and a carriage return. A key without
// a value, an absent key and an absent file all read as an empty string.
TEST(ZernaIni, ReaderTakesTheLineFormsOfEveryProgram) {
  QTemporaryDir dir;
  const QString file = dir.filePath("zerna.ini");
  struct Case {
    const char* text;
    const char* key;
    const char* value;
  } cases[] = {
      {"FILE DIR /a\n", "DIR", "/a"},
      {"   FILE    DIR    /a   \n", "DIR", "/a"},
      {" FILE  DIR   /a\nFILE  DIR  /b\n", "DIR", "/b"},  // the last line wins
      {"file  DIR  /a\n", "DIR", ""},
      {"FILE  VDWC  \nFILE  VDW   /lib/VDWcoef.dat\n", "VDWC", ""},
      {"FILE  VDWC  \nFILE  VDW   /lib/VDWcoef.dat\n", "VDW", "/lib/VDWcoef.dat"},
      {"FILE  VDWC  /lib/v.dat\n", "VDW", ""},
      {"FILE  DIR  \n", "DIR", ""},
      {"FILE  DIRX  /a\n", "DIR", ""},
      {"FILE  WAVE  /my data/WAVEF\r\n", "WAVE", "/my data/WAVEF"},
      {"! FILE  DIR  /a\n", "DIR", ""},
  };
  for (const Case& c : cases) {
    writeText(file, c.text);
    EXPECT_EQ(Global_Config->getZernaIniLine(file, c.key), c.value) << c.text << " key " << c.key;
  }
  EXPECT_EQ(Global_Config->getZernaIniLine(dir.filePath("none.ini"), "DIR"), "");
}

TEST(ZernaIni, StartUpFallsBackOnTheSettingsFile) {
  QTemporaryDir dir;
  // Both files have to exist: a program path from zerna.ini counts only when the file is there,
  // otherwise the settings' path is used.
  const QString vz = existingFile(dir, "VZerna"), vzOther = existingFile(dir, "VZerna2");
  struct Case {
    const char* name;
    QString zernaIni;  // null: no file
    QList<QPair<QString, QVariant>> config;
    // Receives what ReadIniFile returned, which is the DIR value of zerna.ini and not necessarily
    // the working folder in use.
    std::function<void(const QString& result)> check;
  };
  const std::vector<Case> cases = {
      {"nothing at all", QString(), {},
       [&](const QString& result) {
         EXPECT_EQ(result, "");
         EXPECT_EQ(Global_Config->workdir, "");
         EXPECT_EQ(Global_Config->vzernaPath, "");
         EXPECT_EQ(Global_Config->updateUrl, "");  // no server built in
         // Created for the console programs: ZVIEW names this program.
         const QString text = readText(ini());
         // The DIR line is written even without a value, so the key is there for the programs that
         // replace it later.
         EXPECT_TRUE(text.startsWith("FILE  DIR  \n")) << text.toStdString();
         EXPECT_EQ(Global_Config->getZernaIniLine(ini(), "ZVIEW"), QCoreApplication::applicationFilePath());
         EXPECT_TRUE(Global_Config->tb_ellips);
         EXPECT_FALSE(Global_Config->tb_dist);
       }},
      {"DIR with trailing blanks wins over the settings", "FILE  DIR  /data/run1  \n",
       {{"GLOBAL/workdir", "/other"}},
       [](const QString& result) {
         EXPECT_EQ(result, "/data/run1");
         EXPECT_EQ(Global_Config->workdir, "/data/run1");
       }},
      {"empty DIR keeps the settings' folder", "FILE  DIR  \n", {{"GLOBAL/workdir", "/other"}},
       [](const QString& result) {
         // The two values part here: the return value reports the empty DIR line, while workdir
         // falls back on GLOBAL/workdir.
         EXPECT_EQ(result, "");
         EXPECT_EQ(Global_Config->workdir, "/other");
       }},
      {"a program that does not exist", "FILE  VZERNA  /no/such/VZerna\n", {{"CONFIG/vzernapath", vz}},
       [&](const QString&) { EXPECT_EQ(Global_Config->vzernaPath, vz); }},
      {"a program that exists", "FILE  VZERNA  " + vzOther + "\n", {{"CONFIG/vzernapath", vz}},
       [&](const QString&) { EXPECT_EQ(Global_Config->vzernaPath, vzOther); }},
      {"sister keys", "FILE  WAVE  \nFILE  WAVF  /w/WAVEF\nFILE  VDWC  \nFILE  VDW  /v/VDW.dat\n",
       {{"CONFIG/vzernavdw", "/settings/vdw"}},
       [](const QString&) {
         // An empty WAVE or VDWC line does not end the search; the value comes from WAVF or VDW,
         // and here it also beats the van der Waals path in the settings.
         EXPECT_EQ(Global_Config->wavePath, "/w/WAVEF");
         EXPECT_EQ(Global_Config->vdwPath, "/v/VDW.dat");
       }},
      {"no van der Waals line", "FILE  TABL  /t/zerna.tab\n", {{"CONFIG/vzernavdw", "/settings/vdw"}},
       [](const QString&) {
         // The settings hold /settings/vdw, yet the path stays empty: with a zerna.ini that names
         // no such file, this key is no fallback.
         EXPECT_EQ(Global_Config->vdwPath, "");
         EXPECT_EQ(Global_Config->tablePath, "/t/zerna.tab");
       }},
      {"flags stored false", "", {{"CONFIG/tb_ellips", false}, {"CONFIG/tb_dist", true}},
       [](const QString&) {
         EXPECT_FALSE(Global_Config->tb_ellips);
         EXPECT_TRUE(Global_Config->tb_dist);
       }},
      {"flags stored empty take their defaults", "", {{"CONFIG/tb_ellips", ""}, {"CONFIG/tb_sel_labels", ""}},
       [](const QString&) {
         // An empty stored value is not false. Both flags start as true, whereas the false stored
         // in the case above is obeyed.
         EXPECT_TRUE(Global_Config->tb_ellips);
         EXPECT_TRUE(Global_Config->tb_sel_labels);
       }},
      {"the user's server and login", "", {{"CONFIG/updateurl", "127.0.0.1"}, {"CONFIG/updateuser", "me"}},
       [](const QString&) {
         EXPECT_EQ(Global_Config->updateUrl, "127.0.0.1");
         EXPECT_EQ(Global_Config->updateUser, "me");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a wiped state, so its result cannot lean on the values left by the one
    // before.
    startWith(c.zernaIni, c.config);
    c.check(Global_Config->ReadIniFile());
  }
}

TEST(ZernaIni, WriterKeepsTheOtherProgramsLinesAndTheOldFileOnFailure) {
  // The old text holds DIR twice, at the second line and at the end. The expected result has the
  // new value at the first place and drops the later line, which would otherwise win when read
  // back. TABL is replaced where it stands, and keys the writer knows but does not find are
  // appended, even when empty.
  const QString old =
      "! written by hand\n"
      " FILE  DIR   /old\n"
      "FILE  DISP  /usr/bin/gv\n"
      "\n"
      "FILE  WAVF   /w/WAVEF\n"
      "FILE  VDW    /v/VDWcoef.dat\n"
      "FILE  MACU   tape41tomacu.exe\n"
      "FILE  PARA   /p/abc.par\n"
      "FILE  TANDREL  /opt/tand\n"
      "FILE  TABL   /old/zerna.tab\n"
      "FILE  DIR    /older\n";
  startWith(old);
  // zerna.ini is not read into Global_Config here, so apart from these three fields the paths are
  // empty and their appended lines have no value.
  Global_Config->workdir = "/new run";
  Global_Config->tablePath = "/t/zerna.tab";
  Global_Config->zviewPath = "/bin/ZernaViewer";
  ASSERT_TRUE(Global_Config->WriteZernaIni());
  EXPECT_EQ(readText(ini()),
            "! written by hand\n"
            "FILE  DIR  /new run\n"
            "FILE  DISP  /usr/bin/gv\n"
            "\n"
            "FILE  WAVF   /w/WAVEF\n"
            "FILE  VDW    /v/VDWcoef.dat\n"
            "FILE  MACU   tape41tomacu.exe\n"
            "FILE  PARA   /p/abc.par\n"
            // An older viewer's line for a program outside the suite stays
            // as it was; no such line is written.
            "FILE  TANDREL  /opt/tand\n"
            "FILE  TABL  /t/zerna.tab\n"
            "FILE  WAVE  \n"
            "FILE  VDWC  \n"
            "FILE  ZERNA  \n"
            "FILE  VZERNA  \n"
            "FILE  IZERNA  \n"
            "FILE  ZVIEW  /bin/ZernaViewer\n");
  // A second write changes nothing.
  const QByteArray written = bytes(ini());
  ASSERT_TRUE(Global_Config->WriteZernaIni());
  EXPECT_EQ(bytes(ini()), written);

  // A write that fails leaves the old file whole.
  setZernaIniWriteFault(true);
  // Changes a value first, so that a write that went through in spite of the fault would alter the
  // bytes compared below.
  Global_Config->workdir = "/elsewhere";
  EXPECT_FALSE(Global_Config->WriteZernaIni());
  // The fault stays on until it is switched off, and the next writes have to succeed or fail for
  // their own reasons.
  setZernaIniWriteFault(false);
  EXPECT_EQ(bytes(ini()), written);

  // A missing folder is made, as the console programs make it.
  QDir(QFileInfo(ini()).path()).removeRecursively();
  EXPECT_TRUE(Global_Config->WriteZernaIni());
  // The value set before the failed write: the failure left the configuration in memory as it was.
  EXPECT_EQ(Global_Config->getZernaIniLine(ini(), "DIR"), "/elsewhere");

  // A folder that cannot be made (a regular file in its place).
  QDir(QFileInfo(ini()).path()).removeRecursively();
  writeText(QFileInfo(ini()).path(), "in the way");
  EXPECT_FALSE(Global_Config->WriteZernaIni());
  // Clears the regular file away, since it would stop later tests from making the folder.
  QFile::remove(QFileInfo(ini()).path());
}

// The viewer and the console programs on one file: the viewer's load names
// the model's folder, Zerna and VZerna started elsewhere with bare names
// work there, VZerna's key replacements keep the viewer's lines and the
// viewer's next write keeps VZerna's. The viewer's settings file may lie
// elsewhere (XDG_CONFIG_HOME): zerna.ini does not move with it.
TEST(ZernaIni, SharedWithTheConsolePrograms) {
  QTemporaryDir model, elsewhere, xdg;
  for (const char* f : {"alanine_01.par", "alanine.hkl"})
    ASSERT_TRUE(QFile::copy(sourceFile(QString("examples/first-run/") + f), model.filePath(f)));
  const QByteArray xdgBefore = qgetenv("XDG_CONFIG_HOME");
  // Child processes inherit the variable, but QSettings may already have settled on its folder in
  // this process, so setPath moves it as well.
  qputenv("XDG_CONFIG_HOME", xdg.path().toLocal8Bit());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, xdg.path());
  const QString data = ZERNA_DATA_DIR;
  // The null text means no zerna.ini at the start, so the one examined below was made by the
  // viewer.
  startWith(QString(), {{"CONFIG/vzernatab", data + "/zerna.tab"}, {"CONFIG/vzernawav", data + "/WAVEF"}});
  {
    // The block ends the viewer before its files are examined and the console programs start.
    RunningViewer v;
    v.window->openFile(model.filePath("alanine_01.par"));
    ASSERT_NE(v.window->getMolecule(), nullptr);
  }
  EXPECT_TRUE(settingsPath().startsWith(xdg.path())) << settingsPath().toStdString();
  EXPECT_EQ(ini(), QDir::homePath() + "/.config/zerna/zerna.ini");
  EXPECT_EQ(Global_Config->getZernaIniLine(ini(), "DIR"), model.path());

  // The table paths are absolute, but the model and reflection files are bare names, which resolve
  // only in the model's folder.
  writeText(model.filePath("z.inp"), "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data +
                                         "/WAVEF\nFILE PARA alanine_01.par\nHKLI I\nFILE DATA alanine.hkl\n"
                                         "WRIT RFAC\nEXIT\n");
  int status = 0;
  // Starts in a folder without z.inp, so the run can succeed only by following the DIR line that
  // the viewer wrote. The output then appears beside the model.
  std::string out = runIn(elsewhere.path(), std::string("'") + ZERNA_EXE + "' z.inp", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_TRUE(QFileInfo::exists(model.filePath("zerna.out"))) << out;

  // VZerna's library menu (answers on standard input) replaces single keys.
  writeText(elsewhere.filePath("kb"), "alanine_01.par\nINIT\nWAVF\n" + data + "/WAVEF\nMACU\n\nEXIT\nEND\n");
  // Two lines that neither menu answer touches, added to see whether both writers carry them over.
  writeText(ini(), readText(ini()) + "NOTE  kept by every program\nFILE  PARA  /p/abc.par\n");
  out = runIn(elsewhere.path(), std::string("'") + VZERNA_EXE + "' < kb", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_TRUE(QFileInfo::exists(model.filePath("vzerna.out"))) << out;
  const QString afterVZerna = readText(ini());
  // The pattern wants exactly "FILE", two blanks and the key, then a blank or line end. ZERNA is
  // thus not satisfied by the VZERNA line, and a key with an empty value still counts.
  for (const char* key : {"DIR", "ZERNA", "VZERNA", "IZERNA", "ZVIEW", "VDWC", "WAVE"})
    EXPECT_TRUE(afterVZerna.contains(QRegularExpression(QString("(^|\\n)FILE  ") + key + "( |\\n)")))
        << key << "\n" << afterVZerna.toStdString();
  EXPECT_EQ(Global_Config->getZernaIniLine(ini(), "WAVF"), data + "/WAVEF") << afterVZerna.toStdString();
  EXPECT_EQ(Global_Config->getZernaIniLine(ini(), "MACU"), "tape41tomacu.exe") << afterVZerna.toStdString();

  // The viewer's next write keeps VZerna's lines and the comment.
  Global_Config->workdir = elsewhere.path();
  ASSERT_TRUE(Global_Config->WriteZernaIni());
  const QString afterViewer = readText(ini());
  EXPECT_EQ(Global_Config->getZernaIniLine(ini(), "WAVF"), data + "/WAVEF");
  EXPECT_EQ(Global_Config->getZernaIniLine(ini(), "MACU"), "tape41tomacu.exe");
  EXPECT_EQ(Global_Config->getZernaIniLine(ini(), "PARA"), "/p/abc.par");
  EXPECT_TRUE(afterViewer.contains("NOTE  kept by every program\n"));
  EXPECT_EQ(Global_Config->getZernaIniLine(ini(), "DIR"), elsewhere.path());

  qputenv("XDG_CONFIG_HOME", xdgBefore);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromLocal8Bit(xdgBefore));
  forgetEverything();
}

TEST(PreferencesDialog, PathsPagePullsAppliesAndDropsEdits) {
  QTemporaryDir dir;
  const QString vz = existingFile(dir, "VZerna"), vzIni = existingFile(dir, "vzerna_ini");
  // Three situations in one file: a program that exists, one that does not, and an empty WAVE
  // whose value comes from WAVF.
  startWith("FILE  VZERNA  " + vzIni + "\nFILE  ZERNA  /no/such/Zerna\nFILE  WAVE  \nFILE  WAVF  /w/WAVEF\n");
  // Memory and file disagree on purpose. The new dialog shows the value in memory, and updatePaths
  // then brings in the one from the file.
  Global_Config->vzernaPath = vz;
  Global_Config->tablePath = "  /t/zerna.tab ";
  ConfigDialog d(nullptr);
  EXPECT_EQ(d.pageStack->currentIndex(), 0);
  Config_Paths* p = d.pathsPage;
  EXPECT_EQ(p->VZernaPath->text(), vz);

  // Opening pulls the values that differ.
  d.updatePaths();
  EXPECT_EQ(p->VZernaPath->text(), vzIni);
  EXPECT_EQ(Global_Config->vzernaPath, vzIni);
  EXPECT_EQ(p->ZernaPath->text(), "/no/such/Zerna");  // shown, yet refused
  EXPECT_EQ(Global_Config->zernaPath, "");
  EXPECT_EQ(p->VZernaWav->text(), "/w/WAVEF");
  EXPECT_EQ(Global_Config->wavePath, "/w/WAVEF");
  EXPECT_EQ(p->VZernaTab->text(), "  /t/zerna.tab ");  // no TABL line: left alone

  // Browse then Close: the edit is dropped.
  {
    ScriptedAnswers answers({file(vz)});
    p->findfile_vzerna->click();
  }
  EXPECT_EQ(p->VZernaPath->text(), vz);
  EXPECT_EQ(p->lastDir, dir.path());
  d.closeButton->click();
  // Close refills the field from Global_Config, which still holds the path pulled from zerna.ini
  // because Browse changed only the text.
  EXPECT_EQ(p->VZernaPath->text(), vzIni);

  // Apply answered NO: the configuration only.
  const QByteArray before = bytes(ini());
  {
    // The answers are used in order: the file for Browse, then index 1 for the question raised by
    // Apply, which is the NO label.
    ScriptedAnswers answers({file(vz), button(1)});
    p->findfile_vzerna->click();
    d.applyButton->click();
    ASSERT_EQ(answers.asked.size(), 2u);
    EXPECT_EQ(answers.asked[1].title, "Override the paths in zerna.ini?");
    EXPECT_EQ(answers.asked[1].labels,
              QStringList({" YES, also set them in zerna.ini! ", " NO, keep changes local! "}));
  }
  EXPECT_EQ(Global_Config->vzernaPath, vz);
  // NO still accepts the edit for this viewer, so memory has the new path while zerna.ini is
  // unchanged to the byte.
  EXPECT_EQ(bytes(ini()), before);
  // Answered YES: written.
  {
    // No Browse is needed: the field still holds the path from the previous Apply, and index 0 is
    // the YES label.
    ScriptedAnswers answers({button(0)});
    d.applyButton->click();
  }
  EXPECT_EQ(Global_Config->getZernaIniLine(ini(), "VZERNA"), vz);
  EXPECT_EQ(Global_Config->getZernaIniLine(ini(), "WAVF"), "/w/WAVEF");
  // No file: the other question, and YES creates it.
  QFile::remove(ini());
  {
    ScriptedAnswers answers({button(0)});
    d.applyButton->click();
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].title, "Create zerna.ini for the console programs?");
    EXPECT_EQ(answers.asked[0].labels, QStringList({" YES ", " NO "}));
  }
  EXPECT_EQ(Global_Config->getZernaIniLine(ini(), "VZERNA"), vz);
  // The page is chosen from the list.
  d.pageList->setCurrentRow(2);
  EXPECT_EQ(d.pageStack->currentWidget(), d.toolbarPage);
}

TEST(PreferencesDialog, ToolbarAndUpdatePagesApplyOrDrop) {
  startWith(QString());
  // Fills in the defaults that the page shows, labels on and distances off, and creates zerna.ini,
  // which decides the question Apply asks.
  Global_Config->ReadIniFile();
  ConfigDialog d(nullptr);
  Config_Toolbar* t = d.toolbarPage;
  EXPECT_TRUE(t->labels->isChecked());
  EXPECT_FALSE(t->distances->isChecked());
  t->distances->setChecked(true);
  t->sel_labels->setChecked(false);
  // Close drops the ticks by setting the boxes back from Global_Config, so the same edits are made
  // again before Apply.
  d.closeButton->click();
  EXPECT_FALSE(Global_Config->tb_dist);
  EXPECT_FALSE(t->distances->isChecked());
  t->distances->setChecked(true);
  t->sel_labels->setChecked(false);
  Config_Update* u = d.updatePage;
  u->server_url->setText("127.0.0.1");
  u->server_user->setText("me");
  u->server_password->setText("secret");
  u->auto_update->setChecked(true);
  {
    // One Apply takes in the toolbar and update edits and also raises the zerna.ini question,
    // answered NO here.
    ScriptedAnswers answers({button(1)});
    d.applyButton->click();
  }
  EXPECT_TRUE(Global_Config->tb_dist);
  EXPECT_FALSE(Global_Config->tb_sel_labels);
  EXPECT_EQ(Global_Config->updateUrl, "127.0.0.1");
  EXPECT_EQ(Global_Config->updateUser, "me");
  EXPECT_TRUE(Global_Config->autoUpdate);
  // The password only in a file of the user's own.
  const QFileInfo pw(Configuration::updatePasswordPath());
  ASSERT_TRUE(pw.exists());
  // Masks out the owner's bits; a result of 0 means that neither group nor others can read or
  // write the file.
  EXPECT_EQ(pw.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
  EXPECT_EQ(Configuration::readUpdatePassword(), "secret");
  {
    // The scope ends before the search, so QSettings has written its file by then. Without a file
    // on disk the search for the password would prove nothing.
    QSettings s(QSettings::IniFormat, QSettings::UserScope, "zerna", "zernaviewer");
    s.setValue("CONFIG/updateuser", "me");
  }
  EXPECT_FALSE(readText(settingsPath()).contains("secret"));
  *Global_Config = Configuration();
  // Global_Config has just been reset to a new object, so the password found next can only have
  // come back from its file.
  Global_Config->ReadIniFile();
  EXPECT_EQ(Global_Config->updatePassword, "secret");
  // An empty password removes the file on Apply instead of leaving an empty one behind.
  u->server_password->setText("");
  d.applyButton->click();
  EXPECT_FALSE(QFileInfo::exists(Configuration::updatePasswordPath()));
}

TEST(PreferencesDialog, DeletingTheSettingsFile) {
  forgetEverything();
  {
    RunningViewer v;
    ASSERT_TRUE(v.window->close());  // writes the file
  }
  ASSERT_TRUE(QFileInfo::exists(settingsPath()));
  Config_Update page(nullptr);
  {
    // Index 1 declines, so both the file and the settingsDeleted flag stay as they were.
    ScriptedAnswers answers({button(1)});
    page.deleteinifile->click();
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].text, "This action will delete the ZernaViewer configuration file. OK to continue?");
  }
  EXPECT_TRUE(QFileInfo::exists(settingsPath()));
  EXPECT_FALSE(Global_Config->settingsDeleted);

  // A deletion that fails (a folder in the file's place) is reported and
  // the next close writes the file.
  const QString path = settingsPath();
  QFile::remove(path);
  // A folder that is not empty cannot be removed as a file, which makes the deletion fail whatever
  // the user's rights.
  QDir().mkpath(path + "/inside");
  {
    ScriptedAnswers answers({button(0)});
    page.deleteinifile->click();
  }
  // The flag follows the outcome and not the answer: it stays false after a failed deletion, so
  // the next close still saves.
  EXPECT_FALSE(Global_Config->settingsDeleted);
  // The folder has to go before the viewer closes, or the settings file could not be written under
  // that name.
  QDir(path).removeRecursively();
  {
    RunningViewer v;
    ASSERT_TRUE(v.window->close());
  }
  ASSERT_TRUE(QFileInfo::exists(path));

  // Deleted, then closing writes nothing.
  {
    // The viewer is open during the deletion. Its close would write the file again if
    // settingsDeleted did not hold it back.
    RunningViewer v;
    ScriptedAnswers answers({button(0)});
    page.deleteinifile->click();
    EXPECT_TRUE(Global_Config->settingsDeleted);
    EXPECT_FALSE(QFileInfo::exists(path));
    ASSERT_TRUE(v.window->close());
  }
  EXPECT_FALSE(QFileInfo::exists(path));
  // The flag lives in the global object, so left at true it would keep viewers in later tests from
  // saving their settings.
  Global_Config->settingsDeleted = false;
}

TEST(PreferencesDialog, NewVersionDialogOffersUpdateAndCancel) {
  forgetEverything();
  RunningViewer v;
  // The update window is a child of the main window from the start, so it can be examined without
  // any server being asked.
  auto* w = v.window->findChild<updateWindow*>();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "ZernaViewer update");
  QStringList texts;
  for (QAbstractButton* b : w->buttonBox->buttons()) texts << b->text();
  // Button order varies with the platform's dialog layout, so the texts are sorted before
  // comparison.
  texts.sort();
  EXPECT_EQ(texts, QStringList({"Cancel", "Update"}));
  // For the same reason the apply role is accepted on either the first or the last button.
  EXPECT_EQ(w->buttonBox->buttonRole(w->buttonBox->buttons().first()) == QDialogButtonBox::ApplyRole ||
                w->buttonBox->buttonRole(w->buttonBox->buttons().last()) == QDialogButtonBox::ApplyRole,
            true);
}
