// The viewer's main window: the 3D view in the middle, the log window, the
// object tree and every tool dock around it, menus, toolbars, right-click
// menu, recent files and the settings written at close.
#pragma once

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QSet>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalMapper>
#include <QSpinBox>
#include <QStringList>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QUrl>

#include <streambuf>

class Molecule;
class Viewer;
class Tree;
class ToolBar;
class RightMenu;
class ConsoleFlux;
class Preferences;
class ConfigDialog;
class zerna;
class vz3d;
class vzCP;
class znvCP;
class vzMom;
class vz2d;
class atomeditor;
class energy;
class znvNCI;
class mapOps;
class ContourPlotter;
class moveCamera;
class SelectionRightMenu;
class SelectionCpRightMenu;
class updateWindow;
class transfert;
class Import;
class MakeVRMLdialog;
class colorchart;
class SummaryTree;
class mapMod;
class exportGridManager;
class map3d;
class clippingplane;
class ElectricMoment;
class QNetworkAccessManager;
class QNetworkReply;
class QFile;
class QSaveFile;

class Interface : public QMainWindow {
  Q_OBJECT
 public:
  Interface(QString version, QMainWindow* parent = nullptr, Qt::WindowFlags flags = Qt::Window);
  ~Interface() override;

  void setVersionTag(QString tag) { versionTag = tag; }
  void setHelpUrl(QString url) { helpUrl = url; }
  QString getHelpUrl() const { return helpUrl; }
  void setCurrentVersion(int v) { currentVersion = v; }
  Viewer* getViewer() const { return viewer; }
  vz2d* getVZ2D() const { return vz2dDialog; }
  Molecule* getMolecule() const { return mol; }
  Tree* getTree() const { return tree; }
  ToolBar* getToolBar() const { return toolbar; }
  RightMenu* getRightMenu() const { return rightMenu; }
  QTextEdit* getConsole() const { return console; }
  const QStringList& getRecentFiles() const { return recentFiles; }
  QMenu* getRecentMenu() const { return recentMenu; }
  QComboBox* getSymCombo() const { return symCombo; }
  QComboBox* getZernaCombo() const { return zernaCombo; }
  vz3d* getVZ3D() const { return vz3dDialog; }
  vzCP* getVZCP() const { return vzCPDialog; }
  energy* getEnergy() const { return energyDialog; }
  zerna* getZernaConsole() const { return zernaConsole; }
  Import* getImport() const { return importDialog; }
  transfert* getTransfer() const { return transferDialog; }
  mapOps* getMapOps() const { return mapOperations; }
  colorchart* getColorChart() const { return colorChart; }
  mapMod* getMapMod() const { return mapModifier; }
  ContourPlotter* getPlotter() const { return plotter; }

  bool restoreIfc();
  bool saveIfc();
  bool closeAll();
  bool closeDespiteVZerna();
  bool getRecents();
  void add_to_recent(QString path);

  // Loading (the least the start-up, the drop and the parameter-file bars
  // need): picks the reader by the file name.
  void openFile(QString path);
  bool loadZernaFile(QString path, bool versionSwitch);
  void finalizeFileLoad(QString type, QString path, bool versionSwitch);
  // Refresh after a load: tree, status line, the view gets the model.
  using QMainWindow::update;
  void update(QString type, bool versionSwitch);
  void updateToolbar(QString type, bool on);
  void updateSymBar2();
  void updateZernaBar(QString path);
  void dumpMoleculeInfo();
  void removeAllMaps();
  void removeAllContourMaps();
  void removeAllClippers();
  int getActiveMap() const;
  int getActiveClipper() const;
  static int getparam(QString text);
  // Operator text with simple fractions (x, -y+1/2, ...).
  static QString fractionText(QString syline);
  // Name pattern of a numbered parameter-file family and its members.
  static QString zernaFamilyPattern(const QString& fileName);
  static QStringList zernaFamily(const QString& path);
  // Title and explanation of a failed update request.
  static QPair<QString, QString> updateError(int code);

