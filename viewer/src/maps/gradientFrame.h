// A five-colour gradient whose three inner colours are moved with the
// mouse; owners keep the value range in it and sample its image.
#pragma once

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QLinearGradient>
#include <QString>

class gradientFrame : public QFrame {
  Q_OBJECT
 public:
  explicit gradientFrame(QWidget* parent);

  void InitGradient();
  void setGradPos(int k, float f);
  void setColor(int k, QColor c) { colors[k] = c; }
  void setBoundMap(QString name);
  void setMapmin(float v) { mapmin = v; }
  void setMapmax(float v) { mapmax = v; }
  void setOriginalMapmin(float v) { originalMapmin = v; }
  void setOriginalMapmax(float v) { originalMapmax = v; }
  void setExtend(float v) { extend = v; }
  void updateGradient();
  // The colour of the painted gradient at fraction f of the width, sampled
  // on the middle row as the owners' textures do.
  QColor sample(double f) const;

  QLinearGradient gradient;
  QImage gradientImage;
  QColor colors[5];
  QString boundMap = "None";
  double mapmin = 0, mapmax = 0, extend = 1;
  double originalMapmin = 0, originalMapmax = 0;
  double gradPos[5] = {0, 0.25, 0.5, 0.75, 1};
  double gradX[5] = {0, 0, 0, 0, 0};
  bool dragging = false;
  int selectedBar = -1;

 signals:
  void gradientChanged();
  void valueChanged(float f, int bar);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  // The image is kept current outside paint events too: owners sample it
  // while the editor is hidden or was never shown.
  void renderImage();
};
