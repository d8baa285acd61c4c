/*
 * Drags a ghost of the selected atoms with the mouse and hands their new places to a receiver when
 * the user confirms. setupmove stores the group in the coordinates of a manipulated frame, so that
 * moving the frame moves all its atoms at once, while the outer ends of the linkers stay in world
 * coordinates. setMoveMode restrains the frame; drawing and validmove turn the stored points back
 * into world positions through it. The molecule is not changed here: validMove carries the
 * positions out. An accepted, cancelled or closed move ends in endMove, and a null frame means
 * that no move is running.
 */
#include "selection/selectionMove.h"

#include <QCloseEvent>
#include <QDebug>
#include <QGridLayout>
#include <QMessageBox>
#include <QSet>

#include <GL/glu.h>

#include "commons/UsefullFunctions.h"
#include "molecule/Molecule.h"

using qglviewer::Quaternion;
using qglviewer::Vec;

void Ui_selectionmove::setupUi(QDialog* d) {
  if (d->objectName().isEmpty()) d->setObjectName("selectionmove");
  d->resize(372, 138);
  d->setAutoFillBackground(true);
  d->setWindowTitle("Move Tool");
  auto* grid = new QGridLayout(d);
  infotext = new QLabel("TextLabel", d);
  infotext->setObjectName("infotext");
  infotext2 = new QLabel("TextLabel", d);
  infotext2->setObjectName("infotext2");
  label = new QLabel("Movement type : ", d);
  label->setObjectName("label");
  moveBox = new QComboBox(d);
  moveBox->setObjectName("moveBox");
  moveBox->setMinimumWidth(234);
  // The index of an item is the mode number that setMoveMode receives, so the order here is tied
  // to its cases.
  moveBox->addItems({"Free move", "Rotation around linker", "Translation along linker", "Change linker angle"});
  MeasuresCheck = new QCheckBox("Show measures", d);
  MeasuresCheck->setObjectName("MeasuresCheck");
  MeasuresCheck->setChecked(true);
  validButton = new QPushButton("Valid", d);
  validButton->setObjectName("validButton");
  cancelButton = new QPushButton("Cancel", d);
  cancelButton->setObjectName("cancelButton");
  resetButton = new QPushButton("Reset", d);
  resetButton->setObjectName("resetButton");
  grid->addWidget(infotext, 0, 0);
  grid->addWidget(infotext2, 1, 0);
  grid->addWidget(label, 2, 0);
  grid->addWidget(moveBox, 2, 1, 1, 2);
  grid->addWidget(MeasuresCheck, 3, 0, 1, 3);
  grid->addWidget(validButton, 4, 0);
  grid->addWidget(cancelButton, 4, 1);
  grid->addWidget(resetButton, 4, 2);
}

selectionMove::selectionMove(QWidget* parent) : QDialog(parent) {
  setupUi(this);
  setModal(false);
  hide();
  quadric = gluNewQuadric();
  captions = new QList<LABEL2D>();
  constraint = new qglviewer::WorldConstraint();
  // Connected last: ticking the box in setupUi would otherwise call setShowmeasures before the
  // caption list exists.
  connectAll();
}

selectionMove::~selectionMove() {
  gluDeleteQuadric(quadric);
  delete captions;
  // The frame does not own its constraint, so it is detached first and the two are deleted
  // separately.
  if (frame) frame->setConstraint(nullptr);
  delete frame;
  delete constraint;
  mol = nullptr;
}

void selectionMove::connectAll() {
  connect(validButton, &QPushButton::clicked, this, &selectionMove::validmove);
  connect(cancelButton, &QPushButton::clicked, this, &selectionMove::cancelmove);
  connect(resetButton, &QPushButton::clicked, this, &selectionMove::resetmove);
  connect(moveBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &selectionMove::setMoveMode);
  connect(MeasuresCheck, &QCheckBox::toggled, this, &selectionMove::setShowmeasures);
}

void selectionMove::setMolecule(Molecule* m) {
  mol = m;
  // A move cannot outlive its molecule: it ends as a cancel does.
  if (!m && frame) endMove();
}

