// Where symmetry copies of the asymmetric unit lie: the copies with an atom
// in a fractional box, the copies in contact with the asymmetric unit, and
// the inside test of the unit cell. Pure geometry on the model; the view
// generates what these find.
#pragma once

#include <armadillo>

#include <QList>
#include <QPair>

class Molecule;

// ORTEP codes of the copies (operator and cell shift from -1 to 2 on each
// axis) that put at least one atom of the asymmetric unit in the fractional
// box low <= f < high, in operator and shift order, each once. Copies are
// first screened by the image of the molecule centre, widened by half the
// molecule size on each axis. 55501 is among them when the asymmetric unit
// itself has an atom in the box.
QList<int> mateCodesInBox(const Molecule& mol, const arma::fvec3& low, const arma::fvec3& high);

// The visible atoms that lie within 0.01 A of an earlier visible atom of
// the same name (copies of an atom on a special position that other mates
// put on the same place), each with the number of that earlier atom, in
// atom order.
QList<QPair<int, int>> coincidentCopies(const Molecule& mol);

// ORTEP codes of the markers (more than 1 A and less than the molecule size
// plus 3 A from the molecule centre) whose copy has an atom closer than
// `contact` to an atom of the asymmetric unit, in marker order. A code that
// names no operator is skipped.
QList<int> clusterCodes(const Molecule& mol, float contact = 3.5f);

// The unit cell as the half-open range [0, 1) on each axis.
inline bool insideUnitCell(const arma::fvec3& f) {
  for (int k = 0; k < 3; ++k)
    if (!(f(k) >= 0.0f && f(k) < 1.0f)) return false;
  return true;
}
