// Blocks of reflections for the atom kernel: the operator terms every atom
// shares, and the radial factors of the block's reflections.
#include <algorithm>

#include "scattering/scafacts.h"
#include "reflections/refl_records.h"
#include "sfloops/atom_sum.h"
#include "sfloops/lane_table.h"

namespace zerna::sf {

// radial_body writes R and dR unchecked, so size this for the model before any call that fills
// radial factors. It bounds the types by core and the atoms by Tiso.
void RadialBlock::size_for(const Model& m) {
  R.assign(static_cast<size_t>(m.nset) * 8);
  dR.assign(R.size());
  core.assign(static_cast<size_t>(std::max(m.ntype, 0)));
  fp.assign(core.size());
  fpp.assign(core.size());
  Tiso.assign(static_cast<size_t>(std::max(m.natom, 0)));
}

namespace {

ZERNA_ALWAYS_INLINE void finish_body(const Model& m, ReflBlock& b) {
  const int last = std::max(b.n, 1) - 1;
  // Spare lanes repeat the last reflection, so every lane holds real indices: with five
  // reflections in eight lanes, lanes 5 to 7 copy lane 4. The caller must have filled lanes 0 to
  // n-1 and set b.n.
  for (int i = b.n; i < kLanes; ++i) block_lane(b, i, b.h[0][last], b.h[1][last], b.h[2][last], b.s[last]);
  const size_t nops = m.ops.size();
  // The size of ht stands for all three arrays; blocks that meet the same operator count reuse the
  // storage.
  if (b.ht.size() != nops) {
    b.hr.assign(nops * 3);
    b.ht.assign(nops);
    b.q.assign(nops * 6);
  }
  for (size_t n = 0; n < nops; ++n) {
    const SymOp& op = m.ops[n];
    vf* hr = &b.hr[n * 3];
    for (int i = 0; i < 3; ++i) hr[i] = op.S[i][0] * b.h[0] + op.S[i][1] * b.h[1] + op.S[i][2] * b.h[2];
    // The translation goes with the untransformed indices, and no factor 2 pi is applied here.
    b.ht[n] = b.h[0] * op.t[0] + b.h[1] * op.t[1] + b.h[2] * op.t[2];
    index_products(hr, &b.q[n * 6]);
  }
}

// reflection_radial of every lane at once, step for step.
ZERNA_ALWAYS_INLINE void radial_body(const Model& m, const ScaFacts& sf, const ReflBlock& b, const float* pos,
                                     const int* wavl, bool deriv, RadialBlock& r) {
  const vf s = b.s;
  for (int q = 0; q < m.nset; ++q) {
    vf* R = &r.R[static_cast<size_t>(q) * 8];
    vf* dR = &r.dR[static_cast<size_t>(q) * 8];
    const int t = m.set_type[static_cast<size_t>(q)];
    // A set without a valence column is zeroed at all eight levels, so nothing from the previous
    // block survives in it.
    if (t < 0 || t >= sf.ntab) {
      for (int k = 0; k < 8; ++k) R[k] = dR[k] = vf{};
      continue;
    }
    const float kap = m.kappa[static_cast<size_t>(q)];
    // Table position 20u + 1 with u = s/kappa: s = 0.5 and kappa = 1.25 give u = 0.4 and position
    // 9.
    const LaneTable x(20.0f * s / kap + 1.0f);
    dR[1] = vf{};
    if (deriv) {
      vf d;
      x.value_slope(sf.fz_row(t, 0), R[1], d);
      // Chain rule: the slope is per table position, and the position changes with kappa by -20 s
      // / kappa^2.
      dR[1] = 20.0f * d * (s * (-1.0f / (kap * kap)));
    } else {
      x.value(sf.fz_row(t, 0), R[1]);
    }
    // Slots above the set's highest level are not written and keep their old contents, so readers
    // must stay within set_L.
    const int top = static_cast<size_t>(q) < m.set_L.size() ? m.set_L[static_cast<size_t>(q)] : 8;
    // The table positions of a kappa' once for the levels that share it.
    int kprev = -1;
    LaneTable xk = x;  // replaced at the first level
    for (int lev = 3; lev <= top; ++lev) {
      const int l = lev - 3;
      int k = m.level_mode ? lev - 3 : 0;
      // Levels past the last kappa' share it: with nkp = 4 in level mode, level 8 asks for element
      // 5 and gets element 3.
      if (k >= m.nkp) k = m.nkp - 1;
      const float kp = m.kprime[static_cast<size_t>(q) * m.nkp + k];
      if (k != kprev) {
        xk = LaneTable(20.0f * s / kp + 1.0f);
        kprev = k;
      }
      const float* T = sf.fz_row(t, lev - 2);
      vf Rv, dRv{};
      if (deriv) {
        xk.value_slope(T, Rv, dRv);
        dRv = 20.0f * dRv * (s * (-1.0f / (kp * kp)));
      } else {
        xk.value(T, Rv);
      }
      if (l >= 1) {
        // kappa'^-l f(s/kappa') and its derivative with respect to kappa'.
        const float c = m.kp_power[static_cast<size_t>(q) * 8 + static_cast<size_t>(lev - 1)];
        // Rv is scaled before the derivative uses it, because the product rule needs l/kappa'
        // times the scaled value. For l = 2 and kappa' = 2, c is 0.25 and the second term is 1
        // times Rv.
        Rv *= c;
        if (deriv) dRv = c * dRv - (static_cast<float>(l) / kp) * Rv;
      }
      R[lev - 1] = Rv;
      dR[lev - 1] = dRv;
    }
  }
  // The isotropic temperature factors, four atoms side by side: one
  // exponential is a long chain of dependent steps. Each lane takes the
  // steps atom_terms takes.
  {
    const vf ms2 = -b.s2, lo = vf{} + -40.0f, hi = vf{} + 40.0f;
    vf x[4] = {}, e[4];
    int to[4] = {}, k = 0;
    const int na = std::min(m.natom, static_cast<int>(r.Tiso.size()));
    // The loop runs one step past the last atom to flush an incomplete group: six isotropic atoms
    // are done as four, then two.
    for (int a = 0; a <= na; ++a) {
      if (a < na) {
        const Atom& at = m.atom[static_cast<size_t>(a)];
        if (at.utype >= 2) {
          // Anisotropic atoms get a neutral 1 here, since their factor depends on the turned
          // indices of each operator.
          vset(r.Tiso[static_cast<size_t>(a)], 1.0f);
          continue;
        }
        x[k] = ms2 * at.b[0];
        to[k++] = a;
      }
      if (k == 4 || (a == na && k > 0)) {
        vexp_clamped_n<4>(x, lo, hi, e);
        for (int i = 0; i < k; ++i) r.Tiso[static_cast<size_t>(to[i])] = e[i];
        k = 0;
      }
    }
  }
  const int nt = std::min(static_cast<int>(r.core.size()), sf.ntab);
  // f' and f'' are used only when the table covers every type and wavelength; otherwise they are
  // zero.
  const bool have_anom = sf.fdifanom.size() >= static_cast<size_t>(sf.nlam_tab) * sf.ntab * 2 && sf.nlam_tab > 0;
  vf px;
  int k[kLanes];
  for (int i = 0; i < kLanes; ++i) {
    // Lanes past the block's reflections repeat the last one.
    const int src = std::min(i, std::max(b.n, 1) - 1);
    px[i] = pos[src];
    // The 1-based wavelength number is clamped to the table, then made 0-based: both 0 and 1 give
    // column 0.
    k[i] = std::min(std::max(wavl[src], 1), std::max(sf.nlam_tab, 1)) - 1;
  }
  const LaneTable core(px);
  for (int t = 0; t < nt; ++t) {
    core.value(sf.core_row(t), r.core[static_cast<size_t>(t)]);
    for (int i = 0; i < kLanes; ++i) {
      r.fp[static_cast<size_t>(t)][i] = have_anom ? sf.fprime(t, k[i]) : 0.0f;
      r.fpp[static_cast<size_t>(t)][i] = have_anom ? sf.fsecond(t, k[i]) : 0.0f;
    }
  }
}

ZERNA_ALWAYS_INLINE void of_body(const Model& m, const ScaFacts& sf, const Reflection* rows, int n, bool radial_deriv,
                                 ReflBlock& b, RadialBlock* rad) {
  // n must lie between 1 and kLanes. A null rad skips the radial factors and leaves only the
  // operator terms.
  b.n = n;
  float pos[kLanes] = {};
  int wavl[kLanes] = {};
  for (int i = 0; i < n; ++i) {
    const Reflection& rf = rows[i];
    block_lane(b, i, rf.h, rf.k, rf.l, rf.sint);
    pos[i] = rf.sint_pos;
    wavl[i] = rf.iwavl;
  }
  finish_body(m, b);
  if (rad) radial_body(m, sf, b, pos, wavl, radial_deriv, *rad);
}

}  // namespace

// For callers that fill the lanes themselves with block_lane, as loof_fcal_neutron does; b.n must
// be set first.
void block_finish(const Model& m, ReflBlock& b) { finish_body(m, b); }

void block_radial(const Model& m, const ScaFacts& sf, const ReflBlock& b, const float* pos, const int* wavl,
                  bool deriv, RadialBlock& r) {
  radial_body(m, sf, b, pos, wavl, deriv, r);
}

void block_of(const Model& m, const ScaFacts& sf, const Reflection* rows, int n, bool radial_deriv, ReflBlock& b,
              RadialBlock* rad) {
  of_body(m, sf, rows, n, radial_deriv, b, rad);
}

// The same inlined body built for AVX2, so it may be called only on a processor that has these
// instructions.
ZERNA_TARGET_AVX2 void block_of_avx2(const Model& m, const ScaFacts& sf, const Reflection* rows, int n,
                                     bool radial_deriv, ReflBlock& b, RadialBlock* rad) {
  of_body(m, sf, rows, n, radial_deriv, b, rad);
}

}  // namespace zerna::sf
