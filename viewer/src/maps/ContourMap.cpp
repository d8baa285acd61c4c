// The contour plotter's tab: form, validators, the settings copied into the
// drawing area, the range guard and the report to the plotter.
#include "maps/ContourMap.h"

#include <QColorDialog>
#include <QDebug>
#include <QFontDialog>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegExpValidator>
#include <QResizeEvent>

#include "commons/UsefullFunctions.h"

namespace {

// A filled arrow head pointing up, rotated by the given angle (degrees).
QIcon arrowIcon(int degrees) {
  QPixmap pm(20, 20);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing, true);
  // With the origin moved to the pixmap's centre, the head turns about its own middle. The y axis
  // points down, so the tip at y = -7 faces up and positive angles turn clockwise: 90 points
  // right, 270 left.
  p.translate(10, 10);
  p.rotate(degrees);
  QPainterPath path;
  path.moveTo(0, -7);
  path.lineTo(7, 4);
  path.lineTo(-7, 4);
  path.closeSubpath();
  p.fillPath(path, QColor(40, 40, 40));
  return QIcon(pm);
}

}  // namespace

// The order matters: init fills the form while nothing is connected, and connectAll needs the area
// to exist. An unreadable grid leaves status false and the range and labels unfilled, so the
// creator must test getStatus first.
ContourMap::ContourMap(float step, float step2, QColor pos, QColor neg, QColor zero, QColor bondAxis, QString file,
                       QWidget* parent)
    : QWidget(parent) {
  setupUi(this);
  init(step, step2, pos, neg, zero, bondAxis);
  status = true;
  gridfile = file;
  area = new ContourArea(this);
  area->setObjectName("contourarea");
  connectAll();
  status = area->readGrid(file);
  if (!status) return;
  tooltab->setCurrentIndex(0);
  commentlabel->setText(area->comment);
  // From here on setText fires textChanged and plotmap runs on a half-filled form. An empty maxval
  // would read as 0, so a gridMin above 0 would first pass through plotmap's range guard.
  minval->setText(QString::number(area->gridMin, 'g', 6));
  maxval->setText(QString::number(area->gridMax, 'g', 6));
  LabelsList->addItems(area->getLabels());
  plotmap();
}

// No grid is read, so status stays true and the range fields get equal placeholders, which pass
// plotmap's min > max test.
ContourMap::ContourMap(float step, float step2, QColor pos, QColor neg, QColor zero, QColor bondAxis, QImage image,
                       QWidget* parent)
    : QWidget(parent) {
  setupUi(this);
  init(step, step2, pos, neg, zero, bondAxis);
  gridfile = "none";
  area = new ContourArea(this);
  status = true;
  connectAll();
  tooltab->setCurrentIndex(1);
  commentlabel->setText("2D texture map from map slice tool");
  minval->setText("0.0");
  maxval->setText("0.0");
  contours->setText("17");
  plotImage(image);
}

// Must run before connectAll: the texts set here would otherwise fire plotmap, and syncparams
// would write through an area that is still null.
void ContourMap::init(float step, float step2, QColor pos, QColor neg, QColor zero, QColor bondAxis) {
  const QRegExp number("^[-+]?\\d*\\.?\\d+$");
  // Each field gets its own validator, owned by the tab. The pattern takes "12", "-.5" and "0.05"
  // but no exponent; it restrains typing only, not setText. The increment field is left out
  // because it holds a list separated by spaces.
  for (QLineEdit* e : {contourlvl, minval, maxval, multiplier, base, exp_max, exp_min, contours})
    e->setValidator(new QRegExpValidator(number, this));
  for (QLineEdit* e : {multiplier, increment, base, exp_max, exp_min, contours}) e->setEnabled(false);
  linewspin_4->setValue(2);
  posColor = pos;
  negColor = neg;
  zeroColor = zero;
  bondAxisColor = bondAxis;
  atomColor = cpColor = atomLabelsColor = cpLabelsColor = QColor(Qt::black);
  atomFont = cpFont = QFont("Arial", 12, 75, false);
  contourStep = step;
  contourStep2 = step2;
  dashedcheck_3->setChecked(true);
  contourlvl->setText(QString::number(step, 'g', 6));
  setButtonStyle(PosContColorButton, pos);
  setButtonStyle(NegContColorButton, neg);
  setButtonStyle(ZeroContColorButton, zero);
  setButtonStyle(BondAxisColorButton, bondAxis);
  for (QPushButton* b : {atomColorButton, CPColorButton, AtomLabelsColorButton, CPLabelsColorButton})
    setButtonStyle(b, Qt::black);
  upButton->setIcon(arrowIcon(0));
  rightButton->setIcon(arrowIcon(90));
  downButton->setIcon(arrowIcon(180));
  leftButton->setIcon(arrowIcon(270));
  // plotmap restarts this timer on each call, which pushes the repaint back: calls at 0, 20 and 40
  // ms give one repaint at about 70 ms.
  repaintTimer_.setSingleShot(true);
  repaintTimer_.setInterval(30);
}

