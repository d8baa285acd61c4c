/*
 * Runs the external Import2Zerna program from a dialog to turn a structure file into a parameter
 * file. Choosing an input proposes an output name; makeImport then checks both, builds the
 * arguments, prepares the files the program reads and starts the job runner. The runner's signals
 * lead to outputImport, which logs lines and picks up the name really written, and to endImport,
 * which announces the result for loading. The import and kill buttons swap state at the start, and
 * refuse, endImport and killImport swap them back.
 */
#include "molecule/Import.h"

#include <QCheckBox>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTextStream>
#include <QVBoxLayout>

#include "commons/GlobalConfig.h"
#include "commons/JobRunner.h"
#include "commons/UsefullFunctions.h"

void Ui::Import::setupUi(QDialog* d) {
  auto* layout = new QVBoxLayout(d);
  auto* form = new QFormLayout();
  auto* inRow = new QHBoxLayout();
  inputpath = new QLineEdit(d);
  inputpath->setObjectName("inputpath");
  // Read-only, because the path comes from the file dialog; makeImport reads it back from this
  // field.
  inputpath->setReadOnly(true);
  browseinput = new QPushButton("Browse", d);
  browseinput->setObjectName("browseinput");
  inRow->addWidget(inputpath);
  inRow->addWidget(browseinput);
  form->addRow("Input file name \nPossible formats are CIF, RES, INS, PDB, MOLLY", inRow);
  outputpath = new QLineEdit(d);
  outputpath->setObjectName("outputpath");
  outputpath->setReadOnly(true);
  form->addRow("             Output Zerna parameter file :", outputpath);
  layout->addLayout(form);
  layout->addWidget(new QLabel("The new Zerna file will be created in the current working directory! ", d));
  autoload = new QCheckBox("Automatically load output file", d);
  autoload->setObjectName("autoload");
  autoload->setChecked(true);
  kappacheck = new QCheckBox("Use k/k' sets for chemical types", d);
  kappacheck->setObjectName("kappacheck");
  // The import program's argument mode always makes one set per atom.
  kappacheck->setEnabled(false);
  kappacheck->setToolTip(
      "Import2Zerna gives every atom its own k/k' set; sets per chemical type are made later in Zerna");
  layout->addWidget(autoload);
  layout->addWidget(kappacheck);
  layout->addWidget(new QLabel("IMPort2Zerna log", d));
  importlog = new QTextEdit(d);
  importlog->setObjectName("importlog");
  importlog->setReadOnly(true);
  layout->addWidget(importlog);
  auto* buttons = new QHBoxLayout();
  cancelButton = new QPushButton("Close", d);
  cancelButton->setObjectName("cancelButton");
  killbutton = new QPushButton("Kill Import2Zerna", d);
  killbutton->setObjectName("killbutton");
  importButton = new QPushButton("IMPORT !", d);
  importButton->setObjectName("importButton");
  QFont bold = importButton->font();
  bold.setBold(true);
  // Takes the font before the point size is set, so only the import button gets 9 points.
  killbutton->setFont(bold);
  bold.setPointSize(9);
  importButton->setFont(bold);
  buttons->addWidget(cancelButton);
  buttons->addWidget(killbutton);
  buttons->addWidget(importButton);
  layout->addLayout(buttons);
}

Import::Import(QWidget* parent) : QDialog(parent) {
  ui.setupUi(this);
  JobProfile p;
  p.program = "Import2Zerna";
  p.owner = "Import to Zerna";
  p.exclusiveVZerna = false;
  p.failedStartText = "Import2Zerna failed to start : check its path in the preferences";
  p.killLine = "<font color=#FF0000> Import2Zerna job killed ! </font>";
  // Used until makeImport knows the working directory and replaces it with a text that names the
  // log file.
  p.problemText = " Import2Zerna has encountered a problem! \nPlease check the log of the import dialog";
  p.echoOutput = false;
  p.boxAfterOutput = true;
  runner = new JobRunner(p, this);
  ui.killbutton->setEnabled(false);
  connect(ui.browseinput, &QPushButton::clicked, this, &Import::getInputFile);
  connect(ui.cancelButton, &QPushButton::clicked, this, &Import::closeDialog);
  connect(ui.importButton, &QPushButton::clicked, this, &Import::makeImport);
  connect(ui.killbutton, &QPushButton::clicked, this, &Import::killImport);
  connect(runner, &JobRunner::linesRead, this, &Import::outputImport);
  // The runner's two outcomes become the codes of endImport: 0 for success, 1 for failure.
  connect(runner, &JobRunner::succeeded, this, [this] { endImport(0); });
  connect(runner, &JobRunner::failed, this, [this] { endImport(1); });
}

