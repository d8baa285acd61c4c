// Painting one contour map: a 400 x 400 grid with 50 levels per sign, on a
// 400 x 400 area, as each keystroke of the tab repaints it; with and without
// the per-cell skip of levels that miss a cell's value range.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextStream>
#include <QWidget>

#include <cmath>
#include <cstdio>

#include "maps/ContourArea.h"
#include "molecule/Atom.h"
#include "viewer_bench_main.h"

namespace {

// Ripples of both signs, many closed contours per level.
QString grid(int n) {
  QString t;
  QTextStream s(&t);
  s << "-- bench map of: ripples\n";
  s << QString::asprintf("%5d%10.4f%10.4f%10.4f\n", 2, 8.0, 8.0, 0.0);
  s << " C1        0.3000      0.3000      0.0000\n O1        0.4500      0.3200      0.1000\n";
  s << QString::asprintf("%5d%5d%5d\n", n, n, 1);
  char b[32];
  for (int iy = 0; iy < n; ++iy)
    for (int ix = 0; ix < n; ++ix) {
      const double X = ix * 8.0 / (n - 1), Y = iy * 8.0 / (n - 1);
      std::snprintf(b, sizeof b, "%14.6E", 2.5 * std::sin(2.1 * X) * std::cos(1.7 * Y) * std::exp(-0.05 * X * Y));
      s << b;
      if (ix % 5 == 4 || ix + 1 == n) s << "\n";
    }
  return t;
}

void paint(benchmark::State& state, bool skip) {
  QTemporaryDir dir;
  const QString f = dir.path() + "/b.grd";
  QFile out(f);
  out.open(QIODevice::WriteOnly | QIODevice::Text);
  QTextStream(&out) << grid(400);
  out.close();
  QWidget parent;
  ContourArea a(&parent);
  if (!a.readGrid(f)) state.SkipWithError("grid not read");
  a.contourStep = 0.05f;
  a.contourMin = -2.5;
  a.contourMax = 2.5;
  a.logContours = false;
  a.dplane = 1.0f;
  a.skipCells = skip;
  QImage img(a.size(), QImage::Format_RGB32);
  for (auto _ : state) {
    img.fill(Qt::white);
    QPainter p(&img);
    a.drawImage(-1, a.height(), a.width(), &p, false);
  }
}

void BM_Paint400x400Skip(benchmark::State& s) { paint(s, true); }
void BM_Paint400x400EveryCell(benchmark::State& s) { paint(s, false); }

}  // namespace

BENCHMARK(BM_Paint400x400Skip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paint400x400EveryCell)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return runViewerBenchmarks(argc, argv); }
