// The 3D grid dialog on the refined L-alanine of examples/first-run, with a
// scratch folder and the built VZerna.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include "jobs_support.h"
#include "maps/Box3d.h"
#include "maps/map3d.h"
#include "maps/vz3d.h"
#include "molecule/Atom.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"
#include "window_support.h"

struct Grid3dSession {
  JobFolder folder;
  RunningViewer viewer;
  Viewer* view;
  vz3d* d;
  Grid3dSession() {
    folder.copyExample("true.par");
    folder.configure();
    EXPECT_TRUE(viewer.window->loadZernaFile(folder.path("true.par"), false));
    folder.configure();
    view = viewer.window->getViewer();
    d = viewer.window->getVZ3D();
    d->updatevz3d();
  }
  Molecule* mol() const { return view->getMol(); }
  QString listing() const { return readText(folder.path("vzerna.out")); }
  // The box along the cell axes (angstrom) and its point counts.
  void setBox(const float lo[3], const float hi[3], int n) {
    Box3d* b = d->getBox();
    QLineEdit* low[3] = {b->ui.ui_xmin, b->ui.ui_ymin, b->ui.ui_zmin};
    QLineEdit* high[3] = {b->ui.ui_xmax, b->ui.ui_ymax, b->ui.ui_zmax};
    for (int a = 0; a < 3; ++a) {
      low[a]->setText(QString::number(lo[a], 'f', 2));
      high[a]->setText(QString::number(hi[a], 'f', 2));
    }
    for (QSpinBox* s : {b->ui.nx_spin, b->ui.ny_spin, b->ui.nz_spin}) s->setValue(n);
  }
  // A box round the atoms (cell-axis coordinates) with this margin.
  void boxAroundAtoms(float margin, int n) {
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    const arma::fvec6 c = mol()->getCell();
    for (int i = 0; i < mol()->getNbAtoms(); ++i) {
      const arma::fvec3 f = mol()->getAtom(i)->getFracCoords();
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], f(a) * c(a) - margin);
        hi[a] = std::max(hi[a], f(a) * c(a) + margin);
      }
    }
    setBox(lo, hi, n);
  }
  map3d* lastMap() const { return view->getNbMapsLoaded() ? view->getMap3D(view->getNbMapsLoaded() - 1) : nullptr; }
  void chooseProperty(int index) {
    d->maplist->setCurrentIndex(index);
    d->changeproperty(index);
  }
  void chooseType(int index) {
    d->type->setCurrentIndex(index);
    d->changemaptype(index);
  }
};

// Runs events until the dialog's in-viewer computation has ended.
inline bool waitComputing(vz3d* d, int ms = 120000) {
  QElapsedTimer t;
  t.start();
  while (d->isComputing() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  QCoreApplication::processEvents();
  return !d->isComputing();
}
