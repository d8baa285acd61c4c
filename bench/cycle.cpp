// The refinement cycle: a whole least-squares cycle of the shipped example
// (simulated L-alanine), of L-alanine against its measured data and of a
// xylitol-sized model on one and on eight threads, with the split between
// the reflection pass, the accumulation of the normal matrix and the
// solution; and the full-matrix inversion up to 3,000 variables.
#include <benchmark/benchmark.h>
#include <cblas.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "commands/dispatcher.h"
#include "core/errors.h"
#include "core/run_threads.h"
#include "cycle/cycle.h"
#include "Lib/thread_team.h"
#include "core/work_memory.h"
#include "cycle/dense_spd.h"
#include "reflections/reflections.h"
#include "sfloops/sfloops.h"
#include "state/zerna_state.h"
#include "load_generator.h"
#include "xylitol_fixture.h"

namespace {

namespace fs = std::filesystem;

// A refinement set up in a work folder: model, reflections and selection
// read, one cycle run so that every array of the step exists.
struct Job {
  fs::path dir;
  std::ostringstream console;
  std::unique_ptr<zerna::ZernaState> st;

  Job(const std::string& par, const std::string& hkl, const std::string& hkli, const std::string& name,
      const std::string& multipolar = "SELE SCA XYZ UIJ VAL + PLM KP1 KP2 NOH", int threads = 1) {
    dir = fs::temp_directory_path() / ("zerna_bench_cycle_" + name);
    fs::create_directories(dir);
    zbench::copy_file(std::string(ZERNA_DATA_DIR) + "/zerna.tab", dir / "zerna.tab");
    zbench::copy_file(std::string(ZERNA_DATA_DIR) + "/WAVEF", dir / "WAVEF");
    zbench::copy_file(par, dir / "model_01.par");
    zbench::copy_file(hkl, dir / "data.hkl");
    st = std::make_unique<zerna::ZernaState>();
    zbench::open_job_state(*st, console, dir, threads);
    for (const std::string& l :
         {std::string("FILE TABL zerna.tab"), std::string("FILE WAVE WAVEF"), std::string("FILE PARA model_01.par"), hkli,
          std::string("FILE DATA data.hkl"), std::string("SELE SCA"), std::string("REFI LS 3"), multipolar,
          std::string("REFI LS 1")})
      zerna::command(*st, l);
  }
  ~Job() {
    st.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One REFI LS 1 per iteration; counters: the reflection pass alone
// (calculated values only), the accumulation of the derivatives into the
// normal equations (pass with derivatives minus pass alone), the solution
// (inversion, shifts), the step's set-up and what follows the solution
// (shift listing, the new model and its file), wall clock per cycle.
void whole_cycle(benchmark::State& state, Job& job) {
  zerna::ZernaState& st = *job.st;
  double pass = 0, with_normal = 0, solve = 0, setup = 0, shifts = 0;
  int n = 0;
  for (auto _ : state) {
    zerna::command(st, "REFI LS 1");
    state.PauseTiming();
    const std::vector<double>& mk = st.cycle.wall_marks;  // entry, set-up, cycle (3), after (2)
    if (mk.size() >= 6) {
      setup += mk[2] - mk[0];
      with_normal += mk[3] - mk[2];
      solve += mk[4] - mk[3];
      shifts += mk[5] - mk[4];
    }
    auto t0 = std::chrono::steady_clock::now();
    zerna::select_loof(st, true);
    pass += seconds_since(t0);
    ++n;
    state.ResumeTiming();
  }
  state.counters["variables"] = st.refinement.NVAR;
  state.counters["reflections"] = st.data.nobs;
  state.counters["pass_ms"] = 1e3 * pass / n;
  state.counters["accumulation_ms"] = 1e3 * (with_normal - pass) / n;
  state.counters["solve_ms"] = 1e3 * solve / n;
  state.counters["setup_ms"] = 1e3 * setup / n;
  state.counters["shifts_ms"] = 1e3 * shifts / n;
}

// Argument: threads.
void BM_CycleExample(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const std::string ex = std::string(ZERNA_SOURCE_DIR) + "/examples/first-run/";
  Job job(ex + "alanine_01.par", ex + "alanine.hkl", "HKLI I", "example", "SELE SCA XYZ UIJ VAL + PLM KP1 KP2 NOH",
          threads);
  whole_cycle(state, job);
  state.counters["threads"] = threads;
}
BENCHMARK(BM_CycleExample)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CycleLAlanine(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  Job job(std::string(ZERNA_SOURCE_DIR) + "/refine/tests/data/l-alanine.par",
          std::string(ZERNA_SOURCE_DATA) + "/diffraction/l-alanine/l-alanine.hkl", "HKLI I FORMAT (3I4,2F8.2)",
          "alanine", "SELE SCA XYZ UIJ VAL + PLM KP1 KP2 NOH", threads);
  whole_cycle(state, job);
  state.counters["threads"] = threads;
}
BENCHMARK(BM_CycleLAlanine)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The xylitol-sized multipolar refinement (22 atoms, about 9,800
// reflections, about 440 variables) from a displaced spherical start, with
// the threads of the argument (each BLAS call on one of them, as in a run).
void BM_CycleXylitol(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const fs::path dir = fs::temp_directory_path() / "zerna_bench_xylitol_files";
  {
    zerna::ZernaState truth;
    zbench::xylitol_state(truth, dir);
    zbench::write_xylitol_hkl(truth, dir / "xylitol.hkl");
    std::ofstream(dir / "start.par") << zbench::xylitol_par(0.004f);
  }
  Job job((dir / "start.par").string(), (dir / "xylitol.hkl").string(), "HKLI I FORMAT (3I4,2F12.3)", "xylitol",
          "SELE SCA XYZ UIJ VAL PLM KP1 KP2", threads);
  whole_cycle(state, job);
  state.counters["threads"] = threads;
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_CycleXylitol)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole xylitol-sized job as a user runs it, read to the end: the
// scale, then spherical atoms, then the multipolar model (418 variables) to
// convergence with a last pass, each iteration from a fresh program state
// (tables, wave functions, the anomalous scattering table a run finds
// beside the program, model and reflections read anew). Arguments: threads;
// the load beside it: 0 none, 1 on every core of the process but one (the
// job's threads share their cores with it), 2 on every core the job's
// threads leave free.
void BM_XylitolJob(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const fs::path files = fs::temp_directory_path() / "zerna_bench_xylitol_job_files";
  {
    zerna::ZernaState truth;
    zbench::xylitol_state(truth, files);
    zbench::write_xylitol_hkl(truth, files / "xylitol.hkl");
    std::ofstream(files / "start.par") << zbench::xylitol_par(0.004f);
  }
  const fs::path dir = fs::temp_directory_path() / "zerna_bench_xylitol_job";
  const std::vector<std::string> job = {"FILE TABL zerna.tab", "FILE WAVE WAVEF", "FILE ANOM asf_Kissel.dat",
                                        "FILE PARA model_01.par",
                                        "HKLI I FORMAT (3I4,2F12.3)", "FILE DATA data.hkl", "SELE SCA", "REFI LS 3",
                                        "SELE SCA XYZ UIJ", "REFI LS 6 CONV 0.01",
                                        "SELE SCA XYZ UIJ VAL PLM KP1 KP2", "REFI LS 8 CONV 0.01 LAST"};
  auto fresh_folder = [&] {
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    zbench::copy_file(std::string(ZERNA_DATA_DIR) + "/zerna.tab", dir / "zerna.tab");
    zbench::copy_file(std::string(ZERNA_DATA_DIR) + "/WAVEF", dir / "WAVEF");
    zbench::copy_file(std::string(ZERNA_DATA_DIR) + "/asf_Kissel.dat", dir / "asf_Kissel.dat");
    zbench::copy_file((files / "start.par").string(), dir / "model_01.par");
    zbench::copy_file((files / "xylitol.hkl").string(), dir / "data.hkl");
  };
  auto run = [&] {
    std::ostringstream console;
    zerna::ZernaState st;
    zbench::open_job_state(st, console, dir, threads);
    for (const std::string& l : job) zerna::command(st, l);
    return st.refinement.NVAR;
  };
  const int load_threads = state.range(1) == 1 ? zbench::other_cores() : zbench::cores_left_by(threads);
  std::unique_ptr<zbench::LoadGenerator> load;
  if (state.range(1) != 0) load = std::make_unique<zbench::LoadGenerator>(load_threads);
  int nvar = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fresh_folder();
    state.ResumeTiming();
    nvar = run();
  }
  load.reset();
  state.counters["threads"] = threads;
  state.counters["variables"] = nvar;
  if (state.range(1) != 0) state.counters["load_threads"] = load_threads;
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::remove_all(files, ec);
}
BENCHMARK(BM_XylitolJob)
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({1, 1})
    ->Args({8, 1})
    ->Args({8, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The once-per-job set-up of the xylitol-sized job alone: declarations and
// model read, then the data preparation its first REFI makes (reflections,
// atomic tables, wave functions and anomalous terms, weights), each
// iteration from a fresh program state. Argument: threads.
void BM_XylitolSetUp(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const fs::path dir = fs::temp_directory_path() / "zerna_bench_xylitol_setup";
  {
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    zerna::ZernaState truth;
    zbench::xylitol_state(truth, dir);
    zbench::write_xylitol_hkl(truth, dir / "data.hkl");
    std::ofstream(dir / "model_01.par") << zbench::xylitol_par(0.004f);
    zbench::copy_file(std::string(ZERNA_DATA_DIR) + "/zerna.tab", dir / "zerna.tab");
    zbench::copy_file(std::string(ZERNA_DATA_DIR) + "/WAVEF", dir / "WAVEF");
    zbench::copy_file(std::string(ZERNA_DATA_DIR) + "/asf_Kissel.dat", dir / "asf_Kissel.dat");
  }
  for (auto _ : state) {
    std::ostringstream console;
    zerna::ZernaState st;
    zbench::open_job_state(st, console, dir, threads);
    for (const char* l : {"FILE TABL zerna.tab", "FILE WAVE WAVEF", "FILE ANOM asf_Kissel.dat", "FILE PARA model_01.par",
                          "HKLI I FORMAT (3I4,2F12.3)", "FILE DATA data.hkl"})
      zerna::command(st, l);
    zerna::prepdata(st);
    benchmark::DoNotOptimize(st.data.nobs);
  }
  state.counters["threads"] = threads;
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_XylitolSetUp)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the processor itself gives on n threads: each thread runs fused
// multiply-add chains on vectors of floats in registers (no memory, no
// sharing), as many as keep the arithmetic units busy, the kind of work of
// the accumulation. The ratio of the "flop/s" counters on 8 and on 1
// thread bounds the speed-up of such work on this machine; where threads
// share their arithmetic units with a sibling it stays well below the
// thread count.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
typedef float ceiling_v8 __attribute__((vector_size(32)));
constexpr long kCeilingSteps = 20000000;
constexpr int kCeilingChains = 12;
// Twelve independent chains, each its own register: enough to cover the
// latency of the multiply-adds on two units (chains kept in an array went
// through memory and measured the latency instead).
__attribute__((target("avx2,fma"), always_inline)) inline ceiling_v8 fma_step(ceiling_v8 x, ceiling_v8 b,
                                                                               ceiling_v8 c) {
  return __builtin_ia32_vfmaddps256(x, b, c);
}
__attribute__((target("avx2,fma"))) float fma_chains() {
  const ceiling_v8 b = ceiling_v8{} + 1.0000001f, c = ceiling_v8{} + 0.9999f;
  ceiling_v8 a0 = ceiling_v8{} + 0.0f, a1 = ceiling_v8{} + 1.0f, a2 = ceiling_v8{} + 2.0f, a3 = ceiling_v8{} + 3.0f;
  ceiling_v8 a4 = ceiling_v8{} + 4.0f, a5 = ceiling_v8{} + 5.0f, a6 = ceiling_v8{} + 6.0f, a7 = ceiling_v8{} + 7.0f;
  ceiling_v8 a8 = ceiling_v8{} + 8.0f, a9 = ceiling_v8{} + 9.0f, a10 = ceiling_v8{} + 10.0f, a11 = ceiling_v8{} + 11.0f;
  for (long k = 0; k < kCeilingSteps; ++k) {
    a0 = fma_step(a0, b, c), a1 = fma_step(a1, b, c), a2 = fma_step(a2, b, c), a3 = fma_step(a3, b, c);
    a4 = fma_step(a4, b, c), a5 = fma_step(a5, b, c), a6 = fma_step(a6, b, c), a7 = fma_step(a7, b, c);
    a8 = fma_step(a8, b, c), a9 = fma_step(a9, b, c), a10 = fma_step(a10, b, c), a11 = fma_step(a11, b, c);
  }
  const ceiling_v8 s = ((a0 + a1) + (a2 + a3)) + ((a4 + a5) + (a6 + a7)) + ((a8 + a9) + (a10 + a11));
  return s[0];
}

void BM_ArithmeticCeiling(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) {
    state.SkipWithError("the processor has no AVX2 and FMA");
    return;
  }
  for (auto _ : state) {
    std::vector<std::thread> team;
    for (int t = 0; t < threads; ++t) team.emplace_back([] { benchmark::DoNotOptimize(fma_chains()); });
    for (std::thread& t : team) t.join();
  }
  state.counters["threads"] = threads;
  state.counters["flop/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * threads * kCeilingSteps * kCeilingChains * 8 * 2,
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ArithmeticCeiling)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// Full-matrix inversion of a packed normal matrix of n variables.
void BM_FullMatrixInversion(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  std::mt19937 g(5);
  std::normal_distribution<float> nd;
  // A well-conditioned normal matrix: X^T X of a random design plus n on the
  // diagonal, packed column by column.
  const int m = 64;
  std::vector<float> x(static_cast<size_t>(m) * n);
  for (float& v : x) v = nd(g);
  std::vector<float> a(zerna::packed_size(n));
  for (int j = 1; j <= n; ++j)
    for (int i = j; i <= n; ++i) {
      double s = i == j ? n : 0.0;
      for (int k = 0; k < m; ++k) s += x[static_cast<size_t>(k) * n + i - 1] * x[static_cast<size_t>(k) * n + j - 1];
      a[zerna::packed_index(n, i, j)] = static_cast<float>(s);
    }
  std::vector<float> work;
  zlib::ThreadTeam team(threads > 0 ? threads : zlib::hardware_threads());
  // Work memory kept from call to call, as the cycles keep it.
  zerna::ScratchArray<double> scratch;
  for (auto _ : state) {
    state.PauseTiming();
    work = a;
    state.ResumeTiming();
    benchmark::DoNotOptimize(zerna::spd_invert_packed(work.data(), n, &team, &scratch));
  }
  state.counters["variables"] = n;
  state.counters["threads"] = threads;
}
// Second argument: threads (0: every core; the result is the same).
// The xylitol-sized order, then large ones.
BENCHMARK(BM_FullMatrixInversion)->Args({416, 1})->Args({416, 8})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullMatrixInversion)
    ->Args({1000, 0})
    ->Args({3000, 0})
    ->Args({3000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
