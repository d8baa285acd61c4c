// Selection file: sections, corrections, and reading back the program's
// own flag file in both kappa modes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "model/model_services.h"
#include "model_fixture.h"
#include "solvers/solvers.h"
#include "solvers_util.h"

namespace zerna::testing {
namespace {

// Positions of the base model: scale 1-2, FMU 3, overall 4-9, solvent
// 10-11, extinction 12-18, kappa sets from 19 (7 each), atoms from 40 (47
// each): O1 40, O2 87, C1 134, H1 181.
class SeleFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(md.read_text(kBaseModel), ""); }
  // Reads a selection file given as text; returns the fatal message or "".
  std::string read(const std::string& text) {
    md.write("sel.txt", text);
    try {
      selevar_command(md.st(), "FILE sel.txt");
    } catch (const ZernaError& e) {
      return e.what();
    }
    return "";
  }
  int flag(int pos) { return md.st().refinement.KIREF01[static_cast<size_t>(pos - 1)]; }
  int total() {
    int n = 0;
    for (int32_t f : md.st().refinement.KIREF01) n += f;
    return n;
  }
  ModelDir md;
};

TEST_F(SeleFileTest, OnlyStop) {
  EXPECT_EQ(read("STOP\n"), "");
  EXPECT_EQ(total(), 0);
  EXPECT_NE(md.check().find("nb variables :  0"), std::string::npos);
}

TEST_F(SeleFileTest, MissingStopIsFatal) {
  const std::string msg = read("SCALE\n11\n");
  EXPECT_NE(msg.find("END OF READING in REFINEMENT SELECTION FILE, LIGN#"), std::string::npos) << msg;
  EXPECT_NE(md.listing().find("LAST LINE FOUND= 11"), std::string::npos);
}

TEST_F(SeleFileTest, MissingFileIsFatal) {
  const std::string msg = read("STOP\n").empty() ? std::string() : "x";
  ASSERT_EQ(msg, "");
  try {
    selevar_command(md.st(), "SELE FILE nosuch.txt");
    FAIL();
  } catch (const ZernaError& e) {
    EXPECT_NE(std::string(e.what()).find("(FILE SELE)  : REFINEMENT FILE DOES NOT EXIST"), std::string::npos);
  }
}

TEST_F(SeleFileTest, GlobalSections) {
  EXPECT_EQ(read("! comment\n\nSCALE\n01\nFMULT\n1\nUOVER\n100000\nSOLVT\n11\nEXTIN\n1000000\nSTOP\n"), "");
  for (int p : {2, 3, 4, 10, 11, 12}) EXPECT_EQ(flag(p), 1) << p;
  EXPECT_EQ(total(), 6);
}

TEST_F(SeleFileTest, UnknownAndIndentedKeywords) {
  EXPECT_EQ(read("scale\n     SCALE\nSTOP\n"), "");
  const std::string l = md.listing();
  EXPECT_NE(l.find("UNRECOGNIZED KEYWORD IN PARAMETER SELECTION FILE: 'scale'"), std::string::npos) << l;
  EXPECT_EQ(occurrences(l, "UNRECOGNIZED KEYWORD"), 1);
}

TEST_F(SeleFileTest, KappaWords) {
  // Set 1 plain "11", set 2 plain "10", set 3 elliptical with all seven.
  EXPECT_EQ(read("KAPPA\n11 10 1111111\nSTOP\n"), "");
  for (int p : {19, 25, 26, 33, 34, 35, 36, 37, 38, 39}) EXPECT_EQ(flag(p), 1) << p;
  EXPECT_EQ(flag(32), 0);
  EXPECT_EQ(total(), 10);
  const std::string msg = read("KAPPA\n1 11 11\nSTOP\n");
  EXPECT_NE(msg.find("Problem in reading if (KAPA1,KAPA2) kappas are"), std::string::npos) << msg;
}

