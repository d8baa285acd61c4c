// The unit of a cube's values, taken from what the file says: each kind of
// cube VZerna writes states its quantity and unit, and the map holds the
// values per angstrom^n as VZerna computes them (the Laplacian against the
// density's finite differences, the Hessian's eigenvalues adding up to the
// Laplacian, the gradients against finite differences, the NCI index
// against the density and its gradient); foreign cubes of an ELF and an ESP
// are scaled by what their titles name, a cube of an unnamed quantity not at
// all; the panel's unit box takes the values again per another power; a
// cube written from a map says its unit and reads back the same.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "maps/map3d.h"
#include "viewer_test_support.h"

namespace {

const double kBohr = 0.5291772108;

struct VZernaCubes {
  QTemporaryDir dir;
  QString path(const QString& n) const { return dir.path() + "/" + n; }
  std::string console;
  int status = -1;
};

// One VZerna run on the "true" L-alanine: a box 1 A around the molecule in
// steps of about 0.1 A, one cube per kind, and a stack of planes as a cube.
VZernaCubes* cubes() {
  static VZernaCubes* c = [] {
    auto* v = new VZernaCubes;
    QDir().mkpath(v->path("home/.config/zerna"));
    writeText(v->path("home/.config/zerna/zerna.ini"), QString("FILE  TABL  ") + ZERNA_DATA_DIR +
                                                           "/zerna.tab\nFILE  WAVE  " + ZERNA_DATA_DIR + "/WAVEF\n");
    QFile::copy(sourceFile("examples/first-run/true.par"), v->path("alanine.par"));
    const QString box = "CU\n55501\nY\n1.0\nA\n\nX\n\n\n\n";
    QString job = "alanine.par\n";
    job += "STAT\nTOT\n" + box + "d.cube\n";
    job += "ELEC\nTOT\n" + box + "v.cube\n";
    job += "GRAD\nSTAT\nTOT\n" + box + "g.cube\n";
    job += "GRAD\nELEC\nTOT\n" + box + "gv.cube\n";
    job += "LAPL\nTOT\n" + box + "l.cube\n";
    for (const char* k : {"LMIN", "LMED", "LMAX"}) job += QString(k) + "\nTOT\n" + box + QString(k).toLower() + ".cube\n";
    job += "NCI\nTOT\n" + box + "nci.cube\n";
    job += "SVDW\n" + box + "D\n0 0\nw.cube\n";
    job += "STAT\nTOT\nPL\n55501\nXY\nO1\n\nC3\n\nO2\n\n-2 3\n-2 3\nS\n-0.5 0.5\n0.25\nCU\nstack.cube\n";
    job += "END\n";
    writeText(v->path("job.inp"), job);
    v->console = runIn(v->dir.path(), "HOME='" + v->path("home").toStdString() + "' '" + std::string(VZERNA_EXE) +
                                          "' job.inp",
                       &v->status);
    return v;
  }();
  return c;
}

std::unique_ptr<map3d> read(const QString& file) {
  auto m = std::make_unique<map3d>("CUBE", file, QFileInfo(file).fileName() + "_1", -1);
  EXPECT_FALSE(m->mapFile.startsWith("INVALID")) << file.toStdString();
  return m;
}

// Values of a cube file at a few flat indexes (i fastest in the map, as the
// map stores them), read by ase.
std::vector<double> fileValues(const QString& file, const std::vector<int>& at) {
  std::ostringstream list;
  for (int p : at) list << p << ",";
  std::istringstream in(runPython("from ase.io.cube import read_cube\n"
                                  "v = read_cube(open('" + file.toStdString() + "'))['data']\n"
                                  "f = v.ravel(order='F')\n"
                                  "for p in [" + list.str() + "]: print(repr(float(f[p])))\n"));
  std::vector<double> out;
  double x;
  while (in >> x) out.push_back(x);
  return out;
}

// The step along grid axis a, A.
double step(const map3d& m, int a) {
  arma::fvec3 e{0, 0, 0};
  e(a) = 1;
  return arma::norm(m.grid2orth(e) - m.grid2orth(arma::fvec3{0, 0, 0}));
}

// Relative differences of f(p) against ref(p) over the interior points where
// `use` holds; their median and 95th percentile.
struct Spread {
  double median = 1e9, p95 = 1e9;
  std::size_t n = 0;
};
template <class F, class R, class U>
Spread compare(const map3d& m, F f, R ref, U use) {
  std::vector<double> rel;
  for (int k = 1; k + 1 < m.nxyz[2]; ++k)
    for (int j = 1; j + 1 < m.nxyz[1]; ++j)
      for (int i = 1; i + 1 < m.nxyz[0]; ++i) {
        if (!use(i, j, k)) continue;
        const double r = ref(i, j, k);
        rel.push_back(std::fabs(f(i, j, k) - r) / std::max(std::fabs(r), 1e-12));
      }
  Spread s;
  s.n = rel.size();
  if (rel.empty()) return s;
  std::sort(rel.begin(), rel.end());
  s.median = rel[rel.size() / 2];
  s.p95 = rel[rel.size() * 95 / 100];
  return s;
}

}  // namespace

