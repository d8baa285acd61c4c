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

void BM_ParameterRead20000(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = tiledAlanine(dir.path(), 11, 11, 12);  // 18,876 atoms
  for (auto _ : state) {
    std::unique_ptr<Molecule> m(Molecule::readZerna(path.toLatin1().constData()));
    benchmark::DoNotOptimize(m.get());
  }
}

void BM_Bonds50000(benchmark::State& state) {
  QTemporaryDir dir;
  std::unique_ptr<Molecule> src(Molecule::readZerna(tiledAlanine(dir.path(), 16, 16, 15).toLatin1().constData()));
  for (auto _ : state) {
    state.PauseTiming();
    auto m = std::make_unique<Molecule>();
    auto* res = new AminoAcid("ALA", 1);
    m->appendAmino(res);
    std::vector<Atom*> atoms;
    for (int i = 0; i < src->getNbAtomsInModel(); ++i) {
      const Atom* s = src->getAtom(i);
      auto* a = new Atom(s->getName(), "ala", 1, s->getChem(), i, 0, s->getXorth(), s->getYorth(), s->getZorth(),
                         1.0f, false);
      res->addAtom(a);
      atoms.push_back(a);
    }
    state.ResumeTiming();
    for (Atom* a : atoms) m->addInAdjencyList(a, false);
    benchmark::DoNotOptimize(m->getNbAtomsInModel());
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

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Atom::initProperties();
  setDialogHook([](const DialogRequest&) { return DialogAnswer{}; });
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
