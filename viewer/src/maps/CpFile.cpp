/*
 * Turns a line-based text file into Criticalpoint objects in one forward pass. read skips lines
 * until isHeadLine accepts one, then expects a value line and a vector line with the same
 * identifier, a status line and, unless that denies one, a bond path in two halves. getCoords and
 * getBPAtoms pick fields by position, and copyCode maps symmetry words through the molecule, which
 * may be null. Since the stream never goes back, each step must consume exactly its own lines.
 */
#include "maps/CpFile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>

#include "commons/UsefullFunctions.h"
#include "molecule/Atom.h"
#include "molecule/Criticalpoint.h"
#include "molecule/Molecule.h"

namespace {

// Runs of blanks and tabs collapse to one space, so field numbers do not depend on column
// alignment; a blank line gives an empty list.
QStringList fields(const QString& line) { return line.simplified().split(' ', Qt::SkipEmptyParts); }

// The identifiers the writer gives: "cp12", "c1234", "12345", "CP***".
bool isIdentifier(const QString& w) {
  static const QRegularExpression re("^(cp\\d+|c\\d+|\\d+|CP\\*+)$");
  return re.match(w).hasMatch();
}

}  // namespace

bool CpFile::isHeadLine(const QString& line) {
  // Value and vector lines start with the same identifier, so the kind tag is what tells a head
  // line apart. Twelve fields also cover the highest index, 10, that read takes from it.
  const QStringList f = fields(line);
  return f.size() >= 12 && isIdentifier(f[0]) && line.contains("(3,");
}

arma::fvec3 CpFile::getCoords(const QString& line, int i, int j, int k) {
  arma::fvec3 v(arma::fill::zeros);
  const QStringList f = fields(line);
  const QString s = line.simplified();
  if ((s.startsWith("cp") && f.size() < 7)) {
    qWarning().noquote() << " Invalid CP line in Critical Points file : \"" + line + "\"";
    return v;
  }
  if ((s.startsWith("path") && f.size() < 8) || (s.startsWith("eign") && f.size() < 7)) {
    qWarning().noquote() << " Invalid BP line in Critical Points file : \"" + line + "\"";
    return v;
  }
  // Stops at the first field that is missing or no number, and the later components stay 0 too:
  // "1.0 x 3.0" gives (1, 0, 0). The caller gets only a warning in the log, no error flag.
  bool ok = true;
  const int idx[3] = {i, j, k};
  for (int n = 0; n < 3 && ok; ++n) {
    ok = idx[n] < f.size();
    if (ok) v(n) = f[idx[n]].toFloat(&ok);
    if (!ok) v(n) = 0.0f;
  }
  if (!ok) {
    qWarning().noquote() << " Error while reading line :\"" + line + "\"";
    qWarning().noquote() << " Decoding coordinates \"" + QString::number(i) + "\" \"" + QString::number(j) + "\" \"" +
                                QString::number(k) + "\"";
    qWarning() << " Critical Points file may be invalid !";
  }
  return v;
}

bool CpFile::getBPAtoms(const QString& line, int* atom1, int* atom2, int* ortep, int name1, int name2, int res1,
                        int res2) const {
  const QStringList f = fields(line);
  // Only name2 is checked against the field count, so it must be the largest of the four indices,
  // as it is in every call here.
  if (f.size() < name2 + 1) {
    qWarning().noquote() << " Invalid atom line : \"" + line + "\"";
    return false;
  }
  const QString n1 = f[name1], n2 = f[name2];
  const int r1 = f[res1].toInt();
  bool ok = false;
  const int r2 = f[res2].toInt(&ok);
  const int at = line.indexOf("sym");
  if (at >= 0) {
    // The whole code: a centring suffix ("55508+R2") names another copy
    // than its five digits.
    static const QRegularExpression kBlank("\\s");
    // For "sym55508+R2" the word is "55508+R2": its first five characters must form a number, but
    // the whole word goes to copyCode. Without "sym" in the line, ortep keeps the caller's value.
    const QString word = line.mid(at + 3).section(kBlank, 0, 0);
    word.left(5).toInt(&ok);
    if (ok) {
      *ortep = copyCode(word);
    } else {
      *ortep = 55501;
      qWarning().noquote() << " Cannot decode symmetry in line : \"" + line + "\"";
    }
  }
  *atom1 = mol_ ? mol_->getAtom(n1, r1) : -1;
  *atom2 = mol_ ? mol_->getAtom(n2, r2) : -1;
  // An unknown atom, or a null molecule, gives a negative index and a warning but does not fail
  // the line.
  if (*atom1 < 0) qWarning().noquote() << " Unknown atom in Critical Points file : \"" + n1 + "\"" << r1;
  if (*atom2 < 0) qWarning().noquote() << " Unknown atom in Critical Points file : \"" + n2 + "\"" << r2;
  return ok;
}

