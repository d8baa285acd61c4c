// Selection writers: the selected atoms as XYZ, or as PDB with a dummy
// hydrogen at the far atom of every cut bond.
#include "selection/advancedselectionWrite.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include "commons/UsefullFunctions.h"

#include "molecule/Molecule.h"

// Neither the count nor the numbers are checked: each one must be an atom of the model. A number
// listed twice gives two rows, and since the count in the first line is the list's size, the two
// still agree.
int writeCurrentSelectionXYZ(Molecule* mol, const QList<int>& selection, QString path) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) return -1;
  QString out = QString::number(selection.size()) + "\nCoordinates exported from " + mol->getName() + "\n";
  // Atoms of type "Unk" are written like the others; the caller learns of them through the
  // returned count, so 0 means that each atom had a known type.
  int unknown = 0;
  for (int i : selection) {
    const Atom* a = mol->getAtom(i);
    if (a->getChem() == "Unk") ++unknown;
    // Fixed columns, 6 for the symbol and 8 for each coordinate: 1.5 becomes "   1.500".
    // rightJustified pads but does not cut, so -1000.123 takes 9 columns and pushes the rest of
    // its row along.
    out += a->getChem().rightJustified(6) + QString::number(a->getXorth(), 'f', 3).rightJustified(8) +
           QString::number(a->getYorth(), 'f', 3).rightJustified(8) +
           QString::number(a->getZorth(), 'f', 3).rightJustified(8) + "\n";
  }
  return finishFile(file, out) ? unknown : -1;
}

int writeCurrentSelectionPDB(Molecule* mol, const QList<int>& selection, QString path) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) return -1;
  // A set, because the membership test runs for every bond of every selected atom.
  const QSet<int> chosen(selection.begin(), selection.end());
  QString out = pdbCellRecords(mol);
  QList<int> boundary;
  QSet<int> seen;
  int serial = 0, warnings = 0;
  for (int s : selection) {
    out += pdbAtomRecords(mol->getAtom(s), ++serial, false, warnings);
    for (const Atom* b : *mol->getLinkedAtoms(s)) {
      const int m = b->getNumber();
      // A far atom reached through several cut bonds gets one dummy, not one per bond. The
      // boundary list keeps the order of first meeting, which fixes the dummies' names and
      // serials.
      if (chosen.contains(m) || seen.contains(m)) continue;
      seen.insert(m);
      boundary << m;
    }
  }
  out += "REMARK  ************  Dummy H atoms filling broken bonds *********** \n";
  QList<int> used;
  for (int s : selection) used << mol->getAtom(s)->getResnumber();
  // The dummies share one residue, whose number is searched from one above the last selected
  // atom's residue so that it does not fall on a residue already written. An empty selection has
  // no last entry to read, hence the fixed 1.
  const int resnum = selection.isEmpty() ? 1 : freeResidueNumber(used.last() + 1, used);
  for (int k = 0; k < boundary.size(); ++k) {
    const Atom* b = mol->getAtom(boundary[k]);
    QString name = "D" + QString::number(k + 1);
    // Pads the name to the five columns behind the serial: "D1" gives "  D1 ", "D10" gives "  D10"
    // and "D100" gives " D100".
    if (name.size() == 2) name = "  " + name + " ";
    else if (name.size() == 3) name = "  " + name;
    else if (name.size() == 4) name = " " + name;
    // Serials go on from the selected atoms: with 3 of them, the first dummy is 4. The widths put
    // the coordinates at column 31 and the element in columns 77 and 78.
    out += "ATOM  " + QString::number(selection.size() + k + 1).rightJustified(5) + name.rightJustified(5) + " " +
           "DUM" + QString::number(resnum).rightJustified(6) + "    " +
           QString::number(b->getXorth(), 'f', 3).rightJustified(8) +
           QString::number(b->getYorth(), 'f', 3).rightJustified(8) +
           QString::number(b->getZorth(), 'f', 3).rightJustified(8) +
           QString::number(b->getOccupancy(), 'f', 2).rightJustified(6) +
           QString::number(b->getBFactor(), 'f', 2).rightJustified(6) + QString("H").rightJustified(12) + "\n";
  }
  out += "END\n";
  return finishFile(file, out) ? warnings : -1;
}

