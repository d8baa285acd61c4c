// The program's 3D view: one QGLViewer widget, the central widget of the
// main window. It refers to the loaded molecule (never owns it), owns the
// selections and tools that work on it and the scene objects it shows,
// caches the scene in display lists, turns mouse and keys into camera moves,
// picks and tool actions, and holds every display setting the panels read
// and write.
#pragma once

#include <armadillo>

#include <QAction>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QKeyEvent>
#include <QList>
#include <QMouseEvent>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWheelEvent>

#include <QGLViewer/manipulatedFrame.h>
#include <QGLViewer/qglviewer.h>

#include <GL/glu.h>

#include "maps/armabox.h"
#include "maps/map3d.h"
#include "molecule/Criticalpoint.h"
#include "molecule/GeometricObject.h"
#include "selection/ConstraintSet.h"
#include "commons/ElectricMoment.h"
#include "selection/Selection.h"
#include "selection/advancedSelection.h"
#include "maps/ClippingPlane.h"
#include "selection/constrainSelection.h"
#include "selection/selectionMove.h"
#include "viewer/MyCamera.h"
#include "viewer/ViewerTypes.h"

class Molecule;

// Life cycle: the constructor needs no GL, QGLViewer then calls init() once a context exists, and
// after that updateViewer and unloadMol alternate for each molecule. Atoms are referred to by
// their index in the molecule, so index lists lose their meaning at an unload and are emptied
// there. Settings are plain fields; some setters only store a value, which takes effect when the
// state is next applied or a list is compiled. An index of -1 means none.
class Viewer : public QGLViewer {
  Q_OBJECT

 public:
  // Action-mode flag positions (22 flags; 11, 17 and 20 are spare).
  enum ActionMode : int {
    // The values are positions in actionModes and also the cases of keepActive, so renumbering one
    // changes which flag it addresses.
    DIST = 0,
    ANGL = 1,
    TORS = 2,
    RIGB = 3,
    ELPS = 4,
    DAXE = 5,
    RDFX = 6,
    OAXE = 7,
    LABE = 8,
    CENT = 9,
    INFO = 10,
    VZ2D = 12,
    CLIP = 13,
    VALC = 14,
    MULC = 15,
    KAPC = 16,
    MOVE = 18,
    PLAN = 19,
    MKBOND = 21,
    // Sizes actionModes. A new tool must take one of the spare positions or raise this number,
    // otherwise its flag lies outside the array.
    NB_ACTION_MODES = 22
  };

  // A null camera is allowed and makes the view create its own. The parent is searched for an
  // export slot in init(), so it matters beyond widget ownership.
  Viewer(QWidget* parent, MyCamera* camera);
  ~Viewer() override;

  // ---- lifecycle and GL initialisation
  bool initDisplayLists();
  // Needs a current context; false when a GL error is pending at its end. init() only logs that
  // and goes on.
  bool initOpenGL();
  // Sets up the QGLViewer side (bindings, background, snapshot format, pick region, fog); it has
  // no failure case and returns true.
  bool initQgl();
  void initHelp();

  // ---- model link and rendering arrays
  Molecule* getMol() const { return mol; }
  // Copies the size of the molecule's adjacency list into nbAtoms, or 0 without a molecule. Run it
  // before setVertexArray whenever atoms were added or removed, as that method trusts the count.
  void setNbAtoms();
  int getNbAtoms() const { return nbAtoms; }
  void setVertexArray();
  // Rebuilds the index pairs and also stores each atom's number of neighbours in the atom itself.
  // It has to run again after mergedCopies changes.
  void setLinksIndex();
  // This and the two getters below return the live arrays. A pointer taken into their data is no
  // longer valid after the next rebuild or unload.
  const QVector<float>& getVertexArray() const { return vertexArray; }
  const QVector<float>& getColorArray() const { return colorArray; }
  const QVector<unsigned int>& getLinksIndex() const { return linksIndex; }

  // ---- camera and fog
  void fitCameraToMol();
  // Near plane, fog and far plane reach every atom shown (only widened).
  void fitDepthToAtoms();
  // Despite the name this is a length: how far behind the scene centre the fog becomes complete.
  // It is limited to the range from 0.1 to the scene radius.
  void setFogDensity(float depth);
  float getFogDensity() const { return fogDensity; }
  // Does nothing without a valid context. It must follow each change of the camera's distance,
  // because the fog range is measured from the eye.
  void updateFog();
  // Keeps the flag even when there is no context yet, and asks for a repaint in both cases.
  void setFogEnabled(bool on);
  bool isFogEnabled() const { return fogEnabled; }
  QColor getFogColor() const { return fogColor; }
  void FullScreen(bool on) { setFullScreen(on); }
  // The centre found by the last fit, which can differ from the camera's present scene centre;
  // updateSceneCenter goes back to it.
  qglviewer::Vec getStoredSceneCenter() const { return sceneCenterPos; }

  // ---- files
  void setWorkdir(QString dir);
  // Unlike the two file names below, the working directory survives an unload, so the next file
  // dialog can start from it.
  QString getWorkdir() const { return workdir; }
  // Also moves the working directory to the folder of the file.
  void setWorkfile(QString path);
  QString getWorkfile() const { return workfile; }
  void setSessionfile(QString path);
  QString getSessionfile() const { return sessionfile; }

  // ---- owned and held objects
  advancedSelection* getSelection() const { return selection; }
  // The same object as getSelection returns, under a second name.
  advancedSelection* getAdvancedSelection() const { return selection; }
  Selection* getCpSelection() const { return cpSelection; }
  constrainSelection* getConstrainSelection() const { return constrainTool; }
  selectionMove* getMoveTool() const { return moveTool; }
  // Hands out the list itself, so callers change the view's picks directly. An unload for the same
  // model keeps its contents, while one for another model empties it.
  QList<int>* getSelectForVz2d() { return &selectForVz2d; }
  // Position in the map list, or -1 when no map is active; test for that before passing it to
  // getMap3D, which does not check its argument.
  int getActiveMap() const { return activeMap; }
  int getActiveClipper() const { return activeClipper; }
  int getNbMapsLoaded() const { return mapList.size(); }

  // ---- picking and selection
  void addIdToSelection(int atom);
  void removeIdFromSelection(int atom);
  void addCpToSelection(int name);
  void removeCpFromSelection(int name);
  bool onetoolbarButton() const;
  float get_items_offset() const;
  // The position is not checked and must lie between 0 and NB_ACTION_MODES - 1.
  bool getActionMode(int position) const { return actionModes[position]; }
  const QList<int>& getToolPicks() const { return toolPicks; }
  // Decoded pick of the last select: names as the tools use them (atom
  // index, 100000 + ORTEP code of a marker, 1000001 + critical point), -1
  // for none.
  int getLastPick() const { return lastPick; }
  // Every decoded name of the last rectangle or click select.
  const QList<int>& getLastHits() const { return lastHits; }

