// The density of the multipolar model, the kernel of every map and of the
// critical-point search: points per second of the density alone and with
// its analytic gradient and Hessian, for the L-alanine molecule (13 atoms)
// and for its crystal (every operator and the neighbouring cells, 1404
// copies, binned per set-up), on one core; and the whole CRIT command,
// every kind of point of the molecule and of the crystal.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "alanine_session.h"
#include "properties/core/dispatcher.h"
#include "properties/core/run_io.h"
#include "properties/density/density.h"
#include "properties/density/density_model.h"
#include "properties/model/contrib.h"
#include "properties/model/library.h"
#include "properties/model/param_reader.h"
#include "properties/model/symmetry.h"
#include "properties/potential/energy.h"
#include "properties/state/vzerna_state.h"

namespace {

namespace fs = std::filesystem;
using vzerna::Vec3;

using zbench::BenchSession;

// Every operator of P 21 21 21 in the cell and its 26 neighbours.
std::string crystal_codes() {
  std::string s;
  for (int op = 1; op <= 4; ++op)
    for (int i = 4; i <= 6; ++i)
      for (int j = 4; j <= 6; ++j)
        for (int k = 4; k <= 6; ++k) s += std::to_string(i) + std::to_string(j) + std::to_string(k) + "0" + std::to_string(op) + " ";
  return s;
}

template <int Order>
void density_points(benchmark::State& state, const std::string& codes, const char* label,
                    const std::string& model = "examples/first-run/true.par") {
  BenchSession b(std::string("points") + std::to_string(Order) + std::to_string(codes.size()), model);
  b.setup(codes);
  const vzerna::DensityModel& dm = b.st.densitymodule.model;
  const auto pts = b.points(4096);
  double sink = 0.0;
  for (auto _ : state) {
    vzerna::DensityDerivs d;
    for (const Vec3& p : pts) {
      if (Order == 0) {
        sink += vzerna::eval_density_value(dm, p);
      } else {
        vzerna::eval_density(dm, p, 2, d);
        sink += d.rho + d.grad[0] + d.hess[0];
      }
    }
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pts.size()));
  state.SetLabel(std::string(label) + ", " + std::to_string(dm.copies.size()) + " copies");
}

void BM_DensityMolecule(benchmark::State& s) { density_points<0>(s, "55501", "rho"); }
void BM_DensityDerivsMolecule(benchmark::State& s) { density_points<2>(s, "55501", "rho, grad, Hessian"); }
void BM_DensityCrystal(benchmark::State& s) { density_points<0>(s, crystal_codes(), "rho"); }
void BM_DensityDerivsCrystal(benchmark::State& s) { density_points<2>(s, crystal_codes(), "rho, grad, Hessian"); }
BENCHMARK(BM_DensityMolecule)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DensityDerivsMolecule)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DensityCrystal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DensityDerivsCrystal)->Unit(benchmark::kMillisecond);

// The cubic perovskite under its 24 point operators in the cell and its 26
// neighbours: the copies on one site with one density are summed once
// (one run on one core: 18.9 ms for the 4096 points, 105 ms when every
// copy was evaluated).
std::string cubic_codes() {
  std::string s;
  for (int op = 1; op <= 24; ++op)
    for (int i = 4; i <= 6; ++i)
      for (int j = 4; j <= 6; ++j)
        for (int k = 4; k <= 6; ++k)
          s += std::to_string(i) + std::to_string(j) + std::to_string(k) + (op < 10 ? "0" : "") + std::to_string(op) + " ";
  return s;
}
void BM_DensityDerivsPerovskite(benchmark::State& s) {
  density_points<2>(s, cubic_codes(), "rho, grad, Hessian", "tests/data/perovskite/srtio3_true.par");
}
BENCHMARK(BM_DensityDerivsPerovskite)->Unit(benchmark::kMillisecond);

// The density's set-up of a crystal's critical-point search (AUTO) for the
// 28-atom salt: the copies of the cell and its margin, the atoms' radial
// tables and the bins of the copies, on 1 and 4 threads (wall time).
void BM_DensitySetUpCrystal(benchmark::State& state) {
  BenchSession b("setupx", "properties/tests/data/aminopyridinium-maleate.par");
  ::setenv("ZERNA_THREADS", std::to_string(state.range(0)).c_str(), 1);
  b.st.calcul_option.denstype = "TOT ";
  vzerna::ContribList kept;
  int n = 0;
  b.kept_copies(crystal_codes(), kept, n);
  for (auto _ : state) vzerna::density_setup(b.st, kept, n, vzerna::CopyScope::crystal);
  ::unsetenv("ZERNA_THREADS");
  const vzerna::DensityModel& dm = b.st.densitymodule.model;
  state.SetLabel(std::to_string(dm.copies.size()) + " copies, " + std::to_string(dm.bin_items.size()) + " bin entries, " +
                 std::to_string(state.range(0)) + " threads");
}
BENCHMARK(BM_DensitySetUpCrystal)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The CRIT command with the answers after its word, run for every
// iteration of the state (its files removed before), on `threads` threads
// (0: as the environment says).
void crit_runs(benchmark::State& state, BenchSession& b, const std::string& answers, int threads = 0) {
  if (threads > 0) ::setenv("ZERNA_THREADS", std::to_string(threads).c_str(), 1);
  for (auto _ : state) {
    {
      std::ofstream f(b.dir / "cmd.inp");
      f << answers;
    }
    vzerna::open_command_file(b.st, (b.dir / "cmd.inp").string());
    fs::remove(b.dir / "cp.dat");
    fs::remove(b.dir / "Gcp_Vcp.dat");
    vzerna::select(b.st, "CRIT");
    b.console.str("");
  }
  if (threads > 0) ::unsetenv("ZERNA_THREADS");
}

