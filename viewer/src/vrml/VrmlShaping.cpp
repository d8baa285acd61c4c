// The physical-model stages of the molecule export: local bases of H, N, O
// and S atoms from their bonds, removal of what lies inside neighbouring
// spheres, flats and peg holes.
#include <QDebug>

#include <algorithm>
#include <cmath>

#include "Lib/elements.h"
#include "molecule/Atom.h"
#include "molecule/Molecule.h"
#include "vrml/MakeVRMLdialog.h"

namespace {

constexpr double kPi = 3.1415926536;

// v / |v|; false (v untouched) when v has no direction.
bool unit(arma::fvec3& v) {
  const float l = arma::norm(v);
  // Written as a negation so that a NaN length is refused along with zero.
  if (!(l > 0.0f) || !std::isfinite(l)) return false;
  v /= l;
  return true;
}

// A direction across e2, for a basis that has nothing else to lean on.
arma::fvec3 across(const arma::fvec3& e2) {
  arma::fvec3 e0 = arma::cross(e2, arma::fvec3{0, 0, 1});
  // For e2 = (0, 0, 1) the product with z vanishes, and the one with y gives (-1, 0, 0). A unit e2
  // cannot lie along both axes, so one of the two products always works.
  if (arma::norm(e0) == 0.0f) e0 = arma::cross(e2, arma::fvec3{0, 1, 0});
  unit(e0);
  return e0;
}

// The first bonded atom of `a`, other than `self`.
Atom* referenceOf(Molecule* m, Atom* a, Atom* self) {
  const QList<Atom*>* l = m->getLinkedAtoms(a);
  // Throughout these stages entry 0 of a linked-atom list is not taken as a neighbour. Bonds start
  // at index 1, and their number is size() - 1.
  for (int i = 1; i < l->size(); ++i)
    if (l->at(i) != self) return l->at(i);
  return nullptr;
}

// e0 = unit(e2 x t), falling back to any direction across e2 when t runs
// along the pole or is missing.
arma::fvec3 sideAxis(const arma::fvec3& e2, const arma::fvec3* t) {
  if (t) {
    arma::fvec3 e0 = arma::cross(e2, *t);
    if (unit(e0)) return e0;
  }
  return across(e2);
}

}  // namespace

// Points the pole e2 from the hydrogen to its first neighbour; e0 is an arbitrary direction across
// it. No angle is stored, so the entry stays 0 until del_int records a distance there. Without a
// bond the world axes remain.
void MakeVRMLdialog::H_axes(int atom, QString chem, arma::fvec3 centre, QList<QList<arma::fvec3>>& atomBases) {
  if (!zlib::is_hydrogen_isotope(chem.toStdString())) return;
  const QList<Atom*>* l = molecule->getLinkedAtoms(atom);
  if (l->size() < 2) return;
  arma::fvec3 e2 = l->at(1)->getCoords() * scale - centre;
  if (!unit(e2)) return;
  const arma::fvec3 e0 = across(e2);
  // e2 x e0 as the middle axis makes the basis right-handed, with e0 x e1 = e2; the other axes
  // methods do the same.
  atomBases[atom] = {e0, arma::cross(e2, e0), e2};
}

