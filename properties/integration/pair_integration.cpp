// Atom-pairwise spherical integration: quadrature grids built once per
// chemical type, the density of one contributing copy from the model's
// evaluator (built for the density keyword on contrib_dens), the potential
// from the caller.
#include "properties/integration/pair_integration.h"

#include <algorithm>
#include <cmath>

#include "properties/core/vtext.h"
#include "properties/density/density_layout.h"
#include "properties/density/density_model.h"
#include "properties/density/harmonics.h"
#include "properties/integration/integ_records.h"
#include "properties/model/species.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

// Converts an angular mean into an integral over the sphere, since the angular weights sum to 1.
constexpr double kFourPi = 12.566370614359172;
using density_layout::kCut;
using density_layout::kTaper;

// Fills the grid on the first request for a type and reuses it afterwards. The key is the exact
// string, so callers pass names padded to the same width to share one entry.
const RadialGrid& radial_grid(PairQuadrature& q, const std::string& chemat) {
  auto it = q.radial.find(chemat);
  if (it != q.radial.end()) return it->second;
  RadialGrid& g = q.radial[chemat];
  radial_weighting_scheme(chemat, g.r, g.W);
  return g;
}

// The one-copy evaluator of contrib_dens for the keyword.
const DensityModel& pair_density(VZernaState& st, const std::string& kw) {
  // One model is cached at a time. Asking for another keyword rebuilds it in place, so a reference
  // returned earlier then shows the new density. Only the padded keyword is compared: while ready
  // is true, a changed contrib_dens does not trigger a rebuild.
  PairQuadrature& q = st.integration.pair;
  const std::string k = vt::pad(vt::trim(kw), 4);
  if (q.ready && q.keyword == k) return q.density;
  // The builder receives the whole state, so the requested keyword is put into denstype for the
  // call only and the caller's setting is restored afterwards.
  const std::string saved = st.calcul_option.denstype;
  st.calcul_option.denstype = k;
  // A singular plane matrix cannot serve as a basis, so the crystal's fractional-to-orthogonal
  // matrix takes over.
  const Mat3& P =
      std::fabs(det3(st.planmodule.vecpl)) > 1e-12 ? st.planmodule.vecpl : st.params.dens_molecul.fract2orth;
  build_density_model(st, st.atom_contrib.contrib_dens, P, q.density);
  st.calcul_option.denstype = saved;
  q.keyword = k;
  q.ready = true;
  return q.density;
}

void gauss_legendre(PairQuadrature& q) {
  const int n = static_cast<int>(q.gauss_x.size());
  for (int i = 0; i < n; ++i) {
    double x = std::cos(3.141592653589793 * (i + 0.75) / (n + 0.5)), dp = 1.0;
    for (int it = 0; it < 100; ++it) {
      double p0 = 1.0, p1 = x;
      for (int m = 2; m <= n; ++m) {
        const double p2 = ((2 * m - 1) * x * p1 - (m - 1) * p0) / m;
        p0 = p1;
        p1 = p2;
      }
      // The recurrence has left P_n in p1 and P_(n-1) in p0, which is what this derivative formula
      // needs. The roots lie strictly inside (-1, 1), so the divisor is not zero there.
      dp = n * (x * p1 - p0) / (x * x - 1.0);
      const double dx = p1 / dp;
      x -= dx;
      if (std::fabs(dx) < 1e-15) break;
    }
    q.gauss_x[static_cast<size_t>(i)] = x;
    q.gauss_w[static_cast<size_t>(i)] = 2.0 / ((1.0 - x * x) * dp * dp);
  }
  q.gauss_ready = true;
}

}  // namespace