// CRIT of the static total density, every kind of point of the molecule.
void BM_CritAllKindsMolecule(benchmark::State& state) {
  BenchSession b("crit");
  crit_runs(state, b, "STAT\nTOT\n55501\ncp.dat\nA\n\n\n");
  state.SetLabel("CRIT STAT TOT 55501 kind A, 13 atoms");
}
BENCHMARK(BM_CritAllKindsMolecule)->Unit(benchmark::kMillisecond)->Iterations(3);

// CRIT of every kind of point of the crystal (AUTO): the pairs, the seeds
// over the cell and the Morse count, on 1 and on 8 threads (wall time).
void BM_CritAllKindsCrystal(benchmark::State& state) {
  BenchSession b("critx");
  crit_runs(state, b, "STAT\nTOT\nAUTO\ncp.dat\nA\n\n\n", static_cast<int>(state.range(0)));
  state.SetLabel("CRIT STAT TOT AUTO kind A, L-alanine crystal, " + std::to_string(state.range(0)) + " threads");
}
BENCHMARK(BM_CritAllKindsCrystal)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The same for a crystal of 28 atoms in the asymmetric unit, two ions
// (P 21 21 21, the invented model of the critical-point tests, one carbon
// with contracted multipoles) on 1, 2, 4 and 8 threads: wall time of the
// whole command.
void BM_CritAllKindsSalt(benchmark::State& state) {
  BenchSession b("critsalt", "properties/tests/data/aminopyridinium-maleate.par");
  crit_runs(state, b, "STAT\nTOT\nAUTO\ncp.dat\nA\n\n\n", static_cast<int>(state.range(0)));
  state.SetLabel("CRIT STAT TOT AUTO kind A, 28-atom salt crystal, " + std::to_string(state.range(0)) + " threads");
}
BENCHMARK(BM_CritAllKindsSalt)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// CRIT of the crystal's electrostatic potential (AUTO), the bond points
// about O1 of L-alanine (its stencils' evaluations go to the threads), on
// 1 and 4 threads (60 iterations of the 3D descent, to keep it short):
// wall time of the whole command.
void BM_CritElecCrystal(benchmark::State& state) {
  BenchSession b("critelec");
  vzerna::install_potential_services(b.st);
  crit_runs(state, b, "ELEC\nTOT\nAUTO\ncp.dat\nB\nO1\n60\n", static_cast<int>(state.range(0)));
  state.SetLabel("CRIT ELEC TOT AUTO kind B about O1, 60 iterations, L-alanine crystal, " + std::to_string(state.range(0)) + " threads");
}
BENCHMARK(BM_CritElecCrystal)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// Measured when written (Release, one core of a 15-core virtual machine busy
// with other builds, load 20 to 50; medians of six runs interleaved with the
// previous code, whose figures follow in brackets):
//   BM_DensityMolecule          0.83 us a point   [1.9]
//   BM_DensityDerivsMolecule     2.3 us           [4.1]
//   BM_DensityCrystal             13 us           [48]  (about 140 copies within reach)
//   BM_DensityDerivsCrystal       23 us           [86]
//   BM_CritAllKindsMolecule       68 ms main-thread CPU [67, with two bond points lost]
//   BM_CritAllKindsCrystal      1.25 s on 1 thread, 0.86 s on 8 (wall)
//
// BM_CritAllKindsSalt (Release, load 9 to 10 on the 15 cores, three runs
// each; wall time): 5.66 s on 1 thread, 3.03 s on 2, 1.64 s on 4 (3.45x),
// 1.09 s on 8; the same cp.dat for every count. The whole VZerna process
// on the same job, interleaved with the previous code (five runs each,
// medians, load 8 to 9): on 4 threads 1.66 s wall, 5.26 s CPU [1.58 s,
// 2.48 s]; on 1 thread 5.67 s [2.38 s]. The previous code scaled 1.5x on 4
// threads and missed the twelve rings and cages within 0.6 A of the
// contracted carbon (its count still 0: 28 48 29 9 against 28 48 35 15).
//
// BM_CritElecCrystal (Release, load 3 to 9 on the 15 cores, the previous
// code's binary run alternately with this one, two runs each; wall time):
// 8.6 s on 1 thread, 2.6 s on 4 [16.7 to 17.2 s on either: one thread
// only, and the Laplacians of the bond paths' points took the mixed terms
// of the Hessian too]. The same cp.dat for every count.