// Each kind: the statement, the power taken, the panel's label and box, and
// the map's values the file's over bohr^n.
TEST(CubeUnits, EachKindVZernaWritesStatesItsUnit) {
  VZernaCubes& c = *cubes();
  ASSERT_EQ(c.status, 0) << c.console.substr(c.console.size() > 3000 ? c.console.size() - 3000 : 0);
  const struct {
    const char* file;
    const char* quantity;
    double power;
    const char* label;
  } kinds[] = {
      {"d.cube", "static electron density TOT", 3, "Values per \u00c5\u00b3 (read per bohr^3: static electron density TOT)"},
      {"v.cube", "electrostatic potential", 1, "Values per \u00c5 (read per bohr: electrostatic potential)"},
      {"g.cube", "gradient norm of the electron density", 4, "Values per \u00c5\u2074 (read per bohr^4: gradient norm of the electron density)"},
      {"gv.cube", "gradient norm of the electrostatic potential", 2, "Values per \u00c5\u00b2 (read per bohr^2: gradient norm of the electrostatic potential)"},
      {"l.cube", "Laplacian of the electron density", 5, "Values per \u00c5\u2075 (read per bohr^5: Laplacian of the electron density)"},
      {"lmin.cube", "smallest eigenvalue of the Hessian of the electron density", 5, nullptr},
      {"lmed.cube", "middle eigenvalue of the Hessian of the electron density", 5, nullptr},
      {"lmax.cube", "largest eigenvalue of the Hessian of the electron density", 5, nullptr},
      {"nci.cube", "reduced density gradient", 0, "Values as computed (no length unit: reduced density gradient)"},
      {"w.cube", "distance to the van der Waals surface", -1,
       "Values in \u00c5 (as the file states: distance to the van der Waals surface)"},
      {"stack.cube", "static electron density TOT", 3, nullptr},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.file);
    auto m = read(c.path(k.file));
    EXPECT_TRUE(m->fileUnit.stated);
    EXPECT_EQ(m->fileUnit.quantity.toStdString(), k.quantity);
    // A power of -1: a distance in angstrom, taken as the file holds it.
    const double per = std::max(k.power, 0.0);
    EXPECT_EQ(m->cubePerBohr(), k.power);
    EXPECT_EQ(m->valuePower, per);
    if (k.label) {
      EXPECT_EQ(m->unitlabel->text().toStdString(), QString::fromUtf8(k.label).toStdString());
    }
    EXPECT_EQ(m->unitbox->currentText().toStdString(),
              k.power < 0    ? "as in the file"
              : k.power == 0 ? "per bohr^0"
              : k.power == 1 ? "per bohr"
                             : "per bohr^" + std::to_string(int(k.power)));
    const std::vector<int> at = {0, m->getSize() / 3, m->getSize() / 2, m->getSize() - 1};
    const std::vector<double> file = fileValues(c.path(k.file), at);
    ASSERT_EQ(file.size(), at.size());
    for (std::size_t q = 0; q < at.size(); ++q)
      EXPECT_NEAR(m->valueAt(at[q]), file[q] / std::pow(kBohr, per), 1e-5 * std::fabs(file[q]) / std::pow(kBohr, per) + 1e-12);
    if (k.power < 0) {
      EXPECT_EQ(m->valueStatement().toStdString(), "[values: " + std::string(k.quantity) + ", A]");
    }
  }
}

