/*
 * Shows the properties of one atom as a table of 31 rows and one column. The constructor builds
 * the widgets and puts an empty, greyed item in each row; showAtominfo later writes the atom's
 * values into those items and opens some rows for editing. The row number is the link between the
 * parts: titles, values and the editable test all depend on the same order. setMolecule has to
 * come before showAtominfo, which does nothing without a molecule.
 */
#include "interface/atomeditor.h"

#include <QDebug>
#include <QHeaderView>

#include "molecule/Molecule.h"

namespace {
// The position here is the row number. A row added or moved must be matched in the values array of
// showAtominfo and in the ranges of editable, and the count 31 also stands in setupUi and in both
// loops.
const char* const kRows[31] = {"Name",
                               "Residue Name",
                               "Residue Number",
                               "Symmetry Operator",
                               "Symmetry Operator (Ortep code)",
                               "Chemical Species Symbol",
                               "Chemical Species Name",
                               "Charge",
                               "Van der Waals Radius",
                               "Covalent Radius",
                               "Occupancy",
                               "Equivalent Isotropic B Factor",
                               "Fractionnal X coordinate",
                               "Fractionnal Y coordinate",
                               "Fractionnal Z coordinate",
                               "Orthogonal X coordinate",
                               "Orthogonal Y coordinate",
                               "Orthogonal Z coordinate",
                               "Uiso (or equivalent Uiso)",
                               "U11",
                               "U22",
                               "U33",
                               "U12",
                               "U13",
                               "U23",
                               "Valence Population (Pval)",
                               "Second Monopole",
                               "Dipoles",
                               "Quadripoles",
                               "Octupoles",
                               "Hexadecapoles"};

// Six significant digits, without trailing zeros and with an exponent for very small or large
// values: 0.5 gives "0.5", 1234567 gives "1.23457e+06".
QString g6(double v) { return QString::number(v, 'g', 6); }
// Row 0 is the name, 11 to 17 are the B factor and the two sets of coordinates, 19 to 24 the U
// terms. Row 18 between them is left out: its value is computed from the one in row 11.
bool editable(int row) { return row == 0 || (row >= 11 && row <= 17) || (row >= 19 && row <= 24); }
}  // namespace

void Ui_atomeditor::setupUi(QWidget* w) {
  if (w->objectName().isEmpty()) w->setObjectName("atomeditor");
  w->setWindowTitle("Form");
  gridLayout = new QGridLayout(w);
  label = new QLabel("List of Properties for atom : ", w);
  label->setObjectName("label");
  label->setMinimumWidth(250);
  QFont bold("MS Shell Dlg 2", 9);
  bold.setBold(true);
  label->setFont(bold);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  fullnameLabel = new QLabel(w);
  fullnameLabel->setObjectName("fullnameLabel");
  fullnameLabel->setFont(QFont("MS Shell Dlg 2", 9));
  propertyList = new QTableWidget(31, 1, w);
  propertyList->setObjectName("propertyList");
  propertyList->setFont(QFont("MS Shell Dlg 2", 8));
  propertyList->setHorizontalHeaderLabels({"Value"});
  propertyList->horizontalHeader()->setVisible(false);
  propertyList->setColumnWidth(0, 200);
  // The single column is also the last one, so it fills the table's width, whatever width was set
  // just before.
  propertyList->horizontalHeader()->setStretchLastSection(true);
  QStringList titles;
  for (const char* t : kRows) titles << t;
  propertyList->setVerticalHeaderLabels(titles);
  propertyList->verticalHeader()->setMinimumSectionSize(27);
  propertyList->verticalHeader()->setDefaultSectionSize(30);
  propertyList->verticalHeader()->setHighlightSections(false);
  propertyList->horizontalHeader()->setHighlightSections(false);
  propertyList->horizontalHeader()->setSortIndicatorShown(false);
  propertyList->setToolTip(
      "<html><head/><body style=\"font-family:'MS Shell Dlg 2'; font-size:8pt;\">"
      "<p>From here you have access to all atomic properties. Greyed items are read-only. All values can be "
      "selected and copied using ctrc+C. </p>"
      "<p>Modify the editable (not grey) items, then click on Apply Modifications. Don't forget to save the file "
      "as Zerna file to keep tracks of you're changes!</p></body></html>");
  applyButton = new QPushButton("Apply Modifications!", w);
  applyButton->setObjectName("applyButton");
  applyButton->setFont(bold);
  applyButton->setEnabled(false);
  gridLayout->addWidget(label, 0, 0);
  gridLayout->addWidget(fullnameLabel, 0, 1, 1, 2);
  gridLayout->addWidget(propertyList, 1, 0, 1, 3);
  gridLayout->addWidget(applyButton, 2, 0, 1, 3);
}

