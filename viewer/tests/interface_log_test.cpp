// The log window's stream buffer, the message handler and the log file.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <unistd.h>

#include "commons/GlobalConfig.h"
#include "interface/LogConsole.h"
#include "viewer_test_support.h"

namespace {

QStringList paragraphs(QTextEdit& edit) {
  QStringList out;
  for (QTextBlock b = edit.document()->begin(); b.isValid(); b = b.next()) out << b.text();
  if (out.size() == 1 && out[0].isEmpty()) out.clear();
  return out;
}

}  // namespace

TEST(LogWindow, OneParagraphPerFlushedPiece) {
  QTextEdit edit;
  {
    ConsoleFlux flux(&edit);
    std::ostream out(&flux);
    out << "<b><font color=#006600>INFO > </font></b>" << "ready" << std::endl;
    out << std::endl;
    out << "x" << std::endl;
    EXPECT_EQ(paragraphs(edit), QStringList{"INFO > ready"});
    // 600 characters: 256 + 256 held when the area fills, 88 at the flush.
    out << std::string(600, 'a') << std::endl;
    const QStringList p = paragraphs(edit);
    ASSERT_EQ(p.size(), 4);
    EXPECT_EQ(p[1].size(), 256);
    EXPECT_EQ(p[2].size(), 256);
    EXPECT_EQ(p[3].size(), 88);
    out << "held until the buffer goes";
  }
  EXPECT_EQ(paragraphs(edit).last(), "held until the buffer goes");
}

// Every message goes to the file; the window shows debug messages only
// when the option asks for them.
TEST(LogWindow, MessagesToTheFileAndBehindTheirPrefix) {
  for (bool debugShown : {false, true}) {
    SCOPED_TRACE(debugShown);
    Global_Config->debugLog = debugShown;
    QTemporaryDir dir;
    const QString path = dir.path() + "/zernaviewer.log";
    QString note;
    ASSERT_TRUE(resetLogFile(path, &note)) << note.toStdString();
    QTextEdit edit;
    ConsoleFlux flux(&edit);
    std::streambuf* before = std::cout.rdbuf(&flux);
    const QtMessageHandler previous = qInstallMessageHandler(MsgOut);
    qDebug("abc");
    qWarning("careful");
    qCritical("broken");
    qInfo("asked for");
    qInstallMessageHandler(previous);
    std::cout.rdbuf(before);
    GlobalLogFile().close();
    EXPECT_EQ(readText(path), "abc\ncareful\nbroken\nasked for\n");
    QStringList shown{"WARNING > careful", "CRITICAL > broken", "INFO > asked for"};
    if (debugShown) shown.prepend("DEBUG > abc");
    EXPECT_EQ(paragraphs(edit), shown);
  }
  Global_Config->debugLog = false;
}

// Each line the window shows is in the file once, in the order shown:
// standard-output lines as the window's plain text, messages bare; lines
// the window drops are not written either.
TEST(LogWindow, ShownLinesAlsoInTheFile) {
  Global_Config->debugLog = true;
  QTemporaryDir dir;
  const QString path = dir.path() + "/zernaviewer.log";
  QString note;
  ASSERT_TRUE(resetLogFile(path, &note)) << note.toStdString();
  QTextEdit edit;
  {
    ConsoleFlux flux(&edit, &GlobalLogFile());
    std::streambuf* before = std::cout.rdbuf(&flux);
    const QtMessageHandler previous = qInstallMessageHandler(MsgOut);
    std::cout << "<b><font color=#006600>INFO > </font></b>" << " ready";  // held: the message flushes it
    qWarning("careful");
    std::cout << "<b> Last picked object = </b> C1<br>" << std::endl;
    std::cout << "x" << std::endl;
    qDebug("abc");
    std::cout << "  12 triangles" << std::endl;
    std::cout << std::string(300, 'a') << std::endl;
    qInstallMessageHandler(previous);
    std::cout.rdbuf(before);
  }
  GlobalLogFile().close();
  Global_Config->debugLog = false;
  EXPECT_EQ(paragraphs(edit).size(), 7);
  EXPECT_EQ(readText(path).toStdString(), "INFO > ready\ncareful\nLast picked object = C1\nabc\n  12 triangles\n" +
                                              std::string(256, 'a') + "\n" + std::string(44, 'a') + "\n");
}

// A link planted at the shared path is removed, not followed: the file it
// points to keeps its contents and the log is a new file of our own.
TEST(LogWindow, PlantedLinkIsNotFollowed) {
  QTemporaryDir dir;
  const QString victim = dir.path() + "/victim";
  writeText(victim, "precious\n");
  const QString path = dir.path() + "/zernaviewer.log";
  ASSERT_EQ(::symlink(victim.toLocal8Bit().constData(), path.toLocal8Bit().constData()), 0);
  QString note;
  ASSERT_TRUE(resetLogFile(path, &note));
  const QtMessageHandler previous = qInstallMessageHandler(MsgOut);
  qDebug("written");
  qInstallMessageHandler(previous);
  GlobalLogFile().close();
  EXPECT_EQ(readText(victim), "precious\n");
  EXPECT_FALSE(QFileInfo(path).isSymLink());
  EXPECT_EQ(readText(path), "written\n");
  // A path that cannot be created: the log goes to the runtime folder and
  // the note says so.
  qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
  ASSERT_TRUE(resetLogFile(dir.path() + "/no/such/folder/zernaviewer.log", &note));
  EXPECT_TRUE(note.contains("the log is written to " + dir.path() + "/zernaviewer.log")) << note.toStdString();
  GlobalLogFile().close();
}
