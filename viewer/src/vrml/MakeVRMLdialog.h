// The VRML 2.0 export of the viewer: the shown iso-surface of the active map
// as one indexed face set, or the molecule (or the atom selection) as one
// sphere piece per atom. The physical-model panel reshapes the pieces into a
// buildable kit: spheres cut where they meet, H, N, O and S atoms flattened
// and carved with peg holes along their bonds and lone pairs, shells.
#pragma once

#include <armadillo>

#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

#include "ui_MakeVRMLdialog.h"
#include "vrml/dPoint3D.h"

class Viewer;
class Molecule;
class Atom;
class QFile;
class VrmlSphereCells;

class MakeVRMLdialog : public QDialog {
  Q_OBJECT

 public:
  MakeVRMLdialog(Viewer* viewer, QWidget* parent);
  ~MakeVRMLdialog() override;

  void connectAll();
  void setWorkDir(QString dir) { workDir = dir; }
  void setFileName(QString name) { ui.imp_file_name->setText(name); }
  QString getFileName() const { return ui.imp_file_name->text(); }
  bool isLocked() const { return locked; }

  // Stage 1: local bases of H, N, O and S atoms.
  void H_axes(int atom, QString chem, arma::fvec3 centre, QList<QList<arma::fvec3>>& atomBases);
  void N_axes(int atom, QString chem, arma::fvec3 centre, QList<QList<arma::fvec3>>& atomBases,
              QList<float>& atomAngles);
  void O_axes(int atom, QString chem, arma::fvec3 centre, QList<QList<arma::fvec3>>& atomBases,
              QList<float>& atomAngles);
  // Stage 3: the parts of a sphere inside its neighbours.
  void del_int(int atom, VrmlMeshes& meshes, QList<float>& atomAngles, bool shellPass);
  // Stages 4 to 6: flats and peg holes.
  void cyl_flat_H(int atom, VrmlMeshes& meshes, QList<QList<arma::fvec3>>& atomBases, QList<float>& atomAngles,
                  bool shellPass);
  void cyl_flat_N(int atom, VrmlMeshes& meshes, QList<QList<arma::fvec3>>& atomBases, QList<float> atomAngles,
                  bool shellPass);
  void cyl_flat_O(int atom, VrmlMeshes& meshes, QList<QList<arma::fvec3>>& atomBases, QList<float> atomAngles,
                  bool shellPass);
  void flattenCap(VrmlRings& rings, const arma::fvec3& p0, const arma::fvec3& c, const arma::fvec3& B, bool flat,
                  float f, float R, float h, bool shellPass);
  void carveCylinder(dPoint3D& point, float radius, arma::fvec3 offset, arma::fvec3 origin, arma::fvec3 axis,
                     float step, float capFactor, bool shellPass);
  // Faces of one atom's mesh (all corners present; the stretch test for O/S).
  int make_face(int atom, VrmlMeshes& meshes);
  int make_face_o(Atom* atom, VrmlMeshes& meshes);
  // Neighbour cells of the interior deletion for the current molecule,
  // scale and shell thickness (without them every pair is tested).
  void buildNeighbourCells();
  void dropNeighbourCells();
  // Whether an atom takes part in the molecule export under way (every
  // atom of the model outside one).
  bool inScene(int atom) const;

 public slots:
  // Writes the chosen export; false when no file was written.
  bool makeVRML();
  void launchVRML();
  void getOutputFile();
  void closeDialog();
  void showVRMLDialog();
  void adjustParameters();
  // The "Physical model" box: checked unlocks, unchecked locks.
  void setPhysicalModel(bool on);

 private:
  bool exportSurface();
  bool exportMolecule();
  void fixOutputName();
  void takeSnapshot();
  bool openOutput(QFile& file);
  void lock();
  void writeMoleculeBody(QFile& file, QByteArray& pending);
  std::vector<char> sceneAtoms(const QList<int>& selected) const;
  void writePiece(QFile& file, Atom* atom, const VrmlRings& rings, int faceCount, bool shell,
                  const QColor& colour);

 public:
  Ui::MakeVRMLdialog ui;
  Viewer* viewer = nullptr;
  Molecule* molecule = nullptr;
  QString workDir;
  QString outputFile;
  bool locked = true;

  // The parameter snapshot (form defaults until the first unlocked export).
  bool flatH = false, flatN = false, flatO = false, carveCylinders = false, makeShell = false,
       onlyShell = false, polesOrientation = false, removeInterior = true, lighterColors = false,
       smoothDelInt = false, oTangentCylinder = false;
  float scale = 1.0f, globalScale = 1.0f;
  float flatHORatio = 0.0f, flatHNRatio = 0.0f, flatOH = 0.4f, flatOC = 0.5f, flatNRatio = 0.0f;
  float cylinderDepth = 0.6f, cylinderRadius = 0.42f, shellThickness = 0.2f;
  int latitudes = 40, longitudes = 80;
  float cylinderMargin = 0.8f, sphereMargin = 1.5f, borderMargin = 1.5f, oCylinderParameter = 0.0f;

 private:
  // Neighbour cells of the current export's interior deletion, per pass.
  std::unique_ptr<VrmlSphereCells> cells_[2];
  // Atoms of the current molecule export, by atom number.
  std::vector<char> sceneAtoms_;
  QElapsedTimer exportTimer_;
};
