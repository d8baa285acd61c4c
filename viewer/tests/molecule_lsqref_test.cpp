// The least-squares (LSQREF) file reader on a hand-written file: cell and
// positions against gemmi, Cartesian U against numpy, and the fallbacks a
// damaged file gets.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "molecule/Molecule.h"
#include "viewer_test_support.h"

namespace {

// Several entries are damaged on purpose: SCAL announces two values and gives three, C1 has the
// letter x as occupancy, C2 has two values for an isotropic U, and Xx is no element. The tests
// count on each of them, so a change here needs a matching change below.
const char* const kFile =
    "! two fragments, the second a water\n"
    "CELL\n"
    " 10.0 11.0 12.0 90.0 100.0 90.0\n"
    " 0.01 0.01 0.01 0 0 0\n"
    "SYMM 2\n"
    "x,y,z\n"
    "-x, 1/2+y, -z\n"
    "SCAL 2\n"
    "1.0 0.98 1.02\n"
    "FRAG 4\n"
    " first fragment\n"
    "O1 1 2 0.1 0.2 0.3 1.0 cO\n"
    "0.02 0.03 0.04 0.001 0.002 0.003\n"
    "BZX C1 H1\n"
    "4\n"
    "6.1\n"
    "0.98\n"
    "0.01 0.02\n"
    "-0.03\n"
    "C1 1 1 0.2 0.2 0.3 x vC\n"
    "0.025\n"
    "XY O1 C2\n"
    "3\n"
    "4.0\n"
    "1.01\n"
    "C2 1 1 0.3 0.2 0.3 0.5 C_v\n"
    "0.02 0.01\n"
    "XY C1 O1\n"
    "2\n"
    "4.0\n"
    "1.0\n"
    "Xx1 1 1 0.35 0.25 0.3 1 Xx\n"
    "0.03\n"
    "XY C1 O1\n"
    "0\n"
    "1.0\n"
    "1.0\n"
    "0.0\n"
    "FRAG 3\n"
    " water\n"
    "O2 1 1 0.5 0.5 0.5 1 O\n"
    "0.03\n"
    "XY H2 H3\n"
    "1\n"
    "6\n"
    "1\n"
    "H2 1 1 0.55 0.5 0.5 1 H\n"
    "0.03\n"
    "XY O2 H3\n"
    "0\n"
    "1\n"
    "1\n"
    "H3 1 1 0.5 0.55 0.5 1 H\n"
    "0.03\n"
    "XY O2 H2\n"
    "0\n"
    "1\n"
    "1\n";

}  // namespace

