// Writing the model as the suite's parameter file: the records the viewer
// read and does not rebuild go back as they were, in place; cell, symmetry,
// dummy atoms and atoms are written from the model, with its mates if asked.
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include "commons/UsefullFunctions.h"
#include "molecule/Molecule.h"

QString parFixed(double v, int decimals) {
  QString s = QString::number(v, 'f', decimals);
  // No "-0.000": a value that rounds to zero is written without sign.
  static const QRegularExpression kNegZero("^-0\\.?0*$");
  if (kNegZero.match(s).hasMatch()) s.remove(0, 1);
  return s;
}

namespace {

QString fx(double v, int decimals) { return parFixed(v, decimals); }

QStringList splitWords(const QString& line) {
  static const QRegularExpression kSpace("\\s+");
  return line.split(kSpace, Qt::SkipEmptyParts);
}

}  // namespace

QString parCellRecord(Molecule* mol) {
  // Models read from coordinate files hold no wavelength; the parameter-file
  // readers refuse 0, so the usual Mo K-alpha value stands in for it.
  constexpr float kDefaultLambda = 0.71073f;
  float lambda = mol->getLambda();
  if (!(lambda > 0.0f) || !std::isfinite(lambda)) {
    qWarning().noquote() << "The model holds no wavelength: the CELL record is written with" << kDefaultLambda
                         << "Angstrom (Mo K-alpha)";
    lambda = kDefaultLambda;
  }
  return "CELL " + fx(mol->getADimension(), 4) + " " + fx(mol->getBDimension(), 4) + " " +
         fx(mol->getCDimension(), 4) + "  " + fx(mol->getAlphaAngle(), 2) + " " + fx(mol->getBetaAngle(), 2) + " " +
         fx(mol->getGammaAngle(), 2) + "  " + fx(lambda, 5) + "\n";
}

QString parCopyPrefixed(int copy, const QString& text) {
  const QString c = QString::number(copy);
  return text.startsWith('-') ? "-" + c + text.mid(1) : c + text;
}

QString parDummyLine(Molecule* mol, const Atom* a, int j) {
  const arma::fvec3 f = mol->getOrthToFrac() * a->getCoords();
  // A dummy the file gave no name holds its place as name; written without
  // one, Zerna names it D and its number again, as references to it expect.
  const QString name = a->getName().simplified();
  return "DUMY " + fx(f(0), 5) + " " + fx(f(1), 5) + " " + fx(f(2), 5) +
         (name.isEmpty() || name == QString::number(j) ? QString() : " " + name) + "\n";
}

QString parHeaderValues(Molecule* mol, int& warnings) {
  QString out;
  const QList<float> u0 = mol->getUover();
  if (mol->getScale().isEmpty()) {
    // The programs refuse a SCALE of no factor: one factor of 1 stands in.
    out += "SCALE 1 1.000000\n! WARNING : No value for SCALE.\n! Default value (1 factor, 1.000000) assumed.\n";
    ++warnings;
  } else {
    out += "SCALE " + QString::number(mol->getScale().size()) + " ";
    for (float s : mol->getScale()) out += fx(s, 6) + " ";
    out += "\n";
  }
  out += "\nFMULT " + fx(mol->getFmult(), 5) + "\n\n";
  if (u0.isEmpty()) {
    out += "UOVER 0.00000 ISO\n! WARNING : UOVER should have 1 (ISO) or 6 (ANI) values.\n"
           "! Default value (0.00000 ISO) assumed.\n\n";
    ++warnings;
  } else {
    out += "UOVER ";
    for (float u : u0) out += fx(u, 5) + " ";
    out += (u0.size() == 6 ? "ANI" : "ISO") + QString("\n\n");
  }
  out += "SOLVT " + fx(mol->getKSol(), 5) + " " + fx(mol->getBSol(), 5) + "\n\n";
  if (mol->getExt().isEmpty()) {
    out += "EXTIN 0.00000\n! WARNING : No value for EXTIN.\n! Default value (0.00000 ISO) assumed.\n\n";
    ++warnings;
  } else {
    out += "EXTIN " + mol->getExt() + "\n\n";
  }
  return out;
}

