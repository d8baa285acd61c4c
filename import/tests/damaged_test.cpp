// Damaged input, one table of format x damage: each run stops with a
// message naming the file and the line (where there is one), a non-zero
// exit status, and leaves no output file behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "import_fixture.h"

namespace zimport::test {
namespace {

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t p = text.find(from);
  EXPECT_NE(p, std::string::npos) << from;
  if (p != std::string::npos) text.replace(p, from.size(), to);
  return text;
}

// The text up to (not including) the first occurrence of `at`, plus `tail`.
std::string cut(const std::string& text, const std::string& at, const std::string& tail = "") {
  const size_t p = text.find(at);
  EXPECT_NE(p, std::string::npos) << at;
  return text.substr(0, p) + tail;
}

class Damaged : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir("import_damaged_");
    make_inputs(*dir_);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static TempDir* dir_;
};
TempDir* Damaged::dir_ = nullptr;

TEST_F(Damaged, MessageNamingFileAndLineNoOutput) {
  const TempDir& d = *dir_;
  const std::string cif = d.slurp("alanine.cif"), pdb = d.slurp("alanine.pdb"), res = d.slurp("alanine.res"),
                    xyz = d.slurp("alanine_ob.xyz"), sdf = d.slurp("alanine_rd.sdf");
  // The first atom line of the PDB file (ATOM or HETATM), cut mid-atom.
  const size_t pa = std::min(pdb.find("\nATOM"), pdb.find("\nHETATM")) + 1;
  const std::string pdb_cut = pdb.substr(0, pa) + pdb.substr(pa, 40) + "\n";
  // The SDF's third atom line, for a garbled coordinate.
  std::string sdf_atom;
  {
    std::istringstream in(sdf);
    for (int k = 0; k < 7; ++k) std::getline(in, sdf_atom);
  }
  struct Case {
    const char* name;
    char format;
    std::string text;
    const char* message;
    const char* where;  // "" when no line is named
  };
  const Case cases[] = {
      {"cut.cif", 'C', cut(cif, "C3 C 0.55399", "C3 C 0.55399(9)\n"), "A VALUE IS MISSING OR TOO MANY", "line"},
      {"garbled.cif", 'C', replaced(cif, "0.72707(7)", "0.727O7(7)"), "CANNOT READ _atom_site_fract_x OF ATOM O1", "line"},
      {"nocolumn.cif", 'C', replaced(cif, "_atom_site_fract_y", "_atom_site_fract_why"), "MISSING COLUMN", "line"},
      {"badop.cif", 'C', replaced(cif, "'-x+1/2, -y, z+1/2'", "'-x+1/2, -y'"), "CANNOT READ SYMMETRY OPERATOR", "line"},
      {"garbled.pdb", 'P', replaced(pdb, "   4.310", "   4.3x0"), "ERROR IN  READING XYZ", "line"},
      {"cut.pdb", 'P', pdb_cut, "ERROR IN  READING XYZ", "line"},
      {"sfac.res", 'S', replaced(res, "O1    4 ", "O1    9 "), "SFAC NUMBER 9 OF ATOM O1 OUT OF RANGE", "line"},
      {"garbled.res", 'S', replaced(res, "0.727073", "0.72707E"), "CANNOT READ COORDINATE OF ATOM O1", "line"},
      {"fvar.res", 'S', replaced(res, "11.00000    0.00678", "31.00000    0.00678"), "FREE VARIABLE 3", "line"},
      {"cut.res", 'S', cut(res, "O2    4") + "O2    4    0.440893\n", "ATOM LINE CUT", "line"},
      {"count.xyz", 'X', replaced(xyz, "13\n", "14\n"), "WRONG ATOM COUNT", "line"},
      {"garbled.xyz", 'X', replaced(xyz, xyz.substr(xyz.find("\nO") + 1, 1), "O 1.2.3"), "EXPECTING  atom_name X Y Z", "line"},
      {"cut.sdf", 'F', cut(sdf, sdf_atom), "SDF FILE CUT", "line"},
      {"garbled.sdf", 'F', replaced(sdf, sdf_atom.substr(0, 10), "    abc   "), "CANNOT READ COORDINATE", "line"},
      {"empty.cif", 'C', "", "INPUT FILE IS EMPTY : ", ""},
      {"noatoms.cif", 'C', cut(cif, "loop_\n _atom_site_label"), "NO ATOM SITES", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d.write(c.name, c.text);
    std::error_code ec;
    std::filesystem::remove(d.path() / "out.par", ec);
    const ImportRun r = run_import(d, std::string(c.name) + " " + c.format + " out.par");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.console.find(c.message), std::string::npos) << r.console;
    if (*c.where) {
      EXPECT_NE(r.console.find("file " + std::string(c.name) + "   line "), std::string::npos) << r.console;
    }
    EXPECT_FALSE(d.exists("out.par"));
    EXPECT_FALSE(d.exists("out.par.part"));
  }
}

TEST_F(Damaged, MissingFileAndArguments) {
  const TempDir& d = *dir_;
  ImportRun r = run_import(d, "nothere.cif C out.par");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.console.find("FAIL IN OPENING INPUT FILE (NOT FOUND)"), std::string::npos) << r.console;
  // An empty format letter.
  r = run_import(d, "alanine.cif '' out.par");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.console.find("MISSING FORMAT LETTER IN ARGUMENT 2"), std::string::npos) << r.console;
  EXPECT_FALSE(d.exists("out.par"));
}

}  // namespace
}  // namespace zimport::test
