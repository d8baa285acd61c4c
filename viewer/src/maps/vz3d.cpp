// The 3D grid dialog: catalogue, states, symmetry answer, VZerna jobs and
// their answer script, the Surface page's tools and cut planes.
#include "maps/vz3d.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextStream>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <iostream>

#include "commons/GlobalConfig.h"
#include "commons/JobRunner.h"
#include "commons/UsefullFunctions.h"
#include "maps/Box3d.h"
#include "maps/map3d.h"
#include "molecule/Atom.h"
#include "molecule/Molecule.h"
#include "selection/advancedSelection.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerTypes.h"
#include "maps/vz3dTables.h"
#include "maps/vz3dVdw.h"

namespace {

// One row of a type list: the text the combo box shows and the type code behind it. An index only
// has a meaning together with its list: row 1 is code 14 in kDensity but 13 in kPotential.
struct Entry {
  const char* text;
  int code;
};
// The codes index kWords, so row 0, code 1, reaches the script as DEF. Two rows are also picked by
// position: row 0 must match the code 1 that changeproperty() sets, and row 1 is the one
// setglobalstate() takes for the Laplacian.
const Entry kDensity[] = {{"Deformation (full deformation)", 1},
                          {"Total (all contributions)", 14},
                          {"Deformation spherical (monopoles)", 2},
                          {"Deformation multipolar (Plm only)", 3},
                          {"Deformation : P00 monopole only", 4},
                          {"Deformation: dipoles only", 5},
                          {"Deformation: quadripoles only", 6},
                          {"Deformation: octupoles only", 7},
                          {"Deformation: hexadecapoles only", 8},
                          {"Valence (monopoles + Plm)", 9},
                          {"Core (core only)", 10},
                          {"Neutral spherical valence (Nval)", 11},
                          {"Spherical (core + monopoles)", 12},
                          {"Neutral Spherical (Core + Nval)", 13}};
// Row 0 must stay code 14, because changeproperty() sets maptype to 14 by itself when it fills
// this list. Code 27 does not become a script: run() hands it to computeElecPot().
const Entry kPotential[] = {{"Total Electron Density (Nuc & Cor & Pval & Plm)", 14},
                            {"Neutral & spherical independant atoms (Nuc & Cor & Nval, Kappa=1)", 13},
                            {"Spherical charged atoms ( Nuc & Cor & Pval & P00)", 12},
                            {"Deformation (Pval,Kap,Plm) - (Nval,1,0)", 1},
                            {"Spherical Deformation (Pval,KP1)-Nval & (P00,KP2)-N00", 2},
                            {"Spherical Pval Deformation (Pval,KP1)-(Nval,1)", 15},
                            {"Spherical Deformation + Dipoles", 16},
                            {"Multipoles only (Dip & Qua & Oct & Hex)", 3},
                            {"Select P00 multipoles only", 4},
                            {"Select DIP multipoles only", 5},
                            {"Select QUA multipoles only", 6},
                            {"Select OCT multipoles only", 7},
                            {"Select HEX multipoles only", 8},
                            {"Valence electrons only (Pval & P00 & Plm )", 9},
                            {"Core electrons of atoms", 10},
                            {"Spherical Neutral VAlence electrons only (Nval,K=1)", 11},
                            {"Atoms nuclei (Nuc)", 17},
                            {"Core electrons and Nuclei (Cor & Nuc)", 18},
                            {"Coulomb point charges", 26},
                            {"Integrate active total electron density map", 27}};
// None of these codes goes to VZerna; run() sends them to routines of this program. Row 0 must
// stay code 22, which changeproperty() and setglobalstate() both count on.
const Entry kSurface[] = {{"Van der Waals Surface", 22},
                          {"Atomic number of closest atom", 23},
                          {"Distance to closest atom", 24},
                          {"Distance to closest atom / van der Waals radii", 25},
                          {"Very fast total spherical density (dens)", 21},
                          {"Fast total spherical density (dens)", 19},
                          {"Fast total spherical density(color)", 20}};
// VZerna's words; code 18 is "C+N" in its potential question.
const char* const kWords[28] = {"TOT", "DEF", "DFS", "MUL", "P00", "DIP", "QUA", "OCT", "HEX", "VAL",
                                "COR", "NVA", "SPH", "NEU", "TOT", "DFV", "DPS", "NUC", "C+N", "FTS",
                                "SD",  "VFTS", "TOT", "VAAN", "CAV", "CAVDW", "COU", "Should not have happened!"};

// The length is deduced from the table, so the range check follows when rows are added. An index
// of -1 (no selection) or one past the end gives -1: kPotential has 20 rows, so index 20 is
// refused.
template <std::size_t N>
int codeAt(const Entry (&list)[N], int index) {
  return index >= 0 && index < int(N) ? list[index].code : -1;
}

// Six significant digits, no trailing zeros.
QString real(double v) { return QString::number(v, 'g', 6); }

}  // namespace

// ---- Construction and wiring ----------------------------------------------

vz3d::vz3d(Viewer* v, QWidget* parent) : QWidget(parent), viewer(v) {
  // This comes first because the box below is placed in planetab, which has to exist by then.
  setupUi(this);
  JobProfile p;
  p.owner = "3D grid";
  p.startedText = "VZerna started correctly ";
  p.runningText = "VZerna now running ";
  p.finishedText = "VZerna has finished ";
  runner = new JobRunner(p, this);
  box = new Box3d(viewer, planetab);
  planetab->layout()->addWidget(box);
  // The stretch takes up the spare height below the box. The cast is unchecked, so planetab's
  // layout must remain a QVBoxLayout.
  static_cast<QVBoxLayout*>(planetab->layout())->addStretch();
  setWorkerCount(QThread::idealThreadCount());
  vdwThread = new vz3dVdw;
  // Only the box is wired here. The dialog's own connectAll() is a separate call, so the
  // resetAll() below runs before any of the dialog's slots is connected and must set its values
  // itself.
  box->connectAll();
  vzernaPath.clear();
  setEnabled(false);
  resetAll(false);
}

// Each thread is asked to stop and waited for before it is deleted, because destroying a QThread
// that is still running aborts the program. The wait lasts until the worker notices the request.
vz3d::~vz3d() {
  stopWorkers();
  if (vdwThread) {
    vdwThread->setShouldStop(true);
    vdwThread->wait();
    delete vdwThread;
  }
  qDeleteAll(potThreads);
  potThreads.clear();
  delete potTemplate;
}

// The pool is rebuilt from nothing, so a call during a computation is ignored: it would delete
// running threads. A count of zero or less still gives one worker. Every new worker reports its
// end to rebuild_potmap(), which is therefore called once per thread and not once per computation.
void vz3d::setWorkerCount(int n) {
  if (isComputing()) return;
  qDeleteAll(potThreads);
  potThreads.clear();
  nbThreads = std::max(1, n);
  for (int k = 0; k < nbThreads; ++k) {
    auto* t = new ThreadedPOT;
    potThreads << t;
    connect(t, &QThread::finished, this, &vz3d::rebuild_potmap);
  }
}

// Two passes: all workers get the request before the first wait, so they wind down side by side
// instead of one after another.
void vz3d::stopWorkers() {
  for (ThreadedPOT* t : potThreads) t->stop();
  for (ThreadedPOT* t : potThreads) t->wait();
}

