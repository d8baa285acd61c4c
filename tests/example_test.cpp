// The worked example on the measured L-alanine data, run as a user runs it
// (examples/l-alanine/run.sh, in a temporary folder): the figures it prints
// are those of a sound study. The bands hold for any machine: the
// refinements are iterative fits.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_tools.h"

namespace {

namespace fs = std::filesystem;
using zerna::testsupport::capture;
using zerna::testsupport::TempDir;

struct Agreement {
  double r1 = 0, wr2 = 0, gof = 0;
  int nobs = 0;
};

// "spherical   R1(F) = 3.098 %   wR2(F^2) = 6.661 %   GoF = 2.373   (2519 reflections)"
bool agreement(const std::string& out, const std::string& step, Agreement& a) {
  const std::regex re(step + R"( +R1\(F\) = ([0-9.]+) %   wR2\(F\^2\) = ([0-9.]+) %   GoF = ([0-9.]+) +\(([0-9]+) reflections\))");
  std::smatch m;
  if (!std::regex_search(out, m, re)) return false;
  a = {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stoi(m[4])};
  return true;
}

TEST(WorkedExample, LAlanineStudyGivesItsFigures) {
  TempDir tmp;
  const std::string build = fs::path(ZERNA_EXE).parent_path().parent_path().string();
  std::string out;
  int status = 0;
  capture("TMPDIR='" + tmp.str() + "' HOME=/nonexistent ZERNA_BUILD='" + build + "' bash '" + ZERNA_SOURCE_DIR +
              "/examples/l-alanine/run.sh' 2>&1",
          out, status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_FALSE(fs::exists("/nonexistent"));

  // Refinements: the spherical model reaches the published independent-atom
  // R1 (3.04 % for all 2519 reflections); the multipoles lower R1 by a
  // third and bring the goodness of fit near 1.
  Agreement sph, mul;
  ASSERT_TRUE(agreement(out, "spherical", sph)) << out;
  ASSERT_TRUE(agreement(out, "multipolar", mul)) << out;
  EXPECT_EQ(sph.nobs, 2519);
  EXPECT_EQ(mul.nobs, 2519);
  EXPECT_NEAR(sph.r1, 3.04, 0.25);
  EXPECT_GT(sph.gof, 2.0);
  EXPECT_LT(mul.r1, sph.r1 - 0.8);
  EXPECT_GT(mul.r1, 1.6);
  EXPECT_LT(mul.wr2, 0.55 * sph.wr2);
  EXPECT_NEAR(mul.gof, 1.1, 0.2);
  // The guide states the number of variables of the multipolar steps: the
  // selection fixes it, whatever the machine.
  {
    std::smatch run, guide;
    ASSERT_TRUE(std::regex_search(out, run, std::regex(R"(variables of the last refinement: ([0-9]+))"))) << out;
    const std::string study = zerna::testsupport::slurp_file(std::string(ZERNA_SOURCE_DIR) + "/docs/study.md");
    ASSERT_TRUE(std::regex_search(study, guide, std::regex(R"(with ([0-9]+)\s+variables in the second step)")));
    EXPECT_EQ(run[1].str(), guide[1].str());
  }

  // Critical points: a bond point on each of the molecule's 12 bonds, the
  // shared-interaction signature on each (negative Laplacian), and the
  // Poincare-Hopf count of one molecule.
  std::map<std::string, std::pair<double, double>> bonds;  // rho, Laplacian
  {
    const std::regex row(R"(\ncp[0-9]+ +([A-Z][0-9]+-[A-Z][0-9]+) +[0-9.]+ +([0-9.]+) +(-?[0-9.]+) +[0-9.]+)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), row); it != std::sregex_iterator(); ++it)
      bonds[(*it)[1].str()] = {std::stod((*it)[2]), std::stod((*it)[3])};
  }
  const std::set<std::string> expected = {"O1-C3", "O2-C3", "N1-H1", "N1-H2", "N1-H3", "N1-C1",
                                          "C1-H4", "C1-C2", "C1-C3", "C2-H5", "C2-H6", "C2-H7"};
  std::set<std::string> found;
  for (const auto& b : bonds) found.insert(b.first);
  EXPECT_EQ(found, expected) << out;
  for (const auto& b : bonds) EXPECT_LT(b.second.second, 0.0) << b.first;
  for (const char* co : {"O1-C3", "O2-C3"}) {
    if (bonds.count(co)) {
      EXPECT_NEAR(bonds[co].first, 2.8, 0.3) << co;
    }
  }
  for (const char* cc : {"C1-C2", "C1-C3"}) {
    if (bonds.count(cc)) {
      EXPECT_NEAR(bonds[cc].first, 1.7, 0.15) << cc;
    }
  }
  EXPECT_NE(out.find("n - b + r - c =    1"), std::string::npos) << out;

  // The deformation map of the carboxylate plane: 101 x 101 points, bonding
  // and lone-pair peaks below 1 e/A^3, the holes at the nuclei.
  {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(([0-9]+) points, min (-?[0-9.]+) e/A\^3, max (-?[0-9.]+) e/A\^3)")))
        << out;
    EXPECT_EQ(std::stoi(m[1]), 101 * 101);
    EXPECT_LT(std::stod(m[2]), -0.3);
    EXPECT_GT(std::stod(m[3]), 0.4);
    EXPECT_LT(std::stod(m[3]), 1.0);
  }

  // The dipole moment of the zwitterion.
  {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(module of total dipole \[Debye\] +([0-9.]+))"))) << out;
    EXPECT_GT(std::stod(m[1]), 5.0);
    EXPECT_LT(std::stod(m[1]), 11.0);
  }

  // Basin charges: the molecule holds its 48 electrons and is neutral; the
  // carboxylate oxygens and the nitrogen negative, the carboxylate carbon and
  // the ammonium hydrogens positive.
  std::map<std::string, double> q;
  {
    const std::regex row(R"(\n([A-Z][0-9]+) +(-?[0-9.]+) e   basin)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), row); it != std::sregex_iterator(); ++it)
      q[(*it)[1].str()] = std::stod((*it)[2]);
  }
  EXPECT_EQ(q.size(), 13u) << out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(sum +(-?[0-9.]+) e   \(([0-9.]+) electrons integrated\))"))) << out;
  EXPECT_NEAR(std::stod(m[1]), 0.0, 0.02);
  EXPECT_NEAR(std::stod(m[2]), 48.0, 0.01);
  for (const char* a : {"O1", "O2"}) EXPECT_LT(q[a], -0.7) << a;
  EXPECT_LT(q["N1"], -0.8);
  EXPECT_GT(q["C3"], 1.0);
  for (const char* a : {"H1", "H2", "H3"}) EXPECT_GT(q[a], 0.3) << a;
}

// Urea on its measured data (examples/urea/run.sh), every atom on a special
// position: the site relations of each atom are written, the spherical
// refinement converges near the published R1 without a divergence, the
// written model obeys the relations exactly, and the multipolar step with
// the local symmetries lowers R1.
TEST(WorkedExample, UreaOnSpecialPositions) {
  TempDir tmp;
  const std::string build = fs::path(ZERNA_EXE).parent_path().parent_path().string();
  std::string out;
  int status = 0;
  capture("TMPDIR='" + tmp.str() + "' HOME=/nonexistent ZERNA_BUILD='" + build + "' bash '" + ZERNA_SOURCE_DIR +
              "/examples/urea/run.sh' 2>&1",
          out, status);
  ASSERT_EQ(status, 0) << out;

  // The relations of the sites: mm2 on C and O, m on N and the H atoms.
  EXPECT_EQ(zerna::testsupport::count_of(out, "\nPOINTS "), 15) << out;
  for (const char* line : {"POINTS  X=0.     O        1", "POINTS  Y=0.5    C        1", "POINTS  U22=U11   O        1",
                           "POINTS  U13=0    C        1", "POINTS  Y=X+0.5   N        1", "POINTS  U23=U13   N        1",
                           "POINTS  Y=X+0.5   H2       1"})
    EXPECT_NE(out.find(line), std::string::npos) << line;
  EXPECT_EQ(zerna::testsupport::count_of(out, "\nSYMPLM mymz     "), 3) << out;

  // Refinements: the spherical R1 near the published one (3.98 % for all
  // 1022 reflections; the 37 negative ones are left out), no divergence,
  // the multipoles lower it by more than a point.
  Agreement sph, mul;
  ASSERT_TRUE(agreement(out, "spherical", sph)) << out;
  ASSERT_TRUE(agreement(out, "multipolar", mul)) << out;
  EXPECT_EQ(sph.nobs, 985);
  EXPECT_NEAR(sph.r1, 3.98, 0.6);
  EXPECT_LT(mul.r1, sph.r1 - 1.0);
  EXPECT_GT(mul.r1, 1.5);
  EXPECT_NE(out.find("no refinement diverged"), std::string::npos) << out;

  // The refined model: each relation holds to the last written digit.
  std::map<std::string, std::vector<std::string>> atom;
  {
    const std::regex row(R"(\n(O|N|C|H1|H2) +x +(\S+) +y +(\S+) +z +(\S+) +(UANI|UISO) +([^\n]*))");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), row); it != std::sregex_iterator(); ++it) {
      std::istringstream u((*it)[6].str());
      std::vector<std::string> v = {(*it)[2], (*it)[3], (*it)[4]};
      for (std::string w; u >> w;) v.push_back(w);
      atom[(*it)[1]] = v;
    }
  }
  ASSERT_EQ(atom.size(), 5u) << out;
  for (const char* a : {"O", "C"}) {
    const std::vector<std::string>& v = atom[a];
    ASSERT_EQ(v.size(), 9u) << a;
    EXPECT_EQ(std::stod(v[0]), 0.0) << a;
    EXPECT_EQ(std::stod(v[1]), 0.5) << a;
    EXPECT_EQ(v[3], v[4]) << a;  // U22 = U11
    EXPECT_EQ(std::stod(v[7]), 0.0) << a;
    EXPECT_EQ(std::stod(v[8]), 0.0) << a;
  }
  for (const char* a : {"N", "H1", "H2"}) {
    const std::vector<std::string>& v = atom[a];
    ASSERT_GE(v.size(), 4u) << a;
    EXPECT_NEAR(std::stod(v[1]) - std::stod(v[0]), 0.5, 1.5e-6) << a;
  }
  const std::vector<std::string>& n = atom["N"];
  ASSERT_EQ(n.size(), 9u);
  EXPECT_EQ(n[3], n[4]);  // U22 = U11
  EXPECT_EQ(n[7], n[8]);  // U23 = U13
}

}  // namespace

