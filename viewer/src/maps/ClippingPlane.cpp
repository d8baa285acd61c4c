// The slice: geometry and sampling, display and panel, grid file export.
#include "maps/ClippingPlane.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QOpenGLContext>
#include <QPushButton>
#include <QRegExpValidator>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

#include <QGLViewer/manipulatedFrame.h>
#include <QGLViewer/qglviewer.h>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "commons/UsefullFunctions.h"
#include "maps/gradientFrame.h"
#include "maps/map3d.h"
#include "molecule/Atom.h"
#include "molecule/Molecule.h"

using qglviewer::Quaternion;
using qglviewer::Vec;

namespace {
// Slice numbers only grow: a number freed by a deleted slice is not given
// again, so no export overwrites another slice's file.
int lastSliceNumber = 0;

// A null vector comes back unchanged instead of being divided by zero; orient recognises it by its
// length.
Vec unit(const Vec& v) {
  const double n = v.norm();
  return n > 0 ? v / n : v;
}

arma::fvec3 toF(const Vec& v) { return arma::fvec3{float(v.x), float(v.y), float(v.z)}; }

// The value is set before connectAll has run, so building the form starts no recompute.
QDoubleSpinBox* extentBox(QWidget* parent, double value) {
  auto* b = new QDoubleSpinBox(parent);
  b->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  b->setDecimals(1);
  b->setRange(-100, 100);
  b->setSingleStep(0.1);
  b->setFixedSize(58, 22);
  b->setValue(value);
  return b;
}
}  // namespace

void Ui_clippingplane::setupUi(QWidget* w) {
  w->setObjectName("clippingplane");
  w->setWindowTitle("Form");
  w->resize(717, 427);
  auto named = [](QWidget* x, const char* n) { x->setObjectName(n); };
  auto* top = new QGridLayout(w);
  groupBox = new QGroupBox("Plane Geometry", w);
  named(groupBox, "groupBox");
  auto* g = new QGridLayout(groupBox);
  g->addWidget(new QLabel("Interpolation method :"), 0, 0);
  interpolationbox = new QComboBox(groupBox);
  named(interpolationbox, "interpolationbox");
  // The position in this list is the interpolation mode: changeInterpolation stores the index, and
  // 0, 1 and 2 are tested by number in getAll and sendgrid.
  interpolationbox->addItems({"Trilinear", "Tricubic", "Pure Tricubic"});
  interpolationbox->setToolTip(
      "You can select the method of interpolation used in the scalar field. The method applies on gradient and  plane "
      "sampling points computation. The Tricubic method is slower than Trilinear, but you can adjust the \"Plane "
      "sampling\" slider, if needed. ");
  g->addWidget(interpolationbox, 0, 1, 1, 4);
  g->addWidget(new QLabel("Plane sampling:"), 1, 0);
  planedensity = new QSlider(Qt::Horizontal, groupBox);
  named(planedensity, "planedensity");
  planedensity->setRange(0, 100);
  planedensity->setValue(30);
  planedensity->setToolTip(
      "Adjusts the number of points used to sample the plane. A low value can make the map slice displacement "
      "smoother. ");
  g->addWidget(planedensity, 1, 1, 1, 4);
  g->addWidget(new QLabel("Plane Extends : "), 2, 0);
  g->addWidget(new QLabel("X"), 2, 1);
  planex_spin_neg = extentBox(groupBox, -2);
  named(planex_spin_neg, "planex_spin_neg");
  planex_spin = extentBox(groupBox, 2);
  named(planex_spin, "planex_spin");
  g->addWidget(planex_spin_neg, 2, 2);
  g->addWidget(planex_spin, 2, 3);
  g->addWidget(new QLabel("Y"), 3, 1);
  planey_spin_neg = extentBox(groupBox, -2);
  named(planey_spin_neg, "planey_spin_neg");
  planey_spin = extentBox(groupBox, 2);
  named(planey_spin, "planey_spin");
  g->addWidget(planey_spin_neg, 3, 2);
  g->addWidget(planey_spin, 3, 3);
  g->addWidget(new QLabel("Plane Type : "), 4, 0);
  planebox = new QComboBox(groupBox);
  named(planebox, "planebox");
  // The order must match the cases of changeplane, which receives the index.
  planebox->addItems({"XY", "YZ", "ZX", "bXY", "bYZ", "bZX"});
  g->addWidget(planebox, 4, 1, 1, 2);
  plane_check = new QCheckBox("Show plane", groupBox);
  named(plane_check, "plane_check");
  plane_check->setChecked(true);
  g->addWidget(plane_check, 4, 3, 1, 2);
  g->addWidget(new QLabel("Prop. Value at plane center :"), 5, 0, 1, 2);
  propValue = new QLineEdit(groupBox);
  named(propValue, "propValue");
  g->addWidget(propValue, 5, 2, 1, 3);
  top->addWidget(groupBox, 0, 0);

  gradientbox = new QGroupBox("Gradient Field", w);
  named(gradientbox, "gradientbox");
  auto* f = new QGridLayout(gradientbox);
  gradient_check = new QCheckBox("Show gradient lines", gradientbox);
  named(gradient_check, "gradient_check");
  f->addWidget(gradient_check, 0, 0);
  linescolor = new QPushButton("Lines color", gradientbox);
  named(linescolor, "linescolor");
  f->addWidget(linescolor, 0, 1);
  f->addWidget(new QLabel("Lines density / transp./ width :"), 1, 0);
  graddensity = new QSpinBox(gradientbox);
  named(graddensity, "graddensity");
  graddensity->setRange(1, 30);
  graddensity->setValue(10);
  linestransp = new QSpinBox(gradientbox);
  named(linestransp, "linestransp");
  linestransp->setRange(0, 100);
  lwidthBox = new QDoubleSpinBox(gradientbox);
  named(lwidthBox, "lwidthBox");
  lwidthBox->setRange(0.1, 25);
  lwidthBox->setValue(4);
  auto* row = new QHBoxLayout;
  row->addWidget(graddensity);
  row->addWidget(linestransp);
  row->addWidget(lwidthBox);
  f->addLayout(row, 1, 1);
  f->addWidget(new QLabel("Scale factor"), 2, 0);
  gradscale = new QSlider(Qt::Horizontal, gradientbox);
  named(gradscale, "gradscale");
  gradscale->setRange(0, 100);
  gradscale->setValue(10);
  f->addWidget(gradscale, 2, 1);
  f->addWidget(new QLabel("Coordinates :"), 3, 0);
  gradcoords = new QLineEdit(gradientbox);
  named(gradcoords, "gradcoords");
  f->addWidget(gradcoords, 3, 1);
  f->addWidget(new QLabel("Grad. norm :"), 4, 0);
  gradnorm = new QLineEdit(gradientbox);
  named(gradnorm, "gradnorm");
  f->addWidget(gradnorm, 4, 1);
  for (QLineEdit* e : {gradcoords, gradnorm}) {
    // These two fields only report what getgrad computes; toggle_gradient_shown enables them while
    // the vector is shown.
    e->setReadOnly(true);
    e->setEnabled(false);
  }
  showgrad_check = new QCheckBox("Show gradient vector", gradientbox);
  named(showgrad_check, "showgrad_check");
  showgrad_check->setToolTip(
      "Check this for a representation of the gradient vector on the point located at the geometric center of the "
      "plane. ");
  f->addWidget(showgrad_check, 5, 0, 1, 2);
  top->addWidget(gradientbox, 1, 0);

  colormapBox = new QGroupBox("Color mapped plane ", w);
  named(colormapBox, "colormapBox");
  QFont small = colormapBox->font();
  small.setPointSize(8);
  colormapBox->setFont(small);
  auto* c = new QGridLayout(colormapBox);
  mapcolor_check = new QCheckBox("Map property on plane", colormapBox);
  named(mapcolor_check, "mapcolor_check");
  auto* r0 = new QHBoxLayout;
  r0->addWidget(mapcolor_check);
  r0->addWidget(new QLabel("Transparency"));
  planetransp = new QSlider(Qt::Horizontal, colormapBox);
  named(planetransp, "planetransp");
  planetransp->setRange(0, 100);
  r0->addWidget(planetransp);
  c->addLayout(r0, 0, 0, 1, 2);
  c->addWidget(new QLabel("Map Min"), 1, 0);
  c->addWidget(new QLabel("Map Max"), 1, 1);
  mapmintext = new QLineEdit(colormapBox);
  named(mapmintext, "mapmintext");
  mapmaxtext = new QLineEdit(colormapBox);
  named(mapmaxtext, "mapmaxtext");
  c->addWidget(mapmintext, 2, 0);
  c->addWidget(mapmaxtext, 2, 1);
  // The constructor places the gradient editor in this same layout cell.
  hiddenframe = new QFrame(colormapBox);
  named(hiddenframe, "hiddenframe");
  hiddenframe->setFrameShape(QFrame::StyledPanel);
  hiddenframe->setMinimumHeight(40);
  c->addWidget(hiddenframe, 3, 0, 1, 2);
  auto* r4 = new QHBoxLayout;
  color1values = new QLabel("0");
  color2values = new QLabel("0");
  color3values = new QLabel("0");
  named(color1values, "color1values");
  named(color2values, "color2values");
  named(color3values, "color3values");
  r4->addWidget(new QLabel("Values < "));
  r4->addWidget(color1values);
  r4->addWidget(new QLabel("Value = "));
  r4->addWidget(color2values);
  r4->addWidget(new QLabel("Values > "));
  r4->addWidget(color3values);
  c->addLayout(r4, 4, 0, 1, 2);
  auto* r5 = new QHBoxLayout;
  // Names and captions count from 1 while the array counts from 0, as in changeColor.
  QPushButton** buttons[5] = {&color1button, &color2button, &color3button, &color4button, &color5button};
  for (int k = 0; k < 5; ++k) {
    *buttons[k] = new QPushButton(QString("Color %1").arg(k + 1), colormapBox);
    (*buttons[k])->setObjectName(QString("color%1button").arg(k + 1));
    r5->addWidget(*buttons[k]);
  }
  c->addLayout(r5, 5, 0, 1, 2);
  blacklinescheck_grad = new QCheckBox("Draw black lines between contours", colormapBox);
  named(blacklinescheck_grad, "blacklinescheck_grad");
  contourscheck_grad = new QCheckBox("Force visible contours", colormapBox);
  named(contourscheck_grad, "contourscheck_grad");
  nearestcheck = new QCheckBox("Nearest Texel", colormapBox);
  named(nearestcheck, "nearestcheck");
  c->addWidget(blacklinescheck_grad, 6, 0, 1, 2);
  c->addWidget(contourscheck_grad, 7, 0);
  c->addWidget(nearestcheck, 7, 1);
  top->addWidget(colormapBox, 0, 1, 2, 1);

  auto* bottom = new QHBoxLayout;
  contourmap = new QPushButton("Contour map", w);
  named(contourmap, "contourmap");
  colorgradientmap = new QPushButton("Color gradient map", w);
  named(colorgradientmap, "colorgradientmap");
  colorgradientmap->setEnabled(false);
  closeme = new QPushButton("Close", w);
  named(closeme, "closeme");
  QFont bold = closeme->font();
  bold.setPointSize(9);
  bold.setBold(true);
  closeme->setFont(bold);
  bottom->addWidget(contourmap);
  bottom->addWidget(colorgradientmap);
  bottom->addWidget(closeme);
  top->addLayout(bottom, 2, 0, 1, 2);
}

