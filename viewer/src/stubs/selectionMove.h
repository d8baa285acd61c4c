// Stand-in until the real move tool lands: a manipulated frame that moves
// the listed atoms, and the signals the view listens to.
#pragma once

#include <armadillo>

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <QGLViewer/manipulatedFrame.h>

#include "maps/Label2D.h"

// Runs one move at a time: setupmove copies the atom list, makes a new frame and shows the window,
// and cancelmove hides it and drops the frame. getFrame returns null before the first move and
// after a cancel.
class Molecule;


class selectionMove : public QWidget {
  Q_OBJECT
 public:
  explicit selectionMove(QWidget* parent) : QWidget(parent, Qt::Window) {}
  ~selectionMove() override { delete frame; }
  void setMolecule(Molecule* m) {
    if (!m && isVisible()) {
      hide();
      captions.clear();
    }
    mol = m;
  }
  void setupmove(QList<int>* list) {
    atoms = *list;
    // Pointers taken earlier from getFrame end here; on the first move frame is null and delete
    // does nothing.
    delete frame;
    frame = new qglviewer::ManipulatedFrame();
    show();
  }
  void cancelmove() {
    hide();
    captions.clear();
    // Emitted before the frame is deleted, so a directly connected slot can still read it.
    emit finishMove();
    delete frame;
    frame = nullptr;
  }
  qglviewer::ManipulatedFrame* getFrame() { return frame; }
  void draw(QColor, float) {}
  QList<LABEL2D>* getCaptions() { return &captions; }

 signals:
  void finishMove();
  void selMoveChanged();
  void validMove(QList<int>* atoms, QList<arma::fvec3>* positions);

 private:
  Molecule* mol = nullptr;
  QList<int> atoms;
  QList<LABEL2D> captions;
  qglviewer::ManipulatedFrame* frame = nullptr;
};