// Call this once; a second call would double the connections and run every slot twice for each
// signal.
void vz3d::connectAll() {
  if (viewer) {
    connect(viewer, &Viewer::vz3d_trigered_finish, this, &vz3d::popupFromToolbar);
    connect(viewer, &Viewer::oneMolLoadOK, this, &vz3d::updatevz3d);
    connect(viewer->getAdvancedSelection(), &advancedSelection::selectionchanged, this, &vz3d::changeSelection);
    connect(this, &vz3d::sendmaptoload, viewer, [this](QString path, QString t) { viewer->loadmap(path, t); });
  }
  connect(cancelbutton, &QPushButton::clicked, this, &vz3d::cancelAll);
  connect(runButton, &QPushButton::clicked, this, &vz3d::run);
  connect(vzernakill, &QPushButton::clicked, this, &vz3d::killvzerna);
  connect(runner, &JobRunner::status, this, &vz3d::vzernastatus);
  connect(runner, &JobRunner::linesRead, this, &vz3d::readProgress);
  connect(runner, &JobRunner::succeeded, this, [this] { jobEnded(true); });
  connect(runner, &JobRunner::failed, this, [this] { jobEnded(false); });
  // The activated signal comes only from a choice by the user, not from setCurrentIndex(). Code
  // that selects a row itself, as setglobalstate() does, must therefore call changemaptype() as
  // well.
  connect(type, QOverload<int>::of(&QComboBox::activated), this, &vz3d::changemaptype);
  connect(mergestatus, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &vz3d::changemergestatus);
  connect(maplist, QOverload<int>::of(&QComboBox::activated), this, &vz3d::changeproperty);
  connect(mapformatlist, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &vz3d::changemapformat);
  connect(browsefourier, &QPushButton::clicked, this, &vz3d::selectfourierfile);
  connect(box, &Box3d::boxChanged, this, &vz3d::showBox3d);
  connect(box->ui.nz_spin, QOverload<int>::of(&QSpinBox::valueChanged), this, &vz3d::updateProgress);
  // The same list is also connected through currentIndexChanged, which fires for changes made by
  // code too, so the margin follows when resetAll() goes back to the first property.
  connect(maplist, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &vz3d::disableContribMargin);
  connect(ortepadd, &QPushButton::clicked, this, [this] { addortep(); });
  connect(symtypes, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &vz3d::changeSymType);
  connect(genMol, &QPushButton::clicked, this, &vz3d::generateSymList);
  // The check boxes use clicked, which setChecked() does not emit. The reset routines can clear
  // boxes without setting off these slots, but they have to enable or grey the dependent controls
  // themselves.
  connect(shellCheckBox, &QCheckBox::clicked, this, &vz3d::disableShellTools);
  connect(flatCheckBox, &QCheckBox::clicked, this, &vz3d::disableFlatTools);
  connect(carveBox, &QCheckBox::clicked, this, &vz3d::disableCarveTools);
  connect(cutCheckBox, &QCheckBox::clicked, this, &vz3d::disableCutPlaneTools);
  connect(cutCheckBox_2, &QCheckBox::clicked, this, &vz3d::disableCutPlane2Tools);
  connect(externalSurfaceCheckBox, &QCheckBox::clicked, this, &vz3d::disableExternalSurfaceTools);
  connect(makeCylinderCheckBox, &QCheckBox::clicked, this, &vz3d::disableCylinders);
  connect(useCustomVdwFileCheckBox, &QCheckBox::clicked, this, &vz3d::changeUseCustomVdwFile);
  connect(changeCustomVdwFileToolButton, &QToolButton::clicked, this, &vz3d::changePathVdwFile);
  connect(InfcheckBox, &QCheckBox::clicked, this, &vz3d::disableInfCut);
  connect(SupcheckBox, &QCheckBox::clicked, this, &vz3d::disableSupCut);
  connect(InfcheckBox_2, &QCheckBox::clicked, this, &vz3d::disableInfCut_2);
  connect(SupcheckBox_2, &QCheckBox::clicked, this, &vz3d::disableSupCut_2);
  connect(showPlancheckBox, &QCheckBox::clicked, this, &vz3d::showCutPlan);
  connect(showPlancheckBox_2, &QCheckBox::clicked, this, &vz3d::showCutPlan_2);
  // Unlike clicked, valueChanged also fires when code sets a value, so any change of the four
  // numbers redraws the plane.
  for (QDoubleSpinBox* s : {HdoubleSpinBox, KdoubleSpinBox, LdoubleSpinBox, AdoubleSpinBox})
    connect(s, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &vz3d::changeFirstPlane);
  for (QDoubleSpinBox* s : {HdoubleSpinBox_2, KdoubleSpinBox_2, LdoubleSpinBox_2, AdoubleSpinBox_2})
    connect(s, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &vz3d::changeSecondPlane);
  connect(compute, &QPushButton::clicked, this, &vz3d::hirshfeldSurface);
  connect(Integrate, &QPushButton::clicked, this, &vz3d::integration);
  connect(extrem, &QPushButton::clicked, this, &vz3d::selectAtomsAtSurface);
  connect(vdwThread, &QThread::finished, this, &vz3d::vdwThreadFinished);
  connect(vdwThread, &vz3dVdw::progressBarChanged, this, &vz3d::changeValueProgressBar);
  connect(vdwThread, &vz3dVdw::readyToLoadMap, this, &vz3d::loadMapFromThread);
  connect(vdwThread, &vz3dVdw::debug, this, &vz3d::debugFromThread);
}

bool vz3d::getIsVZernarunning() const { return runner->isRunning() || isComputing(); }

// Covers the work done inside this program, not the external job. The last test keeps the dialog
// busy while potTemplate is set, even at a moment when no worker thread is running.
bool vz3d::isComputing() const {
  if (loops > 0) return true;
  if (vdwThread && vdwThread->isRunning()) return true;
  for (ThreadedPOT* t : potThreads)
    if (t->isRunning()) return true;
  return potTemplate != nullptr;
}

// ---- Catalogue and states -------------------------------------------------

QString vz3d::getmaptype() const { return maptype >= 1 && maptype <= 27 ? kWords[maptype] : "TOT"; }

// The code is the combo row plus one: row 0 gives N, row 1 gives T and row 2 gives F. Any other
// value falls back to T, the default.
QString vz3d::getmergestatus() const {
  switch (mergeCode) {
    case 1: return "N";
    case 3: return "F";
    default: return "T";
  }
}
QString vz3d::getfcalccoef() const { return fcalccoef->text(); }
QString vz3d::getfobscoef() const { return fobscoef->text(); }
QString vz3d::getoversample() const { return oversampling->text(); }

// Not a plain getter: it also copies the typed name into mapName, which jobEnded() later uses to
// find the grid. create3Dinput() then replaces mapName with the name really used.
QString vz3d::getmappath() {
  mapName = mapfiletext->text();
  return mapName;
}

