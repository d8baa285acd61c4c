// The residue databank on a fresh program state (its switch is off in every
// run of the program): reading entries, warnings on unreadable lines, the
// lookups, and the databank questions of the dialogue.
#include <gtest/gtest.h>

#include <sstream>
#include <tuple>

#include "databank/renaming.h"
#include "databank/residue_databank.h"
#include "databank/residue_dictionary.h"
#include "core/import_errors.h"
#include "import_fixture.h"
#include "state/import_state.h"

namespace zimport::test {
namespace {

// One atom's five lines; `pops` the three population lines.
std::string db_atom(const std::string& axes, const std::string& kappa = "0.99 0.85 2",
                    const std::string& p1 = "4.1 0.0 0.1 0 0 0.02 0 0 0 0", const std::string& p2 = "0 0 0 0.3 0 0 0",
                    const std::string& p3 = "0 0 0 0 0 0 0 0 0") {
  return axes + "\n" + kappa + "\n" + p1 + "\n" + p2 + "\n" + p3 + "\n";
}

InputFile lines_of(const std::string& text) {
  InputFile f;
  f.name = "bank.93";
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) f.lines.push_back(l);
  f.open = true;
  return f;
}

// The dictionary of a databank text, read in `st`.
ResidueDictionary dictionary_of(ImportState& st, const std::string& text) {
  st.io.console = nullptr;
  InputFile f = lines_of(text);
  ResidueDictionary d;
  read_db(st, f, d);
  return d;
}

TEST(ResidueDatabank, ReadsEntriesAndWarns) {
  std::string text = "! residue databank\n RES not an entry\n";
  text += "RES ALA 2 0.000 N   ! alanine\n" + db_atom("CA N C") + db_atom("CB CA XX HB1", "1.01 0.9 3", "4.1 abc");
  text += "RES GLY 15 0.1\n";  // no neutral flag: a warning, read on
  for (int k = 1; k <= 15; ++k)
    text += db_atom("A" + std::to_string(k) + " N C", "1 1 1", " 5.000 0.100-0.200 0.000 0.000 0.000 0.000 0.000 0.000 1.000");
  ImportState st;
  const ResidueDictionary d = dictionary_of(st, text);
  ASSERT_EQ(d.entries.size(), 2u);
  const DbResidue& ala = d.entries[0];
  EXPECT_EQ(ala.name, "ALA");
  EXPECT_EQ(ala.natoms, 2);
  EXPECT_EQ(ala.neutral, 'N');
  EXPECT_EQ(ala.slots[1].name, "CA");
  EXPECT_EQ(ala.slots[1].xname, "N");
  EXPECT_EQ(ala.slots[1].yname, "C");
  EXPECT_EQ(ala.slots[2].extra, "XX");
  EXPECT_EQ(ala.slots[2].yname, "HB1");
  EXPECT_FLOAT_EQ(ala.slots[1].pval, 4.1f);
  EXPECT_FLOAT_EQ(ala.slots[1].pop[1], 0.1f);
  EXPECT_FLOAT_EQ(ala.slots[1].pop[12], 0.3f);  // the fourth octupole
  EXPECT_FLOAT_EQ(ala.slots[1].kset, 2.0f);
  // A population line neither free nor fixed reads: the values read stay.
  EXPECT_FLOAT_EQ(ala.slots[2].kappa, 1.01f);
  EXPECT_FLOAT_EQ(ala.slots[2].pval, 4.1f);
  const DbResidue& gly = d.entries[1];
  EXPECT_EQ(gly.natoms, 15);
  EXPECT_EQ(gly.neutral, ' ');
  EXPECT_FLOAT_EQ(gly.charge, 0.1f);
  // Fixed fields of six characters where the words touch.
  EXPECT_FLOAT_EQ(gly.slots[15].pop[0], 0.1f);
  EXPECT_FLOAT_EQ(gly.slots[15].pop[1], -0.2f);
  EXPECT_FLOAT_EQ(gly.slots[15].pop[8], 1.0f);
  EXPECT_EQ(st.options.warnings, 2);  // the RES line and ALA's second population line
  EXPECT_EQ(getamino(d, "GLY"), 2);
  EXPECT_EQ(getamino(d, "SER"), 0);
  EXPECT_EQ(getatom(d, "ALA", "CBa"), 2);
  EXPECT_EQ(getatom(d, "ALA", "CG"), 0);
  EXPECT_EQ(getatom(d, "SER", "CA"), 0);
}

TEST(ResidueDatabank, EntriesPast99AreNeverFound) {
  std::string text;
  for (int k = 1; k <= 100; ++k) text += "RES R" + std::to_string(k % 100 == 0 ? 0 : k) + (k == 100 ? "X" : "") + " 0 0 N\n";
  ImportState st;
  const ResidueDictionary d = dictionary_of(st, text);
  ASSERT_EQ(d.entries.size(), 100u);
  EXPECT_EQ(getamino(d, "R99"), 99);
  EXPECT_EQ(getamino(d, "R0X"), 0);
}

// The questions with the switch set by hand: a CIF clears it; otherwise
// the file (missing: fatal), the neutralise answer and the first number.
TEST(ResidueDatabank, Questions) {
  TempDir d("import_databank_");
  d.write("bank.93", "RES ALA 0 0 N\n");
  ImportState st;
  st.io.console = nullptr;
  st.files.dir = d.str();
  std::istringstream keys("bank.93\ny\n11\n");
  st.io.keyboard = &keys;
  st.options.databank = 1;
  st.options.format = 'C';
  open_databank(st, st.databank);
  EXPECT_EQ(st.options.databank, 0);
  st.options.databank = 1;
  st.options.format = 'P';
  open_databank(st, st.databank);
  EXPECT_TRUE(st.databank.open);
  EXPECT_EQ(st.dictionary.neutralise, 'Y');
  EXPECT_EQ(st.options.first_offset, 10);
  EXPECT_EQ(st.options.databank_answer, 'Y');
  std::istringstream none("missing.93\n");
  st.io.keyboard = &none;
  try {
    open_databank(st, st.databank);
    FAIL() << "no error";
  } catch (const ImportError& e) {
    EXPECT_NE(std::string(e.what()).find("CANNOT OPEN DATABASE FILE"), std::string::npos);
  }
}

}  // namespace
}  // namespace zimport::test

