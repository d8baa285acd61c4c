// Coordinates export: the model, the model with its mates or the selected
// atoms as XYZ, PDB or parameter file, with the writers' result reported.
#include <QFileInfo>

#include "commons/UsefullFunctions.h"
#include "interface/Interface.h"
#include "molecule/Molecule.h"
#include "selection/advancedselectionWrite.h"
#include "selection/advancedSelection.h"
#include "viewer/Viewer.h"

namespace {

// Writes the loaded molecule, with or without its symmetry mates, or just the selected atoms to a
// coordinate file. The general export settles path, format and part in dialogs, gets consent for a
// foreign source and for overwriting, and then picks a writer; the selection export runs the same
// checks with format and part fixed. The writer's integer comes back to the function here: -1 is a
// failed output, 0 passes silently, and a positive number counts warnings about a file that was
// still written.
void reportWriterResult(QWidget* parent, int result) {
  if (result == -1) {
    popDialog("Exportation failure",
              "Exportation failed : Output error.\nThis may occur if the output file is currently opened by another "
              "program.",
              parent, QMessageBox::Critical, 0);
    qCritical() << "File output error. Exportation aborted.";
  } else if (result > 0) {
    popDialog("Warning",
              "Exportation finished with " + QString::number(result) +
                  " warnings. The file can be used normally, but may contains innaccurate data and/or default values "
                  "for missing data. Check the output file for further details.",
              parent, QMessageBox::Warning, 0);
  }
}

}  // namespace

bool Interface::acceptExportSource() {
  // Without a molecule the type counts as ZERNA, so no question is asked.
  const QString type = mol ? mol->getFileType().toUpper() : QString("ZERNA");
  if (type == "ZERNA") return true;
  if (popDialog("Warning",
                "You are trying to export a molecule obtained from a " + type +
                    " file. This may cause inaccuracies or errors in the output file.",
                this, QMessageBox::Warning, 2, "Continue anyway", "Cancel") == 0)
    return true;
  qWarning() << "Exportation aborted.";
  return false;
}

// The part follows the button order in exportMolecule: 0 is 55501 only, 1 adds the symmetry mates,
// 2 takes the selected atoms. A format other than XYZ or PDB falls through to the Zerna writer.
int Interface::writeMolecule(const QString& path, const QString& format, int part) {
  if (part == 2) {
    const QList<int> atoms = *viewer->getSelection()->getAll();
    if (format == "XYZ") return writeCurrentSelectionXYZ(mol, atoms, path);
    if (format == "PDB") return writeCurrentSelectionPDB(mol, atoms, path);
    return writeCurrentSelection(mol, atoms, path);
  }
  const bool mates = part == 1;
  if (format == "XYZ") return mol->writeXYZ(path, mates);
  if (format == "PDB") return mol->writePDB(path, mates);
  return mol->writeZerna(path, mates);
}

void Interface::exportMolecule() {
  if (!mol) return;
  QString format = "ZERNA";
  QString filter;
  QString path = askSaveFileName(this, "Save Coordinates", viewer->getWorkdir(),
                                 "XYZ format (*.xyz);;PDB format (*.pdb);;Zerna format (*.*)", &filter);
  if (path.isEmpty()) return;
  const QString name = QFileInfo(path).fileName().toLower();
  // The chosen filter decides the format, not the typed extension: "a.xyz" under the PDB filter
  // becomes "a.xyz.pdb". A filter naming neither format leaves ZERNA and the path as typed.
  if (filter.contains("PDB")) {
    format = "PDB";
    if (!name.contains(".pdb")) path += ".pdb";
  } else if (filter.contains("XYZ")) {
    format = "XYZ";
    if (!name.contains(".xyz")) path += ".xyz";
  }
  const bool selected = viewer->getSelection()->size() >= 1;
  const QString title = format + " file exportation";
  int part;
  if (!selected) {
    part = popDialog(title,
                     "Choose which parts of the molecule(s) you want to export.\n\nTip : You may export a selection by "
                     "selecting atoms and using the \"Export Coordinates\" feature again.",
                     this, QMessageBox::Question, 3, "55501 only", "All symmetry mates", "Cancel");
    // Cancel is button 2 in this dialog, the number writeMolecule reads as the selection, so it
    // must stop here. With a selection, Cancel is 3.
    if (part != 0 && part != 1) return;
  } else {
    part = popDialog(title,
                     "Choose which parts of the molecule(s) you want to export.\n\nTip : You have selected atoms. You "
                     "may export them using the \"Selected atoms\" button. It will export all of them, whatever is "
                     "their ortep code.",
                     this, QMessageBox::Question, 4, "55501 only", "All symmetry mates", "Selected atoms", "Cancel");
    if (part < 0 || part > 2) return;
  }
  if (format == "ZERNA" && !acceptExportSource()) return;
  // Asked only now because the suffix added above can change which file is hit.
  if (!mayWriteOver(path)) return;
  const int result = writeMolecule(path, format, part);
  reportWriterResult(this, result);
  // A file written with warnings still enters the recent list.
  if (result == -1) return;
  add_to_recent(path);
}

bool Interface::exportSel2Zerna() {
  if (mol && !acceptExportSource()) return false;
  const QString path = askSaveFileName(this, "Export selection as Zerna file", viewer->getWorkdir(), "All files (*)");
  if (path.isEmpty() || !mol || !viewer->getSelection()) {
    qWarning() << "Exportation aborted.";
    return false;
  }
  if (!mayWriteOver(path)) return false;
  const int result = writeMolecule(path, "ZERNA", 2);
  reportWriterResult(this, result);
  // Warnings count as success; only a failed output gives false.
  return result != -1;
}
