// Atom: names, bond test, displacement tensor and its eigen cache, species,
// local-axes definition and constraint sets.
#include "molecule/Atom.h"

#include <cmath>

#include <QDebug>

#include "commons/UsefullFunctions.h"
#include "selection/ConstraintSet.h"

Atom::Atom() = default;

// The species is stored without an element lookup, and color() replaces the white default with an
// invalid QColor until setChem or setColor runs.
Atom::Atom(QString n, QString rn, int rnum, QString c, int num, char flag, float x, float y, float z, float occ,
           bool w)
    : name(n), resname(rn), resnumber(rnum), chem(c), number(num), disorderFlag(flag), occupancy(occ), water(w),
      color() {
  coords = {x, y, z};
}

// Fields are listed by hand, so a new one must be added here to be copied. The copy starts in view
// mode 0 and belongs to no constraint set: the three set pointers keep their null defaults.
Atom::Atom(const Atom& o)
    : mult(o.mult), isVisible(o.isVisible), ellipsdrawn(o.ellipsdrawn), name(o.name), chain(o.chain),
      resname(o.resname), resnumber(o.resnumber), viewmode(0), chem(o.chem), number(o.number), ortep(o.ortep),
      nbCov(o.nbCov), disorderFlag(o.disorderFlag), occupancy(o.occupancy), water(o.water), core(o.core),
      val(o.val), coords(o.coords), fracCoords(o.fracCoords), uij(o.uij), uijEvalues(o.uijEvalues),
      uijEvectors(o.uijEvectors), multexp(o.multexp), level(o.level), constVal(o.constVal), constMul(o.constMul),
      constOcc(o.constOcc), pval(o.pval), vdwRad(o.vdwRad), axisStype(o.axisStype), axisFirst(o.axisFirst),
      axisSecond(o.axisSecond), axis(o.axis), color(o.color), uvalues(o.uvalues), axesLine(o.axesLine), popLines(o.popLines), atomLine(o.atomLine),
      kappaSetNb(o.kappaSetNb), kappa(o.kappa) {
  for (int i = 0; i < 25; ++i) plm[i] = o.plm[i];
  for (int i = 0; i < 6; ++i) kappaPrime[i] = o.kappaPrime[i];
}

QString Atom::getFullName() const {
  return name + " " + resname + "_" + QString::number(resnumber) + "  " + QString::number(ortep);
}

namespace {
// Exact comparison with zero in both triangles, so a term written on one side only already counts.
bool offDiagonalZero(const arma::fmat33& u) {
  return u(0, 1) == 0.0f && u(0, 2) == 0.0f && u(1, 0) == 0.0f && u(1, 2) == 0.0f && u(2, 0) == 0.0f &&
         u(2, 1) == 0.0f;
}
}  // namespace

// With no off-diagonal terms the first diagonal term stands for the whole tensor, otherwise the
// mean of the three is used. Diagonal terms 0.04, 0.05 and 0.06 beside a non-zero off-diagonal one
// give 78.956836 * 0.05, about 3.95.
float Atom::getBFactor() const {
  if (offDiagonalZero(uij)) return static_cast<float>(78.956836 * uij(0, 0));
  return static_cast<float>(78.956836 * static_cast<double>((uij(0, 0) + uij(1, 1) + uij(2, 2)) / 3.0f));
}

bool Atom::getIsAniso() const { return !offDiagonalZero(uij); }

// An unknown species counts as zero valence electrons. With 6 valence electrons, pval 6.4,
// occupancy 1 and mult 2 the result is (6 - 6.4) * 1 / 2 = -0.2.
float Atom::getCharge() const {
  const atomProperties* p = getProperties();
  const float valence = p ? static_cast<float>(p->valenceElectrons) : 0.0f;
  return (valence - pval) * occupancy / mult;
}

// A tensor with an eigenvalue of exactly zero never counts as decomposed, so the pointer getters
// work it out again on each call.
bool Atom::getHasbeenDiag() const {
  return uijEvalues(0) != 0.0f && uijEvalues(1) != 0.0f && uijEvalues(2) != 0.0f;
}

void Atom::diagonalizeUij() {
  if (getHasbeenDiag()) {
    qWarning() << "Atom is already diagonalized (1)";
    return;
  }
  arma::fmat33 u = uij;
  arma::fvec values;
  arma::fmat vectors;
  // eig_sym gives the eigenvalues in ascending order with the matching vectors as columns; if it
  // fails, the cache keeps its old content.
  if (arma::eig_sym(values, vectors, u, "dc")) {
    uijEvalues = values;
    uijEvectors = vectors;
  }
}

arma::fvec3* Atom::getUijEvalues() {
  if (!getHasbeenDiag()) diagonalizeUij();
  return &uijEvalues;
}

arma::fmat33* Atom::getUijEvectors() {
  if (!getHasbeenDiag()) diagonalizeUij();
  return &uijEvectors;
}

float Atom::getUijEvalue(int i) const { return getHasbeenDiag() ? uijEvalues(i) : 0.0f; }

