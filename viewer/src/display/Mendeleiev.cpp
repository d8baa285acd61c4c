/*
 * Edits the shared element colour table through a group of buttons and chooses how the view
 * colours its atoms, by a mode from the combo box or by one colour for all. A button is tied to
 * its table entry by its text and to the slots by its id in the group. A new element colour is
 * written to the table first and then announced by colorIsChanged. Mode changes mostly travel as
 * widget signals, so the order in which init() and update() set the widgets decides which mode the
 * view ends with.
 */
#include "display/Mendeleiev.h"

#include <QButtonGroup>
#include <QDebug>

#include "commons/UsefullFunctions.h"
#include "molecule/Atom.h"
#include "viewer/Viewer.h"

// The group must exist before init(), which paints through it. Connecting last keeps the first
// init() from changing the view.
Mendeleiev::Mendeleiev(Viewer* view, QWidget* parent) : QFrame(parent, Qt::WindowFlags()), view_(view) {
  setupUi(this);
  initButtonsGroup();
  init();
  connectAll();
}

// The group is also a child of this frame; deleting it here removes it from the children, so
// QObject does not delete it again.
Mendeleiev::~Mendeleiev() {
  delete group_;
  group_ = nullptr;
}

// The leading :: is essential: without it the name finds this member and the call recurses without
// end.
void Mendeleiev::setButtonStyle(QAbstractButton* button, QColor colour) { ::setButtonStyle(button, colour); }

void Mendeleiev::initButtonsGroup() {
  group_ = new QButtonGroup(this);
  QPushButton* elements[] = {
      buttonH,  buttonLi, buttonNa, buttonK,  buttonCs, buttonRb, buttonFr, buttonBe, buttonMg, buttonCa, buttonSr,
      buttonBa, buttonRa, buttonSc, buttonY,  buttonTi, buttonZr, buttonHf, buttonRf, buttonV,  buttonNb, buttonTa,
      buttonDb, buttonCr, buttonMo, buttonW,  buttonSg, buttonMn, buttonTc, buttonRe, buttonBh, buttonFe, buttonRu,
      buttonOs, buttonHs, buttonCo, buttonRh, buttonIr, buttonMt, buttonNi, buttonPd, buttonPt, buttonDs, buttonCu,
      buttonAg, buttonAu, buttonRg, buttonZn, buttonCd, buttonHg, buttonB,  buttonAl, buttonGa, buttonIn, buttonTl,
      buttonC,  buttonSi, buttonGe, buttonSn, buttonPb, buttonN,  buttonP,  buttonAs, buttonSb, buttonBi, buttonO,
      buttonS,  buttonSe, buttonTe, buttonPo, buttonF,  buttonCl, buttonBr, buttonI,  buttonAt, buttonHe, buttonNe,
      buttonAr, buttonKr, buttonXe, buttonRn, buttonLa, buttonAc, buttonCe, buttonTh, buttonPr, buttonPa, buttonNd,
      buttonU,  buttonPm, buttonNp, buttonSm, buttonPu, buttonEu, buttonAm, buttonGd, buttonCm, buttonTb, buttonBk,
      buttonDy, buttonCf, buttonHo, buttonEs, buttonEr, buttonFm, buttonTm, buttonMd, buttonYb, buttonNo, buttonLu,
      buttonLr, buttonDum, buttonQ, buttonQLp, buttonD, buttonUnk};
  // Ids run from 0 without a gap, because the loops over the group stop at the first id that has
  // no button.
  int id = 0;
  for (QPushButton* b : elements) group_->addButton(b, id++);
}

// A button whose text has no entry in the table keeps its present look.
void Mendeleiev::paintButtons() {
  for (int id = 0; QAbstractButton* b = group_->button(id); ++id)
    if (const atomProperties* p = Atom::properties.value(b->text(), nullptr)) setButtonStyle(b, p->color);
}

