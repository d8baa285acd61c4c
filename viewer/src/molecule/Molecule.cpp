// The model: lookups, counters, picker lists, cell geometry, the bond
// graph, symmetry operators and mates, local frames and constraint sets.
#include "molecule/Molecule.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include <QDebug>
#include <QElapsedTimer>
#include <QRegularExpression>

namespace {

constexpr double kDeg = 0.017453292;
constexpr double kPi = 3.1415926536;
constexpr float kGridCell = 2.0f;  // Angstrom: side of the bond-search cells

// Packs three cell indices into 21 bits each. The offset of 2^20 makes negative indices
// non-negative, so keys are unique for indices from -1048576 to 1048575.
qint64 gridKey(int i, int j, int k) {
  return (static_cast<qint64>(i + 1048576) << 42) | (static_cast<qint64>(j + 1048576) << 21) |
         static_cast<qint64>(k + 1048576);
}

// Rounds down, so x = -0.5 falls in cell -1 and not in cell 0 with the small positive values.
int cellIndex(float x) { return static_cast<int>(std::floor(x / kGridCell)); }

bool isDecimalInteger(const QString& s) {
  bool ok = false;
  s.toInt(&ok, 10);
  return ok;
}

}  // namespace

Molecule::Molecule() = default;

Molecule::~Molecule() {
  // Frees the neighbour lists only, not the atoms they point to.
  for (QList<Atom*>* entry : adjencyList) delete entry;
  while (!aminos.isEmpty()) delete aminos.takeFirst();
  while (!symops.isEmpty()) delete symops.takeFirst();
  // Each set sits in exactly one list; the atoms only point to it.
  for (QList<ConstraintSet*>* sets : {&valSets, &mulSets, &kapSets})
    for (ConstraintSet* s : *sets) delete s;
}

// ---------------------------------------------------------------- lookups

int freeResidueNumber(int wanted, const QList<int>& used) {
  if (!used.contains(wanted)) return wanted;
  // The list holds at least `wanted` here, so a maximum exists. With -3 and -2 used, a wanted -2
  // becomes -1.
  return *std::max_element(used.begin(), used.end()) + 1;
}

// Returns the position in the residue list, not the residue number, or -1. Residue names match
// without regard to case, whereas the atom lookups below are case-sensitive.
int Molecule::getAmino(QString n, int number, int ortep) const {
  const QString key = n.simplified().toLower();
  for (int i = 0; i < aminos.size(); ++i) {
    const AminoAcid* a = aminos[i];
    if (a->getNumAmino() == number && a->getOrtep() == ortep && a->getName().simplified().toLower() == key)
      return i;
  }
  return -1;
}

Atom* Molecule::getAtom2(int number) const {
  // Quick path for an atom whose place in the list equals its number; otherwise the residues are
  // walked, which also finds atoms numbered differently from their place.
  if (number >= 0 && number < adjencyList.size() && adjencyList[number]->first()->getNumber() == number)
    return adjencyList[number]->first();
  for (const AminoAcid* r : aminos)
    for (int j = 0; j < r->getNbAtom(); ++j)
      if (r->getAtom(j)->getNumber() == number) return r->getAtom(j);
  return nullptr;
}

int Molecule::getAtom(QString n, int residueNumber) const {
  const QString key = n.simplified();
  // While an index is set it answers alone: a name missing from it gives -1 with no walk.
  if (nameIndex) return nameIndex->value(qMakePair(residueNumber, key), -1);
  for (const AminoAcid* r : aminos) {
    if (r->getNumAmino() != residueNumber) continue;
    for (int j = 0; j < r->getNbAtom(); ++j)
      if (r->getAtom(j)->getName().simplified() == key) return r->getAtom(j)->getNumber();
  }
  return -1;
}

int Molecule::getAtom(QString n, int residueNumber, int ortep) const {
  const QString key = n.simplified();
  for (const AminoAcid* r : aminos) {
    if (r->getNumAmino() != residueNumber || r->getOrtep() != ortep) continue;
    for (int j = 0; j < r->getNbAtom(); ++j)
      if (r->getAtom(j)->getName().simplified() == key) return r->getAtom(j)->getNumber();
  }
  return -1;
}