void selectionMove::enableLinkerOptions(bool on) {
  // In the combo box's standard model, the role just below UserRole holds the item flags: 33 is
  // selectable (1) plus enabled (32), and 0 greys the item out. "Free move" at index 0 is left
  // available.
  for (int i = 1; i < 4; ++i) moveBox->setItemData(i, on ? 33 : 0, Qt::UserRole - 1);
}

// Returns without effect on an empty list or without a molecule; a move still running is ended
// first. Each atom's entry in the adjacency list must start with the atom itself, followed by its
// bonded atoms, as the loops below read it that way.
void selectionMove::setupmove(QList<int>* atoms) {
  if (!atoms || atoms->isEmpty() || !mol) return;
  if (frame) endMove();
  groupPositions.clear();
  linkers.clear();
  captions->clear();
  selection = *atoms;
  groupNeighbourFound = outsideNeighbourFound = false;
  const QSet<int> inGroup(selection.begin(), selection.end());
  QList<QList<Atom*>*>& adj = *mol->getAdjencyList();

  Vec weighted, plain;
  int weights = 0;
  for (int n : selection) {
    const Atom* a = mol->getAtom(n);
    const atomProperties* p = a->getProperties();
    const int w = p ? p->valenceElectrons : 0;
    // Each atom counts with its valence electrons: weights 4 and 1 at x = 0 and x = 1 put the
    // centre at x = 0.2. An atom without properties weighs nothing.
    weighted += w * a->getCoords_v();
    plain += a->getCoords_v();
    weights += w;
  }
  // Atoms without valence electrons give no weighted centre: use the plain one.
  const Vec centre = weights != 0 ? weighted / double(weights) : plain / double(selection.size());

  QString linkerCaption;
  int groupNumber = -1, outsideNumber = -1;
  for (int n : selection) {
    const QList<Atom*>& bonds = *adj[n];
    // The atom comes first, then its neighbours inside the group. movedPosition and drawGhost rely
    // on this order.
    QList<Vec> inner{bonds.first()->getCoords_v()};
    for (int k = 1; k < bonds.size(); ++k) {
      Atom* other = bonds[k];
      if (inGroup.contains(other->getNumber())) {
        inner << other->getCoords_v();
      } else {
        LINKER l;
        l.groupAtom = bonds.first()->getCoords_v();
        l.outsideAtom = other->getCoords_v();
        linkers << l;
        linkerCaption = bonds.first()->getFullName() + " (selected) - " + other->getFullName();
        // With several linkers these keep the last one found; they are used only when there is
        // exactly one.
        groupNumber = n;
        outsideNumber = other->getNumber();
      }
    }
    groupPositions << inner;
  }

  if (linkers.size() == 1 && selection.size() >= 2) {
    enableLinkerOptions(true);
    infotext->setText("Selected " + QString::number(selection.size()) + " atoms. Linker found : " +
                      " (alt+right click to move)");
    infotext2->setText(linkerCaption);
    const QList<Atom*>& out = *adj[outsideNumber];
    // Three entries are the atom itself, its linker partner and at least one more bonded atom; the
    // first that is not the partner is taken as the neighbour. The group side below is searched in
    // the same way.
    if (out.size() >= 3)
      for (int k = 1; k < out.size(); ++k)
        if (out[k]->getNumber() != groupNumber) {
          linkers[0].outsideNeighbour = out[k]->getCoords_v();
          outsideNeighbourFound = true;
          break;
        }
    const QList<Atom*>& in = *adj[groupNumber];
    if (in.size() >= 3)
      for (int k = 1; k < in.size(); ++k)
        if (in[k]->getNumber() != outsideNumber) {
          linkers[0].groupNeighbour = in[k]->getCoords_v();
          groupNeighbourFound = true;
          break;
        }
    // The linker angle turns about an axis the group neighbour defines.
    if (!groupNeighbourFound) moveBox->setItemData(3, 0, Qt::UserRole - 1);
    // With a single linker the frame sits on the group's linker atom instead of the centre, so
    // that rotations pivot there and the linker keeps its length.
    initialPosition = linkers[0].groupAtom;
  } else {
    enableLinkerOptions(false);
    infotext->setText("Selected " + QString::number(selection.size()) + " atoms" + " (alt+right click to move)");
    infotext2->setText(QString::number(linkers.size()) + " linkers found");
    initialPosition = centre;
  }
  initialOrientation = Quaternion();
  currentPosition = initialPosition;
  currentOrientation = initialOrientation;

  frame = new qglviewer::ManipulatedFrame();
  frame->setConstraint(nullptr);
  frame->setRotationSensitivity(2.0);
  frame->setTranslationSensitivity(2.0);
  frame->setSpinningSensitivity(800);
  frame->setPosition(initialPosition);
  frame->setOrientation(initialOrientation);
  connect(frame, &qglviewer::ManipulatedFrame::modified, this, &selectionMove::updateFrame);

  // The frame must already stand at its start, since these conversions depend on it. Its
  // orientation is still the identity, so a stored point is the difference from the start
  // position: an atom at (2, 2, 3) with the start at (1, 2, 3) becomes (1, 0, 0).
  for (LINKER& l : linkers) {
    l.groupNeighbour = frame->coordinatesOf(l.groupNeighbour);
    l.groupAtom = frame->coordinatesOf(l.groupAtom);
  }
  for (QList<Vec>& inner : groupPositions)
    for (Vec& v : inner) v = frame->coordinatesOf(v);

  moveBox->setCurrentIndex(0);
  // Set by hand as well, because the combo box sends no signal when its index was 0 already.
  moveMode = 0;
  if (!linkers.isEmpty()) {
    frame->setConstraint(nullptr);
    emit selMoveChanged();
  }
  if (parentWidget()) move(parentWidget()->pos());
  show();
}

