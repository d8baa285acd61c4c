// Critical-point search engines: between two positions, the extremum of a
// function from a pair, and the search around a given position. A field
// with analytic derivatives is searched by Newton steps on its gradient
// (the analytic Hessian, steps of at most 0.2 A, halved until the gradient
// falls), then, for a point still running, by Levenberg-Marquardt steps on
// |grad|^2, from several starts: along a pair its lowest point first, then
// fractions from either end; around a position the position, then points
// on two shells about it. A point counts when |grad| < 1e-10 e/bohr^4.
// The other fields go by the finite differences of the squared gradient
// norm, along a pair from the planned start and, failing that, from 0.3
// and 0.7; a search that ends above its |grad| limit still counts when the
// Newton step from its best point is below 1e-5 A.
#include <algorithm>
#include <cmath>

#include "Lib/elements.h"
#include "Lib/fortran_io.h"
#include "properties/core/angles.h"
#include "properties/core/questions.h"
#include "properties/core/run_io.h"
#include "properties/core/vtext.h"
#include "properties/density/critical.h"
#include "properties/grids/grid_records.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

// |grad rho| below 1e-10 e/bohr^4, in e/A^4.
constexpr double kPolish = 1.0e-10 / (0.52917721 * 0.52917721 * 0.52917721 * 0.52917721);

Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 mul(const Vec3& a, double f) { return {a[0] * f, a[1] * f, a[2] * f}; }
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

struct Derivs {
  double f = 0.0;
  Vec3 g{};
  Hessian H{};
};

Derivs analytic(const PointField& fld, const Vec3& x) {
  DensityDerivs d;
  fld.derivs(x, d);
  Derivs r;
  r.f = d.rho;
  r.g = d.grad;
  const auto& h = d.hess;
  r.H = Hessian{{{h[0], h[3], h[4]}, {h[3], h[1], h[5]}, {h[4], h[5], h[2]}}};
  return r;
}

// Solves H s = -g; false when H is (nearly) singular.
bool newton_step(const Hessian& H, const Vec3& g, Vec3& s) {
  const double det = H[0][0] * (H[1][1] * H[2][2] - H[1][2] * H[2][1]) - H[0][1] * (H[1][0] * H[2][2] - H[1][2] * H[2][0]) +
                     H[0][2] * (H[1][0] * H[2][1] - H[1][1] * H[2][0]);
  double scale = 0.0;
  for (const auto& r : H)
    for (double v : r) scale = std::max(scale, std::fabs(v));
  if (scale == 0.0 || std::fabs(det) < 1e-12 * scale * scale * scale) return false;
  Hessian I{};
  I[0] = {H[1][1] * H[2][2] - H[1][2] * H[2][1], H[0][2] * H[2][1] - H[0][1] * H[2][2], H[0][1] * H[1][2] - H[0][2] * H[1][1]};
  I[1] = {H[1][2] * H[2][0] - H[1][0] * H[2][2], H[0][0] * H[2][2] - H[0][2] * H[2][0], H[0][2] * H[1][0] - H[0][0] * H[1][2]};
  I[2] = {H[1][0] * H[2][1] - H[1][1] * H[2][0], H[0][1] * H[2][0] - H[0][0] * H[2][1], H[0][0] * H[1][1] - H[0][1] * H[1][0]};
  for (int i = 0; i < 3; ++i) s[i] = -(I[i][0] * g[0] + I[i][1] * g[1] + I[i][2] * g[2]) / det;
  return true;
}

// Undamped Newton steps from a converged point until |grad| reaches the
// polish limit (or stops decreasing).
void polish(const PointField& f, Vec3& R) {
  Derivs d = analytic(f, R);
  for (int it = 0; it < 30 && norme(d.g) >= kPolish; ++it) {
    Vec3 s{};
    if (!newton_step(d.H, d.g, s) || norme(s) > 0.01) return;
    const Vec3 T = add(R, s);
    const Derivs e = analytic(f, T);
    if (norme(e.g) >= norme(d.g)) return;
    R = T;
    d = e;
  }
}

// Converges R on a zero of the gradient of a field with analytic
// derivatives: Newton steps, then Levenberg-Marquardt steps on |grad|^2
// for a point still running (at most maxit of them). True when |grad| is
// below the polish limit; gn gets |grad| at R, iters the steps taken.
constexpr double kMaxStep = 0.2;  // A

bool converge_cp(const PointField& f, Vec3& R, int maxit, double& gn, int& iters) {
  Derivs d = analytic(f, R);
  gn = norme(d.g);
  iters = 0;
  auto limited = [](Vec3 s) {
    const double n = norme(s);
    return n > kMaxStep ? mul(s, kMaxStep / n) : s;
  };
  for (int it = 0; it < 60 && gn >= kPolish; ++it) {
    Vec3 s{};
    if (!newton_step(d.H, d.g, s)) break;
    s = limited(s);
    bool taken = false;
    for (int h = 0; h < 5 && !taken; ++h, s = mul(s, 0.5)) {
      const Vec3 T = add(R, s);
      const Derivs e = analytic(f, T);
      if (norme(e.g) < gn) {
        R = T;
        d = e;
        gn = norme(e.g);
        taken = true;
      }
    }
    ++iters;
    if (!taken) break;
  }
  if (gn < kPolish) return true;
  // |grad|^2 by Levenberg-Marquardt: (H H + mu I) s = -H g.
  double scale = 0.0;
  for (const auto& r : d.H)
    for (double v : r) scale += v * v;
  double mu = 1e-3 * std::max(scale / 3.0, 1e-30);
  for (int it = 0; it < std::max(maxit, 1) && gn >= kPolish; ++it) {
    Hessian A{};
    Vec3 b{};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        double x = 0.0;
        for (int k = 0; k < 3; ++k) x += d.H[i][k] * d.H[k][j];
        A[i][j] = x + (i == j ? mu : 0.0);
      }
      b[i] = d.H[i][0] * d.g[0] + d.H[i][1] * d.g[1] + d.H[i][2] * d.g[2];
    }
    Vec3 s{};
    ++iters;
    if (!newton_step(A, b, s)) {
      mu *= 4.0;
      continue;
    }
    s = limited(s);
    const Vec3 T = add(R, s);
    const Derivs e = analytic(f, T);
    if (norme(e.g) < gn) {
      R = T;
      d = e;
      gn = norme(e.g);
      mu = std::max(mu / 3.0, 1e-30);
    } else {
      mu *= 4.0;
      if (mu > 1e12 * std::max(scale, 1e-30)) break;
    }
  }
  return gn < kPolish;
}

// A search whose |grad| stays above its limit has still found the zero of
// the gradient when the Newton step to it, |H^-1 grad|, is below kResolved:
// near a steep point (a charge concentration of the Laplacian, |H| ~ 5e4
// e/A^7) the difference steps and rounding hold |grad| at 1e-3 to 1e-2,
// a few 1e-6 A or less from the point.
constexpr double kResolved = 1e-5;  // A

// The gradient whose squared norm gradient_norm_simpl gives.
Vec3 gradient_simpl(const PointField& f, const Vec3& x, double h) {
  if (f.derivs) return analytic(f, x).g;
  std::array<Vec3, 6> pts;
  std::array<double, 6> v;
  for (int a = 0; a < 3; ++a) {
    pts[static_cast<size_t>(2 * a)] = x;
    pts[static_cast<size_t>(2 * a)][a] += h / 2;
    pts[static_cast<size_t>(2 * a + 1)] = x;
    pts[static_cast<size_t>(2 * a + 1)][a] -= h / 2;
  }
  field_values(f, pts.data(), v.data(), 6);
  Vec3 g{};
  for (int a = 0; a < 3; ++a) g[a] = (v[static_cast<size_t>(2 * a)] - v[static_cast<size_t>(2 * a + 1)]) / h;
  return g;
}

