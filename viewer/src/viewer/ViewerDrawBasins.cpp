// Atomic basins, influence areas and gradient bundles of the active map.
#include <QDebug>

#include "commons/UsefullFunctions.h"
#include "maps/map3d.h"
#include "molecule/Atom.h"
#include "molecule/Criticalpoint.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerDrawGeometry.h"
#include "viewer/ViewerDrawScene.h"

namespace {

// Collects the colour settings for the drawing code. The callback keeps the bare molecule pointer,
// so the result must not outlive the molecule. Without a molecule atomCount is 0, leaving no valid
// index to call the callback with.
drawscene::BasinColouring colouring(Viewer& v, Molecule* mol, int mode, const QColor& single) {
  drawscene::BasinColouring c;
  c.mode = mode;
  c.single = single;
  c.palette = v.getPalette();
  c.atomCount = mol ? mol->getNbAtomsInModel() : 0;
  c.atomColour = [mol](int i) { return mol->getAtom(i)->getColor(); };
  return c;
}

// The settings are read when a list is compiled, so a change of colour, shading or transparency
// shows only after the basins are set again.
drawscene::RadialStyle radialStyle(Viewer& v, Molecule* mol) {
  drawscene::RadialStyle s;
  s.colouring = colouring(v, mol, v.getTopoRadColorMode(), v.getTopoRadColor());
  s.transparency = v.getTopoRadTransparency();
  s.shading = v.getTopoRadShading();
  s.polygonMode = v.getTopoRadStyle();
  s.showNormals = v.getTopoShowNormals();
  s.normalsColour = v.getTopoNormalsColor();
  return s;
}

}  // namespace

// Goes through the same rule as the drawn basins, so a bundle coloured here matches the influence
// area of its basin.
QColor Viewer::basinColor(int basin, int mode, const QColor& single) {
  return colouring(*this, mol, mode, single).of(basin);
}

void Viewer::setBasinsDisplayListsRad(const QHash<int, QList<arma::fvec3>>& basins, int d) {
  // The molecule is tested first, so no list is opened without one. Both overloads write
  // index_basinsRad: the later call replaces what the earlier one drew.
  if (!mol || !beginList(index_basinsRad, "setBasinsDisplayListsRad")) return;
  drawscene::drawRadialBasins(basins, d, radialStyle(*this, mol));
  endList();
  update();
}

void Viewer::setBasinsDisplayListsRad(const QHash<int, QList<arma::fvec3>>& basins,
                                      const QHash<int, QList<int>>& tags, int d) {
  if (!mol || !beginList(index_basinsRad, "setBasinsDisplayListsRad")) return;
  drawscene::drawRadialBasins(basins, tags, d, radialStyle(*this, mol));
  endList();
  update();
}

void Viewer::setBasinsDisplayListsNew(QList<int> basins, bool asDots) {
  // The list is opened before the basins and the map are checked. An empty basin list or a missing
  // map therefore leaves an empty list, which wipes the previous drawing.
  if (!mol || !beginList(index_basins, "setBasinsDisplayListsNew")) return;
  // An activeMap outside the list gives a null map instead of a bad read.
  const map3d* map = activeMap >= 0 && activeMap < mapList.size() ? mapList[activeMap] : nullptr;
  if (!basins.isEmpty() && !map) qWarning() << " No active map: no influence area drawn for basins" << basins;
  if (!basins.isEmpty() && map) {
    drawscene::LineStyle s;
    s.colouring = colouring(*this, mol, getTopoIaColorMode(), getTopoIaColor());
    s.transparency = getTopoIaTransparency();
    s.pointSize = getTopoPtsSize();
    s.lineWidth = getTopoLinesWidth();
    s.density = getTopoLinesDensity();
    if (asDots)
      drawscene::drawInfluenceDots(*map, basins, s);
    else
      drawscene::drawInfluenceLines(*map, basins, cpList, s);
  }
  // Sizes set while drawing are part of the list and would persist after its replay, so both are
  // reset, whichever way was taken above.
  glPointSize(1.f);
  glLineWidth(1.5f);
  endList();
  update();
}

// Adds the gradient lines between the first two selected critical points to those already kept;
// bundles pile up until a call with clear set.
void Viewer::setPrimaryBundleDisplayList(bool clear) {
  if (clear) {
    bundles.clear();
  } else if (getNbMapsLoaded() < 1) {
    popDialog("No map loaded !", "Can't process the bundle cause no map has been loaded.", this,
              QMessageBox::Critical, 1, "Close");
    qCritical() << "No map loaded : computation aborted !";
  } else {
    // Falls back to the first map when none is active; the check above ensures that there is one.
    const map3d* map = activeMap >= 0 && activeMap < mapList.size() ? mapList[activeMap] : mapList.first();
    const QList<int>& names = *cpSelection->getAll();
    // Selection order counts: the first point is the start, the second the target. With fewer than
    // two the -1 fails the range test below.
    const int s = names.size() >= 2 ? names[0] - pickname::kCpBase : -1;
    const int t = names.size() >= 2 ? names[1] - pickname::kCpBase : -1;
    int reached = 0;
    if (s >= 0 && s < cpList.size() && t >= 0 && t < cpList.size()) {
      const Criticalpoint* S = cpList[s];
      const Criticalpoint* T = cpList[t];
      // The sign of the step depends on the kind of the starting point, its size stays 0.05.
      const float step = S->kind == 4 ? 0.05f : -0.05f;
      // The basin number is read from the starting point's title; toInt() gives 0 if the title is
      // not a number.
      const QColor c = basinColor(S->title.toInt(), getTopoIaColorMode(), getTopoIaColor());
      for (const drawgeom::GradientLine& l :
           drawgeom::primaryBundle(*map, S->position, T->position, step, getTopoLinesDensity())) {
        QList<colored_fvec3> line;
        for (int j = 0; j < l.points.size(); ++j) {
          colored_fvec3 p;
          p.pos = l.points[j];
          p.color = c;
          line << p;
          // Points after the first are stored twice, so p0 p1 p2 becomes p0 p1 p1 p2 p2 and
          // successive pairs form the segments p0-p1 and p1-p2.
          if (j > 0) line << p;
        }
        bundles << line;
        ++reached;
      }
    } else {
      qWarning() << " A bundle needs two selected critical points";
    }
    // Reached both when the selection was unusable and when no line came back from the map.
    if (reached == 0) qCritical() << "Bundle empty !";
  }
  // Runs on each path, so clearing empties the picture and a failed attempt leaves the earlier
  // bundles drawn.
  updateBundlesDisplayList();
}

void Viewer::updateBundlesDisplayList() {
  if (!beginList(index_bundles, "updateBundlesDisplayList")) return;
  // Colours are stored with the points, but transparency and width are read here, so changing
  // those two needs only this call and no new computation.
  drawscene::drawBundles(bundles, getTopoIaTransparency(), getTopoLinesWidth());
  endList();
  update();
}
