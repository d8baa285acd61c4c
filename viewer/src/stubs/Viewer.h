// Stand-in until the real 3D view lands: a bare QGLViewer holding the model,
// the working directory, the atom and critical-point selections and the
// display settings the main window stores at close, with the signals and
// slots the main window wires.
#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QMouseEvent>
#include <QString>

#include <QGLViewer/qglviewer.h>

#include "stubs/advancedSelection.h"
#include "stubs/clippingplane.h"
#include "maps/map3d.h"

// Holds the model on show as a borrowed pointer, with the atom selection, the critical-point
// selection and the working paths, on top of a QGLViewer widget. A model enters through
// updateViewer, which swaps the pointer, and leaves through unloadMol, which also empties both
// selections. The selection methods change their lists in place without emitting a signal or
// asking for a repaint. The display getters mostly hand out fixed values, while the background and
// foreground colours come from QGLViewer.
class Molecule;
class Criticalpoint;
class MyCamera;

class Viewer : public QGLViewer {
  Q_OBJECT
 public:
  Viewer(QWidget* parent, MyCamera* camera);
  ~Viewer() override;

  // Null before the first updateViewer and after unloadMol, so callers must test it, as Box3d
  // does.
  Molecule* getMol() const { return mol_; }
  QString getWorkdir() const { return workdir_; }
  // Also copies the path to Global_Config->workdir, so Global_Config must exist before the call.
  // The home directory set at construction goes into workdir_ alone.
  void setWorkdir(QString dir);
  QString getWorkfile() const { return workfile_; }
  void setWorkfile(QString file) { workfile_ = file; }
  // Asks the molecule for getNbAtomsInModel and gives 0 when none is loaded. Box3d bounds its atom
  // loop with getNbAtoms on the molecule itself, a separate call, so do not swap one count for the
  // other without checking both.
  int getNbAtoms() const;
  // A reference to the member itself, not a snapshot: copy it if the list must stay fixed while
  // the viewer goes on working.
  const QList<Criticalpoint*>& getCpLists() const { return cps_; }
  // Walks the whole list on each call. With kinds 1, 3 and 1 stored, getCpCompo(1) gives 2 and
  // getCpCompo(2) gives 0.
  int getCpCompo(int kind) const;
  void unselectAllCps() { cpSelection_.clear(); }
  // Appends without a duplicate test, unlike addIdToSelection: adding the same id twice stores it
  // twice.
  void addCpToSelection(int id) { cpSelection_ << id; }
  const QList<int>& getCpSelection() const { return cpSelection_; }
  // The test keeps ids unique and in the order they were first picked: adding 4, 7, 4 leaves 4, 7.
  void addIdToSelection(int id) {
    if (!selection_->atoms.contains(id)) selection_->atoms << id;
  }
  // removeAll also clears repeats that got into the list by another route; an id that is not
  // selected is ignored.
  void removeIdFromSelection(int id) { selection_->atoms.removeAll(id); }
  void changeSelection() {}
  // The pointer gives write access to the atom list even from a const viewer. Code that appends to
  // that list directly has to keep the ids unique itself.
  advancedSelection* getAdvancedSelection() const { return selection_; }
  void genSymmate(int) {}

