// Displacement ellipsoids with their principal sections, the atoms' local
// axis frames, and the labelled axis triad.
#include <QDebug>

#include <QGLViewer/qglviewer.h>

#include "molecule/Atom.h"
#include "molecule/Molecule.h"
#include "commons/UsefullFunctions.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerDrawGeometry.h"
#include "viewer/ViewerDrawScene.h"

namespace {

// The ellipsoid of an atom at the view's probability (see ellipsoidScale).
drawscene::EllipsoidShape shapeOf(Atom* a, int probability) {
  // Only two eigenvectors are passed on: the principal axes of a symmetric tensor are
  // perpendicular, so the third is fixed but for its sign.
  const arma::fvec3 values = {a->getUijEvalue(0), a->getUijEvalue(1), a->getUijEvalue(2)};
  return drawscene::ellipsoidShape(a->getCoords(), values, a->getUijEvector(0), a->getUijEvector(1),
                                   drawgeom::ellipsoidScale(probability));
}

}  // namespace

// Switches one atom's ellipsoid on, or off if it was on. Only the atom list and flags change here;
// the picture follows when setEllipsDisplayLists() is run.
void Viewer::add_one_ellips(int atom) {
  if (!mol || atom < 0 || atom >= mol->getNbAtomsInModel()) return;
  Atom* a = mol->getAtom(atom);
  if (!a->getIsVisible() || a->getChem() == "Dum") return;
  const float det = arma::det(mol->getUijCart(a));
  // Written as a negated comparison so that a NaN determinant is refused as well. An isotropic U
  // of 0.02 gives 8e-6 and passes, a flat tensor gives 0 and is refused.
  if (!(det > 1e-10f)) {
    qWarning().noquote() << " Atom \"" + a->getFullName() + "\" : Uij matrix is non positive definite : no ellipsoids to draw.";
    qDebug() << " Determinant value = " << det;
    return;
  }
  if (!a->getIsAniso() && !getIsoAtomsdrawn()) {
    qWarning().noquote() << " Atom \"" + a->getFullName() + "\" has isotropic thermal motion description : no ellipsoids to draw.";
    return;
  }
  if (viw_ellipsoids.contains(atom)) {
    // The list and the atom's flag must change together: the list decides which ellipsoids are
    // compiled, the flag makes setAtomsDisplayList() leave out the ball.
    viw_ellipsoids.removeAll(atom);
    a->setEllipsdrawn(false);
  } else {
    viw_ellipsoids.append(atom);
    a->setEllipsdrawn(true);
  }
  // The drawing reads eigenvalues and eigenvectors, so they must exist before the lists are
  // compiled. The flag keeps the diagonalisation from being repeated.
  if (a->getIsAniso() && !a->getHasbeenDiag()) a->diagonalizeUij();
}

// Switches one atom's axes on or off for the given mode; the two modes keep separate lists, so an
// atom can show both. The display lists are not compiled here.
void Viewer::add_one_axis(int atom, AxisMode mode) {
  if (!mol || atom < 0 || atom >= mol->getNbAtomsInModel()) return;
  if (mode != DEFINITION_AXES && mode != ORTHOGONAL_AXES) return;
  Atom* a = mol->getAtom(atom);
  if (!a->getIsVisible()) return;
  // A monopole-only atom is spherical, so no direction is distinguished and there are no axes to
  // show.
  if (a->getMultexp() == "MON") {
    qWarning().noquote() << "Atom " + a->getFullName() + " is spherical ";
    return;
  }
  AxisSystem* f = a->getAxis();
  if (!f->isOk()) {
    qWarning().noquote() << "Atom " + a->getFullName() + " has incorrect axis system. ";
    qWarning() << "Please check log text on file reading";
    return;
  }
  // A reference, so the removal and the append below act on the member list itself.
  QList<int>& list = mode == DEFINITION_AXES ? defAxisAtoms : orthAxisAtoms;
  if (list.contains(atom)) {
    list.removeAll(atom);
    return;
  }
  // Colours and sizes are copied into the atom's frame as it joins the list, so the view's current
  // settings apply at that moment.
  if (mode == DEFINITION_AXES) {
    f->setDefColor(0, getDefaxiscolor(0));
    f->setDefColor(1, getDefaxiscolor(1));
    f->setDefradius(getDefaxisradius());
  } else {
    for (int i = 0; i < 3; ++i) f->setOrthColor(i, getOrthaxiscolor(i));
    f->setOrthradius(getOrthaxisradius());
    f->setOrthlength(getOrthaxislenght());
  }
  list.append(atom);
}

