// Derivatives of scalar fields: central-difference stencils of orders 4 and
// 6, gradient norms, Laplacians, Hessians and the 3 x 3 symmetric
// eigen-analysis, the Hessian eigenvalue of the density maps and the
// non-covalent-interaction index. A field with analytic derivatives (the
// model density) takes them from its evaluator; the stencils serve the
// fields without (potential, Fourier density, the Laplacian itself).
#pragma once

#include <array>

#include "properties/density/density.h"

namespace vzerna {

using Hessian = std::array<std::array<double, 3>, 3>;

double df_dx_order4(const double* f5, double h);
double df_dx_order6(const double* f7, double h);
double d2f_dx2_order4(const double* f5, double h);
double d2f_dx2_order6(const double* f7, double h);
// F is n x n (n = 5 or 7), F[r * n + c], first index along the first direction.
double d2f_dxdy_order4(const double* F5x5, double h);
double d2f_dxdy_order6(const double* F7x7, double h);

// Squared gradient length (order 6; step 0.001 A, 0.07 A for "POT").
double gradient_norm2(const Vec3& x, const PointField& f);
// Squared gradient length by two-point differences of step h.
double gradient_norm_simpl(const Vec3& x, double h, const PointField& f);
// The same at n points, out[q] for x[q]: their values in batches of
// kMaxNormPoints points' stencils.
constexpr int kMaxNormPoints = 8;
void gradient_norms_simpl(const Vec3* x, int n, double h, const PointField& f, double* out);
// Laplacian of the model density (the fast variant is the same number
// when the density is analytic).
double laplacian(VZernaState& st, const Vec3& x);
double lapl_fast(VZernaState& st, const Vec3& x);
// Hessian of a field at x (order 6, step 0.005 A, unless analytic).
void get_hessian(const PointField& f, const Vec3& x, Hessian& H);
void get_hessian_ord4(const PointField& f, const Vec3& x, Hessian& H);
// The field's value at x (in `value`) and its Laplacian there, the trace
// of get_hessian's Hessian.
double value_and_laplacian_of(const PointField& f, const Vec3& x, double& value);
// Eigenvalues from the largest to the smallest, row k of E the eigenvector
// of lambda(k); E is left as it was for a zero matrix.
void eigenval(const Hessian& H, Hessian& E, std::array<double, 3>& lambda);
// Eigenvalue k (1 largest .. 3 smallest) of the density Hessian at x.
double lambda_eigenvalue(VZernaState& st, const Vec3& x, int k);
double norme(const Vec3& v);
// Reduced density gradient of the NCI index.
double non_cov_int(VZernaState& st, const Vec3& x);
// The Laplacian of the model density as a field (for CRIT on LAPL).
PointField laplacian_field(VZernaState& st);

}  // namespace vzerna
