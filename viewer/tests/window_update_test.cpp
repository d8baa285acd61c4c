// The update check against a loopback FTP server started by the test: the
// version file's forms, the server's refusals, the new-version dialog and
// a download that replaces the chosen file only when it is whole.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>

#include "interface/updateWindow.h"
#include "window_support.h"

namespace {

// pyftpdlib on 127.0.0.1, a free port, user "me" with password "pw",
// serving `root`.
struct FtpServer {
  explicit FtpServer(const QString& root) {
    const QString portFile = root + "/../port";
    QFile::remove(portFile);
    process.start(ZERNA_PYTHON, {"-c",
                                 "import sys\n"
                                 "from pyftpdlib.authorizers import DummyAuthorizer\n"
                                 "from pyftpdlib.handlers import FTPHandler\n"
                                 "from pyftpdlib.servers import FTPServer\n"
                                 "a = DummyAuthorizer()\n"
                                 "a.add_user('me', 'pw', sys.argv[1], perm='elr')\n"
                                 "FTPHandler.authorizer = a\n"
                                 "s = FTPServer(('127.0.0.1', 0), FTPHandler)\n"
                                 "open(sys.argv[2] + '.tmp', 'w').write(str(s.address[1]))\n"
                                 "import os; os.rename(sys.argv[2] + '.tmp', sys.argv[2])\n"
                                 "s.serve_forever()\n",
                                 root, portFile});
    QElapsedTimer t;
    t.start();
    while (!QFileInfo::exists(portFile) && t.elapsed() < 20000) QThread::msleep(50);
    port = readText(portFile).trimmed().toInt();
  }
  ~FtpServer() {
    process.kill();
    process.waitForFinished();
  }
  QProcess process;
  int port = 0;
};

bool waitFor(const std::function<bool()>& done, int ms = 20000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 50);
  return done();
}

QStringList titles(const ScriptedAnswers& a) {
  QStringList out;
  for (const DialogRequest& r : a.asked) out << r.title;
  return out;
}

}  // namespace

TEST(UpdateCheck, AgainstALoopbackServer) {
  QTemporaryDir scratch;
  const QString root = scratch.filePath("served");
  QDir().mkpath(root);
  FtpServer server(root);
  ASSERT_GT(server.port, 0);
  forgetEverything();
  RunningViewer v;
  Interface* w = v.window;
  auto* dialog = w->findChild<updateWindow*>();
  ASSERT_NE(dialog, nullptr);
  // Until the user names a server, the check says so.
  {
    ScriptedAnswers answers;
    w->checkupdate();
    EXPECT_EQ(titles(answers), QStringList{"ZernaViewer update"});
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_TRUE(answers.asked[0].text.startsWith("No update server is set."));
  }
  Global_Config->updateUrl = "127.0.0.1:" + QString::number(server.port);
  Global_Config->updateUser = "me";
  Global_Config->updatePassword = "pw";
  Global_Config->autoUpdate = false;

  // One check: the boxes it asked, the dialog left alone.
  auto check = [&](const QByteArray& version) {
    if (version.isNull())
      QFile::remove(root + "/version.txt");
    else
      writeText(root + "/version.txt", QString::fromUtf8(version));
    auto answers = std::make_unique<ScriptedAnswers>();
    w->checkupdate();
    EXPECT_TRUE(waitFor([&] { return !answers->asked.empty(); })) << version.toStdString();
    return titles(*answers);
  };
  struct Case {
    QByteArray version;
    QString title;
  } cases[] = {
      {"10165\n", "ZernaViewer update"},            // the same build
      {"10100\nolder", "ZernaViewer update"},       // an older one
      {" 1016\n", "ZernaViewer update"},            // a blank and four digits
      {"x0166\n", "An error occured !"},             // not a number
      {"", "An error occured !"},                    // empty
      {QByteArray(), "Cannot get update info from server !"},  // no version file
  };
  for (const Case& c : cases) EXPECT_EQ(check(c.version), QStringList{c.title}) << c.version.toStdString();
  EXPECT_TRUE(v.log().contains("Your ZernaViewer version is up-to-date !"));
  EXPECT_FALSE(v.log().contains("pw@"));

  Global_Config->updatePassword = "wrong";
  EXPECT_EQ(check("10165\n"), QStringList{"Invalid login and/or password !"});
  Global_Config->updatePassword = "pw";

  // A newer build: the dialog shows both numbers and the notes; "Update"
  // stores the served archive under the chosen name.
  QByteArray archive;
  for (int i = 0; i < 200000; ++i) archive.append(static_cast<char>(i * 7 % 251));
  {
    QFile f(root + "/ZernaViewer_osx_10166.tar.gz");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(archive);
  }
  const QString target = scratch.filePath("new build.tgz");
  writeText(target, QString(300000, 'x'));  // an earlier, larger file
  QString shown;
  // The dialog runs its own loop: a timer presses the button once it shows.
  QTimer presser;
  presser.setInterval(20);
  bool pressUpdate = true;
  QObject::connect(&presser, &QTimer::timeout, [&] {
    if (!dialog->isVisible()) return;
    presser.stop();
    shown = dialog->changelog->toPlainText();
    for (QAbstractButton* b : dialog->buttonBox->buttons())
      if (b->text() == (pressUpdate ? "Update" : "Cancel")) b->click();
  });
  auto pressWhenShown = [&](bool update) {
    shown.clear();
    pressUpdate = update;
    presser.start();
  };
  {
    ScriptedAnswers answers({file(target), button(0)});
    pressWhenShown(true);
    writeText(root + "/version.txt", "10166\n<p>Faster maps.</p>");
    w->checkupdate();
    ASSERT_TRUE(waitFor([&] { return answers.asked.size() == 2; })) << titles(answers).join(";").toStdString();
    EXPECT_EQ(answers.asked[0].kind, DialogKind::SaveFile);
    EXPECT_EQ(answers.asked[0].title, "Save update archive");
    EXPECT_EQ(answers.asked[1].title, "Update file downloaded!");
  }
  EXPECT_TRUE(shown.contains(QRegularExpression("^Current version number = 10165\\s+New version number = 10166\\s+"
                                                 "Faster maps.\\s*$")))
      << shown.toStdString();
  {
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), archive);
  }

  // The archive gone from the server: reported, the earlier file kept.
  QFile::remove(root + "/ZernaViewer_osx_10166.tar.gz");
  {
    ScriptedAnswers answers({file(target), button(0)});
    pressWhenShown(true);
    w->checkupdate();
    ASSERT_TRUE(waitFor([&] { return answers.asked.size() == 2; })) << titles(answers).join(";").toStdString();
    EXPECT_NE(answers.asked[1].title, "Update file downloaded!");
  }
  {
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), archive);
  }

  // Cancel: nothing asked, nothing downloaded.
  {
    ScriptedAnswers answers;
    pressWhenShown(false);
    w->checkupdate();
    waitFor([&] { return !shown.isEmpty() && !dialog->isVisible(); }, 5000);
    EXPECT_TRUE(answers.asked.empty());
  }

  // A port nobody listens on.
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
  Global_Config->updateUrl = "127.0.0.1:" + QString::number(probe.serverPort());
  probe.close();
  EXPECT_EQ(check("10165\n"), QStringList{"Cannot get update from server !"});
}
