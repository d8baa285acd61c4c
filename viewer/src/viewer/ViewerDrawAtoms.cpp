// Atoms and bonds, and the wire-frame highlights of the active and saved
// selections.
#include <algorithm>
#include <cmath>
#include <vector>

#include <QLabel>
#include <QOpenGLContext>
#include <QPushButton>

#include "commons/UsefullFunctions.h"
#include "molecule/Atom.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"

// Three crossing segments, each 2 * d long and centred on the atom. Colour and line width are left
// to the caller.
void Viewer::draw_StarAtom(float x, float y, float z, float d) {
  glBegin(GL_LINES);
  glVertex3f(x - d, y, z);
  glVertex3f(x + d, y, z);
  glVertex3f(x, y - d, z);
  glVertex3f(x, y + d, z);
  glVertex3f(x, y, z - d);
  glVertex3f(x, y, z + d);
  glEnd();
}

namespace {
// Unit sphere and circle tables: the atom list emits its triangles with
// positions already in place, which compiles far faster than one matrix and
// one quadric call per ball and half-bond.
struct SphereTable {
  // Zero means that nothing has been built; draw() then emits nothing.
  int res = 0;
  std::vector<float> n;  // (res + 1) stacks x (res + 1) slices, xyz each
  void build(int r) {
    if (r == res) return;
    // At least two stacks, which also keeps the divisions by res below away from zero.
    res = std::max(r, 2);
    // The last slice repeats the first at the full turn, so that a strip can close without
    // wrapping its index. A resolution of 16 takes 3 * 17 * 17 = 867 floats.
    n.assign(static_cast<size_t>(3 * (res + 1) * (res + 1)), 0.0f);
    for (int i = 0; i <= res; ++i) {
      const double th = M_PI * i / res;
      for (int j = 0; j <= res; ++j) {
        const double ph = 2.0 * M_PI * j / res;
        float* v = &n[static_cast<size_t>(3 * (i * (res + 1) + j))];
        v[0] = static_cast<float>(std::sin(th) * std::cos(ph));
        v[1] = static_cast<float>(std::sin(th) * std::sin(ph));
        v[2] = static_cast<float>(std::cos(th));
      }
    }
  }
  // Each strip covers the band between ring i and ring i + 1, taking one vertex from each in turn.
  // On a unit sphere a point is its own normal, so one table serves both.
  void draw(float x, float y, float z, float r) const {
    for (int i = 0; i < res; ++i) {
      glBegin(GL_TRIANGLE_STRIP);
      for (int j = 0; j <= res; ++j)
        for (int k = i; k <= i + 1; ++k) {
          const float* v = &n[static_cast<size_t>(3 * (k * (res + 1) + j))];
          glNormal3fv(v);
          glVertex3f(x + r * v[0], y + r * v[1], z + r * v[2]);
        }
      glEnd();
    }
  }
};

void halfTube(int slices, float r, const float* a, const float* d, float len) {
  // Basis (u, v, w) right-handed with w along the bond.
  const float w[3] = {d[0] / len, d[1] / len, d[2] / len};
  float u[3];
  // u is w crossed with the x axis, or with the y axis when the bond runs nearly along x. For w =
  // (1, 0, 0) the first form would be the zero vector and the normalisation would divide by zero;
  // below 0.9 its length stays above 0.43.
  if (std::fabs(w[0]) < 0.9f) {
    u[0] = 0.0f; u[1] = w[2]; u[2] = -w[1];
  } else {
    u[0] = -w[2]; u[1] = 0.0f; u[2] = w[0];
  }
  const float un = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  for (float& c : u) c /= un;
  // w and u are perpendicular unit vectors, so their cross product needs no normalisation.
  const float v[3] = {w[1] * u[2] - w[2] * u[1], w[2] * u[0] - w[0] * u[2], w[0] * u[1] - w[1] * u[0]};
  // The tube stops at the midpoint; the other atom's half comes from the same bond listed the
  // other way round.
  const float h = 0.5f * len;
  glBegin(GL_QUAD_STRIP);
  for (int j = 0; j <= slices; ++j) {
    const double ph = 2.0 * M_PI * j / slices;
    const float c = static_cast<float>(std::cos(ph)), s = static_cast<float>(std::sin(ph));
    const float nx = c * u[0] + s * v[0], ny = c * u[1] + s * v[1], nz = c * u[2] + s * v[2];
    glNormal3f(nx, ny, nz);
    // The midpoint vertex goes before the atom's one. With this basis the quads then face
    // outwards; swapping the two would turn them inside out.
    glVertex3f(a[0] + r * nx + h * w[0], a[1] + r * ny + h * w[1], a[2] + r * nz + h * w[2]);
    glVertex3f(a[0] + r * nx, a[1] + r * ny, a[2] + r * nz);
  }
  glEnd();
}
}  // namespace

