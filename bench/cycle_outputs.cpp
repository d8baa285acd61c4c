// What a refinement cycle writes after its solution, on the main thread
// while the team waits: the shift table in the listing and the next
// parameter file, for the xylitol-sized multipolar model (22 atoms, 416
// variables) after one cycle.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "commands/dispatcher.h"
#include "core/run_threads.h"
#include "cycle/cycle.h"
#include "model/param_writer.h"
#include "model/versions.h"
#include "state/zerna_state.h"
#include "xylitol_fixture.h"

namespace {

namespace fs = std::filesystem;

// The job's folder and state after one multipolar cycle.
struct Refined {
  fs::path dir;
  std::ostringstream console;
  std::unique_ptr<zerna::ZernaState> st;

  Refined() {
    dir = fs::temp_directory_path() / "zerna_bench_cycle_outputs";
    std::error_code ec;
    fs::remove_all(dir, ec);
    const fs::path files = dir / "files";
    {
      zerna::ZernaState truth;
      zbench::xylitol_state(truth, files);
      zbench::write_xylitol_hkl(truth, dir / "data.hkl");
    }
    std::ofstream(dir / "model_01.par") << zbench::xylitol_par(0.004f);
    zbench::copy_file(std::string(ZERNA_DATA_DIR) + "/zerna.tab", dir / "zerna.tab");
    zbench::copy_file(std::string(ZERNA_DATA_DIR) + "/WAVEF", dir / "WAVEF");
    st = std::make_unique<zerna::ZernaState>();
    zbench::open_job_state(*st, console, dir, 1);
    for (const char* l : {"FILE TABL zerna.tab", "FILE WAVE WAVEF", "FILE PARA model_01.par",
                          "HKLI I FORMAT (3I4,2F12.3)", "FILE DATA data.hkl", "SELE SCA XYZ UIJ VAL PLM KP1 KP2",
                          "REFI LS 1"})
      zerna::command(*st, l);
  }
  ~Refined() {
    st.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Refined& refined() {
  static Refined r;
  return r;
}

// The shift table of a cycle moving every variable by a tenth of its
// uncertainty (every line is listed).
void BM_XylitolShiftTable(benchmark::State& state) {
  zerna::ZernaState& st = *refined().st;
  const size_t nvar = static_cast<size_t>(st.refinement.NVAR);
  const std::vector<float> parm = st.refinement.PARM;
  std::vector<float> shift0(nvar), sigma0(nvar);
  for (size_t k = 0; k < nvar; ++k) {
    sigma0[k] = 1e-3f * static_cast<float>(k % 13 + 1);
    shift0[k] = (k % 2 ? -0.1f : 0.1f) * sigma0[k];
  }
  std::vector<std::string> note(nvar);
  for (auto _ : state) {
    std::vector<float> shift = shift0, sigma = sigma0;
    st.refinement.PARM = parm;
    zerna::parshprt(st, shift, sigma, parm, 0.0f, 0.0f, 0.0f, note);
    st.io.listing.flush();
  }
  state.counters["variables"] = static_cast<double>(nvar);
}
BENCHMARK(BM_XylitolShiftTable)->Unit(benchmark::kMicrosecond);

// The text of the parameter file alone.
void BM_XylitolParameterText(benchmark::State& state) {
  zerna::ZernaState& st = *refined().st;
  const zerna::Params& p = st.params;
  for (auto _ : state) {
    const std::string t = zerna::parameter_file_text(st, "model_02.par", 60, p.NATOM, p.ATOME,
                                                     st.cellmodule.CELLPAR, st.cellmodule.CELLSIG);
    benchmark::DoNotOptimize(t.data());
  }
}
BENCHMARK(BM_XylitolParameterText)->Unit(benchmark::kMicrosecond);

// The next version written as a cycle writes it: text, the file through its
// temporary, the lock on the new version (the disk waited for after the
// cycles).
void BM_XylitolParameterFile(benchmark::State& state) {
  zerna::ZernaState& st = *refined().st;
  st.locks.sync_later = true;
  for (auto _ : state) zerna::printpar(st);
  st.locks.sync_later = false;
}
BENCHMARK(BM_XylitolParameterFile)->Unit(benchmark::kMicrosecond);

// The shift vector from the inverted normal matrix (416 variables), on the
// threads of the argument: a pass over the whole matrix every cycle.
void BM_XylitolShiftVector(benchmark::State& state) {
  zerna::ZernaState& st = *refined().st;
  zerna::set_run_threads(st, static_cast<int>(state.range(0)));
  std::vector<float> shift(static_cast<size_t>(st.refinement.NVAR));
  for (auto _ : state) {
    float resid = 1.0f;
    zerna::parsh_mat(st, shift, resid);
    benchmark::DoNotOptimize(resid);
  }
  zerna::set_run_threads(st, 1);
  state.counters["threads"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_XylitolShiftVector)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
