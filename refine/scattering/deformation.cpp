// Deformation part of one structure factor and its angular table.
#include "scattering/deformation.h"

#include <cmath>

#include "scattering/structural.h"

namespace zerna {

namespace {

// Start of the monomials of order l (1..5) among the 55 of fcalc_prepoh.
constexpr int kMonoStart[6] = {0, 0, 3, 9, 19, 34};

constexpr int nmono(int l) { return (l + 1) * (l + 2) / 2; }

// Position of x^a y^b z^c within the monomials of order l = a + b + c:
// x-exponent descending, then y-exponent descending.
constexpr int mono_index(int a, int b, int c) {
  const int l = a + b + c;
  int idx = 0;
  for (int ap = l; ap > a; --ap) idx += l - ap + 1;
  return idx + (l - a) - b;
}

struct Term {
  int l, row;  // order, row 1 .. 2l + 1
  float coef;
  int a, b, c;
};

constexpr float kPi = 3.1415927f;

}  // namespace

void build_angular_table(float* t) {
  for (int i = 0; i < kAngularTableSize; ++i) t[i] = 0.0f;
  auto put = [t](int l, int row, float coef, int a, int b, int c) {
    t[kAngularOffset[l] + (row - 1) * nmono(l) + mono_index(a, b, c)] += coef;
  };
  // l = 1: the identity times 4.
  put(1, 1, 4.0f, 1, 0, 0);
  put(1, 2, 4.0f, 0, 1, 0);
  put(1, 3, 4.0f, 0, 0, 1);
  static const Term terms[] = {
      // l = 2
      {2, 1, 2.5981f, 2, 0, 0}, {2, 1, 2.5981f, 0, 2, 0}, {2, 1, -5.1961f, 0, 0, 2},
      {2, 2, -9.4248f, 1, 0, 1},
      {2, 3, -9.4248f, 0, 1, 1},
      {2, 4, -4.7124f, 2, 0, 0}, {2, 4, 4.7124f, 0, 2, 0},
      {2, 5, -9.4248f, 1, 1, 0},
      // l = 3
      {3, 1, 9.2308f, 2, 0, 1}, {3, 1, 9.2308f, 0, 2, 1}, {3, 1, -6.1538f, 0, 0, 3},
      {3, 2, 4.025424f, 3, 0, 0}, {3, 2, 4.025424f, 1, 2, 0}, {3, 2, -16.1017f, 1, 0, 2},
      {3, 3, 4.025424f, 2, 1, 0}, {3, 3, 4.025424f, 0, 3, 0}, {3, 3, -16.1017f, 0, 1, 2},
      {3, 4, -12.5664f, 2, 0, 1}, {3, 4, 12.5664f, 0, 2, 1},
      {3, 5, -25.1327f, 1, 1, 1},
      {3, 6, -5.33333f, 3, 0, 0}, {3, 6, 16.0f, 1, 2, 0},
      {3, 7, 16.0f, 2, 1, 0}, {3, 7, -5.33333f, 0, 3, 0},
      // l = 4
      {4, 1, 2.616979f, 4, 0, 0}, {4, 1, 5.233958f, 2, 2, 0}, {4, 1, -20.93583f, 2, 0, 2},
      {4, 1, 2.616979f, 0, 4, 0}, {4, 1, -20.93583f, 0, 2, 2}, {4, 1, 6.978611f, 0, 0, 4},
      {4, 2, -23.9153f, 3, 0, 1}, {4, 2, -23.9153f, 1, 2, 1}, {4, 2, 31.8871f, 1, 0, 3},
      {4, 3, -23.9153f, 2, 1, 1}, {4, 3, -23.9153f, 0, 3, 1}, {4, 3, 31.8871f, 0, 1, 3},
      {4, 4, -4.154333f, 4, 0, 0}, {4, 4, 24.926f, 2, 0, 2}, {4, 4, 4.154333f, 0, 4, 0},
      {4, 4, -24.926f, 0, 2, 2},
      {4, 5, -8.30867f, 3, 1, 0}, {4, 5, -8.30867f, 1, 3, 0}, {4, 5, 49.852f, 1, 1, 2},
      {4, 6, 15.708f, 3, 0, 1}, {4, 6, -47.1239f, 1, 2, 1},
      {4, 7, -47.1239f, 2, 1, 1}, {4, 7, 15.708f, 0, 3, 1},
      {4, 8, 5.89049f, 4, 0, 0}, {4, 8, -35.3429f, 2, 2, 0}, {4, 8, 5.89049f, 0, 4, 0},
      {4, 9, 23.5619f, 3, 1, 0}, {4, 9, -23.5619f, 1, 3, 0},
  };
  for (const Term& e : terms) put(e.l, e.row, e.coef, e.a, e.b, e.c);

  // l = 5: integer coefficients times a factor per row pair, times 4 pi.
  struct Row5 {
    int row;
    float factor;
    struct { float n; int a, b, c; } t[6];
    int nt;
  };
  static const Row5 rows5[] = {
      {1, 0.07674f, {{-15, 4, 0, 1}, {-30, 2, 2, 1}, {40, 2, 0, 3}, {-15, 0, 4, 1}, {40, 0, 2, 3}, {-8, 0, 0, 5}}, 6},
      {2, 0.32298f, {{-1, 5, 0, 0}, {-2, 3, 2, 0}, {12, 3, 0, 2}, {-1, 1, 4, 0}, {12, 1, 2, 2}, {-8, 1, 0, 4}}, 6},
      {3, 0.32298f, {{-1, 4, 1, 0}, {-2, 2, 3, 0}, {12, 2, 1, 2}, {-1, 0, 5, 0}, {12, 0, 3, 2}, {-8, 0, 1, 4}}, 6},
      {4, 1.6875f, {{1, 4, 0, 1}, {-2, 2, 0, 3}, {-1, 0, 4, 1}, {2, 0, 2, 3}}, 4},
      {5, 1.6875f, {{2, 3, 1, 1}, {2, 1, 3, 1}, {-4, 1, 1, 3}}, 3},
      {6, 0.34515f, {{1, 5, 0, 0}, {-2, 3, 2, 0}, {-8, 3, 0, 2}, {-3, 1, 4, 0}, {24, 1, 2, 2}}, 5},
      {7, 0.34515f, {{3, 4, 1, 0}, {2, 2, 3, 0}, {-24, 2, 1, 2}, {-1, 0, 5, 0}, {8, 0, 3, 2}}, 5},
      {8, 1.5f, {{-1, 4, 0, 1}, {6, 2, 2, 1}, {-1, 0, 4, 1}}, 3},
      {9, 1.5f, {{-4, 3, 1, 1}, {4, 1, 3, 1}}, 2},
      {10, 0.5093f, {{-1, 5, 0, 0}, {10, 3, 2, 0}, {-5, 1, 4, 0}}, 3},
      {11, 0.5093f, {{-5, 4, 1, 0}, {10, 2, 3, 0}, {-1, 0, 5, 0}}, 3},
  };
  for (const Row5& r : rows5)
    for (int i = 0; i < r.nt; ++i)
      put(5, r.row, r.t[i].n * r.factor * kPi * 4.0f, r.t[i].a, r.t[i].b, r.t[i].c);
}

void make_angular_sparse(const float* t, AngularSparse& sp) {
  int n = 0, j = 0;
  for (int l = 1; l <= 5; ++l) {
    for (int r = 0; r < 2 * l + 1; ++r, ++j) {
      sp.first[j] = n;
      const float* row = t + kAngularOffset[l] + r * nmono(l);
      for (int m = 0; m < nmono(l); ++m) {
        if (row[m] == 0.0f) continue;
        sp.mono[n] = static_cast<unsigned char>(kMonoStart[l] + m);
        sp.coef[n] = row[m];
        ++n;
      }
    }
  }
  sp.first[35] = n;
}

void fcalc_deformation(const DeformArgs& a, DeformOut& o, float* Kpr, float* Kpi) {
  const float* M = a.M;
  const float* v = a.v;
  float mono[55];
  {
    const float u0 = M[0] * v[0] + M[3] * v[1] + M[6] * v[2];
    const float u1 = M[1] * v[0] + M[4] * v[1] + M[7] * v[2];
    const float u2 = M[2] * v[0] + M[5] * v[1] + M[8] * v[2];
    fcalc_prepoh(u0, u1, u2, mono);
  }
  o = DeformOut{};
  for (int k = 0; k < a.nkp; ++k) {
    Kpr[k] = 0.0f;
    Kpi[k] = 0.0f;
  }
  const bool der = a.dA != nullptr && a.dB != nullptr;
  const float bfac = static_cast<float>(2 - a.ncent);
  float c = 1.0f, s = 0.0f;
  for (int lev = 2; lev <= a.L; ++lev) {
    if (lev >= 4) {
      const float cn = s;
      s = 1.0f - s;
      c = cn;
    }
    const float Rl = a.R[lev - 1];
    int j0, j1, l = 0;
    if (lev == 2) {
      j0 = 0;
      j1 = 1;
    } else if (lev == 3) {
      j0 = 1;
      j1 = 2;
    } else {
      l = lev - 3;
      j0 = l * l + 1;
      j1 = j0 + 2 * l + 1;
    }
    float sum = 0.0f;
    for (int j = j0; j < j1; ++j) {
      const float Pj = a.P[j];
      const bool refined = a.flags != nullptr && a.flags[j] >= 1;
      if (!refined && !(std::fabs(Pj) >= 1.0e-4f)) continue;
      float yj = 1.0f;
      if (l > 0) {
        yj = 0.0f;
        if (a.sparse != nullptr) {
          const AngularSparse& sp = *a.sparse;
          for (int e = sp.first[j - 2]; e < sp.first[j - 1]; ++e) yj += sp.coef[e] * mono[sp.mono[e]];
        } else {
          const float* row = a.angular + kAngularOffset[l] + (j - j0) * nmono(l);
          const float* mo = mono + kMonoStart[l];
          for (int m = 0; m < nmono(l); ++m) yj += row[m] * mo[m];
        }
      }
      sum += Pj * yj;
      if (der) {
        const float w = yj * Rl;
        a.dA[j] += (c * a.ar - s * a.ai) * w;
        a.dB[j] += bfac * (c * a.ai + s * a.ar) * w;
      }
    }
    const float t = sum * a.Kd[lev - 1];
    if (lev == 2) {
      o.Kv = t;
    } else {
      const int k = a.level_mode ? lev - 3 : 0;
      if (k < a.nkp) {
        Kpr[k] += c * t;
        Kpi[k] += s * t;
      }
    }
    const float t2 = sum * Rl;
    if (lev <= 3) {
      o.Ssph += t2;
    } else {
      o.Dr += c * t2;
      o.Di += s * t2;
    }
  }
}

}  // namespace zerna
