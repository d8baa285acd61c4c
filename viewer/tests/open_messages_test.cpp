// What the viewer says about files it cannot take as they are: a CIF named
// on the command line points to the import, an empty XPLOR file is only an
// error, a cube declaring more atoms than it can hold says so, and the
// Dimensions line of an XPLOR map gives the box the file holds.
#include <gtest/gtest.h>

#include "maps/map3d.h"
#include "viewer/Viewer.h"
#include "window_support.h"

namespace {

QString alanine() { return sourceFile("examples/first-run/alanine_01.par"); }

}  // namespace

// Files opened by name, each in a first start: what the log says and what
// it does not.
TEST(OpenMessages, FilesTheViewerCannotTakeAsTheyAre) {
  QTemporaryDir dir;
  const QString cif = dir.path() + "/l-alanine.cif", res = dir.path() + "/l-alanine.res";
  ASSERT_TRUE(QFile::copy(QString(ZERNA_SOURCE_DATA) + "/diffraction/l-alanine/l-alanine.cif", cif));
  ASSERT_TRUE(QFile::copy(QString(ZERNA_SOURCE_DATA) + "/diffraction/l-alanine/l-alanine.res", res));
  // 2e9 atoms declared in a file of a few lines.
  const QString huge = dir.path() + "/huge.cube";
  writeText(huge, "t\nt\n2000000000    0.0 0.0 0.0\n    2    1.0 0.0 0.0\n    2    0.0 1.0 0.0\n"
                  "    2    0.0 0.0 1.0\n    6    6.0 0.0 0.0 0.0\n 1.0 2.0\n 3.0 4.0\n 5.0 6.0\n 7.0 8.0\n");
  const struct {
    QString file;
    QString box;             // title of the box shown
    QStringList says;        // in the log
    QStringList saysNot;
  } cases[] = {
      {cif, "Not a parameter file",
       {"l-alanine.cif is a CIF file: the viewer opens parameter files. Make one of it with File \u2192 Import "
        "using Import2Zerna.",
        "was not loaded", "No working directory yet"},
       {"probably not a valid Zerna file", "Working directory set to \n"}},
      {res, "Not a parameter file", {"l-alanine.res is a RES file", "File \u2192 Import using Import2Zerna"},
       {"probably not a valid Zerna file"}},
      {huge, "Problem with CUBE file!",
       {"declares 2000000000 atoms: impossible, its", "bytes cannot hold as many atom lines", "was not loaded"},
       {"Something went wrong"}},
  };
  for (const auto& c : cases) {
    forgetEverything();
    ScriptedAnswers answers({button(0), button(0)});
    RunningViewer v({"ZernaViewer", c.file});
    EXPECT_EQ(v.window->getMolecule(), nullptr) << c.file.toStdString();
    const QString log = v.log() + "\n";
    ASSERT_FALSE(answers.asked.empty()) << c.file.toStdString();
    EXPECT_EQ(answers.asked[0].title, c.box) << c.file.toStdString();
    for (const QString& s : c.says) EXPECT_TRUE(log.contains(s)) << s.toStdString() << "\n" << log.toStdString();
    for (const QString& s : c.saysNot) EXPECT_FALSE(log.contains(s)) << s.toStdString() << "\n" << log.toStdString();
  }
}

// Grid files loaded as maps over a model.
TEST(OpenMessages, GridFilesLoadedAsMaps) {
  forgetEverything();
  QTemporaryDir dir;
  writeText(dir.path() + "/empty.xplor", "");
  writeText(dir.path() + "/huge.cube", "t\nt\n-2000000000    0.0 0.0 0.0\n    2    1.0 0.0 0.0\n    2    0.0 1.0 0.0\n"
                                       "    2    0.0 0.0 1.0\n 1.0 2.0\n 3.0 4.0\n 5.0 6.0\n 7.0 8.0\n");
  // An XPLOR grid holding points 0..11 of a 24-step, 8 A cell along each
  // axis: a box of 11/24 of the cell.
  runPython(
      "with open('" + dir.path().toStdString() + "/part.xplor', 'w') as f:\n"
      "    f.write('\\n       2\\nREMARK -- part of a cell\\nREMARK --\\n')\n"
      "    f.write(''.join('%8d%8d%8d' % (24, 0, 11) for _ in range(3)) + '\\n')\n"
      "    f.write(''.join('%12.5E' % v for v in (8, 8, 8, 90, 90, 90)) + '\\nZYX\\n')\n"
      "    for k in range(12):\n"
      "        f.write('%8d\\n' % k)\n"
      "        v = [0.1 * (i + k) for i in range(144)]\n"
      "        for i in range(0, 144, 6): f.write(''.join('%12.5E' % w for w in v[i:i+6]) + '\\n')\n"
      "    f.write('   -9999\\n\\n')\n");
  ScriptedAnswers answers;
  RunningViewer v({"ZernaViewer", alanine()});
  Viewer* view = v.window->getViewer();
  const struct {
    const char* file;
    const char* type;
    bool loads;
    QStringList says;
    QStringList saysNot;
  } cases[] = {
      {"empty.xplor", "XPLOR", false, {"Error reading file"}, {"Detected a", "modified XPLOR file format"}},
      {"huge.cube", "CUBE", false, {"declares 2000000000 atoms: impossible"}, {"Something went wrong"}},
      {"part.xplor", "XPLOR", true, {"Dimensions = 3.66667 x 3.66667 x 3.66667 A"}, {"Dimensions = 8 x 8 x 8"}},
  };
  for (const auto& c : cases) {
    const int mark = v.log().size();
    EXPECT_EQ(view->loadmap(dir.path() + "/" + c.file, c.type), c.loads) << c.file;
    const QString log = v.log().mid(mark);
    for (const QString& s : c.says) EXPECT_TRUE(log.contains(s)) << c.file << ": " << s.toStdString() << "\n" << log.toStdString();
    for (const QString& s : c.saysNot) EXPECT_FALSE(log.contains(s)) << c.file << ": " << s.toStdString();
  }
  // The panel says the same.
  map3d* part = view->getMap3D("part.xplor_0");
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->dimlabel->text(), "3.67x3.67x3.67");
}
