// Angular and radial rules of the atom-centred integration: the 32
// Lebedev-Laikov grids against the harmonic exactness that defines them,
// the radial rule against a closed-form Gaussian, the committed table
// against its generating script, and the pair quadrature against
// closed-form two-centre integrals and conserved populations.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "density_fixture.h"
#include "properties/integration/lebedev.h"
#include "properties/integration/pair_integration.h"
#include "properties/integration/quadrature.h"
#include "vz_test_support.h"

namespace vzerna::vztest {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Grid {
  std::vector<double> x, y, z, w;
  int n = 0;
};
Grid grid(int npoints) {
  Grid g;
  g.x.resize(static_cast<size_t>(npoints));
  g.y = g.z = g.w = g.x;
  g.n = lebedev_laikov(npoints, g.x.data(), g.y.data(), g.z.data(), g.w.data());
  return g;
}

// Mean over the grid of the Legendre polynomials P_0 .. P_dmax of e . p
// (the zonal harmonics about e, up to their constant factor).
std::vector<double> zonal_means(const Grid& g, const double e[3], int dmax) {
  std::vector<double> m(static_cast<size_t>(dmax + 1), 0.0);
  for (int i = 0; i < g.n; ++i) {
    const size_t I = static_cast<size_t>(i);
    const double t = e[0] * g.x[I] + e[1] * g.y[I] + e[2] * g.z[I];
    double p0 = 1.0, p1 = t;
    m[0] += g.w[I];
    m[1] += g.w[I] * p1;
    for (int d = 2; d <= dmax; ++d) {
      const double p2 = ((2 * d - 1) * t * p1 - (d - 1) * p0) / d;
      m[static_cast<size_t>(d)] += g.w[I] * p2;
      p0 = p1;
      p1 = p2;
    }
  }
  return m;
}

TEST(LebedevGrids, EveryGridHasItsPointsWeightsAndExactness) {
  double e[3] = {0.3, -0.52, 0.8};
  const double ne = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
  for (double& c : e) c /= ne;
  for (int g = 0; g < kLebedevGrids; ++g) {
    const int np = kLebedevPoints[g], L = kLebedevOrder[g];
    SCOPED_TRACE(np);
    const Grid G = grid(np);
    ASSERT_EQ(G.n, np);
    bool negative = false;
    long double wsum = 0.0L;  // wide, so that the sum shows the data, not its own rounding
    for (int i = 0; i < np; ++i) {
      const size_t I = static_cast<size_t>(i);
      wsum += G.w[I];
      EXPECT_NEAR(G.x[I] * G.x[I] + G.y[I] * G.y[I] + G.z[I] * G.z[I], 1.0, 4e-16);
      negative = negative || G.w[I] < 0.0;
    }
    EXPECT_EQ(negative, np == 74 || np == 230 || np == 266);
    const std::vector<double> m = zonal_means(G, e, L + 1);
    EXPECT_NEAR(static_cast<double>(wsum), 1.0, 1e-15);
    for (int d = 1; d <= L; ++d) EXPECT_LT(std::fabs(m[static_cast<size_t>(d)]), 1e-12) << "degree " << d;
    // The (2d+1)-normalised zonal harmonic of degree L+1 is clearly missed.
    EXPECT_GT(std::fabs(m[static_cast<size_t>(L + 1)]) * std::sqrt(2.0 * L + 3.0), 1e-4);
  }
}

TEST(LebedevGrids, ClassesComeInThePublishedOrderWithTheirSigns) {
  const Grid six = grid(6);
  const double px[6] = {1, -1, 0, 0, 0, 0}, py[6] = {0, 0, 1, -1, 0, 0}, pz[6] = {0, 0, 0, 0, 1, -1};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(six.x[i], px[i]);
    EXPECT_EQ(six.y[i], py[i]);
    EXPECT_EQ(six.z[i], pz[i]);
    EXPECT_DOUBLE_EQ(six.w[i], 1.0 / 6.0);
  }
  // ld0014: the cube corners follow the six axis points, x's sign fastest.
  const Grid f = grid(14);
  const double a = 0.5773502691896257;
  for (size_t k = 0; k < 8; ++k) {
    EXPECT_EQ(f.x[6 + k], (k & 1) ? -a : a);
    EXPECT_EQ(f.y[6 + k], (k & 2) ? -a : a);
    EXPECT_EQ(f.z[6 + k], (k & 4) ? -a : a);
  }
  // Negative weights where they are published: ld0074's corners, ld0230's
  // axes, ld0266's axes and edge centres.
  const Grid g74 = grid(74), g230 = grid(230), g266 = grid(266);
  EXPECT_LT(g74.w[6 + 12], 0.0);
  EXPECT_GT(g74.w[6 + 12 - 1], 0.0);
  EXPECT_LT(g230.w[0], 0.0);
  EXPECT_LT(g266.w[0], 0.0);
  EXPECT_LT(g266.w[6], 0.0);
  EXPECT_EQ(grid(7).n, 0);
}