// |H^-1 g| at x with the field's Hessian there; huge when H is singular
// (a point where |grad| is least without vanishing).
double newton_distance(const PointField& f, const Vec3& x, const Vec3& g) {
  Hessian H{};
  get_hessian(f, x, H);
  Vec3 s{};
  return newton_step(H, g, s) ? norme(s) : 1e30;
}

// Whether a search that missed its |grad| limit found its point at `at`
// (gradient g there): the Newton step from it is below kResolved. Said in
// the check file when it is.
bool resolved_at(VZernaState& st, const PointField& f, const Vec3& at, const Vec3& g) {
  const double dn = newton_distance(f, at, g);
  if (!(dn < kResolved)) return false;
  chk(st, fio::fmt("(A,F10.7,A,1PE10.2)", {"convergence achieved: GradNorm=", norme(g), "   Newton step (A)=", dn}));
  return true;
}

// Central-difference gradient (step h) and Hessian of a field without
// derivatives, 19 values; returns the value at x. The Hessian's step is
// short: across a shell of the Laplacian the fourth derivative is ~1e6
// e/A^9, which a 1e-3 A step turns into errors of ~0.5 in eigenvalues of
// a few e/A^7 along the shell.
double fd_derivs(const PointField& f, const Vec3& x, double h, Vec3& g, Hessian& H) {
  constexpr double s = 2e-4;
  // The 19 points in one batch: x, then per axis x +- h and x +- s, then
  // per pair of axes x +- s along both.
  std::array<Vec3, 19> pts;
  std::array<double, 19> v;
  pts[0] = x;
  for (int a = 0; a < 3; ++a) {
    Vec3* q = &pts[static_cast<size_t>(1 + 4 * a)];
    q[0] = q[1] = q[2] = q[3] = x;
    q[0][a] += h;
    q[1][a] -= h;
    q[2][a] += s;
    q[3][a] -= s;
  }
  for (int a = 0, n = 13; a < 3; ++a)
    for (int b = a + 1; b < 3; ++b, n += 2) {
      Vec3& pp = pts[static_cast<size_t>(n)];
      Vec3& mm = pts[static_cast<size_t>(n + 1)];
      pp = mm = x;
      pp[a] += s;
      pp[b] += s;
      mm[a] -= s;
      mm[b] -= s;
    }
  field_values(f, pts.data(), v.data(), 19);
  const double f0 = v[0];
  std::array<double, 3> fp{}, fm{};
  for (int a = 0; a < 3; ++a) {
    const double* w = &v[static_cast<size_t>(1 + 4 * a)];
    g[a] = (w[0] - w[1]) / (2 * h);
    fp[a] = w[2];
    fm[a] = w[3];
    H[a][a] = (fp[a] + fm[a] - 2 * f0) / (s * s);
  }
  for (int a = 0, n = 13; a < 3; ++a)
    for (int b = a + 1; b < 3; ++b, n += 2)
      // f(x+sa+sb) + f(x-sa-sb) - f(x+sa) - f(x-sa) - f(x+sb) - f(x-sb) + 2 f0 = 2 s^2 Hab
      H[a][b] = H[b][a] = (v[static_cast<size_t>(n)] + v[static_cast<size_t>(n + 1)] - fp[a] - fm[a] - fp[b] - fm[b] + 2 * f0) / (2 * s * s);
  return f0;
}

// Newton steps on the full gradient from where a damped search stopped
// short: its steps are a fixed fraction of Newton's, and where the field is
// steep (a charge concentration of the Laplacian, |H| ~ 5e4 e/A^7 along the
// shell's radius, a few e/A^7 along it) its iteration budget ends before
// the point. Each step solves H d = -g in the Hessian's eigenbasis: the
// stiff part in full, the soft part at most 0.05 A, cut until the merit
// falls (|grad|; the value itself for a minimum, whose steps use |lambda|
// so that they go downhill and not to the nearest saddle). A
// sideways move on the curved shell leaves it by ~s^2/2r, which alone
// raises |grad| by far more than the soft part lowers it, so the trial is
// first brought back with 1-D Newton steps along the stiff direction.
// True with R at the point when the Newton step from it is below
// kResolved (a zero of the gradient, not a flat patch where |grad| is
// merely small); R is kept otherwise.
bool newton_finish(const PointField& f, Vec3& R, double h, bool minimum, double& gn) {
  Vec3 X = R, g{};
  Hessian H{};
  double fx = fd_derivs(f, X, h, g, H);
  double n = norme(g);
  for (int it = 0; it < 200; ++it) {
    Hessian E{};
    std::array<double, 3> lam{};
    eigenval(H, E, lam);
    double big = 0.0;
    for (double l : lam) big = std::max(big, std::fabs(l));
    if (big == 0.0) return false;
    int ks = 0;
    for (int k = 1; k < 3; ++k)
      if (std::fabs(lam[k]) > std::fabs(lam[ks])) ks = k;
    // One eigenvalue 20 times the others: the radius of a shell.
    const bool shell = std::fabs(lam[ks]) > 20.0 * std::fabs(lam[(ks + 1) % 3]) &&
                       std::fabs(lam[ks]) > 20.0 * std::fabs(lam[(ks + 2) % 3]);
    Vec3 stiff{}, newton{};
    double soft_scale = 0.0;
    bool singular = false;
    for (int k = 0; k < 3; ++k) {
      if (std::fabs(lam[k]) < 1e-9 * big) {
        singular = true;
        continue;
      }
      const Vec3 dk = mul(E[k], -dot(E[k], g) / (minimum ? std::fabs(lam[k]) : lam[k]));
      newton = add(newton, dk);
      if (k == ks && shell)
        stiff = dk;
      else
        soft_scale = std::max(soft_scale, std::fabs(lam[k]));
    }
    if (!singular && norme(newton) < kResolved) {
      R = X;
      gn = n;
      return true;
    }
    if (soft_scale == 0.0) soft_scale = 1.0;
    // Trials: Newton's soft part, halved four times, then damped as
    // Levenberg-Marquardt does, lambda/(lambda^2 + mu^2) with growing mu,
    // towards the descent of |grad|^2 where an eigenvalue near zero makes
    // Newton's step useless.
    bool taken = false;
    for (int k = 0; k < 16 && !taken; ++k) {
      const double mu = k < 5 ? 0.0 : soft_scale * 0.01 * std::pow(4.0, k - 5);
      const double cut = k < 5 ? std::pow(0.5, k) : 1.0;
      Vec3 soft{};
      for (int q = 0; q < 3; ++q) {
        if (q == ks && shell) continue;
        const double l = minimum ? std::fabs(lam[q]) : lam[q];
        const double den = lam[q] * lam[q] + mu * mu;
        if (den > 0.0) soft = add(soft, mul(E[q], -dot(E[q], g) * l / den));
      }
      if (norme(soft) > 0.05) soft = mul(soft, 0.05 / norme(soft));
      soft = mul(soft, cut);
      Vec3 T = add(X, add(stiff, soft));
      if (norme(sub(T, R)) > 0.5) break;
      Vec3 gt{};
      Hessian Ht{};
      double ft = fd_derivs(f, T, h, gt, Ht);
      // Back onto the shell along its stiff direction there.
      for (int p = 0; p < 6 && shell; ++p) {
        Hessian Et{};
        std::array<double, 3> lt{};
        eigenval(Ht, Et, lt);
        int kt = 0;
        for (int q = 1; q < 3; ++q)
          if (std::fabs(lt[q]) > std::fabs(lt[kt])) kt = q;
        const double t = -dot(Et[kt], gt) / lt[kt];
        if (std::fabs(t) < 1e-10) break;
        T = add(T, mul(Et[kt], t));
        ft = fd_derivs(f, T, h, gt, Ht);
      }
      if (minimum ? ft < fx : norme(gt) < n) {
        X = T;
        fx = ft;
        g = gt;
        H = Ht;
        n = norme(gt);
        taken = true;
      }
    }
    if (!taken) return false;
  }
  return false;
}

