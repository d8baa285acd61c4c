// Reading a least-squares (LSQREF) parameter file: cell, symmetry cards,
// scale factors and fragments of atoms, each fragment one residue and each
// atom a kappa set of its own.
#include <cmath>
#include <memory>

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include "commons/UsefullFunctions.h"
#include "molecule/Molecule.h"

namespace {

// Words are split at spaces only: a tab belongs to its word in these files.
QStringList spaced(const QString& line) { return line.split(' ', Qt::SkipEmptyParts); }
// Gives an empty string past the end, so a short line can be parsed without size checks: toFloat()
// then yields 0 and reports failure through its flag.
QString at(const QStringList& w, int i) { return i < w.size() ? w[i] : QString(); }

// Holds a reference to the caller's stream, so data() and direct readLine() calls share one
// position and may be mixed.
struct LineSource {
  QTextStream& in;
  bool atEnd() const { return in.atEnd(); }
  // The next line that is neither blank nor a comment; false at the end.
  bool data(QString& out) {
    while (!in.atEnd()) {
      const QString l = in.readLine();
      // The simplified copy serves the tests only; the caller gets the raw line, with its tabs
      // intact for spaced().
      const QString s = l.simplified();
      if (s.isEmpty() || s.startsWith('!')) continue;
      out = l;
      return true;
    }
    return false;
  }
};

// Takes the second word of a record header: "SYMM 4" gives 4. A missing or unreadable count gives
// 1 with a warning; zero and negative numbers are returned as they are.
int countOf(const QString& line) {
  bool ok = false;
  const int n = at(spaced(line), 1).toInt(&ok, 10);
  if (ok) return n;
  qWarning().noquote() << "Something went wrong when parsing : \"" + line + "\"";
  return 1;
}

// Levels outside -1 to 4 fall back to "DIP". An unreadable level reaches this as 0, since toInt()
// yields 0 on failure, and so becomes "MON".
QString multipoleKeyword(int level) {
  switch (level) {
    case -1:
    case 0: return "MON";
    case 1: return "DIP";
    case 2: return "QUA";
    case 3: return "OCT";
    case 4: return "HEX";
    default: return "DIP";
  }
}

// Types not in the list pass through unchanged, including an empty one from a short line.
QString axisType(const QString& t) {
  if (t == "BXY") return "bXY";
  if (t == "OXY") return "XY";
  if (t == "BYZ") return "bYZ";
  if (t == "OYZ") return "YZ";
  if (t == "BZX") return "bZX";
  if (t == "OZX") return "ZX";
  return t;
}

}  // namespace

