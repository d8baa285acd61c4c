// Moments of a selection against independent truths: each atom's dipole and
// quadrupole equal the radial x Lebedev quadrature of the density VZerna
// evaluates (an S atom, radial power 4, among them); far from the neutral
// molecule the potential is the series of its charge, dipole and
// quadrupole; WRIT through the built program writes the files column by
// column and its eigenvalues diagonalise the tensor, and traces each atom's
// axes and frame in the check file; neutralisation and its
// refusal; the helix axis of an ideal alpha helix.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "density_fixture.h"
#include "lebedev_grid.h"
#include "properties/core/vtext.h"
#include "properties/potential/moments.h"
#include "properties/potential/potential.h"

namespace vzerna::vztest {
namespace {

// Moments of the density of one copy of `atom` (type `type`) about its
// nucleus by quadrature: -int r_i rho, -(1/2) int (3 r_i r_j - r^2 d_ij) rho.
void quadrature_moments(DensitySession& s, int atom, const std::string& type, Vec3& mu, std::array<double, 6>& th) {
  VZernaState& st = s.st();
  const Molecule& m = st.params.dens_molecul;
  ContribList list;
  int n = 0;
  symopatome2(st, st.symmmodule.keep, m, list, n, "CONTRIB", "SELE", m.natm, m.maskatom, cartesian_frame(m));
  ContribList one{list[static_cast<size_t>(atom - 1)]};
  st.calcul_option.denstype = vt::pad(type, 4);
  DensityModel dm;
  build_density_model(st, one, m.fract2orth, dm);
  const Vec3 c = one[0].atomuv;
  const auto leb = lebedev(110);
  mu = {0, 0, 0};
  th.fill(0.0);
  const int nr = 3000;
  const double smax = std::sqrt(7.5), h = smax / nr;
  for (int k = 1; k <= nr; ++k) {
    const double q = k * h, r = q * q;
    const double wr = h * (k == nr ? 1 : k % 2 ? 4 : 2) / 3.0 * 2.0 * q * r * r * 4.0 * constantes::pi;
    for (const auto& [u, wa] : leb) {
      const double rho = eval_density_value(dm, {c[0] + r * u[0], c[1] + r * u[1], c[2] + r * u[2]}) * wr * wa;
      for (int i = 0; i < 3; ++i) mu[static_cast<size_t>(i)] -= rho * r * u[static_cast<size_t>(i)];
      for (int i = 0; i < 3; ++i) th[static_cast<size_t>(i)] -= 0.5 * rho * r * r * (3 * u[static_cast<size_t>(i)] * u[static_cast<size_t>(i)] - 1);
      th[3] -= 1.5 * rho * r * r * u[0] * u[1];
      th[4] -= 1.5 * rho * r * r * u[0] * u[2];
      th[5] -= 1.5 * rho * r * r * u[1] * u[2];
    }
  }
}

TEST(PotentialMoments, AtomicMomentsAreThoseOfTheDensity) {
  // An orthogonal cell, so that the moment frame is the density's Cartesian frame.
  const std::string model =
      "CELL 9.0 10.0 11.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X,Y,Z\nKAPPA 2\n 1.0 0.96\n 1.0 1.07\nATOMS 3\n" +
      atom_block(1, "S1", 1, "0.30 0.40 0.20", "S", "ZX C1 O1 QUA K1", random_pops(3, 5.9, 0.2, 11)) +
      atom_block(2, "C1", 1, "0.45 0.42 0.25", "C", "ZX S1 O1 QUA K2", random_pops(3, 4.1, 0.2, 12)) +
      atom_block(3, "O1", 1, "0.28 0.55 0.22", "O", "XY S1 C1 QUA K1", random_pops(3, 6.2, 0.2, 13));
  DensitySession s(model, "55501");
  const std::vector<AtomMoments> am = selected_atom_moments(s.st());
  ASSERT_EQ(am.size(), 3u);
  for (const AtomMoments& a : am) {
    Vec3 mu{}, v0{};
    std::array<double, 6> th{}, t0{};
    quadrature_moments(s, a.atom, "DIP", mu, t0);
    quadrature_moments(s, a.atom, "QUA", v0, th);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a.mu[static_cast<size_t>(i)], mu[static_cast<size_t>(i)], 1e-4) << a.atom;
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(a.theta[static_cast<size_t>(i)], th[static_cast<size_t>(i)], 1e-3) << a.atom << " " << i;
    EXPECT_GT(std::fabs(a.theta[0]) + std::fabs(a.theta[3]), 1e-3);
  }
}

// The valence shell of an elliptical kappa set adds its own quadrupole:
// the moments of the valence density (shell, P00 and multipoles), by
// quadrature (an orthogonal cell, as above).
TEST(PotentialMoments, EllipticalValenceShellAddsItsQuadrupole) {
  const std::string model =
      "CELL 9.0 10.0 11.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X,Y,Z\nKAPPA 2\n"
      "E 1.09 0.92 1.01 0.05 -0.06 0.04 0.96\n 1.0 1.07\nATOMS 3\n" +
      atom_block(1, "S1", 1, "0.30 0.40 0.20", "S", "ZX C1 O1 QUA K1", random_pops(3, 5.9, 0.2, 11)) +
      atom_block(2, "C1", 1, "0.45 0.42 0.25", "C", "ZX S1 O1 MON K1", "4.1 0.0") +
      atom_block(3, "O1", 1, "0.28 0.55 0.22", "O", "XY S1 C1 QUA K2", random_pops(3, 6.2, 0.2, 13));
  DensitySession s(model, "55501");
  const std::vector<AtomMoments> am = selected_atom_moments(s.st());
  ASSERT_EQ(am.size(), 3u);
  for (const AtomMoments& a : am) {
    Vec3 mu{};
    std::array<double, 6> th{};
    quadrature_moments(s, a.atom, "VAL", mu, th);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(a.theta[static_cast<size_t>(i)], th[static_cast<size_t>(i)], 1e-3) << a.atom << " " << i;
  }
  // The monopole carbon's quadrupole is its shell's alone.
  EXPECT_GT(std::fabs(am[1].theta[0]) + std::fabs(am[1].theta[4]), 0.02);
}

TEST(PotentialMoments, FarPotentialIsTheSeriesOfTheMoments) {
  DensitySession s(slurp(source_file("examples/first-run/true.par")), "55501");
  VZernaState& st = s.st();
  const std::vector<AtomMoments> am = selected_atom_moments(st);
  const Vec3 o = moment_origin(st, am, "COOR");
  Vec3 dq{}, da{};
  std::array<double, 6> th{};
  double q = 0.0;
  total_moments(am, o, dq, da, th, q);
  EXPECT_NEAR(q, 0.0, 1e-3);
  const Molecule& m = st.params.dens_molecul;
  ContribList list;
  int n = 0;
  symopatome2(st, st.symmmodule.keep, m, list, n, "CONTRIB", "SELE", m.natm, m.maskatom, cartesian_frame(m));
  st.calcul_option.pottype = "TOT";
  potentials_setup(st, list, n);
  double seen = 0.0;
  for (const Vec3& u : {Vec3{0.6, 0.0, 0.8}, Vec3{0.0, -1.0, 0.0}, Vec3{-0.48, 0.6, -0.64}}) {
    const double R = 20.0;
    const double dip = ((dq[0] + da[0]) * u[0] + (dq[1] + da[1]) * u[1] + (dq[2] + da[2]) * u[2]) / (R * R);
    const double quad = (th[0] * u[0] * u[0] + th[1] * u[1] * u[1] + th[2] * u[2] * u[2] +
                         2 * (th[3] * u[0] * u[1] + th[4] * u[0] * u[2] + th[5] * u[1] * u[2])) /
                        (R * R * R);
    const double v = potentials(st, {o[0] + R * u[0], o[1] + R * u[1], o[2] + R * u[2]});
    EXPECT_NEAR(v, q / R + dip + quad, 1e-4);
    seen += std::fabs(dip);
  }
  EXPECT_GT(seen, 3e-3);
}

TEST(PotentialMoments, JacobiDiagonalisesAndSortOrdersByMagnitude) {
  const double a[3][3] = {{2.5, 0.7, -1.1}, {0.7, 1.3, 0.2}, {-1.1, 0.2, -3.8}};
  std::vector<float> packed{2.5f, 0.7f, 1.3f, -1.1f, 0.2f, -3.8f}, d, v;
  int nrot = 0;
  sjacob3(packed, 3, d, v, nrot);
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i) {
      double av = 0.0;
      for (int j = 0; j < 3; ++j) av += a[i][j] * v[static_cast<size_t>(k * 3 + j)];
      EXPECT_NEAR(av, d[static_cast<size_t>(k)] * v[static_cast<size_t>(k * 3 + i)], 2e-5);
    }
  EXPECT_NEAR(d[0] + d[1] + d[2], 0.0, 2e-5);
  std::array<float, 3> e{-2.0f, 2.0f, 5.0f};
  sortquad(e);
  EXPECT_EQ(e, (std::array<float, 3>{2.0f, -2.0f, 5.0f}));
}

