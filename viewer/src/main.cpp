// ZernaViewer: the application object, the start-up, the event loop.
#include <QApplication>
#include <QSurfaceFormat>

#include "interface/StartUp.h"

int main(int argc, char** argv) {
  // Fixed-function drawing and picking need a compatibility context, set
  // before any view exists; no stereo buffers (the drivers offer none).
  QSurfaceFormat format;
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setDepthBufferSize(24);
  format.setStereo(false);
  QSurfaceFormat::setDefaultFormat(format);
  QApplication app(argc, argv);
  // The arguments as the locale encodes them (a UTF-8 file name stays
  // one): the application decodes them so.
  startZernaViewer(QApplication::arguments());
  return app.exec();
}