// Points e2 towards the neighbours, whether there are one, two or three, so that cyl_flat_N can
// always work on the -e2 side. Basis and angle are stored together at the end; a return before
// that leaves both at their defaults.
void MakeVRMLdialog::N_axes(int atom, QString chem, arma::fvec3 centre, QList<QList<arma::fvec3>>& atomBases,
                            QList<float>& atomAngles) {
  if (chem != "N") return;
  const QList<Atom*>* l = molecule->getLinkedAtoms(atom);
  const int n = l->size() - 1;
  arma::fvec3 e0, e2;
  float angle = 0.0f;
  if (n == 1) {
    Atom* a = l->at(1);
    const arma::fvec3 pa = a->getCoords() * scale;
    e2 = pa - centre;
    if (!unit(e2)) return;
    Atom* b = referenceOf(molecule, a, molecule->getAtom(atom));
    arma::fvec3 v;
    // The comma assigns v first and then tests its length. When b is null the assignment is
    // skipped, and sideAxis picks a direction of its own.
    const bool hasV = b && (v = b->getCoords() * scale - pa, unit(v));
    e0 = sideAxis(e2, hasV ? &v : nullptr);
    angle = 180.0f;
  } else if (n == 2) {
    arma::fvec3 u1 = l->at(1)->getCoords() * scale - centre, u2 = l->at(2)->getCoords() * scale - centre;
    if (!unit(u1) || !unit(u2)) return;
    // The sum of the two unit bonds is their bisector, and their difference is at right angles to
    // it because both have length 1. Two opposite bonds sum to zero, which leaves the atom without
    // a basis.
    e2 = u1 + u2;
    e0 = u1 - u2;
    if (!unit(e2) || !unit(e0)) return;
    angle = 180.0f;
  } else if (n == 3) {
    const arma::fvec3 r1 = l->at(1)->getCoords() * scale - centre, r2 = l->at(2)->getCoords() * scale - centre,
                      r3 = l->at(3)->getCoords() * scale - centre;
    const double d = arma::dot(arma::cross(r1, r2), r3);
    const float lengths = arma::norm(r1) * arma::norm(r2) * arma::norm(r3);
    // The triple product divided by the bond lengths does not depend on scale: it is about 0.77
    // for three tetrahedral bonds and 0 for three in one plane. Below 0.1 the angle stays 0, and
    // cyl_flat_N then leaves the atom alone.
    if (!(std::fabs(d) > 0.1 * double(lengths))) return;  // planar
    // The normal of the plane through the three neighbours. Its sign depends on their order in the
    // list, hence the check that follows.
    e2 = arma::cross(r2 - r1, r3 - r2);
    if (!unit(e2)) return;
    // The pole towards the neighbours, as for one or two: the flattened
    // side (-e2) is then the lone pair's.
    if (arma::dot(e2, r1 + r2 + r3) < 0.0f) e2 = -e2;
    e0 = arma::cross(e2, r1);
    if (!unit(e0)) return;
    angle = 109.5f;
  } else {
    return;
  }
  atomAngles[atom] = angle;
  atomBases[atom] = {e0, arma::cross(e2, e0), e2};
}

// Here e2 points away from the neighbours, opposite to N_axes. The angle is the tilt from e2 to
// each of the two directions that cyl_flat_O flattens and carves, which lie in the e1-e2 plane on
// either side of e2.
void MakeVRMLdialog::O_axes(int atom, QString chem, arma::fvec3 centre, QList<QList<arma::fvec3>>& atomBases,
                            QList<float>& atomAngles) {
  if (chem != "O" && chem != "S") return;
  const QList<Atom*>* l = molecule->getLinkedAtoms(atom);
  const int n = l->size() - 1;
  if (n < 1) return;
  if (n >= 3) {
    atomBases[atom] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    return;
  }
  arma::fvec3 e0, e2;
  float angle;
  if (n == 1) {
    Atom* a = l->at(1);
    const arma::fvec3 pa = a->getCoords() * scale;
    e2 = centre - pa;
    if (!unit(e2)) return;
    Atom* b = referenceOf(molecule, a, molecule->getAtom(atom));
    arma::fvec3 t;
    if (b) t = b->getCoords() * scale - pa;
    // e0 is normal to the plane of the atom, its neighbour and the neighbour's other bond, so e1,
    // and with it both tilted directions, lies in that plane.
    e0 = sideAxis(e2, b ? &t : nullptr);
    // 60 puts the two directions 120 degrees apart; 90 puts them opposite each other along e1.
    angle = a->getChem() == "N" ? 90.0f : 60.0f;
  } else {
    arma::fvec3 u1 = l->at(1)->getCoords() * scale - centre, u2 = l->at(2)->getCoords() * scale - centre;
    if (!unit(u1) || !unit(u2)) return;
    e2 = -u1 - u2;
    // With two bonds e0 lies in the bond plane and e1 is normal to it, so the two directions rise
    // above and below that plane, 55 degrees from e2 each.
    e0 = u2 - u1;
    if (!unit(e2) || !unit(e0)) return;
    angle = 55.0f;
  }
  atomAngles[atom] = angle;
  atomBases[atom] = {e0, arma::cross(e2, e0), e2};
}

