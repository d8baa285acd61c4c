// Derivative stencils exact on the polynomials of their order, the 3 x 3
// eigen-analysis on plain, repeated, zero and random matrices, the
// ellipticity of each kind of point, and the local frames' refusals
// (also through the built program).
#include <cmath>
#include <random>

#include "density_fixture.h"
#include "properties/core/vtext.h"
#include "properties/density/critical.h"
#include "properties/density/derivatives.h"
#include "properties/density/local_axes.h"

namespace vzerna::vztest {
namespace {

TEST(Stencils, ExactOnPolynomialsOfTheirOrder) {
  const double x0 = 0.3, y0 = -0.2, h = 0.1;
  // Monomials x^d: derivatives d x^(d-1), d(d-1) x^(d-2).
  auto first = [&](int d) { return d == 0 ? 0.0 : d * std::pow(x0, d - 1); };
  auto second = [&](int d) { return d < 2 ? 0.0 : d * (d - 1) * std::pow(x0, d - 2); };
  for (int d = 0; d <= 7; ++d) {
    double f5[5], f7[7];
    for (int k = 0; k < 5; ++k) f5[k] = std::pow(x0 + (k - 2) * h, d);
    for (int k = 0; k < 7; ++k) f7[k] = std::pow(x0 + (k - 3) * h, d);
    if (d <= 4) {
      EXPECT_NEAR(df_dx_order4(f5, h), first(d), 1e-12) << d;
    }
    if (d <= 6) {
      EXPECT_NEAR(df_dx_order6(f7, h), first(d), 1e-12) << d;
    }
    if (d <= 5) {
      EXPECT_NEAR(d2f_dx2_order4(f5, h), second(d), 1e-10) << d;
    }
    if (d <= 7) {
      EXPECT_NEAR(d2f_dx2_order6(f7, h), second(d), 1e-10) << d;
    }
  }
  // The next degree is not exact: the stencils have the order they claim.
  double f5[5];
  for (int k = 0; k < 5; ++k) f5[k] = std::pow(x0 + (k - 2) * h, 5);
  EXPECT_GT(std::fabs(df_dx_order4(f5, h) - first(5)), 1e-6);
  // Mixed second derivative of x^a y^b, first index along x.
  for (int a = 1; a <= 4; ++a)
    for (int b = 1; b <= 4; ++b) {
      double F5[25], F7[49];
      for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) F5[r * 5 + c] = std::pow(x0 + (r - 2) * h, a) * std::pow(y0 + (c - 2) * h, b);
      for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 7; ++c) F7[r * 7 + c] = std::pow(x0 + (r - 3) * h, a) * std::pow(y0 + (c - 3) * h, b);
      const double want = a * std::pow(x0, a - 1) * b * std::pow(y0, b - 1);
      EXPECT_NEAR(d2f_dxdy_order4(F5, h), want, 1e-10) << a << " " << b;
      EXPECT_NEAR(d2f_dxdy_order6(F7, h), want, 1e-10) << a << " " << b;
    }
}

void expect_eigenpairs(const Hessian& H, const Hessian& E, const std::array<double, 3>& l, const std::string& what) {
  const double scale = std::max({std::fabs(l[0]), std::fabs(l[2]), 1e-300});
  EXPECT_GE(l[0], l[1]) << what;
  EXPECT_GE(l[1], l[2]) << what;
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 3; ++i) {
      double hv = 0;
      for (int j = 0; j < 3; ++j) hv += H[i][j] * E[k][j];
      EXPECT_NEAR(hv, l[static_cast<size_t>(k)] * E[k][i], 1e-13 * scale) << what << " k=" << k;
    }
    for (int q = 0; q < 3; ++q) {
      const double d = E[k][0] * E[q][0] + E[k][1] * E[q][1] + E[k][2] * E[q][2];
      EXPECT_NEAR(d, k == q ? 1.0 : 0.0, 1e-13) << what;
    }
  }
  // A right-handed frame: E2 = E3 x E1.
  const Vec3 c{E[2][1] * E[0][2] - E[2][2] * E[0][1], E[2][2] * E[0][0] - E[2][0] * E[0][2],
               E[2][0] * E[0][1] - E[2][1] * E[0][0]};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(E[1][i], c[i], 1e-13) << what;
}

