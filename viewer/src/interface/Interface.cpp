/*
 * Builds the main window of the viewer, joins its parts and takes it down again. The constructor
 * runs the init steps in a fixed order: the log window and the redirection of std::cout first,
 * then the 3D view that many panels take as an argument, then docks, menus, toolbars and dialogs.
 * Saved settings are restored midway, once the menus and toolbars exist. connectAll() follows the
 * init steps, since it uses the pointers they set. The tools then work together through the Qt
 * signals joined there, apart from a few joined in their own step.
 */
#include "interface/Interface.h"

#include <GL/gl.h>

#include <algorithm>
#include <iostream>

#include <QApplication>
#include <QMenuBar>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QOpenGLContext>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QStatusBar>
#include <QThread>

#include "commons/GlobalConfig.h"
#include "commons/UsefullFunctions.h"
#include "interface/LogConsole.h"
#include "interface/RightMenu.h"
#include "interface/ToolBar.h"
#include "molecule/Molecule.h"
#include "interface/ConfigDialog.h"
#include "maps/ContourPlotter.h"
#include "commons/ElectricMoment.h"
#include "maps/znvCP.h"
#include "maps/znvNCI.h"
#include "vrml/MakeVRMLdialog.h"
#include "viewer/MyCamera.h"
#include "display/Preferences.h"
#include "selection/SelectionRightMenu.h"
#include "tree/SummaryTree.h"
#include "viewer/Viewer.h"
#include "interface/zerna.h"
#include "molecule/Import.h"
#include "molecule/transfert.h"
#include "interface/atomeditor.h"
#include "interface/energy.h"
#include "maps/colorchart.h"
#include "maps/exportGridManager.h"
#include "maps/mapMod.h"
#include "maps/mapOps.h"
#include "interface/moveCamera.h"
#include "interface/updateWindow.h"
#include "maps/vz2d.h"
#include "maps/vz3d.h"
#include "maps/vzCP.h"
#include "maps/vzMom.h"
#include "tree/Tree.h"

namespace {

// Progress lines go through std::cout, so they reach the log window only because the constructor
// has already swapped the stream's buffer. std::endl flushes after each step.
void announce(const char* text) { std::cout << kInfoPrefix << text << std::endl; }

}  // namespace

// The order of the steps is a chain of needs, so move one only after checking what it reads. For
// example, initMenuBar() asks the tool docks for their toggle actions, initPlotter() connects to
// the vz2dDialog made by initVzs(), and connectAll() uses objects from nearly every step. A step
// run too early would work on a pointer that has not been set.
Interface::Interface(QString version, QMainWindow* parent, Qt::WindowFlags flags) : QMainWindow(parent, flags) {
  initConsole();
  // The stream buffer writes into the console widget, so initConsole() has to run before it. The
  // old buffer is kept for the destructor, which must put it back: std::cout outlives this window
  // and would otherwise point to a deleted object.
  flux = new ConsoleFlux(console, &GlobalLogFile());
  previousBuffer = std::cout.rdbuf(flux);
  // A stream with an error flag set drops its output, so the flags are reset before the first
  // message.
  std::cout.clear();
  // From here on qDebug() and qWarning() go to MsgOut(), including the warnings that later steps
  // give about missing executables.
  qInstallMessageHandler(MsgOut);
  versionTag = version;
  announce("<b> Initializing : </b>");
  announce("----------------");
  announce(" - Log Console ");
  announce(" - Viewer ");
  initViewer();
  announce(" - Preferences ");
  initConfig();
  announce(" - Display Settings ");
  initPrefs();
  announce(" - Object Tree ");
  initTree();
  announce(" - Summary Tree ");
  initSummaryTree();
  announce(" - 3D Maps Manager ");
  initMapManager();
  announce(" - 3D and 2D Maps Computation Tool ");
  qDebug() << "init vzs";
  initVzs();
  announce(" - Electrostatic Moments Manager ");
  initDockMoments();
  announce(" - Energy Computation Tool ");
  initEnergy();
  announce(" - 3D Maps Slices Manager ");
  initDockClippers();
  announce(" - 3D Maps Color Chart ");
  initColorCharts();
  announce(" - Atom Editor ");
  initAtomEditor();
  announce(" - NCI Tool ");
  initDockNCI();
  announce(" - 3D Map Operations Tool ");
  initDockMapOps();
  announce(" - Map Mod Tool");
  mapModifier = new mapMod(viewer, this);
  announce(" - Fourier Tool ");
  initFourierTool();
  announce(" - Main Menu ");
  initMenuBar();
  announce(" - Main Toolbar ");
  initToolBar();
  announce(" - Ortep Symmetry Toolbar ");
  initSymBar();
  announce(" - Symmetry Toolbar ");
  initSymBar2();
  // The break starts a new row. By default the main toolbar has the first row, the two symmetry
  // toolbars share the second, and the file toolbar gets the third.
  addToolBarBreak(Qt::TopToolBarArea);
  announce(" - Zerna Toolbar ");
  initZernaBar();
  announce(" - Documentation ");
  announce(" - Right Menu ");
  rightMenu = new RightMenu(viewer, this);
  announce(" - Camera Position");
  initCameraPosition();
  announce(" - Global Preferences ");
  // Each part of the settings file that can be read is restored, whatever
  // the others hold.
  if (!restoreIfc()) resizeToScreen();
  prefs->restorePrefs();
  // The action is already connected to its lambda, so a change of state here writes the flag back
  // to Global_Config with the value it already has.
  debugMessagesAction->setChecked(Global_Config->debugLog);
  announce(" - Importation Dialog ");
  initImport();
  announce(" - Transfer Dialog ");
  initTransfer();
  announce(" - VRML Dialog ");
  initMakeVRMLdialog();
  announce(" - Update tool ");
  initUpdate();
  announce(" - 2D Maps Previewer ");
  initPlotter();
  announce(" - Refinement console ");
  initZerna();
  announce(" - Export Manager");
  initExport3dGrids();
  announce(" - Status Bar ");
  // Made without a parent; addWidget() below hands it to the status bar.
  statusLabel = new QLabel();
  statusLabel->setLayoutDirection(Qt::RightToLeft);
  statusBar()->show();
  statusBar()->setSizeGripEnabled(false);
  statusBar()->addWidget(statusLabel, 0);
  statusLabel->setText("CURRENT WORKING DIRECTORY = " + Global_Config->workdir.trimmed());
  announce("<b> Initializing done! </b>");
  announce("---------------------");
  // Signals sent during the earlier steps did not reach the slots joined here, so no init step can
  // count on this wiring.
  connectAll();
  keepDocksInReach();
  // Floating docks a saved layout shows: on the screen.
  for (QDockWidget* d : findChildren<QDockWidget*>())
    if (d->isFloating() && d->isVisible()) placeFloatingDock(d, false);
  // Without this Qt sends the window no drag or drop events.
  setAcceptDrops(true);
  dumpVersions();
  std::cout << kInfoPrefix << "Available number of threads = " << QThread::idealThreadCount() << std::endl;
  std::cout << "<br><b><font color=#006600> ZernaViewer is READY </font></b><br>" << std::endl;
  if (viewer->getWorkdir().trimmed().isEmpty())
    printInfoLine("No working directory yet: the folder of the first parameter file opened becomes it");
  else
    std::cout << kInfoPrefix << "Working directory set to   </b>" << viewer->getWorkdir().toStdString() << std::endl;
  std::cout << std::endl;
}

