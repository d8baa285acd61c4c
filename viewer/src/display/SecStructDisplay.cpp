/*
 * Links the boxes and colour buttons of the cartoon tab to the matching settings of the view.
 * Edits in a box go straight to a slot of the view, while colours pass through pick(), which asks
 * the user, paints the button and then tells the view. update() carries values the other way and
 * sends back what a box could not show as it was. init() both fills the tab at construction and
 * resets it later; connected_, set at the end of connectAll(), tells the two cases apart.
 */
#include "display/SecStructDisplay.h"

#include <cmath>

#include "commons/UsefullFunctions.h"
#include "display/DecimalPoint.h"
#include "viewer/Viewer.h"

SecStructDisplay::SecStructDisplay(Viewer* viewer, QWidget* parent) : QFrame(parent), viewer_(viewer) {
  setupUi(this);
  useDecimalPoint(this);
  // connected_ is still false, so this only fills the boxes; connecting afterwards keeps the first
  // values from overwriting what the view holds.
  init();
  connectAll();
}

void SecStructDisplay::init() {
  helixBigRad->setValue(1.2);
  helixSmallRad->setValue(0.4);
  setButtonStyle(helixColor, QColor::fromRgbF(0, 0, 1, 1));
  stdDerivHelix->setValue(0.19);
  meanDistHelix->setValue(5.5);
  helixMarginBox->setValue(2.0);
  sheetBigRad->setValue(0.5);
  sheetSmallRad->setValue(0.2);
  setButtonStyle(sheetColor, QColor::fromRgbF(1, 0, 0, 1));
  stdDerivSheet->setValue(0.32);
  meanDistSheet->setValue(6.7);
  sheetMarginBox->setValue(1.5);
  turnBigRad->setValue(0.4);
  turnSmallRad->setValue(0.4);
  setButtonStyle(turnColor, QColor::fromRgbF(0, 1, 0, 1));
  loopBigRad->setValue(0.1);
  loopSmallRad->setValue(0.1);
  setButtonStyle(loopColor, QColor::fromRgbF(1, 1, 1, 1));
  smoothing->setValue(10);
  // During construction the work ends here. On a reset the explicit calls below are needed because
  // a box emits valueChanged only when its value changes: one already showing 0.4 would leave
  // another radius in the view.
  if (!connected_) return;
  // A reset brings every default to the view, the colours too.
  viewer_->changeHelixBigRad(1.2);
  viewer_->changeHelixSmallRad(0.4);
  viewer_->changeHelixColor(QColor::fromRgbF(0, 0, 1, 1));
  viewer_->changeMolMarginH(2.0);
  viewer_->changeSheetBigRad(0.5);
  viewer_->changeSheetSmallRad(0.2);
  viewer_->changeSheetColor(QColor::fromRgbF(1, 0, 0, 1));
  viewer_->changeMolMarginS(1.5);
  viewer_->changeTurnBigRad(0.4);
  viewer_->changeTurnSmallRad(0.4);
  viewer_->changeTurnColor(QColor::fromRgbF(0, 1, 0, 1));
  viewer_->changeLoopBigRad(0.1);
  viewer_->changeLoopSmallRad(0.1);
  viewer_->changeLoopColor(QColor::fromRgbF(1, 1, 1, 1));
  viewer_->changeSsSmoothing(10);
}

void SecStructDisplay::update() {
  // Ties each radius box to the getter and setter of the same setting, so that one loop treats
  // them alike; a new radius needs a row here besides its lines in init() and connectAll().
  struct Row {
    QDoubleSpinBox* box;
    float (Viewer::*get)() const;
    void (Viewer::*set)(double);
  };
  const Row rows[] = {{helixBigRad, &Viewer::getHelixBigRad, &Viewer::changeHelixBigRad},
                      {helixSmallRad, &Viewer::getHelixSmallRad, &Viewer::changeHelixSmallRad},
                      {sheetBigRad, &Viewer::getSheetBigRad, &Viewer::changeSheetBigRad},
                      {sheetSmallRad, &Viewer::getSheetSmallRad, &Viewer::changeSheetSmallRad},
                      {turnBigRad, &Viewer::getTurnBigRad, &Viewer::changeTurnBigRad},
                      {turnSmallRad, &Viewer::getTurnSmallRad, &Viewer::changeTurnSmallRad},
                      {loopBigRad, &Viewer::getLoopBigRad, &Viewer::changeLoopBigRad},
                      {loopSmallRad, &Viewer::getLoopSmallRad, &Viewer::changeLoopSmallRad}};
  // A value the box clamps goes back to the view as shown.
  for (const Row& r : rows) {
    // The getter returns a float, and widening it to double exposes its rounding: 0.4 arrives as
    // about 0.400000006.
    const double v = (viewer_->*r.get)();
    r.box->setValue(v);
    // Tests the range instead of comparing with the box, since the box rounds to its decimals and
    // 0.4 would differ from 0.400000006 without any clamping. The call also covers a box that
    // already stood at its limit and so emitted nothing.
    if (v < r.box->minimum() || v > r.box->maximum()) (viewer_->*r.set)(r.box->value());
  }
  // Painting a button emits no signal, so here the colours travel only from the view to the tab.
  setButtonStyle(helixColor, viewer_->getHelixColor());
  setButtonStyle(sheetColor, viewer_->getSheetColor());
  setButtonStyle(turnColor, viewer_->getTurnColor());
  setButtonStyle(loopColor, viewer_->getLoopColor());
  // Smoothing below 1 would leave the cartoon without frames.
  const int n = viewer_->getSsSmoothing();
  smoothing->setValue(n);
  // Whole numbers compare exactly, so a difference can only come from clamping: if the box starts
  // at 1, a stored 0 is shown as 1 and 1 goes to the view.
  if (smoothing->value() != n) viewer_->changeSsSmoothing(smoothing->value());
  // The margins live in the view too: the boxes show what it uses.
  helixMarginBox->setValue(viewer_->getHelixMargin());
  // Both margin boxes are connected as well, so one that moves here sends the value it shows back
  // to the view.
  sheetMarginBox->setValue(viewer_->getSheetMargin());
}

