// The viewer driven as a user does: start-up, files named on the command
// line or dropped, closing with its questions, the settings file.
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QWindow>
#include <QScreen>
#include <QTreeWidgetItem>
#include <QUrl>

#include "interface/LogConsole.h"
#include "interface/SettingsKeys.h"
#include "maps/ContourPlotter.h"
#include "interface/ToolBar.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"
#include "commons/JobRunner.h"
#include "interface/energy.h"
#include "maps/vz2d.h"
#include "tree/Tree.h"
#include "window_support.h"

namespace {

// Object names of the docks on show, sorted because the order of findChildren is no part of what
// the callers compare. A dock counts as visible only if its parents are shown too.
QStringList visibleDocks(Interface* w) {
  QStringList names;
  for (QDockWidget* d : w->findChildren<QDockWidget*>())
    if (d->isVisible()) names << d->objectName();
  names.sort();
  return names;
}

// The refined L-alanine of the first-run example: the example's Zerna run
// writes alanine_02.par beside the starting model.
const ZernaDir& refinedAlanine() {
  // A function-local static: Zerna runs once, at the first call, and later calls in the same
  // process share its folder. The object is never deleted, so the returned reference holds to the
  // end of the process.
  static ZernaDir* dir = [] {
    auto* d = new ZernaDir();
    const QString ex = sourceFile("examples/first-run/");
    d->copy(ex + "alanine_01.par", "alanine_01.par");
    d->copy(ex + "alanine.hkl", "alanine.hkl");
    QString commands = readText(ex + "zerna.inp");
    // Drops the FILE TABL and FILE WAVE commands, each with its line break. MultilineOption lets ^
    // match at every line start; without it only the first line of the text could be removed.
    commands.remove(QRegularExpression("^FILE (TABL|WAVE)[^\n]*\n", QRegularExpression::MultilineOption));
    // The result of the run is not examined here. A caller has to check that alanine_02.par
    // exists, and can print console() when it does not.
    d->run(commands);
    return d;
  }();
  return *dir;
}

// Atom names in file order: the third word of each ATOM line, so "ATOM 1 O1" gives "O1". Empty
// parts are skipped, otherwise a run of blanks would shift the index.
QStringList atomNames(const QString& parFile) {
  QStringList names;
  for (const QString& l : readText(parFile).split('\n'))
    if (l.startsWith("ATOM ")) names << l.split(' ', Qt::SkipEmptyParts)[2];
  return names;
}

}  // namespace

TEST(ViewerStart, FirstStartWithoutSettings) {
  forgetEverything();
  QElapsedTimer timer;
  timer.start();
  RunningViewer v;
  // About 1.5 s on an idle machine; the figure is recorded, and the bound
  // only catches a hang (sanitized builds on two busy cores are slow).
  ::testing::Test::RecordProperty("startup_ms", static_cast<int>(timer.elapsed()));
  EXPECT_LT(timer.elapsed(), 30000) << "start-up to READY";
  Interface* w = v.window;
  EXPECT_EQ(w->windowTitle(), "ZernaViewer - v1.0.165");
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // The product is cut to whole pixels, not rounded: a screen of 1366 x 768 gives 1161 x 652.
  EXPECT_EQ(w->size(), QSize(int(screen.width() * 0.85), int(screen.height() * 0.85)));
  EXPECT_EQ(visibleDocks(w), (QStringList{"log", "tree"}));
  // Without a molecule the tool bar is disabled; the next test finds it enabled after a file is
  // loaded.
  EXPECT_FALSE(w->getToolBar()->isEnabled());
  // The help page beside the executable, absolute whatever the start path.
  EXPECT_EQ(w->getHelpUrl(), QCoreApplication::applicationDirPath() + "/doc/doc_index.html");
  EXPECT_TRUE(QFileInfo(w->getHelpUrl()).isAbsolute());

  const QString log = v.log();
  const QStringList order = {"Initializing :", " - Log Console", " - Viewer", " - Object Tree", " - Main Menu",
                             " - Right Menu", " - Status Bar", "Initializing done!", "ZernaViewer version 1.0.165",
                             "ZernaViewer is READY", "No working directory yet"};
  // Each search starts at the previous hit, so the steps must appear in this order. A missing step
  // leaves the position alone, and the steps after it are still judged on their own.
  int at = 0;
  for (const QString& step : order) {
    const int found = log.indexOf(step, at);
    EXPECT_GE(found, 0) << step.toStdString();
    if (found >= 0) at = found;
  }
  // The window renders HTML: runs of blanks show as one.
  EXPECT_TRUE(log.contains("Qt version = 5.15")) << log.toStdString();
  EXPECT_TRUE(log.contains("LibQGLViewer version = 2.8.0"));
  EXPECT_TRUE(log.contains("Armadillo version = " + QString(arma::arma_version::as_string().c_str())));
  // Qt prints a warning with this prefix when a connection by signal and slot name fails at run
  // time.
  EXPECT_FALSE(log.contains("QObject::connect"));
  // The log file holds the bare messages, no level or prefix.
  // Read through this process's own handle: another viewer started
  // meanwhile (tests run side by side) replaces the file at that path.
  QFile& logFile = GlobalLogFile();
  EXPECT_TRUE(QFileInfo::exists("/tmp/zernaviewer.log"));
  ASSERT_TRUE(logFile.isOpen());
  // Buffered messages must reach the file before it is read back from the start.
  logFile.flush();
  ASSERT_TRUE(logFile.seek(0));
  const QString text = QString::fromUtf8(logFile.readAll());
  // Back to the end, so that messages logged later are appended and do not overwrite the
  // beginning.
  logFile.seek(logFile.size());
  const QStringList file = text.split('\n');
  // The list is searched for whole lines, blanks at both ends included, so a level or prefix
  // before the message would make this fail.
  EXPECT_TRUE(file.contains(" init viewer done ")) << file.join("|").toStdString();
  EXPECT_TRUE(file.contains("init vzs"));
  EXPECT_FALSE(text.contains("DEBUG"));
}

