// The view object: construction, GL initialisation, loading and unloading a
// molecule, camera fit, fog, rendering arrays and files.
#include "viewer/Viewer.h"

#include <cmath>
#include <iostream>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QOpenGLContext>
#include <QPushButton>
#include <QSet>

#include <QGLViewer/manipulatedCameraFrame.h>

#include "commons/GlobalConfig.h"
#include "molecule/Atom.h"
#include "molecule/Molecule.h"

namespace {
// Shared prefix of the console lines that setWorkfile and setSessionfile print. The HTML goes to
// std::cout as it stands, so a terminal that renders no rich text shows the tags.
const char* const kInfo = "<b><font color=#006600>INFO > </font></b>";

// Opaque colour from fractions in 0..1; QColor::fromRgbF gives an invalid colour for a value
// outside that range, so 8-bit values such as 255 must not be passed here.
QColor fromFractions(double r, double g, double b) { return QColor::fromRgbF(r, g, b, 1.0); }
}  // namespace

// Builds what needs no GL context: camera, tools, default colours, boxes and fonts. The
// display-list names stay 0 until init() runs, and beginList refuses a name of 0, so nothing can
// be compiled before then. A null cam gives the view a MyCamera of its own, since the depth range
// set by the fit relies on that class's zNear and zFar.
Viewer::Viewer(QWidget* parent, MyCamera* cam) : QGLViewer(parent) {
  // The old camera must outlive setCamera, which still reads the scene radius and centre from it
  // to pass them to the new one; it is deleted only afterwards.
  qglviewer::Camera* old = camera();
  setCamera(cam ? static_cast<qglviewer::Camera*>(cam) : new MyCamera());
  delete old;

  quadric = gluNewQuadric();
  moveTool = new selectionMove(this);
  moveTool->hide();

  // Display defaults.
  ellipsAxisColor = fromFractions(0, 0, 0);
  // Five colours shared by two kinds of axes: slots 0 and 1 are read by getDefaxiscolor, slots 2
  // to 4 by getOrthaxiscolor.
  for (QColor& c : axisColors) c = fromFractions(1, 1, 1);
  bgColor = fromFractions(0, 0, 0);
  fogColor = QColor(0, 0, 0, 255);
  fgColor = fromFractions(0.7, 0.7, 0.7);
  toolsColor = fromFractions(0, 1, 0);
  selectColor = fromFractions(0.99, 0.1, 0.86);
  dummyColor = fromFractions(0, 1, 1);
  captionColor = fromFractions(1, 1, 1);
  captionTextColor = fromFractions(1, 1, 1);
  labelColor = fromFractions(1, 1, 1);
  cpsLabelColor = fromFractions(0.5, 0.5, 0.5);
  allAtomsColor = fromFractions(1, 0, 0);
  vz2dColor = fromFractions(0, 1, 0);
  vz2dColor2 = fromFractions(0, 0, 1);
  ambient = fromFractions(0.2, 0.2, 0.2);
  specular = fromFractions(1, 1, 1);
  light1Ambient = fromFractions(0, 0, 0);
  light1Diffuse = fromFractions(1, 1, 1);
  light2Ambient = fromFractions(0, 0, 0);
  light2Diffuse = fromFractions(0, 0, 0);
  for (QColor& c : cpBpColor) c = QColor(255, 0, 0);
  helixColor = fromFractions(0, 0, 1);
  sheetColor = fromFractions(1, 0, 0);
  turnColor = fromFractions(0, 1, 0);
  loopColor = fromFractions(1, 1, 1);
  topoIaColor = fromFractions(1, 0, 0);
  topoRadColor = fromFractions(0, 0, 1);
  topoNormalsColor = fromFractions(0, 0, 1);
  fillPalette();
  changeAllAtomColorsMode(CHEMICAL_SPECIES, true);

  // ownBoxes keeps the ownership. The four named pointers set next are aliases, so the destructor
  // frees the boxes through the array and never through the names.
  for (int i = 0; i < 4; ++i) ownBoxes[i] = new armabox();
  fourBox = ownBoxes[0];
  nciBox = ownBoxes[1];
  vz3dBox1 = ownBoxes[2];
  vz3dBox2 = ownBoxes[3];

  // The tools start hidden and without a molecule; updateViewer hands them one on every load and
  // unloadMol takes it away again.
  selection = new advancedSelection(this, nullptr);
  selection->hide();
  cpSelection = new Selection();
  constrainTool = new constrainSelection(this, nullptr);
  constrainTool->hide();
  selection->clear();
  cpSelection->clear();

  fontAtms = QFont("Arial", 8, QFont::Bold);
  fontCps = QFont("Arial", 8, QFont::Bold);
  fontMeas = QFont("Arial", 8);
  fontTxts = QFont("Arial", 10, QFont::Bold);
  fontMessage = QFont("Arial", 8, QFont::Bold);
  fontAxisLabels = QFont("Arial", 8, QFont::Bold);

  clipFrame = new qglviewer::ManipulatedFrame();
}

