// Atomic basins: the fast tabulated density against the model density; the
// radial table read to its last entry; two identical atoms share their
// electrons equally and, with the unassigned part, hold all of them while
// their volumes fill the grid; one spherical atom holds its Z electrons in a
// basin that is the whole box; an empty basin choice is refused; the built
// VZerna integrates the basins of L-alanine from a command file. Also the
// N7 rule and the stand-alone grid rules on closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "Lib/fortran_io.h"
#include "Lib/thread_team.h"
#include "density_fixture.h"
#include "properties/core/dispatcher.h"
#include "properties/integration/basins.h"
#include "properties/integration/integration.h"

namespace vzerna::vztest {
namespace {

double number_after(const std::string& text, const std::string& label) {
  const size_t at = text.rfind(label);
  if (at == std::string::npos) return std::nan("");
  return std::strtod(text.c_str() + at + label.size(), nullptr);
}

// Property and volume of each line of the basin table, in order.
struct BasinLine {
  std::string atom;
  double P, V;
  bool flagged;
};
std::vector<BasinLine> basin_table(const std::string& listing) {
  std::vector<BasinLine> out;
  const size_t at = listing.rfind("############## Atomic basins");
  if (at == std::string::npos) return out;
  std::istringstream in(listing.substr(at));
  std::string line;
  const std::regex row(R"(^(.{8}) (.{24})\s*(-?[0-9.]+)\s+(-?[0-9.]+)\s*(\*?)\s*$)");
  while (std::getline(in, line)) {
    if (line.rfind(" Unassigned", 0) == 0) break;
    std::smatch m;
    if (std::regex_match(line, m, row))
      out.push_back({vt::trim(m[1].str()), std::stod(m[3].str()), std::stod(m[4].str()), m[5].str() == "*"});
  }
  return out;
}

// INTE of the density `dens` over density basins of every atom; limits
// `box` (Xmin .. Zmax, A) with n points per axis, grid not saved.
std::string inte_zc(const std::string& dens, const std::string& box, int n, const std::string& basins = "+ALL\nEND\n") {
  const std::string g = std::to_string(n);
  return "DEN\n" + dens + "\n+ALL\nEND\n55501\nZC\n" + basins + "3.0\n\n" + box + "\n" + g + " " + g + " " + g + "\n\nN\n";
}

struct ModelRun {
  Session s;
  explicit ModelRun(const std::string& model) {
    load_model(s, model);
    s.st().filemodule.tablfil = data_file("zerna.tab");
    s.st().filemodule.wavefil = data_file("WAVEF");
    s.st().filemodule.paramread = true;
  }
  std::string run(const std::string& answers) {
    s.feed(answers);
    return s.fatal([&] { select(s.st(), "INTE"); });
  }
};

// The total density of the session set up, then its tables and the fast
// density the basins follow.
VZernaState& with_fast_density(DensitySession& d) {
  d.setup("TOT");
  VZernaState& st = d.st();
  ContribList list = st.atom_contrib.contrib_dens;
  density_interp_setup(st, list, static_cast<int>(list.size()));
  fast_density_setup(st);
  return st;
}

// The 64-pole model with a hydrogen (spherical part evaluated directly)
// carrying P00, dipoles and quadrupoles with a kappa' per level.
std::string hydrogen_model() {
  std::string m = sixty_four_pole_model();
  m.replace(m.find("ATOMS 3"), 7, "ATOMS 4");
  return m + "ATOM 4 H1 RES 1 0.330 0.450 0.150 1.0 1 H\nZX C1 O1 QUA K2\nUISO 0.02\n" + random_pops(3, 0.9, 0.1, 4) + "\n";
}

// Nitrogen atoms with spherical valence (Pval 5) in a 9 A cube.
std::string nitrogen_model(const std::vector<std::string>& sites) {
  std::string m = "CELL 9 9 9 90 90 90 0.7\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n 1.0 1.0\nATOMS " + std::to_string(sites.size()) + "\n";
  for (size_t i = 0; i < sites.size(); ++i)
    m += atom_block(static_cast<int>(i + 1), "N" + std::to_string(i + 1), 1, sites[i], "N", "ZX 1 1 MON K1", "5.0 0.0");
  return m;
}

TEST(RadialTable, CubicIsExactUpToTheLastEntry) {
  // A cubic tabulated at 0, 0.05, ..., 8.0 A is returned exactly anywhere,
  // also in the last interval, whose four points are entries 158 to 161.
  std::vector<double> y(161);
  auto cubic = [](double r) { return 0.3 - 1.1 * r + 0.2 * r * r - 0.013 * r * r * r; };
  for (int k = 0; k < 161; ++k) y[static_cast<size_t>(k)] = cubic(k * 0.05);
  for (double r : {0.0, 0.01, 0.07, 3.333, 7.9, 7.95, 7.97, 7.999, 8.0})
    EXPECT_NEAR(topo_interpol(8.0, 0.05, y.data(), r), cubic(r), 1e-12) << r;
}

TEST(FastDensity, FollowsTheModelDensityAndItsHessianIsSymmetric) {
  DensitySession d(sixty_four_pole_model(), "55501 55502");
  VZernaState& st = with_fast_density(d);
  // The tabulated spherical atoms against the analytic ones: the cubic
  // through 0.05 A steps, away from the nuclear cusps.
  std::mt19937 g(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const Vec3 c = d.nucleus(1);
  for (int t = 0; t < 40; ++t) {
    const Vec3 p{c[0] + 2.5 * u(g), c[1] + 2.5 * u(g), c[2] + 2.5 * u(g)};
    const double full = d.rho(p);
    EXPECT_NEAR(topo_fastrho(st, p), full, 2e-3 * std::fabs(full) + 1e-6) << t;
  }
  Mat3 H{};
  topo_fasthess(st, {c[0] + 0.4, c[1] - 0.3, c[2] + 0.2}, H);
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) EXPECT_EQ(H[a][b], H[b][a]);
  // At a nucleus the direction is zero: only the constant terms remain.
  const Vec3 z{};
  EXPECT_EQ(topo_ylm(z, 1), 1.0);
  EXPECT_EQ(topo_ylm(z, 9), -1.0);
  EXPECT_EQ(topo_ylm(z, 25), 0.6);
  EXPECT_EQ(topo_ylm(z, 26), -0.6);
  EXPECT_EQ(topo_ylm(z, 50), -5.0);
  EXPECT_EQ(topo_ylm(z, 17), 0.0);
}

TEST(FastDensity, HydrogenWithMonopoleAndMultipolesFollowsTheModelDensity) {
  // A hydrogen (spherical part evaluated directly) carrying P00, dipoles
  // and quadrupoles with a kappa' per level, beside heavy atoms up to the
  // 64-poles; copies around the molecule.
  DensitySession d(hydrogen_model(), "55501 55502 56501 55601");
  VZernaState& st = with_fast_density(d);
  // Points around each nucleus and the hydrogen's own; the table's cubic
  // is rough inside 0.5 A of a heavy nucleus.
  auto dist = [](const Vec3& p, const Vec3& q) {
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
  };
  std::mt19937 g(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int a = 1; a <= 4; ++a) {
    const Vec3 c = d.nucleus(a);
    for (int t = 0; t < 30; ++t) {
      const double s = a == 4 && t == 0 ? 0.0 : 2.5;
      const Vec3 p{c[0] + s * u(g), c[1] + s * u(g), c[2] + s * u(g)};
      if (dist(p, d.nucleus(1)) < 0.5 || dist(p, d.nucleus(2)) < 0.5 || dist(p, d.nucleus(3)) < 0.5) continue;
      const double full = d.rho(p);
      EXPECT_NEAR(topo_fastrho(st, p), full, 2e-3 * std::fabs(full) + 1e-6) << a << " " << t;
    }
  }
}

// The gradient of the fast density, term by term, against central
// differences of the fast density itself (1e-4 A): spherical atoms from the
// table only (nitrogen), multipoles to the hexadecapoles and to the
// 64-poles, and a hydrogen evaluated directly with its own multipoles.
// Points around the nuclei, on each nucleus (where the spherical cusps
// cancel), and within 0.1 A of the 8 A cut-off of an atom (the taper).
TEST(FastDensity, GradientIsTheSlopeOfTheFastDensity) {
  std::string hex = sixty_four_pole_model();
  hex.replace(hex.find("64P"), 3, "HEX");
  const size_t from = hex.find("UISO 0.02\n") + 10, to = hex.find("\nATOM 2");
  hex.replace(from, to - from, random_pops(5, 4.05, 0.15, 11));
  struct Case {
    const char* name;
    std::string model, codes;
    int atoms;
  };
  const Case cases[] = {{"nitrogen", nitrogen_model({"0.5 0.5 0.44", "0.5 0.5 0.56"}), "55501", 2},
                        {"hexadecapoles", hex, "55501 55502", 3},
                        {"64-poles", sixty_four_pole_model(), "55501 55502", 3},
                        {"hydrogen", hydrogen_model(), "55501 55502 56501 55601", 4}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    DensitySession d(k.model, k.codes);
    VZernaState& st = with_fast_density(d);
    std::mt19937 g(17);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<Vec3> pts;
    for (int a = 1; a <= k.atoms; ++a) {
      const Vec3 c = d.nucleus(a);
      pts.push_back(c);
      for (int t = 0; t < 12; ++t) pts.push_back({c[0] + 2.0 * u(g), c[1] + 2.0 * u(g), c[2] + 2.0 * u(g)});
      for (double r : {7.57, 7.82, 7.93}) {  // off the table's knots (0.05 A)
        Vec3 w{u(g), u(g), u(g)};
        const double n = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        pts.push_back({c[0] + r * w[0] / n, c[1] + r * w[1] / n, c[2] + r * w[2] / n});
      }
    }
    for (const Vec3& p : pts) {
      // On a nucleus a dipole's slope has a kink (exp(-a d)): differences
      // approach it only as a h there.
      bool nucleus = false;
      for (int a = 1; a <= k.atoms; ++a) nucleus = nucleus || p == d.nucleus(a);
      const double h = nucleus ? 1e-6 : 1e-4;
      double v = 0.0;
      Vec3 gr{};
      ASSERT_TRUE(topo_fastgrad(st, p, v, gr));
      const double f = topo_fastrho(st, p);
      EXPECT_NEAR(v, f, 1e-12 * (1.0 + std::fabs(f)));
      Vec3 fd{};
      for (int a = 0; a < 3; ++a) {
        Vec3 q = p, m = p;
        q[a] += h;
        m[a] -= h;
        fd[a] = (topo_fastrho(st, q) - topo_fastrho(st, m)) / (2.0 * h);
      }
      const double scale = std::sqrt(fd[0] * fd[0] + fd[1] * fd[1] + fd[2] * fd[2]);
      for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(gr[a], fd[a], 2e-5 * scale + 1e-14 * std::fabs(f) / h) << p[0] << " " << p[1] << " " << p[2] << " axis " << a;
    }
    // Without the evaluation layout the general evaluator's differences
    // (0.01 A) stand in, a few 1e-4 off the slope 0.5 to 3.5 A from the
    // nuclei (it also tapers the multipoles near the cut-off).
    std::vector<Vec3> far, slopes;
    for (const Vec3& p : pts) {
      double near2 = 1e300;
      for (int a = 1; a <= k.atoms; ++a) {
        const Vec3 c = d.nucleus(a);
        near2 = std::min(near2, (p[0] - c[0]) * (p[0] - c[0]) + (p[1] - c[1]) * (p[1] - c[1]) + (p[2] - c[2]) * (p[2] - c[2]));
      }
      if (near2 < 0.25 || near2 > 3.5 * 3.5) continue;
      double v = 0.0;
      Vec3 gr{};
      topo_fastgrad(st, p, v, gr);
      far.push_back(p);
      slopes.push_back(gr);
    }
    ASSERT_FALSE(far.empty());
    st.integration.fast.entries.clear();
    for (size_t t = 0; t < far.size(); ++t) {
      double v = 0.0;
      Vec3 gr{};
      EXPECT_FALSE(topo_fastgrad(st, far[t], v, gr));
      EXPECT_EQ(v, topo_fastrho(st, far[t]));
      const Vec3& e = slopes[t];
      const double scale = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
      for (int a = 0; a < 3; ++a) EXPECT_NEAR(gr[a], e[a], 2e-3 * scale + 1e-9) << t << " axis " << a;
    }
  }
}

TEST(FastDensity, SumsDoNotDependOnWhereTheEntriesWereGathered) {
  // A path, or the parts of a cell, reuse the entries gathered around an
  // earlier point; the sums must be those of a fresh gathering, also with
  // more entries within the cut-off than one batch takes (the kinds of
  // terms are summed batch by batch): three atoms with multipoles in a
  // 2.6 A cell, 9 x 9 x 9 cells. Both the fast density's gradient and the
  // model density.
  const std::string m = "CELL 2.6 2.6 2.6 90 90 90 0.71073\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n 1.0 1.0\nATOMS 3\n" +
                        atom_block(1, "C1", 1, "0.20 0.30 0.10", "C", "ZX C2 O1 QUA K1", random_pops(3, 4.0, 0.1, 5)) +
                        atom_block(2, "C2", 1, "0.65 0.35 0.15", "C", "ZX C1 O1 DIP K1", random_pops(2, 4.1, 0.1, 6)) +
                        atom_block(3, "O1", 1, "0.25 0.75 0.60", "O", "ZX C1 C2 QUA K1", random_pops(3, 6.0, 0.1, 7));
  std::string codes;
  for (int i = 1; i <= 9; ++i)
    for (int j = 1; j <= 9; ++j)
      for (int k = 1; k <= 9; ++k) codes += std::to_string(i) + std::to_string(j) + std::to_string(k) + "01 ";
  DensitySession d(m, codes);
  VZernaState& st = with_fast_density(d);
  const FastDensity& fd = st.integration.fast;
  const Vec3 p0{1.4, 1.1, 0.9};
  int within = 0;
  for (size_t q = 0; q < fd.x.size(); ++q)
    within += (fd.x[q] - p0[0]) * (fd.x[q] - p0[0]) + (fd.y[q] - p0[1]) * (fd.y[q] - p0[1]) + (fd.z[q] - p0[2]) * (fd.z[q] - p0[2]) < 64.0;
  ASSERT_GT(within, 300);
  const Vec3 far{p0[0] + 60.0, p0[1], p0[2]};
  const DensityModel& dm = st.densitymodule.model;
  ASSERT_TRUE(dm.binned);
  std::vector<std::pair<double, Vec3>> fresh, along;
  std::vector<double> rho_fresh, rho_along;
  for (int k = 0; k < 12; ++k) {
    const Vec3 p{p0[0] + 0.05 * k, p0[1] - 0.02 * k, p0[2] + 0.01 * k};
    double v = 0.0;
    Vec3 g{};
    topo_fastgrad(st, far, v, g);  // the next point gathers afresh
    ASSERT_TRUE(topo_fastgrad(st, p, v, g));
    fresh.push_back({v, g});
    eval_density_value(dm, far);
    rho_fresh.push_back(eval_density_value(dm, p));
  }
  for (int k = 0; k < 12; ++k) {
    const Vec3 p{p0[0] + 0.05 * k, p0[1] - 0.02 * k, p0[2] + 0.01 * k};
    double v = 0.0;
    Vec3 g{};
    ASSERT_TRUE(topo_fastgrad(st, p, v, g));
    along.push_back({v, g});
    rho_along.push_back(eval_density_value(dm, p));
  }
  for (int k = 0; k < 12; ++k) {
    EXPECT_EQ(fresh[static_cast<size_t>(k)].first, along[static_cast<size_t>(k)].first) << k;
    EXPECT_EQ(fresh[static_cast<size_t>(k)].second, along[static_cast<size_t>(k)].second) << k;
    EXPECT_EQ(rho_fresh[static_cast<size_t>(k)], rho_along[static_cast<size_t>(k)]) << k;
    EXPECT_NEAR(along[static_cast<size_t>(k)].first, topo_fastrho(st, {p0[0] + 0.05 * k, p0[1] - 0.02 * k, p0[2] + 0.01 * k}),
                1e-12 * along[static_cast<size_t>(k)].first);
  }
}

TEST(RadialTable, TracedRefillMatchesTheSetUpTable) {
  // Two nitrogen atoms and a third entry that is no model atom: the traced
  // refill gives back the set-up table, one line per entry of a model atom,
  // and leaves the stranger's row alone.
  DensitySession d(nitrogen_model({"0.5 0.5 0.44", "0.5 0.5 0.56"}), "55501");
  VZernaState& st = with_fast_density(d);
  AtomContribModule& ac = st.atom_contrib;
  ASSERT_EQ(ac.natdens, 2);
  const std::vector<double> built = ac.rfunc;
  ac.contrib_dens.push_back(ac.contrib_dens[0]);
  ac.contrib_dens.back().id_nato = 3;
  ac.natdens = 3;
  ac.rfunc.assign(3 * 161, -1.0);
  topo_preinterp(st);
  for (size_t k = 0; k < 2 * 161; ++k) EXPECT_NEAR(ac.rfunc[k], built[k], 1e-12 * (1.0 + std::fabs(built[k]))) << k;
  for (size_t k = 2 * 161; k < 3 * 161; ++k) ASSERT_EQ(ac.rfunc[k], -1.0) << k;
  // The taper leaves nothing at 8 A.
  EXPECT_EQ(ac.rfunc[160], 0.0);
  const std::string c = d.s.console();
  size_t lines = 0;
  for (size_t at = c.find("topo_preinterp"); at != std::string::npos; at = c.find("topo_preinterp", at + 1)) ++lines;
  EXPECT_EQ(lines, 2u * 161u);
  // Entry 2, point 161: kappa r = 8 A and the value 0.
  std::istringstream last(c.substr(c.rfind("topo_preinterp") + 14));
  int i = 0, n = 0, j = 0, m = 0;
  double kr = 0, v = 1;
  last >> i >> n >> j >> m >> kr >> v;
  EXPECT_EQ(i, 2);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(j, 161);
  EXPECT_EQ(m, 161);
  EXPECT_NEAR(kr, 8.0, 1e-9);
  EXPECT_EQ(v, 0.0);
}

// A grid of cubic cells of edge `step` from `origin` along each axis, the
// probes half a step from a cell's centre.
BasinGrid cubic_grid(double origin, double step, int nx, int ny, int nz) {
  BasinGrid g;
  g.umin = g.vmin = g.wmin = origin;
  g.du = g.dv = g.dw = step;
  g.M = g.B = Mat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  const double h = step / 2;
  g.probes = {Vec3{h, 0, 0}, Vec3{-h, 0, 0}, Vec3{0, h, 0}, Vec3{0, -h, 0}, Vec3{0, 0, h}, Vec3{0, 0, -h}};
  g.resize(nx, ny, nz);
  return g;
}

// The gradient lines of exp(-(x^2 + 4 y^2 + 9 z^2)) are the curves
// y = b x^4, z = c x^9. Steps from (1, 0.2, 0.1) up to the maximum are each
// 0.05 A long and keep within 1.5e-3 A of their curve all the way (plain
// steps along the gradient where they start drift 6e-3 A off it).
// The same with the field's own gradient, which the steps must take
// instead of differences.
TEST(GradientPaths, StepsFollowCurvedGradientLines) {
  const PointFn f = [](const Vec3& p) { return std::exp(-(p[0] * p[0] + 4 * p[1] * p[1] + 9 * p[2] * p[2])); };
  const PathField exact(f, [&](const Vec3& p, Vec3& g) {
    const double v = f(p);
    g = Vec3{-2 * p[0] * v, -8 * p[1] * v, -18 * p[2] * v};
  });
  // A gradient that points elsewhere shows which one a step takes.
  const PathField skew(f, [](const Vec3&, Vec3& g) { g = Vec3{0.0, 0.0, 3.0}; });
  for (const PathField* field : {&exact, static_cast<const PathField*>(nullptr)}) {
    Vec3 x{1.0, 0.2, 0.1};
    const double b = x[1] / std::pow(x[0], 4), c = x[2] / std::pow(x[0], 9);
    double off_y = 0.0, off_z = 0.0;
    for (int n = 0; n < 18; ++n) {
      Vec3 y{};
      ASSERT_TRUE(field ? topo_grstep(*field, x, y) : topo_grstep(f, x, y));
      EXPECT_NEAR(std::sqrt((y[0] - x[0]) * (y[0] - x[0]) + (y[1] - x[1]) * (y[1] - x[1]) + (y[2] - x[2]) * (y[2] - x[2])),
                  0.05, 1e-12);
      x = y;
      off_y = std::max(off_y, std::fabs(x[1] - b * std::pow(x[0], 4)));
      off_z = std::max(off_z, std::fabs(x[2] - c * std::pow(x[0], 9)));
    }
    EXPECT_LT(off_y, 1.5e-3) << (field ? "closed form" : "differences");
    EXPECT_LT(off_z, 1.5e-3) << (field ? "closed form" : "differences");
  }
  Vec3 x{1.0, 0.2, 0.1}, y{};
  ASSERT_TRUE(topo_grstep(skew, x, y));
  EXPECT_NEAR(y[0], x[0], 1e-15);
  EXPECT_NEAR(y[2], x[2] + 0.05, 1e-15);
  EXPECT_FALSE(topo_grstep([](const Vec3&) { return 1.0; }, x, y));
  EXPECT_EQ(y, x);
}

TEST(GradientPaths, FastDensityPathsClimbToTheirOwnNucleus) {
  // Only a small block of cells around each nucleus is labelled: a path
  // must climb the fast density there from well outside.
  DensitySession d(nitrogen_model({"0.5 0.5 0.40", "0.5 0.5 0.60"}), "55501");
  VZernaState& st = with_fast_density(d);
  BasinGrid g = cubic_grid(1.5, 0.25, 24, 24, 24);
  const Vec3 nuc[2] = {d.nucleus(1), d.nucleus(2)};
  for (int k = 1; k <= 24; ++k)
    for (int j = 1; j <= 24; ++j)
      for (int i = 1; i <= 24; ++i) {
        const Vec3 c = topo_getrxyz(g, i, j, k);
        for (int a = 0; a < 2; ++a)
          if (std::fabs(c[0] - nuc[a][0]) < 0.4 && std::fabs(c[1] - nuc[a][1]) < 0.4 && std::fabs(c[2] - nuc[a][2]) < 0.4)
            g.label[g.at(i, j, k)] = a + 1;
      }
  struct Case {
    Vec3 start;
    int label;
  };
  const Case cases[] = {{{5.6, 3.9, 2.6}, 1}, {{3.4, 5.3, 6.9}, 2}, {{4.6, 4.45, 4.3}, 1}, {{4.4, 4.55, 4.7}, 2},
                        {{8.5, 4.5, 4.5}, -1}};
  for (const Case& c : cases) {
    int l1 = 0, l2 = 0;
    topo_bapar(st, c.start, g, l1, l2);
    EXPECT_EQ(l1, c.label) << c.start[0] << " " << c.start[1] << " " << c.start[2];
    EXPECT_EQ(l2, l1);
  }
}

TEST(GridLabels, SameOnEveryTeamAndSplitByTheMirrorPlane) {
  // Two equal Slater atoms 1.9 A apart along x: no path crosses their mirror
  // plane x = 4.35, which cuts the cells of 0.3 A off their faces. Every
  // cell away from the plane belongs to the nearer atom, and the labels do
  // not depend on the team tracing them.
  const Vec3 a{3.4, 4.1, 4.2}, b{5.3, 4.1, 4.2};
  const PointFn f = [&](const Vec3& p) {
    auto slater = [&](const Vec3& c) {
      return std::exp(-2.0 * std::sqrt((p[0] - c[0]) * (p[0] - c[0]) + (p[1] - c[1]) * (p[1] - c[1]) + (p[2] - c[2]) * (p[2] - c[2])));
    };
    return slater(a) + slater(b);
  };
  ContribList atoms(2);
  atoms[0].atomuv = a;
  atoms[1].atomuv = b;
  std::vector<int> labels[3];
  const int teams[3] = {1, 3, 8};
  for (int t = 0; t < 3; ++t) {
    Session s;
    BasinGrid g = cubic_grid(1.0, 0.3, 22, 21, 20);
    zlib::ThreadTeam team(teams[t]);
    topo_gridbasin(s.st(), f, g, 2, atoms, &team);
    labels[t] = g.label;
    int near_plane = 0;
    for (int k = 1; k <= g.nz; ++k)
      for (int j = 1; j <= g.ny; ++j)
        for (int i = 1; i <= g.nx; ++i) {
          const double x = topo_getrxyz(g, i, j, k)[0];
          if (std::fabs(x - 4.35) < 0.15) {
            ++near_plane;
            continue;
          }
          ASSERT_EQ(g.label[g.at(i, j, k)], x < 4.35 ? 1 : 2) << i << " " << j << " " << k;
        }
    EXPECT_EQ(near_plane, 21 * 20);
  }
  EXPECT_EQ(labels[1], labels[0]);
  EXPECT_EQ(labels[2], labels[0]);
}

TEST(DensityBasins, TwoIdenticalAtomsShareEquallyAndConserve) {
  // 1.08 A apart along z, symmetric about the middle plane z = 4.5 A of
  // a 6 A box of 0.25 A steps.
  ModelRun k(nitrogen_model({"0.5 0.5 0.44", "0.5 0.5 0.56"}));
  ASSERT_EQ(k.run(inte_zc("TOT", "1.5 1.5 1.5 7.5 7.5 7.5", 25)), "");
  const std::string l = k.s.listing();
  const auto t = basin_table(l);
  ASSERT_EQ(t.size(), 2u) << l;
  const double U = number_after(l, " Unassigned density :");
  EXPECT_NEAR(t[0].P, t[1].P, 2e-3);
  EXPECT_NEAR(t[0].V, t[1].V, 0.02 * t[0].V);
  // Everything in the box: 14 electrons but the tails beyond 3 A.
  EXPECT_NEAR(t[0].P + t[1].P + U, 14.0, 0.01);
  EXPECT_NEAR(t[0].P + t[1].P + U, number_after(l, " There are : "), 1e-4);
  // Every cell is assigned: the volumes fill the box.
  EXPECT_NEAR(t[0].V + t[1].V, 216.0, 1e-6);
  EXPECT_TRUE(t[0].flagged && t[1].flagged);
}

// Atoms of two residues with the same name: the basin table tells them
// apart by their residue numbers (N1_1, N1_2); a name of its own (N3) is
// listed as it is.
TEST(DensityBasins, RepeatedNamesAreListedWithTheirResidues) {
  ModelRun k("CELL 9 9 9 90 90 90 0.7\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n 1.0 1.0\nATOMS 3\n" +
             atom_block(1, "N1", 1, "0.5 0.5 0.40", "N", "ZX 1 1 MON K1", "5.0 0.0") +
             atom_block(2, "N1", 2, "0.5 0.5 0.56", "N", "ZX 2 2 MON K1", "5.0 0.0") +
             atom_block(3, "N3", 2, "0.5 0.62 0.5", "N", "ZX 3 3 MON K1", "5.0 0.0"));
  ASSERT_EQ(k.run(inte_zc("TOT", "1.5 1.5 1.5 7.5 7.5 7.5", 25)), "");
  const std::string l = k.s.listing();
  std::vector<std::string> names;
  for (const BasinLine& b : basin_table(l)) names.push_back(b.atom.substr(4));
  EXPECT_EQ(names, (std::vector<std::string>{"N1_1", "N1_2", "N3"})) << l;
}

TEST(DensityBasins, SameNumbersOnOneOrManyThreads) {
  // Two unequal atoms, so that border cells are traced and rough cells
  // zoomed: the labelling (its shells and the cells each border cycle
  // displaces) and the listing do not depend on the number of workers.
  std::string listing[3], labelling[3];
  const int threads[3] = {1, 3, 8};
  for (int t = 0; t < 3; ++t) {
    ModelRun k(nitrogen_model({"0.5 0.5 0.40", "0.52 0.47 0.56"}));
    k.s.st().integration.threads = threads[t];
    ASSERT_EQ(k.run(inte_zc("TOT", "1.5 1.5 1.5 7.5 7.5 7.5", 19)), "");
    const std::string l = k.s.listing(), c = k.s.console();
    ASSERT_EQ(basin_table(l).size(), 2u) << l;
    // From the order-1 results to the end of the basin table (the dates and
    // CPU times around them differ).
    const size_t from = l.find(" Integration at order 1"), to = l.rfind(std::string(53, '#'));
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos && to > from) << l;
    listing[t] = l.substr(from, to - from);
    const size_t b0 = c.find("GRIDBASIN start"), b1 = c.find("GRIDBASIN END");
    ASSERT_TRUE(b0 != std::string::npos && b1 != std::string::npos && b1 > b0) << c;
    labelling[t] = c.substr(b0, b1 - b0);
    EXPECT_NE(labelling[t].find("Elements displaced"), std::string::npos) << labelling[t];
  }
  EXPECT_EQ(listing[1], listing[0]);
  EXPECT_EQ(listing[2], listing[0]);
  EXPECT_EQ(labelling[1], labelling[0]);
  EXPECT_EQ(labelling[2], labelling[0]);
}

TEST(DensityBasins, BasinsReachIntoCellsWhosePathsLeaveTheBox) {
  // Two atoms 1.8 A apart along z; the box stops at z = 5.25, short of the
  // second nucleus, so the paths from its side leave the grid. The
  // zero-flux plane cuts a layer of 0.25 A cells (4.5 to 4.75) whose centre
  // lies on the second atom's side, then on the first's. The first atom's
  // basin is the box below the plane: 3.75 x 3.75 A^2 times the plane's
  // height. The 3 x 3 x 3 points of a border cell place the plane to a
  // sixth of a cell (0.6 A^3); whole cells would be 1.4 to 1.6 A^3 off.
  struct Case {
    const char *first, *second;
    double plane;
  };
  const Case cases[] = {{"0.5 0.5 0.411111", "0.5 0.5 0.611111", 4.6}, {"0.5 0.5 0.415278", "0.5 0.5 0.615278", 4.6375}};
  for (const Case& c : cases) {
    ModelRun k(nitrogen_model({c.first, c.second}));
    ASSERT_EQ(k.run(inte_zc("TOT", "2.5 2.5 1.5 6.25 6.25 5.25", 16)), "");
    const std::string l = k.s.listing();
    const auto t = basin_table(l);
    // The second atom owns no point of the box: it is not listed.
    ASSERT_EQ(t.size(), 1u) << l;
    EXPECT_NE(l.find(" 1 atoms with no basin in the grid are not listed"), std::string::npos) << l;
    EXPECT_NEAR(t[0].V, 3.75 * 3.75 * (c.plane - 1.5), 0.6) << c.plane;
  }
}

TEST(DensityBasins, SphericalAtomHoldsItsElectronsInTheWholeBox) {
  ModelRun k(nitrogen_model({"0.5 0.5 0.5"}));
  ASSERT_EQ(k.run(inte_zc("NEU", "1.5 1.5 1.5 7.5 7.5 7.5", 25)), "");
  const std::string l = k.s.listing();
  const auto t = basin_table(l);
  ASSERT_EQ(t.size(), 1u) << l;
  EXPECT_NEAR(t[0].P, 7.0, 0.01);
  EXPECT_NEAR(t[0].V, 216.0, 1e-6);
  EXPECT_NEAR(number_after(l, " Unassigned density :"), 0.0, 1e-12);
}

TEST(DensityBasins, EmptyBasinChoiceIsRefused) {
  ModelRun k(nitrogen_model({"0.5 0.5 0.5"}));
  // Only a translated copy of the atom generates the density: no identity
  // copy is left to integrate.
  const std::string e = k.run("DEN\nTOT\n+ALL\nEND\n56501\nZC\n+ALL\nEND\n3.0\n\n\n11 11 11\n\nN\n");
  EXPECT_NE(e.find("NO ATOMIC BASIN SELECTED FOR INTEGRATION"), std::string::npos) << e << k.s.console();
}

TEST(DensityBasins, AlanineMoleculeThroughTheBuiltProgram) {
  TempDir dir("vzerna_basins_");
  dir.write("home/.config/zerna/zerna.ini", ini_with_tables());
  dir.write("alanine.par", slurp(source_file("examples/first-run/true.par")));
  // The molecule's box with a 2 A margin at about 0.6 A steps, coarse to
  // keep the test short: populations near Z, the sum conserved.
  dir.write("cmd.inp", "alanine.par\nINTE\nDEN\nTOT\n+ALL\nEND\n55501\nZC\n+ALL\nEND\n2.0\n\n\n14 14 14\n\nN\nEND\n");
  const ExeRun r = run_vzerna(dir, "cmd.inp", "", true);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string l = dir.slurp("vzerna.out");
  const auto t = basin_table(l);
  ASSERT_EQ(t.size(), 13u) << l;
  double sum = 0.0, vol = 0.0;
  for (const BasinLine& b : t) {
    EXPECT_TRUE(b.flagged) << b.atom;
    sum += b.P;
    vol += b.V;
    // The zwitterion's oxygens and nitrogen draw electrons from the
    // hydrogens; the carbons hold about six.
    const char e = b.atom[0];
    const double z = e == 'H' ? 1.0 : e == 'C' ? 6.0 : e == 'N' ? 7.0 : 8.0;
    if (e == 'O' || e == 'N') {
      EXPECT_GT(b.P, z) << b.atom;
      EXPECT_LT(b.P, z + 1.2) << b.atom;
    } else if (e == 'H') {
      EXPECT_GT(b.P, 0.4) << b.atom;
      EXPECT_LT(b.P, 1.0) << b.atom;
    } else {
      EXPECT_NEAR(b.P, z, 0.6) << b.atom;
    }
  }
  const double U = number_after(l, " Unassigned density :");
  EXPECT_NEAR(sum + U, number_after(l, " There are : "), 1e-3);
  EXPECT_NEAR(sum + U, number_after(l, " Total number of   electrons for density:"), 0.1);
  EXPECT_GT(vol, 0.0);
}

// Mg of the hexaaqua salt sits on the inversion centre: its copies 55501
// and 55551 share one nucleus, and that nucleus owns one complete basin
// holding the ion's ten core electrons (Pval 0) and a little of the waters'
// tails.
TEST(DensityBasins, IonOnAnInversionCentreOwnsItsBasin) {
  TempDir dir("vzerna_basins_centre_");
  dir.write("home/.config/zerna/zerna.ini", ini_with_tables());
  dir.write("mg.par", slurp(source_file("properties/tests/data/mg-hexaaqua-chloride.par")));
  dir.write("cmd.inp", "mg.par\nINTE\nDEN\nTOT\nALL\nEND\n55501 55551\nZC\nATOM MG1\nEND\n1.6\n\n\n\n\nN\nEND\n");
  const ExeRun r = run_vzerna(dir, "cmd.inp", "", true);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string l = dir.slurp("vzerna.out");
  const auto t = basin_table(l);
  ASSERT_EQ(t.size(), 1u) << l;
  EXPECT_EQ(t[0].atom, "Mg  MG1");
  EXPECT_TRUE(t[0].flagged) << l;
  EXPECT_GT(t[0].P, 10.0) << l;
  EXPECT_LT(t[0].P, 10.4) << l;
}

// Two basins of a P 21 21 21 crystal (cells of about 10 A) with AUTO: of
// the 5 x 5 x 5 block of cells (4 x 28 x 125 = 14000 copies of atoms) the
// density list keeps the copies within an atom's reach (8 A) of the box,
// and the basins hold what the whole block gave.
TEST(DensityBasins, AutoCrystalListsOnlyTheCopiesNearTheBox) {
  TempDir dir("vzerna_basins_near_");
  dir.write("home/.config/zerna/zerna.ini", ini_with_tables());
  dir.write("m.par", slurp(source_file("properties/tests/data/aminopyridinium-maleate.par")));
  dir.write("cmd.inp", "m.par\nINTE\nDEN\nTOT\nALL\nEND\nAUTO\nZC\nATOM N1\nATOM C2\nEND\n2.0\n\n\n16 16 16\n\nN\nEND\n");
  const ExeRun r = run_vzerna(dir, "cmd.inp", "", true);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string l = dir.slurp("vzerna.out");
  const size_t at = l.find(" Number of ATOMS CONTRIBUTING TO MAP:");
  ASSERT_NE(at, std::string::npos) << l;
  const long n = std::strtol(l.c_str() + at + 37, nullptr, 10);
  EXPECT_GT(n, 4 * 28);
  EXPECT_LT(n, 3000);
  struct Row {
    const char* atom;
    double P, V;
  };
  std::map<std::string, Row> seen;
  for (const BasinLine& b : basin_table(l))
    if (b.flagged) seen[b.atom] = {"", b.P, b.V};
  ASSERT_EQ(seen.size(), 2u) << l;
  for (const Row& w : {Row{"C   C2", 6.014327, 10.731543}, Row{"N   N1", 7.681552, 14.126166}}) {
    SCOPED_TRACE(w.atom);
    ASSERT_EQ(seen.count(w.atom), 1u);
    EXPECT_NEAR(seen[w.atom].P, w.P, 5e-7);
    EXPECT_NEAR(seen[w.atom].V, w.V, 5e-7);
  }
}

// The molecule in its crystal: the refined model of the example made
// neutral by the refinement program's NEUT, every copy of a 5 x 5 x 5 block
// of cells contributing, the 13 basins of the identity copy flagged. The
// molecule's basins then hold its 48 electrons and a quarter of the cell
// (four molecules per cell). ZERNA_BASIN_POINTS sets the points per axis
// of the box (46, the default: 0.18 to 0.21 A steps, about 4 CPU minutes):
// 6.5e-4 e and 0.016 % off; at 34 points 5.5e-4 e and 0.001 %.
TEST(DensityBasins, AlanineCrystalMoleculeIsNeutralAndFillsItsShareOfTheCell) {
  const char* np = std::getenv("ZERNA_BASIN_POINTS");
  const std::string n = np != nullptr && *np != '\0' ? np : "46";
  TempDir dir("vzerna_xbasins_");
  dir.write("home/.config/zerna/zerna.ini", ini_with_tables());
  for (const char* f : {"alanine_01.par", "alanine.hkl"}) dir.write(f, slurp(source_file(std::string("examples/first-run/") + f)));
  std::string zinp = slurp(source_file("examples/first-run/zerna.inp"));
  zinp = std::regex_replace(zinp, std::regex("FILE TABL zerna.tab"), "FILE TABL " + data_file("zerna.tab"));
  zinp = std::regex_replace(zinp, std::regex("FILE WAVE WAVEF"), "FILE WAVE " + data_file("WAVEF"));
  zinp = std::regex_replace(zinp, std::regex("\nEXIT"), "\nNEUT\nWRIT PARA neut.par\nEXIT");
  dir.write("zerna.inp", zinp);
  const std::string cmd = "cd '" + dir.str() + "' && HOME='" + dir.str() + "home' '" + ZERNA_EXE +
                          "' zerna.inp < /dev/null > zerna.console 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << dir.slurp("zerna.console");
  ASSERT_TRUE(dir.exists("neut.par")) << dir.slurp("zerna.console");
  const std::string par = dir.slurp("neut.par");
  dir.write("cmd.inp", "neut.par\nINTE\nDEN\nTOT\n+ALL\nEND\nXTAL\nZC\n+ALL\nEND\n2.5\n\n\n" + n + " " + n + " " + n +
                           "\n\nN\nEND\n");
  const ExeRun r = run_vzerna(dir, "cmd.inp", "", true);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string l = dir.slurp("vzerna.out");
  double sum = 0.0, vol = 0.0;
  int flagged = 0;
  for (const BasinLine& b : basin_table(l)) {
    if (!b.flagged) continue;
    ++flagged;
    sum += b.P;
    vol += b.V;
  }
  EXPECT_EQ(flagged, 13) << l;
  // C3 H7 N O2: 48 electrons, charge 0.
  EXPECT_NEAR(48.0 - sum, 0.0, 1e-3);
  std::istringstream cell(par.substr(par.find("CELL") + 4));
  double a = 0, b = 0, c = 0;
  cell >> a >> b >> c;
  const double v4 = a * b * c / 4.0;  // orthorhombic
  EXPECT_NEAR(vol, v4, 1e-3 * v4);
  EXPECT_TRUE(std::isfinite(number_after(l, " Unassigned density :"))) << l;
}

// The neutral promolecule of the example's L-alanine in its crystal against
// an independent partition (properties/tests/numpy_basins.py: numpy, the
// Hartree-Fock orbitals, near-grid steepest ascent, the edge points traced
// along the exact gradient path and the edge crossings of the grid lines
// located) on a periodic grid of 0.1 A. Halving its step moves it by under
// 0.005 e and 0.12 %, a third of the tolerances below: with
// ZERNA_LONG_TESTS set the test checks that too (4 more CPU minutes).
// VZerna's ZC at 0.37 A steps comes within 0.003 e and 0.7 % of the 0.05 A
// partition, 0.006 e of the 0.1 A one.
TEST(DensityBasins, PromoleculeCrystalAgreesWithAnIndependentPartition) {
  TempDir dir("vzerna_probasins_");
  dir.write("home/.config/zerna/zerna.ini", ini_with_tables());
  const std::string script = source_file("properties/tests/numpy_basins.py");
  std::string out;
  int status = 0;
  capture(std::string(ZERNA_PYTHON) + " '" + script + "' --promolecule '" + source_file("examples/first-run/true.par") +
              "' '" + data_file("zerna.tab") + "' '" + dir.file("pro.par") + "' 2>&1",
          out, status);
  ASSERT_EQ(status, 0) << out;
  const char* on = std::getenv("ZERNA_LONG_TESTS");
  const bool halving = on != nullptr && *on != '\0';
  std::vector<std::string> steps{"0.1"};
  if (halving) steps.push_back("0.05");
  // The references take a minute or more of one core each: they run beside
  // VZerna.
  const size_t n = steps.size();
  std::vector<std::string> log(n);
  std::vector<int> rs(n, -1);
  std::vector<std::thread> refs;
  for (size_t k = 0; k < n; ++k)
    refs.emplace_back([&, k] {
      capture(std::string(ZERNA_PYTHON) + " '" + script + "' '" + dir.file("pro.par") + "' '" + data_file("zerna.tab") +
                  "' '" + data_file("WAVEF") + "' " + steps[k] + " '" + dir.file("ref" + steps[k]) + "' 2>&1",
              log[k], rs[k]);
    });
  dir.write("cmd.inp", "pro.par\nINTE\nDEN\nTOT\n+ALL\nEND\nXTAL\nZC\n+ALL\nEND\n2.5\n\n\n34 34 34\n\nN\nEND\n");
  const ExeRun r = run_vzerna(dir, "cmd.inp", "", true);
  for (std::thread& t : refs) t.join();
  ASSERT_EQ(r.status, 0) << r.console;
  std::vector<std::map<std::string, std::pair<double, double>>> table(n);
  for (size_t k = 0; k < n; ++k) {
    ASSERT_EQ(rs[k], 0) << log[k];
    const std::string ref = dir.slurp("ref" + steps[k]);
    std::istringstream in(ref);
    for (std::string w; in >> w;)
      if (w == "BASIN") {
        std::string name;
        double e = 0, v = 0;
        in >> name >> e >> v;
        table[k][name] = {e, v};
      }
    ASSERT_EQ(table[k].size(), 13u) << ref;
  }
  const std::string l = dir.slurp("vzerna.out");
  int flagged = 0;
  for (const BasinLine& b : basin_table(l)) {
    if (!b.flagged) continue;
    ++flagged;
    const std::string name = b.atom.substr(b.atom.rfind(' ') + 1);
    ASSERT_TRUE(table[n - 1].count(name)) << name;
    const auto [e, v] = table[n - 1][name];
    const double vtol = name[0] == 'H' ? 0.1 : 0.01 * v;
    if (halving) {
      const auto [e0, v0] = table[0][name];
      EXPECT_NEAR(e0, e, 0.02 / 3) << name;
      EXPECT_NEAR(v0, v, vtol / 3) << name;
    }
    EXPECT_NEAR(b.P, e, 0.01) << name;
    EXPECT_NEAR(b.V, v, vtol) << name;
  }
  EXPECT_EQ(flagged, 13) << l;
}

// Urea written out in P1 by gemmi's operators of P -4 21 m (two molecules,
// 16 atoms, each copy with its displacements turned and its axis atoms
// renamed): the crystal's ZC basins give symmetry-equal atoms the same
// electrons, and the two molecules hold their 64. From 0.37 A steps (30
// points over the box) on they differ by 0.4e-3 to 1e-3 e, as the border
// cells fall (at 28 points up to 4e-3 e): 32 points (0.35 A, 0.4e-3 e on N)
// keep a margin; 0.55 A steps (20 points) differ by 0.07 e on C and N.
TEST(DensityBasins, UreaInP1GivesSymmetryEqualAtomsEqualCharges) {
  TempDir dir("vzerna_ureap1_");
  dir.write("home/.config/zerna/zerna.ini", ini_with_tables());
  const std::string script = std::string("import sys\nSRC = '") + source_file("refine/tests/data/urea.par") + "'\n" +
                             R"PY(import math
import numpy as np, gemmi
src, dst = SRC, 'urea_p1.par'
lines = open(src).read().splitlines()
head, atoms, i = [], [], 0
while i < len(lines):
    w = lines[i].split()
    if w and w[0] == 'SYMM':
        i += 1 + int(w[1]); continue
    if w and w[0] == 'EQUIV' or lines[i].startswith('! SPACE GROUP'):
        i += 1; continue
    if w and w[0] == 'ATOMS':
        break
    head.append(lines[i]); i += 1
i += 1
while i < len(lines) and lines[i].split()[0] == 'ATOM':
    w = lines[i].split()
    axes = lines[i + 1].split()
    u = [float(x) for x in lines[i + 2].split()[1:7]]
    j = i + 3
    pops = []
    while j < len(lines) and lines[j].split()[0] not in ('ATOM', 'STOP'):
        pops.append(lines[j]); j += 1
    atoms.append(dict(name=w[2], xyz=np.array(list(map(float, w[5:8]))), chem=w[10], axes=axes, u=u, pops=pops))
    i = j
sg = gemmi.SpaceGroup('P -4 21 m')
byname = {a['name']: a for a in atoms}
out, seen = [], []
for op in sg.operations():
    R = np.array(op.rot, float) / op.DEN; t = np.array(op.tran, float) / op.DEN
    img = {a['name']: R @ a['xyz'] + t for a in atoms}
    shift = -np.floor(img['C'] + 1e-9)
    img = {k: v + shift for k, v in img.items()}
    names = {}
    for a in atoms:
        p = img[a['name']]
        hit = [o for o in out if np.allclose(o['xyz'], p, atol=1e-4)]
        if hit:
            names[a['name']] = hit[0]['name']; continue
        n = sum(1 for o in out if o['asym'] == a['name']) + 1
        names[a['name']] = a['name'] + chr(ord('A') + n - 1)
        U = np.array([[a['u'][0], a['u'][3], a['u'][4]], [a['u'][3], a['u'][1], a['u'][5]], [a['u'][4], a['u'][5], a['u'][2]]])
        U = R @ U @ R.T
        out.append(dict(asym=a['name'], name=names[a['name']], xyz=p, chem=a['chem'], axes=a['axes'],
                        u=[U[0, 0], U[1, 1], U[2, 2], U[0, 1], U[0, 2], U[1, 2]], pops=a['pops'], names=None))
        out[-1]['names'] = names
with open(dst, 'w') as f:
    f.write('\n'.join(head) + '\nSYMM 1 P\n X, Y, Z\nATOMS %d\n' % len(out))
    for k, o in enumerate(out, 1):
        ax = o['axes']
        f.write('ATOM %d %s URE 1 %.6f %.6f %.6f 1.0 1 %s\n' % (k, o['name'], *o['xyz'], o['chem']))
        f.write('%s %s %s %s\n' % (ax[0], o['names'][ax[1]], o['names'][ax[2]], ' '.join(ax[3:])))
        f.write('UANI ' + ' '.join('%.5f' % v for v in o['u']) + '\n')
        f.write('\n'.join(o['pops']) + '\n')
    f.write('STOP\n')
print('EXPANDED', len(out))

import os
)PY";
  const std::string out = run_python("import os\nos.chdir('" + dir.str() + "')\n" + script, dir.path());
  ASSERT_NE(out.find("EXPANDED 16"), std::string::npos) << out;
  dir.write("cmd.inp", "urea_p1.par\nINTE\nDEN\nTOT\n+ALL\nEND\nXTAL\nZC\n+ALL\nEND\n2.5\n\n\n32 32 32\n\nN\nEND\n");
  const ExeRun r = run_vzerna(dir, "cmd.inp", "", true);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string l = dir.slurp("vzerna.out");
  std::map<std::string, std::vector<double>> byasym;
  double sum = 0.0;
  // The crystal's copies outside the box own no point: counted, not listed.
  EXPECT_NE(l.find(" atoms with no basin in the grid are not listed"), std::string::npos) << l;
  for (const BasinLine& b : basin_table(l)) {
    EXPECT_GT(b.V, 0.0) << b.atom;
    if (!b.flagged) continue;
    // "O   OA", "H   H1D": the asymmetric atom's name and a letter.
    const std::string a = b.atom.substr(b.atom.rfind(' ') + 1);
    byasym[a.substr(0, a.size() - 1)].push_back(b.P);
    sum += b.P;
  }
  const std::map<std::string, size_t> copies = {{"O", 2}, {"C", 2}, {"N", 4}, {"H1", 4}, {"H2", 4}};
  ASSERT_EQ(byasym.size(), copies.size()) << l;
  for (const auto& [name, ps] : byasym) {
    EXPECT_EQ(ps.size(), copies.at(name)) << name;
    const auto [lo, hi] = std::minmax_element(ps.begin(), ps.end());
    std::string all;
    for (double q : ps) all += " " + std::to_string(q);
    EXPECT_LT(*hi - *lo, 1e-3) << name << ":" << all;
  }
  EXPECT_NEAR(sum, 64.0, 0.01);
}

