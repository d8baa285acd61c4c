// Symmetry cards to operators (with lattice centring and inversion copies),
// ORTEP codes to operators and texts, and symmetry mates.
#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <vector>

#include <QDebug>
#include <QElapsedTimer>
#include <QRegularExpression>

#include "Lib/ortep_code.h"
#include "molecule/Molecule.h"

// Pads the number to two digits: "555" with 7 gives "55507", while 100 gives the six-digit
// "555100".
QString Molecule::getOrtep(QString translation, int number) {
  return translation.simplified() + (number <= 9 ? "0" : "") + QString::number(number);
}

// Row i comes from term i, and each entry is -1, 0 or 1. "-y,x-y,z" gives the rows (0,-1,0),
// (1,-1,0) and (0,0,1). A card without exactly three terms gives a zero matrix and a warning.
arma::fmat33 Molecule::getRotfromSymline(QString card) {
  arma::fmat33 r(arma::fill::zeros);
  QStringList terms = card.toLower().split(',', Qt::SkipEmptyParts);
  if (terms.size() != 3) {
    qWarning() << "Something went wrong when parsing " << card;
    return r;
  }
  static const char kLetters[3] = {'x', 'y', 'z'};
  for (int i = 0; i < 3; ++i) {
    // Blanks are removed so that the sign of "- x" stands directly before its letter, the only
    // place looked at.
    const QString t = terms[i].simplified().remove(' ');
    for (int j = 0; j < 3; ++j) {
      const int at = t.indexOf(QChar(kLetters[j]));
      if (at < 0) continue;
      r(i, j) = (at > 0 && t[at - 1] == '-') ? -1.0f : 1.0f;
    }
  }
  return r;
}

// Row i is the sum of the signed numbers in term i: "x+1/12" gives 0.0833 and "1.5-y" gives 1.5,
// not reduced to one cell. A term of letters alone gives 0.
arma::fvec3 Molecule::getTransfromSymline(QString card) {
  arma::fvec3 t(arma::fill::zeros);
  QStringList terms = card.split(',', Qt::SkipEmptyParts);
  if (terms.size() != 3) {
    qWarning() << "Something went wrong when parsing " << card;
    return t;
  }
  // Every signed number of a term, whole: "z+0.25", "x+1/12", "-1/2+x",
  // "1.5-y". A term holds the letters and at most one translation; several
  // numbers add up.
  static const QRegularExpression kNumber(
      R"(([+-]?)(\d+(?:\.\d*)?|\.\d+)(?:/(\d+(?:\.\d*)?))?(?![A-Za-z\d]))");
  for (int i = 0; i < 3; ++i) {
    const QString term = terms[i].simplified().remove(' ');
    double value = 0.0;
    auto it = kNumber.globalMatch(term);
    while (it.hasNext()) {
      const QRegularExpressionMatch m = it.next();
      // A number directly before a letter is a coefficient, not a translation.
      double num = m.captured(2).toDouble();
      if (!m.captured(3).isEmpty()) {
        const double den = m.captured(3).toDouble();
        if (den == 0.0) {
          // 0/0 adds nothing; any other division by zero ends the parsing with a warning.
          if (num == 0.0) continue;
          qWarning() << "Something went wrong when parsing " << terms[i];
          return t;
        }
        num /= den;
      }
      value += m.captured(1) == "-" ? -num : num;
    }
    t(i) = static_cast<float>(value);
  }
  return t;
}

