// Scene drawing's heavy geometry: a gradient-line fan of density 50 (2550
// lines) from the cage of a simple-cubic lattice of Gaussians on a 100^3
// map, traced for the bundle and influence-area lists.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cmath>
#include <memory>

#include "maps/map3d.h"
#include "viewer/ViewerDrawGeometry.h"
#include "viewer_bench_main.h"

namespace {

// Gaussians at the corners of cubes of edge 2.5 angstrom, 100 points a side
// over 10 angstrom.
std::unique_ptr<map3d> lattice(int n) {
  const float edge = 10.f, a = 2.5f;
  const arma::fvec6 cell = {edge, edge, edge, 90, 90, 90};
  std::vector<float> v(std::size_t(n) * n * n);
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const float p[3] = {edge * i / n, edge * j / n, edge * k / n};
        float s = 0;
        for (int u = -1; u <= 5; ++u)
          for (int w = -1; w <= 5; ++w)
            for (int t = -1; t <= 5; ++t) {
              const float dx = p[0] - a * u, dy = p[1] - a * w, dz = p[2] - a * t;
              s += std::exp(-(dx * dx + dy * dy + dz * dz) / (2 * 0.45f * 0.45f));
            }
        v[std::size_t(i + n * (j + n * k))] = s;
      }
  return std::make_unique<map3d>("TOPO", "lattice", v, arma::ivec3{n, n, n}, arma::ivec3{0, 0, 0},
                                 arma::ivec3{n - 1, n - 1, n - 1}, cell, false);
}

void BM_GradientFan(benchmark::State& state) {
  static auto m = lattice(100);
  const int L = int(state.range(0));
  const arma::fvec3 cage = {3.75f, 3.75f, 3.75f};
  std::size_t points = 0;
  for (auto _ : state) {
    const auto lines = drawgeom::traceGradientFan(*m, cage, 0.05f, L, 0.5f);
    for (const auto& l : lines) points += std::size_t(l.points.size());
  }
  state.SetItemsProcessed(std::int64_t(points));
}
BENCHMARK(BM_GradientFan)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return runViewerBenchmarks(argc, argv); }
