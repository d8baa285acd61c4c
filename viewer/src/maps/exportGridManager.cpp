/*
 * Builds the panel that lists loaded maps for export, one row per map, and works out the file name
 * each row asks for. The manager pushes one default folder down to its rows, and a row shows
 * either that folder or its own specific one in a label, from which the export name is then built.
 * Rows are first added, then placed by the scroll area update, then given their folder. No file is
 * written here: the export button only emits a signal, and its receiver can ask for the ticked
 * maps. Ticks set in code do not emit clicked, so the code that sets them also refreshes what
 * depends on them.
 */
#include "maps/exportGridManager.h"

#include <QDebug>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QScrollBar>

#include <iostream>

#include "commons/UsefullFunctions.h"
#include "maps/map3d.h"

// The tick is applied after init, because init clears it. updateTools is then called by hand to
// bring the fields in line with the tick.
ExportGrid::ExportGrid(QWidget* parent, bool checked, map3d* map) : QWidget(parent) {
  setObjectName("ExportGrid");
  setMinimumSize(803, 125);
  auto* g = new QGridLayout(this);
  mapIdLabel = new QLabel(this);
  mapIdLabel->setObjectName("mapIdLabel");
  exportMapNameLineEdit = new QLineEdit(this);
  exportMapNameLineEdit->setObjectName("exportMapNameLineEdit");
  formatMapComboBox = new QComboBox(this);
  formatMapComboBox->setObjectName("formatMapComboBox");
  exportCheckBox = new QCheckBox(this);
  exportCheckBox->setObjectName("exportCheckBox");
  useSpecificFolderCheckBox = new QCheckBox(this);
  useSpecificFolderCheckBox->setObjectName("useSpecificFolderCheckBox");
  label = new QLabel("CurrentFolder :", this);
  label->setObjectName("label");
  folderPathLabel = new QLabel(this);
  folderPathLabel->setObjectName("folderPathLabel");
  changeFolderToolButton = new QToolButton(this);
  changeFolderToolButton->setObjectName("changeFolderToolButton");
  changeFolderToolButton->setText("...");
  g->addWidget(mapIdLabel, 0, 0);
  g->addWidget(exportMapNameLineEdit, 0, 1);
  g->addWidget(formatMapComboBox, 0, 2);
  g->addWidget(exportCheckBox, 0, 3);
  g->addWidget(useSpecificFolderCheckBox, 0, 4);
  g->addWidget(label, 1, 0);
  g->addWidget(folderPathLabel, 1, 1, 1, 3);
  g->addWidget(changeFolderToolButton, 1, 4);
  init(map);
  exportCheckBox->setChecked(checked);
  updateTools(checked);
  connect(exportCheckBox, &QCheckBox::clicked, this, &ExportGrid::updateTools);
  connect(useSpecificFolderCheckBox, &QCheckBox::clicked, this, &ExportGrid::updateCurrentFolder);
  connect(changeFolderToolButton, &QToolButton::clicked, this, &ExportGrid::modifyPath);
}

// The name a map is exported under by default: its name without the
// extension of the file it came from ("rho.xplor_0" gives "rho_0"), so that
// the export never falls on that file.
QString defaultExportName(const QString& mapName) {
  // The last extension before the index is the one dropped, since the first group is greedy:
  // "a.b.cube_0" gives "a.b_0". An orbital suffix survives, so "mo.cube_1_AO=5" gives "mo_1_AO=5".
  // A name without both an extension and an index comes back unchanged.
  static const QRegularExpression kFileMap("^(.+)\\.[A-Za-z0-9]+(_\\d+(_AO=-?\\d+)?)$");
  const QRegularExpressionMatch m = kFileMap.match(mapName);
  return m.hasMatch() ? m.captured(1) + m.captured(2) : mapName;
}

// A null map is accepted and leaves the row with an empty id and export name. The format list is
// appended to, not replaced, so this is meant to run once per row.
void ExportGrid::init(map3d* map) {
  map_ = map;
  const QString id = map ? map->mapName : QString();
  mapIdLabel->setText(id);
  exportMapNameLineEdit->setText(defaultExportName(id));
  formatMapComboBox->addItems({"XPLOR", "CUBE", "AECCAR"});
  exportCheckBox->setChecked(false);
}

void ExportGrid::updateTools(bool on) {
  exportMapNameLineEdit->setEnabled(on);
  formatMapComboBox->setEnabled(on);
  useSpecificFolderCheckBox->setEnabled(on);
  // A row that is no longer exported falls back to the default folder. Its specific path is kept,
  // so ticking the folder box again brings it back without a new dialog.
  if (!on && useSpecificFolderCheckBox->isChecked()) {
    useSpecificFolderCheckBox->setChecked(false);
    refreshFolder();
  }
}

// Setting the tick in code does not fire clicked, so the fields are enabled or disabled here
// explicitly.
void ExportGrid::setExport(bool on) {
  exportCheckBox->setChecked(on);
  updateTools(on);
}