  // Display settings (built-in values until the real view lands).
  int getAtomColorMode() const { return 0; }
  QColor getAllAtomsColor() const { return QColor(128, 128, 128); }
  int getViewMode_i() const { return 1; }
  double getSpheresRadius() const { return 0.3; }
  int getSpheresRes() const { return 20; }
  double getTubesRadius() const { return 0.1; }
  int getTubesRes() const { return 12; }
  float getLineswidth() const { return 2.0f; }
  bool getSmoothCheck() const { return true; }
  int getEllipsProba() const { return 50; }
  int getEllipsRes() const { return 20; }
  bool getEllipsAxisdrawn() const { return true; }
  bool getIsoAtomsdrawn() const { return true; }
  QColor getEllipsAxiscolor() const { return Qt::black; }
  bool getVdwScale() const { return false; }
  QColor getAmbient() const { return QColor(50, 50, 50); }
  QColor getSpecular() const { return QColor(255, 255, 255); }
  bool getLight1enabled() const { return true; }
  QColor getLight1ambiant() const { return QColor(50, 50, 50); }
  QColor getLight1diffuse() const { return QColor(200, 200, 200); }
  // Index 0, 1 or 2 picks x, y or z, which puts this light at (0, 0, 10) and the second one at (0,
  // 0, -10), on opposite sides along z.
  float getLight1pos(int i) const { return i == 2 ? 10.0f : 0.0f; }
  bool getLight2enabled() const { return false; }
  QColor getLight2ambiant() const { return QColor(50, 50, 50); }
  QColor getLight2diffuse() const { return QColor(200, 200, 200); }
  float getLight2pos(int i) const { return i == 2 ? -10.0f : 0.0f; }
  float getShininess() const { return 50.0f; }
  // Read from QGLViewer at each call, so it follows later setBackgroundColor calls; the
  // constructor starts it at white.
  QColor getBackgroundColor() const { return backgroundColor(); }
  QColor getToolscolor() const { return QColor(255, 128, 0); }
  QColor getSelectcolor() const { return QColor(255, 255, 0); }
  QColor getCaptioncolor() const { return QColor(0, 0, 255); }
  // Two-way choice: any index other than 0 gives green, where getOrthaxiscolor tells three axes
  // apart.
  QColor getDefaxiscolor(int i) const { return i == 0 ? Qt::red : Qt::green; }
  QColor getOrthaxiscolor(int i) const { return i == 0 ? Qt::red : i == 1 ? Qt::green : Qt::blue; }
  bool getDefaxisLabels() const { return true; }
  bool getOrthaxisLabels() const { return true; }
  float getOrthaxisradius() const { return 0.05f; }
  float getOrthaxislenght() const { return 1.0f; }
  float getDefaxisradius() const { return 0.05f; }
  QColor getVz2dColor() const { return QColor(0, 128, 255); }
  float getVz2dTransp() const { return 0.5f; }
  bool isFogEnabled() const { return false; }
  QColor getFogColor() const { return Qt::white; }
  // Hues step by 36 degrees, so ten indices differ before the colours repeat: 3 gives hue 108, and
  // 10 wraps back to 0 like index 0. Pass i >= 0, because % keeps the sign and a negative hue is
  // not a valid colour.
  QColor getCpBpColor(int i) const { return QColor::fromHsv((i * 36) % 360, 200, 200); }
  bool getCpBpShow(int) const { return true; }
  float getCpSize() const { return 0.1f; }
  float getBpThickness() const { return 0.02f; }
  bool getEllipsoidCps() const { return false; }
  bool getAxisCps() const { return false; }
  QColor getForegroundColor() const { return foregroundColor(); }
  QColor getLabelcolor() const { return Qt::black; }
  QColor getCpsLabelcolor() const { return Qt::black; }
  QColor getCaptionTextscolor() const { return Qt::black; }
  bool getShowselection() const { return true; }
  QFont getFontAtms() const { return QFont("Arial", 10); }
  QFont getFontMeas() const { return QFont("Arial", 10); }
  QFont getFontCps() const { return QFont("Arial", 10); }
  QFont getFontTxts() const { return QFont("Arial", 10); }
  QString getAtmLabelsCompo() const { return "n"; }
  QString getCpsLabelsCompo() const { return "n"; }
  float getHelixSmallRad() const { return 0.2f; }
  float getHelixBigRad() const { return 1.0f; }
  double getHelixMargin() const { return 0.1; }
  QColor getHelixColor() const { return Qt::red; }
  float getSheetSmallRad() const { return 0.2f; }
  float getSheetBigRad() const { return 1.0f; }
  double getSheetMargin() const { return 0.1; }
  QColor getSheetColor() const { return Qt::yellow; }
  float getTurnSmallRad() const { return 0.2f; }
  float getTurnBigRad() const { return 0.2f; }
  QColor getTurnColor() const { return Qt::blue; }
  float getLoopSmallRad() const { return 0.2f; }
  float getLoopBigRad() const { return 0.2f; }
  QColor getLoopColor() const { return Qt::gray; }
  int getSsSmoothing() const { return 5; }
  int getTopoIaColorMode() const { return 0; }
  QColor getTopoIaColor() const { return Qt::blue; }
  int getTopoIaTransparency() const { return 0; }
  int getTopoPtsSize() const { return 2; }
  int getTopoLinesDensity() const { return 1; }
  int getTopoLinesWidth() const { return 1; }
  int getTopoRadColorMode() const { return 0; }
  QColor getTopoRadColor() const { return Qt::red; }
  int getTopoRadTransparency() const { return 0; }
  unsigned int getTopoRadShading() const { return 0; }
  unsigned int getTopoRadStyle() const { return 0; }
  bool getTopoShowNormals() const { return false; }
  QColor getTopoNormalsColor() const { return Qt::green; }

