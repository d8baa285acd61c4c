// The VRML export's two heavy steps: merging the equal corners of an
// iso-surface of a million corners, and the interior deletion of a tiled
// L-alanine of about 10,000 atoms (the neighbour cells against the plain
// scan of every pair). Run by hand: bench_viewer_vrml.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include <QApplication>
#include <QTemporaryDir>

#include "molecule/Atom.h"
#include "molecule/Molecule.h"
#include "viewer_tiled_alanine.h"
#include "vrml/MakeVRMLdialog.h"
#include "vrml/VrmlSphere.h"
#include "viewer_bench_main.h"

namespace {

// A wavy height field of n x n cells, two triangles a cell: 6 n^2 corners,
// each point shared by up to six triangles.
std::vector<float> wavyTriangles(int n) {
  std::vector<float> t;
  t.reserve(std::size_t(36) * std::size_t(n) * std::size_t(n));
  auto corner = [&](int i, int j) {
    const float x = 0.05f * float(i), y = 0.05f * float(j), z = std::sin(x) * std::cos(y);
    t.insert(t.end(), {x, y, z, 0.0f, 0.0f, 1.0f});
  };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      corner(i, j), corner(i + 1, j), corner(i + 1, j + 1);
      corner(i, j), corner(i + 1, j + 1), corner(i, j + 1);
    }
  return t;
}

void BM_MergeMillionCorners(benchmark::State& state) {
  const std::vector<float> t = wavyTriangles(409);  // 1,003,686 corners
  for (auto _ : state) {
    VrmlMergedSurface m = vrmlMergeCorners(t);
    benchmark::DoNotOptimize(m.written.data());
  }
  state.counters["corners"] = double(t.size() / 6);
}
BENCHMARK(BM_MergeMillionCorners)->Unit(benchmark::kMillisecond)->Iterations(3);

// Interior deletion; args: cells on, all atoms (else the first 1000), latitudes.
void BM_InteriorDeletion(benchmark::State& state) {
  QTemporaryDir dir;
  std::unique_ptr<Molecule> mol(
      Molecule::readZerna(viewerbench::tiledAlanine(dir.path(), 9, 9, 10).toLocal8Bit().constData()));
  MakeVRMLdialog d(nullptr, nullptr);
  d.molecule = mol.get();
  d.latitudes = int(state.range(2));
  d.longitudes = 2 * d.latitudes;
  const int n = state.range(1) ? mol->getNbAtoms() : std::min(mol->getNbAtoms(), 1000);
  for (auto _ : state) {
    state.PauseTiming();
    VrmlMeshes meshes;
    for (int a = 0; a < mol->getNbAtoms(); ++a) {
      VrmlSphereSpec s;
      s.centre = mol->getAtom(a)->getCoords();
      s.radius = mol->getAtom(a)->getVdwRad();
      VrmlRings outer, inner;
      vrmlBuildSphere(s, d.latitudes, d.longitudes, outer, inner);
      meshes << outer;
    }
    QList<float> angles;
    for (int a = 0; a < mol->getNbAtoms(); ++a) angles << 0.0f;
    state.ResumeTiming();
    if (state.range(0)) d.buildNeighbourCells();
    else d.dropNeighbourCells();
    for (int a = 0; a < n; ++a) d.del_int(a, meshes, angles, false);
  }
  state.counters["atoms"] = double(mol->getNbAtoms());
  state.counters["processed"] = double(n);
}
// Cells over all atoms; the plain scan over the first 1000 atoms only.
BENCHMARK(BM_InteriorDeletion)->Args({1, 1, 20})->Args({0, 0, 20})->Args({1, 1, 40})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return runViewerBenchmarks(argc, argv); }
