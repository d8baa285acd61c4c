// Figures of a set of atoms that the view reports: summed net charge,
// equivalent-B statistics and the valence shift to a formal charge.
#pragma once

#include <QList>
#include <QString>

class Atom;

// Sum in atom order of the net charges (Nval - Pval) occ / mult.
float selectionCharge(const QList<Atom*>& atoms);

struct BStatistics {
  int n = 0;
  float mean = 0.0f;
  float deviation = 0.0f;  // population formula
  float max = -100000.0f;
  float min = 100000.0f;
  QString maxName, minName;  // display names, trimmed; ties keep the first
};
BStatistics bStatistics(const QList<Atom*>& atoms);

// The shift s of every Pval that brings the summed charge from `current` to
// `target`: a shift s changes an atom's charge by -s occ / mult, so
// s = (current - target) / sum(occ / mult). False when that sum is 0.
bool formalChargeShift(const QList<Atom*>& atoms, float current, float target, float& shift);
