// Models and a set-up of the density tests: a parameter file with the
// shipped tables, its atoms under the kept operators in the Cartesian frame
// of the cell, and the density of a type evaluated on them.
#pragma once

#include <random>
#include <string>

#include "grid_fixture.h"
#include "properties/core/dispatcher.h"
#include "properties/density/density.h"
#include "properties/density/density_model.h"
#include "properties/model/contrib.h"
#include "properties/model/library.h"

namespace vzerna::vztest {

struct DensitySession {
  Session s;
  DensitySession(const std::string& model, const std::string& codes) {
    load_model(s, model);
    s.st().filemodule.tablfil = data_file("zerna.tab");
    s.st().filemodule.wavefil = data_file("WAVEF");
    set_library(s.st());
    keep_codes(s, codes);
  }
  VZernaState& st() { return s.st(); }
  void setup(const std::string& type) {
    VZernaState& st = s.st();
    st.calcul_option.denstype = vt::pad(type, 4);
    const Molecule& m = st.params.dens_molecul;
    ContribList list;
    int n = 0;
    symopatome2(st, st.symmmodule.keep, m, list, n, "CONTRIB", "SELE", m.natm * st.symmmodule.keep.nsym, m.maskatom,
                cartesian_frame(m));
    density_setup(st, std::move(list), n);
  }
  double rho(const Vec3& p) { return eval_density_value(s.st().densitymodule.model, p); }
  DensityDerivs derivs(const Vec3& p) {
    DensityDerivs d;
    eval_density(s.st().densitymodule.model, p, 2, d);
    return d;
  }
  Vec3 nucleus(int a) {
    const Molecule& m = s.st().params.dens_molecul;
    return mat_vec(m.fract2orth, m.atom[static_cast<size_t>(a - 1)].xyz);
  }
};

// The largest errors of the analytic gradient and Hessian of the current
// set-up at the points, against five-point differences of the value and
// of the analytic gradient (step h, error of order h^4), with the largest
// components; the value of the derivative evaluation is the plain one.
struct DerivErrors {
  double gscale = 0, hscale = 0, gerr = 0, herr = 0;
};
inline DerivErrors derivative_errors(DensitySession& d, const std::vector<Vec3>& pts, double h, const std::string& what) {
  auto fd = [&](const Vec3& p, int i, auto f) {
    auto at = [&](double s) {
      Vec3 q = p;
      q[i] += s;
      return f(q);
    };
    return (at(-2 * h) - 8 * at(-h) + 8 * at(h) - at(2 * h)) / (12 * h);
  };
  DerivErrors e;
  const int pair[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
  for (const Vec3& p : pts) {
    const DensityDerivs a = d.derivs(p);
    EXPECT_NEAR(a.rho, d.rho(p), 1e-14 * std::max(1.0, std::fabs(a.rho))) << what;
    for (int i = 0; i < 3; ++i) {
      e.gscale = std::max(e.gscale, std::fabs(a.grad[i]));
      e.gerr = std::max(e.gerr, std::fabs(a.grad[i] - fd(p, i, [&](const Vec3& q) { return d.rho(q); })));
    }
    for (int k = 0; k < 6; ++k) {
      const int i = pair[k][0], j = pair[k][1];
      e.hscale = std::max(e.hscale, std::fabs(a.hess[static_cast<size_t>(k)]));
      e.herr = std::max(e.herr, std::fabs(a.hess[static_cast<size_t>(k)] -
                                          fd(p, j, [&](const Vec3& q) { return d.derivs(q).grad[i]; })));
    }
  }
  return e;
}

// A batch session on the L-alanine model of the example, running one
// command word on the dialogue lines given; the fatal message, "" when none.
struct Commands {
  Session s;
  Commands() {
    load_model(s, slurp(source_file("examples/first-run/true.par")), "alanine.par");
    s.st().filemodule.tablfil = data_file("zerna.tab");
    s.st().filemodule.wavefil = data_file("WAVEF");
    s.st().filemodule.paramread = true;
  }
  std::string run(const std::string& word, const std::string& answers) {
    s.feed(answers);
    return s.fatal([&] { select(s.st(), word); });
  }
};

// Populations of one atom up to level `npol` (1 monopoles .. 7 64-poles),
// on the lines of the parameter file; random multipoles of size `size`.
inline std::string random_pops(int npol, double pval, double size, unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(-size, size);
  const int per_line[7] = {2, 3, 5, 7, 9, 11, 13};
  std::string s = std::to_string(pval) + " " + std::to_string(u(g));
  for (int k = 1; k < npol; ++k) {
    if (k >= 3) s += "\n";
    for (int i = 0; i < per_line[k]; ++i) s += " " + std::to_string(u(g));
  }
  return s;
}

// Three atoms in P 1 21 1 (beta = 100) with LEVEL kappa' sets: C1 carries
// every multipole up to the 64-poles, C2 the quadrupoles, O1 the octupoles.
inline std::string sixty_four_pole_model() {
  return "CELL 7.1 8.3 9.2 90.0 100.0 90.0 0.71073\nSYMM 2 P\n X,Y,Z\n -X,Y+1/2,-Z\nKAPPA 2 LEVEL\n"
         " 0.97 0.90 0.95 1.00 1.05 1.10 1.15 1.20\n 1.02 1.10 0.92 1.08 0.96 1.04 1.00 0.98\nATOMS 3\n"
         "ATOM 1 C1 RES 1 0.300 0.400 0.200 1.0 1 C\nZX C2 O1 64P K1\nUISO 0.02\n" +
         random_pops(7, 4.05, 0.15, 1) +
         "\nATOM 2 C2 RES 1 0.450 0.420 0.250 1.0 1 C\nZX C1 O1 QUA K2\nUISO 0.02\n" + random_pops(3, 3.9, 0.1, 2) +
         "\nATOM 3 O1 RES 1 0.280 0.550 0.220 1.0 1 O\nZX C1 C2 OCT K1\nUISO 0.02\n" + random_pops(4, 6.1, 0.1, 3) +
         "\n";
}

// 1,4-Dichlorobenzene on the inversion centre at the origin of P b c a
// (hand-made spherical model; 55505 is the other half of the molecule).
inline const char* kDichlorobenzene = R"(! 1,4-dichlorobenzene
CELL     7.4000   6.1000  14.6000  90.0000  90.0000  90.0000  0.71073
SYMM     4   P   CENTRO
 X , Y,  Z
 1/2-X , -Y,  1/2+Z
 -X , 1/2+Y,  1/2-Z
 1/2+X , 1/2-Y,  -Z
EQUIV    55551
SCALE  1   1.0
DUMMY      0
KAPPA      3
   1.000000   1.000000
   1.000000   1.000000
   1.000000   1.000000
ATOMS      6
ATOM     1  Cl1   MOL    1   0.022420   0.137120  -0.206270  1.0000   1 Cl
 ZX  C1        C2           MON  K1      V0   M0   Q0
UISO  0.028000
 7.00000  0.
ATOM     2  C1    MOL    1   0.009960   0.060890  -0.091600  1.0000   1 C
 ZX  Cl1       C2           MON  K2      V0   M0   Q0
UISO  0.020000
 4.00000  0.
ATOM     3  C2    MOL    1  -0.157180   0.044540  -0.048690  1.0000   1 C
 ZX  C1        C3           MON  K2      V0   M0   Q0
UISO  0.021000
 4.00000  0.
ATOM     4  H2    MOL    1  -0.264600   0.074980  -0.081970  1.0000   1 H
 ZX  C2        C1           MON  K3      V0   M0   Q0
UISO  0.025000
 1.00000  0.
ATOM     5  C3    MOL    1  -0.167130  -0.016360   0.042910  1.0000   1 C
 ZX  C2        H3           MON  K2      V0   M0   Q0
UISO  0.021000
 4.00000  0.
ATOM     6  H3    MOL    1  -0.281360  -0.027540   0.072240  1.0000   1 H
 ZX  C3        C2           MON  K3      V0   M0   Q0
UISO  0.025000
 1.00000  0.
STOP
)";

// Corundum on hexagonal axes (R -3 c, a = 4.759, c = 12.991 A; hand-made
// near the published Al z and O x), spherical atoms, with the given EQUIV
// line ("" for none).
inline std::string corundum_model(const std::string& equiv) {
  return std::string(R"(! corundum
CELL     4.7590   4.7590  12.9910  90.0000  90.0000 120.0000  0.71073
SYMM     6   R   CENTRO
 X , Y,  Z
 -Y , X-Y,  Z
 -X+Y , -X,  Z
 Y , X,  1/2-Z
 X-Y , -Y,  1/2-Z
 -X , -X+Y,  1/2-Z
)") + (equiv.empty() ? std::string() : equiv + "\n") +
         R"(SCALE  1   1.000000
DUMMY      0
KAPPA      2
   1.000000   1.000000
   1.000000   1.000000
ATOMS      2
ATOM     1  Al1   MOL    1   0.000000   0.000000   0.352100  1.0000   1 Al
3ZX  O1        O1_SYM55502 O1_SYM55503   MON  K1      V0   M0   Q0
UISO  0.003000
 3.00000  0.
ATOM     2  O1    MOL    1   0.306400   0.000000   0.250000  1.0000   1 O
bZX  Al1       Al1_SYM55504    MON  K2      V0   M0   Q0
UISO  0.003500
 6.00000  0.
STOP
)";
}

}  // namespace vzerna::vztest