// What the statements say is what VZerna computed: the maps, per angstrom^n,
// against each other.
TEST(CubeUnits, StatedUnitsAgreeWithTheDensitysDerivatives) {
  VZernaCubes& c = *cubes();
  ASSERT_EQ(c.status, 0);
  auto d = read(c.path("d.cube")), l = read(c.path("l.cube")), g = read(c.path("g.cube")), v = read(c.path("v.cube")),
       gv = read(c.path("gv.cube")), nci = read(c.path("nci.cube"));
  auto lmin = read(c.path("lmin.cube")), lmed = read(c.path("lmed.cube")), lmax = read(c.path("lmax.cube"));
  ASSERT_EQ(l->getSize(), d->getSize());
  const double h[3] = {step(*d, 0), step(*d, 1), step(*d, 2)};
  for (double s : h) ASSERT_LT(s, 0.12);
  auto val = [](const map3d& m) { return [&m](int i, int j, int k) { return double(m.valueAt(i, j, k)); }; };
  auto laplacian = [&](const map3d& m) {
    return [&m, &h](int i, int j, int k) {
      const double f = m.valueAt(i, j, k);
      return (m.valueAt(i + 1, j, k) - 2 * f + m.valueAt(i - 1, j, k)) / (h[0] * h[0]) +
             (m.valueAt(i, j + 1, k) - 2 * f + m.valueAt(i, j - 1, k)) / (h[1] * h[1]) +
             (m.valueAt(i, j, k + 1) - 2 * f + m.valueAt(i, j, k - 1)) / (h[2] * h[2]);
    };
  };
  auto gradient = [&](const map3d& m) {
    return [&m, &h](int i, int j, int k) {
      const double gx = (m.valueAt(i + 1, j, k) - m.valueAt(i - 1, j, k)) / (2 * h[0]);
      const double gy = (m.valueAt(i, j + 1, k) - m.valueAt(i, j - 1, k)) / (2 * h[1]);
      const double gz = (m.valueAt(i, j, k + 1) - m.valueAt(i, j, k - 1)) / (2 * h[2]);
      return std::sqrt(gx * gx + gy * gy + gz * gz);
    };
  };
  // Away from the nuclei, where second differences of 0.1 A hold.
  auto valence = [&](int i, int j, int k) {
    const double r = d->valueAt(i, j, k);
    return r > 0.05 && r < 1.5;
  };
  const Spread lap = compare(*l, val(*l), laplacian(*d), [&](int i, int j, int k) {
    return valence(i, j, k) && std::fabs(l->valueAt(i, j, k)) > 1.0;
  });
  EXPECT_GT(lap.n, 2000u);
  EXPECT_LT(lap.median, 0.03) << "Laplacian against the density's second differences";
  // The eigenvalues add up to the Laplacian, in the same unit.
  const Spread sum = compare(
      *l, [&](int i, int j, int k) { return double(lmin->valueAt(i, j, k)) + lmed->valueAt(i, j, k) + lmax->valueAt(i, j, k); },
      val(*l), [&](int i, int j, int k) { return std::fabs(l->valueAt(i, j, k)) > 0.5; });
  EXPECT_GT(sum.n, 2000u);
  EXPECT_LT(sum.p95, 1e-3);
  // The gradient norms in units of 10 e/A^4 and 10 e/A^2.
  const Spread grad = compare(
      *g, [&](int i, int j, int k) { return 10.0 * g->valueAt(i, j, k); }, gradient(*d),
      [&](int i, int j, int k) { return valence(i, j, k) && g->valueAt(i, j, k) > 0.05; });
  EXPECT_GT(grad.n, 2000u);
  EXPECT_LT(grad.median, 0.01) << "density gradient against the density's differences";
  const Spread gpot = compare(
      *gv, [&](int i, int j, int k) { return 10.0 * gv->valueAt(i, j, k); }, gradient(*v),
      [&](int i, int j, int k) { return valence(i, j, k) && gv->valueAt(i, j, k) > 0.02; });
  EXPECT_GT(gpot.n, 2000u);
  EXPECT_LT(gpot.median, 0.01) << "potential gradient against the potential's differences";
  // The reduced gradient from the density and its gradient, both per A^n.
  const Spread s = compare(
      *nci, val(*nci),
      [&](int i, int j, int k) {
        return 0.1616204 * 10.0 * g->valueAt(i, j, k) / std::pow(double(d->valueAt(i, j, k)), 1.3333);
      },
      [&](int i, int j, int k) { return d->valueAt(i, j, k) > 0.01 && nci->valueAt(i, j, k) < 50; });
  EXPECT_GT(s.n, 2000u);
  EXPECT_LT(s.p95, 1e-3);
}

