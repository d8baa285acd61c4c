// The two small tables behind the grids the viewer computes itself: the
// spherical density of each element (dens_sph_neu.tab) and a user's own van
// der Waals radii by species. Both are read, never written.
#pragma once

#include <QHash>
#include <QList>
#include <QString>

class Molecule;
class advancedSelection;

// The folder of the configured atomic-table file, up to and including its
// last separator; empty for a bare file name.
QString atomicTableFolder(const QString& tablePath);
// "dens_sph_neu.tab" and the default "vdwRadii.tab" beside the atomic table.
QString densityTablePath(const QString& tablePath);
QString defaultVdwRadiiPath(const QString& tablePath);

// The atomic numbers of the atoms of the coming grid: the selection's when
// useSelection holds and it is not empty, else the model's atoms and their
// generated mates.
QList<int> densityTableAtomicNumbers(Molecule* molecule, advancedSelection* selection, bool useSelection);

// Gives every number of atomicNumbers an entry, then fills each from the
// first block of its element in the file (position k = density at 0.05 k
// angstrom). The reading ends at the end of the file: elements without a
// block keep an empty entry and are warned about. False when the file
// cannot be opened (logged as critical).
bool readDensityTable(const QString& path, const QList<int>& atomicNumbers, QHash<int, QList<float> >* table);

// The density at position k of an entry; 0 beyond its end, so that a short
// or missing block adds nothing.
inline float tableDensity(const QList<float>& entry, int k) {
  return (k >= 0 && k < entry.size()) ? entry.at(k) : 0.f;
}

// Species symbol -> radius from a custom radii file ("!" comments, blank
// separated words: symbol, ignored, radius). A radius that is not a number
// enters 0 and ends the reading; a missing file leaves the table as it is.
void readCustomVdwRadii(const QString& path, QHash<QString, float>* table);
