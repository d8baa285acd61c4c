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
  // ... and cut inside its z (columns 47-54), the rest of the file kept.
  const std::string pdb_zcut = pdb.substr(0, pa) + pdb.substr(pa, 52) + pdb.substr(pdb.find('\n', pa));
  // The SDF's third atom line, for a garbled coordinate.
  std::string sdf_atom;
  {
    std::istringstream in(sdf);
    for (int k = 0; k < 7; ++k) std::getline(in, sdf_atom);
  }
  // The operator loop of the published file taken out: the group then
  // comes from the symbol or the number.
  const std::string symops = "loop_\n _space_group_symop_operation_xyz\n 'x, y, z'\n '-x+1/2, -y, z+1/2'\n"
                             " 'x+1/2, -y+1/2, -z'\n '-x, y+1/2, -z+1/2'\n";
  const std::string noops = replaced(cif, symops, "");
  // The newer dictionaries' data names (_atom_site.fract_x): not read, and
  // the message says so rather than that the file holds no atoms.
  std::string dotted = cif;
  for (size_t p = dotted.find("_atom_site_"); p != std::string::npos; p = dotted.find("_atom_site_", p + 1))
    dotted[p + 10] = '.';
  struct Case {
    const char* name;
    char format;
    std::string text;
    std::string message;
    const char* where;  // "" when no line is named
  };
  const Case cases[] = {
      {"cut.cif", 'C', cut(cif, "C3 C 0.55399", "C3 C 0.55399(9)\n"), "A VALUE IS MISSING OR TOO MANY", "line"},
      {"garbled.cif", 'C', replaced(cif, "0.72707(7)", "0.727O7(7)"), "CANNOT READ _atom_site_fract_x OF ATOM O1", "line"},
      {"nocolumn.cif", 'C', replaced(cif, "_atom_site_fract_y", "_atom_site_fract_why"), "MISSING COLUMN", "line"},
      {"badop.cif", 'C', replaced(cif, "'-x+1/2, -y, z+1/2'", "'-x+1/2, -y'"), "CANNOT READ SYMMETRY OPERATOR", "line"},
      {"unknownu.cif", 'C', replaced(cif, "0.031(3) Uiso", "? Uiso"), "NO DISPLACEMENT FOR ATOM H1: U (OR B) IS '?'", "line"},
      {"inapplicableu.cif", 'C', replaced(cif, "0.031(3) Uiso", ". Uiso"), "NO DISPLACEMENT FOR ATOM H1: U (OR B) IS '.'", "line"},
      {"garbled.pdb", 'P', replaced(pdb, "   4.310", "   4.3x0"), "ERROR IN  READING XYZ", "line"},
      {"cut.pdb", 'P', pdb_cut, "ERROR IN  READING XYZ", "line"},
      {"zcut.pdb", 'P', pdb_zcut, "ERROR IN  READING XYZ in COL(31:54): the line ends at column 52, inside the coordinates",
       "line"},
      {"sfac.res", 'S', replaced(res, "O1    4 ", "O1    9 "), "SFAC NUMBER 9 OF ATOM O1 OUT OF RANGE", "line"},
      {"garbled.res", 'S', replaced(res, "0.727073", "0.72707E"), "CANNOT READ COORDINATE OF ATOM O1", "line"},
      {"fvar.res", 'S', replaced(res, "11.00000    0.00678", "31.00000    0.00678"), "FREE VARIABLE 3", "line"},
      {"temp.res", 'S', replaced(res, "TEMP  -250", "TEMP  -300"), "TEMPERATURE OUT OF RANGE 0 TO 10000 K IN TEMP", "line"},
      {"cut.res", 'S', cut(res, "O2    4") + "O2    4    0.440893\n", "ATOM LINE CUT", "line"},
      {"ucut.res", 'S', replaced(res, "-0.00072    0.00098    0.00162", "-0.00072    0.00098"),
       "ANISOTROPIC ATOM O2 CUT: 5 U VALUES, expecting six  U11 U22 U33 U23 U13 U12", "line"},
      {"eqend.res", 'S', cut(res, "         0.00419    0.00007"), "ATOM LINE OF C3 ENDS IN '=' BUT NO CONTINUATION", "line"},
      {"eqname.res", 'S', replaced(res, "         0.00419    0.00007   -0.00041   -0.00044\n", ""),
       "ATOM LINE OF C3 ENDS IN '=' BUT NO CONTINUATION", "line"},
      {"eqblank.res", 'S', replaced(res, "0.00706 =\n", "0.00706 =\n\n"), "ATOM LINE OF O1 ENDS IN '=' BUT NO CONTINUATION",
       "line"},
      {"frag.res", 'S', replaced(res, "\nO1    4 ", "\nFRAG 17 1.0 1.0 1.0 90 90 90\nCF1   1   1.2   0.0   0.0\nO1    4 "),
       "FRAG WITHOUT FEND", "line"},
      {"count.xyz", 'X', replaced(xyz, "13\n", "14\n"), "WRONG ATOM COUNT", "line"},
      {"garbled.xyz", 'X', replaced(xyz, xyz.substr(xyz.find("\nO") + 1, 1), "O 1.2.3"), "EXPECTING  atom_name X Y Z", "line"},
      {"cut.sdf", 'F', cut(sdf, sdf_atom), "SDF FILE CUT", "line"},
      {"garbled.sdf", 'F', replaced(sdf, sdf_atom.substr(0, 10), "    abc   "), "CANNOT READ COORDINATE", "line"},
      {"empty.cif", 'C', "", "INPUT FILE IS EMPTY : ", ""},
      {"unknowngroup.cif", 'C', replaced(noops, "'P 21 21 21'", "'P 21 21 2x'"),
       "SPACE GROUP 'P 21 21 2x' IS NOT IN THE TABLE OF STANDARD SETTINGS AND NO OPERATORS ARE LISTED", "line"},
      {"badnumber.cif", 'C', replaced(replaced(noops, "_space_group_name_H-M_alt         'P 21 21 21'\n", ""), " 19\n", " 999\n"),
       "SPACE-GROUP NUMBER '999' IS NOT A NUMBER 1 TO 230", "line"},
      {"unknowngroup.pdb", 'P', replaced(pdb, "P 21 21 21", "Q 21 21 21"), "OF CRYST1 IS NOT IN THE TABLE", "line"},
      {"letter7.cif", '7', cif, "UNKNOWN FORMAT LETTER '7' IN ARGUMENT 2", ""},
      {"letterZ.cif", 'Z', cif, "give the letter C", ""},
      {"noatoms.cif", 'C', cut(cif, "loop_\n _atom_site_label"), "NO ATOM SITES", ""},
      {"dotted.cif", 'C', dotted, "data names with a dot (_atom_site.fract_x, _cell.length_a ..) are not read", ""},
      {"cif2list.cif", 'C', cif + "_audit_block_list [ 'a' 'b' ]\n",
       "CIF2 LISTS AND TABLES ([..], {..}) ARE NOT READ: _audit_block_list holds one", "line"},
      {"infiniteorder.cif", 'C', replaced(cif, "'-x+1/2, -y, z+1/2'", "'x+x+y, x+y, z'"),
       "SYMMETRY OPERATORS DO NOT FORM A GROUP", ""},
      {"openquote.cif", 'C', replaced(cif, "'-x+1/2, -y, z+1/2'", "'-x+1/2, -y, z+1/2"), "QUOTED TEXT NOT CLOSED ON ITS LINE",
       "line"},
      {"openfield.cif", 'C', cif + ";\nan open text field\n", "TEXT FIELD NOT CLOSED BY ';' BEFORE THE END OF THE FILE", "line"},
      {"openfieldline.cif", 'C', cif + ";\nan open text field\n",
       "TEXT FIELD NOT CLOSED BY ';' BEFORE THE END OF THE FILE: it opens on line " +
           std::to_string(std::count(cif.begin(), cif.end(), '\n') + 1),
       "line"},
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
    EXPECT_TRUE(d.temporaries().empty());
    EXPECT_EQ(d.slurp(c.name), c.text) << "the input changed";
  }
}