  // ---- action modes
  void useActionMode(unsigned int name);
  void draw_clicked(int name);
  void draw_selectedFortool(int name);
  void drawSelSphere();
  QStringList getAxisTypes() const { return axisTypes; }
  // The pick getters of this group return the tools' own lists by reference, so what a caller sees
  // changes with the next pick; copy the list to keep it.
  const QList<int>& getDistPicks() const { return selectForDist; }
  const QList<int>& getAnglPicks() const { return selectForAngl; }
  const QList<int>& getTorsPicks() const { return selectForTors; }
  const QList<int>& getRigbPicks() const { return selectForRigb; }
  const QList<int>& getRdfxPicks() const { return selectForRdfx; }
  const QList<int>& getClipPicks() const { return selectForClip; }
  const QList<int>& getPlanPicks() const { return selectForPlan; }
  const QList<int>& getBondPicks() const { return selectForBond; }
  bool getMoveActive() const { return moveActive; }

  // ---- display settings (getters; setters are slots below)
  int getViewMode() const { return viewMode; }
  // Row number for a two-entry choice: 1 for balls and sticks, 0 for every other mode. It cannot
  // tell the other modes apart; use getViewMode for that.
  int getViewMode_i() const { return viewMode == BALLS_AND_STICKS ? 1 : 0; }
  double getSpheresRadius() const { return spheresRadius; }
  int getSpheresRes() const { return spheresRes; }
  bool getVdwScale() const { return vdwScale; }
  double getTubesRadius() const { return tubesRadius; }
  int getTubesRes() const { return tubesRes; }
  float getLineswidth() const { return linesWidth; }
  bool getSmoothCheck() const { return smoothLines; }
  bool getShowselection() const { return showSelectionInfo; }
  bool getShowUnitCell() const { return showUnitCellFlag; }
  bool getGLClipPlane() const { return glClipPlaneOn; }
  int getEllipsProba() const { return ellipsProba; }
  // Stored as an integer and widened here, so the default of 45 comes back as 45.0.
  float getEllipsRes() const { return static_cast<float>(ellipsRes); }
  bool getEllipsAxisdrawn() const { return ellipsAxisDrawn; }
  bool getIsoAtomsdrawn() const { return isoAtomsDrawn; }
  QColor getEllipsAxiscolor() const { return ellipsAxisColor; }
  // Slots 0 and 1 belong to this kind of axis. An index of 2 or more would read the colours of the
  // other kind.
  QColor getDefaxiscolor(int i) const { return axisColors[i]; }
  // Valid for i from 0 to 2, which maps to slots 2 to 4 of the five; i = 3 would read past the end
  // of the array.
  QColor getOrthaxiscolor(int i) const { return axisColors[i + 2]; }
  float getDefaxisradius() const { return defAxisRadius; }
  float getOrthaxisradius() const { return orthAxisRadius; }
  float getOrthaxislenght() const { return orthAxisLength; }
  bool getDefaxisLabels() const { return defAxisLabels; }
  bool getOrthaxisLabels() const { return orthAxisLabels; }
  QColor getBackgroundColor() const { return bgColor; }
  QColor getForegroundColor() const { return fgColor; }
  QColor getToolscolor() const { return toolsColor; }
  QColor getSelectcolor() const { return selectColor; }
  QColor getDummycolor() const { return dummyColor; }
  QColor getCaptioncolor() const { return captionColor; }
  QColor getCaptionTextscolor() const { return captionTextColor; }
  QColor getLabelcolor() const { return labelColor; }
  QColor getCpsLabelcolor() const { return cpsLabelColor; }
  QColor getAllAtomsColor() const { return allAtomsColor; }
  QColor getVz2dColor() const { return vz2dColor; }
  QColor getVz2dColor_2() const { return vz2dColor2; }
  QFont getFontAtms() const { return fontAtms; }
  QFont getFontCps() const { return fontCps; }
  QFont getFontMeas() const { return fontMeas; }
  QFont getFontTxts() const { return fontTxts; }
  QColor getAmbient() const { return ambient; }
  QColor getSpecular() const { return specular; }
  float getShininess() const { return shininess; }
  QColor getLight1ambiant() const { return light1Ambient; }
  QColor getLight1diffuse() const { return light1Diffuse; }
  QColor getLight2ambiant() const { return light2Ambient; }
  QColor getLight2diffuse() const { return light2Diffuse; }
  arma::fvec3 getLight1pos() const { return light1Pos; }
  arma::fvec3 getLight2pos() const { return light2Pos; }
  bool getLight1enabled() const { return light1Enabled; }
  bool getLight2enabled() const { return light2Enabled; }
  int getTopoIaColorMode() const { return topoIaColorMode; }
  QColor getTopoIaColor() const { return topoIaColor; }
  int getTopoIaTransparency() const { return topoIaTransparency; }
  int getTopoPtsSize() const { return topoPtsSize; }
  int getTopoLinesDensity() const { return topoLinesDensity; }
  int getTopoLinesWidth() const { return topoLinesWidth; }
  int getTopoRadColorMode() const { return topoRadColorMode; }
  QColor getTopoRadColor() const { return topoRadColor; }
  int getTopoRadTransparency() const { return topoRadTransparency; }
  unsigned int getTopoRadShading() const { return topoRadShading; }
  unsigned int getTopoRadStyle() const { return topoRadStyle; }
  bool getTopoShowNormals() const { return topoShowNormals; }
  QColor getTopoNormalsColor() const { return topoNormalsColor; }
  // Wraps around the palette, so any number of items gets a colour: with 13 entries, item 14 takes
  // entry 1, the same as item 1. The index must not be negative. An empty palette gives an invalid
  // colour instead of a division by zero.
  QColor getPaletteColor(int i) const { return palette.isEmpty() ? QColor() : palette[i % palette.size()]; }
  const QList<QColor>& getPalette() const { return palette; }

  // The resolution rule applied for the atom count (spheres, tubes,
  // ellipsoids) and every atom given the view's style.
  void initViewMode();
  // Light state straight into OpenGL (context made current first).
  void changeLightProperties(GLenum light, GLenum parameter, float* values);
  void enableLight(GLenum light);
  void disableLight(GLenum light);

  // ---- colour modes
  int getAtomColorMode() const;
  // The stored number itself. updateViewer passes it to changeColorMode on each load, so the
  // chosen mode outlives the molecule.
  int getAtomColorModeValue() const { return atomColorMode; }
  // Stores the mode without recolouring any atom; the change shows at the next load or when a
  // colour-mode slot is run.
  void setAtomColorMode(AtomColorMode mode) { atomColorMode = mode; }

