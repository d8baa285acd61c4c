// The display settings window: the nine display panels as tabs, and the
// restore of every display setting from the settings file at start-up.
#pragma once

#include <QTabWidget>

class QPushButton;
class QSettings;
class Viewer;

class Preferences : public QTabWidget {
  Q_OBJECT
 public:
  Preferences(Viewer* viewer, QWidget* parent);
  ~Preferences() override;
  void initTabs();
  // False, with nothing changed, when the file is missing, unreadable or
  // damaged (a damaged file is deleted).
  bool restorePrefs();
  bool checkIniFile();

  // The panels' places; each panel is built with the view and no parent.
  QWidget* mendeleiev = nullptr;
  QWidget* render = nullptr;
  QWidget* lightsManager = nullptr;
  QWidget* miscSettings = nullptr;
  QWidget* cpsConfig = nullptr;
  QWidget* labelsConfig = nullptr;
  QWidget* constraintsManager = nullptr;
  QWidget* secStructDisplay = nullptr;
  QWidget* topologyDisplay = nullptr;
  // The topology tab's apply button: the main window rebuilds the drawing.
  QPushButton* topoApply = nullptr;

 public slots:
  void resetPrefs();

 private:
  void axisGuard(QSettings& s);
  Viewer* viewer_;
};
