// Temporary: the table readers until the shared ones are merged.
#pragma once
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QTextStream>

#include "molecule/Molecule.h"
#include "stubs/advancedSelection.h"

// Keeps the last separator, so "/data/atoms.tab" gives "/data/dens_sph_neu.tab", and a bare file
// name gives a path relative to the current folder.
inline QString densityTablePath(const QString& t) {
  const int cut = t.lastIndexOf('/');
  return (cut < 0 ? QString() : t.left(cut + 1)) + "dens_sph_neu.tab";
}
// An atom without properties counts as 0, and numbers repeat once per atom because duplicates are
// not removed.
inline QList<int> densityTableAtomicNumbers(Molecule* m, advancedSelection* s, bool useSel) {
  QList<int> z;
  auto num = [](Atom* a) { return a->getProperties() ? a->getProperties()->atomicNumber : 0; };
  if (useSel && s && s->size() > 0) {
    for (int i = 0; i < s->size(); ++i) z << num(m->getAtom(s->at(i)));
  } else {
    for (int i = 0; i < m->getNbAtomsInModel(); ++i) z << num(m->getAtom(i));
  }
  return z;
}
inline bool readDensityTable(const QString& path, const QList<int>& numbers, QHash<int, QList<float> >* table) {
  // Indexing creates the empty entry, so every number has one even when the file then fails to
  // open.
  for (int z : numbers) (*table)[z];
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  QTextStream in(&f);
  while (!in.atEnd()) {
    const QString l = in.readLine();
    if (!l.startsWith("ATOM ")) continue;
    const QStringList w = l.split(QRegExp("\\s+"), Qt::SkipEmptyParts);
    if (w.size() < 4) continue;
    const int z = w[1].toInt(), n = w[3].toInt();
    // The first filled block of an element wins. Lines of a skipped block are then read as
    // ordinary lines and passed over unless they start with "ATOM ".
    if (!numbers.contains(z) || !(*table)[z].isEmpty()) continue;
    // Trimming first keeps leading blanks from yielding an empty first word, which would read as
    // 0.
    for (int k = 0; k < n && !in.atEnd(); ++k) (*table)[z] << in.readLine().trimmed().section(QRegExp("\\s+"), 0, 0).toFloat();
  }
  return true;
}
inline float tableDensity(const QList<float>& e, int k) { return (k >= 0 && k < e.size()) ? e.at(k) : 0.f; }
inline void readCustomVdwRadii(const QString& path, QHash<QString, float>* table) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return;
  QTextStream in(&f);
  while (!in.atEnd()) {
    const QString l = in.readLine();
    if (l.isEmpty() || l.startsWith("!")) continue;
    const QStringList w = l.split(' ', Qt::SkipEmptyParts);
    if (w.size() < 3) continue;
    bool ok = false;
    const float r = w[2].toFloat(&ok);
    // A later line for the same symbol replaces the earlier radius.
    table->insert(w[0], ok ? r : 0.f);
    if (!ok) break;
  }
}
