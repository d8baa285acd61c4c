#include "interface/StartUp.h"

#include <QApplication>
#include <QBitmap>
#include <QFileInfo>
#include <QSplashScreen>

#include <armadillo>
#include <vector>

#include "commons/GlobalConfig.h"
#include "interface/Interface.h"
#include "interface/LogConsole.h"
#include "interface/WindowProbe.h"
#include "molecule/Atom.h"
#include "viewer/Viewer.h"

Q_DECLARE_METATYPE(std::vector<float>)
Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(arma::fvec6)
Q_DECLARE_METATYPE(arma::ivec3)

const char* const kZernaViewerVersion = "1.0.165";
const int kZernaViewerVersionNumber = 10165;

Interface* startZernaViewer(const QStringList& args) {
  QApplication::setWindowIcon(QIcon(":zernaviewer_large.ico"));
  const QString prefix = QString("v") + kZernaViewerVersion;
  QPixmap pixmap(":images/znv_splashscreen.png");
  auto* splash = new QSplashScreen(pixmap);
  // finish() closes it; closing deletes it.
  splash->setAttribute(Qt::WA_DeleteOnClose);
  if (!pixmap.isNull()) splash->setMask(pixmap.mask());
  splash->setFont(QFont("Arial", 10, QFont::Bold, false));
  splash->showMessage(prefix + " .. initializing stuff", Qt::AlignLeft | Qt::AlignBottom, Qt::black);
  splash->show();
  Atom::initProperties();
  const QString workdir = Global_Config->ReadIniFile();
  QString note;
  resetLogFile("/tmp/zernaviewer.log", &note);
  splash->showMessage(prefix + " .. creating interface", Qt::AlignLeft | Qt::AlignBottom, Qt::black);
  auto* window = new Interface(kZernaViewerVersion, nullptr, Qt::Window);
  if (!note.isEmpty()) qWarning().noquote() << note;
  // The help pages sit beside the executable wherever it was started from.
  const QString help = QCoreApplication::applicationDirPath() + "/doc/doc_index.html";
  if (!workdir.isEmpty()) window->getViewer()->setWorkdir(workdir);
  window->setHelpUrl(help);
  window->setCurrentVersion(kZernaViewerVersionNumber);
  window->setWindowTitle(QString("ZernaViewer - v") + kZernaViewerVersion);
  window->show();
  splash->finish(window);
  // Tests that drive the program from outside ask where things are, from
  // the first box on (a file refused at start-up shows one).
  const QString probe = qEnvironmentVariable("ZERNA_VIEWER_PROBE");
  if (!probe.isEmpty()) new WindowProbe(window, probe);
  // Absolute: the file is named the same from any folder (recent files).
  if (args.size() == 2) window->openFile(QFileInfo(args[1]).absoluteFilePath());
  qRegisterMetaType<std::vector<float>>("vector<float>");
  qRegisterMetaType<std::vector<int>>("vector<int>");
  qRegisterMetaType<arma::fvec6>("fvec6");
  qRegisterMetaType<arma::ivec3>("ivec3");
  return window;
}