Interface::~Interface() {
  // Standard output gets its own buffer back before the log window goes.
  std::cout.rdbuf(previousBuffer);
  delete flux;
  flux = nullptr;
  // The mapper was made without a parent, so nothing else would delete it. The menus and the label
  // do have parents, but a QObject deleted early takes itself off its parent's list, so it is not
  // deleted twice. Each menu takes its own children along, as fileMenu does with recentMenu.
  delete howtoMapper;
  delete fileMenu;
  delete optionsMenu;
  delete toolsMenu;
  delete viewMenu;
  delete helpMenu;
  delete statusLabel;
  // The model belongs to the window: a window closed with a file open (or
  // never closed) must not leave it behind.
  delete mol;
  // The child widgets are destroyed after this body has ended, by the base class destructors.
  // Until then the member holds null instead of the address of a deleted model.
  mol = nullptr;
}

// The fallback size when restoreIfc() reports that it restored nothing: 85 percent of the primary
// screen in each direction. A screen of 1920 by 1080 gives a window of 1632 by 918. geometry() is
// the full screen, including the space of task bars and panels.
void Interface::resizeToScreen() {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  resize(static_cast<int>(screen.width() * 0.85), static_cast<int>(screen.height() * 0.85));
}

// Makes a dock owned by the window and puts it in its first area. The allowed areas limit where
// the user can drop it later. The object name is the key by which QMainWindow finds a dock again
// in a saved state, so it should stay the same and be unique, while the title can change freely.
QDockWidget* Interface::newDock(const QString& title, const QString& name, Qt::DockWidgetArea area,
                                Qt::DockWidgetAreas allowed) {
  auto* dock = new QDockWidget(title, this);
  dock->setObjectName(name);
  dock->setAllowedAreas(allowed);
  addDockWidget(area, dock);
  return dock;
}

// ---- Construction steps ------------------------------------------------

void Interface::initConsole() {
  // This is the first construction step, because the redirected std::cout needs the console widget
  // to write to.
  logDock = new QDockWidget("Log Window", this);
  logDock->setObjectName("log");
  console = new QTextEdit(logDock);
  // The user can select and copy the log but not type into it; text set by the program is still
  // accepted.
  console->setReadOnly(true);
  logDock->setWidget(console);
  addDockWidget(Qt::BottomDockWidgetArea, logDock);
}

// Comes before every step that hands viewer to a constructor or to a menu action.
// setCentralWidget() makes the main window the owner of the view.
void Interface::initViewer() {
  // The GL format was set as the process default before any view existed.
  // The view installs the camera and the library releases it with the view.
  viewer = new Viewer(this, new MyCamera());
  setCentralWidget(viewer);
  viewer->setFullScreen(false);
  qDebug() << " init viewer done ";
}

void Interface::initConfig() {
  configDialog = new ConfigDialog(this);
  // While the preferences are shown, the other windows of the program take no input.
  configDialog->setModal(true);
  configDialog->setWindowTitle("Preferences");
}

// The panel is made with the window as its parent, then moves into the scroll area, which owns it
// from then on. The dock starts hidden and floating, and it can be docked only at the bottom. The
// constructor calls restorePrefs() on the panel much later, when the settings are restored.
void Interface::initPrefs() {
  prefsDock = new QDockWidget("Display Settings", this);
  prefsDock->setObjectName("prefs");
  prefsDock->hide();
  prefs = new Preferences(viewer, this);
  prefsDock->setAllowedAreas(Qt::BottomDockWidgetArea);
  addDockWidget(Qt::BottomDockWidgetArea, prefsDock);
  // Its nine tabs scroll when the screen is small.
  auto* prefsArea = new QScrollArea(prefsDock);
  prefsArea->setObjectName("prefs scroll");
  // The panel grows with the dock, and scroll bars appear only when the dock gets smaller than the
  // panel's minimum. Without this the panel would keep its own size whatever the dock does.
  prefsArea->setWidgetResizable(true);
  prefsArea->setFrameShape(QFrame::NoFrame);
  prefsArea->setWidget(prefs);
  prefsDock->setWidget(prefsArea);
  prefs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  prefsDock->setFloating(true);
  connect(prefs->topoApply, &QPushButton::clicked, this, &Interface::updateTopoDisplayLists);
}