// The density of the low-density tests: the field itself when it is a
// density (the model's or a Fourier synthesis), else the model's.
double density_at(VZernaState& st, const PointField& f, const std::string& kind, const Vec3& R) {
  return kind == "DEN" ? f.value(R) : density(st, R);
}

// The message of a line search that ended with gradient g along it.
void line_not_converged(VZernaState& st, const AtomType& a1, const AtomType& a2, double g) {
  const std::string l = fio::fmt("(3A,F13.6)", {vt::pad(a1.atom, 5), vt::pad(a2.atom, 5),
                                                "CP search in 1 dimension is not converged |Grad|>1E-4", g});
  lst(st, l);
  chk(st, l);
}

std::string chem4(const AtomType& a) { return vt::pad(a.chemat, 4); }

// Fractional coordinates of a working-frame position.
Vec3 to_fractional(const VZernaState& st, const Vec3& R) {
  const PlanModule& pm = st.planmodule;
  return mat_vec(pm.vx, add(R, mat_vec(pm.vecpl, pm.tvx)));
}

void hessian_results(VZernaState& st, const PointField& f, const std::string&, CritCandidate& c) {
  get_hessian(f, c.pos, c.hess);
  c.lapl = c.hess[0][0] + c.hess[1][1] + c.hess[2][2];
  c.vec = Hessian{};
  eigenval(c.hess, c.vec, c.eig);
  c.ellip = ellipticity(c.eig);
  (void)st;
}

}  // namespace

bool converge_critical_point(const PointField& f, Vec3& R, int maxit, double& gn) {
  int n = 0;
  return converge_cp(f, R, maxit, gn, n);
}

bool converge_by_differences(const PointField& f, const std::string& kind, Vec3& R, double& gn) {
  return newton_finish(f, R, kind == "POT" ? 1e-4 : kind == "LAP" ? 3e-5 : 1e-5, false, gn);
}

void crit_candidate_at(VZernaState& st, const PointField& f, const std::string& kind, const Vec3& R, double gn,
                       CritCandidate& c) {
  c = CritCandidate();
  c.pos = R;
  c.frac = to_fractional(st, R);
  c.value = f.value(R);
  hessian_results(st, f, kind, c);
  c.gnorm = gn;
  c.status = gn < kPolish ? (density_at(st, f, kind, R) >= 1e-4 ? 1 : -2) : -1;
}

double ellipticity(const std::array<double, 3>& e) {
  const double l1 = e[0], l2 = e[1], l3 = e[2];
  if (l1 > 0 && l2 < 0) return std::fabs(l2) > std::fabs(l3) ? l2 / l3 - 1 : l3 / l2 - 1;
  if (l2 > 0 && l3 < 0) return l1 / l2 - 1;
  // All positive: |Lmax|/|Lmin| - 1 as for the other kinds, never below 0.
  if (l3 > 0) return l1 / l3 - 1;
  if (l1 < 0) return l3 / l1 - 1;
  return 0.0;
}

namespace {

// The filters of a pair: 0 refused before the start lines, 1 after them,
// 2 refused for a chemical type that names no element (`type` gets it),
// 3 searched.
int pair_filter(const Molecule& m, int i, int j, const Vec3& P1, const Vec3& P2, char cpkind, int pass, std::string* type) {
  const AtomType& a1 = m.atom[static_cast<size_t>(i - 1)];
  const AtomType& a2 = m.atom[static_cast<size_t>(j - 1)];
  std::string c1 = chem4(a1), c2 = chem4(a2);
  if (vt::trim(c1) == "Q" || vt::trim(c2) == "Q" || c1.find("_c") != std::string::npos ||
      c2.find("_c") != std::string::npos)
    return 0;
  const Vec3 D = sub(P2, P1);
  const double d2 = dot(D, D);
  if (d2 > 25.0) return 0;
  for (std::string* cc : {&c1, &c2}) {
    const size_t p = cc->find("_v");
    if (p != std::string::npos) *cc = vt::pad(cc->substr(0, p), 4);
  }
  const double d = pass == 3 ? 1.5 : std::sqrt(d2);
  if (d < 0.4) return 1;
  const bool h1 = zlib::is_hydrogen_isotope(c1), h2 = zlib::is_hydrogen_isotope(c2);
  if ((cpkind == 'H' || cpkind == 'F') &&
      ((h1 && h2) || (!h1 && !h2) || vt::trim(c1) == "C" || vt::trim(c2) == "C"))
    return 1;
  const int z1 = zlib::zatomic(c1), z2 = zlib::zatomic(c2);
  // A type that names no element has no radii: the pair is not searched.
  if (z1 < 0 || z2 < 0 || z1 > zlib::MendelModule::nchem || z2 > zlib::MendelModule::nchem) {
    if (type) *type = vt::trim(z1 < 0 ? c1 : c2);
    return 2;
  }
  const auto& mm = zlib::mendelmodule;
  const double gcov = d - mm.coval_radii[static_cast<size_t>(z1)] - mm.coval_radii[static_cast<size_t>(z2)];
  const double gvdw = d - mm.vdw_radii[static_cast<size_t>(z1)] - mm.vdw_radii[static_cast<size_t>(z2)];
  if (pass == 1 && cpkind == 'F' && (gcov < 0.2 || gvdw > 0)) return 1;
  if (pass == 1 && cpkind != 'F' && (gcov < zlib::bond_excess_min(z1, z2) || gcov > 0.4)) return 1;
  if (pass == 2 && (gcov < 0.2 || gvdw > 1.0 || (cpkind == 'H' && gvdw > 0))) return 1;
  if (pass == 4 && (gcov < 0.3 || gvdw > 1.0)) return 1;
  return 3;
}

}  // namespace

bool critfind_searches(const VZernaState& st, int i, int j, const Vec3& P1, const Vec3& P2, char cpkind, int pass) {
  return pair_filter(st.params.dens_molecul, i, j, P1, P2, cpkind, pass, nullptr) == 3;
}

std::vector<double> critfind_starts(const PointField& f, const std::string& kind, const Vec3& P1, const Vec3& P2,
                                    double t0, int pass) {
  std::vector<double> starts;
  if (kind == "DEN" && pass != 3) {
    // The lowest density of the segment: a bond point lies there.
    double best = 0.0, tb = t0;
    for (int k = 1; k <= 19; ++k) {
      const double tk = 0.05 * k;
      DensityDerivs dd;
      f.derivs(add(mul(P1, 1.0 - tk), mul(P2, tk)), dd);
      if (k == 1 || dd.rho < best) {
        best = dd.rho;
        tb = tk;
      }
    }
    starts.push_back(tb);
  }
  // Bonds (pass 1) try fractions from either end as well; a contact
  // keeps to its lowest point and the planned start, a point elsewhere
  // being another pair's.
  const std::vector<double> more = pass == 1 ? std::vector<double>{t0, 0.3, 0.7, 0.2, 0.8, 0.4, 0.6} : std::vector<double>{t0};
  for (double x : more) {
    bool seen = false;
    for (double y : starts) seen = seen || std::fabs(x - y) < 0.02;
    if (!seen) starts.push_back(x);
  }
  return starts;
}

