// Camera moves: animated centring, views along the cell edges and the
// orthogonal axes, the camera kept in memory and in a ten-line text file.
#include <iostream>

#include <QFile>
#include <QTextStream>

#include <QGLViewer/keyFrameInterpolator.h>
#include <QGLViewer/manipulatedCameraFrame.h>

#include "commons/UsefullFunctions.h"
#include "molecule/Atom.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"

namespace {
// The rich-text prefix put before the messages that the camera code prints to standard output.
const char* const kInfo = "<b><font color=#006600>INFO > </font></b>";

std::string vecText(const qglviewer::Vec& v) { return vec2qstring(v).toStdString(); }
}  // namespace

namespace {
// Two key frames on the camera frame, installed as path 0 and played.
qglviewer::KeyFrameInterpolator* flight(Viewer* view, const qglviewer::Vec& to, const qglviewer::Quaternion& q) {
  qglviewer::Camera* cam = view->camera();
  // The camera keeps its interpolators by path number, and deletePath stops and destroys the one
  // stored. A flight still under way therefore ends here, before path 0 gets a new one.
  cam->deletePath(0);
  auto* kfi = new qglviewer::KeyFrameInterpolator(cam->frame());
  // The first key is a copy of where the camera stands now, so the flight starts without a jump.
  // Keys added without a time lie one second apart, which gives a flight of one second at normal
  // speed.
  kfi->addKeyFrame(qglviewer::Frame(cam->position(), cam->orientation()));
  kfi->addKeyFrame(qglviewer::Frame(to, q));
  // The interpolator moves the camera frame by itself; this connection makes the view follow at
  // each step and goes away with the interpolator.
  QObject::connect(kfi, &qglviewer::KeyFrameInterpolator::interpolated, view, &Viewer::updateView);
  cam->setKeyFrameInterpolator(0, kfi);
  // The path is installed but not started: the caller plays it, after connecting endReached if
  // something has to happen on arrival.
  return kfi;
}
}  // namespace

// Flies to a fixed distance of 8 from the point, whereas centerViewTo keeps the present distance.
// The index only selects the message: negative for bare coordinates, from kCpBase up for a
// critical point, below that an atom.
void Viewer::focusViewTo(int index, float x, float y, float z) {
  const qglviewer::Vec p(x, y, z);
  camera()->deletePath(0);
  if (index < 0) {
    std::cout << kInfo << "Focusing View to to coordinates " << vecText(p) << std::endl;
  } else if (index >= pickname::kCpBase) {
    std::cout << kInfo << "Focusing View to " << vecText(p) << std::endl;
    const int i = index - pickname::kCpBase;
    if (i < cpList.size()) std::cout << kInfo << "--> CP : " << cpList[i]->name.toStdString() << std::endl;
  } else if (mol && index < nbAtoms) {
    std::cout << kInfo << "Focusing View to " << vecText(p) << std::endl;
    std::cout << kInfo << "--> Atom : " << mol->getAtom(index)->getFullName().toStdString() << std::endl;
  }
  // The new centre waits here until endReached, so the scene centre does not change during the
  // flight. A later call overwrites it, but also deletes this flight and with it the handler that
  // would have used it.
  pendingSceneCenter = p;
  // Backing off along the view direction keeps the orientation: looking along (0, 0, -1) at the
  // origin, the camera ends at (0, 0, 8).
  const qglviewer::Vec target = p - 8.0 * camera()->viewDirection();
  qglviewer::KeyFrameInterpolator* kfi = flight(this, target, camera()->orientation());
  connect(kfi, &qglviewer::KeyFrameInterpolator::endReached, this, [this] {
    sceneCenterPos = pendingSceneCenter;
    updateSceneCenter();
  });
  camera()->playPath(0);
}