// Foreign cubes, written here: an ELF (no unit), an ESP (e/bohr), a
// density and a quantity the title does not name.
TEST(CubeUnits, ForeignCubesByTheirTitles) {
  QTemporaryDir dir;
  const std::string d = dir.path().toStdString();
  runPython(
      "import numpy as np\n"
      "B = 0.5291772108\n"
      "n = 12\n"
      "x = np.arange(n) * 0.3\n"
      "X, Y, Z = np.meshgrid(x, x, x, indexing='ij')\n"
      "f = 0.2 + 0.05 * X + 0.01 * Y * Z\n"
      "def cube(name, t1, t2):\n"
      "    with open('" + d + "/' + name, 'w') as out:\n"
      "        out.write(t1 + '\\n' + t2 + '\\n')\n"
      "        out.write('%5d%12.6f%12.6f%12.6f\\n' % (1, 0, 0, 0))\n"
      "        for a in range(3):\n"
      "            v = [0.0, 0.0, 0.0]; v[a] = 0.3 / B\n"
      "            out.write('%5d%12.6f%12.6f%12.6f\\n' % (n, *v))\n"
      "        out.write('%5d%12.6f%12.6f%12.6f%12.6f\\n' % (8, 8.0, 1.0, 1.0, 1.0))\n"
      "        for i in range(n):\n"
      "            for j in range(n):\n"
      "                w = f[i, j, :]\n"
      "                for q in range(0, n, 6): out.write(''.join('%13.5E' % u for u in w[q:q+6]) + '\\n')\n"
      "cube('elf.cube', 'ELF', 'electron localization function from a wave function')\n"
      "cube('esp.cube', 'ESP', 'Electrostatic potential from Total SCF Density')\n"
      "cube('rho.cube', 'Electron density from Total SCF Density', 'bohr')\n"
      "cube('ase.cube', 'Cube file from ASE, written on 2024-01-01', 'OUTER LOOP: X, MIDDLE LOOP: Y, INNER LOOP: Z')\n");
  const struct {
    const char* file;
    double power;  // -1: as in the file
    const char* label;
  } cases[] = {
      {"elf.cube", 0, "Values as computed (no length unit)"},
      {"esp.cube", 1, "Values per \u00c5 (read per bohr)"},
      {"rho.cube", 3, "Values per \u00c5\u00b3 (read per bohr^3)"},
      {"ase.cube", -1, "Values as in the file (quantity not stated)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.file);
    auto m = read(dir.path() + "/" + k.file);
    EXPECT_FALSE(m->fileUnit.stated);
    EXPECT_EQ(m->cubePerBohr(), k.power);
    EXPECT_EQ(m->unitlabel->text().toStdString(), QString::fromUtf8(k.label).toStdString());
    const double scale = k.power < 0 ? 1.0 : std::pow(kBohr, -k.power);
    // f(0, 0, 0) = 0.2 and f at the last point, as the file has them.
    EXPECT_NEAR(m->valueAt(0), 0.2 * scale, 1e-6 * scale);
    const double last = 0.2 + 0.05 * 3.3 + 0.01 * 3.3 * 3.3;
    EXPECT_NEAR(m->valueAt(m->getSize() - 1), last * scale, 1e-4 * last * scale);
  }
  // The unit box: the unnamed quantity taken per bohr^3, then as it was.
  auto m = read(dir.path() + "/ase.cube");
  m->unitbox->setCurrentIndex(4);
  m->unitChosen(4);
  EXPECT_EQ(m->cubePerBohr(), 3);
  EXPECT_EQ(m->unitlabel->text(), QString::fromUtf8("Values per \u00c5\u00b3 (read per bohr^3)"));
  EXPECT_NEAR(m->valueAt(0), 0.2 / std::pow(kBohr, 3), 1e-5);
  EXPECT_NEAR(m->valMax, (0.2 + 0.05 * 3.3 + 0.01 * 3.3 * 3.3) / std::pow(kBohr, 3), 1e-3);
  m->unitChosen(0);
  EXPECT_EQ(m->cubePerBohr(), -1);
  EXPECT_NEAR(m->valueAt(0), 0.2, 1e-6);
  EXPECT_EQ(m->unitbox->currentText(), "as in the file");
}

// Orbital cubes (negative atom count): an orbital's amplitude is per
// bohr^(3/2), unless the suite's statement in the title gives the values'
// unit; then that unit.
TEST(CubeUnits, OrbitalCubesTakeTheUnitTheirTitleStates) {
  QTemporaryDir dir;
  const struct {
    const char* title;
    double power;
  } cases[] = {
      {"from C++ [values: static electron density TOT, e/bohr^3]", 3},
      {"from C++ [values: gradient of the density, e/bohr^4]", 4},
      {"from C++ [values: a ratio, no unit]", 0},
      {"molecular orbitals 1 and 2", 1.5},
      {"from C++ [values: orbital]", 1.5},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.title);
    const QString path = dir.path() + "/mo.cube";
    // Two orbitals on 2 x 2 x 2 points, bohr axes of 0.5; orbital 2 is
    // twice orbital 1.
    QString text = QString("orbitals\n") + k.title + "\n   -1    0.0 0.0 0.0\n";
    for (const char* axis : {"    2    0.5 0.0 0.0\n", "    2    0.0 0.5 0.0\n", "    2    0.0 0.0 0.5\n"})
      text += axis;
    text += "    1    1.0    0.0 0.0 0.0\n    2    1    2\n";
    for (int p = 0; p < 4; ++p)
      text += QString(" %1 %2 %3 %4\n").arg(p + 1.0).arg(2 * (p + 1.0)).arg(p + 5.0).arg(2 * (p + 5.0));
    writeText(path, text);
    for (int ao : {1, 2}) {
      auto m = std::make_unique<map3d>("CUBE", path, "mo.cube_1", ao);
      ASSERT_FALSE(m->mapFile.startsWith("INVALID"));
      EXPECT_EQ(m->cubePerBohr(), k.power);
      const double scale = ao * std::pow(kBohr, -k.power);
      // The points (0, 0, 0) and (1, 1, 1): the file's first and last.
      EXPECT_NEAR(m->valueAt(0, 0, 0), 1 * scale, 1e-5 * scale);
      EXPECT_NEAR(m->valueAt(1, 1, 1), 8 * scale, 1e-5 * scale);
      EXPECT_NEAR(m->valMax, 8 * scale, 1e-5 * scale);
    }
  }
}

