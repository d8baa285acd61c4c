// Grid export through the main window: a VASP file groups the positions by
// species, as its counts do, and a file that cannot be written is reported.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "maps/exportGridManager.h"
#include "maps/map3d.h"
#include "viewer/Viewer.h"
#include "window_support.h"

namespace {

// A cube file of 2 x 2 x 2 points 4 bohr apart holding the given atom lines.
QString smallCube(const QTemporaryDir& dir, const QString& name, const QStringList& atoms) {
  const QString cube = dir.filePath(name);
  writeText(cube, "test\n" + QString::number(atoms.size()) + " atoms\n    " + QString::number(atoms.size()) +
                      "    0.000000    0.000000    0.000000\n"
                      "    2    4.000000    0.000000    0.000000\n    2    0.000000    4.000000    0.000000\n"
                      "    2    0.000000    0.000000    4.000000\n" +
                      atoms.join("\n") + "\n 1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0\n");
  return cube;
}

}  // namespace

TEST(GridExport, VaspPositionsFollowTheSpeciesAndFailuresAreReported) {
  QTemporaryDir dir;
  // Atoms C, H, C, O (bohr) on a 2 x 2 x 2 grid of 1-bohr steps.
  const QString cube = smallCube(dir, "mol.cube",
                                 {"    6    6.000000    0.000000    0.000000    0.000000",
                                  "    1    1.000000    4.000000    0.000000    0.000000",
                                  "    6    6.000000    0.000000    4.000000    0.000000",
                                  "    8    8.000000    0.000000    0.000000    4.000000"});
  forgetEverything();
  RunningViewer v;
  Interface* w = v.window;
  w->openFile(cube);
  ASSERT_NE(w->getMolecule(), nullptr);
  map3d map("CUBE", cube, "mol.cube_1", -1);
  {
    ScriptedAnswers answers({button(0)});
    ASSERT_TRUE(w->export3dgrid(&map, dir.filePath("AECCAR0"), "AECCAR"));
    ASSERT_EQ(answers.asked.size(), 1u);  // the map did not come from a VASP file
    EXPECT_TRUE(answers.asked[0].text.contains("obtained from a CUBE file"));
  }
  const std::string out = runPython(
      "from ase.io import read\n"
      "a = read('" + dir.filePath("AECCAR0").toStdString() + "', format='vasp')\n"
      "print(' '.join(a.get_chemical_symbols()))\n"
      "print(' '.join('%.3f' % x for x in a.positions[:, 0] + a.positions[:, 1] * 10 + a.positions[:, 2] * 100))\n");
  // C at x = 0 and y = 4 bohr, then H at x = 4 bohr, then O at z = 4 bohr.
  const double b = 0.529177;
  char expect[200];
  std::snprintf(expect, sizeof expect, "C C H O\n%.3f %.3f %.3f %.3f\n", 0.0, 40 * b, 4 * b, 400 * b);
  EXPECT_EQ(out, expect);

  // Cancelled and unwritable targets fail; the others go on.
  {
    ScriptedAnswers answers({button(1)});
    EXPECT_FALSE(w->export3dgrid(&map, dir.filePath("x.xplor"), "XPLOR"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x.xplor")));
  }
  writeText(dir.filePath("plain"), "a regular file");
  {
    ScriptedAnswers answers;
    EXPECT_FALSE(w->export3dgrid(&map, dir.filePath("plain/out.cube"), "CUBE"));
    EXPECT_TRUE(answers.asked.empty());
    EXPECT_TRUE(w->export3dgrid(&map, dir.filePath("out.cube"), "CUBE"));
  }
  EXPECT_TRUE(v.log().contains("plain/out.cube could not be written"));
}

// A cube and an XPLOR map of one name ("tot.cube", "tot.xplor") exported
// together: each row gets an export name of its own, each file is written
// once and logged once; rows that still name one file write nothing.
TEST(GridExport, MapsOfOneNameGoToFilesOfTheirOwn) {
  QTemporaryDir dir;
  const QString cube = smallCube(dir, "tot.cube",
                                 {"    6    6.000000    0.000000    0.000000    0.000000",
                                  "    8    8.000000    4.000000    0.000000    0.000000"});
  forgetEverything();
  RunningViewer v;
  Interface* w = v.window;
  w->openFile(cube);
  ASSERT_NE(w->getMolecule(), nullptr);
  w->getViewer()->setWorkdir(dir.path());
  {
    map3d map("CUBE", cube, "tot.cube_9", -1);
    ScriptedAnswers answers({button(0)});
    ASSERT_TRUE(w->export3dgrid(&map, dir.filePath("tot.xplor"), "XPLOR"));
  }
  {
    // The cube's map came with the model; the XPLOR file joins it.
    DialogAnswer files;
    files.paths << dir.filePath("tot.xplor");
    ScriptedAnswers answers({files});
    trigger(w, "Load 3D grid(s)");
  }
  ASSERT_EQ(w->getViewer()->getNbMapsLoaded(), 2) << v.log().right(2000).toStdString();
  ASSERT_TRUE(w->getViewer()->getMap3D("tot.cube_0") && w->getViewer()->getMap3D("tot.xplor_0"));
  exportGridManager* tool = w->findChild<exportGridManager*>();
  ASSERT_NE(tool, nullptr);
  ASSERT_EQ(tool->rows().size(), 2);
  tool->selectAll();
  QStringList names;
  for (ExportGrid* row : tool->rows()) names << row->getName();
  EXPECT_NE(names[0], names[1]);
  EXPECT_EQ(names[0], dir.filePath("tot_0.xplor"));
  EXPECT_EQ(names[1], dir.filePath("tot_xplor_0.xplor"));
  const int before = v.log().count("Xplor map written successfully");
  {
    // The model came from a cube: each XPLOR export asks once.
    ScriptedAnswers answers({button(0), button(0)});
    tool->exportButton->click();
    QApplication::processEvents();
    EXPECT_EQ(answers.asked.size(), 2u);
  }
  const QString log = v.log();
  EXPECT_EQ(log.count("Xplor map written successfully"), before + 2) << log.right(2000).toStdString();
  for (const QString& n : names) {
    EXPECT_EQ(log.count("Xplor map written successfully to " + n), 1) << n.toStdString();
    EXPECT_TRUE(readText(n).contains("-9999")) << n.toStdString();
  }

  // Two rows given one name: asked about, nothing written.
  for (const QString& n : names) QFile::remove(n);
  w->updateExport3dGrids();
  tool->selectAll();
  tool->rows()[1]->setExportName(tool->rows()[0]->exportName());
  {
    ScriptedAnswers answers;
    tool->exportButton->click();
    QApplication::processEvents();
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].title, "Same export name");
    EXPECT_TRUE(answers.asked[0].text.contains(names[0])) << answers.asked[0].text.toStdString();
  }
  for (const QString& n : names) EXPECT_FALSE(QFileInfo::exists(n)) << n.toStdString();
  EXPECT_EQ(v.log().count("Xplor map written successfully"), before + 2);
}
