// Bodies still to be written: minimal stand-ins that keep the view linking
// and inert. Each group moves out to its own file when it is built.
#include <QFileInfo>
#include <QAction>

#include "viewer/Viewer.h"

// NOLINTBEGIN

// ==== Information reports

float Viewer::get_sel_charge() {
  return 0.0f;
}

void Viewer::printfInfo() {}

void Viewer::print_sel_Cpinfo() {}

void Viewer::print_MapSurface_Property(int /*n*/) {}

void Viewer::print_sel_bstats() {}

void Viewer::print_sel_charge() {}

// ==== Constraint display and formal charges

void Viewer::setValenceDisplayMode(constraint_view_mode /*mode*/) {}

void Viewer::setMultipolarDisplayMode(constraint_view_mode /*mode*/) {}

void Viewer::setKappaDisplayMode(constraint_view_mode /*mode*/) {}

void Viewer::setConstraintResolution(int /*n*/) {}

void Viewer::toggleAllValenceConstraints() {}

void Viewer::toggleAllMultipolarConstraints() {}

void Viewer::toggleAllKappaConstraints() {}

void Viewer::toggleSelValenceConstraints() {}

void Viewer::toggleSelMultipolarConstraints() {}

void Viewer::toggleSelKappaConstraints() {}

void Viewer::removeAllConstraints() {}

void Viewer::createSelConstrain() {}

void Viewer::setToFormalCharge() {}

// ==== Symmetry mates, cell filling and clusters

void Viewer::genSymmate(int /*code*/, bool /*refresh*/) {}

void Viewer::updateGenSym(bool /*full*/) {}

QList<int> Viewer::fillBox(arma::fvec3 /*low*/, arma::fvec3 /*high*/) {
  return {};
}

void Viewer::fillUnitCell() {}

void Viewer::fillUnitCellStrictly() {}

void Viewer::createCluster() {}

void Viewer::delSymmate() {}

void Viewer::toggleSymopMarkers() {}

void Viewer::toggleFewSymopMarkers() {}

// ==== Maps and clipping planes in the view

void Viewer::add_one_clipper() {}

map3d* Viewer::getMap3D(QString /*id*/) const {
  return nullptr;
}

void Viewer::setMapDisplayLists(int /*map*/, int /*row*/) {}

void Viewer::setClipDisplayLists(int /*i*/) {}

void Viewer::del_one_map(int /*i*/) {}

void Viewer::del_one_clipper(int /*i*/) {}

void Viewer::draw_mapLegend(int /*index*/) {}

// In-memory maps only until the readers' path lands.
void Viewer::loadmap(QString path, QString /*type*/, map3d* built) {
  if (!built) return;
  qDebug() << " adding map from constructor (no disk io)";
  built->mapName = QFileInfo(path).fileName();
  mapList << built;
  emit add_one_map(built);
  emit one_map_exists(true);
}

void Viewer::addmap(QString type, map3d* map) {
  if (type != "FOUR" && type != "TOPO") return;
  if (!map) {
    qCritical() << "A problem occured while adding map";
    return;
  }
  mapList << map;
  emit add_one_map(map);
}

void Viewer::setCurrentmap(int /*i*/) {}

void Viewer::updateCurrentmap(int /*row*/) {}

void Viewer::mapGradientChanged() {}

void Viewer::getFieldOfView() {}

void Viewer::setCurrentclipper(int /*i*/) {}

void Viewer::updateCurrentclipper() {}

void Viewer::addGLClippingPlane(bool /*on*/) {}

// ==== Plane and box tools

void Viewer::set_vz2drect(rectangle /*r*/) {}

void Viewer::set_cutPlan(rectangle /*r*/) {}

void Viewer::set_cutPlan_2(rectangle /*r*/) {}

void Viewer::set_vz3dboxes(armabox* /*computation*/, armabox* /*contribution*/) {}

void Viewer::set_fourboxes(armabox* /*box*/) {}

arma::fvec3 Viewer::getSelMax() {
  return arma::fvec3(arma::fill::zeros);
}

arma::fvec3 Viewer::getSelMin() {
  return arma::fvec3(arma::fill::zeros);
}

arma::fvec3 Viewer::getarmaSelfMax() {
  return arma::fvec3(arma::fill::zeros);
}

arma::fvec3 Viewer::getarmaSelfMin() {
  return arma::fvec3(arma::fill::zeros);
}

arma::fvec3 Viewer::getarmaSavSelfMax() {
  return arma::fvec3(arma::fill::zeros);
}

arma::fvec3 Viewer::getarmaSavSelfMin() {
  return arma::fvec3(arma::fill::zeros);
}

void Viewer::changeVz2dTransp(double /*t*/) {}

void Viewer::select3planeAtoms() {}

void Viewer::set_showvz3d(bool /*on*/) {}

void Viewer::set_showvz2d(bool /*on*/) {}

void Viewer::set_showCutPlan(bool /*on*/) {}

void Viewer::set_showCutPlan_2(bool /*on*/) {}

void Viewer::set_showvzCP(bool /*on*/) {}

void Viewer::set_showMapOps(bool /*on*/) {}

void Viewer::set_showfour(bool /*on*/) {}

// ==== Plane and box glyphs

void Viewer::setVz2dDisplayList() {}

void Viewer::setVz2dDisplayList_2() {}

void Viewer::setCutPlanDisplay() {}

void Viewer::setCutPlanDisplay_2() {}

void Viewer::setVz3dDisplayList() {}

void Viewer::setFourDisplayList() {}

void Viewer::setVzCPDisplayList() {}

// ==== Constraint glyphs

void Viewer::setConstraintDisplayList(GLuint /*list*/, QList<ConstraintSet*> /*sets*/, constraint_view_mode /*mode*/) {}

void Viewer::setValenceConstraintDisplayList() {}

void Viewer::setMultipolarConstraintDisplayList() {}

void Viewer::setKappaConstraintDisplayList() {}

// ==== Symmetry markers and unit cell

void Viewer::draw_cell() {}

void Viewer::setSymopMarkersDisplayList() {}

void Viewer::setUnitCellDisplayList() {}

// NOLINTEND
