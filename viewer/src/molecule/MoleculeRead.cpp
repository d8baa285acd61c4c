// Reading the suite's parameter file into a model, the file checks and the
// finishing step every reader ends with.
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <cmath>
#include <cstdlib>

#include "Lib/fortran_io.h"
#include "Lib/input_checks.h"
#include "commons/UsefullFunctions.h"
#include "molecule/Molecule.h"

namespace {

// Splitting on any run of blanks or tabs and dropping empty parts keeps word positions independent
// of indentation.
QStringList words(const QString& line) {
  static const QRegularExpression kSpace("\\s+");
  return line.split(kSpace, Qt::SkipEmptyParts);
}

// Word i (from 1) of a line, empty when the line is shorter.
QString word(const QStringList& w, int i) { return i >= 1 && i <= w.size() ? w[i - 1] : QString(); }

// A word that cannot be read gives 0, and so does the empty string word() returns for a missing
// one. Callers that must tell the difference pass ok.
float toFloat(const QString& s, bool* ok = nullptr) { return s.toFloat(ok); }

// A number as the refinement program reads it (list-directed: "1d300" is
// 1e300, "2snan" is none).
bool readNumber(const QString& word, double& v) { return fio::read_list(word.toStdString(), v); }

bool isComment(const QString& line) {
  const QString t = line.trimmed();
  return t.isEmpty() || t.startsWith('!');
}

}  // namespace

// A quick test of the layout, not a parse: true means only that the expected lines or keyword were
// found. An unknown kind reads to the end and returns false.
bool Molecule::checkFile(const char* path, const QString& kind) {
  QFile f(QString::fromUtf8(path));
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
    qCritical() << "The selected file does not exist, or cannot be read!";
    return false;
  }
  QTextStream in(&f);
  auto fields = [](const QString& l) { return l.split(' ', Qt::SkipEmptyParts).size(); };
  if (kind == "CUBE") {
    in.readLine();
    in.readLine();
    bool ok = true;
    // Past the end of the file readLine gives an empty string with no fields, so a truncated
    // header fails too. The fifth line is read but not tested.
    for (int k = 0; k < 5; ++k) {
      const QString l = in.readLine();
      // Line 3 may end with the count of values per point.
      if (k < 4 && fields(l) != 4 && !(k == 0 && fields(l) == 5)) ok = false;
    }
    return ok;
  }
  if (kind == "AECCAR") {
    in.readLine();
    // The second line must hold the single scale, and the three after it the lattice vectors.
    if (fields(in.readLine()) != 1) return false;
    bool ok = true;
    for (int k = 0; k < 3; ++k)
      if (fields(in.readLine()) != 3) ok = false;
    return ok;
  }
  while (!in.atEnd()) {
    // Only the first six characters count, so "ATOMS " must start the line and be followed by a
    // space.
    const QString head = in.readLine().left(6);
    if (kind == "PDB" && head.startsWith("CRYST1")) return true;
    if (kind == "ZERNA" && head.startsWith("ATOMS ")) return true;
    if (kind == "LSQREF" && head.indexOf("FRAG") >= 0 && head.indexOf("FRAG") <= 2) return true;
  }
  return false;
}

// Must run once all atoms, dummies included, are in the adjacency list: the counts taken here
// bound the loops of setKappasets and setConstraints, and the axis references look dummies up in
// the list.
void Molecule::finalize(const QString& tag) {
  fileType = tag;
  if (adjencyList.size() == 1)
    center = getAtom(0)->getCoords();
  else
    setCenter();
  setUnitCell();
  initnbaa = aminos.size();
  setSymmatescenters(1.0f);
  initnbat = adjencyList.size();
  // A protein needs at least 500 entries in the list and at least 7 residues.
  isProtein = !(initnbat < 500 || aminos.size() < 7);
  std::cout << kInfoPrefix
            << (isProtein ? " Molecule detected as protein model " : " Molecule detected as non-protein model ")
            << std::endl;
  const QString upper = tag.toUpper();
  if (upper == "ZERNA" || upper == "LSQREF") {
    QHash<QPair<int, QString>, int> index;
    buildNameIndex(index);
    // SetAxisSystems sees the index set and neither builds nor clears one of its own. The pointer
    // goes back to null below because it refers to a local variable.
    nameIndex = &index;
    SetAxisSystems();
    setKappasets();
    setConstraints();
    nameIndex = nullptr;
  } else {
    // Here every entry counts as an atom. The two refinement formats keep the counts their reader
    // set, since their dummies are in the list as well but must stay out of nbAtoms.
    nbAtoms = adjencyList.size();
    nbDummyAtoms = 0;
  }
}