// Formaldehyde in a triclinic P-1 cell (hand-made coordinates, spherical
// neutral atoms): at a 2.5 A margin along the oblique cell axes the box
// cuts the molecule's basins (the faces lie only 2.1 to 2.3 A off the
// outermost nuclei), at the default 3.0 A it still cuts some. Every
// basin whose volume falls short of its whole-basin volume (4 A margin,
// where the volumes fill V/Z) must be named by a warning, and the
// whole-basin run warns of none. The marks of the chosen basins stay.
TEST(DensityBasins, TriclinicCrystalBasinsCutByTheBoxAreNamed) {
  const std::string par = R"(! formaldehyde, hand-made coordinates, P-1, spherical neutral atoms
CELL 5.2 6.1 7.3 65.0 115.0 105.0 0.71073
SYMM 2 P
 X, Y, Z
 -X, -Y, -Z
SCALE 1 1.0
FMULT 1.0
BOVER 0.0 ISO
KAPPA 2
 1.0 1.0
 1.0 1.0
DUMMY 0
ATOMS 4
ATOM 1 C1 FOR 1 0.280000 0.310000 0.260000 1.0 1 C
ZX O1 H1 MON K1
UISO 0.02
4.0000 0.0000
ATOM 2 O1 FOR 1 0.535066 0.363367 0.322947 1.0 1 O
ZX C1 H1 MON K1
UISO 0.02
6.0000 0.0000
ATOM 3 H1 FOR 1 0.139578 0.355852 0.314083 1.0 1 H
ZX C1 O1 MON K2
UISO 0.02
1.0000 0.0000
ATOM 4 H2 FOR 1 0.176042 0.213018 0.145608 1.0 1 H
ZX C1 O1 MON K2
UISO 0.02
1.0000 0.0000
STOP
)";
  struct Run {
    std::string margin;  // "" takes the default
    std::map<std::string, double> volume;
    std::set<std::string> warned;
    bool advice = false;
    double electrons = 0.0;
  };
  std::vector<Run> runs(3);
  runs[0].margin = "4.0";
  runs[1].margin = "2.5";
  for (Run& run : runs) {
    TempDir dir("vzerna_cutbasins_");
    dir.write("home/.config/zerna/zerna.ini", ini_with_tables());
    dir.write("form.par", par);
    dir.write("cmd.inp", "form.par\nINTE\nDEN\nTOT\n+ALL\nEND\nXTAL\nZC\n+ALL\nEND\n" + run.margin + "\n\n\n\n\nN\nEND\n");
    const ExeRun r = run_vzerna(dir, "cmd.inp", "", true);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string l = dir.slurp("vzerna.out");
    int flagged = 0;
    for (const BasinLine& b : basin_table(l)) {
      if (!b.flagged) continue;
      ++flagged;
      run.volume[b.atom.substr(b.atom.rfind(' ') + 1)] = b.V;
      run.electrons += b.P;
    }
    EXPECT_EQ(flagged, 4) << l;
    std::istringstream in(l);
    const std::regex cut(R"(^ WARNING: the basin of (\S+) 55501 reaches the edge of the grid box: its integration is not complete$)");
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      if (std::regex_match(line, m, cut)) run.warned.insert(m[1].str());
      if (line == " WARNING: integrate again with a larger margin around the selected atoms") run.advice = true;
    }
  }
  // V of the cell, two molecules in it; 16 electrons each.
  const double d = M_PI / 180.0, ca = std::cos(65 * d), cb = std::cos(115 * d), cg = std::cos(105 * d);
  const double vz = 5.2 * 6.1 * 7.3 * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg) / 2.0;
  const Run& whole = runs[0];
  double vol = 0.0;
  for (const auto& [atom, v] : whole.volume) vol += v;
  EXPECT_NEAR(vol, vz, 1e-3 * vz);
  EXPECT_NEAR(whole.electrons, 16.0, 2e-3);
  EXPECT_TRUE(whole.warned.empty()) << whole.warned.size() << " basins said to be cut";
  EXPECT_FALSE(whole.advice);
  for (size_t k = 1; k < runs.size(); ++k) {
    const Run& run = runs[k];
    double short_by = 0.0;
    for (const auto& [atom, v] : whole.volume) {
      ASSERT_TRUE(run.volume.count(atom)) << atom;
      const double lost = v - run.volume.at(atom);
      short_by += lost;
      // 0.1 % of a basin is more than the border cells' shares move it.
      if (lost > 1e-3 * v) {
        EXPECT_TRUE(run.warned.count(atom)) << run.margin << " " << atom << " lost " << lost;
      }
    }
    EXPECT_GT(short_by, 1e-3 * vz) << run.margin;
    EXPECT_TRUE(run.advice) << run.margin;
  }
  // The fault as it was: the 2.5 A box left out over 2 % of V/Z unsaid.
  double v25 = 0.0;
  for (const auto& [atom, v] : runs[1].volume) v25 += v;
  EXPECT_LT(v25, 0.98 * vz);
}

