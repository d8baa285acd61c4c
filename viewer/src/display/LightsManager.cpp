/*
 * Keeps the light and material controls in step with the view, sending each change as a light, a
 * parameter and a float array through the changeLight signal. Edits of colours, switches and
 * positions pass through three signal mappers that turn the sending widget into an id, from which
 * a slot finds the light and the parameter. init() pushes the defaults, while update() first reads
 * the view into the controls and then sends back what they show. Nothing reaches the view through
 * the signals until connectAll() has run, which connected_ records.
 */
#include "display/LightsManager.h"

#include <QSignalMapper>

#include "commons/UsefullFunctions.h"
#include "display/DecimalPoint.h"
#include "viewer/Viewer.h"

// init() runs here while no connection exists, so it only fills the controls and the position
// arrays and its emits reach no slot. makeButtonsGroups() must come before connectAll(), which
// connects to the mappers it creates.
LightsManager::LightsManager(Viewer* view, QWidget* parent) : QFrame(parent), view_(view) {
  setupUi(this);
  useDecimalPoint(this);
  init();
  makeButtonsGroups();
  connectAll();
}

// Sends the channels as floats from 0 to 1 with the given alpha last: Qt::white with alpha 0 goes
// out as {1, 1, 1, 0}. The array ends with this call, so a slot has to read it during the emit; a
// queued connection would get a dangling pointer.
void LightsManager::sendColour(GLuint light, GLuint parameter, const QColor& c, float alpha) {
  float v[4] = {static_cast<float>(c.redF()), static_cast<float>(c.greenF()), static_cast<float>(c.blueF()), alpha};
  emit changeLight(light, parameter, v);
}

// Needed after setChecked(), which does not fire the clicked() signal that the switches are
// connected to.
void LightsManager::sendSwitches() {
  if (!connected_) return;
  changeState(0);
  changeState(1);
}

// Also the slot of the reset button, and then the connections are live: a setValue() that changes
// a box already sends a position through changePosition().
void LightsManager::init() {
  QDoubleSpinBox* boxes[] = {light1_x, light1_y, light1_z, light2_x, light2_y, light2_z};
  const float start[3] = {0, 0, 1};
  for (int i = 0; i < 3; ++i) {
    pos1_[i] = pos2_[i] = start[i];
    boxes[i]->setValue(start[i]);
    boxes[i + 3]->setValue(start[i]);
  }
  // Sent in full because setValue() emits nothing for a box that already holds the value, so a
  // reset cannot count on the boxes alone.
  emit changeLight(GL_LIGHT0, GL_POSITION, pos1_);
  emit changeLight(GL_LIGHT1, GL_POSITION, pos2_);
  light1_enable->setChecked(true);
  light2_enable->setChecked(false);
  sendSwitches();
  setButtonStyle(ambient_diffuse_button, QColor::fromRgbF(0.2, 0.2, 0.2));
  setButtonStyle(light1_ambient, Qt::black);
  setButtonStyle(light1_diffuse, Qt::white);
  setButtonStyle(light2_ambient, Qt::black);
  setButtonStyle(light2_diffuse, Qt::black);
  setButtonStyle(mat_specular, Qt::white);
  shininess->setValue(80);
  float s[1] = {80};
  emit changeLight(GL_FRONT_AND_BACK, GL_SHININESS, s);
  sendColour(GL_LIGHT0, GL_AMBIENT, Qt::black, 0);
  sendColour(GL_LIGHT0, GL_DIFFUSE, Qt::white, 0);
  sendColour(GL_LIGHT1, GL_AMBIENT, Qt::black, 0);
  sendColour(GL_LIGHT1, GL_DIFFUSE, Qt::black, 0);
  sendColour(GL_LIGHT_MODEL_AMBIENT, GL_LIGHT_MODEL_AMBIENT, QColor::fromRgbF(0.2, 0.2, 0.2), 0);
  sendColour(GL_FRONT_AND_BACK, GL_SPECULAR, Qt::white, 0);
  if (connected_) view_->updateView();
}