// Marks the points of one atom that lie inside its neighbours, or with smoothDelInt moves those
// near the cut onto the cutting plane. Points are flagged through present and never erased, so the
// rings keep their layout. In the shell pass both radii shrink by the thickness.
void MakeVRMLdialog::del_int(int atom, VrmlMeshes& meshes, QList<float>& atomAngles, bool shellPass) {
  const int nAtoms = molecule->getNbAtomsInModel();
  if (atom < 0 || atom >= nAtoms || atom >= meshes.size() || !inScene(atom)) return;
  Atom* a = molecule->getAtom(atom);
  const float s = scale;
  const float t = shellPass ? shellThickness : 0.0f;
  const arma::fvec3 ca = a->getCoords() * s;
  const float ra = a->getVdwRad() * s - t;
  const bool record = smoothDelInt && zlib::is_hydrogen_isotope(a->getChem().toStdString());
  const int n = latitudes;
  // Far pairs cannot overlap: the cell list names the near ones, in index
  // order as the plain scan would meet them.
  std::vector<int> others;
  const VrmlSphereCells* cells = cells_[shellPass ? 1 : 0].get();
  if (cells) {
    others = cells->overlapping(atom);
  } else {
    for (int b = 0; b < nAtoms; ++b)
      if (b != atom) others.push_back(b);
  }
  // Atoms not shown cut nothing.
  others.erase(std::remove_if(others.begin(), others.end(), [this](int b) { return !inScene(b); }), others.end());
  VrmlRings& rings = meshes[atom];
  for (int bi : others) {
    Atom* b = molecule->getAtom(bi);
    const arma::fvec3 cb = b->getCoords() * s;
    const float rb = b->getVdwRad() * s - t;
    if (shellPass) qDebug() << "i :" << atom << ra << "- j :" << bi << rb;
    const arma::fvec3 d = cb - ca;
    const float D = arma::norm(d);
    if (D == 0.0f) continue;  // one centre for two atoms: no plane between them
    const arma::fvec3 u = d / D;
    // Distance from this centre to the plane of the circle where the spheres meet. For ra = 1.3,
    // rb = 1.5 and D = 1.4 it is (-0.56 / 1.4 + 1.4) / 2 = 0.5, and the circle radius F below is
    // sqrt(1.69 - 0.25) = 1.2. It turns negative when the plane lies behind the centre.
    const float E = ((ra * ra - rb * rb) / D + D) / 2.0f;
    if (D >= ra + rb) continue;
    // Keeps the smallest distance over all overlapping neighbours, with 0 standing for nothing
    // recorded yet.
    if (record && (atomAngles[atom] > E || atomAngles[atom] == 0.0f)) atomAngles[atom] = E;
    if (n < 0) continue;
    // One latitude step on the neighbour's sphere, which ties the margin to the mesh: rb = 1.5
    // with 40 latitudes gives h = 0.118 and, at a sphereMargin of 1.5, M = 0.177.
    const float h = float(double(rb) * kPi / double(n));
    const float M = sphereMargin * h;
    const float F2 = ra * ra - E * E;
    const float F = F2 >= 0.0f ? std::sqrt(F2) : 0.0f;
    for (int r = 0; r <= n && r < rings.size(); ++r)
      for (dPoint3D& p : rings[r]) {
        const float dx = p.pos(0) - cb(0), dy = p.pos(1) - cb(1), dz = p.pos(2) - cb(2);
        const float K = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (!smoothDelInt) {
          // Only points deeper than M go, here those closer than 1.323 to the neighbour's centre.
          // A narrow border stays inside the neighbour, so the two surfaces still overlap where
          // they meet.
          if (K < rb - M) p.present = 0;
          continue;
        }
        // The smooth mode also takes points up to M outside the neighbour, so that those next to
        // the cut can be drawn onto its rim.
        if (!(K < rb + M)) continue;
        // There is no common circle when one sphere lies wholly inside the other, so there is no
        // rim to move points to.
        if (F2 < 0.0f) {
          p.present = 0;
          continue;
        }
        const arma::fvec3 w = p.pos - ca;
        const arma::fvec3 rr = w - u * arma::dot(w, u);
        const float rl = arma::norm(rr);
        // rr is the part of the point's offset that lies in the cutting plane. From 0.8 F outwards
        // a point moves into the plane at 1.05 F from the axis; nearer the axis it is removed.
        // With F = 1.2 the limit is 0.96 and the rim 1.26.
        if (double(rl) >= 0.8 * double(F) && rl > 0.0f) p.pos = ca + u * E + rr * (21.0f * F) / (20.0f * rl);
        else p.present = 0;
      }
  }
}