// XPLOR maps of VZerna, whose unit is in their title's words: the Fourier
// maps of neutron data are the nuclear density and its gradient, those of
// X-ray data the electron density; a cube written from each says so.
TEST(CubeUnits, XplorTitlesOfFourierMaps) {
  QTemporaryDir dir;
  const struct {
    const char* title;
    const char* quantity;
    double power;
  } cases[] = {
      {"-- Fourier Nuclear Density (fm/A3): mol_02.FOUR of mol_01.par", "nuclear density", 3},
      {"-- Gradient of Fourier Nuclear Density 10fm/A4 :mol_02.FOUR of mol_01.par", "gradient of the nuclear density", 4},
      {"-- Fourier Density (e/A3): xray.FOUR of mol_01.par", "electron density", 3},
      {"-- Gradient of Total Electron Density 10e/A4 :mol_01.par", "gradient of the electron density", 4},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.title);
    // A 2 x 2 x 2 grid on a 5 A cube, as VZerna lays the file out.
    const QString path = dir.path() + "/m.xplor";
    writeText(path, QString("\n       2\nREMARK ") + k.title + "\nREMARK   Map written by VZerna\n" +
                        "       2       0       1       2       0       1       2       0       1\n" +
                        " 5.00000E+00 5.00000E+00 5.00000E+00 9.00000E+01 9.00000E+01 9.00000E+01\nZYX\n" +
                        "       0\n 1.00000E+00 2.00000E+00 3.00000E+00 4.00000E+00\n" +
                        "       1\n 5.00000E+00 6.00000E+00 7.00000E+00 8.00000E+00\n   -9999\n");
    auto m = std::make_unique<map3d>("XPLOR", path, "m.xplor_1", -1);
    ASSERT_FALSE(m->mapFile.startsWith("INVALID"));
    EXPECT_FALSE(m->fileUnit.stated);
    EXPECT_EQ(m->fileUnit.quantity.toStdString(), k.quantity);
    EXPECT_EQ(m->valuePower, k.power);
    EXPECT_EQ(m->valueStatement().toStdString(),
              "[values: " + std::string(k.quantity) + ", per bohr^" + std::to_string(int(k.power)) + "]");
    EXPECT_NEAR(m->valueAt(m->getSize() - 1), 8.0, 1e-6);
  }
}