// ---- Construction ---------------------------------------------------------

clippingplane::clippingplane(int number, QString name, Molecule* mol, map3d* m, Vec* points, int a1, int a2, int a3,
                             QString dir, QColor outline, QWidget* parent)
    : QWidget(parent), sliceId(name), workDir(dir), outlineColor(outline), molecule(mol), map(m), atom1(a1),
      atom2(a2), atom3(a3) {
  ui.setupUi(this);
  // The requested number is used only when it is above the last one given: after slice 3, a
  // request for 2 becomes 4 and a request for 7 stays 7.
  sliceNumber = std::max(number, lastSliceNumber + 1);
  lastSliceNumber = sliceNumber;

  gradientEditor = new gradientFrame(ui.colormapBox);
  gradientEditor->setMinimumHeight(40);
  static_cast<QGridLayout*>(ui.colormapBox->layout())->addWidget(gradientEditor, 3, 0, 1, 2);
  gradientEditor->InitGradient();
  // Without a map the range is 0 to 0; updatemapxextremes then widens the extent so that it can
  // serve as a divisor.
  const double mx = map ? map->valMax : 0, mn = map ? map->valMin : 0;
  gradientEditor->setOriginalMapmax(float(mx));
  gradientEditor->setMapmax(float(mx));
  gradientEditor->setOriginalMapmin(float(mn));
  gradientEditor->setMapmin(float(mn));
  gradientEditor->setExtend(float(mx - mn));

  QPushButton* buttons[5] = {ui.color1button, ui.color2button, ui.color3button, ui.color4button, ui.color5button};
  for (int k = 0; k < 5; ++k) setButtonStyle(buttons[k], gradientEditor->colors[k]);
  setButtonStyle(ui.linescolor, Qt::black);
  const QRegExp number_re("^[-+]?\\d*\\.?\\d+$");
  ui.mapmintext->setValidator(new QRegExpValidator(number_re, ui.mapmintext));
  ui.mapmaxtext->setValidator(new QRegExpValidator(number_re, ui.mapmaxtext));
  ui.mapmintext->setText(QString::number(mn, 'f', 4));
  ui.mapmaxtext->setText(QString::number(mx, 'f', 4));
  const double ext = mx - mn;
  ui.color1values->setText(QString::number(mn, 'f', 3));
  ui.color2values->setText(QString::number(mn + ext / 2, 'f', 3));
  ui.color3values->setText(QString::number(mn + ext, 'f', 3));

  // points must hold at least three entries. They are copied, so the caller's array is not needed
  // afterwards, and changeplane can return to them after the frame has moved.
  for (int k = 0; k < 3; ++k) definingPoints[k] = points[k];

  // GL calls need a current context. When there is none yet, textureId is left for drawmapcolor to
  // create at the first draw.
  if (QOpenGLContext::currentContext()) {
    glGenTextures(1, &textureId);
    printInfoLine(" Texture Id generated = " + QString::number(textureId));
  }
  // With a zero interval and a single shot, the timer fires once when control is back in the event
  // loop; frameModified uses this to merge several moves.
  recompute_ = new QTimer(this);
  recompute_->setSingleShot(true);
  recompute_->setInterval(0);
  connect(recompute_, &QTimer::timeout, this, &clippingplane::getAll);

  // Runs after the editor and the two text fields are filled, because it reads both, and before
  // connectAll.
  updatemapxextremes();
  connectAll();

  center = position = definingPoints[0];
  frame = new qglviewer::ManipulatedFrame();
  frame->setRotationSensitivity(1.0);
  frame->setTranslationSensitivity(1.0);
  {
    // x points from the first atom to the second, z is normal to the plane of the three atoms, and
    // y = z × x completes a right-handed frame. This is the orientation that changeplane gives for
    // type 0.
    const Vec p0 = definingPoints[0];
    const Vec x = unit(definingPoints[1] - p0);
    const Vec z = unit(cross(definingPoints[1] - p0, definingPoints[2] - p0));
    const Vec y = unit(cross(z, x));
    orient(x, y, z);
  }
  frame->setPosition(position);
  frame->setOrientation(orientation);
  // Connected only after the frame has its first position and orientation, so that setting them
  // does not count as a move; the first computation is the direct call below.
  connect(frame, &qglviewer::ManipulatedFrame::modified, this, &clippingplane::frameModified);
  getAll();
}

