// The toolbar's action modes: switching them, feeding them picks (measures,
// bonds, ellipsoids, axes, labels, centring, information, plane atoms,
// slices, constraints, axis redefinition) and the move of selected atoms.
#include <iostream>

#include <QTextEdit>

#include "commons/GlobalConfig.h"
#include "commons/UsefullFunctions.h"
#include "molecule/Atom.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"

namespace {
const char* const kInfo = "<b><font color=#006600>INFO > </font></b>";

// A second click on the same object takes it back out: [4, 9] with 9 gives [4], with 6 gives [4,
// 9, 6]. The order of the clicks is kept, because the measures hand the picks on in that order.
void toggleIn(QList<int>& list, int p) {
  if (list.contains(p))
    list.removeOne(p);
  else
    list << p;
}

// Tells whether a tool is set to act on the current selection at once. While there is no
// configuration the answer is false, so the tools then wait for clicks.
bool selFlag(bool Configuration::*flag) { return Global_Config && Global_Config->*flag; }
}  // namespace

// ---------------------------------------------------------------- slots

void Viewer::dist_trigered() {
  // The highlighted picks and the mode's own list are emptied whether the mode goes on or off, so
  // a half-finished measure does not leak into the next one.
  toolPicks.clear();
  selectForDist.clear();
  // With the preference set and atoms selected, the tool treats the whole selection in one go. The
  // mode flag is left alone and the button is released by signal, so this call starts no waiting
  // for clicks.
  if (selFlag(&Configuration::tb_sel_dist) && !selection->isEmpty()) {
    toggle_sel_distances();
    emit dist_uncheck();
  } else {
    actionModes[DIST] = !actionModes[DIST];
  }
  update();
}

// Angles, torsions and planes have no shortcut for a selection. Triggering one of them again while
// picks are pending drops those picks and flips the mode.
void Viewer::angl_trigered() {
  toolPicks.clear();
  selectForAngl.clear();
  actionModes[ANGL] = !actionModes[ANGL];
  update();
}

void Viewer::tors_trigered() {
  toolPicks.clear();
  selectForTors.clear();
  actionModes[TORS] = !actionModes[TORS];
  update();
}

void Viewer::plan_trigered() {
  toolPicks.clear();
  selectForPlan.clear();
  actionModes[PLAN] = !actionModes[PLAN];
  update();
}

void Viewer::rigb_trigered() {
  toolPicks.clear();
  selectForRigb.clear();
  if (selFlag(&Configuration::tb_sel_rigb) && !selection->isEmpty()) {
    toggle_sel_rigidbonds();
    emit rigb_uncheck();
  } else {
    actionModes[RIGB] = !actionModes[RIGB];
  }
  update();
}

// Ellipsoids need a single click per atom, so there is no pick list to empty here.
void Viewer::elps_trigered() {
  if (selFlag(&Configuration::tb_sel_ellips) && !selection->isEmpty()) {
    toggle_sel_ellips();
    emit elps_uncheck();
  } else {
    actionModes[ELPS] = !actionModes[ELPS];
  }
  update();
}

void Viewer::daxe_trigered() {
  if (selFlag(&Configuration::tb_sel_defaxis) && !selection->isEmpty()) {
    toggle_sel_defaxis();
    emit daxe_uncheck();
  } else {
    actionModes[DAXE] = !actionModes[DAXE];
    // A click on an atom would serve both this tool and the axis redefinition, so the two exclude
    // each other. A redefinition already started loses its picks and its button is released.
    if (actionModes[RDFX]) {
      actionModes[RDFX] = false;
      selectForRdfx.clear();
      emit rdfx_uncheck();
    }
  }
  update();
}

