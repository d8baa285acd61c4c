// What the main window does for its menus, toolbars and docks. Loading and
// unloading a molecule are built here; the reactions of tools that have not
// landed yet only say so in the log.
#include "molecule/Fourier.h"
#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QGLViewer/config.h>
#include <QCursor>
#include <QSignalBlocker>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextStream>
#include <QUrl>

#include <iostream>

#include "commons/GlobalConfig.h"
#include "commons/UsefullFunctions.h"
#include "interface/ConfigDialog.h"
#include "interface/Interface.h"
#include "interface/RightMenu.h"
#include "interface/ToolBar.h"
#include "molecule/Molecule.h"
#include "maps/ContourPlotter.h"
#include "interface/atomeditor.h"
#include "selection/SelectionRightMenu.h"
#include "maps/map3d.h"
#include "viewer/Viewer.h"
#include "vrml/MakeVRMLdialog.h"
#include "interface/energy.h"
#include "interface/moveCamera.h"
#include "maps/vz2d.h"
#include "maps/ClippingPlane.h"
#include "maps/colorchart.h"
#include "maps/mapMod.h"
#include "maps/mapOps.h"
#include "maps/vz3d.h"
#include "maps/vzCP.h"
#include "maps/znvCP.h"
#include "maps/vzMom.h"
#include "commons/ElectricMoment.h"
#include "interface/zerna.h"
#include "molecule/Import.h"
#include "molecule/transfert.h"
#include "tree/SummaryTree.h"
#include "tree/Tree.h"

// ---- Loading ---------------------------------------------------------------

void Interface::openFile(QString path) {
  // Chooses a loader from the file name, then judges success by what changed in the viewer.
  // Loaders such as loadSession return nothing, so the counts taken before and after are the
  // common test for all of them.
  QElapsedTimer timer;
  timer.start();
  // What the file added: a model, a map or critical points; a refused file
  // adds nothing and is not reported as loaded.
  const int models = modelLoads, maps = viewer->getNbMapsLoaded(), cps = viewer->getNbCp();
  const QString name = QFileInfo(path).fileName().toLower();
  const QString suffix = QFileInfo(path).completeSuffix().toLower();
  // These two tests look for a word anywhere in the name and come before the suffix tests, so
  // "POSCAR.xyz" is read as a POSCAR file.
  if (name.contains("poscar")) {
    loadPOSCAR(path);
  } else if (name.contains("aeccar")) {
    loadVasp(path, 2);
  } else if (suffix == "znv") {
    loadSession(path);
  } else if (suffix == "pdb") {
    loadPdb(path);
  } else if (suffix == "dat") {
    loadCriticalPoints(path);
  } else if (suffix == "cube") {
    loadCube(path, 2);
  } else if (suffix == "cubeb") {
    loadCubeb(path, 2);
  } else if (suffix == "xplor") {
    loadxplor(path);
  } else if (suffix == "par") {
    loadZernaFile(path, false);
  } else if (suffix == "xyz") {
    loadXYZ(path);
  } else if (suffix == "lsqref") {
    // Only the part after the last dot counts here, unlike in the completeSuffix tests above, so a
    // name with several dots such as x.1.cif is caught too.
    loadLSQREF(path);
  } else if (QStringList{"cif", "res", "ins", "sdf", "mas"}.contains(QFileInfo(path).suffix().toLower())) {
    // Files the import program turns into a parameter file.
    const QString text = QFileInfo(path).fileName() + " is a " + QFileInfo(path).suffix().toUpper() +
                         " file: the viewer opens parameter files. Make one of it with File \u2192 Import using "
                         "Import2Zerna.";
    qWarning().noquote() << text;
    popDialog("Not a parameter file", text, this, QMessageBox::Information, 1, "OK");
  } else {
    // An unknown name is no reason to refuse: the load is tried as a parameter file all the same,
    // and the counts below show whether it worked.
    if (getZernaFileNameType(path) == -1) {
      qWarning() << " Unrecognized command line input file format !!!";
      qWarning() << " Trying to force as Zerna format !";
    }
    loadZernaFile(path, false);
  }
  // All three counts unchanged means nothing was added. One new critical point is enough to count
  // as loaded.
  if (modelLoads == models && viewer->getNbMapsLoaded() == maps && viewer->getNbCp() == cps) {
    qWarning().noquote() << " The file \"" + path + "\" was not loaded";
    return;
  }
  std::cout << kInfoPrefix << " " << std::endl;
  // The time is measured in milliseconds and shown in seconds, so 1234 ms appears as 1.234.
  std::cout << kInfoPrefix << "<b> File loaded in      : </b>"
            << QString::number(timer.elapsed() / 1000.0, 'g', 6).toStdString() << " seconds <br>" << std::endl;
  std::cout << kInfoPrefix << " " << std::endl;
}

