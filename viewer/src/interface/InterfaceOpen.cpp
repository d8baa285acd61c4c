// The loaders behind File > Load ..., the recent files, drops and the
// command line: molecules, files of atoms and a map, grids, critical points
// and FOUR reflection files.
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTabWidget>

#include <iostream>

#include "commons/GlobalConfig.h"
#include "commons/UsefullFunctions.h"
#include "interface/Interface.h"
#include "molecule/Fourier.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"

// Brings molecules, grids and reflection files into the session. Plain molecule files go through
// loadMolecule, which unloads the old model, reads the new one and finishes the set-up. Files with
// both atoms and a map take a mode: with a molecule loaded, 0 replaces it, 1 adds just the map and
// 2 asks. XPLOR grids and FOUR files need a molecule first. Unloading can be cancelled by the
// user, which shows as mol still being set, so loaders test it again before they read.
int Interface::declaredAtomCount(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return 0;
  QTextStream in(&f);
  int atoms = 0, dummies = 0;
  bool seenAtoms = false, seenDummy = false;
  // The scan ends once both keywords are found; a file without a DUMMY line is read to its end.
  while (!in.atEnd() && !(seenAtoms && seenDummy)) {
    const QStringList w = in.readLine().split(' ', Qt::SkipEmptyParts);
    if (w.size() < 2) continue;
    if (!seenAtoms && w[0] == "ATOMS") {
      // Text that is no number gives 0 and a negative count is raised to 0. "ATOMS 24" and "DUMMY
      // 2" together return 26.
      atoms = qMax(0, w[1].toInt());
      seenAtoms = true;
    } else if (!seenDummy && w[0] == "DUMMY") {
      dummies = qMax(0, w[1].toInt());
      seenDummy = true;
    }
  }
  return atoms + dummies;
}

bool Interface::loadZernaFile(QString path, bool versionSwitch) {
  if (path.isEmpty()) return false;
  // The counts are compared before anything is unloaded, so a refusal leaves the session
  // untouched.
  if (versionSwitch && mol) {
    const int declared = declaredAtomCount(path);
    const int loaded = mol->getInitnbat();
    if (declared != loaded) {
      qWarning().noquote() << " The number of atoms of the new molecule (" + QString::number(declared) +
                                  " ) is different from the actual one (" + QString::number(loaded) + ")";
      qWarning() << " Switching to normal molecule loading process ";
      const QString text = " The parameter file version you are trying to open using the Zerna toolbar has a "
                           "different atom number (" +
                           QString::number(declared) + ") than the actual one (" + QString::number(loaded) +
                           "). \n Choosing \"Continue\" will reset all 2D and 3D map tools (normal unload process)!";
      if (popDialog("Warning!", text, this, QMessageBox::Warning, 2, "Continue anyway", "Cancel") != 0) return false;
      // From here on it is an ordinary load: the cleared flag reaches both the unloading and the
      // final set-up.
      versionSwitch = false;
    }
  }
  return loadMolecule(&Molecule::readZerna, path, versionSwitch);
}

bool Interface::loadMolecule(Molecule* (*reader)(const char*), QString path, bool versionSwitch) {
  if (path.isEmpty()) return false;
  if (mol) {
    unloadMol(versionSwitch);
    if (mol) return false;  // a question was cancelled
  }
  // The old model is already gone, so a failed read leaves no molecule loaded. The UTF-8 bytes
  // live only for the duration of this call.
  Molecule* m = reader(path.toUtf8().constData());
  if (!m) return false;
  mol = m;
  finalizeFileLoad(m->getFileType().toUpper(), path, versionSwitch);
  return true;
}

void Interface::loadXYZ(QString path) { loadMolecule(&Molecule::readXYZ, path, false); }
void Interface::loadLSQREF(QString path) { loadMolecule(&Molecule::readLSQREF, path, false); }
void Interface::loadPOSCAR(QString path) { loadMolecule(&Molecule::readPOSCAR, path, false); }

void Interface::loadPdb(QString path) {
  if (path.isEmpty()) return;
  // Unloading here lets a cancelled question return quietly. Left to loadMolecule, the cancel
  // would come back as false and be reported as a loading error.
  if (mol) {
    unloadMol(false);
    if (mol) return;
  }
  if (!loadMolecule(&Molecule::readPDB, path, false))
    qCritical().noquote() << " Something went wrong while loading file \"" + path + "\"";
}

void Interface::loadAtomsAndMap(Molecule* (*reader)(const char*), const QString& tag, const QString& mapType,
                                QString path, int mode) {
  if (path.isEmpty()) return;
  if (mol && mode == 2) {
    const int answer =
        popDialog("A Molecule is already loaded !",
                  "This file contains both atoms and map information. You can either load atoms and maps, or load "
                  "only the map data.\n\nWarning : loading Atoms and Map will close the current session!",
                  this, QMessageBox::Warning, 3, "Load only Map", "Load Atoms and Map", "Cancel");
    // Button numbers and modes are crossed: button 0, map only, is mode 1, and button 1, atoms and
    // map, is mode 0.
    if (answer == 0) {
      mode = 1;
    } else if (answer == 1) {
      mode = 0;
    } else {
      if (tag == "CUBE") qDebug() << " Cancel !";
      return;
    }
  }
  if (mol && mode == 1) {
    if (viewer->loadmap(path, mapType)) add_to_recent(path);
    return;
  }
  // With a molecule loaded, only mode 0 may go on to replace it.
  if (mol && mode != 0) return;
  if (mol) {
    unloadMol(false);
    if (mol) return;
  }
  // Without a molecule the mode plays no part: even mode 1 reads the atoms first and then the map.
  Molecule* m = reader(path.toUtf8().constData());
  if (!m) return;
  mol = m;
  finalizeFileLoad(tag, path, false);
  viewer->loadmap(path, mapType);
}

