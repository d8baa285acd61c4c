// Symmetry mates of the shown molecule: generation one by one or by cell,
// box and contact cluster, deletion, the mate-centre markers and the unit
// cell with its axis letters.
#include <QElapsedTimer>

#include <iostream>
#include <memory>

#include "commons/UsefullFunctions.h"
#include "molecule/Criticalpoint.h"
#include "molecule/MateGeometry.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"

// Three cases: a code already in the list is refused with a warning, a negated code marks a hidden
// mate that is shown again, and any other code is generated. 55501 is the asymmetric unit and
// counts as present. A caller that passes refresh = false must call updateGenSym once it is done.
void Viewer::genSymmate(int code, bool refresh) {
  qDebug() << " In Viewer::genSymmate ";
  if (!mol) return;
  if (code == 55501 || mol->getSymmates().contains(code)) {
    qWarning() << " Symmetry mate already generated ";
    return;
  }
  if (mol->getSymmates().contains(-code)) {
    // A deleted mate: its atoms are still there, hidden.
    qDebug() << " Setting " << code << " to visible ";
    for (AminoAcid* r : mol->getAminos())
      if (r->getOrtep() == code)
        for (Atom* a : *r->getListAtom()) a->setVisibleState(true);
    mol->invertSymmate(QString::number(-code));
    // The atom list does not grow in this branch, so the vertex and link arrays are left as they
    // are; updateGenSym(true) rebuilds them for a new mate.
    if (refresh) {
      emit symmateGenerated(mol);
      setNbAtoms();
      emit oneMolLoadOK();
      setAtomsDisplayList();
      mol->updateMolSize();
      camera()->setSceneRadius(static_cast<double>(mol->getMolSize()));
      fitDepthToAtoms();
      setSymopMarkersDisplayList();
      update();
    }
    return;
  }
  const QString text = QString::number(code).simplified();
  if (!mol->addSymmate(text)) {
    qWarning() << " This Ortep code " << code << " is not valid ";
    return;
  }
  std::cout << "  " << std::endl
            << kInfoPrefix << "Symmetry equivalent molecule " << code << " generated." << std::endl
            << kInfoPrefix << " Matrix operations are : " << std::endl;
  if (const std::unique_ptr<arma::fmat> S = mol->getSymopFromOrtep(text)) {
    arma::fmat33(S->cols(0, 2)).print(std::cout, "Rotation :");
    arma::fvec3(S->col(3)).print(std::cout, "Translation :");
    // The asymmetric unit's critical points, copied onto the new mate.
    const arma::fmat33 F = mol->getFracToOrth(), O = mol->getOrthToFrac();
    // S works on fractional coordinates and the points are Cartesian, so the rotation is wrapped:
    // to fractional with O, turned, back with F. The translation just needs F: in a right-angled
    // cell with a = 10, a shift of 0.5 along a becomes 5.
    const arma::fmat33 R = F * S->cols(0, 2) * O;
    const arma::fvec3 t = F * arma::fvec3(S->col(3));
    auto move = [&](const arma::fvec3& p) -> arma::fvec3 { return R * p + t; };
    // Taken before the loop because the copies are appended to the same list; the bound n keeps
    // them from being copied in turn.
    const int n = cpList.size();
    int number = n + 1;
    for (int k = 0; k < n; ++k) {
      const Criticalpoint* cp = cpList[k];
      if (cp->ortep1 != 55501) continue;
      auto* copy = new Criticalpoint(*cp);
      copy->ortep1 = code;
      copy->ortep2 = cp->kind == 0 ? code : 0;
      // Numbering goes on from the list's size: with 12 points the first copy is "Cp13".
      copy->title = "Cp" + QString::number(number++);
      copy->position = move(cp->position);
      // The Hessian's axes are directions: rotated, not moved.
      copy->eigenvector1 = R * cp->eigenvector1;
      copy->eigenvector2 = R * cp->eigenvector2;
      copy->eigenvector3 = R * cp->eigenvector3;
      for (arma::fvec3& p : copy->path1) p = move(p);
      for (arma::fvec3& p : copy->path2) p = move(p);
      if (copy->kind >= 0 && copy->kind < 5) ++cpCompo[copy->kind];
      cpList.append(copy);
    }
  }
  if (refresh) updateGenSym(true);
}