namespace {

// One call of the selection's parameter-file writer: the selected flags and
// the blocks being built.
struct SelectionWriter {
  // writeCurrentSelection must fill codes, matesForm, selected, places and S before the first
  // writeAtom, because references are resolved against the full list of kept atoms and dummy
  // numbers start behind S.
  Molecule* mol = nullptr;
  QList<int> codes;  // distinct symmetry codes of the selected atoms, ascending
  bool matesForm = false;
  std::vector<char> selected;
  int S = 0, written = 0, dummies = 0, warnings = 0;
  QString dummyBlock, atomBlock;

  // Written atoms: their places and their numbers in the subset.
  std::vector<std::pair<arma::fvec3, int>> places;
  // The key is the written text of the point, five decimals for each coordinate, so references
  // that print alike share one dummy.
  QHash<QString, int> pointDummy;  // dummy added at a point -> its number

  // A reference of atom a (of residue res) read as the refinement reads it,
  // written in a form the subset resolves to the same point: names of atoms
  // kept as written, atom numbers renumbered, and a dummy atom at the place
  // of an atom not kept, of a symmetry copy (the subset has no operators
  // but the identity) or of a dummy.
  QString reference(Atom* a, AminoAcid* res, const QString& t, bool mate, int ci, QStringList& notes) {
    // For an atom of a symmetry copy, the reference is resolved from its counterpart under code
    // 55501, found by name and residue number; the resulting point is then carried over to the
    // copy below.
    const int own = res->getOrtep() == 55501 ? a->getNumber() : mol->getAtom(a->getName(), res->getNumAmino(), 55501);
    arma::fvec3 p;
    bool away = false;
    if (own < 0 || !mol->axisReference(own, t, p, away)) {
      notes << "! WARNING : Axis atom " + t + " of atom " + a->getName() + " is not in the model; kept as written.";
      ++warnings;
      return t + " ";
    }
    if (mate) {
      // The operator acts on fractional coordinates: p is converted, multiplied by the 3x3 part,
      // shifted by the fourth column and converted back. Without an operator the point stays where
      // it was.
      const std::unique_ptr<arma::fmat> op = mol->getSymopFromOrtep(QString::number(res->getOrtep()));
      if (op) p = mol->getFracToOrth() * (op->cols(0, 2) * (mol->getOrthToFrac() * p) + op->col(3));
    }
    // A reference pointing away from its atom has its sign put back in front of a number. One kept
    // by name needs no sign added, since its text is returned as written.
    const QString sign = away ? "-" : "";
    static const QRegularExpression kNumber("^-?[0-9]+$");
    const bool named = !kNumber.match(t).hasMatch() && !t.contains("SYM", Qt::CaseInsensitive) &&
                       !t.toUpper().startsWith("0_D") && !t.toUpper().startsWith("-0_D");
    for (const auto& [q, number] : places)
      if (arma::norm(q - p) < 0.01f) {
        // Only a reference written by name may stay a name. If it holds "_" and belongs to a copy,
        // it gets the same prefix as the residue number in that copy's ATOM line, so that the two
        // match.
        if (named) return (mate && t.contains('_') ? parCopyPrefixed(ci, t) : t) + " ";
        return sign + QString::number(number) + " ";
      }
    const arma::fvec3 f = mol->getOrthToFrac() * p;
    const QString xyz = parFixed(f(0), 5) + " " + parFixed(f(1), 5) + " " + parFixed(f(2), 5);
    if (!pointDummy.contains(xyz)) {
      dummyBlock += "DUMY " + xyz + "\n";
      ++dummies;
      // The number is the dummy's place after all S atoms: with S = 40 and two dummies already
      // there, the new one is 43. It holds because each line added to dummyBlock raises dummies by
      // one, here and for the "Dum" residues.
      pointDummy.insert(xyz, S + dummies);
    }
    return sign + QString::number(pointDummy.value(xyz)) + " ";
  }

