// Symmetry cards (against python3-gemmi's triplet parser), card quirks,
// ORTEP codes, atom lists with codes and the EQUIV line.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "model/symmetry.h"
#include "model_fixture.h"

namespace zerna {
namespace {

using testing::ModelDir;

// NSYM follows from the number of cards, so the count and the list cannot disagree. readsymm then
// derives the matrices and translations and rewrites SYMLIN in place. Whatever it throws reaches
// the caller, which CardErrors depends on.
void set_cards(ZernaState& st, const std::string& lattice, int centro,
               const std::vector<std::string>& cards) {
  SymmModule& s = st.symmmodule;
  s.LATTICE = lattice;
  s.CENTRO = centro;
  s.NSYM = static_cast<int>(cards.size());
  s.SYMLIN = cards;
  readsymm(st);
}

// R (row = new coordinate) and t of card n as x' = R x + t.
void card(const ZernaState& st, int n, Mat3f& R, std::array<float, 3>& t) {
  const auto& rot = st.symmmodule.ROT_SYM[static_cast<size_t>(n - 1)];
  // ROT_SYM holds the matrix transposed, hence rot[j][i]: without the swap "z,x,y" would be
  // compared as its inverse "y,z,x".
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) R[i][j] = rot[j][i];
  t = st.symmmodule.TRAN_SYM[static_cast<size_t>(n - 1)];
}

TEST(ModelSymmetry, CardsAgreeWithGemmi) {
  // The spellings are mixed on purpose: lower case, stray blanks, the fraction before or after the
  // letter, decimals, and hexagonal rows with two letters in one coordinate.
  const std::vector<std::string> cards = {"X, Y, Z",        "-X, 1/2+Y, 1/2-Z", "x,1/2+y , -z+0.5",
                                          "-X+Y, -X, Z",    "Y-1/4, X+0.75, -Z", "-y+2/3,x-y+1/3,z+1/3",
                                          "1/2-X, -Y, Z", "z,x,y"};
  ModelDir d;
  set_cards(d.st(), "P", 0, cards);
  std::ostringstream py;
  // gemmi reads fractions only: the decimal cards are given to it as fractions.
  const std::vector<std::string> reference = {"X, Y, Z",        "-X, 1/2+Y, 1/2-Z", "x,1/2+y,-z+1/2",
                                              "-X+Y, -X, Z",    "Y-1/4, X+3/4, -Z", "-y+2/3,x-y+1/3,z+1/3",
                                              "1/2-X, -Y, Z",   "z,x,y"};
  py << "import gemmi\n"
     << "for t in [";
  // The reference list must keep the order and length of cards, because the answers are matched to
  // them by position alone.
  for (const auto& c : reference) py << "'" << c << "',";
  // gemmi holds rotations and translations as integers in units of 1/24, so a shift of 1/2 arrives
  // as 12 and prints as 0.5. One line per card gives nine rotation numbers row by row, then three
  // translations.
  py << "]:\n    o = gemmi.Op(t.strip())\n"
     << "    print(' '.join(str(v / 24.0) for row in o.rot for v in row), "
        "' '.join(str(v / 24.0) for v in o.tran))\n";
  // The script travels inside a double-quoted shell argument, so its Python text may use single
  // quotes only.
  const std::string cmd = std::string(ZERNA_PYTHON) + " -c \"" + py.str() + "\"";
  FILE* f = popen(cmd.c_str(), "r");
  ASSERT_NE(f, nullptr);
  for (size_t n = 1; n <= cards.size(); ++n) {
    double v[12];
    // A Python that fails to start or to import gemmi still yields an open pipe; it shows up here,
    // as a missing number for card 1.
    for (double& x : v) ASSERT_EQ(std::fscanf(f, "%lf", &x), 1) << "gemmi answer for card " << n;
    Mat3f R{};
    std::array<float, 3> t{};
    card(d.st(), static_cast<int>(n), R, t);
    for (int i = 0; i < 3; ++i) {
      // Exact equality holds because these rotation elements are -1, 0 or 1, which float and
      // double both represent exactly.
      for (int j = 0; j < 3; ++j) EXPECT_EQ(R[i][j], v[i * 3 + j]) << cards[n - 1];
      // gemmi keeps translations as written; compare modulo one cell.
      double dt = t[static_cast<size_t>(i)] - v[9 + i];
      // Removing the nearest whole number makes 0.75 and -0.25 equal: their difference of 1
      // becomes 0.
      dt -= std::round(dt);
      EXPECT_NEAR(dt, 0.0, 1e-6) << cards[n - 1];
    }
  }
  pclose(f);
  // Normalised texts: decimals rewritten, one blank, " , " and ",  ".
  EXPECT_EQ(d.st().symmmodule.SYMLIN[2], " X , 1/2+Y,  -Z+1/2");
  EXPECT_EQ(d.st().symmmodule.SYMLIN[4], " Y-1/4 , X+3/4,  -Z");
  // Parsing the normalised cards again changes nothing.
  const auto first = d.st().symmmodule.ROT_SYM;
  // The texts are copied before the second call, since readsymm overwrites SYMLIN.
  const auto lines = d.st().symmmodule.SYMLIN;
  readsymm(d.st());
  EXPECT_EQ(d.st().symmmodule.SYMLIN, lines);
  EXPECT_EQ(d.st().symmmodule.ROT_SYM, first);
}

TEST(ModelSymmetry, LatticeAndCentring) {
  ModelDir d;
  set_cards(d.st(), "F", 1, {"X,Y,Z"});
  EXPECT_EQ(d.st().symmmodule.NLAT, 4);
  EXPECT_EQ(d.st().symmmodule.NCENT, 2);
  // Four lattice points times two for the centre give 8.
  EXPECT_FLOAT_EQ(d.st().symmmodule.LATMULT, 8.0f);
  EXPECT_FLOAT_EQ(d.st().symmmodule.LATT[2][0], 0.5f);
  set_cards(d.st(), "R", 0, {"X,Y,Z"});
  // The stored value is cut to five digits. EXPECT_FLOAT_EQ allows just 4 units in the last place,
  // so a true 2/3 would fail here.
  EXPECT_FLOAT_EQ(d.st().symmmodule.LATT[1][1], 0.66666f);
}

TEST(ModelSymmetry, HeaderForms) {
  // The count, the lattice letter and CENTRO may come in either order and in lower case; the third
  // form has no letter and must fall back to P.
  for (const char* header : {"SYMM 2 P CENTRO", "SYMM P 2 CENTRO", "SYMM CENTRO 2", "symm 2 p centro"}) {
    ModelDir d;
    // Two cards are announced, and the quoted line, the blank line, the comment and the second
    // card take up indices 0 to 3. The reader must stop at index 4, leaving the EQUIV line for
    // whoever reads next.
    d.write("s.par", "'X, Y, Z'\n\n! a comment line\n-X, -Y, -Z\nEQUIV\n");
    d.st().filenames.PARFILE = (d.dir() / "s.par").string();
    // Load the lines through the reader's own buffer.
    std::string text = d.slurp("s.par");
    ParInput& in = d.st().parinput;
    in.lines.clear();
    std::istringstream is(text);
    for (std::string l; std::getline(is, l);) in.lines.push_back(l);
    in.pos = 0;
    in.open = true;
    int nline = 0;
    readparsym(d.st(), header, nline);
    const SymmModule& s = d.st().symmmodule;
    EXPECT_EQ(s.NSYM, 2) << header;
    EXPECT_EQ(s.LATTICE, "P") << header;
    EXPECT_EQ(s.CENTRO, 1) << header;
    EXPECT_EQ(s.SYMLIN[0], "X, Y, Z") << header;  // quotes removed
    EXPECT_EQ(s.SYMLIN[1], "-X, -Y, -Z") << header;  // blank and comment lines skipped
    EXPECT_EQ(in.pos, 4u);
  }
}

TEST(ModelSymmetry, CardErrors) {
  struct Case {
    std::string card;
    const char* message;
  };
  // The bad card is always the second, after a valid one. "X, Y, Y" names X and Y and so passes
  // the letter checks, but two equal rows make its matrix singular. A shift of 0.2 is refused,
  // whereas 0.25 is accepted below and becomes 1/4.
  const Case cases[] = {
      {"", "symmetry line is empty"},
      {"X Y Z", "expecting  ',' symbol"},
      {"X, Y Z", "expecting  two ',' symbols"},
      {"Y, Y, Z", "expecting X ',' symbol"},
      {"X, Z, Z", "expecting 'Y' symbol"},
      {"X, Y, Y", "ERROR Invalid Symmetry Card number"},
      {"X, Y, Z+0.2", "BAD SYMMETRY CARD No :"},
      {"X, /2+Y, Z", "Wrong symmetry operator :"},
      {"X, Y, Z+A/2", "Wrong symmetry operator :"},
  };
  for (const Case& c : cases) {
    ModelDir d;
    try {
      set_cards(d.st(), "P", 0, {"X,Y,Z", c.card});
      ADD_FAILURE() << c.card;
    } catch (const ZernaError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.card << ": " << e.what();
    }
  }
  ModelDir d;
  set_cards(d.st(), "P", 0, {"X,Y,Z+0.25"});
  EXPECT_EQ(d.st().symmmodule.SYMLIN[0], " X , Y,  Z+1/4");
  try {
    set_cards(d.st(), "Q", 0, {"X,Y,Z"});
    ADD_FAILURE();
  } catch (const ZernaError& e) {
    EXPECT_NE(std::string(e.what()).find("UNKNOWN LATTICE MODE :  SYMM  Q"), std::string::npos);
  }
}

TEST(ModelSymmetry, OrtepCodes) {
  ModelDir d;
  ZernaState& st = d.st();
  set_cards(st, "P", 0, {"X, Y, Z", "-X, 1/2+Y, 1/2-Z"});
  st.params.NATOM = 1;
  st.params.ATOME.assign(1, AtomRec{});
  st.params.ATOME[0].XYZ = {0.1f, 0.2f, 0.3f};
  struct Case {
    const char* code;
    std::array<float, 3> x;
  };
  // Three digits give cell shifts counted from 5, the last two the card. For 45602, card 2 takes
  // (0.1, 0.2, 0.3) to (-0.1, 0.7, 0.2), and the shifts -1, 0, +1 give (-1.1, 0.7, 1.2). Adding
  // 50, or a minus on a short code, negates the rotated part but keeps the card's translation: y
  // of 55552 is -0.2 + 0.5 = 0.3. An empty code, a dot and card 00 mean the atom as it stands.
  const Case cases[] = {
      {"55501", {0.1f, 0.2f, 0.3f}},   {".", {0.1f, 0.2f, 0.3f}},     {"", {0.1f, 0.2f, 0.3f}},
      {"00001", {0.1f, 0.2f, 0.3f}},   {"55500", {0.1f, 0.2f, 0.3f}}, {"55502", {-0.1f, 0.7f, 0.2f}},
      {"45602", {-1.1f, 0.7f, 1.2f}},  {"55552", {0.1f, 0.3f, 0.8f}}, {"55551", {-0.1f, -0.2f, -0.3f}},
      {"2", {-0.1f, 0.7f, 0.2f}},      {"-2", {0.1f, 0.3f, 0.8f}},    {"-1", {-0.1f, -0.2f, -0.3f}},
      {"65501", {1.1f, 0.2f, 0.3f}},
  };
  for (const Case& c : cases) {
    std::array<float, 3> x{};
    symatoxyz(st, c.code, 1, x);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[static_cast<size_t>(i)], c.x[static_cast<size_t>(i)], 1e-6) << c.code;
  }
  // Limits: two cards, primitive, no centre.
  for (const char* bad : {"55503", "3", "5X501", "555A1"}) {
    // The first two codes exceed the limit of 2; the other two have a letter where a digit must
    // stand.
    std::array<float, 3> x{};
    EXPECT_THROW(symatoxyz(st, bad, 1, x), ZernaError) << bad;
  }
  try {
    std::array<float, 3> x{};
    symatoxyz(st, "55503", 1, x);
  } catch (const ZernaError& e) {
    EXPECT_NE(std::string(e.what()).find("  3   >   2"), std::string::npos) << e.what();
  }
  // Centrosymmetric: short code 3 is card 1 inverted.
  st.symmmodule.CENTRO = 1;
  // readsymm has to run again to carry the new CENTRO into NCENT. The limit rises from 2 to 4, so
  // code 3, refused above, is now accepted.
  readsymm(st);
  std::array<float, 3> x{};
  symatoxyz(st, "3", 1, x);
  EXPECT_NEAR(x[0], -0.1f, 1e-6);
  EXPECT_NEAR(x[2], -0.3f, 1e-6);
  // symatom: forgiving on bad atoms and unreadable short codes.
  EXPECT_FALSE(symatom(st, 0, "55501", x));
  // Where symatoxyz throws, symatom answers false; atoms count from 1, so 0 is out of range.
  EXPECT_FALSE(symatom(st, 1, "zz", x));
  EXPECT_TRUE(symatom(st, 1, "2", x));
  EXPECT_NEAR(x[1], 0.7f, 1e-6);
}