void Viewer::updateGenSym(bool full) {
  QElapsedTimer clock;
  clock.start();
  qDebug() << " Updating after symmetry mates generation" << (full ? "true" : "false");
  if (!mol) return;
  emit symmateGenerated(mol);
  // The atom count has to be current before anything is rebuilt from it, and updateMolSize has to
  // run before the scene radius takes the size.
  setNbAtoms();
  emit oneMolLoadOK();
  if (full) {
    setVertexArray();
    setLinksIndex();
  }
  setAtomsDisplayList();
  mol->updateMolSize();
  camera()->setSceneRadius(static_cast<double>(mol->getMolSize()));
  fitDepthToAtoms();
  setSymopMarkersDisplayList();
  setCpsDisplayList();
  setBpsDisplayList();
  update();
  qDebug() << " Done in " << clock.elapsed() << " ms";
}

// Generates nothing: it returns the codes of the mates in the box. Corners are fractional
// coordinates, as fillUnitCell passes 0 and 1.
QList<int> Viewer::fillBox(arma::fvec3 low, arma::fvec3 high) {
  if (!mol) return {};
  return mateCodesInBox(*mol, low, high);
}

void Viewer::fillUnitCell() {
  if (!mol) return;
  for (int code : fillBox({0, 0, 0}, {1, 1, 1})) {
    // A hidden mate is in the list under its negated code, so it passes this test and genSymmate
    // shows it again.
    if (code != 55501 && !mol->getSymmates().contains(code)) {
      qDebug() << "Filling Cell with" << code;
      genSymmate(code, false);
    } else {
      qDebug() << "Already done : " << code;
    }
  }
  updateGenSym(true);
}

void Viewer::fillUnitCellStrictly() {
  if (!mol) return;
  // All mates must exist before atoms outside the cell are hidden. This call also builds the
  // links, but before any atom is hidden or merged here, so setLinksIndex runs again at the end.
  fillUnitCell();
  for (AminoAcid* r : mol->getAminos())
    for (Atom* a : *r->getListAtom())
      if (!insideUnitCell(a->getFracCoords())) a->setVisibleState(false);
  // An atom on a special position comes with several mates: one of them is
  // shown, with the bonds of all.
  for (const QPair<int, int>& c : coincidentCopies(*mol)) {
    mol->getAtom(c.first)->setVisibleState(false);
    mergedCopies.insert(c.first, c.second);
  }
  setLinksIndex();
  setAtomsDisplayList();
}

void Viewer::createCluster() {
  if (!mol) return;
  for (int code : clusterCodes(*mol, 3.5f)) genSymmate(code, false);
  updateGenSym(true);
}

void Viewer::delSymmate() {
  if (!mol) return;
  // Read before unselectAllAtoms, which empties the selection they come from.
  const QList<int> codes = selection->getAllOrtepSel();
  selection->unselectAllAtoms();
  for (int code : codes) {
    const QString text = QString::number(code);
    if (text == "55501") {
      qWarning() << "Cannot delete Ortep 55501";
      continue;
    }
    std::cout << kInfoPrefix << "Deleting symmetric molecule " << code << std::endl;
    hide_cps_ortep(code);
    if (!mol->delSymmate(text)) {
      qDebug() << "Cannot delete sym mate " << ("\"" + text + "\"");
      return;
    }
  }
  // The atoms of a deleted mate stay in the model, hidden, so their indices hold and neither the
  // atom count nor the vertex array is renewed here.
  emit oneMolLoadOK();
  emit allAtomUnselected();
  emit symmateGenerated(mol);
  setAtomsDisplayList();
  setAxisDisplayLists();
  setCpsDisplayList();
  setBpsDisplayList();
  setEllipsoidCpsDisplayList();
  mol->updateMolSize();
  camera()->setSceneRadius(static_cast<double>(mol->getMolSize()));
  setSymopMarkersDisplayList();
  update();
}

