/*
 * Edits a Zerna command script, runs it as an external job and announces the parameter file the
 * job produces. init() or openInputFile() fills the editor, the context menu appends ready-made
 * blocks, and runZerna() writes the text to a file and starts the JobRunner. The runner's signals
 * bring output lines to parseLine(), which condenses them for the log pane, and the end of the job
 * to jobSucceeded() or jobFailed(). The start time, parameter file and listing path are fixed when
 * the job starts, because the result is later recognised by comparing files against them.
 */
#include "interface/zerna.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextStream>

#include "commons/GlobalConfig.h"
#include "commons/JobRunner.h"
#include "commons/UsefullFunctions.h"
#include "interface/Interface.h"
#include "viewer/Viewer.h"

void Ui::zernagui2::setupUi(QWidget* form) {
  form->setWindowTitle("Form");
  gridLayout = new QGridLayout(form);
  gridLayout->setObjectName("gridLayout");
  // Names a widget and returns it with its own type, so creation and assignment fit on one line.
  auto make = [](auto* w, const char* name) {
    w->setObjectName(name);
    return w;
  };
  label = make(new QLabel("Zerna.inp ", form), "label");
  hidenlabel = make(new QLabel(form), "hidenlabel");
  label_2 = make(new QLabel("Zerna log", form), "label_2");
  logText = make(new QTextEdit(form), "logText");
  logText->setReadOnly(true);
  logText->setFont(QFont("Courier New"));
  openzerna = make(new QPushButton("Open\nzerna.inp", form), "openzerna");
  killzerna = make(new QPushButton("Kill\nZerna", form), "killzerna");
  runzerna = make(new QPushButton("Run\nZerna", form), "runzerna");
  selectdata = make(new QPushButton("Select\nData File", form), "selectdata");
  Loadautomatically = make(new QCheckBox("Auto Load next\nparameter file", form), "Loadautomatically");
  Loadautomatically->setChecked(true);
  showout = make(new QPushButton("Show\nzerna.out", form), "showout");
  gridLayout->addWidget(label, 0, 0, 1, 4);
  // This label has no text. The constructor later lays the command editor over the same row,
  // across the four columns.
  gridLayout->addWidget(hidenlabel, 1, 0);
  gridLayout->addWidget(label_2, 2, 0, 1, 4);
  gridLayout->addWidget(logText, 3, 0, 1, 4);
  gridLayout->addWidget(openzerna, 4, 0);
  gridLayout->addWidget(killzerna, 4, 2);
  gridLayout->addWidget(runzerna, 4, 3);
  gridLayout->addWidget(selectdata, 5, 0);
  gridLayout->addWidget(Loadautomatically, 5, 2);
  gridLayout->addWidget(showout, 5, 3);
}

// createStandardContextMenu() hands a new menu to the caller, so it is deleted here. addMenu()
// does not take ownership of `blocks_`, which therefore survives and can be added again at the
// next right click.
void ZernaTextEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* m = createStandardContextMenu();
  m->addSeparator();
  m->addMenu(blocks_);
  m->exec(event->globalPos());
  delete m;
}

// The order counts: connectAll() needs `runner`, and the editor takes the finished `menu` in its
// constructor. The runner and the editor are children of the dialog and are freed by Qt.
zerna::zerna(Viewer* v, QWidget* parent) : QDialog(parent), view(v) {
  setupUi(this);
  JobProfile p;
  p.program = "Zerna";
  p.owner = "ZernaViewer";
  p.exclusiveVZerna = false;
  p.startedText = "Zerna started correctly ";
  p.finishedText = "Zerna has finished ";
  p.failedStartText = "Zerna failed to start : check if Zerna is already running in another process!";
  p.killLine = "<font color=#FF0000> Zerna job killed ! </font>";
  p.problemText = " Zerna has encountered a problem! \nPlease check in zerna.out or zerna.check files";
  p.echoOutput = false;  // the console has a pane of its own
  runner = new JobRunner(p, this);
  initMenu();
  connectAll();
  setglobalstate(2);
  editor = new ZernaTextEdit(menu, this);
  editor->setObjectName("editor");
  gridLayout->addWidget(editor, 1, 0, 1, 4);
}

// The menu was created without a parent, so no Qt object frees it. Its actions are its children
// and go with it.
zerna::~zerna() { delete menu; }

