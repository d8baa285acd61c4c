#include "molecule/SelectionStats.h"

#include <algorithm>
#include <cmath>

#include "molecule/Atom.h"

float selectionCharge(const QList<Atom*>& atoms) {
  float q = 0.0f;
  for (const Atom* a : atoms) q += a->getCharge();
  return q;
}

BStatistics bStatistics(const QList<Atom*>& atoms) {
  BStatistics s;
  s.n = atoms.size();
  if (atoms.isEmpty()) return s;
  float s1 = 0.0f, s2 = 0.0f;
  for (const Atom* a : atoms) {
    const float b = a->getBFactor();
    s1 += b;
    s2 += b * b;
    if (b > s.max) {
      s.max = b;
      s.maxName = a->getFullName().trimmed();
    }
    if (b < s.min) {
      s.min = b;
      s.minName = a->getFullName().trimmed();
    }
  }
  const float n = static_cast<float>(s.n);
  s.mean = s1 / n;
  // Rounding can push the variance of equal values just below zero.
  s.deviation = std::sqrt(std::max(0.0f, s2 / n - s.mean * s.mean));
  return s;
}

bool formalChargeShift(const QList<Atom*>& atoms, float current, float target, float& shift) {
  double weight = 0.0;
  for (const Atom* a : atoms) weight += static_cast<double>(a->getOccupancy()) / static_cast<double>(a->getMult());
  if (!(std::fabs(weight) > 0.0)) return false;
  shift = static_cast<float>((static_cast<double>(current) - static_cast<double>(target)) / weight);
  return true;
}
