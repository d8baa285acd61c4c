// Display settings of the view (setters that store, clamp and rebuild the
// lists that depend on them) and the atom colour modes.
#include <cmath>
#include <cstdlib>

#include <QOpenGLContext>

#include "molecule/AminoAcid.h"
#include "molecule/Atom.h"
#include "molecule/Molecule.h"
#include "commons/UsefullFunctions.h"
#include "viewer/Viewer.h"

namespace {
// A context may not exist yet, or may be invalid. Setters store their value in any case and skip
// just the GL work when this is false.
bool hasGl(const QOpenGLContext* c) { return c && c->isValid(); }
}  // namespace

// ---------------------------------------------------------------- styles

void Viewer::initViewMode() {
  // 142 - 16 ln n gives the slices for small models; large ones get a floor
  // (n = 0 takes the small-model end).
  if (nbAtoms <= 5000) {
    // 100 atoms give 142 - 73.7, cut to 68 slices, and 5000 give 5. The test on nbAtoms keeps the
    // logarithm of zero, which is minus infinity, out of the cast.
    const int r = nbAtoms > 0 ? static_cast<int>(142.0 - 16.0 * std::log(static_cast<double>(nbAtoms))) : 142;
    spheresRes = r;
    tubesRes = r + 2;
    ellipsRes = r;
  } else {
    spheresRes = 6;
    tubesRes = 8;
    ellipsRes = 6;
  }
  emit renderSettingsUpdate();
  if (!mol) return;
  for (int i = 0; i < nbAtoms; ++i) mol->getAtom(i)->setViewmode(viewMode);
}

// STICKS is not stored: a request for it becomes BALLS_AND_STICKS. initViewMode runs before the
// lists are rebuilt because it resets the resolutions and hands the mode to the atoms; it also
// replaces a resolution set by changeSpheresRes, changeTubesRes or changeEllipsRes. Without a
// molecule just the mode is kept.
void Viewer::changeViewMode(int mode) {
  viewMode = mode == STICKS ? BALLS_AND_STICKS : mode;
  if (!mol) return;
  initViewMode();
  setCpsDisplayList();
  setAtomsDisplayList();
  setSelectDisplayList();
  setValenceConstraintDisplayList();
  setMultipolarConstraintDisplayList();
  setKappaConstraintDisplayList();
  update();
}

// Clamped to 0 to 1.5. The selection and constraint lists are rebuilt with the atoms so that they
// keep in step with the spheres.
void Viewer::changeSpheresRadius_d(double r) {
  spheresRadius = std::min(1.5, std::max(0.0, r));
  setAtomsDisplayList();
  setSelectDisplayList();
  setValenceConstraintDisplayList();
  setMultipolarConstraintDisplayList();
  setKappaConstraintDisplayList();
}

// Takes a percentage of the largest radius: 40 gives 0.6 and 100 gives 1.5. Values beyond that are
// clamped by changeSpheresRadius_d.
void Viewer::changeSpheresRadius(int v) { changeSpheresRadius_d(v / 100.0 * 1.5); }

void Viewer::changeSpheresRes(int n) {
  spheresRes = n;
  setAtomsDisplayList();
}

void Viewer::changeSpheresVdw(bool on) {
  vdwScale = on;
  setAtomsDisplayList();
  setSelectDisplayList();
}

void Viewer::changeTubesRadius_d(double r) {
  tubesRadius = std::min(0.5, std::max(0.0, r));
  setAtomsDisplayList();
  setSelectDisplayList();
}

void Viewer::changeTubesRadius(int v) { changeTubesRadius_d(v / 100.0 * 0.5); }

void Viewer::changeTubesRes(int n) {
  tubesRes = n;
  setAtomsDisplayList();
  setValenceConstraintDisplayList();
  setMultipolarConstraintDisplayList();
  setKappaConstraintDisplayList();
}

// The lower bound keeps the width above zero, as OpenGL rejects a width of zero or less. A slider
// value of 0 therefore still gives 0.5.
void Viewer::changeLinesWidth_d(float w) {
  linesWidth = std::min(10.0f, std::max(0.5f, w));
  setAtomsDisplayList();
  setSelectDisplayList();
}

void Viewer::changeLinesWidth(int v) { changeLinesWidth_d(static_cast<float>(v / 100.0 * 10.0)); }

