// POSCAR and AECCAR structures as ase writes them: the cell and the atoms
// where ase puts them, Direct or Cartesian, on a rotated lattice too.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>

#include "molecule/Molecule.h"
#include "viewer_test_support.h"

namespace {

// A triclinic SiO2-like cell, turned away from the a-along-x frame.
const char* kStructure = R"(
import numpy as np
from ase import Atoms
from ase.io import write
from ase.constraints import FixAtoms
cell = np.array([[5.1, 0.3, 0.2], [1.2, 4.9, 0.4], [0.5, 0.7, 6.2]])
th = 0.7
R = np.array([[np.cos(th), -np.sin(th), 0], [np.sin(th), np.cos(th), 0], [0, 0, 1]])
cell = cell @ R.T
m = Atoms('Si2O4', cell=cell, pbc=True,
          scaled_positions=[(0.1, 0.2, 0.3), (0.6, 0.7, 0.8), (0.3, 0.1, 0.9), (0.8, 0.4, 0.2), (0.2, 0.9, 0.5), (0.7, 0.3, 0.6)])
)";

// What ase says a structure is: three cell lengths and three angles in degrees, then one triple of
// fractions per atom in file order.
struct Want {
  double cell[6];
  std::vector<std::array<double, 3>> frac;
};

// Runs the shared Python structure, then the caller's extra lines, then the two prints. The extra
// lines write the file under test from the same m that is printed, so this call must come before
// the reader opens that file.
Want reference(const std::string& extra) {
  const std::string out = runPython(std::string(kStructure) + extra +
                                    "print(*m.cell.cellpar())\n"
                                    "for f in m.get_scaled_positions(wrap=False): print(*f)\n");
  std::istringstream in(out);
  Want w;
  for (double& c : w.cell) in >> c;
  // Reads triples until the output ends. Output that breaks off early gives too few of them, which
  // the atom count check in expectSame reports.
  std::array<double, 3> f;
  while (in >> f[0] >> f[1] >> f[2]) w.frac.push_back(f);
  return w;
}

// Compares a loaded molecule with ase's numbers in a way that does not depend on how the lattice
// is turned: cell parameters and fractions directly, Cartesian positions through the molecule's
// own matrix.
void expectSame(const Molecule& mol, const Want& w) {
  const arma::fvec6 c = mol.getCell();
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(c(k), w.cell[k], 1e-3) << k;
  // Must stop here on a mismatch, since the loop below indexes w.frac by the molecule's atom
  // number. It leaves only this helper; the calling test goes on.
  ASSERT_EQ(mol.getNbAtomsInModel(), static_cast<int>(w.frac.size()));
  const arma::fmat33 F = mol.getFracToOrth();
  for (int i = 0; i < mol.getNbAtomsInModel(); ++i) {
    const Atom* a = mol.getAtom(i);
    const arma::fvec3 f = {static_cast<float>(w.frac[i][0]), static_cast<float>(w.frac[i][1]),
                           static_cast<float>(w.frac[i][2])};
    EXPECT_LT(arma::abs(a->getFracCoords() - f).max(), 1e-5) << i;
    EXPECT_LT(arma::norm(a->getCoords() - F * f), 1e-4) << i;
  }
  // Numbering restarts with each element: Si2O4 gives Si1, Si2, O1 to O4, so the atom at index 5
  // is O4.
  EXPECT_EQ(mol.getAtom(0)->getName(), "Si1");
  EXPECT_EQ(mol.getAtom(5)->getName(), "O4");
  EXPECT_EQ(mol.getNbSymops(), 1);
}

}  // namespace

