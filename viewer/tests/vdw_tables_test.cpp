// The spherical density table and custom radii readers.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "maps/vz3dTables.h"
#include "viewer_test_support.h"

TEST(VdwTables, DensityBlocksOfTheWantedElementsOnly) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/dens_sph_neu.tab";
  writeText(path,
            "spherical densities, e/A^3\n"
            "ATOM 8 O 2\n 9.0\n 8.0\n"
            "ATOM  6 C 3 extra words\n 5.5 trailing\nnot a number\n 1.25e-1\n"
            "Atom 1 H 1\n 7.0\n"        // small letters: not a header
            " ATOM 1 H 1\n 7.0\n"       // leading blank: not a header
            "ATOM 1 H 2\n 0.5\n 0.25\n"
            "ATOM 1 H 1\n 99.0\n");     // second block of H: not read
  QHash<int, QList<float>> table;
  // Carbon is asked for twice but gets one entry, and the unwanted oxygen block is passed over.
  ASSERT_TRUE(readDensityTable(path, {6, 1, 6}, &table));
  EXPECT_EQ(table.size(), 2);
  // Each line of a block fills one place: text after the number is ignored, and a line that isn't
  // a number counts as 0 instead of shifting the later values.
  EXPECT_EQ(table.value(6), (QList<float>{5.5f, 0.f, 0.125f}));
  EXPECT_EQ(table.value(1), (QList<float>{0.5f, 0.25f}));
  EXPECT_FLOAT_EQ(tableDensity(table.value(1), 1), 0.25f);
  EXPECT_EQ(tableDensity(table.value(1), 79), 0.f);  // a short entry is 0 beyond its end
}

TEST(VdwTables, DensityFileEndingBeforeAnElementStops) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/dens_sph_neu.tab";
  writeText(path, "ATOM 6 C 2\n 1.0\n 2.0\nATOM 7 N 5\n 3.0\n");  // no S block, N cut short
  QHash<int, QList<float>> table;
  // A file that ends early still counts as read. Nitrogen announces 5 values but keeps the single
  // one found, and the missing element 16 gets an empty list, whose density is 0 at index 0.
  ASSERT_TRUE(readDensityTable(path, {6, 16, 7}, &table));
  EXPECT_EQ(table.value(6), (QList<float>{1.f, 2.f}));
  EXPECT_EQ(table.value(7), (QList<float>{3.f}));
  EXPECT_TRUE(table.contains(16));
  EXPECT_TRUE(table.value(16).isEmpty());
  EXPECT_EQ(tableDensity(table.value(16), 0), 0.f);

  QHash<int, QList<float>> none;
  EXPECT_FALSE(readDensityTable(dir.path() + "/missing.tab", {6}, &none));
  // Even when the file can't be opened the wanted elements are entered, so a caller must go by the
  // return value and not by the presence of a key.
  EXPECT_TRUE(none.contains(6));
}

TEST(VdwTables, CustomRadiiAndPaths) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/vdwRadii.tab";
  writeText(path, "! my radii\n\nC 6 1.75\n  H   1  1.10 more\nC 6 1.80\nS 16\nN 7 wide\nO 8 1.4\n");
  QHash<QString, float> radii;
  readCustomVdwRadii(path, &radii);
  // C, H and N remain. The comment and the blank line are skipped, the later C replaces 1.75, and
  // S without a radius adds nothing but lets the reading go on.
  EXPECT_EQ(radii.size(), 3);
  EXPECT_FLOAT_EQ(radii.value("C"), 1.80f);
  EXPECT_FLOAT_EQ(radii.value("H"), 1.10f);
  // The fallback of -1 tells a stored 0 from a missing entry.
  EXPECT_EQ(radii.value("N", -1.f), 0.f);  // not a number: enters 0 and ends the reading
  EXPECT_FALSE(radii.contains("O"));
  // A missing file leaves the radii read earlier in place.
  readCustomVdwRadii(dir.path() + "/absent.tab", &radii);
  EXPECT_EQ(radii.size(), 3);

  EXPECT_EQ(densityTablePath("/opt/z/data/zerna.tab"), "/opt/z/data/dens_sph_neu.tab");
  EXPECT_EQ(defaultVdwRadiiPath("/opt/z/data/zerna.tab"), "/opt/z/data/vdwRadii.tab");
  // Only the file name is replaced, so a path without a directory stays without one.
  EXPECT_EQ(defaultVdwRadiiPath("zerna.tab"), "vdwRadii.tab");
}

