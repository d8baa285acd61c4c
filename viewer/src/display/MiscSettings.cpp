/*
 * Links a tab of colour buttons, check boxes and number boxes to the matching settings of the
 * view. A user's change goes through a slot straight to the view, which holds the values; the tab
 * itself stores only whether it is connected. In the other direction the view's miscSettingsUpdate
 * signal leads to update(), which reloads the widgets. init() restores the defaults, in the
 * widgets alone during construction and in the view as well on later calls.
 */
#include "display/MiscSettings.h"

#include <cmath>

#include "commons/UsefullFunctions.h"
#include "display/DecimalPoint.h"
#include "viewer/Viewer.h"

namespace {
// Shared by the button and the view in init(), so that a reset shows the same colour it sets.
const QColor kSelection = QColor::fromRgbF(0.99, 0.1, 0.86);
}  // namespace

// init() has to run before connectAll(): with connected_ still false it returns after setting the
// widgets, and the view keeps its own values.
MiscSettings::MiscSettings(Viewer* viewer, QWidget* parent) : QFrame(parent), viewer_(viewer) {
  setupUi(this);
  useDecimalPoint(this);
  init();
  connectAll();
}

// On a later call the connections are live, so a number box that changes here already sends its
// default to the view. The direct calls further down cover the boxes that stood at their default
// and stayed silent, and the check boxes and buttons whose setters trigger no slot.
void MiscSettings::init() {
  setButtonStyle(bgcolor, Qt::black);
  setButtonStyle(captioncolor, Qt::white);
  setButtonStyle(selectcolor, kSelection);
  setButtonStyle(toolcolor, Qt::green);
  setButtonStyle(vz2d_color, Qt::green);
  setButtonStyle(pb_fog_color, Qt::black);
  for (QPushButton* b : {defaxiscolor, defaxiscolor1, orthaxiscolor, orthaxiscolor1, orthaxiscolor2})
    setButtonStyle(b, Qt::white);
  defcheck->setChecked(true);
  orthcheck->setChecked(true);
  vz2d_transp->setValue(0.5);
  defaxisradius->setValue(0.02);
  orthaxisradius->setValue(0.03);
  orthaxislength->setValue(1.0);
  // Fog starts off, as in the view: a reset gives the picture of a fresh start.
  cb_enable_fog->setChecked(false);
  pb_fog_color->setEnabled(false);
  if (!connected_) return;
  // A reset brings every default to the view; the background goes first as
  // it sets the fog colour and refreshes this tab.
  viewer_->changeBackgroundColor(Qt::black);
  viewer_->setFogColor(Qt::black);
  viewer_->changeCaptioncolor(Qt::white);
  viewer_->changeSelectcolor(kSelection);
  viewer_->changeToolscolor(Qt::green);
  viewer_->changeVz2dColor(Qt::green);
  for (int i = 0; i < 2; ++i) viewer_->changeDefAxiscolor(i, Qt::white);
  for (int i = 0; i < 3; ++i) viewer_->changeOrthAxiscolor(i, Qt::white);
  viewer_->changeDefaxisLabels(true);
  viewer_->changeOrthaxisLabels(true);
  viewer_->changeVz2dTransp(0.5);
  viewer_->changeAxisRadius(0, 0.02f);
  viewer_->changeAxisRadius(1, 0.03f);
  viewer_->changeOrthAxisLength(1.0f);
  // Called even though the box was unticked above, since toggled is emitted only when the box
  // really changes.
  setFogEnabled(false);
  // The refresh caused by the background change reads settings that were not yet reset and can put
  // old values back in the widgets. This last pass shows the view as it is after all the calls
  // above.
  update();
}