// One call of the parameter-file reader: the lines of the file and where it
// is, the cell matrices, the current residue and the running boxes.
struct ZernaReader {
  Molecule* mol = nullptr;
  QStringList lines;
  // Index of the next line to read. As next() advances it, it is also the number, from 1, of the
  // line last read, which refuse() reports.
  int at = 0;
  ProgressDialog* progress = nullptr;
  int atomsRead = 0;
  int declared = 0;
  // Atom numbers start at 0; readZerna continues the same sequence for the dummies.
  int nextNumber = 0;
  bool haveCell = false;
  // Needed beside currentResidue because 0 is a valid residue number.
  bool haveResidue = false;
  int currentResidue = 0;
  QString currentResname;
  // M and recip hold neutral values until the CELL line is read. readAtom applies them at once, so
  // CELL has to come before the atom blocks.
  arma::fmat33 M{arma::fill::eye};
  arma::fvec6 recip{arma::fill::ones};
  // One entry per atom, in atom order, because setKappaConstraints uses the position in this list
  // as the atom's index.
  QList<int> kappaSets;
  // Parallel to dummyPositions: both are appended together, and only for an accepted dummy.
  QStringList dummyNames;
  QList<arma::fvec3> dummyPositions;
  // The first number the refinement program refuses: the file is refused.
  // The checks are its own (Lib/input_checks.h), so that a file the
  // console programs refuse is not shown as a model.
  QString fault;
  void refuse(const QString& why) {
    // Only the first fault is kept. Reading goes on after it, and readZerna discards the model at
    // the end.
    if (fault.isEmpty()) fault = "line " + QString::number(at) + ": " + why;
  }
  void refuse(const zlib::Refusal& r) {
    refuse(QString::fromStdString(r.what) + ", " + QString::fromStdString(r.expected));
  }
  // Word i (from 1) of w as a number, or the refusal (missing words are
  // the caller's to warn about: false without a fault).
  bool number(const QStringList& w, int i, double& v, const QString& what) {
    // A missing word returns false without a fault, unlike an unreadable one, so the range checks
    // built on this pass over short lines.
    if (i < 1 || i > w.size()) return false;
    if (readNumber(w[i - 1], v)) return true;
    refuse("UNREADABLE " + what + " \"" + w[i - 1] + "\"");
    return false;
  }
  void within(const QStringList& w, int i, double lo, double hi, const QString& what) {
    double v = 0;
    if (number(w, i, v, what))
      if (auto r = zlib::number_refusal(v, lo, hi, {}, what.toStdString())) refuse(*r);
  }
  void positive(const QStringList& w, int i, double hi, const QString& what) {
    double v = 0;
    if (number(w, i, v, what))
      if (auto r = zlib::positive_refusal(v, hi, {}, what.toStdString())) refuse(*r);
  }
  // Words from..to (from 1, to = -1: the last) that read as numbers, each
  // finite and within hi in size; "/" ends the list.
  void allWithin(const QStringList& w, int from, int to, double hi, const QString& what) {
    // The last word is capped to the line's length, so a line shorter than expected is checked as
    // far as it goes.
    const int last = to < 0 ? int(w.size()) : std::min(to, int(w.size()));
    for (int i = from; i <= last; ++i) {
      if (w[i - 1] == "/") break;
      within(w, i, -hi, hi, what + " #" + QString::number(i - from + 1));
    }
  }
  void checkCell(const QStringList& w);
  void checkKappa(const QString& line, int set, bool oldFormat);

  bool atEnd() const { return at >= lines.size(); }
  // Call only when atEnd() is false; there is no bounds check here.
  QString next() { return lines[at++]; }

  // The next line that is not blank or a comment, or false at the end.
  bool nextContent(QString& line, ParRecord& rec) {
    while (!atEnd()) {
      line = next();
      // Skipped blank and comment lines are recorded too, so the record holds the block's text as
      // the file gives it.
      rec.lines << line;
      if (!isComment(line)) return true;
    }
    return false;
  }

  void readAtom(const QString& atomLine, ParRecord& rec);
  void readHeader(const QString& key, const QString& line, ParRecord& rec);
};

// The CELL line: six numbers and the wavelength by the suite's one rule for
// a cell; a line without the wavelength has its six numbers checked.
void ZernaReader::checkCell(const QStringList& w) {
  static const char* const kNames[6] = {"CELL EDGE a",      "CELL EDGE b",     "CELL EDGE c",
                                        "CELL ANGLE alpha", "CELL ANGLE beta", "CELL ANGLE gamma"};
  double cell[6] = {};
  // Word 1 is the keyword, so edge a is word 2. A missing value ends the check without a fault,
  // and readHeader then warns and falls back to its default cell.
  for (int k = 0; k < 6; ++k)
    if (!number(w, k + 2, cell[k], kNames[k])) return;
  // A valid wavelength stands in for a missing one, so that the six cell numbers are still
  // checked.
  double lambda = 1.0;
  if (w.size() >= 8 && !number(w, 8, lambda, "WAVELENGTH")) return;
  if (auto r = zlib::cell_refusal(cell, lambda, {})) refuse(*r);
}

