// Writing a selection of atoms of a model as XYZ or PDB; in PDB the bonds
// the selection cuts end on dummy hydrogen atoms at the far atoms.
#pragma once

#include <QList>
#include <QString>

class Molecule;

// -1 when the file cannot be written; else the number of "Unk" atoms.
int writeCurrentSelectionXYZ(Molecule* mol, const QList<int>& selection, QString path);
// -1 when the file cannot be written; else 0.
int writeCurrentSelectionPDB(Molecule* mol, const QList<int>& selection, QString path);