// Appends, for each operator present at the start, one copy per centring vector with the same
// rotation and a shifted translation. One card with "F" thus becomes four operators. A letter not
// listed here adds none.
void Molecule::addlatticesym() {
  std::vector<std::array<double, 3>> vectors;
  const QString l = latmode;
  if (l == "I" || l == "i") vectors = {{0.5, 0.5, 0.5}};
  else if (l == "F" || l == "f") vectors = {{0.5, 0, 0.5}, {0.5, 0.5, 0}, {0, 0.5, 0.5}};
  else if (l == "A" || l == "a") vectors = {{0, 0.5, 0.5}};
  else if (l == "B" || l == "b") vectors = {{0.5, 0, 0.5}};
  else if (l == "C" || l == "c") vectors = {{0.5, 0.5, 0}};
  else if (l == "R" || l == "r") vectors = {{0.66666, 0.33333, 0.33333}, {0.33333, 0.66666, 0.66666}};
  // The count is fixed before the loop, so the copies appended in it are not copied again. Numbers
  // continue after it: four operators with "I" gain 55505 to 55508.
  const int n = symops.size();
  int counter = n + 1;
  for (int p = 0; p < n; ++p) {
    const Symop* s = symops[p];
    for (const auto& v : vectors) {
      arma::fvec3 t = s->get_trans();
      for (int k = 0; k < 3; ++k) {
        t(k) = static_cast<float>(static_cast<double>(t(k)) + v[k]);
        // Brings the sum back by one cell: 0.75 + 0.5 = 1.25 is kept as 0.25.
        if (t(k) >= 1.0f) t(k) -= 1.0f;
      }
      symops.append(new Symop(false, QString(), getOrtep("555", counter++).toInt(), t, s->get_rot()));
    }
  }
}

// Appends each operator again with its rotation negated and its translation unchanged. The inverse
// of entry q then stands at q + n, an arrangement getSymopFromOrtep relies on, so nothing may be
// appended after this step.
void Molecule::addcentrosym() {
  const int n = symops.size();
  // Inverted copies are numbered from 51 while two digits reach them all;
  // beyond that every operator keeps its own place in the list, so that no
  // two operators share a number.
  const bool fromFiftyOne = n <= 49;
  for (int q = 0; q < n; ++q) {
    const Symop* s = symops[q];
    // Four operators get inverses numbered 51 to 54, though they stand at places 5 to 8. Sixty get
    // 61 to 120, equal to their places.
    const int number = fromFiftyOne ? q + 51 : n + q + 1;
    symops.append(new Symop(false, QString(), getOrtep("555", number).toInt(), s->get_trans(), -s->get_rot()));
  }
}

// Half the list is the count addcentrosym started from, so this repeats its test and the two
// limits must stay equal. The answer holds only once setSymOps has completed the list.
bool Molecule::invertedFromFiftyOne() const {
  return centro && symops.size() / 2 <= 49;
}

// Moves the three shift digits by whole cells. 55503 with (1, 0, -1) gains 100 * 99 and becomes
// 65403; 555120 gains 1000 * 99 and becomes 654120. From digits of 5, shifts between -4 and 4 keep
// each digit within 1 to 9; a larger one would carry into its neighbour.
int Molecule::shiftedOrtep(int code, int tx, int ty, int tz) {
  // The operator number takes three digits from 100 on: the shift digits
  // then sit one place higher.
  const int unit = code >= 100000 ? 1000 : 100;
  return code + unit * (100 * tx + 10 * ty + tz);
}

// Builds the list in three stages: cards, centring copies, inverses. Inversion comes last so that
// it covers the centred copies as well: two cards with "C" and a centre give 4, then 8 operators.
// latmode and centro must be set beforehand.
void Molecule::setSymOps(const QStringList& cards) {
  const int before = symops.size();
  for (int k = 0; k < cards.size(); ++k)
    symops.append(new Symop(true, cards[k], getOrtep("555", before + k + 1).toInt(),
                            getTransfromSymline(cards[k]), getRotfromSymline(cards[k])));
  if (latmode != "P") addlatticesym();
  if (centro) addcentrosym();
  for (int i = 0; i < symops.size(); ++i) {
    qDebug() << " Symop number = " << i;
    symops[i]->print();
  }
}

// Takes and returns orthogonal coordinates, with the operation itself done on fractions. The index
// is a place in the list counted from 0, not an ORTEP number, and is not checked. The translation
// is the argument t; the operator's own is not added.
arma::fvec3 Molecule::applySymop(arma::fvec3 x, int index, arma::fvec3 t) const {
  const arma::fvec3 f = getOrthToFrac() * x;
  return getFracToOrth() * (symops[index]->get_rot() * f + t);
}