TEST(LebedevGrids, CommittedTableIsTheScriptsOutput) {
  TempDir d;
  const std::string out = d.file("t.cpp");
  const std::string cmd = std::string(ZERNA_PYTHON) + " " + source_file("scripts/make_lebedev_table.py") + " " +
                          std::string(ZERNA_SOURCE_DATA) + "/lebedev/lebedev-laikov.txt " + out;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(slurp(out), slurp(source_file("properties/integration/lebedev_table.cpp")));
}

TEST(RadialRule, ScaleFactorsAndPointsOfTheMapping) {
  struct Case {
    const char* t;
    float xi;
  };
  const Case cases[] = {{"H", 0.8f}, {"C   ", 1.1f}, {"O", 0.9f}, {"Fe", 1.2f}, {"Li", 1.8f}, {"K", 1.5f},
                        {"S", 1.0f}, {"C1", 1.0f},   {"O-", 1.0f}, {"Xe", 1.0f}, {"h", 1.0f}};
  for (const Case& c : cases) EXPECT_EQ(radial_scale_factor(c.t), static_cast<double>(c.xi)) << c.t;
  EXPECT_EQ(radial_scale_factor("Fe"), 1.2000000476837158);

  std::array<double, kRadialPoints> r{}, W{}, rc{}, Wc{};
  radial_weighting_scheme("S", r, W);
  EXPECT_NEAR(r[0], 9.634, 5e-4);
  EXPECT_NEAR(r[1], 8.027, 5e-4);
  EXPECT_NEAR(r[49], 0.5462, 5e-5);
  EXPECT_NEAR(r[98], 1.740e-5, 5e-9);
  EXPECT_NEAR(r[99], 1.893e-6, 5e-10);
  double s = 0.0;
  for (size_t i = 0; i < r.size(); ++i) s += W[i] * std::exp(-2.0 * r[i] * r[i]);
  EXPECT_NEAR(4.0 * kPi * s, 1.9687012432153024, 2e-15);
  // Carbon's radii are those of the unit factor times 1.1 (single precision).
  radial_weighting_scheme("C", rc, Wc);
  for (size_t i = 0; i < r.size(); ++i) EXPECT_NEAR(rc[i], r[i] * 1.100000023841858, 1e-13 * r[i] + 1e-300);
}

TEST(RadialRule, AngularGridIsTheThousandTwoHundredTwoPointGrid) {
  AngularGrid g;
  spherical_weighting_scheme(g);
  ASSERT_EQ(g.u.size(), 1202u);
  const Grid G = grid(1202);
  long double s = 0.0L;
  for (size_t k = 0; k < 1202; ++k) {
    EXPECT_EQ(g.u[k][0], G.x[k]);
    EXPECT_EQ(g.u[k][2], G.z[k]);
    s += g.w[k];
  }
  EXPECT_NEAR(static_cast<double>(s), 1.0, 1e-15);
}