  // ---- labels
  QString getOneLabelText(int id);
  QString getCompoAtm(int code, int atom);
  QString getCompoCps(int code, int cp);
  QString getCompoSeparator(int code);
  void add_one_label(int atom);
  void add_one_cplabel(int cp);
  QString getAtmLabelsCompo() const { return atmLabelsCompo; }
  QString getCpsLabelsCompo() const { return cpsLabelsCompo; }
  const QList<label*>& getAtomLabels() const { return atomLabels; }
  const QList<label*>& getCpLabels() const { return cpLabels; }

  // ---- measurements
  const QList<GeometricObject*>& getGOList() const { return goList; }

  // ---- reports
  float get_sel_charge();

  // ---- constraints
  constraint_view_mode getValenceViewMode() const { return valenceViewMode; }
  constraint_view_mode getMultipolarViewMode() const { return multipolarViewMode; }
  constraint_view_mode getKappaViewMode() const { return kappaViewMode; }
  int getConstraintResolution() const { return constraintResolution; }
  const QList<ConstraintSet*>& getValenceConstraints() const { return valenceConstraints; }
  const QList<ConstraintSet*>& getMultipolarConstraints() const { return multipolarConstraints; }
  const QList<ConstraintSet*>& getKappaConstraints() const { return kappaConstraints; }
  void setConstraintDisplayList(GLuint list, QList<ConstraintSet*> sets, constraint_view_mode mode);

  // ---- camera orientation
  bool hasSavedOrientation() const { return savedCamPos.x <= 10000; }
  // Writes and reads the ten-line camera file; false (with a warning) when
  // the file cannot be written or read.
  bool writeCameraFile(const QString& path);
  bool readCameraFile(const QString& path);

  // ---- symmetry mates
  void genSymmate(int code, bool refresh = true);
  // Meant to follow a batch of genSymmate calls made with refresh set to false; the reload in
  // updateViewer uses the two in that way.
  void updateGenSym(bool full);
  QList<int> fillBox(arma::fvec3 low, arma::fvec3 high);
  bool getSymopMarkers() const { return viw_symopmarkers; }

  // ---- critical points
  QList<Criticalpoint*> getCpLists() const { return cpList; }
  int getNbCp() const { return cpList.size(); }
  // An unknown kind counts as 0 instead of reading outside the five counters.
  int getCpCompo(int kind) const { return kind >= 0 && kind < 5 ? cpCompo[kind] : 0; }
  void add_one_cp(Criticalpoint* cp);
  void widenDepthToCps();
  void hide_cps_ortep(int ortep);
  // There are ten slots, and the index is not checked here or in getCpBpShow; keep it between 0
  // and 9.
  QColor getCpBpColor(int id) const { return cpBpColor[id]; }
  bool getCpBpShow(int id) const { return cpBpShow[id]; }
  float getCpSize() const { return cpSize; }
  float getBpThickness() const { return bpThickness; }
  bool getEllipsoidCps() const { return ellipsoidCps; }
  bool getAxisCps() const { return axisCps; }

  // ---- maps and slice planes
  map3d* getMap3D(int i) const { return mapList[i]; }
  map3d* getMap3D(QString id) const;
  QString uniqueMapName(const QString& base) const;
  QList<map3d*> getMapList() const { return mapList; }
  QList<clippingplane*> getClipList() const { return clipList; }
  QList<map3d*> getFourList() const { return fourList; }
  void setMapDisplayLists(int map, int row);
  void setClipDisplayLists(int i);
  void add_one_clipper();
  void del_one_map(int i);
  void del_one_clipper(int i);
  void draw_mapLegend(int index);

  // ---- secondary structure
  bool getSecondaryStructureState() const { return ssShown; }
  float getHelixSmallRad() const { return helixSmallRad; }
  float getHelixBigRad() const { return helixBigRad; }
  double getHelixMargin() const { return helixMargin; }
  QColor getHelixColor() const { return helixColor; }
  float getSheetSmallRad() const { return sheetSmallRad; }
  float getSheetBigRad() const { return sheetBigRad; }
  double getSheetMargin() const { return sheetMargin; }
  QColor getSheetColor() const { return sheetColor; }
  float getTurnSmallRad() const { return turnSmallRad; }
  float getTurnBigRad() const { return turnBigRad; }
  QColor getTurnColor() const { return turnColor; }
  float getLoopSmallRad() const { return loopSmallRad; }
  float getLoopBigRad() const { return loopBigRad; }
  QColor getLoopColor() const { return loopColor; }
  int getSsSmoothing() const { return ssSmoothing; }
  const QList<QList<SsFrame>>& getSsFrames() const { return ssFrames; }

  // ---- plane and box tools
  void set_vz2drect(rectangle r);
  void set_cutPlan(rectangle r);
  void set_cutPlan_2(rectangle r);
  // The four inline setters of this group store the value only. They neither recompile a list nor
  // ask for a repaint, so the caller has to do both when the plane is on screen.
  void set_cutPlanMiddle(arma::fvec3 p) { cutPlanMiddle = p; }
  void set_cutPlanMiddle_2(arma::fvec3 p) { cutPlanMiddle2 = p; }
  void set_cutPlanDirection(arma::fvec3 d) { cutPlanDirection = d; }
  void set_cutPlanDirection_2(arma::fvec3 d) { cutPlanDirection2 = d; }
  void set_vz3dboxes(armabox* computation, armabox* contribution);
  void set_fourboxes(armabox* box);
  bool get_showvz2d() const { return showvz2d; }
  bool get_showvz3d() const { return showvz3d; }
  bool get_showcutplan() const { return showCutPlan; }
  bool get_showcutplan_2() const { return showCutPlan2; }
  bool get_showvzCP() const { return showvzCP; }
  bool get_showMapOps() const { return showMapOps; }
  bool get_showfour() const { return showfour; }
  double getVz2dTransp() const { return vz2dTransp; }
  arma::fvec3 getSelMax();
  arma::fvec3 getSelMin();
  arma::fvec3 getarmaSelfMax();
  arma::fvec3 getarmaSelfMin();
  arma::fvec3 getarmaSavSelfMax();
  arma::fvec3 getarmaSavSelfMin();

  // ---- scene drawing: atoms, bonds, selections
  void draw_StarAtom(float x, float y, float z, float d);
  bool getShowSavSel() const { return showSavedSel; }

  // ---- scene drawing: ellipsoids and axes
  void add_one_ellips(int atom);
  void add_one_axis(int atom, AxisMode mode);
  void draw_ellipsoid(int atom, float a, float b, float c, qglviewer::Quaternion* q);
  void draw_ellipsoidAxis(float height, float* origin, float* scale, qglviewer::Quaternion* q);
  void draw_axis(float length, float radius, int type, QColor* colours);
  const QList<int>& getEllipsoidAtoms() const { return viw_ellipsoids; }
  const QList<int>& getDefAxisAtoms() const { return defAxisAtoms; }
  const QList<int>& getOrthAxisAtoms() const { return orthAxisAtoms; }