QString parDisplacementAndPopulations(Molecule* mol, Atom* a, QStringList& notes, int& warnings) {
  QString out;
  if (a->getUvalues().isEmpty()) {
    out += "UISO 0.00000\n";
    notes << "! WARNING : Missing value for UANI/UISO.";
    ++warnings;
  } else {
    const arma::fmat33 u = mol->getUijCryst(a);
    // Six values read stay six, even with no off-diagonal term.
    if (a->getIsAniso() || a->getUvalues().trimmed().startsWith("UANI", Qt::CaseInsensitive))
      out += "UANI " + fx(u(0, 0), 6) + " " + fx(u(1, 1), 6) + " " + fx(u(2, 2), 6) + " " + fx(u(0, 1), 6) + " " +
             fx(u(0, 2), 6) + " " + fx(u(1, 2), 6) + "\n";
    else
      out += "UISO " + fx(a->getUij(0, 0), 6) + "\n";
  }
  if (!a->getPopLines().isEmpty()) {
    for (const QString& l : a->getPopLines()) out += l + "\n";
  } else if (a->getMultexp() != "COR") {
    // Four decimals, as the refinement writes populations.
    const int level = a->getLevel();
    out += fx(a->getPval(), 5) + " " + fx(a->getPlm(0), 4) + " ";
    if (level >= 1)
      for (int i = 1; i <= 3; ++i) out += fx(a->getPlm(i), 4) + " ";
    if (level >= 2)
      for (int i = 4; i <= 8; ++i) out += fx(a->getPlm(i), 4) + " ";
    out += "\n";
    if (level >= 3) {
      for (int i = 9; i <= 15; ++i) out += fx(a->getPlm(i), 4) + " ";
      out += "\n";
    }
    if (level >= 4) {
      for (int i = 16; i <= 24; ++i) out += fx(a->getPlm(i), 4) + " ";
      out += "\n";
    }
  }
  return out;
}

namespace {

// The atoms an export writes: those read, and with mates the atoms of the
// mates shown. A deleted mate stays in the model hidden, and a mate's copy of
// an atom on a special position (a metal on an inversion centre) falls on the
// atom itself: either gave a file with atoms nobody saw, or two at one place.
std::vector<int> exportedAtoms(Molecule* mol, bool mates) {
  const int read = std::min(mol->getInitnbat(), int(mol->getAdjencyList()->size()));
  std::vector<int> out;
  for (int i = 0; i < read; ++i) out.push_back(i);
  if (!mates) return out;
  const QList<int> shown = mol->getSymmates();
  for (int i = read; i < int(mol->getAdjencyList()->size()); ++i) {
    const Atom* a = mol->getAtom(i);
    if (!shown.contains(a->getOrtep())) continue;
    bool twice = false;
    for (int k : out) {
      const Atom* b = mol->getAtom(k);
      if (b->getChem() == a->getChem() && arma::norm(b->getCoords() - a->getCoords()) < 0.01f) {
        twice = true;
        break;
      }
    }
    if (!twice) out.push_back(i);
  }
  return out;
}

}  // namespace

struct ZernaWriter {
  Molecule* mol = nullptr;
  bool matesForm = false;
  // A model of a coordinate file has no kappa set: the file gets one, of 1,
  // for every atom (the readers refuse set 0).
  bool oneKappaSet = false;
  QList<int> codes;
  int warnings = 0;
  int dummies = 0;
  int atoms = 0;
  QString dummyBlock, atomBlock;
  // Mates form: the atoms written with their residues, and the dummy atoms
  // added where an axis atom has no written atom (numbered after the read ones).
  std::vector<std::pair<Atom*, AminoAcid*>> written;
  QStringList extraDummies;
  // Mates form: per code, the atoms left out as lattice repeats of atoms
  // written, in code-list order.
  QList<QPair<int, int>> repeats;