arma::fvec3 Atom::getUijEvector(int i) const {
  if (!getHasbeenDiag()) return arma::fvec3(arma::fill::zeros);
  return uijEvectors.col(i);
}

float Atom::getMaxUijEvalue() const { return getHasbeenDiag() ? uijEvalues.max() : 0.0f; }

// Writes one element and ignores an index out of range. The caller sets (j, i) as well to keep the
// tensor symmetric, and calls resetUijEig if eigenvalues were already cached.
void Atom::setUij(int i, int j, float v) {
  if (i < 0 || i > 2 || j < 0 || j > 2) return;
  uij(i, j) = v;
}

void Atom::resetUijEig() {
  uijEvalues.zeros();
  uijEvectors.zeros();
}

void Atom::setUijEig(const arma::fmat33* vectors, const arma::fvec3* values) {
  uijEvectors = *vectors;
  uijEvalues = *values;
}

bool Atom::isConnectedTo(const Atom* other) const {
  if (water != other->water) return false;
  const atomProperties* p1 = getProperties();
  const atomProperties* p2 = other->getProperties();
  if (!p1 || !p2) return false;
  const float d = arma::norm(coords - other->coords);
  const float r = p1->covalentRadius + p2->covalentRadius;
  // With covalent radii of 0.77 and 0.66 the limit is 1.68. The negated form also rejects a NaN
  // distance.
  if (!(static_cast<double>(d) <= static_cast<double>(r) + 0.25)) return false;
  // Two water atoms of the same species, such as both hydrogens of a molecule, are never bonded.
  if (water && chem == other->chem) return false;
  if (disorderFlag == 0) return true;
  // Two non-zero flags must be equal, which keeps alternative positions of a disordered group from
  // bonding to each other.
  return other->disorderFlag == 0 || other->disorderFlag == disorderFlag;
}

// The species is stored even if the table has no entry for it; the colour then falls back to
// white.
void Atom::setChem(QString species) {
  chem = species;
  const atomProperties* p = properties.value(species, nullptr);
  if (p && p->color.isValid()) {
    color = p->color;
  } else {
    qWarning() << "Invalid chemical type " << species;
    color = Qt::white;
  }
}

void Atom::setMultexp(QString keyword) {
  multexp = keyword;
  static const char* const kLevels[] = {"MON", "DIP", "QUA", "OCT", "HEX"};
  // An unknown keyword leaves the level as it was; "OCT" gives 3.
  for (int i = 0; i < 5; ++i)
    if (keyword == kLevels[i]) level = i;
}

AxisType Atom::getAxis_type() const {
  // The order must match the AxisType enumerators, since the index is cast: "ZX" gives 2. A string
  // not in the list, also an empty one, falls back to AXIS_XY.
  static const char* const kTypes[] = {"XY", "YZ", "ZX", "ZY", "bXY", "bYZ", "bZX", "3ZX",
                                       "-XY", "-YZ", "-ZX", "YX", "XZ", "-YX", "-ZY", "-XZ"};
  for (int i = 0; i < 16; ++i)
    if (axisStype == kTypes[i]) return static_cast<AxisType>(i);
  return AXIS_XY;
}

void Atom::setAxis(QString type, QString first, QString second) {
  axisStype = type;
  axisFirst = first;
  axisSecond = second;
}

void Atom::setAxis(AxisType type, arma::fvec3 origin, arma::fvec3 p1, arma::fvec3 p2, QString axistype,
                   QString firstaxis, QString secondaxis, QColor* defColors, QColor* orthColors, float defradius,
                   float orthradius, float orthlength, const arma::fvec3* p3) {
  axis.setup(type, origin, p1, p2, axistype, firstaxis, secondaxis, orthColors, defColors, defradius, orthradius,
             orthlength, p3, getFullName());
}

namespace {
// Both set parameters are references to the atoms' own pointers, so after the call the two atoms
// share one set. A set the other atom pointed to before is replaced in that atom, not merged.
void addInSet(Atom* self, ConstraintSet*& set, Atom* other, ConstraintSet*& otherSet) {
  if (!set) set = new ConstraintSet(self);
  set->add(other);
  otherSet = set;
}
}  // namespace

void Atom::addAtomInValSet(Atom* other) { addInSet(this, valSet, other, other->valSet); }
void Atom::addAtomInMulSet(Atom* other) { addInSet(this, mulSet, other, other->mulSet); }
void Atom::addAtomInKapSet(Atom* other) { addInSet(this, kapSet, other, other->kapSet); }

void Atom::setMult(float value) {
  // Smaller values are ignored, which keeps the divisor in getCharge away from zero.
  if (value >= 1.0f) mult = value;
}

qglviewer::Vec Atom::getCoords_v() const { return arma2vec(coords); }

void Atom::setOrthCoord(float x, float y, float z) { coords = {x, y, z}; }

void Atom::setFracCoords(float x, float y, float z) { fracCoords = {x, y, z}; }
