// The "Update" page of the general preferences: the update server, its
// login, the check at start-up, and the reset of the settings file.
#pragma once

#include <QWidget>

#include "ui_Config_Update.h"

class Config_Update : public QWidget, public Ui::Config_Update {
  Q_OBJECT
 public:
  explicit Config_Update(QWidget* parent = nullptr);
  void connectAll();

 public slots:
  void cancelchanges();
  void applychanges();
  void deleteIniFile();
};
