// Programs and tables the job dialogs take: the one set in the preferences
// while it exists, else the suite's own beside the viewer (said in the log),
// and a refusal only when neither can be found.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "jobs_support.h"
#include "maps/vz2d.h"
#include "maps/vzCP.h"
#include "viewer/Viewer.h"
#include "window_support.h"

namespace {

QString canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

// Restores the configuration's paths and shows the suite's files again.
struct PathsKept {
  Configuration saved = *Global_Config;
  ~PathsKept() {
    *Global_Config = saved;
    setSuiteFilesHidden(false);
  }
};

}  // namespace

TEST(JobDefaults, SetFileOrTheSuitesOwn) {
  PathsKept keep;
  const QString tmp = QDir::tempPath();
  const struct {
    Configuration::SuiteFile which;
    QString* member;
    QString suite;  // what the build tree holds
  } kinds[] = {
      {Configuration::VZernaProgram, &Global_Config->vzernaPath, canonical(VZERNA_EXE)},
      {Configuration::ZernaProgram, &Global_Config->zernaPath, canonical(ZERNA_EXE)},
      {Configuration::ImportProgram, &Global_Config->izernaPath, canonical(IZERNA_EXE)},
      {Configuration::AtomicTable, &Global_Config->tablePath, canonical(QString(ZERNA_DATA_DIR) + "/zerna.tab")},
      {Configuration::WaveFunctions, &Global_Config->wavePath, canonical(QString(ZERNA_DATA_DIR) + "/WAVEF")},
  };
  QTemporaryDir dir;
  const QString own = dir.path() + "/mine";
  writeText(own, "x\n");
  for (const auto& k : kinds) {
    const std::string name = Configuration::fileName(k.which).toStdString();
    ASSERT_FALSE(k.suite.isEmpty()) << name;
    const struct {
      QString set;
      bool hidden;
      QString expected;
      bool suite;
    } cases[] = {
        {"", false, k.suite, true},                      // nothing set: the suite's
        {"  ", false, k.suite, true},                    // blanks are nothing
        {own, false, own, false},                        // set and there: that one
        {dir.path() + "/gone", false, k.suite, true},    // set but gone: the suite's
        {own, true, own, false},                         // the set one needs no suite
        {"", true, "", true},                            // neither: none
        {dir.path() + "/gone", true, "", true},
    };
    for (const auto& c : cases) {
      *k.member = c.set;
      setSuiteFilesHidden(c.hidden);
      bool suite = !c.suite;
      EXPECT_EQ(canonical(Global_Config->jobFile(k.which, &suite)), canonical(c.expected))
          << name << " set \"" << c.set.toStdString() << "\" hidden " << c.hidden;
      EXPECT_EQ(suite, c.suite) << name << " set \"" << c.set.toStdString() << "\"";
    }
    *k.member = QString();
    setSuiteFilesHidden(false);
  }
}

// The 2D map dialog with nothing set runs the suite's VZerna and says so;
// with the suite's files out of reach it refuses with its box and starts
// nothing.
TEST(JobDefaults, MapDialogTakesTheSuitesOrRefuses) {
  PathsKept keep;
  JobFolder folder;
  folder.copyExample("true.par");
  RunningViewer viewer;
  ASSERT_TRUE(viewer.window->loadZernaFile(folder.path("true.par"), false));
  folder.configure();
  Global_Config->vzernaPath.clear();
  Global_Config->tablePath.clear();
  Global_Config->wavePath.clear();
  vz2d* d = viewer.window->getVZ2D();
  d->updatevz2d();
  d->ui.xmin_spin->setValue(-1);
  d->ui.xmax_spin->setValue(1);
  d->ui.ymin_spin->setValue(-1);
  d->ui.ymax_spin->setValue(1);
  d->ui.step_spin->setValue(0.1);
  d->setPlaneAtoms(0, 1, 2);
  ASSERT_TRUE(d->planeDefined());
  {
    ScriptedAnswers answers({button(0)});
    const int mark = viewer.log().size();
    d->runvzerna();
    ASSERT_TRUE(d->job()->isBusy()) << viewer.log().mid(mark).toStdString();
    EXPECT_EQ(canonical(d->job()->process()->program()), canonical(VZERNA_EXE));
    ASSERT_TRUE(waitForEnd(d->job(), 300000));
    EXPECT_FALSE(d->job()->hasFailed()) << d->job()->failure().toStdString();
    const QString log = viewer.log().mid(mark);
    EXPECT_TRUE(log.contains("Taking the suite's VZerna (none is set in the preferences): " + canonical(VZERNA_EXE)))
        << log.toStdString();
    EXPECT_TRUE(log.contains("Taking the suite's zerna.tab")) << log.toStdString();
    for (const DialogRequest& r : answers.asked) EXPECT_NE(r.title, "Critical") << r.text.toStdString();
  }
  // Out of reach: the program first, then (a program set) the tables.
  setSuiteFilesHidden(true);
  const struct {
    QString program;
    QString box;
  } refusals[] = {
      {"", "VZerna executable path has not been set yet (see in preferences menu"},
      {VZERNA_EXE, "There are missing library files (zerna.tab or WAVEF types)"},
  };
  for (const auto& r : refusals) {
    Global_Config->vzernaPath = r.program;
    QFile::remove(folder.path("vzerna_zw.inp"));
    ScriptedAnswers answers({button(0), button(0)});
    d->runvzerna();
    EXPECT_FALSE(d->job()->isBusy());
    ASSERT_EQ(answers.asked.size(), 1u) << r.box.toStdString();
    EXPECT_EQ(answers.asked[0].text, r.box);
    EXPECT_FALSE(QFileInfo::exists(folder.path("vzerna_zw.inp"))) << "a script was written";
  }
  // The critical-point dialog refuses alike.
  Global_Config->vzernaPath.clear();
  ScriptedAnswers answers({button(0)});
  viewer.window->getVZCP()->runvzerna();
  ASSERT_EQ(answers.asked.size(), 1u);
  EXPECT_EQ(answers.asked[0].text, "VZerna executable path has not been set yet (see in preferences menu)");
}