QString Import::formatLetter(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  // Tested before the extension, since "par" in the table would otherwise give this file the
  // letter "M". Case is ignored here and for extensions.
  if (name.toLower() == "molly.par") return "L";
  const QString ext = QFileInfo(path).suffix().toLower();
  static const QHash<QString, QString> letters = {{"pdb", "P"}, {"cif", "C"}, {"ins", "S"}, {"res", "S"},
                                                  {"xyz", "X"}, {"sdf", "F"}, {"inp", "D"}, {"mas", "D"},
                                                  {"par", "M"}};
  if (letters.contains(ext)) return letters.value(ext);
  // Numbered parameter files ("name.par003", "name_04.par"...).
  if (getZernaFileNameType(path) != -1) return "M";
  return QString();
}

// The order of the returned list matters: writtenName reads the input, letter, output and
// companion by position. On failure the text is written straight through why, so the pointer must
// not be null.
QStringList Import::importArguments(const QString& input, const QString& output, QString* why) {
  const QString letter = formatLetter(input);
  if (letter.isEmpty()) {
    *why = "Import2Zerna does not know the format of " + QFileInfo(input).fileName() +
           " : choose a CIF, RES, INS, PDB, XYZ, SDF, XD (inp, mas) or parameter file";
    return {};
  }
  QString fourth = "NONE";
  if (letter == "D") {
    // The two files of an XD structure: master (.mas) and parameters (.inp).
    const QFileInfo in(input);
    const QString other = in.suffix().toLower() == "inp" ? "mas" : "inp";
    // For "abc.inp" this tries "abc.mas" and then "xd.mas" in the same folder; the first that
    // exists wins.
    const QStringList candidates = {in.completeBaseName() + "." + other, "xd." + other};
    // Drops "NONE" so that an empty string afterwards means no companion was found.
    fourth.clear();
    for (const QString& c : candidates)
      if (QFile::exists(in.absolutePath() + "/" + c) && c != in.fileName()) {
        fourth = c;
        break;
      }
    if (fourth.isEmpty()) {
      *why = "No XD ." + other + " file beside " + in.fileName() + " : an XD import needs both files";
      return {};
    }
  }
  return {QFileInfo(input).fileName(), letter, output, fourth};
}

void Import::getInputFile() {
  const QString path = askOpenFileName(this, "Select an input file for importation", Global_Config->workdir,
                                       "All files (*);;XD master files (*.inp);;Shelxl INS files (*.ins);;Shelxl RES "
                                       "files (*.res);;PDB files (*.pdb);;CIF files (*.cif)");
  // Cancelling keeps the earlier choice.
  if (path.isEmpty()) return;
  inputFile = path;
  ui.inputpath->setText(path);
  // Replaces a folder given earlier through setWorkDir.
  workdir = Global_Config->workdir;
  const QString name = QFileInfo(path).fileName();
  // Cuts at the first dot, not the last: "abc.v2.cif" gives "abc" and the output name
  // "abc.par001". A name without a dot is used whole.
  baseName = name.left(name.indexOf('.') < 0 ? name.size() : name.indexOf('.'));
  outputName = baseName + ".par001";
  ui.outputpath->setText(outputName);
}

// Common exit for an import that stops before the job starts: it logs the reason and undoes the
// button change of makeImport. The text is escaped because the log reads HTML and a file name may
// contain characters such as "&".
void Import::refuse(const QString& text) {
  qWarning().noquote() << text;
  ui.importlog->append("<br><b><font color=#FF3300> " + text.toHtmlEscaped() + " </font></b><br>");
  ui.importButton->setEnabled(true);
  ui.killbutton->setEnabled(false);
}