void Viewer::rdfx_trigered() {
  // With a selection and the preference set, no redefinition starts: the selection is cleared, its
  // drawing and the definition axes are rebuilt, and the button is released.
  if (selFlag(&Configuration::tb_sel_defaxis) && !selection->isEmpty()) {
    selection->unselectAllAtoms();
    setSelectDisplayList();
    setDefAxisDisplayList();
    emit rdfx_uncheck();
  } else {
    // The redefinition has to start from an empty list, since useActionMode reads the length of
    // selectForRdfx as its step: 0 expects the centre atom, 1 and 2 the reference atoms.
    toolPicks.clear();
    selectForRdfx.clear();
    actionModes[RDFX] = !actionModes[RDFX];
    // Counterpart of the tests in daxe_trigered and oaxe_trigered: a click meant as a reference
    // atom must not toggle drawn axes as well.
    if (actionModes[DAXE]) {
      actionModes[DAXE] = false;
      emit daxe_uncheck();
    }
    if (actionModes[OAXE]) {
      actionModes[OAXE] = false;
      emit oaxe_uncheck();
    }
  }
  update();
}

void Viewer::oaxe_trigered() {
  if (selFlag(&Configuration::tb_sel_orthaxis) && !selection->isEmpty()) {
    toggle_sel_orthaxis();
    emit oaxe_uncheck();
  } else {
    actionModes[OAXE] = !actionModes[OAXE];
    if (actionModes[RDFX]) {
      actionModes[RDFX] = false;
      selectForRdfx.clear();
      emit rdfx_uncheck();
    }
  }
  update();
}

void Viewer::labe_trigered() {
  if (selFlag(&Configuration::tb_sel_labels) && !selection->isEmpty()) {
    toggle_sel_labels();
    emit labe_uncheck();
  } else {
    actionModes[LABE] = !actionModes[LABE];
  }
  update();
}

void Viewer::cent_trigered() {
  actionModes[CENT] = !actionModes[CENT];
  update();
}

void Viewer::info_trigered() {
  actionModes[INFO] = !actionModes[INFO];
  update();
}

void Viewer::vz2d_trigered() {
  toolPicks.clear();
  selectForVz2d.clear();
  actionModes[VZ2D] = !actionModes[VZ2D];
  update();
}

// This slot and the next three need no picks. They pass the trigger on by signal and leave
// actionModes untouched.
void Viewer::vz3d_trigered() {
  emit vz3d_trigered_finish();
  update();
}

void Viewer::vzCP_trigered() {
  emit vzCP_trigered_finish();
  update();
}

void Viewer::vzMom_trigered() {
  emit vzMom_trigered_finish();
  update();
}

void Viewer::en_trigered() {
  emit en_trigered_finish();
  update();
}

void Viewer::clip_trigered() {
  // Starting a slice needs an active map; activeMap is negative without one. Picks already
  // collected let the call through even then, so the mode can be flipped and its picks dropped.
  if (activeMap < 0 && selectForClip.isEmpty()) {
    qWarning() << "  No Active Map !!! ";
    std::cout << kInfo << "Please activate a map in the Map Manager" << std::endl;
    return;
  }
  toolPicks.clear();
  selectForClip.clear();
  actionModes[CLIP] = !actionModes[CLIP];
  update();
}

// The three constraint modes work on single clicks and keep no pick list. useActionMode sends no
// finish signal for them, so a pick does not end the mode.
void Viewer::valc_trigered() {
  actionModes[VALC] = !actionModes[VALC];
  update();
}

void Viewer::mulc_trigered() {
  actionModes[MULC] = !actionModes[MULC];
  update();
}

void Viewer::kapc_trigered() {
  actionModes[KAPC] = !actionModes[KAPC];
  update();
}

// useActionMode leaves the two atoms in selectForBond when it signals the end, so they are emptied
// here. If they stayed, the next atom would be added as a third and the old pair would be toggled
// again.
void Viewer::mkbond_trigered() {
  toolPicks.clear();
  selectForBond.clear();
  actionModes[MKBOND] = !actionModes[MKBOND];
  update();
}

// ---------------------------------------------------------------- move

void Viewer::move_trigered() {
  // Without selected atoms the move is not entered, and the finish signal goes out at once.
  if (selection->isEmpty()) {
    qWarning() << " No active selection !";
    qWarning() << " Please select atoms to be moved before activating the move tool";
    moveActive = false;
    emit move_trigered_finish();
    return;
  }
  // A second trigger during a move cancels it: the tool undoes its part first, then move_finished
  // resets the flags and gives the mouse frame back.
  if (moveActive) {
    moveTool->cancelmove();
    move_finished();
    update();
    return;
  }
  // The tool is set up with the selection before its frame is fetched and handed to the mouse.
  moveTool->setupmove(selection->getAll());
  moveActive = true;
  actionModes[MOVE] = true;
  setManipulatedFrame(moveTool->getFrame());
  update();
}

