// Uncertainties of geometry around atoms on special positions, through the
// built Zerna: a chain -Cu-Cl-Cu- along a of P-1, both atoms on inversion
// centres, with a water on Cu, refined against data simulated from the
// model. An atom that its site pins has exact coordinates, so a bond or an
// angle that joins it to refined atoms has the s.u. of the refined ones;
// an atom left out of the refinement (the hydrogen atoms here) still gives
// none.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "commands_fixture.h"
#include "sfloops_fixture.h"

namespace zerna {
namespace {

using cmdtest::run_zerna;
using cmdtest::RunResult;
using cmdtest::TempDir;

// Spherical atoms; the multiplicity 2 of Cu1 and Cl1 is the order of their
// sites. O1 1.97 A from Cu1, perpendicular to the chain.
std::string model(double ox, double oy, double oz) {
  std::ostringstream s;
  s.setf(std::ios::fixed);
  s.precision(6);
  s << "! Cu-Cl chain on inversion centres\n"
       "CELL 4.6 9.8 10.9 96.0 101.0 93.0 0.71073\n"
       "SYMM 1 P CENTRO\n X, Y, Z\n"
       "EQUIV 45501 55551 65501\nSCALE 1 1.0\nFMULT 1.0\nKAPPA 1\n 1.00 1.00\nATOMS 5\n";
  struct A {
    const char *name, *chem;
    double x, y, z;
    int mult;
    const char *ax1, *ax2;
    double pv, u;
  };
  const A atoms[] = {{"Cu1", "Cu", 0, 0, 0, 2, "Cl1", "O1", 11.0, 0.012},
                     {"Cl1", "Cl", 0.5, 0, 0, 2, "Cu1", "O1", 7.0, 0.014},
                     {"O1", "O", ox, oy, oz, 1, "Cu1", "H1", 6.0, 0.015},
                     {"H1", "H", 0.07407, 0.26349, 0.09886, 1, "O1", "Cu1", 1.0, 0.03},
                     {"H2", "H", 0.05188, 0.26349, -0.04255, 1, "O1", "Cu1", 1.0, 0.03}};
  int n = 0;
  for (const A& a : atoms) {
    s << "ATOM " << ++n << " " << a.name << " MOL 1 " << a.x << " " << a.y << " " << a.z << " 1.0 " << a.mult << " "
      << a.chem << "\nZX " << a.ax1 << " " << a.ax2 << " MON K1\nUISO " << a.u << "\n" << a.pv << " 0.0\n";
  }
  s << "STOP\n";
  return s.str();
}

// CIF rows of a loop whose first tag starts with `tag`: the words of each.
std::vector<std::vector<std::string>> cif_rows(const std::string& cif, const std::string& tag) {
  std::vector<std::vector<std::string>> out;
  std::istringstream in(cif);
  std::string line;
  bool in_loop = false;
  while (std::getline(in, line)) {
    std::istringstream w(line);
    std::vector<std::string> words;
    for (std::string x; w >> x;) words.push_back(x);
    if (!in_loop) {
      in_loop = !words.empty() && words[0].rfind(tag, 0) == 0;
      continue;
    }
    if (words.empty() || words[0] == "loop_") {
      if (!out.empty() || (!words.empty() && words[0] == "loop_")) break;
      continue;
    }
    if (words[0][0] == '_') continue;
    out.push_back(words);
  }
  return out;
}

bool has_su(const std::string& v) { return v.find('(') != std::string::npos; }

TEST(GeometrySiteSu, BondsToAtomsOnInversionCentresCarryTheLigandsSu) {
  const std::string truth = model(0.03239, 0.20268, 0.02166);
  sftest::LoopDir sim;
  ASSERT_EQ(sim.model(truth), "");
  ZernaState& st = sim.st();
  st.options.NREFMODE = 2;
  sim.reflection_sphere(16, 0.7f);
  ASSERT_GT(st.data.nobs, 1000);
  l_loof(st);
  std::mt19937 gen(7);
  std::normal_distribution<double> g(0.0, 1.0);
  std::ostringstream hkl;
  for (const Reflection& r : st.data.refl) {
    const double sigma = 0.01 * r.ycalc + 0.5;
    char line[80];
    std::snprintf(line, sizeof line, "%4d%4d%4d%12.3f%10.3f\n", static_cast<int>(r.h), static_cast<int>(r.k),
                  static_cast<int>(r.l), r.ycalc + sigma * g(gen), sigma);
    hkl << line;
  }

  TempDir d;
  const std::string data = ZERNA_DATA_DIR;
  d.write("data.hkl", hkl.str());
  d.write("chain_01.par", model(0.0334, 0.2019, 0.0226));
  d.write("run.inp", "FILE TABL " + data + "/zerna.tab\nFILE WAVE " + data + "/WAVEF\nFILE ANOM " + data +
                         "/asf_Kissel.dat\nFILE PARA chain_01.par\nHKLI I\nFILE DATA data.hkl\n"
                         "FILE CONS CONSTRAIN\nPREP CONS FIXY\nSELE SCA\nREFI LS 2\n"
                         "SELE SCA XYZ UIJ NOH\nREFI LS 6 CONV 0.001\n"
                         "WRIT DIST\nWRIT DIST Cu1 1 O1 1\nWRIT DIST O1 1 O1 1 SYM 55551\n"
                         "WRIT ANGL\nWRIT DIHE\nWRIT CIF\nEXIT\n");
  const RunResult r = run_zerna(d, "run.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string lst = d.slurp("zerna.out");

  // Cu1 sits at the origin, so Cu1-O1 is half of O1...O1' across it: its
  // s.u. is half of theirs, the two being wholly correlated.
  auto shown = [&](const std::string& pattern) {
    std::smatch m;
    const std::regex re(pattern + R"( +([0-9.]+) \+/-([0-9.]+))");
    if (!std::regex_search(lst, m, re)) return std::pair<double, double>{0, 0};
    return std::pair<double, double>{std::stod(m[1]), std::stod(m[2])};
  };
  const auto cu_o = shown(R"(SHOW DIST +1 MOL Cu1 +& +1 MOL O1)");
  const auto o_o = shown(R"(SHOW DIST +1 MOL O1 +& +1 MOL O1)");
  ASSERT_GT(o_o.second, 0.0) << lst;
  ASSERT_GT(cu_o.second, 0.0) << "the bond from the pinned Cu1 to the refined O1 has an s.u.";
  EXPECT_NEAR(cu_o.first, 0.5 * o_o.first, 2e-5);
  EXPECT_NEAR(cu_o.second, 0.5 * o_o.second, 1.5e-5);

  const std::string cif = d.slurp("chain_02.CIF");
  std::map<std::string, std::string> bonds;  // "Cu1-O1 ." -> value
  for (const auto& w : cif_rows(cif, "_geom_bond_atom_site_label_1"))
    if (w.size() >= 4) bonds[w[0] + "-" + w[1] + " " + w[3]] = w[2];
  struct Bond {
    const char* key;
    bool su;  // Cu1-Cl1: both atoms pinned; O1-H1: H1 not refined
  };
  for (const Bond& b : {Bond{"Cu1-O1 .", true}, Bond{"Cu1-O1 2_555", true}, Bond{"Cu1-Cl1 .", false},
                        Bond{"Cu1-Cl1 1_455", false}, Bond{"O1-H1 .", false}}) {
    ASSERT_TRUE(bonds.count(b.key)) << b.key << "\n" << cif;
    EXPECT_EQ(has_su(bonds[b.key]), b.su) << b.key << " " << bonds[b.key];
  }
  EXPECT_EQ(bonds["Cu1-O1 ."], bonds["Cu1-O1 2_555"]);

  // The four Cl-Cu-O angles are two pairs of inversion images: the same
  // value and s.u. whether the codes fall on one outer atom or both.
  std::vector<std::string> cl_cu_o;
  for (const auto& w : cif_rows(cif, "_geom_angle_atom_site_label_1")) {
    if (w.size() < 7) continue;
    const std::string key = w[0] + "-" + w[1] + "-" + w[2];
    if (key == "Cl1-Cu1-O1") cl_cu_o.push_back(w[3]);
    // Held at 180 degrees by the centres; and with the unrefined H atoms.
    const bool none = key == "O1-Cu1-O1" || key == "Cu1-Cl1-Cu1" || key == "Cl1-Cu1-Cl1" || key == "Cu1-O1-H1" ||
                      key == "Cu1-O1-H2";
    if (none) {
      EXPECT_FALSE(has_su(w[3])) << key << " " << w[3];
    }
  }
  ASSERT_EQ(cl_cu_o.size(), 4u) << cif;
  for (const std::string& v : cl_cu_o) EXPECT_TRUE(has_su(v)) << v;
  auto su_of = [](const std::string& v) { return v.substr(v.find('(')); };
  EXPECT_EQ(su_of(cl_cu_o[0]), su_of(cl_cu_o[3])) << cl_cu_o[0] << " " << cl_cu_o[3];
  EXPECT_EQ(su_of(cl_cu_o[1]), su_of(cl_cu_o[2])) << cl_cu_o[1] << " " << cl_cu_o[2];
}

}  // namespace
}  // namespace zerna
