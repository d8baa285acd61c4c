// The update check: the version file on the user's own FTP server, the
// new-version dialog and the download of the new build's archive.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QTextBrowser>

#include <iostream>

#include "commons/GlobalConfig.h"
#include "commons/UsefullFunctions.h"
#include "interface/Interface.h"
#include "interface/updateWindow.h"

// Joins the configured server and the file name: with updateUrl "host/dir" and file "version.txt"
// the path becomes /dir/version.txt. The login goes in through the setters rather than the string,
// so an "@", ":" or "/" in the password cannot shift where the host begins.
QUrl Interface::updateAddress(const QString& file) const {
  QUrl url("ftp://" + Global_Config->updateUrl + "/" + file, QUrl::TolerantMode);
  url.setUserName(Global_Config->updateUser);
  url.setPassword(Global_Config->updatePassword);
  return url;
}

namespace {

// A server that stops answering ends the request rather than leaving it
// pending for ever.
QNetworkRequest updateRequest(const QUrl& url) {
  QNetworkRequest request(url);
  // The value is in milliseconds and limits the time without any bytes moving, not the whole
  // transfer, so a slow but steady archive download may run longer than 30 s.
  request.setTransferTimeout(30000);
  return request;
}

}  // namespace

// Maps a network error code to a dialog title and a text. Each text starts with a line break
// because reportUpdateError() appends it to a fixed first sentence.
QPair<QString, QString> Interface::updateError(int code) {
  switch (code) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
      return {"Cannot connect to server !",
              "\nThe server may be temporarily down.\nPlease try again later of check the server adress in the "
              "options -> preferences menu."};
    case QNetworkReply::ContentNotFoundError:
      return {"Cannot get update info from server !", "\nThe server gave an unexpected error.\nPlease try again later."};
    case QNetworkReply::AuthenticationRequiredError:
      return {"Invalid login and/or password !",
              "\nAre you sure you don't have a very old ZernaViewer version ?\nYou should download and get a full "
              "ZernaViewer package"};
    // Also reached by the UnknownContentError that finishUpdate() sets for an incomplete archive.
    default:
      return {"Cannot get update from server !",
              "\nThe update file for your system may not be present on the server.\nPlease try again later."};
  }
}

namespace {

void reportUpdateError(QWidget* parent, int code) {
  const auto [title, text] = Interface::updateError(code);
  qCritical() << "The server returned an error !";
  // noquote() keeps the line breaks and quotes of the text as they are; qCritical() would
  // otherwise print them escaped.
  qCritical().noquote() << title;
  qCritical().noquote() << text;
  popDialog(title, "The server returned an error !" + text, parent, QMessageBox::Critical, 1, "OK");
}

}  // namespace

// Only starts the request and returns; the outcome is handled in replyFtp(). updateText is emptied
// first, so it holds text only after a check that found a newer version.
void Interface::checkupdate() {
  updateText.clear();
  if (Global_Config->updateUrl.trimmed().isEmpty()) {
    // No server is built in: the user names one in the preferences.
    const QString text = "No update server is set.\nSet one in the options -> preferences menu (Update page).";
    qWarning().noquote() << text;
    // With autoUpdate set, a missing server is only logged, without a dialog.
    if (!Global_Config->autoUpdate) popDialog("ZernaViewer update", text, this, QMessageBox::Information, 0);
    return;
  }
  std::cout << kInfoPrefix << " Connecting to " << Global_Config->updateUrl.toStdString() << std::endl;
  // A check still running is given up for the new one. Should the old reply finish before it is
  // deleted, replyFtp() ignores it because it is no longer versionReply.
  if (versionReply) versionReply->deleteLater();
  versionReply = network->get(updateRequest(updateAddress("version.txt")));
  connect(versionReply, &QNetworkReply::finished, this, &Interface::replyFtp);
}

