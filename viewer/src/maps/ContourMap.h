// One tab of the contour plotter: the settings panel around one drawing
// area, kept in step with the area before every redraw.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "maps/ContourArea.h"
#include "ui_ContourMap.h"

class ContourMap : public QWidget, public Ui::ContourMap {
  Q_OBJECT

 public:
  ContourMap(float step, float step2, QColor pos, QColor neg, QColor zero, QColor bondAxis, QString file,
             QWidget* parent);
  ContourMap(float step, float step2, QColor pos, QColor neg, QColor zero, QColor bondAxis, QImage image,
             QWidget* parent);

  void init(float step, float step2, QColor pos, QColor neg, QColor zero, QColor bondAxis);
  void connectAll();
  void syncparams();
  bool saveImage(float scale);
  bool getStatus() const { return status; }
  void deleteMap();
  ContourArea* getArea() const { return area; }
  QString getGridfile() const { return gridfile; }

 signals:
  void updateInfoToSave(float, float, QColor, QColor, QColor, QColor);

 public slots:
  void setPosContColor();
  void setNegContColor();
  void setZeroContColor();
  void setBondAxisColor();
  void setAtomColor();
  void setCPColor();
  void setAtomLabelsColor();
  void setCPLabelsColor();
  void setAtomFont();
  void setCPFont();
  void plotImage(QImage image);
  void plotmap();
  void set1dstate(bool);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void pickColor(QPushButton* button, QColor* tabCopy, QColor* areaCopy);
  void pickFont(QFont* tabCopy, QFont* areaCopy);

  ContourArea* area = nullptr;
  bool status = false;
  QColor atomColor, posColor, negColor, zeroColor, bondAxisColor, cpColor, atomLabelsColor, cpLabelsColor;
  QFont atomFont, cpFont;
  float contourStep = 0.05f, contourStep2 = 0.05f;
  QString gridfile;
  // Typing in a field asks for many redraws in a row: one repaint serves them.
  QTimer repaintTimer_;
};