// Frees what the view created or took over: tools, boxes, measurements, labels and critical
// points. The molecule is left alone. unloadMol empties the same pointer lists after deleting
// their contents, so nothing is freed twice here.
Viewer::~Viewer() {
  if (quadric) gluDeleteQuadric(quadric);
  delete moveTool;
  delete selection;
  delete cpSelection;
  for (armabox* b : ownBoxes) delete b;
  delete constrainTool;
  delete clipFrame;
  qDeleteAll(goList);
  qDeleteAll(atomLabels);
  qDeleteAll(cpLabels);
  qDeleteAll(cpList);
}

// ---------------------------------------------------------------- GL set-up

void Viewer::init() {
  // The names come first because every later builder needs them. A failure is logged and the
  // set-up goes on, leaving the names that could not be made at 0.
  if (!initDisplayLists()) {
    qWarning() << "Something goes wrong while initializing Display Lists";
    // GL may hold several error flags, and glGetError clears one per call, so the loop runs until
    // none is left; otherwise the check at the end of initOpenGL would report these old errors as
    // its own.
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError())
      qWarning() << reinterpret_cast<const char*>(gluErrorString(e)) << __FILE__ << __LINE__;
  }
  if (!initOpenGL()) qWarning() << " Something goes wrong while initializing openGL states ";
  initQgl();

  connect(selection, &advancedSelection::selectionchanged, this, &Viewer::changeSelection);
  connect(selection, &advancedSelection::selSpherechanged, this, &Viewer::updateView);
  // The slot is looked up by name, so the view needs no knowledge of its parent's class. Under a
  // parent without that slot, or with no parent, the button simply stays unconnected and Qt prints
  // no warning.
  if (parent() && parent()->metaObject()->indexOfSlot("exportSel2Zerna()") >= 0)
    connect(selection->getUi()->ButtonExport, SIGNAL(clicked()), parent(), SLOT(exportSel2Zerna()));
  connect(moveTool, &selectionMove::finishMove, this, &Viewer::move_finished);
  connect(moveTool, &selectionMove::selMoveChanged, this, &Viewer::updateView);
  connect(moveTool, &selectionMove::validMove, this, &Viewer::validSelMove);

  axisTypes = QStringList{"XY", "XZ", "YX", "YZ", "ZX", "ZY", "bXY", "bXZ", "bYX", "bYZ", "bZX", "bZY"};
  if (Global_Config) setWorkdir(Global_Config->workdir);
}

