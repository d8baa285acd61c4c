/*
 * Runs the panel that colours one map's surface by the values of a reference map. Choosing a
 * coloured map leads from map3dChanged to updateBoundMap, which saves the current chart, loads or
 * sets up the one for the new reference, and ends in applyValues. That checks the typed limits and
 * calls createTexture, which fills 256 RGBA texels and hands them to the coloured map. The
 * gradient editor holds the limits, positions and colours that these steps share, while coordOn
 * turns a reference value into a texture coordinate with the same limits.
 */
#include "maps/colorchart.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegExpValidator>
#include <QSignalMapper>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "commons/UsefullFunctions.h"
#include "maps/gradientFrame.h"
#include "maps/map3d.h"
#include "molecule/Atom.h"
#include "molecule/Molecule.h"
#include "viewer/Viewer.h"

namespace {
const int kStripeHues[16] = {0, 15, 30, 45, 60, 75, 90, 105, 120, 135, 155, 170, 190, 210, 225, 240};
// Used where colorOn_int finds no stripe: outside the reference map or for a value that has none.
const QColor kGrey(128, 128, 128, 255);

double extentOf(float mn, float mx) {
  const float d = mx - mn;
  return std::fabs(d) < 0.01f ? 0.1 : double(d);
}
}  // namespace