void Interface::loadZerna(QString path) { loadZernaFile(path, false); }

// Brings the window in line with a model that has just been read; mol must already point to it,
// since update() hands it to the tree and to the listeners. versionSwitch is true when one
// numbered file replaces another, and is passed on so that update() can treat that case
// differently.
void Interface::finalizeFileLoad(QString type, QString path, bool versionSwitch) {
  ++modelLoads;
  setWindowTitle("ZernaViewer   -  " + QFileInfo(path).fileName());
  updateToolbar(type, true);
  rightMenu->updateStates(type);
  selectionMenu->updateStates(type);
  viewer->setWorkfile(path);
  // The view skips a folder it already has; the shared ini must get it anyway.
  Global_Config->workdir = viewer->getWorkdir();
  if (type == "ZERNA") {
    Global_Config->WriteZernaIni();
    zernaConsole->changeWorkfile();
    updateZernaBar(path);
  }
  // The same three types for which updateToolbar enables symBar2.
  if (type == "ZERNA" || type == "LSQREF" || type == "POSCAR") updateSymBar2();
  plotter->setWorkdir(QFileInfo(path).absolutePath());
  update(type, versionSwitch);
  add_to_recent(path);
  // Sets the view mode to the value it already has, so that it is applied to the new model as
  // well.
  viewer->changeViewMode(viewer->getViewMode_i());
  viewer->updateRenderSettings();
  dumpMoleculeInfo();
}

void Interface::update(QString type, bool versionSwitch) {
  exportCoordinatesAction->setEnabled(true);
  tree->updateTree(mol);
  viewer->getAdvancedSelection()->initTool();
  statusLabel->setText("CURRENT WORKING DIRECTORY = " + Global_Config->workdir.trimmed());
  // Sent after the tree and the selection tool were given the new model, so listeners find both up
  // to date.
  emit fileIsLoad(mol, versionSwitch);
  cameraPanel->setCoordinates(viewer->camera()->position(), viewer->camera()->viewDirection(),
                              viewer->camera()->orientation());
  refreshSummaryTree();
  cameraPanel->setEnabled(true);
  if (type == "ZERNA") {
    // The 3D dialog is refreshed for a newly opened file but left alone when versions are
    // switched. The 2D dialog works the other way round and takes its plane again just on a
    // switch. Panels that are hidden are not touched.
    if (vz3dDock->isVisible() && !versionSwitch) vz3dDialog->updateData();
    if (vz2dDock->isVisible() && versionSwitch) vz2dDialog->updateplane();
    if (momJobDock->isVisible()) vzMomDialog->changeSelection();
    if (cpDock->isVisible()) vzCPDialog->changeSelection();
  }
}

