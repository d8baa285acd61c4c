// Reading, checking and writing a parameter file of 20,000 atoms: the whole
// FILE PARA sequence (read, checks, listing, parameter vector, flag file)
// and the writer of the next version.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "model/param_reader.h"
#include "model/param_writer.h"
#include "model/versions.h"
#include "state/zerna_state.h"

namespace {

constexpr int kAtoms = 20000;
constexpr int kPerResidue = 100;

// The fixed seed makes the generated text repeat from run to run, so timings compare the same
// input.
std::string generated_model() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  std::ostringstream s;
  s << "! SPACE GROUP  P 21 21 21\n"
       "CELL 80.0 90.0 100.0 90.0 90.0 90.0 1.0\nZERR 0.01 0.01 0.01 0 0 0\n"
       "SYMM 4 P\n X, Y, Z\n 1/2-X, -Y, 1/2+Z\n -X, 1/2+Y, 1/2-Z\n 1/2+X, 1/2-Y, -Z\n"
       "SCALE 1 1.0\nFMULT 1.0\nBOVER 0.0 ISO\nSBULK 0.35 45.0\nEXTIN 0.0\nDUMMY 0\n"
       "KAPPA 3\n 1.0 1.0\n 0.98 1.05\n 1.16 1.16\n";
  s << "ATOMS " << kAtoms << "\n";
  for (int i = 0; i < kAtoms; ++i) {
    // Index 250, for example, falls in residue 3 with k = 50; 20,000 atoms make 200 residues.
    const int res = i / kPerResidue + 1;
    const int k = i % kPerResidue;
    // The axis atoms are the next two of the same residue, wrapping at its end: k = 99 takes 0 and
    // 1. Each reference therefore names an atom that exists, even in the last residue.
    const int a1 = (k + 1) % kPerResidue, a2 = (k + 2) % kPerResidue;
    const bool hydrogen = k % 3 == 2;
    s << "ATOM " << i + 1 << (hydrogen ? " H" : " C") << k << " ALA " << res << ' ' << u(rng) << ' ' << u(rng)
      << ' ' << u(rng) << " 1.0 1 " << (hydrogen ? "H\n" : "C\n");
    // The letters must match the names given on the ATOM lines, where an index with remainder 2 by
    // 3 is a hydrogen. Testing k for the first axis atom works across the wrap, since k = 99 leads
    // to C0. The second needs its wrapped index: k = 99 leads to C1, while k + 2 = 101 would give
    // H.
    s << "ZX " << (k % 3 == 1 ? "H" : "C") << a1 << ' ' << (a2 % 3 == 2 ? "H" : "C") << a2
      << (hydrogen ? " DIP K3\n" : " OCT K1\n");
    // The number of values follows the level on the ZX line: DIP has 2 + 3 = 5, OCT has 2 + 3 + 5
    // = 10 on one line and 7 more on the next.
    if (hydrogen) {
      s << "UISO 0.03\n1.0 0.0 0.05 0.0 0.1\n";
    } else {
      s << "UANI 0.02 0.025 0.03 0.001 0.002 -0.001\n";
      s << "4.0 0.0 0.01 0.02 0.03 0.1 0.0 -0.05 0.02 0.0\n";
      s << "0.01 0.0 0.0 0.02 0.0 -0.01 0.0\n";
    }
  }
  s << "STOP\n";
  return s.str();
}

struct Workspace {
  std::filesystem::path dir;
  Workspace() {
    // The random suffix keeps two runs at the same time from sharing a directory, and so from
    // deleting each other's model.
    dir = std::filesystem::temp_directory_path() / ("zerna_bench_model_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "big_01.par") << generated_model();
  }
  ~Workspace() {
    // The error_code overload reports a failed removal without throwing, which matters in a
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Workspace& workspace() {
  // Built at the first call and destroyed at program exit, so the model is generated once and all
  // the benchmarks here read the same file.
  static Workspace w;
  return w;
}

std::unique_ptr<zerna::ZernaState> fresh_state() {
  auto st = std::make_unique<zerna::ZernaState>();
  st->filenames.DIR = workspace().dir.string() + "/";
  return st;
}

// FILE PARA: read, checks, listing, vector and flag file.
void BM_ReadAndCheck(benchmark::State& state) {
  for (auto _ : state) {
    // Each pass reads into a new state, so nothing carries over from the last one; building and
    // destroying the state are part of the time.
    auto st = fresh_state();
    zerna::file_para(*st, "big_01.par");
    benchmark::DoNotOptimize(st->params.ATOME.data());
  }
  state.SetItemsProcessed(state.iterations() * kAtoms);
}
BENCHMARK(BM_ReadAndCheck)->Unit(benchmark::kMillisecond);

// The writer alone, into memory.
void BM_Write(benchmark::State& state) {
  auto st = fresh_state();
  // The model is read once, outside the loop, so that only the writer is timed.
  zerna::file_para(*st, "big_01.par");
  for (auto _ : state) {
    std::ostringstream out;
    zerna::writepar(*st, out, 60, st->params.NATOM, st->params.ATOME, st->cellmodule.CELLPAR,
                    st->cellmodule.CELLSIG);
    // str() copies the whole text, and that copy counts in the measured time.
    benchmark::DoNotOptimize(out.str().size());
  }
  state.SetItemsProcessed(state.iterations() * kAtoms);
}
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);

// Read, check and write the next version to disk.
void BM_ReadCheckWrite(benchmark::State& state) {
  for (auto _ : state) {
    auto st = fresh_state();
    zerna::file_para(*st, "big_01.par");
    zerna::printpar(*st);
  }
  state.SetItemsProcessed(state.iterations() * kAtoms);
}
BENCHMARK(BM_ReadCheckWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