void Viewer::setAtomsDisplayList() {
  if (!mol) return;
  // OpenGL calls need a valid context, so a call that comes too early does nothing.
  if (!index_atoms || !context() || !context()->isValid()) return;
  // This can run outside a repaint, when another context may be current; the list would then be
  // compiled there.
  makeCurrent();
  // One unit ball in a list of its own, called once per atom: the atom list
  // then holds a translation and a call per ball instead of its triangles.
  static SphereTable sphere;
  if (!index_unitSphere) index_unitSphere = glGenLists(1);
  // The ball has to be compiled before beginList() opens the atom list, because display lists
  // cannot be nested. It is redone only when the resolution changes.
  if (index_unitSphere && unitSphereRes != spheresRes) {
    sphere.build(spheresRes);
    glNewList(index_unitSphere, GL_COMPILE);
    sphere.draw(0.0f, 0.0f, 0.0f, 1.0f);
    glEndList();
    unitSphereRes = spheresRes;
  }
  if (!beginList(index_atoms, "setAtomsDisplayList")) return;
  glLineWidth(linesWidth);
  // Bounded by the coordinates as well as by the atom count: 10 atoms with 27 floats give 9, so
  // the loops never read past the array.
  const int n = std::min(nbAtoms, static_cast<int>(vertexArray.size() / 3));
  QVector<Atom*> atoms(n);
  for (int i = 0; i < n; ++i) atoms[i] = mol->getAtom(i);
  const float* v = vertexArray.constData();
  const float* c = colorArray.constData();
  // Colours are used for all the atoms or for none. Without them the geometry takes whatever
  // colour is current when the list is replayed.
  const bool haveColours = colorArray.size() >= 3 * n;
  // glScalef also distorts the normals: a ball of radius 0.3 would have them 3.3 times too long
  // and be lit wrongly unless OpenGL normalises them again.
  glEnable(GL_NORMALIZE);
  // Unlit marks first (stars and half-lines), then everything lit under one
  // switch of the lighting.
  for (int i = 0; i < n; ++i) {
    Atom* a = atoms[i];
    // Only unbonded line atoms get a star; a bonded one is already visible through its half-lines.
    if (!a->getIsVisible() || a->getEllipsdrawn() || a->getViewmode() != LINES || a->getNbCov() != 0) continue;
    if (haveColours) glColor3f(c[3 * i], c[3 * i + 1], c[3 * i + 2]);
    draw_StarAtom(v[3 * i], v[3 * i + 1], v[3 * i + 2], 0.15f);
  }
  // Each bond is listed from both ends: each pair draws its first atom's half.
  auto bondShown = [&](int k) {
    const int ia = static_cast<int>(linksIndex[k]), ib = static_cast<int>(linksIndex[k + 1]);
    // A bond needs both its atoms visible, so hiding one end removes both halves.
    return ia < n && ib < n && atoms[ia]->getIsVisible() && atoms[ib]->getIsVisible();
  };
  glBegin(GL_LINES);
  for (int k = 0; k + 1 < linksIndex.size(); k += 2) {
    if (!bondShown(k)) continue;
    const int ia = static_cast<int>(linksIndex[k]), ib = static_cast<int>(linksIndex[k + 1]);
    // The style is that of the first atom. Between a line atom and a ball atom the bond is thus
    // half line, half tube.
    if (atoms[ia]->getViewmode() != LINES) continue;
    const float* pa = v + 3 * ia;
    if (haveColours) glColor3f(c[3 * ia], c[3 * ia + 1], c[3 * ia + 2]);
    glVertex3f(pa[0], pa[1], pa[2]);
    // For x values of 0 and 1.5 the half-line ends at 0.75, where the partner's half, in its own
    // colour, begins.
    glVertex3f(0.5f * (pa[0] + v[3 * ib]), 0.5f * (pa[1] + v[3 * ib + 1]), 0.5f * (pa[2] + v[3 * ib + 2]));
  }
  glEnd();
  glEnable(GL_LIGHTING);
  for (int i = 0; i < n; ++i) {
    Atom* a = atoms[i];
    // Balls belong to the ball-and-stick mode alone. An atom with a displayed ellipsoid gets none,
    // as it would overlap the ellipsoid.
    if (!a->getIsVisible() || a->getEllipsdrawn() || a->getViewmode() != BALLS_AND_STICKS) continue;
    if (haveColours) glColor3f(c[3 * i], c[3 * i + 1], c[3 * i + 2]);
    // With a base radius of 0.3 and a van der Waals radius of 1.7 the ball measures 0.51.
    const double r = vdwScale ? spheresRadius * a->getVdwRad() : spheresRadius;
    const float rf = static_cast<float>(r);
    if (index_unitSphere) {
      glPushMatrix();
      glTranslatef(v[3 * i], v[3 * i + 1], v[3 * i + 2]);
      glScalef(rf, rf, rf);
      glCallList(index_unitSphere);
      glPopMatrix();
    } else {
      sphere.draw(v[3 * i], v[3 * i + 1], v[3 * i + 2], rf);
    }
  }
  for (int k = 0; k + 1 < linksIndex.size(); k += 2) {
    if (!bondShown(k)) continue;
    const int ia = static_cast<int>(linksIndex[k]), ib = static_cast<int>(linksIndex[k + 1]);
    if (atoms[ia]->getViewmode() == LINES) continue;
    const float* pa = v + 3 * ia;
    const float d[3] = {v[3 * ib] - pa[0], v[3 * ib + 1] - pa[1], v[3 * ib + 2] - pa[2]};
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Two atoms at the same place give no direction, and halfTube divides by len.
    if (len <= 0.0f) continue;
    if (haveColours) glColor3f(c[3 * ia], c[3 * ia + 1], c[3 * ia + 2]);
    halfTube(std::max(tubesRes, 3), static_cast<float>(tubesRadius), pa, d, len);
  }
  // These switches are recorded in the list and act at replay, so they must be undone before it
  // ends or they would leak into the lists that draw() calls next.
  glDisable(GL_LIGHTING);
  glDisable(GL_NORMALIZE);
  endList();
  update();
}

