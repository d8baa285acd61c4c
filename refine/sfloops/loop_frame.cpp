// Shared steps of the reflection loops.
#include "sfloops/loop_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Lib/fortran_io.h"
#include "core/errors.h"
#include "model/electroneutrality.h"
#include "scattering/extinction.h"
#include "sfloops/sfloops.h"
#include "state/zerna_state.h"

namespace zerna::sf {

namespace {

// Carries a reflection from its summed A and B to a scaled, corrected observable and on into the
// normal equations. frame_setup gathers the settings once per pass; frame_observe then applies
// solvent, scale and extinction, stores the results in the reflection and classifies it. For an
// accepted reflection, frame_overall uses the slopes YA and YB left in Obs to form the overall
// derivatives. accumulate_reflection adds weighted rows between targets_begin and targets_end.
// frame_calculated follows the same path to the observable without keeping derivatives or
// rejecting anything.
constexpr float kInv8Pi2 = 1.0f / 78.956835f;  // overall anisotropic values are held as 8 pi^2 beta

// Cuts or pads with blanks to four characters, so that a mode given as EXP matches the
// four-character literal.
std::string pad4(const std::string& s) {
  std::string r = s.substr(0, std::min<size_t>(4, s.size()));
  r.resize(4, ' ');
  return r;
}

bool same_bits(float x, float y) {
  uint32_t a, b;
  std::memcpy(&a, &x, 4);
  std::memcpy(&b, &y, 4);
  return a == b;
}

}  // namespace

// A coefficient that is zero but being refined still needs the correction, because its derivative
// comes from there.
bool extinction_wanted(const ZernaState& st) {
  float sum = 0.0f;
  for (float v : st.params.EXTINC) sum += v * v;
  if (sum > 0.0f) return true;
  const auto& kiref = st.refinement.KIREF;
  for (int32_t p : st.indices.extinct)
    if (p >= 1 && static_cast<size_t>(p) <= kiref.size() && kiref[static_cast<size_t>(p - 1)] > 0) return true;
  return false;
}

// f.S points into SCALEF rather than copying it, so the frame must not outlive that array or a
// resize of it.
void frame_setup(const ZernaState& st, Variant v, bool ext, Frame& f) {
  const Params& p = st.params;
  f = Frame{};
  f.var = v;
  f.n = st.options.NREFMODE == 2 ? 2 : 1;
  const std::string kind = pad4(p.SCALEMODE);
  // The scale enters as (m ks)^(e n). With POLI and n = 2 the exponent is 1, so the polynomial
  // scales the intensity; with e = 1 it is 2, and the polynomial scales the amplitude.
  f.e = kind == "POLI" ? 0.5f : 1.0f;
  f.m = st.symmmodule.LATMULT > 0.0f ? st.symmmodule.LATMULT : 1.0f;
  if (v == Variant::neutron || kind.compare(0, 3, "POL") == 0)
    f.kind = 0;
  else if (kind == "EXP ")
    f.kind = 1;
  else
    f.kind = 2;
  f.ns = std::max(0, std::min<int>(p.NSCALE, static_cast<int>(p.SCALEF.size())));
  f.S = p.SCALEF.data();
  // The last scale entry is eta, so the scale function itself has ns - 1 coefficients.
  f.eta = f.ns >= 1 ? p.SCALEF[static_cast<size_t>(f.ns - 1)] : 1.0f;
  f.ext = ext;
  f.mask = st.checkpars.SBULK != 0;
  f.expsolv = st.checkpars.SOLVT > 0;
  f.ksol = p.KSOL;
  f.bsol = p.BSOL;
  f.delf = st.options.DELFCUT;
  f.ylow = st.options.YCALC_MIN;
  f.uover_mode = p.UOVERMODE;
  // With a single scale coefficient ks is the same at every s, so this one power serves all
  // reflections and frame_power skips the pow call.
  f.pow_base = f.m * frame_scale(f, 0.0f);
  f.pow_exp = f.e * static_cast<float>(f.n);
  f.pow_value = std::pow(f.pow_base, f.pow_exp);
}

float frame_power(const Frame& f, float base, float x) {
  // The same bits give the same power (a -0 or a NaN is not the number
  // it compares equal to).
  return same_bits(base, f.pow_base) && same_bits(x, f.pow_exp) ? f.pow_value : std::pow(base, x);
}

float frame_scale(const Frame& f, float s) {
  // Coefficients 2 and 0.5 at s = 0.4 give 2 + 0.5 * 0.4 = 2.2.
  if (f.kind == 0) {
    float v = 0.0f, p = 1.0f;
    for (int k = 0; k < f.ns - 1; ++k) {
      v += p * f.S[k];
      p *= s;
    }
    return v;
  }
  if (f.kind == 1) return f.S[0] + f.S[1] * std::exp(-f.S[2] * s);
  return 0.0f;
}

// The caller fills s, s2, ks and the sums A and B of o beforehand. YA and YB are set just for an
// accepted reflection, so they must not be read after another result.
Observed frame_observe(const ZernaState& st, const Frame& f, Reflection& rf, Obs& o) {
  const float s2 = o.s2;
  if (f.mask) {
    const float t = explim(-s2 * f.bsol) / f.m;
    o.A += static_cast<double>(t * f.ksol * rf.fsolv_a);
    o.B += static_cast<double>(t * f.ksol * rf.fsolv_b);
    // Derivatives of the solvent part of A and B by KSOL (dA_k, dB_k) and by BSOL (dA_b, dB_b);
    // frame_overall chains them through YA and YB.
    o.dA_k = t * rf.fsolv_a;
    o.dB_k = t * rf.fsolv_b;
    o.dA_b = -t * f.ksol * rf.fsolv_a * s2;
    o.dB_b = -t * f.ksol * rf.fsolv_b * s2;
  }
  const float A = static_cast<float>(o.A), B = static_cast<float>(o.B);
  o.K = frame_power(f, f.m * o.ks, f.e * static_cast<float>(f.n));
  o.F = std::sqrt(A * A + B * B);
  o.Yc = f.n == 2 ? o.K * o.F * o.F : o.K * o.F;
  o.solvfac = 1.0f;
  if (f.expsolv) {
    // Derivatives of (1 - t Ksol) Y0 taken with Y0, the value before the factor.
    const float t = explim(-s2 * f.bsol);
    const float y0 = o.Yc;
    o.solvfac = 1.0f - t * f.ksol;
    o.Yc = o.solvfac * y0;
    o.dK_exp = -t * y0;
    o.dB_exp = f.ksol * t * s2 * y0;
    // With KSOL at zero the observable does not depend on BSOL, and a zero derivative would leave
    // an empty row in the normal matrix. The large constant gives it a big diagonal and so a
    // negligible shift. The centrosymmetric form tests with a tolerance and treats BSOL near zero
    // likewise.
    if (f.var == Variant::centro) {
      if (std::fabs(f.ksol) < 1.0e-4f) o.dB_exp = 10000.0f;
      if (std::fabs(f.bsol) < 1.0e-4f) o.dK_exp = 10000.0f;
    } else if (f.ksol == 0.0f) {
      o.dB_exp = 10000.0f;
    }
  }
  o.y = 1.0f;
  // Neutral values, so that the slopes below hold unchanged when no extinction is applied.
  o.ext_slope = o.ext_ratio = 1.0f;
  std::fill(o.d_ext, o.d_ext + 7, 0.0f);
  if (f.ext) {
    float tbar = rf.tbar;
    // D1 = d(y Y)/dY stays 1 where the correction leaves Y alone (Y <= 0).
    float d1 = 1.0f, g = 0.0f;
    ext_philip(st, o.s, o.ks, f.n, tbar, rf.beam_dir.data(), o.y, d1, o.d_ext, o.Yc, g, rf.iwavl);
    // The corrected observable's slope against the uncorrected one: every
    // model derivative goes through it, or strongly extinguished
    // reflections weigh with derivatives up to 1/y too large (wrong s.u.,
    // and a fit that stops short of the least-squares minimum).
    const float corr = f.n == 2 ? o.y : std::sqrt(o.y);
    // For n = 1 the correction is sqrt(y), and the chain rule gives d1 / sqrt(y): y = 0.81 and d1
    // = 0.63 give slope 0.7 and ratio 0.7 / 0.9 = 0.778. The ratio turns the corrected Yc into
    // slope times uncorrected value.
    if (corr > 0.0f) {
      o.ext_slope = f.n == 2 ? d1 : d1 / corr;
      o.ext_ratio = o.ext_slope / corr;
    }
    // The solvent factor changes the intensity the correction sees (its
    // placeholders for an unrefinable term stay as they are).
    if (f.expsolv) {
      if (o.dK_exp != 10000.0f) o.dK_exp *= o.ext_slope;
      if (o.dB_exp != 10000.0f) o.dB_exp *= o.ext_slope;
    }
  }
  // Stored before any rejection, so free and rejected reflections get their calculated values too.
  rf.extinction_y = o.y;
  rf.scale_k = o.K;
  rf.ycalc = o.Yc;
  rf.calc_a = A;
  rf.calc_b = B;
  if (rf.free == 1) return Observed::free;

  // The test below is written as a negation so that a NaN sigma is rejected as well.
  const float sig = rf.sigma_w;
  // A zero weighting sigma cannot weight anything: such a reflection is
  // rejected like one beyond the cut-off.
  if (!(sig > 0.0f) || std::fabs(rf.yobs - o.Yc) / sig > f.delf) return Observed::outlier;
  if (f.var == Variant::centro && o.Yc < f.ylow) return Observed::low;
  // dY/dA is n K A F^(n-2). With K = 2, A = 3, B = 4 and no corrections, n = 1 gives 2 * 3 / 5 =
  // 1.2 and n = 2 gives 12. The floor on G avoids 0/0 at F = 0, where both slopes become 0.
  float G = f.n == 2 ? 1.0f : o.F;
  if (G < 1.0e-20f) G = 1.0e-20f;
  const float nK = static_cast<float>(f.n) * o.K * o.solvfac;
  o.YA = o.ext_slope * (nK * A / G);
  o.YB = o.ext_slope * (nK * B / G);
  return Observed::accepted;
}

void frame_calculated(const ZernaState& st, const Frame& f, Reflection& rf, double A, double B, double A0, double B0,
                      float gexp) {
  const float s = rf.sint, s2 = s * s;
  const float ks = frame_scale(f, s);
  if (f.mask) {
    const float g = f.ksol * explim(-s2 * f.bsol) / f.m;
    A += static_cast<double>(g * rf.fsolv_a);
    B += static_cast<double>(g * rf.fsolv_b);
  }
  const int n = f.n;
  // The exponent comes from the caller here; the stored power is reused only if it matches f.e * n
  // bit for bit.
  const float Q = frame_power(f, f.m * ks, gexp * static_cast<float>(n));
  const float a = static_cast<float>(A), b = static_cast<float>(B);
  const float a0 = static_cast<float>(A0), b0 = static_cast<float>(B0);
  const float F = amplitude(a, b);
  // Without dispersion the two are one: the same bits give the same
  // amplitude (a -0 is not taken for a 0).
  const float F0 = same_bits(a, a0) && same_bits(b, b0) ? F : amplitude(a0, b0);
  float yc = n == 2 ? Q * F * F : Q * F;
  float y0 = n == 2 ? Q * F0 * F0 : Q * F0;
  if (f.expsolv) {
    const float fac = 1.0f - f.ksol * explim(-s2 * f.bsol);
    yc *= fac;
    y0 *= fac;
  }
  float y = 1.0f;
  if (f.ext) {
    float tbar = rf.tbar, d1 = 0.0f, dext[7] = {0, 0, 0, 0, 0, 0, 0};
    ext_philip(st, s, ks, n, tbar, rf.beam_dir.data(), y, d1, dext, yc, y0, rf.iwavl);
  }
  rf.ycalc = yc;
  rf.calc_a = a;
  rf.calc_b = b;
  rf.ycalc_noanom = y0;
  rf.noanom_a = a0;
  rf.noanom_b = b0;
  rf.scale_k = Q;
  rf.extinction_y = y;
}

// d_scale must have room for f.ns values. Call it after frame_observe has accepted the reflection.
void frame_overall(const Frame& f, const Reflection& rf, Obs& o, float dA_eta, float dB_eta, float* d_scale) {
  const float n = static_cast<float>(f.n);
  // The extinction factor does not depend on the scale (it is that of the
  // absolute intensity), but does on the overall displacement through |F|:
  // there its slope replaces it.
  const float Yc = o.Yc;
  const float Yu = o.Yc * o.ext_ratio;
  for (int k = 0; k < f.ns; ++k) d_scale[k] = 0.0f;
  if (f.kind == 0 || (f.kind == 2 && f.var == Variant::centro)) {
    float p = 1.0f;  // s^k
    for (int k = 0; k < f.ns - 1; ++k) {
      // From Yc proportional to ks^(e n): with e = 0.5, n = 2, Yc = 10, ks = 2 and s = 0.5 the
      // first two entries are 5 and 2.5.
      d_scale[k] = f.e * n * p * Yc / o.ks;
      p *= o.s;
    }
  } else if (f.kind == 1) {
    // No factor e is needed, since it is 1 for the exponential scale.
    const float d1 = n * Yc / o.ks;
    const float ex = std::exp(-f.S[2] * o.s);
    if (f.ns - 1 >= 1) d_scale[0] = d1;
    if (f.ns - 1 >= 2) d_scale[1] = d1 * ex;
    if (f.ns - 1 >= 3) d_scale[2] = -d1 * ex * o.s * f.S[1];
  }
  // Eta acts through the atom sums, not through ks, so its derivative goes through YA and YB.
  if (f.ns >= 1) d_scale[f.ns - 1] = o.YA * dA_eta + o.YB * dB_eta;

  std::fill(o.d_uover, o.d_uover + 6, 0.0f);
  if (f.uover_mode == 2 && f.var != Variant::gauss && f.var != Variant::neutron) {
    const float h = rf.h, k = rf.k, l = rf.l;
    const float hh[6] = {h * h, k * k, l * l, h * k, h * l, k * l};
    // For reflection 2 0 0 with n = 2 and Yu = 100 the first entry is -2 * 100 * 4 / 78.957 =
    // -10.13 and the others are 0.
    for (int i = 0; i < 6; ++i) o.d_uover[i] = -n * Yu * hh[i] * kInv8Pi2;
  } else {
    o.d_uover[0] = -n * o.s2 * Yu;
  }

  o.d_solv[0] = o.d_solv[1] = 0.0f;
  if (f.mask) {
    o.d_solv[0] = o.YA * o.dA_k + o.YB * o.dB_k;
    o.d_solv[1] = o.YA * o.dA_b + o.YB * o.dB_b;
    if (f.var == Variant::centro ? std::fabs(f.ksol) < 1.0e-4f : f.ksol == 0.0f) o.d_solv[1] = 10000.0f;
  }
  // Replaces the mask values if both models are on. These derivatives already carry the extinction
  // slope from frame_observe.
  if (f.expsolv) {
    o.d_solv[0] = o.dK_exp;
    o.d_solv[1] = o.dB_exp;
  }
}

// Run after a pass, when sumYo and sumYc are complete. A refined first scale entry makes the check
// pointless, hence the early return.
void frame_scale_check(ZernaState& st, const Frame& f) {
  const auto& kiref = st.refinement.KIREF;
  const auto& sc = st.indices.scale;
  if (!sc.empty()) {
    const int p = sc[0];
    if (p >= 1 && static_cast<size_t>(p) <= kiref.size() && kiref[static_cast<size_t>(p - 1)] != 0) return;
  }
  float syc = static_cast<float>(f.sumYc);
  if (syc < 1.0e-4f) syc = 1.0e-4f;
  const float ratio = static_cast<float>(f.sumYo) / syc;
  if (ratio > 1.4f || ratio < 0.7f) {
    const std::string label = f.n == 1 ? "<Fobs>/<Fcalc>" : "<Yobs>/<Ycalc>";
    st.io.to_listing("");
    st.io.to_listing(fio::fmt("(A,A,F9.4)", {label, " =", ratio}));
    warning(st, UNIT_LISTING, label + " is very different from 1.", "Scale factor should be refined at first", "");
  }
}

void targets_begin(ZernaState& st, Targets& t) {
  t.npar = static_cast<int>(st.refinement.KIREF.size());
  t.kiref = &st.refinement.KIREF;
  int nvar = 0;
  for (int32_t v : st.refinement.KIREF) nvar = std::max(nvar, static_cast<int>(v));
  t.nvar = nvar;
  // Variables from the flags themselves, so that a pass never addresses a
  // variable the numbering of the flags does not have.
  std::vector<int32_t>& ik = st.loofmodule.ikref;
  // The inverse of KIREF. Where parameters share a variable the last one wins: flags 1, 0, 2, 2
  // give nvar 2 and ikref 1, 4.
  ik.assign(static_cast<size_t>(nvar), 0);
  for (int p = 1; p <= t.npar; ++p) {
    const int v = st.refinement.KIREF[static_cast<size_t>(p - 1)];
    if (v >= 1) ik[static_cast<size_t>(v - 1)] = p;
  }
  t.ikref = ik.data();
  t.ref_atom = st.refvars.ref_atom;
  t.ref_param = st.refvars.ref_param;
  t.nref_pval = st.refvars.nref_pval;
  t.nref_p00 = st.refvars.nref_p00;
  t.neutral_fold.clear();
  if (t.ref_atom != 0) {
    const std::vector<double> w = monopole_electron_weights(st);
    // The sign of ref_atom is dropped. Weights are taken relative to that atom, so 2 and 4 with
    // atom 1 as reference give 1 and 2; a missing or non-positive reference weight counts as 1.
    const size_t r = static_cast<size_t>(std::abs(t.ref_atom) - 1);
    const double wr = r < w.size() && w[r] > 0.0 ? w[r] : 1.0;
    for (double x : w) t.neutral_fold.push_back(static_cast<float>(x / wr));
  }

  NormalMatrix& nm = st.normal_matrix;
  if (nm.VDFOC.size() < static_cast<size_t>(nvar)) nm.VDFOC.resize(static_cast<size_t>(nvar), 0.0f);
  std::fill(nm.VDFOC.begin(), nm.VDFOC.end(), 0.0f);
  std::fill(nm.CGAM.begin(), nm.CGAM.end(), 0.0f);
  // Taken after the resize, which can move the storage. Resizing VDFOC, CGAM, LIN, COL or ikref
  // during the pass would leave t with dangling pointers.
  t.vdfoc = nm.VDFOC.data();
  t.nspa = std::min<int64_t>(nm.NSPA, static_cast<int64_t>(std::min({nm.CGAM.size(), nm.LIN.size(), nm.COL.size()})));
  t.cgam = nm.CGAM.data();
  t.lin = nm.LIN.data();
  t.col = nm.COL.data();
  // The storage set-up marks the full triangle; lists made otherwise are
  // recognised by their order.
  const int64_t ntri = static_cast<int64_t>(nvar) * (nvar + 1) / 2;
  // Three variables make a full triangle of 6 elements; the count is 64-bit because nvar squared
  // can exceed an int.
  t.full = (nm.index.layout() == PairIndex::Layout::full && t.nspa == ntri) ||
           is_full_storage(nvar, t.nspa, t.lin, t.col);
  st.loofmodule.SMONO = 0.0f;
  st.loofmodule.kept_rows.clear();
  st.loofmodule.kept_residuals.clear();
  st.loofmodule.accum.start(nvar, t.full, t.nspa, t.lin, t.col, t.nspa > 0 ? t.cgam : nullptr);
  st.derivmodule.dv.assign(static_cast<size_t>(nvar), 0.0f);
}

// sigma must not be zero; frame_observe rejects such reflections. With yo = 12, yc = 10, sigma = 2
// and a derivative of 4, r is 1, the row entry 2, and VDFOC grows by 2.
void accumulate_reflection(ZernaState& st, const Targets& t, const float* dc, float yo, float yc, float sigma,
                           float& r) {
  r = (yo - yc) / sigma;
  if (t.ref_param > 0 && t.ref_param <= t.npar) {
    const float d = dc[t.ref_param - 1] / sigma;
    // Sums the diagonal element the reference parameter would have as a variable of its own.
    st.loofmodule.SMONO += d * d;
  }
  const float ws = 1.0f / sigma;
  NormalAccumulator& acc = st.loofmodule.accum;
  float* b = acc.next();
  for (int i = 0; i < t.nvar; ++i) {
    const int p = t.ikref[i];
    b[i] = p > 0 ? dc[p - 1] * ws : 0.0f;
  }
  // The right-hand side is complete after each call, whereas matrix products may wait in the
  // accumulator until targets_end.
  for (int i = 0; i < t.nvar; ++i) t.vdfoc[i] += r * b[i];
  if (st.loofmodule.keep_rows) {
    // Rows lie end to end, nvar values each, in the same order as the residuals.
    st.loofmodule.kept_rows.insert(st.loofmodule.kept_rows.end(), b, b + t.nvar);
    st.loofmodule.kept_residuals.push_back(r);
  }
  auto& dv = st.derivmodule.dv;
  if (dv.size() == static_cast<size_t>(t.nvar)) std::copy(b, b + t.nvar, dv.begin());
  // The row counts from here on, so it has to be filled and copied before this.
  acc.commit();
}

void targets_end(ZernaState& st) { st.loofmodule.accum.flush(); }

}  // namespace zerna::sf
