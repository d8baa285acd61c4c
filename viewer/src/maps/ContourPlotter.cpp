// The contour plotter window: opening, closing and exporting map tabs.
#include "maps/ContourPlotter.h"

#include <QDebug>
#include <QFileInfo>

#include "commons/UsefullFunctions.h"
#include "maps/ContourMap.h"

ContourPlotter::ContourPlotter(QWidget* parent) : QDialog(parent) {
  setupUi(this);
  maps->setMovable(true);
  maps->setTabsClosable(true);
  connect(closebutton, &QPushButton::clicked, this, &QDialog::close);
  connect(opengridbutton, &QPushButton::clicked, this, &ContourPlotter::opengrid);
  connect(savebutton, &QPushButton::clicked, this, &ContourPlotter::saveImage);
  connect(maps, &QTabWidget::tabCloseRequested, this, &ContourPlotter::delMap);
}

// Takes over a newly built tab. A failed one is deleted here, so callers must go by the returned
// pointer and not their own. Reports sent during the tab's construction are not heard, because the
// connection is made only now.
ContourMap* ContourPlotter::place(ContourMap* tab, const QString& title) {
  if (!tab->getStatus()) {
    qCritical() << " Something went wrong when creating contourmap ... ";
    delete tab;
    return nullptr;
  }
  connect(tab, &ContourMap::updateInfoToSave, this, &ContourPlotter::updateSavedInfo);
  ++nmaps;
  maps->addTab(tab, title);
  maps->setCurrentWidget(tab);
  if (!isVisible()) show();
  return tab;
}

ContourMap* ContourPlotter::addMap(QString file) {
  auto* tab = new ContourMap(savedStep, savedStep2, savedPosColor, savedNegColor, savedZeroColor,
                             savedBondAxisColor, file, this);
  const QFileInfo info(file);
  // The working folder moves only after a successful load, so a broken file leaves the next file
  // dialog where it was.
  if (!place(tab, info.fileName())) return nullptr;
  workdir = info.absolutePath();
  qDebug() << " Actual 2D map count is now " << nmaps;
  return tab;
}

ContourMap* ContourPlotter::addMap(QImage image) {
  auto* tab = new ContourMap(savedStep, savedStep2, savedPosColor, savedNegColor, savedZeroColor,
                             savedBondAxisColor, image, this);
  return place(tab, "2D texture map");
}

void ContourPlotter::getgridfile(QString file) {
  addMap(file);
  raise();
}

void ContourPlotter::getcolorimage(QImage image) {
  addMap(image);
  raise();
}

void ContourPlotter::opengrid() {
  const QString file = askOpenFileName(this, "Select grid file", workdir, ";;All files (*)");
  if (!file.isEmpty()) addMap(file);
}

void ContourPlotter::updateSavedInfo(float step, float step2, QColor pos, QColor neg, QColor zero,
                                     QColor bondAxis) {
  savedStep = step;
  savedStep2 = step2;
  savedPosColor = pos;
  savedNegColor = neg;
  savedZeroColor = zero;
  savedBondAxisColor = bondAxis;
}

// Only real maps lower the count, though any page is removed. removeTab does not delete the page
// widget, so deleteMap is what frees the drawing area at this point.
void ContourPlotter::delMap(int index) {
  qDebug() << " Deleting 2D map nb " << index;
  // The form's placeholder page is no map.
  if (auto* m = qobject_cast<ContourMap*>(maps->widget(index))) {
    m->deleteMap();
    --nmaps;
  }
  maps->removeTab(index);
  qDebug() << " Actual 2D map count is " << nmaps;
}

void ContourPlotter::clearAll() {
  if (nmaps == 0) return;
  // Removing a page shifts the rest down, so index 0 is always the next one; with three pages
  // delMap(0) runs three times. With no maps open the early return leaves a placeholder page in
  // place.
  for (int n = maps->count(); n > 0; --n) delMap(0);
}

void ContourPlotter::saveImage() {
  const int index = maps->currentIndex();
  if (index == -1) return;
  // A page that is no map fails the cast and nothing is exported.
  if (auto* m = qobject_cast<ContourMap*>(maps->currentWidget()))
    m->saveImage(static_cast<float>(scalespin->value()));
  qDebug() << " Saving Image correxponding to page " << index;
}
