// Van der Waals distance grid of the SVDW and MASK commands: 10^6 grid
// points against 1,000 atoms of a molecule-sized box, distance to the
// surface (one nearest atom) and the smoothed surface (three nearest).
#include <benchmark/benchmark.h>

#include <random>

#include "properties/maps/vdw_mask.h"

namespace {

struct Molecule1000 {
  std::vector<vzerna::Vec3> pos;
  std::vector<double> radius;
  Molecule1000() {
    std::mt19937 g(11);
    std::uniform_real_distribution<double> u(0.0, 22.0);
    const double r[4] = {1.2, 1.7, 1.55, 1.52};
    for (int a = 0; a < 1000; ++a) {
      pos.push_back({u(g), u(g), u(g)});
      radius.push_back(r[a % 4]);
    }
  }
};

void grid_of(benchmark::State& state, char mode, int k) {
  const Molecule1000 m;
  const vzerna::VdwNeighbours cells(m.pos, m.radius, mode);
  for (auto _ : state) {
    double sum = 0.0;
    double v[3];
    int idx[3];
    for (int i = 0; i < 100; ++i)
      for (int j = 0; j < 100; ++j)
        for (int l = 0; l < 100; ++l) {
          cells.nearest({-3.0 + 0.28 * i, -3.0 + 0.28 * j, -3.0 + 0.28 * l}, k, v, idx);
          sum += v[0];
        }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
}

void BM_DistanceToSurface(benchmark::State& state) { grid_of(state, 'D', 1); }
void BM_SmoothedSurface(benchmark::State& state) { grid_of(state, 'S', 3); }

}  // namespace

BENCHMARK(BM_DistanceToSurface)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmoothedSurface)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
