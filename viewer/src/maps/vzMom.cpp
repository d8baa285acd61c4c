/*
 * Runs VZerna's moment computation from a dialog and turns its result file into a moment glyph.
 * runvzerna() checks the parameter file, the program and the runner, create3Dinput() writes the
 * script and fixes momentFile, and jobEnded() hands that file to readMoMentFile(), which parses it
 * through readMoment() and emits add_one_moment. The index of the type list serves as the moment
 * kind both when the script is written and when the result is read, so it must not change in
 * between. The atoms list, refreshed by changeSelection(), decides what the script asks for.
 */
#include "maps/vzMom.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDebug>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTextStream>
#include <QTime>
#include <QVBoxLayout>

#include <cmath>
#include <iostream>

#include "commons/ElectricMoment.h"
#include "commons/GlobalConfig.h"
#include "viewer/Viewer.h"
#include "commons/JobRunner.h"
#include "commons/SelectionAccess.h"
#include "commons/UsefullFunctions.h"
#include "molecule/Atom.h"
#include "molecule/Molecule.h"

void Ui::vzMom::setupUi(QWidget* form) {
  form->setObjectName("vzMom");
  form->setWindowTitle("Form");
  form->setMaximumSize(400, 270);
  auto* l = new QVBoxLayout(form);
  label = new QLabel("Compute the ", form);
  type = new QComboBox(form);
  type->setObjectName("type");
  // The position in this list is the moment kind. scriptLines() sends QUAD for index 3, and
  // create3Dinput() and readMoMentFile() index their text tables with it, so a reordering here has
  // to be repeated in those places and in readMoment().
  type->addItems({"Total dipole moment", "Dipole moment using only atomic dipoles contributions",
                  "Dipole moment using only atom charges contributions", "Quadripole moment"});
  sellabel = new QLabel("of the current selection (0 atoms)", form);
  sellabel->setObjectName("sellabel");
  orig_coord = new QRadioButton("Origin at coordinates center", form);
  orig_coord->setObjectName("orig_coord");
  orig_coord->setChecked(true);
  orig_com = new QRadioButton("Origin at center of mass", form);
  orig_com->setObjectName("orig_com");
  auto* charge = new QHBoxLayout();
  label_3 = new QLabel("Current fragment charge =", form);
  charglabel = new QLabel("0.00 ", form);
  charglabel->setObjectName("charglabel");
  label_5 = new QLabel("e", form);
  neutralize = new QCheckBox("Neutralize ?", form);
  neutralize->setObjectName("neutralize");
  neutralize->setChecked(true);
  neutralize->setToolTip(
      "Setting this checkbutton to \"checked\" will tell VZerna to neutralize the current selection or molecule "
      "before moment computation.\nSee vzerna.out for details of the neutralization procedure. ");
  // The casts give the braced list a single element type; a list of differing widget pointers
  // would not compile in a range loop.
  for (QWidget* w : {static_cast<QWidget*>(label_3), static_cast<QWidget*>(charglabel),
                     static_cast<QWidget*>(label_5), static_cast<QWidget*>(neutralize)})
    charge->addWidget(w);
  auto* buttons = new QHBoxLayout();
  openButton = new QPushButton("Open File", form);
  openButton->setObjectName("openButton");
  cancelbutton = new QPushButton("Cancel", form);
  cancelbutton->setObjectName("cancelbutton");
  vzernakill = new QPushButton("Kill VZerna", form);
  vzernakill->setObjectName("vzernakill");
  // Nothing runs yet; setglobalstate() swaps this button with the other controls when a job starts
  // or ends.
  vzernakill->setEnabled(false);
  vzernarun = new QPushButton("Run VZerna", form);
  vzernarun->setObjectName("vzernarun");
  for (QPushButton* b : {openButton, cancelbutton, vzernakill, vzernarun}) buttons->addWidget(b);
  for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(type), static_cast<QWidget*>(sellabel),
                     static_cast<QWidget*>(orig_coord), static_cast<QWidget*>(orig_com)})
    l->addWidget(w);
  l->addLayout(charge);
  l->addLayout(buttons);
}