// The items made here are needed later: item(r, 0) returns null for a cell that never got one, and
// showAtominfo uses the result unchecked.
atomeditor::atomeditor(QWidget* parent) : QWidget(parent) {
  setupUi(this);
  QFont cellFont("Arial", 8);
  cellFont.setBold(true);
  for (int r = 0; r < 31; ++r) {
    auto* item = new QTableWidgetItem();
    item->setData(Qt::FontRole, cellFont);
    // Without ItemIsEnabled the cell is drawn grey and cannot be edited; rows that editable
    // rejects keep these flags.
    item->setFlags(Qt::ItemIsSelectable);
    propertyList->setItem(r, 0, item);
  }
  propertyList->verticalHeader()->setVisible(true);
  connect(applyButton, &QPushButton::clicked, this, &atomeditor::mol_modified_slot);
  // Connected after the loop, since setItem also emits cellChanged and would log a line for each
  // empty cell.
  connect(propertyList, &QTableWidget::cellChanged, this, &atomeditor::showActivatedCell);
}

// An index outside 0 to the atom count minus 1 leaves the table as it was, so the values of the
// atom shown before stay visible.
void atomeditor::showAtominfo(int index) {
  if (!mol || index < 0 || index >= mol->getNbAtomsInModel()) return;
  const Atom* a = mol->getAtom(index);
  const atomProperties* p = a->getProperties();
  fullnameLabel->setText(a->getFullName());
  // Both ends are included, and the values are joined by three spaces. The calls below take 1-3,
  // 4-8, 9-15 and 16-24, that is 3, 5, 7 and 9 values for the four multipole rows; index 0 has a
  // row of its own.
  auto joined = [a](int from, int to) {
    QStringList parts;
    for (int i = from; i <= to; ++i) parts << g6(a->getPlm(i));
    return parts.join("   ");
  };
  // Read once for two rows: 11 shows b itself and 18 shows b / 78.956836, so a b of 2 appears as 2
  // and 0.0253303. The charge row is a difference as well: 6 valence electrons and a Pval of 6.2
  // give -0.2.
  const float b = a->getBFactor();
  // An unknown species has no record: its cells stay empty.
  const QString values[31] = {a->getName(),
                              a->getResname(),
                              QString::number(a->getResnumber()),
                              " TO DO ",
                              QString::number(a->getOrtep()),
                              a->getChem(),
                              p ? p->name : QString(),
                              p ? g6(p->valenceElectrons - a->getPval()) : QString(),
                              p ? g6(p->vdwRadius) : QString(),
                              p ? g6(p->covalentRadius) : QString(),
                              g6(a->getOccupancy()),
                              g6(b),
                              g6(a->getXfract()),
                              g6(a->getYfract()),
                              g6(a->getZfract()),
                              g6(a->getXorth()),
                              g6(a->getYorth()),
                              g6(a->getZorth()),
                              g6(b / 78.956836),
                              g6(a->getUij(0, 0)),
                              g6(a->getUij(1, 1)),
                              g6(a->getUij(2, 2)),
                              g6(a->getUij(0, 1)),
                              g6(a->getUij(0, 2)),
                              g6(a->getUij(1, 2)),
                              g6(a->getPval()),
                              g6(a->getPlm(0)),
                              joined(1, 3),
                              joined(4, 8),
                              joined(9, 15),
                              joined(16, 24)};
  // Writing a changed value emits cellChanged just as typing does, so filling the table also
  // reaches showActivatedCell.
  for (int r = 0; r < 31; ++r) {
    QTableWidgetItem* item = propertyList->item(r, 0);
    item->setData(Qt::DisplayRole, values[r]);
    // setFlags replaces the whole set given in the constructor; from the first atom shown, these
    // rows stay enabled.
    if (editable(r)) item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsEditable);
  }
  // The constructor already made this connection, and UniqueConnection keeps it single. Without
  // that flag each atom shown would add one more, and one edit would be logged several times.
  connect(propertyList, &QTableWidget::cellChanged, this, &atomeditor::showActivatedCell, Qt::UniqueConnection);
}

void atomeditor::showActivatedCell(int row, int column) { qDebug() << " Activated " << row << column; }

void atomeditor::mol_modified_slot() {}
