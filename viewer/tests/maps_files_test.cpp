// Grid files as other programs read and write them: XPLOR by numpy, cubes
// and VASP charge files by ase (and ase's own files read here), the binary
// cube laid out with Python's struct, round trips that keep every point in
// place, and bad files that end in a message, never in a hang.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <cstdio>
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

// XPLOR files written here by the format's description: line 2 counts the
// title lines; the values in fields of 12 characters, 6 to a line, or in
// the other layout 15 characters, 5 to a line. Every count of titles and
// either layout gives the same map and comment; a line 2 that is no count
// leaves two REMARK titles.
TEST(GridFiles, XplorTitleCountsAndLayouts) {
  const int nx = 7, ny = 5, nz = 3;
  // Negative values make 12-character fields touch.
  auto f = [](int i, int j, int k) { return 0.5 + std::sin(0.7 * i) * std::cos(0.4 * j) - 0.45 * k + 1e-3 * i * j; };
  auto xplor = [&](const std::string& count, const std::vector<std::string>& titles, bool wide) {
    std::string t = "\n" + count + "\n";
    for (const std::string& l : titles) t += l + "\n";
    char b[64];
    // NA, first and last point along each axis.
    for (int q : {10, 0, nx - 1, 8, -1, ny - 2, 6, 2, nz + 1}) t += (std::snprintf(b, sizeof b, "%8d", q), b);
    t += "\n";
    for (double c : {5.0, 6.0, 7.0, 90.0, 100.0, 90.0}) t += (std::snprintf(b, sizeof b, "%12.5E", c), b);
    t += "\nZYX\n";
    const int per = wide ? 5 : 6;
    for (int k = 0; k < nz; ++k) {
      t += (std::snprintf(b, sizeof b, "%8d\n", k), b);
      int n = 0;
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
          t += (std::snprintf(b, sizeof b, wide ? "%15.7E" : "%12.5E", f(i, j, k)), b);
          if (++n % per == 0 || n == nx * ny) t += "\n";
        }
    }
    return QString::fromStdString(t + "   -9999\n\n");
  };
  const std::vector<std::string> five = {"REMARK -- a map", "REMARK two", "REMARK three", "REMARK four",
                                         "REMARK five"};
  const struct {
    const char* name;
    QString text;
    const char* comment;
  } cases[] = {
      {"one title", xplor("       1", {"REMARK -- a map"}, false), "a map"},
      {"two titles", xplor("       2", {"REMARK -- a map", "REMARK two"}, false), "a map"},
      {"five titles", xplor("       5", five, false), "a map"},
      {"count with its remark", xplor("       5 !NTITLE", five, false), "a map"},
      {"no title", xplor("       0", {}, false), ""},
      {"one title, no REMARK", xplor("       1", {"a map"}, false), "a map"},
      {"other layout, one title", xplor("       1", {"a map"}, true), "a map"},
      {"other layout, two REMARK titles", xplor("       2", {"REMARK -- a map", "REMARK two"}, true), "a map"},
      {"line 2 no count", xplor("", {"REMARK -- a map", "REMARK two"}, false), "a map"},
  };
  QTemporaryDir dir;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.path() + QString("/t%1.xplor").arg(n++);
    writeText(path, c.text);
    auto m = readMap("XPLOR", path);
    ASSERT_FALSE(m->mapFile.startsWith("INVALID"));
    EXPECT_EQ(m->mapComment.toStdString(), c.comment);
    ASSERT_EQ(m->nxyz[0], nx);
    ASSERT_EQ(m->nxyz[1], ny);
    ASSERT_EQ(m->nxyz[2], nz);
    ASSERT_TRUE(m->complete());
    for (int k = 0; k < nz; ++k)
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) ASSERT_NEAR(m->valueAt(i, j, k), f(i, j, k), 1e-5) << i << " " << j << " " << k;
    // The point (i, j, k) at fractions ((i)/10, (j - 1)/8, (k + 2)/6) of a
    // monoclinic cell (beta 100 degrees).
    const double be = 100 * std::acos(-1.0) / 180;
    const arma::fvec3 p = m->grid2orth(6.f, 4.f, 2.f);
    const double fx = 0.6, fy = 3.0 / 8, fz = 4.0 / 6;
    EXPECT_NEAR(p(0), 5 * fx + 7 * std::cos(be) * fz, 1e-4);
    EXPECT_NEAR(p(1), 6 * fy, 1e-4);
    EXPECT_NEAR(p(2), 7 * std::sin(be) * fz, 1e-4);
  }
}

