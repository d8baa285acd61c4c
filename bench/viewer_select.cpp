// The atom selection over about 100,000 atoms: select all, invert and a
// criterion added over a half-full selection (each under 50 ms wanted).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <memory>

#include "molecule/Molecule.h"
#include "selection/advancedSelection.h"
#include "viewer_tiled_alanine.h"
#include "viewer_bench_main.h"

namespace {

using viewerbench::tiledAlanine;

Molecule* bigModel() {
  static QTemporaryDir dir;
  static std::unique_ptr<Molecule> m(
      Molecule::readZerna(tiledAlanine(dir.path(), 20, 20, 20).toLatin1().constData()));  // 104,000 atoms
  return m.get();
}

void BM_SelectAll(benchmark::State& state) {
  Molecule* m = bigModel();
  advancedSelection sel(nullptr, m);
  for (auto _ : state) sel.selectAllAtoms();
  state.counters["atoms"] = sel.size();
}
BENCHMARK(BM_SelectAll)->Unit(benchmark::kMillisecond);

void BM_Invert(benchmark::State& state) {
  Molecule* m = bigModel();
  advancedSelection sel(nullptr, m);
  sel.selectHydrogenAtoms();
  for (auto _ : state) sel.invertSelectedAtoms();
  state.counters["atoms"] = sel.size();
}
BENCHMARK(BM_Invert)->Unit(benchmark::kMillisecond);

void BM_AddCriterionOverHalf(benchmark::State& state) {
  Molecule* m = bigModel();
  advancedSelection sel(nullptr, m);
  for (auto _ : state) {
    state.PauseTiming();
    sel.selectHydrogenAtoms();
    state.ResumeTiming();
    benchmark::DoNotOptimize(sel.addSelection(2));  // side chain: every atom but the main chain
  }
  state.counters["atoms"] = sel.size();
}
BENCHMARK(BM_AddCriterionOverHalf)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runViewerBenchmarks(argc, argv, BenchDisplay::Offscreen); }