void Interface::updateToolbar(QString type, bool on) {
  // Which controls a file type enables; `on` false turns them all off.
  const bool zerna = type == "ZERNA", lsq = type == "LSQREF", pdb = type == "PDB", poscar = type == "POSCAR",
             cube = type == "CUBE", xyz = type == "XYZ";
  // An empty or unknown type leaves every flag false. unloadMol uses this: it passes an empty type
  // with `on` true, which disables the controls set below.
  const bool any = zerna || lsq || pdb || poscar || cube || xyz;
  auto set = [on](QWidget* w, bool state) { w->setEnabled(on ? state : !state); };
  auto act = [on](QAction* a, bool state) { a->setEnabled(on ? state : !state); };
  set(zernaConsole, zerna);
  // For a POSCAR file symBar keeps the state it had.
  if (!poscar) set(symBar, zerna || lsq);
  set(symBar2, zerna || lsq || poscar);
  // The bar of numbered files is enabled for ZERNA, disabled for LSQREF and when nothing is
  // loaded, and left as it was for the other types.
  if (zerna || lsq || !any) set(zernaBar, zerna);
  set(toolbar, any);
  for (QAction* a : {toolbar->distance, toolbar->angle, toolbar->torsion}) act(a, any);
  for (QAction* a : {toolbar->rigidBond, toolbar->ellipsoids}) act(a, zerna || lsq || pdb);
  for (QAction* a : {toolbar->defAxes, toolbar->redefAxes, toolbar->orthAxes}) act(a, zerna || lsq);
  for (QAction* a : {toolbar->labels, toolbar->centre, toolbar->info}) act(a, any);
  for (QAction* a : {toolbar->map2d, toolbar->grid3d, toolbar->criticalPoints, toolbar->moments}) act(a, zerna);
  // This covers the file type alone; setClipButtonState can change the same button afterwards.
  act(toolbar->slicePlane, cube);
  for (QAction* a : {toolbar->valence, toolbar->multipolar, toolbar->kappa}) act(a, zerna);
  // With no type given, the energy button is left as it is.
  if (any) act(toolbar->energyJob, zerna);
  if (!any) {
    // With `on` true this unticks the tools, so none stays pressed once there is no model.
    for (QAction* a : {toolbar->rigidBond, toolbar->ellipsoids, toolbar->defAxes, toolbar->orthAxes, toolbar->labels})
      a->setChecked(!on);
  }
}

// Asks every question before it closes a map or clears a panel, so a false result means the model
// and its maps are still there. On true, mol is null and a new model can be read.
bool Interface::unloadMol(bool versionSwitch) {
  viewer->getAdvancedSelection()->hide();
  if (mapSelector->count() > 0 || sliceSelector->count() > 0) {
    // Button 0 is Continue. Any other answer, such as closing the dialog, counts as a refusal.
    if (popDialog("Unload Current Molecule", "All Maps and map slices will be closed as well !", this,
                  QMessageBox::Warning, 2, "Continue", "Cancel") != 0)
      return false;
  }
  // Grids computed in the viewer read the model and the maps: no unloading.
  if (vz3dDialog->isComputing()) {
    popDialog("A 3D grid is being computed !", "The molecule stays loaded until the computation ends.", this,
              QMessageBox::Warning, 0);
    return false;
  }
  // These jobs do not hold the model back, unlike the grid computed in the viewer, so the user may
  // go on while they run.
  if (vz3dDialog->getIsVZernarunning() || vz2dDialog->getIsVZernarunning() || energyDialog->getIsVZernarunning() ||
      vzCPDialog->getIsVZernarunning()) {
    if (popDialog("VZerna is running !",
                  "Really unload current molecule ?\n\nThe VZerna job(s) will continue to run in the background.",
                  this, QMessageBox::Warning, 2, "Continue", "Cancel") != 0)
      return false;
  }
  exportCoordinatesAction->setEnabled(false);
  setWindowTitle("ZernaViewer");
  colorChart->initChart();
  colorChartDock->hide();
  clippingAction->setChecked(false);
  viewer->setGLClipPlane(false);
  removeAllClippers();
  removeAllMaps();
  // On a version switch the contour maps and the moment tabs stay. The codes of the symmetry mates
  // are handed to Global_Config while the old model still exists to be asked for them.
  if (versionSwitch) {
    tree->unloadTree();
    if (mol) Global_Config->setOrtepList(mol->getSymmates());
  } else {
    removeAllContourMaps();
    momentsSelector->clear();
    tree->unloadTree();
  }
  // Sent before the model is deleted, so listeners can let go of it while the pointer is still
  // valid.
  emit molIsUnload(versionSwitch);
  summaryTree->unloadTree();
  cameraPanel->setEnabled(false);
  updateToolbar(QString(), true);
  toolbar->resetButtons();
  rightMenu->updateStates(QString());
  delete mol;
  // The other methods test mol to learn whether a model is loaded, so it must not keep the old
  // address. Deleting a null pointer does nothing, which makes a call without a model harmless at
  // this point.
  mol = nullptr;
  return true;
}

// ---- Numbered parameter files ----------------------------------------------

// Loads the listed version `name`; after a refused or cancelled exchange
// the list shows again the file that is still loaded.
static void selectLoaded(QComboBox* combo, const QString& workfile) {
  // The box lists bare file names, so the folder is cut off first. A name that is not in the list
  // gives -1, which leaves nothing selected.
  combo->setCurrentIndex(combo->findText(QFileInfo(workfile).fileName()));
}