// The label is more than display: getName takes the folder from its text, so each change of tick
// or path has to end up here or write the label itself.
void ExportGrid::refreshFolder() {
  folderPathLabel->setText(useSpecificFolderCheckBox->isChecked() ? specificFolderPath : defaultFolderPath);
}

// The dialog opens only when no specific path is known yet. Cancelling it takes the tick back, and
// the refresh below then shows the default folder again.
void ExportGrid::updateCurrentFolder(bool ticked) {
  if (ticked && specificFolderPath.isEmpty()) {
    const QString d = askDirectory(this, "Select a directory", defaultFolderPath);
    if (d.isEmpty()) useSpecificFolderCheckBox->setChecked(false);
    else specificFolderPath = d;
  }
  refreshFolder();
}

// Choosing a folder also ticks the box, so the choice takes effect at once. Cancelling changes
// nothing.
void ExportGrid::modifyPath() {
  const QString d = askDirectory(this, "Select a directory", defaultFolderPath);
  if (d.isEmpty()) return;
  useSpecificFolderCheckBox->setChecked(true);
  specificFolderPath = d;
  refreshFolder();
}

// The new default is stored even while a specific folder is in use, and is shown once that box is
// unticked.
void ExportGrid::setDefaultFolderPath(const QString& path) {
  defaultFolderPath = path;
  if (!useSpecificFolderCheckBox->isChecked()) folderPathLabel->setText(path);
}

void ExportGrid::setSpecificFolderPath(const QString& path) {
  specificFolderPath = path;
  refreshFolder();
}

QString ExportGrid::getName() const {
  // No name, no file (not "<folder>/.xplor").
  if (exportMapNameLineEdit->text().trimmed().isEmpty()) return QString();
  // With folder "/data", name "rho_0" and format CUBE this ends as "/data/rho_0.cube". An
  // extension already typed, in either case, is not added twice.
  QString name = folderPathLabel->text() + QDir::separator() + exportMapNameLineEdit->text().trimmed();
  const QString format = getFormat();
  if (!name.toUpper().contains("." + format.toUpper())) name += "." + format.toLower();
  return name;
}

exportGridManager::exportGridManager(QWidget* parent) : QWidget(parent) {
  setObjectName("exportGridManager");
  setMinimumSize(842, 377);
  auto* top = new QVBoxLayout(this);
  auto* heads = new QHBoxLayout;
  for (const auto& [name, text] : std::initializer_list<std::pair<const char*, const char*>>{
           {"mapIdLabel", "Map Id's"}, {"exportNameLabel", "Export Name"}, {"formatLabel", "Format"},
           {"exportCheckboxLabel", "Export ?"}, {"label_2", "Use specific folder"}}) {
    auto* l = new QLabel(text, this);
    l->setObjectName(name);
    heads->addWidget(l);
  }
  top->addLayout(heads);
  scrollArea = new QScrollArea(this);
  scrollArea->setObjectName("scrollArea");
  scrollArea->setWidgetResizable(true);
  scrollArea->setMinimumSize(841, 241);
  scrollAreaWidgetContents = new QWidget;
  scrollAreaWidgetContents->setObjectName("scrollAreaWidgetContents");
  layout_ = new QVBoxLayout(scrollAreaWidgetContents);
  // The layout is already installed on the contents widget at this point, as QScrollArea requires
  // for the contents to show. The scroll area takes ownership of the widget.
  scrollArea->setWidget(scrollAreaWidgetContents);
  top->addWidget(scrollArea);
  auto* bottom = new QHBoxLayout;
  selectAllButton = new QPushButton("Select All", this);
  selectAllButton->setObjectName("selectAllButton");
  selectNoneButton = new QPushButton("Select None", this);
  selectNoneButton->setObjectName("selectNoneButton");
  auto* caption = new QLabel("Default Folder :", this);
  caption->setObjectName("label");
  defaultFolderPathLabel = new QLabel(this);
  defaultFolderPathLabel->setObjectName("defaultFolderPathLabel");
  changeDefaultFolderToolButton = new QToolButton(this);
  changeDefaultFolderToolButton->setObjectName("changeDefaultFolderToolButton");
  changeDefaultFolderToolButton->setText("...");
  exportButton = new QPushButton("EXPORT", this);
  exportButton->setObjectName("exportButton");
  for (QWidget* w : std::initializer_list<QWidget*>{selectAllButton, selectNoneButton, caption, defaultFolderPathLabel,
                                                    changeDefaultFolderToolButton, exportButton})
    bottom->addWidget(w);
  top->addLayout(bottom);
  connect(selectAllButton, &QPushButton::clicked, this, &exportGridManager::selectAll);
  connect(selectNoneButton, &QPushButton::clicked, this, &exportGridManager::selectNone);
  connect(changeDefaultFolderToolButton, &QToolButton::clicked, this, &exportGridManager::changeFolder);
  connect(exportButton, &QPushButton::clicked, this, &exportGridManager::redirectExport);
}