CritTrial critfind_trial(const PointField& f, const Vec3& P1, const Vec3& P2, double t, int maxit) {
  CritTrial r;
  r.t = t;
  r.X = add(mul(P1, 1.0 - t), mul(P2, t));
  r.ok = converge_cp(f, r.X, maxit, r.g, r.steps);
  const Derivs d = analytic(f, r.X);
  r.value = d.f;
  r.hess = d.H;
  return r;
}

void critfind(VZernaState& st, const PointField& f, const std::string& kind, int i, int j, const Vec3& P1,
              const Vec3& P2, double t0, char cpkind, int pass, CritCandidate& c, int print, const std::string& sym1,
              const std::string& sym2, int maxit, const std::vector<Vec3>& known, const CritAhead* ahead) {
  const Molecule& m = st.params.dens_molecul;
  c.status = 0;
  c.resolved = false;
  const AtomType& a1 = m.atom[static_cast<size_t>(i - 1)];
  const AtomType& a2 = m.atom[static_cast<size_t>(j - 1)];
  std::string type;
  const int filter = pair_filter(m, i, j, P1, P2, cpkind, pass, &type);
  if (filter == 0) return;
  const Vec3 D = sub(P2, P1);
  const double d2 = dot(D, D);
  chk(st, "");
  chk(st, std::string(56, '='));
  chk(st, fio::fmt("(A,F6.2,6A,F6.2)", {"start critfind  at r=", t0, " between atoms: ", vt::pad(a1.atom, 5),
                                        vt::pad(a2.atom, 5), " sym:  ", sym2, " distance^2=", d2}));
  flush_all(st);
  if (filter == 2) chk(st, " pair not searched: no element for the chemical type " + type);
  if (filter != 3) return;
  const double d = pass == 3 ? 1.5 : std::sqrt(d2);

  double lim = 1e-5, h = 1e-5, tol1 = 1e-4;
  int it1 = 50;
  if (kind == "POT") {
    h = 1e-4;
    tol1 = 0.001;
  } else if (kind == "LAP") {
    lim = 1e-3;
    h = 3e-5;
    tol1 = 0.001;
    it1 = 100;
  }
  const bool an = static_cast<bool>(f.derivs);
  const Vec3 hv = mul(D, h), M = mul(add(P1, P2), 0.5);
  const Vec3 u = mul(D, 1.0 / d);
  Vec3 R = add(mul(P1, 1.0 - t0), mul(P2, t0));
  double gn = 0.0;
  bool resolved = false;  // converged by its Newton step (kResolved)

  // One search from fraction t: damped Newton along the line, then the
  // squared gradient norm in three dimensions (fields without derivatives).
  auto numeric_search = [&](double ts) {
    R = add(mul(P1, 1.0 - ts), mul(P2, ts));
    resolved = false;
    double t = ts;
    chk(st, fio::fmt("(A,3F7.3,A,3F7.3)", {"search between the positions", P1[0], P1[1], P1[2], " & ", P2[0], P2[1], P2[2]}));
    chk(st, fio::fmt("(A,3F7.3,A,F7.2)", {"direction between the 2 points:", D[0], D[1], D[2], " start position at r=", ts}));
    chk(st, "");
    chk(st, "At first minimize gradient on a line  ");
    chk(st, fio::fmt("(4A,F6.2)", {"between atoms ", vt::pad(a1.atom, 5), vt::pad(a2.atom, 5), "  distance=", d}));
    chk(st, fio::fmt("(3(A,4X))", {"symmetry atom#1 & atom#2:", sym1, sym2}));
    chk(st, std::string("iter Function &  1D gradient  ") + " 2nd derivative    r [0,1]   shift (Angstrom)");
    double g = 0.0;
    for (int it = 1; it <= it1; ++it) {
      const std::array<Vec3, 3> line{sub(R, hv), R, add(R, hv)};
      std::array<double, 3> fv;
      field_values(f, line.data(), fv.data(), 3);
      const double fm = fv[0];
      const double f0 = fv[1];
      const double fp = fv[2];
      g = (fp - fm) / (2 * h);
      const double c2 = (fp - 2 * f0 + fm) / (h * h);
      const double cc = c2 >= 0 ? std::max(c2, 0.1) : std::min(c2, -0.1);
      Vec3 sv = mul(u, -(g / cc));
      const double damp = 1.0 + 50.0 * norme(sv);
      sv = mul(sv, 1.0 / damp);
      R = add(R, sv);
      t -= g / (cc * d * damp);
      chk(st, fio::fmt("(I3,3E12.4,A,F11.6,E12.4)", {it, f0, g, c2, " at:", t, -g / (damp * cc)}));
      if (it > 10 && std::fabs(g) < 1e-4) break;
    }
    if (std::fabs(g) > tol1) {
      line_not_converged(st, a1, a2, g);
      return 0;
    }
    {
      const double rho = density_at(st, f, kind, R);
      if (rho < 1e-4) {
        lst(st, fio::fmt("(A,F9.6)", {"Density after 1D minimization is very small,  rho=", rho}));
        return 0;
      }
    }
    chk(st, "");
    chk(st, vt::pad(a1.atom, 5) + vt::pad(a2.atom, 5) + "   Now 3D steepest descent of |grad|**2  to Find CP: ");
    chk(st, fio::fmt("(2A,I7)", {"max number of iterations ", " (unless gradient continues to decrease):", maxit}));
    chk(st, std::string("Iter. Function  Gradient_Norm DerGradNorm ") + "distances D1 D2 XYZ_shift_norm X_coord_shift");
    double best = 1e9, best100 = 1e9, factor = 1.0;
    Vec3 best_at = R;  // where |grad| was least
    bool converged = false;
    for (int it = 1;; ++it) {
      Vec3 sv{};
      // |grad|^2 at R and at R +- h along each axis, in one batch (the
      // six neighbours are used only when R has not converged).
      std::array<Vec3, 7> at;
      std::array<double, 7> Gs;
      at[0] = R;
      for (int k = 0; k < 3; ++k) {
        Vec3 e{};
        e[k] = h;
        at[static_cast<size_t>(1 + 2 * k)] = add(R, e);
        at[static_cast<size_t>(2 + 2 * k)] = sub(R, e);
      }
      gradient_norms_simpl(at.data(), 7, h, f, Gs.data());
      const double G = Gs[0];
      gn = std::sqrt(std::max(G, 0.0));
      if (gn < lim) {
        chk(st, fio::fmt("(A,F10.7,A,F10.7)", {"convergence achieved: GradNorm=", gn, "   GradNorm_limit=", lim}));
        converged = true;
        break;
      }
      if (gn < best) best_at = R;
      Vec3 Gp{}, Gm{}, dG{};
      Hessian HG{};
      for (int k = 0; k < 3; ++k) {
        Gp[k] = Gs[static_cast<size_t>(1 + 2 * k)];
        Gm[k] = Gs[static_cast<size_t>(2 + 2 * k)];
        HG[k][k] = (Gp[k] + Gm[k] - 2 * G) / (h * h);
        dG[k] = (Gp[k] - Gm[k]) / (2 * h);
      }
      const double dGn = norme(dG);
      bool newton = HG[0][0] > 0.1 && HG[1][1] > 0.1 && HG[2][2] > 0.1;
      if (newton) {
        std::array<Vec3, 3> off;
        std::array<double, 3> Go;
        for (int k = 0, n = 0; k < 3; ++k)
          for (int l = k + 1; l < 3; ++l, ++n) {
            Vec3 e{};
            e[k] = h;
            e[l] = h;
            off[static_cast<size_t>(n)] = add(R, e);
          }
        gradient_norms_simpl(off.data(), 3, h, f, Go.data());
        for (int k = 0, n = 0; k < 3; ++k)
          for (int l = k + 1; l < 3; ++l, ++n) HG[k][l] = HG[l][k] = (Go[static_cast<size_t>(n)] - Gp[k] - Gp[l] + G) / (h * h);
        newton = newton_step(HG, dG, sv);
      }
      if (!newton) {
        sv = mul(dG, -(2 * G) / std::max(dGn * dGn, 1e-10));
        if (gn > 0.001) sv = mul(sv, 0.5);
      }
      sv = mul(sv, 1.0 / (1.0 + 5.0 * norme(sv)));
      if (it == 2000) factor = 0.5;
      R = add(R, mul(sv, factor));
      if (print < 999 && (it < 20 || it % 10 == 0))
        chk(st, fio::fmt("(I4,3E13.5,2F7.4,2E11.3)", {it, f.value(R), gn, dGn, norme(sub(P1, R)), norme(sub(P2, R)),
                                                      norme(sv), sv[0]}));
      best = std::min(best, gn);
      if (it == 100) {
        best100 = best;
        for (const Vec3& k : known)
          if (norme(sub(k, R)) <= 0.01) {
            chk(st, fio::fmt("(A,3F9.5)", {" This point was already found, XYZ=", R[0], R[1], R[2]}));
            return -4;
          }
      }
      if (it % 200 == 0) {
        const double ratio = best / (best100 + 1e-7);
        chk(st, fio::fmt("(A,F9.1,A)", {"Decrease of minimum in last 100 cycles:", (ratio - 1) * 100, " %"}));
        best100 = best;
        if ((it > maxit && ratio > 0.9) || it > 3 * maxit) break;
      }
    }
    if (!converged) {
      const Vec3 g = gradient_simpl(f, best_at, h);
      if (resolved_at(st, f, best_at, g)) {
        R = best_at;
        gn = norme(g);
        resolved = true;
      } else {
        // The descent of |grad|^2 crawls where the Hessian's eigenvalues
        // differ by 1e4 (the shell of a charge concentration): Newton on
        // the gradient finishes from its best point.
        Vec3 X = best_at;
        double gf = 0.0;
        if (newton_finish(f, X, h, false, gf)) {
          chk(st, fio::fmt("(A,3F9.5,A,1PE11.3)", {"Newton steps in 3D reach", X[0], X[1], X[2], "  |grad|=", gf}));
          R = X;
          gn = gf;
          resolved = gf >= lim;
        }
      }
    }
    return 1;
  };

  // Fields with derivatives: Newton from the planned start and the others.
  // A point near the segment is taken at once; a point elsewhere only when
  // no start gives one near it.
  auto near_pair = [&](const Vec3& X) {
    const Vec3 x = sub(X, P1);
    const double tp = dot(x, D) / d2;
    const Vec3 cr{u[1] * x[2] - u[2] * x[1], u[2] * x[0] - u[0] * x[2], u[0] * x[1] - u[1] * x[0]};
    return tp > -0.05 && tp < 1.05 && norme(cr) < 0.5 * d && norme(sub(X, P1)) > 0.1 && norme(sub(X, P2)) > 0.1;
  };
  CritTrial chosen;
  auto analytic_search = [&]() {
    const std::vector<double> starts = ahead && ahead->made ? ahead->starts : critfind_starts(f, kind, P1, P2, t0, pass);
    bool have = false, any = false;
    CritTrial first;
    for (double ts : starts) {
      CritTrial tr;
      bool done = false;
      if (ahead)
        for (const CritTrial& a : ahead->trials)
          if (a.t == ts) {
            tr = a;
            done = true;
            break;
          }
      if (!done) tr = critfind_trial(f, P1, P2, ts, maxit);
      Vec3 X = tr.X;
      const double g = tr.g;
      const int n = tr.steps;
      const bool ok = tr.ok;
      chk(st, fio::fmt("(A,F6.2,A,I5,A,1PE11.3)", {"Newton search from r=", ts, "  steps:", n, "  |grad|=", g}));
      if (!ok) {
        if (ts == starts.front()) {
          R = X;
          gn = g;
          chosen = tr;
        }
        continue;
      }
      any = true;
      // Beyond the bonds a point found before belongs to an earlier pair.
      bool old = false;
      for (const Vec3& k : known) old = old || norme(sub(k, X)) <= 0.0316;
      if (old && pass != 1) continue;
      if (near_pair(X) || pass == 3) {
        R = X;
        gn = g;
        chosen = tr;
        return 1;
      }
      if (!have) {
        have = true;
        first = tr;
      }
    }
    if (have && pass == 1) {
      R = first.X;
      gn = first.g;
      chosen = first;
      return 1;
    }
    return any ? 0 : -1;
  };

  int found = 0;
  if (an) {
    chk(st, fio::fmt("(A,3F7.3,A,3F7.3)", {"search between the positions", P1[0], P1[1], P1[2], " & ", P2[0], P2[1], P2[2]}));
    chk(st, fio::fmt("(3(A,4X))", {"symmetry atom#1 & atom#2:", sym1, sym2}));
    found = analytic_search();
    if (found == 0) {
      chk(st, " no critical point of this pair: the points reached belong to others");
      c.pos = R;
      return;
    }
    if (gn < kPolish)
      chk(st, fio::fmt("(A,1PE11.3,A,1PE11.3)", {"convergence achieved: GradNorm=", gn, "   GradNorm_limit=", kPolish}));
  } else {
    const std::vector<double> starts = kind == "LAP" ? std::vector<double>{t0} : std::vector<double>{t0, 0.3, 0.7};
    for (size_t k = 0; k < starts.size(); ++k) {
      if (k > 0 && std::fabs(starts[k] - t0) < 0.02) continue;
      found = numeric_search(starts[k]);
      if (found == -4) {
        c.status = -4;
        c.pos = R;
        return;
      }
      if (found == 1 && (gn < lim || resolved)) break;
    }
    if (found == 0) {
      c.pos = R;
      return;
    }
  }
  if (an) lim = kPolish;

  // Stage 3: results and classification.
  c.pos = R;
  c.frac = to_fractional(st, R);
  chk(st, fio::fmt("(/3A,F11.7)", {vt::pad(a1.atom, 5), vt::pad(a2.atom, 5), " gradient_norm:", gn}));
  chk(st, fio::fmt("(3A,3F11.7)", {vt::pad(a1.atom, 5), vt::pad(a2.atom, 5),
                                   " fractional coordinates of gradient_norm minimum:", c.frac[0], c.frac[1], c.frac[2]}));
  c.d1cp = norme(sub(P1, R));
  c.d2cp = norme(sub(P2, R));
  c.d12 = d;
  flush_all(st);
  if (an) {
    // The value and Hessian of the search that gave R.
    c.value = chosen.value;
    c.hess = chosen.hess;
    c.lapl = c.hess[0][0] + c.hess[1][1] + c.hess[2][2];
    c.vec = Hessian{};
    eigenval(c.hess, c.vec, c.eig);
    c.ellip = ellipticity(c.eig);
    chk(st, fio::fmt("(A,3F15.5)", {"value of function:", c.value}));
  } else {
    c.value = f.value(R);
    chk(st, fio::fmt("(A,3F15.5)", {"value of function:", c.value}));
    hessian_results(st, f, kind, c);
  }
  chk(st, fio::fmt("(A,3F15.5)", {"Hessian eigenvalues", c.eig[0], c.eig[1], c.eig[2]}));
  for (int k = 0; k < 3; ++k)
    chk(st, fio::fmt("(A,3F15.5)", {"eigen vector #" + std::to_string(k + 1) + "    ", c.vec[k][0], c.vec[k][1], c.vec[k][2]}));
  c.gnorm = gn;
  if (pass == 1 || pass == 2) {
    c.dmid = norme(sub(M, R));
    if (c.dmid > 0.5 * d)
      lst(st, fio::fmt("(A,3X,2A,F8.3)", {vt::pad(a1.atom, 5), vt::pad(a2.atom, 5), "  CP is far from the middle: d=", c.dmid}));
  }
  const double rho = an && kind == "DEN" ? c.value : density_at(st, f, kind, R);
  c.resolved = resolved;
  if (gn > lim && !resolved) {
    chk(st, fio::fmt("(/2(A,F10.7)/)", {"critical point 3D search not converged. |grad|=", gn, " >", lim}));
    c.status = -1;
  } else if (rho < 1e-4) {
    const std::string l = fio::fmt("(A,F9.6)", {"density at CP is very small,  rho=", rho});
    lst(st, l);
    chk(st, l);
    c.status = -2;
  } else if (pass == 1 && c.dmid > 2.5) {
    const std::string l =
        fio::fmt("(A,3X,2A,F8.3)", {vt::pad(a1.atom, 5), vt::pad(a2.atom, 5), "  CP is very far from the middle: d=", c.dmid});
    lst(st, l);
    chk(st, l);
    c.status = -3;
  } else {
    c.status = 1;
  }
  chk(st, fio::fmt("(2A,3F7.3)", {"Distance between final point and ", "the 2 initial positions: D12 D1 D2",
                                  norme(D), c.d1cp, c.d2cp}));
  const Vec3 x = sub(R, P1);
  const Vec3 cr{u[1] * x[2] - u[2] * x[1], u[2] * x[0] - u[0] * x[2], u[0] * x[1] - u[1] * x[0]};
  chk(st, fio::fmt("(A,3F7.3)", {"Distance of Point to the Position1-Position2 line", norme(cr)}));
}