// Integrates the copy's electron density, centred at c, over 1/|r - x|. Angular moments are
// computed once, then combined with the radial functions at each radius, so the singularity at x
// never has to be sampled.
double copy_coulomb_potential(VZernaState& st, const DensityModel& dm, size_t copy, const Vec3& c, const Vec3& x) {
  PairQuadrature& q = st.integration.pair;
  if (q.angular.w.empty()) spherical_weighting_scheme(q.angular);
  if (!q.gauss_ready) gauss_legendre(q);
  const Vec3 d{x[0] - c[0], x[1] - c[1], x[2] - c[2]};
  const double R = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // At R = 0 any direction will do: r</r> is then 0 and only the L = 0 term, which has no
  // direction, survives.
  const Vec3 n = R > 0.0 ? Vec3{d[0] / R, d[1] / R, d[2] / R} : Vec3{0.0, 0.0, 1.0};
  // 1/|r - x| = sum_L r<^L / r>^(L+1) P_L(u.n): the angular integral of a
  // level's harmonic polynomial times P_L is exact on the 1202 directions.
  const size_t nl = copy_levels(dm, copy);
  // These fixed arrays hold at most kMaxOrder + 1 levels, which bounds nl.
  int lev[kMaxOrder + 1] = {};
  double a[kMaxOrder + 1][kMaxOrder + 1] = {};
  if (nl > 0) {
    const AtomDensity& A = dm.atoms[static_cast<size_t>(dm.copies[copy].atom)];
    for (size_t i = 0; i < nl; ++i) lev[i] = A.levels[i].l;
    double S[kMaxOrder + 1], P[kMaxOrder + 1];
    for (size_t k = 0; k < q.angular.w.size(); ++k) {
      const auto& u = q.angular.u[k];
      copy_angular(dm, copy, Vec3{u[0], u[1], u[2]}, S);
      const double t = u[0] * n[0] + u[1] * n[1] + u[2] * n[2];
      P[0] = 1.0;
      P[1] = t;
      for (int L = 2; L <= kMaxOrder; ++L) P[L] = ((2 * L - 1) * t * P[L - 1] - (L - 1) * P[L - 2]) / L;
      const double w = kFourPi * q.angular.w[k];
      // Every L up to the level's order is kept, so lower-degree parts of its polynomial count
      // too; higher L integrate to zero.
      for (size_t i = 0; i < nl; ++i)
        for (int L = 0; L <= lev[i]; ++L) a[i][L] += w * S[i] * P[L];
    }
  }
  double sum = 0.0;
  const auto gauss = [&](double lo, double hi) {
    const double h = 0.5 * (hi - lo), m = 0.5 * (hi + lo);
    for (size_t g = 0; g < q.gauss_x.size(); ++g) {
      const double r = m + h * q.gauss_x[g];
      double f = 0.0, Rr[kMaxOrder + 1];
      copy_radial(dm, copy, r, f, Rr);
      const double rl = std::min(r, R), rg = std::max(r, R);
      // The spherical part f contributes through L = 0 alone. Kl[L] is r<^L / r>^(L+1): for r = 1
      // and R = 2 it runs 0.5, 0.25, 0.125.
      double K = 1.0 / rg, v = kFourPi * f * K, Kl[kMaxOrder + 1];
      Kl[0] = K;
      for (int L = 1; L <= kMaxOrder; ++L) Kl[L] = Kl[L - 1] * rl / rg;
      for (size_t i = 0; i < nl; ++i)
        for (int L = 0; L <= lev[i]; ++L) v += Rr[i] * a[i][L] * Kl[L];
      sum += h * q.gauss_w[g] * r * r * v;
    }
  };
  // Pieces no longer than 0.5 A, cut where the density's taper starts and
  // ends (nothing beyond).
  const auto piece = [&](double lo, double hi) {
    // Clipping here lets callers pass bounds beyond the cutoff; a piece lying wholly outside it
    // adds nothing.
    hi = std::min(hi, kCut);
    if (hi <= lo) return;
    if (lo < kTaper && hi > kTaper) {
      const double t = kTaper;
      for (int s = 0; s < 2; ++s) {
        const double a0 = s == 0 ? lo : t, b0 = s == 0 ? t : hi;
        // A length of 1.2 gives ceil(2.4) = 3 equal parts of 0.4.
        const int m = std::max(1, static_cast<int>(std::ceil((b0 - a0) / 0.5)));
        for (int j = 0; j < m; ++j) gauss(a0 + (b0 - a0) * j / m, a0 + (b0 - a0) * (j + 1) / m);
      }
      return;
    }
    const int m = std::max(1, static_cast<int>(std::ceil((hi - lo) / 0.5)));
    for (int j = 0; j < m; ++j) gauss(lo + (hi - lo) * j / m, lo + (hi - lo) * (j + 1) / m);
  };
  // Inside R halving towards the nucleus (its cusp), outside doubling from
  // R (the kernel's scale), so the kink of the kernel at R is a bound.
  if (R > 0.0) {
    double p = R;
    int halvings = 0;
    // For R = 1 this stops after 14 halvings at about 6.1e-5. Doubling then retraces the same
    // values back to R, so the pieces meet without gap or overlap.
    while (p > 1e-4 && halvings < 40) {
      p *= 0.5;
      ++halvings;
    }
    piece(0.0, p);
    for (; p < R; p *= 2.0) piece(p, std::min(2.0 * p, R));
  }
  for (double p = R > 0.0 ? R : 1e-4; p < kCut; p *= 2.0) piece(p, 2.0 * p);
  // With R = 0 the doubling started at 1e-4, so this adds the small sphere it left out.
  if (R <= 0.0) piece(0.0, 1e-4);
  return sum;
}

