// Atom words to numbers and numbers to labels; alternate-location letters.
#include <gtest/gtest.h>

#include <vector>

#include "model/atom_lookup.h"
#include "model/atoms.h"
#include "restraints/reader_support.h"
#include "model_fixture.h"

namespace zerna {
namespace {

using testing::ModelDir;

// Fills the state with four atoms and one dummy for the two tests below. Atom numbers count from 1
// and dummies follow the atoms, so DUM01 is number NATOM + 1 = 5 and ATOME needs five records. CA
// occurs in residues 12 and 13, so a name alone does not settle an atom.
void small_model(ZernaState& st) {
  Params& p = st.params;
  p.NATOM = 4;
  p.NDUM = 1;
  p.ATOME.assign(5, AtomRec{});
  const struct {
    const char* name;
    int nres;
  } atoms[] = {{"CA", 12}, {"CB", 12}, {"CA", 13}, {"F1", 12}};
  for (int i = 0; i < 4; ++i) {
    p.ATOME[static_cast<size_t>(i)].NAME = atoms[i].name;
    p.ATOME[static_cast<size_t>(i)].NRES = atoms[i].nres;
    p.ATOME[static_cast<size_t>(i)].RESNAM = "ALA";
  }
  p.DUMATO = {"DUM01"};
}

TEST(ModelLookup, AtomWords) {
  ModelDir d;
  ZernaState& st = d.st();
  small_model(st);
  const AtomIndex index(st);
  struct Case {
    const char* word;
    int nres;
    int atom;
  };
  // A residue inside the word, on either side of the underscore, overrides the one passed in:
  // "CA_13" with 5 gives atom 3. An empty prefix, as in "_CB", falls back on the argument. A minus
  // sign on the word or on the residue turns the result negative. A dummy is found whatever the
  // residue, and 0 means not found, as for CB in residue 13.
  const Case cases[] = {
      {"15", 0, 15},      // a number is taken as it is
      {"12_CA", 0, 1},    {"CA_12", 0, 1},  {"CA_13", 5, 3},   {"-CA", 12, -1}, {"CA", -12, -1},
      {"CB", 12, 2},      {"CB", 13, 0},    {"DUM01", 7, 5},   {"-DUM01", 7, -5},
      {"F1_12", 0, 4},    {"12_F1", 0, 4},  {"_CB", 12, 2},    {"13_CA", 12, 3}, {"XX", 12, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(findnatom(st, c.word, c.nres), c.atom) << c.word << " " << c.nres;
    // The index is only a faster route, so it has to agree with the plain search on every row.
    EXPECT_EQ(findnatom(st, c.word, c.nres, &index), c.atom) << c.word << " (indexed)";
  }
  EXPECT_EQ(findnatr(st, "CA", 13), 3);
  EXPECT_EQ(findnatr(st, "-CB", 12), -2);
  EXPECT_EQ(findnatr(st, "DUM01", 0), 5);
  // findnatr differs from findnatom here: a dummy is matched with residue 0 alone, so 12 finds
  // nothing.
  EXPECT_EQ(findnatr(st, "DUM01", 12), 0);
  EXPECT_EQ(findnatr(st, "DUM01", 0, &index), 5);
  EXPECT_EQ(getx("CB", 12, st.params.ATOME, 4), 2);
  // The last argument bounds the search. CB is record 2, so a bound of 1 stops before it.
  EXPECT_EQ(getx("CB", 12, st.params.ATOME, 1), 0);
}

TEST(ModelLookup, Labels) {
  ModelDir d;
  ZernaState& st = d.st();
  small_model(st);
  EXPECT_EQ(fullatom(st, 1), "  12 ALA CA   ");
  // The label stays 14 columns wide for zero, negative and too large numbers, so columns printed
  // after it keep their place.
  EXPECT_EQ(fullatom(st, 0), std::string(14, ' '));
  EXPECT_EQ(fullatom(st, -3), std::string(14, ' '));
  EXPECT_EQ(fullatom(st, 6), std::string(14, ' '));
  EXPECT_EQ(fullatom(st, 5), "   0 DUM  DUM0");
  st.params.ATOME[1].NRES = 9998;
  EXPECT_EQ(fullatom(st, 2), "9998 ALA CB   ");
  // Up to 9998 the residue takes four columns and a blank follows. From 9999 it takes five and
  // uses up that blank, which keeps the width at 14.
  st.params.ATOME[1].NRES = 9999;
  EXPECT_EQ(fullatom(st, 2), " 9999ALA CB   ");
  st.params.ATOME[1].NRES = 7;
  EXPECT_EQ(atom_nres(st, 2), "CB    7   ");
  st.params.ATOME[1].NRES = 20000;
  st.params.ATOME[1].NAME = "CB123";
  // A five-digit residue leaves four columns for the name, so CB123 loses its last character and
  // the label stays ten wide.
  EXPECT_EQ(atom_nres(st, 2), "CB12 20000");
  // Four digits and a negative residue keep the blank after a 5-character
  // name, the sign its column.
  for (const auto& [nres, label] : std::vector<std::pair<int, std::string>>{
           {1234, "CB123 1234"}, {-3, "CB123 -3  "}, {-999, "CB123 -999"}}) {
    st.params.ATOME[1].NRES = nres;
    EXPECT_EQ(atom_nres(st, 2), label);
  }
  EXPECT_EQ(nres_atom(st, 1), "  12 CA   ");
  EXPECT_EQ(nres_atom(st, 5), " 0 DUM01  ");
  EXPECT_EQ(atom_nres(st, 5), "DUM01 0   ");
  // The 14-column label is followed by a nine-column symmetry field, which holds the identity code
  // 55501 when no other is given.
  EXPECT_EQ(fullatomwithsymmetry(st, 1), "  12 ALA CA   55501    ");
}

TEST(ModelLookup, ResiduesAndCompaction) {
  EXPECT_EQ(getamino("HOH"), 23);
  // The residue name is matched with case, and 0 stands for an unknown one.
  EXPECT_EQ(getamino("hoh"), 0);
  EXPECT_EQ(getamino("ALA"), 1);
  std::string t = " X, 1/2 - Y , Z ";
  reformat(t);
  EXPECT_EQ(t, "X,1/2-Y,Z");
  std::string b = "    ";
  reformat(b);
  EXPECT_EQ(b, "");
}

TEST(ModelLookup, AlternateLocationLetters) {
  std::string n = "C12a";
  char letter = ' ';
  int pos = 0;
  // Mode 0 takes a lower-case last letter off the name and hands it back. A capital, as in C12A or
  // CA, belongs to the name and stays.
  atmultipl(0, n, letter, pos);
  EXPECT_EQ(n, "C12");
  EXPECT_EQ(letter, 'a');
  for (const char* keep : {"C12A", "CA"}) {
    std::string m = keep;
    char l = ' ';
    atmultipl(0, m, l, pos);
    EXPECT_EQ(m, keep);
    EXPECT_EQ(l, ' ');
  }
  // Mode 1 undoes mode 0: it puts the letter back at the one-based position pos, then blanks the
  // letter and zeroes pos. The loop passed pos to its own calls, so it is set again here.
  pos = 4;
  atmultipl(1, n, letter, pos);
  EXPECT_EQ(n, "C12a");
  EXPECT_EQ(letter, ' ');
  EXPECT_EQ(pos, 0);
}

TEST(ModelLookup, EquivalentB) {
  ModelDir d;
  ZernaState& st = d.st();
  ASSERT_EQ(d.read_text(testing::kBaseModel), "");
  EXPECT_NEAR(bequiv(st, 2), 0.02f * 78.956833f, 1e-5);
  EXPECT_EQ(bequiv(st, 0), 0.0f);
  EXPECT_EQ(bequiv(st, st.params.NATOM + 1), 0.0f);
  // An isotropic tensor converted to beta gives back 8 pi^2 U.
  const CellModule& c = st.cellmodule;
  const float u = 0.013f;
  // In an oblique cell an isotropic tensor has off-diagonal terms u cos(gamma*), u cos(beta*) and
  // u cos(alpha*), hence the indexes 2, 1, 0. With zeros there the result would not be 78.956833 *
  // 0.013 = 1.0264.
  std::array<float, 6> uij{u, u, u, u * c.RCPCOSABG[2], u * c.RCPCOSABG[1], u * c.RCPCOSABG[0]};
  for (size_t k = 0; k < 6; ++k) uij[k] *= c.UIJFAC[k];
  EXPECT_NEAR(bequivbeta(st, uij), 78.956833f * u, 1e-5);
}

// The pass indexes: the first of two atoms of one name and residue wins;
// the atoms of a residue and of a disorder-free name come in model order
// whatever the order of the residues.
TEST(ModelLookup, PassIndexesKeepModelOrder) {
  ModelDir d;
  ZernaState& st = d.st();
  Params& p = st.params;
  // Atoms 1 and 4 agree in name and residue, and the residues are out of order, so an index sorted
  // by residue or keeping the last duplicate would fail below.
  const struct {
    const char* name;
    int nres;
  } atoms[] = {{"CA", 13}, {"CB", 12}, {"CA", 12}, {"CA", 13}, {"CAa", 12}, {"N", 14}};
  p.NATOM = 6;
  p.NDUM = 0;
  p.ATOME.assign(6, AtomRec{});
  for (size_t i = 0; i < 6; ++i) {
    p.ATOME[i].NAME = atoms[i].name;
    p.ATOME[i].NRES = atoms[i].nres;
  }
  st.disorder.ATONOD.assign(6, "");
  st.disorder.ATONOD[4] = "CA";  // CAa without its letter
  // The index is built from st, so names, residues and ATONOD have to be filled before it.
  const AtomListIndex ix(st);
  const auto list = [](AtomSpan s) { return std::vector<int>(s.begin(), s.end()); };
  EXPECT_EQ(findnatr(st, "CA", 13, &ix.names), 1) << "first of the two";
  EXPECT_EQ(findnatr(st, "CA   ", 12, &ix.names), 3);
  EXPECT_EQ(findnatr(st, "CB", 13, &ix.names), 0);
  // The name index holds the full name CAa, while named("CA") also lists atom 5 through its ATONOD
  // entry.
  EXPECT_EQ(findnatr(st, "CAa", 12, &ix.names), 5);
  EXPECT_EQ(list(ix.residue(12)), (std::vector<int>{2, 3, 5}));
  EXPECT_EQ(list(ix.residue(13)), (std::vector<int>{1, 4}));
  EXPECT_TRUE(list(ix.residue(15)).empty());
  EXPECT_EQ(list(ix.named("CA")), (std::vector<int>{1, 3, 4, 5}));
  EXPECT_EQ(list(ix.named("CA   ")), (std::vector<int>{1, 3, 4, 5}));
  EXPECT_EQ(list(ix.named("N")), (std::vector<int>{6}));
  EXPECT_TRUE(list(ix.named("C")).empty());
  EXPECT_TRUE(list(ix.named("CAXYZW")).empty()) << "five characters are compared";
}

}  // namespace
}  // namespace zerna