// Picking the file already loaded does not read it again. On that path, and after a refused load,
// the box is set back to the working file.
void Interface::loadSelectedInToolbar(QString name) {
  const QString path = viewer->getWorkdir() + "/" + name;
  if (path != viewer->getWorkfile() && loadZernaFile(path, true)) return;
  selectLoaded(zernaCombo, viewer->getWorkfile());
}

void Interface::loadVersion(QString path) {
  if (path != viewer->getWorkfile() && loadZernaFile(path, true)) return;
  selectLoaded(zernaCombo, viewer->getWorkfile());
}

// Steps to the entry before the current one. At the first entry the list is refreshed and the
// index read again before giving up.
void Interface::loadPrevious() {
  if (zernaCombo->currentIndex() == 0) updateZernaBar(QString());
  const int at = zernaCombo->currentIndex();
  // Covers the first entry at 0 as well as -1, when the list is empty or nothing is selected.
  if (at <= 0) {
    qWarning() << " The PREV file you are trying to load does not exist ! ";
    return;
  }
  // The box moves before the load. If the load is refused, loadSelectedInToolbar moves it back.
  zernaCombo->setCurrentIndex(at - 1);
  loadSelectedInToolbar(zernaCombo->currentText());
}

void Interface::loadNext() {
  // The list is refreshed on every call here, while loadPrevious does so just at its first entry.
  // The index must therefore be read afterwards.
  updateZernaBar(QString());
  const int at = zernaCombo->currentIndex();
  // With three files the last index is 2, where the warning appears; from index 1 the step goes to
  // 2. An empty list is tested on its own because its index is -1 and its count 0.
  if (zernaCombo->count() == 0 || at == zernaCombo->count() - 1) {
    qWarning() << " The NEXT file you are trying to load does not exist ! ";
    return;
  }
  zernaCombo->setCurrentIndex(at + 1);
  loadSelectedInToolbar(zernaCombo->currentText());
}

// ---- Menu entries ------------------------------------------------------------

void Interface::loadFile() {
  // The filter chosen in the dialog has no influence on how the file is read: openFile decides
  // again from the name. An empty path means that the user cancelled.
  const QString path = askOpenFileName(
      this, "Select a coordinates file", viewer->getWorkdir(),
      "All supported files (*.par* *.cube *.cubeb *.pdb POSCAR* AECCAR* *.xyz *.lsqref);;All files (*);;Zerna files "
      "(*.*);;CUBE files (*.cube);;CUBE binary (*.cubeb);;PAR files (*.par*);;Vasp AECCAR files (*AECCAR*);;Vasp "
      "POSCAR files (*POSCAR*);;PDB files (*.pdb);;XYZ files (*.xyz);;LSQREF files (*.lsqref)");
  if (!path.isEmpty()) openFile(path);
}

void Interface::openRecentFile() {
  // The path travels in the data of the menu action. Called other than by a signal from an action,
  // the cast gives null and nothing happens.
  if (auto* action = qobject_cast<QAction*>(sender())) openFile(action->data().toString());
}

void Interface::setConsoleBottom() { console->verticalScrollBar()->setValue(console->verticalScrollBar()->maximum()); }

void Interface::setFullScreen() { viewer->setFullScreen(fullScreenAction->isChecked()); }

void Interface::setCameraPerspective() {
  viewer->camera()->setType(qglviewer::Camera::PERSPECTIVE);
  // The two menu ticks are set by hand in both camera methods, so that exactly one of them is on.
  perspectiveAction->setChecked(true);
  orthographicAction->setChecked(false);
  viewer->update();
}

void Interface::setCameraOrthographic() {
  viewer->camera()->setType(qglviewer::Camera::ORTHOGRAPHIC);
  perspectiveAction->setChecked(false);
  orthographicAction->setChecked(true);
  viewer->update();
}

