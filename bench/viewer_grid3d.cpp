// The 3D grid dialog's potential of a density grid: pair terms per second
// per core of one worker summing a 40^3 grid, one point at a time.
#include <benchmark/benchmark.h>

#include <cmath>

#include "maps/vz3d.h"

namespace {

ThreadedPOT::Data cloud(int n) {
  ThreadedPOT::Data d;
  const float h = 0.25f;
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const float x = (i - n / 2) * h, y = (j - n / 2) * h, z = (k - n / 2) * h;
        d.x.push_back(x);
        d.y.push_back(y);
        d.z.push_back(z);
        d.q.push_back(h * h * h * std::exp(-(x * x + y * y + z * z) / 2));
      }
  d.ax = {0.f};
  d.ay = {0.f};
  d.az = {0.f};
  d.charge = {8.f};
  return d;
}

void BM_PotentialPoint(benchmark::State& state) {
  const ThreadedPOT::Data d = cloud(40);
  const int N = int(d.x.size());
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ThreadedPOT::potentialAt(d, i));
    i = (i + 997) % N;
  }
  state.counters["pairs/s"] = benchmark::Counter(double(state.iterations()) * N, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PotentialPoint);

}  // namespace

BENCHMARK_MAIN();
