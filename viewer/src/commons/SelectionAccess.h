// The active and saved atom selections as the job dialogs read them (atom
// numbers of the loaded model), in one place.
#pragma once

#include <QList>

#include "viewer/Viewer.h"

inline QList<int> activeAtoms(const Viewer* view) { return *view->getAdvancedSelection()->getAll(); }
inline QList<int> savedAtoms(const Viewer* view) { return *view->getAdvancedSelection()->getAllSaved(); }