// Without an operator loop the group comes from the space-group table, by
// its number when the file gives no symbol: the same cards as the listed
// operators give.
TEST_F(Damaged, SpaceGroupFromTheTableWhenNoOperatorsAreListed) {
  const TempDir& d = *dir_;
  const std::string cif = d.slurp("alanine.cif");
  const std::string symops = "loop_\n _space_group_symop_operation_xyz\n 'x, y, z'\n '-x+1/2, -y, z+1/2'\n"
                             " 'x+1/2, -y+1/2, -z'\n '-x, y+1/2, -z+1/2'\n";
  d.write("number.cif", replaced(replaced(cif, symops, ""), "_space_group_name_H-M_alt         'P 21 21 21'\n", ""));
  auto symm = [&](const std::string& par) {
    const std::string t = d.slurp(par);
    const size_t b = t.find("\nSYMM");
    return b == std::string::npos ? std::string() : t.substr(b, t.find("\n\n", b) - b);
  };
  ASSERT_EQ(run_import(d, "alanine.cif C listed.par").status, 0);
  const ImportRun r = run_import(d, "number.cif C number.par");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(symm("listed.par"), "");
  EXPECT_EQ(symm("number.par"), symm("listed.par"));
}

// Molecular symmetry codes that name no operator of the structure are
// refused with the argument they came in; an output named after the input
// another way is written beside it, never over it.
TEST_F(Damaged, SymmetryCodesAndOutputNames) {
  const TempDir& d = *dir_;
  const std::string cif = d.slurp("alanine.cif");
  ImportRun r = run_import(d, "alanine.cif C codes.par 55599");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.console.find("MOLECULAR SYMMETRY CODE '55599' NAMES NO OPERATOR OF THE STRUCTURE"), std::string::npos)
      << r.console;
  EXPECT_NE(r.console.find("in argument 4 for file alanine.cif"), std::string::npos) << r.console;
  EXPECT_FALSE(d.exists("codes.par"));
  std::filesystem::create_symlink("alanine.cif", d.path() / "soft.cif");
  std::filesystem::create_hard_link(d.path() / "alanine.cif", d.path() / "hard.cif");
  const std::pair<std::string, std::string> named[] = {{"'" + d.str() + "alanine.cif'", "alanine.cif"},
                                                       {"alanine.cif", "./alanine.cif"},
                                                       {"alanine.cif", "soft.cif"},
                                                       {"alanine.cif", "hard.cif"},
                                                       {"alanine.cif", "'" + d.str() + "alanine.cif'"}};
  for (const auto& [input, output] : named) {
    SCOPED_TRACE(output);
    const std::string bare = output[0] == '\'' ? output.substr(1, output.size() - 2) : output;
    const std::filesystem::path written = bare[0] == '/' ? std::filesystem::path(bare + "01") : d.path() / (bare + "01");
    std::filesystem::remove(written);
    r = run_import(d, input + " C " + output);
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(d.slurp("alanine.cif"), cif);
    EXPECT_TRUE(std::filesystem::exists(written));
    // Why the output has another name is said.
    const std::string why = "written as " + bare + "01 instead";
    EXPECT_NE(r.console.find(why), std::string::npos) << r.console;
    EXPECT_NE(d.slurp("Import2Zerna.log").find(why), std::string::npos);
  }
}

