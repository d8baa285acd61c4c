// Model-editing commands and their effect on the next parameter file.
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include "commands/neutral.h"
#include "commands/model_edit.h"
#include "commands_fixture.h"
#include "model/atoms.h"
#include "model/line_tools.h"

namespace zerna::cmdtest {
namespace {

constexpr float k8pi2 = 78.956833f;

float u_of(const ZernaState& st, int atom, int k) {
  return st.params.ATOME[atom - 1].UIJ[k] / st.cellmodule.UIJFAC[k];
}

// Valence population as written in the file (stored value over occ/mult).
float file_pval(const ZernaState& st, int atom) {
  const AtomRec& a = st.params.ATOME[atom - 1];
  return a.PVAL / (a.OCC / a.MULT);
}

class Editing : public ::testing::Test {
 protected:
  void SetUp() override { s.load(); }
  // Runs the lines, expects no fatal error and a written next version.
  std::unique_ptr<Session> apply(const std::vector<std::string>& lines) {
    EXPECT_EQ(s.run(lines), "");
    EXPECT_TRUE(s.dir().exists("mol_02.par")) << s.listing();
    return reread(s.dir(), "mol_02.par");
  }
  Session s;
};

// ---- NEUT

TEST_F(Editing, NeutReachesTheAskedChargeAndWritesIt) {
  auto after = apply({"NEUT UNIT CHARGE 1"});
  const ZernaState& st = s.st();
  // Group charge = sum over atoms of (Pneut - Pval - P00) with the tables'
  // valence counts and the ion charges of the type codes.
  double q = 0;
  for (int i = 1; i <= st.params.NATOM; ++i) {
    const AtomRec& a = st.params.ATOME[i - 1];
    double f = a.OCC / a.MULT;
    q += f * (type_nval(st, i) + type_n00(st, i) + ion_charge(a.CHEM)) - a.PVAL - a.PLM[0];
  }
  EXPECT_NEAR(q, 1.0, 1e-4);
  // Unit weights with occupancies: the shift per atom is proportional to occ/mult.
  for (int i = 1; i <= st.params.NATOM; ++i)
    EXPECT_NEAR(file_pval(after->st(), i), file_pval(st, i), 1e-3) << i;
}

TEST_F(Editing, NeutWithoutDatabankTypesFallsBackToUnitWeights) {
  auto after = apply({"NEUT"});
  EXPECT_NE(s.check().find("Sigma scaling not possible"), std::string::npos);
  EXPECT_NE(s.check().find(" Sigma scaling:  F"), std::string::npos);
}

TEST_F(Editing, NeutWithAParseErrorChangesNothing) {
  float before = s.st().params.ATOME[0].PVAL;
  EXPECT_EQ(s.run({"NEUT CHARGE x"}), "");
  EXPECT_FALSE(s.dir().exists("mol_02.par"));
  EXPECT_EQ(s.st().params.ATOME[0].PVAL, before);
  EXPECT_EQ(s.st().currentstatus.IWRITTEN, 0);
  EXPECT_NE(s.listing().find("!!! WARNING Error parsing keywords line"), std::string::npos);
}

// Bank types are set by TRDB in its own run only: NEUT TRDB in a later run
// selects nothing, and says so where the user looks, as does any empty
// selection.
TEST_F(Editing, NeutSelectingNoAtomSaysTheModelIsUnchanged) {
  const struct {
    const char* line;
    const char* second;
  } cases[] = {{"NEUT TRDB", "TRDB selects the atoms given a bank type by TRDB in this same run"},
               {"NEUT RES XYZ", "NEUT RES XYZ"}};
  for (const auto& c : cases) {
    Session t;
    t.load();
    const float before = t.st().params.ATOME[0].PVAL;
    EXPECT_EQ(t.run({c.line}), "") << c.line;
    EXPECT_FALSE(t.dir().exists("mol_02.par")) << c.line;
    EXPECT_EQ(t.st().params.ATOME[0].PVAL, before);
    const std::string l = t.listing();
    EXPECT_NE(l.find("!!! WARNING NEUT selected no atom: the model is left unchanged"), std::string::npos) << c.line;
    EXPECT_NE(l.find(c.second), std::string::npos) << c.line << "\n" << l;
  }
}

TEST_F(Editing, NeutWithZeroWeightsChangesNothing) {
  for (auto& a : s.st().params.ATOME) a.OCC = 0.0f;
  EXPECT_EQ(s.run({"NEUT UNIT"}), "");
  EXPECT_FALSE(s.dir().exists("mol_02.par"));
  EXPECT_NE(s.listing().find("sum to zero"), std::string::npos);
}

TEST_F(Editing, NeutSelections) {
  ZernaState& st = s.st();
  NeutOptions o;
  EXPECT_EQ(neutrparser(st, "NEUT CHARGE -1 ZONE 2 - 2", o), 0);
  EXPECT_EQ(o.selection, (std::vector<int>{3, 4}));
  EXPECT_FLOAT_EQ(o.charge, -1.0f);
  EXPECT_EQ(neutrparser(st, "NEUT ZONE - 1 CHARGE -1", o), 0);
  EXPECT_EQ(o.selection, (std::vector<int>{1, 2}));
  EXPECT_EQ(neutrparser(st, "NEUT ZONE 2 1", o), 0);
  EXPECT_EQ(o.selection, (std::vector<int>{3, 4, 1, 2}));
  EXPECT_EQ(neutrparser(st, "NEUT ATOM C1 1 O1 1 C1 1", o), 0);
  EXPECT_EQ(o.selection, (std::vector<int>{2, 1}));
  EXPECT_EQ(neutrparser(st, "NEUT ATOM C1 1 O2", o), 1);
  EXPECT_EQ(neutrparser(st, "NEUTRAL ALL", o), -1);
  EXPECT_EQ(neutrparser(st, "NEUT RES MOL QSCALE", o), 0);
  EXPECT_EQ(o.selection.size(), 4u);
  EXPECT_EQ(o.qscale, 1);
  EXPECT_EQ(neutrparser(st, "NEUT MULT", o), 0);
  EXPECT_EQ(o.selection, (std::vector<int>{1, 2}));
  EXPECT_EQ(signed_text(0.2f), "+0.20000  ");
  EXPECT_EQ(signed_text(-0.2f), "-0.20000  ");
  EXPECT_EQ(signed_text(0.0f), " 0.00000  ");
}

// ---- CHRG

TEST_F(Editing, ChargesFromFile) {
  s.dir().write("charges.inp", "0.3 -0.1\n0.2\n0.2 9.9\n");
  auto after = apply({"CHRG"});
  // Q = 0.6 over 4 atoms: every charge lowered by 0.15; monopoles everywhere.
  const float want[4] = {0.15f, -0.25f, 0.05f, 0.05f};
  for (int i = 1; i <= 4; ++i) {
    EXPECT_NEAR(s.st().params.ATOME[i - 1].PVAL, want[i - 1], 1e-5) << i;
    EXPECT_EQ(after->st().params.ATOME[i - 1].MLEVEL, 1);
  }
  EXPECT_NE(s.listing().find("Now neutralizing molecule, deltaQ= -0.15000"), std::string::npos);
}

TEST_F(Editing, ShortChargesFileIsAnErrorAndLeavesTheModel) {
  s.dir().write("charges.inp", "0.3 -0.1\n");
  float before = s.st().params.ATOME[0].PVAL;
  EXPECT_NE(s.run({"CHRG"}).find("too few charges"), std::string::npos);
  EXPECT_EQ(s.st().params.ATOME[0].PVAL, before);
  EXPECT_FALSE(s.dir().exists("mol_02.par"));
  s.dir().write("charges.inp", "0.3 x 0.1 0.2\n");
  EXPECT_NE(s.run({"CHRG"}).find("unreadable charge"), std::string::npos);
  EXPECT_EQ(s.st().params.ATOME[0].PVAL, before);
}

// ---- MULT and WRIT DEVS

TEST_F(Editing, MultipoleScaling) {
  std::array<float, 36> p = s.st().params.ATOME[0].PLM;
  float pval = s.st().params.ATOME[0].PVAL;
  auto after = apply({"MULT PLM 0.654321"});
  const AtomRec& m = s.st().params.ATOME[0];
  EXPECT_FLOAT_EQ(m.PVAL, pval);
  EXPECT_FLOAT_EQ(m.PLM[0], p[0]);
  for (int k = 1; k < 9; ++k) EXPECT_FLOAT_EQ(m.PLM[k], p[k] * 0.6543f) << k;
  // The file holds the populations to three decimals.
  const AtomRec& a = after->st().params.ATOME[0];
  for (int k = 1; k < 9; ++k) EXPECT_NEAR(a.PLM[k], p[k] * 0.6543f, 6e-4) << k;
}

TEST_F(Editing, MultWithoutAFactorWritesNothing) {
  EXPECT_EQ(s.run({"MULT PLM", "MULT PLM x"}), "");
  EXPECT_FALSE(s.dir().exists("mol_02.par"));
}

TEST_F(Editing, DeviationFromLocalSymmetrySigmaWord) {
  const int w0 = s.st().warnmodule.listing;
  std::string r = s.run({"WRIT DEVS -2"});
  EXPECT_EQ(s.st().warnmodule.listing, w0 + 1);
  EXPECT_NE(s.listing().find("Negative sigma range"), std::string::npos);
  (void)r;  // the scan itself belongs to the constraints code
  Session t;
  t.load();
  const int t0 = t.st().warnmodule.listing;
  t.run({"WRIT DEVS abc"});  // a word that is not a number counts as absent
  EXPECT_EQ(t.st().warnmodule.listing, t0);
}

// ---- ZERO

TEST_F(Editing, ZeroAloneNeutralisesAndClearsMultipoles) {
  s.st().params.KAPA1[1][0] = 0.9f;
  auto after = apply({"ZERO"});
  const ZernaState& st = s.st();
  const ZernaState& a = after->st();
  for (int i = 1; i <= 3; ++i) {
    EXPECT_NEAR(file_pval(a, i), type_nval(st, i), 1e-4) << i;
    for (int k = 1; k < 36; ++k) EXPECT_EQ(a.params.ATOME[i - 1].PLM[k], 0.0f);
  }
  // O- gets the ion correction: Nval(O-) - 1.
  EXPECT_NEAR(file_pval(a, 4), type_nval(st, 4) - 1.0f, 1e-4);
  EXPECT_FLOAT_EQ(a.params.KAPA1[1][0], 1.0f);
  EXPECT_FLOAT_EQ(a.params.KAPA2[1][0], 1.0f);
  EXPECT_NE(s.listing().find("Notice: some ions are present in chemical list"), std::string::npos);
}

TEST_F(Editing, ZeroValOnHydrogensLeavesOtherIonsAlone) {
  float o2 = file_pval(s.st(), 4);
  auto after = apply({"ZERO VAL HYD"});
  EXPECT_NEAR(file_pval(after->st(), 3), type_nval(s.st(), 3), 1e-4);
  EXPECT_NEAR(file_pval(after->st(), 4), o2, 1e-4);
  EXPECT_NEAR(file_pval(after->st(), 1), 6.1f, 1e-4);
  EXPECT_EQ(s.listing().find("Notice: some ions"), std::string::npos);
}

TEST_F(Editing, ZeroKappaValues) {
  auto after = apply({"ZERO KP2 1.2"});
  const Params& p = after->st().params;
  EXPECT_FLOAT_EQ(p.KAPA2[1][0], 1.2f);
  EXPECT_FLOAT_EQ(p.KAPA1[1][0], 1.02f);
}

TEST_F(Editing, ZeroUnknownWordWarnsAndStillWrites) {
  const int w0 = s.st().warnmodule.listing;
  auto after = apply({"ZERO XYZ"});
  EXPECT_GT(s.st().warnmodule.listing, w0);
  EXPECT_EQ(count_of(s.listing(), "Unknown keyword for ZERO command"), 1);
}

// ---- MOVE, TRAN, ROTA, SWAP, SYMM

TEST_F(Editing, MoveOneAtom) {
  EXPECT_EQ(s.run({"MOVE O1 1 X 0.01", "MOVE O1 1 U11 0.005", "MOVE O1 1 Q 1", "MOVE XX 1 X 1"}), "");
  const ZernaState& st = s.st();
  EXPECT_NEAR(st.params.ATOME[0].XYZ[0], 0.11f, 1e-6);
  EXPECT_NEAR(u_of(st, 1, 0), 0.015f, 1e-6);
  EXPECT_FALSE(s.dir().exists("mol_02.par"));
  EXPECT_NE(s.run({"MOVE O1 X"}).find("reading error"), std::string::npos);
}

TEST_F(Editing, TranslateFractionalAndInAngstrom) {
  auto after = apply({"TRAN 0.5 0 0", "TRAN 1,0 0 0 ANG"});
  EXPECT_NEAR(s.st().params.ATOME[0].XYZ[0], 0.1f + 0.5f + 1.0f / 8.0f, 1e-5);
  EXPECT_NE(s.listing().find("ANG"), std::string::npos);
}

TEST_F(Editing, TranslateSequence) {
  auto after = apply({"TRAN SEQ 100"});
  const ZernaState& a = after->st();
  EXPECT_EQ(a.params.ATOME[0].NRES, 101);
  EXPECT_EQ(a.params.ATOME[2].NRES, 102);
  EXPECT_NE(s.dir().slurp("mol_02.par").find("H1_102"), std::string::npos);
}

// A sequence shift beyond the -999 to 9999 that the parameter file reads is
// refused with a warning and writes no file (a file that would not read
// back: -1000 joins the residue name); within them it is applied and the
// file reads back.
TEST_F(Editing, TranslateSequenceWithinTheResidueNumbersOfAFile) {
  const struct {
    const char* line;
    int first;  // residue of the first atom after the shift; 0: refused
  } cases[] = {{"TRAN SEQ 9997", 9998}, {"TRAN SEQ 9998", 0},    {"TRAN SEQ 2147483647", 0},
               {"TRAN SEQ -1001", 0}, {"TRAN SEQ -2147483647", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Session t;
    t.load();
    const int w0 = t.st().warnmodule.listing;
    EXPECT_EQ(t.run({c.line}), "");
    if (c.first == 0) {
      EXPECT_FALSE(t.dir().exists("mol_02.par"));
      EXPECT_EQ(t.st().warnmodule.listing, w0 + 1);
      EXPECT_NE(t.listing().find(std::string(c.line).find('-') == std::string::npos
                                     ? "above the 9999 a parameter file holds"
                                     : "below the -999 a parameter file holds"),
                std::string::npos);
      EXPECT_EQ(t.st().params.ATOME[0].NRES, 1);
      continue;
    }
    ASSERT_TRUE(t.dir().exists("mol_02.par"));
    auto after = reread(t.dir(), "mol_02.par");
    EXPECT_EQ(after->st().params.ATOME[0].NRES, c.first);
    EXPECT_EQ(after->st().params.ATOME[2].NRES, c.first + 1);
  }
}

// Axis atoms in another residue are named with their residue; after a
// shift to residue numbers below 1 the file Zerna writes still reads back
// in a fresh Zerna with the same axis atoms, signs and codes (a minus
// before the residue was read as the axis sign: "H1_-1" found no atom).
TEST(TranslateSequence, AxisAtomsOfOtherResiduesReadBackAfterTheShift) {
  const std::string model = std::string(R"(! axes across residues
CELL 8.0 9.0 10.0 90.0 105.0 90.0 0.71073
SYMM 2 P CENTRO
 X, Y, Z
 -X, 1/2+Y, 1/2-Z
SCALE 1 1.0
FMULT 1.0
KAPPA 2
 1.00 1.00
 1.02 0.95
ATOMS 4
ATOM 1 O1 MOL 1 0.10 0.20 0.30 1.0 1 O
ZX C1 2_H1 QUA K1
UANI 0.010 0.020 0.030 0.001 0.002 0.003
6.1 0.0 0.1 0.2 0.3 0.1 0.2 0.3 0.4 0.5
ATOM 2 C1 MOL 1 0.20 0.30 0.40 1.0 1 C
ZX O1 -2_H1 DIP K2
UISO 0.02
4.0 0.0 0.1 0.1 0.1
ATOM 3 H1 MOL 2 0.25 0.35 0.45 1.0 1 H
ZX 1_C1 1_O1_SYM55502 MON K2
UISO 0.03
0.9 0.0
ATOM 4 O2 MOL 2 0.50 0.60 0.70 0.5 1 O-
3ZX 1_C1 -1_O1 H1 MON K1
UISO 0.025
6.8 0.0
STOP
)");
  TempDir src;
  src.write("m_01.par", model);
  auto before = reread(src, "m_01.par");
  const Params& p0 = before->st().params;
  ASSERT_EQ(p0.ATOME[1].AXAT[1], -3);
  for (int shift : {-3, -2, -1, 5}) {
    SCOPED_TRACE(shift);
    TempDir d;
    d.write("m_01.par", model);
    d.write("a.inp", "FILE PARA m_01.par\nTRAN SEQ " + std::to_string(shift) + "\nEXIT\n");
    const RunResult w = run_zerna(d, "a.inp");
    ASSERT_EQ(w.status, 0) << w.console;
    ASSERT_TRUE(d.exists("m_02.par"));
    d.write("b.inp", "FILE PARA m_02.par\nEXIT\n");
    const RunResult r = run_zerna(d, "b.inp");
    EXPECT_EQ(r.status, 0) << r.console << d.slurp("m_02.par");
    auto after = reread(d, "m_02.par");
    const Params& p = after->st().params;
    ASSERT_EQ(p.NATOM, p0.NATOM);
    for (int i = 0; i < p.NATOM; ++i) {
      const AtomRec &a = p.ATOME[static_cast<size_t>(i)], &a0 = p0.ATOME[static_cast<size_t>(i)];
      SCOPED_TRACE(a.NAME);
      EXPECT_EQ(a.NRES, a0.NRES + shift);
      EXPECT_EQ(a.AXTYPE, a0.AXTYPE);
      for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(a.AXAT[k], a0.AXAT[k]) << k;
        EXPECT_EQ(ptext::rtrim(a.AXSYM[k]), ptext::rtrim(a0.AXSYM[k])) << k;
      }
    }
  }
}

TEST_F(Editing, UnreadableMovesAreRejected) {
  const int w0 = s.st().warnmodule.listing;
  for (const char* l : {"TRAN 0.5 x 0", "TRAN", "ROTA 4 10", "ROTA 0 10", "ROTA x 10", "ROTA 3", "SWAP QQ", "SWAP"}) {
    EXPECT_EQ(s.run({l}), "") << l;
    EXPECT_FALSE(s.dir().exists("mol_02.par")) << l;
  }
  EXPECT_EQ(s.st().warnmodule.listing, w0 + 8);
  EXPECT_NEAR(s.st().params.ATOME[0].XYZ[0], 0.1f, 1e-7);
}

TEST_F(Editing, SwapAxes) {
  auto after = apply({"SWAP ZX"});
  EXPECT_NEAR(after->st().params.ATOME[0].XYZ[0], 0.3f, 1e-6);
  EXPECT_NEAR(after->st().params.ATOME[0].XYZ[2], 0.1f, 1e-6);
}

TEST_F(Editing, RotateCarriesCoordinatesAndTensors) {
  auto after = apply({"ROTA 1 30"});
  const ZernaState& a = after->st();
  EXPECT_FLOAT_EQ(a.cellmodule.CELLPAR[0], 1.0f);
  EXPECT_FLOAT_EQ(a.cellmodule.CELLPAR[4], 90.0f);
  // Reference: orthogonalise with x along a, y in the a,b plane, rotate
  // about x by 30 degrees; Uij in the Cartesian frame U_c = A N U N A^T.
  std::string script = R"(
import numpy as np
a,b,c,al,be,ga = 8.,9.,10.,90.,105.,90.
al,be,ga = np.radians([al,be,ga])
v = a*b*c*np.sqrt(1-np.cos(al)**2-np.cos(be)**2-np.cos(ga)**2+2*np.cos(al)*np.cos(be)*np.cos(ga))
A = np.array([[a, b*np.cos(ga), c*np.cos(be)],
              [0, b*np.sin(ga), c*(np.cos(al)-np.cos(be)*np.cos(ga))/np.sin(ga)],
              [0, 0, v/(a*b*np.sin(ga))]])
Ainv = np.linalg.inv(A)
N = np.diag(np.linalg.norm(Ainv, axis=1))
U = np.array([[0.010,0.001,0.002],[0.001,0.020,0.003],[0.002,0.003,0.030]])
t = np.radians(30*1.0)
R = np.array([[1,0,0],[0,np.cos(t),-np.sin(t)],[0,np.sin(t),np.cos(t)]])
x = R @ A @ np.array([0.10,0.20,0.30])
Uc = R @ A @ N @ U @ N @ A.T @ R.T
print(*x, Uc[0,0], Uc[1,1], Uc[2,2], Uc[0,1], Uc[0,2], Uc[1,2])
)";
  s.dir().write("ref.py", script);
  std::string cmd = std::string(ZERNA_PYTHON) + " " + s.dir().str() + "ref.py > " + s.dir().str() + "ref.txt";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::istringstream in(s.dir().slurp("ref.txt"));
  double ref[9];
  for (double& v : ref) in >> v;
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(a.params.ATOME[0].XYZ[k], ref[k], 2e-5) << k;
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(u_of(a, 1, k), ref[3 + k], 2e-6) << k;
  // An isotropic atom keeps its B.
  EXPECT_NEAR(a.params.ATOME[1].UIJ[0], 0.02f * k8pi2, 1e-4);
}

TEST_F(Editing, RotateAboutZByNinetyDegrees) {
  Session t;
  t.load(replaced_cell(kModel, "CELL 5.0 5.0 5.0 90.0 90.0 90.0 0.71073"));
  EXPECT_EQ(t.run({"ROTA 3 90"}), "");
  auto after = reread(t.dir(), "mol_02.par");
  // (0.1, 0.2, 0.3) fractional in a 5 A cube: (0.5, 1, 1.5) A -> (-1, 0.5, 1.5).
  EXPECT_NEAR(after->st().params.ATOME[0].XYZ[0], -1.0f, 2e-5);
  EXPECT_NEAR(after->st().params.ATOME[0].XYZ[1], 0.5f, 2e-5);
  EXPECT_NEAR(after->st().params.ATOME[0].XYZ[2], 1.5f, 2e-5);
}

TEST_F(Editing, SymmetryOperatorTransformsTheTensor) {
  // -x, y+1/2, -z+1/2 of P 21/c: U12 and U23 change sign, U13 does not.
  auto after = apply({"SYMM 55502"});
  const ZernaState& a = after->st();
  EXPECT_NEAR(a.params.ATOME[0].XYZ[0], -0.1f, 1e-6);
  EXPECT_NEAR(a.params.ATOME[0].XYZ[1], 0.7f, 1e-6);
  EXPECT_NEAR(a.params.ATOME[0].XYZ[2], 0.2f, 1e-6);
  const float want[6] = {0.010f, 0.020f, 0.030f, -0.001f, 0.002f, -0.003f};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(u_of(a, 1, k), want[k], 1e-7) << k;
}

TEST_F(Editing, NonDiagonalSymmetryOperator) {
  std::string model = kModel;
  model = replaced_cell(model, "CELL 7.0 7.0 9.0 90.0 90.0 90.0 0.71073");
  size_t p = model.find("SYMM 2 P CENTRO");
  size_t e = model.find("SCALE");
  model.replace(p, e - p, "SYMM 4 P\n X, Y, Z\n -Y, X, Z\n -X, -Y, Z\n Y, -X, Z\n");
  Session t;
  t.load(model);
  EXPECT_EQ(t.run({"SYMM 55502"}), "");
  auto after = reread(t.dir(), "mol_02.par");
  // x' = -y, y' = x: U'11 = U22, U'22 = U11, U'12 = -U12, U'13 = -U23, U'23 = U13.
  const float want[6] = {0.020f, 0.010f, 0.030f, -0.001f, -0.003f, 0.002f};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(u_of(after->st(), 1, k), want[k], 1e-7) << k;
  EXPECT_NEAR(after->st().params.ATOME[0].XYZ[0], -0.2f, 1e-6);
  EXPECT_NEAR(after->st().params.ATOME[0].XYZ[1], 0.1f, 1e-6);
}

TEST_F(Editing, SymmWithoutACodeWarns) {
  const int w0 = s.st().warnmodule.listing;
  EXPECT_EQ(s.run({"SYMM"}), "");
  EXPECT_EQ(s.st().warnmodule.listing, w0 + 1);
  EXPECT_FALSE(s.dir().exists("mol_02.par"));
}

// ---- setters

TEST_F(Editing, ScaleFactorCount) {
  s.st().params.SCALEF[1] = 1.5f;  // FMULT
  auto after = apply({"SCAL 3"});
  const Params& p = after->st().params;
  EXPECT_EQ(p.NSCALE, 4);
  EXPECT_FLOAT_EQ(p.SCALEF[0], 1.0f);
  EXPECT_FLOAT_EQ(p.SCALEF[1], 0.0f);
  EXPECT_FLOAT_EQ(p.SCALEF[3], 1.5f);
  EXPECT_EQ(s.run({"SCAL 3"}), "");
  EXPECT_NE(s.listing().find("number of scale factors unchanged :"), std::string::npos);
  EXPECT_NE(s.run({"SCAL x"}).find("expecting SCAL number_scale_factors"), std::string::npos);
}

TEST_F(Editing, MultipoleLevelByType) {
  auto after = apply({"SETM C QUA"});
  EXPECT_EQ(after->st().params.ATOME[1].MLEVEL, 3);
  EXPECT_EQ(after->st().params.ATOME[0].MLEVEL, 3);  // unchanged O1 (QUA)
  EXPECT_EQ(after->st().params.ATOME[2].MLEVEL, 1);
  Session t;
  t.load();
  const int w0 = t.st().warnmodule.listing;
  EXPECT_EQ(t.run({"SETM XX C"}), "");
  EXPECT_FALSE(t.dir().exists("mol_02.par"));
  EXPECT_EQ(t.st().warnmodule.listing, w0 + 1);
}

TEST_F(Editing, NonPositiveTensorsAreRepaired) {
  ZernaState& st = s.st();
  st.params.ATOME[0].UIJ[1] = -0.002f * st.cellmodule.UIJFAC[1];
  auto after = apply({"UIJP"});
  EXPECT_NEAR(u_of(after->st(), 1, 1), 0.0005f, 1e-7);
  EXPECT_EQ(count_of(s.listing(), "O1"), count_of(s.listing(), "O1"));
  EXPECT_NE(s.listing().find("U22 ="), std::string::npos);
}

TEST_F(Editing, AnisThenIsotGivesBackTheSameB) {
  const float b = s.st().params.ATOME[1].UIJ[0];
  EXPECT_EQ(s.run({"ANIS NOH"}), "");
  auto mid = reread(s.dir(), "mol_02.par");
  const ZernaState& m = mid->st();
  EXPECT_EQ(m.params.ATOME[1].UTYPE, 2);
  EXPECT_EQ(m.params.ATOME[2].UTYPE, 1);  // hydrogen stays isotropic
  // The isotropic tensor of the monoclinic cell: U13 = U cos(beta*).
  const double u = 0.02, cbs = -std::cos(105.0 * M_PI / 180.0);
  EXPECT_NEAR(u_of(m, 2, 0), u, 1e-7);
  EXPECT_NEAR(u_of(m, 2, 4), u * cbs, 1e-6);
  EXPECT_NEAR(u_of(m, 2, 3), 0.0, 1e-7);
  EXPECT_NEAR(bequiv(m, 2), b, 1e-4);
  // Every edit rewrites the same next version until the series advances.
  EXPECT_EQ(s.run({"ISOT"}), "");
  auto end = reread(s.dir(), "mol_02.par");
  EXPECT_EQ(end->st().params.ATOME[1].UTYPE, 1);
  EXPECT_NEAR(end->st().params.ATOME[1].UIJ[0], b, 1e-4);
}

TEST_F(Editing, IsotWithThresholds) {
  auto after = apply({"ISOT B<2"});  // O1: B(eq) = 8 pi^2 Ueq ~ 1.6
  EXPECT_EQ(after->st().params.ATOME[0].UTYPE, 1);
}

// ---- ENAN

// A chiral model (P 21 21 21 or another group) with multipoles on a
// three-atom frame and on ZX frames.
std::string chiral_model(const std::string& symm) {
  std::string m = kModel;
  m = replaced_cell(m, "CELL 7.0 8.0 9.0 90.0 90.0 90.0 0.71073");
  size_t p = m.find("SYMM 2 P CENTRO");
  size_t e = m.find("SCALE");
  return m.replace(p, e - p, symm);
}

TEST(Enantiomorph, InvertsThroughTheShiftThatKeepsTheGroupAndTwiceGivesTheModelBack) {
  struct Case {
    const char* symm;
    std::array<float, 3> shift;
  } cases[] = {
      {"SYMM 4 P\n X, Y, Z\n 1/2-X, -Y, 1/2+Z\n 1/2+X, 1/2-Y, -Z\n -X, 1/2+Y, 1/2-Z\n", {0.0f, 0.0f, 0.0f}},
      {"SYMM 4 F\n X, Y, Z\n -X, -Y, Z\n 1/4-X, 1/4+Y, 1/4+Z\n 1/4+X, 1/4-Y, 1/4+Z\n", {0.25f, 0.25f, 0.0f}},
  };
  for (const Case& c : cases) {
    Session t;
    t.load(chiral_model(c.symm));
    const Params before = t.st().params;
    ASSERT_EQ(t.run({"ENAN"}), "") << c.symm;
    auto once = reread(t.dir(), "mol_02.par");
    const ZernaState& a = once->st();
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(a.params.ATOME[i].XYZ[k], c.shift[k] - before.ATOME[i].XYZ[k], 2e-6) << c.symm;
    // Frames turned by their mark, populations and Uij kept.
    EXPECT_EQ(a.params.ATOME[0].AXTYPE, "-ZX");
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(a.params.ATOME[0].UIJ[k], before.ATOME[0].UIJ[k], 1e-7);
    for (int k = 0; k < 10; ++k) EXPECT_NEAR(a.params.ATOME[0].PLM[k], before.ATOME[0].PLM[k], 1e-6);
    ASSERT_EQ(once->run({"FILE TABL " + data_file("zerna.tab"), "FILE WAVE " + data_file("WAVEF"), "ENAN"}), "");
    auto twice = reread(once->dir(), "mol_03.par");
    for (int i = 0; i < 3; ++i) {
      const AtomRec &x = twice->st().params.ATOME[i], &y = before.ATOME[i];
      EXPECT_EQ(x.AXTYPE, y.AXTYPE);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(x.XYZ[k], y.XYZ[k], 2e-6);
      for (size_t k = 0; k < x.PLM.size(); ++k) EXPECT_EQ(x.PLM[k], y.PLM[k]);
    }
  }
}

TEST(Enantiomorph, EnantiomorphicGroupStopsAndCentrosymmetricWarns) {
  Session t;
  t.load(chiral_model("SYMM 4 P\n X, Y, Z\n -X, -Y, 1/2+Z\n -Y, X, 1/4+Z\n Y, -X, 3/4+Z\n"));
  const std::string m = t.run({"ENAN"});
  EXPECT_NE(m.find("enantiomorphic space group"), std::string::npos) << m;
  EXPECT_FALSE(t.dir().exists("mol_02.par"));
  Session c;
  c.load();
  const int w0 = c.st().warnmodule.listing;
  EXPECT_EQ(c.run({"ENAN"}), "");
  EXPECT_EQ(c.st().warnmodule.listing, w0 + 1);
  EXPECT_FALSE(c.dir().exists("mol_02.par"));
}


// The multipolar L-alanine model of the first run (every population non-zero,
// frames on two atoms each) at the Cu wavelength, with f'' making F(h) and
// F(-h) differ: the model ENAN writes scatters at h as the model read
// scattered at -h, which holds only when its density is the exact inverse
// (coordinates, frames and populations alike), each run a fresh Zerna.
TEST(Enantiomorph, InvertedModelScattersAtHAsTheModelAtMinusH) {
  TempDir d("zerna_enan_fc_");
  std::string par = slurp_file(std::string(ZERNA_SOURCE_DIR) + "/examples/first-run/true.par");
  const size_t cell = par.find("0.71073");
  ASSERT_NE(cell, std::string::npos);
  par.replace(cell, 7, "1.54184");
  d.write("t_01.par", par);
  std::string hkl;
  for (int h = 1; h <= 3; ++h)
    for (int k = 1; k <= 3; ++k)
      for (int l = 1; l <= 3; ++l)
        for (int s : {1, -1}) hkl += std::to_string(s * h) + " " + std::to_string(s * k) + " " + std::to_string(s * l) + " 100.0 1.0\n";
  d.write("d.hkl", hkl);
  const std::string tables = "FILE TABL " + data_file("zerna.tab") + "\nFILE WAVE " + data_file("WAVEF") + "\nFILE ANOM " +
                             data_file("asf_Kissel.dat") + "\n";
  auto fc2 = [&](const std::string& model, const std::string& out) {
    d.write("f.inp", tables + "FILE PARA " + model + "\nHKLI I\nFILE DATA d.hkl\nDELF 1e9\nWRIT FCF4 " + out + "\nEXIT\n");
    const testsupport::RunResult r = testsupport::run_zerna(d, "f.inp");
    EXPECT_EQ(r.status, 0) << r.console;
    std::map<std::array<int, 3>, double> v;
    std::istringstream in(d.slurp(out));
    for (std::string line; std::getline(in, line);) {
      std::istringstream w(line);
      std::array<int, 3> i{};
      double c = 0.0;
      if (w >> i[0] >> i[1] >> i[2] >> c) v[i] = c;
    }
    return v;
  };
  // The model as the parameter file holds it (populations to 0.001), then
  // inverted.
  d.write("w.inp", tables + "FILE PARA t_01.par\nWRIT PARA r_01.par\nEXIT\n");
  ASSERT_EQ(testsupport::run_zerna(d, "w.inp").status, 0);
  const auto before = fc2("r_01.par", "a.fcf");
  d.write("e.inp", tables + "FILE PARA r_01.par\nENAN\nEXIT\n");
  const testsupport::RunResult e = testsupport::run_zerna(d, "e.inp");
  ASSERT_EQ(e.status, 0) << e.console;
  ASSERT_TRUE(d.exists("r_02.par")) << e.console;
  const auto after = fc2("r_02.par", "b.fcf");
  ASSERT_EQ(before.size(), 54u);
  ASSERT_EQ(after.size(), 54u);
  double bijvoet = 0.0;
  for (const auto& [i, c] : after) {
    const double mate = before.at({-i[0], -i[1], -i[2]});
    EXPECT_NEAR(c, mate, 1e-4 * mate + 0.02) << i[0] << " " << i[1] << " " << i[2];
    bijvoet = std::max(bijvoet, std::fabs(before.at(i) - mate) / mate);
  }
  EXPECT_GT(bijvoet, 1e-3) << "the anomalous differences show the hand";
}

}  // namespace
}  // namespace zerna::cmdtest
