// The "Toolbar" page of the general preferences: which toolbar buttons stay
// active after their action and which act on the selection.
#pragma once

#include <QWidget>

#include "ui_Config_Toolbar.h"

class Config_Toolbar : public QWidget, public Ui::Config_Toolbar {
  Q_OBJECT
 public:
  explicit Config_Toolbar(QWidget* parent = nullptr);

 public slots:
  void applychanges();
  void cancelchanges();

 private:
  // Each box with the flag it shows.
  QList<QPair<QCheckBox*, bool*>> boxes() const;
};