void Viewer::move_finished() {
  moveActive = false;
  actionModes[MOVE] = false;
  // The move's frame is released first, then the mouse goes back to a clipping frame. The general
  // clip plane has priority over the active clipper, whose index must lie within clipList. With
  // neither, no frame is left to manipulate.
  setManipulatedFrame(nullptr);
  if (glClipPlaneOn)
    setManipulatedFrame(clipFrame);
  else if (!clipList.isEmpty() && activeClipper >= 0 && activeClipper < clipList.size())
    setManipulatedFrame(clipList[activeClipper]->getFrame());
  qDebug() << " emitting move trig finish";
  emit move_trigered_finish();
}

// Applies the move to the atoms. It has to run before move_finished, which clears moveActive.
// Entry k of positions belongs to entry k of atoms; the loop ends with the shorter list and skips
// indices outside the molecule.
void Viewer::validSelMove(QList<int>* atoms, QList<arma::fvec3>* positions) {
  if (!moveActive || !mol || !moveTool->getFrame()) return;
  // Each tensor turns with the group: U' = R U R^T.
  double m[3][3];
  // Only the rotation is needed here, since a shift leaves a tensor unchanged. A quarter turn
  // about z takes a diagonal U of (0.04, 0.01, 0.02) to (0.01, 0.04, 0.02).
  moveTool->getFrame()->orientation().getRotationMatrix(m);
  arma::fmat33 R;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) R(i, j) = static_cast<float>(m[i][j]);
  const arma::fmat33 Rt = R.t();  // formed once (and no armadillo -O3 false warning)
  for (int k = 0; k < atoms->size() && k < positions->size(); ++k) {
    const int i = atoms->at(k);
    if (i < 0 || i >= nbAtoms) continue;
    Atom* a = mol->getAtom(i);
    arma::fmat33 U = R * (*a->getUij()) * Rt;
    a->setUij(&U);
    const arma::fvec3& p = positions->at(k);
    a->setOrthCoord(p(0), p(1), p(2));
    // The stored eigenvectors and eigenvalues belong to the tensor before the turn, so they are
    // overwritten with zeros once the new tensor is set.
    arma::fmat33 zeroVectors(arma::fill::zeros);
    arma::fvec3 zeroValues(arma::fill::zeros);
    a->setUijEig(&zeroVectors, &zeroValues);
  }
  // The drawn data is refreshed once, after the last atom. The vertex array comes first because
  // drawing code such as draw_selectedFortool reads positions from it.
  setVertexArray();
  setEllipsDisplayLists();
  setAtomsDisplayList();
  setSelectDisplayList();
}

// ---------------------------------------------------------------- picks