// Call it once per tab, after the area is created: a second call would double the connections and
// run every slot twice.
void ContourMap::connectAll() {
  connect(PosContColorButton, &QPushButton::clicked, this, &ContourMap::setPosContColor);
  connect(NegContColorButton, &QPushButton::clicked, this, &ContourMap::setNegContColor);
  connect(ZeroContColorButton, &QPushButton::clicked, this, &ContourMap::setZeroContColor);
  connect(BondAxisColorButton, &QPushButton::clicked, this, &ContourMap::setBondAxisColor);
  connect(atomColorButton, &QPushButton::clicked, this, &ContourMap::setAtomColor);
  connect(CPColorButton, &QPushButton::clicked, this, &ContourMap::setCPColor);
  connect(AtomLabelsColorButton, &QPushButton::clicked, this, &ContourMap::setAtomLabelsColor);
  connect(CPLabelsColorButton, &QPushButton::clicked, this, &ContourMap::setCPLabelsColor);
  connect(atomFontButton, &QPushButton::clicked, this, &ContourMap::setAtomFont);
  connect(CPFontButton, &QPushButton::clicked, this, &ContourMap::setCPFont);
  // The clicked signal does not fire on setChecked, so code can set these boxes without a redraw.
  for (QCheckBox* c : {bondcheck, atomcheck, cpcheck, cplabcheck, atomlabcheck, logcheck, dashedcheck_1,
                       dashedcheck_2, dashedcheck_3, useabovebelow, useSpecies})
    connect(c, &QCheckBox::clicked, this, &ContourMap::plotmap);
  // Unlike clicked, textChanged also fires when code changes the text, so the setText calls in the
  // constructors and in plotmap lead back into plotmap.
  for (QLineEdit* e : {contourlvl, minval, maxval, multiplier, increment, base, contours, exp_min, exp_max})
    connect(e, &QLineEdit::textChanged, this, &ContourMap::plotmap);
  connect(linewspin_4, QOverload<int>::of(&QSpinBox::valueChanged), this, &ContourMap::plotmap);
  connect(area, &ContourArea::set1d, this, &ContourMap::set1dstate);
  connect(dplaneSpinBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), area, &ContourArea::changeDplane);
  connect(useSpecies, &QCheckBox::toggled, atomColorButton, &QPushButton::setDisabled);
  connect(useSpecies, &QCheckBox::toggled, BondAxisColorButton, &QPushButton::setDisabled);
  connect(LabelsList, QOverload<int>::of(&QComboBox::currentIndexChanged), area,
          &ContourArea::changeSelectedLabel);
  // syncparams does not copy the style index, so this connection is the tab's only way to pass it
  // on.
  connect(cpstylebox, QOverload<int>::of(&QComboBox::currentIndexChanged), area, &ContourArea::changeCPstyle);
  connect(upButton, &QPushButton::clicked, area, &ContourArea::moveLabelUp);
  connect(downButton, &QPushButton::clicked, area, &ContourArea::moveLabelDown);
  connect(leftButton, &QPushButton::clicked, area, &ContourArea::moveLabelLeft);
  connect(rightButton, &QPushButton::clicked, area, &ContourArea::moveLabelRight);
  connect(&repaintTimer_, &QTimer::timeout, area, QOverload<>::of(&QWidget::update));
}

// Overwrites the area's settings with the form's and the tab's own colours and fonts. A value
// changed in the area alone is therefore lost at the next redraw.
void ContourMap::syncparams() {
  bool ok = false;
  const float step = contourlvl->text().toFloat(&ok);
  // Returns before anything is copied, so the area keeps its previous settings. Clearing a
  // non-empty field fires textChanged and runs plotmap once more; by then the field is empty, the
  // second clear changes nothing and the nesting ends.
  if (!ok) {
    qWarning() << " Invalid contour level !";
    contourlvl->clear();
    return;
  }
  ContourArea* a = area;
  a->logContours = logcheck->isChecked();
  a->contourStep = a->contourStep2 = contourStep = contourStep2 = step;
  a->posColor = posColor;
  a->negColor = negColor;
  a->zeroColor = zeroColor;
  a->bondAxisColor = bondAxisColor;
  a->cpColor = cpColor;
  a->atomColor = atomColor;
  a->cpLabelsColor = cpLabelsColor;
  a->atomLabelsColor = atomLabelsColor;
  a->atomFont = atomFont;
  a->cpFont = cpFont;
  a->posDashed = dashedcheck_1->isChecked();
  a->negDashed = dashedcheck_2->isChecked();
  a->zeroDashed = dashedcheck_3->isChecked();
  a->showAtoms = atomcheck->isChecked();
  a->showBonds = bondcheck->isChecked();
  a->showCPs = cpcheck->isChecked();
  a->showCPLabels = cplabcheck->isChecked();
  a->showAtomLabels = atomlabcheck->isChecked();
  a->bondWidth = linewspin_4->value();
  // Text that does not convert, an empty field included, counts as 0 here and in the numbers
  // below; only the contour level is checked.
  a->contourMin = minval->text().toDouble();
  a->contourMax = maxval->text().toDouble();
  a->levelMultiplier = multiplier->text().toFloat();
  a->levelBase = base->text().toFloat();
  a->showAboveBelow = useabovebelow->isChecked();
  a->useSpeciesColors = useSpecies->isChecked();
  a->dplane = static_cast<float>(dplaneSpinBox->value());
  a->selectedLabel = LabelsList->currentIndex();
  a->expMin = exp_min->text().toInt(nullptr, 10);
  a->expMax = exp_max->text().toInt(nullptr, 10);
  a->maxContours = contours->text().toInt(nullptr, 10);
  // Rebuilt from scratch at each sync, or the list would grow with every redraw: "1 2 5" gives
  // three entries, and a word that is no number gives 0.
  a->increments.clear();
  for (const QString& w : increment->text().split(' ', Qt::SkipEmptyParts)) a->increments.append(w.toFloat());
}