  int copyIndex(int ortep) const { return codes.indexOf(ortep) + 1; }

  QString writtenResidue(const AminoAcid* res) const {
    const bool mate = matesForm && res->getOrtep() != 55501;
    const QString n = QString::number(res->getNumAmino());
    return mate ? parCopyPrefixed(copyIndex(res->getOrtep()), n) : n;
  }

  // Whether a reference names a dummy atom, read as Zerna reads it: a bare
  // number is an atom's number unless it lies past the atoms.
  bool namesDummy(Atom* a, AminoAcid* res, const QString& ref) const {
    const int o = res->getOrtep() == 55501 ? a->getNumber() : mol->getAtom(a->getName(), res->getNumAmino(), 55501);
    arma::fvec3 p;
    bool away = false;
    int target = -1;
    return o >= 0 && mol->axisReference(o, ref, p, away, nullptr, &target) && target >= mol->getNbAtoms();
  }

  // Fractional point of an axis reference: the reference of the atom read
  // from the file, carried by the mate's operator.
  bool referencePoint(Atom* a, AminoAcid* res, const QString& ref, bool second, arma::fvec3& frac) const {
    const int o = res->getOrtep() == 55501 ? a->getNumber() : mol->getAtom(a->getName(), res->getNumAmino(), 55501);
    if (o < 0) return false;
    arma::fvec3 p;
    QString unused;
    if (!mol->resolveAxisRef(o, ref, second, p, unused, -1)) return false;
    frac = mol->getOrthToFrac() * p;
    if (res->getOrtep() != 55501) {
      const std::unique_ptr<arma::fmat> S = mol->getSymopFromOrtep(QString::number(res->getOrtep()));
      if (!S) return false;
      frac = S->cols(0, 2) * frac + S->col(3);
    }
    return true;
  }

  // Mates form, one identity card: a reference becomes the written atom at
  // its point (a lattice translation as a code of the identity), or a new
  // dummy atom there when no atom written stands at it. A "_SYM" code of the
  // crystal's operators, or a mate's copy of an atom on a special position
  // (written once), would name nothing.
  QString matesReference(Atom* a, AminoAcid* res, const QString& ref, bool second, QStringList& notes) {
    arma::fvec3 f;
    if (!referencePoint(a, res, ref, second, f)) return QString();
    const QString plain = ref.section('_', -1).contains("SYM", Qt::CaseInsensitive)
                              ? ref.section('_', 0, 0)
                              : ref.section('_', -1);
    const arma::fmat33 M = mol->getFracToOrth();
    int best = -1, bestScore = -1;
    arma::fvec3 shift(arma::fill::zeros);
    for (std::size_t k = 0; k < written.size(); ++k) {
      const Atom* b = written[k].first;
      if (b == a) continue;
      const arma::fvec3 d = f - mol->getOrthToFrac() * b->getCoords();
      const arma::fvec3 t = arma::round(d);
      if (arma::norm(M * (d - t)) >= 0.01f) continue;
      const int score = (arma::norm(t) < 0.5f ? 2 : 0) + (b->getName().simplified() == plain ? 1 : 0);
      if (score > bestScore) best = int(k), bestScore = score, shift = t;
    }
    bool expressible = best >= 0;
    for (int i = 0; i < 3 && expressible; ++i) expressible = std::abs(shift(i)) <= 4.0f;
    if (!expressible) {
      extraDummies << "DUMY " + fx(f(0), 5) + " " + fx(f(1), 5) + " " + fx(f(2), 5);
      const QString id = "D" + QString::number(dummies + extraDummies.size());
      extraDummies.last() += " " + id;
      notes << "! WARNING : Axis atom " + ref + " of atom " + a->getName() + " (copy " +
                   QString::number(res->getOrtep()) + ") falls on no atom written; dummy atom " + id +
                   " stands at its place.";
      ++warnings;
      return "0_" + id;
    }
    const Atom* b = written[std::size_t(best)].first;
    const QString rb = writtenResidue(written[std::size_t(best)].second);
    // Zerna reads a minus before a residue number as a minus on the atom:
    // an atom of a negative residue elsewhere goes by its number.
    QString out = rb == writtenResidue(res) ? b->getName()
                  : rb.startsWith('-')      ? QString::number(best + 1)
                                            : rb + "_" + b->getName();
    if (arma::norm(shift) >= 0.5f) {
      out += "_SYM";
      for (int i = 0; i < 3; ++i) out += QString::number(5 + int(std::lround(shift(i))));
      out += "01";
    }
    return out;
  }

