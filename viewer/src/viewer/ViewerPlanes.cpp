// The geometry the job dialogs place in the view (the 2D-map plane, two cut
// planes, the 3D-grid and Fourier boxes), its show switches, its glyphs,
// and the bounds of the selection that box tools fit to.
#include <iostream>

#include "commons/UsefullFunctions.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"

namespace {

// A plane's second colour: (r, g, b) -> (g, b, r).
QColor rotated(const QColor& c) { return QColor::fromRgbF(c.greenF(), c.blueF(), c.redF()); }

void vertex(const arma::fvec3& p) { glVertex3f(p(0), p(1), p(2)); }
void colour(const QColor& c) { glColor3f(float(c.redF()), float(c.greenF()), float(c.blueF())); }
void colour(const QColor& c, double alpha) {
  glColor4f(float(c.redF()), float(c.greenF()), float(c.blueF()), float(alpha));
}
qglviewer::Vec vec(const arma::fvec3& p) { return qglviewer::Vec(double(p(0)), double(p(1)), double(p(2))); }

// A null molecule gives false, and the case of the file type does not matter.
bool zernaModel(const Molecule* mol) { return mol && mol->getFileType().toUpper() == "ZERNA"; }

}  // namespace

// The new corners are stored before the list is compiled, because the drawing reads them from the
// member.
void Viewer::set_vz2drect(rectangle r) {
  vz2dRect = r;
  setVz2dDisplayList();
}

void Viewer::set_cutPlan(rectangle r) {
  cutPlanRect = r;
  setCutPlanDisplay();
}

void Viewer::set_cutPlan_2(rectangle r) {
  cutPlanRect2 = r;
  setCutPlanDisplay_2();
}

// The view keeps the pointers and draws nothing yet; setVz3dDisplayList uses them later. A box
// must therefore stay alive until it is replaced. Null is allowed and leaves that box out.
void Viewer::set_vz3dboxes(armabox* computation, armabox* contribution) {
  vz3dBox1 = computation;
  vz3dBox2 = contribution;
}

void Viewer::set_fourboxes(armabox* box) { fourBox = box; }

// The transparency is recorded in the display lists as a colour value, so a new value shows only
// after they are compiled again.
void Viewer::changeVz2dTransp(double t) {
  vz2dTransp = t;
  setVz2dDisplayList();
  setVz2dDisplayList_2();
  setCutPlanDisplay();
  setCutPlanDisplay_2();
}

// Earlier picks are dropped before the tool is triggered, so that they do not count among the new
// plane's atoms.
void Viewer::select3planeAtoms() {
  toolPicks.clear();
  selectForVz2d.clear();
  vz2d_trigered();
  update();
}

void Viewer::set_showvz3d(bool on) {
  if (!mol) return;
  // The switch can go on only for a ZERNA file; for other molecules a request to show stores
  // false. Without a molecule the old value stays.
  showvz3d = zernaModel(mol) && on;
  update();
}

void Viewer::set_showvz2d(bool on) {
  if (!mol) return;
  showvz2d = zernaModel(mol) && on;
  update();
}

void Viewer::set_showCutPlan(bool on) {
  if (!mol) return;
  showCutPlan = zernaModel(mol) && on;
  update();
}

void Viewer::set_showCutPlan_2(bool on) {
  qDebug() << " show cut plane 2 set to " << (on ? "true" : "false");
  // The flag is stored first and taken back if the molecule is of another type. With no molecule
  // the requested value stays.
  showCutPlan2 = on;
  update();
  if (!mol) {
    qDebug() << " there is no molecule";
  } else if (!zernaModel(mol)) {
    qDebug() << " not a zerna file... settting show cut plane to false";
    showCutPlan2 = false;
    update();
  }
}

void Viewer::set_showvzCP(bool on) {
  if (!mol) return;
  showvzCP = zernaModel(mol) && on;
  update();
}

void Viewer::set_showMapOps(bool on) {
  if (!mol) return;
  // Unlike the plane switches, this one does not depend on the file type.
  showMapOps = on;
  update();
}

void Viewer::set_showfour(bool on) {
  if (!mol) return;
  showfour = on;
  update();
}