// a, b and c are the semi-axes along the axes of the frame turned by q; only the centre and the
// colour come from the atom. The colour is adjusted to stand out from the background.
void Viewer::draw_ellipsoid(int atom, float a, float b, float c, qglviewer::Quaternion* q) {
  Atom* at = mol->getAtom(atom);
  drawscene::EllipsoidShape e;
  e.centre = at->getCoords();
  e.semiAxes = {a, b, c};
  e.rotation = *q;
  drawscene::drawEllipsoid(e, readableOn(at->getColor(), bgColor, kGraphicContrast), int(getEllipsRes()), quadric);
}

void Viewer::draw_ellipsoidAxis(float height, float* origin, float* scale, qglviewer::Quaternion* q) {
  glPushMatrix();
  glTranslatef(origin[0], origin[1], origin[2]);
  glMultMatrixd(q->matrix());
  // The transforms reach the points in reverse order: scale, this shift, rotation, then the move
  // to the atom. The shift therefore runs along the ring's normal and is not affected by the
  // scale.
  glTranslatef(0.f, 0.f, -0.015f);
  glScalef(scale[0], scale[1], scale[2]);
  // gluCylinder leaves its ends open, so with a small height this is a thin band, which the scale
  // turns from a circle into an ellipse.
  gluCylinder(quadric, 1.0, 1.0, double(height), int(getEllipsRes()), 1);
  glPopMatrix();
}

void Viewer::setEllipsDisplayLists() {
  // With no ellipsoids the old list stays as it is; draw() does not call it while viw_ellipsoids
  // is empty.
  if (!mol || viw_ellipsoids.isEmpty()) return;
  qDebug() << " Setting Ellips DL";
  qDebug() << " ellips list size = " << viw_ellipsoids.size();
  if (!beginList(index_ellips, "setEllipsDisplayLists")) return;
  glEnable(GL_LIGHTING);
  glEnable(GL_NORMALIZE);
  for (int i : viw_ellipsoids) {
    Atom* a = mol->getAtom(i);
    // Hidden atoms stay in viw_ellipsoids, so their ellipsoids return once they are visible and
    // the list is compiled again.
    if (!a->getIsVisible() || !(a->getIsAniso() || getIsoAtomsdrawn())) continue;
    drawscene::EllipsoidShape e = shapeOf(a, getEllipsProba());
    draw_ellipsoid(i, e.semiAxes(0), e.semiAxes(1), e.semiAxes(2), &e.rotation);
  }
  glDisable(GL_NORMALIZE);
  glDisable(GL_LIGHTING);
  endList();
  // Must come after endList(), because the axis list is a list of its own and lists cannot be
  // nested. It uses the same probability, so the two have to be renewed together.
  if (getEllipsAxisdrawn()) setEllipsAxisDisplayLists();
  update();
}

