// The frame: replaying the display lists in their order, the picking pass
// and the overlay texts.
#include <cmath>

#include "molecule/Atom.h"
#include "molecule/AxisSystem.h"
#include "molecule/Molecule.h"
#include "commons/UsefullFunctions.h"
#include "viewer/Viewer.h"

namespace {
// The colour's alpha is dropped: glColor3f sets it to 1, so whatever is drawn through here is
// opaque.
void setGlColor(const QColor& c) {
  glColor3f(static_cast<float>(c.redF()), static_cast<float>(c.greenF()), static_cast<float>(c.blueF()));
}
}  // namespace

// Texts in their colours, readable on the background.
void Viewer::setTextColor(const QColor& c) const { setGlColor(readableOn(c, bgColor, kTextContrast)); }

// Replays lists that the set...DisplayList methods compiled earlier; little geometry is built
// here. A list index of 0 means that no list exists, hence the index test beside the condition on
// the data. That condition matters too: some setters return early on empty data and leave their
// old list in place, and then only the test here keeps it off the screen.
void Viewer::draw() {
  // Every tile of a snapshot draws the whole frame: keep the last one's texts.
  snapshotTexts.clear();
  applyDisplayGlState();
  glClearDepth(1.0);
  glClear(GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT);
  // Without a molecule the frame is only cleared. The code below dereferences mol freely and
  // relies on this return.
  if (!mol) return;

  // OpenGL transforms a clip equation by the modelview matrix current at the call. The frame's
  // matrix is therefore pushed just around it: the plane keeps the position it got, and the lists
  // below are drawn without that matrix.
  if (glClipPlaneOn) {
    glPushMatrix();
    glMultMatrixd(clipFrame->matrix());
    glClipPlane(GL_CLIP_PLANE0, clipEquation);
    glPopMatrix();
  }
  if (viw_symopmarkers && index_symMarkers) glCallList(index_symMarkers);
  if (selection->getMode() == SEL_ADD || selection->getMode() == SEL_REMOVE) draw_SelectionRectangle();
  if ((!selection->isEmpty() || !cpSelection->isEmpty()) && index_select) glCallList(index_select);
  if (showSavedSel && index_saveSelect) glCallList(index_saveSelect);
  if (index_atoms) glCallList(index_atoms);
  if (mol->getIsProtein() && index_protein) glCallList(index_protein);
  if (!viw_ellipsoids.isEmpty()) {
    if (index_ellips) glCallList(index_ellips);
    if (ellipsAxisDrawn && index_ellipsAxis) glCallList(index_ellipsAxis);
  }
  if (!goList.isEmpty() && index_go) glCallList(index_go);
  if (showUnitCellFlag) draw_cell();
  if (!defAxisAtoms.isEmpty() && index_defAxis) glCallList(index_defAxis);
  if (!orthAxisAtoms.isEmpty() && index_orthAxis) glCallList(index_orthAxis);
  if (showvz3d && index_vz3d) glCallList(index_vz3d);
  if (index_four) glCallList(index_four);
  if (!cpList.isEmpty()) {
    if (index_cps) glCallList(index_cps);
    if (index_bps) glCallList(index_bps);
  }
  // Atoms already picked for a running tool are marked directly, not from a list, so a pick shows
  // without a recompilation.
  for (int name : toolPicks) draw_selectedFortool(name);
  for (int i = 0; i < clipList.size(); ++i) {
    clippingplane* c = clipList[i];
    if (c->getPlaneDraw()) c->drawplane();
    if (c->getMapColorDraw()) c->drawmapcolor();
    if (c->getGradientVectorDraw()) c->drawgradvector();
    // clipListNames runs parallel to clipList but may be shorter, so the position is checked
    // before the name is read.
    if (i < clipListNames.size() && clipListNames[i]) glCallList(clipListNames[i]);
  }
  for (int i = 0; i < mapList.size(); ++i) {
    map3d* m = mapList[i];
    // Of the maps only the active one can show its box.
    if (i == activeMap && m->boxDrawn) m->mapBox.draw(0);
    // Each map owns two neighbouring entries, one per surface: map 0 has 0 and 1, map 3 has 6 and
    // 7. A new map without entries yet is skipped by the size test.
    if (m->showSurface[0] && 2 * i < mapListNames.size() && mapListNames[2 * i]) glCallList(mapListNames[2 * i]);
    if (m->showSurface[1] && 2 * i + 1 < mapListNames.size() && mapListNames[2 * i + 1])
      glCallList(mapListNames[2 * i + 1]);
  }
  if (showvz2d && index_vz2d) glCallList(index_vz2d);
  if (showCutPlan && index_cutPlan) glCallList(index_cutPlan);
  if (showCutPlan2 && index_cutPlan_2) glCallList(index_cutPlan_2);
  if (!momentsList.isEmpty() && index_moments) glCallList(index_moments);
  if (!valenceConstraints.isEmpty() && index_valence) glCallList(index_valence);
  if (!multipolarConstraints.isEmpty() && index_multipolar) glCallList(index_multipolar);
  if (!kappaConstraints.isEmpty() && index_kappa) glCallList(index_kappa);
  if (selection->getSphereActive()) drawSelSphere();
  // From here to the end of the frame nothing is cut by the plane: basins, bundles and texts show
  // in full even where the molecule is clipped.
  if (glClipPlaneOn) glDisable(GL_CLIP_PLANE0);

  // These three are tested on the index alone. Clearing them means compiling a list without
  // geometry, as setBasinsDisplayListsNew does for an empty basin list.
  if (index_basins) glCallList(index_basins);
  if (index_basinsRad) glCallList(index_basinsRad);
  if (index_bundles) glCallList(index_bundles);

  // A snapshot gets none of these overlays, neither the texts nor the move tool.
  if (!snapshotMode) {
    for (GeometricObject* go : goList) draw_caption_text(go);
    if (!defAxisAtoms.isEmpty() && defAxisLabels) draw_defaxisLabels();
    if (!orthAxisAtoms.isEmpty() && orthAxisLabels) draw_orthaxisLabels();
    for (label* l : atomLabels) draw_label(l);
    for (label* l : cpLabels) draw_label(l);
    if (showSelectionInfo) draw_selectedInfo();
    draw_toolbarMessage();
    draw_mapLegend(activeMap);
    if (moveActive) {
      // The tool's thickness follows the larger of the tube and sphere radii, but not below 0.02,
      // so it stays visible when both are tiny.
      moveTool->draw(captionColor, std::max(0.02f, static_cast<float>(std::max(tubesRadius, spheresRadius))));
      drawMoveCaptions();
    }
  }
  // The block at the top sets only the plane's equation, not its enable flag, so the flag switched
  // off above has to be put back here.
  if (glClipPlaneOn) glEnable(GL_CLIP_PLANE0);
}

