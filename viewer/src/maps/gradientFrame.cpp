/*
 * Draws a horizontal gradient of five colours into an image that is both painted on screen and
 * sampled by owners. The outer colours stay at the two ends, while the three inner ones follow
 * bars dragged with the mouse. Each bar is held as a fraction of the width and as a pixel
 * position, and the two have to be changed together. A drag emits valueChanged at each accepted
 * step and gradientChanged on release.
 */
#include "maps/gradientFrame.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include <cmath>

gradientFrame::gradientFrame(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::Box);
  setFrameShadow(QFrame::Plain);
  setLineWidth(5);
  setToolTip("Click and move the black lines to adjust the values corresponding to the 3 colors");
  colors[0] = Qt::green;
  colors[1] = Qt::red;
  colors[2] = Qt::white;
  colors[3] = Qt::blue;
  colors[4] = Qt::yellow;
  renderImage();
}

// Resets without emitting gradientChanged, so owners have to refresh themselves.
void gradientFrame::InitGradient() {
  boundMap = "None";
  mapmin = mapmax = originalMapmin = originalMapmax = 0;
  const double pos[5] = {0, 0.25, 0.5, 0.75, 1};
  for (int k = 0; k < 5; ++k) setGradPos(k, float(pos[k]));
  colors[0] = Qt::green;
  colors[1] = Qt::red;
  colors[2] = Qt::white;
  colors[3] = Qt::blue;
  colors[4] = Qt::yellow;
  renderImage();
  repaint();
}

// At a width of 200, f = 0.25 puts the bar at pixel 50. Nothing is redrawn until updateGradient or
// the next paint.
void gradientFrame::setGradPos(int k, float f) {
  gradPos[k] = f;
  gradX[k] = double(float(width()) * f);
}

void gradientFrame::setBoundMap(QString name) {
  qDebug() << " setting gradient bound map to " << name;
  boundMap = name;
}

void gradientFrame::updateGradient() {
  renderImage();
  repaint();
  qDebug() << " emitting gradientChanged in gradientFrame";
  emit gradientChanged();
}

QColor gradientFrame::sample(double f) const {
  if (gradientImage.isNull()) return QColor(Qt::black);
  int x = int(float(gradientImage.width()) * float(f));
  // f = 1 gives x equal to the width, one past the last pixel, hence the clamp.
  x = std::max(0, std::min(gradientImage.width() - 1, x));
  return gradientImage.pixelColor(x, gradientImage.height() / 2);
}

void gradientFrame::renderImage() {
  // A QImage of zero width or height is null and cannot be painted on, so each side is at least
  // one pixel.
  const int w = std::max(1, width()), h = std::max(1, height());
  gradientImage = QImage(w, h, QImage::Format_RGB32);
  gradient = QLinearGradient(0, 0.5, w, 0.5);
  gradient.setColorAt(0, colors[0]);
  for (int k = 1; k <= 3; ++k) gradient.setColorAt(std::min(1.0, std::max(0.0, gradPos[k])), colors[k]);
  gradient.setColorAt(1, colors[4]);
  QPainter p(&gradientImage);
  p.fillRect(QRect(0, 0, w, h), gradient);
}

void gradientFrame::paintEvent(QPaintEvent*) {
  renderImage();
  const int w = width(), h = height();
  QPainter p(this);
  p.drawImage(0, 0, gradientImage);
  QPen pen(Qt::black);
  pen.setWidth(2);
  p.setPen(pen);
  p.drawRect(0, 0, w - 1, h - 1);
  pen.setWidth(6);
  p.setPen(pen);
  for (int k = 1; k <= 3; ++k) p.drawLine(int(gradX[k]), h / 3, int(gradX[k]), h);
}

void gradientFrame::resizeEvent(QResizeEvent*) {
  gradX[0] = 0;
  // The fractions are kept and the pixels recomputed, so the colours hold their values when the
  // frame is resized.
  for (int k = 1; k <= 3; ++k) gradX[k] = double(float(width())) * gradPos[k];
  gradX[4] = width();
  renderImage();
}

void gradientFrame::mousePressEvent(QMouseEvent* e) {
  const int x = e->x();
  qDebug() << " entered at X pos = " << x;
  dragging = true;
  selectedBar = -1;
  for (int k = 1; k <= 3; ++k)
    if (std::abs(double(x) - gradX[k]) < 4) {
      qDebug() << " found clicked on bar" << k;
      selectedBar = k;
    }
}

void gradientFrame::mouseMoveEvent(QMouseEvent* e) {
  const int x = e->x();
  const int w = width();
  if (!dragging || x < 1 || x >= w || selectedBar < 1) return;
  bool ok = false;
  // Bars may not meet or cross: with bars at 50, 100 and 150, bar 1 can go no further than 99. A
  // refused step leaves the bar at its last accepted position.
  if (selectedBar == 1) ok = x < gradX[2] && x < gradX[3];
  else if (selectedBar == 2) ok = gradX[1] < x && x < gradX[3];
  else ok = x > gradX[1] && x > gradX[2];
  if (!ok) return;
  const float f = float(x) / float(w);
  gradPos[selectedBar] = f;
  gradX[selectedBar] = double(float(w) * f);
  emit valueChanged(f, selectedBar);
  update();
}

void gradientFrame::mouseReleaseEvent(QMouseEvent* e) {
  qDebug() << " released at X pos = " << e->x();
  if (!dragging) return;
  // Runs even if the press hit no bar, so a plain click also emits gradientChanged.
  updateGradient();
  dragging = false;
  selectedBar = -1;
}