void crit_find_minima(VZernaState& st, const PointField& f, const std::string& kind, int i1, int i2, const Vec3& ref,
                      const Vec3& A, const Vec3& B, double r, char cpkind, int pass, CritCandidate& c, int natoms,
                      const std::string& sym1, const std::string& sym2, int maxit, bool minimise) {
  const Molecule& m = st.params.dens_molecul;
  flush_all(st);
  c.status = 0;
  c.resolved = false;
  const AtomType& a1 = m.atom[static_cast<size_t>(i1 - 1)];
  const AtomType& a2 = m.atom[static_cast<size_t>(i2 - 1)];
  const std::string c1 = vt::trim(chem4(a1)), c2 = vt::trim(chem4(a2));
  if (c1 == "Q" || c2 == "Q") return;
  const Vec3 dAB = sub(B, A);
  const double sq = pass == 3 ? 1.5 : dot(dAB, dAB);
  if (pass != 3 && (sq > 16.0 || sq < 0.04)) return;
  if (cpkind == 'H' || cpkind == 'F') {
    const bool h1 = zlib::is_hydrogen_isotope(c1), h2 = zlib::is_hydrogen_isotope(c2);
    const bool ok = (h1 && !h2 && c2 != "C") || (h2 && !h1 && c1 != "C");
    if (!ok) return;
  }
  const double D = std::sqrt(sq);
  c.d12 = D;
  auto corr = [](const std::string& t) { return zlib::distdelta_dp(t) - (zlib::is_hydrogen_isotope(t) ? 0.05 : 0.0); };
  const double Dc = D + corr(c1) + corr(c2);
  bool searched = true;
  if (pass == 1 && cpkind == 'F') searched = D >= 1.3 && D <= 2.9;
  else if (pass == 1) searched = Dc >= 0.6 && Dc <= 1.9;
  else if (pass == 2) searched = Dc <= 3.9;
  else if (pass == 4) searched = Dc > 1.9 && Dc <= 3.5;
  if (!searched) return;
  c.status = -1;
  const double s = minimise ? 1.0 : -1.0;
  const std::string label = minimise ? " minimize function " : " maximize function ";
  const double G = kind == "LAP" ? static_cast<double>(1.0e-3f) : static_cast<double>(1.0e-6f);
  const double e = kind == "POT" ? 1e-4 : 1e-5;
  const double T = kind == "POT" ? 1e-3 : 1e-4;
  const Vec3 dv = mul(dAB, e);
  const Vec3 M = mul(add(A, B), 0.5);
  const Vec3 S = add(mul(B, r), mul(A, 1 - r));
  const Vec3 u = mul(dAB, 1.0 / std::max(norme(dAB), 0.1));
  chk(st, "");
  chk(st, std::string(76, '='));
  if (i1 == i2)
    chk(st, "at first" + label + "in 1D around  atom:  " + a1.atom);
  else
    chk(st, "at first" + label + "in 1D between  atoms:  " + a1.atom + "\n  " + a2.atom);
  chk(st, fio::fmt("(A,3F8.3,A,3F8.3)", {"starting positions", A[0], A[1], A[2], " & ", B[0], B[1], B[2]}));
  chk(st, fio::fmt("(3(A,4X))", {"symmetry atom#1 & atom#2:", sym1, sym2}));
  chk(st, "");
  chk(st, "position #1 : r=0   ;  position #2 : r=1 ");
  chk(st, fio::fmt("(A,F7.3)", {"1D search, start from r=", r}));
  const double f25 = f.value(mul(add(A, M), 0.5)), f50 = f.value(M), f75 = f.value(mul(add(B, M), 0.5));
  const double q = ((f75 - f50) / (2 * D) - (f50 - f25) / (2 * D)) / (2 * D);
  chk(st, fio::fmt("(/2A,/7X,3(1PE11.3))", {"function values at ", " r= 0.25 0.5  0.75    ( 0.5 = middle of Pos1,Pos2)",
                                            f25, f50, f75}));
  if (r != 0.5) chk(st, fio::fmt("(A,2F12.5)", {"function value at r=", r, f.value(S)}));
  chk(st, fio::fmt("(A,F15.7)", {"global 2nd derivative:", q}));
  Vec3 cp = S;
  if (f25 < f50 && f25 < f75) cp = add(mul(A, 0.75), mul(B, 0.25));
  if (f75 < f50 && f75 < f25) cp = add(mul(A, 0.25), mul(B, 0.75));
  const double ab = std::max(norme(dAB), 1e-30);
  chk(st, fio::fmt("(A,F7.3)", {"Start from r[0,1] =", norme(sub(cp, A)) / ab}));
  chk(st, std::string("it.  Function &   1D gradient  ") + "  2nd derivative    r [0,1]   shift (Angstrom)");
  double g = 0.0;
  for (int it = 1; it <= 50; ++it) {
    const double fm = f.value(sub(cp, dv)), f0 = f.value(cp), fp = f.value(add(cp, dv));
    const double gp = (fp - f0) / e, gm = (f0 - fm) / e;
    g = (gm + gp) / 2;
    const double c2 = (gp - gm) / e;
    const double cc = c2 > 0 ? std::max(c2, 1e-4) : c2 < 0 ? std::min(c2, -1e-4) : -1e-4;
    Vec3 t = mul(u, -(g / cc));
    const double div = (3 * s + 4) * (10 * norme(t) + 1.1);
    t = mul(t, 1.0 / div);
    cp = add(cp, mul(t, s));
    chk(st, fio::fmt("(I2,3E13.5,A,F11.6,E12.4)", {it, f0, g, c2, " at:", norme(sub(cp, A)) / ab, -g / (div * c2)}));
    if (it > 10 && std::fabs(g) < 1e-4) break;
  }
  // The damped steps may end short of a steep point: Newton on the full
  // gradient finishes from there, at a zero of the 3D gradient. The 3D
  // descent below is then skipped: its forward differences are off by
  // ~hh/2 |H| (about 2 e/A^5 on such a shell) and walk away from the point.
  bool finished = false;
  double gf = 0.0;
  // Fields with analytic derivatives keep their own 3D descent.
  if (std::fabs(g) > T && maxit > 0 && !f.derivs) {
    Vec3 X = cp;
    if (newton_finish(f, X, kind == "POT" ? 1e-4 : kind == "LAP" ? 3e-5 : 1e-5, true, gf)) {
      chk(st, fio::fmt("(A,F13.6,A,1PE11.3)", {"1D slope", g, "; Newton steps in 3D reach |grad|=", gf}));
      cp = X;
      finished = true;
    }
  }
  if (std::fabs(g) > T && !finished) {
    line_not_converged(st, a1, a2, g);
    if (cpkind == 'N') {
      c.d1cp = norme(sub(cp, ref));
      chk(st, fio::fmt("(A,F7.4)", {"distance of CP to nucleus", c.d1cp}));
      const Vec3 v = mat_vec(st.planmodule.vx, cp);
      chk(st, fio::fmt("(A,6F9.5)", {"CP XYZ=", cp[0], cp[1], cp[2], v[0], v[1], v[2]}));
    }
    c.pos = cp;
    return;
  }
  {
    const double rho = density_at(st, f, kind, cp);
    if (rho < 1e-4) {
      lst(st, fio::fmt("(A,F9.6)", {"density after 1D minimization is very small,  rho=", rho}));
      c.pos = cp;
      return;
    }
  }
  if (!finished) {
    chk(st, "");
    chk(st, vt::pad(a1.atom, 5) + vt::pad(a2.atom, 5) + "   Now 3D steepest descent to");
    chk(st, "");
    chk(st, label);
    chk_free(st, {"max number of iterations:", maxit});
    chk_free(st, {std::string("Iter. Function  Gradient_Norm Fsecond_Norm ") + "    position   X Y Z        XYZ_shift_norm  X_coord_shift"});
    chk_free(st, {std::string(f.nuclear ? "     fm/A4       fm/A5                    " : "      e/A4        e/A5                    ") +
                      "                   Angstrom "});
  }
  const double hh = 1e-4;
  auto gradient = [&](const Vec3& x, double f0) {
    if (f.derivs) return analytic(f, x).g;
    Vec3 gr{};
    for (int k = 0; k < 3; ++k) {
      Vec3 d{};
      d[k] = hh;
      gr[k] = (f.value(add(x, d)) - f0) / hh;
    }
    return gr;
  };
  double gn = c.gnorm;
  double best = 1e300;
  Vec3 best_at = cp;  // where |grad| was least
  const Vec3 line_cp = cp;
  bool converged = false, resolved = false;
  for (int it = 1; it <= maxit && !finished; ++it) {
    const double f0 = f.value(cp);
    const Vec3 gr = gradient(cp, f0);
    gn = norme(gr);
    if (gn < best) {
      best = gn;
      best_at = cp;
    }
    const Vec3 w = mul(gr, hh / std::max(gn, 0.001));
    const double c2 = (f.value(add(cp, w)) + f.value(sub(cp, w)) - 2 * f0) / (hh * hh);
    const double cc = std::max(c2, 0.001);
    Vec3 t = mul(gr, -1.0 / cc);
    t = mul(t, 1.0 / (20 * norme(t) + 1));
    if (it >= 31) t = mul(t, 0.5);
    cp = add(cp, mul(t, s));
    if (natoms < 999)
      chk(st, fio::fmt("(I4,8E12.4)", {it, f0, gn, c2, cp[0], cp[1], cp[2], norme(t), t[0]}));
    if (gn < G) {
      chk(st, fio::fmt("(A,F10.7,A,F10.7)", {"convergence achieved: GradNorm=", gn, "   GradNorm_limit=", G}));
      converged = true;
      break;
    }
  }
  if (maxit <= 0) gn = 1e9;  // no iteration: nothing was converged
  if (finished) {
    gn = gf;
    resolved = true;
  } else if (maxit > 0 && !converged) {
    if (resolved_at(st, f, best_at, gradient(best_at, f.value(best_at)))) {
      cp = best_at;
      gn = best;
      resolved = true;
    } else if (!f.derivs) {
      // The descent stalls on a steep shell (its forward differences):
      // Newton finishes from the line's minimum instead.
      Vec3 X = line_cp;
      double gx = 0.0;
      if (newton_finish(f, X, kind == "POT" ? 1e-4 : kind == "LAP" ? 3e-5 : 1e-5, true, gx)) {
        chk(st, fio::fmt("(A,1PE11.3)", {"3D descent stalled; Newton steps in 3D reach |grad|=", gx}));
        cp = X;
        gn = gx;
        resolved = true;
      }
    }
  }
  c.resolved = resolved;
  if (f.derivs && (gn <= G || resolved)) {
    polish(f, cp);
    gn = norme(analytic(f, cp).g);
  }
  c.gnorm = gn;
  c.pos = cp;
  c.frac = to_fractional(st, cp);
  chk(st, fio::fmt("(/3A,F11.7)", {vt::pad(a1.atom, 5), vt::pad(a2.atom, 5), " gradient_norm:", gn}));
  chk(st, fio::fmt("(3A,3F11.7)", {vt::pad(a1.atom, 5), vt::pad(a2.atom, 5), " fractional coordinates of minimum:",
                                   c.frac[0], c.frac[1], c.frac[2]}));
  c.d1cp = norme(sub(ref, cp));
  c.d2cp = norme(sub(B, cp));
  if (pass != 3 && pass != 4) {
    c.dmid = norme(sub(M, cp));
    if (c.dmid > D / 2)
      lst(st, fio::fmt("(A,3X,2A,F8.3)", {vt::pad(a1.atom, 5), vt::pad(a2.atom, 5), "  CP is far from the middle: d=", c.dmid}));
  }
  c.value = f.value(cp);
  chk(st, fio::fmt("(A,3F12.5)", {"value of function:", c.value}));
  hessian_results(st, f, kind, c);
  chk(st, fio::fmt("(A,3F12.5)", {"eigenvalues Hessian", c.eig[0], c.eig[1], c.eig[2]}));
  for (int k = 0; k < 3; ++k)
    chk(st, fio::fmt("(A,3F12.5)", {"eigen vector #" + std::to_string(k + 1) + "    ", c.vec[k][0], c.vec[k][1], c.vec[k][2]}));
  const double rho = density_at(st, f, kind, cp);
  if (cpkind == 'N') chk(st, fio::fmt("(A,F7.4)", {"distance CP to nucleus", c.d1cp}));
  if ((gn <= G || resolved) && rho >= 1e-4) {
    c.status = 1;
  } else if (gn <= G || resolved) {
    lst(st, fio::fmt("(A,F9.6)", {"density at CP is very small,  rho=", rho}));
  } else {
    chk(st, fio::fmt("(/A/)", {"Critical point search not converged"}));
  }
}