// The centre has to be stored before the base class runs, because QGLViewer::select calls
// drawWithNames, which culls around pickCenter.
void Viewer::select(const QPoint& point) {
  pickCenter = point;
  // Two names per hit (kind, index): a record is five words.
  int objects = nbAtoms + cpList.size();
  // Marker proxies are named only while the markers are shown, so they take room only then. Marker
  // and critical point counts include hidden ones, which makes the size an upper bound.
  if (mol && viw_symopmarkers) objects += mol->getSymmatescenters().size();
  // The five words are the name count, the two depths and the two names. With 100 atoms and
  // nothing else this gives 5 * 101 = 505, one record to spare.
  const int needed = 5 * (objects + 1);
  // The buffer only grows here; it is not reallocated when fewer objects are loaded.
  if (selectBufferSize() < needed) setSelectBufferSize(needed);
  QGLViewer::select(point);
}

void Viewer::drawWithNames() {
  if (!mol) return;
  // Only proxies that can fall inside the pick region are named: project
  // each centre once with the pick-free camera matrices.
  GLdouble mvp[16];
  camera()->getModelViewProjectionMatrix(mvp);
  const double w = width(), h = height();
  // Half the pick region plus two pixels of slack, since the test below is only a filter and
  // OpenGL decides the real hits.
  const double halfW = selectRegionWidth() / 2.0 + 2.0, halfH = selectRegionHeight() / 2.0 + 2.0;
  const double cx = pickCenter.x(), cy = pickCenter.y();
  // Pixels per world unit at unit depth, for the projected proxy radius.
  const bool persp = camera()->type() == qglviewer::Camera::PERSPECTIVE;
  // A window 800 pixels high with a 90 degree field of view gives f = 400. A ball of radius 0.5 at
  // depth 10 then covers 0.5 * 400 / 10 = 20 pixels.
  double f = h / (2.0 * std::tan(camera()->fieldOfView() / 2.0));
  if (!persp) {
    GLdouble halfWidth = 1.0, halfHeight = 1.0;
    // The camera returns half extents. With 800 pixels and a half height of 10 units, f is 40
    // pixels per unit at any depth, so the radius below is not divided by depth.
    camera()->getOrthoWidthHeight(halfWidth, halfHeight);
    f = h / (2.0 * halfHeight);
  }
  auto inRegion = [&](double x, double y, double z, double r) {
    // The matrix is stored by columns, so entries 3, 7, 11 and 15 form the row that yields w.
    const double cw = mvp[3] * x + mvp[7] * y + mvp[11] * z + mvp[15];
    // In perspective w is the depth in front of the eye. Points at or behind the eye are rejected,
    // as the division would blow up or mirror them into the window.
    if (persp && cw <= 1e-9) return false;
    const double px = (mvp[0] * x + mvp[4] * y + mvp[8] * z + mvp[12]) / cw;
    const double py = (mvp[1] * x + mvp[5] * y + mvp[9] * z + mvp[13]) / cw;
    // Normalised coordinates run from -1 to 1 with y upwards, while window pixels count y
    // downwards, hence the flipped sign for y.
    const double sx = (px + 1.0) * 0.5 * w, sy = (1.0 - py) * 0.5 * h;
    const double rp = (persp ? r * f / cw : r * f) + 13.0;  // 13: half a 25-pixel point
    // The object is treated as a square round its centre. With halfW = 7 and rp = 33 it is kept
    // while its centre lies within 40 pixels of the pick horizontally.
    return std::fabs(sx - cx) <= halfW + rp && std::fabs(sy - cy) <= halfH + rp;
  };

  if (nbAtoms > 0) {
    // Linear probability scale kept as the ellipsoid drawing has it.
    const float k = static_cast<float>(ellipsProba) * 0.021f + 0.53f;
    for (int i = 0; i < nbAtoms; ++i) {
      Atom* a = mol->getAtom(i);
      // Hidden atoms get no name and so cannot be picked.
      if (!a->getIsVisible()) continue;
      const float x = vertexArray[3 * i], y = vertexArray[3 * i + 1], z = vertexArray[3 * i + 2];
      float r;
      int style;  // 0 ellipsoid, 1 ball, 2 point
      if (a->getEllipsdrawn()) {
        // The largest eigenvalue gives the longest semi-axis, so the proxy sphere encloses the
        // ellipsoid. With an eigenvalue of 0.04, a multiplier of 1 and a probability of 50, k is
        // 1.58 and r = 0.2 * 1.58 = 0.316.
        r = std::sqrt(a->getMaxUijEvalue()) * a->getMult() * k;
        style = 0;
      } else if (a->getViewmode() != LINES) {
        r = static_cast<float>(spheresRadius);
        style = 1;
      } else {
        r = 0.0f;
        style = 2;
      }
      if (!inRegion(x, y, z, r)) continue;
      glPushName(pickname::Atom);
      // The second name is the atom's index in the molecule, so the loop must not renumber atoms
      // when it skips some.
      glPushName(static_cast<GLuint>(i));
      glPushMatrix();
      glTranslatef(x, y, z);
      if (style == 0) {
        glScalef(r, r, r);
        gluSphere(quadric, 1.0, 4, 4);
      } else if (style == 1) {
        gluSphere(quadric, r, 4, 4);
      } else {
        // Line atoms have no surface to hit, so a point 25 pixels wide stands in for them. The
        // size has to be set outside glBegin and glEnd.
        glPointSize(25.0f);
        glBegin(GL_POINTS);
        glVertex3f(0.0f, 0.0f, 0.0f);
        glEnd();
        glPointSize(1.0f);
      }
      glPopMatrix();
      glPopName();
      glPopName();
    }
  }
  if (viw_symopmarkers) {
    const QList<int> generated = mol->getSymmates();
    // The marker radius scales with the molecule: a size of 20 gives 0.5.
    const double r = mol->getMolSize() / 40.0;
    for (const symMarks& m : mol->getSymmatescenters()) {
      // A marker whose symmetry mate has already been generated gets no proxy.
      if (generated.contains(m.ortep)) continue;
      if (!inRegion(m.center(0), m.center(1), m.center(2), r)) continue;
      glPushName(pickname::Marker);
      // The second name is the symmetry code itself here, not a position in the list as for atoms
      // and critical points.
      glPushName(static_cast<GLuint>(m.ortep));
      glPushMatrix();
      glTranslatef(m.center(0), m.center(1), m.center(2));
      gluSphere(quadric, r, 10, 10);
      glPopMatrix();
      glPopName();
      glPopName();
    }
  }
  // Critical points are named by their position in cpList. Hidden ones are skipped but still
  // count, so the index stays valid.
  for (int i = 0; i < cpList.size(); ++i) {
    const Criticalpoint* cp = cpList[i];
    if (!cp->shown) continue;
    if (!inRegion(cp->position(0), cp->position(1), cp->position(2), cpSize)) continue;
    glPushName(pickname::Cp);
    glPushName(static_cast<GLuint>(i));
    glPushMatrix();
    glTranslatef(cp->position(0), cp->position(1), cp->position(2));
    gluSphere(quadric, cpSize, 10, 10);
    glPopMatrix();
    glPopName();
    glPopName();
  }
}