// Accepts residue number and atom name in either order, as "12_CA" or "CA 12". An underscore
// anywhere makes it the only separator. When both parts are integers the first is the residue
// number; anything but two parts gives -1.
int Molecule::getAtom(QString text) const {
  const QStringList f = text.contains('_') ? text.split('_', Qt::SkipEmptyParts)
                                           : text.split(' ', Qt::SkipEmptyParts);
  if (f.size() != 2) return -1;
  if (isDecimalInteger(f[0])) return getAtom(f[1].simplified(), f[0].toInt());
  if (isDecimalInteger(f[1])) return getAtom(f[0].simplified(), f[1].toInt());
  return -1;
}

Atom* Molecule::getAtomInstance(QString text) const {
  const int n = getAtom(text);
  return n < 0 ? nullptr : getAtom2(n);
}

int Molecule::getDummyAtom(QString n) const {
  const QString key = n.simplified();
  // Only the last residue is searched, and the list must not be empty because last() needs an
  // element.
  const AminoAcid* r = aminos.last();
  for (int j = 0; j < r->getNbAtom(); ++j)
    if (r->getAtom(j)->getName().simplified() == key) return r->getAtom(j)->getNumber();
  return -1;
}

// ----------------------------------------------------------- picker lists

QStringList Molecule::getOrtepListString() const {
  QStringList out{"55501"};
  for (int c : symmates)
    if (c >= 1 && !out.contains(QString::number(c))) out << QString::number(c);
  return out;
}

QStringList Molecule::getAtomListString() const {
  QStringList out;
  for (int i = 0; i < initnbat && i < adjencyList.size(); ++i) {
    const Atom* a = getAtom(i);
    // Fills the name to 15 characters with no-break spaces so the residue numbers line up: "CA"
    // gets 13 of them.
    const int pad = std::max(0, 15 - static_cast<int>(a->getName().size()));
    out << a->getName() + QString(pad, QChar(0x00A0)) + QString::number(a->getResnumber());
  }
  return out;
}

QStringList Molecule::getElementList() const {
  QStringList out;
  for (const AminoAcid* r : aminos)
    for (int j = 0; j < r->getNbAtom(); ++j)
      if (!out.contains(r->getAtom(j)->getChem())) out << r->getAtom(j)->getChem();
  return out;
}

QStringList Molecule::getAminoAcidListString() const {
  QStringList out;
  for (const AminoAcid* r : aminos) out << (r->getName() + "_" + QString::number(r->getNumAmino())).simplified();
  return out;
}

QStringList Molecule::getAminoAcidList() const {
  QStringList out;
  for (const AminoAcid* r : aminos)
    if (!out.contains(r->getName())) out << r->getName();
  return out;
}

float Molecule::getCharge() const {
  float q = 0.0f;
  for (const QList<Atom*>* e : adjencyList) q += e->first()->getCharge();
  return q;
}

float Molecule::getChargemax() const {
  // The start value lies far below real charges and is what a model without atoms returns; the
  // three functions after this one work the same way.
  float m = -1000000.0f;
  for (const QList<Atom*>* e : adjencyList) m = std::max(m, e->first()->getCharge());
  return m;
}

float Molecule::getChargemin() const {
  float m = 1000000.0f;
  for (const QList<Atom*>* e : adjencyList) m = std::min(m, e->first()->getCharge());
  return m;
}

float Molecule::getBmax() const {
  float m = -1000000.0f;
  for (const QList<Atom*>* e : adjencyList) m = std::max(m, e->first()->getBFactor());
  return m;
}

float Molecule::getBmin() const {
  float m = 1000000.0f;
  for (const QList<Atom*>* e : adjencyList) m = std::min(m, e->first()->getBFactor());
  return m;
}

// ------------------------------------------------------------------- cell

float Molecule::getAlphaAngleRads() const { return static_cast<float>(angles(0) * kDeg); }
float Molecule::getBetaAngleRads() const { return static_cast<float>(angles(1) * kDeg); }
float Molecule::getGammaAngleRads() const { return static_cast<float>(angles(2) * kDeg); }

