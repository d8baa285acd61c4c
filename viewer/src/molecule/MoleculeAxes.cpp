// Local frames of all atoms from their reference texts (atom names, residue
// numbers, dummy atoms, symmetry copies), and their constraint sets.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include <QDebug>
#include <QRegularExpression>

#include "Lib/axis_atoms.h"
#include "molecule/Molecule.h"

// Resolves one reference text of atom i into a point, reading the text as
// the refinement program does (zlib::axis_atom_number): an atom number
// (dummies after the atoms), a name in the atom's residue or among residue 0,
// nres_name or name_nres, a leading minus (the axis away from that atom) and
// a "_SYM" code. The viewer's own "0_Dn" names dummy n when no dummy has
// that name.
bool Molecule::resolveAxisRef(int i, const QString& text, bool second, arma::fvec3& point, QString& rewrite,
                              int firstIndex) {
  Atom* atom = getAtom(i);
  bool away = false;
  arma::fvec3 p;
  if (second && text.contains('#')) {
    const Atom* target = firstIndex >= 0 ? getAtom2(firstIndex) : nullptr;
    if (!target) return false;
    p = target->getCoords();
  } else if (!axisReference(i, text, p, away, &rewrite)) {
    return false;
  }
  // A minus: the axis points away from that atom.
  point = away ? arma::fvec3(2.0f * atom->getCoords() - p) : p;
  return true;
}

bool Molecule::axisReference(int i, const QString& text, arma::fvec3& point, bool& away, QString* rewrite,
                             int* target) {
  Atom* atom = getAtom(i);
  const int count = nbAtoms;
  const int dummies = nbDummyAtoms;
  // The dummy atoms follow the atoms: Zerna's number n is the viewer's n - 1.
  auto dummyAt = [&](int j) -> Atom* {
    Atom* d = j >= 0 && j < dummies ? getAtom2(count + j) : nullptr;
    return d && d->getChem() == "Dum" ? d : nullptr;
  };
  const zlib::AtomByName byName = [&](std::string_view name, int nres) {
    const int n = getAtom(QString::fromLatin1(name.data(), int(name.size())), nres);
    return n >= 0 && n < count ? n + 1 : 0;
  };
  // A dummy the file gives no name is "D" and its number, as in Zerna.
  const zlib::DummyByName byDummy = [&](std::string_view name) {
    const QString key = QString::fromLatin1(name.data(), int(name.size()));
    for (int j = 0; j < dummies; ++j)
      if (const Atom* d = dummyAt(j)) {
        const QString own = d->getName().simplified();
        if (own == key || (own == QString::number(j) && key == "D" + QString::number(j + 1))) return count + j + 1;
      }
    return 0;
  };
  int index = -1;
  std::string sym;
  bool coded = false;
  const std::string t = text.simplified().toStdString();
  int n = zlib::axis_atom_number(t, atom->getResnumber(), byName, byDummy, sym, coded);
  static const QRegularExpression kViewerDummy("^(-?)0_[Dd]([0-9]+)$");
  const QRegularExpressionMatch m = kViewerDummy.match(QString::fromStdString(t));
  if (n == 0 && m.hasMatch() && m.captured(2).toInt() >= 1 && m.captured(2).toInt() <= dummies)
    n = (m.captured(1).isEmpty() ? 1 : -1) * (count + m.captured(2).toInt());
  away = n < 0;
  const int k = std::abs(n);
  if (k >= 1 && k <= count) {
    index = k - 1;
  } else if (k > count && dummyAt(k - count - 1)) {
    index = k - 1;
    // Writers carry a dummy given by its number by its place among the
    // dummies.
    static const QRegularExpression kDigits("^[0-9]+$");
    if (rewrite && kDigits.match(text).hasMatch()) *rewrite = "0_D" + QString::number(k - count);
  }
  const QString code = QString::fromStdString(sym);
  if (index < 0) return false;
  const Atom* at = getAtom2(index);
  if (!at) return false;
  if (target) *target = index;
  arma::fvec3 p = at->getCoords();
  if (!code.isEmpty() && code != "55501") {
    // The code is the refinement's (a centring suffix such as "+C" or "+R2",
    // its operator numbers), not this view's numbering of its copies.
    arma::fmat33 R;
    std::array<double, 3> T{};
    if (!programsOperator(code, R, T)) {
      qDebug() << "Bad symmetry for atom " << index << " got " << code;
      return false;
    }
    const arma::fvec3 f = getOrthToFrac() * p;
    const arma::fvec3 t = {float(T[0]), float(T[1]), float(T[2])};
    p = getFracToOrth() * (R * f + t);
  }
  point = p;
  return true;
}

