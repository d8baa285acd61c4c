/*
 * Keeps a tab of colours, tick boxes and sizes in step with what the viewer draws. One id from 0
 * to 9 ties together a colour button, a tick box and the viewer's own entry, and two signal
 * mappers turn a click on any of them into that id. init() paints the defaults and, once the
 * signals are connected, sends them to the viewer too; update() goes the other way and reads the
 * viewer's state into the widgets.
 */
#include "display/CpsConfig.h"

#include <QSignalMapper>

#include <cmath>

#include "commons/UsefullFunctions.h"
#include "display/DecimalPoint.h"
#include "viewer/Viewer.h"

namespace {
QColor defaultColour(int id) {
  // Id 0 is red, 1 to 4 are green and 5 to 9 are white.
  if (id == 0) return QColor(255, 0, 0);
  return id < 5 ? QColor(0, 255, 0) : QColor(255, 255, 255);
}
}  // namespace

CpsConfig::CpsConfig(Viewer* viewer, QWidget* parent) : QFrame(parent), viewer_(viewer) {
  setupUi(this);
  // Must follow setupUi(), as it looks for number boxes that already exist in the panel.
  useDecimalPoint(this);
  // init() runs before connectAll(), so here it fills the widgets and leaves the viewer alone.
  init();
  connectAll();
  // The view starts with other colours than the ones painted here: it takes
  // the painted ones, so that the tab shows what is drawn.
  for (int id = 0; id < 10; ++id) viewer_->changeCpBpColor(defaultColour(id), id);
}

CpsConfig::~CpsConfig() {
  // The mappers are created without a parent, so nothing else deletes them.
  delete colours_;
  delete shows_;
}

QPushButton* CpsConfig::colourButton(int id) const {
  // Ids 0 to 4 are the cp buttons and 5 to 9 the bond buttons. showBox() must keep the same order,
  // or a box would switch another kind than the one beside it.
  QPushButton* b[] = {cpcolor_1,   cpcolor_2,   cpcolor_3,   cpcolor_4,   cpcolor_5,
                      bondcolor_1, bondcolor_2, bondcolor_3, bondcolor_4, bondcolor_5};
  return id >= 0 && id < 10 ? b[id] : nullptr;
}

QCheckBox* CpsConfig::showBox(int id) const {
  QCheckBox* b[] = {cpshow_1,   cpshow_2,   cpshow_3,   cpshow_4,   cpshow_5,
                    bondshow_1, bondshow_2, bondshow_3, bondshow_4, bondshow_5};
  return id >= 0 && id < 10 ? b[id] : nullptr;
}

void CpsConfig::init() {
  for (int id = 0; id < 10; ++id) setButtonStyle(colourButton(id), defaultColour(id));
  for (int id = 0; id < 10; ++id) showBox(id)->setChecked(true);
  cpsize->setValue(0.2);
  bpthickness->setValue(3.0);
  ellipsoidCps->setCheckState(Qt::Unchecked);
  axisCps->setCheckState(Qt::Unchecked);
  for (QWidget* w : std::initializer_list<QWidget*>{bondshow_3, bondshow_4, bondshow_5, bondcolor_3, bondcolor_4,
                                                    bondcolor_5})
    w->hide();
  // The constructor's call stops here; later calls are resets.
  if (!connected_) return;
  // A reset brings every default to the view, the colours too.
  for (int id = 0; id < 10; ++id) {
    viewer_->changeCpBpColor(defaultColour(id), id);
    viewer_->changeCpBpShow(true, id);
  }
  viewer_->changeCpSize(cpsize->value());
  viewer_->changeBpthickness(bpthickness->value());
  viewer_->setEllipsoidCps(false);
  viewer_->setAxisCps(false);
  viewer_->updateView();
}

