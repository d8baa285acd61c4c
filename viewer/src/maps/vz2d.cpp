/*
 * Sets up a plane through three atoms and runs the external program VZerna to compute a property
 * on it. The atom choice passes through setupplane, which builds the frame, and setcorners, which
 * places the rectangle and hands it to the view. Property, plane and symmetry settings are kept as
 * small codes that the getters turn into script words. runvzerna checks the settings, has
 * create2Dinput write the script, locks the form and starts the runner; jobEnded unlocks it and
 * announces the files to load. planeOk guards both the drawing and the job.
 */
#include "maps/vz2d.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QTextStream>
#include <QVBoxLayout>

#include <cmath>

#include "commons/GlobalConfig.h"
#include "viewer/Viewer.h"
#include "commons/JobRunner.h"
#include "commons/UsefullFunctions.h"
#include "molecule/Atom.h"
#include "molecule/Molecule.h"

namespace {

// Map-type catalogues: item, code; words by code.
const char* const kDensityItems[14] = {"Deformation (full deformation)",
                                       "Total (all contributions)",
                                       "Deformation spherical (monopoles)",
                                       "Deformation multipolar (Plm only)",
                                       "Deformation : P00 monopole only",
                                       "Deformation: dipoles only",
                                       "Deformation: quadripoles only",
                                       "Deformation: octupoles only",
                                       "Deformation: hexadecapoles only",
                                       "Valence (monopoles + Plm)",
                                       "Core (core only)",
                                       "Neutral spherical valence (Nval)",
                                       "Spherical (core + monopoles)",
                                       "Neutral Spherical (Core + Nval)"};
// The entry at position i is the code of item i, and the code is the index into kWords: item 1 has
// code 14, which is "TOT". An item added to the list needs its code at the same position.
const int kDensityCodes[14] = {1, 14, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
const char* const kPotentialItems[18] = {"Total Electron Density (Nuc & Cor & Pval & Plm)",
                                         "Neutral & spherical independant atoms (Nuc & Cor & Nval, Kappa=1)",
                                         "Spherical charged atoms ( Nuc & Cor & Pval & P00)",
                                         "Deformation (Pval,Kap,Plm) - (Nval,1,0)",
                                         "Spherical Deformation (Pval,KP1)-Nval & (P00,KP2)-N00",
                                         "Spherical Pval Deformation (Pval,KP1)-(Nval,1)",
                                         "Spherical Deformation + Dipoles",
                                         "Multipoles only (Dip & Qua & Oct & Hex)",
                                         "Select P00 multipoles only",
                                         "Select DIP multipoles only",
                                         "Select QUA multipoles only",
                                         "Select OCT multipoles only",
                                         "Select HEX multipoles only",
                                         "Valence electrons only (Pval & P00 & Plm )",
                                         "Core electrons of atoms",
                                         "Spherical Neutral VAlence electrons only (Nval,K=1)",
                                         "Atoms nuclei (Nuc)",
                                         "Core electrons and Nuclei (Cor & Nuc)"};
// The potential list has its own order but shares the words: item 0 has code 14 and gives "TOT",
// item 3 has code 1 and gives "DEF".
const int kPotentialCodes[18] = {14, 13, 12, 1, 2, 15, 16, 3, 4, 5, 6, 7, 8, 9, 10, 11, 17, 18};
const char* const kWords[19] = {"TOT", "DEF", "DFS", "MUL", "P00", "DIP", "QUA", "OCT", "HEX", "VAL",
                                "COR", "NVA", "SPH", "NEU", "TOT", "DFV", "DPS", "NUC", "C+N"};

QDoubleSpinBox* spin(QWidget* parent, const char* name, double lo, double hi, double step, int decimals,
                     double value) {
  auto* s = new QDoubleSpinBox(parent);
  s->setObjectName(name);
  s->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  s->setAccelerated(true);
  // The decimals come first because the box rounds its limits and value to them: with the default
  // of two, a minimum of 0.001 would become 0. The range precedes the value, or -3 would be
  // clamped to the default minimum of 0.
  s->setDecimals(decimals);
  s->setRange(lo, hi);
  s->setSingleStep(step);
  s->setValue(value);
  return s;
}

// How a text stream writes a float by default.
QString num(float v) { return QString::number(static_cast<double>(v), 'g', 6); }

}  // namespace

void Ui::vz2d::setupUi(QWidget* form) {
  form->setObjectName("vz2d");
  form->setWindowTitle("Form");
  // The size the fields need, at least the form's own: a fixed size
  // squeezed the plane fields to a few pixels.
  form->resize(366, 490);
  auto* top = new QVBoxLayout(form);
  top->setSizeConstraint(QLayout::SetMinimumSize);
  vz2dTab = new QTabWidget(form);
  vz2dTab->setObjectName("vz2dTab");
  maptab = new QWidget();
  planetab = new QWidget();
  vz2dTab->addTab(maptab, "Map Properties");
  vz2dTab->addTab(planetab, "Plane Parameters");
  vz2dTab->setCurrentWidget(planetab);
  top->addWidget(vz2dTab);

  auto* ml = new QVBoxLayout(maptab);
  autoload = new QCheckBox("Auto-Load ", maptab);
  autoload->setObjectName("autoload");
  autoload->setChecked(true);
  ml->addWidget(autoload);
  maptypegroup = new QGroupBox("Map", maptab);
  auto* mf = new QFormLayout(maptypegroup);
  maplist = new QComboBox(maptypegroup);
  maplist->setObjectName("maplist");
  maplist->addItems({"Static Electron density", "Electrostatic Potential", "Fourier Synthesis",
                     "Laplacian of Electron density"});
  typelabel = new QLabel("Of type : ", maptypegroup);
  type = new QComboBox(maptypegroup);
  type->setObjectName("type");
  // Starts with the density items, in line with the first entry of maplist; createType refills the
  // box when the property changes.
  for (const char* t : kDensityItems) type->addItem(t);
  mf->addRow("Property : ", maplist);
  mf->addRow(typelabel, type);
  ml->addWidget(maptypegroup);
  cpgroup = new QGroupBox("Critical Points", maptab);
  cpgroup->setObjectName("cpgroup");
  auto* cf = new QFormLayout(cpgroup);
  cptypelist = new QComboBox(cpgroup);
  cptypelist->setObjectName("cptypelist");
  cptypelist->addItems({"Bond", "Intermolecular", "H bonds inter molecular", "H bonds intra molecular",
                        "Long range intra (ring CP's)", "All", "None"});
  speatomlabel = new QLabel("Around:", cpgroup);
  cpatomlist = new QComboBox(cpgroup);
  cpatomlist->setObjectName("cpatomlist");
  cpatomlist->addItem("ALL");
  cppath = new QLineEdit("cp.dat", cpgroup);
  cppath->setObjectName("cppath");
  showcps = new QCheckBox("Auto-load file", cpgroup);
  showcps->setObjectName("showcps");
  cf->addRow("Type of critical points : ", cptypelist);
  cf->addRow(speatomlabel, cpatomlist);
  cf->addRow("CP file name :", cppath);
  cf->addRow(showcps);
  ml->addWidget(cpgroup);
  fouriergroup = new QGroupBox("Fourier Map", maptab);
  fouriergroup->setObjectName("fouriergroup");
  auto* ff = new QFormLayout(fouriergroup);
  auto* frow = new QHBoxLayout();
  fourierfile = new QLineEdit(fouriergroup);
  fourierfile->setObjectName("fourierfile");
  fourierfile->setReadOnly(true);
  browsefourier = new QPushButton("Browse", fouriergroup);
  browsefourier->setObjectName("browsefourier");
  frow->addWidget(fourierfile);
  frow->addWidget(browsefourier);
  ff->addRow("Use Fourier file", frow);
  mergestatus = new QComboBox(fouriergroup);
  mergestatus->setObjectName("mergestatus");
  mergestatus->addItems({"Unmerged", "Totally merged", "Merged except Friedels"});
  // VZerna refuses unmerged data: the usable choice comes first.
  mergestatus->setCurrentIndex(1);
  ff->addRow("Data are", mergestatus);
  auto* rrow = new QHBoxLayout();
  smin_text = new QLineEdit("0.0", fouriergroup);
  smin_text->setObjectName("smin_text");
  smax_text = new QLineEdit("2.0", fouriergroup);
  smax_text->setObjectName("smax_text");
  rrow->addWidget(smin_text);
  rrow->addWidget(new QLabel("< sin(q)/l < ", fouriergroup));
  rrow->addWidget(smax_text);
  rrow->addWidget(new QLabel("A-1", fouriergroup));
  ff->addRow("Resolution range", rrow);
  auto* crow = new QHBoxLayout();
  fobscoef = new QLineEdit("1.0", fouriergroup);
  fobscoef->setObjectName("fobscoef");
  fcalccoef = new QLineEdit("1.0", fouriergroup);
  fcalccoef->setObjectName("fcalccoef");
  crow->addWidget(fobscoef);
  crow->addWidget(new QLabel("  Fobs     -", fouriergroup));
  crow->addWidget(fcalccoef);
  crow->addWidget(new QLabel("Fcalc", fouriergroup));
  ff->addRow("Use coefficients", crow);
  ml->addWidget(fouriergroup);

  auto* pl = new QVBoxLayout(planetab);
  planedefgroup = new QGroupBox("Plane Definition", planetab);
  planedefgroup->setToolTip(
      "From this group you can modify the plane definition, using 3 atoms :the first one define the plane center, "
      "the second its first (X) direction, and the third its second (Y) direction. \nThe actual plane is then "
      "defined using second direction set orthogonal to the first (both lying in the initial XY plane), and the "
      "perpendicular direction(Z) is generated by vectorial product X^Y.");
  auto* g = new QGridLayout(planedefgroup);
  g->addWidget(new QLabel("Atom name - Residue nb", planedefgroup), 0, 1);
  g->addWidget(new QLabel("Ortep Sym.", planedefgroup), 0, 2);
  // The atom boxes accept only listed entries, while the symmetry code boxes are editable and so
  // can hold text that is no number; updateAtom tests for that.
  auto combo = [&](const char* name, bool editable) {
    auto* c = new QComboBox(planedefgroup);
    c->setObjectName(name);
    c->setEditable(editable);
    return c;
  };
  originlist = combo("originlist", false);
  xdirlist = combo("xdirlist", false);
  ydirlist = combo("ydirlist", false);
  originorteplist = combo("originorteplist", true);
  xdirorteplist = combo("xdirorteplist", true);
  ydirorteplist = combo("ydirorteplist", true);
  const char* rows[3] = {"Origin", "Dir 1", "Dir 2"};
  QComboBox* atoms[3] = {originlist, xdirlist, ydirlist};
  QComboBox* codes[3] = {originorteplist, xdirorteplist, ydirorteplist};
  for (int r = 0; r < 3; ++r) {
    g->addWidget(new QLabel(rows[r], planedefgroup), r + 1, 0);
    g->addWidget(atoms[r], r + 1, 1);
    g->addWidget(codes[r], r + 1, 2);
  }
  click3atoms = new QPushButton("Select", planedefgroup);
  click3atoms->setObjectName("click3atoms");
  g->addWidget(click3atoms, 4, 2);
  planewarning = new QLabel(planedefgroup);
  planewarning->setObjectName("planewarning");
  planewarning->setWordWrap(true);
  g->addWidget(planewarning, 5, 0, 1, 3);
  pl->addWidget(planedefgroup);
  planedimgroup = new QGroupBox("Plane options", planetab);
  planedimgroup->setToolTip("From this group you can modify the plane geometry (type, size, sampling, position)");
  auto* df = new QFormLayout(planedimgroup);
  planetypelist = new QComboBox(planedimgroup);
  planetypelist->setObjectName("planetypelist");
  planetypelist->addItems({"XY", "YZ", "ZX", "bXY", "bYZ", "bZX"});
  df->addRow("Plane type ", planetypelist);
  xmin_spin = spin(planedimgroup, "xmin_spin", -100, 100, 0.01, 5, -3);
  xmax_spin = spin(planedimgroup, "xmax_spin", -100, 100, 0.01, 5, 3);
  ymin_spin = spin(planedimgroup, "ymin_spin", -100, 100, 0.01, 5, -3);
  ymax_spin = spin(planedimgroup, "ymax_spin", -100, 100, 0.01, 5, 3);
  zoffset_spin = spin(planedimgroup, "zoffset_spin", -100, 100, 0.01, 2, 0);
  // The minimum of 0.001 also keeps the row count in create2Dinput from dividing by 0.
  step_spin = spin(planedimgroup, "step_spin", 0.001, 2, 0.001, 9, 0.05);
  df->addRow("Xmin", xmin_spin);
  df->addRow("Xmax", xmax_spin);
  df->addRow("Ymin", ymin_spin);
  df->addRow("Ymax", ymax_spin);
  df->addRow("Z-elevation ", zoffset_spin);
  df->addRow("Sampling ", step_spin);
  pl->addWidget(planedimgroup);
  symgroup = new QGroupBox("Contributing symmetry operations", planetab);
  symgroup->setToolTip(
      "From here you can specify which symmetric molecule(s) should be taken into account in the property "
      "computation");
  auto* sl = new QVBoxLayout(symgroup);
  symtypes = new QComboBox(symgroup);
  symtypes->setObjectName("symtypes");
  symtypes->addItems({"Use symmetries from plane definition", "Use all currently active symmetric molecules",
                      "Let VZerna generate contributing symmetries", "Use original (55501) symmetry only",
                      "Use a custom list of symmetric molecules"});
  auto* orow = new QHBoxLayout();
  ortepedit = new QLineEdit("55501", symgroup);
  ortepedit->setObjectName("ortepedit");
  ortepadd = new QPushButton("Add / Del", symgroup);
  ortepadd->setObjectName("ortepadd");
  orow->addWidget(ortepedit);
  orow->addWidget(ortepadd);
  orteplist = new QLabel("55501", symgroup);
  orteplist->setObjectName("orteplist");
  orteplist->setWordWrap(true);
  orteplist->setTextInteractionFlags(Qt::TextSelectableByMouse);
  sl->addWidget(symtypes);
  sl->addLayout(orow);
  sl->addWidget(orteplist);
  pl->addWidget(symgroup);

  auto* files = new QFormLayout();
  gridfiletextlabel = new QLabel("Output grid file ", form);
  gridfiletext = new QLineEdit("grid", form);
  gridfiletext->setObjectName("gridfiletext");
  psfiletextlabel = new QLabel("Output Ps file", form);
  psfiletext = new QLineEdit("plot1.ps", form);
  psfiletext->setObjectName("psfiletext");
  files->addRow(gridfiletextlabel, gridfiletext);
  files->addRow(psfiletextlabel, psfiletext);
  top->addLayout(files);
  auto* buttons = new QHBoxLayout();
  openoutput = new QPushButton("Open VZerna.out", form);
  openoutput->setObjectName("openoutput");
  cancelbutton = new QPushButton("Cancel", form);
  cancelbutton->setObjectName("cancelbutton");
  vzernakill = new QPushButton("Kill VZerna", form);
  vzernakill->setObjectName("vzernakill");
  vzernakill->setEnabled(false);
  vzernarun = new QPushButton("Run VZerna", form);
  vzernarun->setObjectName("vzernarun");
  for (QPushButton* b : {openoutput, cancelbutton, vzernakill, vzernarun}) buttons->addWidget(b);
  top->addLayout(buttons);
}

// Only the runner's signals are connected here; those of the form and the view wait for
// connectAll. The runner is a child of this widget and is deleted with it.
vz2d::vz2d(Viewer* v, QWidget* parent) : QWidget(parent), view(v) {
  ui.setupUi(this);
  JobProfile p;
  p.owner = "2D contour map";
  p.startedText = " VZerna started correctly ";
  p.runningText = " VZerna now running ";
  p.finishedText = " VZerna has finished ";
  p.killLine = " VZerna job killed !";
  runner = new JobRunner(p, this);
  connect(runner, &JobRunner::status, this, &vz2d::vzernastatus);
  connect(runner, &JobRunner::succeeded, this, [this] { jobEnded(true); });
  connect(runner, &JobRunner::failed, this, [this] { jobEnded(false); });
  for (arma::fvec3* w : {&O, &A, &B, &X, &Y, &Z, &bX, &bY, &bZ, &N, &corners[0], &corners[1], &corners[2], &corners[3]})
    w->zeros();
  // Ends with the form disabled. updatevz2d opens it once a suitable molecule is loaded.
  resetAll(false);
}

vz2d::~vz2d() = default;

// A close request is refused, so the widget and its settings stay; cancelAll hides it through the
// showdialog signal instead.
void vz2d::closeEvent(QCloseEvent* event) { event->ignore(); }

bool vz2d::getIsVZernarunning() const { return runner->isRunning(); }

// Must run once, with a valid view: Qt keeps duplicate connections, so a second call would make
// each slot run twice per signal.
void vz2d::connectAll() {
  connect(view, &Viewer::vz2d_trigered_finish, this, &vz2d::setupnumbers);
  connect(view, &Viewer::oneMolLoadOK, this, &vz2d::updatevz2d);
  // textActivated fires only on a choice by the user. setListscurrentIndexes can therefore move
  // these boxes from inside setupplane without starting updateAtom again.
  connect(ui.originlist, &QComboBox::textActivated, this, &vz2d::updateoriginatoms);
  connect(ui.originorteplist, &QComboBox::textActivated, this, &vz2d::updateoriginatoms);
  connect(ui.xdirlist, &QComboBox::textActivated, this, &vz2d::updatexdiratoms);
  connect(ui.xdirorteplist, &QComboBox::textActivated, this, &vz2d::updatexdiratoms);
  connect(ui.ydirlist, &QComboBox::textActivated, this, &vz2d::updateydiratoms);
  connect(ui.ydirorteplist, &QComboBox::textActivated, this, &vz2d::updateydiratoms);
  // valueChanged also fires when code sets the value, so a program change of a limit redraws the
  // plane just as typing does.
  connect(ui.zoffset_spin, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &vz2d::setzoffset);
  connect(ui.xmin_spin, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &vz2d::setxmin);
  connect(ui.xmax_spin, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &vz2d::setxmax);
  connect(ui.ymin_spin, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &vz2d::setymin);
  connect(ui.ymax_spin, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &vz2d::setymax);
  connect(ui.cancelbutton, &QPushButton::clicked, this, &vz2d::cancelAll);
  connect(ui.vzernarun, &QPushButton::clicked, this, &vz2d::runvzerna);
  connect(ui.vzernakill, &QPushButton::clicked, this, &vz2d::killvzerna);
  connect(ui.planetypelist, qOverload<int>(&QComboBox::activated), this, &vz2d::changeplanetype);
  connect(ui.type, qOverload<int>(&QComboBox::activated), this, &vz2d::changemaptype);
  connect(ui.mergestatus, qOverload<int>(&QComboBox::activated), this, &vz2d::changemergestatus);
  connect(ui.cptypelist, qOverload<int>(&QComboBox::activated), this, &vz2d::changecptype);
  connect(ui.maplist, qOverload<int>(&QComboBox::activated), this, &vz2d::changeproperty);
  connect(ui.browsefourier, &QPushButton::clicked, this, &vz2d::selectfourierfile);
  connect(ui.click3atoms, &QPushButton::clicked, view, &Viewer::select3planeAtoms);
  connect(ui.openoutput, &QPushButton::clicked, this, &vz2d::showOutput);
  connect(ui.ortepadd, &QPushButton::clicked, this, [this] { addortep(); });
  connect(ui.symtypes, qOverload<int>(&QComboBox::currentIndexChanged), this, &vz2d::changeSymType);
}

// ---- Settings ----------------------------------------------------------------

void vz2d::setglobalstate(int state) {
  // State 0 disables the whole form, 1 is a running job and 2 is idle; other numbers change
  // nothing.
  if (state == 0) {
    setEnabled(false);
    return;
  }
  if (state != 1 && state != 2) return;
  // During a job the widget itself must stay enabled, because a disabled parent would disable the
  // kill button with it. The inputs are locked one by one instead.
  setEnabled(true);
  const bool idle = state == 2;
  for (QWidget* w : {static_cast<QWidget*>(ui.autoload), static_cast<QWidget*>(ui.vz2dTab),
                     static_cast<QWidget*>(ui.gridfiletext), static_cast<QWidget*>(ui.gridfiletextlabel),
                     static_cast<QWidget*>(ui.psfiletext), static_cast<QWidget*>(ui.psfiletextlabel),
                     static_cast<QWidget*>(ui.vzernarun), static_cast<QWidget*>(ui.cancelbutton)})
    w->setEnabled(idle);
  ui.vzernakill->setEnabled(!idle);
  if (idle) {
    // Enabling the tab widget does not decide these groups: critical points belong to the
    // Laplacian (code 4) and the file choice to the Fourier map (code 3).
    ui.cpgroup->setEnabled(propCode == 4);
    ui.fouriergroup->setEnabled(propCode == 3);
  }
}

void vz2d::changeproperty(int index) {
  qDebug() << " Changing property to : " << index;
  if (index == 0 || index == 1) {
    // The code is one more than the list row: 1 density, 2 potential, 3 Fourier, 4 Laplacian.
    propCode = index + 1;
    ui.cpgroup->setEnabled(false);
    ui.typelabel->setText(index == 0 ? "Of type : " : "Generated by : ");
    ui.fouriergroup->setEnabled(false);
    ui.type->setEnabled(true);
    ui.typelabel->setEnabled(true);
    // propCode has to be set by now, since it selects the list here and the code table in
    // changemaptype. The explicit call is needed because filling the box by code does not emit
    // activated.
    createType();
    changemaptype(0);
  } else if (index == 2) {
    propCode = 3;
    ui.cpgroup->setEnabled(false);
    ui.fouriergroup->setEnabled(true);
    ui.type->setEnabled(false);
    ui.typelabel->setEnabled(false);
  } else if (index == 3) {
    propCode = 4;
    ui.cpgroup->setEnabled(true);
    ui.fouriergroup->setEnabled(false);
    ui.type->setCurrentIndex(1);
    // propCode is 4 here, so the density table is read: row 1 gives code 14, the total density.
    changemaptype(1);
    ui.type->setEnabled(false);
    ui.typelabel->setEnabled(false);
  }
}

void vz2d::createType() {
  ui.type->clear();
  if (propCode == 2)
    for (const char* t : kPotentialItems) ui.type->addItem(t);
  else
    for (const char* t : kDensityItems) ui.type->addItem(t);
  ui.type->setCurrentIndex(0);
}

// The same row means different things in the two tables: row 1 is code 14 for a density and 13 for
// a potential. A row outside the table leaves the previous code in place.
void vz2d::changemaptype(int index) {
  qDebug() << " Changing map type to : " << index;
  if (propCode == 2) {
    if (index >= 0 && index < 18) mapCode = kPotentialCodes[index];
  } else if (index >= 0 && index < 14) {
    mapCode = kDensityCodes[index];
  }
}

// A code outside the table falls back to "TOT", so the script gets a word in any case.
QString vz2d::getmaptype() const { return mapCode >= 1 && mapCode <= 18 ? kWords[mapCode] : "TOT"; }

void vz2d::changecptype(int index) {
  // The list order differs from the code order. "All" is row 5, which gives code 4 and the letter
  // "A"; "None" is row 6, code 7 and "0", and create2Dinput tests for that "0".
  static const int codes[7] = {1, 2, 3, 5, 6, 4, 7};
  if (index >= 0 && index < 7) cpCode = codes[index];
  qDebug() << " Switching cp type to " << index << cpCode;
}

QString vz2d::getcptype() const {
  static const char* const letters[8] = {"A", "B", "I", "H", "A", "F", "L", "0"};
  return cpCode >= 1 && cpCode <= 7 ? letters[cpCode] : "A";
}

void vz2d::changemergestatus(int index) {
  // Rows 0, 1 and 2 become codes 1, 2 and 3, which getmergestatus writes as "N", "T" and "F".
  if (index >= 0 && index < 3) mergeCode = index + 1;
}

QString vz2d::getmergestatus() const {
  static const char* const letters[4] = {"T", "N", "T", "F"};
  return mergeCode >= 1 && mergeCode <= 3 ? letters[mergeCode] : "T";
}

QString vz2d::getspeatom() const { return ui.cpatomlist->currentText().simplified(); }
QString vz2d::getfcalccoef() const { return ui.fcalccoef->text(); }
QString vz2d::getfobscoef() const { return ui.fobscoef->text(); }

void vz2d::selectfourierfile() {
  const QString path = askOpenFileName(this, "Select a Fourier reflexion file", view->getWorkdir(),
                                       "Fourier files (*.four*);;All files (*)");
  // A cancelled dialog returns an empty path, and the earlier file stays chosen.
  if (path.isEmpty()) return;
  fourierFile = path;
  ui.fourierfile->setText(path);
}

void vz2d::changeSymType(int index) {
  symList.clear();
  if (index == 0) {
    // Atoms from the same copy share a code, so it is entered once: 55501, 55501 and 45502 give
    // the list "55501 45502".
    for (QComboBox* c : {ui.originorteplist, ui.xdirorteplist, ui.ydirorteplist})
      if (!symList.contains(c->currentText())) symList << c->currentText();
    ui.orteplist->setText(symList.join(' '));
  } else if (index == 1 || index == 4) {
    // The list starts with the identity, followed by the positive codes of the active copies. For
    // the custom choice this is only a starting point that addortep then edits.
    symList << "55501";
    if (view->getMol())
      for (int c : view->getMol()->getSymmates())
        if (c > 0) symList << QString::number(c);
    ui.orteplist->setText(symList.join(' '));
  } else if (index == 2) {
    // symList stays empty in this mode; symCodes answers "AUTO" from the chosen row and does not
    // read the list.
    ui.orteplist->setText("AUTO");
  } else if (index == 3) {
    symList << "55501";
    ui.orteplist->setText("55501");
  } else {
    return;
  }
  // Only the custom list may be edited by hand. In the other modes the list is derived, and an
  // edit would be lost at the next change.
  ui.ortepedit->setEnabled(index == 4);
  ui.ortepadd->setEnabled(index == 4);
}

void vz2d::addortep() {
  const QString code = ui.ortepedit->text();
  if (symList.contains(code)) {
    // The button works as a switch: a listed code is removed, an unlisted one added. The identity
    // stays when it is the only entry.
    if (!(code == "55501" && symList.size() == 1)) symList.removeAll(code);
  } else {
    symList << code;
  }
  ui.orteplist->setText(symList.join(' '));
}

// Unlike the version without an argument this one only adds, so calling it for three atoms of the
// same copy does not take the code out again.
void vz2d::addortep(QString code) {
  if (!symList.contains(code)) symList << code;
  ui.orteplist->setText(symList.join(' '));
}

void vz2d::updatesycontribs() {
  symList.clear();
  for (QComboBox* c : {ui.originorteplist, ui.xdirorteplist, ui.ydirorteplist}) addortep(c->currentText());
}

// symCodes gives codes in the view's numbering, and programsCodes translates them for the script.
// "AUTO" is a keyword and must pass through untranslated.
QString vz2d::getSymAnswer() const {
  const QString own = symCodes();
  const Molecule* mol = view->getMol();
  return own == "AUTO" || !mol ? own : mol->programsCodes(own);
}

QString vz2d::symCodes() const {
  switch (ui.symtypes->currentIndex()) {
    case 0:
    case 1: {
      // An empty list still yields the identity, so the script line is not left blank.
      const QString s = symList.join(' ');
      return s.isEmpty() ? "55501" : s;
    }
    case 2: return "AUTO";
    // The custom list is read from the label, so whatever changes symList by hand must also
    // refresh the label, as both versions of addortep do.
    case 4: return ui.orteplist->text();
    default: return "55501";
  }
}

void vz2d::resetAll(bool keep) {
  if (keep) return;
  qDebug() << " Resetting VZ2D !!! ";
  // Three equal numbers mean that no plane has been chosen: updatevz2d sees them and asks
  // defaultPlane for a start.
  atomO = atomA = atomB = 0;
  for (arma::fvec3* w : {&O, &A, &B, &X, &Y, &Z, &bX, &bY, &bZ, &N, &corners[0], &corners[1], &corners[2], &corners[3]})
    w->zeros();
  // Only the members go back to the standard limits. The spin boxes keep what they show, and
  // setupplane reads the limits from them again.
  xmin = ymin = -3;
  xmax = ymax = 3;
  planeType = 1;
  elevation = 0;
  planeOk = false;
  // The drawn plane and the script read the same elevation.
  ui.zoffset_spin->blockSignals(true);
  ui.zoffset_spin->setValue(0);
  ui.zoffset_spin->blockSignals(false);
  ui.planewarning->clear();
  ui.gridfiletext->setText("grid");
  // The mask admits digits only, five at most, which is the length of a code such as 55501.
  ui.ortepedit->setInputMask("99999");
  // If this changes the row and connectAll has run, changeSymType refills symList from the code
  // boxes. The list and label are therefore set after it, so the reset ends with 55501 either way.
  ui.symtypes->setCurrentIndex(0);
  symList = QStringList{"55501"};
  ui.orteplist->setText("55501");
  ui.showcps->setChecked(false);
  setEnabled(false);
  ui.ortepedit->setEnabled(false);
  ui.ortepadd->setEnabled(false);
  qDebug() << " ... done for VZ2D";
}

void vz2d::cancelAll() {
  view->set_showvz2d(false);
  emit showdialog(false);
}

// Showing is tied to planeOk, so opening the dialog cannot bring up a plane that was refused or
// reset; hiding works regardless.
void vz2d::hidevzplane(bool visible) { view->set_showvz2d(visible && planeOk); }

void vz2d::showOutput() {
  QFile f(view->getWorkdir() + "/vzerna.out");
  if (!f.open(QIODevice::ReadOnly)) {
    popDialog(" An error occured !", "There is no vzerna.out file in the working directory", this,
              QMessageBox::Warning, 1, "OK");
    return;
  }
  QByteArray bytes = f.readAll();
  // The text is cut at the first zero byte, and what follows it in the file is not shown.
  const int nul = bytes.indexOf('\0');
  if (nul >= 0) bytes.truncate(nul);
  auto* w = new QTextEdit();
  // The window has no parent, so nothing else would delete it; the attribute frees it when the
  // user closes it.
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->move(100, 100);
  w->resize(700, 600);
  w->setPlainText(QString::fromLocal8Bit(bytes));
  w->show();
}

// ---- Plane -------------------------------------------------------------------

void vz2d::updatevz2d() {
  Molecule* mol = view->getMol();
  // Other kinds of molecule file leave the form as it is, which after a reset means disabled.
  if (!mol || mol->getFileType().toUpper() != "ZERNA") return;
  QElapsedTimer t;
  t.start();
  ui.cpatomlist->clear();
  ui.cpatomlist->addItem("ALL");
  for (QComboBox* c : {ui.originlist, ui.xdirlist, ui.ydirlist, ui.originorteplist, ui.xdirorteplist,
                       ui.ydirorteplist})
    c->clear();
  symList.clear();
  const QStringList atoms = mol->getAtomListString(), codes = mol->getOrtepListString();
  ui.cpatomlist->addItems(atoms);
  for (QComboBox* c : {ui.originlist, ui.xdirlist, ui.ydirlist}) c->addItems(atoms);
  for (QComboBox* c : {ui.originorteplist, ui.xdirorteplist, ui.ydirorteplist}) c->addItems(codes);
  // With all active copies in use, the list must follow the newly loaded molecule and not the one
  // before.
  if (ui.symtypes->currentIndex() == 1) {
    symList = codes;
    ui.orteplist->setText(symList.join(' '));
  }
  ui.cpatomlist->setCurrentIndex(0);
  // Two equal numbers cannot define a plane, so a default is sought. Three different numbers are
  // kept from the previous load.
  if (atomO == atomA || atomO == atomB || atomA == atomB) defaultPlane(mol);
  // The boxes were cleared and refilled above and have lost their rows; this puts them back on the
  // plane's atoms. It must follow the filling.
  setListscurrentIndexes();
  setglobalstate(2);
  qDebug() << "Time elapsed for atom list generation = " << t.elapsed() << " ms ";
}

// A plane to start from: the first atom, the next one apart from it and
// the next one off their line.
void vz2d::defaultPlane(const Molecule* mol) {
  // Only the original atoms are searched, not their symmetry copies.
  const int n = mol->getInitnbat();
  if (n < 3) return;
  const arma::fvec3 o = mol->getAtom(0)->getCoords();
  int a = -1, b = -1;
  for (int i = 1; i < n && a < 0; ++i)
    if (arma::norm(mol->getAtom(i)->getCoords() - o) > 0.1f) a = i;
  if (a < 0) return;
  const arma::fvec3 u = arma::normalise(mol->getAtom(a)->getCoords() - o);
  for (int i = 1; i < n && b < 0; ++i) {
    if (i == a) continue;
    const arma::fvec3 v = mol->getAtom(i)->getCoords() - o;
    // u has length 1, so the test compares the sine of the angle at the first atom with 0.1: an
    // atom less than about 5.7 degrees off the line is passed over. The length test excludes atoms
    // that nearly coincide with the first.
    if (arma::norm(v) > 0.1f && arma::norm(arma::cross(u, v)) > 0.1f * arma::norm(v)) b = i;
  }
  if (b < 0) return;
  // The three numbers are stored only now that all were found; a failed search returns above and
  // leaves the old ones.
  atomO = 0;
  atomA = a;
  atomB = b;
  // false keeps the dialog from being raised just because a molecule was loaded.
  setupplane(false);
}

void vz2d::setListscurrentIndexes() {
  Molecule* mol = view->getMol();
  if (!mol) return;
  const QList<int> mates = mol->getSymmates();
  const int n0 = mol->getInitnbat();
  const int numbers[3] = {atomO, atomA, atomB};
  QComboBox* atomLists[3] = {ui.originlist, ui.xdirlist, ui.ydirlist};
  QComboBox* codeLists[3] = {ui.originorteplist, ui.xdirorteplist, ui.ydirorteplist};
  for (int i = 0; i < 3; ++i) {
    const int code = mol->getAtom(numbers[i])->getOrtep();
    // Atom numbers run through the original atoms and then through one block of n0 per entry of
    // mates. With n0 = 20, an atom numbered 67 whose code is third in mates has k = 3 and stands
    // on row 67 - 60 = 7.
    const int k = 1 + mates.indexOf(code);  // 0 when absent
    int ortepIndex = 0;
    if (code != 55501) {
      for (int m : mates) {
        // The code boxes hold the identity on row 0 and then only positive codes, while k counts
        // each entry. With mates 45502, 0, 65503 the last one is row 2 here although its k is 3.
        if (m > 0) ++ortepIndex;
        if (m == code) break;
      }
    }
    atomLists[i]->setCurrentIndex(numbers[i] - k * n0);
    codeLists[i]->setCurrentIndex(ortepIndex);
  }
}

void vz2d::setPlaneAtoms(int origin, int xdir, int ydir) {
  atomO = origin;
  atomA = xdir;
  atomB = ydir;
  setupplane(true);
}

void vz2d::setupnumbers() {
  const QList<int> picked = *view->getSelectForVz2d();
  // Fewer than three picked atoms leave the present plane alone; of more than three the first
  // three count, as origin, first and second direction.
  if (picked.size() < 3) return;
  setPlaneAtoms(picked[0], picked[1], picked[2]);
}

void vz2d::updateplane() { setupplane(false); }

// Reloads the settings from the form, fetches the three positions and rebuilds the frame. A
// refused frame returns before the symmetry list is renewed or the dialog shown.
void vz2d::setupplane(bool show) {
  qDebug() << " Setting up plane with atoms : " << atomO << atomA << atomB;
  Molecule* mol = view->getMol();
  if (!mol) return;
  // The boxes are read again because their slots answer only to the user; a row set by code would
  // otherwise leave an old code behind.
  changecptype(ui.cptypelist->currentIndex());
  changemergestatus(ui.mergestatus->currentIndex());
  const int t = ui.planetypelist->currentIndex();
  planeType = t >= 0 && t <= 5 ? t + 1 : 1;
  setListscurrentIndexes();
  xmax = static_cast<float>(ui.xmax_spin->value());
  ymax = static_cast<float>(ui.ymax_spin->value());
  xmin = static_cast<float>(ui.xmin_spin->value());
  ymin = static_cast<float>(ui.ymin_spin->value());
  auto pos = [mol](int n) {
    const Atom* a = mol->getAtom(n);
    return newfvec3(a->getXorth(), a->getYorth(), a->getZorth());
  };
  O = pos(atomO);
  A = pos(atomA);
  B = pos(atomB);
  if (!setdirections()) return;
  // This has to follow setListscurrentIndexes, which puts the codes of the new atoms into the
  // boxes that updatesycontribs reads.
  if (ui.symtypes->currentIndex() == 0) updatesycontribs();
  if (show) {
    view->set_showvz2d(true);
    emit showdialog(true);
  }
}

// The plane frame and the bisector frame of the three atoms; false (and no
// plane) when they lie on one line.
bool vz2d::setdirections() {
  // w is perpendicular to the plane, and s = w x u lies in the plane at a right angle to u, on the
  // side of B. For u = (1, 0, 0) and v = (1, 1, 0), w is (0, 0, 1) and s is (0, 1, 0).
  const arma::fvec3 u = A - O, v = B - O;
  const arma::fvec3 w = crossprod(u, v);
  const arma::fvec3 s = crossprod(w, u);
  const float lu = arma::norm(u), lv = arma::norm(v), lw = arma::norm(w);
  // lw is lu * lv times the sine of the angle, so comparing it with that product tests the angle
  // whatever the distances. The first two tests catch atoms that coincide with the origin.
  if (lu < 1e-4f || lv < 1e-4f || lw < 1e-4f * lu * lv) {
    planeOk = false;
    ui.planewarning->setText(
        "<font color=red>The three atoms lie on one line (or coincide): they define no plane. Choose other "
        "atoms.</font>");
    view->set_showvz2d(false);
    return false;
  }
  ui.planewarning->clear();
  planeOk = true;
  const arma::fvec3 nv = v / lv;
  X = u / lu;
  Y = s / arma::norm(s);
  Z = w / lw;
  // X and nv both have length 1, so their sum bisects the angle and their difference is
  // perpendicular to the sum. X = (1, 0, 0) and nv = (0, 1, 0) give p = (1, 1, 0) and m = (-1, 1,
  // 0). The vector v without scaling would lose both properties.
  const arma::fvec3 p = X + nv, m = nv - X;
  bX = p / arma::norm(p);
  bY = m / arma::norm(m);
  const arma::fvec3 pm = crossprod(p, m);
  bZ = pm / arma::norm(pm);
  setcorners();
  return true;
}

void vz2d::setnormale() {
  // The cross product of the diagonals points along a x c when both ranges ascend. If exactly one
  // pair of limits is swapped it points the other way, and so does the elevation.
  const arma::fvec3 M = crossprod(corners[0] - corners[2], corners[1] - corners[3]);
  const float l = arma::norm(M);
  // A plane without area has no direction to normalise: the tiny vector is kept as it is, which
  // avoids a division by 0 and makes the elevation shift next to nothing.
  N = l < 1e-5f ? M : M / l;
}

void vz2d::setcorners() {
  // The spin box slots call this at any time, also before atoms are chosen; without a valid frame
  // nothing is drawn.
  if (!planeOk) return;
  arma::fvec3 a = X, c = Y;
  // Each pair is two successive axes of its frame, so the normal a x c is the remaining one: Y and
  // Z give X, Z and X give Y. Type 1 uses the X and Y set above.
  switch (planeType) {
    case 2: a = Y; c = Z; break;
    case 3: a = Z; c = X; break;
    case 4: a = bX; c = bY; break;
    case 5: a = bY; c = bZ; break;
    case 6: a = bZ; c = bX; break;
    default: break;
  }
  // The corners go round the rectangle, so 0 and 2 are opposite, as are 1 and 3. setnormale and
  // the drawn rectangle depend on that order.
  corners[0] = O + xmin * a + ymin * c;
  corners[1] = O + xmax * a + ymin * c;
  corners[2] = O + xmax * a + ymax * c;
  corners[3] = O + xmin * a + ymax * c;
  setnormale();
  // The normal is taken from the corners before they are raised, and all four move by the same
  // vector, so the size and direction of the plane are kept.
  for (arma::fvec3& k : corners) k += elevation * N;
  rectangle r;
  r.A = corners[0];
  r.B = corners[1];
  r.C = corners[2];
  r.D = corners[3];
  view->set_vz2drect(r);
  qDebug() << " in setCorners";
  qDebug() << " showvz2d is " << (view->get_showvz2d() ? "true" : "false");
  // Any change of limits, type or elevation therefore brings the plane into view, even if it was
  // hidden before.
  view->set_showvz2d(true);
  view->updateView();
}

void vz2d::updateAtom(QComboBox* atoms, QComboBox* orteps, int* number, const char* slot, const QString& text) {
  qDebug() << slot << text;
  qDebug() << " right now string :  " << atoms->currentText();
  if (text.isEmpty() || !view->getMol()) return;
  // An entry starts with the atom name and the residue number. Both are needed for the search, so
  // an entry with fewer than two words or a residue that is no number ends the update.
  const QStringList words = atoms->currentText().simplified().split(' ');
  bool ok = words.size() >= 2;
  const int residue = ok ? words[1].toInt(&ok) : 0;
  if (!ok) {
    qDebug() << " Invalid String from lists, case 2 : " << text;
    return;
  }
  // The code box can hold typed text; a text that is no number stops here, before the plane is
  // touched.
  const int code = orteps->currentText().simplified().toInt(&ok);
  if (!ok) {
    qDebug() << " Invalid String from lists, case 2 : " << text;
    return;
  }
  const int found = view->getMol()->getAtom(words[0], residue, code);
  qDebug() << " Found atom nb is = " << found;
  // An atom that is not found leaves the old number, and setupplane then sets the boxes back to
  // the atom still in use.
  if (found < 0)
    qDebug() << " Atom not found !!";
  else
    *number = found;
  setupplane(true);
  // setupplane renews the list itself only when it accepts the plane; this call covers the atoms
  // it refuses, so the list still matches the code boxes.
  if (ui.symtypes->currentIndex() == 0) updatesycontribs();
}

void vz2d::updateoriginatoms(QString text) {
  updateAtom(ui.originlist, ui.originorteplist, &atomO, " updateoriginatoms, Searching string :  ", text);
}
void vz2d::updatexdiratoms(QString text) {
  updateAtom(ui.xdirlist, ui.xdirorteplist, &atomA, " updatexdiratoms, Searching string :  ", text);
}
void vz2d::updateydiratoms(QString text) {
  updateAtom(ui.ydirlist, ui.ydirorteplist, &atomB, " updateydiratoms, Searching string :  ", text);
}

// The limit slots move only the corners. The frame depends on the atoms alone and need not be
// rebuilt.
void vz2d::setxmin(double v) {
  xmin = static_cast<float>(v);
  setcorners();
}
void vz2d::setxmax(double v) {
  xmax = static_cast<float>(v);
  setcorners();
}
void vz2d::setymin(double v) {
  ymin = static_cast<float>(v);
  setcorners();
}
void vz2d::setymax(double v) {
  ymax = static_cast<float>(v);
  setcorners();
}
void vz2d::setzoffset(double v) {
  elevation = static_cast<float>(v);
  setcorners();
}
void vz2d::changeplanetype(int index) {
  // The box row is one less than the type, so row 3, "bXY", is type 4; an invalid row gives type
  // 1, "XY".
  planeType = index >= 0 && index <= 5 ? index + 1 : 1;
  setcorners();
}

QString vz2d::getorigin() const {
  qDebug() << " getOrigin : text = " << ui.originlist->currentText();
  return ui.originlist->currentText().simplified();
}
QString vz2d::getxdir() const {
  qDebug() << " getXdir : text = " << ui.xdirlist->currentText();
  return ui.xdirlist->currentText().simplified();
}
QString vz2d::getydir() const {
  qDebug() << " getYdir : text = " << ui.ydirlist->currentText();
  return ui.ydirlist->currentText().simplified();
}
QString vz2d::getortepcode(int k) const {
  QString r;
  if (k == 1) r = ui.originorteplist->currentText();
  if (k == 2) r = ui.xdirorteplist->currentText();
  if (k == 3) r = ui.ydirorteplist->currentText();
  qDebug() << " Getting Ortep = " << r;
  const Molecule* mol = view->getMol();
  // The box shows the view's code; the script needs the program's, as in getSymAnswer. Another k
  // than 1, 2 or 3 starts from an empty code.
  return mol ? mol->programsCodes(r.simplified()) : r;
}
QString vz2d::getplanetype() const {
  static const char* const types[7] = {"XY", "XY", "YZ", "ZX", "bXY", "bYZ", "bZX"};
  return planeType >= 1 && planeType <= 6 ? types[planeType] : "XY";
}
// These getters read the spin boxes and not the members, so the script gets the numbers on the
// form; resetAll changes members without the limits shown.
float vz2d::getxmin() const { return static_cast<float>(ui.xmin_spin->value()); }
float vz2d::getxmax() const { return static_cast<float>(ui.xmax_spin->value()); }
float vz2d::getymin() const { return static_cast<float>(ui.ymin_spin->value()); }
float vz2d::getymax() const { return static_cast<float>(ui.ymax_spin->value()); }
float vz2d::getzelev() const { return static_cast<float>(ui.zoffset_spin->value()); }
float vz2d::getstep() const { return static_cast<float>(ui.step_spin->value()); }

// ---- Job -----------------------------------------------------------------------

bool vz2d::create2Dinput() {
  // VZerna numbers the copies otherwise than the view: every code must name
  // one of the model's.
  QString codes;
  // "AUTO" names no copy, so only the three plane codes are checked in that case.
  const QString own = symCodes();
  if (!jobCodes(view->getMol(),
                (own == "AUTO" ? QString() : own) + " " + ui.originorteplist->currentText() + " " +
                    ui.xdirorteplist->currentText() + " " + ui.ydirorteplist->currentText(),
                &codes, this))
    return false;
  const QString workdir = view->getWorkdir();
  const QString path = workdir + "/vzerna_zw.inp";
  // The old script goes first: if one of the checks below refuses, no earlier job's input remains
  // under this name.
  QFile::remove(path);
  // Grid and plot go to the working directory under their bare names: a
  // typed folder would be dropped.
  if (nameHoldsFolder(ui.gridfiletext->text().simplified(), "grid", workdir, this) ||
      nameHoldsFolder(ui.psfiletext->text().simplified(), "plot", workdir, this))
    return false;
  bool ok = false;
  double smin = ui.smin_text->text().toDouble(&ok);
  if (!ok) smin = 0;
  double smax = ui.smax_text->text().toDouble(&ok);
  if (!ok) {
    smax = 2.0;
    qDebug() << " Using smax = 2.0";
  }
  // Both limits fall back together when they do not ascend: 1.5 and 1.0 become 0 and 2.0, and so
  // do two equal values.
  const double lo = smin < smax ? smin : 0, hi = smax > smin ? smax : 2.0;
  // An existing file, the default names too, is numbered: the plotter may
  // show the last job's.
  auto unique = [&workdir](QLineEdit* field, const QString& standard) {
    QString name = field->text().simplified();
    if (name.isEmpty()) name = standard;
    const QString free = findNonExistingFile2(workdir.simplified() + "/" + name);
    if (free.isEmpty()) {
      qCritical().noquote() << " Every numbered name of " + name +
                                   " up to _99 is taken in the working directory: type another file name";
      return QString();
    }
    name = QFileInfo(free).fileName();
    // The name really used goes back into the field. jobEnded builds the path of the grid from
    // there, so without this it would look for the earlier file.
    field->setText(name);
    return name;
  };
  const QString grid = unique(ui.gridfiletext, "grid");
  const QString ps = unique(ui.psfiletext, "plot1.ps");
  if (grid.isEmpty() || ps.isEmpty()) return false;
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
  QTextStream out(&f);
  QStringList l{view->getWorkfile().trimmed()};
  qDebug() << " current property : " << propCode;
  qDebug() << " getSymAnswer gives : " << getSymAnswer();
  // VZerna asks for the plot only when the plane has several rows of points
  // (its own count: equal limits widened by 1e-7, rounding at 0.45).
  double dy = std::fabs(num(getymax()).toDouble() - num(getymin()).toDouble());
  if (dy == 0.0) dy = 1.0e-7;
  // The numbers are compared as they will be written, with six digits. Limits -3 and 3 with step
  // 0.05 give 120 + 1.45, so 121 rows; a width of 0.02 gives 0.4 + 1.45, one row and no plot.
  const bool plot = static_cast<int>(dy / num(getstep()).toDouble() + 1.45) > 1;
  if (propCode == 4 &&
      !mayReplaceOutput(workdir + "/" + ui.cppath->text(), ui.cppath->text() + " critical points file", this)) {
    // A refusal returns false, so runvzerna neither locks the form nor starts the program.
    out << l.first() << "\n";
    return false;
  }
  switch (propCode) {
    // From here each list entry becomes one line that answers one question of the program. An
    // entry added, dropped or moved shifts all the answers after it.
    case 1: l << "STAT" << getmaptype(); break;
    case 2: l << "ELEC" << getmaptype(); break;
    case 3: {
      l << "FOUR" << fourierFile << "FOUR" << "Y" << "S" << QString::number(lo) + " " + QString::number(hi)
        << getmergestatus() << getfobscoef() + " " + getfcalccoef();
      // Both coefficients 10 ask the goodness of fit of the noise reduction.
      if (getfobscoef().toDouble() == 10.0 && getfcalccoef().toDouble() == 10.0) l << "";
      l << "S";
      break;
    }
    default: l << "LAPL" << "TOT"; break;
  }
  // The atoms and their codes alternate in the order origin, first direction, second direction,
  // which is the order of the codes 1 to 3.
  l << "PL" << getSymAnswer() << getplanetype() << getorigin() << getortepcode(1) << getxdir() << getortepcode(2)
    << getydir() << getortepcode(3) << num(getxmin()) + " " + num(getxmax()) << num(getymin()) + " " + num(getymax())
    << "1" << num(getzelev()) << num(getstep());
  if (propCode == 4) {
    l << ui.cppath->text() << getcptype();
    // "F" adds one answer, while "0", no critical points, leaves out the atom and the number after
    // it.
    if (getcptype() == "F") l << "NORM";
    if (getcptype() != "0") l << getspeatom() << "300";
  }
  l << grid;
  // Written under the same condition under which the program asks; with a single row the file name
  // would be taken as the answer to another question.
  if (plot) l << ps << "N";
  l << "END";
  for (const QString& s : l) out << s << "\n";
  static const char* const info[5] = {"", " Computing static electron density map", " Computing electrostatic potential map",
                                      " Computing Fourier density map", " Computing laplacian of electron density map"};
  if (propCode >= 1 && propCode <= 4) printInfoLine(info[propCode]);
  return true;
}

// Checks what a job needs before anything is written. create2Dinput comes last because it renames
// the output fields and replaces the script, which a refused start should not do.
void vz2d::runvzerna() {
  if (view->getWorkfile().isEmpty()) {
    qWarning() << "No parameter file set";
    return;
  }
  // Not set: the suite's own program and tables serve.
  const QString program = Global_Config->jobFileSaid(Configuration::VZernaProgram);
  if (program.isEmpty()) {
    qCritical() << "No VZerna executable file set";
    qCritical() << "Please set the VZerna executable file using the General Preferences dialog";
    popDialog("Critical", "VZerna executable path has not been set yet (see in preferences menu", nullptr,
              QMessageBox::Information, 0);
    return;
  }
  // Both library files must be set; one of them alone is refused with the same message.
  const bool table = !Global_Config->jobFileSaid(Configuration::AtomicTable).isEmpty();
  const bool wave = !Global_Config->jobFileSaid(Configuration::WaveFunctions).isEmpty();
  if (!table || !wave) {
    qCritical() << "There are missing library files (zerna.tab or WAVEF types)";
    qCritical() << "Please set the library files using the Preferences dialog";
    popDialog("Critical", "There are missing library files (zerna.tab or WAVEF types)", nullptr,
              QMessageBox::Information, 0);
    return;
  }
  if (propCode == 3 && ui.fourierfile->text().isEmpty()) {
    qWarning() << " Cannot compute Fourier map without valid Fourier file !!";
    return;
  }
  if (!planeOk) {
    qWarning() << " No plane defined: choose three atoms that do not lie on one line";
    return;
  }
  // Asked before the script is rewritten, so that a start which the runner refuses leaves the
  // present script in place.
  if (!runner->mayStart()) return;
  if (!create2Dinput()) return;
  // Remembers what this job computes: the form may show another property by the time it ends, and
  // jobEnded decides by this value.
  jobProperty = propCode;
  // Locks the inputs before the start, so the unlocking in jobEnded comes after it even if the
  // runner fails at once.
  setglobalstate(1);
  printInfoLine("Running VZerna Using input file " + view->getWorkfile());
  runner->start(program, {view->getWorkdir() + "/vzerna_zw.inp"}, view->getWorkdir());
}

void vz2d::killvzerna() {
  runner->kill();
  // The form is opened here without waiting for a signal from the runner.
  setglobalstate(2);
}

void vz2d::jobEnded(bool ok) {
  // The form is unlocked after success and failure alike; only success goes on to announce files.
  setglobalstate(2);
  if (!ok) return;
  const QString workdir = view->getWorkdir();
  // With auto-load off the grid file stays in the working directory and no signal is sent.
  if (ui.autoload->isChecked())
    emit sendgridtoload(runner->writtenAs(workdir + "/" + ui.gridfiletext->text().simplified()));
  // Only a Laplacian job writes critical points: another job's "cp.dat"
  // would be an old file.
  if (ui.showcps->isChecked() && jobProperty == 4)
    emit sendCPfileToLoad(runner->writtenAs(workdir + "/" + ui.cppath->text()));
}