 signals:
  // The event belongs to Qt and lives only while the press is being handled. Connect directly and
  // copy what is needed later; a queued slot would get a dangling pointer.
  void clikedRight(QMouseEvent*);
  void add_one_map(map3d*);
  void one_map_exists(bool);
  void showAtomInfo(int);
  void add_one_clipper(clippingplane*);
  void clipper_to_del(int);
  void symmateGenerated(Molecule*);
  void somethingChangedforTree();
  void allAtomUnselected();
  void dist_trigered_finish();
  void angl_trigered_finish();
  void rigb_trigered_finish();
  void tors_trigered_finish();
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
  void move_trigered_finish();
  void en_trigered_finish();
  void vz3d_trigered_finish();
  void vzCP_trigered_finish();
  void vzMom_trigered_finish();
  void dist_uncheck();
  void rigb_uncheck();
  void elps_uncheck();
  void daxe_uncheck();
  void rdfx_uncheck();
  void oaxe_uncheck();
  void labe_uncheck();

 public slots:
  // Keeps both selections as they are, so ids picked in the previous model stay listed unless
  // unloadMol runs first. The bool does not affect the result.
  void updateViewer(Molecule* mol, bool restore);
  // Empties both selections whatever the value of keep, and leaves the working paths and the
  // critical-point list alone.
  void unloadMol(bool keep);
  void viewAlongA() {}
  void viewAlongB() {}
  void viewAlongC() {}
  void viewAlongAstar() {}
  void viewAlongBstar() {}
  void viewAlongCstar() {}
  void saveOrientationMatrix() {}
  void loadOrientationMatrix() {}
  void saveOrientationMatrixTxt() {}
  void loadOrientationMatrixTxt() {}
  void setCurrentmap(int) {}
  void set_showfour(bool) {}
  void setCurrentclipper(int) {}
  void showAdvancedSelectionTool();
  void toggleSymopMarkers() {}
  // The empty slots from here on give the window's actions something to connect to. Calling one
  // changes no state and does not emit the matching finish signal.
  void dist_trigered() {}
  void angl_trigered() {}
  void tors_trigered() {}
  void rigb_trigered() {}
  void elps_trigered() {}
  void daxe_trigered() {}
  void rdfx_trigered() {}
  void oaxe_trigered() {}
  void labe_trigered() {}
  void cent_trigered() {}
  void info_trigered() {}
  void en_trigered() {}
  void vz2d_trigered() {}
  void vz3d_trigered() {}
  void vzCP_trigered() {}
  void vzMom_trigered() {}
  void clip_trigered() {}
  void mkbond_trigered() {}
  void move_trigered() {}
  void valc_trigered() {}
  void mulc_trigered() {}
  void kapc_trigered() {}
  void removeLastMeasure() {}
  void removeAllMeasure() {}
  void show_waters() {}
  void hide_waters() {}
  void show_hydrogens() {}
  void hide_hydrogens() {}
  void showAllAtoms() {}
  void hideAllAtoms() {}
  void showUnitCell() {}
  void toggleAllLabels() {}
  void toggleAllOrthAxis() {}
  void toggleAllDefAxis() {}
  void toggleAllEllips() {}
  void toggleFewSymopMarkers() {}
  void fillUnitCell() {}
  void fillUnitCellStrictly() {}
  void delSymmate() {}
  void createCluster() {}
  void showAlphaCarbonChain() {}
  void toggleAllMultipolarConstraints() {}
  void toggleAllValenceConstraints() {}
  void toggleAllKappaConstraints() {}
  void removeAllConstraints() {}
  void setToFormalCharge() {}
  void changeSelectionAtomColorsMode(int) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // Not owned: whoever passed the molecule keeps it alive until it is replaced or unloaded.
  Molecule* mol_ = nullptr;
  QString workdir_;
  QString workfile_;
  // The destructor does not delete the objects these pointers refer to.
  QList<Criticalpoint*> cps_;
  QList<int> cpSelection_;
  // Created in the constructor and used without a null test by the atom selection methods and
  // unloadMol, so it must stay set for the viewer's whole life.
  advancedSelection* selection_ = nullptr;
};