// Both ways of opening a file must end in the same state: pass 0 names it on the command line,
// pass 1 drops it on an empty window, and all checks after that are shared.
TEST(ViewerStart, RefinedAlanineOnTheCommandLineThenDropped) {
  forgetEverything();
  const ZernaDir& dir = refinedAlanine();
  const QString refined = dir.path("alanine_02.par");
  ASSERT_TRUE(QFileInfo::exists(refined)) << dir.console();
  for (int pass = 0; pass < 2; ++pass) {
    RunningViewer v(pass == 0 ? QStringList{"ZernaViewer", refined} : QStringList{"ZernaViewer"});
    Interface* w = v.window;
    if (pass == 1) {
      ASSERT_EQ(w->getMolecule(), nullptr);
      QMimeData data;
      data.setUrls({QUrl::fromLocalFile(refined), QUrl::fromLocalFile(dir.path("alanine_01.par"))});
      QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      // A drop is only delivered by Qt after the drag was accepted on entering, so acceptance is
      // checked first. sendEvent returns after the handler has run, which lets the events and
      // their data live on the stack.
      QApplication::sendEvent(w, &enter);
      EXPECT_TRUE(enter.isAccepted());
      QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(w, &drop);
    }
    ASSERT_NE(w->getMolecule(), nullptr) << "pass " << pass;
    // Only the first dropped file is opened.
    EXPECT_EQ(w->getViewer()->getWorkfile(), refined);
    EXPECT_EQ(w->windowTitle(), "ZernaViewer   -  alanine_02.par");

    Tree* tree = w->getTree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* mol = tree->topLevelItem(0);
    EXPECT_EQ(mol->text(0), "55501");
    ASSERT_EQ(mol->childCount(), 1);
    QTreeWidgetItem* ala = mol->child(0);
    EXPECT_EQ(ala->text(0), "ALA 1");
    const QStringList names = atomNames(refined);
    ASSERT_EQ(ala->childCount(), 13);
    for (int i = 0; i < 13; ++i) EXPECT_EQ(ala->child(i)->text(0), names[i]);
    // Property rows appear with the atom; the first atom is an oxygen
    // bonded to the carboxyl carbon.
    QTreeWidgetItem* o1 = ala->child(0);
    o1->setExpanded(true);
    ASSERT_GE(o1->childCount(), 7);
    EXPECT_EQ(o1->child(0)->text(0), "Chemical type\t: Oxygen");
    EXPECT_EQ(o1->child(2)->text(0), "Occupancy\t: 1");
    EXPECT_EQ(o1->child(4)->text(0), "Ortep code\t: 55501");
    EXPECT_EQ(o1->child(5)->text(0), "Number in list\t: 0");
    // Eight rows put the bond row last, at index 7.
    ASSERT_EQ(o1->childCount(), 8);
    EXPECT_TRUE(o1->child(7)->text(0).startsWith("Bound to\t: C"));

    const QString log = v.log();
    EXPECT_TRUE(log.contains("File type : ZERNA"));
    EXPECT_TRUE(log.contains("Number of symetry operators : 4"));
    EXPECT_TRUE(log.contains("Total number of atoms : 13"));
    EXPECT_TRUE(log.contains("File loaded in"));

    // The operator texts are the space group's operators.
    QStringList ours;
    // Blanks are removed on both sides of the comparison, so only the operators themselves count,
    // in their order.
    for (int i = 0; i < w->getSymCombo()->count(); ++i) ours << w->getSymCombo()->itemText(i).remove(' ');
    // The text after SYMM is split into lines; entry 0 is the rest of the SYMM line itself, and
    // entries 1 to 4 are the four operators the log reported. gemmi parses each and writes it in
    // its own notation, which the viewer's texts must match.
    const std::string gemmi = runPython(
        "import gemmi\n"
        "ops=[gemmi.Op(t.replace(' ', '')) for t in open('" + refined.toStdString() + "').read().split('SYMM')[1]"
        ".split('\\n')[1:5]]\n"
        "print(';'.join(o.triplet() for o in ops))\n");
    EXPECT_EQ(ours.join(';'), QString::fromStdString(gemmi).trimmed().remove(' '));

    // The numbered versions of the refinement, in order.
    QStringList family;
    for (int i = 0; i < w->getZernaCombo()->count(); ++i) family << w->getZernaCombo()->itemText(i);
    // Read from the folder, sorted by name, so the expected list follows what the refinement
    // really left there.
    const QStringList onDisk = QDir(dir.dir()).entryList({"alanine_*.par"}, QDir::Files, QDir::Name);
    EXPECT_EQ(family, onDisk);
    EXPECT_EQ(w->getZernaCombo()->currentText(), "alanine_02.par");
    // Loading a parameter file shares its folder with the console programs.
    EXPECT_EQ(Global_Config->getZernaIniLine(Configuration::zernaIniPath(), "DIR"),
              QFileInfo(refined).absolutePath());
    EXPECT_TRUE(w->getToolBar()->isEnabled());
    // Unloading empties the tree and leaves the bare program name as title, without the version
    // shown at start-up.
    w->unloadMol(false);
    EXPECT_EQ(w->getMolecule(), nullptr);
    EXPECT_EQ(w->getTree()->topLevelItemCount(), 0);
    EXPECT_EQ(w->windowTitle(), "ZernaViewer");
  }
}

