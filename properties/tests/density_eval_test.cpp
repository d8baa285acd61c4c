// The density evaluator on small models: the density types add up as their
// definitions say, occupancy and site multiplicity scale an atom, the
// analytic gradient and Hessian equal finite differences for every type
// (64-poles, LEVEL kappa' sets, symmetry copies and the cut-off taper
// included), negative total densities are reported, and the 64-pole
// functions carry the density normalisation.
#include <cmath>
#include <map>

#include "density_fixture.h"
#include "properties/density/harmonics.h"

namespace vzerna::vztest {
namespace {

const std::vector<std::string> kTypes = {"TOT", "DEF", "VAL", "COR", "NEU", "NVA", "DFV", "SPH", "DFS", "DPS",
                                         "MUL", "P00", "DIP", "QUA", "OCT", "HEX", "32P", "64P", "NCV", "C+N"};

// Points around the three atoms of the model, none within 0.3 A of a
// nucleus (the cusp), and a few in the 7.5 to 8 A taper of every atom.
std::vector<Vec3> sample_points(DensitySession& d, int n) {
  std::mt19937 g(99);
  std::uniform_real_distribution<double> u(-2.5, 2.5);
  const Vec3 c = d.nucleus(1);
  std::vector<Vec3> pts;
  while (static_cast<int>(pts.size()) < n) {
    const Vec3 p{c[0] + u(g), c[1] + u(g), c[2] + u(g)};
    bool far = true;
    for (int a = 1; a <= 3; ++a) {
      const Vec3 q = d.nucleus(a);
      far = far && std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]) > 0.3;
    }
    if (far) pts.push_back(p);
  }
  for (double r : {7.6, 7.75, 7.9}) pts.push_back({c[0] + r * 0.6, c[1] - r * 0.8, c[2]});
  return pts;
}

TEST(DensityTypes, TheTypesAddUpAsDefined) {
  DensitySession d(sixty_four_pole_model(), "55501 55502");
  const auto pts = sample_points(d, 40);
  std::map<std::string, std::vector<double>> v;
  for (const std::string& t : kTypes) {
    d.setup(t);
    for (const Vec3& p : pts) v[t].push_back(d.rho(p));
  }
  double scale = 0;
  for (double x : v["TOT"]) scale = std::max(scale, std::fabs(x));
  const double tol = 1e-12 * scale;
  for (size_t i = 0; i < pts.size(); ++i) {
    auto at = [&](const char* t) { return v[t][i]; };
    EXPECT_NEAR(at("TOT") - at("NEU"), at("DEF"), tol) << i;
    EXPECT_NEAR(at("TOT"), at("COR") + at("VAL"), tol) << i;
    EXPECT_NEAR(at("DEF"), at("DFV") + at("P00") + at("MUL"), tol) << i;
    EXPECT_NEAR(at("MUL"), at("DIP") + at("QUA") + at("OCT") + at("HEX") + at("32P") + at("64P"), tol) << i;
    EXPECT_NEAR(at("SPH"), at("COR") + at("DFV") + at("NVA") + at("P00"), tol) << i;
    EXPECT_NEAR(at("DFS"), at("DFV") + at("P00"), tol) << i;
    EXPECT_NEAR(at("DPS"), at("DFS") + at("DIP"), tol) << i;
    EXPECT_NEAR(at("NCV"), at("NEU") + at("P00") + at("MUL"), tol) << i;
    EXPECT_EQ(at("C+N"), at("COR")) << i;
  }
  // Every level of C1 is present in the sum.
  for (const char* t : {"P00", "DIP", "QUA", "OCT", "HEX", "32P", "64P"}) {
    double m = 0;
    for (double x : v[t]) m = std::max(m, std::fabs(x));
    EXPECT_GT(m, 1e-3) << t;
  }
  d.setup("UNI");
  EXPECT_EQ(d.rho(pts[0]), 1.0);
  d.setup("NUC");
  EXPECT_EQ(d.rho(pts[0]), 0.0);
  // Beyond 8 A of every atom nothing is left.
  d.setup("TOT");
  const Vec3 c = d.nucleus(1);
  EXPECT_EQ(d.rho({c[0] + 9.0, c[1] + 6.0, c[2]}), 0.0);
}

