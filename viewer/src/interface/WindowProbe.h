// Where things are on the screen, for the tests that drive the program from
// outside (clicks and keys through the X server, screenshots): started only
// when ZERNA_VIEWER_PROBE names a folder. A question written there as the
// file "ask" is answered in the file "answer" (replaced whole), then "ask"
// is removed. Nothing is ever run or changed: the probe only reports.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class Interface;

class WindowProbe : public QObject {
 public:
  WindowProbe(Interface* window, const QString& folder);

  // The answer to one question ("widgets", "atoms", "cell": tab-separated
  // lines, screen coordinates in pixels; "log": the log window's text);
  // empty for an unknown one.
  QString answer(const QString& question) const;

 private:
  void poll();
  QString widgets() const;
  QString atoms() const;
  QString cell() const;

  Interface* window_;
  QString folder_;
  QTimer timer_;
};
