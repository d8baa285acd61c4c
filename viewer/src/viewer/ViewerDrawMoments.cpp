// Electric moments in the scene and snapshots of the view.
#include <QDebug>
#include <QImageWriter>
#include <QPainter>

#include <iostream>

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
  QString name = askSaveFileName(this, "Select a PNG image file name", getWorkdir(), "PNG files (*.png);;All files (*)");
  if (name.isEmpty()) return;
  setSnapshotQuality(100);
  if (save_Snapshot(name)) {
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
  QImage image = drawscene::renderTiledSnapshot(width(), height(), *camera(), [this]() { draw(); },
                                                      getBackgroundColor());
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