TEST(VaspFiles, PoscarDirectCartesianAndSelectiveDynamics) {
  QTemporaryDir dir;
  struct Case {
    const char* what;
    // Python run inside reference(), after a line that sets OUT to the path. A constraint set here
    // changes m before it is written, but not its cell or positions.
    std::string write;
  } cases[] = {
      {"direct", "write(OUT, m, format='vasp', direct=True)\n"},
      {"cartesian, rotated lattice", "write(OUT, m, format='vasp', direct=False)\n"},
      {"selective dynamics", "m.set_constraint(FixAtoms(indices=[0, 2]))\nwrite(OUT, m, format='vasp', direct=True)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = dir.path() + "/POSCAR";
    const Want w = reference("OUT = '" + path.toStdString() + "'\n" + c.write);
    std::unique_ptr<Molecule> mol(Molecule::readPOSCAR(path.toLatin1().constData()));
    ASSERT_TRUE(mol);
    EXPECT_EQ(mol->getFileType(), "POSCAR");
    expectSame(*mol, w);
  }
}

TEST(VaspFiles, AeccarStructureAndRefusals) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/AECCAR0";
  // The density is a constant 4 x 5 x 6 grid, there only to make a complete file; the checks
  // concern the structure in front of it.
  const Want w = reference("from ase.calculators.vasp import VaspChargeDensity\n"
                           "d = VaspChargeDensity(None); d.atoms = [m]; d.chg = [np.ones((4, 5, 6))]\n"
                           "d.write('" + path.toStdString() + "', format='chgcar')\n");
  std::unique_ptr<Molecule> mol(Molecule::readAECCAR(path.toLatin1().constData()));
  ASSERT_TRUE(mol);
  // The AECCAR reader gives its molecule the same type name as the POSCAR reader.
  EXPECT_EQ(mol->getFileType(), "POSCAR");
  expectSame(*mol, w);

  // Damaged headers are refused with a box, never read past their fields.
  struct Bad {
    const char* what;
    // In the flat lattices one vector depends on the others: 5 5 0 is the sum of the first two,
    // and 10 0 0 is twice 5 0 0. The volume is then zero, so no fractions can be derived and no
    // stretch can reach the requested 100.
    const char* text;
    const char* message;
  } bads[] = {{"mode word", "t\n1.0\n5 0 0\n0 5 0\n0 0 5\nSi\n1\nQ\n0 0 0\n", "Direct or Cartesian"},
              {"counts", "t\n1.0\n5 0 0\n0 5 0\n0 0 5\nSi O\n1\nDirect\n0 0 0\n", "Error in the number of atoms"},
              {"short position", "t\n1.0\n5 0 0\n0 5 0\n0 0 5\nSi\n2\nDirect\n0 0 0\n0.5\n", "is missing or short"},
              {"short lattice", "t\n1.0\n5 0\n0 5 0\n0 0 5\nSi\n1\nDirect\n0 0 0\n", "is incomplete"},
              {"zero scale", "t\n0.0\n5 0 0\n0 5 0\n0 0 5\nSi\n1\nDirect\n0 0 0\n", "scale factor of bad is zero"},
              {"flat lattice, Direct", "t\n1.0\n5 0 0\n0 5 0\n5 5 0\nSi\n1\nDirect\n0.1 0.2 0.3\n", "span no volume"},
              {"flat lattice, negative scale", "t\n-100\n5 0 0\n10 0 0\n0 0 5\nSi\n1\nDirect\n0 0 0\n",
               "span no volume"},
              {"nan lattice", "t\n1.0\n5 0 0\n0 nan 0\n0 0 5\nSi\n1\nDirect\n0 0 0\n", "is not a finite number"},
              {"nan position", "t\n1.0\n5 0 0\n0 5 0\n0 0 5\nSi\n2\nDirect\n0 0 0\n0.5 nan 0.5\n",
               "Line 10 of bad holds a position that is not a finite number"},
              {"inf position after selective dynamics",
               "t\n1.0\n5 0 0\n0 5 0\n0 0 5\nSi\n1\nSelective\nCartesian\n0 inf 0 T T T\n",
               "Line 10 of bad holds a position that is not a finite number"}};
  for (const Bad& b : bads) {
    SCOPED_TRACE(b.what);
    // The file name matters: some of the expected messages quote it.
    const QString p = dir.path() + "/bad";
    writeText(p, b.text);
    QList<DialogRequest> boxes;
    setDialogHook([&](const DialogRequest& r) {
      boxes << r;
      return DialogAnswer{};
    });
    LogCatcher log;
    EXPECT_EQ(Molecule::readPOSCAR(p.toLatin1().constData()), nullptr);
    // The hook above holds a reference to boxes, which ends with this pass, so it is replaced
    // before then.
    setDialogHook([](const DialogRequest&) { return DialogAnswer{}; });
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_TRUE(log.contains(b.message)) << LogCatcher::lines().join("\n").toStdString();
  }
}