// Returns a 3 by 4 matrix on fractions, rotation first and translation in the last column, or a
// null pointer for a code that names no operator. Callers must test for null.
std::unique_ptr<arma::fmat> Molecule::getSymopFromOrtep(QString code) const {
  qDebug() << " Getting matrices from " << code;
  const int N = symops.size();
  bool isNumber = false;
  const bool fiftyOne = invertedFromFiftyOne();
  // Where every operator carries its place in the list, numbers from 100
  // on take a third digit.
  const bool third = !fiftyOne && N >= 100 && code.size() >= 6 && code[5].isDigit();
  int n = code.mid(3, third ? 3 : 2).toInt(&isNumber, 10);
  const int read = n;
  // When inverses start at 51, numbers between half the list and 50 name nothing. With eight
  // operators, 05 would otherwise reach the fifth entry, whose code is 55551.
  bool fail = !isNumber || (fiftyOne && n <= 50 && n > N / 2);
  if (!fail) {
    // Turns the number into a place in the list: with eight operators, 52 becomes 52 + 4 - 50 = 6,
    // the inverse of the second one.
    if (fiftyOne && n > 50) n = n + N / 2 - 50;
    fail = n < 1 || n > N;
  }
  if (fail) {
    qCritical() << "Cannot generate " << code << " symmetry operator !";
    std::cout << kInfoPrefix << "Available symmetry operators are :  " << std::endl;
    for (int k = 0; k < N; ++k) {
      QString line = symops[k]->get_symline();
      if (read >= 51 || n - 1 >= 51) line = " Sym #" + QString::number(k) + " + Centro";
      std::cout << line.toStdString() << " \t Ortep = " << symops[k]->get_ortep() << std::endl;
    }
    std::cout << " ... + Cell translations " << std::endl;
    return nullptr;
  }
  const Symop* s = symops[n - 1];
  auto m = std::make_unique<arma::fmat>(3, 4);
  m->cols(0, 2) = s->get_rot();
  const arma::fvec3 t = s->get_trans();
  // The shift digits as the programs read them: 0 and a blank are no shift.
  zlib::OrtepDigits d;
  const bool digits = zlib::read_ortep_digits(code.toStdString(), d);
  for (int i = 0; i < 3; ++i) (*m)(i, 3) = static_cast<float>(digits ? d.shift[static_cast<size_t>(i)] : 0) + t(i);
  return m;
}

// Writes the decoded operator as a card such as "-x+0.50, y, z", or an empty string if the code
// has no operator. Translations are rounded to two decimals, so the text is for reading and one
// third comes back as 0.33.
QString Molecule::getSylineFromOrtep(QString code) const {
  const std::unique_ptr<arma::fmat> S = getSymopFromOrtep(code);
  if (!S) return QString();
  static const char* const kLetters[3] = {"x", "y", "z"};
  QStringList rows;
  for (int i = 0; i < 3; ++i) {
    QString row;
    for (int j = 0; j < 3; ++j) {
      if ((*S)(i, j) < 0) row += QString("-") + kLetters[j];
      else if ((*S)(i, j) > 0) row += QString("+") + kLetters[j];
    }
    const float t = (*S)(i, 3);
    if (t > 0) row += "+" + QString::number(t, 'f', 2);
    else if (t < 0) row += QString::number(t, 'f', 2);
    row = row.simplified().trimmed();
    if (row.startsWith('+')) row.remove(0, 1);
    rows << row;
  }
  return rows.join(", ");
}

namespace {

// The centring suffixes of a lattice letter, in the order the programs list
// the centring vectors.
QStringList centringSuffixes(const QString& lattice) {
  const QString l = lattice.toUpper();
  if (l == "A" || l == "B" || l == "C" || l == "I") return {"+" + l};
  if (l == "R") return {"+R1", "+R2"};
  if (l == "F") return {"+A", "+B", "+C"};
  return {};
}

}  // namespace

