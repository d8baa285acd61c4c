// Table interpolation of the radial factors on every lane at once.
#pragma once

#include <cstring>

#include "scattering/scafacts.h"
#include "sfloops/lanes.h"

namespace zerna::sf {

// One parabola of radial_interp per lane: the piece of base point j, at
// fraction p (which the slope's pieces carry past the piece's ends).
struct LanePiece {
  vi j;     // base point (0-based index of T(j) in the 1-based formulas)
  vf p;     // fraction
  int off[kLanes];  // where each lane's four points start (see points)

  LanePiece() = default;
  // The piece radial_parabola takes at x.
  ZERNA_ALWAYS_INLINE explicit LanePiece(const vf& x) {
    vi jj;
    base(x, jj);
    init(x, jj);
  }
  // The piece of base point jj (1 .. 88) at position x.
  ZERNA_ALWAYS_INLINE void init(const vf& x, const vi& jj) {
    p = x - __builtin_convertvector(jj, vf);
    j = jj;
    // Once for every table read at these positions.
    for (int i = 0; i < kLanes; ++i) off[i] = jj[i] < 88 ? jj[i] - 1 : 86;
  }
  ZERNA_ALWAYS_INLINE static void base(const vf& x, vi& jj) {
    jj = __builtin_convertvector(x, vi);
    jj = jj > 88 ? vi{} + 88 : jj;
    jj = jj < 1 ? vi{} + 1 : jj;  // a position that is not a number reads no memory outside
  }
  // The three points of each lane from one read of four neighbours
  // (T[j-1 .. j+2], or T[86 .. 89] where j = 88, the table's last three
  // points one place on), turned from lanes into points.
  ZERNA_ALWAYS_INLINE void points(const float* T, vf& t0, vf& t1, vf& t2) const {
    typedef float v4 __attribute__((vector_size(16)));
    v4 w[kLanes];
    for (int i = 0; i < kLanes; ++i) std::memcpy(&w[i], T + off[i], sizeof(v4));
    const vf a0 = __builtin_shufflevector(w[0], w[4], 0, 1, 2, 3, 4, 5, 6, 7);
    const vf a1 = __builtin_shufflevector(w[1], w[5], 0, 1, 2, 3, 4, 5, 6, 7);
    const vf a2 = __builtin_shufflevector(w[2], w[6], 0, 1, 2, 3, 4, 5, 6, 7);
    const vf a3 = __builtin_shufflevector(w[3], w[7], 0, 1, 2, 3, 4, 5, 6, 7);
    const vf u0 = __builtin_shufflevector(a0, a1, 0, 8, 1, 9, 4, 12, 5, 13);
    const vf u1 = __builtin_shufflevector(a0, a1, 2, 10, 3, 11, 6, 14, 7, 15);
    const vf u2 = __builtin_shufflevector(a2, a3, 0, 8, 1, 9, 4, 12, 5, 13);
    const vf u3 = __builtin_shufflevector(a2, a3, 2, 10, 3, 11, 6, 14, 7, 15);
    const vf e0 = __builtin_shufflevector(u0, u2, 0, 1, 8, 9, 4, 5, 12, 13);
    const vf e1 = __builtin_shufflevector(u0, u2, 2, 3, 10, 11, 6, 7, 14, 15);
    const vf e2 = __builtin_shufflevector(u1, u3, 0, 1, 8, 9, 4, 5, 12, 13);
    const vf e3 = __builtin_shufflevector(u1, u3, 2, 3, 10, 11, 6, 7, 14, 15);
    const vi end = j >= 88;
    t0 = end ? e1 : e0;
    t1 = end ? e2 : e1;
    t2 = end ? e3 : e2;
  }
  ZERNA_ALWAYS_INLINE void value(const float* T, vf& v) const {
    vf t0, t1, t2;
    points(T, t0, t1, t2);
    value_of(t0, t1, t2, v);
  }
  ZERNA_ALWAYS_INLINE void value_of(const vf& t0, const vf& t1, const vf& t2, vf& v) const {
    v = (t2 - 2.0f * t1 + t0) * (p - 1.0f) * p * 0.5f + p * t1 + (1.0f - p) * t0;
  }
};

// radial_interp and radial_interp_slope of the lanes' table positions x,
// with the same steps on every lane.
struct LaneTable {
  vf x;     // the position, 1 where below
  vi past;  // all bits set where x >= 90
  LanePiece at;
  ZERNA_ALWAYS_INLINE explicit LaneTable(const vf& x0) {
    past = x0 >= 90.0f;
    x = x0 < 1.0f ? vf{} + 1.0f : x0;
    vi jj;
    LanePiece::base(x, jj);
    at.init(x, past ? vi{} + 88 : jj);  // any point: the value is the last one
  }
  ZERNA_ALWAYS_INLINE void value(const float* T, vf& v) const {
    at.value(T, v);
    v = past ? vf{} + T[89] : v;
  }
  // Both from one reading of the points; near a table point the slope
  // reads the neighbouring piece's points too.
  ZERNA_ALWAYS_INLINE void value_slope(const float* T, vf& v, vf& d) const {
    vf t0, t1, t2;
    at.points(T, t0, t1, t2);
    at.value_of(t0, t1, t2, v);
    v = past ? vf{} + T[89] : v;
    const vf p = at.p;
    d = (p - 0.5f) * t2 + 2.0f * (1.0f - p) * t1 + (p - 1.5f) * t0;
    const vf hx = kRadialSlopeHalfWidth * x;
    const vf h = kRadialSlopeHalfWidthMax < hx ? vf{} + kRadialSlopeHalfWidthMax : hx, lo = x - h, hi = x + h;
    vi jlo, jhi;
    LanePiece::base(lo, jlo);
    LanePiece::base(hi, jhi);
    const vi across = (jlo != at.j) | (jhi != at.j);
    bool any = false;
    for (int i = 0; i < kLanes; ++i) any |= across[i] != 0;
    if (any) {
      // One end lies in a neighbouring piece (the range is below a step),
      // the other in this one, whose points are at hand.
      const vi low = jlo != at.j;
      const vf xo = low ? lo : hi, xn = low ? hi : lo;
      LanePiece other;
      other.init(xo, low ? jlo : jhi);
      vf vo, vn;
      other.value(T, vo);
      const vf pn = xn - __builtin_convertvector(at.j, vf);
      vn = (t2 - 2.0f * t1 + t0) * (pn - 1.0f) * pn * 0.5f + pn * t1 + (1.0f - pn) * t0;
      const vf dv = low ? vn - vo : vo - vn;
      d = across ? dv / (hi - lo) : d;
    }
    d = past ? vf{} : d;
  }
};

}  // namespace zerna::sf
