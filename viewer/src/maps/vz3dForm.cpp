// The 3D grid dialog's widgets: four pages above a shared footer.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFont>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "maps/vz3d.h"

namespace {

// Builds the widget tree of the 3D grid dialog and fills in its texts and starting values. setupUi
// creates the widgets, stores the ones other code needs in members, places them in layouts and
// hands ownership to Qt parents, then calls retranslateUi, which dereferences those members and so
// can run only after they exist. The pages are added without titles, and retranslateUi names them
// by index, so the order of the addTab calls and the title indexes must agree. Controls that
// depend on a check box start disabled here, and no signal is connected. The small helpers in
// front keep creation, naming and enabling in one step.
QString tr3(const char* text) { return QCoreApplication::translate("vz3d", text); }

// The range is set before the value because a spin box clamps whatever it is given to its current
// range, which is 0 to 99.99 on a new one. Two decimals are the Qt default and are left alone, so
// 0.01 is the finest step that still shows. The parent owns the result.
QDoubleSpinBox* dspin(QWidget* parent, const char* name, double lo, double hi, double step, double value,
                      bool enabled = true) {
  auto* s = new QDoubleSpinBox(parent);
  s->setObjectName(name);
  s->setRange(lo, hi);
  s->setSingleStep(step);
  s->setValue(value);
  s->setEnabled(enabled);
  return s;
}

// Works for widget classes whose constructor accepts just a parent. With a null parent the result
// has no owner until something adopts it, as addTab does for the pages.
template <class W>
W* named(QWidget* parent, const char* name, bool enabled = true) {
  auto* w = new W(parent);
  w->setObjectName(name);
  w->setEnabled(enabled);
  return w;
}

// Separators get no member: the parent owns them, and the object name is the handle left for
// finding them later.
QFrame* line(QWidget* parent, const char* name, bool horizontal = true) {
  auto* f = new QFrame(parent);
  f->setObjectName(name);
  f->setFrameShape(horizontal ? QFrame::HLine : QFrame::VLine);
  f->setFrameShadow(QFrame::Sunken);
  return f;
}

// Inserting from the last item to the first, each time at index 0, leaves the items in list order.
// The first insertion into the emptied box becomes current and the later ones push it down, so the
// box ends on the last item: after filling with .xplor and .cube, index 1 (.cube) is current. Code
// that wants another default has to select it after this call. The clear also means that a refill
// discards the earlier choice.
void fill(QComboBox* c, const QStringList& items) {
  c->clear();
  for (int i = items.size() - 1; i >= 0; --i) c->insertItem(0, items[i]);
}

}  // namespace

