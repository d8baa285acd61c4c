// Radial potential functions in closed form (incomplete integrals of
// t^m exp(-zeta t)) and the tables built from them once per set-up: the
// deformation levels of every species (rval) and its neutral spherical
// atom, core and valence per electron (piam), so that a map point costs
// table look-ups only.
#include <cmath>

#include "Lib/fortran_io.h"
#include "properties/core/errors.h"
#include "properties/core/run_io.h"
#include "properties/potential/potential.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

// All radial tables run in u = sqrt(r) from the nucleus: a centred
// quadratic in u follows the steep core potentials of heavy atoms, and the
// deformation levels (r^l at the nucleus, bent within 0.1 A of it) to 1e-6
// of their largest value with a few thousand points, where steps in r
// would need tens of thousands.
constexpr double kRootStep = 0.002;
const int kRootPoints = static_cast<int>(std::sqrt(constantes::pot_limit) / kRootStep) + 3;

// Potential (e/A, electrons negative) at r of the spherical charge whose
// radial distribution is c t^n exp(-a t) per A of radius.
double shell_potential(double c, int n, double a, double r) {
  if (r == 0.0) return -c * rexp(1, n - 1, a, 0.0);  // the limit at the nucleus
  return -c * (rexp(0, n, a, r) / r + rexp(1, n - 1, a, r));
}

// prad without its window; at r = 0 its limit, the outer integral alone
// for l = 0 and 0 above.
double level_potential(double coef, int n, double zeta, int l, double r) {
  if (r == 0.0) return l == 0 ? -coef * rexp(1, n + 1, zeta, 0.0) : 0.0;
  const double A = rexp(0, n + l + 2, zeta, r) / std::pow(r, l + 1);
  const double B = std::pow(r, l) * rexp(1, n - l + 1, zeta, r);
  return -(B + A) * coef / (2 * l + 1);
}

}  // namespace

void QuadTable::build(const double* y, int n, double x0_, double h_, int kmin_, int kmax_) {
  x0 = x0_;
  h = h_;
  inv_h = 1.0 / h_;
  kmin = kmin_;
  kmax = kmax_;
  c.assign(3 * static_cast<size_t>(n), 0.0);
  for (int k = kmin; k <= kmax && k + 1 < n; ++k) {
    const double y0 = y[k - 1], y1 = y[k], y2 = y[k + 1];
    double* q = &c[3 * static_cast<size_t>(k)];
    q[0] = y1;
    q[1] = (y2 - y0) / (2.0 * h);
    q[2] = (y2 - 2.0 * y1 + y0) / (2.0 * h * h);
  }
}

double en(int m, double x) {
  double s = 1.0, t = 1.0;
  for (int k = 1; k <= m; ++k) {
    t = t * x / k;
    s += t;
  }
  return s;
}

double rexp(int flag, int m, double zeta, double r) {
  const double x = zeta * r;
  double a = 1.0 / zeta;
  for (int b = 1; b <= m; ++b) a = b * a / zeta;
  const double e = std::exp(-x);
  if (flag != 0) return en(m, x) * e * a;
  if (x >= m + 1) return (1.0 - en(m, x) * e) * a;
  double g = 1.0;
  for (int k = 1; k <= m + 1; ++k) g = g * x / k;
  double t = g;
  if (g != 0.0)
    // Summed to full precision: a looser stop leaves errors of 1e-8 in the tables.
    for (int k = m + 2; t / g >= 1.0e-16; ++k) {
      t = t * x / k;
      g += t;
    }
  return e * g * a;
}

double prad(double coef, int n, double zeta, int l, double r) {
  if (r < 1.0e-6 || r > constantes::pot_limit) return 0.0;
  return level_potential(coef, n, zeta, l, r);
}

double interpol3(VZernaState& st, double x1, double x2, double x3, double y1, double y2, double y3, double x) {
  const double D = x2 * x1 * x1 + x3 * x3 * x1 + x3 * x2 * x2 - x2 * x3 * x3 - x3 * x1 * x1 - x1 * x2 * x2;
  if (std::fabs(D) < 1.0e-10) errorw(st, 0, "ERROR IN INTERPOLATION", "Pb in ipol function in elsub with T");
  const double b = (x1 * x1 * y2 + x3 * x3 * y1 + x2 * x2 * y3 - x3 * x3 * y2 - x1 * x1 * y3 - x2 * x2 * y1) / D;
  const double c = (x2 * y1 + x1 * y3 + x3 * y2 - x2 * y3 - x3 * y1 - x1 * y2) / D;
  const double a = (x3 * x3 * x1 * y2 + x3 * x2 * x2 * y1 + x2 * x1 * x1 * y3 - x2 * x3 * x3 * y1 - x1 * x2 * x2 * y3 -
                    x3 * x1 * x1 * y2) /
                   D;
  return b * x + c * x * x + a;
}