TEST_F(SeleFileTest, AtomLinesAndTheirCorrections) {
  const std::string atoms =
      "ATOMS\n"
      "1111111111 11 111 11111                                     O1\n"  // O1: occupancy with monopoles
      "! a comment line between atoms\n"
      "\n"
      "1111111111 11 111 11111 1111111                             O2\n"  // O2: isotropic, occupancy tied
      "111 000000 11 111                                           C1\n"
      "1111                                                        H1\n";  // hydrogen occupancy
  EXPECT_EQ(read(atoms + "STOP\n"), "");
  const std::string l = md.listing();
  // O1: occupancy together with Pval and P00: the monopoles go.
  EXPECT_EQ(flag(43), 1);
  EXPECT_EQ(flag(50), 0);
  EXPECT_EQ(flag(51), 0);
  EXPECT_NE(l.find("OCCUPANCY & Pv OR P00"), std::string::npos);
  // O2: isotropic, so U22..U23 go and Uiso stays; its occupancy is tied.
  EXPECT_EQ(flag(91), 1);
  for (int p = 92; p <= 96; ++p) EXPECT_EQ(flag(p), 0) << p;
  EXPECT_EQ(flag(90), 0);
  EXPECT_NE(l.find("CANNOT REFINE UIJ of ISOTROPIC ATOM"), std::string::npos);
  EXPECT_NE(l.find("REFINEMENT OF OCCUPANCY OF"), std::string::npos);
  // C1 (dipoles) keeps its dipoles; H1 (monopoles only) keeps its occupancy
  // with a warning.
  for (int p = 146; p <= 148; ++p) EXPECT_EQ(flag(p), 1) << p;
  EXPECT_EQ(flag(184), 1);
  EXPECT_NE(l.find("Refinement of hydrogen atom occupancyis not recommended"), std::string::npos);
}

TEST_F(SeleFileTest, MultipolesBeyondTheLevelAreCleared) {
  EXPECT_EQ(read("ATOMS\n000000000000000000000\n0\n000 000000 00 111 11111\n000 000000 00 111\nSTOP\n"), "");
  for (int p = 146; p <= 148; ++p) EXPECT_EQ(flag(p), 1) << "C1 dipoles";
  for (int p = 149; p <= 153; ++p) EXPECT_EQ(flag(p), 0) << "C1 has no quadrupoles";
  EXPECT_NE(md.listing().find("CANNOT REFINE MULTIPOLES BEYOND DIPOLES"), std::string::npos);
  for (int p = 193; p <= 195; ++p) EXPECT_EQ(flag(p), 0) << "H1 is spherical";
}

TEST_F(SeleFileTest, ConstrainedMultipolesMoveToTheReferenceAtom) {
  md.st().params.ATOME[2].MLINK = 1;  // C1 follows O1
  EXPECT_EQ(read("ATOMS\n000\n000\n000 000000 00 111\n000\nSTOP\n"), "");
  for (int p = 52; p <= 54; ++p) EXPECT_EQ(flag(p), 1) << "O1 dipoles";
  for (int p = 146; p <= 148; ++p) EXPECT_EQ(flag(p), 0) << "C1 dipoles";
  EXPECT_NE(md.listing().find("REFINEMENTs OF MULTIPOLES OR VALENCE POPULATIONS"), std::string::npos);
}

TEST_F(SeleFileTest, BadCharacterInAnAtomLineIsFatal) {
  const std::string msg = read("ATOMS\n11x\nSTOP\n");
  EXPECT_NE(msg.find("ERROR IN READING 0/1 REFINEMENT FLAGS for atom #"), std::string::npos) << msg;
}

// SELE, the flag writer, then the reader: the same flags come back.
void expect_round_trip(ModelDir& md, const std::string& sele) {
  ZernaState& st = md.st();
  selevar_command(st, "SELE " + sele);
  const std::vector<int32_t> before = st.refinement.KIREF01;
  int n = 0;
  for (int32_t f : before) n += f;
  ASSERT_GT(n, 0);
  writeref(st, "ref_current.txt");
  selevar_command(st, "FILE ref_current.txt");
  EXPECT_EQ(st.refinement.KIREF01, before);
  // The same file through SELE FILE.
  selevar_command(st, "SELE FILE ref_current.txt");
  EXPECT_EQ(st.refinement.KIREF01, before);
}

TEST(SeleFileRoundTrip, K1K2Model) {
  ModelDir md;
  ASSERT_EQ(md.read_text(kBaseModel), "");
  expect_round_trip(md, "SCA FMU BOV SOL EXT KAP XYZ UIJ PLM");
}

TEST(SeleFileRoundTrip, LevelModelWithEllipticalSetAndAnharmonicAtoms) {
  ModelDir md;
  ASSERT_EQ(md.read_text(data_file("model_rt_level.par")), "");
  ASSERT_EQ(md.st().params.KAPPA_MODE.substr(0, 5), "LEVEL");
  expect_round_trip(md, "SCA KAP XYZ UIJ PLM ANH");
  // Kappa' flags of a plain set sit at its positions 7..13.
  const ZernaState& st = md.st();
  int kp2 = 0;
  for (int32_t p : st.indices.p_kappa2) kp2 += st.refinement.KIREF01[static_cast<size_t>(p - 1)];
  EXPECT_GT(kp2, 1);
}

}  // namespace
}  // namespace zerna::testing
