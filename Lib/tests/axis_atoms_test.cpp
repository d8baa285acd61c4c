// Axis-atom texts and atom words resolved against a small table of atoms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Lib/axis_atoms.h"

namespace {

struct Entry {
  const char* name;
  int nres;
};

// Atoms 1-5, then the dummies 6 (D1) and 7 (X1).
const std::vector<Entry> kAtoms = {{"C1", 1}, {"O1", 1}, {"C1", 12}, {"C2", -3}, {"Q1", 0}};
const std::vector<std::string> kDummies = {"D1", "X1"};

int atomByName(std::string_view name, int nres) {
  for (size_t k = 0; k < kAtoms.size(); ++k)
    if (kAtoms[k].name == name && kAtoms[k].nres == nres) return int(k) + 1;
  return 0;
}

int dummyByName(std::string_view name) {
  for (size_t j = 0; j < kDummies.size(); ++j)
    if (kDummies[j] == name) return int(kAtoms.size() + j) + 1;
  return 0;
}

}  // namespace

TEST(AxisAtoms, EveryFormResolvesAsTheRefinementReadsIt) {
  struct Case {
    const char* text;
    int own;  // residue of the atom defined
    int number;
    bool coded;
    const char* code;
  } cases[] = {
      {"2", 1, 2, false, ""},         // a number, unchecked
      {"-4", 1, -4, false, ""},       // a number with a minus: away from atom 4
      {"15", 1, 15, false, ""},
      {"O1", 1, 2, false, ""},        // a name in the atom's residue
      {"-O1", 1, -2, false, ""},
      {"C1", 12, 3, false, ""},
      {"C1", 5, 0, false, ""},        // only in other residues: not found
      {"Q1", 1, 5, false, ""},        // residue 0 after the own residue
      {"D1", 1, 6, false, ""},        // a dummy by name
      {"-X1", 1, -7, false, ""},
      {"12_C1", 1, 3, false, ""},     // nres_name
      {"C1_12", 1, 3, false, ""},     // name_nres
      {"-12_C1", 1, -3, false, ""},
      {"0_X1", 1, 7, false, ""},      // residue 0: the dummies
      {"C2", -3, 4, false, ""},       // a negative residue's own names
      {"-C2", -3, -4, false, ""},
      {"-3_C2", 1, 0, false, ""},     // the minus is the mark: residue 3
      {"C1_-12", 1, -3, false, ""},
      {"O1_SYM55502", 1, 2, true, "55502"},
      {"O1_sym55502", 1, 2, true, "55502"},
      {"O1_SYMM55502", 1, 2, true, "55502"},
      {"O1_symm55502", 1, 2, true, "m55502"},
      {"-O1_SYM56501", 1, -2, true, "56501"},
      {"12_C1_SYM55502", 1, 3, true, "55502"},
      {"4_SYM55502", 1, 4, true, "55502"},
      {"F12", 1, 0, false, ""},       // a name, not a number
  };
  for (const Case& c : cases) {
    std::string code;
    bool coded = true;
    EXPECT_EQ(zlib::axis_atom_number(c.text, c.own, atomByName, dummyByName, code, coded), c.number) << c.text;
    EXPECT_EQ(coded, c.coded) << c.text;
    EXPECT_EQ(code, c.code) << c.text;
  }
}

TEST(AxisAtoms, AtomWordsInEveryForm) {
  struct Case {
    const char* word;
    int nres;
    int number;
  } cases[] = {{"15", 1, 15}, {"CA", 1, 0},      {"O1", 1, 2},     {"-O1", 1, -2},  {"12_C1", 0, 3},
               {"C1_12", 0, 3}, {"C1", -12, -3}, {"X1", 9, 7},     {"_O1", 1, 2},   {"C1_X", 1, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(zlib::atom_word_number(c.word, c.nres, atomByName, dummyByName), c.number) << c.word;
}