arma::fvec6 Molecule::getCell() const {
  arma::fvec6 c;
  c(0) = dimension(0), c(1) = dimension(1), c(2) = dimension(2);
  c(3) = angles(0), c(4) = angles(1), c(5) = angles(2);
  return c;
}

float Molecule::getCellVolume() const {
  const float ca = std::cos(getAlphaAngleRads()), cb = std::cos(getBetaAngleRads()),
              cg = std::cos(getGammaAngleRads());
  // The root is 1 for three right angles, leaving the product of the edges: 10, 20 and 30 give
  // about 6000. The products run in double and only the result is narrowed.
  const double v = static_cast<double>(dimension(0)) * dimension(1) * dimension(2) *
                   std::sqrt(1.0 - double(ca) * ca - double(cb) * cb - double(cg) * cg + 2.0 * ca * cb * cg);
  return static_cast<float>(v);
}

// Derives the reciprocal cell from the current edges and angles, so it must run again after either
// changes. Unlike `angles`, the three reciprocal angles are stored in radians. getUijCryst divides
// by the lengths stored here.
void Molecule::setRecipeCell() {
  const double a = dimension(0), b = dimension(1), c = dimension(2);
  const double al = getAlphaAngleRads(), be = getBetaAngleRads(), ga = getGammaAngleRads();
  const double V = getCellVolume();
  const double sa = std::sin(al), sb = std::sin(be), sg = std::sin(ga);
  const double ca = std::cos(al), cb = std::cos(be), cg = std::cos(ga);
  recipeCell(0) = static_cast<float>(b * c * sa / V);
  recipeCell(1) = static_cast<float>(c * a * sb / V);
  recipeCell(2) = static_cast<float>(a * b * sg / V);
  recipeCell(3) = static_cast<float>(std::acos((cb * cg - ca) / (sb * sg)));
  recipeCell(4) = static_cast<float>(std::acos((ca * cg - cb) / (sg * sa)));
  recipeCell(5) = static_cast<float>(std::acos((ca * cb - cg) / (sa * sb)));
}

// The columns are the cell edges in orthogonal axes: a along x, b in the xy plane, c completing
// the cell. The matrix is therefore upper triangular, and getOrthToFrac writes out its inverse
// under the same axis convention.
arma::fmat33 Molecule::getFracToOrth() const {
  const double a = dimension(0), b = dimension(1), c = dimension(2);
  const double al = angles(0) * kPi / 180.0, be = angles(1) * kPi / 180.0, ga = angles(2) * kPi / 180.0;
  const double V = getCellVolume();
  arma::fmat33 F(arma::fill::zeros);
  F(0, 0) = static_cast<float>(a);
  F(0, 1) = static_cast<float>(b * std::cos(ga));
  F(0, 2) = static_cast<float>(c * std::cos(be));
  F(1, 1) = static_cast<float>(b * std::sin(ga));
  F(1, 2) = static_cast<float>(c * (std::cos(al) - std::cos(be) * std::cos(ga)) / std::sin(ga));
  F(2, 2) = static_cast<float>(V / (a * b * std::sin(ga)));
  // The cosine of a right angle comes out as a tiny non-zero number; clearing such residues keeps
  // the matrix of a rectangular cell exactly diagonal.
  F.transform([](float v) { return std::fabs(v) < 1e-4f ? 0.0f : v; });
  return F;
}

arma::fmat33 Molecule::getOrthToFrac() const {
  const double a = dimension(0), b = dimension(1), c = dimension(2);
  const double al = angles(0) * kDeg, be = angles(1) * kDeg, ga = angles(2) * kDeg;
  const double V = getCellVolume();
  const double ca = std::cos(al), cb = std::cos(be), cg = std::cos(ga), sg = std::sin(ga);
  arma::fmat33 O(arma::fill::zeros);
  O(0, 0) = static_cast<float>(1.0 / a);
  O(0, 1) = static_cast<float>(-cg / (a * sg));
  O(0, 2) = static_cast<float>((b * c * cg * (ca - cb * cg) / sg - b * c * cb * sg) / V);
  O(1, 1) = static_cast<float>(1.0 / (b * sg));
  O(1, 2) = static_cast<float>(-a * c * (ca - cb * cg) / (V * sg));
  O(2, 2) = static_cast<float>(a * b * sg / V);
  O.transform([](float v) { return std::fabs(v) < 1e-4f ? 0.0f : v; });
  return O;
}