// State 0 greys the whole dialog, 1 is a running job and 2 is ready; other values are ignored. In
// state 1 only the kill button and the progress bar of this group stay usable, so the user cannot
// change the name or format that jobEnded() needs. State 2 goes on to set the page up for the
// current property.
void vz3d::setglobalstate(int state) {
  if (state == 0) {
    setEnabled(false);
    return;
  }
  if (state != 1 && state != 2) return;
  setEnabled(true);
  const bool ready = state == 2;
  for (QWidget* w : std::initializer_list<QWidget*>{autoload, vz3dTab, mapfiletextlabel, mapfiletext, mapformatlist,
                                                     runButton, cancelbutton})
    w->setEnabled(ready);
  vzernakill->setEnabled(!ready);
  vzernaprogress->setEnabled(!ready);
  if (!ready) return;
  // The page is brought to a common base first, and each case below changes only what differs.
  // Without this, the greyed box of property 4 or the hidden Fourier group of property 6 would
  // remain after a switch.
  surftab->setEnabled(false);
  box->setEnabled(true);
  symgroup->setEnabled(true);
  fouriergroup->setVisible(true);
  switch (proptype) {
    case 1:
    case 2:
      fouriergroup->setEnabled(false);
      type->setEnabled(true);
      typelabel->setEnabled(true);
      break;
    case 3:
      fouriergroup->setEnabled(true);
      type->setEnabled(false);
      typelabel->setEnabled(false);
      oversampling->setEnabled(false);
      break;
    case 4:
      // The script of this property carries no limits or point counts, only the oversampling, so
      // the box is set to the cell and locked.
      box->fitBoxToCell();
      box->setEnabled(false);
      fouriergroup->setEnabled(true);
      type->setEnabled(false);
      typelabel->setEnabled(false);
      mergestatus->setCurrentIndex(1);
      oversampling->setEnabled(true);
      break;
    case 5:
      fouriergroup->setEnabled(false);
      // Only one type is offered here: row 1 of kDensity, code 14, which reaches the script as
      // TOT. The list is locked on it.
      type->setCurrentIndex(1);
      changemaptype(1);
      type->setEnabled(false);
      typelabel->setEnabled(false);
      break;
    case 6:
      fouriergroup->setVisible(false);
      fouriergroup->setEnabled(false);
      // Every return to state 2 on this page goes back to row 0, the van der Waals surface, and
      // clears the surface options through changemaptype().
      type->setCurrentIndex(0);
      changemaptype(0);
      type->setEnabled(true);
      typelabel->setEnabled(true);
      surftab->setEnabled(true);
      autoload->setEnabled(false);
      break;
  }
}

// With keep set, nothing is changed. Otherwise the dialog goes back to its defaults and ends
// disabled; updatevz3d() enables it again once a suitable molecule is loaded.
void vz3d::resetAll(bool keep) {
  qDebug() << " Resetting VZ3D !!!";
  if (keep) return;
  box->resetAll();
  timer.start();
  maptype = 1;
  // proptype has to be set before createType(), which chooses the list from it.
  proptype = 1;
  mapName = "gridmap";
  mapSuffix = ".xplor";
  maplist->setCurrentIndex(0);
  createType();
  type->setCurrentIndex(0);
  // VZerna refuses unmerged data: the usable choice is the default.
  mergestatus->setCurrentIndex(1);
  // Set by hand because the line above only reaches changemergestatus() when the index really
  // changes and the connection already exists, which is not so during construction.
  mergeCode = 2;
  mapformatlist->setCurrentIndex(0);
  mapfiletext->setText("gridmap");
  fourierfile->clear();
  fourierPath.clear();
  vzernaprogress->setValue(0);
  vzernaprogress->setMaximum(100);
  ortepedit->setInputMask("99999");
  symtypes->setCurrentIndex(0);
  ortepCodes = QStringList{"55501"};
  orteplist->setText("55501");
  ortepedit->setEnabled(false);
  ortepadd->setEnabled(false);
  box->ui.usesel->setEnabled(false);
  // Created once and reused, since this function runs again at each reset and every validator
  // would otherwise stay as a child of the dialog.
  if (!oversampling->validator()) oversampling->setValidator(new QDoubleValidator(this));
  setEnabled(false);
  resetSurfTab();
  qDebug() << " ... done for VZ3D";
}

// Properties without a list of their own use the density one. Filling the emptied combo box makes
// its first row current without emitting activated, so the caller must set maptype to match.
void vz3d::createType() {
  type->clear();
  if (proptype == 6)
    for (const Entry& e : kSurface) type->addItem(e.text);
  else if (proptype == 2)
    for (const Entry& e : kPotential) type->addItem(e.text);
  else
    for (const Entry& e : kDensity) type->addItem(e.text);
}

// The row plus one is the property: row 0 is static density, row 1 potential, row 5 the surface
// page. These three refill the type list and set maptype to the code of its first row; the others
// leave both as they are. It ends in setglobalstate(2), which adapts the controls.
void vz3d::changeproperty(int index) {
  proptype = index + 1;
  if (index == 0) {
    typelabel->setText("Of type : ");
    maptype = 1;
    createType();
  } else if (index == 1) {
    typelabel->setText("Generated by : ");
    maptype = 14;
    createType();
  } else if (index == 5) {
    typelabel->setText("Compute : ");
    maptype = 22;
    createType();
  }
  if (maptype == 22) {
    printInfoLine("disable all surface tools ");
    disableAllSurfaceTools(false);
  } else {
    printInfoLine("reset all surface tools");
    resetAllSurfaceTools(true);
  }
  setglobalstate(2);
}

// The row is read through the table that belongs to the property. An index without a row gives -1
// and keeps the previous type, but the surface options are reset all the same.
void vz3d::changemaptype(int index) {
  qDebug() << " In changeMapType " << " proptype = " << proptype << " type = " << index;
  int code = -1;
  if (proptype == 2)
    code = codeAt(kPotential, index);
  else if (proptype == 6)
    code = codeAt(kSurface, index);
  else
    code = codeAt(kDensity, index);
  if (code > 0) maptype = code;
  if (maptype == 22) {
    printInfoLine("disable all surface tools ");
    disableAllSurfaceTools(false);
  } else {
    printInfoLine("reset all surface tools");
    resetAllSurfaceTools(true);
  }
  // This must follow the reset, which greys the custom radii and cylinder controls that some
  // surface types need again.
  specificSurfaceTool(maptype);
  qDebug() << " maptype set to" << maptype;
}

void vz3d::changemergestatus(int index) {
  if (index >= 0 && index <= 2) mergeCode = index + 1;
}

// The suffix does more than name the file: create3Dinput() derives the XP or CU answer from it,
// and jobEnded() the type under which the map is loaded.
void vz3d::changemapformat(int index) {
  if (index == 0) mapSuffix = ".xplor";
  if (index == 1) mapSuffix = ".cube";
}

void vz3d::selectfourierfile() {
  const QString f = askOpenFileName(this, "Select a Fourier reflexion file", viewer->getWorkdir(),
                                                 "Fourier files (*.four*);;All files (*)");
  // A cancelled dialog leaves the earlier file in place.
  if (f.isEmpty()) return;
  fourierPath = f;
  fourierfile->setText(f);
}

namespace {
void enable(std::initializer_list<QWidget*> ws, bool on) {
  for (QWidget* w : ws) w->setEnabled(on);
}
}  // namespace

// With off true, the options are cleared and greyed together with the check boxes that open them.
// The helpers take the opposite sense, true meaning enabled, hence the negation. Since they
// include the cut plane helpers, this also hides both planes in the view.
void vz3d::resetAllSurfaceTools(bool off) {
  qDebug().noquote() << "disable check boxes to enable tool : => " + QString::number(off ? 1 : 0);
  disableShellTools(!off);
  disableFlatTools(!off);
  disableCutPlaneTools(!off);
  disableCutPlane2Tools(!off);
  disableExternalSurfaceTools(!off);
  changeUseCustomVdwFile(!off);
  disableCylinders(!off);
  if (off) enable({radiusLabel, radiusBox, depfLabel, depfBox}, false);
  for (QCheckBox* c : {shellCheckBox, flatCheckBox, carveBox, cutCheckBox, cutCheckBox_2, externalSurfaceCheckBox,
                       smoothenSurfacecheckBox}) {
    if (off) c->setEnabled(false);
    c->setChecked(false);
  }
  useCustomVdwFileCheckBox->setChecked(false);
  makeCylinderCheckBox->setChecked(false);
}