// Reserves one list name per kind of scene object; nothing is compiled yet. It runs from init()
// and again at the end of unloadMol. glGenLists returns 0 on failure, which is logged and makes
// the result false, but the remaining names are still requested.
bool Viewer::initDisplayLists() {
  bool ok = true;
  index_atoms = glGenLists(1);
  index_select = glGenLists(1);
  index_saveSelect = glGenLists(1);
  index_protein = glGenLists(1);
  index_basins = glGenLists(1);
  index_basinsRad = glGenLists(1);
  index_bundles = glGenLists(1);
  index_cutPlan = glGenLists(1);
  index_cutPlan_2 = glGenLists(1);
  if (!index_atoms || !index_select || !index_saveSelect || !index_protein) {
    qCritical() << " Error while generating atom display lists!";
    ok = false;
  }
  // The name may already be in use: unloadMol(true) keeps this list for a reload of the same
  // model, and a new name would lose its contents. The same check guards the vzCP, four and vz2d
  // lists.
  if (!index_vz3d) {
    index_vz3d = glGenLists(1);
    if (!index_vz3d) {
      qCritical() << " Error while generating vz3d display lists!";
      qCritical() << " Got index_vz3d = " << index_vz3d;
      ok = false;
    }
  }
  if (!index_vzCP) {
    index_vzCP = glGenLists(1);
    if (!index_vzCP) {
      qCritical() << " Error while generating vzCP display lists!";
      qCritical() << " Got index_vzCP = " << index_vzCP;
      ok = false;
    }
  }
  if (!index_four) {
    index_four = glGenLists(1);
    if (!index_four) {
      qCritical() << " Error while generating four display lists!";
      ok = false;
    }
  }
  if (!index_vz2d) {
    index_vz2d = glGenLists(1);
    if (!index_vz2d) {
      qCritical() << " Error while generating vz2d display lists!";
      qCritical() << " got index_vz2d = " << index_vz2d;
      ok = false;
    }
  }
  if (!index_cutPlan) {
    index_cutPlan = glGenLists(1);
    if (!index_cutPlan) {
      qCritical() << " Error while generating cut plane lists!";
      qCritical() << " got index_cutPlan = " << index_cutPlan;
      ok = false;
    }
  }
  // The array holds the addresses of the fields, so the loop writes each new name straight into
  // its member. One failure among them is enough for a false result, but the loop still visits
  // them all.
  GLuint* late[] = {&index_moments, &index_valence, &index_multipolar, &index_kappa, &index_orthAxis,
                    &index_defAxis,  &index_cps,     &index_bps,        &index_cell,  &index_go,
                    &index_ellips,   &index_ellipsAxis, &index_symMarkers};
  bool lateOk = true;
  for (GLuint* n : late) {
    *n = glGenLists(1);
    if (!*n) lateOk = false;
  }
  if (!lateOk) {
    qCritical() << " Error while generating display lists! ";
    return false;
  }
  return ok;
}

// Sets the fixed GL state; the context must be current. The result is false when any error flag is
// pending at the end, including one raised before the call.
bool Viewer::initOpenGL() {
  glEnable(GL_POINT_SMOOTH);
  glEnable(GL_LINE_SMOOTH);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  applyDepthAndBlend();
  glShadeModel(GL_SMOOTH);
  // Filled polygons are pushed slightly back in depth, so that lines and outlines drawn on the
  // same surface are not hidden by it in patches.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glEnable(GL_POLYGON_OFFSET_POINT);
  glEnable(GL_POLYGON_OFFSET_LINE);
  glPolygonOffset(1.0f, 1.0f);
  glEnable(GL_COLOR_MATERIAL);
  // From here on glColor drives both the ambient and the diffuse material, so drawing code can
  // colour lit shapes without calling glMaterial for each one.
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glPointSize(1.0f);
  glLineWidth(1.5f);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  const GLfloat spec[] = {1.0f, 1.0f, 1.0f, 1.0f};
  const GLfloat shin[] = {80.0f};
  const GLfloat diff[] = {1.0f, 1.0f, 1.0f, 1.0f};
  const GLfloat amb[] = {0.51f, 0.51f, 0.51f, 0.51f};
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, spec);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SHININESS, shin);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diff);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, amb);
  glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
  glEnable(GL_CULL_FACE);
  glEnable(GL_LIGHT0);
  // GL_LIGHT0 is enabled above but has no effect while lighting is off, so code that draws lit
  // shapes has to switch GL_LIGHTING on itself.
  glDisable(GL_LIGHTING);
  fillPalette();
  return glGetError() == GL_NO_ERROR;
}