void Viewer::centerViewTo(int index, qglviewer::Vec point) {
  camera()->deletePath(0);
  if (index < 0) {
    std::cout << kInfo << "Centering View to coordinates " << vecText(point) << std::endl;
  } else if (index >= pickname::kCpBase) {
    std::cout << kInfo << "Centering View to " << vecText(point) << std::endl;
    const int i = index - pickname::kCpBase;
    if (i < cpList.size()) std::cout << kInfo << "--> CP : " << cpList[i]->name.toStdString() << std::endl;
  } else if (mol && index < nbAtoms) {
    std::cout << kInfo << "Centering View to " << vecText(point) << std::endl;
    std::cout << kInfo << "--> Atom : " << mol->getAtom(index)->getFullName().toStdString() << std::endl;
  }
  pendingSceneCenter = point;
  // The distance is taken to the scene centre still in force. If it is 20 and the view runs along
  // -z, the camera ends 20 above the point in z and the zoom is kept.
  const float d = static_cast<float>(camera()->distanceToSceneCenter());
  const qglviewer::Vec target = point - static_cast<double>(d) * camera()->viewDirection();
  qglviewer::KeyFrameInterpolator* kfi = flight(this, target, camera()->orientation());
  connect(kfi, &qglviewer::KeyFrameInterpolator::endReached, this, [this] {
    sceneCenterPos = pendingSceneCenter;
    updateSceneCenter();
  });
  camera()->playPath(0);
}

void Viewer::centerViewtoSelection() {
  if (!mol || selection->isEmpty()) return;
  if (selection->size() == 1) {
    const Atom* a = mol->getAtom(selection->at(0));
    const arma::fvec3 c = a->getCoords();
    centerViewTo(a->getNumber(), qglviewer::Vec(c(0), c(1), c(2)));
  } else {
    // The box starts inside out, so the first atom sets both corners; this holds for coordinates
    // between -10000 and 10000.
    arma::fvec3 lo(arma::fill::value(10000.0f)), hi(arma::fill::value(-10000.0f));
    for (int i : *selection->getAll()) {
      const arma::fvec3 c = mol->getAtom(i)->getCoords();
      lo = arma::min(lo, c);
      hi = arma::max(hi, c);
    }
    // This is the middle of the bounding box, not the mean of the atoms: x values 0, 1 and 5 give
    // 2.5, not 2.
    const arma::fvec3 m = (lo + hi) / 2.0f;
    centerViewTo(-1, qglviewer::Vec(m(0), m(1), m(2)));
  }
  update();
}

namespace {
// Puts the camera on the line of a cell edge (0, 1 or 2 for a, b or c), behind the origin and
// looking towards the far end of that edge.
void alongEdge(Viewer* view, Molecule* mol, int edge) {
  const float lengths[3] = {mol->getADimension(), mol->getBDimension(), mol->getCDimension()};
  const float s = static_cast<float>(view->camera()->sceneRadius());
  const arma::fmat33 f2o = mol->getFracToOrth();
  arma::fvec3 behind(arma::fill::zeros), end(arma::fill::zeros);
  // A fractional coordinate times the edge length is a distance, so this lies two scene radii
  // behind the origin. With a radius of 10 and an edge of 5 it is -4, which is 20 in length.
  behind(edge) = -2.0f * s / lengths[edge];
  end(edge) = 1.0f;
  const arma::fvec3 pos = f2o * behind, target = f2o * end;
  view->camera()->setPosition(qglviewer::Vec(pos(0), pos(1), pos(2)));
  // lookAt derives the roll from the present up vector. Starting from the identity makes the
  // result independent of how the view was turned before.
  view->camera()->setOrientation(qglviewer::Quaternion());
  view->camera()->lookAt(qglviewer::Vec(target(0), target(1), target(2)));
}
}  // namespace

void Viewer::viewAlongA() {
  if (!mol) return;
  showUnitCellFlag = true;
  alongEdge(this, mol, 0);
  // The fog is updated after the camera has moved, so that it can follow the new position.
  updateFog();
  emit cameraPosChanged();
  update();
}

void Viewer::viewAlongB() {
  if (!mol) return;
  showUnitCellFlag = true;
  alongEdge(this, mol, 1);
  updateFog();
  emit cameraPosChanged();
  update();
}

void Viewer::viewAlongC() {
  if (!mol) return;
  showUnitCellFlag = true;
  alongEdge(this, mol, 2);
  updateFog();
  emit cameraPosChanged();
  update();
}

void Viewer::viewAlongAstar() {
  if (!mol) return;
  // Only the orientation changes, towards the Cartesian x axis; the camera stays in place, and
  // neither the cell flag nor the fog is touched.
  camera()->setViewDirection(qglviewer::Vec(1.0, 0.0, 0.0));
  update();
}

void Viewer::viewAlongBstar() {
  if (!mol) return;
  camera()->setViewDirection(qglviewer::Vec(0.0, 1.0, 0.0));
  update();
}

