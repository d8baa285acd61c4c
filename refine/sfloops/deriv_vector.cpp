// The derivative record, the full derivative vector of one reflection, its
// normal equations, and the amplitude and phase of a structure factor.
#include <algorithm>
#include <cmath>

#include "scattering/gram_charlier.h"
#include "sfloops/loop_frame.h"
#include "sfloops/sfloops.h"
#include "state/zerna_state.h"

namespace zerna {

// Sizes the derivative record, gathers its separate blocks into the single vector dc in parameter
// order, and passes that vector on to the normal equations. alloc_deriv comes first: it fixes the
// array sizes that bound the copies in makedc, and each array is swapped for a fresh zeroed one,
// so pointers into the old arrays die. After makedc, fcalc_normatrix adds one reflection's row,
// and normatrix_flush must follow the last one. The phase functions stand apart and turn a pair A,
// B into an angle.
void alloc_deriv(ZernaState& st) {
  DerivModule& d = st.derivmodule;
  const Params& p = st.params;
  const size_t ns = static_cast<size_t>(std::max(p.NSCALE, 0));
  const size_t N = static_cast<size_t>(std::max(p.NATOM, 0));
  const size_t nk = static_cast<size_t>(std::max(p.NKAPPA, 0));
  const size_t nkp = static_cast<size_t>(std::max(p.NKP2, 1));
  const size_t na = static_cast<size_t>(std::max(st.param_ref.NPOPAT, 0));
  const size_t nanh = static_cast<size_t>(std::max(st.param_anh.NANH, 0));
  const size_t nt = static_cast<size_t>(anh_terms(st.param_anh.MAXO));
  const size_t nv = static_cast<size_t>(std::max(st.refinement.NVAR, 0));
  const size_t np = static_cast<size_t>(std::max(st.param_ref.NPAR, 0));
  auto make = [](std::vector<float>& v, size_t n) { std::vector<float>(n, 0.0f).swap(v); };
  make(d.d_scale, ns);
  make(d.powers, ns);
  for (auto* v : {&d.dA_kappa, &d.dB_kappa, &d.d_kappa}) make(*v, nk);
  for (auto* v : {&d.dA_kappa2, &d.dB_kappa2, &d.d_kappa2}) make(*v, nkp * nk);
  for (auto* v : {&d.dA_xyz, &d.dB_xyz, &d.d_xyz}) make(*v, 3 * N);
  for (auto* v : {&d.dA_occ, &d.dB_occ, &d.d_occ}) make(*v, N);
  for (auto* v : {&d.dA_uij, &d.dB_uij, &d.d_uij}) make(*v, 6 * N);
  for (auto* v : {&d.dA_multipole, &d.dB_multipole, &d.d_multipole}) make(*v, na * N);
  make(d.dv, nv);
  make(d.dc, np);
  for (auto* v : {&d.dA_anh, &d.dB_anh, &d.d_anh}) make(*v, nt * nanh);
  make(d.anh_terms, nt);
  d.na = static_cast<int32_t>(na);
  d.nt = static_cast<int32_t>(nt);
}

// Positions are 1-based, and put drops a position of 0 or one past the end of dc. Entries that no
// block addresses keep their former value, since dc is not cleared here.
void makedc(ZernaState& st) {
  DerivModule& d = st.derivmodule;
  const Indices& ix = st.indices;
  std::vector<float>& dc = d.dc;
  auto put = [&dc](int32_t pos, float v) {
    if (pos >= 1 && static_cast<size_t>(pos) <= dc.size()) dc[static_cast<size_t>(pos - 1)] = v;
  };
  // Overall block: the scale entries (eta last), overall displacement,
  // solvent and extinction, joined in this order.
  size_t i = 0;
  // The counter i runs on through the next three loops, so the length of d_scale decides where the
  // displacement, solvent and extinction entries land.
  for (size_t k = 0; k < d.d_scale.size() && i < ix.scale_all.size(); ++k) put(ix.scale_all[i++], d.d_scale[k]);
  for (float v : d.d_uover)
    if (i < ix.scale_all.size()) put(ix.scale_all[i++], v);
  for (float v : d.d_solvent)
    if (i < ix.scale_all.size()) put(ix.scale_all[i++], v);
  for (float v : d.d_extinction)
    if (i < ix.scale_all.size()) put(ix.scale_all[i++], v);
  for (size_t k = 0; k < ix.p_kappa1.size() && k < d.d_kappa.size(); ++k) put(ix.p_kappa1[k], d.d_kappa[k]);
  for (size_t k = 0; k < ix.p_kappa2.size() && k < d.d_kappa2.size(); ++k) put(ix.p_kappa2[k], d.d_kappa2[k]);
  for (size_t k = 0; k < ix.occ.size() && k < d.d_occ.size(); ++k) put(ix.occ[k], d.d_occ[k]);
  for (size_t k = 0; k < ix.xyz.size() && k < d.d_xyz.size(); ++k) put(ix.xyz[k], d.d_xyz[k]);
  for (size_t k = 0; k < ix.uij.size() && k < d.d_uij.size(); ++k) put(ix.uij[k], d.d_uij[k]);
  // Populations by the block arithmetic: after the ten position, occupancy
  // and displacement entries of each atom.
  const Params& p = st.params;
  // With NSCALE 2, NKAPPAR 4 and NPARAT 30, the first population of the second atom goes to 17 + 4
  // + 30 + 11 = 62, which is dc[61].
  const int no = p.NSCALE + 15;
  const int nkap = p.NKAPPAR;
  const int stride = st.param_ref.NPARAT;
  const int na = d.na;
  for (int a = 0; a < p.NATOM; ++a)
    for (int t = 0; t < na; ++t) {
      const size_t src = static_cast<size_t>(a) * na + t;
      if (src < d.d_multipole.size()) put(no + nkap + a * stride + 11 + t, d.d_multipole[src]);
    }
  // Anharmonic coefficients consecutively after the atom blocks.
  if (st.param_anh.ANHSWITCH != 0 || st.param_anh.NANH > 0) {
    const int off = no + nkap + stride * p.NATOM;
    for (size_t k = 0; k < d.d_anh.size(); ++k) put(off + 1 + static_cast<int>(k), d.d_anh[k]);
  }
}

// Needs targets_begin beforehand, which fills ikref and starts the accumulator. A fresh Targets
// carries just the fields accumulate_reflection reads, and nvar is the smaller of the two sizes so
// that ikref is not read past its end.
void fcalc_normatrix(ZernaState& st, int p_mono, float& r, float yo, float yc, float sigma) {
  sf::Targets t;
  t.npar = static_cast<int>(st.derivmodule.dc.size());
  t.nvar = std::min<int>(st.loofmodule.accum.nvar(), static_cast<int>(st.loofmodule.ikref.size()));
  t.ikref = st.loofmodule.ikref.data();
  t.ref_param = p_mono;
  t.vdfoc = st.normal_matrix.VDFOC.data();
  sf::accumulate_reflection(st, t, st.derivmodule.dc.data(), yo, yc, sigma, r);
}

void normatrix_flush(ZernaState& st) { sf::targets_end(st); }

void phase(float A, float B, float& amplitude, float& angle) {
  constexpr float kPi = 3.1415927f, kTwoPi = 6.2831855f, kHalfPi = 1.5707964f;
  const float amp = zerna::amplitude(A, B);
  amplitude = amp;
  // Rounding can push a ratio just past 1 in magnitude, where asin and acos give NaN.
  float c = std::min(1.0f, std::max(-1.0f, A / amp));
  float s = std::min(1.0f, std::max(-1.0f, B / amp));
  float a = 0.0f;
  if (std::fabs(s) < 1.0e-6f && c != 0.0f) {
    a = c > 0.0f ? 0.0f : kPi;
  } else if (std::fabs(s) <= 0.9f && c != 0.0f) {
    // The arcsine is steep near 1 and would magnify rounding in s, so beyond 0.9 the arccosine
    // takes over.
    a = c > 0.0f ? std::asin(s) : kPi - std::asin(s);
  } else if (s >= 0.9f) {
    a = std::acos(c);
  } else if (s <= -0.9f) {
    a = -std::acos(c);
  }
  // Brings the angle into -pi/2 to 3pi/2 on every branch. A = -0.28, B = -0.96 gives -acos(-0.28)
  // = -1.855, which becomes 4.429.
  if (a < -kHalfPi) a += kTwoPi;
  angle = a;
}

float calc_phase(const Reflection& r) {
  float amp = 0.0f, angle = 0.0f;
  phase(r.calc_a, r.calc_b, amp, angle);
  return angle;
}

// Reads the pair that frame_calculated stores; frame_observe leaves it untouched.
float noanom_phase(const Reflection& r) {
  float amp = 0.0f, angle = 0.0f;
  phase(r.noanom_a, r.noanom_b, amp, angle);
  return angle;
}

}  // namespace zerna
