// The interaction-energy dialog: VZerna's ENER between the active selection
// (density) and the saved selection (potential); the listing is shown with
// its energy lines in red.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTextEdit;
class JobRunner;
class Viewer;

namespace Ui {
struct energy {
  QLabel* titleLabel1;
  QComboBox* optionBox1;
  QLabel* titleLabel2;
  QComboBox* optionBox2;
  QLabel* infoLabel;
  QLabel* warningLabel;
  QLabel* label_2;
  QPushButton* reloadButton;
  QTextEdit* textArea;
  QLabel* label;
  QCheckBox* showSel;
  QPushButton* cancelButton;
  QPushButton* killButton;
  QPushButton* goButton;
  void setupUi(QWidget* form);
};
}  // namespace Ui

class energy : public QWidget {
  Q_OBJECT
 public:
  energy(Viewer* view, QWidget* parent);
  ~energy() override;
  void connectAll();
  bool getIsVZernarunning() const;
  JobRunner* job() const { return runner; }
  // The answer script of the current settings and groups.
  QStringList scriptLines() const;
  bool createInpFile();
  Ui::energy ui;

 signals:
  void vzernastatus(bool);
  void showDialog(bool);

 public slots:
  void dumpVZernaOut();
  void openWindow();
  void setRunningState(bool running);
  void cancelAll();
  void run();
  void killvzerna();
  void changeSelection();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void writeSummary();
  QString ortepCodes(const QList<int>& group) const;

  Viewer* view;
  JobRunner* runner;
  QList<int> group1, group2;
  QStringList energyCodes{"TOT", "NEU", "PEN", "DEF", "PNT", "VDW", "ENE"};
  QStringList methodCodes{"BU", "O1", "Z5", "SP"};
};