struct WritRun {
  TempDir dir{"vzerna_writ_"};
  explicit WritRun(const std::string& model) {
    dir.write("m.par", model);
    dir.write("home/.config/zerna/zerna.ini", ini_with_tables());
  }
  ExeRun run(const std::string& commands) {
    dir.write("w.inp", "m.par\n" + commands + "END\n");
    return run_vzerna(dir, "w.inp", "", true);
  }
};

// A neutralised selection's charge is zero up to rounding, printed
// without the sign of that rounding.
TEST(PotentialMoments, NeutralisedChargeIsPrintedAsZero) {
  WritRun w(slurp(source_file("examples/first-run/true.par")));
  const ExeRun r = w.run("WRIT\nDIPO\nY\nY\nCOOR\nd.pdb\n");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.console.find(" Total charge:  0.00000 e "), std::string::npos) << r.console;
}

TEST(PotentialMoments, WritWritesTheMomentFilesOfTheModel) {
  WritRun w(slurp(source_file("examples/first-run/true.par")));
  const ExeRun r = w.run("WRIT\nDIPO\n\nY\nCOOR\ndip.pdb\nWRIT\nQUAD\n\nN\nCOOR\nquad.pdb\n");
  ASSERT_EQ(r.status, 0) << r.console;
  // The total dipole of the console equals the sum of the atoms' moments.
  DensitySession s(slurp(source_file("examples/first-run/true.par")), "55501");
  const std::vector<AtomMoments> am = selected_atom_moments(s.st());
  const Vec3 o = moment_origin(s.st(), am, "COOR");
  Vec3 dq{}, da{};
  std::array<double, 6> th{};
  double q = 0.0;
  total_moments(am, o, dq, da, th, q);
  const size_t at = r.console.find(" total dipole moment                      :");
  ASSERT_NE(at, std::string::npos);
  std::istringstream in(r.console.substr(at + 44, 33));
  Vec3 d{};
  in >> d[0] >> d[1] >> d[2];
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(d[static_cast<size_t>(k)], dq[static_cast<size_t>(k)] + da[static_cast<size_t>(k)], 1e-4);
  // Dipole file: 20 records, tails with the carriage return in place.
  std::istringstream dip(w.dir.slurp("dip.pdb"));
  std::vector<std::string> lines;
  for (std::string l; std::getline(dip, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines[1].size(), 76u);
  EXPECT_EQ(lines[1][66], '\r');
  EXPECT_EQ(lines[5].size(), 82u);
  EXPECT_EQ(lines[5][60], '\r');
  EXPECT_EQ(lines[14].substr(0, 30), "ATOM      2  q     E     4    ");
  // The total-dipole record holds the origin plus the dipole.
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(std::stod(lines[14].substr(static_cast<size_t>(30 + 8 * k), 8)),
                o[static_cast<size_t>(k)] + dq[static_cast<size_t>(k)] + da[static_cast<size_t>(k)], 1.5e-3);
  // Quadrupole file: each axis pair sits symmetrically about the origin,
  // 0.01 lambda apart, and the eigenvalues (e A^2) have the tensor's trace 0
  // and its invariant sum of squares.
  std::istringstream qf(w.dir.slurp("quad.pdb"));
  lines.clear();
  for (std::string l; std::getline(qf, l);) lines.push_back(l);
  ASSERT_GE(lines.size(), 27u);
  EXPECT_EQ(lines[1].size(), 54u);
  EXPECT_EQ(lines[1][46], '\r');
  double sum = 0.0, sq = 0.0;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind("REMARK  eigenvalue [eA^2]:", 0) == 0) {
      const double lam = std::stod(lines[i].substr(29));
      sum += lam;
      sq += lam * lam;
      EXPECT_EQ(lines[i + 2].size(), 76u);
    }
  const double tsq = th[0] * th[0] + th[1] * th[1] + th[2] * th[2] + 2 * (th[3] * th[3] + th[4] * th[4] + th[5] * th[5]);
  EXPECT_NEAR(sum, 0.0, 0.02);
  EXPECT_NEAR(sq, tsq, 0.02 * tsq + 0.02);
}