// Meant to run once, as a repeated call would make the slots run twice for each change.
void MiscSettings::connectAll() {
  connect(bgcolor, SIGNAL(clicked()), this, SLOT(setBackgroundColor()));
  connect(orthaxisradius, SIGNAL(valueChanged(double)), this, SLOT(setOrthAxisRadius(double)));
  connect(orthaxislength, SIGNAL(valueChanged(double)), this, SLOT(setOrthAxisLength(double)));
  connect(defaxisradius, SIGNAL(valueChanged(double)), this, SLOT(setDefAxisRadius(double)));
  connect(toolcolor, SIGNAL(clicked()), this, SLOT(setToolColor()));
  connect(captioncolor, SIGNAL(clicked()), this, SLOT(setCaptionColor()));
  connect(selectcolor, SIGNAL(clicked()), this, SLOT(setSelectColor()));
  connect(defaxiscolor, SIGNAL(clicked()), this, SLOT(setDefaxisColor()));
  connect(defaxiscolor1, SIGNAL(clicked()), this, SLOT(setDefaxisColor1()));
  connect(orthaxiscolor, SIGNAL(clicked()), this, SLOT(setOrthaxisColor()));
  connect(orthaxiscolor1, SIGNAL(clicked()), this, SLOT(setOrthaxisColor1()));
  connect(orthaxiscolor2, SIGNAL(clicked()), this, SLOT(setOrthaxisColor2()));
  // clicked is used for the two label boxes because setChecked() does not emit it: update() can
  // set them without calling back into the view. The fog box uses toggled, which does fire when
  // code changes the box.
  connect(defcheck, SIGNAL(clicked(bool)), this, SLOT(setDefaxisLabels(bool)));
  connect(orthcheck, SIGNAL(clicked(bool)), this, SLOT(setOrthaxisLabels(bool)));
  connect(vz2d_color, SIGNAL(clicked()), this, SLOT(setvz2dcolor()));
  connect(vz2d_transp, SIGNAL(valueChanged(double)), viewer_, SLOT(changeVz2dTransp(double)));
  connect(pb_fog_color, SIGNAL(clicked()), this, SLOT(setFogColor()));
  connect(cb_enable_fog, SIGNAL(toggled(bool)), this, SLOT(setFogEnabled(bool)));
  connect(viewer_, SIGNAL(miscSettingsUpdate()), this, SLOT(updateSlot()));
  connected_ = true;
}

// Hides QWidget::update(), so calling it on this class reloads the tab and does not schedule a
// repaint. It can run in the middle of init(), through the signal from the view.
void MiscSettings::update() {
  setButtonStyle(bgcolor, viewer_->getBackgroundColor());
  setButtonStyle(toolcolor, viewer_->getToolscolor());
  setButtonStyle(captioncolor, viewer_->getCaptioncolor());
  setButtonStyle(selectcolor, viewer_->getSelectcolor());
  setButtonStyle(defaxiscolor, viewer_->getDefaxiscolor(0));
  setButtonStyle(defaxiscolor1, viewer_->getDefaxiscolor(1));
  setButtonStyle(orthaxiscolor, viewer_->getOrthaxiscolor(0));
  setButtonStyle(orthaxiscolor1, viewer_->getOrthaxiscolor(1));
  setButtonStyle(orthaxiscolor2, viewer_->getOrthaxiscolor(2));
  setButtonStyle(vz2d_color, viewer_->getVz2dColor());
  setButtonStyle(pb_fog_color, viewer_->getFogColor());
  defcheck->setChecked(viewer_->getDefaxisLabels());
  orthcheck->setChecked(viewer_->getOrthaxisLabels());
  // The boxes round and clamp: a value they cannot show goes back to the
  // view as shown.
  const struct {
    QDoubleSpinBox* box;
    double value;
  } rows[] = {{vz2d_transp, viewer_->getVz2dTransp()},
              {defaxisradius, viewer_->getDefaxisradius()},
              {orthaxisradius, viewer_->getOrthaxisradius()},
              {orthaxislength, viewer_->getOrthaxislenght()}};
  // The rows took their four values from the view before the first setValue(). That call emits
  // valueChanged when the box moves and so writes to the view, which must not disturb the values
  // still to be shown.
  for (const auto& r : rows) {
    const bool moved = std::abs(r.box->value() - r.value) > 1e-6;
    r.box->setValue(r.value);
    if (connected_ && !moved && std::abs(r.box->value() - r.value) > 1e-6) {
      if (r.box == vz2d_transp) viewer_->changeVz2dTransp(r.box->value());
      if (r.box == defaxisradius) setDefAxisRadius(r.box->value());
      if (r.box == orthaxisradius) setOrthAxisRadius(r.box->value());
      if (r.box == orthaxislength) setOrthAxisLength(r.box->value());
    }
  }
  cb_enable_fog->setChecked(viewer_->isFogEnabled());
  // Set here too, because the slot that enables the button does not run when the fog box already
  // had the right state.
  pb_fog_color->setEnabled(viewer_->isFogEnabled());
}

void MiscSettings::updateSlot() { update(); }