void Viewer::useActionMode(unsigned int uname) {
  const int name = static_cast<int>(uname);
  qDebug() << " In UseActionMode : Id = " << name;
  const bool isCp = name >= pickname::kCpBase;
  const bool isAtom = !isCp && name >= 0 && name < nbAtoms;
  if (!isAtom && !isCp) {
    qDebug() << " Very Nasty bug : this Should not happend ";
    qCritical() << " Very Nasty bug :  id > " << nbAtoms << " && Id < " << 1000000;
    return;
  }
  // The index must exist before position() reads cpList: with three critical points, 1000003 is
  // the last name accepted.
  if (isCp && name - pickname::kCpBase >= cpList.size()) return;
  draw_clicked(name);
  if (!onetoolbarButton()) {
    togglePicked(name);
    return;
  }
  // Atoms and critical points are both reduced to coordinates, so a distance or an angle may mix
  // the two.
  auto position = [&](int p) {
    return p >= pickname::kCpBase ? cpList[p - pickname::kCpBase]->position : mol->getAtom(p)->getCoords();
  };
  // Collecting modes: returns true when the mode completed with this pick,
  // false when it only stored it; *ended tells that later modes skip it.
  auto collect = [&](QList<int>& picks, int needed, bool* ended) {
    toggleIn(toolPicks, name);
    // For an angle, needed is 3: clicks on 5 and 8 are stored as [5, 8]. A click on 12 then gives
    // [5, 8, 12] and returns true, while a second click on 8 gives [5], sets ended and returns
    // false. Before the last place is reached, a repeated click simply toggles.
    if (picks.size() < needed - 1) {
      toggleIn(picks, name);
      return false;
    }
    if (picks.contains(name)) {
      picks.removeOne(name);
      *ended = true;
      return false;
    }
    picks << name;
    return true;
  };
  // Adds the measure to goList, redraws, and returns true when the mode should end, which the
  // caller then signals. If the mode stays active, the picks are emptied so that the next click
  // begins a new measure.
  auto measure = [&](QList<int>& picks, CaptionType type, float value, int keepMode) {
    QList<arma::fvec3> pts;
    for (int p : picks) pts << position(p);
    // Unused places stay -1: a distance between atoms 3 and 7 is stored with 3, 7, -1, -1.
    int ids[4] = {-1, -1, -1, -1};
    for (int k = 0; k < picks.size() && k < 4; ++k) ids[k] = picks[k];
    goList << new GeometricObject(pts, type, value, captionColor, get_items_offset(), ids[0], ids[1], ids[2],
                                  ids[3]);
    setGODisplayList();
    if (keepActive(keepMode)) {
      picks.clear();
      toolPicks.clear();
      return false;
    }
    return true;
  };
  bool ended = false;

  // The nearest object is measured and bonded, as by every other mode.
  if (actionModes[DIST] && !ended && collect(selectForDist, 2, &ended)) {
    if (measure(selectForDist, Distance, Molecule::getDistance(position(selectForDist[0]), position(selectForDist[1])),
                DIST))
      emit dist_trigered_finish();
  }
  // isAtom is tested before collect, so a critical point is not stored as a bond partner.
  if (actionModes[MKBOND] && !ended && isAtom && collect(selectForBond, 2, &ended)) {
    Atom* A = mol->getAtom(selectForBond[0]);
    Atom* B = mol->getAtom(selectForBond[1]);
    QList<Atom*>* la = mol->getLinkedAtoms(selectForBond[0]);
    QList<Atom*>* lb = mol->getLinkedAtoms(selectForBond[1]);
    // The first entry of each list is left out of the test, and the bond counts as present when
    // each atom lists the other. Both lists then change together, so the bond can be found from
    // either side.
    const bool bonded = la->mid(1).contains(B) && lb->mid(1).contains(A);
    if (bonded) {
      la->removeOne(B);
      lb->removeOne(A);
    } else {
      la->append(B);
      lb->append(A);
    }
    std::cout << kInfo << " " << std::endl;
    std::cout << kInfo << (bonded ? " <b>Removing Covalent bond between atoms </b>" : " <b>Adding Covalent bond between atoms </b>")
              << A->getFullName().toStdString() << " and " << B->getFullName().toStdString() << std::endl;
    std::cout << kInfo << " " << std::endl;
    // The neighbour lists have changed, so the link index is renewed before the atoms are redrawn.
    setLinksIndex();
    setAtomsDisplayList();
    emit somethingChangedforTree();
    emit mkbond_trigered_finish();
    update();
  }
  if (actionModes[ANGL] && !ended && collect(selectForAngl, 3, &ended)) {
    if (measure(selectForAngl, Angle,
                Molecule::getAngle(position(selectForAngl[0]), position(selectForAngl[1]), position(selectForAngl[2])),
                ANGL))
      emit angl_trigered_finish();
  }
  if (actionModes[TORS] && !ended && collect(selectForTors, 4, &ended)) {
    if (measure(selectForTors, TorsionAngle,
                Molecule::getTorsionangle(position(selectForTors[0]), position(selectForTors[1]),
                                          position(selectForTors[2]), position(selectForTors[3])),
                TORS))
      emit tors_trigered_finish();
  }
  // The value comes from the molecule by atom index and not from two positions, hence the limit to
  // atoms.
  if (actionModes[RIGB] && !ended && isAtom && collect(selectForRigb, 2, &ended)) {
    if (measure(selectForRigb, RigidBond, mol->getRigidBond(selectForRigb[0], selectForRigb[1]), RIGB))
      emit rigb_trigered_finish();
  }
  // A click that took back a pick stops here, so it does not also toggle an ellipsoid or a label
  // or move the centre.
  if (ended) return;
  if (actionModes[ELPS] && isAtom) {
    add_one_ellips(name);
    if (!viw_ellipsoids.isEmpty()) setEllipsDisplayLists();
    if (viewMode != LINES) setAtomsDisplayList();
    setSelectDisplayList();
    // keepActive decides whether the mode outlives this click; the finish signal is sent when it
    // does not.
    if (!keepActive(ELPS)) emit elps_trigered_finish();
  }
  if (actionModes[DAXE] && isAtom) {
    add_one_axis(name, DEFINITION_AXES);
    if (!defAxisAtoms.isEmpty()) setDefAxisDisplayList();
    if (!keepActive(DAXE)) emit daxe_trigered_finish();
  }
  // Takes three clicks, told apart by the length of selectForRdfx: the atom whose axes change,
  // then two further distinct atoms as references. The axis type is asked for at the first click
  // and kept in axisTypeChoice until the third.
  if (actionModes[RDFX] && isAtom) {
    Atom* a = mol->getAtom(name);
    if (a->getOrtep() != 55501) {
      qWarning() << " Please change axis systems on asymetric unit molecule atoms only !";
    } else if (selectForRdfx.isEmpty()) {
      toolPicks = {name};
      defAxisAtoms.clear();
      selectForRdfx << name;
      const QString text = "You are currently modifying the axis system of the following atom :    \n\n" +
                           a->getName() + "  " + a->getResname() + "_" + QString::number(a->getResnumber()) +
                           "\n\n   Current axis system :    type = " + a->getAxis_stype() +
                           ",    Dir 1 = " + a->getAxis_first() + ",    Dir 2 = " + a->getAxis_second() + "\n";
      axisTypeChoice = popComboBoxDialog("Axis system redefinition", text, this, QMessageBox::Question, &axisTypes);
      qDebug() << "Atom selected to have his axis system redefined.";
      // -1 stands for a cancelled dialog. The picks are dropped, so a later click starts again
      // with a centre atom.
      if (axisTypeChoice == -1) {
        selectForRdfx.clear();
        toolPicks.clear();
        qDebug() << "Axis redefinition cancelled by user.";
        emit rdfx_trigered_finish();
      }
    } else if (selectForRdfx.contains(name)) {
      qWarning() << "Please select distinct atoms to define a valid axis system.";
      popDialog("Zerna Viewer", "Please select distinct atoms to define a valid axis system.", this,
                QMessageBox::Warning, 0);
    } else if (selectForRdfx.size() == 1) {
      toolPicks << name;
      selectForRdfx << name;
      qDebug() << "First atom of axis definition selected.";
    } else {
      toolPicks << name;
      const int centre = selectForRdfx[0];
      defAxisAtoms.removeAll(centre);
      selectForRdfx << name;
      qDebug() << "Second atom of axis definition selected.";
      Atom* c = mol->getAtom(centre);
      Atom* p2 = mol->getAtom(selectForRdfx[1]);
      Atom* p3 = mol->getAtom(selectForRdfx[2]);
      const QString type = axisTypes.value(axisTypeChoice);
      // An atom of a symmetry mate is named with its copy's code, not as the
      // atom of the asymmetric unit it was made from.
      const QString first = mol->axisReferenceText(c, p2), second = mol->axisReferenceText(c, p3);
      if (first.isEmpty() || second.isEmpty()) {
        qWarning() << "This symmetry mate has no code the refinement reads: the axis system is not changed.";
      } else {
        const QString text = "Do you want to apply the following changes ?\n For axis system of atom : " +
                             c->getName() + "  " + c->getResname() + "  " + QString::number(c->getResnumber()) +
                             "\n\nOLD AXIS DEFINITION :\n " + "\nType = " + c->getAxis_stype() +
                             ", Dir 1 = " + c->getAxis_first() + ", Dir 2 = " + c->getAxis_second() +
                             "\n\nNEW AXIS DEFINITION : \n" + "\nType = " + type + ", Dir 1 = " + p2->getName() +
                             ", Dir 2 = " + p3->getName() + "\n";
        const int answer = popDialog5("Axis system redefinition", text, this, QMessageBox::Question, "Apply",
                                      "Discard", "", "", "");
        // 0 is the Apply button; other answers leave the definition as it was.
        if (answer == 0) c->setAxis(type, first, second);
      }
      // This runs whatever was answered, and after setAxis, so an accepted definition is in place
      // before the axes are set and both drawings rebuilt.
      mol->SetAxisSystems(centre);
      setOrthAxisDisplayList();
      setDefAxisDisplayList();
      selectForRdfx.clear();
      toolPicks.clear();
      emit rdfx_trigered_finish();
    }
  }
  if (actionModes[OAXE] && isAtom) {
    add_one_axis(name, ORTHOGONAL_AXES);
    if (!orthAxisAtoms.isEmpty()) setOrthAxisDisplayList();
    if (!keepActive(OAXE)) emit oaxe_trigered_finish();
  }
  if (actionModes[LABE]) {
    // Critical-point labels are addressed by the index in cpList: pick name 1000003 is passed on
    // as 2.
    if (isAtom)
      add_one_label(name);
    else
      add_one_cplabel(name - pickname::kCpBase);
    if (!keepActive(LABE)) emit labe_trigered_finish();
    update();
  }
  // Serves atoms and critical points alike. Unlike labelling it does not ask keepActive, so one
  // click finishes it.
  if (actionModes[CENT]) {
    const arma::fvec3 p = position(name);
    focusViewTo(name, p(0), p(1), p(2));
    emit cent_trigered_finish();
  }
  if (actionModes[INFO] && isAtom) {
    printfInfo();
    emit info_trigered_finish();
  }
  // The three atoms are still in selectForVz2d when the signal goes out; vz2d_trigered empties
  // them at the next switch.
  if (actionModes[VZ2D] && isAtom && collect(selectForVz2d, 3, &ended)) {
    qDebug() << " In ActionMode, emitting vz2d_trigered_finish";
    emit vz2d_trigered_finish();
  }
  if (ended) return;
  // add_one_clipper gets no arguments, so the third atom must already be in selectForClip when it
  // is called.
  if (actionModes[CLIP] && isAtom && collect(selectForClip, 3, &ended)) {
    add_one_clipper();
    emit clip_trigered_finish();
  }
  if (ended) return;
  // The constraint kinds differ in getter, list of shown sets, rebuild method and warning. One row
  // for each lets a single loop handle them.
  struct {
    int mode;
    ConstraintSet* (Atom::*set)() const;
    QList<ConstraintSet*>* shown;
    void (Viewer::*rebuild)();
    const char* warning;
  } kinds[] = {
      {VALC, &Atom::getValSet, &valenceConstraints, &Viewer::setValenceConstraintDisplayList,
       " This atom is not involved in any valence constraint !"},
      {MULC, &Atom::getMulSet, &multipolarConstraints, &Viewer::setMultipolarConstraintDisplayList,
       " This atom is not involved in any multipoles constraint !"},
      {KAPC, &Atom::getKapSet, &kappaConstraints, &Viewer::setKappaConstraintDisplayList,
       " This atom is not involved in any kappa constraint !"},
  };
  for (auto& k : kinds) {
    if (!actionModes[k.mode] || !isAtom) continue;
    ConstraintSet* set = (mol->getAtom(name)->*k.set)();
    // An atom without a set of this kind ends the whole call, so kinds further down the table are
    // not looked at for this click.
    if (!set) {
      qWarning() << k.warning;
      return;
    }
    // Sets are compared by pointer: picking another atom that returns the same set hides what the
    // first pick showed.
    if (k.shown->contains(set))
      k.shown->removeAll(set);
    else
      *k.shown << set;
    setAtomsDisplayList();
    (this->*k.rebuild)();
  }
}

