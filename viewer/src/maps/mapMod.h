// Surface limiting: keeps the triangles of a map's first surface whose
// three corners have values of another map within the chosen bounds.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <vector>

class Viewer;
class map3d;
class QComboBox;
class QLineEdit;
class QPushButton;

struct Ui_mapMod {
  QComboBox* map_selection;
  QLineEdit *min_edit, *max_edit;
  QPushButton* validate;
  void setupUi(QDialog* w);
};

class mapMod : public QDialog {
  Q_OBJECT
 public:
  mapMod(Viewer* viewer, QWidget* parent);

  Ui_mapMod ui;

  void updateMapList(QStringList names);
  // The triangles of `triangles` (18 floats each) kept by the bounds
  // (empty text: that side open) on the values of `limiting`.
  static std::vector<float> limited(const std::vector<float>& triangles, const map3d& limiting, const QString& lo,
                                    const QString& hi);

 signals:
  void showdialog(bool);

 public slots:
  void limit_surface(map3d* map);
  void hideMapMod() { hide(); }

 private:
  Viewer* viewer;
};