// Entry for other code, with no dialog: an invalid colour is ignored, and a valid one goes to both
// the button and the view.
void MiscSettings::changeBackgroundColor(QColor colour) {
  if (!colour.isValid()) return;
  setButtonStyle(bgcolor, colour);
  viewer_->changeBackgroundColor(colour);
}

// chosen is overwritten in either case and holds an invalid colour when the result is false, so a
// caller may use it only after a true result. The view is not touched here; sending the colour on
// is the caller's part.
bool MiscSettings::pick(QPushButton* button, const QColor& initial, QColor* chosen) {
  *chosen = askColor(initial, this, QString());
  if (!chosen->isValid()) return false;
  setButtonStyle(button, *chosen);
  return true;
}

// The pattern of the colour slots below: the view is changed only if pick() returns true, so a
// dismissed dialog leaves it alone.
void MiscSettings::setBackgroundColor() {
  QColor c;
  if (pick(bgcolor, viewer_->getBackgroundColor(), &c)) viewer_->changeBackgroundColor(c);
}
void MiscSettings::setToolColor() {
  QColor c;
  if (pick(toolcolor, viewer_->getToolscolor(), &c)) viewer_->changeToolscolor(c);
}
void MiscSettings::setCaptionColor() {
  QColor c;
  if (pick(captioncolor, viewer_->getCaptioncolor(), &c)) viewer_->changeCaptioncolor(c);
}
void MiscSettings::setSelectColor() {
  QColor c;
  if (pick(selectcolor, viewer_->getSelectcolor(), &c)) viewer_->changeSelectcolor(c);
}
// The index passed on must match the one update() reads for the same button: 0 for defaxiscolor
// and 1 for defaxiscolor1. A mismatch would show one axis's colour on the other's button.
void MiscSettings::setDefaxisColor() {
  QColor c;
  if (pick(defaxiscolor, Qt::white, &c)) viewer_->changeDefAxiscolor(0, c);
}
void MiscSettings::setDefaxisColor1() {
  QColor c;
  if (pick(defaxiscolor1, Qt::white, &c)) viewer_->changeDefAxiscolor(1, c);
}
// The same pairing holds for these three buttons, with indices 0, 1 and 2.
void MiscSettings::setOrthaxisColor() {
  QColor c;
  if (pick(orthaxiscolor, Qt::white, &c)) viewer_->changeOrthAxiscolor(0, c);
}
void MiscSettings::setOrthaxisColor1() {
  QColor c;
  if (pick(orthaxiscolor1, Qt::white, &c)) viewer_->changeOrthAxiscolor(1, c);
}
void MiscSettings::setOrthaxisColor2() {
  QColor c;
  if (pick(orthaxiscolor2, Qt::white, &c)) viewer_->changeOrthAxiscolor(2, c);
}
void MiscSettings::setvz2dcolor() {
  QColor c;
  if (pick(vz2d_color, viewer_->getVz2dColor(), &c)) viewer_->changeVz2dColor(c);
}

void MiscSettings::setFogColor() {
  const QColor c = askColor(viewer_->getFogColor(), this, QString());
  if (!c.isValid()) return;
  viewer_->setFogColor(c);
  setButtonStyle(pb_fog_color, c);
}

void MiscSettings::setDefaxisLabels(bool on) { viewer_->changeDefaxisLabels(on); }
void MiscSettings::setOrthaxisLabels(bool on) { viewer_->changeOrthaxisLabels(on); }
// In changeAxisRadius() index 0 selects the radius edited by defaxisradius and index 1 the one
// edited by orthaxisradius; init() uses the same numbers.
void MiscSettings::setDefAxisRadius(double r) { viewer_->changeAxisRadius(0, static_cast<float>(r)); }
void MiscSettings::setOrthAxisRadius(double r) { viewer_->changeAxisRadius(1, static_cast<float>(r)); }
void MiscSettings::setOrthAxisLength(double l) { viewer_->changeOrthAxisLength(static_cast<float>(l)); }

// Serves both the fog box and init(). It does not set the box, so a direct caller has to bring
// that into line itself. The button is repainted from the view, whose fog colour may have changed
// since it was last painted.
void MiscSettings::setFogEnabled(bool on) {
  viewer_->setFogEnabled(on);
  pb_fog_color->setEnabled(on);
  setButtonStyle(pb_fog_color, viewer_->getFogColor());
}
