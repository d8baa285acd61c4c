// Chemical formula, formula weight, density and F(000), and the listing
// that reports them.
#include <gtest/gtest.h>

#include "model/chem_types.h"
#include "model/model_services.h"
#include "model_fixture.h"

namespace zerna::testing {
namespace {

struct Group {
  const char* chem;
  int count;
  float occ = 1.0f;
  float mult = 1.0f;
};

// A model of the given atoms in a centrosymmetric P cell with two cards
// (four general positions) and a volume of 1000 A^3.
void make_formula_model(ZernaState& st, const std::vector<Group>& groups) {
  Params& p = st.params;
  p.NATOM = 0;
  for (const Group& g : groups) p.NATOM += g.count;
  p.NDUM = 0;
  allocparam(st);
  int i = 0;
  for (const Group& g : groups)
    for (int k = 0; k < g.count; ++k, ++i) {
      AtomRec& a = p.ATOME[static_cast<size_t>(i)];
      a.NAME = "X" + std::to_string(i + 1);
      a.NRES = 1;
      a.CHEM = g.chem;
      a.OCC = g.occ;
      a.MULT = g.mult;
    }
  SymmModule& s = st.symmmodule;
  s.NSYM = 2;
  s.NLAT = 1;
  s.NCENT = 2;
  s.LATMULT = 2.0f;
  st.cellmodule.VOLUME = 1000.0f;
  setchemlist(st);
}

TEST(Formula, HandComputedExample) {
  ModelDir d;
  ZernaState& st = d.st();
  make_formula_model(st, {{"C", 12}, {"H", 14}, {"N", 2}, {"O", 5}});
  formula(st);
  const ChemFormula& c = st.chem;
  EXPECT_EQ(c.FORMULA_ASYM, "C12 H14 N2 O5");
  EXPECT_EQ(c.FORMULA_CELL, "C48 H56 N8 O20");
  EXPECT_EQ(c.FORMULA_BYZ, "  48-C   56-H    8-N   20-O");
  EXPECT_FLOAT_EQ(c.F000, 560.0f);  // 4 x (12x6 + 14 + 2x7 + 5x8)
  EXPECT_EQ(c.ZSUM, 12 * 6 + 14 + 2 * 7 + 5 * 8);
  // Standard atomic weights: C 12.011, H 1.008, N 14.007, O 15.999 (the
  // editions of the table differ in the fifth digit).
  const double mw = 12 * 12.011 + 14 * 1.008 + 2 * 14.007 + 5 * 15.999;
  EXPECT_NEAR(c.FORMULA_WEIGHT, mw, 1e-4 * mw);
  // 4 formula units in 1000 A^3; 1 g/mol per A^3 is 1/0.602214 g/cm^3.
  EXPECT_NEAR(c.DENSITY, mw * 4 / 1000.0 / 0.602214, 1e-4 * c.DENSITY);
}

TEST(Formula, OrderOfTheElements) {
  struct Case {
    std::vector<Group> groups;
    const char* asym;
    const char* cell;
  };
  const Case cases[] = {
      // Positions 1 and 2 keep their order; the rest is sorted.
      {{{"O", 2}, {"H", 4}, {"N", 1}}, "H4 O2 N", "H16 O8 N4"},
      {{{"S", 1}, {"O", 4}, {"Na", 2}, {"Cl", 1}}, "S O4 Cl Na2", "S4 O16 Cl4 Na8"},
      {{{"C", 1}, {"O", 1, 1.0f, 2.0f}}, "C O0.5", "C4 O2"},
      // Two chemical types of one element count the element once.
      {{{"C1", 12}, {"C2", 5}, {"H", 3}}, "C17 H3", "C68 H12"},
      {{{"C2", 2}, {"C3", 2}, {"O2-", 1}, {"O", 1}}, "C4 O2", "C16 O8"},
      {{{"C", 2}, {"Lp", 3}}, "C2", "C8"},
  };
  for (const Case& c : cases) {
    ModelDir d;
    make_formula_model(d.st(), c.groups);
    formula(d.st());
    EXPECT_EQ(d.st().chem.FORMULA_ASYM, c.asym);
    EXPECT_EQ(d.st().chem.FORMULA_CELL, c.cell);
  }
}

TEST(Formula, LonePairsCarryNoMassAndNoElectrons) {
  ModelDir d;
  make_formula_model(d.st(), {{"C", 1}, {"Lp", 2}});
  formula(d.st());
  EXPECT_FLOAT_EQ(d.st().chem.F000, 24.0f);
  EXPECT_EQ(d.st().chem.FORMUAT[1].SYMBOL, "Q ");
  EXPECT_NEAR(d.st().chem.FORMULA_WEIGHT, 12.011, 0.01);
}

TEST(Formula, NonIntegerCellContentIsReportedOnce) {
  ModelDir d;
  make_formula_model(d.st(), {{"C", 2}, {"O", 1, 0.3f}});
  formula(d.st());
  formula(d.st());
  const std::string l = d.listing();
  const size_t first = l.find("NON INTEGER NUMBER IN CHEMICAL FORMULA:");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(l.find("NON INTEGER NUMBER IN CHEMICAL FORMULA:", first + 1), std::string::npos);
}

TEST(Formula, UnknownChemicalTypeIsFatal) {
  ModelDir d;
  make_formula_model(d.st(), {{"C", 1}, {"Xx", 1}});
  try {
    formula(d.st());
    FAIL();
  } catch (const ZernaError& e) {
    EXPECT_NE(std::string(e.what()).find("unknown chemical atom type : Xx"), std::string::npos);
  }
}

TEST(ParameterListing, SummaryAfterReading) {
  ModelDir d;
  ASSERT_EQ(d.read_text(kBaseModel), "");
  const std::string l = d.listing();
  EXPECT_NE(l.find(" Space Group  P 21/c  # 14"), std::string::npos);
  EXPECT_NE(l.find("The structure is     centrosymmetric "), std::string::npos);
  EXPECT_NE(l.find("Number Asymmetric Units / Unit_Cell = Z =   4"), std::string::npos);
  EXPECT_NE(l.find(" Number of atoms with anisotropic thermal motion :        1"), std::string::npos);
  EXPECT_NE(l.find(" Total Number of Parameters (refined or not)     :      227"), std::string::npos);
  EXPECT_EQ(d.st().params.IFZ[2], d.st().params.ATOME[2].CHEMNO);
}

// The electron count of the listing counts an atom on a special position
// (or partly occupied) by its share of the asymmetric unit: a hand-made
// pyrite FeS2 in P a -3 (Fe on -3, multiplicity 6; S on 3, multiplicity 3)
// has 232 electrons in the cell, 4 x (26 + 2 x 16), not 24 x 42; the same
// model with a half-occupied sulphur 168.
TEST(ParameterListing, ElectronCountOfAtomsOnSpecialPositions) {
  const std::string pyrite = R"(CELL 5.417 5.417 5.417 90.0 90.0 90.0 0.71073
SYMM 12 P CENTRO
 X , Y, Z
 1/2-X , -Y, 1/2+Z
 1/2+X , 1/2-Y, -Z
 -X , 1/2+Y, 1/2-Z
 Z , X, Y
 1/2+Z , 1/2-X, -Y
 -Z , 1/2+X, 1/2-Y
 1/2-Z , -X, 1/2+Y
 Y , Z, X
 -Y , 1/2+Z, 1/2-X
 1/2-Y , -Z, 1/2+X
 1/2+Y , 1/2-Z, -X
SCALE 1 1.0
FMULT 1.0
UOVER 0.0 ISO
KAPPA 2
 1.0 1.0
 1.0 1.0
ATOMS 2
ATOM 1 Fe1 MOL 1 0.0 0.0 0.0 1.0000 6 Fe
ZX S1 S1_SYM55402 MON K1
UISO 0.003
8.0 0.0
ATOM 2 S1 MOL 1 0.3848 0.3848 0.3848 OCC 3 S
ZX S1_SYM66651 Fe1_SYM55502 MON K2
UISO 0.004
6.0 0.0
)";
  const struct {
    const char* occ;
    const char* line;
  } cases[] = {{"1.0000", "Number of Electrons (Core&Valence)   Asym.Unit=    10   Cell=   232"},
               {"0.5000", "Number of Electrons (Core&Valence)   Asym.Unit=     7   Cell=   168"}};
  for (const auto& c : cases) {
    ModelDir d;
    ASSERT_EQ(d.read_text(replaced(pyrite, "OCC", c.occ)), "") << c.occ;
    const std::string l = d.listing();
    EXPECT_NE(l.find("Unit  Cell  content     = Fe4 S"), std::string::npos) << c.occ;
    EXPECT_NE(l.find(c.line), std::string::npos) << c.occ << "\n" << l.substr(l.find("Unit  Cell"), 200);
  }
}

TEST(ParameterListing, ElectronTotalsOnly) {
  ModelDir d;
  ASSERT_EQ(d.read_text(kBaseModel), "");
  const size_t before = d.listing().size();
  readparprt(d.st(), "NVAL");
  const std::string added = d.listing().substr(before);
  EXPECT_NE(added.find(" Total number of Valence Electrons in Molecule  "), std::string::npos);
  EXPECT_EQ(added.find("Cell parameters"), std::string::npos);
  EXPECT_EQ(added.find("====="), std::string::npos);
}

TEST(ParameterListing, SymmetryHints) {
  // A primitive file listing a C-centring card; a version-1 file holding
  // the inversion card.
  const std::string cards = "SYMM 4 P\n X, Y, Z\n X+1/2, Y+1/2, Z\n -X, -Y, -Z\n 1/2-X, 1/2-Y, -Z\n";
  const std::string model = replaced(kBaseModel, "SYMM 2 P CENTRO\n X, Y, Z\n -X, 1/2+Y, 1/2-Z\n", cards);
  ModelDir d;
  ASSERT_EQ(d.read_text(replaced(model, "EQUIV 55502 55502 55501 56501\n", ""), "mol_01.par"), "");
  const std::string l = d.listing();
  EXPECT_NE(l.find("by replacing lattice mode  \"P\"  by  \"C\""), std::string::npos);
  EXPECT_NE(l.find("Notice:  SYMM  nsym/2   CENTRO "), std::string::npos);
  EXPECT_NE(l.find("The structure is     centrosymmetric "), std::string::npos);
  EXPECT_EQ(d.st().symmmodule.ISCENTRO, 1);
}

TEST(ParameterListing, SolventModelsOfLargeModels) {
  std::string atoms = "ATOMS 200\n";
  for (int i = 1; i <= 200; ++i)
    atoms += "ATOM " + std::to_string(i) + " C" + std::to_string(i) + " MOL 1 0.1 0.2 0.3 1.0 1 C\nZX C1 C2 MON K1\nUISO 0.02\n4.0 0.0\n";
  const std::string model = "CELL 50 50 50 90 90 90 1.0\nSYMM 1 P\n X, Y, Z\nSCALE 1 1.0\nSOLVT 0.2 30\n"
                            "DUMMY 0\nKAPPA 1\n 1.0 1.0\n" + atoms + "STOP\n";
  ModelDir d;
  ASSERT_EQ(d.read_text(model), "");
  EXPECT_NE(d.listing().find(" Bulk Solvent Modeling : Exponential Scaling Model  "), std::string::npos);
  EXPECT_EQ(d.listing().find("normally not applied for small molecules"), std::string::npos);
  // With a solvent file declared as well, the envelope method is applied alone.
  d.st().checkpars.SBULK = 1;
  readparprt(d.st(), "NONE");
  const std::string l = d.listing();
  EXPECT_NE(l.find(" Bulk Solvent Modeling : Bulk Solvent Envelope method Fc(mol)+Fc(bulk) "), std::string::npos);
  EXPECT_NE(l.find("Both methods present in parameter file :"), std::string::npos);
  EXPECT_EQ(d.st().checkpars.SOLVT, 0);
  EXPECT_EQ(d.st().checkpars.SBULK, 1);
}

TEST(ParameterListing, SolventModelOfASmallModel) {
  ModelDir d;
  ASSERT_EQ(d.read_text(replaced(kBaseModel, "SOLVT 0.5 40.0\n", "")), "");
  EXPECT_EQ(d.listing().find("normally not applied for small molecules"), std::string::npos);
  d.fresh();
  ASSERT_EQ(d.read_text(kBaseModel), "");
  EXPECT_NE(d.listing().find("normally not applied for small molecules"), std::string::npos);
  // A line of zeros, as a MOLLY import writes it, applies nothing.
  d.fresh();
  ASSERT_EQ(d.read_text(replaced(kBaseModel, "SOLVT 0.5 40.0\n", "SOLVT 0. 0.\n")), "");
  EXPECT_EQ(d.listing().find("normally not applied for small molecules"), std::string::npos);
}

}  // namespace
}  // namespace zerna::testing
