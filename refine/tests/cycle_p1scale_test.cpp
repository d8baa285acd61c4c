// A small P1 crystal refined by the built Zerna against data simulated from
// it: reflections on a scale far from the model's, and a refinement whose
// origin nothing holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>

#include "p1_acid_model.h"
#include "commands_fixture.h"
#include "sfloops_fixture.h"

namespace zerna {
namespace {

using cmdtest::run_zerna;
using cmdtest::RunResult;
using cmdtest::TempDir;

// Spherical atoms of a chloropropanoic acid skeleton, the scale factor of
// the SCALE line given.
std::string p1_model(const std::string& scale) { return zerna::testsupport::p1_acid_model(0.0, scale); }

// Intensities of the model (scale 1) to sin(theta)/lambda 0.45, 2 % + 0.5
// noise: a few hundred reflections.
std::string simulated_data() {
  sftest::LoopDir sim;
  EXPECT_EQ(sim.model(p1_model("1.0")), "");
  ZernaState& st = sim.st();
  st.options.NREFMODE = 2;
  sim.reflection_sphere(8, 0.45f);
  EXPECT_GT(st.data.nobs, 200);
  l_loof(st);
  std::mt19937 gen(11);
  std::normal_distribution<double> g(0.0, 1.0);
  std::ostringstream hkl;
  for (const Reflection& r : st.data.refl) {
    const double sigma = 0.02 * r.ycalc + 0.5;
    char line[80];
    std::snprintf(line, sizeof line, "%4d%4d%4d%12.3f%10.3f\n", static_cast<int>(r.h), static_cast<int>(r.k),
                  static_cast<int>(r.l), r.ycalc + sigma * g(gen), sigma);
    hkl << line;
  }
  return hkl.str();
}

const std::string& data() {
  static const std::string hkl = simulated_data();
  return hkl;
}

RunResult run_p1(TempDir& d, const std::string& scale, const std::string& commands, const std::string& par = "") {
  const std::string dir = ZERNA_DATA_DIR;
  d.write("p1_01.par", par.empty() ? p1_model(scale) : par);
  d.write("data.hkl", data());
  d.write("run.inp", "FILE TABL " + dir + "/zerna.tab\nFILE WAVE " + dir + "/WAVEF\nFILE PARA p1_01.par\n"
                     "HKLI I\nFILE DATA data.hkl\n" + commands + "EXIT\n");
  return run_zerna(d, "run.inp");
}

// Intensities 25 times the model's (scale 0.2 in the parameter file): the
// first shift of the scale overshoots and the DELF test (99 sigma) then
// deletes most reflections. The run still ends, but says on the console
// how many of how many were deleted and why; from the right scale nothing
// is said.
TEST(CycleP1Scale, DataFarFromTheModelScaleSayHowManyDelfDeleted) {
  const int nobs = static_cast<int>(std::count(data().begin(), data().end(), '\n'));
  for (const char* scale : {"0.2", "1.0"}) {
    TempDir d;
    const RunResult r = run_p1(d, scale, "SELE SCA\nREFI LS 3\n");
    ASSERT_EQ(r.status, 0) << scale << "\n" << r.console;
    const std::string tail = " of " + std::to_string(nobs) + " working reflections deleted by the DELF test";
    const size_t at = r.console.find(tail);
    if (std::string(scale) == "1.0") {
      EXPECT_EQ(at, std::string::npos) << r.console;
      continue;
    }
    ASSERT_NE(at, std::string::npos) << r.console;
    const size_t from = r.console.rfind(' ', at - 1) + 1;
    EXPECT_GT(2 * std::stoi(r.console.substr(from, at - from)), nobs) << r.console;
    EXPECT_NE(r.console.find("the model is far from the data (scale factor?)", at), std::string::npos) << r.console;
  }
}

// Two atoms on one site make the normal matrix singular. The advice then
// names the origin SELE found free, with its POINTS lines, unless a
// constraints file holds the origin.
TEST(CycleP1Scale, SingularMatrixAdviceNamesAFreeOrigin) {
  for (const bool held : {false, true}) {
    TempDir d;
    std::string par = p1_model("1.0");
    par.replace(par.find("ATOMS 6"), 7, "ATOMS 7");
    par.replace(par.find("STOP"), 4,
                "ATOM 7 O3 MOL 1 0.615002 0.242095 0.674543 1.0 1 O\nZX C3 O1 MON K1\nUISO 0.02\n6.0 0.0\nSTOP");
    d.write("origin.cons", "POINTS X=0.824552 Cl1 1\nPOINTS Y=0.464777 Cl1 1\nPOINTS Z=0.414648 Cl1 1\n");
    const std::string cons = held ? "FILE CONS origin.cons\n" : "";
    const RunResult r = run_p1(d, "1.0", cons + "SELE SCA XYZ UIJ\nREFI LS 2\n", par);
    EXPECT_NE(r.status, 0) << r.console;
    const std::string lst = d.slurp("zerna.out");
    const size_t at = lst.find("Singular normal matrix !!");
    ASSERT_NE(at, std::string::npos) << held << "\n" << r.console;
    const std::string advice = lst.substr(at, lst.find("ERROR DETECTED", at) - at);
    EXPECT_NE(advice.find("O2    1     Uiso        &    O3    1     Uiso"), std::string::npos) << advice;
    EXPECT_EQ(advice.find("origin free along x, y and z") != std::string::npos, !held) << advice;
    EXPECT_EQ(advice.find("POINTS X=0.824552  Cl1 1") != std::string::npos, !held) << advice;
    EXPECT_EQ(r.console.find("origin free along x, y and z") != std::string::npos, !held) << r.console;
  }
}

// Data to 0.45 A^-1 are too few for a multipolar model: both strategies of
// AUTO REFI say so after the spherical step, the block-diagonal one too
// (it stopped on "zero reflections" in a step that keeps s > 0.714 alone).
TEST(CycleP1Scale, AutomaticRefinementAsksForHighOrderData) {
  for (const char* words : {"AUTO REFI NOPR", "AUTO REFI BLOD NOPR"}) {
    TempDir d;
    const RunResult r = run_p1(d, "1.0", std::string(words) + "\n");
    EXPECT_NE(r.status, 0) << words;
    const std::string l = d.slurp("zerna.out");
    EXPECT_NE(l.find("sinTheta/Lambda > 0.8 A^-1 required for"), std::string::npos) << words << "\n" << r.console;
    EXPECT_EQ(l.find("zero reflections"), std::string::npos) << words;
  }
}

}  // namespace
}  // namespace zerna
