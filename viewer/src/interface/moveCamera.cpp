/*
 * Moves the view's camera from numeric controls and keeps two places to return to: the one given
 * at the last load and one saved by the user. Each slider is paired with a spin box, and whichever
 * changes sets the other; the exchange ends because Qt emits valueChanged only when the value
 * really differs. Translations are absolute offsets from `reference`, while the plus and minus
 * buttons move the camera from where it stands. Setting a control runs slots that move the camera,
 * so code that restores a view sets the controls first and the camera after them.
 */
#include "interface/moveCamera.h"

#include <cmath>
#include <iostream>

#include <QDebug>

#include <QGLViewer/camera.h>
#include <QGLViewer/manipulatedCameraFrame.h>

#include "commons/UsefullFunctions.h"
#include "viewer/Viewer.h"

namespace {
const char* const kInfo = "<b><font color=#006600>INFO > </font></b>";
// Radians per degree, pi / 180: a slider at 90 gives about 1.5708.
const float kDegree = 0.01745329252f;

// Toward zero, as the spin boxes' whole steps are kept.
int whole(double d) { return static_cast<int>(std::trunc(d)); }
}  // namespace

// The panel stays disabled until setCoordinates() supplies a camera, and the restore button until
// savePos() has stored one. The combo box gets its first entry before connectAll(), so
// changeMovementType() does not run here.
moveCamera::moveCamera(Viewer* v, QWidget* parent) : QWidget(parent), view(v) {
  setupUi(this);
  setEnabled(false);
  restore_button->setEnabled(false);
  movementType = 0;
  movType->setCurrentIndex(0);
  connectAll();
}

void moveCamera::connectAll() {
  connect(slider_xrot, &QSlider::valueChanged, this, &moveCamera::slider_xr_changed);
  connect(slider_yrot, &QSlider::valueChanged, this, &moveCamera::slider_yr_changed);
  connect(slider_zrot, &QSlider::valueChanged, this, &moveCamera::slider_zr_changed);
  connect(spin_xrot, qOverload<int>(&QSpinBox::valueChanged), this, &moveCamera::spin_xr_changed);
  connect(spin_yrot, qOverload<int>(&QSpinBox::valueChanged), this, &moveCamera::spin_yr_changed);
  connect(spin_zrot, qOverload<int>(&QSpinBox::valueChanged), this, &moveCamera::spin_zr_changed);
  connect(slider_xtrans, &QSlider::valueChanged, this, &moveCamera::slider_xt_changed);
  connect(slider_ytrans, &QSlider::valueChanged, this, &moveCamera::slider_yt_changed);
  connect(slider_ztrans, &QSlider::valueChanged, this, &moveCamera::slider_zt_changed);
  connect(spin_xtrans, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &moveCamera::spin_xt_changed);
  connect(spin_ytrans, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &moveCamera::spin_yt_changed);
  connect(spin_ztrans, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &moveCamera::spin_zt_changed);
  connect(save_button, &QPushButton::clicked, this, &moveCamera::savePos);
  connect(restore_button, &QPushButton::clicked, this, &moveCamera::restorePos);
  connect(center_button, &QPushButton::clicked, this, &moveCamera::centerPos);
  connect(movType, qOverload<int>(&QComboBox::currentIndexChanged), this, &moveCamera::changeMovementType);
  connect(movPlus, &QPushButton::clicked, this, &moveCamera::movePlus);
  connect(movMoins, &QPushButton::clicked, this, &moveCamera::moveMoins);
  connect(view, &Viewer::cameraPosChanged, this, &moveCamera::updatePos);
}

void moveCamera::setCoordinates(qglviewer::Vec position, qglviewer::Vec, qglviewer::Quaternion orientation) {
  setEnabled(true);
  // The new reference first: zeroing a translation control puts the camera
  // at the reference, which must be where this load left it.
  reference = position;
  resetValues();
  // Set once more in case updatePos() replaced it while the controls were being zeroed.
  reference = position;
  initialPos[0] = static_cast<float>(position.x);
  initialPos[1] = static_cast<float>(position.y);
  initialPos[2] = static_cast<float>(position.z);
  initialOrientation = orientation;
  updateLabel();
}