TEST(LsqrefRead, ModelFromAHandWrittenFile) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/model.lsq";
  writeText(path, kFile);
  LogCatcher log;
  std::unique_ptr<Molecule> mol(Molecule::readLSQREF(path.toLatin1().constData()));
  ASSERT_TRUE(mol);
  EXPECT_EQ(mol->getFileType(), "LSQREF");
  // The file lists symmetry operations but names no space group, and the reader does not derive
  // one from them.
  EXPECT_EQ(mol->getSpaceGroup(), "Unknown");
  ASSERT_EQ(mol->getNbSymops(), 2);
  EXPECT_EQ(mol->getSymop(1)->get_ortep(), 55502);
  // Blanks inside the operation are dropped: "-x, 1/2+y, -z" is kept as "-x,1/2+y,-z".
  EXPECT_EQ(mol->getSymop(1)->get_symline(), "-x,1/2+y,-z");
  // The values found win over the announced count: all three scales are kept and the mismatch is
  // only logged.
  EXPECT_EQ(mol->getScale().size(), 3);
  EXPECT_TRUE(log.contains(" Found  3  value(s),  2  were expected")) << log.lines().join("\n").toStdString();
  // A record right after the last populations still opens the next fragment.
  EXPECT_EQ(mol->getNbAtoms(), 7);
  ASSERT_EQ(mol->getNbAtomsInModel(), 7);
  ASSERT_EQ(mol->getNbAminoAcid(), 2);
  EXPECT_EQ(mol->getAminoAcid(1)->getName(), "RE2");

  // Expected results for the first fragment. The number after the axes sets the level: 4 gives
  // HEX, 3 OCT, 2 QUA and 0 MON. Only the type C_v sets the valence flag, not vC. The unreadable
  // occupancy of C1 falls back to 1.
  struct Expect {
    const char* chem;
    const char* level;
    bool valence;
    float occupancy;
  } expect[] = {{"O", "HEX", false, 1.0f}, {"C", "OCT", false, 1.0f}, {"C", "QUA", true, 0.5f},
                {"Unk", "MON", false, 1.0f}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    Atom* a = mol->getAtom(i);
    EXPECT_EQ(a->getChem(), expect[i].chem);
    EXPECT_EQ(a->getMultexp(), expect[i].level);
    EXPECT_EQ(a->isVal(), expect[i].valence);
    EXPECT_FLOAT_EQ(a->getOccupancy(), expect[i].occupancy);
    // The file gives a kappa for each atom, so every atom gets a set of its own, numbered from 1.
    // That is why seven atoms lead to seven sets below.
    EXPECT_EQ(a->getKappaSetNb(), i + 1);
    EXPECT_FALSE(a->isWater());
  }
  EXPECT_EQ(mol->getAtom(0)->getAxis_stype(), "bZX");
  EXPECT_FLOAT_EQ(mol->getAtom(0)->getPval(), 6.1f);
  EXPECT_FLOAT_EQ(mol->getAtom(0)->getKappa(), 0.98f);
  // The first number keeps the text of the file, and the second, which the file does not give, is
  // filled in as 1.
  EXPECT_EQ(mol->getKappa().first(), "0.98 1.000000");
  EXPECT_EQ(mol->getKappa().size(), 7);
  for (int i = 4; i < 7; ++i) EXPECT_TRUE(mol->getAtom(i)->isWater());
  EXPECT_TRUE(log.contains("Unknown element type : 'Xx' !"));
  EXPECT_TRUE(log.contains("Something went wrong when parsing"));  // occupancy "x"
  EXPECT_TRUE(log.contains("Extra values for Isotropic thermal motion of atom"));
  // Of the two values given for C2 the first, 0.02, is used on the diagonal, and the extra 0.01 is
  // only logged.
  EXPECT_FLOAT_EQ(mol->getAtom(2)->getUij(1, 1), 0.02f);

  // Orthogonal position and Cartesian tensor of O1, computed by gemmi/numpy.
  const std::string out = runPython(
      "import gemmi, numpy as np\n"
      "uc = gemmi.UnitCell(10, 11, 12, 90, 100, 90)\n"
      "F = np.array(uc.orth.mat.tolist()); r = uc.reciprocal(); N = np.diag([r.a, r.b, r.c])\n"
      "x = F @ np.array([0.1, 0.2, 0.3])\n"
      "u = np.array([[0.02, 0.001, 0.002], [0.001, 0.03, 0.003], [0.002, 0.003, 0.04]])\n"
      "U = F @ N @ u @ N @ F.T\n"
      "print(*x, *U.flatten())\n");
  std::istringstream in(out);
  arma::fvec3 x;
  in >> x(0) >> x(1) >> x(2);
  // With a along x and beta at 100 degrees, x is 10 * 0.1 + 12 * 0.3 * cos(100), about 0.375. A
  // reader that ignored beta would give 1.0.
  EXPECT_LT(arma::norm(mol->getAtom(0)->getCoords() - x), 1e-4f);
  // numpy flattens row by row, so the row index has to be the outer loop. All nine elements are
  // compared, which also covers the symmetry of the tensor.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double u;
      in >> u;
      EXPECT_NEAR(mol->getAtom(0)->getUij(i, j), u, 1e-6) << i << j;
    }
}

TEST(LsqrefRead, RefusedFiles) {
  QTemporaryDir dir;
  QList<DialogRequest> boxes;
  setDialogHook([&](const DialogRequest& r) {
    boxes << r;
    return DialogAnswer{};
  });
  const QString noFrag = dir.path() + "/nofrag.lsq";
  // Cell and symmetry are well formed, so the lack of a FRAG record is what gets the file refused.
  writeText(noFrag, "CELL\n 10 10 10 90 90 90\n 0 0 0 0 0 0\nSYMM 1\nx,y,z\n");
  EXPECT_EQ(Molecule::readLSQREF(noFrag.toLatin1().constData()), nullptr);
  // This file is never created, which leads to a different message from that for a file with
  // unusable contents.
  const QString missing = dir.path() + "/none.lsq";
  EXPECT_EQ(Molecule::readLSQREF(missing.toLatin1().constData()), nullptr);
  setDialogHook([](const DialogRequest&) { return DialogAnswer{}; });
  // One box per refusal, in the order of the two calls. The count is asserted first, since the
  // lines below index into the list.
  ASSERT_EQ(boxes.size(), 2);
  EXPECT_EQ(boxes[0].title, "Problem with LSQREF file!");
  EXPECT_EQ(boxes[0].text, "The selected file nofrag.lsq is probably not a valid LSQREF file !");
  EXPECT_EQ(boxes[1].text, "The selected file none.lsq does not exist !");
}