void Interface::setStereo() {
  if (stereoAction->isChecked()) {
    viewer->setStereoDisplay(true);
    // A display without stereo buffers keeps the flat view.
    if (!viewer->displaysInStereo()) stereoAction->setChecked(false);
  } else {
    viewer->setStereoDisplay(false);
  }
  viewer->update();
}
// The view's own colour (drawn, given to the fog and the panels, saved),
// not only the library's.
void Interface::setViewerBlack() { viewer->changeBackgroundColor(QColor(0, 0, 0)); }
void Interface::setViewerGrey() { viewer->changeBackgroundColor(QColor(184, 184, 184, 255)); }
void Interface::setViewerWhite() { viewer->changeBackgroundColor(QColor(255, 255, 255)); }
void Interface::addGLClippingPlane(bool on) {
  // Switching off is passed on even without a model. Switching on needs one.
  if (mol || !on) {
    viewer->addGLClippingPlane(on);
    return;
  }
  qWarning() << " Load a molecule first !";
  qCritical() << " No Molecule loaded : nothing to clip !";
  {
    // Unticking would otherwise send the action's toggled signal. The inner block ends the silence
    // before the dialog opens, so the action reacts normally again while the message is shown.
    const QSignalBlocker quiet(clippingAction);
    clippingAction->setChecked(false);
  }
  popDialog("Warning", "Please load a molecule first !", this, QMessageBox::Warning, 1, "OK");
}
void Interface::howto(int) {}

// Opens no menu when neither atoms nor critical points are selected. Otherwise each submenu
// follows its own selection, and the position is converted from the tree's viewport to the screen.
void Interface::popupTreeMenu(QPoint at) {
  const bool atoms = !viewer->getAdvancedSelection()->isEmpty();
  const bool cps = !viewer->getCpSelection()->isEmpty();
  if (!atoms && !cps) return;
  selectionMenu->setEnabled(atoms);
  selectionCpMenu->setEnabled(cps);
  deleteSymmateAction->setEnabled(!tree->getSelectedOrteps().isEmpty());
  treeMenu->popup(tree->viewport()->mapToGlobal(at));
}

void Interface::deleteTreeItem() {
  // Atoms are unselected first, so the selection holds none that belong to a mate about to be
  // deleted.
  viewer->getAdvancedSelection()->unselectAllAtoms();
  for (const QString& code : tree->getSelectedOrteps()) {
    // This code is passed over with a warning, and the other selected codes are still handled.
    if (code == "55501") {
      qWarning() << "Cannot delete Ortep 55501";
      continue;
    }
    // The mate's critical points are hidden while the mate still exists.
    viewer->hide_cps_ortep(code.toInt());
    if (!mol || !mol->delSymmate(code)) {
      qCritical().noquote() << "Cannot delete sym mate \"" + code + "\"";
      return;
    }
  }
  vz2dDialog->updatevz2d();
  vzCPDialog->updatevzcp();
  // The tree's selection is cleared before the tree is rebuilt, since it may refer to entries of
  // deleted mates.
  tree->unselectAllItems();
  tree->updateTree(mol);
  viewer->setAtomsDisplayList();
  viewer->setAxisDisplayLists();
  viewer->setSymopMarkersDisplayList();
  viewer->setCpsDisplayList();
  viewer->setBpsDisplayList(0);
  viewer->updateView();
}