QString Molecule::axisReferenceText(const Atom* centre, const Atom* picked) const {
  const QString name = picked->getName().simplified();
  if (picked->getOrtep() == 55501) return QString::number(picked->getResnumber()) + "_" + name;
  // The view's code of a copy means another copy to the programs.
  const QString code = programsCode(picked->getOrtep());
  if (code.isEmpty()) return QString();
  const bool own = picked->getResnumber() == centre->getResnumber();
  return (own ? name : QString::number(picked->getResnumber()) + "_" + name) + "_SYM" + code;
}

void Molecule::buildNameIndex(QHash<QPair<int, QString>, int>& index) const {
  index.clear();
  for (const AminoAcid* r : aminos)
    for (int j = 0; j < r->getNbAtom(); ++j) {
      const auto key = qMakePair(r->getNumAmino(), r->getAtom(j)->getName().simplified());
      if (!index.contains(key)) index.insert(key, r->getAtom(j)->getNumber());
    }
}

void Molecule::SetAxisSystems() {
  QHash<QPair<int, QString>, int> index;
  const bool own = nameIndex == nullptr;
  if (own) {
    buildNameIndex(index);
    nameIndex = &index;
  }
  for (int i = 0; i < adjencyList.size(); ++i) {
    Atom* atom = getAtom(i);
    if (atom->getMultexp() == "MON" || atom->getMultexp() == "COR") continue;
    const arma::fvec3 origin = atom->getCoords();
    QString rewrite1, rewrite2;
    arma::fvec3 p1(arma::fill::zeros), p2(arma::fill::zeros), p3(arma::fill::zeros);
    const bool ok1 = resolveAxisRef(i, atom->getAxis_first(), false, p1, rewrite1, -1);
    if (!ok1) qWarning() << "No X direction for axis system of atom " << atom->getFullName();
    if (!rewrite1.isEmpty()) atom->setAxisFirst(rewrite1.simplified());
    // The three-atom types name their second and third atoms "a#b".
    const QString second = atom->getAxis_second();
    bool ok2 = false, ok3 = true;
    if (second.contains('#')) {
      const QString a = second.section('#', 0, 0), b = second.section('#', 1);
      ok2 = resolveAxisRef(i, a, true, p2, rewrite2, -1);
      QString unused;
      ok3 = resolveAxisRef(i, b, true, p3, unused, -1);
      rewrite2.clear();
    } else {
      ok2 = resolveAxisRef(i, second, true, p2, rewrite2, -1);
    }
    if (!ok2 || !ok3) qWarning() << "No Y direction for axis system of atom " << atom->getFullName();
    if (!rewrite2.isEmpty()) atom->setAxisSecond(rewrite2.simplified());
    if (ok1 && ok2 && ok3)
      atom->setAxis(atom->getAxis_type(), origin, p1, p2, atom->getAxis_stype(), atom->getAxis_first(),
                    atom->getAxis_second(), defColors, orthColors, 0.02f, 0.03f, 1.0f,
                    second.contains('#') ? &p3 : nullptr);
  }
  if (own) nameIndex = nullptr;
}

