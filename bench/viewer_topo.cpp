// The viewer's Fourier maps: symmetry expansion of a large reflection list
// and a whole-cell synthesis.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cmath>
#include <memory>

#include "maps/map3d.h"
#include "maps/znvCP.h"
#include "molecule/Datahkl.h"
#include "molecule/Symop.h"
#include "viewer_bench_main.h"

namespace {

// Reflections of a cubic 40 A cell out to |h| = `hmax`, one octant.
std::unique_ptr<hkldata> octant(int hmax, float a) {
  QList<hklsingledata> r;
  for (int h = 0; h <= hmax; ++h)
    for (int k = 0; k <= hmax; ++k)
      for (int l = 0; l <= hmax; ++l) {
        // This is sin(theta)/lambda, or 1/(2d), for a cubic cell: (3, 4, 0) with a = 40 gives 0.5
        // x 5 / 40 = 0.0625.
        const float s = 0.5f * std::sqrt(float(h * h + k * k + l * l)) / a;
        // The remainders give varied values that are the same on every run: (1, 2, 3) yields 10 +
        // 16 % 11 = 15 and 62.
        r << hklsingledata(h, k, l, 10.0f + float((h * 7 + k * 3 + l) % 11), 10.0f, float((h * 37 + k * 11 + l) % 360),
                           s, 0.5f);
      }
  return std::make_unique<hkldata>(r);
}

// The eight operators of P 21 21 21 and its inversion.
QList<Symop*> operators() {
  QList<Symop*> ops;
  const int sign[4][3] = {{1, 1, 1}, {-1, -1, 1}, {1, -1, -1}, {-1, 1, -1}};
  const float t[4][3] = {{0, 0, 0}, {0.5f, 0, 0.5f}, {0.5f, 0.5f, 0}, {0, 0.5f, 0.5f}};
  // The second round negates the rotation but keeps the translation. That is still the inverted
  // operator, because each shift is 0 or 1/2, and -1/2 and 1/2 differ by a whole cell.
  for (int inv = 1; inv >= -1; inv -= 2)
    for (int o = 0; o < 4; ++o) {
      arma::fmat33 R(arma::fill::zeros);
      for (int a = 0; a < 3; ++a) R(arma::uword(a), arma::uword(a)) = float(inv * sign[o][a]);
      ops << new Symop(true, "op", 55501 + o, arma::fvec3{t[o][0], t[o][1], t[o][2]}, R);
    }
  // The caller owns the operators, as a QList of pointers does not delete what they point to.
  return ops;
}

void BM_ExpandToSphere(benchmark::State& state) {
  auto d = octant(45, 40.0f);  // 97336 reflections
  const QList<Symop*> ops = operators();
  for (auto _ : state) {
    d->expand_to_hemisphere(ops);
    benchmark::DoNotOptimize(d->list.size());
    // Puts the list back so that the next pass expands the original reflections and not an
    // expanded set. Its cost is part of the timing.
    d->reset();
  }
  state.counters["reflections"] = double(d->list_orig.size());
  qDeleteAll(ops);
}
BENCHMARK(BM_ExpandToSphere)->Unit(benchmark::kMillisecond);

void BM_Synthesis200(benchmark::State& state) {
  auto d = octant(40, 40.0f);
  QString error;
  for (auto _ : state) {
    d->setLimits(0.0f, 2.0f, 0.0f);
    // 64000 is the cell volume, 40^3, and the inclusive limits 0 to 199 cover the whole cell once.
    const auto v = d->getFTgrid(1, -1, 64000.0f, {200, 200, 200}, {0, 0, 0}, {199, 199, 199}, {40, 40, 40}, error);
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_Synthesis200)->Unit(benchmark::kMillisecond);

// Ascent and descent walks over a 128^3 grid of twelve Gaussian atoms.
void BM_ExtremumScan(benchmark::State& state) {
  const int n = 128;
  const arma::fvec6 cell{12.8f, 12.8f, 12.8f, 90.0f, 90.0f, 90.0f};
  std::vector<float> v(std::size_t(n) * n * n);
  arma::fmat centres(3, 12);
  // Four columns, three rows and a small stagger in z keep the atoms well inside the 12.8 A box;
  // atom 5 sits at (4.4, 5.5, 6.6).
  for (int a = 0; a < 12; ++a)
    centres.col(arma::uword(a)) = arma::fvec3{3.0f + 1.4f * float(a % 4), 4.0f + 1.5f * float(a / 4), 6.0f + 0.3f * float(a % 3)};
  for (int z = 0; z < n; ++z)
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        // The 0.1 A step must equal edge over points, 12.8 / 128, for the centres to land where
        // the map's cell puts them.
        const arma::fvec3 p{0.1f * float(x), 0.1f * float(y), 0.1f * float(z)};
        float r = 0;
        for (int a = 0; a < 12; ++a) r += 3.0f * std::exp(-arma::accu(arma::square(p - centres.col(arma::uword(a)))) / 0.5f);
        v[std::size_t(x + n * (y + n * z))] = r;
      }
  map3d map("TOPO", "scan", v, {n, n, n}, {0, 0, 0}, {n - 1, n - 1, n - 1}, cell, false);
  znvCP page(nullptr, nullptr);
  // The page holds a pointer to a local map, which is declared first and therefore outlives it.
  page.primaryMap = &map;
  for (auto _ : state) page.scanExtrema(state.range(0) != 0, 10000, {});
  state.SetItemsProcessed(state.iterations() * map.getSize());
}
BENCHMARK(BM_ExtremumScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runViewerBenchmarks(argc, argv); }
