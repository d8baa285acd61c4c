/*
 * Connects the topology tab to the drawing settings of the view. Sliders and the normals box
 * report each change by signal, button groups report only clicks, and colours go through pick().
 * init() gives the defaults and, once connected_ is set, also pushes them to the view; update()
 * loads the view's values and then returns what the widgets really show. The apply button is not
 * connected here but handed out by getApplyButton(), so its action is up to the owner of the tab.
 */
#include "display/TopologyDisplay.h"

#include "commons/UsefullFunctions.h"
#include "viewer/Viewer.h"

TopologyDisplay::TopologyDisplay(Viewer* viewer, QWidget* parent) : QFrame(parent), viewer_(viewer) {
  setupUi(this);
  // The ids come first, because init() and update() find the buttons by them and button() returns
  // null for an unknown id. They are also the very numbers that buttonClicked(int) passes to the
  // view.
  IaColorMode->setId(iaColAtoms, 0);
  IaColorMode->setId(iaColRandom, 1);
  IaColorMode->setId(iaColUnique, 2);
  RadColorMode->setId(radColAtoms, 0);
  RadColorMode->setId(radColRandom, 1);
  RadColorMode->setId(radColUnique, 2);
  // OpenGL constants serve as ids, so a click hands the view a value in the form it stores, with
  // no table to translate it.
  ShadingGroup->setId(radSmoothShad, GL_SMOOTH);
  ShadingGroup->setId(radFlatShad, GL_FLAT);
  StyleGroup->setId(radFilledButton, GL_FILL);
  StyleGroup->setId(radLinesButton, GL_LINE);
  // Fills the widgets before anything is connected, so the view keeps its own values during
  // construction.
  init();
  connectAll();
}

void TopologyDisplay::init() {
  // The two colour groups have different defaults: mode 0 here and mode 1 for the basins. The same
  // numbers are repeated in the reset part below and have to stay equal.
  IaColorMode->button(0)->setChecked(true);
  setButtonStyle(iaColorButton, QColor::fromRgbF(1, 0, 0, 1));
  iaTransparency->setValue(100);
  iaPtsSize->setValue(100);
  iaLinesDensity->setValue(50);
  iaLinesWidth->setValue(100);
  RadColorMode->button(1)->setChecked(true);
  setButtonStyle(radColorButton, QColor::fromRgbF(0, 0, 1, 1));
  radTransparency->setValue(100);
  ShadingGroup->button(GL_SMOOTH)->setChecked(true);
  StyleGroup->button(GL_FILL)->setChecked(true);
  normalsBox->setChecked(false);
  setButtonStyle(normalsColorButton, QColor::fromRgbF(0, 0, 1, 1));
  if (!connected_) return;
  // A reset brings every default to the view: the groups send nothing by
  // themselves, and the colours are only painted.
  viewer_->setTopoIaColorMode(0);
  viewer_->setTopoIaColor(QColor::fromRgbF(1, 0, 0, 1));
  viewer_->setTopoIaTransparency(100);
  viewer_->setTopoPtsSize(100);
  viewer_->setTopoLinesDensity(50);
  viewer_->setTopoLinesWidth(100);
  viewer_->setTopoRadColorMode(1);
  viewer_->setTopoRadColor(QColor::fromRgbF(0, 0, 1, 1));
  viewer_->setTopoRadTransparency(100);
  viewer_->setTopoRadShading(GL_SMOOTH);
  viewer_->setTopoRadStyle(GL_FILL);
  viewer_->setTopoShowNormals(false);
  viewer_->setTopoNormalsColor(QColor::fromRgbF(0, 0, 1, 1));
}