void moveCamera::updateLabel() {
  const qglviewer::Camera* cam = view->camera();
  coords_label->setText("Camera position (" + vec2qstring(cam->position()) + ")");
  view_label->setText("View direction  (" + vec2qstring(cam->viewDirection()) + ")");
}

// Only controls that were not at zero emit a signal here. A rotation control then calls rotateTo()
// with 0, and a translation control puts its axis back on `reference`.
void moveCamera::resetValues() {
  for (QSlider* s : {slider_xrot, slider_yrot, slider_zrot, slider_xtrans, slider_ytrans, slider_ztrans})
    s->setValue(0);
  for (QSpinBox* s : {spin_xrot, spin_yrot, spin_zrot}) s->setValue(0);
  for (QDoubleSpinBox* s : {spin_xtrans, spin_ytrans, spin_ztrans}) s->setValue(0.0);
  updateLabel();
}

void moveCamera::afterMove() {
  view->updateFog();
  view->update();
  updateLabel();
}

// The index order matters to step(): 0 to 2 are translations in angstrom, 3 to 5 rotations in
// degrees. Index 4, for example, prints "Y Rotation" and shows the degree sign.
void moveCamera::changeMovementType(int t) {
  static const char* const kNames[6] = {"X Translation", "Y Translation", "Z Translation",
                                        "X Rotation",    "Y Rotation",    "Z Rotation"};
  if (t >= 0 && t < 6) std::cout << kInfo << " Changing movement type to " << kNames[t] << " " << std::endl;
  movementType = t;
  labelIncr->setText(t <= 2 ? QString("A") : QString(QChar(0x00B0)));
}

// "+" is step(1), "-" step(-1). Translations: "+" moves the camera left on
// the screen (X), down (Y) or into the screen (Z). Rotations turn the camera
// about its own X, Y or Z axis through the scene centre by the increment in
// degrees, so "+" then "-" comes back.
void moveCamera::step(double sign) {
  qglviewer::Camera* cam = view->camera();
  const double incr = movIncr->value();
  if (movementType <= 2) {
    qglviewer::Vec dir;
    double length = sign * incr;
    if (movementType == 0) {
      dir = cam->rightVector();
      length = -length;
    } else if (movementType == 1) {
      dir = -cam->upVector();
    } else {
      dir = cam->viewDirection();
    }
    // The direction is normalised so that the increment is the distance travelled. With X chosen
    // and an increment of 2, "+" gives a length of -2 along the right vector, which is 2 to the
    // left.
    cam->frame()->setPosition(cam->position() + length * dir.unit());
  } else if (movementType <= 5) {
    qglviewer::Vec axis;
    // Type 4 sets axis[1], the Y axis; the other components are zero from Vec's default
    // constructor.
    axis[movementType - 3] = 1.0;
    qglviewer::Quaternion q(axis, sign * incr * M_PI / 180.0);
    cam->frame()->rotateAroundPoint(q, cam->sceneCenter());
  }
  afterMove();
}

void moveCamera::movePlus() { step(1.0); }

void moveCamera::moveMoins() { step(-1.0); }

// Sets the orientation outright instead of composing it with the current one, so going from 30 to
// 40 gives 40 degrees, not 70. The axis is expected in world coordinates, which is why the slider
// slots pass the camera's own axis through inverseTransformOf().
void moveCamera::rotateTo(int v, const qglviewer::Vec& axis) {
  const float angle = static_cast<float>(v) * kDegree;
  view->camera()->setOrientation(qglviewer::Quaternion(axis, static_cast<double>(angle)));
  afterMove();
}

// The X slider turns about the camera's vertical axis, the Y slider about
// its horizontal axis, the Z slider about the line of sight.
void moveCamera::slider_xr_changed(int v) {
  rotateTo(v, view->camera()->frame()->inverseTransformOf(qglviewer::Vec(0.0, 1.0, 0.0)));
  spin_xrot->setValue(v);
}

void moveCamera::slider_yr_changed(int v) {
  rotateTo(v, view->camera()->frame()->inverseTransformOf(qglviewer::Vec(1.0, 0.0, 0.0)));
  spin_yrot->setValue(v);
}

