// The viewer's 3D maps: grid files read and written (values per second),
// gradients of a 200^3 grid, and iso-surfaces of it on one and on several
// workers. Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

#include "maps/map3d.h"

namespace {

// Gaussian blobs on a cubic grid of n points per edge.
std::unique_ptr<map3d> blobs(int n) {
  const arma::fvec6 cell = {10, 10, 10, 90, 90, 90};
  std::vector<float> v(std::size_t(n) * n * n);
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const float x = 10.f * i / n - 5, y = 10.f * j / n - 5, z = 10.f * k / n - 5;
        v[std::size_t(i + n * (j + n * k))] = 3 * std::exp(-((x - 1) * (x - 1) + y * y + z * z)) +
                                              2 * std::exp(-((x + 1.5f) * (x + 1.5f) + (y - 1) * (y - 1) + z * z));
      }
  return std::make_unique<map3d>("TOPO", "blobs", v, arma::ivec3{n, n, n}, arma::ivec3{0, 0, 0},
                                 arma::ivec3{n - 1, n - 1, n - 1}, cell, false);
}

void BM_Gradients(benchmark::State& state) {
  auto m = blobs(int(state.range(0)));
  for (auto _ : state) m->ComputeGradients();
  state.SetItemsProcessed(state.iterations() * m->getSize());
}
BENCHMARK(BM_Gradients)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_Surface(benchmark::State& state) {
  static auto m = blobs(200);
  m->setThreadCount(int(state.range(0)));
  for (auto _ : state) m->buildSurface(0, 0.5f);
  state.counters["triangles"] = double(m->surfaceTriangles[0].size() / 18);
}
BENCHMARK(BM_Surface)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_XplorWriteRead(benchmark::State& state) {
  auto m = blobs(120);
  QTemporaryDir dir;
  const QString path = dir.path() + "/b.xplor";
  for (auto _ : state) {
    m->writeXplor(path);
    map3d r("XPLOR", path, "b_1", -1);
    benchmark::DoNotOptimize(r.values.data());
  }
  state.SetItemsProcessed(state.iterations() * 2 * m->getSize());
}
BENCHMARK(BM_XplorWriteRead)->Unit(benchmark::kMillisecond);

void BM_XplorRead(benchmark::State& state) {
  auto m = blobs(120);
  QTemporaryDir dir;
  const QString path = dir.path() + "/b.xplor";
  m->writeXplor(path);
  for (auto _ : state) {
    map3d r("XPLOR", path, "b_1", -1);
    benchmark::DoNotOptimize(r.values.data());
  }
  state.SetItemsProcessed(state.iterations() * m->getSize());
}
BENCHMARK(BM_XplorRead)->Unit(benchmark::kMillisecond);

void BM_CubeWriteRead(benchmark::State& state) {
  auto m = blobs(120);
  QTemporaryDir dir;
  const QString path = dir.path() + "/b.cube";
  for (auto _ : state) {
    m->writeCube(path, {}, {});
    map3d r("CUBE", path, "b_1", -1);
    benchmark::DoNotOptimize(r.values.data());
  }
  state.SetItemsProcessed(state.iterations() * 2 * m->getSize());
}
BENCHMARK(BM_CubeWriteRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
