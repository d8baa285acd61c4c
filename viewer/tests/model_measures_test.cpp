// Measures against gemmi and numpy: angles, torsions (the viewer's signed
// torsion is the negative of the usual one), phi and psi of a tripeptide.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "molecule/Molecule.h"
#include "viewer_test_support.h"

TEST(Measures, AnglesAndTorsionsAsGemmi) {
  // Each row is one set of four points. In the first, the arms from the second point run along x
  // and z, so the angle is 90 degrees, and the torsion has magnitude 60. The 0.001 in the third
  // set keeps the torsion about 0.06 degrees short of 180, where its sign would be undefined.
  const float pts[][4][3] = {{{1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0.5f, 0.8660254f, 1}},
                             {{1.2f, 0.3f, -0.4f}, {0.1f, 0.2f, 0.3f}, {-0.5f, 1.1f, 0.9f}, {-1.7f, 1.0f, 0.2f}},
                             {{2, 1, 0}, {1, 0, 0}, {0, 0, 0}, {-1, -1, 0.001f}}};
  for (const auto& p : pts) {
    std::ostringstream py;
    py << "import gemmi, numpy as np, math\nP = [gemmi.Position(" << p[0][0] << "," << p[0][1] << "," << p[0][2]
       << "), gemmi.Position(" << p[1][0] << "," << p[1][1] << "," << p[1][2] << "), gemmi.Position(" << p[2][0]
       << "," << p[2][1] << "," << p[2][2] << "), gemmi.Position(" << p[3][0] << "," << p[3][1] << "," << p[3][2]
       << ")]\nprint(math.degrees(gemmi.calculate_angle(P[0], P[1], P[2])), "
          "math.degrees(gemmi.calculate_dihedral(*P)), P[0].dist(P[3]))\n";
    // The script prints angle, torsion and distance on one line, and the extraction below must
    // keep that order.
    std::istringstream in(runPython(py.str()));
    double angle, torsion, dist;
    in >> angle >> torsion >> dist;
    arma::fvec3 v[4];
    for (int k = 0; k < 4; ++k) v[k] = {p[k][0], p[k][1], p[k][2]};
    EXPECT_NEAR(Molecule::getAngle(v[0], v[1], v[2]), angle, 1e-3);
    EXPECT_NEAR(Molecule::getSignedTorsionangle(v[0], v[1], v[2], v[3]), -torsion, 1e-3);
    // The unsigned torsion is the magnitude alone, so the flipped sign plays no part here.
    EXPECT_NEAR(Molecule::getTorsionangle(v[0], v[1], v[2], v[3]), std::fabs(torsion), 1e-3);
    EXPECT_NEAR(Molecule::getDistance(v[0], v[3]), dist, 1e-5);
  }
  // The first three points lie on one line and span no plane, so the torsion is undefined. The
  // expected answer is exactly 0, not NaN.
  EXPECT_EQ(Molecule::getSignedTorsionangle({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 1, 0}), 0.0f);
}

// A tripeptide built by rdkit, written as PDB: phi and psi of the middle
// residue are gemmi's; the end residues have none.
TEST(Measures, PhiPsiOfATripeptideAsGemmi) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/aaa.pdb";
  // The fixed seed makes the embedding repeatable. gemmi reads the same PDB file as the viewer, so
  // both start from the same rounded coordinates.
  const std::string out = runPython(
      "from rdkit import Chem\nfrom rdkit.Chem import AllChem\nimport gemmi, math\n"
      "m = Chem.AddHs(Chem.MolFromSequence('AGA'), addResidueInfo=True)\n"
      "AllChem.EmbedMolecule(m, randomSeed=11)\nAllChem.MMFFOptimizeMolecule(m)\n"
      "Chem.MolToPDBFile(Chem.RemoveHs(m), '" + path.toStdString() + "')\n"
      "st = gemmi.read_structure('" + path.toStdString() + "')\n"
      "ch = st[0][0]\n"
      "phi, psi = gemmi.calculate_phi_psi(ch[0], ch[1], ch[2])\n"
      "print(math.degrees(phi), math.degrees(psi))\n");
  std::istringstream in(out);
  double phi, psi;
  in >> phi >> psi;
  std::unique_ptr<Molecule> mol(Molecule::readPDB(path.toLatin1().constData()));
  ASSERT_TRUE(mol);
  ASSERT_EQ(mol->getNbAminoAcid(), 3);
  // Glycine's alpha carbon is named CA too.
  EXPECT_NEAR(mol->getPhi(1), phi, 0.05);
  // Residue indices count from 0, so 1 is the glycine. No minus sign is needed here: getPhi and
  // getPsi follow gemmi's sign, unlike getSignedTorsionangle.
  EXPECT_NEAR(mol->getPsi(1), psi, 0.05);
  // Phi needs the residue before and psi the one after. A missing angle comes back as 0, which the
  // value alone cannot tell from a real 0.
  EXPECT_EQ(mol->getPhi(0), 0.0f);
  EXPECT_EQ(mol->getPsi(2), 0.0f);
}

TEST(Measures, RigidBondAndConformations) {
  Atom a("C1a", "res", 1, "C", 0, 'a', 0, 0, 0, 0.5f, false), b("N2b", "res", 1, "N", 1, 'b', 1.4f, 0, 0, 0.5f, false);
  arma::fmat33 ua(arma::fill::zeros), ub(arma::fill::zeros);
  ua(0, 0) = 0.02f, ua(1, 1) = 0.01f, ua(2, 2) = 0.01f;
  ub(0, 0) = 0.015f, ub(1, 1) = 0.03f, ub(2, 2) = 0.01f;
  a.setUij(&ua);
  b.setUij(&ub);
  Molecule m;
  // The bond lies along x, so only the (0,0) elements count: 0.02 - 0.015 = 0.005. The unequal
  // (1,1) elements must not show. The result is first atom minus second, hence the changed sign
  // when the atoms are swapped.
  EXPECT_NEAR(m.getRigidBond(&a, &b), 0.005f, 1e-7);
  EXPECT_NEAR(m.getRigidBond(&b, &a), -0.005f, 1e-7);
}
