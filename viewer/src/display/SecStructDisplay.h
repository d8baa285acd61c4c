// "Secondary structures" tab: the protein cartoon's radii, colours and
// smoothing, and the residue classification parameters.
#pragma once

#include <QFrame>

#include "ui_SecStructDisplay.h"

class Viewer;

class SecStructDisplay : public QFrame, private Ui::SecStructDisplay {
  Q_OBJECT
 public:
  SecStructDisplay(Viewer* viewer, QWidget* parent);
  void init();
  void update();
  void connectAll();

 public slots:
  void changeHelixColor();
  void changeSheetColor();
  void changeTurnColor();
  void changeLoopColor();

 private:
  void pick(QPushButton* button, QColor (Viewer::*get)() const, void (Viewer::*set)(QColor));
  Viewer* viewer_;
  bool connected_ = false;
};
