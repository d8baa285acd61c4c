// Table interpolation of the radial factors on every lane at once.
#pragma once

#include "sfloops/lanes.h"

namespace zerna::sf {

// radial_interp and radial_interp_slope of the lanes' table positions x,
// with the same steps on every lane.
struct LaneTable {
  vi j;     // base point (0-based index of T(j) in the 1-based formulas)
  vf p;     // fraction
  vi past;  // all bits set where x >= 90
  ZERNA_ALWAYS_INLINE explicit LaneTable(const vf& x0) {
    vf x = x0;
    past = x >= 90.0f;
    x = x < 1.0f ? vf{} + 1.0f : x;
    vi jj = __builtin_convertvector(x, vi);
    jj = jj > 88 ? vi{} + 88 : jj;
    jj = jj < 1 ? vi{} + 1 : jj;  // a position that is not a number reads no memory outside
    jj = past ? vi{} + 88 : jj;   // any point: the value is the last one
    p = x - __builtin_convertvector(jj, vf);
    j = jj;
  }
  ZERNA_ALWAYS_INLINE void points(const float* T, vf& t0, vf& t1, vf& t2) const {
    for (int i = 0; i < kLanes; ++i) {
      t0[i] = T[j[i] - 1];
      t1[i] = T[j[i]];
      t2[i] = T[j[i] + 1];
    }
  }
  ZERNA_ALWAYS_INLINE void value(const float* T, vf& v) const {
    vf t0, t1, t2;
    points(T, t0, t1, t2);
    value_of(T, t0, t1, t2, v);
  }
  // Both from one reading of the points.
  ZERNA_ALWAYS_INLINE void value_slope(const float* T, vf& v, vf& d) const {
    vf t0, t1, t2;
    points(T, t0, t1, t2);
    value_of(T, t0, t1, t2, v);
    slope_of(t0, t1, t2, d);
  }

 private:
  ZERNA_ALWAYS_INLINE void value_of(const float* T, const vf& t0, const vf& t1, const vf& t2, vf& v) const {
    v = (t2 - 2.0f * t1 + t0) * (p - 1.0f) * p * 0.5f + p * t1 + (1.0f - p) * t0;
    v = past ? vf{} + T[89] : v;
  }
  ZERNA_ALWAYS_INLINE void slope_of(const vf& t0, const vf& t1, const vf& t2, vf& d) const {
    d = (p - 0.5f) * t2 + 2.0f * (1.0f - p) * t1 + (p - 1.5f) * t0;
    d = past ? vf{} : d;
  }
};

}  // namespace zerna::sf