void Viewer::setEllipsAxisDisplayLists() {
  if (!mol) return;
  qDebug() << " Setting EllipsAxis DL";
  if (!beginList(index_ellipsAxis, "setEllipsAxisDisplayLists")) return;
  glEnable(GL_LIGHTING);
  glEnable(GL_NORMALIZE);
  const QColor c = getEllipsAxiscolor();
  glColor3f(float(c.redF()), float(c.greenF()), float(c.blueF()));
  for (int i : viw_ellipsoids) {
    Atom* a = mol->getAtom(i);
    if (!a->getIsVisible() || !(a->getIsAniso() || getIsoAtomsdrawn())) continue;
    const drawscene::EllipsoidShape e = shapeOf(a, getEllipsProba());
    arma::fvec3 o = e.centre;
    const arma::fvec3& s = e.semiAxes;
    // One ring per principal plane: x and y span it with radii sx and sy, z is its normal. The
    // cyclic order keeps each basis right-handed, as a rotation requires; the second ring lies in
    // the plane of e2 and e0 and has e1 as normal.
    const struct {
      arma::fvec3 x, y, z;
      float sx, sy;
    } rings[3] = {{e.e0, e.e1, e.e2, s(0), s(1)}, {e.e2, e.e0, e.e1, s(2), s(0)}, {e.e1, e.e2, e.e0, s(1), s(2)}};
    for (const auto& r : rings) {
      qglviewer::Quaternion q = drawgeom::basisRotation(r.x, r.y, r.z);
      // The extra 0.001 lifts the band just off the ellipsoid, where equal depths would make the
      // two flicker. The factor 1 keeps the band's height unscaled.
      float scale[3] = {r.sx + 0.001f, r.sy + 0.001f, 1.f};
      draw_ellipsoidAxis(0.02f, o.memptr(), scale, &q);
    }
  }
  glDisable(GL_NORMALIZE);
  glDisable(GL_LIGHTING);
  endList();
  update();
}

void Viewer::setDefAxisDisplayList() {
  if (!mol || !beginList(index_defAxis, "setDefAxisDisplayList")) return;
  glEnable(GL_LIGHTING);
  // The offset is the ball radius, except in view mode 0, where it is 0.
  const float offset = getViewMode() != 0 ? float(getSpheresRadius()) : 0.f;
  for (int i : defAxisAtoms)
    if (mol->getAtom(i)->getIsVisible()) mol->getAtom(i)->getAxis()->draw(offset, DEFINITION_AXES);
  glDisable(GL_LIGHTING);
  endList();
  update();
}

void Viewer::setOrthAxisDisplayList() {
  if (!mol || !beginList(index_orthAxis, "setOrthAxisDisplayList")) return;
  glEnable(GL_LIGHTING);
  const float offset = getViewMode() != 0 ? float(getSpheresRadius()) : 0.f;
  // Visibility is read at compile time, so hiding an atom removes its axes only when this is run
  // again.
  for (int i : orthAxisAtoms)
    if (mol->getAtom(i)->getIsVisible()) mol->getAtom(i)->getAxis()->draw(offset, ORTHOGONAL_AXES);
  glDisable(GL_LIGHTING);
  endList();
  update();
}

void Viewer::setAxisDisplayLists() {
  setOrthAxisDisplayList();
  setDefAxisDisplayList();
}

namespace {

// Segments of a glyph in the plane `axis` = S, in the two other coordinates.
void glyph(int axis, float S, std::initializer_list<std::array<float, 4>> segments) {
  glBegin(GL_LINES);
  // A segment is (u1, v1, u2, v2) and e picks its end. On axis 1, {0, -H, 0, 0} runs from (0, S,
  // -H) to (0, S, 0).
  for (const auto& s : segments)
    for (int e = 0; e < 2; ++e) {
      const float u = s[std::size_t(2 * e)], v = s[std::size_t(2 * e + 1)];
      if (axis == 0) glVertex3f(S, u, v);
      if (axis == 1) glVertex3f(u, S, v);
      if (axis == 2) glVertex3f(u, v, S);
    }
  glEnd();
}

void material(float r, float g, float b, float a) {
  const GLfloat c[4] = {r, g, b, a};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, c);
}

}  // namespace

