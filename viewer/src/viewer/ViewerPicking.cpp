// Mouse clicks and drags turned into picks: rectangles that add or remove
// atoms, marker clicks that generate a symmetry mate, clicks that hand the
// nearest atom or critical point to the tools or toggle it in a selection.
#include <iostream>

#include <QTextEdit>

#include <QGLViewer/keyFrameInterpolator.h>
#include <QGLViewer/manipulatedCameraFrame.h>

#include "molecule/Atom.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"

namespace {
const char* const kInfo = "<b><font color=#006600>INFO > </font></b>";

// One decoded hit record: the kind and index pushed by the picking pass.
struct Hit {
  unsigned kind = 0;
  int index = 0;
  // Nearest depth of the hit object, where a smaller value is closer to the viewer.
  GLuint zmin = 0;
};
}  // namespace

// Tests key frame path 0, whose interpolator is null until the path exists. The press, move and
// release handlers ignore the mouse while it plays, so that a drag does not disturb the flight.
bool Viewer::cameraFlying() const {
  const qglviewer::KeyFrameInterpolator* k = camera()->keyFrameInterpolator(0);
  return k && k->interpolationIsStarted();
}

void Viewer::addIdToSelection(int atom) { selection->add_quiet(atom); }
void Viewer::removeIdFromSelection(int atom) { selection->del_quiet(atom); }
void Viewer::addCpToSelection(int name) { cpSelection->add_quiet(name); }
void Viewer::removeCpFromSelection(int name) { cpSelection->del_quiet(name); }

// True while at least one tool mode is on. endSelection then keeps the selection when a click hits
// nothing.
bool Viewer::onetoolbarButton() const {
  for (bool f : actionModes)
    if (f) return true;
  return false;
}

float Viewer::get_items_offset() const {
  if (viw_ellipsoids.isEmpty()) return static_cast<float>(spheresRadius + 0.05);
  // With ellipsoids the offset follows the probability: at 50 it is 0.00105 * 50 + 0.53 = 0.5825,
  // unless the sphere radius is larger. Without them it is the radius plus 0.05, so 0.45 for a
  // radius of 0.4.
  return static_cast<float>(std::max(spheresRadius, 0.00105 * ellipsProba + 0.53));
}

void Viewer::mousePressEvent(QMouseEvent* e) {
  if (cameraFlying()) {
    e->ignore();
    return;
  }
  if (!mol) return;
  const QPoint p = e->pos();
  // The rectangle starts as a single point, and the moved flag is cleared so that the release can
  // tell a click from a drag.
  selectionRect.setCoords(p.x(), p.y(), p.x(), p.y());
  mouseMoved = false;
  const Qt::KeyboardModifiers mods = e->modifiers();
  if (e->button() == Qt::LeftButton) {
    // The modifiers must match exactly, so Shift and Control together count as neither and the
    // press goes to the camera. The mode set here steers the move, the release and endSelection.
    if (mods == Qt::ShiftModifier) {
      selection->setMode(SEL_ADD);
    } else if (mods == Qt::ControlModifier) {
      selection->setMode(SEL_REMOVE);
    } else {
      selection->setMode(SEL_NONE);
      QGLViewer::mousePressEvent(e);
    }
  } else if (e->button() == Qt::RightButton) {
    if (mods == Qt::AltModifier)
      QGLViewer::mousePressEvent(e);
    else
      emit clikedRight(e);
  } else {
    selection->setMode(SEL_NONE);
    QGLViewer::mousePressEvent(e);
  }
}

void Viewer::mouseMoveEvent(QMouseEvent* e) {
  if (cameraFlying()) {
    e->ignore();
    return;
  }
  mouseMoved = true;
  // In a rectangle mode the move is kept from the base class, so the camera stands still while the
  // rectangle grows.
  if (selection->getMode() == SEL_NONE) {
    QGLViewer::mouseMoveEvent(e);
    return;
  }
  selectionRect.setBottomRight(e->pos());
  update();
}