// The row starts without a parent and stays out of sight until updateScrollArea puts it in the
// layout. It joins the list only after its name is settled, so the search for taken names never
// meets the row itself.
void exportGridManager::addExportGrid(bool checked, map3d* map) {
  auto* row = new ExportGrid(nullptr, checked, map);
  // Maps of files that differ only in their extension ("tot.cube_0" and
  // "tot.xplor_0") would share the export name "tot_0", and the second
  // export would write over the first: a taken name keeps the extension as
  // a word of its own, or else gets a number.
  auto taken = [this](const QString& n) {
    for (const ExportGrid* r : rows_)
      if (r->exportName().compare(n, Qt::CaseInsensitive) == 0) return true;
    return false;
  };
  if (map && taken(row->exportName())) {
    QString name = QString(map->mapName).replace('.', '_');
    // With "tot_0" taken, "tot.xplor_0" becomes "tot_xplor_0", and if that is taken too,
    // "tot_xplor_0_2", then "_3" and so on. Case is ignored, so "TOT_0" and "tot_0" count as one
    // name.
    for (int k = 2; taken(name); ++k) name = QString(map->mapName).replace('.', '_') + "_" + QString::number(k);
    row->setExportName(name);
  }
  rows_.append(row);
  // A map that goes takes its row with it.
  if (map) connect(map, &QObject::destroyed, row, [this, row] { removeRow(row); });
}

// Runs while the map is being destroyed, in a connection whose context object is the row, so
// deletion is left to the event loop. A row no longer in the list is ignored.
void exportGridManager::removeRow(ExportGrid* row) {
  if (!rows_.removeOne(row)) return;
  layout_->removeWidget(row);
  row->deleteLater();
}

// Rows are deleted at once here. That also ends their connections to the maps, so a map destroyed
// later does not reach a deleted row.
void exportGridManager::removeAllPreviousMaps() {
  for (ExportGrid* row : rows_) {
    layout_->removeWidget(row);
    delete row;
  }
  rows_.clear();
}

// Has to follow addExportGrid for new rows to appear. Adding a row to the layout also makes it a
// child of the contents widget.
void exportGridManager::updateScrollArea() {
  for (ExportGrid* row : rows_) layout_->addWidget(row);
  scrollAreaWidgetContents->adjustSize();
}

void exportGridManager::selectAll() {
  for (ExportGrid* row : rows_)
    if (!row->isExportChecked()) row->setExport(true);
}

void exportGridManager::selectNone() {
  for (ExportGrid* row : rows_)
    if (row->isExportChecked()) row->setExport(false);
}

QList<ExportGrid*> exportGridManager::getSelectedMaps() const {
  QList<ExportGrid*> out;
  // A ticked row without a map, or whose map has been destroyed, is left out, so the result holds
  // no null entries.
  for (ExportGrid* row : rows_)
    if (row->isExportChecked() && row->getMap()) out << row;
  return out;
}

// Only the first non-empty path is taken, so a later call does not override a folder the user
// chose. The rows are updated in either case, which gives newly added ones the current folder.
void exportGridManager::setFolder(QString path) {
  if (folder.isEmpty()) {
    folder = path;
    defaultFolderPathLabel->setText(path);
  }
  updateChildren();
}

void exportGridManager::changeFolder() {
  const QString d = askDirectory(this, "Select a directory", folder);
  if (d.isEmpty()) return;
  folder = d;
  defaultFolderPathLabel->setText(d);
  updateChildren();
}

void exportGridManager::updateChildren() {
  for (ExportGrid* row : rows_) {
    row->setDefaultFolderPath(folder);
    qDebug().noquote() << " current default folder is => " + row->getDefaultFolderPath();
  }
}

void exportGridManager::setScrollValue(float v) {
  QScrollBar* bar = scrollArea->verticalScrollBar();
  // A value at or beyond the maximum is ignored, not clamped: with a maximum of 300, 299.7 scrolls
  // to 299 and 300 does nothing. The negated comparison also turns NaN away.
  if (!(v < float(bar->maximum()))) return;
  printInfoLine(" changed value of vertical scroll bar to == " + QString::number(double(v)));
  bar->setValue(int(v));
}

float exportGridManager::getScrollValue() const { return float(scrollArea->verticalScrollBar()->value()); }

// Elements O, H with atoms H, O, H give names O, H, counts 1, 2 and the positions of atoms 1, 0,
// 2. Atoms of an element not listed are dropped, and atoms keep their relative order within an
// element.
void groupAtomsByElement(const QStringList& elements, const QList<QString>& atomElements,
                         const QList<arma::fvec3>& positions, QList<QString>& names, QList<int>& counts,
                         QList<arma::fvec3>& grouped) {
  names.clear();
  counts.clear();
  grouped.clear();
  for (const QString& e : elements) {
    int n = 0;
    for (int a = 0; a < atomElements.size() && a < positions.size(); ++a)
      if (atomElements[a] == e) {
        grouped << positions[a];
        ++n;
      }
    // An element without atoms gets neither name nor count, so the two lists stay parallel and the
    // counts add up to the number of grouped positions.
    if (n == 0) continue;
    names << e;
    counts << n;
  }
}
