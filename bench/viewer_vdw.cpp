// The van der Waals surface worker's grid loops: the depth grid of a
// molecule-sized cluster and its probe surface (grid points per second).
// Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <random>

#include "maps/vz3dVdw.h"

namespace {

// n atoms packed at bonding distances in a 20 A cell, an alanine-like mix.
VdwModel cluster(int n, const QString& workdir) {
  VdwModel m;
  m.loaded = true;
  m.cell = arma::fvec6{20.f, 20.f, 20.f, 90.f, 90.f, 90.f};
  m.fracToOrth = arma::eye<arma::fmat>(3, 3) * 20.f;
  m.workdir = workdir;
  m.name = workdir + "/bench.zerna";
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.f, 1.f);
  arma::fvec3 p{10.f, 10.f, 10.f};
  const char* chem[4] = {"C", "N", "O", "H"};
  const float radius[4] = {1.7f, 1.55f, 1.52f, 1.2f};
  for (int i = 0; i < n; ++i) {
    arma::fvec3 step{u(rng), u(rng), u(rng)};
    p = arma::clamp(p + 1.4f * step / arma::norm(step), 7.f, 13.f);
    VdwAtom a;
    a.frac = p / 20.f;
    a.orth = p;
    a.chem = chem[i % 4];
    a.name = a.chem == "H" ? "H" : a.chem + QString::number(i);
    a.vdwRadius = a.elementRadius = radius[i % 4];
    m.atoms.append(a);
  }
  return m;
}

void runSurface(benchmark::State& state, bool probe) {
  QTemporaryDir dir;
  vz3dVdw worker;
  worker.setModel(cluster(int(state.range(0)), dir.path()));
  VdwBox b;
  for (int a = 0; a < 3; ++a) b.min[a] = 4.f, b.max[a] = 16.f, b.step[a] = 0.2f, b.samples[a] = 61;
  worker.setBox(b);
  VdwOptions o;
  o.probe = probe;
  o.probeRadius = 1.4f;
  worker.setOptions(o);
  for (auto _ : state) worker.run();
  state.SetItemsProcessed(state.iterations() * 61 * 61 * 61);
}

void BM_VdwDepthGrid(benchmark::State& state) { runSurface(state, false); }
BENCHMARK(BM_VdwDepthGrid)->Arg(13)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_VdwProbeSurface(benchmark::State& state) { runSurface(state, true); }
BENCHMARK(BM_VdwProbeSurface)->Arg(13)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
