/*
 * Prepares, runs and shows an interaction energy job between two groups of atoms, the active and
 * the saved selection. Selection signals copy both groups into the panel; run checks them, writes
 * the choices as a script file in the working folder and starts the external program through the
 * JobRunner. When the job ends, the buttons are released and the program's listing is loaded into
 * the text area. The constructor does not connect anything, so the owner must call connectAll once
 * before the panel reacts.
 */
#include "interface/energy.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDebug>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QTextStream>
#include <QVBoxLayout>

#include "commons/GlobalConfig.h"
#include "viewer/Viewer.h"
#include "commons/JobRunner.h"
#include "commons/SelectionAccess.h"
#include "commons/UsefullFunctions.h"
#include "molecule/Atom.h"
#include "molecule/Molecule.h"

void Ui::energy::setupUi(QWidget* form) {
  form->setObjectName("energy");
  auto* l = new QVBoxLayout(form);
  titleLabel1 = new QLabel("Energy type", form);
  optionBox1 = new QComboBox(form);
  optionBox1->setObjectName("optionBox1");
  // The position of an entry selects the code: scriptLines looks up this index in energyCodes and
  // takes TOT if there is none. Reordering the texts alone would run another energy than the one
  // named.
  optionBox1->addItems({"Total electrostatic energy", "Neutral spherical electrostatic energy", "Penetration energy",
                        "Deformation electrostatic energy", "Electrostatic energy computed from point charges",
                        "Van Der Waals energy", "Another electrostatic energy term"});
  titleLabel2 = new QLabel("Using method", form);
  optionBox2 = new QComboBox(form);
  optionBox2->setObjectName("optionBox2");
  // Same rule as above, with methodCodes and BU as the fallback.
  optionBox2->addItems({"Spherical integration / Buckingham summation",
                        "Simple integration (at order 1) over regular grid",
                        "Integration at order 5, with zooming x4 & x3", "Spherical integration"});
  infoLabel = new QLabel(form);
  infoLabel->setObjectName("infoLabel");
  infoLabel->setMinimumHeight(50);
  warningLabel = new QLabel(form);
  warningLabel->setObjectName("warningLabel");
  warningLabel->setMinimumHeight(25);
  auto* listing = new QHBoxLayout();
  label_2 = new QLabel("VZerna output file : ", form);
  reloadButton = new QPushButton("Reload", form);
  reloadButton->setObjectName("reloadButton");
  listing->addWidget(label_2);
  listing->addWidget(reloadButton);
  textArea = new QTextEdit(form);
  textArea->setObjectName("textArea");
  auto* sel = new QHBoxLayout();
  label = new QLabel("Selection : ", form);
  showSel = new QCheckBox("Show saved selection", form);
  showSel->setObjectName("showSel");
  sel->addWidget(label);
  sel->addWidget(showSel);
  auto* buttons = new QHBoxLayout();
  cancelButton = new QPushButton("Cancel", form);
  cancelButton->setObjectName("cancelButton");
  killButton = new QPushButton("Kill VZerna", form);
  killButton->setObjectName("killButton");
  goButton = new QPushButton("Run VZerna", form);
  goButton->setObjectName("goButton");
  QFont bold = goButton->font();
  bold.setBold(true);
  goButton->setFont(bold);
  for (QPushButton* b : {cancelButton, killButton, goButton}) buttons->addWidget(b);
  // The casts give the braced list one element type; from mixed QLabel and QComboBox pointers none
  // could be deduced.
  for (QWidget* w : {static_cast<QWidget*>(titleLabel1), static_cast<QWidget*>(optionBox1),
                     static_cast<QWidget*>(titleLabel2), static_cast<QWidget*>(optionBox2),
                     static_cast<QWidget*>(infoLabel), static_cast<QWidget*>(warningLabel)})
    l->addWidget(w);
  l->addLayout(listing);
  l->addWidget(textArea);
  l->addLayout(sel);
  l->addLayout(buttons);
}

// The view must be ready here, as writeSummary already reads both selections from it. The runner
// is a child of the panel and is deleted with it.
energy::energy(Viewer* v, QWidget* parent) : QWidget(parent), view(v) {
  ui.setupUi(this);
  ui.killButton->setEnabled(false);
  ui.textArea->setReadOnly(true);
  JobProfile p;
  p.owner = "Interaction Energy Tool";
  runner = new JobRunner(p, this);
  writeSummary();
}