// The ids are a contract with the slots. Colour ids 0 to 5 are the row numbers in selectColor(),
// and position ids 0 to 5 are x, y, z of the first light and then of the second. Reordering a list
// here without its counterpart would change the wrong setting.
void LightsManager::makeButtonsGroups() {
  colours_ = new QSignalMapper(this);
  switches_ = new QSignalMapper(this);
  positions_ = new QSignalMapper(this);
  int id = 0;
  for (QPushButton* b : {light1_ambient, light1_diffuse, light2_ambient, light2_diffuse, mat_specular,
                         ambient_diffuse_button})
    colours_->setMapping(b, id++);
  switches_->setMapping(light1_enable, 0);
  switches_->setMapping(light2_enable, 1);
  id = 0;
  for (QDoubleSpinBox* b : {light1_x, light1_y, light1_z, light2_x, light2_y, light2_z}) positions_->setMapping(b, id++);
}

// Meant to run once: a second call would double the connections and each slot would then run twice
// per change.
void LightsManager::connectAll() {
  connect(resetAll, SIGNAL(clicked()), this, SLOT(init()));
  connect(light1_enable, SIGNAL(clicked()), switches_, SLOT(map()));
  connect(light2_enable, SIGNAL(clicked()), switches_, SLOT(map()));
  connect(switches_, SIGNAL(mapped(int)), this, SLOT(changeState(int)));
  connect(this, &LightsManager::enableLight, view_, &Viewer::enableLight);
  connect(this, &LightsManager::disableLight, view_, &Viewer::disableLight);
  // The order of this list is free, as the mapper looks the id up by sender.
  for (QPushButton* b : {ambient_diffuse_button, light1_ambient, light1_diffuse, light2_ambient, light2_diffuse,
                         mat_specular})
    connect(b, SIGNAL(clicked()), colours_, SLOT(map()));
  connect(colours_, SIGNAL(mapped(int)), this, SLOT(selectColor(int)));
  for (QDoubleSpinBox* b : {light1_x, light1_y, light1_z, light2_x, light2_y, light2_z})
    connect(b, SIGNAL(valueChanged(QString)), positions_, SLOT(map()));
  connect(positions_, SIGNAL(mapped(int)), this, SLOT(changePosition(int)));
  connect(this, &LightsManager::changeLight, view_, &Viewer::changeLightProperties);
  connect(shininess, SIGNAL(valueChanged(double)), this, SLOT(changeShininess(double)));
  connected_ = true;
}

void LightsManager::changePosition(int id) {
  QDoubleSpinBox* boxes[] = {light1_x, light1_y, light1_z, light2_x, light2_y, light2_z};
  if (id < 0 || id > 5) return;
  // Id 4 is light2_y: it selects pos2_, and 4 % 3 = 1 is the y entry. The whole array is sent, so
  // the other two coordinates must already be current.
  float* pos = id < 3 ? pos1_ : pos2_;
  pos[id % 3] = static_cast<float>(boxes[id]->value());
  emit changeLight(id < 3 ? GL_LIGHT0 : GL_LIGHT1, GL_POSITION, pos);
}

void LightsManager::changeShininess(double s) {
  float v[1] = {static_cast<float>(s)};
  emit changeLight(GL_FRONT_AND_BACK, GL_SHININESS, v);
}

// Id 0 is the first light and any other id counts as the second. The box has already toggled when
// clicked() arrives, so isChecked() gives the new state.
void LightsManager::changeState(int id) {
  const bool on = id == 0 ? light1_enable->isChecked() : light2_enable->isChecked();
  const GLuint light = id == 0 ? GL_LIGHT0 : GL_LIGHT1;
  if (on)
    emit enableLight(light);
  else
    emit disableLight(light);
}

