// Records of the refinement cycle: the riding tables that the constraints
// fill before each solution, the shift statistics of the last cycle, the
// uncertainty of the monopole population that electroneutrality determines,
// the CPU-time marks of the current REFI step and the run state of the
// staged refinements.
//
// Index base: the per-variable tables are stored 0-based (variable v, 1..NVAR,
// at [v-1]); the variable numbers held inside them keep their 1-based
// values (0 = none).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace zerna {

// `cycle`: the refinement cycle's own records.
struct CycleRecords {
  // Riding tables of the normal-matrix constraints, reset every cycle:
  // variable v equals RFILT_PTS times variable NFILT_PTS (special positions);
  // RRIDEVAR times NRIDEVAR plus RRIDEVAR2 times NRIDEVAR2 (constraints
  // folded into the matrix); NRIDE_ATOM_DIST / NRIDE_ATOM_ANH: the variable
  // whose shift a coordinate / anharmonic variable copies.
  std::vector<int32_t> NFILT_PTS;
  std::vector<float> RFILT_PTS;
  std::vector<int32_t> NRIDEVAR, NRIDEVAR2, NRIDE_ATOM_DIST, NRIDE_ATOM_ANH;
  std::vector<float> RRIDEVAR, RRIDEVAR2;

  // Shift statistics of the last cycle.
  // |largest shift/s.u.|, the convergence value: a shift that moved its
  // stored value by no more than one step of its precision is not counted.
  float max_shift_su = 0.0f;
  float shift_su_max = 0.0f;   // largest shift/s.u. with its sign, every shift counted (printed)
  float shift_su_mean = 0.0f;  // mean |shift/s.u.| over the refined parameters
  int32_t no_positive_su = 0;  // 1 when no variable of the last cycle had a positive s.u.
  std::string max_shift_label;  // the variable of shift_su_max
  bool net_change = false;      // the convergence value is a net change: constraints set parameters again
  float shift_r = 0.0f;         // weighted R (%) of the cycle's model, for its console line
  // The constraints and checks after the last shift moved coordinates or
  // Uij beyond their shifts: the model the cycle started from did not obey
  // them.
  bool moved_by_constraints = false;
  // Refined kappa and kappa' of the current REFI step: parameter position
  // and shift/s.u. of the last cycle and of the one before (0 when none),
  // for the checks after the cycles.
  struct KappaShift {
    int32_t position = 0;
    float last = 0.0f, previous = 0.0f;
  };
  std::vector<KappaShift> kappa_shift_su;

  // Monopole population that follows from electroneutrality (conjugate
  // gradients): its damped shift and its standard uncertainty, kept apart
  // from the variables' uncertainties.
  float dep_shift = 0.0f;
  float dep_su = 0.0f;

  // Atoms whose non-positive-definite tensor the current REFI step has
  // reported as reset (once per step).
  std::set<int32_t> uij_reset_told;
  // Conjugate gradients of the current REFI step met a direction of
  // negative curvature and said so (once per step).
  bool cg_indefinite_told = false;
  // Atoms whose tensor the checks made positive definite again since the
  // current shift step began: a change the shift caused, not a constraint.
  std::set<int32_t> uij_made_positive;

  // CPU seconds at the marks of the current REFI step: [0] entry, [1] end
  // of the set-up, then three per cycle, then two after the cycles.
  std::vector<double> marks;
  std::vector<double> wall_marks;  // the same marks in wall-clock seconds

  // While a cycle writes the model its shifts made: what a value that
  // cannot be written says of those shifts (empty otherwise).
  std::string shift_fault;

  // Restraints in the cycles of the current step: 1 applied, 0 restraint
  // file cannot be opened, 3 no restraint file declared.
  int32_t restr_apply = 0;

  // Staged refinements (REFI ALL / REFI DENS).
  int32_t resol_check_due = 1;  // resolution test of the first REFI ALL still due
  float all_damp = 0.0f;        // damping of the last REFI ALL DAMP line
};

}  // namespace zerna