  // ---- scene drawing: critical points, basins, bundles
  void draw_Cps();
  void draw_Bps(int unused);
  void setBasinsDisplayListsRad(const QHash<int, QList<arma::fvec3>>& basins, int d);
  void setBasinsDisplayListsRad(const QHash<int, QList<arma::fvec3>>& basins, const QHash<int, QList<int>>& tags,
                                int d);
  void setBasinsDisplayListsNew(QList<int> basins, bool asDots);
  void setPrimaryBundleDisplayList(bool clear);
  void updateBundlesDisplayList();
  QColor basinColor(int basin, int mode, const QColor& single);
  const QList<QList<colored_fvec3>>& getBundles() const { return bundles; }

  // ---- scene drawing: overlays
  void draw_SelectionRectangle();
  void draw_caption_text(GeometricObject* go);
  void draw_defaxisLabels();
  void draw_orthaxisLabels();
  void draw_label(label* l);
  // Whether the eight corners of the unit cell project inside the view,
  // `margin` pixels from its edges.
  bool cellInView(int margin) const;
  // The GL colour of a text, readable on the background.
  void setTextColor(const QColor& c) const;
  void draw_selectedInfo();
  void draw_toolbarMessage();
  void drawMoveCaptions();
  void draw_cell();
  bool getSnapshotMode() const { return snapshotMode; }

  // ---- electric moments and snapshots
  void add_one_moment(ElectricMoment* m) { momentsList << m; }
  QList<ElectricMoment*> getMomentsList() const { return momentsList; }
  bool save_Snapshot(QString& fileName);

  // ---- display-list names (the builders compile them; tests read them)
  GLuint getAtomsList() const { return index_atoms; }
  GLuint getSelectList() const { return index_select; }
  // Counts every display-list compile, by builder name, so that a test can
  // check that a frame compiles nothing and a setter only its own lists.
  const QHash<QString, int>& getCompileCounts() const { return compileCounts; }
  // Call this before the action under test, so that the counts then hold just the lists which that
  // action compiled.
  void resetCompileCounts() { compileCounts.clear(); }

 public slots:
  // ---- lifecycle
  void updateViewer(Molecule* molecule, bool sameModel);
  // True means that the same model is about to be loaded again: the plane picks, moments and
  // job-tool switches are kept. Everything tied to atom indices in the other lists goes in both
  // cases.
  void unloadMol(bool sameModel);
  // A form without argument, so that a plain signal can trigger a full unload.
  void unloadMol() { unloadMol(false); }
  void setCameraOrthographic();
  void setCameraPerspective();
  // Wraps update() in a slot of this class; init() connects it to the signals of the selection and
  // move tools.
  void updateView() { update(); }
  // Puts the scene centre back to the one stored by the last camera fit. The camera's position is
  // not changed here.
  void updateSceneCenter();
  // Changes nothing in the view itself; it only passes the request on to listeners of
  // renderSettingsUpdate.
  void updateRenderSettings() { emit renderSettingsUpdate(); }

  // ---- selection
  void changeSelection();
  void showSavSel(bool on);
  void showAdvancedSelectionTool();

  // ---- action modes
  void dist_trigered();
  void angl_trigered();
  void tors_trigered();
  void plan_trigered();
  void rigb_trigered();
  void elps_trigered();
  void daxe_trigered();
  void rdfx_trigered();
  void oaxe_trigered();
  void labe_trigered();
  void cent_trigered();
  void info_trigered();
  void vz2d_trigered();
  void vz3d_trigered();
  void vzCP_trigered();
  void vzMom_trigered();
  void clip_trigered();
  void valc_trigered();
  void mulc_trigered();
  void kapc_trigered();
  void en_trigered();
  void mkbond_trigered();
  void move_trigered();
  // Connected in init() to the move tool's finishMove signal, so it runs when the tool ends the
  // move, not on a click of the toolbar button.
  void move_finished();
  // Receives the move tool's validMove signal with the atoms and their positions as two pointer
  // arguments from the sender.
  void validSelMove(QList<int>* atoms, QList<arma::fvec3>* positions);

  // ---- display settings
  void changeViewMode(int mode);
  void changeSpheresRadius_d(double r);
  void changeSpheresRadius(int v);
  void changeSpheresRes(int n);
  void changeSpheresVdw(bool on);
  void changeTubesRadius_d(double r);
  void changeTubesRadius(int v);
  void changeTubesRes(int n);
  void changeLinesWidth_d(float w);
  void changeLinesWidth(int v);
  void changeLinesSmooth(int state);
  void changeshowselectioninfo(bool on);
  void showUnitCell();
  void setGLClipPlane(bool on);
  void changeEllipsProba(int p);
  void changeEllipsRes(int n);
  void changeEllipsAxisdrawn(bool on);
  void changeIsoAtomsdrawn(bool on);
  void changeEllipsAxiscolor(QColor c);
  void changeDefAxiscolor(int i, QColor c);
  void changeOrthAxiscolor(int i, QColor c);
  void changeAxisRadius(int kind, float radius);
  void changeOrthAxisLength(float length);
  void changeDefaxisLabels(bool on);
  void changeOrthaxisLabels(bool on);
  void changeBackgroundColor(QColor c);
  void setFogColor(QColor c);
  void changeForegroundColor(QColor c);
  void changeToolscolor(QColor c);
  void changeSelectcolor(QColor c);
  void changeDummycolor(QColor c);
  void changeCaptioncolor(QColor c);
  void changeCaptionTextcolor(QColor c);
  void changeLabelcolor(QColor c);
  void changeCpsLabelcolor(QColor c);
  // This slot and changeAllAtomColors do the same: they store the colour and leave the atoms as
  // they are.
  void setAllAtomsColor(QColor c) { allAtomsColor = c; }
  void changeAllAtomColors(QColor c) { allAtomsColor = c; }
  void changeVz2dColor(QColor c);
  void changeVz2dColor_2(QColor c);
  void changeLabelsFont(QFont f);
  void changeCpsLabelsFont(QFont f);
  void changeCaptionFont(QFont f);
  void changeTextsFont(QFont f);
  // The material and light slots of this group store their value without touching GL, so they can
  // be used before a context exists. applyDisplayGlState puts the values into GL in the next paint
  // pass; none of these slots requests a repaint.
  void changeAmbient(QColor c) { ambient = c; }
  void changeSpecular(QColor c) { specular = c; }
  void changeShininess(float s) { shininess = s; }
  void changeLight1ambiant(QColor c) { light1Ambient = c; }
  void changeLight1diffuse(QColor c) { light1Diffuse = c; }
  void changeLight2ambiant(QColor c) { light2Ambient = c; }
  void changeLight2diffuse(QColor c) { light2Diffuse = c; }
  void changeLight1pos(arma::fvec3 p) { light1Pos = p; }
  void changeLight2pos(arma::fvec3 p) { light2Pos = p; }
  void changeLight1enabled(bool on) { light1Enabled = on; }
  void changeLight2enabled(bool on) { light2Enabled = on; }
  // The topology settings down to the normals' colour are kept for the code that compiles the
  // basins and are only stored here; lists that exist already keep their old look until they are
  // built again.
  void setTopoIaColorMode(int v) { topoIaColorMode = v; }
  void setTopoIaColor(QColor c) { topoIaColor = c; }
  void setTopoIaTransparency(int v) { topoIaTransparency = v; }
  void setTopoPtsSize(int v) { topoPtsSize = v; }
  void setTopoLinesDensity(int v) { topoLinesDensity = v; }
  void setTopoLinesWidth(int v) { topoLinesWidth = v; }
  void setTopoRadColorMode(int v) { topoRadColorMode = v; }
  void setTopoRadColor(QColor c) { topoRadColor = c; }
  void setTopoRadTransparency(int v) { topoRadTransparency = v; }
  // Takes a signed int to suit signals that carry one. The field is handed to GL as an enum, with
  // GL_SMOOTH as the default, so pass a GL constant and not a row number.
  void setTopoRadShading(int v) { topoRadShading = static_cast<unsigned int>(v); }
  void setTopoRadStyle(int v) { topoRadStyle = static_cast<unsigned int>(v); }
  void setTopoShowNormals(bool on) { topoShowNormals = on; }
  void setTopoNormalsColor(QColor c) { topoNormalsColor = c; }

