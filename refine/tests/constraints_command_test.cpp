// The CONS switches as the command sets them, and POINTS relations applied
// by FILE CONS to the urea model through the built Zerna: offsets of thirds,
// the component a Uij relation sets whichever side it is written on, the
// constant forms, unknown words, and constraint kinds this build does not
// apply reported instead of dropped.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "commands/dispatcher.h"
#include "constraints/cons_command.h"
#include "test_support.h"

namespace zerna {
namespace {

using testsupport::RunResult;
using testsupport::StateDir;
using testsupport::TempDir;
namespace fs = std::filesystem;

TEST(ConstraintsCommand, SwitchesWithoutParameterFile) {
  StateDir s("cons_switch");
  ZernaState& st = s.st();
  const ConstraintSwitches& c = st.constraint;
  constrainappl(st, "CONS NO DIST");
  EXPECT_EQ(c.dist_switch, 0);
  constrainappl(st, "cons no angl");
  EXPECT_EQ(c.angl_switch, 0);
  // NO turns the linearity and mean-displacement kinds off.
  constrainappl(st, "CONS NO LINR");
  EXPECT_EQ(c.linr_switch, 0);
  constrainappl(st, "CONS NO MIDU");
  EXPECT_EQ(c.midu_switch, 0);
  constrainappl(st, "CONS PLAN HYD");
  EXPECT_EQ(c.plan_h_switch, 1);
  EXPECT_EQ(c.plan_switch, 0);
  constrainappl(st, "CONS NO PLAN NOH");
  EXPECT_EQ(c.plan_switch, -1);
  EXPECT_EQ(c.plan_h_switch, 1);
  constrainappl(st, "CONS NO EQUI NOH");
  EXPECT_EQ(c.conp_switch, 0);
  EXPECT_EQ(c.conp_h_switch, 1);
  // SYMP before a parameter file changes nothing.
  constrainappl(st, "CONS NO SYMP");
  constrainappl(st, "CONS SYMP");
  EXPECT_EQ(c.symplm_switch, 0);
  EXPECT_NE(s.listing().find("DO NOT APPLY Distance CONSTRAINts"), std::string::npos);
}

// The same words as a command file gives them to Zerna.
TEST(ConstraintsCommand, SwitchesFromACommandFile) {
  TempDir d;
  d.write("zerna.inp", "CONS NO DIST\ncons no linr\nEXIT\n");
  const RunResult r = testsupport::run_zerna(d, "zerna.inp");
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_NE(d.slurp("zerna.out").find("DO NOT APPLY Distance CONSTRAINts"), std::string::npos);
}

// Atom N of the urea model after FILE CONS with the given POINTS lines.
std::vector<double> atom_n(const std::string& cons, std::string* log = nullptr, std::string* lst = nullptr) {
  TempDir d;
  d.write("u_01.par", testsupport::test_data_text("urea.par"));
  d.write("CONSTRAIN.txt", cons);
  d.write("zerna.inp", "FILE PARA u_01.par\nFILE CONS CONSTRAIN.txt\nWRIT PARA out.par\nEXIT\n");
  const RunResult r = testsupport::run_zerna(d, "zerna.inp");
  EXPECT_EQ(r.status, 0) << r.console;
  if (log) *log = d.slurp("CONSTRAIN.log");
  if (lst) *lst = d.slurp("zerna.out");
  std::istringstream in(d.slurp("out.par"));
  std::vector<double> v;
  for (std::string l; std::getline(in, l);) {
    std::istringstream w(l);
    std::string t, num;
    if (!(w >> t >> num) || t != "ATOM" || num != "2") continue;
    for (int k = 0; k < 3; ++k) w >> t;
    double x;
    for (int k = 0; k < 3 && w >> x; ++k) v.push_back(x);
    std::getline(in, l);
    std::getline(in, l);
    std::istringstream u(l.substr(4));
    while (u >> x) v.push_back(x);
  }
  return v;  // x y z U11 U22 U33 U12 U13 U23
}

TEST(ConstraintsCommand, PointsRelationsAtFileCons) {
  struct Case {
    const char* word;
    int slot;     // 0..8: x y z U11 .. U23
    double want;  // from the model's other values
  };
  const double x = 0.144650, u11 = 0.03012;
  for (const Case& c : {Case{"Y=X+0.333", 1, x + 1.0 / 3.0}, Case{"Y=X-0.333", 1, x - 0.333}, Case{"Z=0.25", 2, 0.25},
                        Case{"U11=U33", 5, u11}, Case{"U33=U11", 5, u11}, Case{"U12=U11", 6, 0.0},
                        Case{"U12=U11:2", 6, u11 / 2}, Case{"U23=-U12", 8, 0.01590}}) {
    SCOPED_TRACE(c.word);
    const std::vector<double> v = atom_n(std::string("POINTS ") + c.word + " N 1\n");
    ASSERT_EQ(v.size(), 9u);
    EXPECT_NEAR(v[static_cast<size_t>(c.slot)], c.want, 2e-5);
  }
  std::string log, lst;
  const std::vector<double> v = atom_n("POINTS U11=0 N 1\nPOINTS Y=X+0.5 N\nCONDIS N 1 H1 1 1.03\n", &log, &lst);
  EXPECT_NEAR(v[3], u11, 1e-6);
  EXPECT_NE(log.find("POINT SYMMETRY unknown"), std::string::npos);
  EXPECT_NE(log.find("POINT Symmetry Constraint: expecting 4 words"), std::string::npos);
  // Distance lines are applied in the same pass, not reported as foreign.
  EXPECT_EQ(lst.find("CONDIS constraints are not applied"), std::string::npos);
}

// A state assigned from a prepared one (the fuzz frames reuse theirs so)
// applies a constraints file as a fresh copy of the prepared one does,
// whatever it ran before; it keeps its own listing, and the prepared state
// stays as it was.
TEST(ConstraintsCommand, AssignedStateAppliesAFileAsAFreshCopyDoes) {
  StateDir s("cons_assign");
  ZernaState& prepared = s.st();
  s.write("model.par", testsupport::slurp_file(fs::path(ZERNA_SOURCE_DIR) / "examples/first-run/alanine_01.par"));
  s.write("a.cons", "CONDIS N1 1 H1 1 1.2\nCONANG AXHHH 1 N1 C1 H2 H1 H3\n");
  s.write("b.cons", "CONDIS C1 1 H4 1 0.9\nPOINTS Z=0.25 N1 1\n");
  command(prepared, "FILE PARA model.par");
  const std::vector<AtomRec> before = prepared.params.ATOME;

  ZernaState reused;
  reused.io.listing.open(s.path("reused.out"));
  reused = prepared;
  command(reused, "FILE CONS a.cons");
  reused = prepared;
  EXPECT_TRUE(reused.io.listing.is_open());

  auto apply_b = [&s](ZernaState& st) {
    command(st, "FILE CONS b.cons");
    return s.temp().slurp(fs::path(st.filenames.PARNEXT).filename().string());
  };
  ZernaState fresh(prepared);
  const std::string by_fresh = apply_b(fresh), by_reused = apply_b(reused);
  EXPECT_FALSE(by_fresh.empty());
  EXPECT_EQ(by_reused, by_fresh);
  ASSERT_EQ(reused.params.ATOME.size(), fresh.params.ATOME.size());
  for (size_t a = 0; a < fresh.params.ATOME.size(); ++a) EXPECT_EQ(reused.params.ATOME[a].XYZ, fresh.params.ATOME[a].XYZ);
  for (size_t a = 0; a < before.size(); ++a) EXPECT_EQ(prepared.params.ATOME[a].XYZ, before[a].XYZ);
}

}  // namespace
}  // namespace zerna