void zerna::initMenu() {
  menu = new QMenu("ZERNA COMMANDS");
  scaleAction = new QAction("Scale factor refinement (full resolution range)", menu);
  nonHAction = new QAction("Standard non-hydrogen atoms IAM refinement", menu);
  hAction = new QAction("Standard hydrogen atoms IAM refinement", menu);
  menu->addAction(scaleAction);
  menu->addAction(nonHAction);
  menu->addAction(hAction);
  connect(scaleAction, &QAction::triggered, this, &zerna::Add_ScaleFactor_ref);
  connect(nonHAction, &QAction::triggered, this, &zerna::Add_nonH_IAM_ref);
  connect(hAction, &QAction::triggered, this, &zerna::Add_H_IAM_ref);
}

void zerna::connectAll() {
  connect(runzerna, &QPushButton::clicked, this, &zerna::runZerna);
  connect(killzerna, &QPushButton::clicked, this, &zerna::killZerna);
  connect(selectdata, &QPushButton::clicked, this, &zerna::selectDataFile);
  connect(openzerna, &QPushButton::clicked, this, &zerna::openInputFile);
  connect(showout, &QPushButton::clicked, this, &zerna::showOutputFile);
  connect(runner, &JobRunner::linesRead, this, &zerna::outputzerna);
  connect(runner, &JobRunner::succeeded, this, &zerna::jobSucceeded);
  connect(runner, &JobRunner::failed, this, &zerna::jobFailed);
}

// State 0 disables the whole dialog, 1 stands for a running job and 2 for an idle one. The last
// two swap the Run and Kill buttons, so that one of the pair is enabled at a time.
void zerna::setglobalstate(int state) {
  if (state == 0) {
    setEnabled(false);
  } else if (state == 1) {
    runzerna->setEnabled(false);
    killzerna->setEnabled(true);
  } else if (state == 2) {
    runzerna->setEnabled(true);
    killzerna->setEnabled(false);
  }
}

// ---- Editor ----------------------------------------------------------------

// Plain text in its own paragraph: paths with "&" or "<" stay as written.
void zerna::appendColored(const QString& text, const QColor& colour) {
  // A separate cursor on the document leaves the user's own cursor and selection out of the
  // insertion. No block is added to an empty document, so the first line lands at the top. A "\n"
  // at the start of `text` starts another block, which is how callers get a blank line before a
  // heading.
  QTextCursor c(editor->document());
  c.movePosition(QTextCursor::End);
  if (!editor->document()->isEmpty()) c.insertBlock();
  QTextCharFormat f;
  f.setForeground(colour);
  c.insertText(text, f);
  // Resets the editor's current format, so that what the user types next is black.
  editor->setTextColor(Qt::black);
}

// Starts the script afresh, so commands typed earlier are lost, while `datafile` is kept from the
// last selection. The FILE lines written here are the ones replaceLine() looks for later, and it
// matches them from the first character of the line.
void zerna::init() {
  editor->clear();
  appendColored("! As defined in Options->Preferences: ", Qt::blue);
  appendColored("FILE DIR  " + Global_Config->workdir, Qt::black);
  // Tables not set: Zerna takes the suite's own, and says so.
  if (!Global_Config->tablePath.trimmed().isEmpty())
    appendColored("FILE TABL  " + Global_Config->tablePath, Qt::black);
  if (!Global_Config->wavePath.trimmed().isEmpty())
    appendColored("FILE WAVE  " + Global_Config->wavePath, Qt::black);
  // Zerna reads no table from zerna.ini: without this line f' and f'' are
  // those of its own table, or none.
  const QString anom = Global_Config->anomalousTable();
  if (!anom.isEmpty()) appendColored("FILE ANOM  " + anom, Qt::black);
  appendColored("\n! Experimental Data: ", Qt::blue);
  if (!datafile.isEmpty())
    appendColored("FILE DATA " + datafile, Qt::green);
  else
    appendColored("! NO HKL DATA DEFINED !", Qt::red);
  appendColored("\n! Using current parameter file: ", Qt::blue);
  appendColored("FILE PARA " + view->getWorkfile(), Qt::black);
  appendColored("", Qt::black);
  appendColored("! Enter commands below or use right click to insert a predefined block. ", Qt::blue);
  appendColored("! (You may edit, if needed, the highlighted inserted commands)", Qt::blue);
  appendColored("\n", Qt::black);
}

