// exp(x) = 2^k exp(r): k = round(x / ln 2) by the 1.5 * 2^52 shift, r = x - k
// ln 2 in two parts (the high part's trailing zeros keep k ln2_hi exact), and
// exp(r), |r| <= ln 2 / 2, by its Taylor series to r^13 (truncation below
// 1e-17). 2^k is put together from the shifted sum's low bits. Compiled
// without contraction, so both builds round alike.
#include "properties/density/exp_array.h"

#include <cmath>
#include <cstdint>

#include "Lib/simd_choice.h"

namespace vzerna {

namespace {

typedef double v4 __attribute__((vector_size(32), aligned(32)));
typedef int64_t v4i __attribute__((vector_size(32), aligned(32)));

constexpr double kLo = -708.39, kHi = 709.0;

// Vectors go by reference: by value they would be passed differently in
// the two builds.
ZERNA_ALWAYS_INLINE void exp4(const v4& in, v4& out) {
  const v4 lo = v4{} + kLo, hi = v4{} + kHi;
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

// One block of up to four values; with `check`, lanes outside the vector's
// range are redone by the library from the loaded argument (x and y may be
// the same array).
template <bool check>
ZERNA_ALWAYS_INLINE void exp_block(const double* x, double* y, int m) {
  v4 v = v4{}, e;
  if (m == 4)
    __builtin_memcpy(&v, x, sizeof v);
  else
    for (int j = 0; j < m; ++j) v[j] = x[j];
  exp4(v, e);
  if (check)
    for (int j = 0; j < m; ++j)
      if (!(v[j] >= kLo && v[j] <= kHi)) e[j] = std::exp(v[j]);
  if (m == 4)
    __builtin_memcpy(y, &e, sizeof e);
  else
    for (int j = 0; j < m; ++j) y[j] = e[j];
}

ZERNA_ALWAYS_INLINE void exp_loop(const double* x, double* y, int n) {
  // Arguments outside the vector's range are rare (far tails, NaN): one
  // pass to see whether any is there.
  bool odd = false;
  for (int i = 0; i < n; ++i) odd |= !(x[i] >= kLo && x[i] <= kHi);
  int i = 0;
  if (odd) {
    for (; i + 4 <= n; i += 4) exp_block<true>(x + i, y + i, 4);
    if (i < n) exp_block<true>(x + i, y + i, n - i);
  } else {
    for (; i + 4 <= n; i += 4) exp_block<false>(x + i, y + i, 4);
    if (i < n) exp_block<false>(x + i, y + i, n - i);
  }
}

}  // namespace

void exp_array_baseline(const double* x, double* y, int n) { exp_loop(x, y, n); }

ZERNA_TARGET_AVX2 void exp_array_avx2(const double* x, double* y, int n) { exp_loop(x, y, n); }

void exp_array(const double* x, double* y, int n) {
  // Asked once: the arrays are short and many.
  static const bool avx2 = zlib::simd_avx2();
  if (avx2)
    exp_array_avx2(x, y, n);
  else
    exp_array_baseline(x, y, n);
}

void exp_in_place(double* x, int n) { exp_array(x, x, n); }

}  // namespace vzerna
