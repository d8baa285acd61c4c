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
  QStringList args;
  // The file argument's bytes are taken as Latin-1 text.
  for (int i = 0; i < argc; ++i) args << QString::fromLatin1(argv[i]);
  startZernaViewer(args);
  return app.exec();
}