int CpFile::copyCode(const QString& word) const {
  const int own = mol_ ? mol_->codeOfCopy(word) : -1;
  if (own >= 0) return own;
  // Five digits of a model without these operators: as written.
  bool digits = false;
  // Reached when the molecule is null or does not know the code. "55501" then comes back as 55501,
  // while "55508+R2" has eight characters and gives -1.
  const int plain = word.size() == 5 ? word.toInt(&digits) : -1;
  if (digits) return plain;
  qWarning().noquote() << " No symmetry copy of this model is" << word;
  return -1;
}

bool CpFile::read(const QString& path, int first, QList<Criticalpoint*>* out) {
  if (!QFile::exists(path)) {
    qCritical().noquote() << " Critical Points file \"" + path.simplified() + "\" not found ";
    return false;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    qCritical().noquote() << " Critical Points file \"" + path.simplified() + "\" cannot be read ";
    return false;
  }
  QTextStream in(&file);
  const QString fileName = QFileInfo(path).fileName();
  QString id;
  auto recordError = [&](const QString& line) {
    qCritical().noquote() << " In line : \"" + line + "\"";
    qCritical().noquote() << " Error reading Critical Point \"" + id + "\" in file \"" + fileName + "\"";
  };
  // number goes into the point's name and continues the caller's count, while added counts this
  // call only: with first = 5 the first point kept is "Cp 5" and is logged as number 1.
  int number = first, added = 0;
  QString label;
  QColor cpColour, pathColour;
  QList<arma::fvec3> side1, side2;
  while (!in.atEnd()) {
    const QString head = in.readLine();
    if (!isHeadLine(head)) continue;
    side1.clear();
    side2.clear();
    arma::fvec3 position(arma::fill::zeros), e1(arma::fill::zeros), e2(arma::fill::zeros), e3(arma::fill::zeros);
    int atom1 = -1, atom2 = -1, ortep = -1, kind = 0;
    const QStringList hf = fields(head);
    id = hf[0];
    position = getCoords(head, 4, 5, 6);
    if (!getBPAtoms(head, &atom1, &atom2, &ortep, 8, 10, 7, 9)) {
      recordError(head);
      return false;
    }
    // A crystal search names the copy of the first atom too ("sym1"); an
    // older file's first atom is the model's own.
    static const QRegularExpression firstCopy("sym1\\s+(\\d{5}\\S*)");
    const QRegularExpressionMatch own = firstCopy.match(head);
    int firstCode = own.hasMatch() ? copyCode(own.captured(1)) : 55501;
    auto setKind = [&](int k, const char* text, int c, int p) {
      kind = k;
      label = text;
      cpColour = colour_(c);
      pathColour = colour_(p);
    };
    if (head.contains("(3,-1)")) {
      // Searched in the raw line, so the two blanks must match exactly. A head line without "sym"
      // leaves ortep at -1, which skips the bond test below and lets the wording stand.
      bool covalent = head.contains("Intramolecular  BOND");
      // Only two atoms of the model itself tell by their bond.
      if (covalent && atom1 >= 0 && atom2 >= 0 && ortep == 55501 && firstCode == 55501 && mol_ &&
          !mol_->getAtom(atom1)->isConnectedTo(mol_->getAtom(atom2)))
        covalent = false;
      if (covalent)
        setKind(0, " (3,-1) covalent bond ", 0, 5);
      else
        setKind(1, " (3,-1) non covalent bond ", 1, 6);
    } else if (head.contains("(3,+1)")) {
      setKind(2, " (3,+1) cycle ", 2, 7);
    } else if (head.contains("(3,-3)")) {
      setKind(3, " (3,-3) nuclei ", 3, 8);
    } else if (head.contains("(3,+3)")) {
      setKind(4, " (3,+3) cage ", 4, 9);
    }
    const QString valueLine = in.readLine();
    const QStringList vf = fields(valueLine);
    // Index 10 is the highest one read below, hence eleven fields. A different identifier means
    // the record's lines are out of step, and reading stops.
    if (vf.size() < 11 || vf[0] != id) {
      recordError(valueLine);
      return false;
    }
    float values[6];
    const int at[6] = {2, 4, 6, 7, 8, 10};
    for (int n = 0; n < 6; ++n) {
      bool ok = false;
      values[n] = vf[at[n]].toFloat(&ok);
      if (!ok) {
        recordError(valueLine);
        return false;
      }
    }
    const QString vectorLine = in.readLine();
    const QStringList ef = fields(vectorLine);
    if (ef.size() < 11 || ef[0] != id) {
      recordError(vectorLine);
      return false;
    }
    e1 = getCoords(vectorLine, 2, 3, 4);
    e2 = getCoords(vectorLine, 5, 6, 7);
    e3 = getCoords(vectorLine, 8, 9, 10);
    // The file gives the axes on the cell's edges; the view draws them
    // in its orthogonal frame. Directions: the cell's matrix only.
    if (mol_) {
      // The matrix changes lengths as well as directions, so each axis is scaled back to length 1;
      // a zero vector stays zero instead of being divided by 0. Without a molecule the axes stay
      // as read.
      const arma::fmat33 toOrth = mol_->getFracToOrth();
      for (arma::fvec3* e : {&e1, &e2, &e3}) {
        *e = toOrth * *e;
        const float n = arma::norm(*e);
        if (n > 0.0f) *e /= n;
      }
    }
    // Eigenvalues ascending, each with its own eigenvector.
    std::array<std::pair<float, arma::fvec3>, 3> pairs{{{values[2], e1}, {values[3], e2}, {values[4], e3}}};
    // Sorting pairs keeps each vector with its value: 5, -2, -1 with e1, e2, e3 becomes -2, -1, 5
    // with e2, e3, e1. Equal values keep the file's order.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    const QString status = in.readLine();
    if (!status.toLower().contains("no bond path")) {
      // Bond path: "eign+" then "path+" lines, an optional correction, the
      // same for side 2.
      auto side = [&](QString line, const char* start, const char* more, QList<arma::fvec3>* pts) {
        if (line.contains(start)) {
          pts->append(getCoords(line, 4, 5, 6));
          do {
            line = in.readLine();
            if (line.startsWith(more)) pts->append(getCoords(line, 4, 5, 6));
          } while (line.contains(more) && !in.atEnd());
        } else {
          recordError(line);
          qCritical() << " Expected Bond Path points are missing ";
        }
        return line;
      };
      auto correction = [&](QString line, bool* ok) {
        *ok = true;
        // A line that is no correction is passed on unread for the next half. Otherwise two field
        // layouts are tried, the second shifted by two fields, and the result replaces the head
        // line's atoms.
        if (!line.contains("actually")) return line;
        if (!getBPAtoms(line, &atom1, &atom2, &ortep, 9, 12, 8, 11) &&
            !getBPAtoms(line, &atom1, &atom2, &ortep, 11, 14, 10, 13)) {
          recordError(line);
          *ok = false;
          return line;
        }
        // The copies of the two end atoms, when the line names them (an
        // older file's line does not: the head line's stand).
        const QRegularExpressionMatch first = firstCopy.match(line);
        if (first.hasMatch()) firstCode = copyCode(first.captured(1));
        return in.readLine();
      };
      bool ok = true;
      QString line = side(in.readLine(), "eign+", "path+", &side1);
      line = correction(line, &ok);
      if (!ok) return false;
      line = side(line, "eign-", "path-", &side2);
      correction(line, &ok);
      if (!ok) return false;
    }
    // Tested only after the whole record has been read, so the next search starts behind it. The
    // magnitude counts: 0.00005 is rejected, -0.2 is kept. A rejected point uses up no number.
    if (std::fabs(static_cast<double>(values[0])) < 0.0001) {
      qWarning().noquote() << " Critical Point \"" + id + "\" (from critical points file) has RHO less than " << 0.0001
                           << " e/A3 and is rejected";
      continue;
    }
    ++added;
    std::cout << kInfoPrefix << " Adding Critical Point number " << added << " of type " << label.toStdString()
              << std::endl;
    auto* cp = new Criticalpoint(kind, id, "Cp " + QString::number(number), position, side1, side2, label, atom1,
                                 atom2, true, true, cpColour, pathColour, values[0], values[1], pairs[0].first,
                                 pairs[1].first, pairs[2].first, values[5], pairs[0].second, pairs[1].second,
                                 pairs[2].second, ortep, ellipsoids_, axes_);
    cp->ortep2 = firstCode;
    out->append(cp);
    ++number;
  }
  return true;
}
