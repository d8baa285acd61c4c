// What a default start shows in the log window: the start-up steps, the
// versions, the model's summary and the maps' parameters, and none of the
// program's internal traces (those go to the log file, and to the window
// with the debug option).
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "interface/LogConsole.h"
#include "viewer/Viewer.h"
#include "numpy_maps.h"
#include "window_support.h"

namespace {

// A trace for the program's developer rather than a message for its user.
bool internalLine(const QString& line) {
  static const QRegularExpression kinds[] = {
      // A raw column or row of numbers (a matrix or vector printed whole).
      QRegularExpression("^(?=.*\\d)[\\s0-9eE.+-]+$"),
      // A label printed before such a dump, or a value shown as "x = -1".
      QRegularExpression("(Rotation|Translation|Cell|mat) [=:]\\s*$"),
      QRegularExpression("\\bId = -?\\d+$"),
      QRegularExpression("\\bnb = \\d+$"),
      // Code words and the developer's own marks.
      QRegularExpression("=>|\\?\\?|\\bwidget\\b|grid manager|Map3D|\\bDL\\b|disable |default path"),
      QRegularExpression("\\[0-9\\]"),  // a pattern printed as it is matched
  };
  const QString t = line.trimmed();
  if (t.isEmpty() || t == "INFO >") return false;
  for (const QRegularExpression& k : kinds)
    if (k.match(t).hasMatch()) return true;
  return false;
}

QStringList internalLines(const QString& log) {
  QStringList found;
  for (const QString& l : log.split('\n'))
    if (internalLine(l)) found << l;
  return found;
}

}  // namespace

// The classifier itself: the traces a first start used to show, and the
// lines a user reads.
TEST(QuietLog, TracesAreToldFromMessages) {
  for (const char* trace : {"INFO > added new map widget into the export grid manager",
                            "INFO > current default folder is => /data/run", "INFO > Reading Ao or block nb = 0",
                            "INFO > Atomic Orbital Id = -1", " Cube Cell = ", "    7.6667", "   90.0000",
                            "INFO > disable check boxes to enable tool : => 1", "INFO > disable cylinders ?? 0",
                            "INFO > Creating zerna list from file name : alanine_[0-9]*.par", "Rotation = ",
                            "  -1.0000        0        0", "INFO > Creating Map3D object"})
    EXPECT_TRUE(internalLine(trace)) << trace;
  for (const char* rule : {"INFO > ----------------", "-----------------------------------------------------------------------"})
    EXPECT_FALSE(internalLine(rule)) << rule;
  for (const char* trace : {"   0.5000"})
    EXPECT_TRUE(internalLine(trace)) << trace;
  for (const char* message : {"INFO > - 3D Maps Manager", "INFO > ZernaViewer version 1.0.165",
                              "INFO > Qt version = 5.15.8", "Total number of atoms : 13",
                              "Cell parameters : 5.928, 12.260, 5.794 A; 90.00, 90.00, 90.00 \u00b0",
                              "          -x+1/2, -y, z+1/2", "INFO > Dimensions = 7.66667 x 7.66667 x 7.66667 A",
                              "INFO > Nx, Ny, Nz = 23,23,23", "INFO > Active Map is rho.cube_0 (rho.cube)",
                              "INFO > File loaded in : 0.075 seconds"})
    EXPECT_FALSE(internalLine(message)) << message;
}

// A first start with a model on the command line, then two maps: not one
// internal line in the window, no warning about programs that are found
// anyway; the traces are in the log file.
TEST(QuietLog, DefaultStartShowsNoInternalLine) {
  forgetEverything();
  QTemporaryDir dir;
  writeDensityMaps(dir.path());
  RunningViewer v({"ZernaViewer", sourceFile("examples/first-run/alanine_01.par")});
  ASSERT_NE(v.window->getMolecule(), nullptr);
  Viewer* view = v.window->getViewer();
  ASSERT_TRUE(view->loadmap(dir.path() + "/rho.xplor", "XPLOR"));
  ASSERT_TRUE(view->loadmap(dir.path() + "/rho.cube", "CUBE"));
  ASSERT_EQ(view->getNbMapsLoaded(), 2);
  const QString log = v.log();
  EXPECT_EQ(internalLines(log).join('\n').toStdString(), "") << log.toStdString();
  EXPECT_FALSE(log.contains("has not been set yet")) << log.toStdString();
  EXPECT_FALSE(log.contains("will not be available")) << log.toStdString();
  // Nothing lost: the log file keeps the traces.
  QFile& logFile = GlobalLogFile();
  logFile.flush();
  ASSERT_TRUE(logFile.seek(0));
  const QString file = QString::fromUtf8(logFile.readAll());
  logFile.seek(logFile.size());
  EXPECT_TRUE(file.contains("added new map widget into the export grid manager"));
  EXPECT_TRUE(file.contains("Reading Ao or block nb"));
  // The debug option brings them to the window too.
  Global_Config->debugLog = true;
  const int mark = v.log().size();
  ASSERT_TRUE(view->loadmap(dir.path() + "/rho.cube", "CUBE"));
  EXPECT_TRUE(v.log().mid(mark).contains("Reading Ao or block nb")) << v.log().mid(mark).toStdString();
  Global_Config->debugLog = false;
}
