#include "maps/vzCP.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDebug>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTime>
#include <QTextStream>
#include <QVBoxLayout>

#include "commons/GlobalConfig.h"
#include "viewer/Viewer.h"
#include "commons/JobRunner.h"
#include "commons/SelectionAccess.h"
#include "commons/UsefullFunctions.h"
#include "maps/CpFile.h"
#include "molecule/Criticalpoint.h"
#include "molecule/Molecule.h"

namespace {
const char* const kSyntax =
    "To find CP's around specific atoms, use the following syntax:\n"
    "'O': search around all atoms with name 'O'\n"
    "'O 1': search around all atoms with name 'O' and residue number '1'\n"
    "'ZONE 3': search around all atoms of residue number 3";
}

void Ui::vzCP::setupUi(QWidget* form) {
  form->setObjectName("vzCP");
  form->setMinimumSize(366, 490);
  auto* l = new QVBoxLayout(form);
  label = new QLabel("<b>Critical Points Search using VZerna</b>", form);
  l->addWidget(label);
  maptypegroup = new QGroupBox("Property type", form);
  maptypegroup->setObjectName("maptypegroup");
  auto* mf = new QFormLayout(maptypegroup);
  maplist = new QComboBox(maptypegroup);
  maplist->setObjectName("maplist");
  maplist->addItem("Static Electron density");
  typelabel = new QLabel("Of type : ", maptypegroup);
  type = new QComboBox(maptypegroup);
  type->setObjectName("type");
  mf->addRow("Property : ", maplist);
  mf->addRow(typelabel, type);
  l->addWidget(maptypegroup);
  symgroup = new QGroupBox("Contributing symmetry operations", form);
  symgroup->setObjectName("symgroup");
  symgroup->setToolTip(
      "From here you can specify which symmetric molecule(s) should be taken into account in the property "
      "computation");
  auto* sl = new QVBoxLayout(symgroup);
  symtypes = new QComboBox(symgroup);
  symtypes->setObjectName("symtypes");
  symtypes->addItems({"Use original (55501) symmetry only", "Use all currently active symmetric molecules",
                      "Use a custom list of symmetric molecules"});
  auto* row = new QHBoxLayout();
  ortepadd = new QPushButton("Add / Del :", symgroup);
  ortepadd->setObjectName("ortepadd");
  ortepedit = new QLineEdit("55501", symgroup);
  ortepedit->setObjectName("ortepedit");
  genMol = new QPushButton("Generate Molecules", symgroup);
  genMol->setObjectName("genMol");
  row->addWidget(ortepadd);
  row->addWidget(ortepedit);
  row->addWidget(genMol);
  orteplist = new QLabel("55501", symgroup);
  orteplist->setObjectName("orteplist");
  orteplist->setFrameShape(QFrame::Box);
  orteplist->setWordWrap(true);
  orteplist->setTextInteractionFlags(Qt::TextSelectableByMouse);
  sl->addWidget(symtypes);
  sl->addLayout(row);
  sl->addWidget(orteplist);
  l->addWidget(symgroup);
  searchgroup = new QGroupBox("Search options", form);
  searchgroup->setObjectName("searchgroup");
  auto* f = new QFormLayout(searchgroup);
  cptypelist = new QComboBox(searchgroup);
  cptypelist->setObjectName("cptypelist");
  cptypelist->addItems({"Bond", "Intermolecular", "All", "H bonds inter molecular",
                        "H bonds intra-molecular (or within asymm. unit)", "Long range intra (ring CP's)",
                        "Around a given position xyz"});
  cptypeoption = new QLabel("Around atoms :", searchgroup);
  cptypeoption->setObjectName("cptypeoption");
  cptypeedit = new QLineEdit("ALL", searchgroup);
  cptypeedit->setObjectName("cptypeedit");
  cptypeedit->setToolTip(kSyntax);
  nbIterations = new QSpinBox(searchgroup);
  nbIterations->setObjectName("nbIterations");
  nbIterations->setRange(1, 10000);
  nbIterations->setValue(300);
  nbIterations->setToolTip("Maximum number of iterations in 3D gradient norm minimization");
  cpfiletext = new QLineEdit("cp.dat", searchgroup);
  cpfiletext->setObjectName("cpfiletext");
  showcps = new QCheckBox("Auto-load ", searchgroup);
  showcps->setObjectName("showcps");
  showcps->setChecked(true);
  showcps->setLayoutDirection(Qt::RightToLeft);
  f->addRow("Type of critical points : ", cptypelist);
  f->addRow(cptypeoption, cptypeedit);
  f->addRow("Number of iterations:", nbIterations);
  f->addRow("Output file name:", cpfiletext);
  f->addRow(showcps);
  l->addWidget(searchgroup);
  auto* buttons = new QHBoxLayout();
  cancelbutton = new QPushButton("Cancel", form);
  cancelbutton->setObjectName("cancelbutton");
  vzernakill = new QPushButton("Kill VZerna", form);
  vzernakill->setObjectName("vzernakill");
  vzernakill->setEnabled(false);
  vzernarun = new QPushButton("Run VZerna", form);
  vzernarun->setObjectName("vzernarun");
  QFont bold = vzernarun->font();
  bold.setBold(true);
  vzernarun->setFont(bold);
  for (QPushButton* b : {cancelbutton, vzernakill, vzernarun}) buttons->addWidget(b);
  l->addLayout(buttons);
}