void Import::makeImport() {
  // Returns before anything is touched, so the log and buttons of a running job stay as they are.
  if (runner->isBusy()) return;
  ui.importButton->setEnabled(false);
  ui.killbutton->setEnabled(true);
  ui.importlog->clear();
  inputFile = ui.inputpath->text();
  outputName = ui.outputpath->text();
  if (inputFile.isEmpty() || outputName.isEmpty()) {
    refuse("Please set Input and Output files before importation !");
    return;
  }
  QString why;
  const QStringList args = importArguments(inputFile, outputName, &why);
  if (args.isEmpty()) {
    refuse(why);
    return;
  }
  // Before any model is loaded there is no working directory: the run
  // works beside its input, never at the root or the process's folder.
  if (workdir.trimmed().isEmpty()) workdir = QFileInfo(inputFile).absolutePath();
  program = Global_Config->jobFileSaid(Configuration::ImportProgram);
  if (program.isEmpty()) {
    refuse("No Import2Zerna executable found: use the preferences dialog to set the path to the Import2Zerna executable");
    return;
  }
  // The answers come from the arguments; standard input only meets the
  // closing <return> requests.
  const QString answers = workdir + "/izerna.inp";
  QFile::remove(answers);
  QFile f(answers);
  // Four empty lines, one for each closing request that can be answered.
  if (f.open(QIODevice::WriteOnly | QIODevice::Text)) QTextStream(&f) << "\n\n\n\n";
  // Closing flushes the text to disk before the program is started with this file as its input.
  f.close();
  // The program writes into FILE DIR of zerna.ini when the input has no
  // folder part: that must be this working directory.
  if (Global_Config->workdir != workdir) Global_Config->workdir = workdir;
  // Has to follow the change of workdir and precede the start, since the program takes its output
  // folder from this file.
  Global_Config->WriteZernaIni();
  qDebug() << " Running Import2Zerna now, using " << program << args;
  // The expected name, set before the start so that a name reported by the program can replace it.
  runOutput = writtenName(args, workdir, inputFile);
  // Import2Zerna keeps its log in FILE DIR, this working directory.
  runner->setProblemText(" Import2Zerna has encountered a problem! \nPlease check the log of the import dialog and " +
                         QDir(workdir).filePath("Import2Zerna.log"));
  // The child runs in the input's folder because the arguments hold bare file names; the answer
  // file is given with its folder since it lies in the working directory.
  runner->start(program, args, QFileInfo(inputFile).absolutePath(), answers);
}

// Predicts the output name before the run. Importing "abc.par001" proposes "abc.par001" again, so
// the result is "abc.par00101".
QString Import::writtenName(const QStringList& args, const QString& dir, const QString& input) {
  // Import2Zerna never writes over an input: an output named like one gets
  // "01" appended.
  const QString output = args.value(2);
  const QFileInfo out(dir + "/" + output);
  const QString inputDir = QFileInfo(input).absolutePath();
  QStringList inputs = {args.value(0)};
  // An XD import has two inputs, and the companion must not be overwritten either.
  if (args.value(1) == "D") inputs << args.value(3);
  for (const QString& in : inputs) {
    const QFileInfo file(inputDir + "/" + in);
    // Equal names count as a clash even in different folders. The second test finds one file
    // reached by two paths, such as through a link; both must exist, because the canonical path of
    // a missing file is empty and two missing files would compare equal.
    if (output == in || (out.exists() && file.exists() && out.canonicalFilePath() == file.canonicalFilePath()))
      return output + "01";
  }
  return output;
}

// Takes the name between the two fixed phrases: "output molecular file: abc.par001 was written"
// gives "abc.par001". The match is case-sensitive, but blanks around the line are ignored.
QString Import::reportedOutput(const QString& line) {
  static const QString head = "output molecular file:";
  static const QString tail = "was written";
  const QString t = line.trimmed();
  if (!t.startsWith(head) || !t.endsWith(tail)) return QString();
  return t.mid(head.size(), t.size() - head.size() - tail.size()).trimmed();
}

void Import::outputImport(QStringList lines) {
  for (const QString& l : lines) {
    ui.importlog->append(l.toHtmlEscaped());
    const QString written = reportedOutput(l);
    // The last report wins over earlier ones and over the name predicted by writtenName; lines
    // without a report leave it unchanged.
    if (!written.isEmpty()) runOutput = written;
  }
}

// Restores the buttons on both outcomes, then emits fileImported only after a success with
// automatic loading ticked. It relies on the output lines having been handled already, as they may
// change runOutput.
void Import::endImport(int code) {
  ui.importButton->setEnabled(true);
  ui.killbutton->setEnabled(false);
  if (code != 0) {
    qWarning() << " Something went wrong with Import procedure";
    ui.importlog->append("<br><b><font color=#FF3300> Something went wrong with Import procedure ! </font></b><br>");
    return;
  }
  if (!ui.autoload->isChecked()) return;
  // The program writes a bare name into its FILE DIR, this working directory.
  emit fileImported(QFileInfo(runOutput).isAbsolute() ? runOutput : workdir + "/" + runOutput);
}

// The buttons change at once, without waiting for the process to end; the isBusy test in
// makeImport still blocks a new start while the runner is busy.
void Import::killImport() {
  runner->kill();
  ui.killbutton->setEnabled(false);
  ui.importButton->setEnabled(true);
}

// Empties the fields, so the next import needs a new input file. It does not stop a running job,
// whose result is still announced by endImport.
void Import::closeDialog() {
  ui.inputpath->clear();
  ui.outputpath->clear();
  ui.importlog->clear();
  close();
}
