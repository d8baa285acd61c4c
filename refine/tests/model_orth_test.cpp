// WRIT ORTH: the model in an artificial orthogonal cell.
#include <gtest/gtest.h>

#include <cmath>

#include "model/orth_writer.h"
#include "model_fixture.h"

namespace zerna::testing {
namespace {

TEST(OrthFile, Names) {
  // The name is cut at the first ".par", matched with case, and "_orth.par" is added. So
  // "a.par.old" loses its tail, and "MOL_04.PAR" is kept whole.
  const std::pair<const char*, const char*> cases[] = {
      {"mol_04.par", "mol_04_orth.par"},
      {"mol_04", "mol_04_orth.par"},
      {"MOL_04.PAR", "MOL_04.PAR_orth.par"},
      {"a.par.old", "a_orth.par"},
      {"/data/x.par/mol_04.par", "/data/x_orth.par"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(orth_file_name(in), out);
}

// Distance between two fractional positions in a cell, from its metric.
double distance(const std::array<double, 6>& cell, const std::array<float, 3>& p, const std::array<float, 3>& q) {
  const double d2r = M_PI / 180.0;
  const double ca = std::cos(cell[3] * d2r), cb = std::cos(cell[4] * d2r), cg = std::cos(cell[5] * d2r);
  // The squared distance is d G d, with d the fractional difference and G the metric tensor of the
  // cell. This needs no orthogonal axes, so it checks the writer without repeating its matrix.
  const double g[3][3] = {{cell[0] * cell[0], cell[0] * cell[1] * cg, cell[0] * cell[2] * cb},
                          {cell[0] * cell[1] * cg, cell[1] * cell[1], cell[1] * cell[2] * ca},
                          {cell[0] * cell[2] * cb, cell[1] * cell[2] * ca, cell[2] * cell[2]}};
  double s = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s += (p[i] - q[i]) * g[i][j] * (p[j] - q[j]);
  return std::sqrt(s);
}

const char* kOrthModel = R"(CELL 10 12 14 90 100 90 0.71073
SYMM 1 P
 X, Y, Z
SCALE 1 1.0
DUMMY 1
DUMY 0.1 0.2 0.3 DX1
KAPPA 1
 1.0 1.0
ATOMS 2
ATOM 1 C1 MOL 1 0.5 0.5 0.5 1.0 1 C
ZX C2 DX1 MON K1
UANI 0.01 0.02 0.03 0.0 0.001 0.0
4.0 0.0
ATOM 2 C2 MOL 1 0.6 0.4 0.7 1.0 1 C
ZX C1 DX1 MON K1
UISO 0.02
4.0 0.0
STOP
)";

TEST(OrthFile, MonoclinicCellIntoTheCubeOfTheLongestEdge) {
  ModelDir d;
  ASSERT_EQ(d.read_text(kOrthModel, "mol_01.par"), "");
  ZernaState& st = d.st();
  // The dummies are held twice, in DUMXYZ and in the record after the last atom. Both are copied
  // now to show that writing leaves the model in its own cell.
  const auto dummies = st.params.DUMXYZ;
  const std::array<float, 3> dummy_record = st.params.ATOME[2].XYZ;
  writeparorth(st, "WRIT ORTH");
  ASSERT_TRUE(d.exists("mol_02_orth.par"));
  const std::string l = d.listing();
  // The matrix takes old fractions to fractions of the cube of edge 14: 10/14 = 0.7143, 12/14 =
  // 0.8571, cos 100 = -0.1736 and sin 100 = 0.9848.
  EXPECT_NE(l.find("   0.7143   0.0000  -0.1736\n   0.0000   0.8571   0.0000\n   0.0000   0.0000   0.9848\n"),
            std::string::npos)
      << l;
  EXPECT_NE(l.find("from unit cell  10.000  12.000  14.000  0.00 -0.17  0.00"), std::string::npos);
  // The model, the dummies and the version names are as before.
  EXPECT_EQ(st.params.DUMXYZ, dummies);
  EXPECT_EQ(st.params.ATOME[2].XYZ, dummy_record);
  EXPECT_FLOAT_EQ(st.params.ATOME[0].XYZ[0], 0.5f);
  // The orthogonal file takes its name from the next version, mol_02, but does not use that
  // version up.
  EXPECT_EQ(st.filenames.PARNEXT, st.filenames.DIR + "mol_02.par");
  EXPECT_FALSE(d.exists("mol_02.par"));

  // The written file outlives fresh(). The state is taken again through d.st() from here on, not
  // through st.
  d.fresh();
  ASSERT_EQ(d.read_text(d.slurp("mol_02_orth.par"), "orth.par"), "");
  const Params& p = d.st().params;
  // x = 0.5 * 0.7143 - 0.5 * 0.1736 = 0.2703. The z edge leans back along x, so x depends on z as
  // well.
  EXPECT_NEAR(p.ATOME[0].XYZ[0], 0.270319f, 1e-6);
  EXPECT_NEAR(p.ATOME[0].XYZ[1], 0.428571f, 1e-6);
  EXPECT_NEAR(p.ATOME[0].XYZ[2], 0.492404f, 1e-6);
  EXPECT_FLOAT_EQ(d.st().cellmodule.CELLPAR[0], 14.0f);
  EXPECT_FLOAT_EQ(d.st().cellmodule.CELLPAR[4], 90.0f);
  for (float s : d.st().cellmodule.CELLSIG) EXPECT_EQ(s, 0.0f);
}

// Any cell shape keeps the distances, also with alpha alone away from 90.
TEST(OrthFile, DistancesAreKeptInEveryCellShape) {
  const std::array<double, 6> cells[] = {
      {10, 12, 14, 90, 100, 90}, {10, 12, 14, 75, 90, 90}, {10, 12, 14, 90, 90, 120},
      {9, 11, 13, 80, 95, 105},  {10, 10, 10, 90, 90, 90},
  };
  for (const auto& c : cells) {
    // The trace packs the three angles into one number: 90, 100, 90 shows as 90100090.
    SCOPED_TRACE(c[3] + c[4] * 1000 + c[5] * 1000000);
    char head[120];
    std::snprintf(head, sizeof head, "CELL %g %g %g %g %g %g 0.71073", c[0], c[1], c[2], c[3], c[4], c[5]);
    ModelDir d;
    ASSERT_EQ(d.read_text(replaced(kOrthModel, "CELL 10 12 14 90 100 90 0.71073", head), "m_01.par"), "");
    // A copy, since fresh() comes before the comparison.
    const auto a = d.st().params.ATOME;
    writeparorth(d.st(), "WRIT ORTH 20 25 30");
    d.fresh();
    ASSERT_EQ(d.read_text(d.slurp("m_02_orth.par"), "o.par"), "");
    const auto& b = d.st().params.ATOME;
    const std::array<double, 6> cube{20, 25, 30, 90, 90, 90};
    // Atom coordinates are written with six decimals, dummy ones with five.
    EXPECT_NEAR(distance(c, a[0].XYZ, a[1].XYZ), distance(cube, b[0].XYZ, b[1].XYZ), 3e-5);
    // Record 3 is the dummy. Half a unit in the fifth decimal times the edge of 30 is 1.5e-4, so
    // these tolerances are ten times those of the two atoms.
    EXPECT_NEAR(distance(c, a[0].XYZ, a[2].XYZ), distance(cube, b[0].XYZ, b[2].XYZ), 3e-4);
    EXPECT_NEAR(distance(c, a[1].XYZ, a[2].XYZ), distance(cube, b[1].XYZ, b[2].XYZ), 3e-4);
  }
}

TEST(OrthFile, EdgesMustBePositive) {
  // One edge that is not positive refuses the command, even when the first is good.
  for (const char* cmd : {"WRIT ORTH 20 -1 30", "WRIT ORTH 20 25 0"}) {
    ModelDir d;
    ASSERT_EQ(d.read_text(kOrthModel, "mol_01.par"), "");
    try {
      writeparorth(d.st(), cmd);
      FAIL() << cmd;
    } catch (const ZernaError& e) {
      EXPECT_NE(std::string(e.what()).find("WRIT ORTH : CELL EDGES MUST BE POSITIVE"), std::string::npos);
    }
    // The edges are checked before the file is opened, so a refused command leaves no file behind.
    EXPECT_FALSE(d.exists("mol_02_orth.par"));
  }
  // A first length of 0, or four words, give the cube of the longest edge.
  for (const char* cmd : {"WRIT ORTH 0", "WRIT ORTH 20 25"}) {
    ModelDir d;
    ASSERT_EQ(d.read_text(kOrthModel, "mol_01.par"), "");
    writeparorth(d.st(), cmd);
    // The leading newline ties the match to a CELL instruction at the start of a line.
    EXPECT_NE(d.slurp("mol_02_orth.par").find("\nCELL    14.0000  14.0000  14.0000  90.0000  90.0000  90.0000"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace zerna::testing
