/*
 * Keeps the widgets of the style tab and the settings of the view in step, in both directions.
 * User changes run through the connections of connectAll() to the view's slots; update() reads the
 * view back into the widgets, and update_vals() does so for the style and the three resolutions
 * whenever the view signals it. Sliders hold whole steps, so the text fields and update() both
 * carry the step factors and have to change together. connected_ separates the first init(), which
 * only fills the widgets, from later ones, which also reset the view.
 */
#include "display/Render.h"

#include "commons/UsefullFunctions.h"
#include "viewer/Viewer.h"

namespace {
// Labels keep the decimal point whatever the locale.
QString fixed2(double v) { return QString::number(v, 'f', 2); }
// Truncated toward zero, but a value that came from slider step n (0.9 is
// 60 / 100 * 1.5 = 0.8999...) goes back to n, not n - 1: otherwise every
// restart would take one step off the slider and off the view.
int toSlider(double v) { return static_cast<int>(v + 1e-4); }
}  // namespace

Render::Render(Viewer* view, QWidget* parent) : QFrame(parent), view_(view) {
  setupUi(this);
  // The ranges are set before init() so that the defaults meet the real limits. update_vals()
  // relies on the same limits when it corrects the view.
  spheresResSlider->setRange(6, 80);
  tubesResSlider->setRange(6, 60);
  ellipsResSlider->setRange(35, 55);
  textsprad->setText("0.30");
  textcyrad->setText("0.15");
  textthprob->setText("50");
  textwidth->setText("1.50");
  // Runs before connectAll(), so filling the widgets sends nothing to the view.
  init();
  connectAll();
}

void Render::init() {
  modeView->setCurrentIndex(0);
  spheresRadiusSlider->setValue(20);
  spheresResSlider->setValue(12);
  checkvdw->setChecked(false);
  tubesRadiusSlider->setValue(30);
  tubesResSlider->setValue(10);
  linesWidthSlider->setValue(15);
  SmoothCheck->setChecked(true);
  ellipsProbaSlider->setValue(50);
  ellipsResSlider->setValue(45);
  ellipsaxisdrawn->setChecked(true);
  isosphdrawn->setChecked(false);
  setButtonStyle(ellipsaxiscolor, QColor::fromRgbF(0, 0, 0, 1));
  // The texts follow sliderMoved, which fires only while the user drags, so they are written by
  // hand here: step 20 gives 20 / 100 * 1.5 = 0.30.
  changeSpheresTxt(20);
  changeTubesTxt(30);
  changeLinesTxt(15);
  changeEllipsTxt(50);
  if (!connected_) return;
  // A reset brings every default to the view, also values whose widget did
  // not move; the style goes first, as it recomputes the resolutions.
  view_->changeViewMode(0);
  // The button style is only paint, and sendAll() does not cover the colour, so it is sent on its
  // own.
  view_->changeEllipsAxiscolor(QColor::fromRgbF(0, 0, 0, 1));
  sendAll();
  update_vals();
}

// valueChanged and toggled stay silent when a widget already has the new value, so a reset cannot
// rely on them: a slider resting on its default would leave a different value in the view.
void Render::sendAll() {
  view_->changeSpheresRadius(spheresRadiusSlider->value());
  view_->changeSpheresRes(spheresResSlider->value());
  view_->changeSpheresVdw(checkvdw->isChecked());
  view_->changeTubesRadius(tubesRadiusSlider->value());
  view_->changeTubesRes(tubesResSlider->value());
  view_->changeLinesWidth(linesWidthSlider->value());
  // The slot takes a Qt check state, as stateChanged delivers it, not a bool.
  view_->changeLinesSmooth(SmoothCheck->isChecked() ? Qt::Checked : Qt::Unchecked);
  view_->changeEllipsProba(ellipsProbaSlider->value());
  view_->changeEllipsRes(ellipsResSlider->value());
  view_->changeEllipsAxisdrawn(ellipsaxisdrawn->isChecked());
  view_->changeIsoAtomsdrawn(isosphdrawn->isChecked());
}

// Inverts the step factors: a sphere radius of 0.30 gives 0.30 * 100 / 1.5 = 20, a tube radius of
// 0.15 gives 30 and a line width of 1.5 gives 15. A slider that moves here fires valueChanged and
// so writes its whole step back to the view.
void Render::update() {
  modeView->setCurrentIndex(view_->getViewMode_i() == 1 ? 1 : 0);
  spheresRadiusSlider->setValue(toSlider(view_->getSpheresRadius() * 100 / 1.5));
  checkvdw->setChecked(view_->getVdwScale());
  tubesRadiusSlider->setValue(toSlider(view_->getTubesRadius() * 100 * 2));
  linesWidthSlider->setValue(toSlider(view_->getLineswidth() * 100.0 / 10));
  SmoothCheck->setChecked(view_->getSmoothCheck());
  ellipsProbaSlider->setValue(view_->getEllipsProba());
  update_vals();
  ellipsaxisdrawn->setChecked(view_->getEllipsAxisdrawn());
  isosphdrawn->setChecked(view_->getIsoAtomsdrawn());
  // Read after the sliders have moved, so the texts show the values the view ended up with.
  textsprad->setText(fixed2(view_->getSpheresRadius()));
  textcyrad->setText(fixed2(view_->getTubesRadius()));
  textthprob->setText(QString::number(view_->getEllipsProba()));
  textwidth->setText(fixed2(view_->getLineswidth()));
  setButtonStyle(ellipsaxiscolor, view_->getEllipsAxiscolor());
}

