// The object tree rebuilt for a large model: about 20,000 atoms in the
// asymmetric unit and four symmetry mates.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include "molecule/Molecule.h"
#include "viewer_tiled_alanine.h"
#include "viewer/Viewer.h"
#include "tree/Tree.h"
#include "viewer_bench_main.h"

namespace {

using viewerbench::tiledAlanine;

void BM_TreeRebuild20000FourMates(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = tiledAlanine(dir.path(), 11, 11, 12);  // 18,876 atoms
  std::unique_ptr<Molecule> m(Molecule::readZerna(path.toLatin1().constData()));
  for (const char* code : {"55502", "55503", "55504", "56501"}) m->addSymmate(code);
  Viewer viewer(nullptr, nullptr);
  Tree tree(&viewer, nullptr, nullptr);
  for (auto _ : state) tree.updateTree(m.get());
  int rows = 0;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) {
    QTreeWidgetItem* mol = tree.topLevelItem(i);
    rows += 1 + mol->childCount();
    for (int r = 0; r < mol->childCount(); ++r) rows += mol->child(r)->childCount();
  }
  state.counters["rows"] = rows;
}
BENCHMARK(BM_TreeRebuild20000FourMates)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// No display needed: the tree is never shown.
int main(int argc, char** argv) { return runViewerBenchmarks(argc, argv, BenchDisplay::Offscreen); }
