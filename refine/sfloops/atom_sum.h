// Sum of one atom over the listed operators for a block of reflections,
// with the derivatives of the atom's contribution to A and B: the one
// kernel of every reflection loop, spherical and multipolar (a spherical
// atom is the multipolar atom of level 1).
//
// A block holds up to kLanes reflections, one per vector lane, so that every
// step below works on all of them at once. What depends only on the
// reflections and the operator (the rotated indices, their products, the
// phase of the translation) is formed once per block and shared by every
// atom; what depends only on the atom and the reflection (radial factors,
// weight, isotropic temperature factor, anomalous terms, the spherical part
// of the atom) once per atom. Per operator only the phase, the anisotropic
// and Gram-Charlier factors, the angular sums and plain running sums
// remain. Derivatives are kept as per-atom running sums and finished once
// after the operators:
// - the population derivatives through the phase-weighted monomial sums
//   G = sum_n (c_n, s_n) * monomials(u_n), dotted with each angular row once;
// - kappa and kappa' through per-level phase-weighted angular sums.
//
// Two forms of the sum: acentric, where A + iB = sum (Re + i Im)(c + i s)
// with Im holding the odd multipoles and eta f''; and centrosymmetric, where
// A = sum (c Re - s Im) with Im the odd multipoles only and B = sum c eta f''.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "scattering/gram_charlier.h"
#include "sfloops/lane_table.h"
#include "sfloops/lanes.h"
#include "sfloops/pass_model.h"

