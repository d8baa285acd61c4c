// Critical points in the view: their list, kinds, colours and switches,
// the context-menu slots, and the CP, path and Hessian-glyph lists.
#include <QDebug>

#include <algorithm>
#include <cstdio>

#include "molecule/Criticalpoint.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerDrawGeometry.h"
#include "viewer/ViewerDrawScene.h"

namespace {
const char* const kInfo = "<b><font color=#006600>INFO > </font></b>";
}

// The list owns its points: deleteSelectedCPs deletes them, so they must come from new. A kind
// outside 0 to 4 is listed but not counted, by the same test as on deletion. Appending leaves the
// indices of the earlier points unchanged, and nothing is redrawn here.
void Viewer::add_one_cp(Criticalpoint* cp) {
  cpList.append(cp);
  if (cp->kind >= 0 && cp->kind < 5) cpCompo[cp->kind] += 1;
}

// The framing keeps the near plane half a scene radius before the centre and
// the far plane one radius behind it: room for the molecule's own atoms only.
// Points between a molecule and its copies (a centre of symmetry at the cell's
// origin) may lie further out and would be cut; the depth range grows to
// reach every shown point and path, and never shrinks here.
void Viewer::widenDepthToCps() {
  qglviewer::Camera* cam = camera();
  const qglviewer::Vec centre = cam->sceneCenter();
  // Distances are measured from the scene centre, so the farthest shown point decides.
  auto from = [&](const arma::fvec3& p) { return (qglviewer::Vec(p(0), p(1), p(2)) - centre).norm(); };
  double reach = 0.0;
  for (const Criticalpoint* cp : cpList) {
    if (cp->shown) reach = std::max(reach, from(cp->position));
    if (cp->pathShown)
      for (const QList<arma::fvec3>* half : {&cp->path1, &cp->path2})
        for (const arma::fvec3& p : *half) reach = std::max(reach, from(p));
  }
  // Zero means that nothing is shown or that it all lies at the centre; the camera is left alone.
  if (reach <= 0.0) return;
  // A sphere's or a star's own size, and a little more.
  reach += double(std::max(cpSize, 0.15f)) + 0.1;
  if (reach > cam->zClippingCoefficient()) cam->setZClippingCoefficient(reach);
  if (reach > cam->sceneRadius()) cam->setSceneRadius(reach);
  update();
}

// Only the flags change here; the caller has to rebuild the point and path lists before the view
// shows it.
void Viewer::hide_cps_ortep(int ortep) {
  for (Criticalpoint* cp : cpList)
    if (cp->ortep1 == ortep) {
      cp->shown = false;
      cp->pathShown = false;
    }
}

// Entries 0 to 4 colour the points of that kind, 5 to 9 the paths of kind id - 5: id 7 sets the
// path colour of kind 2.
void Viewer::changeCpBpColor(QColor c, int id) {
  if (id < 0 || id >= 10) {
    qDebug() << " no critical-point colour entry" << id;
    return;
  }
  cpBpColor[id] = c;
  // Each point carries its own colours, so a change to the table alone would not reach the points
  // already listed.
  for (Criticalpoint* cp : cpList)
    if (cp->kind == id % 5) (id < 5 ? cp->color : cp->pathColor) = c;
  if (id < 5) {
    setCpsDisplayList();
    setEllipsoidCpsDisplayList();
  } else {
    setBpsDisplayList();
  }
}

// Uses the same numbering as the colours. The switch works on a whole kind and leaves the flags of
// the single points as they are.
void Viewer::changeCpBpShow(bool on, int id) {
  if (id < 0 || id >= 10) {
    qDebug() << " no critical-point show entry" << id;
    return;
  }
  cpBpShow[id] = on;
  if (id < 5) {
    setCpsDisplayList();
    setSelectDisplayList();
  } else {
    setBpsDisplayList();
  }
}

void Viewer::changeCpSize(double s) {
  cpSize = float(s);
  setCpsDisplayList();
  setEllipsoidCpsDisplayList();
}

void Viewer::changeBpthickness(double t) {
  bpThickness = float(t);
  setBpsDisplayList();
}

// Overwrites the flag of every point, so choices made with toggle_sel_cpsEllipsoid are lost.
// setAxisCps does the same for the axes.
void Viewer::setEllipsoidCps(bool on) {
  ellipsoidCps = on;
  for (Criticalpoint* cp : cpList) cp->ellipsoidShown = on;
  setEllipsoidCpsDisplayList();
}

void Viewer::setAxisCps(bool on) {
  axisCps = on;
  for (Criticalpoint* cp : cpList) cp->axesShown = on;
  setEllipsoidCpsDisplayList();
}

void Viewer::unselectAllCps() { cpSelection->clear(); }