// Acetamide of the P 21 model with the identity copy alone: a molecule,
// whose outer basins are open but end where the atoms' density does (about
// 6 A out, where the paths stall). A 2 A or the default 3 A margin cuts
// every basin (O1 kept 119 of its 305 A^3 at 3 A), each line still marked;
// every basin short of its whole volume must be named, and no basin that
// is whole. At 7 A and 9 A nothing is cut: the same volumes, no warning.
TEST(DensityBasins, MoleculeBasinsCutByTheBoxAreNamed) {
  struct Run {
    std::string margin;  // "" takes the default
    bool whole;
    std::map<std::string, BasinLine> basins;
    std::set<std::string> warned;
    bool advice = false;
  };
  std::vector<Run> runs = {{"9.0", true, {}, {}}, {"7.0", true, {}, {}}, {"2.0", false, {}, {}}, {"", false, {}, {}}};
  for (Run& run : runs) {
    TempDir dir("vzerna_molcut_");
    dir.write("home/.config/zerna/zerna.ini", ini_with_tables());
    dir.write("a.par", slurp(source_file("properties/tests/data/acetamide-p21.par")));
    dir.write("cmd.inp", "a.par\nINTE\nDEN\nTOT\n+ALL\nEND\n55501\nZC\n+ALL\nEND\n" + run.margin + "\nA\n\n\n\nN\nEND\n");
    const ExeRun r = run_vzerna(dir, "cmd.inp", "", true);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string l = dir.slurp("vzerna.out");
    for (const BasinLine& b : basin_table(l))
      if (b.flagged) run.basins[b.atom.substr(b.atom.rfind(' ') + 1)] = b;
    EXPECT_EQ(run.basins.size(), 9u) << l;
    std::istringstream in(l);
    const std::regex cut(R"(^ WARNING: the basin of (\S+) 55501 reaches the edge of the grid box: its integration is not complete$)");
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      if (std::regex_match(line, m, cut)) run.warned.insert(m[1].str());
      if (line == " WARNING: integrate again with a larger margin around the selected atoms") run.advice = true;
    }
    if (run.margin.empty()) {
      EXPECT_NE(r.console.find(" WARNING: the basin of O1 55501 reaches the edge"), std::string::npos);
    }
  }
  const Run& whole = runs[0];
  double vol = 0.0;
  for (const auto& [atom, b] : whole.basins) vol += b.V;
  for (const Run& run : runs) {
    SCOPED_TRACE("margin " + run.margin);
    double short_by = 0.0;
    for (const auto& [atom, b] : whole.basins) {
      ASSERT_TRUE(run.basins.count(atom)) << atom;
      const BasinLine& mine = run.basins.at(atom);
      const double lost = b.V - mine.V;
      short_by += lost;
      if (run.whole) {
        EXPECT_NEAR(mine.V, b.V, 1e-3 * b.V) << atom;
        EXPECT_NEAR(mine.P, b.P, 1e-4) << atom;
      } else if (lost > 1e-3 * b.V) {
        // 0.1 % of a basin is more than the border cells' shares move it.
        EXPECT_TRUE(run.warned.count(atom)) << atom << " lost " << lost << " of " << b.V;
      }
      if (run.warned.count(atom)) {
        EXPECT_GT(lost, 0.0) << atom << " named but whole";
      }
    }
    EXPECT_EQ(run.advice, !run.whole);
    if (run.whole) {
      EXPECT_TRUE(run.warned.empty()) << run.warned.size() << " basins said to be cut";
    } else {
      // The fault as it was: the small boxes left out a large part unsaid.
      EXPECT_GT(short_by, 0.3 * vol);
    }
  }
}

