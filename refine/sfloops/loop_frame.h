// The steps every reflection loop shares: the scale function, the calculated
// observable with bulk solvent and extinction, the acceptance tests, the
// derivatives with respect to the overall parameters, and the scale check
// at the end of a pass; and the links to the refinement records that a pass
// with derivatives fills.
#pragma once

#include <cstdint>
#include <vector>

#include "reflections/refl_records.h"
#include "sfloops/normal_accum.h"

namespace zerna {

struct ZernaState;

namespace sf {

enum class Variant { general, centro, gauss, neutron };

// Settings of one pass.
struct Frame {
  Variant var = Variant::general;
  int n = 1;               // observable exponent: 1 F, 2 F^2
  float e = 1.0f;          // scale exponent (0.5 for "POLI")
  float m = 1.0f;          // symmetry multiplier
  int kind = 0;            // scale kind: 0 polynomial, 1 exponential, 2 other
  int ns = 0;              // scale entries (eta last)
  const float* S = nullptr;  // scale entries
  float eta = 1.0f;
  bool ext = false;        // extinction applied in this pass
  bool mask = false;       // solvent structure factors added to A, B
  bool expsolv = false;    // exponential bulk-solvent factor
  float ksol = 0.0f, bsol = 0.0f;
  float delf = 99.0f;      // disagreement cut-off
  float ylow = -9.0f;      // lower bound of Yc (centrosymmetric loop)
  int uover_mode = 1;      // 1 isotropic, 2 anisotropic overall displacement
  // (m k(0))^x formed at set-up: a scale without an s term gives every
  // reflection that power.
  float pow_base = 0.0f, pow_exp = 0.0f, pow_value = 1.0f;
  double sumYo = 0.0, sumYc = 0.0;  // over the reflections that are not free, after a pass
};

// One reflection's observable and overall derivatives.
struct Obs {
  float s = 0.0f, s2 = 0.0f;
  float ks = 0.0f;         // k(s) (frame_scale)
  double A = 0.0, B = 0.0;
  float dA_k = 0, dB_k = 0, dA_b = 0, dB_b = 0;  // mask-model pieces (Ksol, Bsol)
  float F = 0.0f, K = 0.0f, Yc = 0.0f, y = 1.0f;
  float solvfac = 1.0f;    // exponential solvent factor
  float dK_exp = 0.0f, dB_exp = 0.0f;  // exponential-model derivatives
  float YA = 0.0f, YB = 0.0f;  // dY/dA, dY/dB
  float ext_slope = 1.0f, ext_ratio = 1.0f;  // dY/dY0 of the extinction correction, and over y (F^2) or sqrt(y)
  float d_uover[6] = {0, 0, 0, 0, 0, 0};
  float d_solv[2] = {0, 0};
  float d_ext[7] = {0, 0, 0, 0, 0, 0, 0};
};

// Settings of a pass of the given variant; `ext` decides extinction.
void frame_setup(const ZernaState& st, Variant v, bool ext, Frame& f);

// Extinction active: the sum of squares of the parameters is positive or an
// extinction parameter is refined.
bool extinction_wanted(const ZernaState& st);

// k(s) of the scale record at s.
float frame_scale(const Frame& f, float s);

// std::pow(base, x), the one of the frame when the arguments are its own.
float frame_power(const Frame& f, float base, float x);

// What became of a reflection in a pass with derivatives.
enum class Observed : uint8_t { free, outlier, low, accepted };

// One reflection whose atom sums are o.A, o.B and scale o.ks: bulk solvent,
// scale, observable, extinction and the derivatives with respect to A and
// B; writes ycalc, scale_k, extinction_y and A, B (calc_a, calc_b) into the record.
// Accepted: the reflection enters the normal equations; outlier and low
// (Ycalc below the lower bound of the centrosymmetric loop) are the
// rejections the caller counts. Reads the state only, so that reflections
// can be observed side by side.
Observed frame_observe(const ZernaState& st, const Frame& f, Reflection& rf, Obs& o);

// The calculated fields of a reflection in a pass without derivatives
// from its atom sums with (A, B) and without (A0, B0) anomalous dispersion:
// bulk solvent, the total scale (m k(s))^(gexp n), extinction; ycalc,
// calc_a, calc_b, ycalc_noanom, noanom_a, noanom_b, scale_k and extinction_y.
void frame_calculated(const ZernaState& st, const Frame& f, Reflection& rf, double A, double B, double A0, double B0,
                      float gexp);

// Derivatives with respect to the scale entries (d_scale, ns values
// with eta last), the overall displacement, solvent and extinction.
void frame_overall(const Frame& f, const Reflection& rf, Obs& o, float dA_eta, float dB_eta, float* d_scale);

// End of a pass: the <Yobs>/<Ycalc> check when the first scale factor is
// not refined.
void frame_scale_check(ZernaState& st, const Frame& f);

// What a pass with derivatives reads of the refinement set-up and writes
// into the normal equations.
struct Targets {
  int nvar = 0;
  int npar = 0;
  const int32_t* ikref = nullptr;  // position (1-based) of each variable
  const std::vector<int32_t>* kiref = nullptr;  // variable of each position
  int ref_atom = 0;             // electroneutrality reference
  int ref_param = 0;            // its position (the set-aside monopole), 0 none
  int nref_pval = 0, nref_p00 = 0;
  // Conjugate gradients: what each atom's monopole derivative takes of the
  // reference's, the electrons of its variable over those of the reference.
  std::vector<float> neutral_fold;
  float* cgam = nullptr;
  float* vdfoc = nullptr;
  int64_t nspa = 0;
  const int32_t* lin = nullptr;
  const int32_t* col = nullptr;
  bool full = true;
};

// Reads the refinement records, zeroes the matrix elements and the
// right-hand side, and starts the block accumulation.
void targets_begin(ZernaState& st, Targets& t);

// Normal equations of one accepted reflection: b = dc(IKREF)/sigma, the
// right-hand side and the monopole sum at once, the matrix through the
// block accumulation. dc is indexed by position - 1.
void accumulate_reflection(ZernaState& st, const Targets& t, const float* dc, float yo, float yc, float sigma,
                           float& r);

// Adds what the block accumulation still holds.
void targets_end(ZernaState& st);

}  // namespace sf
}  // namespace zerna