void Interface::initTree() {
  treeDock = new QDockWidget("Objects Tree", this);
  treeDock->setObjectName("tree");
  tree = new Tree(viewer, mol, treeDock);
  // With this policy the tree emits customContextMenuRequested instead of handling the click
  // itself. connectAll() joins that signal to popupTreeMenu(); under the default policy the signal
  // would not come.
  tree->setContextMenuPolicy(Qt::CustomContextMenu);
  treeDock->setWidget(tree);
  addDockWidget(Qt::LeftDockWidgetArea, treeDock);
  treeDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  treeMenu = new QMenu(tree);
  deleteSymmateAction = new QAction("Delete Symmetry mate", treeMenu);
  // The two selection menus are objects of their own that are hung into the tree's context menu as
  // submenus. They need the viewer, which is why they cannot be made before initViewer().
  selectionMenu = new SelectionRightMenu(viewer, this);
  selectionCpMenu = new SelectionCpRightMenu(viewer, this);
  treeMenu->addSeparator();
  treeMenu->addAction(deleteSymmateAction);
  treeMenu->addSeparator();
  treeMenu->addMenu(selectionMenu);
  treeMenu->addMenu(selectionCpMenu);
}

// Starts hidden but docked on the left, unlike the tool docks, which start hidden and floating.
// Its toggle action in the Tools menu brings it up.
void Interface::initSummaryTree() {
  summaryDock = new QDockWidget("Summary Tree", this);
  summaryDock->setObjectName("summarydock");
  summaryTree = new SummaryTree(viewer, mol, this);
  summaryTree->setObjectName("summary tree");
  summaryDock->setWidget(summaryTree);
  addDockWidget(Qt::LeftDockWidgetArea, summaryDock);
  summaryDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  summaryDock->hide();
  summaryDock->setFloating(false);
}

namespace {

// A hidden floating tool dock. A large panel sits in a scroll area: docked,
// it then asks for no more room than the window has, and its widgets keep
// their own sizes.
void floatHidden(QDockWidget* dock, QWidget* widget, bool minimum, QSize size, const QPoint& at, bool scroll = false) {
  if (minimum) dock->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
  // A default QSize() is -1 by -1 and therefore not valid: the dock then keeps the size Qt gives
  // it, and the position passed in is ignored too. With 370 by 550 both the size and the position
  // are used.
  if (size.isValid()) dock->setGeometry(QRect(at, size));
  // setWidget() passes ownership on: the panel goes to the scroll area and the area to the dock,
  // or the panel straight to the dock. The area's name is built from the dock's, so newDock() must
  // have set that name first if it is to be of use.
  if (scroll) {
    auto* area = new QScrollArea(dock);
    area->setObjectName(dock->objectName() + " scroll");
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(widget);
    dock->setWidget(area);
  } else {
    dock->setWidget(widget);
  }
  // Hidden first, so that turning the dock into a window of its own does not show it for a moment.
  // A hidden dock stays hidden when it is made floating.
  dock->hide();
  dock->setFloating(true);
}

// The starting size shared by the computation docks of initVzs() and initEnergy(). The second size
// below serves the moments and slice managers, whose tab widgets start empty.
const QSize kJobDockSize(370, 550);
const QSize kManagerSize(420, 120);

}  // namespace

// The tab widget starts without pages. The viewer's add_one_map signal, joined to add_one_maptab()
// in connectAll(), announces each map. The tab's position matters: currentChanged passes it to the
// viewer as the current map, so the tabs have to stay in the order of the viewer's maps.
void Interface::initMapManager() {
  mapDock = newDock("3D Maps Manager", "Maps Manager", Qt::BottomDockWidgetArea, Qt::BottomDockWidgetArea);
  mapSelector = new QTabWidget(mapDock);
  floatHidden(mapDock, mapSelector, true, QSize(), pos(), true);
}

// Builds four docks for computations, which may be docked left or right only. The critical point
// dock differs from the others: it holds two panels, one per program, as tabs of a single widget.
void Interface::initVzs() {
  const auto sides = Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea;
  vz3dDock = newDock("3D isosurface map", "vz3d", Qt::RightDockWidgetArea, sides);
  vz3dDialog = new vz3d(viewer, vz3dDock);
  floatHidden(vz3dDock, vz3dDialog, false, kJobDockSize, pos(), true);
  vz2dDock = newDock("2D contour map", "vz2d", Qt::RightDockWidgetArea, sides);
  vz2dDialog = new vz2d(viewer, vz2dDock);
  floatHidden(vz2dDock, vz2dDialog, false, kJobDockSize, pos(), true);
  momJobDock = newDock("Electrostatic Moments computation", "vzMom", Qt::RightDockWidgetArea, sides);
  vzMomDialog = new vzMom(viewer, momJobDock);
  floatHidden(momJobDock, vzMomDialog, false, kJobDockSize, pos(), true);
  cpDock = newDock("Critical Points Search", "dockCP", Qt::RightDockWidgetArea, sides);
  cpTabs = new QTabWidget(cpDock);
  vzCPDialog = new vzCP(viewer, cpTabs);
  znvCPDialog = new znvCP(viewer, cpTabs);
  znvCPDialog->connectAll();
  cpTabs->addTab(vzCPDialog, "VZerna");
  cpTabs->addTab(znvCPDialog, "ZernaViewer");
  floatHidden(cpDock, cpTabs, false, kJobDockSize, pos(), true);
  // These four connectAll() calls wait until every panel of this step exists. The links between
  // the panels and the main window are made later, in Interface::connectAll().
  vzMomDialog->connectAll();
  vz2dDialog->connectAll();
  vz3dDialog->connectAll();
  vzCPDialog->connectAll();
}

// An empty tab widget at first. Moments arrive through the add_one_moment signal of vzMomDialog,
// which connectAll() joins to the window's slot of the same name.
void Interface::initDockMoments() {
  momentsDock = newDock("Electrostatic Moments Manager", "Moments", Qt::LeftDockWidgetArea, Qt::AllDockWidgetAreas);
  momentsSelector = new QTabWidget(momentsDock);
  floatHidden(momentsDock, momentsSelector, true, kManagerSize, pos());
}