// Draws three arrows from the origin, with optional letters just past the tips: X, Y and Z for
// type 1, a coloured set for type 2, none otherwise. If given, colours must point to three entries
// in the order z, x, y, which is the order in which the arrows are drawn.
void Viewer::draw_axis(float length, float radius, int type, QColor* colours) {
  // The negated test also catches NaN; the radius then becomes a hundredth of the length.
  if (!(radius > 0)) radius = 0.01f * length;
  // Half width, half height and distance of the letters: a length of 1.5 gives 0.15, 0.2 and 1.56.
  const float W = length / 10.f, H = length / 7.5f, S = 1.04f * length;
  // Both switches are changed below, so the caller's state is noted for the end.
  const GLboolean lighting = glIsEnabled(GL_LIGHTING), colourMaterial = glIsEnabled(GL_COLOR_MATERIAL);
  glDisable(GL_LIGHTING);
  if (type == 2) {
    glLineWidth(2.f);
    glColor3f(1.f, 0.4f, 0.4f);
    glyph(0, S, {{-W, -H, -W / 2, 0}, {-W, H, 0, -H}, {W, -H, W, H}, {W / 2, H / 2, W, H}});
    glColor3f(0.4f, 1.f, 0.4f);
    glyph(1, S, {{W, -H, W / 2, 0}, {W, H, 0, -H}, {-W, -H, 0, -H}, {0, -H, 0, 0}, {0, 0, -W, 0}, {-W, 0, -W, H},
                 {-W, H, 0, H}});
    glColor3f(0.4f, 0.4f, 1.f);
    glyph(2, S, {{-W, -H, -W / 2, 0}, {-W, H, 0, -H}, {0, -H, W, -H}, {0, 0, W, 0}, {0, H, W, H}, {W, H, W, -H}});
  } else if (type == 1) {
    glyph(0, S, {{W, -H, -W, H}, {-W, -H, W, H}});
    glyph(1, S, {{W, H, 0, 0}, {-W, H, 0, 0}, {0, 0, 0, -H}});
    glyph(2, S, {{-W, H, W, H}, {W, H, -W, -H}, {-W, -H, W, -H}});
  }
  glEnable(GL_LIGHTING);
  // With colour material on, the current glColor would override the materials set for the arrows.
  glDisable(GL_COLOR_MATERIAL);
  // Strengthens the arrow's own channel: with 0.4 and 0.6 a blue of 0.2 becomes 0.8, and 0.4 or
  // more becomes 1.
  auto raised = [](float v, float below, float add) { return v < below ? v + add : 1.f; };
  if (colours) {
    const QColor& c = colours[0];
    material(float(c.redF()), float(c.greenF()), raised(float(c.blueF()), 0.4f, 0.6f), float(c.alphaF()));
  } else {
    material(0.4f, 0.4f, 1.f, 1.f);
  }
  QGLViewer::drawArrow(length, radius, 12);
  glPushMatrix();
  // drawArrow points along z; this turn brings it onto x, and the one further down brings it onto
  // y.
  glRotatef(90.f, 0.f, 1.f, 0.f);
  if (colours) {
    const QColor& c = colours[1];
    material(raised(float(c.redF()), 0.4f, 0.6f), float(c.greenF()), float(c.blueF()), float(c.alphaF()));
  } else {
    material(1.f, 0.4f, 0.4f, 1.f);
  }
  QGLViewer::drawArrow(length, radius, 12);
  glPopMatrix();
  glPushMatrix();
  glRotatef(-90.f, 1.f, 0.f, 0.f);
  if (colours) {
    const QColor& c = colours[2];
    material(float(c.redF()), raised(float(c.greenF()), 0.7f, 0.03f), float(c.blueF()), float(c.alphaF()));
  } else {
    material(0.4f, 1.f, 0.4f, 1.f);
  }
  QGLViewer::drawArrow(length, radius, 12);
  glPopMatrix();
  // Each switch is touched only if the caller had it the other way, so lighting and colour
  // material end as they were found.
  if (colourMaterial) glEnable(GL_COLOR_MATERIAL);
  if (!lighting) glDisable(GL_LIGHTING);
}
