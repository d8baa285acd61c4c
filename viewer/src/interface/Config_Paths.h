// The "Paths" page of the general preferences: the console programs'
// executables and the library files, kept in step with "zerna.ini".
#pragma once

#include <QWidget>

#include <functional>

#include "ui_Config_Paths.h"

class Config_Paths : public QWidget, public Ui::Config_Paths {
  Q_OBJECT
 public:
  explicit Config_Paths(QWidget* parent = nullptr);
  // Pulls the values of "zerna.ini" that differ from the fields.
  void updatePaths();
  QString lastDir;

 public slots:
  void applychanges();
  void cancelchanges();
  void select_importfile();
  void select_vzernafile();
  void select_zernafile();
  void select_tab();
  void select_wav();
  void select_vdw();

 private:
  struct Browse {
    const char* caption;
    const char* filter;
    std::function<bool(const QString&)> nameOk;  // of the lower-case file name; none: no test
    const char* nameWarning;
    const char* cancelWarning;
  };
  void browse(QLineEdit* field, const Browse& b);
};