// Passing false is the useful opening state for the van der Waals surface: the detail controls are
// greyed while the check boxes that open them become available, all unchecked.
void vz3d::disableAllSurfaceTools(bool on) {
  qDebug().noquote() << "disable check boxes that enable tool : => " + QString::number(on ? 1 : 0);
  disableShellTools(on);
  disableFlatTools(on);
  disableCutPlaneTools(on);
  disableCutPlane2Tools(on);
  disableExternalSurfaceTools(on);
  enable({radiusLabel, radiusBox, depfLabel, depfBox}, on);
  for (QCheckBox* c : {shellCheckBox, flatCheckBox, carveBox, cutCheckBox, cutCheckBox_2, externalSurfaceCheckBox,
                       smoothenSurfacecheckBox}) {
    c->setEnabled(!on);
    c->setChecked(false);
  }
}

// Code 22 and 25 offer both cylinders and a custom radii file, 19, 21 and 24 only cylinders, 20
// and 23 neither. Any other code leaves the controls alone. Both boxes start unchecked, so their
// detail controls are greyed to match.
void vz3d::specificSurfaceTool(int code) {
  bool cyl, custom;
  switch (code) {
    case 19: case 21: case 24: cyl = true; custom = false; break;
    case 20: case 23: cyl = false; custom = false; break;
    case 22: case 25: cyl = true; custom = true; break;
    default: return;
  }
  makeCylinderCheckBox->setEnabled(cyl);
  makeCylinderCheckBox->setChecked(false);
  useCustomVdwFileCheckBox->setEnabled(custom);
  useCustomVdwFileCheckBox->setChecked(false);
  disableCylinders(false);
  changeUseCustomVdwFile(false);
}

void vz3d::resetSurfTab() {
  resetAllSurfaceTools(true);
  thicknessValue->setValue(0.3);
  surfacePointPrecision->setValue(2);
  profSpinBox->setValue(1);
  flatHOBox->setValue(0.5);
  flatHNBox->setValue(0.4);
  flatOBox->setValue(0.5);
  flatNBox->setValue(0.4);
  radiusBox->setValue(0.3);
  depfBox->setValue(0.4);
  radiusProbeSpinBox->setValue(1.5);
  // Comes last so that the option check boxes are left available; the reset at the top had greyed
  // them.
  disableAllSurfaceTools(false);
}

// Row 4 is the Laplacian. Its contribution margin is forced to 0 and locked, and create3Dinput()
// writes that 0 into the script. The value stays 0 after a switch to another property.
void vz3d::disableContribMargin(int index) {
  if (index == 4) {
    box->ui.contrib_margin_spin->setValue(0);
    box->ui.contrib_margin_spin->setEnabled(false);
  } else {
    box->ui.contrib_margin_spin->setEnabled(true);
  }
}

// Only a molecule read from a ZERNA file opens the dialog. The busy tests matter because state 2
// would enable the run button and grey the kill button in the middle of a job.
void vz3d::updatevz3d() {
  Molecule* mol = viewer ? viewer->getMol() : nullptr;
  if (mol && mol->getFileType().toUpper() == "ZERNA" && !runner->isBusy() && !isComputing()) setglobalstate(2);
}

// The boxes are handed over before the display list is rebuilt, so that the list is made from the
// current ones.
void vz3d::showBox3d(bool show) {
  viewer->set_vz3dboxes(box->getvzbox(), box->getvzcontribbox());
  viewer->setVz3dDisplayList();
  viewer->set_showvz3d(show);
  viewer->updateView();
}

void vz3d::hidevzbox(bool visible) {
  qDebug() << " VZ3D dock Visibility changed to " << (visible ? "true" : "false");
  if (!viewer || !viewer->getMol()) return;
  viewer->set_showvz3d(visible);
  viewer->updateView();
}

// The box is fitted to the molecule's extent at each opening from the toolbar, so limits typed
// earlier are replaced.
void vz3d::popupFromToolbar() {
  if (Molecule* mol = viewer->getMol()) box->fitBoxTo(mol->getfMin(), mol->getfMax());
  emit showdialog(true);
}

void vz3d::cancelAll() {
  viewer->set_showvz3d(false);
  emit showdialog(false);
}

// The window's own close request is refused; the dialog is put away through cancelAll() and its
// showdialog signal.
void vz3d::closeEvent(QCloseEvent* event) { event->ignore(); }

// %v is the bar's current value, so with 40 planes and plane 12 done the text reads 12/40.
void vz3d::updateProgress(int planes) { vzernaprogress->setFormat("%v/" + QString::number(planes)); }