// Rewrites the first line that begins with `key` (or equals `marker`) and
// every identical one, in the rewrite colour.
void zerna::replaceLine(const QString& key, const QString& marker, const QString& newLine) {
  QString old;
  for (QTextBlock b = editor->document()->begin(); b.isValid(); b = b.next()) {
    if ((!marker.isEmpty() && b.text().contains(marker)) || b.text().startsWith(key)) {
      old = b.text();
      break;
    }
  }
  if (old.isEmpty()) return;
  QTextCharFormat f;
  f.setForeground(QColor("#006600"));
  for (QTextBlock b = editor->document()->begin(); b.isValid(); b = b.next()) {
    if (b.text() != old) continue;
    QTextCursor c(b);
    // Selects the text of the block without its separator, so the insertion replaces the line and
    // keeps the number of blocks, and the loop can go on from `b`.
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    c.insertText(newLine, f);
  }
}

// The job runs where the new file lies: a FILE DIR left on the old folder
// would put its listing and versions there.
void zerna::changeWorkfile() {
  replaceLine("FILE DIR", {}, "FILE DIR  " + Global_Config->workdir);
  replaceLine("FILE PARA", {}, "FILE PARA " + view->getWorkfile());
}

// Cancelling changes nothing. The path is also remembered in `datafile`, so a later init() writes
// it even if the editor had no line to replace.
void zerna::selectDataFile() {
  const QString path = askOpenFileName(
      this, "Select data file", view->getWorkdir(),
      "hkl files (*.hkl);;Ihkl files (*.Ihkl);;Fhkl files (*.Fhkl);;sca files (*.sca);;All files (*)");
  if (path.isEmpty()) return;
  datafile = path;
  replaceLine("FILE DATA", "! NO HKL DATA DEFINED !", "FILE DATA " + path);
}

// Blocks go to the end of the script, not to the place of the right click, so choosing several in
// turn lists them in that order.
void zerna::addBlock(const QString& comment, const QStringList& lines) {
  editor->moveCursor(QTextCursor::End);
  appendColored(comment, Qt::blue);
  for (const QString& l : lines) appendColored(l, Qt::black);
}

void zerna::Add_ScaleFactor_ref() {
  addBlock("\n! Scale Factor refinement: ", {"SELE SCA", "REFI LS 3", "WRIT RFACT"});
}

void zerna::Add_nonH_IAM_ref() {
  addBlock("\n! IAM refinement of non-H atoms: ",
           {"SELE XYZ NOH NOD", "REFI LS 10", "SELE UIJ NOH NOD", "REFI LS 10", "SELE XYZ UIJ NOH NOD", "REFI LS 10",
            "SELE SCA", "REFI LS 2", "SELE UIJ NOH NOD", "REFI LS 10", "SELE SCA XYZ UIJ NOH NOD", "REFI LS 10",
            "WRIT RFACT"});
}

void zerna::Add_H_IAM_ref() {
  addBlock("\n! IAM refinement of hydrogen atoms: ",
           {"SINT 0.0 0.8", "SELE SCA", "REFI LS 3", "SELE XYZ HYD", "REFI LS 10", "SELE UIJ HYD", "REFI LS 10",
            "SELE XYZ UIJ HYD", "REFI LS 10", "SELE SCA", "REFI LS 3", "SELE XYZ HYD", "REFI LS 10", "SELE UIJ HYD",
            "REFI LS 10", "SELE SCA XYZ UIJ HYD", "REFI LS 10", "SINT 0.0 2.0", "SELE SCA", "REFI LS 3",
            "WRIT RFACT"});
}

// ---- Job ---------------------------------------------------------------------

void zerna::createzernainput() {
  // The old file is removed because ReadWrite does not truncate: a shorter script would otherwise
  // leave the tail of the previous one behind it. The temporary stream flushes when the statement
  // ends, before the file closes.
  const QString path = Global_Config->workdir + "/zerna_znv.inp";
  QFile::remove(path);
  printInfoLine("Creating : " + path);
  QFile f(path);
  if (!f.open(QIODevice::ReadWrite | QIODevice::Text)) return;
  QTextStream(&f) << editor->toPlainText() << "\n";
}