// Closes one map unless a computation still needs it or the user declines. The tests come first,
// so a refusal changes nothing.
void Interface::deleteMap(map3d* map) {
  const int i = viewer->mapIndex(map);
  // A map the viewer does not know gives a negative index, so a second request for the same map
  // ends here.
  if (i < 0) return;
  if (vz3dDialog->isComputing()) {
    qWarning() << " A 3D grid is being computed: the map stays until it ends ";
    return;
  }
  // A critical-point run reads the maps between processed events.
  if (znvCPDialog && znvCPDialog->isBusy()) {
    qWarning() << " A critical-point search is running: the map stays until it ends ";
    return;
  }
  if (sliceSelector->count() > 0 &&
      popDialog("Close this Map ?", "All Clipping planes linked to this map will be deleted as well!", this,
                QMessageBox::Warning, 2, "Close Map", "Cancel") != 0)
    return;
  // Maps coloured by this one lose their chart.
  const QList<map3d*> maps = viewer->getMapList();
  for (int k = 0; k < maps.size(); ++k)
    if (maps[k] != map && maps[k]->mapChart && maps[k]->maplist1->currentText() == map->mapName) {
      maps[k]->setMapColorchart(nullptr);
      viewer->setMapDisplayLists(k, 0);
    }
  // The tab is looked up by its widget, because its position need not equal i. It goes before the
  // map does, as the pointer is needed to find it, and removeTab itself does not delete the
  // widget.
  const int tab = mapSelector->indexOf(map);
  if (tab >= 0) mapSelector->removeTab(tab);
  viewer->del_one_map(i);
  // Taken from the selector after the removal, as the remaining tabs may have moved up. With no
  // tab left it is -1.
  viewer->setCurrentmap(mapSelector->currentIndex());
  if (mapSelector->count() == 0) {
    mapDock->hide();
    colorChartDock->hide();
    exportGridsAction->setEnabled(false);
  }
  refreshSummaryTree();
  refreshMapLists();
  colorChart->map3dChanged(getActiveMap());
  updateExport3dGrids();
}
void Interface::map3dChanged(int index) {
  // An index of -1 means that no tab is current, and there is nothing to mark. The first argument
  // tells the kinds apart: 2 for maps here, 3 for slices in clipperChanged.
  if (index != -1) summaryTree->objectChanged(2, index);
}
void Interface::setClippButtonState(bool on) { toolbar->slicePlane->setEnabled(on); }
// Gathers the present state anew on each call, so a caller has to change the selectors first and
// refresh afterwards.
void Interface::refreshSummaryTree() {
  summaryTree->updateSummaryTree(mol, mapSelector->currentIndex(), sliceSelector->currentIndex(),
                                 vz3dDialog->getIsVZernarunning(), vz2dDialog->getIsVZernarunning(),
                                 energyDialog->getIsVZernarunning(), vzCPDialog->getIsVZernarunning());
}
// A dock called up grows with the window and comes to the front.
static void showDock(QDockWidget* dock, bool on) {
  if (!on) {
    dock->hide();
    return;
  }
  dock->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  dock->setVisible(true);
  dock->raise();
}
void Interface::showvz3d(bool on) { showDock(vz3dDock, on); }
// The button is disabled while a job runs, so that a second one cannot be started from it. The
// other toolbar methods of this kind work the same way for their own buttons.
void Interface::updatevz3dtoolbar(bool running) { toolbar->grid3d->setEnabled(!running); }
void Interface::showvzCP(bool on) { showDock(cpDock, on); }
void Interface::updatevzCPtoolbar(bool running) { toolbar->criticalPoints->setEnabled(!running); }
void Interface::showvz2d(bool on) { showDock(vz2dDock, on); }
// Adds the points of a file to the loaded model. Points already present stay, which is why the
// count before and after is compared.
void Interface::loadCriticalPoints(QString path) {
  if (!mol) {
    popDialog("Warning", "Please load a molecule first !", this, QMessageBox::Warning, 1, "OK");
    qWarning() << " Please open a molecule first ";
    return;
  }
  if (path.isEmpty()) return;
  // A file without a single point record is no critical-point file.
  const int before = viewer->getNbCp();
  if (!vzCPDialog->read_cpfile(path) || viewer->getNbCp() == before) {
    qWarning() << " Something went wrong when loading CP file";
    return;
  }
  std::cout << kInfoPrefix << " Current number of Critical points is " << viewer->getCpLists().size() << std::endl;
  tree->updateTree(mol);
  // The depth range is widened before the points are drawn, so that points lying outside the model
  // are taken into account.
  viewer->widenDepthToCps();
  viewer->setCpsDisplayList();
  viewer->setBpsDisplayList(0);
  add_to_recent(path);
}
void Interface::loadCriticalPoints() {
  // Tested here as well as in the version with a path, so the user is not asked for a file that
  // could not be used.
  if (!mol) {
    popDialog("Warning", "Please load a molecule first !", this, QMessageBox::Warning, 1, "OK");
    qWarning() << " Please open a molecule first ";
    return;
  }
  const QString path = askOpenFileName(this, "Select a Zerna Critical Points file", viewer->getWorkdir(),
                                       "CP's files (*.dat);;All files (*)");
  if (!path.isEmpty()) loadCriticalPoints(path);
}
void Interface::updatevz2dtoolbar(bool running) { toolbar->map2d->setEnabled(!running); }
void Interface::showEnergy(bool on) { showDock(energyDock, on); }
void Interface::updateEnergytoolbar(bool running) { toolbar->energyJob->setEnabled(!running); }
void Interface::showMapOps(bool on) { showDock(mapOpsDock, on); }
void Interface::showvzMom(bool on) { showDock(momJobDock, on); }
void Interface::updatevzMomtoolbar(bool running) { toolbar->moments->setEnabled(!running); }
// Shows a moment in the view and gives it a tab of its own. Changes to the panel reach the view
// through momentChanged.
void Interface::add_one_moment(ElectricMoment* moment) {
  viewer->add_one_moment(moment);
  connect(moment, &ElectricMoment::momentChanged, viewer, &Viewer::updateMoments);
  connect(moment, &ElectricMoment::momentClosed, this, [this] {
    // The panel of the current tab is the one whose button was pressed.
    auto* m = qobject_cast<ElectricMoment*>(momentsSelector->currentWidget());
    if (!m) return;
    // Closing hides the moment and takes its tab away, then the display list is rebuilt without
    // it. removeTab leaves the widget alive, and nothing in this handler deletes it.
    m->setShown(false);
    momentsSelector->removeTab(momentsSelector->currentIndex());
    viewer->setVzMomentsDisplayList();
    viewer->update();
  });
  momentsSelector->addTab(moment, moment->getLabel());
  momentsDock->show();
  momentsDock->raise();
  // The new tab is the last one: with three tabs its index is 2.
  momentsSelector->setCurrentIndex(momentsSelector->count() - 1);
}
void Interface::showAtomInfo(int atom) {
  // The editor is given the current model each time, since the one it was last shown for may have
  // been unloaded.
  atomEditor->setMolecule(mol);
  atomEditor->showAtominfo(atom);
  atomEditorDock->setVisible(true);
  atomEditorDock->show();
  atomEditorDock->raise();
}
void Interface::del_a_clipper(int index) {
  viewer->del_one_clipper(index);
  // A slice has the same index in the viewer and in the selector, so both must drop it together.
  // The range test covers an index without a tab.
  if (index >= 0 && index < sliceSelector->count()) sliceSelector->removeTab(index);
  refreshSummaryTree();
}
void Interface::clipperChanged(int index) {
  if (index != -1) summaryTree->objectChanged(3, index);
}
void Interface::changeToMap3D(int index) { mapSelector->setCurrentIndex(index); }
void Interface::changeToClipper(int index) { sliceSelector->setCurrentIndex(index); }
void Interface::import() { importDialog->show(); }
void Interface::transfer() {
  if (!mol) {
    qWarning() << " Load a molecule first !";
    popDialog("Warning", "Please load a molecule first !", this, QMessageBox::Warning, 1, "OK");
    return;
  }
  transferDialog->show();
}
void Interface::showExport3dGrids() { exportDock->show(); }
void Interface::loadfour() {
  if (!viewer->getMol()) {
    popDialog("Warning", "Please load a molecule first !", this, QMessageBox::Warning, 1, "OK");
    qWarning() << "Please first load a molecule !";
    return;
  }
  const QString path =
      askOpenFileName(this, "Select a FOUR file", viewer->getWorkdir(), "FOUR files (*.FOUR);;All files (*)");
  if (!path.isEmpty()) loadfour(path);
}
// Saved pictures show bond paths three times thicker than the screen.
void Interface::saveImage() {
  // The screen thickness is kept to be put back at the end. From 0.1 the paths go to 0.3 for the
  // picture and return to 0.1.
  const float t = viewer->getBpThickness();
  viewer->changeBpthickness(3.0 * t);
  // The view is redrawn before the picture is taken, so that it shows the thicker paths.
  viewer->updateView();
  viewer->save_image();
  viewer->changeBpthickness(t);
  viewer->updateView();
}
void Interface::saveVRML() {
  if (!mol) {
    popDialog("Warning", "Please load a molecule first !", this, QMessageBox::Warning, 1, "OK");
    qWarning() << " Load a molecule first ";
    return;
  }
  const QFileInfo work(viewer->getWorkfile());
  // For a parameter file the suffix is replaced: zerna01.par gives zerna01.wrl in the working
  // folder. Other files keep their full name, so mol.cube gives mol.cube.wrl. baseName stops at
  // the first dot, which also removes anything that follows "par".
  const QString out = work.completeSuffix().toLower().contains("par")
                          ? viewer->getWorkdir() + "/" + work.baseName() + ".wrl"
                          : viewer->getWorkfile() + ".wrl";
  vrmlDialog->setFileName(out);
  vrmlDialog->show();
  vrmlDialog->raise();
}
void Interface::showConfig() {
  // The paths are filled in again at each opening, so the dialog shows the present settings.
  configDialog->updatePaths();
  configDialog->show();
}
void Interface::showPlotter() {
  plotter->show();
  plotter->raise();
}
void Interface::showZerna() {
  if (!mol) {
    qWarning() << " Load a molecule first !";
    popDialog("Warning", "Please load a molecule first !", this, QMessageBox::Warning, 1, "OK");
    return;
  }
  // The input is set up just when it is empty, so text the user has typed survives closing and
  // opening the console.
  if (zernaConsole->InputText()->toPlainText().isEmpty()) zernaConsole->init();
  zernaConsole->show();
}
void Interface::showCameraPosition() { showDock(cameraDock, true); }
void Interface::showToolbar() { toolbar->setVisible(!toolbar->isVisible()); }
void Interface::help() {
  // A file link needs a full path, so a relative helpUrl is resolved against the current
  // directory.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(helpUrl).absoluteFilePath()));
}
void Interface::about() {
  const QString head = "<b>A Molecule Viewer for Charge Density Studies</b>";
  const QString version = QString("<b>Version %1 </b>").arg(versionTag);
  // One number holds the three parts of the library's version, eight bits each: 0x010203 would
  // give 1, 2 and 3 with the shifts below. It is fixed when the program is built, while qVersion()
  // names the Qt library in use at run time.
  const int qgl = QGLVIEWER_VERSION;
  const QString libs =
      QString(" Based on libraries : <br><a href=\"https://www.qt.io\">Qt</a> v%1, "
              "<a href=\"https://libqglviewer.com\">libQGLViewer</a> v%2.%3.%4 and "
              "<a href=\"https://arma.sourceforge.net\">Armadillo</a> v%5.%6.%7")
          .arg(qVersion())
          .arg((qgl >> 16) & 0xff)
          .arg((qgl >> 8) & 0xff)
          .arg(qgl & 0xff)
          .arg(arma::arma_version::major)
          .arg(arma::arma_version::minor)
          .arg(arma::arma_version::patch);
  // An installed hook receives the text as a request with a single button, and no window is built.
  // Its answer is not used.
  if (hasDialogHook()) {
    DialogRequest req;
    req.title = "About";
    req.text = head + "\n" + version + "\n" + libs;
    req.labels << " OK ";
    askThroughHook(req);
    return;
  }
  // The box lives on the stack and exec() waits until it is closed. The widgets have it as their
  // parent, so they are deleted with it.
  QDialog box(this);
  box.setWindowTitle("About");
  auto* grid = new QGridLayout(&box);
  auto label = [&box](const QString& text, bool small) {
    auto* l = new QLabel(text, &box);
    if (small) {
      QFont f = l->font();
      f.setPointSize(9);
      l->setFont(f);
    }
    l->setTextFormat(Qt::RichText);
    l->setOpenExternalLinks(true);
    return l;
  };
  grid->addWidget(label(head, true), 0, 0, 1, 2);
  grid->addWidget(label(version, true), 1, 0, 1, 2);
  auto* picture = new QLabel(&box);
  picture->setPixmap(QPixmap(":/images/about.png"));
  grid->addWidget(picture, 2, 0);
  grid->addWidget(label("ZernaViewer shows the models, maps and topology of the Zerna charge-density suite.", false),
                  2, 1);
  grid->addWidget(label("The Zerna developers", false), 3, 0, 1, 2);
  grid->addWidget(label(libs, false), 4, 0, 1, 2);
  auto* ok = new QPushButton(" OK ", &box);
  connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
  grid->addWidget(ok, 5, 1);
  box.exec();
}
void Interface::updateTopoDisplayLists() {
  znvCPDialog->showRadialBasin();
  const int active = viewer->getActiveMap();
  // The index is checked on both sides before getMap3D is called with it, and the tests stop at
  // the first that fails. An active map without point records leaves the areas as they are.
  if (viewer->getNbMapsLoaded() > 0 && active >= 0 && active < viewer->getNbMapsLoaded() &&
      !viewer->getMap3D(active)->pointRecords.empty())
    viewer->show_cps_area(selectionCpMenu->checkedAreaStyle());
  // Runs whether or not there is a usable map.
  viewer->setPrimaryBundleDisplayList(true);
}