clippingplane::~clippingplane() {
  reset();
  // The frame was created without a parent, so nothing else here releases it.
  delete frame;
  // Deleting a child widget also takes it off its parent's list, so the form does not delete it a
  // second time.
  delete gradientEditor;
  gradientEditor = nullptr;
  if (textureId && QOpenGLContext::currentContext()) glDeleteTextures(1, &textureId);
}

// Three atoms on a line (or two in one place) leave the frame undefined:
// the world axes stand in.
void clippingplane::orient(const Vec& x, const Vec& y, const Vec& z) {
  // The arguments come from unit, so their length is either about 1 or 0, and 0.5 separates the
  // two.
  const bool ok = x.norm() > 0.5 && y.norm() > 0.5 && z.norm() > 0.5;
  if (!ok) {
    orientation = Quaternion();
    return;
  }
  orientation.setFromRotatedBasis(x, y, z);
}

// Without a map both identifiers are empty, even though sliceId was set.
QString clippingplane::getId() const { return map ? sliceId : QString(); }
QString clippingplane::getMapId() const { return map ? map->mapName : QString(); }

// Drops the computed geometry only; extents, orientation and display settings stay, and the next
// getAll fills again what is being drawn.
void clippingplane::reset() {
  seedPoints.clear();
  samplePoints.clear();
  sampleValues.clear();
  uphillPaths.clear();
  downhillPaths.clear();
  quads.clear();
}

void clippingplane::connectAll() {
  connect(ui.interpolationbox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &clippingplane::changeInterpolation);
  connect(ui.planedensity, &QSlider::valueChanged, this, &clippingplane::update_planedensity);
  connect(ui.planex_spin_neg, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
          &clippingplane::update_ndimx);
  connect(ui.planex_spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &clippingplane::update_dimx);
  connect(ui.planey_spin_neg, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
          &clippingplane::update_ndimy);
  connect(ui.planey_spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &clippingplane::update_dimy);
  connect(ui.planebox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &clippingplane::changeplane);
  // clicked reports user actions only, so setChecked from code does not run these slots. The boxes
  // connected through toggled react to both.
  connect(ui.plane_check, &QCheckBox::clicked, this, &clippingplane::toggle_plane_drawn);
  connect(ui.mapcolor_check, &QCheckBox::clicked, this, &clippingplane::toggle_mapcolor_drawn);
  connect(ui.planetransp, &QSlider::valueChanged, this, &clippingplane::update_planetransp);
  // Both fields lead to the same slot because the two limits are checked against each other.
  connect(ui.mapmintext, &QLineEdit::editingFinished, this, &clippingplane::updatemapxextremes);
  connect(ui.mapmaxtext, &QLineEdit::editingFinished, this, &clippingplane::updatemapxextremes);
  connect(ui.color1button, &QPushButton::clicked, this, &clippingplane::changeColor1);
  connect(ui.color2button, &QPushButton::clicked, this, &clippingplane::changeColor2);
  connect(ui.color3button, &QPushButton::clicked, this, &clippingplane::changeColor3);
  connect(ui.color4button, &QPushButton::clicked, this, &clippingplane::changeColor4);
  connect(ui.color5button, &QPushButton::clicked, this, &clippingplane::changeColor5);
  connect(ui.blacklinescheck_grad, &QCheckBox::toggled, this, &clippingplane::set_blacklines);
  connect(ui.contourscheck_grad, &QCheckBox::toggled, this, &clippingplane::set_contours);
  connect(ui.nearestcheck, &QCheckBox::toggled, this, &clippingplane::set_nearest);
  connect(ui.gradient_check, &QCheckBox::clicked, this, &clippingplane::toggle_gradient_drawn);
  connect(ui.linescolor, &QPushButton::clicked, this, &clippingplane::changelinecolor);
  connect(ui.graddensity, QOverload<int>::of(&QSpinBox::valueChanged), this, &clippingplane::update_graddensity);
  connect(ui.linestransp, QOverload<int>::of(&QSpinBox::valueChanged), this,
          &clippingplane::changelinetransparency);
  connect(ui.lwidthBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
          &clippingplane::changelinewidth);
  connect(ui.gradscale, &QSlider::valueChanged, this, &clippingplane::update_gradscale);
  connect(ui.showgrad_check, &QCheckBox::clicked, this, &clippingplane::toggle_gradient_shown);
  connect(ui.contourmap, &QPushButton::clicked, this, &clippingplane::sendgrid);
  connect(ui.colorgradientmap, &QPushButton::clicked, this, &clippingplane::sendcolormap);
  connect(gradientEditor, &gradientFrame::valueChanged, this, &clippingplane::gradientvalueChanged);
}

