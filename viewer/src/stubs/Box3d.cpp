/*
 * Turns limits typed along the three cell axes into the eight Cartesian corners of a map box. The
 * text fields are the shared state: fitBoxToScene writes them from the atom positions, then
 * updateBox reads them back, sets the corners and emits boxChanged. User edits reach updateBox
 * only once connectAll has been called.
 */
#include "stubs/Box3d.h"

#include <QLocale>

#include <cmath>

#include "molecule/Atom.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"

Box3d::Box3d(Viewer* viewer, QWidget* parent) : QWidget(parent), viewer_(viewer) {
  auto* g = new QGridLayout(this);
  QSpinBox** spins[3] = {&nx_spin, &ny_spin, &nz_spin};
  QLineEdit** lo[3] = {&ui_xmin, &ui_ymin, &ui_zmin};
  QLineEdit** hi[3] = {&ui_xmax, &ui_ymax, &ui_zmax};
  for (int a = 0; a < 3; ++a) {
    *spins[a] = new QSpinBox(this);
    (*spins[a])->setRange(2, 999);
    (*spins[a])->setValue(2);
    *lo[a] = new QLineEdit("0.0", this);
    *hi[a] = new QLineEdit("1.0", this);
    g->addWidget(*lo[a], a, 0);
    g->addWidget(*hi[a], a, 1);
    g->addWidget(*spins[a], a, 2);
  }
  usesel = new QCheckBox("Use\nSelection", this);
  label_14 = new QLabel("Extra margin to include atoms contributions : ", this);
  contrib_margin_spin = new QDoubleSpinBox(this);
  label_31 = new QLabel("A", this);
  g->addWidget(usesel, 3, 0);
  g->addWidget(label_14, 4, 0);
  g->addWidget(contrib_margin_spin, 4, 1);
  g->addWidget(label_31, 4, 2);
}

void Box3d::connectAll() {
  for (QLineEdit* e : {ui_xmin, ui_ymin, ui_zmin, ui_xmax, ui_ymax, ui_zmax})
    connect(e, &QLineEdit::editingFinished, this, &Box3d::updateBox);
  for (QSpinBox* s : {nx_spin, ny_spin, nz_spin}) connect(s, &QSpinBox::editingFinished, this, &Box3d::updateBox);
}

// The molecule's extent along the cell axes with 3 A around it.
void Box3d::fitBoxToScene() {
  const Molecule* mol = viewer_ ? viewer_->getMol() : nullptr;
  if (!mol || mol->getNbAtoms() == 0) return;
  const arma::fmat33 o2f = mol->getOrthToFrac();
  const arma::fvec3 len = mol->getCellLengths();
  arma::fvec3 lo(arma::fill::value(1e30f)), hi(arma::fill::value(-1e30f));
  for (int i = 0; i < mol->getNbAtoms(); ++i) {
    // The matrix gives fractional coordinates; the element-wise % scales them to lengths along
    // each axis, so 0.25 on a 12 A axis becomes 3 A.
    const arma::fvec3 f = (o2f * mol->getAtom(i)->getCoords()) % len;
    lo = arma::min(lo, f);
    hi = arma::max(hi, f);
  }
  QLineEdit* l[3] = {ui_xmin, ui_ymin, ui_zmin};
  QLineEdit* h[3] = {ui_xmax, ui_ymax, ui_zmax};
  QSpinBox* n[3] = {nx_spin, ny_spin, nz_spin};
  for (int a = 0; a < 3; ++a) {
    const float a0 = lo(arma::uword(a)) - 3.0f, a1 = hi(arma::uword(a)) + 3.0f;
    l[a]->setText(QLocale::c().toString(a0, 'f', 3));
    h[a]->setText(QLocale::c().toString(a1, 'f', 3));
    // Points are intervals plus one: atoms spanning 0 to 4 A give limits -3 and 7, so a 0.2 A step
    // makes 50 intervals and 51 points. Past 999 points the clamp wins and the spacing grows
    // beyond step_.
    n[a]->setValue(std::min(999, std::max(2, int(std::lround((a1 - a0) / step_)) + 1)));
  }
  // setText does not fire editingFinished, so the box is refreshed by hand, once all fields are
  // set.
  updateBox();
}

void Box3d::updateBox() {
  const Molecule* mol = viewer_ ? viewer_->getMol() : nullptr;
  if (!mol) return;
  const QLocale c = QLocale::c();
  const arma::fvec3 len = mol->getCellLengths();
  // Text that is not a number in the C locale reads as 0.
  const arma::fvec3 lo{c.toFloat(ui_xmin->text()), c.toFloat(ui_ymin->text()), c.toFloat(ui_zmin->text())};
  const arma::fvec3 hi{c.toFloat(ui_xmax->text()), c.toFloat(ui_ymax->text()), c.toFloat(ui_zmax->text())};
  const arma::fmat33 f2o = mol->getFracToOrth();
  arma::fmat corners(8, 3);
  // Walks round the lower face, then the upper one in the same order, so corner i + 4 sits above
  // corner i.
  const int order[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  for (int i = 0; i < 8; ++i) {
    arma::fvec3 f;
    for (int a = 0; a < 3; ++a) f(arma::uword(a)) = (order[i][a] ? hi(arma::uword(a)) : lo(arma::uword(a))) / len(arma::uword(a));
    corners.row(arma::uword(i)) = (f2o * f).t();
  }
  box_.setedges(corners);
  emit boxChanged(true);
}
