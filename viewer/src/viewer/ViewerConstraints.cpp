// Constraint sets of the model shown as glyphs around their atoms, the
// constraint maker on the selection, and the valence shift that sets the
// selection to a formal charge.
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <cmath>
#include <iostream>

#include "commons/UsefullFunctions.h"
#include "molecule/Molecule.h"
#include "molecule/SelectionStats.h"
#include "viewer/Viewer.h"

namespace {

// Set colours, by reference atom number modulo 29.
const float kPalette[29][3] = {
    {1, 0, 0},       {0, 1, 0},       {0, 0, 1},       {1, 1, 0},       {0, 1, 1},       {1, 0, 1},
    {1, 1, 1},       {0.5, 0.5, 0.5}, {0.5, 0, 1},     {0, 0.5, 1},     {1, 0.5, 0},     {1, 0, 0.5},
    {0.5, 1, 0},     {0, 1, 0.5},     {0.2, 0.6, 0.9}, {0.9, 0.2, 0.6}, {0.6, 0.9, 0.2}, {0.2, 0.9, 0.6},
    {0.6, 0.2, 0.9}, {0.9, 0.6, 0.2}, {0.3, 0.3, 0.6}, {0.3, 0.6, 0.3}, {0.6, 0.3, 0.3}, {0.6, 0.6, 0.3},
    {0.3, 0.6, 0.6}, {0.6, 0.3, 0.6}, {0.2, 0.2, 0.8}, {0.2, 0.8, 0.8}, {0.8, 0.2, 0.2}};

// The remainder of a negative number is negative in C++, hence the second step: -1 gives -1, then
// 28, and 30 gives 1. Atoms whose numbers differ by 29 share a colour.
const float* constraintSetColour(int referenceNumber) {
  const int k = ((referenceNumber % 29) + 29) % 29;
  return kPalette[k];
}

}  // namespace

// Atoms drawn as lines get a fixed small radius. For the others the extra 0.05 puts the glyph just
// outside the configured sphere, and the doubling comes last: 0.3 becomes 0.35, or 0.7 with the
// van der Waals scale.
float Viewer::constraintGlyphRadius(const Atom* atom) const {
  if (atom->getViewmode() == LINES) return 0.2f;
  double r = getSpheresRadius() + 0.05;
  if (getVdwScale()) r *= 2.0;
  return static_cast<float>(r);
}