void Molecule::SetAxisSystems(int index) {
  Atom* atom = getAtom(index);
  if (atom->getMultexp() == "MON") return;
  const QString who = atom->getName() + "_" + QString::number(atom->getResnumber());
  QString unused;
  arma::fvec3 p1(arma::fill::zeros), p2(arma::fill::zeros), p3(arma::fill::zeros);
  const bool ok1 = resolveAxisRef(index, atom->getAxis_first(), false, p1, unused, -1);
  if (!ok1) qWarning() << "No X direction for axis system of atom " << who;
  const QString second = atom->getAxis_second();
  bool ok2 = false, ok3 = true;
  if (second.contains('#')) {
    ok2 = resolveAxisRef(index, second.section('#', 0, 0), true, p2, unused, -1);
    ok3 = resolveAxisRef(index, second.section('#', 1), true, p3, unused, -1);
  } else {
    ok2 = resolveAxisRef(index, second, true, p2, unused, -1);
  }
  if (!ok2 || !ok3) qWarning() << "No Y direction for axis system of atom " << who;
  if (ok1 && ok2 && ok3)
    atom->setAxis(atom->getAxis_type(), atom->getCoords(), p1, p2, atom->getAxis_stype(), atom->getAxis_first(),
                  atom->getAxis_second(), defColors, orthColors, 0.02f, 0.03f, 1.0f,
                  second.contains('#') ? &p3 : nullptr);
}

void Molecule::setKappasets() {
  for (int i = 0; i < initnbat && i < adjencyList.size(); ++i) {
    Atom* a = getAtom(i);
    const int k = a->getKappaSetNb();
    if (k < 1) {
      if (a->getChem() != "Dum") qCritical() << " The kappa set number is wrong for atom " << i;
      continue;
    }
    if (k > kappaLines.size()) {
      qCritical() << " Probably incorrect kappa line : " << QString("(kappa set %1 of %2 sets, atom %3)")
                         .arg(k).arg(kappaLines.size()).arg(a->getFullName());
      continue;
    }
    const QString line = kappaLines[k - 1];
    const QStringList w = line.split(' ', Qt::SkipEmptyParts);
    if (w.size() < 2) {
      qCritical() << " Probably incorrect kappa line : " << line;
      continue;
    }
    bool ok = false;
    float v = w[0].toFloat(&ok);
    if (!ok) {
      qCritical() << " something went wrong when decoding kappa1 value in lign " << line;
      v = 1.0f;
    }
    a->setKappa(v);
    v = w[1].toFloat(&ok);
    if (!ok) {
      qCritical() << " something went wrong when decoding kappa2 value in lign " << line;
      v = 1.0f;
    }
    a->setKappaPrime(0, v);
    if (w.size() >= 7)
      for (int p = 1; p <= 4; ++p) {
        v = w[p + 1].toFloat(&ok);
        if (!ok) {
          qCritical() << " something went wrong when decoding elliptical kappa2 value in lign " << line;
          v = 1.0f;
        }
        a->setKappaPrime(p, v);
      }
  }
}

void Molecule::setConstraints() {
  for (int i = 0; i < initnbat; ++i) {
    Atom* a = getAtom2(i);
    if (!a) continue;
    if (Atom* ref = getAtomInstance(a->getConst_val())) {
      ref->addAtomInValSet(a);
      addValSet(ref->getValSet());
    }
    if (Atom* ref = getAtomInstance(a->getConst_mul())) {
      ref->addAtomInMulSet(a);
      addMulSet(ref->getMulSet());
    }
  }
}

void Molecule::setKappaConstraints(const QList<int>& numbers) {
  const int n = std::min(numbers.size(), adjencyList.size());
  // Positions of each set number, in reading order, in one pass.
  QHash<int, QList<int>> members;
  QList<int> order;
  for (int i = 0; i < numbers.size(); ++i) {
    auto it = members.find(numbers[i]);
    if (it == members.end()) {
      order << numbers[i];
      it = members.insert(numbers[i], {});
    }
    it->append(i);
  }
  for (int d : order) {
    const QList<int>& group = members[d];
    if (group.size() == 1) {
      qDebug() << " set " << d << " appears only once";
      continue;
    }
    if (group.first() >= n) continue;
    Atom* ref = getAtom(group.first());
    for (int j : group) {
      if (j >= n) break;
      ref->addAtomInKapSet(getAtom(j));
    }
    addKapSet(ref->getKapSet());
  }
}
