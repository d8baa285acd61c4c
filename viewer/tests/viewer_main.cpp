// Test entry of the viewer's tests: one application for all of them (widgets
// and views need it), a compatibility GL context, and every dialog answered
// by the hook, never by a modal loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSurfaceFormat>

#include "commons/UsefullFunctions.h"
#include "molecule/Atom.h"

int main(int argc, char** argv) {
  QSurfaceFormat format;
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setDepthBufferSize(24);
  QSurfaceFormat::setDefaultFormat(format);
  QApplication app(argc, argv);
  Atom::initProperties();
  setDialogHook([](const DialogRequest&) { return DialogAnswer{}; });
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
