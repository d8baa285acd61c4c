// Secondary structure of protein models and the cartoon drawn from it.
#include <QDebug>
#include <QElapsedTimer>

#include "commons/UsefullFunctions.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerDrawGeometry.h"
#include "viewer/ViewerDrawScene.h"

// Switches the protein cartoon on or off and compiles it into a display list in two stages. Frames
// are built from the model when the cartoon goes on and are kept in ssFrames; tubes are made from
// them with the current radii and colours whenever the list is compiled. A new radius or colour
// therefore needs only setAlphaCarbonDisplayList, while new helix or sheet margins have to go
// through changeAlphaCarbonList. With the cartoon off there are no frames.
void Viewer::showAlphaCarbonChain() {
  if (!mol) return;
  ssShown = !ssShown;
  ssFrames.clear();
  if (ssShown && getSsSmoothing() < 1) {
    // No step between residues can be sampled: the cartoon stays off.
    qWarning() << " Secondary structure smoothing must be at least 1 (" << getSsSmoothing() << "): no cartoon";
    ssShown = false;
  }
  if (ssShown) ssFrames = drawgeom::buildCartoonFrames(*mol, getSsSmoothing(), getHelixMargin(), getSheetMargin());
  // Called for both states, since switching off also has to replace the compiled cartoon.
  setAlphaCarbonDisplayList();
}

void Viewer::changeAlphaCarbonList() {
  if (!mol) {
    qWarning() << " Load a molecule first !";
    popDialog("Warning", "Please load a molecule first !", this, QMessageBox::Warning, 1, "OK");
    return;
  }
  // Clearing the flag first makes the toggle below always attempt to switch on, so the frames are
  // rebuilt from the current settings.
  ssShown = false;
  showAlphaCarbonChain();
}

// These slots only pass a limit to the molecule; they rebuild neither the frames nor the list.
void Viewer::changeMolPhiMinH(int p) { if (mol) mol->setHelixPhiMin(p); }
void Viewer::changeMolPhiMaxH(int p) { if (mol) mol->setHelixPhiMax(p); }
void Viewer::changeMolPsiMinH(int p) { if (mol) mol->setHelixPsiMin(p); }
void Viewer::changeMolPsiMaxH(int p) { if (mol) mol->setHelixPsiMax(p); }
void Viewer::changeMolMeanDistH(double d) { if (mol) mol->setHelixMeanDist(float(d)); }
void Viewer::changeMolStdDerivH(double d) { if (mol) mol->setHelixDistSd(float(d)); }
void Viewer::changeMolPhiMinS(int p) { if (mol) mol->setSheetPhiMin(p); }
void Viewer::changeMolPhiMaxS(int p) { if (mol) mol->setSheetPhiMax(p); }
void Viewer::changeMolPsiMinS(int p) { if (mol) mol->setSheetPsiMin(p); }
void Viewer::changeMolPsiMaxS(int p) { if (mol) mol->setSheetPsiMax(p); }
void Viewer::changeMolMeanDistS(double d) { if (mol) mol->setSheetMeanDist(float(d)); }
void Viewer::changeMolStdDerivS(double d) { if (mol) mol->setSheetDistSd(float(d)); }

void Viewer::setAlphaCarbonDisplayList() {
  if (!mol) return;
  QElapsedTimer timer;
  timer.start();
  drawgeom::CartoonStyle style;
  // The three arrays share one order, loop, helix, sheet, turn, and the index k below depends on
  // it.
  const float small[4] = {getLoopSmallRad(), getHelixSmallRad(), getSheetSmallRad(), getTurnSmallRad()};
  const float big[4] = {getLoopBigRad(), getHelixBigRad(), getSheetBigRad(), getTurnBigRad()};
  const QColor colour[4] = {getLoopColor(), getHelixColor(), getSheetColor(), getTurnColor()};
  for (int k = 0; k < 4; ++k) {
    style.smallRadius[k] = small[k];
    style.bigRadius[k] = big[k];
    style.colour[k] = colour[k];
  }
  style.smoothing = getSsSmoothing();
  // The tubes are ready before the list is opened, so only drawing calls stand between beginList
  // and endList.
  const QList<drawgeom::CartoonTube> tubes = drawgeom::buildCartoonTubes(ssFrames, style);
  if (!beginList(index_protein, "setAlphaCarbonDisplayList")) return;
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glEnable(GL_NORMALIZE);
  glEnable(GL_LIGHTING);
  if (!tubes.isEmpty()) {
    drawscene::drawCartoon(tubes);
    qDebug() << "Secondary structures display done in " << timer.elapsed() << "ms";
  }
  glDisable(GL_NORMALIZE);
  glDisable(GL_LIGHTING);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  endList();
  update();
}
