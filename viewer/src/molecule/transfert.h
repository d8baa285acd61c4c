// The databank-transfer dialog: Zerna transfers the databank's multipolar
// parameters to the loaded model (TRDB) and writes the next numbered
// parameter file, loaded at the end on request.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTextEdit;
class JobRunner;
class Viewer;

namespace Ui {
struct transfert {
  QLineEdit* torvapath;
  QPushButton* browseinput;
  QCheckBox* autoload;
  QCheckBox* nogeomcheck;
  QCheckBox* xhcheck;
  QLineEdit* constrainpath;
  QPushButton* browseconstr;
  QCheckBox* neutcheck;
  QCheckBox* selcheck;
  QTextEdit* transferlog;
  QPushButton* transferButton;
  QPushButton* killbutton;
  QPushButton* cancelButton;
  void setupUi(QDialog* dialog);
};
}  // namespace Ui

class transfert : public QDialog {
  Q_OBJECT
 public:
  transfert(Viewer* view, QWidget* parent);
  void setWorkDir(QString dir) { workdir = dir; }
  JobRunner* job() const { return runner; }
  Ui::transfert ui;

  // The command file "zerna_trdb.inp" for the loaded model, the databank,
  // the options and the atoms (name, residue) of a selection.
  static QStringList commandLines(const QString& parameterFile, const QString& databank, bool geometry,
                                  bool neutralize, const QList<QPair<QString, int>>& atoms);

 signals:
  void fileImported(QString path);

 public slots:
  void getInputFile();
  void makeImport();
  void endImport(int code);
  void outputImport(QStringList lines);
  void closeDialog();
  void killImport();

 private:
  void refuse(const QString& text);

  Viewer* view;
  JobRunner* runner;
  QString workdir;
  QString databank;
};
