// Contour tracing of a plane map: all levels of the automatic mode (21
// positive, 21 negative, zero) through a 201 x 201 grid of a two-centre
// density, written to a plot file in a temporary folder.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>

#include "properties/maps/contour.h"
#include "properties/state/vzerna_state.h"

namespace {

void BM_IsovalAllLevels(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<double> v(static_cast<size_t>(n) * static_cast<size_t>(n));
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const double x = 5.0 * i / (n - 1), y = 5.0 * j / (n - 1);
      v[static_cast<size_t>(j * n + i)] = std::exp(-3 * ((x - 1.8) * (x - 1.8) + (y - 2.5) * (y - 2.5))) +
                                          std::exp(-3 * ((x - 3.2) * (x - 3.2) + (y - 2.5) * (y - 2.5))) - 0.3;
    }
  vzerna::VZernaState st;
  const auto dir = std::filesystem::temp_directory_path();
  st.filemodule.plotfilename = (dir / "bench_contour.ps").string();
  const double d = 16.0 / (n - 1);
  long segments = 0;
  for (auto _ : state) {
    vzerna::plots(st);
    for (int k = -21; k <= 21; ++k) vzerna::isoval(st, k < 0 ? -5 : -1, 0.05 * k, 0.1, 0.3, v, n, n, d, d);
    vzerna::plot(st, 0.0, 0.0, 999);
    ++segments;
  }
  std::filesystem::remove(dir / "bench_contour.ps");
  state.counters["levels/s"] = benchmark::Counter(43.0 * static_cast<double>(segments), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IsovalAllLevels)->Arg(101)->Arg(201)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