void Viewer::changeLinesSmooth(int state) {
  // Any state but 0 turns smoothing on, so a partly checked Qt box (1) counts as on.
  smoothLines = state != 0;
  if (hasGl(context())) {
    // This can run outside painting, when another context may be current, so the view's own is
    // made current before GL state is changed.
    makeCurrent();
    if (smoothLines)
      glEnable(GL_LINE_SMOOTH);
    else
      glDisable(GL_LINE_SMOOTH);
  }
  update();
}

void Viewer::changeshowselectioninfo(bool on) {
  showSelectionInfo = on;
  update();
}

void Viewer::setGLClipPlane(bool on) {
  glClipPlaneOn = on;
  update();
}

// ---------------------------------------------------------------- ellipsoids, axes

void Viewer::changeEllipsProba(int p) {
  qDebug() << " Setting ellips proba to " << p;
  // Kept from 1 to 99. For a Gaussian displacement, 0 % is an ellipsoid without size and 100 % one
  // without bound.
  ellipsProba = p <= 0 ? 1 : (p >= 100 ? 99 : p);
  setEllipsDisplayLists();
  setSelectDisplayList();
  update();
}

void Viewer::changeEllipsRes(int n) {
  ellipsRes = n;
  setEllipsDisplayLists();
  update();
}

void Viewer::changeEllipsAxisdrawn(bool on) {
  ellipsAxisDrawn = on;
  setEllipsDisplayLists();
  update();
}

void Viewer::changeIsoAtomsdrawn(bool on) {
  qDebug() << " iso drawn is " << (on ? "true" : "false");
  isoAtomsDrawn = on;
  // Turning the option on stores the flag and adds no ellipsoid. Turning it off removes those of
  // the atoms that are not anisotropic.
  if (!on && mol) {
    // Collected first and removed afterwards, because removeAll would change viw_ellipsoids while
    // the loop is walking through it.
    QList<int> iso;
    for (int i : viw_ellipsoids)
      if (i < nbAtoms && !mol->getAtom(i)->getIsAniso()) iso << i;
    for (int i : iso) {
      viw_ellipsoids.removeAll(i);
      mol->getAtom(i)->setEllipsdrawn(false);
    }
    setEllipsDisplayLists();
    setAtomsDisplayList();
  }
  update();
}

void Viewer::changeEllipsAxiscolor(QColor c) {
  ellipsAxisColor = c;
  if (!viw_ellipsoids.isEmpty()) setEllipsAxisDisplayLists();
  update();
}

// The colour is kept in axisColors and also set on the axis of each atom in defAxisAtoms, so both
// are changed before the list is rebuilt. Slots 0 and 1 belong to this setter, 2 to 4 to
// changeOrthAxiscolor.
void Viewer::changeDefAxiscolor(int i, QColor c) {
  if (i < 0 || i > 1) return;  // five colours in all: never write past them
  axisColors[i] = c;
  if (mol)
    for (int a : defAxisAtoms)
      if (a < nbAtoms) mol->getAtom(a)->getAxis()->setDefColor(i, c);
  setDefAxisDisplayList();
  update();
}

void Viewer::changeOrthAxiscolor(int i, QColor c) {
  if (i < 0 || i > 2) return;
  // Shifted past the two slots of changeDefAxiscolor: i = 2 lands in slot 4, the last of the five.
  axisColors[i + 2] = c;
  if (mol)
    for (int a : orthAxisAtoms)
      if (a < nbAtoms) mol->getAtom(a)->getAxis()->setOrthColor(i, c);
  setOrthAxisDisplayList();
  update();
}

// A kind of 0 is for the axes of defAxisAtoms, 1 for those of orthAxisAtoms. Any other kind
// changes nothing and asks for no repaint.
void Viewer::changeAxisRadius(int kind, float radius) {
  if (kind == 0) {
    defAxisRadius = radius;
    if (mol)
      for (int a : defAxisAtoms)
        if (a < nbAtoms) mol->getAtom(a)->getAxis()->setDefradius(radius);
    setDefAxisDisplayList();
  } else if (kind == 1) {
    orthAxisRadius = radius;
    if (mol)
      for (int a : orthAxisAtoms)
        if (a < nbAtoms) mol->getAtom(a)->getAxis()->setOrthradius(radius);
    setOrthAxisDisplayList();
  } else {
    return;
  }
  update();
}