// One file argument opens that file; with two, neither is opened and the window looks as it does
// after a start without arguments.
TEST(ViewerStart, TwoArgumentsOpenNothing) {
  forgetEverything();
  const QString par = sourceFile("examples/first-run/alanine_01.par");
  RunningViewer v({"ZernaViewer", par, par});
  EXPECT_EQ(v.window->getMolecule(), nullptr);
  EXPECT_EQ(v.window->windowTitle(), "ZernaViewer - v1.0.165");
}

// The settings file is read with Python's configparser instead of QSettings, so the check does not
// lean on the library that wrote it.
TEST(ViewerSettings, ClosingWritesThirteenGroupsThatPythonReads) {
  forgetEverything();
  {
    RunningViewer v;
    ScriptedAnswers answers;
    EXPECT_TRUE(v.window->close());
    EXPECT_TRUE(answers.asked.empty());
    // What each key holds, for the reader below.
    QString types;
    // The window is closed but still exists, so its values can be asked for their types. Each line
    // holds group, key and type, and the script splits it at blanks into exactly three words.
    for (const SettingsKey& k : settingsKeys())
      types += k.group + " " + k.key + " " + k.value(*v.window).typeName() + "\n";
    writeText(QDir::temp().filePath("zernaviewer_types.txt"), types);
  }
  ASSERT_TRUE(QFileInfo::exists(settingsPath()));
  // optionxform keeps the case of the keys, which configparser would otherwise turn to lower case.
  // Each stored value must have the form of its type: a bool reads true or false, a point looks
  // like @Point(-5 40). The last line printed joins the number of keys and the list of failures,
  // so one search checks both.
  const std::string out = runPython(
      "import configparser, re\n"
      "c = configparser.RawConfigParser(strict=False)\n"
      "c.optionxform = str\n"
      "c.read('" + settingsPath().toStdString() + "')\n"
      "print(len(c.sections()), ' '.join(c.sections()))\n"
      "forms = {'QColor': r'@Variant\\(', 'QFont': r'@Variant\\(|.+,', 'QPoint': r'@Point\\(-?\\d+ -?\\d+\\)$',\n"
      "  'QSize': r'@Size\\(\\d+ \\d+\\)$', 'QByteArray': r'@ByteArray\\(', 'bool': r'(true|false)$',\n"
      "  'int': r'-?\\d+$', 'uint': r'\\d+$', 'float': r'@Variant\\(\\\\0\\\\0\\\\0\\\\x87', 'double': r'-?[\\d.e+-]+$', 'QString': r''}\n"
      "bad = []\n"
      "n = 0\n"
      "for line in open('" + QDir::temp().filePath("zernaviewer_types.txt").toStdString() + "'):\n"
      "    g, k, t = line.split()\n"
      "    n += 1\n"
      "    if not c.has_option(g, k): bad.append(g + '/' + k + ' missing'); continue\n"
      "    v = c.get(g, k).strip('\"')\n"
      "    if not re.match(forms[t], v): bad.append(g + '/' + k + '=' + v + ' not ' + t)\n"
      "print(n, 'keys', 'bad:', bad)\n");
  EXPECT_NE(out.find("13 "), std::string::npos) << out;
  for (const char* g : {"GLOBAL", "GEOM", "RENDER", "LIGHTS", "MISC", "FOG", "ATOMS", "CONFIG", "CPBP", "LABELS",
                        "MAPOPS", "SECSTRUCT", "TOPOLOGY"})
    EXPECT_NE(out.find(g), std::string::npos) << g;
  // No key for a program outside the suite (tandrelpath).
  EXPECT_NE(out.find("263 keys bad: []"), std::string::npos) << out;
}

