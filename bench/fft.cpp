// The properties program's FFT against FFTW (FFTW_ESTIMATE, one thread) on
// the grids of FOUR's FFT maps: N = 3 for the test cell and both L-alanine
// sets, the whole-cell density grid and 64^3. Prints time per transform;
// the ratio is ours / FFTW.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <complex>
#include <random>
#include <vector>

#include "properties/grids/fast_fourier.h"

namespace {

std::vector<vzerna::cplx> data_of(const std::array<int, 3>& n) {
  std::mt19937 g(1);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<vzerna::cplx> v(static_cast<size_t>(n[0]) * n[1] * n[2]);
  for (auto& x : v) x = {u(g), u(g)};
  return v;
}

const std::vector<std::array<int, 3>> kGrids = {
    {62, 50, 38}, {68, 146, 68}, {74, 158, 74}, {120, 240, 120}, {64, 64, 64}};

void BM_own_fft(benchmark::State& s) {
  const auto n = kGrids[static_cast<size_t>(s.range(0))];
  auto v = data_of(n);
  for (auto _ : s) {
    vzerna::fftn(v.data(), {n[0], n[1], n[2]});
    benchmark::DoNotOptimize(v.data());
  }
  s.SetLabel(std::to_string(n[0]) + "x" + std::to_string(n[1]) + "x" + std::to_string(n[2]));
}

void BM_fftw_estimate(benchmark::State& s) {
  const auto n = kGrids[static_cast<size_t>(s.range(0))];
  auto v = data_of(n);
  auto* p = reinterpret_cast<fftw_complex*>(v.data());
  fftw_plan plan = fftw_plan_dft_3d(n[2], n[1], n[0], p, p, FFTW_FORWARD, FFTW_ESTIMATE);
  for (auto _ : s) {
    fftw_execute(plan);
    benchmark::DoNotOptimize(v.data());
  }
  fftw_destroy_plan(plan);
  s.SetLabel(std::to_string(n[0]) + "x" + std::to_string(n[1]) + "x" + std::to_string(n[2]));
}

}  // namespace

BENCHMARK(BM_own_fft)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fftw_estimate)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