// A negative scale is the volume of the cell: the lattice vectors as written
// are stretched alike until their cell holds |s| cubic Angstrom, the angles
// and the atoms' fractions staying as they are, in both readers and modes.
TEST(VaspFiles, NegativeScaleIsTheCellVolume) {
  QTemporaryDir dir;
  // Armadillo's nested braces are rows, so the vector written in the file as 5.1 0.3 0.2 is the
  // first column here.
  const arma::fmat33 L = {{5.1f, 1.2f, 0.5f}, {0.3f, 4.9f, 0.7f}, {0.2f, 0.4f, 6.2f}};  // columns
  const double V0 = std::fabs(arma::det(arma::conv_to<arma::mat>::from(L)));
  // V0 is about 151.0, so s is the cube root of 300 / 151.0, about 1.257, and the first edge grows
  // from 5.113 to about 6.427.
  const double volume = 300.0, s = std::cbrt(volume / V0);
  const std::string lattice = "5.1 0.3 0.2\n1.2 4.9 0.4\n0.5 0.7 6.2\nSi O\n1 1\n";
  // The same two atoms: fractions, and L times them in Cartesian mode (the
  // scale multiplies Cartesian positions as it does the lattice).
  const arma::fvec3 f1 = {0.1f, 0.2f, 0.3f}, f2 = {0.6f, 0.7f, 0.8f};
  const arma::fvec3 c1 = L * f1, c2 = L * f2;
  auto line = [](const arma::fvec3& v) {
    // std::to_string keeps six decimals, a rounding well under the 1e-5 allowed for the fractions.
    return std::to_string(v(0)) + " " + std::to_string(v(1)) + " " + std::to_string(v(2)) + "\n";
  };
  struct Case {
    const char* what;
    std::string text;
    // Selects the reader. The AECCAR text also carries a 2 x 2 x 2 grid with its eight values
    // after a blank line.
    bool aeccar;
  } cases[] = {
      {"POSCAR, Direct", "t\n-300\n" + lattice + "Direct\n" + line(f1) + line(f2), false},
      {"POSCAR, Cartesian", "t\n-300.0\n" + lattice + "Cartesian\n" + line(c1) + line(c2), false},
      {"AECCAR, Direct", "t\n-3e2\n" + lattice + "Direct\n" + line(f1) + line(f2) + "\n 2 2 2\n 1 1 1 1 1\n 1 1 1\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = dir.path() + "/CAR";
    writeText(path, QString::fromStdString(c.text));
    std::unique_ptr<Molecule> mol(c.aeccar ? Molecule::readAECCAR(path.toLatin1().constData())
                                           : Molecule::readPOSCAR(path.toLatin1().constData()));
    ASSERT_TRUE(mol);
    EXPECT_NEAR(mol->getCellVolume(), volume, 1e-3 * volume);
    const arma::fvec6 cell = mol->getCell();
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(cell(k), s * arma::norm(L.col(k)), 1e-4) << k;
    const double deg = 180.0 / 3.141592653589793;
    // norm_dot is the cosine between two columns, and a common stretch leaves it unchanged, so the
    // unscaled L serves for the angles.
    EXPECT_NEAR(cell(3), std::acos(arma::norm_dot(L.col(1), L.col(2))) * deg, 1e-3);
    EXPECT_NEAR(cell(4), std::acos(arma::norm_dot(L.col(0), L.col(2))) * deg, 1e-3);
    EXPECT_NEAR(cell(5), std::acos(arma::norm_dot(L.col(0), L.col(1))) * deg, 1e-3);
    ASSERT_EQ(mol->getNbAtomsInModel(), 2);
    // Holds in Cartesian mode only if positions and lattice are both scaled, so that s cancels.
    // Scaling the lattice alone would turn the second atom's 0.6 into about 0.477.
    EXPECT_LT(arma::abs(mol->getAtom(0)->getFracCoords() - f1).max(), 1e-5);
    EXPECT_LT(arma::abs(mol->getAtom(1)->getFracCoords() - f2).max(), 1e-5);
    // Distances are those of the scaled lattice, whatever frame the cell has.
    EXPECT_NEAR(arma::norm(mol->getAtom(1)->getCoords() - mol->getAtom(0)->getCoords()), s * arma::norm(c2 - c1), 1e-4);
  }
}
