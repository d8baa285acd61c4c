// The program's own FFT against a plain DFT, FFTW and numpy.fft (norm
// "ortho"): every kernel (2, 3, 4, 5, general primes), chosen and repeated
// dimensions, the round trip and the impulse responses.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

#include "properties/grids/fast_fourier.h"
#include "vz_test_support.h"

#ifdef ZERNA_HAVE_FFTW
#include <fftw3.h>
#endif

namespace vzerna {
namespace {

// The fixed seed repeats the same data from run to run. Which of the two draws becomes the real
// part is left to the compiler, which does no harm here because each reference is computed from
// the same array.
std::vector<cplx> random_data(size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<cplx> v(n);
  for (auto& x : v) x = cplx(u(g), u(g));
  return v;
}

// Orthonormal DFT of one sequence, summed in long double.
std::vector<cplx> dft(const std::vector<cplx>& x, bool inv) {
  const size_t n = x.size();
  std::vector<cplx> y(n);
  const long double sgn = inv ? 1.0L : -1.0L;
  for (size_t k = 0; k < n; ++k) {
    long double re = 0, im = 0;
    for (size_t j = 0; j < n; ++j) {
      // Reducing j*k modulo n keeps the angle below one full turn, where sine and cosine lose no
      // digits to a large argument. For n = 1009 and j = k = 1008 the product 1016064 reduces to
      // 1.
      const long double a = sgn * 2.0L * 3.141592653589793238462643383279502884L * static_cast<long double>((j * k) % n) / n;
      re += x[j].real() * std::cos(a) - x[j].imag() * std::sin(a);
      im += x[j].real() * std::sin(a) + x[j].imag() * std::cos(a);
    }
    // The same factor serves both directions, so a forward and an inverse pass give back the input
    // with no leftover n.
    const long double s = 1.0L / std::sqrt(static_cast<long double>(n));
    y[k] = cplx(static_cast<double>(re * s), static_cast<double>(im * s));
  }
  return y;
}

// Largest absolute difference, not a relative one. The loop runs over a, so b must be at least as
// long; empty input gives 0.
double max_diff(const std::vector<cplx>& a, const std::vector<cplx>& b) {
  double m = 0;
  for (size_t i = 0; i < a.size(); ++i) m = std::max(m, std::abs(a[i] - b[i]));
  return m;
}

TEST(FftTransform, OneDimensionEveryKernelAgainstPlainDft) {
  for (int n : {1, 2, 3, 4, 5, 7, 8, 11, 12, 13, 16, 30, 37, 48, 60, 64, 72, 73, 79, 120, 158, 240, 1009}) {
    const auto x = random_data(static_cast<size_t>(n), static_cast<unsigned>(n));
    for (bool inv : {false, true}) {
      auto y = x;
      fftn(y.data(), {n}, nullptr, inv);
      // The bound grows with the square root of the length: about 1e-13 for n = 1 and 3.2e-12 for
      // n = 1009.
      EXPECT_LT(max_diff(y, dft(x, inv)), 1e-13 * std::sqrt(double(n)) + 1e-15) << "n=" << n << " inv=" << inv;
    }
    // Starting at 1 lets an empty factor list pass for n = 1.
    int prod = 1;
    for (int f : fft_factors(n)) prod *= f;
    EXPECT_EQ(prod, n < 2 ? 1 : n);
  }
}

TEST(FftTransform, ImpulsesAndRoundTrip) {
  for (int n : {7, 12, 64, 73}) {
    std::vector<cplx> x(static_cast<size_t>(n), 0.0);
    // An impulse at index 0 meets only exp(0) = 1, so the output is constant: 0.125 throughout for
    // n = 64. It checks the scale but cannot tell forward from inverse.
    x[0] = 1.0;
    fftn(x.data(), {n});
    for (const cplx& v : x) EXPECT_NEAR(std::abs(v - cplx(1.0 / std::sqrt(n), 0)), 0.0, 1e-15);
    for (bool inv : {false, true}) {
      std::vector<cplx> y(static_cast<size_t>(n), 0.0);
      // Moved to index 1, the impulse returns the exponential itself and so fixes the sign of the
      // exponent. For n = 12, k = 3 the forward angle is -pi/2.
      y[1] = 1.0;
      fftn(y.data(), {n}, nullptr, inv);
      for (int k = 0; k < n; ++k) {
        const double a = (inv ? 2.0 : -2.0) * M_PI * k / n;
        EXPECT_NEAR(std::abs(y[static_cast<size_t>(k)] - std::polar(1.0 / std::sqrt(n), a)), 0.0, 1e-14);
      }
    }
  }
  const std::array<int, 3> shape{30, 11, 16};
  const auto x = random_data(30 * 11 * 16, 5);
  const auto back = fft3d(fft3d(x, shape), shape, nullptr, true);
  EXPECT_LT(max_diff(x, back), 1e-14);
}

// One dimension of a 3D array transformed by the plain DFT.
std::vector<cplx> dft_along(const std::vector<cplx>& a, const std::array<int, 3>& n, int d, bool inv) {
  std::vector<cplx> r(a);
  // Distance between neighbours along d, with the first index running fastest: 1, 6 and 30 for a 6
  // x 5 x 7 array.
  const size_t S = d == 0 ? 1 : d == 1 ? static_cast<size_t>(n[0]) : static_cast<size_t>(n[0]) * n[1];
  const size_t N = static_cast<size_t>(n[static_cast<size_t>(d)]);
  const size_t total = a.size();
  for (size_t base = 0; base < total; ++base) {
    // Only elements with index 0 along d start a line. With S = 6 and N = 5, bases 0 to 5 pass, 6
    // to 29 are skipped and 30 starts the next group.
    if ((base / S) % N != 0) continue;
    std::vector<cplx> line(N);
    for (size_t j = 0; j < N; ++j) line[j] = a[base + j * S];
    const auto t = dft(line, inv);
    for (size_t j = 0; j < N; ++j) r[base + j * S] = t[j];
  }
  return r;
}

TEST(FftTransform, ChosenAndRepeatedDimensions) {
  const std::array<int, 3> n{6, 5, 7};
  const auto x = random_data(6 * 5 * 7, 9);
  // The list counts dimensions from 1, while dft_along counts from 0.
  const std::vector<int> only2{2};
  EXPECT_LT(max_diff(fft3d(x, n, &only2), dft_along(x, n, 1, false)), 1e-14);
  const std::vector<int> three_then_one{3, 1};
  EXPECT_LT(max_diff(fft3d(x, n, &three_then_one, true), dft_along(dft_along(x, n, 2, true), n, 0, true)), 1e-14);
  // A dimension named twice is transformed twice; entries past the rank are ignored.
  const std::vector<int> twice{1, 1, 2, 3, 2};
  // Only 1, 1, 2 take effect. Two forward passes do not cancel: they reverse the index, so
  // dropping the repeat would show.
  EXPECT_LT(max_diff(fft3d(x, n, &twice), dft_along(dft_along(dft_along(x, n, 0, false), n, 0, false), n, 1, false)),
            1e-13);
  // Single-precision input, 2D.
  std::vector<std::complex<float>> f(6 * 5);
  for (size_t i = 0; i < f.size(); ++i) f[i] = {float(x[i].real()), float(x[i].imag())};
  // Widened from the rounded floats, not taken from x, since single-precision rounding alone would
  // exceed the 1e-14 bound.
  std::vector<cplx> wide(f.begin(), f.end());
  wide.resize(6 * 5 * 1);
  const auto r2 = fft2d(f, {6, 5});
  const std::array<int, 3> n2{6, 5, 1};
  EXPECT_LT(max_diff(r2, dft_along(dft_along(wide, n2, 0, false), n2, 1, false)), 1e-14);
}

#ifdef ZERNA_HAVE_FFTW
TEST(FftTransform, ThreeDimensionsAgainstFftw) {
  for (const std::array<int, 3>& n : std::vector<std::array<int, 3>>{{62, 50, 38}, {68, 146, 68}, {64, 64, 64}, {13, 1, 37}}) {
    const size_t N = static_cast<size_t>(n[0]) * n[1] * n[2];
    const auto x = random_data(N, 3);
    for (bool inv : {false, true}) {
      const auto ours = fft3d(x, n, nullptr, inv);
      // Filling the array before planning works because FFTW_ESTIMATE leaves it untouched; a
      // measuring plan would overwrite it.
      std::vector<cplx> ref(x);
      // FFTW's arrays are row-major: our first index is its last.
      fftw_plan p = fftw_plan_dft_3d(n[2], n[1], n[0], reinterpret_cast<fftw_complex*>(ref.data()),
                                     reinterpret_cast<fftw_complex*>(ref.data()), inv ? FFTW_BACKWARD : FFTW_FORWARD,
                                     FFTW_ESTIMATE);
      fftw_execute(p);
      fftw_destroy_plan(p);
      // FFTW scales neither direction, so both need this factor, 1/512 for the 64-cube.
      const double s = 1.0 / std::sqrt(double(N));
      for (auto& v : ref) v *= s;
      EXPECT_LT(max_diff(ours, ref), 1e-12) << n[0] << "x" << n[1] << "x" << n[2];
    }
  }
}
#endif

TEST(FftTransform, ThreeDimensionsAgainstNumpy) {
  vztest::TempDir dir;
  const std::array<int, 3> n{12, 7, 10};
  const auto x = random_data(12 * 7 * 10, 11);
  {
    // The enclosing block closes the stream, so the data is on disk before Python reads it.
    std::ofstream f(dir.file("x.bin"), std::ios::binary);
    f.write(reinterpret_cast<const char*>(x.data()), static_cast<std::streamsize>(x.size() * sizeof(cplx)));
  }
  // numpy's last axis runs fastest, hence the reversed shape 10, 7, 12.
  const std::string out = vztest::run_python(
      "import numpy as np\n"
      "x = np.fromfile('" + dir.file("x.bin") + "', dtype=np.complex128).reshape(10, 7, 12)\n"
      "np.fft.fftn(x, norm='ortho').astype(np.complex128).tofile('" + dir.file("f.bin") + "')\n"
      "np.fft.ifftn(x, norm='ortho').astype(np.complex128).tofile('" + dir.file("i.bin") + "')\n"
      "print('ok')\n",
      dir.path());
  // The script prints this word last, after both result files are written.
  ASSERT_NE(out.find("ok"), std::string::npos) << out;
  for (bool inv : {false, true}) {
    std::vector<cplx> ref(x.size());
    std::ifstream f(dir.file(inv ? "i.bin" : "f.bin"), std::ios::binary);
    f.read(reinterpret_cast<char*>(ref.data()), static_cast<std::streamsize>(ref.size() * sizeof(cplx)));
    EXPECT_LT(max_diff(fft3d(x, n, nullptr, inv), ref), 1e-13);
  }
}

}  // namespace
}  // namespace vzerna
