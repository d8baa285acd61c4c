// Refined variables: numbering, labels, atoms, electroneutrality reference,
// status copies.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "model_fixture.h"
#include "solvers/solvers.h"
#include "solvers_util.h"

namespace zerna::testing {
namespace {

class VariablesTest : public ::testing::Test {
 protected:
  void load(const std::string& model) { ASSERT_EQ(md.read_text(model), ""); }
  // Label of the variable of position p (blank when p is not refined).
  std::string label(int p) {
    const ZernaState& st = md.st();
    return st.labelref.KILAB[static_cast<size_t>(st.refinement.KIREF[static_cast<size_t>(p - 1)])];
  }
  ModelDir md;
};

TEST_F(VariablesTest, NumbersLabelsAndAtomsOfTheBaseModel) {
  load(kBaseModel);
  selevar_command(md.st(), "SELE SCA FMU XYZ UIJ KAP");
  kidefinit(md.st());
  const ZernaState& st = md.st();
  // Variables in position order, IKREF the inverse of KIREF.
  for (int v = 1; v <= st.refinement.NVAR; ++v)
    EXPECT_EQ(st.refinement.KIREF[static_cast<size_t>(st.refvars.IKREF[static_cast<size_t>(v - 1)] - 1)], v);
  EXPECT_EQ(st.refvars.npacked, static_cast<int64_t>(st.refinement.NVAR) * (st.refinement.NVAR + 1) / 2);
  const struct {
    int pos;
    const char* label;
    int atom;
  } expected[] = {
      {1, "SCA    1", 0},  {2, "SCA    2", 0},  {3, "FMU     ", 0},  {19, "KP1 #  1", 0}, {25, "KP20#  1", 0},
      {33, "KPE1#  3", 0}, {35, "KPE3#  3", 0}, {39, "KP20#  3", 0}, {40, "    X   ", 1}, {44, "U(1,1)  ", 1},
      {49, "U(2,3)  ", 1}, {87, "    X   ", 2}, {91, "Uiso    ", 2}, {183, "    Z   ", 4},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.pos);
    EXPECT_EQ(label(e.pos), e.label);
    EXPECT_EQ(st.refvars.KIATO[static_cast<size_t>(e.pos - 1)], e.atom);
  }
  EXPECT_EQ(label(92), std::string(8, ' '));  // U22 of an isotropic atom is not refined
  EXPECT_EQ(st.labelref.KILAB[0], std::string(8, ' '));
  EXPECT_NE(md.check().find("Nparam  Nvar  Natom   Variable"), std::string::npos);
}

TEST_F(VariablesTest, KappaVariablesCarryTheirAtomWhenEverySetHasOne) {
  std::string m = replaced(kBaseModel, "KAPPA 3", "KAPPA 4");
  m = replaced(m, "E 1.1 1.1 1.1 0.0 0.0 0.0 0.9\n", "E 1.1 1.1 1.1 0.0 0.0 0.0 0.9\n 1.02 1.0\n");
  m = replaced(m, "ZX C1 DX1 MON K2", "ZX C1 DX1 MON K4");
  load(m);
  selevar_command(md.st(), "SELE KP1");
  kidefinit(md.st());
  const auto& ka = md.st().refvars.KIATO;
  EXPECT_EQ(ka[18], 1);  // set 1: O1
  EXPECT_EQ(ka[25], 2);  // set 2: O2
  EXPECT_EQ(ka[32], 3);  // set 3: C1
}

TEST_F(VariablesTest, LevelModeLabelsTheSevenKappaPrimes) {
  load(data_file("model_rt_level.par"));
  ZernaState& st = md.st();
  ASSERT_EQ(st.params.NKP2, 7);
  std::fill(st.refinement.KIREF01.begin(), st.refinement.KIREF01.end(), 1);
  kidefinit(st);
  const int first = st.params.NSCALE + 16;  // set 1 starts here, 13 positions per set
  for (int j = 0; j < 7; ++j) EXPECT_EQ(label(first + 6 + j), "KP2" + std::to_string(j) + "#  1");
  EXPECT_EQ(label(first + 13 + 1), "KPE2#  2");  // set 2 is elliptical
  // Anharmonic coefficients after the atoms.
  const int anh = st.param_ref.NPARAB;
  EXPECT_EQ(label(anh + 1), "111 ANH ");
  EXPECT_EQ(st.refvars.KIATO[static_cast<size_t>(anh)], st.param_anh.NATNO[0]);
}

TEST_F(VariablesTest, NoVariable) {
  load(kBaseModel);
  selevar_command(md.st(), "SELE xyz");
  kidefinit(md.st());
  EXPECT_EQ(md.st().refinement.NVAR, 0);
  EXPECT_EQ(md.st().refvars.npacked, 0);
  EXPECT_EQ(md.st().labelref.KILAB.size(), 1u);
}

TEST_F(VariablesTest, ElectroneutralityReference) {
  load(kBaseModel);
  ZernaState& st = md.st();
  selevar_command(st, "SELE VAL");
  // LS keeps every refined Pval.
  st.options.METHOD = "LS";
  selectpv(st);
  EXPECT_EQ(st.refvars.ref_atom, 0);
  EXPECT_EQ(count_refined(st, st.indices.ind_pval), 4);
  // CG fixes the first fully occupied one with multiplicity 1: O1.
  st.options.METHOD = "CG";
  selectpv(st);
  EXPECT_EQ(st.refvars.ref_atom, 1);
  EXPECT_EQ(st.refvars.ref_param, 50);
  EXPECT_EQ(st.refinement.KIREF01[49], 0);
  EXPECT_EQ(count_refined(st, st.indices.ind_pval), 3);
  // Only P00 refined: the reference is a P00 and ref_atom is negative.
  std::fill(st.refinement.KIREF01.begin(), st.refinement.KIREF01.end(), 0);
  st.refinement.KIREF01[st.indices.p00[1] - 1] = 1;  // O2: half occupied
  st.refinement.KIREF01[st.indices.p00[3] - 1] = 1;  // H1
  selectpv(st);
  EXPECT_EQ(st.refvars.ref_atom, -4);
  EXPECT_EQ(st.refvars.ref_param, st.indices.p00[3]);
}

TEST_F(VariablesTest, LoneMonopoleWithConjugateGradients) {
  load(kBaseModel);
  ZernaState& st = md.st();
  st.refinement.KIREF01[st.indices.ind_pval[2] - 1] = 1;
  st.options.METHOD = "CG";
  selectpv(st);
  EXPECT_NE(md.listing().find("Cannot refine only ONE monopole Pval or P00  with CG"), std::string::npos);
  EXPECT_EQ(count_refined(st, st.indices.ind_pval), 0);
  EXPECT_EQ(st.refvars.ref_atom, 0);
}

TEST_F(VariablesTest, StatusCopies) {
  load(kBaseModel);
  ZernaState& st = md.st();
  selevar_command(st, "SELE XYZ");
  setold(st);
  ++st.setup_status.refi_count;
  setold(st);
  ++st.setup_status.refi_count;
  const SetupStatus& s = st.setup_status;
  EXPECT_EQ(s.sele_count_old, s.sele_count);
  EXPECT_EQ(s.para_loaded_old, st.currentstatus.IPARREAD);
  EXPECT_EQ(s.cell_count_old, st.currentstatus.NCELLREAD);
  EXPECT_EQ(s.refi_count, s.refi_count_old + 1);
}

}  // namespace
}  // namespace zerna::testing