  // A reference the model cannot resolve is kept as text, with a warning.
  void checkReference(Atom* a, const QString& ref, QStringList& notes) {
    if (ref.isEmpty()) return;
    const QString upper = ref.toUpper();
    const int nd = mol->getNbDummyAtoms();
    bool found = true;
    if (upper.startsWith("0_D")) {
      const int k = upper.mid(3).toInt();
      found = k >= 1 && k <= nd;
    } else if (ref.contains('#') || ref.contains("SYM", Qt::CaseInsensitive) || ref.startsWith('-')) {
      found = true;
    } else if (!ref.contains('_')) {
      static const QRegularExpression kDigits("^[0-9]+$");
      found = kDigits.match(ref).hasMatch() || (upper.startsWith('D') && upper.size() > 1 && upper[1].isDigit()) ||
              mol->getAtom(ref, a->getResnumber()) >= 0;
    } else {
      found = mol->getAtom(ref) >= 0;
    }
    if (!found) {
      notes << "! WARNING : Axis atom " + ref + " of atom " + a->getName() + " is not in the model; kept as written.";
      ++warnings;
    }
  }

  void writeAtom(Atom* a, AminoAcid* res) {
    QStringList notes;
    QString out;
    const bool mate = matesForm && res->getOrtep() != 55501;
    const int ci = copyIndex(res->getOrtep());
    auto prefixed = [&](const QString& ref, bool second) {
      // The viewer's "0_Dk" (a dummy the file gave by number) means nothing
      // to Zerna when the dummy has a name of its own: the number again,
      // the dummies following the atoms written. A mate's copy of it stands
      // elsewhere.
      if (ref.startsWith("0_D") && !mate) {
        const int k = ref.mid(3).toInt();
        if (k >= 1 && k <= mol->getNbDummyAtoms()) return QString::number(int(written.size()) + k);
      }
      // A mate's dummy stands at the mate's image of the dummy.
      if (matesForm && !ref.isEmpty() && (mate || !namesDummy(a, res, ref))) {
        const QString r = matesReference(a, res, ref, second, notes);
        if (!r.isEmpty()) return r;
      }
      if (!mate || ref.isEmpty()) return ref;
      if (ref.startsWith("0_D")) return "0_D" + QString::number(ref.mid(3).toInt() + mol->getNbDummyAtoms() * ci);
      if (ref.contains('_')) return parCopyPrefixed(ci, ref);
      return ref;
    };
    if (matesForm) out += "! ORTEP : " + QString::number(res->getOrtep()) + "\n";
    QString name = a->getName(), rname = res->getName();
    if (name.isEmpty()) {
      name = "N/A";
      notes << "! WARNING : Atom name is missing.";
      ++warnings;
    }
    if (rname.isEmpty()) {
      rname = "N/A";
      notes << "! WARNING : Amino name is missing.";
      ++warnings;
    }
    const arma::fvec3 f = mol->getOrthToFrac() * a->getCoords();
    a->setFracCoords(f(0), f(1), f(2));
    // Mates form: every atom is whole in the one-card crystal, an atom on a
    // special position included (its mates' copies of it are not written).
    // The species word as read keeps charges and core/valence suffixes.
    const QStringList aw = splitWords(a->getAtomLine());
    QString species = aw.size() >= 11 ? aw.mid(10).join(" ") : a->getChem();
    out += "ATOM " + QString::number(a->getNumber() + 1) + " " + name + " " + rname + " " +
           writtenResidue(res) + "   " + fx(f(0), 6) +
           " " + fx(f(1), 6) + " " + fx(f(2), 6) + "   " + fx(a->getOccupancy(), 4) + "   " +
           (matesForm ? QString("1") : fx(a->getMult(), 0)) + "   " + species + "\n";

    // Axes line: the type and references from the model, every further word
    // (level, kappa set, constraint and mode words) as read.
    QStringList w = splitWords(a->getAxesLine());
    QString type = a->getAxis_stype(), first = a->getAxis_first(), second = a->getAxis_second();
    checkReference(a, first, notes);
    for (const QString& s : second.split('#')) checkReference(a, s, notes);
    if (type.isEmpty()) {
      type = "XY";
      notes << "! WARNING : Axis type is missing. Default XY used ";
      ++warnings;
    }
    if (first.isEmpty()) {
      first = "1";
      notes << "! WARNING : Axis definition is missing. Default atom nb 1 used ";
      ++warnings;
    }
    if (second.isEmpty()) {
      second = "2";
      notes << "! WARNING : Axis definition is missing. Default atom nb 2 used";
      ++warnings;
    }
    QStringList secondParts = second.split('#');
    for (QString& s : secondParts) s = prefixed(s, true);
    QStringList line{type, prefixed(first, false), secondParts.join(" ")};
    const int rest = (a->getAxis_second().contains('#') ? 4 : 3);
    if (w.size() > rest) {
      QStringList tail = w.mid(rest);
      if (mate)
        for (int k = 2; k < tail.size(); ++k)
          if (tail[k].contains('_') && !tail[k].isEmpty())
            tail[k] = tail[k].left(1) + parCopyPrefixed(ci, tail[k].mid(1));
      line << tail;
    } else {
      QString level = a->getMultexp();
      if (level.isEmpty()) {
        level = "MON";
        notes << "! WARNING : Multipolar expansion is missing.";
        ++warnings;
      }
      const int kappa = oneKappaSet && a->getKappaSetNb() < 1 ? 1 : a->getKappaSetNb();
      line << level << "K" + QString::number(kappa);
    }
    out += line.join("    ") + "\n";

    out += parDisplacementAndPopulations(mol, a, notes, warnings);
    for (const QString& n : notes) out += n + "\n";
    out += "\n";
    atomBlock += out;
    ++atoms;
  }

