// A group of atoms tied to one reference atom by a constraint of the
// parameter file (valence population, multipoles or kappa).
#pragma once

#include <QList>
#include <QString>

class Atom;

class ConstraintSet {
 public:
  explicit ConstraintSet(Atom* reference) : reference_(reference) {}
  void add(Atom* atom) { atoms_.append(atom); }
  // Whether the atom is one of the constrained ones (not the reference).
  bool contains(Atom* atom) const { return atoms_.contains(atom); }
  // Drops the atom's first occurrence; nothing when it is absent.
  void remove(Atom* atom) { atoms_.removeOne(atom); }
  Atom* getReference() const { return reference_; }
  QList<Atom*> getAtoms() const { return atoms_; }
  int size() const { return atoms_.size(); }
  // "[ O1 : C2 C3]": the reference's name, then each constrained atom's.
  QString toQString() const;

 private:
  Atom* reference_;
  QList<Atom*> atoms_;
};
