// Symmetry copies of a 5,000-atom asymmetric unit: the copies in contact
// with it (cell list) and the copies filling its cell.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <memory>

#include "commons/UsefullFunctions.h"
#include "molecule/MateGeometry.h"
#include "molecule/Molecule.h"
#include "viewer_tiled_alanine.h"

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

}  // namespace

BENCHMARK(BM_ClusterCodes5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellFillCodes5000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Atom::initProperties();
  setDialogHook([](const DialogRequest&) { return DialogAnswer{}; });
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