TEST(ViewerSettings, SecondStartRestoresGeometryAndRecentFiles) {
  forgetEverything();
  {
    RunningViewer v;
    // Eleven files go into a list of ten, newest first, so file0 falls out and 10, 9, 8 ... 1
    // remain. Adding file7 again moves it to the front instead of listing it twice: 7, 10, 9, 8, 6
    // ... 1. That puts file10 at index 1 and file1 at index 9.
    for (int i = 0; i < 11; ++i) v.window->add_to_recent("/data/file" + QString::number(i) + ".par");
    v.window->add_to_recent("/data/file7.par");
    EXPECT_TRUE(v.window->close());
  }
  {
    QSettings s(QSettings::IniFormat, QSettings::UserScope, "zerna", "zernaviewer");
    EXPECT_EQ(s.value("GLOBAL/recent0").toString(), "/data/file7.par");
    EXPECT_EQ(s.value("GLOBAL/recent1").toString(), "/data/file10.par");
    EXPECT_EQ(s.value("GLOBAL/recent9").toString(), "/data/file1.par");
    EXPECT_FALSE(s.contains("GLOBAL/recent10"));
    // A position off the left edge of the screen. QSettings writes its changes at the latest when
    // it is destroyed, so this block has to end before the second viewer starts.
    s.setValue("GEOM/position", QPoint(-5, 40));
  }
  RunningViewer v;
  const QStringList recent = v.window->getRecentFiles();
  ASSERT_EQ(recent.size(), 10);
  EXPECT_EQ(recent.first(), "/data/file7.par");
  ASSERT_EQ(v.window->getRecentMenu()->actions().size(), 10);
  EXPECT_EQ(v.window->getRecentMenu()->actions()[1]->data().toString(), "/data/file10.par");
  const QRect desk = QGuiApplication::primaryScreen()->virtualGeometry();
  // The whole stored position is given up: the y of 40 is not kept either. The size becomes 75 %
  // of the desktop, in whole numbers, so 1366 x 768 gives 1024 x 576.
  EXPECT_EQ(v.window->pos(), QPoint(0, 0));
  EXPECT_EQ(v.window->size(), QSize(desk.width() * 75 / 100, desk.height() * 75 / 100));
}

TEST(ViewerSettings, NothingWrittenAfterTheSettingsWereDeleted) {
  forgetEverything();
  RunningViewer v;
  // With this flag set, closing must succeed without creating the settings file again.
  Global_Config->settingsDeleted = true;
  EXPECT_TRUE(v.window->close());
  EXPECT_FALSE(QFileInfo::exists(settingsPath()));
  // Global_Config outlives this viewer, so the flag is put back for the tests that follow in the
  // same process.
  Global_Config->settingsDeleted = false;
}

