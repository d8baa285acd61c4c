/*
 * Turns the choices of a tab into drawing modes of the viewer, separately for the valence,
 * multipolar and kappa constraints. The constructor first sets the radio buttons from the modes
 * the viewer already has and then connects the signals. After that control runs one way: a click
 * calls a slot, which hands one mode to the viewer, while the resolution bar feeds the viewer
 * directly.
 */
#include "display/ConstraintsManager.h"

#include "viewer/Viewer.h"

namespace {
// The mode is the index into the array: 0 checks twoColors, 1 spheres and 2 rings, so callers must
// pass the buttons in that order. Any other mode changes nothing.
void select(int mode, QRadioButton* twoColors, QRadioButton* spheres, QRadioButton* rings) {
  QRadioButton* b[] = {twoColors, spheres, rings};
  if (mode >= 0 && mode < 3) b[mode]->setChecked(true);
}
}  // namespace

ConstraintsManager::ConstraintsManager(Viewer* view, QWidget* parent) : QFrame(parent), view_(view) {
  setupUi(this);
  select(view_->getValenceViewMode(), val_2colors, val_sphere, val_ring);
  select(view_->getMultipolarViewMode(), mul_2colors, mul_sphere, mul_ring);
  select(view_->getKappaViewMode(), kap_2colors, kap_sphere, kap_ring);
  connectAll();
}

void ConstraintsManager::connectAll() {
  // clicked() comes from the user and not from setChecked(), so showing a mode never sends it back
  // to the viewer.
  connect(val_2colors, SIGNAL(clicked()), this, SLOT(enableVal2Colors()));
  connect(val_ring, SIGNAL(clicked()), this, SLOT(enableValRings()));
  connect(val_sphere, SIGNAL(clicked()), this, SLOT(enableValSpheres()));
  connect(mul_2colors, SIGNAL(clicked()), this, SLOT(enableMul2Colors()));
  connect(mul_ring, SIGNAL(clicked()), this, SLOT(enableMulRings()));
  connect(mul_sphere, SIGNAL(clicked()), this, SLOT(enableMulSpheres()));
  connect(kap_2colors, SIGNAL(clicked()), this, SLOT(enableKap2Colors()));
  connect(kap_ring, SIGNAL(clicked()), this, SLOT(enableKapRings()));
  connect(kap_sphere, SIGNAL(clicked()), this, SLOT(enableKapSpheres()));
  connect(resolutionBar, SIGNAL(valueChanged(int)), view_, SLOT(setConstraintResolution(int)));
}

// Nothing of this tab is a display preference: a reset leaves it.
void ConstraintsManager::init() {}

void ConstraintsManager::enableVal2Colors() { view_->setValenceDisplayMode(TWO_COLORS); }
void ConstraintsManager::enableValSpheres() { view_->setValenceDisplayMode(LINE_SPHERES); }
void ConstraintsManager::enableValRings() { view_->setValenceDisplayMode(RINGS); }
void ConstraintsManager::enableMul2Colors() { view_->setMultipolarDisplayMode(TWO_COLORS); }
void ConstraintsManager::enableMulSpheres() { view_->setMultipolarDisplayMode(LINE_SPHERES); }
void ConstraintsManager::enableMulRings() { view_->setMultipolarDisplayMode(RINGS); }
void ConstraintsManager::enableKap2Colors() { view_->setKappaDisplayMode(TWO_COLORS); }
void ConstraintsManager::enableKapSpheres() { view_->setKappaDisplayMode(LINE_SPHERES); }
void ConstraintsManager::enableKapRings() { view_->setKappaDisplayMode(RINGS); }
