// Local-axes kernels: the automatic axes of every atom of a model of
// isolated L-alanine molecules (the selection of each atom's environment
// with its site-symmetry tests), and the octahedral site-symmetry test of
// six partners alone.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "alanine_grid.h"
#include "geometry/connectivity.h"
#include "localaxes/identification.h"
#include "localaxes/local_axes.h"
#include "model/axes_view.h"
#include "model/param_reader.h"
#include "sitesymmetry/site_symmetry.h"
#include "state/zerna_state.h"

namespace {

std::string alanine_grid(int per_edge) { return benchdata::alanine_grid(per_edge, per_edge, per_edge); }

// The state keeps a pointer to console, so console is declared before st and is destroyed after
// it.
struct Run {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "zerna_bench_localaxes";
  std::ostringstream console;
  zerna::ZernaState st;
  // Console, directory and check file are set up before file_para reads the model, and bonds comes
  // last because it works on the atoms just read. The slash is added because dir.string() ends
  // without one.
  explicit Run(const std::string& model) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "model.par") << model;
    st.io.console = &console;
    st.filenames.DIR = dir.string() + "/";
    st.io.check.open(dir / "zerna.check");
    zerna::file_para(st, "model.par");
    zerna::bonds(st);
  }
  ~Run() {
    // The check file lies inside dir, so it is closed before the directory is removed.
    st.io.check.close();
    std::filesystem::remove_all(dir);
  }
};

void BM_LocalAxesAllAtoms(benchmark::State& state) {
  Run run(alanine_grid(static_cast<int>(state.range(0))));
  zerna::ZernaAxes ax(run.st);
  for (auto _ : state) {
    // Atoms are numbered from 1, so the loop includes NATOM itself. One iteration covers the whole
    // model; divide its time by the atoms counter for the cost of one atom.
    for (int i = 1; i <= run.st.params.NATOM; ++i) {
      int a1 = 0, a2 = 0, a3 = 0;
      std::string type, label;
      zerna::local_axes_calc(ax.cx(), i, a1, a2, a3, type, label, zerna::kAxesTolDist, zerna::kAxesTolAngle,
                             zerna::kAxesTolVol);
      benchmark::DoNotOptimize(a1);
    }
  }
  state.counters["atoms"] = run.st.params.NATOM;
}
// The argument is the count along each of three edges, so 2 asks for 2 x 2 x 2 = 8 places and 5
// for 125.
BENCHMARK(BM_LocalAxesAllAtoms)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_OctahedronTest(benchmark::State& state) {
  std::ostringstream s;
  s << "CELL 10 10 10 90 90 90 0.71073\nSYMM 1 P\n X, Y, Z\nSCALE 1 1.0\nFMULT 1.0\nKAPPA 1\n 1.00 1.00\nATOMS 7\n";
  // Offsets from the central atom along the cell axes, in the length unit of the 10 x 10 x 10
  // cell. Dividing by 10 and adding 0.5 makes them fractions: 1.56 becomes 0.656 and -1.56 becomes
  // 0.344, so the cluster sits mid-cell, clear of the borders.
  const double d[7][3] = {{0, 0, 0}, {1.56, 0, 0}, {0, 1.56, 0}, {-1.56, 0, 0}, {0, -1.56, 0}, {0, 0, 1.56}, {0, 0, -1.56}};
  for (int i = 0; i < 7; ++i)
    s << "ATOM " << i + 1 << " " << (i ? "F" : "S") << i + 1 << " MOL 1 " << 0.5 + d[i][0] / 10 << " "
      << 0.5 + d[i][1] / 10 << " " << 0.5 + d[i][2] / 10 << " 1.0 1 " << (i ? "F" : "S")
      << "\nZX S1 F2 MON K1\nUISO 0.02\n4.0 0.0\n";
  s << "STOP\n";
  Run run(s.str());
  zerna::ZernaAxes ax(run.st);
  for (auto _ : state) {
    // Numbers of the six partners in file order, the centre being atom 1; the opposite pairs are 2
    // and 4, 3 and 5, 6 and 7. The array, strings and score are set anew in each pass so that
    // every test starts from the same input.
    std::array<int, 6> nbr = {2, 3, 4, 5, 6, 7};
    std::string label, axes;
    float score = 2.0f;
    benchmark::DoNotOptimize(zerna::symmcheck6(ax.cx(), 1, nbr, "Oh", 0.04f, 4.0f, 0.1f, label, axes, score));
  }
}
BENCHMARK(BM_OctahedronTest)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
