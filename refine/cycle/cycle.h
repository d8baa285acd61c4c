// The refinement cycle: the REFI command and its staged forms, the normal-
// matrix storage of a refinement step, the full-matrix inversion, the
// electroneutrality constraint on the shifts, and the turning of a solution
// into a new model (shifts, uncertainties, statistics, corrections, listing).
//
// Vectors indexed by variable hold variable v (1..NVAR) at [v-1]; vectors
// indexed by parameter position hold position p (1..NPAR) at [p-1].
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zerna {

struct ZernaState;

// ---- REFI command (refine.cpp)
// Carries out one REFI command line: set-up, the least-squares cycles, the
// optional final structure-factor pass and the version advance of the
// parameter file. REFI ALL and REFI DENS go to the staged refinements.
void refine(ZernaState& st, const std::string& line);
// Convergence test after a cycle with criterion conv > 0: true when the
// largest |shift|/s.u. of the cycle is below conv. A cycle in which no
// variable had a positive uncertainty is not converged (warning).
bool test_convergence(ZernaState& st, float conv);
// Number of refined positions (KIREF01 set) among the given parameter
// positions.
int sum_flags(const ZernaState& st, const std::vector<int32_t>& positions);

// ---- staged refinements (staged_refinement.cpp)
void refine_all(ZernaState& st, const std::string& line);
void refine_dens(ZernaState& st, const std::string& line);

// ---- set-up listing (setup_listing.cpp)
// Summary of the refinement step; computes missing weights and decides
// whether the restraints apply (restraint state: 1 yes, 0 file absent, 3 none).
void refineprt1(ZernaState& st);

// ---- normal-matrix storage (normal_storage.cpp)
// Per-step arrays of the normal matrix and the riding tables, released and
// allocated again for the current NVAR and NSPA.
void alloc_normal_matrix(ZernaState& st);
// Appends the restraint elements that have no place among the stored pairs.
void modcgam(ZernaState& st);

// ---- full-matrix inversion (mat_inv.cpp)
// Replaces the full packed normal matrix by its inverse; a matrix that is
// not positive definite ends the run with advice.
void mat_inv(ZernaState& st);

// ---- electroneutrality constraint on the LS shifts (pvconstr.cpp)
void pvconstr(ZernaState& st, std::vector<float>& shift, float& sum_wres2);

// ---- shift vector and statistics (shift_statistics.cpp)
// shift = inverse normal matrix times right-hand side; resid is lowered by
// the predicted decrease.
void parsh_mat(ZernaState& st, std::vector<float>& shift, float& resid);
// Largest shift/s.u. and its label, mean ratio, on the listing. dep_su is
// the uncertainty of the monopole that electroneutrality determines (used
// only when dep_shift is not 0). unresolved (by parameter position - 1)
// and dep_unresolved mark shifts that moved their stored values by no more
// than one step of their precision: they are listed, but the convergence
// value leaves them out.
void parshmax(ZernaState& st, const std::vector<float>& shift, const std::vector<float>& su,
              float dep_shift, float dep_su, const std::vector<char>& unresolved = {},
              bool dep_unresolved = false);

// The convergence value taken again once the constraints and checks that
// follow the shifts have run: when they set refined parameters again
// (riding hydrogens, tensors made positive definite), the largest net
// change of a parameter over the cycle divided by its uncertainty replaces
// the largest shift/s.u. Also marks whether they moved coordinates or Uij
// beyond the shifts (the cycle's model did not obey them). par_old: the
// parameters before the cycle, on the internal scale of PARM; shift and su
// carry the Gram-Charlier terms on their reporting scale.
void net_shift_statistics(ZernaState& st, const std::vector<float>& shift, const std::vector<float>& su,
                          const std::vector<float>& par_old);
// The console progress line of the cycle: weighted R of the cycle's model
// and the convergence value with its variable, marked when it is a net
// change.
void cycle_console_line(ZernaState& st);

// ---- parameter shifts (parameter_shifts.cpp)
void parshift(ZernaState& st, std::vector<float>& shift, int nobs_tot);

// ---- class corrections (class_corrections.cpp)
void parshpvconstr(ZernaState& st);
void parshkappa(ZernaState& st);
void parshiftocc(ZernaState& st);
void parsh_extin(ZernaState& st);

// ---- shift listing (shift_listing.cpp)
// note: one text per variable. dep_su: uncertainty of the monopole that
// electroneutrality determines.
void parshprt(ZernaState& st, std::vector<float>& shift, std::vector<float>& sigma,
              const std::vector<float>& old, float occsum, float dpop, float dep_su,
              std::vector<std::string>& note);
// After the cycles of a REFI: a refined kappa or kappa' of a light atom
// outside the range of physical pseudo-atoms, and a kappa' still moving when
// the cycles ended unconverged, are warned about in the listing and on the
// console. crit: the convergence criterion (0: none given).
void kappa_range_check(ZernaState& st, bool converged, float crit);

// ---- Gram-Charlier reporting scale (anharmonic_scale.cpp)
// Multiplies the Gram-Charlier entries of PARM and old, and the shifts and
// uncertainties of the refined terms, by n! 10^n / (2 pi)^n.
void parshanharm(ZernaState& st, std::vector<float>& shift, std::vector<float>& old,
                 std::vector<float>& sigma);
// Per position of PARM, the factor that takes its internal value to the
// reporting scale: n! 10^n / (2 pi)^n for a Gram-Charlier term, 1 otherwise.
std::vector<float> anh_reporting_factors(const ZernaState& st);

}  // namespace zerna
