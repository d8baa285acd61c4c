// Four doubles in one vector register, for kernels compiled twice (see
// Lib/simd_choice.h), and the exponential of exp_array on them. Files that
// use them are compiled without contraction, so that both builds round
// alike.
#pragma once

#include <cstdint>

#include "Lib/simd_choice.h"

namespace vzerna {

typedef double v4 __attribute__((vector_size(32), aligned(32)));
typedef int64_t v4i __attribute__((vector_size(32), aligned(32)));

// Arguments the vector exponential takes: below, the result leaves the
// normal range; above, it overflows.
constexpr double kExpLo = -708.39, kExpHi = 709.0;

// exp(x) = 2^k exp(r): k = round(x / ln 2) by the 1.5 * 2^52 shift, r = x - k
// ln 2 in two parts (the high part's trailing zeros keep k ln2_hi exact), and
// exp(r), |r| <= ln 2 / 2, by its Taylor series to r^13 (truncation below
// 1e-17). 2^k is put together from the shifted sum's low bits. Arguments
// are clamped to [kExpLo, kExpHi]; the callers redo the others. Vectors go
// by reference: by value they would be passed differently in the two
// builds.
ZERNA_ALWAYS_INLINE void exp4(const v4& in, v4& out) {
  const v4 lo = v4{} + kExpLo, hi = v4{} + kExpHi;
  v4 x = in < lo ? lo : in;
  x = x > hi ? hi : x;
  const v4 shift = v4{} + 6755399441055744.0;  // 1.5 * 2^52
  const v4 t = x * 1.4426950408889634 + shift;
  const v4 k = t - shift;
  const v4 r = (x - k * 6.93147180369123816490e-01) - k * 1.90821492927058770002e-10;
  // 1/2! + r/3! + ... + r^11/13!, in pairs (shorter chains than Horner).
  const v4 r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
  const v4 a0 = 1.0 / 2 + r * (1.0 / 6), a1 = 1.0 / 24 + r * (1.0 / 120), a2 = 1.0 / 720 + r * (1.0 / 5040),
           a3 = 1.0 / 40320 + r * (1.0 / 362880), a4 = 1.0 / 3628800 + r * (1.0 / 39916800),
           a5 = 1.0 / 479001600 + r * (1.0 / 6227020800.0);
  const v4 p = (a0 + r2 * a1) + r4 * (a2 + r2 * a3) + r8 * (a4 + r2 * a5);
  const v4 e = 1.0 + (r + r2 * p);
  const v4i scale = ((v4i)t + 1023) << 52;
  out = e * (v4)scale;
}

}  // namespace vzerna
