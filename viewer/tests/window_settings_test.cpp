// The display settings of "zernaviewer.ini" through the running viewer:
// every key the restore reads comes back through its getter, across a close
// and a second start; damaged files are deleted and the defaults hold.
#include <gtest/gtest.h>

#include <QFont>

#include <cmath>

#include "display/Preferences.h"
#include "interface/SettingsKeys.h"
#include "molecule/Atom.h"
#include "viewer/Viewer.h"
#include "window_support.h"

namespace {

// The keys the display restore owns (light positions are read as a trio).
std::vector<const SettingsKey*> displayKeys() {
  QSet<QString> groups;
  for (const SettingsKey& k : settingsKeys())
    if (k.restore) groups.insert(k.group);
  std::vector<const SettingsKey*> out;
  for (const SettingsKey& k : settingsKeys())
    if (groups.contains(k.group) && k.key != "workdir") out.push_back(&k);
  return out;
}

// A value unlike the current one, inside every setter's range and on the
// grid of the tab that shows it (light positions have one decimal).
QVariant another(const QVariant& now, int i) {
  switch (static_cast<int>(now.type())) {
    case QMetaType::QColor:
      return QColor((37 * i) % 256, (91 * i + 17) % 256, (53 * i + 101) % 256);
    case QMetaType::Bool:
      return !now.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
      return now.toInt() > 1 ? now.toInt() - 1 : now.toInt() + 1;
    case QMetaType::Float:
      return static_cast<float>(now.toDouble() > 0 ? now.toDouble() * 0.8 : 0.5);
    case QMetaType::Double:
      return now.toDouble() > 0 ? now.toDouble() * 0.8 : 0.5;
    case QMetaType::QFont:
      return QFont("Liberation Serif", 7 + i % 9);
    default:
      return QString("text %1").arg(i);
  }
}

bool same(const QVariant& a, const QVariant& b) {
  if (a.type() == QVariant::Double || static_cast<int>(a.type()) == QMetaType::Float)
    return std::fabs(a.toDouble() - b.toDouble()) <= 1e-5 * std::max(1.0, std::fabs(b.toDouble()));
  if (a.type() == QVariant::Font) return a.value<QFont>().family() == b.value<QFont>().family() &&
                                        a.value<QFont>().pointSize() == b.value<QFont>().pointSize();
  return a == b;
}

// Element colours are process-wide: put them back after a test.
struct KeepAtomColours {
  KeepAtomColours() {
    for (auto it = Atom::properties.begin(); it != Atom::properties.end(); ++it) saved[it.key()] = it.value()->color;
  }
  ~KeepAtomColours() {
    for (auto it = saved.begin(); it != saved.end(); ++it)
      if (auto* p = Atom::properties.value(it.key(), nullptr)) p->color = it.value();
  }
  QHash<QString, QColor> saved;
};

// Whether the view's setters store what they are given.
bool settersLive(Viewer* view) {
  const int before = view->getSpheresRes();
  view->changeSpheresRes(before + 1);
  const bool live = view->getSpheresRes() == before + 1;
  view->changeSpheresRes(before);
  return live;
}

}  // namespace

TEST(ViewerSettings, EveryDisplaySettingSurvivesARestart) {
  KeepAtomColours keep;
  forgetEverything();
  QHash<QString, QVariant> wanted;
  {
    RunningViewer v;
    ASSERT_TRUE(settersLive(v.window->getViewer()));
    ASSERT_TRUE(v.window->close());  // a complete file
    QSettings s(QSettings::IniFormat, QSettings::UserScope, "zerna", "zernaviewer");
    int i = 1;
    for (const SettingsKey* k : displayKeys()) {
      const QVariant value = another(k->value(*v.window), i++);
      wanted[k->group + "/" + k->key] = value;
      s.setValue(k->group + "/" + k->key, value);
    }
  }
  for (int start = 0; start < 2; ++start) {
    RunningViewer v;
    for (const SettingsKey* k : displayKeys()) {
      const QString name = k->group + "/" + k->key;
      EXPECT_TRUE(same(k->value(*v.window), wanted[name]))
          << "start " << start << " " << name.toStdString() << " got "
          << k->value(*v.window).toString().toStdString() << " wanted " << wanted[name].toString().toStdString();
    }
    // "bgcol" sets the fog colour too, "fogcolor" is read after it.
    EXPECT_NE(wanted["MISC/bgcol"], wanted["FOG/fogcolor"]);
    ASSERT_TRUE(v.window->close());
  }
}

