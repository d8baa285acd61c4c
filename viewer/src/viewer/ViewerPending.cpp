// Bodies still to be written: minimal stand-ins that keep the view linking
// and inert. Each group moves out to its own file when it is built.
#include <QAction>

#include "viewer/Viewer.h"

// NOLINTBEGIN

// ==== Picking and selection

void Viewer::addIdToSelection(int atom) { selection->add_quiet(atom); }

void Viewer::removeIdFromSelection(int atom) { selection->del_quiet(atom); }

void Viewer::addCpToSelection(int name) { cpSelection->add_quiet(name); }

void Viewer::removeCpFromSelection(int name) { cpSelection->del_quiet(name); }

bool Viewer::onetoolbarButton() const {
  return false;
}

float Viewer::get_items_offset() const {
  return 0.0f;
}

void Viewer::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::RightButton && mol && !(e->modifiers() & Qt::MetaModifier)) {
    emit clikedRight(e);
    return;
  }
  QGLViewer::mousePressEvent(e);
}

void Viewer::mouseReleaseEvent(QMouseEvent* e) { QGLViewer::mouseReleaseEvent(e); }

void Viewer::mouseDoubleClickEvent(QMouseEvent* e) { e->ignore(); }

void Viewer::mouseMoveEvent(QMouseEvent* e) { QGLViewer::mouseMoveEvent(e); }

void Viewer::endSelection(const QPoint& /*point*/) {}

// ==== Action modes and tools

void Viewer::useActionMode(unsigned int /*name*/) {}

void Viewer::draw_clicked(int /*name*/) {}

void Viewer::draw_selectedFortool(int /*name*/) {}

void Viewer::drawSelSphere() {}

void Viewer::dist_trigered() {}

void Viewer::angl_trigered() {}

void Viewer::tors_trigered() {}

void Viewer::plan_trigered() {}

void Viewer::rigb_trigered() {}

void Viewer::elps_trigered() {}

void Viewer::daxe_trigered() {}

void Viewer::rdfx_trigered() {}

void Viewer::oaxe_trigered() {}

void Viewer::labe_trigered() {}

void Viewer::cent_trigered() {}

void Viewer::info_trigered() {}

void Viewer::vz2d_trigered() {}

void Viewer::vz3d_trigered() {}

void Viewer::vzCP_trigered() {}

void Viewer::vzMom_trigered() {}

void Viewer::clip_trigered() {}

void Viewer::valc_trigered() {}

void Viewer::mulc_trigered() {}

void Viewer::kapc_trigered() {}

void Viewer::en_trigered() {}

void Viewer::mkbond_trigered() {}

void Viewer::move_trigered() {}

void Viewer::move_finished() {}

void Viewer::validSelMove(QList<int>* /*atoms*/, QList<arma::fvec3>* /*positions*/) {}

// ==== Mouse wheel and keyboard

void Viewer::wheelEvent(QWheelEvent* e) { e->accept(); }

void Viewer::keyPressEvent(QKeyEvent* e) { e->accept(); }

// ==== Atom colour modes

int Viewer::getAtomColorMode() const {
  return 0;
}

void Viewer::changeColorMode(int /*mode*/, bool /*update*/) {}

void Viewer::setAtomColorMode_i(int /*index*/) {}

void Viewer::changeAllAtomColorsMode(AtomColorMode /*mode*/, bool /*update*/) {}

void Viewer::changeSelectionAtomColorsMode(AtomColorMode /*mode*/) {}

void Viewer::changeAtomsColors(QList<int> /*atoms*/, QColor /*colour*/) {}

void Viewer::changeSelectionAtomsColors(QColor /*colour*/) {}

void Viewer::updateVisibleAtomColors(bool /*update*/) {}

void Viewer::updateChemAtomColor() {}

// ==== Atom and critical-point labels

QString Viewer::getOneLabelText(int /*id*/) {
  return QString();
}

QString Viewer::getCompoAtm(int /*code*/, int /*atom*/) {
  return QString();
}

QString Viewer::getCompoCps(int /*code*/, int /*cp*/) {
  return QString();
}

QString Viewer::getCompoSeparator(int /*code*/) {
  return QString();
}

void Viewer::add_one_label(int /*atom*/) {}

void Viewer::add_one_cplabel(int /*cp*/) {}

void Viewer::changeAtmLabelsCompo(QString /*compo*/) {}

void Viewer::changeCpsLabelsCompo(QString /*compo*/) {}

void Viewer::toggleAllLabels() {}

void Viewer::toggle_sel_labels() {}

// ==== Visibility toggles and measurements

void Viewer::showUnitCell() {}

void Viewer::showAllAtoms() {}

void Viewer::hideAllAtoms() {}

void Viewer::showSelectedAtoms() {}

void Viewer::hideSelectedAtoms() {}

void Viewer::show_waters() {}

void Viewer::hide_waters() {}

void Viewer::show_hydrogens() {}

void Viewer::hide_hydrogens() {}

void Viewer::toggleAllDefAxis() {}

void Viewer::toggleAllOrthAxis() {}

void Viewer::toggleAllEllips() {}