void Viewer::invertSelectCp() {
  for (int i = 0; i < cpList.size(); ++i) {
    // A point is known to selections and labels as kCpBase plus its index, which keeps it apart
    // from the atoms, whose names lie below kCpBase.
    const int name = pickname::kCpBase + i;
    if (cpSelection->contains(name))
      cpSelection->del_quiet(name);
    else
      cpSelection->add_quiet(name);
  }
  setSelectDisplayList();
}

void Viewer::toggle_cps_labels() {
  for (int name : *cpSelection->getAll()) {
    const int i = name - pickname::kCpBase;
    if (i >= 0 && i < cpList.size()) add_one_cplabel(i);
  }
  update();
}

// The selection is kept, so showSelectedCPs can bring the same points back.
void Viewer::hideSelectedCPs() {
  for (int name : *cpSelection->getAll()) {
    const int i = name - pickname::kCpBase;
    // The range test passes over names that match no point in the list.
    if (i >= 0 && i < cpList.size()) cpList[i]->shown = false;
  }
  setCpsDisplayList();
  setSelectDisplayList();
  setEllipsoidCpsDisplayList();
}

void Viewer::showSelectedCPs() {
  for (int name : *cpSelection->getAll()) {
    const int i = name - pickname::kCpBase;
    if (i >= 0 && i < cpList.size()) cpList[i]->shown = true;
  }
  setCpsDisplayList();
  setSelectDisplayList();
  setEllipsoidCpsDisplayList();
}

// Paths have a flag and a display list of their own, so the points stay visible.
void Viewer::hideSelectedBPs() {
  for (int name : *cpSelection->getAll()) {
    const int i = name - pickname::kCpBase;
    if (i >= 0 && i < cpList.size()) cpList[i]->pathShown = false;
  }
  setBpsDisplayList();
}

void Viewer::showSelectedBPs() {
  for (int name : *cpSelection->getAll()) {
    const int i = name - pickname::kCpBase;
    if (i >= 0 && i < cpList.size()) cpList[i]->pathShown = true;
  }
  setBpsDisplayList();
}

void Viewer::toggle_sel_cpsEllipsoid() {
  emit cpsEllipsoidChanged();
  for (int name : *cpSelection->getAll()) {
    const int i = name - pickname::kCpBase;
    // Each point is flipped by itself: a selection with some ellipsoids on and some off ends up
    // with the two groups swapped.
    if (i >= 0 && i < cpList.size()) cpList[i]->ellipsoidShown = !cpList[i]->ellipsoidShown;
  }
  setEllipsoidCpsDisplayList();
}

void Viewer::toggle_sel_cpsAxis() {
  emit cpsAxisChanged();
  for (int name : *cpSelection->getAll()) {
    const int i = name - pickname::kCpBase;
    if (i >= 0 && i < cpList.size()) cpList[i]->axesShown = !cpList[i]->axesShown;
  }
  setEllipsoidCpsDisplayList();
}

void Viewer::deleteSelectedCPs() {
  QList<int> names = *cpSelection->getAll();
  // Deleting from the highest index down keeps the lower ones valid. For points 1 and 3, taking
  // out 3 first leaves 1 in place.
  std::sort(names.begin(), names.end());
  QList<int> removed;
  for (int k = names.size() - 1; k >= 0; --k) {
    const int i = names[k] - pickname::kCpBase;
    // A name that occurs twice must be skipped the second time, since another point has moved to
    // that index by then.
    if (i < 0 || i >= cpList.size() || removed.contains(i)) continue;
    Criticalpoint* cp = cpList.takeAt(i);
    if (cp->kind >= 0 && cp->kind < 5) cpCompo[cp->kind] -= 1;
    delete cp;
    removed << i;
  }
  // Labels and tool picks name points by index: those of deleted points go,
  // the others follow their point down the list.
  auto renamed = [&](int name) {
    if (name < pickname::kCpBase) return name;
    const int i = name - pickname::kCpBase;
    if (removed.contains(i)) return -1;
    int below = 0;
    // Each deleted point below moves this one down by one: with 1 and 3 gone, point 4 becomes 2
    // and point 2 becomes 1. Atom names were returned unchanged above.
    for (int r : removed) below += r < i;
    return name - below;
  };
  // Runs backwards because takeAt shifts the labels behind the one removed.
  for (int k = cpLabels.size() - 1; k >= 0; --k) {
    const int id = renamed(cpLabels[k]->id);
    if (id < 0)
      delete cpLabels.takeAt(k);
    else
      cpLabels[k]->id = id;
  }
  // These lists mix atoms and points. Names of deleted points are dropped, which can leave a list
  // shorter, and the order of the rest is kept.
  for (QList<int>* picks : {&toolPicks, &selectForDist, &selectForAngl, &selectForTors, &selectForRigb,
                            &selectForVz2d, &selectForClip, &selectForRdfx, &selectForPlan, &selectForBond}) {
    QList<int> kept;
    for (int name : *picks)
      if (renamed(name) >= 0) kept << renamed(name);
    *picks = kept;
  }
  // The selected names refer to the old indices, so none may survive the deletion.
  cpSelection->clear();
  emit somethingChangedforTree();
  printf("%s\n Current number of Critical points is %d\n", kInfo, int(cpList.size()));
  fflush(stdout);
  setBpsDisplayList();
  setCpsDisplayList();
  setEllipsoidCpsDisplayList();
  setSelectDisplayList();
  update();
}