vzCP::vzCP(Viewer* v, QWidget* parent) : QWidget(parent), view(v) {
  ui.setupUi(this);
  JobProfile p;
  p.owner = "Critical Points Search";
  p.startedText = "VZerna started correctly ";
  p.runningText = "VZerna now running ";
  p.finishedText = "VZerna has finished ";
  runner = new JobRunner(p, this);
  connect(runner, &JobRunner::status, this, &vzCP::vzernastatus);
  connect(runner, &JobRunner::succeeded, this, [this] { jobEnded(true); });
  connect(runner, &JobRunner::failed, this, [this] { jobEnded(false); });
  createType();
  setState(0);
  resetAll(false);
}

vzCP::~vzCP() = default;

void vzCP::closeEvent(QCloseEvent* event) { event->ignore(); }

bool vzCP::getIsVZernarunning() const { return runner->isRunning(); }

void vzCP::connectAll() {
  connect(view, &Viewer::vzCP_trigered_finish, this, &vzCP::popupFromToolbar);
  connect(view, &Viewer::oneMolLoadOK, this, &vzCP::updatevzcp);
  connect(ui.cancelbutton, &QPushButton::clicked, this, &vzCP::cancelAll);
  connect(ui.vzernarun, &QPushButton::clicked, this, &vzCP::runvzerna);
  connect(ui.vzernakill, &QPushButton::clicked, this, &vzCP::killvzerna);
  connect(ui.type, qOverload<int>(&QComboBox::activated), this, &vzCP::changemaptype);
  connect(ui.cptypelist, qOverload<int>(&QComboBox::activated), this, &vzCP::changecptype);
  connect(ui.maplist, qOverload<int>(&QComboBox::activated), this, &vzCP::changeproperty);
  connect(ui.ortepadd, &QPushButton::clicked, this, [this] { addortep(); });
  connect(ui.symtypes, qOverload<int>(&QComboBox::currentIndexChanged), this, &vzCP::changeSymType);
  connect(ui.genMol, &QPushButton::clicked, this, &vzCP::generateSymList);
}

void vzCP::setState(int state) {
  const bool ready = state == 1;
  for (QWidget* w : {static_cast<QWidget*>(ui.maptypegroup), static_cast<QWidget*>(ui.symgroup),
                     static_cast<QWidget*>(ui.searchgroup), static_cast<QWidget*>(ui.vzernarun),
                     static_cast<QWidget*>(ui.cancelbutton)})
    w->setEnabled(ready);
  ui.vzernakill->setEnabled(state == 2);
}

void vzCP::resetAll(bool keep) {
  if (keep) return;
  timer.start();
  propKind = mapKind = cpKind = 1;
  cpFile = "cp.dat";
  ui.maplist->setCurrentIndex(0);
  createType();
  ui.type->setCurrentIndex(0);
  ui.cptypelist->setCurrentIndex(0);
  ui.ortepedit->setInputMask("99999");
  ui.symtypes->setCurrentIndex(0);
  ortepList = QStringList{"55501"};
  ui.orteplist->setText("55501");
  ui.ortepedit->setEnabled(false);
  ui.ortepadd->setEnabled(false);
  setState(0);
}