// These connections are matched by name at run time: a renamed or retyped slot in the view still
// compiles here and fails only with a warning when the tab is built. Call it once, as a second
// call would connect everything twice.
void SecStructDisplay::connectAll() {
  connect(helixBigRad, SIGNAL(valueChanged(double)), viewer_, SLOT(changeHelixBigRad(double)));
  connect(helixSmallRad, SIGNAL(valueChanged(double)), viewer_, SLOT(changeHelixSmallRad(double)));
  // A click carries no colour, so the colour buttons lead to slots of this tab, which open the
  // dialog first.
  connect(helixColor, SIGNAL(clicked()), this, SLOT(changeHelixColor()));
  // The angle limits are whole degrees and use the int signal; distances, deviations and margins
  // use the double one.
  connect(phiMinHelix, SIGNAL(valueChanged(int)), viewer_, SLOT(changeMolPhiMinH(int)));
  connect(phiMaxHelix, SIGNAL(valueChanged(int)), viewer_, SLOT(changeMolPhiMaxH(int)));
  connect(psiMinHelix, SIGNAL(valueChanged(int)), viewer_, SLOT(changeMolPsiMinH(int)));
  connect(psiMaxHelix, SIGNAL(valueChanged(int)), viewer_, SLOT(changeMolPsiMaxH(int)));
  connect(meanDistHelix, SIGNAL(valueChanged(double)), viewer_, SLOT(changeMolMeanDistH(double)));
  connect(stdDerivHelix, SIGNAL(valueChanged(double)), viewer_, SLOT(changeMolStdDerivH(double)));
  connect(helixMarginBox, SIGNAL(valueChanged(double)), viewer_, SLOT(changeMolMarginH(double)));
  connect(sheetBigRad, SIGNAL(valueChanged(double)), viewer_, SLOT(changeSheetBigRad(double)));
  connect(sheetSmallRad, SIGNAL(valueChanged(double)), viewer_, SLOT(changeSheetSmallRad(double)));
  connect(sheetColor, SIGNAL(clicked()), this, SLOT(changeSheetColor()));
  connect(phiMinSheet, SIGNAL(valueChanged(int)), viewer_, SLOT(changeMolPhiMinS(int)));
  connect(phiMaxSheet, SIGNAL(valueChanged(int)), viewer_, SLOT(changeMolPhiMaxS(int)));
  connect(psiMinSheet, SIGNAL(valueChanged(int)), viewer_, SLOT(changeMolPsiMinS(int)));
  connect(psiMaxSheet, SIGNAL(valueChanged(int)), viewer_, SLOT(changeMolPsiMaxS(int)));
  connect(meanDistSheet, SIGNAL(valueChanged(double)), viewer_, SLOT(changeMolMeanDistS(double)));
  connect(stdDerivSheet, SIGNAL(valueChanged(double)), viewer_, SLOT(changeMolStdDerivS(double)));
  connect(sheetMarginBox, SIGNAL(valueChanged(double)), viewer_, SLOT(changeMolMarginS(double)));
  connect(turnBigRad, SIGNAL(valueChanged(double)), viewer_, SLOT(changeTurnBigRad(double)));
  connect(turnSmallRad, SIGNAL(valueChanged(double)), viewer_, SLOT(changeTurnSmallRad(double)));
  connect(turnColor, SIGNAL(clicked()), this, SLOT(changeTurnColor()));
  connect(loopBigRad, SIGNAL(valueChanged(double)), viewer_, SLOT(changeLoopBigRad(double)));
  connect(loopSmallRad, SIGNAL(valueChanged(double)), viewer_, SLOT(changeLoopSmallRad(double)));
  connect(loopColor, SIGNAL(clicked()), this, SLOT(changeLoopColor()));
  connect(smoothing, SIGNAL(valueChanged(int)), viewer_, SLOT(changeSsSmoothing(int)));
  // Goes directly to the view and passes no values; the view has already received the edits
  // through the connections above.
  connect(applyButton, SIGNAL(clicked()), viewer_, SLOT(changeAlphaCarbonList()));
  connected_ = true;
}

// Shared by the four colour slots. The getter supplies the colour the dialog starts from and the
// setter receives the choice, so both have to name the same setting as the button.
void SecStructDisplay::pick(QPushButton* button, QColor (Viewer::*get)() const, void (Viewer::*set)(QColor)) {
  const QColor c = askColor((viewer_->*get)(), this, QString());
  // An invalid colour means no choice: the button and the view both keep the old one.
  if (!c.isValid()) return;
  setButtonStyle(button, c);
  (viewer_->*set)(c);
}

void SecStructDisplay::changeHelixColor() { pick(helixColor, &Viewer::getHelixColor, &Viewer::changeHelixColor); }
void SecStructDisplay::changeSheetColor() { pick(sheetColor, &Viewer::getSheetColor, &Viewer::changeSheetColor); }
void SecStructDisplay::changeTurnColor() { pick(turnColor, &Viewer::getTurnColor, &Viewer::changeTurnColor); }
void SecStructDisplay::changeLoopColor() { pick(loopColor, &Viewer::getLoopColor, &Viewer::changeLoopColor); }