void Viewer::toggle_sel_defaxis() {}

void Viewer::toggle_sel_orthaxis() {}

void Viewer::toggle_sel_redefaxis() {}

void Viewer::toggle_sel_ellips() {}

void Viewer::toggle_sel_lines() {}

void Viewer::toggle_sel_ballsandsticks() {}

void Viewer::toggle_sel_distances() {}

void Viewer::toggle_sel_rigidbonds() {}

void Viewer::removeLastMeasure() {}

void Viewer::removeAllMeasure() {}

// ==== Information reports

// ==== Constraint display and formal charges

// ==== Camera orientation and orientation files

bool Viewer::writeCameraFile(const QString& /*path*/) {
  return false;
}

bool Viewer::readCameraFile(const QString& /*path*/) {
  return false;
}

void Viewer::focusViewTo(int /*index*/, float /*x*/, float /*y*/, float /*z*/) {}

void Viewer::centerViewTo(int /*index*/, qglviewer::Vec /*point*/) {}

void Viewer::centerViewtoSelection() {}

void Viewer::viewAlongA() {}

void Viewer::viewAlongB() {}

void Viewer::viewAlongC() {}

void Viewer::viewAlongAstar() {}

void Viewer::viewAlongBstar() {}

void Viewer::viewAlongCstar() {}

void Viewer::saveOrientationMatrix() {}

void Viewer::loadOrientationMatrix() {}

void Viewer::saveOrientationMatrixTxt() {}

void Viewer::loadOrientationMatrixTxt() {}

// ==== Symmetry mates, cell filling and clusters

// ==== Critical points in the view

void Viewer::add_one_cp(Criticalpoint* cp) {
  cpList << cp;
  if (cp->kind >= 0 && cp->kind < 5) ++cpCompo[cp->kind];
}

void Viewer::hide_cps_ortep(int /*ortep*/) {}

void Viewer::changeCpBpColor(QColor /*c*/, int /*id*/) {}

void Viewer::changeCpBpShow(bool /*on*/, int /*id*/) {}

void Viewer::changeCpSize(double /*s*/) {}

void Viewer::changeBpthickness(double /*t*/) {}

void Viewer::setEllipsoidCps(bool /*on*/) {}

void Viewer::setAxisCps(bool /*on*/) {}

void Viewer::unselectAllCps() { cpSelection->clear(); }

void Viewer::invertSelectCp() {}

void Viewer::toggle_cps_labels() {}

void Viewer::hideSelectedCPs() {}

void Viewer::showSelectedCPs() {}

void Viewer::hideSelectedBPs() {}

void Viewer::showSelectedBPs() {}

void Viewer::toggle_sel_cpsEllipsoid() {}

void Viewer::toggle_sel_cpsAxis() {}

void Viewer::deleteSelectedCPs() {}

void Viewer::show_cps_area(QAction* /*action*/) {}

void Viewer::hide_cps_area() {}

void Viewer::showPrimaryBundles() {}

void Viewer::clearPrimaryBundles() {}

// ==== Maps and clipping planes in the view

void Viewer::draw_mapLegend(int /*index*/) {}

// ==== Secondary structure assignment

void Viewer::showAlphaCarbonChain() {}

void Viewer::changeAlphaCarbonList() {}

void Viewer::changeMolPhiMinH(int /*p*/) {}

void Viewer::changeMolPhiMaxH(int /*p*/) {}

void Viewer::changeMolPsiMinH(int /*p*/) {}

void Viewer::changeMolPsiMaxH(int /*p*/) {}

void Viewer::changeMolMeanDistH(double /*d*/) {}

void Viewer::changeMolStdDerivH(double /*d*/) {}

void Viewer::changeMolPhiMinS(int /*p*/) {}

void Viewer::changeMolPhiMaxS(int /*p*/) {}

void Viewer::changeMolPsiMinS(int /*p*/) {}

void Viewer::changeMolPsiMaxS(int /*p*/) {}

void Viewer::changeMolMeanDistS(double /*d*/) {}

void Viewer::changeMolStdDerivS(double /*d*/) {}

// ==== Plane and box tools

// ==== Display settings

void Viewer::initViewMode() {}

void Viewer::changeLightProperties(GLenum /*light*/, GLenum /*parameter*/, float* /*values*/) {}

void Viewer::enableLight(GLenum /*light*/) {}

void Viewer::disableLight(GLenum /*light*/) {}

void Viewer::changeSelection() { update(); }

void Viewer::changeViewMode(int /*mode*/) {}

void Viewer::changeSpheresRadius_d(double /*r*/) {}

void Viewer::changeSpheresRadius(int /*v*/) {}

void Viewer::changeSpheresRes(int /*n*/) {}

void Viewer::changeSpheresVdw(bool /*on*/) {}

void Viewer::changeTubesRadius_d(double /*r*/) {}

void Viewer::changeTubesRadius(int /*v*/) {}

void Viewer::changeTubesRes(int /*n*/) {}

void Viewer::changeLinesWidth_d(float /*w*/) {}

void Viewer::changeLinesWidth(int /*v*/) {}

