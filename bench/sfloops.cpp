// Reflection loops with derivatives and the normal-matrix accumulation.
//
// - Spherical (Gaussian scatterers) and multipolar (hexadecapole level)
//   loops refining coordinates, displacements, occupancies (and for the
//   multipolar model populations and kappas), also with an elliptical kappa
//   set: time per reflection x atom x operator term, reported as the
//   counter "ns/term".
// - The xylitol-sized pass with every derivative, on one thread and on a
//   team, alone and beside a load generator on every other core.
// - Accumulation of weighted derivative vectors into the packed triangle:
//   the blocked rank-k update (on one and on eight threads) against the
//   one-reflection-at-a-time update on the same vectors, reported as
//   GFLOP/s (two flops per element and reflection).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iomanip>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <cblas.h>

#include "Lib/thread_team.h"
#include "core/run_threads.h"
#include "model/param_reader.h"
#include "scattering/atomic_tables.h"
#include "sfloops/normal_accum.h"
#include "sfloops/sfloops.h"
#include "state/zerna_state.h"
#include "load_generator.h"
#include "xylitol_fixture.h"

namespace {

using namespace zerna;

// A P 21 21 21 model of n atoms of types C, N, O at level `level`, with
// reflections up to s = smax, every coordinate, displacement, occupancy
// (and, for a multipolar level, population and kappa) refined.
struct BenchModel {
  std::filesystem::path dir;
  std::unique_ptr<ZernaState> st;
  long terms = 0;