  void residuePass() {
    std::vector<char> kept;
    if (matesForm) {
      // The file's crystal repeats every atom by the lattice: a mate's atom
      // at a lattice vector (centring ones too) from one kept is that atom.
      std::vector<arma::fvec3> lattice;
      for (Symop* s : mol->getSymops())
        if (arma::approx_equal(s->get_rot(), arma::fmat33(arma::fill::eye), "absdiff", 1e-4f))
          lattice.push_back(s->get_trans());
      if (lattice.empty()) lattice.emplace_back(arma::fill::zeros);
      kept.assign(std::size_t(mol->getNbAtomsInModel()), 0);
      std::vector<int> keptList;
      const arma::fmat33 M = mol->getFracToOrth(), O = mol->getOrthToFrac();
      for (int i : exportedAtoms(mol, true)) {
        const Atom* a = mol->getAtom(i);
        bool same = false;
        if (i >= mol->getInitnbat())
          for (std::size_t k = 0; k < keptList.size() && !same; ++k) {
            const Atom* b = mol->getAtom(keptList[k]);
            if (b->getChem() != a->getChem()) continue;
            for (const arma::fvec3& v : lattice) {
              const arma::fvec3 d = O * (a->getCoords() - b->getCoords()) - v;
              if (arma::norm(M * (d - arma::round(d))) < 0.01f) same = true;
            }
          }
        if (same) {
          const int code = a->getOrtep();
          auto it = std::find_if(repeats.begin(), repeats.end(),
                                 [code](const QPair<int, int>& r) { return r.first == code; });
          if (it == repeats.end()) repeats.append({code, 1});
          else ++it->second;
          continue;
        }
        kept[std::size_t(i)] = 1;
        keptList.push_back(i);
      }
    }
    for (int r = 0; r < mol->getNbAminoAcid(); ++r) {
      AminoAcid* res = mol->getAminoAcid(r);
      if (!matesForm && r >= mol->getInitnbaa()) break;
      if (matesForm && !codes.contains(res->getOrtep())) continue;
      if (res->getName().compare("Dum", Qt::CaseInsensitive) == 0) {
        if (matesForm && res->getOrtep() != 55501) continue;
        for (Atom* a : *res->getListAtom()) {
          const arma::fvec3 f = mol->getOrthToFrac() * a->getCoords();
          a->setFracCoords(f(0), f(1), f(2));
          dummyBlock += parDummyLine(mol, a, dummies);
          ++dummies;
        }
        continue;
      }
      for (Atom* a : *res->getListAtom()) {
        const std::size_t n = std::size_t(a->getNumber());
        if (matesForm && res->getOrtep() != 55501 && (n >= kept.size() || !kept[n])) continue;
        written.emplace_back(a, res);
      }
    }
    for (const auto& [a, res] : written) writeAtom(a, res);
    for (const QString& d : extraDummies) dummyBlock += d + "\n";
    dummies += int(extraDummies.size());
  }