void Interface::loadVasp(QString path, int mode) {
  loadAtomsAndMap(&Molecule::readAECCAR, "POSCAR", "POSCAR", path, mode);
}

void Interface::loadCube(QString path, int mode) { loadAtomsAndMap(&Molecule::readCube, "CUBE", "CUBE", path, mode); }

void Interface::loadCubeb(QString path, int mode) {
  qDebug().noquote() << "loading cube binary file \"" + path + "\" mode " + QString::number(mode);
  // With no molecule the atoms and the map are read directly, whatever the mode. The shared loader
  // below is left with a loaded molecule or an empty path, and it returns at once on the latter.
  if (!mol && !path.isEmpty()) {
    Molecule* m = Molecule::readCubeb(path.toUtf8().constData());
    if (!m) return;
    qDebug() << "cube binary file read successfully";
    mol = m;
    finalizeFileLoad("CUBE", path, false);
    viewer->loadmap(path, "CUBE");
    return;
  }
  loadAtomsAndMap(&Molecule::readCubeb, "CUBE", "CUBE", path, mode);
}

void Interface::loadxplor(QString path) {
  if (!viewer->getMol()) {
    popDialog("Warning", "Please load a molecule first !", this, QMessageBox::Warning, 1, "OK");
    qWarning() << "Please first load a molecule !";
    return;
  }
  if (path.isEmpty()) return;
  // Only a map that was really loaded enters the recent list.
  if (viewer->loadmap(path, "XPLOR")) add_to_recent(path);
}

void Interface::loadfour(QString path) {
  if (!viewer->getMol()) {
    popDialog("Warning", "Please load a molecule first !", this, QMessageBox::Warning, 1, "OK");
    qWarning() << "Please first load a molecule !";
    return;
  }
  if (path.isEmpty()) return;
  hkldata* data = hkldata::readFOUR(path);
  if (!data) {
    qWarning() << " FOUR processing canceled";
    return;
  }
  add_to_recent(path);
  auto* page = new fourier(viewer, data, fourTabs);
  fourTabs->setCurrentIndex(fourTabs->addTab(page, data->filename));
  fourDock->show();
  fourDock->raise();
  // The tab index is looked up at the click, since closing an earlier tab shifts the later ones.
  // Removing a tab does not delete its page, and the deletion is deferred because the signal comes
  // from a button of that page.
  connect(page->cancelbutton, &QPushButton::clicked, this, [this, page]() {
    fourTabs->removeTab(fourTabs->indexOf(page));
    page->deleteLater();
    if (fourTabs->count() == 0) fourDock->hide();
  });
}

bool Interface::loadMap() {
  const QStringList paths = askOpenFileNames(
      this, "Select 3D grid file(s)", viewer->getWorkdir(),
      "All supported files (*.xplor *.cube *.cubeb *AECCAR* );;All files (*);;XPLOR files (*.xplor);;CUBE files "
      "(*.cube);;CUBE binary (*.cubeb);;Vasp AECCAR files (*AECCAR*)");
  if (paths.isEmpty()) return false;
  QElapsedTimer timer;
  // Started after the file dialog, so the time spent choosing files is not counted.
  timer.start();
  QStringList refused;
  for (const QString& path : paths) {
    // The loaders called below return nothing; an unchanged map count is how a refused file is
    // noticed.
    const int before = viewer->getNbMapsLoaded();
    const QString lower = path.toLower();
    if (lower.endsWith(".xplor")) {
      loadxplor(path);
    } else if (lower.contains("aeccar")) {
      loadVasp(path, 1);
    } else if (lower.endsWith(".cube")) {
      loadCube(path, 1);
    } else if (lower.endsWith(".cubeb")) {
      loadCubeb(path, 1);
    } else {
      qCritical().noquote() << " I dont know how to open this 3D grid file : \"" + QFileInfo(path).fileName() + "\"";
      // An unknown file type ends the whole call, while maps loaded earlier in the loop stay.
      return false;
    }
    if (viewer->getNbMapsLoaded() == before) refused << QFileInfo(path).fileName();
  }
  if (!refused.isEmpty()) {
    qWarning().noquote() << " Not loaded: " + refused.join(", ");
    // Partial success is success: one refused file out of three still returns true, three out of
    // three return false.
    if (refused.size() == paths.size()) return false;
  }
  std::cout << kInfoPrefix << " " << std::endl;
  std::cout << kInfoPrefix << "<b> File(s) loaded in      : </b>"
            << QString::number(timer.elapsed() / 1000.0, 'g', 6).toStdString() << " seconds <br>" << std::endl;
  std::cout << kInfoPrefix << " " << std::endl;
  return true;
}