// The moment files are drawn over the model: their records must be in the
// model's Cartesian frame (x along a, b in the xy plane), the frame of the
// viewer and of the other Cartesian outputs. In a triclinic cell, where
// b* leaves the ab plane, the a, b*, a x b* frame of the console is turned
// against it. Three point charges (-1, +0.5, +0.5, no multipoles): the origin
// is the centre of the coordinates, the dipole sum q (r - o), and each axis
// pair of the quadrupole file lies along an eigenvector of the tensor
// sum q (3 r r - r^2) / 2 of the charges.
TEST(PotentialMoments, WritMomentFilesAreInTheModelFrameOfATriclinicCell) {
  const double a = 5.2, b = 6.1, c = 7.3, al = 65.0, be = 115.0, ga = 105.0;
  const std::vector<std::array<double, 3>> frac = {{0.30, 0.40, 0.20}, {0.55, 0.35, 0.45}, {0.20, 0.70, 0.50}};
  const double q[3] = {-1.0, 0.5, 0.5};  // O1 with 7 valence electrons, N1 with 4.5, C1 with 3.5
  const std::string model = "CELL 5.2 6.1 7.3 65.0 115.0 105.0 0.71073\nSYMM 1 P\n X,Y,Z\nKAPPA 3\n 1.0 1.0\n 1.0 1.0\n 1.0 1.0\nATOMS 3\n" +
                            atom_block(1, "O1", 1, "0.30 0.40 0.20", "O", "ZX N1 C1 MON K1", "7.0 0.0") +
                            atom_block(2, "N1", 1, "0.55 0.35 0.45", "N", "ZX O1 C1 MON K2", "4.5 0.0") +
                            atom_block(3, "C1", 1, "0.20 0.70 0.50", "C", "ZX O1 N1 MON K3", "3.5 0.0");
  WritRun w(model);
  const ExeRun r = w.run("WRIT\nDIPO\nY\nN\nCOOR\nd.pdb\nWRIT\nQUAD\nY\nN\nCOOR\nq.pdb\n");
  ASSERT_EQ(r.status, 0) << r.console;
  // Fractional to Cartesian, x along a and b in the xy plane.
  const double d2r = constantes::pi / 180.0;
  const double ca = std::cos(al * d2r), cb = std::cos(be * d2r), cg = std::cos(ga * d2r), sg = std::sin(ga * d2r);
  const double v = a * b * c * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
  const double F[3][3] = {{a, b * cg, c * cb}, {0, b * sg, c * (ca - cb * cg) / sg}, {0, 0, v / (a * b * sg)}};
  std::vector<Vec3> x(3);
  Vec3 o{0, 0, 0}, dip{0, 0, 0};
  for (size_t n = 0; n < 3; ++n) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) x[n][static_cast<size_t>(i)] += F[i][j] * frac[n][static_cast<size_t>(j)];
    for (size_t i = 0; i < 3; ++i) o[i] += x[n][i] / 3.0;
  }
  double th[3][3] = {};
  for (size_t n = 0; n < 3; ++n) {
    const Vec3 u{x[n][0] - o[0], x[n][1] - o[1], x[n][2] - o[2]};
    const double r2 = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
    for (size_t i = 0; i < 3; ++i) {
      dip[i] += q[n] * u[i];
      for (size_t j = 0; j < 3; ++j) th[i][j] += 0.5 * q[n] * (3 * u[i] * u[j] - (i == j ? r2 : 0.0));
    }
  }
  auto records = [&](const std::string& file) {
    std::vector<Vec3> out;
    std::istringstream in(w.dir.slurp(file));
    for (std::string l; std::getline(in, l);)
      if (l.rfind("ATOM", 0) == 0) {
        Vec3 p{};
        for (size_t k = 0; k < 3; ++k) p[k] = std::stod(l.substr(30 + 8 * k, 8));
        out.push_back(p);
      }
    return out;
  };
  const std::vector<Vec3> d = records("d.pdb");
  ASSERT_EQ(d.size(), 4u);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(d[0][k], o[k], 1e-3) << "origin " << k;
    EXPECT_NEAR(d[1][k], o[k] + dip[k], 1.5e-3) << "charge dipole " << k;
    EXPECT_NEAR(d[2][k], o[k], 1e-3) << "atomic dipoles " << k;
    EXPECT_NEAR(d[3][k], o[k] + dip[k], 1.5e-3) << "total dipole " << k;
  }
  const std::vector<Vec3> qf = records("q.pdb");
  ASSERT_EQ(qf.size(), 7u);
  for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(qf[0][k], o[k], 1e-3) << "origin " << k;
  for (size_t e = 0; e < 3; ++e) {
    SCOPED_TRACE("axis " + std::to_string(e));
    const Vec3& p = qf[1 + 2 * e];
    const Vec3& m = qf[2 + 2 * e];
    Vec3 u{};
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(p[k] + m[k], 2 * o[k], 2e-3);
      u[k] = p[k] - o[k];
    }
    const double nu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    ASSERT_GT(nu, 0.05);
    // The tensor maps its eigenvector onto itself: no part across it.
    Vec3 tu{};
    for (size_t i = 0; i < 3; ++i)
      for (size_t j = 0; j < 3; ++j) tu[i] += th[i][j] * u[j] / nu;
    const double along = (tu[0] * u[0] + tu[1] * u[1] + tu[2] * u[2]) / nu;
    double across = 0.0;
    for (size_t i = 0; i < 3; ++i) across += std::pow(tu[i] - along * u[i] / nu, 2);
    EXPECT_LT(std::sqrt(across), 0.03 * (std::fabs(along) + 0.1));
  }
}