void vzCP::popupFromToolbar() {
  if (view->getMol() && view->getMol()->getFileType().toUpper() != "ZERNA") return;
  setState(1);
  emit showdialog(true);
}

void vzCP::cancelAll() {
  view->set_showvzCP(false);
  emit showdialog(false);
}

void vzCP::hidevzbox(bool visible) {
  if (!view->getMol()) return;
  view->set_showvzCP(visible);
  view->update();
}

void vzCP::updatevzcp() {
  if (view->getMol() && view->getMol()->getFileType().toUpper() == "ZERNA" && !runner->isBusy()) setState(1);
}

void vzCP::changeSelection() { selection = activeAtoms(view); }

void vzCP::changeproperty(int) {
  propKind = 1;
  ui.typelabel->setText("Of type : ");
  ui.nbIterations->setValue(300);
  mapKind = 1;
  ui.cptypelist->setCurrentIndex(0);
  changecptype(0);
  createType();
  setState(1);
}

void vzCP::createType() {
  ui.type->clear();
  ui.type->addItems({"Total electron density ( Cor & Pval & P00 & Plm )",
                     "Spherical electron density ( Cor & Pval & P00 )",
                     "Neutral spherical electron density ( Cor & Nval )"});
}

void vzCP::changemaptype(int index) {
  if (index >= 0 && index <= 2) mapKind = index + 1;
}

void vzCP::changecptype(int index) {
  ui.cptypeedit->setToolTip(
      "To find CP's around specific atoms, use the following syntax:\n 'O': search around all atoms with name 'O' \n"
      "'O 1': search around all atoms with name 'O' and residue number '1' \n'ZONE 3': search around all atoms of "
      "residue number 3");
  ui.cptypeoption->setText("Search options");
  static const int iterations[7] = {300, 900, 300, 300, 300, 300, 4000};
  if (index < 0 || index > 6) return;
  cpKind = index + 1;
  ui.nbIterations->setValue(iterations[index]);
  if (index == 6) {
    ui.cptypeedit->clear();
    ui.cptypeoption->setText("Fractional coordinates");
    ui.cptypeedit->setToolTip("Starting position (fractional) for Critical Points search");
  }
}

void vzCP::changeSymType(int mode) {
  ortepList.clear();
  if (mode < 0 || mode > 2) return;
  ortepList << "55501";
  if (mode == 1 && view->getMol())
    for (int c : view->getMol()->getSymmates())
      if (c > 0) ortepList << QString::number(c);
  ui.ortepedit->setEnabled(mode == 2);
  ui.ortepadd->setEnabled(mode == 2);
  ui.orteplist->setText(ortepList.join(' '));
}

void vzCP::addortep() {
  const QString code = ui.ortepedit->text();
  if (ortepList.contains(code)) {
    if (!(code == "55501" && ortepList.size() == 1)) ortepList.removeAll(code);
  } else {
    ortepList << code;
  }
  ui.orteplist->setText(ortepList.join(' '));
}

void vzCP::generateSymList() {
  printInfoLine(" Generating symmetric molecules : ");
  for (const QString& e : ortepList) {
    const int code = e.toInt();
    printInfoLine(QString::number(code));
    if (code != 55501 && view->getMol() && !view->getMol()->getSymmates().contains(code))
      view->genSymmate(code, false);
  }
  view->updateGenSym(true);
}

QString vzCP::symCodes() const {
  const int mode = ui.symtypes->currentIndex();
  if (mode == 1 || mode == 2) return ortepList.join(' ');
  return "55501";
}

QString vzCP::getSymAnswer() const {
  const Molecule* mol = view->getMol();
  return mol ? mol->programsCodes(symCodes()) : symCodes();
}

QString vzCP::getcpdatpath() {
  cpFile = ui.cpfiletext->text();
  return cpFile;
}