void Ui_colorchart::setupUi(QWidget* w) {
  w->setWindowTitle("Form");
  w->setToolTip(
      "<p>This tool allows to colour one surface (the active map) according to any other map (the reference map). "
      "</p><p>Use the black sliders on the colour gradient to modify the relationship between visible color and "
      "values of the reference map. </p><p>You can also change the min and max values of the reference map to take "
      "into account. If the visible map intersects values that are not in this range, its color will be set to "
      "grey.</p>");
  // Many widgets below are created without a parent; they get one when their layout is attached to
  // this one, and are then deleted with it.
  auto* top = new QVBoxLayout(w);
  auto named = [](QWidget* x, const QString& n) { x->setObjectName(n); };
  auto* r0 = new QGridLayout;
  r0->addWidget(new QLabel("Colored map : "), 0, 0);
  coloredmap = new QLabel("None");
  named(coloredmap, "coloredmap");
  QFont bold = coloredmap->font();
  bold.setBold(true);
  coloredmap->setFont(bold);
  r0->addWidget(coloredmap, 0, 1);
  r0->addWidget(new QLabel("Reference map :"), 1, 0);
  boundmap = new QLabel("None");
  named(boundmap, "boundmap");
  r0->addWidget(boundmap, 1, 1);
  top->addLayout(r0);
  auto* r1 = new QHBoxLayout;
  r1->addWidget(new QLabel("Reference Map\nmin & max "));
  minlabel = new QLineEdit("0");
  named(minlabel, "minlabel");
  symmetrizebutton = new QPushButton(">>");
  named(symmetrizebutton, "symmetrizebutton");
  symmetrizebutton->setMaximumWidth(40);
  maxlabel = new QLineEdit("0");
  named(maxlabel, "maxlabel");
  r1->addWidget(minlabel);
  r1->addWidget(symmetrizebutton);
  r1->addWidget(maxlabel);
  top->addLayout(r1);
  auto* r2 = new QHBoxLayout;
  specularcheck = new QCheckBox("Specular Light");
  named(specularcheck, "specularcheck");
  specularcheck->setChecked(true);
  nearestcheck = new QCheckBox("Nearest Texel");
  named(nearestcheck, "nearestcheck");
  r2->addWidget(specularcheck);
  r2->addWidget(nearestcheck);
  top->addLayout(r2);
  auto* r3 = new QHBoxLayout;
  r3->addWidget(new QLabel("Coloring style :"));
  typeradioButton = new QRadioButton("5-colours Gradient");
  named(typeradioButton, "typeradioButton");
  typeradioButton->setChecked(true);
  typeradioButton_2 = new QRadioButton("Colored Stripes");
  named(typeradioButton_2, "typeradioButton_2");
  r3->addWidget(typeradioButton);
  r3->addWidget(typeradioButton_2);
  top->addLayout(r3);

  gradientBox = new QGroupBox("5-colours Gradient");
  named(gradientBox, "gradientBox");
  auto* g = new QGridLayout(gradientBox);
  // Sits in the same grid cell as the gradient editor, which the constructor adds later across the
  // same six columns.
  hiddenframe = new QWidget(gradientBox);
  named(hiddenframe, "hiddenframe");
  g->addWidget(hiddenframe, 0, 0, 1, 6);
  color1values = new QLabel("0");
  color2values = new QLabel("0");
  color3values = new QLabel("0");
  named(color1values, "color1values");
  named(color2values, "color2values");
  named(color3values, "color3values");
  g->addWidget(new QLabel("Values < "), 1, 0);
  g->addWidget(color1values, 1, 1);
  g->addWidget(new QLabel("Value = "), 1, 2);
  g->addWidget(color2values, 1, 3);
  g->addWidget(new QLabel("Values > "), 1, 4);
  g->addWidget(color3values, 1, 5);
  // Addresses of the members, so that the loop can create the five buttons. Object names count
  // from 0, captions from 1: color0button reads "Color 1".
  QPushButton** cb[5] = {&color0button, &color1button, &color2button, &color3button, &color4button};
  auto* r5 = new QHBoxLayout;
  for (int k = 0; k < 5; ++k) {
    *cb[k] = new QPushButton(QString("Color %1").arg(k + 1));
    named(*cb[k], QString("color%1button").arg(k));
    r5->addWidget(*cb[k]);
  }
  g->addLayout(r5, 2, 0, 1, 6);
  blacklinescheck_grad = new QCheckBox("Draw black lines between contours");
  named(blacklinescheck_grad, "blacklinescheck_grad");
  contourscheck_grad = new QCheckBox("Force visible contours");
  named(contourscheck_grad, "contourscheck_grad");
  g->addWidget(blacklinescheck_grad, 3, 0, 1, 3);
  g->addWidget(contourscheck_grad, 3, 3, 1, 3);
  top->addWidget(gradientBox);

  stripesBox = new QGroupBox("Colored Stripes");
  named(stripesBox, "stripesBox");
  // Set by hand because the gradient button was checked before the connections at the end of this
  // method exist.
  stripesBox->setEnabled(false);
  auto* s = new QGridLayout(stripesBox);
  s->addWidget(new QLabel("Colors:     "), 0, 0);
  s->addWidget(new QLabel("Transp.:"), 1, 0);
  for (int k = 0; k < 16; ++k) {
    stripesColor[k] = new QPushButton;
    named(stripesColor[k], QString("stripesColor_%1").arg(k + 1));
    transpcheck[k] = new QCheckBox;
    named(transpcheck[k], QString("transpcheck_%1").arg(k + 1));
    transpcheck[k]->setMaximumWidth(25);
    s->addWidget(stripesColor[k], 0, k + 1);
    s->addWidget(transpcheck[k], 1, k + 1);
  }
  blacklinescheck = new QCheckBox("Draw black lines between distinct colours");
  named(blacklinescheck, "blacklinescheck");
  s->addWidget(blacklinescheck, 2, 0, 1, 9);
  gradcolbutton = new QPushButton("Use gradient colors");
  named(gradcolbutton, "gradcolbutton");
  gradcolbutton->setFixedSize(161, 23);
  s->addWidget(gradcolbutton, 2, 9, 1, 8);
  colorintegercheck = new QCheckBox("Color according to integer map");
  named(colorintegercheck, "colorintegercheck");
  s->addWidget(colorintegercheck, 3, 0, 1, 9);
  top->addWidget(stripesBox);

  auto* r9 = new QHBoxLayout;
  applychartbutton = new QPushButton("Apply");
  named(applychartbutton, "applychartbutton");
  resetchartbutton = new QPushButton("Reset");
  named(resetchartbutton, "resetchartbutton");
  for (QPushButton* b : {applychartbutton, resetchartbutton}) b->setMinimumHeight(30);
  r9->addWidget(applychartbutton);
  r9->addWidget(resetchartbutton);
  top->addLayout(r9);
  // Each radio button disables the other style's box while it is checked. The two share a parent
  // and so exclude each other, which leaves one box enabled.
  QObject::connect(typeradioButton, &QRadioButton::toggled, stripesBox, &QWidget::setDisabled);
  QObject::connect(typeradioButton_2, &QRadioButton::toggled, gradientBox, &QWidget::setDisabled);
}

colorchart::colorchart(Viewer* v, QWidget* parent) : QWidget(parent), viewer(v) {
  setObjectName("color chart");
  ui.setupUi(this);
  // An optional sign, then digits with an optional point: 3, -1.5 and .5 pass, while a closing
  // point or an exponent does not.
  const QRegExp number_re("^[-+]?\\d*\\.?\\d+$");
  ui.minlabel->setValidator(new QRegExpValidator(number_re, ui.minlabel));
  ui.maxlabel->setValidator(new QRegExpValidator(number_re, ui.maxlabel));
  // Has no parent, so the destructor must delete it.
  stripeMapper = new QSignalMapper;
  gradientEditor = new gradientFrame(ui.gradientBox);
  gradientEditor->setFixedHeight(40);
  gradientEditor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  static_cast<QGridLayout*>(ui.gradientBox->layout())->addWidget(gradientEditor, 0, 0, 1, 6);
  coloredMap = nullptr;
  // Needs the editor and the mapper created above. It runs before connectAll, so the defaults it
  // sets reach none of this class's slots.
  initChart();
  connectAll();
}

