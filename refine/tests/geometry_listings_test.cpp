// The geometry listings as a user drives them: WRIT DIST (all bonds, bonds
// of a bond charge, bonds to an EQUIV copy, chosen pairs with SYM), WRIT
// ANGL (disorder parts, symmetry columns, chosen triples), WRIT DIHE (start
// atom, residue columns, CIF rows), and the hints printed without a
// full-matrix refinement.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "Lib/fortran_io.h"
#include "geometry/geom_listings.h"
#include "geometry_fixture.h"

namespace zerna {
namespace {

using geomtest::GAtom;
using geomtest::GModel;
using geomtest::Session;

// An ethanol-like chain C1-C2-O1-H1 with a bond charge between C1 and C2,
// a second residue, and an EQUIV copy of C3 bonded to C1 across the cell.
GModel chain() {
  GModel m;
  m.equiv = "45501";
  m.atoms = {{"C1", "C", 0.05, 0.50, 0.50}, {"C2", "C", 0.20, 0.50, 0.50}, {"O1", "O", 0.25, 0.63, 0.50},
             {"H1", "H", 0.34, 0.63, 0.52}, {"Q1", "Q", 0.125, 0.50, 0.50}, {"C3", "C", 0.90, 0.50, 0.52}};
  m.atoms[5].nres = 2;
  return m;
}

TEST(GeometryListings, DistancesWithoutFullMatrix) {
  Session s;
  geomtest::load(s, chain());
  ASSERT_EQ(s.run({"WRIT DIST"}), "");
  const std::string lst = s.listing();
  EXPECT_NE(lst.find(" UNCERTAINTIES NOT AVAILABLE"), std::string::npos);
  EXPECT_NE(lst.find("To obtain sigmas, refine  with normal matrix inversion: use \"LS\" method instead of \"CG\""),
            std::string::npos);
  // Each bond once, from its lower atom; the bond charge lists its bonds to
  // lower-numbered atoms too; the copy of C3 carries its code.
  EXPECT_EQ(testsupport::count_of(lst, "C1    MOL    1  --  C2    MOL    1"), 1);
  EXPECT_EQ(testsupport::count_of(lst, "C2    MOL    1  --  C1"), 0);
  EXPECT_EQ(testsupport::count_of(lst, "Q1    MOL    1  --  C1    MOL    1"), 1);
  EXPECT_EQ(testsupport::count_of(lst, "Q1    MOL    1  --  C2    MOL    1"), 1);
  EXPECT_TRUE(std::regex_search(lst, std::regex(R"(C1    MOL    1  --  C3    MOL    2  45501      1\.5\d+ {11}   \.\.\. \.\.\.)")))
      << lst;
}

TEST(GeometryListings, ChosenPairsAndTriples) {
  Session s;
  geomtest::load(s, chain());
  ASSERT_EQ(s.run({"WRIT DIST C1 1 O1 1", "SHOW DIST C1 1 C3 2 SYM 45501", "WRIT DIST C1 1 C3 2 SYM 55501",
                   "WRIT ANGL C1 1 C2 1 O1 1", "WRIT ANGL C2 1 C1 1 C3 2 SYM 45501"}),
            "");
  const std::string lst = s.listing();
  EXPECT_TRUE(std::regex_search(lst, std::regex(R"(SHOW DIST  +1 MOL C1 +& +1 MOL O1 +2\.\d{5})")));
  EXPECT_TRUE(std::regex_search(lst, std::regex(R"(SHOW DIST  +1 MOL C1 +& +2 MOL C3 +1\.5\d{4})"))) << lst;
  EXPECT_EQ(testsupport::count_of(lst, "2nd atom SYM   45501"), 1) << "55501 prints no operator line";
  EXPECT_NE(lst.find("X-1 ; Y ; Z"), std::string::npos);
  EXPECT_TRUE(std::regex_search(lst, std::regex(R"(ANGLE C1   MOL   1 / C2   MOL   1 \\ O1   MOL   1\nANGLE +1\d\d\.\d{3}\+/- 0\.00)")))
      << lst;
  EXPECT_NE(lst.find("3rd ATOM  SYM:    45501"), std::string::npos);
  ASSERT_EQ(s.run({"WRIT DIST C1 1 C1 1"}), "");
  EXPECT_NE(s.listing().find("two atoms are identical"), std::string::npos);
}

// Two outer atoms in different disorder parts form no angle; a blank part
// passes with either.
TEST(GeometryListings, AnglesSkipOtherDisorderParts) {
  GModel m;
  m.atoms = {{"C1", "C", 0.5, 0.5, 0.5}, {"O1a", "O", 0.643, 0.5, 0.5, 0.5}, {"O1b", "O", 0.5, 0.643, 0.5, 0.5},
             {"H1", "H", 0.5, 0.5, 0.597}};
  m.atoms[2].name = "O2b";
  Session s;
  geomtest::load(s, m);
  ASSERT_EQ(s.run({"WRIT ANGL"}), "");
  const std::string lst = s.listing();
  EXPECT_EQ(testsupport::count_of(lst, "/ C1   MOL   1 \\"), 2) << lst;
  EXPECT_EQ(lst.find("O1a  MOL   1 / C1   MOL   1 \\ O2b"), std::string::npos);
}

TEST(GeometryListings, TorsionsFromAnAtomAndTheirCifRows) {
  Session s;
  geomtest::load(s, chain());
  ASSERT_EQ(s.run({"WRIT DIHE", "WRIT DIHE ATOM C1", "WRIT DIHE ATO X9"}), "");
  const std::string lst = s.listing();
  // C1-C2-O1-H1 (one residue: no residue columns for B, C, D) and its
  // reverse is never listed (D > A).
  EXPECT_TRUE(std::regex_search(lst, std::regex(R"(  MOL    1 C1    ,       C2    ,       O1    ,       H1 +-?\d+\.\d{3} )"))) << lst;
  EXPECT_NE(lst.find("printing dihedral angles starting from atom(s) named: C1"), std::string::npos);
  EXPECT_NE(lst.find("ATOM NOT FOUND: X9"), std::string::npos);
  // The CIF rows: four labels, the site-symmetry dots, the value, "?".
  ZernaState& st = s.st();
  std::ostringstream cif;
  CifRowContext ctx;
  ctx.os = &cif;
  for (int a = 1; a <= st.params.NATOM; ++a) ctx.labels.push_back(st.params.ATOME[static_cast<size_t>(a - 1)].NAME);
  ctx.sig_cif_nn12 = [](float v, float, int, int& nn2) {
    const std::string t = fio::fmt_f(v, 9, 2);
    nn2 = static_cast<int>(t.size());
    return t;
  };
  write_dihe(st, "  ", 88, &ctx);
  // Residue numbers differ (1 and 2): label fields of 2 + 5 characters.
  EXPECT_TRUE(std::regex_search(cif.str(), std::regex(R"(^C1      C2      O1      H1      \. \. \. \. -?\d+\.\d\d \?\n)")))
      << cif.str();
}

}  // namespace
}  // namespace zerna