  QString cellRecord() const { return parCellRecord(mol); }

  QString symmRecord() const {
    QList<Symop*> cards;
    for (Symop* s : mol->getSymops())
      if (s->is_primitive()) cards << s;
    const QString centro = mol->getCentro() ? "CENTRO" : "";
    QString out;
    if (matesForm) {
      out += "SYMM 1 " + mol->getLatmode() + " \nX, Y, Z\n! The following symops were used to obtain the symmates : ";
      for (int c : codes) out += QString::number(c) + " ";
      out += "\n";
      if (!repeats.isEmpty()) {
        // The one-card crystal holds them already: written, they would stand twice.
        out += "! Atoms left out as lattice repeats of atoms written :";
        for (const QPair<int, int>& r : repeats) {
          int all = 0;
          for (int i = mol->getInitnbat(); i < mol->getNbAtomsInModel(); ++i)
            all += mol->getAtom(i)->getOrtep() == r.first;
          out += " " + QString::number(r.first) + " (" + QString::number(r.second) + " of " + QString::number(all) +
                 " atoms),";
        }
        out.chop(1);
        out += "\n";
      }
      for (Symop* s : cards) out += "! " + s->get_symline() + "\n";
    } else if (cards.isEmpty()) {
      out += "SYMM 1 " + mol->getLatmode() + " " + centro + "\nX, Y, Z\n";
    } else {
      out += "SYMM " + QString::number(cards.size()) + " " + mol->getLatmode() + " " + centro + "\n";
      for (Symop* s : cards) out += s->get_symline() + "\n";
    }
    return out;
  }

  QString dummyRecord() const { return "DUMMY " + QString::number(dummies) + "\n" + dummyBlock; }
};

int Molecule::writeZerna(QString path) { return writeZerna(path, false); }

