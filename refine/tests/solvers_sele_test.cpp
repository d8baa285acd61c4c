// SELE: class words, atom qualifiers, groups, counts and the monopole rule.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "model_fixture.h"
#include "solvers/solvers.h"
#include "solvers_util.h"

namespace zerna::testing {
namespace {

// The base model: 2 scale factors (FMU is position 3); kappa sets 1 and 2
// plain, set 3 elliptical (positions 19..39, seven per set); atoms from 40:
// O1 (aniso, QUA, axes ZX), O2 (iso, OCT, occupancy 0.5 on a site of
// multiplicity 2, occupancy tied to C1), C1 (iso, DIP, axes 3ZX, occupancy
// tied to O1), H1 (iso, MON). Solvent Ksol 0.5, isotropic overall B.
class SeleTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs on a half-read model.
  void SetUp() override { ASSERT_EQ(md.read_text(kBaseModel), ""); }
  // The ten counts of the listing: SCA XYZ OCC UIJ KP1 KP2 VAL P00 PLM ALL.
  std::array<int, 10> sele(const std::string& text) {
    // The text is appended after the command word, so an empty string gives a SELE without any
    // words.
    selevar_command(md.st(), "SELE  " + text);
    const RefineVars& rv = md.st().refvars;
    // nref_plm also includes the Pval and P00 counts, so they are subtracted to leave the higher
    // multipoles. For VAL that gives 4 - 4 - 0 = 0 in the PLM column.
    return {rv.nref_scale, rv.nref_xyz, rv.nref_occ, rv.nref_uij, rv.nref_kappa1,
            rv.nref_kappa2, rv.nref_pval, rv.nref_p00, rv.nref_plm - rv.nref_pval - rv.nref_p00,
            md.st().refinement.NVAR};
  }
  // Positions count from 1 and the vector from 0. A position of 0 would wrap to a huge index, so
  // pos must be at least 1.
  int flag(int pos) { return md.st().refinement.KIREF01[static_cast<size_t>(pos - 1)]; }
  // gtest builds a new fixture for each test, but repeated sele calls inside one test work on the
  // same state.
  ModelDir md;
};

// ALL comes from NVAR and may exceed the sum of the other nine columns, which have no place for
// solvent, FMU, overall B or extinction. Kappa columns count an elliptical set once: KAP shows 3
// and 3, but ALL is 2 + 2 + 7 = 11.
struct SeleCase {
  const char* text;
  std::array<int, 10> counts;  // SCA XYZ OCC UIJ KP1 KP2 VAL P00 PLM ALL
};

// Class words, qualifiers and group separators.
const SeleCase kGrammar[] = {
    {"XYZ", {0, 12, 0, 0, 0, 0, 0, 0, 0, 12}},
    {"UIJ", {0, 0, 0, 9, 0, 0, 0, 0, 0, 9}},
    {"XYZ UIJ NOH", {0, 9, 0, 8, 0, 0, 0, 0, 0, 17}},
    {"SCA", {2, 0, 0, 0, 0, 0, 0, 0, 0, 2}},
    {"SC2 SC5", {1, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
    {"VAL", {0, 0, 0, 0, 0, 0, 4, 0, 0, 4}},
    {"PLM", {0, 0, 0, 0, 0, 0, 0, 0, 26, 26}},
    {"MNZ", {0, 0, 0, 0, 0, 0, 0, 0, 19, 19}},
    {"DIP", {0, 0, 0, 0, 0, 0, 0, 0, 9, 9}},
    {"QUA", {0, 0, 0, 0, 0, 0, 0, 0, 10, 10}},
    {"OCT", {0, 0, 0, 0, 0, 0, 0, 0, 7, 7}},
    {"KAP", {0, 0, 0, 0, 3, 3, 0, 0, 0, 11}},
    {"KP1", {0, 0, 0, 0, 3, 0, 0, 0, 0, 8}},
    {"SOL", {0, 0, 0, 0, 0, 0, 0, 0, 0, 2}},
    {"BOV FMU EXT", {0, 0, 0, 0, 0, 0, 0, 0, 0, 3}},
    {"XYZ UIJ NOH B<5 + XYZ WAT", {0, 9, 0, 8, 0, 0, 0, 0, 0, 17}},
    {"XYZ +UIJ", {0, 12, 0, 0, 0, 0, 0, 0, 0, 12}},
    {"XYZ + UIJ", {0, 12, 0, 9, 0, 0, 0, 0, 0, 21}},
    {"XYZ+UIJ", {0, 12, 0, 0, 0, 0, 0, 0, 0, 12}},
    {"XYZW", {0, 12, 0, 0, 0, 0, 0, 0, 0, 12}},
    {"{XYZ", {0, 12, 0, 0, 0, 0, 0, 0, 0, 12}},
    {"xyz", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"HYD VIR XYZ", {0, 3, 0, 0, 0, 0, 0, 0, 0, 3}},
    {"XYZ CHEM O", {0, 6, 0, 0, 0, 0, 0, 0, 0, 6}},
    {"XYZ CHEM O CHEM H", {0, 9, 0, 0, 0, 0, 0, 0, 0, 9}},
    {"UIJ ANI", {0, 0, 0, 6, 0, 0, 0, 0, 0, 6}},
    {"UIJ ISO", {0, 0, 0, 3, 0, 0, 0, 0, 0, 3}},
    {"XYZ DIS", {0, 3, 0, 0, 0, 0, 0, 0, 0, 3}},
    {"XYZ NOD", {0, 9, 0, 0, 0, 0, 0, 0, 0, 9}},
    {"XYZ NOO", {0, 6, 0, 0, 0, 0, 0, 0, 0, 6}},
    {"XYZ NOZ", {0, 12, 0, 0, 0, 0, 0, 0, 0, 12}},
    {"XYZ HYD ISO", {0, 3, 0, 0, 0, 0, 0, 0, 0, 3}},
    {"XYZ B>2", {0, 3, 0, 0, 0, 0, 0, 0, 0, 3}},
    {"OCC", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"P00", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
};

// Rows run one after another on the same model, so each also checks that the previous selection is
// gone. The multipole rows add up: DIP 3 atoms x 3 = 9, QUA 2 x 5 = 10, OCT 7, together the 26 of
// PLM. A plus sign separates groups only with blanks on both sides: "XYZ + UIJ" gives 12 + 9 = 21,
// "XYZ +UIJ" only 12.
TEST_F(SeleTest, GrammarTable) {
  for (const SeleCase& c : kGrammar) {
    SCOPED_TRACE(std::string("SELE ") + c.text);
    EXPECT_EQ(sele(c.text), c.counts);
  }
}

TEST_F(SeleTest, WordOrderDoesNotMatter) {
  sele("SCA XYZ");
  // This has to be a copy, because the next sele call rewrites KIREF01.
  const std::vector<int32_t> a = md.st().refinement.KIREF01;
  sele("XYZ SCA");
  EXPECT_EQ(md.st().refinement.KIREF01, a);
}

TEST_F(SeleTest, PositionsOfGlobalAndKappaClasses) {
  sele("SOL");
  EXPECT_EQ(flag(10), 1);  // Ksol
  EXPECT_EQ(flag(11), 1);  // Bsol, Ksol not zero
  sele("BOV FMU EXT");
  EXPECT_EQ(flag(3), 1);
  EXPECT_EQ(flag(4), 1);  // isotropic overall: one position
  EXPECT_EQ(flag(5), 0);
  EXPECT_EQ(flag(12), 1);
  sele("KAP");
  // A plain set uses only the first and last of its seven positions (19 and 25, 26 and 32), the
  // elliptical set all of 33 to 39.
  for (int p : {19, 25, 26, 32, 33, 34, 35, 36, 37, 38, 39}) EXPECT_EQ(flag(p), 1) << p;
  for (int p : {20, 27, 31}) EXPECT_EQ(flag(p), 0) << p;
}

TEST_F(SeleTest, HydrogenAndVirtualTogether) {
  // The two words must unite: no atom is both hydrogen and virtual, so an intersection would
  // select nothing.
  sele("HYD VIR XYZ");
  EXPECT_NE(md.listing().find("HYD & VIR :   only HYDrogen (H) & VIRtual (Q) atoms refined"), std::string::npos);
  // The block of H1 starts at 40 + 3 x 47 = 181, and its first three positions are x, y and z.
  for (int p : {181, 182, 183}) EXPECT_EQ(flag(p), 1);
}

TEST_F(SeleTest, GroupsAreUnitedAndAnnounced) {
  sele("XYZ UIJ NOH B<5 + XYZ WAT");
  // Two groups have one separator, hence exactly one notice.
  EXPECT_EQ(occurrences(md.listing(), " +   combining selections"), 1);
}

TEST_F(SeleTest, InvalidScaleFactorWarns) {
  // The model has two scale factors, so SC2 is accepted and SC5 only warns. The valid word must
  // still take effect.
  sele("SC2 SC5");
  EXPECT_EQ(flag(2), 1);
  EXPECT_EQ(flag(1), 0);
  const std::string l = md.listing();
  EXPECT_NE(l.find("#### WARNING !!!!!!! SC5"), std::string::npos) << l;
  EXPECT_NE(l.find("There are only  2 scale factors"), std::string::npos);
}

TEST_F(SeleTest, LoneMonopoleIsDeselected) {
  // HYD narrows VAL to the single Pval of H1, at position 191, which is the case the rule rejects.
  sele("VAL HYD");
  const std::string l = md.listing();
  EXPECT_NE(l.find("Cannot refine only one P00 or Pval monopole"), std::string::npos) << l;
  EXPECT_NE(l.find("The refined P00 or Pval variable was deselected"), std::string::npos);
  EXPECT_NE(l.find("NO variable  selected after application of constraints"), std::string::npos);
  // The count and the flag are checked separately, since both have to reflect the deselection.
  EXPECT_EQ(md.st().refinement.NVAR, 0);
  EXPECT_EQ(flag(191), 0);
}

TEST_F(SeleTest, NothingSelectedListsTheVocabulary) {
  sele("");
  const std::string l = md.listing();
  EXPECT_NE(l.find("NO variable   selected"), std::string::npos);
  EXPECT_NE(l.find("XYZ OCC UIJ VAL PLM P00 DIP DPH QUA OCT HEX MNZ"), std::string::npos);
  EXPECT_NE(l.find("example:  SELE  XYZ UIJ NOH  B<5  + XYZ WAT"), std::string::npos);
}

TEST_F(SeleTest, NothingSelectedByP00ExplainsTheRule) {
  // P00 is a known word, yet it selects nothing in this model, so the specific notice is expected.
  sele("P00");
  const std::string l = md.listing();
  EXPECT_NE(l.find("notice: P00 values are refined only if non-zero"), std::string::npos) << l;
  EXPECT_NE(l.find("with a command : FILE  SELE  refP00"), std::string::npos);
}

TEST_F(SeleTest, AnharmonicWordWithoutAnharmonicAtoms) {
  sele("ANH");
  const std::string l = md.listing();
  EXPECT_NE(l.find("SELE ANH  ::: there are NO ANHarmonic atoms !!!"), std::string::npos);
  EXPECT_NE(l.find("NO variable selected by ANH keyword as no atom is ANHarmonic"), std::string::npos);
}

TEST_F(SeleTest, CountsAreListed) {
  sele("XYZ UIJ NOH");
  // The two literals join into one string, so the numbers must directly follow the heading line,
  // each right-aligned in six characters.
  EXPECT_NE(md.listing().find("   SCA   XYZ   OCC   UIJ   KP1   KP2   VAL   P00   PLM   ALL \n"
                              "     0     9     0     8     0     0     0     0     0    17"),
            std::string::npos)
      << md.listing();
}

TEST_F(SeleTest, UnreadableThresholdIsFatal) {
  // One threshold has no number at all and the other has a letter in its place. The second runs on
  // the state left by the first exception.
  for (const char* w : {"XYZ B>", "XYZ B<X"}) {
    SCOPED_TRACE(w);
    try {
      sele(w);
      FAIL() << "expected a fatal error";
    } catch (const ZernaError& e) {
      EXPECT_NE(std::string(e.what()).find("CANNOT READ B-Factor after SELE:"), std::string::npos);
    }
  }
}

// A plain TEST without the fixture, because SetUp would load the very model that has to be absent
// here.
TEST(Sele, NeedsAParameterFile) {
  ModelDir md;
  try {
    selevar_command(md.st(), "SELE XYZ");
    FAIL() << "expected a fatal error";
  } catch (const ZernaError& e) {
    EXPECT_NE(std::string(e.what()).find("PARA"), std::string::npos) << e.what();
  }
}

// Qualifiers one by one on a mask of the four atoms.
struct QualifierCase {
  const char* word;
  // One entry per atom in model order O1, O2, C1, H1, where 1 means the atom stays selected.
  std::vector<int32_t> kept;
};

// HYV matches HYD here because the model has no virtual atoms. Class words such as XYZ and BOV are
// not qualifiers and must leave the mask alone.
TEST_F(SeleTest, AtomQualifiers) {
  const QualifierCase cases[] = {
      {"HYD", {0, 0, 0, 1}}, {"HYDRO", {0, 0, 0, 1}}, {"NOH", {1, 1, 1, 0}}, {"HYV", {0, 0, 0, 1}},
      {"VIR", {0, 0, 0, 0}}, {"NOV", {1, 1, 1, 1}},   {"DIS", {0, 1, 0, 0}}, {"NDI", {1, 0, 1, 1}},
      {"NOD", {1, 0, 1, 1}}, {"NOW", {1, 1, 1, 1}},   {"WAT", {0, 0, 0, 0}}, {"HOH", {0, 0, 0, 0}},
      {"NOO", {0, 0, 1, 1}}, {"ONO", {1, 1, 0, 0}},   {"ANI", {1, 0, 0, 0}}, {"ISO", {0, 1, 1, 1}},
      {"B>0", {1, 1, 1, 1}}, {"B<0", {0, 0, 0, 0}},   {"XYZ", {1, 1, 1, 1}}, {"BOV", {1, 1, 1, 1}},
  };
  for (const QualifierCase& c : cases) {
    SCOPED_TRACE(c.word);
    // decodeseleatom edits the mask in place, so every word starts from a new one with all atoms
    // selected. Otherwise the zeros left by HYD would hide the result of NOH.
    std::vector<int32_t> mask(4, 1);
    decodeseleatom(md.st(), c.word, mask);
    EXPECT_EQ(mask, c.kept);
  }
}

}  // namespace
}  // namespace zerna::testing
