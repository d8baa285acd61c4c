// Reading and preparing a large parameter file (FILE PARA): the reader, the
// checks and the parameter vector must stay linear in the number of atoms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/errors.h"
#include "model/param_reader.h"
#include "state/zerna_state.h"

namespace {

// A protein-like model: residues of ten atoms, every atom with two axis
// atoms of its own residue.
std::string big_model(int natom) {
  std::ostringstream s;
  s << "CELL 60.0 70.0 80.0 90.0 90.0 90.0 0.71073\n"
    << "SYMM 4 P\n X, Y, Z\n 1/2-X, -Y, 1/2+Z\n 1/2+X, 1/2-Y, -Z\n -X, 1/2+Y, 1/2-Z\n"
    << "SCALE 1 1.0\nFMULT 1.0\nBOVER 0.0 ISO\nEXTIN 0.0\nDUMMY 0\n"
    << "KAPPA 2\n 1.00 1.00\n 0.98 1.05\n"
    << "ATOMS " << natom << "\n";
  const char* chem[4] = {"C", "N", "O", "H"};
  for (int i = 0; i < natom; ++i) {
    const int res = i / 10 + 1;
    const int k = i % 10;
    s << "ATOM " << i + 1 << " A" << k << " ALA " << res << " " << (i % 97) * 0.01 << " "
      << (i % 89) * 0.011 << " " << (i % 83) * 0.012 << " 1.0 1 " << chem[k % 4] << "\n"
      << "ZX A" << (k + 1) % 10 << " A" << (k + 2) % 10 << " QUA K" << 1 + (k % 2) << "\n"
      << "UANI 0.01 0.012 0.013 0.001 0.002 0.003\n"
      << "4.0 0.0 0.01 0.02 0.03 0.01 0.02 0.03 0.04 0.05\n";
  }
  s << "STOP\n";
  return s.str();
}

void BM_ReadParameterFile(benchmark::State& state) {
  const int natom = static_cast<int>(state.range(0));
  const auto dir = std::filesystem::temp_directory_path() / "zerna_bench_model_read";
  std::filesystem::create_directories(dir);
  {
    std::ofstream f(dir / "big.par");
    f << big_model(natom);
  }
  std::ostringstream console;
  for (auto _ : state) {
    zerna::ZernaState st;
    st.io.console = &console;
    st.filenames.DIR = dir.string() + "/";
    st.io.check.open(dir / "zerna.check");
    st.io.listing.open(dir / "zerna.out");
    zerna::file_para(st, "big.par");
    benchmark::DoNotOptimize(st.refinement.PARM.data());
  }
  state.SetComplexityN(natom);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ReadParameterFile)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