void Viewer::toggleSymopMarkers() {
  if (!mol) return;
  // Shares one flag with toggleFewSymopMarkers, which passes 0.4: after either has shown the
  // markers, a call of the other hides them.
  mol->setSymmatescenters(1.0f);
  viw_symopmarkers = !viw_symopmarkers;
  setSymopMarkersDisplayList();
}

void Viewer::toggleFewSymopMarkers() {
  if (!mol) return;
  mol->setSymmatescenters(0.4f);
  viw_symopmarkers = !viw_symopmarkers;
  setSymopMarkersDisplayList();
}

void Viewer::setSymopMarkersDisplayList() {
  if (!mol) return;
  qDebug() << " Setting symops markers DL";
  qDebug() << " viw_symopmarkers is " << (viw_symopmarkers ? "true" : "false");
  // endList is called just when beginList succeeded. With the flag off the list is compiled
  // without spheres, which clears the markers.
  if (beginList(index_symMarkers, "setSymopMarkersDisplayList")) {
    glEnable(GL_LIGHTING);
    if (viw_symopmarkers) {
      const QList<int> shown = mol->getSymmates();
      const QColor tools = getToolscolor();
      for (const symMarks& m : mol->getSymmatescenters()) {
        // Set again for each marker because the red of 55501 is GL state and would stay on for the
        // next ones.
        glColor3f(float(tools.redF()), float(tools.greenF()), float(tools.blueF()));
        if (shown.contains(m.ortep)) continue;
        if (m.ortep == 55501) glColor3f(1.0f, 0.0f, 0.0f);
        glPushMatrix();
        glTranslatef(m.center(0), m.center(1), m.center(2));
        gluSphere(quadric, 1.0, 15, 15);
        glPopMatrix();
      }
    }
    glDisable(GL_LIGHTING);
    endList();
  }
  qDebug() << " Done";
  update();
}

void Viewer::setUnitCellDisplayList() {
  qDebug() << " Setting unitcell DL";
  if (!mol) return;
  unitCellbox* box = mol->getUnitCell();
  // The cell stays visible on any background: black on a light one.
  box->setColor(getBackgroundColor().lightnessF() > 0.5 ? Qt::black : Qt::white);
  if (beginList(index_cell, "setUnitCellDisplayList")) {
    box->draw(0);
    endList();
  }
  update();
}

void Viewer::draw_cell() {
  if (!mol) return;
  if (index_cell) glCallList(index_cell);
  // Each row is a corner and its three columns x, y and z. Row 0 is the origin; rows 1, 4 and 3
  // are the ends of a, b and c.
  const arma::fmat& c = mol->getUnitCell()->getedges();
  const QFont font("Arial", 10, QFont::Bold);
  const struct {
    const char* text;
    int corner;
    QColor colour;
  } letters[4] = {{"a", 1, QColor(255, 0, 0)},
                  {"b", 4, QColor(0, 255, 0)},
                  {"c", 3, QColor(255, 255, 0)},
                  {"O", 0, QColor(255, 255, 0)}};
  for (const auto& l : letters) {
    const qglviewer::Vec w = camera()->projectedCoordinatesOf(
        qglviewer::Vec(double(c(l.corner, 0)), double(c(l.corner, 1)), double(c(l.corner, 2))));
    const QColor shown = readableOn(l.colour, bgColor, kTextContrast);
    // In a snapshot the letter is stored with its place, font and colour and not drawn here.
    if (snapshotMode) {
      snapshotTexts.append({int(w.x) + 5, int(w.y) + 5, l.text, font, shown});
      continue;
    }
    glColor3f(float(shown.redF()), float(shown.greenF()), float(shown.blueF()));
    drawText(int(w.x) + 5, int(w.y) + 5, l.text, font);
  }
}
