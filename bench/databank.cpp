// Databank transfer: TRDB on about a thousand atoms (isolated L-alanine
// molecules on a grid) against a bank of 500 types, most of them the
// shipped L-alanine types with altered environment strings, so that every
// atom is compared property by property with many types of its element.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Lib/text.h"
#include "databank/databank.h"
#include "model/param_reader.h"
#include "state/zerna_state.h"

namespace {

const struct {
  const char* name;
  const char* chem;
  double x, y, z;
} kAlanine[] = {{"O1", "O", 4.310, 1.026, 3.617}, {"O2", "O", 2.614, 2.257, 4.411}, {"N1", "N", 3.837, 1.685, 1.059},
                {"H1", "H", 4.138, 0.796, 1.095},  {"H2", "H", 4.557, 2.241, 1.165}, {"H3", "H", 3.432, 1.789, 0.093},
                {"C1", "C", 2.764, 1.974, 2.056},  {"H4", "H", 2.510, 2.941, 1.990}, {"C2", "C", 1.541, 1.112, 1.757},
                {"H5", "H", 1.196, 1.334, 0.881},  {"H6", "H", 0.853, 1.319, 2.451}, {"H7", "H", 1.788, 0.119, 1.790},
                {"C3", "C", 3.284, 1.726, 3.476}};

std::string alanine_grid(int nx, int ny, int nz) {
  std::ostringstream s;
  s << "CELL " << 8.0 * nx << " " << 8.0 * ny << " " << 8.0 * nz << " 90.0 90.0 90.0 0.71073\n"
    << "SYMM 1 P\n X, Y, Z\nSCALE 1 1.0\nFMULT 1.0\nKAPPA 1\n 1.00 1.00\nATOMS " << 13 * nx * ny * nz << "\n";
  int n = 0, res = 0;
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j)
      for (int k = 0; k < nz; ++k) {
        ++res;
        for (const auto& a : kAlanine)
          s << "ATOM " << ++n << " " << a.name << " ALA " << res << " " << (a.x + 8.0 * i) / (8.0 * nx) << " "
            << (a.y + 8.0 * j) / (8.0 * ny) << " " << (a.z + 8.0 * k) / (8.0 * nz) << " 1.0 1 " << a.chem
            << "\nZX C1 C2 MON K1\nUISO 0.02\n4.0 0.0\n";
      }
  s << "STOP\n";
  return s.str();
}

// 500 types: the shipped ones last, altered copies before them.
std::string bank500() {
  std::ifstream in(std::string(ZERNA_SOURCE_DIR) + "/data/TORVA2.txt");
  std::stringstream whole;
  whole << in.rdbuf();
  std::vector<std::string> entries;
  std::string l, cur;
  std::istringstream lines(whole.str());
  while (std::getline(lines, l)) {
    if (l.rfind("ATOM ", 0) == 0 && !cur.empty()) {
      entries.push_back(cur);
      cur.clear();
    }
    if (l.rfind("ATOM ", 0) == 0 || !cur.empty()) cur += l + "\n";
  }
  if (!cur.empty()) entries.push_back(cur);
  std::string out;
  const size_t real = entries.size();
  for (size_t k = 0; k + real < 500; ++k) {
    std::string e = entries[k % real];
    // Another environment: the same start, a different depth-3 tail.
    const size_t p = e.find(']');
    if (p != std::string::npos) e.insert(p, "1h");
    const size_t q = e.find(' ', 9);
    e.replace(9, q - 9, "X" + std::to_string(k));
    out += e;
  }
  for (const std::string& e : entries) out += e;
  return out;
}

void BM_TransferThousandAtoms(benchmark::State& state) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zerna_bench_databank";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "model_01.par") << alanine_grid(4, 4, 5);
  std::ofstream(dir / "bank.txt") << bank500();
  for (auto _ : state) {
    state.PauseTiming();
    std::ostringstream console;
    auto st = std::make_unique<zerna::ZernaState>();
    st->io.console = &console;
    st->filenames.DIR = dir.string() + "/";
    st->io.check.open(dir / "zerna.check");
    st->io.listing.open(dir / "zerna.out");
    zerna::file_para(*st, "model_01.par");
    st->filenames.TORVA2 = (dir / "bank.txt").string();
    zerna::read_torva2(*st);
    state.ResumeTiming();
    zerna::trans_torva2(*st, "TRDB SILENT ALL");
    int typed = 0;
    for (const auto& a : st->params.ATOME) typed += a.ISLOT > 0;
    state.counters["typed"] = typed;
    state.counters["atoms"] = st->params.NATOM;
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_TransferThousandAtoms)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
BENCHMARK_MAIN();
