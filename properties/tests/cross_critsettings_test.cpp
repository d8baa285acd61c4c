// Critical points of one crystal in two settings: calcite (R -3 c, Ca on
// -3, C on 32, O on a two-fold) on hexagonal axes and on the rhombohedral
// axes of the same lattice (properties/tests/data). The crystal search of
// the built VZerna finds the same points in both, with the same density
// and Laplacian, the Morse sum per asymmetric unit of an R-centred cell
// and of its primitive cell alike, and the points that symmetry puts on
// special positions on them in each setting's own coordinates.
#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>

#include "crit_judge.h"

namespace vzerna::vztest {
namespace {

struct Point {
  std::string type;
  double rho = 0.0, lapl = 0.0;
};

// The listing rows of the points: type, density, Laplacian.
std::vector<Point> points_of(const std::string& listing) {
  std::vector<Point> out;
  std::istringstream in(listing);
  const std::regex row("^ cp\\d+ .*(\\(3,[-+]\\d\\))");
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (!std::regex_search(l, m, row) || l.find("Redundant") != std::string::npos) continue;
    std::istringstream w(l);
    std::string label, r1, a1, r2, a2;
    double d12 = 0, d1 = 0, d2 = 0;
    Point p;
    w >> label >> r1 >> a1 >> r2 >> a2 >> d12 >> d1 >> d2 >> p.rho >> p.lapl;
    p.type = m[1];
    out.push_back(p);
  }
  std::sort(out.begin(), out.end(), [](const Point& a, const Point& b) {
    return a.type != b.type ? a.type < b.type : a.rho < b.rho;
  });
  return out;
}

// Fractional positions of the points of cp.dat by type.
std::vector<std::pair<std::string, Vec3>> cp_positions(const std::string& cp) {
  std::vector<std::pair<std::string, Vec3>> out;
  std::istringstream in(cp);
  const std::regex row("^cp\\d+ +(-?[0-9.]+) +(-?[0-9.]+) +(-?[0-9.]+) .*(\\(3,[-+]\\d\\))");
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (std::regex_search(l, m, row))
      out.push_back({m[4], Vec3{std::stod(m[1]), std::stod(m[2]), std::stod(m[3])}});
  }
  return out;
}

// Distance of t from the nearest whole number.
double off(double t) { return std::fabs(t - std::round(t)); }

TEST(CritSettings, CalciteOnHexagonalAndRhombohedralAxes) {
  std::vector<Point> found[2];
  for (int s = 0; s < 2; ++s) {
    const bool rh = s == 1;
    SCOPED_TRACE(rh ? "rhombohedral" : "hexagonal");
    VZernaJob job(slurp(source_file(std::string("properties/tests/data/calcite-") +
                                    (rh ? "rhombohedral" : "hexagonal") + ".par")),
                  crit_commands("AUTO"));
    ASSERT_EQ(job.run.status, 0) << job.run.console;
    const std::string l = job.listing();
    // Per asymmetric unit: Ca and C on sites of order 6, O of order 2; the
    // C-O and O-O bond points on two-folds and inversion centres.
    EXPECT_NE(l.find(std::string(kMorse) + "   0.833    2   1.500   0.333   n - b + r - c =    0"), std::string::npos)
        << l.substr(l.find(kMorse) == std::string::npos ? 0 : l.find(kMorse));
    found[s] = points_of(job.run.console);
    ASSERT_EQ(found[s].size(), 6u) << job.run.console;

    const auto pos = cp_positions(job.dir.slurp("cp.dat"));
    ASSERT_EQ(pos.size(), 6u) << job.dir.slurp("cp.dat");
    int on_twofold = 0, on_threefold = 0;
    for (const auto& [type, x] : pos) {
      // The C-O bond point on the two-fold through O: y = 0, z = 1/4 on
      // hexagonal axes, y = 1/2 - x, z = 1/4 on rhombohedral ones.
      const bool twofold = rh ? off(x[0] + x[1] - 0.5) < 2e-4 && off(x[2] - 0.25) < 2e-4
                              : off(x[1]) < 2e-4 && off(x[2] - 0.25) < 2e-4;
      // The cage on the three-fold: x = y = 0, or x = y = z.
      const bool threefold = rh ? off(x[0] - x[1]) < 2e-4 && off(x[1] - x[2]) < 2e-4 : off(x[0]) < 2e-4 && off(x[1]) < 2e-4;
      if (type == "(3,-1)" && twofold) ++on_twofold;
      if (type == "(3,+3)" && threefold) ++on_threefold;
    }
    EXPECT_GE(on_twofold, 1) << job.dir.slurp("cp.dat");
    EXPECT_EQ(on_threefold, 1) << job.dir.slurp("cp.dat");
  }
  // One crystal: the same points. The cells agree to their five digits.
  for (size_t i = 0; i < found[0].size() && i < found[1].size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(found[0][i].type, found[1][i].type);
    EXPECT_NEAR(found[0][i].rho, found[1][i].rho, 2e-4);
    EXPECT_NEAR(found[0][i].lapl, found[1][i].lapl, 0.02);
  }
}

// A loose acetamide in P 21 (two molecules a cell): a search that ends with
// fewer points per cell than the Morse inequalities of a periodic density
// allow (1 maximum, 3 bonds, 3 rings, 1 cage) says it is incomplete, even
// when n - b + r - c comes out 0; the points found below 1e-4 e/A^3 count
// (acetamide's cages lie there), so a search that found them is not told.
TEST(CritSettings, CountBelowTheMorseMinimaIsToldIncomplete) {
  VZernaJob job(slurp(source_file("properties/tests/data/acetamide-p21.par")), crit_commands("AUTO"));
  ASSERT_EQ(job.run.status, 0) << job.run.console;
  const std::string l = job.listing();
  const size_t at = l.find(kMorse);
  ASSERT_NE(at, std::string::npos) << l;
  std::istringstream w(l.substr(at + std::string(kMorse).size()));
  double count[4] = {0, 0, 0, 0};
  for (double& c : count) w >> c;
  // Points found below 1e-4 e/A^3 are not listed but were found.
  const size_t fa = l.find(kFaint, at);
  if (fa != std::string::npos) {
    std::istringstream f(l.substr(fa + std::string(kFaint).size()));
    for (double& c : count) {
      double x = 0;
      f >> x;
      c += x;
    }
  }
  const double least[4] = {1, 3, 3, 1};
  bool below = false;
  for (int k = 0; k < 4; ++k) below = below || count[k] * 2 < least[k] - 1e-6;
  const bool told = l.find("WARNING! The search is incomplete: per cell", at) != std::string::npos;
  EXPECT_EQ(told, below) << l.substr(at, 400);
  // A cage, listed or faint, or the warning: the minimum every cell has.
  EXPECT_TRUE(count[3] > 0 || told) << l.substr(at, 400);
}

}  // namespace
}  // namespace vzerna::vztest