void crit_around_position(VZernaState& st, const PointField& f, const std::string& kind, Vec3& start,
                          CritCandidate& c) {
  chk(st, "start crit_around_position ");
  std::vector<double> x;
  askanswer_real(st, 3, x, "(3F9.5)", {0, 0, 0}, "enter starting position (fractional) for CP search: ", "  your choice : ");
  start = mat_vec(st.planmodule.vecpl, {x[0], x[1], x[2]});
  lst(st, fio::fmt("(2A,3F9.4,A,3F9.4)", {"search CP around position", " fractional:", x[0], x[1], x[2],
                                          "  orthogonal coord.:", start[0], start[1], start[2]}));
  chk(st, fio::fmt("(A,3F6.2)", {"search CP around_position (fractional)", x[0], x[1], x[2]}));
  chk(st, fio::fmt("(A,3F6.2)", {"orthogonal coordinates of position:", start[0], start[1], start[2]}));
  const Bounds<int> b{{{0, 0}}, "MIN"};
  std::vector<int> n;
  askanswer_int(st, 1, n, "(I5)", {4000},
                fio::fmt("(A,I4,A)", {"[", 4000, "]"}) + " Max Number of iterations in 3D gradient_norm        minimization? ",
                " # iterations = ", &b);
  const int maxit = n[0];
  chk_free(st, {"max number of 3D iterations", maxit});
  con_open(st, " now minimizing gradient_norm. ");
  c.status = 0;
  c.resolved = false;
  flush_all(st);
  const double h = kind == "POT" ? 1e-4 : kind == "LAP" ? 3e-5 : 1e-5;
  const double G = kind == "LAP" ? static_cast<double>(1.0e-3f) : static_cast<double>(1.0e-5f);
  chk(st, fio::fmt("(/3A)", {"   3D steepest descent of |grad|**2  to Find CP: "}));
  chk(st, fio::fmt("(2A,I7/)", {"max number of iterations ", " (unless gradient continues to decrease):", maxit}));
  chk_free(st, {std::string("Iter. Function  Gradient_Norm DerGradNorm ") + "distance   XYZ_shift  X_coord "});
  chk_free(st, {std::string(42, ' ') + "to point   norm       shift"});
  Vec3 cp = start;
  double gn = 0.0;
  bool resolved = false;  // converged by its Newton step (kResolved)
  if (f.derivs) {
    // The zero of the gradient nearest to the position among those reached
    // from it and from points on two shells (0.2 and 0.4 A) about it.
    std::vector<Vec3> starts{start};
    for (double rad : {0.2, 0.4})
      for (int a = -1; a <= 1; ++a)
        for (int b = -1; b <= 1; ++b)
          for (int q = -1; q <= 1; ++q) {
            if (a == 0 && b == 0 && q == 0) continue;
            const double n = std::sqrt(static_cast<double>(a * a + b * b + q * q));
            starts.push_back(add(start, Vec3{rad * a / n, rad * b / n, rad * q / n}));
          }
    bool have = false;
    double best = 0.0;
    Vec3 best_x = start;
    double best_gn = 0.0;
    for (size_t k = 0; k < starts.size(); ++k) {
      Vec3 X = starts[k];
      double g = 0.0;
      int n = 0;
      const bool ok = converge_cp(f, X, k == 0 ? maxit : std::min(maxit, 200), g, n);
      if (k == 0 || (k % 10 == 0)) con_open(st, ".");
      chk(st, fio::fmt("(A,3F9.4,A,I5,A,1PE11.3)", {"Newton search from", starts[k][0], starts[k][1], starts[k][2], "  steps:", n,
                                                   "  |grad|=", g}));
      if (!ok) {
        if (!have && (k == 0 || g < best_gn)) {
          best_x = X;
          best_gn = g;
        }
        continue;
      }
      const double dist = norme(sub(X, start));
      if (!have || dist < best) {
        have = true;
        best = dist;
        best_x = X;
        best_gn = g;
      }
    }
    cp = best_x;
    gn = best_gn;
  } else {
    double factor = 1.0, best = 1e9, best100 = 1e9;
    Vec3 best_at = cp;  // where |grad| was least
    bool converged = false;
    for (int it = 1;; ++it) {
      Vec3 t{}, dQ{};
      double q = 0.0;
      {
        const double Q = gradient_norm_simpl(cp, h, f);
        gn = std::sqrt(std::max(Q, 0.0));
        if (gn < best) best_at = cp;
        for (int k = 0; k < 3; ++k) {
          Vec3 e{};
          e[k] = h;
          dQ[k] = (gradient_norm_simpl(add(cp, e), h, f) - gradient_norm_simpl(sub(cp, e), h, f)) / (2 * h);
        }
        q = dot(dQ, dQ);
        t = mul(dQ, -2 * Q / std::max(q, 1e-14));
        if (gn > 0.001) t = mul(t, 0.5);
      }
      t = mul(t, 1.0 / (50 * norme(t) + 1));
      if (it == 2000) factor = 0.9;
      cp = add(cp, mul(t, factor));
      chk(st, fio::fmt("(I4,3E13.5,2F9.5,2E12.4)", {it, f.value(cp), gn, std::sqrt(q), norme(sub(start, cp)), norme(t), t[0]}));
      if (gn < G) {
        chk(st, fio::fmt("(A,F10.7,A,F10.7)", {"convergence achieved: GradNorm=", gn, "   GradNorm_limit=", G}));
        converged = true;
        break;
      }
      best = std::min(best, gn);
      if (it == 100) best100 = best;
      if (it >= 200 && it % 100 == 0) {
        con_open(st, ".");
        const double ratio = best / (best100 + 1e-7);
        chk(st, fio::fmt("(A,F9.1,A)", {"Decrease of minimum in last 100 cycles:", (ratio - 1) * 100, " %"}));
        best100 = best;
        if ((it > maxit && ratio > 0.9) || it > 3 * maxit) break;
      }
    }
    if (!converged) {
      const Vec3 g = gradient_simpl(f, best_at, h);
      if (resolved_at(st, f, best_at, g)) {
        cp = best_at;
        gn = norme(g);
        resolved = true;
      }
    }
  }
  c.frac = to_fractional(st, cp);
  con(st, "");
  chk(st, fio::fmt("(/A,F11.7)", {" gradient_norm:", gn}));
  chk(st, fio::fmt("(A,3F11.7)", {"orthogonal coordinates of gradient_norm minimum:", cp[0], cp[1], cp[2]}));
  chk(st, fio::fmt("(A,3F11.7)", {"fractional coordinates of gradient_norm minimum:", c.frac[0], c.frac[1], c.frac[2]}));
  c.pos = cp;
  c.d1cp = norme(sub(start, cp));
  flush_all(st);
  c.value = f.value(cp);
  chk(st, fio::fmt("(A,3F15.5)", {"value of function:", c.value}));
  hessian_results(st, f, kind, c);
  chk(st, fio::fmt("(A,3F15.5)", {"Hessian eigenvalues", c.eig[0], c.eig[1], c.eig[2]}));
  for (int k = 0; k < 3; ++k)
    chk(st, fio::fmt("(A,3F15.5)", {"eigen vector #" + std::to_string(k + 1) + "    ", c.vec[k][0], c.vec[k][1], c.vec[k][2]}));
  chk(st, fio::fmt("(A,3F12.4)", {"3 eigenvalues L1 L2 L3", c.eig[0], c.eig[1], c.eig[2]}));
  c.gnorm = gn;
  c.resolved = resolved;
  const double rho = density_at(st, f, kind, cp);
  if ((gn <= G || resolved) && rho >= 1e-4) {
    c.status = 1;
  } else if (gn <= G || resolved) {
    const std::string l = fio::fmt("(A,F9.6)", {"density at CP is very small,  rho=", rho});
    lst(st, l);
    chk(st, l);
    c.status = -2;
  } else {
    chk(st, fio::fmt("(/2(A,F10.7)/)", {"critical point 3D search not converged. |grad|=", gn, " >", G}));
    c.status = -1;
  }
  chk(st, fio::fmt("(2A,3F7.3)", {"Distance between final point and ", "the initial position:", c.d1cp}));
  chk(st, "finished crit_around_position ");
}

}  // namespace vzerna
