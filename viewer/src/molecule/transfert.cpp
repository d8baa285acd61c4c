#include "molecule/transfert.h"

#include <QCheckBox>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <QTextStream>
#include <QVBoxLayout>

#include "commons/GlobalConfig.h"
#include "commons/JobRunner.h"
#include "commons/SelectionAccess.h"
#include "commons/UsefullFunctions.h"
#include "molecule/Atom.h"
#include "molecule/Molecule.h"

void Ui::transfert::setupUi(QDialog* d) {
  auto* layout = new QVBoxLayout(d);
  auto* form = new QFormLayout();
  auto* row = new QHBoxLayout();
  torvapath = new QLineEdit(d);
  torvapath->setObjectName("torvapath");
  torvapath->setReadOnly(true);
  browseinput = new QPushButton("Browse", d);
  browseinput->setObjectName("browseinput");
  row->addWidget(torvapath);
  row->addWidget(browseinput);
  form->addRow("TORVA II Database file path : ", row);
  layout->addLayout(form);
  layout->addWidget(new QLabel(
      "The new Zerna file will be incremented from actual file name\nand located in the working directory.", d));
  autoload = new QCheckBox("Automatically load output file", d);
  autoload->setObjectName("autoload");
  autoload->setChecked(true);
  nogeomcheck = new QCheckBox("Use geometry tolerance", d);
  nogeomcheck->setObjectName("nogeomcheck");
  nogeomcheck->setChecked(true);
  xhcheck = new QCheckBox("X-H bonds to neutron distances", d);
  xhcheck->setObjectName("xhcheck");
  auto* xhRow = new QHBoxLayout();
  constrainpath = new QLineEdit(d);
  constrainpath->setObjectName("constrainpath");
  constrainpath->setReadOnly(true);
  browseconstr = new QPushButton("Browse", d);
  browseconstr->setObjectName("browseconstr");
  xhRow->addWidget(new QLabel("Constrain file for X-H elongation :", d));
  xhRow->addWidget(constrainpath);
  xhRow->addWidget(browseconstr);
  // X-H elongation is not part of a transfer run.
  for (QWidget* w : {static_cast<QWidget*>(xhcheck), static_cast<QWidget*>(constrainpath),
                     static_cast<QWidget*>(browseconstr)}) {
    w->setEnabled(false);
    w->setToolTip("Not available from this dialog: elongate X-H bonds with Zerna's own commands");
  }
  neutcheck = new QCheckBox("Neutralize after transfer", d);
  neutcheck->setObjectName("neutcheck");
  selcheck = new QCheckBox("Transfer only on selection", d);
  selcheck->setObjectName("selcheck");
  for (QCheckBox* c : {autoload, nogeomcheck, xhcheck}) layout->addWidget(c);
  layout->addLayout(xhRow);
  layout->addWidget(neutcheck);
  layout->addWidget(selcheck);
  layout->addWidget(new QLabel("Transfer log : ", d));
  transferlog = new QTextEdit(d);
  transferlog->setObjectName("transferlog");
  transferlog->setReadOnly(true);
  layout->addWidget(transferlog);
  auto* buttons = new QHBoxLayout();
  cancelButton = new QPushButton("Close", d);
  cancelButton->setObjectName("cancelButton");
  killbutton = new QPushButton("Stop", d);
  killbutton->setObjectName("killbutton");
  transferButton = new QPushButton("Make Transfer", d);
  transferButton->setObjectName("transferButton");
  buttons->addWidget(cancelButton);
  buttons->addWidget(killbutton);
  buttons->addWidget(transferButton);
  layout->addLayout(buttons);
}

transfert::transfert(Viewer* v, QWidget* parent) : QDialog(parent), view(v) {
  ui.setupUi(this);
  JobProfile p;
  p.program = "Zerna";
  p.owner = "TORVA2 Database Transfer";
  p.exclusiveVZerna = false;
  p.failedStartText = "Zerna failed to start : check its path in the preferences";
  p.killLine = "<font color=#FF0000> Transfer job killed ! </font>";
  p.problemText = " Zerna has encountered a problem! \nPlease check in zerna.out or zerna.check files";
  p.echoOutput = false;
  runner = new JobRunner(p, this);
  ui.killbutton->setEnabled(false);
  connect(ui.browseinput, &QPushButton::clicked, this, &transfert::getInputFile);
  connect(ui.cancelButton, &QPushButton::clicked, this, &transfert::closeDialog);
  connect(ui.transferButton, &QPushButton::clicked, this, &transfert::makeImport);
  connect(ui.killbutton, &QPushButton::clicked, this, &transfert::killImport);
  connect(runner, &JobRunner::linesRead, this, &transfert::outputImport);
  connect(runner, &JobRunner::succeeded, this, [this] { endImport(0); });
  connect(runner, &JobRunner::failed, this, [this] { endImport(1); });
}

