// Phase, temperature factor, monomials, scale function, absent reflections.
#include "scattering/structural.h"

#include "Lib/fortran_io.h"
#include "reflections/reflections.h"
#include "reflections/refl_util.h"
#include "scattering/gram_charlier.h"
#include "state/zerna_state.h"

namespace zerna {

// Supplies the pieces a structure-factor loop assembles: operators, one atom's phase and damping,
// angular monomials, the scale, and the test and messages for absent reflections. symops_from is
// run once to give the operators that fcalc_structural applies per atom, and fcalc_observ loads
// one reflection and obtains its scale through fcalc_scale. The noextin functions serve the
// fcalc_noextin template, which calls begin, then the absence test per reflection, then end.
std::vector<SymOp> symops_from(const SymmModule& sym) {
  std::vector<SymOp> ops(static_cast<size_t>(std::max(sym.NSYM, 0)));
  for (int n = 0; n < sym.NSYM && n < SymmModule::kMaxCards; ++n) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) ops[n].S[i][j] = sym.ROT_SYM[n][i][j];
      ops[n].t[i] = sym.TRAN_SYM[n][i];
    }
  }
  return ops;
}

void fcalc_structural(const SymOp& op, const float* h, const float* x, const float* b, float* hr, float* q,
                      float& A, float& B, int utype, int anh_flag, float& A0, float& B0, float* w,
                      const float* anh, int nmax) {
  hr[0] = op.S[0][0] * h[0] + op.S[0][1] * h[1] + op.S[0][2] * h[2];
  hr[1] = op.S[1][0] * h[0] + op.S[1][1] * h[1] + op.S[1][2] * h[2];
  hr[2] = op.S[2][0] * h[0] + op.S[2][1] * h[1] + op.S[2][2] * h[2];
  // The phase is 2*pi*h.(Rx + t) rearranged: the translation pairs with the original h, while the
  // position pairs with the rotated hr, so neither can be swapped for the other.
  const float phi = kTwoPiF * (h[0] * op.t[0] + h[1] * op.t[1] + h[2] * op.t[2] + hr[0] * x[0] +
                               hr[1] * x[1] + hr[2] * x[2]);
  A = std::cos(phi);
  B = std::sin(phi);
  bool have_q = false;
  // For utype of 1 or less A and B stay the bare cosine and sine; no isotropic damping is applied
  // here, and q is left unwritten unless the anharmonic branch fills it.
  if (utype > 1) {
    index_products(hr, q);
    have_q = true;
    float E = -(b[0] * q[0] + b[1] * q[1] + b[2] * q[2] + b[3] * q[3] + b[4] * q[4] + b[5] * q[5]);
    // Bounds the damping from below at about 2e-22; a positive exponent is not limited.
    if (E <= -50.0f) E = -50.0f;
    const float T = std::exp(E);
    A *= T;
    B *= T;
  }
  if (anh_flag != 0) {
    if (!have_q) index_products(hr, q);
    float gr, gi;
    gramcharlier(hr, q, gr, gi, w, anh, nmax);
    // The copies are needed twice: the product below would otherwise use an already changed A for
    // B, and fcalc_dadb_anh takes these undamaged values. They are written only when anh_flag is
    // non-zero.
    A0 = A;
    B0 = B;
    A = A0 * gr - B0 * gi;
    B = A0 * gi + B0 * gr;
  }
}

// Each order is built from the one before: x times all of it, then y times its terms free of x,
// then z times its last. The blocks must therefore be filled in ascending order. For example m[15]
// = y*m[6] = y^3, and m[29] = y*m[15] = y^4.
void fcalc_prepoh(float x, float y, float z, float* m) {
  m[0] = x;
  m[1] = y;
  m[2] = z;
  // order 2 (m 3..8)
  m[3] = x * x;
  m[4] = x * y;
  m[5] = x * z;
  m[6] = y * y;
  m[7] = y * z;
  m[8] = z * z;
  // order 3 (m 9..18): x times order 2, then y times y2 yz z2, then z3
  for (int i = 0; i < 6; ++i) m[9 + i] = x * m[3 + i];
  m[15] = y * m[6];
  m[16] = y * m[7];
  m[17] = y * m[8];
  m[18] = z * m[8];
  // order 4 (m 19..33)
  for (int i = 0; i < 10; ++i) m[19 + i] = x * m[9 + i];
  for (int i = 0; i < 4; ++i) m[29 + i] = y * m[15 + i];
  m[33] = z * m[18];
  // order 5 (m 34..54)
  for (int i = 0; i < 15; ++i) m[34 + i] = x * m[19 + i];
  for (int i = 0; i < 5; ++i) m[49 + i] = y * m[29 + i];
  m[54] = z * m[33];
}