  // ---- colour modes
  void changeColorMode(int mode, bool update = true);
  void setAtomColorMode_i(int index);
  void changeAllAtomColorsMode(AtomColorMode mode, bool update = true);
  void changeSelectionAtomColorsMode(AtomColorMode mode);
  void changeAtomsColors(QList<int> atoms, QColor colour);
  void changeSelectionAtomsColors(QColor colour);
  void updateVisibleAtomColors(bool update = true);
  void updateChemAtomColor();

  // ---- labels
  void changeAtmLabelsCompo(QString compo);
  void changeCpsLabelsCompo(QString compo);
  void toggleAllLabels();
  void toggle_sel_labels();

  // ---- visibility and measurements
  void showAllAtoms();
  void hideAllAtoms();
  void showSelectedAtoms();
  void hideSelectedAtoms();
  void show_waters();
  void hide_waters();
  void show_hydrogens();
  void hide_hydrogens();
  void toggleAllDefAxis();
  void toggleAllOrthAxis();
  void toggleAllEllips();
  void toggle_sel_defaxis();
  void toggle_sel_orthaxis();
  void toggle_sel_redefaxis();
  void toggle_sel_ellips();
  void toggle_sel_lines();
  void toggle_sel_ballsandsticks();
  void toggle_sel_distances();
  void toggle_sel_rigidbonds();
  void removeLastMeasure();
  void removeAllMeasure();

  // ---- reports
  void printfInfo();
  void print_sel_Cpinfo();
  void print_MapSurface_Property(int n);
  void print_sel_bstats();
  void print_sel_charge();

  // ---- constraints and formal charges
  void setValenceDisplayMode(constraint_view_mode mode);
  void setMultipolarDisplayMode(constraint_view_mode mode);
  void setKappaDisplayMode(constraint_view_mode mode);
  void setConstraintResolution(int n);
  void toggleAllValenceConstraints();
  void toggleAllMultipolarConstraints();
  void toggleAllKappaConstraints();
  void toggleSelValenceConstraints();
  void toggleSelMultipolarConstraints();
  void toggleSelKappaConstraints();
  void removeAllConstraints();
  void createSelConstrain();
  void setToFormalCharge();

  // ---- camera orientation
  void focusViewTo(int index, float x, float y, float z);
  void centerViewTo(int index, qglviewer::Vec point);
  void centerViewtoSelection();
  void viewAlongA();
  void viewAlongB();
  void viewAlongC();
  void viewAlongAstar();
  void viewAlongBstar();
  void viewAlongCstar();
  void saveOrientationMatrix();
  void loadOrientationMatrix();
  void saveOrientationMatrixTxt();
  void loadOrientationMatrixTxt();

  // ---- symmetry mates
  void fillUnitCell();
  void fillUnitCellStrictly();
  void createCluster();
  void delSymmate();
  void toggleSymopMarkers();
  void toggleFewSymopMarkers();

  // ---- critical points
  void changeCpBpColor(QColor c, int id);
  void changeCpBpShow(bool on, int id);
  void changeCpSize(double s);
  void changeBpthickness(double t);
  void setEllipsoidCps(bool on);
  void setAxisCps(bool on);
  void unselectAllCps();
  void invertSelectCp();
  void toggle_cps_labels();
  void hideSelectedCPs();
  void showSelectedCPs();
  void hideSelectedBPs();
  void showSelectedBPs();
  void toggle_sel_cpsEllipsoid();
  void toggle_sel_cpsAxis();
  void deleteSelectedCPs();
  void show_cps_area(QAction* action);
  void hide_cps_area();
  void showPrimaryBundles();
  void clearPrimaryBundles();

  // ---- maps and slice planes
  // True when every map of the file (or the built one) was registered; a
  // file that cannot be read makes no map.
  bool loadmap(QString path, QString type, map3d* built = nullptr);
  void addmap(QString type, map3d* map);
  void setCurrentmap(int i);
  void updateCurrentmap(int row);
  void mapGradientChanged();
  void getFieldOfView();
  void setCurrentclipper(int i);
  void updateCurrentclipper();
  void addGLClippingPlane(bool on);