int Molecule::writeZerna(QString path, bool mates) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) return -1;
  ProgressDialog progress("Exportation in progress", "Please wait as ZernaViewer saves the file...", nullptr, 0,
                          100);
  if (!hasDialogHook()) progress.show();
  ZernaWriter w;
  w.mol = this;
  for (int c : symmates)
    if (c > 0) w.codes << c;
  if (mates) {
    w.matesForm = !w.codes.isEmpty();
    w.codes << 55501;
  }
  w.oneKappaSet = records.isEmpty() && kappaLines.isEmpty();
  w.residuePass();
  QString out;
  bool cell = false, symm = false, dummy = false, atoms = false;
  auto atomsRecord = [&]() {
    if (!cell) out += w.cellRecord() + "\n", cell = true;
    if (!symm) out += w.symmRecord() + "\n", symm = true;
    if (!dummy) out += w.dummyRecord() + "\n", dummy = true;
    out += "ATOMS " + QString::number(w.atoms) + "\n\n" + w.atomBlock;
    atoms = true;
  };
  if (records.isEmpty()) {
    // A model from another kind of file: the header the refinement needs.
    out += w.cellRecord() + "\n" + w.symmRecord() + "\n";
    cell = symm = true;
    out += parHeaderValues(this, w.warnings);
    if (w.oneKappaSet) {
      out += "KAPPA 1\n   1.000000   1.000000\n";
    } else {
      out += "KAPPA " + QString::number(kappaLines.size()) + "\n";
      for (const QString& k : kappaLines) out += k + "\n";
    }
    out += "\n";
    atomsRecord();
    for (const QString& l : anhar) out += l + "\n";
  } else {
    for (const ParRecord& r : records) {
      if (r.keyword == "CELL") {
        out += w.cellRecord();
        cell = true;
      } else if (r.keyword == "SYMM") {
        if (!symm) out += w.symmRecord();
        symm = true;
      } else if (r.keyword == "DUMMY") {
        if (!dummy) out += w.dummyRecord();
        dummy = true;
      } else if (r.keyword == "ATOMS") {
        if (!atoms) atomsRecord();
      } else if (r.keyword == "ATOM" || r.keyword == "STOP") {
        continue;
      } else if (r.keyword == "EQUIV" && w.matesForm) {
        // Codes of the crystal's operators: the one-card file has none.
        continue;
      } else {
        for (const QString& l : r.lines) {
          // The refinement names the group after this comment; the one-card
          // file is no longer that group.
          const QString u = l.trimmed().toUpper();
          if (w.matesForm && u.startsWith('!') && (u.contains("SPACE GROUP") || u.contains("SPACE_GROUP"))) continue;
          out += l + "\n";
        }
      }
    }
    if (!atoms) atomsRecord();
  }
  out += "\nSTOP";
  {
    QTextStream s(&file);
    s << out;
    s.flush();
    if (s.status() != QTextStream::Ok) {
      file.close();
      return -1;
    }
  }
  // A full disk shows only when the data leave the buffers.
  const bool flushed = file.flush();
  file.close();
  if (!flushed || file.error() != QFileDevice::NoError) return -1;
  progress.hide();
  if (w.warnings > 0) qWarning() << "File exportation finished with " << w.warnings << " warnings.";
  return w.warnings;
}

// ---- PDB and XYZ -------------------------------------------------------

namespace {

QString rj(const QString& s, int width) { return s.rightJustified(width, ' '); }
QString rf(double v, int width, int decimals) { return rj(QString::number(v, 'f', decimals), width); }

// The name field (columns 12-16) and the alternate location (column 17).
// Readers take the name from columns 13-16 only: a longer name would lose
// its first character (H21AB read as 21AB, of another element) or shift
// the columns, so it is cut to four with a warning; false then.
bool pdbName(const Atom* a, QString& name, QString& alt) {
  QString n = a->getName().trimmed();
  alt = " ";
  if (a->getDisorderFlag() != 0) {
    alt = QString(QChar(a->getDisorderFlag())).toUpper();
    n.chop(1);
  }
  const bool fits = n.size() <= 4;
  if (!fits) {
    const QString whole = n;
    n.truncate(4);
    qWarning().noquote() << "PDB atom name " + whole + " of residue " + QString::number(a->getResnumber()) +
                                " written as " + n + ": four columns hold a PDB atom name.";
  }
  switch (n.size()) {
    case 1: n = "  " + n + "  "; break;
    case 2: n = "  " + n + " "; break;
    case 3: n = "  " + n; break;
    case 4: n = " " + n; break;
    default: break;
  }
  name = rj(n, 5);
  return fits;
}

// Writes and closes; false when the data did not all reach the file.
}  // namespace

