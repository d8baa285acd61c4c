// The object tree rebuilt for a large model: about 20,000 atoms in the
// asymmetric unit and four symmetry mates.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include "molecule/Molecule.h"
#include "stubs/Viewer.h"
#include "tree/Tree.h"

namespace {

// L-alanine tiled over n cells along a, b and c: a parameter file.
QString tiledAlanine(const QString& dir, int na, int nb, int nc) {
  QFile in(QString(ZERNA_SOURCE_DIR) + "/examples/first-run/true.par");
  in.open(QIODevice::ReadOnly | QIODevice::Text);
  const QStringList lines = QTextStream(&in).readAll().split('\n');
  const int atomsAt = lines.indexOf(QRegularExpression("^ATOMS.*"));
  QStringList head = lines.mid(0, atomsAt);
  QStringList block;
  for (int l = atomsAt + 1; l < lines.size() && !lines[l].startsWith("STOP"); ++l) block << lines[l];
  head[head.indexOf(QRegularExpression("^CELL.*"))] = QString("CELL %1 %2 %3 90 90 90 0.71073")
                                                           .arg(5.9279 * na)
                                                           .arg(12.2597 * nb)
                                                           .arg(5.7939 * nc);
  QString out = head.join('\n') + "\nATOMS " + QString::number(13 * na * nb * nc) + "\n";
  int res = 0;
  for (int i = 0; i < na; ++i)
    for (int j = 0; j < nb; ++j)
      for (int k = 0; k < nc; ++k) {
        ++res;
        for (const QString& l : block) {
          if (!l.startsWith("ATOM ")) {
            out += l + "\n";
            continue;
          }
          QStringList w = l.split(' ', Qt::SkipEmptyParts);
          w[4] = QString::number(res);
          w[5] = QString::number((w[5].toDouble() + i) / na, 'f', 6);
          w[6] = QString::number((w[6].toDouble() + j) / nb, 'f', 6);
          w[7] = QString::number((w[7].toDouble() + k) / nc, 'f', 6);
          out += w.join(' ') + "\n";
        }
      }
  const QString path = dir + "/tiled.par";
  QFile f(path);
  f.open(QIODevice::WriteOnly | QIODevice::Text);
  QTextStream(&f) << out << "STOP\n";
  return path;
}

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

int main(int argc, char** argv) {
  // No display needed: the tree is never shown.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  QApplication app(argc, argv);
  Atom::initProperties();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
