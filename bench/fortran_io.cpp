// Speed of the formatted I/O paths that dominate file writing and reading:
// atom lines of large parameter files and reflection-file lines.
#include <benchmark/benchmark.h>

#include <string>

#include "Lib/fortran_io.h"

namespace {

void BM_fmt_f(benchmark::State& state) {
  double x = 0.123456;
  for (auto _ : state) {
    std::string s = fio::fmt_f(x, 11, 6);
    benchmark::DoNotOptimize(s);
    x += 1.37;
  }
}
BENCHMARK(BM_fmt_f);

// Fields appended to a line under construction, as the shift table and the
// parameter file write them: values of the sizes of coordinates, shifts and
// uncertainties.
void BM_append_f(benchmark::State& state) {
  float v[64];
  for (int k = 0; k < 64; ++k) v[k] = (k % 2 ? -1.0f : 1.0f) * 0.000731f * static_cast<float>((k * 7919) % 1000 + 1);
  std::string line;
  line.reserve(256);
  int k = 0;
  for (auto _ : state) {
    if ((k & 15) == 0) line.clear();
    fio::append_f(line, v[k & 63], 11, 6);
    benchmark::DoNotOptimize(line.data());
    ++k;
  }
}
BENCHMARK(BM_append_f);

void BM_atom_line(benchmark::State& state) {
  int i = 1;
  for (auto _ : state) {
    std::string s = fio::fmt("(A,I6,2X,A5,1X,A3,I5,3F11.6,1X,F7.4,I4,1X,A4)",
                             {"ATOM", i, "C12", "ALA", 7, 0.123456, -0.5, 0.75, 1.0, 1, "C6"});
    benchmark::DoNotOptimize(s);
    ++i;
  }
}
BENCHMARK(BM_atom_line);

void BM_list_reader(benchmark::State& state) {
  const std::string line = "   12   -3    5   1234.56     12.34  1";
  for (auto _ : state) {
    int h = 0, k = 0, l = 0, b = 0;
    double f = 0, s = 0;
    bool ok = fio::read_list(line, h, k, l, f, s, b);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(f);
  }
}
BENCHMARK(BM_list_reader);

void BM_read_fixed_hklf4(benchmark::State& state) {
  const std::string line = "   1   2   3  123.45    1.23";
  for (auto _ : state) {
    int h = 0, k = 0, l = 0;
    double y = 0, s = 0;
    bool ok = fio::read_fixed(line, "(3I4,2F8.2)", {h, k, l, y, s});
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(y);
  }
}
BENCHMARK(BM_read_fixed_hklf4);

}  // namespace

BENCHMARK_MAIN();
