// The vector exponential of vec4.h over whole arrays; arguments outside
// its range go to the library.
#include <cmath>
#include <cstdint>

#include "Lib/simd_choice.h"
#include "properties/density/vec4.h"

namespace vzerna {

namespace {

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
      if (!(v[j] >= kExpLo && v[j] <= kExpHi)) e[j] = std::exp(v[j]);
  if (m == 4)
    __builtin_memcpy(y, &e, sizeof e);
  else
    for (int j = 0; j < m; ++j) y[j] = e[j];
}

ZERNA_ALWAYS_INLINE void exp_loop(const double* x, double* y, int n) {
  // Arguments outside the vector's range are rare (far tails, NaN): one
  // pass to see whether any is there.
  bool odd = false;
  for (int i = 0; i < n; ++i) odd |= !(x[i] >= kExpLo && x[i] <= kExpHi);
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