// ---- Geometry and sampling --------------------------------------------------

// A burst of frame moves (mouse) costs one recompute, at the next pass of
// the event loop.
void clippingplane::frameModified() {
  make_hasmoved();
  // The timer is not restarted while it is pending, so a steady stream of moves cannot keep
  // putting the recompute off.
  if (!recompute_->isActive()) recompute_->start();
}

void clippingplane::getcorners() {
  // The frame is the reference for the placement; position and orientation are copies taken here,
  // so this must run before anything is sampled.
  position = frame->position();
  orientation = frame->orientation();
  // The corners go round the rectangle in order, as the line loop of drawplane needs, with
  // opposite corners at 0 and 2 for the arrow of line mode.
  localCorners[0] = Vec(xMin, yMin, 0);
  localCorners[1] = Vec(xMin, yMax, 0);
  localCorners[2] = Vec(xMax, yMax, 0);
  localCorners[3] = Vec(xMax, yMin, 0);
  // The centre is that of the rectangle, not the frame origin: x from -2 to 4 puts it 1 along the
  // local x axis.
  center = position + orientation.rotate(Vec((xMin + xMax) / 2, (yMin + yMax) / 2, 0));
  cornerOrigin = position + orientation.rotate(localCorners[0]);
}

void clippingplane::check_if_1d() {
  // The extent boxes work in tenths, so this holds when both y limits are set to 0.
  if (yMax < 0.05 && yMin > -0.05) {
    printInfoLine(" ");
    printInfoLine(" Switching from 2D plane mode to 1D curve along X direction. ");
    printInfoLine(" Click on 'Contour Map' to draw the curve. ");
    printInfoLine(" ");
    ui.colormapBox->setEnabled(false);
    // One y sample would make the y step in getquads divide by zero. extentAccepted works the
    // count out again before getAll, so the value does not linger once the plane has a height
    // again.
    sampleCountY = 2;
    lineMode = true;
  } else {
    ui.colormapBox->setEnabled(true);
    lineMode = false;
  }
}

void clippingplane::update_planedensity(int d) {
  // The slider goes from a spacing of 0.100909 at 0 down to 0.010009 at 100. At 30 the spacing is
  // 0.073639, so an extent of 4 gives int(54.3) + 1 = 55 samples.
  const double step = 0.100909 - 0.000909 * d;
  // At least two samples per axis: a zero extent still has a finite step.
  sampleCountX = std::max(2, int(double(float(xMax - xMin)) / step) + 1);
  sampleCountY = std::max(2, int(double(float(yMax - yMin)) / step) + 1);
  // Only a move of the slider itself recomputes here. extentAccepted also calls this method and
  // runs getAll afterwards, so without the sender test a new extent would be sampled twice.
  if (mapColorDraw && sender() == ui.planedensity) getAll();
}

void clippingplane::getquads() {
  // Line mode keeps one sample across, so each row of samplePoints holds a single point. The first
  // index runs along x and the second along y, an order that drawmapcolor and sendgrid rely on.
  const int nx = std::max(2, sampleCountX), ny = lineMode ? 1 : std::max(2, sampleCountY);
  // nx samples leave nx - 1 intervals, so the last sample falls on the far edge.
  sampleStepX = orientation.rotate(Vec((xMax - xMin) / (nx - 1), 0, 0));
  sampleStepY = orientation.rotate(Vec(0, (yMax - yMin) / (std::max(2, sampleCountY) - 1), 0));
  // Rows keep their storage from one recompute to the next.
  samplePoints.resize(std::size_t(nx));
  sampleValues.resize(std::size_t(nx));
  // The colours use trilinear values whatever interpolation is chosen; without a complete map the
  // values are 0, so the arrays keep their shape.
  const bool values = map && map->complete();
  for (int i = 0; i < nx; ++i) {
    std::vector<Vec>& row = samplePoints[std::size_t(i)];
    std::vector<float>& vrow = sampleValues[std::size_t(i)];
    row.resize(std::size_t(ny));
    vrow.resize(std::size_t(ny));
    const Vec base = cornerOrigin + double(i) * sampleStepX;
    for (int j = 0; j < ny; ++j) {
      const Vec p = base + double(j) * sampleStepY;
      row[std::size_t(j)] = p;
      vrow[std::size_t(j)] = values ? float(map->get_gridval_trilineaire(toF(p))) : 0.f;
    }
  }
  if (lineMode) {
    // A line has no cells, and quads left from an earlier plane would still be drawn.
    quads.clear();
    return;
  }
  // 55 by 55 samples make 54 by 54 = 2916 cells.
  quads.resize(std::size_t((nx - 1) * (ny - 1)));
  std::size_t q = 0;
  for (int i = 0; i + 1 < nx; ++i)
    for (int j = 0; j + 1 < ny; ++j, ++q) {
      quad& c = quads[q];
      // The corners go round the cell, as GL_QUADS needs; taking them row by row would give a
      // crossed figure.
      c.corners[0] = samplePoints[std::size_t(i)][std::size_t(j)];
      c.corners[1] = samplePoints[std::size_t(i + 1)][std::size_t(j)];
      c.corners[2] = samplePoints[std::size_t(i + 1)][std::size_t(j + 1)];
      c.corners[3] = samplePoints[std::size_t(i)][std::size_t(j + 1)];
    }
}

