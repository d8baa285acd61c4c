// Selection writers: the selected atoms as XYZ, or as PDB with a dummy
// hydrogen at the far atom of every cut bond.
#include "selection/advancedselectionWrite.h"

#include <QFile>
#include <QSet>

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
  int serial = 0;
  for (int s : selection) {
    out += pdbAtomRecords(mol->getAtom(s), ++serial, false);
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
  return finishFile(file, out) ? 0 : -1;
}
