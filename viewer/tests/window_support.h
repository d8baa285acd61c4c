// Helpers of the main-window tests: a scratch settings folder, scripted
// answers to the dialogs, the log window's text.
#pragma once

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTextEdit>

#include <deque>
#include <functional>

#include "commons/GlobalConfig.h"
#include "commons/UsefullFunctions.h"
#include "interface/Interface.h"
#include "interface/StartUp.h"
#include "viewer_test_support.h"

inline QString settingsPath() {
  return QSettings(QSettings::IniFormat, QSettings::UserScope, "zerna", "zernaviewer").fileName();
}

// Answers the dialogs from a list, in order; records what was asked.
class ScriptedAnswers {
 public:
  explicit ScriptedAnswers(std::deque<DialogAnswer> answers = {}) : answers_(std::move(answers)) {
    setDialogHook([this](const DialogRequest& r) {
      asked.push_back(r);
      if (answers_.empty()) return DialogAnswer{};
      DialogAnswer a = answers_.front();
      answers_.pop_front();
      return a;
    });
  }
  ~ScriptedAnswers() {
    setDialogHook([](const DialogRequest&) { return DialogAnswer{}; });
  }
  std::vector<DialogRequest> asked;

 private:
  std::deque<DialogAnswer> answers_;
};

inline DialogAnswer button(int b) {
  DialogAnswer a;
  a.button = b;
  return a;
}
inline DialogAnswer file(const QString& path) {
  DialogAnswer a;
  a.path = path;
  return a;
}

// A fresh start: no settings file, no zerna.ini, the configuration as the
// program's static data leaves it.
inline void forgetEverything() {
  QFile::remove(settingsPath());
  QFile::remove(Configuration::zernaIniPath());
  *Global_Config = Configuration();
}

// Starts the viewer as the program does; the window is deleted with the
// holder (standard output gets its buffer back).
struct RunningViewer {
  explicit RunningViewer(QStringList args = {"ZernaViewer"}) {
    QApplication::setQuitOnLastWindowClosed(false);
    window = startZernaViewer(args);
    QApplication::processEvents();
  }
  ~RunningViewer() {
    QApplication::processEvents();
    delete window;
    // The window's handler writes to the window's log, now gone.
    qInstallMessageHandler(nullptr);
  }
  QString log() const { return window->getConsole()->toPlainText(); }
  Interface* window;
};

// Triggers the window's menu entry of that text (the first one found).
inline void trigger(Interface* w, const QString& text) {
  for (QAction* a : w->findChildren<QAction*>())
    if (a->text() == text) {
      a->trigger();
      QApplication::processEvents();
      return;
    }
  ADD_FAILURE() << "no menu entry " << text.toStdString();
}
