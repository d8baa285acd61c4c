// Cell geometry, element table, atoms and the bond graph of the viewer's
// model, against gemmi and closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "molecule/Molecule.h"
#include "viewer_test_support.h"

// The second table is keyed by atomic number, and its keys have gaps: 0 and 124 are present while
// 112 and 118 are not, so the record count says nothing about the highest key.
TEST(ElementTable, HoldsEveryRecordWithItsOddities) {
  EXPECT_EQ(Atom::properties.size(), 118);
  Atom::initZProperties();
  EXPECT_EQ(Atom::zproperties.size(), 118);
  EXPECT_EQ(Atom::properties.value("Cl")->name, "Chlorine");
  // Symbols are matched case-sensitively: "Cl" is found above, "CL" and "cl" are not.
  for (const char* absent : {"CL", "cl", "Wat", "Cp"}) EXPECT_FALSE(Atom::properties.contains(absent)) << absent;
  // Iodine has the 7 valence electrons of the atomic table's neutral atom.
  EXPECT_EQ(Atom::properties.value("I")->valenceElectrons, 7);
  EXPECT_FLOAT_EQ(Atom::properties.value("H")->vdwRadius, 1.09f);
  EXPECT_FLOAT_EQ(Atom::properties.value("C")->covalentRadius, 0.85f);
  EXPECT_EQ(Atom::properties.value("D")->atomicNumber, 121);
  EXPECT_LT(Atom::properties.value("Water")->covalentRadius, 0.0f);
  EXPECT_EQ(Atom::zproperties.value(0)->symbol, "Q");
  EXPECT_EQ(Atom::zproperties.value(124)->symbol, "Dum");
  for (int z : {112, 118, 125, -1}) EXPECT_FALSE(Atom::zproperties.contains(z)) << z;
}

TEST(AtomRecord, BondTestAndDisplacementRules) {
  // The bond limit is the sum of the covalent radii plus 0.25 A. For two carbons that is 0.85 +
  // 0.85 + 0.25 = 1.95 A, so 1.94 bonds and 1.96 does not.
  Atom c1("C1", "RES", 1, "C", 0, 0, 0, 0, 0, 1, false);
  Atom c2("C2", "RES", 1, "C", 1, 0, 1.94f, 0, 0, 1, false);
  Atom c3("C3", "RES", 1, "C", 2, 0, 1.96f, 0, 0, 1, false);
  EXPECT_TRUE(c1.isConnectedTo(&c2));
  EXPECT_FALSE(c1.isConnectedTo(&c3));
  // Both lie 1.5 A from c1, within the limit. Flag 0 bonds with a disordered atom, but two
  // different non-zero flags exclude each other.
  Atom a("C1a", "RES", 1, "C", 3, 'a', 1.5f, 0, 0, 1, false);
  Atom b("C1b", "RES", 1, "C", 4, 'b', 1.5f, 0, 0, 1, false);
  EXPECT_TRUE(c1.isConnectedTo(&a));
  EXPECT_FALSE(a.isConnectedTo(&b));
  Atom w("O", "hoh", 1, "O", 5, 0, 1.0f, 0, 0, 1, true);
  EXPECT_FALSE(c1.isConnectedTo(&w));

  Atom t;
  // B = 8 pi^2 U, so 0.02 gives about 1.58. A diagonal term alone leaves the atom isotropic.
  t.setUij(0, 0, 0.02f);
  EXPECT_FALSE(t.getIsAniso());
  EXPECT_NEAR(t.getBFactor(), 78.956836 * 0.02, 1e-5);
  // Indices outside 0..2 must be harmless. The last call sets (0, 1) only: (1, 0) still reads 0,
  // as the setter does not mirror the term.
  t.setUij(1, 3, 1.0f);
  t.setUij(-1, 0, 1.0f);
  t.setUij(0, 1, 0.001f);
  EXPECT_FLOAT_EQ(t.getUij(1, 0), 0.0f);
  EXPECT_TRUE(t.getIsAniso());
  Atom e;
  e.setUij(0, 0, 0.01f), e.setUij(1, 1, 0.03f), e.setUij(2, 2, 0.02f);
  // The eigenvalues read 0 until getUijEvalues() has been called. They then come in ascending
  // order, so the 0.03 set at (1, 1) is found at index 2.
  EXPECT_FLOAT_EQ(e.getUijEvalue(0), 0.0f);
  const arma::fvec3 ev = *e.getUijEvalues();
  EXPECT_NEAR(ev(0), 0.01f, 1e-7);
  EXPECT_NEAR(ev(2), 0.03f, 1e-7);
  EXPECT_FLOAT_EQ(e.getMaxUijEvalue(), 0.03f);
  e.setMult(0.5f);
  EXPECT_FLOAT_EQ(e.getMult(), 1.0f);
}

// Cells against gemmi's UnitCell: volume, reciprocal cell and the two
// conversion matrices, a triclinic cell included.
TEST(Cell, MatchesGemmi) {
  const float cells[][6] = {{10, 10, 10, 90, 90, 90},
                            {5.9279f, 12.2597f, 5.7939f, 90, 90, 90},
                            {12.5f, 8.25f, 14.75f, 90, 112.5f, 90},
                            {7.1f, 8.3f, 9.7f, 78.2f, 101.4f, 113.9f}};
  for (const auto& c : cells) {
    Molecule m;
    m.setDimensions(c[0], c[1], c[2]);
    m.setAngles(c[3], c[4], c[5]);
    m.setRecipeCell();
    // Prints 25 numbers: volume, six reciprocal cell values with angles in radians, then both
    // matrices row by row. The reads below consume them in exactly this order.
    const std::string out = runPython(
        "import gemmi, math\n"
        "c = gemmi.UnitCell(" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + "," +
        std::to_string(c[3]) + "," + std::to_string(c[4]) + "," + std::to_string(c[5]) + ")\n"
        "r = c.reciprocal()\n"
        "print(c.volume, r.a, r.b, r.c, math.radians(r.alpha), math.radians(r.beta), math.radians(r.gamma))\n"
        "print(*[x for row in c.orth.mat.tolist() for x in row])\n"
        "print(*[x for row in c.frac.mat.tolist() for x in row])\n");
    std::istringstream in(out);
    double v;
    in >> v;
    EXPECT_NEAR(m.getCellVolume(), v, 1e-4 * v);
    const arma::fvec6 rc = m.getRecipCell();
    for (int k = 0; k < 6; ++k) {
      in >> v;
      EXPECT_NEAR(rc(k), v, 2e-5) << k;
    }
    const arma::fmat33 F = m.getFracToOrth(), O = m.getOrthToFrac();
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        in >> v;
        EXPECT_NEAR(F(i, j), v, 2e-4) << i << j;
      }
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        in >> v;
        EXPECT_NEAR(O(i, j), v, 2e-5) << i << j;
      }
    // Needs no gemmi value: the two matrices must be each other's inverse.
    EXPECT_LT(arma::abs(O * F - arma::eye<arma::fmat>(3, 3)).max(), 2e-5);
  }
}
