// The viewer's 3D maps: grid files read and written (values per second),
// gradients of a 200^3 grid, and iso-surfaces of it on one and on several
// workers. Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

#include "maps/map3d.h"
#include "viewer_blobs.h"
#include "viewer_bench_main.h"

namespace {

using viewerbench::blobs;

// The argument is the number of points per edge, so 200 gives 8,000,000 values, and the map is
// built before timing starts.
void BM_Gradients(benchmark::State& state) {
  auto m = blobs(int(state.range(0)));
  for (auto _ : state) m->ComputeGradients();
  state.SetItemsProcessed(state.iterations() * m->getSize());
}
BENCHMARK(BM_Gradients)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_Surface(benchmark::State& state) {
  // Static because the library calls this function several times, for each worker count and while
  // it settles the iteration count; the 200^3 map is then filled once and shared. The worker count
  // left by an earlier call is overwritten before the loop.
  static auto m = blobs(200);
  m->setThreadCount(int(state.range(0)));
  for (auto _ : state) m->buildSurface(0, 0.5f);
  // Counts the surface left by the last pass. The division holds only while the list stores 18
  // entries per triangle.
  state.counters["triangles"] = double(m->surfaceTriangles[0].size() / 18);
}
// Wall-clock time is used because the default CPU time covers the main thread alone and would miss
// work done on other threads.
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
  // Each pass handles every value twice, once written and once read: 2 x 120^3 = 3,456,000 items.
  state.SetItemsProcessed(state.iterations() * 2 * m->getSize());
}
BENCHMARK(BM_XplorWriteRead)->Unit(benchmark::kMillisecond);

void BM_XplorRead(benchmark::State& state) {
  auto m = blobs(120);
  QTemporaryDir dir;
  const QString path = dir.path() + "/b.xplor";
  // Written once ahead of the loop, so that only reading is timed.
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

int main(int argc, char** argv) { return runViewerBenchmarks(argc, argv); }
