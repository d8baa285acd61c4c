// The integration kernels: one atom pair of the pairwise energy (100 x 1202
// points, density of a multipolar L-alanine atom times a point-charge
// potential), and the focused order-7 cell estimate and the 27-point cell
// rule on the molecule's total density, on one core.
#include <benchmark/benchmark.h>

#include <cmath>

#include "alanine_session.h"
#include "properties/density/density.h"
#include "properties/integration/cell_rules.h"
#include "properties/integration/pair_integration.h"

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

}  // namespace

BENCHMARK_MAIN();
