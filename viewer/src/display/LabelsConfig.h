// "Labels and Texts" tab: what atom and critical-point labels say, and the
// fonts and colours of labels, measures and the view's other texts.
#pragma once

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QStringList>

#include "ui_LabelsConfig.h"

class QSignalMapper;
class Viewer;

class LabelsConfig : public QFrame, private Ui::LabelsConfig {
  Q_OBJECT
 public:
  LabelsConfig(Viewer* view, QWidget* parent);
  ~LabelsConfig() override;
  void init();
  void update();
  void connectAll();
  QString getLabelExample() const;
  QString getCpsLabelExample() const;

 public slots:
  void applychanges();
  void changeLabelExample();
  void changeCpsLabelExample();
  void changeColor(int index);
  void changeFont(int index);

 private:
  QString atomCompo() const;
  QString cpsCompo() const;
  Viewer* view_;
  QStringList atomSamples_;
  QStringList separators_;
  QStringList cpSamples_;
  QColor colours_[4];
  QFont fonts_[4];
  QSignalMapper* colourMapper_ = nullptr;
  QSignalMapper* fontMapper_ = nullptr;
  bool connected_ = false;
};