void Interface::initEnergy() {
  energyDock = newDock("Interaction Energy Tool", "energydock", Qt::RightDockWidgetArea,
                       Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  energyDialog = new energy(viewer, energyDock);
  floatHidden(energyDock, energyDialog, false, kJobDockSize, pos(), true);
  energyDialog->connectAll();
}

// The index of the current tab is sent to the viewer as the current clipper, so the tabs and the
// viewer's clippers have to keep the same order.
void Interface::initDockClippers() {
  sliceDock = newDock("3D Map Slice Manager", "slice", Qt::LeftDockWidgetArea, Qt::AllDockWidgetAreas);
  sliceSelector = new QTabWidget(sliceDock);
  floatHidden(sliceDock, sliceSelector, true, kManagerSize, pos());
}

void Interface::initColorCharts() {
  colorChartDock = newDock("3D Maps Color Chart", "color_chartdock", Qt::LeftDockWidgetArea,
                           Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  colorChart = new colorchart(viewer, colorChartDock);
  floatHidden(colorChartDock, colorChart, false, QSize(), pos());
}

void Interface::initAtomEditor() {
  atomEditorDock = newDock("Atom Properties Editor", "atom_editdock", Qt::LeftDockWidgetArea,
                           Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  atomEditor = new atomeditor(atomEditorDock);
  floatHidden(atomEditorDock, atomEditor, false, QSize(), pos());
}

void Interface::initDockNCI() {
  nciDock = newDock("NCI Index", "NCI", Qt::LeftDockWidgetArea, Qt::AllDockWidgetAreas);
  nciTool = new znvNCI(viewer, nciDock);
  floatHidden(nciDock, nciTool, true, QSize(), pos(), true);
}

void Interface::initDockMapOps() {
  mapOpsDock = newDock("3D Map Operations", "Map Operations", Qt::LeftDockWidgetArea,
                       Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  mapOperations = new mapOps(viewer, mapOpsDock);
  floatHidden(mapOpsDock, mapOperations, true, QSize(), pos(), true);
}

// The tabs start empty. The dock's visibility is forwarded to the viewer's set_showfour() by
// connectAll().
void Interface::initFourierTool() {
  fourDock = newDock("Fourier maps Manager", "fourier", Qt::LeftDockWidgetArea, Qt::AllDockWidgetAreas);
  fourTabs = new QTabWidget(fourDock);
  floatHidden(fourDock, fourTabs, true, QSize(), pos());
}

// This dock is made after the menu bar, so the Tools menu cannot list its toggle action. The View
// menu opens it through showCameraPosition() instead.
void Interface::initCameraPosition() {
  cameraDock = newDock("Camera Position", "CamPos", Qt::LeftDockWidgetArea, Qt::LeftDockWidgetArea);
  cameraPanel = new moveCamera(viewer, cameraDock);
  floatHidden(cameraDock, cameraPanel, true, QSize(), pos());
}

// The dialog is built even when no program is found. The check only warns, and it is made once at
// start, so an executable set later in the preferences does not take the warning back.
void Interface::initImport() {
  importDialog = new Import(this);
  importDialog->setWindowTitle("Import to Zerna");
  importDialog->setWorkDir(viewer->getWorkdir());
  // Not set, the suite's own program serves: only when none is found is
  // there anything to say.
  if (Global_Config->jobFile(Configuration::ImportProgram).isEmpty()) {
    qWarning() << " Import2Zerna executable has not been set yet !";
    qWarning() << " Importation will not be available (see in Preferences dialog)";
  }
}
// Same pattern as the import dialog, but the program needed here is the Zerna executable itself.
void Interface::initTransfer() {
  transferDialog = new transfert(viewer, this);
  transferDialog->setWindowTitle("TORVA2 Database Transfer");
  transferDialog->setWorkDir(viewer->getWorkdir());
  if (Global_Config->jobFile(Configuration::ZernaProgram).isEmpty()) {
    qWarning() << " Zerna executable has not been set yet !";
    qWarning() << " Transfer will not be available (see in Preferences dialog)";
  }
}
void Interface::initMakeVRMLdialog() {
  vrmlDialog = new MakeVRMLdialog(viewer, this);
  vrmlDialog->setWindowTitle("Make VRML file");
  vrmlDialog->setWorkDir(viewer->getWorkdir());
}

// The network manager and the dialog are set up before the optional check at the end, which starts
// while the window is still being built. The wiring of connectAll() is therefore not in place when
// checkupdate() is called.
void Interface::initUpdate() {
  network = new QNetworkAccessManager(this);
  progress.setRange(0, 100);
  progress.setMinimumWidth(200);
  updateDialog = new updateWindow(this);
  updateDialog->setWindowTitle("ZernaViewer update");
  QPushButton* ok = updateDialog->buttonBox->button(QDialogButtonBox::Ok);
  // removeButton() takes the button out of the box without deleting it and leaves it with no
  // parent, hence the delete that follows.
  updateDialog->buttonBox->removeButton(ok);
  delete ok;
  // A button with the apply role emits clicked() but does not accept the dialog, so the window
  // stays open when the update starts. An Ok button would have the accept role.
  QPushButton* update = updateDialog->buttonBox->addButton("Update", QDialogButtonBox::ApplyRole);
  connect(update, &QPushButton::clicked, this, &Interface::getupdateFile);
  if (Global_Config->autoUpdate) checkupdate();
}

// Needs the vz2dDialog of initVzs(): the grid files that dialog sends are opened by the previewer.
// The dialog is not modal, so the 3D view stays usable beside it.
void Interface::initPlotter() {
  plotter = new ContourPlotter(this);
  plotter->setWindowTitle("Contour Map Preview");
  // Drops the page that comes with the form. removeTab() does not delete the page widget, it only
  // takes it off the tab bar.
  plotter->maps->removeTab(0);
  plotter->setModal(false);
  connect(vz2dDialog, &vz2d::sendgridtoload, plotter, &ContourPlotter::getgridfile);
  plotter->setWorkdir(viewer->getWorkdir());
}

// Not modal, since the refinement console works together with the main window: its loadNext and
// loadVersion signals are joined to the window's slots in connectAll().
void Interface::initZerna() {
  zernaConsole = new zerna(viewer, this);
  zernaConsole->setWindowTitle("Zerna refinement console");
  zernaConsole->setModal(false);
}

// Made after the menu bar, like the camera dock, so it has no toggle action in the Tools menu. The
// File menu reaches it through showExport3dGrids(), and that entry starts disabled.
void Interface::initExport3dGrids() {
  exportDock = new QDockWidget("Grid maps to export", this);
  exportManager = new exportGridManager(exportDock);
  exportDock->setAllowedAreas(Qt::BottomDockWidgetArea);
  addDockWidget(Qt::BottomDockWidgetArea, exportDock);
  floatHidden(exportDock, exportManager, false, QSize(840, 400), pos(), true);
  exportDock->resize(840, 400);
}

// The main toolbar starts disabled, as do the symmetry and file toolbars. The break at the end
// puts the next toolbar of the top area on a new row.
void Interface::initToolBar() {
  toolbar = new ToolBar(viewer, this);
  toolbar->setObjectName("toolbar");
  toolbar->setWindowTitle("Main Toolbal");
  toolbar->setEnabled(false);
  addToolBar(Qt::TopToolBarArea, toolbar);
  addToolBarBreak(Qt::TopToolBarArea);
}

namespace {
// The fixed width a toolbar button is given, or more where its label
// (in the font and style of this display) needs it.
void fitWidth(QPushButton* b, int width) { b->setFixedWidth(std::max(width, b->sizeHint().width())); }
}  // namespace

void Interface::initSymBar() {
  ortepField = new QLineEdit();
  ortepField->setFixedWidth(50);
  ortepField->setText("55501");
  // The mask has five places and takes digits only, so letters and signs cannot be typed. It is
  // set after the text, which already fits it.
  ortepField->setInputMask("99999");
  ortepButton = new QPushButton("Generate Ortep : ");
  fitWidth(ortepButton, 120);
  symBar = new QToolBar("Symmetry Operations Toolbar", this);
  symBar->setObjectName("symbar");
  symBar->addWidget(ortepButton);
  symBar->addWidget(ortepField);
  addToolBar(Qt::TopToolBarArea, symBar);
  symBar->setEnabled(false);
}

void Interface::initSymBar2() {
  symButton = new QPushButton(" Generate Symmetry op. : ");
  symCombo = new QComboBox();
  transA = new QSpinBox();
  transB = new QSpinBox();
  transC = new QSpinBox();
  // Each translation runs from -4 to 4, nine values per axis. The starting value 0 is inside both
  // the default range and the new one, so changing the limits does not move it.
  for (QSpinBox* s : {transA, transB, transC}) {
    s->setValue(0);
    s->setMaximum(4);
    s->setMinimum(-4);
  }
  // Wide enough for the label and for the longest operator.
  fitWidth(symButton, 150);
  symCombo->setMinimumWidth(150);
  // The list is empty here. The box follows the width of its entries when they are filled in, and
  // the minimum above keeps it from shrinking while it has none.
  symCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  symBar2 = new QToolBar("Symmetry Operations Toolbar", this);
  symBar2->setObjectName("symbar");
  symBar2->addWidget(symButton);
  symBar2->addWidget(symCombo);
  symBar2->addWidget(new QLabel(" + Cell translations:  a "));
  symBar2->addWidget(transA);
  symBar2->addWidget(new QLabel("  b "));
  symBar2->addWidget(transB);
  symBar2->addWidget(new QLabel("  c "));
  symBar2->addWidget(transC);
  addToolBar(Qt::TopToolBarArea, symBar2);
  symBar2->setEnabled(false);
}

// The combo box and the two buttons are ways to switch between files: connectAll() joins the box
// to loadSelectedInToolbar() and the buttons to loadPrevious() and loadNext().
void Interface::initZernaBar() {
  zernaBar = new QToolBar("Zerna Files Toolbar", this);
  zernaBar->setObjectName("zernabar");
  zernaLabel = new QLabel("Switch to :");
  zernaLabel->setMargin(10);
  nextButton = new QPushButton("next");
  previousButton = new QPushButton("previous");
  zernaCombo = new QComboBox();
  zernaCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  zernaBar->addWidget(zernaLabel);
  zernaBar->addWidget(zernaCombo);
  zernaBar->addWidget(previousButton);
  zernaBar->addWidget(nextButton);
  zernaBar->setEnabled(false);
  addToolBar(Qt::TopToolBarArea, zernaBar);
}

// ---- Menus ---------------------------------------------------------------

void Interface::initMenuBar() {
  // The list of recent files has to be read before rebuildRecentMenu() below can fill the submenu.
  getRecents();
  fileMenu = new QMenu("File", this);
  recentMenu = new QMenu("Recent Files", fileMenu);
  rebuildRecentMenu();
  fileMenu->addAction("Load Coordinates", this, &Interface::loadFile);
  fileMenu->addAction("Load 3D grid(s)", this, &Interface::loadMap);
  // loadCriticalPoints() has a second form that takes a file name and serves vz2dDialog. qOverload
  // picks the one without arguments; without it the address would be ambiguous and would not
  // compile.
  fileMenu->addAction("Load Zerna Critical Points file", this, qOverload<>(&Interface::loadCriticalPoints));
  fileMenu->addMenu(recentMenu);
  fileMenu->addSeparator();
  fileMenu->addAction("Import using Import2Zerna ", this, &Interface::import);
  fileMenu->addAction("Transfer TORVA2 databank parameters", this, &Interface::transfer);
  fileMenu->addSeparator();
  // Kept as a member, like the grid export action below, so that it can be enabled later. At start
  // there is nothing to export.
  exportCoordinatesAction = fileMenu->addAction("Export Coordinates", this, &Interface::exportMolecule);
  exportCoordinatesAction->setEnabled(false);
  exportGridsAction = fileMenu->addAction("Export 3D grids", this, &Interface::showExport3dGrids);
  exportGridsAction->setEnabled(false);
  fileMenu->addSeparator();
  fileMenu->addAction("Load FOUR", this, qOverload<>(&Interface::loadfour));
  fileMenu->addAction("Load Session", this, &Interface::load_Session);
  fileMenu->addAction("Save Session", this, &Interface::saveSession);
  fileMenu->addSeparator();
  fileMenu->addAction("Save Image", this, &Interface::saveImage);
  fileMenu->addAction("Save VRML", this, &Interface::saveVRML);
  fileMenu->addSeparator();
  QAction* unload = fileMenu->addAction("Unload Molecule");
  connect(unload, &QAction::triggered, this, &Interface::unloadMol);
  // close() sends a close event, so this entry takes the same path as the close button of the
  // window frame.
  fileMenu->addAction("Quit", this, &QWidget::close);
  fileMenu->addAction("Debug", this, &Interface::tests_debug, QKeySequence(Qt::CTRL | Qt::Key_D));
  menuBar()->addMenu(fileMenu);

  optionsMenu = new QMenu("Options", this);
  optionsMenu->addAction("Check for update", this, &Interface::checkupdate);
  // A dock's toggle action is checkable and follows the dock: its mark stays right when the dock
  // is closed with its own button, with no code here.
  optionsMenu->addAction(prefsDock->toggleViewAction());
  optionsMenu->addAction("Preferences", this, &Interface::showConfig);
  // The log window stays readable: debug lines only on request.
  debugMessagesAction = optionsMenu->addAction("Show debug messages in the log window");
  debugMessagesAction->setObjectName("actionDebugMessages");
  debugMessagesAction->setCheckable(true);
  connect(debugMessagesAction, &QAction::toggled, this, [](bool on) { Global_Config->debugLog = on; });
  menuBar()->addMenu(optionsMenu);

  toolsMenu = new QMenu("Tools", this);
  toolsMenu->addAction("2D Contour Map Previewer", this, &Interface::showPlotter);
  toolsMenu->addAction("ZernaGui Lite", this, &Interface::showZerna);
  advancedSelectionAction = toolsMenu->addAction("Advanced Selection Tool", viewer, &Viewer::showAdvancedSelectionTool);
  // Every dock in this list must have been created by now, since its toggle action is fetched
  // through the pointer. A new tool dock needs both an init step before initMenuBar() and an entry
  // here.
  for (QDockWidget* d : {logDock, treeDock, vz3dDock, vz2dDock, momJobDock, cpDock, mapDock, sliceDock, mapOpsDock,
                         summaryDock, colorChartDock, atomEditorDock, energyDock, momentsDock, fourDock, nciDock})
    toolsMenu->addAction(d->toggleViewAction());
  menuBar()->addMenu(toolsMenu);

  viewMenu = new QMenu("View", this);
  projectionMenu = new QMenu("Projection Mode", this);
  // The perspective entry is checked to begin with. The two entries share no action group, so Qt
  // itself does not uncheck one when the other is chosen.
  perspectiveAction = new QAction("Perspective", projectionMenu);
  perspectiveAction->setCheckable(true);
  perspectiveAction->setChecked(true);
  orthographicAction = new QAction("Orthographic", projectionMenu);
  orthographicAction->setCheckable(true);
  projectionMenu->addAction(perspectiveAction);
  projectionMenu->addAction(orthographicAction);
  viewMenu->addMenu(projectionMenu);
  backgroundMenu = new QMenu("Background Color", this);
  whiteAction = new QAction("White", backgroundMenu);
  greyAction = new QAction("Light Grey", backgroundMenu);
  blackAction = new QAction("Black", backgroundMenu);
  backgroundMenu->addActions({whiteAction, greyAction, blackAction});
  viewMenu->addMenu(backgroundMenu);
  viewAlongMenu = new QMenu("View Along ...", this);
  alongA = new QAction("a", viewAlongMenu);
  alongB = new QAction("b", viewAlongMenu);
  alongC = new QAction("c", viewAlongMenu);
  alongAstar = new QAction("a*", viewAlongMenu);
  alongBstar = new QAction("b*", viewAlongMenu);
  alongCstar = new QAction("c*", viewAlongMenu);
  viewAlongMenu->addActions({alongA, alongB, alongC, alongAstar, alongBstar, alongCstar});
  viewMenu->addMenu(viewAlongMenu);
  cameraMenu = new QMenu("Camera position", this);
  savePosition = new QAction("Save position", cameraMenu);
  restorePosition = new QAction("Restore position", cameraMenu);
  savePositionFile = new QAction("Save position to file", cameraMenu);
  restorePositionFile = new QAction("Restore position from file", cameraMenu);
  cameraMenu->addActions({savePosition, restorePosition, savePositionFile, restorePositionFile});
  viewMenu->addMenu(cameraMenu);
  viewMenu->addAction("Camera position window", this, &Interface::showCameraPosition);
  viewMenu->addAction("Toggle Toolbar", this, &Interface::showToolbar);
  viewMenu->addAction("Toggle Symmetry mates c.o.m's", viewer, &Viewer::toggleSymopMarkers);
  fullScreenAction = new QAction("Full Screen", viewMenu);
  fullScreenAction->setCheckable(true);
  // The mark starts from the viewer's real state, which initViewer() has set to not full screen.
  fullScreenAction->setChecked(viewer->isFullScreen());
  viewMenu->addAction(fullScreenAction);
  clippingAction = new QAction("Activate the Clipping Plane", viewMenu);
  clippingAction->setCheckable(true);
  viewMenu->addAction(clippingAction);
  viewMenu->addSeparator();
  stereoAction = new QAction("Stereo Mode", viewMenu);
  stereoAction->setCheckable(true);
  stereoAction->setEnabled(false);
  viewMenu->addAction(stereoAction);
  menuBar()->addMenu(viewMenu);

  helpMenu = new QMenu("Help", this);
  helpMenu->addAction("Program Overview", this, &Interface::help);
  howtoMenu = new QMenu("How to : ", this);
  // Turns five actions into one signal with a number. Each action is mapped to its position in the
  // list, so choosing "Make an atom selection" makes howto() receive 1. The order of the titles is
  // thus part of the contract with howto().
  howtoMapper = new QSignalMapper();
  const char* const pages[5] = {"Read, manipulate or export a molecule", "Make an atom selection",
                                "Read and display a 3D map", "Color map a 3D surface", "Create a slice of a 3D map"};
  // The 5 of this loop, the size of pages and the length of howtoActions must agree: connectAll()
  // walks the whole array and would meet an unset action if it were longer.
  for (int i = 0; i < 5; ++i) {
    howtoActions[i] = new QAction(pages[i], howtoMenu);
    howtoMenu->addAction(howtoActions[i]);
    howtoMapper->setMapping(howtoActions[i], i);
  }
  helpMenu->addMenu(howtoMenu);
  helpMenu->addSeparator();
  helpMenu->addAction("About ZernaViewer", this, &Interface::about);
  menuBar()->addMenu(helpMenu);
}

// ---- Wiring and versions -------------------------------------------------

void Interface::connectAll() {
  // Called for every change of the log text from here on; the lines written by the init steps did
  // not trigger it.
  connect(console, &QTextEdit::textChanged, this, &Interface::setConsoleBottom);
  // triggered comes only from the user's choice, not from setChecked(), so code can correct the
  // mark without calling the slot again. The clipping action below uses toggled, which reports
  // both.
  connect(fullScreenAction, &QAction::triggered, this, &Interface::setFullScreen);
  connect(perspectiveAction, &QAction::triggered, this, &Interface::setCameraPerspective);
  connect(orthographicAction, &QAction::triggered, this, &Interface::setCameraOrthographic);
  connect(stereoAction, &QAction::triggered, this, &Interface::setStereo);
  connect(alongA, &QAction::triggered, viewer, &Viewer::viewAlongA);
  connect(alongB, &QAction::triggered, viewer, &Viewer::viewAlongB);
  connect(alongC, &QAction::triggered, viewer, &Viewer::viewAlongC);
  connect(alongAstar, &QAction::triggered, viewer, &Viewer::viewAlongAstar);
  connect(alongBstar, &QAction::triggered, viewer, &Viewer::viewAlongBstar);
  connect(alongCstar, &QAction::triggered, viewer, &Viewer::viewAlongCstar);
  connect(savePosition, &QAction::triggered, viewer, &Viewer::saveOrientationMatrix);
  connect(restorePosition, &QAction::triggered, viewer, &Viewer::loadOrientationMatrix);
  connect(savePositionFile, &QAction::triggered, viewer, &Viewer::saveOrientationMatrixTxt);
  connect(restorePositionFile, &QAction::triggered, viewer, &Viewer::loadOrientationMatrixTxt);
  connect(blackAction, &QAction::triggered, this, &Interface::setViewerBlack);
  connect(greyAction, &QAction::triggered, this, &Interface::setViewerGrey);
  connect(whiteAction, &QAction::triggered, this, &Interface::setViewerWhite);
  connect(clippingAction, &QAction::toggled, this, &Interface::addGLClippingPlane);
  for (QAction* a : howtoActions)
    connect(a, &QAction::triggered, howtoMapper, qOverload<>(&QSignalMapper::map));
  connect(howtoMapper, &QSignalMapper::mappedInt, this, &Interface::howto);
  connect(this, &Interface::fileIsLoad, viewer, &Viewer::updateViewer);
  // Slots joined to one signal run in the order of their connection. On unload the viewer
  // therefore clears its model first, and the four computation dialogs are reset after it.
  connect(this, &Interface::molIsUnload, viewer, qOverload<bool>(&Viewer::unloadMol));
  connect(this, &Interface::molIsUnload, vz2dDialog, &vz2d::resetAll);
  connect(this, &Interface::molIsUnload, vz3dDialog, &vz3d::resetAll);
  connect(this, &Interface::molIsUnload, vzCPDialog, &vzCP::resetAll);
  connect(this, &Interface::molIsUnload, vzMomDialog, &vzMom::resetAll);
  connect(viewer, &Viewer::clikedRight, rightMenu, &RightMenu::showRight);
  connect(rightMenu, &RightMenu::allAtomsUnselected, tree, &Tree::unselectAllItems);
  connect(tree, &Tree::customContextMenuRequested, this, &Interface::popupTreeMenu);
  connect(deleteSymmateAction, &QAction::triggered, this, &Interface::deleteTreeItem);
  // Joined before the lambda further down that listens to the same signal, so the tab for a new
  // map is added before the map lists of the tools are refreshed.
  connect(viewer, &Viewer::add_one_map, this, &Interface::add_one_maptab);
  // One tab change has three receivers, and the viewer has to be the first: the window and the
  // color chart are called once the viewer has its new current map. When the last tab goes, Qt
  // sends -1 as the index, so all three must accept it.
  connect(mapSelector, &QTabWidget::currentChanged, viewer, &Viewer::setCurrentmap);
  connect(mapSelector, &QTabWidget::currentChanged, this, &Interface::map3dChanged);
  connect(mapSelector, &QTabWidget::currentChanged, colorChart, &colorchart::map3dChanged);
  connect(viewer, &Viewer::one_map_exists, this, &Interface::setClippButtonState);
  connect(vz3dDialog, &vz3d::showdialog, this, &Interface::showvz3d);
  // visibilityChanged also fires when a docked panel disappears behind another tab, not only when
  // the dock is closed. The same holds for the other docks joined this way below.
  connect(vz3dDock, &QDockWidget::visibilityChanged, vz3dDialog, &vz3d::hidevzbox);
  connect(vz3dDialog, &vz3d::vzernastatus, this, &Interface::updatevz3dtoolbar);
  connect(vzCPDialog, &vzCP::showdialog, this, &Interface::showvzCP);
  connect(cpDock, &QDockWidget::visibilityChanged, vzCPDialog, &vzCP::hidevzbox);
  connect(vzCPDialog, &vzCP::cpsLoaded, tree, qOverload<>(&Tree::updateTree));
  connect(vzCPDialog, &vzCP::vzernastatus, this, &Interface::updatevzCPtoolbar);
  connect(znvCPDialog, &znvCP::cpsLoaded, tree, qOverload<>(&Tree::updateTree));
  // The in-viewer map tools list every loaded map, in the view's order.
  connect(viewer, &Viewer::add_one_map, this, [this](map3d*) {
    // The names are collected anew for each map rather than appended, so both tools get the
    // complete list and a position in it matches the position in the viewer's list.
    QStringList names;
    for (const map3d* m : viewer->getMapList()) names << m->mapName;
    znvCPDialog->updateMapList(names);
    nciTool->updateMapList(names);
  });
  connect(vz2dDialog, &vz2d::showdialog, this, &Interface::showvz2d);
  connect(vz2dDock, &QDockWidget::visibilityChanged, vz2dDialog, &vz2d::hidevzplane);
  connect(vz2dDialog, &vz2d::sendCPfileToLoad, this, qOverload<QString>(&Interface::loadCriticalPoints));
  connect(vz2dDialog, &vz2d::vzernastatus, this, &Interface::updatevz2dtoolbar);
  connect(energyDialog, &energy::showDialog, this, &Interface::showEnergy);
  connect(energyDialog, &energy::vzernastatus, this, &Interface::updateEnergytoolbar);
  connect(mapOperations, &mapOps::showdialog, this, &Interface::showMapOps);
  connect(mapOpsDock, &QDockWidget::visibilityChanged, mapOperations, &mapOps::hideMapOps);
  connect(fourDock, &QDockWidget::visibilityChanged, viewer, &Viewer::set_showfour);
  connect(vzMomDialog, &vzMom::showDialog, this, &Interface::showvzMom);
  connect(vzMomDialog, &vzMom::vzernastatus, this, &Interface::updatevzMomtoolbar);
  connect(vzMomDialog, &vzMom::add_one_moment, this, &Interface::add_one_moment);
  connect(viewer, &Viewer::showAtomInfo, this, &Interface::showAtomInfo);
  connect(viewer, qOverload<clippingplane*>(&Viewer::add_one_clipper), this, &Interface::add_one_clipper);
  connect(viewer, &Viewer::clipper_to_del, this, &Interface::del_a_clipper);
  connect(sliceSelector, &QTabWidget::currentChanged, viewer, &Viewer::setCurrentclipper);
  connect(sliceSelector, &QTabWidget::currentChanged, this, &Interface::clipperChanged);
  connect(ortepButton, &QPushButton::clicked, this, &Interface::genSymmate);
  connect(symButton, &QPushButton::clicked, this, &Interface::genSymmateFromLine);
  connect(importDialog, &Import::fileImported, this, &Interface::loadZerna);
  connect(transferDialog, &transfert::fileImported, this, &Interface::loadZerna);
  connect(previousButton, &QPushButton::clicked, this, &Interface::loadPrevious);
  connect(nextButton, &QPushButton::clicked, this, &Interface::loadNext);
  // textActivated comes only when the user picks an entry. Filling the box or changing its current
  // entry from code does not load a file.
  connect(zernaCombo, &QComboBox::textActivated, this, &Interface::loadSelectedInToolbar);
  connect(summaryTree, &SummaryTree::map3dFromSummary, this, &Interface::changeToMap3D);
  connect(summaryTree, &SummaryTree::clipperFromSummary, this, &Interface::changeToClipper);
  // These status signals have a second receiver above, the window's toolbar update. A run that
  // starts or ends is thus passed on to both places from a single signal.
  connect(vz2dDialog, &vz2d::vzernastatus, summaryTree, &SummaryTree::changeVz2dRunStatus);
  connect(vz3dDialog, &vz3d::vzernastatus, summaryTree, &SummaryTree::changeVz3dRunStatus);
  connect(vzCPDialog, &vzCP::vzernastatus, summaryTree, &SummaryTree::changeVzCPRunStatus);
  connect(energyDialog, &energy::vzernastatus, summaryTree, &SummaryTree::changeEnerRunStatus);
  connect(zernaConsole, &zerna::loadNext, this, &Interface::loadNext);
  connect(zernaConsole, &zerna::loadVersion, this, &Interface::loadVersion);
  connect(exportManager, &exportGridManager::exportClicked, this, &Interface::export3dgrids);
}

void Interface::dumpVersions() {
  // glGetString() needs a current context and may return null. Both cases give an empty string, so
  // the report is still printed in full when the view has no context yet.
  auto gl = [](GLenum what) {
    if (!QOpenGLContext::currentContext()) return std::string();
    const GLubyte* s = glGetString(what);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
  };
  // The GL queries below refer to the current context, so the view's own is made current first and
  // released at the end. A query moved outside this pair would return no useful answer.
  viewer->makeCurrent();
  std::cout << kInfoPrefix << std::endl;
  std::cout << kInfoPrefix << "<b>ZernaViewer</b> version " << versionTag.toStdString() << std::endl;
  std::cout << kInfoPrefix << "Based on : " << std::endl;
  std::cout << kInfoPrefix << "GL_RENDERER returns  = " << gl(GL_RENDERER) << std::endl;
  std::cout << kInfoPrefix << "GL_VENDOR returns    = " << gl(GL_VENDOR) << std::endl;
  std::cout << kInfoPrefix << "OpenGL version       = " << gl(GL_VERSION) << std::endl;
  std::cout << kInfoPrefix << "Qt version           = " << qVersion() << std::endl;
  // The library packs its version into one number with a byte for each part. A value of 0x010203
  // is printed as 1.2.3: the shift by 16 gives 1, the shift by 8 gives 2, and the lowest byte is
  // 3.
  std::cout << kInfoPrefix << "LibQGLViewer version = " << ((QGLVIEWER_VERSION >> 16) & 0xff) << "."
            << ((QGLVIEWER_VERSION >> 8) & 0xff) << "." << (QGLVIEWER_VERSION & 0xff) << std::endl;
  std::cout << kInfoPrefix << "Armadillo version    = " << arma::arma_version::as_string() << std::endl;
  viewer->doneCurrent();
}
