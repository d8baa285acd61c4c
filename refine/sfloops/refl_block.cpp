// Blocks of reflections for the atom kernel: the operator terms every atom
// shares, and the radial factors of the block's reflections.
#include <algorithm>

#include "scattering/scafacts.h"
#include "reflections/refl_records.h"
#include "sfloops/atom_sum.h"

namespace zerna::sf {

void block_finish(const Model& m, ReflBlock& b) {
  const int last = std::max(b.n, 1) - 1;
  for (int i = b.n; i < kLanes; ++i) block_lane(b, i, b.h[0][last], b.h[1][last], b.h[2][last], b.s[last]);
  const size_t nops = m.ops.size();
  if (b.ht.size() != nops) {
    b.hr.assign(nops * 3);
    b.ht.assign(nops);
    b.q.assign(nops * 6);
  }
  for (size_t n = 0; n < nops; ++n) {
    const SymOp& op = m.ops[n];
    vf* hr = &b.hr[n * 3];
    for (int i = 0; i < 3; ++i) hr[i] = op.S[i][0] * b.h[0] + op.S[i][1] * b.h[1] + op.S[i][2] * b.h[2];
    b.ht[n] = b.h[0] * op.t[0] + b.h[1] * op.t[1] + b.h[2] * op.t[2];
    index_products(hr, &b.q[n * 6]);
  }
}

void block_of(const Model& m, const ScaFacts& sf, const Reflection* rows, int n, bool radial_deriv, ReflBlock& b,
              RadialBlock* rad) {
  b.n = n;
  float pos[kLanes] = {};
  int wavl[kLanes] = {};
  for (int i = 0; i < n; ++i) {
    const Reflection& rf = rows[i];
    block_lane(b, i, rf.h, rf.k, rf.l, rf.sint);
    pos[i] = rf.sint_pos;
    wavl[i] = rf.iwavl;
  }
  block_finish(m, b);
  if (rad) block_radial(m, sf, b, pos, wavl, radial_deriv, *rad);
}

void RadialBlock::size_for(const Model& m) {
  lane.size_for(m);
  R.assign(lane.R.size());
  dR.assign(lane.dR.size());
  core.assign(lane.core.size());
  fp.assign(lane.core.size());
  fpp.assign(lane.core.size());
}

void block_radial(const Model& m, const ScaFacts& sf, const ReflBlock& b, const float* pos, const int* wavl,
                  bool deriv, RadialBlock& r) {
  for (int i = 0; i < kLanes; ++i) {
    // Lanes past the block's reflections repeat the last one.
    const int src = std::min(i, std::max(b.n, 1) - 1);
    if (i == src) reflection_radial(m, sf, b.s[i], pos[i], wavl[i], deriv, r.lane);
    for (size_t k = 0; k < r.R.size(); ++k) {
      r.R[k][i] = r.lane.R[k];
      r.dR[k][i] = r.lane.dR[k];
    }
    for (size_t t = 0; t < r.core.size(); ++t) {
      r.core[t][i] = r.lane.core[t];
      r.fp[t][i] = r.lane.fp[t];
      r.fpp[t][i] = r.lane.fpp[t];
    }
  }
}

}  // namespace zerna::sf
