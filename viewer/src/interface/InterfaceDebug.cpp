// The "Debug" entry: the electric field of the active potential map at the
// charge centre of one selected water (O, then both H), in the water's own
// frame. Potential in e/A: 1 e/A^2 of gradient is about 144 GV/m.
#include <armadillo>
#include <algorithm>
#include <cmath>
#include <iostream>

#include "commons/UsefullFunctions.h"
#include "interface/Interface.h"
#include "maps/map3d.h"
#include "molecule/Atom.h"
#include "molecule/Molecule.h"
#include "selection/advancedSelection.h"
#include "viewer/Viewer.h"

namespace {

// The unit vector, or false when the vector has no direction.
bool unit(const arma::fvec3& v, arma::fvec3* u) {
  const float n = arma::norm(v);
  if (!(n > 1e-6f) || !std::isfinite(n)) return false;
  *u = v / n;
  return true;
}

double degrees(const arma::fvec3& a, const arma::fvec3& b) {
  const float c = std::max(-1.0f, std::min(1.0f, arma::dot(a, b)));
  return std::acos(c) * 180.0f / 3.14159;
}

}  // namespace

void Interface::tests_debug() {
  advancedSelection* sel = viewer->getSelection();
  if (!sel || sel->isEmpty()) return;
  if (sel->size() != 3 || !mol) {
    qInfo() << " Not a water molecule !";
    return;
  }
  const int active = viewer->getActiveMap();
  if (active < 0 || active >= viewer->getNbMapsLoaded()) {
    qWarning() << " Load an electrostatic potential map and make it the active map first ";
    return;
  }
  const Atom* first = mol->getAtom(sel->at(0));
  const arma::fvec3 O = first->getCoords(), H1 = mol->getAtom(sel->at(1))->getCoords(),
                    H2 = mol->getAtom(sel->at(2))->getCoords();
  // The hydrogens' sum taken once: a sum of three fixed-size vectors leads
  // gcc's heap analysis to a false warning.
  arma::fvec3 sumH = H1;
  sumH += H2;
  const arma::fvec3 C = (8.0f * O + sumH) / 10.0f;
  arma::fvec3 b, u1, u2, n, p;
  if (!unit(sumH * 0.5f - O, &b) || !unit(H1 - O, &u1) || !unit(H2 - O, &u2) ||
      !unit(arma::cross(u1, u2), &n) || !unit(arma::cross(n, b), &p)) {
    qWarning() << " The three atoms are on one line: they define no water frame ";
    return;
  }
  const arma::fvec3 g = viewer->getMap3D(active)->getGradientVector(C, 1, false);
  arma::fvec3 E;
  if (!unit(g, &E)) {
    qWarning() << " The potential has no gradient at the water's centre: no field direction ";
    return;
  }
  E = -E;
  // A field along the normal (or the in-plane axis) has no projection on the
  // plane: its angle to that plane is a right angle.
  arma::fvec3 q1, q2;
  const bool inPlane = unit(arma::dot(b, E) * b + arma::dot(p, E) * p, &q1);
  const bool inBisect = unit(arma::dot(b, E) * b + arma::dot(n, E) * n, &q2);
  arma::fmat33 P;
  P.row(0) = b.t();
  P.row(1) = p.t();
  P.row(2) = n.t();
  const arma::fvec3 Eh = arma::inv(P).t() * E;
  const double magnitude = arma::norm(g) * 144.0;

  C.print(std::cout, " COM = ");
  qInfo() << " *** Water " << first->getResnumber();
  qInfo() << " *** E magnitude " << magnitude << " GV/m ";
  qInfo() << " *** Cone angle E vs bissectrice " << degrees(E, b);
  qInfo() << " *** Angle E vs HOH plane " << (inPlane ? degrees(E, q1) : 90.0);
  qInfo() << " *** Angle E vs HOH bissect. plane " << (inBisect ? degrees(E, q2) : 90.0);
  b.print(std::cout, " vecX = ");
  p.print(std::cout, " vecY = ");
  n.print(std::cout, " vecZ = ");
  P.print(std::cout, " P = ");
  Eh.print(std::cout, " Eh2o = ");
}