  // ---- secondary structure
  void showAlphaCarbonChain();
  void changeAlphaCarbonList();
  // The radius, margin, colour and smoothing slots written inline in this group only keep the
  // value. The displayed ribbon stays as it was compiled until its list is built again.
  void changeHelixSmallRad(double r) { helixSmallRad = static_cast<float>(r); }
  void changeHelixBigRad(double r) { helixBigRad = static_cast<float>(r); }
  void setHelixMargin(double m) { helixMargin = m; }
  // Writes the same field as setHelixMargin, so the last call of either wins. changeMolMarginS and
  // setSheetMargin share theirs in the same way.
  void changeMolMarginH(double m) { helixMargin = m; }
  void changeHelixColor(QColor c) { helixColor = c; }
  void changeSheetSmallRad(double r) { sheetSmallRad = static_cast<float>(r); }
  void changeSheetBigRad(double r) { sheetBigRad = static_cast<float>(r); }
  void setSheetMargin(double m) { sheetMargin = m; }
  void changeMolMarginS(double m) { sheetMargin = m; }
  void changeSheetColor(QColor c) { sheetColor = c; }
  void changeTurnSmallRad(double r) { turnSmallRad = static_cast<float>(r); }
  void changeTurnBigRad(double r) { turnBigRad = static_cast<float>(r); }
  void changeTurnColor(QColor c) { turnColor = c; }
  void changeLoopSmallRad(double r) { loopSmallRad = static_cast<float>(r); }
  void changeLoopBigRad(double r) { loopBigRad = static_cast<float>(r); }
  void changeLoopColor(QColor c) { loopColor = c; }
  void changeSsSmoothing(int n) { ssSmoothing = n; }
  void changeMolPhiMinH(int p);
  void changeMolPhiMaxH(int p);
  void changeMolPsiMinH(int p);
  void changeMolPsiMaxH(int p);
  void changeMolMeanDistH(double d);
  void changeMolStdDerivH(double d);
  void changeMolPhiMinS(int p);
  void changeMolPhiMaxS(int p);
  void changeMolPsiMinS(int p);
  void changeMolPsiMaxS(int p);
  void changeMolMeanDistS(double d);
  void changeMolStdDerivS(double d);

  // ---- plane and box tools
  void changeVz2dTransp(double t);
  void select3planeAtoms();
  void set_showvz3d(bool on);
  void set_showvz2d(bool on);
  void set_showCutPlan(bool on);
  void set_showCutPlan_2(bool on);
  void set_showvzCP(bool on);
  void set_showMapOps(bool on);
  void set_showfour(bool on);

  // ---- display-list builders
  void setAtomsDisplayList();
  void setSelectDisplayList();
  void setSaveSelectDisplayList();
  void compileHighlights(GLuint list, const char* what, const QColor& colour, const QList<int>& atoms,
                         const QList<int>& cps, bool saved);
  void setGODisplayList();
  void setEllipsDisplayLists();
  void setEllipsAxisDisplayLists();
  void setDefAxisDisplayList();
  void setOrthAxisDisplayList();
  void setAxisDisplayLists();
  void setCpsDisplayList();
  void setBpsDisplayList(int unused = 0);
  void setEllipsoidCpsDisplayList();
  void setAlphaCarbonDisplayList();
  void setVz2dDisplayList();
  void setVz2dDisplayList_2();
  void setCutPlanDisplay();
  void setCutPlanDisplay_2();
  void setVz3dDisplayList();
  void setFourDisplayList();
  void setVzCPDisplayList();
  void setValenceConstraintDisplayList();
  void setMultipolarConstraintDisplayList();
  void setKappaConstraintDisplayList();
  void setSymopMarkersDisplayList();
  // Run by updateViewer on every load, after the arrays and the view mode are set.
  void setUnitCellDisplayList();
  void setVzMomentsDisplayList();
  void updateMoments();

  // ---- snapshots
  void save_image();

 signals:
  void one_moment_added();
  void clikedRight(QMouseEvent*);
  void dist_trigered_finish();
  void angl_trigered_finish();
  void tors_trigered_finish();
  void rigb_trigered_finish();
  void elps_trigered_finish();
  void daxe_trigered_finish();
  void rdfx_trigered_finish();
  void oaxe_trigered_finish();
  void labe_trigered_finish();
  void cent_trigered_finish();
  void info_trigered_finish();
  void vz2d_trigered_finish();
  void clip_trigered_finish();
  void mkbond_trigered_finish();
  void vz3d_trigered_finish();
  void vzCP_trigered_finish();
  void vzMom_trigered_finish();
  void en_trigered_finish();
  void move_trigered_finish();
  void dist_uncheck();
  void rigb_uncheck();
  void elps_uncheck();
  void daxe_uncheck();
  void rdfx_uncheck();
  void oaxe_uncheck();
  void labe_uncheck();
  void move_uncheck();
  void mkbond_uncheck();
  void one_map_exists(bool);
  void add_one_map(map3d*);
  void clipper_to_del(int);
  // Shares its name with the public method that takes no argument, so a connect by function
  // pointer has to name the overload, for example with qOverload.
  void add_one_clipper(clippingplane*);
  // Sent as the last act of updateViewer, after restored symmetry mates are in, so listeners find
  // the arrays and the atom count complete.
  void oneMolLoadOK();
  void symmateGenerated(Molecule*);
  void allAtomUnselected();
  void somethingChangedforTree();
  void miscSettingsUpdate();
  void renderSettingsUpdate();
  void cpsEllipsoidChanged();
  void cpsAxisChanged();
  void showAtomInfo(int);
  void activeMapisColored(bool);
  // Sent by fitCameraToMol after the new near plane and fog are in place, so listeners can read
  // the final camera values.
  void cameraPosChanged();
  void limit_surface();

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  // Called by QGLViewer when the GL context has been created and is current. This is the earliest
  // point at which list names can be reserved.
  void init() override;
  void draw() override;
  void drawWithNames() override;
  void endSelection(const QPoint& point) override;
 public:
  // Keeps the pick centre so that the picking pass names only the proxies
  // that project into the pick region, and sizes the select buffer for
  // every pickable object.
  using QGLViewer::select;
  // The using line above keeps the inherited overloads of select visible, which this override
  // would otherwise hide.
  void select(const QPoint& point) override;

 protected:

  // Opens a display list for compiling (context made current, compile
  // counted); false when the name is 0 and nothing may be compiled.
  bool beginList(GLuint list, const char* builder);
  // Call it only after beginList returned true; closing a list that was never opened is a GL
  // error.
  void endList() { glEndList(); }
  // The toolbar's keep-active and apply-to-selection options.
  static bool keepActive(int mode);
  void fillPalette();
  // Adds or removes a picked atom or critical point when no tool is active.
  void togglePicked(int name);
  // True while the camera flies along its key-frame path 0.
  bool cameraFlying() const;

  // ---- model link
  Molecule* mol = nullptr;
  // A copy of the adjacency list's size and not a live count. Loops over the arrays use it, so
  // refresh it with setNbAtoms after the model grows or shrinks.
  int nbAtoms = 0;

