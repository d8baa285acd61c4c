// The TRDB instruction line on the L-alanine model: options anywhere,
// tolerance settings each after its own TOL, the atom selections and the
// checks that stop the command, as a table of lines.
#include <gtest/gtest.h>

#include "databank/databank.h"
#include "model/param_reader.h"
#include "test_support.h"

namespace zerna {
namespace {

using testsupport::StateDir;
using testsupport::test_data_text;

// One row of the table: the line, the return value wanted from torva2_parser, the number of atoms
// left in the selection, and a text to look for. The count is compared only in rows with status 0,
// so the number in a row with status 1 has no effect on the result.
struct ParserCase {
  const char* line;
  int status;
  int selected;
  const char* message;  // in the check file ("" none expected)
};

TEST(DatabankParser, LinesOfTheTransferCommand) {
  const ParserCase cases[] = {
      {"TRDB", 0, 13, ""},
      {"TRDB silent ALL", 0, 13, ""},
      {"TRDB ZONE 1 - 1", 0, 13, ""},
      {"TRDB ZONE - 0", 1, 0, "Zero atoms selected"},
      {"TRDB ZONE 1", 0, 13, ""},
      {"TRDB ZONE 1 - x", 1, 0, "Range in ZONE undefined. Line:"},
      {"TRDB RES ALA", 0, 13, ""},
      {"TRDB TOL DIST 5.0 TOL ANGL 3 ALL", 0, 13, " Angle tolerance coefficient changed to   3.00"},
      {"TRDB TOL DIST 5.0 ANGL 3", 1, 0, "!!! WARNING Command not recognized"},
      {"TRDB ATOMS C1 1 C2", 1, 0, "Residue number for atom C2         is missing. Line:"},
      {"TRDB ATOMS C1 1 C2 abc", 0, 1, "Residue number for atom C2 is incorrect. Line:"},
      {"TRDB ATOMS C1 1 C1 1", 0, 1, ""},
      {"TRDB ATOMS C1 1 Q9 1", 0, 1, "Atom not found   Q9 1"},
      {"TRDB FORCE ATOM C1 1 ATYPE C_NCCH1", 1, 1, "No atoms for axes selected in the FORCE assignment mode"},
      {"TRDB FORCE ATOM C1 1 ATYPE C_NCCH1 AXES N1 1 C3 1", 0, 1, ""},
      {"TRDB ATOM C1 1 ATYPE NOSUCH", 1, 1, "Atom type not found"},
      {"TRDB NONSENSE", 1, 0, "!!! WARNING Command not recognized"},
  };
  // Each row gets a state of its own because tolerances stay in the state from one call to the
  // next: with a shared state, the row that sets DIST 5.0 and ANGL 3 would still act on the rows
  // below it.
  for (const ParserCase& c : cases) {
    SCOPED_TRACE(c.line);
    StateDir s("zerna_parser_");
    ZernaState& st = s.st();
    s.write("ala_01.par", test_data_text("l-alanine.par"));
    s.write("TORVA2.txt", testsupport::slurp_file(std::string(ZERNA_SOURCE_DIR) + "/data/TORVA2.txt"));
    file_para(st, "ala_01.par");
    st.filenames.TORVA2 = s.path("TORVA2.txt");
    // The path must be in filenames.TORVA2 before this call. The bank has to be loaded ahead of
    // the parser because the ATYPE rows look a type up by name: C_NCCH1 is found, NOSUCH is not.
    read_torva2(st);
    std::vector<int> sel;
    int type = 0, ax = 0, ay = 0;
    EXPECT_EQ(torva2_parser(st, c.line, sel, type, ax, ay), c.status);
    if (c.status == 0) {
      EXPECT_EQ(static_cast<int>(sel.size()), c.selected);
    }
    // An empty message skips the search, so such a row passes whatever the check file holds.
    // Otherwise the text is matched as a plain substring, and its runs of blanks count: the
    // padding after "C2" in the missing residue row must agree exactly.
    if (*c.message) {
      EXPECT_NE(s.check().find(c.message), std::string::npos);
    }
  }
}

// The three calls share one state and their order matters. TOL ALL takes volume, distance and
// angle in that order, so "0 3 5" gives 0, 3 and 5, and zero is accepted. The bare TRDB must leave
// distance at 3, and only DEFAULT brings back 2 for volume and 4 for distance.
TEST(DatabankParser, TolerancesPersist) {
  StateDir s("zerna_parser_");
  ZernaState& st = s.st();
  s.write("ala_01.par", test_data_text("l-alanine.par"));
  file_para(st, "ala_01.par");
  std::vector<int> sel;
  int type = 0, ax = 0, ay = 0;
  ASSERT_EQ(torva2_parser(st, "TRDB TOL ALL 0 3 5 ALL", sel, type, ax, ay), 0);
  EXPECT_EQ(st.torva2.tol_volume, 0.0f);
  EXPECT_EQ(st.torva2.tol_distance, 3.0f);
  EXPECT_EQ(st.torva2.tol_angle, 5.0f);
  ASSERT_EQ(torva2_parser(st, "TRDB", sel, type, ax, ay), 0);
  EXPECT_EQ(st.torva2.tol_distance, 3.0f);
  ASSERT_EQ(torva2_parser(st, "TRDB TOL DEFAULT", sel, type, ax, ay), 0);
  EXPECT_EQ(st.torva2.tol_volume, 2.0f);
  EXPECT_EQ(st.torva2.tol_distance, 4.0f);
}

// A tolerance that cannot be read or that no tolerance can be ends the run
// with the word and the line: the transfer would match nothing.
TEST(DatabankParser, ImpossibleTolerancesAreFatal) {
  // Two kinds of refusal: a word that is absent or does not read as a number, with NaN counted
  // here, and a number that reads but is out of range, such as -5 or 1e9. The latter is printed in
  // the message's own format, so 1e9 appears as 0.1E+10.
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"TRDB TOL VOL x", "CANNOT READ THE VOLUME TOLERANCE OF TRDB : x"},
      {"TRDB TOL ANGL abc", "CANNOT READ THE ANGLE TOLERANCE OF TRDB : abc"},
      {"TRDB TOL DIST", "CANNOT READ THE DISTANCE TOLERANCE OF TRDB : nothing after it"},
      {"TRDB TOL DIST -5 TOL ANGL 3", "IMPOSSIBLE VALUE -5.0 OF DISTANCE TOLERANCE"},
      {"TRDB TOL ALL 1 NaN 1", "CANNOT READ THE DISTANCE TOLERANCE OF TRDB : NaN"},
      {"TRDB TOL ALL 1 2 1e9", "IMPOSSIBLE VALUE 0.1E+10 OF ANGLE TOLERANCE"},
  };
  // One state serves all rows here, since the text examined comes from the error raised by that
  // row's own call and not from a file that gathers messages. No databank is read: these lines
  // fail on their tolerance.
  StateDir s("zerna_parser_");
  s.write("ala_01.par", test_data_text("l-alanine.par"));
  file_para(s.st(), "ala_01.par");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<int> sel;
    int type = 0, ax = 0, ay = 0;
    const std::string m =
        testsupport::fatal_message<ZernaError>([&] { torva2_parser(s.st(), c.line, sel, type, ax, ay); });
    EXPECT_NE(m.find(c.message), std::string::npos) << m;
    EXPECT_NE(m.find(c.line), std::string::npos) << m;
  }
}

}  // namespace
}  // namespace zerna