TEST(ModelSymmetry, CentringSuffixesAndCodesNamingNoCard) {
  ModelDir d;
  ZernaState& st = d.st();
  set_cards(st, "I", 0, {"X, Y, Z", "-X, -Y, Z"});
  st.params.NATOM = 1;
  st.params.ATOME.assign(1, AtomRec{});
  st.params.ATOME[0].XYZ = {0.1f, 0.2f, 0.3f};
  std::array<float, 3> x{};
  // The suffix adds or subtracts the body-centring vector (1/2, 1/2, 1/2): x goes from 0.1 to 0.6
  // with +I, y from 0.2 to -0.3 with -I.
  symatoxyz(st, "55501+I", 1, x);
  EXPECT_NEAR(x[0], 0.6f, 1e-6);
  EXPECT_NEAR(x[2], 0.8f, 1e-6);
  symatoxyz(st, "55501-I", 1, x);
  EXPECT_NEAR(x[1], -0.3f, 1e-6);
  // 55503 passes the limit NSYM*NLAT*NCENT = 4 but there is no card 3.
  std::string why;
  EXPECT_FALSE(ortep_code_valid(st, "55503", why));
  // An inverted card is valid even though this group is declared without a centre.
  EXPECT_TRUE(ortep_code_valid(st, "55552", why));
  EXPECT_THROW(symatoxyz(st, "55503", 1, x), ZernaError);
}