void Viewer::drawVz2dPlane(const QColor& planeColour) {
  if (!mol) return;
  if (!showvz2d) {
    // Switched off: the glyph disappears until its geometry is set again.
    makeCurrent();
    // Replacing the name with a fresh one leaves no drawing behind it, and calling such a list has
    // no effect. The context must be current for both calls.
    glDeleteLists(index_vz2d, 1);
    index_vz2d = glGenLists(1);
    update();
    return;
  }
  if (!beginList(index_vz2d, "setVz2dDisplayList")) return;
  glPushMatrix();
  colour(planeColour);
  glLineWidth(3.0f);
  // With culling on, the filled plane would vanish when seen from behind. It is switched back on
  // before the list closes, so later drawing is not affected.
  glDisable(GL_CULL_FACE);
  const rectangle& r = vz2dRect;
  // Two coinciding neighbour corners mean the rectangle has shrunk to a line, which is drawn as an
  // arrow. If A equals B it runs from A to D, and if A equals D it runs from A to B. Corners
  // closer than 1e-5 count as equal.
  if (arma::norm(r.A - r.B) < 1e-5f) {
    glEnable(GL_LIGHTING);
    drawArrow(vec(r.A), vec(r.D), 0.03, 20);
    glDisable(GL_LIGHTING);
  } else if (arma::norm(r.A - r.D) < 1e-5f) {
    glEnable(GL_LIGHTING);
    drawArrow(vec(r.A), vec(r.B), 0.03, 20);
    glDisable(GL_LIGHTING);
  } else {
    glBegin(GL_LINE_LOOP);
    for (const arma::fvec3* p : {&r.A, &r.B, &r.C, &r.D}) vertex(*p);
    glEnd();
    // The outline is drawn opaque, then the same four corners are filled with the transparency
    // setting.
    colour(planeColour, vz2dTransp);
    glBegin(GL_QUADS);
    for (const arma::fvec3* p : {&r.A, &r.B, &r.C, &r.D}) vertex(*p);
    glEnd();
    glLineWidth(getLineswidth());
  }
  glPopMatrix();
  glEnable(GL_CULL_FACE);
  endList();
  update();
}

// Both variants compile into the same list, so the colour of the last call is the one shown.
void Viewer::setVz2dDisplayList() { drawVz2dPlane(getVz2dColor()); }
void Viewer::setVz2dDisplayList_2() { drawVz2dPlane(getVz2dColor_2()); }

void Viewer::drawCutPlane(bool second) {
  if (!mol) return;
  // A reference, so that the fresh name generated when the plane is hidden lands in the right
  // member.
  GLuint& list = second ? index_cutPlan_2 : index_cutPlan;
  if (!(second ? showCutPlan2 : showCutPlan)) {
    makeCurrent();
    glDeleteLists(list, 1);
    list = glGenLists(1);
    update();
    return;
  }
  if (!beginList(list, second ? "setCutPlanDisplay_2" : "setCutPlanDisplay")) return;
  const rectangle& r = second ? cutPlanRect2 : cutPlanRect;
  // The second plane swaps the two colours of the first. With a base colour of (1, 0.5, 0) the
  // rotated one is (0.5, 0, 1): plane 1 is drawn in the base colour with its normal in the rotated
  // one, and plane 2 the other way round.
  const QColor plane = second ? rotated(getVz2dColor()) : getVz2dColor();
  const QColor normal = second ? getVz2dColor() : rotated(getVz2dColor());
  glPushMatrix();
  glLineWidth(1.0f);
  glDisable(GL_CULL_FACE);
  colour(plane);
  std::cout << kInfoPrefix << (second ? " rect :" : "rect 1 : ") << std::endl;
  glBegin(GL_LINE_LOOP);
  for (const arma::fvec3* p : {&r.A, &r.B, &r.C, &r.D}) {
    vertex(*p);
    std::cout << (*p)(0) << ";" << (*p)(1) << ";" << (*p)(2) << std::endl;
  }
  glEnd();
  colour(normal);
  const arma::fvec3& m = second ? cutPlanMiddle2 : cutPlanMiddle;
  const arma::fvec3& d = second ? cutPlanDirection2 : cutPlanDirection;
  glBegin(GL_LINES);
  vertex(m);
  // The line starts at the middle point and is as long as the direction vector, which is not
  // normalised here.
  vertex(m + d);
  glEnd();
  if (second) std::cout << kInfoPrefix << "draw line of plan 2" << std::endl;
  colour(plane, vz2dTransp);
  glBegin(GL_QUADS);
  for (const arma::fvec3* p : {&r.A, &r.B, &r.C, &r.D}) vertex(*p);
  glEnd();
  glLineWidth(getLineswidth());
  glPopMatrix();
  glEnable(GL_CULL_FACE);
  endList();
  update();
}