void Viewer::setGODisplayList() {
  // With no objects left the old list is not rewritten; draw() skips it because goList is empty.
  if (!mol || goList.isEmpty()) return;
  qDebug() << " Setting geomobjects DL";
  // endList() may follow only a successful beginList(), so a refusal has to leave the method at
  // once.
  if (!beginList(index_go, "setGODisplayList")) return;
  glPushMatrix();
  for (GeometricObject* go : goList) {
    // Set again for each object, so each starts at width 3 whatever the one before it left behind.
    glLineWidth(3.0f);
    go->draw();
    glLineWidth(linesWidth);
  }
  glPopMatrix();
  endList();
}

// ---------------------------------------------------------------- overlays

namespace {
// Window position of a 3D anchor, truncated towards zero, plus an offset.
QPoint anchor(const qglviewer::Camera* cam, const qglviewer::Vec& p, int offset) {
  // s.x and s.y are window pixels; the depth in s.z is not used, so a text shows even when its
  // anchor lies behind other geometry.
  const qglviewer::Vec s = cam->projectedCoordinatesOf(p);
  // An x of 120.9 with offset 5 becomes 120 + 5 = 125.
  return QPoint(static_cast<int>(s.x) + offset, static_cast<int>(s.y) + offset);
}
qglviewer::Vec toVec(const arma::fvec3& v) { return qglviewer::Vec(v(0), v(1), v(2)); }
}  // namespace