void TopologyDisplay::update() {
  // A value no button carries (a file without the key) keeps the button.
  if (QAbstractButton* b = IaColorMode->button(viewer_->getTopoIaColorMode())) b->setChecked(true);
  setButtonStyle(iaColorButton, viewer_->getTopoIaColor());
  // The values are read into the table before any slider moves, so a slot triggered by one row
  // cannot change the target of a later row.
  const struct {
    QSlider* slider;
    int value;
    void (Viewer::*set)(int);
  } rows[] = {{iaTransparency, viewer_->getTopoIaTransparency(), &Viewer::setTopoIaTransparency},
              {iaPtsSize, viewer_->getTopoPtsSize(), &Viewer::setTopoPtsSize},
              {iaLinesDensity, viewer_->getTopoLinesDensity(), &Viewer::setTopoLinesDensity},
              {iaLinesWidth, viewer_->getTopoLinesWidth(), &Viewer::setTopoLinesWidth},
              {radTransparency, viewer_->getTopoRadTransparency(), &Viewer::setTopoRadTransparency}};
  // A slider that clamps sends its value back, moved or not.
  for (const auto& r : rows) {
    r.slider->setValue(r.value);
    // A slider that moved has already sent its value; this call matters when it stood at the limit
    // before. With a maximum of 100, a slider at 100 and 120 in the view, setValue() emits nothing
    // and 100 is sent here.
    if (r.slider->value() != r.value) (viewer_->*r.set)(r.slider->value());
  }
  // For an unknown mode, say 7, button() is null and the checked button stays, so the setter
  // further down replaces the 7 with the id of that button.
  if (QAbstractButton* b = RadColorMode->button(viewer_->getTopoRadColorMode())) b->setChecked(true);
  setButtonStyle(radColorButton, viewer_->getTopoRadColor());
  // The ids are ints, hence the cast of the OpenGL value before the lookup.
  if (QAbstractButton* b = ShadingGroup->button(static_cast<int>(viewer_->getTopoRadShading()))) b->setChecked(true);
  if (QAbstractButton* b = StyleGroup->button(static_cast<int>(viewer_->getTopoRadStyle()))) b->setChecked(true);
  // The view draws with what the groups show.
  viewer_->setTopoIaColorMode(IaColorMode->checkedId());
  // init() has checked a button in each group, so checkedId() has a real id to return and not the
  // -1 of a group without a choice.
  viewer_->setTopoRadColorMode(RadColorMode->checkedId());
  viewer_->setTopoRadShading(ShadingGroup->checkedId());
  viewer_->setTopoRadStyle(StyleGroup->checkedId());
  normalsBox->setChecked(viewer_->getTopoShowNormals());
  setButtonStyle(normalsColorButton, viewer_->getTopoNormalsColor());
}

// Runs once, after init(). buttonClicked reacts to the user alone, not to setChecked(), which is
// why init() and update() send the group values themselves.
void TopologyDisplay::connectAll() {
  connect(IaColorMode, SIGNAL(buttonClicked(int)), viewer_, SLOT(setTopoIaColorMode(int)));
  connect(iaColorButton, SIGNAL(clicked()), this, SLOT(setIaColor()));
  connect(iaPtsSize, SIGNAL(valueChanged(int)), viewer_, SLOT(setTopoPtsSize(int)));
  connect(iaTransparency, SIGNAL(valueChanged(int)), viewer_, SLOT(setTopoIaTransparency(int)));
  connect(iaLinesDensity, SIGNAL(valueChanged(int)), viewer_, SLOT(setTopoLinesDensity(int)));
  connect(iaLinesWidth, SIGNAL(valueChanged(int)), viewer_, SLOT(setTopoLinesWidth(int)));
  connect(RadColorMode, SIGNAL(buttonClicked(int)), viewer_, SLOT(setTopoRadColorMode(int)));
  connect(radColorButton, SIGNAL(clicked()), this, SLOT(setRadColor()));
  connect(radTransparency, SIGNAL(valueChanged(int)), viewer_, SLOT(setTopoRadTransparency(int)));
  connect(ShadingGroup, SIGNAL(buttonClicked(int)), viewer_, SLOT(setTopoRadShading(int)));
  connect(StyleGroup, SIGNAL(buttonClicked(int)), viewer_, SLOT(setTopoRadStyle(int)));
  connect(normalsBox, SIGNAL(toggled(bool)), viewer_, SLOT(setTopoShowNormals(bool)));
  connect(normalsColorButton, SIGNAL(clicked()), this, SLOT(setNormalsColor()));
  connected_ = true;
}

// Takes a getter and a setter for the same colour, so the dialog opens on what the view uses now.
void TopologyDisplay::pick(QPushButton* button, QColor (Viewer::*get)() const, void (Viewer::*set)(QColor)) {
  const QColor c = askColor((viewer_->*get)(), this, QString());
  // Without a valid colour nothing is painted or sent, which keeps the button and the view in
  // agreement.
  if (!c.isValid()) return;
  setButtonStyle(button, c);
  (viewer_->*set)(c);
}

void TopologyDisplay::setIaColor() { pick(iaColorButton, &Viewer::getTopoIaColor, &Viewer::setTopoIaColor); }
void TopologyDisplay::setRadColor() { pick(radColorButton, &Viewer::getTopoRadColor, &Viewer::setTopoRadColor); }
void TopologyDisplay::setNormalsColor() {
  pick(normalsColorButton, &Viewer::getTopoNormalsColor, &Viewer::setTopoNormalsColor);
}
