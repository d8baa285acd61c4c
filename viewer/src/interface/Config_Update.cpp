/*
 * Moves the update settings between Global_Config and the page's fields, and deletes the settings
 * file after a confirmation. cancelchanges() fills the fields, at construction too, and
 * applychanges() takes them back. A successful deletion is recorded in
 * Global_Config->settingsDeleted.
 */
#include "interface/Config_Update.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include "commons/GlobalConfig.h"
#include "commons/UsefullFunctions.h"

Config_Update::Config_Update(QWidget* parent) : QWidget(parent) {
  setupUi(this);
  cancelchanges();
  connectAll();
}

void Config_Update::connectAll() {
  connect(deleteinifile, &QPushButton::clicked, this, &Config_Update::deleteIniFile);
}

void Config_Update::cancelchanges() {
  server_url->setText(Global_Config->updateUrl);
  server_user->setText(Global_Config->updateUser);
  server_password->setText(Global_Config->updatePassword);
  auto_update->setChecked(Global_Config->autoUpdate);
}

void Config_Update::applychanges() {
  qDebug() << " Saving Changes in Update_page ";
  Global_Config->updateUrl = server_url->text().trimmed();
  Global_Config->updateUser = server_user->text().trimmed();
  // Unlike the address and user name, the password is kept untrimmed, since blanks may belong to
  // it. storeUpdatePassword() runs only when the text changed.
  if (Global_Config->updatePassword != server_password->text()) {
    Global_Config->updatePassword = server_password->text();
    Global_Config->storeUpdatePassword();
  }
  Global_Config->autoUpdate = auto_update->isChecked();
}

void Config_Update::deleteIniFile() {
  // The QSettings object is built only to learn where Qt keeps this user's file.
  const QString path = QSettings(QSettings::IniFormat, QSettings::UserScope, "zerna", "zernaviewer").fileName();
  if (!QFileInfo::exists(path)) {
    qWarning() << " The zernaviewer.ini file is missing !! ";
    qWarning() << " This is really very unlikely !! ";
    return;
  }
  DialogRequest req;
  req.title = "Reset all settings to default values ? ";
  req.text = "This action will delete the ZernaViewer configuration file. OK to continue?";
  req.labels = QStringList{"OK", "Cancel"};
  // The answer is a position in req.labels: 0 for OK, 1 for Cancel. The message box result is
  // turned into the same numbers, so closing the box also gives 1 and deletes nothing.
  int answer = 1;
  if (hasDialogHook()) {
    answer = askThroughHook(req);
  } else {
    QMessageBox box;
    box.setText(req.title);
    box.setInformativeText(req.text);
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    answer = box.exec() == QMessageBox::Ok ? 0 : 1;
  }
  if (answer != 0) return;
  // Only a file really gone keeps the window from writing it at close.
  if (!QFile::remove(path)) {
    qWarning().noquote() << " The zernaviewer.ini file could not be removed: " + path;
    return;
  }
  Global_Config->settingsDeleted = true;
  const QString dashes(46, '-');
  qWarning().noquote() << dashes;
  qWarning() << " The zernaviewer.ini file has been removed !! ";
  qWarning() << " You should now restart ZernaViewer. ";
  qWarning().noquote() << dashes;
}
