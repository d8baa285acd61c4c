// Writing a selection of atoms of a model as XYZ, PDB or parameter file; in
// PDB the bonds the selection cuts end on dummy hydrogen atoms at the far
// atoms, in the parameter file an axis atom left out becomes a dummy atom.
#pragma once

#include <QList>
#include <QString>

class Molecule;

// -1 when the file cannot be written; else the number of "Unk" atoms.
int writeCurrentSelectionXYZ(Molecule* mol, const QList<int>& selection, QString path);
// -1 when the file cannot be written; else the number of atom names cut
// to the four columns of a PDB name.
int writeCurrentSelectionPDB(Molecule* mol, const QList<int>& selection, QString path);
// The selected atoms as a parameter file the refinement reads, numbered
// from 1. -1 when the file cannot be written; else the warnings written.
int writeCurrentSelection(Molecule* mol, const QList<int>& selection, QString path);