namespace zimport::test {
namespace {

ImportState atoms_state(const std::vector<std::tuple<std::string, std::string, int, std::string, double, double, double>>& list) {
  ImportState st;
  st.io.console = nullptr;
  st.model.cell = {20, 20, 20, 90, 90, 90};
  for (const auto& [name, res, nres, chem, x, y, z] : list) {
    ImpAtom a;
    a.name = name;
    a.resname = res;
    a.resnum = nres;
    a.chem = chem;
    a.xyz = {x / 20.0, y / 20.0, z / 20.0};
    st.model.atoms.push_back(a);
  }
  return st;
}

TEST(Renaming, ResiduesAndHeavyAtoms) {
  ImportState st = atoms_state({{"SG", "CYS", 3, "S", 0, 0, 0},       {"HG", "CYS", 3, "H", 0, 0, 1.3},
                                {"CA", "GLY", 3, "C", 5, 5, 5},       {"HD1", "HIS", 4, "H", 9, 0, 0},
                                {"HE2", "HIS", 4, "H", 9, 3, 0},      {"HD1", "HIS", 5, "H", 0, 9, 0},
                                {"NE2", "HIS", 6, "N", 0, 0, 9},      {"OXT", "ALA", 7, "O", 9, 9, 0},
                                {"S", "MET", 8, "S", 0, 9, 9},        {"CG", "THR", 9, "C", 9, 0, 9},
                                {"OH2a", "HOH", 10, "O", 9, 9, 9},    {"OW", "HOH", 11, "O", 15, 0, 0}});
  renamresid(st);
  renamat(st);
  renamatres(st);
  const auto& a = st.model.atoms;
  EXPECT_EQ(a[0].resname, "CYH");
  EXPECT_EQ(a[2].resname, "CYH");  // the same residue number, whatever its name
  EXPECT_EQ(a[3].resname, "HIP");
  EXPECT_EQ(a[5].resname, "HID");
  EXPECT_EQ(a[6].resname, "HIS");
  EXPECT_EQ(a[7].name, "OT2");
  EXPECT_EQ(a[8].name, "SD");
  EXPECT_EQ(a[9].name, "CG2");
  EXPECT_EQ(a[10].name, "Oa");
  EXPECT_EQ(a[11].name, "O");
}

TEST(Renaming, HydrogensAfterTheDictionary) {
  std::string bank = "RES ALA 4 0.0 N\n";
  for (const char* s : {"CA N C", "CB CA N", "HB2 CB CA", "HB3 CB CA"})
    bank += std::string(s) + "\n1 1 1\n1 0 0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0 0\n";
  ImportState st = atoms_state({{"CA", "ALA", 1, "C", 0, 0, 0},
                                {"CB", "ALA", 1, "C", 1.54, 0, 0},
                                {"H2", "ALA", 1, "H", 1.9, 1.03, 0},
                                {"H1", "ALA", 1, "H", 1.9, -0.5, 0.9},
                                {"C1", "LIG", 2, "C", 10, 0, 0},
                                {"C1", "ALA", 3, "C", 10, 5, 0},
                                {"C2", "LIG", 4, "C", 10, 10, 0}});
  st.dictionary = dictionary_of(st, bank);
  renamath_bank(st);
  const auto& a = st.model.atoms;
  EXPECT_EQ(a[3].name, "HB2");  // H1 first by its character codes
  EXPECT_EQ(a[2].name, "HB3");
  EXPECT_EQ(st.options.renamed, 2);
  // C1 of ALA is not in the entry: one warning (the banner's 2); the
  // ligand opens two runs but is reported once, as the same name follows.
  EXPECT_EQ(st.options.warnings, 3);
  // Names already the dictionary's: nothing more.
  renamath_bank(st);
  EXPECT_EQ(st.options.renamed, 2);
}

}  // namespace
}  // namespace zimport::test