  // ---- owned tools
  advancedSelection* selection = nullptr;
  // Keeps the selected critical points apart from the selected atoms, so clearing one leaves the
  // other alone.
  Selection* cpSelection = nullptr;
  constrainSelection* constrainTool = nullptr;
  selectionMove* moveTool = nullptr;
  // One GLU quadric made in the constructor and freed in the destructor. It holds no geometry, so
  // the same one can serve for many shapes.
  GLUquadric* quadric = nullptr;
  qglviewer::ManipulatedFrame* clipFrame = nullptr;
  // Coefficients a, b, c, d of the plane ax + by + cz + d = 0. The start value is the plane z = 0,
  // of which GL keeps the side with z of 0 or more.
  double clipEquation[4] = {0.0, 0.0, 1.0, 0.0};
  // Mirrors the state of GL_CLIP_PLANE0. unloadMol resets both together, so that a plane set for
  // one molecule does not cut the next.
  bool glClipPlaneOn = false;
  // The sole owner of the four default boxes; the destructor deletes them through this array.
  armabox* ownBoxes[4] = {nullptr, nullptr, nullptr, nullptr};
  // This pointer and the three below start as aliases of ownBoxes entries. Do not delete through
  // them.
  armabox* fourBox = nullptr;
  armabox* nciBox = nullptr;
  armabox* vz3dBox1 = nullptr;
  armabox* vz3dBox2 = nullptr;

  // ---- scene objects
  QList<GeometricObject*> goList;
  // Owned, like the critical-point labels, the critical points and the measurements: delete the
  // contents before clearing one of these lists, as unloadMol does.
  QList<label*> atomLabels;
  QList<label*> cpLabels;
  QList<Criticalpoint*> cpList;
  // Number of critical points of each of the five kinds. It is zeroed together with cpList and has
  // to change whenever a point joins or leaves that list.
  int cpCompo[5] = {0, 0, 0, 0, 0};
  // Positions in this list are what activeMap and getMap3D use, so removing a map shifts the
  // number of every map after it.
  QList<map3d*> mapList;
  QList<map3d*> fourList;
  // Has to go back to -1 when mapList is emptied, otherwise it would point past the end;
  // activeClipper follows the same rule for clipList.
  int activeMap = -1;
  QList<clippingplane*> clipList;
  int activeClipper = -1;
  // Pointers the view holds but does not delete, neither at an unload nor in the destructor. They
  // stay listed across a reload of the same model.
  QList<ElectricMoment*> momentsList;
  QList<ConstraintSet*> valenceConstraints;
  QList<ConstraintSet*> multipolarConstraints;
  QList<ConstraintSet*> kappaConstraints;
  // This list and the two axis lists hold atom indices, so they are emptied at every unload; kept,
  // they would mark unrelated atoms of the next molecule.
  QList<int> viw_ellipsoids;
  QList<int> defAxisAtoms;
  QList<int> orthAxisAtoms;
  // Holds pointers into the molecule, so it must be emptied before the molecule is deleted.
  QList<QList<Atom*>> alphaCarbonChains;
  QList<QList<SsFrame>> ssFrames;
  QList<QList<colored_fvec3>> bundles;

  // ---- tool state
  bool actionModes[NB_ACTION_MODES] = {};
  QList<int> selectForDist;
  QList<int> selectForAngl;
  QList<int> selectForTors;
  QList<int> selectForRigb;
  // The one pick list that a same-model unload keeps, because the same indices still mean the same
  // atoms after the reload.
  QList<int> selectForVz2d;
  QList<int> selectForClip;
  QList<int> selectForRdfx;
  QList<int> selectForPlan;
  QList<int> selectForBond;
  QList<int> toolPicks;
  bool moveActive = false;
  QRect selectionRect;
  bool mouseMoved = false;
  QStringList axisTypes;
  // Position in axisTypes, which init() fills with twelve names; -1 while nothing has been chosen.
  int axisTypeChoice = -1;
  int lastPick = -1;
  QList<int> lastHits;
  QPoint pickCenter;

  // ---- job-tool geometry and switches
  rectangle vz2dRect;
  rectangle cutPlanRect;
  rectangle cutPlanRect2;
  // Filled with zeros explicitly, so that a plane drawn before it was given a middle or direction
  // does not read undefined numbers.
  arma::fvec3 cutPlanMiddle{arma::fill::zeros};
  arma::fvec3 cutPlanMiddle2{arma::fill::zeros};
  arma::fvec3 cutPlanDirection{arma::fill::zeros};
  arma::fvec3 cutPlanDirection2{arma::fill::zeros};
  bool showvz3d = false;
  bool showvz2d = false;
  bool showCutPlan = false;
  bool showCutPlan2 = false;
  bool showvzCP = false;
  bool showMapOps = false;
  bool showfour = false;
  bool viw_symopmarkers = false;
  bool showUnitCellFlag = false;
  double vz2dTransp = 0.5;

  // ---- rendering arrays
  QVector<float> vertexArray;
  // Runs parallel to vertexArray: three floats per atom, in the same order. Both must be rebuilt
  // together.
  QVector<float> colorArray;
  // Two entries per bond, each an atom index and not a float offset: a bond between atoms 2 and 5
  // is stored as 2, 5, while their coordinates start at floats 6 and 15.
  QVector<unsigned int> linksIndex;
  // Atoms hidden as coincident copies of an atom on a special position, and
  // the atom drawn in their place: the bonds of each copy go to it.
  QHash<int, int> mergedCopies;

  // ---- display-list names
  GLuint index_atoms = 0;
  // For all of these names 0 means that there is no list: beginList refuses to compile into it,
  // and the unload skips it when freeing.
  GLuint index_select = 0;
  GLuint index_saveSelect = 0;
  GLuint index_protein = 0;
  GLuint index_basins = 0;
  GLuint index_basinsRad = 0;
  GLuint index_bundles = 0;
  GLuint index_cutPlan = 0;
  GLuint index_cutPlan_2 = 0;
  // Kept over a same-model unload, together with the vzCP, four and vz2d names; initDisplayLists
  // reserves a new one only when this is 0.
  GLuint index_vz3d = 0;
  GLuint index_vzCP = 0;
  GLuint index_four = 0;
  GLuint index_vz2d = 0;
  GLuint index_moments = 0;
  GLuint index_valence = 0;
  GLuint index_multipolar = 0;
  GLuint index_kappa = 0;
  GLuint index_orthAxis = 0;
  GLuint index_defAxis = 0;
  GLuint index_cps = 0;
  GLuint index_bps = 0;
  GLuint index_cell = 0;
  GLuint index_go = 0;
  GLuint index_ellips = 0;
  GLuint index_ellipsAxis = 0;
  GLuint index_symMarkers = 0;
  GLuint index_cpsEllipsoid = 0;  // reserved, never compiled
  GLuint index_unitSphere = 0;    // one ball, called by the atom list
  int unitSphereRes = 0;
  // With two names per map, those of map 3 are at positions 6 and 7. The list must therefore grow
  // and shrink by pairs, in step with mapList.
  QList<GLuint> mapListNames;     // 2 per map: surface 0, surface 1
  QList<GLuint> clipListNames;    // 1 per slice plane
  QHash<QString, int> compileCounts;