// Compiles the glyphs of one kind of constraint. Atom positions, radii, colours and the ring
// resolution are fixed in the list when it is compiled, so a change to any of them shows only
// after another call.
void Viewer::setConstraintDisplayList(GLuint list, QList<ConstraintSet*> sets, constraint_view_mode mode) {
  if (!mol) return;
  if (!beginList(list, "setConstraintDisplayList")) return;
  // The vertex array holds three floats per atom, and an atom's number is its place there.
  const int nAtoms = vertexArray.size() / 3;
  // Moves the origin to the atom by multiplying the current matrix, so each use needs its own push
  // and pop; otherwise the offsets would add up from atom to atom.
  auto at = [&](const Atom* a) {
    const int i = a->getNumber();
    if (i >= 0 && i < nAtoms) glTranslatef(vertexArray[3 * i], vertexArray[3 * i + 1], vertexArray[3 * i + 2]);
  };
  const int n = constraintResolution;
  // The angle covered by one segment, 30 degrees for 12 segments; the fallback to 1 avoids a
  // division by zero.
  const float step = 360.0f / float(n > 0 ? n : 1);
  // 3.14, not pi: the segment length of the rings as they have always been drawn.
  const float t = static_cast<float>(std::tan(double(step) * 3.14 / 180.0 * 0.5));
  // One ring of n segments at distance rho from the centre, in the plane
  // perpendicular to y.
  auto ring = [&](float rho, float radius, float tilt) {
    // The length is that of a polygon side at the outer edge of the tube, so neighbouring segments
    // meet there without a gap. With 12 segments, rho 0.6 and radius 0.1 it is 2 * 0.7 * 0.268,
    // about 0.375.
    const float L = 2.0f * (rho + radius) * t;
    for (int i = 0; i < n; ++i) {
      glPushMatrix();
      // OpenGL applies the last call first: the segment is moved out to the ring, turned about y
      // to its place, and only then tilted with the whole ring.
      if (tilt != 0.0f) glRotatef(tilt, 0, 0, 1);
      glRotatef(float(i) * step, 0, 1, 0);
      // gluCylinder starts at z = 0 and runs along +z; stepping back half the length puts the
      // middle of the segment on the radius.
      glTranslatef(rho, 0, -L / 2);
      gluCylinder(quadric, double(radius), double(radius), double(L), getTubesRes(), 1);
      glPopMatrix();
    }
  };
  // The list is open here, so each branch has to end with a break and reach endList below.
  switch (mode) {
    case TWO_COLORS:
      glEnable(GL_LIGHTING);
      for (const ConstraintSet* s : sets) {
        const Atom* ref = s->getReference();
        // Red marks the reference and green the other atoms in all sets alike, so this mode shows
        // the roles but not which atoms belong together.
        glColor3f(1, 0, 0);
        // Visibility is tested for each atom by itself: a hidden reference does not hide the rest
        // of its set.
        if (ref->getIsVisible()) {
          glPushMatrix();
          at(ref);
          gluSphere(quadric, double(constraintGlyphRadius(ref)), getSpheresRes(), getSpheresRes());
          glPopMatrix();
        }
        glColor3f(0, 1, 0);
        for (const Atom* a : s->getAtoms()) {
          if (!a->getIsVisible()) continue;
          glPushMatrix();
          at(a);
          gluSphere(quadric, double(constraintGlyphRadius(a)), getSpheresRes(), getSpheresRes());
          glPopMatrix();
        }
      }
      break;
    case LINE_SPHERES:
      for (const ConstraintSet* s : sets) {
        const Atom* ref = s->getReference();
        const float* c = constraintSetColour(ref->getNumber());
        // The reference's radius serves the whole set, so its glyphs have one size even when the
        // atoms are drawn in different modes. TWO_COLORS uses each atom's own radius instead.
        const float r = constraintGlyphRadius(ref);
        if (ref->getIsVisible()) {
          glEnable(GL_LIGHTING);
          glLineWidth(1.5f);
          glColor4f(c[0], c[1], c[2], 0.8f);
          glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
          glPushMatrix();
          at(ref);
          gluSphere(quadric, double(r), 10, 10);
          glPopMatrix();
          qDebug() << "grid_sphere";
        }
        qDebug() << "l_at->size()=" << s->size();
        for (const Atom* a : s->getAtoms()) {
          glDisable(GL_LIGHTING);
          if (!a->getIsVisible()) continue;
          glLineWidth(1.5f);
          glColor3f(c[0], c[1], c[2]);
          // The other atoms get a coarse wire sphere, which sets them apart from the filled one of
          // the reference in the same colour.
          glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
          glPushMatrix();
          at(a);
          gluSphere(quadric, double(r), 5, 5);
          glPopMatrix();
        }
      }
      // The polygon mode set inside a display list outlasts its execution, so without this line
      // whatever is drawn next could come out as wire frames.
      glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
      break;
    case RINGS:
      for (const ConstraintSet* s : sets) {
        const Atom* ref = s->getReference();
        const float* c = constraintSetColour(ref->getNumber());
        const float r = constraintGlyphRadius(ref);
        if (ref->getIsVisible()) {
          qDebug() << "rings";
          glEnable(GL_LIGHTING);
          glColor3f(c[0], c[1], c[2]);
          glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
          glPushMatrix();
          at(ref);
          // The reference carries a single thick ring, tilted by 30 degrees; the other atoms carry
          // two thin upright ones.
          if (n > 0) ring(r + 0.3f, 0.15f, -30.0f);
          glPopMatrix();
        }
        qDebug() << "l_at->size()=" << s->size();
        for (const Atom* a : s->getAtoms()) {
          glDisable(GL_LIGHTING);
          if (!a->getIsVisible()) continue;
          glEnable(GL_LIGHTING);
          glColor3f(c[0], c[1], c[2]);
          glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
          glPushMatrix();
          at(a);
          if (n > 0) ring(r + 0.1f, 0.05f, 0.0f);
          // A quarter turn about z brings the ring's axis from y onto x, so the second ring
          // crosses the first at a right angle around the same centre.
          glRotatef(90, 0, 0, 1);
          if (n > 0) ring(r + 0.1f, 0.05f, 0.0f);
          glPopMatrix();
        }
      }
      glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
      break;
  }
  glDisable(GL_LIGHTING);
  endList();
  update();
}