void Viewer::mouseReleaseEvent(QMouseEvent* e) {
  if (cameraFlying()) {
    e->ignore();
    return;
  }
  if (!mol) return;
  const SelectionMode mode = selection->getMode();
  if (mode == SEL_ADD || mode == SEL_REMOVE) {
    // A drag to the left or upwards gives negative sizes, so the corners are put in order first.
    // Both edge pixels count: from 10 to 30 the region is 21 wide and centred on 20. A press
    // without movement gives 1 by 1, not 0.
    selectionRect = selectionRect.normalized();
    setSelectRegionWidth(selectionRect.right() + 1 - selectionRect.left());
    setSelectRegionHeight(selectionRect.bottom() + 1 - selectionRect.top());
    select(QPoint((selectionRect.left() + selectionRect.right()) / 2,
                  (selectionRect.top() + selectionRect.bottom()) / 2));
    update();
  } else if (mouseMoved) {
    QGLViewer::mouseReleaseEvent(e);
  } else if (e->button() == Qt::MiddleButton) {
    bool found = false;
    const qglviewer::Vec point = camera()->pointUnderPixel(e->pos(), found);
    // When there is nothing under the pixel the view stays as it is.
    if (found) centerViewTo(-1, point);
    return;
  } else {
    // A plain click searches a 15-pixel square around the pointer, so small objects can be hit
    // without exact aim.
    setSelectRegionWidth(15);
    setSelectRegionHeight(15);
    select(e->pos());
    update();
  }
  // The region size stays set in the viewer, so a rectangle's size must not carry over to the next
  // click. The mode is cleared after select, because endSelection reads it.
  setSelectRegionWidth(15);
  setSelectRegionHeight(15);
  selection->setMode(SEL_NONE);
  emit cameraPosChanged();
  update();
}

void Viewer::mouseDoubleClickEvent(QMouseEvent* e) { e->ignore(); }

