/*
 * Keeps a box as two opposite corners in cell fractions and derives from them the point counts,
 * the steps and the eight orthogonal corners of two drawn boxes. The fit slots take their corners
 * from the model or the scene and hand them to fitBoxTo, which widens them by the margins; typed
 * extents enter through changeExtremesPts without that widening. Both paths refresh each axis
 * through changeN and end in updateBox, which emits boxChanged. Margins and counts are read back
 * from the widgets, so the widgets are part of the state. User edits have no effect until
 * connectAll has run.
 */
#include "maps/Box3d.h"

#include <QCheckBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExpValidator>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "commons/UsefullFunctions.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"

// The members are raw pointers without a value until this has run. Labels created without a parent
// are adopted by w through its layout.
void Ui_Box3d::setupUi(QWidget* w) {
  w->setWindowTitle("Form");
  w->setFixedSize(366, 230);
  QFont small = w->font();
  small.setPointSize(8);
  w->setFont(small);
  auto* g = new QGridLayout(w);
  auto named = [](QWidget* x, const char* n) {
    x->setObjectName(n);
    return x;
  };
  g->addWidget(new QLabel("Map Sampling : "), 1, 0);
  const char* heads[3] = {"Nx", "Ny", "Nz"};
  // Pointers to the member pointers let one loop create the three axes. Each axis takes two grid
  // columns, so y (a = 1) starts at column 3.
  QSpinBox** spins[3] = {&nx_spin, &ny_spin, &nz_spin};
  const char* spinNames[3] = {"nx_spin", "ny_spin", "nz_spin"};
  QLabel** stepLabels[3] = {&dx, &dy, &dz};
  const char* stepNames[3] = {"dx", "dy", "dz"};
  const char* stepHeads[3] = {"dx =", "dy =", "dz ="};
  for (int a = 0; a < 3; ++a) {
    auto* h = new QLabel(heads[a]);
    h->setAlignment(Qt::AlignCenter);
    g->addWidget(h, 0, 1 + 2 * a, 1, 2);
    *spins[a] = new QSpinBox(w);
    // The count starts at 2 because a step needs two points: boxGrid divides by n - 1.
    named(*spins[a], spinNames[a]);
    (*spins[a])->setRange(2, 999);
    (*spins[a])->setValue(2);
    g->addWidget(*spins[a], 1, 1 + 2 * a, 1, 2);
    g->addWidget(new QLabel(stepHeads[a]), 2, 1 + 2 * a);
    *stepLabels[a] = new QLabel("0,100");
    named(*stepLabels[a], stepNames[a]);
    g->addWidget(*stepLabels[a], 2, 2 + 2 * a);
  }
  // A fixed locale keeps the dot as decimal separator in the margin boxes whatever the system
  // locale is.
  auto usLocale = QLocale(QLocale::English, QLocale::UnitedStates);
  g->addWidget(new QLabel("Margin around (selected) atoms : "), 3, 0, 1, 4);
  margin_spin = new QDoubleSpinBox(w);
  named(margin_spin, "margin_spin");
  margin_spin->setLocale(usLocale);
  margin_spin->setDecimals(1);
  margin_spin->setSingleStep(0.1);
  margin_spin->setValue(2.0);
  g->addWidget(margin_spin, 3, 4);
  g->addWidget(new QLabel("A"), 3, 5);
  g->addWidget(new QLabel("Extra margin to include atoms contributions : "), 4, 0, 1, 4);
  contrib_margin_spin = new QDoubleSpinBox(w);
  named(contrib_margin_spin, "contrib_margin_spin");
  contrib_margin_spin->setToolTip("Margin around selection for property computation");
  contrib_margin_spin->setLocale(usLocale);
  contrib_margin_spin->setDecimals(1);
  contrib_margin_spin->setSingleStep(0.1);
  contrib_margin_spin->setValue(0);
  g->addWidget(contrib_margin_spin, 4, 4);
  g->addWidget(new QLabel("A"), 4, 5);
  g->addWidget(new QLabel("3D box corners coordinates along cell axes : "), 5, 0, 1, 5);
  boxvisib_check = new QCheckBox("Show/hide box", w);
  named(boxvisib_check, "boxvisib_check");
  boxvisib_check->setLayoutDirection(Qt::RightToLeft);
  boxvisib_check->setChecked(true);
  g->addWidget(boxvisib_check, 5, 5, 1, 2);
  QLineEdit** fields[6] = {&ui_xmin, &ui_ymin, &ui_zmin, &ui_xmax, &ui_ymax, &ui_zmax};
  const char* fieldNames[6] = {"ui_xmin", "ui_ymin", "ui_zmin", "ui_xmax", "ui_ymax", "ui_zmax"};
  const char* fieldHeads[6] = {"Xmin=", "Ymin=", "Zmin=", "Xmax=", "Ymax=", "Zmax="};
  // The first three fields are the minima, the last three the maxima: f / 3 gives the row and f %
  // 3 the axis. So f = 4 is Ymax, in row 7, with its label in column 2 and its field in column 3.
  for (int f = 0; f < 6; ++f) {
    g->addWidget(new QLabel(fieldHeads[f]), 6 + f / 3, 2 * (f % 3));
    *fields[f] = new QLineEdit("0,00", w);
    named(*fields[f], fieldNames[f]);
    (*fields[f])->setFixedWidth(50);
    g->addWidget(*fields[f], 6 + f / 3, 2 * (f % 3) + 1);
  }
  g->addWidget(new QLabel("Fit to :"), 8, 0);
  selbutton = new QPushButton("Selection", w);
  named(selbutton, "selbutton");
  cellbutton = new QPushButton("Cell", w);
  named(cellbutton, "cellbutton");
  molbutton = new QPushButton("Molecule", w);
  named(molbutton, "molbutton");
  for (QPushButton* b : {selbutton, cellbutton, molbutton}) b->setMaximumWidth(70);
  g->addWidget(selbutton, 8, 1);
  g->addWidget(cellbutton, 8, 2);
  g->addWidget(molbutton, 8, 3);
  usesel = new QCheckBox("Use\nSelection", w);
  named(usesel, "usesel");
  usesel->setLayoutDirection(Qt::RightToLeft);
  usesel->setChecked(true);
  g->addWidget(usesel, 8, 4, 1, 2);
}