void Viewer::setValenceConstraintDisplayList() {
  qDebug() << " Setting Val cons DL";
  setConstraintDisplayList(index_valence, valenceConstraints, valenceViewMode);
}

void Viewer::setMultipolarConstraintDisplayList() {
  qDebug() << " Setting Plm cons DL";
  setConstraintDisplayList(index_multipolar, multipolarConstraints, multipolarViewMode);
}

void Viewer::setKappaConstraintDisplayList() {
  qDebug() << " Setting Kappa cons DL";
  setConstraintDisplayList(index_kappa, kappaConstraints, kappaViewMode);
}

// The mode is only read while the list is compiled, so it is stored first and the list rebuilt
// after it. The multipolar and kappa versions work in the same way.
void Viewer::setValenceDisplayMode(constraint_view_mode mode) {
  valenceViewMode = mode;
  setValenceConstraintDisplayList();
  setAtomsDisplayList();
  update();
}

void Viewer::setMultipolarDisplayMode(constraint_view_mode mode) {
  multipolarViewMode = mode;
  setMultipolarConstraintDisplayList();
  setAtomsDisplayList();
  update();
}

void Viewer::setKappaDisplayMode(constraint_view_mode mode) {
  kappaViewMode = mode;
  setKappaConstraintDisplayList();
  setAtomsDisplayList();
  update();
}

// One resolution serves all three kinds, so all three lists are rebuilt, though only the RINGS
// mode makes use of it.
void Viewer::setConstraintResolution(int n) {
  constraintResolution = n;
  setValenceConstraintDisplayList();
  setMultipolarConstraintDisplayList();
  setKappaConstraintDisplayList();
  setAtomsDisplayList();
  update();
}

// The first use shows the sets of the visited atoms, the next hides every
// set of the kind, whatever showed it.
void Viewer::toggleConstraints(QList<ConstraintSet*>& shown, ConstraintSet* (Atom::*setOf)() const, bool all,
                               void (Viewer::*rebuild)()) {
  // The list itself is the state of the switch. If no visited atom has a set it stays empty, and
  // the next use tries to show again instead of hiding.
  if (shown.isEmpty()) {
    QList<int> atoms;
    if (all && mol) {
      for (int i = 0; i < mol->getNbAtomsInModel(); ++i) atoms << i;
    } else if (!all && mol) {
      atoms = *selection->getAll();
    }
    for (int i : atoms) {
      // The getter arrives as a member pointer, which lets one loop serve the three kinds. Atoms
      // of one set return the same pointer, so the set is added just once, and atoms without a set
      // are passed over.
      ConstraintSet* s = (mol->getAtom(i)->*setOf)();
      if (s && !shown.contains(s)) shown << s;
    }
  } else {
    shown.clear();
  }
  setAtomsDisplayList();
  (this->*rebuild)();
  update();
}

void Viewer::toggleAllValenceConstraints() {
  // The list, the getter and the rebuild method have to be of the same kind; the compiler accepts
  // any mixture.
  toggleConstraints(valenceConstraints, &Atom::getValSet, true, &Viewer::setValenceConstraintDisplayList);
}
void Viewer::toggleAllMultipolarConstraints() {
  toggleConstraints(multipolarConstraints, &Atom::getMulSet, true, &Viewer::setMultipolarConstraintDisplayList);
}
void Viewer::toggleAllKappaConstraints() {
  toggleConstraints(kappaConstraints, &Atom::getKapSet, true, &Viewer::setKappaConstraintDisplayList);
}
void Viewer::toggleSelValenceConstraints() {
  toggleConstraints(valenceConstraints, &Atom::getValSet, false, &Viewer::setValenceConstraintDisplayList);
}
void Viewer::toggleSelMultipolarConstraints() {
  toggleConstraints(multipolarConstraints, &Atom::getMulSet, false, &Viewer::setMultipolarConstraintDisplayList);
}
void Viewer::toggleSelKappaConstraints() {
  toggleConstraints(kappaConstraints, &Atom::getKapSet, false, &Viewer::setKappaConstraintDisplayList);
}