vzMom::vzMom(Viewer* v, QWidget* parent) : QWidget(parent), view(v) {
  ui.setupUi(this);
  JobProfile p;
  p.owner = "Electrostatic Moments computation";
  p.startedText = "VZerna started correctly ";
  p.runningText = "VZerna now running ";
  p.finishedText = "VZerna has finished ";
  p.failedStartText = "VZerna failed to start : check if VZerna is already running in another process!";
  runner = new JobRunner(p, this);
  connect(runner, &JobRunner::status, this, &vzMom::vzernastatus);
  // Both outcomes go through jobEnded(), so the controls are released after a failure as well.
  connect(runner, &JobRunner::succeeded, this, [this] { jobEnded(true); });
  connect(runner, &JobRunner::failed, this, [this] { jobEnded(false); });
  // The dialog starts disabled. popupFromToolbar() or setup() enables it later through
  // setglobalstate(2).
  resetAll(false);
}

vzMom::~vzMom() = default;

// Kept apart from the constructor because it needs the view and its selection object to exist for
// the connections to be made.
void vzMom::connectAll() {
  connect(view, &Viewer::vzMom_trigered_finish, this, &vzMom::popupFromToolbar);
  connect(view->getAdvancedSelection(), &advancedSelection::selectionchanged, this, &vzMom::changeSelection);
  connect(ui.cancelbutton, &QPushButton::clicked, this, &vzMom::cancelAll);
  connect(ui.vzernarun, &QPushButton::clicked, this, &vzMom::runvzerna);
  connect(ui.vzernakill, &QPushButton::clicked, this, &vzMom::killvzerna);
  connect(view, &Viewer::oneMolLoadOK, this, &vzMom::setup);
  connect(ui.openButton, &QPushButton::clicked, this, &vzMom::openMomentFile);
}

bool vzMom::getIsVZernarunning() const { return runner->isRunning(); }

// Refusing the event keeps the window frame from closing the dialog; hiding it goes through the
// showDialog signal instead.
void vzMom::closeEvent(QCloseEvent* event) { event->ignore(); }

// With keep set, the dialog is left as it stands and just the view's moment display is rebuilt.
// Without it the dialog is disabled, while atoms and momentFile keep their values.
void vzMom::resetAll(bool keep) {
  if (keep) {
    view->setVzMomentsDisplayList();
    return;
  }
  qDebug() << " Resetting vzMom ";
  setEnabled(false);
  qDebug() << " ... done for vzMom";
}

// State 0 disables the dialog, 1 means a job is running and 2 means idle; other values are
// ignored. This differs from vzCP, where 1 is ready and 2 is running.
void vzMom::setglobalstate(int state) {
  if (state == 0) {
    setEnabled(false);
    return;
  }
  if (state != 1 && state != 2) return;
  setEnabled(true);
  const bool idle = state == 2;
  // The type list is locked during a run because readMoMentFile() takes the kind from it once the
  // job ends. A change made meanwhile would have the result parsed with another kind's layout.
  for (QWidget* w : {static_cast<QWidget*>(ui.type), static_cast<QWidget*>(ui.orig_coord),
                     static_cast<QWidget*>(ui.orig_com), static_cast<QWidget*>(ui.neutralize),
                     static_cast<QWidget*>(ui.vzernarun), static_cast<QWidget*>(ui.cancelbutton)})
    w->setEnabled(idle);
  ui.vzernakill->setEnabled(!idle);
}

void vzMom::changeSelection() {
  // Emptied before the tests, so that a missing molecule and an empty selection both leave no
  // atoms, which scriptLines() takes as a request for the whole molecule.
  atoms.clear();
  Molecule* mol = view->getMol();
  if (!mol) {
    ui.charglabel->setText(" n/a ");
    ui.sellabel->setText("No Molecule loaded");
    return;
  }
  const QList<int> sel = activeAtoms(view);
  if (sel.isEmpty()) {
    ui.sellabel->setText("of the current molecule");
    ui.charglabel->setText(QString::number(mol->getCharge(), 'f', 4));
    return;
  }
  atoms = sel;
  ui.sellabel->setText("of the current selection (" + QString::number(atoms.size()) + " atoms)");
  ui.charglabel->setText(QString::number(view->get_sel_charge(), 'f', 4));
}