void LightsManager::selectColor(int id) {
  struct Row {
    QPushButton* button;
    QColor (Viewer::*current)() const;
    GLuint light, parameter;
  };
  // The member pointer lets the dialog start from the view's current colour. The global ambient
  // light belongs to no light, so its row repeats the parameter in the light field.
  const Row rows[] = {{light1_ambient, &Viewer::getLight1ambiant, GL_LIGHT0, GL_AMBIENT},
                      {light1_diffuse, &Viewer::getLight1diffuse, GL_LIGHT0, GL_DIFFUSE},
                      {light2_ambient, &Viewer::getLight2ambiant, GL_LIGHT1, GL_AMBIENT},
                      {light2_diffuse, &Viewer::getLight2diffuse, GL_LIGHT1, GL_DIFFUSE},
                      {mat_specular, &Viewer::getSpecular, GL_FRONT_AND_BACK, GL_SPECULAR},
                      {ambient_diffuse_button, &Viewer::getAmbient, GL_LIGHT_MODEL_AMBIENT, GL_LIGHT_MODEL_AMBIENT}};
  if (id < 0 || id > 5) return;
  const Row& r = rows[id];
  const QColor c = askColor((view_->*r.current)(), nullptr, QString());
  // An invalid colour leaves both the button and the view as they were.
  if (!c.isValid()) return;
  setButtonStyle(r.button, c);
  sendColour(r.light, r.parameter, c, static_cast<float>(c.alphaF()));
}

// Hides QWidget::update(), so a call on this class reloads the tab instead of scheduling a
// repaint. Both positions are copied first because each setValue() below may send a partly updated
// position to the view.
void LightsManager::update() {
  const arma::fvec3 p1 = view_->getLight1pos(), p2 = view_->getLight2pos();
  QDoubleSpinBox* boxes[] = {light1_x, light1_y, light1_z, light2_x, light2_y, light2_z};
  for (int i = 0; i < 3; ++i) {
    pos1_[i] = p1(i);
    boxes[i]->setValue(p1(i));
  }
  for (int i = 0; i < 3; ++i) {
    pos2_[i] = p2(i);
    boxes[i + 3]->setValue(p2(i));
  }
  // The boxes clamp to +-9.9 and one decimal: the lights shine from there.
  for (int i = 0; i < 3; ++i) {
    pos1_[i] = static_cast<float>(boxes[i]->value());
    pos2_[i] = static_cast<float>(boxes[i + 3]->value());
  }
  emit changeLight(GL_LIGHT0, GL_POSITION, pos1_);
  emit changeLight(GL_LIGHT1, GL_POSITION, pos2_);
  light1_enable->setChecked(view_->getLight1enabled());
  light2_enable->setChecked(view_->getLight2enabled());
  sendSwitches();
  setButtonStyle(ambient_diffuse_button, view_->getAmbient());
  setButtonStyle(light1_ambient, view_->getLight1ambiant());
  setButtonStyle(light1_diffuse, view_->getLight1diffuse());
  setButtonStyle(light2_ambient, view_->getLight2ambiant());
  setButtonStyle(light2_diffuse, view_->getLight2diffuse());
  setButtonStyle(mat_specular, view_->getSpecular());
  shininess->setValue(view_->getShininess());
  // Read back from the box, so that the view gets the shininess as the box rounds and limits it.
  float s[1] = {static_cast<float>(shininess->value())};
  emit changeLight(GL_FRONT_AND_BACK, GL_SHININESS, s);
  sendColour(GL_LIGHT0, GL_AMBIENT, view_->getLight1ambiant(), 0);
  sendColour(GL_LIGHT0, GL_DIFFUSE, view_->getLight1diffuse(), 0);
  sendColour(GL_LIGHT1, GL_AMBIENT, view_->getLight2ambiant(), 0);
  sendColour(GL_LIGHT1, GL_DIFFUSE, view_->getLight2diffuse(), 0);
  sendColour(GL_LIGHT_MODEL_AMBIENT, GL_LIGHT_MODEL_AMBIENT, view_->getAmbient(), 0);
  sendColour(GL_FRONT_AND_BACK, GL_SPECULAR, view_->getSpecular(), 0);
}