TEST(Eigenvalues, PlainRepeatedZeroAndRandomMatrices) {
  Hessian E{}, H{{{1, 0, 0}, {0, 2, 0}, {0, 0, 3}}};
  std::array<double, 3> l{};
  eigenval(H, E, l);
  EXPECT_EQ(l, (std::array<double, 3>{3, 2, 1}));
  EXPECT_NEAR(std::fabs(E[0][2]), 1.0, 1e-15);
  EXPECT_NEAR(std::fabs(E[2][0]), 1.0, 1e-15);
  expect_eigenpairs(H, E, l, "diag(1,2,3)");

  // A multiple of the identity: its diagonal and the coordinate axes.
  const Hessian I4{{{-4, 0, 0}, {0, -4, 0}, {0, 0, -4}}};
  eigenval(I4, E, l);
  EXPECT_EQ(l, (std::array<double, 3>{-4, -4, -4}));
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(std::isnan(E[k][i]));
  expect_eigenpairs(I4, E, l, "-4 I");

  // Two equal eigenvalues off the axes (a cylindrical bond).
  const double s = 1 / std::sqrt(2.0);
  const Hessian R{{{s, s, 0}, {-s, s, 0}, {0, 0, 1}}};
  const std::array<double, 3> d{-2.0, -2.0, 5.0};
  Hessian C{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) C[i][j] += R[i][k] * d[static_cast<size_t>(k)] * R[j][k];
  eigenval(C, E, l);
  EXPECT_NEAR(l[0], 5.0, 1e-14);
  EXPECT_NEAR(l[1], -2.0, 1e-14);
  EXPECT_NEAR(l[2], -2.0, 1e-14);
  expect_eigenpairs(C, E, l, "cylinder");

  // The zero matrix leaves the vectors as they were.
  Hessian keep{{{7, 7, 7}, {7, 7, 7}, {7, 7, 7}}};
  eigenval(Hessian{}, keep, l);
  EXPECT_EQ(l, (std::array<double, 3>{0, 0, 0}));
  EXPECT_EQ(keep[1][2], 7.0);

  std::mt19937 g(5);
  std::uniform_real_distribution<double> u(-3, 3);
  for (int n = 0; n < 200; ++n) {
    Hessian M{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j <= i; ++j) M[i][j] = M[j][i] = u(g) * std::pow(10.0, n % 7 - 3);
    eigenval(M, E, l);
    expect_eigenpairs(M, E, l, "random " + std::to_string(n));
    const double tr = M[0][0] + M[1][1] + M[2][2];
    EXPECT_NEAR(l[0] + l[1] + l[2], tr, 1e-13 * (std::fabs(l[0]) + std::fabs(l[2])));
  }
}

// The listing's definition, |Lmax|/|Lmin| - 1 with both of one sign, for
// every kind: never negative.
TEST(Ellipticity, EachKindOfPoint) {
  struct Case {
    std::array<double, 3> eig;
    double want;
  };
  const Case cases[] = {
      {{5, -1, -2}, 1.0},   // bond point: lambda1 / lambda2 - 1
      {{5, -1.5, -1.5}, 0.0},  // cylindrical bond
      {{3, 1, -2}, 2.0},    // ring point
      {{3, 2, 1}, 2.0},     // cage point: |Lmax|/|Lmin| - 1 as the listing defines it
      {{-1, -2, -4}, 3.0},  // maximum
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ellipticity(c.eig), c.want) << c.eig[0] << " " << c.eig[1];
}

TEST(LocalFrames, UnknownLettersAndAnAxisAtomPastTheModelAreRefused) {
  // Letters naming one axis twice.
  const std::string model = "CELL 9 9 9 90 90 90 0.7\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n 1 1\nATOMS 3\n" +
                            atom_block(1, "C1", 1, "0.5 0.5 0.5", "C", "ZZ C2 C3 DIP K1", "4.0 0.0 0.0 0.0 0.1") +
                            atom_block(2, "C2", 1, "0.5 0.5 0.62", "C", "ZX C1 C3 MON K1") +
                            atom_block(3, "C3", 1, "0.62 0.5 0.62", "C", "ZX C1 C2 MON K1");
  Session s;
  load_model(s, model);
  EXPECT_NE(s.fatal([&] { coordsys(s.st()); }).find("UNKNOWN LOCAL AXES TYPE \" ZZ\" ON ATOM"), std::string::npos);

  // A dipole atom of a two-atom model whose axis atoms leave no valid
  // second atom: the substitute is atom 3, which does not exist.
  const std::string two = "CELL 9 9 9 90 90 90 0.7\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n 1 1\nATOMS 2\n" +
                          atom_block(1, "H1", 1, "0.5 0.5 0.5", "H", "ZX C1 C1 DIP K1", "1.0 0.0 0.0 0.0 0.1") +
                          atom_block(2, "C1", 1, "0.5 0.5 0.62", "C", "ZX H1 H1 MON K1");
  Session t;
  load_model(t, two);
  EXPECT_NE(t.fatal([&] { coordsys(t.st()); }).find("atom number is too large in local axes, direction #2"),
            std::string::npos);
}