// A perovskite, KNiF3 written in P1 (hand-made, a = 4.014 A, neutral
// spherical atoms), in its crystal at 0.24 to 0.30 A steps. The table of
// the fast density overshot near the Ni nucleus (its cubic went negative
// 0.1 A away), and the cells round a nucleus lost most of its core: Ni
// kept 14 of its 27 e at 30 points. Where the Ni core set the magnitude
// threshold, the cells of the F nucleus went unzoomed: F got 13.4 e at 24
// points. Reference: properties/tests/numpy_basins.py on the same model at
// 0.1 A (Ni1 26.977, K1 18.326, F 9.521 e).
// An N-H group (with a C on the N) in a P1 box. A hydrogen with a weak
// monopole (0.56 e, kappa 0.93) and a dipole of 0.154 towards N has a cusp
// of slope 2 zeta rho(0), the gradient of its dipole and of N's density
// outweighs it: the density climbs through the nucleus towards N and the
// grid's paths leave it, so its basin is the nucleus cell alone. A normal
// hydrogen (0.90 e, kappa 1.13, dipole 0.12) is a maximum with a basin of
// some 50 A^3 and no warning.
TEST(DensityBasins, HydrogenThatIsNoDensityMaximumIsNamed) {
  auto model = [](const char* kappa, const char* pops) {
    return std::string("CELL 10.0 10.0 10.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X,Y,Z\nSCALE 1 1.0\nFMULT 1.0\n"
                       "BOVER 0.0 ISO\nKAPPA 3\n 1.0 1.0\n 1.0 1.0\n ") +
           kappa + " 1.0\nDUMMY 0\nATOMS 3\n" +
           atom_block(1, "N1", 1, "0.5 0.5 0.5", "N", "ZX H1 C1 MON K1", "5.0 0.0") +
           atom_block(2, "C1", 1, "0.645 0.5 0.5", "C", "ZX N1 H1 MON K2", "4.0 0.0") +
           atom_block(3, "H1", 1, "0.5 0.5 0.601", "H", "ZX N1 C1 DIP K3", pops, "UISO 0.03") + "STOP\n";
  };
  struct Case {
    const char *kappa, *pops;
    bool warned;
  };
  const Case cases[] = {{"0.93", "0.56 0.0 0.0 0.0 0.154", true}, {"1.13", "0.90 0.0 0.0 0.0 0.12", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pops);
    TempDir dir("vzerna_nomax_");
    dir.write("home/.config/zerna/zerna.ini", ini_with_tables());
    dir.write("nh.par", model(c.kappa, c.pops));
    dir.write("cmd.inp", "nh.par\nINTE\nDEN\nTOT\n+ALL\nEND\n55501\nZC\n+ALL\nEND\n3.0\nA\n\n\n2.0\nN\nEND\n");
    const ExeRun r = run_vzerna(dir, "cmd.inp", "", true);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string l = dir.slurp("vzerna.out");
    const auto t = basin_table(l);
    ASSERT_EQ(t.size(), 3u) << l;
    const BasinLine& h = t[2];
    ASSERT_EQ(h.atom.substr(h.atom.rfind(' ') + 1), "H1");
    const size_t warn = l.find(" WARNING: no basin of its own for H1 55501");
    if (c.warned) {
      // The numbers stay: the row is the nucleus cell (0.2 A steps).
      EXPECT_NEAR(h.V, 0.008, 1e-6) << l;
      ASSERT_NE(warn, std::string::npos) << l;
      EXPECT_GT(warn, l.rfind(" Unassigned density :"));
      EXPECT_NE(l.find(" WARNING: the model's density has no maximum at the nucleus"), std::string::npos) << l;
      EXPECT_NE(l.find("refine with the hydrogen's dipole restrained"), std::string::npos) << l;
    } else {
      EXPECT_GT(h.V, 20.0) << l;
      EXPECT_GT(h.P, 0.4) << l;
      // The 3 A box cuts the molecule's open basins: those warnings alone.
      std::istringstream in(l);
      const std::regex box(R"(^ WARNING: (the basin of \S+ 55501 reaches the edge of the grid box: its integration is not )"
                           R"(complete|integrate again with a larger margin around the selected atoms)$)");
      for (std::string line; std::getline(in, line);)
        if (line.find("WARNING") != std::string::npos) {
          EXPECT_TRUE(std::regex_match(line, box)) << line;
        }
    }
    // Neither the nitrogen nor the carbon is named.
    EXPECT_EQ(l.find("for N1"), std::string::npos) << l;
    EXPECT_EQ(l.find("C1 55501:"), std::string::npos) << l;
  }
}

