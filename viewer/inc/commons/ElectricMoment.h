// One electric moment of the 3D view (a dipole arrow, or the principal axes
// and tensor ellipsoid of a traceless quadrupole) with its settings panel.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <QGLViewer/vec.h>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace Ui {
struct ElectricMoment {
  QPushButton* colorbutton;
  QCheckBox* checkShow;
  QLabel* label;
  QDoubleSpinBox* scalespin;
  QLabel* label_2;
  QLabel* label_3;
  QDoubleSpinBox* radiusspin;
  QLabel* label_4;
  QLabel* quadlabel;
  QCheckBox* checkTensor;
  QCheckBox* checkeigenvectors;
  QPushButton* delButton;
  void setupUi(QWidget* form);
};
}  // namespace Ui

class ElectricMoment : public QWidget {
  Q_OBJECT
 public:
  ElectricMoment(QString type, QString label, float magnitude, float ev1, float ev2, float ev3, qglviewer::Vec origin,
                 qglviewer::Vec end1, qglviewer::Vec end2, qglviewer::Vec end3, QWidget* parent);
  ~ElectricMoment() override;

  // GL drawing of the moment (inside the view's moments display list).
  void draw();

  QString getType() const { return type; }
  QString getLabel() const { return label; }
  float getMagnitude() const { return magnitude; }
  float getEv(int i) const { return i == 0 ? ev1 : i == 1 ? ev2 : ev3; }
  qglviewer::Vec getOrigin() const { return origin; }
  qglviewer::Vec getEnd(int i) const { return i == 1 ? end1 : i == 2 ? end2 : end3; }
  QColor getColor() const { return color; }
  bool isShown() const { return shown; }
  void setShown(bool on) { shown = on; }
  float getRadius() const { return radius; }
  float getScale() const { return scale; }
  Ui::ElectricMoment ui;

 signals:
  void momentChanged();
  void momentClosed();

 public slots:
  void changeShow(bool on);
  void changeColor();
  void changeRadius(double r);
  void changeScale(double s);
  void updateMoment();

 private:
  QString type;
  QString label;
  float magnitude;
  float ev1, ev2, ev3;
  qglviewer::Vec origin, end1, end2, end3;
  QColor color = Qt::gray;
  bool shown = true;
  float radius = 0.05f;
  float scale = 1.0f;
};
