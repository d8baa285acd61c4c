// The critical-point job dialog: VZerna's CRIT searches the critical points
// of the static density; the points and bond paths of its file are loaded
// into the view.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <armadillo>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class JobRunner;
class Viewer;

namespace Ui {
struct vzCP {
  QLabel* label;
  QGroupBox* maptypegroup;
  QComboBox* maplist;
  QLabel* typelabel;
  QComboBox* type;
  QGroupBox* symgroup;
  QComboBox* symtypes;
  QPushButton* ortepadd;
  QLineEdit* ortepedit;
  QPushButton* genMol;
  QLabel* orteplist;
  QGroupBox* searchgroup;
  QComboBox* cptypelist;
  QLabel* cptypeoption;
  QLineEdit* cptypeedit;
  QSpinBox* nbIterations;
  QLineEdit* cpfiletext;
  QCheckBox* showcps;
  QPushButton* cancelbutton;
  QPushButton* vzernakill;
  QPushButton* vzernarun;
  void setupUi(QWidget* form);
};
}  // namespace Ui

class vzCP : public QWidget {
  Q_OBJECT
 public:
  vzCP(Viewer* view, QWidget* parent);
  ~vzCP() override;
  void connectAll();
  bool getIsVZernarunning() const;
  JobRunner* job() const { return runner; }
  bool create3Dinput();
  // The copies as VZerna reads their codes; symCodes() in the view's own.
  QString getSymAnswer() const;
  QString symCodes() const;
  QString getcpdatpath();
  QString getcptype() const;
  // Reads a critical-point file into the view (added to its points).
  bool read_cpfile(QString path);
  QStringList orteps() const { return ortepList; }
  Ui::vzCP ui;

 signals:
  void showdialog(bool);
  void vzernastatus(bool);
  void cpsLoaded();

 public slots:
  void resetAll(bool keep = false);
  void popupFromToolbar();
  void cancelAll();
  void hidevzbox(bool visible);
  void updatevzcp();
  void changeproperty(int index);
  void createType();
  void changemaptype(int index);
  void changecptype(int index);
  void changeSymType(int mode);
  void addortep();
  void generateSymList();
  void runvzerna();
  void killvzerna();
  void changeSelection();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void setState(int state);  // 0 closed, 1 ready, 2 running
  void jobEnded(bool ok);

  Viewer* view;
  JobRunner* runner;
  QElapsedTimer timer;
  int propKind = 1, mapKind = 1, cpKind = 1;
  QString cpFile = "cp.dat";
  QStringList ortepList{"55501"};
  QList<int> selection;
};
