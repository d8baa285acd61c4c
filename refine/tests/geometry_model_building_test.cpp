// Building the model: ADAT HYD on urea without its hydrogens (the two H
// atoms on N in the molecular plane, at the published positions brought to
// 1 A; a long parameter file copied whole), ADAT VIR on L-alanine, and
// ASSB bringing back a methyl group moved by one cell.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>

#include "geometry_fixture.h"

namespace zerna {
namespace {

using geomtest::GAtom;
using geomtest::GModel;
using geomtest::TempDir;

// Urea without hydrogens: O, N, C; EQUIV 56503 completes the molecule.
GModel urea_heavy() {
  GModel m;
  m.cell = "CELL 5.5780 5.5780 4.6860 90.00 90.00 90.00 0.59960";
  m.cards = {" X, Y, Z", " Y, -X, -Z", " -X, -Y, Z", " -Y, X, -Z",
             " 1/2+X, 1/2-Y, -Z", " 1/2-Y, 1/2-X, Z", " 1/2-X, 1/2+Y, -Z", " 1/2+Y, 1/2+X, Z"};
  m.equiv = "56503";
  m.atoms = {{"O", "O", 0.0, 0.5, 0.59672}, {"N", "N", 0.14465, 0.64465, 0.17896}, {"C", "C", 0.0, 0.5, 0.32823}};
  return m;
}

// Fractional coordinates of the ATOM line of `name` in a parameter file.
std::array<double, 3> atom_xyz(const std::string& par, const std::string& name) {
  std::istringstream in(par);
  for (std::string l; std::getline(in, l);) {
    std::istringstream w(l);
    std::string kw, num, nm;
    w >> kw >> num >> nm;
    if (kw != "ATOM" || nm != name) continue;
    std::string res;
    int nres = 0;
    std::array<double, 3> x{};
    w >> res >> nres >> x[0] >> x[1] >> x[2];
    return x;
  }
  ADD_FAILURE() << name << " not in\n" << par;
  return {};
}

TEST(GeometryModelBuilding, HydrogensOnUreaAndWholeFileCopy) {
  TempDir d;
  std::string par;
  for (int k = 0; k < 1000; ++k) par += "! comment line " + std::to_string(k + 1) + "\n";
  par += geomtest::model_text(urea_heavy());
  d.write("urea_01.par", par);
  d.write("zerna.inp", "FILE PARA urea_01.par\nADAT HYD\nEXIT\n");
  const testsupport::RunResult r = testsupport::run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  ASSERT_TRUE(d.exists("urea_02.par")) << d.slurp("zerna.out");
  const std::string out = d.slurp("urea_02.par");
  EXPECT_EQ(testsupport::count_of(out, "! comment line "), 1000) << "the whole input file is copied";
  EXPECT_NE(out.find("ATOMS      5"), std::string::npos);
  EXPECT_NE(out.find("KAPPA      2"), std::string::npos);
  EXPECT_NE(out.find("   1.0000   1.0000 !  Hydrogen's"), std::string::npos);
  EXPECT_NE(d.slurp("zerna.out").find("number of hydrogen atoms generated: 2"), std::string::npos);
  // Published hydrogens, brought to 1 A from N along N-H.
  const double a = 5.578, c = 4.686;
  const std::array<double, 3> n = {0.14465, 0.64465, 0.17896};
  const std::array<double, 3> pub[2] = {{0.2434, 0.7434, 0.2749}, {0.1400, 0.6400, -0.008}};
  const std::array<double, 3> got[2] = {atom_xyz(out, "HN1"), atom_xyz(out, "HN2")};
  auto cart = [&](const std::array<double, 3>& f) { return std::array<double, 3>{f[0] * a, f[1] * a, f[2] * c}; };
  for (const auto& p : pub) {
    std::array<double, 3> v{};
    const auto pc = cart(p), nc = cart(n);
    double len = 0;
    for (int k = 0; k < 3; ++k) len += (pc[static_cast<size_t>(k)] - nc[static_cast<size_t>(k)]) * (pc[static_cast<size_t>(k)] - nc[static_cast<size_t>(k)]);
    len = std::sqrt(len);
    for (int k = 0; k < 3; ++k) v[static_cast<size_t>(k)] = nc[static_cast<size_t>(k)] + (pc[static_cast<size_t>(k)] - nc[static_cast<size_t>(k)]) / len;
    double best = 1e9;
    for (const auto& g : got) {
      const auto gc = cart(g);
      best = std::min(best, std::hypot(std::hypot(gc[0] - v[0], gc[1] - v[1]), gc[2] - v[2]));
    }
    EXPECT_LT(best, 0.15);
  }
  // The molecule lies in the mirror plane x = y.
  for (const auto& g : got) EXPECT_NEAR(g[0] - 0.5, g[1] - 1.0, 1e-4);
}

TEST(GeometryModelBuilding, VirtualAtomsOnLAlanine) {
  geomtest::Session s;
  s.dir().write("m_01.par", testsupport::test_data_text("l-alanine.par"));
  ASSERT_EQ(s.run({"FILE PARA m_01.par", "ADAT VIR"}), "");
  const std::string lst = s.listing();
  EXPECT_NE(lst.find("number of  bond virtual atoms generated: 12"), std::string::npos);
  EXPECT_NE(lst.find("number of lone pairs virtual atoms generated: 4"), std::string::npos);
  // The degree sign in UTF-8, as a console or editor of today shows it.
  EXPECT_NE(lst.find("target angle = 109.5\u00B0 is not recommended"), std::string::npos);
  for (const char* name : {"QO1C3", "QN1H2", "QC1C2", "LPO11", "LPO12", "LPO21", "LPO22"})
    EXPECT_NE(lst.find(std::string("  ") + name), std::string::npos) << name;
  EXPECT_EQ(testsupport::count_of(lst, "DISTAN   H"), 7) << "one for each X-H bond charge";
  // The lone pairs lie 0.28 A from their oxygen.
  const std::array<double, 3> cell = {5.9279, 12.2597, 5.7939};
  std::istringstream in(lst);
  int lps = 0;
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("ATOM ", 0) != 0 || l.find("LPO") == std::string::npos) continue;
    const std::array<double, 3> x = {std::stod(l.substr(28, 10)), std::stod(l.substr(38, 10)), std::stod(l.substr(48, 10))};
    const std::array<double, 3> o = l.find("LPO1") != std::string::npos ? std::array<double, 3>{0.72707, 0.08373, 0.62435}
                                                                         : std::array<double, 3>{0.44089, 0.18410, 0.76127};
    double d2 = 0;
    for (int k = 0; k < 3; ++k) d2 += std::pow((x[static_cast<size_t>(k)] - o[static_cast<size_t>(k)]) * cell[static_cast<size_t>(k)], 2);
    EXPECT_NEAR(std::sqrt(d2), 0.28, 2e-3) << l;
    ++lps;
  }
  EXPECT_EQ(lps, 4);
}

