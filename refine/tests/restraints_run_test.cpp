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

// A PLANAR line whose atom count is missing or wrong is not one with an
// atom missing from the model: the listing and the console say why it was
// not applied, and the run restrains as without it.
TEST(RestraintsRun, PlaneLineOfTheWrongFormIsToldSo) {
  const struct {
    const char* line;
    const char* why;  // nullptr: applied
  } cases[] = {
      {"PLANAR 0.01 O 1 N 1 H1 1 H2 1", "the number of atoms after the keyword cannot be read"},
      {"PLANAR 5 O 1 N 1 H1 1 H2 1 0.01", "the number of atoms does not match the atoms and values of the line"},
      {"PLANAR 4 O 1 N 1 H1 1 H2 1 0.01", nullptr},
  };
  auto run = [](const std::string& line, std::string& listing, std::string& log) {
    testsupport::TempDir t;
    t.write("u_01.par", testsupport::test_data_text("urea.par"));
    t.write("urea.hkl", testsupport::slurp_file(std::string(ZERNA_SOURCE_DATA) + "/diffraction/urea/urea.hkl"));
    t.write("RESTRAIN.txt", line + "\nSTOP\n");
    t.write("zerna.inp",
            "FILE PARA u_01.par\nFILE REST RESTRAIN.txt\nHKLI I FORMAT (3I4,2F8.2)\nFILE DATA urea.hkl\n"
            "PREP CONS FIXY\nSELE SCA XYZ\nREFI LS 1\nEXIT\n");
    const testsupport::RunResult r = testsupport::run_zerna(t, "zerna.inp");
    listing = t.slurp("zerna.out");
    log = t.slurp("RESTRAIN.log");
    return r;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string listing, log;
    const testsupport::RunResult r = run(c.line, listing, log);
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(count_of(listing, "ATOM NOT IN THE MODEL"), 0) << listing;
    if (c.why) {
      const std::string said = std::string("RESTRAINT LINE NOT READ (") + c.why + "), not applied:";
      EXPECT_EQ(count_of(listing, said + "\n" + c.line), 1) << listing;
      EXPECT_NE(r.console.find(said), std::string::npos) << r.console;
      EXPECT_EQ(count_of(log, "Total Number of Restraints:         0"), count_of(log, "Total Number of Restraints:"))
          << log;
    } else {
      EXPECT_EQ(count_of(listing, "RESTRAINT LINE NOT READ"), 0) << listing;
    }
  }
}

