/*
 * Implements the view's model handling: updateViewer and unloadMol set the molecule pointer that
 * the counts depend on, then schedule a repaint.
 */
#include "stubs/Viewer.h"

#include <QDir>

#include "commons/GlobalConfig.h"
#include "molecule/Criticalpoint.h"
#include "molecule/Molecule.h"

Viewer::Viewer(QWidget* parent, MyCamera*) : QGLViewer(parent), workdir_(QDir::homePath()) {
  selection_ = new advancedSelection(this);
  selection_->hide();
  setBackgroundColor(Qt::white);
  setForegroundColor(Qt::black);
}

Viewer::~Viewer() = default;

void Viewer::setWorkdir(QString dir) {
  workdir_ = dir;
  Global_Config->workdir = dir;
}

int Viewer::getNbAtoms() const { return mol_ ? mol_->getNbAtomsInModel() : 0; }

int Viewer::getCpCompo(int kind) const {
  int n = 0;
  for (const Criticalpoint* cp : cps_)
    if (cp->kind == kind) ++n;
  return n;
}

void Viewer::updateViewer(Molecule* mol, bool) {
  mol_ = mol;
  update();
}

void Viewer::unloadMol(bool) {
  // Only the pointer is dropped; the molecule is not deleted here. Both selections go with it,
  // since their ids would otherwise outlive the model.
  mol_ = nullptr;
  selection_->atoms.clear();
  cpSelection_.clear();
  update();
}

void Viewer::showAdvancedSelectionTool() { selection_->show(); }

void Viewer::mousePressEvent(QMouseEvent* event) {
  // Emitted first, so directly connected slots run before QGLViewer handles the press.
  if (event->button() == Qt::RightButton) emit clikedRight(event);
  QGLViewer::mousePressEvent(event);
}
