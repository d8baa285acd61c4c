// The wheel (camera distance, fog depth, near plane) and the four keys of
// the view; nothing reaches the library's own wheel zoom or shortcuts.
#include <iostream>

#include <QGLViewer/keyFrameInterpolator.h>
#include <QGLViewer/manipulatedCameraFrame.h>

#include "commons/UsefullFunctions.h"
#include "viewer/Viewer.h"

void Viewer::wheelEvent(QWheelEvent* e) {
  if (!mol) return;
  if (cameraFlying()) {
    e->ignore();
    return;
  }
  e->accept();
  const int delta = e->angleDelta().y();
  const Qt::KeyboardModifiers mods = e->modifiers();
  qglviewer::Camera* cam = camera();
  const double d = cam->distanceToSceneCenter();
  auto message = [this, cam] {
    const double dd = cam->distanceToSceneCenter();
    setFont(fontMessage);
    displayMessage(" Distance to Scene Center = " + QString::number(dd, 'f', 2) +
                       ", Center - Far plane distance = " + QString::number(dd + fogDensity, 'f', 2) +
                       ", Near Plane - Center distance = " + QString::number(dd - cam->zNear(), 'f', 2),
                   2000);
    setFont(fontTxts);
  };
  if (mods == Qt::ControlModifier && fogEnabled) {
    const float step = static_cast<float>((d - cam->zNear()) / 10.0);
    setFogDensity(delta > 0 ? fogDensity + step : fogDensity - step);
    update();
    message();
    return;
  }
  if (mods == Qt::ShiftModifier) {
    const double step = (d - cam->zNear()) / 15.0;
    cam->setZClippingCoefficient(cam->zClippingCoefficient() + (delta > 0 ? step : -step));
    update();
    message();
    return;
  }
  if (d < 1.0 && delta < 0) {
    update();
    return;
  }
  const qglviewer::Vec dir = cam->frame()->inverseTransformOf(qglviewer::Vec(0.0, 0.0, -1.0)).unit();
  cam->setPosition(cam->position() + (delta > 0 ? -d / 10.0 : d / 10.0) * dir);
  emit cameraPosChanged();
  updateFog();
  update();
}

void Viewer::keyPressEvent(QKeyEvent* e) {
  e->accept();
  const Qt::KeyboardModifiers mods = e->modifiers();
  if (e->key() == Qt::Key_C && mods == Qt::ControlModifier) {
    snapshotToClipboard();
    return;
  }
  if (e->key() == Qt::Key_Space) {
    qglviewer::Camera* cam = camera();
    const double d = cam->distanceToSceneCenter();
    std::cout << "    \n#################################\n    \n WORLD COORDINATES \n";
    std::cout << " Camera position          = " << vec2qstring(cam->position()).toStdString() << "\n";
    std::cout << " Scene Center             = " << vec2qstring(cam->sceneCenter()).toStdString() << "\n";
    std::cout << " Scene Radius             = " << cam->sceneRadius() << "\n";
    std::cout << " Distance to scene center = " << d << "\n";
    std::cout << " ViewDirection            = " << vec2qstring(cam->viewDirection()).toStdString() << "\n";
    std::cout << " Znear                    = " << cam->zNear() << "\n";
    std::cout << " Zfar                     = " << cam->zFar() << "\n";
    std::cout << " ZClipcoeff               = " << cam->zClippingCoefficient() << "\n";
    std::cout << " Fog Depht                = " << fogDensity << "\n";
    std::cout << " Fog Start                = " << d << "\n";
    std::cout << " Fog End                  = " << d + fogDensity << "\n";
    std::cout << "    \n CAMERA COORDINATES \n";
    std::cout << " Camera position          = "
              << vec2qstring(cam->cameraCoordinatesOf(cam->position())).toStdString() << "\n";
    std::cout << " Scene Center             = "
              << vec2qstring(cam->cameraCoordinatesOf(cam->sceneCenter())).toStdString() << "\n";
    std::cout << "    \n#################################\n    " << std::endl;
    return;
  }
  if (selection->isVisible()) return;
  if (e->key() == Qt::Key_A && mods == Qt::ControlModifier)
    selection->selectAllAtoms();
  else if (e->key() == Qt::Key_U && mods == Qt::ControlModifier)
    selection->clear();
}