void moveCamera::slider_zr_changed(int v) {
  rotateTo(v, view->camera()->frame()->inverseTransformOf(qglviewer::Vec(0.0, 0.0, -1.0)));
  spin_zrot->setValue(v);
}

void moveCamera::spin_xr_changed(int v) { slider_xrot->setValue(v); }

void moveCamera::spin_yr_changed(int v) { slider_yrot->setValue(v); }

void moveCamera::spin_zr_changed(int v) { slider_zrot->setValue(v); }

// World axis `axis` of the camera put at the reference plus d angstrom.
void moveCamera::translateAxis(int axis, double d) {
  qglviewer::Camera* cam = view->camera();
  qglviewer::Vec p = cam->position();
  p[axis] = reference[axis] + d;
  cam->frame()->setPosition(p);
  afterMove();
}

// Slider steps are tenths: 15 puts 1.5 in the spin box, whose slot sends 15 back to a slider that
// already holds it, and the exchange stops.
void moveCamera::slider_xt_changed(int v) {
  spin_xtrans->setValue(v / 10.0);
  translateAxis(0, v / 10.0);
}

void moveCamera::slider_yt_changed(int v) {
  spin_ytrans->setValue(v / 10.0);
  translateAxis(1, v / 10.0);
}

void moveCamera::slider_zt_changed(int v) {
  spin_ztrans->setValue(v / 10.0);
  translateAxis(2, v / 10.0);
}

void moveCamera::spin_xt_changed(double d) {
  qDebug() << "spin " << d << " " << 10 * d;
  slider_xtrans->setValue(whole(10.0 * d));
  translateAxis(0, d);
}

void moveCamera::spin_yt_changed(double d) {
  slider_ytrans->setValue(whole(10.0 * d));
  translateAxis(1, d);
}

void moveCamera::spin_zt_changed(double d) {
  slider_ztrans->setValue(whole(10.0 * d));
  translateAxis(2, d);
}

void moveCamera::savePos() {
  const qglviewer::Camera* cam = view->camera();
  const qglviewer::Vec p = cam->position(), d = cam->viewDirection();
  for (int k = 0; k < 3; ++k) {
    savedPos[k] = static_cast<float>(p[k]);
    savedDir[k] = static_cast<float>(d[k]);
  }
  // Offsets are kept as whole numbers, so 1.7 is saved as 1 and -1.7 as -1.
  savedTrans[0] = whole(spin_xtrans->value());
  savedTrans[1] = whole(spin_ytrans->value());
  savedTrans[2] = whole(spin_ztrans->value());
  view->saveOrientationMatrix();
  updateLabel();
  restore_button->setEnabled(true);
}

void moveCamera::restorePos() {
  reference = qglviewer::Vec(savedPos[0], savedPos[1], savedPos[2]);
  spin_xtrans->setValue(savedTrans[0]);
  spin_ytrans->setValue(savedTrans[1]);
  spin_ztrans->setValue(savedTrans[2]);
  qglviewer::Camera* cam = view->camera();
  // Has to follow the spin boxes, whose slots may have moved the camera to the reference plus the
  // saved offset. With a saved x of 10 and an offset of 2 the slot leaves 12, and this line brings
  // back 10.
  cam->frame()->setPosition(qglviewer::Vec(savedPos[0], savedPos[1], savedPos[2]));
  cam->setViewDirection(qglviewer::Vec(savedDir[0], savedDir[1], savedDir[2]));
  view->loadOrientationMatrix();
  updateLabel();
}

void moveCamera::centerPos() {
  // Zeroing comes first because its slots can still move the camera relative to the old reference;
  // the lines below then overrule the result.
  resetValues();
  const qglviewer::Vec p(initialPos[0], initialPos[1], initialPos[2]);
  view->camera()->frame()->setPosition(p);
  reference = p;
  view->camera()->setOrientation(initialOrientation);
  afterMove();
}

// The controls keep their numbers and only the origin of their offsets moves.
void moveCamera::updatePos() {
  reference = view->camera()->position();
  updateLabel();
}