void Viewer::draw_clicked(int name) {
  QString text;
  // Critical-point names also exceed nbAtoms, so they must be tested first or they would be
  // reported as symmetry operators.
  if (name >= pickname::kCpBase) {
    // Counted from 1 for the user: name 1000001, index 0, is shown as 1.
    text = "Critical Point : " + QString::number(name - 1000000);
  } else if (name >= nbAtoms) {
    // Subtracting the base leaves the ORTEP code: 155501 is shown as 55501.
    text = "Symmetry operator : " + QString::number(name - pickname::kMarkerBase);
  } else {
    const Atom* a = mol->getAtom(name);
    text = "Atom nb " + QString::number(a->getNumber()) + " :  " + a->getName() + "  " + a->getResname().toUpper() +
           "  " + QString::number(a->getResnumber()) + ";    Ortep code = " + QString::number(a->getOrtep()) +
           ";      Occ = " + QString::number(static_cast<double>(a->getOccupancy()), 'f', 3) +
           ";      Beq = " + QString::number(static_cast<double>(a->getBFactor()), 'f', 2) +
           QString::fromUtf8(" \xc3\x85\xc2\xb2") +
           ";     Pval = " + QString::number(static_cast<double>(a->getPval()), 'f', 2);
  }
  displayMessage(text, 7000);
  std::cout << kInfo << "<b> Last picked object = </b> " << text.toStdString() << "<br>" << std::endl;
}

