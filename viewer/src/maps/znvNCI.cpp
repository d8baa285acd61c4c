/*
 * Computes two maps from a chosen density map, the reduced gradient and the middle Hessian
 * eigenvalue, and adds both to the view. The launch slot looks up the map by the name in the combo
 * box, disables the page and hands over to buildNciIndexMap. That runs the grid loop in nciValues,
 * which touches no widgets and reports progress through a callback, then wraps the two value
 * arrays in new maps constructed from the density.
 */
#include "maps/znvNCI.h"

#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>

#include <cmath>

#include "maps/map3d.h"
#include "viewer/Viewer.h"

znvNCI::znvNCI(Viewer* v, QWidget* parent) : QWidget(parent), viewer(v) {
  setupUi(this);
  // Every map holds its density per Å³.
  cutOffBox->setSuffix(" e/\u00c5\u00b3");
  connect(launchButton, &QPushButton::clicked, this, &znvNCI::launchNciComputation);
  setEnabled(false);
}

void znvNCI::updateMapList(QStringList names) {
  // The chosen map stays chosen while it is loaded.
  const QString kept = mapBox->currentText();
  mapBox->clear();
  mapBox->addItems(names);
  if (names.contains(kept)) mapBox->setCurrentText(kept);
  setEnabled(mapBox->count() > 0);
}

void znvNCI::launchNciComputation() {
  QElapsedTimer timer;
  timer.start();
  map3d* density = viewer ? viewer->getMap3D(mapBox->currentText()) : nullptr;
  if (!density) return;
  // buildNciIndexMap processes events while it runs; the disabled page keeps the button from
  // starting a second run meanwhile.
  setEnabled(false);
  buildNciIndexMap(density);
  setEnabled(true);
  qDebug() << " NCI maps computed in " << timer.elapsed() << " ms";
}

void znvNCI::nciValues(const map3d& density, float cutOff, std::vector<float>& s, std::vector<float>& lambda2,
                       const std::function<void(int)>& tick) {
  const int n = density.getSize();
  s.assign(std::size_t(n), 0.0f);
  lambda2.assign(std::size_t(n), 0.0f);
  // At least 1, so that grids under 100 points do not take a remainder by zero below.
  const int percent = std::max(1, n / 100);
  for (int i = 0; i < n; ++i) {
    const float rho = density.valueAt(i);
    if (cutOff > rho) {
      // Where rho <= 0 the gradient has no meaning: the point reads as
      // outside the NCI region, like the dense one.
      if (rho > 0.0f) {
        const float g = 0.16162045f * arma::norm(density.gradientVectorAt(i));
        // For example rho = 0.125 gives a divisor of 0.0625, so g = 0.0125 reads as s = 0.2.
        s[std::size_t(i)] = float(double(g) / std::pow(double(rho), 4.0 / 3.0));
      } else {
        s[std::size_t(i)] = 1000000.0f;
      }
    } else {
      s[std::size_t(i)] = 1000000.0f;
    }
    // Border points, and those with a zero determinant, keep the 0 assigned above.
    if (!density.isOnBorder(i)) {
      const arma::fmat33 H = density.hessianMatrixAt(i);
      if (arma::det(H) != 0.0f) {
        arma::fvec l;
        // Averaging with the transpose makes the matrix symmetric for eig_sym, whose eigenvalues
        // come in ascending order: l(1) is the middle one.
        if (arma::eig_sym(l, arma::fmat(0.5f * (H + H.t()))) && l.n_elem == 3) lambda2[std::size_t(i)] = l(1);
      }
    }
    if (tick && i % percent == 0) tick(int(float(i) / float(n) * 100.0f));
  }
}

void znvNCI::buildNciIndexMap(map3d* density) {
  std::vector<float> s, l2;
  nciValues(*density, float(cutOffBox->value()), s, l2, [this](int p) {
    nciProgressBar->setValue(p);
    QApplication::processEvents();
  });
  auto* index = new map3d(*density, s);
  auto* colour = new map3d(*density, l2);
  // The reduced gradient has no unit; lambda2 is a curvature.
  index->setValuePower(0.0, "reduced gradient");
  colour->setValuePower(5.0, "lambda2");
  index->filecomment->setText("NCI Index of " + density->filecomment->text());
  colour->filecomment->setText("Coloration of NCI Index of " + density->filecomment->text());
  viewer->loadmap("NciIndex", index->mapType, index);
  viewer->loadmap("NciIndexColoration", colour->mapType, colour);
  // The loop ticks only at multiples of percent, so it can end short of 100.
  nciProgressBar->setValue(100);
}