TEST(VdwTables, ShippedDensityTableIsTheScriptsAndHoldsZElectrons) {
  QTemporaryDir dir;
  const std::string src = ZERNA_SOURCE_DIR;
  runIn(dir.path(), std::string(ZERNA_PYTHON) + " " + src + "/scripts/make_density_table.py .");
  // The shipped table must equal the script's output character for character, so a change to the
  // script needs the table to be made again.
  EXPECT_EQ(readText(dir.path() + "/dens_sph_neu.tab"), readText(QString::fromStdString(src) + "/data/dens_sph_neu.tab"));
  // Every element's density integrates to its electron count; the table's
  // values are the density at 0.05 k angstrom.
  const std::string out = runPython(
      "import sys, math\n"
      "sys.path.insert(0, '" + src + "/scripts')\n"
      "sys.dont_write_bytecode = True\n"
      "import make_density_table as M\n"
      "import slater_hf as S\n"
      "from scipy.integrate import quad\n"
      "tab = {}\n"
      "cur = None\n"
      "for line in open('" + src + "/data/dens_sph_neu.tab'):\n"
      "    w = line.split()\n"
      "    if line.startswith('ATOM '):\n"
      "        cur = tab.setdefault(int(w[1]), [])\n"
      "    elif cur is not None and w:\n"
      "        cur.append(float(w[0]))\n"
      "atoms = M.neutral_atoms('" + src + "/data/WAVEF')\n"
      "worst = 0.0\n"
      "for a in atoms:\n"
      "    orbs = []\n"
      "    for lab, occ in a.occ.items():\n"
      "        labels, n, zeta, coef = a.blocks[S.LETTERS.index(lab[1])]\n"
      "        o = labels.index(lab)\n"
      "        orbs.append((occ, [(coef[k, o] * S.sto_norm(n[k], zeta[k]), n[k] - 1, zeta[k]) for k in range(len(n))]))\n"
      "    def rho(r):\n"
      "        x = r / S.BOHR\n"
      "        s = sum(occ * sum(c * x ** p * math.exp(-z * x) for c, p, z in t) ** 2 for occ, t in orbs)\n"
      "        return s / (4 * math.pi) / S.BOHR ** 3\n"
      "    f = lambda r: 4 * math.pi * r * r * rho(r)\n"
      "    e = sum(quad(f, lo, hi, limit=200)[0] for lo, hi in ((0, 0.05), (0.05, 0.5), (0.5, 3), (3, 40)))\n"
      "    worst = max(worst, abs(e - a.z) / a.z)\n"
      "    assert len(tab[a.z]) == 160, a.name\n"
      "    for k in (0, 20, 79):\n"
      "        assert abs(tab[a.z][k] - rho(0.05 * k)) <= 1e-7 * max(1.0, rho(0.05 * k)), (a.name, k)\n"
      "print(len(atoms), worst)\n");
  int count = 0;
  double worst = 1;
  // The script prints its two numbers only at the end. If one of its own asserts fails, there is
  // nothing to parse and this check fails as well. Those asserts want 160 values per element and
  // compare the table at 0, 1 and 3.95 angstrom.
  ASSERT_EQ(std::sscanf(out.c_str(), "%d %lf", &count, &worst), 2) << out;
  EXPECT_GE(count, 100);
  // The error is relative to the electron count, so for 50 electrons the integral may be off by
  // less than 0.0005.
  EXPECT_LT(worst, 1e-5);
}