void CpsConfig::connectAll() {
  colours_ = new QSignalMapper;
  shows_ = new QSignalMapper;
  for (int id = 0; id < 10; ++id) colours_->setMapping(colourButton(id), id);
  for (int id = 0; id < 10; ++id) shows_->setMapping(showBox(id), id);
  for (int id = 0; id < 10; ++id) connect(colourButton(id), SIGNAL(clicked()), colours_, SLOT(map()));
  for (int id = 0; id < 10; ++id) connect(showBox(id), SIGNAL(toggled(bool)), shows_, SLOT(map()));
  connect(viewer_, SIGNAL(cpsEllipsoidChanged()), this, SLOT(tristateEllipsoid()));
  connect(viewer_, SIGNAL(cpsAxisChanged()), this, SLOT(tristateAxis()));
  connect(colours_, SIGNAL(mapped(int)), this, SLOT(changeColor(int)));
  connect(shows_, SIGNAL(mapped(int)), this, SLOT(changeShow(int)));
  connect(cpsize, SIGNAL(valueChanged(double)), viewer_, SLOT(changeCpSize(double)));
  connect(bpthickness, SIGNAL(valueChanged(double)), viewer_, SLOT(changeBpthickness(double)));
  connected_ = true;
}

void CpsConfig::update() {
  for (int id = 0; id < 10; ++id) setButtonStyle(colourButton(id), viewer_->getCpBpColor(id));
  for (int id = 0; id < 10; ++id) {
    QCheckBox* b = showBox(id);
    const bool on = viewer_->getCpBpShow(id);
    // setChecked() emits toggled() on a change, which calls changeShow() and writes to the viewer;
    // equal states are left alone.
    if (b->isChecked() == on)
      continue;
    b->setChecked(on);
  }
  // The boxes round and clamp: the view draws what they show.
  const double size = viewer_->getCpSize(), thickness = viewer_->getBpThickness();
  cpsize->setValue(size);
  bpthickness->setValue(thickness);
  // setValue() emits nothing when the box already shows the rounded number. With two decimals and
  // 0.20 on show, a viewer size of 0.204 leaves the box as it is, and this call is what brings the
  // viewer to 0.20.
  if (std::abs(cpsize->value() - size) > 1e-6) viewer_->changeCpSize(cpsize->value());
  if (std::abs(bpthickness->value() - thickness) > 1e-6) viewer_->changeBpthickness(bpthickness->value());
}

void CpsConfig::changeColor(int id) {
  if (id < 0 || id > 9) return;
  const QColor c = askColor(viewer_->getCpBpColor(id), this, QString());
  if (!c.isValid()) return;
  viewer_->changeCpBpColor(c, id);
  setButtonStyle(colourButton(id), c);
  viewer_->updateView();
}

void CpsConfig::changeShow(int id) {
  if (QCheckBox* b = showBox(id)) viewer_->changeCpBpShow(b->isChecked(), id);
}

// The viewer signals that the indicators changed on its side, so the box shows the partial state.
// clicked() is not emitted, and nothing goes back to the viewer.
void CpsConfig::tristateEllipsoid() { ellipsoidCps->setCheckState(Qt::PartiallyChecked); }
void CpsConfig::tristateAxis() { axisCps->setCheckState(Qt::PartiallyChecked); }

// Connected by setupUi() through its name, on_<object>_clicked, so renaming the slot or the box
// cuts the link.
void CpsConfig::on_ellipsoidCps_clicked(bool checked) {
  viewer_->setEllipsoidCps(checked);
  // Setting the partial state once makes Qt cycle the box through three states, so a click on an
  // empty box lands on partial, with checked true. It is moved on to ticked, which leaves the user
  // plain on and off.
  if (ellipsoidCps->checkState() == Qt::PartiallyChecked) ellipsoidCps->setCheckState(Qt::Checked);
}

void CpsConfig::on_axisCps_clicked(bool checked) {
  viewer_->setAxisCps(checked);
  if (axisCps->checkState() == Qt::PartiallyChecked) axisCps->setCheckState(Qt::Checked);
}
