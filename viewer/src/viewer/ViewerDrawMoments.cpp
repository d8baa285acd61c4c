// Electric moments in the scene and snapshots of the view.
#include <QDebug>
#include <QImageWriter>

#include <cstdio>

#include "commons/UsefullFunctions.h"
#include "viewer/Viewer.h"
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

void Viewer::save_image() {
  QString name = askSaveFileName(this, "Select a PNG image file name", getWorkdir(),
                                              "PNG files (*.png);;All files (*)");
  setSnapshotQuality(100);
  if (save_Snapshot(name))
    printf("<b><font color=#006600>INFO > </font></b>Image %s has been written\n", qPrintable(snapshotFileName()));
  fflush(stdout);
}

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
  const QImage image = drawscene::renderTiledSnapshot(width(), height(), *camera(), [this]() { draw(); },
                                                      backgroundColor());
  snapshotMode = false;
  if (image.isNull()) {
    popDialog("Image saving error", "Unable to create resulting image", this, QMessageBox::Warning, 1, "OK");
    update();
    return false;
  }
  QImageWriter writer(fileName, "PNG");
  writer.setQuality(snapshotQuality());
  const bool ok = writer.write(image);
  if (!ok) qWarning().noquote() << " Unable to write the image \"" + fileName + "\" : " + writer.errorString();
  update();
  return ok;
}
