// Symmetry copies of a 5,000-atom asymmetric unit: the copies in contact
// with it (cell list) and the copies filling its cell.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <memory>

#include "commons/UsefullFunctions.h"
#include "molecule/MateGeometry.h"
#include "molecule/Molecule.h"
#include "viewer/MyCamera.h"
#include "viewer/Viewer.h"
#include "viewer_tiled_alanine.h"
#include "viewer_bench_main.h"

namespace {

using viewerbench::tiledAlanine;

std::unique_ptr<Molecule> tiled5000(QTemporaryDir& dir) {
  // 5 x 7 x 11 cells of L-alanine: 5,005 atoms.
  return std::unique_ptr<Molecule>(Molecule::readZerna(tiledAlanine(dir.path(), 5, 7, 11).toLatin1().constData()));
}

void BM_ClusterCodes5000(benchmark::State& state) {
  QTemporaryDir dir;
  std::unique_ptr<Molecule> m = tiled5000(dir);
  m->setSymmatescenters(1.0f);
  for (auto _ : state) benchmark::DoNotOptimize(clusterCodes(*m).size());
}

void BM_CellFillCodes5000(benchmark::State& state) {
  QTemporaryDir dir;
  std::unique_ptr<Molecule> m = tiled5000(dir);
  for (auto _ : state) benchmark::DoNotOptimize(mateCodesInBox(*m, {0, 0, 0}, {1, 1, 1}).size());
}

// The context menu's cluster on a shown 5,000-atom model: contact search,
// mates generated and the view refreshed once (run under a virtual X
// server: the view needs its GL context).
void BM_CreateCluster5000(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = tiledAlanine(dir.path(), 5, 7, 11);
  Viewer view(nullptr, new MyCamera);
  view.resize(400, 300);
  view.show();
  QApplication::processEvents();
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<Molecule> m(Molecule::readZerna(path.toLatin1().constData()));
    view.updateViewer(m.get(), false);
    state.ResumeTiming();
    view.createCluster();
    state.PauseTiming();
    view.unloadMol(false);
    m.reset();
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_CreateCluster5000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ClusterCodes5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellFillCodes5000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return runViewerBenchmarks(argc, argv); }
