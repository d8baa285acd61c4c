// Grid files as other programs read and write them: XPLOR by numpy, cubes
// and VASP charge files by ase (and ase's own files read here), the binary
// cube laid out with Python's struct, round trips that keep every point in
// place, and bad files that end in a message, never in a hang.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <sstream>

#include "maps_fixture.h"
#include "viewer_test_support.h"

namespace {

const arma::fvec6 kTriclinic = {5.0f, 6.0f, 7.0f, 80.0f, 95.0f, 105.0f};

double wave(const arma::fvec3& p) { return 0.3 + std::sin(p(0)) * std::cos(0.7 * p(1)) + 0.1 * p(2) * p(2); }

std::unique_ptr<map3d> readMap(const QString& type, const QString& path) {
  return std::make_unique<map3d>(type, path, QFileInfo(path).fileName() + "_1", -1);
}

// Python lines printing "P i j k x y z v" for a few points of a grid of
// counts n, with the positions `pos(i, j, k)` and values `val[i, j, k]`.
std::string samplePoints(const std::string& pos, const std::string& val) {
  return "for (i, j, k) in [(0, 0, 0), (n[0]-1, 0, 0), (1, n[1]-1, 2), (n[0]-1, n[1]-1, n[2]-1), (3, 2, 1)]:\n"
         "    p = " + pos + "\n"
         "    print('P', i, j, k, p[0], p[1], p[2], " + val + ")\n";
}

// Compares the printed points with the map's own positions and values.
void expectPoints(const map3d& m, const std::string& out, double posTol, double valTol, double valScale = 1) {
  std::istringstream in(out);
  std::string tag;
  int seen = 0;
  while (in >> tag) {
    if (tag != "P") continue;
    int i, j, k;
    double x, y, z, v;
    in >> i >> j >> k >> x >> y >> z >> v;
    const arma::fvec3 p = m.grid2orth(float(i), float(j), float(k));
    EXPECT_NEAR(p(0), x, posTol) << i << " " << j << " " << k;
    EXPECT_NEAR(p(1), y, posTol) << i << " " << j << " " << k;
    EXPECT_NEAR(p(2), z, posTol) << i << " " << j << " " << k;
    EXPECT_NEAR(m.valueAt(i, j, k) * valScale, v, valTol * std::max(1.0, std::fabs(v))) << i << " " << j << " " << k;
    ++seen;
  }
  EXPECT_EQ(seen, 5) << out;
}

TEST(GridFiles, XplorByNumpyAndBack) {
  QTemporaryDir dir;
  auto m = makeMap(kTriclinic, {10, 12, 14}, {-2, -3, 1}, {9, 8, 11}, wave);
  m->filecomment->setText("a wave");
  const QString path = dir.path() + "/w.xplor";
  ASSERT_TRUE(m->writeXplor(path));
  const std::string out = runPython(
      "import numpy as np\n"
      "L = open('" + path.toStdString() + "').read().split('\\n')\n"
      "g = [int(L[4][8*i:8*i+8]) for i in range(9)]\n"
      "c = [float(L[5][12*i:12*i+12]) for i in range(6)]\n"
      "n = [g[2]-g[1]+1, g[5]-g[4]+1, g[8]-g[7]+1]\n"
      "a, b, cc = c[0], c[1], c[2]; al, be, ga = np.radians(c[3:])\n"
      "v = np.sqrt(1-np.cos(al)**2-np.cos(be)**2-np.cos(ga)**2+2*np.cos(al)*np.cos(be)*np.cos(ga))\n"
      "F = np.array([[a, b*np.cos(ga), cc*np.cos(be)], [0, b*np.sin(ga), cc*(np.cos(al)-np.cos(be)*np.cos(ga))/np.sin(ga)], [0, 0, cc*v/np.sin(ga)]])\n"
      "p = 7; val = np.zeros(n)\n"
      "for k in range(n[2]):\n"
      "    assert int(L[p]) == k; p += 1; s = []\n"
      "    while len(s) < n[0]*n[1]:\n"
      "        s += [float(L[p][12*q:12*q+12]) for q in range(len(L[p])//12)]; p += 1\n"
      "    val[:, :, k] = np.array(s).reshape(n[1], n[0]).T\n"
      "assert L[p] == '   -9999'\n"
      "print('HEAD', *g)\n" +
      samplePoints("F @ np.array([(g[1]+i)/g[0], (g[4]+j)/g[3], (g[7]+k)/g[6]])", "val[i, j, k]"));
  EXPECT_NE(out.find("HEAD 10 -2 9 12 -3 8 14 1 11"), std::string::npos) << out;
  expectPoints(*m, out, 1e-4, 1e-5);

  // Read back: the same points and values, the comment not grown.
  auto r = readMap("XPLOR", path);
  ASSERT_FALSE(r->mapFile.startsWith("INVALID"));
  EXPECT_EQ(r->mapComment, "a wave");
  ASSERT_EQ(r->values.size(), m->values.size());
  for (std::size_t q = 0; q < m->values.size(); ++q)
    ASSERT_NEAR(r->values[q], m->values[q], 1e-5 * std::max(1.f, std::fabs(m->values[q])));
  for (int corner : {0, int(m->values.size()) - 1})
    EXPECT_LT(arma::norm(r->grid2orth(corner) - m->grid2orth(corner)), 1e-4);
  ASSERT_TRUE(r->writeXplor(path));
  EXPECT_EQ(readMap("XPLOR", path)->mapComment, "a wave");
}

// A cube written here read by ase, an ase cube with skew axes read here,
// and cube -> XPLOR -> cube keeping points and values.
TEST(GridFiles, CubesWithAse) {
  QTemporaryDir dir;
  const QString ours = dir.path() + "/ours.cube", theirs = dir.path() + "/ase.cube";
  auto m = makeMap(kTriclinic, {10, 12, 14}, {-2, -3, 1}, {9, 8, 11}, wave);
  m->filecomment->setText("wave\n");
  ASSERT_TRUE(m->writeCube(ours, {"O", "C", "Xx"}, {{0.1f, 0.2f, 0.3f}, {1.f, 1.f, 1.f}, {2.f, 0.f, 0.f}}));
  const std::string readOurs = runPython(
      "import numpy as np\nfrom ase.io.cube import read_cube\n"
      "d = read_cube(open('" + ours.toStdString() + "'))\n"
      "v = d['data']; n = v.shape; o = d['origin']; A = d['atoms'].cell.array / np.array(n)[:, None]\n"
      "print('Z', *d['atoms'].numbers)\n" +
      samplePoints("o + i*A[0] + j*A[1] + k*A[2]", "v[i, j, k]"));
  EXPECT_NE(readOurs.find("Z 8 6 0"), std::string::npos) << readOurs;
  expectPoints(*m, readOurs, 1e-4, 1e-5);

  runPython("import numpy as np\nfrom ase import Atoms\nfrom ase.io.cube import write_cube\n"
            "a = Atoms('OH2', positions=[(1.0, 1.1, 1.2), (1.8, 1.5, 1.2), (0.4, 1.9, 1.3)])\n"
            "a.cell = [[6.0, 0, 0], [1.5, 7.0, 0], [0.3, 0.4, 8.0]]\n"
            "i, j, k = np.meshgrid(range(12), range(14), range(17), indexing='ij')\n"
            "data = np.sin(i) + 0.01*j*j - 0.02*k\n"
            "write_cube(open('" + theirs.toStdString() + "', 'w'), a, data=data, origin=(0.5, -0.2, 0.1))\n");
  auto c = readMap("CUBE", theirs);
  ASSERT_FALSE(c->mapFile.startsWith("INVALID"));
  const std::string readTheirs = runPython(
      "import numpy as np\nfrom ase.io.cube import read_cube\n"
      "d = read_cube(open('" + theirs.toStdString() + "'))\n"
      "v = d['data']; n = v.shape; o = d['origin']; A = d['atoms'].cell.array / np.array(n)[:, None]\n" +
      samplePoints("o + i*A[0] + j*A[1] + k*A[2]", "v[i, j, k]"));
  // ase's titles name no quantity: the map holds the file's values as they
  // are.
  expectPoints(*c, readTheirs, 1e-4, 1e-5);

  // Through XPLOR and back: per angstrom^3 in between (the XPLOR file holds
  // what the cube map holds), the same points and the same cube values.
  const QString xp = dir.path() + "/c.xplor", back = dir.path() + "/back.cube";
  auto ortho = makeMap({4.f, 5.f, 6.f, 90.f, 90.f, 90.f}, {8, 10, 12}, {0, 0, 0}, {8, 10, 12}, wave);
  ASSERT_TRUE(ortho->writeCube(ours, {}, {}));
  auto cubeMap = readMap("CUBE", ours);
  ASSERT_TRUE(cubeMap->writeXplor(xp));
  auto xpMap = readMap("XPLOR", xp);
  ASSERT_FALSE(xpMap->mapFile.startsWith("INVALID"));
  ASSERT_TRUE(xpMap->writeCube(back, {}, {}));
  auto backMap = readMap("CUBE", back);
  ASSERT_EQ(backMap->values.size(), ortho->values.size());
  for (std::size_t q = 0; q < ortho->values.size(); q += 7) {
    ASSERT_NEAR(xpMap->values[q], cubeMap->values[q], 2e-5 * std::max(1.f, std::fabs(cubeMap->values[q])));
    ASSERT_NEAR(backMap->values[q], cubeMap->values[q], 2e-5 * std::max(1.f, std::fabs(cubeMap->values[q])));
    ASSERT_LT(arma::norm(backMap->grid2orth(int(q)) - ortho->grid2orth(int(q))), 1e-4);
  }
}

TEST(GridFiles, VaspChargeDensityWithAse) {
  QTemporaryDir dir;
  const QString chg = dir.path() + "/CHGCAR", out = dir.path() + "/AECCAR0";
  runPython("import numpy as np\nfrom ase import Atoms\nfrom ase.calculators.vasp import VaspChargeDensity\n"
            "a = Atoms('OH2', scaled_positions=[(0.1, 0.2, 0.3), (0.5, 0.5, 0.5), (0.9, 0.1, 0.7)],\n"
            "          cell=[[5.0, 0, 0], [1.0, 6.0, 0], [0.5, 0.3, 7.0]], pbc=True)\n"
            "i, j, k = np.meshgrid(range(10), range(12), range(15), indexing='ij')\n"
            "c = VaspChargeDensity(None); c.atoms = [a]\n"
            "c.chg = [np.cos(2*np.pi*i/10) + 0.05*j + 0.01*k*k]\n"
            "c.write('" + chg.toStdString() + "', format='chgcar')\n");
  auto m = readMap("POSCAR", chg);
  ASSERT_FALSE(m->mapFile.startsWith("INVALID"));
  EXPECT_EQ(m->nxyz[0], 10);
  EXPECT_EQ(m->nxyz[2], 15);
  // N points per periodic edge: point i at fraction i / N.
  const arma::fvec3 f = m->map_orth2fract * m->grid2orth(4.f, 6.f, 9.f);
  EXPECT_NEAR(f(0), 0.4, 1e-5);
  EXPECT_NEAR(f(1), 0.5, 1e-5);
  EXPECT_NEAR(f(2), 0.6, 1e-5);
  EXPECT_NEAR(m->valueAt(0, 0, 0), 1.0, 1e-6);
  EXPECT_NEAR(m->valueAt(5, 2, 3), -1.0 + 0.1 + 0.09, 1e-5);
  ASSERT_TRUE(m->writeVasp(out, {"O", "H"}, {1, 2}, {{0.1f, 0.2f, 0.3f}, {0.5f, 0.5f, 0.5f}, {0.9f, 0.1f, 0.7f}}));
  const std::string back = runPython(
      "import numpy as np\nfrom ase.calculators.vasp import VaspChargeDensity\n"
      "a = VaspChargeDensity('" + chg.toStdString() + "'); b = VaspChargeDensity('" + out.toStdString() + "')\n"
      "print('DATA', np.max(np.abs(a.chg[0] - b.chg[0])))\n"
      "print('POS', np.max(np.abs(a.atoms[0].get_scaled_positions() - b.atoms[0].get_scaled_positions())))\n"
      "print('CELL', np.max(np.abs(a.atoms[0].cell.cellpar() - b.atoms[0].cell.cellpar())))\n"
      "print('SYM', ''.join(b.atoms[0].get_chemical_symbols()))\n");
  auto num = [&](const std::string& key) { return std::stod(back.substr(back.find(key) + key.size() + 1)); };
  ASSERT_NE(back.find("SYM OHH"), std::string::npos) << back;
  EXPECT_LT(num("DATA"), 1e-6) << back;
  EXPECT_LT(num("POS"), 2e-6) << back;
  EXPECT_LT(num("CELL"), 1e-4) << back;
}

// Binary cubes laid out record by record: rows of 5 values are 40 bytes
// long like an atom record, and a file cut short is refused.
TEST(GridFiles, BinaryCubesByStruct) {
  QTemporaryDir dir;
  auto write = [&](const QString& name, int natoms, int nz, bool cut) {
    runPython("import struct\n"
              "def rec(b): return struct.pack('<i', len(b)) + b + struct.pack('<i', len(b))\n"
              "nx, ny, nz = 3, 4, " + std::to_string(nz) + "\n"
              "out = rec(struct.pack('<q3d', " + std::to_string(natoms) + ", 0.5, -1.0, 2.0))\n"
              "for a, n in enumerate((nx, ny, nz)):\n"
              "    v = [0.0, 0.0, 0.0]; v[a] = 0.4 + 0.1*a\n"
              "    out += rec(struct.pack('<q3d', n, *v))\n"
              "for a in range(" + std::to_string(natoms) + "):\n"
              "    out += rec(struct.pack('<q4d', 8, 8.0, 1.0, 1.0, 1.0))\n"
              "for i in range(nx):\n"
              "    for j in range(ny):\n"
              "        out += rec(struct.pack('<%dd' % nz, *[100*i + 10*j + k for k in range(nz)]))\n" +
              std::string(cut ? "out = out[:-30]\n" : "") +
              "open('" + (dir.path() + "/" + name).toStdString() + "', 'wb').write(out)\n");
    return readMap("CUBE", dir.path() + "/" + name);
  };
  for (int nz : {5, 37}) {
    for (int natoms : {0, 2}) {
      auto m = write(QString("g%1_%2.cubeb").arg(nz).arg(natoms), natoms, nz, false);
      ASSERT_FALSE(m->mapFile.startsWith("INVALID")) << nz << " " << natoms;
      EXPECT_EQ(m->nxyz[2], nz);
      // Per bohr^3 in the file, per cubic angstrom in the map.
      EXPECT_NEAR(m->valueAt(2, 3, 4) * std::pow(0.5291772108, 3), 234.0, 1e-3);
      const arma::fvec3 p = m->grid2orth(2.f, 3.f, 4.f);
      EXPECT_NEAR(p(0), (0.5 + 2 * 0.4) * 0.5291772108, 1e-5);
      EXPECT_NEAR(p(1), (-1.0 + 3 * 0.5) * 0.5291772108, 1e-5);
      EXPECT_NEAR(p(2), (2.0 + 4 * 0.6) * 0.5291772108, 1e-5);
    }
  }
  LogCatcher log;
  EXPECT_TRUE(write("cut.cubeb", 1, 6, true)->mapFile.startsWith("INVALID"));
}

// Bad files: each ends in a message and an invalid map, quickly.
TEST(GridFiles, BadFilesRefusedWithAMessage) {
  QTemporaryDir dir;
  const QString xplorHead = "\n       2\nREMARK -- x\nREMARK -- y\n";
  const QString cubeHead = "t1\nt2\n    0    0.0 0.0 0.0\n";
  const QString vaspHead = "c\n   1.0\n 4 0 0\n 0 4 0\n 0 0 4\n H\n 1\n";
  struct Case {
    const char* type;
    QString text;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"GRID", "anything", "Unknown map type"},
      {"XPLOR", xplorHead + "  4 0 3  4 0 3\n", "Error reading file"},
      {"XPLOR", xplorHead + "  4 0 3  4 0 3  4 0 3\n 5 5 5 90 90\n", "Cell line is incorrect"},
      {"XPLOR", xplorHead + "  0 0 3  4 0 3  4 0 3\n 5 5 5 90 90 90\n", "describes no grid"},
      {"XPLOR", xplorHead + "  4 0 3  4 0 300000  4 0 300000\n 5 5 5 90 90 90\n", "describes no grid"},
      {"XPLOR", xplorHead + "  2 0 1  2 0 1  2 0 1\n 5 5 5 90 90 90\nZYX\n 0\n 1.00000E+00 abc\n", "Error reading file (float)"},
      {"CUBE", "t1\nt2\n    x    0.0 0.0 0.0\n", "Error reading file at Nb atoms"},
      {"CUBE", cubeHead + "  100000 0.2 0 0\n  100000 0 0.2 0\n  100000 0 0 0.2\n 1.0\n", "holds more points"},
      {"CUBE", cubeHead + "  3 0.2 0 0\n  3 0.4 0 0\n  3 0 0 0.2\n", "span no volume"},
      {"CUBE", cubeHead + "  2 0.2 0 0\n  2 0 0.2 0\n  2 0 0 0.2\n 1.0 2.0\n", "Error reading file at line"},
      {"POSCAR", "c\n   abc\n 4 0 0\n 0 4 0\n 0 0 4\n H\n 1\nDirect\n 0 0 0\n\n 2 2 2\n", "scale factor"},
      {"POSCAR", "c\n   0.0\n 4 0 0\n 0 4 0\n 0 0 4\n H\n 1\nDirect\n 0 0 0\n\n 2 2 2\n", "scale factor"},
      {"POSCAR", vaspHead + "Wrong\n 0 0 0\n\n 2 2 2\n", "Direct or Cartesian"},
      {"POSCAR", vaspHead + "direct\n 0 0 0\n\n 2 x 2\n", "Error reading ZYX"},
      {"POSCAR", vaspHead + "cart\n 0 0 0\n\n 9000 9000 9000\n", "holds more points"},
      {"POSCAR", vaspHead + "Direct\n 0 0 0\n\n 2 2 2\n 1 2 3 4 5\n", "Error reading file at line"},
  };
  int n = 0;
  for (const Case& c : cases) {
    LogCatcher log;
    const QString path = dir.path() + QString("/bad%1").arg(n++);
    writeText(path, c.text);
    QElapsedTimer t;
    t.start();
    auto m = readMap(c.type, path);
    EXPECT_TRUE(m->mapFile.startsWith("INVALID")) << c.type << " " << c.text.toStdString();
    EXPECT_EQ(m->filename->text(), "INVALID " + path);
    EXPECT_FALSE(m->groupBox->isEnabled());
    EXPECT_TRUE(log.contains(c.message)) << c.message << "\n" << log.lines().join("\n").toStdString();
    EXPECT_LT(t.elapsed(), 5000);
    // No values written from a map that misses some.
    EXPECT_FALSE(m->writeXplor(path + ".out"));
  }
  // "Cartesian" by its first letter reads the grid.
  writeText(dir.path() + "/good", vaspHead + "Cartesian\n 0 0 0\n\n 1 1 2\n 64.0 128.0\n");
  auto good = readMap("POSCAR", dir.path() + "/good");
  ASSERT_FALSE(good->mapFile.startsWith("INVALID"));
  EXPECT_FLOAT_EQ(good->valueAt(0, 0, 1), 2.f);
}