void Viewer::changeOrthAxisLength(float length) {
  orthAxisLength = length;
  if (mol)
    for (int a : orthAxisAtoms)
      if (a < nbAtoms) mol->getAtom(a)->getAxis()->setArrowLengths(length);
  setOrthAxisDisplayList();
  update();
}

void Viewer::changeDefaxisLabels(bool on) {
  defAxisLabels = on;
  update();
}

void Viewer::changeOrthaxisLabels(bool on) {
  orthAxisLabels = on;
  update();
}

// ---------------------------------------------------------------- colours, fonts

void Viewer::changeBackgroundColor(QColor c) {
  // The order matters. bgColor has to be set before updateVisibleAtomColors, which picks atom
  // colours against it, and setBackgroundColor before setUnitCellDisplayList, which reads the
  // colour back to choose a black or a white cell. The fog takes the same colour so that far atoms
  // fade into the background.
  bgColor = c;
  setFogColor(c);
  emit miscSettingsUpdate();
  setBackgroundColor(c);
  if (hasGl(context())) {
    makeCurrent();
    glClearColor(static_cast<float>(c.redF()), static_cast<float>(c.greenF()), static_cast<float>(c.blueF()),
                 static_cast<float>(c.alphaF()));
    if (mol) setUnitCellDisplayList();
  }
  // Atoms, bonds and ellipsoids drawn readable on the new background.
  if (mol) {
    updateVisibleAtomColors(true);
    if (hasGl(context())) setEllipsDisplayLists();
  }
  update();
}

void Viewer::setFogColor(QColor c) {
  const float r = static_cast<float>(c.redF()), g = static_cast<float>(c.greenF()),
              b = static_cast<float>(c.blueF());
  fogColor = QColor(static_cast<int>(r * 255), static_cast<int>(g * 255), static_cast<int>(b * 255), 255);
  if (hasGl(context())) {
    makeCurrent();
    const GLfloat fog[] = {r, g, b, static_cast<GLfloat>(fogColor.alphaF())};
    glFogfv(GL_FOG_COLOR, fog);
  }
  update();
}

void Viewer::changeForegroundColor(QColor c) {
  fgColor = c;
  setForegroundColor(c);
  update();
}

// setSymopMarkersDisplayList compiles this colour into its list, so the markers would keep the old
// one without a rebuild. The boxes are optional and may be null.
void Viewer::changeToolscolor(QColor c) {
  qDebug() << " changing tool color to " << c;
  toolsColor = c;
  if (vz3dBox1) vz3dBox1->setColor(c);
  if (vz3dBox2) vz3dBox2->setColor(c);
  if (fourBox) fourBox->setColor(c);
  setSymopMarkersDisplayList();
  setVz3dDisplayList();
  update();
}

void Viewer::changeSelectcolor(QColor c) {
  selectColor = c;
  setSelectDisplayList();
  update();
}

void Viewer::changeDummycolor(QColor c) {
  dummyColor = c;
  update();
}

void Viewer::changeCaptioncolor(QColor c) {
  captionColor = c;
  for (GeometricObject* go : goList) go->setColor(c);
  setGODisplayList();
  update();
}

void Viewer::changeCaptionTextcolor(QColor c) {
  captionTextColor = c;
  update();
}

void Viewer::changeLabelcolor(QColor c) {
  labelColor = c;
  update();
}

void Viewer::changeCpsLabelcolor(QColor c) {
  cpsLabelColor = c;
  update();
}

void Viewer::changeVz2dColor(QColor c) {
  vz2dColor = c;
  setVz2dDisplayList();
  setCutPlanDisplay();
  setCutPlanDisplay_2();
}

void Viewer::changeVz2dColor_2(QColor c) {
  vz2dColor2 = c;
  setVz2dDisplayList_2();
}

void Viewer::changeLabelsFont(QFont f) {
  fontAtms = f;
  update();
}

void Viewer::changeCpsLabelsFont(QFont f) {
  fontCps = f;
  update();
}

void Viewer::changeCaptionFont(QFont f) {
  fontMeas = f;
  update();
}

void Viewer::changeTextsFont(QFont f) {
  fontTxts = f;
  setFont(f);
  update();
}