TEST(DensityBasins, HeavyAtomCoresStayInTheirBasinsAtCoarseSteps) {
  const std::string par = R"(! KNiF3 in P1, hand-made, neutral spherical atoms
CELL 4.014 4.014 4.014 90.0 90.0 90.0 0.71073
SYMM 1 P
 X, Y, Z
SCALE 1 1.0
FMULT 1.0
BOVER 0.0 ISO
KAPPA 3
 1.0 1.0
 1.0 1.0
 1.0 1.0
DUMMY 0
ATOMS 5
ATOM 1 Ni1 PER 1 0.0 0.0 0.0 1.0 1 Ni
ZX F1 F2 HEX K1
UISO 0.005
10.0 0 0 0 0 0 0 0 0 0
0 0 0 0 0 0 0
0 0 0 0 0 0 0 0 0
ATOM 2 K1 PER 1 0.5 0.5 0.5 1.0 1 K
ZX F1 F2 HEX K2
UISO 0.012
1.0 0 0 0 0 0 0 0 0 0
0 0 0 0 0 0 0
0 0 0 0 0 0 0 0 0
ATOM 3 F1 PER 1 0.5 0.0 0.0 1.0 1 F
ZX Ni1 F2 OCT K3
UISO 0.01
7.0 0 0 0 0 0 0 0 0 0
0 0 0 0 0 0 0
ATOM 4 F2 PER 1 0.0 0.5 0.0 1.0 1 F
ZX Ni1 F1 OCT K3
UISO 0.01
7.0 0 0 0 0 0 0 0 0 0
0 0 0 0 0 0 0
ATOM 5 F3 PER 1 0.0 0.0 0.5 1.0 1 F
ZX Ni1 F1 OCT K3
UISO 0.01
7.0 0 0 0 0 0 0 0 0 0
0 0 0 0 0 0 0
STOP
)";
  const std::map<std::string, double> ref = {{"Ni1", 26.977}, {"K1", 18.326}, {"F1", 9.521}, {"F2", 9.521}, {"F3", 9.521}};
  for (const char* n : {"24", "30"}) {
    SCOPED_TRACE(n);
    TempDir dir("vzerna_perovskite_");
    dir.write("home/.config/zerna/zerna.ini", ini_with_tables());
    dir.write("knif3.par", par);
    dir.write("cmd.inp", std::string("knif3.par\nINTE\nDEN\nTOT\n+ALL\nEND\nXTAL\nZC\n+ALL\nEND\n2.5\n\n\n") + n + " " + n +
                             " " + n + "\n\nN\nEND\n");
    const ExeRun r = run_vzerna(dir, "cmd.inp", "", true);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string l = dir.slurp("vzerna.out");
    double sum = 0.0, vol = 0.0;
    int flagged = 0;
    for (const BasinLine& b : basin_table(l)) {
      if (!b.flagged) continue;
      ++flagged;
      const std::string name = b.atom.substr(b.atom.rfind(' ') + 1);
      ASSERT_TRUE(ref.count(name)) << name;
      EXPECT_NEAR(b.P, ref.at(name), 0.1) << name;
      sum += b.P;
      vol += b.V;
    }
    EXPECT_EQ(flagged, 5) << l;
    // One formula unit: 28 + 19 + 3 x 9 electrons, the whole cell.
    EXPECT_NEAR(sum, 74.0, 0.3);
    EXPECT_NEAR(vol, 4.014 * 4.014 * 4.014, 0.02 * 64.67);
  }
}

