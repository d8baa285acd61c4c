// The dialog that announces a newer build with its change notes.
#pragma once

#include <QDialog>

#include "ui_updateWindow.h"

class updateWindow : public QDialog, public Ui::updateWindow {
  Q_OBJECT
 public:
  explicit updateWindow(QWidget* parent = nullptr);
  void connectAll() {}
};
