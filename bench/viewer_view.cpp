// The 3D view on large tiled L-alanine models, run by hand under the virtual
// X server (viewer/tests/run_under_xvfb.sh) with Mesa's software renderer:
// compiling the ball-and-stick atom list of about 20,000 atoms, and one
// click that picks an atom numbered above 100,000.
#include <benchmark/benchmark.h>

#include <memory>

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>

#include "molecule/Atom.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"
#include "viewer_tiled_alanine.h"
#include "viewer_bench_main.h"

namespace {

void settle() {
  for (int k = 0; k < 20; ++k) QApplication::processEvents();
}

struct Scene {
  Scene(int na, int nb, int nc) {
    path = viewerbench::tiledAlanine(dir.path(), na, nb, nc);
    mol.reset(Molecule::readZerna(path.toLocal8Bit().constData()));
    view = std::make_unique<Viewer>(nullptr, new MyCamera());
    view->resize(800, 600);
    view->show();
    settle();
    view->updateViewer(mol.get(), false);
    settle();
  }
  QTemporaryDir dir;
  QString path;
  std::unique_ptr<Molecule> mol;
  std::unique_ptr<Viewer> view;
};

void BM_AtomListBallsAndSticks20000(benchmark::State& state) {
  Scene s(12, 11, 12);  // 20,592 atoms
  s.view->changeViewMode(BALLS_AND_STICKS);
  for (auto _ : state) s.view->setAtomsDisplayList();
  state.counters["atoms"] = s.view->getNbAtoms();
}
BENCHMARK(BM_AtomListBallsAndSticks20000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Pick100000(benchmark::State& state) {
  Scene s(20, 20, 20);  // 104,000 atoms
  s.view->changeViewMode(LINES);
  // An atom numbered above 100,000, on screen.
  const int target = s.view->getNbAtoms() - 7;
  // Seen from outside the crystal, close by, so that it is the nearest hit.
  const arma::fvec3 t = s.mol->getAtom(target)->getCoords();
  const arma::fvec3 out = arma::normalise(t - s.mol->getCenter());
  const arma::fvec3 eye = t + 4.0f * out;
  s.view->camera()->setPosition(qglviewer::Vec(eye(0), eye(1), eye(2)));
  s.view->camera()->lookAt(qglviewer::Vec(t(0), t(1), t(2)));
  s.view->update();
  settle();
  s.view->camera()->computeModelViewMatrix();
  s.view->camera()->computeProjectionMatrix();
  const Atom* a = s.mol->getAtom(target);
  const qglviewer::Vec p =
      s.view->camera()->projectedCoordinatesOf(qglviewer::Vec(a->getXorth(), a->getYorth(), a->getZorth()));
  const QPoint at(static_cast<int>(p.x), static_cast<int>(p.y));
  int picked = -1;
  for (auto _ : state) {
    s.view->select(at);
    picked = s.view->getLastPick();
  }
  state.counters["atoms"] = s.view->getNbAtoms();
  state.counters["picked_above_100000"] = picked >= 100000 ? 1 : 0;
}
BENCHMARK(BM_Pick100000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return runViewerBenchmarks(argc, argv); }