bool density_has_nuclei(const std::string& dens_kw) {
  const std::string k = vt::trim(dens_kw);
  return k == "TOT" || k == "NUC" || k == "C+N" || k == "NEU" || k == "SPH";
}

// No r * r factor appears here, unlike in the Gauss pieces above, so the radial weights W must
// already contain it.
double atom_centred_integral(VZernaState& st, const std::string& chemat, const Vec3& c,
                             const std::function<double(const Vec3&)>& f) {
  PairQuadrature& q = st.integration.pair;
  if (q.angular.w.empty()) spherical_weighting_scheme(q.angular);
  const RadialGrid& rg = radial_grid(q, chemat);
  double s = 0.0;
  for (int j = 0; j < kRadialPoints; ++j) {
    const double r = rg.r[static_cast<size_t>(j)], W = rg.W[static_cast<size_t>(j)];
    double shell = 0.0;
    for (int k = 0; k < kAngularPoints; ++k) {
      const auto& u = q.angular.u[static_cast<size_t>(k)];
      shell += q.angular.w[static_cast<size_t>(k)] * f(Vec3{c[0] + r * u[0], c[1] + r * u[1], c[2] + r * u[2]});
    }
    s += W * shell;
  }
  return kFourPi * s;
}

// Same quadrature as atom_centred_integral, but the density is assembled from radial and angular
// factors, avoiding a full evaluation at each point.
double copy_centred_integral(VZernaState& st, const std::string& chemat, const DensityModel& dm, size_t copy,
                             const Vec3& c, const std::function<double(const Vec3&)>& v) {
  PairQuadrature& q = st.integration.pair;
  if (q.angular.w.empty()) spherical_weighting_scheme(q.angular);
  const RadialGrid& rg = radial_grid(q, chemat);
  const size_t nl = copy_levels(dm, copy), na = q.angular.w.size();
  // Angular sums of every level per direction, once for all shells.
  std::vector<double>& S = q.angular_sums;
  // This buffer is shared through the state and stays in use while v is called, so v must not
  // re-enter this function.
  S.resize(na * nl);
  for (size_t k = 0; k < na; ++k) {
    const auto& u = q.angular.u[k];
    copy_angular(dm, copy, Vec3{u[0], u[1], u[2]}, S.data() + k * nl);
  }
  double R[kMaxOrder + 1];
  double s = 0.0;
  for (int j = 0; j < kRadialPoints; ++j) {
    const double r = rg.r[static_cast<size_t>(j)], W = rg.W[static_cast<size_t>(j)];
    double f = 0.0;
    copy_radial(dm, copy, r, f, R);
    double shell = 0.0;
    for (size_t k = 0; k < na; ++k) {
      const double* Sk = S.data() + k * nl;
      double rho = f;
      for (size_t i = 0; i < nl; ++i) rho += R[i] * Sk[i];
      // Skips the potential call, usually the costly part, where there is no density.
      if (rho == 0.0) continue;
      const auto& u = q.angular.u[k];
      shell += q.angular.w[k] * rho * v(Vec3{c[0] + r * u[0], c[1] + r * u[1], c[2] + r * u[2]});
    }
    s += W * shell;
  }
  return kFourPi * s;
}