energy::~energy() = default;

// Ignoring the event keeps the window open when its close button is used. The way out is Cancel,
// which resets the panel and emits showDialog(false).
void energy::closeEvent(QCloseEvent* event) { event->ignore(); }

bool energy::getIsVZernarunning() const { return runner->isRunning(); }

void energy::connectAll() {
  connect(view, &Viewer::en_trigered_finish, this, &energy::openWindow);
  connect(ui.cancelButton, &QPushButton::clicked, this, &energy::cancelAll);
  connect(ui.goButton, &QPushButton::clicked, this, &energy::run);
  connect(ui.killButton, &QPushButton::clicked, this, &energy::killvzerna);
  connect(runner, &JobRunner::status, this, &energy::vzernastatus);
  // The buttons are released first, then the listing is read, so a missing output file cannot
  // leave the panel locked.
  connect(runner, &JobRunner::ended, this, [this] {
    setRunningState(false);
    dumpVZernaOut();
  });
  connect(runner, &JobRunner::failed, this,
          [] { qCritical() << " Something went wrong with VZerna energy computation job\n"; });
  connect(view->getAdvancedSelection(), &advancedSelection::selectionchanged, this, &energy::changeSelection);
  connect(view->getAdvancedSelection(), &advancedSelection::saveSelChanged, this, &energy::changeSelection);
  connect(ui.showSel, &QCheckBox::toggled, view, &Viewer::showSavSel);
  connect(ui.reloadButton, &QPushButton::clicked, this, &energy::dumpVZernaOut);
}

// The counts come straight from the view, not from group1 and group2, so they are right even
// before changeSelection has filled those lists.
void energy::writeSummary() {
  ui.infoLabel->setText("First group is active selection (" + QString::number(activeAtoms(view).size()) +
                        " atoms)\nSecond group is saved selection (" + QString::number(savedAtoms(view).size()) +
                        " atoms)");
}

// Compares atom indices: {3, 5} and {5, 9} share 5 and give true. An empty list shares nothing.
static bool shareAtom(const QList<int>& a, const QList<int>& b) {
  for (int i : a)
    if (b.contains(i)) return true;
  return false;
}

// Serves both selection signals and rereads both groups whichever one changed. This is the one
// place that fills group1 and group2.
void energy::changeSelection() {
  group1 = activeAtoms(view);
  group2 = savedAtoms(view);
  writeSummary();
  if (shareAtom(group1, group2))
    ui.warningLabel->setText("<FONT color=red>Warning : active and saved selection have atom(s) in common</FONT>");
  else
    ui.warningLabel->clear();
  // The saved selection is redrawn when it is on display; the display list has to be rebuilt
  // before update asks for a repaint.
  if (ui.showSel->isChecked()) {
    view->setSaveSelectDisplayList();
    view->update();
  }
}

// The panel does not show or hide itself; it emits showDialog and leaves that to the receiver.
void energy::openWindow() { emit showDialog(true); }

// Kill is the opposite of the other controls. Cancel is locked during a job too, so cancelAll
// cannot empty the groups meanwhile.
void energy::setRunningState(bool running) {
  ui.killButton->setEnabled(running);
  for (QWidget* w : {static_cast<QWidget*>(ui.cancelButton), static_cast<QWidget*>(ui.optionBox1),
                     static_cast<QWidget*>(ui.optionBox2), static_cast<QWidget*>(ui.goButton),
                     static_cast<QWidget*>(ui.reloadButton)})
    w->setEnabled(!running);
}

void energy::cancelAll() {
  group1.clear();
  group2.clear();
  ui.infoLabel->clear();
  ui.warningLabel->clear();
  ui.textArea->clear();
  // If the box was ticked, this emits toggled and so also turns the display off in the view.
  ui.showSel->setChecked(false);
  ui.optionBox1->setCurrentIndex(0);
  ui.optionBox2->setCurrentIndex(0);
  writeSummary();
  emit showDialog(false);
}

// Collects each code once, in order of first appearance: atoms with codes 1, 1 and 2 give "1 2"
// before the translation. A molecule must be loaded, which run has checked.
QString energy::ortepCodes(const QList<int>& group) const {
  QStringList codes;
  for (int i : group) {
    const QString c = QString::number(view->getMol()->getAtom(i)->getOrtep());
    if (!codes.contains(c)) codes << c;
  }
  // Copies of the model: their codes as VZerna numbers its operators.
  return view->getMol()->programsCodes(codes.join(' '));
}