void Viewer::draw_caption_text(GeometricObject* go) {
  // Hydrogen bonds are drawn without a value beside them.
  if (go->getType() == HydrogenBond) return;
  // The object brings its own number of decimals: 1.5432 with three of them reads 1.543, followed
  // directly by the units.
  const QString text = QString::number(static_cast<double>(go->getValue()), 'f', go->getNdec()) + go->getUnits();
  const QPoint p = anchor(camera(), toVec(go->getValuepos()), 5);
  setTextColor(captionTextColor);
  drawText(p.x(), p.y(), text, fontMeas);
}

void Viewer::draw_defaxisLabels() {
  for (int i : defAxisAtoms) {
    // The stored indices are checked again, since the list is kept apart from the atoms and might
    // name one that is gone.
    if (i < 0 || i >= nbAtoms) continue;
    Atom* a = mol->getAtom(i);
    if (!a->getIsVisible()) continue;
    const AxisSystem* ax = a->getAxis();
    // Atoms not drawn as lines pass the ball radius, line atoms pass 0. The same shift is added to
    // all three anchors, so the captions move together.
    const qglviewer::Vec s = ax->getDirPerp(a->getViewmode() != LINES ? static_cast<float>(spheresRadius) : 0.0f);
    // Colour 0 serves the axis type at the origin and the first direction; colour 1 serves the
    // second direction.
    setTextColor(ax->getDefColor(0));
    QPoint p = anchor(camera(), ax->getOrigin() + s, 2);
    drawText(p.x(), p.y(), a->getAxis_stype(), fontAxisLabels);
    p = anchor(camera(), ax->getDir1() + s, 2);
    drawText(p.x(), p.y(), "Dir 1", fontAxisLabels);
    setTextColor(ax->getDefColor(1));
    p = anchor(camera(), ax->getDir2() + s, 2);
    drawText(p.x(), p.y(), "Dir 2", fontAxisLabels);
  }
}

void Viewer::draw_orthaxisLabels() {
  for (int i : orthAxisAtoms) {
    if (i < 0 || i >= nbAtoms) continue;
    Atom* a = mol->getAtom(i);
    if (!a->getIsVisible()) continue;
    const AxisSystem* ax = a->getAxis();
    const qglviewer::Vec s = ax->getDirPerp(a->getViewmode() != LINES ? static_cast<float>(spheresRadius) : 0.0f);
    // ends, names and the frame's three colours are matched by the index k and must keep the same
    // order.
    const qglviewer::Vec ends[3] = {ax->getDirX(), ax->getDirY(), ax->getDirZ()};
    const char* names[3] = {"X", "Y", "Z"};
    for (int k = 0; k < 3; ++k) {
      setTextColor(ax->getOrthColor(k));
      const QPoint p = anchor(camera(), ends[k] + s, 3);
      drawText(p.x(), p.y(), names[k], fontAxisLabels);
    }
  }
}