TEST(ViewerSettings, AFailedWriteIsReported) {
  forgetEverything();
  RunningViewer v;
  // The settings folder is taken by a regular file: nothing can be written.
  const QString folder = QFileInfo(settingsPath()).absolutePath();
  // The folder must go first, since a file cannot take the name of an existing directory. Unlike
  // removed write permission, this also stops a process that runs as root.
  QDir(folder).removeRecursively();
  writeText(folder, "not a folder");
  LogCatcher log;
  EXPECT_FALSE(v.window->saveIfc());
  EXPECT_TRUE(log.contains("could not be written")) << log.lines().join("|").toStdString();
  // Frees the name again, so that the settings folder can be created by later tests.
  QFile::remove(folder);
}

// One table through the dialog hook: what is asked, what is answered,
// whether the window closes and the settings are written.
TEST(ViewerClosing, QuestionsAndAnswers) {
  // One row: the state before closing, the scripted answers in the order they are used, the number
  // of boxes expected, and whether the window closes. The last field also says whether the
  // settings file must exist afterwards, as a refused close writes none.
  struct Case {
    const char* name;
    bool molecule;
    bool vz2dRunning;
    bool energyRunning;
    std::deque<DialogAnswer> answers;
    int questions;
    bool closes;
  };
  const QString par = sourceFile("examples/first-run/alanine_01.par");
  QTemporaryDir scratch;
  // Button numbers follow the order of the labels: for the session question 0 is Yes, 1 is No and
  // 2 is Cancel. A saved session counts two questions, the box and the file dialog. A running
  // energy job alone raises none, unlike a running 2D map job.
  const std::vector<Case> cases = {
      {"no molecule", false, false, false, {}, 0, true},
      {"yes, saved", true, false, false, {button(0), file(scratch.path() + "/s.znv")}, 2, true},
      {"yes, save cancelled", true, false, false, {button(0), file("")}, 2, false},
      // The failed save is reported in a box of its own.
      {"yes, save failed", true, false, false, {button(0), file(scratch.path() + "/no/such/s.znv")}, 3, false},
      {"no", true, false, false, {button(1)}, 1, true},
      {"cancel or escape", true, false, false, {button(2)}, 1, false},
      {"2D map job, quit", false, true, false, {button(0)}, 1, true},
      {"2D map job, cancel", false, true, false, {button(1)}, 1, false},
      {"energy job only", false, false, true, {}, 0, true},
  };
  for (const Case& c : cases) {
    forgetEverything();
    RunningViewer v;
    if (c.molecule) v.window->openFile(par);
    ASSERT_EQ(v.window->getMolecule() != nullptr, c.molecule) << c.name;
    // A job of the dialog: a child that runs until the test ends.
    auto run = [](JobRunner* job) {
      // start() may return before the child is up, so events are processed until the job reports
      // that it runs; the close below must find it running.
      job->start("/bin/sleep", {"60"}, QDir::tempPath());
      while (!job->isRunning()) QApplication::processEvents();
    };
    if (c.vz2dRunning) run(v.window->getVZ2D()->job());
    if (c.energyRunning) run(v.window->getEnergy()->job());
    // Removed just before closing, so that a file found afterwards was written by this close.
    QFile::remove(settingsPath());
    // Installed only now, so that the count covers the questions of closing and not those of
    // loading the file.
    ScriptedAnswers answers(c.answers);
    EXPECT_EQ(v.window->close(), c.closes) << c.name;
    EXPECT_EQ(int(answers.asked.size()), c.questions) << c.name;
    EXPECT_EQ(QFileInfo::exists(settingsPath()), c.closes) << c.name;
    if (c.molecule) {
      EXPECT_EQ(answers.asked[0].text, "Do you want to save this session before leaving ZernaViewer?");
      EXPECT_EQ(answers.asked[0].labels, (QStringList{"Yes", "No", "Cancel"}));
    }
    if (c.vz2dRunning) {
      EXPECT_EQ(answers.asked[0].title, "A VZerna  job is running !");
    }
    // Both jobs are stopped whether or not the window closed; otherwise the sleeping child would
    // run on into the next rows.
    for (JobRunner* job : {v.window->getVZ2D()->job(), v.window->getEnergy()->job()}) job->kill();
  }
}