// Each list element becomes one line of the script, so order and number of elements matter. With
// TOT, BU and one atom in each group there are 13: three to open, four for each group, the method
// and EXIT.
QStringList energy::scriptLines() const {
  const QString kind = energyCodes.value(ui.optionBox1->currentIndex(), "TOT");
  const QString method = methodCodes.value(ui.optionBox2->currentIndex(), "BU");
  QStringList l{view->getWorkfile(), "ENER", kind};
  // ENE asks which density and which potential before the selections.
  if (kind == "ENE") l << "TOT" << "TOT";
  // A group of n atoms takes 2n + 2 lines: two for each atom, then END and the operator codes.
  auto group = [&](const QList<int>& atoms) {
    for (int i : atoms) {
      const Atom* a = view->getMol()->getAtom(i);
      l << "+ATOM" << a->getName() + " " + QString::number(a->getResnumber());
    }
    l << "END" << ortepCodes(atoms);
  };
  group(group1);
  group(group2);
  // These two kinds get no method lines, so the second box has no effect on them.
  if (kind != "PNT" && kind != "VDW") {
    // PEN integrates its two terms one after the other: one method each.
    const int terms = kind == "PEN" ? 2 : 1;
    for (int t = 0; t < terms; ++t) {
      l << method;
      // These two methods are followed by six more lines, seven in all; PEN with Z5 therefore adds
      // 14.
      if (method == "O1" || method == "Z5") l << "" << "A" << "" << "" << "" << "N";
    }
  }
  l << "EXIT";
  return l;
}

bool energy::createInpFile() {
  const QString path = view->getWorkdir() + "/vzerna_zw.inp";
  // Opening with ReadWrite does not shorten an existing file, so the end of a longer old script
  // would remain behind the new one.
  QFile::remove(path);
  printInfoLine("Creating vzerna_zw.inp");
  QFile f(path);
  if (!f.open(QIODevice::ReadWrite | QIODevice::Text)) {
    qCritical().noquote() << "VZerna couldn't be started with \"" + path + "\"(file can't be oppened)";
    return false;
  }
  // Declared after f and therefore destroyed first: the stream flushes its text while the file is
  // still open, before run starts the program.
  QTextStream out(&f);
  for (const QString& l : scriptLines()) out << l << "\n";
  return true;
}

void energy::run() {
  const QString program = Global_Config->jobFileSaid(Configuration::VZernaProgram);
  if (program.isEmpty()) {
    qCritical() << "No VZerna executable file set";
    qCritical() << "Please set the VZerna executable file using the General Preferences dialog";
    return;
  }
  // This must precede createInpFile, because scriptLines uses the molecule without a check.
  if (group1.isEmpty() || group2.isEmpty() || !view->getMol()) {
    ui.warningLabel->setText("<FONT color=red>Warning : at least one group is empty! </FONT>");
    return;
  }
  if (shareAtom(activeAtoms(view), savedAtoms(view))) {
    ui.warningLabel->setText("<FONT color=red>Warning : active and saved selection have atom(s) in common</FONT>");
    return;
  }
  // Asked before the script is written, so a refused start leaves the existing file alone.
  if (!runner->mayStart()) return;
  ui.warningLabel->clear();
  if (!createInpFile()) return;
  printInfoLine("Running VZerna");
  // Set before start: if the job ended at once, the ended handler would still have the last word
  // and release the buttons.
  setRunningState(true);
  runner->start(program, {view->getWorkdir() + "/vzerna_zw.inp"}, view->getWorkdir());
}

// The buttons are not touched here; the ended handler releases them.
void energy::killvzerna() { runner->kill(); }

// Reads the whole listing anew each time. If the file cannot be opened, the area stays empty.
void energy::dumpVZernaOut() {
  ui.textArea->clear();
  QFile f(view->getWorkdir() + "/vzerna.out");
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return;
  QTextStream in(&f);
  while (!in.atEnd()) {
    const QString l = in.readLine();
    // Compared in lower case, so "Total ENERGY" is marked as well. Escaping keeps a "<" in the
    // listing from being read as markup inside the FONT tag.
    if (l.toLower().contains("energy"))
      ui.textArea->append("<FONT color=red>" + l.toHtmlEscaped() + "</FONT>");
    else
      ui.textArea->append(l.toHtmlEscaped());
  }
}
