// Atoms of elliptical kappa sets in the density evaluator: a tensor kappa
// times the identity is the spherical set kappa; an anisotropic tensor K
// gives the spherical valence density at K x (x the fractional offset from
// the atom, turned back by the copy's operator) times |det K|, which holds
// Pval electrons; the analytic gradient and Hessian equal finite
// differences; the fast density of basin tracing follows the model.
#include <cmath>

#include "density_fixture.h"
#include "lebedev_grid.h"
#include "properties/core/angles.h"
#include "properties/integration/basins.h"

namespace vzerna::vztest {
namespace {

// P 1 21 1 (beta = 100): C1 up to the hexadecapoles of kappa set 1 (the
// line `set1`), O1 of set 2, H1 of set 1.
std::string model(const std::string& set1, const std::string& c1_level = "HEX",
                  const std::string& c1_pops = random_pops(5, 4.05, 0.12, 7)) {
  return "CELL 7.1 8.3 9.2 90.0 100.0 90.0 0.71073\nSYMM 2 P\n X,Y,Z\n -X,Y+1/2,-Z\nKAPPA 2\n" + set1 +
         "\n 1.02 0.96\nATOMS 3\n"
         "ATOM 1 C1 RES 1 0.300 0.400 0.200 1.0 1 C\nZX O1 H1 " + c1_level + " K1\nUISO 0.02\n" + c1_pops +
         "\nATOM 2 O1 RES 1 0.450 0.420 0.250 1.0 1 O\nZX C1 H1 QUA K2\nUISO 0.02\n" + random_pops(3, 6.1, 0.1, 2) +
         "\nATOM 3 H1 RES 1 0.280 0.550 0.220 1.0 1 H\nZX C1 O1 MON K1\nUISO 0.03\n0.95 0.0\n";
}

const char* kTensor = "E 1.08 0.93 1.01 0.05 -0.04 0.06 1.05";

// Points around C1 and its copy by the 21 axis, away from the nuclei.
std::vector<Vec3> points(DensitySession& d, int n) {
  std::mt19937 g(5);
  std::uniform_real_distribution<double> u(-2.2, 2.2);
  const Molecule& m = d.st().params.dens_molecul;
  const Vec3 x = m.atom[0].xyz;
  const Vec3 centres[2] = {d.nucleus(1), mat_vec(m.fract2orth, Vec3{-x[0], x[1] + 0.5, -x[2]})};
  std::vector<Vec3> pts;
  while (static_cast<int>(pts.size()) < n) {
    const Vec3& c = centres[pts.size() % 2];
    const Vec3 p{c[0] + u(g), c[1] + u(g), c[2] + u(g)};
    if (std::hypot(p[0] - c[0], p[1] - c[1], p[2] - c[2]) > 0.25) pts.push_back(p);
  }
  return pts;
}

TEST(DensityElliptical, IsotropicTensorIsTheSphericalSet) {
  DensitySession ds(model(" 0.97 1.05"), "55501 55502");
  DensitySession de(model("E 0.97 0.97 0.97 0.0 0.0 0.0 1.05"), "55501 55502");
  ASSERT_TRUE(de.st().params.dens_molecul.kappa[0].ell);
  const auto pts = points(ds, 30);
  for (const char* t : {"TOT", "VAL", "DEF", "SPH", "NVA", "MUL"}) {
    ds.setup(t);
    de.setup(t);
    double scale = 0.0;
    for (const Vec3& p : pts) scale = std::max(scale, std::fabs(ds.rho(p)));
    ASSERT_GT(scale, 1e-3) << t;
    for (const Vec3& p : pts) {
      const DensityDerivs a = ds.derivs(p), b = de.derivs(p);
      // The spherical valence comes from a table of quintic pieces there,
      // from its terms here.
      EXPECT_NEAR(a.rho, b.rho, 1e-8 * scale) << t;
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(a.grad[k], b.grad[k], 1e-7 * scale) << t;
      for (int k = 0; k < 6; ++k) EXPECT_NEAR(a.hess[static_cast<size_t>(k)], b.hess[static_cast<size_t>(k)], 1e-6 * scale) << t;
    }
  }
}

// The valence shell of C1 (a monopole atom here, P00 0) and of its copy:
// |det K| times the valence of the spherical set kappa 1 at the point
// A K R^-1 (x - x_copy) from C1.
TEST(DensityElliptical, ValenceIsTheSphericalShellAtTheTurnedPoint) {
  DensitySession de(model(kTensor, "MON", "4.05 0.0"), "55501 55502");
  DensitySession ds(model(" 1.0 1.05", "MON", "4.05 0.0"), "55501");
  de.setup("VAL");
  ds.setup("VAL");
  const Molecule& m = de.st().params.dens_molecul;
  const Mat3 K = kappa_tensor(m.kappa[0]);
  const double det = det3(K);
  const Vec3 x0 = m.atom[0].xyz;
  std::mt19937 g(3);
  std::uniform_real_distribution<double> u(-1.8, 1.8);
  double worst = 0.0, scale = 0.0;
  // C1's copies alone, each against the one copy of the spherical model.
  ContribList one;
  {
    VZernaState& st = de.st();
    ContribList list;
    int nl = 0;
    symopatome2(st, st.symmmodule.keep, m, list, nl, "CONTRIB", "SELE", m.natm * st.symmmodule.keep.nsym, m.maskatom,
                cartesian_frame(m));
    for (const AtomContrib& a : list)
      if (a.id_nato == 1) one.push_back(a);
  }
  ASSERT_EQ(one.size(), 2u);
  const DensityModel& dme = de.st().densitymodule.model;
  const DensityModel& dms = ds.st().densitymodule.model;
  size_t ks = 0;
  for (size_t k = 0; k < dms.copies.size(); ++k)
    if (dms.copies[k].atom == 0) ks = k;
  for (const AtomContrib& a : one) {
    size_t ke = dme.copies.size();
    for (size_t k = 0; k < dme.copies.size(); ++k)
      if (dme.copies[k].atom == 0 && std::hypot(dme.copies[k].pos[0] - a.atomuv[0], dme.copies[k].pos[1] - a.atomuv[1],
                                                dme.copies[k].pos[2] - a.atomuv[2]) < 1e-9)
        ke = k;
    ASSERT_LT(ke, dme.copies.size());
    for (int n = 0; n < 30; ++n) {
      const Vec3 r{a.atomuv[0] + u(g), a.atomuv[1] + u(g), a.atomuv[2] + u(g)};
      const Vec3 dx = mat_vec(m.orth2fract, Vec3{r[0] - a.atomuv[0], r[1] - a.atomuv[1], r[2] - a.atomuv[2]});
      Mat3 Rinv{};
      inverse_matrice3_3(de.st(), a.id_rot, Rinv);
      const Vec3 y = mat_vec(K, mat_vec(Rinv, dx));
      const Vec3 p = mat_vec(m.fract2orth, Vec3{x0[0] + y[0], x0[1] + y[1], x0[2] + y[2]});
      const double want = std::fabs(det) * eval_copy_density(dms, ks, p);
      const double got = eval_copy_density(dme, ke, r);
      scale = std::max(scale, want);
      worst = std::max(worst, std::fabs(got - want));
    }
  }
  EXPECT_GT(scale, 0.05);
  EXPECT_LT(worst, 1e-8 * scale);
}

// Pval electrons in the shell of either copy (Gauss-Legendre in the
// radius, a Lebedev grid of 1730 points on each sphere).
TEST(DensityElliptical, ValenceShellHoldsPval) {
  DensitySession d(model(kTensor, "MON", "4.05 0.0"), "55501 55502");
  d.setup("VAL");
  const DensityModel& dm = d.st().densitymodule.model;
  const auto leb = lebedev(1730);
  ASSERT_EQ(leb.size(), 1730u);
  std::vector<double> gx, gw;
  gauss_legendre(24, gx, gw);
  int done = 0;
  for (size_t k = 0; k < dm.copies.size(); ++k) {
    if (dm.copies[k].atom != 0) continue;
    const Vec3 c = dm.copies[k].pos;
    double sum = 0.0;
    const double edges[] = {0, 0.1, 0.3, 0.6, 1.0, 1.6, 2.5, 3.6, 5.0, 8.0};
    for (size_t s = 0; s + 1 < std::size(edges); ++s)
      for (size_t i = 0; i < gx.size(); ++i) {
        const double r = 0.5 * (edges[s + 1] - edges[s]) * gx[i] + 0.5 * (edges[s + 1] + edges[s]);
        const double wr = 0.5 * (edges[s + 1] - edges[s]) * gw[i] * r * r * 4.0 * M_PI;
        for (const auto& [u, wu] : leb)
          sum += wr * wu * eval_copy_density(dm, k, Vec3{c[0] + r * u[0], c[1] + r * u[1], c[2] + r * u[2]});
      }
    EXPECT_NEAR(sum, 4.05, 2e-4) << "copy " << k;
    ++done;
  }
  EXPECT_EQ(done, 2);
}

TEST(DensityElliptical, AnalyticDerivativesEqualFiniteDifferences) {
  DensitySession d(model(kTensor), "55501 55502");
  const auto pts = points(d, 24);
  const double h = 4e-4;
  for (const char* t : {"TOT", "VAL", "NVA"}) {
    d.setup(t);
    const auto [gscale, hscale, gerr, herr] = derivative_errors(d, pts, h, t);
    EXPECT_GT(gscale, 1e-2) << t;
    EXPECT_LT(gerr, 1e-8 * gscale) << t;
    EXPECT_LT(herr, 1e-8 * hscale) << t;
  }
}

// The fast density of basin tracing: with an elliptical set it follows the
// model (its table, read along one direction, cannot hold the shell).
TEST(DensityElliptical, FastDensityFollowsTheModel) {
  for (const char* set1 : {" 0.97 1.05", kTensor}) {
    DensitySession d(model(set1), "55501 55502");
    VZernaState& st = d.st();
    st.calcul_option.denstype = "TOT ";
    const Molecule& m = st.params.dens_molecul;
    ContribList list;
    int n = 0;
    symopatome2(st, st.symmmodule.keep, m, list, n, "CONTRIB", "SELE", m.natm * st.symmmodule.keep.nsym, m.maskatom,
                cartesian_frame(m));
    density_interp_setup(st, list, n);
    fast_density_setup(st);
    ASSERT_TRUE(st.integration.fast.ready);
    EXPECT_EQ(st.integration.fast.exact, set1 == kTensor);
    const DensityModel& dm = st.densitymodule.model;
    for (const Vec3& p : points(d, 20)) {
      const double want = eval_density_value(dm, p);
      // The table's cubic pieces cost some 1e-5 of the value.
      EXPECT_NEAR(topo_fastrho(st, p), want, (set1 == kTensor ? 1e-10 : 2e-4) * std::max(want, 1.0)) << set1;
    }
  }
}

}  // namespace
}  // namespace vzerna::vztest
