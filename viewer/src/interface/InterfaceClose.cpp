// Closing the main window, the recent files and the settings file.
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>

#include "commons/GlobalConfig.h"
#include "commons/UsefullFunctions.h"
#include "interface/Interface.h"
#include "interface/SettingsKeys.h"
#include "maps/vz2d.h"
#include "maps/vz3d.h"
#include "maps/vzCP.h"

namespace {

// Guards the closing of the main window and keeps the recent files and window geometry in a
// per-user INI file. A close request may be refused over the session first and over running jobs
// second, and settings are written once both have let it pass. Each reader or writer takes a fresh
// QSettings from the helper here and owns it through a unique_ptr. The list recentFiles is shared:
// it is filled at reading, reordered at each addition, and written out again with the other
// settings.
QSettings* openSettings() {
  return new QSettings(QSettings::IniFormat, QSettings::UserScope, "zerna", "zernaviewer");
}

bool settingsFileExists() {
  std::unique_ptr<QSettings> s(openSettings());
  return QFileInfo::exists(s->fileName());
}

}  // namespace

void Interface::closeEvent(QCloseEvent* event) {
  if (!closeAll()) {
    event->ignore();
    return;
  }
  // Saving after the settings were deleted would create the file again.
  if (!Global_Config->settingsDeleted) saveIfc();
  event->accept();
}

bool Interface::closeAll() {
  if (!mol) return closeDespiteVZerna();
  // The answer is the button's position: 0 saves, 1 goes on without saving, 2 keeps the window
  // open.
  const int answer = popDialog(tr("ZernaViewer"), "Do you want to save this session before leaving ZernaViewer?",
                               this, QMessageBox::Warning, 3, tr("Yes").toLatin1().constData(),
                               tr("No").toLatin1().constData(), tr("Cancel").toLatin1().constData());
  if (answer == 2) return false;
  // A session that could not be saved is not given up silently: the window
  // stays open as on "Cancel".
  if (answer == 0 && !saveSession()) return false;
  return closeDespiteVZerna();
}

bool Interface::closeDespiteVZerna() {
  if (!vz3dDialog->getIsVZernarunning() && !vz2dDialog->getIsVZernarunning() && !vzCPDialog->getIsVZernarunning())
    return true;
  const int answer = popDialog(tr("A VZerna  job is running !"),
                               "Really quit ZernaViewer ?\n\nNote that the VZerna job will continue running in "
                               "background after leaving application !",
                               this, QMessageBox::Warning, 2, tr("Yes Quit!").toLatin1().constData(),
                               tr("Cancel").toLatin1().constData());
  return answer == 0;
}

bool Interface::getRecents() {
  if (!settingsFileExists()) return false;
  std::unique_ptr<QSettings> s(openSettings());
  s->beginGroup("GLOBAL");
  for (int i = 0; i < 10; ++i) {
    const QString key = "recent" + QString::number(i);
    // Entries are appended in key order and a missing number is skipped: recent0 and recent2 alone
    // add two paths.
    if (s->contains(key)) recentFiles << s->value(key).toString();
  }
  s->endGroup();
  return true;
}

void Interface::add_to_recent(QString path) {
  // The entry must open from any folder the next run starts in.
  if (!path.isEmpty()) path = QFileInfo(path).absoluteFilePath();
  // A known path moves to the front instead of being added twice: adding C to A, B, C gives C, A,
  // B.
  const int at = recentFiles.indexOf(path);
  if (at >= 0)
    recentFiles.move(at, 0);
  else
    recentFiles.prepend(path);
  // The list in memory may grow past ten; only its first ten entries are stored.
  const int n = std::min<int>(recentFiles.size(), 10);
  {
    // The inner block destroys the settings object, which writes its pending changes, before the
    // menu is rebuilt.
    std::unique_ptr<QSettings> s(openSettings());
    s->beginGroup("GLOBAL");
    for (int i = 0; i < n; ++i) s->setValue("recent" + QString::number(i), recentFiles[i]);
    s->endGroup();
  }
  rebuildRecentMenu();
}

void Interface::rebuildRecentMenu() {
  recentMenu->clear();
  const int n = std::min<int>(recentFiles.size(), 10);
  for (int i = 0; i < n; ++i) {
    recentActions[i] = new QAction(recentFiles[i], this);
    recentActions[i]->setData(recentFiles[i]);
    connect(recentActions[i], &QAction::triggered, this, &Interface::openRecentFile);
    recentMenu->addAction(recentActions[i]);
  }
}

// True when the file gave the window its size; a file without the GEOM
// group (a run that never closed) leaves the window as it is.
bool Interface::restoreIfc() {
  if (!settingsFileExists()) return false;
  std::unique_ptr<QSettings> s(openSettings());
  s->beginGroup("GEOM");
  const bool sized = s->contains("size");
  QPoint position = s->value("position", QPoint(200, 200)).toPoint();
  QSize size = s->value("size", QSize(400, 400)).toSize();
  const QByteArray state = s->value("globalstate", QByteArray()).toByteArray();
  const bool placed = s->contains("position");
  s->endGroup();
  // A negative stored coordinate drops the stored geometry for the origin and three quarters of
  // the desktop: 1920 x 1080 gives 1440 x 810. The default of 200, 200 never gets here.
  if (position.x() < 0 || position.y() < 0) {
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    position = QPoint(0, 0);
    size = QSize(desktop.width() * 75 / 100, desktop.height() * 75 / 100);
  }
  // Qt rejects a state whose version number differs from the one it was saved with, so this 1 must
  // match the saving side.
  if (!state.isEmpty()) restoreState(state, 1);
  if (sized) resize(size);
  if (placed) move(position);
  return sized;
}

bool Interface::saveIfc() {
  std::unique_ptr<QSettings> s(openSettings());
  QString group;
  for (const SettingsKey& k : settingsKeys()) {
    // A group stays open for a run of keys that share it. The old group is closed first, or the
    // new one would nest inside it.
    if (k.group != group) {
      if (!group.isEmpty()) s->endGroup();
      group = k.group;
      s->beginGroup(group);
      if (group == "GLOBAL") {
        const int n = std::min<int>(recentFiles.size(), 10);
        for (int i = 0; i < n; ++i) s->setValue("recent" + QString::number(i), recentFiles[i]);
      }
    }
    s->setValue(k.key, k.value(*this));
  }
  if (!group.isEmpty()) s->endGroup();
  // Writing now, rather than at destruction, lets the status below show a failed write.
  s->sync();
  if (s->status() != QSettings::NoError) {
    qWarning().noquote() << " The settings could not be written to " + s->fileName() + " !";
    return false;
  }
  return true;
}