  void writeAtom(Atom* a, AminoAcid* res) {
    QStringList notes;
    QString out;
    const bool mate = matesForm && res->getOrtep() != 55501;
    // Counted from 1 in the ascending list of codes, the same order in which the header names
    // them.
    const int ci = codes.indexOf(res->getOrtep()) + 1;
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
    // Writing also refreshes the fractional coordinates kept in the model's atom.
    a->setFracCoords(f(0), f(1), f(2));
    static const QRegularExpression kSpace("\\s+");
    const QStringList aw = a->getAtomLine().split(kSpace, Qt::SkipEmptyParts);
    // The subset has the identity alone: an atom on a special position of
    // the crystal is whole in it (multiplicity 1, its occupancy kept).
    const QString species = aw.size() >= 11 ? aw.mid(10).join(" ") : a->getChem();
    // The running number must equal the one stored in places for this atom. It does because the
    // main loop visits residues and atoms in the same order, with the same tests, as the loop that
    // filled places.
    out += "ATOM " + QString::number(++written) + " " + name + " " + rname + " " +
           (mate ? parCopyPrefixed(ci, QString::number(res->getNumAmino())) : QString::number(res->getNumAmino())) +
           " " + parFixed(f(0), 6) +
           " " + parFixed(f(1), 6) + " " + parFixed(f(2), 6) + " " + parFixed(a->getOccupancy(), 4) + " " +
           "1 " + species + "\n";

    QString axes;
    if (a->getAxis_stype().isEmpty()) {
      // A missing field gets a placeholder, a note and a warning, so that the fields after it keep
      // their position in the line. The pieces carry their own trailing space.
      axes += "N/A ";
      notes << "! WARNING : Axis type is missing.";
      ++warnings;
    } else {
      axes += a->getAxis_stype() + " ";
    }
    auto refs = [&](const QString& text) {
      if (text.isEmpty()) {
        axes += "N/A ";
        notes << "! WARNING : Axis definition is missing.";
        ++warnings;
        return;
      }
      // A three-atom frame keeps its third atom behind "#".
      for (const QString& t : text.split('#')) axes += reference(a, res, t, mate, ci, notes);
    };
    refs(a->getAxis_first());
    refs(a->getAxis_second());
    if (a->getMultexp().isEmpty()) {
      axes += "MON";
      notes << "! WARNING : Multipolar expansion is missing. MON assumed.";
      ++warnings;
    } else {
      axes += a->getMultexp();
    }
    axes += " K" + QString::number(a->getKappaSetNb());
    auto constraint = [&](const QString& letter, const QString& text) {
      if (text.isEmpty()) {
        axes += " " + letter + "0";
        notes << "! WARNING : Missing value, " + letter + "0 assumed.";
        ++warnings;
      } else {
        axes += " " + letter + (mate && text.contains('_') ? parCopyPrefixed(ci, text) : text);
      }
    };
    constraint("V", a->getConst_val());
    constraint("M", a->getConst_mul());
    constraint("Q", a->getConst_occ());
    out += axes + "\n";
    out += parDisplacementAndPopulations(mol, a, notes, warnings);
    for (const QString& n : notes) out += n + "\n";
    out += "\n";
    atomBlock += out;
  }
};

}  // namespace