// Only the lists of shown sets are emptied. The sets themselves are not deleted and can be shown
// again.
void Viewer::removeAllConstraints() {
  multipolarConstraints.clear();
  kappaConstraints.clear();
  valenceConstraints.clear();
  setMultipolarConstraintDisplayList();
  setKappaConstraintDisplayList();
  setValenceConstraintDisplayList();
  setAtomsDisplayList();
  update();
}

void Viewer::createSelConstrain() {
  qDebug() << " Selection size = " << selection->getAll()->size();
  constrainTool->setAtoms(selection->getAll());
  constrainTool->show();
}

namespace {

// The formal charge the user asks for; false when the dialog is closed
// without "OK". Under the dialog hook the question comes as a choice of the
// charges -10 to 10 (answer: its position, -1 for no answer).
bool askFormalCharge(QWidget* parent, int& charge) {
  if (hasDialogHook()) {
    QStringList values;
    for (int q = -10; q <= 10; ++q) values << QString::number(q);
    const int i = popComboBoxDialog("Formal charge", "Formal charge (e) = ", parent, QMessageBox::Question, &values);
    // Any position outside the list counts as no answer and leaves the charge as it was.
    if (i < 0 || i >= values.size()) return false;
    // The choices start at -10, so position 0 means -10, 10 means 0 and 12 means 2.
    charge = i - 10;
    return true;
  }
  // The dialog lives on the stack and owns its widgets, so they are destroyed with it and the spin
  // box has to be read before the return.
  QDialog dialog(parent);
  auto* row = new QHBoxLayout(&dialog);
  row->addWidget(new QLabel("Formal charge (e) = ", &dialog));
  auto* spin = new QSpinBox(&dialog);
  // The same range as the choices offered through the hook.
  spin->setRange(-10, 10);
  spin->setValue(0);
  row->addWidget(spin);
  auto* ok = new QPushButton("OK", &dialog);
  row->addWidget(ok);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  if (dialog.exec() != QDialog::Accepted) return false;
  charge = spin->value();
  return true;
}

}  // namespace

// Finds one shift for the whole selection before touching any atom, then adds it to the valence
// population of each. Every return before that loop leaves the model unchanged.
void Viewer::setToFormalCharge() {
  if (!mol || selection->getAll()->isEmpty()) {
    qWarning() << " Current selection is empty! ";
    return;
  }
  int q = 0;
  // Closing the dialog cancels: nothing is shifted.
  if (!askFormalCharge(this, q)) return;
  QList<Atom*> atoms;
  for (int i : *selection->getAll()) atoms << mol->getAtom(i);
  const float C = get_sel_charge();
  std::cout << kInfoPrefix << " Setting seletion to formal charge " << q << " electrons " << std::endl
            << kInfoPrefix << " Actual selection charge = " << C << " electrons " << std::endl
            << kInfoPrefix << " Actual selection size = " << atoms.size() << std::endl;
  float shift = 0.0f;
  // The shift is weighted by occupancy / multiplicity, so that the charge
  // reached is the one asked for whatever the sites.
  if (!formalChargeShift(atoms, get_sel_charge(), float(q), shift)) {
    qWarning() << " The selected atoms have no occupancy: no charge can be set ";
    return;
  }
  std::cout << kInfoPrefix << " Shift applied on each valence populations (selected atoms) = " << shift
            << " electrons " << std::endl;
  for (Atom* a : atoms) {
    a->setPval(a->getPval() + shift);
    // The writer gives back the population lines as read: the new Pval
    // goes into them, or the next parameter file would lose it.
    QStringList lines = a->getPopLines();
    if (!lines.isEmpty()) {
      // The first word of the first line is taken as the valence population. Splitting drops
      // repeated spaces, so the rewritten line has single spaces between its words.
      QStringList words = lines[0].split(' ', Qt::SkipEmptyParts);
      if (!words.isEmpty()) {
        // The text is rounded to five decimals, 1.234567 becoming 1.23457, while the atom keeps
        // its full value.
        words[0] = QString::number(double(a->getPval()), 'f', 5);
        lines[0] = words.join(' ');
        a->setPopLines(lines);
      }
    }
  }
  // The charge is computed anew from the changed atoms, so the message gives the result reached
  // and not the one requested.
  std::cout << kInfoPrefix << " Selection charge after modification = " << get_sel_charge() << " electrons "
            << std::endl;
}
