// Writing loaded 3D maps as XPLOR, cube or VASP grid files, one by one or
// every ticked row of the export dock.
#include <QDebug>
#include <QDockWidget>
#include <QHash>
#include <QFileInfo>

#include <iostream>

#include "commons/UsefullFunctions.h"
#include "interface/Interface.h"
#include "maps/exportGridManager.h"
#include "maps/map3d.h"
#include "molecule/Atom.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"

namespace {
void info(const QString& text) { std::cout << kInfoPrefix << text.toStdString() << "<br>" << std::endl; }
}  // namespace

void Interface::updateExport3dGrids() {
  const float scroll = exportManager->getScrollValue();
  qDebug().noquote() << " load update Export 3d grids ";
  const QList<map3d*> maps = viewer->getMapList();
  if (maps.isEmpty()) {
    exportDock->hide();
    return;
  }
  exportManager->removeAllPreviousMaps();
  for (int i = 0; i < maps.size(); ++i) {
    exportManager->addExportGrid(i == viewer->getActiveMap(), maps[i]);
    qDebug().noquote() << " added new map widget into the export grid manager ";
  }
  exportManager->updateScrollArea();
  exportManager->setFolder(viewer->getWorkdir());
  qDebug().noquote() << " set folder for export grid manager " + viewer->getWorkdir();
  exportManager->setScrollValue(scroll);
}

void Interface::export3dgrids() {
  info(" load exportation ");
  const QList<ExportGrid*> rows = exportManager->getSelectedMaps();
  if (rows.isEmpty()) {
    popDialog("No map selected", "There is no map selected to export.\nPlease select one first.", this,
              QMessageBox::Warning, 1, "Ok");
    return;
  }
  // Two rows that name the same file would write it twice, the second map
  // over the first: nothing is written until the names differ.
  {
    QHash<QString, QStringList> byFile;
    for (ExportGrid* row : rows)
      if (!row->getName().isEmpty())
        byFile[QFileInfo(row->getName()).absoluteFilePath()] << row->getMap()->mapName;
    QStringList clashes;
    for (auto it = byFile.constBegin(); it != byFile.constEnd(); ++it)
      if (it.value().size() > 1) clashes << it.key() + " (maps " + it.value().join(", ") + ")";
    if (!clashes.isEmpty()) {
      clashes.sort();
      const QString text = "Several maps would be written to the same file:\n" + clashes.join("\n") +
                           "\nNothing was written: give each map its own export name or format.";
      qWarning().noquote() << text;
      popDialog("Same export name", text, this, QMessageBox::Warning, 1, "OK");
      return;
    }
  }
  // Every row is tried; each failure is named.
  QStringList failed;
  for (ExportGrid* row : rows)
    if (!export3dgrid(row->getMap(), row->getName(), row->getFormat()))
      failed << (row->getName().isEmpty() ? row->getMap()->mapName + " (no export name)" : row->getName());
  exportDock->hide();
  if (!failed.isEmpty())
    popDialog("Export failed", "These grid files were not written:\n" + failed.join("\n"), this,
              QMessageBox::Warning, 1, "OK");
}

// A file a loaded map or the model was read from is written over only when
// the user says so; any other file may be written.
bool Interface::mayWriteOver(const QString& fileName) {
  const QString target = QFileInfo(fileName).canonicalFilePath();
  if (target.isEmpty()) return true;
  QString source;
  for (const map3d* m : viewer->getMapList())
    if (QFileInfo(m->mapFile).canonicalFilePath() == target) source = "the map " + m->mapName;
  for (const QString& model : {mol ? mol->getName() : QString(), viewer->getWorkfile()})
    if (!model.isEmpty() && QFileInfo(model).canonicalFilePath() == target) source = "the model";
  if (source.isEmpty()) return true;
  if (popDialog("File in use", "The file " + fileName + " is the one " + source + " was read from.\nWrite over it?",
                this, QMessageBox::Warning, 2, "Write over it", "Cancel") == 0)
    return true;
  qWarning().noquote() << " Not written: " + source + " was read from " + fileName;
  return false;
}

bool Interface::export3dgrid(map3d* map, QString fileName, QString format) {
  if (fileName.isEmpty() || !map || !mol) return false;
  if (!mayWriteOver(fileName)) return false;
  static const QHash<QString, QString> expected = {{"XPLOR", "ZERNA"}, {"CUBE", "CUBE"}, {"AECCAR", "POSCAR"}};
  const QString type = mol->getFileType().toUpper();
  if (expected.contains(format) && expected[format] != type &&
      popDialog("Warning",
                "You are trying to export a map obtained from a " + type +
                    " file. This may cause inaccuracies or errors in the output file.",
                this, QMessageBox::Warning, 2, "Continue anyway", "Cancel") != 0) {
    qWarning() << "Exportation aborted.";
    return false;
  }
  const int n = mol->getAdjencyList()->size();
  bool ok = false;
  if (format == "XPLOR") {
    ok = map->writeXplor(fileName);
  } else if (format == "CUBE") {
    QList<QString> names;
    QList<arma::fvec3> positions;
    for (int i = 0; i < n; ++i) {
      names << mol->getAtom(i)->getChem();
      positions << mol->getAtom(i)->getCoords();
    }
    ok = map->writeCube(fileName, names, positions);
  } else if (format == "AECCAR") {
    // A VASP file gives one count per element and then the positions in that
    // order; symmetry mates sit at the end of the atom list, so each
    // element's atoms are gathered here rather than taken in list order.
    const QStringList species = mol->getElementList();
    QList<int> counts;
    QList<arma::fvec3> positions;
    for (const QString& sp : species) {
      int count = 0;
      for (int i = 0; i < n; ++i)
        if (mol->getAtom(i)->getChem() == sp) {
          ++count;
          positions << mol->getAtom(i)->getFracCoords();
        }
      counts << count;
    }
    ok = map->writeVasp(fileName, species, counts, positions);
  } else {
    return false;
  }
  if (!ok) qWarning().noquote() << " The grid file " + fileName + " could not be written !";
  return ok;
}

void Interface::export3dgrid(map3d* map) {
  if (!map) {
    const int active = viewer->getActiveMap();
    if (active < 0 || active >= viewer->getMapList().size()) return;
    map = viewer->getMap3D(active);
  }
  QString fileName = askSaveFileName(this, "Save Coordinates", viewer->getWorkdir(),
                                     "XPLOR format (*.xplor);;CUBE format (*.cube);;AECCAR format (AECCAR*);;");
  if (fileName.isEmpty()) return;
  // The hook and the dialog give the file; its extension chooses the format.
  const QString name = QFileInfo(fileName).fileName();
  QString format;
  if (name.contains("AECCAR")) {
    format = "AECCAR";
  } else if (name.toLower().contains(".cube")) {
    format = "CUBE";
  } else {
    format = "XPLOR";
    if (!name.toLower().contains(".xplor")) fileName += ".xplor";
  }
  export3dgrid(map, fileName, format);
}