// ---------------------------------------------------------------- lights

void Viewer::changeLightProperties(GLenum light, GLenum parameter, float* values) {
  // values needs one float for GL_SHININESS, three for GL_POSITION and four for a colour, because
  // GL reads alpha although the stored colour fixes it at 1. Colour parts have to lie from 0 to 1
  // for fromRgbF.
  auto colour = [values] { return QColor::fromRgbF(values[0], values[1], values[2], 1.0); };
  const bool gl = hasGl(context());
  if (gl) {
    makeCurrent();
    // Positions in eye coordinates: the lights move with the camera.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
  }
  // The meaning of light changes with the parameter. Here it goes to glLightModelfv as the
  // parameter name; for GL_SHININESS and GL_SPECULAR it is the material face, and further down a
  // real light. GL_SPECULAR is thus handled as a material property and never as a light's.
  if (parameter == GL_LIGHT_MODEL_AMBIENT) {
    ambient = colour();
    if (gl) glLightModelfv(light, values);
  } else if (parameter == GL_SHININESS) {
    shininess = values[0];
    if (gl) glMaterialfv(light, GL_SHININESS, values);
  } else if (parameter == GL_SPECULAR) {
    specular = colour();
    if (gl) glMaterialfv(light, GL_SPECULAR, values);
  } else {
    if (light == GL_LIGHT0 || light == GL_LIGHT1) {
      const bool first = light == GL_LIGHT0;
      if (parameter == GL_POSITION)
        (first ? light1Pos : light2Pos) = arma::fvec3{values[0], values[1], values[2]};
      else if (parameter == GL_AMBIENT)
        (first ? light1Ambient : light2Ambient) = colour();
      else if (parameter == GL_DIFFUSE)
        (first ? light1Diffuse : light2Diffuse) = colour();
    }
    if (gl) {
      // GL reads four values for a position; w = 0 is a light from that direction.
      const GLfloat position[4] = {values[0], values[1], values[2], 0.0f};
      glLightfv(light, parameter, parameter == GL_POSITION ? position : values);
    }
  }
  if (gl) glPopMatrix();
  update();
}

void Viewer::enableLight(GLenum light) {
  if (light == GL_LIGHT0) light1Enabled = true;
  if (light == GL_LIGHT1) light2Enabled = true;
  if (hasGl(context())) {
    makeCurrent();
    glEnable(light);
  }
  update();
}

void Viewer::disableLight(GLenum light) {
  if (light == GL_LIGHT0) light1Enabled = false;
  if (light == GL_LIGHT1) light2Enabled = false;
  if (hasGl(context())) {
    makeCurrent();
    glDisable(light);
  }
  update();
}

// ---------------------------------------------------------------- colour modes

int Viewer::getAtomColorMode() const {
  // Turns the stored mode into an index from 0 to 4, the range that setAtomColorMode_i takes.
  // Modes without an index of their own, such as 4 and 5, give 0.
  switch (atomColorMode) {
    case 1:
    case 2:
    case 3: return atomColorMode;
    case 6: return 4;
    default: return 0;
  }
}

void Viewer::setAtomColorMode_i(int index) {
  static const int modes[] = {CHEMICAL_SPECIES, B_EQUIVALENT, RESIDUE, SYMMETRY_MATES, UNIQUE_COLOR};
  if (index < 0 || index > 4) return;
  atomColorMode = modes[index];
  changeAllAtomColorsMode(atomColorMode, true);
}

// Takes the mode itself, 0 to 6, and not the index that setAtomColorMode_i translates. The mode is
// remembered even when no molecule is there to colour.
void Viewer::changeColorMode(int mode, bool update) {
  if (mode < 0 || mode > 6) return;
  atomColorMode = mode;
  if (mol) changeAllAtomColorsMode(mode, update);
}

namespace {
// A species missing from the table leaves the atom with the colour it has.
QColor species(Atom* a) {
  const atomProperties* p = Atom::properties.value(a->getChem(), nullptr);
  return p ? p->color : a->getColor();
}
// t has to lie from 0 to 1: 0 is red, 0.5 gives hue 118, a green, and 1 gives 237, a blue.
QColor hue(float t) { return QColor::fromHsv(static_cast<int>(t * 237), 255, 255, 255); }
}  // namespace