int writeCurrentSelection(Molecule* mol, const QList<int>& selection, QString path) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) return -1;
  ProgressDialog progress("Exportation in progress", "Please wait as ZernaViewer saves the file...", nullptr, 0,
                          2 * selection.size() + 15);
  if (!hasDialogHook()) progress.show();
  SelectionWriter w;
  w.mol = mol;
  const int total = mol->getNbAtomsInModel();
  w.selected.assign(total, 0);
  // Numbers outside the model are skipped here and below. As the selected flags are per atom, a
  // number listed twice is written once, unlike in the XYZ file.
  for (int i : selection)
    if (i >= 0 && i < total && !w.codes.contains(mol->getAtom(i)->getOrtep())) w.codes << mol->getAtom(i)->getOrtep();
  std::sort(w.codes.begin(), w.codes.end());
  w.matesForm = !w.codes.isEmpty();

  QString out = parCellRecord(mol) + "\n";
  progress.increaseValue(1);
  QList<Symop*> cards;
  for (Symop* s : mol->getSymops())
    if (s->is_primitive()) cards << s;
  if (w.matesForm) {
    // The selected atoms are the file's atoms: a centring letter would make
    // the reader add their centred images (twice the atoms of a selection
    // that holds a copy and its centred one).
    out += "SYMM 1 P \nX, Y, Z\n! The following symops were used to obtain the symmates : ";
    for (int c : w.codes) out += QString::number(c) + " ";
    out += "\n";
    for (Symop* s : cards) out += "! " + s->get_symline() + "\n";
  } else {
    // Reached when no listed number is an atom of the model; the crystal's own operators are then
    // kept as active lines instead of remarks.
    out += "SYMM " + QString::number(cards.size()) + " " + mol->getLatmode() + " " +
           (mol->getCentro() ? "CENTRO" : "") + "\n";
    if (cards.isEmpty()) {
      out += "! WARNING : No symmetry operator found.\n";
      ++w.warnings;
    }
    for (Symop* s : cards) out += s->get_symline() + "\n";
  }
  out += "\n";
  progress.increaseValue(2);
  out += parHeaderValues(mol, w.warnings);
  progress.increaseValue(6);

  progress.setText("Computing dependancy lists and indexation of atoms...");
  for (int i : selection) {
    if (i < 0 || i >= total) continue;
    w.selected[i] = 1;
    progress.increaseValue(1);
  }
  // The atoms written, in the order written; the dummy atoms follow them.
  for (AminoAcid* res : mol->getAminos())
    if (res->getName().compare("Dum", Qt::CaseInsensitive) != 0)
      for (Atom* a : *res->getListAtom())
        if (w.selected[a->getNumber()]) w.places.emplace_back(a->getCoords(), ++w.S);
  progress.setText("Please wait as ZernaViewer saves the file...");

  int dummyResidueAtoms = 0;
  // Both blocks are built in memory before any of them goes out: the DUMMY count stands ahead of
  // the atoms, yet writing the atoms is what creates further dummies. Atoms of "Dum" residues are
  // all taken, selected or not.
  for (AminoAcid* res : mol->getAminos()) {
    if (res->getName().compare("Dum", Qt::CaseInsensitive) == 0) {
      for (Atom* a : *res->getListAtom()) {
        const arma::fvec3 f = mol->getOrthToFrac() * a->getCoords();
        a->setFracCoords(f(0), f(1), f(2));
        w.dummyBlock += parDummyLine(mol, a, dummyResidueAtoms);
        ++w.dummies;
        ++dummyResidueAtoms;
      }
    } else {
      for (Atom* a : *res->getListAtom())
        if (w.selected[a->getNumber()]) w.writeAtom(a, res);
    }
    progress.increaseValue(res->getNbAtom());
  }

  progress.setText("Writing : DUMMY data");
  out += "DUMMY " + QString::number(w.dummies) + "\n" + w.dummyBlock + "\n";
  progress.setText("Writing : KAPPA data");
  // The kappa sets are copied whole and in order, so that the K number of each atom still points
  // to its set.
  out += "KAPPA " + QString::number(mol->getKappa().size()) + "\n";
  for (const QString& k : mol->getKappa()) out += k + "\n";
  out += "\n";
  progress.increaseValue(2);
  progress.setText("Writing : ATOM data");
  out += "ATOMS " + QString::number(w.written) + "\n\n";
  progress.increaseValue(1);
  out += w.atomBlock;
  progress.increaseValue(1);
  progress.setText("Writing : ANHAR data");
  for (const QString& l : mol->getAnhar()) out += l + "\n";
  progress.increaseValue(1);
  progress.setText("End of exportation...");
  out += "\nSTOP";
  if (!finishFile(file, out)) return -1;
  progress.hide();
  if (w.warnings > 0)
    qWarning() << "File exportation finished with " << w.warnings << " warnings. Check the file for further details.";
  else
    printInfoLine("File exportation successful.");
  return w.warnings;
}