colorchart::~colorchart() {
  delete stripeMapper;
  // The editor is also a child of the gradient box. Deleting it here takes it out of its parent's
  // list, so it is not deleted again with the box.
  delete gradientEditor;
}

void colorchart::connectAll() {
  connect(ui.symmetrizebutton, &QPushButton::clicked, this, &colorchart::symmetrizevalues);
  connect(ui.resetchartbutton, &QPushButton::clicked, this, &colorchart::resetChart);
  connect(ui.specularcheck, &QCheckBox::toggled, this, &colorchart::setSpecularLights);
  connect(ui.nearestcheck, &QCheckBox::toggled, this, &colorchart::setNearestTexel);
  connect(ui.colorintegercheck, &QCheckBox::toggled, this, &colorchart::setColorInt);
  connect(ui.color0button, &QPushButton::clicked, this, &colorchart::changeColor0);
  connect(ui.color1button, &QPushButton::clicked, this, &colorchart::changeColor1);
  connect(ui.color2button, &QPushButton::clicked, this, &colorchart::changeColor2);
  connect(ui.color3button, &QPushButton::clicked, this, &colorchart::changeColor3);
  connect(ui.color4button, &QPushButton::clicked, this, &colorchart::changeColor4);
  connect(ui.minlabel, &QLineEdit::editingFinished, this, &colorchart::applyValues);
  connect(ui.maxlabel, &QLineEdit::editingFinished, this, &colorchart::applyValues);
  connect(gradientEditor, &gradientFrame::gradientChanged, this, &colorchart::updateChartFromGradient);
  connect(gradientEditor, &gradientFrame::valueChanged, this, &colorchart::valueChanged);
  connect(ui.applychartbutton, &QPushButton::clicked, this, &colorchart::applyValues);
  // Slots run in the order they were connected, so applyValues has rebuilt the texture before the
  // viewer hears of the change.
  connect(ui.applychartbutton, &QPushButton::clicked, this, [this] {
    if (viewer) viewer->mapGradientChanged();
  });
  connect(ui.gradcolbutton, &QPushButton::clicked, this, &colorchart::transferGradColors);
  for (int k = 0; k < 16; ++k)
    connect(ui.stripesColor[k], &QPushButton::clicked, stripeMapper, QOverload<>::of(&QSignalMapper::map));
  // The mapper sends the index that initChart gave each button, so one slot serves all sixteen
  // stripes.
  connect(stripeMapper, &QSignalMapper::mappedInt, this, &colorchart::changeStripeColor);
}

void colorchart::resetstripesconfig() {
  for (int k = 0; k < 16; ++k) {
    stripeColors[k] = QColor::fromHsv(kStripeHues[k], 255, 255);
    setButtonStyle(ui.stripesColor[k], stripeColors[k]);
    ui.transpcheck[k]->setChecked(false);
  }
}

void colorchart::paintButtons() {
  QPushButton* cb[5] = {ui.color0button, ui.color1button, ui.color2button, ui.color3button, ui.color4button};
  for (int k = 0; k < 5; ++k) setButtonStyle(cb[k], gradientEditor->colors[k]);
}

// Puts the panel back into its state without a reference, disabled and with read-only limits. The
// coloured map and the saved charts are left alone, so a chart stored before this call can be
// loaded again.
void colorchart::initChart() {
  resetstripesconfig();
  ui.coloredmap->setText("None");
  ui.boundmap->setText("None");
  ui.minlabel->setText("0");
  ui.maxlabel->setText("0");
  for (QLabel* l : {ui.color1values, ui.color2values, ui.color3values}) l->setText("0.0");
  gradientEditor->InitGradient();
  paintButtons();
  setValuesReadonly(true);
  // Calling this again with the same button only replaces its index, so repeated resets do no
  // harm.
  for (int k = 0; k < 16; ++k) stripeMapper->setMapping(ui.stripesColor[k], k);
  ui.specularcheck->setChecked(true);
  ui.colorintegercheck->setChecked(false);
  ui.typeradioButton->setChecked(true);
  ui.stripesBox->setEnabled(false);
  setEnabled(false);
}

void colorchart::setValuesReadonly(bool on) {
  ui.minlabel->setReadOnly(on);
  ui.maxlabel->setReadOnly(on);
}