void eleradial(VZernaState& st) {
  chk(st, "start eleradial ");
  PotentialModule& pm = st.potential;
  const auto& chem = st.atomtypemodule.chemicallist;
  const int nchem = static_cast<int>(chem.size());
  pm.rval_cols = 7 * nchem;
  pm.rval.assign(static_cast<size_t>(kRootPoints) * static_cast<size_t>(pm.rval_cols), 0.0);
  pm.rval_q.assign(static_cast<size_t>(pm.rval_cols), QuadTable());
  for (int s = 0; s < nchem; ++s) {
    const ChemicalType& c = chem[static_cast<size_t>(s)];
    for (int L = 0; L < 7; ++L) {
      const int col = 7 * s + L;
      double* y = &pm.rval[static_cast<size_t>(col) * static_cast<size_t>(kRootPoints)];
      const size_t Ls = static_cast<size_t>(L);
      for (int k = 0; k < kRootPoints; ++k) {
        const double u = kRootStep * k, r = u * u;
        // The readers stop at pot_limit: the last nodes carry the function
        // on, so that no quadratic before the limit bends to a zero.
        if (L == 0 && c.mono_wave) {
          // P00 of a MONO ... WAVE species: the normalised density of its
          // MONO orbitals, R(t) with integral R t^2 dt = 1.
          double v = 0.0;
          for (int t = 0; t < c.p00.count; ++t) {
            const size_t T = static_cast<size_t>(t);
            if (c.p00.vale[T] != 0.0) v += shell_potential(c.p00.vale[T], c.p00.power[T] + 2, c.p00.expo[T], r);
          }
          y[k] = v;
        } else {
          y[k] = level_potential(c.coef_slater[Ls], c.nl_slater[Ls], c.alpha_slater[Ls], L, r);
        }
      }
      pm.rval_q[static_cast<size_t>(col)].build(y, kRootPoints, 0.0, kRootStep, 1, kRootPoints - 2);
    }
  }
  chk(st, "done  eleradial ");
}

void eleiampot(VZernaState& st) {
  chk(st, " Entering eleiampot");
  PotentialModule& pm = st.potential;
  const auto& chem = st.atomtypemodule.chemicallist;
  const int nchem = static_cast<int>(chem.size());
  if (nchem < 1)
    errorw(st, nchem, "Pb in eleiampot the number of chemical species is invalid!", "Variable : nchemlist");
  chk(st, fio::fmt("(A,I4)", {"NPTS  number of interpolation points ", kRootPoints}));
  pm.piam_nchem = nchem;
  pm.piam.assign(static_cast<size_t>(kRootPoints) * static_cast<size_t>(nchem) * 2, 0.0);
  pm.piam_q.assign(static_cast<size_t>(nchem) * 2, QuadTable());
  const auto& shells = st.atomchem.shells;
  for (int s = 0; s < nchem; ++s) {
    const ChemicalType& c = chem[static_cast<size_t>(s)];
    double* core = &pm.piam[static_cast<size_t>(kRootPoints) * static_cast<size_t>(s)];
    double* vale = &pm.piam[static_cast<size_t>(kRootPoints) * static_cast<size_t>(s + nchem)];
    for (int i = 0; i < kRootPoints; ++i) {
      const double u = kRootStep * i, r = u * u;
      if (static_cast<size_t>(s) >= shells.size()) break;
      for (const RadialTerms& t : shells[static_cast<size_t>(s)])
        for (int k = 0; k < t.count; ++k) {
          const size_t K = static_cast<size_t>(k);
          // The shells hold densities per volume; 4 pi t^2 makes them radial
          // distributions.
          const int n = t.power[K] + 2;
          if (t.core[K] != 0.0) core[i] += shell_potential(constantes::fpi * t.core[K], n, t.expo[K], r);
          if (t.vale[K] != 0.0) vale[i] += shell_potential(constantes::fpi * t.vale[K], n, t.expo[K], r);
        }
    }
    pm.piam_q[static_cast<size_t>(2 * s)].build(core, kRootPoints, 0.0, kRootStep, 1, kRootPoints - 2);
    pm.piam_q[static_cast<size_t>(2 * s + 1)].build(vale, kRootPoints, 0.0, kRootStep, 1, kRootPoints - 2);
    chk(st, fio::fmt("(/3A)", {" ELECTROSTATIC POTENTIAL OF NEUTRAL ", " SPHERICAL ATOM : ", c.name}));
    chk(st, "");
    const double umax = kRootStep * (kRootPoints - 1);
    chk(st, fio::fmt("(A,F6.2,A,F5.3,A)", {"POT(IAM) FROM R=0 TO R=", umax * umax, "A IN STEPS OF SQRT(R)=",
                                           kRootStep, "A**0.5"}));
  }
  chk(st, "ELEIAMPOT end loop through atom chemlist");
  chk(st, " eleiampot done ...");
}

double potrd(const PotentialModule& pm, double r, int col) {
  if (r > constantes::pot_limit) return 0.0;
  return pm.rval_q[static_cast<size_t>(col)].at_root(r);
}

}  // namespace vzerna