void Viewer::changeLinesSmooth(int /*state*/) {}

void Viewer::changeshowselectioninfo(bool /*on*/) {}

void Viewer::setGLClipPlane(bool /*on*/) {}

void Viewer::changeEllipsProba(int /*p*/) {}

void Viewer::changeEllipsRes(int /*n*/) {}

void Viewer::changeEllipsAxisdrawn(bool /*on*/) {}

void Viewer::changeIsoAtomsdrawn(bool /*on*/) {}

void Viewer::changeEllipsAxiscolor(QColor /*c*/) {}

void Viewer::changeDefAxiscolor(int /*i*/, QColor /*c*/) {}

void Viewer::changeOrthAxiscolor(int /*i*/, QColor /*c*/) {}

void Viewer::changeAxisRadius(int /*kind*/, float /*radius*/) {}

void Viewer::changeOrthAxisLength(float /*length*/) {}

void Viewer::changeDefaxisLabels(bool /*on*/) {}

void Viewer::changeOrthaxisLabels(bool /*on*/) {}

void Viewer::changeBackgroundColor(QColor /*c*/) {}

void Viewer::setFogColor(QColor /*c*/) {}

void Viewer::changeForegroundColor(QColor /*c*/) {}

void Viewer::changeToolscolor(QColor /*c*/) {}

void Viewer::changeSelectcolor(QColor /*c*/) {}

void Viewer::changeDummycolor(QColor /*c*/) {}

void Viewer::changeCaptioncolor(QColor /*c*/) {}

void Viewer::changeCaptionTextcolor(QColor /*c*/) {}

void Viewer::changeLabelcolor(QColor /*c*/) {}

void Viewer::changeCpsLabelcolor(QColor /*c*/) {}

void Viewer::changeVz2dColor(QColor /*c*/) {}

void Viewer::changeVz2dColor_2(QColor /*c*/) {}

void Viewer::changeLabelsFont(QFont /*f*/) {}

void Viewer::changeCpsLabelsFont(QFont /*f*/) {}

void Viewer::changeCaptionFont(QFont /*f*/) {}

void Viewer::changeTextsFont(QFont /*f*/) {}

// ==== Atoms, bonds and selection highlights

void Viewer::draw_StarAtom(float /*x*/, float /*y*/, float /*z*/, float /*d*/) {}

void Viewer::showSavSel(bool /*on*/) {}

void Viewer::showAdvancedSelectionTool() {
  if (selection->isVisible()) selection->close();
  selection->show();
}

void Viewer::setAtomsDisplayList() {}

void Viewer::setSelectDisplayList() {}

void Viewer::setSaveSelectDisplayList() {}

// ==== Ellipsoids and local axes

void Viewer::add_one_ellips(int /*atom*/) {}

void Viewer::add_one_axis(int /*atom*/, AxisMode /*mode*/) {}

void Viewer::draw_ellipsoid(int /*atom*/, float /*a*/, float /*b*/, float /*c*/, qglviewer::Quaternion* /*q*/) {}

void Viewer::draw_ellipsoidAxis(float /*height*/, float* /*origin*/, float* /*scale*/, qglviewer::Quaternion* /*q*/) {}

void Viewer::draw_axis(float /*length*/, float /*radius*/, int /*type*/, QColor* /*colours*/) {}

void Viewer::setEllipsDisplayLists() {}

void Viewer::setEllipsAxisDisplayLists() {}

void Viewer::setDefAxisDisplayList() {}

void Viewer::setOrthAxisDisplayList() {}

void Viewer::setAxisDisplayLists() {}

void Viewer::setEllipsoidCpsDisplayList() {}

// ==== Critical points and bond paths

void Viewer::draw_Cps() {}

void Viewer::draw_Bps(int /*unused*/) {}

void Viewer::setCpsDisplayList() {}

void Viewer::setBpsDisplayList(int /*unused*/) {}

// ==== Atomic basins and gradient bundles

void Viewer::setBasinsDisplayListsRad(const QHash<int, QList<arma::fvec3>>& /*basins*/, int /*d*/) {}

void Viewer::setBasinsDisplayListsRad(const QHash<int, QList<arma::fvec3>>& /*basins*/,
                                      const QHash<int, QList<int>>& /*tags*/, int /*d*/) {}

void Viewer::setBasinsDisplayListsNew(QList<int> /*basins*/, bool /*asDots*/) {}

void Viewer::setPrimaryBundleDisplayList(bool /*clear*/) {}

void Viewer::updateBundlesDisplayList() {}

QColor Viewer::basinColor(int /*basin*/, int /*mode*/, const QColor& /*single*/) {
  return QColor();
}

// ==== Protein cartoon

void Viewer::setAlphaCarbonDisplayList() {}

// ==== Plane and box glyphs

// ==== Constraint glyphs

// ==== Symmetry markers and unit cell

// ==== Electric moments and snapshots

bool Viewer::save_Snapshot(QString& /*fileName*/) {
  return false;
}

void Viewer::setVzMomentsDisplayList() {}

void Viewer::updateMoments() {}

void Viewer::save_image() {}

// NOLINTEND