void Interface::replyFtp() {
  QNetworkReply* reply = versionReply;
  if (!reply || reply != sender()) return;
  // Cleared before any dialog opens: exec() below runs an event loop, and a check started during
  // it must not find this reply as the pending one.
  versionReply = nullptr;
  const QByteArray buffer = reply->readAll();
  if (reply->error() != QNetworkReply::NoError) {
    reportUpdateError(this, reply->error());
    reply->deleteLater();
    return;
  }
  // The number sits in the first five bytes and the change text starts at the seventh:
  // "12345\nNew" gives 12345 here and "New" from mid(6). simplified() drops blanks and line ends
  // around a shorter number. An empty file or a non-numeric head fails in toInt() and leaves
  // latestVersion at 0.
  const QString head = QString::fromUtf8(buffer.left(5)).simplified();
  qDebug().noquote() << head;
  bool ok = false;
  latestVersion = head.toInt(&ok, 10);
  if (!ok) {
    const QString text = "Something went wrong in the updating process (UPDATE_FILE parsing)";
    popDialog("An error occured !", text, this, QMessageBox::Information, 0);
    qCritical().noquote() << text;
    reply->deleteLater();
    return;
  }
  std::cout << kInfoPrefix << "Version number present on the server is " << latestVersion << std::endl;
  std::cout << kInfoPrefix << "The current program version is " << currentVersion << "<br>" << std::endl;
  // An equal number counts as up to date, and so does a local build newer than the server's.
  if (currentVersion >= latestVersion) {
    const std::string dashes(42, '-');
    std::cout << kInfoPrefix << dashes << std::endl;
    std::cout << kInfoPrefix << " Your ZernaViewer version is up-to-date ! " << std::endl;
    std::cout << kInfoPrefix << dashes << std::endl;
    if (!Global_Config->autoUpdate)
      popDialog("ZernaViewer update", "Your ZernaViewer version is up-to-date !", this, QMessageBox::Information, 0);
  } else {
    updateText = QString::fromUtf8(buffer.mid(6));
    updateDialog->changelog->setHtml("<b>Current version number = </b>" + QString::number(currentVersion) +
                                     "<br><b>New version number = </b>" + QString::number(latestVersion) +
                                     "<br><br>" + updateText);
    updateDialog->setModal(true);
    updateDialog->exec();
  }
  // Deleted later, not at once, because this slot is running inside the reply's own finished
  // signal.
  reply->deleteLater();
}

// Relies on latestVersion from an earlier replyFtp(): 130 gives ZernaViewer_osx_130.tar.gz, used
// both as the suggested local name and as the name requested from the server.
void Interface::getupdateFile() {
  const QString archive = "ZernaViewer_osx_" + QString::number(latestVersion) + ".tar.gz";
  const QString path = askSaveFileName(this, "Save update archive", archive, "All files (*)");
  if (path.isEmpty()) return;
  delete downloadFile;
  // The chosen file is replaced only once the whole archive has arrived.
  downloadFile = new QSaveFile(path, this);
  // Opened before the request is sent, so a folder that cannot be written to is noticed before
  // anything is downloaded.
  if (!downloadFile->open(QIODevice::WriteOnly)) {
    qCritical() << "Something went wrong when trying to save update archive file !";
    delete downloadFile;
    downloadFile = nullptr;
    return;
  }
  updateDialog->close();
  progress.setWindowTitle("Downloading new build, v" + QString::number(latestVersion));
  progress.setValue(0);
  progress.show();
  // -1 stands for "no total announced". Without the reset, finishUpdate() could compare this
  // archive with the size of the previous one.
  downloadTotal = -1;
  downloadReply = network->get(updateRequest(updateAddress(archive)));
  connect(downloadReply, &QNetworkReply::downloadProgress, this, &Interface::getupdateprogress);
  connect(downloadReply, &QNetworkReply::finished, this, &Interface::finishUpdate);
}

void Interface::getupdateprogress(qint64 bytesReceived, qint64 bytesTotal) {
  // An unknown total (0 or -1) leaves the bar as it is.
  if (bytesTotal <= 0) return;
  downloadTotal = bytesTotal;
  // Computed in floating point and cut down to a whole number: 25 of 200 bytes is 12.5, shown as
  // 12. A result outside 0 to 100 leaves the bar unchanged.
  const int percent = static_cast<int>(100.0 * static_cast<double>(bytesReceived) / static_cast<double>(bytesTotal));
  if (percent >= 0 && percent <= 100) progress.setValue(percent);
}

void Interface::finishUpdate() {
  QNetworkReply* reply = downloadReply;
  // Accepts only the current download's signal, as replyFtp() does for the version file.
  if (!reply || reply != sender()) return;
  downloadReply = nullptr;
  progress.close();
  updateDialog->close();
  const QByteArray data = reply->readAll();
  // Kept as a plain int because the check below may replace "no error" with a code of its own,
  // when the data is empty or its size differs from the announced total.
  int error = reply->error();
  // A transfer cut short may end without an error code.
  if (error == QNetworkReply::NoError && (data.isEmpty() || (downloadTotal > 0 && data.size() != downloadTotal)))
    error = QNetworkReply::UnknownContentError;
  bool saved = false;
  if (error == QNetworkReply::NoError && downloadFile) {
    // commit() is reached only if every byte was written; it then moves the temporary file over
    // the chosen path. After a short write the temporary file is dropped by the delete below.
    saved = downloadFile->write(data) == data.size() && downloadFile->commit();
    if (!saved) qCritical() << "Something went wrong when trying to save update archive file !";
  } else if (downloadFile) {
    // Discards the temporary file, so a file already at the chosen path keeps its old content.
    downloadFile->cancelWriting();
    reportUpdateError(this, error);
  }
  delete downloadFile;
  downloadFile = nullptr;
  if (saved)
    popDialog("Update file downloaded!",
              "Please close ZernaViewer and replace the currently installed version by the content of the downloaded "
              "archive file.",
              nullptr, QMessageBox::Information, 1, "OK");
  reply->deleteLater();
}
