// Fourier-Bessel transforms of Slater functions and the radial rows of a
// chemical type.
#include "scattering/radial_functions.h"

#include <cmath>

#include "Lib/fortran_io.h"
#include "Lib/numtext.h"
#include "core/errors.h"
#include "scattering/scat_util.h"
#include "state/zerna_state.h"

namespace zerna {

// Evaluates radial transforms in closed form or by series and uses them to fill the rows of a
// chemical type. transo climbs a recursion in the power of r, gint sums a series for one
// normalised Slater function, and fdifus adds Gaussians. mk_val_scat builds its grids with the two
// table functions, then calls gint for Slater rows and rescales rows that already hold
// wave-function values.
void transo(int L, int N, float z, float x, float* out) {
  // T[M] = integral r^M exp(-z r) j_(k-1)(x r) dr for the current order k.
  float T[kTransoMaxN + 2] = {};
  const float d = z * z + x * x;
  T[1] = 1.0f / d;
  for (int k = 1; k <= L; ++k) {
    if (k >= 2) {
      // Start order k-1 at power k from the power k-1 of order k-2.
      T[k] = 2.0f * x * static_cast<float>(k - 1) * T[k - 1] / d;
      T[k - 1] = 0.0f;
    }
    // T is overwritten in place with rising M. At M = k the second factor is zero, so each order
    // grows from T[k] alone; for L = 1, N = 2 the result is T[2] = 2z/d^2.
    for (int M = k; M <= N - 1; ++M) {
      T[M + 1] = (2.0f * z * static_cast<float>(M) * T[M] -
                  static_cast<float>((M - k) * (M + k - 1)) * T[M - 1]) / d;
    }
    out[k - 1] = T[N];
  }
}

float gint(int N, int l, float a, float x) {
  if (l < 0) l = 0;
  const double twopi = 6.283185307179586;
  const double ad = a, xd = x;
  const double v = static_cast<float>(std::sqrt(ad * ad + xd * xd));
  const double w = (ad + v) * v;
  const double t = static_cast<float>(std::sqrt(2.0 / w));
  double S = ad * t;
  S *= std::pow(ad / v, N);
  // The factor 2*pi stands where x would, which divides by |H|^l and keeps the result finite at x
  // = 0.
  for (int i = 0; i < l; ++i)
    S *= (2.0 / (ad + v)) * static_cast<double>(N + 1 + i) / static_cast<double>(3 + 2 * i) * twopi;
  double u = 1.0, sum = 1.0;
  // This equals (1 - a/v)/4, so successive terms shrink by a ratio tending to 1 - a/v: more terms
  // are needed as x grows against a. At x = 0 the sum is 1, and for l = 0 so is the result. Needs
  // a > 0.
  const double g = xd * xd / (4.0 * w);
  for (int i = 1; i <= 100; ++i) {
    const double di = i;
    u *= g * ((2.0 * di - 1.0) * (2.0 * di - 1.0) - 4.0 * N * N) / (di * (2.0 * l + 2.0 * di + 1.0));
    sum += u;
    if (std::fabs(u / sum) <= 1.0e-10) return static_cast<float>(S * sum);
  }
  return 0.0f;
}

float fdifus(float x, const float* c) {
  double sum = 0.0;
  for (int j = 0; j < 6; ++j) {
    const float e = static_cast<float>(std::exp(-static_cast<double>(c[j + 6]) * x));
    sum += static_cast<double>(c[j]) * e;
  }
  return static_cast<float>(sum);
}

void table_x_grid(float* x90) {
  float x = -0.6283185f;
  for (int q = 0; q < 90; ++q) {
    x += 0.6283185f;
    x90[q] = x;
  }
}

void table_h_grid(float* h90) {
  float h = 0.0f;
  h90[0] = 0.0f;
  for (int q = 1; q < 90; ++q) {
    h += 0.1f;
    h90[q] = h;
  }
}

void mk_val_scat(ZernaState& st, const std::string& name, int* nl, float* zeta, float* fz) {
  st.io.to_check(fio::free_line({"entering mk_val_scat for chem : " + name}));
  // Must run before zeta[0] is overwritten below, otherwise a non-positive input could not be
  // noticed.
  if (zeta[0] <= 0.0f && nl[0] >= 0) {
    errorw(st, 0, "Error in radial function for type [" + scat::trim(name) + "]",
           " zeta value should be positive: " + scat::pad(zlib::chareal(zeta[0]), 15), "");
  }
  // The valence row of a Slater entry always takes the exponent 1/bohr.
  zeta[0] = 1.0f;
  // Settled before the loop because later Slater rows without a positive exponent inherit it.
  if (zeta[1] <= 0.0f) zeta[1] = 1.0f;

  float xq[90], hq[90];
  table_x_grid(xq);
  table_h_grid(hq);

  for (int r = 0; r < 7; ++r) {
    // Rows 0 and 1 are both spherical; row 2 is l = 1, up to row 6 with l = 5.
    const int l = r < 2 ? 0 : r - 1;
    float* row = fz + r * 90;
    if (nl[r] == -1) continue;
    if (nl[r] < -1) {
      zeta[r] = 1.0f;
      if (l > 0) {
        const float p2 = std::pow(2.0f, static_cast<float>(l));
        const float p01 = std::pow(0.1f, static_cast<float>(l));
        // Assumes row/h^l = c + d*h^2 near zero and solves for c from h = 0.1 and 0.2. It needs
        // the undivided row[1] and row[2], so it has to precede the division loop.
        row[0] = (4.0f * row[1] - row[2] / p2) / (3.0f * p01);
        for (int q = 1; q < 90; ++q) row[q] = row[q] / std::pow(hq[q], static_cast<float>(l));
        // Marks the row as a finished table, so a second call would skip it and not divide again.
        nl[r] = -1;
      }
      continue;
    }
    if (zeta[r] <= 0.0f) zeta[r] = zeta[1];
    // Turns the exponent from 1/bohr into 1/angstrom to match the units of xq.
    const float a = 1.8897161f * zeta[r];
    for (int q = 0; q < 90; ++q) row[q] = gint(nl[r] + 2, l, a, xq[q]);
  }
  st.io.to_check(fio::free_line({".... END mk_val_scat for chem : " + name}));
}

}  // namespace zerna
