// The potential of the model against independent truths: the closed forms
// of the radial integrals; for every single-level type, one atom at a
// time, the potential equals the radial Poisson integral of the density
// that VZerna itself evaluates along the same direction (so frames,
// normalisations and kappa scalings of both agree); the nuclear and point-
// charge sums by hand; the window and its taper; a nucleus on the point.
#include <cmath>

#include "density_fixture.h"
#include "properties/potential/potential.h"

namespace vzerna::vztest {
namespace {

TEST(PotentialRadial, ClosedFormsOfTheIncompleteIntegrals) {
  EXPECT_DOUBLE_EQ(en(0, 3.0), 1.0);
  EXPECT_DOUBLE_EQ(en(2, 1.0), 2.5);
  for (int m : {0, 2, 5, 9})
    for (double r : {0.05, 0.4, 1.3, 3.0, 7.5}) {
      const double zeta = 3.1;
      double whole = 1.0 / zeta;
      for (int b = 1; b <= m; ++b) whole = b * whole / zeta;
      EXPECT_NEAR(rexp(0, m, zeta, r) + rexp(1, m, zeta, r), whole, 1e-12 * whole) << m << " " << r;
      // Against a plain Simpson sum of the inner integral.
      const int n = 4000;
      double s = 0.0;
      for (int k = 0; k <= n; ++k) {
        const double t = r * k / n, f = std::pow(t, m) * std::exp(-zeta * t);
        s += f * (k == 0 || k == n ? 1 : k % 2 ? 4 : 2);
      }
      s *= r / n / 3.0;
      EXPECT_NEAR(rexp(0, m, zeta, r), s, 1e-9 * whole + 1e-12) << m << " " << r;
    }
  EXPECT_EQ(rexp(0, 3, 2.0, 0.0), 0.0);
  // A normalised l = 0 function seen from far away is one electron.
  const int n = 2;
  const double zeta = 4.0, coef = std::pow(zeta, n + 3) / 2.0 / 3.0 / 4.0;
  EXPECT_NEAR(prad(coef, n, zeta, 0, 20.0), -1.0 / 20.0, 1e-12);
  EXPECT_EQ(prad(coef, n, zeta, 0, 0.5e-6), 0.0);
  EXPECT_EQ(prad(coef, n, zeta, 0, 35.1), 0.0);
  EXPECT_NE(prad(coef, n, zeta, 0, 35.0), 0.0);
}

// The L-alanine model of the example with its own tables, one copy per atom.
struct Alanine : DensitySession {
  Alanine() : DensitySession(slurp(source_file("examples/first-run/true.par")), "55501") {}
  ContribList all() {
    VZernaState& s = st();
    const Molecule& m = s.params.dens_molecul;
    ContribList list;
    int n = 0;
    symopatome2(s, s.symmmodule.keep, m, list, n, "CONTRIB", "SELE", m.natm, m.maskatom, cartesian_frame(m));
    return list;
  }
  // Potential of a type from the list.
  void pot_setup(const ContribList& list, const std::string& type) {
    st().calcul_option.pottype = type;
    potentials_setup(st(), list, static_cast<int>(list.size()));
  }
  // -(4 pi/(2l+1)) [r^-(l+1) int_0^r rho(tu) t^(l+2) dt + r^l int_r^inf rho(tu) t^(1-l) dt]
  // of the density of `type` of the copies in `list`, around copy c.
  double poisson(const ContribList& list, const std::string& type, const Vec3& centre, const Vec3& u, double r, int l) {
    st().calcul_option.denstype = vt::pad(type, 4);
    DensityModel dm;
    build_density_model(st(), list, st().params.dens_molecul.fract2orth, dm);
    auto rho = [&](double t) { return eval_density_value(dm, {centre[0] + t * u[0], centre[1] + t * u[1], centre[2] + t * u[2]}); };
    // Simpson sums on a grid fine near the nucleus (t = s^2).
    auto integral = [&](double a, double b, int p) {
      const int n = 6000;
      const double sa = std::sqrt(a), sb = std::sqrt(b), h = (sb - sa) / n;
      double s = 0.0;
      for (int k = 0; k <= n; ++k) {
        const double q = sa + k * h, t = q * q;
        const double f = t > 0.0 ? rho(t) * std::pow(t, p) * 2.0 * q : 0.0;
        s += f * (k == 0 || k == n ? 1 : k % 2 ? 4 : 2);
      }
      return s * h / 3.0;
    };
    const double inner = integral(0.0, r, l + 2) / std::pow(r, l + 1);
    const double outer = std::pow(r, l) * integral(r, 8.0, 1 - l);
    return -4.0 * constantes::pi / (2 * l + 1) * (inner + outer);
  }
};

TEST(PotentialModel, EachLevelIsThePotentialOfTheDensityVZernaEvaluates) {
  Alanine a;
  const ContribList all = a.all();
  const Molecule& m = a.st().params.dens_molecul;
  // (type, level): spherical types use l = 0 with the nucleus added where they have it.
  const std::vector<std::pair<std::string, int>> types = {
      {"COR", 0}, {"NVA", 0}, {"DFV", 0}, {"DFS", 0}, {"P00", 0}, {"DIP", 1}, {"QUA", 2}, {"OCT", 3}, {"HEX", 4}};
  const Vec3 dirs[3] = {{0.48, 0.6, 0.64}, {-0.8, 0.0, 0.6}, {0.0, -0.6, -0.8}};
  int checked = 0;
  for (int atom : {1, 3, 7, 13, 5}) {  // O1, N1, C1, C3, H2
    ContribList one{all[static_cast<size_t>(atom - 1)]};
    const Vec3 c = one[0].atomuv;
    for (const auto& [type, l] : types) {
      a.pot_setup(one, type);
      for (const Vec3& u : dirs)
        for (double r : {1.0, 1.6, 2.5, 4.0}) {
          const Vec3 p{c[0] + r * u[0], c[1] + r * u[1], c[2] + r * u[2]};
          const double v = potentials(a.st(), p);
          const double ref = a.poisson(one, type, c, u, r, l);
          EXPECT_NEAR(v, ref, r >= 2.0 ? 3e-4 : 3e-3) << m.atom[static_cast<size_t>(atom - 1)].atom << " " << type << " r=" << r;
          ++checked;
        }
    }
  }
  EXPECT_GT(checked, 500);
}

TEST(PotentialModel, NucleiAndPointChargesByHand) {
  Alanine a;
  const ContribList all = a.all();
  VZernaState& st = a.st();
  const Molecule& m = st.params.dens_molecul;
  const Vec3 p{1.234, -0.71, 2.05};
  double nuc = 0.0, cou = 0.0;
  for (const AtomContrib& e : all) {
    const AtomType& at = m.atom[static_cast<size_t>(e.id_nato - 1)];
    const double r = std::sqrt(std::pow(p[0] - e.atomuv[0], 2) + std::pow(p[1] - e.atomuv[1], 2) + std::pow(p[2] - e.atomuv[2], 2));
    nuc += get_z_atomic_1(st, at.chemat) / r;
    cou += at.pa[0] / r;
  }
  a.pot_setup(all, "NUC");
  EXPECT_NEAR(potentials(st, p), nuc, 1e-12 * nuc);
  st.calcul_option.pottype = "COU";
  EXPECT_NEAR(potentials(st, p), cou, 1e-12 * std::fabs(cou));
  // Words without a potential of their own are 1 everywhere.
  for (const char* w : {"UNI", "CRY", "XYZ"}) {
    st.calcul_option.pottype = w;
    EXPECT_EQ(potentials(st, p), 1.0) << w;
  }
  // DFV is the spherical valence deformation: DFS without its P00 term.
  st.calcul_option.pottype = "DFS";
  const double dfs = potentials(st, p);
  st.calcul_option.pottype = "P00";
  const double p00 = potentials(st, p);
  st.calcul_option.pottype = "DFV";
  EXPECT_NEAR(potentials(st, p), dfs - p00, 1e-12);
  EXPECT_NE(potentials(st, p), 1.0);
  // TOT is the sum of its parts.
  double parts = 0.0;
  for (const char* w : {"NUC", "COR", "VAL"}) {
    st.calcul_option.pottype = w;
    parts += potentials(st, p);
  }
  st.calcul_option.pottype = "TOT";
  EXPECT_NEAR(potentials(st, p), parts, 1e-10);
}

TEST(PotentialModel, WindowTaperAndANucleusOnThePoint) {
  Alanine a;
  ContribList all = a.all();
  VZernaState& st = a.st();
  ContribList one{all[0]};  // O1, Z = 8
  a.pot_setup(one, "NUC");
  const Vec3 c = one[0].atomuv;
  auto at = [&](double r) { return potentials(st, {c[0] + r, c[1], c[2]}); };
  EXPECT_NEAR(at(2.0), 4.0, 1e-12);
  EXPECT_NEAR(at(34.5), 8.0 / 34.5, 1e-12);
  EXPECT_NEAR(at(34.75), 0.5 * 8.0 / 34.75, 1e-12);
  EXPECT_NEAR(at(35.0), 0.0, 1e-15);
  EXPECT_EQ(at(35.01), 0.0);
  // On a nucleus that copy adds nothing; the others still do.
  a.pot_setup(all, "TOT");
  const double on = potentials(st, c);
  EXPECT_TRUE(std::isfinite(on));
  ContribList rest(all.begin() + 1, all.end());
  a.pot_setup(rest, "TOT");
  EXPECT_NEAR(on, potentials(st, c), 1e-12);
}

}  // namespace
}  // namespace vzerna::vztest