// KNiF3 in P m -3 m and written out in P1 (hand-made as above, F with a
// quadrupole along its Ni-F axis, which its 4/mmm site keeps): under the
// group each nucleus carries 16 or 48 copies of its atom at one place, which
// the density sums once with their weight. Each atom's basin must hold what
// the same atom holds in P1, where nothing coincides; a copy counted once
// instead of by its weight would leave Ni with 1/48 of its electrons.
TEST(DensityBasins, CubicSitesHoldWhatTheCellInP1Holds) {
  const std::string cubic_ops = [] {
    const std::string t = slurp(source_file("tests/data/perovskite/srtio3_true.par"));
    const size_t a = t.find("SYMM"), b = t.find("EQUIV");
    return t.substr(a, b - a);
  }();
  const std::string fq = "7.0 0 0 0 0 0.06 0 0 0 0\n0 0 0 0 0 0 0\n";
  const std::string cubic = "CELL 4.014 4.014 4.014 90.0 90.0 90.0 0.71073\n" + cubic_ops +
                            "SCALE 1 1.0\nFMULT 1.0\nBOVER 0.0 ISO\nKAPPA 3\n 1.0 1.0\n 1.0 1.0\n 1.0 1.0\nDUMMY 0\nATOMS 3\n"
                            "ATOM 1 Ni1 PER 1 0.0 0.0 0.0 1.0 48 Ni\nZX 1 1 MON K1\nUISO 0.005\n10.0 0.0\n"
                            "ATOM 2 K1 PER 1 0.5 0.5 0.5 1.0 48 K\nZX 2 2 MON K2\nUISO 0.012\n1.0 0.0\n"
                            "ATOM 3 F1 PER 1 0.5 0.0 0.0 1.0 16 F\nZX Ni1 K1 OCT K3\nUISO 0.01\n" + fq + "STOP\n";
  std::string p1 = "CELL 4.014 4.014 4.014 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X, Y, Z\n"
                   "SCALE 1 1.0\nFMULT 1.0\nBOVER 0.0 ISO\nKAPPA 3\n 1.0 1.0\n 1.0 1.0\n 1.0 1.0\nDUMMY 0\nATOMS 5\n"
                   "ATOM 1 Ni1 PER 1 0.0 0.0 0.0 1.0 1 Ni\nZX 1 1 MON K1\nUISO 0.005\n10.0 0.0\n"
                   "ATOM 2 K1 PER 1 0.5 0.5 0.5 1.0 1 K\nZX 2 2 MON K2\nUISO 0.012\n1.0 0.0\n";
  const char* f[3][2] = {{"F1", "0.5 0.0 0.0"}, {"F2", "0.0 0.5 0.0"}, {"F3", "0.0 0.0 0.5"}};
  for (int k = 0; k < 3; ++k)
    p1 += std::string("ATOM ") + std::to_string(3 + k) + " " + f[k][0] + " PER 1 " + f[k][1] + " 1.0 1 F\nZX Ni1 K1 OCT K3\nUISO 0.01\n" + fq;
  p1 += "STOP\n";
  std::map<std::string, std::map<std::string, BasinLine>> held;
  for (const auto& [name, par] : {std::pair<std::string, std::string>{"cubic", cubic}, {"p1", p1}}) {
    SCOPED_TRACE(name);
    TempDir dir("vzerna_knif3_");
    dir.write("home/.config/zerna/zerna.ini", ini_with_tables());
    dir.write("knif3.par", par);
    dir.write("cmd.inp", "knif3.par\nINTE\nDEN\nTOT\n+ALL\nEND\nXTAL\nZC\n+ALL\nEND\n2.5\n\n\n24 24 24\n\nN\nEND\n");
    const ExeRun r = run_vzerna(dir, "cmd.inp", "", true);
    ASSERT_EQ(r.status, 0) << r.console;
    for (const BasinLine& b : basin_table(dir.slurp("vzerna.out")))
      if (b.flagged) held[name][b.atom.substr(b.atom.rfind(' ') + 1)] = b;
  }
  ASSERT_EQ(held["cubic"].size(), 3u);
  ASSERT_EQ(held["p1"].size(), 5u);
  for (const auto& [atom, b] : held["cubic"]) {
    SCOPED_TRACE(atom);
    EXPECT_NEAR(b.P, held["p1"].at(atom).P, 0.01);
    EXPECT_NEAR(b.V, held["p1"].at(atom).V, 0.05);
  }
  EXPECT_NEAR(held["p1"].at("F2").P, held["p1"].at("F1").P, 0.01);
}

