// The viewer's Fourier maps: symmetry expansion of a large reflection list
// and a whole-cell synthesis.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cmath>
#include <memory>

#include "molecule/Datahkl.h"
#include "molecule/Symop.h"

namespace {

// Reflections of a cubic 40 A cell out to |h| = `hmax`, one octant.
std::unique_ptr<hkldata> octant(int hmax, float a) {
  QList<hklsingledata> r;
  for (int h = 0; h <= hmax; ++h)
    for (int k = 0; k <= hmax; ++k)
      for (int l = 0; l <= hmax; ++l) {
        const float s = 0.5f * std::sqrt(float(h * h + k * k + l * l)) / a;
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
  for (int inv = 1; inv >= -1; inv -= 2)
    for (int o = 0; o < 4; ++o) {
      arma::fmat33 R(arma::fill::zeros);
      for (int a = 0; a < 3; ++a) R(arma::uword(a), arma::uword(a)) = float(inv * sign[o][a]);
      ops << new Symop(true, "op", 55501 + o, arma::fvec3{t[o][0], t[o][1], t[o][2]}, R);
    }
  return ops;
}

void BM_ExpandToSphere(benchmark::State& state) {
  auto d = octant(45, 40.0f);  // 97336 reflections
  const QList<Symop*> ops = operators();
  for (auto _ : state) {
    d->expand_to_hemisphere(ops);
    benchmark::DoNotOptimize(d->list.size());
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
    const auto v = d->getFTgrid(1, -1, 64000.0f, {200, 200, 200}, {0, 0, 0}, {199, 199, 199}, {40, 40, 40}, error);
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_Synthesis200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
