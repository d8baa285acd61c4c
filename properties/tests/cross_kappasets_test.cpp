// One kappa set for atoms of two chemical types: both programs give every
// atom of the set the radial functions of one type, and both say so in the
// same words, once, on the console and in the listing. Sets of one type
// each, and a type shared across sets, say nothing.
#include <string>
#include <vector>

#include "cross_fixture.h"
#include "vz_test_support.h"

namespace vzerna::vztest {
namespace {

// A C-O pair in P 1; kC and kO are the kappa sets of the two atoms.
std::string pair_model(int kc, int ko, const std::string& o_level = "MON") {
  return "! C-O pair\nCELL 10.0 10.0 10.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X, Y, Z\nSCALE 1 1.0\nFMULT 1.0\n"
         "DUMMY 1\nDUMY 0.30 0.30 0.30 DX1\nKAPPA 2\n 1.00 1.00\n 0.98 0.95\nATOMS 2\n"
         "ATOM 1 C1 MOL 1 0.100 0.100 0.100 1.0 1 C\nZX O1 DX1 DIP K" + std::to_string(kc) +
         "\nUISO 0.02\n4.0 0.0 0.0 0.0 0.1\n"
         "ATOM 2 O1 MOL 1 0.223 0.100 0.100 1.0 1 O\nZX C1 DX1 " + o_level + " K" + std::to_string(ko) +
         "\nUISO 0.02\n6.0 0.0\nSTOP\n";
}

// An HD molecule, both atoms in kappa set 1: deuterium has hydrogen's
// radial functions, so the set serves one kind of atom.
const char* kHdMolecule =
    "! HD molecule\nCELL 10.0 10.0 10.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X, Y, Z\nSCALE 1 1.0\nFMULT 1.0\n"
    "DUMMY 1\nDUMY 0.30 0.30 0.30 DX1\nKAPPA 1\n 1.10 1.10\nATOMS 2\n"
    "ATOM 1 H1 MOL 1 0.100 0.100 0.100 1.0 1 H\nZX D1 DX1 DIP K1\nUISO 0.02\n1.0 0.0 0.0 0.0 0.1\n"
    "ATOM 2 D1 MOL 1 0.174 0.100 0.100 1.0 1 D\nZX H1 DX1 DIP K1\nUISO 0.02\n1.0 0.0 0.0 0.0 0.1\nSTOP\n";

const std::string kShared =
    " WARNING: kappa set 1 is shared by chemical types C and O (atoms C1 1 and O1 1): its atoms take the radial "
    "functions of C";

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

struct SharingCase {
  const char* what;
  std::string model;
  std::string constraints;  // CONKAP lines for the refinement program ("" none)
  bool warns;
};

TEST(SharedKappaSets, BothProgramsWarnOnceWhenASetServesTwoTypes) {
  const std::vector<SharingCase> cases = {
      {"one set for C and O", pair_model(1, 1), "", true},
      {"a set of its own each", pair_model(1, 2), "", false},
      // A core-only atom takes no valence shell from the set.
      {"O core only", pair_model(1, 1, "COR"), "", false},
      {"H and D of an HD molecule", kHdMolecule, "", false},
  };
  for (const SharingCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d("kappa_sharing_");
    d.write("home/.config/zerna/zerna.ini", ini_with_tables());
    d.write("m_01.par", c.model);
    // The refinement program: the model read, the structure factors
    // computed as before.
    std::string zc;
    ASSERT_EQ(zerna_reads_model(d, zc), 0) << zc;
    const std::string zl = d.slurp("zerna.out");
    EXPECT_EQ(count(zc, kShared), c.warns ? 1u : 0u) << zc;
    EXPECT_EQ(count(zl, kShared), c.warns ? 1u : 0u) << zl;
    // The properties program on the same model.
    d.write("v.inp", "m_01.par\nEND\n");
    const ExeRun v = run_vzerna(d, "v.inp", "", true);
    ASSERT_EQ(v.status, 0) << v.console;
    const std::string vl = d.slurp("vzerna.out");
    EXPECT_EQ(count(v.console, kShared), c.warns ? 1u : 0u) << v.console;
    EXPECT_EQ(count(vl, kShared), c.warns ? 1u : 0u) << vl;
    EXPECT_EQ(count(v.console, "is shared by chemical types"), c.warns ? 1u : 0u) << v.console;
  }
}

// Sets of one type each, joined by CONKAP: the refinement program says so
// after the merge, once, although the constraint passes run again; the
// merged file, read by a fresh run, says so too.
TEST(SharedKappaSets, RefinementWarnsWhenConkapJoinsTwoTypes) {
  TempDir d("kappa_conkap_");
  d.write("m_01.par", pair_model(1, 2));
  d.write("CONSTRAIN", "CONKAP C1 1 O1 1\n");
  auto run = [&d](const std::string& commands) {
    d.write("zerna.inp", "FILE TABL " + data_file("zerna.tab") + "\nFILE WAVE " + data_file("WAVEF") + "\n" + commands);
    std::string console;
    int status = 0;
    capture("cd '" + d.str() + "' && HOME='" + d.str() + "' '" + ZERNA_EXE + "' zerna.inp < /dev/null 2>&1", console,
            status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << console;
    return console;
  };
  const std::string merged = run("FILE PARA m_01.par\nFILE CONS CONSTRAIN\nCONS KAP\nCONS KAP\nEXIT\n");
  EXPECT_EQ(count(merged, kShared), 1u) << merged;
  EXPECT_EQ(count(d.slurp("zerna.out"), kShared), 1u);
  ASSERT_TRUE(d.exists("m_02.par")) << merged;
  const std::string again = run("FILE PARA m_02.par\nEXIT\n");
  EXPECT_EQ(count(again, kShared), 1u) << again;
}

}  // namespace
}  // namespace vzerna::vztest
