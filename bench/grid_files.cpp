// Grid files of the map record: a 64^3 map written as a Gaussian cube and as
// an XPLOR file and read back; prints values per second of each.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "properties/grids/map3d.h"
#include "properties/state/vzerna_state.h"

namespace {

using vzerna::Map3d;

// Both benchmarks start from this map, built before their timed loops, so filling the grid costs
// nothing in the results.
Map3d make_map(vzerna::VZernaState& st) {
  Map3d m;
  vzerna::create_map(st, m, {64, 64, 64}, "");
  m.ncell = {64, 64, 64};
  m.mcell = {10, 11, 12, 90, 95, 90};
  // The sine of the running index gives smooth values of both signs between -12.5 and 12.5, so the
  // number fields see changing digits and minus signs; index 1000, for example, gives sin(1) *
  // 12.5, about 10.52.
  for (size_t i = 0; i < m.grid.size(); ++i) m.grid[i] = std::sin(0.001 * static_cast<double>(i)) * 12.5;
  return m;
}

// The cell repeats the lengths and angles of mcell in make_map, and the two must be changed
// together to keep describing one crystal.
vzerna::Molecule molecule() {
  vzerna::Molecule mol;
  vzerna::create_molecule(mol, 0, 0, 0, 0);
  mol.cell_abc = {10, 11, 12};
  mol.cell_abg = {90, 95, 90};
  return mol;
}

void BM_write(benchmark::State& s) {
  vzerna::VZernaState st;
  Map3d m = make_map(st);
  const auto mol = molecule();
  std::ostringstream sink;
  const std::string path = "/tmp/bench_grid_file_" + std::to_string(s.range(0));
  for (auto _ : s) {
    // Opening truncates the file and the end of the loop body closes it, so each pass rewrites the
    // same path and its time includes the final flush.
    std::ofstream out(path);
    vzerna::write_3dmap(st, out, m, mol, false, sink, s.range(0) ? "cube" : "xplo");
  }
  std::remove(path.c_str());
  s.SetItemsProcessed(static_cast<int64_t>(s.iterations()) * static_cast<int64_t>(m.points()));
  s.SetLabel(s.range(0) ? "cube" : "xplor");
}

void BM_read(benchmark::State& s) {
  vzerna::VZernaState st;
  Map3d m = make_map(st);
  auto mol = molecule();
  std::ostringstream sink;
  const std::string path = "/tmp/bench_grid_read_" + std::to_string(s.range(0));
  {
    // The inner block closes the stream before the first read; otherwise the end of the map could
    // still sit in its buffer.
    std::ofstream out(path);
    vzerna::write_3dmap(st, out, m, mol, false, sink, s.range(0) ? "cube" : "xplo");
  }
  for (auto _ : s) {
    std::ifstream in(path);
    // A fresh map for each pass keeps one reading from reusing the storage of the last.
    Map3d r;
    vzerna::read_3dmap(st, in, r, mol, false, sink, s.range(0) ? "cube" : "xplo", "bench");
    benchmark::DoNotOptimize(r.grid.data());
  }
  std::remove(path.c_str());
  s.SetItemsProcessed(static_cast<int64_t>(s.iterations()) * static_cast<int64_t>(m.points()));
  s.SetLabel(s.range(0) ? "cube" : "xplor");
}

}  // namespace

BENCHMARK(BM_write)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