void ContourMap::plotmap() {
  syncparams();
  // Equal bounds pass. In this branch a setText that changes a field runs plotmap again through
  // textChanged; that nested call starts the repaint and sends the report, so this one just
  // returns.
  if (area->contourMin > area->contourMax) {
    qWarning() << " Minval > Maxval ! ";
    qWarning() << " Reseting to initial values ";
    area->contourMin = area->gridMin;
    area->contourMax = area->gridMax;
    minval->setText(QString::number(area->contourMin, 'g', 6));
    maxval->setText(QString::number(area->contourMax, 'g', 6));
    return;
  }
  qDebug() << " Now updating current map ... ";
  repaintTimer_.start();
  // Sends the values now held by the area, which the plotter window keeps as the starting values
  // of its next tab.
  emit updateInfoToSave(area->contourStep, area->contourStep2, area->posColor, area->negColor, area->zeroColor,
                        area->bondAxisColor);
}

// Syncs first so the picture is drawn with the current form, then repaints without the timer and
// without the range guard. The contour page is disabled from here on.
void ContourMap::plotImage(QImage image) {
  syncparams();
  contourtab->setEnabled(false);
  area->setColorimage(image);
  area->update();
  emit updateInfoToSave(area->contourStep, area->contourStep2, area->posColor, area->negColor, area->zeroColor,
                        area->bondAxisColor);
}

bool ContourMap::saveImage(float scale) { return area ? area->saveImage(scale) : false; }

// Frees the area before the tab itself goes. The null pointer makes a second call harmless and
// saveImage return false, but plotmap and the colour and font setters use the area unchecked and
// must not run afterwards.
void ContourMap::deleteMap() {
  if (!area) return;
  repaintTimer_.stop();
  area->reset();
  delete area;
  area = nullptr;
}

void ContourMap::set1dstate(bool) {}

void ContourMap::resizeEvent(QResizeEvent* e) { e->ignore(); }

// A cancelled dialog returns an invalid colour and changes nothing. Both copies must be written:
// the dialog opens on the area's colour, while syncparams copies the tab's over it, so a pick
// stored only in the area would be undone by the plotmap call below.
void ContourMap::pickColor(QPushButton* button, QColor* tabCopy, QColor* areaCopy) {
  const QColor c = QColorDialog::getColor(*areaCopy, this, QString());
  if (!c.isValid()) return;
  setButtonStyle(button, c);
  *areaCopy = c;
  *tabCopy = c;
  plotmap();
}

// Works like pickColor, but cancelling is told by the flag, since a returned font does not show
// whether it was chosen.
void ContourMap::pickFont(QFont* tabCopy, QFont* areaCopy) {
  bool ok = false;
  const QFont f = QFontDialog::getFont(&ok, *areaCopy, this);
  if (!ok) return;
  *areaCopy = f;
  *tabCopy = f;
  plotmap();
}

// Each setter must pair a tab member with the area field that syncparams fills from it; a
// mismatched pair would lose the pick at the next sync.
void ContourMap::setPosContColor() { pickColor(PosContColorButton, &posColor, &area->posColor); }
void ContourMap::setNegContColor() { pickColor(NegContColorButton, &negColor, &area->negColor); }
void ContourMap::setZeroContColor() { pickColor(ZeroContColorButton, &zeroColor, &area->zeroColor); }
void ContourMap::setBondAxisColor() { pickColor(BondAxisColorButton, &bondAxisColor, &area->bondAxisColor); }
void ContourMap::setAtomColor() { pickColor(atomColorButton, &atomColor, &area->atomColor); }
void ContourMap::setCPColor() { pickColor(CPColorButton, &cpColor, &area->cpColor); }
void ContourMap::setAtomLabelsColor() { pickColor(AtomLabelsColorButton, &atomLabelsColor, &area->atomLabelsColor); }
void ContourMap::setCPLabelsColor() { pickColor(CPLabelsColorButton, &cpLabelsColor, &area->cpLabelsColor); }
void ContourMap::setAtomFont() { pickFont(&atomFont, &area->atomFont); }
void ContourMap::setCPFont() { pickFont(&cpFont, &area->cpFont); }
