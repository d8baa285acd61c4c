// The structure of cube files: ase's text cubes (atom lines longer than 80
// characters too) and binary cubes written with scipy's FortranFile.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "molecule/Molecule.h"
#include "viewer_test_support.h"

namespace {

// Start of each Python script here: it defines m and data, and the tests append their own lines.
// The cell is oblique and the three grid counts differ, so swapped axes would not go unnoticed.
const char* kMolecule = R"(
import numpy as np
from ase import Atoms
m = Atoms('OH2Fe', positions=[(1.0, 1.1, 1.2), (1.8, 1.5, 1.2), (0.4, 1.9, 1.3), (3.0, 2.5, 2.0)])
m.cell = [[6.0, 0, 0], [0.5, 7.0, 0], [0.3, 0.2, 8.0]]
data = np.zeros((12, 14, 16))
)";

// Compares a model with the atoms of kMolecule, not with the file, so it serves text and binary
// cubes alike. A failed ASSERT in it returns from this helper only, and the calling test goes on.
void expectAtoms(const Molecule& mol) {
  // The files hold positions in bohr. Dividing by ase's Bohr and multiplying by 0.5291772108
  // repeats the trip through the file, so the two constants need not agree to the last digit.
  const std::string out = runPython(std::string(kMolecule) +
                                    "from ase.units import Bohr\n"
                                    "for z, p in zip(m.numbers, m.positions): print(z, *(np.array(p) / Bohr * 0.5291772108))\n");
  std::istringstream in(out);
  int z, k = 0;
  double x, y, w;
  while (in >> z >> x >> y >> w) {
    ASSERT_LT(k, mol.getNbAtomsInModel());
    const Atom* a = mol.getAtom(k);
    EXPECT_EQ(a->getProperties()->atomicNumber, z);
    EXPECT_NEAR(a->getXorth(), x, 1e-4);
    EXPECT_NEAR(a->getZorth(), w, 1e-4);
    ++k;
  }
  EXPECT_EQ(k, mol.getNbAtomsInModel());
  EXPECT_EQ(mol.getFileType(), "CUBE");
  // The names are made from the element and the place in the file counted from 1: index 3 gives
  // Fe4.
  EXPECT_EQ(mol.getAtom(3)->getName(), "Fe4");
}

}  // namespace

TEST(CubeFiles, TextCubesAsAseWritesThem) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/m.cube";
  // Line index 6 is the first atom: two comment lines, the atom count with the origin, and three
  // axes come before it.
  runPython(std::string(kMolecule) + "from ase.io.cube import write_cube\n"
            "with open('" + path.toStdString() + "', 'w') as f: write_cube(f, m, data)\n"
            // A long atom line: blanks pad it past 80 characters.
            "lines = open('" + path.toStdString() + "').read().split('\\n')\n"
            "lines[6] = lines[6].replace(' ', ' ' * 12)\n"
            "open('" + path.toStdString() + "', 'w').write('\\n'.join(lines))\n");
  std::unique_ptr<Molecule> mol(Molecule::readCube(path.toLatin1().constData()));
  ASSERT_TRUE(mol);
  expectAtoms(*mol);
  // The cell spans the grid from its first point to its last.
  const std::string cell = runPython(
      "import numpy as np\nl = open('" + path.toStdString() + "').read().split('\\n')\n"
      "A = [np.array([float(x) for x in l[3 + i].split()[1:]]) * (int(l[3 + i].split()[0]) - 1) * 0.5291772108 "
      "for i in range(3)]\n"
      "ang = lambda u, v: np.degrees(np.arccos(u @ v / np.linalg.norm(u) / np.linalg.norm(v)))\n"
      "print(*[np.linalg.norm(a) for a in A], ang(A[1], A[2]), ang(A[0], A[2]), ang(A[0], A[1]))\n");
  // The expected lengths use one step fewer than there are points: 12 points along the first axis
  // make 11 steps. The printed order is a, b, c, then the angles between b and c, a and c, a and
  // b.
  std::istringstream in(cell);
  const arma::fvec6 c = mol->getCell();
  for (int k = 0; k < 6; ++k) {
    double v;
    in >> v;
    EXPECT_NEAR(c(k), v, 1e-3) << k;
  }
}

