// Atoms and bonds, and the wire-frame highlights of the active and saved
// selections.
#include <cmath>

#include <QLabel>
#include <QPushButton>

#include "commons/UsefullFunctions.h"
#include "molecule/Atom.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"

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

void Viewer::setAtomsDisplayList() {
  if (!mol) return;
  if (!beginList(index_atoms, "setAtomsDisplayList")) return;
  glLineWidth(linesWidth);
  const int n = std::min(nbAtoms, static_cast<int>(vertexArray.size() / 3));
  QVector<Atom*> atoms(n);
  for (int i = 0; i < n; ++i) atoms[i] = mol->getAtom(i);
  const float* v = vertexArray.constData();
  const float* c = colorArray.constData();
  const bool haveColours = colorArray.size() >= 3 * n;
  for (int i = 0; i < n; ++i) {
    Atom* a = atoms[i];
    if (!a->getIsVisible() || a->getEllipsdrawn()) continue;
    if (haveColours) glColor3f(c[3 * i], c[3 * i + 1], c[3 * i + 2]);
    const int style = a->getViewmode();
    if (style == LINES) {
      if (a->getNbCov() == 0) draw_StarAtom(v[3 * i], v[3 * i + 1], v[3 * i + 2], 0.15f);
    } else if (style == BALLS_AND_STICKS) {
      glEnable(GL_LIGHTING);
      glPushMatrix();
      glTranslatef(v[3 * i], v[3 * i + 1], v[3 * i + 2]);
      const double r = vdwScale ? spheresRadius * a->getVdwRad() : spheresRadius;
      gluSphere(quadric, r, spheresRes, spheresRes);
      glPopMatrix();
      glDisable(GL_LIGHTING);
    }
  }
  // Each bond is listed from both ends: each pair draws its first atom's half.
  bool inLines = false;
  for (int k = 0; k + 1 < linksIndex.size(); k += 2) {
    const int ia = static_cast<int>(linksIndex[k]), ib = static_cast<int>(linksIndex[k + 1]);
    if (ia >= n || ib >= n) continue;
    Atom* a = atoms[ia];
    if (!a->getIsVisible() || !atoms[ib]->getIsVisible()) continue;
    const float ax = v[3 * ia], ay = v[3 * ia + 1], az = v[3 * ia + 2];
    const float dx = v[3 * ib] - ax, dy = v[3 * ib + 1] - ay, dz = v[3 * ib + 2] - az;
    if (haveColours) glColor3f(c[3 * ia], c[3 * ia + 1], c[3 * ia + 2]);
    if (a->getViewmode() == LINES) {
      if (!inLines) {
        glBegin(GL_LINES);
        inLines = true;
      }
      glVertex3f(ax, ay, az);
      glVertex3f(ax + 0.5f * dx, ay + 0.5f * dy, az + 0.5f * dz);
      continue;
    }
    if (inLines) {
      glEnd();
      inLines = false;
    }
    const qglviewer::Vec dir(dx, dy, dz);
    const double len = dir.norm();
    if (len <= 0.0) continue;
    glEnable(GL_LIGHTING);
    glPushMatrix();
    glTranslatef(ax, ay, az);
    const qglviewer::Quaternion q(qglviewer::Vec(0.0, 0.0, 1.0), dir);
    glMultMatrixd(q.matrix());
    gluCylinder(quadric, tubesRadius, tubesRadius, 0.5 * len, tubesRes, 1);
    glPopMatrix();
    glDisable(GL_LIGHTING);
  }
  if (inLines) glEnd();
  endList();
  update();
}

namespace {
// Highlight sphere of one selected atom; the probability scale here is the
// highlight's own 0.0231 P + 0.53, kept apart from the ellipsoids' scale.
double highlightRadius(const Atom* a, int proba, double ballRadius, bool vdw, bool saved) {
  if (a->getEllipsdrawn())
    return std::sqrt(a->getMaxUijEvalue()) * a->getMult() * (0.0231 * proba + 0.53);
  const double r0 = a->getViewmode() == BALLS_AND_STICKS ? 1.2 * ballRadius : 0.2;
  if (vdw && a->getViewmode() != LINES) return r0 * a->getVdwRad() + (saved ? 0.0 : 0.05);
  return r0;
}
}  // namespace

void Viewer::setSelectDisplayList() {
  if (!mol) return;
  if (!beginList(index_select, "setSelectDisplayList")) return;
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glLineWidth(1.5f);
  glColor3f(static_cast<float>(selectColor.redF()), static_cast<float>(selectColor.greenF()),
            static_cast<float>(selectColor.blueF()));
  for (int i : *selection->getAll()) {
    if (i < 0 || i >= nbAtoms || 3 * i + 2 >= vertexArray.size()) continue;
    Atom* a = mol->getAtom(i);
    if (!a->getIsVisible()) continue;
    glPushMatrix();
    glTranslatef(vertexArray[3 * i], vertexArray[3 * i + 1], vertexArray[3 * i + 2]);
    gluSphere(quadric, highlightRadius(a, ellipsProba, spheresRadius, vdwScale, false), 4, 4);
    glPopMatrix();
  }
  const double rc = viewMode != LINES ? 1.2 * cpSize : 0.2;
  for (int name : *cpSelection->getAll()) {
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

void Viewer::setSaveSelectDisplayList() {
  if (!mol) return;
  if (!beginList(index_saveSelect, "setSaveSelectDisplayList")) return;
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glLineWidth(1.5f);
  glColor3f(static_cast<float>(toolsColor.redF()), static_cast<float>(toolsColor.greenF()),
            static_cast<float>(toolsColor.blueF()));
  for (int i : *selection->getAllSaved()) {
    if (i < 0 || i >= nbAtoms || 3 * i + 2 >= vertexArray.size()) continue;
    Atom* a = mol->getAtom(i);
    if (!a->getIsVisible()) continue;
    glPushMatrix();
    glTranslatef(vertexArray[3 * i], vertexArray[3 * i + 1], vertexArray[3 * i + 2]);
    gluSphere(quadric, highlightRadius(a, ellipsProba, spheresRadius, vdwScale, true), 4, 4);
    glPopMatrix();
  }
  const double rc = viewMode != LINES ? 1.2 * cpSize : 0.2;
  for (int name : *cpSelection->getAllSaved()) {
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
