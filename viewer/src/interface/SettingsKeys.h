// The keys of the viewer's settings file, group by group in the order they
// are written at close: one table for the writer and the readers.
#pragma once

#include <functional>
#include <vector>

#include <QString>
#include <QVariant>

class Interface;

struct SettingsKey {
  QString group;
  QString key;
  std::function<QVariant(const Interface&)> value;
};

// Every key but the recent files (GLOBAL "recent0".."recent9").
const std::vector<SettingsKey>& settingsKeys();

// The thirteen groups, in writing order.
const QStringList& settingsGroups();

// Symbols of the element table written to ATOMS, in order ("Cp" stands for
// the entry "cp").
const QStringList& atomColourKeys();