// Decodes a code by the numbering of the other programs into a rotation and a translation on
// fractions. R and T are written only on success. T is in double precision and built from exact
// thirds, unlike the rounded vectors in symops.
bool Molecule::programsOperator(const QString& code, arma::fmat33& R, std::array<double, 3>& T) const {
  // Three shift digits, two operator digits and an optional centring suffix, as in "55502" or
  // "65552+C". A six-digit code does not match.
  static const QRegularExpression form("^([0-9])([0-9])([0-9])([0-9]{2})([+-][A-Za-z][0-9]?)?$");
  const QRegularExpressionMatch m = form.match(code.trimmed());
  if (!m.hasMatch()) return false;
  zlib::OrtepDigits shift;
  if (!zlib::read_ortep_digits(code.trimmed().toStdString(), shift)) return false;
  // The other programs' list: the cards, their inverses, then the same for
  // each centring vector in turn.
  QList<const Symop*> cards;
  // Only the cards are taken; centring copies and inverses are worked out below, because their
  // order in symops differs from that of the other programs.
  for (const Symop* s : symops)
    if (s->is_primitive()) cards.append(s);
  const double h = 0.5, t3 = 1.0 / 3.0, tt3 = 2.0 / 3.0;
  std::vector<std::array<double, 3>> vectors{{0, 0, 0}};
  const QString l = latmode.toUpper();
  if (l == "A") vectors.push_back({0, h, h});
  else if (l == "B") vectors.push_back({h, 0, h});
  else if (l == "C") vectors.push_back({h, h, 0});
  else if (l == "I") vectors.push_back({h, h, h});
  else if (l == "R") vectors.insert(vectors.end(), {{t3, tt3, tt3}, {tt3, t3, t3}});
  else if (l == "F") vectors.insert(vectors.end(), {{0, h, h}, {h, 0, h}, {h, h, 0}});
  const int n = cards.size(), inv = centro ? 2 : 1;
  const int total = n * inv * static_cast<int>(vectors.size());
  int k = m.captured(4).toInt();
  bool negate = false;
  // Above 50 the code means the inverse of operator k - 50, so 52 is the inverse of 2.
  if (k > 50) {
    negate = true;
    k -= 50;
  }
  if (n == 0 || k < 1 || k > total) return false;
  // Splits the number into centring vector and place within its block. With four cards, a centre
  // and "I", 13 gives block 1 and place 4: the inverse of the first card, shifted by one half
  // along each axis.
  const int block = (k - 1) / (n * inv), within = (k - 1) % (n * inv);
  // The second half of a block already holds inverses, so a number above 50 that lands there is
  // turned back to the plain card.
  if (within >= n) negate = !negate;
  const Symop* card = cards[within % n];
  std::array<double, 3> extra{0, 0, 0};
  const QString sfx = m.captured(5).toUpper();
  // The suffix adds its vector, or subtracts it after a minus sign, on top of that of the block. A
  // name outside the table makes the code invalid.
  if (!sfx.isEmpty()) {
    static const char* const kNames[] = {"A", "B", "C", "I", "R1", "R2"};
    static const double kVectors[6][3] = {{0, h, h}, {h, 0, h}, {h, h, 0}, {h, h, h}, {tt3, t3, t3}, {t3, tt3, tt3}};
    int which = -1;
    for (int q = 0; q < 6; ++q)
      if (sfx.mid(1) == kNames[q]) which = q;
    if (which < 0) return false;
    const double sign = sfx[0] == '-' ? -1.0 : 1.0;
    for (int i = 0; i < 3; ++i) extra[static_cast<size_t>(i)] = sign * kVectors[which][i];
  }
  // Inversion negates the rotation and leaves the translation alone, as addcentrosym does, so that
  // the two lists can be compared.
  R = negate ? arma::fmat33(-card->get_rot()) : card->get_rot();
  for (int i = 0; i < 3; ++i)
    T[static_cast<size_t>(i)] = static_cast<double>(card->get_trans()(i)) +
                                vectors[static_cast<size_t>(block)][static_cast<size_t>(i)] +
                                extra[static_cast<size_t>(i)] + shift.shift[static_cast<size_t>(i)];
  return true;
}

