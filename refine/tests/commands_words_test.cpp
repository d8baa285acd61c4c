// Words of command lines that their command does not read, run by the built
// Zerna on the shipped example: an HKLI letter that names no reflection
// quantity ends the run, naming the line; words that SELE or REFI would
// drop are named in a warning, and the run goes on with the others.
#include "commands_fixture.h"

namespace zerna::cmdtest {
namespace {

using testsupport::RunResult;
using testsupport::run_zerna;
using testsupport::slurp_file;

void example(const TempDir& d) { first_run_example(d); }

const char* kTables = "FILE TABL zerna.tab\nFILE WAVE WAVEF\nFILE PARA alanine_01.par\n";

TEST(UnreadWords, HkliLetterOfNoQuantityStopsTheRun) {
  struct Case {
    const char* line;
    bool refused;
  };
  const Case cases[] = {
      {"HKLI Q", true},  {"HKLI X", true},        {"HKLI 7", true},          {"FORM Q", true},
      {"HKLI I", false}, {"HKLI Y", false},       {"hkli i", false},         {"HKLI F", false},
      {"FORM I", false}, {"HKLI INTENS", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TempDir d;
    example(d);
    d.write("job.inp", std::string(kTables) + c.line + "\nFILE DATA alanine.hkl\nSELE SCA\nREFI LS 1\nEXIT\n");
    const RunResult r = run_zerna(d, "job.inp");
    const std::string listing = d.slurp("zerna.out");
    if (!c.refused) {
      EXPECT_EQ(r.status, 0) << r.console;
      continue;
    }
    EXPECT_EQ(r.status, 1) << r.console;
    EXPECT_NE(listing.find("NO REFLECTION QUANTITY OF THAT LETTER"), std::string::npos) << listing;
    EXPECT_NE(listing.find(std::string("file: job.inp   line 4 : ") + c.line), std::string::npos) << listing;
    EXPECT_NE(listing.find("expecting I (intensities F^2, also Y) or F (amplitudes)"), std::string::npos);
    // Refused before any command ran: no cycle, no new model.
    EXPECT_EQ(listing.find("Refinement versus"), std::string::npos);
    EXPECT_FALSE(d.exists("alanine_02.par"));
  }
}

TEST(UnreadWords, SeleAndRefiNameTheWordsTheyDoNotRead) {
  const std::string far = "REFI LS 1" + std::string(75, ' ') + "LAST";  // LAST past column 80
  struct Case {
    std::string sele, refi;
    std::string lost;  // "" for lines that read every word
    int line;          // of the line warned of
  };
  const Case cases[] = {
      {"SELE SCA XZY UJI", "REFI LS 2", "SELE: words not understood, left out: XZY UJI", 6},
      {"SELE SCA", "REFI LS 2 CNOV 0.5 LSAT", "REFI: words not understood, left out: CNOV 0.5 LSAT", 7},
      {"SELE SCA +PLM sca", "REFI LS 1", "SELE: words not understood, left out: +PLM sca", 6},
      {"SELE SCA", far, "REFI: words not understood, left out: LAST", 7},
      // Every word the selection and the options reader take (the wide
      // selections are only read: SELE SCA is the one refined).
      {"SELE SCA XYZ UIJ VAL + PLM KP1 KP2 NOH + XYZ UIJ NOH B<5 + XYZ WAT + X Y Z XY XZ YZ OCC P00 DIP DPH QUA "
       "QZ2 OCT HEX 32P MNZ KAP EXT\nSELE SCA",
       "REFI LS 1 CONV 0.01 DAMP 0.5 LAST", "", 0},
      {"SELE SCA SC1 BOV UOV SW1 FMU NOZ + UIJ HYD VIR + UIJ HYV NOV DIS NOD NDI NOW + UIJ WAT HOH ANI ISO B>1 "
       "NOC ONO + UIJ CHEM C CHEM O {XYZ\nSELE SCA",
       "REFI LS5, DAMP 0.8, LAST", "", 0},
      {"SELE SCA XYZ", "refi cg 1 sparse 3 last", "", 0},
      {"SELE SCA XYZ", "REFI CG 1 BLOD CONV0.5", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sele + " / " + c.refi);
    TempDir d;
    example(d);
    d.write("job.inp", std::string(kTables) + "HKLI I\nFILE DATA alanine.hkl\n" + c.sele + "\n" + c.refi + "\nEXIT\n");
    const RunResult r = run_zerna(d, "job.inp");
    EXPECT_EQ(r.status, 0) << r.console;
    const std::string listing = d.slurp("zerna.out");
    if (c.lost.empty()) {
      EXPECT_EQ(listing.find("not understood"), std::string::npos) << listing;
      continue;
    }
    const std::string where = "file: job.inp   line " + std::to_string(c.line) + " : ";
    EXPECT_NE(listing.find(c.lost), std::string::npos) << listing;
    EXPECT_NE(listing.find(where), std::string::npos) << listing;
    EXPECT_NE(r.console.find(c.lost), std::string::npos) << r.console;
    // The words read still apply: the scale is refined.
    EXPECT_NE(listing.find("SCA: refining"), std::string::npos);
  }
}

}  // namespace
}  // namespace zerna::cmdtest
