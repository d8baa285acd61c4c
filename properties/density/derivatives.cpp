// Stencils, gradient norms, Laplacians, Hessians, the symmetric 3 x 3
// eigen-analysis and the NCI index.
#include "properties/density/derivatives.h"

#include <algorithm>
#include <cmath>

#include "Lib/matrix3.h"
#include "properties/state/vzerna_state.h"

namespace vzerna {

namespace {

// Computes gradients, Laplacians, Hessians and their eigenvalues for a field of a point. When the
// field supplies analytic derivatives they are used directly; otherwise the points of a
// finite-difference stencil are gathered, evaluated in one batch and combined by the difference
// formulas. Functions that take the run state instead of a field work on the current density
// model, so a density set-up must have run before them. Eigenvalues come out largest first.
Vec3 shifted(const Vec3& x, int axis, double d) {
  Vec3 y = x;
  y[axis] += d;
  return y;
}

// The packed order is xx yy zz xy xz yz, so h[3], h[4] and h[5] fill both halves of the symmetric
// matrix.
Hessian from_derivs(const DensityDerivs& d) {
  const auto& h = d.hess;
  return Hessian{{{h[0], h[3], h[4]}, {h[3], h[1], h[5]}, {h[4], h[5], h[2]}}};
}

// Hessian by stencils on the three coordinate planes through x: n = 7
// points per line (order 6) or 5 (order 4). All the points are evaluated
// in one batch.
void stencil_hessian(const PointField& f, const Vec3& x, double h, int n, Hessian& H) {
  const int c = n / 2;
  // Room for the larger stencil, 21 line points and 147 plane points; n = 5 fills 90 of the 168.
  constexpr int kMax = 3 * 7 + 3 * 49;
  std::array<Vec3, kMax> pts;
  std::array<double, kMax> v;
  int np = 0;
  for (int a = 0; a < 3; ++a)
    for (int i = 0; i < n; ++i) pts[static_cast<size_t>(np++)] = shifted(x, a, (i - c) * h);
  const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (const auto& p : pairs)
    for (int r = 0; r < n; ++r)
      for (int s = 0; s < n; ++s) {
        Vec3 y = x;
        // The first axis of the pair follows the row r and the second the column s, the row-major
        // layout that the mixed formulas read.
        y[p[0]] += (r - c) * h;
        y[p[1]] += (s - c) * h;
        pts[static_cast<size_t>(np++)] = y;
      }
  field_values(f, pts.data(), v.data(), np);
  auto second = [&](const double* w) { return n == 7 ? d2f_dx2_order6(w, h) : d2f_dx2_order4(w, h); };
  auto mixed = [&](const double* w) { return n == 7 ? d2f_dxdy_order6(w, h) : d2f_dxdy_order4(w, h); };
  for (int a = 0; a < 3; ++a) H[a][a] = second(v.data() + a * n);
  // The planes start after the 3n line points: for n = 7 the xz plane (q = 1) begins at 21 + 49 =
  // 70.
  for (int q = 0; q < 3; ++q) H[pairs[q][0]][pairs[q][1]] = H[pairs[q][1]][pairs[q][0]] = mixed(v.data() + 3 * n + q * n * n);
}

}  // namespace

// f holds the values at -2h to 2h; the middle one has no weight. For f = x and h = 1 the sum is -2
// + 8 + 8 - 2 = 12, divided by 12 gives 1.
double df_dx_order4(const double* f, double h) { return (f[0] - 8 * f[1] + 8 * f[3] - f[4]) / (12 * h); }

double df_dx_order6(const double* f, double h) {
  // The last factor is 1/60. The centre f[3] is not read, which lets gradient_norm2 pass a
  // placeholder there.
  return (45 * (f[4] - f[2]) - 9 * (f[5] - f[1]) + (f[6] - f[0])) / h * 0.016666666666666666;
}

double d2f_dx2_order4(const double* f, double h) {
  return (16 * (f[1] + f[3] - 2 * f[2]) - (f[0] + f[4] - 2 * f[2])) / (12 * h * h);
}

double d2f_dx2_order6(const double* f, double h) {
  // Check with f = x^2 and h = 1: 270*2 - 27*8 + 2*18 = 360, and 360/180 = 2.
  return (270 * (f[2] + f[4] - 2 * f[3]) - 27 * (f[1] + f[5] - 2 * f[3]) + 2 * (f[0] + f[6] - 2 * f[3])) / (180 * h * h);
}

double d2f_dxdy_order4(const double* F, double h) {
  double d[5];
  // Each row is first differentiated along the second axis; the same weights are then applied
  // across the rows for the first axis.
  for (int r = 0; r < 5; ++r) d[r] = df_dx_order4(F + r * 5, h);
  return (d[0] - 8 * d[1] + 8 * d[3] - d[4]) / (12 * h);
}

double d2f_dxdy_order6(const double* F, double h) {
  auto at = [&](int r, int c) { return F[r * 7 + c]; };
  double D[4];
  // Reads only the diagonal points of the 7 x 7 plane, four at each distance n. For f = xy and h =
  // 1, D[n] = 4n^2, so the result is (1080 - 432 + 72)/720 = 1.
  for (int n = 1; n <= 3; ++n) D[n] = at(3 - n, 3 - n) - at(3 - n, 3 + n) - at(3 + n, 3 - n) + at(3 + n, 3 + n);
  return (270 * D[1] - 27 * D[2] + 2 * D[3]) / (720 * h * h);
}

// Returns the square of the gradient norm; a caller that wants the norm takes the root itself.
double gradient_norm2(const Vec3& x, const PointField& f) {
  if (f.derivs) {
    DensityDerivs d;
    f.derivs(x, d);
    return d.grad[0] * d.grad[0] + d.grad[1] * d.grad[1] + d.grad[2] * d.grad[2];
  }
  // A field coded POT is sampled with a much wider step than the others.
  const double h = f.code == "POT" ? 0.07 : 0.001;
  std::array<Vec3, 18> pts;
  std::array<double, 18> w;
  for (int a = 0; a < 3; ++a)
    for (int k = -3, q = 0; k <= 3; ++k)
      if (k != 0) pts[static_cast<size_t>(a * 6 + q++)] = shifted(x, a, k * h);
  field_values(f, pts.data(), w.data(), 18);
  double s = 0.0;
  for (int a = 0; a < 3; ++a) {
    double v[7];
    // q advances only when k is not 0, the order in which the points were stored, so each value
    // returns to its own offset.
    for (int k = -3, q = 0; k <= 3; ++k) v[k + 3] = k == 0 ? 0.0 : w[static_cast<size_t>(a * 6 + q++)];
    const double g = df_dx_order6(v, h);
    s += g * g;
  }
  return s;
}

// Like the batch routine it calls, this gives the squared norm, here for a single point.
double gradient_norm_simpl(const Vec3& x, double h, const PointField& f) {
  double s = 0.0;
  gradient_norms_simpl(&x, 1, h, f, &s);
  return s;
}

void gradient_norms_simpl(const Vec3* x, int n, double h, const PointField& f, double* out) {
  // With analytic derivatives the step h plays no part.
  if (f.derivs) {
    for (int q = 0; q < n; ++q) out[q] = gradient_norm2(x[q], f);
    return;
  }
  std::array<Vec3, 6 * kMaxNormPoints> pts;
  std::array<double, 6 * kMaxNormPoints> v;
  // The work arrays have a fixed size, so longer lists go through in blocks; n = 0 leaves out
  // untouched.
  for (int q0 = 0; q0 < n; q0 += kMaxNormPoints) {
    const int m = std::min(n - q0, kMaxNormPoints);
    for (int q = 0; q < m; ++q)
      for (int a = 0; a < 3; ++a) {
        // The two points of an axis lie h apart, hence the division by h below. Point 2 on axis 1
        // uses slots 14 and 15.
        pts[static_cast<size_t>(6 * q + 2 * a)] = shifted(x[q0 + q], a, h / 2);
        pts[static_cast<size_t>(6 * q + 2 * a + 1)] = shifted(x[q0 + q], a, -h / 2);
      }
    field_values(f, pts.data(), v.data(), 6 * m);
    for (int q = 0; q < m; ++q) {
      double s = 0.0;
      for (int a = 0; a < 3; ++a) {
        const double g = (v[static_cast<size_t>(6 * q + 2 * a)] - v[static_cast<size_t>(6 * q + 2 * a + 1)]) / h;
        s += g * g;
      }
      out[q0 + q] = s;
    }
  }
}

double laplacian(VZernaState& st, const Vec3& x) {
  DensityDerivs d;
  density_derivs(st, x, d);
  return d.hess[0] + d.hess[1] + d.hess[2];
}

double lapl_fast(VZernaState& st, const Vec3& x) { return laplacian(st, x); }

void get_hessian(const PointField& f, const Vec3& x, Hessian& H) {
  if (f.derivs) {
    DensityDerivs d;
    f.derivs(x, d);
    H = from_derivs(d);
    return;
  }
  stencil_hessian(f, x, 0.005, 7, H);
}

double value_and_laplacian_of(const PointField& f, const Vec3& x, double& value) {
  if (f.derivs) {
    DensityDerivs d;
    f.derivs(x, d);
    value = d.rho;
    return d.hess[0] + d.hess[1] + d.hess[2];
  }
  // The three lines of get_hessian's stencil (their middle is x itself):
  // its trace, without the planes of the mixed terms.
  constexpr double h = 0.005;
  std::array<Vec3, 21> pts;
  std::array<double, 21> v;
  for (int a = 0; a < 3; ++a)
    for (int i = 0; i < 7; ++i) pts[static_cast<size_t>(a * 7 + i)] = shifted(x, a, (i - 3) * h);
  field_values(f, pts.data(), v.data(), 21);
  // Slot 3 is the unshifted point of the x line, so the value costs no extra evaluation.
  value = v[3];
  const double h00 = d2f_dx2_order6(v.data(), h), h11 = d2f_dx2_order6(v.data() + 7, h), h22 = d2f_dx2_order6(v.data() + 14, h);
  return h00 + h11 + h22;
}

void get_hessian_ord4(const PointField& f, const Vec3& x, Hessian& H) {
  if (f.derivs) {
    get_hessian(f, x, H);
    return;
  }
  stencil_hessian(f, x, 0.005, 5, H);
}

void eigenval(const Hessian& Hin, Hessian& E, std::array<double, 3>& lambda) {
  double ss = 0.0;
  for (const auto& r : Hin)
    for (double v : r) ss += v * v;
  // For a matrix that is practically zero only lambda is set and E keeps what the caller put in
  // it, so E should be initialised beforehand, as lambda_eigenvalue does.
  if (ss < 1.0e-30) {
    lambda = {0.0, 0.0, 0.0};
    return;
  }
  // The shared symmetric solver (cyclic Jacobi rotations): exact to
  // rounding, also for repeated eigenvalues (a multiple of the identity
  // gives its diagonal and the coordinate axes). Largest first here.
  std::array<double, 3> w{};
  Hessian V{};
  zlib::sym_eigen3(Hin, w, V);
  // Equal eigenvalues keep the order of their diagonal places.
  int order[3] = {0, 1, 2};
  // Eigenvalues 1, 5, -2 give the order 1, 0, 2 and lambda = 5, 1, -2.
  std::stable_sort(order, order + 3, [&](int a, int b) { return w[static_cast<size_t>(a)] > w[static_cast<size_t>(b)]; });
  for (int k = 0; k < 3; ++k) {
    lambda[static_cast<size_t>(k)] = w[static_cast<size_t>(order[k])];
    // The solver's vectors are the columns of V; in E they become rows, E[k] belonging to
    // lambda[k].
    for (int i = 0; i < 3; ++i) E[static_cast<size_t>(k)][static_cast<size_t>(i)] = V[static_cast<size_t>(i)][static_cast<size_t>(order[k])];
  }
  // Signs as a power iteration from (1, 1, 1) leaves them, and the middle
  // vector completing the frame: E2 = E3 x E1.
  for (int k : {0, 2}) {
    // Flipping makes the component sum non-negative; a vector whose sum is exactly 0 keeps the
    // solver's sign.
    const double s = E[k][0] + E[k][1] + E[k][2];
    if (s < 0)
      for (double& v : E[k]) v = -v;
  }
  // Needs the final signs of the other two, so it comes after the flips; it makes E1, E2, E3
  // right-handed.
  E[1] = {E[2][1] * E[0][2] - E[2][2] * E[0][1], E[2][2] * E[0][0] - E[2][0] * E[0][2],
          E[2][0] * E[0][1] - E[2][1] * E[0][0]};
}

double lambda_eigenvalue(VZernaState& st, const Vec3& x, int k) {
  DensityDerivs d;
  density_derivs(st, x, d);
  Hessian E{}, H = from_derivs(d);
  std::array<double, 3> l{};
  eigenval(H, E, l);
  // k counts from 1, the largest eigenvalue, and is clamped: 0 reads as 1 and 7 as 3.
  return l[static_cast<size_t>(std::clamp(k, 1, 3) - 1)];
}

double norme(const Vec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

double non_cov_int(VZernaState& st, const Vec3& x) {
  DensityDerivs d;
  density_derivs(st, x, d);
  // Denser points get the fixed value 100 in place of the index.
  if (d.rho > 1.3496) return 100.0;
  // The floor on rho avoids a division by zero and a fractional power of a negative number. With
  // rho = 1 and a gradient of length 2 the result is 0.3232408.
  return norme(d.grad) * 0.1616204 / std::pow(std::max(d.rho, 1.0e-5), 1.3333);
}

// Only value is set, so derivatives of this field come from stencils, each point of which is an
// analytic Laplacian.
PointField laplacian_field(VZernaState& st) {
  PointField f;
  f.value = [&st](const Vec3& x) { return laplacian(st, x); };
  f.code = "LAP";
  return f;
}

}  // namespace vzerna