void clippingplane::getfield() {
  // The paths are appended below, so those of the previous run have to go first.
  uphillPaths.clear();
  downhillPaths.clear();
  // At least two rows and columns keep the divisions by rows - 1 and cols - 1 finite.
  const int rows = std::max(2, seedRows), cols = std::max(2, seedColumns);
  seedStepRows = orientation.rotate(Vec(0, (yMax - yMin) / (rows - 1), 0));
  seedStepColumns = orientation.rotate(Vec((xMax - xMin) / (cols - 1), 0, 0));
  seedPoints.assign(std::size_t(rows), std::vector<Vec>(std::size_t(cols)));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      seedPoints[std::size_t(r)][std::size_t(c)] = cornerOrigin + double(r) * seedStepRows + double(c) * seedStepColumns;
  if (!map || !map->complete()) return;
  // Seeds on the rim start no path: a density of 10 uses the inner 8 by 8 = 64 seeds, and a
  // density of 2 draws nothing.
  for (int r = 1; r + 1 < rows; ++r)
    for (int c = 1; c + 1 < cols; ++c) {
      const arma::fvec3 s = toF(seedPoints[std::size_t(r)][std::size_t(c)]);
      // A seed outside the map volume has no gradient to follow, which happens when the slice
      // reaches past the map.
      if (!map->is_inMapVolume_fuzzy(s)) continue;
      // Each seed is followed both ways, so a line passes through its seed; the sign decides which
      // of the two lists takes the path.
      for (int dir : {1, -1}) {
        QList<Vec> path;
        for (const arma::fvec3& p :
             map->followGradientVectorPath(s, dir, false, interpolationMode, 1e-6f, float(pathStep), 1000, 0.9f))
          path << Vec(p(0), p(1), p(2));
        (dir > 0 ? uphillPaths : downhillPaths) << path;
      }
    }
}

void clippingplane::getgrad() {
  if (!map || !map->is_inMapVolume(toF(center))) {
    // A zero gradient makes drawgradientvectors skip its arrow when the centre has left the map.
    gradient = Vec(0, 0, 0);
    return;
  }
  // The starting point is stored with the vector, so that the arrows are drawn where the gradient
  // was taken.
  gradientPoint = center;
  const arma::fvec3 g = map->getGradientVector(toF(center), interpolationMode, false);
  gradient = Vec(g(0), g(1), g(2));
  ui.gradcoords->setText(QString("%1 %2 %3")
                             .arg(gradient.x, 0, 'f', 4)
                             .arg(gradient.y, 0, 'f', 4)
                             .arg(gradient.z, 0, 'f', 4));
  ui.gradnorm->setText(QString::number(gradient.norm(), 'f', 4));
}

void clippingplane::getAll() {
  // With nothing to show the work is skipped, and callers need not test for that themselves.
  if (!gradientDraw && !planeDraw && !mapColorDraw && !gradientVectorDraw) return;
  ++recomputeCount;
  // The order matters: the line mode decides how getquads samples, and getcorners sets the centre
  // and the corner origin that the steps below start from.
  check_if_1d();
  getcorners();
  // "Pure Tricubic" is a way of taking derivatives: values are tricubic.
  const int valueMode = interpolationMode == 2 ? 1 : interpolationMode;
  const double v = map ? map->getGridValue(vec2fvec3(center), valueMode, true) : 0.0;
  ui.propValue->setText(QString::number(double(float(v)), 'g', 6));
  if (gradientDraw) getfield();
  if (mapColorDraw) getquads();
  if (gradientVectorDraw) getgrad();
  // Emitted once the arrays are complete; slots that change only a drawing setting call getAll
  // partly to reach this redraw.
  emit updateview();
}

void clippingplane::changeplane(int type) {
  const Vec p0 = definingPoints[0];
  // a and b point from the first atom to the other two, n is their normal and m = n × a. s halves
  // the angle between a and b, and t = n × s. With a along x and b along y, s is (0.707, 0.707, 0)
  // and t is (-0.707, 0.707, 0).
  const Vec a = unit(definingPoints[1] - p0), b = unit(definingPoints[2] - p0);
  const Vec n = unit(cross(a, b)), m = unit(cross(n, a));
  const Vec s = unit(a + b), t = unit(cross(n, s));
  switch (type) {
    // Types 0 to 2 are cyclic shifts of a, m, n, and types 3 to 5 of s, t, n, so each frame stays
    // right-handed. The slice lies in the first two axes: type 1 contains m and n and faces along
    // a. A null n occurs in each case, so collinear atoms reach the fallback of orient.
    case 0: orient(a, m, n); break;
    case 1: orient(m, n, a); break;
    case 2: orient(n, a, m); break;
    case 3: orient(s, t, n); break;
    case 4: orient(t, n, s); break;
    case 5: orient(n, s, t); break;
    default: return;
  }
  center = position = p0;
  // Position and orientation each signal a change; the timer behind frameModified turns them into
  // one recompute, so getAll is not called here.
  frame->setPosition(position);
  frame->setOrientation(orientation);
}

void clippingplane::extentAccepted() {
  // The sample counts depend on the extents and must be renewed before getAll samples the plane.
  update_planedensity(ui.planedensity->value());
  seedRows = seedColumns = std::max(2, ui.graddensity->value());
  getAll();
}

void clippingplane::update_dimx(double x) {
  // Equal limits pass, as update_planedensity keeps two samples even for a zero extent. Moving
  // from -2..2 to 3..5 has to start with the maximum, since each value is checked against the
  // other one in force.
  if (x < xMin) {
    qWarning() << " Map slice Xmax value cannot be smaller than Xmin value! ";
    // The box goes back to the last accepted value; without the blocker that change would enter
    // this slot again and recompute for nothing.
    const QSignalBlocker b(ui.planex_spin);
    ui.planex_spin->setValue(xMax);
    return;
  }
  xMax = x;
  extentAccepted();
}

void clippingplane::update_ndimx(double x) {
  if (x > xMax) {
    qWarning() << " Map slice Xmin value cannot be greater than Xmax value! ";
    const QSignalBlocker b(ui.planex_spin_neg);
    ui.planex_spin_neg->setValue(xMin);
    return;
  }
  xMin = x;
  extentAccepted();
}

void clippingplane::update_dimy(double y) {
  if (y < yMin) {
    qWarning() << " Map slice Ymax value cannot be smaller than Ymin value! ";
    const QSignalBlocker b(ui.planey_spin);
    ui.planey_spin->setValue(yMax);
    return;
  }
  // When both y limits come to 0, the getAll behind extentAccepted switches the slice to line
  // mode.
  yMax = y;
  extentAccepted();
}

void clippingplane::update_ndimy(double y) {
  if (y > yMax) {
    qWarning() << " Map slice Ymin value cannot be greater than Ymax value! ";
    const QSignalBlocker b(ui.planey_spin_neg);
    ui.planey_spin_neg->setValue(yMin);
    return;
  }
  yMin = y;
  extentAccepted();
}

// A density of 1 would leave one seed per axis and a step divided by zero.
void clippingplane::update_graddensity(int n) {
  seedRows = seedColumns = std::max(2, n);
  // The seeds matter only to the field lines; when these are hidden the new count waits for the
  // next getfield.
  if (gradientDraw) getAll();
}

