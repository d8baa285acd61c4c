// Reading parameter files: every section of a small model, the counting
// pass, the required-section defaults, kappa modes, anharmonic terms, and
// one fatal case per error family.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "model/anharmonic.h"
#include "model/atom_lookup.h"
#include "model/kappa.h"
#include "model/model_services.h"
#include "model/symmetry.h"
#include "model_fixture.h"

namespace zerna {
namespace {

using testing::kBaseModel;
using testing::ModelDir;
using testing::replaced;

// 8 pi^2, the factor from U to B. Isotropic atoms hold B in UIJ[0], while the files give U.
constexpr float k8pi2 = 78.956833f;

TEST(ModelReader, BaseModelFillsEveryRecord) {
  ModelDir d;
  ASSERT_EQ(d.read_text(kBaseModel), "");
  const ZernaState& st = d.st();
  const Params& p = st.params;

  EXPECT_EQ(st.currentstatus.IPARREAD, 1);
  EXPECT_EQ(st.filenames.PARFILE_BARE, "model.par");
  EXPECT_EQ(st.filenames.PARNEXT_BARE, "model01.par");
  EXPECT_EQ(st.symmmodule.SGSYMBOL, "P 21/c");
  EXPECT_EQ(st.symmmodule.SGNUMBER, 14);
  EXPECT_FLOAT_EQ(st.cellmodule.CELLSIG[1], 0.002f);
  EXPECT_EQ(st.symmmodule.NSYM, 2);
  EXPECT_EQ(st.symmmodule.NCENT, 2);
  // The EQUIV line of the model lists 55502 twice and the identity 55501. Both the repeat and the
  // identity are dropped, so four codes leave two, in the order read.
  ASSERT_EQ(st.symmmodule.NEQSYM, 2);
  EXPECT_EQ(st.symmmodule.EQUIV_ORTEP_SYM[0], "55502");
  EXPECT_EQ(st.symmmodule.EQUIV_ORTEP_SYM[1], "56501");

  // Global block: two scale factors and FMULT in slot 3.
  EXPECT_EQ(p.NSCALE, 3);
  // NGLOB is NSCALE plus 15 other global parameters, here 3 + 15. It moves with the number of
  // scale factors, and NPAR moves with it.
  EXPECT_EQ(p.NGLOB, 18);
  EXPECT_FLOAT_EQ(p.SCALEF[0], 0.9f);
  EXPECT_FLOAT_EQ(p.SCALEF[1], 1.1f);
  EXPECT_FLOAT_EQ(p.SCALEF[2], 1.0f);
  // SOLVT and SBULK exclude each other: a plain SOLVT line sets the first, the FILE form the
  // second.
  EXPECT_EQ(st.checkpars.SOLVT, 1);
  EXPECT_EQ(st.checkpars.SBULK, 0);
  EXPECT_FLOAT_EQ(p.KSOL, 0.5f);
  EXPECT_FLOAT_EQ(p.BSOL, 40.0f);
  EXPECT_FLOAT_EQ(p.EXTINC[0], 0.05f);
  EXPECT_EQ(p.EXTMODEL, "ISOTropic");
  EXPECT_EQ(p.EXTTYPE, 1);
  EXPECT_EQ(st.neighbours.extinmodule.CODE, 1);
  EXPECT_EQ(st.wsig.wsig_scheme, "FIXD");
  EXPECT_FLOAT_EQ(st.wsig.wsig_a, 0.5f);
  EXPECT_FLOAT_EQ(st.wsig.wsig_b, 0.02f);

  // Kappa sets: plain and elliptical.
  ASSERT_EQ(p.NKAPPA, 3);
  EXPECT_EQ(p.NKP2, 1);
  EXPECT_FLOAT_EQ(p.KAPA1[1][0], 0.98f);
  EXPECT_FLOAT_EQ(p.KAPA2[1][0], 1.05f);
  EXPECT_EQ(p.KAPEL[2], 'E');
  EXPECT_FLOAT_EQ(p.KAPA1[2][0], 1.1f);
  // The stored matrix is the inverse of the tensor, so a diagonal of 1.1 gives 0.909.
  EXPECT_FLOAT_EQ(st.param_ref.RKPEL[2][0][0], 1.0f / 1.1f);
  // This is the derivative of 1/kappa', hence the minus sign: -1 / 1.1025 = -0.907.
  EXPECT_FLOAT_EQ(st.param_ref.KAP2INV[1][1], -1.0f / (1.05f * 1.05f));
  EXPECT_EQ(p.KATOMS[1], 2);

  // Atom table with the dummy at its end.
  ASSERT_EQ(p.NATOM, 4);
  ASSERT_EQ(p.NDUM, 1);
  // The dummies share the atom table, at index NATOM and up, so an axis atom number can point to
  // either kind.
  ASSERT_EQ(p.ATOME.size(), 5u);
  EXPECT_EQ(p.DUMATO[0], "DX1");
  EXPECT_FLOAT_EQ(p.ATOME[4].XYZ[2], 0.3f);

  const AtomRec& o1 = p.ATOME[0];
  EXPECT_EQ(o1.NAME, "O1");
  EXPECT_EQ(o1.RESNAM, "MOL");
  EXPECT_EQ(o1.AXTYPE, " ZX");
  EXPECT_EQ(o1.AXAT[0], 3);  // 2_C1
  EXPECT_EQ(o1.AXAT[1], 2);  // O2 of the same residue
  // The level words seen in these tests give COR 0, DIP 2, QUA 3, OCT 4 and 32P 6.
  EXPECT_EQ(o1.MLEVEL, 3);
  EXPECT_EQ(o1.UTYPE, 2);
  // Anisotropic U values are stored as beta, each component times its own factor from the
  // reciprocal cell. Code that needs U has to divide by UIJFAC.
  EXPECT_FLOAT_EQ(o1.UIJ[0], 0.010f * st.cellmodule.UIJFAC[0]);
  EXPECT_FLOAT_EQ(o1.UIJ[5], 0.003f * st.cellmodule.UIJFAC[5]);
  // PLM is laid out by order: order l fills the places l*l to (l+1)*(l+1)-1. Place 8 is thus the
  // last quadrupole, and the octupoles run from 9 to 15.
  EXPECT_FLOAT_EQ(o1.PLM[8], 0.5f);

  const AtomRec& o2 = p.ATOME[1];
  EXPECT_EQ(o2.AXTYPE, " XY");
  EXPECT_EQ(o2.AXAT[0], 1);  // a number
  EXPECT_EQ(o2.AXAT[1], 1);  // O1 with a symmetry code
  EXPECT_EQ(o2.AXSYM[1], "55502");
  EXPECT_EQ(o2.MLEVEL, 4);
  EXPECT_EQ(o2.QLINK, 3);  // Q2_C1
  EXPECT_FLOAT_EQ(o2.MULT, 2.0f);
  // Populations scaled by OCC/MULT = 0.25; octupoles from the second line.
  EXPECT_FLOAT_EQ(o2.PVAL, 6.1f * 0.25f);
  EXPECT_FLOAT_EQ(o2.PLM[9], 0.1f * 0.25f);
  EXPECT_FLOAT_EQ(o2.PLM[15], 0.7f * 0.25f);
  EXPECT_NEAR(o2.UIJ[0], 0.02f * k8pi2, 1e-5);

  const AtomRec& c1 = p.ATOME[2];
  EXPECT_EQ(c1.CHEM, "C");
  // The first character tells whether a third axis atom is used. It is a blank for the two-atom
  // forms, so the text is always compared with it.
  EXPECT_EQ(c1.AXTYPE, "3ZX");
  EXPECT_EQ(c1.AXAT[0], -4);  // -H1
  EXPECT_EQ(c1.AXAT[1], 2);   // 1_O2
  EXPECT_EQ(c1.AXAT[2], 5);   // the dummy
  EXPECT_EQ(c1.KAPSET, 3);
  EXPECT_EQ(c1.MLEVEL, 2);
  // The sign carries the kind of charge link: "1-Q1_O1" is stored as minus the number of O1,
  // "Q2_C1" as plus the number of C1.
  EXPECT_EQ(c1.QLINK, -1);    // 1-Q1_O1
  EXPECT_EQ(p.ATOME[3].AXAT[1], 5);

  EXPECT_EQ(st.chemtypes.NCHEMTYP, 3);
  // Types are numbered as they appear, not by atom: C is type 2 although C1 is atom 3.
  EXPECT_EQ(c1.CHEMNO, 2);

  // Parameter counts: 47 per atom, 18 global, (6+1)*3 kappa.
  EXPECT_EQ(st.param_ref.NPAR, 47 * 4 + 18 + 21);
  EXPECT_EQ(st.refinement.PARM.size(), static_cast<size_t>(st.param_ref.NPAR));
  EXPECT_EQ(st.refinement.KIREF01.size(), static_cast<size_t>(st.param_ref.NPAR));
  EXPECT_TRUE(d.exists("ref_template.txt"));
  // The file read is never written over, and nothing else is written yet.
  EXPECT_FALSE(d.exists("model01.par"));
}

TEST(ModelReader, CountingPassFixesAWrongOrMissingAtomCount) {
  // The count on the ATOMS line is too small, too large or absent. The atoms found in the file
  // decide in each case, and the listing reports the mismatch.
  for (const char* atoms : {"ATOMS 2\n", "ATOMS 9\n", ""}) {
    ModelDir d;
    std::string text = replaced(kBaseModel, "ATOMS 4\n", atoms);
    ASSERT_EQ(d.read_text(text), "") << atoms;
    EXPECT_EQ(d.st().params.NATOM, 4) << atoms;
    // The fourth atom would be missing from the table if the 2 on the ATOMS line were believed.
    EXPECT_EQ(d.st().params.ATOME[3].NAME, "H1");
    const std::string l = d.listing();
    if (std::string(atoms).empty())
      EXPECT_NE(l.find("'ATOMS' keyword & NO.ATOMS  not found"), std::string::npos);
    else
      EXPECT_NE(l.find("No. of Atoms  found   =      4"), std::string::npos) << l;
  }
}

TEST(ModelReader, MissingOptionalSectionsGetDefaults) {
  ModelDir d;
  std::string t = kBaseModel;
  for (const char* cut : {"SCALE 2 0.9 1.1\n", "FMULT 1.0\n", "BOVER 0.0 ISO\n", "EXTIN 0.05\n",
                          "DUMMY 1\nDUMY 0.1 0.2 0.3 DX1\n"})
    t = replaced(t, cut, "");
  // The cuts took the SCALE line out. It has to come back ahead of KAPPA, since KAPPA without a
  // SCALE before it is fatal.
  t = replaced(t, "KAPPA 3", "SCALE 1 1.0\nKAPPA 3");
  t = replaced(t, "1-Q1_O1", "");
  // The dummy is gone, so each axis text that named DX1 needs a real atom, or reading would stop
  // there instead of reaching the defaults.
  t = replaced(t, " DX1 DIP", " 4 DIP");
  t = replaced(t, "ZX C1 DX1 MON", "ZX C1 O1 MON");
  // With SCALE present but FMULT, BOVER, EXTIN and DUMMY missing.
  ASSERT_EQ(d.read_text(t), "");
  const Params& p = d.st().params;
  // One scale factor plus the slot of the absent FMULT, which is filled with 1.0.
  EXPECT_EQ(p.NSCALE, 2);
  EXPECT_FLOAT_EQ(p.SCALEF[0], 1.0f);
  EXPECT_FLOAT_EQ(p.SCALEF[1], 1.0f);
  EXPECT_EQ(p.NDUM, 0);
  EXPECT_FLOAT_EQ(p.EXTINC[0], 0.0f);
  const std::string l = d.listing();
  EXPECT_NE(l.find("NO \"FMULT\" KEYWORD IN PARAMETER FILE"), std::string::npos);
  EXPECT_NE(l.find("NO \"BOVER\" KEYWORD IN PARAMETER FILE"), std::string::npos);
  EXPECT_NE(l.find("NO \"EXTI\" KEYWORD IN PARAMETER FILE"), std::string::npos);
  EXPECT_NE(l.find("NO \"DUMMY\" KEYWORD IN PARAMETER FILE"), std::string::npos);
}

// The enantiomorph fraction of an FMULT line read before the SCALE line, or
// before a second SCALE line, is kept whatever the number of scale factors:
// the file Zerna writes holds it with the factors unchanged.
TEST(ModelReader, FmultBeforeScaleKeepsItsValue) {
  struct Case {
    const char* name;
    const char* sections;  // in place of "SCALE 2 0.9 1.1\nFMULT 1.0\n"
    std::vector<float> factors;
  };
  // FMULT lives in the slot after the last scale factor. In the third case it goes in at slot 2
  // and has to move to slot 3 when the second SCALE line brings two factors, or 1.1 would
  // overwrite it.
  const Case cases[] = {
      {"fmult first, one factor", "FMULT 0.4\nSCALE 1 0.9\n", {0.9f}},
      {"fmult first, three factors", "FMULT 0.4\nSCALE 3 0.9 1.1 0.2\n", {0.9f, 1.1f, 0.2f}},
      {"second scale longer", "SCALE 1 0.7\nFMULT 0.4\nSCALE 2 0.9 1.1\n", {0.9f, 1.1f}},
      {"second scale shorter", "SCALE 3 0.7 0.8 0.6\nFMULT 0.4\nSCALE 1 0.9\n", {0.9f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole program is run here, because the value has to survive reading and writing
    // together.
    testsupport::TempDir d;
    for (const char* t : {"zerna.tab", "WAVEF"})
      d.write(t, testsupport::slurp_file(std::string(ZERNA_DATA_DIR) + "/" + t));
    d.write("mol.par", replaced(kBaseModel, "SCALE 2 0.9 1.1\nFMULT 1.0\n", c.sections));
    d.write("run.inp", "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA mol.par\nWRIT PARA out.par\nEXIT\n");
    const testsupport::RunResult r = testsupport::run_zerna(d, "run.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    std::istringstream in(d.slurp("out.par"));
    std::vector<float> factors;
    // A value no case uses, so an output file without an FMULT line fails the check.
    float eta = -9.0f;
    for (std::string l; std::getline(in, l);) {
      std::istringstream w(l);
      std::string key;
      w >> key;
      // The count on the SCALE line bounds the loop, so words after the factors are not taken as
      // values.
      int n = 0;
      if (key == "SCALE" && w >> n)
        for (float v; n-- > 0 && w >> v;) factors.push_back(v);
      if (key == "FMULT") w >> eta;
    }
    EXPECT_FLOAT_EQ(eta, 0.4f);
    ASSERT_EQ(factors.size(), c.factors.size());
    for (size_t i = 0; i < factors.size(); ++i) EXPECT_NEAR(factors[i], c.factors[i], 1e-5f) << i;
  }
}

TEST(ModelReader, PopulationLinesFollowTheLevel) {
  ModelDir d;
  // A 32P atom has four population lines. The first holds the valence and PLM 0 to 8, then come 7
  // octupoles, 9 hexadecapoles and 11 32-poles, which makes 9 + 7 + 9 + 11 = 36. The values equal
  // their indexes, so a shifted line shows at once.
  std::string t = replaced(kBaseModel, "ZX C1 DX1 MON K2\nUISO 0.03\n1.0 0.0\n",
                           "ZX C1 DX1 32P K2\nUISO 0.03\n1 0 1 2 3 4 5 6 7 8\n"
                           "9 10 11 12 13 14 15\n16 17 18 19 20 21 22 23 24\n"
                           "25 26 27 28 29 30 31 32 33 34 35\n");
  t = replaced(t, "ZX 2_C1 O2 QUA K1", "ZX 2_C1 O2 COR K1");
  ASSERT_EQ(d.read_text(t), "");
  const AtomRec& h = d.st().params.ATOME[3];
  EXPECT_EQ(h.MLEVEL, 6);
  for (int k = 0; k < 36; ++k) EXPECT_FLOAT_EQ(h.PLM[static_cast<size_t>(k)], static_cast<float>(k)) << k;
  EXPECT_NE(d.listing().find("has 32-polar level"), std::string::npos);
  EXPECT_EQ(d.st().params.ATOME[0].MLEVEL, 0);
  // One valence population plus 6 * 6 multipole places.
  EXPECT_EQ(d.st().param_ref.MPOL[3], 37);
}

TEST(ModelReader, KappaModes) {
  {  // LEVEL: seven kappa' per set; "/" keeps the rest at 1.
    ModelDir d;
    // Set 2 stops at the slash after four kappa' values, so indexes 0 to 3 are read and 4 to 6
    // stay at 1.
    std::string t = replaced(kBaseModel, "KAPPA 3\n 1.00 1.00  ! set 1\n 0.98 1.05\n",
                             "KAPPA 3 LEVEL\n 1.0 1.1 1.2 1.3 1.4 1.0 1.0 1.0\n 0.98 1.05 1.06 1.07 1.08 /\n");
    ASSERT_EQ(d.read_text(t), "");
    const Params& p = d.st().params;
    EXPECT_EQ(p.NKP2, 7);
    // Six KAPA1 and seven KAPA2 places for three sets: 13 * 3 = 39, against 21 with a single
    // kappa'.
    EXPECT_EQ(p.NKAPPAR, 39);
    EXPECT_FLOAT_EQ(p.KAPA2[0][3], 1.4f);
    EXPECT_FLOAT_EQ(p.KAPA2[1][3], 1.08f);
    EXPECT_FLOAT_EQ(p.KAPA2[1][4], 1.0f);
    // An elliptical line with one kappa' leaves the set's others at 1.
    EXPECT_FLOAT_EQ(p.KAPA2[2][0], 0.9f);
    EXPECT_FLOAT_EQ(p.KAPA2[2][1], 1.0f);
    EXPECT_EQ(d.st().param_ref.NPAR, 47 * 4 + 18 + 39);
  }
  {  // LEVEL: an elliptical set carries one kappa' per order like the others;
     // "/" keeps the rest at 1.
    for (const auto& c : {std::pair<const char*, std::array<float, 7>>{
                              "E 1.1 1.1 1.1 0.0 0.0 0.0 0.9 0.91 0.92 0.93 0.94 0.95 0.96",
                              {0.9f, 0.91f, 0.92f, 0.93f, 0.94f, 0.95f, 0.96f}},
                          {"E 1.1 1.1 1.1 0.0 0.0 0.0 0.9 0.91 0.92 /", {0.9f, 0.91f, 0.92f, 1, 1, 1, 1}}}) {
      ModelDir d;
      std::string t = replaced(replaced(kBaseModel, "KAPPA 3\n", "KAPPA 3 LEVEL\n"),
                               "E 1.1 1.1 1.1 0.0 0.0 0.0 0.9", c.first);
      // In LEVEL mode a plain line needs kappa and seven kappa', or a slash. The short plain lines
      // of the base model would be fatal before the elliptical line is reached.
      t = replaced(replaced(t, " 1.00 1.00  ! set 1", " 1.0 1 1 1 1 1 1 1"), " 0.98 1.05", " 0.98 1 1 1 1 1 1 1");
      ASSERT_EQ(d.read_text(t), "") << c.first;
      for (size_t j = 0; j < 7; ++j) EXPECT_FLOAT_EQ(d.st().params.KAPA2[2][j], c.second[j]) << c.first << j;
      EXPECT_FLOAT_EQ(d.st().params.KAPA1[2][0], 1.1f);
    }
  }
  {  // An elliptical line whose eighth word is not a number.
    ModelDir d;
    std::string t = replaced(replaced(kBaseModel, "KAPPA 3\n", "KAPPA 3 LEVEL\n"),
                             "E 1.1 1.1 1.1 0.0 0.0 0.0 0.9", "E 1.1 1.1 1.1 0.0 0.0 0.0 0.9 x");
    t = replaced(replaced(t, " 1.00 1.00  ! set 1", " 1.0 1 1 1 1 1 1 1"), " 0.98 1.05", " 0.98 1 1 1 1 1 1 1");
    // A set may end after its first kappa' or at a slash, but a word that is not a number is
    // refused and not taken as the end of the values.
    EXPECT_NE(d.read_text(t).find("EXPECTING: KAPA1(1:6),KAPA2"), std::string::npos);
  }
  {  // A LEVEL line with too few values.
    ModelDir d;
    std::string t = replaced(kBaseModel, "KAPPA 3\n 1.00 1.00  ! set 1\n",
                             "KAPPA 3 LEVEL\n 1.0 1.1 1.2 1.3\n");
    EXPECT_NE(d.read_text(t).find("EXPECTING  KP1,KP2_1,KP2_2 KP2_3 KP2_4"), std::string::npos);
  }
  {  // The mode word is read without case: "level" is LEVEL, seven kappa'.
    ModelDir d;
    std::string t = replaced(kBaseModel, "KAPPA 3\n 1.00 1.00  ! set 1\n 0.98 1.05\n",
                             "KAPPA 3 level\n 1.0 1.1 1.2 1.3 1.4 1.0 1.0 1.0\n 0.98 1 1 1 1 1 1 1\n");
    ASSERT_EQ(d.read_text(t), "");
    EXPECT_EQ(d.st().params.NKP2, 7);
    // The mode is stored in capitals, so later comparisons need not care how the file spells it.
    EXPECT_EQ(d.st().params.KAPPA_MODE, "LEVEL");
    EXPECT_FLOAT_EQ(d.st().params.KAPA2[0][3], 1.4f);
  }
  {  // Large kappa warns.
    ModelDir d;
    std::string t = replaced(kBaseModel, " 0.98 1.05", " 2.5 1.05");
    ASSERT_EQ(d.read_text(t), "");
    // A kappa above 2 is accepted with a warning that prints the value. A kappa of zero, in the
    // fatal cases below, stops the run.
    EXPECT_NE(d.listing().find("KAP1>2"), std::string::npos);
    EXPECT_NE(d.listing().find("2.500000"), std::string::npos);
  }
}

TEST(ModelReader, OverallIsotropicValueIsB) {
  // BOVER ISO 2.0 adds B = 2.0 to an isotropic atom; UOVER ISO u adds 8pi^2 u.
  for (const auto& c : {std::pair<const char*, float>{"BOVER 2.0 ISO", 2.0f},
                        std::pair<const char*, float>{"UOVER 0.025 ISO", 0.025f * k8pi2}}) {
    ModelDir d;
    std::string t = replaced(kBaseModel, "BOVER 0.0 ISO", c.first);
    ASSERT_EQ(d.read_text(t), "");
    const ZernaState& st = d.st();
    // The overall value is added to B, not to U: 0.02 * 78.9568 + 2.0 = 3.579 in the first case.
    // The UOVER value of 0.025 comes to 1.974 as B.
    EXPECT_NEAR(st.params.ATOME[1].UIJ[0], 0.02f * k8pi2 + c.second, 1e-4) << c.first;
    // The anisotropic atom receives the same B as beta: B a*^2 / 4.
    const float astar = st.cellmodule.RCPABC[0];
    EXPECT_NEAR(st.params.ATOME[0].UIJ[0],
                0.010f * st.cellmodule.UIJFAC[0] + c.second * astar * astar / 4.0f, 1e-6);
    // The overall value now sits in the atoms, so it is cleared to keep it from counting twice.
    EXPECT_FLOAT_EQ(st.params.OVERU[0], 0.0f);
  }
}

TEST(ModelReader, ExtinctionModels) {
  struct Case {
    std::string line;
    const char* model;
    int type;
    int code;
    float last;
    int dist;  // 1 Gaussian, 2 Lorentzian
    int form;  // 1 Nelmes-Thornley, 0 Coppens-Hamilton
  };
  // CODE joins model and type: 1 isotropic, 2 and 3 anisotropic of type 1 and type 2, 4 general.
  // With no word given the line means isotropic, type 1, Gaussian and Nelmes-Thornley. An
  // isotropic line has one coefficient, so the seventh stays 0.
  const Case cases[] = {
      {"EXTIN 0.05", "ISOTropic", 1, 1, 0.0f, 1, 1},
      {"EXTIN 0.05 GAUSS ISOT TYP2", "ISOTropic", 2, 1, 0.0f, 1, 1},
      {"EXTIN 1 2 3 4 5 6 7 ANIS", "ANISotropic", 1, 2, 7.0f, 1, 1},  // no type word: TYP1
      {"EXTIN 1 2 3 4 5 6 7 LORENTZIAN ANIS TYP2 COPP", "ANISotropic", 2, 3, 7.0f, 2, 0},
      // The general model's type is the structure-factor side's to settle.
      {"EXTIN 1 2 3 4 5 6 7 GAUSSIAN GENE NONE NELMes", "GENEral", -1, 4, 7.0f, 1, 1},
      // Words count wherever they stand on the line, also beyond column 80.
      {"EXTIN  0.10000  0.20000  0.30000  0.04000  0.05000 -0.06000  0.70000 ANIS TYP1 LORENTZIAN COPPens",
       "ANISotropic", 1, 2, 0.7f, 2, 0},
      {"EXTIN 1 2 3 4 5 6 7" + std::string(90, ' ') + "GENE LORENTZIAN COPP", "GENEral", -1, 4, 7.0f, 2, 0},
  };
  for (const Case& c : cases) {
    ModelDir d;
    ASSERT_EQ(d.read_text(replaced(kBaseModel, "EXTIN 0.05", c.line)), "") << c.line;
    const ZernaState& st = d.st();
    EXPECT_EQ(st.params.EXTMODEL, c.model) << c.line;
    // A type of -1 in the table means that the reader's value is not checked.
    if (c.type >= 0) {
      EXPECT_EQ(st.params.EXTTYPE, c.type) << c.line;
    }
    EXPECT_EQ(st.neighbours.extinmodule.CODE, c.code) << c.line;
    EXPECT_FLOAT_EQ(st.params.EXTINC[6], c.last) << c.line;
    EXPECT_EQ(st.params.EXTDIST, c.dist) << c.line;
    EXPECT_EQ(st.params.EXTFORM, c.form) << c.line;
  }
}

// Every form of an axis-atom text, the symmetry code whole (up to eight
// characters with a centring suffix) however long the text.
TEST(ModelReader, AxisTextsOfEveryForm) {
  struct Case {
    const char* text;
    int axat;
    const char* axsym;
  };
  // An atom is given by number, by name or by residue and name, so "2_C1" is C1 of residue 2,
  // which is atom 3. A leading minus makes the number negative and leaves the code alone. The
  // prefixes SYM, sym and SYMM are all dropped, while a centring suffix such as +R1 stays in the
  // code.
  const Case cases[] = {
      {"O1_SYM55502", 1, "55502"},
      {"O1_sym55502", 1, "55502"},
      {"1_O1_SYMM55502", 1, "55502"},
      {"-1_O1_SYM56501", -1, "56501"},
      {"O1_SYM55501+R1", 1, "55501+R1"},
      {"-O1_SYMM55502-A", -1, "55502-A"},
      {"1_SYM55502+C", 1, "55502+C"},
      {"-1_O1_SYMM56502+R2", -1, "56502+R2"},
      {"2_C1", 3, ""},
      {"-2_C1", -3, ""},
  };
  for (const Case& c : cases) {
    ModelDir d;
    ASSERT_EQ(d.read_text(replaced(kBaseModel, "XY 1 O1_SYM55502 OCT", std::string("XY 1 ") + c.text + " OCT")), "")
        << c.text;
    const AtomRec& o2 = d.st().params.ATOME[1];
    // The text is also kept as it was typed, next to the number and the code taken from it.
    EXPECT_EQ(o2.AXSPEC[1], c.text);
    EXPECT_EQ(o2.AXAT[1], c.axat) << c.text;
    EXPECT_EQ(o2.AXSYM[1], c.axsym) << c.text;
  }
}

TEST(ModelReader, ScaleAndSolventVariants) {
  {
    ModelDir d;
    ASSERT_EQ(d.read_text(replaced(kBaseModel, "SCALE 2 0.9 1.1", "SCALE 3 1.0 2.0 0.0 EXP")), "");
    const Params& p = d.st().params;
    EXPECT_EQ(p.SCALEMODE, "EXP");
    // In EXP mode the third value may not start at zero. It is raised to 0.01 and the listing says
    // so.
    EXPECT_FLOAT_EQ(p.SCALEF[2], 0.01f);
    EXPECT_EQ(p.NSCALE, 4);
    EXPECT_NE(d.listing().find("C set to a 0.01 starting value"), std::string::npos);
  }
  {
    ModelDir d;
    ASSERT_EQ(d.read_text(replaced(kBaseModel, "SCALE 2 0.9 1.1", "SCALE 9 1 1 1 1 1 1 1 1 1")), "");
    // Nine factors are cut to the limit of 8, and the FMULT slot makes NSCALE 9. This is not
    // fatal.
    EXPECT_EQ(d.st().params.NSCALE, 9);
    EXPECT_NE(d.listing().find("the maximal number of scale factors is 8"), std::string::npos);
  }
  {
    ModelDir d;
    ASSERT_EQ(d.read_text(replaced(kBaseModel, "SOLVT 0.5 40.0", "SOLVT 0 0")), "");
    // A B of 0 is replaced by the default of 50.
    EXPECT_FLOAT_EQ(d.st().params.BSOL, 50.0f);
  }
  {
    ModelDir d;
    ASSERT_EQ(d.read_text(replaced(kBaseModel, "SOLVT 0.5 40.0", "SOLVT FILE 0.3 45")), "");
    EXPECT_EQ(d.st().checkpars.SBULK, 1);
    EXPECT_EQ(d.st().checkpars.SOLVT, 0);
    EXPECT_FLOAT_EQ(d.st().params.BSOL, 45.0f);
  }
}

TEST(ModelReader, DummyLinesOfBothFormsWithLabels) {
  ModelDir d;
  std::string t = replaced(kBaseModel, "DUMMY 1\nDUMY 0.1 0.2 0.3 DX1\n",
                           "DUMMY 3\n0.5 0.5 0.5\n\nDUMY 0.1 0.2 0.3 DX1 # 7 centroid ring\n"
                           "0.0 0.0 0.25 # 3 axis\n");
  ASSERT_EQ(d.read_text(t), "");
  const Params& p = d.st().params;
  // The blank line is not counted as a dummy.
  ASSERT_EQ(p.NDUM, 3);
  // A dummy without a name is called D and its place among the dummies. The third is therefore D3,
  // although it is only the second unnamed one.
  EXPECT_EQ(p.DUMATO[0], "D1");
  EXPECT_EQ(p.DUMATO[1], "DX1");
  // The number after the hash is left out of the stored label.
  EXPECT_EQ(p.DUMTXT[1], "centroid ring");
  EXPECT_EQ(p.DUMATO[2], "D3");
  EXPECT_FLOAT_EQ(p.ATOME[static_cast<size_t>(p.NATOM + 2)].XYZ[2], 0.25f);
  // DX1 is now the second dummy, so the axis of C1 has to follow the name and not the old number
  // 5.
  EXPECT_EQ(p.ATOME[2].AXAT[2], p.NATOM + 2);  // DX1 found by name
}

// Takes the place of the STOP line, so the file ends without one. Coefficients stand in fields
// nine columns wide, eight to a line. Order 3 has 10 values on two lines and order 4 has 15 on two
// more, with blank fields read as 0. Moving a column in this text changes the values.
const char* kAnharmonic = R"(ANHAR 1 4
2  ! O2
 1.50E-02      150
      1.0
 1.00E-03
 2.00E-03
GRAMC 1
    1
    1  2.  2
    0
    0
    0
    0
)";

TEST(ModelReader, AnharmonicAndGramCharlierSections) {
  ModelDir d;
  ASSERT_EQ(d.read_text(replaced(kBaseModel, "STOP\n", kAnharmonic)), "");
  const ZernaState& st = d.st();
  const ParamAnh& a = st.param_anh;
  ASSERT_EQ(a.NANH, 1);
  EXPECT_EQ(a.MAXO, 4);
  // 10 third-order and 15 fourth-order coefficients. The fourth order starts at index 10, and
  // index 18 opens its second line.
  EXPECT_EQ(a.MAXANH, 25);
  EXPECT_EQ(a.NATNO[0], 2);
  // The atom table points back to the coefficient table: atom 2 holds entry 1, counted from 1.
  EXPECT_EQ(a.ANHARM[1], 1);
  // Internal scaling (2 pi)^n / (n! 10^n); "150" without a point reads 1.50.
  EXPECT_NEAR(a.ANCOEF[0][0], 1.50e-2f * 0.041341707f, 1e-9);
  EXPECT_NEAR(a.ANCOEF[0][1], 1.50f * 0.041341707f, 1e-7);
  EXPECT_NEAR(a.ANCOEF[0][8], 1.0f * 0.041341707f, 1e-7);
  EXPECT_NEAR(a.ANCOEF[0][10], 1.0e-3f * 0.00649394f, 1e-10);
  EXPECT_NEAR(a.ANCOEF[0][18], 2.0e-3f * 0.00649394f, 1e-10);
  // The base count of 227 grows by MAXANH for the one anharmonic atom, to 252.
  EXPECT_EQ(st.param_ref.NPAR, 47 * 4 + 18 + 21 + 25);

  const PointsymAnh& g = st.pointsym_anh;
  ASSERT_EQ(g.NSYMANH, 1);
  EXPECT_EQ(g.IANHC[0], 1);
  // The line "1  2.  2" reads as one term, its divisor and the coefficient index. A divisor of 0
  // or an index of 99 is fatal in the cases below.
  EXPECT_EQ(g.IA3[0][0], 1);
  EXPECT_EQ(g.AA3[0][0][0], 2);
  EXPECT_EQ(g.JA3[0][0][0], 2);
  EXPECT_EQ(g.IA3[0][1], 0);

  // renormanh round trip back to the file scaling.
  std::vector<float> c = a.ANCOEF[0];
  // The argument -1 takes the internal factor out again. It works on a copy, so the model keeps
  // its scaling.
  renormanh(d.st(), c, -1, 1);
  EXPECT_NEAR(c[0], 1.50e-2f, 1e-8);

  // A new parameter file without GRAMC leaves no coefficient ties behind.
  d.read_text(kBaseModel, "plain.par");
  // This read runs on the same state, without fresh(), so the reader itself has to clear what the
  // first file left.
  EXPECT_EQ(d.st().pointsym_anh.NSYMANH, 0);
  EXPECT_TRUE(d.st().pointsym_anh.IA3.empty());
  EXPECT_EQ(d.st().param_anh.NANH, 0);
}

// One fatal case per error family: the message, a non-zero exit status and
// no parameter file written.
TEST(ModelReader, FatalInputStopsWithItsMessage) {
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  };
  const std::string base = kBaseModel;
  std::string many_cards = "SYMM 193 P\n";
  for (int i = 0; i < 193; ++i) many_cards += " X, Y, Z\n";
  std::string many_types = base;
  {
    std::string atoms;
    // Each atom brings a type of its own, T1 to T51, so it is the number of types that goes over
    // the limit. Axis atoms 1 and 2 exist, which keeps other errors out of the way.
    for (int i = 1; i <= 51; ++i)
      atoms += "ATOM " + std::to_string(i) + " X" + std::to_string(i) + " MOL 1 0.1 0.1 0.1 1.0 1 T" +
               std::to_string(i) + "\nZX 1 2 MON K1\nUISO 0.01\n1.0 0.0\n";
    many_types = base.substr(0, base.find("ATOMS 4")) + "ATOMS 51\n" + atoms + "STOP\n";
  }
  // Each text spoils one thing in a model that otherwise reads, so the first error met is the one
  // named. Texts that move a section keep the rest intact: "kappa before scale" puts SCALE at the
  // end, and "stop first" hides the whole model behind a STOP.
  const Case cases[] = {
      {"empty file", "", "CHECK FILE PROTECTION : INPUT FILE SHOULD BE READABLE"},
      {"stop first", "STOP\n" + base, "MISSING \"ATOMS\" KEYWORD IN PARAMETER FILE"},
      {"equiv code naming no card", replaced(base, "56501", "55505"), "WRONG SYMMETRY CODE 55505"},
      {"unknown keyword", replaced(base, "FMULT 1.0", "FOO 1.0"), "UNKNOWN KEYWORD"},
      {"kappa before scale", replaced(replaced(base, "SCALE 2 0.9 1.1\n", ""), "STOP", "SCALE 1 1\nSTOP"),
       "expecting SCALE before KAPPA"},
      {"missing cell", replaced(base, "CELL 10.0 12.0 15.0 90.0 100.0 90.0 0.71073\n", ""),
       "MISSING \"CELL\" INSTRUCTION"},
      {"cell without wavelength", replaced(base, "90.0 100.0 90.0 0.71073", "90.0 100.0 90.0"),
       "ERROR READING CELL"},
      {"extra atom", replaced(base, "STOP", "atom 5 X MOL 1 0 0 0 1 1 C\nSTOP"),
       "SOME ADDITIONAL WERE ATOMS FOUND"},
      {"second ATOMS", replaced(base, "STOP", "ATOMS 1\nSTOP"), "DUPLICATE ATOMS INSTRUCTION"},
      {"dummy after atoms", replaced(base, "STOP", "DUMMY 1\n0 0 0\nSTOP"),
       "DUMMY SECTION AFTER THE ATOMS"},
      {"too many cards", replaced(base, "SYMM 2 P CENTRO\n X, Y, Z\n -X, 1/2+Y, 1/2-Z\n", many_cards),
       "TOO MANY SYMMETRY CARDS"},
      {"too many types", many_types, "TOO MANY CHEMICAL TYPES"},
      {"short anisotropic line", replaced(base, "0.030 0.001 0.002 0.003", "0.030 0.001 0.002"),
       "ERROR IN PARAMETER FILE  READING UIJ #   6"},
      {"code naming no card", replaced(base, "O1_SYM55502", "O1_SYM55505"), "55505"},
      {"no kappa word", replaced(base, "MON K2", "MON"), "NO KAPPA NUMBER FOUND"},
      {"bad level", replaced(base, "QUA K1", "QQQ K1"), "ERROR READING MULTIPOLE LEVEL"},
      {"kappa zero", replaced(base, " 0.98 1.05", " 0.0 1.05"), "KAPPA1<=0"},
      {"kappa set missing", replaced(base, "MON K2", "MON K4"), "TOO LARGE"},
      {"residue number", replaced(base, "H1 MOL 2", "H1 MOL 10000"), "USE RESIDUE NUMBERS < 9999"},
      {"premature end", replaced(base, "UISO 0.03\n1.0 0.0\nSTOP\n", "UISO 0.03\n"),
       "Premature end of parameters file"},
      {"anisotropic extinction", replaced(base, "EXTIN 0.05", "EXTIN 1 2 3 ANIS"),
       "ANISO : expecting 7 extinction_coefficients"},
      {"gramc index", replaced(replaced(base, "STOP\n", kAnharmonic), "    1  2.  2\n", "    1  2. 99\n"),
       "INVALID COEFFICIENT INDEX OR DIVISOR IN GRAMC"},
      {"gramc divisor", replaced(replaced(base, "STOP\n", kAnharmonic), "    1  2.  2\n", "    1  0.  2\n"),
       "INVALID COEFFICIENT INDEX OR DIVISOR IN GRAMC"},
      {"bad card", replaced(base, " -X, 1/2+Y, 1/2-Z", " -X 1/2+Y 1/2-Z"), "expecting  ',' symbol"},
      // Ten columns a value: read in nines, 1.5E-02 would be 1.5 and the
      // rest of the line 0.
      {"anharmonic fields of ten columns",
       replaced(replaced(base, "STOP\n", kAnharmonic), " 1.50E-02      150\n", " 1.500E-02 1.500E+00\n"),
       "ANHARMONIC coefficients of atom"},
  };
  for (const Case& c : cases) {
    // A new directory and state for each case, so that no model from the case before can hide an
    // error.
    ModelDir d;
    d.write("model.par", c.text);
    try {
      // read() is called directly because the exit status is needed as well. read_text() returns
      // only the message.
      d.read("model.par");
      ADD_FAILURE() << c.what << ": no fatal error";
    } catch (const ZernaError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.what << ": " << e.what();
      EXPECT_NE(e.exit_status(), 0) << c.what;
    }
    EXPECT_FALSE(d.exists("model01.par")) << c.what;
  }
}

TEST(ModelReader, FatalMessagesNameFileAndLine) {
  ModelDir d;
  std::string t = replaced(kBaseModel, "STOP", "DUMMY 1\n0 0 0\nSTOP");
  const std::string msg = d.read_text(t, "late_dummy.par");
  EXPECT_NE(msg.find("late_dummy.par"), std::string::npos) << msg;
  // The number depends on the layout of kBaseModel: a line added to it above STOP changes the 39.
  EXPECT_NE(msg.find("LINE:   39"), std::string::npos) << msg;
}

// EQUIV lines are read 199 characters wide. n distinct codes of the
// P 21/c model (translations 4 to 6, cards 1, 2 and their inversions).
std::vector<std::string> equiv_codes(size_t n) {
  // Four cards and 27 translations make 108 codes. Without the identity 107 are left, and a larger
  // n returns just those. Cards 51 and 52 are the inversions of cards 1 and 2.
  std::vector<std::string> out;
  for (const char* card : {"02", "51", "52", "01"})
    for (int a = 4; a <= 6; ++a)
      for (int b = 4; b <= 6; ++b)
        for (int c = 4; c <= 6; ++c) {
          const std::string code = std::to_string(a * 100 + b * 10 + c) + card;
          // The reader drops the identity, so with 55501 in the list the comparison with the codes
          // read would fail.
          if (code != "55501" && out.size() < n) out.push_back(code);
        }
  return out;
}

std::string equiv_line(const std::vector<std::string>& codes) {
  // A code takes six columns with its blank, so n codes make a line of 5 + 6n characters: 173 for
  // 28 codes, 209 for 34 and 245 for 40.
  std::string l = "EQUIV";
  for (const std::string& c : codes) l += " " + c;
  return l;
}

TEST(ModelReader, LongEquivLinesAreReadWholeOrRefusedByName) {
  // 28 codes one blank apart fit; written two blanks apart they would not,
  // and the next version must read back with all of them.
  const std::vector<std::string> fit = equiv_codes(28);
  // Guards the premise of the test. With two blanks between them the 28 codes would need 5 + 7 *
  // 28 = 201 columns, more than the reader takes.
  ASSERT_LE(equiv_line(fit).size(), 199u);
  {
    ModelDir d;
    ASSERT_EQ(d.read_text(replaced(kBaseModel, "EQUIV 55502 55502 55501 56501", equiv_line(fit))), "");
    EXPECT_EQ(d.st().symmmodule.EQUIV_ORTEP_SYM, fit);
    d.st().currentstatus.IWRITTEN = 1;
    printpar(d.st());
    ASSERT_TRUE(d.exists("model01.par"));
    d.fresh();
    d.read("model01.par");
    // Both the number and the order of the codes have to survive the writing.
    EXPECT_EQ(d.st().symmmodule.EQUIV_ORTEP_SYM, fit);
  }
  // A longer line would lose the codes past column 199 or misread the cut
  // one: the reader names the file, the line and the width.
  {
    ModelDir d;
    const std::string msg =
        d.read_text(replaced(kBaseModel, "EQUIV 55502 55502 55501 56501", equiv_line(equiv_codes(34))), "long.par");
    EXPECT_NE(msg.find("EQUIV LINE LONGER THAN 199 CHARACTERS"), std::string::npos) << msg;
    EXPECT_NE(msg.find("LINE:   8"), std::string::npos) << msg;
    EXPECT_NE(msg.find("long.par"), std::string::npos) << msg;
    // The width is checked before the codes are. In a line cut at 199 columns the 33rd code would
    // shrink to a single digit, and the user would be sent looking for a wrong code.
    EXPECT_EQ(msg.find("WRONG SYMMETRY CODE"), std::string::npos) << msg;
  }
  // More codes than any line holds: the next version is not written.
  {
    ModelDir d;
    ASSERT_EQ(d.read_text(kBaseModel), "");
    // The codes go in through check_ortepsym and so pass by the width check of the reader, which
    // leaves printpar to refuse them. The message counts 40 and not 41 although the model's 56501
    // is not among them, so the new line replaces the old list.
    check_ortepsym(d.st(), equiv_line(equiv_codes(40)));
    d.st().currentstatus.IWRITTEN = 1;
    const std::string msg = testsupport::fatal_message<ZernaError>([&] { printpar(d.st()); });
    EXPECT_NE(msg.find("TOO MANY EQUIV SYMMETRY CODES : 40 codes"), std::string::npos) << msg;
    EXPECT_NE(msg.find("199 characters wide"), std::string::npos) << msg;
    // The refusal comes before the file is created, so no half-written version is left to be read
    // later.
    EXPECT_FALSE(d.exists("model01.par"));
  }
}

TEST(ModelReader, MissingFileIsFatalAndNamed) {
  ModelDir d;
  try {
    d.read("nowhere.par");
    ADD_FAILURE() << "no error";
  } catch (const ZernaError& e) {
    EXPECT_NE(std::string(e.what()).find("MOLECULAR PARAMETERS FILE NOT FOUND"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("nowhere.par"), std::string::npos);
    EXPECT_NE(e.exit_status(), 0);
  }
  // A failed first read leaves the state marked as not written.
  EXPECT_EQ(d.st().currentstatus.IWRITTEN, 0);
}

TEST(ModelReader, UnreadableSecondFileKeepsTheWrittenName) {
  ModelDir d;
  ASSERT_EQ(d.read_text(kBaseModel), "");
  d.st().currentstatus.IWRITTEN = 1;
  printpar(d.st());
  EXPECT_THROW(d.read("missing.par"), ZernaError);
  // A read that fails on a missing file must not touch the names, or the next version would be
  // named after a file that was never read.
  EXPECT_EQ(d.st().filenames.PARNEXT_BARE, "model01.par");
  EXPECT_EQ(d.st().filenames.PARFILE_BARE, "model.par");
}

TEST(ModelReader, RePreparationFollowsChangedCounts) {
  ModelDir d;
  ASSERT_EQ(d.read_text(kBaseModel), "");
  ZernaState& st = d.st();
  st.params.ATOME[3].MLEVEL = 6;  // H1 now up to 32-poles
  st.params.NSCALE = 4;           // one more scale factor
  // Levels and scale counts are inputs that repreppar turns into MPOL, NGLOB, NPAR and the sizes
  // of the parameter vectors. After a change to them these stay out of date until it is called.
  repreppar(st);
  EXPECT_EQ(st.param_ref.MPOL[3], 37);
  // C1 keeps its dipole level: 1 + 2 * 2 = 5.
  EXPECT_EQ(st.param_ref.MPOL[2], 5);
  EXPECT_EQ(st.params.NGLOB, 19);
  // Only the new scale factor adds to the total, 188 + 19 + 21 = 228. The higher level of H1 does
  // not, since its 47 places were there already.
  EXPECT_EQ(st.param_ref.NPAR, 47 * 4 + 19 + 21);
  EXPECT_EQ(st.refinement.PARM.size(), static_cast<size_t>(st.param_ref.NPAR));
  EXPECT_EQ(st.refinement.KIREF.size(), static_cast<size_t>(st.param_ref.NPAR));
}

TEST(ModelReader, OldFormatIsConvertedAndTheRunStops) {
  ModelDir d;
  std::string t = replaced(kBaseModel,
                           "KAPPA 3\n 1.00 1.00  ! set 1\n 0.98 1.05\nE 1.1 1.1 1.1 0.0 0.0 0.0 0.9\n",
                           "KAPPA 3\n1 1.00 1.00 0 0 0 0 0 0 0\n2 0.98 1.05\n3 1.0 1.0\n");
  d.write("old.par", t);
  // RunEnd and not ZernaError: the conversion ends the run on purpose, after the new file is
  // written, and the user starts again from old01.par.
  EXPECT_THROW(d.read("old.par"), RunEnd);
  EXPECT_EQ(d.st().param_ref.PARVERSION, 2);
  EXPECT_TRUE(d.exists("old01.par"));
  EXPECT_NE(d.listing().find("CONVERTING PARAMETERS FILE  VERSION 2->3"), std::string::npos);
}

TEST(ModelReader, ReadingTwiceGivesTheSameModel) {
  ModelDir d;
  ASSERT_EQ(d.read_text(kBaseModel), "");
  const std::vector<float> first = d.st().refinement.PARM;
  ASSERT_EQ(d.read_text(kBaseModel), "");
  EXPECT_EQ(d.st().refinement.PARM, first);
  // Three types again and not six: the second read starts its type table afresh.
  EXPECT_EQ(d.st().chemtypes.NCHEMTYP, 3);
}

// Read, write the next version, read that, write again: the two written
// files agree but for the header date.
TEST(ModelReader, WrittenFileReadsBackToTheSameFile) {
  ModelDir d;
  // The anharmonic sections are included because their coefficients are rescaled on reading and
  // have to be scaled back on writing.
  ASSERT_EQ(d.read_text(replaced(kBaseModel, "STOP\n", kAnharmonic)), "");
  d.st().currentstatus.IWRITTEN = 1;
  printpar(d.st());
  ASSERT_TRUE(d.exists("model01.par"));
  // With a fresh state the second file can only hold what the first one carried.
  d.fresh();
  d.read("model01.par");
  printpar(d.st());
  ASSERT_TRUE(d.exists("model02.par"));
  auto body = [](std::string s) {
    std::string out;
    size_t p = 0;
    while (p < s.size()) {
      size_t e = s.find('\n', p);
      // A last line without a newline still counts.
      if (e == std::string::npos) e = s.size();
      std::string l = s.substr(p, e - p);
      // Header comments carry the date and the file names.
      if (l.rfind("!", 0) != 0) out += l + "\n";
      p = e + 1;
    }
    return out;
  };
  // The two written files are compared with each other and not with the input, whose spacing and
  // comments are free.
  EXPECT_EQ(body(d.slurp("model01.par")), body(d.slurp("model02.par")));
}

}  // namespace
}  // namespace zerna
