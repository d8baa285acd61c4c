// Electric moments in the scene and snapshots of the view.
#include <QDebug>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <iostream>

#include "commons/UsefullFunctions.h"
#include "molecule/Atom.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"
#include "viewer/ViewerDrawGeometry.h"
#include "viewer/ViewerDrawScene.h"

void Viewer::setVzMomentsDisplayList() {
  qDebug() << " Setting Moments DL";
  if (!beginList(index_moments, "setVzMomentsDisplayList")) return;
  for (ElectricMoment* m : momentsList) m->draw();
  endList();
}

void Viewer::updateMoments() {
  setVzMomentsDisplayList();
  update();
}

bool Viewer::cellInView(int margin) const {
  if (!mol || !mol->getUnitCell()) return true;
  const arma::fmat& c = mol->getUnitCell()->getedges();
  for (arma::uword k = 0; k < c.n_rows; ++k) {
    const qglviewer::Vec s = camera()->projectedCoordinatesOf(qglviewer::Vec(c(k, 0), c(k, 1), c(k, 2)));
    if (s.x < margin || s.y < margin || s.x > width() - margin || s.y > height() - margin || s.z < 0 || s.z > 1)
      return false;
  }
  return true;
}

void Viewer::save_image() {
  QString name = askSaveFileName(this, "Select a PNG image file name", getWorkdir(), "PNG files (*.png);;All files (*)");
  if (name.isEmpty()) return;
  setSnapshotQuality(100);
  // With the cell shown, the picture holds the whole cell: the camera steps
  // back for it, and comes back after.
  const bool widen = showUnitCellFlag && !cellInView(4);
  qglviewer::Camera* cam = camera();
  const qglviewer::Vec position = cam->position(), pivot = cam->pivotPoint();
  const qglviewer::Quaternion orientation = cam->orientation();
  const qreal radius = cam->sceneRadius(), clipping = cam->zClippingCoefficient();
  const float fog = fogDensity;
  if (widen) {
    const arma::fmat& c = mol->getUnitCell()->getedges();
    arma::frowvec lo = arma::min(c, 0), hi = arma::max(c, 0);
    for (int i = 0; i < nbAtoms && 3 * i + 2 < vertexArray.size(); ++i) {
      if (!mol->getAtom(i)->getIsVisible()) continue;
      for (int a = 0; a < 3; ++a) {
        lo(a) = std::min(lo(a), vertexArray[3 * i + a]);
        hi(a) = std::max(hi(a), vertexArray[3 * i + a]);
      }
    }
    // The depth range and the fog reach the whole box too: the near and far
    // planes stand about the scene centre.
    const qglviewer::Vec centre = cam->sceneCenter();
    qreal reach = 0;
    for (int k = 0; k < 8; ++k) {
      const qglviewer::Vec p((k & 1) ? hi(0) : lo(0), (k & 2) ? hi(1) : lo(1), (k & 4) ? hi(2) : lo(2));
      reach = std::max(reach, (p - centre).norm());
    }
    cam->setSceneRadius(std::max(radius, reach + 1.0));
    cam->setZClippingCoefficient(std::max(clipping, reach + 1.0));
    fogDensity = std::max(fog, float(reach + 1.0));
    // The box's whole sphere (the library's box fit takes its largest side
    // for a diameter, and leaves corners out).
    const qglviewer::Vec a(lo(0), lo(1), lo(2)), b(hi(0), hi(1), hi(2));
    cam->fitSphere(0.5 * (a + b), 0.5 * (b - a).norm() + 0.3);
    printInfoLine("The view did not hold the whole unit cell: the image is taken from further back");
  }
  const bool saved = save_Snapshot(name);
  if (widen) {
    cam->setSceneRadius(radius);
    cam->setZClippingCoefficient(clipping);
    fogDensity = fog;
    cam->setPosition(position);
    cam->setOrientation(orientation);
    cam->setPivotPoint(pivot);
    update();
  }
  if (saved) {
    // Standard output is the log window's (printf's would miss it).
    std::cout << kInfoPrefix << "Image " << snapshotFileName().toStdString() << " has been written" << std::endl;
  } else {
    popDialog("Image saving error", "Unable to write the image \"" + name + "\"", this, QMessageBox::Warning, 1, "OK");
  }
}

// Writes the picture without asking anything: callers that talk to the
// user (save_image) report a failure themselves.
bool Viewer::save_Snapshot(QString& fileName) {
  setSnapshotQuality(100);
  setSnapshotFormat("PNG");
  setSnapshotFileName(fileName);
  if (fileName.isEmpty()) {
    qWarning() << " No file name given: the image is not written";
    return false;
  }
  makeCurrent();
  snapshotMode = true;
  // The tiles are drawn at the oversampled resolution: the molecule's lines,
  // as many times wider, come out of the filtering as wide as on the screen.
  const float screenLines = linesWidth;
  linesWidth = screenLines * float(drawgeom::kSnapshotOversampling);
  setAtomsDisplayList();
  QImage image = drawscene::renderTiledSnapshot(width(), height(), *camera(), [this]() { draw(); },
                                                      getBackgroundColor());
  linesWidth = screenLines;
  setAtomsDisplayList();
  snapshotMode = false;
  bool ok = false;
  if (!image.isNull() && !snapshotTexts.isEmpty()) {
    // The view's own texts, where the camera puts them in the full frame.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const SnapshotText& t : snapshotTexts) {
      painter.setFont(t.font);
      painter.setPen(t.colour);
      painter.drawText(t.x, t.y, t.text);
    }
  }
  snapshotTexts.clear();
  if (image.isNull()) {
    qWarning().noquote() << " Unable to create resulting image for \"" + fileName + "\"";
  } else {
    QImageWriter writer(fileName, "PNG");
    writer.setQuality(snapshotQuality());
    ok = writer.write(image);
    if (!ok) qWarning().noquote() << " Unable to write the image \"" + fileName + "\" : " + writer.errorString();
  }
  update();
  return ok;
}