bool finishFile(QFile& file, const QString& text) {
  QTextStream s(&file);
  s << text;
  s.flush();
  const bool streamed = s.status() == QTextStream::Ok;
  const bool flushed = file.flush();
  file.close();
  return streamed && flushed && file.error() == QFileDevice::NoError;
}

QString pdbAtomRecords(const Atom* a, int serial, bool chain, int& warnings) {
  QString name, alt;
  if (!pdbName(a, name, alt)) ++warnings;
  const QString id = rj(QString::number(serial), 5) + name + alt + rj(a->getResname().toUpper(), 3) +
                     (chain ? rj(a->getChain().toUpper(), 2) + rj(QString::number(a->getResnumber()), 4)
                            : rj(QString::number(a->getResnumber()), 6));
  QString out = "ATOM  " + id + "    " + rf(a->getXorth(), 8, 3) + rf(a->getYorth(), 8, 3) +
                rf(a->getZorth(), 8, 3) + rf(a->getOccupancy(), 6, 2) + rf(a->getBFactor(), 6, 2) +
                rj(a->getChem(), 12) + "\n";
  if (a->getIsAniso()) {
    out += "ANISOU" + id + "  ";
    const int ij[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
    for (const auto& e : ij) out += rf(a->getUij(e[0], e[1]) * 10000.0f, 7, 0);
    out += rj(a->getChem(), 8) + "\n";
  }
  return out;
}

QString pdbCellRecords(Molecule* mol) {
  const arma::fvec6 c = mol->getCell();
  QString out = "CRYST1" + rf(c(0), 9, 3) + rf(c(1), 9, 3) + rf(c(2), 9, 3) + rf(c(3), 7, 2) + rf(c(4), 7, 2) +
                rf(c(5), 7, 2) + "\n";
  arma::fmat33 O = mol->getOrthToFrac();
  // A cell without volume has no orthogonal-to-fractional matrix: the
  // identity stands in, as for a file that gives no cell.
  if (!(mol->getCellVolume() > 0.0f) || !O.is_finite()) {
    qWarning().noquote() << "The cell of the model has no volume: the SCALE records are written as the identity";
    O.eye();
  }
  for (int i = 0; i < 3; ++i)
    out += "SCALE" + QString::number(i + 1) + "    " + rf(O(i, 0), 10, 6) + rf(O(i, 1), 10, 6) + rf(O(i, 2), 10, 6) +
           rf(0.0, 15, 5) + " \n";
  return out;
}

int Molecule::writePDB(QString path, bool mates) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) return -1;
  QString out = "REMARK Coordinates exported from " + name;
  if (mates) out += " using symmetries :" + getOrtepListString().join(" ");
  out += "\n" + pdbCellRecords(this);
  const std::vector<int> atoms = exportedAtoms(this, mates);
  int warnings = 0;
  for (std::size_t i = 0; i < atoms.size(); ++i) out += pdbAtomRecords(getAtom(atoms[i]), int(i) + 1, true, warnings);
  out += "END\n";
  return finishFile(file, out) ? warnings : -1;
}

int Molecule::writeXYZ(QString path, bool mates) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) return -1;
  const std::vector<int> atoms = exportedAtoms(this, mates);
  QString out = QString::number(atoms.size()) + "\nCoordinates exported from " + QFileInfo(name).fileName();
  if (mates) out += " using symmetries :" + getOrtepListString().join(" ");
  out += "\n";
  int unknown = 0;
  for (int i : atoms) {
    const Atom* a = getAtom(i);
    if (a->getChem() == "Unk") ++unknown;
    out += rj(a->getChem(), 6) + rf(a->getXorth(), 8, 3) + rf(a->getYorth(), 8, 3) + rf(a->getZorth(), 8, 3) + "\n";
  }
  if (!finishFile(file, out)) return -1;
  return unknown;
}
