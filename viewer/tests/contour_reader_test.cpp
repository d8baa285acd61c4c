// Reading plane grid files into the contour plotter: the value layouts,
// the files it refuses (with their message and no tab), the species of
// atom names, half-bonds, and counts a short file cannot hold.
#include <gtest/gtest.h>

#include <cmath>

#include "contour_fixtures.h"
#include "maps/ContourArea.h"
#include "maps/ContourPlotter.h"
#include "molecule/Atom.h"

namespace {

// A plane whose value rises by 10 per A along X and 100 per A along Y, so the four corners of a
// cell 1 A wide always differ and swapped corners or axes fail the comparison. The lowest value,
// 1, sits at the origin node.
double ramp(double X, double Y) { return 1.0 + 10.0 * X + 100.0 * Y; }

TEST(ContourReader, ValueLayoutsGiveCellsInNodeOrder) {
  // The widths exercise the wrapping at five values a line: 7 splits into 5 + 2, 5 fills one line
  // exactly, 3 leaves a short line, and 11 needs 5 + 5 + 1.
  struct Case {
    int nx, ny;
  } cases[] = {{7, 3}, {5, 4}, {3, 2}, {11, 6}};
  for (const Case& c : cases) {
    QTemporaryDir dir;
    const QString f = dir.path() + "/g.grd";
    // Steps of 1 A: the value tells the node.
    writeText(f, gridText(c.nx - 1, c.ny - 1, {}, c.nx, c.ny, ramp));
    ContourArea a;
    ASSERT_TRUE(a.readGrid(f)) << c.nx;
    EXPECT_FALSE(a.is1d);
    ASSERT_EQ(a.cells.size(), (c.nx - 1) * (c.ny - 1));
    EXPECT_DOUBLE_EQ(a.gridMin, 1.0);
    EXPECT_NEAR(a.gridMax, ramp(c.nx - 1, c.ny - 1), 1e-3);
    // ix outer, iy inner; corners (ix,iy) (ix,iy+1) (ix+1,iy) (ix+1,iy+1).
    int k = 0;
    for (int ix = 0; ix + 1 < c.nx; ++ix)
      for (int iy = 0; iy + 1 < c.ny; ++iy, ++k) {
        // The file runs ix fastest while the cells run iy fastest, so the reader has to reorder.
        // In the 7 x 3 grid, ix = 2 and iy = 1 give k = 2 * 2 + 1 = 5, whose first corner is 1 +
        // 20 + 100 = 121.
        const GRILLE& g = a.cells[k];
        EXPECT_FLOAT_EQ(g.values[0], ramp(ix, iy));
        EXPECT_FLOAT_EQ(g.values[1], ramp(ix, iy + 1));
        EXPECT_FLOAT_EQ(g.values[2], ramp(ix + 1, iy));
        EXPECT_FLOAT_EQ(g.values[3], ramp(ix + 1, iy + 1));
        // Vertical pixel first, y down.
        EXPECT_NEAR(g.corners[1].x(), (iy + 1) * a.height() / double(c.ny - 1), 1e-3);
        EXPECT_NEAR(g.corners[2].y(), (ix + 1) * a.width() / double(c.nx - 1), 1e-3);
      }
  }
}

TEST(ContourReader, ExtraFieldsOnAValuesLineAreIgnored) {
  QTemporaryDir dir;
  const QString f = dir.path() + "/g.grd";
  // A row of six takes a line of five and a line of one. The 99 is a sixth field on a full line
  // and must be dropped; were it taken as a value, the 6 and everything after it would shift by
  // one node. The count lines also do without a third dimension and NZ.
  writeText(f, "-- six on a line\n    0    2.0000    1.0000\n    6    2\n"
               "1 2 3 4 5 99\n6\n7 8 9 10 11\n12\n");
  ContourArea a;
  ASSERT_TRUE(a.readGrid(f));
  ASSERT_EQ(a.cells.size(), 5);
  EXPECT_EQ(a.cells[0].values[0], 1.0f);
  EXPECT_EQ(a.cells[0].values[1], 7.0f);
  EXPECT_EQ(a.cells[4].values[3], 12.0f);
  EXPECT_EQ(a.gridMax, 12.0);
  // Just the first character of the title line is removed, so one dash stays.
  EXPECT_EQ(a.comment, "- six on a line");
}

TEST(ContourReader, OneDimensionalGridAndSizes) {
  QTemporaryDir dir;
  const QString f = dir.path() + "/p.grd";
  // The single-row grid is given as NX = 1, NY = 40, yet it ends up with cont_nx = 40 and cont_ny
  // = 1: the profile's points are put on the x axis. Zero dimensions are accepted here, unlike for
  // a 2D grid.
  QString t = "-- profile\n    0    0.0000    0.0000\n    1   40    1\n";
  for (int i = 0; i < 40; ++i) t += QString::number(std::sin(i * 0.2)) + "\n";
  writeText(f, t);
  ContourArea a;
  bool signalled = false;
  // Connected before the read, because the signal is sent while readGrid runs.
  QObject::connect(&a, &ContourArea::set1d, [&](bool b) { signalled = b; });
  ASSERT_TRUE(a.readGrid(f));
  EXPECT_TRUE(signalled);
  EXPECT_TRUE(a.is1d);
  EXPECT_EQ(a.cont_nx, 40);
  EXPECT_EQ(a.cont_ny, 1);
  EXPECT_EQ(a.curve.size(), 40);
  EXPECT_TRUE(a.cells.isEmpty());
  EXPECT_EQ(a.minimumSize(), QSize(400, 200));

  struct Case {
    double dimX, dimY;
    QSize size;
  } cases[] = {{10, 5, {400, 200}}, {5, 10, {200, 400}}, {4, 4, {400, 400}}};
  // The longer side gets 400 pixels and the other follows in proportion: 10 x 5 A gives 400 * 5 /
  // 10 = 200 pixels of height.
  for (const Case& c : cases) {
    writeText(f, gridText(c.dimX, c.dimY, {}, 4, 4, ramp));
    ContourArea b;
    ASSERT_TRUE(b.readGrid(f));
    EXPECT_EQ(b.minimumSize(), c.size) << c.dimX;
  }
}

// A file the reader refuses opens no tab, with the reader's message and the
// plotter's.
TEST(ContourReader, RefusedFilesOpenNoTab) {
  const QString head = "-- bad\n";
  struct Case {
    QString text;
    const char* message;
  } cases[] = {
      {head + "    0    2.0    2.0\n    0    3\n", "Something is wrong with that grid"},
      {head + "    0    2.0    2.0\n    1    1\n1.0\n", "Something is wrong with that grid"},
      {head + "   12.0    7.5    5.0\n", "seems incorrect !!"},
      {head + "    1    2.0\n", "seems incorrect !!"},
      {head + "    0    2.0    0.0\n    2    2\n1 2\n3 4\n", "not compatible with 2D grid"},
      {head + "    3    2.0    2.0\n C1 0.1 0.1 0\n C2 0.2 0.2\n C3 0.3 0.3 0\n", "incorrect atom line : \" C2 0.2 0.2\""},
      {head + "    1    2.0    2.0\n C1 0.1 x 0\n", "seems incorrect !!"},
      {head + "    0    2.0    2.0\n    3    2\n1 2 3\n4 5\n", "Problem while reading grid file at line : \"4 5\""},
      {head + "    0    2.0    2.0\n    3    3\n1 2 3\n4 5 6\n", "Problem while reading grid file at line : \"\""},
      {head + "    0    2.0    2.0\n    a    3\n", "Problem while reading grid file"},
      // More atoms, or more values, than the file's bytes can hold.
      {head + "2000000000    2.0    2.0\n C1 0 0 0\n", "seems incorrect !!"},
      {head + "    0    2.0    2.0\n 50000 50000\n1 2 3\n", "Problem while reading grid file"},
  };
  // Messages are matched as substrings. Where one quotes a line, it is the line at which reading
  // stopped: "4 5" is one value short of NX = 3, and the empty quotes come from a third row that
  // is absent. 50000 x 50000 is 2.5e9 values, more than a 32-bit int holds.
  for (const Case& c : cases) {
    QTemporaryDir dir;
    const QString f = dir.path() + "/bad.grd";
    writeText(f, c.text);
    ContourPlotter plotter;
    // Empties the tab bar first, so that a count of 0 after addMap means no tab was added.
    plotter.maps->removeTab(0);
    LogCatcher log;
    EXPECT_EQ(plotter.addMap(f), nullptr) << c.text.toStdString();
    EXPECT_EQ(plotter.maps->count(), 0);
    EXPECT_EQ(plotter.mapCount(), 0);
    EXPECT_TRUE(log.contains(c.message)) << c.text.toStdString() << log.lines().join("\n").toStdString();
    EXPECT_TRUE(log.contains("Something went wrong when creating contourmap"));
  }
  ContourPlotter plotter;
  LogCatcher log;
  EXPECT_EQ(plotter.addMap(QString("/nonexistent/grid.grd")), nullptr);
  EXPECT_TRUE(log.contains("No 'grid' file found"));
}

// Case matters for the element's second letter: "Cl1" is Cl but "CA" is C. Leading digits are
// passed over, as in "1HB", a name with no letters falls back to H, and an unknown symbol becomes
// Unk.
TEST(ContourReader, SpeciesOfAtomNames) {
  struct Case {
    const char* name;
    const char* species;
  } cases[] = {{"cp12", "cp"},  {"BCP3", "cp"}, {"Q1", "Q"},   {"QLp1", "QLp"}, {"LP2", "QLp"}, {"D1", "Dum"},
               {"dum4", "Dum"}, {"1HB", "H"},   {"CA", "C"},   {"Cl1", "Cl"},   {"O12", "O"},   {"Xx9", "Unk"},
               {"unk2", "Unk"}, {"N1", "N"},    {"Na1", "Na"}, {"12", "H"}};
  QTemporaryDir dir;
  const QString f = dir.path() + "/s.grd";
  std::vector<GridAtom> atoms;
  // Position plays no part in the species, so all the atoms share one point.
  for (const Case& c : cases) atoms.push_back({c.name, 0.5, 0.5, 0.0});
  writeText(f, gridText(2, 2, atoms, 3, 3, ramp));
  ContourArea a;
  ASSERT_TRUE(a.readGrid(f));
  ASSERT_EQ(a.labels.size(), static_cast<int>(std::size(cases)));
  ASSERT_EQ(a.cps.size(), 2);
  // Critical points go to cps and the rest to atoms, each in file order, while labels keeps the
  // file order of both together; hence two running indices beside k.
  int ia = 0, ic = 0;
  for (size_t k = 0; k < std::size(cases); ++k) {
    const bool cp = std::string(cases[k].species) == "cp";
    const ATOM2D& x = cp ? a.cps[ic++] : a.atoms[ia++];
    EXPECT_EQ(x.species, cases[k].species) << cases[k].name;
    EXPECT_EQ(a.labels[static_cast<int>(k)].isCP, cp) << cases[k].name;
    EXPECT_EQ(a.labels[static_cast<int>(k)].text, cases[k].name);
    if (cp) {
      EXPECT_EQ(x.radius, 0.0f);
    }
  }
}

// Half-bonds meet half-way; a dummy atom gets none, whichever of the pair
// its line comes in.
TEST(ContourReader, HalfBondsAndDummies) {
  const float rc = Atom::properties.value("C")->covalentRadius;
  const float rd = Atom::properties.value("Dum")->covalentRadius;
  // Separations as fractions of the 10 A plane, 2 % below the sum of the covalent radii. The
  // second case stretches this to 1.05 * 0.98 = 1.029 times the sum, just too far for a bond. The
  // dummy and cp pairs stay within reach, so only their species can prevent the bond.
  const double dx = 0.98 * (rc + rd) / 10.0, dc = 0.98 * (2 * rc) / 10.0;
  struct Case {
    std::vector<GridAtom> atoms;
    int bonds;
  } cases[] = {
      {{{"C1", 0.2, 0.5, 0.0}, {"C2", 0.2 + dc, 0.5, 0.2}}, 1},
      {{{"C1", 0.2, 0.5, 0.0}, {"C2", 0.2 + 1.05 * dc, 0.5, 0.0}}, 0},
      {{{"D1", 0.2, 0.5, 0.0}, {"C1", 0.2 + dx, 0.5, 0.0}}, 0},
      {{{"C1", 0.2, 0.5, 0.0}, {"D1", 0.2 + dx, 0.5, 0.0}}, 0},
      {{{"C1", 0.2, 0.5, 0.0}, {"cp1", 0.2 + dx, 0.5, 0.0}}, 0},
  };
  for (const Case& c : cases) {
    QTemporaryDir dir;
    const QString f = dir.path() + "/b.grd";
    writeText(f, gridText(10, 10, c.atoms, 3, 3, ramp));
    ContourArea a;
    ASSERT_TRUE(a.readGrid(f));
    int n = 0;
    // Both atoms of a bond store its meeting point, so one bond counts twice.
    for (const ATOM2D& x : a.atoms) n += x.bondEnds.size();
    EXPECT_EQ(n, 2 * c.bonds) << c.atoms[1].name;
    if (c.bonds == 1) {
      const arma::fvec3 e = a.atoms[0].bondEnds[0];
      // Exact equality: the two halves must end at the very same point, leaving no gap between
      // them.
      EXPECT_EQ(arma::accu(e != a.atoms[1].bondEnds[0]), 0u);
      // Midpoint of 0.2 and 0.2 + dc, in pixels. The file keeps four decimals, so rounding shifts
      // it by up to 0.00005 / 2 * 400 = 0.01 pixel, which sets the tolerance.
      EXPECT_NEAR(e[0], (0.4 + dc) / 2 * a.width(), 0.01);
      EXPECT_NEAR(e[1], 0.5 * a.height(), 0.01);
      // The third component is the mean of the heights 0 and 0.2, not scaled to pixels.
      EXPECT_NEAR(e[2], 0.1, 1e-6);
    }
  }
}

}  // namespace