QStringList transfert::commandLines(const QString& parameterFile, const QString& bank, bool geometry,
                                    bool neutralize, const QList<QPair<QString, int>>& atoms) {
  QStringList l;
  if (!Global_Config->tablePath.isEmpty()) l << "FILE TABL  " + Global_Config->tablePath;
  if (!Global_Config->wavePath.isEmpty()) l << "FILE WAVE  " + Global_Config->wavePath;
  l << "FILE PARA " + parameterFile << "FILE BASE " + bank;
  const QString trdb = geometry ? "TRDB" : "TRDB NOGEOM";
  if (atoms.isEmpty()) {
    l << trdb;
  } else {
    // Command lines hold 199 characters: a long selection takes several.
    QString line = trdb + " ATOMS";
    for (const auto& a : atoms) {
      const QString item = " " + a.first + " " + QString::number(a.second);
      if (line.size() + item.size() > 190) {
        l << line;
        line = trdb + " ATOMS";
      }
      line += item;
    }
    l << line;
  }
  if (neutralize) l << "NEUT";
  l << "WRIT PARA" << "EXIT";
  return l;
}

void transfert::getInputFile() {
  const QString path = askOpenFileName(this, "Select an input file for importation", Global_Config->workdir,
                                       "All files (*);;XD master files (*.inp);;Shelxl INS files (*.ins);;Shelxl RES "
                                       "files (*.res);;PDB files (*.pdb);;CIF files (*.cif)");
  if (path.isEmpty()) return;
  databank = path;
  ui.torvapath->setText(path);
  workdir = Global_Config->workdir;
}

void transfert::refuse(const QString& text) {
  qWarning().noquote() << text;
  ui.transferlog->append("<br><b><font color=#FF3300> " + text.toHtmlEscaped() + " </font></b><br>");
  ui.transferButton->setEnabled(true);
  ui.killbutton->setEnabled(false);
}

void transfert::makeImport() {
  if (runner->isBusy()) return;
  ui.transferlog->clear();
  databank = ui.torvapath->text();
  if (databank.isEmpty()) {
    refuse("Please set Input and Output files before importation !");
    return;
  }
  if (view->getWorkfile().isEmpty() || !view->getMol()) {
    refuse("Please load a molecule first !");
    return;
  }
  const QString program = Global_Config->jobFileSaid(Configuration::ZernaProgram);
  if (program.isEmpty()) {
    refuse("No Zerna executable found: use the preferences dialog to set the path to the Zerna executable");
    return;
  }
  QList<QPair<QString, int>> atoms;
  if (ui.selcheck->isChecked()) {
    const QList<int> sel = activeAtoms(view);
    if (sel.isEmpty()) {
      refuse("The selection is empty: select the atoms to transfer or uncheck \"Transfer only on selection\"");
      return;
    }
    for (int i : sel) {
      const Atom* a = view->getMol()->getAtom(i);
      atoms << qMakePair(a->getName(), a->getResnumber());
    }
  }
  workdir = Global_Config->workdir.isEmpty() ? view->getWorkdir() : Global_Config->workdir;
  const QString script = workdir + "/zerna_trdb.inp";
  QFile::remove(script);
  QFile f(script);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) {
    refuse("Cannot write " + script);
    return;
  }
  QTextStream out(&f);
  for (const QString& l : commandLines(view->getWorkfile(), databank, ui.nogeomcheck->isChecked(),
                                       ui.neutcheck->isChecked(), atoms))
    out << l << "\n";
  f.close();
  ui.transferButton->setEnabled(false);
  ui.killbutton->setEnabled(true);
  qDebug() << " Transfer indeed started";
  runner->start(program, {script}, workdir);
}

void transfert::outputImport(QStringList lines) {
  for (const QString& l : lines) ui.transferlog->append(l.toHtmlEscaped());
}

void transfert::endImport(int code) {
  ui.transferButton->setEnabled(true);
  ui.killbutton->setEnabled(false);
  if (code != 0) {
    qWarning() << " Something went wrong with Import procedure";
    ui.transferlog->append(
        "<br><b><font color=#FF3300> Something went wrong with Import procedure ! </font></b><br>");
    return;
  }
  if (!ui.autoload->isChecked()) return;
  // The listing names the parameter file WRIT PARA saved.
  QFile listing(workdir + "/zerna.out");
  QString saved;
  if (listing.open(QIODevice::ReadOnly | QIODevice::Text)) {
    static const QRegularExpression re("SAVING Molecular parameters FILE :\\s*(\\S.*)$");
    QTextStream in(&listing);
    while (!in.atEnd()) {
      const QRegularExpressionMatch m = re.match(in.readLine());
      if (m.hasMatch()) saved = m.captured(1).trimmed();
    }
  }
  if (saved.isEmpty()) {
    refuse("Zerna saved no parameter file: nothing to load");
    return;
  }
  emit fileImported(QFileInfo(saved).isAbsolute() ? saved : workdir + "/" + saved);
}

void transfert::killImport() {
  runner->kill();
  ui.killbutton->setEnabled(false);
  ui.transferButton->setEnabled(true);
}

void transfert::closeDialog() {
  ui.torvapath->clear();
  ui.transferlog->clear();
  close();
}
