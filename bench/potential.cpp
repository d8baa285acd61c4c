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

#include "properties/core/dispatcher.h"
#include "properties/model/contrib.h"
#include "properties/model/library.h"
#include "properties/model/param_reader.h"
#include "properties/model/symmetry.h"
#include "properties/potential/potential.h"
#include "properties/state/vzerna_state.h"

namespace {

namespace fs = std::filesystem;
using vzerna::Vec3;

// A batch session in a directory of its own on the example's model.
struct BenchSession {
  fs::path dir;
  vzerna::VZernaState st;
  std::ostringstream console;
  explicit BenchSession(const std::string& tag) {
    dir = fs::temp_directory_path() / ("vzerna_bench_" + tag);
    fs::create_directories(dir);
    st.io.listing.open(dir / "vzerna.out");
    st.io.check.open(dir / "vzerna.check");
    st.io.console = &console;
    st.run.pause = nullptr;
    st.filemodule.dirfile = dir.string() + "/";
    st.filemodule.inpexist = true;
    st.filemodule.iprt = vzerna::Stream::listing;
    st.filemodule.paramfil = "%" + std::string(ZERNA_SOURCE_DIR) + "/examples/first-run/true.par";
    vzerna::readpar(st, false);
    st.filemodule.tablfil = std::string(ZERNA_DATA_DIR) + "/zerna.tab";
    st.filemodule.wavefil = std::string(ZERNA_DATA_DIR) + "/WAVEF";
    st.filemodule.paramread = true;
    vzerna::set_library(st);
  }
  ~BenchSession() {
    st.io.listing.close();
    st.io.check.close();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // The potential of a type of the atoms under the kept operators.
  void setup(const std::string& codes, const std::string& type) {
    vzerna::sym_to_keep_defined(st, codes);
    st.calcul_option.pottype = type;
    const vzerna::Molecule& m = st.params.dens_molecul;
    vzerna::ContribList list;
    int n = 0;
    vzerna::symopatome2(st, st.symmmodule.keep, m, list, n, "CONTRIB", "SELE", m.natm * st.symmmodule.keep.nsym,
                        m.maskatom, vzerna::cartesian_frame(m));
    vzerna::potentials_setup(st, list, n);
  }
  // Points of a box around the molecule (in the unit cell for the crystal).
  std::vector<Vec3> points(int n) const {
    const vzerna::Molecule& m = st.params.dens_molecul;
    Vec3 lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
    for (const auto& a : m.atom) {
      const Vec3 p = vzerna::mat_vec(m.fract2orth, a.xyz);
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], p[k] - 2.0);
        hi[k] = std::max(hi[k], p[k] + 2.0);
      }
    }
    std::mt19937 g(17);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<Vec3> pts(static_cast<size_t>(n));
    for (Vec3& p : pts)
      for (int k = 0; k < 3; ++k) p[k] = lo[k] + u(g) * (hi[k] - lo[k]);
    return pts;
  }
};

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
  BenchSession b("pot" + type + std::to_string(codes.size()));
  b.setup(codes, type);
  const vzerna::PotentialModel& pm = b.st.potential.model;
  const auto pts = b.points(2048);
  double sink = 0.0;
  for (auto _ : state) {
    for (const Vec3& p : pts) sink += vzerna::eval_potential(pm, p);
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
  BenchSession b("grasp");
  for (auto _ : state) {
    {
      std::ofstream f(b.dir / "cmd.inp");
      f << "TOT\nGR\n55501\n12\n";
    }
    b.st.run.command.close();
    b.st.run.command.clear();
    b.st.run.command.open(b.dir / "cmd.inp");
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
