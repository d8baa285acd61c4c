// Critical points of the models refined against the measured L-alanine and
// urea data, as a user gets them: the built VZerna on a command file (CRIT,
// static total density, every kind of point), the molecule under its own
// symmetry and the crystal (AUTO). An independent search (numpy_cps.py:
// its own reading of the model, analytic derivatives, dense seeds, its own
// Newton steps and scipy's root finder) gives the reference set, one point
// of each orbit; VZerna lists each of them once, with the same kind,
// position (1e-3 A) and printed rho and Laplacian, and nothing else. The
// molecule's count n - b + r - c is 1, the crystal's 0 per asymmetric
// unit; the crystal's density is a function of the point alone, and the
// search gives one file for any thread count.
#include <cmath>
#include <regex>
#include <sstream>

#include "crit_judge.h"
#include "grid_fixture.h"
#include "properties/density/density.h"

namespace vzerna::vztest {
namespace {

// The urea molecule is whole under the site symmetry of its C=O axis
// (2.mm at 0, 1/2, z): the identity, the two-fold 56503 and the mirrors
// 55506 and 45508.
const char* kUreaMolecule = "55501 56503 55506 45508";

TEST(CritMeasured, MoleculesAgreeWithAnIndependentSearch) {
  const std::string ala = measured_model("l-alanine"), urea = measured_model("urea");
  ASSERT_FALSE(ala.empty());
  ASSERT_FALSE(urea.empty());
  {
    VZernaJob job(ala, crit_commands("55501"));
    expect_agreement(job, "molecule 55501", kPoincare, 1.0);
    // Every covalent bond: 13 nuclei, 12 bond points.
    EXPECT_NE(job.listing().find("Poincare-Hopf  n b r c :   13   12    0    0   n - b + r - c =    1"), std::string::npos);
  }
  {
    VZernaJob job(urea, crit_commands(kUreaMolecule));
    expect_agreement(job, std::string("molecule ") + std::regex_replace(kUreaMolecule, std::regex(" "), ","), kPoincare, 1.0);
    EXPECT_NE(job.listing().find("Poincare-Hopf  n b r c :    8    7    0    0   n - b + r - c =    1"), std::string::npos);
  }
}

TEST(CritMeasured, CrystalsAgreeWithAnIndependentSearch) {
  for (const char* name : {"l-alanine", "urea"}) {
    const std::string model = measured_model(name);
    ASSERT_FALSE(model.empty()) << name;
    VZernaJob job(model, crit_commands("AUTO"));
    SCOPED_TRACE(name);
    expect_agreement(job, "crystal", kMorse, 0.0);
  }
}

// A point's density in the crystal does not depend on where it is asked:
// at every image of a point by the space group it is the same, and the
// search from the two ends of a hydrogen bond reaches one point.
TEST(CritMeasured, CrystalDensityIsAFunctionOfThePoint) {
  const std::string ala = measured_model("l-alanine");
  ASSERT_FALSE(ala.empty());
  Session s;
  load_model(s, ala);
  s.st().filemodule.tablfil = data_file("zerna.tab");
  s.st().filemodule.wavefil = data_file("WAVEF");
  s.st().filemodule.paramread = true;
  s.feed(crit_commands("AUTO", "I").substr(5));  // after the command word
  ASSERT_EQ(s.fatal([&] { select(s.st(), "CRIT"); }), "");
  VZernaState& st = s.st();
  const Molecule& m = st.params.dens_molecul;
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  double worst = 0.0;
  for (int k = 0; k < 40; ++k) {
    const Vec3 f{u(gen), u(gen), u(gen)};
    auto at = [&](const Vec3& x) {
      const PlanModule& pm = st.planmodule;
      DensityDerivs d;
      density_derivs(st, mat_vec(pm.vecpl, {x[0] - pm.tvx[0], x[1] - pm.tvx[1], x[2] - pm.tvx[2]}), d);
      return d;
    };
    const DensityDerivs d0 = at(f);
    for (int o = 0; o < m.nsym; ++o)
      for (int shift = -1; shift <= 1; ++shift) {
        Vec3 g = mat_vec(m.rot_sym[static_cast<size_t>(o)], f);
        for (int i = 0; i < 3; ++i) g[i] += m.tran_sym[static_cast<size_t>(o)][i] + shift;
        const DensityDerivs d1 = at(g);
        worst = std::max(worst, std::fabs(d1.rho - d0.rho) / d0.rho);
        const double l0 = d0.hess[0] + d0.hess[1] + d0.hess[2], l1 = d1.hess[0] + d1.hess[1] + d1.hess[2];
        worst = std::max(worst, std::fabs(l1 - l0) / std::max(std::fabs(l0), 1e-3));
      }
  }
  EXPECT_LT(worst, 1e-12);
  // Each intermolecular point once, with one density: no two listed rows
  // of the pass agree in rho and Laplacian (images would).
  const std::string l = s.listing();
  std::set<std::string> seen;
  std::istringstream in(l.substr(l.find(" inter-molecular")));
  int rows = 0;
  for (std::string line; std::getline(in, line) && line.find(" For ") == std::string::npos;) {
    if (line.compare(0, 3, " cp") != 0) continue;
    std::istringstream w(line);
    std::vector<std::string> f;
    for (std::string x; w >> x;) f.push_back(x);
    ASSERT_GE(f.size(), 13u) << line;
    EXPECT_TRUE(seen.insert(f[8] + " " + f[9] + " " + f[10] + " " + f[11]).second) << line;
    ++rows;
  }
  EXPECT_GT(rows, 10);
}

TEST(CritMeasured, OneFileForAnyThreadCount) {
  const std::string ala = measured_model("l-alanine");
  ASSERT_FALSE(ala.empty());
  const std::string one = cp_points(ala, "AUTO", "1");
  EXPECT_GT(count_of(one, "DEN="), 30);
  EXPECT_EQ(cp_points(ala, "AUTO", "2"), one);
  EXPECT_EQ(cp_points(ala, "AUTO", "8"), one);
}

// Kind H lists what it counts; kind P from the middle of C1-H4 (where the
// density's curvature along the bond is negative) reaches its bond point
// and names its two atoms.
TEST(CritMeasured, HydrogenBondCountAndPointAroundAPosition) {
  const std::string ala = measured_model("l-alanine");
  ASSERT_FALSE(ala.empty());
  {
    VZernaJob job(ala, crit_commands("AUTO", "H"));
    ASSERT_EQ(job.run.status, 0) << job.run.console;
    const std::string l = job.listing();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(l, m, std::regex(" For  H-Bonds inter-molecular  : +(\\d+) CPs"))) << l;
    const int counted = std::stoi(m[1]);
    int listed = 0;
    std::istringstream in(l);
    for (std::string line; std::getline(in, line);)
      if (std::regex_match(line, std::regex("^ cp\\d+ .*\\(3,-1\\)$"))) ++listed;
    EXPECT_EQ(listed, counted);
    EXPECT_GE(listed, 3);  // N1-H1..O1, N1-H2..O2, N1-H3..O2 at least
  }
  {
    std::istringstream in(ala);
    std::map<std::string, Vec3> x;
    for (std::string line; std::getline(in, line);) {
      std::istringstream w(line);
      std::string key, n, name, res, nres;
      Vec3 p{};
      if (w >> key >> n >> name >> res >> nres >> p[0] >> p[1] >> p[2] && key == "ATOM") x[name] = p;
    }
    std::ostringstream mid;
    mid << std::setprecision(8) << 0.5 * (x["C1"][0] + x["H4"][0]) << " " << 0.5 * (x["C1"][1] + x["H4"][1]) << " "
        << 0.5 * (x["C1"][2] + x["H4"][2]);
    VZernaJob job(ala, "CRIT\nSTAT\nTOT\n55501\ncp.dat\nP\n" + mid.str() + "\n\n");
    ASSERT_EQ(job.run.status, 0) << job.run.console;
    const std::string cp = job.dir.slurp("cp.dat");
    const size_t at = cp.find("\ncp1 ");
    ASSERT_NE(at, std::string::npos) << cp;
    const std::string rec = cp.substr(at + 1, cp.find('\n', at + 1) - at - 1);
    EXPECT_NE(rec.find("(3,-1)"), std::string::npos) << rec;
    const std::string a = vt::trim(rec.substr(67, 5)), b = vt::trim(rec.substr(78, 5));
    EXPECT_EQ(std::set<std::string>({a, b}), (std::set<std::string>{"C1", "H4"})) << rec;
    // The same point as the bond search of the molecule finds.
    VZernaJob bonds(ala, crit_commands("55501", "B"));
    const std::string all = bonds.dir.slurp("cp.dat");
    const std::string vals = cp.substr(cp.find("DEN=", at), 40);
    EXPECT_NE(all.find(vals), std::string::npos) << vals;
  }
}

}  // namespace
}  // namespace vzerna::vztest