// Reads the file in one pass: the head of a line selects a record, and its branch consumes the
// data lines that belong to it. CELL has to come before FRAG for atoms to use the cell, since
// recip and F are copied there. Running out of lines ends the loop, but the molecule is still
// finalized and returned with what was read. The caller owns the result.
Molecule* Molecule::readLSQREF(const char* path) {
  const QString file = QString::fromUtf8(path);
  const QString shortName = QFileInfo(file).fileName();
  if (!QFileInfo::exists(file)) {
    popDialog("Problem with LSQREF file!", "The selected file " + shortName + " does not exist !", nullptr,
              QMessageBox::Critical, 1, "OK");
    qCritical() << "The selected file does not exist, or cannot be read!";
    return nullptr;
  }
  if (!checkFile(path, "LSQREF")) {
    popDialog("Problem with LSQREF file!", "The selected file " + shortName + " is probably not a valid LSQREF file !",
              nullptr, QMessageBox::Critical, 1, "OK");
    qCritical() << " The selected file" << file << " is probably not a valid LSQREF file !";
    return nullptr;
  }
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return nullptr;
  QTextStream in(&f);
  LineSource src{in};
  auto mol = std::make_unique<Molecule>();
  mol->setName(file);
  // Needed before the species lookups in Atom::properties below.
  Atom::initProperties();
  mol->min = {1000, 1000, 1000};
  mol->max = {-1000, -1000, -1000};
  mol->fMin = {1000, 1000, 1000};
  mol->fMax = {-1000, -1000, -1000};

  // Atoms before any cell block get the unit conversion.
  arma::fvec3 recip{1, 1, 1};
  arma::fmat33 F(arma::fill::eye);
  int fragment = 0, atomIndex = 0, atomNumber = 0, total = 0;
  QList<int> kappaSets;

  QString line;
  bool pending = false;  // a line already read that must be classified
  // pending is tested as well because the last line of the file may already have been taken from
  // the stream by the FRAG branch.
  while (pending || !in.atEnd()) {
    if (!pending) line = in.readLine();
    pending = false;
    // Only the first six characters decide, so a keyword further right is ignored, and an
    // exclamation mark among them skips the line.
    const QString head = line.left(6);
    if (head.contains('!')) continue;
    if (head.contains("CELL")) {
      QString cell, ignored;
      if (!src.data(cell)) break;
      const QStringList w = spaced(cell);
      mol->setDimensions(at(w, 0).toFloat(), at(w, 1).toFloat(), at(w, 2).toFloat());
      mol->setAngles(at(w, 3).toFloat(), at(w, 4).toFloat(), at(w, 5).toFloat());
      // One more data line belongs to the block. It is consumed here so that it is not classified
      // as a record header.
      src.data(ignored);
      // Dimensions and angles must be set first; the reciprocal lengths and the matrix read next
      // derive from them.
      mol->setRecipeCell();
      const arma::fvec6 r = mol->getRecipCell();
      recip = {r(0), r(1), r(2)};
      F = mol->getFracToOrth();
    } else if (head.contains("SYMM")) {
      mol->setSpaceGroup("Unknown");
      const int n = countOf(line);
      mol->setCentro(false);
      QStringList cards;
      for (int i = 0; i < n; ++i) {
        QString l;
        if (!src.data(l)) break;
        l.remove(' ');
        // n counts lines read, not cards accepted. A line needs two commas to be kept, such as "x,
        // y+1/2, z", stored as "x,y+1/2,z"; a rejected line shows up in the size check below.
        if (!l.startsWith('!') && l.count(',') >= 2) {
          qDebug() << " Adding Operator : " << l;
          cards << l;
        }
      }
      if (cards.size() != n) qWarning() << "Something went wrong when reading sym operators";
      mol->setSymOps(cards);
    } else if (head.contains("SCAL")) {
      const int n = countOf(line);
      mol->scale.clear();
      QString l;
      if (!src.data(l)) break;
      const QStringList w = spaced(l);
      for (const QString& v : w) mol->scale << v.toFloat();
      // A mismatch is only reported; every value on the line has already been kept.
      if (w.size() != n)
        qWarning().noquote() << " Found " << w.size() << " value(s), " << n
                             << " were expected, at line : \"" + l + "\"";
    } else if (head.contains("FRAG")) {
      const int n = countOf(line);
      ++fragment;
      const QString resname = "RE" + QString::number(fragment);
      // The residue is appended before the count is tested, so a fragment declaring no atoms still
      // yields one and later numbers stay in step with the file.
      auto* res = new AminoAcid(resname, fragment);
      mol->appendAmino(res);
      QString title;
      src.data(title);
      total += std::max(0, n);
      if (n <= 0) continue;
      QString current;
      if (!src.data(current)) break;
      QString speciesText;
      bool ended = false;
      // On entry to each pass current holds the atom's first line; the end of the pass stores the
      // next one there.
      for (int i = 0; i < n && !ended; ++i) {
        const QStringList w = spaced(current);
        // A raw pointer until finish() hands it to the adjacency list and the residue, so every
        // way out of this pass must go through finish().
        auto* atom = new Atom();
        atom->setName(at(w, 0));
        atom->setResname(resname);
        atom->setResnumber(fragment);
        ++atomIndex;
        bool okz = false;
        // Only z is checked. As it is the last of the three words, a line cut short fails here,
        // and all three coordinates are then reset to 0.
        float x = at(w, 3).toFloat(), y = at(w, 4).toFloat(), z = at(w, 5).toFloat(&okz);
        if (!okz) {
          qWarning() << " Error while reading ATOM line in Zerna file. Setting default values";
          qWarning().noquote() << " Line = \"" + current + "\"";
          x = y = z = 0.0f;
        }
        atom->setFracCoords(x, y, z);
        const arma::fvec3 p = F * arma::fvec3{x, y, z};
        atom->setOrthCoord(p(0), p(1), p(2));
        mol->updatesExtremes(p);
        mol->updatesExtremesf({x, y, z});

        QString species = at(w, 7).simplified();
        // Removes one lower-case prefix: "cO" becomes "O", while "Cl" is untouched because the
        // test is case-sensitive.
        if (species.startsWith('c') || species.startsWith('v')) species.remove(0, 1);
        // Collected before suffixes are cut or unknown names replaced, so the water test at the
        // end of the fragment sees the names as written.
        speciesText += species;
        if (!Atom::properties.contains(species)) {
          // Suffixes are examined only for names without properties of their own. The size test
          // guarantees that something remains after the two characters are cut.
          const bool valence = species.size() >= 3 && species.endsWith("_v");
          const bool core = !valence && species.size() >= 3 && species.endsWith("_c");
          if (valence || core) {
            printInfoLine(QString(" Detected atom nb %1").arg(atomIndex) +
                          (valence ? " is a valence-only atom type " : " is a core-only atom type "));
            species.chop(2);
            printInfoLine(" Actual atomic species is " + species);
            if (valence)
              atom->setVal(true);
            else
              atom->setCore(true);
          }
        }
        // Looked up again because the suffix may have gone. finish() dereferences the properties
        // of species, so the name must be settled here.
        if (!Atom::properties.contains(species)) {
          qWarning() << " Unknown element type : '" + species + "' !";
          qWarning() << " Element " + species + " set to 'Unk'";
          species = "Unk";
        }
        atom->setDisorderFlag(0);
        atom->setOrtep(55501);
        atom->setMultexp("DIP");
        // Runs from 0 across all fragments, whereas atomIndex runs from 1: the first atom has
        // number 0 and kappa set 1.
        atom->setNumber(atomNumber++);
        atom->setChem(species);
        bool okOcc = false;
        float occ = at(w, 6).toFloat(&okOcc);
        if (!okOcc) {
          qWarning().noquote() << "Something went wrong when parsing : \"" + current + "\"";
          occ = 1.0f;
        }
        atom->setOccupancyFactor(occ);
        const int kind = at(w, 2).toInt();
        const QString who = "\"" + atom->getName() + "\"_" + QString::number(fragment);

        // Called exactly once per atom, either when the file breaks off or after the populations.
        auto finish = [&]() {
          atom->setWater(false);
          atom->setVdwRad(Atom::properties.value(species)->vdwRadius);
          mol->addInAdjencyList(atom, false);
          res->addAtom(atom);
        };
        QString uline, axes, level, pval, kappa;
        // Five data lines follow in fixed order, and the short-circuit reads them one by one. If
        // one is missing, the atom is kept with its position, occupancy and the defaults set
        // above.
        if (!src.data(uline) || !src.data(axes) || !src.data(level) || !src.data(pval) || !src.data(kappa)) {
          qWarning() << " The file ends inside the block of atom " << who;
          finish();
          ended = true;
          break;
        }
        // Displacements: crystallographic U in the reciprocal-axis convention.
        arma::fmat33 U(arma::fill::zeros);
        const QStringList u = spaced(uline);
        if (kind == 2) {
          arma::fmat33 c(arma::fill::zeros);
          if (u.size() == 6) {
            // The file order is 11, 22, 33, 12, 13, 23. With any other number of words only the
            // first is used, as the 11 element.
            c(0, 0) = u[0].toFloat(), c(1, 1) = u[1].toFloat(), c(2, 2) = u[2].toFloat();
            c(0, 1) = c(1, 0) = u[3].toFloat();
            c(0, 2) = c(2, 0) = u[4].toFloat();
            c(1, 2) = c(2, 1) = u[5].toFloat();
          } else {
            qWarning().noquote() << " Missing values for Anisotropic thermal motion of atom " + who;
            c(0, 0) = at(u, 0).toFloat();
          }
          for (int j = 0; j < 3; ++j)
            for (int l = 0; l < 3; ++l)
              c(j, l) = static_cast<float>(c(j, l) * 39.478418 * recip(j) * recip(l)) / 39.478416f;
          U = F * c * F.t();
        } else if (kind == 1) {
          if (u.size() != 6) qWarning().noquote() << " Extra values for Isotropic thermal motion of atom " + who;
          U(0, 0) = U(1, 1) = U(2, 2) = at(u, 0).toFloat();
        }
        atom->setUvalues(uline);
        atom->setUij(&U);
        // For an atom that is not anisotropic the axes are the identity and the three eigenvalues
        // are equal, so no decomposition is needed.
        if (!atom->getIsAniso()) {
          const arma::fmat33 I(arma::fill::eye);
          const arma::fvec3 e = {U(0, 0), U(0, 0), U(0, 0)};
          atom->setUijEig(&I, &e);
        }
        const QStringList a = spaced(axes);
        atom->setAxis(axisType(at(a, 0).simplified()), at(a, 1).simplified(), at(a, 2).simplified());
        atom->setMultexp(multipoleKeyword(at(spaced(level), 0).toInt()));
        atom->setPval(at(spaced(pval), 0).toFloat());
        const QString kw = at(spaced(kappa), 0);
        // The kappa line, the set number and the kappaSets entry are added together, so set k
        // refers to the k-th line.
        mol->kappaLines << kw + " 1.000000";
        atom->setKappasetNb(atomIndex);
        kappaSets << atomIndex;
        atom->setKappa(kw.toFloat());
        // Multipole populations are passed over; the first line without a
        // decimal point opens the next atom or the next record.
        QString next;
        bool have = false;
        while (src.data(next)) {
          // "0.012 -0.300" is passed over as populations, while an atom name or "FRAG" stops the
          // loop.
          if (!at(spaced(next), 0).contains('.')) {
            have = true;
            break;
          }
        }
        finish();
        if (!have) {
          ended = true;
        } else if (i + 1 < n) {
          current = next;
        } else {
          // A record right after the last populations is still read.
          line = next;
          pending = true;
        }
      }
      // Has to follow the atom loop, since finish() clears the flag. Both the declared and the
      // actual count must be 3, and the species must read H, O, H in one of the three possible
      // orders.
      if (n == 3 && res->getNbAtom() == 3 &&
          (speciesText == "HOH" || speciesText == "HHO" || speciesText == "OHH"))
        for (int j = 0; j < 3; ++j) res->getAtom(j)->setWater(true);
    }
  }
  mol->setNbAtoms(total);
  mol->finalize("LSQREF");
  mol->setKappaConstraints(kappaSets);
  qDebug() << "number of atoms: " << mol->getNbAtoms();
  return mol.release();
}
