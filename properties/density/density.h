// The static density of the model as the commands use it: the density-type
// question, the set-up of a calculation (kept operators, grid, contributing
// atoms, frames, multipole tables, the evaluator) and the density at a
// point with or without its derivatives.
#pragma once

#include <functional>
#include <string>

#include "properties/core/run_threads.h"
#include "properties/density/density_model.h"
#include "properties/model/contrib.h"

namespace vzerna {

struct VZernaState;

// The density-type question; the answer goes to `answer` (3 letters and a
// blank).
void menudens(VZernaState& st, std::string& answer);
// calctyp "D" (resp. "L") and the density-type question.
void density_prev(VZernaState& st);
void laplacian_prev(VZernaState& st);

// Symmetry, grid, contributing atoms and density tables for a command word
// ("STAT", "LAPL", "GRAD", "CRIT").
// A map of the crystal (AUTO, XTAL) keeps of the cell-shift block only the
// copies within an atom's reach (8 A) of its box or plane: the density of
// an atom ends there, so the others add nothing. It lists the operators of
// AUTO and XTAL, whose listing the symmetry question left to it.
void keep_copies_near_grid(VZernaState& st, const Molecule& mol);
void dens_prepar(VZernaState& st, const std::string& keyword);
// The density of a contributing list built in the frame of the current grid
// (vecpl; the Cartesian frame of the cell when no grid is set up): of its
// entries alone, or, for the crystal keywords, of the whole crystal.
void density_setup(VZernaState& st, ContribList list, int n, CopyScope scope = CopyScope::list);
// The copies a symmetry keyword stands for: AUTO the crystal, XTAL the
// crystal without the reference molecule, any other the list itself.
CopyScope copy_scope(const std::string& kwdsym);
// The tabulated spherical total densities of every contributing atom,
// 0 to 8 A in steps of 0.05 A (atom_contrib.rfunc).
void density_interp_setup(VZernaState& st, ContribList list, int n);

// Density at r (frame of the set-up, A), e/A^3; a negative total density is
// counted and reported on the check file.
double density(VZernaState& st, const Vec3& r);
// With its gradient and Hessian, analytically.
void density_derivs(VZernaState& st, const Vec3& r, DensityDerivs& out);
// The report of a negative total density at r (counted in neg_dens).
void note_negative_density(VZernaState& st, const Vec3& r, double rho);

// A scalar field of a point, as the map and search code take it: its value
// and, when `derivs` is set, its analytic gradient and Hessian.
struct PointField {
  std::function<double(const Vec3&)> value;
  std::function<void(const Vec3&, DensityDerivs&)> derivs;
  std::string code = "DEN";  // DEN, POT or LAP
  // A Fourier synthesis of neutron data: a nuclear density in fm, not e.
  bool nuclear = false;
  // `value` only reads what was set up before: threads may share it.
  bool shared = false;
  // The values at n points at once (out[k] = value(x[k])), set by a user
  // that has threads for them; empty: one after the other.
  std::function<void(const Vec3* x, double* out, int n)> values;
};
// out[k] = f.value(x[k]) for k < n, through f.values when it is set: the
// numbers do not depend on which way.
inline void field_values(const PointField& f, const Vec3* x, double* out, int n) {
  if (f.values) {
    f.values(x, out, n);
    return;
  }
  for (int k = 0; k < n; ++k) out[k] = f.value(x[k]);
}
// The model density of the last set-up.
PointField density_field(VZernaState& st);


}  // namespace vzerna
