// Restoring a session of about 100,000 atoms (6.10^5 atom lines) in the
// running main window, run by hand under the virtual X server
// (viewer/tests/run_under_xvfb.sh): the whole restore (model file read
// again, records, one refresh) and, for comparison, the model load alone.
#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>

#include <QApplication>
#include <QTemporaryDir>

#include "interface/Interface.h"
#include "interface/StartUp.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"
#include "viewer_tiled_alanine.h"

namespace {

void settle() {
  for (int k = 0; k < 20; ++k) QApplication::processEvents();
}

struct Window {
  Window() {
    QApplication::setQuitOnLastWindowClosed(false);
    path = viewerbench::tiledAlanine(dir.path(), 20, 20, 20);  // 104,000 atoms
    w = startZernaViewer({"ZernaViewer"});
    settle();
    w->openFile(path);
    settle();
    session = dir.path() + "/big.znv";
    w->writeSession(session);
  }
  ~Window() {
    settle();
    delete w;
    qInstallMessageHandler(nullptr);
  }
  QTemporaryDir dir;
  QString path, session;
  Interface* w = nullptr;
};

std::unique_ptr<Window> one;
Window& window() {
  if (!one) one = std::make_unique<Window>();
  return *one;
}

void BM_SessionRestore100000(benchmark::State& state) {
  Window& s = window();
  for (auto _ : state) {
    s.w->loadSession(s.session);
    settle();
  }
  state.counters["atoms"] = s.w->getMolecule() ? s.w->getMolecule()->getNbAtomsInModel() : 0;
}
BENCHMARK(BM_SessionRestore100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ModelLoad100000(benchmark::State& state) {
  Window& s = window();
  for (auto _ : state) {
    s.w->openFile(s.path);
    settle();
  }
}
BENCHMARK(BM_ModelLoad100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // The main window takes standard output for its log window.
  benchmark::ConsoleReporter report;
  report.SetOutputStream(&std::cerr);
  report.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&report);
  one.reset();
  benchmark::Shutdown();
  return 0;
}