// Thirteen fixed colours in a fixed order; getPaletteColor wraps around them. Assigning the whole
// list makes a repeated call harmless, and it is called from both the constructor and initOpenGL.
void Viewer::fillPalette() {
  palette = {QColor(Qt::blue),     QColor(Qt::white),    QColor(Qt::red),         QColor(Qt::darkYellow),
             QColor(Qt::darkGreen), QColor(Qt::magenta), QColor(Qt::darkCyan),    QColor(Qt::green),
             QColor(Qt::yellow),   QColor(Qt::cyan),     QColor(Qt::darkRed),     QColor(Qt::darkMagenta),
             QColor(Qt::gray)};
}

bool Viewer::initQgl() {
  initHelp();
  setManipulatedFrame(camera()->frame());
  camera()->frame()->setRotationSensitivity(3.0);
  // This is the mouse speed at release above which a frame goes on spinning. No hand reaches 800
  // pixels per millisecond, so the model stops when the button is let go.
  camera()->frame()->setSpinningSensitivity(800.0);
  setBackgroundColor(bgColor);
  glClearColor(bgColor.redF(), bgColor.greenF(), bgColor.blueF(), bgColor.alphaF());
  setForegroundColor(fgColor);
  setSnapshotQuality(100);
  setSnapshotFormat("PNG");
  setFont(fontTxts);
  // A click picks within a square of 15 by 15 pixels around the cursor, which makes thin lines and
  // small atoms easier to hit.
  setSelectRegionWidth(15);
  setSelectRegionHeight(15);
  const GLfloat fog[] = {static_cast<GLfloat>(fogColor.redF()), static_cast<GLfloat>(fogColor.greenF()),
                         static_cast<GLfloat>(fogColor.blueF()), static_cast<GLfloat>(fogColor.alphaF())};
  glFogfv(GL_FOG_COLOR, fog);
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glHint(GL_FOG_HINT, GL_DONT_CARE);
  if (fogEnabled)
    glEnable(GL_FOG);
  else
    glDisable(GL_FOG);
  return true;
}

void Viewer::initHelp() {
  // An empty description removes this entry from QGLViewer's help window.
  setMouseBindingDescription(Qt::ShiftModifier, Qt::LeftButton, "");
  // Alt-drags move the manipulated frame (slice planes, the move tool).
  setMouseBinding(Qt::AltModifier, Qt::LeftButton, QGLViewer::FRAME, QGLViewer::ROTATE);
  setMouseBinding(Qt::AltModifier, Qt::RightButton, QGLViewer::FRAME, QGLViewer::TRANSLATE);
  setMouseBinding(Qt::AltModifier, Qt::MiddleButton, QGLViewer::FRAME, QGLViewer::ZOOM);
  // Replaces the library's default for a plain middle drag, which is zoom, with moving the camera
  // sideways.
  setMouseBinding(Qt::NoModifier, Qt::MiddleButton, QGLViewer::CAMERA, QGLViewer::TRANSLATE, true);
  setMouseBinding(Qt::NoModifier, Qt::RightButton, QGLViewer::NO_CLICK_ACTION);
  setMouseBindingDescription(Qt::NoModifier, Qt::RightButton, "Toggles contextual menu");
  setMouseBindingDescription(Qt::ControlModifier, Qt::LeftButton, "Removes atom(s) to selection");
}

// ---------------------------------------------------------------- model

