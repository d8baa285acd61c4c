// Geometry kernels: the bond search of the connectivity table (cell grid
// over the symmetry-extended atom list), on models of 2,000 and 20,000
// entries (half of them EQUIV copies).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "core/errors.h"
#include "geometry/connectivity.h"
#include "model/param_reader.h"
#include "state/zerna_state.h"

namespace {

// Carbon atoms at the density of an organic crystal, in a cell of two
// operators; EQUIV 55502 doubles the list.
std::string crowded_model(int natom) {
  const double edge = std::cbrt(natom / 0.045) ;
  std::ostringstream s;
  s << "CELL " << edge << " " << edge << " " << edge << " 90.0 90.0 90.0 0.71073\n"
    << "SYMM 2 P\n X, Y, Z\n -X, 1/2+Y, -Z\nSCALE 1 1.0\nFMULT 1.0\nKAPPA 1\n 1.00 1.00\n"
    << "EQUIV 55502\nATOMS " << natom << "\n";
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int i = 0; i < natom; ++i)
    s << "ATOM " << i + 1 << " C" << i % 9999 + 1 << " MOL " << i / 9999 + 1 << " " << u(rng) << " " << u(rng)
      << " " << u(rng) << " 1.0 1 C\nZX C1 C2 MON K1\nUISO 0.02\n4.0 0.0\n";
  s << "STOP\n";
  return s.str();
}

void BM_BondSearch(benchmark::State& state) {
  const int natom = static_cast<int>(state.range(0));
  const auto dir = std::filesystem::temp_directory_path() / "zerna_bench_geometry";
  std::filesystem::create_directories(dir);
  {
    std::ofstream f(dir / "crowd.par");
    f << crowded_model(natom);
  }
  std::ostringstream console;
  zerna::ZernaState st;
  st.io.console = &console;
  st.filenames.DIR = dir.string() + "/";
  st.io.check.open(dir / "zerna.check");
  st.io.listing.open(dir / "zerna.out");
  zerna::file_para(st, "crowd.par");
  for (auto _ : state) {
    zerna::bonds(st);
    benchmark::DoNotOptimize(st.bondsmol.molec.nbonds.data());
  }
  state.counters["entries"] = st.bondsmol.molec.natoms_ext;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_BondSearch)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
