// The small text services of the export writers: values with standard
// uncertainties in CIF notation, the fraction and axis texts of symmetry
// cards, XD atom labels, default file names and parameter counts.
#include <gtest/gtest.h>

#include <utility>

#include "exports/cif_numbers.h"
#include "exports/cif_parts.h"
#include "exports/export_common.h"
#include "exports/exports.h"
#include "exports/symmetry_cards.h"
#include "model/param_writer.h"
#include "test_support.h"

namespace zerna {
namespace {

struct Nn12Case {
  float value, su;
  int nn1, nn2_in;
  const char* text;
  int nn2_out;
};

TEST(ExportsText, SigCifNn12) {
  const Nn12Case cases[] = {
      {90.0f, 0.0f, 5, 4, "90.", 20},             // integral without s.u.: no decimals
      {0.25f, 0.0f, 3, 5, " 0.25000", 8},         // F8.5, leading blank kept
      {0.25f, 0.0f, 0, 0, "   0.2500", 9},        // F9.4
      {0.123456789f, 0.0f, 3, 9, " 0.1234568", 10},  // decimals clamped to 7
      {0.23456f, 0.00023f, 3, 5, " 0.2346(2)", 11},
      {10.2346f, 0.0003f, 5, 4, " 10.2346(3)", 13},
      {1.0f, 0.00195f, 3, 5, " 1.000(2)", 10},     // 1.95 accepted, 19.5 not
      {1.0f, 0.00194f, 3, 5, " 1.0000(19)", 11},
      {1.0f, 0.0016f, 3, 5, " 1.0000(16)", 11},
      {1.0f, 0.95f, 3, 5, " 1.0(10)", 8},
      {2345.0f, 2.3f, 5, 4, " 2345.(2)", 9},
  };
  for (const Nn12Case& c : cases) {
    int nn2 = c.nn2_in;
    EXPECT_EQ(sig_cif_nn12(c.value, c.su, c.nn1, nn2), c.text) << c.value << " " << c.su;
    EXPECT_EQ(nn2, c.nn2_out) << c.value << " " << c.su;
  }
  int nn2 = 5;
  EXPECT_EQ(sig_cif_nn12(123.456f, 1e-10f, 5, nn2), " 123.45600");  // no decimals for the s.u.: the value alone
}

TEST(ExportsText, SigCif) {
  struct Case {
    float value, su;
    int ndig_in;
    const char* text;
    int ndig_out;
  } cases[] = {
      {12.34f, 0.5f, 0, " 12.3(5)", 9},
      {2345.0f, 2.3f, 0, " 2345(2)", 9},
      {1.5f, 0.0f, 9, " 1.500000", 6},
      {1.5f, 0.0f, 0, "   1.5000", 0},
      {3.0f, 0.0f, 3, "3.", 3},
      {0.5f, 0.03f, 0, " 0.50(3)", 9},
  };
  for (const auto& c : cases) {
    int nd = c.ndig_in;
    EXPECT_EQ(sig_cif(c.value, c.su, nd), c.text) << c.value << " " << c.su;
    EXPECT_EQ(nd, c.ndig_out) << c.value << " " << c.su;
  }
}

TEST(ExportsText, FractionsAndAxisLetters) {
  const std::pair<float, const char*> frac[] = {
      {0.5f, "+1/2"}, {1.5f, "+1/2"}, {-0.333f, "-1/3"}, {-1.333f, "-1/3"}, {1.0f, ""}, {0.0f, ""},
      {0.6666667f, "+2/3"}, {0.125f, "+1/8"}, {0.375f, "+3/8"}, {-0.875f, "-7/8"}, {0.0833333f, "+1/12"},
      {0.99933f, ""}, {0.005f, ""}};
  for (const auto& [v, t] : frac) EXPECT_EQ(real2frac(v), t) << v;
  EXPECT_EQ(mat2pos({-1, 1, 0}), "-x+y");
  EXPECT_EQ(mat2pos({0, 0, 1}), "+z");
  EXPECT_EQ(mat2pos({0.5f, 0, 0}), "");
}

// Zero shortening of the MOLLY and parameter-file lines keeps the sign of a
// negative value right after a zero.
TEST(ExportsText, ZeroShorteningKeepsTheNextSign) {
  EXPECT_EQ(clearzero(" 0.010000 0.000000-0.001000 0.000000", 1).substr(0, 40),
            " 0.010000 0.       -.001000 0.          ");
  EXPECT_EQ(clearzero(" 1.000 0.000 -0.500", 0).substr(0, 20), " 1.000 0.    -0.500 ");
}

TEST(ExportsText, CardsOfACentredLattice) {
  SymmModule sy;
  sy.NSYM = 2;
  sy.CENTRO = 1;
  sy.LATTICE = "C";
  // x, y, z and -x, y, -z+1/2 (ROT_SYM holds the transposed matrix).
  sy.ROT_SYM[0] = Mat3f{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  sy.ROT_SYM[1] = Mat3f{{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};
  sy.TRAN_SYM[1] = {0.0f, 0.0f, 0.5f};
  const std::vector<std::string> c = symmetry_cards(sy, "'");
  const std::vector<std::string> want = {"'x, y, z'",           "'-x, y, -z+1/2'",       "'-x, -y, -z'",
                                         "'x, -y, z+1/2'",      "'x+1/2, y+1/2, z'",     "'-x+1/2, y+1/2, -z+1/2'",
                                         "'-x+1/2, -y+1/2, -z'", "'x+1/2, -y+1/2, z+1/2'"};
  EXPECT_EQ(c, want);
  // A coordinate without a rotation term is the fraction alone.
  sy.NSYM = 1;
  sy.CENTRO = 0;
  sy.LATTICE = "P";
  sy.ROT_SYM[0] = Mat3f{{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  sy.TRAN_SYM[0] = {0.5f, 0.0f, 0.0f};
  EXPECT_EQ(symmetry_cards(sy, "'").front(), "'1/2, y, z'");
}

// A code's spellings give one CIF text: a digit 0 is no shift (it was read
// as five cells down, "05502" giving 2_055), a blank number digit and an
// operator number alone are the two-digit number.
TEST(ExportsText, SiteSymmetryOfEverySpellingOfACode) {
  testsupport::StateDir d("zerna_exports_");
  SymmModule& sy = d.st().symmmodule;
  sy.NSYM = 4;
  sy.LATTICE = "P";
  const std::pair<const char*, const char*> cases[] = {
      {"05501", " .       "}, {"55001", " .       "}, {"5551", " .       "}, {"1", " .       "},
      {"05502", " 2_555   "}, {"06402", " 2_564   "}, {"2", " 2_555   "}, {"555 2", " 2_555   "},
      {"00052", " 6_555   "},
  };
  for (const auto& [code, want] : cases) EXPECT_EQ(sym_for_cif(d.st(), code), want) << code;
}

// Site-symmetry texts point at the row of the CIF's symmetry loop that holds
// the operator, with the translation relative to that row.
TEST(ExportsText, SiteSymmetryTexts) {
  testsupport::StateDir d("zerna_exports_");
  SymmModule& sy = d.st().symmmodule;
  sy.NSYM = 4;
  sy.LATTICE = "P";
  EXPECT_EQ(sym_for_cif(d.st(), "56502"), " 2_565   ");
  EXPECT_EQ(sym_for_cif(d.st(), "55552"), " 6_555   ");
  EXPECT_EQ(sym_for_cif(d.st(), "55501   "), " .       ");
  EXPECT_EQ(sym_for_cif(d.st(), ""), " .       ");
  sy.NSYM = 2;
  sy.CENTRO = 1;
  sy.LATTICE = "C";  // rows: 1-2 x, 3-4 inverted, 5-6 +C, 7-8 inverted +C
  EXPECT_EQ(sym_for_cif(d.st(), "55501+C"), " 5_555   ");
  EXPECT_EQ(sym_for_cif(d.st(), "55552+C"), " 8_555   ");
  EXPECT_EQ(sym_for_cif(d.st(), "56501-C"), " 5_455   ");  // -1/2 is +1/2 less a cell
  sy.LATTICE = "F";  // rows: 1-4 x and inverted, then +A +B +C, then inverted +A +B +C
  EXPECT_EQ(sym_for_cif(d.st(), "55502+B"), " 8_555   ");
  EXPECT_EQ(sym_for_cif(d.st(), "55551+C"), "15_555   ");
  // A translation that the centring takes past a cell: the row prints
  // 1/2-x plus 1/2 as -x, so the code's digits gain that cell.
  sy.NSYM = 2;
  sy.CENTRO = 0;
  sy.LATTICE = "I";  // rows: 1-2 x, 3-4 +I
  sy.TRAN_SYM[0] = {0.0f, 0.0f, 0.0f};
  sy.TRAN_SYM[1] = {0.5f, 0.5f, 0.5f};
  EXPECT_EQ(sym_for_cif(d.st(), "45402+I"), " 4_565   ");
  EXPECT_EQ(sym_for_cif(d.st(), "45401+I"), " 3_454   ");
  EXPECT_EQ(sym_for_cif(d.st(), "45402-I"), " 4_454   ");  // t - s = 0 is row 4 less a cell
  EXPECT_EQ(sym_for_cif(d.st(), "45402"), " 2_454   ");
}

TEST(ExportsText, XdLabelsAndFileNames) {
  testsupport::StateDir d("zerna_exports_");
  ZernaState& st = d.st();
  const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
      {{"C12", "C"}, "C(12)  "}, {{"CL1", "Cl"}, "CL(1)  "}, {{"H1A", "H"}, "H(1A)  "},
      {{"C12AB", "C"}, "C(12AB)"}, {{"X1", ""}, "(X1)   "}, {{"O", "O"}, "O      "}};
  st.params.NATOM = 1;
  st.params.ATOME.resize(1);
  for (const auto& [in, want] : cases) {
    st.params.ATOME[0].NAME = in.first;
    st.params.ATOME[0].CHEM = in.second;
    EXPECT_EQ(addbrackets(st, 1), want) << in.first;
  }
  using exportx::base_before_dot;
  EXPECT_EQ(base_before_dot("mol.new.par"), "mol");
  EXPECT_EQ(base_before_dot("/a.b/c/mol_02.par"), "/a.b/c/mol_02");  // dots of the folder stay
  EXPECT_EQ(base_before_dot("/dir/.hidden"), "/dir/.hidden");
}

TEST(ExportsText, ParameterCounts) {
  testsupport::StateDir d("zerna_exports_");
  ZernaState& st = d.st();
  Params& p = st.params;
  p.NSCALE = 2;  // one scale factor and the FMULT slot
  p.SCALEF[0] = 1.0f;
  p.SCALEF[1] = 1.0f;
  p.NATOM = 2;
  p.ATOME.resize(2);
  for (AtomRec& a : p.ATOME) {
    a.OCC = 1.0f;
    a.MULT = 1.0f;
  }
  p.ATOME[0].UIJ = {0.01f, 0.01f, 0.01f, 0.0f, 0.0f, 0.0f};
  p.ATOME[0].PVAL = 4.0f;
  p.ATOME[1].UIJ = {0.5f, 0, 0, 0, 0, 0};
  p.ATOME[1].PVAL = 4.12f;
  p.ATOME[1].PLM[3] = 0.1f;
  // n - 1 = 1, atoms: 3 + 3 and 3 + 1; countpar adds Pval 4.12 and one Plm.
  EXPECT_EQ(countpar_sxu(st), 1 + 6 + 4);
  EXPECT_EQ(countpar(st), 1 + 6 + 4 + 2);
  p.ATOME[1].OCC = 0.5f;
  EXPECT_EQ(countpar_sxu(st), 11);  // occupancy without constraint adds nothing
  p.ATOME[1].QLINK = 1;
  EXPECT_EQ(countpar_sxu(st), 12);
  p.SCALEF[1] = 0.8f;
  EXPECT_EQ(countpar_sxu(st), 13);
}

}  // namespace
}  // namespace zerna