// The label's text is the link to the reference map: it is looked up by name on every call and no
// pointer is kept. An empty name, "none" in any case or a missing viewer gives null.
map3d* colorchart::getBoundMap() {
  const QString name = ui.boundmap->text().trimmed();
  if (name.isEmpty() || name.compare("none", Qt::CaseInsensitive) == 0 || !viewer) return nullptr;
  return viewer->getMap3D(name);
}

// Position of the reference value between the limits: with mapmin -2 and extend 4, a value of 1
// gives 0.75. Points outside the reference map get the middle, 0.5. Values beyond the limits give
// results below 0 or above 1, as nothing is clamped here.
float colorchart::coordOn(const map3d* bound, float x, float y, float z) const {
  const arma::fvec3 p{x, y, z};
  if (!bound || !bound->is_inMapVolume(p)) return 0.5f;
  const float v = float(bound->get_gridval_trilineaire_nocheck(p));
  return float((double(v) - gradientEditor->mapmin) / gradientEditor->extend);
}

// The stripe is chosen by the value's place in integerValues, not by the value itself: with the
// list 0, 6, 8 a grid value of 8 takes the third stripe. Values past the sixteenth entry get grey.
QColor colorchart::colorOn_int(const map3d* bound, float x, float y, float z) const {
  const arma::fvec3 p{x, y, z};
  if (!bound || !bound->is_inMapVolume(p)) return kGrey;
  const int k = int(float(bound->get_gridval_nearest_nocheck(p)));
  for (std::size_t i = 0; i < bound->integerValues.size() && i < 16; ++i)
    if (bound->integerValues[i] == k) return stripeColors[i];
  return kGrey;
}

// Looks the reference up by name for each point; coordOn takes a map that has already been found.
float colorchart::getCoordFromGrad(float x, float y, float z) { return coordOn(getBoundMap(), x, y, z); }

QColor colorchart::getColorFromGrad_int(float x, float y, float z) { return colorOn_int(getBoundMap(), x, y, z); }

bool colorchart::getTranspState(int s) const { return s >= 0 && s < 16 && ui.transpcheck[s]->isChecked(); }

// Builds the texture from the editor's image or the stripes, depending on the checked style, then
// passes it and the legend data to the coloured map. Changes to the colours or line options reach
// the surface through this method.
void colorchart::createTexture() {
  const QImage& img = gradientEditor->gradientImage;
  // Reads the middle row of the gradient image at fraction f of its width, held inside the image
  // at both ends. Without an image the colour is black.
  auto sample = [&img](double f) {
    if (img.isNull()) return QColor(Qt::black);
    const int x = std::min(img.width() - 1, int(float(img.width()) * float(f)));
    return img.pixelColor(std::max(0, x), img.height() / 2);
  };
  auto put = [this](int t, const QColor& c, int alpha) {
    texels[4 * t] = (unsigned char)c.red();
    texels[4 * t + 1] = (unsigned char)c.green();
    texels[4 * t + 2] = (unsigned char)c.blue();
    texels[4 * t + 3] = (unsigned char)alpha;
  };
  const bool gradientStyle = ui.typeradioButton->isChecked();
  if (gradientStyle) {
    const bool lines = ui.blacklinescheck_grad->isChecked(), bands = ui.contourscheck_grad->isChecked();
    if (lines || bands) {
      // 32 flat bands of 8 texels, each in the colour sampled at its start. Band 3 fills texels 24
      // to 31, and with lines on texel 31 is black.
      for (int b = 0; b < 32; ++b) {
        const QColor c = sample((b / 32.0) * 0.99);
        for (int t = 0; t < 8; ++t) put(8 * b + t, lines && t == 7 ? QColor(Qt::black) : c, 255);
      }
    } else {
      // A smooth gradient has one sample per texel: texel 128 reads the image at 0.495 of its
      // width.
      for (int i = 0; i < 256; ++i) put(i, sample((i / 256.0) * 0.99), 255);
    }
  } else {
    const bool lines = ui.blacklinescheck->isChecked();
    // 16 stripes of 16 texels: stripe 2 fills texels 32 to 47. A transparent stripe keeps its
    // colour and gets alpha 0.
    for (int s = 0; s < 16; ++s) {
      const int alpha = getTranspState(s) ? 0 : 255;
      for (int t = 0; t < 16; ++t) {
        QColor c = stripeColors[s];
        // The line goes on a stripe's last texel, and only where the next colour differs. Testing
        // s < 15 first keeps the index s + 1 inside the array. The line takes its stripe's alpha,
        // so it vanishes with a transparent stripe.
        if (lines && s < 15 && t == 15 && stripeColors[s] != stripeColors[s + 1]) c = Qt::black;
        put(16 * s + t, c, alpha);
      }
    }
  }
  // The texels are filled even without a coloured map; the rest needs one.
  if (!coloredMap) return;
  coloredMap->set_texture(texels);
  const double mn = gradientEditor->mapmin, ext = gradientEditor->extend;
  if (gradientStyle) {
    for (int k = 0; k < 5; ++k) {
      // Ticks are stored as pairs of value and position. Position 0.25 with mapmin -2 and extend 4
      // gives the pair -1, 0.25.
      coloredMap->legendTicks[2 * k] = float(gradientEditor->gradPos[k] * ext + mn);
      coloredMap->legendTicks[2 * k + 1] = float(gradientEditor->gradPos[k]);
    }
  } else {
    // Stripes have equal widths, so their ticks sit at fixed quarters and ignore the slider
    // positions.
    const double v[5] = {mn, mn + 0.25 * ext, mn + 0.5 * ext, mn + 3 * ext * 0.25, gradientEditor->mapmax};
    for (int k = 0; k < 5; ++k) {
      coloredMap->legendTicks[2 * k] = float(v[k]);
      coloredMap->legendTicks[2 * k + 1] = float(0.25 * k);
    }
  }
  if (viewer) {
    coloredMap->legendWidth = float(viewer->width());
    coloredMap->legendHeight = float(viewer->height());
  }
}

