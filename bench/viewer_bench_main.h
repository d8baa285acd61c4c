// The main of the viewer benchmarks: a Qt application (offscreen when the
// benchmark needs no display), the element table, no log lines, and every
// question answered with its first button so that no modal loop runs.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>

#include "commons/UsefullFunctions.h"
#include "molecule/Atom.h"

enum class BenchDisplay { Screen, Offscreen };

inline int runViewerBenchmarks(int argc, char** argv, BenchDisplay display = BenchDisplay::Screen) {
  if (display == BenchDisplay::Offscreen) qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  QApplication app(argc, argv);
  Atom::initProperties();
  setDialogHook([](const DialogRequest&) { return DialogAnswer{}; });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
