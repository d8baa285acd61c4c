// The passes from the program itself: Zerna on a parameter file and a
// reflection file runs a calculated-values pass for WRIT RFAC and a pass
// with derivatives for each refinement cycle, and the cycles bring a
// displaced atom back to the position the data were made from.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "sfloops_fixture.h"

namespace zerna {
namespace {

using sftest::LoopDir;
using sftest::model_text;
using sftest::ModelOptions;

// x of O1 in the first ATOM line of a parameter file.
float o1_x(const std::string& text) {
  std::smatch m;
  const std::regex re(R"(ATOM\s+1\s+O1\s+\S+\s+\S+\s+(\S+))");
  if (!std::regex_search(text, m, re)) return NAN;
  return std::stof(m[1].str());
}

TEST(SfloopsZerna, CalculatedValuesAndRefinementPassesFromTheProgram) {
  LoopDir d;
  ZernaState& st = d.st();
  ModelOptions o;
  const std::string truth = model_text(o);
  ASSERT_EQ(d.model(truth), "");
  st.options.NREFMODE = 2;
  d.reflection_sphere(4, 0.6f);
  l_loof(st);
  {
    std::ofstream f(d.dir() / "data.hkl");
    for (const Reflection& r : st.data.refl) {
      char line[80];
      std::snprintf(line, sizeof line, "%4d%4d%4d%12.3f%10.3f\n", static_cast<int>(r.h), static_cast<int>(r.k),
                    static_cast<int>(r.l), r.ycalc, 0.01f * r.ycalc + 0.1f);
      f << line;
    }
  }
  std::string start = truth;
  const std::string from = "ATOM 1 O1 MOL 1 0.11 ";
  start.replace(start.find(from), from.size(), "ATOM 1 O1 MOL 1 0.114 ");
  d.write("start.par", start);
  const std::string data = ZERNA_DATA_DIR;
  d.write("run.inp", "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data + "/WAVEF\nFILE ANOM " + data +
                         "/asf_Kissel.dat\nFILE PARA start.par\nFILE DATA data.hkl\nWRIT RFAC\nSELE XYZ\n"
                         "REFI LS 3\nEXIT\n");
  const int rc = testsupport::zerna_status(d.dir().string(), "run.inp", "/dev/null", "console.txt");
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 0) << d.slurp("console.txt");
  const std::string chk = d.slurp("zerna.check");
  const size_t calc = chk.find("Entering L_LOOF : compute Fcalc's");
  const size_t deriv = chk.find("Entering LOOF ");
  ASSERT_NE(calc, std::string::npos) << "no calculated-values pass";
  ASSERT_NE(deriv, std::string::npos) << "no pass with derivatives";
  EXPECT_LT(calc, deriv);
  EXPECT_NE(chk.find("... Done LOOF (non-centro)"), std::string::npos);
  // The last parameter file written by the cycles holds O1 back near 0.11.
  std::string newest;
  std::filesystem::file_time_type when{};
  for (const auto& e : std::filesystem::directory_iterator(d.dir())) {
    if (e.path().extension() != ".par" || e.path().filename() == "start.par") continue;
    if (newest.empty() || e.last_write_time() > when) {
      newest = e.path().filename().string();
      when = e.last_write_time();
    }
  }
  ASSERT_FALSE(newest.empty()) << d.slurp("console.txt");
  const float x = o1_x(d.slurp(newest));
  EXPECT_NEAR(x, 0.11f, 5e-4f) << newest;
}

// The test model with kappa' of set 2 (C1) set to k.
std::string with_kprime2(double k) {
  std::string t = model_text(ModelOptions{});
  const std::string from = "\n 1.02 0.95\n";
  char to[40];
  std::snprintf(to, sizeof to, "\n 1.02 %.6f\n", k);
  t.replace(t.find(from), from.size(), to);
  return t;
}

// Kappa' of C1 refined against data whose least-squares minimum lies where
// strong reflections sit on a table point of the radial factors: their
// observed values are off by e, those of the others such that kappa' is
// drawn to the point from either side. The calculated values have a corner
// there; with a derivative that took the slope of one side the cycles
// jumped across the point and back for ever. They converge.
TEST(SfloopsZerna, KappaPrimeConvergesOnATablePoint) {
  LoopDir d;
  ZernaState& st = d.st();
  ASSERT_EQ(d.model(model_text(ModelOptions{})), "");
  st.options.NREFMODE = 2;
  d.reflection_sphere(4, 0.6f);
  const int pos = st.indices.p_kappa2[1];
  const std::vector<Reflection>& refl = st.data.refl;
  const auto run = [&st]() { l_loof(st); };
  sbtoparm(st);
  const std::vector<float> start = st.refinement.PARM;
  const float k0 = start[static_cast<size_t>(pos - 1)];
  // The slopes of every reflection on either side of kappa' = k, from
  // values on that side only.
  const float delta = 4e-3f;
  std::vector<double> below(refl.size()), above(refl.size());
  std::vector<float> y0;
  auto slopes = [&](double k) {
    std::vector<std::vector<float>> y;
    for (float step : {-2.0f * delta, -delta, 0.0f, delta, 2.0f * delta}) {
      st.refinement.PARM = start;
      st.refinement.PARM[static_cast<size_t>(pos - 1)] = static_cast<float>(k) + step;
      parmtosb(st);
      y.push_back(d.ycalc(run));
    }
    for (size_t r = 0; r < refl.size(); ++r) {
      below[r] = (3.0 * y[2][r] - 4.0 * y[1][r] + y[0][r]) / (2.0 * delta);
      above[r] = (-3.0 * y[2][r] + 4.0 * y[3][r] - y[4][r]) / (2.0 * delta);
    }
    y0 = y[2];
  };
  slopes(k0);
  // Reflections between s = 0.3 and 0.55 by the size of their slope; the
  // first whose table point, reached with the nearest kappa', has a corner
  // of a twentieth of the slope.
  std::vector<size_t> order;
  for (size_t r = 0; r < refl.size(); ++r)
    if (refl[r].sint >= 0.3f && refl[r].sint <= 0.55f) order.push_back(r);
  std::sort(order.begin(), order.end(),
            [&below](size_t a, size_t b) { return std::fabs(below[a]) > std::fabs(below[b]); });
  double k = 0.0;
  std::vector<size_t> on;  // the reflections on the point
  for (size_t c = 0; c < std::min<size_t>(order.size(), 8) && on.empty(); ++c) {
    const size_t r0 = order[c];
    const double point = std::round(20.0 * refl[r0].sint / k0 + 1.0);
    k = std::round(20.0e6 * refl[r0].sint / (point - 1.0)) * 1e-6;  // as the parameter file holds it
    slopes(k);
    if (std::fabs(above[r0] - below[r0]) < 0.05 * std::fabs(below[r0])) continue;
    for (size_t r = 0; r < refl.size(); ++r)
      if (std::fabs(20.0 * refl[r].sint / k + 1.0 - point) < 1e-3) on.push_back(r);
  }
  ASSERT_FALSE(on.empty()) << "no strong reflection on a table point with a corner";
  // Observed values: e off on the point, -c times the slope elsewhere, so
  // that the slope of the sum of squares changes sign at the point; amp is
  // how far a step taken with the slope of one side lands across it.
  std::vector<char> at(refl.size(), 0);
  double jump = 0.0, mean_on = 0.0, hh = 0.0, h_off = 0.0;
  for (size_t r : on) {
    at[r] = 1;
    jump += below[r] - above[r];
    mean_on += 0.5 * (below[r] + above[r]);
  }
  for (size_t r = 0; r < refl.size(); ++r) {
    const double m = 0.5 * (below[r] + above[r]);
    hh += m * m;
    if (!at[r]) h_off += m * m;
  }
  const double amp = 0.003;
  const double e = amp * hh / jump, c = e * mean_on / h_off;
  std::vector<double> yobs(refl.size());
  double ss = 0.0;
  for (size_t r = 0; r < refl.size(); ++r) {
    const double dev = at[r] ? e : -c * 0.5 * (below[r] + above[r]);
    yobs[r] = y0[r] + dev;
    ss += dev * dev;
  }
  const double sigma = std::sqrt(ss / static_cast<double>(refl.size()));
  {
    std::ofstream f(d.dir() / "data.hkl");
    for (size_t r = 0; r < refl.size(); ++r) {
      char line[80];
      std::snprintf(line, sizeof line, "%4d%4d%4d%12.3f%10.3f\n", static_cast<int>(refl[r].h),
                    static_cast<int>(refl[r].k), static_cast<int>(refl[r].l), yobs[r], sigma);
      f << line;
    }
  }
  d.write("start.par", with_kprime2(k + 0.01));
  const std::string data = ZERNA_DATA_DIR;
  d.write("run.inp", "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data + "/WAVEF\nFILE ANOM " + data +
                         "/asf_Kissel.dat\nFILE PARA start.par\nFILE DATA data.hkl\nSELE KP2 CHEM C\n"
                         "REFI LS 12 CONV 0.001\nEXIT\n");
  const int rc = testsupport::zerna_status(d.dir().string(), "run.inp", "/dev/null", "console.txt");
  ASSERT_TRUE(WIFEXITED(rc));
  ASSERT_EQ(WEXITSTATUS(rc), 0) << d.slurp("console.txt");
  const std::string listing = d.slurp("zerna.out");
  EXPECT_NE(listing.find("converged: current refinement"), std::string::npos) << d.slurp("console.txt");
}

}  // namespace
}  // namespace zerna