void selectionMove::setMoveMode(int mode) {
  // Without a group neighbour there is no axis to open the angle about.
  if (mode == 3 && !groupNeighbourFound) mode = 0;
  moveMode = mode;
  if (linkers.isEmpty() || !frame) return;
  const LINKER& l = linkers.first();
  // The linker's direction in world coordinates, from the outer atom to the group atom at its
  // present place. The world constraint takes it as the axis of the turn or of the shift.
  const Vec a = frame->inverseCoordinatesOf(l.groupAtom) - l.outsideAtom;
  // Detached first, so that mode 0 ends up free. The one constraint object serves all modes; each
  // case therefore sets both its translation and its rotation part, or the previous mode's would
  // remain.
  frame->setConstraint(nullptr);
  using AC = qglviewer::AxisPlaneConstraint;
  switch (mode) {
    case 1:
      constraint->setTranslationConstraintType(AC::FORBIDDEN);
      constraint->setRotationConstraint(AC::AXIS, a);
      break;
    case 2:
      constraint->setTranslationConstraint(AC::AXIS, a);
      constraint->setRotationConstraintType(AC::FORBIDDEN);
      break;
    case 3: {
      const Vec d = l.groupAtom - l.groupNeighbour;
      constraint->setTranslationConstraintType(AC::FORBIDDEN);
      constraint->setRotationConstraint(AC::AXIS, cross(a, d));
      break;
    }
    default:
      break;
  }
  if (mode >= 1 && mode <= 3) frame->setConstraint(constraint);
  emit selMoveChanged();
}

void selectionMove::setShowmeasures(bool on) {
  showMeasures = on;
  // Clears the old figures at once; drawMeasures fills the list again at the next drawing if
  // measures are on.
  captions->clear();
  emit selMoveChanged();
}

void selectionMove::updateFrame() {
  if (!frame) return;
  currentPosition = frame->position();
  currentOrientation = frame->orientation();
}

Vec selectionMove::movedPosition(int i) const { return frame->inverseCoordinatesOf(groupPositions[i].first()); }