// The list is refilled from scratch, which would move every selection to the first entry without
// the name kept below.
void vz3d::updateMapList(QStringList names) {
  // Each list keeps the map it shows (maps are known by their names).
  for (QComboBox* c : {primaryMaps, secondaryMaps, ColorMap, ColorMap_2}) {
    const QString kept = c->currentText();
    c->clear();
    if (c == ColorMap_2) c->addItem("NONE");
    c->addItems(names);
    const int at = c->findText(kept, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // When the map is gone, the selection stays on the first entry, which for ColorMap_2 is NONE.
    if (at >= 0) c->setCurrentIndex(at);
  }
}

// ---- Symmetry answer and contributing atoms -------------------------------

void vz3d::changeSymType(int index) {
  ortepCodes.clear();
  Molecule* mol = viewer ? viewer->getMol() : nullptr;
  bool custom = false;
  switch (index) {
    case 0: ortepCodes << "55501"; break;
    case 1:
      ortepCodes << "55501";
      if (mol)
        for (int c : mol->getSymmates())
          if (c > 0) ortepCodes << QString::number(c);
      break;
    case 2:
      if (mol) {
        // Rows 0 and 6 serve as two opposite corners of the box. They are converted to fractional
        // coordinates because fillBox() is given its limits in that form here.
        const arma::fmat* c = box->getcorners();
        const arma::fmat33 o2f = mol->getOrthToFrac();
        const arma::fvec3 lo = o2f * arma::fvec3(c->row(0).t()), hi = o2f * arma::fvec3(c->row(6).t());
        for (int code : viewer->fillBox(lo, hi)) ortepCodes << QString::number(code);
      }
      break;
    case 3:
      ortepCodes << "55501";
      // Only this choice opens the edit field; the list starts with 55501 and grows through
      // addortep().
      custom = true;
      break;
    default: return;
  }
  orteplist->setText(ortepCodes.join(" "));
  ortepedit->setEnabled(custom);
  ortepadd->setEnabled(custom);
}

// The button works as a switch: a code already listed is removed, a new one is added. With 55501
// 65501 listed, entering 65501 leaves 55501, and entering 55501 again changes nothing because it
// is then the only code.
void vz3d::addortep() {
  const QString t = ortepedit->text();
  if (ortepCodes.contains(t)) {
    if (!(t == "55501" && ortepCodes.size() == 1)) ortepCodes.removeAll(t);
  } else {
    ortepCodes << t;
  }
  orteplist->setText(ortepCodes.join(" "));
}

// Unlike the button's version this one only adds, so passing the same code twice does not remove
// it.
void vz3d::addortep(QString code) {
  if (!ortepCodes.contains(code)) ortepCodes << code;
  orteplist->setText(ortepCodes.join(" "));
}

void vz3d::generateSymList() {
  printInfoLine(" Generating symmetric molecules : ");
  Molecule* mol = viewer->getMol();
  if (!mol) return;
  for (const QString& s : ortepCodes) {
    const int n = s.toInt();
    printInfoLine(QString::number(n));
    // 55501 needs no copy, and one that exists already is not built again. The view is updated
    // once, after the loop.
    if (n != 55501 && !mol->getSymmates().contains(n)) viewer->genSymmate(n, false);
  }
  viewer->updateGenSym(true);
}

// The stored codes count only for choices 1 to 3; anything else, including no selection, answers
// 55501.
QString vz3d::symCodes() const {
  const int i = symtypes->currentIndex();
  if (i >= 1 && i <= 3) return ortepCodes.join(" ");
  return "55501";
}

// The codes are translated by the molecule into the program's numbering. Without a molecule they
// are returned as the view numbers them.
QString vz3d::getSymAnswer() const {
  const Molecule* mol = viewer ? viewer->getMol() : nullptr;
  return mol ? mol->programsCodes(symCodes()) : symCodes();
}

// Takes a copy of the atom numbers, so create3Dinput() works from the last selection reported
// here. The check box is only offered when there is something to restrict to.
void vz3d::changeSelection() {
  qDebug() << " in vz3d, changeselection ";
  atomNumbers.clear();
  if (viewer && viewer->getMol()) {
    advancedSelection* s = viewer->getAdvancedSelection();
    for (int i = 0; i < s->size(); ++i) atomNumbers << s->at(i);
  }
  box->ui.usesel->setEnabled(!atomNumbers.isEmpty());
}

void vz3d::updateData() {
  if (!viewer->getMol()) return;
  changeSelection();
  box->fitBoxToMol();
  const QString name = mapfiletext->text().simplified();
  mapfiletext->setText(name.isEmpty() ? "gridmap" : name);
}

// ---- Answer script --------------------------------------------------------

bool vz3d::create3Dinput() {
  // VZerna numbers the copies otherwise than the view.
  QString codes;
  if (!jobCodes(viewer->getMol(), symCodes(), &codes, this)) return false;
  const QString workdir = viewer->getWorkdir();
  const QString path = Global_Config->workdir + "/vzerna_zw.inp";
  // An old script left in place would run again: refuse when it stays.
  if (QFile::exists(path) && !QFile::remove(path)) {
    qCritical() << " The old answer script cannot be removed: " << path;
    return false;
  }
  const QString typed = getmappath();
  // The grid goes to the working directory under the bare name: a typed
  // folder would be dropped.
  if (nameHoldsFolder(typed, "map", workdir, this)) return false;
  printInfoLine("Creating : " + path);
  const QString counts = QString("%1 %2 %3")
                             .arg(box->ui.nx_spin->value())
                             .arg(box->ui.ny_spin->value())
                             .arg(box->ui.nz_spin->value());
  const QString kind = mapSuffix == ".xplor" ? "XP" : "CU";
  const QString format = mapformatlist->currentText().simplified();
  // The name goes to VZerna whole, dots and all; a name typed with the
  // format's suffix does not get it twice. An existing file, the default
  // "gridmap" too, is numbered: it may be a loaded map's.
  QString name = typed.simplified();
  // With the format .xplor, dens.xplor becomes dens, and the suffix is put back once on the next
  // line. The size test leaves a name made of the suffix alone untouched.
  if (name.size() > format.size() && name.endsWith(format)) name.chop(format.size());
  QString grid = findNonExistingFile2((workdir + "/" + name + format).simplified());
  if (grid.isEmpty()) {
    qCritical().noquote() << " Every numbered name of " + name + format +
                                 " up to _99 is taken in the working directory: type another map file name";
    return false;
  }
  // Back from the free path to the bare name, since numbering may have changed it. mapName, the
  // text field and the script must agree, because jobEnded() looks for the grid under this name.
  QString file = QFileInfo(grid).fileName();
  if (file.endsWith(mapSuffix)) file.chop(mapSuffix.size());
  mapName = file;
  mapfiletext->setText(mapName);
  qDebug() << " Sending a " << ("\"" + counts + "\"") << " map " << ("\"" + mapName + mapSuffix + "\"")
           << "to compute";

  // From here on the order of the list is the protocol: VZerna reads one answer per line, so a
  // line added, dropped or moved shifts every answer after it.
  QStringList l{viewer->getWorkfile().trimmed()};
  // The selection restricts the calculation to the chosen atoms and is left out for the Fourier
  // synthesis. Each atom takes two lines, +ATOM and then the atom name with its residue number,
  // and END closes the block.
  if (!atomNumbers.isEmpty() && box->ui.usesel->isChecked() && proptype != 3) {
    l << "SELE";
    Molecule* mol = viewer->getMol();
    for (int n : atomNumbers) {
      Atom* a = mol->getAtom(n);
      l << "+ATOM" << a->getName() + " " + QString::number(a->getResnumber());
    }
    l << "END";
  }
  // Reached when the name field was empty: the file is then only the suffix, and chopping it
  // leaves nothing. Static density, for instance, gets Stat.
  if (mapName.isEmpty()) {
    static const char* const fallback[6] = {"", "Stat", "Elec", "Four", "fft", "Lapl"};
    if (proptype >= 1 && proptype <= 5) mapName = fallback[proptype];
  }
  qDebug() << " current property : " << proptype;
  qDebug() << " getSymAnswer gives : " << ("\"" + getSymAnswer() + "\"");
  const QString gridLine = mapName + mapSuffix;
  const QString margin = real(box->ui.margin_spin->value());
  const QString contrib = real(box->ui.contrib_margin_spin->value());
  const QString lower = box->ui.ui_xmin->text() + " " + box->ui.ui_ymin->text() + " " + box->ui.ui_zmin->text();
  const QString upper = box->ui.ui_xmax->text() + " " + box->ui.ui_ymax->text() + " " + box->ui.ui_zmax->text();
  bool refused = false;
  // The three properties computed from the model share one sequence and differ only in the first
  // word. The Y is followed by the margin, and the A by the limits.
  if (proptype == 1 || proptype == 2 || proptype == 5) {
    l << (proptype == 1 ? "STAT" : proptype == 2 ? "ELEC" : "LAPL") << getmaptype() << kind << getSymAnswer() << "Y"
      << margin << "A";
    // The two formats are asked for differently. XP takes all six limits on one line, such as -3
    // -3 -3 3 3 3, then the counts and the contribution margin; CU takes the lower corner, X, the
    // upper corner, the margin and then the counts.
    if (kind == "XP")
      l << lower + " " + upper << counts << contrib;
    else
      l << lower << "X" << upper << contrib << counts;
    l << gridLine << "END";
  } else if (proptype == 3 || proptype == 4) {
    bool ok = false;
    // The conversion expects a decimal point, so 0,5 or an empty field fails and the default is
    // used.
    float smin = smin_text->text().toFloat(&ok);
    if (!ok) {
      qDebug() << " Using smin = 0.0";
      smin = 0;
    }
    float smax = smax_text->text().toFloat(&ok);
    if (!ok) {
      qDebug() << " Using smax = 2.0";
      smax = 2;
    }
    // Written as a negation so that a NaN is caught too. Both limits are replaced together: 1.5
    // and 1.0 become 0 and 2, not a swapped pair.
    if (!(smin < smax)) {
      qDebug() << " Smin should be smaller than smax. Reseting to 0.0 < s < 2.0";
      smin = 0;
      smax = 2;
    }
    if (fourierPath.isEmpty()) {
      qCritical() << "Invalid Fourier File !!! ";
      // The refusal only takes effect after the write, where the function returns false and run()
      // stops before starting anything.
      refused = true;
    } else {
      l << "FOUR" << fourierPath << "FOUR" << "Y" << "S" << real(smin) + " " + real(smax);
      if (proptype == 4) qDebug() << " merge is " << ("\"" + getmergestatus() + "\"");
      l << getmergestatus() << getfobscoef() + " " + getfcalccoef();
      // S asks for a map in the box, with symmetry codes, limits and counts; F asks for the fast
      // transform, which takes only the format and the oversampling.
      if (proptype == 3) {
        l << "S" << kind << getSymAnswer();
        if (kind == "XP")
          l << "Y" << margin << "A" << lower + " " + upper << counts;
        else
          l << margin << "A" << lower << "X" << upper << counts;
      } else {
        l << "F" << kind << getoversample();
      }
      l << gridLine << "N" << "END";
    }
  }
  QFile f(path);
  if (!f.open(QIODevice::ReadWrite)) {
    qCritical() << " The answer script cannot be written: " << path;
    return false;
  }
  QByteArray bytes;
  // The program reads the script in the system's 8-bit encoding, so names and paths are converted
  // from Unicode line by line.
  for (const QString& s : l) bytes += s.toLocal8Bit() + "\n";
  const bool written = f.write(bytes) == bytes.size();
  f.close();
  if (refused) return false;
  if (!written) {
    qCritical() << " The answer script cannot be written: " << path;
    // A partly written script is removed so that it cannot be run as if it were complete.
    QFile::remove(path);
    return false;
  }
  static const char* const info[6] = {"", "Computing 3D static electron density map",
                                      "Computing 3D electrostatic potential map", "Computing 3D Fourier density map",
                                      "Computing Fast Fourier Transform",
                                      "Computing 3D laplacian of electron density map"};
  if (proptype >= 1 && proptype <= 5) printInfoLine(info[proptype]);
  return true;
}

// ---- Jobs -----------------------------------------------------------------

void vz3d::run() {
  qDebug() << "run";
  // One computation at a time: the pool, the van der Waals thread and the progress bar are shared
  // by all the local methods.
  if (isComputing()) {
    qWarning() << " A computation of the 3D grid dialog is still running";
    return;
  }
  // These are computed by this program, so they need neither a parameter file nor the VZerna
  // executable and return before those checks.
  if (proptype == 6 || (proptype == 2 && maptype == 27)) {
    vzernaprogress->setMaximum(100);
    vzernaprogress->setValue(1);
    if (proptype == 2) {
      printInfoLine(" Electrostatic potential by direct integration of the currently active electron density map");
      printInfoLine(" Positive charges = current molecule atoms nuclei");
      printInfoLine(" Negative charges = currently active 3D map, assumed as total electron density.");
      printInfoLine(" Size and sampling of the resulting potential map will be copied from the active density map");
      if (!computeElecPot()) printInfoLine(" Something went wrong with potential integration");
      return;
    }
    // The number passed on is a method code of its own, not the type code: 21 gives 0, 19 gives 1,
    // 20 gives 2, 24 gives 3, 23 gives 4 and 25 gives 5. Code 22 has its own thread.
    switch (maptype) {
      case 19: simpleSurfaceCalculation(1); qDebug() << "fast total spherical"; break;
      case 20: simpleSurfaceCalculation(2); qDebug() << "fast total spherical COLOR"; break;
      case 21: simpleSurfaceCalculation(0); qDebug() << "very fast total spherical"; break;
      case 22: vanDerWaals(); printInfoLine("van der waals surface method"); break;
      case 23: simpleSurfaceCalculation(4); printInfoLine("Closest atom atomique number method (color)"); break;
      case 24: simpleSurfaceCalculation(3); printInfoLine("Closest atom distance value method"); break;
      case 25: simpleSurfaceCalculation(5); break;
      default: break;
    }
    return;
  }
  if (viewer->getWorkfile().isEmpty()) {
    qWarning() << "No parameter file set";
    return;
  }
  const QString program = Global_Config->jobFileSaid(Configuration::VZernaProgram);
  if (program.isEmpty()) {
    qCritical() << "No VZerna executable file set";
    qCritical() << "Please set the VZerna executable file using the General Preferences dialog";
    popDialog("Critical!", "VZerna executable path has not been set yet (see in preferences menu)", this,
              QMessageBox::Critical, 1, "OK");
    return;
  }
  vzernaPath = program;
  // Asked before the script is written, because create3Dinput() removes the previous script.
  if (!runner->mayStart()) return;
  if (!create3Dinput()) return;
  printInfoLine("Running VZerna Using input file " + viewer->getWorkfile());
  // From here on every early return must go back to state 2, or the dialog would stay locked with
  // only the kill button enabled.
  setglobalstate(1);
  QFile script(viewer->getWorkdir() + "/vzerna_zw.inp");
  if (!script.open(QIODevice::ReadOnly | QIODevice::Text)) {
    qCritical() << "VZerna couldn't be started with " << ("\"" + script.fileName() + "\"") << "(file can't be oppened)";
    setglobalstate(2);
    return;
  }
  qDebug() << " Starting 3D job (Mac) with " << ("\"" + QString(script.readAll()) + "\"");
  script.close();
  timer.start();
  // One step of the bar is one plane along z, the number that readProgress() reads from the
  // output.
  vzernaprogress->setMaximum(planeCount());
  vzernaprogress->setValue(1);
  qDebug() << " NZ = " << planeCount();
  // The script is named without its folder, so the program has to run in the working directory to
  // find it and to put the grid there.
  if (!runner->start(vzernaPath, {"vzerna_zw.inp"}, viewer->getWorkdir())) {
    setglobalstate(2);
    return;
  }
  printInfoLine("<br>VZerna 3D computation started at " + QTime::currentTime().toString("hh:mm:ss") + "<br>");
}

int vz3d::planeCount() const { return box->ui.nz_spin->value(); }

// VZerna writes " computing plane", the plane in six columns, " /" and the count.
void vz3d::readProgress(const QStringList& lines) {
  const QString chunk = lines.join("\n");
  // A batch of lines may report several planes; only the last one counts. Output without the
  // phrase leaves the bar as it was.
  const int at = chunk.lastIndexOf("computing plane");
  if (at < 0) return;
  const QString rest = chunk.mid(at + int(strlen("computing plane")));
  const int slash = rest.indexOf('/');
  bool ok = false;
  // From a line ending in 12 / 40 the part before the slash is kept, trimmed and read as 12. Text
  // that is not a number sets the bar to 0 with a warning.
  const int plane = (slash < 0 ? rest : rest.left(slash)).trimmed().toInt(&ok);
  if (ok) {
    vzernaprogress->setValue(plane);
  } else {
    qWarning() << " An error occured while parsing vzerna standard output ";
    vzernaprogress->setValue(0);
  }
}

void vz3d::jobEnded(bool ok) {
  // The controls are released first, for success and failure alike, so a failed job can be
  // corrected and started again.
  setglobalstate(2);
  if (ok) {
    printInfoLine("Normal termination<br>");
    if (autoload->isChecked()) {
      // The file VZerna says it wrote, should it have found ours taken.
      const QString path = runner->writtenAs(viewer->getWorkdir() + "/" + mapName + mapSuffix);
      qDebug() << " Opening map " << QFileInfo(path).fileName();
      emit sendmaptoload(path, mapSuffix == ".xplor" ? "XPLOR" : "CUBE");
    }
  } else {
    qCritical() << "Abnormal termination" << "\n";
  }
  // The time runs from the start in run(). 3725000 ms is shown as 1h 2mn 5s: 1 whole hour, 125000
  // ms left for 2 minutes, and 5000 ms left for 5 seconds.
  const qint64 t = timer.elapsed();
  printInfoLine(QString(" <br>VZerna 3D computation performed in %1h %2mn %3s<br>")
                    .arg(t / 3600000)
                    .arg((t % 3600000) / 60000)
                    .arg((t % 60000) / 1000));
  changeSelection();
}

void vz3d::killvzerna() {
  // Three kinds of work, three ways to stop. The surface page is tested first because its thread
  // also makes isComputing() true. The flag is only a request: the thread ends by itself and
  // vdwThreadFinished() then tidies up.
  if (proptype == 6) {
    qWarning() << "<font color=#FF0000> computing Van der Waals surface job killed ! </font>";
    if (vdwThread) vdwThread->setShouldStop(true);
    return;
  }
  if (isComputing()) {
    // The potential integration stops; nothing is loaded.
    potStopped = true;
    for (ThreadedPOT* t : potThreads) t->stop();
    qWarning() << "<font color=#FF0000> potential integration killed ! </font>";
    return;
  }
  runner->kill();
}

// ---- Surface page ---------------------------------------------------------

void vz3d::disableShellTools(bool on) {
  // In this helper and those that follow, true enables the controls and false greys them, whatever
  // the name suggests. That lets the clicked state of a check box be passed straight in.
  enable({shellLabel, thicknessValue}, on);
  qDebug().noquote() << "disable shell tools : " + QString::number(on ? 0 : 1);
}
void vz3d::disableFlatTools(bool on) {
  enable({flatHOlabel, flatHOBox, flatHNlabel, flatHNBox, flatOlabel, flatOBox, flatNlabel, flatNBox}, on);
}
void vz3d::disableCarveTools(bool on) { enable({radiusLabel, radiusBox, depfLabel, depfBox}, on); }
// Keeps three things together: the controls, the box for showing the plane and the view's flag.
// The plane is computed only when it is switched on, so the view gets a rectangle for the current
// numbers.
void vz3d::disableCutPlaneTools(bool on) {
  enable({hlabel, HdoubleSpinBox, klabel, KdoubleSpinBox, llabel, LdoubleSpinBox, InfcheckBox, SupcheckBox, alabel,
          AdoubleSpinBox, showPlancheckBox},
         on);
  showPlancheckBox->setChecked(on);
  if (viewer) viewer->set_showCutPlan(on);
  if (on) changePlane(true);
}
void vz3d::disableCutPlane2Tools(bool on) {
  enable({hlabel_2, HdoubleSpinBox_2, klabel_2, KdoubleSpinBox_2, llabel_2, LdoubleSpinBox_2, InfcheckBox_2,
          SupcheckBox_2, alabel_2, AdoubleSpinBox_2, showPlancheckBox_2},
         on);
  showPlancheckBox_2->setChecked(on);
  if (viewer) viewer->set_showCutPlan_2(on);
  if (on) changePlane(false);
}
// Under-sampling is cleared in both directions, so it must be chosen anew each time the tool is
// switched on.
void vz3d::disableExternalSurfaceTools(bool on) {
  enable({radiusProbeLabel, radiusProbeSpinBox, useUnderSamplingCheckBox}, on);
  useUnderSamplingCheckBox->setChecked(false);
  qDebug().noquote() << "disable ? " + QString::number(on ? 0 : 1);
}
void vz3d::disableCylinders(bool on) {
  qDebug().noquote() << " disable cylinders ?? " + QString::number(on ? 1 : 0);
  enable({cylinderRadiusDoubleSpinBox, cylinderRadiusLabel}, on);
}


// The default path is filled in even when the option is switched off, so the label already holds a
// file when the user turns it on. The folder and file name are joined as they are, so the folder
// must end with a separator.
void vz3d::changeUseCustomVdwFile(bool on) {
  enable({customVdwRadiiFileLabel, changeCustomVdwFileToolButton, fileTitleLabel}, on);
  if (customVdwRadiiFileLabel->text().isEmpty()) {
    qDebug() << "the path is empty , setting default path ...";
    customVdwRadiiFileLabel->setText(atomicTableFolder(Global_Config->tableOrSuite()) + tr("vdwRadii.tab"));
  }
}

void vz3d::changePathVdwFile() {
  const QString f = askOpenFileName(this, "Select a file", atomicTableFolder(Global_Config->tableOrSuite()), "TAB files (*.tab)");
  // A cancelled dialog or a file without .tab in its path keeps the present table.
  if (!f.isEmpty() && f.contains(".tab")) customVdwRadiiFileLabel->setText(f);
}

void vz3d::showCutPlan(bool on) {
  viewer->set_showCutPlan(on);
  if (on) changePlane(true);
}
void vz3d::showCutPlan_2(bool on) {
  viewer->set_showCutPlan_2(on);
  if (on) changePlane(false);
}
// A plane cuts one side away: checking one box clears the other.
void vz3d::oneSideCut(QCheckBox* checked, QCheckBox* other, bool on, bool first) {
  // setChecked() does not emit clicked, so setting the two boxes does not call these slots again.
  // Unchecking one checks the other, which leaves exactly one side chosen.
  checked->setChecked(on);
  other->setChecked(!on);
  changePlane(first);
}
void vz3d::disableInfCut(bool on) { oneSideCut(InfcheckBox, SupcheckBox, on, true); }
void vz3d::disableSupCut(bool on) { oneSideCut(SupcheckBox, InfcheckBox, on, true); }
void vz3d::disableInfCut_2(bool on) { oneSideCut(InfcheckBox_2, SupcheckBox_2, on, false); }
void vz3d::disableSupCut_2(bool on) { oneSideCut(SupcheckBox_2, InfcheckBox_2, on, false); }

// Works out the rectangle that shows a cut plane and gives it to the view with its middle and
// direction. With x, y and z as cell fractions, the plane is h*La*x + k*Lb*y + l*Lc*z = a. P is a
// point on it near the centre of the box, and U and V are half the sides of the rectangle.
void vz3d::changePlane(bool first) {
  Molecule* mol = viewer ? viewer->getMol() : nullptr;
  if (!mol) return;
  const float La = mol->getADimension(), Lb = mol->getBDimension(), Lc = mol->getCDimension();
  auto val = [](QLineEdit* e) { return e->text().toFloat(); };
  // The limits are lengths in the text fields; dividing by the cell edge gives fractions. A zero
  // edge yields no usable number here, and the test further down returns before any of them is
  // used.
  const float x1 = val(box->ui.ui_xmin) / La, x2 = val(box->ui.ui_xmax) / La;
  const float y1 = val(box->ui.ui_ymin) / Lb, y2 = val(box->ui.ui_ymax) / Lb;
  const float z1 = val(box->ui.ui_zmin) / Lc, z2 = val(box->ui.ui_zmax) / Lc;
  qDebug() << (first ? "first plane update " : "second plane update ");
  const float h = float((first ? HdoubleSpinBox : HdoubleSpinBox_2)->value());
  const float k = float((first ? KdoubleSpinBox : KdoubleSpinBox_2)->value());
  const float l = float((first ? LdoubleSpinBox : LdoubleSpinBox_2)->value());
  const float a = float((first ? AdoubleSpinBox : AdoubleSpinBox_2)->value());
  // No plane without a direction or a cell: the view keeps the previous one.
  if ((h == 0 && k == 0 && l == 0) || La <= 0 || Lb <= 0 || Lc <= 0) return;
  const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, cz = (z1 + z2) / 2;
  // Half the box along each axis, and their mean. The mean sizes the slanted planes, which have no
  // side of the box to follow.
  const float ex = (x2 - x1) / 2, ey = (y2 - y1) / 2, ez = (z2 - z1) / 2, s = (ex + ey + ez) / 3;
  auto unit = [](float u, float v, float w) { return normalizedfvec3(u, v, w); };
  arma::fvec3 P, U, V;
  // With a single index the plane is parallel to two axes, so it can cover the box exactly. For h
  // = 2, a = 10 and La = 10, it lies at x = 10 / (2 * 10) = 0.5.
  if (h != 0 && k == 0 && l == 0) {
    P = newfvec3(a / (h * La), cy, cz);
    U = newfvec3(0, ey, 0);
    V = newfvec3(0, 0, ez);
  } else if (h == 0 && k != 0 && l == 0) {
    P = newfvec3(cx, a / (k * Lb), cz);
    U = newfvec3(ex, 0, 0);
    V = newfvec3(0, 0, ez);
  } else if (h == 0 && k == 0 && l != 0) {
    P = newfvec3(cx, cy, a / (l * Lc));
    U = newfvec3(ex, 0, 0);
    V = newfvec3(0, ey, 0);
  } else if (std::fabs(h) >= std::fabs(k) && std::fabs(h) >= std::fabs(l)) {
    // A slanted plane is solved for the axis with the largest index, which cannot be zero here,
    // while the other two coordinates stay at the centre. With h = k = 1, l = 0, edges of 10, a =
    // 10 and a centre of 0.5, x is (10 - 5) / 10 = 0.5.
    P = newfvec3((a - k * Lb * cy - l * Lc * cz) / (h * La), cy, cz);
    // U and V are built to cancel in the plane equation: h*La*l - l*Lc*(h*La/Lc) is 0. Each has a
    // component along the solved axis or a zero that keeps them from being parallel, and unit()
    // followed by s gives them their length.
    U = s * unit(l, 0, -h * La / Lc);
    V = s * unit(k, -h * La / Lb, 0);
  } else if (std::fabs(k) >= std::fabs(l)) {
    P = newfvec3(cx, (a - h * La * cx - l * Lc * cz) / (k * Lb), cz);
    U = s * unit(0, l, -k * Lb / Lc);
    V = s * unit(-k * Lb / La, h, 0);
  } else {
    P = newfvec3(cx, cy, (a - h * La * cx - k * Lb * cy) / (l * Lc));
    U = s * unit(0, -l * Lc / Lb, k);
    V = s * unit(-l * Lc / La, 0, h);
  }
  const arma::fmat33 f2o = mol->getFracToOrth();
  rectangle r;
  // The corners go round the rectangle, so neighbours share a side. Exchanging two of them would
  // make the outline cross itself. They are converted last, because P, U and V are fractional.
  r.A = f2o * arma::fvec3(P + U + V);
  r.B = f2o * arma::fvec3(P + U - V);
  r.C = f2o * arma::fvec3(P - U - V);
  r.D = f2o * arma::fvec3(P - U + V);
  const arma::fvec3 middle = f2o * P, direction = unit(h, k, l);
  if (first) {
    viewer->set_cutPlanMiddle(middle);
    viewer->set_cutPlanDirection(direction);
    viewer->set_cutPlan(r);
  } else {
    viewer->set_cutPlanMiddle_2(middle);
    viewer->set_cutPlanDirection_2(direction);
    viewer->set_cutPlan_2(r);
  }
}

void vz3d::vanDerWaals() {
  printInfoLine("try to init the thread");
  // The single thread object is used again for each surface, so its options must not be replaced
  // while it is working.
  if (vdwThread->isRunning()) {
    qCritical() << "The thread is already running !!";
    return;
  }
  // The worker reads no widget: everything it needs is taken here, in the
  // GUI thread, before it starts.
  VdwOptions o;
  o.cut1 = cutCheckBox->isChecked();
  o.inf1 = InfcheckBox->isChecked();
  o.cut2 = cutCheckBox_2->isChecked();
  o.inf2 = InfcheckBox_2->isChecked();
  QDoubleSpinBox* p1[4] = {HdoubleSpinBox, KdoubleSpinBox, LdoubleSpinBox, AdoubleSpinBox};
  QDoubleSpinBox* p2[4] = {HdoubleSpinBox_2, KdoubleSpinBox_2, LdoubleSpinBox_2, AdoubleSpinBox_2};
  for (int i = 0; i < 4; ++i) {
    // The four numbers are kept in the order h, k, l and a, for the first plane and the second
    // alike.
    o.plane1[i] = float(p1[i]->value());
    o.plane2[i] = float(p2[i]->value());
  }
  o.shell = shellCheckBox->isChecked();
  o.thickness = float(thicknessValue->value());
  o.flat = flatCheckBox->isChecked();
  o.flatHO = float(flatHOBox->value());
  o.flatHN = float(flatHNBox->value());
  o.flatO = float(flatOBox->value());
  o.flatN = float(flatNBox->value());
  o.carve = carveBox->isChecked();
  o.carveRadius = float(radiusBox->value());
  o.carveDepth = float(depfBox->value());
  o.smooth = smoothenSurfacecheckBox->isChecked();
  o.probe = externalSurfaceCheckBox->isChecked();
  o.probeRadius = float(radiusProbeSpinBox->value());
  o.underSampling = useUnderSamplingCheckBox->isChecked();
  o.customRadii = useCustomVdwFileCheckBox->isChecked();
  o.customRadiiPath = customVdwRadiiFileLabel->text();
  o.mapName = mapfiletext->text();
  o.mapExt = mapformatlist->currentText();
  vdwThread->setVzViewer(viewer);
  vdwThread->setVzBox(box);
  vdwThread->setMapFormat(mapSuffix);
  // Clears the request a previous kill may have left; otherwise the new run would start with the
  // stop flag already set.
  vdwThread->setShouldStop(false);
  vdwThread->setVz3d(this);
  vdwThread->setOptions(o);
  printInfoLine("Init done !");
  resetVZernaProgress();
  timer.start();
  printInfoLine("Running the thread !");
  // All the setters above must come before this, since the thread may read their values as soon as
  // it starts.
  vdwThread->start(QThread::InheritPriority);
  printInfoLine("Enabling kill button");
  // The dialog stays in state 2 during this computation, where the kill button is greyed, so it is
  // enabled by hand.
  vzernakill->setEnabled(true);
}

void vz3d::changeValueProgressBar(int value) { vzernaprogress->setValue(value); }

void vz3d::debugFromThread(QString text) { qDebug() << ("\"" + text + "\""); }

// Builds the map from the values the thread delivers, without going through a file, and gives it
// to the view.
void vz3d::loadMapFromThread(QString t, QString name, QString remark, arma::fvec6 cell, arma::ivec3 points,
                             arma::ivec3 first, arma::ivec3 last, std::vector<float> values, bool integer) {
  // The constructor wants the cell after the three index vectors, whereas this slot receives it
  // before them. The object is not deleted here; it is passed on to loadmap().
  auto* m = new map3d(t, remark, values, points, first, last, cell, integer);
  m->mapComment = remark;
  m->rewriteParams();
  viewer->loadmap(name, t, m);
}

// Called whenever the thread ends, after a kill as well as after a full run, so it only restores
// the controls and does not assume that a map was made.
void vz3d::vdwThreadFinished() {
  printInfoLine("Thread done in :" + QString::number(timer.elapsed()) + " ms");
  printInfoLine("disabling kill button");
  vzernakill->setEnabled(false);
  vzernaprogress->reset();
}