// Translates a code of the other programs into this view's own, or returns -1 if there is none. It
// compares the operators themselves, since equal numbers may mean different operators in the two
// lists.
int Molecule::codeOfCopy(const QString& code) const {
  arma::fmat33 R;
  std::array<double, 3> T{};
  if (!programsOperator(code, R, T)) return -1;
  // This view's operator of the same rotation whose translation differs by
  // whole cells; the cells go into the digits. Its centring vectors are
  // rounded to five places, hence the tolerance.
  for (const Symop* s : symops) {
    if (arma::abs(s->get_rot() - R).max() > 1e-4f) continue;
    std::array<int, 3> cells{};
    bool whole = true;
    for (int i = 0; i < 3 && whole; ++i) {
      // The difference must be a whole number of cells: T of -0.5 against an own 0.5 gives -1,
      // which turns that digit from 5 into 4. More than four cells cannot be written in one digit.
      const double d = T[static_cast<size_t>(i)] - static_cast<double>(s->get_trans()(i));
      cells[static_cast<size_t>(i)] = static_cast<int>(std::round(d));
      whole = std::fabs(d - cells[static_cast<size_t>(i)]) < 1e-3 && std::abs(cells[static_cast<size_t>(i)]) <= 4;
    }
    if (!whole) continue;
    const int code5 = shiftedOrtep(s->get_ortep(), cells[0], cells[1], cells[2]);
    // Only a code this view decodes to that operator names it.
    const std::unique_ptr<arma::fmat> back = getSymopFromOrtep(QString::number(code5));
    if (!back || arma::abs(back->cols(0, 2) - R).max() > 1e-4f) continue;
    bool same = true;
    for (int i = 0; i < 3; ++i)
      same = same && std::fabs(static_cast<double>((*back)(i, 3)) - T[static_cast<size_t>(i)]) < 1e-3;
    if (same) return code5;
  }
  return -1;
}

// The reverse of codeOfCopy: gives the other programs' code for one of this view's, or an empty
// string if none fits. Negative codes, which delSymmate and invertSymmate use as marks, give an
// empty string too.
QString Molecule::programsCode(int code) const {
  if (code == 55501) return "55501";
  if (code < 0 || code > 999999) return QString();
  // Padding to five digits restores leading zeros lost when the code became a number: 5501 is
  // decoded as "05501".
  const std::unique_ptr<arma::fmat> S = getSymopFromOrtep(QString("%1").arg(code, 5, 10, QChar('0')));
  if (!S) return QString();
  const arma::fmat33 R = S->cols(0, 2);
  int cards = 0;
  for (const Symop* s : symops)
    if (s->is_primitive()) ++cards;
  // A card (or its inverse, from 51) with the centring suffix of the
  // operator's block; the cells are what the programs' operator of that code
  // leaves. The plain cards come first, so that a primitive crystal's codes
  // are written as the view has them.
  for (const QString& sfx : QStringList{QString()} + centringSuffixes(latmode))
    for (int offset : {0, 50})
      for (int c = 1; c <= cards && c < 50; ++c) {
        const QString base = "555" + QString("%1").arg(c + offset, 2, 10, QChar('0')) + sfx;
        arma::fmat33 Rc;
        std::array<double, 3> Tc{};
        // The trial code has 555 as its shift, so Tc holds no cells and the difference below is
        // the number of cells to write.
        if (!programsOperator(base, Rc, Tc) || arma::abs(Rc - R).max() > 1e-4f) continue;
        QString digits;
        for (int i = 0; i < 3; ++i) {
          const double d = static_cast<double>((*S)(i, 3)) - Tc[static_cast<size_t>(i)];
          const double cells = std::round(d);
          // Digits 1 to 9: the programs read 0 as no shift.
          if (std::fabs(d - cells) > 1e-3 || std::fabs(cells) > 4) break;
          digits += QString::number(5 + static_cast<int>(cells));
        }
        if (digits.size() == 3) return digits + base.mid(3);
      }
  return QString();
}

// Translates a list of codes separated by white space and joins the result with single blanks. A
// word that is no code, or has no counterpart, is passed on unchanged and also appended to unknown
// when the caller gives a list.
QString Molecule::programsCodes(const QString& list, QStringList* unknown) const {
  QStringList out;
  static const QRegularExpression kSpace("\\s+");
  for (const QString& word : list.split(kSpace, Qt::SkipEmptyParts)) {
    bool number = false;
    const int code = word.size() == 5 || word.size() == 6 ? word.toInt(&number) : -1;
    const QString theirs = number ? programsCode(code) : QString();
    if (theirs.isEmpty() && unknown) unknown->append(word);
    out << (theirs.isEmpty() ? word : theirs);
  }
  return out.join(' ');
}