// The crystal's density is periodic and holds every copy within reach;
// without its reference molecule (XTAL) it is the crystal's less that
// molecule's.
TEST(DensityTypes, CrystalAndCrystalWithoutItsMolecule) {
  DensitySession d(slurp(source_file("examples/first-run/true.par")), "55501 45501 55502 55503 55504");
  VZernaState& st = d.st();
  st.calcul_option.denstype = "TOT ";
  const Molecule& m = st.params.dens_molecul;
  const CalcFrame frame = cartesian_frame(m);
  auto list_of = [&](const std::string& kw) {
    ContribList l;
    int n = 0;
    symopatome2(st, st.symmmodule.keep, m, l, n, "CONTRIB", kw, m.natm * st.symmmodule.keep.nsym, m.maskatom, frame);
    return l;
  };
  d.setup("TOT");  // frames and multipole tables of the model
  DensityModel crystal, less, molecule;
  build_density_model(st, list_of("SELE"), frame.P, crystal, CopyScope::crystal);
  build_density_model(st, list_of("XTAL"), frame.P, less, CopyScope::crystal_less_reference);
  ContribList one;
  for (const AtomContrib& e : list_of("SELE"))
    if (vt::trim(e.id_ortep) == "55501") one.push_back(e);
  build_density_model(st, one, frame.P, molecule);
  std::mt19937 g(3);
  std::uniform_real_distribution<double> u(-0.5, 1.5);
  double worst_less = 0.0, worst_shift = 0.0;
  for (int k = 0; k < 200; ++k) {
    const Vec3 f{u(g), u(g), u(g)};
    const Vec3 p = mat_vec(m.fract2orth, f), q = mat_vec(m.fract2orth, {f[0] + 1.0, f[1] - 2.0, f[2] + 1.0});
    const double c = eval_density_value(crystal, p);
    worst_less = std::max(worst_less, std::fabs(c - eval_density_value(less, p) - eval_density_value(molecule, p)) / c);
    worst_shift = std::max(worst_shift, std::fabs(c - eval_density_value(crystal, q)) / c);
  }
  EXPECT_LT(worst_less, 1e-12);
  EXPECT_LT(worst_shift, 1e-12);
  // Far from the molecule the crystal's density is as large as near it.
  EXPECT_GT(eval_density_value(crystal, mat_vec(m.fract2orth, {7.31, -4.12, 3.77})), 1e-3);
}

// The copies a point sums come from the cell list of its bin: every copy
// within its atom's reach counts, once, whatever bin the point falls in.
// The truth is the sum over all copies, one at a time, of those within
// reach, for the crystal (copies of the cell) and for a list of every
// operator and the neighbouring cells (1404 copies), with gradient paths
// of points along each axis crossing many bin faces.
TEST(DensityCells, EveryCopyWithinReachCountsOnce) {
  std::string codes;
  for (int op = 1; op <= 4; ++op)
    for (const char* t : {"444", "445", "446", "454", "455", "456", "464", "465", "466", "544", "545", "546", "554",
                          "555", "556", "564", "565", "566", "644", "645", "646", "654", "655", "656", "664", "665", "666"})
      codes += std::string(t) + "0" + std::to_string(op) + " ";
  DensitySession d(slurp(source_file("examples/first-run/true.par")), codes);
  VZernaState& st = d.st();
  d.setup("TOT");
  const Molecule& m = st.params.dens_molecul;
  const CalcFrame frame = cartesian_frame(m);
  ContribList list;
  int n = 0;
  symopatome2(st, st.symmmodule.keep, m, list, n, "CONTRIB", "SELE", m.natm * st.symmmodule.keep.nsym, m.maskatom, frame);
  ASSERT_EQ(list.size(), 1404u);
  DensityModel crystal;
  build_density_model(st, list, frame.P, crystal, CopyScope::crystal);
  const DensityModel& copies = st.densitymodule.model;
  ASSERT_TRUE(copies.binned && crystal.binned);
  auto truth = [](const DensityModel& dm, const Vec3& p) {
    double s = 0.0;
    for (size_t k = 0; k < dm.copies.size(); ++k) {
      const Vec3& c = dm.copies[k].pos;
      const double d2 = (p[0] - c[0]) * (p[0] - c[0]) + (p[1] - c[1]) * (p[1] - c[1]) + (p[2] - c[2]) * (p[2] - c[2]);
      if (d2 < dm.atoms[static_cast<size_t>(dm.copies[k].atom)].cut2) s += eval_copy_density(dm, k, p);
    }
    return s;
  };
  std::mt19937 g(5);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<Vec3> pts;
  for (int k = 0; k < 60; ++k) pts.push_back(mat_vec(m.fract2orth, {u(g), u(g), u(g)}));
  // Lines along the axes, 0.05 A apart.
  for (int ax = 0; ax < 3; ++ax)
    for (int k = 0; k < 40; ++k) {
      Vec3 p = mat_vec(m.fract2orth, {0.31, 0.47, 0.62});
      p[static_cast<size_t>(ax)] += 0.05 * k;
      pts.push_back(p);
    }
  double worst = 0.0;
  for (const Vec3& p : pts)
    for (const DensityModel* dm : std::vector<const DensityModel*>{&copies, &crystal}) {
      const double t = truth(*dm, p);
      worst = std::max(worst, std::fabs(eval_density_value(*dm, p) - t) / t);
    }
  // Spherical tables against the terms, sums in another order.
  EXPECT_LT(worst, 1e-10);
}

