// Expansion of the Lebedev-Laikov class parameters into points: each class
// holds every distinct sign change and coordinate permutation of its
// generating point, with x's sign changing fastest.
#include "properties/integration/lebedev.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace vzerna {

const int kLebedevPoints[kLebedevGrids] = {6,   14,  26,  38,  50,  74,   86,   110,  146,  170,  194,
                                            230, 266, 302, 350, 434, 590,  770,  974,  1202, 1454, 1730,
                                            2030, 2354, 2702, 3074, 3470, 3890, 4334, 4802, 5294, 5810};
const int kLebedevOrder[kLebedevGrids] = {3,  5,  7,  9,  11, 13, 15, 17, 19,  21,  23,  25,  27,  29,  31,  35,
                                           41, 47, 53, 59, 65, 71, 77, 83, 89, 95, 101, 107, 113, 119, 125, 131};

namespace {

// Writes the sign variants of (p0, p1, p2): only non-zero coordinates
// change sign, the first of them fastest.
void signs(double p0, double p1, double p2, double v, int& num, double* x, double* y, double* z, double* w) {
  const double p[3] = {p0, p1, p2};
  int nz[3], m = 0;
  for (int k = 0; k < 3; ++k)
    if (p[k] != 0.0) nz[m++] = k;
  for (int s = 0; s < (1 << m); ++s) {
    double q[3] = {p[0], p[1], p[2]};
    for (int k = 0; k < m; ++k)
      if (s & (1 << k)) q[nz[k]] = -q[nz[k]];
    const int i = num - 1;
    x[i] = q[0];
    y[i] = q[1];
    z[i] = q[2];
    w[i] = v;
    ++num;
  }
}

}  // namespace

void gen_oh(int code, int& num, double* x, double* y, double* z, double* w, double& a, double b, double v) {
  // The arrays are addressed from element num on, as the grid routines
  // pass them; shift them so that signs() writes from element 0.
  int k = 1;
  switch (code) {
    case 1:
      a = 1.0;
      signs(a, 0, 0, v, k, x, y, z, w);
      signs(0, a, 0, v, k, x, y, z, w);
      signs(0, 0, a, v, k, x, y, z, w);
      break;
    case 2:
      a = 0.7071067811865476;
      signs(0, a, a, v, k, x, y, z, w);
      signs(a, 0, a, v, k, x, y, z, w);
      signs(a, a, 0, v, k, x, y, z, w);
      break;
    case 3:
      a = 0.5773502691896257;
      signs(a, a, a, v, k, x, y, z, w);
      break;
    case 4: {
      const double c = std::sqrt(1.0 - 2.0 * a * a);
      signs(a, a, c, v, k, x, y, z, w);
      signs(a, c, a, v, k, x, y, z, w);
      signs(c, a, a, v, k, x, y, z, w);
      break;
    }
    case 5: {
      const double c = std::sqrt(1.0 - a * a);
      signs(a, c, 0, v, k, x, y, z, w);
      signs(c, a, 0, v, k, x, y, z, w);
      signs(a, 0, c, v, k, x, y, z, w);
      signs(c, 0, a, v, k, x, y, z, w);
      signs(0, a, c, v, k, x, y, z, w);
      signs(0, c, a, v, k, x, y, z, w);
      break;
    }
    case 6: {
      const double c = std::sqrt(1.0 - a * a - b * b);
      signs(a, b, c, v, k, x, y, z, w);
      signs(a, c, b, v, k, x, y, z, w);
      signs(b, a, c, v, k, x, y, z, w);
      signs(b, c, a, v, k, x, y, z, w);
      signs(c, a, b, v, k, x, y, z, w);
      signs(c, b, a, v, k, x, y, z, w);
      break;
    }
    default:
      // The fixed tables never get here.
      std::cout << " Gen_Oh: Invalid Code" << std::endl;
      std::exit(1);
  }
  num += k - 1;
}

int lebedev_laikov(int npoints, double* x, double* y, double* z, double* w) {
  int n = 1;
  for (int c = 0; c < kLebedevClassCount; ++c) {
    const LebedevClass& k = kLebedevClasses[c];
    if (k.npoints != npoints) continue;
    double a = k.a;
    const int i = n - 1;
    gen_oh(k.code, n, x + i, y + i, z + i, w + i, a, k.b, k.v);
  }
  return n - 1;
}

void ld1202(double* x, double* y, double* z, double* w, int& n) { n = lebedev_laikov(1202, x, y, z, w); }

}  // namespace vzerna