// A methyl group one cell away along a: ASSB moves it back next to C1.
TEST(GeometryModelBuilding, AssemblyMovesAFragmentByOneCell) {
  TempDir d;
  std::string par = testsupport::test_data_text("l-alanine.par");
  for (const char* name : {"C2", "H5", "H6", "H7"}) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(par, m, std::regex(std::string(R"(\nATOM +\d+ +)") + name + R"( +ALA +1 +(\S+))")));
    const size_t xp = static_cast<size_t>(m.position(1));
    par.replace(xp, static_cast<size_t>(m.length(1)), geomtest::fmt6(std::stod(m[1]) + 1.0));
  }
  d.write("ala_01.par", par);
  d.write("zerna.inp", "FILE PARA ala_01.par\nASSB\nEXIT\n");
  const testsupport::RunResult r = testsupport::run_zerna(d, "zerna.inp");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string lst = d.slurp("zerna.out");
  EXPECT_TRUE(std::regex_search(lst, std::regex(R"(13 */ *13 +atoms were assembled)"))) << lst;
  EXPECT_NE(lst.find("atom: symmetry position 45501"), std::string::npos);
  ASSERT_TRUE(d.exists("ala_02.par"));
  EXPECT_NEAR(atom_xyz(d.slurp("ala_02.par"), "C2")[0], 0.25989, 1e-5);
  // A model already in one piece: nothing is written.
  TempDir e;
  e.write("ala_01.par", testsupport::test_data_text("l-alanine.par"));
  e.write("zerna.inp", "FILE PARA ala_01.par\nASSB\nEXIT\n");
  ASSERT_EQ(testsupport::run_zerna(e, "zerna.inp").status, 0);
  EXPECT_NE(e.slurp("zerna.out").find("All atoms were already assembled in one molecule"), std::string::npos);
  EXPECT_FALSE(e.exists("ala_02.par"));
  // No atom with a bond: no reference atom, nothing written, and the
  // listing says why.
  TempDir f;
  GModel far;
  far.atoms = {{"C1", "C", 0.1, 0.1, 0.1}, {"C2", "C", 0.6, 0.6, 0.6}};
  f.write("far_01.par", geomtest::model_text(far));
  f.write("zerna.inp", "FILE PARA far_01.par\nASSB\nEXIT\n");
  ASSERT_EQ(testsupport::run_zerna(f, "zerna.inp").status, 0);
  EXPECT_NE(f.slurp("zerna.out").find("no atom has a bond"), std::string::npos);
  EXPECT_FALSE(f.exists("far_02.par"));
}

}  // namespace
}  // namespace zerna
