#include "display/Preferences.h"

#include <QDebug>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTextStream>

#include "commons/GlobalConfig.h"
#include "interface/SettingsKeys.h"
#include "viewer/Viewer.h"

namespace {

QString settingsFileName() {
  return QSettings(QSettings::IniFormat, QSettings::UserScope, "zerna", "zernaviewer").fileName();
}

}  // namespace

// Files of older builds have no orthogonal-axis colours: the built-in axis
// settings then hold.
void Preferences::axisGuard(QSettings& s) {
  if (s.contains("MISC/oaxiscol1")) return;
  qDebug() << " Invalid setting entry : oaxiscol1";
  viewer_->changeOrthAxiscolor(1, QColor(255, 0, 0));
  viewer_->changeOrthAxiscolor(2, QColor(0, 255, 0));
  viewer_->changeDefAxiscolor(1, QColor(255, 0, 0));
  viewer_->changeOrthAxisLength(1.0f);
  viewer_->changeAxisRadius(0, 0.02f);
  viewer_->changeAxisRadius(1, 0.03f);
}

Preferences::Preferences(Viewer* viewer, QWidget* parent) : QTabWidget(parent), viewer_(viewer) {
  // Empty places until the panels land; none touches the view.
  for (QWidget** panel : {&mendeleiev, &render, &lightsManager, &miscSettings, &cpsConfig, &labelsConfig,
                          &constraintsManager, &secStructDisplay, &topologyDisplay})
    *panel = new QWidget;
  topoApply = new QPushButton("Apply", topologyDisplay);
  setWindowTitle("Display Settings");
  initTabs();
}

Preferences::~Preferences() {
  for (QWidget* panel : {lightsManager, mendeleiev, render, miscSettings, cpsConfig, labelsConfig,
                         constraintsManager, secStructDisplay, topologyDisplay})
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

void Preferences::resetPrefs() {}

bool Preferences::checkIniFile() {
  const QString path = settingsFileName();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  static const QStringList order = {"GLOBAL", "RENDER", "LIGHTS", "MISC",      "FOG",
                                    "ATOMS",  "CPBP",   "LABELS", "SECSTRUCT", "TOPOLOGY"};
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
  for (int i = 0; i < order.size(); ++i)
    if (!found[i])
      qCritical().noquote() << " The Zernaviewer initialization file seems corrupted. The \"" + order[i] +
                                   "\" entry is Missing...";
  qCritical() << " Current zernaviewer.ini file will be deleted ";
  QFile::remove(path);
  return false;
}

bool Preferences::restorePrefs() {
  if (!checkIniFile()) return false;
  QFile file(settingsFileName());
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  bool global = false;
  QTextStream in(&file);
  while (!in.atEnd() && !global) global = in.readLine().contains("GLOBAL");
  file.close();
  if (!global) return false;
  QSettings s(QSettings::IniFormat, QSettings::UserScope, "zerna", "zernaviewer");
  QString dir = Global_Config->getZernaIniLine(Configuration::zernaIniPath(), "DIR");
  if (dir.isEmpty()) dir = s.value("GLOBAL/workdir").toString();
  viewer_->setWorkdir(dir);
  QString group;
  for (const SettingsKey& k : settingsKeys()) {
    if (!k.restore) continue;
    if (k.group != group) {
      if (!group.isEmpty()) s.endGroup();
      if (group == "FOG") axisGuard(s);
      group = k.group;
      s.beginGroup(group);
    }
    k.restore(*viewer_, s);
  }
  if (!group.isEmpty()) s.endGroup();
  return true;
}
