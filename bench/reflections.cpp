// Reflection side: reading a reflection file, merging equivalent
// measurements and the agreement pass of a refinement cycle, on synthetic
// orthorhombic data of n measurements (about four per unique reflection).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "Lib/fortran_io.h"
#include "core/run_threads.h"
#include "model/cell.h"
#include "model/symmetry.h"
#include "reflections/reflections.h"
#include "state/zerna_state.h"

namespace {

namespace fs = std::filesystem;

fs::path work_dir() {
  fs::path d = fs::temp_directory_path() / "zerna_bench_reflections";
  fs::create_directories(d);
  return d;
}

// HKLF 4 file of n measurements: unique reflections of an orthorhombic cell
// measured at random images under the 222 operators.
std::string data_file(int n) {
  const fs::path f = work_dir() / ("data_" + std::to_string(n) + ".hkl");
  if (fs::exists(f)) return f.string();
  std::mt19937 rng(17);
  std::uniform_int_distribution<int> idx(0, 40), sign(0, 1);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  std::ofstream out(f);
  for (int i = 0; i < n;) {
    const int h = idx(rng), k = idx(rng) % 30, l = idx(rng) % 25;
    if (h + k + l == 0) continue;
    const float y = 1000.0f / (1.0f + 0.05f * static_cast<float>(h * h + k * k + l * l));
    for (int m = 0; m < 4 && i < n; ++m, ++i) {
      const int sh = sign(rng) ? 1 : -1, sk = sign(rng) ? 1 : -1;
      out << fio::fmt("(3I4,2F8.2)", {sh * h, sk * k, sh * sk * l, y + noise(rng), 1.0f}) << '\n';
    }
  }
  return f.string();
}

struct Prepared {
  zerna::ZernaState st;
  explicit Prepared(int n) {
    st.filenames.DIR = work_dir().string() + "/";
    zerna::readcell(st, "CELL 20.0 25.0 30.0 90.0 90.0 90.0 0.5");
    zerna::SymmModule& sy = st.symmmodule;
    sy.LATTICE = "P";
    sy.NSYM = 4;
    sy.SYMLIN = {"X,Y,Z", "-X,-Y,Z", "-X,Y,-Z", "X,-Y,-Z"};
    zerna::readsymm(st);
    st.currentstatus.IPARREAD = 1;
    st.currentstatus.NTABREAD = 1;
    st.options.SIGCUT = -1e6f;
    st.hklsettings.FORMAT = "(3I4,2F8.2)";
    st.runfiles.DATAFILE = data_file(n);
    st.runstatus.NDATAFILE = 1;
  }
};

// The reading of n measurements on the given number of threads (0: as
// many as the run takes by default).
void BM_ReadReflectionFile(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Prepared p(n);
  if (state.range(1) > 0) zerna::set_run_threads(p.st, static_cast<int>(state.range(1)));
  for (auto _ : state) {
    zerna::readdata_zer(p.st);
    benchmark::DoNotOptimize(p.st.data.nobs);
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["threads"] = static_cast<double>(state.range(1));
}
BENCHMARK(BM_ReadReflectionFile)
    ->Args({100000, 0})
    ->Args({1000000, 0})
    ->Args({10000, 1})
    ->Args({10000, 8})
    ->Args({100000, 1})
    ->Args({100000, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same file read without a FORMAT: arg 1 = 0 the HKLF 4 columns found
// in the file (every line looked at against them), 1 the same reflections
// as free-format words.
std::string free_file(int n) {
  const fs::path f = work_dir() / ("free_" + std::to_string(n) + ".hkl");
  if (fs::exists(f)) return f.string();
  std::ifstream in(data_file(n));
  std::ofstream out(f);
  for (std::string l; std::getline(in, l);) {
    int h = 0, k = 0, m = 0;
    float y = 0.0f, s = 0.0f;
    if (fio::read_fixed(l, "(3I4,2F8.2)", {h, k, m, y, s})) out << fio::free_line({h, k, m, y, s}) << '\n';
  }
  return f.string();
}

void BM_ReadReflectionFileWithoutFormat(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Prepared p(n);
  p.st.hklsettings.FORMAT.clear();
  if (state.range(1) == 1) p.st.runfiles.DATAFILE = free_file(n);
  for (auto _ : state) {
    zerna::readdata_zer(p.st);
    benchmark::DoNotOptimize(p.st.data.nobs);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ReadReflectionFileWithoutFormat)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

// The merge check after reading, on n distinct reflections of one octant
// (no pair is identical or related, so every comparison is made).
void BM_CheckDataHkl(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Prepared p(1000);
  zerna::Data& d = p.st.data;
  d.refl.assign(static_cast<size_t>(n), zerna::Reflection{});
  for (int i = 0; i < n; ++i) {
    zerna::Reflection& r = d.refl[static_cast<size_t>(i)];
    r.h = static_cast<float>(1 + i % 60);
    r.k = static_cast<float>(1 + (i / 60) % 60);
    r.l = static_cast<float>(1 + i / 3600);
  }
  d.nobs = n;
  for (auto _ : state) zerna::check_data_hkl(p.st);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CheckDataHkl)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_MergeEquivalents(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Prepared p(n);
  zerna::readdata_zer(p.st);
  p.st.runstatus.LOOPMODE = 1;
  for (auto _ : state) {
    std::string line = "WRIT MERG";
    zerna::hkl_merge(p.st, line);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MergeEquivalents)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_AgreementPass(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Prepared p(n);
  zerna::readdata_zer(p.st);
  for (zerna::Reflection& r : p.st.data.refl) r.ycalc = 0.97f * r.yobs;
  for (auto _ : state) {
    p.st.stats.term.fill(0.0f);
    p.st.data.nref = p.st.data.nfree = 0;
    zerna::rfactorw_hkl(p.st, 0);
    benchmark::DoNotOptimize(p.st.stats.term);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AgreementPass)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The agreement pass of a xylitol-sized set (10,000 reflections, every
// tenth free) on 1 and 8 threads, in a cycle (mode 0) and in the report
// after the last cycle with its shells and bins (mode 1).
// Arguments: threads, mode.
void BM_AgreementThreads(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0)), mode = static_cast<int>(state.range(1));
  const int n = 10000;
  Prepared p(n);
  zerna::readdata_zer(p.st);
  zerna::set_run_threads(p.st, threads);
  int i = 0;
  for (zerna::Reflection& r : p.st.data.refl) {
    r.ycalc = (0.97f + 0.05f * std::sin(0.1f * static_cast<float>(i))) * r.yobs;
    r.free = i++ % 10 == 0 ? 1 : 0;
  }
  p.st.options.NSHELL = 10;
  if (mode >= 1) zerna::rfactorw_bin(p.st);
  for (auto _ : state) {
    p.st.stats.term.fill(0.0f);
    p.st.data.nref = p.st.data.nfree = 0;
    if (mode >= 1) {
      // The shells' sums start from zero in every report.
      for (auto& a : p.st.stats.sterm) a.fill(0.0f);
      for (auto& a : p.st.stats.fterm) a.fill(0.0f);
      for (auto* v : {&p.st.stats.nb, &p.st.stats.nbfree, &p.st.stats.nbf, &p.st.stats.nbffree})
        std::fill(v->begin(), v->end(), 0);
    }
    zerna::rfactorw_hkl(p.st, mode);
    benchmark::DoNotOptimize(p.st.stats.term);
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["threads"] = threads;
}
BENCHMARK(BM_AgreementThreads)->Args({1, 0})->Args({8, 0})->Args({1, 1})->Args({8, 1})->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