// Ni3Al (L1_2, a = 3.572 A; neutral spherical atoms) in Pm-3m and written
// out in P1. The box reaches 3 A beyond the cell, farther than the block of
// cell shifts of the operators; the density the paths follow took no copy
// beyond it, so it faded towards the block's edges, unevenly across the
// Ni-Ni mirror planes, which the cell centres of the grid lie on: the Ni
// basin held 11.574 A^3 in Pm-3m, 11.43 in P1. Each Ni basin must hold what
// a steepest-ascent partition of the same density (a spline of its cube at
// 0.05 A) gives, 11.338 A^3, and the four basins must fill the cell.
TEST(DensityBasins, Ni3AlBasinsFillTheCellInEitherGroup) {
  const std::string cubic_ops = [] {
    const std::string t = slurp(source_file("tests/data/perovskite/srtio3_true.par"));
    const size_t a = t.find("SYMM"), b = t.find("EQUIV");
    return t.substr(a, b - a);
  }();
  const std::string head = "SCALE 1 1.0\nFMULT 1.0\nBOVER 0.0 ISO\nKAPPA 2\n 1.0 1.0\n 1.0 1.0\nDUMMY 0\n";
  auto atom = [](int n, const std::string& name, const std::string& xyz, int mult) {
    const bool al = name[0] == 'A';
    return "ATOM " + std::to_string(n) + " " + name + " L12 1 " + xyz + " 1.0 " + std::to_string(mult) + (al ? " Al" : " Ni") +
           "\nZX 1 1 MON " + (al ? "K1" : "K2") + "\nUISO " + (al ? "0.0055\n3.57062 0.0\n" : "0.0042\n9.80979 0.0\n");
  };
  struct Model {
    const char* name;
    std::string par;
    int ni_basins;  // Ni basins chosen in the cell
  };
  const std::string cell = "CELL 3.572 3.572 3.572 90.0 90.0 90.0 0.71073\n";
  const Model models[] = {
      {"Pm-3m", cell + cubic_ops + head + "ATOMS 2\n" + atom(1, "Al1", "0.0 0.0 0.0", 48) + atom(2, "Ni1", "0.0 0.5 0.5", 16) + "STOP\n", 1},
      {"P1", cell + "SYMM 1 P\n X, Y, Z\n" + head + "ATOMS 4\n" + atom(1, "Al1", "0.0 0.0 0.0", 1) + atom(2, "Ni1", "0.0 0.5 0.5", 1) +
                 atom(3, "Ni2", "0.5 0.0 0.5", 1) + atom(4, "Ni3", "0.5 0.5 0.0", 1) + "STOP\n",
       3}};
  const double a3 = 3.572 * 3.572 * 3.572;
  std::map<std::string, BasinLine> ni1;
  for (const Model& m : models) {
    SCOPED_TRACE(m.name);
    TempDir dir("vzerna_ni3al_");
    dir.write("home/.config/zerna/zerna.ini", ini_with_tables());
    dir.write("ni3al.par", m.par);
    dir.write("cmd.inp", "ni3al.par\nINTE\nDEN\nTOT\n+ALL\nEND\nAUTO\nZC\n+ALL\nEND\n3.0\n\n\n\n\nN\nEND\n");
    const ExeRun r = run_vzerna(dir, "cmd.inp", "", true);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string l = dir.slurp("vzerna.out");
    double volume = 0.0;
    int nickel = 0, aluminium = 0;
    for (const BasinLine& b : basin_table(l)) {
      if (!b.flagged) continue;
      const std::string name = b.atom.substr(b.atom.rfind(' ') + 1);
      SCOPED_TRACE(name);
      if (name[0] == 'N') {
        ++nickel;
        EXPECT_NEAR(b.V, 11.338, 0.03);
        if (name == "Ni1") ni1[m.name] = b;
        volume += b.V * (m.ni_basins == 1 ? 3.0 : 1.0);
      } else {
        ++aluminium;
        volume += b.V;
      }
    }
    EXPECT_EQ(nickel, m.ni_basins) << l;
    EXPECT_EQ(aluminium, 1) << l;
    EXPECT_NEAR(volume, a3, 0.15);
  }
  ASSERT_EQ(ni1.size(), 2u);
  EXPECT_NEAR(ni1["Pm-3m"].P, ni1["P1"].P, 0.01);
  EXPECT_NEAR(ni1["Pm-3m"].V, ni1["P1"].V, 0.03);
}

// The diamond structure written in P1 (hand-made: the eight atoms of the
// cubic cell at 0 0 0, the face centres and the quarter points; neutral
// spherical atoms; a = 3.567 A for carbon and 5.431 A for silicon, the
// lattice constants of C. Kittel, Introduction to Solid State Physics, 8th
// ed., Wiley 2005, table 1.3). The cell's basins hold its 8 Z electrons
// and fill its volume. On coarse grids the cells round a nucleus lost part
// of its core without a word, the more the larger the margin: carbon's
// basins held 47.20 e at 0.59 A steps, 44.34 e with a 4 A margin (then
// 47.92 e); silicon's 99.94 of 112 e at 0.78 A steps (then 112.51). Where
// the sum still misses, the listing says by how much; on a 0.2 A grid it
// holds to 0.01 e and says nothing.
TEST(DensityBasins, DiamondCellsHoldTheirElectronsOnCoarseGrids) {
  struct Case {
    const char* element;
    double a;
    const char* margin;
    int points;
    double tol;  // e of the cell
    bool warned;
  };
  const Case cases[] = {{"C", 3.567, "2.5", 14, 0.1, true},  {"C", 3.567, "4.0", 18, 0.1, true},
                        {"C", 3.567, "2.5", 20, 0.02, false}, {"C", 3.567, "2.5", 40, 0.02, false},
                        {"Si", 5.431, "3.5", 16, 0.6, true}};
  const double f[8][3] = {{0, 0, 0}, {0, .5, .5}, {.5, 0, .5}, {.5, .5, 0}, {.25, .25, .25}, {.25, .75, .75}, {.75, .25, .75}, {.75, .75, .25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.element) + " margin " + c.margin + ", " + std::to_string(c.points) + " points");
    const std::string el = c.element, a = fio::fmt("(F6.3)", {c.a});
    const double z = el == "C" ? 6.0 : 14.0;
    std::string par = "! diamond structure in P1, hand-made, neutral spherical atoms\nCELL " + a + " " + a + " " + a +
                      " 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X, Y, Z\nSCALE 1 1.0\nFMULT 1.0\nBOVER 0.0 ISO\nKAPPA 1\n 1.0 1.0\n"
                      "DUMMY 0\nATOMS 8\n";
    for (int i = 0; i < 8; ++i)
      par += "ATOM " + std::to_string(i + 1) + " " + el + std::to_string(i + 1) + " DIA 1" +
             fio::fmt("(3F8.4)", {f[i][0], f[i][1], f[i][2]}) + " 1.0 1 " + el + "\nZX " + el + std::to_string((i + 1) % 8 + 1) +
             " " + el + std::to_string((i + 2) % 8 + 1) + " MON K1\nUISO 0.003\n4.0000 0.0000\n";
    par += "STOP\n";
    TempDir dir("vzerna_diamond_");
    dir.write("home/.config/zerna/zerna.ini", ini_with_tables());
    dir.write("dia.par", par);
    const std::string n = std::to_string(c.points);
    dir.write("cmd.inp", "dia.par\nINTE\nDEN\nTOT\n+ALL\nEND\nXTAL\nZC\n+ALL\nEND\n" + std::string(c.margin) + "\n\n\n" + n +
                             " " + n + " " + n + "\n\nN\nEND\n");
    const ExeRun r = run_vzerna(dir, "cmd.inp", "", true);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string l = dir.slurp("vzerna.out");
    double sum = 0.0, vol = 0.0;
    int flagged = 0;
    for (const BasinLine& b : basin_table(l)) {
      if (!b.flagged) continue;
      ++flagged;
      sum += b.P;
      vol += b.V;
    }
    EXPECT_EQ(flagged, 8) << l;
    EXPECT_NEAR(sum, 8.0 * z, c.tol);
    EXPECT_NEAR(vol, c.a * c.a * c.a, 0.01 * c.a * c.a * c.a);
    // No basin is cut: the warnings are those of the electrons alone.
    EXPECT_EQ(l.find("reaches the edge of the grid box"), std::string::npos) << l;
    const std::regex held(R"( WARNING: the chosen basins hold\s+(\S+) e, their atoms\s+(\S+) e in the model)");
    const std::regex off(R"( WARNING:\s+(\S+) e (are missing from|too many in) the basins)");
    std::smatch h, o;
    ASSERT_EQ(std::regex_search(l, h, held), c.warned) << l;
    ASSERT_EQ(std::regex_search(l, o, off), c.warned) << l;
    EXPECT_EQ(r.console.find(" WARNING: the chosen basins hold") != std::string::npos, c.warned) << r.console;
    if (!c.warned) continue;
    EXPECT_NEAR(std::stod(h[1].str()), sum, 1e-3);
    EXPECT_NEAR(std::stod(h[2].str()), 8.0 * z, 1e-4);
    EXPECT_NEAR(std::stod(o[1].str()), std::fabs(8.0 * z - sum), 1e-3);
    EXPECT_EQ(o[2].str() == "are missing from", sum < 8.0 * z);
    EXPECT_NE(l.find(" WARNING: integrate again with smaller grid steps (more Number of XP grid points)"), std::string::npos);
  }
}

