/*
 * Builds the settings panels, holds them as tabs and loads saved settings from the user's INI file
 * into the view. Restoring walks the table from settingsKeys() group by group: the keys that the
 * file holds are written to the view, and when a group ends its panel is told to reload from
 * there. Saved values thus reach the panels mainly by way of the view. Resetting runs init() on
 * the panels instead and does not read the file.
 */
#include "display/Preferences.h"

#include <QCheckBox>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSettings>
#include <QTextStream>

#include "commons/GlobalConfig.h"
#include "commons/UsefullFunctions.h"
#include "display/ConstraintsManager.h"
#include "display/CpsConfig.h"
#include "display/LabelsConfig.h"
#include "display/LightsManager.h"
#include "display/Mendeleiev.h"
#include "display/MiscSettings.h"
#include "display/Render.h"
#include "display/SecStructDisplay.h"
#include "display/TopologyDisplay.h"
#include "interface/SettingsKeys.h"
#include "viewer/Viewer.h"

namespace {

// The temporary QSettings serves only to work out the path. Its format, scope and names must equal
// those in restorePrefs(), or the check would look at another file than the one restored.
QString settingsFileName() {
  return QSettings(QSettings::IniFormat, QSettings::UserScope, "zerna", "zernaviewer").fileName();
}

}  // namespace

// Files of older builds have no orthogonal-axis colours: the built-in axis
// settings then hold.
void Preferences::axisGuard(QSettings& s) {
  // The full key name works only with no group open. Inside FOG, contains() would look for
  // FOG/MISC/oaxiscol1 and report the key as missing.
  if (s.contains("MISC/oaxiscol1")) return;
  qDebug() << " Invalid setting entry : oaxiscol1";
  viewer_->changeOrthAxiscolor(1, QColor(255, 0, 0));
  viewer_->changeOrthAxiscolor(2, QColor(0, 255, 0));
  viewer_->changeDefAxiscolor(1, QColor(255, 0, 0));
  viewer_->changeOrthAxisLength(1.0f);
  viewer_->changeAxisRadius(0, 0.02f);
  viewer_->changeAxisRadius(1, 0.03f);
}

// The panels start without a parent and addTab() gives them one, so initTabs() must come after all
// of them are created. topoApply is a button taken from topologyDisplay, not a separate widget to
// delete.
Preferences::Preferences(Viewer* viewer, QWidget* parent) : QTabWidget(parent), viewer_(viewer) {
  mendeleiev = new Mendeleiev(viewer, nullptr);
  render = new Render(viewer, nullptr);
  lightsManager = new LightsManager(viewer, nullptr);
  miscSettings = new MiscSettings(viewer, nullptr);
  cpsConfig = new CpsConfig(viewer, nullptr);
  labelsConfig = new LabelsConfig(viewer, nullptr);
  constraintsManager = new ConstraintsManager(viewer, nullptr);
  secStructDisplay = new SecStructDisplay(viewer, nullptr);
  topologyDisplay = new TopologyDisplay(viewer, nullptr);
  topoApply = topologyDisplay->getApplyButton();
  setWindowTitle("Display Settings");
  initTabs();
}

// A deleted widget leaves its parent, so the QTabWidget destructor does not meet these panels
// again.
Preferences::~Preferences() {
  // The tabs hold the panels: take each out before deleting it.
  for (QWidget* panel : std::initializer_list<QWidget*>{lightsManager, mendeleiev, render, miscSettings, cpsConfig,
                                                        labelsConfig, constraintsManager, secStructDisplay,
                                                        topologyDisplay})
    delete panel;
}

void Preferences::initTabs() {
  setGeometry(QRect(5, 5, 565, 310));
  addTab(render, "Bonds and Atoms Style");
  addTab(mendeleiev, "Atoms colors");
  addTab(lightsManager, "Lights Manager");
  addTab(cpsConfig, "CP's and bond paths");
  addTab(miscSettings, "Other Settings");
  addTab(labelsConfig, "Labels and Texts");
  addTab(constraintsManager, "Constraints");
  addTab(secStructDisplay, "Secondary structures");
  addTab(topologyDisplay, "Topological elements");
}