void selectionMove::validmove() {
  if (!frame) return;
  QList<arma::fvec3> positions;
  // One position per selected atom, in the order of the selection, which is how the receiver can
  // pair the two lists. They are taken before the question is asked.
  for (int i = 0; i < groupPositions.size(); ++i) positions << vec2fvec3(movedPosition(i));
  const QString text = "This cannot be undone (yet), but ... ";
  const QString info =
      "This modification is effective within ZernaViewer only. Save the coordinates to keep tracks of the new model !";
  bool yes = false;
  if (hasDialogHook()) {
    DialogRequest r;
    r.title = "Validation?";
    r.text = text + "\n" + info;
    r.icon = QMessageBox::Warning;
    r.labels = QStringList{"Yes confirm", "No"};
    // The hook answers with the index of the label, 0 being "Yes confirm".
    yes = askThroughHook(r) == 0;
  } else {
    QMessageBox box(QMessageBox::Warning, "Validation?", text, QMessageBox::NoButton, this);
    box.setInformativeText(info);
    QPushButton* ok = box.addButton("Yes confirm", QMessageBox::YesRole);
    box.addButton("No", QMessageBox::NoRole);
    box.exec();
    yes = box.clickedButton() == ok;
  }
  if (!yes) return;
  QList<int> atoms = selection;
  // Both pointers lead to local lists, so a receiver must use them during the call and not keep
  // them. Answering no returns earlier and leaves the move running.
  emit validMove(&atoms, &positions);
  endMove();
}

// There is nothing to put back: the drag has moved the frame alone.
void selectionMove::cancelmove() { endMove(); }

void selectionMove::resetmove() {
  if (!frame) return;
  currentPosition = initialPosition;
  currentOrientation = initialOrientation;
  // Each change refreshes the copies: set from the initial values.
  frame->setOrientation(initialOrientation);
  frame->setPosition(initialPosition);
  moveMode = 0;
  if (!linkers.isEmpty()) {
    frame->setConstraint(nullptr);
    emit selMoveChanged();
  }
  moveBox->setCurrentIndex(0);
}

void selectionMove::closeEvent(QCloseEvent* e) {
  endMove();
  // The close is refused because endMove has already hidden the dialog, which stays ready for the
  // next setupmove.
  e->ignore();
}

void selectionMove::endMove() {
  hide();
  captions->clear();
  groupPositions.clear();
  // Sent after the group's points are cleared, so a redraw by the receiver shows no ghost, and
  // while the frame still exists. The constraint is kept for the next move.
  emit finishMove();
  if (frame) frame->setConstraint(nullptr);
  delete frame;
  frame = nullptr;
  selection.clear();
}

// ---------------------------------------------------------------- drawing

void selectionMove::sphere(const Vec& at, float r) {
  glPushMatrix();
  glTranslated(at.x, at.y, at.z);
  gluSphere(quadric, r, 30, 30);
  glPopMatrix();
}

void selectionMove::cylinder(const Vec& from, const Vec& to, float r, float fraction) {
  const Vec d = to - from;
  // Two coinciding points give no direction to turn the cylinder to.
  if (d.norm() < 1e-9) return;
  glPushMatrix();
  glTranslated(from.x, from.y, from.z);
  // gluCylinder builds along +z, so the z axis is turned onto the bond. With fraction 0.5, a bond
  // of 1.5 is drawn 0.75 long from its start.
  glMultMatrixd(Quaternion(Vec(0, 0, 1), d).matrix());
  gluCylinder(quadric, r, r, d.norm() * fraction, 30, 1);
  glPopMatrix();
}

void selectionMove::draw(QColor colour, float radius) {
  if (!frame) return;
  if (showMeasures) drawMeasures(colour, radius);
  // The ghost is half transparent, so it is drawn last to blend over the measures.
  drawGhost(colour, radius);
}

void selectionMove::drawGhost(QColor, float radius) {
  if (!frame) return;
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
  glEnable(GL_LIGHTING);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1.f, 1.f, 1.f, 0.5f);
  // Slightly thicker than the given radius, so that the ghost encloses atoms drawn with it: 0.10
  // gives bonds of 0.12 and spheres of 0.13.
  const float rb = radius + 0.02f;
  const float rs = rb + 0.01f;
  glPushMatrix();
  glMultMatrixd(frame->matrix());
  for (const QList<Vec>& inner : groupPositions) {
    sphere(inner.first(), rs);
    // A bond inside the group is listed at both of its atoms; each draws its half, and together
    // they cover it once.
    for (int k = 1; k < inner.size(); ++k) cylinder(inner.first(), inner[k], rb, 0.5f);
  }
  glPopMatrix();
  glDisable(GL_LIGHTING);
  glPopAttrib();
}