// Formaldehyde on a 2-fold axis along b of P2 (beta = 100): C1 and O1 on the
// axis (multiplicity 2), H1 general, its image H1' at -x, y, -z. Point
// charges O -0.4, C +0.2, H +0.1. The moments are those of the stored atoms
// (C1 and O1 at half weight): a dipole with parts across the axis, which the
// listing must flag, naming the atoms on the axis. Closed form: the
// asymmetric unit's dipole D, and D plus its 2-fold image is the whole
// molecule's dipole, along b.
TEST(PotentialMoments, MomentsOfAMoleculeOnATwoFoldAxisAreFlaggedAsOfTheAsymmetricUnit) {
  auto block = [](int n, const std::string& name, const std::string& xyz, const std::string& mult,
                  const std::string& chem, const std::string& axes, const std::string& pops) {
    return "ATOM " + std::to_string(n) + " " + name + " RES 1 " + xyz + " 1.0 " + mult + " " + chem + "\n" + axes +
           "\nUISO 0.02\n" + pops + "\n";
  };
  const std::string model = "CELL 6.0 7.0 8.0 90.0 100.0 90.0 0.71073\nSYMM 2 P\n X,Y,Z\n -X,Y,-Z\nKAPPA 1\n 1.0 1.0\n"
                            "ATOMS 3\n" +
                            block(1, "C1", "0.0 0.15 0.0", "2", "C", "ZX O1 H1 MON K1", "3.8 0.0") +
                            block(2, "O1", "0.0 0.32 0.0", "2", "O", "ZX C1 H1 MON K1", "6.4 0.0") +
                            block(3, "H1", "0.15 0.08 0.05", "1", "H", "ZX C1 O1 MON K1", "0.9 0.0");
  const double cb = std::cos(100.0 * constantes::pi / 180.0), sb = std::sin(100.0 * constantes::pi / 180.0);
  auto cart = [&](double x, double y, double z) { return Vec3{6.0 * x + 8.0 * cb * z, 7.0 * y, 8.0 * sb * z}; };
  const Vec3 rc = cart(0, 0.15, 0), ro = cart(0, 0.32, 0), rh = cart(0.15, 0.08, 0.05);
  Vec3 au{}, whole{};
  for (size_t k = 0; k < 3; ++k) {
    au[k] = 0.5 * 0.2 * rc[k] + 0.5 * -0.4 * ro[k] + 0.1 * rh[k];
    const double image = k == 1 ? rh[k] : -rh[k];  // the 2-fold along b
    whole[k] = 0.2 * rc[k] - 0.4 * ro[k] + 0.1 * (rh[k] + image);
  }
  // The closed forms are what the test says they are.
  ASSERT_NEAR(whole[0], 0.0, 1e-12);
  ASSERT_NEAR(whole[2], 0.0, 1e-12);
  ASSERT_NEAR(whole[1], 2 * au[1], 1e-12);
  ASSERT_GT(std::fabs(au[0]), 0.05);

  const std::string half = " weight  0.5000 = occupancy 1.0000 / multiplicity  2.000";
  struct Case {
    const char* commands;
    bool on_axis;  // atoms on the axis selected: the notice, naming them
  };
  const Case cases[] = {
      {"WRIT\nDIPO\nY\nN\nCOOR\nd.pdb\n", true},
      {"WRIT\nQUAD\nY\nN\nMASS\nq.pdb\n", true},
      {"WRIT\nDIPO\nN\n+ATOM\nH1 1\nEND\nN\nCOOR\nd.pdb\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commands);
    WritRun w(model);
    const ExeRun r = w.run(c.commands);
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string listing = w.dir.slurp("vzerna.out");
    auto count = [](const std::string& text, const std::string& what) {
      size_t n = 0;
      for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
      return n;
    };
    EXPECT_EQ(count(listing, "NOTICE: moments of the selected atoms of the asymmetric unit"), c.on_axis ? 1u : 0u)
        << listing;
    EXPECT_EQ(count(listing, half), c.on_axis ? 2u : 0u) << listing;
    if (c.on_axis) {
      // The notice's atom lines: C1 and O1 with their half weights, not H1.
      const size_t from = listing.find("NOTICE:");
      std::istringstream in(listing.substr(from));
      std::vector<std::string> named;
      for (std::string l; std::getline(in, l);)
        if (l.find(half) != std::string::npos) named.push_back(vt::trim(l).substr(0, 2));
      EXPECT_EQ(named, (std::vector<std::string>{"C1", "O1"})) << listing;
    }
    if (std::string(c.commands).find("DIPO\nY") != std::string::npos) {
      const size_t at = r.console.find(" total dipole moment                      :");
      ASSERT_NE(at, std::string::npos) << r.console;
      std::istringstream in(r.console.substr(at + 44, 40));
      Vec3 d{};
      in >> d[0] >> d[1] >> d[2];
      for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(d[k], au[k], 2e-4) << k;
    }
    if (std::string(c.commands).find("QUAD") != std::string::npos) {
      const size_t at = listing.find(" module total dipole [eA]     ");
      ASSERT_NE(at, std::string::npos) << listing;
      EXPECT_NEAR(std::stod(listing.substr(at + 30, 11)), std::sqrt(au[0] * au[0] + au[1] * au[1] + au[2] * au[2]),
                  0.006);
    }
  }
}

// Half a centrosymmetric molecule on the inversion centre of P-1, no atom on
// the centre: the stored half has a dipole the whole molecule has not. With
// the EQUIV code that completes it the listing must say the copies are not
// added; without one there is nothing to say.
TEST(PotentialMoments, MomentsOfAHalfMoleculeOnAnInversionCentreSayTheCopiesAreNotAdded) {
  const std::string atoms =
      "KAPPA 1\n 1.0 1.0\nATOMS 2\n"
      "ATOM 1 C1 RES 1 0.10 0.05 0.02 1.0 1 C\nZX H1 C1_SYM55502 MON K1\nUISO 0.02\n4.2 0.0\n"
      "ATOM 2 H1 RES 1 0.25 0.05 0.02 1.0 1 H\nZX C1 C1_SYM55502 MON K1\nUISO 0.02\n0.8 0.0\n";
  const std::string cell = "CELL 6.0 7.0 8.0 90.0 90.0 90.0 0.71073\nSYMM 2 P\n X,Y,Z\n -X,-Y,-Z\n";
  for (const bool equiv : {true, false}) {
    SCOPED_TRACE(equiv);
    WritRun w(cell + (equiv ? "EQUIV 55502\n" : "") + atoms);
    const ExeRun r = w.run("WRIT\nDIPO\nY\nN\nCOOR\nd.pdb\n");
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string notice = " NOTICE: the copies of the EQUIV codes are not added: 55502";
    for (const std::string& text : {r.console, w.dir.slurp("vzerna.out")})
      EXPECT_EQ(text.find(notice) != std::string::npos, equiv) << text;
  }
}

// The check-file trace of WRIT DIPO and QUAD: every atom's axes and record
// once per command, then each selected atom's name and axis kind, twice
// for a local z within 0.26 degrees of the frame's z = a x b* (parallel or
// not). Monoclinic, so that the frame's z is not c: O1 sits 1.2 A from C1
// along a x b*, C3 0.1 and C4 0.5 degrees off it; N1 is not selected.
TEST(PotentialMoments, WritTracesEveryAtomsAxesAndEachSelectedAtomsFrame) {
  const std::string model =
      "CELL 8.0 9.0 10.0 90.0 100.0 90.0 0.71073\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n 1.0 1.0\nATOMS 7\n" +
      atom_block(1, "C1", 1, "0.300000 0.400000 0.200000", "C", "ZX O1 H1 DIP K1", "4.0 0.0 0.1 0.0 0.05") +
      atom_block(2, "O1", 1, "0.326449 0.400000 0.321851", "O", "ZX C1 H1 DIP K1", "6.0 0.0 0.0 0.0 0.0") +
      atom_block(3, "H1", 1, "0.300000 0.511111 0.200000", "H", "ZX C1 O1 DIP K1", "1.0 0.0 0.0 0.0 0.1") +
      atom_block(4, "N1", 1, "0.600000 0.100000 0.700000", "N", "XY C1 O1 DIP K1", "5.0 0.0 0.0 0.0 0.0") +
      atom_block(5, "C2", 2, "0.600000 0.200000 0.400000", "C", "ZX C3 H1 DIP K1", "4.0 0.0 0.0 0.0 0.0") +
      atom_block(6, "C3", 2, "0.633061 0.200291 0.552314", "C", "ZX C4 H1 DIP K1", "4.0 0.0 0.0 0.0 0.0") +
      atom_block(7, "C4", 2, "0.666121 0.201745 0.704622", "C", "ZX C3 H1 DIP K1", "4.0 0.0 0.0 0.0 0.0");
  WritRun w(model);
  std::string sel;
  for (const char* a : {"C1 1", "O1 1", "H1 1", "C2 2", "C3 2", "C4 2"}) sel += std::string("+ATOM\n") + a + "\n";
  const ExeRun r = w.run("WRIT\nDIPO\nN\n" + sel + "END\nN\nCOOR\nd.pdb\nWRIT\nQUAD\nY\nN\nMASS\nq.pdb\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string check = w.dir.slurp("vzerna.check");
  const std::vector<std::string> records = {
      "C1     RES   1     1  1.000  0.30000  0.40000  0.20000", "O1     RES   1     2  1.000  0.32645  0.40000  0.32185",
      "H1     RES   1     3  1.000  0.30000  0.51111  0.20000", "N1     RES   1     4  1.000  0.60000  0.10000  0.70000",
      "C2     RES   2     1  1.000  0.60000  0.20000  0.40000", "C3     RES   2     1  1.000  0.63306  0.20029  0.55231",
      "C4     RES   2     1  1.000  0.66612  0.20175  0.70462"};
  const std::vector<std::string> frames = {"C1     ZX", "C1     ZX", "O1     ZX", "O1     ZX", "H1     ZX",
                                           "C2     ZX", "C2     ZX", "C3     ZX", "C4     ZX"};
  for (const char* cmd : {"writ_dipo", "writ_quad"}) {
    SCOPED_TRACE(cmd);
    const size_t from = check.find(std::string(" start  subroutine ") + cmd);
    ASSERT_NE(from, std::string::npos);
    const size_t to = check.find(std::string("done  write_") + (cmd + 5), from);
    ASSERT_NE(to, std::string::npos);
    std::vector<std::string> lines;
    std::istringstream in(check.substr(from, to - from));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // The populations' gathering: its axis table and one record per atom.
    const auto start = std::find(lines.begin(), lines.end(), " start rotmultipole");
    ASSERT_NE(start, lines.end());
    const auto done = std::find(start, lines.end(), "rotmultipole done");
    ASSERT_NE(done, lines.end());
    const std::vector<std::string> block(start + 1, done);
    ASSERT_EQ(block.size(), 1 + 7 + 1 + 7u);
    EXPECT_EQ(block[0].rfind("ATOM  NRES  RES    AXE  NAT   NAX   NAY   NAZ   ATOMX   ATOMY   ATOMZ", 0), 0u);
    EXPECT_EQ(block[4].rfind("N1       1  RES     XY    4     1     2     0   C1      O1", 0), 0u) << block[4];
    EXPECT_EQ(block[8], "ATOM  RES  NR     NSF     OCC      XYZ   ");
    for (size_t k = 0; k < records.size(); ++k) EXPECT_EQ(block[9 + k], records[k]);
    // The frames, after the origin question, in atom order.
    std::vector<std::string> got;
    for (auto it = done; it != lines.end(); ++it)
      if (it->size() == 9 && it->substr(2, 5) == "     ") got.push_back(*it);
    EXPECT_EQ(got, frames);
  }
}

TEST(PotentialMoments, NeutralisationShiftsEveryAtomAlikeAndRefusesNoWeight) {
  const std::string two = "CELL 9.0 10.0 11.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n 1.0 1.0\nATOMS 2\n" +
                          atom_block(1, "C1", 1, "0.30 0.40 0.20", "C", "ZX C2 C2 MON K1", "4.1 0.0") +
                          atom_block(2, "C2", 1, "0.45 0.42 0.25", "C", "ZX C1 C1 MON K1", "4.1 0.0");
  DensitySession s(two, "55501");
  Molecule& m = s.st().params.dens_molecul;
  neut(s.st(), m);
  EXPECT_NEAR(m.atom[0].pa[0], 4.0, 1e-6);
  EXPECT_NEAR(m.atom[1].pa[0], 4.0, 1e-6);
  for (auto& a : m.atom) a.occ = 0.0;
  const std::string msg = s.s.fatal([&] { neut(s.st(), m); });
  EXPECT_NE(msg.find("occupancies of the selected atoms sum to 0"), std::string::npos) << msg;
  EXPECT_NEAR(m.atom[0].pa[0], 4.0, 1e-6);
  const std::vector<AtomMoments> am = selected_atom_moments(s.st());
  const std::string msg2 = s.s.fatal([&] { moment_origin(s.st(), am, "COOR"); });
  EXPECT_NE(msg2.find("origin of the moments is undefined"), std::string::npos) << msg2;
}

// An ideal alpha helix: radius 2.3 A, rise 1.5 A, 100 degrees per residue,
// along z through (x0, y0), in a 40 A cubic P1 cell.
std::string helix_model(int n, bool colinear_start) {
  std::string s = "CELL 40.0 40.0 40.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n 1.0 1.0\nATOMS " +
                  std::to_string(n) + "\n";
  for (int i = 0; i < n; ++i) {
    const double t = i * 100.0 * constantes::pi / 180.0;
    double x = 20.0 + 2.3 * std::cos(t), y = 15.0 + 2.3 * std::sin(t), z = 5.0 + 1.5 * i;
    if (colinear_start && i < 3) x = 10.0, y = 10.0, z = 2.0 + i;
    char xyz[64];
    std::snprintf(xyz, sizeof xyz, "%.6f %.6f %.6f", x / 40.0, y / 40.0, z / 40.0);
    s += atom_block(i + 1, "CA", i + 1, xyz, "C", "ZX CA CA MON K1");
  }
  return s;
}

TEST(PotentialMoments, HelixAxisOfAnIdealAlphaHelix) {
  WritRun w(helix_model(8, false));
  const ExeRun r = w.run("WRIT\nAXIS\n\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string f = w.dir.slurp("axis.pdb");
  EXPECT_NE(f.find("REMARK First four CA give the radius   2.300 Angstrom"), std::string::npos) << f;
  EXPECT_NE(f.find("REMARK Last four CA give the radius   2.300 Angstrom"), std::string::npos) << f;
  std::istringstream in(f);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 10u);
  // On the axis, level with the second and the last but one C-alpha.
  const double zs[2] = {5.0 + 1.5, 5.0 + 1.5 * 6};
  for (int k = 0; k < 2; ++k) {
    const std::string& l = lines[static_cast<size_t>(2 + k)];
    EXPECT_EQ(l.size(), 77u);
    EXPECT_NEAR(std::stod(l.substr(30, 8)), 20.0, 2e-3);
    EXPECT_NEAR(std::stod(l.substr(38, 8)), 15.0, 2e-3);
    EXPECT_NEAR(std::stod(l.substr(46, 8)), zs[k], 2e-3);
  }
  // Three colinear C-alpha atoms at the start: that window is skipped.
  WritRun c(helix_model(9, true));
  const ExeRun rc = c.run("WRIT\nAXIS\n\n");
  ASSERT_EQ(rc.status, 0) << rc.console;
  EXPECT_NE(rc.console.find("colinear: window skipped"), std::string::npos) << rc.console;
  EXPECT_NE(c.dir.slurp("axis.pdb").find("give the radius   2.300"), std::string::npos);
}

}  // namespace
}  // namespace vzerna::vztest
