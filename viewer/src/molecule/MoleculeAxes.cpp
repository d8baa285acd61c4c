// Local frames of all atoms from their reference texts (atom names, residue
// numbers, dummy atoms, symmetry copies), and their constraint sets.
#include <algorithm>

#include <QDebug>
#include <QRegularExpression>

#include "molecule/Molecule.h"

// Resolves one reference text of atom i into a point. `full` selects the
// rules of the whole-model pass (residue-number form, symmetry copies).
bool Molecule::resolveAxisRef(int i, const QString& text, bool second, bool full, arma::fvec3& point,
                              QString& rewrite, int firstIndex) {
  Atom* atom = getAtom(i);
  const int count = nbAtoms;
  const QString simple = text.simplified();
  const QString upper = simple.toUpper();
  int index = -1;
  static const QRegularExpression kDigits("^[0-9]+$");
  if (kDigits.match(text).hasMatch() && text.toInt() >= count) {
    index = getDummyAtom(text);
    rewrite = "0_D" + QString::number(text.toInt() - count);
  } else if (upper.startsWith("0_D")) {
    index = getDummyAtom(QString::number(count + upper.mid(3).toInt()));
  } else if (upper.startsWith("D") && upper.size() > 1 && upper[1].isDigit()) {
    index = getDummyAtom(QString::number(count + upper.mid(1).toInt()));
    rewrite = "0_D" + QString::number(upper.mid(1).toInt());
  } else if (second && text.contains('#')) {
    index = firstIndex;
  } else if (!text.contains('_')) {
    index = getAtom(simple, atom->getResnumber());
  } else if (full && !text.isEmpty() && text[0].isDigit()) {
    const int at = text.indexOf('_');
    index = getAtom(text.mid(at + 1), text.left(at).toInt());
  } else if (!full || !text.contains("SYM", Qt::CaseInsensitive)) {
    index = getAtom(text);
  } else {
    const QString nm = text.left(text.indexOf('_'));
    const QString code = text.mid(text.indexOf("SYM", 0, Qt::CaseInsensitive) + 3);
    const std::unique_ptr<arma::fmat> S = getSymopFromOrtep(code);
    if (!S) return false;
    const int n = getAtom(nm, atom->getResnumber());
    if (n < 0) return false;
    const arma::fvec3 f = getAtom(n)->getFracCoords();
    const arma::fvec3 p = getFracToOrth() * (S->cols(0, 2) * f + S->col(3));
    if (code.size() != 5) {
      qDebug() << "Bad symmetry for atom " << n << " got " << code;
      return false;
    }
    point = p;
    return true;
  }
  if (index < 0) return false;
  point = getAtom(index)->getCoords();
  return true;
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
    const bool ok1 = resolveAxisRef(i, atom->getAxis_first(), false, true, p1, rewrite1, -1);
    if (!ok1) qWarning() << "No X direction for axis system of atom " << atom->getFullName();
    if (!rewrite1.isEmpty()) atom->setAxisFirst(rewrite1.simplified());
    // The three-atom types name their second and third atoms "a#b".
    const QString second = atom->getAxis_second();
    bool ok2 = false, ok3 = true;
    if (second.contains('#')) {
      const QString a = second.section('#', 0, 0), b = second.section('#', 1);
      ok2 = resolveAxisRef(i, a, true, true, p2, rewrite2, -1);
      QString unused;
      ok3 = resolveAxisRef(i, b, true, true, p3, unused, -1);
      rewrite2.clear();
    } else {
      ok2 = resolveAxisRef(i, second, true, true, p2, rewrite2, -1);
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
  const bool ok1 = resolveAxisRef(index, atom->getAxis_first(), false, false, p1, unused, -1);
  if (!ok1) qWarning() << "No X direction for axis system of atom " << who;
  const QString second = atom->getAxis_second();
  bool ok2 = false, ok3 = true;
  if (second.contains('#')) {
    ok2 = resolveAxisRef(index, second.section('#', 0, 0), true, false, p2, unused, -1);
    ok3 = resolveAxisRef(index, second.section('#', 1), true, false, p3, unused, -1);
  } else {
    ok2 = resolveAxisRef(index, second, true, false, p2, unused, -1);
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