namespace zerna {

struct ScaFacts;
struct Reflection;

namespace sf {

// Reflections of one block. Lanes n..kLanes-1 repeat the last reflection,
// so that every lane holds finite numbers.
struct ReflBlock {
  int n = 0;
  vf h[3]{};             // Miller indices
  vf s = {}, s2 = {};    // sin(theta)/lambda and its square
  LaneArray hr;    // 3 per operator: the rotated indices S h
  LaneArray ht;    // 1 per operator: h . t (turns)
  LaneArray q;     // 6 per operator: hr1^2, hr2^2, hr3^2, hr1 hr2, hr1 hr3, hr2 hr3
};

// Puts reflection (h, k, l, s) into lane i of the block.
inline void block_lane(ReflBlock& b, int i, float h, float k, float l, float s) {
  b.h[0][i] = h;
  b.h[1][i] = k;
  b.h[2][i] = l;
  b.s[i] = s;
  b.s2[i] = s * s;
}

// Repeats the last filled lane into the free ones and forms the
// operator terms of the block.
void block_finish(const Model& m, ReflBlock& b);

// Operator-independent terms of one atom over the block.
struct AtomTerms {
  vf R[8]{};   // R[lambda-1]: core (weighted), valence, P00, orders 1..5
  vf dR[8]{};  // their kappa / kappa' derivatives
  vf fp{};     // weighted f'
  vf fpp{};    // weighted f''
  vf etaf{};   // eta times weighted f''
  // The temperature factor of the valence shell: an elliptical set's atom
  // takes its valence factor per operator (0 in passes without valence).
  vf Tv{};
  float odiv = 1.0f;  // divisor of the occupancy derivative
};

// Which derivative classes to form.
struct Switches {
  bool xyz = false, uij = false, occ = false, pop = false;
  bool kap = false, kap2 = false, eta = false, anh = false;
};

// Running sums of a block, per lane.
struct BlockSums {
  double A[kLanes] = {}, B[kLanes] = {};    // structure factor
  double A0[kLanes] = {}, B0[kLanes] = {};  // the same without anomalous dispersion
};

// Derivatives of one atom's contribution, A side [0] and B side [1]
// side by side, as the passes keep dA and dB.
struct BlockDerivs {
  vf x[3][2];
  vf u[6][2];
  vf occ[2];
  vf eta[2];
  vf kap[2];
  vf kape[6][2];  // an elliptical set's six components (the inverse tensor)
  vf kp[7][2];
  vf pop[37][2];
  vf anh[74][2];
  // Null (the record stays a plain one: callers clear it), or the multipole
  // rows of pop are left to the caller, who knows dY/dA and dY/dB only after
  // every atom: the phase-weighted monomial sums go here instead, Gc then
  // Gs, nmono each (pop[0], pop[1] are formed).
  vf* G;
  // Null, or the derivatives of x, occ, u, Pval, P00, kappa and kappa' go
  // straight to the pass's dA, dB pairs instead of this record: member m
  // (kSink* order) to dab + 2 * slot[m], written or, for kappa and kappa',
  // added to. The pass then moves nothing; eta stays in the record.
  vf* dab;
  const int32_t* slot;
};

// Members of a derivative record as BlockDerivs::slot lists them.
constexpr int kSinkX = 0, kSinkOcc = 3, kSinkU = 4, kSinkPop = 10, kSinkKap = 12, kSinkKp = 18, kSinkSize = 25;

// Radial factors of a block: the scalar factors of each reflection
// (reflection_radial) side by side.
struct RadialBlock {
  LaneArray R, dR;          // 8 per kappa set: level lambda at [8q + lambda - 1]; dR 0 unless formed
  LaneArray core, fp, fpp;  // per scattering-table column
  // Per atom: exp(-s^2 B) of an isotropic atom (utype < 2), 1 otherwise.
  LaneArray Tiso;
  void size_for(const Model& m);
};

// Radial factors of the block's reflections at their table positions
// pos[] and wavelengths wavl[] (kLanes each).
void block_radial(const Model& m, const ScaFacts& sf, const ReflBlock& b, const float* pos, const int* wavl,
                  bool deriv, RadialBlock& r);

// The block of the reflection records rows[0..n-1] (n <= kLanes) with its
// operator terms and, when rad is given, its radial factors (with their
// derivatives when radial_deriv).
void block_of(const Model& m, const ScaFacts& sf, const Reflection* rows, int n, bool radial_deriv, ReflBlock& b,
              RadialBlock* rad);
// The same, built for AVX2 (the same numbers), for the AVX2 builds of the
// passes.
void block_of_avx2(const Model& m, const ScaFacts& sf, const Reflection* rows, int n, bool radial_deriv,
                   ReflBlock& b, RadialBlock* rad);

// Monomials of (x, y, z) up to order lmax (1..5) in the order of
// fcalc_prepoh: within an order x-exponent descending, then y-exponent.
template <class V>
ZERNA_ALWAYS_INLINE void monomials(const V& x, const V& y, const V& z, int lmax, V* m) {
  m[0] = x;
  m[1] = y;
  m[2] = z;
  if (lmax < 2) return;
  m[3] = x * x;
  m[4] = x * y;
  m[5] = x * z;
  m[6] = y * y;
  m[7] = y * z;
  m[8] = z * z;
  if (lmax < 3) return;
#pragma GCC unroll 8
  for (int i = 0; i < 6; ++i) m[9 + i] = x * m[3 + i];
  m[15] = y * m[6];
  m[16] = y * m[7];
  m[17] = y * m[8];
  m[18] = z * m[8];
  if (lmax < 4) return;
#pragma GCC unroll 16
  for (int i = 0; i < 10; ++i) m[19 + i] = x * m[9 + i];
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) m[29 + i] = y * m[15 + i];
  m[33] = z * m[18];
  if (lmax < 5) return;
#pragma GCC unroll 16
  for (int i = 0; i < 15; ++i) m[34 + i] = x * m[19 + i];
#pragma GCC unroll 8
  for (int i = 0; i < 5; ++i) m[49 + i] = y * m[29 + i];
  m[54] = z * m[33];
}

// The same monomials one at a time: monomial k >= 3 is monomial
// kMonoVar[k] (x, y or z) times monomial kMonoParent[k] of the order
// below, the products monomials() forms.
constexpr unsigned char kMonoVar[55] = {
    0, 1, 2, 0, 0, 0, 1, 1, 2, 0, 0, 0, 0, 0, 0, 1, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2};
constexpr unsigned char kMonoParent[55] = {
    0, 1, 2, 0, 1, 2, 1, 2, 2, 3, 4, 5, 6, 7, 8, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 15, 16, 17, 18,
    18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 29, 30, 31, 32, 33, 33};

// Terms of a multipolar atom: weight, temperature factor and radial
// factors. `iso` decides whether the isotropic factor applies; `w` is the
// weight applied to the core and anomalous terms.
ZERNA_ALWAYS_INLINE void atom_terms_with(const Atom& at, const RadialBlock& rad, const vf& T, float w, float eta,
                                         AtomTerms& t) {
  const vf wt = w * T;
  if (at.type >= 0 && static_cast<size_t>(at.type) < rad.core.size()) {
    t.R[0] = wt * rad.core[static_cast<size_t>(at.type)];
    t.fp = wt * rad.fp[static_cast<size_t>(at.type)];
    t.fpp = wt * rad.fpp[static_cast<size_t>(at.type)];
  } else {
    vset(t.R[0], 0.0f);
    vset(t.fp, 0.0f);
    vset(t.fpp, 0.0f);
  }
  t.etaf = eta * t.fpp;
  vset(t.dR[0], 0.0f);
  if (at.L >= 3) {
    const vf* R = &rad.R[static_cast<size_t>(at.kset) * 8];
    const vf* dR = &rad.dR[static_cast<size_t>(at.kset) * 8];
    for (int lev = 2; lev <= at.L; ++lev) {
      t.R[lev - 1] = T * R[lev - 1];
      t.dR[lev - 1] = T * dR[lev - 1];
    }
    t.Tv = T;
  }
}

ZERNA_ALWAYS_INLINE void atom_terms(const Atom& at, const RadialBlock& rad, const vf& s2, float w, bool iso, float eta,
                                    AtomTerms& t) {
  vf T;
  if (iso)
    vexp_clamped(-s2 * at.b[0], -40.0f, 40.0f, T);
  else
    vset(T, 1.0f);
  atom_terms_with(at, rad, T, w, eta, t);
}

// The same for atom a of the model, its isotropic factor (utype < 2) the
// one the block's radial factors hold.
ZERNA_ALWAYS_INLINE void atom_terms(const Model& m, int a, const RadialBlock& rad, float w, float eta, AtomTerms& t) {
  atom_terms_with(m.atom[static_cast<size_t>(a)], rad, rad.Tiso[static_cast<size_t>(a)], w, eta, t);
}

// Gram-Charlier factor (gr, gi) of each lane and, when w is given, its
// signed monomials w[k] of every lane.
ZERNA_ALWAYS_INLINE void gram_charlier_lanes(const vf* hr, const vf* q, const float* C, int nmax, vf& gr, vf& gi, vf* w,
                                    int nterm) {
  float wl[74];
  for (int i = 0; i < kLanes; ++i) {
    const float h[3] = {hr[0][i], hr[1][i], hr[2][i]};
    const float ql[6] = {q[0][i], q[1][i], q[2][i], q[3][i], q[4][i], q[5][i]};
    float r, im;
    gramcharlier(h, ql, r, im, wl, C, nmax);
    gr[i] = r;
    gi[i] = im;
    if (w)
      for (int k = 0; k < nterm; ++k) w[k][i] = wl[k];
  }
}

// y[k] += a * x[k] for k < n, or y[k] = a * x[k] for the first term (the
// same as adding it to zeros); N, when not 0, is n known at compile time
// and the loop unrolls.
template <int N>
ZERNA_ALWAYS_INLINE void add_scaled(vf* y, const vf& a, const vf* x, int n, bool first) {
  if constexpr (N > 0) {
    if (first) {
#pragma GCC unroll 64
      for (int k = 0; k < N; ++k) y[k] = a * x[k];
    } else {
#pragma GCC unroll 64
      for (int k = 0; k < N; ++k) y[k] += a * x[k];
    }
  } else {
    for (int k = 0; k < n; ++k) y[k] = first ? a * x[k] : y[k] + a * x[k];
  }
}

// The angular sums S[l + 3] = sum_k CF_k m_k of the orders l = 1..lmax
// and their radial-weighted sums, even orders into Dr, odd into Di. LM,
// when not 0, is lmax known at compile time.
template <int LM>
ZERNA_ALWAYS_INLINE void angular_sums(const vf* CF, const vf* mono, const vf* R, int lmax, vf* S, vf& Dr, vf& Di) {
  auto order = [&](int l) {
    const vf* cl = CF + kMonoStart[l];
    const vf* ml = mono + kMonoStart[l];
    vf acc{};
#pragma GCC unroll 32
    for (int k = 0; k < kMonoCount[l]; ++k) acc += cl[k] * ml[k];
    S[l + 3] = acc;
    if (l & 1)
      Di += R[l + 2] * acc;
    else
      Dr += R[l + 2] * acc;
  };
  if constexpr (LM > 0) {
#pragma GCC unroll 8
    for (int l = 1; l <= LM; ++l) order(l);
  } else {
    for (int l = 1; l <= lmax; ++l) order(l);
  }
}

// The non-zero entries of the angular rows, as sparse_rows finds them in
// the angular table (a test holds the two the same): row (l, r) is
// entries kRowFirst[l*l - 1 + r] .. kRowFirst[l*l + r] - 1, each the index
// of a monomial within its order.
constexpr int kRowFirst[36] = {0,  1,  2,  3,  6,  7,  8,  10, 11, 14, 17, 20, 22, 23, 25,  27,  33,  36,
                               39, 43, 46, 48, 50, 53, 55, 61, 67, 73, 77, 80, 85, 90, 93, 95, 98, 101};
constexpr unsigned char kRowMono[101] = {
    0, 1, 2,                                                                    // l = 1
    0, 3, 5, 2, 4, 0, 3, 1,                                                     // l = 2
    2, 7, 9, 0, 3, 5, 1, 6, 8, 2, 7, 4, 0, 3, 1, 6,                            // l = 3
    0, 3, 5, 10, 12, 14, 2, 7, 9, 4, 11, 13, 0, 5, 10, 12, 1, 6, 8, 2, 7, 4, 11, 0, 3, 10, 1, 6,  // l = 4
    2, 7, 9, 16, 18, 20, 0, 3, 5, 10, 12, 14, 1, 6, 8, 15, 17, 19, 2, 9, 16, 18, 4, 11, 13,
    0, 3, 5, 10, 12, 1, 6, 8, 15, 17, 2, 7, 16, 4, 11, 0, 3, 10, 1, 6, 15};  // l = 5

// Population derivatives of the multipoles of orders 1..lmax from the
// phase-weighted monomial sums Gc, Gs: row (l, r) dotted with them, times
// R[l + 2]. LM, when not 0, is lmax known at compile time, and the rows
// are read from kRowFirst and kRowMono; else from the model's lists.
template <int LM, bool Centro>
ZERNA_ALWAYS_INLINE void population_rows(const Model& m, const uint8_t* tk, const vf* Gc, const vf* Gs, const vf* R,
                                         int lmax, BlockDerivs* d) {
  auto row = [&](int l, int r, int t0, int t1, auto mono_of) {
    const int j = l * l + 1 + r;
    if (!tk[j]) {
      vset(d->pop[j][0], 0.0f);
      vset(d->pop[j][1], 0.0f);
      return;
    }
    const vf* gc = Gc + kMonoStart[l];
    const vf* gs = Gs + kMonoStart[l];
    // The sums over the row's non-zero entries only.
    vf yc{}, ys{};
#pragma GCC unroll 8
    for (int t = t0; t < t1; ++t) {
      const vf& co = m.sparse_coef[static_cast<size_t>(t)];
      const int k = mono_of(t);
      yc += co * gc[k];
      ys += co * gs[k];
    }
    const vf& Rl = R[l + 2];
    const bool odd = l & 1;
    d->pop[j][0] = Rl * (odd ? -ys : yc);
    d->pop[j][1] = Centro ? vf{} : Rl * (odd ? yc : ys);
  };
  if constexpr (LM > 0) {
    auto fixed = [](int t) { return static_cast<int>(kRowMono[t]); };
#pragma GCC unroll 8
    for (int l = 1; l <= LM; ++l)
#pragma GCC unroll 16
      for (int r = 0; r < 2 * l + 1; ++r) row(l, r, kRowFirst[l * l - 1 + r], kRowFirst[l * l + r], fixed);
  } else {
    auto listed = [&m](int t) { return static_cast<int>(m.sparse_mono[static_cast<size_t>(t)]); };
    for (int l = 1; l <= lmax; ++l)
      for (int r = 0; r < 2 * l + 1; ++r) {
        const size_t e = static_cast<size_t>(l * l - 1 + r);
        row(l, r, m.sparse_start[e], m.sparse_start[e + 1], listed);
      }
  }
}

// Under the address sanitizer the level forms take the operators one at a
// time and each form of the atom sum is a function of its own. Four wide
// (with the tails of two and one), instrumented and all inlined into each
// pass, they made functions whose code generation took three times as
// long as the sanitized build of the passes had before. One at a time
// runs the same group code and sums in the same order; the optimized
// builds keep four, inlined. The population rows of every order are
// functions of their own there too, for the same reason.
#if defined(__SANITIZE_ADDRESS__)
#define ZSF_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZSF_SANITIZED 1
#endif
#endif
#ifdef ZSF_SANITIZED
constexpr int kOpGroup = 1;
#define ZSF_ATOM_INLINE inline __attribute__((noinline))
#else
constexpr int kOpGroup = 4;
#define ZSF_ATOM_INLINE ZERNA_ALWAYS_INLINE
#endif

// The same population derivatives as dY of the observable, from the sums
// a derivative record left in G (Gc, Gs and the radial factors R of
// orders 1..LM after them): dY/dA and dY/dB join the sums first, one
// weighted sum W per monomial, so that each row takes one dot product
// instead of two. Row j = l*l + 1 + r goes to put(j, row).
template <int LM, bool Centro, class Put>
ZSF_ATOM_INLINE void weighted_population_rows(const Model& m, const vf* G, const vf& YA, const vf& YB, Put&& put) {
  constexpr int nmono = kMonoStart[LM] + kMonoCount[LM];
  const vf* Gc = G;
  const vf* Gs = G + nmono;
  const vf* R = G + 2 * nmono;
#pragma GCC unroll 8
  for (int l = 1; l <= LM; ++l) {
    const vf RA = R[l - 1] * YA, RB = R[l - 1] * YB;
    const bool odd = l & 1;
    vf W[kMonoCount[LM]];
#pragma GCC unroll 32
    for (int i = 0; i < kMonoCount[l]; ++i) {
      const int k = kMonoStart[l] + i;
      if (Centro)
        W[i] = odd ? -(RA * Gs[k]) : RA * Gc[k];
      else
        W[i] = odd ? RB * Gc[k] - RA * Gs[k] : RA * Gc[k] + RB * Gs[k];
    }
#pragma GCC unroll 16
    for (int r = 0; r < 2 * l + 1; ++r) {
      vf y{};
#pragma GCC unroll 8
      for (int t = kRowFirst[l * l - 1 + r]; t < kRowFirst[l * l + r]; ++t)
        y += m.sparse_coef[static_cast<size_t>(t)] * W[kRowMono[t]];
      put(l * l + 1 + r, y);
    }
  }
}

// y[i] += x[i] in double for every lane. Written lane by lane: the
// compiler joins it into whole-vector conversions and adds, where the
// conversion of half vectors went through memory.
ZERNA_ALWAYS_INLINE void add_lanes(double* y, const vf& x) {
  for (int i = 0; i < kLanes; ++i) y[i] += static_cast<double>(x[i]);
}

// Adds atom a to the sums of the block over the listed operators. With
// Deriv, d receives the atom's derivatives. K multiplies the acentric
// imaginary terms of the sums without dispersion (1, or 0 for a
// centrosymmetric crystal). LT, when not 0, is the atom's level count
// known at compile time (an atom without Gram-Charlier terms), so that
// the angular sums unroll and the running sums of the operator loop stay
// in registers or the stack; LT = 0 reads it from the atom. Both forms do
// the same arithmetic in the same order. Ell (with LT = 0 only): the atom's
// kappa set is elliptical, its valence factor is formed per operator.
template <bool Centro, bool Deriv, bool NoDisp, int LT, bool Ell = false>
ZSF_ATOM_INLINE void atom_block_at(const Model& m, int a, const ReflBlock& b, const AtomTerms& t,
                                       const Switches& sw, BlockSums& sums, BlockDerivs* d, float K) {
  constexpr int kMaxMono = LT == 0 ? 55 : (LT >= 4 ? kMonoStart[LT - 3] + kMonoCount[LT - 3] : 1);
  constexpr int kMaxLevel = LT == 0 ? 8 : LT;
  const Atom& at = m.atom[static_cast<size_t>(a)];
  const float* cf = &m.coef[static_cast<size_t>(a) * 55];
  const float* ax = &m.axes[static_cast<size_t>(a) * 9];
  const bool aniso = at.utype > 1;
  const bool anh = LT == 0 && at.anh >= 0 && m.anh_coef[static_cast<size_t>(at.anh)] != nullptr;
  const float* C = anh ? m.anh_coef[static_cast<size_t>(at.anh)] : nullptr;
  const int L = LT != 0 ? LT : at.L;
  const int lmax = L - 3;
  const int nmono = LT != 0 ? (LT >= 4 ? kMaxMono : 0) : at.nmono;
  const bool der_anh = Deriv && sw.anh && anh;
  const float elo = m.aniso_explim ? -40.0f : -50.0f, ehi = m.aniso_explim ? 40.0f : 88.0f;
  vf ELO, EHI;  // the bounds of the anisotropic exponent in every lane, once
  vset(ELO, elo);
  vset(EHI, ehi);
  const int nops = static_cast<int>(m.ops.size());

  // The atom's numbers in every lane once, outside the operator loop.
  vf X[3], Bu[6] = {}, AX[9] = {}, CF[LT == 0 ? kMaxMono : 1], KV;
  vset(KV, K);
  for (int i = 0; i < 3; ++i) vset(X[i], at.x[i]);
  if (aniso)
    for (int i = 0; i < 6; ++i) vset(Bu[i], at.b[i]);
  if (L >= 4) {
    for (int i = 0; i < 9; ++i) vset(AX[i], ax[i]);
    if constexpr (LT == 0)
      for (int i = 0; i < nmono; ++i) vset(CF[i], cf[i]);
  }
  // The spherical part of the real term does not depend on the operator.
  vf Rs = t.R[0];
  if (L >= 3) Rs = t.R[0] + (t.R[1] * at.pval + t.R[2] * at.p00);
  // Running sums of the operator loop: derivatives by position, the level
  // sums of kappa', the phase-weighted monomials.
  vf dx[2][3] = {}, du[2][6] = {}, ZA[kMaxLevel + 1] = {}, ZB[kMaxLevel + 1] = {};
  // The first operator writes them (a model has the identity at least),
  // straight into the caller's G when it takes them.
  vf own_gc[kMaxMono], own_gs[kMaxMono];
  vf* const Gc = Deriv && d->G ? d->G : own_gc;
  vf* const Gs = Deriv && d->G ? d->G + nmono : own_gs;
  if (nops == 0)
    for (int k = 0; k < nmono; ++k) Gc[k] = Gs[k] = vf{};
  if (der_anh)
    for (int k = 0; k < 2; ++k)
      for (int i = 0; i < m.nterm; ++i) vset(d->anh[i][k], 0.0f);

  vf sc{}, ss{}, Aatom{}, Batom{}, A0{}, B0{};
  // Elliptical set: the weights of the index products in s^2, G* M by
  // rows, the valence table, and the running sums of the Pval and
  // tensor derivatives.
  [[maybe_unused]] vf EQ[Ell ? 6 : 1], EGM[Ell ? 9 : 1], EVc{}, EVs{}, EKc[Ell ? 6 : 1] = {}, EKs[Ell ? 6 : 1] = {};
  [[maybe_unused]] const float* vtab = nullptr;
  [[maybe_unused]] vf PV5;  // 5 Pval: ds/ds^2 = 1/(2s), d(s^2)/dM = (1/2) w h, table step 20
  if constexpr (Ell) {
    const size_t q0 = static_cast<size_t>(at.kset);
    for (int k = 0; k < 6; ++k) vset(EQ[k], m.ell_q[q0 * 6 + static_cast<size_t>(k)]);
    for (int k = 0; k < 9; ++k) vset(EGM[k], m.ell_gm[q0 * 9 + static_cast<size_t>(k)]);
    vtab = m.set_valence[q0];
    vset(PV5, 5.0f * at.pval);
  }
  if constexpr (LT != 0) {
    // The operators kOpGroup at a time: the angular sums and phase-weighted
    // monomials of a group are formed monomial by monomial across its
    // operators, so that a monomial sum is read and written once a group,
    // not once an operator. Every sum still takes its terms in operator
    // order, as the loop below does. The calculated values go by groups
    // too: their phase and temperature factors overlap across a group.
    constexpr int kGroup = kOpGroup;
    constexpr int LM = LT >= 4 ? LT - 3 : 0;
    const bool pop = Deriv && sw.pop;
    auto group = [&](int n0, auto ngroup) __attribute__((always_inline)) {
      constexpr int NG = decltype(ngroup)::value;
      const vf* hr[NG];
      const vf* q[NG];
      vf c[NG], s[NG], f[NG];
#pragma GCC unroll 4
      for (int j = 0; j < NG; ++j) {
        hr[j] = &b.hr[static_cast<size_t>(n0 + j) * 3];
        q[j] = &b.q[static_cast<size_t>(n0 + j) * 6];
        f[j] = b.ht[static_cast<size_t>(n0 + j)] + hr[j][0] * X[0] + hr[j][1] * X[1] + hr[j][2] * X[2];
      }
      // The group's phase and temperature factors side by side.
      sincos_turns_n<NG>(f, c, s);
      if (aniso) {
        vf E[NG], T[NG];
#pragma GCC unroll 4
        for (int j = 0; j < NG; ++j) {
          const vf* qj = q[j];
          E[j] = -(Bu[0] * qj[0] + Bu[1] * qj[1] + Bu[2] * qj[2] + Bu[3] * qj[3] + Bu[4] * qj[4] + Bu[5] * qj[5]);
        }
        vexp_clamped_n<NG>(E, ELO, EHI, T);
#pragma GCC unroll 4
        for (int j = 0; j < NG; ++j) {
          c[j] *= T[j];
          s[j] *= T[j];
        }
      }
      vf Dr[NG] = {}, Di[NG] = {};
      if constexpr (LM > 0) {
        vf mono[NG][kMaxMono];
#pragma GCC unroll 4
        for (int j = 0; j < NG; ++j) {
          const vf* h = hr[j];
          mono[j][0] = AX[0] * h[0] + AX[1] * h[1] + AX[2] * h[2];
          mono[j][1] = AX[3] * h[0] + AX[4] * h[1] + AX[5] * h[2];
          mono[j][2] = AX[6] * h[0] + AX[7] * h[1] + AX[8] * h[2];
        }
        const bool first = n0 == 0;
#pragma GCC unroll 8
        for (int l = 1; l <= LM; ++l) {
          vf acc[NG] = {};
#pragma GCC unroll 32
          for (int i = 0; i < kMonoCount[l]; ++i) {
            const int k = kMonoStart[l] + i;
            // Spread without vset's + 0: a sum that starts at +0 is never
            // -0, so the sign of a zero coefficient cannot reach it.
            const float ck = cf[k];
            const vf cv = {ck, ck, ck, ck, ck, ck, ck, ck};
            // Each operator's monomial is used up at once (one live at a
            // time, not NG of them); every sum still takes its terms in
            // operator order.
            vf gc{}, gs{};
#pragma GCC unroll 4
            for (int j = 0; j < NG; ++j) {
              const vf mk = k < 3 ? mono[j][k] : mono[j][kMonoVar[k]] * mono[j][kMonoParent[k]];
              if (k >= 3 && l < LM) mono[j][k] = mk;
              acc[j] += cv * mk;
              if (!pop) continue;
              if (j == 0) {
                gc = first ? c[0] * mk : Gc[k] + c[0] * mk;
                gs = first ? s[0] * mk : Gs[k] + s[0] * mk;
              } else {
                gc += c[j] * mk;
                gs += s[j] * mk;
              }
            }
            if (pop) {
              Gc[k] = gc;
              Gs[k] = gs;
            }
          }
          const vf& Rl = t.R[l + 2];
#pragma GCC unroll 4
          for (int j = 0; j < NG; ++j) {
            if (l & 1)
              Di[j] += Rl * acc[j];
            else
              Dr[j] += Rl * acc[j];
          }
          if (Deriv && sw.kap2) {
            const int lev = l + 3;
#pragma GCC unroll 4
            for (int j = 0; j < NG; ++j) {
              if (l & 1) {
                ZA[lev] -= s[j] * acc[j];
                ZB[lev] += c[j] * acc[j];
              } else {
                ZA[lev] += c[j] * acc[j];
                ZB[lev] += s[j] * acc[j];
              }
            }
          }
        }
      }
      vf Rn[NG], Re[NG], Im[NG], Aop[NG], Bop[NG];
#pragma GCC unroll 4
      for (int j = 0; j < NG; ++j) {
        Rn[j] = Rs + Dr[j];
        Re[j] = Rn[j] + t.fp;
        Im[j] = Centro ? Di[j] : Di[j] + t.etaf;
        Aop[j] = c[j] * Re[j] - s[j] * Im[j];
        Bop[j] = Centro ? c[j] * t.etaf : s[j] * Re[j] + c[j] * Im[j];
      }
#pragma GCC unroll 4
      for (int j = 0; j < NG; ++j) Aatom += Aop[j];
#pragma GCC unroll 4
      for (int j = 0; j < NG; ++j) Batom += Bop[j];
      if (NoDisp) {
#pragma GCC unroll 4
        for (int j = 0; j < NG; ++j) A0 += c[j] * Rn[j] - s[j] * Di[j];
#pragma GCC unroll 4
        for (int j = 0; j < NG; ++j) B0 += KV * (s[j] * Rn[j] + c[j] * Di[j]);
      }
      if (!Deriv) return;
#pragma GCC unroll 4
      for (int j = 0; j < NG; ++j) sc += c[j];
#pragma GCC unroll 4
      for (int j = 0; j < NG; ++j) ss += s[j];
      if (sw.xyz) {
        vf pa[NG], pb[NG];
#pragma GCC unroll 4
        for (int j = 0; j < NG; ++j) {
          pa[j] = -(s[j] * Re[j] + c[j] * Im[j]);
          pb[j] = Centro ? -s[j] * t.etaf : c[j] * Re[j] - s[j] * Im[j];
        }
#pragma GCC unroll 3
        for (int i = 0; i < 3; ++i) {
          vf xa = dx[0][i], xb = dx[1][i];
#pragma GCC unroll 4
          for (int j = 0; j < NG; ++j) {
            xa += pa[j] * hr[j][i];
            xb += pb[j] * hr[j][i];
          }
          dx[0][i] = xa;
          dx[1][i] = xb;
        }
      }
      if (sw.uij && aniso)
#pragma GCC unroll 6
        for (int k = 0; k < 6; ++k) {
          vf ua = du[0][k], ub = du[1][k];
#pragma GCC unroll 4
          for (int j = 0; j < NG; ++j) {
            ua -= Aop[j] * q[j][k];
            ub -= Bop[j] * q[j][k];
          }
          du[0][k] = ua;
          du[1][k] = ub;
        }
    };
    int n0 = 0;
    if constexpr (kGroup > 1) {
      for (; n0 + 4 <= nops; n0 += 4) group(n0, std::integral_constant<int, 4>{});
      if (n0 + 2 <= nops) {
        group(n0, std::integral_constant<int, 2>{});
        n0 += 2;
      }
      if (n0 < nops) group(n0, std::integral_constant<int, 1>{});
    } else {
      for (; n0 < nops; ++n0) group(n0, std::integral_constant<int, 1>{});
    }
  } else {
    vf mono[kMaxMono];
    vf S[kMaxLevel + 1];
    vf w[LT == 0 ? 74 : 1];
    for (int n = 0; n < nops; ++n) {
      const vf* hr = &b.hr[static_cast<size_t>(n) * 3];
      const vf* q = &b.q[static_cast<size_t>(n) * 6];
      const vf f = b.ht[static_cast<size_t>(n)] + hr[0] * X[0] + hr[1] * X[1] + hr[2] * X[2];
      vf c, s;
      sincos_turns(f, c, s);
      if (aniso) {
        const vf E = -(Bu[0] * q[0] + Bu[1] * q[1] + Bu[2] * q[2] + Bu[3] * q[3] + Bu[4] * q[4] + Bu[5] * q[5]);
        vf T;
        vexp_clamped(E, ELO, EHI, T);
        c *= T;
        s *= T;
      }
      const vf c0 = c, s0 = s;
      if (LT == 0 && anh) {
        vf gr, gi;
        gram_charlier_lanes(hr, q, C, m.nmax, gr, gi, der_anh ? w : nullptr, m.nterm);
        c = c0 * gr - s0 * gi;
        s = gr * s0 + gi * c0;
      }

      // Angular sums per level: S[lambda].
      vf Dr{}, Di{};
      if (L >= 4) {
        const vf u0 = AX[0] * hr[0] + AX[1] * hr[1] + AX[2] * hr[2];
        const vf u1 = AX[3] * hr[0] + AX[4] * hr[1] + AX[5] * hr[2];
        const vf u2 = AX[6] * hr[0] + AX[7] * hr[1] + AX[8] * hr[2];
        monomials(u0, u1, u2, lmax, mono);
        angular_sums<LT == 0 ? 0 : LT - 3>(CF, mono, t.R, lmax, S, Dr, Di);
      }
      vf Rsn = Rs;
      if constexpr (Ell) {
        // The valence factor at s = 1/2 sqrt(h'.KRK.h') of this operator.
        vf s2 = 0.25f * (EQ[0] * q[0] + EQ[1] * q[1] + EQ[2] * q[2] + EQ[3] * q[3] + EQ[4] * q[4] + EQ[5] * q[5]);
        s2 = s2 > 0.0f ? s2 : vf{};
        vf sk{};
        for (int i = 0; i < kLanes; ++i) sk[i] = __builtin_sqrtf(s2[i]);
        vf fv{}, fs{};
        if (vtab) {
          const LaneTable x(20.0f * sk + 1.0f);
          if (Deriv && sw.kap)
            x.value_slope(vtab, fv, fs);
          else
            x.value(vtab, fv);
        }
        const vf Rv = t.Tv * fv;
        Rsn = t.R[0] + (Rv * at.pval + t.R[2] * at.p00);
        if (Deriv && sw.pop) {
          EVc += c * Rv;
          EVs += s * Rv;
        }
        if (Deriv && sw.kap) {
          const vf w0 = EGM[0] * hr[0] + EGM[1] * hr[1] + EGM[2] * hr[2];
          const vf w1 = EGM[3] * hr[0] + EGM[4] * hr[1] + EGM[5] * hr[2];
          const vf w2 = EGM[6] * hr[0] + EGM[7] * hr[1] + EGM[8] * hr[2];
          const vi pos = sk > 0.0f;  // h' = 0: no dependence on M
          const vf g = (PV5 * t.Tv * fs) / (pos ? sk : vf{} + 1.0f);
          const vf P0[6] = {w0 * hr[0], w1 * hr[1], w2 * hr[2], w0 * hr[1] + w1 * hr[0], w0 * hr[2] + w2 * hr[0],
                            w1 * hr[2] + w2 * hr[1]};
          vf P[6];
          for (int k = 0; k < 6; ++k) P[k] = pos ? P0[k] : vf{};
          for (int k = 0; k < 6; ++k) {
            const vf gk = g * P[k];
            EKc[k] += c * gk;
            EKs[k] += s * gk;
          }
        }
      }
      const vf Rn = Rsn + Dr;  // the real term without dispersion
      const vf Re = Rn + t.fp;
      const vf Im = Centro ? Di : Di + t.etaf;
      const vf Aop = c * Re - s * Im;
      const vf Bop = Centro ? c * t.etaf : s * Re + c * Im;
      Aatom += Aop;
      Batom += Bop;
      if (NoDisp) {
        A0 += c * Rn - s * Di;
        B0 += KV * (s * Rn + c * Di);
      }
      if (!Deriv) continue;

      sc += c;
      ss += s;
      if (sw.xyz) {
        const vf pa = -(s * Re + c * Im);
        const vf pb = Centro ? -s * t.etaf : c * Re - s * Im;
        for (int i = 0; i < 3; ++i) {
          dx[0][i] += pa * hr[i];
          dx[1][i] += pb * hr[i];
        }
      }
      if (sw.uij && aniso)
        for (int k = 0; k < 6; ++k) {
          du[0][k] -= Aop * q[k];
          du[1][k] -= Bop * q[k];
        }
      if (sw.kap2 && L >= 4)
#pragma GCC unroll 8
        for (int lev = 4; lev <= L; ++lev) {
          if ((lev - 3) & 1) {
            ZA[lev] -= s * S[lev];
            ZB[lev] += c * S[lev];
          } else {
            ZA[lev] += c * S[lev];
            ZB[lev] += s * S[lev];
          }
        }
      if (sw.pop) {
        add_scaled<LT == 0 ? 0 : kMaxMono * (LT >= 4)>(Gc, c, mono, nmono, n == 0);
        add_scaled<LT == 0 ? 0 : kMaxMono * (LT >= 4)>(Gs, s, mono, nmono, n == 0);
      }
      if (LT == 0 && der_anh) {
        // A = alpha c + beta s, B = gamma c + delta s; dc/dC = (c0, s0) . dg/dC
        // with dg/dC = w (even orders) or i w (odd orders).
        const vf al = Re, be = -Im;
        const vf ga = Centro ? t.etaf : Im;
        const vf de = Centro ? vf{} : Re;
        const vf peA = al * c0 + be * s0, poA = be * c0 - al * s0;
        const vf peB = ga * c0 + de * s0, poB = de * c0 - ga * s0;
        const int n3 = 10, n4 = m.nmax >= 4 ? 25 : 10, n5 = m.nmax >= 5 ? 46 : n4, n6 = m.nmax >= 6 ? 74 : n5;
        for (int k = 0; k < n6; ++k) {
          const bool odd = k < n3 || (k >= n4 && k < n5);
          d->anh[k][0] += (odd ? poA : peA) * w[k];
          d->anh[k][1] += (odd ? poB : peB) * w[k];
        }
      }
    }
  }
  add_lanes(sums.A, Aatom);
  add_lanes(sums.B, Batom);
  if (NoDisp) {
    add_lanes(sums.A0, A0);
    add_lanes(sums.B0, B0);
  }
  if (!Deriv) return;

  // Finish the derivatives: into the record, or member by member into the
  // pass's slots (d->dab), where a class not formed is not written at all.
  vf* const dab = d->dab;
  auto put = [dab, d](vf* rec, int member, const vf& a, const vf& b) __attribute__((always_inline)) {
    vf* to = dab ? dab + 2 * static_cast<ptrdiff_t>(d->slot[member]) : rec;
    to[0] = a;
    to[1] = b;
  };
  auto add = [dab, d](vf* rec, int member, const vf& a, const vf& b) __attribute__((always_inline)) {
    if (dab) {
      vf* to = dab + 2 * static_cast<ptrdiff_t>(d->slot[member]);
      to[0] += a;
      to[1] += b;
    } else {
      rec[0] = a;
      rec[1] = b;
    }
  };
  if (!dab || sw.xyz)
    for (int i = 0; i < 3; ++i)
      put(d->x[i], kSinkX + i, sw.xyz ? dx[0][i] * kTwoPiF : dx[0][i], sw.xyz ? dx[1][i] * kTwoPiF : dx[1][i]);
  if (!dab || sw.uij) {
    if (sw.uij && !aniso)
      put(d->u[0], kSinkU, Aatom * -b.s2, Batom * -b.s2);
    else
      put(d->u[0], kSinkU, du[0][0], du[1][0]);
    // An isotropic atom has no further displacement derivatives.
    for (int i = 1; i < (dab && !aniso ? 1 : 6); ++i) put(d->u[i], kSinkU + i, du[0][i], du[1][i]);
  }
  if (sw.eta) {
    d->eta[0] = Centro ? vf{} : -(ss * t.fpp);
    d->eta[1] = sc * t.fpp;
  }
  if (sw.occ) {
    // Every term of the atom is proportional to its occupancy: the core and
    // anomalous terms through the weight, the populations because they are
    // held multiplied by the occupancy.
    put(d->occ, kSinkOcc, Aatom / t.odiv, Batom / t.odiv);
  }
  if (L < 3) return;
  if (sw.kap) {
    if constexpr (Ell) {
      if (!dab) {
        vset(d->kap[0], 0.0f);
        vset(d->kap[1], 0.0f);
      }
      for (int k = 0; k < 6; ++k) add(d->kape[k], kSinkKap + k, EKc[k], Centro ? vf{} : EKs[k]);
    } else {
      const vf Kv = at.pval * t.dR[1];
      add(d->kap, kSinkKap, Kv * sc, Centro ? vf{} : Kv * ss);
    }
  }
  if (sw.kap2) {
    ZA[3] = at.p00 * sc;
    ZB[3] = at.p00 * ss;
    if (!m.level_mode && m.nkp == 1) {
      // One kappa' a set: the level sums in registers, in level order.
      vf ka{}, kb{};
      for (int lev = 3; lev <= L; ++lev) {
        ka += t.dR[lev - 1] * ZA[lev];
        if (!Centro) kb += t.dR[lev - 1] * ZB[lev];
      }
      add(d->kp[0], kSinkKp, ka, kb);
    } else {
      vf kpa[7] = {}, kpb[7] = {};
      for (int lev = 3; lev <= L; ++lev) {
        int k = m.level_mode ? lev - 3 : 0;
        if (k >= m.nkp) k = m.nkp - 1;
        if (k < 0) continue;  // a model has at least one kappa' a set
        kpa[k] += t.dR[lev - 1] * ZA[lev];
        if (!Centro) kpb[k] += t.dR[lev - 1] * ZB[lev];
      }
      for (int k = 0; k < m.nkp; ++k) add(d->kp[k], kSinkKp + k, kpa[k], kpb[k]);
    }
  }
  if (sw.pop) {
    const uint8_t* tk = &m.take[static_cast<size_t>(a) * 37];
    for (int j = 0; j < 2; ++j) {
      const vf& Rj = t.R[j + 1];
      vf pa = tk[j] ? Rj * sc : vf{}, pb = tk[j] && !Centro ? Rj * ss : vf{};
      if constexpr (Ell) {
        if (j == 0) {
          pa = tk[0] ? EVc : vf{};
          pb = tk[0] && !Centro ? EVs : vf{};
        }
      }
      put(d->pop[j], kSinkPop + j, pa, pb);
    }
    if (!d->G) population_rows<LT == 0 ? 0 : LT - 3, Centro>(m, tk, Gc, Gs, t.R, lmax, d);
  }
}

// The form of an atom of an elliptical kappa set, out of line (in the
// baseline build only, which gives the same numbers): the forms the passes
// inline stay as they are.
template <bool Centro, bool Deriv, bool NoDisp>
__attribute__((noinline)) void atom_block_elliptical(const Model& m, int a, const ReflBlock& b, const AtomTerms& t,
                                                     const Switches& sw, BlockSums& sums, BlockDerivs* d, float K) {
  atom_block_at<Centro, Deriv, NoDisp, 0, true>(m, a, b, t, sw, sums, d, K);
}

// The sums of atom a through the form read from the atom alone.
template <bool Centro, bool Deriv, bool NoDisp>
ZERNA_ALWAYS_INLINE void atom_block(const Model& m, int a, const ReflBlock& b, const AtomTerms& t, const Switches& sw,
                                    BlockSums& sums, BlockDerivs* d, float K) {
  if (m.atom[static_cast<size_t>(a)].ell)
    atom_block_elliptical<Centro, Deriv, NoDisp>(m, a, b, t, sw, sums, d, K);
  else
    atom_block_at<Centro, Deriv, NoDisp, 0>(m, a, b, t, sw, sums, d, K);
}

// The same through the form made for the atom's level count, for the
// passes that spend their time here: the same numbers, faster.
template <bool Centro, bool Deriv, bool NoDisp>
ZERNA_ALWAYS_INLINE void atom_block_by_level(const Model& m, int a, const ReflBlock& b, const AtomTerms& t,
                                             const Switches& sw, BlockSums& sums, BlockDerivs* d, float K) {
  const Atom& at = m.atom[static_cast<size_t>(a)];
  const bool anh = at.anh >= 0 && m.anh_coef[static_cast<size_t>(at.anh)] != nullptr;
  // Atoms with Gram-Charlier terms or of an elliptical set take the general form.
  switch (anh || at.ell ? 0 : at.L) {
#define ZSF_LEVEL(n) \
  case n:            \
    atom_block_at<Centro, Deriv, NoDisp, n>(m, a, b, t, sw, sums, d, K); \
    return;
    ZSF_LEVEL(1)
    ZSF_LEVEL(3)
    ZSF_LEVEL(4)
    ZSF_LEVEL(5)
    ZSF_LEVEL(6)
    ZSF_LEVEL(7)
    ZSF_LEVEL(8)
#undef ZSF_LEVEL
    default:
      if (at.ell)
        atom_block_elliptical<Centro, Deriv, NoDisp>(m, a, b, t, sw, sums, d, K);
      else
        atom_block_at<Centro, Deriv, NoDisp, 0>(m, a, b, t, sw, sums, d, K);
  }
}

#undef ZSF_ATOM_INLINE
#undef ZSF_SANITIZED

}  // namespace sf
}  // namespace zerna