void Molecule::setUnitCell() {
  // Corners go round the face at y = 0 and then round y = 1 in the same order, so corner k + 4 is
  // corner k moved by one b edge.
  static const float kCorners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1},
                                       {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}};
  const arma::fmat33 F = getFracToOrth();
  arma::fmat corners(8, 3);
  for (int k = 0; k < 8; ++k) {
    const arma::fvec3 p = F * arma::fvec3{kCorners[k][0], kCorners[k][1], kCorners[k][2]};
    corners.row(k) = p.t();
  }
  unitCell.setedges(corners);
  unitCell.setColor(Qt::white);
  unitCell.setWidth(1.5f);
}

// Turns the Cartesian tensor into the one referred to the cell axes: transform with the
// orthogonal-to-fractional matrix on both sides, then divide element i, j by the reciprocal
// lengths i and j. setRecipeCell must have run, and the atom must have a tensor, as it is
// dereferenced.
arma::fmat33 Molecule::getUijCryst(Atom* atom) const {
  const arma::fmat33 O = getOrthToFrac(), Ot = O.t();
  arma::fmat33 u = O * (*atom->getUij()) * Ot;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float v = u(i, j) / (recipeCell(i) * recipeCell(j));
      u(i, j) = std::fabs(v) < 1e-8f ? 0.0f : v;
    }
  return u;
}

void Molecule::updatesExtremes(const arma::fvec3& p) {
  for (int k = 0; k < 3; ++k) {
    // Inside the class, min and max name the two corner vectors, so the library functions need
    // their std:: prefix.
    min(k) = std::min(min(k), p(k));
    max(k) = std::max(max(k), p(k));
  }
}

void Molecule::updatesExtremesf(const arma::fvec3& f) {
  for (int k = 0; k < 3; ++k) {
    fMin(k) = std::min(fMin(k), f(k));
    fMax(k) = std::max(fMax(k), f(k));
  }
}

// Only widens the stored box, so hiding atoms does not shrink it. getMolSize and the setCenter
// without arguments read the result.
void Molecule::updateMolSize() {
  for (const QList<Atom*>* e : adjencyList)
    if (e->first()->getIsVisible()) updatesExtremes(e->first()->getCoords());
}

// ------------------------------------------------------------- bond graph

bool Molecule::setAdjancencyAtoms(Atom* a, Atom* b) {
  // The link is entered in both lists to keep the graph symmetric. Lists are indexed by atom
  // number, and nothing here looks for an existing link, so a second call for the same pair would
  // enter it twice.
  if (!a->isConnectedTo(b)) return false;
  adjencyList[a->getNumber()]->append(b);
  adjencyList[b->getNumber()]->append(a);
  return true;
}

void Molecule::gridInsert(const Atom* atom) {
  const arma::fvec3 p = atom->getCoords();
  grid[gridKey(cellIndex(p(0)), cellIndex(p(1)), cellIndex(p(2)))].push_back(atom->getNumber());
}

