// The map commands of the density: STAT and MAPR (static density on planes
// and grids), GRAN/GRAD (gradient norm), LAPL and LAPF (Laplacian), LMIN,
// LMED, LMAX (Hessian eigenvalues) and NCI, with the grid sweep they share.
#pragma once

#include <functional>
#include <string>

#include "properties/density/density.h"

namespace vzerna {

struct VZernaState;

void prostatdens(VZernaState& st);
void maper(VZernaState& st);
void progradens(VZernaState& st);
void prolaplac(VZernaState& st, const std::string& word);

// The grid sweep: every point of the current grid, plane by plane, with its
// progress line; planes are shared out to threads when the function is
// `thread_safe`. extremes: 0 never, 1 after each plane when the grid has
// one plane, 2 after every plane.
void grid_sweep(VZernaState& st, const std::function<double(const Vec3&)>& f, bool thread_safe, int extremes);

// The Fourier density as a field of a point (CRIT and GRAD FOUR): the
// reflection file and coefficient questions, the symmetry and grid of the
// command word, the difference coefficients and the summation tables.
PointField fourier_point_field(VZernaState& st, const std::string& word);

void charj2dens(VZernaState& st);
void charj2grad(VZernaState& st, const PointField& f);
void charj2lapl(VZernaState& st, const std::string& word);
void charj2_eigenval(VZernaState& st, const std::string& word);
void charj2_nci(VZernaState& st, const std::string& word);

}  // namespace vzerna