// Appends a moved copy of the initial residues together with their bond lists. An undecodable code
// returns false before anything in the model has changed.
bool Molecule::addSymmate(QString code) {
  QElapsedTimer timer;
  timer.start();
  qDebug() << " Adding sym mate " << code << " Getting symops from ortep : ";
  const std::unique_ptr<arma::fmat> S = getSymopFromOrtep(code);
  if (!S) return false;
  const arma::fmat33 R = S->cols(0, 2);
  const arma::fvec3 t = S->col(3);
  const arma::fmat33 M = getFracToOrth(), O = getOrthToFrac();
  // The same operation expressed for orthogonal coordinates, needed for the axis frames and
  // displacement tensors, which are not stored as fractions.
  const arma::fmat33 Rorth = M * R * O;
  const arma::fvec3 torth = M * t;
  qDebug() << " ... done " << " Corresponding matrices = ";
  R.print("applied rot = ");
  t.print("applied trans = ");
  const int v = code.toInt();
  symmates.append(v);
  // Bond lists are indexed by atom number, so the size of the list is the first free number.
  const int N0 = adjencyList.size();
  qDebug() << " New atom nb starting = " << N0;
  int next = N0;
  // The copies by number: the bond lists below look them up directly (a
  // search over every residue made large mates quadratic).
  const int nres = std::min(initnbaa, static_cast<int>(aminos.size()));
  int total = 0;
  for (int r = 0; r < nres; ++r) total += aminos[r]->getNbAtom();
  std::vector<Atom*> copies;
  copies.reserve(std::size_t(total));
  aminos.reserve(aminos.size() + nres);
  adjencyList.reserve(adjencyList.size() + total);
  for (int r = 0; r < nres; ++r) {
    auto* copy = new AminoAcid(*aminos[r]);
    copy->setOrtep(v);
    for (int j = 0; j < copy->getNbAtom(); ++j) {
      Atom* a = copy->getAtom(j);
      copies.push_back(a);
      // The operator acts on fractions, and the orthogonal position is derived from the result, so
      // the two sets of coordinates stay in agreement.
      const arma::fvec3 f = R * a->getFracCoords() + t;
      a->setFracCoords(f(0), f(1), f(2));
      const arma::fvec3 p = M * f;
      a->setOrthCoord(p(0), p(1), p(2));
      a->setOrtep(v);
      // next grows only after the whole residue, so next + j minus N0 is this atom's place in
      // copies, which the bond loop depends on.
      a->setNumber(next + j);
      a->setEllipsdrawn(false);
      a->setVisibleState(true);
      AxisSystem* ax = a->getAxis();
      // These members go through rotation and translation, as points do. The normal below is a
      // direction and is only rotated.
      auto move = [&](qglviewer::Vec q) { return arma2vec(applySymop(vec2fvec3(q), Rorth, torth)); };
      ax->setDirX(move(ax->getDirX()));
      ax->setDirY(move(ax->getDirY()));
      ax->setDirZ(move(ax->getDirZ()));
      ax->setOrigin(move(ax->getOrigin()));
      ax->setDir1(move(ax->getDir1()));
      ax->setDir2(move(ax->getDir2()));
      ax->setDef1(move(ax->getDef1()));
      ax->setDef2(move(ax->getDef2()));
      // The plane normal turns with the frame (a proper or improper rotation
      // maps it to +/- the rotated normal; the rotated one is what the view
      // lifts the arrows along).
      const qglviewer::Vec n = ax->getDirPerp(1.0f);
      const arma::fvec3 nr = Rorth * vec2fvec3(n);
      ax->setOffset(arma2vec(nr));
      const arma::fmat33 U = *a->getUij();
      // The tensor is symmetric, so the transpose of Rorth * U equals U times the transposed
      // rotation, and the product is the rotated tensor. The eigenvectors stored with the atom no
      // longer fit it and are reset.
      const arma::fmat33 Ur = Rorth * (Rorth * U).t();
      a->setUij(&Ur);
      a->resetUijEig();
    }
    aminos.append(copy);
    next += copy->getNbAtom();
  }
  const int o = next - N0;
  qDebug() << " New atom nb ending = " << next << " Init Atom nb count = " << o
           << "Time elapsed for 1 stage generating " << code << " = " << timer.elapsed() << " ms ";
  // Repeats the bonds of the initial atoms among the copies. With 100 atoms and a first mate, a
  // bond from 3 to 7 becomes one from 103 to 107. This needs atom numbers to follow residue order,
  // so that entry i of copies is the copy of atom i.
  for (int i = 0; i < o; ++i) {
    auto* entry = new QList<Atom*>();
    for (Atom* a : *adjencyList[i]) {
      const int k = N0 + a->getNumber();
      // A neighbour outside the copied atoms has no copy and is left out of the list.
      if (k < next) entry->append(copies[std::size_t(k - N0)]);
    }
    adjencyList.append(entry);
  }
  qDebug() << " Adj list final size = " << adjencyList.size() << "Time elapsed for " << code
           << " generation = " << timer.elapsed() << " ms ";
  return true;
}