void Viewer::setCutPlanDisplay() { drawCutPlane(false); }
void Viewer::setCutPlanDisplay_2() { drawCutPlane(true); }

void Viewer::setVz3dDisplayList() {
  qDebug() << " Setting VZ3D DL";
  if (!mol) {
    qDebug() << " Something wrong in vz3d DL";
    return;
  }
  if (!beginList(index_vz3d, "setVz3dDisplayList")) return;
  // A missing box is skipped, and with neither set the list is compiled without boxes, which
  // removes earlier ones.
  if (vz3dBox1) vz3dBox1->draw(0);
  if (vz3dBox2) vz3dBox2->draw(1);
  endList();
}

void Viewer::setFourDisplayList() {
  qDebug() << " Setting FOUR DL";
  if (!mol) {
    qDebug() << " no molecule: no Fourier box";
    return;
  }
  if (!beginList(index_four, "setFourDisplayList")) return;
  if (fourBox) fourBox->draw(0);
  endList();
}

void Viewer::setVzCPDisplayList() {
  qDebug() << " Setting VZCP DL";
  if (!mol) {
    qDebug() << " Something wrong in vzCP DL";
    return;
  }
  if (!beginList(index_vzCP, "setVzCPDisplayList")) return;
  endList();
}

namespace {

// Component-wise extreme of a point list, from a start value; `larger`
// picks the maximum.
arma::fvec3 extreme(const QList<arma::fvec3>& points, float start, bool larger) {
  // The start value must lie beyond every coordinate, or it would win itself. Points (1, 2, 3) and
  // (4, 0, -1) give the maximum (4, 2, 3) and the minimum (1, 0, -1). An empty list returns the
  // start value in all three components.
  arma::fvec3 e{start, start, start};
  for (const arma::fvec3& p : points)
    for (int k = 0; k < 3; ++k)
      if (larger ? p(k) > e(k) : p(k) < e(k)) e(k) = p(k);
  return e;
}

}  // namespace

// Gathers positions from the current or the saved selection, in fractional or orthogonal
// coordinates. Indices outside the model are skipped, so the result can be shorter than the
// selection.
QList<arma::fvec3> Viewer::selectionPoints(bool saved, bool fractional) const {
  QList<arma::fvec3> out;
  if (!mol) return out;
  const QList<int>& ids = saved ? *selection->getAllSaved() : *selection->getAll();
  for (int i : ids) {
    if (i < 0 || i >= mol->getNbAtomsInModel()) continue;
    out << (fractional ? mol->getAtom(i)->getFracCoords() : mol->getAtom(i)->getCoords());
  }
  return out;
}

// With nothing selected the maximum is -10000 and the minimum 10000 on each axis, so a maximum
// below the minimum shows that there are no bounds.
arma::fvec3 Viewer::getSelMax() { return extreme(selectionPoints(false, false), -10000.0f, true); }
arma::fvec3 Viewer::getSelMin() { return extreme(selectionPoints(false, false), 10000.0f, false); }

arma::fvec3 Viewer::getarmaSelfMax() {
  const QList<arma::fvec3> p = selectionPoints(false, true);
  // Here an empty selection gives zeros instead of the start value, so callers cannot tell it from
  // an atom at the origin by the result alone.
  return p.isEmpty() ? arma::fvec3(arma::fill::zeros) : extreme(p, -100000.0f, true);
}

arma::fvec3 Viewer::getarmaSelfMin() {
  const QList<arma::fvec3> p = selectionPoints(false, true);
  return p.isEmpty() ? arma::fvec3(arma::fill::zeros) : extreme(p, 100000.0f, false);
}

// The saved selection has no such zero case: when it is empty, the bounds are -100000 for the
// maximum and 100000 for the minimum.
arma::fvec3 Viewer::getarmaSavSelfMax() { return extreme(selectionPoints(true, true), -100000.0f, true); }
arma::fvec3 Viewer::getarmaSavSelfMin() { return extreme(selectionPoints(true, true), 100000.0f, false); }
