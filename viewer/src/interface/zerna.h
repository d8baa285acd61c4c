// The refinement console: the command file composed in an editor (header of
// FILE lines, predefined blocks), Zerna run on it, its cycles tabulated, the
// next numbered parameter file loaded at the end, the listing shown.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTextEdit>

class QAction;
class QCheckBox;
class QGridLayout;
class QLabel;
class QMenu;
class QPushButton;
class JobRunner;
class Viewer;

// The editor: its usual context menu plus the block menu.
class ZernaTextEdit : public QTextEdit {
  Q_OBJECT
 public:
  ZernaTextEdit(QMenu* blocks, QWidget* parent = nullptr) : QTextEdit(parent), blocks_(blocks) {}

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QMenu* blocks_;
};

namespace Ui {
// The console's form.
struct zernagui2 {
  QGridLayout* gridLayout;
  QLabel* label;
  QLabel* hidenlabel;
  QLabel* label_2;
  QTextEdit* logText;
  QPushButton* openzerna;
  QPushButton* killzerna;
  QPushButton* runzerna;
  QPushButton* selectdata;
  QCheckBox* Loadautomatically;
  QPushButton* showout;
  void setupUi(QWidget* form);
};
}  // namespace Ui

class zerna : public QDialog, public Ui::zernagui2 {
  Q_OBJECT
 public:
  zerna(Viewer* view, QWidget* parent);
  ~zerna() override;

  void init();
  void changeWorkfile();
  QTextEdit* InputText() const { return editor; }
  void setglobalstate(int state);
  void initMenu();
  void connectAll();
  JobRunner* job() const { return runner; }
  QString dataFile() const { return datafile; }

  // One line of Zerna's standard output into the log pane.
  void parseLine(const QString& line);
  // The row the log pane shows for one cycle (8 fields of the table).
  static QString cycleRow(const QStringList& fields);
  // The table fields of a cycle line of Zerna, empty when it is none.
  static QStringList cycleFields(const QString& line);

 signals:
  void loadNext();
  // A version this job wrote that is not the next of the numbered series.
  void loadVersion(QString path);

 public slots:
  void runZerna();
  void killZerna();
  void selectDataFile();
  void openInputFile();
  void showOutputFile();
  void outputzerna(QStringList lines);
  void createzernainput();
  void Add_ScaleFactor_ref();
  void Add_nonH_IAM_ref();
  void Add_H_IAM_ref();

 private slots:
  void jobSucceeded();
  void jobFailed(QString reason);

 private:
  void appendColored(const QString& text, const QColor& colour);
  void addBlock(const QString& comment, const QStringList& lines);
  void replaceLine(const QString& key, const QString& marker, const QString& newLine);
  // The parameter file this job wrote (the one Zerna's listing names, else
  // the next name of the series), empty when the job wrote none.
  QString writtenVersion() const;

  Viewer* view;
  JobRunner* runner;
  QString datafile;
  QMenu* menu = nullptr;
  ZernaTextEdit* editor = nullptr;
  QAction* nonHAction = nullptr;
  QAction* hAction = nullptr;
  QAction* scaleAction = nullptr;
  int warnings = 0;
  QDateTime jobStart;
  QString jobParameterFile;
  QString jobListing;
};
