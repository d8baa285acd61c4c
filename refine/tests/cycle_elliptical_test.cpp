// Elliptical kappa sets refined by the built Zerna: data simulated from a
// model with two anisotropic kappa tensors, refined from the identity,
// give the tensors back; the shift listing shows the inverse tensor's
// components; the written parameter file carries the refined tensors and,
// read again, gives the same agreement.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "commands_fixture.h"
#include "model_fixture.h"
#include "sfloops_fixture.h"

namespace zerna {
namespace {

using cmdtest::run_zerna;
using cmdtest::RunResult;
using cmdtest::TempDir;

using testing::replaced;

// The six components of each "E" line of a parameter file, in set order.
std::vector<std::array<double, 6>> tensors(const std::string& par) {
  std::vector<std::array<double, 6>> out;
  std::istringstream in(par);
  std::string l;
  while (std::getline(in, l)) {
    if (l.compare(0, 2, "E ") != 0) continue;
    std::istringstream w(l.substr(1));
    std::array<double, 6> k{};
    for (double& v : k) w >> v;
    if (w) out.push_back(k);
  }
  return out;
}

// Agreement lines ">>>" of WRIT RFAC: RF wR2F RI wR2I gof.
std::vector<std::array<double, 5>> agreements(const std::string& listing) {
  std::vector<std::array<double, 5>> out;
  std::istringstream in(listing);
  std::string l;
  while (std::getline(in, l)) {
    if (l.compare(0, 4, ">>> ") != 0) continue;
    std::istringstream w(l.substr(3));
    std::array<double, 5> a{};
    for (double& v : a) w >> v;
    if (w) out.push_back(a);
  }
  return out;
}

TEST(CycleElliptical, RefinementRecoversTheTensorsOfSimulatedData) {
  // The true model: sets 1 (O1) and 2 (C1) elliptical, counting noise of
  // 0.5 % on intensities to sin(theta)/lambda 0.8.
  sftest::ModelOptions o;
  o.elliptical = true;
  const std::string truth = sftest::model_text(o);
  sftest::LoopDir sim;
  ASSERT_EQ(sim.model(truth), "");
  ZernaState& st = sim.st();
  st.options.NREFMODE = 2;
  sim.reflection_sphere(7, 0.8f);
  ASSERT_GT(st.data.nobs, 1500);
  l_loof(st);
  std::mt19937 gen(20240617);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::ostringstream hkl;
  for (const Reflection& r : st.data.refl) {
    const double g = std::sqrt(-2.0 * std::log(1.0 - u(gen))) * std::cos(6.283185307179586 * u(gen));
    const double sigma = 0.005 * r.ycalc + 0.2;
    char line[80];
    std::snprintf(line, sizeof line, "%4d%4d%4d%12.3f%10.3f\n", static_cast<int>(r.h), static_cast<int>(r.k),
                  static_cast<int>(r.l), r.ycalc + sigma * g, sigma);
    hkl << line;
  }
  const std::vector<std::array<double, 6>> want = tensors(truth);
  ASSERT_EQ(want.size(), 2u);

  TempDir d;
  const std::string data = ZERNA_DATA_DIR;
  d.write("data.hkl", hkl.str());
  d.write("start.par", replaced(replaced(truth, "E 1.04 0.95 0.99 0.03 -0.05 0.02", "E 1.0 1.0 1.0 0.0 0.0 0.0"),
                                "E 0.97 1.06 1.02 -0.04 0.02 0.05", "E 1.0 1.0 1.0 0.0 0.0 0.0"));
  const std::string head = "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data + "/WAVEF\nFILE ANOM " + data +
                           "/asf_Kissel.dat\nHKLI I\n";
  d.write("run.inp", head + "FILE PARA start.par\nFILE DATA data.hkl\nSELE SCA\nREFI LS 1\nSELE SCA KP1\n"
                            "REFI LS 8 CONV 0.001\nWRIT RFAC\nEXIT\n");
  const RunResult r = run_zerna(d, "run.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string lst = d.slurp("zerna.out");
  EXPECT_EQ(lst.find("Singular"), std::string::npos);
  // The shift listing: the inverse tensor's components, set by set.
  EXPECT_NE(lst.find("ELLIPTICAL KAPPA1**-1"), std::string::npos);
  for (const char* line : {"RKappaE 1  set   1", "RKappaE 6  set   1", "RKappaE 1  set   2", "RKappaE 6  set   2"})
    EXPECT_NE(lst.find(line), std::string::npos) << line;
  ASSERT_TRUE(d.exists("start01.par")) << r.console;
  const std::string out = d.slurp("start01.par");
  const std::vector<std::array<double, 6>> got = tensors(out);
  ASSERT_EQ(got.size(), 2u) << out;
  for (size_t s = 0; s < 2; ++s)
    for (size_t c = 0; c < 6; ++c) EXPECT_NEAR(got[s][c], want[s][c], 0.005) << "set " << s + 1 << " component " << c + 1;
  const std::vector<std::array<double, 5>> fin = agreements(lst);
  ASSERT_EQ(fin.size(), 1u);
  EXPECT_NEAR(fin[0][4], 1.0, 0.1) << "goodness of fit";

  // The written file read again: the same agreement, the same tensors
  // written once more.
  d.write("again.inp", head + "FILE PARA start01.par\nFILE DATA data.hkl\nWRIT RFAC\nWRIT PARA again.par\nEXIT\n");
  const RunResult r2 = run_zerna(d, "again.inp");
  ASSERT_EQ(r2.status, 0) << r2.console;
  const std::vector<std::array<double, 5>> again = agreements(d.slurp("zerna.out"));
  ASSERT_EQ(again.size(), 1u);
  EXPECT_NEAR(again[0][0], fin[0][0], 0.002) << "RF";
  EXPECT_NEAR(again[0][3], fin[0][3], 0.002) << "wR2(I)";
  ASSERT_TRUE(d.exists("again.par"));
  EXPECT_EQ(tensors(d.slurp("again.par")), got);
}

}  // namespace
}  // namespace zerna
