// Direct Fourier summation of the FOUR command: a 100 x 100 plane from about
// 8,000 coefficients (a whole-sphere list to 1 / A in a 6 x 12 x 6 A cell),
// all threads and one; prints time per map and per point x coefficient.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <sstream>

#include "properties/grids/fourier_maps.h"
#include "properties/grids/grids.h"
#include "properties/grids/reflections.h"
#include "properties/model/cell.h"
#include "properties/state/vzerna_state.h"

namespace {

void set_up(vzerna::VZernaState& st, std::ostringstream& sink) {
  using namespace vzerna;
  st.io.console = &sink;
  st.filemodule.inpexist = true;
  Molecule& m = st.params.dens_molecul;
  m.cell_abc = {5.93, 12.26, 5.79};
  m.cell_abg = {90, 90, 90};
  DataModule& d = st.datamodule;
  d.fourtype = "FCAL";
  std::mt19937 g(7);
  std::normal_distribution<double> n(0.0, 3.0);
  // The limits just enclose the sphere s2 <= 1, which reaches 2 x edge along each axis: 11.86,
  // 24.52 and 11.58. A larger cell needs wider loops.
  for (int h = -12; h <= 12; ++h)
    for (int k = -25; k <= 25; ++k)
      for (int l = 0; l <= 12; ++l) {
        // No cross terms, which holds only while the cell angles are all 90.
        const double s2 = 0.25 * (h * h / (5.93 * 5.93) + k * k / (12.26 * 12.26) + l * l / (5.79 * 5.79));
        // Keeps one of each pair hkl, -h-k-l: (1,0,0) stays, (-1,0,0) goes; (0,0,0) stays too.
        if (s2 > 1.0 || (l == 0 && (k < 0 || (k == 0 && h < 0)))) continue;
        Observation o;
        o.hkl = {h, k, l};
        o.fobs = n(g);
        o.fcal = n(g);
        d.observ.push_back(o);
      }
  d.noall = d.noall_hemisph = d.noall_merged = static_cast<int>(d.observ.size());
  st.calcul_option.grdmode = "PL";
  GridModule& gm = st.gridmodule;
  gm.nnx = gm.nny = 100;
  gm.nnz = 1;
  gm.dpuv = 0.05;
  // The 5 A sides at steps of 0.05 give the 100 x 100 points; change these together with
  // gridvalue's size.
  gm.uuvvww = {-2.5, -2.5, 0.0, 2.5, 2.5, 0.0};
  gm.gridvalue.assign(100 * 100, 0.0);
  PlanModule& pm = st.planmodule;
  pm.tvx = {0.3, 0.2, 0.1};
  // Dividing by the edges turns A into cell fractions, again for right angles only.
  pm.vox = {1.0 / 5.93, 0, 0};
  pm.voy = {0, 1.0 / 12.26, 0};
  pm.voz = {0, 0, 1.0 / 5.79};
}

void BM_direct_plane(benchmark::State& s) {
  vzerna::VZernaState st;
  std::ostringstream sink;
  set_up(st, sink);
  st.tf_module.threads = static_cast<int>(s.range(0));
  const size_t nref = st.datamodule.observ.size();
  for (auto _ : s) {
    vzerna::charj2four(st);
    // Drops the text of each map, so the buffer does not grow with the iterations.
    sink.str("");
    benchmark::DoNotOptimize(st.gridmodule.gridvalue.data());
  }
  s.counters["coefficients"] = static_cast<double>(nref);
  // Inverted rate, so time over work: with 8,000 coefficients the value is 0.08, and a 40 ms map
  // reads 0.5 ns.
  s.counters["ns_per_point_coef"] = benchmark::Counter(
      static_cast<double>(nref) * 1e4 * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_direct_plane)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