Box3d::Box3d(Viewer* v, QWidget* parent)
    : QWidget(parent), viewer(v), corners(8, 3, arma::fill::zeros), contribcorners(8, 3, arma::fill::zeros) {
  ui.setupUi(this);
  // Accepts an optional sign and a number that ends in a digit: "-3", ".5" and "1.25" pass, "2."
  // and "1e3" do not. A line edit emits editingFinished only for acceptable text, so
  // changeExtremesPts gets input that toFloat can read.
  const QRegExp number_re("^[-+]?\\d*\\.?\\d+$");
  for (QLineEdit* e : {ui.ui_xmin, ui.ui_ymin, ui.ui_zmin, ui.ui_xmax, ui.ui_ymax, ui.ui_zmax})
    e->setValidator(new QRegExpValidator(number_re, e));
  // Both boxes belong to this object and go with it in the destructor; the getters lend the bare
  // pointers, which must not outlive it.
  vzbox = new armabox;
  vzcontribbox = new armabox;
  const QColor tools = viewer ? viewer->getToolscolor() : QColor(Qt::white);
  vzbox->setColor(tools);
  vzcontribbox->setColor(tools);
}

Box3d::~Box3d() {
  delete vzbox;
  delete vzcontribbox;
}

// Kept apart from the constructor: values set before this call, by setMargins for instance, start
// no refit.
void Box3d::connectAll() {
  connect(ui.margin_spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &Box3d::changeMargin);
  connect(ui.contrib_margin_spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &Box3d::changeMargin);
  connect(ui.nx_spin, QOverload<int>::of(&QSpinBox::valueChanged), this, &Box3d::changeNx);
  connect(ui.ny_spin, QOverload<int>::of(&QSpinBox::valueChanged), this, &Box3d::changeNy);
  connect(ui.nz_spin, QOverload<int>::of(&QSpinBox::valueChanged), this, &Box3d::changeNz);
  // editingFinished comes on Return or loss of focus, not on each key, so a half-typed number is
  // not compared with its opposite bound.
  for (QLineEdit* e : {ui.ui_xmin, ui.ui_ymin, ui.ui_zmin, ui.ui_xmax, ui.ui_ymax, ui.ui_zmax})
    connect(e, &QLineEdit::editingFinished, this, &Box3d::changeExtremesPts);
  connect(ui.selbutton, &QPushButton::clicked, this, &Box3d::fitBoxToSel);
  connect(ui.cellbutton, &QPushButton::clicked, this, &Box3d::fitBoxToCell);
  connect(ui.molbutton, &QPushButton::clicked, this, &Box3d::fitBoxToMol);
  // stateChanged also reports changes made by code, so the setChecked(true) of a fit makes a
  // hidden box visible again.
  connect(ui.boxvisib_check, &QCheckBox::stateChanged, this, &Box3d::boxVisibility);
}