void Preferences::resetPrefs() {
  mendeleiev->init();
  miscSettings->init();
  render->init();
  lightsManager->init();
  cpsConfig->init();
  labelsConfig->init();
  constraintsManager->init();
  secStructDisplay->init();
  topologyDisplay->init();
}

// Call this with no group open, as the CPBP keys are read by their full names. MISC has no branch:
// its panel reloads with FOG, so the FOG keys must follow the MISC keys in settingsKeys() for the
// tab to show both.
void Preferences::refreshAfter(const QString& group, QSettings& s) {
  if (group == "RENDER") render->update();
  if (group == "LIGHTS") lightsManager->update();
  if (group == "FOG") miscSettings->update();
  if (group == "ATOMS") mendeleiev->update();
  if (group == "CPBP") {
    // These two boxes are set from the file itself, before the panel's update(). A missing key
    // reads as false and unticks its box.
    cpsConfig->getEllipsoidCps()->setChecked(s.value("CPBP/ellipsoidsCps").toBool());
    cpsConfig->getAxisCps()->setChecked(s.value("CPBP/axisCps").toBool());
    cpsConfig->update();
  }
  if (group == "LABELS") labelsConfig->update();
  if (group == "SECSTRUCT") secStructDisplay->update();
  if (group == "TOPOLOGY") topologyDisplay->update();
}

bool Preferences::checkIniFile() {
  const QString path = settingsFileName();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  static const QStringList order = {"GLOBAL", "RENDER", "LIGHTS", "MISC",      "FOG",
                                    "ATOMS",  "CPBP",   "LABELS", "SECSTRUCT", "TOPOLOGY"};
  // Runs parallel to order: found[i] tells whether some line contains order[i]. A file with only a
  // [GLOBAL] section sets found[0] and leaves nine names for the message.
  QList<bool> found;
  for (int i = 0; i < order.size(); ++i) found << false;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QString line = in.readLine();
    for (int i = 0; i < order.size(); ++i)
      if (line.contains(order[i])) found[i] = true;
  }
  file.close();
  if (!found.contains(false)) return true;
  // A run that ended before its close (killed, crashed) leaves a file with
  // the recent files only: what it holds is kept, the rest stays built in.
  QStringList missing;
  for (int i = 0; i < order.size(); ++i)
    if (!found[i]) missing << order[i];
  printInfoLine(" The settings file " + path + " holds no " + missing.join(", ") +
                " settings: their built-in values are used");
  return false;
}

bool Preferences::restorePrefs() {
  if (!QFileInfo::exists(settingsFileName())) return false;
  // Called for its message alone: the result is not used, and an incomplete file is still
  // restored.
  checkIniFile();
  QSettings s(QSettings::IniFormat, QSettings::UserScope, "zerna", "zernaviewer");
  if (s.status() != QSettings::NoError) return false;
  // The DIR entry wins over the saved GLOBAL/workdir. If both are empty, the view keeps its
  // working directory.
  QString dir = Global_Config->getZernaIniLine(Configuration::zernaIniPath(), "DIR");
  if (dir.isEmpty()) dir = s.value("GLOBAL/workdir").toString();
  if (!dir.isEmpty()) viewer_->setWorkdir(dir);
  // Only the keys the file holds are restored: a missing one keeps its
  // built-in value rather than an empty colour or a zero.
  QString group;
  for (const SettingsKey& k : settingsKeys()) {
    // Skipped before the group test, so a group whose keys all lack a restore function is neither
    // opened nor refreshed.
    if (!k.restore) continue;
    if (k.group != group) {
      // The old group is closed before the guard and the refresh, which use full key names. Going
      // from RENDER to LIGHTS means endGroup(), a refresh for RENDER, then beginGroup("LIGHTS").
      // Keys of one group should stand together in the table, or its panel is refreshed more than
      // once.
      if (!group.isEmpty()) s.endGroup();
      if (group == "FOG") axisGuard(s);
      if (!group.isEmpty()) refreshAfter(group, s);
      group = k.group;
      s.beginGroup(group);
    }
    if (s.contains(k.key)) k.restore(*viewer_, s);
  }
  // The loop closes a group only on meeting the next one, so the last is closed and refreshed
  // here.
  if (!group.isEmpty()) {
    s.endGroup();
    refreshAfter(group, s);
  }
  return true;
}