// One line of the KAPPA record: kappa and kappa' above 0, or, on an
// elliptical line ("E ..."), six kappa components within the limit and then
// the kappa'; an old-format line starts with its scale-factor number.
void ZernaReader::checkKappa(const QString& line, int set, bool oldFormat) {
  QString l = line.contains('!') ? line.left(line.indexOf('!')) : line;
  const bool elliptical = l.startsWith('E');
  // The E is blanked rather than cut out, so an "E" joined to its first number still splits and
  // that number becomes word 1.
  if (elliptical) l[0] = ' ';
  const QStringList w = words(l);
  const QString name = "KAPPA SET " + QString::number(set);
  // In the old format word 1 is the scale-factor number, so checking starts at word 2. On an
  // elliptical line words 1 to 6 may be negative, and those from 7 on must be positive.
  for (int i = oldFormat && !elliptical ? 2 : 1; i <= w.size(); ++i) {
    if (w[i - 1] == "/") break;
    if (elliptical && i <= 6)
      within(w, i, -zlib::kLargestKappa, zlib::kLargestKappa, name + " KAPPA #" + QString::number(i));
    else
      positive(w, i, zlib::kLargestKappa, name + " KAPPA #" + QString::number(i));
  }
}

// Handles one header record. SYMM, ANHAR, DUMMY and KAPPA also take their continuation lines here
// and add them to rec, so the main loop never tests those lines for keywords.
void ZernaReader::readHeader(const QString& key, const QString& line, ParRecord& rec) {
  const QStringList w = words(line);
  if (key == "CELL") {
    haveCell = true;
    checkCell(w);
    if (w.size() < 7) qWarning() << "CELL needs a, b, c, alpha, beta, gamma (and the wavelength): " << line;
    bool ok = true;
    float v[7];
    for (int k = 0; k < 7; ++k) {
      bool okk = false;
      v[k] = toFloat(word(w, k + 2), &okk);
      // Only the six cell values are required: a missing wavelength leaves ok true.
      if (!okk && k < 6) ok = false;
    }
    if (!ok || v[0] <= 0 || v[1] <= 0 || v[2] <= 0 || v[3] <= 0 || v[4] <= 0 || v[5] <= 0) {
      qWarning() << "Cell of the CELL line cannot be read, a 10 Angstrom cube is used: " << line;
      // All six values are replaced, even if just one was bad, so edges and angles never mix file
      // and default numbers.
      v[0] = v[1] = v[2] = 10.0f;
      v[3] = v[4] = v[5] = 90.0f;
    }
    mol->setDimensions(v[0], v[1], v[2]);
    mol->setAngles(v[3], v[4], v[5]);
    mol->setLambda(w.size() >= 8 ? v[6] : 0.0f);
    mol->setRecipeCell();
    // Copied only after the new dimensions and angles are set, as readAtom places each atom with
    // these two copies.
    recip = mol->getRecipCell();
    M = mol->getFracToOrth();
  } else if (key == "SYMM") {
    mol->setSpaceGroup("Unknown");
    bool ok = false;
    int n = word(w, 2).toInt(&ok, 10);
    if (!ok || n < 0) {
      qWarning() << "Something went wrong when parsing : " << line;
      n = 1;
    }
    mol->setLatmode(w.size() >= 3 ? word(w, 3).simplified() : QString("P"));
    if (w.size() >= 4) mol->setCentro(word(w, 4).contains("CENT") || word(w, 4).contains("cent"));
    QStringList cards;
    // Exactly n lines are taken, comments included. A comment among them therefore leaves fewer
    // cards than n and raises the warning below.
    for (int k = 0; k < n && !atEnd(); ++k) {
      const QString l = next();
      rec.lines << l;
      const QString card = l.simplified().remove(' ');
      // An operator needs two commas once its blanks are removed: " X, Y, Z" becomes "X,Y,Z" and
      // is kept.
      if (!card.startsWith('!') && card.count(',') >= 2) {
        qDebug() << " Adding Operator : " << card;
        cards << card;
      }
    }
    if (cards.size() != n) qWarning() << "Something went wrong when reading sym operators";
    mol->setSymOps(cards);
  } else if (key == "SCALE") {
    mol->scale.clear();
    if (w.size() < 3) return;
    const int n = word(w, 2).toInt();
    // The factors start at word 3, after the keyword and the count: n = 2 checks words 3 and 4. At
    // most eight are checked, whatever count the line states.
    allWithin(w, 3, 2 + std::clamp(n, 0, 8), zlib::kLargestInput, "SCALE FACTOR");
    if (n + 2 != w.size())
      qWarning() << " Found " << w.size() - 2 << " value(s), " << n << " were expected, at line : " << line;
    // Mode words (EXP, ...) are not scale factors: the record itself is kept.
    for (int k = 3; k <= w.size(); ++k) {
      bool ok = false;
      const float v = toFloat(w[k - 1], &ok);
      if (ok) mol->scale << v;
    }
  } else if (key == "FMULT") {
    allWithin(w, 2, 2, zlib::kLargestInput, "FMULT");
    if (w.size() != 2) qWarning() << "A single value for FMULT was expected, found : " << line;
    if (w.size() >= 2) mol->fmult = toFloat(w[1]);
  } else if (key == "UOVER") {
    mol->uover.clear();
    const QString mode = w.last().toUpper();
    // The counts include the keyword and the mode word: 1 + 6 + 1 for ANI and 1 + 1 + 1 for ISO.
    const int need = mode == "ANI" ? 8 : 3;
    if (mode != "ANI" && mode != "ISO") {
      qWarning() << "UOVER must specify ANI or ISO at end of line." << line;
      return;
    }
    if (w.size() < need) {
      qWarning() << (mode == "ANI" ? "Not enough values for UOVER (ANI), 6 are required : "
                                   : "Not enough values for UOVER (ISO), 1 is required : ")
                 << line;
      return;
    }
    if (w.size() > need)
      qWarning() << (mode == "ANI" ? "Too much values for UOVER (ANI), only 6 are required : "
                                   : "Too much values for UOVER (ISO), only 1 is required : ")
                 << line;
    // Reads words 2 to 7 for ANI and word 2 for ISO, which leaves surplus words out. An unreadable
    // word is stored as 0 so that the later values keep their places.
    for (int k = 2; k <= need - 1; ++k) {
      bool ok = false;
      mol->uover << toFloat(w[k - 1], &ok);
      if (!ok) qWarning() << "Number (float) expected, " << w[k - 1] << " found : " << line;
    }
  } else if (key == "EQUIV") {
    // A parameter file may list any number of codes on its EQUIV line
    // (none too): they are kept as the line gives them.
    mol->equiv = w.mid(1).join(' ');
  } else if (key == "SOLVT") {
    // "SOLVT FILE k B" and other mode words: the values are the last two numbers.
    QList<float> values;
    for (int k = 2; k <= w.size(); ++k) {
      bool ok = false;
      const float v = toFloat(w[k - 1], &ok);
      if (ok) values << v;
    }
    if (values.size() < 2) {
      qWarning() << "Missing values for SLVT, 2 values required : " << line;
      return;
    }
    mol->kSol = values[0];
    mol->bSol = values[1];
  } else if (key == "EXTIN") {
    if (w.size() < 2) {
      qWarning() << "Missing values for \"EXTIN\" : " << line;
      return;
    }
    // Keeps everything after the keyword except one separating character, with the spacing inside
    // the text unchanged.
    mol->ext = line.mid(line.indexOf(w[0]) + w[0].size()).mid(1);
  } else if (key == "ANHAR") {
    mol->anhar = QStringList{line};
    while (!atEnd()) {
      const QString l = next();
      rec.lines << l;
      // The blank line that ends the block goes into the record but not into anhar.
      if (l.trimmed().isEmpty()) break;
      mol->anhar << l;
    }
  } else if (key == "DUMMY") {
    bool ok = false;
    const int n = word(w, 2).toInt(&ok, 10);
    dummyNames.clear();
    dummyPositions.clear();
    if (!ok || n < 1) return;
    for (int j = 0; j < n && !atEnd(); ++j) {
      const QString l = next();
      rec.lines << l;
      const QStringList d = words(l);
      if (l.trimmed().isEmpty() || d.size() < 3) {
        qWarning() << " Dummy atom " << j << " is incorrect";
        continue;
      }
      bool first = false;
      d[0].toFloat(&first);
      // A first word that is not a number shifts the coordinates by one. In "0.1 0.2 0.3 X1" they
      // start at word 1, in "DUM 0.1 0.2 0.3 X1" at word 2, and the name is X1 in both.
      const int off = first ? 0 : 1;
      if (d.size() < off + 3) {
        qWarning() << " Invalid dummy atom nb " << j;
        continue;
      }
      for (int c = 0; c < 3; ++c)
        within(d, off + c + 1, -zlib::kLargestCoordinate, zlib::kLargestCoordinate,
               "DUMMY ATOM " + QString::number(j + 1) + " XYZ");
      bool okz = false;
      const arma::fvec3 p = {d[off].toFloat(), d[off + 1].toFloat(), d[off + 2].toFloat(&okz)};
      if (!okz) {
        qWarning() << " Invalid dummy atom nb " << j;
        continue;
      }
      dummyPositions << p;
      // A dummy without a name gets its index from 0 as text. axisReference matches that to "D"
      // and the number from 1, so "0" answers to "D1".
      dummyNames << (d.size() > off + 3 ? d[off + 3] : QString::number(j));
    }
    // Counts the accepted dummies, not the n declared, because axisReference uses it as the bound
    // of its search.
    mol->nbDummyAtoms = dummyPositions.size();
  } else if (key == "KAPPA") {
    if (w.size() < 2) {
      qWarning() << "Incorrect Number of parameters at " << line;
      return;
    }
    bool ok = false;
    int n = w[1].toInt(&ok, 10);
    if (!ok) {
      qWarning() << "Problems while decoding kappa number. " << line;
      qWarning() << "nkap set to 1";
      n = 1;
    }
    mol->kappaLines.clear();
    bool oldFormat = false;
    // Blank and comment lines are not skipped: line k of the record must become entry k - 1 of
    // kappaLines, where setKappasets looks up set k.
    for (int k = 0; k < n && !atEnd(); ++k) {
      const QString l = next();
      rec.lines << l;
      // The refinement program's first format: more than 8 words a line.
      if (k == 0) oldFormat = words(l.mid(1, 99)).size() > 8;
      checkKappa(l, k + 1, oldFormat);
      mol->kappaLines << (l.contains('!') ? l.left(l.indexOf('!')) : l);
    }
    if (mol->kappaLines.size() < n) qWarning() << "The file ends inside the KAPPA record: " << line;
  }
}

