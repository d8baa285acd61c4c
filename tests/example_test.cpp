// The worked examples, run as a user runs them (examples/<name>/run.sh, in a
// temporary folder): the figures they print are those of a sound study.
// L-alanine on its measured data; urea, every atom on a special position;
// the multipolar recipe on the simulated hydrogen maleate, checked against
// the model its data were made from. The bands hold for any machine: the
// refinements are iterative fits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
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

// The values of the first section of a plane grid file of VZerna.
std::vector<double> plane_values(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  int natoms = 0;
  in >> natoms;
  std::getline(in, line);
  for (int i = 0; i < natoms; ++i) std::getline(in, line);
  int nx = 0, ny = 0;
  in >> nx >> ny;
  std::getline(in, line);
  std::vector<double> v;
  double x;
  while (static_cast<int>(v.size()) < nx * ny && in >> x) v.push_back(x);
  EXPECT_EQ(static_cast<int>(v.size()), nx * ny) << file;
  return v;
}

// "name   R1(F) = 3.536 %   wR2(F^2) = 7.673 %   GoF = 1.336   (4822 reflections)"
bool labelled(const std::string& out, const std::string& label, Agreement& a) {
  return agreement(out, std::regex_replace(label, std::regex(R"([+^.()])"), R"(\$&)"), a);
}

TEST(WorkedExample, HydrogenMaleateRecipeGivesAPhysicalModel) {
  TempDir tmp;
  const std::string build = fs::path(ZERNA_EXE).parent_path().parent_path().string();
  std::string out;
  int status = 0;
  capture("TMPDIR='" + tmp.str() + "' HOME=/nonexistent ZERNA_BUILD='" + build + "' bash '" + ZERNA_SOURCE_DIR +
              "/examples/hydrogen-maleate/run.sh' 2>&1",
          out, status);
  ASSERT_EQ(status, 0) << out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(Results in (\S+))"))) << out;
  const fs::path work = m[1].str();

  // Weights: those of the starting model (scale 1) give another goodness of
  // fit than those of the refined one; the re-weighted wR2 is the SHELXL
  // formula on the final model's reflection file.
  Agreement start, rew;
  ASSERT_TRUE(labelled(out, "weights of hm_00.par", start)) << out;
  ASSERT_TRUE(labelled(out, "re-weighted", rew)) << out;
  EXPECT_GT(start.gof, rew.gof + 0.2);
  EXPECT_NEAR(rew.gof, 1.0, 0.15);
  EXPECT_NEAR(rew.r1, 3.5, 0.3);
  {
    std::ifstream fcf(work / "hm_01.fcf6");
    ASSERT_TRUE(fcf.good()) << "no hm_01.fcf6 in " << work;
    const double a = 0.02, b = 0.08;
    double num = 0.0, den = 0.0;
    int n = 0;
    std::string line;
    while (std::getline(fcf, line)) {
      std::istringstream w(line);
      int h, k, l;
      double fo2, sig, fc, phase;
      if (!(w >> h >> k >> l >> fo2 >> sig >> fc >> phase)) continue;
      const double fc2 = fc * fc, p = (std::max(fo2, 0.0) + 2.0 * fc2) / 3.0;
      const double wt = 1.0 / (sig * sig + (a * p) * (a * p) + b * p);
      num += wt * (fo2 - fc2) * (fo2 - fc2);
      den += wt * fo2 * fo2;
      ++n;
    }
    EXPECT_EQ(n, rew.nobs);
    ASSERT_GT(den, 0.0);
    EXPECT_NEAR(100.0 * std::sqrt(num / den), rew.wr2, 0.01);
  }

  // The recipe's steps: each lowers the goodness of fit; the last one
  // reaches the noise of the data.
  std::vector<Agreement> steps;
  for (const char* label : {"spherical, weights 1/sigma^2", "Pval, kappa", "+ dipoles, quadrupoles",
                            "+ octupoles, hexadecapoles", "+ hydrogen bond dipoles", "+ kappa'"}) {
    Agreement a;
    ASSERT_TRUE(labelled(out, label, a)) << label << "\n" << out;
    steps.push_back(a);
  }
  for (size_t i = 1; i < steps.size(); ++i) EXPECT_LT(steps[i].gof, steps[i - 1].gof) << i;
  EXPECT_NEAR(steps.back().gof, 1.0, 0.12);
  EXPECT_LT(steps.back().r1, 2.25);

  // kappa and kappa' within the light-atom ranges, none warned about, and
  // near the values of the model the data were made from.
  const std::map<std::string, std::pair<double, double>> truth = {
      {"O1", {0.990, 0.812}}, {"O2", {0.990, 0.812}}, {"C1", {0.985, 0.971}}, {"C2", {0.988, 0.950}},
      {"N1", {0.975, 0.766}}, {"H1", {1.116, 1.0}},   {"H2", {1.017, 1.0}},   {"H4", {1.150, 1.0}}};
  std::map<std::string, std::pair<double, double>> kappa;
  {
    const std::regex row(R"(\nset +[0-9]+ +([A-Z][0-9]+) +\( *[0-9]+ atoms\) +kappa ([0-9.]+) +kappa' ([0-9.]+))");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), row); it != std::sregex_iterator(); ++it)
      kappa[(*it)[1].str()] = {std::stod((*it)[2]), std::stod((*it)[3])};
  }
  EXPECT_EQ(kappa.size(), truth.size()) << out;
  for (const auto& [atom, k] : kappa) {
    ASSERT_TRUE(truth.count(atom)) << atom;
    EXPECT_NEAR(k.first, truth.at(atom).first, atom[0] == 'H' ? 0.06 : 0.02) << atom;
    EXPECT_NEAR(k.second, truth.at(atom).second, 0.1) << atom;
  }
  EXPECT_NE(out.find("warnings about kappa or kappa' in the listings:\n\n"), std::string::npos) << out;

  // The deformation map of the anion's plane stays within the range of a
  // light-atom molecular crystal and is that of the true model; the
  // residual map is flat within the noise.
  const std::vector<double> def = plane_values(work / "deformation.grd");
  ASSERT_EQ(def.size(), 161u * 121u);
  const auto [dmin, dmax] = std::minmax_element(def.begin(), def.end());
  EXPECT_GT(*dmax, 0.5);
  EXPECT_LT(*dmax, 1.0);
  EXPECT_GT(*dmin, -1.0);
  {
    std::string plane = zerna::testsupport::slurp_file(work / "deformation.inp");
    plane.replace(0, plane.find('\n'), "true.par");
    plane = std::regex_replace(plane, std::regex("deformation\\."), "true.");
    std::ofstream(work / "true.inp") << plane;
    fs::copy_file(fs::path(ZERNA_SOURCE_DIR) / "examples/hydrogen-maleate/true.par", work / "true.par");
    const std::string vzerna = (fs::path(build) / "properties" / "VZerna").string();
    std::string vout;
    capture("HOME='" + (work / "home").string() + "' '" + vzerna + "' '" + (work / "true.inp").string() +
                "' < /dev/null 2>&1",
            vout, status);
    ASSERT_EQ(status, 0) << vout;
    const std::vector<double> ref = plane_values(work / "true.grd");
    ASSERT_EQ(ref.size(), def.size());
    double ss = 0.0;
    for (size_t i = 0; i < def.size(); ++i) ss += (def[i] - ref[i]) * (def[i] - ref[i]);
    EXPECT_LT(std::sqrt(ss / static_cast<double>(def.size())), 0.05);
  }
  const std::vector<double> res = plane_values(work / "residual.grd");
  ASSERT_EQ(res.size(), def.size());
  const auto [rmin, rmax] = std::minmax_element(res.begin(), res.end());
  EXPECT_GT(*rmin, -0.25);
  EXPECT_LT(*rmax, 0.25);
}

