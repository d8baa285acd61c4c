// The molecule export: one latitude-longitude sphere piece per atom (and an
// inner wall per atom for shells), reshaped by the physical-model stages,
// written as one Shape per atom with one outward normal per face.
#include <QApplication>
#include <QDebug>
#include <QFile>

#include <cmath>

#include "commons/UsefullFunctions.h"
#include "molecule/Atom.h"
#include "molecule/Molecule.h"
#include "selection/advancedSelection.h"
#include "viewer/Viewer.h"
#include "vrml/MakeVRMLdialog.h"
#include "vrml/VrmlSphere.h"
#include "vrml/VrmlText.h"

// The atoms of the scene: those read and those of the symmetry mates, while
// shown (a deleted mate, or a copy of an atom on a special position, is
// hidden); dummy atoms are no part of it. Selected atoms are written too.
std::vector<char> MakeVRMLdialog::sceneAtoms(const QList<int>& selected) const {
  const int n = molecule->getNbAtomsInModel();
  std::vector<char> in(std::size_t(n), 0);
  for (int a = 0; a < n; ++a) {
    const Atom* atom = molecule->getAtom(a);
    const bool dummy = (a >= molecule->getNbAtoms() && a < molecule->getInitnbat()) || atom->getChem() == "Dum";
    in[std::size_t(a)] = !dummy && atom->getIsVisible();
  }
  // The selection is applied last, so a selected atom joins the scene even when it is hidden or a
  // dummy. Numbers outside the model are ignored.
  for (int a : selected)
    if (a >= 0 && a < n) in[std::size_t(a)] = 1;
  return in;
}

bool MakeVRMLdialog::inScene(int atom) const {
  // An empty table means that no export is running, and then even a number outside the model gives
  // true, so callers such as del_int check the range themselves.
  return sceneAtoms_.empty() || (atom >= 0 && std::size_t(atom) < sceneAtoms_.size() && sceneAtoms_[std::size_t(atom)]);
}