namespace {
// Highlight sphere of one selected atom; the probability scale here is the
// highlight's own 0.0231 P + 0.53, kept apart from the ellipsoids' scale.
double highlightRadius(const Atom* a, int proba, double ballRadius, bool vdw, bool saved) {
  // At a probability of 50 the factor is 1.155 + 0.53 = 1.685, against 1.58 for the pick proxy, so
  // the wires lie outside the ellipsoid.
  if (a->getEllipsdrawn())
    return std::sqrt(a->getMaxUijEvalue()) * a->getMult() * (0.0231 * proba + 0.53);
  // A ball of radius 0.3 gets wires at 0.36, clear of its surface; the other styles get a fixed
  // 0.2.
  const double r0 = a->getViewmode() == BALLS_AND_STICKS ? 1.2 * ballRadius : 0.2;
  // With van der Waals scaling and a radius of 1.7 that 0.36 becomes 0.662 for the active
  // selection and 0.612 for the saved one.
  if (vdw && a->getViewmode() != LINES) return r0 * a->getVdwRad() + (saved ? 0.0 : 0.05);
  return r0;
}
}  // namespace

void Viewer::setSelectDisplayList() {
  compileHighlights(index_select, "setSelectDisplayList", selectColor, *selection->getAll(), *cpSelection->getAll(),
                    false);
}

