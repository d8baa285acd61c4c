/*
 * Cuts a map's first surface down to the triangles whose corners have values of a second map
 * within typed bounds. The dialog supplies the second map's name and the two bounds, limit_surface
 * checks the pair of maps, and limited does the filtering without touching the dialog. The result
 * replaces the stored triangles, and the surfaceReady signal of the limited map then has it drawn
 * again.
 */
#include "maps/mapMod.h"

#include <QComboBox>
#include <QDebug>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <iostream>

#include "commons/UsefullFunctions.h"
#include "maps/map3d.h"
#include "viewer/Viewer.h"

void Ui_mapMod::setupUi(QDialog* w) {
  w->setObjectName("mapMod");
  w->setWindowTitle("3D Map Operations");
  w->resize(399, 99);
  auto* top = new QVBoxLayout(w);
  auto* r1 = new QHBoxLayout;
  r1->addWidget(new QLabel("Limit surface with values of grid 3D :"));
  map_selection = new QComboBox(w);
  map_selection->setObjectName("map_selection");
  r1->addWidget(map_selection);
  top->addLayout(r1);
  auto* r2 = new QHBoxLayout;
  r2->addWidget(new QLabel("Where value is between : ["));
  min_edit = new QLineEdit(w);
  min_edit->setObjectName("min_edit");
  r2->addWidget(min_edit);
  r2->addWidget(new QLabel(" : "));
  max_edit = new QLineEdit(w);
  max_edit->setObjectName("max_edit");
  r2->addWidget(max_edit);
  r2->addWidget(new QLabel("]"));
  for (QLineEdit* e : {min_edit, max_edit}) e->setMaximumSize(40, 20);
  top->addLayout(r2);
  validate = new QPushButton("validate", w);
  validate->setObjectName("validate");
  validate->setMaximumSize(80, 30);
  top->addWidget(validate);
}

mapMod::mapMod(Viewer* v, QWidget* parent) : QDialog(parent), viewer(v) {
  ui.setupUi(this);
  ui.min_edit->setValidator(new QDoubleValidator(ui.min_edit));
  ui.max_edit->setValidator(new QDoubleValidator(ui.max_edit));
  ui.map_selection->setEnabled(true);
  setModal(true);
  connect(ui.validate, &QPushButton::clicked, this, &mapMod::hideMapMod);
}

// Clearing the box loses the choice, so its text is saved first and looked up in the new names. If
// the name has gone, the selection is left as addItems set it.
void mapMod::updateMapList(QStringList names) {
  const QString kept = ui.map_selection->currentText();
  ui.map_selection->clear();
  ui.map_selection->addItems(names);
  const int i = ui.map_selection->findText(kept, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (i >= 0) ui.map_selection->setCurrentIndex(i);
}

std::vector<float> mapMod::limited(const std::vector<float>& t, const map3d& lim, const QString& loText,
                                   const QString& hiText) {
  const bool hasLo = !loText.isEmpty(), hasHi = !hiText.isEmpty();
  const float lo = loText.toFloat(), hi = hiText.toFloat();
  auto fails = [&](float v) {
    // Equal bounds ask for exactly that value; otherwise both ends belong to the range. With [0.1
    // : 0.5] a corner at 0.5 stays and one at 0.6 drops its whole triangle.
    if (hasLo && hasHi) return lo == hi ? v != lo : (v < lo || v > hi);
    if (hasLo) return v < lo;
    if (hasHi) return v > hi;
    return false;  // no bound: nothing is cut
  };
  std::vector<float> kept;
  kept.reserve(t.size());
  // A triangle is three corners of six floats, the position being the first three of each. An
  // incomplete group at the end is dropped.
  for (std::size_t a = 0; a + 18 <= t.size(); a += 18) {
    bool keep = true;
    for (int c = 0; c < 3 && keep; ++c) {
      const float* p = &t[a + 6 * std::size_t(c)];
      // Mode 0 with the check on is trilinear and gives 0 outside the limiting map. Such a corner
      // is cut by [0.5 : 1] but kept by [-1 : 1].
      keep = !fails(float(lim.getGridValue(arma::fvec3{p[0], p[1], p[2]}, 0, true)));
    }
    if (keep) kept.insert(kept.end(), t.begin() + long(a), t.begin() + long(a + 18));
  }
  return kept;
}

void mapMod::limit_surface(map3d* map) {
  qDebug() << "limit surface";
  if (!map) return;
  map3d* lim = viewer ? viewer->getMap3D(ui.map_selection->currentText()) : nullptr;
  auto done = [map] {
    // The limited map's own surface is recompiled, not the active map's.
    qDebug() << " Emitting updateCurrentmap from MapMod";
    emit map->surfaceReady(map, 0);
  };
  if (!lim) {
    popDialog("Critical", "Please select a map !", this, QMessageBox::Critical, 1, "OK");
    qCritical() << "No maps selected";
    // The refusals signal as well, so the surface is announced unchanged.
    done();
    return;
  }
  for (int a = 0; a < 3; ++a)
    if (lim->maxIndex[a] != map->maxIndex[a]) {
      popDialog("Critical", "Grid dimensions must be equal between maps", this, QMessageBox::Critical, 1, "OK");
      qCritical() << "Grids must be of the same size";
      done();
      return;
    }
  // The filtered list overwrites the old one: a second run with other bounds starts from what the
  // first one kept.
  map->surfaceTriangles[0] = limited(map->surfaceTriangles[0], *lim, ui.min_edit->text(), ui.max_edit->text());
  std::cout << kInfoPrefix << " After filtering, there are " << map->surfaceTriangles[0].size() / 18
            << " triangles to draw modified surface of map " << map->mapName.toStdString() << std::endl;
  done();
}