// A similarity line that names one distance or one angle compares
// nothing: its atoms are in the model, and the listing says what is wrong
// with it instead.
TEST(RestraintsRun, SimilarityLineOfOneTermIsToldSo) {
  const struct {
    const char* line;
    const char* why;  // nullptr: applied
  } cases[] = {
      {"SIMDIS 1 N H1 0.01", "a similarity line compares at least two distances, this one gives one"},
      {"SIMDIS N 1 H1 1 0.01", "a similarity line compares at least two distances, this one gives one"},
      {"SIMDIS URE N H1 0.01", "a similarity line compares at least two distances, this one gives one"},
      {"SIMANG 1 C N H1 0.2", "a similarity line compares at least two angles, this one gives one"},
      {"SIMDIS 1 N H1 N H2 0.01", nullptr},
      {"SIMANG 1 C N H1 C N H2 0.2", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    testsupport::TempDir t;
    t.write("u_01.par", testsupport::test_data_text("urea.par"));
    t.write("urea.hkl", testsupport::slurp_file(std::string(ZERNA_SOURCE_DATA) + "/diffraction/urea/urea.hkl"));
    t.write("RESTRAIN.txt", std::string(c.line) + "\nSTOP\n");
    t.write("zerna.inp",
            "FILE PARA u_01.par\nFILE REST RESTRAIN.txt\nHKLI I FORMAT (3I4,2F8.2)\nFILE DATA urea.hkl\n"
            "PREP CONS FIXY\nSELE SCA XYZ\nREFI LS 1\nEXIT\n");
    const testsupport::RunResult r = testsupport::run_zerna(t, "zerna.inp");
    const std::string listing = t.slurp("zerna.out"), log = t.slurp("RESTRAIN.log");
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(count_of(listing, "ATOM NOT IN THE MODEL"), 0) << listing;
    if (c.why) {
      const std::string said = std::string("RESTRAINT LINE NOT READ (") + c.why + "), not applied:";
      EXPECT_EQ(count_of(listing, said + "\n" + c.line), 1) << listing;
      EXPECT_EQ(count_of(log, "Total Number of Restraints:         0"), count_of(log, "Total Number of Restraints:"))
          << log;
    } else {
      EXPECT_EQ(count_of(listing, "RESTRAINT LINE NOT READ"), 0) << listing;
      EXPECT_EQ(count_of(log, "Total Number of Restraints:         0"), 0) << log;
    }
  }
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


// A line whose atoms are read and not found in the model (misspelt name or
// residue) is left out with a warning in the listing, counted for the
// summary, told once however many cycles read it; the line spelt right is
// applied without it.
TEST_F(Run, LineWithAnAtomNotInTheModelIsTold) {
  struct Case {
    const char* wrong;
    const char* right;
  };
  const Case cases[] = {
      {"DISTAN N 1 Hx 1 1.01 0.01", "DISTAN N 1 H 1 1.01 0.01"},
      {"ANGLER C 1 N 1 Hx 1 109.5 1", "ANGLER CA 1 N 1 H 1 109.5 1"},
      {"PLANAR 4 N 1 CA 1 C 1 Ox 1 0.01", "PLANAR 4 N 1 CA 1 C 1 O 1 0.01"},
      {"RIGIDB CA 1 CBx 1 0.001", "RIGIDB CA 1 CB 1 0.001"},
      {"XYZRES Nx 1 0.25 0.25 0.25 0.01", "XYZRES N 1 0.25 0.25 0.25 0.01"},
      {"ISOTRO CA 3 0.1", "ISOTRO CA 1 0.1"},
      {"SIMDIS N 1 CA 1 N 2 CAx 2 0.01", "SIMDIS N 1 CA 1 N 2 CA 2 0.01"},
  };
  const char* kTold = "RESTRAINT LINE WITH AN ATOM NOT IN THE MODEL (misspelt name or residue?), not applied:";
  auto told = [&] {
    for (const auto& k : d.st().warnmodule.kinds)
      if (k.first == kTold) return k.second;
    return 0;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wrong);
    const int w0 = d.st().warnmodule.listing, t0 = told();
    d.run_file(std::string(c.wrong) + "\n");
    EXPECT_EQ(total(), 0);
    EXPECT_EQ(d.st().warnmodule.listing - w0, 1);
    EXPECT_EQ(told() - t0, 1);
    d.run_file(std::string(c.wrong) + "\n", 2);  // the next cycle: not told again
    EXPECT_EQ(d.st().warnmodule.listing - w0, 1);
    const int w1 = d.st().warnmodule.listing;
    d.run_file(std::string(c.right) + "\n");
    EXPECT_GT(total(), 0) << c.right;
    EXPECT_EQ(d.st().warnmodule.listing, w1) << c.right;
  }
}


// A line that names some atoms of the model and some not holds the atoms
// found, as the line without the others does; it is told once, naming the
// atoms not found.
TEST_F(Run, LineWithSomeAtomsNotInTheModelIsTold) {
  const struct {
    const char* line;
    const char* missing;
    const char* same_as;
  } cases[] = {
      {"SIMDIS ALA N CA ALA N CAx 0.01", "ALA CAx", "SIMDIS ALA N CA 0.01"},
      {"SIMDIS ALA N CA ALA C Ox 0.01", "ALA Ox", "SIMDIS ALA N CA 0.01"},
      {"SIMDIS N 1 CAx 1 N 2 CA 2 0.01", "CAx 1", "! nothing"},
      {"DISTAN N 1 CA 1 1.46 0.01", nullptr, "DISTAN N 1 CA 1 1.46 0.01"},
  };
  const std::string kTold = "RESTRAINT LINE WITH AN ATOM NOT IN THE MODEL (misspelt name or residue?), acts without ";
  auto told = [&](const std::string& text) {
    for (const auto& k : d.st().warnmodule.kinds)
      if (k.first == text) return k.second;
    return 0;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    d.run_file(std::string(c.same_as) + "\n");
    const int want = total();
    if (c.same_as[0] != '!') {
      EXPECT_GT(want, 0);
    }
    const int w0 = d.st().warnmodule.listing;
    const std::string text = c.missing ? kTold + c.missing + ":" : std::string();
    const int t0 = told(text);
    d.run_file(std::string(c.line) + "\n");
    EXPECT_EQ(total(), want);
    EXPECT_EQ(d.st().warnmodule.listing - w0, c.missing ? 1 : 0);
    if (c.missing) {
      EXPECT_EQ(told(text) - t0, 1);
    }
    d.run_file(std::string(c.line) + "\n", 2);  // the next cycle: not told again
    EXPECT_EQ(total(), want);
    EXPECT_EQ(d.st().warnmodule.listing - w0, c.missing ? 1 : 0);
  }
}


// The same through Zerna: two cycles read the file, the listing and the
// console tell the line once, and the run ends normally. A line that names
// some atoms not in the model holds the atoms found, as the line without the
// others does, and is told the same way, naming what was not found.
TEST(RestraintsRun, ZernaTellsALineWithAnAtomNotInTheModelOnce) {
  const std::string told = "RESTRAINT LINE WITH AN ATOM NOT IN THE MODEL (misspelt name or residue?), ";
  const struct {
    const char* line;
    const char* said;     // after the text above, nullptr for none
    const char* same_as;  // the line that restrains the same
  } cases[] = {
      {"VALRES Nx 1 5.0 0.1", "not applied:", "! nothing"},
      {"VALRES N 1 5.0 0.1", nullptr, "VALRES N 1 5.0 0.1"},
      {"SIMVAL URE H1 URE H2 URE Hx 0.1", "acts without URE Hx:", "SIMVAL URE H1 URE H2 0.1"},
      {"SIMVAL URE H1 URE Hx 0.1", "acts without URE Hx:", "! nothing"},
      {"SIMVAL URE H1 URE H2 0.1", nullptr, "SIMVAL URE H1 URE H2 0.1"},
  };
  struct Out {
    testsupport::RunResult r;
    std::string listing, log;
  };
  auto run = [](const std::string& line) {
    testsupport::TempDir t;
    std::string par = testsupport::test_data_text("urea.par");
    for (const char* u : {"UANI 0.08600 0.08600 0.00100 -0.04000 0.02400 0.02400",
                          "UANI 0.02100 0.02100 0.08100 -0.00900 0.01400 0.01400"}) {
      const size_t at = par.find(u);
      if (at != std::string::npos) par.replace(at, std::string(u).size(), "UISO 0.04000");
    }
    t.write("u_01.par", par);
    t.write("urea.hkl", testsupport::slurp_file(std::string(ZERNA_SOURCE_DATA) + "/diffraction/urea/urea.hkl"));
    t.write("RESTRAIN.txt", line + "\nSTOP\n");
    t.write("zerna.inp",
            "FILE PARA u_01.par\nFILE REST RESTRAIN.txt\nHKLI I FORMAT (3I4,2F8.2)\nFILE DATA urea.hkl\n"
            "SELE SCA VAL\nREFI LS 2\nEXIT\n");
    Out o{testsupport::run_zerna(t, "zerna.inp"), t.slurp("zerna.out"), t.slurp("RESTRAIN.log")};
    return o;
  };
  // The restraint counts of the cycles as the log gives them.
  auto totals = [](const std::string& log) {
    std::string out;
    for (size_t p = log.find("Total Number of Restraints:"); p != std::string::npos;
         p = log.find("Total Number of Restraints:", p + 1))
      out += log.substr(p, log.find("goodness", p) - p) + "\n";
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const Out o = run(c.line);
    EXPECT_EQ(o.r.status, 0) << o.r.console;
    EXPECT_EQ(count_of(o.listing, "RESTRAINT LINE WITH AN ATOM NOT IN THE MODEL"), c.said ? 1 : 0) << o.listing;
    if (c.said) {
      EXPECT_EQ(count_of(o.listing, told + c.said + "\n" + c.line), 1) << o.listing;
      EXPECT_NE(o.r.console.find(told + c.said), std::string::npos) << o.r.console;
    }
    EXPECT_EQ(totals(o.log), totals(run(c.same_as).log));
  }
}

// Restraints read under WEIGHT 0 are counted in the log but add nothing to
// the refinement: their sigma (the line's over 1e-10) is said to be not
// applied instead of overflowing its field, and the CIF counts only the
// restraints that were applied.
TEST(RestraintsRun, ZernaTellsRestraintsUnderZeroWeightNotApplied) {
  const std::string dis = "DISTAN C 1 N 1 1.340 0.005\n", ang = "ANGLER N 1 C 1 O 1 121.0 0.5\n";
  const struct {
    std::string file;
    int in_log, in_cif, unapplied;
  } cases[] = {
      {"WEIGHT 0\n" + dis + ang, 2, 0, 2},
      {"WEIGHT 1\n" + dis + ang, 2, 2, 0},
      {"WEIGHT 0\n" + ang + "WEIGHT 1\n" + dis, 2, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    testsupport::TempDir t;
    t.write("u_01.par", testsupport::test_data_text("urea.par"));
    t.write("urea.hkl", testsupport::slurp_file(std::string(ZERNA_SOURCE_DATA) + "/diffraction/urea/urea.hkl"));
    t.write("RESTRAIN.txt", c.file);
    t.write("zerna.inp",
            "FILE PARA u_01.par\nFILE REST RESTRAIN.txt\nHKLI I FORMAT (3I4,2F8.2)\nFILE DATA urea.hkl\n"
            "FILE CONS CONSTRAIN.txt\nPREP CONS FIXY\nSELE SCA XYZ UIJ\nREFI LS 2\nWRIT CIF\nEXIT\n");
    const testsupport::RunResult r = testsupport::run_zerna(t, "zerna.inp");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string log = t.slurp("RESTRAIN.log"), cif = t.slurp("u_02.CIF");
    // Last cycle of the log.
    const std::string last = log.substr(log.rfind("===> STEP_No"));
    EXPECT_NE(last.find("Total Number of Restraints:" + fio::fmt_i(c.in_log, 7)), std::string::npos) << last;
    EXPECT_EQ(count_of(last, "+/-unapplied") + count_of(last, " +/- unapplied"), c.unapplied) << last;
    EXPECT_EQ(count_of(last, "+/-*") + count_of(last, "+/- *"), 0) << last;
    EXPECT_NE(cif.find("_refine_ls_number_restraints" + fio::fmt_i(c.in_cif, 14) + "\n"), std::string::npos) << cif;
  }
}

}  // namespace
}  // namespace zerna::testing