// Takes the typed limits into the editor if they are numbers, lie within the reference map's own
// range and are in order. Otherwise the previous limits come back into the fields.
void colorchart::applyValues() {
  if (!coloredMap) return;
  const float oldMin = float(gradientEditor->mapmin), oldMax = float(gradientEditor->mapmax);
  bool okMax = false, okMin = false;
  float newMax = ui.maxlabel->text().toFloat(&okMax);
  float newMin = ui.minlabel->text().toFloat(&okMin);
  // The texture is rebuilt even when the limits are refused, so new stripe colours, transparency
  // or line options still take effect.
  auto putBack = [&] {
    ui.minlabel->setText(QString::number(double(oldMin), 'g', 6));
    ui.maxlabel->setText(QString::number(double(oldMax), 'g', 6));
    createTexture();
  };
  if (!okMax || !okMin) {
    putBack();
    return;
  }
  // A limit outside the map's range falls back to the last accepted one, not to the map's own:
  // with a range up to 5 and a current maximum of 3, typing 7 gives 3.
  if (double(newMax) > gradientEditor->originalMapmax) {
    qWarning() << " Map max value must be less than " << gradientEditor->originalMapmax;
    ui.maxlabel->setText(QString::number(double(oldMax), 'g', 6));
    newMax = oldMax;
  }
  if (gradientEditor->originalMapmin > double(newMin)) {
    qWarning() << " Map min value must be more than " << gradientEditor->originalMapmin;
    ui.minlabel->setText(QString::number(double(oldMin), 'g', 6));
    newMin = oldMin;
  }
  // Tested after both fallbacks, since replacing one limit can put the pair out of order. Equal
  // limits pass, and extentOf then supplies a width of 0.1.
  if (newMin > newMax) {
    qWarning() << " Map max value is less than map min! ";
    putBack();
    return;
  }
  gradientEditor->setMapmax(newMax);
  gradientEditor->setMapmin(newMin);
  gradientEditor->setExtend(float(extentOf(newMin, newMax)));
  gradientEditor->updateGradient();
  // Comes last because it reads the limits, extend and slider positions back from the editor.
  createTexture();
}

// Switches the panel to another reference map. An empty name changes nothing, "none" resets and
// disables the panel, and an unknown map is reported.
void colorchart::updateBoundMap(QString name) {
  if (name.isEmpty()) return;
  // Must come before anything below overwrites the editor, which still holds the chart of the
  // previous reference.
  saveChart();
  if (name.trimmed().compare("none", Qt::CaseInsensitive) == 0) {
    initChart();
    return;
  }
  setEnabled(true);
  setValuesReadonly(false);
  const QString id = name.trimmed();
  map3d* m = viewer ? viewer->getMap3D(id) : nullptr;
  if (!m) {
    qCritical() << " updateBoundMap : Something went wrong between ColorChart and Map3D... " << "\n";
    return;
  }
  const float mn = float(m->valMin), mx = float(m->valMax);
  if (loadChart(id)) {
    // loadChart has set the original limits to the saved ones. The map's full range replaces them
    // here, so a range narrowed earlier can be widened again.
    gradientEditor->setOriginalMapmax(mx);
    gradientEditor->setOriginalMapmin(mn);
  } else {
    gradientEditor->setMapmax(mx);
    gradientEditor->setMapmin(mn);
    gradientEditor->setExtend(float(extentOf(mn, mx)));
    gradientEditor->setOriginalMapmax(mx);
    gradientEditor->setOriginalMapmin(mn);
    gradientEditor->setBoundMap(id);
    // A first-time reference starts with its full range and evenly spaced sliders; the gradient
    // colours stay as the editor has them.
    const float pos[5] = {0, 0.25f, 0.5f, 0.75f, 1};
    for (int k = 0; k < 5; ++k) gradientEditor->setGradPos(k, pos[k]);
    gradientEditor->updateGradient();
  }
  // Reads the limits from the text fields, so these must show the new reference's limits by now;
  // updateChartFromGradient is what copies them there.
  applyValues();
}

