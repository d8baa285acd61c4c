// The import dialog: a coordinate file of another program becomes a
// parameter file of the working directory through Import2Zerna, loaded at
// the end on request.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTextEdit;
class JobRunner;

namespace Ui {
struct Import {
  QLineEdit* inputpath;
  QPushButton* browseinput;
  QLineEdit* outputpath;
  QCheckBox* autoload;
  QCheckBox* kappacheck;
  QTextEdit* importlog;
  QPushButton* importButton;
  QPushButton* killbutton;
  QPushButton* cancelButton;
  void setupUi(QDialog* dialog);
};
}  // namespace Ui

class Import : public QDialog {
  Q_OBJECT
 public:
  explicit Import(QWidget* parent);
  void setWorkDir(QString dir) { workdir = dir; }
  QString getWorkDir() const { return workdir; }
  JobRunner* job() const { return runner; }
  Ui::Import ui;

  // Import2Zerna's format letter for an input file; empty when the program
  // does not know the file's kind.
  static QString formatLetter(const QString& path);
  // The arguments of one import: input (bare name, the child runs in its
  // folder), format letter, output name, XD companion file or "NONE".
  // Empty with `why` set when the input cannot be imported.
  static QStringList importArguments(const QString& input, const QString& output, QString* why);
  // The name Import2Zerna writes for those arguments, run on `input` with
  // FILE DIR `dir`: the output name, unless it is one of the inputs.
  static QString writtenName(const QStringList& args, const QString& dir, const QString& input);
  // The output name an Import2Zerna line reports as written; empty when the
  // line is no such report.
  static QString reportedOutput(const QString& line);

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

  JobRunner* runner;
  QString program;
  QString workdir;
  QString inputFile;
  QString outputName;
  QString baseName;
  QString runOutput;  // the file the running job writes, as it reports it
};