 signals:
  void fileIsLoad(Molecule*, bool);
  void molIsUnload(bool);

 public slots:
  // Menu and tool reactions.
  void setConsoleBottom();
  void setFullScreen();
  void setCameraPerspective();
  void setCameraOrthographic();
  void setStereo();
  void setViewerBlack();
  void setViewerGrey();
  void setViewerWhite();
  void addGLClippingPlane(bool on);
  void howto(int page);
  void popupTreeMenu(QPoint at);
  void deleteTreeItem();
  void add_one_maptab(map3d* map);
  void map3dChanged(int index);
  void setClippButtonState(bool on);
  void showvz3d(bool on);
  void updatevz3dtoolbar(bool running);
  void showvzCP(bool on);
  void updatevzCPtoolbar(bool running);
  void showvz2d(bool on);
  void loadCriticalPoints(QString path);
  void loadCriticalPoints();
  void updatevz2dtoolbar(bool running);
  void showEnergy(bool on);
  void updateEnergytoolbar(bool running);
  void showMapOps(bool on);
  void showvzMom(bool on);
  void updatevzMomtoolbar(bool running);
  void add_one_moment(ElectricMoment* moment);
  void showAtomInfo(int atom);
  void add_one_clipper(clippingplane* plane);
  void del_a_clipper(int index);
  void clipperChanged(int index);
  void genSymmate();
  void genSymmateFromLine();
  void loadZerna(QString path);
  void loadPrevious();
  void loadNext();
  void loadSelectedInToolbar(QString name);
  // A version of the loaded parameter file given by its path.
  void loadVersion(QString path);
  void changeToMap3D(int index);
  void changeToClipper(int index);
  void export3dgrids();
  void updateExport3dGrids();
  // One map to a named file in a format ("XPLOR", "CUBE", "AECCAR"); false,
  // reported, when cancelled or not written.
  // False when the file is one a loaded map or the model came from and the
  // user does not want it written over.
  bool mayWriteOver(const QString& fileName);
  bool export3dgrid(map3d* map, QString fileName, QString format);
  void export3dgrid(map3d* map = nullptr);
  void loadFile();
  bool loadMap();
  void openRecentFile();
  void import();
  void transfer();
  void exportMolecule();
  void showExport3dGrids();
  void loadfour();
  void load_Session();
  bool saveSession();
  void saveImage();
  void saveVRML();
  bool unloadMol(bool versionSwitch = false);
  void tests_debug();
  void checkupdate();
  void replyFtp();
  void getupdateFile();
  void getupdateprogress(qint64 bytesReceived, qint64 bytesTotal);
  void finishUpdate();
  void showConfig();
  void showPlotter();
  void showZerna();
  void showCameraPosition();
  void showToolbar();
  void help();
  void about();
  void updateTopoDisplayLists();
  void showMapMod(bool on);
  void givesCurrentMapChart(QString name);
  // Every tool that lists the loaded maps gets the list again.
  void refreshMapLists();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void initConsole();
  void initViewer();
  void initConfig();
  void initPrefs();
  void initTree();
  void initSummaryTree();
  void initMapManager();
  void initVzs();
  void initDockMoments();
  void initEnergy();
  void initDockClippers();
  void initColorCharts();
  void initAtomEditor();
  void initDockNCI();
  void initDockMapOps();
  void initFourierTool();
  void initMenuBar();
  void initToolBar();
  void initSymBar();
  void initSymBar2();
  void initZernaBar();
  void initCameraPosition();
  void initImport();
  void initTransfer();
  void initMakeVRMLdialog();
  void initUpdate();
  // The address of a file on the update server, login included (never logged).
  QUrl updateAddress(const QString& file) const;

