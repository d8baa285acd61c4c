/*
 * Creates the toolbar's actions and ties them to the view in both directions. A click reaches a
 * Viewer slot through triggered; for part of the buttons the view sends a signal back that flips
 * the action, through either trigger or toggle. The difference matters: trigger emits triggered
 * and so calls the view's slot once more, while toggle changes the check mark without that call.
 * The actions must exist before the signals are connected. No action group is set up here, so
 * nothing in this code makes one checked tool release another.
 */
#include "interface/ToolBar.h"

#include <QCoreApplication>
#include <QDebug>
#include <QIcon>

#include "viewer/Viewer.h"

// initButtons has to run first, because connectAll hands the action pointers to connect and they
// are null until then; Qt answers a null sender or receiver with a warning and makes no
// connection. Each of the two is to be called once: a second initButtons would add a second set of
// buttons, and a second connectAll would make one click call its slot twice.
ToolBar::ToolBar(Viewer* v, QWidget* parent) : QToolBar(parent), viewer(v) {
  initButtons();
  connectAll();
}

void ToolBar::initButtons() {
  setIconSize(QSize(40, 40));
  // The new action is a child of the toolbar and is deleted with it. The text is translated in the
  // context of this class but the tip in the context "ZernaViewer", so a translation file needs
  // them under different contexts. WindowProbe reports a button under its object name and leaves
  // out actions that have none.
  auto button = [this](const char* icon, const char* text, const char* name, const char* tip, bool checkable) {
    QAction* a = addAction(QIcon(icon), tr(text));
    a->setObjectName(name);
    a->setCheckable(checkable);
    a->setToolTip(QCoreApplication::translate("ZernaViewer", tip));
    return a;
  };
  // With true as the last argument the button keeps a pressed state, so triggered carries true on
  // one click and false on the next.
  distance = button(":images/distance.png", "&Distance", "actionDistance", "Distance between two atoms (click 2 atoms)",
                    true);
  angle = button(":images/angle.png", "&Angle", "actionAngle",
                 "Angle formed by 3 atoms (click 3 atoms, second atom is the middle)", true);
  torsion = button(":/images/torsion.png", "&Torsion", "actionTorsionangle",
                   "Torsion Angle formed by 4 atoms (click 4 successive atoms)", true);
  rigidBond = button(":/images/rb2.png", "&Rigid Bond", "actionrigidbond",
                     "Shows the Hirschfeld's rigid bond test value along a direction (click 2 atoms)", true);
  ellipsoids = button(":/images/ellips2.png", "&Thermal Ellipsoids", "actionEllipsoid",
                      "Shows thermal vibration ellipsoids (click atoms)", true);
  addSeparator();
  bond = button(":/images/mkbond.png", "&Bond", "actionMakeBond", "Allows to create or delete a covalent bond", true);
  move = button(":/images/move2.png", "&move", "actionMove", "Allows to move the active selection", true);
  addSeparator();
  defAxes = button(":/images/daxis.png", "&Definitionaxis", "actionDefaxis",
                   "Shows atoms local axis system as defined in Zerna parameter file  (click atoms)", true);
  redefAxes = button(":/images/redefaxis.png", "&Redefaxis", "actionRedefaxis",
                     "Modify atoms local axis system (click one atom then click 2 atoms)", true);
  orthAxes = button(":/images/oaxis3.png", "&Orthogonalaxis", "actionOrthaxis",
                    "Shows atoms local axis system after orthogonalization  (click atoms)", true);
  addSeparator();
  labels = button(":/images/label.png", "&Label", "actionLabel", "Shows atoms labels (click atoms)", true);
  centre = button(":/images/center2.png", "&Center", "actionCenter", "Center view on an atom (click one atom)", true);
  info = button(":/images/info.png", "&Info", "actionAtomInfo",
                "Print in the console informations about one atom (click one atom)", true);
  addSeparator();
  // The six buttons up to the next separator are not checkable: each click sends triggered(false),
  // so the argument does not tell on from off.
  energyJob = button(":/images/energy2.png", "&Energy", "actionEnergy",
                     "Computes with VZerna the interaction energy between the saved and current selection atoms", false);
  grid3d = button(":/images/vz3d2.png", "&vz3Dmap", "actionVZerna3Dmap",
                  "Create a 3D map of the current selection with VZerna", false);
  criticalPoints = button(":/images/vzCP.png", "&vzCP", "actionVZernaCP", "Critical points search", false);
  map2d = button(":/images/2dmap.png", "&vz2Dmap", "actionVZerna2Dmap", "Create a 2D contour map with VZerna", false);
  slicePlane = button(":/images/clipp3.png", "&clipper", "actionPlaneClipper",
                      "Use a manipulable plane to create a 2D slice of the current 3D map", false);
  moments = button(":/images/moments.png", "&vzMom", "actionVZernaMoment", "Compute electrostatic moments with VZerna",
                   false);
  addSeparator();
  valence = button(":/images/cons_val2.png", "&valence", "actionValenceConstraints", "Show atoms valence constraints",
                   true);
  multipolar = button(":/images/cons_mult2.png", "&multipolar", "actionMultipolarConstraints",
                      "Show atoms multipolar constraints", true);
  kappa = button(":/images/cons_kap3.png", "&kappa", "actionKappaConstraints",
                 "Show atoms kappa and kappa prime constraints", true);
  addSeparator();
}