QString vzCP::getcptype() const {
  static const char* const letters[8] = {"B", "B", "I", "A", "H", "F", "L", "P"};
  return cpKind >= 1 && cpKind <= 7 ? letters[cpKind] : "B";
}

bool vzCP::create3Dinput() {
  // VZerna numbers the copies otherwise than the view.
  QString codes;
  if (!jobCodes(view->getMol(), symCodes(), &codes, this)) return false;
  const QString path = Global_Config->workdir + "/vzerna_zw.inp";
  QFile::remove(path);
  getcpdatpath();
  if (!mayReplaceOutput(view->getWorkdir() + "/" + cpFile, cpFile + " critical points file", this)) return false;
  if (ui.cptypeedit->text().isEmpty()) {
    if (cpKind == 7) {
      popDialog(" Error !", "Please enter a starting position (fractional) for Critical Points search ", this,
                QMessageBox::Critical, 1, "OK");
      return false;
    }
    qDebug() << "CPtype is empty, setting to ALL";
    ui.cptypeedit->setText("ALL");
  }
  printInfoLine("Creating : " + path);
  QFile f(path);
  if (!f.open(QIODevice::ReadWrite | QIODevice::Text)) return false;
  static const char* const maps[4] = {"TOT", "TOT", "SPH", "NEU"};
  QTextStream out(&f);
  QStringList l{view->getWorkfile().trimmed(), "CRIT", "STAT", maps[mapKind >= 1 && mapKind <= 3 ? mapKind : 1],
                codes, cpFile, getcptype()};
  if (getcptype() == "F") l << "NORM";
  l << ui.cptypeedit->text() << QString::number(ui.nbIterations->value()) << "END";
  for (const QString& s : l) out << s << "\n";
  printInfoLine("Searching for critical points...");
  return true;
}

void vzCP::runvzerna() {
  if (view->getWorkfile().isEmpty()) {
    qWarning() << "No parameter file set";
    return;
  }
  const QString program = Global_Config->jobFileSaid(Configuration::VZernaProgram);
  if (program.isEmpty()) {
    qCritical() << "No VZerna executable file set";
    qCritical() << "Please set the VZerna executable file using the General Preferences dialog";
    popDialog("Critical!", "VZerna executable path has not been set yet (see in preferences menu)", this,
              QMessageBox::Critical, 1, "OK");
    return;
  }
  if (!runner->mayStart()) return;
  if (!create3Dinput()) return;
  printInfoLine("Running VZerna Using input file " + view->getWorkfile());
  setState(2);
  printInfoLine("<br>VZerna critical points search started at " + QTime::currentTime().toString("hh:mm:ss") + "<br>");
  timer.restart();
  runner->start(program, {Global_Config->workdir + "/vzerna_zw.inp"}, view->getWorkdir());
}

void vzCP::killvzerna() { runner->kill(); }

void vzCP::jobEnded(bool ok) {
  setState(1);
  if (ok) {
    printInfoLine("Normal termination<br>");
    if (ui.showcps->isChecked()) {
      printInfoLine("Now reading Critical Points file");
      if (!read_cpfile(runner->writtenAs(view->getWorkdir() + "/" + cpFile))) {
        qCritical() << " Something went wrong when loading Critical Points file !!";
        return;
      }
      emit cpsLoaded();
      printInfoLine(" Current number of Critical points is " + QString::number(view->getCpLists().size()));
      view->widenDepthToCps();
      view->setCpsDisplayList();
      view->setEllipsoidCpsDisplayList();
      view->setBpsDisplayList(0);
    }
  }
  const qint64 t = timer.elapsed();
  printInfoLine(" <br>VZerna computation performed in " + QString::number(t / 3600000) + "h " +
                QString::number((t % 3600000) / 60000) + "mn " + QString::number((t % 60000) / 1000) + "s<br>");
}

bool vzCP::read_cpfile(QString path) {
  CpFile reader(view->getMol(), [this](int e) { return view->getCpBpColor(e); }, view->getEllipsoidCps(),
                view->getAxisCps());
  QList<Criticalpoint*> cps;
  const bool ok = reader.read(path, view->getNbCp() + 1, &cps);
  for (Criticalpoint* c : cps) view->add_one_cp(c);
  return ok;
}
