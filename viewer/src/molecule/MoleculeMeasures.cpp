// Geometric measures of the model: distances, angles, torsions, backbone
// phi and psi, secondary structure, rigid-bond differences, conformations.
#include <cmath>

#include "molecule/Molecule.h"

namespace {
constexpr double kToDeg = 57.29577951;
}

float Molecule::getDistance(arma::fvec3 p, arma::fvec3 q) { return arma::norm(q - p); }

// The angle is taken at p2, between the directions to p1 and p3. With p1 (1,0,0), p2 at the origin
// and p3 (0,1,0) the dot product is 0 and the result 90 degrees.
float Molecule::getAngle(arma::fvec3 p1, arma::fvec3 p2, arma::fvec3 p3) {
  const arma::fvec3 w1 = p2 - p1, w2 = p2 - p3;
  const float n1 = arma::norm(w1), n2 = arma::norm(w2);
  if (n1 < 0.00001f || n2 < 0.00001f) return 0.0f;
  // Rounding can push the cosine of collinear points just past 1 or -1, where acos gives NaN,
  // hence the clamp.
  const float c = std::max(-1.0f, std::min(1.0f, arma::dot(w1, w2) / (n1 * n2)));
  return static_cast<float>(std::acos(c) * kToDeg);
}

// b2 runs from p3 back to p2, which makes the sign opposite to the usual torsion convention.
// getPhi and getPsi negate the result for that reason, so a change of sign here must be made there
// too.
float Molecule::getSignedTorsionangle(arma::fvec3 p1, arma::fvec3 p2, arma::fvec3 p3, arma::fvec3 p4) {
  const arma::fvec3 b1 = p2 - p1, b2 = p2 - p3, b3 = p3 - p4;
  if (arma::norm(b1) < 0.00001f || arma::norm(b2) < 0.00001f || arma::norm(b3) < 0.00001f) return 0.0f;
  const arma::fvec3 c1 = crossprod(b1, b2), c2 = crossprod(b3, b2);
  // Three collinear points define no plane. The 0 returned cannot be told from a true torsion of
  // 0.
  if (arma::norm(c1) < 0.00001f || arma::norm(c2) < 0.00001f) return 0.0f;
  const arma::fvec3 m = crossprod(c1, c2);
  // m lies along b2, so y and x carry the same factor |c1||c2| and atan2 needs no normalised
  // planes.
  const float y = arma::dot(b2 / arma::norm(b2), m), x = arma::dot(c1, c2);
  return static_cast<float>(std::atan2(y, x) * kToDeg);
}

float Molecule::getTorsionangle(arma::fvec3 p1, arma::fvec3 p2, arma::fvec3 p3, arma::fvec3 p4) {
  return std::fabs(getSignedTorsionangle(p1, p2, p3, p4));
}

namespace {

// C and N bonded to the alpha carbon (the last of each in the entry).
void backbone(const Molecule& m, const AminoAcid* r, Atom*& ca, Atom*& c, Atom*& n) {
  ca = r->getAlphaCarbon();
  c = n = nullptr;
  if (!ca) return;
  // Entry 0 of a neighbour list is the atom itself, so the bonded atoms start at 1.
  const QList<Atom*>* e = m.getLinkedAtoms(ca);
  for (int k = 1; k < e->size(); ++k) {
    Atom* b = e->at(k);
    // The carbonyl carbon is matched by name because the side-chain carbon bonded to the alpha
    // carbon is the same element.
    if (b->getName() == "C")
      c = b;
    else if (b->getChem() == "N")
      n = b;
  }
}

}  // namespace

// Torsion C(previous)-N-CA-C in degrees. A residue whose N has no bonded C, such as the first of a
// chain, gives 0.
float Molecule::getPhi(AminoAcid* r) const {
  Atom *ca, *c, *n;
  backbone(*this, r, ca, c, n);
  if (!ca || !n) return 0.0f;
  Atom* cprev = nullptr;
  const QList<Atom*>* e = getLinkedAtoms(n);
  for (int k = 1; k < e->size(); ++k)
    if (e->at(k)->getName() == "C") cprev = e->at(k);
  if (!c || !cprev) return 0.0f;
  return -getSignedTorsionangle(cprev->getCoords(), n->getCoords(), ca->getCoords(), c->getCoords());
}