// Two-centre integrals with closed forms, on the quadrature of one centre.
TEST(PairQuadrature, GaussianAndSlaterProductsMatchTheirClosedForms) {
  Session s;
  const Vec3 A{0.1, -0.2, 0.3};
  for (double R : {0.0, 0.7, 1.5, 3.0}) {
    SCOPED_TRACE(R);
    const Vec3 B{A[0] + R * 0.6, A[1], A[2] + R * 0.8};
    auto d2 = [](const Vec3& p, const Vec3& c) {
      return (p[0] - c[0]) * (p[0] - c[0]) + (p[1] - c[1]) * (p[1] - c[1]) + (p[2] - c[2]) * (p[2] - c[2]);
    };
    // Gaussians of exponents a and b (1/A^2).
    const double a = 1.3, b = 0.7;
    const double gg = atom_centred_integral(s.st(), "C", A, [&](const Vec3& p) {
      return std::exp(-a * d2(p, A) - b * d2(p, B));
    });
    EXPECT_NEAR(gg, std::pow(kPi / (a + b), 1.5) * std::exp(-a * b / (a + b) * R * R), 1e-9);
    // Two unnormalised 1s Slater functions of exponent 2 (1/A): pi/8
    // exp(-2R) (1 + 2R + (2R)^2/3).
    const double ss = atom_centred_integral(s.st(), "O", A, [&](const Vec3& p) {
      return std::exp(-2.0 * std::sqrt(d2(p, A)) - 2.0 * std::sqrt(d2(p, B)));
    });
    const double x = 2.0 * R;
    EXPECT_NEAR(ss, kPi / 8.0 * std::exp(-x) * (1.0 + x + x * x / 3.0), 2e-5 * kPi / 8.0);
  }
}

// One atom's density integrated over space gives its population; its
// nucleus enters only with the keywords that carry nuclei.
TEST(PairQuadrature, OneAtomDensityIntegratesToItsPopulation) {
  DensitySession ds(sixty_four_pole_model(), "55501");
  VZernaState& st = ds.st();
  ds.setup("TOT");
  const AtomContribModule& ac = st.atom_contrib;
  ASSERT_EQ(ac.natdens, 3);
  const PairPotential one = [](const Vec3&, int, const std::string&) { return 1.0; };
  const Molecule& m = st.params.dens_molecul;
  for (int ia = 1; ia <= 3; ++ia) {
    SCOPED_TRACE(ia);
    const AtomType& at = m.atom[static_cast<size_t>(ac.contrib_dens[static_cast<size_t>(ia - 1)].id_nato - 1)];
    const double Z = at.chemat.rfind("O", 0) == 0 ? 8.0 : 6.0;
    // Neutral free atom: Z electrons against Z protons.
    EXPECT_NEAR(integra_atompairwise_spheric(st, ia, 1, "NEU", "UNI", one), 0.0, 2e-6);
    // Kappa-scaled valence and monopole: Pval + P00 electrons, no nucleus.
    // The multipoles' share (below) is the model's: its frame-turned
    // quadrupoles keep a trace of a few 1e-6 e.
    EXPECT_NEAR(integra_atompairwise_spheric(st, ia, 1, "VAL", "UNI", one), -(at.pa[0] + at.pa[1]), 1e-5);
    // Multipoles above the monopole carry no charge.
    EXPECT_NEAR(integra_atompairwise_spheric(st, ia, 1, "MUL", "UNI", one), 0.0, 1e-5);
    EXPECT_NEAR(integra_atompairwise_spheric(st, ia, 1, "OCT", "UNI", one), 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(integra_atompairwise_spheric(st, ia, 1, "NUC", "UNI", one), Z);
  }
  // The shell theorem: a spherical atom far from a point charge's probe
  // looks like its charge at its nucleus. Potential of a unit charge at B.
  const Vec3 c = ac.contrib_dens[0].atomuv;
  const Vec3 B{c[0] + 6.0, c[1], c[2]};
  const PairPotential coulomb = [&](const Vec3& p, int, const std::string&) {
    return 1.0 / std::sqrt((p[0] - B[0]) * (p[0] - B[0]) + (p[1] - B[1]) * (p[1] - B[1]) + (p[2] - B[2]) * (p[2] - B[2]));
  };
  const double e = integra_atompairwise_spheric(st, 1, 1, "COR", "UNI", coulomb);
  EXPECT_NEAR(e, -2.0 / 6.0, 1e-5);  // carbon's two core electrons
}

}  // namespace
}  // namespace vzerna::vztest
