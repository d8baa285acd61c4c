#include "selection/ConstraintSet.h"

#include "molecule/Atom.h"

QString ConstraintSet::toQString() const {
  QString text = "[ " + (reference_ ? reference_->getName() : QString()) + " :";
  for (const Atom* a : atoms_) text += " " + a->getName();
  return text + "]";
}
