// The keys of the viewer's settings file, group by group in the order they
// are written at close: one table for the writer and the readers.
#pragma once

#include <functional>
#include <vector>

#include <QString>
#include <QVariant>

class Interface;
class QSettings;
class Viewer;

struct SettingsKey {
  QString group;
  QString key;
  std::function<QVariant(const Interface&)> value;
  // Puts the stored value back into the view, the settings in the key's
  // group; none for keys other readers take (GEOM, CONFIG, MAPOPS).
  std::function<void(Viewer&, QSettings&)> restore;
};

// Every key but the recent files (GLOBAL "recent0".."recent9"), each group's
// keys in the order the display restore reads them.
const std::vector<SettingsKey>& settingsKeys();

// The thirteen groups, in writing order.
const QStringList& settingsGroups();

// Symbols of the element table written to ATOMS, in order ("Cp" stands for
// the entry "cp").
const QStringList& atomColourKeys();