void Viewer::updateViewer(Molecule* molecule, bool sameModel) {
  // Makes a loaded molecule the shown one. The order matters: the atom count is needed by the
  // camera fit and the arrays, and the bond pairs need the merged-copy map, which is emptied
  // first. With sameModel the camera stays where it was and the symmetry mates listed in the
  // configuration are generated again.
  QElapsedTimer total, step;
  total.start();
  qDebug() << " Updating viewer with current molecule ";
  mol = molecule;
  mergedCopies.clear();
  selection->setMolecule(mol);
  constrainTool->setMolecule(mol);
  moveTool->setMolecule(mol);
  setNbAtoms();
  if (!sameModel) fitCameraToMol();
  // With sameModel no fit has run, so the fog range has to be taken from the present camera
  // position here.
  if (fogEnabled) {
    makeCurrent();
    glEnable(GL_FOG);
    updateFog();
  }
  step.start();
  setVertexArray();
  qDebug() << " setVertexArray : " << step.restart();
  setLinksIndex();
  qDebug() << " setLinksIndex : " << step.restart();
  changeColorMode(atomColorMode, false);
  initViewMode();
  qDebug() << " initViewMode : " << step.restart();
  update();
  setUnitCellDisplayList();
  if (sameModel && Global_Config) {
    qDebug() << " Restoring symms " << Global_Config->ortepList;
    // Each mate is added without a refresh and updateGenSym(true) runs once after the loop, so ten
    // codes cost one refresh instead of ten. Codes of 0 or less are skipped.
    for (int code : Global_Config->ortepList)
      if (code > 0) genSymmate(code, false);
    updateGenSym(true);
  }
  emit oneMolLoadOK();
  qDebug() << " ... done. Elapsed =  " << total.elapsed() << "ms";
}

// Brings the view back to its empty state in steps: tools and molecule, per-atom lists,
// measurements, GL lists, maps and planes. With sameModel true, the job-tool picks, moments and
// switches survive for the reload that follows. It also works before a GL context exists; the GL
// calls are then left out.
void Viewer::unloadMol(bool sameModel) {
  qDebug() << " Entering unloadMol() !";
  qDebug() << " step 0";
  mol = nullptr;
  glClipPlaneOn = false;
  if (context() && context()->isValid()) {
    makeCurrent();
    glDisable(GL_CLIP_PLANE0);
  }
  // The tools keep their own pointer to the molecule, which would dangle once the owner deletes
  // it, so they are told to let go as well.
  selection->setMolecule(nullptr);
  constrainTool->setMolecule(nullptr);
  moveTool->setMolecule(nullptr);

  qDebug() << " step 1";
  nbAtoms = 0;
  vertexArray.clear();
  colorArray.clear();
  linksIndex.clear();
  mergedCopies.clear();
  workfile.clear();
  sessionfile.clear();
  selection->clearAll();
  cpSelection->clearAll();
  viw_ellipsoids.clear();
  qDeleteAll(atomLabels);
  atomLabels.clear();
  qDeleteAll(cpLabels);
  cpLabels.clear();
  qDeleteAll(cpList);
  cpList.clear();
  for (int& c : cpCompo) c = 0;
  ssShown = false;
  ssFrames.clear();
  // These chains hold Atom pointers, and the pick lists below hold atom indices; both would refer
  // to wrong or deleted atoms after the next load.
  alphaCarbonChains.clear();
  selectForDist.clear();
  selectForAngl.clear();
  selectForTors.clear();
  selectForRigb.clear();
  selectForPlan.clear();
  selectForBond.clear();
  selectForRdfx.clear();
  toolPicks.clear();
  selectForClip.clear();
  defAxisAtoms.clear();
  orthAxisAtoms.clear();
  if (!sameModel) {
    selectForVz2d.clear();
    momentsList.clear();
    showvz3d = false;
    showvz2d = false;
    showvzCP = false;
    showfour = false;
  }
  viw_symopmarkers = false;
  valenceConstraints.clear();
  multipolarConstraints.clear();
  kappaConstraints.clear();
  for (bool& f : actionModes) f = false;
  moveActive = false;
  lastPick = -1;
  lastHits.clear();

  qDebug() << " step 2";
  qDeleteAll(goList);
  goList.clear();
  showUnitCellFlag = false;

  qDebug() << " step 3";
  const bool gl = context() && context()->isValid();
  if (gl) makeCurrent();
  // Frees one list name and sets it to 0, which beginList takes as a refusal to compile. Without a
  // valid context the name is only forgotten. The context is made current once above, not per
  // call.
  auto drop = [gl](GLuint& n) {
    if (gl && n) glDeleteLists(n, 1);
    n = 0;
  };
  drop(index_atoms);
  drop(index_select);
  drop(index_saveSelect);
  if (!sameModel) {
    qDebug() << " Deleting vz2d and vz3d DLs";
    drop(index_vz2d);
    drop(index_vz3d);
    drop(index_vzCP);
    drop(index_moments);
    drop(index_four);
    drop(index_cutPlan);
  }
  for (GLuint* n : {&index_orthAxis, &index_cps, &index_bps, &index_defAxis, &index_go, &index_ellips,
                    &index_ellipsAxis, &index_symMarkers, &index_protein, &index_basins, &index_basinsRad,
                    &index_bundles})
    drop(*n);
  for (GLuint& n : mapListNames) drop(n);
  mapListNames.clear();
  for (GLuint& n : clipListNames) drop(n);
  clipListNames.clear();
  bundles.clear();

  qDebug() << " step 4";
  // The maps, and the slice planes below, are reset and dropped from the view's lists; they are
  // not deleted here.
  for (map3d* m : mapList) m->reset();
  mapList.clear();
  activeMap = -1;
  for (clippingplane* c : clipList) c->reset();
  clipList.clear();
  activeClipper = -1;
  snapshotMode = false;
  showSavedSel = false;

  qDebug() << " step 5";
  // From now on the Alt-drags set in initHelp have nothing to move until some tool sets a frame
  // again.
  setManipulatedFrame(nullptr);
  // New names are reserved at once, so the builders that run during the next load do not meet a
  // name of 0.
  if (gl) initDisplayLists();
  update();
  qDebug() << " Viewer unloadMol Done ... ";
}

