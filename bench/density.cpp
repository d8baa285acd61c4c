// The density of the multipolar model, the kernel of every map and of the
// critical-point search: points per second of the density alone and with
// its analytic gradient and Hessian, for the L-alanine molecule (13 atoms)
// and for its crystal (every operator and the neighbouring cells, 1404
// copies, binned per set-up), on one core; and the whole CRIT command,
// every kind of point of the molecule.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "properties/core/dispatcher.h"
#include "properties/density/density.h"
#include "properties/density/density_model.h"
#include "properties/model/contrib.h"
#include "properties/model/library.h"
#include "properties/model/param_reader.h"
#include "properties/model/symmetry.h"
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
  // The total density of the atoms under the kept operators.
  void setup(const std::string& codes) {
    vzerna::sym_to_keep_defined(st, codes);
    st.calcul_option.denstype = "TOT ";
    const vzerna::Molecule& m = st.params.dens_molecul;
    vzerna::ContribList list;
    int n = 0;
    vzerna::symopatome2(st, st.symmmodule.keep, m, list, n, "CONTRIB", "SELE", m.natm * st.symmmodule.keep.nsym,
                        m.maskatom, vzerna::cartesian_frame(m));
    vzerna::density_setup(st, std::move(list), n);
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
void density_points(benchmark::State& state, const std::string& codes, const char* label) {
  BenchSession b(std::string("points") + std::to_string(Order) + std::to_string(codes.size()));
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

// CRIT of the static total density, every kind of point of the molecule.
void BM_CritAllKindsMolecule(benchmark::State& state) {
  BenchSession b("crit");
  for (auto _ : state) {
    {
      std::ofstream f(b.dir / "cmd.inp");
      f << "STAT\nTOT\n55501\ncp.dat\nA\n\n\n";
    }
    b.st.run.command.close();
    b.st.run.command.clear();
    b.st.run.command.open(b.dir / "cmd.inp");
    fs::remove(b.dir / "cp.dat");
    fs::remove(b.dir / "Gcp_Vcp.dat");
    vzerna::select(b.st, "CRIT");
    b.console.str("");
  }
  state.SetLabel("CRIT STAT TOT 55501 kind A, 13 atoms");
}
BENCHMARK(BM_CritAllKindsMolecule)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

// Measured when written (Release, one core of the build machine, others busy):
//   BM_DensityMolecule          437 k points/s   (13 copies)
//   BM_DensityDerivsMolecule    239 k points/s   (13 copies, rho, gradient, Hessian)
//   BM_DensityCrystal            26 k points/s   (1404 copies, ~70 within 8 A)
//   BM_DensityDerivsCrystal      17 k points/s
//   BM_CritAllKindsMolecule      58 ms           (12 bond points, paths, files)