// A cube whose line 3 ends with NVal = 2: two values per point, each read
// as a map of its own, the same two maps as the orbital layout (negative
// atom count, the orbital list) gives of the same values. Both state the
// values per bohr^3.
TEST(GridFiles, CubeWithTwoValuesPerPoint) {
  const int n[3] = {6, 5, 4};
  const double B = 0.5291772108, h = 0.4;
  auto f = [](int i, int j, int k) { return 1 + 0.1 * i + 0.01 * j * k; };
  auto g = [](int i, int j, int k) { return -2 + std::cos(i + 2.0 * j + 3.0 * k); };
  auto cube = [&](const char* line3, bool orbitals) {
    std::string t = "two values\nfrom C++ [values: static electron density TOT, e/bohr^3]\n";
    t += std::string(line3) + "\n";
    char b[96];
    for (int a = 0; a < 3; ++a) {
      double v[3] = {0, 0, 0};
      v[a] = h;
      if (a == 2) v[0] = -0.1;
      t += (std::snprintf(b, sizeof b, "%5d%12.6f%12.6f%12.6f\n", n[a], v[0], v[1], v[2]), b);
    }
    t += "    8    8.000000    1.000000    1.000000    1.000000\n";
    if (orbitals) t += "    2    1    2\n";
    for (int i = 0; i < n[0]; ++i)
      for (int j = 0; j < n[1]; ++j) {
        int c = 0;
        for (int k = 0; k < n[2]; ++k)
          for (double v : {f(i, j, k), g(i, j, k)}) {
            t += (std::snprintf(b, sizeof b, "%13.5E", v), b);
            if (++c % 6 == 0 || c == 2 * n[2]) t += "\n";
          }
      }
    return QString::fromStdString(t);
  };
  QTemporaryDir dir;
  const QString nval = dir.path() + "/nval.cube", mo = dir.path() + "/mo.cube";
  writeText(nval, cube("    1    0.500000   -0.200000    0.100000    2", false));
  writeText(mo, cube("   -1    0.500000   -0.200000    0.100000", true));
  for (const QString& path : {nval, mo}) {
    for (int which : {1, 2}) {
      SCOPED_TRACE(path.toStdString() + " value " + std::to_string(which));
      auto m = std::make_unique<map3d>("CUBE", path, "m", which);
      ASSERT_FALSE(m->mapFile.startsWith("INVALID"));
      EXPECT_EQ(m->cubePerBohr(), 3);
      for (int a = 0; a < 3; ++a) ASSERT_EQ(m->nxyz[a], n[a]);
      for (int k = 0; k < n[2]; ++k)
        for (int j = 0; j < n[1]; ++j)
          for (int i = 0; i < n[0]; ++i) {
            const double v = which == 1 ? f(i, j, k) : g(i, j, k);
            ASSERT_NEAR(m->valueAt(i, j, k) * B * B * B, v, 1e-5 * std::max(1.0, std::fabs(v)))
                << i << " " << j << " " << k;
          }
      const arma::fvec3 p = m->grid2orth(1.f, 2.f, 3.f);
      EXPECT_NEAR(p(0), (0.5 + h - 0.3) * B, 1e-4);
      EXPECT_NEAR(p(1), (-0.2 + 2 * h) * B, 1e-4);
      EXPECT_NEAR(p(2), (0.1 + 3 * h) * B, 1e-4);
    }
  }
  // Asked for no value in particular: the first, the others said in the log.
  testing::internal::CaptureStdout();
  auto first = std::make_unique<map3d>("CUBE", nval, "m", -1);
  const std::string said = testing::internal::GetCapturedStdout();
  ASSERT_FALSE(first->mapFile.startsWith("INVALID"));
  EXPECT_NEAR(first->valueAt(5, 4, 3) * B * B * B, f(5, 4, 3), 1e-5 * f(5, 4, 3));
  EXPECT_NE(said.find("holds 2 values per point"), std::string::npos) << said;
  // A value the file does not hold, or a count that is no count.
  LogCatcher log;
  EXPECT_TRUE(std::make_unique<map3d>("CUBE", nval, "m", 3)->mapFile.startsWith("INVALID"));
  EXPECT_TRUE(log.contains("holds 2")) << log.lines().join("\n").toStdString();
  writeText(nval, cube("    1    0.500000   -0.200000    0.100000    0", false));
  EXPECT_TRUE(std::make_unique<map3d>("CUBE", nval, "m", -1)->mapFile.startsWith("INVALID"));
  EXPECT_TRUE(log.contains("values per point")) << log.lines().join("\n").toStdString();
}

// Values below a float's range, as a density's far tail writes them, read
// as zero in cubes and XPLOR files alike; the others as they are.
TEST(GridFiles, FarTailValuesReadAsZero) {
  QTemporaryDir dir;
  const char* values = " 1.00000E+00 3.20270E-49 8.57887E-82\n 2.50000E-41 -1.0E-300 4.00000E+00\n 5.0 6.0\n";
  const QString cube = dir.path() + "/tail.cube", xp = dir.path() + "/tail.xplor";
  writeText(cube, QString("t1\nt2\n    0    0.0 0.0 0.0\n    2 1.0 0 0\n    2 0 1.0 0\n    2 0 0 1.0\n") + values);
  writeText(xp, QString("\n       1\nREMARK -- tail\n       1       0       1       1       0       1       1       0       1\n"
                        " 1.00000E+00 1.00000E+00 1.00000E+00 9.00000E+01 9.00000E+01 9.00000E+01\nZYX\n"
                        "       0\n 1.00000E+00 3.20270E-49 8.57887E-82 2.50000E-41\n"
                        "       1\n-1.0000E-300 4.00000E+00 5.00000E+00 6.00000E+00\n   -9999\n"));
  for (const QString& path : {cube, xp}) {
    SCOPED_TRACE(path.toStdString());
    auto m = readMap(path.endsWith("cube") ? "CUBE" : "XPLOR", path);
    ASSERT_FALSE(m->mapFile.startsWith("INVALID"));
    std::vector<float> v(m->values.begin(), m->values.end());
    ASSERT_EQ(v.size(), 8u);
    std::sort(v.begin(), v.end());
    for (int q = 0; q < 4; ++q) EXPECT_LT(std::fabs(v[std::size_t(q)]), 1e-30f) << q;
    // Titles naming no quantity: the values as they are.
    EXPECT_FLOAT_EQ(m->valMax, 6.f);
  }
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
