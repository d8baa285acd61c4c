// The viewer's model on large structures: the bond graph of a tiled
// peptide, a large parameter file read (frames, kappa and constraint sets
// included), and the local frames of all its atoms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include "commons/UsefullFunctions.h"
#include "molecule/Molecule.h"
#include "viewer_tiled_alanine.h"
#include "viewer_bench_main.h"

namespace {

using viewerbench::tiledAlanine;

void BM_ParameterRead20000(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = tiledAlanine(dir.path(), 11, 11, 12);  // 18,876 atoms
  for (auto _ : state) {
    // The molecule is destroyed at the end of each pass while the timer runs, so the figure
    // includes freeing it as well as reading it.
    std::unique_ptr<Molecule> m(Molecule::readZerna(path.toLatin1().constData()));
    benchmark::DoNotOptimize(m.get());
  }
}

void BM_Bonds50000(benchmark::State& state) {
  QTemporaryDir dir;
  // 16 x 16 x 15 cells of 13 atoms make 49,920 atoms. This molecule only supplies names and
  // coordinates for the copies built in each pass.
  std::unique_ptr<Molecule> src(Molecule::readZerna(tiledAlanine(dir.path(), 16, 16, 15).toLatin1().constData()));
  for (auto _ : state) {
    // A fresh molecule is needed in each pass, since bonding changes it; building it is kept out
    // of the timing.
    state.PauseTiming();
    auto m = std::make_unique<Molecule>();
    auto* res = new AminoAcid("ALA", 1);
    m->appendAmino(res);
    std::vector<Atom*> atoms;
    for (int i = 0; i < src->getNbAtomsInModel(); ++i) {
      const Atom* s = src->getAtom(i);
      auto* a = new Atom(s->getName(), "ala", 1, s->getChem(), i, 0, s->getXorth(), s->getYorth(), s->getZorth(),
                         1.0f, false);
      // All atoms go into one residue, and all are in place before the first is bonded. The vector
      // keeps them in the same order for the timed loop.
      res->addAtom(a);
      atoms.push_back(a);
    }
    state.ResumeTiming();
    for (Atom* a : atoms) m->addInAdjencyList(a, false);
    benchmark::DoNotOptimize(m->getNbAtomsInModel());
    // Destruction is left untimed. The timer must run again before the pass ends, because the next
    // pass begins by pausing it.
    state.PauseTiming();
    m.reset();
    state.ResumeTiming();
  }
}

void BM_Axes20000(benchmark::State& state) {
  QTemporaryDir dir;
  std::unique_ptr<Molecule> m(Molecule::readZerna(tiledAlanine(dir.path(), 11, 11, 12).toLatin1().constData()));
  for (auto _ : state) m->SetAxisSystems();
}

}  // namespace

BENCHMARK(BM_ParameterRead20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bonds50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Axes20000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return runViewerBenchmarks(argc, argv); }