void clippingplane::update_gradscale(int s) {
  // The scale is applied while drawing, in tenths: 10 draws the vector at its own length.
  gradScale = s;
  if (gradientVectorDraw) getAll();
}

void clippingplane::changeInterpolation(int mode) {
  interpolationMode = mode;
  getAll();
  emit updateview();
}

// ---- Display ----------------------------------------------------------------

void clippingplane::toggle_plane_drawn() {
  planeDraw = ui.plane_check->isChecked();
  emit updateview();
}

void clippingplane::toggle_gradient_drawn() {
  gradientDraw = ui.gradient_check->isChecked();
  // The paths may date from an earlier placement or not exist yet, so they are traced when the
  // lines are switched on.
  if (gradientDraw) getAll();
  emit updateview();
}

void clippingplane::toggle_gradient_shown() {
  gradientVectorDraw = ui.showgrad_check->isChecked();
  ui.gradnorm->setEnabled(gradientVectorDraw);
  ui.gradcoords->setEnabled(gradientVectorDraw);
  // Computed only after the flag is set, because getAll tests it before calling getgrad.
  if (gradientVectorDraw) getAll();
  emit updateview();
}

void clippingplane::toggle_mapcolor_drawn() {
  // The texels must be filled before drawmapcolor uploads them; the constructor does not fill
  // them.
  createTexture();
  emit updateview();
  mapColorDraw = ui.mapcolor_check->isChecked();
  // Sampling waits for the flag, since getAll calls getquads only when mapping is on.
  if (mapColorDraw) getAll();
  emit updateview();
}

void clippingplane::set_nearest(bool on) {
  nearestTexel = on;
  createTexture();
  emit updateview();
}

void clippingplane::set_contours(bool on) {
  forceContours = on;
  createTexture();
  emit updateview();
}

void clippingplane::set_blacklines(bool on) {
  blackLines = on;
  createTexture();
  emit updateview();
}

void clippingplane::update_planetransp(int t) {
  // The slider gives a percentage of transparency: 30 becomes an alpha of 0.7.
  planeAlpha = 1.f - float(t) / 100.f;
  if (mapColorDraw) getAll();
}

void clippingplane::changelinetransparency(int t) {
  // The same percentage for the field lines: 25 becomes an alpha of 0.75.
  linesAlpha = float(100 - t) / 100.f;
  if (gradientDraw) getAll();
}

void clippingplane::changelinewidth(double w) {
  linesWidth = w;
  if (gradientDraw) getAll();
}

void clippingplane::changelinecolor() {
  const QColor c = QColorDialog::getColor(gradientEditor->colors[4], this, "");
  // A cancelled dialog returns an invalid colour, which leaves the current one in place.
  if (!c.isValid()) return;
  linesColor = c;
  setButtonStyle(ui.linescolor, c);
  if (gradientDraw) getAll();
}

void clippingplane::changeColor(int n) {
  // n counts from 1 to 5, like the buttons, and the colour array from 0.
  const QColor c = QColorDialog::getColor(gradientEditor->colors[n - 1], this, "");
  if (!c.isValid()) return;
  gradientEditor->setColor(n - 1, c);
  // The editor is brought up to date before createTexture, which samples its colours.
  gradientEditor->updateGradient();
  QPushButton* buttons[5] = {ui.color1button, ui.color2button, ui.color3button, ui.color4button, ui.color5button};
  setButtonStyle(buttons[n - 1], c);
  createTexture();
  emit updateview();
}

void clippingplane::createTexture() {
  // Texel k fills four bytes from 4 * k on. Its alpha stays opaque because the transparency of the
  // plane comes from the drawing colour, by which the texture is multiplied.
  auto put = [this](int k, const QColor& c, bool black) {
    texels[4 * k] = black ? 0 : (unsigned char)c.red();
    texels[4 * k + 1] = black ? 0 : (unsigned char)c.green();
    texels[4 * k + 2] = black ? 0 : (unsigned char)c.blue();
    texels[4 * k + 3] = 255;
  };
  if (blackLines || forceContours) {
    // 32 bands of 8 texels fill the 256. Band 16 takes the colour at 0.495 for texels 128 to 135,
    // and with black lines on, texel 128 turns black and marks the border between contours.
    for (int band = 0; band < 32; ++band) {
      const QColor c = gradientEditor->sample(band * 0.03125 * 0.99);
      for (int t = 0; t < 8; ++t) put(8 * band + t, c, blackLines && t == 0);
    }
  } else {
    // Without bands each texel has its own colour: texel 128 samples 0.495 and the last one about
    // 0.986, so the position stays below 1.
    for (int k = 0; k < 256; ++k) put(k, gradientEditor->sample(k * 0.00390625 * 0.99), false);
  }
}

float clippingplane::getCoordFromGrad(float x, float y, float z) const {
  const float v = map ? float(map->get_gridval_trilineaire(arma::fvec3{x, y, z})) : 0.f;
  // The value as a fraction of the shown range: with a minimum of -1 and an extent of 4, a value
  // of 1 gives 0.5. updatemapxextremes keeps the extent from being zero.
  return float((double(v) - gradientEditor->mapmin) / gradientEditor->extend);
}

void clippingplane::updateMapping() {
  createTexture();
  emit updateview();
}

void clippingplane::gradientvalueChanged(float f, int k) {
  QLabel* labels[3] = {ui.color1values, ui.color2values, ui.color3values};
  // k from 1 to 3 names the label to rewrite; another k only renews the texture. The fraction f is
  // turned back into a map value: 0.25 with minimum -1 and extent 4 reads 0.00.
  if (k >= 1 && k <= 3)
    labels[k - 1]->setText(QString::number(gradientEditor->mapmin + double(f) * gradientEditor->extend, 'f', 2));
  createTexture();
  emit updateview();
}

