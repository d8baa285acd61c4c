// Interaction energies of ENER between two atoms of L-alanine 6.2 A apart
// (C1 and O2 one cell along a): one pair by spherical
// integration (100 x 1202 points around the density atom, potential of
// the other atom at each), and one pair by the multipole series with the
// moments of both copies.
#include <benchmark/benchmark.h>

#include <fstream>

#include "alanine_session.h"
#include "properties/core/dispatcher.h"
#include "properties/core/run_io.h"
#include "properties/potential/energy.h"

namespace {

// One ENER run sets the contributing lists of the pair.
void ener_pair(zbench::BenchSession& b, const std::string& type) {
  vzerna::install_potential_services(b.st);
  const std::filesystem::path cmd = b.dir / "ener.inp";
  std::ofstream(cmd) << "TOT\nATOM\n7\nEND\n55501\nATOM\n2\nEND\n65501\n" << type << "\n";
  vzerna::open_command_file(b.st, cmd.string());
  vzerna::select(b.st, "ENER");
}

void BM_EnerPairSpherical(benchmark::State& s) {
  zbench::BenchSession b("ener_sp");
  ener_pair(b, "SP");
  for (auto _ : s) benchmark::DoNotOptimize(vzerna::energy_calculation(b.st, "TOT", "TOT", false));
}
BENCHMARK(BM_EnerPairSpherical)->Unit(benchmark::kMillisecond);

void BM_EnerPairSeries(benchmark::State& s) {
  zbench::BenchSession b("ener_bu");
  ener_pair(b, "BU");
  for (auto _ : s) benchmark::DoNotOptimize(vzerna::energy_calculation(b.st, "TOT", "TOT", true));
}
BENCHMARK(BM_EnerPairSeries)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// Measured (Release, one core, the machine shared with other builds):
//   BM_EnerPairSpherical   12 to 14 ms CPU per pair (radial functions once per
//                          shell, harmonics once per direction; 53 to 73 ms
//                          when every point evaluated the whole density)
//   BM_EnerPairSeries      0.4 to 0.6 ms (moments of both lists rebuilt per call)