// Torsion N-CA-C-N(next) in degrees, and 0 where C has no bonded N, as at a chain end.
float Molecule::getPsi(AminoAcid* r) const {
  Atom *ca, *c, *n;
  backbone(*this, r, ca, c, n);
  if (!ca || !c) return 0.0f;
  Atom* nnext = nullptr;
  const QList<Atom*>* e = getLinkedAtoms(c);
  for (int k = 1; k < e->size(); ++k)
    if (e->at(k)->getChem() == "N") nnext = e->at(k);
  if (!n || !nnext) return 0.0f;
  return -getSignedTorsionangle(n->getCoords(), ca->getCoords(), c->getCoords(), nnext->getCoords());
}

// Difference of the mean-square displacements of a and b along their bond, each as u'Uu. Isotropic
// values 0.03 and 0.02 give 0.01, and swapping the atoms changes the sign.
float Molecule::getRigidBond(Atom* a, Atom* b) const {
  const arma::fvec3 v = b->getCoords() - a->getCoords();
  float L = arma::norm(v);
  // Coincident atoms would divide by zero; with L = 1 the difference comes out near 0.
  if (L < 0.000001f) L = 1.0f;
  const arma::fvec3 u = v / L;
  const float za = arma::dot(u, (*a->getUij()) * u), zb = arma::dot(u, (*b->getUij()) * u);
  return za - zb;
}

QStringList Molecule::getConformations() const {
  QStringList out;
  for (const QList<Atom*>* e : adjencyList) {
    const Atom* a = e->first();
    // Written as a negation so that a NaN occupancy is skipped too.
    if (!(a->getOccupancy() < 1.0f)) continue;
    for (const char* l : {"a", "b", "c", "d"})
      if (a->getName().contains(l)) {
        if (!out.contains(l)) out << l;
        break;
      }
  }
  return out;
}

void Molecule::checkSecondaryStructure(float helixMargin, float sheetMargin) {
  const int n = aminos.size();
  auto ca = [&](int i) { return aminos[i]->getAlphaCarbon(); };
  if (n >= 3)
    for (int i = 0; i <= n - 3; ++i) {
      Atom *a = ca(i), *b = ca(i + 2);
      // Without both alpha carbons the residue keeps the label it had.
      if (!a || !b) continue;
      const float d = getDistance(a->getCoords(), b->getCoords());
      const float phi = getPhi(aminos[i]), psi = getPsi(aminos[i]);
      if (d >= helixDist - helixMargin * helixDistSd && d <= helixDist + helixMargin * helixDistSd &&
          phi > helixPhiMin && phi < helixPhiMax && psi > helixPsiMin && psi < helixPsiMax)
        aminos[i]->setSecondaryStructure(SEC_HELIX);
      else if (d >= sheetDist - sheetMargin * sheetDistSd && d <= sheetDist + sheetMargin * sheetDistSd &&
               phi > sheetPhiMin && phi < sheetPhiMax && psi > sheetPsiMin && psi < sheetPsiMax)
        aminos[i]->setSecondaryStructure(SEC_SHEET);
      else
        aminos[i]->setSecondaryStructure(SEC_NONE);
    }
  if (n >= 12)
    for (int i = 1; i <= n - 11; ++i) {
      bool turn = true;
      // Five successive CA(k)-CA(k+4) distances must be short and none of the five residues
      // helical. With i at most n - 11, the furthest index, i + 8, stays within the list.
      for (int k = i; k <= i + 4 && turn; ++k) {
        Atom *a = ca(k), *b = ca(k + 4);
        turn = a && b && getDistance(a->getCoords(), b->getCoords()) < 7.0f &&
               aminos[k]->getSecondaryStructure() != SEC_HELIX;
      }
      if (turn)
        for (int k = i; k <= i + 4; ++k) aminos[k]->setSecondaryStructure(SEC_TURN);
    }
  // A label shared with neither neighbour is dropped. The list is edited in place, so helix,
  // sheet, helix, sheet first loses the sheet at 1, and then the helix at 2 stands alone and goes
  // too.
  if (n >= 3)
    for (int i = 0; i <= n - 3; ++i) {
      const SEC_STRUCT k = aminos[i + 1]->getSecondaryStructure();
      if (k != aminos[i]->getSecondaryStructure() && k != aminos[i + 2]->getSecondaryStructure())
        aminos[i + 1]->setSecondaryStructure(SEC_NONE);
    }
}