void clippingplane::updatemapxextremes() {
  bool okMax = false, okMin = false;
  const double mx = ui.mapmaxtext->text().toDouble(&okMax);
  const double mn = ui.mapmintext->text().toDouble(&okMin);
  bool bad = !okMax || !okMin;
  if (!bad) {
    // The typed range may only narrow the range of the map, so the limits are compared with the
    // original extremes and not with those now shown.
    if (mx > gradientEditor->originalMapmax) {
      qWarning() << " Map max value must be less than " << gradientEditor->originalMapmax;
      bad = true;
    }
    if (mn < gradientEditor->originalMapmin) {
      qWarning() << " Map min value must be more than " << gradientEditor->originalMapmin;
      bad = true;
    }
    if (!bad && mn > mx) {
      qWarning() << " Map max value is less than map min! ";
      bad = true;
    }
  }
  if (bad) {
    // A refused entry leaves the range untouched, and both fields go back to the values in force.
    ui.mapmaxtext->setText(QString::number(gradientEditor->mapmax, 'g', 6));
    ui.mapmintext->setText(QString::number(gradientEditor->mapmin, 'g', 6));
    return;
  }
  double extent = mx - mn;
  // The extent divides each value when colours are looked up. A range from 0.500 to 0.505
  // therefore gets an extent of 0.1, while its two limits stay as typed.
  if (std::fabs(extent) < 0.01) extent = 0.1;
  gradientEditor->setMapmax(float(mx));
  gradientEditor->setMapmin(float(mn));
  gradientEditor->setExtend(float(extent));
  QLabel* labels[3] = {ui.color1values, ui.color2values, ui.color3values};
  // The three labels follow the markers of the editor, whose positions are fractions of the
  // extent.
  for (int k = 0; k < 3; ++k)
    labels[k]->setText(QString::number(gradientEditor->mapmin + gradientEditor->extend * gradientEditor->gradPos[k], 'f', 3));
  // The texels are indexed by fraction and drawmapcolor reads the minimum and the extent at each
  // draw, so a redraw is enough here.
  emit updateview();
}

void clippingplane::sendcolormap() {
  if (mapColorDraw) emit sendcolormaptoload(QImage());
  else qWarning() << " Use 'Map property on plane' before sending color map to 2D plotter";
}

void clippingplane::drawplane() {
  glPushMatrix();
  // The frame matrix takes local coordinates to the scene, so localCorners are drawn
  // untransformed; the pushed matrix keeps this from later drawing.
  glMultMatrixd(frame->matrix());
  if (isCurrent) glColor3f(float(outlineColor.redF()), float(outlineColor.greenF()), float(outlineColor.blueF()));
  else glColor3f(0.5f, 0.5f, 0.5f);
  if (lineMode) {
    glEnable(GL_LIGHTING);
    QGLViewer::drawAxis(1.0);
    // Corners 0 and 2 are diagonal, but with the y extent near zero the arrow runs along x.
    QGLViewer::drawArrow(localCorners[0], localCorners[2], 0.05f, 32);
    glDisable(GL_LIGHTING);
  } else {
    QGLViewer::drawAxis(1.0);
    glBegin(GL_LINE_LOOP);
    for (const Vec& c : localCorners) glVertex3d(c.x, c.y, c.z);
    glEnd();
  }
  glPopMatrix();
}

void clippingplane::drawmapcolor() {
  // The slice has to be visible from both sides, so culling is off while it is drawn and on again
  // at the end.
  glDisable(GL_CULL_FACE);
  // A map bound to its own colours is asked for one at each corner and drawn opaque; the texture,
  // the limits and planeAlpha play no part in this branch.
  if (map && map->chartBound && map->colorInt) {
    glBegin(GL_QUADS);
    for (const quad& q : quads)
      for (const Vec& c : q.corners) {
        const QColor col = map->get_color_int(float(c.x), float(c.y), float(c.z));
        glColor4f(float(col.redF()), float(col.greenF()), float(col.blueF()), 1.f);
        glVertex3d(c.x, c.y, c.z);
      }
    glEnd();
  } else {
    if (!textureId) glGenTextures(1, &textureId);
    glEnable(GL_TEXTURE_1D);
    glBindTexture(GL_TEXTURE_1D, textureId);
    // The texels are uploaded at each draw, so createTexture needs no GL context and its changes
    // show at the next redraw.
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    const GLint filter = nearestTexel ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, filter);
    // The default minifying filter expects mipmaps, and without them the texture would be
    // incomplete and not applied; this call is needed even for smooth colours.
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, filter);
    // A value outside the shown limits gives a coordinate below 0 or above 1 and takes the colour
    // at that end instead of wrapping round.
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // GL_MODULATE multiplies the texel by this colour, so white keeps the hue and the alpha sets
    // the transparency.
    glColor4f(1, 1, 1, planeAlpha);
    const double mn = gradientEditor->mapmin, ext = gradientEditor->extend;
    // The values of the last sampling stand for the corners' trilinear values.
    const int nx = int(sampleValues.size());
    glBegin(GL_QUADS);
    for (int i = 0; i + 1 < nx; ++i) {
      const int ny = int(sampleValues[std::size_t(i)].size());
      // In line mode a row has one sample, so this loop has no pass and nothing is drawn.
      for (int j = 0; j + 1 < ny; ++j) {
        // The index pairs go round the cell in the same order as the corners in getquads.
        const int ci[4] = {i, i + 1, i + 1, i}, cj[4] = {j, j, j + 1, j + 1};
        for (int k = 0; k < 4; ++k) {
          const Vec& p = samplePoints[std::size_t(ci[k])][std::size_t(cj[k])];
          glTexCoord1f(float((double(sampleValues[std::size_t(ci[k])][std::size_t(cj[k])]) - mn) / ext));
          glVertex3d(p.x, p.y, p.z);
        }
      }
    }
    glEnd();
    glDisable(GL_TEXTURE_1D);
  }
  glEnable(GL_CULL_FACE);
}

void clippingplane::drawgradvector() {
  glEnable(GL_LIGHTING);
  // This arrow runs against the gradient, with its length scaled by the slider: a setting of 20
  // doubles the vector.
  QGLViewer::drawArrow(gradientPoint, gradientPoint - (double(gradScale) / 10.0) * gradient, 0.05f, 25);
  glDisable(GL_LIGHTING);
}

void clippingplane::drawgradientvectors() {
  // A vanishing vector gives the arrow no direction; getgrad also leaves a zero one when the
  // centre is outside the map. Unlike drawgradvector, this arrow follows the gradient, at four
  // times its length.
  if (gradient.norm() < 1e-4) return;
  QGLViewer::drawArrow(gradientPoint, gradientPoint + 4.0 * gradient, 0.05f, 25);
}

void clippingplane::drawgradients() {
  glLineWidth(float(linesWidth));
  glDisable(GL_LINE_STIPPLE);
  for (const QList<QList<Vec>>* set : {&uphillPaths, &downhillPaths})
    for (const QList<Vec>& path : *set) {
      glBegin(GL_LINE_STRIP);
      for (const Vec& p : path) {
        glColor4f(float(linesColor.redF()), float(linesColor.greenF()), float(linesColor.blueF()), linesAlpha);
        glVertex3d(p.x, p.y, p.z);
      }
      glEnd();
    }
  // The line width is a global GL state and would otherwise carry over to whatever is drawn next.
  glLineWidth(1.5f);
}