// A water-like O1 H1 H2 at quadrupole level through the built program,
// the moment files and the critical points: an atom whose axis atoms give
// no frame had its multipoles dropped without a word and the run ended 0.
TEST(LocalFrames, AxisAtomsThatGiveNoFrameStopTheRunNamingTheAtom) {
  const std::string pops = "1.0 0.0 0.05 0.06 0.12 0.03 0.02 0.01 -0.02 0.04";
  auto model = [&](const std::string& o1_axes, const std::string& h1_axes, const std::string& h2_xyz,
                   const std::string& h1_pops) {
    return "CELL 8 9 10 90 90 90 0.71073\nSYMM 1 P\n X,Y,Z\nKAPPA 2\n 1.0 1.0\n 1.0 1.2\n"
           "DUMMY 1\nDUMY 0.62 0.50 0.50 DQ1\nATOMS 3\n" +
           atom_block(1, "O1", 1, "0.50 0.50 0.50", "O", o1_axes + " QUA K1",
                      "6.0 0.0 0.05 0.02 -0.1 0.03 0.02 0.01 -0.02 0.04") +
           atom_block(2, "H1", 1, "0.62 0.50 0.50", "H", h1_axes + " QUA K2", h1_pops) +
           atom_block(3, "H2", 1, h2_xyz, "H", "ZX O1 H1 QUA K2", pops);
  };
  const std::string bent = "0.46 0.60 0.50", straight = "0.38 0.50 0.50";
  struct Case {
    const char* what;
    std::string model;
    const char* fault;  // empty: the run must succeed
  };
  const Case cases[] = {
      {"valid frames", model("ZX H1 H2", "ZX O1 H2", bent, pops), ""},
      {"second axis atom is the atom itself", model("ZX H1 H2", "ZX O1 H1", bent, pops),
       "zero length axis vector,  atom :H1"},
      {"both axis atoms the same", model("ZX H1 H2", "ZX O1 O1", bent, pops), "zero length axis vector,  atom :H1"},
      {"three collinear atoms", model("ZX H1 H2", "ZX O1 H2", straight, pops), "zero length axis vector,  atom :O1"},
      {"a dummy at the atom's own place", model("ZX H1 H2", "ZX O1 DQ1", bent, pops),
       "zero length axis vector,  atom :H1"},
      // A 3ZX frame with an atom named twice still has finite axes.
      {"3ZX second and third axis atoms the same", model("3ZX H1 H2 H2", "ZX O1 H2", bent, pops),
       "same axis atom twice in local axes,  atom :O1"},
      {"3ZX third axis atom a dummy on the first", model("3ZX H1 H2 DQ1", "ZX O1 H2", bent, pops),
       "same axis atom twice in local axes,  atom :O1"},
      {"an axis atom that does not exist", model("ZX H1 H2", "ZX O1 X9", bent, pops),
       "Atom not found for local axes, Direction #2"},
      // No multipole to place: the run goes on.
      {"no frame but no multipoles", model("ZX H1 H2", "ZX O1 H1", bent, "1.0 0.0 0 0 0 0 0 0 0 0"), ""},
  };
  const std::string commands[] = {"WRIT\nDIPO\nY\nN\nCOOR\nout.pdb\n", "CRIT\nSTAT\nTOT\n55501\nout.dat\nB\n\n\n"};
  for (const Case& c : cases)
    for (const std::string& cmd : commands) {
      TempDir dir("vzerna_frames_");
      dir.write("home/.config/zerna/zerna.ini", ini_with_tables());
      dir.write("m.par", c.model);
      dir.write("w.inp", "m.par\n" + cmd + "END\n");
      const ExeRun r = run_vzerna(dir, "w.inp", "", true);
      const std::string out = cmd[0] == 'W' ? "out.pdb" : "out.dat";
      const std::string tag = std::string(c.what) + " / " + cmd.substr(0, 4);
      if (*c.fault == '\0') {
        ASSERT_EQ(r.status, 0) << tag << "\n" << r.console;
        const std::string text = vt::lower(dir.slurp(out));
        EXPECT_FALSE(text.empty()) << tag;
        for (const char* bad : {"nan", "inf"}) EXPECT_EQ(text.find(bad), std::string::npos) << tag;
      } else {
        EXPECT_NE(r.status, 0) << tag << "\n" << r.console;
        EXPECT_NE(r.console.find(c.fault), std::string::npos) << tag << "\n" << r.console;
        EXPECT_FALSE(dir.exists(out)) << tag;
      }
    }
}

TEST(LocalFrames, FramesFollowTheModelRead) {
  // A later model with more atoms gets a frame for every atom.
  Session s;
  load_model(s, monoclinic_model());
  coordsys(s.st());
  EXPECT_EQ(s.st().densitymodule.dloc.size(), 3u);
  load_model(s, kPeptide, "peptide.par");
  coordsys(s.st());
  const Molecule& m = s.st().params.dens_molecul;
  ASSERT_EQ(s.st().densitymodule.dloc.size(), 11u);
  for (int i = 0; i < 11; ++i) {
    const AtomFrame& f = s.st().densitymodule.dloc[static_cast<size_t>(i)];
    // Monopole atoms get no frame; the peptide's 3ZX carbon lies in the
    // plane of its three axis atoms with their sum along its first axis.
    if (m.atom[static_cast<size_t>(i)].npol < 2 || m.atom[static_cast<size_t>(i)].axsgn == '3') continue;
    Vec3 c[3];
    for (int k = 0; k < 3; ++k) c[k] = mat_vec(m.fract2orth, f[static_cast<size_t>(k)]);
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b)
        EXPECT_NEAR(c[a][0] * c[b][0] + c[a][1] * c[b][1] + c[a][2] * c[b][2], a == b ? 1.0 : 0.0, 1e-12)
            << m.atom[static_cast<size_t>(i)].atom;
  }
}

}  // namespace
}  // namespace vzerna::vztest
