#include "Lib/interpolation.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "Lib/fortran_io.h"
#include "Lib/run_frame.h"

namespace zlib {

namespace {

// Four-point (Neville) interpolation in T arithmetic.
template <class T>
T interpolate4(T xmax, T h, const T* y, int ny, T x) {
  if (ny < 1 || !(h > T(0))) return T(0);
  if (std::isnan(x)) return x;
  const int npts = std::min(4, ny);

  // Last table index claimed by xmax, never beyond the entries given.
  const double last_claimed = std::round(static_cast<double>(xmax / h + T(1)));
  const int last = static_cast<int>(std::clamp(last_claimed, 1.0, static_cast<double>(ny)));
  const int last_usable = std::max(last, npts);

  const T t = x / h + T(1);  // fractional 1-based table index of x
  double first;
  if (t < T(2))
    first = 1.0;
  else if (t > xmax / h)
    first = static_cast<double>(last) - 3.0;
  else
    first = std::floor(static_cast<double>(t)) - 1.0;
  // At x = xmax - h the central choice would reach one entry past the
  // table; keep all four points inside it.
  first = std::clamp(first, 1.0, static_cast<double>(last_usable - npts + 1));
  const int k0 = static_cast<int>(first);

  T xa[4], c[4], d[4];
  int ns = 0;  // closest point, 0-based
  T dif = T(2) * h;
  for (int i = 0; i < npts; ++i) {
    xa[i] = static_cast<T>(k0 + i - 1) * h;
    c[i] = d[i] = y[k0 + i - 1];
    const T dift = std::fabs(x - xa[i]);
    if (dift < dif) {
      ns = i;
      dif = dift;
    }
  }
  T result = c[ns];
  // From here ns is "one below the closest point" in 1-based terms, which
  // is the closest point's 0-based index.
  for (int m = 1; m < npts; ++m) {
    for (int i = 0; i < npts - m; ++i) {
      const T den = (c[i + 1] - d[i]) / (xa[i] - xa[i + m]);
      d[i] = (xa[i + m] - x) * den;
      c[i] = (xa[i] - x) * den;
    }
    if (2 * ns < npts - m) {
      result += c[ns];
    } else {
      result += d[ns - 1];
      --ns;
    }
  }
  return result;
}

// 24 random bits make every float in [0, 1) reachable and 1 unreachable.
float from_bits24(std::uint32_t bits) {
  return static_cast<float>(bits >> 8) * (1.0f / 16777216.0f);
}

float gauss_from_uniform_sum(float s, int n) {
  return (s - 0.5f * static_cast<float>(n)) / std::sqrt(static_cast<float>(n)) * 3.4641016f;
}

}  // namespace

double interpol4(double xmax, double h, const double* y, int ny, double x) {
  return interpolate4<double>(xmax, h, y, ny, x);
}

float interpol4_real(float xmax, float h, const float* y, int ny, float x) {
  return interpolate4<float>(xmax, h, y, ny, x);
}

float random01() {
  const double u = static_cast<double>(std::rand()) / (static_cast<double>(RAND_MAX) + 1.0);
  const float f = static_cast<float>(u);
  // Rounding to single precision must not reach 1.
  return f < 1.0f ? f : std::nextafter(1.0f, 0.0f);
}

float random01(UniformEngine& engine) { return from_bits24(static_cast<std::uint32_t>(engine())); }

float gauss_rand(int n) {
  if (n < 1) return 0.0f;
  float s = 0.0f;
  for (int i = 0; i < n; ++i) s += random01();
  return gauss_from_uniform_sum(s, n);
}

float gauss_rand(int n, UniformEngine& engine) {
  if (n < 1) return 0.0f;
  float s = 0.0f;
  for (int i = 0; i < n; ++i) s += random01(engine);
  return gauss_from_uniform_sum(s, n);
}

float very_fast_change(float x, int n) {
  for (int i = 0; i < n; ++i) {
    const float v = 5.736f * (x * x) + 9.71f * x + 0.392f;
    x = v - std::trunc(v);
  }
  return x;
}

int factorial_n(int n, int* warning) {
  if (warning) *warning = 0;
  if (n < 0) {
    if (warning) *warning = -1;
    return n;
  }
  if (n > 12) {
    if (warning) *warning = 1;
    return -1;
  }
  int f = 1;
  for (int i = 2; i <= n; ++i) f *= i;
  return f;
}

int binomialcoef(int n, int k, std::ostream& out) {
  if (n < 0 || k < 0 || n < k) {
    const std::string msg = fio::fmt("(A,2I5,A)", {" ERROR IN BINOMIALCOEF(", n, k, ")"});
    out << msg << '\n' << std::flush;
    throw FatalStop(msg);
  }
  if (n == k) return 1;
  // Multiplicative form: every partial product is itself a binomial
  // coefficient C(n - kk + i, i), so none exceeds the final value.
  const int kk = std::min(k, n - k);
  std::int64_t c = 1;
  for (int i = 1; i <= kk; ++i) {
    c = c * (n - kk + i) / i;
    if (c > INT_MAX) return -1;
  }
  return static_cast<int>(c);
}

}  // namespace zlib