// A damaged file (a run killed before it closed, a hand edit) is kept:
// what it holds is restored, the rest keeps its built-in values.
TEST(ViewerSettings, DamagedFilesAreKeptAndWhatTheyHoldIsRestored) {
  KeepAtomColours keep;
  forgetEverything();
  QHash<QString, QVariant> defaults;
  QString whole;
  bool live = false;
  {
    RunningViewer v;
    live = settersLive(v.window->getViewer());
    for (const SettingsKey* k : displayKeys()) defaults[k->group + "/" + k->key] = k->value(*v.window);
    ASSERT_TRUE(v.window->close());
  }
  {
    QSettings s(QSettings::IniFormat, QSettings::UserScope, "zerna", "zernaviewer");
    s.setValue("RENDER/sphres", 7);
    s.setValue("MISC/selcol", QColor(1, 2, 3));
  }
  whole = readText(settingsPath());
  struct Case {
    const char* name;
    QString text;
  } cases[] = {
      {"a group missing", QString(whole).replace("[TOPOLOGY]", "[TOPO]").replace("TOPOLOGY", "TOPO")},
      {"section names in lower case", QString(whole)
                                          .replace("[RENDER]", "[render]")
                                          .replace("[LIGHTS]", "[lights]")
                                          .replace("[SECSTRUCT]", "[secstruct]")},
      {"cut in half", whole.left(whole.size() / 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeText(settingsPath(), c.text);
    // What a reader of the file finds there, independently of the viewer.
    QSettings file(settingsPath(), QSettings::IniFormat);
    const QVariant sphres = file.contains("RENDER/sphres") ? file.value("RENDER/sphres") : defaults["RENDER/sphres"];
    const QColor selcol = file.contains("MISC/selcol") ? file.value("MISC/selcol").value<QColor>()
                                                       : defaults["MISC/selcol"].value<QColor>();
    RunningViewer v;
    EXPECT_TRUE(QFileInfo::exists(settingsPath()));
    EXPECT_TRUE(same(v.window->getViewer()->getSpheresRes(), sphres));
    EXPECT_EQ(v.window->getViewer()->getSelectcolor(), selcol);
    EXPECT_TRUE(v.log().contains("their built-in values are used")) << v.log().right(2000).toStdString();
    EXPECT_FALSE(v.log().contains("will be deleted"));
  }
  // A file without the orthogonal-axis colours: the built-in axes.
  ASSERT_TRUE(live);
  writeText(settingsPath(), whole);
  {
    QSettings s(QSettings::IniFormat, QSettings::UserScope, "zerna", "zernaviewer");
    s.setValue("MISC/oaxiscol2", QColor(9, 9, 9));
    s.setValue("MISC/oaxislength", 3.0f);
    s.remove("MISC/oaxiscol1");
  }
  {
    RunningViewer v;
    Viewer* view = v.window->getViewer();
    EXPECT_EQ(view->getSpheresRes(), 7);
    EXPECT_EQ(view->getOrthaxiscolor(1), QColor(255, 0, 0));
    EXPECT_EQ(view->getOrthaxiscolor(2), QColor(0, 255, 0));
    EXPECT_EQ(view->getDefaxiscolor(1), QColor(255, 0, 0));
    EXPECT_FLOAT_EQ(view->getOrthaxislenght(), 1.0f);
    EXPECT_FLOAT_EQ(view->getDefaxisradius(), 0.02f);
    EXPECT_FLOAT_EQ(view->getOrthaxisradius(), 0.03f);
  }
}