// Statistics start from the values, whatever their range; the variance of
// a constant map is zero, not NaN.
TEST(GridFiles, StatisticsAndDefaultLevels) {
  const arma::fvec6 cell = {3, 3, 3, 90, 90, 90};
  auto low = makeMap(cell, {4, 4, 4}, {0, 0, 0}, {3, 3, 3}, [](const arma::fvec3& p) { return -2e6 - p(0); });
  EXPECT_LE(low->valMax, -2e6);
  EXPECT_GT(low->valMin, -2e6 - 3);
  auto flat = makeMap(cell, {4, 4, 4}, {0, 0, 0}, {3, 3, 3}, [](const arma::fvec3&) { return 0.1; });
  EXPECT_FALSE(std::isnan(flat->valSigma));
  EXPECT_NEAR(flat->valSigma, 0, 1e-6);
  EXPECT_EQ(flat->sigmalabel->text(), "0.0000");
  auto pos = makeMap(cell, {4, 4, 4}, {0, 0, 0}, {3, 3, 3}, [](const arma::fvec3& p) { return 1 + p(0); });
  EXPECT_GT(pos->isoLevel(1), 0);
  EXPECT_NEAR(pos->isoLevel(1), std::min(2 * pos->valMin, 3 * pos->valSigma), 1e-5);
}

}  // namespace