// Argument 4 is one free-format item: codes in apostrophes are all taken;
// of a list without them only the first, and a notice names the codes
// left unread instead of dropping them unsaid.
TEST_F(Damaged, SeveralSymmetryCodesInOneArgument) {
  struct Case {
    const char* arg;
    const char* used;
    const char* unread;  // "" for no notice
  };
  const Case cases[] = {{"\"'55501 45501'\"", "55501 45501", ""},
                        {"\"55501 45501\"", "55501", "45501"},
                        {"55501,45501,56501", "55501", "45501,56501"}};
  const TempDir& d = *dir_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    const ImportRun r = run_import(d, std::string("alanine.cif C codes.par ") + c.arg);
    ASSERT_EQ(r.status, 0) << r.console;
    const size_t at = r.console.find("will be used for bonds assignments:");
    ASSERT_NE(at, std::string::npos) << r.console;
    std::string line = r.console.substr(at, r.console.find('\n', at) - at);
    line = line.substr(line.find(':') + 1);
    line = line.substr(line.find_first_not_of(' '));
    EXPECT_EQ(line.substr(0, line.find_last_not_of(' ') + 1), c.used);
    const bool notice = r.console.find("NOTICE: argument 4 is read as one item") != std::string::npos;
    EXPECT_EQ(notice, *c.unread != '\0') << r.console;
    if (notice) {
      EXPECT_NE(r.console.find(std::string("not used: ") + c.unread), std::string::npos) << r.console;
      EXPECT_NE(d.slurp("Import2Zerna.log").find(std::string("not used: ") + c.unread), std::string::npos);
    }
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
