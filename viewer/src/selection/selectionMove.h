// The "Move Tool": the selected atoms moved as one rigid body on a
// manipulated frame, freely or held by their one linker bond, drawn as a
// translucent ghost with measures until the move is committed or dropped.
#pragma once

#include <armadillo>

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QList>
#include <QPushButton>

#include <QGLViewer/constraint.h>
#include <QGLViewer/manipulatedFrame.h>

#include "maps/Label2D.h"

class Molecule;
struct GLUquadric;

// One bond from an atom of the moved group to an atom outside it.
struct LINKER {
  qglviewer::Vec groupNeighbour;  // frame-local after setup
  qglviewer::Vec groupAtom;       // frame-local after setup
  qglviewer::Vec outsideNeighbour;
  qglviewer::Vec outsideAtom;
};

class Ui_selectionmove {
 public:
  QLabel* infotext = nullptr;
  QLabel* infotext2 = nullptr;
  QLabel* label = nullptr;
  QComboBox* moveBox = nullptr;
  QCheckBox* MeasuresCheck = nullptr;
  QPushButton* validButton = nullptr;
  QPushButton* cancelButton = nullptr;
  QPushButton* resetButton = nullptr;
  void setupUi(QDialog* dialog);
};

class selectionMove : public QDialog, public Ui_selectionmove {
  Q_OBJECT
 public:
  explicit selectionMove(QWidget* parent);
  ~selectionMove() override;

  void setupmove(QList<int>* atoms);
  qglviewer::ManipulatedFrame* getFrame() { return frame; }
  void enableLinkerOptions(bool on);
  void setMolecule(Molecule* m);
  void draw(QColor colour, float radius);
  void drawMeasures(QColor colour, float radius);
  void drawGhost(QColor colour, float radius);
  QList<LABEL2D>* getCaptions() { return captions; }

  // What the last setup found.
  const QList<LINKER>& getLinkers() const { return linkers; }
  bool hasGroupNeighbour() const { return groupNeighbourFound; }
  bool hasOutsideNeighbour() const { return outsideNeighbourFound; }
  int getMoveMode() const { return moveMode; }
  qglviewer::Vec getInitialPosition() const { return initialPosition; }
  const QList<int>& getMovedAtoms() const { return selection; }
  // World position of the i-th moved atom where the frame has taken it.
  qglviewer::Vec movedPosition(int i) const;

 signals:
  void finishMove();
  void validMove(QList<int>* atoms, QList<arma::fvec3>* positions);
  void selMoveChanged();

 public slots:
  void validmove();
  void cancelmove();
  void updateFrame();
  void setMoveMode(int mode);
  void setShowmeasures(bool on);
  void resetmove();

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void connectAll();
  void endMove();
  void cylinder(const qglviewer::Vec& from, const qglviewer::Vec& to, float r, float fraction = 1.f);
  void sphere(const qglviewer::Vec& at, float r);

  bool showMeasures = true;
  int moveMode = 0;
  QList<LINKER> linkers;
  qglviewer::WorldConstraint* constraint = nullptr;
  QList<QList<qglviewer::Vec>> groupPositions;
  QList<int> selection;
  QList<LABEL2D>* captions = nullptr;
  GLUquadric* quadric = nullptr;
  Molecule* mol = nullptr;
  qglviewer::Vec initialPosition;
  qglviewer::Quaternion initialOrientation;
  qglviewer::ManipulatedFrame* frame = nullptr;
  qglviewer::Vec currentPosition;
  qglviewer::Quaternion currentOrientation;
  bool groupNeighbourFound = false;
  bool outsideNeighbourFound = false;
};
