// The 2D maps window: one tab per plane map, the step and colours of the
// last redrawn tab carried over to the next one, image export of a tab.
#pragma once

#include <QColor>
#include <QDialog>
#include <QImage>
#include <QString>

#include "ui_ContourPlotter.h"

class ContourMap;

class ContourPlotter : public QDialog, public Ui::ContourPlotter {
  Q_OBJECT

 public:
  explicit ContourPlotter(QWidget* parent = nullptr);

  void setWorkdir(QString folder) { workdir = folder; }
  QString getWorkdir() const { return workdir; }
  int mapCount() const { return nmaps; }
  ContourMap* addMap(QString file);
  ContourMap* addMap(QImage image);
  void clearAll();

 public slots:
  void getgridfile(QString file);
  void getcolorimage(QImage image);
  void updateSavedInfo(float step, float step2, QColor pos, QColor neg, QColor zero, QColor bondAxis);
  void delMap(int index);
  void opengrid();
  void saveImage();

 private:
  ContourMap* place(ContourMap* tab, const QString& title);

  int nmaps = 0;
  QString workdir;
  float savedStep = 0.05f;
  float savedStep2 = 0.05f;
  QColor savedPosColor = Qt::blue;
  QColor savedNegColor = Qt::red;
  QColor savedZeroColor = Qt::yellow;
  QColor savedBondAxisColor = Qt::black;
};