void Viewer::changeAllAtomColorsMode(AtomColorMode mode, bool update) {
  qDebug() << " Applying Color mode change to mol for mode " << mode << " Updating colors view =  "
           << (update ? "true" : "false");
  if (!mol) return;
  const int n = nbAtoms;
  // Start in the palette, 0 to 9, picked anew at each call. Counters go back to 0 after 12, so
  // thirteen entries are in use: from 9, the groups get 9, 10, 11, 12, 0 and so on.
  const int s = std::rand() % 10;
  auto pal = [this](int k) { return getPaletteColor(k); };
  switch (mode) {
    case CHEMICAL_SPECIES:
      for (int i = 0; i < n; ++i) mol->getAtom(i)->setColor(species(mol->getAtom(i)));
      break;
    case B_EQUIVALENT: {
      const float bmax = mol->getBmax(), bmin = mol->getBmin();
      // The range is the divisor below, so a spread under 0.01 falls back to species colours. The
      // fallback has done the refresh itself, hence the return.
      if (bmax - bmin < 0.01f) {
        qWarning() << " Aborting : all B are equals! ";
        changeAllAtomColorsMode(CHEMICAL_SPECIES, true);
        return;
      }
      for (int i = 0; i < n; ++i) {
        Atom* a = mol->getAtom(i);
        // The highest B gives 0, red, and the lowest 1, blue. With B from 10 to 30, an atom at 25
        // gets -5 / -20 = 0.25, hue 59.
        a->setColor(hue((a->getBFactor() - bmax) / (bmin - bmax)));
      }
      break;
    }
    case RESIDUE: {
      int k = s;
      for (AminoAcid* aa : mol->getAminos()) {
        if (k > 12) k = 0;
        for (int j = 0; j < aa->getNbAtom(); ++j) aa->getAtom(j)->setColor(pal(k));
        ++k;
      }
      break;
    }
    case SYMMETRY_MATES: {
      if (n == 0) break;
      int code = mol->getAtom(0)->getOrtep(), k = s;
      for (int i = 0; i < n; ++i) {
        Atom* a = mol->getAtom(i);
        // The colour steps when the code differs from that of the atom before, so the atoms of a
        // mate share one colour as long as they follow each other in the model.
        if (a->getOrtep() != code) {
          code = a->getOrtep();
          ++k;
        }
        if (k > 12) k = 0;
        a->setColor(pal(k));
      }
      break;
    }
    case PROTEIN_CHAIN: {
      const QList<AminoAcid*> aminos = mol->getAminos();
      if (aminos.isEmpty()) break;
      QString chain = aminos.first()->getChain();
      int k = s;
      for (AminoAcid* aa : aminos) {
        if (aa->getChain() != chain) {
          chain = aa->getChain();
          ++k;
        }
        if (k > 12) k = 0;
        for (int j = 0; j < aa->getNbAtom(); ++j) aa->getAtom(j)->setColor(pal(k));
      }
      break;
    }
    case CHARGE: {
      const float qmax = mol->getChargemax(), qmin = mol->getChargemin();
      // Tested before the equality check, which zero charges would also meet, so that the message
      // names the real cause.
      if (std::fabs(qmax) < 0.0001f && std::fabs(qmin) < 0.0001f) {
        qWarning() << " Aborting : all charges are zero ";
        changeAllAtomColorsMode(CHEMICAL_SPECIES, true);
        return;
      }
      if (std::fabs(qmax - qmin) < 0.01f) {
        qWarning() << " Aborting : all charges are equal! ";
        changeAllAtomColorsMode(CHEMICAL_SPECIES, true);
        return;
      }
      qDebug() << " qmax / qmin = " << qmax << qmin;
      for (int i = 0; i < n; ++i) {
        Atom* a = mol->getAtom(i);
        // Runs the other way from the B scale: the lowest charge is red, the highest blue. From
        // -0.5 to 0.5, a neutral atom gets 0.5.
        const float t = (a->getCharge() - qmin) / (qmax - qmin);
        qDebug() << " atom charge = " << a->getCharge() << " interp = " << t;
        a->setColor(hue(t));
      }
      break;
    }
    case UNIQUE_COLOR:
      for (int i = 0; i < n; ++i) mol->getAtom(i)->setColor(allAtomsColor);
      break;
    default: break;
  }
  updateVisibleAtomColors(update);
}