// Reads one atom block: the ATOM line, an axes line, a displacement line and, by multipole level,
// no population line (COR), one, two (OCT) or three (HEX). If the file ends early, the atom is
// still added with what was read.
void ZernaReader::readAtom(const QString& line, ParRecord& rec) {
  const int k = ++atomsRead;
  // Limits the updates to about a hundred: with 5000 atoms the dialog changes at every 50th.
  if (progress && declared > 0 && (k % std::max(1, declared / 100) == 0 || k == declared)) {
    progress->setText("Reading atom " + QString::number(k) + "/" + QString::number(declared));
    progress->setValue(k * 100 / declared);
  }
  const QStringList w = words(line);
  if (w.size() < 11)
    qWarning() << " ATOM line with " << w.size() << " words, 11 expected (missing values read as 0): " << line;
  auto* atom = new Atom();
  const QString name = word(w, 3);
  bool ok = false;
  float occupancy = toFloat(word(w, 9));
  // Signed: residues -2 and 2 are two residues, as Zerna reads them.
  int resnum = word(w, 5).toInt(&ok, 10);
  // Without a readable residue number the occupancy is replaced as well, even if its own word was
  // good.
  if (!ok) {
    qWarning() << " Error while reading ATOM line in Zerna file. Setting default values";
    qWarning() << " Line = " << line;
    occupancy = 1.0f;
    resnum = 10;
  }
  QString species = word(w, 11).simplified();
  // The charge is cut off so that the rest can be found among the element properties: "O-" becomes
  // "O" and "Fe+3" becomes "Fe".
  if (species.contains('-')) {
    species = species.left(species.indexOf('-'));
    printInfoLine(QString(" Detected atom nb %1 is an anion ").arg(k));
    printInfoLine(" Actual atomic species is " + species);
  }
  if (species.contains('+')) {
    species = species.left(species.indexOf('+'));
    printInfoLine(QString(" Detected atom nb %1 is a cation ").arg(k));
    printInfoLine(" Actual atomic species is " + species);
  }
  // The suffix sets a flag and is then removed, so "C_v" is looked up as "C".
  if (species.contains("_v")) {
    atom->setVal(true);
    species = species.left(species.indexOf('_'));
    printInfoLine(QString(" Detected atom nb %1 is a valence-only atom type ").arg(k));
    printInfoLine(" Actual atomic species is " + species);
  } else if (species.contains("_c")) {
    atom->setCore(true);
    species = species.left(species.indexOf('_'));
    printInfoLine(QString(" Detected atom nb %1 is a core-only atom type ").arg(k));
    printInfoLine(" Actual atomic species is " + species);
  }
  // From here on species must be a key of Atom::properties, since the radius lookup below
  // dereferences the entry without a test.
  if (!Atom::properties.contains(species)) {
    qWarning() << " Unknow element type : '" + species + "' !";
    qWarning() << " Element " + species + " set to 'Unk'";
    species = "Unk";
  }
  atom->setName(name);
  atom->setAtomLine(line);
  // A final a to e marks a disorder part unless the name is as long as the element symbol: "CAa"
  // with species "C" gives 'a', while "Ca" with species "Ca" gives none.
  const QChar last = name.isEmpty() ? QChar() : name.back();
  atom->setDisorderFlag(QString("abcde").contains(last) && !last.isNull() && name.size() != species.size()
                            ? last.toLatin1()
                            : 0);
  atom->setNumber(nextNumber++);
  atom->setOrtep(55501);
  bool okz = false;
  float x = toFloat(word(w, 6)), y = toFloat(word(w, 7)), z = toFloat(word(w, 8), &okz);
  // z is the last of the three words, so a line cut short anywhere in the coordinates shows up
  // here, and all three are reset together.
  if (!okz) {
    qWarning() << " Error while reading ATOM line in Zerna file. Setting default values";
    qWarning() << " Line = " << line;
    x = y = z = 0.0f;
  }
  {
    const QString who = " OF ATOM " + name;
    // These checks can refuse the whole file, while the defaults above only keep the parse going.
    // They run before the next line is read, so a fault reports the number of the ATOM line.
    within(w, 6, -zlib::kLargestCoordinate, zlib::kLargestCoordinate, "X" + who);
    within(w, 7, -zlib::kLargestCoordinate, zlib::kLargestCoordinate, "Y" + who);
    within(w, 8, -zlib::kLargestCoordinate, zlib::kLargestCoordinate, "Z" + who);
    within(w, 9, zlib::kSmallestOccupancy, zlib::kLargestOccupancy, "OCCUPANCY" + who);
    within(w, 10, -zlib::kLargestInput, zlib::kLargestInput, "MULTIPLICITY" + who);
  }
  atom->setFracCoords(x, y, z);
  const arma::fvec3 p = M * arma::fvec3{x, y, z};
  atom->setOrthCoord(p(0), p(1), p(2));
  bool okm = false;
  float mult = toFloat(word(w, 10), &okm);
  // Zero, negative and unreadable multiplicities all become 1.
  if (!okm || mult < 0.001f) mult = 1.0f;
  atom->setMult(mult);
  atom->setOccupancyFactor(occupancy);
  // A new residue starts whenever the number differs from the previous atom's, so a number that
  // returns later opens a second residue. The name comes from the residue's first atom only.
  if (!haveResidue || resnum != currentResidue) {
    currentResname = word(w, 4);
    mol->appendAmino(new AminoAcid(currentResname, resnum));
    currentResidue = resnum;
    haveResidue = true;
    // Lowered after the residue object has received the original spelling; the water test below
    // compares lower-case names.
    currentResname = currentResname.toLower();
  }
  const bool water = currentResname == "hoh" || currentResname == "h2o" || currentResname == "wat";
  // Must come before the radius lookup, which then uses the "Water" entry. The oxygen and
  // hydrogens of a water keep their own elements.
  if (water && species != "H" && species != "O") species = "Water";
  atom->setChem(species);
  atom->setWater(water);
  atom->setResname(currentResname);
  atom->setResnumber(resnum);
  atom->setVdwRad(Atom::properties.value(species)->vdwRadius);

  // Called once on each way out of readAtom. The coordinates must be set by then, and the last
  // residue is this atom's own because it was appended above if needed.
  auto finish = [&]() {
    mol->updatesExtremes(atom->getCoords());
    mol->updatesExtremesf(atom->getFracCoords());
    mol->addInAdjencyList(atom, false);
    mol->aminos.last()->addAtom(atom);
  };
  auto endOfFile = [&](const char* what) {
    qWarning() << " The file ends inside the block of atom " << name << ": its " << what << " line is missing";
  };

  // Axes line.
  QString axes;
  if (!nextContent(axes, rec)) {
    endOfFile("axes");
    // MON makes SetAxisSystems skip the atom, which has no axis references to resolve. The entry
    // in kappaSets keeps that list aligned with the atoms.
    atom->setMultexp("MON");
    kappaSets << 1;
    atom->setKappasetNb(1);
    finish();
    return;
  }
  QStringList a = words(axes);
  // The three-atom types name a third atom: it joins the second as "a#b"
  // (the refinement writes "3ZX A B C HEX K1", six words).
  const QString t3 = word(a, 1).toUpper();
  if (a.size() >= 6 && (t3 == "3ZX" || t3 == "3BZ" || t3 == "3ZB")) {
    qDebug() << " special axis spotted!";
    // "3ZX A B C HEX K1" becomes "3ZX A B#C HEX K1", which puts the level back at word 4 and the
    // kappa set at word 5, as on an ordinary axes line. SetAxisSystems splits the text at the '#'.
    a[2] = a[2] + "#" + a[3];
    a.removeAt(3);
    qDebug() << a;
  }
  if (a.size() < 5) qWarning() << " Axes line with " << a.size() << " words, 5 expected: " << axes;
  atom->setAxis(word(a, 1).simplified(), word(a, 2).simplified(), word(a, 3).simplified());
  atom->setAxesLine(axes);
  atom->setMultexp(word(a, 4));
  bool okk = false;
  // The leading letter is dropped: "K12" gives set 12.
  int kset = word(a, 5).mid(1).toInt(&okk, 10);
  if (!okk) {
    qWarning() << " Kappa set number was not correclty interpreted in lign " << axes;
    qWarning() << " ...then set to K1 ";
    kset = 1;
  }
  atom->setKappasetNb(kset);
  kappaSets << kset;
  // Returns the text after the first c, or the whole word when c is absent; a missing word stays
  // empty.
  auto after = [](const QString& s, QChar c) { return s.contains(c) ? s.mid(s.indexOf(c) + 1) : s; };
  atom->setConst(after(word(a, 6), 'V'), after(word(a, 7), 'M'), after(word(a, 8), 'Q'));

  // Displacement line.
  QString uline;
  arma::fmat33 U(arma::fill::zeros);
  if (!nextContent(uline, rec)) {
    endOfFile("displacement");
    finish();
    return;
  }
  const QStringList u = words(uline);
  const QString who = name + "_" + QString::number(resnum);
  // Six values are checked for UANI and one otherwise, leaving surplus words unchecked.
  allWithin(u, 2, word(u, 1) == "UANI" ? 7 : 2, zlib::kLargestDisplacement,
            (word(u, 1) == "UANI" ? "UIJ OF ATOM " : "UISO OF ATOM ") + name);
  if (word(u, 1) == "UISO") {
    if (u.size() != 2) qWarning() << " Extra values for Isotropic thermal motion of atom " << who;
    U(0, 0) = U(1, 1) = U(2, 2) = toFloat(word(u, 2));
  } else if (word(u, 1) == "UANI") {
    arma::fmat33 c(arma::fill::zeros);
    if (u.size() == 7) {
      // The file order is U11, U22, U33, U12, U13, U23.
      c(0, 0) = toFloat(u[1]), c(1, 1) = toFloat(u[2]), c(2, 2) = toFloat(u[3]);
      c(0, 1) = c(1, 0) = toFloat(u[4]);
      c(0, 2) = c(2, 0) = toFloat(u[5]);
      c(1, 2) = c(2, 1) = toFloat(u[6]);
    } else {
      qWarning() << " Missing values for Anisotropic thermal motion of atom " << who;
      c(0, 0) = toFloat(word(u, 2));
    }
    // The components are scaled by the reciprocal lengths and then taken to orthogonal axes by M.
    // In a 10 Angstrom cube, U11 = 0.02 becomes 0.02 x 0.1 x 0.1 = 0.0002, and M on both sides
    // brings it back to 0.02.
    for (int j = 0; j < 3; ++j)
      for (int l = 0; l < 3; ++l) c(j, l) *= recip(j) * recip(l);
    U = M * c * M.t();
  } else {
    qWarning() << " Zerna parameter file has neither UISO nor UANI line for atom " << who;
  }
  atom->setUvalues(uline);
  atom->setUij(&U);
  if (!atom->getIsAniso()) {
    // An isotropic tensor needs no diagonalisation: any axes are principal, and the three
    // eigenvalues are equal.
    const arma::fmat33 I(arma::fill::eye);
    const arma::fvec3 e = {U(0, 0), U(0, 0), U(0, 0)};
    atom->setUijEig(&I, &e);
  }

  // Populations.
  const QString level = atom->getMultexp().simplified();
  QStringList pops;
  bool overflow = false;
  // from is the index of the first coefficient on the line. Orders 0 to 2 take 1 + 3 + 5 = 9
  // places, so octupoles start at 9; seven more put hexadecapoles at 16, and their nine end at 24.
  auto fill = [&](const QStringList& vals, int from) {
    allWithin(vals, 1, -1, zlib::kLargestPopulation, "POPULATION OF ATOM " + name);
    for (int i = 0; i < vals.size(); ++i) {
      if (from + i > 24) {
        overflow = true;
        break;
      }
      atom->setPlm(from + i, toFloat(vals[i]));
    }
  };
  // A core-only atom has no population line, so reading one here would consume the start of the
  // next block.
  if (level == "COR") {
    atom->setPval(0.0f);
  } else {
    QString l;
    if (!nextContent(l, rec)) {
      endOfFile("population");
      finish();
      return;
    }
    pops << l;
    const QStringList v = words(l);
    allWithin(v, 1, 1, zlib::kLargestPopulation, "PVAL OF ATOM " + name);
    atom->setPval(toFloat(word(v, 1)));
    fill(v.mid(1), 0);
    if (level == "OCT" || level == "HEX") {
      if (atEnd()) {
        endOfFile("octupole");
      } else {
        // Taken as it stands, even if blank: skipping a blank octupole line would put the
        // hexadecapole values in its place.
        l = next();
        rec.lines << l;
        pops << l;
        fill(words(l), 9);
      }
    }
    if (level == "HEX") {
      if (atEnd()) {
        endOfFile("hexadecapole");
      } else {
        l = next();
        rec.lines << l;
        pops << l;
        fill(words(l), 16);
      }
    }
  }
  if (overflow)
    qWarning() << " More population coefficients than the 25 of a hexadecapole expansion for atom " << who
               << ": the values after the 25th are left out";
  atom->setPopLines(pops);
  finish();
}

