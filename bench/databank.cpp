// Databank transfer: TRDB on about a thousand atoms (isolated L-alanine
// molecules on a grid) against a bank of 500 types, most of them the
// shipped L-alanine types with altered environment strings, so that every
// atom is compared property by property with many types of its element.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Lib/text.h"
#include "alanine_grid.h"
#include "databank/databank.h"
#include "model/param_reader.h"
#include "state/zerna_state.h"

namespace {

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
  std::ofstream(dir / "model_01.par") << benchdata::alanine_grid(4, 4, 5);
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