void Mendeleiev::init() {
  allAtomsColor_ = QColor(Qt::red);
  if (connected_) {
    // A reset brings the built-in element colours and the colour mode back.
    for (int id = 0; QAbstractButton* b = group_->button(id); ++id)
      if (atomProperties* p = Atom::properties.value(b->text(), nullptr)) {
        // An element without a valid built-in colour keeps the one it has.
        const QColor c = Atom::builtInColor(b->text());
        if (c.isValid()) p->color = c;
      }
    singleColor_check->setChecked(false);
    colormode->setCurrentIndex(0);
    view_->setAllAtomsColor(allAtomsColor_);
    // Called outright because the two widgets emit nothing if they already stand at their
    // defaults.
    view_->changeColorMode(0, true);
  }
  paintButtons();
}

void Mendeleiev::update() {
  allAtomsColor_ = view_->getAllAtomsColor();
  setButtonStyle(singleColor_color, allAtomsColor_);
  paintButtons();
  // Kept in a local, since the widget changes below can themselves switch the view's mode.
  const int index = view_->getAtomColorMode();
  if (index == 4) {
    // Mode 4 is shown by the check box, not by the combo box. Moving the combo box to 0 may put
    // the view in mode 0, so the single colour has to be applied afterwards: directly if the box
    // is already ticked, as setChecked() would then emit nothing, otherwise through its toggled
    // signal.
    colormode->setCurrentIndex(0);
    if (singleColor_check->isChecked())
      updateAllAtomsColor(true);
    else
      singleColor_check->setChecked(true);
  } else {
    // Unticking sends the combo box's old mode, and the next line corrects it. With the combo box
    // at 0 and a view mode of 2, the view gets 0 and then 2.
    singleColor_check->setChecked(false);
    colormode->setCurrentIndex(index);
  }
  qDebug() << " Updating Mend . Color Mode is " << index;
}

void Mendeleiev::connectAll() {
  connect(group_, SIGNAL(buttonClicked(int)), this, SLOT(selectColor(int)));
  connect(colormode, SIGNAL(currentIndexChanged(int)), view_, SLOT(changeColorMode(int)));
  connect(this, SIGNAL(colorIsChanged()), view_, SLOT(updateChemAtomColor()));
  connect(singleColor_check, SIGNAL(toggled(bool)), colormode, SLOT(setDisabled(bool)));
  connect(singleColor_check, SIGNAL(toggled(bool)), colortypelabel, SLOT(setDisabled(bool)));
  connect(singleColor_check, SIGNAL(toggled(bool)), singleColor_color, SLOT(setEnabled(bool)));
  connect(singleColor_check, SIGNAL(toggled(bool)), this, SLOT(updateAllAtomsColor(bool)));
  connect(singleColor_color, SIGNAL(clicked()), this, SLOT(setAllAtomsColor()));
  connected_ = true;
}

void Mendeleiev::selectColor(int id) {
  QAbstractButton* b = group_->button(id);
  if (!b) return;
  atomProperties* p = Atom::properties.value(b->text(), nullptr);
  if (!p) return;
  const QColor c = askColor(p->color, nullptr, QString());
  if (!c.isValid() || c == p->color) return;
  setButtonStyle(b, c);
  // rgb() carries no transparency, so the stored colour is opaque whatever alpha was chosen. The
  // write goes through the pointer into the shared table and must precede the signal.
  p->color.setRgb(c.rgb());
  emit colorIsChanged();
}

// allAtomsColor_ is kept equal to the view's colour, because ticking the box later sends that
// member.
void Mendeleiev::setAllAtomsColor() {
  const QColor c = askColor(allAtomsColor_, nullptr, QString());
  if (!c.isValid()) return;
  view_->setAllAtomsColor(c);
  view_->changeAllAtomColorsMode(UNIQUE_COLOR, true);
  allAtomsColor_ = c;
  setButtonStyle(singleColor_color, c);
}

void Mendeleiev::updateAllAtomsColor(bool ticked) {
  if (ticked) {
    view_->setAllAtomsColor(allAtomsColor_);
    view_->changeColorMode(UNIQUE_COLOR, true);
  } else {
    // The combo box is disabled while the single colour is on, so it still holds the mode to
    // return to.
    view_->changeColorMode(colormode->currentIndex(), true);
  }
}