void Ui_vz3d::setupUi(QWidget* form) {
  // A name the caller has already given is kept, so style sheets or lookups that use it go on
  // working.
  if (form->objectName().isEmpty()) form->setObjectName("vz3d");
  form->resize(366, 700);
  // Equal minimum and maximum sizes fix the form at 366 by 700. A new row has to fit into that
  // height, since the window cannot grow to make room for it.
  form->setMinimumSize(366, 700);
  form->setMaximumSize(366, 700);
  // The group boxes get the 9 point font, which their children would inherit; the controls inside
  // that should be smaller are therefore given their own font one by one.
  QFont small, tiny, bold, group;
  small.setPointSize(8);
  tiny.setPointSize(7);
  bold.setPointSize(8);
  bold.setBold(true);
  group.setPointSize(9);

  verticalLayout = new QVBoxLayout(form);
  verticalLayout->setObjectName("verticalLayout");
  vz3dTab = new QTabWidget(form);
  vz3dTab->setObjectName("vz3dTab");
  vz3dTab->setMaximumSize(348, 800);
  // Children inherit this locale once addTab has reparented the pages, so the spin boxes show and
  // accept a decimal point whatever the system locale is. The footer widgets are children of the
  // form, not of the tab widget, and are not covered by it.
  vz3dTab->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));

  // Map Properties
  maptab = named<QWidget>(nullptr, "maptab");
  auto* ml = new QVBoxLayout(maptab);
  maptypegroup = named<QGroupBox>(maptab, "maptypegroup");
  maptypegroup->setFont(group);
  auto* mf = new QFormLayout(maptypegroup);
  label_5 = named<QLabel>(maptypegroup, "label_5");
  label_5->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  maplist = named<QComboBox>(maptypegroup, "maplist");
  maplist->setMinimumSize(200, 23);
  maplist->setMaximumSize(230, 23);
  typelabel = named<QLabel>(maptypegroup, "typelabel");
  typelabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  type = named<QComboBox>(maptypegroup, "type");
  type->setMinimumHeight(23);
  for (QWidget* w : {static_cast<QWidget*>(label_5), static_cast<QWidget*>(maplist),
                     static_cast<QWidget*>(typelabel), static_cast<QWidget*>(type)})
    w->setFont(small);
  // addRow puts the label and its field side by side and moves both into the layout; the group box
  // already owns them as parent.
  mf->addRow(label_5, maplist);
  mf->addRow(typelabel, type);
  ml->addWidget(maptypegroup);
  fouriergroup = named<QGroupBox>(maptab, "fouriergroup");
  fouriergroup->setFont(group);
  fouriergroup->setFlat(false);
  auto* fg = new QGridLayout(fouriergroup);
  label_4 = named<QLabel>(fouriergroup, "label_4");
  fourierfile = named<QLineEdit>(fouriergroup, "fourierfile");
  // The path can be shown and copied but not typed, so it has to be set from code.
  fourierfile->setReadOnly(true);
  browsefourier = named<QPushButton>(fouriergroup, "browsefourier");
  label_21 = named<QLabel>(fouriergroup, "label_21");
  mergestatus = named<QComboBox>(fouriergroup, "mergestatus");
  label_20 = named<QLabel>(fouriergroup, "label_20");
  smin_text = named<QLineEdit>(fouriergroup, "smin_text");
  label_18 = named<QLabel>(fouriergroup, "label_18");
  smax_text = named<QLineEdit>(fouriergroup, "smax_text");
  label_19 = named<QLabel>(fouriergroup, "label_19");
  label_8 = named<QLabel>(fouriergroup, "label_8");
  fobscoef = named<QLineEdit>(fouriergroup, "fobscoef");
  label_6 = named<QLabel>(fouriergroup, "label_6");
  fcalccoef = named<QLineEdit>(fouriergroup, "fcalccoef");
  label_7 = named<QLabel>(fouriergroup, "label_7");
  label_oversample = named<QLabel>(fouriergroup, "label_oversample");
  oversampling = named<QLineEdit>(fouriergroup, "oversampling");
  // The right-to-left direction moves the numbers to the right edge of their fields, next to the
  // text that follows them in the row. Oversampling is left out because its label stands in front
  // of it.
  for (QLineEdit* e : {smin_text, smax_text, fobscoef, fcalccoef}) e->setLayoutDirection(Qt::RightToLeft);
  // The list type is spelled out because labels, line edits, a button and a combo box have no
  // common type that a plain braced list could deduce.
  for (QWidget* w : std::initializer_list<QWidget*>{label_4, fourierfile, browsefourier, label_21, mergestatus,
                                                     label_20, smin_text, label_18, smax_text, label_19, label_8,
                                                     fobscoef, label_6, fcalccoef, label_7, label_oversample,
                                                     oversampling})
    w->setFont(small);
  // The grid has five columns. The file row fills them as 1 + 3 + 1, headings span all five, and
  // the two formula rows use the first four, so that number, sign, number and unit read as one
  // expression.
  fg->addWidget(label_4, 0, 0);
  fg->addWidget(fourierfile, 0, 1, 1, 3);
  fg->addWidget(browsefourier, 0, 4);
  fg->addWidget(label_21, 1, 0);
  fg->addWidget(mergestatus, 1, 1, 1, 4);
  fg->addWidget(label_20, 2, 0, 1, 5);
  fg->addWidget(smin_text, 3, 0);
  fg->addWidget(label_18, 3, 1);
  fg->addWidget(smax_text, 3, 2);
  fg->addWidget(label_19, 3, 3);
  fg->addWidget(label_8, 4, 0, 1, 5);
  fg->addWidget(fobscoef, 5, 0);
  fg->addWidget(label_6, 5, 1);
  fg->addWidget(fcalccoef, 5, 2);
  fg->addWidget(label_7, 5, 3);
  fg->addWidget(label_oversample, 6, 0);
  fg->addWidget(oversampling, 6, 1);
  ml->addWidget(fouriergroup);
  // The stretch takes the spare height, which keeps both groups at the top of the page at their
  // natural size.
  ml->addStretch();
  // The tab widget becomes the owner of the page here. The title stays empty until retranslateUi
  // sets it by index, so this page must remain the first one added.
  vz3dTab->addTab(maptab, QString());

  // 3D Box Parameters: the dialog adds its grid-box editor below the group.
  planetab = named<QWidget>(nullptr, "planetab");
  auto* pl = new QVBoxLayout(planetab);
  // The page layouts are otherwise unnamed; this name lets the layout be looked up from the page.
  // No stretch is added at its end, so a widget appended later comes directly below the symmetry
  // group.
  pl->setObjectName("planeLayout");
  symgroup = named<QGroupBox>(planetab, "symgroup");
  symgroup->setFont(group);
  auto* sg = new QGridLayout(symgroup);
  symtypes = named<QComboBox>(symgroup, "symtypes");
  ortepedit = named<QLineEdit>(symgroup, "ortepedit");
  ortepedit->setAlignment(Qt::AlignCenter);
  ortepadd = named<QPushButton>(symgroup, "ortepadd");
  genMol = named<QPushButton>(symgroup, "genMol");
  orteplist = named<QLabel>(symgroup, "orteplist");
  orteplist->setFrameShape(QFrame::Panel);
  orteplist->setFrameShadow(QFrame::Raised);
  orteplist->setLineWidth(1);
  orteplist->setMidLineWidth(1);
  orteplist->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  orteplist->setWordWrap(true);
  // The list is a label rather than an edit field: its text can be selected with the mouse for
  // copying, but the user cannot change it there.
  orteplist->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
  // The smallest font together with word wrap lets a long list of operations fit into the fixed
  // width.
  orteplist->setFont(tiny);
  for (QWidget* w : {static_cast<QWidget*>(symtypes), static_cast<QWidget*>(ortepadd), static_cast<QWidget*>(genMol)})
    w->setFont(small);
  sg->addWidget(symtypes, 0, 0, 1, 3);
  sg->addWidget(ortepadd, 1, 0);
  sg->addWidget(ortepedit, 1, 1);
  sg->addWidget(genMol, 1, 2);
  sg->addWidget(orteplist, 2, 0, 1, 3);
  pl->addWidget(symgroup);
  vz3dTab->addTab(planetab, QString());

  // Surface
  surftab = named<QWidget>(nullptr, "surftab");
  auto* st = new QGridLayout(surftab);
  st->setVerticalSpacing(2);
  // Running row number for the whole page. The last widget of a row is placed with row++, so the
  // counter points at the next free row afterwards. The button takes row 0, the interval and depth
  // row 1, the first separator row 2. A new row inserted anywhere moves the rest down without
  // renumbering, as long as exactly one of its calls increments.
  int row = 0;
  extrem = named<QPushButton>(surftab, "extrem");
  st->addWidget(extrem, row++, 0, 1, 4);
  label = named<QLabel>(surftab, "label");
  // selectAtomsAtSurface divides by this value and builds its table width from it, so the lower
  // bound of 0.5 matters: it rules out a division by zero and limits the width to 2000 / 0.5 =
  // 4000 cells.
  surfacePointPrecision = dspin(surftab, "surfacePointPrecision", 0.5, 50, 0.1, 2);
  surfacePointPrecision->setGroupSeparatorShown(false);
  label_2 = named<QLabel>(surftab, "label_2");
  // Read by selectAtomsAtSurface as the depth below the outermost atom within which an atom still
  // counts as surface. Zero is allowed and then takes atoms level with the outermost one.
  profSpinBox = dspin(surftab, "profSpinBox", 0, 99.99, 0.1, 1);
  profSpinBox->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  st->addWidget(label, row, 0);
  st->addWidget(surfacePointPrecision, row, 1);
  st->addWidget(label_2, row, 2);
  st->addWidget(profSpinBox, row++, 3);
  st->addWidget(line(surftab, "line"), row++, 0, 1, 4);
  shellCheckBox = named<QCheckBox>(surftab, "shellCheckBox");
  // Label and value start disabled to match the unchecked Shell box. Whoever handles the box has
  // to switch both together.
  shellLabel = named<QLabel>(surftab, "shellLabel", false);
  thicknessValue = dspin(surftab, "thicknessValue", 0, 99.99, 0.1, 0.3, false);
  st->addWidget(shellCheckBox, row, 0, 1, 2);
  st->addWidget(shellLabel, row, 2);
  st->addWidget(thicknessValue, row++, 3);
  st->addWidget(line(surftab, "line_2"), row++, 0, 1, 4);
  flatCheckBox = named<QCheckBox>(surftab, "flatCheckBox");
  st->addWidget(flatCheckBox, row++, 0, 1, 4);
  flatHOlabel = named<QLabel>(surftab, "flatHOlabel", false);
  // The four flat-atom values share the range 0 to 1 with a step of 0.01 and stay disabled until
  // the Flat atoms box applies to them.
  flatHOBox = dspin(surftab, "flatHOBox", 0, 1, 0.01, 0.5, false);
  flatHNlabel = named<QLabel>(surftab, "flatHNlabel", false);
  flatHNBox = dspin(surftab, "flatHNBox", 0, 1, 0.01, 0.4, false);
  flatOlabel = named<QLabel>(surftab, "flatOlabel", false);
  flatOBox = dspin(surftab, "flatOBox", 0, 1, 0.01, 0.5, false);
  flatNlabel = named<QLabel>(surftab, "flatNlabel", false);
  flatNBox = dspin(surftab, "flatNBox", 0, 1, 0.01, 0.4, false);
  st->addWidget(flatHOlabel, row, 0);
  st->addWidget(flatHOBox, row, 1);
  st->addWidget(flatHNlabel, row, 2);
  st->addWidget(flatHNBox, row++, 3);
  st->addWidget(flatOlabel, row, 0);
  st->addWidget(flatOBox, row, 1);
  st->addWidget(flatNlabel, row, 2);
  st->addWidget(flatNBox, row++, 3);
  st->addWidget(line(surftab, "line_5"), row++, 0, 1, 4);
  // first cut plane beside the carving group
  auto plane = [&](const char* suffix, QCheckBox*& check, QLabel*& h, QLabel*& k, QLabel*& l, QLabel*& a,
                   QDoubleSpinBox*& H, QDoubleSpinBox*& K, QDoubleSpinBox*& L, QDoubleSpinBox*& A, QCheckBox*& inf,
                   QCheckBox*& sup, QCheckBox*& show, double h0, double k0) {
    // The suffix keeps the two sets of object names apart: an empty one gives HdoubleSpinBox, and
    // _2 gives HdoubleSpinBox_2. The widget pointers come in by reference, so the assignments
    // below fill the members passed by the caller.
    auto nm = [&](const char* base) { return QString(base) + suffix; };
    check = new QCheckBox(surftab);
    check->setObjectName(nm("cutCheckBox"));
    h = new QLabel(surftab);
    h->setObjectName(nm("hlabel"));
    k = new QLabel(surftab);
    k->setObjectName(nm("klabel"));
    l = new QLabel(surftab);
    l->setObjectName(nm("llabel"));
    a = new QLabel(surftab);
    a->setObjectName(nm("alabel"));
    // dspin takes a plain C string, while the suffixed name is a QString, so the box is created
    // nameless and named right after. The range is symmetric because an index of a plane may be
    // negative.
    H = dspin(surftab, "", -999, 999, 0.1, h0, false);
    H->setObjectName(nm("HdoubleSpinBox"));
    K = dspin(surftab, "", -999, 999, 0.1, k0, false);
    K->setObjectName(nm("KdoubleSpinBox"));
    L = dspin(surftab, "", -999, 999, 0.1, 0, false);
    L->setObjectName(nm("LdoubleSpinBox"));
    A = dspin(surftab, "", -999.99, 999.99, 0.1, 0, false);
    A->setObjectName(nm("AdoubleSpinBox"));
    inf = new QCheckBox(surftab);
    inf->setObjectName(nm("InfcheckBox"));
    // The "<" side is on from the start and the ">" side off. They are independent check boxes, so
    // nothing here keeps both or neither from being checked.
    inf->setChecked(true);
    sup = new QCheckBox(surftab);
    sup->setObjectName(nm("SupcheckBox"));
    show = new QCheckBox(surftab);
    show->setObjectName(nm("showPlancheckBox"));
    // The cut check box itself is left out of this list: it has to stay enabled, being the switch
    // for the rest.
    for (QWidget* w : std::initializer_list<QWidget*>{h, k, l, a, inf, sup, show}) w->setEnabled(false);
    // From here to the end of the lambda the shared row counter advances by four. The first call
    // takes rows 9 to 12 and the second rows 16 to 19, so the calls must stand where their planes
    // should appear on the page.
    st->addWidget(check, row++, 0, 1, 4);
    st->addWidget(h, row, 0);
    st->addWidget(H, row, 1);
    st->addWidget(k, row, 2);
    st->addWidget(K, row++, 3);
    st->addWidget(l, row, 0);
    st->addWidget(L, row, 1);
    st->addWidget(a, row, 2);
    st->addWidget(A, row++, 3);
    st->addWidget(inf, row, 0);
    st->addWidget(sup, row, 1);
    st->addWidget(show, row++, 2, 1, 2);
  };
  // The starting plane is h, k, l = 1, 0, 0 with a = 0, while the second starts at 0, 1, 0, so the
  // two are not the same plane when both are switched on unchanged.
  plane("", cutCheckBox, hlabel, klabel, llabel, alabel, HdoubleSpinBox, KdoubleSpinBox, LdoubleSpinBox,
        AdoubleSpinBox, InfcheckBox, SupcheckBox, showPlancheckBox, 1, 0);
  carveBox = named<QCheckBox>(surftab, "carveBox");
  radiusLabel = named<QLabel>(surftab, "radiusLabel", false);
  radiusBox = dspin(surftab, "radiusBox", 0, 1, 0.01, 0.3, false);
  depfLabel = named<QLabel>(surftab, "depfLabel", false);
  depfBox = dspin(surftab, "depfBox", 0, 5, 0.01, 0.4, false);
  smoothenSurfacecheckBox = named<QCheckBox>(surftab, "smoothenSurfacecheckBox");
  // The vertical line takes column 0, which shifts the carving controls to the right of it. The
  // row is not advanced until the smoothing box has been placed.
  st->addWidget(line(surftab, "line_3", false), row, 0);
  st->addWidget(carveBox, row, 1);
  st->addWidget(smoothenSurfacecheckBox, row++, 2, 1, 2);
  st->addWidget(radiusLabel, row, 0);
  st->addWidget(radiusBox, row, 1);
  st->addWidget(depfLabel, row, 2);
  st->addWidget(depfBox, row++, 3);
  st->addWidget(line(surftab, "line_7"), row++, 0, 1, 4);
  plane("_2", cutCheckBox_2, hlabel_2, klabel_2, llabel_2, alabel_2, HdoubleSpinBox_2, KdoubleSpinBox_2,
        LdoubleSpinBox_2, AdoubleSpinBox_2, InfcheckBox_2, SupcheckBox_2, showPlancheckBox_2, 0, 1);
  externalSurfaceCheckBox = named<QCheckBox>(surftab, "externalSurfaceCheckBox");
  radiusProbeLabel = named<QLabel>(surftab, "radiusProbeLabel", false);
  // Starts at 1.5 and cannot go below 0.5, so a probe of zero radius cannot be entered.
  radiusProbeSpinBox = dspin(surftab, "radiusProbeSpinBox", 0.5, 99.99, 0.1, 1.5, false);
  useUnderSamplingCheckBox = named<QCheckBox>(surftab, "useUnderSamplingCheckBox");
  st->addWidget(line(surftab, "line_4", false), row, 0);
  st->addWidget(externalSurfaceCheckBox, row, 1);
  st->addWidget(radiusProbeLabel, row, 2);
  st->addWidget(radiusProbeSpinBox, row++, 3);
  // Starts in column 1 to line up with the probe box above it, column 0 being kept for the
  // vertical line.
  st->addWidget(useUnderSamplingCheckBox, row++, 1, 1, 2);
  st->addWidget(line(surftab, "line_8"), row++, 0, 1, 4);
  useCustomVdwFileCheckBox = named<QCheckBox>(surftab, "useCustomVdwFileCheckBox");
  fileTitleLabel = named<QLabel>(surftab, "fileTitleLabel");
  // This label does more than display: initCustomVdwRadius reads the file path back from its text.
  // A shortened or decorated text here would break the reading of the file.
  customVdwRadiiFileLabel = named<QLabel>(surftab, "customVdwRadiiFileLabel");
  changeCustomVdwFileToolButton = named<QToolButton>(surftab, "changeCustomVdwFileToolButton");
  st->addWidget(useCustomVdwFileCheckBox, row++, 0, 1, 4);
  st->addWidget(fileTitleLabel, row, 0);
  st->addWidget(customVdwRadiiFileLabel, row, 1, 1, 2);
  st->addWidget(changeCustomVdwFileToolButton, row++, 3);
  st->addWidget(line(surftab, "line_6", false), row, 0);
  makeCylinderCheckBox = named<QCheckBox>(surftab, "makeCylinderCheckBox");
  cylinderRadiusLabel = named<QLabel>(surftab, "cylinderRadiusLabel", false);
  // simpleSurfaceCalculation reads this radius when cylinders are requested. The step of 1 is
  // coarser than elsewhere, so one click goes from 0.5 to 1.5; finer values have to be typed.
  cylinderRadiusDoubleSpinBox = dspin(surftab, "cylinderRadiusDoubleSpinBox", 0, 99.99, 1, 0.5, false);
  st->addWidget(makeCylinderCheckBox, row, 1);
  st->addWidget(cylinderRadiusLabel, row, 2);
  st->addWidget(cylinderRadiusDoubleSpinBox, row++, 3);
  // By now row is one past the last used row, 26. Giving this empty row the stretch collects the
  // spare height at the bottom instead of spreading it between the controls.
  st->setRowStretch(row, 1);
  vz3dTab->addTab(surftab, QString());

  // Hirshfeld
  tab = named<QWidget>(nullptr, "tab");
  auto* hl = new QVBoxLayout(tab);
  groupBox = named<QGroupBox>(tab, "groupBox");
  groupBox->setFont(group);
  auto* g1 = new QVBoxLayout(groupBox);
  // Builds one label and combo box row and stores both pointers through the references. The
  // returned layout has no parent yet, so it must be passed to addLayout, which takes it over; the
  // two widgets belong to the given parent already.
  auto pair = [](QWidget* parent, QLabel*& l, const char* lname, QComboBox*& c, const char* cname) {
    auto* h = new QHBoxLayout();
    h->setContentsMargins(0, 0, 0, 0);
    l = named<QLabel>(parent, lname);
    c = named<QComboBox>(parent, cname);
    h->addWidget(l);
    h->addWidget(c);
    return h;
  };
  // Both lists stay empty here. hirshfeldSurface looks its maps up by the current text, so the
  // entries put in later have to be names under which the viewer finds a map.
  g1->addLayout(pair(groupBox, label_9, "label_9", primaryMaps, "primaryMaps"));
  g1->addLayout(pair(groupBox, label_10, "label_10", secondaryMaps, "secondaryMaps"));
  auto* nameRow = new QHBoxLayout();
  mapfiletextlabel_2 = named<QLabel>(groupBox, "mapfiletextlabel_2");
  mapfiletextlabel_2->setFont(small);
  Hirshfeld_fileName = named<QLineEdit>(groupBox, "Hirshfeld_fileName");
  Hirshfeld_fileName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  mapfiletextlabel_3 = named<QLabel>(groupBox, "mapfiletextlabel_3");
  mapfiletextlabel_3->setFont(small);
  nameRow->addWidget(mapfiletextlabel_2);
  nameRow->addWidget(Hirshfeld_fileName);
  nameRow->addWidget(mapfiletextlabel_3);
  g1->addLayout(nameRow);
  compute = named<QPushButton>(groupBox, "compute");
  compute->setFont(bold);
  // Inside a QDialog a push button is auto-default, and Enter pressed in the file name field could
  // start this long calculation. Switching that off leaves clicking as the deliberate way to start
  // it.
  compute->setAutoDefault(false);
  g1->addWidget(compute);
  hl->addWidget(groupBox);
  groupBox_2 = named<QGroupBox>(tab, "groupBox_2");
  groupBox_2->setFont(group);
  auto* g2 = new QVBoxLayout(groupBox_2);
  label_12 = named<QLabel>(groupBox_2, "label_12");
  g2->addWidget(label_12);
  g2->addLayout(pair(groupBox_2, label_13, "label_13", ColorMap, "ColorMap"));
  g2->addLayout(pair(groupBox_2, label_14, "label_14", ColorMap_2, "ColorMap_2"));
  writeData = named<QCheckBox>(groupBox_2, "writeData");
  Integrate = named<QPushButton>(groupBox_2, "Integrate");
  Integrate->setFont(bold);
  // As for the Calculate button, Enter in another field should not trigger the statistics.
  Integrate->setAutoDefault(false);
  g2->addWidget(writeData);
  g2->addWidget(Integrate);
  hl->addWidget(groupBox_2);
  hl->addStretch();
  vz3dTab->addTab(tab, QString());
  verticalLayout->addWidget(vz3dTab);

  // Footer
  gridLayout = new QGridLayout();
  gridLayout->setObjectName("gridLayout");
  mapfiletextlabel = named<QLabel>(form, "mapfiletextlabel");
  mapfiletextlabel->setFont(small);
  auto* h5 = new QHBoxLayout();
  h5->setObjectName("horizontalLayout_5");
  // Holds the name without its extension. simpleSurfaceCalculation appends the text of the format
  // list, so map with .xplor becomes map.xplor.
  mapfiletext = named<QLineEdit>(form, "mapfiletext");
  mapfiletext->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  mapformatlist = named<QComboBox>(form, "mapformatlist");
  h5->addWidget(mapfiletext);
  h5->addWidget(mapformatlist);
  vzernaprogress = named<QProgressBar>(form, "vzernaprogress", false);
  // Progress is counted in percent from 0. computeElecPot changes the range to 1 to 100 for its
  // own runs and does not set it back.
  vzernaprogress->setRange(0, 100);
  vzernaprogress->setValue(0);
  autoload = named<QCheckBox>(form, "autoload");
  autoload->setChecked(true);
  autoload->setFont(small);
  auto* h4 = new QHBoxLayout();
  h4->setObjectName("horizontalLayout_4");
  cancelbutton = named<QPushButton>(form, "cancelbutton");
  cancelbutton->setFont(small);
  // Disabled because nothing is running when the dialog opens.
  vzernakill = named<QPushButton>(form, "vzernakill", false);
  runButton = named<QPushButton>(form, "runButton");
  runButton->setFont(bold);
  h4->addWidget(cancelbutton);
  h4->addWidget(vzernakill);
  h4->addWidget(runButton);
  gridLayout->addWidget(mapfiletextlabel, 0, 0);
  gridLayout->addLayout(h5, 0, 1, 1, 2);
  gridLayout->addWidget(vzernaprogress, 1, 0, 1, 2);
  gridLayout->addWidget(autoload, 1, 2);
  gridLayout->addLayout(h4, 2, 0, 1, 3);
  verticalLayout->addLayout(gridLayout);

  // Has to come after all widgets and all four pages exist: it writes through nearly every member
  // and sets the tab titles by index.
  retranslateUi(form);
  // Opens on the Surface page, the third one added. If the pages are reordered, this index has to
  // follow.
  vz3dTab->setCurrentIndex(2);
}

