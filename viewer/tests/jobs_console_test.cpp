// The refinement console driving Zerna on examples/first-run (L-alanine):
// one table row per refinement cycle with the listing's shifts, the next
// parameter file loaded, the same table whatever the output's chunks, and
// failures (missing reflections, a crash) that load nothing.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QTextEdit>

#include <functional>

#include "interface/zerna.h"
#include "jobs_support.h"
#include "viewer/Viewer.h"
#include "window_support.h"

namespace {

struct ConsoleRun {
  JobFolder folder;
  RunningViewer viewer;
  zerna* console;
  QStringList lines;  // Zerna's standard output as the console got it
  bool loadedNext = false;

  // `before` runs on the folder (and the configuration) before the job
  // starts; the example's parameter file is loaded under the name `start`.
  explicit ConsoleRun(const QString& commands, const std::function<void(JobFolder&)>& before = {},
                      const QString& start = "alanine_01.par") {
    folder.copyExample("alanine_01.par", start);
    folder.copyExample("alanine.hkl");
    folder.configure();
    if (before) before(folder);
    EXPECT_TRUE(viewer.window->loadZernaFile(folder.path(start), false));
    console = viewer.window->getZernaConsole();
    QObject::connect(console->job(), &JobRunner::linesRead, [this](QStringList l) { lines << l; });
    QObject::connect(console, &zerna::loadNext, [this] { loadedNext = true; });
    {
      ScriptedAnswers answers({file(folder.path("alanine.hkl"))});
      console->init();
      console->selectDataFile();
    }
    console->InputText()->append(commands);
    console->runZerna();
    EXPECT_TRUE(waitForEnd(console->job(), 600000));
  }
  QString pane() const { return console->logText->toPlainText(); }
  QStringList rows() const {
    QStringList r;
    for (const QString& l : pane().split('\n'))
      if (QRegularExpression("^\\s*\\d+ / \\d+   \\d+ / \\d+ ").match(l).hasMatch()) r << l;
    return r;
  }
};

TEST(RefinementConsole, CyclesOfFirstRunAndTheNextFileLoaded) {
  ConsoleRun run("HKLI I\nSELE SCA\nREFI LS 2\nSELE SCA XYZ UIJ\nREFI LS 2\nWRIT RFAC\n");
  ASSERT_FALSE(run.console->job()->hasFailed()) << run.console->job()->failure().toStdString();
  // The command file is the editor's text with the chosen reflections.
  const QString commands = readText(run.folder.path("zerna_znv.inp"));
  EXPECT_TRUE(commands.contains("FILE DATA " + run.folder.path("alanine.hkl")));
  EXPECT_TRUE(commands.contains("FILE PARA " + run.folder.path("alanine_01.par")));

  // One row per cycle, its shift the listing's largest |shift|/sigma.
  const QStringList rows = run.rows();
  QList<double> listed;
  for (const QString& l : readText(run.folder.path("zerna.out")).split('\n')) {
    const auto m = QRegularExpression("MAX \\|shift\\|/sigma:\\s*(\\S+)").match(l);
    if (m.hasMatch()) listed << m.captured(1).toDouble();
  }
  ASSERT_EQ(rows.size(), 4) << run.pane().toStdString();
  ASSERT_EQ(listed.size(), 4);
  const QStringList expectCycle = {"1 / 2", "2 / 2", "1 / 2", "2 / 2"};
  for (int i = 0; i < 4; ++i) {
    const QStringList f = rows[i].split(QRegularExpression("[ /]+"), Qt::SkipEmptyParts);
    ASSERT_EQ(f.size(), 8) << rows[i].toStdString();
    EXPECT_TRUE(rows[i].contains(expectCycle[i])) << rows[i].toStdString();
    EXPECT_NEAR(f[5].toDouble(), listed[i], 1.5e-3) << rows[i].toStdString();
    // Nobs: the example's 2033 reflections less those left out.
    EXPECT_GT(f[6].toInt(), 1900);
    EXPECT_LE(f[6].toInt(), 2033);
    // Nvar: the scale factor alone, then with coordinates and displacements.
    if (i < 2) EXPECT_EQ(f[7].toInt(), 1) << rows[i].toStdString();
    else EXPECT_GT(f[7].toInt(), 13 * 3) << rows[i].toStdString();
    EXPECT_GT(f[4].toDouble(), 0.0);              // wR2 in percent
    EXPECT_LT(f[4].toDouble(), 100.0);
  }
  // The header names the agreement factor Zerna reports: on intensities.
  EXPECT_TRUE(run.pane().contains("Cycle    Loop        WR2(I)")) << run.pane().toStdString();
  EXPECT_FALSE(run.pane().contains("WR2(F)"));
  EXPECT_TRUE(run.pane().contains("NORMAL TERMINATION"));
  EXPECT_TRUE(run.loadedNext);
  EXPECT_TRUE(run.viewer.window->getViewer()->getWorkfile().endsWith("alanine_02.par"))
      << run.viewer.window->getViewer()->getWorkfile().toStdString();

  // The same lines cut at every byte make the same table.
  const QByteArray whole = (run.lines.join('\n') + '\n').toLatin1();
  auto table = [](const QStringList& lines) {
    QStringList t;
    for (const QString& l : lines) {
      const QStringList f = zerna::cycleFields(l);
      if (!f.isEmpty()) t << zerna::cycleRow(f);
    }
    return t;
  };
  const QStringList reference = table(run.lines);
  EXPECT_EQ(reference.size(), 4);
  for (int cut = 0; cut <= whole.size(); ++cut) {
    LineJoiner j;
    QStringList l = j.feed(whole.left(cut));
    l << j.feed(whole.mid(cut)) << j.finish();
    ASSERT_EQ(table(l), reference) << "cut at " << cut;
  }
}

TEST(RefinementConsole, PathsStayAsWritten) {
  JobFolder folder;
  RunningViewer viewer;
  folder.configure();
  zerna* console = viewer.window->getZernaConsole();
  const QString odd = folder.path("a&b <c>.hkl");
  {
    ScriptedAnswers answers({file(odd)});
    console->init();
    console->selectDataFile();
  }
  const QStringList lines = console->InputText()->toPlainText().split('\n');
  EXPECT_TRUE(lines.contains("FILE DATA " + odd)) << console->InputText()->toPlainText().toStdString();
  EXPECT_FALSE(lines.contains("! NO HKL DATA DEFINED !"));
  // A second choice replaces the line: one FILE DATA line.
  {
    ScriptedAnswers answers({file(folder.path("other.hkl"))});
    console->selectDataFile();
  }
  EXPECT_EQ(console->InputText()->toPlainText().count("FILE DATA"), 1);
  EXPECT_TRUE(console->InputText()->toPlainText().contains("FILE DATA " + folder.path("other.hkl")));
}

TEST(RefinementConsole, FailuresLoadNothing) {
  struct Case {
    const char* what;
    const char* commands;
  };
  const Case cases[] = {
      {"missing reflection file", "FILE DATA missing.hkl\nSELE SCA\nREFI LS 1\n"},
      {"crash", "WRIT BUGS\n"},
  };
  for (const Case& c : cases) {
    ConsoleRun run(c.commands);
    EXPECT_TRUE(run.console->job()->hasFailed()) << c.what;
    EXPECT_FALSE(run.loadedNext) << c.what;
    EXPECT_FALSE(run.pane().contains("NORMAL TERMINATION")) << c.what << run.pane().toStdString();
    EXPECT_TRUE(run.viewer.window->getViewer()->getWorkfile().endsWith("alanine_01.par")) << c.what;
    EXPECT_TRUE(run.console->runzerna->isEnabled()) << c.what;
    EXPECT_FALSE(run.console->killzerna->isEnabled()) << c.what;
  }
}

// A model whose axis names an atom it does not hold: the failure box says
// what Zerna said of it, not only that it failed.
TEST(RefinementConsole, FailureBoxSaysWhatZernaSaid) {
  JobFolder folder;
  RunningViewer viewer;
  const QString par = folder.copyExample("alanine_01.par");
  writeText(par, readText(par).replace("ZX C3 O2 HEX K1", "ZX XX9 O2 HEX K1"));
  folder.copyExample("alanine.hkl");
  folder.configure();
  {
    ScriptedAnswers loading;
    ASSERT_TRUE(viewer.window->loadZernaFile(par, false));
  }
  zerna* console = viewer.window->getZernaConsole();
  {
    ScriptedAnswers answers({file(folder.path("alanine.hkl"))});
    console->init();
    console->selectDataFile();
  }
  console->InputText()->append("HKLI I\nWRIT RFAC\n");
  ScriptedAnswers boxes;
  console->runZerna();
  ASSERT_TRUE(waitForEnd(console->job(), 600000));
  EXPECT_TRUE(console->job()->hasFailed());
  ASSERT_EQ(boxes.asked.size(), 1u);
  const QString text = boxes.asked[0].text;
  EXPECT_TRUE(text.startsWith(" Zerna has encountered a problem!")) << text.toStdString();
  EXPECT_TRUE(text.contains("\natom does not exist: XX9\n")) << text.toStdString();
  EXPECT_TRUE(text.contains("local axis #1 of atom    1 ALA O1")) << text.toStdString();
}

// An older alanine_02.par lies in the folder: only a job that writes the
// next version has it loaded; a job that writes none loads nothing and
// says so.
TEST(RefinementConsole, OnlyTheVersionThisJobWroteIsLoaded) {
  auto plantOlder = [](JobFolder& f) {
    const QString older = f.path("alanine_02.par");
    writeText(older, "! STALE version of an earlier session\n" + readText(f.path("alanine_01.par")));
    QFile file(older);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
  };
  struct Case {
    const char* what;
    const char* commands;
    bool loads;
  };
  const Case cases[] = {
      {"no refinement, no file written", "WRIT RFAC\n", false},
      {"a refinement writes the next version", "SELE SCA\nREFI LS 1\nWRIT RFAC\n", true},
  };
  for (const Case& c : cases) {
    ConsoleRun run(c.commands, plantOlder);
    ASSERT_FALSE(run.console->job()->hasFailed()) << c.what << run.console->job()->failure().toStdString();
    EXPECT_TRUE(run.pane().contains("NORMAL TERMINATION")) << c.what << run.pane().toStdString();
    EXPECT_EQ(run.loadedNext, c.loads) << c.what;
    const QString loaded = run.viewer.window->getViewer()->getWorkfile();
    EXPECT_TRUE(loaded.endsWith(c.loads ? "alanine_02.par" : "alanine_01.par")) << c.what << loaded.toStdString();
    const QString second = readText(run.folder.path("alanine_02.par"));
    EXPECT_EQ(second.startsWith("! STALE"), !c.loads) << c.what;
    const bool said = run.pane().contains("Zerna wrote no new parameter file: nothing loaded") &&
                      run.viewer.log().contains("Zerna wrote no new parameter file: nothing loaded");
    EXPECT_EQ(said, !c.loads) << c.what << run.pane().toStdString();
  }
}

// A start file whose name carries no number: Zerna writes its first
// numbered version (g.par gives g01.par), which the console loads, also
// when the listing does not name it; an older file of that name that the
// job did not write is not loaded.
TEST(RefinementConsole, TheVersionOfAnUnnumberedStartFileIsLoaded) {
  struct Case {
    const char* what;
    const char* start;
    const char* commands;
    bool stale;          // an older file of the written name lies there
    bool unlisted;       // the listing's line naming the file is removed
    const char* loaded;  // the work file afterwards
  };
  const char* refine = "SELE SCA\nREFI LS 1\nWRIT RFAC\n";
  const Case cases[] = {
      {"refinement of g.par", "g.par", refine, false, false, "g01.par"},
      {"extension in capitals", "G.PAR", refine, false, false, "G01.PAR"},
      {"listing without the file's line", "g.par", refine, false, true, "g01.par"},
      {"older g01.par rewritten", "g.par", refine, true, false, "g01.par"},
      {"no refinement, older g01.par", "g.par", "WRIT RFAC\n", true, false, "g.par"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString written = QString(c.start).replace(".", "01.");
    ConsoleRun run(
        c.commands,
        [&](JobFolder& f) {
          if (c.stale) {
            const QString older = f.path(written);
            writeText(older, "! STALE version of an earlier session\n" + readText(f.path(c.start)));
            QFile file(older);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(
                file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
          }
          if (c.unlisted) {
            const QString wrapper = f.path("unlisted.sh");
            writeText(wrapper, QString("#!/bin/sh\n\"") + ZERNA_EXE +
                                   "\" \"$@\"\nrc=$?\nsed -i '/Last molecular file/d' \"$(dirname \"$1\")/zerna.out\"\n"
                                   "exit $rc\n");
            QFile::setPermissions(wrapper, QFile::permissions(wrapper) | QFile::ExeOwner);
            Global_Config->zernaPath = wrapper;
          }
        },
        c.start);
    ASSERT_FALSE(run.console->job()->hasFailed()) << run.console->job()->failure().toStdString();
    EXPECT_TRUE(run.pane().contains("NORMAL TERMINATION")) << run.pane().toStdString();
    if (c.unlisted) {
      EXPECT_FALSE(readText(run.folder.path("zerna.out")).contains("Last molecular file"));
    }
    const bool loads = QString(c.loaded) != c.start;
    const QString loaded = run.viewer.window->getViewer()->getWorkfile();
    EXPECT_EQ(loaded.toStdString(), run.folder.path(c.loaded).toStdString());
    EXPECT_EQ(readText(run.folder.path(written)).startsWith("! STALE"), !loads);
    EXPECT_EQ(run.pane().contains("Zerna wrote no new parameter file: nothing loaded"), !loads)
        << run.pane().toStdString();
    // The console's header follows the loaded file.
    EXPECT_TRUE(run.console->InputText()->toPlainText().split('\n').contains("FILE PARA " + loaded));
    // The toolbar's family rule gives no list for a name without a number:
    // its "next" still warns and loads nothing.
    if (!loads) {
      run.viewer.window->loadNext();
      EXPECT_EQ(run.viewer.window->getViewer()->getWorkfile().toStdString(), loaded.toStdString());
      EXPECT_TRUE(run.viewer.log().contains("The NEXT file you are trying to load does not exist !"));
    }
  }
  Global_Config->zernaPath = ZERNA_EXE;
}

// A header written for one folder, then a file of another folder loaded:
// the job runs in the new folder, and the listing copy an earlier run left
// in the old one stays.
TEST(RefinementConsole, AnotherFileMovesTheJobToItsFolder) {
  JobFolder first;
  first.copyExample("alanine_01.par");
  first.copyExample("alanine.hkl");
  writeText(first.path("zerna_002.out"), "kept from an earlier run\n");
  QTemporaryDir second;
  const QString next = second.path() + "/alanine_01.par";
  ASSERT_TRUE(QFile::copy(first.path("alanine_01.par"), next));
  RunningViewer viewer;
  first.configure();
  ASSERT_TRUE(viewer.window->loadZernaFile(first.path("alanine_01.par"), false));
  zerna* console = viewer.window->getZernaConsole();
  {
    ScriptedAnswers answers({file(first.path("alanine.hkl"))});
    console->init();
    console->selectDataFile();
  }
  ASSERT_TRUE(viewer.window->loadZernaFile(next, false));
  const QStringList header = console->InputText()->toPlainText().split('\n');
  EXPECT_TRUE(header.contains("FILE DIR  " + second.path())) << header.join('\n').toStdString();
  EXPECT_TRUE(header.contains("FILE PARA " + next));
  EXPECT_EQ(header.filter(QRegularExpression("^FILE DIR")).size(), 1);

  console->InputText()->append("HKLI I\nSELE SCA\nREFI LS 1\n");
  console->runZerna();
  ASSERT_TRUE(waitForEnd(console->job(), 600000));
  ASSERT_FALSE(console->job()->hasFailed()) << console->job()->failure().toStdString();
  EXPECT_TRUE(QFile::exists(second.path() + "/zerna.out"));
  EXPECT_TRUE(QFile::exists(second.path() + "/alanine_02.par"));
  EXPECT_TRUE(QFile::exists(second.path() + "/zerna_002.out"));
  EXPECT_FALSE(QFile::exists(first.path("zerna.out")));
  EXPECT_FALSE(QFile::exists(first.path("alanine_02.par")));
  EXPECT_EQ(readText(first.path("zerna_002.out")), "kept from an earlier run\n");
}

// Zerna reads no table from zerna.ini: the header names the anomalous
// table zerna.ini declares, else the one beside the atomic table, and the
// job opens that one rather than going without f' and f''.
TEST(RefinementConsole, TheJobTakesTheAnomalousTableOfTheSuiteSettings) {
  const QString kissel = QString(ZERNA_DATA_DIR) + "/asf_Kissel.dat";
  struct Case {
    const char* what;
    bool inIni;  // else beside a copy of the atomic table
  };
  for (const Case c : {Case{"named by FILE ANOM of zerna.ini", true}, Case{"beside the atomic table", false}}) {
    SCOPED_TRACE(c.what);
    QString table;
    ConsoleRun run("HKLI I\nSELE SCA\nREFI LS 1\n", [&](JobFolder& f) {
      if (c.inIni) {
        table = f.path("kissel table.dat");
        ASSERT_TRUE(QFile::copy(kissel, table));
        const QString ini = f.path("home/.config/zerna/zerna.ini");
        writeText(ini, readText(ini) + "FILE  ANOM  " + table + "\n");
      } else {
        QDir().mkpath(f.path("tables"));
        table = f.path("tables/asf_Kissel.dat");
        ASSERT_TRUE(QFile::copy(kissel, table));
        ASSERT_TRUE(QFile::copy(QString(ZERNA_DATA_DIR) + "/zerna.tab", f.path("tables/zerna.tab")));
        Global_Config->tablePath = f.path("tables/zerna.tab");
      }
    });
    ASSERT_FALSE(run.console->job()->hasFailed()) << run.console->job()->failure().toStdString();
    const QStringList commands = readText(run.folder.path("zerna_znv.inp")).split('\n');
    EXPECT_TRUE(commands.contains("FILE ANOM  " + table)) << commands.join('\n').toStdString();
    EXPECT_TRUE(readText(run.folder.path("zerna.out")).contains("Opened Anomalous Scattering File: " + table));
  }
}

}  // namespace