// What a user sees: a screenshot of the screen taken by another program
// shows the menu bar, the log window and the status line where the widgets
// say they are.
TEST(ViewerStart, ScreenshotShowsTheWindowParts) {
  // The shell prints the program's path if it finds one and nothing otherwise, so empty output
  // means the test cannot run and is skipped.
  if (runIn(QDir::tempPath(), "command -v import").empty()) GTEST_SKIP() << "import (imagemagick) not installed";
  forgetEverything();
  RunningViewer v;
  Interface* w = v.window;
  QElapsedTimer timer;
  // Three seconds of event handling give the window time to be mapped and painted; a screenshot
  // taken earlier could show it half drawn.
  timer.start();
  while (timer.elapsed() < 3000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_TRUE(w->windowHandle() && w->windowHandle()->isExposed());
  QTemporaryDir dir;
  const QString shot = dir.path() + "/screen.png";
  int status = 0;
  // Captures the root window, that is the whole screen, so widget positions in global coordinates
  // can be used as pixel positions in the image.
  const std::string out = runIn(dir.path(), "import -window root '" + shot.toStdString() + "'", &status);
  ASSERT_EQ(status, 0) << out;
  const QImage image(shot);
  ASSERT_FALSE(image.isNull());
  // The mean of a widget's rectangle on the screen.
  auto meanColour = [&image](QWidget* widget) {
    // QRect's right() and bottom() are the last pixels inside the rectangle, hence the <= in the
    // loops. Every second pixel in each direction is read, about a quarter of the area, which is
    // enough for a mean.
    const QRect r(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    double sum[3] = {0, 0, 0};
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); y += 2)
      for (int x = r.left(); x <= r.right(); x += 2) {
        const QColor c = image.pixelColor(x, y);
        sum[0] += c.red();
        sum[1] += c.green();
        sum[2] += c.blue();
        ++n;
      }
    return QColor(int(sum[0] / n), int(sum[1] / n), int(sum[2] / n));
  };
  const QColor window = w->palette().window().color();
  // Adds up the differences of the three channels. Greys of 240 and 225 differ by 45 and count as
  // near, 240 and 210 differ by 90 and do not. The margin leaves room for text and icons, which
  // shift the mean away from the plain background.
  auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 60;
  };
  const QColor menu = meanColour(w->menuBar());
  const QColor statusLine = meanColour(w->statusBar());
  const QColor log = meanColour(w->getConsole());
  EXPECT_TRUE(near(menu, window)) << menu.name().toStdString() << " vs " << window.name().toStdString();
  EXPECT_TRUE(near(statusLine, window)) << statusLine.name().toStdString();
  // The console is compared with the Base colour, which Qt uses behind text, while the menu bar
  // and status line take the Window colour.
  EXPECT_TRUE(near(log, w->getConsole()->palette().base().color())) << log.name().toStdString();
  // Outside the window (85 % of the screen) the screen shows no widget.
  const QColor outside = image.pixelColor(image.width() - 5, image.height() - 5);
  // This needs a desktop background that differs from the window colour by at least 60 in the same
  // sum.
  EXPECT_FALSE(near(outside, window)) << outside.name().toStdString();
}

TEST(ViewerTools, ContourPreviewerFromTheToolsMenu) {
  forgetEverything();
  RunningViewer v({"ZernaViewer"});
  // The plotter exists from the start as a hidden child of the window; the menu entry only shows
  // it.
  auto* plotter = v.window->findChild<ContourPlotter*>();
  ASSERT_NE(plotter, nullptr);
  EXPECT_FALSE(plotter->isVisible());
  QAction* entry = nullptr;
  // Looks one level deep, in the menus of the menu bar but not in their submenus, so the entry
  // must sit directly in one of them.
  for (QAction* menu : v.window->menuBar()->actions())
    if (menu->menu())
      for (QAction* a : menu->menu()->actions())
        if (a->text() == "2D Contour Map Previewer") entry = a;
  ASSERT_NE(entry, nullptr);
  entry->trigger();
  EXPECT_TRUE(plotter->isVisible());
  // Not modal, so the main window stays usable while the preview is open.
  EXPECT_FALSE(plotter->isModal());
  EXPECT_EQ(plotter->windowTitle(), "Contour Map Preview");
  // The form's placeholder page is gone: no tab until a map is opened.
  EXPECT_EQ(plotter->maps->count(), 0);
}