// Adds one atom and bonds it to earlier ones. Call it first with clear set, which resets the
// search state but not adjencyList and ignores the atom, then once per atom in number order: the
// new list is appended, so it lands at the atom's number only if numbers run from 0 without gaps.
void Molecule::addInAdjencyList(Atom* A, bool clear) {
  if (clear) {
    completedAtoms.clear();
    disorderLinks.clear();
    grid.clear();
    covalent.clear();
    largestCovalent = 0.0f;
    return;
  }
  const int a = A->getNumber();
  const atomProperties* pa = A->getProperties();
  int capacity = 0;
  // Capacity is the number of bonds the atom may still take: two for a water oxygen, none for a
  // core atom or one without properties, otherwise the valence electron count.
  if (A->isWater() && A->getChem() == "O")
    capacity = 2;
  else if (A->isCore())
    capacity = 0;
  else
    capacity = pa ? pa->valenceElectrons : 0;
  if (static_cast<int>(completedAtoms.size()) <= a) {
    completedAtoms.resize(static_cast<size_t>(a) + 1, 0);
    disorderLinks.resize(static_cast<size_t>(a) + 1, 0);
  }
  completedAtoms[a] = capacity;
  disorderLinks[a] = 0;
  auto* entry = new QList<Atom*>();
  entry->append(A);
  adjencyList.append(entry);

  // Candidates are the atoms of the neighbouring grid cells, taken in model
  // order (atom numbers grow with the residues and their atoms), which gives
  // the bonds of a walk over every earlier atom.
  int d = 0;
  const float rA = pa ? pa->covalentRadius : 0.0f;
  covalent.resize(static_cast<size_t>(a) + 1, 0.0f);
  covalent[a] = rA;
  // No atom in the grid has a radius above largestCovalent, so this distance bounds every possible
  // bond of the new atom.
  const float reach = rA + largestCovalent + 0.25f;
  if (capacity > 0 && reach > 0.0f) {
    // Number of cells to search on each side: radii of 0.77 and 0.77 give a reach of 1.79, which
    // is one cell of 2 Angstrom, hence 27 cells.
    const int n = static_cast<int>(std::ceil(reach / kGridCell));
    const arma::fvec3 p = A->getCoords();
    const int ci = cellIndex(p(0)), cj = cellIndex(p(1)), ck = cellIndex(p(2));
    candidates.clear();
    for (int i = ci - n; i <= ci + n; ++i)
      for (int j = cj - n; j <= cj + n; ++j)
        for (int k = ck - n; k <= ck + n; ++k) {
          auto it = grid.constFind(gridKey(i, j, k));
          if (it == grid.constEnd()) continue;
          for (int b : *it) {
            // Atoms stay in the grid after their capacity is used up, so full ones are passed over
            // here.
            if (completedAtoms[b] == 0) continue;
            // Far pairs are left before the bond test (which looks the
            // species up); the margin leaves the limit to the test.
            const arma::fvec3 q = adjencyList[b]->first()->getCoords();
            const float dx = q(0) - p(0), dy = q(1) - p(1), dz = q(2) - p(2);
            const float lim = rA + covalent[b] + 0.26f;
            if (lim > 0.0f && dx * dx + dy * dy + dz * dz <= lim * lim) candidates.push_back(b);
          }
        }
    // Cells are visited in spatial order, and the loop below stops once the new atom is full, so
    // the order decides which bonds are made.
    std::sort(candidates.begin(), candidates.end());
    const char fA = A->getDisorderFlag();
    for (int b : candidates) {
      if (d >= capacity) break;
      if (completedAtoms[b] == 0) continue;
      Atom* B = adjencyList[b]->first();
      if (!setAdjancencyAtoms(A, B)) continue;
      const char fB = B->getDisorderFlag();
      // Equal disorder flags, including two ordered atoms, make an ordinary bond that costs each
      // side one.
      if (fB == fA) {
        ++d;
        --completedAtoms[b];
      } else if (fA == 0) {
        // An ordered atom meets a disordered one. The disordered atom pays for each such bond, the
        // ordered one only for the first: an ordered atom next to conformers A and B of one
        // neighbour gets two links but loses one unit of capacity.
        --completedAtoms[b];
        if (!disorderLinks[a]) {
          ++d;
          disorderLinks[a] = 1;
        }
      } else {
        // The mirror case, with the new atom disordered and the earlier one carrying another flag:
        // the new atom pays each time, and the earlier one only once, as remembered in
        // disorderLinks.
        ++d;
        if (!disorderLinks[b]) {
          --completedAtoms[b];
          disorderLinks[b] = 1;
        }
      }
    }
  }
  // What remains is open to later atoms: capacity 4 with two units spent leaves 2.
  completedAtoms[a] = capacity - d;
  // Atoms that can take no bond are never candidates.
  if (completedAtoms[a] > 0) {
    // Inserted only after its own search, so the atom never finds itself. The largest radius grows
    // together with the grid, which keeps the reach of later searches sufficient for every atom in
    // it.
    gridInsert(A);
    largestCovalent = std::max(largestCovalent, rA);
  }
}