// A cube written from a map says its values' unit: read again, the same map;
// ase reads it.
TEST(CubeUnits, WrittenCubeStatesItsUnitAndReadsBack) {
  VZernaCubes& c = *cubes();
  ASSERT_EQ(c.status, 0);
  QTemporaryDir out;
  for (const char* kind : {"l.cube", "v.cube", "nci.cube"}) {
    SCOPED_TRACE(kind);
    auto m = read(c.path(kind));
    const QString again = out.path() + "/" + kind;
    ASSERT_TRUE(m->writeCube(again, {}, {}));
    const QStringList head = readText(again).split('\n').mid(0, 2);
    ASSERT_EQ(head.size(), 2);
    EXPECT_TRUE(head[1].contains("[values: " + m->fileUnit.quantity + ", ")) << head.join(" | ").toStdString();
    EXPECT_EQ(head.join(' ').count("[values:"), 1) << head.join(" | ").toStdString();
    auto back = read(again);
    EXPECT_EQ(back->cubePerBohr(), m->cubePerBohr());
    ASSERT_EQ(back->getSize(), m->getSize());
    for (int p = 0; p < m->getSize(); p += 997)
      ASSERT_NEAR(back->valueAt(p), m->valueAt(p), 2e-5 * std::max(1.f, std::fabs(m->valueAt(p)))) << p;
    const std::string ase = runPython("from ase.io.cube import read_cube\n"
                                      "print(read_cube(open('" + again.toStdString() + "'))['data'].size)\n");
    EXPECT_EQ(std::stoi(ase), m->getSize());
  }
}