// Areas add up over calls: the selected points are flagged, then the basins of all flagged points
// are collected, including earlier ones, until hide_cps_area clears the flags.
void Viewer::show_cps_area(QAction* action) {
  for (int name : *cpSelection->getAll()) {
    const int i = name - pickname::kCpBase;
    if (i >= 0 && i < cpList.size()) cpList[i]->areaShown = true;
  }
  QList<int> basins;
  for (const Criticalpoint* cp : cpList)
    if (cp->areaShown) basins << drawgeom::basinNumbersOfLabel(cp->title);
  const QString text = action ? action->text() : QString();
  qDebug() << " influence areas" << text << basins;
  // The text of the menu entry is the switch and must match exactly; a null action gives an empty
  // text and so no dots.
  setBasinsDisplayListsNew(basins, text == "As dots");
}

void Viewer::hide_cps_area() {
  for (Criticalpoint* cp : cpList) cp->areaShown = false;
  setBasinsDisplayListsNew(QList<int>(), false);
}

void Viewer::showPrimaryBundles() { setPrimaryBundleDisplayList(false); }

void Viewer::clearPrimaryBundles() { setPrimaryBundleDisplayList(true); }

// ---- lists

void Viewer::draw_Cps() { drawscene::drawCps(cpList, cpBpShow, viewMode, cpSize, quadric); }

void Viewer::draw_Bps(int) { drawscene::drawBps(cpList, cpBpShow, bpThickness, getLineswidth()); }

void Viewer::setCpsDisplayList() {
  if (!mol || !beginList(index_cps, "setCpsDisplayList")) return;
  draw_Cps();
  endList();
  update();
}

void Viewer::setBpsDisplayList(int) {
  if (!mol) return;
  qDebug() << " Setting BP's DL";
  if (!beginList(index_bps, "setBpsDisplayList")) return;
  // Without points an empty list is still compiled, so that the old paths disappear.
  if (!cpList.isEmpty()) draw_Bps(0);
  endList();
  update();
}

// The points with a Hessian ellipsoid or curvature axes, which the CP list
// leaves out, in the list reserved for them.
void Viewer::setEllipsoidCpsDisplayList() {
  if (!mol || !beginList(index_cpsEllipsoid, "setEllipsoidCpsDisplayList")) return;
  glEnable(GL_LIGHTING);
  // The scaling below would also change the length of the normals and spoil the lighting; this
  // brings them back to unit length.
  glEnable(GL_NORMALIZE);
  for (const Criticalpoint* cp : cpList) {
    // A hidden point loses its ellipsoid and axes too, whatever their own flags say.
    if (!cp->shown || !(cp->ellipsoidShown || cp->axesShown)) continue;
    glPushMatrix();
    glColor3f(float(cp->color.redF()), float(cp->color.greenF()), float(cp->color.blueF()));
    glTranslatef(cp->position(0), cp->position(1), cp->position(2));
    // The third axis is the cross product of the first two, which makes the basis right-handed, as
    // a rotation requires.
    const qglviewer::Quaternion r =
        drawgeom::basisRotation(cp->eigenvector1, cp->eigenvector2, arma::cross(cp->eigenvector1, cp->eigenvector2));
    glMultMatrixd(r.matrix());
    // Acts first on the unit sphere, before the rotation and the shift. Each half-axis is the
    // curvature over 20 times cpSize: -10 with a size of 0.2 gives -0.1, so a length of 0.1 with
    // that axis mirrored.
    glScalef(float(cp->lambda1 / 20.0) * cpSize, float(cp->lambda2 / 20.0) * cpSize, float(cp->lambda3 / 20.0) * cpSize);
    if (cp->ellipsoidShown) gluSphere(quadric, 1.0, int(getEllipsRes()), int(getEllipsRes()));
    // Drawn under the same scaling, so the axes grow and shrink with the curvatures as the
    // ellipsoid does.
    if (cp->axesShown) draw_axis(1.5f, 0.075f, 2, nullptr);
    glPopMatrix();
  }
  glDisable(GL_NORMALIZE);
  glDisable(GL_LIGHTING);
  endList();
  update();
}