// The simulated salt is a crystal one could meet: no two atoms of different
// ions (or of symmetry copies) closer than their van der Waals spheres allow
// (hydrogen with hydrogen at least 2.0 A, heavier atoms at least the radius
// sum less 0.5 A), and each ammonium hydrogen gives a hydrogen bond of about
// 1.95 A to an oxygen.
TEST(WorkedExample, HydrogenMaleateHasNoImpossibleContact) {
  std::istringstream in(
      zerna::testsupport::slurp_file(fs::path(ZERNA_SOURCE_DIR) / "examples/hydrogen-maleate/true.par"));
  struct Site {
    std::string name, ion, element;
    double f[3];
  };
  std::vector<Site> sites;
  double cell[6] = {0, 0, 0, 0, 0, 0};
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream w(line);
    std::string key;
    w >> key;
    if (key == "CELL") {
      for (double& c : cell) w >> c;
    } else if (key == "ATOM") {
      Site s;
      int serial = 0, mol = 0, sof = 0;
      double occ = 0;
      w >> serial >> s.name >> s.ion >> mol >> s.f[0] >> s.f[1] >> s.f[2] >> occ >> sof >> s.element;
      sites.push_back(s);
    }
  }
  ASSERT_EQ(sites.size(), 16u);
  const double pi = std::acos(-1.0);
  const double ca = std::cos(cell[3] * pi / 180), cb = std::cos(cell[4] * pi / 180),
               cg = std::cos(cell[5] * pi / 180), sg = std::sin(cell[5] * pi / 180);
  const double v = std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
  const double m[3][3] = {{cell[0], cell[1] * cg, cell[2] * cb},
                          {0, cell[1] * sg, cell[2] * (ca - cb * cg) / sg},
                          {0, 0, cell[2] * v / sg}};
  const std::map<std::string, double> bondi = {{"H", 1.20}, {"C", 1.70}, {"N", 1.55}, {"O", 1.52}};
  std::map<std::string, double> hbond;  // ammonium hydrogen -> nearest oxygen of another ion
  int pairs = 0;
  for (const Site& a : sites) {
    for (const Site& b : sites) {
      for (int op = 1; op >= -1; op -= 2) {
        for (int t0 = -2; t0 <= 2; ++t0)
          for (int t1 = -2; t1 <= 2; ++t1)
            for (int t2 = -2; t2 <= 2; ++t2) {
              const int t[3] = {t0, t1, t2};
              if (op == 1 && t0 == 0 && t1 == 0 && t2 == 0 && a.ion == b.ion) continue;
              double d2 = 0;
              for (int i = 0; i < 3; ++i) {
                double x = 0;
                for (int j = 0; j < 3; ++j) x += m[i][j] * (op * b.f[j] + t[j] - a.f[j]);
                d2 += x * x;
              }
              const double d = std::sqrt(d2);
              const bool ha = a.element == "H", hb = b.element == "H";
              if (ha && b.element == "O" && a.ion == "NH4") {
                auto it = hbond.find(a.name);
                if (it == hbond.end() || d < it->second) hbond[a.name] = d;
              }
              if (d > 3.5) continue;
              ++pairs;
              if (ha && hb) {
                EXPECT_GE(d, 2.0) << a.name << "..." << b.name;
              } else if (!ha && !hb) {
                EXPECT_GE(d, bondi.at(a.element) + bondi.at(b.element) - 0.5) << a.name << "..." << b.name;
              }
            }
      }
    }
  }
  EXPECT_GT(pairs, 0);
  EXPECT_EQ(hbond.size(), 4u);
  for (const auto& [h, d] : hbond) EXPECT_NEAR(d, 1.95, 0.05) << h;
}

}  // namespace