void Render::connectAll() {
  // activated fires only for a choice by the user; setCurrentIndex() in the other methods
  // therefore never sends the style back.
  connect(modeView, SIGNAL(activated(int)), view_, SLOT(changeViewMode(int)));
  connect(spheresRadiusSlider, SIGNAL(valueChanged(int)), view_, SLOT(changeSpheresRadius(int)));
  connect(spheresRadiusSlider, SIGNAL(sliderMoved(int)), this, SLOT(changeSpheresTxt(int)));
  connect(spheresResSlider, SIGNAL(valueChanged(int)), view_, SLOT(changeSpheresRes(int)));
  connect(checkvdw, SIGNAL(toggled(bool)), this, SLOT(changeSpheresVdw(bool)));
  connect(tubesRadiusSlider, SIGNAL(valueChanged(int)), this, SLOT(changeTubesRadius(int)));
  connect(tubesRadiusSlider, SIGNAL(sliderMoved(int)), this, SLOT(changeTubesTxt(int)));
  connect(tubesResSlider, SIGNAL(valueChanged(int)), this, SLOT(changeTubesRes(int)));
  connect(linesWidthSlider, SIGNAL(valueChanged(int)), view_, SLOT(changeLinesWidth(int)));
  connect(SmoothCheck, SIGNAL(stateChanged(int)), view_, SLOT(changeLinesSmooth(int)));
  connect(linesWidthSlider, SIGNAL(sliderMoved(int)), this, SLOT(changeLinesTxt(int)));
  connect(ellipsProbaSlider, SIGNAL(valueChanged(int)), view_, SLOT(changeEllipsProba(int)));
  connect(ellipsProbaSlider, SIGNAL(sliderMoved(int)), this, SLOT(changeEllipsTxt(int)));
  connect(ellipsResSlider, SIGNAL(valueChanged(int)), view_, SLOT(changeEllipsRes(int)));
  connect(ellipsaxisdrawn, SIGNAL(toggled(bool)), view_, SLOT(changeEllipsAxisdrawn(bool)));
  connect(isosphdrawn, SIGNAL(toggled(bool)), view_, SLOT(changeIsoAtomsdrawn(bool)));
  connect(ellipsaxiscolor, SIGNAL(clicked()), this, SLOT(changeEllipsAxiscolor()));
  connect(view_, SIGNAL(renderSettingsUpdate()), this, SLOT(update_vals()));
  connected_ = true;
}

void Render::changeSpheresTxt(int v) { textsprad->setText(fixed2(v / 100.0 * 1.5)); }
void Render::changeTubesTxt(int v) { textcyrad->setText(fixed2(v / 100.0 * 0.5)); }
void Render::changeLinesTxt(int v) { textwidth->setText(fixed2(v / 100.0 * 10)); }
void Render::changeEllipsTxt(int v) { textthprob->setText(QString::number(v)); }

void Render::changeTubesRadius(int v) { view_->changeTubesRadius(v); }
void Render::changeTubesRes(int v) { view_->changeTubesRes(v); }
void Render::changeSpheresVdw(bool on) { view_->changeSpheresVdw(on); }

void Render::changeEllipsAxiscolor() {
  // The dialog starts from the colour in the view, and an invalid result changes neither the
  // button nor the view.
  const QColor c = askColor(view_->getEllipsAxiscolor(), this, QString());
  if (!c.isValid()) return;
  setButtonStyle(ellipsaxiscolor, c);
  view_->changeEllipsAxiscolor(c);
}

// The view recomputed its resolutions; a slider that clamps one sends the
// clamped value back, so that the view draws what the slider shows.
void Render::update_vals() {
  // A style other than 1 is shown as the first entry.
  modeView->setCurrentIndex(view_->getViewMode_i() == 1 ? 1 : 0);
  const struct {
    QSlider* slider;
    int value;
    void (Viewer::*send)(int);
  } rows[] = {{spheresResSlider, view_->getSpheresRes(), &Viewer::changeSpheresRes},
              {tubesResSlider, view_->getTubesRes(), &Viewer::changeTubesRes},
              {ellipsResSlider, static_cast<int>(view_->getEllipsRes()), &Viewer::changeEllipsRes}};
  for (const auto& r : rows) {
    r.slider->setValue(r.value);
    // Covers a slider already at its limit: with 100 in the view and the sphere slider at 80,
    // setValue(100) moves nothing and emits nothing, so 80 has to be sent from here.
    if (r.slider->value() != r.value) (view_->*r.send)(r.slider->value());
  }
}