// Takes an index into the viewer's map list; a negative one means no map and disables the panel.
// The index is checked against the list's size before the lookup.
void colorchart::map3dChanged(int index) {
  if (index < 0) {
    ui.coloredmap->setText("None");
    setEnabled(false);
    return;
  }
  map3d* m = viewer && index < viewer->getMapList().size() ? viewer->getMap3D(index) : nullptr;
  if (!m) {
    qCritical() << " in map3dChanged. Got NULL map. This should not have happened ! ";
    ui.coloredmap->setText("None");
    setEnabled(false);
    return;
  }
  // Must be set before updateBoundMap, because applyValues does nothing without a coloured map.
  coloredMap = m;
  updateBoundMap(m->maplist1->currentText().trimmed());
  // Set after updateBoundMap, since initChart writes "None" into this label when the reference is
  // "none".
  ui.coloredmap->setText(m->mapName);
}

// Sets the maximum to the negated minimum: -2 gives 2. Changing the text from code does not emit
// editingFinished, so the new limit waits for the next applyValues.
void colorchart::symmetrizevalues() {
  ui.maxlabel->setText(QString::number(-double(ui.minlabel->text().toFloat()), 'g', 6));
}

// Restores default colours, positions and the reference map's full range. It does not call
// createTexture itself, so the surface gets the new colours with Apply. Without a reference map it
// does nothing.
void colorchart::resetChart() {
  if (ui.boundmap->text().trimmed().compare("none", Qt::CaseInsensitive) == 0) return;
  map3d* m = getBoundMap();
  if (!m) return;
  resetstripesconfig();
  ui.typeradioButton->setChecked(true);
  ui.specularcheck->setChecked(true);
  ui.nearestcheck->setChecked(false);
  ui.colorintegercheck->setChecked(false);
  const float pos[5] = {0, 0.25f, 0.5f, 0.75f, 1};
  const QColor col[5] = {Qt::green, Qt::red, Qt::white, Qt::blue, Qt::yellow};
  for (int k = 0; k < 5; ++k) {
    gradientEditor->setGradPos(k, pos[k]);
    gradientEditor->setColor(k, col[k]);
  }
  const float mx = float(m->valMax), mn = float(m->valMin);
  gradientEditor->repaint();
  gradientEditor->setMapmax(mx);
  gradientEditor->setMapmin(mn);
  gradientEditor->setOriginalMapmax(mx);
  gradientEditor->setOriginalMapmin(mn);
  gradientEditor->setExtend(float(extentOf(mn, mx)));
  gradientEditor->updateGradient();
}

void colorchart::redraw() {
  if (viewer) viewer->update();
}

void colorchart::setSpecularLights(bool on) {
  if (!coloredMap) return;
  // Set on the coloured map itself, not in the texture, so a redraw shows it without Apply.
  coloredMap->specularLights = on;
  redraw();
}

void colorchart::setNearestTexel(bool on) {
  if (!coloredMap) return;
  coloredMap->nearestTexel = on;
  redraw();
}

void colorchart::setColorInt(bool on) {
  if (!coloredMap) return;
  coloredMap->colorInt = on;
  // Switching integer colouring on overwrites the stripe colours; switching it off leaves them as
  // they are.
  if (ui.colorintegercheck->isChecked()) setIntegerColors();
  redraw();
}

void colorchart::changeColor(int k) {
  const QColor c = QColorDialog::getColor(gradientEditor->colors[k], this, "");
  // A cancelled dialog returns an invalid colour, and the old one stays.
  if (!c.isValid()) return;
  gradientEditor->setColor(k, c);
  gradientEditor->updateGradient();
}