void selectionMove::drawMeasures(QColor colour, float radius) {
  // Rebuilt at each drawing, or captions of earlier positions would pile up.
  captions->clear();
  if (!frame) return;
  auto caption = [this](const Vec& at, const QString& text) {
    LABEL2D c;
    c.pos = vec2fvec3(at);
    c.text = text;
    captions->append(c);
  };
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT);
  glEnable(GL_LINE_STIPPLE);
  glLineStipple(1, 0xF00F);
  glColor4f(colour.redF(), colour.greenF(), colour.blueF(), 1.f);
  for (const LINKER& l : linkers) {
    const Vec A = frame->inverseCoordinatesOf(l.groupAtom);
    // Where the group atom stood at the start: the stored point is put through the initial
    // position and orientation. The dashed line to its present place is labelled with the distance
    // moved.
    const Vec B = initialPosition + initialOrientation.rotate(l.groupAtom);
    glBegin(GL_LINES);
    glVertex3d(A.x, A.y, A.z);
    glVertex3d(B.x, B.y, B.z);
    glEnd();
    caption((A + B) / 2.0, QString::number((A - B).norm(), 'f', 3));
  }
  glDisable(GL_LINE_STIPPLE);
  glColor4f(colour.redF(), colour.greenF(), colour.blueF(), 0.75f);
  // The same condition as in setupmove, the one under which the linker's neighbours were looked
  // for.
  if (linkers.size() == 1 && selection.size() >= 2) {
    const LINKER& l = linkers.first();
    const Vec A = frame->inverseCoordinatesOf(l.groupAtom);
    const Vec C = l.outsideAtom;
    const Vec N0 = frame->inverseCoordinatesOf(l.groupNeighbour);
    const Vec N3 = l.outsideNeighbour;
    const float s = radius + 0.05f;
    glBegin(GL_LINES);
    glVertex3d(A.x, A.y, A.z);
    glVertex3d(C.x, C.y, C.z);
    glEnd();
    // Shifted sideways by the radius of the measuring cylinders, so that the text lies beside the
    // bond and not in it.
    caption((A + C) / 2.0 + s * (A - C).orthogonalVec().unit(), QString::number((A - C).norm(), 'f', 3));
    glEnable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    // A missing neighbour is no point: what needs it is not drawn.
    if (moveMode == 1) {
      sphere(A, s);
      sphere(C, s);
      cylinder(C, A, s);
      if (groupNeighbourFound) {
        sphere(N0, s);
        cylinder(N0, A, s);
      }
      if (outsideNeighbourFound) {
        sphere(N3, s);
        cylinder(N3, C, s);
      }
      // Turning about the linker leaves its length alone and changes the torsion N0-A-C-N3, so
      // this is the figure shown; it takes all four points.
      if (groupNeighbourFound && outsideNeighbourFound)
        caption((A + N3) / 2.0 + s * (A - N3).orthogonalVec().unit(),
                QString::number(Molecule::getTorsionangle(vec2fvec3(N0), vec2fvec3(A), vec2fvec3(C), vec2fvec3(N3)),
                                'f', 2));
    } else if (moveMode == 2) {
      sphere(A, s);
      sphere(C, s);
      cylinder(A, C, s);
    } else if (moveMode == 3 && groupNeighbourFound) {
      sphere(A, s);
      sphere(N0, s);
      sphere(C, s);
      cylinder(N0, A, s);
      cylinder(C, A, s);
      // The angle's caption sits on the bisector's far side.
      Vec away = -((C - A).unit() + (N0 - A).unit());
      // In a straight angle the two unit vectors cancel, as (1, 0, 0) and (-1, 0, 0) do, and leave
      // no direction; a perpendicular to the linker is used instead.
      if (away.norm() < 1e-6) away = (C - A).orthogonalVec();
      caption(A + s * away.unit(),
              QString::number(Molecule::getAngle(vec2fvec3(C), vec2fvec3(A), vec2fvec3(N0)), 'f', 2));
    }
    glDisable(GL_LIGHTING);
  }
  glPopAttrib();
}