void Viewer::draw_label(label* l) {
  // One id covers two kinds: below kCpBase it is an atom index, from there on a critical point's
  // position in cpList plus kCpBase.
  if (l->id < pickname::kCpBase) {
    if (l->id < 0 || l->id >= nbAtoms || !mol->getAtom(l->id)->getIsVisible()) return;
    setTextColor(labelColor);
  } else {
    // A label whose point was deleted names nothing: skip it.
    const int i = l->id - pickname::kCpBase;
    if (i >= cpList.size()) return;
    // A hidden point keeps its label as long as its path is shown.
    if (!cpList[i]->shown && !cpList[i]->pathShown) return;
    setTextColor(cpsLabelColor);
  }
  const QPoint p = anchor(camera(), toVec(l->position), 5);
  // The current font of the label's kind: a font change shows on every label.
  drawText(p.x(), p.y(), l->text, l->id < pickname::kCpBase ? fontAtms : fontCps);
}

void Viewer::draw_selectedInfo() {
  const int h = fontTxts.pointSize();
  const int W = width();
  setTextColor(fgColor);
  // The rows have fixed places, so one does not move when another is absent: with a 10 point font
  // the move notice sits at 15, the atoms at 30 and the critical points at 55.
  if (!selection->isEmpty())
    drawText(W - 240, h + 20, "Selected atoms: " + QString::number(selection->size()), fontTxts);
  if (!cpSelection->isEmpty())
    drawText(W - 240, h + 45, "Selected CPs: " + QString::number(cpSelection->size()), fontTxts);
  if (moveActive) drawText(W - 250, h + 5, "SELECTION MOVE MODE IS ACTIVE!", fontTxts);
}

void Viewer::draw_toolbarMessage() {
  static const struct {
    int mode;
    const char* text;
  } prompts[] = {
      {DIST, " Distance : pick 2 atoms"},
      {ANGL, " Angle : pick 3 atoms"},
      {TORS, " Torsion Angle : pick 4 atoms"},
      {RIGB, " Rigid Bond test : pick 2 atoms"},
      {MKBOND, " Create a new covalent bond : pick 2 atoms"},
      {DAXE, " Definition Axis : Pick atoms"},
      {RDFX, " Pick two atoms to redefine the axis system"},
      {OAXE, " Orthogonal Axis : Pick atoms"},
      {LABE, " Label : Pick atoms"},
      {CENT, " Center view : pick 1 atom"},
      {INFO, " Atom info : Pick 1 atom"},
      {VZ2D, " Pick 3 atoms to define a plane (first center, then X and Y directions)"},
      {CLIP, " Pick 3 atoms to initialize the map slice plane"},
      {ELPS, " Thermal ellipsoids : Pick atoms"},
      {VALC, " Valence constraints : pick 1 atom"},
      {MULC, " Multipolar constraints : pick 1 atom"},
      {PLAN, " Pick 3 atoms or more to show the mean plane"},
  };
  QString text;
  // Prompts of several active modes are joined in table order; the leading space in each text
  // keeps them apart. With no mode active the text stays empty.
  for (const auto& p : prompts)
    if (actionModes[p.mode]) text += QString::fromLatin1(p.text);
  setTextColor(fgColor);
  drawText(5, fontTxts.pointSize() + 20, text, fontTxts);
}

void Viewer::drawMoveCaptions() {
  setTextColor(captionTextColor);
  for (const LABEL2D& c : *moveTool->getCaptions()) {
    const QPoint p = anchor(camera(), toVec(c.pos), 5);
    drawText(p.x(), p.y(), c.text, fontMeas);
  }
}

void Viewer::draw_SelectionRectangle() {
  // Between this call and its stop the units are window pixels with y downwards, the same as those
  // of the rectangle. The pair must stay balanced, or the rest of the frame would be drawn in
  // pixels.
  startScreenCoordinatesSystem();
  glLineWidth(3.0f);
  setGlColor(selectColor);
  // The loop closes the fourth side itself, so four corners are enough.
  glBegin(GL_LINE_LOOP);
  glVertex2i(selectionRect.left(), selectionRect.top());
  glVertex2i(selectionRect.right(), selectionRect.top());
  glVertex2i(selectionRect.right(), selectionRect.bottom());
  glVertex2i(selectionRect.left(), selectionRect.bottom());
  glEnd();
  glLineWidth(linesWidth);
  stopScreenCoordinatesSystem();
}
