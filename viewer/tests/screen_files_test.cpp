// Files as the program opens them when a user names them: a UTF-8 name on
// the command line, recent files from another folder, the settings of a
// killed run, files that are refused (said so in the log window and the log
// file, never loaded as an empty model or map), and the 2D map dialog with
// its plane ready.
#include <gtest/gtest.h>

#include <QRandomGenerator>

#include "screen_support.h"

namespace {

QString alanine() { return sourceFile("examples/first-run/alanine_01.par"); }

// The example with one line changed: `from` replaced by `to` once.
QString alanineWith(const QString& folder, const QString& name, const QString& from, const QString& to) {
  QString text = readText(alanine());
  const int at = text.indexOf(from);
  EXPECT_GE(at, 0) << from.toStdString();
  text.replace(at, from.size(), to);
  const QString path = folder + "/" + name;
  writeText(path, text);
  return path;
}

int atomsShown(screen::Viewer& v) { return int(v.ask("atoms").size()); }

}  // namespace

// A file named in UTF-8 opens from the command line, and the recent-file
// entry it leaves opens it again from any folder.
TEST(ScreenFiles, Utf8NameAndRecentFileFromAnotherFolder) {
  SCREEN_TOOLS_OR_SKIP();
  QTemporaryDir data, elsewhere;
  const QString name = QString::fromUtf8("\xce\xb1-alanine_01.par");  // α-alanine_01.par
  ASSERT_TRUE(QFile::copy(alanine(), data.path() + "/" + name));
  // Relative to the folder the program starts in.
  screen::Viewer v({name}, data.path());
  ASSERT_TRUE(v.waitForLog("File loaded")) << v.log().right(800).toStdString();
  EXPECT_EQ(atomsShown(v), 13);
  v.menu("File", {"Quit"});
  v.clickOn("button", "No");
  ASSERT_TRUE(v.ended());
  EXPECT_EQ(screen::setting(v.settingsPath(), "GLOBAL/recent0").toString(), data.path() + "/" + name);
  v.start({}, elsewhere.path());
  v.menu("File", {"Recent Files", data.path() + "/" + name});
  ASSERT_TRUE(v.waitForLog("File loaded")) << v.log().right(800).toStdString();
  EXPECT_EQ(atomsShown(v), 13);
}

// A run that never closed leaves a settings file holding its recent files
// only: the next start keeps the file and its list.
TEST(ScreenFiles, SettingsOfAKilledRunAreKept) {
  SCREEN_TOOLS_OR_SKIP();
  screen::Viewer v({alanine()});
  ASSERT_TRUE(v.waitForLog("File loaded"));
  v.kill();
  ASSERT_TRUE(QFileInfo::exists(v.settingsPath()));
  v.start();
  EXPECT_TRUE(QFileInfo::exists(v.settingsPath())) << "the settings file was deleted";
  EXPECT_EQ(screen::setting(v.settingsPath(), "GLOBAL/recent0").toString(), alanine());
  // A click on a submenu's entry opens it.
  v.menu("File", {"Recent Files"});
  EXPECT_FALSE(v.waitForThing("item", alanine()).rect().isEmpty()) << "the recent file is not listed";
  v.key("Escape");
  v.key("Escape");
  // A file of some settings only: those hold, the window keeps its size.
  v.kill();
  QFile::remove(v.settingsPath());
  QSettings(v.settingsPath(), QSettings::IniFormat).setValue("MISC/bgcol", QColor(Qt::white));
  v.start({alanine()});
  ASSERT_TRUE(v.waitForLog("File loaded"));
  const QRect view = v.find("view", "view").rect();
  const QRect corner(view.left() + 4, view.top() + 4, 40, 40);
  QImage shot;
  v.waitFor([&] { return screen::fraction(shot = v.screenshot(), corner, Qt::white, 12) > 0.95; }, 10000);
  EXPECT_GT(screen::fraction(shot, corner, Qt::white, 12), 0.95) << screen::name(screen::mean(shot, corner));
  EXPECT_GT(view.width(), 500) << "the window lost its size";
}

