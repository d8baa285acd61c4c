// The display settings window: the nine display panels as tabs, and the
// restore of every display setting from the settings file at start-up.
#pragma once

#include <QTabWidget>

class ConstraintsManager;
class CpsConfig;
class LabelsConfig;
class LightsManager;
class Mendeleiev;
class MiscSettings;
class QPushButton;
class QSettings;
class Render;
class SecStructDisplay;
class TopologyDisplay;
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

  // The panels; each is built with the view and no parent.
  Mendeleiev* mendeleiev = nullptr;
  Render* render = nullptr;
  LightsManager* lightsManager = nullptr;
  MiscSettings* miscSettings = nullptr;
  CpsConfig* cpsConfig = nullptr;
  LabelsConfig* labelsConfig = nullptr;
  ConstraintsManager* constraintsManager = nullptr;
  SecStructDisplay* secStructDisplay = nullptr;
  TopologyDisplay* topologyDisplay = nullptr;
  // The topology tab's apply button: the main window rebuilds the drawing.
  QPushButton* topoApply = nullptr;

 public slots:
  void resetPrefs();

 private:
  void axisGuard(QSettings& s);
  // Brings the tab of a group just read from the file in line with the view.
  void refreshAfter(const QString& group, QSettings& s);
  Viewer* viewer_;
};