// Three passes over the atoms: build every sphere, reshape the meshes, write the shapes. Reshaping
// one atom reads the coordinates and radii of its neighbours, never their meshes. pending arrives
// with the text that goes before the first atom and leaves holding the closing comment lines,
// which the caller has to write.
void MakeVRMLdialog::writeMoleculeBody(QFile& file, QByteArray& pending) {
  const int nAtoms = molecule->getNbAtomsInModel();
  const int lat = latitudes, lon = longitudes;
  QList<int> exported;
  const bool selection = ui.saveSelection->isChecked();
  // With the selection box checked but no selection at hand the list stays empty, and the writing
  // pass then writes no atom.
  if (selection && viewer->getSelection()) exported = *viewer->getSelection()->getAll();
  sceneAtoms_ = sceneAtoms(exported);
  QList<QList<arma::fvec3>> atomBases;
  QList<float> atomAngles;
  QList<int> faceCounts, shellFaceCounts;
  for (int a = 0; a < nAtoms; ++a) {
    // World axes and angle 0 are what an atom keeps when its axes method returns early. cyl_flat_N
    // relies on that 0 to recognise an N without a basis.
    atomBases << QList<arma::fvec3>{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    atomAngles << 0.0f;
    faceCounts << 0;
    shellFaceCounts << 0;
  }
  VrmlMeshes outer, inner;
  exportTimer_.restart();
  long long generated = 0;

  for (int a = 0; a < nAtoms; ++a) {
    if (!inScene(a)) {
      // No piece: the meshes stay indexed by atom number.
      outer << VrmlRings();
      inner << VrmlRings();
      continue;
    }
    Atom* atom = molecule->getAtom(a);
    const arma::fvec3 centre = atom->getCoords() * scale;
    const QString chem = atom->getChem();
    qDebug() << "H axes";
    // Each axes method tests the element itself, so at most one of the three changes a given atom.
    // They must run before the sphere is built, because the sphere is laid out on the basis they
    // store.
    if (carveCylinders || flatH) H_axes(a, chem, centre, atomBases);
    qDebug() << "N axes";
    if (carveCylinders || flatN) N_axes(a, chem, centre, atomBases, atomAngles);
    qDebug() << "O axes";
    if (carveCylinders || flatO || polesOrientation) O_axes(a, chem, centre, atomBases, atomAngles);
    qDebug() << " Stage 1 (basis definition) of atom " << atom->getName() << " done in "
             << exportTimer_.restart() << " mseconds ";

    VrmlSphereSpec spec;
    spec.centre = centre;
    spec.radius = atom->getVdwRad() * scale;
    // The inner wall as a fraction of the outer radius: a scaled radius of 1.2 with a thickness of
    // 0.2 gives 1.0 / 1.2, about 0.83.
    spec.innerFactor = (atom->getVdwRad() * scale - shellThickness) / (atom->getVdwRad() * scale);
    spec.e0 = atomBases[a][0];
    spec.e1 = atomBases[a][1];
    spec.e2 = atomBases[a][2];
    spec.turnPoles = (chem == "O" || chem == "S") && polesOrientation;
    // At this point the entry is in degrees for N, O and S and still 0 for hydrogen. For hydrogen
    // del_int may later store the distance of a cutting plane in the same list.
    spec.poleAngle = atomAngles[a];
    VrmlRings o, in;
    generated += vrmlBuildSphere(spec, lat, lon, o, in);
    outer << o;
    inner << in;
    qDebug() << " Stage 2 of atom " << atom->getName() << " done in " << exportTimer_.restart() << " mseconds ";
    ui.progressBar->setValue(int(float(a) / float(nAtoms) * 40));
    QApplication::processEvents();
  }

  // The lists serve the whole reshaping pass and are dropped after it, so that a later call of
  // del_int cannot meet lists made for another scale or molecule.
  if (removeInterior) buildNeighbourCells();
  for (int a = 0; a < nAtoms; ++a) {
    if (!inScene(a)) continue;
    if (removeInterior) {
      // The deletion has to come before the hydrogen stage: with smoothDelInt it records the plane
      // distance that cyl_flat_H uses to place its flat.
      del_int(a, outer, atomAngles, false);
      if (makeShell) del_int(a, inner, atomAngles, true);
    }
    ui.progressBar->setValue(45);
    qDebug() << " Stage 3 done in " << exportTimer_.restart() << " mseconds ";
    if (carveCylinders || flatH) {
      cyl_flat_H(a, outer, atomBases, atomAngles, false);
      if (makeShell) cyl_flat_H(a, inner, atomBases, atomAngles, true);
    }
    qDebug() << " Stage 4 (flatten H and carve H cylinder) done in " << exportTimer_.restart() << " mseconds ";
    if (carveCylinders || flatN) {
      cyl_flat_N(a, outer, atomBases, atomAngles, false);
      if (makeShell) cyl_flat_N(a, inner, atomBases, atomAngles, true);
    }
    qDebug() << " Stage 5 (flatten N and carve N cylinder) done in " << exportTimer_.restart() << " mseconds ";
    if (carveCylinders || flatO || polesOrientation) {
      cyl_flat_O(a, outer, atomBases, atomAngles, false);
      if (makeShell) cyl_flat_O(a, inner, atomBases, atomAngles, true);
    }
    qDebug() << " Stage 6 (flatten O/S and carve O/S cylinder) done in " << exportTimer_.restart()
             << " mseconds ";
    ui.progressBar->setValue(40 + int(float(a) / float(nAtoms) * 20));
    QApplication::processEvents();
  }
  dropNeighbourCells();

  ui.progressBar->setValue(60);
  file.write(pending);
  pending.clear();
  for (int a = 0; a < nAtoms; ++a) {
    Atom* atom = molecule->getAtom(a);
    const bool poles = (atom->getChem() == "O" || atom->getChem() == "S") && polesOrientation;
    // With a selection only its atoms are written, but the scene still holds the visible
    // unselected ones, so these go on cutting the written pieces where they overlap.
    const bool written = selection ? exported.contains(a) : inScene(a);
    if (!onlyShell && written) {
      // The choice must follow the same element and option test as turnPoles above, since the
      // turned spheres take their faces through the variant with the stretch test.
      const int f = poles ? make_face_o(atom, outer) : make_face(a, outer);
      faceCounts[a] = f;
      QColor c = atom->getColor();
      if (lighterColors) c = c.lighter(150);
      writePiece(file, atom, outer[a], f, false, c);
    }
    if (makeShell && written) {
      const int f = poles ? make_face_o(atom, inner) : make_face(a, inner);
      shellFaceCounts[a] = f;
      writePiece(file, atom, inner[a], f, true, QColor(255, 255, 255));
    }
    ui.progressBar->setValue(60 + int(float(a) / float(nAtoms) * 40));
    QApplication::processEvents();
  }
  // Clearing the table ends the export for inScene, which from here on answers true for every
  // atom.
  sceneAtoms_.clear();
  VrmlText tail;
  tail << "#Number of points for full spheres: ";
  tail.i(int(2 * generated)) << "\n#Faces per full sphere(face_index): ";
  // The figure describes an uncut sphere: 40 latitudes and 80 longitudes give 41 * 80 = 3280,
  // whatever the stages removed. Both lines start with # and are comments to a VRML reader.
  tail.i((lat + 1) * lon) << "\n";
  pending += tail.bytes();
}

// Writes points, faces and normals in that order. The loops are collected once and used for both
// faces and normals, so the two lists cannot drift apart.
void MakeVRMLdialog::writePiece(QFile& file, Atom* atom, const VrmlRings& rings, int faceCount, bool shell,
                                const QColor& colour) {
  const int lat = latitudes;
  const QString name = atom->getName();
  const arma::fvec3 centre = atom->getCoords() * scale;
  VrmlText t;
  if (shell) t << "#DUPLICATE of atom " << name << " \n";
  else t << "#_________Atom " << name << "_________\n";
  t << "Shape {\n\tappearance Appearance { material Material { diffuseColor ";
  t.g(colour.redF()).g(colour.greenF()).g(colour.blueF()) << "} }\n";
  t << "\tgeometry IndexedFaceSet {\n\t\tcoord Coordinate{\n\t\t point [\n";
  for (const QList<dPoint3D>& ring : rings)
    for (const dPoint3D& p : ring) {
      // globalScale is applied only here, on output. All shaping, and the normals below, work on
      // the unscaled positions. Points with present 0 are written too, as dropping them would
      // shift the numbers the faces refer to.
      t.f4(p.pos(0) * globalScale).f4(p.pos(1) * globalScale).f4(p.pos(2) * globalScale) << ",\n";
      t.flushIfFull(file);
    }
  t << "#_END atom " << name << " points_\n\t\t]\n\t\t}\ncoordIndex [\n";

  const VrmlFaceIndex faces(rings, lat, faceCount);
  // The last point of the last ring closes the faces that come with two corners. It is null for an
  // empty mesh, and such faces are then skipped.
  const dPoint3D* south = rings.isEmpty() || rings.last().isEmpty() ? nullptr : &rings.last().last();
  // Each face as the loop written, counter-clockwise seen from its front
  // (outside the atom; the centre for a shell's inner wall).
  std::vector<std::vector<const dPoint3D*>> loops(std::size_t(std::max(faceCount, 0)));
  for (int f = 0; f < faceCount; ++f) {
    const std::vector<const dPoint3D*>& p = faces.corners(f);
    std::vector<const dPoint3D*>& loop = loops[std::size_t(f)];
    if (p.size() >= 4) {
      // Corners come in two pairs, p[0] p[1] and p[2] p[3], so walking round the quad means
      // swapping one pair. The shell takes the same loop in the opposite direction, which turns
      // its front towards the centre.
      loop = shell ? std::vector<const dPoint3D*>{p[0], p[1], p[3], p[2]}
                   : std::vector<const dPoint3D*>{p[0], p[2], p[3], p[1]};
    } else if (p.size() == 2 && south) {
      loop = shell ? std::vector<const dPoint3D*>{p[1], south, p[0]} : std::vector<const dPoint3D*>{p[0], south, p[1]};
    }
    // Faces with no usable loop, for instance with three corners, are left out here and must be
    // left out of the normals in the same way.
    if (loop.empty()) continue;
    for (const dPoint3D* q : loop) t.i(q->index) << " ";
    t << "-1,\n";
    t.flushIfFull(file);
  }
  qDebug() << "maxFace" << atom->getNumber() << " = " << faceCount;
  t << "#_________End atom " << name << " faces_________\n]\n";
  t << "normalPerVertex FALSE\nnormal Normal {\nvector [\n";
  for (int f = 0; f < faceCount; ++f) {
    const std::vector<const dPoint3D*>& loop = loops[std::size_t(f)];
    if (loop.empty()) continue;  // no face line, so no normal either
    // With normalPerVertex FALSE and no normal index, the first normal belongs to the first face
    // written, the second to the second, and so on. One normal too many or too few would shift all
    // that follow.
    const arma::fvec3 n = vrmlFaceNormal(loop, centre, shell);
    t.f4(n(0)).f4(n(1)).f4(n(2)) << ",\n";
    t.flushIfFull(file);
  }
  // solid FALSE makes a viewer draw both sides of the faces, so the inside stays visible through
  // holes and cut edges.
  t << "]\n}\n\t\nsolid FALSE\n}\n}\n";
  t << "#_____End atom " << name << " normals\n";
  t.flushTo(file);
}

int MakeVRMLdialog::make_face(int atom, VrmlMeshes& meshes) {
  if (atom < 0 || atom >= meshes.size()) return 0;
  // The negative last argument stands in the place where make_face_o passes a radius.
  return vrmlMakeFaces(meshes[atom], latitudes, longitudes, -1.0f);
}

int MakeVRMLdialog::make_face_o(Atom* atom, VrmlMeshes& meshes) {
  const int a = atom->getNumber();
  if (a < 0 || a >= meshes.size()) return 0;
  // The radius goes in as the atom has it, without scale.
  return vrmlMakeFaces(meshes[a], latitudes, longitudes, atom->getVdwRad());
}

// Makes one list for the outer spheres and one for the inner walls, with the same radii del_int
// computes for each pass. Hidden atoms are included because list positions must equal atom
// numbers; del_int filters them out afterwards.
void MakeVRMLdialog::buildNeighbourCells() {
  const int nAtoms = molecule ? molecule->getNbAtomsInModel() : 0;
  std::vector<arma::fvec3> centres(static_cast<std::size_t>(nAtoms));
  std::vector<float> radii(centres.size()), shellRadii(centres.size());
  for (int a = 0; a < nAtoms; ++a) {
    Atom* atom = molecule->getAtom(a);
    centres[std::size_t(a)] = atom->getCoords() * scale;
    radii[std::size_t(a)] = atom->getVdwRad() * scale;
    shellRadii[std::size_t(a)] = atom->getVdwRad() * scale - shellThickness;
  }
  cells_[0] = std::make_unique<VrmlSphereCells>(centres, radii);
  cells_[1] = std::make_unique<VrmlSphereCells>(centres, shellRadii);
}

void MakeVRMLdialog::dropNeighbourCells() {
  cells_[0].reset();
  cells_[1].reset();
}
