// The restraint run as a cycle meets it: small restraint files read from
// their first line, their end, remark, weight and constraint lines, the
// refusals of malformed lines, and the count of restraints for the cycle.
#include <gtest/gtest.h>

#include "restraints_fixture.h"

namespace zerna::testing {
namespace {

using testsupport::count_of;

class Run : public ::testing::Test {
 protected:
  void SetUp() override {
    d.read_model(kDipeptideModel);
    d.prepare("XYZ UIJ");
  }
  int total() { return d.st().restr.nrest_total; }
  int rwarnings() { return d.st().warnmodule.restraints; }
  RestraintDir d;
};

const char* kDistan = "DISTAN N 1 CA 1 1.46 0.01\n";

TEST_F(Run, EndAndCommentLines) {
  std::string log = d.run_file("");
  EXPECT_EQ(total(), 0);
  EXPECT_EQ(count_of(log, "Total Number of Restraints"), 0);
  EXPECT_NE(log.find("===> STEP_No  1  CYCLE_No"), std::string::npos);

  // Lines after FINISH or after a STOP line are never read; "STOP x" is no
  // stop line but an unknown keyword; comments and REMARK are skipped.
  struct C {
    std::string file;
    int restraints, warnings;
  };
  for (const C& c : {C{std::string("FINISH\n") + kDistan, 0, 0}, C{std::string("FINISHED\n") + kDistan, 0, 0},
                     C{std::string("STOP\n") + kDistan, 0, 0}, C{std::string("STOP x\n") + kDistan, 1, 1},
                     C{std::string("! DISTAN N 1 CA 1 1.46 0.01\nREMARK any text\n   \n") + kDistan, 1, 0},
                     C{std::string(kDistan) + "  distan N 1 CA 1 1.46 0.01 ! lower-case keyword, indented\n", 2, 0}}) {
    SCOPED_TRACE(c.file);
    const int w0 = rwarnings();
    d.run_file(c.file);
    EXPECT_EQ(total(), c.restraints);
    EXPECT_EQ(rwarnings() - w0, c.warnings);
  }
}

TEST_F(Run, WeightLines) {
  // A zero weight is said once and the restraints still count.
  std::string log = d.run_file(std::string("WEIGHT 0\n") + kDistan);
  EXPECT_EQ(count_of(log, "*** WEIGHT = 0. !!!  NO RESTRAINts APPLIED"), 1);
  EXPECT_EQ(total(), 1);
  // A negative weight warns and stays; a lower-case weight line is one.
  const int w0 = rwarnings();
  log = d.run_file(std::string("WEIGHT -2\n") + kDistan + "weight 2.0\n" + kDistan);
  EXPECT_EQ(rwarnings() - w0, 1);
  EXPECT_NE(log.find("NEGATIVE 'WEIGHT' VALUE."), std::string::npos);
  EXPECT_NE(log.find("WEIGHT   -2.00000"), std::string::npos);
  EXPECT_NE(log.find("WEIGHT    2.00000"), std::string::npos);
  // The sigma printed is sigma / W: 0.01 / 2.
  EXPECT_NE(log.find("+/- 0.005000"), std::string::npos);
  log = d.run_file(std::string("WEIGHT DIS 3\nWEIGHT DISTAN 4. 2.\nWEIGHT ANGLER B>2.5\n") + kDistan);
  EXPECT_NE(log.find("WEIGHT  DIS       3.0000"), std::string::npos);
  EXPECT_NE(log.find(" when |Dtarg-Dcal|/sigmaD is larger than:     4.000"), std::string::npos);
  EXPECT_NE(log.find("MINIMUM Beq FOR APPLICATION of ANGLER RESTRAINts:   2.50"), std::string::npos);
  EXPECT_FLOAT_EQ(d.st().restr.bmin_kind[BK_ANGLER], 2.5f);
  // An unreadable DISTAN weight line ends the run.
  d.write("RESTRAIN.txt", "WEIGHT DISTAN B>x 2.\n");
  EXPECT_NE(testsupport::fatal_message<ZernaError>([&] { restrain(d.st(), 1); })
                .find("expecting: WEIGHT DISTAN  B>bvalue  coef"),
            std::string::npos);
}

TEST_F(Run, MalformedLinesCostOnlyThemselves) {
  struct C {
    const char* line;
    const char* text;  // in the log
  };
  for (const C& c : {C{"DISTAN N1 0.01", "a restrain requires at least 4 words in line"},
                     C{"DISTAN N 1 CA 1 1.46 0.0", "sigma value is zero"},
                     C{"DISTAN N 1 CA 1 1.46 x", "cannot read sigma value"},
                     C{"simdis N 1 CA 1 N 2 CA 2 0.01", "expecting restraints keywords among"},
                     C{"SIMXXX N 1 CA 1 0.01", "Unknown RESTRAINt SIM Keyword"},
                     C{"XYZRES N 1 0.25 0.25 0.25 0.01 0.01", "XYZRES expects 7 or 9 words"},
                     C{"PLANAR 3 1 N CA C 0.01", "too few atoms for a plane"}}) {
    SCOPED_TRACE(c.line);
    const int w0 = rwarnings();
    const std::string log = d.run_file(std::string(c.line) + "\n" + kDistan);
    EXPECT_EQ(rwarnings() - w0, 1);
    EXPECT_NE(log.rfind(c.text), std::string::npos);
    EXPECT_EQ(total(), 1);  // the good line still counts
  }
  // A constraint keyword warns on the listing, then ends as unknown.
  const int l0 = d.st().warnmodule.listing;
  d.run_file(std::string("CONDIS N 1 H 1 1.0 0.01\n") + kDistan);
  EXPECT_EQ(d.st().warnmodule.listing - l0, 1);
  EXPECT_NE(d.listing().find("CONDIS constraint was found in RESTRAINts file"), std::string::npos);
}

TEST_F(Run, NothingRefinedNothingCounted) {
  // Populations are not refined: VALRES is left silently.
  const int w0 = rwarnings();
  d.run_file("VALRES N 1 5.0 0.1\n");
  EXPECT_EQ(total(), 0);
  EXPECT_EQ(rwarnings(), w0);
}

TEST_F(Run, RestNoAndMissingFile) {
  d.run_file(kDistan);
  EXPECT_EQ(total(), 1);
  d.st().runstatus.IRESTR = -1;
  const std::string log = d.run_file(kDistan);
  EXPECT_NE(log.find("REST NO  :  RESTRAINTS are NOT applied"), std::string::npos);
  EXPECT_EQ(total(), 0);
  d.st().runstatus.IRESTR = 1;
  // A file that cannot be opened: the cycle goes on unrestrained, and says so.
  d.st().filenames.RESTFILE = d.path("nosuch.txt");
  restrain(d.st(), 1);
  EXPECT_EQ(total(), 0);
  EXPECT_NE(d.listing().find("RESTRAINts file cannot be opened"), std::string::npos);
}

TEST_F(Run, TotalsAndGoodnessOfFit) {
  // Two distances of known deviation: N1-CA1 is 1.46 A, N2-CA2
  // sqrt(0.62^2 + 1.32^2) A in the 20 A cubic cell.
  const std::string log = d.run_file("DISTAN ALA N CA 1.50 0.01\n");
  EXPECT_EQ(total(), 2);
  const float r1 = (1.46f - 1.50f) / 0.01f;
  const float r2 = (std::sqrt(0.62f * 0.62f + 1.32f * 1.32f) - 1.50f) / 0.01f;
  EXPECT_NEAR(d.st().restr.gof_rest, std::sqrt((r1 * r1 + r2 * r2) / 2.0f), 0.05f);
  EXPECT_NE(log.find("Total Number of Restraints:      2"), std::string::npos);
}

}  // namespace
}  // namespace zerna::testing

namespace zerna::testing {
namespace {

// Coincident positions leave no direction for the derivatives: the
// restraint is refused with a warning instead of dividing by zero.
TEST_F(Run, ZeroLengthsAreRefused) {
  ZernaState& st = d.st();
  for (int a : {2, 3, 4}) st.params.ATOME[static_cast<size_t>(a - 1)].XYZ = st.params.ATOME[0].XYZ;
  const int w0 = rwarnings();
  const std::string log = d.run_file(
      "DISTAN N 1 CA 1 1.46 0.01\n"
      "PLANAR 4 1 N CA C O 0.01\n"
      "SIMDIS N 1 CA 1 N 2 CA 2 0.01\n");
  EXPECT_EQ(rwarnings() - w0, 3);
  EXPECT_EQ(total(), 0);
  EXPECT_NE(log.find("DISTAN between coincident positions"), std::string::npos);
  EXPECT_NE(log.find("PLANAR atoms coincide"), std::string::npos);
  EXPECT_NE(log.find("SIMDIS member of zero length"), std::string::npos);
  for (float x : st.normal_matrix.VDFOC) EXPECT_TRUE(std::isfinite(x));
}

}  // namespace
}  // namespace zerna::testing