void vzMom::popupFromToolbar() {
  // A missing molecule passes this test: the dialog still opens and changeSelection() shows that
  // none is loaded. A loaded molecule of another file type keeps it from opening.
  if (view->getMol() && view->getMol()->getFileType().toUpper() != "ZERNA") return;
  changeSelection();
  setglobalstate(2);
  emit showDialog(true);
}

void vzMom::setup() {
  if (view->getMol() && view->getMol()->getFileType().toUpper() != "ZERNA") return;
  changeSelection();
  // A molecule loaded during a job leaves the controls locked; jobEnded() releases them.
  if (!runner->isBusy()) setglobalstate(2);
}

void vzMom::cancelAll() { emit showDialog(false); }

// The three dipole kinds produce the same script and differ just in the lines readMoment() picks
// from the result. For a total dipole of the whole molecule, neutralized, with the origin at the
// coordinates center, the lines are the parameter file, WRIT, DIPO, Y, Y, COOR, the moment file
// and QUIT.
QStringList vzMom::scriptLines(const QString& file) const {
  QStringList l{view->getWorkfile().trimmed(), "WRIT", ui.type->currentIndex() == 3 ? "QUAD" : "DIPO"};
  if (atoms.isEmpty()) {
    l << "Y";
  } else {
    l << "N";
    // Each atom takes two lines, the keyword and then its name with the residue number, and END
    // closes the list. The indices must belong to the molecule now in the view, since getAtom() is
    // used without a test.
    for (int i : atoms) {
      const Atom* a = view->getMol()->getAtom(i);
      l << "+ATOM" << a->getName() + " " + QString::number(a->getResnumber());
    }
    l << "END";
  }
  l << (ui.neutralize->isChecked() ? "Y" : "N");
  if (ui.orig_coord->isChecked())
    l << "COOR";
  else if (ui.orig_com->isChecked())
    l << "MASS";
  l << file << "QUIT";
  return l;
}

bool vzMom::create3Dinput() {
  const QString path = Global_Config->workdir + "/vzerna_zw.inp";
  // The file is opened below without truncation, so a longer script from an earlier run has to be
  // removed first or its tail would stay behind the new lines.
  QFile::remove(path);
  printInfoLine("Creating : " + path);
  static const char* const info[4] = {"Computing dipole total", "Computing sum of atomic dipoles",
                                      "Computing dipole from valence population", "Computing Quadripole moment "};
  const int kind = ui.type->currentIndex();
  // The index is -1 when the list has no current entry, hence the range test before the table is
  // read.
  if (kind >= 0 && kind < 4) printInfoLine(info[kind]);
  // A run at 14:05:09.123 gives the stamp 140509123 and a file such as dipole_140509123.pdb, so
  // runs started one after the other do not share a result file.
  const QString stamp = QTime::currentTime().toString("hh:mm:ss.zzz").remove(':').remove('.');
  momentFile = view->getWorkdir() + (kind == 3 ? "/quadripole_" : "/dipole_") + stamp + ".pdb";
  QFile f(path);
  if (!f.open(QIODevice::ReadWrite | QIODevice::Text)) return false;
  // Declared after the file, the stream is destroyed first and flushes its text before the file
  // closes. The script is therefore written out when this method returns and the job can read it.
  QTextStream out(&f);
  for (const QString& l : scriptLines(momentFile)) out << l << "\n";
  return true;
}

