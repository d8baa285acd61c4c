// Helpers of the job-dialog tests: waiting for a job's end, a scratch home
// whose zerna.ini names the atomic tables, the console programs' paths.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "commons/GlobalConfig.h"
#include "commons/JobRunner.h"
#include "viewer_test_support.h"

// Runs the event loop until the job's end has been handled (or 120 s).
inline bool waitForEnd(JobRunner* job, int ms = 120000) {
  QElapsedTimer t;
  t.start();
  while (job->isBusy() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  QCoreApplication::processEvents();
  return !job->isBusy();
}

// A folder with its own home: zerna.ini names the tables of data/ and the
// given working directory; the configuration points at the built programs.
struct JobFolder {
  QTemporaryDir dir;
  QByteArray oldHome;
  JobFolder() {
    oldHome = qgetenv("HOME");
    QDir().mkpath(path("home/.config/zerna"));
    qputenv("HOME", path("home").toLocal8Bit());
    writeText(path("home/.config/zerna/zerna.ini"), QString("FILE  DIR  ") + dir.path() + "\nFILE  TABL  " +
                                                        ZERNA_DATA_DIR + "/zerna.tab\nFILE  WAVE  " + ZERNA_DATA_DIR +
                                                        "/WAVEF\nFILE  VDWC  " + ZERNA_DATA_DIR + "/VDW_BU.dat\n");
    configure();
  }
  // The configuration the jobs read (again after a main window started).
  void configure() const {
    Global_Config->vzernaPath = VZERNA_EXE;
    Global_Config->zernaPath = ZERNA_EXE;
    Global_Config->izernaPath = IZERNA_EXE;
    Global_Config->tablePath = QString(ZERNA_DATA_DIR) + "/zerna.tab";
    Global_Config->wavePath = QString(ZERNA_DATA_DIR) + "/WAVEF";
    Global_Config->workdir = dir.path();
  }
  ~JobFolder() { qputenv("HOME", oldHome); }
  QString path(const QString& n) const { return dir.path() + "/" + n; }
  // examples/first-run's file copied in.
  QString copyExample(const QString& name, const QString& as = {}) const {
    const QString to = path(as.isEmpty() ? name : as);
    QFile::copy(QString(ZERNA_SOURCE_DIR) + "/examples/first-run/" + name, to);
    return to;
  }
};
