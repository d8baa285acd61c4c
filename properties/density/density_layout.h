// What the density's set-up and its kernel share: the cut-off and its
// taper, the pieces of the spherical tables, the dot products of the
// monomial sets.
#pragma once

#include <cstddef>

#include "properties/model/contrib.h"

namespace vzerna::density_layout {

constexpr double kCut = AtomContribModule::lim_dist;  // 8 A
constexpr double kTaper = 7.5;
constexpr double kTwoPi = 6.283185307179586;
// Distinct exponents of one atom's spherical terms that the kernel holds.
constexpr size_t kMaxExpo = 512;

// Pieces of the spherical tables: 1/400 A up to 0.5 A (the cores' steep
// terms), 1/100 A up to 2 A, 1/50 A beyond.
constexpr double kTabS1 = 400.0, kTabS2 = 100.0, kTabS3 = 50.0;
constexpr int kTabN1 = 200, kTabN2 = 150;

inline int tab_piece(double d, double& t, double& s) {
  if (d < 0.5) {
    const double x = d * kTabS1;
    const int k = static_cast<int>(x);
    t = x - k;
    s = kTabS1;
    return k;
  }
  if (d < 2.0) {
    const double x = (d - 0.5) * kTabS2;
    const int k = static_cast<int>(x);
    t = x - k;
    s = kTabS2;
    return kTabN1 + k;
  }
  const double x = (d - 2.0) * kTabS3;
  const int k = static_cast<int>(x);
  t = x - k;
  s = kTabS3;
  return kTabN1 + kTabN2 + k;
}

inline double tab_node(int k) {
  if (k <= kTabN1) return k / kTabS1;
  if (k <= kTabN1 + kTabN2) return 0.5 + (k - kTabN1) / kTabS2;
  return 2.0 + (k - kTabN1 - kTabN2) / kTabS3;
}

template <int N>
inline double dotf(const double* a, const double* b) {
  double s = 0.0;
  for (int k = 0; k < N; ++k) s += a[k] * b[k];
  return s;
}

// Dot products of the lengths of the monomial sets, unrolled.
inline double dotn(const double* a, const double* b, int n) {
  switch (n) {
    case 1: return a[0] * b[0];
    case 3: return dotf<3>(a, b);
    case 6: return dotf<6>(a, b);
    case 10: return dotf<10>(a, b);
    case 15: return dotf<15>(a, b);
    case 21: return dotf<21>(a, b);
    case 28: return dotf<28>(a, b);
    default: {
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += a[k] * b[k];
      return s;
    }
  }
}

}  // namespace vzerna::density_layout