void Viewer::viewAlongCstar() {
  if (!mol) return;
  camera()->setViewDirection(qglviewer::Vec(0.0, 0.0, 1.0));
  update();
}

// Fills the one saved view, which readCameraFile also overwrites; loadOrientationMatrix returns to
// whichever came last.
void Viewer::saveOrientationMatrix() {
  savedCamPos = camera()->position();
  savedCamOrientation = camera()->orientation();
}

void Viewer::loadOrientationMatrix() {
  if (!hasSavedOrientation()) return;
  std::cout << kInfo << "Loading saved camera position " << std::endl;
  // No endReached handler is connected, so the scene centre stays as it is when the saved view is
  // reached.
  flight(this, savedCamPos, savedCamOrientation);
  camera()->playPath(0);
  updateFog();
  update();
}

bool Viewer::writeCameraFile(const QString& path) {
  qDebug() << "saving to text file" << path;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
    qWarning() << " Cannot write the camera file" << path << ":" << file.errorString();
    return false;
  }
  QTextStream out(&file);
  // Enough digits that a file read back puts the camera where it was.
  out.setRealNumberPrecision(10);
  // The order of the lines is the file format that readCameraFile relies on: position, view
  // direction, rotation angle in radians, rotation axis.
  const qglviewer::Vec p = camera()->position(), d = camera()->viewDirection();
  const qglviewer::Quaternion q = camera()->orientation();
  const qglviewer::Vec axis = q.axis();
  for (double v : {p.x, p.y, p.z, d.x, d.y, d.z, q.angle(), axis.x, axis.y, axis.z}) out << v << "\n";
  // The stream is emptied into the file and then the file to the system, so that a write error
  // shows up before success is reported.
  out.flush();
  if (out.status() != QTextStream::Ok || !file.flush()) {
    qWarning() << " Cannot write the camera file" << path;
    return false;
  }
  return true;
}

bool Viewer::readCameraFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    qWarning() << " Cannot read the camera file" << path << ":" << file.errorString();
    return false;
  }
  QTextStream in(&file);
  double v[10] = {};
  // A short file leaves the remaining values at zero, and a line that is no number counts as zero
  // without shifting those after it.
  for (double& x : v) {
    if (in.atEnd()) break;
    bool ok = false;
    x = in.readLine().trimmed().toDouble(&ok);
    if (!ok) x = 0.0;
  }
  file.close();
  savedCamPos = qglviewer::Vec(v[0], v[1], v[2]);
  // The axis is normalised here, so its length in the file does not matter: an angle of pi about
  // (0, 0, 2) gives s = 0.5 and the quaternion (0, 0, 1, 0). An axis of no length means no
  // rotation, and would otherwise be a division by zero.
  const double m = std::sqrt(v[7] * v[7] + v[8] * v[8] + v[9] * v[9]);
  if (m < 1e-8) {
    savedCamOrientation = qglviewer::Quaternion(0.0, 0.0, 0.0, 1.0);
  } else {
    const double s = std::sin(v[6] / 2.0) / m;
    savedCamOrientation = qglviewer::Quaternion(v[7] * s, v[8] * s, v[9] * s, std::cos(v[6] / 2.0));
  }
  if (hasSavedOrientation()) {
    std::cout << kInfo << "Loading saved camera position from file" << std::endl;
    camera()->setOrientation(savedCamOrientation);
    camera()->setPosition(savedCamPos);
    // This comes after the orientation because it takes the roll from the up vector then in force.
    camera()->setViewDirection(qglviewer::Vec(v[3], v[4], v[5]));
    updateFog();
    update();
  }
  // True means that the file could be opened, even if its values were not applied to the camera.
  return true;
}

void Viewer::saveOrientationMatrixTxt() {
  QString path = askSaveFileName(this, "Save camera pos to file", workdir, "");
  // A cancelled dialog writes nothing.
  if (path.isEmpty()) return;
  if (!path.contains('.')) path += ".txt";
  writeCameraFile(path);
}

void Viewer::loadOrientationMatrixTxt() {
  const QString path =
      askOpenFileName(this, "Select camera position file", workdir, "Txt files (*.txt);;All files (*);;");
  if (path.isEmpty()) return;
  readCameraFile(path);
}
