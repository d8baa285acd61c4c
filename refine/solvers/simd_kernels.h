// Vector helpers for the dense kernels of the solvers.
//
// The build compiles at -O2 for the baseline instruction set, where loops
// are not vectorised on their own; the kernels spell the vector form out
// with the compiler's generic vector types. Each kernel body is a template
// on the vector type, inlined into one entry compiled for the baseline
// (four floats) and, on x86, one compiled for AVX2 (eight floats) that is
// chosen at run time when the processor has it. The arithmetic per element
// is the same in both; only the grouping of the sums of products differs.
#pragma once

#include <cstddef>
#include <cstring>

#include "Lib/simd_choice.h"

namespace zerna::simd {

typedef float f4 __attribute__((vector_size(16)));
typedef float f8 __attribute__((vector_size(32)));

// Vectors are passed by reference: a by-value eight-float vector would
// change the calling convention between the two builds of a kernel.
template <typename V>
constexpr int width() {
  return static_cast<int>(sizeof(V) / sizeof(float));
}
template <typename V>
ZERNA_ALWAYS_INLINE void vload(V& v, const float* p) {
  std::memcpy(&v, p, sizeof v);
}
template <typename V>
ZERNA_ALWAYS_INLINE void vstore(float* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}
template <typename V>
ZERNA_ALWAYS_INLINE void vsplat(V& v, float x) {
  for (int t = 0; t < width<V>(); ++t) v[t] = x;
}
template <typename V>
ZERNA_ALWAYS_INLINE float vhsum(const V& v) {
  float s = 0.0f;
  for (int t = 0; t < width<V>(); ++t) s += v[t];
  return s;
}

// Sum of x[k] * y[k], k < n.
template <typename V>
ZERNA_ALWAYS_INLINE float dot(const float* x, const float* y, int n) {
  constexpr int W = width<V>();
  V s0, s1;
  vsplat(s0, 0.0f);
  vsplat(s1, 0.0f);
  int k = 0;
  for (; k + 2 * W <= n; k += 2 * W) {
    V a, b, c, d;
    vload(a, x + k);
    vload(b, y + k);
    vload(c, x + k + W);
    vload(d, y + k + W);
    s0 += a * b;
    s1 += c * d;
  }
  s0 += s1;
  float r = vhsum(s0);
  for (; k < n; ++k) r += x[k] * y[k];
  return r;
}

// y[k] += c * x[k], k < n.
template <typename V>
ZERNA_ALWAYS_INLINE void axpy(float* __restrict y, const float* __restrict x, float c, int n) {
  constexpr int W = width<V>();
  V vc;
  vsplat(vc, c);
  int k = 0;
  for (; k + W <= n; k += W) {
    V a, b;
    vload(a, y + k);
    vload(b, x + k);
    a += vc * b;
    vstore(y + k, a);
  }
  for (; k < n; ++k) y[k] += c * x[k];
}

}  // namespace zerna::simd