void Viewer::endSelection(const QPoint&) {
  glFlush();
  // Leaving selection mode returns the number of hit records, or a negative number when the buffer
  // overflowed. In that case the loop below does not run and the pick counts as empty.
  const GLint n = glRenderMode(GL_RENDER);
  lastHits.clear();
  lastPick = -1;
  // Records: name count, min depth, max depth, then the names (kind, index).
  QVector<Hit> hits;
  const GLuint* buf = selectBuffer();
  for (GLint h = 0, pos = 0; h < n && pos + 3 <= selectBufferSize(); ++h) {
    const GLuint count = buf[pos];
    Hit hit;
    hit.zmin = buf[pos + 1];
    // A record with fewer than two names is left out, but the position still moves past it. A
    // normal record has three header words and two names, so the next one starts five words on.
    if (count >= 2 && pos + 4 < selectBufferSize()) {
      hit.kind = buf[pos + 3];
      hit.index = static_cast<int>(buf[pos + 4]);
      hits << hit;
    }
    pos += 3 + static_cast<int>(count);
  }
  // Folds kind and index into one integer: markers and critical points are shifted by their base,
  // while atoms keep their plain index. Tools and selections can then be given a single number.
  auto nameOf = [](const Hit& h) {
    switch (h.kind) {
      case pickname::Marker: return pickname::kMarkerBase + h.index;
      case pickname::Cp: return pickname::kCpBase + h.index;
      default: return h.index;
    }
  };
  for (const Hit& h : hits) lastHits << nameOf(h);

  if (hits.size() >= 2) {
    std::cout << kInfo << hits.size() << " objects selected :  " << std::endl;
    for (const Hit& h : hits) {
      if (h.kind == pickname::Atom && h.index < nbAtoms) {
        const Atom* a = mol->getAtom(h.index);
        std::cout << a->getName().toStdString() << "_" << a->getResnumber() << "   " << a->getOrtep() << std::endl;
      } else if (h.kind == pickname::Marker) {
        std::cout << " A symmetry molecule centro\xEF"
                     "d"
                  << std::endl;
      } else {
        std::cout << " Critical Point nb " << h.index + 1 << std::endl;
      }
    }
  }
  const bool dialogShown = selection->isVisible();
  // A pick that hits nothing clears the atoms and the critical points, unless a tool is active or
  // the selection dialog is open.
  if (hits.isEmpty()) {
    if (!selection->isEmpty() && !onetoolbarButton() && !dialogShown) {
      selection->unselectAllAtoms();
      emit allAtomUnselected();
    }
    if (!cpSelection->isEmpty() && !onetoolbarButton() && !dialogShown) {
      unselectAllCps();
      emit allAtomUnselected();
    }
    selection->setMode(SEL_NONE);
    return;
  }
  if (hits.size() == 1) {
    const Hit& h = hits.first();
    qDebug() << " ----- SINGLE HIT -----";
    qDebug() << "Stack Number : " << 2 << "Min depth    : " << h.zmin << "Clicked Name : " << nameOf(h);
    if (h.kind == pickname::Marker) {
      selection->setMode(SEL_NONE);
      // A marker hit alone generates its symmetry mate and ends the pick, even when it came from a
      // rectangle.
      genSymmate(h.index, true);
      return;
    }
    if (h.kind == pickname::Cp) {
      qDebug() << " Selected cp : " << nameOf(h);
      // Dropping the rectangle mode sends a lone critical point to the single-pick branch below,
      // as if it had been clicked.
      selection->setMode(SEL_NONE);
    }
  } else {
    // With several objects hit, a marker among them cancels the whole pick.
    for (const Hit& h : hits)
      if (h.kind == pickname::Marker) {
        selection->setMode(SEL_NONE);
        return;
      }
  }
  const SelectionMode mode = selection->getMode();
  if (mode == SEL_ADD || mode == SEL_REMOVE) {
    // While the dialog is open, a rectangle changes atoms only if its manual box is checked.
    // Critical points inside the rectangle are passed over.
    const bool acting = !dialogShown || selection->getUi()->CheckManual->isChecked();
    if (acting)
      for (const Hit& h : hits)
        if (h.kind == pickname::Atom && h.index < nbAtoms) {
          if (mode == SEL_ADD)
            selection->add_quiet(h.index);
          else
            selection->del_quiet(h.index);
        }
    selection->getUi()->TextSelected->append("<Modification with rectangle selection>");
    changeSelection();
    selection->changeSelection(0);
  } else {
    // The nearest atom or critical point; the earlier record on a tie.
    const Hit* best = nullptr;
    for (const Hit& h : hits)
      if ((h.kind == pickname::Atom || h.kind == pickname::Cp) && (!best || h.zmin < best->zmin)) best = &h;
    if (best) {
      // The pick is stored before the active tool is called, so it is already up to date while the
      // tool runs.
      lastPick = nameOf(*best);
      useActionMode(static_cast<unsigned int>(lastPick));
      update();
    }
  }
  selection->setMode(SEL_NONE);
}

void Viewer::togglePicked(int name) {
  // Critical points carry names from kCpBase upwards, which separates them from atom indices. They
  // are handled before the dialog test, so the manual box affects atoms alone.
  if (name >= pickname::kCpBase) {
    if (cpSelection->contains(name)) {
      cpSelection->del(name);
    } else {
      qDebug() << " addin cp";
      cpSelection->add(name);
    }
    setSelectDisplayList();
    return;
  }
  if (selection->isVisible() && !selection->getUi()->CheckManual->isChecked()) return;
  if (selection->contains(name)) {
    selection->del(name);
    selection->getUi()->TextSelected->append("<Atom deselected manually>");
  } else {
    qDebug() << " addin atom";
    selection->addSingle(name);
    selection->getUi()->TextSelected->append("<Atom selected manually>");
  }
  changeSelection();
}