// Files that cannot be a model are refused: a box says why, the log window
// and the log file say it too, and nothing is shown as loaded. A declared
// atom count the file does not hold is loaded with a warning.
TEST(ScreenFiles, RefusedFilesAreSaidSoAndNotLoaded) {
  SCREEN_TOOLS_OR_SKIP();
  QTemporaryDir dir;
  QByteArray junk(4096, '\0');
  QRandomGenerator gen(63);
  for (char& c : junk) c = char(gen.bounded(256));
  {
    QFile f(dir.path() + "/junk.pdb");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(junk);
  }
  const QString uanI = "UANI 0.00780 0.00812";
  const struct {
    QString file, box, says;
  } refused[] = {
      {dir.path() + "/junk.pdb", "Problem with PDB file!", "holds no ATOM or HETATM record"},
      {alanineWith(dir.path(), "u11.par", uanI, "UANI -1e308 0.00812"), "Problem with zerna file!",
       "IMPOSSIBLE VALUE -0.1E+309 OF UIJ OF ATOM O1 #1"},
      {alanineWith(dir.path(), "inf.par", "6.0000 0.0000", "INF 0.0000"), "Problem with zerna file!",
       "IMPOSSIBLE VALUE Infinity OF PVAL OF ATOM O1"},
  };
  for (const auto& c : refused) {
    screen::Viewer v({c.file});
    const screen::Thing box = v.waitForThing("window", c.box);
    ASSERT_FALSE(box.rect().isEmpty()) << c.file.toStdString() << ": no box";
    v.clickOn("button", "OK");
    ASSERT_TRUE(v.waitForLog("was not loaded")) << c.file.toStdString();
    EXPECT_FALSE(v.log().contains("File loaded")) << c.file.toStdString();
    EXPECT_TRUE(v.log().contains(c.says)) << c.file.toStdString();
    EXPECT_TRUE(v.logFile().contains(c.says)) << c.file.toStdString() << ": not in the log file";
    EXPECT_EQ(atomsShown(v), 0) << c.file.toStdString();
  }
  screen::Viewer v({alanineWith(dir.path(), "forty.par", "ATOMS 13", "ATOMS 40")});
  ASSERT_TRUE(v.waitForLog("File loaded"));
  EXPECT_TRUE(v.log().contains("declares 40 atoms (ATOMS 40) but holds 13")) << v.log().right(1500).toStdString();
  EXPECT_EQ(atomsShown(v), 13);
}

// A grid file that does not read makes no map tab and no "loaded" line.
TEST(ScreenFiles, UnreadableGridMakesNoMap) {
  SCREEN_TOOLS_OR_SKIP();
  QTemporaryDir dir;
  const QString grid = dir.path() + "/broken.xplor";
  writeText(grid, "\n       2\nREMARK -- no grid\nREMARK --\n       10 0 9 10 0 9 10 0 9\n 10 10 10 90 90 90\nZYX\n 0\n");
  screen::Viewer v({alanine()});
  ASSERT_TRUE(v.waitForLog("File loaded"));
  v.menu("File", {"Load 3D grid(s)"});
  ASSERT_FALSE(v.waitForThing("window", "Select 3D grid file(s)").rect().isEmpty());
  v.type(grid);
  v.key("Return");
  ASSERT_TRUE(v.waitForLog("cannot be read: no map is made")) << v.log().right(800).toStdString();
  EXPECT_FALSE(v.log().contains("File(s) loaded"));
  EXPECT_TRUE(v.waitForThing("window", "3D Maps Manager", 1000).rect().isEmpty()) << "a map tab was made";
  for (const screen::Thing& t : v.ask("widgets")) EXPECT_FALSE(t.f.join(' ').contains("INVALID"));
}

// The 2D contour-map dialog opens with a plane of three atoms and fields a
// user can read.
TEST(ScreenFiles, ContourMapDialogHasAPlaneAndReadableFields) {
  SCREEN_TOOLS_OR_SKIP();
  screen::Viewer v({alanine()});
  ASSERT_TRUE(v.waitForLog("File loaded"));
  v.menu("Tools", {"2D contour map"});
  ASSERT_FALSE(v.waitForThing("widget", "originlist").rect().isEmpty());
  QStringList atoms;
  for (const char* name : {"originlist", "xdirlist", "ydirlist", "originorteplist", "xmin_spin", "xmax_spin",
                           "ymin_spin", "ymax_spin", "step_spin"}) {
    const screen::Thing w = v.find("widget", name);
    ASSERT_FALSE(w.rect().isEmpty()) << name;
    // As tall as the field needs to show its text.
    EXPECT_GE(w.rect().height(), w.f.value(7).toInt() - 2) << name << " is " << w.rect().height() << " px high";
    if (QString(name).endsWith("dirlist") || QString(name) == "originlist") atoms << w.f.value(10);
  }
  ASSERT_EQ(atoms.size(), 3);
  EXPECT_FALSE(atoms[0].isEmpty());
  EXPECT_NE(atoms[0], atoms[1]);
  EXPECT_NE(atoms[0], atoms[2]);
  EXPECT_NE(atoms[1], atoms[2]);
  EXPECT_TRUE(v.find("widget", "planewarning").f.value(10).isEmpty()) << v.find("widget", "planewarning").f.value(10).toStdString();
}
