// Map arithmetic: [(m1*map1) op2 (m2*map2) op3 (m3*map3)] op4 c, point by
// point and left to right, into a new map handed to the view.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

class Viewer;
class map3d;
class QComboBox;
class QLineEdit;
class QPushButton;

struct Ui_mapOps {
  QLineEdit *scal1_edit, *scal2_edit, *scal3_edit, *scal4_edit, *result_lineEdit;
  QComboBox *map1_comboBox, *map2_comboBox, *map3_comboBox, *opCombo2, *opCombo3, *opCombo4;
  QPushButton* execute_Button;
  void setupUi(QWidget* w);
};

class mapOps : public QWidget {
  Q_OBJECT
 public:
  mapOps(Viewer* viewer, QWidget* parent);

  Ui_mapOps ui;

  void updateMapList(QStringList names);
  QString getOp(int k) const;
  QString getScal(int k) const;
  void setOp(int k, QString word);
  void setScal(int k, QString text);
  // One element-wise step; false (and the running values untouched) when a
  // division meets a zero.
  bool operation(QString op, std::vector<float>* running, std::vector<float>* term);
  bool constOperation(QString op, std::vector<float>* running, float c);
  // The new map from the chosen maps and the form (owned by the caller),
  // or null after a report.
  map3d* combine(map3d* m1, map3d* m2, map3d* m3);

 signals:
  void showdialog(bool);

 public slots:
  void execute();
  void updateValues1(int index);
  void updateValues2(int index);
  void updateMap3();
  void hideMapOps(bool visible);

 private:
  void connectAll();
  void report(const QString& message, const char* log);
  Viewer* viewer;
};