// The cubic perovskite under the 24 operators of its point group: the
// copies that a site's stabiliser puts on one another are summed once with
// their weight (Sr once, O at its 12 places; Ti's hexadecapoles, rounded
// off the cubic ratio, keep its 24 copies apart), the list unchanged and
// the density still the sum of every entry's own; a dipole on Sr, which
// its site forbids, keeps apart the copies that turn it.
TEST(DensityCells, CoincidentCopiesOfOneDensityCountOnce) {
  std::string codes;
  for (int op = 1; op <= 24; ++op) codes += "555" + std::string(op < 10 ? "0" : "") + std::to_string(op) + " ";
  const std::string cubic = slurp(source_file("tests/data/perovskite/srtio3_true.par"));
  std::string broken = cubic;
  const std::string sr = "0.50000 0.00000 0.00000";
  ASSERT_NE(broken.find(sr), std::string::npos);
  broken.replace(broken.find(sr), sr.size(), "0.50000 0.00000 0.10000");
  struct Case {
    const std::string* model;
    size_t places;  // copies left to evaluate
  };
  for (const Case& c : {Case{&cubic, 37}, Case{&broken, 0}}) {
    DensitySession d(*c.model, codes);
    d.setup("TOT");
    const DensityModel& dm = d.st().densitymodule.model;
    ASSERT_EQ(d.st().atom_contrib.contrib_dens.size(), 72u);
    ASSERT_EQ(dm.copies.size(), 72u);
    double total = 0.0;
    size_t kept = 0, sr_kept = 0;
    for (const CopyDensity& q : dm.copies) {
      total += q.weight;
      kept += q.weight > 0.0;
      sr_kept += q.weight > 0.0 && q.atom == 0;
    }
    EXPECT_EQ(total, 72.0);
    if (c.places > 0) {
      EXPECT_EQ(kept, c.places);
    } else {
      // The dipole along the local axis is kept by the 8 operators that fix
      // its direction: 3 directions, each either way.
      EXPECT_EQ(sr_kept, 6u);
    }
    std::mt19937 g(3);
    std::uniform_real_distribution<double> u(-0.7, 0.7);
    double worst = 0.0;
    std::vector<Vec3> pts;
    while (pts.size() < 40) {
      const Vec3 p = mat_vec(d.st().params.dens_molecul.fract2orth, {u(g), u(g), u(g)});
      bool far = true;
      for (const CopyDensity& q : dm.copies) far = far && std::hypot(p[0] - q.pos[0], p[1] - q.pos[1], p[2] - q.pos[2]) > 0.3;
      if (far) pts.push_back(p);
    }
    for (const Vec3& p : pts) {
      double t = 0.0;
      for (size_t k = 0; k < dm.copies.size(); ++k) t += eval_copy_density(dm, k, p);
      worst = std::max(worst, std::fabs(d.rho(p) - t) / t);
    }
    // The kernel's spherical tables against each entry's own terms (Sr's
    // inner shells): the same for merged and for separate copies.
    EXPECT_LT(worst, 1e-6);
    const DerivErrors e = derivative_errors(d, std::vector<Vec3>(pts.begin(), pts.begin() + 10), 1e-3, "perovskite");
    EXPECT_LT(e.gerr, 1e-6 * e.gscale);
    EXPECT_LT(e.herr, 1e-5 * e.hscale);
  }
}

TEST(DensityTypes, OccupancyAndSiteMultiplicityScaleTheAtom) {
  auto model = [](const std::string& occ_mul) {
    // Two dummies give the lone atom a frame.
    return "CELL 9 9 9 90 90 90 0.7\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n 1.01 0.95\nDUMMY 2\nDUMY 0.5 0.5 0.62 DZ1\n"
           "DUMY 0.62 0.5 0.5 DX1\nATOMS 1\nATOM 1 N1 RES 1 0.5 0.5 0.5 " + occ_mul +
           " N\nZX DZ1 DX1 QUA K1\nUISO 0.02\n5.1 0.1 0.1 -0.05 0.2 0.1 0.0 -0.1 0.05 0.02\n";
  };
  DensitySession full(model("1.0 1"), "55501"), part(model("0.5 2"), "55501");
  full.setup("TOT");
  part.setup("TOT");
  const Vec3 c = full.nucleus(1);
  for (double r : {0.2, 0.7, 1.5, 3.0}) {
    const Vec3 p{c[0] + r * 0.48, c[1] - r * 0.6, c[2] + r * 0.64};
    EXPECT_NEAR(part.rho(p), 0.25 * full.rho(p), 1e-14 * full.rho(p)) << r;
  }
}