// With n = 4 the polynomial is K[0] + K[1]*s + K[2]*s^2, so p needs room for n - 1 values. "POL"
// is matched as a prefix, but the exponential kind must equal "EXP " in its first four characters,
// so "EXPO" falls through to value.
float fcalc_scale(const std::string& kind, int n, const float* K, float s, float* p, float value) {
  if (kind.compare(0, 3, "POL") == 0) {
    for (int k = 1; k < n - 1; ++k) p[k] = s * p[k - 1];
    float v = 0.0f;
    for (int k = 0; k < n - 1; ++k) v += p[k] * K[k];
    return v;
  }
  std::string k4 = kind.substr(0, std::min<size_t>(4, kind.size()));
  k4.resize(4, ' ');
  if (k4 == "EXP ") return K[0] + K[1] * std::exp(-K[2] * s);
  return value;
}

// n is used as an index without a range test, so it must lie inside the reflection table. The old
// o.scale is passed in as the fallback value, which means a reused o carries its scale over for an
// unknown kind.
void fcalc_observ(const ZernaState& st, int n, ObsValues& o, float* p) {
  const Reflection& r = st.data.refl[static_cast<size_t>(n)];
  o.h[0] = r.h;
  o.h[1] = r.k;
  o.h[2] = r.l;
  o.yobs = r.yobs;
  o.sigma = r.sigma_w;
  o.s = r.sint;
  o.s2 = r.sint * r.sint;
  o.frac = r.sint_frac;
  o.index = r.sint_index;
  o.pos = r.sint_pos;
  o.fsolv_a = r.fsolv_a;
  o.fsolv_b = r.fsolv_b;
  o.free = r.free;
  o.iwavl = r.iwavl;
  const Params& par = st.params;
  o.scale = fcalc_scale(par.SCALEMODE, par.NSCALE, par.SCALEF.data(), o.s, p, o.scale);
}

void noextin_begin(ZernaState& st, bool have_list, int ngen) {
  st.io.to_check(fio::free_line({"Starting FCALC_NOEXTIN "}));
  if (!have_list) return;
  st.io.to_check(fio::free_line({"FCAL : Number of HKLs= ", ngen}));
  st.io.to_check(fio::free_line({"print extinct Fhkl_calc (up to 999)"}));
  st.io.to_check(fio::free_line({"print 50 first reflections H K L S Fc"}));
}

bool noextin_is_absent(const ZernaState& st, int h, int k, int l, float F) {
  // The amplitude test comes first, so the operators are consulted only for near-zero reflections;
  // one with F = 0.01 is kept even if a symmetry rule forbids it.
  return F < 1.0e-4f && space_group_extinct(st, h, k, l, F);
}

void noextin_absent(ZernaState& st, int h, int k, int l, float F) {
  st.io.to_check(fio::fmt("(A,3I4,A,F12.6)", {"h*k*l=0  and  Fcalc<1E-4   ", h, k, l, " Fc=", F}));
}

// The listing line is written in both cases, with count 0 when there was no list; created only
// governs the extra check-file line.
void noextin_end(ZernaState& st, int count, bool created) {
  if (created) st.io.to_check(fio::free_line({"create Fcalc_NoExtinction  dim=", count}));
  st.io.to_listing(fio::free_line({"# unique calc reflections (extinct excluded) :", count}));
  st.io.to_check(fio::free_line({"done Subroutine FCAL_NOEXTIN #=", count}));
}

}  // namespace zerna