  // full: the whole triangle is stored; otherwise the diagonal only, which
  // leaves the cost of the loop itself. elliptical: the O atoms' kappa set
  // is an elliptical one (its six components refined with the kappas).
  BenchModel(int natom, const char* level, float smax, bool refine_pops, bool full = true, bool elliptical = false) {
    dir = std::filesystem::temp_directory_path() / ("zerna_bench_sfl_" + std::to_string(natom) + level);
    std::filesystem::create_directories(dir);
    st = std::make_unique<ZernaState>();
    st->io.check.open(dir / "zerna.check");
    st->io.listing.open(dir / "zerna.out");
    st->filenames.DIR = dir.string() + "/";
    std::mt19937 g(12345);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::ostringstream t;
    t << std::fixed << std::setprecision(4);
    t << "CELL 12.0 14.0 16.0 90.0 90.0 90.0 0.71073\nSYMM 4 P\n X, Y, Z\n 1/2-X, -Y, 1/2+Z\n"
         " -X, 1/2+Y, 1/2-Z\n 1/2+X, 1/2-Y, -Z\nSCALE 1 1.0\nFMULT 1.0\nBOVER 0.0 ISO\n"
         "KAPPA 3\n 0.98 1.05\n 1.02 0.95\n"
      << (elliptical ? "E 1.01 0.97 1.04 0.02 -0.01 0.03 0.97" : " 1.01 0.97") << "\nATOMS " << natom << "\n";
    const char* types[3] = {"C", "N", "O"};
    for (int a = 0; a < natom; ++a) {
      t << "ATOM " << a + 1 << " A" << a + 1 << " MOL 1 " << u(g) << " " << u(g) << " " << u(g) << " 1.0 1 "
        << types[a % 3] << "\nZX " << (a + 1) % natom + 1 << " " << (a + 2) % natom + 1 << " " << level << " K" << (a % 3) + 1 << " V0 M0 Q0\n";
      if (a % 2)
        t << "UANI 0.012 0.018 0.025 0.002 -0.001 0.003\n";
      else
        t << "UISO 0.02\n";
      const int npop = std::string(level) == "HEX" ? 26 : 2;
      for (int j = 0; j < npop; ++j) t << (j == 0 ? 4.0f : 0.05f * (u(g) - 0.5f)) << (j % 10 == 9 ? "\n" : " ");
      if (npop % 10 != 0) t << "\n";
    }
    t << "STOP\n";
    {
      std::ofstream f(dir / "bench.par");
      f << t.str();
    }
    file_para(*st, "bench.par");
    st->runfiles.TABLFILE = std::string(ZERNA_DATA_DIR) + "/zerna.tab";
    st->runfiles.WAVEFILE = std::string(ZERNA_DATA_DIR) + "/WAVEF";
    readtab(*st);
    st->options.NREFMODE = 2;
    set_run_threads(*st, 1);  // figures per core

    Data& d = st->data;
    d.refl = zbench::octant_reflections(*st, smax, 20);
    d.nobs = static_cast<int32_t>(d.refl.size());
    l_loof(*st);
    for (Reflection& r : d.refl) {
      r.yobs = r.ycalc;
      r.sigma_w = r.sigma_obs = 0.02f * r.ycalc + 1.0f;
    }

    // Refined positions and the normal-matrix storage.
    std::vector<int> pos;
    const Indices& x = st->indices;
    for (int a = 0; a < natom; ++a) {
      const int p = x.xyz[static_cast<size_t>(3 * a)];
      for (int k = 0; k < 4; ++k) pos.push_back(p + k);
      for (int k = 0; k < (a % 2 ? 6 : 1); ++k) pos.push_back(p + 4 + k);
      if (refine_pops)
        for (int k = 0; k < 26; ++k) pos.push_back(p + 10 + k);
    }
    if (refine_pops)
      for (int q = 0; q < 3; ++q) {
        for (int c = 0; c < (elliptical && q == 2 ? 6 : 1); ++c) pos.push_back(x.p_kappa1[static_cast<size_t>(q)] + c);
        pos.push_back(x.p_kappa2[static_cast<size_t>(q)]);
      }
    zbench::refine_positions(*st, pos, full);
    terms = static_cast<long>(d.nobs) * natom * st->symmmodule.NSYM;
  }
  ~BenchModel() {
    st.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// Runs `pass` as the benchmark body and reports the mean wall time of one
// reflection x atom x operator term in nanoseconds.
template <class F>
void time_terms(benchmark::State& state, long terms, F pass) {
  double ns = 0.0;
  long n = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    pass();
    ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    ++n;
  }
  state.counters["ns/term"] = n > 0 ? ns / (static_cast<double>(n) * terms) : 0.0;
  state.counters["terms"] = static_cast<double>(terms);
}

// Argument 1: 1 full normal matrix, 0 its diagonal only.
void BM_SphericalLoopWithDerivatives(benchmark::State& state) {
  BenchModel m(static_cast<int>(state.range(0)), "COR", 0.6f, false, state.range(1) != 0);
  time_terms(state, m.terms, [&] { loof_gausph(*m.st); });
  state.counters["nvar"] = m.st->refinement.NVAR;
}
BENCHMARK(BM_SphericalLoopWithDerivatives)
    ->Args({30, 1})
    ->Args({100, 1})
    ->Args({100, 0})
    ->Unit(benchmark::kMillisecond);

void BM_MultipolarLoopWithDerivatives(benchmark::State& state) {
  BenchModel m(static_cast<int>(state.range(0)), "HEX", 0.6f, true, state.range(1) != 0);
  time_terms(state, m.terms, [&] { loof(*m.st); });
  state.counters["nvar"] = m.st->refinement.NVAR;
}
BENCHMARK(BM_MultipolarLoopWithDerivatives)
    ->Args({30, 1})
    ->Args({100, 1})
    ->Args({100, 0})
    ->Unit(benchmark::kMillisecond);

// The same with a third of the atoms (the O atoms) in an elliptical kappa
// set, whose valence factor is formed per operator: the cost of that path.
void BM_MultipolarLoopEllipticalSet(benchmark::State& state) {
  BenchModel m(static_cast<int>(state.range(0)), "HEX", 0.6f, true, state.range(1) != 0, true);
  time_terms(state, m.terms, [&] { loof(*m.st); });
  state.counters["nvar"] = m.st->refinement.NVAR;
}
BENCHMARK(BM_MultipolarLoopEllipticalSet)
    ->Args({30, 1})
    ->Args({100, 0})
    ->Unit(benchmark::kMillisecond);

// The xylitol-sized model (22 atoms, P 21 21 21, about 9,800 reflections,
// about 420 variables). Arguments: 1 full normal matrix, 0 its diagonal
// only (the pass itself); threads. ns/term is wall time per term.
// The xylitol-sized model in a folder of its own, with the selection
// (full matrix or its diagonal) and the thread count of the arguments.
struct XylitolRun {
  std::filesystem::path dir;
  std::unique_ptr<ZernaState> st = std::make_unique<ZernaState>();
  long terms = 0;
  XylitolRun(const benchmark::State& state, const char* folder)
      : dir(std::filesystem::temp_directory_path() / folder) {
    zbench::xylitol_state(*st, dir);
    zbench::xylitol_selection(*st, state.range(0) != 0);
    set_run_threads(*st, static_cast<int>(state.range(1)));
    terms = static_cast<long>(st->data.nobs) * 22 * st->symmmodule.NSYM;
  }
  ~XylitolRun() {
    st.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

void BM_XylitolPassWithDerivatives(benchmark::State& state) {
  XylitolRun x(state, "zerna_bench_xylitol");
  time_terms(state, x.terms, [&] { loof(*x.st); });
  state.counters["nvar"] = x.st->refinement.NVAR;
  state.counters["reflections"] = x.st->data.nobs;
}
BENCHMARK(BM_XylitolPassWithDerivatives)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 2})
    ->Args({0, 4})
    ->Args({0, 8})
    ->Args({1, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The xylitol-sized pass as BM_XylitolPassWithDerivatives, beside a load
// generator that keeps every other core of the machine busy: the pass on
// one thread has its core, the helpers of a team share theirs with the
// load. Arguments: full normal matrix (1) or its diagonal (0); threads.
void BM_XylitolPassBesideLoad(benchmark::State& state) {
  XylitolRun x(state, "zerna_bench_xylitol_load");
  loof(*x.st);  // the team and the work arrays exist before the load starts
  {
    zbench::LoadGenerator load(zbench::other_cores());
    time_terms(state, x.terms, [&] { loof(*x.st); });
  }
  state.counters["load_threads"] = zbench::other_cores();
}
BENCHMARK(BM_XylitolPassBesideLoad)
    ->Args({0, 1})
    ->Args({0, 8})
    ->Args({1, 1})
    ->Args({1, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The calculated values alone (no derivatives) of the xylitol-sized model,
// as each cycle's selection and R-factor pass forms them. Arguments as
// BM_XylitolPassWithDerivatives (the selection is not read).
void BM_XylitolCalculatedValues(benchmark::State& state) {
  XylitolRun x(state, "zerna_bench_xylitol_calc");
  time_terms(state, x.terms, [&] { l_loof(*x.st); });
  state.counters["reflections"] = x.st->data.nobs;
}
BENCHMARK(BM_XylitolCalculatedValues)->Args({0, 1})->Args({0, 8})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MultipolarCalculatedValues(benchmark::State& state) {
  BenchModel m(static_cast<int>(state.range(0)), "HEX", 0.6f, false);
  time_terms(state, m.terms, [&] { l_loof(*m.st); });
}
BENCHMARK(BM_MultipolarCalculatedValues)->Arg(100)->Unit(benchmark::kMillisecond);

// Weighted derivative vectors as a refinement produces them: every variable
// of every reflection non-zero.
std::vector<float> vectors(int n, int nref) {
  std::mt19937 g(7);
  std::normal_distribution<float> u(0.0f, 1.0f);
  std::vector<float> v(static_cast<size_t>(n) * nref);
  for (float& x : v) x = u(g);
  return v;
}

// Two flops per stored element and reflection, per second of wall time.
void set_flops(benchmark::State& state, int n, int nref) {
  const double flops = 2.0 * n * (n + 1.0) / 2.0 * nref;
  state.counters["GFLOP/s"] =
      benchmark::Counter(flops * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

// Argument 1: the variables; argument 2: threads. The vectors of 1,024
// reflections are added at once, as a pass adds a chunk.
void BM_AccumulateBlocked(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), nref = 1024;
  const int threads = static_cast<int>(state.range(1));
  const std::vector<float> v = vectors(n, nref);
  std::vector<float> M(static_cast<size_t>(n) * (n + 1) / 2, 0.0f);
  NormalAccumulator acc;
  acc.start(n, true, static_cast<int64_t>(M.size()), nullptr, nullptr, M.data());
  zlib::ThreadTeam team(threads);
  openblas_set_num_threads(1);
  for (auto _ : state) {
    acc.add_rows(v.data(), nref, n, threads > 1 ? &team : nullptr);
    benchmark::DoNotOptimize(M.data());
  }
  set_flops(state, n, nref);
}
BENCHMARK(BM_AccumulateBlocked)
    ->Args({418, 1})
    ->Args({2000, 1})
    ->Args({4000, 1})
    ->Args({418, 8})
    ->Args({2000, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_AccumulateOneAtATime(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), nref = 256;
  const std::vector<float> v = vectors(n, nref);
  std::vector<float> M(static_cast<size_t>(n) * (n + 1) / 2, 0.0f);
  for (auto _ : state) {
    for (int r = 0; r < nref; ++r) normal_update_one(M.data(), n, v.data() + static_cast<size_t>(r) * n);
    benchmark::DoNotOptimize(M.data());
  }
  set_flops(state, n, nref);
}
BENCHMARK(BM_AccumulateOneAtATime)->Arg(418)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
