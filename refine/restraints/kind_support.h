// What every restraint kind shares: the parameter positions, variable
// numbers and values of an atom, the accumulation of terms into the normal
// equations (every element found by ngetpos in constant time; couplings
// that the storage does not hold go to the sparse restraint store when that
// is in use), the class counters, and the small helpers of the log lines.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "Lib/fortran_io.h"

#include "restraints/restraint_records.h"
#include "state/zerna_state.h"

namespace zerna {

// 8 pi^2, as the displacement conversions of the model use it.
inline constexpr float kEightPi2 = 78.956835f;
// Degrees per radian, single precision.
inline constexpr float kDegPerRad = 57.295776f;

// Parameter position just before atom a's block (x, y, z at p0+1..p0+3,
// occupancy p0+4, displacements p0+5..p0+10, Pval p0+11, P00 p0+12,
// multipoles p0+13..p0+47); -1 for a number outside the atoms.
int atom_p0(const ZernaState& st, int a);
// Variable number of position p (0 when not refined or out of range).
inline int var_of(const ZernaState& st, int p) {
  const auto& k = st.refinement.KIREF;
  return p >= 1 && static_cast<size_t>(p) <= k.size() ? k[static_cast<size_t>(p - 1)] : 0;
}
// Refinement flag of position p.
inline int flag_of(const ZernaState& st, int p) {
  const auto& k = st.refinement.KIREF01;
  return p >= 1 && static_cast<size_t>(p) <= k.size() ? k[static_cast<size_t>(p - 1)] : 0;
}
// Current value of position p.
inline float par_of(const ZernaState& st, int p) {
  const auto& v = st.refinement.PARM;
  return p >= 1 && static_cast<size_t>(p) <= v.size() ? v[static_cast<size_t>(p - 1)] : 0.0f;
}
// Variable numbers of n consecutive parameters of atom a from offset off
// (1 = x); all 0 for a dummy atom or a number out of range.
template <int N>
std::array<int, N> atom_vars(const ZernaState& st, int a, int off) {
  std::array<int, N> v{};
  const int p0 = atom_p0(st, a);
  if (p0 < 0) return v;
  for (int k = 0; k < N; ++k) v[static_cast<size_t>(k)] = var_of(st, p0 + off + k);
  return v;
}

// Accumulation into the normal equations of the current cycle (none in a
// measuring pass).
class NormalAdd {
 public:
  // `geometry`: the restraint ties the atoms to each other (distances,
  // angles, displacements), so that every variable given a diagonal term
  // is marked restrained for the CIF's site flags; a restraint to given
  // values (XYZRES) passes false.
  explicit NormalAdd(ZernaState& st, bool geometry = true);
  // Element (v, v) += x.
  void diag(int v, float x);
  // Right-hand side of v += x.
  void rhs(int v, float x);
  // Element (v, w) += x when the storage holds it.
  void pair(int v, int w, float x);
  // Element (v, w) += x; when not held, to the sparse restraint store if
  // that is in use, else dropped.
  void pair_spill(int v, int w, float x);

 private:
  ZernaState& st_;
  float* cgam_;
  float* rhs_;
  size_t ncgam_, nrhs_;
  bool spill_;
  bool geometry_;
};

// The overall weight is zero (WEIGHT 0): restraints are read and counted
// but add nothing to the normal equations.
inline bool weight_zero(const ZernaState& st) { return std::fabs(st.restr.wght) < 1e-9f; }

// Adds one restraint (residual r = value - target over its sigma) to a class.
inline void count_restraint(ZernaState& st, RestClass c, float r) {
  ++st.restr.nrest_class[c];
  st.restr.sumsq_class[c] += r * r;
  if (!weight_zero(st)) ++st.restr.nrest_applied;
}

// Sigma field of a restraint-log line, Fw.d; under a zero weight the sigma
// (line sigma over 1e-10) overflows the field, so the field says instead
// that the restraint is not applied.
inline std::string sigma_field(const ZernaState& st, float s, int w, int d) {
  if (!weight_zero(st)) return fio::fmt_f(s, w, d);
  const std::string t = "unapplied";
  return std::string(static_cast<size_t>(std::max(w - static_cast<int>(t.size()), 0)), ' ') + t;
}

// Violation marks of a normalised residual: "  !" above 5, "!!!" above 10.
inline const char* marks(float r) {
  const float a = std::fabs(r);
  return a > 10.0f ? "!!!" : a > 5.0f ? "  !" : "   ";
}

// Cell factors c_k turning U into beta (beta_k = c_k U_k), order 11 22 33 12 13 23.
inline const std::array<float, 6>& uij_factors(const ZernaState& st) { return st.cellmodule.UIJFAC; }

// Fractional position of an atom or dummy atom.
std::array<float, 3> atom_xyz(const ZernaState& st, int a);
// Atom record fields used by the kinds.
const AtomRec& atom_rec(const ZernaState& st, int a);
bool is_aniso(const ZernaState& st, int a);
// Disorder letter (blank for an ordered atom) and marker (> 0 disordered).
char dis_letter(const ZernaState& st, int a);
int dis_marker(const ZernaState& st, int a);
// Atomic number of the atom's chemical type (Q, Lp 0; unknown -999);
// light atoms have Z < 2.
int atomic_z(const ZernaState& st, int a);
// The whole 4-character chemical type is this one letter ("H", "Q"); "H"
// takes deuterium too.
bool chem_is(const ZernaState& st, int a, const char* letter);

// Derivatives (degrees per fractional unit) of the angle a1-a2-a3 at a2
// with respect to the coordinates of the three atoms, from the stored
// positions; d1 = |a1 - a2| and d2 = |a3 - a2| in A.
void angle_gradient(const ZernaState& st, int a1, int a2, int a3, float d1, float d2, std::array<float, 3>& g1,
                    std::array<float, 3>& g2, std::array<float, 3>& g3);

// Text of a value in free format, as list-directed output writes it.
std::string free_text(float x);

}  // namespace zerna