void Viewer::setSaveSelectDisplayList() {
  compileHighlights(index_saveSelect, "setSaveSelectDisplayList", toolsColor, *selection->getAllSaved(),
                    *cpSelection->getAllSaved(), true);
}

// Wire spheres round the atoms and critical points of the active or the
// saved selection (the saved ones a little smaller, so both show).
void Viewer::compileHighlights(GLuint list, const char* what, const QColor& colour, const QList<int>& atoms,
                               const QList<int>& cps, bool saved) {
  if (!mol) return;
  if (!beginList(list, what)) return;
  // The wire mode is part of the list, so filling must be restored before endList(), or later
  // solids would be drawn as wires.
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glLineWidth(1.5f);
  glColor3f(static_cast<float>(colour.redF()), static_cast<float>(colour.greenF()), static_cast<float>(colour.blueF()));
  for (int i : atoms) {
    // Selected indices are kept apart from the atoms, so they are checked against both the atom
    // count and the coordinates.
    if (i < 0 || i >= nbAtoms || 3 * i + 2 >= vertexArray.size()) continue;
    Atom* a = mol->getAtom(i);
    if (!a->getIsVisible()) continue;
    glPushMatrix();
    glTranslatef(vertexArray[3 * i], vertexArray[3 * i + 1], vertexArray[3 * i + 2]);
    gluSphere(quadric, highlightRadius(a, ellipsProba, spheresRadius, vdwScale, saved), 4, 4);
    glPopMatrix();
  }
  const double rc = viewMode != LINES ? 1.2 * cpSize : 0.2;
  for (int name : cps) {
    // The selection stores critical points as kCpBase plus their position. A name below the base
    // turns negative and is skipped like one past the end.
    const int i = name - pickname::kCpBase;
    if (i < 0 || i >= cpList.size() || !cpList[i]->shown) continue;
    glPushMatrix();
    glTranslatef(cpList[i]->position(0), cpList[i]->position(1), cpList[i]->position(2));
    gluSphere(quadric, rc, 4, 4);
    glPopMatrix();
  }
  glLineWidth(linesWidth);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  endList();
  update();
}

// To be called after the selection's content has changed: the highlight is compiled from that
// content, not read live by draw(). Export and save need an active selection, load needs a saved
// one.
void Viewer::changeSelection() {
  setSelectDisplayList();
  update();
  advancedSelection::Form* ui = selection->getUi();
  ui->ButtonExport->setEnabled(!selection->isEmpty());
  ui->ButtonSave->setEnabled(!selection->isEmpty());
  ui->ButtonLoad->setEnabled(!selection->isSavedEmpty());
  ui->LabelSelected->setText("Currently selected : " + QString::number(selection->size()));
}

void Viewer::showSavSel(bool on) {
  showSavedSel = on;
  // Compiled again on switching off too; what hides the list then is the flag that draw() tests.
  setSaveSelectDisplayList();
  update();
}

void Viewer::showAdvancedSelectionTool() {
  if (!mol) {
    qWarning() << " Load a molecule first !";
    popDialog("Warning", "Please load a molecule first !", this, QMessageBox::Warning, 1, "OK");
    return;
  }
  if (selection->isVisible()) selection->close();
  selection->show();
}