TEST(ModelSymmetry, AtomListsWithCodes) {
  std::array<std::string, 20> codes;
  std::string t = "C1 C2 C3 SYM 55501 55502 55501";
  // The list is cut in place at SYM, so the caller keeps the bare atom names, and the codes land
  // in the array in the order written.
  getsymch(t, codes);
  EXPECT_EQ(t, "C1 C2 C3");
  EXPECT_EQ(codes[0], "55501");
  EXPECT_EQ(codes[1], "55502");
  EXPECT_EQ(codes[2], "55501");
  EXPECT_EQ(codes[3], "");
  std::string u = "C1 SYM55502";
  getsymch(u, codes);
  EXPECT_EQ(codes[0], "5502");  // one character after SYM is skipped
  std::string v = "C1 C2";
  // The filler shows what gets written: without SYM the first entry becomes the identity code and
  // the second stays as it was, so a caller cannot count on old entries being cleared.
  codes.fill("x");
  getsymch(v, codes);
  EXPECT_EQ(codes[0], "55501");
  EXPECT_EQ(codes[1], "x");
}

TEST(ModelSymmetry, EquivLine) {
  ModelDir d;
  ZernaState& st = d.st();
  set_cards(st, "P", 1, {"X, Y, Z", "-X, 1/2+Y, 1/2-Z"});
  // The repeated 55502 is stored once and the identity 55501 is dropped, while 56501 stays because
  // its cell shift makes it a different position.
  check_ortepsym(st, "EQUIV 55502 55502 55501 56501");
  ASSERT_EQ(st.symmmodule.NEQSYM, 2);
  EXPECT_EQ(st.symmmodule.EQUIV_ORTEP_SYM[0], "55502");
  EXPECT_EQ(st.symmmodule.EQUIV_ORTEP_SYM[1], "56501");
  // A line naming just the identity adds nothing, and the two codes already stored remain.
  check_ortepsym(st, "EQUIV 55501");
  EXPECT_EQ(st.symmmodule.NEQSYM, 2);
  ModelDir e;
  EXPECT_THROW(check_ortepsym(e.st(), "EQUIV 55502"), ZernaError);  // no SYMM yet
}

}  // namespace
}  // namespace zerna
