// REFI options: method, cycles, storage, damping, convergence, final pass.
#include <gtest/gtest.h>

#include "model_fixture.h"
#include "solvers/solvers.h"
#include "solvers_util.h"

namespace zerna::testing {
namespace {

// Rows fill this struct by position, so a field inserted or moved here shifts the expected values
// of the whole table.
struct RefiCase {
  const char* line;
  // Feeds NATOM, which picks the damping when the line has no DAMP: 10 and 400 atoms expect 1.0,
  // 401 expects 0.7 and 1200 expects 0.5.
  int natom;
  const char* method;
  int cycles;
  bool sparse, blod, diag;
  float cutoff;
  float damping;
  // CONV without a number expects 0.1, and a line without CONV expects 0.
  float conv;
  // True for the word LAST, and also for LS 0, where no cycles are asked for.
  bool last;
  int gauss;
  // Number of warnings, not their text. LS with BLOD or SPARSE 3.5 costs one warning and ends as
  // CG.
  int warnings;
};

// Out-of-range DAMP values (1.5, -0.5) are expected to be kept with a warning, while SPARSE -2
// ends as cut-off 0. With both LS 3 and CG 4 on the line, the later method and its count win. The
// last row pushes SPARSE far to the right and expects it to have no effect, without a warning.
const RefiCase kRefiCases[] = {
    {"REFI CG 10 DAMP 0.3", 1200, "CG", 10, false, false, false, 0.0f, 0.3f, 0.0f, false, 0, 0},
    {"REFI CG 10", 1200, "CG", 10, false, false, false, 0.0f, 0.5f, 0.0f, false, 0, 0},
    {"REFI CG 10", 400, "CG", 10, false, false, false, 0.0f, 1.0f, 0.0f, false, 0, 0},
    {"REFI CG 10", 401, "CG", 10, false, false, false, 0.0f, 0.7f, 0.0f, false, 0, 0},
    {"REFI LS 0", 10, "LS", 0, false, false, false, 0.0f, 1.0f, 0.0f, true, 0, 0},
    {"REFI LS5", 10, "LS", 5, false, false, false, 0.0f, 1.0f, 0.0f, false, 0, 0},
    {"REFI LS 5, DAMP 0.8,", 10, "LS", 5, false, false, false, 0.0f, 0.8f, 0.0f, false, 0, 0},
    {"REFI LS 5 BLOD", 10, "CG", 5, false, true, false, 0.0f, 1.0f, 0.0f, false, 0, 1},
    {"REFI LS 5 DIAG SPARSE 3", 10, "CG", 5, true, false, true, 0.0f, 1.0f, 0.0f, false, 0, 1},
    {"REFI CG 5 SPARSE -2", 10, "CG", 5, true, false, false, 0.0f, 1.0f, 0.0f, false, 0, 1},
    {"REFI CG 5 SPARSE 3.5", 10, "CG", 5, true, false, false, 3.5f, 1.0f, 0.0f, false, 0, 0},
    {"REFI LS 5 SPARSE 3.5", 10, "CG", 5, true, false, false, 3.5f, 1.0f, 0.0f, false, 0, 1},
    {"REFI CG 5 CONV", 10, "CG", 5, false, false, false, 0.0f, 1.0f, 0.1f, false, 0, 0},
    {"REFI CG 5 CONV 0.02", 10, "CG", 5, false, false, false, 0.0f, 1.0f, 0.02f, false, 0, 0},
    {"REFI LS 3 CG 4", 10, "CG", 4, false, false, false, 0.0f, 1.0f, 0.0f, false, 0, 1},
    {"REFI CG 2 GAUSSIAN", 10, "CG", 2, false, false, false, 0.0f, 1.0f, 0.0f, false, 1, 0},
    {"REFI CG 2 SPHERES", 10, "CG", 2, false, false, false, 0.0f, 1.0f, 0.0f, false, 1, 0},
    {"REFI CG 3 LAST", 10, "CG", 3, false, false, false, 0.0f, 1.0f, 0.0f, true, 0, 0},
    {"REFI CG 3 DAMP 1.5", 10, "CG", 3, false, false, false, 0.0f, 1.5f, 0.0f, false, 0, 1},
    {"REFI CG 3 DAMP -0.5", 10, "CG", 3, false, false, false, 0.0f, -0.5f, 0.0f, false, 0, 1},
    {"refi cg 3 sparse 2", 10, "CG", 3, true, false, false, 2.0f, 1.0f, 0.0f, false, 0, 0},
    {"REFI CG 3                                                                      SPARSE 2", 10, "CG", 3,
     false, false, false, 0.0f, 1.0f, 0.0f, false, 0, 0},
};

TEST(RefiOptions, Table) {
  for (const RefiCase& c : kRefiCases) {
    SCOPED_TRACE(c.line);
    // Built anew for each row, so options and the warning count of one line cannot leak into the
    // next.
    ModelDir md;
    ZernaState& st = md.st();
    st.params.NATOM = c.natom;
    st.options.GAUSS = 1;  // every REFI line sets the switch anew
    // No row expects 9, so a line without CONV passes only if decoderefi itself writes 0.
    st.refine_request.CONVCRIT = 9.0f;
    decoderefi(st, c.line);
    EXPECT_EQ(st.options.METHOD, c.method);
    EXPECT_EQ(st.options.REFNCYCLES, c.cycles);
    // The storage words are recorded as integers. Only their sign is compared, so the table does
    // not fix the exact position stored.
    EXPECT_EQ(st.options.SPARSEPOS > 0, c.sparse);
    EXPECT_EQ(st.options.BLODPOS > 0, c.blod);
    EXPECT_EQ(st.refi_options.diag_mode > 0, c.diag);
    EXPECT_FLOAT_EQ(st.refi_options.sparse_cutoff, c.cutoff);
    EXPECT_FLOAT_EQ(st.refi_options.shift_damping, c.damping);
    EXPECT_FLOAT_EQ(st.refine_request.CONVCRIT, c.conv);
    EXPECT_EQ(st.setup_status.last_pass > 0, c.last);
    EXPECT_EQ(st.options.GAUSS, c.gauss);
    EXPECT_EQ(st.warnmodule.listing, c.warnings);
  }
}

// These lines must throw ZernaError instead of counting a warning.
TEST(RefiOptions, FatalLines) {
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"REFI LS", "EXPECTING NUMBER of CYCLES AFTER  \"LS\"  INSTRUCTION"},
      {"REFI CG X", "EXPECTING NUMBER of CYCLES AFTER  \"CG\"  INSTRUCTION"},
      {"REFI CG 2.5", "EXPECTING NUMBER of CYCLES AFTER  \"CG\"  INSTRUCTION"},
      {"REFI LS -1", "INVALID NUMBER OF CYCLES"},
      {"REFI 5", "MISSING \"LS\" OR \"CG\" INSTRUCTION"},
      {"REFI CG 5 SPARSE", "EXPECTING  DISTANCE_CUTOFF  AFTER  \"SPARSE\" INSTRUCTION"},
      {"REFI CG 5 DAMP", "EXPECTING  DAMPING FACTOR  AFTER  \"DAMP\"  INSTRUCTION"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ModelDir md;
    try {
      decoderefi(md.st(), c.line);
      // FAIL returns from the test function, so the first line that is wrongly accepted also ends
      // the loop and the later cases do not run.
      FAIL() << "expected a fatal error";
    } catch (const ZernaError& e) {
      // A substring match leaves the text around the message free to change.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// All four commands share one state on purpose, since the subject is what a later REFI line
// inherits from an earlier one.
TEST(RefiOptions, CutOffStaysUntilAStorageWordChangesIt) {
  ModelDir md;
  ZernaState& st = md.st();
  decoderefi(st, "REFI CG 5 SPARSE 3");
  decoderefi(st, "REFI CG 5");
  EXPECT_FLOAT_EQ(st.refi_options.sparse_cutoff, 3.0f);
  decoderefi(st, "REFI CG 5 BLOD");
  EXPECT_FLOAT_EQ(st.refi_options.sparse_cutoff, 3.0f);
  // DIAG is the storage word that resets the cut-off here: 3 survives the plain line and BLOD,
  // then becomes 0.
  decoderefi(st, "REFI CG 5 DIAG");
  EXPECT_FLOAT_EQ(st.refi_options.sparse_cutoff, 0.0f);
}

TEST(RefiOptions, ListingLines) {
  ModelDir md;
  ZernaState& st = md.st();
  // LS together with BLOD triggers both the incompatibility message and the switch to CG, so one
  // line covers them along with the DAMP and CONV echoes.
  decoderefi(st, "REFI LS 5 BLOD DAMP 0.25 CONV 0.05");
  const std::string l = md.listing();
  EXPECT_NE(l.find("Block diagonal  normal matrix mode"), std::string::npos);
  EXPECT_NE(l.find(" AND  BLOCK DIAGONAL  MODE  ARE INCOMPATIBLE"), std::string::npos);
  EXPECT_NE(l.find(" USING  'CG' (conjugate gradients) MODE  instead of  'LS' "), std::string::npos) << l;
  // Spacing and decimals are part of the match: 0.25 is printed with three decimals and the 0.05
  // below with five.
  EXPECT_NE(l.find(" a damping factor applying to shifts was read : DAMP   0.250"), std::string::npos);
  EXPECT_NE(l.find("Convergence criterion in \"Refine DENS\":  max|shift|sigma <  0.05000"), std::string::npos);
  // The closing message is looked up in check(), not in the listing copied above.
  EXPECT_NE(md.check().find("Done  Subroutine DECODEREFI."), std::string::npos);
}

}  // namespace
}  // namespace zerna::testing