// ---- Export -----------------------------------------------------------------

double clippingplane::sampleValue(const Vec& p, int mode) const {
  // A missing or incomplete map exports zeros, so the file keeps its full number of values.
  if (!map || !map->complete()) return 0;
  return map->getGridValue(toF(p), mode, true);
}

void clippingplane::sendgrid() {
  // With mapping off, getAll does not call getquads, so the samples may be absent or belong to an
  // earlier placement and are taken now.
  if (!ui.mapcolor_check->isChecked()) {
    getcorners();
    getquads();
  }
  const QString fileName =
      workDir + (lineMode ? "/slice1D_" : "/slice2D_") + QString::number(sliceNumber) + ".grd";
  // Opening for reading and writing does not truncate, so a shorter grid written over an old file
  // would leave the old end behind.
  QFile::remove(fileName);
  QFile file(fileName);
  if (!file.open(QIODevice::ReadWrite | QIODevice::Text)) {
    // Nothing to hand over: the plotter would open a stale or missing file.
    lastExport_.clear();
    qCritical() << " Cannot create slice file" << fileName;
    popDialog("Critical", "Cannot create the slice file " + fileName, this, QMessageBox::Critical, 1, "OK");
    return;
  }
  QTextStream out(&file);
  // Half the diagonal of the rectangle: about 2.83 for a 4 by 4 plane.
  const float radius = float((center - cornerOrigin).norm());
  // Unit vectors, so that the dot products below are distances from the plane and from the line.
  normal = unit(orientation.rotate(Vec(0, 0, 1)));
  yAxis = unit(orientation.rotate(Vec(0, 1, 0)));
  QStringList atomLines;
  const float xext = float(xMax - xMin), yext = float(yMax - yMin);
  if (molecule) {
    const int count = molecule->getAdjencyList()->size();
    for (int i = 0; i < count; ++i) {
      Atom* a = molecule->getAtom(i);
      const Vec pos(a->getXorth(), a->getYorth(), a->getZorth());
      const Vec d = pos - center;
      // First a sphere round the centre, then the distance from the plane. The sphere reaches past
      // the sides of the rectangle, so an atom slightly outside it can be listed.
      if (!(float(d.norm()) < radius)) continue;
      if (!(float(std::fabs(d * normal)) < 1.75f)) continue;
      if (lineMode && !(float(std::fabs(d * yAxis)) < 0.01f)) continue;
      // Taken from the frame position and not from the centre, because xMin and yMin are measured
      // from that origin.
      const Vec p = orientation.inverseRotate(pos - position);
      // The coordinate is a fraction of the extent: x = 1 on a plane from -2 to 2 gives 0.75. It
      // falls outside 0 to 1 for an atom beyond the edge, and a zero extent gives 0.
      const double u = xext != 0 ? (p.x - xMin) / double(xext) : 0.0;
      const double v = lineMode ? 1.0 : double(float(yext != 0 ? (p.y - yMin) / double(yext) : 0.0));
      atomLines << QString("%1 %2 %3 %4")
                       .arg(a->getName(), 4)
                       .arg(u, 11, 'f', 4)
                       .arg(v, 11, 'f', 4)
                       .arg(p.z, 11, 'f', 4);
    }
  }
  QString title = " Map = " + sliceId;
  if (hasMoved) {
    title += lineMode ? "   1D direction manually oriented " : "   Plane manually oriented ";
  } else {
    // An atom index outside the model gives an empty name instead of an access out of range.
    auto nameOf = [this](int i) {
      return molecule && i >= 0 && i < molecule->getAdjencyList()->size() ? molecule->getAtom(i)->getName()
                                                                           : QString();
    };
    if (lineMode) title += "   1D Curve along " + nameOf(atom2) + " - " + nameOf(atom1) + " direction";
    else title += "   Plane =  " + nameOf(atom2) + " - " + nameOf(atom1) + " - " + nameOf(atom3);
  }
  out << title << "\n";
  // The number of atoms precedes their lines, which is why these were collected before anything
  // was written.
  out << QString("%1 %2 %3 %4")
             .arg(double(atomLines.size()), 5, 'f', 0)
             .arg(double(xext), 9, 'f', 4)
             .arg(double(yext), 9, 'f', 4)
             .arg(0.0, 9, 'f', 4)
      << "\n";
  for (const QString& l : atomLines) out << l << "\n";
  // The dimensions describe the samples just taken or kept, so they have to agree with the loops
  // below.
  const int nx = int(samplePoints.size());
  const int ny = lineMode ? 1 : sampleCountY;
  out << QString("%1 %2 %3").arg(double(nx), 5, 'f', 0).arg(double(ny), 4, 'f', 0).arg(1.0, 4, 'f', 0) << "\n";
  if (lineMode) {
    // A line is written one value to a row, with mode 0 whatever interpolation is chosen.
    for (int i = 0; i < nx; ++i)
      out << QString("%1").arg(sampleValue(samplePoints[std::size_t(i)][0], 0), 14, 'E', 6) << "\n";
  } else {
    // Mode 2 concerns derivatives only, so its values are exported with mode 1, as getAll does for
    // the centre.
    const int mode = interpolationMode == 0 ? 0 : 1;
    // x varies fastest in the file, although samplePoints has x as its first index, hence the
    // exchanged loops.
    for (int j = 0; j < ny; ++j) {
      for (int i = 0; i < nx; ++i) {
        const double v = sampleValue(samplePoints[std::size_t(i)][std::size_t(j)], mode);
        // Five values to a line, and each y row starts a new one: 12 samples give lines of 5, 5
        // and 2. The first value is 14 wide and the others 13 after a space, so the columns line
        // up.
        out << QString("%1").arg(v, i % 5 == 0 ? 14 : 13, 'E', 6);
        if (i % 5 == 4 || i == nx - 1) out << "\n";
        else out << " ";
      }
    }
  }
  out << "--End of Section #  1  ; Z =   0.00000" << "\n";
  // The stream buffers its output; without the flush a failed write could go unseen by the status
  // test.
  out.flush();
  const bool ok = out.status() == QTextStream::Ok;
  file.close();
  if (!ok) {
    lastExport_.clear();
    qCritical() << " Cannot write slice file" << fileName;
    popDialog("Critical", "Cannot write the slice file " + fileName, this, QMessageBox::Critical, 1, "OK");
    return;
  }
  // The path is recorded and announced only after a complete write, so receivers of the signal
  // find a closed, finished file.
  lastExport_ = fileName;
  emit sendgridtoload(fileName);
}
