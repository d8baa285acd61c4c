// Selection writers: the selected atoms as XYZ, or as PDB with a dummy
// hydrogen at the far atom of every cut bond.
#include "selection/advancedselectionWrite.h"

#include <algorithm>
#include <vector>

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include "commons/UsefullFunctions.h"

#include "molecule/Molecule.h"

int writeCurrentSelectionXYZ(Molecule* mol, const QList<int>& selection, QString path) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) return -1;
  QString out = QString::number(selection.size()) + "\nCoordinates exported from " + mol->getName() + "\n";
  int unknown = 0;
  for (int i : selection) {
    const Atom* a = mol->getAtom(i);
    if (a->getChem() == "Unk") ++unknown;
    out += a->getChem().rightJustified(6) + QString::number(a->getXorth(), 'f', 3).rightJustified(8) +
           QString::number(a->getYorth(), 'f', 3).rightJustified(8) +
           QString::number(a->getZorth(), 'f', 3).rightJustified(8) + "\n";
  }
  return finishFile(file, out) ? unknown : -1;
}

int writeCurrentSelectionPDB(Molecule* mol, const QList<int>& selection, QString path) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) return -1;
  const QSet<int> chosen(selection.begin(), selection.end());
  QString out = pdbCellRecords(mol);
  QList<int> boundary;
  QSet<int> seen;
  int serial = 0, warnings = 0;
  for (int s : selection) {
    out += pdbAtomRecords(mol->getAtom(s), ++serial, false, warnings);
    for (const Atom* b : *mol->getLinkedAtoms(s)) {
      const int m = b->getNumber();
      if (chosen.contains(m) || seen.contains(m)) continue;
      seen.insert(m);
      boundary << m;
    }
  }
  out += "REMARK  ************  Dummy H atoms filling broken bonds *********** \n";
  const int resnum = selection.isEmpty() ? 1 : mol->getAtom(selection.last())->getResnumber() + 1;
  for (int k = 0; k < boundary.size(); ++k) {
    const Atom* b = mol->getAtom(boundary[k]);
    QString name = "D" + QString::number(k + 1);
    if (name.size() == 2) name = "  " + name + " ";
    else if (name.size() == 3) name = "  " + name;
    else if (name.size() == 4) name = " " + name;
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

bool isInteger(const QString& s) {
  bool ok = false;
  s.toInt(&ok, 10);
  return ok;
}

// One call of the selection's parameter-file writer: the name table, the
// selected and replaced flags and the blocks being built.
struct SelectionWriter {
  Molecule* mol = nullptr;
  QList<int> codes;  // distinct symmetry codes of the selected atoms, ascending
  bool matesForm = false;
  QHash<int, QHash<QString, int>> names;  // residue number -> name -> atom
  std::vector<char> selected, replaced;
  QHash<int, int> dummyNumber;  // replaced atom -> number it is referred to by
  int S = 0, written = 0, dummies = 0, warnings = 0;
  QString dummyBlock, atomBlock;

  int total() const { return static_cast<int>(selected.size()); }

  // The atom a reference designates, -1 when it designates none.
  int resolve(const Atom* a, const QString& t) const {
    const bool numeric = isInteger(t) || t.toUpper().contains("0_D");
    auto lookup = [&](int resnum, const QString& name) {
      const auto r = names.constFind(resnum);
      if (r == names.constEnd()) return -1;
      return r->value(name, -1);  // a name the residue lacks designates no atom
    };
    if (!numeric) {
      const QStringList parts = t.split('_');
      if (parts.size() == 2 && isInteger(parts[0])) return lookup(parts[0].toInt(), parts[1]);
      return lookup(a->getResnumber(), t);
    }
    if (isInteger(t)) return lookup(mol->getDummyAANumber(), t);
    const int n = t.mid(3).toInt() + mol->getNbAtoms();
    return n >= 0 && n < total() ? n : -1;
  }

  QString reference(const Atom* a, const QString& t, bool mate, int ci, QStringList& notes) {
    const int n = resolve(a, t);
    if (n < 0) {
      notes << "! WARNING : Axis atom " + t + " of atom " + a->getName() + " is not in the model; kept as written.";
      ++warnings;
      return t + " ";
    }
    if (selected[n]) return (mate && t.contains('_') ? QString::number(ci) + t : t) + " ";
    if (!replaced[n]) {
      replaced[n] = 1;
      Atom* d = mol->getAtom(n);
      const arma::fvec3 f = mol->getOrthToFrac() * d->getCoords();
      d->setFracCoords(f(0), f(1), f(2));
      dummyBlock += "DUMY " + parFixed(f(0), 5) + " " + parFixed(f(1), 5) + " " + parFixed(f(2), 5) + "\n";
      ++dummies;
      dummyNumber[n] = S + dummies;
    }
    return QString::number(dummyNumber.value(n)) + " ";
  }

  void writeAtom(Atom* a, AminoAcid* res) {
    QStringList notes;
    QString out;
    const bool mate = matesForm && res->getOrtep() != 55501;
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
    a->setFracCoords(f(0), f(1), f(2));
    static const QRegularExpression kSpace("\\s+");
    const QStringList aw = a->getAtomLine().split(kSpace, Qt::SkipEmptyParts);
    const QString species = aw.size() >= 11 ? aw.mid(10).join(" ") : a->getChem();
    out += "ATOM " + QString::number(++written) + " " + name + " " + rname + " " +
           (mate ? QString::number(ci) : QString()) + QString::number(res->getNumAmino()) + " " + parFixed(f(0), 6) +
           " " + parFixed(f(1), 6) + " " + parFixed(f(2), 6) + " " + parFixed(a->getOccupancy(), 4) + " " +
           parFixed(a->getMult(), 0) + " " + species + "\n";

    QString axes;
    if (a->getAxis_stype().isEmpty()) {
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
      for (const QString& t : text.split('#')) axes += reference(a, t, mate, ci, notes);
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
        axes += " " + letter + (mate && text.contains('_') ? QString::number(ci) : QString()) + text;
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
  w.replaced.assign(total, 0);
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
    out += "SYMM 1 " + mol->getLatmode() + " \nX, Y, Z\n! The following symops were used to obtain the symmates : ";
    for (int c : w.codes) out += QString::number(c) + " ";
    out += "\n";
    for (Symop* s : cards) out += "! " + s->get_symline() + "\n";
  } else {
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
  for (AminoAcid* res : mol->getAminos()) {
    QHash<QString, int> table;
    for (Atom* a : *res->getListAtom()) table.insert(a->getName(), a->getNumber());
    w.names.insert(res->getNumAmino(), table);  // the last residue of a number owns it
  }
  for (int i : selection) {
    if (i < 0 || i >= total) continue;
    w.selected[i] = 1;
    if (!isInteger(mol->getAtom(i)->getName())) ++w.S;
    progress.increaseValue(1);
  }
  progress.setText("Please wait as ZernaViewer saves the file...");

  int dummyResidueAtoms = 0;
  for (AminoAcid* res : mol->getAminos()) {
    if (res->getName().compare("Dum", Qt::CaseInsensitive) == 0) {
      for (Atom* a : *res->getListAtom()) {
        const arma::fvec3 f = mol->getOrthToFrac() * a->getCoords();
        a->setFracCoords(f(0), f(1), f(2));
        w.dummyBlock += "DUMY " + parFixed(f(0), 5) + " " + parFixed(f(1), 5) + " " + parFixed(f(2), 5) + " " +
                        a->getName() + "\n";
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
