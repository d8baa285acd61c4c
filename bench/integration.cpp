// The integration kernels: one atom pair of the pairwise energy (100 x 1202
// points, density of a multipolar L-alanine atom times a point-charge
// potential), and the focused order-7 cell estimate and the 27-point cell
// rule on the molecule's total density, on one core; the wall time of the
// basin integration of the molecule in its crystal on one and eight threads,
// and of the order-5 and order-7 integrations of the crystal's potential on
// one to eight.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>

#include "alanine_session.h"
#include "properties/core/dispatcher.h"
#include "properties/core/run_io.h"
#include "properties/density/density.h"
#include "properties/integration/basins.h"
#include "properties/integration/cell_rules.h"
#include "properties/integration/pair_integration.h"
#include "properties/potential/energy.h"

namespace {

using vzerna::Vec3;

// The molecule alone (identity only).
struct Molecule13 : zbench::BenchSession {
  Molecule13() : zbench::BenchSession("integration") { setup("55501"); }
};

void BM_PairQuadrature(benchmark::State& state) {
  Molecule13 m;
  const Vec3 b = m.st.atom_contrib.contrib_dens[2].atomuv;
  const vzerna::PairPotential coulomb = [&](const Vec3& p, int, const std::string&) {
    return 1.0 / std::sqrt((p[0] - b[0]) * (p[0] - b[0]) + (p[1] - b[1]) * (p[1] - b[1]) + (p[2] - b[2]) * (p[2] - b[2]));
  };
  double e = 0.0;
  for (auto _ : state) {
    e += vzerna::integra_atompairwise_spheric(m.st, 1, 3, "TOT", "TOT", coulomb);
    benchmark::DoNotOptimize(e);
  }
  state.counters["pairs/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PairQuadrature)->Unit(benchmark::kMillisecond);

// Evaluations per second of the cell estimates on the total density, cells
// of 0.2 A around the first atom.
void BM_CellRules(benchmark::State& state) {
  Molecule13 m;
  const vzerna::DensityModel& dm = m.st.densitymodule.model;
  const Vec3 c0 = m.st.atom_contrib.contrib_dens[0].atomuv;
  long long evals = 0;
  auto f = [&](const vzerna::CellPoint& p) {
    ++evals;
    return vzerna::eval_density_value(dm, p);
  };
  const vzerna::CellPoint h{0.1, 0.1, 0.1};
  const vzerna::Rule27 r = vzerna::rule27(h);
  double s = 0.0;
  int k = 0;
  for (auto _ : state) {
    const vzerna::CellPoint c{c0[0] + 0.2 * (k % 7), c0[1] + 0.2 * (k / 7 % 7), c0[2] + 0.1};
    ++k;
    s += state.range(0) == 7 ? vzerna::order7_cell(f, c, h, f(c), 0.0) : vzerna::rule27_mean(f, c, r);
    benchmark::DoNotOptimize(s);
  }
  state.counters["evaluations/s"] = benchmark::Counter(static_cast<double>(evals), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CellRules)->Arg(7)->Arg(27);

// The molecule with its neighbours (the crystal around it) and the fast
// density tables of every copy.
struct Crystal : zbench::BenchSession {
  Crystal() : zbench::BenchSession("basins") {
    setup("55501 55502 55503 55504 45501 65501 54501 56501 55401 55601");
    vzerna::ContribList list = st.atom_contrib.contrib_dens;
    vzerna::density_interp_setup(st, list, static_cast<int>(list.size()));
    vzerna::fast_density_setup(st);
  }
};

// Evaluations per second of the fast density (arg 0) and of the full model
// density (arg 1) in the crystal, and per contributing copy within 8 A.
void BM_FastDensity(benchmark::State& state) {
  Crystal c;
  const auto pts = c.points(4096);
  size_t k = 0;
  double s = 0.0;
  long long within = 0;
  for (const Vec3& p : pts)
    for (const auto& e : c.st.atom_contrib.contrib_dens) {
      const double d2 = (p[0] - e.atomuv[0]) * (p[0] - e.atomuv[0]) + (p[1] - e.atomuv[1]) * (p[1] - e.atomuv[1]) +
                        (p[2] - e.atomuv[2]) * (p[2] - e.atomuv[2]);
      within += d2 < 64.0;
    }
  for (auto _ : state) {
    const Vec3& p = pts[k++ % pts.size()];
    s += state.range(0) == 0 ? vzerna::topo_fastrho(c.st, p) : vzerna::eval_density_value(c.st.densitymodule.model, p);
    benchmark::DoNotOptimize(s);
  }
  state.counters["evaluations/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["atoms within 8 A"] = static_cast<double>(within) / static_cast<double>(pts.size());
}
BENCHMARK(BM_FastDensity)->Arg(0)->Arg(1);

// Value and gradient of the fast density together per second, and per
// contributing copy within 8 A, at the points of BM_FastDensity.
void BM_FastGradient(benchmark::State& state) {
  Crystal c;
  const auto pts = c.points(4096);
  size_t k = 0;
  double s = 0.0;
  Vec3 g{};
  for (auto _ : state) {
    double v = 0.0;
    vzerna::topo_fastgrad(c.st, pts[k++ % pts.size()], v, g);
    s += v + g[0];
    benchmark::DoNotOptimize(s);
  }
  state.counters["evaluations/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FastGradient);

// Gradient-path steps per second on the fast density: its own gradient
// (arg 1) or central differences (arg 0, as potential basins take them).
void BM_PathSteps(benchmark::State& state) {
  Crystal c;
  const auto pts = c.points(1024);
  vzerna::PathField f = vzerna::fast_density_field(c.st);
  if (state.range(0) == 0) f.gradient = nullptr;
  size_t k = 0;
  Vec3 x = pts[0], y{};
  for (auto _ : state) {
    if (!vzerna::topo_grstep(f, x, y) || k % 64 == 0) y = pts[(k / 64) % pts.size()];
    x = y;
    ++k;
  }
  state.counters["steps/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PathSteps)->Arg(0)->Arg(1);

// Wall time of ZC (INTE over the density basins) of the molecule in its
// crystal: every copy of a 5 x 5 x 5 block of cells contributing, the 13
// basins of the identity copy flagged, a box of n points per axis
// (46: about 0.2 A steps, the crystal test's grid). Args: threads, n.
void BM_CrystalBasins(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  for (auto _ : state) {
    zbench::BenchSession b("zc_" + std::to_string(threads) + "_" + std::to_string(n));
    b.st.integration.threads = threads;
    const std::string g = std::to_string(n);
    const std::filesystem::path cmd = b.dir / "zc.inp";
    std::ofstream(cmd) << "DEN\nTOT\n+ALL\nEND\nXTAL\nZC\n+ALL\nEND\n2.5\n\n\n" << g << " " << g << " " << g << "\n\nN\n";
    vzerna::open_command_file(b.st, cmd.string());
    vzerna::select(b.st, "INTE");
  }
}
BENCHMARK(BM_CrystalBasins)->Args({1, 24})->Args({8, 24})->Args({1, 46})->Args({8, 46})->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// INTE of the potential on the box grid by `rule` in the crystal of AUTO,
// where every point sums the potential of the whole sphere of copies: n
// points per axis, 3 A around the molecule. Args: threads, n.
void crystal_potential_rule(benchmark::State& state, const std::string& rule) {
  const int threads = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  for (auto _ : state) {
    zbench::BenchSession b(rule + "pot_" + std::to_string(threads) + "_" + std::to_string(n));
    vzerna::install_potential_services(b.st);
    b.st.integration.threads = threads;
    const std::string g = std::to_string(n);
    const std::filesystem::path cmd = b.dir / (rule + ".inp");
    std::ofstream(cmd) << "POT\nTOT\n+ALL\nEND\nAUTO\n" << rule << "\n3.0\n\n\n" << g << " " << g << " " << g << "\n\nN\n";
    vzerna::open_command_file(b.st, cmd.string());
    vzerna::select(b.st, "INTE");
  }
}

// Wall time of Z5 (order 5 with zooming).
void BM_CrystalPotentialZ5(benchmark::State& state) { crystal_potential_rule(state, "Z5"); }
BENCHMARK(BM_CrystalPotentialZ5)->Args({1, 3})->Args({8, 3})->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// Wall time of O7 (focused order 7).
void BM_CrystalPotentialO7(benchmark::State& state) { crystal_potential_rule(state, "O7"); }
BENCHMARK(BM_CrystalPotentialO7)->Args({1, 9})->Args({4, 9})->Args({8, 9})->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

// Measured (Release, the machine shared with other builds, load 15 to 20 on
// 8 cores, so the wall times are upper bounds):
//   BM_FastDensity/0        6.2 us per point (71 copies within 8 A)
//   BM_PathSteps            28 us per step (six fast densities)
//   BM_CrystalBasins/1/46   910 s wall, 675 s CPU
//   BM_CrystalBasins/8/46   402 s wall
// At 0.2 A about four fifths of the path steps are those of the border
// cells of the cell loop, one fifth those of the labels.
// With the fast density's own gradient (one core each, load 8 to 10):
//   BM_FastDensity/0        2.7 us per point (39 ns per copy within 8 A)
//   BM_FastGradient         4.5 us per point (63 ns per copy), 1.6 values
//   BM_PathSteps/0          34 us per step (twelve fast densities)
//   BM_PathSteps/1          10 us per step (two gradients)
//   BM_CrystalBasins/1/46   378 s wall, 376 s CPU (765 s, 748 s with
//                           differences on the same machine)
// The precise density of the cell loop is now about half of the time.
// With the exponentials four at a time, the spherical terms grouped by
// exponential and the entries of the last gathering reused (one core, the
// earlier code run just before on the same core; the machine's speed
// varies by a fifth from run to run):
//   BM_FastDensity/1        9.7 us per point (13.5 before)
//   BM_CellRules            600k evaluations/s (450k)
//   BM_PathSteps/1          7.1 us per step (8.5)
//   BM_CrystalBasins/1/24   51 s (60 to 65 s)
//   BM_CrystalBasins/1/46   235 s alone, 258 to 293 s beside another run
//   BM_CrystalBasins/8/46   32.5 s
// With the cells within 0.25 A of a nucleus (not a hydrogen's) always
// refined, their rough parts cut to 0.05 A on grids coarser than 0.25 A
// (one core, interleaved runs, load 8 to 15):
//   BM_CrystalBasins/1/24   24 to 26 s (18.7 to 20.1 s before)
// O7 of the crystal's potential with AUTO, 9 points per axis (taskset on 8
// of 15 cores, load 1.5 to 3), before and after its passes were shared out:
//   BM_CrystalPotentialO7/1/9   4.41 s   4.28 s
//   BM_CrystalPotentialO7/4/9   4.45 s   1.28 s
//   BM_CrystalPotentialO7/8/9   4.40 s   0.71 s