void colorchart::changeStripeColor(int i) {
  qDebug() << " Changing color of stripe " << i + 1;
  const QColor c = QColorDialog::getColor(stripeColors[i], this, "");
  if (!c.isValid()) return;
  // Changes just the stored colour and the button; the texture follows at the next createTexture.
  stripeColors[i] = c;
  setButtonStyle(ui.stripesColor[i], c);
}

// Shows the value under a slider while it moves: f = 0.75 with extend 4 and mapmin -2 reads 1.00.
// Bars 1 to 3 have a label, the two end positions have none.
void colorchart::valueChanged(float f, int bar) {
  if (gradientEditor->boundMap.compare("none", Qt::CaseInsensitive) == 0) return;
  QLabel* labels[3] = {ui.color1values, ui.color2values, ui.color3values};
  if (bar >= 1 && bar <= 3)
    labels[bar - 1]->setText(QString::number(double(f) * gradientEditor->extend + gradientEditor->mapmin, 'f', 2));
}

// Copies the editor's state into the form, never the other way. getBoundMap reads the name and
// applyValues the limits from the widgets filled here, so both depend on this slot having run
// after a change of reference.
void colorchart::updateChartFromGradient() {
  ui.boundmap->setText(gradientEditor->boundMap);
  QLabel* labels[3] = {ui.color1values, ui.color2values, ui.color3values};
  for (int k = 0; k < 3; ++k)
    labels[k]->setText(
        QString::number(gradientEditor->gradPos[k + 1] * gradientEditor->extend + gradientEditor->mapmin, 'f', 3));
  ui.minlabel->setText(QString::number(gradientEditor->mapmin, 'g', 6));
  ui.maxlabel->setText(QString::number(gradientEditor->mapmax, 'g', 6));
  paintButtons();
}

void colorchart::transferGradColors() {
  if (ui.colorintegercheck->isChecked()) ui.colorintegercheck->setChecked(false);
  const QImage& img = gradientEditor->gradientImage;
  if (img.isNull()) return;
  const int w = img.width(), h = img.height();
  for (int k = 0; k < 16; ++k) {
    // Spreads the sixteen samples over about 99 % of the image: at a width of 400, stripe index 5
    // reads column 132 and index 15 column 396.
    const int x = k == 0 ? 0 : std::min(w - 1, int(float(w) * float(k * 0.0660002026)));
    stripeColors[k] = img.pixelColor(x, h / 2);
    setButtonStyle(ui.stripesColor[k], stripeColors[k]);
  }
}

// Stripe i colours the i-th distinct value of the integer grid with the
// colour of the i-th species by atomic number; values beyond the species
// of the molecule are white.
void colorchart::setIntegerColors() {
  qDebug() << "setting integer colros";
  Molecule* mol = viewer ? viewer->getMol() : nullptr;
  map3d* bound = getBoundMap();
  QList<int> z;
  if (mol)
    for (const QString& e : mol->getElementList()) {
      const atomProperties* p = Atom::properties.value(e, nullptr);
      if (p) z << p->atomicNumber;
    }
  // Ascending order decides which stripe a species gets.
  std::sort(z.begin(), z.end());
  // Zero without a reference map, which also keeps the code below from reading its values through
  // a null pointer.
  const int n = bound ? int(bound->integerValues.size()) : 0;
  if (ui.blacklinescheck->isChecked()) ui.blacklinescheck->setChecked(false);
  auto colourOfZ = [mol](int atomicNumber) -> QColor {
    if (!mol) return Qt::white;
    const int count = mol->getAdjencyList()->size();
    // The first atom found with this atomic number gives the colour for its whole species; if
    // there is none, the stripe is white.
    for (int number = 0; number <= count; ++number) {
      Atom* a = mol->getAtom2(number);
      if (a && a->getProperties() && a->getProperties()->atomicNumber == atomicNumber) return a->getColor();
    }
    return Qt::white;
  };
  int counter = 0;
  // A first value of 0 takes no species. With values 0, 1, 2 and atomic numbers 6 and 8, stripe 1
  // is white, stripe 2 gets the colour of 6 and stripe 3 that of 8. With values 1, 2 the species
  // start at stripe 1.
  if (n > 0 && bound->integerValues[0] != 0 && !z.isEmpty()) {
    stripeColors[0] = colourOfZ(z[0]);
    counter = 1;
  } else {
    stripeColors[0] = Qt::white;
  }
  for (int k = 2; k <= 9; ++k) {
    // k counts stripes from 1, so n < k means that there is no k-th value. counter moves on only
    // when a species is used.
    if (n < k || counter >= z.size()) {
      stripeColors[k - 1] = Qt::white;
    } else {
      stripeColors[k - 1] = colourOfZ(z[counter]);
      ++counter;
    }
  }
  // Species colours end at stripe 9, however many values the map has.
  for (int k = 10; k <= 16; ++k) stripeColors[k - 1] = Qt::white;
  for (int k = 0; k < 16; ++k) setButtonStyle(ui.stripesColor[k], stripeColors[k]);
}