// ia counts from 1. The two keywords handled first need no model, so they leave the cached one
// untouched.
double atom_density(VZernaState& st, const Vec3& p, int ia, const std::string& kw) {
  const std::string k = vt::trim(kw);
  if (k == "UNI") return 1.0;
  if (k == "NUC") return 0.0;
  return eval_copy_density(pair_density(st, kw), static_cast<size_t>(ia - 1), p);
}

double integra_atompairwise_spheric(VZernaState& st, int ia, int ib, const std::string& dens_kw,
                                    const std::string& pot_kw, const PairPotential& atom_potential,
                                    const PairNucleus& nucleus) {
  const AtomContrib& A = st.atom_contrib.contrib_dens[static_cast<size_t>(ia - 1)];
  const AtomType& at = st.params.dens_molecul.atom[static_cast<size_t>(A.id_nato - 1)];
  const Vec3 c = A.atomuv;
  const std::string k = vt::trim(dens_kw);
  double elec = 0.0;
  const size_t copy = static_cast<size_t>(ia - 1);
  // Points into the single cached model, so atom_potential must not request another density
  // keyword during the integration.
  const DensityModel* dm = k == "UNI" || k == "NUC" ? nullptr : &pair_density(st, dens_kw);
  bool centred = false;
  if (dm && copy < dm->copies.size()) {
    const Vec3& pos = dm->copies[copy].pos;
    // The factored route holds only if the model places the copy at the grid centre and its
    // density splits into radial and angular parts; otherwise the general integral below is used.
    centred = std::fabs(pos[0] - c[0]) + std::fabs(pos[1] - c[1]) + std::fabs(pos[2] - c[2]) < 1e-12 &&
              copy_splits(*dm, copy);
  }
  Vec3 xb{};
  // Stays 0 without a nucleus callback, which selects the direct integration of the full
  // potential.
  const double zb = centred && nucleus ? nucleus(ib, pot_kw, xb) : 0.0;
  if (centred && zb != 0.0) {
    // B's nucleus lies off the grid's centre: take its share as zb times
    // the potential of A's electrons there, the rest of B's potential is
    // smooth.
    elec = copy_centred_integral(st, vt::pad(at.chemat, 4), *dm, copy, c, [&](const Vec3& p) {
      const double dx = p[0] - xb[0], dy = p[1] - xb[1], dz = p[2] - xb[2];
      const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
      // Near the nucleus the quotient would blow up, so the potential is taken as returned.
      const double v = atom_potential(p, ib, pot_kw);
      // Where the potential leaves the nucleus out, so does its remainder.
      return r < 1.0e-6 ? v : v - zb / r;
    });
    // Adds back exactly what the integrand subtracted: the integral of rho * v equals that of rho
    // * (v - zb / r) plus zb times that of rho / r.
    elec += zb * copy_coulomb_potential(st, *dm, copy, c, xb);
  } else if (centred) {
    elec = copy_centred_integral(st, vt::pad(at.chemat, 4), *dm, copy, c,
                                 [&](const Vec3& p) { return atom_potential(p, ib, pot_kw); });
  } else if (k != "NUC") {
    elec = atom_centred_integral(st, vt::pad(at.chemat, 4), c, [&](const Vec3& p) {
      // Without a model the density is uniform, equal to 1; the nuclei-only keyword skips this
      // branch and leaves elec at 0.
      const double rho = dm ? eval_copy_density(*dm, copy, p) : 1.0;
      return rho == 0.0 ? 0.0 : rho * atom_potential(p, ib, pot_kw);
    });
  }
  double nuc = 0.0;
  if (density_has_nuclei(dens_kw)) {
    const double Z = get_z_atomic_1(st, at.chemat);
    // The site weight of the electrons (density evaluator), so that a
    // neutral atom stays neutral.
    nuc = atom_potential(c, ib, pot_kw) * Z * occupancy_weight(at);
  }
  // Electron density is counted as positive, so its share enters with a minus sign.
  return nuc - elec;
}

}  // namespace vzerna