  void initPlotter();
  void initZerna();
  void initExport3dGrids();
  void connectAll();
  void dumpVersions();
  void rebuildRecentMenu();
  void resizeToScreen();
  bool loadMolecule(Molecule* (*reader)(const char*), QString path, bool versionSwitch);
  // Tool docks in reach: a floating one opens over the view's edge on its
  // side, no larger than the screen; a docked one never makes the window
  // larger than the screen.
  void keepDocksInReach();
  void placeFloatingDock(QDockWidget* dock, bool firstTime);
  void fitWindowToScreen();
  QSet<QDockWidget*> placedDocks;
  QDockWidget* newDock(const QString& title, const QString& name, Qt::DockWidgetArea area,
                       Qt::DockWidgetAreas allowed);

  QString versionTag;
  int currentVersion = 0;
  QString helpUrl;
  Molecule* mol = nullptr;
  Viewer* viewer = nullptr;
  QDockWidget* logDock = nullptr;
  QTextEdit* console = nullptr;
  QDockWidget* treeDock = nullptr;
  Tree* tree = nullptr;
  QDockWidget* prefsDock = nullptr;
  Preferences* prefs = nullptr;
  ToolBar* toolbar = nullptr;
  QAction* advancedSelectionAction = nullptr;
  zerna* zernaConsole = nullptr;
  QDockWidget* vz3dDock = nullptr;
  vz3d* vz3dDialog = nullptr;
  QDockWidget* cpDock = nullptr;
  QTabWidget* cpTabs = nullptr;
  vzCP* vzCPDialog = nullptr;
  znvCP* znvCPDialog = nullptr;
  QDockWidget* momJobDock = nullptr;
  vzMom* vzMomDialog = nullptr;
  QDockWidget* fourDock = nullptr;
  QTabWidget* fourTabs = nullptr;
  QDockWidget* vz2dDock = nullptr;
  vz2d* vz2dDialog = nullptr;
  QDockWidget* atomEditorDock = nullptr;
  atomeditor* atomEditor = nullptr;
  QDockWidget* energyDock = nullptr;
  energy* energyDialog = nullptr;
  QDockWidget* mapDock = nullptr;
  QTabWidget* mapSelector = nullptr;
  QDockWidget* sliceDock = nullptr;
  QTabWidget* sliceSelector = nullptr;
  QDockWidget* momentsDock = nullptr;
  QTabWidget* momentsSelector = nullptr;
  QDockWidget* nciDock = nullptr;
  znvNCI* nciTool = nullptr;
  QDockWidget* mapOpsDock = nullptr;
  mapOps* mapOperations = nullptr;
  ContourPlotter* plotter = nullptr;
  QDockWidget* cameraDock = nullptr;
  moveCamera* cameraPanel = nullptr;

  QMenu* fileMenu = nullptr;
  QMenu* optionsMenu = nullptr;
  QMenu* toolsMenu = nullptr;
  QMenu* viewMenu = nullptr;
  QMenu* projectionMenu = nullptr;
  QMenu* viewAlongMenu = nullptr;
  QMenu* backgroundMenu = nullptr;
  QMenu* helpMenu = nullptr;
  QMenu* howtoMenu = nullptr;
  QMenu* recentMenu = nullptr;
  QMenu* cameraMenu = nullptr;
  QAction* exportCoordinatesAction = nullptr;
  QAction* exportGridsAction = nullptr;
  QAction* debugMessagesAction = nullptr;
  // Models installed so far: a load that adds none was refused.
  int modelLoads = 0;
  QAction* perspectiveAction = nullptr;
  QAction* orthographicAction = nullptr;
  QAction* whiteAction = nullptr;
  QAction* greyAction = nullptr;
  QAction* blackAction = nullptr;
  QAction* alongA = nullptr;
  QAction* alongB = nullptr;
  QAction* alongC = nullptr;
  QAction* alongAstar = nullptr;
  QAction* alongBstar = nullptr;
  QAction* alongCstar = nullptr;
  QAction* savePosition = nullptr;
  QAction* restorePosition = nullptr;
  QAction* savePositionFile = nullptr;
  QAction* restorePositionFile = nullptr;
  QAction* fullScreenAction = nullptr;
  QAction* clippingAction = nullptr;
  QAction* stereoAction = nullptr;
  QAction* howtoActions[5] = {};
  QSignalMapper* howtoMapper = nullptr;