void Viewer::setNbAtoms() {
  nbAtoms = mol ? mol->getAdjencyList()->size() : 0;
  qDebug() << " Setting mol nb of atoms = " << nbAtoms;
}

// Fills two parallel arrays with three floats per atom, so atom 4 has its x, y, z and its red,
// green, blue at positions 12 to 14. setNbAtoms must have run for the present molecule, as nbAtoms
// bounds the loop. The colour's alpha is dropped.
void Viewer::setVertexArray() {
  vertexArray.clear();
  colorArray.clear();
  if (!mol) return;
  vertexArray.reserve(3 * nbAtoms);
  colorArray.reserve(3 * nbAtoms);
  for (int i = 0; i < nbAtoms; ++i) {
    Atom* a = mol->getAtom(i);
    vertexArray << a->getXorth() << a->getYorth() << a->getZorth();
    const QColor c = a->getColor();
    colorArray << static_cast<float>(c.redF()) << static_cast<float>(c.greenF())
               << static_cast<float>(c.blueF());
  }
}

// Writes the bonds as pairs of atom indices into the vertex array. Each adjacency entry starts
// with the atom itself, with its neighbours from position 1 on, so no entry may be empty. Bonds of
// merged copies are moved to the atom drawn instead.
void Viewer::setLinksIndex() {
  linksIndex.clear();
  if (!mol) return;
  QList<QList<Atom*>*>* adj = mol->getAdjencyList();
  // A merged copy's bonds start from the atom drawn in its place (a chain
  // of merges ends at an atom merged into none).
  auto drawnAs = [this, n = adj->size()](int i) {
    // With copies 9 to 5 and 5 to 2 in the map, atom 9 resolves to 2 in two hops. The limit of n
    // hops ends the loop even if the map should contain a circle.
    for (int hops = 0; hops < n; ++hops) {
      const auto it = mergedCopies.constFind(i);
      if (it == mergedCopies.constEnd()) break;
      i = it.value();
    }
    return i;
  };
  auto bonded = [adj](int a, int b) {
    const QList<Atom*>* e = adj->at(a);
    for (int k = 1; k < e->size(); ++k)
      if (e->at(k)->getNumber() == b) return true;
    return false;
  };
  QSet<quint64> moved;
  for (int i = 0; i < adj->size(); ++i) {
    QList<Atom*>* entry = adj->at(i);
    entry->first()->setNbCov(entry->size() - 1);
    for (int k = 1; k < entry->size(); ++k) {
      const int j = entry->at(k)->getNumber();
      int a = i, b = j;
      if (!mergedCopies.isEmpty()) {
        a = drawnAs(i);
        b = drawnAs(j);
        // Two merged ends may bring a bond that is drawn already.
        if (a == b) continue;
        if (a != i || b != j) {
          // Both indices are packed into one key that keeps the direction: 3 to 7 gives 3 * 2^32 +
          // 7, and 7 to 3 gives another key.
          const quint64 pair = (quint64(unsigned(a)) << 32) | quint64(unsigned(b));
          // A moved pair is skipped if atom a lists b itself, since that bond is written in a's
          // own turn, or if another copy has already brought it.
          if (bonded(a, b) || moved.contains(pair)) continue;
          moved.insert(pair);
        }
      }
      linksIndex << static_cast<unsigned int>(a) << static_cast<unsigned int>(b);
    }
  }
}