void Box3d::setMargins(float margin, float extra) {
  ui.margin_spin->setValue(double(margin));
  ui.contrib_margin_spin->setValue(double(extra));
}

// Example for one axis: lo 0.98, hi 5.98, n 51 and cell 10.04 give a box step of 0.1, then
// round(100.4) = 100 parts and a step of 0.1004. The first index is round(9.76) = 10 and the last
// is 60.
BoxGrid boxGrid(const arma::fvec3& lo, const arma::fvec3& hi, const arma::ivec3& n, const arma::fvec3& cell) {
  BoxGrid g;
  g.ok = true;
  for (arma::uword a = 0; a < 3; ++a) {
    const double edge = double(hi(a)) - double(lo(a));
    // The negated comparisons also reject NaN. A bad axis keeps its zeros and clears ok, while the
    // other axes are still worked out, so a caller may use the step of one good axis.
    if (!(edge > 0.0) || n(a) < 2 || !(cell(a) > 0.0f)) {
      g.ok = false;
      continue;
    }
    const double boxStep = edge / double(n(a) - 1);
    const long parts = std::lround(double(cell(a)) / boxStep);
    // No whole part fits when the cell edge is under half the box step, as with cell 3 and step
    // 10. The box step is then kept and perCell is held at 1, which avoids a division by zero.
    const double step = parts > 0 ? double(cell(a)) / double(parts) : boxStep;
    g.perCell(a) = arma::sword(std::max(1L, parts));
    g.step(a) = float(step);
    g.first(a) = arma::sword(std::lround(double(lo(a)) / step));
    // The last index is inclusive: n points span n - 1 steps.
    g.last(a) = g.first(a) + n(a) - 1;
  }
  return g;
}

// An axis other than 0 or 1 is taken as z, here and in stepLabel.
QSpinBox* Box3d::countBox(int a) const { return a == 0 ? ui.nx_spin : a == 1 ? ui.ny_spin : ui.nz_spin; }
QLabel* Box3d::stepLabel(int a) const { return a == 0 ? ui.dx : a == 1 ? ui.dy : ui.dz; }