TEST(DensityDerivatives, AnalyticEqualsFiniteDifferencesForEveryType) {
  DensitySession d(sixty_four_pole_model(), "55501 55502");
  const auto pts = sample_points(d, 25);
  const double h = 4e-4;
  for (const std::string& t : kTypes) {
    d.setup(t);
    const auto [gscale, hscale, gerr, herr] = derivative_errors(d, pts, h, t);
    EXPECT_GT(gscale, t == "COR" || t == "C+N" ? 1e-5 : 1e-3) << t;
    EXPECT_LT(gerr, 1e-8 * gscale) << t;
    EXPECT_LT(herr, 1e-8 * hscale) << t;
  }
}

TEST(DensityChecks, NegativeTotalDensityIsReportedNinetyNineTimes) {
  // A hydrogen of 0.1 valence electron and a large dipole: the total
  // density is negative behind it.
  const std::string model =
      "CELL 9 9 9 90 90 90 0.7\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n 1.0 1.0\nATOMS 3\n"
      "ATOM 1 H1 RES 1 0.5 0.5 0.5 1.0 1 H\nZX C1 C2 DIP K1\nUISO 0.02\n0.1 0.0 0.0 0.0 0.8\n"
      "ATOM 2 C1 RES 1 0.5 0.5 0.62 1.0 1 C\nZX H1 C2 MON K1\nUISO 0.02\n4.0 0.0\n"
      "ATOM 3 C2 RES 1 0.62 0.5 0.62 1.0 1 C\nZX C1 H1 MON K1\nUISO 0.02\n4.0 0.0\n";
  DensitySession d(model, "55501");
  d.setup("TOT");
  const Vec3 c = d.nucleus(1);
  int negative = 0;
  for (int k = 0; k < 150; ++k) {
    const Vec3 p{c[0] + 0.01 * (k % 5), c[1], c[2] - 0.5 - 0.005 * k};
    if (density(d.st(), p) < 0) ++negative;
  }
  ASSERT_GT(negative, 100);
  const std::string check = d.s.check();
  EXPECT_EQ(count_of(check, " total electron density is negative!"), 99);
  EXPECT_EQ(count_of(check, " etc... + more negative points ..."), 1);
  EXPECT_EQ(d.st().calcul_option.neg_dens, negative);
  EXPECT_NE(check.find("At point r="), std::string::npos);
}

TEST(DeformationFunctions, SixtyFourPolesAreDensityNormalisedAndDistinct) {
  // Midpoint product rule on the sphere, fine enough for |d| (5e-4).
  const int nt = 300, np = 600;
  std::array<HomPoly, 13> f;
  for (int r = 0; r < 13; ++r) f[static_cast<size_t>(r)] = deformation_function(6, r + 1);
  std::array<double, 13> absint{};
  double off = 0;
  std::array<std::array<double, 13>, 13> gram{};
  for (int i = 0; i < nt; ++i) {
    const double t = M_PI * (i + 0.5) / nt;
    for (int j = 0; j < np; ++j) {
      const double p = 2 * M_PI * (j + 0.5) / np, wt = std::sin(t) * (M_PI / nt) * (2 * M_PI / np);
      const Vec3 u{std::sin(t) * std::cos(p), std::sin(t) * std::sin(p), std::cos(t)};
      std::array<double, 13> y{};
      for (size_t r = 0; r < 13; ++r) {
        y[r] = f[r].eval(u);
        absint[r] += wt * std::fabs(y[r]);
      }
      for (size_t a = 0; a < 13; ++a)
        for (size_t b = 0; b < a; ++b) gram[a][b] += wt * y[a] * y[b];
    }
  }
  for (size_t a = 0; a < 13; ++a) {
    EXPECT_NEAR(absint[a], 2.0, 5e-4) << a;
    for (size_t b = 0; b < a; ++b) off = std::max(off, std::fabs(gram[a][b]));
  }
  EXPECT_LT(off, 1e-8);
}

}  // namespace
}  // namespace vzerna::vztest