// Diamond in F d -3 m, its one carbon on the -43m site (order 24): each
// side of the comparison takes the atom by its share, 1/24, so the 0.02 e
// floor of a whole atom must shrink with it. At 9 points a side the basins
// of the P1 diamond miss the 1e-3 limit (the case above); so do these,
// by 0.004 of 0.25 e, and the listing says so.
TEST(DensityBasins, AtomOnASiteOfHighOrderIsWarnedAboutAsInP1) {
  const char* perm[6][3] = {{"X", "Y", "Z"}, {"X", "Z", "Y"}, {"Y", "X", "Z"},
                            {"Y", "Z", "X"}, {"Z", "X", "Y"}, {"Z", "Y", "X"}};
  const char* sign[4] = {"+++", "--+", "-+-", "+--"};
  std::string ops;
  for (int inv = 0; inv < 2; ++inv)
    for (const auto& p : perm)
      for (const char* s : sign) {
        std::string op;
        for (int k = 0; k < 3; ++k) {
          const bool minus = (s[k] == '-') != (inv == 1);
          op += std::string(k ? ", " : " ") + (minus ? "-" : "") + p[k] + (inv ? "+1/4" : "");
        }
        ops += op + "\n";
      }
  const std::string par = "! diamond in F d -3 m (origin at -43m), hand-made\nCELL 3.567 3.567 3.567 90.0 90.0 90.0 0.71073\n"
                          "SYMM 48 F\n" + ops +
                          "SCALE 1 1.0\nFMULT 1.0\nBOVER 0.0 ISO\nKAPPA 1\n 1.0 1.0\nDUMMY 0\nATOMS 1\n"
                          "ATOM 1 C1 DIA 1 0.0 0.0 0.0 1.0 24 C\nZX 1 1 MON K1\nUISO 0.003\n4.0000 0.0000\nSTOP\n";
  TempDir dir("vzerna_fd3m_");
  dir.write("home/.config/zerna/zerna.ini", ini_with_tables());
  dir.write("dia.par", par);
  dir.write("cmd.inp", "dia.par\nINTE\nDEN\nTOT\n+ALL\nEND\nXTAL\nZC\n+ALL\nEND\n2.0\n\n\n9 9 9\n0.5\nN\nEND\n");
  const ExeRun r = run_vzerna(dir, "cmd.inp", "", true);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string l = dir.slurp("vzerna.out");
  const std::regex held(R"( WARNING: the chosen basins hold\s+(\S+) e, their atoms\s+(\S+) e in the model)");
  std::smatch h;
  ASSERT_TRUE(std::regex_search(l, h, held)) << l;
  EXPECT_NEAR(std::stod(h[2].str()), 6.0 / 24.0, 1e-4);
  const double off = std::fabs(std::stod(h[1].str()) - 6.0 / 24.0);
  EXPECT_GT(off, 1e-3 * 0.25);
  EXPECT_LT(off, 0.02);  // below the floor of a whole atom: silent before
  // The same atom taken whole, as the table lists it: 24 times its share.
  const std::regex whole(R"( WARNING: atoms taken whole, as listed: the basins hold\s+(\S+) e, the atoms\s+(\S+) e in the model)");
  std::smatch w;
  ASSERT_TRUE(std::regex_search(l, w, whole)) << l;
  EXPECT_NEAR(std::stod(w[2].str()), 6.0, 1e-4);
  EXPECT_NEAR(std::stod(w[1].str()), 24.0 * std::stod(h[1].str()), 2e-3);
  EXPECT_EQ(r.console.find(" WARNING: atoms taken whole, as listed:") != std::string::npos, true);
}

// The magnesium salt's crystal (Mg on an inversion centre, multiplicity 2)
// with every atom's basin chosen: the comparison takes each atom by its
// share of its site on both sides. The model's count is made here from the
// file (core electrons of the elements' configurations, Mg and Cl 10, O 2,
// H 0, plus Pval and P00, times occupancy / multiplicity): 52.2309 e. At
// 1.1 A steps the basins miss it and the listing says by how much (two
// water oxygens share their cells with a hydrogen there, whose basins take
// them whole: unlisted, they hold nothing); at 0.42 A they hold it to
// 0.01 e and the listing says nothing.
TEST(DensityBasins, CrystalWithAnAtomOnAnInversionCentreComparesItsShare) {
  const std::string par = slurp(source_file("properties/tests/data/mg-hexaaqua-chloride.par"));
  const std::map<std::string, double> core = {{"Mg", 10.0}, {"Cl", 10.0}, {"O", 2.0}, {"H", 0.0}};
  std::map<std::string, double> share;  // label -> occupancy / multiplicity
  double model = 0.0;
  {
    const std::vector<std::string> l = [&] {
      std::vector<std::string> v;
      std::istringstream in(par);
      for (std::string s; std::getline(in, s);) v.push_back(s);
      return v;
    }();
    for (size_t i = 0; i + 3 < l.size(); ++i) {
      std::istringstream w(l[i]);
      std::vector<std::string> f;
      for (std::string t; w >> t;) f.push_back(t);
      if (f.size() < 11 || f[0] != "ATOM") continue;
      std::istringstream pops(l[i + 3]);
      double pval = 0, p00 = 0;
      pops >> pval >> p00;
      ASSERT_TRUE(core.count(f[10])) << l[i];
      share[f[2]] = std::stod(f[8]) / std::stod(f[9]);
      model += share[f[2]] * (core.at(f[10]) + pval + p00);
    }
  }
  ASSERT_EQ(share.size(), 11u);
  EXPECT_NEAR(share.at("MG1"), 0.5, 1e-12);
  for (const char* n : {"10", "24"}) {
    SCOPED_TRACE(n);
    TempDir dir("vzerna_mgshare_");
    dir.write("home/.config/zerna/zerna.ini", ini_with_tables());
    dir.write("mg.par", par);
    dir.write("cmd.inp", std::string("mg.par\nINTE\nDEN\nTOT\n+ALL\nEND\nXTAL\nZC\n+ALL\nEND\n3.0\n\n\n") + n + " " + n + " " + n +
                             "\n\nN\nEND\n");
    const ExeRun r = run_vzerna(dir, "cmd.inp", "", true);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string l = dir.slurp("vzerna.out");
    ASSERT_EQ(l.find("reaches the edge of the grid box"), std::string::npos) << l;
    double held = 0.0;
    int flagged = 0;
    for (const BasinLine& b : basin_table(l)) {
      if (!b.flagged) continue;
      ++flagged;
      const std::string name = b.atom.substr(b.atom.rfind(' ') + 1);
      ASSERT_TRUE(share.count(name)) << name;
      held += share.at(name) * b.P;
    }
    const std::regex line(R"( WARNING: the chosen basins hold\s+(\S+) e, their atoms\s+(\S+) e in the model)");
    std::smatch m;
    if (std::string(n) == "24") {
      EXPECT_EQ(flagged, 11) << l;
      EXPECT_FALSE(std::regex_search(l, m, line)) << l;
      EXPECT_NEAR(held, model, 0.02);
      continue;
    }
    ASSERT_TRUE(std::regex_search(l, m, line)) << l;
    EXPECT_NEAR(std::stod(m[1].str()), held, 1e-3);
    EXPECT_NEAR(std::stod(m[2].str()), model, 1e-4);
    EXPECT_GT(std::fabs(held - model), 0.05);
  }
}

// Basins of the potential: every atom gets one, and the density over them
// and the unassigned rest adds up to the box's electrons.
TEST(PotentialBasins, AlanineMoleculeThroughTheBuiltProgram) {
  TempDir dir("vzerna_vbasins_");
  dir.write("home/.config/zerna/zerna.ini", ini_with_tables());
  dir.write("alanine.par", slurp(source_file("examples/first-run/true.par")));
  dir.write("cmd.inp", "alanine.par\nINTE\nDEN\nTOT\n+ALL\nEND\n55501\nZV\n+ALL\nEND\n2.0\n\n\n14 14 14\n\nN\nEND\n");
  const ExeRun r = run_vzerna(dir, "cmd.inp", "", true);
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string l = dir.slurp("vzerna.out");
  const auto t = basin_table(l);
  ASSERT_EQ(t.size(), 13u) << l;
  double sum = 0.0;
  for (const BasinLine& b : t) {
    EXPECT_TRUE(b.flagged) << b.atom;
    EXPECT_GT(b.V, 0.0) << b.atom;
    sum += b.P;
  }
  EXPECT_NEAR(sum + number_after(l, " Unassigned density :"), number_after(l, " There are : "), 1e-3);
}

TEST(CorrectedGridRule, ConstantIntegrandAndNeutralAtom) {
  Commands k;
  ASSERT_EQ(k.run("INTE", "DEN\nUNI\n+ATOM\nO1 1\nEND\n55501\nN7\n3.0\n\n\n11 11 11\n\nN\n"), "");
  const std::string l = k.s.listing();
  const size_t at = l.find(" corresponding grid step :");
  ASSERT_NE(at, std::string::npos);
  std::istringstream in(l.substr(at + 26));
  double a = 0, b = 0, c = 0;
  in >> a >> b >> c;
  // No cell is corrected: the mean of the point and midpoint sums.
  EXPECT_NEAR(number_after(l, " 7th order integration 4x4x4 cubes"), (1331 + 1000) * a * b * c / 2.0, 1e-4 * 1331 * a * b * c);
  Commands n;
  ASSERT_EQ(n.run("INTE", "DEN\nNEU\n+ATOM\nO1 1\nEND\n55501\nN7\n3.0\n\n\n31 31 31\n\nN\n"), "");
  EXPECT_NEAR(number_after(n.s.listing(), " There are : "), 8.0, 0.02);
}

TEST(StandAloneGridRules, ConstantAndGaussianIntegrals) {
  Session s;
  s.st().calcul_option.denstype = "TOT ";
  s.st().calcul_option.pottype = "UNI";
  GridFrame g;
  g.nnx = g.nny = g.nnz = 33;
  g.u0 = g.v0 = g.w0 = -4.0;
  g.du = g.dv = g.dw = 0.25;
  g.dV = 0.25 * 0.25 * 0.25;
  g.M = Mat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  const PointFn one = [](const Vec3&) { return 1.0; };
  const double n = 33.0 * 33 * 33 * g.dV;
  const auto mc = intorder3(s.st(), g, one);
  EXPECT_NEAR(mc[0], n, 1e-9);
  EXPECT_NEAR(mc[1], n, 1e-9);
  EXPECT_NEAR(intorder5(s.st(), g, one), n, 1e-9);
  EXPECT_NEAR(intorder7(s.st(), g, one), n, 1e-9);
  // A constant never refines: the order-3 estimate of the cells.
  EXPECT_NEAR(intorder5adap(s.st(), g, one), (33.0 * 33 * 33 + 32.0 * 32 * 32) / 2 * g.dV, 1e-9);
  // A narrow Gaussian off the lattice: pi^(3/2) / 20^(3/2).
  const PointFn gauss = [](const Vec3& p) {
    const double x = p[0] - 0.07, y = p[1] + 0.11, z = p[2] - 0.03;
    return std::exp(-20.0 * (x * x + y * y + z * z));
  };
  const double exact = std::pow(M_PI / 20.0, 1.5);
  EXPECT_NEAR(intorder5(s.st(), g, gauss), exact, 2e-3 * exact);
  EXPECT_NEAR(intorder7(s.st(), g, gauss), exact, 2e-3 * exact);
  EXPECT_NEAR(intorder5adap(s.st(), g, gauss), exact, 2e-3 * exact);
}

}  // namespace
}  // namespace vzerna::vztest
