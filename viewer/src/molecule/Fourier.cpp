/*
 * Turns a set of structure-factor data into a map on a box chosen in the 3D view. The constructor
 * builds the form, embeds the box editor and, when a molecule is loaded, expands the data with its
 * symmetry operators. From then on, box changes go to the viewer through showBox3d, and the run
 * button starts makeFT. That method reads the form, derives a grid with boxGrid, has the data set
 * compute the values and hands the finished map to the viewer.
 */
#include "molecule/Fourier.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QLocale>
#include <QRegularExpressionValidator>

#include <cmath>
#include <iostream>

#include "commons/UsefullFunctions.h"
#include "maps/map3d.h"
#include "molecule/Molecule.h"
#include "maps/Box3d.h"
#include "viewer/Viewer.h"

fourier::fourier(Viewer* v, hkldata* data, QWidget* parent) : QWidget(parent), viewer(v), fourdata(data) {
  setupUi(this);
  // Accepts "12", "-0.5" and ".5", but not "5." or "1e3", because at least one digit must end the
  // text.
  const QRegularExpression number("^[-+]?\\d*\\.?\\d+$");
  for (QLineEdit* e : {smin, smax, sigcutt}) e->setValidator(new QRegularExpressionValidator(number, this));
  box3d = new Box3d(viewer, this);
  box3d->ui.usesel->hide();
  box3d->ui.contrib_margin_spin->hide();
  box3d->setDefaultstep(0.2f);
  box3d->fitBoxToScene();
  box3d->connectAll();
  static_cast<QGridLayout*>(layout())->addWidget(box3d, 6, 0);
  fourlabel->setText(fourdata->title);
  // Connected last, so the box changes made while fitting to the scene above do not reach
  // showBox3d.
  connectAll();
  if (viewer && viewer->getMol()) fourdata->expand_to_hemisphere(viewer->getMol()->getSymops());
}

fourier::~fourier() = default;

void fourier::connectAll() {
  connect(box3d, &Box3d::boxChanged, this, &fourier::showBox3d);
  connect(runbutton, &QPushButton::clicked, this, &fourier::makeFT);
}

// The viewer receives the current box even when show is false; only the flag decides whether it is
// displayed.
void fourier::showBox3d(bool show) {
  viewer->set_fourboxes(box3d->getvzbox());
  viewer->setFourDisplayList();
  viewer->set_showfour(show);
  viewer->updateView();
}

void fourier::makeFT() {
  const Molecule* mol = viewer ? viewer->getMol() : nullptr;
  if (!mol) return;
  const QLocale c = QLocale::c();
  bool allOk = true;
  // Reads with the C locale, so the decimal separator is a point whatever the system's language. A
  // field that fails gives 0 and clears allOk for good, so a single test after all the reads is
  // enough; an empty field counts as a failure.
  auto num = [&](const QString& t) {
    bool ok = false;
    const float v = c.toFloat(t.trimmed(), &ok);
    allOk = allOk && ok;
    return ok ? v : 0.0f;
  };
  const arma::fvec3 orig{num(box3d->ui.ui_xmin->text()), num(box3d->ui.ui_ymin->text()), num(box3d->ui.ui_zmin->text())};
  const arma::fvec3 ext{num(box3d->ui.ui_xmax->text()), num(box3d->ui.ui_ymax->text()), num(box3d->ui.ui_zmax->text())};
  const float s0 = num(smin->text()), s1 = num(smax->text()), sc = num(sigcutt->text());
  if (!allOk) qCritical() << " Something went wrong with map volume parameters ";
  const arma::ivec3 idim{box3d->ui.nx_spin->value(), box3d->ui.ny_spin->value(), box3d->ui.nz_spin->value()};
  const arma::fvec3 len = mol->getCellLengths();
  // The grid of the box as every job makes it (boxGrid).
  const BoxGrid g = boxGrid(orig, ext, idim, len);
  if (!allOk || !g.ok) {
    popDialog("Fourier map", "The map box is not valid: every upper corner must lie above its lower corner.", this,
              QMessageBox::Warning, 0);
    return;
  }
  const arma::fvec3 step = g.step;
  const arma::ivec3 isample = g.perCell, iorigin = g.first, iextend = g.last;
  arma::fvec3 f;
  // Box corners are lengths along the cell axes: 2.5 on an axis of length 10 gives the fraction
  // 0.25. The resulting Cartesian origin goes only to the debug line; the map is placed by iorigin
  // and iextend.
  for (arma::uword a = 0; a < 3; ++a) f(a) = orig(a) / len(a);
  const arma::fvec3 origin = mol->getFracToOrth() * f;
  auto show = [](const char* label, auto v) {
    std::cout << label << std::endl;
    for (arma::uword a = 0; a < 3; ++a) std::cout << v(a) << std::endl;
  };
  show("orig", orig);
  show("ext", ext);
  show("idim", idim);
  show("stepxyz", step);
  show("isample", isample);
  show("iorigin", iorigin);
  show("iextend", iextend);
  show("idim", idim);
  qDebug() << " box origin " << origin(0) << origin(1) << origin(2);
  QElapsedTimer timer;
  timer.start();
  fourdata->setLimits(s0, s1, sc);
  QString error;
  std::vector<float> values = fourdata->getFTgrid(nfobsspin->value(), nfcalcspin->value(), mol->getCellVolume(),
                                                  isample, iorigin, iextend, len, error);
  // Comes before the error test, so a failed synthesis resets the data set as well.
  fourdata->reset();
  if (!error.isEmpty()) {
    qCritical() << error;
    popDialog("Fourier map", error, this, QMessageBox::Warning, 0);
    return;
  }
  qDebug() << " before addmap fourier";
  auto* map = new map3d("FOUR", fourdata->title, values, isample, iorigin, iextend, mol->getCell(), false);
  viewer->addmap("FOUR", map);
  qDebug() << "addmap fourier done";
  std::cout << kInfoPrefix << " Fourier transform and Map generation for" << idim(0) * idim(1) * idim(2)
            << " grid points performed in " << timer.elapsed() / 1000.0 << " s" << std::endl;
}