// Moves one point into the peg hole if it lies within the hole's radius of the axis. offset must
// be the point's perpendicular distance vector from that axis. In the shell pass the hole is wider
// by the thickness, which leaves room for a wall around it.
void MakeVRMLdialog::carveCylinder(dPoint3D& point, float radius, arma::fvec3 offset, arma::fvec3 origin,
                                   arma::fvec3 axis, float step, float capFactor, bool shellPass) {
  const float rp = arma::norm(offset);
  const float g = cylinderRadius + (shellPass ? shellThickness : 0.0f);
  if (rp > g) return;
  if (capFactor >= 0.0f) {
    const float gr = g / radius, cr = capFactor * radius;
    // A flat floor, cylinderDepth below the height at which the hole's edge meets the cap. With
    // radius 1.5, g = 0.42, capFactor 1 and depth 0.6 it is 1.5 * 0.96 - 0.6 = 0.84 from the
    // origin.
    const double T = double(cr) * std::sqrt(1.0 - double(gr) * double(gr)) - double(cylinderDepth);
    point.pos = origin + axis * float(T) + offset;
  } else {
    // A negative capFactor asks for no common floor: each point sinks by the depth from where it
    // is, so the floor copies the surface above it.
    point.pos = point.pos - axis * cylinderDepth;
  }
  // A shell is open at the hole: points within four fifths of its radius are dropped, 0.336 for g
  // = 0.42, and the rest form the side.
  if (makeShell && double(rp) <= 4.0 * double(g) / 5.0) point.present = 0;
  const float o = step * cylinderMargin;
  // Points near the edge are pushed out to exactly g, which makes the rim round whatever the mesh.
  // A point on the axis has no direction to be pushed in and would divide by zero.
  if (g - o <= rp && rp <= g + o && rp != 0.0f) point.pos = point.pos + offset * (g - rp) / rp;
}

// The points beyond the plane through p0 normal to B move towards it by the
// ratio f (when flattening) and the bond's peg hole is carved.
void MakeVRMLdialog::flattenCap(VrmlRings& rings, const arma::fvec3& p0, const arma::fvec3& c, const arma::fvec3& B,
                                bool flat, float f, float R, float h, bool shellPass) {
  for (int r = 0; r <= latitudes && r < rings.size(); ++r)
    for (dPoint3D& p : rings[r]) {
      // w splits into X along B and off across it. Only X is scaled, so f = 0 lays the cap on the
      // plane, 0.4 keeps 40 percent of its height and 1 leaves it alone. The callers put p0 on the
      // line through c along B, so off is also the distance from the hole's axis.
      const arma::fvec3 w = p.pos - p0;
      const float V = arma::dot(w, B);
      if (V <= 0.0f) continue;
      const arma::fvec3 X = B * V;
      const arma::fvec3 off = w - X;
      if (flat) p.pos = p0 + f * X + off;
      if (carveCylinders) carveCylinder(p, R, off, c, B, h, flat ? f : 1.0f, shellPass);
    }
}