void vzMom::runvzerna() {
  if (view->getWorkfile().isEmpty()) {
    qWarning() << "No parameter file set";
    return;
  }
  const QString program = Global_Config->jobFileSaid(Configuration::VZernaProgram);
  if (program.isEmpty()) {
    qCritical() << "No VZerna executable file set";
    qCritical() << "Please set the VZerna executable file using the General Preferences dialog";
    popDialog("Critical!", "VZerna executable path has not been set yet (see in preferences menu", this,
              QMessageBox::Critical, 1, "OK");
    return;
  }
  // Asked before the script is written: a refused start must leave the script and momentFile of
  // the current job untouched.
  if (!runner->mayStart()) return;
  if (!create3Dinput()) {
    qCritical() << "VZerna couldn't be started with " << Global_Config->workdir + "/vzerna_zw.inp"
                << "(file can't be oppened)";
    return;
  }
  printInfoLine("Running VZerna Using input file " + view->getWorkfile());
  // Locked before the start, so that a failure reported while start() is still executing unlocks
  // the controls last and is not overwritten.
  setglobalstate(1);
  // The script's full path: VZerna works in its folder.
  runner->start(program, {Global_Config->workdir + "/vzerna_zw.inp"}, view->getWorkdir());
}

void vzMom::killvzerna() { runner->kill(); }

void vzMom::jobEnded(bool ok) {
  setglobalstate(2);
  if (!ok) return;
  // The runner may give back another name than the one put in the script, so momentFile is
  // replaced before the file is read.
  momentFile = runner->writtenAs(momentFile);
  printInfoLine("Normal termination");
  printInfoLine("File containing coordinates of moment vectors has been saved as " + momentFile);
  readMoMentFile(momentFile);
}

// ---- Moment files --------------------------------------------------------------

MomentRead vzMom::readMoment(const QString& path, int kind) {
  // A refusal returns with ok false and a reason in why. Values parsed before the failing line may
  // already be set, so callers have to test ok before using the rest.
  MomentRead r;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    r.why = "cannot be read";
    return r;
  }
  // Lines end at line feeds only: the quadrupole title holds a carriage
  // return of its own.
  QList<QByteArray> raw = f.readAll().split('\n');
  QStringList lines;
  for (QByteArray& b : raw) {
    if (b.endsWith('\r')) b.chop(1);
    lines << QString::fromLocal8Bit(b);
  }
  // Line numbers count from 1. A number past the end gives an empty string, which both readers
  // below refuse, so a truncated file is rejected without reading out of range.
  auto line = [&lines](int n) { return n <= lines.size() ? lines[n - 1] : QString(); };
  // Takes fields 5 to 7, counted from 0, of a blank-separated ATOM line: "ATOM 1 O DIP 1 1.000
  // 2.000 3.000" gives (1, 2, 3). A line with fewer than eight fields or with text in a coordinate
  // fails.
  auto record = [&](int n, double* p) {
    const QStringList parts = line(n).split(' ', Qt::SkipEmptyParts);
    if (parts.size() < 8 || !parts[0].startsWith("ATOM")) return false;
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i) p[i] = parts[5 + i].toDouble(&ok);
    return ok;
  };
  // Reads what follows the last colon, so "module : 1.25" gives 1.25. Without a colon the entire
  // line is converted, which fails because it still holds the key.
  auto number = [&](int n, const QString& key, float* v) {
    const QString l = line(n);
    if (!l.contains(key)) return false;
    bool ok = false;
    *v = l.mid(l.lastIndexOf(':') + 1).simplified().toFloat(&ok);
    return ok;
  };
  static const int moduleLine[3] = {14, 9, 5}, endLine[3] = {15, 11, 6};
  bool ok;
  if (kind >= 0 && kind <= 2) {
    ok = record(2, r.origin) && number(moduleLine[kind], "module", &r.magnitude) && record(endLine[kind], r.ends[0]);
    // The module line holds two decimals, the vector's end three per
    // coordinate: the length of the vector is the finer magnitude.
    if (ok) {
      const double d[3] = {r.ends[0][0] - r.origin[0], r.ends[0][1] - r.origin[1], r.ends[0][2] - r.origin[2]};
      r.magnitude = float(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
    }
  } else if (kind == 3) {
    ok = record(4, r.origin);
    for (int k = 0; k < 3 && ok; ++k) ok = number(7 + 6 * k, "eigenvalue", &r.ev[k]) && record(9 + 6 * k, r.ends[k]);
  } else {
    // Also reached with -1, when the list has no current entry.
    ok = false;
  }
  if (!ok) {
    r.why = "is not a complete " + QString(kind == 3 ? "quadrupole" : "dipole") + " moment file";
    return r;
  }
  r.ok = true;
  return r;
}

