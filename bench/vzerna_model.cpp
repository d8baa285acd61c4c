// The properties program's model input: reading a large parameter file
// (linear in the atom count: the axis atoms are found through an index), and
// the species set-up every computing command repeats (atomic table, wave
// functions, normalised radial densities of L-alanine's four species).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "properties/model/library.h"
#include "properties/model/param_reader.h"
#include "properties/state/vzerna_state.h"

namespace {

namespace fs = std::filesystem;

// Residues of ten atoms, each atom with two axis atoms of its own residue.
std::string big_model(int natom) {
  std::ostringstream s;
  s << "CELL 60.0 70.0 80.0 90.0 90.0 90.0 0.71073\nSYMM 4 P\n X, Y, Z\n 1/2-X, -Y, 1/2+Z\n 1/2+X, 1/2-Y, -Z\n"
    << " -X, 1/2+Y, 1/2-Z\nSCALE 1 1.0\nDUMMY 0\nKAPPA 2\n 1.00 1.00\n 0.98 1.05\nATOMS " << natom << "\n";
  const char* chem[4] = {"C", "N", "O", "H"};
  for (int i = 0; i < natom; ++i) {
    const int k = i % 10;
    s << "ATOM " << i + 1 << " A" << k << " ALA " << i / 10 + 1 << " " << (i % 97) * 0.01 << " " << (i % 89) * 0.011
      << " " << (i % 83) * 0.012 << " 1.0 1 " << chem[k % 4] << "\nZX A" << (k + 1) % 10 << " A" << (k + 2) % 10
      << " QUA K" << 1 + (k % 2) << "\nUANI 0.01 0.012 0.013 0.001 0.002 0.003\n"
      << "4.0 0.0 0.01 0.02 0.03 0.01 0.02 0.03 0.04 0.05\n";
  }
  return s.str();
}

void read_into(vzerna::VZernaState& st, const std::string& path) {
  st.io.console = nullptr;
  st.filemodule.inpexist = true;
  st.filemodule.paramfil = "%" + path;
  vzerna::readpar(st, false);
}

void BM_VZernaReadParameterFile(benchmark::State& state) {
  const int natom = static_cast<int>(state.range(0));
  const fs::path dir = fs::temp_directory_path() / "vzerna_bench_read";
  fs::create_directories(dir);
  const std::string path = (dir / "big.par").string();
  std::ofstream(path) << big_model(natom);
  for (auto _ : state) {
    vzerna::VZernaState st;
    read_into(st, path);
    benchmark::DoNotOptimize(st.params.dens_molecul.atom.data());
  }
  state.SetComplexityN(natom);
  state.SetLabel("atoms read, axis atoms resolved");
  fs::remove_all(dir);
}
BENCHMARK(BM_VZernaReadParameterFile)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_VZernaSpeciesSetUp(benchmark::State& state) {
  vzerna::VZernaState st;
  read_into(st, std::string(ZERNA_SOURCE_DIR) + "/examples/first-run/alanine_01.par");
  for (auto _ : state) {
    st.filemodule.tablfil = std::string(ZERNA_DATA_DIR) + "/zerna.tab";
    st.filemodule.wavefil = std::string(ZERNA_DATA_DIR) + "/WAVEF";
    vzerna::set_library(st);
    vzerna::chempops(st);
    benchmark::DoNotOptimize(st.atomchem.shells.data());
  }
  state.SetLabel("set_library + chempops, 4 species");
}
BENCHMARK(BM_VZernaSpeciesSetUp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Measured when written (Release, one core of the build machine):
//   BM_VZernaReadParameterFile/1000     11 ms
//   BM_VZernaReadParameterFile/10000    49 ms
//   BM_VZernaSpeciesSetUp               9.8 ms
