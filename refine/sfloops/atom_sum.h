// Sum of one multipolar atom over the listed operators for one reflection,
// with the derivatives of the atom's contribution to A and B.
//
// Everything that does not depend on the operator (radial factors, weight,
// isotropic temperature factor, anomalous terms) is prepared by the caller;
// per operator only the phase, the anisotropic and Gram-Charlier factors,
// the angular sums and plain running sums are formed. Derivatives are kept
// as per-atom running sums and finished once after the operators:
// - the population derivatives through the phase-weighted monomial sums
//   G = sum_n (c_n, s_n) * monomials(u_n), dotted with each angular row once;
// - kappa and kappa' through per-level phase-weighted angular sums.
//
// Two forms of the sum: acentric, where A + iB = sum (Re + i Im)(c + i s)
// with Im holding the odd multipoles and eta f''; and centrosymmetric, where
// A = sum (c Re - s Im) with Im the odd multipoles only and B = sum c eta f''.
#pragma once

#include <cmath>
#include <cstdint>

#include "scattering/extinction.h"
#include "scattering/gram_charlier.h"
#include "sfloops/pass_model.h"

namespace zerna::sf {

// Operator-independent terms of one atom at one reflection.
struct AtomTerms {
  float R[8] = {0, 0, 0, 0, 0, 0, 0, 0};   // R[lambda-1]: core (weighted), valence, P00, orders 1..5
  float dR[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // their kappa / kappa' derivatives
  float fp = 0.0f;     // weighted f'
  float fpp = 0.0f;    // weighted f''
  float etaf = 0.0f;   // eta times weighted f''
  float odiv = 1.0f;   // divisor of the occupancy derivative
};

// Which derivative classes to form.
struct Switches {
  bool xyz = false, uij = false, occ = false, pop = false;
  bool kap = false, kap2 = false, eta = false, anh = false;
};

// Running sums of one reflection.
struct Sums {
  double A = 0.0, B = 0.0;    // structure factor
  double A0 = 0.0, B0 = 0.0;  // the same without anomalous dispersion
};

// Derivatives of one atom's contribution, A side [0] and B side [1].
struct AtomDerivs {
  float x[2][3];
  float u[2][6];
  float occ[2];
  float eta[2];
  float kap[2];
  float kp[2][7];
  float pop[2][37];
  float anh[2][74];
  // Work of the operator loop.
  float Gc[55], Gs[55];        // phase-weighted monomial sums
  float ZA[9], ZB[9];          // phase-weighted level sums, index lambda
};

// Monomials of (x, y, z) up to order lmax (1..5) in the order of
// fcalc_prepoh: within an order x-exponent descending, then y-exponent.
inline void monomials(float x, float y, float z, int lmax, float* m) {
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
  for (int i = 0; i < 6; ++i) m[9 + i] = x * m[3 + i];
  m[15] = y * m[6];
  m[16] = y * m[7];
  m[17] = y * m[8];
  m[18] = z * m[8];
  if (lmax < 4) return;
  for (int i = 0; i < 10; ++i) m[19 + i] = x * m[9 + i];
  for (int i = 0; i < 4; ++i) m[29 + i] = y * m[15 + i];
  m[33] = z * m[18];
  if (lmax < 5) return;
  for (int i = 0; i < 15; ++i) m[34 + i] = x * m[19 + i];
  for (int i = 0; i < 5; ++i) m[49 + i] = y * m[29 + i];
  m[54] = z * m[33];
}

// Terms of the current atom: weight, temperature factor and radial factors.
// `iso` decides whether the isotropic factor applies; `w` is the weight
// applied to the core and anomalous terms.
inline void atom_terms(const Model& m, const Atom& at, const Radial& rad, float s2, float w, bool iso,
                       float eta, AtomTerms& t) {
  const float T = iso ? explim(-s2 * at.b[0]) : 1.0f;
  const float wt = w * T;
  if (at.type >= 0 && static_cast<size_t>(at.type) < rad.core.size()) {
    t.R[0] = wt * rad.core[static_cast<size_t>(at.type)];
    t.fp = wt * rad.fp[static_cast<size_t>(at.type)];
    t.fpp = wt * rad.fpp[static_cast<size_t>(at.type)];
  } else {
    t.R[0] = t.fp = t.fpp = 0.0f;
  }
  t.etaf = eta * t.fpp;
  t.dR[0] = 0.0f;
  if (at.L >= 3) {
    const float* R = &rad.R[static_cast<size_t>(at.kset) * 8];
    const float* dR = &rad.dR[static_cast<size_t>(at.kset) * 8];
    for (int lev = 2; lev <= at.L; ++lev) {
      t.R[lev - 1] = T * R[lev - 1];
      t.dR[lev - 1] = T * dR[lev - 1];
    }
  }
  (void)m;
}

inline void clear_derivs(AtomDerivs& d, const Atom& at, const Switches& sw, int nterm) {
  for (int k = 0; k < 2; ++k) {
    d.x[k][0] = d.x[k][1] = d.x[k][2] = 0.0f;
    for (int i = 0; i < 6; ++i) d.u[k][i] = 0.0f;
    d.occ[k] = d.eta[k] = d.kap[k] = 0.0f;
    for (int i = 0; i < 7; ++i) d.kp[k][i] = 0.0f;
  }
  for (int i = 0; i < 9; ++i) d.ZA[i] = d.ZB[i] = 0.0f;
  if (sw.pop) {
    for (int k = 0; k < 2; ++k)
      for (int i = 0; i < 37; ++i) d.pop[k][i] = 0.0f;
    for (int i = 0; i < at.nmono; ++i) d.Gc[i] = d.Gs[i] = 0.0f;
  }
  if (sw.anh && at.anh >= 0)
    for (int k = 0; k < 2; ++k)
      for (int i = 0; i < nterm; ++i) d.anh[k][i] = 0.0f;
}

// Adds atom a to the sums over the listed operators. With Deriv, d receives
// the atom's derivatives (cleared here first). K multiplies the acentric
// imaginary terms of the sums without dispersion (1, or 0 for a
// centrosymmetric crystal).
template <bool Centro, bool Deriv, bool NoDisp>
inline void atom_ops(const Model& m, int a, const float* h, float s2, const AtomTerms& t, const Switches& sw,
                     Sums& sums, AtomDerivs* d, float K = 1.0f) {
  const Atom& at = m.atom[static_cast<size_t>(a)];
  const float* cf = &m.coef[static_cast<size_t>(a) * 55];
  const float* ax = &m.axes[static_cast<size_t>(a) * 9];
  const bool aniso = at.utype > 1;
  const bool anh = at.anh >= 0 && m.anh_coef[static_cast<size_t>(at.anh)] != nullptr;
  const float* C = anh ? m.anh_coef[static_cast<size_t>(at.anh)] : nullptr;
  const int L = at.L;
  const int nmono = at.nmono;
  const bool der_anh = Deriv && sw.anh && anh;
  if (Deriv) clear_derivs(*d, at, sw, m.nterm);

  float sc = 0.0f, ss = 0.0f;  // sums of the phase pair over the operators
  float Aatom = 0.0f, Batom = 0.0f;
  float q[6];
  float w[74];
  float mono[55];
  for (const SymOp& op : m.ops) {
    float hr[3];
    hr[0] = op.S[0][0] * h[0] + op.S[0][1] * h[1] + op.S[0][2] * h[2];
    hr[1] = op.S[1][0] * h[0] + op.S[1][1] * h[1] + op.S[1][2] * h[2];
    hr[2] = op.S[2][0] * h[0] + op.S[2][1] * h[1] + op.S[2][2] * h[2];
    const float phi = kTwoPiF * (h[0] * op.t[0] + h[1] * op.t[1] + h[2] * op.t[2] + hr[0] * at.x[0] +
                                 hr[1] * at.x[1] + hr[2] * at.x[2]);
    float c = std::cos(phi), s = std::sin(phi);
    if (aniso || anh) {
      q[0] = hr[0] * hr[0];
      q[1] = hr[1] * hr[1];
      q[2] = hr[2] * hr[2];
      q[3] = hr[0] * hr[1];
      q[4] = hr[0] * hr[2];
      q[5] = hr[1] * hr[2];
    }
    if (aniso) {
      float E = -(at.b[0] * q[0] + at.b[1] * q[1] + at.b[2] * q[2] + at.b[3] * q[3] + at.b[4] * q[4] +
                  at.b[5] * q[5]);
      float T;
      if (m.aniso_explim) {
        T = explim(E);
      } else {
        if (E <= -50.0f) E = -50.0f;
        T = std::exp(E);
      }
      c *= T;
      s *= T;
    }
    const float c0 = c, s0 = s;
    if (anh) {
      float gr, gi;
      gramcharlier(hr, q, gr, gi, w, C, m.nmax);
      c = c0 * gr - s0 * gi;
      s = gr * s0 + gi * c0;
    }

    // Angular sums per level: S[lambda].
    float S[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    float Ssph = 0.0f, Dr = 0.0f, Di = 0.0f;
    if (L >= 3) {
      S[2] = at.pval;
      S[3] = at.p00;
      Ssph = t.R[1] * S[2] + t.R[2] * S[3];
      if (L >= 4) {
        const float u0 = ax[0] * hr[0] + ax[1] * hr[1] + ax[2] * hr[2];
        const float u1 = ax[3] * hr[0] + ax[4] * hr[1] + ax[5] * hr[2];
        const float u2 = ax[6] * hr[0] + ax[7] * hr[1] + ax[8] * hr[2];
        monomials(u0, u1, u2, L - 3, mono);
        for (int l = 1; l <= L - 3; ++l) {
          const float* cl = cf + kMonoStart[l];
          const float* ml = mono + kMonoStart[l];
          float acc = 0.0f;
          for (int k = 0; k < kMonoCount[l]; ++k) acc += cl[k] * ml[k];
          S[l + 3] = acc;
          if (l & 1)
            Di += t.R[l + 2] * acc;
          else
            Dr += t.R[l + 2] * acc;
        }
      }
    }
    const float Re = t.R[0] + Ssph + Dr + t.fp;
    const float Im = Centro ? Di : Di + t.etaf;
    const float Aop = c * Re - s * Im;
    const float Bop = Centro ? c * t.etaf : s * Re + c * Im;
    Aatom += Aop;
    Batom += Bop;
    if (NoDisp) {
      const float Rn = Re - t.fp;
      sums.A0 += static_cast<double>(c * Rn - s * Di);
      sums.B0 += static_cast<double>(K * (s * Rn + c * Di));
    }
    if (!Deriv) continue;

    sc += c;
    ss += s;
    if (sw.xyz) {
      const float pa = -(s * Re + c * Im);
      const float pb = Centro ? -s * t.etaf : c * Re - s * Im;
      for (int i = 0; i < 3; ++i) {
        d->x[0][i] += pa * hr[i];
        d->x[1][i] += pb * hr[i];
      }
    }
    if (sw.uij) {
      if (aniso) {
        for (int k = 0; k < 6; ++k) {
          d->u[0][k] -= Aop * q[k];
          d->u[1][k] -= Bop * q[k];
        }
      } else {
        d->u[0][0] += Aop;
        d->u[1][0] += Bop;
      }
    }
    if (sw.eta) {
      if (!Centro) d->eta[0] -= s * t.fpp;
      d->eta[1] += c * t.fpp;
    }
    if (sw.kap2 && L >= 4) {
      for (int lev = 4; lev <= L; ++lev) {
        const bool odd = (lev - 3) & 1;
        d->ZA[lev] += (odd ? -s : c) * S[lev];
        d->ZB[lev] += (odd ? c : s) * S[lev];
      }
    }
    if (sw.pop && nmono > 0) {
      for (int k = 0; k < nmono; ++k) {
        d->Gc[k] += c * mono[k];
        d->Gs[k] += s * mono[k];
      }
    }
    if (der_anh) {
      // A = alpha c + beta s, B = gamma c + delta s; dc/dC = (c0, s0) . dg/dC
      // with dg/dC = w (even orders) or i w (odd orders).
      const float al = Re, be = -Im;
      const float ga = Centro ? t.etaf : Im;
      const float de = Centro ? 0.0f : Re;
      const float peA = al * c0 + be * s0, poA = be * c0 - al * s0;
      const float peB = ga * c0 + de * s0, poB = de * c0 - ga * s0;
      const int n3 = 10, n4 = m.nmax >= 4 ? 25 : 10, n5 = m.nmax >= 5 ? 46 : n4, n6 = m.nmax >= 6 ? 74 : n5;
      for (int k = 0; k < n3; ++k) {
        d->anh[0][k] += poA * w[k];
        d->anh[1][k] += poB * w[k];
      }
      for (int k = n3; k < n4; ++k) {
        d->anh[0][k] += peA * w[k];
        d->anh[1][k] += peB * w[k];
      }
      for (int k = n4; k < n5; ++k) {
        d->anh[0][k] += poA * w[k];
        d->anh[1][k] += poB * w[k];
      }
      for (int k = n5; k < n6; ++k) {
        d->anh[0][k] += peA * w[k];
        d->anh[1][k] += peB * w[k];
      }
    }
  }
  sums.A += static_cast<double>(Aatom);
  sums.B += static_cast<double>(Batom);
  if (!Deriv) return;

  // Finish the derivatives.
  const float bsign = Centro ? 0.0f : 1.0f;
  if (sw.xyz)
    for (int k = 0; k < 2; ++k)
      for (int i = 0; i < 3; ++i) d->x[k][i] *= kTwoPiF;
  if (sw.uij && !aniso) {
    d->u[0][0] *= -s2;
    d->u[1][0] *= -s2;
  }
  if (sw.occ) {
    // Every term of the atom is proportional to its occupancy: the core and
    // anomalous terms through the weight, the populations because they are
    // held multiplied by the occupancy.
    d->occ[0] = Aatom / t.odiv;
    d->occ[1] = Batom / t.odiv;
  }
  if (L >= 3) {
    if (sw.kap) {
      const float Kv = at.pval * t.dR[1];
      d->kap[0] = Kv * sc;
      d->kap[1] = bsign * Kv * ss;
    }
    if (sw.kap2) {
      d->ZA[3] = at.p00 * sc;
      d->ZB[3] = at.p00 * ss;
      for (int lev = 3; lev <= L; ++lev) {
        int k = m.level_mode ? lev - 3 : 0;
        if (k >= m.nkp) k = m.nkp - 1;
        d->kp[0][k] += t.dR[lev - 1] * d->ZA[lev];
        d->kp[1][k] += bsign * t.dR[lev - 1] * d->ZB[lev];
      }
    }
    if (sw.pop) {
      const uint8_t* tk = &m.take[static_cast<size_t>(a) * 37];
      if (tk[0]) {
        d->pop[0][0] = t.R[1] * sc;
        d->pop[1][0] = bsign * t.R[1] * ss;
      }
      if (tk[1]) {
        d->pop[0][1] = t.R[2] * sc;
        d->pop[1][1] = bsign * t.R[2] * ss;
      }
      for (int l = 1; l <= L - 3; ++l) {
        const int nm = kMonoCount[l];
        const float* gc = d->Gc + kMonoStart[l];
        const float* gs = d->Gs + kMonoStart[l];
        const float Rl = t.R[l + 2];
        const bool odd = l & 1;
        for (int r = 0; r < 2 * l + 1; ++r) {
          const int j = l * l + 1 + r;
          if (!tk[j]) continue;
          const float* row = m.angular.data() + kAngularOffset[l] + r * nm;
          float yc = 0.0f, ys = 0.0f;
          for (int k = 0; k < nm; ++k) {
            yc += row[k] * gc[k];
            ys += row[k] * gs[k];
          }
          d->pop[0][j] = Rl * (odd ? -ys : yc);
          d->pop[1][j] = bsign * Rl * (odd ? yc : ys);
        }
      }
    }
  }
}

}  // namespace zerna::sf