  ConsoleFlux* flux = nullptr;
  std::streambuf* previousBuffer = nullptr;

  RightMenu* rightMenu = nullptr;
  SelectionRightMenu* selectionMenu = nullptr;
  SelectionCpRightMenu* selectionCpMenu = nullptr;
  QMenu* treeMenu = nullptr;
  QAction* deleteSymmateAction = nullptr;
  updateWindow* updateDialog = nullptr;
  int latestVersion = 0;
  QSaveFile* downloadFile = nullptr;  // replaces the chosen file only when the download is whole
  qint64 downloadTotal = -1;
  QNetworkAccessManager* network = nullptr;
  QNetworkReply* versionReply = nullptr;
  QNetworkReply* downloadReply = nullptr;
  QString updateText;
  QProgressBar progress;
  ConfigDialog* configDialog = nullptr;
  transfert* transferDialog = nullptr;
  Import* importDialog = nullptr;
  MakeVRMLdialog* vrmlDialog = nullptr;
  QStringList recentFiles;
  QAction* recentActions[10] = {};
  colorchart* colorChart = nullptr;
  QDockWidget* colorChartDock = nullptr;

  QToolBar* symBar = nullptr;
  QPushButton* ortepButton = nullptr;
  QLineEdit* ortepField = nullptr;
  QToolBar* symBar2 = nullptr;
  QPushButton* symButton = nullptr;
  QComboBox* symCombo = nullptr;
  QSpinBox* transA = nullptr;
  QSpinBox* transB = nullptr;
  QSpinBox* transC = nullptr;
  QToolBar* zernaBar = nullptr;
  QLabel* zernaLabel = nullptr;
  QPushButton* nextButton = nullptr;
  QPushButton* previousButton = nullptr;
  QComboBox* zernaCombo = nullptr;
  QStringList zernaList;

  SummaryTree* summaryTree = nullptr;
  QDockWidget* summaryDock = nullptr;
  QLabel* statusLabel = nullptr;
  mapMod* mapModifier = nullptr;
  QDockWidget* exportDock = nullptr;
  exportGridManager* exportManager = nullptr;

  // session tree and map tabs
 public:
  // Rebuilds the session tree from the view, the current tabs and the jobs.
  void refreshSummaryTree();
  // The map's tab, the map and its slices go; the tree follows.
  void deleteMap(map3d* map);

  // Opening files
 public slots:
  void loadXYZ(QString path);
  void loadLSQREF(QString path);
  void loadPOSCAR(QString path);
  void loadPdb(QString path);
  // Atoms and map in one file. Mode 0: atoms and map, 1: map only, 2: ask
  // when a molecule is loaded.
  void loadVasp(QString path, int mode);
  void loadCube(QString path, int mode);
  void loadCubeb(QString path, int mode);
  void loadxplor(QString path);
  void loadfour(QString path);

 private:
  void loadAtomsAndMap(Molecule* (*reader)(const char*), const QString& tag, const QString& mapType, QString path,
                       int mode);
  // ATOMS plus DUMMY as a parameter file declares them (0 when unreadable).
  static int declaredAtomCount(const QString& path);

  // sessions, coordinate export and the developer test
 public:
  // The session of the current state as the file holds it; written whole or
  // not at all (false, reported).
  QByteArray sessionText() const;
  bool writeSession(const QString& path);
 public slots:
  void loadSession(QString path);
  bool exportSel2Zerna();

 private:
  void loadSessionCube(const QString& path, int mode);
  // Writes the part of the model chosen by `part` (0 the file's atoms, 1 with
  // the mates, 2 the selection) in a format: the writer's result.
  int writeMolecule(const QString& path, const QString& format, int part);
  // The question asked before a parameter file is written from another kind
  // of file: true to go on.
  bool acceptExportSource();
};
