// The main window's side of the map tools: map tabs wired to the colour
// chart, the limiting dialog and the view; slice tabs wired to the view and
// the 2D plotter.
#include <QDockWidget>
#include <QPushButton>
#include <QTabWidget>

#include "commons/UsefullFunctions.h"

#include "interface/Interface.h"
#include "maps/ClippingPlane.h"
#include "maps/ContourPlotter.h"
#include "maps/colorchart.h"
#include "maps/map3d.h"
#include "maps/vz3d.h"
#include "maps/mapMod.h"
#include "maps/mapOps.h"
#include "maps/znvCP.h"
#include "maps/znvNCI.h"
#include "viewer/Viewer.h"

void Interface::showMapMod(bool on) {
  if (on) {
    mapModifier->show();
    mapModifier->raise();
    mapModifier->activateWindow();
  } else {
    mapModifier->hide();
  }
}

void Interface::refreshMapLists() {
  QStringList names;
  for (map3d* m : viewer->getMapList()) names << m->mapName;
  mapOperations->updateMapList(names);
  mapModifier->updateMapList(names);
  znvCPDialog->updateMapList(names);
  nciTool->updateMapList(names);
  for (map3d* m : viewer->getMapList()) m->updateMapList(names);
  vz3dDialog->updateMapList(names);
}

void Interface::add_one_maptab(map3d* map) {
  mapSelector->addTab(map, map->mapName);
  mapSelector->setCurrentWidget(map);
  mapDock->show();
  // The view connects the map's own surface signals when it registers it.
  connect(map, &map3d::lim_surface, mapModifier, &mapMod::limit_surface);
  connect(map->deletemap, &QPushButton::clicked, this, [this, map] { deleteMap(map); });
  connect(map->maplist1, &QComboBox::textActivated, this,
          &Interface::givesCurrentMapChart);
  connect(map->fittoviewButton, &QPushButton::clicked, viewer, &Viewer::getFieldOfView);
  connect(map->limit_surface, &QCheckBox::clicked, this, &Interface::showMapMod);
  refreshMapLists();
  refreshSummaryTree();
  mapDock->raise();
  exportGridsAction->setEnabled(true);
  updateExport3dGrids();
}

// The chart colours the current map by the chosen reference map; "none"
// unbinds it.
void Interface::givesCurrentMapChart(QString name) {
  const int active = getActiveMap();
  if (active < 0 || active >= viewer->getMapList().size()) return;
  map3d* map = viewer->getMap3D(active);
  const bool none = name.trimmed().compare("none", Qt::CaseInsensitive) == 0;
  map->setMapColorchart(none ? nullptr : colorChart);
  colorChart->coloredMap = map;
  colorChart->updateBoundMap(name);
  if (!none) colorChartDock->show();
  emit map->surfaceReady(map, 0);
  viewer->updateCurrentmap(0);
}

void Interface::add_one_clipper(clippingplane* slice) {
  sliceSelector->addTab(slice, "Slice of " + slice->getId());
  sliceSelector->setCurrentWidget(slice);
  sliceDock->show();
  connect(slice, &clippingplane::updateview, viewer, &Viewer::updateCurrentclipper);
  connect(slice, &clippingplane::sendgridtoload, plotter, &ContourPlotter::getgridfile);
  connect(slice, &clippingplane::sendcolormaptoload, plotter, &ContourPlotter::getcolorimage);
  connect(slice->ui.closeme, &QPushButton::clicked, this, [this, slice] {
    const int i = sliceSelector->indexOf(slice);
    if (i < 0) return;
    if (popDialog("Close this map slice ?", "All related objects will be deleted as well!", this,
                  QMessageBox::Warning, 2, "Destroy map slice", "Cancel") != 0)
      return;
    viewer->del_one_clipper(i);
    if (i < sliceSelector->count() && sliceSelector->widget(i) == slice) sliceSelector->removeTab(i);
    if (sliceSelector->count() == 0) {
      sliceDock->hide();
      // The mouse goes back to the free clipping plane.
      if (clippingAction->isChecked()) viewer->addGLClippingPlane(true);
    }
    refreshSummaryTree();
  });
  refreshSummaryTree();
  sliceDock->raise();
}