// The checks come before anything is changed, so a refused run leaves the log, the warning count
// and the command file as they were. The busy check in particular keeps the input of a running job
// from being overwritten.
void zerna::runZerna() {
  if (view->getWorkfile().isEmpty()) {
    qWarning() << "No parameter file set";
    return;
  }
  const QString program = Global_Config->jobFileSaid(Configuration::ZernaProgram);
  if (program.isEmpty()) {
    qCritical() << "No Zerna executable file set";
    qCritical() << "Please set the Zerna executable file using the General Preferences dialog";
    popDialog("Critical!", "Zerna executable path is not set yet (see in preferences menu)", this,
              QMessageBox::Critical, 1, "OK");
    return;
  }
  if (runner->isBusy()) return;
  logText->clear();
  warnings = 0;
  createzernainput();
  printInfoLine("Running Zerna Using input file " + view->getWorkfile());
  // Set before the start, so that if the runner reported a failure at once, jobFailed() would
  // still have the last word on the buttons.
  setglobalstate(1);
  // Whole seconds: a file system that keeps coarse times still shows a
  // version written by this job as not older than its start.
  jobStart = QDateTime::currentDateTime();
  // A start at 12:00:05.730 becomes 12:00:05.000, so a file stamped 12:00:05 passes the test in
  // writtenVersion().
  jobStart = jobStart.addMSecs(-jobStart.time().msec());
  // Copied because the viewer's current file may change while the job runs; the result belongs to
  // the file the job started from.
  jobParameterFile = view->getWorkfile();
  // Zerna writes its listing beside the command file.
  jobListing = Global_Config->workdir + "/zerna.out";
  // The full path: Zerna takes the command file's folder as its working
  // directory, whatever FILE DIR of zerna.ini says.
  runner->start(program, {Global_Config->workdir + "/zerna_znv.inp"}, view->getWorkdir());
  logText->setTextColor(Qt::black);
  logText->append("Starting " + program);
  logText->append("\n");
}

// The buttons are not touched here; they return to idle in jobSucceeded() or jobFailed().
void zerna::killZerna() {
  logText->setTextColor(Qt::red);
  logText->append("\n------  JOB KILLED  ------");
  logText->setTextColor(Qt::black);
  runner->kill();
}

namespace {

// The entry after `path` in its numbered series, as the main window's
// "next" finds it; empty when there is none.
QString familyNext(const QString& path) {
  const QStringList family = Interface::zernaFamily(path);
  const int at = family.indexOf(QFileInfo(path).fileName());
  // Covers both a file that is not in its own series and the last one, which has no successor. In
  // a series of a01.par and a02.par, a01.par gives a02.par and a02.par gives nothing.
  if (at < 0 || at + 1 >= family.size()) return {};
  return QFileInfo(path).absolutePath() + "/" + family[at + 1];
}

// Zerna's name for the first version of a parameter file whose name ends in
// no number: "01" before a ".par" extension (either case), else at the end;
// empty for a name that ends in a number.
QString firstVersionName(const QString& name) {
  // "mol.par" gives "mol01.par", "mol.PAR" gives "mol01.PAR" and "mol" gives "mol01", while
  // "mol3.par" gives an empty name. The size test keeps a bare ".par" from being treated as an
  // extension with no stem.
  const bool par = name.size() > 4 && name.endsWith(".par", Qt::CaseInsensitive);
  const QString stem = par ? name.left(name.size() - 4) : name;
  if (stem.isEmpty() || stem.back().isDigit()) return {};
  return stem + "01" + (par ? name.right(4) : QString());
}

// The parameter file a listing written since `since` names as the run's
// last one, relative names taken in the listing's folder; empty when none.
QString listedParameterFile(const QString& listing, const QDateTime& since) {
  const QFileInfo info(listing);
  // A listing older than the job comes from an earlier run, and the file it names would be the
  // wrong one.
  if (!info.isFile() || info.lastModified() < since) return {};
  QFile f(listing);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  // The line comes with the end-of-run lines: the tail is enough.
  const qint64 tail = 1 << 16;
  const bool cut = f.size() > tail;
  if (cut) f.seek(f.size() - tail);
  QTextStream in(&f);
  // The seek can land in the middle of a line, so the first piece is dropped. A listing of 100000
  // bytes is read from byte 34464.
  if (cut) in.readLine();
  static const QString key = "Last molecular file : ";
  QString name;
  while (!in.atEnd()) {
    const QString l = in.readLine();
    // Reading goes on after a match, so the last such line wins.
    if (l.startsWith(key)) name = l.mid(key.size()).trimmed();
  }
  if (name.isEmpty()) return {};
  return QFileInfo(name).isAbsolute() ? name : info.absolutePath() + "/" + name;
}

}  // namespace

