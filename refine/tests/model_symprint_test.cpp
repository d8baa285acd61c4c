// Operators as text and the WRIT SYM zone listing.
#include <gtest/gtest.h>

#include "Lib/text.h"
#include "model/symmetry.h"
#include "model/symmetry_print.h"
#include "model_fixture.h"

namespace zerna::testing {
namespace {

Mat3f diag(float a, float b, float c) { return Mat3f{{{a, 0, 0}, {0, b, 0}, {0, 0, c}}}; }

// The translation is the first argument of printop and the rotation the second, the reverse of the
// order in Case. Translations that match a small fraction print as one, also above 1: 5.5 gives
// +11/2 and -0.75 gives -3/4. Zero prints nothing, 0.2 leaves a bare plus sign, and 12.0 prints a
// star in place of the number.
TEST(PrintOperator, Texts) {
  struct Case {
    Mat3f r;
    std::array<float, 3> t;
    const char* text;
  };
  const Case cases[] = {
      {diag(-1, 1, -1), {0.0f, 0.5f, 0.5f}, "-X ; Y+1/2 ; -Z+1/2"},
      {diag(1, 1, 1), {1.5f, -0.5f, 0.2f}, "X+3/2 ; Y-1/2 ; Z+"},
      {diag(1, 1, 1), {12.0f, 0.25f, -0.75f}, "X+* ; Y+1/4 ; Z-3/4"},
      {Mat3f{{{-1, 1, 0}, {-1, 0, 0}, {0, 0, 1}}}, {0.3333333f, 0.6666667f, 0.1666667f}, "-X+Y+1/3 ; -X+2/3 ; Z+1/6"},
      {diag(1, 1, 1), {5.5f, 0.0f, 1.0f}, "X+11/2 ; Y ; Z+1"},
  };
  for (const Case& c : cases) EXPECT_EQ(printop(c.t, c.r, 25), zlib::fit_width(c.text, 25));
  // The width cuts the text without regard to its meaning: eight characters end inside the
  // fraction, so +1/2 is left as +1.
  EXPECT_EQ(printop({0.0f, 0.5f, 0.5f}, diag(-1, 1, -1), 8), "-X ; Y+1");
}

TEST(PrintOperator, OperatorOfADecodedCode) {
  ModelDir d;
  ASSERT_EQ(d.read_text(kBaseModel), "");
  Mat3f r{};
  std::array<float, 3> t{};
  int status = 0;
  decodesym(d.st(), "55502", r, t, status);
  EXPECT_EQ(printop(t, r, 25), zlib::fit_width("-X ; Y+1/2 ; -Z+1/2", 25));
}

// The symm text must end with a newline, because the SCALE line follows it directly. The single
// atom has no multipoles and one kappa set, so the symmetry text and the position are all that
// differ between cases.
std::string one_atom_model(const std::string& symm, const std::string& xyz) {
  return "CELL 10 10 10 90 90 90 0.71\n" + symm + "SCALE 1 1.0\nDUMMY 0\nKAPPA 1\n 1.0 1.0\nATOMS 1\n" +
         "ATOM 1 C1 MOL 1 " + xyz + " 1.0 1 C\nZX C1 C1 MON K1\nUISO 0.02\n4.0 0.0\nSTOP\n";
}

// Codes are split at blanks, so their layout over lines does not matter. If no operator line
// follows the heading, the codes are taken from the line after the heading itself.
std::vector<std::string> listed_codes(const std::string& listing) {
  // The code list: the lines after the last operator line, before "---->".
  const size_t head = listing.rfind("List of symmetry operators:");
  const size_t end = listing.rfind("---->");
  size_t start = listing.rfind("  : ", end);
  if (start == std::string::npos || start < head) start = head;
  const size_t from = listing.find('\n', start) + 1;
  std::vector<std::string> codes;
  std::istringstream in(listing.substr(from, end - from));
  for (std::string w; in >> w;) codes.push_back(w);
  return codes;
}

TEST(SymmetryZone, CodesOfTheImagesInTheBox) {
  struct Case {
    const char* what;
    std::string symm, xyz, command;
    std::vector<std::string> codes;
  };
  const Case cases[] = {
      {"corner atom, unit box", "SYMM 1 P\n X, Y, Z\n", "0.0 0.0 0.0", "WRIT SYM",
       {"55501", "55601", "56501", "56601", "65501", "65601", "66501", "66601"}},
      {"inner atom, half box", "SYMM 1 P\n X, Y, Z\n", "0.25 0.25 0.25", "WRIT SYMM 0.5 0.5 0.5", {"55501"}},
      {"four words keep the unit box", "SYMM 1 P\n X, Y, Z\n", "0.75 0.75 0.75", "WRIT SYM 0.5 0.5", {"55501"}},
      {"F lattice", "SYMM 1 F\n X, Y, Z\n", "0.25 0.25 0.25", "WRIT SYM", {"55501", "55501+A", "55501+B", "55501+C"}},
      {"inversion", "SYMM 1 P CENTRO\n X, Y, Z\n", "0.25 0.25 0.25", "WRIT SYM", {"55501", "66651"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelDir d;
    ASSERT_EQ(d.read_text(one_atom_model(c.symm, c.xyz)), "");
    // Reading the model writes to the same listing, so only the text added by the command is
    // searched.
    const size_t before = d.listing().size();
    write_symm_zone(d.st(), c.command);
    const std::string l = d.listing().substr(before);
    EXPECT_EQ(listed_codes(l), c.codes);
    EXPECT_NE(l.find(std::to_string(c.codes.size()) + "  SYMMETRIES FOUND"), std::string::npos) << l;
    EXPECT_EQ(l.find("look for the symmetry operators covering") != std::string::npos,
              std::string(c.command).find("0.5 0.5 0.5") != std::string::npos);
  }
}

TEST(SymmetryZone, UnreadableLimitsKeepTheDefaults) {
  ModelDir d;
  ASSERT_EQ(d.read_text(one_atom_model("SYMM 1 P\n X, Y, Z\n", "0.75 0.25 0.25")), "");
  write_symm_zone(d.st(), "WRIT SYM 0.5 x 0.5");
  const std::string l = d.listing();
  EXPECT_NE(l.find("cannot read Xmax Ymax Zmax"), std::string::npos);
  EXPECT_NE(l.find(" the zone XYZmin=0  to XYZmax=  0.500  1.000  1.000"), std::string::npos);
  EXPECT_TRUE(listed_codes(l).empty());
}

TEST(SymmetryZone, NeedsAParameterFile) {
  ModelDir d;
  EXPECT_THROW(write_symm_zone(d.st(), "WRIT SYM"), ZernaError);
}

}  // namespace
}  // namespace zerna::testing