// Every fit reads the model's cell: without a model there is nothing to fit.
void Box3d::fitBoxTo(arma::fvec3 lower, arma::fvec3 upper) {
  Molecule* mol = viewer ? viewer->getMol() : nullptr;
  if (!mol) return;
  cellLengths = {mol->getADimension(), mol->getBDimension(), mol->getCDimension()};
  const arma::fmat33 m = mol->getFracToOrth();
  // The corners come in as cell fractions and without margin; lowerOrth and upperOrth keep that
  // bare extent in orthogonal coordinates.
  boxMin = contribMin = lower;
  boxMax = contribMax = upper;
  lowerOrth = m * lower;
  upperOrth = m * upper;
  const float mg = float(ui.margin_spin->value()), extra = float(ui.contrib_margin_spin->value());
  // The margins are lengths along the axes, so dividing by the cell edge makes them fractions: 2
  // on an edge of 10 is 0.2. The extra margin comes on top of the ordinary one, so an extra 1 puts
  // the contribution box 0.3 out.
  marginFrac = arma::fvec3{mg, mg, mg} / cellLengths;
  contribMarginFrac = arma::fvec3{extra, extra, extra} / cellLengths + marginFrac;
  boxMin -= marginFrac;
  boxMax += marginFrac;
  contribMin -= contribMarginFrac;
  contribMax += contribMarginFrac;
  steps.fill(defaultstep);
  for (int a = 0; a < 3; ++a) stepLabel(a)->setText(QString::number(double(defaultstep), 'g', 6));
  const arma::fvec3 e = getEdgesLengths();
  counts = e / defaultstep;
  for (int a = 0; a < 3; ++a) {
    QSpinBox* s = countBox(a);
    // The signal is blocked because changeN is called explicitly below; relying on it would miss
    // an axis whose count stays the same. The spin box also clamps the count to 2 to 999, and
    // changeN reads back the clamped value.
    const QSignalBlocker block(s);
    s->setValue(int(counts(a)));
    // The step follows the count that the box holds, changed or not, so
    // that step times count is the edge on every axis.
    changeN(a);
  }
  const QLineEdit* lo[3] = {ui.ui_xmin, ui.ui_ymin, ui.ui_zmin};
  const QLineEdit* hi[3] = {ui.ui_xmax, ui.ui_ymax, ui.ui_zmax};
  for (int a = 0; a < 3; ++a) {
    // The fields show lengths along the cell axes, not fractions; changeExtremesPts divides by the
    // same edges when it reads them.
    const_cast<QLineEdit*>(lo[a])->setText(QString::number(double(boxMin(a) * cellLengths(a)), 'f', 2));
    const_cast<QLineEdit*>(hi[a])->setText(QString::number(double(boxMax(a) * cellLengths(a)), 'f', 2));
  }
  updateBox();
}

void Box3d::fitBoxToSel() {
  if (!viewer || !viewer->getMol()) return;
  const arma::fvec3 lo = viewer->getarmaSelfMin(), hi = viewer->getarmaSelfMax();
  // Two zero corners are taken as an empty selection. The warning does not stop the fit, which
  // then gives a box round the origin made of the margins alone.
  if (!arma::any(lo) && !arma::any(hi)) qWarning() << " Selection is empty ! ";
  fitBoxTo(lo, hi);
  ui.boxvisib_check->setChecked(true);
}

void Box3d::fitBoxToCell() {
  if (!viewer || !viewer->getMol()) return;
  ui.boxvisib_check->setChecked(true);
  // The whole cell runs from 0 to 1 in fractions; the margin is still added, so the box reaches
  // beyond the cell unless the margin is 0.
  fitBoxTo(arma::fvec3{0, 0, 0}, arma::fvec3{1, 1, 1});
}

void Box3d::fitBoxToMol() {
  Molecule* mol = viewer ? viewer->getMol() : nullptr;
  if (!mol) return;
  ui.boxvisib_check->setChecked(true);
  fitBoxTo(mol->getfMin(), mol->getfMax());
}

void Box3d::fitBoxToScene() {
  Molecule* mol = viewer ? viewer->getMol() : nullptr;
  if (!mol) return;
  const qglviewer::Vec c = viewer->camera()->sceneCenter();
  const double r = double(viewer->camera()->sceneRadius());
  // Half of the radius on each side gives a cube whose edge equals the scene radius: a radius of
  // 20 reaches 10 either way from the centre.
  const qglviewer::Vec half(r / 2, r / 2, r / 2);
  const arma::fmat33 o2f = mol->getOrthToFrac();
  fitBoxTo(o2f * vec2fvec3(c - half), o2f * vec2fvec3(c + half));
}