// The listing is asked first. Without a name from it, "mol.par" leads to "mol01.par", and a
// numbered name to the next file of its series. Whatever the source, the candidate must exist,
// differ from the starting file and be no older than the job; a name from the listing that fails
// this gives an empty result, with no second guess.
QString zerna::writtenVersion() const {
  const QFileInfo start(jobParameterFile);
  auto thisJobs = [&](const QString& path) {
    const QFileInfo f(path);
    // An older file of the series is not this job's result.
    return f.isFile() && f.absoluteFilePath() != start.absoluteFilePath() && f.lastModified() >= jobStart;
  };
  QString written = listedParameterFile(jobListing, jobStart);
  if (written.isEmpty()) {
    const QString first = firstVersionName(start.fileName());
    written = first.isEmpty() ? familyNext(jobParameterFile) : start.absolutePath() + "/" + first;
  }
  return !written.isEmpty() && thisJobs(written) ? written : QString();
}

void zerna::jobSucceeded() {
  setglobalstate(2);
  printInfoLine("Normal termination<br>");
  if (!Loadautomatically->isChecked()) return;
  const QString written = writtenVersion();
  if (written.isEmpty()) {
    const QString text = "Zerna wrote no new parameter file: nothing loaded";
    qWarning().noquote() << text;
    logText->setTextColor(Qt::red);
    logText->append(text);
    logText->setTextColor(Qt::black);
    return;
  }
  // The first version of a name without number is not in the main window's
  // list of versions: it is loaded by its path.
  if (QFileInfo(familyNext(jobParameterFile)) == QFileInfo(written))
    emit loadNext();
  else
    emit loadVersion(written);
}

void zerna::jobFailed(QString reason) {
  setglobalstate(2);
  logText->setTextColor(Qt::red);
  logText->append(" \nJOB FAILED: " + reason.trimmed());
  logText->setTextColor(Qt::black);
}

// ---- Output ------------------------------------------------------------------

QStringList zerna::cycleFields(const QString& line) {
  // "(I3,'/',I3,I3,'/',I3,F9.4,I8,I6,F10.3,2X,A)": cycle/cycles loop/loops
  // wR2 Nobs Nvar maxShift/Sigma variable.
  static const QRegularExpression re(
      "^\\s*(\\d+|\\*+)\\s*/\\s*(\\d+|\\*+)\\s*(\\d+|\\*+)\\s*/\\s*(\\d+|\\*+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)");
  const QRegularExpressionMatch m = re.match(line);
  if (!m.hasMatch()) return {};
  // The shift is moved ahead of the two counts to match the column header in parseLine(). "3/ 10
  // 1/  2   0.0512    4200   310     0.125" becomes 3, 10, 1, 2, 0.0512, 0.125, 4200, 310.
  return {m.captured(1), m.captured(2), m.captured(3), m.captured(4),
          m.captured(5), m.captured(8), m.captured(6), m.captured(7)};
}

QString zerna::cycleRow(const QStringList& f) {
  // Expects the eight fields of a matched line. A one-digit cycle total gets a leading space to
  // keep the columns in step; asterisks convert to 0 and are padded too.
  QString row = f[1].toInt() <= 9 ? " " : "";
  row += f[0] + " / " + f[1] + "   " + f[2] + " / " + f[3] + "       " + f[4] + "         " + f[5] + "         " + f[6] +
         "     " + f[7];
  return row;
}

void zerna::outputzerna(QStringList lines) {
  for (const QString& l : lines) parseLine(l);
}

// The tests run in order and the first match settles the line. Lines that match none of them are
// not shown in the log.
void zerna::parseLine(const QString& line) {
  auto colored = [this](const QString& text, const QColor& c) {
    logText->setTextColor(c);
    logText->append(text);
    logText->setTextColor(Qt::black);
  };
  if (line.contains("cycle  loop")) {
    // The agreement factor Zerna names in its header: WR2(F) or WR2(I).
    static const QRegularExpression factor("WR2\\([^)]*\\)");
    const QRegularExpressionMatch m = factor.match(line);
    const QString label = m.hasMatch() ? m.captured(0) : QString("WR2(F)");
    colored("Cycle    Loop        " + label + "      maxShift/Sigma     Nobs    Nvar", Qt::blue);
    return;
  }
  const QStringList f = cycleFields(line);
  if (!f.isEmpty()) {
    colored(cycleRow(f), Qt::black);
    return;
  }
  static const QRegularExpression warn("Check for\\s*(\\d+)\\s*WARNINGs");
  const QRegularExpressionMatch w = warn.match(line);
  if (w.hasMatch()) {
    // Counts add up over the job: reports of 2 and then 3 give 5. The total is printed with the
    // closing message, and runZerna() sets it back to zero.
    warnings += w.captured(1).toInt();
    return;
  }
  // A job that reported an error never ends in a normal termination.
  if (line.contains("Zerna job finished") && !runner->hasFailed()) {
    if (warnings > 0)
      colored("\n There are " + QString::number(warnings) + " warnings to check in zerna.out file!" +
                  " \n\nNORMAL TERMINATION WITH WARNINGS",
              Qt::darkGreen);
    else
      colored(" \n\nNORMAL TERMINATION", Qt::darkGreen);
  }
}