void MakeVRMLdialog::cyl_flat_H(int atom, VrmlMeshes& meshes, QList<QList<arma::fvec3>>& atomBases,
                                QList<float>& atomAngles, bool shellPass) {
  Atom* a = molecule->getAtom(atom);
  if (atom >= meshes.size() || !zlib::is_hydrogen_isotope(a->getChem().toStdString())) return;
  const QList<Atom*>* l = molecule->getLinkedAtoms(atom);
  if (l->size() < 2) return;
  const QString nb = l->at(1)->getChem();
  // Only hydrogens on O or N are shaped; others stay as del_int left them, although they have a
  // basis too.
  if (nb != "O" && nb != "N") return;
  const float f = flatH ? (nb == "O" ? flatHORatio : flatHNRatio) : 1.0f;
  const float s = scale;
  const arma::fvec3 c = a->getCoords() * s;
  const float R = a->getVdwRad() * s - (shellPass ? shellThickness : 0.0f);
  const int n = latitudes;
  if (n < 1) return;
  const float h = float(double(R) * kPi / double(n));
  const arma::fvec3 e2 = atomBases[atom][2];
  const arma::fvec3 B = -e2;
  // For hydrogen the angle list holds the plane distance recorded by del_int. An entry of 0 puts
  // the plane through the centre, so the whole half facing away from the bond is treated.
  const arma::fvec3 p0 = c + e2 * (atomAngles[atom] * s);
  flattenCap(meshes[atom], p0, c, B, flatH, f, R, h, shellPass);
}

void MakeVRMLdialog::cyl_flat_N(int atom, VrmlMeshes& meshes, QList<QList<arma::fvec3>>& atomBases,
                                QList<float> atomAngles, bool shellPass) {
  Atom* a = molecule->getAtom(atom);
  if (a->getChem() != "N" || atom >= meshes.size()) return;
  // Angle 0 means that N_axes found no basis, and flattening along the default axes would cut an
  // arbitrary side.
  if (molecule->getLinkedAtoms(atom)->size() < 2 || atomAngles[atom] == 0.0f) return;
  const float f = flatN ? flatNRatio : 1.0f;
  const float s = scale;
  const arma::fvec3 c = a->getCoords() * s;
  const float R = a->getVdwRad() * s - (shellPass ? shellThickness : 0.0f);
  const int n = latitudes;
  if (n < 1) return;
  const float h = float(double(R) * kPi / double(n));
  const arma::fvec3 B = -atomBases[atom][2];
  // The plane goes through the centre itself, so with flatN the entire half away from the
  // neighbours is scaled by flatNRatio. The angle's value plays no further part.
  flattenCap(meshes[atom], c, c, B, flatN, f, R, h, shellPass);
}