// ---- Saved charts -------------------------------------------------------------

void colorchart::saveChart() {
  // The chart is filed under the editor's reference name, one per name. Without a reference there
  // is nothing to store.
  const QString name = gradientEditor->boundMap;
  if (name.isEmpty() || name.compare("none", Qt::CaseInsensitive) == 0) return;
  // The original limits are not stored, because updateBoundMap takes them from the map again.
  ChartSettings c;
  c.boundMap = name;
  c.mapmin = gradientEditor->mapmin;
  c.mapmax = gradientEditor->mapmax;
  for (int k = 0; k < 5; ++k) {
    c.colors[k] = gradientEditor->colors[k];
    c.gradPos(arma::uword(k)) = float(gradientEditor->gradPos[k]);
  }
  for (int s = 0; s < 16; ++s) {
    c.stripeColors[s] = stripeColors[s];
    c.stripeTransparent[s] = ui.transpcheck[s]->isChecked();
  }
  // 1 is the gradient, 2 the stripes; loadChart leaves the style alone for anything else.
  c.coloringStyle = ui.typeradioButton->isChecked() ? 1 : ui.typeradioButton_2->isChecked() ? 2 : 0;
  c.blackLinesGradient = ui.blacklinescheck_grad->isChecked();
  c.forceContours = ui.contourscheck_grad->isChecked();
  c.blackLinesStripes = ui.blacklinescheck->isChecked();
  c.specular = ui.specularcheck->isChecked();
  c.nearest = ui.nearestcheck->isChecked();
  bool found = false;
  for (ChartSettings& s : savedCharts)
    if (s.boundMap.trimmed() == name.trimmed()) {
      // Saving again replaces the earlier chart, so the list grows only with new names.
      s = c;
      found = true;
      break;
    }
  if (!found) {
    qDebug() << " adding save";
    savedCharts << c;
  }
  qDebug() << " Got " << savedCharts.size() << " saved charts : ";
  for (const ChartSettings& s : savedCharts) qDebug() << s.boundMap;
}

// Puts a saved chart back into the editor and the widgets. False means that none exists for this
// name, and nothing has been changed; updateBoundMap then sets up defaults.
bool colorchart::loadChart(QString name) {
  const ChartSettings* c = nullptr;
  for (const ChartSettings& s : savedCharts)
    if (s.boundMap == name) {
      // Points into savedCharts, so nothing called below may add to or remove from that list.
      c = &s;
      break;
    }
  if (!c) return false;
  gradientEditor->setBoundMap(c->boundMap);
  gradientEditor->setMapmin(float(c->mapmin));
  gradientEditor->setMapmax(float(c->mapmax));
  gradientEditor->setOriginalMapmax(float(c->mapmax));
  gradientEditor->setOriginalMapmin(float(c->mapmin));
  gradientEditor->setExtend(float(c->mapmax - c->mapmin));
  for (int k = 0; k < 5; ++k) {
    gradientEditor->setGradPos(k, c->gradPos(arma::uword(k)));
    gradientEditor->setColor(k, c->colors[k]);
  }
  gradientEditor->updateGradient();
  if (c->coloringStyle == 1) {
    ui.typeradioButton->setChecked(true);
    // The boxes are set directly too, because a button that is already checked emits no toggled
    // signal.
    ui.stripesBox->setEnabled(false);
    ui.gradientBox->setEnabled(true);
  } else if (c->coloringStyle == 2) {
    ui.typeradioButton_2->setChecked(true);
    ui.stripesBox->setEnabled(true);
    ui.gradientBox->setEnabled(false);
  }
  for (int s = 0; s < 16; ++s) {
    stripeColors[s] = c->stripeColors[s];
    setButtonStyle(ui.stripesColor[s], stripeColors[s]);
    ui.transpcheck[s]->setChecked(c->stripeTransparent[s]);
  }
  ui.blacklinescheck_grad->setChecked(c->blackLinesGradient);
  ui.blacklinescheck->setChecked(c->blackLinesStripes);
  ui.contourscheck_grad->setChecked(c->forceContours);
  // A change of state here runs the connected slot, which writes to the coloured map at once; that
  // pointer must already be the new map.
  ui.specularcheck->setChecked(c->specular);
  ui.nearestcheck->setChecked(c->nearest);
  return true;
}