void Viewer::changeSelectionAtomColorsMode(AtomColorMode mode) {
  if (!mol || selection->isEmpty()) return;
  const int s = std::rand() % 10;
  const QList<int> sel = *selection->getAll();
  auto pal = [this](int k) { return getPaletteColor(k); };
  switch (mode) {
    case CHEMICAL_SPECIES:
      for (int i : sel) mol->getAtom(i)->setColor(species(mol->getAtom(i)));
      break;
    case B_EQUIVALENT: {
      // The limits are those of the whole molecule, not of the selection, so an atom gets the
      // colour that the full colouring would give it.
      const float bmax = mol->getBmax(), bmin = mol->getBmin();
      if (bmax - bmin < 0.01f) {
        qWarning() << " Aborting : all B are equals! ";
        return;
      }
      for (int i : sel) mol->getAtom(i)->setColor(hue((mol->getAtom(i)->getBFactor() - bmax) / (bmin - bmax)));
      break;
    }
    case RESIDUE: {
      qDebug() << " rand gives " << s;
      // Goes by the order of the selection and compares residue numbers, where the full colouring
      // walks through the residues themselves. first() is valid because an empty selection has
      // already returned.
      int res = mol->getAtom(sel.first())->getResnumber(), k = s;
      for (int i : sel) {
        Atom* a = mol->getAtom(i);
        if (a->getResnumber() != res) {
          res = a->getResnumber();
          ++k;
        }
        if (k > 12) k = 0;
        a->setColor(pal(k));
      }
      break;
    }
    case SYMMETRY_MATES: {
      int code = mol->getAtom(0)->getOrtep(), k = s;
      for (int i : sel) {
        Atom* a = mol->getAtom(i);
        if (a->getOrtep() != code) {
          code = a->getOrtep();
          ++k;
        }
        if (k > 12) k = 0;
        a->setColor(pal(k));
      }
      break;
    }
    case CHARGE: {
      const float qmax = mol->getChargemax(), qmin = mol->getChargemin();
      if (std::fabs(qmax) < 0.0001f && std::fabs(qmin) < 0.0001f) {
        qWarning() << " Aborting : all charges are zero ";
        changeAllAtomColorsMode(CHEMICAL_SPECIES, true);
        return;
      }
      if (std::fabs(qmax - qmin) < 0.01f) {
        qWarning() << " Aborting : all charges are equal! ";
        changeAllAtomColorsMode(CHEMICAL_SPECIES, true);
        return;
      }
      for (int i : sel) mol->getAtom(i)->setColor(hue((mol->getAtom(i)->getCharge() - qmin) / (qmax - qmin)));
      break;
    }
    default: break;
  }
  updateVisibleAtomColors(true);
}

void Viewer::changeAtomsColors(QList<int> atoms, QColor colour) {
  if (!mol) return;
  for (int i : atoms)
    if (i >= 0 && i < nbAtoms) mol->getAtom(i)->setColor(colour);
  updateVisibleAtomColors(true);
}

void Viewer::changeSelectionAtomsColors(QColor colour) { changeAtomsColors(*selection->getAll(), colour); }

void Viewer::updateVisibleAtomColors(bool update) {
  if (mol) {
    // Rebuilt whole, three floats an atom in model order: atom 2 has elements 6 to 8.
    colorArray.clear();
    colorArray.reserve(3 * nbAtoms);
    // Drawn readable on the background; the atoms keep their colours.
    for (int i = 0; i < nbAtoms; ++i) {
      const QColor c = readableOn(mol->getAtom(i)->getColor(), bgColor, kGraphicContrast);
      colorArray << static_cast<float>(c.redF()) << static_cast<float>(c.greenF())
                 << static_cast<float>(c.blueF());
    }
  }
  // With false just the array is refreshed, and rebuilding the list is left to the caller. The
  // parameter hides the method of the same name, hence this->update().
  if (update) {
    setAtomsDisplayList();
    this->update();
  }
}

void Viewer::updateChemAtomColor() {
  if (atomColorMode == CHEMICAL_SPECIES) changeAllAtomColorsMode(CHEMICAL_SPECIES, true);
}
