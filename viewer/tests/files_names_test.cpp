// The file-name helpers: orbital cubes, numbered parameter-file names and
// free names for a new job's output.
#include <gtest/gtest.h>

#include "commons/UsefullFunctions.h"
#include "viewer_test_support.h"

// The sign of the atom count picks the case: 3 gives an empty list, while -2 makes the line after
// the two atom lines a list, its count first. "2 5 6" gives {5, 6}. Entries read before a bad or
// absent one are kept and -1 closes the list, so "3 5 x 7" gives {5, -1}.
TEST(FileNames, OrbitalListsOfCubeHeaders) {
  QTemporaryDir dir;
  const QString head = "title\ncomment\n";
  const QString axes = "  40 0.1 0 0\n  40 0 0.1 0\n  40 0 0 0.1\n";
  const QString atoms = "  6 6.0 0 0 0\n  1 1.0 1 0 0\n";
  struct Case {
    QString text;
    QList<int> expect;
  } cases[] = {
      {head + "  3 0 0 0\n" + axes, {}},
      {head + " -2 0 0 0\n" + axes + atoms + "  2 5 6\n", {5, 6}},
      {head + " -2 0 0 0\n" + axes + atoms + "  3 5 x 7\n", {5, -1}},
      {head + " -2 0 0 0\n" + axes + atoms + "  3 5\n", {5, -1}},
      {head + " -2 0 0 0\n" + axes + atoms + "  x 5\n", {-1}},
      {head + "abc 0 0 0\n", {-1}},
  };
  int k = 0;
  for (const Case& c : cases) {
    const QString path = dir.path() + "/c" + QString::number(k++) + ".cube";
    writeText(path, c.text);
    EXPECT_EQ(checkCubeAo(path), c.expect) << c.text.toStdString();
  }
  LogCatcher log;
  EXPECT_EQ(checkCubeAo(dir.path() + "/missing.cube"), QList<int>{-1});
  EXPECT_TRUE(log.contains("does not exist or cannot be opened"));
}

// Letter case is ignored and a leading folder does not count. Three letters must come first, so
// "12abc.par" gives -1, and .par needs digits straight after them: "Abc7.par" is 1 but "abc_1.par"
// is -1.
TEST(FileNames, NumberedParameterFileNames) {
  struct Case {
    const char* name;
    int type;
  } cases[] = {{"/data/run/abc12", 4}, {"/data/run/ABC12", 4}, {"abc.0042", 3}, {"abc.PAR3", 2},
               {"Abc7.par", 1},        {"abc_1.par", -1},      {"12abc.par", -1}, {"abc.par", -1},
               {"abc12.xyz", -1}};
  for (const Case& c : cases) EXPECT_EQ(getZernaFileNameType(c.name), c.type) << c.name;
}

TEST(FileNames, FreeNamesForANewJob) {
  QTemporaryDir top;
  // The folder itself ends in _2, so a counter looked for in the whole path instead of the file
  // name would show up in the expected names.
  QDir(top.path()).mkdir("run_2");
  const QString dir = top.path() + "/run_2";
  auto touch = [&](const QString& name) { writeText(dir + "/" + name, "x"); };
  // A free name is kept, counter or not.
  EXPECT_EQ(findNonExistingFile2(dir + "/grid_7.xplor"), dir + "/grid_7.xplor");
  touch("grid.xplor");
  EXPECT_EQ(findNonExistingFile2(dir + "/grid.xplor"), dir + "/grid_0.xplor");
  for (int i = 0; i <= 4; ++i) touch("grid_" + QString::number(i) + ".xplor");
  EXPECT_EQ(findNonExistingFile2(dir + "/grid.xplor"), dir + "/grid_5.xplor");
  // The search goes on from the name's own number: 7 leads to 8, although 5 and 6 are still free.
  touch("grid_7.xplor");
  EXPECT_EQ(findNonExistingFile2(dir + "/grid_7.xplor"), dir + "/grid_8.xplor");
  // What follows the number is dropped with it: map_3_b becomes map_4.
  touch("map_3_b.cube");
  EXPECT_EQ(findNonExistingFile2(dir + "/map_3_b.cube"), dir + "/map_4.cube");
  // Digits without an underscore belong to the name, so numbering starts at _0.
  touch("plot1.ps");
  EXPECT_EQ(findNonExistingFile2(dir + "/plot1.ps"), dir + "/plot1_0.ps");
  // The counter goes before the first dot, which keeps a double extension whole.
  touch("res.tar.gz");
  EXPECT_EQ(findNonExistingFile2(dir + "/res.tar.gz"), dir + "/res_0.tar.gz");
  // 99 is the last number, and the search does not wrap round to the free grid_5.
  touch("grid_99.xplor");
  EXPECT_EQ(findNonExistingFile2(dir + "/grid_99.xplor"), "");
  // Every numbered name taken: no name at all, never an existing one.
  touch("full.dat");
  for (int i = 0; i <= 99; ++i) touch("full_" + QString::number(i) + ".dat");
  EXPECT_EQ(findNonExistingFile2(dir + "/full.dat"), "");
}
