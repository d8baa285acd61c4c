// "Atoms colors" tab: a periodic table of colour buttons over the element
// table, and the view's atom colour mode or one colour for all atoms.
#pragma once

#include <QColor>
#include <QFrame>

#include "ui_Mendeleiev.h"

class QAbstractButton;
class QButtonGroup;
class Viewer;

class Mendeleiev : public QFrame, private Ui::Mendeleiev {
  Q_OBJECT
 public:
  Mendeleiev(Viewer* view, QWidget* parent);
  ~Mendeleiev() override;
  void init();
  void update();
  void setAllAtomsColor(QColor c) { allAtomsColor_ = c; }
  QColor getAllAtomsColor() const { return allAtomsColor_; }
  // The one colour-button rule of the program.
  static void setButtonStyle(QAbstractButton* button, QColor colour);
  void initButtonsGroup();
  void connectAll();
  QButtonGroup* buttons() const { return group_; }

 signals:
  void colorIsChanged();

 public slots:
  void selectColor(int id);
  void setAllAtomsColor();
  void updateAllAtomsColor(bool ticked);

 private:
  void paintButtons();
  Viewer* view_;
  QButtonGroup* group_ = nullptr;
  QColor allAtomsColor_;
  bool connected_ = false;
};