arma::fvec3 Box3d::getEdgesLengths() {
  Molecule* mol = viewer ? viewer->getMol() : nullptr;
  if (!mol) return arma::fvec3{1, 1, 1};
  const arma::fmat33 m = mol->getFracToOrth();
  // The path p0, p1, p2, p3 changes one fraction at a time, so each leg follows one cell axis.
  // Measuring the legs after the change to orthogonal coordinates keeps the lengths right in an
  // oblique cell.
  const arma::fvec3 p0 = boxMin, p1{boxMax(0), boxMin(1), boxMin(2)}, p2{boxMax(0), boxMax(1), boxMin(2)},
                    p3 = boxMax;
  const arma::fvec3 e{arma::norm(m * (p1 - p0)), arma::norm(m * (p2 - p1)), arma::norm(m * (p3 - p2))};
  std::cout << " Box3D edges length = " << std::endl
            << e(0) << std::endl
            << e(1) << std::endl
            << e(2) << std::endl;
  return e;
}

// Needs boxMin and boxMax to be up to date, since both the edge length and the grid step come from
// them.
void Box3d::changeN(int a) {
  const arma::fvec3 e = getEdgesLengths();
  counts(a) = float(countBox(a)->value());
  // The step of the grid the box makes (boxGrid), as every job takes it.
  steps(a) = e(a) / std::max(1.0f, counts(a) - 1.0f);
  // The cell edges are zero until a first fit or typed extent, and after resetAll; the plain edge
  // / (n - 1) step stands then.
  if (cellLengths(a) > 0.0f) {
    const arma::fvec3 lo = boxMin % cellLengths, hi = boxMax % cellLengths;
    const arma::ivec3 n{countBox(0)->value(), countBox(1)->value(), countBox(2)->value()};
    const BoxGrid g = boxGrid(lo, hi, n, cellLengths);
    // The step of this axis is tested instead of g.ok, which would also be false because of a bad
    // value on another axis.
    if (g.step(a) > 0.0f) steps(a) = g.step(a);
  }
  stepLabel(a)->setText(QString::number(double(steps(a)), 'f', 4));
}

void Box3d::changeMargin() {
  if (!viewer || !viewer->getMol()) return;
  // Taking off the margin of the last fit gives back the bare extent, to which fitBoxTo adds the
  // new margin. Without this the box would grow with each change: boxMin -0.2 with marginFrac 0.2
  // returns to 0 first.
  fitBoxTo(boxMin + marginFrac, boxMax - marginFrac);
}

void Box3d::fillCorners(arma::fmat& m, const arma::fvec3& lo, const arma::fvec3& hi) const {
  // Rows 0 to 3 go round the face at the lower second coordinate, and rows 4 to 7 repeat that
  // circuit at the upper one, so row r + 4 faces row r.
  const int pick[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}};
  for (int r = 0; r < 8; ++r)
    for (int a = 0; a < 3; ++a) m(arma::uword(r), arma::uword(a)) = pick[r][a] ? hi(a) : lo(a);
}

void Box3d::updateBox() {
  Molecule* mol = viewer ? viewer->getMol() : nullptr;
  if (!mol) return;
  // The transpose formed first: the product with a transposed 3x3 trips a
  // false uninitialised-value warning inside armadillo at -O3.
  const arma::fmat33 mt = mol->getFracToOrth().t();
  fillCorners(corners, boxMin, boxMax);
  fillCorners(contribcorners, contribMin, contribMax);
  // The corners are rows, so the matrix is applied from the right as its transpose. fillCorners
  // must come first on each update, as the product overwrites the fractions in place.
  corners = corners * mt;
  contribcorners = contribcorners * mt;
  vzbox->setedges(corners);
  vzcontribbox->setedges(contribcorners);
  emit boxChanged(true);
}

