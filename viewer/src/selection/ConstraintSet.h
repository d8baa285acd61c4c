// A group of atoms tied to one reference atom by a constraint of the
// parameter file (valence population, multipoles or kappa).
#pragma once

#include <QList>

class Atom;

class ConstraintSet {
 public:
  explicit ConstraintSet(Atom* reference) : reference_(reference) {}
  void add(Atom* atom) { atoms_.append(atom); }
  Atom* getReference() const { return reference_; }
  QList<Atom*> getAtoms() const { return atoms_; }
  int size() const { return atoms_.size(); }

 private:
  Atom* reference_;
  QList<Atom*> atoms_;
};