// Besides the captions this writes the editable fields and refills the combo boxes. Calling it
// again, for example on a language change, therefore puts typed names, resolution limits and
// coefficients back to their defaults and drops the list choices.
void Ui_vz3d::retranslateUi(QWidget* form) {
  form->setWindowTitle(tr3("Form"));
  maptypegroup->setTitle(tr3("Map"));
  label_5->setText(tr3("Property : "));
  // The position of an entry is the index the combo box reports, so a reordering here reaches any
  // code that works by index. That holds for the other lists too.
  fill(maplist, {tr3("Static Electron density"), tr3("Electrostatic Potential"), tr3("Fourier Synthesis"),
                 tr3("Fast Fourier Transform"), tr3("Laplacian of Electron density"), tr3("Surface")});
  typelabel->setText(tr3("Of type : "));
  // These names do not go through tr3 and so stay the same in every language, unlike the list
  // above.
  fill(type, {"Deformation (full deformation)", "Total (all contributions)", "Deformation spherical (monopoles)",
              "Deformation multipolar (Plm only)", "Deformation : P00 monopole only", "Deformation: dipoles only",
              "Deformation: quadripoles only", "Deformation: octupoles only", "Deformation: hexadecapoles only",
              "Valence (monopoles + Plm)", "Core (core only)", "Neutral spherical valence (Nval)",
              "Spherical (core + monopoles)", "Neutral Spherical (Core + Nval)", "Van der Waals Surface"});
  fouriergroup->setTitle(tr3("Fourier Map"));
  label_4->setText(tr3("Use Fourier file"));
  browsefourier->setText(tr3("Browse"));
  label_21->setText(tr3("Data are"));
  fill(mergestatus, {tr3("Unmerged"), tr3("Totally merged"), tr3("Merged except Friedels")});
  label_20->setText(tr3("Resolution range"));
  // The numeric defaults pass through the translator as well. A translation has to keep them as
  // numbers with a decimal point if they are to be parsed in the C format.
  smin_text->setText(tr3("0.0"));
  label_18->setText(tr3("< sin(q)/l < "));
  smax_text->setText(tr3("2.0"));
  label_19->setText(tr3("A-1"));
  label_8->setText(tr3("Use coefficients"));
  fobscoef->setText(tr3("1.0"));
  label_6->setText(tr3("  Fobs     -"));
  fcalccoef->setText(tr3("1.0"));
  label_7->setText(tr3("Fcalc"));
  label_oversample->setText(tr3("Oversampling"));
  oversampling->setText(tr3("3.0"));
  symgroup->setTitle(tr3("Contributing symmetry operations"));
  symgroup->setToolTip(tr3("<html><head/><body><p>From here you can specify which symmetric molecule(s) should be "
                           "taken into account in the property computation</p></body></html>"));
  fill(symtypes, {tr3("Use original (55501) symmetry only"), tr3("Use all currently active symmetric molecules"),
                  tr3("Use symmetric molecules contributing to box"), tr3("Use a custom list of symmetric molecules")});
  // The edit field and the list below begin with the same operation, the one that the first entry
  // of symtypes calls the original.
  ortepedit->setText(tr3("55501"));
  ortepadd->setText(tr3("Add / Del :"));
  genMol->setText(tr3("Generate Molecules"));
  orteplist->setText(tr3("55501"));
  extrem->setText(tr3("Atoms at macromolecular surface"));
  label->setText(tr3("Interval :"));
  label_2->setText(tr3("Depth :"));
  shellCheckBox->setText(tr3("Shell"));
  shellLabel->setText(tr3("Thickness :"));
  flatCheckBox->setText(tr3("Flat atoms"));
  flatHOlabel->setText(tr3("Flat HO :"));
  flatHNlabel->setText(tr3("Flat HN :"));
  flatOlabel->setText(tr3("Flat O :"));
  flatNlabel->setText(tr3("Flat N : "));
  cutCheckBox->setText(tr3("Cut plane      hx + ky + lz = a"));
  cutCheckBox_2->setText(tr3("2nd Cut plane      hx + ky + lz = a"));
  for (QLabel* l : {hlabel, hlabel_2}) l->setText(tr3("h :"));
  for (QLabel* l : {klabel, klabel_2}) l->setText(tr3("k :"));
  for (QLabel* l : {llabel, llabel_2}) l->setText(tr3("l :"));
  for (QLabel* l : {alabel, alabel_2}) l->setText(tr3("a : "));
  for (QCheckBox* c : {InfcheckBox, InfcheckBox_2}) c->setText(tr3("<"));
  for (QCheckBox* c : {SupcheckBox, SupcheckBox_2}) c->setText(tr3(">"));
  for (QCheckBox* c : {showPlancheckBox, showPlancheckBox_2}) c->setText(tr3("Show plane"));
  carveBox->setText(tr3("Carve"));
  radiusLabel->setText(tr3("Radius : "));
  depfLabel->setText(tr3("Depth : "));
  smoothenSurfacecheckBox->setText(tr3("Smoothen surface"));
  externalSurfaceCheckBox->setText(tr3("Use probe"));
  radiusProbeLabel->setText(tr3("Radius probe :"));
  // An empty special value text makes the box show its minimum as a number, 0.5, like other
  // values.
  radiusProbeSpinBox->setSpecialValueText(QString());
  useUnderSamplingCheckBox->setText(tr3("Under Sampling"));
  useCustomVdwFileCheckBox->setText(tr3("Custom van der Waals radii"));
  fileTitleLabel->setText(tr3("File :"));
  // Clears the path that initCustomVdwRadius would read, so after a second call the file has to be
  // chosen again.
  customVdwRadiiFileLabel->setText(QString());
  changeCustomVdwFileToolButton->setText(tr3("..."));
  makeCylinderCheckBox->setText(tr3("Make cylinders"));
  cylinderRadiusLabel->setText(tr3("Cylinders radius"));
  groupBox->setTitle(tr3("Hirshfeld Surface"));
  label_9->setText(tr3("Primary map to compute surface      :"));
  label_10->setText(tr3("Secondary map to compute surface :"));
  mapfiletextlabel_2->setText(tr3("Output file name : "));
  // Hirshfeld_fileName holds the bare name; the label after it shows the extension that
  // hirshfeldSurface adds itself.
  Hirshfeld_fileName->setText(tr3("Hirshfeld"));
  mapfiletextlabel_3->setText(tr3("   .xplor"));
  compute->setText(tr3("Calculate"));
  groupBox_2->setTitle(tr3("Statistics on the surface"));
  label_12->setText(tr3("Surface must be drawn before launching statistics"));
  label_13->setText(tr3("Statistics on 1st property :"));
  label_14->setText(tr3("Statistics on 2nd property :"));
  writeData->setText(tr3("Write data"));
  Integrate->setText(tr3("Statistics"));
  mapfiletextlabel->setText(tr3("Output file name : "));
  mapfiletext->setText(tr3("map"));
  // The leading dot belongs to the entry, because the text is appended to the file name as it
  // stands.
  fill(mapformatlist, {tr3(".xplor"), tr3(".cube")});
  // Shows the bare value; resetVZernaProgress and computeElecPot add a percent sign when a run
  // begins.
  vzernaprogress->setFormat(tr3("%v"));
  autoload->setText(tr3("Auto-Load map"));
  cancelbutton->setText(tr3("Cancel"));
  vzernakill->setText(tr3("Kill"));
  runButton->setText(tr3("Run"));
  // The indexes follow the addTab order in setupUi. An index without a page would be ignored by
  // Qt, and the title would silently be missing.
  vz3dTab->setTabText(0, tr3("Map Properties"));
  vz3dTab->setTabText(1, tr3("3D Box Parameters"));
  vz3dTab->setTabText(2, tr3("Surface"));
  vz3dTab->setTabText(3, tr3("Hirshfeld"));
}
