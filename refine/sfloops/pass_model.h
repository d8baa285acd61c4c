// The model as one reflection pass reads it: contiguous per-atom arrays
// built once at the start of a pass, so that the loops over reflections,
// atoms and operators touch no record of the model and allocate nothing;
// and the radial factors of one reflection, computed once per kappa set and
// chemical type and shared by all atoms that use them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "scattering/deformation.h"
#include "scattering/structural.h"
#include "sfloops/lanes.h"

namespace zerna {

struct ZernaState;
struct ScaFacts;

namespace sf {

// Monomials of the orders 1..5 in the list of fcalc_prepoh: order l starts
// at kMonoStart[l] and has kMonoCount[l] entries.
constexpr int kMonoStart[6] = {0, 0, 3, 9, 19, 34};
constexpr int kMonoCount[6] = {0, 3, 6, 10, 15, 21};

// One atom as the loops use it.
struct Atom {
  float x[3] = {0, 0, 0};   // fractional coordinates
  float b[6] = {0, 0, 0, 0, 0, 0};  // displacement values as stored
  int32_t utype = 1;        // 1 isotropic, 2 anisotropic
  float occ = 0.0f;         // occupancy
  float mult = 1.0f;        // site-multiplicity divisor
  int32_t type = -1;        // chemical type: scattering-table column (0-based)
  int32_t kset = -1;        // kappa set (0-based), -1 for a core-only atom
  int32_t L = 1;            // levels: 1 core only, 3..8 up to the 32-poles
  int32_t anh = -1;         // own number among the anharmonic atoms (0-based)
  int32_t pos = 0;          // parameter position (1-based) of x, 0 when unknown
  int32_t nmono = 0;        // monomials the atom's multipoles need
  float pval = 0.0f;        // Pval and P00 when they take part, else 0
  float p00 = 0.0f;
  bool ell = false;         // its kappa set is elliptical
};

// Rules that differ between the passes.
struct BuildRules {
  // Refinement flags by parameter position (index p-1): a population takes
  // part when its flag is at least 1 or |P| >= 1e-4. Null: the size test only.
  const std::vector<int32_t>* flags = nullptr;
  bool anharmonic = true;     // apply the Gram-Charlier factors
  bool aniso_explim = false;  // anisotropic factor through explim instead of the -50 floor
};

struct Model {
  int natom = 0;
  std::vector<Atom> atom;
  std::vector<float> pop;      // 37 populations per atom: Pval, P00, 35 multipoles
  std::vector<uint8_t> take;   // 37 per atom: 1 when the function takes part
  std::vector<float> axes;     // 9 per atom: local axis rows (see LoofModule)
  std::vector<float> coef;     // 55 per atom: angular coefficients of each order
                               // summed over the functions that take part, P_j times row j
  std::vector<SymOp> ops;
  std::array<float, kAngularTableSize> angular{};
  // The non-zero entries of the angular rows (few: a function of order l
  // has a handful of its monomials), row (l, r) from sparse_start[l*l - 1 + r]
  // to the next: monomial sparse_mono[t] of its order, coefficient
  // sparse_coef[t] in every lane.
  std::vector<int32_t> sparse_start, sparse_mono;
  LaneArray sparse_coef;

  int nset = 0;                // kappa sets
  int nkp = 1;                 // kappa' values per set
  bool level_mode = false;     // kappa mode "LEVEL"
  std::vector<float> kappa;    // per set
  std::vector<float> kprime;   // nkp per set
  std::vector<float> kp_power; // 8 per set: kappa'^-l of level lambda = l + 3 at [8q + lambda - 1]
  std::vector<int32_t> set_type;  // valence-table column of each set (0-based, -1 none)
  std::vector<int32_t> set_L;     // highest level of the atoms of each set (its radial factors past it are not formed)
  // Elliptical sets: an atom's valence factor is taken, for each operator,
  // at s = 1/2 sqrt(h'.KRK.h') with h' the turned indices, KRK = M G* M and
  // M = K^-1 the inverse kappa tensor that the parameter vector holds.
  std::vector<uint8_t> set_ell;
  std::vector<float> ell_q;    // 6 per set: KRK 11 22 33, 2 KRK 12 13 23 (weights of the index products)
  std::vector<float> ell_gm;   // 9 per set: G* M by rows (ds^2/dM from it)
  std::vector<const float*> set_valence;  // valence table of each set, null without one

  int ntype = 0;               // scattering-table columns
  int nmax = 3;                // highest Gram-Charlier order
  int nterm = 10;              // Gram-Charlier terms per anharmonic atom
  std::vector<const float*> anh_coef;  // coefficient column of each anharmonic atom
  bool aniso_explim = false;
};

// Builds the pass model from the state. Kappa' element for level lambda
// (1-based, 3 = P00, 3 + l = order l): 1 in mode "K1K2", lambda - 2 in mode
// "LEVEL".
void build_model(const ZernaState& st, const BuildRules& rules, Model& m);

// kp_power of the model from its kappa' values, and the sparse angular
// rows from its angular table (build_model calls both).
void kprime_powers(Model& m);
void sparse_rows(Model& m);

// The three local axis rows of every atom: the frames the local-axes
// routine stored, else the Cartesian frame of the reciprocal cell.
void local_axes(const ZernaState& st, std::vector<float>& axes9);

// Radial factors of one reflection.
struct Radial {
  std::vector<float> R, dR;        // 8 per kappa set: level lambda at [8q + lambda - 1]
  std::vector<float> core, fp, fpp;  // per scattering-table column
  void size_for(const Model& m);
};

// Quadratic interpolation in a 90-point table at table position x = 20u + 1
// and its slope with respect to x; positions past the table hold the last
// point.
float table_value(const float* T, float x);
float table_slope(const float* T, float x);

// Valence and deformation radial factors of every kappa set at s (with
// their derivatives with respect to kappa and kappa' when `deriv`), and the
// core and anomalous terms of every type at the reflection's own table
// position `pos` and wavelength `wavl` (1-based).
void reflection_radial(const Model& m, const ScaFacts& sf, float s, float pos, int wavl, bool deriv,
                       Radial& r);

}  // namespace sf
}  // namespace zerna