TEST(CubeFiles, BinaryCubesAsFortranRecords) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/m.cubeb";
  // Each write_record call makes one Fortran record, with a 4-byte length before and after its
  // data. Integers and reals are 8 bytes wide, and a count shares its record with the vector that
  // follows it.
  runPython(std::string(kMolecule) +
            "from scipy.io import FortranFile\nfrom ase.units import Bohr\n"
            "f = FortranFile('" + path.toStdString() + "', 'w')\n"
            "f.write_record(np.array([len(m)], dtype='<i8'), np.zeros(3, dtype='<f8'))\n"
            "for i, n in enumerate(data.shape):\n"
            "    f.write_record(np.array([n], dtype='<i8'), np.array(m.cell[i]) / Bohr / n)\n"
            "for z, p in zip(m.numbers, m.positions):\n"
            "    f.write_record(np.array([z], dtype='<i8'), np.array([float(z)]), np.array(p, dtype='<f8') / Bohr)\n"
            "f.write_record(data.astype('<f8'))\n"
            "f.close()\n");
  std::unique_ptr<Molecule> mol(Molecule::readCubeb(path.toLatin1().constData()));
  ASSERT_TRUE(mol);
  expectAtoms(*mol);
  // A file cut inside the atom records gives no model.
  QFile f(path);
  // The header and three axis records take 8 + 24 + 8 = 40 bytes each, 160 in all, and an atom
  // record 8 + 8 + 24 + 8 = 48. The file thus ends 20 bytes into the second atom, just before its
  // position.
  ASSERT_TRUE(f.resize(160 + 48 + 20));
  EXPECT_EQ(Molecule::readCubeb(path.toLatin1().constData()), nullptr);
}

// Axes that span no volume leave no cell, and a position that is not a
// finite number no atom: the file is refused, the line named.
TEST(CubeFiles, FlatAxesAndNonFinitePositionsAreRefused) {
  QTemporaryDir dir;
  const QString head = "cube\ntest\n    1    0.0 0.0 0.0\n";
  const QString grid = "    0 0 0 0 0 0\n";
  // In the flat case no axis is zero: the third, (0.5, 0.5, 0), is the sum of the first two, so
  // only a test of the volume can catch it.
  struct Case {
    const char* what;
    QString text;
    const char* message;
  } cases[] = {
      {"zero axis", head + "    4 0.5 0.0 0.0\n    5 0.0 0.0 0.0\n    4 0.0 0.0 0.5\n    8 8.0 0.1 0.2 0.3\n",
       "The axes of the CUBE file c.cube (lines 4 to 6) span no volume"},
      {"flat axes", head + "    4 0.5 0.0 0.0\n    5 0.0 0.5 0.0\n    4 0.5 0.5 0.0\n    8 8.0 0.1 0.2 0.3\n",
       "span no volume"},
      {"nan position", head + "    4 0.5 0.0 0.0\n    5 0.0 0.5 0.0\n    4 0.0 0.0 0.5\n    8 8.0 0.1 nan 0.3\n",
       "Line 7 of c.cube holds a position that is not a finite number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = dir.path() + "/c.cube";
    writeText(path, c.text + grid);
    QList<DialogRequest> boxes;
    setDialogHook([&](const DialogRequest& r) {
      boxes << r;
      return DialogAnswer{};
    });
    LogCatcher log;
    std::unique_ptr<Molecule> mol(Molecule::readCube(path.toLatin1().constData()));
    // Restored before the checks, because the ASSERT below may leave the test while the hook still
    // refers to boxes.
    setDialogHook([](const DialogRequest&) { return DialogAnswer{}; });
    EXPECT_FALSE(mol);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, "Problem with CUBE file!");
    EXPECT_TRUE(log.contains(c.message)) << LogCatcher::lines().join("\n").toStdString();
  }
}