// ---- Files -------------------------------------------------------------------

void zerna::openInputFile() {
  const QString path =
      askOpenFileName(this, "Select zerna input file", view->getWorkdir(), "inp files (*.inp);;All files (*)");
  if (path.isEmpty()) return;
  editor->clear();
  printInfoLine(" opening Zerna input file : " + path);
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return;
  QTextStream in(&f);
  while (!in.atEnd()) {
    const QString raw = in.readLine();
    QString shown = raw.simplified();
    // The name is cut from the raw line, because simplified() would fold repeated spaces inside a
    // path.
    auto nameAfter = [&raw](const QString& key) { return raw.mid(raw.indexOf(key) + key.size()).trimmed(); };
    QColor colour = Qt::black;
    bool html = false;
    if (shown.startsWith("!")) {
      colour = Qt::blue;
    } else if (shown.startsWith("FILE PARA")) {
      const QString name = nameAfter("FILE PARA");
      // There are three outcomes: red when the file is found neither as written nor in the work
      // folder, a blue note when it exists but is not the current parameter file, and green when
      // it is.
      if (!QFile::exists(name) && !QFile::exists(view->getWorkdir() + "/" + name)) {
        colour = Qt::red;
        shown += "     ! WARNING :  <--- this file is not readable ! ";
      } else if (name != view->getWorkfile()) {
        // The line is escaped before the markup is added, so "&" or "<" in a path shows as typed.
        shown = shown.toHtmlEscaped() +
                "<font color=#0000FF>     ! WARNING :  <--- This is not the current parameter file ! </font>";
        html = true;
      } else {
        colour = Qt::darkGreen;
      }
    } else if (shown.startsWith("FILE DATA")) {
      const QString name = nameAfter("FILE DATA");
      if (QFileInfo(name).isReadable() || QFileInfo(view->getWorkdir() + "/" + name).isReadable()) {
        colour = Qt::darkGreen;
      } else {
        colour = Qt::red;
        shown += "     ! WARNING :  <--- this file is not readable ! ";
      }
    }
    editor->setTextColor(colour);
    if (html) {
      // The empty append opens a new paragraph, which insertHtml() does not do by itself.
      editor->append("");
      editor->insertHtml(shown);
    } else {
      editor->append(shown);
    }
    editor->setTextColor(Qt::black);
  }
}

void zerna::showOutputFile() {
  auto* w = new QTextEdit();
  // The window has no parent, so this attribute is what frees it when it is closed. Each call
  // opens another window, and an unreadable file gives an empty one.
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->setMinimumWidth(600);
  w->setMinimumHeight(800);
  w->setWindowTitle("zerna.out");
  const QFont base("Courier", 9, QFont::Normal);
  w->setFont(base);
  const QString path = view->getWorkdir() + "/zerna.out";
  printInfoLine(" opening file : " + path);
  QFile f(path);
  if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
    QTextStream in(&f);
    while (!in.atEnd()) {
      const QString l = in.readLine();
      QColor c = Qt::black;
      QFont font = base;
      // The order decides the colour: a line with both "Applying" and "WARNING" stays blue in the
      // base font.
      if (l.contains("Applying")) {
        c = Qt::blue;
      } else if (l.contains("List of commands in Zerna input file")) {
        c = Qt::blue;
        font = QFont("Courier New", 10, QFont::Bold);
      } else if (l.contains("WARNING") || l.contains("ERROR")) {
        c = Qt::red;
        font = QFont("Courier New", 10, QFont::Bold);
      }
      w->setTextColor(c);
      w->setCurrentFont(font);
      w->append(l);
      w->setTextColor(Qt::black);
      w->setCurrentFont(base);
    }
  }
  w->show();
}