  // ---- display settings
  int viewMode = LINES;
  double spheresRadius = 0.3;
  int spheresRes = 12;
  bool vdwScale = false;
  double tubesRadius = 0.15;
  int tubesRes = 10;
  float linesWidth = 1.5f;
  bool smoothLines = true;
  bool showSelectionInfo = true;
  int ellipsProba = 50;
  int ellipsRes = 45;
  bool ellipsAxisDrawn = true;
  bool isoAtomsDrawn = false;
  QColor ellipsAxisColor;
  // Slots 0 and 1 serve one kind of axis and slots 2 to 4 the other; the getters apply the shift
  // of 2.
  QColor axisColors[5];
  float defAxisRadius = 0.02f;
  float orthAxisRadius = 0.03f;
  float orthAxisLength = 1.0f;
  bool defAxisLabels = true;
  bool orthAxisLabels = true;
  QColor bgColor;
  QColor fgColor;
  QColor toolsColor;
  QColor selectColor;
  QColor dummyColor;
  QColor captionColor;
  QColor captionTextColor;
  QColor labelColor;
  QColor cpsLabelColor;
  QColor allAtomsColor;
  QColor vz2dColor;
  QColor vz2dColor2;
  QFont fontAtms;
  QFont fontCps;
  QFont fontMeas;
  QFont fontTxts;
  QFont fontMessage;  // wheel messages
  QFont fontAxisLabels;
  QColor ambient;
  QColor specular;
  float shininess = 80.0f;
  QColor light1Ambient;
  QColor light1Diffuse;
  QColor light2Ambient;
  QColor light2Diffuse;
  arma::fvec3 light1Pos{0.0f, 0.0f, 1.0f};
  arma::fvec3 light2Pos{0.0f, 0.0f, 1.0f};
  bool light1Enabled = true;
  bool light2Enabled = false;
  // Distance from the scene centre to the end of the fog, in scene units. It is replaced by half
  // the scene radius at each camera fit, so the value here holds only until the first load.
  float fogDensity = 10.0f;
  QColor fogColor;
  // Kept apart from GL so that it can be set before a context exists; initQgl and updateViewer
  // carry it into GL.
  bool fogEnabled = false;
  int atomColorMode = CHEMICAL_SPECIES;
  QString atmLabelsCompo = "02626";
  QString cpsLabelsCompo = "022";
  // One colour per slot, in the same order as the show flags below. The constructor makes them all
  // red.
  QColor cpBpColor[10];
  bool cpBpShow[10] = {true, true, true, true, true, true, true, true, true, true};
  float cpSize = 0.2f;
  float bpThickness = 3.0f;
  bool ellipsoidCps = false;
  bool axisCps = false;
  constraint_view_mode valenceViewMode = RINGS;
  constraint_view_mode multipolarViewMode = LINE_SPHERES;
  constraint_view_mode kappaViewMode = TWO_COLORS;
  int constraintResolution = 20;
  bool ssShown = false;
  float helixSmallRad = 0.4f;
  float helixBigRad = 1.2f;
  double helixMargin = 2.0;
  QColor helixColor;
  float sheetSmallRad = 0.2f;
  float sheetBigRad = 0.5f;
  double sheetMargin = 1.5;
  QColor sheetColor;
  float turnSmallRad = 0.4f;
  float turnBigRad = 0.4f;
  QColor turnColor;
  float loopSmallRad = 0.1f;
  float loopBigRad = 0.1f;
  QColor loopColor;
  int ssSmoothing = 10;
  int topoIaColorMode = 0;
  QColor topoIaColor;
  int topoIaTransparency = 100;
  int topoPtsSize = 100;
  int topoLinesDensity = 50;
  int topoLinesWidth = 100;
  int topoRadColorMode = 1;
  QColor topoRadColor;
  int topoRadTransparency = 100;
  // Holds a GL shading constant, while topoRadStyle holds a polygon mode; both are unsigned to
  // match GLenum.
  unsigned int topoRadShading = GL_SMOOTH;
  unsigned int topoRadStyle = GL_FILL;
  bool topoShowNormals = false;
  QColor topoNormalsColor;
  bool showSavedSel = false;
  // Filled in the constructor already, so getPaletteColor gives real colours before GL has been
  // set up.
  QList<QColor> palette;

  // ---- camera bookkeeping
  qglviewer::Vec sceneCenterPos;
  // An x above 10000 means that no orientation has been saved, which is what hasSavedOrientation
  // tests. A saved camera therefore has to lie at an x of 10000 or less to be recognised.
  qglviewer::Vec savedCamPos{1000000.0, 0.0, 0.0};
  qglviewer::Quaternion savedCamOrientation;
  qglviewer::Vec pendingSceneCenter;

  // ---- files
  QString workdir;
  QString workfile;
  QString sessionfile;

  // ---- frame state
  bool snapshotMode = false;
  // Texts a snapshot writes over its picture (GL text drawing inside the
  // tiled off-screen passes would spoil them): one frame's worth.
  struct SnapshotText {
    int x, y;
    QString text;
    QFont font;
    QColor colour;
  };
  QVector<SnapshotText> snapshotTexts;
  QString measureText;

  // symmetry mates, constraints, planes, maps and reports
 protected:
  float constraintGlyphRadius(const Atom* atom) const;
  // One routine serves all three kinds of constraint: the caller passes the shown list, changed
  // through the reference, the Atom getter for that kind's set, and the method that rebuilds its
  // display list.
  void toggleConstraints(QList<ConstraintSet*>& shown, ConstraintSet* (Atom::*setOf)() const, bool all,
                         void (Viewer::*rebuild)());
  void drawVz2dPlane(const QColor& planeColour);
  void drawCutPlane(bool second);
  QList<arma::fvec3> selectionPoints(bool saved, bool fractional) const;
  bool registerMap(map3d* map);
  clippingplane* makeSlice(const QString& id, map3d* map);
  QList<Atom*> selectedAtoms() const;

 public:
  int mapIndex(const map3d* map) const;
  // One map's values on the first surface of another: "property.log".
  void printSurfaceProperty(map3d* surface, map3d* property);

  // map tools
 public:
  // Recompiles one surface (row 0 or 1) of the map that announced it.
  void compileMapSurface(map3d* map, int row);

  // display panels
 public:
  // Puts the kept lights, material, fog and line smoothing into GL, with the
  // depth test and blending the scene needs; run by every paint pass, so
  // values set before the context existed still hold.
  void applyDisplayGlState();
  // Static because it depends on no setting of the view; the context has to be current. initOpenGL
  // calls it too, so the state is right before the first paint.
  static void applyDepthAndBlend();
};