// The drawn boxes are reset in place: the view may still hold them.
void Box3d::resetAll() {
  // The margins come first because a changed value may run changeMargin, and its refit would fill
  // again what is zeroed below.
  ui.margin_spin->setValue(2.0);
  ui.contrib_margin_spin->setValue(0.0);
  corners.zeros();
  contribcorners.zeros();
  boxMin.zeros();
  boxMax.zeros();
  lowerOrth.zeros();
  upperOrth.zeros();
  counts.zeros();
  steps.zeros();
  cellLengths.zeros();
  const QColor tools = viewer ? viewer->getToolscolor() : QColor(Qt::white);
  vzbox->setColor(tools);
  vzcontribbox->setColor(tools);
  qDebug() << " In resetAll Box3D";
  vzbox->setedges(corners);
  qDebug() << " In resetAll Box3D2";
  vzcontribbox->setedges(corners);
  for (int a = 0; a < 3; ++a) {
    // Without the blocker, changeN would run on the emptied box and write a step into the label.
    const QSignalBlocker block(countBox(a));
    countBox(a)->setValue(2);
    stepLabel(a)->clear();
  }
  for (QLineEdit* e : {ui.ui_xmin, ui.ui_ymin, ui.ui_zmin, ui.ui_xmax, ui.ui_ymax, ui.ui_zmax}) e->clear();
}

void Box3d::boxVisibility(int state) {
  if (!viewer || !viewer->getMol()) return;
  // 2 is Qt::Checked and 0 is Qt::Unchecked; the partial state leaves the flag as it is.
  if (state == 2) viewer->set_showvz3d(true);
  else if (state == 0) viewer->set_showvz3d(false);
  viewer->update();
}

void Box3d::changeExtremesPts() {
  Molecule* mol = viewer ? viewer->getMol() : nullptr;
  if (!mol) return;
  const arma::fvec3 cl{mol->getADimension(), mol->getBDimension(), mol->getCDimension()};
  cellLengths = cl;
  QLineEdit* lo[3] = {ui.ui_xmin, ui.ui_ymin, ui.ui_zmin};
  QLineEdit* hi[3] = {ui.ui_xmax, ui.ui_ymax, ui.ui_zmax};
  const char* warn[3] = {" Xmin cannot be greater than Xmax !", " Ymin cannot be greater than Ymax !",
                         " Zmin cannot be greater than Zmax !"};
  arma::fvec3 mn, mx;
  for (int a = 0; a < 3; ++a) {
    mn(a) = lo[a]->text().toFloat();
    mx(a) = hi[a]->text().toFloat();
    // Equal bounds are refused too, since a grid needs a positive edge. Nothing has been stored at
    // this point, so boxMin and boxMax still hold the last accepted box, from which the texts of
    // the axis are restored.
    if (mn(a) >= mx(a)) {
      qWarning() << warn[a];
      lo[a]->setText(QString::number(double(boxMin(a) * cl(a)), 'f', 2));
      hi[a]->setText(QString::number(double(boxMax(a) * cl(a)), 'f', 2));
      return;
    }
  }
  boxMin = mn / cl;
  boxMax = mx / cl;
  contribMin = boxMin;
  contribMax = boxMax;
  {
    // The typed box is the box: no refit with the extra margin.
    const QSignalBlocker block(ui.contrib_margin_spin);
    ui.contrib_margin_spin->setValue(0);
  }
  // With no extra margin the contribution margin equals the ordinary one, as fitBoxTo would
  // compute it.
  contribMarginFrac = marginFrac;
  const arma::fmat33 m = mol->getFracToOrth();
  lowerOrth = m * boxMin;
  upperOrth = m * boxMax;
  for (int a = 0; a < 3; ++a) {
    const QSignalBlocker block(countBox(a));
    countBox(a)->setValue(int(std::trunc(std::trunc(upperOrth(a) - lowerOrth(a)) / defaultstep)));
  }
  // The count signals were blocked above, so the steps are refreshed here, after boxMin, boxMax
  // and the three counts are in place.
  changeNx();
  changeNy();
  changeNz();
  updateBox();
}