// ---------------------------------------------------------------- camera, fog

void Viewer::fitCameraToMol() {
  if (!mol) return;
  const arma::fvec3 c = mol->getCenter();
  // A molecule of size 20 gives r = 30: the camera stands 30 from the centre, with the near plane
  // and the end of the fog 15 from it, beyond the 10 that the atoms reach. The minimum of 5 keeps
  // a single atom from getting a scene of no size.
  const float r = std::max(1.5f * mol->getMolSize(), 5.0f);
  const qglviewer::Vec centre(c(0), c(1), c(2));
  setSceneRadius(r);
  setSceneCenter(centre);
  sceneCenterPos = centre;
  camera()->lookAt(centre);
  const qglviewer::Vec dir = camera()->viewDirection();
  // One scene radius back, the near plane half a radius before the centre:
  // every atom lies within half the molecule's size of the centre, so none
  // is cut and, in a window at least as wide as high, all are in view.
  camera()->setPosition(centre - static_cast<double>(r) * dir);
  // This must follow both the new scene radius, which is the upper limit for the depth, and the
  // new position, from which the fog's start is measured.
  setFogDensity(0.5f * r);
  camera()->setZClippingCoefficient(0.5 * r);
  // The centre is the first molecule's: a session's mates may lie further.
  fitDepthToAtoms();
  qDebug() << " --> sceneradius = " << camera()->sceneRadius();
  qDebug() << " --> centre-znear && centre-fog_end initial distances = " << camera()->zClippingCoefficient() << " "
           << fogDensity;
  qDebug() << " --> camera-centre initial distance = " << camera()->distanceToSceneCenter();
  emit cameraPosChanged();
  update();
}

// The depth range of a load (scene radius 3 times the farthest atom's
// distance from the centre, near plane and fog end half a radius from it)
// for every atom shown, about the present centre: atoms added after the
// load lie outside the first molecule's range. The camera stays where it
// is, and the range only grows.
void Viewer::fitDepthToAtoms() {
  if (!mol) return;
  qglviewer::Camera* cam = camera();
  const qglviewer::Vec centre = cam->sceneCenter();
  double reach = 0.0;
  // Both counts bound the loop, because nbAtoms is a stored copy that can differ from the model's
  // present count.
  for (int i = 0; i < nbAtoms && i < mol->getNbAtomsInModel(); ++i) {
    const Atom* a = mol->getAtom(i);
    if (!a->getIsVisible()) continue;
    const arma::fvec3 c = a->getCoords();
    reach = std::max(reach, (qglviewer::Vec(c(0), c(1), c(2)) - centre).norm());
  }
  const double r = std::max(3.0 * reach, 5.0);
  // An atom with an infinite coordinate would make the radius infinite and spoil the projection,
  // so the range is then left as it was.
  if (!std::isfinite(r)) return;
  // With the farthest visible atom 20 away, r is 60, and the near margin and fog depth become at
  // least 30. Values that are already larger are kept, so hiding atoms never narrows the range.
  if (r > cam->sceneRadius()) cam->setSceneRadius(r);
  if (0.5 * r > cam->zClippingCoefficient()) cam->setZClippingCoefficient(0.5 * r);
  if (0.5 * r > double(fogDensity)) fogDensity = float(0.5 * r);
  qDebug() << " --> depth range for" << nbAtoms << "atoms: centre-znear" << cam->zClippingCoefficient()
           << ", fog depth" << fogDensity << ", scene radius" << cam->sceneRadius();
  updateFog();
  update();
}