// Gathers the file's lines, hands each record to the reader by keyword, then adds the dummies and
// finishes the model. Returns null, with the model deleted, when the file is refused; otherwise
// the caller owns the result.
Molecule* Molecule::readZerna(const char* path) {
  const QString file = QString::fromUtf8(path);
  const QString base = QFileInfo(file).fileName();
  QFile f(file);
  // An existing file that cannot be read is refused like a missing one.
  if (!QFileInfo::exists(file) || !f.open(QIODevice::ReadOnly | QIODevice::Text)) {
    popDialog("Problem with zerna file!", "The selected file " + base + " does not exist !", nullptr,
              QMessageBox::Critical, 1, "OK");
    qCritical() << "The selected file does not exist, or cannot be read!";
    return nullptr;
  }
  if (!checkFile(path, "ZERNA")) {
    popDialog("Problem with zerna file!", "The selected file " + base + " is probably not a valid Zerna file !",
              nullptr, QMessageBox::Critical, 1, "OK");
    qCritical() << " The selected file" << file << " is probably not a valid Zerna file !";
    return nullptr;
  }
  Atom::initProperties();
  QElapsedTimer timer;
  timer.start();
  ZernaReader r;
  {
    QTextStream in(&f);
    while (!in.atEnd()) r.lines << in.readLine();
  }
  f.close();
  ProgressDialog progress("Loading Zerna file", "Processing header. ", nullptr, 0, 100);
  if (!hasDialogHook()) progress.show();
  r.progress = &progress;
  auto* mol = new Molecule();
  r.mol = mol;
  mol->setName(file);
  // Keywords are matched as substrings and the first match wins, so ATOMS must stay before ATOM,
  // or the "ATOMS 120" line would be read as an atom.
  static const char* const kKeys[] = {"STOP",  "CELL",  "SYMM",  "SCALE", "FMULT", "UOVER", "EQUIV",
                                      "SOLVT", "EXTIN", "ANHAR", "DUMMY", "KAPPA", "ATOMS", "ATOM"};
  // The extremes start inverted so that the first atom replaces both ends.
  mol->min = {1000, 1000, 1000};
  mol->max = {-1000, -1000, -1000};
  mol->fMin = {1000, 1000, 1000};
  mol->fMax = {-1000, -1000, -1000};
  while (!r.atEnd()) {
    const QString line = r.next();
    const QString head = line.left(6);
    ParRecord rec;
    rec.lines << line;
    QString key;
    // A '!' among the first six characters makes the line a comment, even if a keyword follows it.
    if (!head.contains('!'))
      for (const char* k : kKeys)
        if (head.contains(k)) {
          key = k;
          break;
        }
    rec.keyword = key;
    if (key == "STOP") {
      mol->records << rec;
      // Nothing after STOP is read or kept in the records.
      break;
    }
    if (key == "ATOMS") {
      progress.setValue(50);
      // A missing or unreadable count gives 0 and is refused like a stated zero.
      const int n = words(line).value(1).toInt();
      if (n <= 0) {
        progress.hide();
        delete mol;
        popDialog("Critical", "There are no atoms in the file!", nullptr, QMessageBox::Critical, 1, "OK");
        qCritical() << "There are no atoms in the file!";
        return nullptr;
      }
      mol->setNbAtoms(n);
      qDebug() << "Nb Atoms in molecule = " << mol->getNbAtoms();
      r.declared = n;
      progress.resetTo(0, 100, 0);
    } else if (key == "ATOM") {
      r.readAtom(line, rec);
    } else if (!key.isEmpty()) {
      r.readHeader(key, line, rec);
    }
    // Consecutive atom blocks make one record; so do comments and unknown lines.
    if (!mol->records.isEmpty() && mol->records.last().keyword == key && (key == "ATOM" || key.isEmpty()))
      mol->records.last().lines << rec.lines;
    else
      mol->records << rec;
  }
  // Without a cell no position can be placed: the refinement refuses it too.
  if (r.fault.isEmpty() && !r.haveCell) r.fault = "no CELL record, the cell is missing";
  // Tested once the whole file is read, since refuse() does not stop the loop; the partly built
  // model is deleted before anything is derived from it.
  if (!r.fault.isEmpty()) {
    progress.hide();
    delete mol;
    const QString why = "The file " + base + " was not loaded: " + r.fault;
    qCritical().noquote() << why;
    popDialog("Problem with zerna file!", why, nullptr, QMessageBox::Critical, 1, "OK");
    return nullptr;
  }
  // The count must match the atoms held because axisReference looks for dummies from index nbAtoms
  // on. If 120 are declared and 118 found, the first dummy sits at 118, not 120.
  if (r.declared > 0 && r.atomsRead != r.declared) {
    qWarning().noquote() << " The file " + base + " declares " + QString::number(r.declared) + " atoms (ATOMS " +
                                QString::number(r.declared) + ") but holds " + QString::number(r.atomsRead) +
                                ": the " + QString::number(r.atomsRead) + " atoms found are shown";
    // The model counts the atoms it holds.
    mol->setNbAtoms(r.atomsRead);
  }
  // Dummies go in after all the atoms, in a residue of their own whose number no other residue
  // uses.
  if (!r.dummyPositions.isEmpty()) {
    progress.resetTo(0, 100, 0);
    QList<int> used;
    for (const AminoAcid* res : mol->aminos) used << res->getNumAmino();
    const int resnum = freeResidueNumber(used.isEmpty() ? 1 : used.last() + 1, used);
    auto* dum = new AminoAcid("Dum", resnum);
    mol->appendAmino(dum);
    for (int j = 0; j < r.dummyPositions.size(); ++j) {
      const arma::fvec3 fp = r.dummyPositions[j];
      const arma::fvec3 p = r.M * fp;
      auto* a = new Atom(r.dummyNames[j], "DUM", resnum, "Dum", r.nextNumber + j, 0, p(0), p(1), p(2), 1.0f, false);
      a->setFracCoords(fp(0), fp(1), fp(2));
      a->setChem("Dum");
      a->setVdwRad(Atom::properties.value("Dum")->vdwRadius);
      a->setOrtep(55501);
      a->setAxis("", "", "");
      // MON makes SetAxisSystems skip the dummy, and kappa set 0 is passed over by setKappasets
      // without a message for "Dum".
      a->setMultexp("MON");
      a->setKappasetNb(0);
      a->setPval(0.0f);
      mol->addInAdjencyList(a, false);
      dum->addAtom(a);
    }
  }
  progress.resetTo(0, 100, 0);
  progress.setText("Finalization.. ");
  mol->finalize("ZERNA");
  progress.setValue(50);
  // The dummies have no entry in kappaSets, so the shared sets are formed among the real atoms
  // only.
  mol->setKappaConstraints(r.kappaSets);
  progress.setValue(100);
  progress.hide();
  qDebug() << "Time elapsed Zerna loading = " << timer.elapsed() << " ms ";
  return mol;
}