// Works on two mirrored caps at once, one on each side of the e0-e2 plane, and rounds the ridge
// between them. The flats are for O only; S can still get its peg holes.
void MakeVRMLdialog::cyl_flat_O(int atom, VrmlMeshes& meshes, QList<QList<arma::fvec3>>& atomBases,
                                QList<float> atomAngles, bool shellPass) {
  Atom* a = molecule->getAtom(atom);
  const QString chem = a->getChem();
  if ((chem != "O" && chem != "S") || atom >= meshes.size()) return;
  const QList<Atom*>* l = molecule->getLinkedAtoms(atom);
  if (l->size() < 2) return;
  const float s = scale;
  const arma::fvec3 c = a->getCoords() * s;
  const float R = a->getVdwRad() * s - (shellPass ? shellThickness : 0.0f);
  const int n = latitudes;
  if (n < 1) return;
  const float h = float(double(R) * kPi / double(n));
  const arma::fvec3 e0 = atomBases[atom][0], e1 = atomBases[atom][1], e2 = atomBases[atom][2];
  // Distance of the flats from the centre. R = 1.5 at scale 1 gives 1.0 next to C (flatOC 0.5) and
  // 1.1 otherwise (flatOH 0.4).
  const float d = R - s * (l->at(1)->getChem() == "C" ? flatOC : flatOH);
  const float wc = float(1.1 * double(cylinderRadius) + 0.1);
  // The angle that the half-width wc takes up at distance d: wc = 0.562 and d = 1.0 give about 34
  // degrees. With a tilt of 60 the limit below is then 26 degrees, and points at a smaller angle
  // from e2 belong to the ridge.
  const float alpha = std::asin(wc / d);
  const float theta = float(double(atomAngles[atom]) * kPi / 180.0);
  const float st = std::sin(theta), ct = std::cos(theta);
  const arma::fvec3 p1 = e2 * (d * ct);
  const float rho = std::sqrt(d * d + wc * (oCylinderParameter * wc));
  // A pole angle of 0 never reaches the ridge; the guard only keeps the
  // division finite.
  const float rhoT = st != 0.0f ? d - cylinderRadius * ct / st : d;
  // Squared radius of the circle in which a flat cuts the sphere, 1.25 for R = 1.5 and d = 1.0.
  const double Q = double(R) * double(R) - double(d) * double(d);
  const float b = borderMargin * h;
  const float limit = std::fabs(theta) - alpha;
  VrmlRings& rings = meshes[atom];
  for (int r = 0; r <= n && r < rings.size(); ++r)
    for (dPoint3D& p : rings[r]) {
      arma::fvec3 w = p.pos - c;
      const float u0 = arma::dot(w, e0), u2 = arma::dot(w, e2);
      float u1 = arma::dot(w, e1);
      // Points within b of the mirror plane are turned onto it at an unchanged distance from the
      // centre. They form a clean seam for both caps to meet on.
      if (polesOrientation && -b <= u1 && u1 <= b) {
        const arma::fvec3 wp = e0 * u0 + e2 * u2;
        const float lp = arma::norm(wp);
        if (lp > 0.0f) {
          w = wp * arma::norm(w) / lp;
          p.pos = c + w;
        }
        u1 = 0.0f;
      }
      const float sg = u1 > 0.0f ? 1.0f : -1.0f;
      // The cap direction on the point's own side. A tilt of 60 gives 0.5 e2 plus or minus 0.87
      // e1. Seam points, having u1 = 0, count to the negative side.
      const arma::fvec3 A = e2 * ct + e1 * (sg * std::fabs(st));
      const float q = sg * std::fabs(d * st);
      const float V = arma::dot(w, A);
      if (V < 0.0f) continue;
      const arma::fvec3 X = A * V;
      const arma::fvec3 off = w - X;
      const float phi = std::atan2(u1, u2);
      if (flatO && chem != "S" && u1 * u1 + u2 * u2 >= d * d) {
        if (std::fabs(phi) >= limit) {
          const arma::fvec3 wf =
              (e0 * u0 + e1 * u1 + e2 * u2) - A * ((ct * u2 + sg * std::fabs(st) * u1) - d);
          const double du1 = double(u1) - double(q), du2 = double(u2) - double(d) * double(ct);
          if (double(u0) * double(u0) + du1 * du1 + du2 * du2 <= Q) p.pos = c + wf;
        } else if (std::fabs(phi) < limit && u2 >= 0.0f) {
          arma::fvec3 wr;
          if (!oTangentCylinder) {
            // On the ridge a point keeps its place along e0 and its angle phi, and lands on a
            // cylinder around e0. With oCylinderParameter at 0 that cylinder has radius d and
            // touches both flats.
            wr = (e1 * std::sin(phi) + e2 * std::cos(phi)) * rho + e0 * u0;
          } else {
            const float beta = std::asin(u1 / arma::norm(w - p1));
            wr = e0 * u0 + e1 * (rhoT * std::sin(beta)) + e2 * (rhoT * std::cos(beta)) + p1;
          }
          if (u1 * u1 + u2 * u2 >= rho * rho) p.pos = c + wr;
        }
      }
      // off was measured before the flattening but still holds, as a move along A does not change
      // the distance from the axis. The -1 makes the hole sink from the flattened surface.
      if (carveCylinders) carveCylinder(p, R, off, c, A, h, -1.0f, shellPass);
    }
}
