// The electrostatic potential of the multipolar model, the kernel of the
// ELEC maps, of CRIT on the potential and of the integrations: nanoseconds
// per copy and point with multipoles to hexadecapoles (the example's model,
// TOT) and spherical atoms only (NEU), for the molecule and for the crystal
// (every operator in the cell and its neighbours, AUTO-like: all copies
// within the 35 A window), and the molecule's 65^3 GR map.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "alanine_session.h"
#include "properties/core/dispatcher.h"
#include "properties/core/run_io.h"
#include "properties/model/contrib.h"
#include "properties/model/library.h"
#include "properties/model/param_reader.h"
#include "properties/model/symmetry.h"
#include "properties/potential/potential.h"
#include "properties/state/vzerna_state.h"

namespace {

// The potential of a type of the atoms under the kept operators.
void setup_potential(zbench::BenchSession& b, const std::string& codes, const std::string& type) {
  b.st.calcul_option.pottype = type;
  vzerna::ContribList list;
  int n = 0;
  b.kept_copies(codes, list, n);
  vzerna::potentials_setup(b.st, list, n);
}

// Every operator of P 21 21 21 in the cell and its neighbours up to two cells away.
std::string crystal_codes() {
  std::string s;
  for (int op = 1; op <= 4; ++op)
    for (int i = 3; i <= 7; ++i)
      for (int j = 4; j <= 6; ++j)
        for (int k = 3; k <= 7; ++k) s += std::to_string(i) + std::to_string(j) + std::to_string(k) + "0" + std::to_string(op) + " ";
  return s;
}

void potential_points(benchmark::State& state, const std::string& codes, const std::string& type) {
  zbench::BenchSession b("pot" + type + std::to_string(codes.size()));
  setup_potential(b, codes, type);
  const vzerna::PotentialModel& pm = b.st.potential.model;
  const auto pts = b.points(2048);
  double sink = 0.0;
  for (auto _ : state) {
    for (const vzerna::Vec3& p : pts) sink += vzerna::eval_potential(pm, p);
    benchmark::DoNotOptimize(sink);
  }
  const double copy_points = static_cast<double>(state.iterations()) * static_cast<double>(pts.size()) *
                             static_cast<double>(pm.copies.size());
  state.counters["ns_per_copy_point"] = benchmark::Counter(copy_points * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetLabel(type + ", " + std::to_string(pm.copies.size()) + " copies");
}

void BM_PotentialMolecule(benchmark::State& s) { potential_points(s, "55501", "TOT"); }
void BM_PotentialMoleculeSpherical(benchmark::State& s) { potential_points(s, "55501", "NEU"); }
void BM_PotentialCrystal(benchmark::State& s) { potential_points(s, crystal_codes(), "TOT"); }
void BM_PotentialCrystalSpherical(benchmark::State& s) { potential_points(s, crystal_codes(), "NEU"); }
BENCHMARK(BM_PotentialMolecule)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PotentialMoleculeSpherical)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PotentialCrystal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PotentialCrystalSpherical)->Unit(benchmark::kMillisecond);

// ELEC TOT GR: the molecule's 65^3 grid file, set-up included.
void BM_ElecGraspMolecule(benchmark::State& state) {
  zbench::BenchSession b("grasp");
  for (auto _ : state) {
    {
      std::ofstream f(b.dir / "cmd.inp");
      f << "TOT\nGR\n55501\n12\n";
    }
    vzerna::open_command_file(b.st, (b.dir / "cmd.inp").string());
    vzerna::select(b.st, "ELEC");
    b.console.str("");
  }
  state.SetLabel("ELEC TOT GR, 13 atoms, 65^3 points");
}
BENCHMARK(BM_ElecGraspMolecule)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

// Measured when written (Release, one core of the build machine, others busy):
//   BM_PotentialMolecule             42 ns per copy and point (TOT, 13 copies)
//   BM_PotentialMoleculeSpherical     9 ns                     (NEU)
//   BM_PotentialCrystal              57 ns                     (TOT, 3900 copies, those beyond 35 A counted)
//   BM_PotentialCrystalSpherical     15 ns                     (NEU)
//   BM_ElecGraspMolecule            1.8 s                      (65^3 points, set-up and file)
// After the monomials were built degree by degree (same conditions):
//   BM_PotentialMolecule             36 ns,  BM_PotentialCrystal  57 ns,
//   spherical-only 10 to 16 ns, BM_ElecGraspMolecule 1.5 s wall.