void ToolBar::connectAll() {
  connect(distance, &QAction::triggered, viewer, &Viewer::dist_trigered);
  connect(angle, &QAction::triggered, viewer, &Viewer::angl_trigered);
  connect(torsion, &QAction::triggered, viewer, &Viewer::tors_trigered);
  connect(rigidBond, &QAction::triggered, viewer, &Viewer::rigb_trigered);
  connect(ellipsoids, &QAction::triggered, viewer, &Viewer::elps_trigered);
  connect(defAxes, &QAction::triggered, viewer, &Viewer::daxe_trigered);
  connect(redefAxes, &QAction::triggered, viewer, &Viewer::rdfx_trigered);
  connect(orthAxes, &QAction::triggered, viewer, &Viewer::oaxe_trigered);
  connect(labels, &QAction::triggered, viewer, &Viewer::labe_trigered);
  connect(centre, &QAction::triggered, viewer, &Viewer::cent_trigered);
  connect(info, &QAction::triggered, viewer, &Viewer::info_trigered);
  connect(energyJob, &QAction::triggered, viewer, &Viewer::en_trigered);
  connect(map2d, &QAction::triggered, viewer, &Viewer::vz2d_trigered);
  connect(grid3d, &QAction::triggered, viewer, &Viewer::vz3d_trigered);
  connect(criticalPoints, &QAction::triggered, viewer, &Viewer::vzCP_trigered);
  connect(moments, &QAction::triggered, viewer, &Viewer::vzMom_trigered);
  connect(slicePlane, &QAction::triggered, viewer, &Viewer::clip_trigered);
  connect(bond, &QAction::triggered, viewer, &Viewer::mkbond_trigered);
  connect(move, &QAction::triggered, viewer, &Viewer::move_trigered);
  connect(valence, &QAction::triggered, viewer, &Viewer::valc_trigered);
  connect(multipolar, &QAction::triggered, viewer, &Viewer::mulc_trigered);
  connect(kappa, &QAction::triggered, viewer, &Viewer::kapc_trigered);

  // trigger acts like a click: if distance is on, it goes off and dist_trigered is called again
  // with false. map2d and slicePlane have no check state, so for them it just repeats the call.
  connect(viewer, &Viewer::dist_trigered_finish, distance, &QAction::trigger);
  connect(viewer, &Viewer::angl_trigered_finish, angle, &QAction::trigger);
  connect(viewer, &Viewer::rigb_trigered_finish, rigidBond, &QAction::trigger);
  connect(viewer, &Viewer::tors_trigered_finish, torsion, &QAction::trigger);
  connect(viewer, &Viewer::elps_trigered_finish, ellipsoids, &QAction::trigger);
  connect(viewer, &Viewer::daxe_trigered_finish, defAxes, &QAction::trigger);
  connect(viewer, &Viewer::rdfx_trigered_finish, redefAxes, &QAction::trigger);
  connect(viewer, &Viewer::oaxe_trigered_finish, orthAxes, &QAction::trigger);
  connect(viewer, &Viewer::labe_trigered_finish, labels, &QAction::trigger);
  connect(viewer, &Viewer::cent_trigered_finish, centre, &QAction::trigger);
  connect(viewer, &Viewer::info_trigered_finish, info, &QAction::trigger);
  connect(viewer, &Viewer::vz2d_trigered_finish, map2d, &QAction::trigger);
  connect(viewer, &Viewer::clip_trigered_finish, slicePlane, &QAction::trigger);
  connect(viewer, &Viewer::mkbond_trigered_finish, bond, &QAction::trigger);
  // Unlike the finish signals above, this one uses toggle: the button flips, but move_trigered is
  // not called a second time.
  connect(viewer, &Viewer::move_trigered_finish, move, &QAction::toggle);

  // toggle inverts the state instead of clearing it, so the view has to send these signals while
  // the button is on; sent while it is off, the same signal would switch it on.
  connect(viewer, &Viewer::dist_uncheck, distance, &QAction::toggle);
  connect(viewer, &Viewer::rigb_uncheck, rigidBond, &QAction::toggle);
  connect(viewer, &Viewer::elps_uncheck, ellipsoids, &QAction::toggle);
  connect(viewer, &Viewer::daxe_uncheck, defAxes, &QAction::toggle);
  connect(viewer, &Viewer::rdfx_uncheck, redefAxes, &QAction::toggle);
  connect(viewer, &Viewer::oaxe_uncheck, orthAxes, &QAction::toggle);
  connect(viewer, &Viewer::labe_uncheck, labels, &QAction::toggle);
}

// The separators are absent here, while actions() would return them too, and the order is not that
// of the screen. A new button must be added to this list, or resetButtons passes over it.
QList<QAction*> ToolBar::buttons() const {
  return {distance, angle, torsion, rigidBond, ellipsoids, defAxes, redefAxes, orthAxes, labels, centre, info,
          map2d, grid3d, criticalPoints, moments, slicePlane, valence, multipolar, kappa, energyJob, bond, move};
}

// setChecked emits toggled for a button that was on, but not triggered, so none of the Viewer
// slots connected above runs and the view has to end its current tool by itself.
void ToolBar::resetButtons() {
  qDebug() << " Unchecking all toolbar buttons ...";
  for (QAction* a : buttons()) a->setChecked(false);
}
