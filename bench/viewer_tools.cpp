// The map tools' hot paths: a 400 x 400 slice recomputed (trilinear colour
// map) and exported (tricubic values), and the colour chart's look-ups for
// the vertices of a million triangles. Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

#include "maps/ClippingPlane.h"
#include "maps/colorchart.h"
#include "maps/gradientFrame.h"
#include "maps/map3d.h"
#include "viewer_blobs.h"
#include "viewer_bench_main.h"

namespace {

using viewerbench::blobs;

std::unique_ptr<clippingplane> slice400(map3d* m, const QString& dir) {
  // A centre and two points 1 A from it along x and y, so the slice lies in the plane z = 5.
  qglviewer::Vec pts[3] = {qglviewer::Vec(5, 5, 5), qglviewer::Vec(6, 5, 5), qglviewer::Vec(5, 6, 5)};
  auto s = std::make_unique<clippingplane>(1, "s", nullptr, m, pts, 0, 1, 2, dir, QColor(Qt::red), nullptr);
  s->ui.mapcolor_check->setChecked(true);
  s->mapColorDraw = true;
  s->update_planedensity(100);  // 400 samples across 4 A
  s->getAll();                  // the sample grid's storage, kept from now on
  return s;
}

void BM_SliceRecompute(benchmark::State& state) {
  static auto m = blobs(100, false);
  QTemporaryDir dir;
  // Declared after the directory and so destroyed before it; the static map outlives both, which
  // matters because the slice is given a bare pointer to it.
  auto s = slice400(m.get(), dir.path());
  for (auto _ : state) s->getAll();
  state.SetItemsProcessed(state.iterations() * s->sampleCountX * s->sampleCountY);
}
BENCHMARK(BM_SliceRecompute)->Unit(benchmark::kMillisecond);

void BM_SliceExportTricubic(benchmark::State& state) {
  static auto m = blobs(100, false);
  QTemporaryDir dir;
  auto s = slice400(m.get(), dir.path());
  // Selects the tricubic values. It is set after slice400 has already sampled the plane once in
  // the initial mode.
  s->interpolationMode = 1;
  for (auto _ : state) s->sendgrid();
  state.SetItemsProcessed(state.iterations() * s->sampleCountX * s->sampleCountY);
}
BENCHMARK(BM_SliceExportTricubic)->Unit(benchmark::kMillisecond);

void BM_ChartLookups(benchmark::State& state) {
  static auto m = blobs(100, false);
  colorchart chart(nullptr, nullptr);
  // The single blob peaks at 3 and falls off towards 0, so a range from 0 to 3 spans the map's
  // values.
  chart.gradientEditor->setMapmin(0);
  chart.gradientEditor->setExtend(3);
  const int vertices = 3000000;
  for (auto _ : state) {
    float sum = 0;
    for (int v = 0; v < vertices; ++v) {
      // The angle runs from 0 to 3 radians along a smooth curve that stays inside the 10 A cell.
      // Neighbouring vertices lie only millionths of an angstrom apart, so successive look-ups
      // mostly fall in the same grid cell, much as on a finely meshed surface.
      const float t = float(v) * 1e-6f;
      sum += chart.coordOn(m.get(), 5 + 3 * std::sin(t), 5 + 3 * std::cos(t), 5 + std::sin(3 * t));
    }
    // Using the sum keeps the compiler from dropping the look-ups.
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * vertices);
}
BENCHMARK(BM_ChartLookups)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runViewerBenchmarks(argc, argv); }
