// The passes from the program itself: Zerna on a parameter file and a
// reflection file runs a calculated-values pass for WRIT RFAC and a pass
// with derivatives for each refinement cycle, and the cycles bring a
// displaced atom back to the position the data were made from.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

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

}  // namespace
}  // namespace zerna