void Viewer::setFogDensity(float depth) {
  const float radius = static_cast<float>(camera()->sceneRadius());
  // The depth stays between 0.1 and the scene radius: for a radius of 30, a request of 50 gives 30
  // and a request of 0 gives 0.1. Linear fog divides by end minus start, so a depth of zero must
  // not get through.
  fogDensity = depth < 0.1f ? 0.1f : (depth > radius ? radius : depth);
  updateFog();
  update();
}

// Puts the fog's start at the scene centre and its end fogDensity behind it: at distance 30 with
// depth 15 it runs from 30 to 45. The distances are measured from the eye, so this has to be run
// again when the camera moves.
void Viewer::updateFog() {
  if (!context() || !context()->isValid()) return;
  makeCurrent();
  const float d = static_cast<float>(camera()->distanceToSceneCenter());
  glFogf(GL_FOG_START, d);
  glFogf(GL_FOG_END, d + fogDensity);
}

void Viewer::setFogEnabled(bool on) {
  fogEnabled = on;
  // Before a context exists only the flag is kept; initQgl reads it when GL is set up.
  if (context() && context()->isValid()) {
    makeCurrent();
    if (on) {
      glEnable(GL_FOG);
      updateFog();
    } else {
      glDisable(GL_FOG);
    }
  }
  update();
}

void Viewer::setCameraOrthographic() {
  camera()->setType(qglviewer::Camera::ORTHOGRAPHIC);
  update();
}

void Viewer::setCameraPerspective() {
  camera()->setType(qglviewer::Camera::PERSPECTIVE);
  update();
}

void Viewer::updateSceneCenter() {
  setSceneCenter(sceneCenterPos);
  update();
}

// ---------------------------------------------------------------- files

void Viewer::setWorkdir(QString dir) {
  // An empty or unchanged directory is ignored, so a wrong call cannot wipe the known one. A new
  // one is also passed to the shared configuration and the constraint tool, keeping the three
  // equal.
  if (dir.isEmpty() || dir == workdir) return;
  workdir = dir;
  if (Global_Config) Global_Config->workdir = dir;
  constrainTool->setWorkDir(dir);
}

void Viewer::setWorkfile(QString path) {
  workfile = path;
  std::cout << kInfo << "Parameter file set to " << path.toStdString() << std::endl;
  // The working directory follows the file: /data/run1/model.par sets it to /data/run1. A relative
  // path is resolved against the process's current directory first.
  setWorkdir(QFileInfo(path).absolutePath());
  qDebug() << "Parameter file set to " << path;
}

void Viewer::setSessionfile(QString path) {
  sessionfile = path;
  std::cout << kInfo << "Session file is   </b>" << path.toStdString() << std::endl;
}

// ---------------------------------------------------------------- helpers

bool Viewer::beginList(GLuint list, const char* builder) {
  // Each call that returns true must be followed by endList(), as GL allows one open list at a
  // time. When it returns false no list is open, so the builder has to leave without drawing and
  // without calling endList().
  if (!list || !context() || !context()->isValid()) return false;
  makeCurrent();
  compileCounts[QString::fromLatin1(builder)] += 1;
  // GL_COMPILE only records the commands; nothing appears until the list is called while painting.
  glNewList(list, GL_COMPILE);
  return true;
}

// Looks up the toolbar option for one tool. Modes without such an option, and every mode while
// there is no configuration, count as not kept active.
bool Viewer::keepActive(int mode) {
  if (!Global_Config) return false;
  switch (mode) {
    case DIST: return Global_Config->tb_dist;
    case ANGL: return Global_Config->tb_angl;
    case TORS: return Global_Config->tb_tors;
    case RIGB: return Global_Config->tb_rigb;
    case ELPS: return Global_Config->tb_ellips;
    case DAXE: return Global_Config->tb_defaxis;
    case OAXE: return Global_Config->tb_orthaxis;
    case LABE: return Global_Config->tb_labels;
    default: return false;
  }
}