// Hides a mate instead of removing it: its entry in symmates changes sign and its atoms become
// invisible. Atoms and bond lists stay in place, so the numbers that index them remain valid.
bool Molecule::delSymmate(QString code) {
  std::cout << kInfoPrefix << " Symmetry equivalent molecule " << code.toStdString() << " deleted." << std::endl;
  const int v = code.toInt();
  if (!symmates.contains(v)) {
    qDebug() << " Ortep " << code << " is not in my list !! ";
    return false;
  }
  if (v < 0) {
    qDebug() << " Ortep < 0 ... strange...";
    return false;
  }
  symmates[symmates.indexOf(v)] = -v;
  for (AminoAcid* r : aminos)
    for (int j = 0; j < r->getNbAtom(); ++j)
      if (r->getAtom(j)->getOrtep() == v) r->getAtom(j)->setVisibleState(false);
  return true;
}

// Flips only the mark in the list: "-65501" turns a hidden entry back to 65501. The atoms'
// visibility is left alone, and a code not in the list changes nothing.
void Molecule::invertSymmate(QString code) {
  qDebug() << " Inverting sign of " << code;
  const int v = code.toInt();
  const int i = symmates.indexOf(v);
  if (i >= 0) symmates[i] = -v;
}

// Lists the centres of all symmetry copies within a radius of the model's centre, each with its
// code. The list is rebuilt from nothing, so it can be called again after the cell, centre or
// operators change.
void Molecule::setSymmatescenters(float factor) {
  const float L = std::max(dimension(0), std::max(dimension(1), dimension(2)));
  // Small cells get a fixed, wider radius so that neighbours still show.
  const float r = (L + L) * (L < 10.0f ? 0.65f : factor);
  symmatescenters.clear();
  const arma::fmat33 M = getFracToOrth();
  const arma::fvec3 cfrac = getOrthToFrac() * center;
  for (const Symop* op : symops) {
    const arma::fvec3 base = op->get_rot() * cfrac + op->get_trans();
    // Shifts from -4 to 4 are those a digit from 1 to 9 can express around 5, which shiftedOrtep
    // below depends on. Each operator is tried in 729 cells.
    for (int tx = -4; tx <= 4; ++tx)
      for (int ty = -4; ty <= 4; ++ty)
        for (int tz = -4; tz <= 4; ++tz) {
          const arma::fvec3 pfrac = base + arma::fvec3{float(tx), float(ty), float(tz)};
          const arma::fvec3 p = M * pfrac;
          if (r > arma::norm(p - center)) {
            symMarks m;
            m.ortep = shiftedOrtep(op->get_ortep(), tx, ty, tz);
            m.center = p;
            symmatescenters.append(m);
          }
        }
  }
  qDebug() << " Added " << symmatescenters.size() << " symmetry mates centers ";
}