void vzMom::openMomentFile() {
  const QString path = askOpenFileName(this, "Select an electrostatic moment file generated by VZerna",
                                       view->getWorkdir(), "pdb files (*.pdb*);;All files (*)");
  if (!path.isEmpty()) readMoMentFile(path);
}

void vzMom::readMoMentFile(QString path) {
  if (!QFile::exists(path)) {
    qWarning().noquote() << " No \"" + path + "\" file found in working directory \"" + view->getWorkdir() + "\"";
    return;
  }
  // The file is parsed as the kind now shown in the list, so a quadrupole file opened by hand
  // needs the list set to the quadrupole first.
  const int kind = ui.type->currentIndex();
  const MomentRead m = readMoment(path, kind);
  if (!m.ok) {
    qWarning().noquote() << " The file \"" + path + "\" " + m.why + ": no moment added";
    return;
  }
  const int n = view->getMomentsList().size() + 1;
  const qglviewer::Vec o(m.origin[0], m.origin[1], m.origin[2]);
  auto vec = [](const double* p) { return qglviewer::Vec(p[0], p[1], p[2]); };
  static const char* const names[3] = {"Total dipole", "Atomic dipoles", "Charge dipole"};
  static const char* const headers[4] = {" <b> Dipole moment (atomic dipoles + valence populations) = </b>",
                                         " <b> Dipole moment (sum of atomic dipoles only) = </b>",
                                         " <b> Dipole moment (from valence populations only) = </b>",
                                         " <b> Traceless quadripole moment eigenvalues (xx, yy, zz) = </b>"};
  const QString dash = " --------------------------------------------------- ";
  ElectricMoment* moment;
  QStringList report{" ", dash};
  // readMoment() accepts kinds 0 to 3 and no others, so past the test of m.ok the text tables are
  // indexed within their bounds.
  if (kind < 3) {
    // Both units are shown, the second through kDebyePerEA: 0.50 eA becomes 2.40 D.
    const QString label = QString(names[kind]) + " " + QString::number(n) + " (" +
                          QString::number(m.magnitude, 'f', 2) + " eA; " +
                          QString::number(m.magnitude * kDebyePerEA, 'f', 2) + " D)";
    // A dipole fills the magnitude and one end and leaves the eigenvalues and the other two
    // vectors at zero. The quadrupole below does the reverse, with magnitude 0, three eigenvalues
    // and three ends.
    moment = new ElectricMoment("dipo", label, m.magnitude, 0, 0, 0, o, vec(m.ends[0]), qglviewer::Vec(),
                                qglviewer::Vec(), this);
    report << " <b> Added Electric moment : </b> " + label
           << headers[kind] + QString::number(m.magnitude, 'f', 2) + " eA"
           << headers[kind] + QString::number(m.magnitude * kDebyePerEA, 'f', 2) + " Debye";
  } else {
    const QString label = "Quadripole " + QString::number(n);
    moment = new ElectricMoment("quad", label, 0, m.ev[0], m.ev[1], m.ev[2], o, vec(m.ends[0]), vec(m.ends[1]),
                                vec(m.ends[2]), this);
    report << " <b> Added Traceless quadripole moment :</b> " + label
           << headers[3] + QString::number(m.ev[0], 'f', 2) + ", " + QString::number(m.ev[1], 'f', 2) + ", " +
                  QString::number(m.ev[2], 'f', 2) + " eA\u00b2";
  }
  report << dash << " ";
  // Handed over before the display list is rebuilt, so that the rebuild can include the new
  // moment.
  emit add_one_moment(moment);
  view->setVzMomentsDisplayList();
  view->update();
  for (const QString& l : report) std::cout << kInfoPrefix << l.toStdString() << std::endl;
}