// Draws a wire sphere around one picked object. Atom positions come from vertexArray, so the index
// is checked against its size as well. Hidden atoms, critical points not shown and marker names
// draw nothing.
void Viewer::draw_selectedFortool(int name) {
  const QColor& c = toolsColor;
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glColor3f(static_cast<float>(c.redF()), static_cast<float>(c.greenF()), static_cast<float>(c.blueF()));
  if (name < pickname::kCpBase) {
    if (name >= 0 && name < nbAtoms && 3 * name + 2 < vertexArray.size()) {
      Atom* a = mol->getAtom(name);
      if (a->getIsVisible()) {
        double r = viewMode == BALLS_AND_STICKS ? 1.3 * spheresRadius : 0.3;
        if (a->getEllipsdrawn()) {
          // For an atom drawn as an ellipsoid the radius follows the longest half-axis, the root
          // of the largest eigenvalue times k. With ellipsProba at 50, k is 1.685, so an
          // eigenvalue of 0.04 gives 0.337.
          const double k = 0.0231 * ellipsProba + 0.53;
          r = 0.0;
          for (int i = 0; i < 3; ++i) r = std::max(r, std::sqrt(static_cast<double>(a->getUijEvalue(i))) * k);
        }
        glPushMatrix();
        glTranslatef(vertexArray[3 * name], vertexArray[3 * name + 1], vertexArray[3 * name + 2]);
        gluSphere(quadric, r, 12, 12);
        glPopMatrix();
      }
    }
  } else {
    const int i = name - pickname::kCpBase;
    if (i < cpList.size() && cpList[i]->shown) {
      const double r = viewMode != LINES ? 1.2 * cpSize : 0.3;
      glPushMatrix();
      glTranslatef(cpList[i]->position(0), cpList[i]->position(1), cpList[i]->position(2));
      gluSphere(quadric, r, 12, 12);
      glPopMatrix();
    }
  }
  // The polygon mode is global GL state; left at GL_LINE, later shapes would come out as wire
  // frames too.
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void Viewer::drawSelSphere() {
  if (!mol) return;
  glEnable(GL_LIGHTING);
  glEnable(GL_CULL_FACE);
  glColor4f(static_cast<float>(toolsColor.redF()), static_cast<float>(toolsColor.greenF()),
            static_cast<float>(toolsColor.blueF()), 0.25f);
  const arma::fvec3 c = selection->getSphereCenter();
  glPushMatrix();
  glTranslatef(c(0), c(1), c(2));
  // The translucent sphere takes two passes. With the winding reversed, culling removes the near
  // half and leaves the far one; the second pass draws the near half over it, so the far side
  // shows through. The winding ends at GL's default, counter-clockwise.
  glFrontFace(GL_CW);
  gluSphere(quadric, selection->getSphereRadius(), 80, 80);
  glFrontFace(GL_CCW);
  gluSphere(quadric, selection->getSphereRadius(), 80, 80);
  glPopMatrix();
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
}
